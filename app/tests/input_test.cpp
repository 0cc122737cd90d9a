// The input sources: the source table from the board description or the hotel locks, next and
// previous source, source by index, the switch of a tuner source and of an external input, and the
// demodulator each tuner source turns on.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "APP_background.h"
#include "APP_input.h"
#include "toolkit_double.h"
#include "tvtest/tvtest.h"
#include "window_input_fakes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The expected lists below name rows 0 to 12, so the loops up to this bound cover every row a case
// can mention.
constexpr int kRows = APP_INPUT_SOURCE_ROWS;

// Each test runs in the test root (so "./Misc/system.cfg" is its own board description), on a
// fresh table, toolkit double and fakes; window 0 starts out of switch mode.
class InputTest : public ::testing::Test {
 protected:
  // The working directory is saved before the change so that TearDown can go back to it. The old
  // board description is removed because a test that writes none must find none.
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(tvtest::Root().c_str()), 0);
    std::remove("Misc/system.cfg");
    ttkdouble::Reset();
    winfake::Reset();
    APP_BG_ServiceInit();
    // Every row is written 0 and then 1, so a test starts with the whole table enabled, row 4
    // included, whatever the test before it left.
    EnableOnly({});
    for (int r = 0; r < kRows; r++) APP_Input_SetSourceRowEnable(r, 1);
  }
  void TearDown() override {
    // The file and the table outlive the fixture object, so both are put back here for the next
    // test. The relative path only works while the test root is still the working directory, hence
    // the chdir comes last.
    std::remove("Misc/system.cfg");
    for (int r = 0; r < kRows; r++) APP_Input_SetSourceRowEnable(r, 1);
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
  }
  // Exactly these rows enabled.
  static void EnableOnly(const std::vector<int>& rows) {
    // Clearing the whole table first makes the result independent of earlier calls; an empty list
    // leaves no row enabled.
    for (int r = 0; r < kRows; r++) APP_Input_SetSourceRowEnable(r, 0);
    for (int r : rows) APP_Input_SetSourceRowEnable(r, 1);
  }
  // Rows come back in ascending order, so the lists they are compared with must be ascending too.
  static std::vector<int> EnabledRows() {
    std::vector<int> rows;
    for (int r = 0; r < kRows; r++)
      if (APP_Input_IsSourceRowEnabled(r)) rows.push_back(r);
    return rows;
  }
  // The recorded switch requests as text, window first and source id second. An empty result means
  // the toolkit was never asked to switch.
  static std::vector<std::string> Switches() { return ttkdouble::CallsTo("Corv_Ttk_Input_SetSrcByID"); }

  std::string old_cwd_;
};

// ---------------------------------------------------------------- the source table

struct ListCase {
  const char* what;
  int8_t hotel_mode;
  // A set bit locks. Bits 0 to 2 stand for the rows of the same number, bit 3 for rows 3 and 4,
  // and each later bit for the row one higher. 0x8A1 has bits 0, 5, 7 and 11 set, which takes out
  // rows 0, 6, 8 and 12: nine rows stay, counted as 8.
  uint32_t lock_word;   // hotel mode
  const char* board;    // board description (null: none)
  std::vector<int> rows;
  // Equals the number of rows, except that it is one less when rows 3 and 4 are both enabled.
  int32_t count;
};

