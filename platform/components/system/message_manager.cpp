// The message manager of the libSystem stand-in: handlers registered per message type, and
// synchronous, re-entrant delivery of posted messages in registration order under the display
// lock.
#include <memory>
#include <vector>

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

  ZuResult RegisterHandler(uint32_t type, TIEventHandler* handler) override {
    if (!handler) return ZU_E_POINTER;
    DisplayLock lock;
    for (const auto& r : m_registrations)
      if (r->type == type && r->handler == handler) return ZU_OK;
    m_registrations.push_back(std::make_shared<Registration>(Registration{type, handler, true}));
    return ZU_OK;
  }

  ZuResult UnregisterHandler(uint32_t type, TIEventHandler* handler) override {
    DisplayLock lock;
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it) {
      if ((*it)->type != type || (*it)->handler != handler) continue;
      (*it)->live = false;  // a delivery under way passes it over
      m_registrations.erase(it);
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
  ZuResult Start() override { return ZU_OK; }
  ZuResult InstallVsyncCallback(uint32_t, void (*)(void*), void*) override { return ZU_E_NOTIMPL; }
  ZuResult UninstallVsyncCallback(uint32_t, void (*)(void*), void*) override { return ZU_E_NOTIMPL; }

  ZuResult Activate(TIModuleService*) override { return ZU_OK; }
  ZuResult DeActivate() override { return ZU_OK; }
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
  std::vector<std::shared_ptr<Registration>> m_registrations;  // in registration order
  uint8_t m_debug = 0;
};

}  // namespace

ZuResult CreateMessageManager(void* outer, uint32_t iid, void** out) {
  return TMessageManager::_CreatorClass::CreateInstance(outer, iid, out);
}

}  // namespace hyxsys
