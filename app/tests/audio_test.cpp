// The sound service over the recording fakes of its neighbours (audio_fakes.h): the outputs' mutes
// from the mute reasons, lip sync, the stepped levels, the S/PDIF mode, the digital streams' and
// the analog EIAJ modes' detection, selection and labels. The Japanese labels are read back with
// iconv from GB2312. Waits run on a jumping platform clock: every wait passes at once and moves
// monotonic time by its length.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "APP_audio.h"
#include "audio_fakes.h"
#include "audio_internal.h"
#include "iconv_text.h"
#include "platform/clock.h"

namespace {

using audiofake::S;

// The notification code the tests look for in S().notes after a change of sound mode.
constexpr uint32_t kAudioChanged = 0x200023;
// The on-screen language value for which the tests expect Japanese labels; with 0 they expect the
// English ones.
constexpr int32_t kJapanese = 23;

// Gives each test fresh fakes and a freshly reset service. Both halves are needed: the service
// holds values of its own, such as levels and mute reasons, that a reset of the fakes alone would
// leave behind.
class AppAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock_);
    audiofake::Reset();
    appaudio::ResetForTest();
  }
  void TearDown() override {
    appaudio::ResetForTest();
    audiofake::Reset();
    // clock_ is a member of the fixture, so the platform must let go of it before the fixture is
    // destroyed.
    plat::SetClock(nullptr);
  }

  // The outputs' mutes as the display layer holds them: speaker, headphone, AV, S/PDIF.
  static std::vector<int> Mutes() {
    std::vector<int> out;
    // Widened to int so that the result compares with the expected vectors and a failure prints
    // numbers instead of characters.
    for (uint8_t m : S().mute) out.push_back(m);
    return out;
  }

  // Sound on: the picture is there.
  static void Playing() {
    // After a reset the no-picture reason is set and mutes every output, so it has to be lifted
    // first. The log is then cleared to hide the lip sync restarts and unmutes that this causes.
    ASSERT_EQ(APP_Audio_SetNoVideoMute(0, 0), 0);
    audiofake::ClearCalls();
  }

  uint64_t ElapsedMs() { return clock_.MonotonicMs(); }

  plat::JumpingClock clock_;
};

// A missing label becomes the text <null>, so the tables can list "no label" like any other
// expected value. Text below does the same, as building a std::string from a null pointer is
// undefined.
std::u32string FromGB2312(const char* text) { return text ? apptest::Decode(text, "GB2312") : U"<null>"; }
std::string Text(const char* text) { return text ? text : "<null>"; }

// Runs two jobs on threads of their own that start together; `meanwhile` is called on this thread
// again and again while at least one of them runs.
void RunTogether(const std::function<void()>& first, const std::function<void()>& second,
                 const std::function<void()>& meanwhile) {
  std::mutex gate_mutex;
  std::condition_variable gate_open;
  bool go = false;
  std::atomic<int> running{2};
  auto run = [&](const std::function<void()>& job) {
    {
      // Both threads stop here until go is set, so the time it takes to create the second thread
      // gives the first one no head start.
      std::unique_lock<std::mutex> lock(gate_mutex);
      // The predicate covers a spurious wakeup, and also a thread that arrives after go was set
      // and would otherwise wait for a notification already sent.
      gate_open.wait(lock, [&] { return go; });
    }
    job();
    running--;
  };
  // std::thread copies its arguments; cref passes the caller's function by reference instead. That
  // works because both threads are joined before this function returns.
  std::thread a(run, std::cref(first));
  std::thread b(run, std::cref(second));
  {
    std::lock_guard<std::mutex> lock(gate_mutex);
    // Set under the mutex so that no thread can read go as false, miss the notification and then
    // sleep for good.
    go = true;
  }
  gate_open.notify_all();
  while (meanwhile && running.load() > 0) meanwhile();
  a.join();
  b.join();
}

// ---------------------------------------------------------------- output mutes

