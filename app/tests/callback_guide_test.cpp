// The guide collection's stages, present/following updates, CS board messages, the data-broadcast
// indicator and the display layer's screen-mode notices over the report callback's recording fakes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "APP_callback.h"
#include "MessageCapture.h"
#include "callback_fakes.h"

namespace {

using Calls = std::vector<std::string>;
using Codes = std::vector<uint32_t>;

// The collection's reports post the first code for a stage still under way and the second for the
// end. The tests compare them, in order, with the codes the SendNotify fake has kept.
constexpr uint32_t kProgress = 0x20001d, kEnded = 0x20001e;

// The tests count captured log lines, so slot 3 of the global trace_levels is held at 3 during a
// test and put back after it. Reset on both sides keeps recorded calls and given values from
// crossing into another test.
class Guide : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_level_ = trace_levels[3];
    trace_levels[3] = 3;
    cbfake::Reset();
  }
  void TearDown() override {
    cbfake::Reset();
    trace_levels[3] = saved_level_;
  }
  // Sends report 4 with the finished flag and three stage flags, the rest of the record zeroed.
  // The log packs the stages from the top byte down: flags 1, 1, 0 read 0x1010000 and 1, 1, 1 read
  // 0x1010100.
  static void Stage(uint8_t finished, uint8_t a, uint8_t b, uint8_t c) {
    TTK_UIParam p;
    std::memset(&p, 0, sizeof p);
    p.EPGUpdate = {finished, a, b, c};
    APP_SYS_CallbackFunction(4, &p);
  }
  static size_t CountCalls(const std::string& prefix) {
    size_t n = 0;
    // rfind with position 0 can match at the start alone, so this is a prefix test, and its bool
    // adds 0 or 1.
    for (const std::string& c : cbfake::Calls()) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  int saved_level_ = 0;
};

TEST_F(Guide, ThreeStagesPostProgressTwiceThenTheEnd) {
  // The fourth value, 3, is the weekday. The log's UTC number counts the clock's fields with no
  // zone offset: 1797395405 is 16205 seconds, or 4:30:05, past midnight of that date.
  cbfake::Given().now = {2026, 12, 16, 3, 4, 30, 5};
  utiltest::MessageCapture log;
  Stage(0, 1, 0, 0);
  Stage(0, 1, 1, 0);
  EXPECT_EQ(cbfake::Notifications(), (Codes{kProgress, kProgress}));
  EXPECT_EQ(log.Count("EPG dowload failed!! "), 2u);
  EXPECT_EQ(log.Count("bFinish = 0, stat = 0x1010000!!"), 1u);
  Stage(1, 1, 1, 1);
  EXPECT_EQ(cbfake::Notifications(), (Codes{kProgress, kProgress, kEnded}));
  EXPECT_EQ(log.Count("bFinish = 1, stat = 0x1010100!!"), 1u);
  EXPECT_EQ(log.Count("EPG dowload succeed!!"), 1u);
  EXPECT_EQ(log.Count("Last EPG time :2026/12/16 04:30:05, UTC:1797395405"), 1u);
  const Calls calls = cbfake::Calls();
  // The two earlier stages leave calls of their own, so the tail alone is compared. The order
  // matters: the finish is stored and timed before the stand-by function is left, and the power
  // state is restored after the end is posted.
  const Calls last(calls.end() - 6, calls.end());
  EXPECT_EQ(last, (Calls{"APP_CFG_SetEPGDownloadFinished 1", "APP_Time_GetTime",
                         "APP_FAC_SetEPGDownloadLastTime 2026-12-16 04:30", "APP_BG_LeaveStandByFunctionMode",
                         "APP_SYS_SendNotify 0x20001e", "APP_SYS_RestoreFromStandByModes"}));
  EXPECT_EQ(CountCalls("APP_CFG_SetEPGDownloadFinished 0"), 2u);
  EXPECT_EQ(CountCalls("APP_BG_LeaveStandByFunctionMode"), 1u);
}

