// The video signal status over recording fakes of its neighbours: the digital state from the
// strength and the recovery count, the cover and still picture of each state, what counts as a
// format change, the tune hooks, the freeze and the parental lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "APP_screen.h"
#include "APP_video.h"
#include "video_status_internal.h"
#include "window_status_fakes.h"

namespace {

using Calls = std::vector<std::string>;

// Drives the video signal status through its public handlers and compares the fakes' recorded
// calls and the stored values with what is expected. A typical test sets the answers, reports a
// format and strength, clears the calls and runs one more step, so that the record holds that step
// alone. The module and the fakes both keep global state, so the fixture resets the two around
// each test, and loops over tables either reset them again or return to a good digital signal. The
// source IDs matter through the fakes' classifiers: 113 and 154 are digital, 110 is analog, 451 is
// VGA, and 301 and 501 match none.
constexpr int kTerrestrial = 113, kBS = 154, kAnalog = 110, kComposite = 301, kHdmi = 501, kPc = 451;

class VideoStatus : public testing::Test {
 protected:
  void SetUp() override {
    statusfake::Reset();
    videostatus::Reset();
  }
  void TearDown() override {
    videostatus::Reset();
    statusfake::Reset();
  }

  static void Format(uint32_t format, uint32_t rate = 60, int window = 0) {
    APP_Video_HandleSignalFormatChange(APP_SignalRecord{static_cast<uint32_t>(window), format, rate, 0});
  }
  // Starts from -99, a value no test expects, so a getter that leaves the output untouched shows
  // up as a mismatch.
  static int32_t State(int window = 0) {
    int32_t state = -99;
    EXPECT_EQ(0, APP_Video_GetSignalState(window, &state));
    return state;
  }
  // A digital window with a decoded format and a good strength, past the start-up recovery.
  static void GoodDigital(int32_t strength = 100) {
    // Format and strength alone are not enough: a signal counts as back on the third good check.
    // The strength handler supplies the first, and the two explicit checks make it three. The
    // module is not reset here, so loops can call this to recover from the previous row.
    statusfake::Given().source = kTerrestrial;
    Format(122);
    APP_Video_HandleSignalStrengthChange(0, strength);
    APP_Video_CheckStatus(0);
    APP_Video_CheckStatus(0);
    statusfake::ClearCalls();
  }
  // What the last check handed to the background thread, in order.
  static Calls Reports() { return statusfake::CallsTo("BG_Update"); }
};

TEST_F(VideoStatus, DigitalStateFollowsTheStrength) {
  GoodDigital();
  const struct {
    int32_t strength;
    // A higher strength is a worse signal. The rows sit on both sides of each limit: up to 175
    // gives state 3, 176 to 207 gives 1, and 208 upwards gives 0.
    int32_t state;
  } cases[] = {{0, 3}, {175, 3}, {176, 1}, {207, 1}, {208, 0}, {255, 0}};
  for (const auto& c : cases) {
    // After a strength of 208 or more the signal counts as lost: come back first.
    GoodDigital();
    APP_Video_HandleSignalStrengthChange(0, c.strength);
    EXPECT_EQ(c.state, State()) << "strength " << c.strength;
  }
}

TEST_F(VideoStatus, ALostSignalCountsAsBackOnTheThirdGoodCheck) {
  GoodDigital();
  ASSERT_EQ(3, State());
  APP_Video_HandleSignalStrengthChange(0, 208);  // lost
  EXPECT_EQ(0, State());
  std::vector<int32_t> seen;
  // This handler counts as the first good check, so the state is still 0 after it and after the
  // next check, and turns 3 on the one after that.
  APP_Video_HandleSignalStrengthChange(0, 100);
  seen.push_back(State());
  APP_Video_CheckStatus(0);
  seen.push_back(State());
  APP_Video_CheckStatus(0);
  seen.push_back(State());
  APP_Video_CheckStatus(0);
  seen.push_back(State());
  EXPECT_EQ((std::vector<int32_t>{0, 0, 3, 3}), seen);

  // The E202 message loses it just the same; so does the state right after a start-up.
  statusfake::Given().sig_error = 3;
  APP_Video_CheckStatus(0);
  EXPECT_EQ(0, State());
  // Changing the answer runs no module code, so all three good checks have to be made explicitly
  // here: still 0 after two, 3 after the third.
  statusfake::Given().sig_error = 0;
  APP_Video_CheckStatus(0);
  APP_Video_CheckStatus(0);
  EXPECT_EQ(0, State());
  APP_Video_CheckStatus(0);
  EXPECT_EQ(3, State());
}

// Each case sets up the window, then one check reports still type, colour and state in that order.
TEST_F(VideoStatus, CoverAndStillOfEachState) {
  struct Case {
    const char* what;
    int source;
    uint32_t format;      // reported before the check (digital: after the recovery)
    // Also selects the setup path: -1 goes through GoodDigital and the format and strength
    // handlers, while any other value is stored directly with APP_Video_SetSignalState.
    int32_t state;        // stored for non-digital windows (-1: as the format and strength give it)
    int32_t strength;     // digital
    int chan_lock, rating, protect, blue;
    // In the digital rows with protection on, a channel lock gives 3 and a rating block gives 1,
    // with the lock winning when both are set. Without protection, or on an external input, the
    // same flags give 0.
    int still;
    // A blocked picture is covered black. With no signal the blue screen setting picks blue;
    // without it digital and external windows go black, but analog stays uncovered with 0. An
    // unsupported external signal (state 4) is black even with the blue screen on.
    uint32_t colour;
    int32_t reported_state;
  };
  const uint32_t kBlack = APP_SCREEN_COVER_BLACK, kBlue = APP_SCREEN_COVER_BLUE;
  const Case cases[] = {
      {"digital good", kTerrestrial, 122, -1, 100, 0, 0, 1, 0, 0, 0, 3},
      {"digital locked channel", kTerrestrial, 122, -1, 100, 1, 0, 1, 0, 3, kBlack, 3},
      {"digital locked channel, protection off", kTerrestrial, 122, -1, 100, 1, 0, 0, 0, 0, 0, 3},
      {"digital rating block", kTerrestrial, 122, -1, 100, 0, 1, 1, 0, 1, kBlack, 3},
      {"digital lock before rating", kBS, 122, -1, 100, 1, 1, 1, 0, 3, kBlack, 3},
      {"digital radio: sound, no video format", kTerrestrial, 50, -1, 100, 0, 0, 1, 0, 0, kBlack, 3},
      {"digital format 130", kTerrestrial, 130, -1, 100, 0, 0, 1, 1, 0, kBlue, 0},
      {"digital weak, rating block", kTerrestrial, 122, -1, 190, 0, 1, 1, 0, 1, kBlack, 1},
      {"digital nothing received, blue screen", kTerrestrial, 122, -1, 208, 0, 0, 1, 1, 0, kBlue, 0},
      {"digital nothing received", kTerrestrial, 122, -1, 208, 0, 0, 1, 0, 0, kBlack, 0},
      {"external good", kHdmi, 0, 3, 0, 1, 1, 1, 1, 0, 0, 3},
      {"external no signal", kComposite, 0, 0, 0, 0, 0, 1, 0, 0, kBlack, 0},
      {"external no signal, blue screen", kComposite, 0, 0, 0, 0, 0, 1, 1, 0, kBlue, 0},
      {"external unsupported", kHdmi, 0, 4, 0, 0, 0, 1, 1, 0, kBlack, 4},
      {"external not good (5)", kPc, 0, 5, 0, 0, 0, 1, 0, 0, kBlack, 5},
      {"analog no signal", kAnalog, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
      {"analog no signal, blue screen", kAnalog, 0, 0, 0, 0, 0, 1, 1, 0, kBlue, 0},
      {"analog good", kAnalog, 0, 3, 0, 0, 0, 1, 1, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    videostatus::Reset();
    statusfake::Reset();
    statusfake::Given().source = c.source;
    statusfake::Given().video_pid_result = 24;  // no video PID; sound plays
    APP_Video_SetBlueScreenEnable(c.blue);
    APP_Video_ActiveProtect(c.protect);
    if (c.state < 0) {
      GoodDigital();
      // Follows GoodDigital because the recovery there needs format 122; the row's own format and
      // strength then act on a signal that already counts as back.
      Format(c.format);
      APP_Video_HandleSignalStrengthChange(0, c.strength);
    } else {
      APP_Video_SetSignalState(0, c.state);
    }
    APP_Video_SetChanLockFlag(0, c.chan_lock);
    APP_Video_HandleVChipBlockChange(0, c.rating);
    // Drops what the setup calls recorded, so the comparison below sees exactly the three reports
    // of one check.
    statusfake::ClearCalls();
    APP_Video_CheckStatus(0);
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%x", c.colour);
    EXPECT_EQ((Calls{"BG_UpdateStillImageType 0 " + std::to_string(c.still), std::string("BG_UpdateScreenColor 0 ") + colour,
                     "BG_UpdateSignalStatus 0 " + std::to_string(c.reported_state)}),
              Reports());
  }
}

// Without a decoded video format a digital window keeps its state only as its service allows.
TEST_F(VideoStatus, NoVideoFormatByServiceType) {
  struct Case {
    uint32_t service_type;
    uint32_t video, audio;  // PID query results: 0 playing
    // Type 0x01 keeps state 3 when sound plays without a video PID, but falls to 0 when both play
    // or neither does. Type 0x02 keeps it with either one playing. For 0xC0 the video result
    // decides: 4502 keeps the state, 24 does not.
    int32_t state;
  } cases[] = {
      {0x01, 24, 0, 3},   {0x01, 0, 0, 0},  {0x01, 24, 24, 0},  {0xA5, 24, 0, 3},
      {0xC0, 4502, 24, 3}, {0xC0, 24, 24, 0}, {0xA7, 0, 0, 0},   {0x02, 24, 0, 3},
      {0x02, 0, 24, 3},   {0x02, 24, 24, 0},
  };
  for (const Case& c : cases) {
    GoodDigital();
    statusfake::Given().service_type = c.service_type;
    statusfake::Given().video_pid_result = c.video;
    statusfake::Given().audio_pid_result = c.audio;
    // Reported after the answers are set, so the check that a format report runs already sees this
    // row's service type and PIDs.
    Format(50);
    EXPECT_EQ(c.state, State()) << std::hex << c.service_type << " " << c.video << " " << c.audio;
    // Puts back the default answers only. The module keeps its state, which the next GoodDigital
    // replaces with format 122 and a good strength.
    statusfake::Given() = statusfake::Answers();
  }
}

TEST_F(VideoStatus, AFormatChangeOnExternalInputsCountsTheRefreshRate) {
  statusfake::Given().source = kHdmi;
  Format(122, 60);
  // The first format after a reset counts as a change, so the full sequence appears: support
  // check, sync lock, aspect, notification, the freeze taken off, then the three reports of the
  // check. A plain check makes only those last three.
  EXPECT_EQ((Calls{"CheckSupport 122 60", "SyncLock 1", "CheckAspect", "Notify 0x200004", "BG_UpdateFreezeStatus 0 0",
                   "BG_UpdateStillImageType 0 0", "BG_UpdateScreenColor 0 0x0", "BG_UpdateSignalStatus 0 3"}),
            statusfake::Calls());
  statusfake::ClearCalls();
  Format(122, 60);  // unchanged: only a check
  EXPECT_TRUE(statusfake::CallsTo("CheckSupport").empty());
  EXPECT_TRUE(statusfake::CallsTo("Notify").empty());
  EXPECT_EQ(3u, Reports().size());
  Format(122, 50);  // a new refresh rate is a change
  EXPECT_EQ((Calls{"CheckSupport 122 50"}), statusfake::CallsTo("CheckSupport"));
  EXPECT_EQ((Calls{"Notify 0x200004"}), statusfake::CallsTo("Notify"));

  // Digital: only the format counts.
  videostatus::Reset();
  statusfake::Reset();
  statusfake::Given().source = kTerrestrial;
  Format(122, 60);
  EXPECT_EQ((Calls{"SyncLock 1"}), statusfake::CallsTo("SyncLock"));
  statusfake::ClearCalls();
  Format(122, 50);
  EXPECT_TRUE(statusfake::CallsTo("SyncLock").empty());
  int32_t rate = 0;
  APP_Video_GetSignalRefreshRate(0, &rate);
  // The ignored report leaves the stored rate alone as well: it stays at the 60 that came with the
  // first format, not 50.
  EXPECT_EQ(60, rate);
  Format(2, 50);
  EXPECT_EQ((Calls{"SyncLock 0"}), statusfake::CallsTo("SyncLock"));
  int32_t format = 0;
  APP_Video_GetSignalFormat(0, &format);
  EXPECT_EQ(2, format);
}

TEST_F(VideoStatus, ExternalFormatsSetStateAndSyncLock) {
  struct Case {
    int source;
    uint32_t format;
    int supported;
    // Format 0 means no signal, and format 2 gives 4 although the support check would say yes. For
    // 122 and 303 the support answer decides between 3 and 4, and the aspect follow-up runs only
    // in the rows that reach 3.
    int32_t state;
    Calls sync;
    bool aspect;
  } cases[] = {
      {kHdmi, 0, 1, 0, {"SyncLock 0"}, false},
      {kHdmi, 2, 1, 4, {"SyncLock 0"}, false},
      {kHdmi, 122, 0, 4, {"SyncLock 1"}, false},
      {kHdmi, 122, 1, 3, {"SyncLock 1"}, true},
      {kPc, 303, 1, 3, {}, true},  // a supported PC signal leaves the sync lock alone
      {kPc, 303, 0, 4, {}, false},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh module: two neighbouring rows report 122 at 60 on the same source,
    // and without the reset the second would count as unchanged and run only a check.
    videostatus::Reset();
    statusfake::Reset();
    statusfake::Given().source = c.source;
    statusfake::Given().supported = c.supported;
    Format(c.format);
    EXPECT_EQ(c.state, State()) << c.format;
    EXPECT_EQ(c.sync, statusfake::CallsTo("SyncLock")) << c.format;
    EXPECT_EQ(c.aspect, !statusfake::CallsTo("CheckAspect").empty()) << c.format;
  }
}

TEST_F(VideoStatus, TuneHooks) {
  GoodDigital();
  APP_Video_BeforeTuneChan(0);
  // The background thread is told 0, no signal, while the stored state, strength and format become
  // -1, unknown. No still picture or colour is reported at this point.
  EXPECT_EQ((Calls{"BG_UpdateSignalStatus 0 0"}), statusfake::Calls());
  int32_t v = 0;
  APP_Video_GetSignalState(0, &v);
  EXPECT_EQ(-1, v);
  APP_Video_GetSignalStrength(0, &v);
  EXPECT_EQ(-1, v);
  APP_Video_GetSignalFormat(0, &v);
  EXPECT_EQ(-1, v);
  // Unknown until the toolkit reports: no signal, and the recovery starts over.
  APP_Video_CheckStatus(0);
  EXPECT_EQ(0, State());

  // Resets the fakes alone, which brings the source back to the default 113, so this is the
  // digital case: just the parental control save, without the analog tuning queries seen below.
  statusfake::Reset();
  APP_Video_AfterTuneChan(0);
  EXPECT_EQ((Calls{"SYS_SaveCurEventParentCtl 0"}), statusfake::Calls());

  statusfake::Reset();
  statusfake::Given().source = kAnalog;
  APP_Video_SetSignalState(0, 3);
  statusfake::ClearCalls();
  APP_Video_BeforeTuneChan(0);  // nothing on analog
  EXPECT_TRUE(statusfake::Calls().empty());
  EXPECT_EQ(3, State());
  APP_Video_AfterTuneChan(0);
  EXPECT_EQ((Calls{"Scan_ATVGetFineTune 0", "Scan_GetATVAFC 0", "SYS_SaveCurEventParentCtl 0"}), statusfake::Calls());
}

TEST_F(VideoStatus, FreezeIsOneFlagAndSetOnlyWhenItChanges) {
  EXPECT_EQ(0, APP_Video_SetFreeze(0, 0));
  EXPECT_TRUE(statusfake::Calls().empty());
  EXPECT_EQ(0, APP_Video_SetFreeze(0, 1));
  // The display layer is set first and the background thread told after it.
  EXPECT_EQ((Calls{"SetVideoFreeze 0 1", "BG_UpdateFreezeStatus 0 1"}), statusfake::Calls());
  uint8_t on = 0;
  // Reads window 1 although the freeze was set on window 0; both see the same flag.
  EXPECT_EQ(0, APP_Video_GetFreeze(1, &on));
  EXPECT_EQ(1, on);
  statusfake::Given().freeze_result = 1;  // the display layer fails
  EXPECT_EQ(-1, APP_Video_SetFreeze(0, 0));
  EXPECT_EQ(-1, APP_Video_GetFreeze(0, nullptr));
}

TEST_F(VideoStatus, ParentLockHoldsOnAGoodBlockedDigitalWindow) {
  GoodDigital();
  APP_Video_HandleVChipBlockChange(0, 1);
  statusfake::ClearCalls();
  EXPECT_EQ(1, APP_Video_CheckParentLock());
  // Neither the cover nor the lock UI is up yet, so the check raises both: the cover directly, the
  // UI through the notification.
  EXPECT_EQ((Calls{"ShowBlackCover 0", "Notify 0x200006"}), statusfake::Calls());

  statusfake::ClearCalls();
  // Set by hand, because the fake's ShowBlackCover does not change this answer. With cover and UI
  // both up the lock still holds, but nothing is requested again.
  statusfake::Given().black_cover_on = 1;
  statusfake::Given().ui_flags = 0x10000000;  // the lock UI is up
  EXPECT_EQ(1, APP_Video_CheckParentLock());
  EXPECT_TRUE(statusfake::Calls().empty());

  APP_Video_ActiveProtect(0);
  statusfake::ClearCalls();
  EXPECT_EQ(0, APP_Video_CheckParentLock());
  // With protection off the lock no longer holds. The UI flag is still set, so 0x200007 is sent;
  // once the flag is clear the same check sends nothing.
  EXPECT_EQ((Calls{"Notify 0x200007"}), statusfake::Calls());
  statusfake::ClearCalls();
  statusfake::Given().ui_flags = 0;
  EXPECT_EQ(0, APP_Video_CheckParentLock());
  EXPECT_TRUE(statusfake::Calls().empty());
}

TEST_F(VideoStatus, StartUpTakesTheStoredSettings) {
  statusfake::Given().blue_stored = 1;
  statusfake::Given().pin[0] = '1';
  APP_Video_Init();
  // A non-zero PIN turns protection on, and the four zero bytes of the second start-up turn it
  // off. The exact list also shows that start-up does not write the blue screen setting back; only
  // the setter does that.
  EXPECT_EQ((Calls{"SYS_ActiveProtect 1", "ShowBlackCover 0"}), statusfake::Calls());
  uint8_t blue = 0;
  APP_Video_GetBlueScreenEnable(&blue);
  EXPECT_EQ(1, blue);
  statusfake::Reset();
  APP_Video_Init();
  EXPECT_EQ((Calls{"SYS_ActiveProtect 0", "ShowBlackCover 0"}), statusfake::Calls());
  APP_Video_SetBlueScreenEnable(1);
  EXPECT_EQ((Calls{"CFG_SetBlueScreenEnable 1"}), statusfake::CallsTo("CFG"));

  int32_t status = 0;
  EXPECT_EQ(0, APP_Video_DetectSVideoStatus(&status));
  EXPECT_EQ(1, status);
  const struct {
    int (*get)(int, int32_t*);
  } getters[] = {{APP_Video_GetSignalState}, {APP_Video_GetSignalStrength}, {APP_Video_GetSignalFormat},
                 {APP_Video_GetSignalRefreshRate}};
  // The four getters share one signature, and each must refuse a null output with -1 instead of
  // writing through it.
  for (const auto& g : getters) EXPECT_EQ(-1, g.get(0, nullptr));
  EXPECT_EQ(-1, APP_Video_GetBlueScreenEnable(nullptr));
}

}  // namespace
