// The selection task's frame: the state table of every (message type, state) pair, the checks the
// dispatch makes before a handler reads a payload, the queue wrappers and the result conversion.
#include <cstring>

#include "select_testutil.h"
#include "tvtest/tvtest.h"

namespace seltest {
namespace {

using basetest::Drain;
using basetest::Types;

// One message type with the handlers expected for it. The members stand in state order, because
// the pair test copies them into an array indexed by the state number it passes to Sel_HandlerOf:
// init for 0, tune for 1, fin for 2.
struct Row {
  int type;
  SelHandler init, tune, fin;
};

// The table as the selection manager's design states it (error and empty handlers by name).
const SelHandler E = _selArib_StatError;
// Only type 3 uses this one, in its init and tune columns. It has to stay distinct from E, since a
// type with no row at all is expected to give E in all three states.
const SelHandler N = _selArib_StatEmpty;
// Types left out here, such as 6, 12 or 48, are part of the expectation too: the pair test takes a
// missing row as E in every state. Keep one row per type, as the lookup goes through the whole
// table and a later duplicate would win.
const Row kTable[] = {
    {1, _selArib_InitStatNormalTune, _selArib_TuneStatNormalTune, _selArib_FinStatNormalTune},
    {2, _selArib_InitStatDownldTune, _selArib_TuneStatDownldTune, _selArib_FinStatDownldTune},
    {3, N, N, _selArib_FinStatDownldEnd},
    {4, _selArib_InitStatEpgTune, _selArib_TuneStatEpgTune, _selArib_FinStatEpgTune},
    {5, _selArib_ComStatEpgCancel, _selArib_ComStatEpgCancel, _selArib_ComStatEpgCancel},
    {7, _selArib_InitStatAutoScan, _selArib_TuneStatAutoScan, _selArib_FinStatAutoScan},
    {8, _selArib_InitStatManualScan, _selArib_TuneStatManualScan, _selArib_FinStatManualScan},
    {9, _selArib_ComStatScanCancel, _selArib_TuneStatScanCancel, _selArib_ComStatScanCancel},
    {10, E, _selArib_TuneStatPatUpdate, _selArib_FinStatPatUpdate},
    {11, E, _selArib_TuneStatPmtUpdate, _selArib_FinStatPmtUpdate},
    {13, E, _selArib_TuneStatNitUpdate, _selArib_FinStatNitUpdate},
    {14, E, _selArib_ComStatBitUpdate, _selArib_ComStatBitUpdate},
    {15, E, _selArib_TuneStatSdtUpdate, _selArib_FinStatSdtUpdate},
    {16, E, _selArib_ComStatEitUpdate, _selArib_ComStatEitUpdate},
    {17, E, _selArib_ComStatCdtUpdate, _selArib_ComStatCdtUpdate},
    {18, E, _selArib_ComStatSdttUpdate, _selArib_ComStatSdttUpdate},
    {19, _selArib_ComStatTotUpdate, _selArib_ComStatTotUpdate, _selArib_ComStatTotUpdate},
    {23, E, _selArib_TuneStatPatPmtTimeOut, _selArib_FinStatPatPmtTimeOut},
    {24, E, _selArib_TuneStatPatPmtTimeOut, _selArib_FinStatPatPmtTimeOut},
    {25, E, _selArib_TuneStatNitTimeOut, _selArib_FinStatNitSdtTimeOut},
    {26, E, _selArib_TuneStatSdtTimeOut, _selArib_FinStatNitSdtTimeOut},
    {28, E, _selArib_ComStatSdttTimeOut, _selArib_ComStatSdttTimeOut},
    {31, _selArib_ComStatEitFiltering, _selArib_ComStatEitFiltering, _selArib_FinStatEitFiltering},
    {32, _selArib_ComStatEitFilterStop, _selArib_ComStatEitFilterStop, _selArib_ComStatEitFilterStop},
    {33, E, _selArib_ComStatEitDBComplete, _selArib_ComStatEitDBComplete},
    {34, E, _selArib_ComStatEitDBComplete, _selArib_ComStatEitDBComplete},
    {35, E, _selArib_ComStatEitDBComplete, _selArib_ComStatEitDBComplete},
    {36, E, _selArib_ComStatEitDBComplete, _selArib_ComStatEitDBComplete},
    {37, E, _selArib_ComStatEitDBComplete, _selArib_ComStatEitDBComplete},
    {38, E, _selArib_ComStatEitDBComplete, _selArib_ComStatEitDBComplete},
    {39, E, _selArib_ComStatEitDBComplete, _selArib_ComStatEitDBComplete},
    {40, _selArib_InitBSCSNormalTune, _selArib_TuneStatBSCSNormalTune, _selArib_FinStatBSCSNormalTune},
    {41, E, _selArib_TuneStatPmtUpdate, _selArib_FinStatPmtUpdate},
    {43, _selArib_NotifyEitMVEventStart, _selArib_NotifyEitMVEventStart, _selArib_NotifyEitMVEventStart},
    {44, _selArib_NotifyEitMVEventEnd, _selArib_NotifyEitMVEventEnd, _selArib_NotifyEitMVEventEnd},
    {45, _selArib_NotifyEitEventRelyStart, _selArib_NotifyEitEventRelyStart, _selArib_NotifyEitEventRelyStart},
    {46, _selArib_InitBSCSEpgTune, _selArib_TuneStatBSCSEpgTune, _selArib_FinStatBSCSEpgTune},
    {47, _selArib_ParentalControlStart, _selArib_ParentalControlStart, _selArib_ParentalControlStart},
    {49, E, E, _selArib_ComStatOSDTUpdate},
};

class Dispatch : public SelTest {};

TEST_F(Dispatch, EveryTypeAndStateRunsItsHandler) {
  int pairs = 0;
  for (int type = 0; type <= MSGTYPE_SEL_MAX; type++) {
    // Stays null when the table has no row for the type, and then all three expected handlers are
    // E.
    const Row* row = nullptr;
    for (const Row& r : kTable)
      if (r.type == type) row = &r;
    const SelHandler expected[3] = {row ? row->init : E, row ? row->tune : E, row ? row->fin : E};
    for (uint32_t state = 0; state < 3; state++, pairs++)
      EXPECT_EQ(Sel_HandlerOf(type, state), expected[state]) << "type " << type << " state " << state;
  }
  // 51 types, 0 to 50, times 3 states. A change of MSGTYPE_SEL_MAX fails here until the count, and
  // where needed the table, follows it.
  EXPECT_EQ(pairs, 153);
  // Outside the table: the error handler, never a read past it.
  for (int type : {-1, 51, 255, 4096}) EXPECT_EQ(Sel_HandlerOf(type, 0), E) << type;
  // Type 1 has a handler in each of its three states, so the error handler here can only come from
  // the state being out of range.
  EXPECT_EQ(Sel_HandlerOf(1, 3), E);
}

// The dispatch runs the handler of the state's column: an EIT filter request outside Fin is only
// answered, in Fin it starts the EPG engine's filter.
TEST_F(Dispatch, TheDispatchFollowsTheStateOfEachMessage) {
  for (uint32_t state : {SEL_STAT_INIT, SEL_STAT_TUNE}) {
    gSelMngInfo.fSelState = state;
    Send(MSGTYPE_SEL_EIT_FILTER_START, {1});
    EXPECT_TRUE(g_calls.names.empty()) << state;
    EXPECT_EQ(gSelMngInfo.fSelFlag & SEL_FLAG_EIT_PF, 0) << state;
  }
  gSelMngInfo.fSelState = SEL_STAT_TUNE_FINISH;
  // The same payload as in the loop above, and here it gets through to the filter. So the silence
  // in the other two states comes from the handler chosen, not from a payload refused for its
  // length.
  Send(MSGTYPE_SEL_EIT_FILTER_START, {1});
  EXPECT_EQ(g_calls.names, (std::vector<std::string>{"_prgArib_EitpfFiltering"}));
  EXPECT_NE(gSelMngInfo.fSelFlag & SEL_FLAG_EIT_PF, 0);
}

TEST_F(Dispatch, TypesWithoutHandlersAreErrorsAndChangeNothing) {
  for (uint32_t state = 0; state < 3; state++) {
    // 0, 48 and 50 lie inside the table's range but have no row; 51 and 200 lie past its end.
    for (int type : {0, 48, 50, 51, 200}) {
      // State and tune type are set again for every message, so each type is judged from the same
      // start, whatever the one before it did.
      gSelMngInfo.fSelState = state;
      gSelMngInfo.fTuneType = SEL_KIND_NORMAL;
      Send(type, Bytes(20, 1));
      EXPECT_EQ(gSelMngInfo.fSelState, state) << type;
      EXPECT_EQ(gSelMngInfo.fTuneType, static_cast<uint32_t>(SEL_KIND_NORMAL)) << type;
    }
  }
  // A PAT while idle is an error too.
  gSelMngInfo = SelMngInfo();
  // The loop leaves the last state, 2, behind, and in that state a PAT has a real handler. Only
  // the init column holds the error handler for it. The two checks for emptiness at the end cover
  // the loop's messages as well, as nothing is cleared in between.
  Send(MSGTYPE_SEL_PAT, Bytes(16, 0));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_INIT));
  EXPECT_TRUE(g_calls.names.empty());
  EXPECT_TRUE(g_events.All().empty());
}

