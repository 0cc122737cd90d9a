// The text description parser over hostile text: it either refuses it or yields a file that the
// library's checker accepts and that dumps back to the same file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Utility.h"
#include "vdldft_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MessageSetSink([](int, int, const char*, void*) {}, nullptr);
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> file;
  std::string error;
  if (!vdldft::Compile(text, file, &error)) return 0;
  if (!utility::DecodeDefaults(file.data(), file.size(), nullptr, &error)) __builtin_trap();
  std::string dumped;
  std::vector<uint8_t> again;
  if (!vdldft::Dump(file, dumped, &error) || !vdldft::Compile(dumped, again, &error) || again != file) __builtin_trap();
  return 0;
}