TEST_F(InputTest, SourceListsFromTheBoardOrTheHotelLocks) {
  const ListCase cases[] = {
      {"every board source: CS2 stays off, CS counts once", 0, 0,
       "[Source]\nATV = 1\nDTV = 1\nBS = 1\nCS = 1\nAV = 1\nS-VIDEO = 1\nD-SUB1 = 1\nD-SUB2 = 1\nPC = 1\nHDMI1 = 1\n"
       "HDMI2 = 1\nHDMI3 = 1\n",
       {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}, 12},
      {"a board without analog, S-video and HDMI3", 0, 0,
       "[Source]\nATV = 0\nDTV = 1\nBS = 1\nCS = 1\nAV = 1\nS-VIDEO = 0\nD-SUB1 = 1\nD-SUB2 = 1\nPC = 1\nHDMI1 = 1\n"
       "HDMI2 = 1\nHDMI3 = 0\n",
       {1, 2, 3, 5, 7, 8, 9, 10, 11}, 9},
      {"a value other than 1 enables and counts", 0, 0,
       "[Source]\nATV = 2\nDTV = 0\nBS = 0\nCS = 0\nAV = 0\nS-VIDEO = 0\nD-SUB1 = 0\nD-SUB2 = 0\nPC = 0\nHDMI1 = 0\n"
       "HDMI2 = 0\nHDMI3 = 0\n",
       {0}, 1},
      // A missing key keeps its source: the board has it unless it says otherwise.
      {"missing keys keep their sources", 0, 0, "[Source]\nATV = 0\nHDMI3 = 0\n", {1, 2, 3, 5, 6, 7, 8, 9, 10, 11}, 10},
      {"no board description at all", 0, 0, nullptr, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}, 12},
      // Hotel mode: the board is not read; bit 3 locks or unlocks both CS rows and counts once.
      {"hotel, nothing locked: both CS rows, CS counted once", 1, 0, "[Source]\nATV = 0\n",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 12},
      {"hotel default lock word 0x8A1", 1, 0x8A1, nullptr, {1, 2, 3, 4, 5, 7, 9, 10, 11}, 8},
      {"hotel, CS locked", 1, 0x8, nullptr, {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12}, 11},
      {"hotel, everything locked", 1, 0xFFF, nullptr, {}, 0},
  };
  // The table is not reset between cases, so the call must turn rows on as well as off: the third
  // case leaves only row 0, and the fourth then expects ten rows.
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a case with a null board would read the file written by the case before it.
    std::remove("Misc/system.cfg");
    if (c.board) tvtest::WriteFile(tvtest::Root() + "/Misc/system.cfg", c.board);
    winfake::Change([&](winfake::State& s) {
      s.factory.Hotel.HotelMode = c.hotel_mode;
      s.factory.Hotel.SourceLock = c.lock_word;
    });
    EXPECT_EQ(APP_FAC_InitSourceLists(), 0);
    EXPECT_EQ(EnabledRows(), c.rows);
    EXPECT_EQ(winfake::Get().source_lists_count, c.count);
  }
}

// SetUp left all rows enabled and the lists are not built here, so the answer has to come from the
// description read during the call. ATV and DTV are rows 0 and 1, both off; BS is row 2, and
// counting from one gives 3.
TEST_F(InputTest, FirstSourceIndexIsTheFirstEnabledRowCountedFromOne) {
  tvtest::WriteFile(tvtest::Root() + "/Misc/system.cfg", "[Source]\nATV = 0\nDTV = 0\nBS = 1\n");
  int32_t first = -1;
  EXPECT_EQ(APP_FAC_GetFirstSourceIndex(&first), 0);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(APP_FAC_GetFirstSourceIndex(nullptr), -1);
}

// ---------------------------------------------------------------- next, previous, by index

struct StepCase {
  const char* what;
  uint32_t from;
  std::vector<int> enabled;
  bool next;
  uint32_t to;  // 0: no switch
};

// The ids follow the row order: 111 is row 0, 154 row 2, 155 the CS row, 301 row 5, 451 row 9, and
// 501 to 503 are rows 10 to 12. From 503 with rows 2, 5 and 12 enabled, next runs off the end and
// stops at row 2, so 154 is expected.
TEST_F(InputTest, NextAndPreviousWalkTheEnabledRowsRoundTheTable) {
  const std::vector<int> all = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12};
  const StepCase cases[] = {
      {"HDMI2 next: HDMI3", 502, all, true, 503},
      {"HDMI2 next without the analog row: HDMI3", 502, {1, 2, 3, 10, 11, 12}, true, 503},
      {"HDMI3 next wraps to the first enabled row", 503, all, true, 111},
      {"HDMI3 next wraps past disabled rows", 503, {2, 5, 12}, true, 154},
      {"the first enabled row's previous wraps to the last", 111, all, false, 503},
      {"previous skips disabled rows", 501, {1, 9}, false, 451},
      {"CS next leaves both CS rows", 155, all, true, 301},
      {"a source the table has not: next starts at the first row", 110, {2, 5}, true, 154},
      {"a source the table has not: previous starts at the last row", 110, {2, 5}, false, 301},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset empties the call log, so the check sees this case's switch alone. It has to come
    // before the source is set, which lives in the same state.
    ttkdouble::Reset();
    ttkdouble::S().source = c.from;
    EnableOnly(c.enabled);
    // (A tuner source without channels in the double ends with -1 after its switch.)
    if (c.next) {
      APP_Input_SetNextSource(0);
    } else {
      APP_Input_SetLastSource(0);
    }
    // Exactly one call is allowed: disabled rows must be stepped over, not switched to on the way.
    EXPECT_THAT(Switches(), ElementsAre("Corv_Ttk_Input_SetSrcByID(0, " + std::to_string(c.to) + ")"));
  }
}

