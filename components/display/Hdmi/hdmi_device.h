// The HDMI input device, module "hyx.device.hdmi" (device id 2, channels 0x10014 and, on the
// composite output, 0xB0010). It owns a mode detection (made at activation) and a receiver state
// machine (made by the first Enable), chosen by the HDMI version:
//
//   version      state machine            mode detection
//   0            HDMI 1.1                 THDMIModeDetectionOthers
//   1 (default)  HDMI 1.3                 THDMIModeDetectionOthers
//   2            second receiver family   THDMIModeDetectionSLI
//
// The timer service ticks both from the first enabled output until the last one is disabled.
// Every classified signal arrives through SetSignal, which brackets the change with the
// before-change and after-change messages on every active output (enabled and not in image mode),
// writes the settings modules and sets the windows.
#pragma once

#include "display/component_common.h"
#include "hdmi_parts.h"
#include "zuno/zuno_obj_imp.h"

class THDMI : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<THDMI>, public TIDeviceHDMI, public TIModule {
 public:
  ZUNO_BEGIN_MAP(THDMI)
  ZUNO_INTERFACE_ENTRY(TIDeviceHDMI)
  ZUNO_INTERFACE_ENTRY2(TIDevice, TIDeviceHDMI)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  THDMI();
  // Disables the outputs still enabled (which stops the timers), then deletes both objects.
  ~THDMI() override;

  // TIDevice
  const char* GetDeviceName() override { return "DeviceHDMI"; }
  uint32_t GetDeviceID() override { return DEVICE_HDMI; }
  // The first output starts detection (before-change message, defaults written, the state
  // machine made and initialised, both timers); a further output only writes the modules and
  // sets the windows; an output in image mode is only marked. ZU_E_FAIL without the source
  // manager or the timer service, for an output above 2, a version without a state machine, or
  // when the receiver's initialisation was stopped.
  ZuResult Enable(EOutputType output, uint32_t channel) override;
  ZuResult Disable(EOutputType output) override;
  uint32_t GetChannel() override { return m_dwChannel; }
  uint32_t GetCVBSOutInputChannel() override { return m_dwCVBSOutInputChannel; }
  ZuResult SetChannel(uint32_t channel) override {
    m_dwChannel = channel;
    return ZU_OK;
  }
  uint32_t GetSignal() override { return m_dwSignal; }
  ZuResult SetSignal(uint32_t signal) override;
  ZuResult SetSignalName(uint32_t signal) override {
    m_dwSignal = signal;
    return ZU_OK;
  }
  uint32_t GetFramerate() override { return m_dwFrameRate; }
  // The state machine's measured rate of the family; without a state machine, or when the
  // measurement was stopped, the rate stays and the answer is ZU_E_FAIL.
  ZuResult SetFramerate(uint32_t rate) override;
  uint32_t GetStyle(EOutputType output) override { return output <= OUTPUT_CVBSOUT ? m_dwStyle[output] : 0; }
  ZuResult SetStyle(EOutputType output, uint32_t style) override;
  ZuResult SetCustomWindowParameter(uint8_t on, void* window) override;
  ZuResult GetDispHStartEnd(uint32_t* start, uint32_t* end) override;
  ZuResult GetDispVStartEnd(uint32_t* start, uint32_t* end) override;
  ZuResult GetDispHVZoom(uint32_t* horizontal, uint32_t* vertical) override;
  ZuResult GetCapHStartEnd(uint32_t* start, uint32_t* end) override;
  ZuResult GetCapVStartEnd(uint32_t* start, uint32_t* end) override;
  ZuResult GetCapHVZoom(uint32_t* horizontal, uint32_t* vertical) override;
  ZuResult GetWinKeyHStartEnd(uint32_t* start, uint32_t* end) override;
  ZuResult GetWinKeyVStartEnd(uint32_t* start, uint32_t* end) override;
  ZuResult GetSignalTiming(void* timing, uint8_t preferTable) override;
  // Progressive unless the signal is one of the interlaced signals, the settings database's group
  // 0x2800A.
  uint8_t IsProgressiveSignal() override;
  ZuResult SetWindow() override;
  uint32_t GetHTotal() override { return m_pModeDetection ? m_pModeDetection->GetHTotal() : 0; }
  uint32_t GetVTotal() override { return m_pModeDetection ? m_pModeDetection->GetVTotal() : 0; }
  uint8_t IsAutoStyle(EOutputType output) override {
    return output <= OUTPUT_CVBSOUT && m_bEnabled[output] ? m_bAutoStyle : 0;
  }
  ZuResult EnableAutoStyle(uint8_t on) override {
    m_bAutoStyle = on;
    return ZU_OK;
  }
  uint32_t GetDefaultSignal() override { return 0x20009; }
  uint32_t GetDefaultFrameRate() override { return 0x3000B; }
  void SetImageModeStatus(EOutputType output, uint8_t on) override {
    if (output <= OUTPUT_CVBSOUT) m_bImageMode[output] = on;
  }
  uint8_t GetImageModeStatus(EOutputType output) override { return output <= OUTPUT_CVBSOUT ? m_bImageMode[output] : 0; }
  uint8_t GetSignalSyncStatus() override;
  uint8_t GetSignalSyncPolarity(EOutputType output) override;