TEST_F(Guide, AnEndWithoutStagesStoresNoTimeButStillEndsTheStandByFunction) {
  struct Case {
    int32_t power_on_mode;
    const char* after;
  };
  // With no stage flags set, the finished setting is stored as 0 and the clock isn't read.
  // Power-on mode 2 then sets power mode 1, while modes 0 and 1 restore from stand-by.
  const Case cases[] = {{2, "APP_Power_SetPowerMode 1"}, {0, "APP_SYS_RestoreFromStandByModes"},
                        {1, "APP_SYS_RestoreFromStandByModes"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.power_on_mode);
    cbfake::Reset();
    cbfake::Given().power_on_mode = c.power_on_mode;
    Stage(1, 0, 0, 0);
    EXPECT_EQ(cbfake::Calls(), (Calls{"APP_CFG_SetEPGDownloadFinished 0", "APP_BG_LeaveStandByFunctionMode",
                                      "APP_SYS_SendNotify 0x20001e", c.after}));
  }
}

TEST_F(Guide, APresentFollowingUpdateGoesToTheGuide) {
  EXPECT_EQ(APP_Arib_NotifyEITpfUpdate(2, 0x4310), 7);
  EXPECT_EQ(cbfake::Calls(), Calls{"APP_EPG_pfUpdate_Notify 2 0x4310"});
}

TEST_F(Guide, ABoardMessageIsStoredAndSaved) {
  TTK_UIParam p;
  std::memset(&p, 0, sizeof p);
  p.NetworkBoardParam.original_network_id = 6;
  p.NetworkBoardParam.info_num = 3;
  utiltest::MessageCapture log;
  APP_SYS_CallbackFunction(25, &p);
  EXPECT_EQ(cbfake::Calls(), (Calls{"CSBoard_CFG_SaveNewCSBoardInfo 6 3", "CSBoard_CFG_SaveInfo"}));
  EXPECT_EQ(log.Count("CS Board Message pParam->NetworkBoardParam.original_network_id=6,"
                      "tCSBoardInfo.NetworkBoardInfo.info_num=3"),
            1u);
  EXPECT_EQ(log.Count("CS Board Information."), 1u);
  // A null record is printed against the handler and stores nothing.
  cbfake::Reset();
  testing::internal::CaptureStdout();
  EXPECT_EQ(APP_Arib_NotifyCSBoardInfo(nullptr), -1);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  // The text between the brackets is left out of both matches, so it may change without failing
  // the test.
  EXPECT_NE(out.find("APP_callback_guide.cpp["), std::string::npos) << out;
  EXPECT_NE(out.find("]:APP_Arib_NotifyCSBoardInfo: invalid point!!\n"), std::string::npos) << out;
  EXPECT_TRUE(cbfake::Calls().empty());
}

TEST_F(Guide, TheIndicatorPostsOnAndOffUnlessDataBroadcastingWasLeft) {
  struct Case {
    int exit_flag;
    uint8_t on;
    Codes posted;
  };
  // The exit flag holds back the on code but not the off code, and 0xFF counts as on just as 1
  // does. The log line appears even where the code is held back.
  const Case cases[] = {{1, 1, {}}, {0, 1, {0x20000d}}, {0, 0xFF, {0x20000d}}, {1, 0, {0x20000e}}, {0, 0, {0x20000e}}};
  // The toolkit calls it through its handler type.
  const TTK_BMLDataReceiveLogoHandler handler = APP_BMLDataReceiveLogoHandler;
  for (const Case& c : cases) {
    // The cast makes the flag print as a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << c.exit_flag << " " << int(c.on));
    cbfake::Reset();
    cbfake::Given().bml_exit_flag = c.exit_flag;
    utiltest::MessageCapture log;
    EXPECT_EQ(handler(1, c.on), 0u);
    EXPECT_EQ(cbfake::Notifications(), c.posted);
    EXPECT_EQ(log.Count(c.on ? "***********APP_BMLDataReceiveLogoHandler is ON**************"
                             : "***********APP_BMLDataReceiveLogoHandler is Off**************"),
              1u);
  }
}

TEST_F(Guide, TheScreenModeNoticesFrameAPcAdjustment) {
  const struct {
    uint32_t stage;
    // Stage 0 posts two codes, in this order, and stage 1 posts one. The other two values show
    // that an unlisted stage is ignored.
    Codes posted;
  } cases[] = {{0, {0x20003a, 0x200034}}, {1, {0x200035}}, {2, {}}, {0xFFFFFFFF, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    cbfake::Reset();
    APP_VDLCallbackHandler(c.stage);
    EXPECT_EQ(cbfake::Notifications(), c.posted);
  }
}

}  // namespace
