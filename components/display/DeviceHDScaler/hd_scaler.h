// The component (YPbPr) inputs, module "hyx.device.hdscaler" (class THDScaler, device id 3), for
// component inputs 1 and 2 (0x10001, 0x10002) and as inputs of the analog composite output
// (0xB0000, 0xB0001). The device owns the YPbPr timing detector and runs it on a 10 ms timer while
// an output shows the input; the detector reports each mode through SetFramerate and SetSignal. A
// real mode writes the database's module settings for each shown output and sets the windows; no
// usable signal only tells the outputs. The main picture also starts the WSS decoder.
//
// Choices of this implementation:
//   - Operations indexed by an output refuse outputs above 2 (ZU_E_FAIL, 0 for values).
//   - Before Activate, Enable, SetSignal, SetWindow and GetSignalTiming answer ZU_E_FAIL;
//     GetHTotal, GetVTotal and GetSignalSyncStatus answer 0.
//   - The read-back windows and the custom window are zero until the window service or the caller
//     gives them.
//   - A repeated Activate keeps a detector that is running.
#pragma once

#include "display/component_common.h"
#include "display/vbi.h"
#include "hyx_window.h"
#include "ypbpr_mode_detection.h"
#include "zuno/zuno_obj_imp.h"

HYX_Logger* HDScalerLog();

