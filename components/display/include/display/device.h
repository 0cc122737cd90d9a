// The interfaces through which the display components meet: input devices (TIDevice and the
// device families), the device manager that finds the device of an input channel, and the source
// manager that connects devices to the outputs. TIModule and TIEventHandler, which every
// component implements, come from the object model (zuno/zuno.h) and the system services
// (hyx_system.h).
//
// Operations are in slot order after QueryInterface, AddRef and Release; a derived interface
// continues its base's order. Every call arrives with the display lock held.
//
// Codes are attribute items of the settings database: channels 0x0001xxxx (composite-output
// inputs 0x000Bxxxx), signals 0x0002xxxx (0x20001: no signal), frame rates 0x0003xxxx, styles
// 0x0009xxxx.
#pragma once

#include <stdint.h>

#include "display/display_ids.h"
#include "hyx_system.h"
#include "hyx_window.h"

// The output paths of the display chain.
enum EOutputType : uint32_t {
  OUTPUT_MP = 0,       // main picture, "MP"
  OUTPUT_PIP = 1,      // sub picture, "PIP"
  OUTPUT_CVBSOUT = 2,  // analog composite video output, "CVBSOUT"
};

// Device ids of TIDevice::GetDeviceID (no device uses 6).
enum EDeviceID : uint32_t {
  DEVICE_PARVO = 1,     // analog video decoder, "hyx.device.parvo"
  DEVICE_HDMI = 2,      // "hyx.device.hdmi"
  DEVICE_HDSCALER = 3,  // component input, "hyx.device.hdscaler"
  DEVICE_PCSCALER = 4,  // PC input, "hyx.device.pcscaler"
  DEVICE_MPEG = 5,      // MPEG video path, "hyx.device.mpeg"
  DEVICE_MUXMP = 7,     // main-picture multiplexer, "hyx.device.muxmp"
  DEVICE_MUXPP = 8,     // sub-picture multiplexer, "hyx.device.muxpp"
};

// An input device of the signal chain. Results are ZU_OK or ZU_E_FAIL unless said otherwise.
struct TIDevice : TIUnknown {
  virtual const char* GetDeviceName() = 0;
  virtual uint32_t GetDeviceID() = 0;
  // Shows the device on the output (for output 2 the channel is the composite output's input);
  // only the source manager calls it, between its before- and after-source-change messages.
  virtual ZuResult Enable(EOutputType output, uint32_t channel) = 0;
  // Stops showing it; with no output left the device stops its detection timers.
  virtual ZuResult Disable(EOutputType output) = 0;
  virtual uint32_t GetChannel() = 0;
  virtual uint32_t GetCVBSOutInputChannel() = 0;
  virtual ZuResult SetChannel(uint32_t channel) = 0;
  virtual uint32_t GetSignal() = 0;
  // A newly detected signal: the signal-change messages (types 5, 6, 7, 10), module writes and
  // the new window.
  virtual ZuResult SetSignal(uint32_t signal) = 0;
  virtual ZuResult SetSignalName(uint32_t signal) = 0;  // records it without the sequence
  virtual uint32_t GetFramerate() = 0;
  virtual ZuResult SetFramerate(uint32_t frameRate) = 0;
  virtual uint32_t GetStyle(EOutputType output) = 0;
  virtual ZuResult SetStyle(EOutputType output, uint32_t style) = 0;
  // Takes over (a pointer) or drops (null) a custom window block (a TCustomWindow).
  virtual ZuResult SetCustomWindowParameter(uint8_t on, void* window) = 0;
  virtual ZuResult GetDispHStartEnd(uint32_t* start, uint32_t* end) = 0;
  virtual ZuResult GetDispVStartEnd(uint32_t* start, uint32_t* end) = 0;
  virtual ZuResult GetDispHVZoom(uint32_t* horizontal, uint32_t* vertical) = 0;
  virtual ZuResult GetCapHStartEnd(uint32_t* start, uint32_t* end) = 0;
  virtual ZuResult GetCapVStartEnd(uint32_t* start, uint32_t* end) = 0;
  virtual ZuResult GetCapHVZoom(uint32_t* horizontal, uint32_t* vertical) = 0;
  virtual ZuResult GetWinKeyHStartEnd(uint32_t* start, uint32_t* end) = 0;  // sign-extended
  virtual ZuResult GetWinKeyVStartEnd(uint32_t* start, uint32_t* end) = 0;
  // Fills the caller's TCustomTiming for the current signal; ZU_E_FAIL without a record.
  virtual ZuResult GetSignalTiming(void* timing, uint8_t preferTable) = 0;
  virtual uint8_t IsProgressiveSignal() = 0;
  // Requests the enabled outputs' windows from the window component; a refused window is posted
  // as a set-window-failed message (type 16).
  virtual ZuResult SetWindow() = 0;
  virtual uint32_t GetHTotal() = 0;
  virtual uint32_t GetVTotal() = 0;
  virtual uint8_t IsAutoStyle(EOutputType output) = 0;  // 0 while not enabled on the output
  virtual ZuResult EnableAutoStyle(uint8_t on) = 0;
  virtual uint32_t GetDefaultSignal() = 0;
  virtual uint32_t GetDefaultFrameRate() = 0;
  virtual void SetImageModeStatus(EOutputType output, uint8_t on) = 0;
  virtual uint8_t GetImageModeStatus(EOutputType output) = 0;
  virtual uint8_t GetSignalSyncStatus() = 0;                  // 1 synchronised and stable
  virtual uint8_t GetSignalSyncPolarity(EOutputType output) = 0;  // two bits; 0 while not enabled
  ZUNO_DECLARE_IID(IID_TIDevice)
};

