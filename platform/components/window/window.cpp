// The Window stand-in: the window component (window requests turned into capture and display
// windows of a 1366x768 panel, kept as copies for tests, with scripted results and read-backs),
// the window manager (the styles of the two pictures and the screen values; every call journaled
// for tests, a few answers scripted) and the PC auto phase.
#include <stdarg.h>
#include <stdio.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hyx_test.h"
#include "hyxrt/hyx_os.h"
#include "window_internal.h"
#include "zuno/zuno_obj_imp.h"

namespace {

// The panel size gives SetWindow its default windows: the whole 1366x768 for the main picture, and
// 683 to 1366 by 384 to 768 for the sub picture.
const uint16_t kPanelWidth = 1366;
const uint16_t kPanelHeight = 768;
// These two values also index m_pictures and m_styles, so they must stay 0 and 1. The window
// manager's own methods number the other way round, 0 for main and 1 for sub, and translate before
// they index.
const uint32_t kMain = 1;  // "which" of the read-backs: 1 main picture, 0 sub picture
const uint32_t kSub = 0;
// NextResult and SetNextResult subtract kCVBSOut to index m_nextResult, so the composite output
// uses entry 0 and the OSD plane entry 1. The two values must stay consecutive.
const uint32_t kCVBSOut = 2;  // "which" of the kept requests of the composite output and the OSD plane
const uint32_t kOSD = 3;

// A module of this library: activated by the module service, no sub-modules.
template <class Base>
class WindowModule : public Base, public TIModule {
 public:
  ZuResult Activate(TIModuleService*) override { return ZU_OK; }
  ZuResult DeActivate() override { return ZU_OK; }
  // The out pointer is cleared before the failure is returned, so a caller that looks only at the
  // pointer finds null.
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }
};

// What is kept for one picture. The computed and the scripted windows sit side by side, so
// switching the script off brings the computed ones back without a new request.
struct Picture {
  bool set = false;  // a window was set since the component was made
  TDispWindow display = {};
  TCapWindow capture = {};
  TWinKey key = {};
  bool scripted = false;  // read-backs given by a test
  TDispWindow scriptedDisplay = {};
  TCapWindow scriptedCapture = {};
  TWinKey scriptedKey = {};
  int nextResult = -1;  // a scripted result for the next set, or -1
};