// Only the current source enabled: the search comes back to it and the re-selection is refused; no
// row enabled at all: nothing is switched.
TEST_F(InputTest, NextWithNothingElseEnabledSwitchesNothing) {
  const struct {
    std::vector<int> enabled;
    bool next;
  } cases[] = {{{10}, true}, {{10}, false}, {{}, true}, {{}, false}};
  for (const auto& c : cases) {
    ttkdouble::Reset();
    winfake::Reset();
    // 501 is row 10, so the list {10} enables the current source and nothing else.
    ttkdouble::S().source = 501;
    EnableOnly(c.enabled);
    EXPECT_EQ(c.next ? APP_Input_SetNextSource(0) : APP_Input_SetLastSource(0), -1);
    EXPECT_THAT(Switches(), IsEmpty());
    // The fakes' log must be empty too, which shows that the refusal comes before the first step
    // of a switch.
    EXPECT_THAT(winfake::Calls(), IsEmpty());
  }
}

TEST_F(InputTest, SourceByIndexTakesTheFixedList) {
  ttkdouble::S().source = 113;
  // The index is not the table row: the fixed list has one CS entry, so entries after it sit one
  // below their row. 451 is row 9 but index 8, and 503 is row 12 but index 11. Valid indexes are 0
  // to 11; others answer 1 and switch nothing.
  EXPECT_EQ(APP_Input_SetSourceByIndex(8), 0);
  EXPECT_EQ(APP_Input_SetSourceByIndex(12), 1);
  EXPECT_EQ(APP_Input_SetSourceByIndex(-1), 1);
  EXPECT_THAT(Switches(), ElementsAre("Corv_Ttk_Input_SetSrcByID(0, 451)"));
  // Pairs of source id and expected index. An id outside the list, such as 110, answers 0, the
  // same as 111, so 0 alone does not identify the source.
  for (const auto& c : {std::pair<uint32_t, int>{111, 0}, {503, 11}, {155, 3}, {110, 0}, {402, 7}}) {
    ttkdouble::S().source = c.first;
    EXPECT_EQ(APP_Input_GetCurSourceIndex(), c.second) << c.first;
  }
}

// ---------------------------------------------------------------- switching

TEST_F(InputTest, ReselectingTheSourceIsRefusedBeforeAnythingButCsSwitchesAgain) {
  ttkdouble::S().source = 113;
  EXPECT_EQ(APP_Input_SetSource(0, 113), -1);
  EXPECT_EQ(APP_Input_SetSource(0, 900), -1);
  EXPECT_THAT(ttkdouble::S().calls, IsEmpty());
  EXPECT_THAT(winfake::Calls(), IsEmpty());

  ttkdouble::S().source = 155;
  // A repeated CS switch goes on to tune, so it needs a channel to find; without one the call
  // would end with -1.
  ttkdouble::S().current = ttkdouble::AddSat(TV_CS_DIGITAL, 201);
  EXPECT_EQ(APP_Input_SetSource(0, 155), 0);
  EXPECT_THAT(Switches(), ElementsAre("Corv_Ttk_Input_SetSrcByID(0, 155)"));
  EXPECT_EQ(winfake::CallsTo("APP_Chan_TTKTuneChan").size(), 1u);
}

// The after-switch steps, in order, as every switch ends (the backlight of window 0).
std::vector<std::string> AfterSwitchSteps() {
  // This block is the same on each path, but its neighbours differ. After a tuner switch it
  // follows the tuning, with status bit 2 already cleared; after an external or failed switch the
  // bit is cleared only behind it. The first entry also records that switch mode is already off.
  return {"APP_SYS_CheckDTVSourceInitStatus() in switch mode 0",
          "APP_Video_GetAspectRatio()",
          "APP_Video_SetAspectRatio(10)",
          "APP_CFG_GetBSCSPower()",
          "APP_SYS_SetBSCSPower(2)",
          "APP_CFG_SetLastCSSource(0)",
          "APP_FAC_LoadADCCalibValue()",
          "APP_SYS_RestartSDTTModeMonitor()",
          "APP_CFG_GetVideoBacklight()",
          "APP_Video_AdjustBacklight(0, 80)",
          "APP_SYS_SendNotify(0x200004)"};
}

