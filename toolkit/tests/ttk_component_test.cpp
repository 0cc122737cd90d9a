// Component changes of the watched service: the choice of PIDs from the default content, what is
// restarted, the captions, and the retries of an unreadable PMT on the toolkit's worker.
#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "platform/clock.h"
#include "ttk_dispatch_fakes.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "ttk_sys.h"
#include "ttk_worker.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;
namespace fake = ttkdispatchfake;

// The tests use kind 1 for video, 2 for audio, 3 for captions and 4 for superimposed text. The
// stream type is given for video entries only, where it decides whether the entry may be chosen.
TTK_DefaultContentEntry Entry(uint8_t kind, uint8_t tag, uint16_t pid, uint8_t stream_type = 0) {
  TTK_DefaultContentEntry e{};
  e.kind = kind;
  e.component_tag = tag;
  e.pid = pid;
  e.stream_type = stream_type;
  return e;
}

class ComponentTest : public ::testing::Test {
 protected:
  // As a member it is set before SetUp and undone only after TearDown, so it covers the whole
  // test.
  fake::TraceLevel trace_{5};
  void SetUp() override { Clean(); }
  // The worker is stopped first: a change still queued or waiting could otherwise run while the
  // fakes and sysInfo are being cleared.
  void TearDown() override {
    ttk::WorkerStop();
    Clean();
  }
  static void Clean() {
    fake::Reset();
    ttkfake::Reset();
    std::memset(&sysInfo, 0, sizeof sysInfo);
  }
  // Only the A/V and caption lines of the fakes.
  static Calls Effects() {
    Calls out;
    for (const std::string& c : fake::Calls())
      if (c != "GetDefaultContent") out.push_back(c);
    return out;
  }
};

