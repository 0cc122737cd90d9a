// The source-change handler, "hyx.custom.sourcechangehandler": what the picture of an output does
// while the output changes its source or its signal. It switches capture and display of the main
// and sub picture, covers an output with a colour (blue screen) for up to four requesters and
// freezes it for up to three, watches each output with a timer until its device reports a usable
// signal and then uncovers it, opens and closes the composite output's agent, patches the sub
// picture while the main picture carries 1080i or 1080p, and calls the display client's two
// signal-change callbacks. Messages 3, 4, 5, 7, 8, 16, 17 and 18, and its own timer ticks.
#pragma once

#include "handler_common.h"
#include "zuno/zuno_obj_imp.h"

class TSourceChangeHandler : public ZunoObjRoot<ZunoMultiTM>, public TIEventHandler, public TIModule {
 public:
  ZUNO_BEGIN_MAP(TSourceChangeHandler)
  ZUNO_INTERFACE_ENTRY(TIEventHandler)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  ~TSourceChangeHandler() override;  // stops the running watch timers

  // The operation of the message's type, its result; an output or requester out of range is
  // refused with ZU_E_FAIL and a log line. Other types: ZU_OK.
  ZuResult ProcessEvent(TTMessage* message) override;

  // Reads "PIPDisplayWindow" and fetches the attribute-database handler; ZU_E_FAIL without them.
  ZuResult Activate(TIModuleService* service) override;
  // The module service goes: the watch timers stop.
  ZuResult DeActivate() override;
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

  ZuResult OnBeforeSourceChange(EOutputType output, TIDevice* device, uint32_t channel);
  ZuResult OnAfterSourceChange(EOutputType output, TIDevice* device);
  ZuResult OnBeforeSignalChange(EOutputType output, TIDevice* device);
  ZuResult OnAfterSignalChange(EOutputType output, TIDevice* device);
  ZuResult OnTimer(uint32_t id);
  ZuResult OnSetWindowFailed(EOutputType output, TIDevice* device);
  ZuResult SetBlueScreenOnOff(EOutputType output, EBlueScreenSrc source, BlueScreenColor color, uint8_t on);
  ZuResult SetVideoFreeze(EOutputType output, EVideoFreezeSrc source, uint8_t on);
  ZuResult SetCaptureOnOff(EOutputType output, uint8_t on);
  ZuResult SetDisplayOnOff(EOutputType output, uint8_t on);
  ZuResult OpenCVBSOutAgent(uint8_t open);
  ZuResult CVBSOutClampPatch();

 private:
  // The timer service (kept), the source manager and, when asked for, the message manager; false
  // when one of them can not be had.
  bool Fetch(TISourceManager** sourceManager, TIMessageManager** messages);
  void StopTimers();

  uint32_t m_dwPIPDisplayWindow = 0xFFFFFFFF;
  uint32_t m_dwTimerID[3] = {};
  TIModuleService* m_pModuleService = nullptr;
  TIHXDHandler* m_pHXDHandler = nullptr;
  uint8_t m_bCVBSOutAgent = 0;
  uint8_t m_bBlueScreen[3][4] = {};
  uint8_t m_bVideoFreeze[3][3] = {};
  THandlerTimers m_timers;
};
