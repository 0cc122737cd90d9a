// The Window stand-in: standard timings, window requests kept as copies, windows computed from
// the timing and the capture ratios, scripted results and read-backs, the window manager's styles.
#include <gtest/gtest.h>

#include "services_fixture.h"

namespace systest {
namespace {

class Windows : public Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    window = Get<TIWindow>("hyx.window.wce");
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(ZU_OK, window->QueryInterface(IID_TIWindowTest, reinterpret_cast<void**>(&script)));
    script->Release();
  }
  TIWindow* window = nullptr;
  TIWindowTest* script = nullptr;
};

TEST_F(Windows, StandardTimingsOfVideoAndPcSignals) {
  // CEA-861 (standard definition at 720 samples a line) and VESA DMT figures.
  struct Case {
    uint32_t signal, frameRate;
    uint16_t hTotal, vTotal, hActive, vActive, hStart, vStart;
  } cases[] = {
      {0x20009, 0x3000B, 858, 525, 720, 480, 119, 18},     // 480i
      {0x2000D, 0x30007, 864, 625, 720, 576, 132, 22},     // 576i
      {0x20013, 0x3000B, 1650, 750, 1280, 720, 260, 25},   // 720p60
      {0x20013, 0x30007, 1980, 750, 1280, 720, 260, 25},   // 720p50
      {0x20014, 0x30007, 2640, 1125, 1920, 1080, 192, 20}, // 1080i50
      {0x20015, 0x30000, 2750, 1125, 1920, 1080, 192, 41}, // 1080p24
      {0x20015, 0x3000E, 2200, 1125, 1920, 1080, 192, 41}, // 72 Hz is not listed: the first rate
      {0x20049, 0x3000B, 1344, 806, 1024, 768, 296, 35},   // 1024x768@60
  };
  for (const Case& c : cases) {
    TCustomTiming t = {};
    ASSERT_EQ(1, window->GetStandardTiming(c.signal, c.frameRate, &t)) << std::hex << c.signal;
    EXPECT_EQ(c.hTotal, t.wHTotal);
    EXPECT_EQ(c.vTotal, t.wVTotal);
    EXPECT_EQ(c.hActive, t.wHActive);
    EXPECT_EQ(c.vActive, t.wVActive);
    EXPECT_EQ(c.hStart, t.wHSToHDE);
    EXPECT_EQ(c.vStart, t.wVSToVDE);
    EXPECT_EQ(100, t.ucHResPercentage);
    EXPECT_EQ(0, t.wPitch);
  }
  TCustomTiming t = {};
  EXPECT_EQ(0, window->GetStandardTiming(0x20001, 0x3000B, &t));
  EXPECT_EQ(0, window->GetStandardTiming(0x20009, 0x3000B, nullptr));
}

TEST_F(Windows, ARequestIsKeptAsACopyAndItsWindowsComputed) {
  TDispWindow display = {};
  EXPECT_EQ(0, window->GetDisplayWindow(1, &display));  // nothing set yet

  TCaptureSize ratios = {900, 1000};
  EXPECT_EQ(1, window->SetMPCaptureSize(&ratios));
  TCaptureSize bad = {0, 1000};
  EXPECT_EQ(0, window->SetMPCaptureSize(&bad));
  EXPECT_EQ(0, window->SetMPCaptureSize(nullptr));

  TCustomTiming timing = {2200, 1125, 1920, 1080, 192, 20, 100, 100, 0};
  TCustomWindow custom = {};
  custom.window[1] = {100, 1100, 50, 650};
  _TWindowParameter request;
  request.dwChannel = 0x10014;
  request.dwSignal = 0x20014;
  request.dwFrameRate = 0x3000B;
  request.dwStyle = 0x90009;
  request.pCustomTiming = &timing;
  request.bCustomTimingInterlace = 1;
  request.pCustomWindow = &custom;
  EXPECT_EQ(1, window->SetMPWindow(&request));
  timing.wHTotal = 1;  // the caller's records change after the call
  custom.window[1].wHStart = 1;

  ASSERT_EQ(1u, script->GetRequestCount());
  TWindowRequestRecord r = {};
  ASSERT_EQ(ZU_OK, script->GetRequest(0, &r));
  EXPECT_EQ(1u, r.which);
  EXPECT_EQ(0x20014u, r.request.dwSignal);
  EXPECT_EQ(1, r.request.bCustomTimingInterlace);
  ASSERT_EQ(1, r.hasTiming);
  EXPECT_EQ(2200, r.timing.wHTotal);
  ASSERT_EQ(1, r.hasCustomWindow);
  EXPECT_EQ(100, r.customWindow.window[1].wHStart);
  EXPECT_EQ(900, r.captureSize.wHRatio);

  // Capture: 90 % of 1920 samples, centred after the start; display: the custom window's record 1.
  TCapWindow capture = {};
  TWinKey key = {};
  ASSERT_EQ(1, window->GetCaptureWindow(1, &capture));
  ASSERT_EQ(1, window->GetDisplayWindow(1, &display));
  ASSERT_EQ(1, window->GetWindowKey(1, &key));
  EXPECT_EQ(192 + 96, capture.wHStart);
  EXPECT_EQ(192 + 96 + 1728, capture.wHEnd);
  EXPECT_EQ(20, capture.wVStart);
  EXPECT_EQ(1100, capture.wVEnd);
  EXPECT_EQ(100, display.wHStart);
  EXPECT_EQ(1100, display.wHEnd);
  EXPECT_EQ(1000u * 1000 / 1728, display.wHZoom);
  EXPECT_EQ(600u * 1000 / 1080, display.wVZoom);
  EXPECT_EQ(50, key.wVStart);
  EXPECT_EQ(0, window->GetDisplayWindow(0, &display));  // the sub picture was not set

  // Without a custom timing the standard one serves; a signal without one is refused.
  _TWindowParameter sub;
  sub.dwSignal = 0x2000B;
  sub.dwFrameRate = 0x3000B;
  EXPECT_EQ(1, window->SetPPWindow(&sub));
  ASSERT_EQ(1, window->GetDisplayWindow(0, &display));
  EXPECT_EQ(683, display.wHStart);  // the lower right quarter of the 1366x768 panel
  EXPECT_EQ(768, display.wVEnd);
  sub.dwSignal = 0x20001;
  EXPECT_EQ(0, window->SetPPWindow(&sub));
  ASSERT_EQ(ZU_OK, script->GetRequest(2, &r));
  EXPECT_EQ(0, r.hasTiming);
  EXPECT_EQ(0, r.result);
}

