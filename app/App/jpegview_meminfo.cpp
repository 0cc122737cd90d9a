// The picture decoders' memory allowance from /proc/meminfo's text (jpegview_internal.h).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "jpegview_internal.h"

namespace {

constexpr int kMeminfoLines = 8;
constexpr int64_t kReservedBytes = 3 << 20;

}  // namespace

namespace jpegview {

int FreeMemAllowance(const char* text, size_t length) {
  int64_t kb = 0;
  size_t at = 0;
  for (int line = 0; text && line < kMeminfoLines && at < length; line++) {
    const char* start = text + at;
    const void* nl = std::memchr(start, '\n', length - at);
    const size_t n = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : length - at;
    // Without a final newline this leaves `at` one past `length`; the loop test then ends the scan
    // before `length - at` can wrap.
    at += n + 1;
    const void* colon = std::memchr(start, ':', n);
    if (!colon) continue;
    const std::string key(start, static_cast<const char*>(colon));
    // Whole-name comparison keeps a line such as SwapCached out of the sum.
    if (key != "MemFree" && key != "Buffers" && key != "Cached") continue;
    std::printf("%.*s\n", static_cast<int>(n), start);
    int64_t value = 0;
    for (const char* p = static_cast<const char*>(colon); p < start + n; p++) {
      // Spaces and the unit are skipped. No digit is added once the value reaches 2^40, so eight
      // lines' sum times 1024 still fits 64 bits.
      if (*p >= '0' && *p <= '9' && value < (INT64_C(1) << 40)) value = value * 10 + (*p - '0');
    }
    kb += value;
  }
  std::printf("\n ==== Total free mem size: %lld KB ==== \n", static_cast<long long>(kb));
  // Signed, since small sums go negative: 1000 kB gives 1024000 - 3145728, clamped to 0; 10000 kB
  // gives 7094272.
  const int64_t bytes = kb * 1024 - kReservedBytes;
  return static_cast<int>(std::clamp<int64_t>(bytes, 0, INT_MAX));
}

}  // namespace jpegview
