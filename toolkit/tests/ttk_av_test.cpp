// A/V control against a recording A/V core and display layer: the wrappers' calls, the PID records
// of the full start and stop, the audio switch and data-broadcast play, the component lookup, and
// the video-format report read on a clock whose sleeps pass at once.
#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "platform/clock.h"
#include "ttk_avinput.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

// Stands in for a query that reports a received PMT. The full-stop test installs either this or
// null, and null counts as no PMT.
uint8_t PmtReceived() { return 1; }

// Each test begins with a cleared sysInfo on source 113, default scripted answers, a recording
// display layer and a freshly initialised A/V module. Playing and Default read back the two sets
// of PID records, the playing and the default ones, which the starts and stops change in different
// ways.
class AvControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_level_ = trace_levels[TTK_TRACE_MODULE];
    std::memset(&sysInfo, 0, sizeof sysInfo);
    sysInfo.CurSrcID = 113;
    ttkfake::Scripted() = ttkfake::Script{};
    ttkfake::InstallDisplayLayer();
    TTK_BG_InitServiceList();
    ASSERT_EQ(0u, TTK_AV_Init(0, 1));
    // TTK_AV_Init itself calls the core, so the record is emptied here to keep those calls out of
    // each test's expectations.
    ttkfake::Reset();
  }
  void TearDown() override {
    // Takes away the query that the full-stop test may have left installed; it would otherwise
    // change the answer for a missing PID from 24 to 4502 in later tests.
    ttk::SetPmtReceivedQuery(nullptr);
    ttkfake::RemoveDisplayLayer();
    TTK_BG_InitServiceList();
    std::memset(&sysInfo, 0, sizeof sysInfo);
    ttkfake::Scripted() = ttkfake::Script{};
    ttkfake::Reset();
    trace_levels[TTK_TRACE_MODULE] = saved_level_;
  }
  // Hands the result back instead of checking it, because several tests expect 24 or 4502 here.
  // The seed 0xDEAD shows up as the returned PID if the call wrote nothing.
  static uint32_t Playing(uint32_t kind, uint32_t* result = nullptr) {
    uint32_t pid = 0xDEAD;
    uint32_t r = Corv_Ttk_AV_Arib_GetCurrentPlayingPid(kind, &pid);
    if (result) *result = r;
    return pid;
  }
  // Unlike the playing PID, the default is expected to be readable at any time: after a stop the
  // call still succeeds and gives 0.
  static uint32_t Default(uint32_t kind) {
    uint32_t pid = 0xDEAD;
    EXPECT_EQ(0u, Corv_Ttk_AV_Arib_GetDefaultPid(kind, &pid));
    return pid;
  }
  int saved_level_ = 0;
};

TEST_F(AvControlTest, InitStartsTheCoreAndInstallsTheFormatReport) {
  // Leaves PIDs and a dual-mono mode of 2 behind, so that the zeros and the mode of 1 found after
  // the second initialisation prove that it resets them.
  Corv_Ttk_AV_Start(0, 0x111, 0x112, 0);
  ASSERT_EQ(0u, Corv_Ttk_AV_ConfigureDualMonoMode(0, 2));
  ttkfake::Reset();
  ASSERT_EQ(0u, TTK_AV_Init(3, 4));
  // 256 is also the information id that the format-report tests pass to MpegDisplayCallback.
  EXPECT_EQ((Calls{"StreamhubInit 3 4", "InstallInfoCallback 256"}), ttkfake::Calls());
  EXPECT_TRUE(ttkfake::Scripted().info_callback == MpegDisplayCallback);
  EXPECT_EQ(0u, Default(0));
  EXPECT_EQ(0u, Default(1));
  uint32_t mode = 0;
  EXPECT_EQ(0u, Corv_Ttk_AV_GetConfigureDualMonoMode(0, &mode));
  EXPECT_EQ(1u, mode);
}