// The lowest tag wins and a tie keeps the earlier entry. Tag 0xFF counts as no tag, while 0xFE
// still takes part. A kind with no usable entry gives PID 0, as for the video of stream type 0x1B.
TEST_F(ComponentTest, TheLowestTaggedVideoAndAudioAreChosen) {
  struct Case {
    const char* name;
    std::vector<TTK_DefaultContentEntry> content;
    uint32_t video;
    uint32_t audio;
  };
  const Case cases[] = {
      {"lower tag later", {Entry(1, 0x01, 0x111, 2), Entry(1, 0x00, 0x100, 2), Entry(2, 0x10, 0x110)}, 0x100, 0x110},
      {"equal tag keeps the first", {Entry(1, 0x00, 0x100, 2), Entry(1, 0x00, 0x101, 1), Entry(2, 0x11, 0x112),
                                     Entry(2, 0x11, 0x113)}, 0x100, 0x112},
      {"audio lower later", {Entry(2, 0x12, 0x112), Entry(2, 0x10, 0x110)}, 0, 0x110},
      {"not a video stream type", {Entry(1, 0x00, 0x100, 0x1B), Entry(2, 0x10, 0x110)}, 0, 0x110},
      {"untagged never chosen", {Entry(1, 0xFF, 0x100, 2), Entry(2, 0xFF, 0x110), Entry(1, 0x02, 0x102, 2)}, 0x102, 0},
      {"tag 0xFE is a tag", {Entry(1, 0xFE, 0x1FE, 2), Entry(2, 0xFE, 0x2FE)}, 0x1FE, 0x2FE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::Reset();
    fake::Scripted().content = c.content;
    // No case chooses 0x999, so the video always differs from what is playing and both streams are
    // restarted with the chosen PIDs visible.
    fake::Scripted().playing_video = 0x999;
    TTK_Data_ComponentFollowingNotify(67, nullptr);
    EXPECT_EQ(Calls({"AV_Stop 0", "AV_Start 0 " + std::to_string(c.video) + " " + std::to_string(c.audio),
                     "SetPCRPid"}),
              Effects());
  }
}

// Only the audio moved: the change restarts audio alone, the following restarts both.
TEST_F(ComponentTest, RestartsDependOnWhatMovedAndOnTheHandler) {
  struct Case {
    bool change;
    uint32_t playing_video;
    uint32_t playing_audio;
    Calls calls;
  };
  // The content always gives video 0x100 (256) and audio 0x110 (272). Where the playing audio is
  // 0x111 the two handlers differ; where the video moved both restart everything, and where
  // nothing moved only the PCR PID is set.
  const Case cases[] = {
      {true, 0x100, 0x111, {"StopAudio 0", "StartAudio 0 272", "SetPCRPid"}},
      {false, 0x100, 0x111, {"AV_Stop 0", "AV_Start 0 256 272", "SetPCRPid"}},
      {true, 0x101, 0x110, {"AV_Stop 0", "AV_Start 0 256 272", "SetPCRPid"}},
      {false, 0x101, 0x110, {"AV_Stop 0", "AV_Start 0 256 272", "SetPCRPid"}},
      {true, 0x100, 0x110, {"SetPCRPid"}},
      {false, 0x100, 0x110, {"SetPCRPid"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.change ? "change " : "follow ") + std::to_string(c.playing_video) + " " +
                 std::to_string(c.playing_audio));
    fake::Reset();
    fake::Scripted().content = {Entry(1, 0x00, 0x100, 2), Entry(2, 0x10, 0x110)};
    fake::Scripted().playing_video = c.playing_video;
    fake::Scripted().playing_audio = c.playing_audio;
    if (c.change)
      TTK_Data_NotifyComponentChanged(68, nullptr);
    else
      TTK_Data_ComponentFollowingNotify(67, nullptr);
    EXPECT_EQ(c.calls, Effects());
  }
}

// The missing video counts as a change from 0x100 to 0, so both streams restart although the audio
// stays 0x110. A failing start is only logged, and the PCR PID is still set afterwards.
TEST_F(ComponentTest, AContentWithoutVideoRestartsWithVideoPidZero) {
  fake::Scripted().content = {Entry(2, 0x10, 0x110)};
  fake::Scripted().playing_video = 0x100;
  fake::Scripted().playing_audio = 0x110;
  utiltest::MessageCapture log;
  fake::Scripted().av_start_result = 1;
  TTK_Data_NotifyComponentChanged(68, nullptr);
  EXPECT_EQ(Calls({"AV_Stop 0", "AV_Start 0 0 272", "SetPCRPid"}), Effects());
  EXPECT_TRUE(log.Contains("TV_AV_Start FAIL!!"));
}

TEST_F(ComponentTest, CaptionsAreStoppedAndFollowedByTheirFlags) {
  struct Case {
    uint8_t caption_on;
    uint8_t superimpose_on;
    std::vector<uint32_t> languages;
    Calls calls;
    Calls stops;
  };
  const Case cases[] = {
      {1, 1, {3, 5}, {"SetPCRPid", "GetLanguage 0 1 8", "SetLanguage 0 1 3", "StartCaption 0 1 304 1",
                      "GetLanguage 0 0 8", "SetLanguage 0 0 3", "StartCaption 0 0 305 1"},
       {"StopCaption 0 1 1", "StopCaption 0 0 1"}},
      {0, 0, {2}, {"SetPCRPid", "GetLanguage 0 1 8", "SetLanguage 0 1 2", "GetLanguage 0 0 8", "SetLanguage 0 0 2"},
       {}},
      {1, 0, {}, {"SetPCRPid", "GetLanguage 0 1 8", "StartCaption 0 1 304 1", "GetLanguage 0 0 8"},
       {"StopCaption 0 1 1"}},
      {0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {"SetPCRPid", "GetLanguage 0 1 8", "GetLanguage 0 0 8",
                                           "StartCaption 0 0 305 1"},
       {"StopCaption 0 0 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.caption_on) + std::to_string(c.superimpose_on));
    fake::Reset();
    ttkfake::Reset();
    sysInfo.UserPref.caption_on = c.caption_on;
    sysInfo.UserPref.superimpose_on = c.superimpose_on;
    // Of the two caption entries the later is expected, PID 0x130 (304), not the one with the
    // lower tag. The superimposed text is on 0x131 (305).
    fake::Scripted().content = {Entry(3, 0x30, 0x120), Entry(3, 0x31, 0x130), Entry(4, 0x38, 0x131)};
    fake::Scripted().languages = c.languages;
    TTK_Data_ComponentFollowingNotify(67, nullptr);
    EXPECT_EQ(c.calls, Effects());
    // Stops are recorded by the other set of fakes, so their order against the starts is not
    // checked here.
    EXPECT_EQ(c.stops, ttkfake::Calls());
  }
}

TEST_F(ComponentTest, CaptionPidZeroOrAbsentStartsNoDecoder) {
  sysInfo.UserPref.caption_on = 1;
  sysInfo.UserPref.superimpose_on = 1;
  // The caption entry is untagged and there is no kind 4 entry, so neither decoder has a PID, even
  // with both flags on. The video matches what is playing, which keeps A/V calls out of the list.
  fake::Scripted().content = {Entry(1, 0, 0x100, 2), Entry(3, 0xFF, 0x120)};
  fake::Scripted().playing_video = 0x100;
  TTK_Data_NotifyComponentChanged(68, nullptr);
  EXPECT_EQ(Calls({"SetPCRPid"}), Effects());
}

TEST_F(ComponentTest, ACountAboveFifteenIsScannedOnlyToFifteen) {
  std::vector<TTK_DefaultContentEntry> content(15, Entry(2, 0x20, 0x200));
  // Its tag 0x01 is lower than 0x20, so if it were read the audio would be 0x201 (513) instead of
  // the expected 0x200 (512).
  content.push_back(Entry(2, 0x01, 0x201));  // the 16th entry is never read
  fake::Scripted().content = content;
  TTK_Data_ComponentFollowingNotify(67, nullptr);
  EXPECT_EQ(Calls({"AV_Stop 0", "AV_Start 0 0 512", "SetPCRPid"}), Effects());
}

// The raising thread hands the change to the worker and returns; the worker tries the PMT three
// times a second apart on the platform clock, then gives up without touching anything.
TEST_F(ComponentTest, AnUnreadablePmtIsTriedThreeTimesOnTheWorkerThenLeftAlone) {
  plat::ScopedManualClock clock;
  // Far more failures than tries, so it is the limit of three that ends the attempts and not a
  // read that succeeds.
  fake::Scripted().content_failures = 100;
  fake::Scripted().content = {Entry(1, 0, 0x100, 2)};
  utiltest::MessageCapture log;
  TTK_SYS_CallbackFunction(68, nullptr);  // returns without waiting
  for (size_t i = 1; i <= 3; i++) {
    ASSERT_TRUE(fake::WaitForCalls(i));
    // The clock may be moved only once the worker sleeps; a step taken earlier would not count
    // towards its second and the worker would stay asleep.
    ASSERT_TRUE(clock->WaitForWaiters(1));  // the worker sleeps after the i-th read
    clock->AdvanceMs(999);
    ASSERT_TRUE(clock->WaitForWaiters(1));  // still asleep a millisecond short
    EXPECT_EQ(i, fake::Calls().size());
    clock->AdvanceMs(1);
  }
  // The third read is followed by a sleep as well, so the loop releases it before this waits for
  // the job to end.
  ttk::WorkerDrain();
  EXPECT_EQ(Calls({"GetDefaultContent", "GetDefaultContent", "GetDefaultContent"}), fake::Calls());
  EXPECT_EQ(Calls{}, ttkfake::Calls());
  EXPECT_TRUE(log.Contains("GetDefaultContent fail!"));
}

// Two failures and two seconds of sleep lead to the third read, which succeeds. The second change
// is read only after the first has set the PCR PID, so changes don't mix even when the first is
// held up by retries.
TEST_F(ComponentTest, APmtReadOnTheThirdTryIsFollowedAndLaterChangesWaitTheirTurn) {
  plat::ScopedManualClock clock;
  fake::Scripted().content_failures = 2;
  fake::Scripted().content = {Entry(1, 0, 0x100, 2), Entry(2, 0x10, 0x110)};
  TTK_SYS_CallbackFunction(68, nullptr);
  TTK_SYS_CallbackFunction(67, nullptr);  // queued behind the first
  for (size_t i = 1; i <= 2; i++) {
    ASSERT_TRUE(fake::WaitForCalls(i));
    ASSERT_TRUE(clock->WaitForWaiters(1));
    clock->AdvanceMs(1000);
  }
  ttk::WorkerDrain();
  EXPECT_EQ(Calls({"GetDefaultContent", "GetDefaultContent", "GetDefaultContent", "AV_Stop 0", "AV_Start 0 256 272",
                   "SetPCRPid", "GetDefaultContent", "AV_Stop 0", "AV_Start 0 256 272", "SetPCRPid"}),
            fake::Calls());
}

// The clock is never moved, so the stop can only return if it wakes the sleeping worker itself.
TEST_F(ComponentTest, AStopCutsAWaitingRetryShortAndTheWorkerRunsAgainAfterwards) {
  plat::ScopedManualClock clock;
  fake::Scripted().content_failures = 100;
  TTK_SYS_CallbackFunction(68, nullptr);
  TTK_SYS_CallbackFunction(67, nullptr);
  ASSERT_TRUE(fake::WaitForCalls(1));
  ASSERT_TRUE(clock->WaitForWaiters(1));
  ttk::WorkerStop();  // joins; the queued change is dropped
  // A single read shows that neither the retry nor the queued second change ran.
  EXPECT_EQ(Calls({"GetDefaultContent"}), fake::Calls());
  fake::Reset();
  fake::Scripted().content = {Entry(1, 0, 0x100, 2)};
  // No explicit start is needed: raising a change after a stop brings the worker back. The content
  // has no audio, hence audio PID 0 below.
  TTK_SYS_CallbackFunction(67, nullptr);
  ttk::WorkerDrain();
  EXPECT_EQ(Calls({"GetDefaultContent", "AV_Stop 0", "AV_Start 0 256 0", "SetPCRPid"}), fake::Calls());
}

}  // namespace
