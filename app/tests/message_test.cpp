// The on-screen message slots, the signal error code and the temporary-service list, with the real
// event queue and the recording fakes of the state's neighbours.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "APP_Message.h"
#include "MessageCapture.h"
#include "state_fakes.h"

namespace {

// Drives the message slots, the signal error state and the temporary-service list through the
// APP_Msg calls, then checks return values, state read back, trace text and posted events. That
// state outlasts a test, so the fixture cleans it both before and after. Trace level 3 is set to 1
// meanwhile, for the tests that count log lines, and put back at the end. Record() builds service
// lists whose values follow from the entry's index, so the expected channel, service id and type
// can be worked out.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_level_ = trace_levels[3];
    trace_levels[3] = 1;
    Clean();
  }
  void TearDown() override {
    Clean();
    trace_levels[3] = saved_level_;
  }
  static void Clean() {
    APP_Msg_ClearALLMsg();
    APP_Msg_ClearMsg(APP_MSG_SLOT_LNB);
    // Last, because clearing the messages posts a removal event that would otherwise turn up in
    // tests that expect no events.
    statefake::Reset();
  }
  // A toolkit record on the heap, exactly its size (reading past it is caught).
  static std::unique_ptr<AribPatSpecial> Record(uint8_t count, uint16_t first_channel) {
    auto record = std::make_unique<AribPatSpecial>();
    *record = AribPatSpecial{};
    // The count is stored as given, even above the table size, while the loop fills the whole
    // table whatever the count. Record(2, 101) therefore starts with channels 101 and 102, ids
    // 0x1000 and 0x1001, and types 1 and 0xc0.
    record->fnum = count;
    for (uint16_t i = 0; i < ARIB_PAT_MAX_PROGRAMS; ++i)
      record->entries[i] = {static_cast<uint16_t>(first_channel + i), static_cast<uint16_t>(i), static_cast<uint16_t>(0x1000 + i),
                            static_cast<uint16_t>(i % 2 ? 0xc0 : 1)};
    return record;
  }
  int saved_level_ = 0;
};

TEST_F(Messages, SlotsKeepTheirMasksAndTypes) {
  struct Case {
    uint32_t slot;
    uint32_t mask;
    uint32_t type;
  };
  // Slots 6 and 7 share a mask and differ only in type, so a mask alone does not identify a slot.
  const Case cases[] = {{0, 0x02000000, 7}, {2, 0x00800000, 1}, {5, 0x00400000, 3}, {6, 0x40000000, 4}, {7, 0x40000000, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    uint32_t mask = 0, type = 0;
    ASSERT_EQ(APP_Msg_GetSlotInfo(c.slot, &mask, &type), 0);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(APP_Msg_IsMsgPending(c.slot), 0);
    EXPECT_EQ(APP_Msg_PutMsg(c.slot), 0);
    // Raised twice and lowered once below: pending is a flag, not a count.
    EXPECT_EQ(APP_Msg_PutMsg(c.slot), 0);
    EXPECT_EQ(APP_Msg_IsMsgPending(c.slot), 1);
    EXPECT_EQ(APP_Msg_ClearMsg(c.slot), 0);
    EXPECT_EQ(APP_Msg_IsMsgPending(c.slot), 0);
  }
  // A slot outside the table is refused, not written past the table.
  EXPECT_EQ(APP_Msg_PutMsg(APP_MSG_SLOTS), -1);
  // This index would be -1 if it were taken as signed, so it checks more than the first value past
  // the end.
  EXPECT_EQ(APP_Msg_ClearMsg(0xffffffffu), -1);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOTS), -1);
}