// The device families (the component and PC devices add their operations to their own).
struct TIWSS;  // the wide-screen-signalling decoder of an analog input
enum Region_e : uint32_t;  // the analog decoder's region (default colour systems)

// The analog video decoder, "hyx.device.parvo" (device id 1).
struct TIDeviceParvo : TIDevice {
  // Tells the decoder's mode detection whether the RF (tuner) input is selected.
  virtual ZuResult SetRFInput(uint8_t rf) = 0;
  // The tuner changed channel; `signal` (0x20002 to 0x20008) is the colour system to expect.
  virtual ZuResult SetRFChannelChanged(uint8_t changed, uint32_t signal) = 0;
  virtual ZuResult SetParvoComponentInput(uint8_t on) = 0;
  // Detection of a colour system (a signal code; any other code: all systems) on or off.
  virtual ZuResult EnableMode(uint32_t signal) = 0;
  virtual ZuResult DisableMode(uint32_t signal) = 0;
  virtual TIWSS* GetWSS() = 0;  // lent; null without a WSS decoder
  virtual void SetRegion(Region_e region) = 0;
  virtual uint8_t GetFastSyncStatus() = 0;  // 1 when the decoder's fast sync reports lock
  ZUNO_DECLARE_IID(IID_TIDeviceParvo)
};
// The component (YPbPr) input, "hyx.device.hdscaler" (device id 3).
struct TIDeviceHDScaler : TIDevice {
  virtual ZuResult SetHDGoParvo(uint8_t on) = 0;
  virtual uint8_t GetHDGoParvo() = 0;
  virtual uint8_t GetPhase() = 0;  // 0 to 63
  virtual ZuResult SetPhase(uint8_t phase) = 0;
  virtual uint16_t GetPLL() = 0;
  virtual ZuResult SetPLL(uint16_t value) = 0;
  virtual TIWSS* GetWSS() = 0;  // lent; null without a WSS decoder
  ZUNO_DECLARE_IID(IID_TIDeviceHDScaler)
};

// The PC input, "hyx.device.pcscaler" (device id 4). Its timing detector reports a mode through
// SetFramerate, SetSOG, SetCurSyncPolarity, SetStdSyncPolarity, SetStdSignalFlag and then
// SetSignal.
struct TPCWinAdjust {  // the user's PC window adjust
  int16_t HPosition, VPosition, HSize, VSize;
  uint32_t HTotal;
};
struct TIDevicePCScaler : TIDevice {
  virtual ZuResult EnableAutophase(uint8_t on) = 0;
  virtual ZuResult SetPhase(uint8_t phase) = 0;  // 0 to 63
  virtual uint8_t GetPhase() = 0;
  virtual ZuResult SetPLL(uint32_t value) = 0;   // the sampling clock's divider
  virtual uint32_t GetPLL() = 0;
  virtual void SetSOG(uint32_t syncType) = 0;    // 0x130000 sync on green, 0x130001 separate sync
  virtual uint32_t GetSOG() = 0;
  virtual void SetCurSyncPolarity(uint8_t polarity) = 0;
  virtual uint8_t GetCurSyncPolarity() = 0;
  virtual void SetStdSyncPolarity(uint8_t polarity) = 0;
  virtual uint8_t GetStdSyncPolarity() = 0;
  virtual uint32_t GetDefaultSOG() = 0;
  virtual void SetStdSignalFlag(uint8_t flag) = 0;
  // Stores the window for the current signal and frame rate: 1 saved, 0 refused or not written.
  virtual uint8_t SaveAutoPosWin(TWindow* window) = 0;
  // 1 taken (applied by the next SetWindow), 0 for a null adjust.
  virtual uint8_t SetPCWinAdjust(uint32_t signal, uint32_t frameRate, TPCWinAdjust* adjust) = 0;
  virtual uint8_t GetStdSignalFlag() = 0;
  ZUNO_DECLARE_IID(IID_TIDevicePCScaler)
};

