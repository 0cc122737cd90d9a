// The thread watchdog.
//
// Registered threads reset their tick once per loop pass. A monitor thread sleeps on the platform
// clock until the earliest moment some registered thread would have been silent for a whole period
// (CORV_MONT_PERIOD_MS); a thread found silent is logged once, and logged again when it resets its
// tick. The monitor wakes only for those moments, never per tick.
#include <mutex>
#include <string>

#include "Utility.h"
#include "clock_thread.h"

namespace {

const int kModule = 0;
const int kSlots = 64;
const uint64_t kPeriodNs = static_cast<uint64_t>(CORV_MONT_PERIOD_MS) * 1000000u;

struct Slot {
  bool used = false;
  bool silent = false;
  std::string name;
  uint64_t last_tick_ns = 0;
};

struct Monitor {
  std::mutex mutex;
  Slot slots[kSlots];
  utility::ClockThread thread;
};

Monitor& TheMonitor() {
  static Monitor* monitor = new Monitor;  // never destroyed: its thread may outlive statics
  return *monitor;
}

uint64_t Pass() {
  Monitor& m = TheMonitor();
  std::lock_guard<std::mutex> lock(m.mutex);
  uint64_t now = plat::GetClock().MonotonicNs();
  uint64_t next = plat::Clock::kForever;
  for (int i = 0; i < kSlots; i++) {
    Slot& s = m.slots[i];
    if (!s.used || s.silent) continue;
    uint64_t limit = s.last_tick_ns + kPeriodNs;
    if (limit <= now) {
      s.silent = true;
      MSG_TRACE(kModule, -1, "watchdog: thread \"%s\" (handle %d) has not reset its tick for %llu ms\n",
                s.name.c_str(), i + 1, static_cast<unsigned long long>((now - s.last_tick_ns) / 1000000u));
    } else if (limit < next) {
      next = limit;
    }
  }
  return next;
}

}  // namespace

extern "C" {

int Corv_Utility_Mont_RegisterThread(const char* name) {
  if (!name) return 0;
  Monitor& m = TheMonitor();
  if (!m.thread.Start("WatchdogMonitor", Pass)) return 0;
  int handle = 0;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    for (int i = 0; i < kSlots; i++) {
      Slot& s = m.slots[i];
      if (s.used) continue;
      s.used = true;
      s.silent = false;
      s.name = name;
      s.last_tick_ns = plat::GetClock().MonotonicNs();
      handle = i + 1;
      break;
    }
  }
  if (handle == 0) {
    MSG_TRACE(kModule, -1, "watchdog: table full, thread \"%s\" not registered\n", name);
    return 0;
  }
  m.thread.Wake();
  return handle;
}

void Corv_Utility_Mont_ResetTick(int handle) {
  if (handle < 1 || handle > kSlots) return;
  Monitor& m = TheMonitor();
  bool back = false;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    Slot& s = m.slots[handle - 1];
    if (!s.used) return;
    s.last_tick_ns = plat::GetClock().MonotonicNs();
    if (s.silent) {
      s.silent = false;
      back = true;
      MSG_TRACE(kModule, -1, "watchdog: thread \"%s\" (handle %d) is alive again\n", s.name.c_str(), handle);
    }
  }
  if (back) m.thread.Wake();
}

void Corv_Utility_Mont_UnregisterThread(int handle) {
  if (handle < 1 || handle > kSlots) return;
  Monitor& m = TheMonitor();
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.slots[handle - 1] = Slot();
  }
  m.thread.Wake();
}

void Corv_Utility_Mont_Stop(void) {
  Monitor& m = TheMonitor();
  m.thread.Stop();
  std::lock_guard<std::mutex> lock(m.mutex);
  for (Slot& s : m.slots) s = Slot();
}

}  // extern "C"
