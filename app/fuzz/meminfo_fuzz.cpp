// Fuzz target: the picture viewer's reading of /proc/meminfo's text into the decoders' allowance.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "jpegview_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* quiet = freopen("/dev/null", "w", stdout);  // the lines it prints
  (void)quiet;
  const int bytes = jpegview::FreeMemAllowance(reinterpret_cast<const char*>(data), size);
  if (bytes < 0) __builtin_trap();
  return 0;
}
