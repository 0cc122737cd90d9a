// The PC (analog RGB) input, module "hyx.device.pcscaler" (class TPCScaler, device id 4). The
// device owns the PC timing detector and runs it on a 10 ms timer while an output shows the input;
// the detector reports each mode through SetFramerate, SetSOG, the polarity setters,
// SetStdSignalFlag and SetSignal. A real mode writes the database's module settings for each shown
// output, sets the windows (standard, stored or adjusted timing) and clears the stale picture; no
// usable signal toggles the sampling clock instead. Windows are in pc_scaler_window.cpp.
//
// Choices of this implementation:
//   - Operations indexed by an output refuse outputs above 2 (ZU_E_FAIL, 0 for flags).
//   - Before Activate every operation that needs the detector or a service answers ZU_E_FAIL.
//   - ClearVGAFB does nothing on a measured frequency of 0 or not finite, or a pitch of 0.
//   - GetSignalTiming's measured path keeps the standard timing when the rate or its wVTotal is 0;
//     its percentage bytes carry the ratios in percent (100 unscaled), within 1 to 255.
#pragma once

#include <string>

#include "display/component_common.h"
#include "pc_auto_pos_store.h"
#include "pc_mode_detection.h"
#include "zuno/zuno_obj_imp.h"

HYX_Logger* PCScalerLog();

