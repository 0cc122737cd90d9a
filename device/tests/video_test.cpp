// The video module: the display start on its own thread and the slots it binds, the signal poll
// (device ids and decoded MPEG formats to signal codes, change detection, the DVI/HDMI check),
// input selection and the data-broadcast window, against the recording display client.
#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <cstring>

#include "VDLVideo.h"
#include "vdl_fixture.h"

namespace vdltest {
namespace {

class Video : public VdlTest {
 protected:
  static void Show(uint32_t window, uint32_t input, uint32_t channel) { SavedPath[window] = {input, 1, channel}; }
  // The A/V core's display callback: a decoded picture of w x h.
  static void Decode(uint32_t w, uint32_t h, bool progressive, uint32_t rate = 60, int32_t aspect = 3) {
    tagMpegFormat f = {};
    f.HSize = w;
    f.VSize = h;
    f.Framerate = rate;
    f.AspectCode = aspect;
    f.SetProgressiveSeq(progressive);
    ASSERT_EQ(VDLVideoExt.Slot[10](0, reinterpret_cast<uintptr_t>(&f), 0, 0, 0), VDL_OK);
    ASSERT_EQ(VDLVideoExt.Slot[9](0, 1, 0, 0, 0), VDL_OK);
  }
  static VDLSignalInfo Poll(uint32_t window, uint32_t* aspect = nullptr) {
    VDLSignalInfo info = {};
    uint32_t a = 0xEEEE;
    EXPECT_EQ(Disp_GetSignalInfo(window, &info, &a), VDL_OK);
    if (aspect) *aspect = a;
    return info;
  }
  // Disp_ApplySetting re-sends the ADC calibration every time: one "adcgain" per application.
  static size_t Applications() { return CallsOf("adcgain").size(); }
};

TEST_F(Video, StartUpBindsTheDynamicSlotsOnce) {
  const uint32_t panel = 4;
  ASSERT_EQ(VDLVideo.Init(reinterpret_cast<uintptr_t>(&panel), 0, 0, 0, 0), VDL_OK);
  const std::vector<std::string> calls = Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "clientinit ./Misc/database.Mvb 4");
  EXPECT_EQ(CallsOf("parvo"), (std::vector<std::string>{"parvo 255"}));
  EXPECT_EQ(CallsOf("bluescreen"), (std::vector<std::string>{"bluescreen 0 1"}));
  EXPECT_EQ(CallsOf("scaler"), (std::vector<std::string>{"scaler 6"}));
  EXPECT_EQ(calls[calls.size() - 2], "hotplug handler");
  EXPECT_EQ(calls.back(), "eqtoggle handler");

  struct Bound {
    VDLSlot slot, from;
  } bound[] = {
      {VDLVideo.SetContrast, VDLVideoPM.Slot[7 - 5]},       {VDLVideo.GetContrast, VDLVideoPM.Slot[8 - 5]},
      {VDLVideo.SetBrightness, VDLVideoPM.Slot[5 - 5]},     {VDLVideo.GetBrightness, VDLVideoPM.Slot[6 - 5]},
      {VDLVideo.SetSaturation, VDLVideoPM.Slot[11 - 5]},    {VDLVideo.GetSaturation, VDLVideoPM.Slot[12 - 5]},
      {VDLVideo.SetSharpness, VDLVideoPM.Slot[13 - 5]},     {VDLVideo.GetSharpness, VDLVideoPM.Slot[14 - 5]},
      {VDLVideo.SetHue, VDLVideoPM.Slot[9 - 5]},            {VDLVideo.GetHue, VDLVideoPM.Slot[10 - 5]},
      {VDLVideo.SetNoiseReduction, VDLVideoMisc.Slot[7 - 5]}, {VDLVideo.GetNoiseReduction, VDLVideoMisc.Slot[8 - 5]},
      {VDLVideo.SetBlackLevel, VDLVideoMisc.Slot[5 - 5]},   {VDLVideo.GetBlackLevel, VDLVideoMisc.Slot[6 - 5]},
      {VDLVideo.SetAspectRatio, VDLVideoMisc.Slot[9 - 5]},  {VDLVideo.GetAspectRatio, VDLVideoMisc.Slot[10 - 5]},
      {VDLVideo.SetScreen, VDLVideoSM.Slot[6 - 5]},         {VDLVideo.GetScreen, VDLVideoSM.Slot[7 - 5]},
      {VDLVideo.SetWindowColor, VDLVideoExt.Slot[3]},       {VDLVideo.SetScreenColor, VDLVideoExt.Slot[1]},
      {VDLVideo.SetDisplayEnable, VDLVideoExt.Slot[9]},     {VDLVideo.SetDTVMode, VDLVideoExt.Slot[10]},
      {VDLVideo.GetDispInfoUpdate, VDLVideoExt.Slot[12]},
  };
  for (size_t i = 0; i < sizeof bound / sizeof bound[0]; i++) {
    EXPECT_NE(bound[i].slot, nullptr) << i;
    EXPECT_EQ(bound[i].slot, bound[i].from) << i;
  }
  // Slots nobody fills stay empty for the toolkit's default.
  EXPECT_EQ(VDLVideo.SetAVOutMute, nullptr);
  EXPECT_EQ(VDLVideo.SetSignal, nullptr);