// A payload shorter than its type carries never reaches the handler.
TEST_F(Dispatch, AShortPayloadIsRefused) {
  // The list and the tuner table are filled for the service the payload asks for, so that a
  // missing tune points to the length and not to an unknown service.
  Fill({Record(13, 0x7FE0, 0x0400, 11)});
  g_tuner.channels[13] = TunerChannel();
  struct Case {
    int type;
    // Payload length in bytes. For a normal tune 19 is one short of the 20 that the task test
    // sends.
    size_t size;
  } cases[] = {{MSGTYPE_SEL_NORMAL_TUNE, 19}, {MSGTYPE_SEL_NORMAL_TUNE, 0},    {MSGTYPE_SEL_DOWNLOAD_TUNE, 23},
               {MSGTYPE_SEL_AUTO_SCAN, 0},    {MSGTYPE_SEL_MANUAL_SCAN, 1},    {MSGTYPE_SEL_EIT, 5},
               {MSGTYPE_SEL_EIT_FILTER_START, 0}, {MSGTYPE_SEL_EIT_COMPLETE, 0}, {MSGTYPE_SEL_BSCS_NORMAL_TUNE, 19}};
  for (const Case& c : cases) {
    Bytes payload = NormalTune(11, 0);
    payload.resize(c.size);
    Send(c.type, payload);
    EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_INIT)) << c.type;
  }
  EXPECT_TRUE(g_calls.names.empty());
  EXPECT_TRUE(g_tuner.sets.empty());
  EXPECT_TRUE(g_events.All().empty());
}