  // TIDeviceHDMI
  uint8_t GetPolarity() override;
  uint8_t GetAspectCode() override { return m_pFormat->aspectCode; }
  ZuResult SetAspectCode(uint8_t code) override {
    m_pFormat->aspectCode = code;
    return ZU_OK;
  }
  uint8_t GetAFDStyle() override { return m_pFormat->afdStyle; }
  ZuResult SetAFDStyle(uint8_t style) override {
    m_pFormat->afdStyle = style;
    return ZU_OK;
  }
  uint8_t GetPhase() override;
  ZuResult SetPhase(uint8_t phase) override;
  uint32_t GetPLL() override { return 0; }
  ZuResult SetPLL(uint32_t value) override;  // ZU_OK once the registers are written
  uint32_t GetAudioSampleRate() override { return m_pStateMachine ? m_pStateMachine->GetAudioSampleRate() : 0; }
  uint32_t GetAudioFormat() override { return m_pStateMachine ? m_pStateMachine->GetAudioFormat() : 0; }
  uint32_t GetVideoFormat() override { return m_pStateMachine ? m_pStateMachine->GetVideoFormat() : 0; }
  void SetHDMIVideoFormat(uint8_t format) override {
    if (m_pStateMachine) m_pStateMachine->SetHDMIVideoFormat(format);
  }
  uint8_t GetWindowPara(TCustomTiming* timing) override {
    return m_pModeDetection && m_pModeDetection->GetWindowPara(timing) == 0 ? 1 : 0;
  }
  uint8_t IsStatePlayBack() override { return m_pStateMachine ? m_pStateMachine->IsStatePlayBack() : 0; }
  // 0xFF until the state machine exists; then 1 for HDMI, 0 for DVI, with the HDMI/DVI handler
  // called on every change.
  uint8_t CheckHDMIOrDVI() override;
  ZuResult SetHDMIVersion(EHDMIVersion version) override {
    m_eHDMIVersion = version;
    return ZU_OK;
  }
  EHDMIVersion GetHDMIVersion() override { return m_eHDMIVersion; }
  void kdSetHDMIHotPlugHandler(void (*handler)(uint8_t)) override;
  void kdSetHDMIEQToggleHandler(void (*handler)()) override;
  void SetHDMIToFromDVIHandler(void (*handler)(int)) override { m_pHDMIToFromDVIHandler = handler; }
  void SetHDMIPC(uint8_t on) override {
    if (m_pModeDetection) m_pModeDetection->SetHDMIPC(on);
  }
  uint8_t IsVideoStable() override { return m_pStateMachine ? m_pStateMachine->IsVideoStable() : 0; }
  void SetClkTerminationCtrl(uint8_t value) override {
    if (m_pStateMachine) m_pStateMachine->SetClkTerminationCtrl(value);
  }
  // Takes effect when the state machine is made.
  void EnableClkTermination(uint8_t on) override { m_bClkTermination = on; }
  // A free-run message (requester "signal status") for every active output.
  void SetFreeRunLock(uint8_t on) override;
  uint8_t GetInterlaceBaseOnVRes() override { return m_pStateMachine ? m_pStateMachine->IsInterlaceBaseOnVRes() : 0; }
  void SetMute(uint8_t video, uint8_t audio) override {
    if (m_pStateMachine) m_pStateMachine->SetMute(video, audio);
  }
  uint8_t GetAVMuteStatus() override;  // 4 while the 1.3 receiver reports AV mute