class TPCScaler : public ZunoObjRoot<ZunoMultiTM>,
                  public ZunoCoClass<TPCScaler>,
                  public TIDevicePCScaler,
                  public TIModule {
 public:
  ZUNO_BEGIN_MAP(TPCScaler)
  ZUNO_INTERFACE_ENTRY(TIDevicePCScaler)
  ZUNO_INTERFACE_ENTRY2(TIDevice, TIDevicePCScaler)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  static constexpr uint32_t kNoChannel = 0x10000;
  static constexpr uint32_t kUnsupported = 0x20000;
  static constexpr uint32_t kNoSignal = 0x20001;

  // Reads the auto-position store from `storePath` (resolved under the settings root).
  explicit TPCScaler(const std::string& storePath = "/etc/arib/PCInfo");
  // Disables the outputs still enabled, then deletes the detector.
  ~TPCScaler() override;

  // TIDevice
  const char* GetDeviceName() override { return "DevicePCScaler"; }
  uint32_t GetDeviceID() override { return 4; }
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
  ZuResult SetFramerate(uint32_t frameRate) override {
    m_dwFrameRate = frameRate;
    return ZU_OK;
  }
  uint32_t GetStyle(EOutputType output) override { return output <= OUTPUT_CVBSOUT ? m_adwStyle[output] : 0; }
  ZuResult SetStyle(EOutputType output, uint32_t style) override;
  ZuResult SetCustomWindowParameter(uint8_t output, void* record) override;
  ZuResult GetDispHStartEnd(uint32_t* a, uint32_t* b) override { return Pair(m_aDispWin[1], 0, a, b); }
  ZuResult GetDispVStartEnd(uint32_t* a, uint32_t* b) override { return Pair(m_aDispWin[1], 2, a, b); }
  ZuResult GetDispHVZoom(uint32_t* a, uint32_t* b) override { return Pair(m_aDispWin[1], 4, a, b); }
  ZuResult GetCapHStartEnd(uint32_t* a, uint32_t* b) override { return Pair(m_aCapWin[1], 0, a, b); }
  ZuResult GetCapVStartEnd(uint32_t* a, uint32_t* b) override { return Pair(m_aCapWin[1], 2, a, b); }
  ZuResult GetCapHVZoom(uint32_t* a, uint32_t* b) override { return Pair(m_aCapWin[1], 4, a, b); }
  ZuResult GetWinKeyHStartEnd(uint32_t* a, uint32_t* b) override { return KeyPair(0, a, b); }
  ZuResult GetWinKeyVStartEnd(uint32_t* a, uint32_t* b) override { return KeyPair(2, a, b); }
  ZuResult GetSignalTiming(void* record, uint8_t standard) override;
  uint8_t IsProgressiveSignal() override;
  ZuResult SetWindow() override;
  uint32_t GetHTotal() override { return m_pModeDetection ? m_pModeDetection->GetHTotal() : 0; }
  uint32_t GetVTotal() override { return m_pModeDetection ? m_pModeDetection->GetVTotal() : 0; }
  uint8_t IsAutoStyle(EOutputType output) override {
    return output <= OUTPUT_CVBSOUT && m_abEnabled[output] ? m_bAutoStyle : 0;
  }
  ZuResult EnableAutoStyle(uint8_t on) override {
    m_bAutoStyle = on;
    return ZU_OK;
  }
  uint32_t GetDefaultSignal() override { return 0x20049; }
  uint32_t GetDefaultFrameRate() override { return 0x3000B; }
  void SetImageModeStatus(EOutputType output, uint8_t on) override {
    if (output <= OUTPUT_CVBSOUT) m_abImageMode[output] = on;
  }
  uint8_t GetImageModeStatus(EOutputType output) override { return output <= OUTPUT_CVBSOUT ? m_abImageMode[output] : 0; }
  uint8_t GetSignalSyncStatus() override { return m_pModeDetection ? m_pModeDetection->GetSignalSyncStatus() : 0; }
  uint8_t GetSignalSyncPolarity(EOutputType output) override {
    return output <= OUTPUT_CVBSOUT && m_abEnabled[output] ? m_byCurSyncPolarity : 0;
  }

  // TIDevicePCScaler
  ZuResult EnableAutophase(uint8_t on) override;
  ZuResult SetPhase(uint8_t phase) override;
  uint8_t GetPhase() override;
  ZuResult SetPLL(uint32_t value) override;
  uint32_t GetPLL() override;
  void SetSOG(uint32_t syncType) override { m_dwSOG = syncType; }
  uint32_t GetSOG() override { return m_dwSOG; }
  void SetCurSyncPolarity(uint8_t p) override { m_byCurSyncPolarity = p; }
  uint8_t GetCurSyncPolarity() override { return m_byCurSyncPolarity; }
  void SetStdSyncPolarity(uint8_t p) override { m_byStdSyncPolarity = p; }
  uint8_t GetStdSyncPolarity() override { return m_byStdSyncPolarity; }
  uint32_t GetDefaultSOG() override { return 0x130001; }
  void SetStdSignalFlag(uint8_t flag) override { m_byStdSignalFlag = flag; }
  uint8_t SaveAutoPosWin(TWindow* window) override;
  uint8_t SetPCWinAdjust(uint32_t signal, uint32_t frameRate, TPCWinAdjust* adjust) override;
  uint8_t GetStdSignalFlag() override { return m_byStdSignalFlag; }

  // TIModule
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

  // The signal as the windows and the store know it (separate sync maps video timings to PC forms).
  uint32_t GetCurSignal() const;
  // Clears the stale picture after a real signal change by moving the frame buffers half a
  // capture height and back; only when the measured lines are at most the mode's standard VTotal.
  void ClearVGAFB();

  // For the tests of this library.
  TPCModeDetection* ModeDetection() { return m_pModeDetection; }
  uint32_t TimerID() const { return m_dwTimerID; }
  uint8_t IsEnabled(unsigned output) const { return output <= OUTPUT_CVBSOUT ? m_abEnabled[output] : 0; }
  const TPCWinAdjust* CurrentAdjust() const { return m_pPCWinAdjust; }
  TPCAutoPosStore& Store() { return m_store; }

 private:
  struct Window {
    uint16_t v[6];  // H start, H end, V start, V end, H zoom, V zoom
  };
  bool Running(unsigned output) const { return m_abEnabled[output] && !m_abImageMode[output]; }
  static ZuResult Pair(const Window& w, unsigned first, uint32_t* a, uint32_t* b);
  ZuResult KeyPair(unsigned first, uint32_t* a, uint32_t* b);
  static void AddCaptureFormat(TIHXDHandler* handler, TIHXDFilter* filter, uint32_t channel, uint32_t signal);
  void ReadBack(TIWindow* window, unsigned which);
  // The user's adjust on a timing with a fresh offset query of the window parameter's triple.
  void ApplyAdjust(TIWindow* window, TCustomTiming* timing, const _TWindowParameter& parameter, int verticalMinimum);

  TIModuleService* m_pModuleService = nullptr;
  TPCModeDetection* m_pModeDetection = nullptr;
  uint32_t m_dwTimerID = 0;
  uint32_t m_dwChannel = 0;
  uint32_t m_dwSignal = kNoSignal;
  uint32_t m_dwFrameRate = 0x3000B;
  uint32_t m_dwSOG = 0;
  uint8_t m_byCurSyncPolarity = 0;
  uint8_t m_byStdSyncPolarity = 0;
  uint32_t m_dwCVBSOutInputChannel = 0;
  uint32_t m_adwStyle[3] = {0x90001, 0x9001B, 0x90001};
  Window m_aDispWin[2] = {};  // [0] sub picture, [1] main picture
  Window m_aCapWin[2] = {};
  int16_t m_aWinKey[2][4] = {};
  uint8_t m_abEnabled[3] = {0, 0, 0};
  uint8_t m_bAutoStyle = 0;
  uint8_t m_abImageMode[3] = {0, 0, 0};
  uint8_t m_byStdSignalFlag = 0;
  TCustomWindow m_CustomWindow = {};
  uint8_t m_bCustomWindow = 0;
  TPCAutoPosStore m_store;
  uint32_t m_dwAdjustSignal = kNoSignal;
  uint32_t m_dwAdjustFrameRate = 0x3000B;
  TPCWinAdjust* m_pPCWinAdjust = nullptr;
  TPCWinAdjust m_PCWinAdjust = {};
  TIWindowManager* m_pWindowManager = nullptr;
};