// Each pair is an internal result and the number the toolkit gets for it. Values without a number
// of their own, here 605, 0 and 401, come out as 1, the same as 601 and 604.
TEST_F(Dispatch, FailedResultsTakeTheToolkitsNumbers) {
  const std::pair<uint32_t, uint32_t> cases[] = {{600, 0},    {601, 1},  {602, 1501}, {603, 12},  {604, 1},
                                                 {606, 23},   {607, 7},  {609, 1006}, {610, 1503}, {611, 1005},
                                                 {605, 1},    {0, 1},    {401, 1}};
  for (const auto& c : cases) EXPECT_EQ(_selArib_ConvertResult(c.first), c.second) << c.first;
}

TEST_F(Dispatch, TheSendRefusesTypeZeroAndLongDataWithoutTouchingTheQueue) {
  StartBoard();
  Bytes big(513, 7);
  // One byte is an acceptable length, so type 0 alone is the reason for this refusal. The next
  // call turns it round: a valid type with 513 bytes, one over the limit. The 512 sent further
  // down must arrive whole, as a single message.
  EXPECT_EQ(_selArib_MessageSend(0, big.data(), 1), ARIB_SYS_ERROR);
  EXPECT_EQ(_selArib_MessageSend(MSGTYPE_SEL_PAT, big.data(), 513), ARIB_SYS_ERROR);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  EXPECT_EQ(Corv_Base_SELMessageSend(MSGTYPE_SEL_PAT, big.data(), 512), ARIB_SUCCESS);
  const auto messages = Drain(SEL_MS_QID);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].data.size(), 512u);
}

// The task itself, started by the base library's initialisation as row 1: it takes a request off
// its queue and runs it, and the teardown ends it.
TEST_F(Dispatch, TheTaskRunsWhatItsQueueBringsUntilTheTeardown) {
  basetest::ManualTime clock;
  StartBoard();
  Fill({Record(13, 0x7FE0, 0x0400, 11)});
  // Capturing starts before the initialisation so that the line the task prints as it starts is
  // caught.
  testing::internal::CaptureStdout();
  ASSERT_EQ(COM_Arib_Initilze(), ARIB_SUCCESS);
  RegisterToolkit();  // the initialisation empties the callback slot
  ASSERT_TRUE(Base_TaskThread(ARIB_TASK_SELECT, nullptr));
  // Only number 11 is in the list, so a request for 99 fails in the lookup. That gives an answer
  // from the task without any stream having to play.
  const Bytes request = NormalTune(99, 0);
  ASSERT_EQ(Corv_Base_SELMessageSend(MSGTYPE_SEL_NORMAL_TUNE, request.data(), 20), ARIB_SUCCESS);
  // The request is handled on the task's own thread, so the test has to wait for the event before
  // it reads it.
  ASSERT_TRUE(tvtest::WaitFor([] { return !g_events.Of(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX).empty(); }));
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX)[0].word0, 23u) << "099-0 is not listed";
  // The task is ended before the captured output is read, so nothing it prints can come too late
  // for the check.
  COM_Arib_Del_Msg_Thread();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("_selArib_SelManageMain,pid="), std::string::npos);
  EXPECT_FALSE(Base_TaskThread(ARIB_TASK_SELECT, nullptr));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_INIT));
  board_.reset();  // the SI library's threads wait on the manual clock: they end before it goes
}

}  // namespace
}  // namespace seltest
