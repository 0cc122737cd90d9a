// Test-only interfaces of the libSystem and Window stand-ins. Nothing of the set calls them: tests
// query them from the same objects (the module service, the timer service, the window component)
// to place their fakes, drive time by hand and read back what the components asked for.
#pragma once

#include "hyx_system.h"
#include "hyx_window.h"

#define IID_TIModuleServiceTest 0x7E5A0001u
#define IID_TITimerServiceTest 0x7E5A0002u
#define IID_TIWindowTest 0x7E5A0003u
#define IID_TIWindowManagerTest 0x7E5A0004u

// Of the module service.
struct TIModuleServiceTest : TIUnknown {
  // Places an object under a name (the service holds one reference) in place of what the name
  // held; the object is not activated, and it also serves the names below it through its
  // GetSubModule. Null forgets the name's object: the next request makes the module again.
  virtual ZuResult PlaceModule(const char* name, TIUnknown* object) = 0;
  // While a name is blocked every request for it fails, as when its module cannot be had.
  virtual ZuResult BlockModule(const char* name, uint8_t blocked) = 0;
  // GetModule calls made for the name so far.
  virtual uint32_t GetLookupCount(const char* name) = 0;
  ZUNO_DECLARE_IID(IID_TIModuleServiceTest)
};

// Of the timer service.
struct TITimerServiceTest : TIUnknown {
  // Delivers, on the caller's thread and under the display lock, one tick to every timer that is
  // due at the platform clock's time; the number of ticks delivered.
  virtual uint32_t RunDueTimers() = 0;
  virtual uint32_t GetTimerCount() = 0;
  // Stops and joins the tick thread (Start may run it again). Not under the display lock.
  virtual ZuResult StopThread() = 0;
  ZUNO_DECLARE_IID(IID_TITimerServiceTest)
};

// A window request as the window component received it, with copies of the records it pointed to.
struct TWindowRequestRecord {
  uint32_t which;        // 1 main picture, 0 sub picture, 2 composite output, 3 MPEG OSD plane
  _TWindowParameter request;  // the pointers as given (they may be gone since)
  uint8_t hasTiming;
  TCustomTiming timing;  // the timing the window was computed from (custom or standard)
  uint8_t hasCustomWindow;
  TCustomWindow customWindow;
  TCaptureSize captureSize;  // the main picture's capture ratios at the time
  uint8_t result;
  // Copies of the MPEG path's records (each flag 1 when its pointer was set).
  uint8_t hasDisplayWinPos;
  TDisplayWinPos displayWinPos;
  uint8_t hasAspectInfo;
  TMPEGAspectInfo aspectInfo;
  uint8_t hasCVBSOut;
  TCVBSOutParameter cvbsOut;
  _TOSDParameter osd;              // which 3: the OSD request (its aspect copied into aspectInfo)
  TCaptureSize osdCaptureSize;     // the OSD plane's capture ratios at the time
};

// Of the window component.
struct TIWindowTest : TIUnknown {
  virtual uint32_t GetRequestCount() = 0;
  virtual ZuResult GetRequest(uint32_t index, TWindowRequestRecord* out) = 0;
  virtual ZuResult ClearRequests() = 0;
  // The result of the next SetMPWindow (which 1), SetPPWindow (0), SetCVBSOutWindow (2) or
  // SetOSDWindow (3), once.
  virtual ZuResult SetNextResult(uint32_t which, uint8_t result) = 0;
  // Read-backs of a picture in place of the computed ones (nulls go back to computing).
  virtual ZuResult SetReadBack(uint32_t which, const TDispWindow* display, const TCapWindow* capture,
                               const TWinKey* key) = 0;
  ZUNO_DECLARE_IID(IID_TIWindowTest)
};

// Of the window manager: its calls as text ("SetPOP 1 0 1": the operation and its arguments in
// order, bytes in decimal, 32-bit words as 0x%X, records as [a,b,c,d] groups of their values),
// each with whether the caller held the display lock, and answers a test scripts.
struct TIWindowManagerTest : TIUnknown {
  virtual uint32_t GetCallCount() = 0;
  // The call's text (cut to `size` bytes with its terminator) and lock state; ZU_E_INVALIDARG past
  // the last call.
  virtual ZuResult GetCall(uint32_t index, char* text, uint32_t size, uint8_t* locked) = 0;
  virtual ZuResult ClearCalls() = 0;
  // What the next SetScreen answers, once (the stand-in otherwise answers 1, 0 for a null value).
  virtual ZuResult SetNextScreenAnswer(uint32_t answer) = 0;
  // What GetOSDWindowLocation and GetCurrentDisplayRatioInfo give from now on (zeros before).
  virtual ZuResult SetOSDWindowLocation(const TWindow* location) = 0;
  virtual ZuResult SetDisplayRatioInfo(const uint32_t* fourWords) = 0;
  ZUNO_DECLARE_IID(IID_TIWindowManagerTest)
};