TEST_F(AvControlTest, WrappersPassTheirWordsToTheCore) {
  struct Case {
    const char* what;
    uint32_t (*call)();
    uint32_t result;
    Calls calls;
  };
  // The expected lines show what the wrappers drop or add: StartPCR's 7 and 8 do not arrive, 0x1FF
  // is recorded in decimal as 511, and the video and audio starts carry a 2 that the caller never
  // gave. The lambdas capture nothing, which lets them convert to plain function pointers.
  const Case cases[] = {
      {"start video", [] { return TTK_AV_StartVideo(0, 0x100); }, 0, {"StartVideo 0 2 0x100"}},
      {"stop video", [] { return TTK_AV_StopVideo(1); }, 0, {"StopVideo 1"}},
      {"start audio", [] { return TTK_AV_StartAudio(0, 0x110, 3); }, 0, {"StartAudio 0 2 0x110 3"}},
      {"stop audio", [] { return TTK_AV_StopAudio(0, 5); }, 0, {"StopAudio 0 5"}},
      {"start PCR", [] { return TTK_AV_StartPCR(0, 0x1FF, 7, 8); }, 0, {"StartPCR 0 511"}},
      {"stop PCR", [] { return TTK_AV_StopPCR(); }, 0, {"StopPCR"}},
      {"PCR, video, audio", [] { return TTK_AV_StartPCRVideoAudio(0, 0x1FF, 0x100, 0x110); }, 0,
       {"StartPCR 0 511", "StartVideo 0 2 0x100", "StartAudio 0 2 0x110 0"}},
      {"pause", [] { return TTK_AV_PauseVideo(0, 1); }, 0, {"PauseVideo"}},
      {"resume", [] { return TTK_AV_PauseVideo(0, 0); }, 0, {"ResumeVideo"}},
      {"output mode", [] { return TTK_AV_SetAudioOutMode(3); }, 0, {"SetAudioOutMode 3"}},
      {"output mode refused", [] { return TTK_AV_SetAudioOutMode(4); }, 5, {"SetAudioOutMode 4"}},
      {"frames", [] {
         // Both words start out opposite to the expected 1 and 0, so an output that was never
         // written ends in 99.
         int video = 0, audio = 1;
         uint32_t r = TTK_AV_CheckData(0, &video, &audio);
         return r == 0 && video == 1 && audio == 0 ? 0u : 99u;
       }, 0, {"CheckData 0"}},
      {"clip play", [] { return Corv_TTK_AV_AudioClipPlay(nullptr, 4); }, 7, {"AudioClipPlay 4"}},
      {"clip pause", [] { return Corv_TTK_AV_AudioClipPause(); }, 0, {"AudioClipPause 1"}},
      {"clip resume", [] { return Corv_TTK_AV_AudioClipResume(); }, 0, {"AudioClipPause 0"}},
      {"clip stop", [] { return Corv_TTK_AV_AudioClipStop(); }, 0, {"AudioClipStop"}},
      {"player callback", [] { return Corv_TTK_AV_AudioClipRegisterCallback([](int, int) {}); }, 0,
       {"AudioRegistPlayerCallback set"}},
  };
  for (const Case& c : cases) {
    ttkfake::Reset();
    // The call has to come before the record is read, hence two separate checks.
    EXPECT_EQ(c.result, c.call()) << c.what;
    EXPECT_EQ(c.calls, ttkfake::Calls()) << c.what;
  }
  // The core's 3 comes back from the pause wrapper as 1, so callers learn that it failed but not
  // why.
  ttkfake::Scripted().pause_result = 3;
  EXPECT_EQ(1u, TTK_AV_PauseVideo(0, 1));
  ttkfake::Scripted().start_audio_result = 1;
  EXPECT_EQ(1u, TTK_AV_StartPCRVideoAudio(0, 0x1FF, 0x100, 0x110)) << "the audio start's answer";
  uint32_t result = 0;
  EXPECT_EQ(0u, Playing(1, &result)) << "the combined start records nothing";
  // 24 is the answer when no PID is playing and no PMT has been reported. No query is installed in
  // this test.
  EXPECT_EQ(24u, result);
  // These two wrappers are judged by the message they print, so standard output is captured around
  // them.
  testing::internal::CaptureStdout();
  EXPECT_EQ(0u, TTK_AV_SetupMPEGStatusCallback());
  EXPECT_EQ(0u, TTK_AV_SetAVSyncOn());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("Oh......FIX ME.Corv_Streamhub_SetupMPEGStatusCallback is not supported."));
  EXPECT_NE(std::string::npos, out.find("Oh......FIX ME.Corv_Streamhub_SetAVSyncOn not supported."));
}