// Each setter takes a scripted result if one is waiting, adds a copy of the request to m_requests,
// and for the main and sub pictures computes the windows that the getters later return. Tests
// steer and inspect the same object through TIWindowTest.
class TWCEWindow : public ZunoObjRoot<ZunoMultiTM>,
                   public ZunoCoClass<TWCEWindow>,
                   public WindowModule<TIWindow>,
                   public TIWindowTest {
 public:
  ZUNO_BEGIN_MAP(TWCEWindow)
  ZUNO_INTERFACE_ENTRY(TIWindow)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(TIWindowTest)
  ZUNO_END_MAP()

  ~TWCEWindow() override {
    // Gives back the reference that SetAutoPhase took.
    if (m_autoPhase) m_autoPhase->Release();
  }

  ZuResult Reserved5() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved6() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved7() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved8() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved9() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved10() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved18() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved19() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved23() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved24() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved25() override { return ZU_E_NOTIMPL; }

  uint8_t SetMPWindow(_TWindowParameter* request) override { return SetWindow(kMain, request); }
  uint8_t SetPPWindow(_TWindowParameter* request) override { return SetWindow(kSub, request); }
  // No window is computed for the OSD plane: a request that is not null succeeds unless a test
  // scripted otherwise, and is then only recorded.
  uint8_t SetOSDWindow(_TOSDParameter* request) override {
    if (!request) return 0;
    const uint8_t result = NextResult(kOSD, 1);
    // Record expects a window request, so an empty one is passed. The OSD data is added afterwards
    // to the entry Record has just appended, which is why back() must directly follow that call.
    _TWindowParameter none;
    Record(kOSD, none, nullptr, result);
    TWindowRequestRecord& r = m_requests.back();
    r.osd = *request;
    r.hasAspectInfo = request->pAspectInfo ? 1 : 0;
    // The aspect record is copied by value because the pointer inside r.osd still refers to the
    // caller's memory.
    if (request->pAspectInfo) r.aspectInfo = *request->pAspectInfo;
    return result;
  }
  // The composite output is only recorded, without a timing, and leaves the windows of both
  // pictures as they were.
  uint8_t SetCVBSOutWindow(_TWindowParameter* request) override {
    if (!request) return 0;
    const uint8_t result = NextResult(kCVBSOut, 1);
    Record(kCVBSOut, *request, nullptr, result);
    return result;
  }
  uint8_t SetMPCaptureSize(TCaptureSize* size) override { return SetRatios(size, m_mainRatios); }
  uint8_t SetOSDCaptureSize(TCaptureSize* size) override { return SetRatios(size, m_osdRatios); }
  // The new object is referenced before the old one is released, so setting the same object again
  // cannot drop its last reference in between. Null just lets go of the current one.
  ZuResult SetAutoPhase(IAutoPhase* autoPhase) override {
    if (autoPhase) autoPhase->AddRef();
    if (m_autoPhase) m_autoPhase->Release();
    m_autoPhase = autoPhase;
    return ZU_OK;
  }

  // Returns 0 and leaves the output untouched when Read refuses: a null pointer, a number other
  // than 0 or 1, or a picture with no window set yet.
  uint8_t GetDisplayWindow(uint32_t which, TDispWindow* window) override {
    const Picture* p = Read(which, window);
    if (p) *window = p->scripted ? p->scriptedDisplay : p->display;
    return p ? 1 : 0;
  }
  uint8_t GetCaptureWindow(uint32_t which, TCapWindow* window) override {
    const Picture* p = Read(which, window);
    if (p) *window = p->scripted ? p->scriptedCapture : p->capture;
    return p ? 1 : 0;
  }
  uint8_t GetWindowKey(uint32_t which, TWinKey* key) override {
    const Picture* p = Read(which, key);
    if (p) *key = p->scripted ? p->scriptedKey : p->key;
    return p ? 1 : 0;
  }
  // A null timing is refused here, although StandardTiming itself accepts one. A rate not listed
  // for the signal gets that signal's first row: 0x20015 with 0x3000E (72 Hz) returns the 60 Hz
  // timing, 2200 by 1125.
  uint8_t GetStandardTiming(uint32_t signal, uint32_t frameRate, TCustomTiming* timing) override {
    return timing && hyxwin::StandardTiming(signal, frameRate, timing, nullptr) ? 1 : 0;
  }
  // Answers 0 for every input and does not write to the offset pointer.
  uint8_t GetTimingOffset(uint32_t, uint32_t, uint32_t, int8_t*) override { return 0; }

  // TIWindowTest
  uint32_t GetRequestCount() override { return uint32_t(m_requests.size()); }
  // Index 0 is the oldest request since the last ClearRequests, and requests of all four outputs
  // share this one list in call order.
  ZuResult GetRequest(uint32_t index, TWindowRequestRecord* out) override {
    if (!out) return ZU_E_POINTER;
    if (index >= m_requests.size()) return ZU_E_INVALIDARG;
    *out = m_requests[index];
    return ZU_OK;
  }
  // Empties the list only. Windows, capture ratios and waiting scripted results stay in force.
  ZuResult ClearRequests() override {
    m_requests.clear();
    return ZU_OK;
  }
  // The result waits for the next set of that output and is used once. A second call before then
  // replaces it.
  ZuResult SetNextResult(uint32_t which, uint8_t result) override {
    if (which == kCVBSOut || which == kOSD) {
      m_nextResult[which - kCVBSOut] = result;
      return ZU_OK;
    }
    if (which != kMain && which != kSub) return ZU_E_INVALIDARG;
    m_pictures[which].nextResult = result;
    return ZU_OK;
  }
  ZuResult SetReadBack(uint32_t which, const TDispWindow* display, const TCapWindow* capture, const TWinKey* key) override {
    if (which != kMain && which != kSub) return ZU_E_INVALIDARG;
    Picture& p = m_pictures[which];
    // All three records are needed to switch the script on; if one is null it goes off. While on,
    // it outlasts later SetWindow calls, but the getters still answer 0 until a window has been
    // set once.
    p.scripted = display && capture && key;
    if (p.scripted) {
      p.scriptedDisplay = *display;
      p.scriptedCapture = *capture;
      p.scriptedKey = *key;
    }
    return ZU_OK;
  }

 private:
  // The check shared by the three getters. The type of out matters only for the null test, and the
  // picture number is checked before it is used as an index.
  template <class T>
  const Picture* Read(uint32_t which, T* out) const {
    if (!out || (which != kMain && which != kSub) || !m_pictures[which].set) return nullptr;
    return &m_pictures[which];
  }

  // Ratios are in thousandths, from 1 to 1000. The upper limit keeps the capture window no larger
  // than the active area, so the centring margin in SetWindow cannot go negative. A refused size
  // leaves the previous ratios in place.
  static uint8_t SetRatios(const TCaptureSize* size, TCaptureSize& into) {
    if (!size || size->wHRatio == 0 || size->wHRatio > 1000 || size->wVRatio == 0 || size->wVRatio > 1000) return 0;
    into = *size;
    return 1;
  }

  // Stores the request with copies of the records it points to. The pointers inside r.request
  // still refer to the caller's memory, so read the copies and their has flags instead.
  void Record(uint32_t which, const _TWindowParameter& request, const TCustomTiming* timing, uint8_t result) {
    TWindowRequestRecord r = {};
    r.which = which;
    r.request = request;
    r.hasTiming = timing ? 1 : 0;
    if (timing) r.timing = *timing;
    r.hasCustomWindow = request.pCustomWindow ? 1 : 0;
    if (request.pCustomWindow) r.customWindow = *request.pCustomWindow;
    // Both ratios are stored as they stand at the time of the request, so a later change does not
    // alter earlier entries.
    r.captureSize = m_mainRatios;
    r.osdCaptureSize = m_osdRatios;
    r.result = result;
    // The MPEG path's records are copied: the device builds some of them on its stack.
    r.hasDisplayWinPos = request.pDeviceRecord1 ? 1 : 0;
    // The device records come as untyped pointers, so the caller must put a TDisplayWinPos in the
    // first, a TMPEGAspectInfo in the second and a TCVBSOutParameter in the third.
    if (request.pDeviceRecord1) r.displayWinPos = *static_cast<const TDisplayWinPos*>(request.pDeviceRecord1);
    r.hasAspectInfo = request.pDeviceRecord2 ? 1 : 0;
    if (request.pDeviceRecord2) r.aspectInfo = *static_cast<const TMPEGAspectInfo*>(request.pDeviceRecord2);
    r.hasCVBSOut = request.pDeviceRecord3 ? 1 : 0;
    if (request.pDeviceRecord3) r.cvbsOut = *static_cast<const TCVBSOutParameter*>(request.pDeviceRecord3);
    m_requests.push_back(r);
  }

  // A scripted result of the composite output or the OSD plane (once), else `computed`.
  uint8_t NextResult(uint32_t which, uint8_t computed) {
    int& next = m_nextResult[which - kCVBSOut];
    // Negative means nothing is scripted, which leaves 0 free to be scripted as a failure.
    if (next < 0) return computed;
    const uint8_t result = uint8_t(next);
    next = -1;
    return result;
  }

  // The capture window: the active area cut by the capture ratios (main picture), centred. The
  // display window: record 1 of the custom window when there is one, else the whole panel (main)
  // or its lower right quarter (sub).
  uint8_t SetWindow(uint32_t which, _TWindowParameter* request) {
    if (!request) return 0;
    Picture& p = m_pictures[which];
    TCustomTiming timing = {};
    bool have = false;
    // A custom timing takes precedence, and the signal and frame rate are then not looked up.
    if (request->pCustomTiming) {
      timing = *request->pCustomTiming;
      have = true;
    } else {
      have = hyxwin::StandardTiming(request->dwSignal, request->dwFrameRate, &timing, nullptr);
    }
    // A timing without active samples or lines counts as a failure, as does a signal with no
    // standard timing.
    uint8_t result = have && timing.wHActive && timing.wVActive ? 1 : 0;
    // The scripted result replaces the computed one and is cleared at once, so the following
    // request is judged normally again.
    if (p.nextResult >= 0) {
      result = uint8_t(p.nextResult);
      p.nextResult = -1;
    }
    // Recorded before the early return, so refused requests appear in the list too. The timing
    // kept is the one used, custom or standard.
    Record(which, *request, have ? &timing : nullptr, result);
    // After a failure the picture keeps its earlier windows. A scripted success without a timing
    // also stops here, since there is nothing to compute from.
    if (!result || !have) return result;

    // The capture ratios cut only the main picture; the sub picture captures its full active area.
    const TCaptureSize ratios = which == kMain ? m_mainRatios : TCaptureSize{1000, 1000};
    // With 1920 active samples and a ratio of 900 this is 1920 * 900 / 1000 = 1728.
    const uint16_t capWidth = uint16_t(uint32_t(timing.wHActive) * ratios.wHRatio / 1000);
    const uint16_t capHeight = uint16_t(uint32_t(timing.wVActive) * ratios.wVRatio / 1000);
    // Half of what was cut goes in front: with a start of 192 the window begins at 192 + (1920 -
    // 1728) / 2 = 288 and ends at 288 + 1728 = 2016.
    p.capture.wHStart = uint16_t(timing.wHSToHDE + (timing.wHActive - capWidth) / 2);
    p.capture.wHEnd = uint16_t(p.capture.wHStart + capWidth);
    p.capture.wVStart = uint16_t(timing.wVSToVDE + (timing.wVActive - capHeight) / 2);
    p.capture.wVEnd = uint16_t(p.capture.wVStart + capHeight);

    TWindow shown = which == kMain ? TWindow{0, int16_t(kPanelWidth), 0, int16_t(kPanelHeight)}
                                   : TWindow{int16_t(kPanelWidth / 2), int16_t(kPanelWidth), int16_t(kPanelHeight / 2),
                                             int16_t(kPanelHeight)};
    if (request->pCustomWindow) shown = request->pCustomWindow->window[1];
    // The key covers the same rectangle as the display window, in the order horizontal start, end,
    // vertical start, end.
    p.key = {shown.wHStart, shown.wHEnd, shown.wVStart, shown.wVEnd};
    p.display.wHStart = uint16_t(shown.wHStart);
    p.display.wHEnd = uint16_t(shown.wHEnd);
    p.display.wVStart = uint16_t(shown.wVStart);
    p.display.wVEnd = uint16_t(shown.wVEnd);
    const int32_t width = shown.wHEnd - shown.wHStart, height = shown.wVEnd - shown.wVStart;
    // Zoom is shown size over captured size in thousandths: 1000 samples shown from 1728 captured
    // give 578. An empty or reversed window gives 0, and the test of capWidth avoids a division by
    // zero when a scripted success comes with an empty timing.
    p.display.wHZoom = capWidth && width > 0 ? uint16_t(uint32_t(width) * 1000 / capWidth) : 0;
    p.display.wVZoom = capHeight && height > 0 ? uint16_t(uint32_t(height) * 1000 / capHeight) : 0;
    p.capture.wHZoom = p.display.wHZoom;
    p.capture.wVZoom = p.display.wVZoom;
    // From here on the getters answer for this picture.
    p.set = true;
    return result;
  }

  Picture m_pictures[2];  // [kSub], [kMain]
  TCaptureSize m_mainRatios = {1000, 1000};
  TCaptureSize m_osdRatios = {1000, 1000};
  int m_nextResult[2] = {-1, -1};  // [composite output], [OSD plane]
  IAutoPhase* m_autoPhase = nullptr;
  std::vector<TWindowRequestRecord> m_requests;
};

