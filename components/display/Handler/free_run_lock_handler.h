// The free-run lock handler, "hyx.custom.freerunlockhandler": whether the display's output timing
// (the CRTC) follows the main picture's input (lock) or runs on its own (free run). Three
// requesters each hold a wish (EFreeRunLockSrc): the application, the signal status (this handler:
// free run on every source, signal or tuner change of the main picture, lock again from a 200 ms
// check once the input is usable and stable) and the weak-signal detector. The output locks only
// while all three wish it. The decision is a write of the CRTC control module of the attribute
// database (named by "dwFreeRunControlModule") with a filter of channel, main picture, signal and
// frame rate. Messages 3, 4, 5, 7, 9, 21 and its check timer's ticks; outputs other than the main
// picture are refused.
#pragma once

#include "display/custom.h"
#include "handler_common.h"
#include "vcr_info.h"
#include "zuno/zuno_obj_imp.h"

class TFreeRunLockHandler : public ZunoObjRoot<ZunoMultiTM>,
                            public TIEventHandler,
                            public TIModule,
                            public TIFreeRunLockHandler {
 public:
  ZUNO_BEGIN_MAP(TFreeRunLockHandler)
  ZUNO_INTERFACE_ENTRY(TIEventHandler)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(TIFreeRunLockHandler)
  ZUNO_END_MAP()

  ~TFreeRunLockHandler() override;  // stops the check timer

  ZuResult ProcessEvent(TTMessage* message) override;
  // Fetches the timer service, the attribute-database handler and the analog decoder and reads
  // "dwFreeRunControlModule" (ZU_E_FAIL without any of them) and "dwSystemDefaultFrameRate"
  // (default 0x3000B).
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;  // the check timer stops
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }
  uint16_t GetCRTCFrameRate() override;

  // Records the requester's wish and writes the CRTC when the decision or the input changed.
  ZuResult SetFreeRunLockMode(EOutputType output, uint32_t channel, EFreeRunLockSrc source, uint8_t lock);
  ZuResult OnTimer(uint32_t id);
  // 1 when the module write was done.
  uint8_t WriteSingleCRTCModeModule(TIDevice* device, uint32_t channel, ECRTCLockStatus status);
  // 1 when the analog decoder's signal is good enough to lock to.
  uint8_t SimpleWeakSigAndVCRDetect();

 private:
  void RestartCheckTimer() { m_timers.Start(&m_dwCheckTimerID, this, 200, 1, 1); }
  bool InSignalGroup(uint32_t signal);

  TIModuleService* m_pModuleService = nullptr;
  TIHXDHandler* m_pHXDHandler = nullptr;
  TIDeviceParvo* m_pParvoDevice = nullptr;
  uint8_t m_byLockStatus = 0xFF;  // nothing written yet
  uint32_t m_dwSignal = 0;
  uint32_t m_dwFrameRate = 0;
  uint32_t m_dwChannel = 0;
  uint32_t m_dwLockRequest[3] = {1, 1, 1};
  uint32_t m_dwCheckTimerID = 0;
  uint32_t m_dwFreeRunControlModule = 0;
  uint32_t m_dwFreeRunFrameRate = 0x3000B;
  THandlerTimers m_timers;
};
