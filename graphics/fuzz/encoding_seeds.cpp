// Seeds of the text-conversion target: for every encoding number, a text mixing plain letters,
// line ends, Japanese in the common byte forms (UTF-8, Shift_JIS, EUC-JP, JIS with its escapes)
// and the 8-unit broadcast controls (shift codes, size and colour codes).
#include <string>
#include <vector>

#include "tvtest/section.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::vector<uint8_t> text = {
      'T', 'V', ' ', '1', '2', '\r', '\n',                 // plain
      0xE7, 0x95, 0xAA, 0xE7, 0xB5, 0x84,                  // UTF-8
      0x94, 0xD4, 0x91, 0x67,                              // Shift_JIS
      0xC8, 0xD6, 0xC1, 0xC8,                              // EUC-JP
      0x1B, 0x24, 0x42, 0x48, 0x56, 0x41, 0x48, 0x1B, 0x28, 0x42,  // JIS with escapes
      0x0E, 0x41, 0x0F, 0x89, 0xB0, 0x8A, 0x80, 0x87, 0x1B, 0x7E, 0xC1, 0x9B, 0x30, 0x20, 0x53,  // controls
  };
  bool ok = true;
  for (int encoding = 0; encoding < 28; encoding++)
    ok &= tvtest::WriteSeed(dir + "/text_" + std::to_string(encoding), static_cast<uint8_t>(encoding), text);
  return ok ? 0 : 1;
}
