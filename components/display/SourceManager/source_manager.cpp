// The source manager: outputs and their devices, the road of a source change, and the handlers'
// registration.
#include "source_manager.h"

#include "hyxrt/hyx_log.h"

namespace {

HYX_Logger* Log() {
  // Looked up on the first call and kept, so nothing asks the log manager during static
  // initialisation.
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TSourceManager");
  return s_log;
}

// Channels that take an output's device away.
bool IsNoInput(uint32_t channel) { return channel == 0x10000 || channel == 0xB0014; }

// The HDMI input is connected again even when it is shown already.
const uint32_t kHdmiChannel = 0x10014;

}  // namespace

// The message manager must still be alive here if the handlers were registered, since withdrawing
// them calls it.
TSourceManager::~TSourceManager() { Unregister(); }

ZuResult TSourceManager::Activate(TIModuleService* service) {
  m_pModuleService = service;
  // The timer service and the window are only tested for presence: both pointers are dropped at
  // the end, but activation fails without them.
  TITimerService* timers = nullptr;
  TIWindow* window = nullptr;
  const struct {
    const char* name;
    uint32_t iid;
    void** out;
  } wanted[] = {
      {"hyx.hxdhandler", IID_TIHXDHandler, reinterpret_cast<void**>(&m_pHXDHandler)},
      {"hyx.messagemanager", IID_TIMessageManager, reinterpret_cast<void**>(&m_pMessageManager)},
      {"hyx.timeservice", IID_TITimerService, reinterpret_cast<void**>(&timers)},
      {"hyx.window.wce", IID_TIWindow, reinterpret_cast<void**>(&window)},
      {"hyx.device", IID_TIDeviceManager, reinterpret_cast<void**>(&m_pDeviceManager)},
      {"hyx.custom.sourcechangehandler", IID_TIEventHandler, reinterpret_cast<void**>(&m_pSourceChangeHandler)},
      {"hyx.custom.freerunlockhandler", IID_TIEventHandler, reinterpret_cast<void**>(&m_pFreeRunLockHandler)},
      {"hyx.custom.sharememhandler", IID_TIEventHandler, reinterpret_cast<void**>(&m_pShareMemHandler)},
      {"hyx.custom.weaksignalhandler", IID_TIEventHandler, reinterpret_cast<void**>(&m_pWeakSignalHandler)},
  };
  bool complete = service != nullptr;
  // The loop does not stop at the first missing module, so afterwards each pointer is either
  // freshly looked up or null, never left from an earlier activation. With a null service it only
  // clears them.
  for (const auto& w : wanted) {
    *w.out = nullptr;
    if (service && ZU_FAILED(service->GetModule(w.name, w.iid, w.out))) *w.out = nullptr;
    complete = complete && *w.out;
  }
  // A repeated activation must let go of the reference it got before, or the QueryInterface below
  // would overwrite it and leak it.
  if (m_pShareMem) m_pShareMem->Release();
  m_pShareMem = nullptr;
  if (!complete) return ZU_E_FAIL;

  // Failure here is tolerated: activation still succeeds, and the two share-memory calls then
  // answer null and 0.
  if (ZU_FAILED(m_pShareMemHandler->QueryInterface(IID_TIShareMemHandler, reinterpret_cast<void**>(&m_pShareMem))))
    m_pShareMem = nullptr;
  // A second activation stops here, so no handler is registered twice for a type.
  if (m_registered) return ZU_OK;
  ForEachRegistration([this](uint32_t type, TIEventHandler* handler) { m_pMessageManager->RegisterHandler(type, handler); });
  m_registered = true;
  return ZU_OK;
}

// The handlers and the message types each hears, in registration order.
template <class F>
void TSourceManager::ForEachRegistration(F f) {
  // Registering and withdrawing both walk these tables, so a type added here is also withdrawn.
  // Type 7 is in all four and is registered for the free-run handler first, the weak-signal
  // handler last.
  static const uint32_t kFreeRun[] = {5, 7, 3, 4, 9, 21};
  static const uint32_t kSourceChange[] = {5, 7, 3, 4, 16, 8, 17, 18};
  static const uint32_t kShareMem[] = {19, 7, 3};
  static const uint32_t kWeakSignal[] = {21, 3, 4, 5, 7};
  for (uint32_t type : kFreeRun) f(type, m_pFreeRunLockHandler);
  for (uint32_t type : kSourceChange) f(type, m_pSourceChangeHandler);
  for (uint32_t type : kShareMem) f(type, m_pShareMemHandler);
  for (uint32_t type : kWeakSignal) f(type, m_pWeakSignalHandler);
}

void TSourceManager::Unregister() {
  if (!m_registered || !m_pMessageManager) return;
  ForEachRegistration([this](uint32_t type, TIEventHandler* handler) { m_pMessageManager->UnregisterHandler(type, handler); });
  m_registered = false;
}

// The handlers stay registered until the destructor runs; m_registered keeps a later Activate from
// adding them again.
ZuResult TSourceManager::DeActivate() {
  if (m_pShareMem) m_pShareMem->Release();
  m_pShareMem = nullptr;
  return ZU_OK;
}