std::vector<std::string> BeforeSwitchSteps() {
  // The toolkit's switch request is kept in the double's own log, so it does not appear between
  // these steps and the ones that follow.
  return {"APP_Msg_ClearALLMsg()",
          "APP_Video_BeforeSetInput(0)",
          "InOut_Ioctl(0x15f3e004)",
          "APP_Screen_ShowColorCover(0, 0xff000000)",
          "APP_Audio_SetNoVideoMute(0, 1)",
          "APP_CC_ShowDisable()",
          "APP_SYS_SendNotify(0x200003)"};
}

// The first list is taken by value, so the caller's vector changes only when the result is
// assigned back.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(InputTest, AFailedToolkitSwitchStillRunsTheAfterSwitchStepsInOrder) {
  ttkdouble::S().source = 154;
  // A nonzero result makes the double refuse the switch and keep its source, which is why 154 is
  // still expected at the end.
  ttkdouble::S().switch_result = 1;
  EXPECT_EQ(APP_Input_SetSource(0, 113), -1);
  std::vector<std::string> want = {"APP_SetUserChangeD4AspectFlag(0)"};
  want = Join(want, BeforeSwitchSteps());
  want.insert(want.end(), "APP_SYS_SetSystemStatus(2, 1)");
  want = Join(want, AfterSwitchSteps());
  // The status bit must be cleared on failure too, and the exact match also proves that no tuning,
  // demodulator call or stored TV source follows.
  want.insert(want.end(), "APP_SYS_ClearSystemStatus(2)");
  EXPECT_THAT(winfake::Calls(), ElementsAreArray(want));
  EXPECT_EQ(ttkdouble::S().source, 154u);
  EXPECT_EQ(APP_BG_IsInSwitchMode(), 0);
}

