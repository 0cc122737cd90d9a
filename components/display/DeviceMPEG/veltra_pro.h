// The MPEG video path, module "hyx.device.mpeg" (class TVeltraPro, device id 5, channels 0x10011
// and, on the composite output, 0xB000C). The second CPU decodes the broadcast; this device is told
// the decoded format (by its format poller, by the display client's field-by-field push, or by
// SetVeltraProMode), turns it into a signal, a frame-rate and a window style, writes the matching
// modules of the settings database, sets the main, sub, OSD and composite-output windows and
// feeds the composite output's wide-screen signalling.
//
// Choices of this implementation:
//   - Before Activate every operation that needs a service answers ZU_E_FAIL.
//   - The MPEG clock item is 0x140000 until the first SetMPEGCLKFreq.
//   - SetCustomWindowParameter(output, area): output 0 fills the main picture's record, output 1
//     the sub picture's; the composite output has none (ZU_E_FAIL).
//   - Operations indexed by an output refuse outputs above 2 (ZU_E_FAIL, 0 for flags).
//   - The poller's timer holds a reference on the timer service while it runs, so the last
//     Disable, DeActivate and the destructor can always kill it; after KillTimer returns no tick
//     comes, so the poller is deleted without waiting.
//   - A null format from the fetch function is no change.
//   - A picture without a usable decoded size (before the first format, or wider than 1920) is
//     set with the standard 576-line timing, the main picture as the sub picture.
//
// Files: veltra_pro.cpp (life, outputs, signal changes), mpeg_mode.cpp (format mapping, setters,
// poller), mpeg_window.cpp (windows), mpeg_wss.cpp (composite-output signalling and inserters).
#pragma once

#include "display/component_common.h"
#include "display/mpeg_format.h"
#include "zuno/zuno_obj_imp.h"

class TVeltraPro;
HYX_Logger* MpegLog();

// The format poller: a tick reads the current format and reprograms the device when the size, the
// display width, the frame rate or the scan changed.
class TMpegModeDetectHandler : public TIEventHandler {
 public:
  explicit TMpegModeDetectHandler(TVeltraPro* device);
  ~TMpegModeDetectHandler() override;

  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* message) override;

  void SetGetMpegFormatFun(TFetchMpegFormat fetch) { m_pfnGetMpegFormat = fetch; }
  TFetchMpegFormat GetMpegFormatFun() const { return m_pfnGetMpegFormat; }
  // The next tick programs the current format, changed or not.
  void ClearMpegFormat();
  const tagMpegFormat& StoredFormat() const { return m_MpegFormat; }

 private:
  TFetchMpegFormat m_pfnGetMpegFormat = nullptr;
  tagMpegFormat m_MpegFormat;  // the last format taken
  TVeltraPro* m_pDevice;       // not owned
};

// The caller's window styles (0 to 18, 0x1E ...) and the window style codes 0x900nn.
uint32_t MPWinStyleMapToHXD(uint32_t style);
uint32_t WinStyleMapToOrg(uint32_t windowStyle);
// The automatic ARIB style (caller's style 10) of a format; other styles come back unchanged.
uint32_t kdGetMPEGAribStyle(const tagMpegFormat& format, uint32_t style);

class TVeltraPro : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TVeltraPro>, public TIDeviceMPEG, public TIModule {
 public:
  ZUNO_BEGIN_MAP(TVeltraPro)
  ZUNO_INTERFACE_ENTRY(TIDeviceMPEG)
  ZUNO_INTERFACE_ENTRY2(TIDevice, TIDeviceMPEG)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  TVeltraPro();
  // Disables the outputs still enabled, stops the poller's timer and deletes the poller.
  ~TVeltraPro() override;

