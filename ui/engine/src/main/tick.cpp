// The engine's millisecond tick counter, on the platform's monotonic clock.
#include <atomic>
#include <cstdint>

#include "pelo/object.h"
#include "platform/clock.h"
#include "tick.h"

namespace peloxx {
namespace {

// Start of the count in nanoseconds of monotonic time. Written by peloInitialize and by the
// re-basing below; read without a lock elsewhere.
std::atomic<uint64_t> g_start{0};

// 4294966 whole seconds is the longest span whose milliseconds fit in 32 bits.
constexpr uint64_t kSpanNs = 4294967ull * 1000000000ull;

}  // namespace

void ResetTickCount() { g_start.store(plat::GetClock().MonotonicNs()); }

unsigned int peloGetTickCount() {
  const uint64_t now = plat::GetClock().MonotonicNs();
  const uint64_t start = g_start.load();
  // A clock that went back before the start, or a span too long for 32-bit milliseconds, starts a
  // new count from now.
  if (now < start || now - start >= kSpanNs) {
    g_start.store(now);
    return 0;
  }
  return static_cast<unsigned int>((now - start) / 1000000u);
}

}  // namespace peloxx
