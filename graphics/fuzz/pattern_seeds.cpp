// Seeds of the pattern-file target: mono and colour patterns as the set's pattern files hold them
// (hexadecimal words with and without 0x, separated by spaces and line ends), a short file and
// one with more numbers than needed.
#include <string>
#include <vector>

#include "tvtest/section.h"

namespace {

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  std::string colour8, colour32;
  for (int i = 0; i < 16; i++) colour8 += std::to_string(i + 1) + (i % 4 == 3 ? "\n" : " ");
  for (int i = 0; i < 64; i++) colour32 += "0x" + std::to_string(0x10000000 + i) + "\t";
  bool ok = true;
  ok &= tvtest::WriteSeed(dir + "/mono", 0x80, Text("0xA5A5A5A5 0x5A5A5A5A\n"));
  ok &= tvtest::WriteSeed(dir + "/mono_short", 0x80, Text("ff00ff00"));
  ok &= tvtest::WriteSeed(dir + "/colour8", 8, Text(colour8));
  ok &= tvtest::WriteSeed(dir + "/colour16_long", 16, Text(colour8 + colour8 + colour8));
  ok &= tvtest::WriteSeed(dir + "/colour32", 32, Text(colour32));
  ok &= tvtest::WriteSeed(dir + "/bad_word", 8, Text("12 34 zz 56"));
  return ok ? 0 : 1;
}