TEST_F(Messages, CodeThreeTwiceLogsE202Once) {
  utiltest::MessageCapture log;
  EXPECT_EQ(APP_Msg_SetSigErrorCode(3), 0);
  EXPECT_EQ(APP_Msg_SetSigErrorCode(3), 0);
  // The loss is logged when reception goes from good to lost, while the line with the new code
  // appears on both calls.
  EXPECT_EQ(log.Count("E202"), 1u);
  EXPECT_EQ(log.Count("Set s_SigErrorMsg.errorcode: 3"), 2u);
  APP_MsgSigErrorState state{};
  ASSERT_EQ(APP_Msg_GetSigErrorState(&state), 0);
  EXPECT_EQ(state.error_code, 3);
  EXPECT_EQ(state.reception_lost, 1);
  EXPECT_EQ(state.good_count, 0);
  EXPECT_EQ(APP_Msg_GetDispErrorCode(), 3);
}

TEST_F(Messages, CodeFiveStartsTheE204DurationAndRaisesNothing) {
  EXPECT_EQ(APP_Msg_SetSigErrorCode(5), 0);
  APP_MsgSigErrorState state{};
  ASSERT_EQ(APP_Msg_GetSigErrorState(&state), 0);
  EXPECT_EQ(state.e204_duration, 15);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 5);
  // Slot 0 is included: setting code 5 must leave the whole table unraised.
  for (uint32_t slot = 0; slot < APP_MSG_SLOTS; ++slot) EXPECT_EQ(APP_Msg_IsMsgPending(slot), 0) << slot;
  EXPECT_TRUE(statefake::TakeEvents().empty());
}

TEST_F(Messages, CodeZeroLowersTheSignalSlot) {
  APP_Msg_SetSigErrorCode(4);
  // Raised by hand, so the test holds whether or not code 4 raises the slot itself.
  APP_Msg_PutMsg(APP_MSG_SLOT_SIGNAL);
  APP_Msg_SetSigErrorCode(0);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_SIGNAL), 0);
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
}

TEST_F(Messages, ClearAllKeepsSlotZeroAndPostsTheRemoval) {
  for (uint32_t slot : {0u, 2u, 5u, 6u, 7u}) APP_Msg_PutMsg(slot);
  // Code 3 marks reception as lost and code 5 starts the E204 duration, so the clear has both
  // kinds of error state to undo.
  APP_Msg_SetSigErrorCode(3);
  APP_Msg_SetSigErrorCode(5);
  APP_Msg_SetDispMsgsType(3);
  // The record is destroyed at the end of this statement, so the list must not depend on it
  // afterwards.
  ASSERT_EQ(APP_Msg_SetTempServiceInfo(Record(2, 101).get()), 0);
  // Drops whatever the setup posted, so that the events taken below come from the clear alone.
  statefake::Reset();

  EXPECT_EQ(APP_Msg_ClearALLMsg(), 0);
  EXPECT_EQ(APP_Msg_IsMsgPending(0), 1);
  for (uint32_t slot = 1; slot < APP_MSG_SLOTS; ++slot) EXPECT_EQ(APP_Msg_IsMsgPending(slot), 0) << slot;
  APP_MsgSigErrorState state{};
  ASSERT_EQ(APP_Msg_GetSigErrorState(&state), 0);
  EXPECT_EQ(state.error_code, 0);
  EXPECT_EQ(state.e204_duration, 0);
  EXPECT_EQ(state.reception_lost, 0);
  EXPECT_EQ(state.error_shown, 0);
  EXPECT_EQ(APP_Msg_GetDispMsgsType(), 0);
  uint16_t channels[APP_MSG_TEMP_SERVICES] = {};
  EXPECT_EQ(APP_Msg_GetTempServiceChList(channels), 0);
  EXPECT_EQ(statefake::TakeEvents(), std::vector<uint32_t>{0x20000c});

  // With nothing raised the removal is posted all the same; a new loss of reception logs again.
  EXPECT_EQ(APP_Msg_ClearALLMsg(), 0);
  EXPECT_EQ(statefake::TakeEvents(), std::vector<uint32_t>{0x20000c});
  utiltest::MessageCapture log;
  APP_Msg_SetSigErrorCode(3);
  EXPECT_EQ(log.Count("E202"), 1u);
}