  // TIDevice
  const char* GetDeviceName() override { return "DeviceMPEG"; }
  uint32_t GetDeviceID() override { return DEVICE_MPEG; }
  // 1 when done (first or further output), 0 for an output in image mode (only marked),
  // ZU_E_FAIL without a service or for an output above 2.
  ZuResult Enable(EOutputType output, uint32_t channel) override;
  ZuResult Disable(EOutputType output) override;
  uint32_t GetChannel() override { return m_dwChannel; }
  uint32_t GetCVBSOutInputChannel() override { return m_dwCVBSOutInputChannel; }
  ZuResult SetChannel(uint32_t channel) override;
  uint32_t GetSignal() override { return m_dwSignal; }
  // The argument is not used: the signal follows from the format the device holds.
  ZuResult SetSignal(uint32_t signal) override;
  ZuResult SetSignalName(uint32_t signal) override {
    m_dwSignal = signal;
    return ZU_OK;
  }
  uint32_t GetFramerate() override;
  ZuResult SetFramerate(uint32_t frameRateCode) override;
  uint32_t GetStyle(EOutputType output) override { return output <= OUTPUT_CVBSOUT ? m_adwStyle[output] : ZU_E_FAIL; }
  ZuResult SetStyle(EOutputType output, uint32_t style) override;
  ZuResult SetCustomWindowParameter(uint8_t output, void* area) override;
  ZuResult GetDispHStartEnd(uint32_t* start, uint32_t* end) override { return Pair(m_aDispWin[1].v, 0, start, end); }
  ZuResult GetDispVStartEnd(uint32_t* start, uint32_t* end) override { return Pair(m_aDispWin[1].v, 2, start, end); }
  ZuResult GetDispHVZoom(uint32_t* h, uint32_t* v) override { return Pair(m_aDispWin[1].v, 4, h, v); }
  ZuResult GetCapHStartEnd(uint32_t* start, uint32_t* end) override { return Pair(m_aCapWin[1].v, 0, start, end); }
  ZuResult GetCapVStartEnd(uint32_t* start, uint32_t* end) override { return Pair(m_aCapWin[1].v, 2, start, end); }
  ZuResult GetCapHVZoom(uint32_t* h, uint32_t* v) override { return Pair(m_aCapWin[1].v, 4, h, v); }
  ZuResult GetWinKeyHStartEnd(uint32_t* start, uint32_t* end) override;
  ZuResult GetWinKeyVStartEnd(uint32_t* start, uint32_t* end) override;
  // The flag is not used; 1 for a null record (nothing filled), else 0.
  ZuResult GetSignalTiming(void* timing, uint8_t flag) override;
  uint8_t IsProgressiveSignal() override { return m_bProgressive; }
  ZuResult SetWindow() override;
  uint32_t GetHTotal() override { return m_dwHTotal; }
  uint32_t GetVTotal() override { return m_dwVTotal; }
  uint8_t IsAutoStyle(EOutputType output) override {
    return output <= OUTPUT_CVBSOUT && m_abOutputEnable[output] ? m_bAutoStyle : 0;
  }
  ZuResult EnableAutoStyle(uint8_t on) override {
    m_bAutoStyle = on;
    return ZU_OK;
  }
  uint32_t GetDefaultSignal() override { return 0x2000D; }
  uint32_t GetDefaultFrameRate() override { return 0x30007; }
  void SetImageModeStatus(EOutputType output, uint8_t on) override {
    if (output <= OUTPUT_CVBSOUT) m_abImageMode[output] = on;
  }
  uint8_t GetImageModeStatus(EOutputType output) override { return output <= OUTPUT_CVBSOUT ? m_abImageMode[output] : 0; }
  uint8_t GetSignalSyncStatus() override { return 0; }
  uint8_t GetSignalSyncPolarity(EOutputType) override { return 0; }

