// Interfaces of the outside component library Window (Window.so): the window component, which
// computes and programs the main and sub picture's capture and display windows from a device's
// window request, the window manager (styles and screen commands) and the PC auto phase. The
// display components reach them through the module service: "hyx.window.wce" (TIWindow),
// "hyx.window.windowmanager" (TIWindowManager), "hyx.window.autophase" (IAutoPhase).
//
// Slots as in hyx_system.h: slot 5 is the first line of each interface; "ReservedN" keeps a slot
// no caller of this system uses. Callers hold the display lock.
#pragma once

#include <stdint.h>

#include "zuno/zuno.h"

#define CLSID_TWCEWindow 0x000C3000u      // "zuno.TWCEWindow", module "hyx.window.wce"
#define CLSID_TWindowManager 0x000C0006u  // "zuno.TWindowManager", module "hyx.window.windowmanager"
#define CLSID_TPCAutoPhase 0x000C5001u    // "zuno.TPCAutoPhase", module "hyx.window.autophase"

#define IID_TIWindow 0x000C3000u
#define IID_TIWindowManager 0x000C0005u
#define IID_IAutoPhase 0x000C5000u

// ------------------------------------------------------------------ records

// The timing of a picture: totals, active size, the distances from sync to the active area,
// resolution percentages (100: the whole) and, in image mode, the frame-buffer pitch (else 0).
struct TCustomTiming {
  uint16_t wHTotal;
  uint16_t wVTotal;
  uint16_t wHActive;
  uint16_t wVActive;
  uint16_t wHSToHDE;
  uint16_t wVSToVDE;
  uint8_t ucHResPercentage;
  uint8_t ucVResPercentage;
  uint16_t wPitch;
};

// One window rectangle (end = start + size).
struct TWindow {
  int16_t wHStart;
  int16_t wHEnd;
  int16_t wVStart;
  int16_t wVEnd;
};

// The custom window of a device: six rectangles (records 0 to 5).
struct TCustomWindow {
  TWindow window[6];
};

// The records the MPEG video path hands over with its requests (the other devices pass none).
// Where the video sits inside the data-broadcast screen (pDeviceRecord1).
struct TDisplayWinPos {
  uint16_t wHPosition;
  uint16_t wVPosition;
  uint16_t wWidth;
  uint16_t wHeight;
  uint16_t wRefWidth;
  uint16_t wRefHeight;
};
// The decoded picture's aspect (pDeviceRecord2, and the OSD request's aspect).
struct TMPEGAspectInfo {
  uint8_t SceneAspectRatio;
  uint8_t AspectCode;  // MPEG aspect_ratio_information: 2 4:3, 3 16:9
  uint8_t VideoMode;
  uint8_t AFDStyle;
  uint8_t WidescreenAlignment;
  uint16_t wPAR_X;
  uint16_t wPAR_Y;
  uint32_t dwDisplayWidth;
  uint32_t dwDisplayHeight;
};
// The analog composite output's request (pDeviceRecord3 of SetCVBSOutWindow).
struct TCVBSOutParameter {
  uint32_t dwOutputSignal;  // 0xD000n
  uint32_t dwOutputRate;
  uint32_t dwMapSignal;     // the decoded picture's signal
  uint32_t dwMapRate;
  uint16_t wDisplayWidth;
  uint16_t wDisplayHeight;
  uint16_t wHTotal;  // the decoder's totals
  uint16_t wVTotal;
  uint16_t wHSToHDE;
  uint16_t wVSToVDE;
  uint8_t bProgressive;
};

// A device's window request. The component reads the pointed records during the call only.
struct _TWindowParameter {
  uint32_t dwChannel = 0;
  uint32_t dwSignal = 0;
  uint32_t dwFrameRate = 0;
  uint32_t dwStyle = 0;
  void* pDeviceRecord1 = nullptr;  // TDisplayWinPos of the MPEG path, or null
  void* pDeviceRecord2 = nullptr;  // TMPEGAspectInfo of the MPEG path, or null
  TCustomTiming* pCustomTiming = nullptr;  // the signal's timing, or null (the standard timing is used)
  uint8_t bCustomTimingInterlace = 0;
  void* pDeviceRecord3 = nullptr;  // TCVBSOutParameter of the MPEG path's composite request, or null
  TCustomWindow* pCustomWindow = nullptr;  // null while the custom window is off
};

