// The event timer: periodic callbacks that run on the main thread.
//
// A timer thread sleeps on the platform clock until the earliest callback is due, then pushes
// CORV_EVENT_TIMER_CODE to the UI event queue and marks it pending. While the mark is set it pushes
// nothing more and waits; the main loop hands the code to Corv_Util_EventTimer_Handler, which runs
// every due callback and clears the mark. A slow main loop therefore never fills the queue with
// ticks, and a callback late by several periods runs once, keeping its phase.
#include <mutex>
#include <vector>

#include "Utility.h"
#include "clock_thread.h"

namespace {

const int kModule = 0;  // the input layer's trace entry
const uint64_t kMs = 1000000u;
const uint64_t kRetryNs = 100 * kMs;  // after a failed push to the event queue

struct Callback {
  Corv_Util_EventTimerFunc fn;
  uintptr_t arg;
  uint64_t period_ns;
  bool repeat;
  uint64_t due_ns;
};

struct EventTimer {
  std::mutex mutex;
  std::vector<Callback> callbacks;
  bool pending = false;
  utility::ClockThread thread;
};

EventTimer& Timer() {
  static EventTimer* timer = new EventTimer;  // never destroyed: its thread may outlive statics
  return *timer;
}

// One pass of the timer thread: push the code when something is due, else sleep until it is.
uint64_t Pass() {
  EventTimer& t = Timer();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.pending || t.callbacks.empty()) return plat::Clock::kForever;
  uint64_t now = plat::GetClock().MonotonicNs();
  uint64_t earliest = plat::Clock::kForever;
  for (const Callback& c : t.callbacks)
    if (c.due_ns < earliest) earliest = c.due_ns;
  if (earliest > now) return earliest;
  if (Corv_Util_EventQueue_PushTail(CORV_EVENT_TIMER_CODE) != 0) {
    MSG_TRACE(kModule, -1, "event timer: cannot queue the timer code\n");
    return now + kRetryNs;
  }
  t.pending = true;
  return plat::Clock::kForever;
}

}  // namespace

extern "C" {

int Corv_Util_EventTimer_Init(void) {
  if (Corv_Util_EventQueue_Init() < 0) return -1;
  return Timer().thread.Start("EventTimer", Pass) ? 0 : -1;
}

int Corv_Util_EventTimer_AddCallback(Corv_Util_EventTimerFunc fn, uintptr_t arg, unsigned int period_ms, int repeat) {
  if (!fn || (repeat && period_ms == 0)) return -1;
  EventTimer& t = Timer();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    uint64_t period = static_cast<uint64_t>(period_ms) * kMs;
    t.callbacks.push_back({fn, arg, period, repeat != 0, plat::GetClock().MonotonicNs() + period});
  }
  t.thread.Wake();
  return 0;
}

int Corv_Util_EventTimer_Handler(uint32_t code) {
  if (code != CORV_EVENT_TIMER_CODE) return -1;
  EventTimer& t = Timer();
  std::vector<Callback> due;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    uint64_t now = plat::GetClock().MonotonicNs();
    for (size_t i = 0; i < t.callbacks.size();) {
      Callback& c = t.callbacks[i];
      if (c.due_ns > now) {
        i++;
        continue;
      }
      due.push_back(c);
      if (c.repeat) {
        c.due_ns = utility::NextPeriodic(c.due_ns, c.period_ns, now);
        i++;
      } else {
        t.callbacks.erase(t.callbacks.begin() + static_cast<long>(i));
      }
    }
    t.pending = false;
  }
  t.thread.Wake();
  // Outside the lock: a callback may add callbacks.
  for (const Callback& c : due) c.fn(c.arg);
  return 0;
}

void Corv_Util_EventTimer_Deinit(void) {
  EventTimer& t = Timer();
  t.thread.Stop();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.callbacks.clear();
  t.pending = false;
}

}  // extern "C"
