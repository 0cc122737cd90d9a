// Fuzz target: the format check of a newly started video over hostile bytes, as H.264 and as
// MPEG-4 part 2. Every call runs with the check window open, and the result is one of the four.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "streamhub.h"

namespace streamhub {
void OpenFormatWindow();  // what every started video does (library-internal)
}  // namespace streamhub

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* quiet = std::freopen("/dev/null", "w", stdout);  // the check prints its progress
  (void)quiet;
  for (int codec : {0, 3}) {
    streamhub::OpenFormatWindow();
    const int result = Corv_Streamhub_FormatSupport(data, static_cast<uint32_t>(size), codec);
    if (result < -1 || result > 2) __builtin_trap();
  }
  return 0;
}