struct tagMpegFormat;    // the decoded video format the second CPU publishes
struct _tagWinLocation;  // where the video sits inside the data-broadcast screen
// The picture display offsets of the decoded format (pixels or lines cropped at each edge).
struct PicDisplayInfo_t {
  uint32_t OffsetTop;
  uint32_t OffsetBottom;
  uint32_t OffsetLeft;
  uint32_t OffsetRight;
};
// Reads the current decoded format (the main program's display layer gives it).
typedef const tagMpegFormat* (*TFetchMpegFormat)(void);

// The MPEG video path, "hyx.device.mpeg" (device id 5). The setters store the decoded format's
// fields for the path's next mode set-up or signal application and return ZU_OK.
struct TIDeviceMPEG : TIDevice {
  virtual ZuResult SetHTotal(uint32_t value) = 0;  // the low 16 bits: display width
  virtual ZuResult SetVTotal(uint32_t value) = 0;  // the low 16 bits: display height
  virtual ZuResult SetRefSize(uint32_t width, uint32_t height) = 0;
  virtual ZuResult SetProgressive(uint8_t progressive) = 0;
  virtual ZuResult SetSceneAspectRatio(uint8_t value) = 0;
  virtual ZuResult SetAspectCode(uint8_t code) = 0;
  virtual ZuResult SetAFDStyle(uint8_t style) = 0;
  virtual ZuResult SetMPEGCLKFreq(uint8_t code) = 0;
  virtual ZuResult SetVideoMode(uint8_t mode) = 0;
  virtual ZuResult SetWidescreenAlignment(uint8_t value) = 0;
  virtual ZuResult SetPicDispInfo(PicDisplayInfo_t* info) = 0;  // copied
  virtual uint8_t GetSceneAspectRatio() = 0;
  virtual uint8_t GetAspectCode() = 0;
  virtual uint8_t GetAFDStyle() = 0;
  virtual uint8_t GetVideoMode() = 0;
  virtual uint8_t GetWidescreenAlignment() = 0;
  virtual ZuResult SetMHEGOSDAddr(uint32_t address) = 0;  // in 16-byte units
  virtual uint32_t GetMHEGOSDAddr() = 0;
  virtual ZuResult SetMHEGOSDPlane(uint8_t plane) = 0;
  virtual uint8_t GetMHEGOSDPlane() = 0;
  virtual ZuResult SetDisplayWinPos(_tagWinLocation* location) = 0;
  virtual _tagWinLocation* GetDisplayWinPos() = 0;
  virtual ZuResult SetMHEGOnOff(uint8_t on) = 0;
  virtual uint8_t GetMHEGOnOff() = 0;
  virtual void SetMpegReady(uint8_t ready) = 0;
  virtual uint8_t GetMpegReady() = 0;
  virtual ZuResult SetPAR(uint32_t par) = 0;
  virtual uint32_t GetPAR() = 0;
  // Creates the path's format poller on the first call and hands it the function.
  virtual void SetMPEGModeDetectFun(TFetchMpegFormat fetch) = 0;
  virtual ZuResult SetWSSInfo(void* word) = 0;
  virtual ZuResult MakeWSSInfo(void* word) = 0;
  virtual void SetPanelType(uint8_t type) = 0;
  virtual ZuResult SetMPEGHTotal(uint32_t value) = 0;
  virtual ZuResult SetMPEGVTotal(uint32_t value) = 0;
  virtual ZuResult SetBMLOnOff(uint8_t on) = 0;
  virtual uint8_t GetBMLOnOff() = 0;
  // The tuner changed channel: a free-run message for the main picture when the path is active.
  virtual ZuResult SetRFChannelChanged() = 0;
  ZUNO_DECLARE_IID(IID_TIDeviceMPEG)
};

