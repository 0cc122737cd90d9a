// The periodic reception and message check, pass by pass as the background thread runs it every
// 200 ms: the quality check on every fifth pass judges the bit error rate that the test tuner table
// under pVDL reports, and the message choice on every pass tells the UI what to show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "APP_Message.h"
#include "MessageCapture.h"
#include "message_internal.h"
#include "reception_fakes.h"

namespace {

constexpr uint32_t kRemove = 0x20000c, kShow = 0x20000b, kRecovered = 0x20001a;
constexpr uint32_t kPassesPerCheck = 5;

APP_MsgSigErrorState State() {
  APP_MsgSigErrorState s{};
  APP_Msg_GetSigErrorState(&s);
  return s;
}

class Reception : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_level_ = trace_levels[3];
    trace_levels[3] = 3;
    Clean();
  }
  void TearDown() override {
    Clean();
    trace_levels[3] = saved_level_;
  }
  static void Clean() {
    APP_Msg_ClearALLMsg();
    APP_Msg_ClearMsg(APP_MSG_SLOT_LNB);
    msg::ResetCheck();
    recfake::Reset();
    recfake::TakeNotifications();
  }
  static void Passes(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) APP_Msg_BG_CheckDTVMsg();
  }
  // `n` quality checks (one a second) with the tuner reading `ber`.
  static void Checks(uint32_t n, int32_t ber) {
    recfake::Given().ber = ber;
    Passes(n * kPassesPerCheck);
  }
  static std::vector<std::string> QualitySwitches() {
    std::vector<std::string> out;
    for (const std::string& c : recfake::Calls())
      if (c.rfind("TuneChanByQuality", 0) == 0) out.push_back(c);
    return out;
  }
  int saved_level_ = 0;
};

TEST_F(Reception, TheTunerIsAskedForOneBerReadingOnEveryFifthPass) {
  struct Case {
    uint32_t source;
    const char* request;  // "" none
  };
  const Case cases[] = {{113, "GetStateInfo 0 3 0x01"}, {154, "GetStateInfo 0 5 0x01"}, {155, "GetStateInfo 0 5 0x01"},
                        {111, ""}, {501, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Clean();
    recfake::Given().source = c.source;
    Passes(kPassesPerCheck - 1);
    EXPECT_TRUE(recfake::Calls().empty());
    Passes(1);
    const std::vector<std::string> want = *c.request ? std::vector<std::string>{c.request} : std::vector<std::string>{};
    EXPECT_EQ(recfake::Calls(), want);
    Passes(kPassesPerCheck);
    EXPECT_EQ(recfake::Calls().size(), want.size() * 2);
  }
}

TEST_F(Reception, SixLostReadingsGiveCode3AndSlot2AndRecoveryNeedsTwoGoodChecks) {
  utiltest::MessageCapture log;
  Checks(5, 250);
  EXPECT_EQ(State().poor_count, 5);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_SIGNAL), 0);
  Checks(1, 250);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 3);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_SIGNAL), 1);
  EXPECT_EQ(State().good_count, 4) << "the good count restarts at 4";
  EXPECT_EQ(State().poor_count, 0);
  EXPECT_EQ(State().reception_lost, 1);
  // Still lost: five more readings before the next round, and code 3 stays without a second "E202".
  Checks(6, 250);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 3);
  EXPECT_EQ(log.Count("E202"), 1u);

  Checks(1, 0);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 3) << "one good check is not enough";
  EXPECT_EQ(State().good_count, 5);
  recfake::TakeNotifications();
  Checks(1, 0);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_SIGNAL), 0);
  const APP_MsgSigErrorState s = State();
  EXPECT_EQ(s.good_count, 0);
  EXPECT_EQ(s.poor_count, 0);
  EXPECT_EQ(s.degraded_count, 0);
  EXPECT_EQ(s.reception_lost, 0);
  EXPECT_TRUE(QualitySwitches().empty()) << "no other quality offered";
  // The next check tells the UI once that reception came back.
  Checks(1, 0);
  std::vector<uint32_t> recovered;
  for (uint32_t code : recfake::TakeNotifications())
    if (code == kRecovered) recovered.push_back(code);
  EXPECT_EQ(recovered.size(), 1u);
  Checks(3, 0);
  for (uint32_t code : recfake::TakeNotifications()) EXPECT_NE(code, kRecovered);
}

TEST_F(Reception, TheThresholdOfADegradedReadingDependsOnTheNetwork) {
  struct Case {
    uint32_t source;
    int32_t ber;
    int32_t poor, degraded, good;  // the counts after one check
  };
  const Case cases[] = {
      {113, 3, 0, 1, 0},   {154, 3, 0, 0, 1},   {155, 3, 0, 0, 1},   {113, 2, 0, 0, 1},  {154, 9, 0, 0, 1},
      {154, 10, 0, 1, 0},  {113, 200, 0, 1, 0}, {154, 200, 0, 1, 0}, {113, 201, 1, 0, 0}, {154, 201, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " BER " + std::to_string(c.ber));
    Clean();
    recfake::Given().source = c.source;
    Checks(1, c.ber);
    const APP_MsgSigErrorState s = State();
    EXPECT_EQ(s.poor_count, c.poor);
    EXPECT_EQ(s.degraded_count, c.degraded);
    EXPECT_EQ(s.good_count, c.good);
    EXPECT_EQ(s.error_code, 0);
  }
}