TEST_F(Windows, ScriptedResultsAndReadBacks) {
  _TWindowParameter request;
  request.dwSignal = 0x20009;
  request.dwFrameRate = 0x3000B;
  ASSERT_EQ(ZU_OK, script->SetNextResult(1, 0));
  EXPECT_EQ(0, window->SetMPWindow(&request));  // once
  TDispWindow display = {};
  EXPECT_EQ(0, window->GetDisplayWindow(1, &display));
  EXPECT_EQ(1, window->SetMPWindow(&request));

  const TDispWindow d = {1, 2, 3, 4, 5, 6};
  const TCapWindow c = {7, 8, 9, 10, 11, 12};
  const TWinKey k = {-1, 2, -3, 4};
  ASSERT_EQ(ZU_OK, script->SetReadBack(1, &d, &c, &k));
  TCapWindow capture = {};
  TWinKey key = {};
  window->GetDisplayWindow(1, &display);
  window->GetCaptureWindow(1, &capture);
  window->GetWindowKey(1, &key);
  EXPECT_EQ(6, display.wVZoom);
  EXPECT_EQ(7, capture.wHStart);
  EXPECT_EQ(-3, key.wVStart);
  ASSERT_EQ(ZU_OK, script->SetReadBack(1, nullptr, nullptr, nullptr));
  window->GetDisplayWindow(1, &display);
  EXPECT_EQ(1366, display.wHEnd);
  // The composite output (2) and the OSD plane (3) take a scripted result too, once.
  EXPECT_EQ(ZU_E_INVALIDARG, script->SetNextResult(4, 1));
  ASSERT_EQ(ZU_OK, script->SetNextResult(2, 0));
  EXPECT_EQ(0, window->SetCVBSOutWindow(&request));
  EXPECT_EQ(1, window->SetCVBSOutWindow(&request));
  _TOSDParameter osd;
  ASSERT_EQ(ZU_OK, script->SetNextResult(3, 0));
  EXPECT_EQ(0, window->SetOSDWindow(&osd));
  EXPECT_EQ(1, window->SetOSDWindow(&osd));
  EXPECT_EQ(ZU_OK, script->ClearRequests());
  EXPECT_EQ(0u, script->GetRequestCount());
}

TEST_F(Windows, TheWindowManagerKeepsTheStylesOfBothPictures) {
  TIWindowManager* manager = Get<TIWindowManager>("hyx.window.windowmanager");
  ASSERT_NE(nullptr, manager);
  EXPECT_EQ(0x90009u, manager->GetWindowStyle(0));
  EXPECT_EQ(0x90007u, manager->GetWindowStyle(1));
  manager->SetPIPStyle(0x1B);
  manager->SetMPStyle(0, 0x90004);
  EXPECT_EQ(0x9001Bu, manager->GetWindowStyle(1));
  EXPECT_EQ(0x90004u, manager->GetWindowStyle(0));
  uint32_t value = 40;
  EXPECT_EQ(1u, manager->SetScreen(0x64, &value));
  EXPECT_EQ(40u, manager->GetScreen(0x64));
  // The four screen values also by index (0 H size ... 3 V position), kept in 16 bits.
  for (uint8_t index = 0; index < 4; index++) {
    value = 0x10000u + 100u * index;
    EXPECT_EQ(1u, manager->SetScreen(index, &value));
    EXPECT_EQ(100u * index, manager->GetScreen(uint8_t(0x64 + index))) << int(index);
  }
  EXPECT_EQ(0u, manager->SetScreen(0x65, nullptr));
  EXPECT_EQ(100u, manager->GetScreen(0x65));
}

}  // namespace
}  // namespace systest