  // TIModule
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

  // The objects it owns (null before they are made), for the tests of this library.
  TIHDMIStateMachine* StateMachine() { return m_pStateMachine; }
  TIHDMIModeDetection* ModeDetection() { return m_pModeDetection; }

  // 1 while the output shows this device; the state machines read it.
  uint8_t m_bEnabled[3] = {0, 0, 0};

 private:
  // The picture-format record; the device uses the aspect code and the AFD style.
  struct PictureFormat {
    uint8_t sceneAspectRatio = 2;
    uint8_t aspectCode = 3;
    uint8_t videoMode = 2;
    uint8_t afdStyle = 8;
    uint8_t widescreenAlignment = 0;
    uint16_t pixelAspect[2] = {0, 0};
    uint32_t reserved[2] = {0, 0};
  };
  // A window as the window component reports it: H start, H end, V start, V end, H zoom, V zoom.
  struct Window {
    uint16_t v[6];
  };

  bool Active(unsigned output) const { return m_bEnabled[output] && !m_bImageMode[output]; }
  TIHDMIStateMachine* MakeStateMachine();
  void ClearInputPath();
  // The windows the window component set for picture `which` (1 main, 0 sub) into their entries.
  void ReadBackWindows(unsigned which);
  void GetPair(const Window& w, unsigned first, uint32_t* a, uint32_t* b) const;

  uint8_t m_bImageMode[3] = {0, 0, 0};
  TIModuleService* m_pModuleService = nullptr;
  TIWindow* m_pWCE = nullptr;
  TIMessageManager* m_pMessageManager = nullptr;
  TIHXDHandler* m_pHXDHandler = nullptr;
  EHDMIVersion m_eHDMIVersion = HDMI_VERSION_13;
  TIHDMIStateMachine* m_pStateMachine = nullptr;
  TIHDMIModeDetection* m_pModeDetection = nullptr;
  TITimerService* m_pTimers = nullptr;  // one reference while a timer runs
  uint32_t m_dwStateMachineTimer = 0;
  uint32_t m_dwModeDetectionTimer = 0;
  uint32_t m_dwChannel = 0;
  uint32_t m_dwSignal = 0x20001;
  uint32_t m_dwFrameRate = 0x3000B;
  uint32_t m_dwCVBSOutInputChannel = 0;
  uint32_t m_dwStyle[3] = {0x90001, 0x9001B, 0x90001};
  Window m_dispWindow[2] = {};  // index 0 sub picture, 1 main picture
  Window m_capWindow[2] = {};
  int16_t m_winKey[2][4] = {};
  PictureFormat* m_pFormat;
  uint8_t m_bClkTermination = 1;
  void (*m_pHotPlugHandler)(uint8_t) = nullptr;
  void (*m_pEQToggleHandler)() = nullptr;
  uint8_t m_bAutoStyle = 0;
  void (*m_pHDMIToFromDVIHandler)(int) = nullptr;
  uint32_t m_dwLastHDMIOrDVI = 0xFF;
  TCustomWindow m_customWindow = {};
  uint8_t m_bCustomWindow = 0;
};