// Most setters only write a line to the journal and succeed. Styles and screen values are really
// kept, and the OSD location and ratio information are answers a test puts in beforehand.
class TWindowManager : public ZunoObjRoot<ZunoMultiTM>,
                       public ZunoCoClass<TWindowManager>,
                       public WindowModule<TIWindowManager>,
                       public TIWindowManagerTest {
 public:
  ZUNO_BEGIN_MAP(TWindowManager)
  ZUNO_INTERFACE_ENTRY(TIWindowManager)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(TIWindowManagerTest)
  ZUNO_END_MAP()

  ZuResult Reserved5() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved6() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved11() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved13() override { return ZU_E_NOTIMPL; }
  ZuResult SetPOP(uint8_t on, uint8_t first, uint8_t second) override {
    Journal("SetPOP %u %u %u", on, first, second);
    return ZU_OK;
  }
  ZuResult SetPIPLocation(uint8_t location) override {
    Journal("SetPIPLocation %u", location);
    return ZU_OK;
  }
  ZuResult SetPIPStyle(uint8_t style) override {
    Journal("SetPIPStyle %u", style);
    // The style byte is completed with the upper half 0x0009, so 0x1B is kept as 0x9001B.
    // SetMPStyle takes the full 32-bit value instead.
    m_styles[kSub] = 0x00090000u | style;
    return ZU_OK;
  }
  // The number is looked up as given, so a value set by index 1 is read back with 0x65. A value
  // never set reads as 0, and find keeps the lookup from adding an entry.
  uint32_t GetScreen(uint8_t command) override {
    Journal("GetScreen %u", command);
    auto it = m_screen.find(command);
    return it == m_screen.end() ? 0 : it->second;
  }
  // The screen values are items 0x64 H size, 0x65 H position, 0x66 V size, 0x67 V position
  // (16 bits each); they are also set by their index 0 to 3 in the same order. Any other command
  // keeps its value as given.
  uint32_t SetScreen(uint8_t command, uint32_t* value) override {
    // Journaled before the index is translated, so the text shows the command as the caller gave
    // it.
    if (value) Journal("SetScreen %u 0x%X", command, *value);
    else Journal("SetScreen %u null", command);
    // The scripted answer is used up even by a call with a null value, which itself still returns
    // 0.
    const int64_t scripted = m_nextScreenAnswer;
    m_nextScreenAnswer = -1;
    if (!value) return 0;
    // Index 1 becomes 0x64 + 1 = 0x65, so both ways of naming a screen value share one entry.
    if (command <= 3) command = uint8_t(kScreenValues + command);
    const bool screenValue = command >= kScreenValues && command < kScreenValues + 4;
    // Only the four screen values are cut to 16 bits: 0x10064 is kept as 0x64. The value is stored
    // whatever answer is scripted.
    m_screen[command] = screenValue ? (*value & 0xFFFF) : *value;
    return scripted >= 0 ? uint32_t(scripted) : 1;
  }
  ZuResult AutoPhase() override {
    Journal("AutoPhase");
    return ZU_OK;
  }
  ZuResult SetMPStyle(uint32_t output, uint32_t style) override {
    Journal("SetMPStyle 0x%X 0x%X", output, style);
    // Checked after journaling, so a refused output still shows in the journal but changes no
    // style.
    if (output > 1) return ZU_E_INVALIDARG;
    // The output number is the reverse of the array order: output 0 goes to entry 1 and output 1
    // to entry 0.
    m_styles[output == 0 ? kMain : kSub] = style;
    return ZU_OK;
  }
  // 0 main, 1 sub: the style last set for that picture.
  uint32_t GetWindowStyle(uint32_t which) override { return which == 1 ? m_styles[kSub] : m_styles[kMain]; }
  ZuResult SetAFDStyle(uint8_t style) override {
    Journal("SetAFDStyle %u", style);
    return ZU_OK;
  }
  ZuResult SetDemoMode(uint32_t mask, uint8_t on) override {
    Journal("SetDemoMode 0x%X %u", mask, on);
    return ZU_OK;
  }
  ZuResult SetMHEGSceneAspectRatio(uint8_t ratio) override {
    Journal("SetMHEGSceneAspectRatio %u", ratio);
    return ZU_OK;
  }
  ZuResult SetMHEGVideoMode(uint8_t mode) override {
    Journal("SetMHEGVideoMode %u", mode);
    return ZU_OK;
  }
  ZuResult SetWidescreenAlignment(uint8_t alignment) override {
    Journal("SetWidescreenAlignment %u", alignment);
    return ZU_OK;
  }
  // The text is built first because the number of windows is left to the loop. It is then passed
  // as an argument to "%s", not as the format itself.
  ZuResult SetMPPPSpecifiedWindow(uint8_t output, TCustomWindow window) override {
    std::string text = "SetMPPPSpecifiedWindow " + std::to_string(output);
    for (const TWindow& w : window.window)
      text += " [" + std::to_string(w.wHStart) + "," + std::to_string(w.wHEnd) + "," + std::to_string(w.wVStart) +
              "," + std::to_string(w.wVEnd) + "]";
    Journal("%s", text.c_str());
    return ZU_OK;
  }
  ZuResult SetOSDSpecifiedWindow(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5, uint32_t v6,
                                 uint32_t v7, uint32_t v8, uint32_t v9, uint32_t v10, uint32_t v11, uint32_t v12,
                                 uint32_t v13, uint32_t v14) override {
    Journal("SetOSDSpecifiedWindow 0x%X 0x%X 0x%X 0x%X 0x%X 0x%X 0x%X 0x%X 0x%X 0x%X 0x%X 0x%X 0x%X 0x%X", v1, v2,
            v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14);
    return ZU_OK;
  }
  ZuResult SetDisplayLogicalWindow(uint8_t window, uint8_t aspect, TLogicalWindow area) override {
    Journal("SetDisplayLogicalWindow %u %u [%u,%u,%u,%u,%u,%u,%u]", window, aspect, area.wReserved, area.wLeft,
            area.wRight, area.wTop, area.wBottom, area.wFullWidth, area.wFullHeight);
    return ZU_OK;
  }
  // Returns the location last given to SetOSDWindowLocation, all zero until then. The call is
  // journaled even when the pointer is null.
  ZuResult GetOSDWindowLocation(uint8_t plane, TWindow* location) override {
    Journal("GetOSDWindowLocation %u", plane);
    if (!location) return ZU_E_POINTER;
    *location = m_osdLocation;
    return ZU_OK;
  }
  ZuResult GetCurrentDisplayRatioInfo(uint8_t flag, uint32_t* first, uint32_t* second, uint32_t* third,
                                      uint32_t* fourth) override {
    Journal("GetCurrentDisplayRatioInfo %u", flag);
    // Gathering the pointers in an array lets each be skipped on its own when null, so a caller
    // can ask for only some of the four words.
    uint32_t* out[4] = {first, second, third, fourth};
    for (int i = 0; i < 4; i++)
      if (out[i]) *out[i] = m_ratioInfo[i];
    return ZU_OK;
  }
  ZuResult SetDisplayMirrorType(uint32_t type) override {
    Journal("SetDisplayMirrorType 0x%X", type);
    return ZU_OK;
  }
  ZuResult SetScreenMoveWindow(uint8_t which, uint32_t first, uint32_t second, uint32_t third) override {
    Journal("SetScreenMoveWindow %u 0x%X 0x%X 0x%X", which, first, second, third);
    return ZU_OK;
  }

  // TIWindowManagerTest
  uint32_t GetCallCount() override {
    std::lock_guard<std::mutex> hold(m_callsMutex);
    return uint32_t(m_calls.size());
  }
  // Both outputs are optional. Text longer than the buffer is cut and still terminated, and the
  // lock is held while copying so that the entry cannot move or vanish.
  ZuResult GetCall(uint32_t index, char* text, uint32_t size, uint8_t* locked) override {
    std::lock_guard<std::mutex> hold(m_callsMutex);
    if (index >= m_calls.size()) return ZU_E_INVALIDARG;
    if (text && size) snprintf(text, size, "%s", m_calls[index].text.c_str());
    if (locked) *locked = m_calls[index].locked ? 1 : 0;
    return ZU_OK;
  }
  ZuResult ClearCalls() override {
    std::lock_guard<std::mutex> hold(m_callsMutex);
    m_calls.clear();
    return ZU_OK;
  }
  // Serves the next SetScreen only, including an answer of 0.
  ZuResult SetNextScreenAnswer(uint32_t answer) override {
    m_nextScreenAnswer = answer;
    return ZU_OK;
  }
  // Null puts the location back to all zero.
  ZuResult SetOSDWindowLocation(const TWindow* location) override {
    m_osdLocation = location ? *location : TWindow{};
    return ZU_OK;
  }
  ZuResult SetDisplayRatioInfo(const uint32_t* fourWords) override {
    // Null clears all four words; otherwise the caller must supply four.
    for (int i = 0; i < 4; i++) m_ratioInfo[i] = fourWords ? fourWords[i] : 0;
    return ZU_OK;
  }

 private:
  // One journaled call: its name with its arguments, and whether hyx_vexo_sem_held reported
  // non-zero when it was made.
  struct Call {
    std::string text;
    bool locked;
  };
  // The format is counted as argument 2 because the object itself is argument 1; the attribute
  // lets the compiler check the arguments against it.
  __attribute__((format(printf, 2, 3))) void Journal(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut. Formatting happens before the lock is taken, so the lock
    // covers only the append.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(m_callsMutex);
    m_calls.push_back({text, hyx_vexo_sem_held() != 0});
  }

  static const uint8_t kScreenValues = 0x64;
  uint32_t m_styles[2] = {0x00090007u, 0x00090009u};  // [kSub] full 4:3, [kMain] automatic
  std::map<uint8_t, uint32_t> m_screen;
  // Wider than the 32-bit answer, so that every possible answer can be told apart from -1, which
  // means none is waiting.
  int64_t m_nextScreenAnswer = -1;
  TWindow m_osdLocation = {};
  uint32_t m_ratioInfo[4] = {};
  std::mutex m_callsMutex;  // the journal may be read while another thread calls
  std::vector<Call> m_calls;
};

// Has no behaviour beyond what WindowModule supplies: it can be created, activated and handed to
// SetAutoPhase.
class TPCAutoPhase : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TPCAutoPhase>, public WindowModule<IAutoPhase> {
 public:
  ZUNO_BEGIN_MAP(TPCAutoPhase)
  ZUNO_INTERFACE_ENTRY(IAutoPhase)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
};

// The table handed to ZUNO_COMPONENT_LIBRARY below, pairing each class with its identifier and
// name. A further class needs its entry before the end mark.
_ClassData2 _ComponentData[] = {
    ZUNO_CLASS_ENTRY(CLSID_TPCAutoPhase, "zuno.TPCAutoPhase", TPCAutoPhase),
    ZUNO_CLASS_ENTRY(CLSID_TWCEWindow, "zuno.TWCEWindow", TWCEWindow),
    ZUNO_CLASS_ENTRY(CLSID_TWindowManager, "zuno.TWindowManager", TWindowManager),
    ZUNO_CLASS_END(),
};

}  // namespace

ZUNO_COMPONENT_LIBRARY(_ComponentData)
