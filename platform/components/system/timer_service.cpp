// The timer service of the libSystem stand-in: periodic ticks on the platform clock, delivered
// under the display lock by the service's own thread (after Start) or by RunDueTimers on the
// caller's thread (tests with manual time).
#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "hyx_test.h"
#include "platform/clock.h"
#include "system_internal.h"
#include "zuno/zuno_obj_imp.h"

namespace hyxsys {

namespace {

class TTimerService : public ZunoObjRoot<ZunoMultiTM>,
                      public ZunoCoClass<TTimerService>,
                      public TITimerService,
                      public TIModule,
                      public TITimerServiceTest {
 public:
  ZUNO_BEGIN_MAP(TTimerService)
  ZUNO_INTERFACE_ENTRY(TITimerService)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(TITimerServiceTest)
  ZUNO_END_MAP()

  ~TTimerService() override { StopThread(); }

  uint32_t SetTimer(TIEventHandler* handler, uint32_t period, uint32_t flag1, uint32_t flag2) override {
    if (!handler || period == 0) return 0;
    const uint64_t periodNs = uint64_t(period) * 1000000u;
    uint32_t id = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      do {
        id = m_nextId++;
      } while (id == 0 || Find(id));
      m_timers.push_back({id, handler, periodNs, plat::GetClock().MonotonicNs() + periodNs, flag1, flag2});
    }
    m_wake.Signal();
    return id;
  }

  // The display lock makes a tick that runs on another thread finish first; a tick on this
  // thread (a kill from inside a tick) sees the timer gone before its next call.
  ZuResult KillTimer(uint32_t id) override {
    DisplayLock display;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
      if (it->id != id) continue;
      m_timers.erase(it);
      return ZU_OK;
    }
    return ZU_E_FAIL;
  }

  ZuResult Start() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable()) return ZU_OK;
    m_stopping = false;
    m_thread = std::thread([this] { Run(); });
    return ZU_OK;
  }
  ZuResult Reserved7() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved8() override { return ZU_E_NOTIMPL; }

  ZuResult Activate(TIModuleService*) override { return ZU_OK; }
  // The thread stays until the service goes: joining it here, under the display lock that the
  // module service holds while it deactivates, could wait for a tick that waits for that lock.
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

  uint32_t RunDueTimers() override { return Deliver(false); }
  uint32_t GetTimerCount() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return uint32_t(m_timers.size());
  }
  ZuResult StopThread() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_thread.joinable()) return ZU_OK;
      m_stopping = true;
    }
    m_wake.Signal();
    m_thread.join();
    return ZU_OK;
  }

 private:
  struct Timer {
    uint32_t id;
    TIEventHandler* handler;
    uint64_t periodNs;
    uint64_t dueNs;
    uint32_t flag1;
    uint32_t flag2;
  };

  Timer* Find(uint32_t id) {
    for (Timer& t : m_timers)
      if (t.id == id) return &t;
    return nullptr;
  }

  // One tick to each timer due now, earliest first. A timer killed (or made) by a tick of this
  // pass is checked just before its own call.
  uint32_t Deliver(bool fromThread) {
    DisplayLock display;
    std::vector<std::pair<uint64_t, uint32_t>> due;
    const uint64_t now = plat::GetClock().MonotonicNs();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (fromThread && m_stopping) return 0;
      for (const Timer& t : m_timers)
        if (t.dueNs <= now) due.emplace_back(t.dueNs, t.id);
    }
    std::sort(due.begin(), due.end());
    uint32_t delivered = 0;
    for (const auto& d : due) {
      TIEventHandler* handler = nullptr;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        Timer* t = Find(d.second);
        if (!t || t->dueNs > now) continue;
        handler = t->handler;
        t->dueNs += t->periodNs;
        if (t->dueNs <= now) t->dueNs = now + t->periodNs;  // fell behind: no burst of ticks
      }
      TTMessage tick(MSG_TIMER);
      tick.SetWord(1, d.second);
      handler->ProcessEvent(&tick);
      delivered++;
    }
    return delivered;
  }

  void Run() {
    plat::Clock& clock = plat::GetClock();
    for (;;) {
      const uint64_t seen = m_wake.Sequence();
      uint64_t next = plat::Clock::kForever;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return;
        for (const Timer& t : m_timers) next = std::min(next, t.dueNs);
      }
      if (next > clock.MonotonicNs()) {
        clock.Wait(m_wake, seen, next);
        continue;
      }
      Deliver(true);
    }
  }

  std::mutex m_mutex;  // the timers, the next id and the thread's state
  std::vector<Timer> m_timers;
  uint32_t m_nextId = 1;
  bool m_stopping = false;
  plat::WaitPoint m_wake;
  std::thread m_thread;
};

}  // namespace

ZuResult CreateTimerService(void* outer, uint32_t iid, void** out) {
  return TTimerService::_CreatorClass::CreateInstance(outer, iid, out);
}

}  // namespace hyxsys