  // A second start (as a second VDL_Init makes it) starts nothing and touches no slot.
  const VDLVideo_t before = VDLVideo;
  ClearCalls();
  ASSERT_EQ(VDLVideo.Init(0, 0, 0, 0, 0), VDL_OK);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(std::memcmp(&before, &VDLVideo, sizeof before), 0);
  VDLVideo_Wait_init_thread_finish();  // returns at once
}

// The start runs its thread at real-time priority where the host allows it and at normal priority
// where it refuses (TV_NO_RT, or EPERM without the right to real-time scheduling).
TEST_F(Video, TheStartThreadRunsWhereverRealTimeIsRefused) {
  ASSERT_EQ(Disp_Init(nullptr), VDL_OK);
  EXPECT_EQ(vdl::InitThreadPolicy(), SCHED_OTHER);  // the tests run with TV_NO_RT
  EXPECT_NE(VDLVideo.SetContrast, nullptr);

  // Without TV_NO_RT: what the host gives a FIFO thread of priority 50 decides.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
  sched_param param = {};
  param.sched_priority = 50;
  pthread_attr_setschedparam(&attr, &param);
  pthread_t probe;
  const bool allowed = pthread_create(&probe, &attr, [](void*) -> void* { return nullptr; }, nullptr) == 0;
  if (allowed) pthread_join(probe, nullptr);
  pthread_attr_destroy(&attr);

  vdl::ResetVideo();
  const std::string saved = std::getenv("TV_NO_RT") ? std::getenv("TV_NO_RT") : "";
  unsetenv("TV_NO_RT");
  ASSERT_EQ(Disp_Init(nullptr), VDL_OK);
  if (!saved.empty()) setenv("TV_NO_RT", saved.c_str(), 1);
  EXPECT_EQ(vdl::InitThreadPolicy(), allowed ? SCHED_FIFO : SCHED_OTHER);
  EXPECT_NE(VDLVideo.SetContrast, nullptr);
}

TEST_F(Video, DecodedPicturesAndDeviceIdsBecomeSignalCodes) {
  Show(0, 113, 0);  // terrestrial digital
  struct Case {
    uint32_t w, h;
    bool p;
    uint32_t code;
  } digital[] = {
      {1920, 1080, true, 122}, {1440, 1080, false, 121}, {1920, 1088, false, 120}, {720, 480, false, 107},
      {704, 480, true, 115},   {544, 480, false, 105},   {480, 480, false, 129},   {480, 480, true, 128},
      {1280, 720, false, 3},   {1280, 720, true, 119},   {720, 576, false, 117},   {640, 480, false, 2},
      {352, 240, true, 109},   {320, 240, false, 2},     {800, 600, true, 3},
  };
  for (const Case& c : digital) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.p ? "p" : "i"));
    Decode(c.w, c.h, c.p, 30, 2);
    uint32_t aspect = 0;
    const VDLSignalInfo info = Poll(0, &aspect);
    EXPECT_EQ(info.Code, c.code);
    EXPECT_EQ(info.Width, c.w);
    EXPECT_EQ(info.Height, c.h);
    EXPECT_EQ(info.Progressive, c.p ? 1 : 0);
    EXPECT_EQ(aspect, 2u);
  }
  // Nothing decoded: code 1.
  ASSERT_EQ(VDLVideoExt.Slot[9](0, 0, 0, 0, 0), VDL_OK);
  EXPECT_EQ(Poll(0).Code, 1u);

  Show(0, 301, 1);  // composite: the device's id
  const struct {
    uint8_t id;
    uint32_t code;
  } analog[] = {{0xCF, 308}, {0x7F, 0}, {0x00, 2}, {0xFC, 202}, {0xE1, 319}, {0xFF, 329}, {0x42, 2}, {0xE8, 2}};
  for (const auto& a : analog) {
    Scripted().signal[0] = {a.id, 0, 1024, 768, 1, 70};
    uint32_t aspect = 9;
    const VDLSignalInfo info = Poll(0, &aspect);
    EXPECT_EQ(info.Code, a.code) << std::hex << int(a.id);
    EXPECT_EQ(info.FrameRate, 70);
    EXPECT_EQ(aspect, 0u);
  }
}