TEST_F(AvControlTest, FullStartRecordsBothPidsWhateverTheCoreSaid) {
  struct Case {
    int video_result, audio_result;
    uint32_t result;
  };
  // The overall result follows the audio start alone: a refused video start with accepted audio
  // gives 0, the reverse gives 1. Audio is started even after video was refused.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{0, 1, 1}, Case{1, 1, 1}}) {
    ttkfake::Scripted().start_video_result = c.video_result;
    ttkfake::Scripted().start_audio_result = c.audio_result;
    // Empties the recorded calls but keeps the script, so the two results set just above still
    // apply.
    ttkfake::Reset();
    // The last argument, 9, does not reach the core: the audio start is recorded with 0 in its
    // place.
    EXPECT_EQ(c.result, Corv_Ttk_AV_Start(0, 0x111, 0x112, 9)) << c.video_result << c.audio_result;
    EXPECT_EQ((Calls{"StartVideo 0 2 0x111", "StartAudio 0 2 0x112 0"}), ttkfake::Calls());
    uint32_t result = 99;
    EXPECT_EQ(0x111u, Playing(0, &result));
    EXPECT_EQ(0u, result);
    EXPECT_EQ(0x112u, Playing(1, &result));
    EXPECT_EQ(0u, result);
    EXPECT_EQ(0x111u, Default(0));
    EXPECT_EQ(0x112u, Default(1));
    EXPECT_EQ(0x112u, Default(7)) << "any kind but 0 is audio";
  }
}

TEST_F(AvControlTest, FullStopClearsThePidsAndTellsAMissingPmtFromAMissingStream) {
  struct Case {
    TVInputSrcID source;
    bool pmt_received;
    Calls calls;
    uint32_t result;
  };
  // The source decides which decoders are stopped: 113 and 155 stop audio and then video, 301 and
  // 111 stop video alone. The PMT query decides what a later question for the playing PID answers,
  // 24 without a PMT and 4502 with one.
  const Case cases[] = {
      {113, false, {"StopAudio 0 0", "StopVideo 0"}, 24},
      {155, true, {"StopAudio 0 0", "StopVideo 0"}, 4502},
      {301, false, {"StopVideo 0"}, 24},  // no audio decoder runs for a video input
      {111, true, {"StopVideo 0"}, 4502},
  };
  for (const Case& c : cases) {
    // Starts again for each case, so that there are PIDs for the stop to clear. The source is
    // changed only afterwards, which leaves the stop as the one call that sees it.
    ASSERT_EQ(0u, Corv_Ttk_AV_Start(0, 0x111, 0x112, 0));
    sysInfo.CurSrcID = c.source;
    ttk::SetPmtReceivedQuery(c.pmt_received ? PmtReceived : nullptr);  // the base library has none
    ttkfake::Reset();
    EXPECT_EQ(0u, Corv_Ttk_AV_Stop(0, 0));
    EXPECT_EQ(c.calls, ttkfake::Calls()) << c.source;
    for (uint32_t kind : {0u, 1u}) {
      uint32_t result = 0;
      EXPECT_EQ(0u, Playing(kind, &result));
      EXPECT_EQ(c.result, result) << c.source;
      EXPECT_EQ(0u, Default(kind));
    }
  }
}

