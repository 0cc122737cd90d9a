// The weak-signal and VCR handler, "hyx.custom.weaksignalhandler": while the main picture shows
// the analog decoder it reads the decoder's status every 100 ms, lets four criteria settle over
// three steps and decides whether the signal is weak (or comes from a video recorder) or good.
// The decision goes to the free-run lock handler as the wish of the requester "SIGNALWEAK_VCR"
// (free run while weak, lock while good; the first decision after a start always, later ones when
// they change). Every step also adapts decoder and picture registers and the movie detection to
// the kind of signal and the colour standard's family (VCRPatch). Detection stops on every source
// change and starts 1500 ms after a change to the analog decoder or an analog tuner channel
// change. Messages 3, 4, 21 and its two timers' ticks.
#pragma once

#include "display/quality.h"
#include "handler_common.h"
#include "vcr_info.h"
#include "zuno/zuno_obj_imp.h"

class TWeakSignalHandler : public ZunoObjRoot<ZunoMultiTM>, public TIEventHandler, public TIModule {
 public:
  ZUNO_BEGIN_MAP(TWeakSignalHandler)
  ZUNO_INTERFACE_ENTRY(TIEventHandler)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  ~TWeakSignalHandler() override;  // stops both timers

  ZuResult ProcessEvent(TTMessage* message) override;
  // Fetches the timer service, the attribute-database handler and the analog decoder (ZU_E_FAIL
  // without any of them).
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;  // both timers stop
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

  ZuResult OnTimer(uint32_t id);
  // Stops detection; with `restart` it starts again 1500 ms later if the main picture then shows
  // the analog decoder.
  void DisableWeakSigAndVCRDetect(uint8_t restart);
  // One detection step.
  void WeakSignalAndVCRProcess(uint32_t id);
  void VCRPatch(uint32_t signal, tagVCRInfoStruct info, uint8_t weak);
  void SCARTFBPatch(uint32_t channel);

 private:
  TIPQDynam* MovieDetect();
  void RestorePage23();

  uint8_t m_bFirstDecision = 1;
  uint8_t m_bLastWeak = 0;
  TIModuleService* m_pModuleService = nullptr;
  TIHXDHandler* m_pHXDHandler = nullptr;
  TIDeviceParvo* m_pParvoDevice = nullptr;
  uint16_t m_wLastNoiseLevel = 0;
  uint8_t m_bLastReg3CBit4 = 0;
  uint8_t m_bLastReg3BBit2 = 0;
  uint8_t m_bLastVSyncLock = 0;
  uint8_t m_byNoiseCount = 0;
  uint8_t m_byReg3CBit4Count = 0;
  uint8_t m_byReg3BBit2Count = 0;
  uint8_t m_byVSyncLockCount = 0;
  uint32_t m_dwDetectTimerID = 0;
  uint32_t m_dwRestartTimerID = 0;
  THandlerTimers m_timers;
};
