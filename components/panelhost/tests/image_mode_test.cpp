// Image mode against the fake image controller's journal: the output selector's window codes, the
// arguments narrowed as the caller's words are, the custom windows (the caller's by pointer, the
// ones VexoSetImageSize builds kept by the library and read again after the entry returned), the
// way back to the live picture, the effect entries without the lock, what a missing module leaves,
// and a frame buffer's address from the simulated chip.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "hyxrt/hyx_display.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

const char kControllerMissing[] = "Client DisplayAPI FATAL: GetModule hyx.image failed";

class ImageMode : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(1, Start());
    void* out = nullptr;
    ASSERT_EQ(ZU_OK, GetModuleService()->GetModule("hyx.image", IID_TIImageController, &out));
    controller = static_cast<TIImageController*>(out);
    fake->ClearJournal();
  }
  void TearDown() override {
    if (ServiceTest()) {
      ServiceTest()->BlockModule("hyx.image", 0);
      ServiceTest()->BlockModule("hyx.sourcemanager", 0);
    }
    Client::TearDown();
  }
  // What the controller finds in the custom windows it keeps, as another module asks it now.
  std::vector<std::string> StyleChanged() {
    fake->ClearJournal();
    controller->ChangeImageStyle();
    std::vector<std::string> out = fake->Journal();
    fake->ClearJournal();
    return out;
  }

  TIImageController* controller = nullptr;
};

// Overwrites the stack below the caller, where a callee's locals lay.
__attribute__((noinline)) void ScribbleStack() {
  volatile uint8_t junk[8192];
  for (size_t i = 0; i < sizeof junk; i++) junk[i] = uint8_t(0xA5 ^ i);
}

std::string Pointer(const void* p) {
  char text[32];
  snprintf(text, sizeof text, "%p", p);
  return text;
}

TEST_F(ImageMode, EachEntryIsOneControllerCallUnderTheLockOnTheSelectedOutput) {
  const struct {
    const char* what;
    std::function<void(uint32_t sub)> call;
    std::string expected;  // "%s" is the window code
  } entries[] = {
      {"set image mode", [](uint32_t sub) { VexoSetImageMode(0, sub, 0x103C0, 0x2021C, 0x30780); },
       "image EnterImageMode %s 960 540 1920 none"},
      {"show image", [](uint32_t sub) { VexoShowImage(0, sub, 0x00C01230); }, "image ShowImage %s 0xC01230 0 0 0 0"},
      {"show masked image", [](uint32_t sub) { VexoShowMaskImage(0, sub, 0x00801000, 0x110, 0x210, 0x1F); },
       "image ShowImage %s 0x801000 1 16 16 31"},
      {"buffer address", [](uint32_t sub) { VexoGetBufferAddr(0, sub, 7); }, "image GetImageBufAddr %s"},
      {"leave image mode", [](uint32_t sub) { VexoClearImageMode(0, sub); }, "image ExitImageMode %s"},
  };
  const struct {
    uint32_t sub;
    const char* code;
  } outputs[] = {{0, "0x50000"}, {1, "0x50001"}, {2, "0x50001"}, {0xFF, "0x50001"}, {0x100, "0x50000"}};
  for (const auto& e : entries) {
    for (const auto& o : outputs) {
      SCOPED_TRACE(std::string(e.what) + " sub " + std::to_string(o.sub));
      fake->ClearJournal();
      e.call(o.sub);
      char expected[128];
      snprintf(expected, sizeof expected, e.expected.c_str(), o.code);
      EXPECT_EQ(std::vector<std::string>{expected}, Calls());
      EXPECT_EQ(0, hyx_vexo_sem_held());
    }
  }
}

TEST_F(ImageMode, TheBufferAddressIsTheControllers) {
  EXPECT_EQ(0x00800000u, VexoGetBufferAddr(0, 0, 1));
  EXPECT_EQ(0x00C00000u, VexoGetBufferAddr(0, 1, 0));
  ServiceTest()->BlockModule("hyx.image", 1);
  EXPECT_EQ(0u, VexoGetBufferAddr(0, 1, 0));
}