TEST_F(AvControlTest, AudioSwitchMovesThePlayingPidAndAudioStopTheDefault) {
  ASSERT_EQ(0u, Corv_Ttk_AV_Start(0, 0x111, 0x112, 0));
  ttkfake::Scripted().start_audio_result = 1;
  // The full start records its PIDs even when refused, but the audio switch records only on
  // success, so 0x112 remains the playing PID here.
  EXPECT_EQ(1u, Corv_Ttk_AV_StartAudio(0, 0x113, 0));
  EXPECT_EQ(0x112u, Playing(1)) << "a refused start records nothing";
  ttkfake::Scripted().start_audio_result = 0;
  ttkfake::Reset();
  EXPECT_EQ(0u, Corv_Ttk_AV_StartAudio(0, 0x113, 0));
  EXPECT_EQ((Calls{"StartAudio 0 2 0x113 0"}), ttkfake::Calls());
  EXPECT_EQ(0x113u, Playing(1));
  // A successful switch moves the playing PID to 0x113 and leaves the default at 0x112, the PID
  // from the full start.
  EXPECT_EQ(0x112u, Default(1));

  ttkfake::Reset();
  EXPECT_EQ(0u, Corv_Ttk_AV_StopAudio(0));
  EXPECT_EQ((Calls{"StopAudio 0 0"}), ttkfake::Calls());
  EXPECT_EQ(0x113u, Playing(1)) << "the playing audio PID stays";
  EXPECT_EQ(0u, Default(1));
  EXPECT_EQ(0x111u, Default(0));
  // Restores the default audio PID, which the stop above had cleared, so that the clearing by the
  // failing stop can be seen.
  ASSERT_EQ(0u, Corv_Ttk_AV_Start(0, 0x111, 0x112, 0));
  ttkfake::Scripted().stop_audio_result = 1;
  EXPECT_EQ(1u, Corv_Ttk_AV_StopAudio(0));
  EXPECT_EQ(0u, Default(1)) << "cleared even when the stop failed";
}

TEST_F(AvControlTest, PidByComponentTag) {
  // Each entry begins with its tag, followed by the stream type and the PID. The first and last
  // share tag 0x10, to show which one the lookup takes.
  ttkfake::Scripted().components = {{0x10, 2, 0x110, 0xB1}, {0x11, 15, 0x111, 0x03}, {0x10, 15, 0x999, 0x03}};
  ASSERT_EQ(0u, Corv_Ttk_AV_Start(0, 0x201, 0x202, 0));
  struct Case {
    uint32_t kind, tag;
    uint32_t result, pid;  // pid 0xDEAD: untouched
  };
  // Tag 0xFFFFFFFF asks for the default PID, and only there does the kind matter: kind 0 finds tag
  // 0x11 although its stream type is 15. Only the low byte of other tags counts, so 0x311 matches
  // 0x11.
  const Case cases[] = {
      {0, 0xFFFFFFFF, 0, 0x201}, {1, 0xFFFFFFFF, 0, 0x202}, {1, 0x10, 0, 0x110},  // the first of two
      {0, 0x11, 0, 0x111},       {1, 0x311, 0, 0x111},      {0, 0x12, 1, 0xDEAD},
  };
  for (const Case& c : cases) {
    uint32_t pid = 0xDEAD;
    EXPECT_EQ(c.result, Corv_Ttk_AV_Arib_GetPidByComponetTag(c.kind, c.tag, &pid)) << std::hex << c.tag;
    EXPECT_EQ(c.pid, pid) << std::hex << c.tag;
  }
  // At most 32 entries are walked.
  ttkfake::Scripted().components.assign(40, {0x20, 2, 0x120, 0});
  // Index 32 is the thirty-third entry, the first one past the walk, so its tag 0x21 must not be
  // found.
  ttkfake::Scripted().components[32] = {0x21, 2, 0x121, 0};
  uint32_t pid = 0xDEAD;
  EXPECT_EQ(1u, Corv_Ttk_AV_Arib_GetPidByComponetTag(0, 0x21, &pid));
  ttkfake::Scripted().components.clear();
  EXPECT_EQ(1u, Corv_Ttk_AV_Arib_GetPidByComponetTag(0, 0x20, &pid));
  ttkfake::Scripted().components = {{0x20, 2, 0x120, 0}};
  // The list now holds a match, so the 1 expected next comes from the failed component query and
  // not from a missing tag.
  ttkfake::Scripted().component_result = 1;
  EXPECT_EQ(1u, Corv_Ttk_AV_Arib_GetPidByComponetTag(0, 0x20, &pid));
  // The same word went through all four failed lookups above, so this shows that none of them
  // wrote to it.
  EXPECT_EQ(0xDEADu, pid);
  // No start since the last stop: the default is 0.
  ASSERT_EQ(0u, Corv_Ttk_AV_Stop(0, 0));
  EXPECT_EQ(0u, Corv_Ttk_AV_Arib_GetPidByComponetTag(0, 0xFFFFFFFF, &pid));
  EXPECT_EQ(0u, pid);
}