ZuResult TSourceManager::GetSubModule(const char*, uint32_t, void** out) {
  if (out) *out = nullptr;
  return ZU_E_FAIL;
}

// ------------------------------------------------------------------ outputs

ZuResult TSourceManager::SetOutputDevice(EOutputType output, uint32_t channel) {
  if (output > OUTPUT_CVBSOUT) return ZU_E_FAIL;
  TMessageSender sender(m_pMessageManager);
  // A reference to the slot itself, so the assignments below change what GetOuputDevice answers.
  TIDevice*& shown = m_pOutputDevice[output];

  if (IsNoInput(channel)) {
    if (!shown) return ZU_OK;
    // Both messages go out while the device is still in its slot and not yet disabled, so a
    // listener can still query it.
    if (output == OUTPUT_MP) sender.SendFreeRun(OUTPUT_MP, shown, FREERUN_SIGNALSTATUS, 0);
    sender.SendBeforeSourceChange(output, shown, channel);
    shown->Disable(output);
    shown = nullptr;
    return ZU_OK;
  }

  // Looked up before the old device is touched: an unknown channel leaves the present source
  // running.
  TIDevice* device = m_pDeviceManager ? m_pDeviceManager->FindDeviceByChannel(channel) : nullptr;
  if (!device) {
    HYX_LOG(Log(), HYX_LOG_FATAL, "Can not find device for channel:%08x", channel);
    return ZU_E_FAIL;
  }
  // The same device on a different channel passes this test and is disabled and enabled again.
  if (shown == device && channel != kHdmiChannel) {
    const uint32_t current = output == OUTPUT_CVBSOUT ? device->GetCVBSOutInputChannel() : device->GetChannel();
    if (current == channel) return ZU_OK;
  }
  if (shown) {
    shown->Disable(output);
    shown = nullptr;
  }
  // The slot is filled before the messages, so a handler that asks for the output's device during
  // the change gets the new one.
  shown = device;
  sender.SendBeforeSourceChange(output, device, channel);
  // The after message is sent whatever Enable answers, so on this path each before message has its
  // partner. The device stays in the slot even on failure, and the caller gets Enable's result.
  const ZuResult result = device->Enable(output, channel);
  sender.SendAfterSourceChange(output, device);
  return result;
}

TIDevice* TSourceManager::GetOuputDevice(EOutputType output) {
  return output <= OUTPUT_CVBSOUT ? m_pOutputDevice[output] : nullptr;
}

ZuResult TSourceManager::SwapSource(EOutputType a, EOutputType b) {
  if (a > OUTPUT_CVBSOUT || b > OUTPUT_CVBSOUT || !m_pOutputDevice[a] || !m_pOutputDevice[b]) return ZU_E_FAIL;
  auto source = [this](EOutputType output) {
    TIDevice* device = m_pOutputDevice[output];
    return output == OUTPUT_CVBSOUT ? device->GetCVBSOutInputChannel() : device->GetChannel();
  };
  // Both channels are read before either output changes, because the first change could alter what
  // the second device reports.
  const uint32_t channelA = source(a);
  const uint32_t channelB = source(b);
  // The upper half is the family: 0x10014 gives 0x1 and 0xB0014 gives 0xB, so those two are
  // refused.
  if ((channelA >> 16) != (channelB >> 16)) {
    HYX_LOG(Log(), HYX_LOG_SEVERE, "Can not swap channel:%08x of output %u with channel:%08x of output %u", channelA,
            unsigned(a), channelB, unsigned(b));
    return ZU_E_FAIL;
  }
  SetOutputDevice(a, channelB);
  SetOutputDevice(b, channelA);
  return ZU_OK;
}

// ------------------------------------------------------------------ settings and forwarding

ZuResult TSourceManager::SetCVBSOutOutputSignal(uint32_t signal) {
  // This and the two setters below only remember the value for the getters; SetOutputDevice does
  // not read them.
  m_dwCVBSOutSignal = signal;
  return ZU_OK;
}

ZuResult TSourceManager::SetCVBSOutOutputChannel(uint32_t channel) {
  m_dwCVBSOutOutputChannel = channel;
  return ZU_OK;
}

ZuResult TSourceManager::SetCVBSOutInputChannel(uint32_t channel) {
  m_dwCVBSOutInputChannel = channel;
  return ZU_OK;
}

void* TSourceManager::GetShareMemData() { return m_pShareMem ? m_pShareMem->GetShareMemData() : nullptr; }

// 0 also stands for having no share-memory interface, as after DeActivate.
uint32_t TSourceManager::GetShareMemUpdate(uint32_t timeoutMs) {
  return m_pShareMem ? m_pShareMem->UpdateShareMem(timeoutMs) : 0;
}

uint16_t TSourceManager::GetCRTCFrameRate() {
  TIFreeRunLockHandler* handler = nullptr;
  if (!m_pFreeRunLockHandler ||
      ZU_FAILED(m_pFreeRunLockHandler->QueryInterface(IID_TIFreeRunLockHandler, reinterpret_cast<void**>(&handler))) ||
      !handler)
    return 0;
  const uint16_t rate = handler->GetCRTCFrameRate();
  // The reference is needed only for this one question, unlike m_pShareMem, which is held between
  // calls.
  handler->Release();
  return rate;
}