// A tuner source: its latest channel tuned, then its own demodulator turned on (terrestrial the
// OFDM one, BS and CS the PSK one), then the last TV source stored.
TEST_F(InputTest, ATunerSourceTunesItsChannelAndTurnsOnItsOwnDemodulator) {
  const struct {
    // The two ids differ in each case, since selecting 113 again would be refused before any step.
    uint32_t from, to;
    TTK_ChanStruct latest;
    std::vector<std::string> demodulator;
  } cases[] = {
      {154, 113, ttkdouble::AddAir(11, 0x400), {"OFDM_ts_on_off(1)", "OFDM_set_on_off(1)"}},
      {113, 154, ttkdouble::AddSat(TV_BS_DIGITAL, 101), {"PSK_ts_on_off(1)", "PSK_set_on_off(1)"}},
      {113, 155, ttkdouble::AddSat(TV_CS_DIGITAL, 202), {"PSK_ts_on_off(1)", "PSK_set_on_off(1)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    ttkdouble::Reset();
    winfake::Reset();
    ttkdouble::S().source = c.from;
    ttkdouble::S().current = c.latest;
    EXPECT_EQ(APP_Input_SetSource(0, static_cast<int>(c.to)), 0);
    std::vector<std::string> want = {"APP_SetUserChangeD4AspectFlag(0)"};
    want = Join(want, BeforeSwitchSteps());
    // The status bit covers only the switch itself: it is cleared before the channel is looked up
    // and tuned.
    want.insert(want.end(), {"APP_SYS_SetSystemStatus(2, 1)", "APP_SYS_ClearSystemStatus(2)",
                             "Corv_Ttk_Chan_GetLatestChannel(0, " + std::to_string(c.to) + ", 255)",
                             "APP_Chan_TTKTuneChan(0, type " + std::to_string(c.latest.ChanType) + " no " +
                                 std::to_string(c.latest.chan_3digit_num) + ")"});
    want = Join(want, AfterSwitchSteps());
    want = Join(want, c.demodulator);
    want.insert(want.end(), "APP_CFG_SetLastTVSource(" + std::to_string(c.to) + ")");
    EXPECT_THAT(winfake::Calls(), ElementsAreArray(want));
    EXPECT_THAT(ttkdouble::CallsTo("Tuner_ClearTunerInfo"), ElementsAre("Tuner_ClearTunerInfo()"));
  }
}

TEST_F(InputTest, ATunerSourceWithoutItsLatestChannelTakesItsDefaultOrFails) {
  ttkdouble::S().source = 113;
  // With no current channel the latest-channel lookup finds nothing, so the default for source 154
  // is asked for, and the BS channel added below is the one tuned.
  ttkdouble::S().has_current = false;
  ttkdouble::AddSat(TV_BS_DIGITAL, 103);
  EXPECT_EQ(APP_Input_SetSource(0, 154), 0);
  EXPECT_THAT(winfake::CallsTo("APP_Chan_TTKTuneChan"), ElementsAre("APP_Chan_TTKTuneChan(0, type 8 no 103)"));
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Chan_GetDefaultChannel"), ElementsAre("Corv_Ttk_Chan_GetDefaultChannel(154, 255)"));

  // No channel at all: the source stays selected, nothing is tuned, no demodulator is touched.
  winfake::Reset();
  // The toolkit double is not reset, so it still holds just the BS channel and CS has neither a
  // latest nor a default one.
  EXPECT_EQ(APP_Input_SetSource(0, 155), -1);
  EXPECT_EQ(ttkdouble::S().source, 155u);
  EXPECT_THAT(winfake::CallsTo("APP_Chan_TTKTuneChan"), IsEmpty());
  EXPECT_THAT(winfake::CallsTo("PSK_ts_on_off"), IsEmpty());
  // The after-switch steps still run once, although the call answers -1.
  EXPECT_EQ(winfake::CountOf("APP_SYS_SendNotify(0x200004)"), 1u);
}

TEST_F(InputTest, AnExternalInputSwitchesUnderTheBusyBitAndTurnsBothDemodulatorsOn) {
  ttkdouble::S().source = 113;
  EXPECT_EQ(APP_Input_SetSource(0, 501), 0);
  // Unlike on a tuner source, status bit 2 is raised before the before-switch steps and stays up
  // until the after-switch steps are done.
  std::vector<std::string> want = {"APP_SetUserChangeD4AspectFlag(0)", "APP_SYS_SetSystemStatus(2, 1)"};
  want = Join(want, BeforeSwitchSteps());
  want = Join(want, AfterSwitchSteps());
  want = Join(want, {"APP_SYS_ClearSystemStatus(2)", "PSK_set_on_off(1)", "PSK_ts_on_off(1)", "OFDM_set_on_off(1)",
                     "OFDM_ts_on_off(1)"});
  EXPECT_THAT(winfake::Calls(), ElementsAreArray(want));
  // The source is now 501, so 502 is a real switch and its -1 comes from the toolkit's refusal.
  ttkdouble::S().switch_result = 1;
  EXPECT_EQ(APP_Input_SetSource(0, 502), -1);
}

TEST_F(InputTest, PredicatesFollowTheWindowsSource) {
  const struct {
    uint32_t id;
    // The columns stand in the order of the checks in the loop, one expected 0 or 1 for each.
    int tv, dtv, atv, isdb, bscs, hdmi, vga, hdtv, svideo;
  } cases[] = {
      {111, 1, 0, 1, 0, 0, 0, 0, 0, 0}, {113, 1, 1, 0, 1, 0, 0, 0, 0, 0}, {154, 1, 1, 0, 0, 1, 0, 0, 0, 0},
      {155, 1, 1, 0, 0, 1, 0, 0, 0, 0}, {351, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {402, 0, 0, 0, 0, 0, 0, 0, 1, 0},
      {451, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {504, 0, 0, 0, 0, 0, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ttkdouble::S().source = c.id;
    EXPECT_EQ(APP_Win_IsTV(0), c.tv);
    EXPECT_EQ(APP_Win_IsDTV(0), c.dtv);
    EXPECT_EQ(APP_Win_IsATV(), c.atv);
    EXPECT_EQ(APP_Win_IsISDB(0), c.isdb);
    EXPECT_EQ(APP_Win_IsBSCS(0), c.bscs);
    EXPECT_EQ(APP_Win_IsHDMI(0), c.hdmi);
    EXPECT_EQ(APP_Win_IsVGA(0), c.vga);
    EXPECT_EQ(APP_Win_IsHDTV(0), c.hdtv);
    EXPECT_EQ(APP_Win_IsSVideo(0), c.svideo);
    EXPECT_EQ(APP_Input_GetInputSrcID(0), static_cast<int>(c.id));
  }
  // The source is still 504 from the last case, so the answer here follows cs_path alone,
  // inverted: 1 gives 0 and 0 gives 1.
  ttkdouble::S().cs_path = 1;
  EXPECT_EQ(APP_Win_IsCS1TV(), 0);
  ttkdouble::S().cs_path = 0;
  EXPECT_EQ(APP_Win_IsCS1TV(), 1);
  // The value returned is a source id, not a position in the list: network types 0, 1 and 7 give
  // 113, 154 and 155.
  EXPECT_EQ(APP_Input_GetSourceIndexByNetType(0), 113);
  EXPECT_EQ(APP_Input_GetSourceIndexByNetType(1), 154);
  EXPECT_EQ(APP_Input_GetSourceIndexByNetType(7), 155);
}

}  // namespace