TEST_F(AppAudio, MuteTruthTableOfTheFourOutputs) {
  struct Case {
    const char* what;
    int internal, no_video, user, headphone_user, headphone_detect, speaker_lock, spdif;  // headphone_user -1: not set
    int window;  // the window whose reasons are set
    std::vector<int> mutes;  // speaker, headphone, AV, S/PDIF
  } cases[] = {
      {"nothing", 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}},
      {"no picture", 0, 1, 0, 0, 0, 0, 0, 0, {1, 1, 1, 1}},
      {"media player", 1, 0, 0, 0, 0, 0, 0, 0, {1, 1, 1, 1}},
      {"user mute (headphone too)", 0, 0, 1, -1, 0, 0, 0, 0, {1, 1, 0, 0}},
      {"user mute, headphone unmuted after", 0, 0, 1, 0, 0, 0, 0, 0, {1, 0, 0, 0}},
      {"headphone user mute", 0, 0, 0, 1, 0, 0, 0, 0, {0, 1, 0, 0}},
      {"headphone plugged", 0, 0, 0, 0, 1, 0, 0, 0, {1, 0, 0, 0}},
      {"speaker out locked", 0, 0, 0, 0, 0, 1, 0, 0, {1, 0, 0, 0}},
      {"S/PDIF mute", 0, 0, 0, 0, 0, 0, 1, 0, {0, 0, 0, 1}},
      {"plugged and S/PDIF", 0, 0, 0, 0, 1, 0, 1, 0, {1, 0, 0, 1}},
      {"sub window reasons count for nothing", 1, 1, 1, 0, 0, 0, 0, 1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    audiofake::Reset();
    appaudio::ResetForTest();
    // The no-picture reason of window 0 starts set. A row for window 1 has to lift it here, or all
    // four outputs would be muted whatever the sub window does.
    if (c.window != 0) APP_Audio_SetNoVideoMute(0, 0);
    APP_Audio_SetNoVideoMute(c.window, c.no_video);
    APP_Audio_SetInternalMute(c.window, c.internal);
    APP_Audio_SetUserMute(c.window, c.user);
    // -1 leaves the call out, which shows that the user mute carries over to the headphone: user 1
    // alone gives {1, 1, 0, 0}. With a headphone unmute of 0 after it, the result is {1, 0, 0, 0},
    // so these two calls must stay in this order.
    if (c.headphone_user >= 0) APP_Audio_SetHeadPhoneUserMute(static_cast<uint8_t>(c.headphone_user));
    APP_Audio_SetHeadPhoneDetectMute(static_cast<uint8_t>(c.headphone_detect));
    APP_Audio_SetSpeakerOutLock(static_cast<uint8_t>(c.speaker_lock));
    APP_Audio_SetSPDIFMute(static_cast<uint8_t>(c.spdif));
    EXPECT_EQ(Mutes(), c.mutes);
  }
}

