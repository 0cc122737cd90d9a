// The MPEG video path's mode from a decoded format: the device calls in their order around the
// caller's display-clock handler and hook, the aspect code clamped, the path found on any output;
// the display switch, the timing read-back and the MPEG frame-rate and style maps.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

// Clock and Hook are plain functions that get no context, so they reach the running test's vector
// through this pointer. It is set in SetUp and null again after TearDown, and neither function
// checks it.
std::vector<std::string>* g_timeline = nullptr;
void Clock(int32_t on) { g_timeline->push_back("clock " + std::to_string(on)); }
void Hook() { g_timeline->push_back("hook"); }

class MpegPath : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(1, Start());
    g_timeline = &timeline;
    // Only device.mpeg calls enter the timeline, less the GetDeviceID, GetSignal and Activate
    // ones. GetStyle is not filtered out, which is why it appears in the expected lists.
    onCall = [this](const std::string& text) {
      if (text.rfind("device.mpeg", 0) == 0 && text.find("GetDeviceID") == std::string::npos &&
          text.find("GetSignal") == std::string::npos && text.find(" Activate") == std::string::npos)
        timeline.push_back(text);
    };
    fake->ClearJournal();
  }
  void TearDown() override {
    // The handlers go before g_timeline is nulled, since a late call would dereference null.
    // onCall captures this, so it must not outlive the fixture either.
    VexoSetMPEGDispClkHandler(nullptr, nullptr);
    onCall = nullptr;
    g_timeline = nullptr;
    Client::TearDown();
  }
  // The sizes are chosen so that each call shows which field fed it: DispHsize and DispVsize give
  // SetHTotal 0x780 and SetVTotal 0x438, while HSize and VSize give SetRefSize 0x780 0x440. The
  // MPEG totals 2200 and 1125 come out as 0x898 and 0x465.
  static tagMpegFormat Format() {
    tagMpegFormat f = {};
    f.HSize = 1920;
    f.VSize = 1088;
    f.DispHsize = 1920;
    f.DispVsize = 1080;
    f.AspectCode = 3;
    f.Framerate = 4;
    // Clock code 9 sits beside other set bits, and just SetProgressive 0x1 and SetMPEGCLKFreq 0x9
    // may come out of the word.
    f.Flags = tagMpegFormat::kProgressiveBit | (0x9u << tagMpegFormat::kClockShift) | 0x155;
    // Bit 8 must be dropped: 0x10A reaches the device as SetAFDStyle 0xA.
    f.AFD = 0x10A;
    f.Par = 0x00010001;
    f.MPEGHTotal = 2200;
    f.MPEGVTotal = 1125;
    f.PicDisplayInfo = {1, 2, 3, 4};
    return f;
  }
  std::vector<std::string> timeline;
};

// The part shared by the runs with and without handlers. The style is read here, before the signal
// is set again, but written only after it.
const std::vector<std::string> kApplied = {
    "device.mpeg SetAspectCode 0x3",     "device.mpeg SetPAR 0x10001",      "device.mpeg SetHTotal 0x780",
    "device.mpeg SetVTotal 0x438",       "device.mpeg SetRefSize 0x780 0x440", "device.mpeg SetProgressive 0x1",
    "device.mpeg SetFramerate 0x4",      "device.mpeg SetAFDStyle 0xA",     "device.mpeg SetMPEGCLKFreq 0x9",
    "device.mpeg SetMPEGHTotal 0x898",   "device.mpeg SetMPEGVTotal 0x465", "device.mpeg SetPicDispInfo 1 2 3 4",
    "device.mpeg GetStyle 0"};

TEST_F(MpegPath, AFormatIsAppliedThenTheSignalReappliedBetweenTheClockHandlersCalls) {
  fake->SetOutput(0, "mpeg");
  VexoSetMPEGDispClkHandler(&Clock, &Hook);
  VexoSetVeltraProMode(0, 0x81, Format());
  std::vector<std::string> expected = kApplied;
  // The handler gets 0 before the signal is set and 1 after it, with the hook in between; the
  // style is written once the clock handler has had its second call.
  for (const char* step : {"clock 0", "device.mpeg SetSignal 0x0", "hook", "clock 1", "device.mpeg SetStyle 0 0x90004"})
    expected.push_back(step);
  EXPECT_EQ(expected, timeline);
  // This covers the calls the timeline filters out too: each must run under the lock, and the lock
  // must be free again at the end.
  for (const FakeCall& call : fake->Calls()) EXPECT_TRUE(call.locked) << call.text;
  EXPECT_EQ(0, hyx_vexo_sem_held());

  // Without handlers the signal is re-applied alone; the path on output 2 only still counts.
  VexoSetMPEGDispClkHandler(nullptr, nullptr);
  fake->SetOutput(0, "parvo");
  fake->SetOutput(2, "mpeg");
  timeline.clear();
  VexoSetVeltraMode(0, 0x81, Format());
  expected = kApplied;
  expected.push_back("device.mpeg SetSignal 0x0");
  expected.push_back("device.mpeg SetStyle 0 0x90004");
  EXPECT_EQ(expected, timeline);

  // No output shows the path: nothing, no log.
  fake->SetOutput(2, "");
  timeline.clear();
  LogCapture logs;
  VexoSetVeltraProMode(0, 0x81, Format());
  EXPECT_TRUE(timeline.empty());
  EXPECT_TRUE(logs.Stop().empty());
}