// The MPEG path's data-broadcast OSD plane request.
struct _TOSDParameter {
  uint32_t dwStyle = 0;
  TMPEGAspectInfo* pAspectInfo = nullptr;
  uint32_t dwAddress = 0;    // byte address of the plane's buffer
  uint32_t dwPlane = 3;      // 0 to 2: OSD planes 4 to 6; 3 any other
  uint8_t ucDepth = 8;
  uint32_t dwLineLength = 0;
  uint16_t wWidth = 720;
  uint16_t wHeight = 576;
  uint32_t dwReserved = 0;
};

// The captured part of the active picture in thousandths (1000: the whole).
struct TCaptureSize {
  uint16_t wHRatio;
  uint16_t wVRatio;
};

// A display or capture window as read back: starts, ends and zoom factors (thousandths:
// display size per captured size).
struct TDispWindow {
  uint16_t wHStart;
  uint16_t wHEnd;
  uint16_t wVStart;
  uint16_t wVEnd;
  uint16_t wHZoom;
  uint16_t wVZoom;
};
typedef TDispWindow TCapWindow;

// The window key of a picture (the display window as signed values).
struct TWinKey {
  int16_t wHStart;
  int16_t wHEnd;
  int16_t wVStart;
  int16_t wVEnd;
};

struct IAutoPhase;

// ------------------------------------------------------------------ window component

struct TIWindow : TIUnknown {
  virtual ZuResult Reserved5() = 0;
  virtual ZuResult Reserved6() = 0;
  virtual ZuResult Reserved7() = 0;
  virtual ZuResult Reserved8() = 0;
  virtual ZuResult Reserved9() = 0;
  virtual ZuResult Reserved10() = 0;
  // 11, 12. Set the main and the sub picture's windows from a request: 1 on success, 0 when the
  // request has no timing (no custom timing and no standard timing of its signal and rate).
  virtual uint8_t SetMPWindow(_TWindowParameter* request) = 0;
  virtual uint8_t SetPPWindow(_TWindowParameter* request) = 0;
  // 13, 14. The MPEG OSD plane and the analog composite output: 1 (accepted, kept for tests, not
  // modelled further), 0 for a null request.
  virtual uint8_t SetOSDWindow(_TOSDParameter* request) = 0;
  virtual uint8_t SetCVBSOutWindow(_TWindowParameter* request) = 0;
  // 15, 16. Capture ratios of the main picture and of the OSD plane: 1, or 0 for a null record
  // or a ratio of 0 or above 1000.
  virtual uint8_t SetMPCaptureSize(TCaptureSize* size) = 0;
  virtual uint8_t SetOSDCaptureSize(TCaptureSize* size) = 0;
  // 17. The PC auto phase to use; null removes it.
  virtual ZuResult SetAutoPhase(IAutoPhase* autoPhase) = 0;
  virtual ZuResult Reserved18() = 0;
  virtual ZuResult Reserved19() = 0;
  // 20-22. After a successful set: the windows of the main (which 1) or sub (which 0) picture.
  // 0 (and the record untouched) before one.
  virtual uint8_t GetDisplayWindow(uint32_t which, TDispWindow* window) = 0;
  virtual uint8_t GetCaptureWindow(uint32_t which, TCapWindow* window) = 0;
  virtual uint8_t GetWindowKey(uint32_t which, TWinKey* key) = 0;
  virtual ZuResult Reserved23() = 0;
  virtual ZuResult Reserved24() = 0;
  virtual ZuResult Reserved25() = 0;
  // 26. The standard timing (CEA-861 for video, VESA DMT for PC signals) of a signal item and
  // frame-rate item: non-zero when there is one; a rate the signal does not have gives the
  // signal's first listed rate.
  virtual uint8_t GetStandardTiming(uint32_t signal, uint32_t frameRate, TCustomTiming* timing) = 0;
  // 27. Per-input window offsets (six signed bytes): none are kept by this stand-in (0).
  virtual uint8_t GetTimingOffset(uint32_t channel, uint32_t signal, uint32_t frameRate, int8_t* offsets) = 0;
  ZUNO_DECLARE_IID(IID_TIWindow)
};