TEST_F(AppAudio, SoundStaysMutedUntilThePictureIsSeen) {
  // No reason has been set since the reset, yet all four outputs end up muted: the service starts
  // from "no picture".
  ASSERT_EQ(APP_Audio_CheckMuteState(), 0);
  EXPECT_EQ(Mutes(), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(AppAudio, LipSyncRestartsOncePerOutputBeforeItsFirstUnmute) {
  APP_Audio_CheckMuteState();  // everything muted: no restart
  EXPECT_TRUE(audiofake::CallsTo({"RestartLipsync"}).empty());
  audiofake::ClearCalls();
  APP_Audio_SetNoVideoMute(0, 0);
  // Outputs 1, 2 and 3 each get a restart directly before their unmute. Output 0, the speaker,
  // comes last and has none of its own.
  EXPECT_EQ(audiofake::CallsTo({"RestartLipsync", "SetMute"}),
            (std::vector<std::string>{"RestartLipsync", "SetMute 1 0", "RestartLipsync", "SetMute 2 0",
                                      "RestartLipsync", "SetMute 3 0", "SetMute 0 0"}));
  audiofake::ClearCalls();
  APP_Audio_SetNoVideoMute(0, 1);
  APP_Audio_SetNoVideoMute(0, 0);
  EXPECT_TRUE(audiofake::CallsTo({"RestartLipsync"}).empty());
  // Four mutes and four unmutes make 8. The restarts belong to the first unmute after a reset, so
  // this second round has none.
  EXPECT_EQ(audiofake::CallsTo({"SetMute"}).size(), 8u);
}

TEST_F(AppAudio, HeadphoneMutesOnlyTheSpeakerAndWaitsOnThePlatformClock) {
  Playing();
  const uint64_t before = ElapsedMs();
  ASSERT_EQ(APP_Audio_SetHeadPhoneDetectMute(1), 0);
  // Compares the whole log, so it also proves that the headphone, AV and S/PDIF outputs were left
  // alone.
  EXPECT_EQ(audiofake::Calls(), (std::vector<std::string>{"SetMute 0 1", "LineMute 1 1"}));
  // The clock moves only by the waits asked of it, so the difference is exactly the time the
  // service waited for this one change.
  EXPECT_EQ(ElapsedMs() - before, 200u);
  audiofake::ClearCalls();
  // The headphone follows its own user mute; its line is line 0.
  ASSERT_EQ(APP_Audio_SetHeadPhoneUserMute(1), 0);
  EXPECT_EQ(audiofake::CallsTo({"SetMute", "LineMute"}), (std::vector<std::string>{"SetMute 1 1", "LineMute 1 0"}));
  // Counted from the same start: 200 ms for the speaker change and another 200 ms for the
  // headphone change.
  EXPECT_EQ(ElapsedMs() - before, 400u);
  uint8_t on = 0;
  EXPECT_EQ(APP_Audio_GetHeadPhoneUserMute(&on), 0);
  EXPECT_EQ(on, 1);
  // An unchanged evaluation touches nothing and does not wait.
  audiofake::ClearCalls();
  APP_Audio_CheckMuteState();
  EXPECT_TRUE(audiofake::CallsTo({"SetMute", "LineMute", "SetAudioOutMode"}).empty());
  EXPECT_EQ(ElapsedMs() - before, 400u);
}

TEST_F(AppAudio, SPDIFMuteTurnsTheDigitalOutputOffAndBackToTheStoredMode) {
  Playing();
  // Differs from the fake's default of 3, so the "SetAudioOutMode 0" below can be told apart from
  // a return to the default.
  S().spdif_stored = 0;
  APP_Audio_SetSPDIFMute(1);
  APP_Audio_SetSPDIFMute(0);
  // The order matters in both directions: the output mode changes first and the mute of output 3
  // follows.
  EXPECT_EQ(audiofake::CallsTo({"SetAudioOutMode", "SetMute"}),
            (std::vector<std::string>{"SetAudioOutMode 2", "SetMute 3 1", "SetAudioOutMode 0", "SetMute 3 0"}));
}

TEST_F(AppAudio, UserMuteOfAWindowReadsBack) {
  int32_t mute = -1;
  APP_Audio_SetUserMute(0, 1);
  EXPECT_EQ(APP_Audio_GetUserMute(0, &mute), 0);
  EXPECT_EQ(mute, 1);
  // Window 1 still reads 0, so the windows keep separate mutes. Window 2 is out of range for the
  // getter and the setter alike.
  EXPECT_EQ(APP_Audio_GetUserMute(1, &mute), 0);
  EXPECT_EQ(mute, 0);
  EXPECT_EQ(APP_Audio_GetUserMute(0, nullptr), -1);
  EXPECT_EQ(APP_Audio_GetUserMute(2, &mute), -1);
  EXPECT_EQ(APP_Audio_SetUserMute(2, 1), -1);
}

// Two threads change reasons at once, each evaluation waiting on the clock in the middle: the UI
// lifts the user mute while the background thread sees the headphone plugged. When both are done
// the outputs match the last reasons (speaker muted by the headphone, headphone playing), with no
// evaluation after them.
TEST_F(AppAudio, ConcurrentReasonChangesEndOnTheLastReasons) {
  // Which thread gets in first is up to the scheduler, so the race is repeated to reach different
  // interleavings.
  for (int round = 0; round < 50; round++) {
    SCOPED_TRACE(round);
    // Each round goes back to the jumping clock, because the setup below also waits and nobody
    // would move a manual clock for it.
    plat::SetClock(&clock_);
    audiofake::Reset();
    appaudio::ResetForTest();
    Playing();
    APP_Audio_SetUserMute(0, 1);
    ASSERT_EQ(Mutes(), (std::vector<int>{1, 1, 0, 0}));
    // On this clock a wait lasts until time is advanced, which holds one evaluation in the middle
    // while the other thread changes its reason.
    plat::ManualClock manual;
    plat::SetClock(&manual);
    // Time moves on whenever an evaluation waits.
    RunTogether([] { APP_Audio_SetUserMute(0, 0); }, [] { APP_Audio_SetHeadPhoneDetectMute(1); },
                [&] {
                  if (manual.WaitForWaiters(1, 100)) manual.AdvanceMs(200);
                });
    // manual ends with this round, so the platform must stop using it before it goes out of scope.
    plat::SetClock(&clock_);
    // The user mute is gone and the headphone is plugged, so only the speaker stays muted. An
    // evaluation that wrote out the reasons it read before its wait would leave another result.
    ASSERT_EQ(Mutes(), (std::vector<int>{1, 0, 0, 0}));
  }
}

TEST_F(AppAudio, HeadphoneStatusFromTheDetectInput) {
  int32_t in = -1;
  S().headphone_plugged = 1;
  EXPECT_EQ(APP_GetHeadPhoneStauts(&in), 0);
  EXPECT_EQ(in, 1);
  S().headphone_plugged = 0;
  EXPECT_EQ(APP_GetHeadPhoneStauts(&in), 0);
  EXPECT_EQ(in, 0);
  // A null output pointer is refused with -1.
  EXPECT_EQ(APP_GetHeadPhoneStauts(nullptr), -1);
}

// ---------------------------------------------------------------- levels

TEST_F(AppAudio, StepsClampToTheLevelRange) {
  // The extreme steps check the arithmetic as well as the limits: 40 + INT32_MAX does not fit in
  // 32 bits, yet the result has to be 100 and not a wrapped negative number clamped to 0.
  struct Case {
    int32_t start, step, expected;
  } cases[] = {{98, 5, 100}, {3, -5, 0}, {50, 0, 50}, {0, 100, 100}, {100, -100, 0}, {40, INT32_MAX, 100},
               {40, INT32_MIN, 0}};
  for (const Case& c : cases) {
    // Makes the service forget the level it holds, so the next call reads the new start value from
    // the display layer.
    appaudio::ResetForTest();
    S().volume[0] = c.start;
    int32_t out = -1;
    // A step of 0 acts as a read: it returns the level and leaves it unchanged.
    ASSERT_EQ(APP_Audio_AdjustVolume(0, 0, &out), 0);
    ASSERT_EQ(out, c.start);
    EXPECT_EQ(APP_Audio_AdjustVolume(0, c.step, &out), 0);
    EXPECT_EQ(out, c.expected) << c.start << " " << c.step;
    EXPECT_EQ(S().volume[0], c.expected);
  }
}

TEST_F(AppAudio, EachLevelGoesToItsOutput) {
  using Adjust = int (*)(int, int32_t, int32_t*);
  struct Case {
    Adjust adjust;
    const char* get;
    const char* set;
    bool null_out_allowed;
  } cases[] = {
      {APP_Audio_AdjustVolume, "GetVolume 0", "SetVolume 0 53", true},
      {APP_Audio_AdjustHpVolume, "GetVolume 1", "SetVolume 1 53", true},
      {APP_Audio_AdjustBalance, "GetBalance 0", "SetBalance 0 53", false},
      {APP_Audio_AdjustHPBalance, "GetBalance 1", "SetBalance 1 53", false},
      {APP_Audio_AdjustTreble, "GetTreble 0", "SetTreble 0 53", false},
      {APP_Audio_AdjustTruBass, "GetBass 0", "SetBass 0 53", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.get);
    audiofake::Reset();
    appaudio::ResetForTest();
    // The volumes default to 30 in the fakes. One common start of 50 lets every row expect 50 + 3
    // = 53.
    S().volume[0] = S().volume[1] = S().balance[0] = S().balance[1] = S().treble[0] = S().bass[0] = 50;
    int32_t out = 0;
    ASSERT_EQ(c.adjust(0, 0, &out), 0);
    ASSERT_EQ(c.adjust(0, 3, &out), 0);
    EXPECT_EQ(out, 53);
    // Two calls were made but only one read is logged: the step of 3 started from the level the
    // service already held.
    EXPECT_EQ(audiofake::Calls(), (std::vector<std::string>{c.get, c.set}));
    audiofake::ClearCalls();
    // Without an output pointer the two volume calls still apply the step, which leaves one logged
    // write. The others return -1 before they reach the display layer, so their log stays empty.
    EXPECT_EQ(c.adjust(0, 1, nullptr), c.null_out_allowed ? 0 : -1);
    EXPECT_EQ(audiofake::Calls().size(), c.null_out_allowed ? 1u : 0u);
  }
}

// A step before any read starts from the display layer's level, not from "unknown" (-1).
TEST_F(AppAudio, AFirstStepStartsFromTheDisplayLayersLevel) {
  S().volume[0] = 40;
  int32_t out = 0;
  // There is no read with step 0 beforehand, on purpose. Starting from -1 would give 4 instead of
  // 45.
  ASSERT_EQ(APP_Audio_AdjustVolume(0, 5, &out), 0);
  EXPECT_EQ(out, 45);
  EXPECT_EQ(S().volume[0], 45);
}

// ---------------------------------------------------------------- other settings

TEST_F(AppAudio, SurroundWritesBothVolumesAgain) {
  // The two volumes differ from each other and from the default of 30, so the log shows that each
  // output gets its own level back, after the surround switch.
  S().volume[0] = 20;
  S().volume[1] = 70;
  ASSERT_EQ(APP_Audio_SetSurround(0, 1), 0);
  EXPECT_EQ(audiofake::CallsTo({"SetSurround", "SetVolume"}),
            (std::vector<std::string>{"SetSurround 1", "SetVolume 0 20", "SetVolume 1 70"}));
  int32_t out = 0;
  EXPECT_EQ(APP_Audio_GetSurround(0, &out), 0);
  EXPECT_EQ(out, 1);
  ASSERT_EQ(APP_Audio_SetAVC(0, 1), 0);
  EXPECT_EQ(APP_Audio_GetAVC(0, &out), 0);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(APP_Audio_GetAVC(0, nullptr), -1);
}

TEST_F(AppAudio, SoundModeFailuresReturnMinusOne) {
  EXPECT_EQ(APP_Audio_SetAudioMode(2), 0);
  int32_t mode = -1;
  EXPECT_EQ(APP_Audio_GetAudioMode(&mode), 0);
  EXPECT_EQ(mode, 2);
  // From here on the fake refuses both the setter and the getter, and the service has to turn the
  // display layer's code into -1.
  S().sound_mode_result = VDL_NOT_SUPPORTED;
  EXPECT_EQ(APP_Audio_SetAudioMode(1), -1);
  EXPECT_EQ(APP_Audio_GetAudioMode(&mode), -1);
  EXPECT_EQ(APP_Audio_GetAudioMode(nullptr), -1);
  int32_t value = 0;
  // The parameter fakes answer VDL_NOT_SUPPORTED, so even a step of 0 fails here.
  EXPECT_EQ(APP_Audio_AdjustEqualizerData(1, 2, 0, &value), -1);
}

TEST_F(AppAudio, SPDIFModeGoesOffThenToTheNewModeAndIsStored) {
  const uint64_t before = ElapsedMs();
  ASSERT_EQ(APP_Audio_SetDTVSPDIFMode(0), 0);
  // The new mode is stored last, after the toolkit has been given mode 2 and then mode 0.
  EXPECT_EQ(audiofake::Calls(),
            (std::vector<std::string>{"SetAudioOutMode 2", "SetAudioOutMode 0", "CFG_SetDTVSPDIFOutMode 0"}));
  // The 100 ms are the whole wait of one mode change.
  EXPECT_EQ(ElapsedMs() - before, 100u);
  int32_t mode = -1;
  EXPECT_EQ(APP_Audio_GetDTVSPDIFMode(&mode), 0);
  EXPECT_EQ(mode, 0);
  // Makes the toolkit refuse the output mode; the service must report that instead of success.
  S().out_mode_result = 1;
  EXPECT_EQ(APP_Audio_SetDTVSPDIFMode(3), -1);
}

TEST_F(AppAudio, BeeperTone) {
  const uint64_t before = ElapsedMs();
  APP_Audio_SetBeeper(1);
  APP_Audio_SetBeeper(0);
  EXPECT_EQ(audiofake::Calls(), (std::vector<std::string>{"Beeper 32 64", "Beeper 0 0"}));
  // The sum over both calls, switching on and switching off.
  EXPECT_EQ(ElapsedMs() - before, 50u);
}

// ---------------------------------------------------------------- digital sound modes

TEST_F(AppAudio, DigitalLabels) {
  // A single stream gets the bare label. With several, the label starts with the playing index
  // plus one and ends in a space: modes {1, 2} with index 1 playing give "Audio2 Stereo ". A
  // stream of mode 0 is named by the dual-mono mode, where 1 to 3 have a label and 4 has none.
  struct Case {
    std::vector<uint32_t> modes;
    uint16_t playing;
    uint32_t dual_mono;
    const char* english;  // null: no label
    std::u32string japanese;
  } cases[] = {
      {{0}, 0, 1, "Main Audio", U"主音声"},
      {{0}, 0, 2, "Sub Audio", U"副音声"},
      {{0}, 0, 3, "Main + Sub", U"主+副音声"},
      {{0}, 0, 4, nullptr, U"<null>"},
      {{2}, 0, 1, "Stereo", U"ステレオ"},
      {{1}, 0, 1, "Mono", U"モノラル"},
      {{3}, 0, 1, "Mono", U"モノラル"},
      {{1, 2}, 1, 1, "Audio2 Stereo ", U"音声2 ステレオ "},
      {{0, 2}, 0, 3, "Audio1 Main + Sub ", U"音声1 主+副音声 "},
      {{1, 2}, 2, 1, nullptr, U"<null>"},  // the playing index is past the streams
      {{}, 0, 1, nullptr, U"<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english ? c.english : "null");
    for (int32_t language : {0, kJapanese}) {
      audiofake::Reset();
      appaudio::ResetForTest();
      S().osd_language = language;
      S().dual_mono = c.dual_mono;
      audiofake::SetStreams(c.modes, c.playing);
      const uint32_t count = static_cast<uint32_t>(c.modes.size());
      // The queued answer describes the same stream as the list, so selecting and reading must
      // agree on the label. When the playing index is past the streams there is no mode to look
      // up, and 1 stands in: modes {1, 2} with index 2 give {0, 2, 2, 1}.
      S().next = {{0, c.playing, count, c.playing < count ? c.modes[c.playing] : 1u}};
      // Copied into a string at once, so the comparison at the end does not depend on what the
      // next label call does to the returned text.
      const std::string selected = Text(APP_Audio_SelectNextDTVAudioMode());
      const char* label = APP_Audio_GetDTVAudioMode();
      if (language == 0) {
        EXPECT_EQ(Text(label), Text(c.english));
      } else {
        EXPECT_EQ(FromGB2312(label), c.japanese);
      }
      EXPECT_EQ(selected, Text(label));
    }
  }
}

TEST_F(AppAudio, DetectionPostsOnlyChangesAndKeepsTheUsersDualMonoChoice) {
  S().dual_mono = 1;
  audiofake::SetStreams({0}, 0);
  APP_Audio_DetectDTVAudioMode();
  // After a reset no sound is known, so the first detection already counts as a change. The second
  // one finds the same stream and posts nothing.
  EXPECT_EQ(S().notes, std::vector<uint32_t>{kAudioChanged});
  APP_Audio_DetectDTVAudioMode();
  EXPECT_EQ(S().notes.size(), 1u);
  // The user picks the sub sound.
  S().dual_mono = 2;
  // The answer reads result 0, index 0, one stream, mode 0. The fake adds the current dual-mono
  // mode, 2, and this makes the label "Sub Audio".
  S().next = {{0, 0, 1, 0}};
  EXPECT_EQ(Text(APP_Audio_SelectNextDTVAudioMode()), "Sub Audio");
  // A new service starts in main sound: the user's choice is configured again.
  S().dual_mono = 1;
  audiofake::SetStreams({2, 0}, 1);
  audiofake::ClearCalls();
  // Index 1 of {2, 0} is a mode 0 stream, so the dual-mono choice matters again. The service has
  // to bring back the 2 chosen earlier although the toolkit now reports 1.
  EXPECT_EQ(Text(APP_Audio_GetDTVAudioMode()), "Audio2 Sub Audio ");
  EXPECT_EQ(audiofake::CallsTo({"ConfigureDualMonoMode"}), std::vector<std::string>{"ConfigureDualMonoMode 0 2"});
  EXPECT_EQ(S().notes.size(), 2u);
  // The signal is lost: no streams, a change.
  S().signal_good = 0;
  EXPECT_EQ(APP_Audio_GetDTVAudioMode(), nullptr);
  // One more than before: losing the streams is posted like any other change.
  EXPECT_EQ(S().notes.size(), 3u);
  // Not on digital TV: nothing is read.
  S().dtv = 0;
  audiofake::ClearCalls();
  APP_Audio_DetectDTVAudioMode();
  EXPECT_TRUE(audiofake::Calls().empty());
}

TEST_F(AppAudio, ToolkitFailuresLeaveNoLabel) {
  audiofake::SetStreams({2}, 0);
  ASSERT_EQ(Text(APP_Audio_GetDTVAudioMode()), "Stereo");
  // A good label was there just before, so the null below proves that a failed read drops the old
  // label instead of repeating it.
  S().audio_info_result = 1;
  EXPECT_EQ(APP_Audio_GetDTVAudioMode(), nullptr);
  S().audio_info_result = 0;
  ASSERT_EQ(Text(APP_Audio_GetDTVAudioMode()), "Stereo");
  // With an empty queue the fake returns 1.
  S().next.clear();  // the selection fails
  EXPECT_EQ(APP_Audio_SelectNextDTVAudioMode(), nullptr);
}

TEST_F(AppAudio, SelectionDiscardsPendingMicrocontrollerInput) {
  S().next = {{0, 1, 2, 2}};
  EXPECT_EQ(Text(APP_Audio_SelectNextDTVAudioMode()), "Audio2 Stereo ");
  // The fake logs the control code in decimal, so the hexadecimal constant is converted the same
  // way.
  EXPECT_EQ(audiofake::CallsTo({"InOut_Ioctl"}), std::vector<std::string>{"InOut_Ioctl " + std::to_string(0x15f3e004)});
}

// The background thread detects while the UI selects: the toolkit's audio list is never read and
// stepped at the same time.
TEST_F(AppAudio, DetectionAndSelectionNeverOverlap) {
  constexpr int kRounds = 2000;
  audiofake::SetStreams({0, 2}, 0);
  // The fake uses up one answer per selection, so one is queued for each round. They alternate
  // between index 0 with mode 0 and index 1 with mode 2, in line with the streams set above.
  for (int i = 0; i < kRounds; i++) S().next.push_back({0, uint32_t(i % 2), 2, uint32_t(i % 2 ? 2 : 0)});
  RunTogether(
      [] {
        for (int i = 0; i < kRounds; i++) APP_Audio_DetectDTVAudioMode();
      },
      [] {
        for (int i = 0; i < kRounds; i++) APP_Audio_SelectNextDTVAudioMode();
      },
      {});
  // The fakes count an overlap before they take their own lock, so a zero here comes from the
  // service's ordering and not from the fakes' mutex.
  EXPECT_EQ(audiofake::OverlappingListCalls(), 0);
}

// ---------------------------------------------------------------- analog sound modes

TEST_F(AppAudio, AnalogDetectionAppliesTheBroadcastsMode) {
  // Broadcast 1 is the row that depends on a setting: the applied mode 10 is the stored dual audio
  // choice set in the loop. The other rows expect a fixed mode.
  struct Case {
    uint32_t broadcast;
    std::string applied;
  } cases[] = {{0, "SetATVAudioMode 0"}, {2, "SetATVAudioMode 1"}, {1, "SetATVAudioMode 10"}, {3, "SetATVAudioMode 0"}};
  for (const Case& c : cases) {
    audiofake::Reset();
    appaudio::ResetForTest();
    S().btsc = c.broadcast;
    S().atv_dual_audio = 10;
    ASSERT_EQ(APP_Audio_DetectATVStereo(), 0);
    EXPECT_EQ(audiofake::CallsTo({"SetATVAudioMode"}), std::vector<std::string>{c.applied}) << c.broadcast;
    EXPECT_EQ(S().notes, std::vector<uint32_t>{kAudioChanged});
    // The same sound again: nothing.
    APP_Audio_DetectATVStereo();
    EXPECT_EQ(audiofake::CallsTo({"SetATVAudioMode"}).size(), 1u);
    // After a tune the mode is applied again, unless the broadcast is stereo with sub sound.
    S().atv = 1;
    APP_Audio_AfterTuneChan(0);
    APP_Audio_DetectATVStereo();
    // The log still holds the first application, so 2 means applied again and 1 means left alone,
    // as for broadcast 3.
    EXPECT_EQ(audiofake::CallsTo({"SetATVAudioMode"}).size(), c.broadcast == 3 ? 1u : 2u) << c.broadcast;
  }
  // Without a good signal the decoder is not read.
  audiofake::Reset();
  appaudio::ResetForTest();
  S().signal_good = 0;
  APP_Audio_DetectATVStereo();
  EXPECT_TRUE(audiofake::Calls().empty());
  EXPECT_TRUE(S().notes.empty());
}

TEST_F(AppAudio, EIAJListsOfTheBroadcast) {
  struct Case {
    uint32_t broadcast;
    int signal_good;
    std::vector<uint32_t> list;
    std::vector<std::string> labels;
  } cases[] = {
      {1, 1, {9, 10, 2}, {"MAIN", "SUB", "MAIN+SUB"}},
      {2, 1, {1, 0}, {"STEREO", "MONO"}},
      {3, 1, {1, 0, 10}, {"STEREO", "MONO", "SUB"}},
      {0, 1, {0}, {"MONO"}},
      {1, 0, {0}, {"MONO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.broadcast);
    audiofake::Reset();
    appaudio::ResetForTest();
    S().atv = 1;
    S().btsc = c.broadcast;
    APP_Audio_DetectATVStereo();
    // Changed only after detection, so in the last row the service has already seen broadcast 1
    // when the signal goes bad. Its list must then shrink to the single mode 0.
    S().signal_good = c.signal_good;
    // Playing the list's last mode, the cycle runs through the list from its start.
    ASSERT_EQ(APP_Audio_SetATVEIAJMode(c.list.back()), 0);
    ASSERT_EQ(APP_Audio_UpdateATVEIAJMode(), 0);
    audiofake::ClearCalls();
    std::vector<std::string> labels;
    // One selection more than the list is long shows the wrap. For {9, 10, 2}, starting on 2, the
    // modes applied are 9, 10, 2 and 9 again.
    for (size_t i = 0; i < c.list.size() + 1; i++) labels.push_back(Text(APP_Audio_SelectNextATVEIAJMode()));
    std::vector<std::string> applied;
    for (uint32_t mode : c.list) applied.push_back("SetATVAudioMode " + std::to_string(mode));
    applied.push_back(applied.front());  // and wraps
    EXPECT_EQ(audiofake::CallsTo({"SetATVAudioMode"}), applied);
    std::vector<std::string> expected = c.labels;
    expected.push_back(c.labels.front());
    EXPECT_EQ(labels, expected);
    // Every selection sends one control call, including the one that wraps.
    EXPECT_EQ(audiofake::CallsTo({"InOut_Ioctl"}).size(), c.list.size() + 1);
  }
}

TEST_F(AppAudio, AnalogLabelsInJapaneseAreGB2312) {
  struct Case {
    uint32_t mode;
    std::u32string japanese;
  } cases[] = {{0, U"モノラル"}, {1, U"ステレオ"}, {9, U"主音声"}, {10, U"副音声"}, {2, U"主+副音声"}, {7, U"モノラル"}};
  // Set once for all rows, since the loop does not reset the fakes.
  S().osd_language = kJapanese;
  // Mode 7 checks the fallback: a mode without a label of its own reads as mono.
  for (const Case& c : cases) {
    ASSERT_EQ(APP_Audio_SetATVEIAJMode(c.mode), 0);
    EXPECT_EQ(FromGB2312(APP_Audio_GetATVEIAJMode()), c.japanese) << c.mode;
  }
}

TEST_F(AppAudio, UserModesAreStored) {
  // The list takes values on both sides of each limit: 2, 5 and 9 to 12 reach the stored setting,
  // while 0, 1 and 13 leave no write.
  for (uint32_t mode : {0u, 1u, 2u, 5u, 9u, 10u, 11u, 12u, 13u}) APP_Audio_SetATVEIAJMode(mode);
  EXPECT_EQ(audiofake::CallsTo({"CFG_SetATVDualAudio"}),
            (std::vector<std::string>{"CFG_SetATVDualAudio 2", "CFG_SetATVDualAudio 5", "CFG_SetATVDualAudio 9",
                                      "CFG_SetATVDualAudio 10", "CFG_SetATVDualAudio 11", "CFG_SetATVDualAudio 12"}));
}

}  // namespace