TEST_F(AvControlTest, DataBroadcastPlaysAStreamAndRecordsItsPid) {
  struct Case {
    uint32_t media, pid;
    uint32_t result;
    Calls calls;
    uint32_t video, audio;  // playing afterwards
  };
  // A video change is wrapped in a black screen, and the old stream is stopped before the new one
  // starts. PID 0 is refused with 1 before anything is called, and both playing PIDs stay.
  const Case cases[] = {
      {0, 0x200, 0, {"SetBlackScreen 0 1", "StopVideo 0", "StartVideo 0 2 0x200", "SetBlackScreen 0 0"}, 0x200, 0x112},
      {1, 0x300, 0, {"StopAudio 0 0", "StartAudio 0 2 0x300 0"}, 0x111, 0x300},
      {2, 0x400, 0, {}, 0x111, 0x400},  // starts nothing, lands in the audio word
      {0, 0, 1, {}, 0x111, 0x112},
      {1, 0, 1, {}, 0x111, 0x112},
  };
  for (const Case& c : cases) {
    // Puts the playing PIDs back to 0x111 and 0x112, so no case sees what the one before it
    // recorded.
    ASSERT_EQ(0u, Corv_Ttk_AV_Start(0, 0x111, 0x112, 0));
    ttkfake::Scripted().start_video_result = 1;  // results are not looked at
    ttkfake::Reset();
    EXPECT_EQ(c.result, Corv_Ttk_AV_BMLPlayMediaWithPid(c.media, c.pid)) << c.media << " " << c.pid;
    EXPECT_EQ(c.calls, ttkfake::Calls()) << c.media << " " << c.pid;
    EXPECT_EQ(c.video, Playing(0));
    EXPECT_EQ(c.audio, Playing(1));
    EXPECT_EQ(0x111u, Default(0)) << "data broadcasting leaves the defaults";
    EXPECT_EQ(0x112u, Default(1));
    ttkfake::Scripted().start_video_result = 0;
  }
}

TEST_F(AvControlTest, DualMonoModeKeptOnlyWhenTheCoreTakesIt) {
  uint32_t mode = 0;
  ASSERT_EQ(0u, Corv_Ttk_AV_GetConfigureDualMonoMode(5, &mode));
  EXPECT_EQ(1u, mode);
  // The first argument selects nothing here: a mode set with 1 reaches the core as 0 and is read
  // back below with 0.
  EXPECT_EQ(0u, Corv_Ttk_AV_ConfigureDualMonoMode(1, 2));
  EXPECT_EQ((Calls{"SetAudioDualMonoMode 0 2"}), ttkfake::Calls());
  // The core's refusal of 4 is returned as 1, and the mode accepted before, 2, stays in force.
  ttkfake::Scripted().dual_mono_result = 4;
  EXPECT_EQ(1u, Corv_Ttk_AV_ConfigureDualMonoMode(0, 0));
  ASSERT_EQ(0u, Corv_Ttk_AV_GetConfigureDualMonoMode(0, &mode));
  EXPECT_EQ(2u, mode);
}

// ---------------------------------------------------------------- the video-format report

class VideoFormatReportTest : public AvControlTest {
 protected:
  void SetUp() override {
    // The base set-up must run first: it clears sysInfo and would wipe out the 77 written below.
    AvControlTest::SetUp();
    plat::SetClock(&clock_);
    // A marker value: a report that was taken turns it into 0, while a failed or ignored one
    // leaves 77.
    sysInfo.LastSignalFormat[0] = 77;
  }
  void TearDown() override {
    plat::SetClock(nullptr);
    AvControlTest::TearDown();
  }
  // Leaves out the lines that start with GetDisplayMode, so the expectations hold only what was
  // sent to the display. How often the format was read is checked through ReadTimes.
  static Calls Display() {
    Calls display;
    for (const std::string& c : ttkfake::Calls())
      if (c.rfind("GetDisplayMode", 0) != 0) display.push_back(c);
    return display;
  }
  static std::vector<uint64_t> ReadTimes() {
    std::vector<uint64_t> times = ttkfake::Scripted().format_reads_ms;
    // Subtracts the first time from the script's own list, since times[0] is already 0 after the
    // first step. Reads at 500, 600 and 700 become 0, 100 and 200.
    for (uint64_t& t : times) t -= times.empty() ? 0 : ttkfake::Scripted().format_reads_ms[0];
    return times;
  }
  plat::JumpingClock clock_;
};

