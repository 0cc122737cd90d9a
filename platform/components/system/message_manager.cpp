// The message manager of the libSystem stand-in: handlers registered per message type, and
// synchronous, re-entrant delivery of posted messages in registration order under the display
// lock; vertical-sync callbacks called, once a frame, by the manager's own thread; the periodic
// picture-quality check message, posted by a timer of the timer service while it has a handler.
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hyxrt/hyx_board.h"
#include "platform/clock.h"
#include "system_internal.h"
#include "zuno/zuno_obj_imp.h"

namespace hyxsys {

namespace {

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("MessageManager");
  return s_log;
}

class TMessageManager : public ZunoObjRoot<ZunoMultiTM>,
                        public ZunoCoClass<TMessageManager>,
                        public TIMessageManager,
                        public TIModule {
 public:
  ZUNO_BEGIN_MAP(TMessageManager)
  ZUNO_INTERFACE_ENTRY(TIMessageManager)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  // The vertical-sync thread is stopped and joined here, outside the display lock (the module
  // service releases its modules without it), so a frame that waits for the lock can finish.
  ~TMessageManager() override { StopVsyncThread(); }

  ZuResult RegisterHandler(uint32_t type, TIEventHandler* handler) override {
    if (!handler) return ZU_E_POINTER;
    DisplayLock lock;
    for (const auto& r : m_registrations)
      if (r->type == type && r->handler == handler) return ZU_OK;
    m_registrations.push_back(std::make_shared<Registration>(Registration{type, handler, true}));
    if (type == MSG_PQ_CHECK) StartChecks();
    return ZU_OK;
  }

  ZuResult UnregisterHandler(uint32_t type, TIEventHandler* handler) override {
    DisplayLock lock;
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it) {
      if ((*it)->type != type || (*it)->handler != handler) continue;
      (*it)->live = false;  // a delivery under way passes it over
      m_registrations.erase(it);
      if (type == MSG_PQ_CHECK && !HasHandler(MSG_PQ_CHECK)) StopChecks();
      return ZU_OK;
    }
    return ZU_E_FAIL;
  }

  // The handlers of the type as registered when the post began, each called only while it is
  // still registered. The display lock keeps other threads out until the post is done.
  ZuResult PostMessage(TTMessage* message) override {
    if (!message) return ZU_E_POINTER;
    DisplayLock lock;
    if (m_debug) HYX_LOG(Log(), HYX_LOG_INFO, "PostMessage type %u", message->GetMessageType());
    std::vector<std::shared_ptr<Registration>> targets;
    for (const auto& r : m_registrations)
      if (r->type == message->GetMessageType()) targets.push_back(r);
    for (const auto& r : targets)
      if (r->live) r->handler->ProcessEvent(message);
    return ZU_OK;
  }

  ZuResult SetDebug(uint8_t on) override {
    m_debug = on;
    return ZU_OK;
  }
  // Starts the vertical-sync thread (once). It sleeps while no callback is installed.
  ZuResult Start() override {
    std::lock_guard<std::mutex> lock(m_vsyncMutex);
    if (m_vsyncThread.joinable()) return ZU_OK;
    m_vsyncStopping = false;
    m_vsyncThread = std::thread([this] { RunVsync(); });
    return ZU_OK;
  }

  // A pair (callback, data) is kept once; `reserved` is not used.
  ZuResult InstallVsyncCallback(uint32_t, void (*callback)(void*), void* data) override {
    if (!callback) return ZU_E_POINTER;
    {
      std::lock_guard<std::mutex> lock(m_vsyncMutex);
      for (const auto& c : m_vsyncCallbacks)
        if (c->callback == callback && c->data == data) return ZU_OK;
      m_vsyncCallbacks.push_back(std::make_shared<VsyncCallback>(VsyncCallback{callback, data, true}));
    }
    m_vsyncWake.Signal();
    return ZU_OK;
  }

  // Frames are delivered under the display lock, so once this returns (the lock taken here lets a
  // frame on another thread finish first) the pair is not called again, also when it is removed
  // from inside its own call.
  ZuResult UninstallVsyncCallback(uint32_t, void (*callback)(void*), void* data) override {
    DisplayLock display;
    std::lock_guard<std::mutex> lock(m_vsyncMutex);
    for (auto it = m_vsyncCallbacks.begin(); it != m_vsyncCallbacks.end(); ++it) {
      if ((*it)->callback != callback || (*it)->data != data) continue;
      (*it)->live = false;
      m_vsyncCallbacks.erase(it);
      return ZU_OK;
    }
    return ZU_E_FAIL;
  }

  // The service is lent for the checks' timer; DeActivate stops that timer while the timer
  // service is still there (the module service deactivates every module before it releases any).
  ZuResult Activate(TIModuleService* service) override {
    DisplayLock lock;
    m_service = service;
    if (HasHandler(MSG_PQ_CHECK)) StartChecks();
    return ZU_OK;
  }
  ZuResult DeActivate() override {
    DisplayLock lock;
    StopChecks();
    m_service = nullptr;
    return ZU_OK;
  }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

