// The audio component object, its listener and its tick.
#include "audio_component.h"

#include <atomic>

#include "hyxrt/hyxrt.h"

namespace {

constexpr uint8_t kLipChannels = 3;  // the lip-sync channels the component maps

HYX_Logger* ComponentLog() {
  static std::atomic<HYX_Logger*> s_log{nullptr};
  HYX_Logger* log = s_log.load();
  if (!log) {
    log = HYX_LogManager::GetLogger("DeviceAudio TVexoaudio");
    s_log.store(log);
  }
  return log;
}

// Holds the audio mutex for a scope.
struct AudioLock {
  AudioLock() { kdVexoAudMutexRequest(); }
  ~AudioLock() { kdVexoAudMutexRelease(); }
  // A copy would release the mutex a second time, so copying is ruled out.
  AudioLock(const AudioLock&) = delete;
  AudioLock& operator=(const AudioLock&) = delete;
};

}  // namespace

TAUD_LISTERNER::TAUD_LISTERNER(TITimerService*, TVEXOAudio* owner) : m_pOwner(owner) {}

ZuResult TAUD_LISTERNER::ProcessEvent(TTMessage* message) {
  if (message) (void)message->GetMessageType();
  return ZU_OK;
}

TAud_TimeHandler::TAud_TimeHandler(TVEXOAudio*) {}

ZuResult TAud_TimeHandler::ProcessEvent(TTMessage* message) {
  // Counted before anything else: the health check waits for the count while it holds the mutex.
  __atomic_add_fetch(&s_AudioCommon.dwTimerCounter, 1, __ATOMIC_SEQ_CST);
  // Other messages have been counted by now but do not run the tick.
  if (!message || message->GetMessageType() != MSG_TIMER) {
    HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "GetMessageType error \n");
    return ZU_E_FAIL;
  }
  AudioLock lock;
  kdAudioTick();
  return ZU_OK;
}

TVEXOAudio::~TVEXOAudio() { DeActivate(); }

ZuResult TVEXOAudio::FinalRelease() {
  Unsubscribe();
  return ZU_OK;
}

// Reports ZU_OK whatever the driver does with the attribute, so a caller cannot tell from the
// result that a value was refused.
ZuResult TVEXOAudio::SetAttr(uint8_t attribute, uintptr_t value) {
  AudioLock lock;
  VEXOAudioSetAttr(attribute, static_cast<unsigned long>(value));
  return ZU_OK;
}

ZuResult TVEXOAudio::GetAttr(uint8_t attribute, uint32_t* value) {
  AudioLock lock;
  VEXOAudioGetAttr(attribute, value);
  return ZU_OK;
}

// Needs no audio mutex, because the pointer is kept in an atomic.
ZuResult TVEXOAudio::Install_SOCDataFunc(TSOCDataFunc function) {
  kdSetSOCDataFunc(function);
  return ZU_OK;
}

ZuResult TVEXOAudio::Install_NotifierFunc(TAudioNotifierFunc function) {
  kdSetAudioNotifier(function);
  return ZU_OK;
}

// Fetches the modules, reads the buffer allocations, starts the driver, then adds the listener,
// the tick and the subscription. The mutex is held throughout, so a tick that comes early waits
// until activation is complete.
ZuResult TVEXOAudio::Activate(TIModuleService* service) {
  AudioLock lock;
  m_pModuleService = service;
  void* hxd = nullptr;
  void* messages = nullptr;
  void* timers = nullptr;
  // Both the result code and the pointer are tested. Nothing has been created at this point, so
  // clearing m_pModuleService is enough to undo the attempt and makes a later DeActivate return at
  // once.
  if (!service || ZU_FAILED(service->GetModule("hyx.hxdhandler", IID_TIHXDHandler, &hxd)) || !hxd ||
      ZU_FAILED(service->GetModule("hyx.messagemanager", IID_TIMessageManager, &messages)) || !messages ||
      ZU_FAILED(service->GetModule("hyx.timeservice", IID_TITimerService, &timers)) || !timers) {
    HYX_LOG(ComponentLog(), HYX_LOG_FATAL, "Audio activation: a system module is missing\n");
    m_pModuleService = nullptr;
    return ZU_E_FAIL;
  }
  m_pHXDHandler = static_cast<TIHXDHandler*>(hxd);
  m_pMessageManager = static_cast<TIMessageManager*>(messages);
  m_pTimerService = static_cast<TITimerService*>(timers);
  // Published before the driver starts, because kdAUDWriteRegTable refuses to write while there is
  // no handler here.
  s_AudioService = {m_pHXDHandler, m_pMessageManager, m_pTimerService};

  for (uint8_t ch = 0; ch < kLipChannels; ch++) kdReadLipMemAllocation(ch);
  IOCTL_CMD(13, 0);  // the allocation has been read
  VEXOAudioDrvInit(service);

  m_pListener = new TAUD_LISTERNER(m_pTimerService, this);
  m_pMessageManager->RegisterHandler(MSG_BLUE_SCREEN, m_pListener);
  m_pMessageManager->RegisterHandler(MSG_VIDEO_UPDATE_TO_AUDIO, m_pListener);

  m_pTimeHandler = new TAud_TimeHandler(this);
  m_dwTimerId = m_pTimerService->SetTimer(m_pTimeHandler, 10, 1, 1);

  ZunoPtr<TIEvent> source(m_pHXDHandler);
  TIUnknown* self = nullptr;
  // The cast picks one of several interface bases, since the component inherits from more than
  // one.
  static_cast<TIAudioUlbi*>(this)->QueryInterface(IID_TIUnknown, reinterpret_cast<void**>(&self));
  if (source && self) {
    // A failed subscription does not fail the activation: m_bAdvised stays false and the one
    // reference from QueryInterface is released below.
    if (ZU_SUCCEEDED(source->Advise(self, &m_wAdviseCookie))) {
      m_bAdvised = true;
      self->Release();  // the subscription's own reference: it must not keep the component alive
    }
  }
  if (self) self->Release();
  return ZU_OK;
}

