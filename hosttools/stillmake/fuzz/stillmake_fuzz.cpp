// The description reader over hostile text: it refuses it with a message naming its line, or
// accepts at most 16 frames; it never reads past its input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "stillmake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!in) return 0;
  std::string error;
  const int frames = stillmake::Build(in, "fuzz", "", &error);
  std::fclose(in);
  if (frames < 0 && error.rfind("stillmake: fuzz: line ", 0) != 0) __builtin_trap();
  if (frames > 16) __builtin_trap();
  return 0;
}