TEST_F(VideoFormatReportTest, AFormatReachesTheDisplayLayerAndAsksForASignalCheck) {
  struct Case {
    uint32_t width, height;
    int failures;
    Calls display;
    std::vector<uint64_t> reads_ms;
  };
  // Each failed read costs one more read 100 ms later, so two failures give reads at 0, 100 and
  // 200 and the third still succeeds. A zero width or height is passed on to SetDTVMode all the
  // same, but the display is then switched off instead of on.
  const Case cases[] = {
      {1920, 1080, 0, {"SetDTVMode 0x81 1920 1080 66", "SetDisplayEnable 0x81 1"}, {0}},
      {720, 480, 2, {"SetDTVMode 0x81 720 480 66", "SetDisplayEnable 0x81 1"}, {0, 100, 200}},
      {0, 1080, 0, {"SetDTVMode 0x81 0 1080 66", "SetDisplayEnable 0x81 0"}, {0}},  // zero width
      {1440, 0, 1, {"SetDTVMode 0x81 1440 0 66", "SetDisplayEnable 0x81 0"}, {0, 100}},
  };
  for (const Case& c : cases) {
    // Starts the service list afresh, so that the pending signal check tested below comes from
    // this case's report and not from the one before.
    TTK_BG_InitServiceList();
    sysInfo.LastSignalFormat[0] = 77;
    ttkfake::Scripted() = ttkfake::Script{};
    ttkfake::Scripted().format.wWidth = c.width;
    ttkfake::Scripted().format.wHeight = c.height;
    ttkfake::Scripted().format.dwReserved[14] = 66;  // the whole record travels
    ttkfake::Scripted().format_failures = c.failures;
    ttkfake::Reset();
    MpegDisplayCallback(256, nullptr, 0);
    EXPECT_EQ(c.display, Display()) << c.width << "x" << c.height;
    EXPECT_EQ(c.reads_ms, ReadTimes()) << c.width << "x" << c.height;
    EXPECT_TRUE(ttk::BgFastPending(TTK_BG_SIGNAL_FORMAT));
    EXPECT_EQ(0u, sysInfo.LastSignalFormat[0]) << "the next check reports the format again";
  }
}

TEST_F(VideoFormatReportTest, ThreeFailedReadsAHundredMillisecondsApartLeaveTheDisplayAlone) {
  // Five failures are more than the three reads made, so the format is never obtained. The width
  // is set so that a display call made in spite of that would stand out.
  ttkfake::Scripted().format_failures = 5;
  ttkfake::Scripted().format.wWidth = 1920;
  MpegDisplayCallback(256, nullptr, 0);
  EXPECT_EQ((std::vector<uint64_t>{0, 100, 200}), ReadTimes());
  EXPECT_TRUE(Display().empty());
  EXPECT_FALSE(ttk::BgFastPending(TTK_BG_SIGNAL_FORMAT));
  EXPECT_EQ(77u, sysInfo.LastSignalFormat[0]);
}

TEST_F(VideoFormatReportTest, OtherInformationIsIgnored) {
  // The last value is 65792, whose low 16 bits are 256: the id has to match as a whole and not
  // just in its lower half.
  for (int id : {0, 255, 257, 0x100 | 0x10000}) {
    ttkfake::Reset();
    MpegDisplayCallback(id, nullptr, 0);
    EXPECT_TRUE(ttkfake::Calls().empty()) << id;
  }
  EXPECT_FALSE(ttk::BgFastPending(TTK_BG_SIGNAL_FORMAT));
}

TEST_F(VideoFormatReportTest, NoDisplayTablesNoCrash) {
  ttkfake::RemoveDisplayLayer();
  ttkfake::Scripted().format.wWidth = 1920;
  MpegDisplayCallback(256, nullptr, 0);
  // The signal check is requested even though there is no display table to take the format.
  EXPECT_TRUE(ttk::BgFastPending(TTK_BG_SIGNAL_FORMAT));
}

}  // namespace