void TVEXOAudio::Unsubscribe() {
  // FinalRelease and DeActivate both come here; the flag lets just the first call cancel the
  // subscription. It is cleared before Unadvise, so a nested call returns at once.
  if (!m_bAdvised) return;
  m_bAdvised = false;
  ZunoPtr<TIEvent> source(m_pHXDHandler);
  if (!source) return;
  // Unadvise releases the reference the subscription did not keep: give it one to release.
  static_cast<TIAudioUlbi*>(this)->AddRef();
  source->Unadvise(m_wAdviseCookie);
}

// Ends the driver under the mutex, then takes away the sources of calls without it, and frees the
// buffers last, under the mutex again. Holding the mutex across KillTimer could block against a
// tick that waits for it.
ZuResult TVEXOAudio::DeActivate() {
  if (!m_pModuleService) return ZU_OK;  // never activated
  {
    AudioLock lock;
    VEXOAudioDrvFinal();
  }
  // Outside the audio mutex: a tick in delivery may be waiting for it.
  if (m_pListener) {
    // The handler is unregistered for both messages before it is deleted, so the message manager
    // keeps no pointer to it.
    m_pMessageManager->UnregisterHandler(MSG_BLUE_SCREEN, m_pListener);
    m_pMessageManager->UnregisterHandler(MSG_VIDEO_UPDATE_TO_AUDIO, m_pListener);
    delete m_pListener;
    m_pListener = nullptr;
  }
  if (m_dwTimerId) {
    // The timer goes before its handler, which would otherwise be called after deletion.
    m_pTimerService->KillTimer(m_dwTimerId);
    m_dwTimerId = 0;
  }
  if (m_pTimeHandler) {
    delete m_pTimeHandler;
    m_pTimeHandler = nullptr;
  }
  Unsubscribe();
  AudioLock lock;
  for (uint8_t ch = 0; ch < kLipChannels; ch++) kdFreeLipMemAllocation(ch);
  return ZU_OK;
}

// Lip sync of the three channels is stopped before the allocation table changes, so that no
// channel runs on buffers about to move. Writes to other modules are ignored, and the proceed
// argument is left as it is.
ZuResult TVEXOAudio::OnBeforeWriteModule(uint32_t module, uint8_t*) {
  if (module != s_AudioConfig.dwLypsMemAlloc) return ZU_OK;
  HYX_LOG(ComponentLog(), HYX_LOG_INFO, "Before audio memory allocation update");
  AudioLock lock;
  for (uint8_t ch = 0; ch < kLipChannels; ch++) kdStopLipSync(ch);
  IOCTL_CMD(12, 0);
  return ZU_OK;
}

// The written argument is not looked at, so the channels stopped beforehand restart for either
// value.
ZuResult TVEXOAudio::OnAfterWriteModule(uint32_t module, uint8_t) {
  if (module != s_AudioConfig.dwLypsMemAlloc) return ZU_OK;
  HYX_LOG(ComponentLog(), HYX_LOG_INFO, "After audio memory allocation update");
  AudioLock lock;
  IOCTL_CMD(13, 0);
  for (uint8_t ch = 0; ch < kLipChannels; ch++) kdReadLipMemAllocation(ch);
  // Restarting waits for a second loop, so that the allocations of all three channels have been
  // read again first.
  for (uint8_t ch = 0; ch < kLipChannels; ch++) kdRestartLipSync(ch);
  return ZU_OK;
}