TEST_F(MpegPath, ANegativeAspectCodeSetsZeroButIsLoggedAsGiven) {
  fake->SetOutput(0, "mpeg");
  tagMpegFormat format = Format();
  format.AspectCode = -1;
  // Set before the capture starts, so that the INFO record checked below can be written.
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_INFO;
  LogCapture logs;
  VexoSetVeltraProMode(0, 0x81, format);
  std::vector<std::string> records = logs.Stop();
  EXPECT_EQ("device.mpeg SetAspectCode 0x0", timeline.at(0));
  // Fatal on purpose, because back() on an empty vector is undefined.
  ASSERT_FALSE(records.empty());
  EXPECT_NE(std::string::npos, records.back().find("AspectCode:-1, MPEGCLK:9")) << records.back();
}

TEST_F(MpegPath, TheDisplaySwitchClearsOrSetsTheReadyFlagOfEachPictureShowingThePath) {
  fake->SetOutput(0, "mpeg");
  fake->SetOutput(1, "mpeg");
  // Sources 1 and 5 switch nothing, 0x81 and 0x182 do. Two outputs show the path, hence two
  // identical calls per switch.
  const struct {
    uint32_t source, enable;
    std::vector<std::string> calls;
  } cases[] = {
      {5, 1, {}},
      {1, 1, {}},
      {0x81, 0, {"device.mpeg SetMpegReady 0x0", "device.mpeg SetMpegReady 0x0"}},
      {0x182, 1, {"device.mpeg SetMpegReady 0x1", "device.mpeg SetMpegReady 0x1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    timeline.clear();
    VexoVeltraProDisplayEnable(0, c.source, c.enable);
    EXPECT_EQ(c.calls, timeline);
  }
  // While the debug flag is set nothing is switched.
  VexoSetDebug(0, 1);
  timeline.clear();
  VexoVeltraProDisplayEnable(0, 0x81, 1);
  EXPECT_TRUE(timeline.empty());
  VexoSetDebug(0, 0);
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(MpegPath, TheTimingReadBackGivesTheMainPicturesRefreshRateOrZeros) {
  fake->SetOutput(0, "mpeg");  // the fake reports frame-rate item 0x3000B
  // Marker values: only RefreshRate may change for the main picture, so HFreq and Polarity must
  // keep theirs.
  TVexoTimingInfo timing = {0x1234, 0xFFFF, 0x5A};
  VexoGetCurrentTimingInfo(0, 0, &timing);
  EXPECT_EQ(60, timing.RefreshRate);
  EXPECT_EQ(0x1234u, timing.HFreq);
  EXPECT_EQ(0x5A, timing.Polarity);
  // Asking for picture 1 clears all three fields, including those the first call left alone.
  VexoGetCurrentTimingInfo(0, 1, &timing);
  EXPECT_EQ(0u, timing.HFreq);
  EXPECT_EQ(0, timing.RefreshRate);
  EXPECT_EQ(0, timing.Polarity);
  fake->SetOutput(0, "");
  // With the path on no output the structure is left as it was, so the refresh rate stays 8.
  timing = {7, 8, 9};
  VexoGetCurrentTimingInfo(0, 0, &timing);
  EXPECT_EQ(8, timing.RefreshRate);
}

TEST(MpegMaps, FrameRatesAndStylesOfTheMPEGPath) {
  // Code 0 gives 0, and the codes tried above 8 all fall back to 3, up to the largest 32-bit
  // value.
  const std::pair<uint32_t, uint32_t> rates[] = {{0, 0},       {1, 0x30000}, {4, 0x30003}, {6, 0x30007},
                                                 {8, 0x3000B}, {9, 3},       {12, 3},      {0xFFFFFFFF, 3}};
  for (const auto& r : rates) EXPECT_EQ(r.second, GetMpegCompatibleFrameRate(r.first)) << r.first;
  const uint32_t styles[] = {0x90001, 0x90007, 0x90007, 0x90001, 0, 0};
  for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(styles[i], GetMpegCompatibleStyle(i)) << i;
  EXPECT_EQ(0u, MapRefreshRate(60));
}

}  // namespace
}  // namespace paneltest