  // TIDeviceMPEG
  ZuResult SetHTotal(uint32_t value) override;
  ZuResult SetVTotal(uint32_t value) override;
  ZuResult SetRefSize(uint32_t width, uint32_t height) override;
  ZuResult SetProgressive(uint8_t progressive) override {
    m_bProgressive = progressive;
    return ZU_OK;
  }
  ZuResult SetSceneAspectRatio(uint8_t value) override { return SetAspectByte(m_AspectInfo.SceneAspectRatio, value); }
  ZuResult SetAspectCode(uint8_t code) override;
  ZuResult SetAFDStyle(uint8_t style) override { return SetAspectByte(m_AspectInfo.AFDStyle, style); }
  ZuResult SetMPEGCLKFreq(uint8_t code) override;
  ZuResult SetVideoMode(uint8_t mode) override { return SetAspectByte(m_AspectInfo.VideoMode, mode); }
  ZuResult SetWidescreenAlignment(uint8_t value) override { return SetAspectByte(m_AspectInfo.WidescreenAlignment, value); }
  ZuResult SetPicDispInfo(PicDisplayInfo_t* info) override;
  uint8_t GetSceneAspectRatio() override { return m_AspectInfo.SceneAspectRatio; }
  uint8_t GetAspectCode() override { return m_AspectInfo.AspectCode; }
  uint8_t GetAFDStyle() override { return m_AspectInfo.AFDStyle; }
  uint8_t GetVideoMode() override { return m_AspectInfo.VideoMode; }
  uint8_t GetWidescreenAlignment() override { return m_AspectInfo.WidescreenAlignment; }
  ZuResult SetMHEGOSDAddr(uint32_t address) override {
    m_dwMHEGOSDAddr = address;
    return ZU_OK;
  }
  uint32_t GetMHEGOSDAddr() override { return m_dwMHEGOSDAddr; }
  ZuResult SetMHEGOSDPlane(uint8_t plane) override {
    m_ucMHEGOSDPlane = plane;
    return ZU_OK;
  }
  uint8_t GetMHEGOSDPlane() override { return m_ucMHEGOSDPlane; }
  ZuResult SetDisplayWinPos(_tagWinLocation* location) override;
  _tagWinLocation* GetDisplayWinPos() override { return m_pWinLocation; }
  ZuResult SetMHEGOnOff(uint8_t on) override {
    m_bMHEGOn = on;
    return ZU_OK;
  }
  uint8_t GetMHEGOnOff() override { return m_bMHEGOn; }
  void SetMpegReady(uint8_t ready) override { m_bMpegReady = ready; }
  uint8_t GetMpegReady() override { return m_bMpegReady; }
  ZuResult SetPAR(uint32_t par) override;
  uint32_t GetPAR() override;
  void SetMPEGModeDetectFun(TFetchMpegFormat fetch) override;
  ZuResult SetWSSInfo(void* word) override;
  ZuResult MakeWSSInfo(void* word) override;
  void SetPanelType(uint8_t type) override { m_ucPanelType = type; }
  ZuResult SetMPEGHTotal(uint32_t value) override {
    m_dwMPEGHTotal = value & 0xFFFF;
    return ZU_OK;
  }
  ZuResult SetMPEGVTotal(uint32_t value) override {
    m_dwMPEGVTotal = value & 0xFFFF;
    return ZU_OK;
  }
  ZuResult SetBMLOnOff(uint8_t on) override {
    m_bBMLOn = on;
    return ZU_OK;
  }
  uint8_t GetBMLOnOff() override { return m_bBMLOn; }
  // 0 after the free-run message; 1 when there was nothing to report.
  ZuResult SetRFChannelChanged() override;

  // TIModule
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

  // Programs a whole decoded format (the poller and the display client call it); null does nothing.
  void SetVeltraProMode(const tagMpegFormat* format);
  // The signal of the held display size and scan (retried with the coded size).
  uint32_t GetMpegCompatibleSignal();
  // The family code of a signal (576i, 576p, 480i, 480p, 1080i, 1080p), others unchanged.
  static uint32_t GetVeltraProExSignal(uint32_t signal);
  // The size-class signal 0x20066 to 0x2007A.
  uint32_t GetVeltraProMapSignal();
  // Pixels and lines from sync to display enable for the coded height and scan.
  void GetMPegCompatibleTiming(uint32_t* horizontal, uint32_t* vertical);
  // The three columns of the frame-rate table (progressive, interlaced, composite output) of an
  // MPEG frame_rate_code; a code of 15 or more gives the default 0x30007 in every column.
  static uint32_t ProgressiveRate(uint32_t code);
  static uint32_t InterlacedRate(uint32_t code);
  static uint32_t CVBSOutRate(uint32_t code);

  // For the tests of this library.
  TMpegModeDetectHandler* Poller() { return m_pModeDetectHandler; }
  uint32_t DetectTimer() const { return m_dwDetectTimer; }
  const tagMpegFormat& HeldFormat() const { return m_MpegFormat; }
  uint32_t MapSignal() const { return m_dwMapSignal; }
  uint32_t FrameRateCode() const { return m_dwFrameRateCode; }
  uint32_t MPEGClock() const { return m_dwMPEGClock; }
  uint32_t WinStyle(unsigned output) const { return m_adwWinStyle[output]; }
  const TMPEGAspectInfo& AspectInfo() const { return m_AspectInfo; }
  const TDisplayWinPos& DisplayWinPos() const { return m_DisplayWinPos; }