// A change of code or frame rate re-applies the signal's settings once; an unchanged signal never.
TEST_F(Video, EachSignalChangeIsAppliedOnce) {
  Show(0, 301, 1);
  Scripted().signal[0] = {0xD0, 0, 720, 480, 0, 60};  // 201
  Poll(0);
  EXPECT_EQ(Applications(), 1u);
  Poll(0);
  Poll(0);
  EXPECT_EQ(Applications(), 1u);
  Scripted().signal[0].FrameRate = 50;  // the rate alone
  Poll(0);
  EXPECT_EQ(Applications(), 2u);
  EXPECT_EQ(SavedSignal[0].VideoFormat, 201u);
  EXPECT_EQ(SavedSignal[0].RefreshRate, 50);

  // A new input forgets the signal (code 2): the next poll applies, unless the new input really
  // has no signal at the same rate.
  ASSERT_EQ(VDLVideo.SetInput(0, 1, 3, 0, 0), VDL_OK);
  EXPECT_EQ(SavedSignal[0].VideoFormat, 2u);
  Poll(0);
  EXPECT_EQ(Applications(), 3u);
  ASSERT_EQ(VDLVideo.SetInput(0, 1, 3, 0, 0), VDL_OK);
  Scripted().signal[0] = {0x00, 0, 0, 0, 0, 50};  // no signal, same rate
  Poll(0);
  EXPECT_EQ(Applications(), 3u);
}

uint32_t g_detections = 0;
VDL_RESULT CountDetection() {
  g_detections++;
  return VDL_OK;
}

TEST_F(Video, TheMainWindowsPollsOneSixElevenCheckForDvi) {
  g_detections = 0;
  VDLSwitch.DetectDVIHDMISource = CountDetection;
  Show(0, 501, 6);
  Show(1, 301, 1);
  std::vector<int> at;
  for (int poll = 1; poll <= 12; poll++) {
    Poll(1);  // the sub window's polls never count
    const uint32_t before = g_detections;
    Poll(0);
    if (g_detections != before) at.push_back(poll);
  }
  EXPECT_EQ(at, (std::vector<int>{1, 6, 11}));
}

TEST_F(Video, InputSelectionReachesTheClientByChannelCode) {
  const uint32_t codes[8] = {9, 1, 2, 4, 5, 7, 0x20, 0};
  for (uint32_t channel = 0; channel < 8; channel++) {
    ClearCalls();
    ASSERT_EQ(Disp_SetInput(0, 1, channel), VDL_OK);
    EXPECT_EQ(CallsOf("mpsource"), (std::vector<std::string>{"mpsource " + std::to_string(codes[channel]) + " 0 1"}));
  }
  const uint32_t panel = 5;
  ASSERT_EQ(Disp_Init(&panel), VDL_OK);
  ClearCalls();
  ASSERT_EQ(Disp_SetInput(1, 1, 4), VDL_OK);
  EXPECT_EQ(CallsOf("pipsource"), (std::vector<std::string>{"pipsource 5 1 5"}));  // aspect 1, panel 5
  EXPECT_EQ(SavedSignal[1].VideoFormat, 2u);
  EXPECT_EQ(Disp_SetInput(2, 1, 4), VDL_BAD_PARAMETER);
}

TEST_F(Video, WindowAndColourTemperatureSlots) {
  ClearCalls();
  EXPECT_EQ(VDLVideo.SetWinOnOff(0, 1, 0, 0, 0), VDL_OK);
  EXPECT_EQ(VDLVideo.SetWinOnOff(1, 0, 0, 0, 0), VDL_OK);
  EXPECT_TRUE(CallsOf("mpsource").empty());
  EXPECT_EQ(VDLVideo.SetWinOnOff(0, 0, 0, 0, 0), VDL_OK);
  EXPECT_EQ(CallsOf("mpsource"), (std::vector<std::string>{"mpsource 0 0 0"}));
  uint32_t temp = 7;
  EXPECT_EQ(VDLVideo.SetColorTemp(1, 2, 0, 0, 0), VDL_NOT_SUPPORTED);
  EXPECT_EQ(VDLVideo.GetColorTemp(1, reinterpret_cast<uintptr_t>(&temp), 0, 0, 0), VDL_NOT_SUPPORTED);
  EXPECT_EQ(temp, 7u);
  uintptr_t address = 1;
  EXPECT_EQ(VDLVideo.GetBufferAddr(0, 0, reinterpret_cast<uintptr_t>(&address), 0, 0), VDL_FAILED);
  EXPECT_EQ(address, 0u);
  Scripted().buffer = 0x1000;
  EXPECT_EQ(VDLVideo.GetBufferAddr(0, 0, reinterpret_cast<uintptr_t>(&address), 0, 0), VDL_OK);
  EXPECT_EQ(address, 0x1000u);
}