TEST_F(Reception, ADegradedServiceMovesToItsOtherQualityAndBack) {
  recfake::Given().other_quality = 1;
  Checks(4, 50);
  EXPECT_EQ(State().degraded_count, 4);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
  Checks(1, 50);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 2);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_SIGNAL), 1);
  EXPECT_EQ(State().degraded_count, 0);
  EXPECT_EQ(State().good_count, 4);
  EXPECT_EQ(QualitySwitches(), std::vector<std::string>{"TuneChanByQuality 1"});
  // Degraded on: code 2 is not set again and the quality is not switched twice.
  Checks(5, 50);
  EXPECT_EQ(QualitySwitches().size(), 1u);
  // A lost reading in between leaves the degraded count alone.
  Checks(2, 30);
  Checks(1, 500);
  EXPECT_EQ(State().degraded_count, 2);
  EXPECT_EQ(State().poor_count, 1);
  // Good again: two good checks (the good count restarted at 4) clear the code and switch back.
  Checks(3, 30);
  Checks(2, 0);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_SIGNAL), 0);
  EXPECT_EQ(QualitySwitches(), (std::vector<std::string>{"TuneChanByQuality 1", "TuneChanByQuality 0"}));
}

TEST_F(Reception, WithoutAnotherQualityADegradedReadingRaisesNothing) {
  Checks(12, 50);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_SIGNAL), 0);
  EXPECT_TRUE(QualitySwitches().empty());
  EXPECT_TRUE(recfake::TakeNotifications().empty());
}

TEST_F(Reception, AGoodSignalCyclesTheGoodCountAndChoosesNothing) {
  for (int32_t want : {1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}) {
    Checks(1, 0);
    EXPECT_EQ(State().good_count, want);
  }
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
  EXPECT_TRUE(recfake::TakeNotifications().empty());
  EXPECT_EQ(APP_Msg_GetDispMsgsType(), 0);
}

TEST_F(Reception, NoCurrentChannelJudgesNothing) {
  recfake::Given().channel_number = 0;
  Checks(10, 500);
  EXPECT_EQ(State().poor_count, 0);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
}

TEST_F(Reception, E204ClearsAfterFifteenChecks) {
  APP_Msg_SetSigErrorCode(5);
  APP_Msg_PutMsg(APP_MSG_SLOT_SIGNAL);
  for (int32_t left = 14; left >= 0; --left) {
    Checks(1, 0);
    EXPECT_EQ(APP_Msg_GetSigErrorCode(), 5);
    EXPECT_EQ(State().e204_duration, left);
  }
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_SIGNAL), 1);
  EXPECT_EQ(State().good_count, 0) << "no judging while code 5 shows";
  Checks(1, 0);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_SIGNAL), 0);
}

TEST_F(Reception, RainCode2ClearsAfter51Passes) {
  // No current channel: the quality check stays out of it.
  recfake::Given().channel_number = 0;
  recfake::Given().rain = 1;
  APP_Msg_SetSigErrorCode(2);
  APP_Msg_PutMsg(APP_MSG_SLOT_SIGNAL);
  Passes(50);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 2);
  Passes(1);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_SIGNAL), 0);

  // With the setting off the code stays; a pass of another code starts the count again.
  Clean();
  recfake::Given().channel_number = 0;
  APP_Msg_SetSigErrorCode(2);
  APP_Msg_PutMsg(APP_MSG_SLOT_SIGNAL);
  Passes(200);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 2);
  recfake::Given().rain = 1;
  Passes(40);
  APP_Msg_SetSigErrorCode(3);
  Passes(1);
  APP_Msg_SetSigErrorCode(2);
  Passes(50);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 2);
  Passes(1);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
}