TEST_F(ImageMode, TheImageQualityModeAndLoadImage) {
  VexoEnableImageQMode(0, 0x100);  // the low byte counts
  VexoEnableImageQMode(0, 1);
  EXPECT_EQ((std::vector<std::string>{"image SetImageQStatus 0", "image SetImageQStatus 1"}), Calls());
  EXPECT_EQ(1, controller->GetImageQStatus());

  // Loading touches neither a component nor the chip, and leaves the lock free.
  fake->ClearJournal();
  ClearTrace();
  VexoLoadImage(0, 1, 2, 3);
  EXPECT_TRUE(Trace().empty());
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(ImageMode, EntriesAreTracedUnderTheirNamesTheMaskedOneAsThePlainOne) {
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_FINE;
  const struct {
    const char* traced;
    std::function<void()> call;
  } cases[] = {
      {"VexoGetBufferAddr", [] { VexoGetBufferAddr(0, 0, 0); }},
      {"VexoSetImageMode", [] { VexoSetImageMode(0, 0, 1, 1, 1); }},
      {"VexoSetImageModeWithCustWin", [] { VexoSetImageModeWithCustWin(0, 0, 1, 1, 1, nullptr); }},
      {"VexoSetImageSize", [] { VexoSetImageSize(0, 0, 0, 0, 1, 1, 1, 1, 1); }},
      {"VexoClearImageMode", [] { VexoClearImageMode(0, 0); }},
      {"VexoShowImage", [] { VexoShowImage(0, 0, 0x1000); }},
      {"VexoShowImage", [] { VexoShowMaskImage(0, 0, 0x1000, 1, 2, 3); }},
      {"VexoEnableImageQMode", [] { VexoEnableImageQMode(0, 1); }},
      {"VexoLoadImage", [] { VexoLoadImage(0, 0, 0, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.traced);
    LogCapture logs;
    c.call();
    EXPECT_EQ((std::vector<std::string>{std::string("client.h DisplayAPI FINE: ") + c.traced + " IN",
                                        std::string("client.h DisplayAPI FINE: ") + c.traced + " OUT"}),
              logs.Stop());
  }
  // The effect entries and the frame-buffer read have no trace.
  LogCapture logs;
  uint16_t parameters[6] = {};
  Switch_start_effect(EFFECT_FADE, parameters);
  uint32_t address = 0;
  VexoGetFBAddr(0, 0, 0, &address);
  EXPECT_TRUE(logs.Stop().empty());
}

// The window VexoSetImageSize builds: records 0 and 1 the outer area, 2 to 5 the picture, from the
// same corner, the ends summed in 16 bits.
TEST_F(ImageMode, TheImageSizeWindowHasTheOuterAreaThenThePicture) {
  const struct {
    int32_t x, y;
    uint32_t width, height, outerWidth, outerHeight, pitch;
    const char* entered;  // EnterImageMode's arguments after the window code
  } cases[] = {
      {100, 50, 720, 480, 960, 540, 1920,
       "720 480 1920 100,1060,50,590/100,1060,50,590/100,820,50,530/100,820,50,530/100,820,50,530/100,820,50,530"},
      // The outer size equal to the picture's: six equal rectangles.
      {0, 0, 960, 540, 960, 540, 1920,
       "960 540 1920 0,960,0,540/0,960,0,540/0,960,0,540/0,960,0,540/0,960,0,540/0,960,0,540"},
      // A corner left of and above the screen.
      {-16, -8, 32, 16, 64, 24, 64,
       "32 16 64 -16,48,-8,16/-16,48,-8,16/-16,16,-8,8/-16,16,-8,8/-16,16,-8,8/-16,16,-8,8"},
      // Only the low 16 bits of each word count; the ends wrap as 16-bit sums.
      {0x18000, 0x7FF0, 0x10020, 0x20010, 0x30040, 0x40020, 0x50100,
       "32 16 256 -32768,-32704,32752,-32752/-32768,-32704,32752,-32752/-32768,-32736,32752,-32768/"
       "-32768,-32736,32752,-32768/-32768,-32736,32752,-32768/-32768,-32736,32752,-32768"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered);
    fake->ClearJournal();
    VexoSetImageSize(0, 1, c.x, c.y, c.width, c.height, c.outerWidth, c.outerHeight, c.pitch);
    EXPECT_EQ(std::vector<std::string>{std::string("image EnterImageMode 0x50001 ") + c.entered}, Calls());
  }
}

TEST_F(ImageMode, TheImageSizeWindowIsReadAgainAfterTheEntryReturnedOnePerOutput) {
  VexoSetImageSize(0, 0, 10, 20, 100, 50, 200, 80, 400);
  ScribbleStack();
  const std::string main = "0x50000 10,210,20,100/10,210,20,100/10,110,20,70/10,110,20,70/10,110,20,70/10,110,20,70";
  EXPECT_EQ(std::vector<std::string>{"image ChangeImageStyle " + main}, StyleChanged());

  // The sub picture's window is its own: the main picture's stays as it was.
  VexoSetImageSize(0, 3, 0, 0, 64, 32, 64, 32, 128);
  ScribbleStack();
  const std::string sub = "0x50001 0,64,0,32/0,64,0,32/0,64,0,32/0,64,0,32/0,64,0,32/0,64,0,32";
  EXPECT_EQ((std::vector<std::string>{"image ChangeImageStyle " + main, "image ChangeImageStyle " + sub}),
            StyleChanged());

  // A new size for the main picture replaces its window; other entries in between leave it.
  VexoSetImageSize(0, 0, 1, 2, 3, 4, 5, 6, 7);
  VexoSetImageMode(0, 2, 8, 8, 8);  // the sub picture without a window now
  VexoShowImage(0, 0, 0x1000);
  ScribbleStack();
  EXPECT_EQ((std::vector<std::string>{"image ChangeImageStyle 0x50000 1,6,2,8/1,6,2,8/1,4,2,6/1,4,2,6/1,4,2,6/1,4,2,6",
                                      "image ChangeImageStyle 0x50001 none"}),
            StyleChanged());
}

TCustomWindow Custom(TWindow outer, TWindow inner) {
  TCustomWindow window = {};
  window.window[0] = outer;
  window.window[1] = inner;
  for (int i = 2; i < 6; i++) window.window[i] = {int16_t(i), int16_t(10 + i), int16_t(20 + i), int16_t(30 + i)};
  return window;
}

TEST_F(ImageMode, ACustomWindowEntersOnlyWhenItsSecondRectangleLiesInsideTheFirst) {
  const TWindow outer = {-100, 1000, -50, 500};
  const struct {
    const char* what;
    TWindow inner;
    bool entered;
  } cases[] = {
      {"inside", {0, 900, 0, 400}, true},
      {"equal", outer, true},
      {"left of it", {-101, 900, 0, 400}, false},
      {"right of it", {0, 1001, 0, 400}, false},
      {"above it", {0, 900, -51, 400}, false},
      {"below it", {0, 900, 0, 501}, false},
      {"larger", {-200, 2000, -100, 1000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCustomWindow window = Custom(outer, c.inner);
    fake->ClearJournal();
    LogCapture logs;
    VexoSetImageModeWithCustWin(0, 1, 0x10280, 360, 1280, &window);
    EXPECT_TRUE(logs.Stop().empty());
    if (c.entered) {
      char expected[256];
      snprintf(expected, sizeof expected,
               "image EnterImageMode 0x50001 640 360 1280 -100,1000,-50,500/%d,%d,%d,%d/2,12,22,32/3,13,23,33/"
               "4,14,24,34/5,15,25,35",
               c.inner.wHStart, c.inner.wHEnd, c.inner.wVStart, c.inner.wVEnd);
      EXPECT_EQ(std::vector<std::string>{expected}, Calls());
    } else {
      EXPECT_TRUE(Calls().empty());
    }
    VexoClearImageMode(0, 1);  // the window goes out of scope: the controller must forget it
  }
  fake->ClearJournal();
  VexoSetImageModeWithCustWin(0, 0, 1, 1, 1, nullptr);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ImageMode, TheCallersCustomWindowIsHandedOnItselfNotACopy) {
  TCustomWindow window = Custom({0, 100, 0, 100}, {10, 90, 10, 90});
  VexoSetImageModeWithCustWin(0, 0, 100, 100, 200, &window);
  window.window[5] = {7, 8, 9, 10};
  EXPECT_EQ(std::vector<std::string>{"image ChangeImageStyle 0x50000 0,100,0,100/10,90,10,90/2,12,22,32/"
                                     "3,13,23,33/4,14,24,34/7,8,9,10"},
            StyleChanged());
  VexoClearImageMode(0, 0);
}

TEST_F(ImageMode, LeavingImageModeHasTheOutputsDeviceApplyItsSignalAgain) {
  fake->SetSignal("parvo", 0x20006);
  fake->SetSignal("mpeg", 0x20014);
  fake->SetOutput(0, "mpeg");
  fake->SetOutput(1, "parvo");
  const struct {
    uint32_t sub;
    std::vector<std::string> calls;
  } cases[] = {
      {0, {"image ExitImageMode 0x50000", "device.mpeg SetSignal 0x20014"}},
      {1, {"image ExitImageMode 0x50001", "device.parvo SetSignal 0x20006"}},
      {2, {"image ExitImageMode 0x50001", "device.parvo SetSignal 0x20006"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub);
    fake->ClearJournal();
    VexoClearImageMode(0, c.sub);
    EXPECT_EQ(c.calls, Calls());
  }

  // An output without a device leaves image mode and touches no device.
  fake->SetOutput(1, "");
  fake->ClearJournal();
  VexoClearImageMode(0, 1);
  EXPECT_EQ(std::vector<std::string>{"image ExitImageMode 0x50001"}, Calls());
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(ImageMode, WithoutTheSourceManagerImageModeIsNotLeft) {
  fake->SetOutput(0, "mpeg");
  VexoSetImageMode(0, 0, 960, 540, 1920);
  ServiceTest()->BlockModule("hyx.sourcemanager", 1);
  fake->ClearJournal();
  LogCapture logs;
  VexoClearImageMode(0, 0);
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI FATAL: get hyx.device.sourcemanager failed"}, logs.Stop());
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(std::vector<std::string>{"image ChangeImageStyle 0x50000 none"}, StyleChanged());
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(ImageMode, WithoutTheControllerEachEntryLogsAndDoesNothing) {
  fake->SetOutput(0, "mpeg");
  ServiceTest()->BlockModule("hyx.image", 1);
  uint16_t parameters[6] = {};
  TCustomWindow window = Custom({0, 10, 0, 10}, {0, 10, 0, 10});
  const struct {
    const char* what;
    std::function<void()> call;
    const char* logged;
  } cases[] = {
      {"buffer address", [] { EXPECT_EQ(0u, VexoGetBufferAddr(0, 0, 0)); }, kControllerMissing},
      {"set image mode", [] { VexoSetImageMode(0, 0, 1, 1, 1); }, kControllerMissing},
      {"custom window", [&] { VexoSetImageModeWithCustWin(0, 0, 1, 1, 1, &window); }, kControllerMissing},
      {"image size", [] { VexoSetImageSize(0, 0, 0, 0, 1, 1, 1, 1, 1); }, kControllerMissing},
      {"leave image mode", [] { VexoClearImageMode(0, 0); }, "Client DisplayAPI FATAL: get hyx.image failed"},
      {"show", [] { VexoShowImage(0, 0, 0x1000); }, kControllerMissing},
      {"show masked", [] { VexoShowMaskImage(0, 0, 0x1000, 1, 2, 3); }, kControllerMissing},
      {"quality mode", [] { VexoEnableImageQMode(0, 1); }, kControllerMissing},
      {"start effect", [&] { Switch_start_effect(EFFECT_MAZE, parameters); }, kControllerMissing},
      {"out effect", [&] { Switch_out_effect(EFFECT_MAZE, parameters); }, kControllerMissing},
      {"in effect", [&] { Switch_in_effect(EFFECT_MAZE, parameters); }, kControllerMissing},
      {"end effect", [&] { Switch_end_effect(EFFECT_MAZE, parameters); }, kControllerMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake->ClearJournal();
    LogCapture logs;
    c.call();
    EXPECT_EQ(std::vector<std::string>{c.logged}, logs.Stop());
    EXPECT_TRUE(Calls().empty());  // not even the device of the main picture
    EXPECT_EQ(0, hyx_vexo_sem_held());
  }
}

TEST_F(ImageMode, EffectEntriesHandTheirArgumentsOnWithoutTheLock) {
  uint16_t parameters[6] = {1, 2, 3, 4, 5, 6};
  const struct {
    void (*entry)(_tagEffect, uint16_t*);
    const char* phase;
  } phases[] = {{Switch_start_effect, "PicViewEffectStart"},
                {Switch_out_effect, "PicViewEffectOut"},
                {Switch_in_effect, "PicViewEffectIn"},
                {Switch_end_effect, "PicViewEffectEnd"}};
  for (const auto& p : phases) {
    for (_tagEffect effect : {EFFECT_MAZE, EFFECT_SEPIA, EFFECT_MONO, EFFECT_SLIDESHOW, EFFECT_FADE, _tagEffect(9)}) {
      SCOPED_TRACE(std::string(p.phase) + " " + std::to_string(effect));
      fake->ClearJournal();
      p.entry(effect, parameters);
      EXPECT_EQ(std::vector<std::string>{std::string("image ") + p.phase + " " + std::to_string(effect) + " " +
                                         Pointer(parameters) + " (unlocked)"},
                Calls());
    }
  }
  // A caller that holds the lock keeps holding it, once.
  hyx_vexo_sem_request();
  fake->ClearJournal();
  Switch_in_effect(EFFECT_MONO, nullptr);
  EXPECT_EQ(std::vector<std::string>{"image PicViewEffectIn 2 " + Pointer(nullptr)}, Calls());
  EXPECT_EQ(1, hyx_vexo_sem_held());
  hyx_vexo_sem_release();
}

// The address as the run-time library's own setter put it into the chip's registers.
TEST_F(ImageMode, AFrameBuffersAddressComesFromTheChip) {
  const struct {
    uint32_t index, address;
  } cases[] = {{0, 0x00123450}, {3, 0x0ABCDEF0}, {4, 0x00FFFFF0}, {8, 0x12345678}, {13, 0x00ABC000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ASSERT_EQ(1, hyxSetFBAddr(c.index, c.address));
    uint32_t address = 0;
    EXPECT_EQ(1u, VexoGetFBAddr(0, c.index + 0x100, 0xFFFFFFFF, &address));  // the low byte counts
    EXPECT_EQ(c.address, address);
  }
  // Past the last buffer: 1 all the same, the caller's word untouched.
  uint32_t address = 0xDEADBEEF;
  EXPECT_EQ(1u, VexoGetFBAddr(0, 21, 0, &address));
  EXPECT_EQ(0xDEADBEEFu, address);
  EXPECT_EQ(1u, VexoGetFBAddr(0, 0, 0, nullptr));
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

}  // namespace
}  // namespace paneltest
