// The audio component "hyx.audio" (class TVEXOAudio, 0xC000C): activation fetches the attribute
// database handler, the message manager and the timer service, maps the lip-sync buffers, creates
// the channel driver, registers a listener for messages 8 and 10 and a 10 ms tick, and subscribes
// to module writes so that lip sync stops and restarts around a new buffer allocation. Attribute
// calls reach the driver under the audio mutex; the lock order is the display lock, then the audio
// mutex.
//
// Choices of this implementation:
//   - Activate fails (ZU_E_FAIL) and keeps nothing when one of the three modules cannot be had.
//   - The subscription holds no reference on the component (it would never go otherwise);
//     DeActivate cancels it, so the handler never calls a component that is gone.
//   - DeActivate stops the listener and the tick outside the audio mutex: after it returns no tick
//     comes, and a tick waiting for the mutex cannot hold up the timer service.
//   - The tick counter is atomic: the health check reads it while the tick waits for the mutex.
#pragma once

#include "audio_driver.h"
#include "display/audio.h"
#include "display/hxd_handler.h"
#include "zuno/zuno_obj_imp.h"

class TVEXOAudio;

// Listens to messages 8 (blue screen) and 10 (video update to audio); takes no action.
class TAUD_LISTERNER : public TIEventHandler {
 public:
  TAUD_LISTERNER(TITimerService* timers, TVEXOAudio* owner);
  ~TAUD_LISTERNER() override = default;
  ZuResult QueryInterface(uint32_t, void**) override { return ZU_E_NOINTERFACE; }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* message) override;
  TVEXOAudio* Owner() const { return m_pOwner; }

 private:
  TVEXOAudio* m_pOwner;  // not owned
};

// The component's tick: counts, then runs the channel timers and checks under the audio mutex.
class TAud_TimeHandler : public TIEventHandler {
 public:
  explicit TAud_TimeHandler(TVEXOAudio* owner);
  ~TAud_TimeHandler() override = default;
  ZuResult QueryInterface(uint32_t, void**) override { return ZU_E_NOINTERFACE; }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* message) override;
};

class TVEXOAudio : public ZunoObjRoot<ZunoMultiTM>,
                   public ZunoCoClass<TVEXOAudio>,
                   public TIAudioUlbi,
                   public TIAudioProject,
                   public TIModule,
                   public TIHXDManagerEvent {
 public:
  ZUNO_BEGIN_MAP(TVEXOAudio)
  ZUNO_INTERFACE_ENTRY(TIAudioUlbi)
  ZUNO_INTERFACE_ENTRY(TIAudioProject)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(TIHXDManagerEvent)
  ZUNO_END_MAP()

  TVEXOAudio() = default;
  ~TVEXOAudio() override;
  // Called by the wrapper while the object still counts references: cancels the subscription
  // when nobody deactivated the component.
  ZuResult FinalRelease();

  // TIAudioUlbi
  ZuResult SetAttr(uint8_t attribute, uintptr_t value) override;
  ZuResult GetAttr(uint8_t attribute, uint32_t* value) override;
  ZuResult Install_SOCDataFunc(TSOCDataFunc function) override;
  ZuResult Install_NotifierFunc(TAudioNotifierFunc function) override;
  ZuResult WriteLipExt(uint8_t*, uint32_t, const TOVEXOAUDINFO*) override { return ZU_OK; }

  // TIAudioProject: nothing to do.
  ZuResult ProjSetAttr(uint8_t, uint32_t) override { return ZU_OK; }
  ZuResult ProjGetAttr(uint8_t, uint32_t*) override { return ZU_OK; }
  ZuResult ProjSetAVLStatus(uint8_t) override { return ZU_OK; }

  // TIModule
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;
  ZuResult GetSubModule(const char*, uint32_t, void**) override { return ZU_E_FAIL; }

  // TIHXDManagerEvent: only the lip-sync memory allocation table matters.
  ZuResult OnBeforeWriteModule(uint32_t module, uint8_t* proceed) override;
  ZuResult OnAfterWriteModule(uint32_t module, uint8_t written) override;

  // What activation holds (for tests).
  uint32_t TimerId() const { return m_dwTimerId; }
  TIEventHandler* TimeHandler() const { return m_pTimeHandler; }
  bool Subscribed() const { return m_bAdvised; }

 private:
  void Unsubscribe();

  TIModuleService* m_pModuleService = nullptr;  // lent
  TIHXDHandler* m_pHXDHandler = nullptr;        // lent by the module service
  TIMessageManager* m_pMessageManager = nullptr;
  TITimerService* m_pTimerService = nullptr;
  TAUD_LISTERNER* m_pListener = nullptr;
  TAud_TimeHandler* m_pTimeHandler = nullptr;
  uint32_t m_dwTimerId = 0;
  uint16_t m_wAdviseCookie = 0;
  bool m_bAdvised = false;
};