TEST_F(Reception, ANewTopSlotReachesTheUiOnTheThirdPass) {
  APP_Msg_PutMsg(APP_MSG_SLOT_EWS);
  Passes(2);
  EXPECT_TRUE(recfake::TakeNotifications().empty());
  Passes(1);
  EXPECT_EQ(recfake::TakeNotifications(), (std::vector<uint32_t>{kRemove, kShow}));
  EXPECT_EQ(APP_Msg_GetDispMsgsType(), 4);
  // The UI put the screen up: nothing more while it stays.
  recfake::Given().ui_flags = 0x40000000;
  Passes(10);
  EXPECT_TRUE(recfake::TakeNotifications().empty());

  // A higher one takes over on its third pass; the type changed, so the old screen goes first.
  APP_Msg_PutMsg(APP_MSG_SLOT_TEMP_SERVICE);
  Passes(2);
  EXPECT_TRUE(recfake::TakeNotifications().empty());
  Passes(1);
  EXPECT_EQ(recfake::TakeNotifications(), (std::vector<uint32_t>{kRemove, kShow}));
  EXPECT_EQ(APP_Msg_GetDispMsgsType(), 3);
  recfake::Given().ui_flags = 0x00400000;
  Passes(5);
  EXPECT_TRUE(recfake::TakeNotifications().empty());

  // Lowered: the next one follows after settling.
  APP_Msg_CancelTempServiceMsg();
  recfake::Given().ui_flags = 0;
  Passes(2);
  EXPECT_TRUE(recfake::TakeNotifications().empty());
  Passes(1);
  EXPECT_EQ(recfake::TakeNotifications(), (std::vector<uint32_t>{kRemove, kShow}));
  EXPECT_EQ(APP_Msg_GetDispMsgsType(), 4);

  // A screen closed by something else comes back on the next settled pass, with no removal first.
  recfake::Given().ui_flags = 0;
  Passes(1);
  EXPECT_EQ(recfake::TakeNotifications(), std::vector<uint32_t>{kShow});

  // Nothing raised while a message screen is up: the screen goes.
  APP_Msg_ClearMsg(APP_MSG_SLOT_EWS);
  recfake::Given().ui_flags = 0x40000000;
  Passes(1);
  EXPECT_EQ(recfake::TakeNotifications(), std::vector<uint32_t>{kRemove});
  EXPECT_EQ(APP_Msg_GetDispMsgsType(), 0);
  recfake::Given().ui_flags = 0;
  Passes(3);
  EXPECT_TRUE(recfake::TakeNotifications().empty());
}

TEST_F(Reception, TheLostReceptionReachesTheUiAndANewCodeSettlesAgain) {
  Checks(6, 250);  // code 3 on the last of these passes, which is the first to see slot 2
  EXPECT_TRUE(recfake::TakeNotifications().empty());
  // The reception message settles twice: once as a new slot, once for its new code; it reaches the
  // UI on the fourth pass that sees it.
  Passes(2);
  EXPECT_TRUE(recfake::TakeNotifications().empty());
  Passes(1);
  EXPECT_EQ(recfake::TakeNotifications(), (std::vector<uint32_t>{kRemove, kShow}));
  EXPECT_EQ(APP_Msg_GetDispMsgsType(), 1);
  EXPECT_EQ(APP_Msg_GetDispErrorCode(), 3);
  recfake::Given().ui_flags = 0x00800000;  // the UI put the screen up
  Passes(3);
  EXPECT_TRUE(recfake::TakeNotifications().empty());
  // The same slot with another code: shown again after settling, without removing the screen.
  APP_Msg_SetSigErrorCode(2);
  Passes(2);
  EXPECT_TRUE(recfake::TakeNotifications().empty());
  Passes(1);
  EXPECT_EQ(recfake::TakeNotifications(), std::vector<uint32_t>{kShow});
  Passes(3);
  EXPECT_TRUE(recfake::TakeNotifications().empty());
}

TEST_F(Reception, NothingIsShownOverScreensThatMustNotBeCovered) {
  std::vector<uint32_t> bits;
  for (uint32_t bit = 1; bit != 0; bit <<= 1)
    if (bit & 0x09003531u) bits.push_back(bit);
  ASSERT_EQ(bits.size(), 9u);
  for (uint32_t bit : bits) {
    SCOPED_TRACE(bit);
    Clean();
    recfake::Given().ui_flags = bit | 0x00800000;
    APP_Msg_SetSigErrorCode(3);
    APP_Msg_PutMsg(APP_MSG_SLOT_SIGNAL);
    APP_Msg_PutMsg(APP_MSG_SLOT_LNB);
    Passes(20);
    EXPECT_TRUE(recfake::TakeNotifications().empty());
    EXPECT_EQ(APP_Msg_GetDispMsgsType(), 0);
    // The screen closes: the message follows on the third pass.
    recfake::Given().ui_flags = 0;
    Passes(2);
    EXPECT_TRUE(recfake::TakeNotifications().empty());
    Passes(1);
    EXPECT_EQ(recfake::TakeNotifications(), (std::vector<uint32_t>{kRemove, kShow}));
    EXPECT_EQ(APP_Msg_GetDispMsgsType(), 7) << "the antenna message wins";
  }
  // Off a digital source, or with a still image up, nothing either.
  struct Window {
    bool digital, still_image;
  };
  for (const Window& w : {Window{false, false}, Window{true, true}}) {
    Clean();
    recfake::Given().digital = w.digital;
    recfake::Given().still_image = w.still_image;
    APP_Msg_PutMsg(APP_MSG_SLOT_EWS);
    Passes(10);
    EXPECT_TRUE(recfake::TakeNotifications().empty());
  }
}

}  // namespace