TEST_F(Video, TheDataBroadcastWindow) {
  struct StatusQuery {
    StatusQuery() { VDL_SetBMLStatusQuery(FakeBMLStatus); }
    ~StatusQuery() { VDL_SetBMLStatusQuery(nullptr); }
  } query;
  Show(0, 113, 0);
  SavedSignal[0].VideoFormat = 122;
  VexoBMLArea full = {0, 0, 960, 0, 540, 960, 540};
  EXPECT_EQ(VDLVideo.SetBMLVideoWindow(0, reinterpret_cast<uintptr_t>(&full), 3, 0, 0), VDL_OK);
  EXPECT_TRUE(CallsOf("bml").empty());
  VexoBMLArea empty = full;
  empty.ViewWidth = 0;
  EXPECT_EQ(VDLVideo.SetBMLVideoWindow(1, reinterpret_cast<uintptr_t>(&empty), 3, 0, 0), VDL_BAD_PARAMETER);
  EXPECT_TRUE(CallsOf("logicalwindow").empty());

  // The full view while the browser's video shows: on, off, on.
  for (int i = 0; i < 3; i++) EXPECT_EQ(VDLVideo.SetBMLVideoWindow(1, reinterpret_cast<uintptr_t>(&full), 3, 0, 0), VDL_OK);
  EXPECT_EQ(CallsOf("bml"), (std::vector<std::string>{"bml 1", "bml 0", "bml 1"}));
  // A digital picture is covered black while its window moves, then uncovered.
  EXPECT_EQ(CallsOf("cover").size(), 6u);
  EXPECT_EQ(CallsOf("cover")[0], "cover 0 4278190080");
  EXPECT_EQ(CallsOf("cover")[1], "cover 0 0");

  // A part of the view: always on.
  ClearCalls();
  VexoBMLArea part = {0, 10, 480, 10, 270, 960, 540};
  EXPECT_EQ(VDLVideo.SetBMLVideoWindow(1, reinterpret_cast<uintptr_t>(&part), 3, 0, 0), VDL_OK);
  EXPECT_EQ(CallsOf("bml"), (std::vector<std::string>{"bml 1"}));
  EXPECT_EQ(CallsOf("logicalwindow"), (std::vector<std::string>{"logicalwindow 1 3 480 270"}));
}

TEST_F(Video, TheDataBroadcastWindowFollowsTheInstalledVideoAnswer) {
  Show(0, 113, 0);
  VexoBMLArea full = {0, 0, 960, 0, 540, 960, 540};
  // No host installed: the browser reported nothing and its video shows.
  VDL_SetBMLStatusQuery(nullptr);
  EXPECT_EQ(VDLVideo.SetBMLVideoWindow(1, reinterpret_cast<uintptr_t>(&full), 3, 0, 0), VDL_OK);
  EXPECT_EQ(CallsOf("bml"), (std::vector<std::string>{"bml 1"}));
  ClearCalls();
  // The host says its video status is 1 (no video): the full view stays off.
  VDL_SetBMLStatusQuery(FakeBMLStatus);
  Scripted().bml_status = 0;
  Scripted().bml_video_status = 1;
  EXPECT_EQ(VDLVideo.SetBMLVideoWindow(1, reinterpret_cast<uintptr_t>(&full), 3, 0, 0), VDL_OK);
  EXPECT_EQ(VDLVideo.SetBMLVideoWindow(1, reinterpret_cast<uintptr_t>(&full), 3, 0, 0), VDL_OK);
  EXPECT_EQ(CallsOf("bml"), (std::vector<std::string>{"bml 0", "bml 0"}));
  VDL_SetBMLStatusQuery(nullptr);
}

TEST_F(Video, TheStillPlaneScalerFollowsTheCaptureWidth) {
  for (uint16_t width : {1280, 1600, 1920}) {
    ClearCalls();
    Scripted().window[8].Width = width;
    ASSERT_EQ(VDLVideo.SetBMLStillPlaneMode(720, 480, 1920, 126, 0), VDL_OK);
    const std::vector<std::string> writes = CallsOf("writereg");
    if (width == 1280) {
      EXPECT_EQ(writes, (std::vector<std::string>{"writereg 10 15 255 27", "writereg 10 16 63 2", "writereg 10 17 255 128",
                                                  "writereg 10 18 63 2"}));
    } else if (width == 1600) {
      EXPECT_TRUE(writes.empty());
    } else {
      EXPECT_EQ(writes, (std::vector<std::string>{"writereg 10 15 255 127", "writereg 10 16 63 1",
                                                  "writereg 10 17 255 198", "writereg 10 18 63 1"}));
    }
    EXPECT_EQ(CallsOf("imagemode"), (std::vector<std::string>{"imagemode 1 960 540 1920"}));
  }
}

}  // namespace
}  // namespace vdltest
