// Named timer services, each with its own thread.
//
// A service keeps its timers by id and runs their callbacks on its thread, one at a time, without
// holding its lock, so a callback may add, delete or reset timers of any service (its own included)
// and may destroy a service. A one-shot timer is removed before its callback runs. Deleting a timer
// never waits for a callback that is already running; it only makes sure the timer does not start
// again.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Utility.h"
#include "clock_thread.h"

namespace {

const int kModule = 0;
const uint64_t kMs = 1000000u;

struct Timer {
  std::string name;
  Corv_Util_TimerFunc fn = nullptr;
  uintptr_t arg = 0;
  uint64_t period_ns = 0;
  bool repeat = false;
  uint64_t due_ns = 0;
};

struct Service {
  std::string name;
  int handle = 0;
  std::mutex mutex;
  std::map<int, Timer> timers;
  int next_id = 1;
  utility::ClockThread thread;

  // One pass of the service thread: run the earliest due timer, or sleep until one is due.
  uint64_t Pass() {
    Timer run;
    {
      std::lock_guard<std::mutex> lock(mutex);
      uint64_t now = plat::GetClock().MonotonicNs();
      auto earliest = timers.end();
      for (auto it = timers.begin(); it != timers.end(); ++it)
        if (earliest == timers.end() || it->second.due_ns < earliest->second.due_ns) earliest = it;
      if (earliest == timers.end()) return plat::Clock::kForever;
      if (earliest->second.due_ns > now) return earliest->second.due_ns;
      run = earliest->second;
      if (run.repeat) {
        earliest->second.due_ns = utility::NextPeriodic(run.due_ns, run.period_ns, now);
      } else {
        timers.erase(earliest);
      }
    }
    run.fn(run.arg);
    return 0;  // look again at once: more timers may be due
  }

  int NewId() {
    // Ids are positive and unique within the service; they wrap long before they could collide.
    for (;;) {
      int id = next_id;
      next_id = next_id >= 0x7FFFFFFF ? 1 : next_id + 1;
      if (!timers.count(id)) return id;
    }
  }
};

struct Registry {
  std::mutex mutex;
  std::map<int, std::shared_ptr<Service>> by_handle;
  int next_handle = 1;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: service threads may outlive statics
  return *registry;
}

std::shared_ptr<Service> Find(int handle) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.by_handle.find(handle);
  return it == r.by_handle.end() ? nullptr : it->second;
}

}  // namespace

extern "C" {

int Corv_Util_Timer_Init(const char* name) {
  if (!name || !*name) return -1;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const auto& kv : r.by_handle)
    if (kv.second->name == name) return kv.first;  // the service already exists
  auto service = std::make_shared<Service>();
  service->name = name;
  service->handle = r.next_handle;
  Service* raw = service.get();
  if (!service->thread.Start(name, [raw] { return raw->Pass(); }, service)) {
    MSG_TRACE(kModule, -1, "timer service %s: cannot start its thread\n", name);
    return -1;
  }
  r.by_handle[service->handle] = service;
  r.next_handle = r.next_handle >= 0x7FFFFFFF ? 1 : r.next_handle + 1;
  return service->handle;
}

int Corv_Util_Timer_Add(int handle, const char* name, Corv_Util_TimerFunc fn, uintptr_t arg, unsigned int period_ms,
                        int repeat) {
  if (!fn || (repeat && period_ms == 0)) return -1;
  std::shared_ptr<Service> s = Find(handle);
  if (!s) return -1;
  int id;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    uint64_t period = static_cast<uint64_t>(period_ms) * kMs;
    id = s->NewId();
    s->timers[id] = Timer{name ? name : "", fn, arg, period, repeat != 0, plat::GetClock().MonotonicNs() + period};
  }
  s->thread.Wake();
  return id;
}

int Corv_Util_Timer_Del(int handle, int id) {
  std::shared_ptr<Service> s = Find(handle);
  if (!s) return -1;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->timers.erase(id) == 0) return -1;
  }
  s->thread.Wake();
  return 0;
}

int Corv_Util_Timer_Reset(int handle, int id) {
  std::shared_ptr<Service> s = Find(handle);
  if (!s) return -1;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    auto it = s->timers.find(id);
    if (it == s->timers.end()) return -1;
    it->second.due_ns = plat::GetClock().MonotonicNs() + it->second.period_ns;
  }
  s->thread.Wake();
  return 0;
}

int Corv_Util_Timer_Destroy(const char* name) {
  if (!name) return -1;
  std::shared_ptr<Service> s;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto it = r.by_handle.begin(); it != r.by_handle.end(); ++it) {
      if (it->second->name == name) {
        s = it->second;
        r.by_handle.erase(it);
        break;
      }
    }
  }
  if (!s) return -1;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->timers.clear();
  }
  s->thread.Stop();  // joins the thread, unless a callback of this service destroys it
  return 0;
}

}  // extern "C"