// HDMI versions: the receiver family the HDMI device drives (1 by default).
enum EHDMIVersion : uint32_t {
  HDMI_VERSION_11 = 0,
  HDMI_VERSION_13 = 1,
  HDMI_VERSION_SECOND_FAMILY = 2,
};

struct TIDeviceHDMI : TIDevice {
  virtual uint8_t GetPolarity() = 0;
  virtual uint8_t GetAspectCode() = 0;
  virtual ZuResult SetAspectCode(uint8_t code) = 0;
  virtual uint8_t GetAFDStyle() = 0;
  virtual ZuResult SetAFDStyle(uint8_t style) = 0;
  virtual uint8_t GetPhase() = 0;
  virtual ZuResult SetPhase(uint8_t phase) = 0;
  virtual uint32_t GetPLL() = 0;
  virtual ZuResult SetPLL(uint32_t value) = 0;
  virtual uint32_t GetAudioSampleRate() = 0;
  virtual uint32_t GetAudioFormat() = 0;
  virtual uint32_t GetVideoFormat() = 0;
  virtual void SetHDMIVideoFormat(uint8_t format) = 0;
  virtual uint8_t GetWindowPara(TCustomTiming* timing) = 0;
  virtual uint8_t IsStatePlayBack() = 0;
  virtual uint8_t CheckHDMIOrDVI() = 0;
  virtual ZuResult SetHDMIVersion(EHDMIVersion version) = 0;
  virtual EHDMIVersion GetHDMIVersion() = 0;
  virtual void kdSetHDMIHotPlugHandler(void (*handler)(uint8_t)) = 0;
  virtual void kdSetHDMIEQToggleHandler(void (*handler)()) = 0;
  virtual void SetHDMIToFromDVIHandler(void (*handler)(int)) = 0;
  virtual void SetHDMIPC(uint8_t on) = 0;
  virtual uint8_t IsVideoStable() = 0;
  virtual void SetClkTerminationCtrl(uint8_t value) = 0;
  virtual void EnableClkTermination(uint8_t on) = 0;
  virtual void SetFreeRunLock(uint8_t on) = 0;
  virtual uint8_t GetInterlaceBaseOnVRes() = 0;
  virtual void SetMute(uint8_t first, uint8_t second) = 0;
  virtual uint8_t GetAVMuteStatus() = 0;
  ZUNO_DECLARE_IID(IID_TIDeviceHDMI)
};

// The device manager, module "hyx.device": the device of an input channel, and the devices as
// its sub-modules "hyx.device.<short name>".
struct TIDeviceManager : TIUnknown {
  // The device serving the channel (lent: the module service keeps it), or null.
  virtual TIDevice* FindDeviceByChannel(uint32_t channel) = 0;
  // Not supported: ZU_E_FAIL.
  virtual ZuResult RegistDevice(uint32_t channel, const char* moduleName) = 0;
  ZUNO_DECLARE_IID(IID_TIDeviceManager)
};

// The source manager, module "hyx.sourcemanager": connects the device of a channel to an output
// and announces every change with event messages.
struct TISourceManager : TIUnknown {
  virtual ZuResult SetOutputDevice(EOutputType output, uint32_t channel) = 0;
  virtual TIDevice* GetOuputDevice(EOutputType output) = 0;  // lent; null above 2 or without one
  virtual ZuResult SwapSource(EOutputType a, EOutputType b) = 0;
  virtual void* GetShareMemData() = 0;
  virtual ZuResult SetCVBSOutOutputSignal(uint32_t signal) = 0;
  virtual ZuResult SetCVBSOutOutputChannel(uint32_t channel) = 0;
  virtual ZuResult SetCVBSOutInputChannel(uint32_t channel) = 0;
  virtual uint32_t GetCVBSOutOutputSignal() = 0;
  virtual uint32_t GetCVBSOutOutputChannel() = 0;
  virtual uint32_t GetCVBSOutInputChannel() = 0;
  virtual void SetBeforeSignalChangeCallBack(void (*callback)(int)) = 0;
  virtual void SetAfterSignalChangeCallback(void (*callback)(int, int)) = 0;
  virtual void (*GetBeforeSignalChangeCallBack())(int) = 0;
  virtual void (*GetAfterSignalChangeCallback())(int, int) = 0;
  virtual uint32_t GetShareMemUpdate(uint32_t timeoutMs) = 0;
  virtual uint16_t GetCRTCFrameRate() = 0;
  ZUNO_DECLARE_IID(IID_TISourceManager)
};