 private:
  struct Registration {
    uint32_t type;
    TIEventHandler* handler;
    bool live;
  };
  struct VsyncCallback {
    void (*callback)(void*);
    void* data;
    bool live;
  };

  // Posts a check message on each tick of the checks' timer.
  class CheckTicker : public TIEventHandler {
   public:
    explicit CheckTicker(TMessageManager* owner) : m_owner(owner) {}
    ZuResult QueryInterface(uint32_t, void** out) override {
      if (out) *out = nullptr;
      return ZU_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    ZuResult ProcessEvent(TTMessage*) override {
      TTMessage check(MSG_PQ_CHECK);
      return m_owner->PostMessage(&check);
    }

   private:
    TMessageManager* m_owner;
  };

  bool HasHandler(uint32_t type) const {
    for (const auto& r : m_registrations)
      if (r->type == type) return true;
    return false;
  }

  // Under the display lock.
  void StartChecks() {
    if (m_checkTimer || !m_service) return;
    TITimerService* timers = nullptr;
    if (ZU_FAILED(m_service->GetModule("hyx.timeservice", IID_TITimerService, reinterpret_cast<void**>(&timers))) ||
        !timers) {
      HYX_LOG(Log(), HYX_LOG_SEVERE, "no timer service: no picture-quality checks");
      return;
    }
    uint32_t interval = kCheckIntervalMs;
    m_service->GetDwordValue("PQCheckIntervalMs", &interval);
    m_checkTimers = timers;  // lent by the module service
    m_checkTimer = timers->SetTimer(&m_checkTicker, interval, 1, 1);
  }
  void StopChecks() {
    if (!m_checkTimer) return;
    m_checkTimers->KillTimer(m_checkTimer);
    m_checkTimer = 0;
  }

  // One frame a pass while callbacks are installed: the display driver's vertical sync when the
  // chip connection opened it, else a 60 Hz frame of the platform clock (manual time in tests).
  void RunVsync() {
    plat::Clock& clock = plat::GetClock();
    const uint64_t frameNs = 1000000000u / 60;
    uint64_t due = 0;
    for (;;) {
      const uint64_t seen = m_vsyncWake.Sequence();
      bool idle;
      {
        std::lock_guard<std::mutex> lock(m_vsyncMutex);
        if (m_vsyncStopping) return;
        idle = m_vsyncCallbacks.empty();
      }
      if (idle) {
        clock.Wait(m_vsyncWake, seen, plat::Clock::kForever);
        due = 0;
        continue;
      }
      if (hyxGetDispDrvID() >= 0) {
        if (!hyxWaitForVSync()) continue;  // the driver went away: the clock takes over
      } else {
        const uint64_t now = clock.MonotonicNs();
        if (due == 0 || due + frameNs <= now) due = now + frameNs;  // first frame, or fell behind
        if (now < due) {
          clock.Wait(m_vsyncWake, seen, due);
          if (clock.MonotonicNs() < due) continue;  // woken early: installed, removed or stopping
        }
        due += frameNs;
      }
      DeliverVsync();
    }
  }

  void DeliverVsync() {
    DisplayLock display;
    std::vector<std::shared_ptr<VsyncCallback>> targets;
    {
      std::lock_guard<std::mutex> lock(m_vsyncMutex);
      if (m_vsyncStopping) return;
      targets = m_vsyncCallbacks;
    }
    for (const auto& c : targets)
      if (c->live) c->callback(c->data);
  }

  void StopVsyncThread() {
    {
      std::lock_guard<std::mutex> lock(m_vsyncMutex);
      if (!m_vsyncThread.joinable()) return;
      m_vsyncStopping = true;
    }
    m_vsyncWake.Signal();
    m_vsyncThread.join();
  }

  static const uint32_t kCheckIntervalMs = 20;

  std::vector<std::shared_ptr<Registration>> m_registrations;  // in registration order
  uint8_t m_debug = 0;
  TIModuleService* m_service = nullptr;  // lent, between Activate and DeActivate
  CheckTicker m_checkTicker{this};
  TITimerService* m_checkTimers = nullptr;  // lent by the module service
  uint32_t m_checkTimer = 0;  // the checks' timer while a handler of MSG_PQ_CHECK is registered

  std::mutex m_vsyncMutex;  // the callbacks and the thread's state
  std::vector<std::shared_ptr<VsyncCallback>> m_vsyncCallbacks;  // in installation order
  bool m_vsyncStopping = false;
  plat::WaitPoint m_vsyncWake;
  std::thread m_vsyncThread;
};

}  // namespace

ZuResult CreateMessageManager(void* outer, uint32_t iid, void** out) {
  return TMessageManager::_CreatorClass::CreateInstance(outer, iid, out);
}

}  // namespace hyxsys