 private:
  struct Window {
    uint16_t v[6];  // H start, H end, V start, V end, H zoom, V zoom
  };

  bool Running(unsigned output) const { return m_abOutputEnable[output] && !m_abImageMode[output]; }
  static ZuResult Pair(const uint16_t* v, unsigned first, uint32_t* a, uint32_t* b);
  ZuResult SetAspectByte(uint8_t& field, uint8_t value);
  // The signal items of an output added to the filter and written (see veltra_pro.cpp).
  void WriteSignalItems(TIHXDFilter* filter, EOutputType output, TISourceManager* sourceManager, TIHXDHandler* hxd,
                        TMessageSender& sender);
  uint32_t SignalForSize(uint32_t h, uint32_t v, bool* unknown);
  void FillCustomTiming();
  void UseStandardTimingWithoutSize(_TWindowParameter* parameter);
  void ReadBack(TIWindow* wce, unsigned which);
  void StopPollerTimer();

  TMpegModeDetectHandler* m_pModeDetectHandler = nullptr;
  uint32_t m_dwDetectTimer = 0;
  TITimerService* m_pTimers = nullptr;  // one reference while the poller's timer runs
  tagMpegFormat m_MpegFormat;
  uint32_t m_dwHTotal = 0xFFFFFFFF;
  uint32_t m_dwVTotal = 0xFFFFFFFF;
  uint32_t m_dwRefHSize = 0xFFFFFFFF;
  uint32_t m_dwRefVSize = 0xFFFFFFFF;
  uint8_t m_bProgressive = 0;
  TCustomWindow m_aCustomWindow[2] = {};  // [0] main picture, [1] sub picture
  uint8_t m_abCustomWindow[2] = {0, 0};
  TMPEGAspectInfo m_AspectInfo = {2, 3, 2, 8, 0, 0, 0, 0, 0};
  TDisplayWinPos m_DisplayWinPos = {0, 0, 720, 576, 720, 576};
  TCustomTiming m_CustomTiming = {};
  TCVBSOutParameter m_CVBSOutParameter = {};
  uint32_t m_dwMHEGOSDAddr = 0;
  uint8_t m_ucMHEGOSDPlane = 4;
  _tagWinLocation* m_pWinLocation = nullptr;
  uint8_t m_bMHEGOn = 0;
  uint8_t m_bBMLOn = 0;
  uint32_t m_dwChannel = 0x10000;
  uint32_t m_dwSignal = 0x20001;
  uint32_t m_dwFrameRateCode = 3;
  uint32_t m_dwMapSignal = 0x20001;
  uint32_t m_dwCVBSOutInputChannel = 0xB0014;
  uint32_t m_adwStyle[3] = {0x90001, 0x9001B, 0x90001};
  uint32_t m_adwWinStyle[3] = {0x90001, 0x9001B, 0x90001};
  Window m_aDispWin[2] = {};  // [0] sub picture, [1] main picture
  Window m_aCapWin[2] = {};
  int16_t m_aWinKey[2][4] = {};
  uint8_t m_abOutputEnable[3] = {0, 0, 0};
  TIModuleService* m_pModuleService = nullptr;  // lent by Activate
  uint8_t m_bAutoStyle = 0;
  uint8_t m_abImageMode[3] = {0, 0, 0};
  uint8_t m_bMpegReady = 0;
  uint8_t m_ucPanelType = 2;
  uint32_t m_dwMPEGHTotal = 0;
  uint32_t m_dwMPEGVTotal = 0;
  uint32_t m_dwMPEGClock = 0x140000;
};

// The composite output's inserters, exported by the library (no part of the set calls them).
extern "C" {
ZUNO_EXPORT void VexoInitWSS625Out1(void);
ZUNO_EXPORT void VexoSetWSS625Out1(uint8_t on);
ZUNO_EXPORT void VexoInitTTOut1(void);
ZUNO_EXPORT void VexoSetTTOut1(uint8_t on);
}