class THDScaler : public ZunoObjRoot<ZunoMultiTM>,
                  public ZunoCoClass<THDScaler>,
                  public TIDeviceHDScaler,
                  public TIModule {
 public:
  ZUNO_BEGIN_MAP(THDScaler)
  ZUNO_INTERFACE_ENTRY(TIDeviceHDScaler)
  ZUNO_INTERFACE_ENTRY2(TIDevice, TIDeviceHDScaler)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  static constexpr uint32_t kNoChannel = 0x10000;
  static constexpr uint32_t kInput1 = 0x10001;
  static constexpr uint32_t kUnsupported = 0x20000;
  static constexpr uint32_t kNoSignal = 0x20001;

  // Creates the WSS decoder (none when the class cannot be had).
  THDScaler();
  // Disables the outputs still enabled, releases the WSS decoder and deletes the detector.
  ~THDScaler() override;

  // TIDevice
  const char* GetDeviceName() override { return "DeviceHDScaler"; }
  uint32_t GetDeviceID() override { return 3; }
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
  ZuResult SetCustomWindowParameter(uint8_t kind, void* area) override;
  ZuResult GetDispHStartEnd(uint32_t* a, uint32_t* b) override {
    return Pair(m_aDispWin[1].wHStart, m_aDispWin[1].wHEnd, a, b);
  }
  ZuResult GetDispVStartEnd(uint32_t* a, uint32_t* b) override {
    return Pair(m_aDispWin[1].wVStart, m_aDispWin[1].wVEnd, a, b);
  }
  ZuResult GetDispHVZoom(uint32_t* a, uint32_t* b) override {
    return Pair(m_aDispWin[1].wHZoom, m_aDispWin[1].wVZoom, a, b);
  }
  ZuResult GetCapHStartEnd(uint32_t* a, uint32_t* b) override {
    return Pair(m_aCapWin[1].wHStart, m_aCapWin[1].wHEnd, a, b);
  }
  ZuResult GetCapVStartEnd(uint32_t* a, uint32_t* b) override {
    return Pair(m_aCapWin[1].wVStart, m_aCapWin[1].wVEnd, a, b);
  }
  ZuResult GetCapHVZoom(uint32_t* a, uint32_t* b) override {
    return Pair(m_aCapWin[1].wHZoom, m_aCapWin[1].wVZoom, a, b);
  }
  ZuResult GetWinKeyHStartEnd(uint32_t* a, uint32_t* b) override {
    return Pair(uint32_t(int32_t(m_aWinKey[1].wHStart)), uint32_t(int32_t(m_aWinKey[1].wHEnd)), a, b);
  }
  ZuResult GetWinKeyVStartEnd(uint32_t* a, uint32_t* b) override {
    return Pair(uint32_t(int32_t(m_aWinKey[1].wVStart)), uint32_t(int32_t(m_aWinKey[1].wVEnd)), a, b);
  }
  ZuResult GetSignalTiming(void* record, uint8_t flag) override;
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
  uint32_t GetDefaultSignal() override { return 0x20009; }
  uint32_t GetDefaultFrameRate() override { return 0x3000B; }
  void SetImageModeStatus(EOutputType output, uint8_t on) override {
    if (output <= OUTPUT_CVBSOUT) m_abImageMode[output] = on;
  }
  uint8_t GetImageModeStatus(EOutputType output) override { return output <= OUTPUT_CVBSOUT ? m_abImageMode[output] : 0; }
  uint8_t GetSignalSyncStatus() override { return m_pModeDetection ? m_pModeDetection->GetSignalSyncStatus() : 0; }
  // The measured sync polarity of the front end: bit 0 and 1 from page 4 register 0x76, bit 2 set
  // when register 0x77 bit 0 is clear; 0 while the output does not show the input.
  uint8_t GetSignalSyncPolarity(EOutputType output) override;

  // TIDeviceHDScaler
  ZuResult SetHDGoParvo(uint8_t on) override {
    m_bHDGo = on;
    return ZU_OK;
  }
  uint8_t GetHDGoParvo() override { return m_bHDGo; }
  uint8_t GetPhase() override;
  ZuResult SetPhase(uint8_t phase) override;
  uint16_t GetPLL() override;
  ZuResult SetPLL(uint16_t value) override;
  TIWSS* GetWSS() override { return m_pWSS; }

  // TIModule
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

  // For the tests of this library.
  TYPbPrModeDetection* ModeDetection() { return m_pModeDetection; }
  uint32_t TimerID() const { return m_dwTimerID; }
  uint8_t IsEnabled(unsigned output) const { return output <= OUTPUT_CVBSOUT ? m_abEnabled[output] : 0; }
  // Replaces the WSS decoder (one reference taken; null: none).
  void UseWSS(TIWSS* wss);

 private:
  bool Running(unsigned output) const { return m_abEnabled[output] && !m_abImageMode[output]; }
  static ZuResult Pair(uint32_t first, uint32_t second, uint32_t* a, uint32_t* b) {
    if (a) *a = first;
    if (b) *b = second;
    return ZU_OK;
  }
  // The capture size of the main picture for the current signal, channel and rate.
  TCaptureSize MainCaptureSize();
  void ReadBack(unsigned which);

  TITimerService* m_pTimer = nullptr;
  TIHXDHandler* m_pHXDHandler = nullptr;
  TIWindow* m_pWCE = nullptr;
  TIMessageManager* m_pMessageManager = nullptr;
  TIWSS* m_pWSS = nullptr;
  TIModuleService* m_pModuleService = nullptr;
  TYPbPrModeDetection* m_pModeDetection = nullptr;
  uint8_t m_bHDGo = 0;
  uint32_t m_dwTimerID = 0;
  uint32_t m_dwChannel = 0;
  uint32_t m_dwSignal = kNoSignal;
  uint32_t m_dwFrameRate = 0x3000B;
  uint32_t m_dwCVBSOutInputChannel = 0;
  uint32_t m_adwStyle[3] = {0x90001, 0x9001B, 0x90001};
  TDispWindow m_aDispWin[2] = {};  // [0] sub picture, [1] main picture
  TCapWindow m_aCapWin[2] = {};
  TWinKey m_aWinKey[2] = {};
  uint8_t m_abEnabled[3] = {0, 0, 0};
  uint8_t m_bAutoStyle = 0;
  uint8_t m_abImageMode[3] = {0, 0, 0};
  uint32_t m_dwUseDoubleSampling = 0;
  TCustomWindow m_CustomWindow = {};
  uint8_t m_bCustomWindow = 0;
};