// ------------------------------------------------------------------ window manager

// The logical display window of data broadcasting, copied by value: values 1 to 4 the logical
// window (left, right, top, bottom), 5 and 6 the full display size; value 0 is not used.
struct TLogicalWindow {
  uint16_t wReserved;
  uint16_t wLeft;
  uint16_t wRight;
  uint16_t wTop;
  uint16_t wBottom;
  uint16_t wFullWidth;
  uint16_t wFullHeight;
};

// Positions 1 to 24 (slots 5 to 28).
struct TIWindowManager : TIUnknown {
  virtual ZuResult Reserved5() = 0;
  virtual ZuResult Reserved6() = 0;
  virtual ZuResult SetPOP(uint8_t on, uint8_t first, uint8_t second) = 0;  // 7
  virtual ZuResult SetPIPLocation(uint8_t location) = 0;                   // 8
  virtual ZuResult SetPIPStyle(uint8_t style) = 0;                         // 9
  // 10, 12. Screen values: items 0x64 H size, 0x65 H position, 0x66 V size, 0x67 V position (16
  // bits), also set by index 0 to 3 in that order; other commands keep what they are given.
  virtual uint32_t GetScreen(uint8_t command) = 0;                         // 10
  virtual ZuResult Reserved11() = 0;
  virtual uint32_t SetScreen(uint8_t command, uint32_t* value) = 0;        // 12: 0 refused
  virtual ZuResult Reserved13() = 0;
  virtual ZuResult AutoPhase() = 0;                                        // 14
  virtual ZuResult SetMPStyle(uint32_t output, uint32_t style) = 0;        // 15
  // 16. The style of the main (0) or sub (1) picture.
  virtual uint32_t GetWindowStyle(uint32_t which) = 0;
  virtual ZuResult SetAFDStyle(uint8_t style) = 0;                         // 17
  virtual ZuResult SetDemoMode(uint32_t mask, uint8_t on) = 0;             // 18
  virtual ZuResult SetMHEGSceneAspectRatio(uint8_t ratio) = 0;             // 19
  virtual ZuResult SetMHEGVideoMode(uint8_t mode) = 0;                     // 20
  virtual ZuResult SetWidescreenAlignment(uint8_t alignment) = 0;          // 21
  // 22. A custom window of the main (0) or sub (1) picture.
  virtual ZuResult SetMPPPSpecifiedWindow(uint8_t output, TCustomWindow window) = 0;
  // 23. The OSD planes' window: four words, two 16-bit values (widened), eight words.
  virtual ZuResult SetOSDSpecifiedWindow(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5,
                                         uint32_t v6, uint32_t v7, uint32_t v8, uint32_t v9, uint32_t v10,
                                         uint32_t v11, uint32_t v12, uint32_t v13, uint32_t v14) = 0;
  virtual ZuResult SetDisplayLogicalWindow(uint8_t window, uint8_t aspect, TLogicalWindow area) = 0;  // 24
  // 25. Where an OSD plane sits on the screen, into the caller's record.
  virtual ZuResult GetOSDWindowLocation(uint8_t plane, TWindow* location) = 0;
  // 26. The displayed picture's ratios of the main (flag 0) or sub (1) picture, into the caller's
  // four words (a null pointer is skipped).
  virtual ZuResult GetCurrentDisplayRatioInfo(uint8_t flag, uint32_t* first, uint32_t* second, uint32_t* third,
                                              uint32_t* fourth) = 0;
  virtual ZuResult SetDisplayMirrorType(uint32_t type) = 0;                // 27
  virtual ZuResult SetScreenMoveWindow(uint8_t which, uint32_t first, uint32_t second, uint32_t third) = 0;  // 28
  ZUNO_DECLARE_IID(IID_TIWindowManager)
};

struct IAutoPhase : TIUnknown {
  ZUNO_DECLARE_IID(IID_IAutoPhase)
};
