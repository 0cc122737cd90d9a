// The engine's tick, date and time zone. The tick counts milliseconds of the platform's monotonic
// clock from the first initialisation, so a step of the wall clock (a TOT) leaves it steady; the
// date is the broadcast time the toolkit keeps.
#include <atomic>
#include <cstdint>

#include "dbhost_internal.h"
#include "platform/clock.h"

namespace {
std::atomic<uint64_t> g_start_ns{0};
std::atomic<bool> g_initialised{false};
std::atomic<bool> g_finalised{false};
}  // namespace

extern "C" {

int32_t slimSystemInitializePeer(void) {
  bool expected = false;
  if (!g_initialised.compare_exchange_strong(expected, true)) {
    DB_TRACE(13, "already init\n");
    return 0;
  }
  g_start_ns.store(plat::GetClock().MonotonicNs());
  return 0;
}

void slimSystemFinalizePeer(void) {
  bool expected = false;
  if (!g_finalised.compare_exchange_strong(expected, true)) DB_TRACE(13, "already finalize\n");
}

int32_t slimGetTickCountPeer(void) {
  const uint64_t now = plat::GetClock().MonotonicNs();
  const uint64_t start = g_start_ns.load();
  // The engine takes a signed 32-bit count that wraps.
  const uint64_t ms = now >= start ? (now - start) / 1000000u : 0;
  const auto count = static_cast<int32_t>(static_cast<uint32_t>(ms));
  DB_TRACE(23, "return count=%d\n", count);
  return count;
}

int32_t slimGetCurrentDatePeer(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                               int32_t* second, int32_t* millisecond) {
  if (!year || !month || !day || !hour || !minute || !second || !millisecond) {
    DB_TRACE(3, "pointer NULL\n");
    return -1;
  }
  SlimDtvDateTime now{};
  if (dtvControl_GetTotTdtTimePeer(&now) != SLIM_E_DTV_OK) {
    DB_TRACE(3, "slimGetCurrentDatePeer, get time fail\n");
    return -1;
  }
  *year = now.fYear;
  *month = now.fMonth;
  *day = now.fDay;
  *hour = now.fHour;
  *minute = now.fMinute;
  *second = now.fSecond;
  *millisecond = 0;
  return 0;
}

// The broadcast time is Japanese time: UTC is 540 minutes behind it, whatever zone the user picked
// for the set's own clock display.
int32_t slimGetTZOffsetPeer(void) { return -540; }

}  // extern "C"

namespace dbhost {
void ResetSystemTime() {
  g_start_ns.store(0);
  g_initialised.store(false);
  g_finalised.store(false);
}
}  // namespace dbhost