TEST_F(Messages, TemporaryServiceList) {
  struct Case {
    const char* name;
    uint8_t count;
    int listed;
  };
  const Case cases[] = {
      {"none: valid and empty", 0, 0},
      {"three", 3, 3},
      {"all 27", 27, 27},
      {"a count above the record's 27 entries takes the 27", 200, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = Record(c.count, 500);
    ASSERT_EQ(APP_Msg_SetTempServiceInfo(record.get()), 0);
    // The 0xffff filling shows where writing stopped: for the case "three" the list begins 500,
    // 501, 502 and the rest must still be 0xffff.
    std::vector<uint16_t> channels(APP_MSG_TEMP_SERVICES, 0xffff);
    ASSERT_EQ(APP_Msg_GetTempServiceChList(channels.data()), c.listed);
    for (int i = 0; i < c.listed; ++i) EXPECT_EQ(channels[i], 500 + i) << i;
    for (int i = c.listed; i < APP_MSG_TEMP_SERVICES; ++i) EXPECT_EQ(channels[i], 0xffff) << i;
    // A null destination answers 0 even while services are listed, unlike the null record below,
    // which is refused with -1.
    EXPECT_EQ(APP_Msg_GetTempServiceChList(nullptr), 0);
  }
  EXPECT_EQ(APP_Msg_SetTempServiceInfo(nullptr), -1);
}

TEST_F(Messages, TheSelectedTemporaryServiceIsWrittenIntoTheChannelRecord) {
  ASSERT_EQ(APP_Msg_SetTempServiceInfo(Record(2, 421).get()), 0);
  TTK_ChanStruct channel{};
  // Preset to values the service record does not supply, to show that the call fills in some
  // fields and keeps these two.
  channel.ChanType = 4;
  channel.ProgIndex = 9;
  EXPECT_EQ(APP_Msg_GetTempServiceSelectedChInfo(&channel), 1);
  // The record holds channels 421 and 422; the first entry is the selected one.
  EXPECT_EQ(channel.chan_3digit_num, 421);
  EXPECT_EQ(channel.tsid, 0x1000);  // the service id, at offset 12
  EXPECT_EQ(channel.serviceType, 1u);
  EXPECT_EQ(channel.ChanType, 4u);
  EXPECT_EQ(channel.ProgIndex, 9u);

  utiltest::MessageCapture log;
  EXPECT_EQ(APP_Msg_GetTempServiceSelectedChInfo(nullptr), -1);
  EXPECT_TRUE(log.Contains("Valid pointer"));
}

TEST_F(Messages, CancellingTheTemporaryServiceLowersItsSlotOnly) {
  APP_Msg_PutMsg(APP_MSG_SLOT_TEMP_SERVICE);
  APP_Msg_PutMsg(APP_MSG_SLOT_EWS);
  EXPECT_EQ(APP_Msg_CancelTempServiceMsg(), 0);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_TEMP_SERVICE), 0);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_EWS), 1);
  // The user's cancel succeeds but must not take down the EWS message.
  EXPECT_EQ(APP_Msg_UserCancelDispMsg(), 0);
  EXPECT_EQ(APP_Msg_IsMsgPending(APP_MSG_SLOT_EWS), 1);
}

TEST_F(Messages, StartUpClearsTheErrorStateAndTheList) {
  // Code 5 also sets the duration to 15, so the zero expected after the start-up call is a real
  // change.
  APP_Msg_SetSigErrorCode(5);
  ASSERT_EQ(APP_Msg_SetTempServiceInfo(Record(1, 7).get()), 0);
  APP_Msg_Init();
  EXPECT_EQ(APP_Msg_GetSigErrorCode(), 0);
  APP_MsgSigErrorState state{};
  ASSERT_EQ(APP_Msg_GetSigErrorState(&state), 0);
  EXPECT_EQ(state.e204_duration, 0);
  uint16_t channels[APP_MSG_TEMP_SERVICES] = {};
  EXPECT_EQ(APP_Msg_GetTempServiceChList(channels), 0);
}

}  // namespace
