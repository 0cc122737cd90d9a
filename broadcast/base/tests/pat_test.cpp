// PAT handling over the SI library and the demux path, and the registration of the base library's
// handlers with the SI library.
#include "MessageCapture.h"
#include "base_testutil.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// The entry for program number 0 carries the network PID, so this PAT lists two programmes, not
// three. Its section is 24 bytes long: 8 of header, three entries of 4, and 4 of CRC.
const Bytes kPatV3 = Pat(0x7FE0, 3, {{0, 0x0010}, {0x0400, 0x01F0}, {0x0401, 0x03F0}});

// Every test gets a fresh board with the selection and the toolkit callback in place, but the SI
// tables are globals that outlive a test. The constructor therefore clears the PAT list and the
// new-programme record under their mutex. No filter is started here; each test calls
// _si_Arib_PatStart itself.
class PatTest : public ::testing::Test {
 protected:
  PatTest() {
    InstallSelection();
    board_.reset(new BaseBoard());
    RegisterToolkit();
    // The PAT an earlier test left would be this test's previous PAT.
    pthread_mutex_lock(&gSiAribPatMut);
    gSiAribPatListData = AribPatListData{};
    gSiAribPatNewProgram = AribPatNewProgram{};
    pthread_mutex_unlock(&gSiAribPatMut);
  }
  ~PatTest() override { board_.reset(); }
  BaseBoard& si() { return *board_; }
  // Delivers a PAT to a waiting filter and brings the filter back to waiting afterwards (a pause
  // on the next tick, the restart 11 ticks after it); the messages it raised.
  std::vector<int32_t> Deliver(const Bytes& pat) {
    // State 1 is a filter waiting for a section, so the caller must have started it and no earlier
    // PAT may still be in its pause.
    EXPECT_EQ(Base_PatState(), 1);
    si().Inject(0x0000, pat);
    // The queue is drained before the ticks run, so the result holds what the arrival raised and
    // nothing that the cycle adds later.
    std::vector<int32_t> types = Types(Drain(SEL_MS_QID));
    BaseBoard::Cycle(12);
    EXPECT_EQ(Base_PatState(), 1);
    return types;
  }

  std::unique_ptr<BaseBoard> board_;
};

TEST_F(PatTest, ANewPatIsPassedOnOnceAndItsNextVersionOnceMore) {
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  si().Inject(0x0000, kPatV3);
  std::vector<Msg> messages = Drain(SEL_MS_QID);
  ASSERT_EQ(Types(messages), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  // The message carries the first 16 of the section's 24 bytes. The full programme list therefore
  // has to come from the stored PAT through _si_Arib_PatAnalize, not from the message.
  EXPECT_EQ(messages[0].data, Bytes(kPatV3.begin(), kPatV3.begin() + 16)) << "the start of the section";
  ASSERT_EQ(g_events.Count(TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX), 1u);
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX)[0].words[0], 0u) << "table type 0";

  // Paused on the next tick, restarted 11 ticks after the pause.
  EXPECT_EQ(Base_PatState(), 2);
  BaseBoard::Cycle(1);
  EXPECT_EQ(Base_PatState(), 3);
  BaseBoard::Cycle(10);
  EXPECT_EQ(Base_PatState(), 3);
  BaseBoard::Cycle(1);
  EXPECT_EQ(Base_PatState(), 1);

  // The repeat is recognised by its CRC and kept from the selection task, while the toolkit event
  // is still sent. That is why the queue stays empty and the event count goes from 1 to 2.
  EXPECT_TRUE(Deliver(kPatV3).empty()) << "the same PAT again";
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX), 2u) << "every arrival is reported to the toolkit";
  const Bytes v4 = Pat(0x7FE0, 4, {{0, 0x0010}, {0x0400, 0x01F0}});
  EXPECT_EQ(Deliver(v4), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  EXPECT_TRUE(Deliver(v4).empty());

  // The analysis reads the PAT that was last taken, here version 4. fnum is 1 because the network
  // entry is not counted as a programme.
  ASSERT_EQ(_si_Arib_PatAnalize(), 1);
  EXPECT_EQ(gSiAribPatListData.transport_stream_id, 0x7FE0);
  EXPECT_EQ(gSiAribPatListData.fnum, 1);

  // A stop forgets the CRC: the same PAT after the next start is passed on again.
  ASSERT_EQ(_si_Arib_PatStop(), 1);
  EXPECT_EQ(_si_Arib_PatChekRecieve(), 0);
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  EXPECT_EQ(Deliver(v4), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
}

TEST_F(PatTest, NoPatFor61TicksSendsOneTimeout) {
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  // The wait is counted in ticks from the start: 60 pass in silence and the 61st sends the
  // time-out. The counter then goes to -1, which switches it off, so 200 further ticks send no
  // second message. The filter itself stays in state 1.
  BaseBoard::Cycle(60);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  BaseBoard::Cycle(1);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PAT_TIMEOUT}));
  BaseBoard::Cycle(200);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  EXPECT_EQ(Base_PatTime(), -1);
  // A PAT that comes late is still taken.
  EXPECT_EQ(Base_PatState(), 1);
  si().Inject(0x0000, kPatV3);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
}

TEST_F(PatTest, APatWithoutRoomForAProgramIsRefusedAndTheFilterWatchesOn) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  // The section length counts 5 bytes of fixed fields, 3 of payload and 4 of CRC, which makes 12.
  // One programme entry takes 4 bytes, so 13 is the smallest length that can hold one.
  const Bytes length12 = Section(0x00, 0x7FE0, 1, {0xE0, 0x10, 0x00});
  ASSERT_EQ(((length12[1] & 0x0F) << 8) | length12[2], 12);
  EXPECT_TRUE(Deliver(length12).empty());
  EXPECT_TRUE(log.Contains("PAT Error Len=12"));
  // A refused PAT is not stored, so there is nothing to analyse and the call returns 0.
  EXPECT_EQ(_si_Arib_PatAnalize(), 0);
  const Bytes length13 = Pat(0x7FE0, 2, {{0x0400, 0x01F0}});
  EXPECT_EQ(Deliver(length13), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  ASSERT_EQ(_si_Arib_PatAnalize(), 1);
  ASSERT_EQ(gSiAribPatListData.fnum, 1);
  EXPECT_EQ(gSiAribPatListData.programs[0].program_map_PID, 0x01F0);
}

TEST_F(PatTest, ThirtyProgramsKeepTheFirst27AndTheNetworkPidAside) {
  std::vector<std::pair<uint16_t, uint16_t>> programs = {{0, 0x0010}};
  // With the network entry the PAT has 31 entries. That entry goes to network_PID and takes none
  // of the 27 places, so the list ends with 0x041A and the last three programmes are dropped.
  for (uint16_t i = 0; i < 30; i++) programs.push_back({static_cast<uint16_t>(0x0400 + i), static_cast<uint16_t>(0x0100 + i)});
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  EXPECT_EQ(Deliver(Pat(0x7FE0, 1, programs)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  ASSERT_EQ(_si_Arib_PatAnalize(), 1);
  EXPECT_EQ(gSiAribPatListData.network_PID, 0x0010);
  ASSERT_EQ(gSiAribPatListData.fnum, 27);
  for (int i = 0; i < 27; i++) {
    EXPECT_EQ(gSiAribPatListData.programs[i].program_number, 0x0400 + i);
    EXPECT_EQ(gSiAribPatListData.programs[i].program_map_PID, 0x0100 + i);
  }
}

TEST_F(PatTest, OnASatelliteOnlyTheTunedTransportStreamIsTaken) {
  g_sel.network = 1;
  g_sel.bscs_tsid = 0x4011;
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  for (int i = 0; i < 3; i++) {
    // Each round uses another version number, so the sections differ and the silence cannot come
    // from the check for repeats. A foreign stream also causes no pause: the state is 1 straight
    // after the arrival, and no ticks are needed between rounds.
    si().Inject(0x0000, Pat(0x4010, static_cast<uint8_t>(i), {{101, 0x01F0}}));
    EXPECT_EQ(Base_PatState(), 1) << "watched again at once";
  }
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  EXPECT_EQ(_si_Arib_PatAnalize(), 0);
  si().Inject(0x0000, Pat(0x4011, 0, {{103, 0x01F1}}));
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  ASSERT_EQ(_si_Arib_PatAnalize(), 1);
  EXPECT_EQ(gSiAribPatListData.transport_stream_id, 0x4011);
}

// A PAT's new programmes are those the previous PAT of the same stream did not list, in PAT order;
// an analysis that finds any tells the toolkit once, and a stop forgets them.
TEST_F(PatTest, NewProgrammesAreThoseThePreviousPatOfTheStreamLacked) {
  using Programs = std::vector<std::pair<uint16_t, uint16_t>>;
  // One round is a PAT to compare with, the PAT that follows it, and the programme numbers
  // expected as new. When the stream changes nothing is new, even a number the old list lacked,
  // such as 0x0401 in the last case.
  struct Case {
    const char* what;
    uint16_t before_ts;  // 0: no PAT before
    Programs before;
    uint16_t after_ts;
    Programs after;
    std::vector<uint16_t> news;
  } cases[] = {
      {"the first PAT", 0, {}, 0x7FE0, {{0x0400, 0x1F0}, {0x0401, 0x1F1}}, {}},
      {"one added", 0x7FE0, {{0x0400, 0x1F0}, {0x0401, 0x1F1}}, 0x7FE0,
       {{0x0400, 0x1F0}, {0x0401, 0x1F1}, {0x0402, 0x1F2}}, {0x0402}},
      {"two added around the kept ones", 0x7FE0, {{0x0400, 0x1F0}, {0x0403, 0x1F3}}, 0x7FE0,
       {{0x0402, 0x1F2}, {0x0400, 0x1F0}, {0x0401, 0x1F1}, {0x0403, 0x1F3}}, {0x0402, 0x0401}},
      {"one gone", 0x7FE0, {{0x0400, 0x1F0}, {0x0401, 0x1F1}}, 0x7FE0, {{0x0400, 0x1F0}}, {}},
      {"the same, reordered, a PID moved", 0x7FE0, {{0x0400, 0x1F0}, {0x0401, 0x1F1}}, 0x7FE0,
       {{0x0401, 0x1F1}, {0x0400, 0x1F5}}, {}},
      {"the network PID is no programme", 0x7FE0, {{0, 0x10}, {0x0400, 0x1F0}}, 0x7FE0, {{0, 0x11}, {0x0400, 0x1F0}}, {}},
      {"another stream", 0x7FE0, {{0x0400, 0x1F0}}, 0x7FE1, {{0x0400, 0x1F0}, {0x0401, 0x1F1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stopping the filter is not relied on to empty the list, so each case clears it. Otherwise
    // the last PAT of one case would be the basis of comparison for the next.
    pthread_mutex_lock(&gSiAribPatMut);
    gSiAribPatListData = AribPatListData{};
    pthread_mutex_unlock(&gSiAribPatMut);
    ASSERT_EQ(_si_Arib_PatStart(), 1);
    if (c.before_ts) {
      EXPECT_EQ(Deliver(Pat(c.before_ts, 1, c.before)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
      // The comparison is made against the analysed list, so the first PAT has to be analysed
      // before the second one is delivered.
      ASSERT_EQ(_si_Arib_PatAnalize(), 1);
    }
    // Events of the first PAT are dropped here, so the count below belongs to the second PAT
    // alone.
    g_events.Clear();
    EXPECT_EQ(Deliver(Pat(c.after_ts, 2, c.after)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
    ASSERT_EQ(_si_Arib_PatAnalize(), 1);
    std::vector<uint16_t> news(gSiAribPatNewProgram.program_numbers,
                               gSiAribPatNewProgram.program_numbers + gSiAribPatNewProgram.count);
    EXPECT_EQ(news, c.news);
    EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_NEW_PROGRAM_INDEX), c.news.empty() ? 0u : 1u);
    ASSERT_EQ(_si_Arib_PatStop(), 1);
    EXPECT_EQ(gSiAribPatNewProgram.count, 0) << "a stop forgets them";
  }
}

TEST_F(PatTest, TwentySevenNewProgrammesFitTheRecord) {
  std::vector<std::pair<uint16_t, uint16_t>> programs = {{0x0100, 0x1F0}};
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  EXPECT_EQ(Deliver(Pat(0x7FE0, 1, programs)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  ASSERT_EQ(_si_Arib_PatAnalize(), 1);
  // The known programme stays in front and takes one of the 27 places. The new ones kept are
  // 0x0400 to 0x0419, which makes 26; the remaining four do not fit the list and so are not
  // reported.
  for (uint16_t i = 0; i < 30; i++) programs.push_back({static_cast<uint16_t>(0x0400 + i), static_cast<uint16_t>(0x0100 + i)});
  EXPECT_EQ(Deliver(Pat(0x7FE0, 2, programs)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  ASSERT_EQ(_si_Arib_PatAnalize(), 1);
  ASSERT_EQ(gSiAribPatNewProgram.count, 26) << "the PAT keeps 27 programmes, one of them known";
  for (int i = 0; i < 26; i++) EXPECT_EQ(gSiAribPatNewProgram.program_numbers[i], 0x0400 + i);
}

// Builds an entry for the service lists; fields without a parameter are zero.
ServiceListInfo Service(uint16_t ts, uint16_t sid, uint16_t type, uint16_t three_digit = 0, uint8_t branch = 0) {
  ServiceListInfo s = {};
  s.ts_id = ts;
  s.service_id = sid;
  s.service_type = type;
  s.chan_3digit_num = three_digit;
  s.branch_num = branch;
  return s;
}

TEST_F(PatTest, TemporaryServicesOfTheStreamAreListed) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  // Of the four programmes in the PAT, 0x0401 with type 0xA2 is the one listed as temporary; types
  // 0x01 and 0xA4 are passed over. 0x0402 is left out of this list on purpose and gives the log
  // line with its decimal number, 1026.
  g_sel.list = {Service(0x7FE0, 0x0400, 0x01, 41, 1), Service(0x7FE0, 0x0401, 0xA2, 41, 2),
                Service(0x7FE0, 0x0403, 0xA4, 43, 1)};
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  EXPECT_EQ(Deliver(Pat(0x7FE0, 1, {{0, 0x10}, {0x0400, 0x1F0}, {0x0401, 0x1F1}, {0x0402, 0x1F2}, {0x0403, 0x1F3}})),
            (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  ASSERT_EQ(_si_Arib_PatAnalize(), 1);
  ASSERT_EQ(gSiAribPatSpecial.fnum, 1);
  const AribPatSpecialEntry& e = gSiAribPatSpecial.entries[0];
  // fCh and fNode come from the three-digit number and the branch number of the matching service.
  EXPECT_EQ(e.fCh, 41);
  EXPECT_EQ(e.fNode, 2);
  EXPECT_EQ(e.service_id, 0x0401);
  EXPECT_EQ(e.service_type, 0xA2);
  EXPECT_EQ(gSiAribSecFlag[5], 1);
  EXPECT_TRUE(log.Contains("Can not find service:1026"));
  // The answer depends on the selected service being among the entries just found, so changing the
  // selection is enough to change it without a new analysis.
  g_sel.service_id = 0x0401;
  EXPECT_EQ(_si_Arib_CurChanISActiveTempService(), 1);
  g_sel.service_id = 0x0400;
  EXPECT_EQ(_si_Arib_CurChanISActiveTempService(), 0);
}

TEST_F(PatTest, TemporaryServicesOnASatelliteComeFromItsDatabase) {
  g_sel.network = 2;
  g_sel.bscs_tsid = 0x6020;
  // The PAT lists both service ids, but 0x0102 belongs to stream 0x6021 in the database and is not
  // matched. For the one that is, fCh holds the service id 0x0101, since no three-digit number is
  // used here.
  g_sel.satellite = {Service(0x6020, 0x0101, 0xA1), Service(0x6021, 0x0102, 0xA1)};
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  EXPECT_EQ(Deliver(Pat(0x6020, 1, {{0x0101, 0x1F0}, {0x0102, 0x1F1}})), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  ASSERT_EQ(_si_Arib_PatAnalize(), 1);
  ASSERT_EQ(gSiAribPatSpecial.fnum, 1);
  EXPECT_EQ(gSiAribPatSpecial.entries[0].fCh, 0x0101);
  EXPECT_EQ(gSiAribPatSpecial.entries[0].fNode, 0);
  EXPECT_EQ(gSiAribPatSpecial.entries[0].service_type, 0xA1);
}

TEST_F(PatTest, WithoutAToolkitCallbackThePatStillReachesTheSelectionTask) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 3;
  Corv_Arib_BaseRegistercallback(nullptr);
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  si().Inject(0x0000, kPatV3);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  EXPECT_TRUE(log.Contains("Callback is NULL"));
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX), 0u);
}

TEST_F(PatTest, AFailedRestartLeavesThePatUnwatchedUntilTheNextStart) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  si().Inject(0x0000, kPatV3);
  BaseBoard::Cycle(1);
  // The refusal is set after the pause has begun and covers the 11th tick, on which the restart is
  // tried.
  g_refuse_filter_start = true;
  BaseBoard::Cycle(11);
  g_refuse_filter_start = false;
  EXPECT_TRUE(log.Contains("PAT restart ret="));
  EXPECT_EQ(Base_PatTime(), -1);
  EXPECT_EQ(Base_PatState(), 3);
  // Starts are possible again during these 100 ticks, yet the filter stays in state 3: a counter
  // of -1 means neither another attempt nor a time-out. The one message found is that of the first
  // arrival, which had not been drained yet.
  BaseBoard::Cycle(100);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PAT})) << "no time-out";
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  EXPECT_EQ(Base_PatState(), 1);
}

TEST_F(PatTest, StoppingAllTablesGoesOnWhenThePatStopFails) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  trace_levels[5] = 2;  // the SI library's entry
  static int eit_stops = 0;
  AribEpgHooks epg = {};
  // The counter is static so that the lambda can use it without a capture. The comma expression
  // counts the call and still returns 1.
  epg.EitStop = [] { return ++eit_stops, 1; };
  Corv_Base_SetEpgHooks(&epg);
  gSiAribSecFlag[0] = gSiAribSecFlag[5] = gSiAribSecFlag[7] = 1;
  // A channel of -1 makes _si_Arib_PatStop fail, while _si_Arib_SecAllStop still returns 1 and
  // goes on to the other tables. The flags set above show that it clears them as well.
  g_sel.physical_chan = -1;
  EXPECT_EQ(_si_Arib_SecAllStop(), 1);
  EXPECT_TRUE(log.Contains("bad PAT chan=-1"));
  EXPECT_TRUE(log.Contains("_PatStop NG!!"));
  EXPECT_EQ(eit_stops, 1);
  EXPECT_TRUE(log.Contains("nothing to stop")) << "the other-program PMT monitor was asked too";
  for (uint8_t flag : gSiAribSecFlag) EXPECT_EQ(flag, 0);
}

// ------------------------------------------------------------------ registration with the SI library

std::atomic<int> g_browser_calls{0};
// The count is atomic because the test polls it, and the handler may run on another thread than
// the test.
int OnBrowser(int) {
  g_browser_calls++;
  return 0;
}

TEST(Registration, HandlersReachTheSiLibraryAndOnlyTheBrowsersStayAfterShutdown) {
  InstallSelection();
  AribDataBroadcastHooks db = {};
  db.NotifyBrowserUpdate = OnBrowser;
  Corv_Base_SetDataBroadcastHooks(&db);
  BaseBoard si;
  RegisterToolkit();

  SiFilterSpec desc = {0x0300, 15, 0, 0, 0, 0};
  SiFilterPattern pattern = {};
  // The first pattern byte with a mask of 0xFF asks for table id 0x3C exactly, the id of the
  // sections injected below.
  pattern.pattern[0] = 0x3C;
  pattern.equalmask[0] = 0xFF;
  pattern.dontcare = 19;
  int number = -1;
  ASSERT_EQ(Corv_Si_Arib_StartBrowserFilter(&desc, &pattern, &number), SI_OK);
  si.Inject(0x0300, Section(0x3C, 1, 0, {1, 2, 3}));
  ASSERT_TRUE(tvtest::WaitFor([] { return g_browser_calls == 1; }));

  ASSERT_EQ(_si_Arib_PatStart(), 1);
  si.Inject(0x0000, kPatV3);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX), 1u);

  Corv_Arib_BaseCbUninialize();
  EXPECT_EQ(Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX, nullptr), -1) << "the slot is empty";
  // The stop makes the library forget the CRC of kPatV3. Without it the silence after the next
  // injection could also come from the check for repeats.
  ASSERT_EQ(_si_Arib_PatStop(), 1);
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  si.Inject(0x0000, kPatV3);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty()) << "the PAT handler is gone";
  si.Inject(0x0300, Section(0x3C, 1, 1, {4, 5, 6}));
  EXPECT_TRUE(tvtest::WaitFor([] { return g_browser_calls == 2; })) << "the browser sections' handler stays";
}

TEST(BaseCallback, ALaterHandlerReplacesTheFirst) {
  // Static storage lets both handlers record their calls without captures. Each entry pairs the
  // handler with the code it received, so the final list shows that the first handler got nothing
  // after being replaced.
  static std::vector<std::pair<char, uint32_t>> calls;
  Corv_Arib_BaseRegistercallback([](uint32_t code, void*) {
    calls.push_back({'a', code});
    return 0;
  });
  uint32_t data[2] = {1, 0};
  EXPECT_EQ(Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_OTHER_PMT_INDEX, data), 0);
  Corv_Arib_BaseRegistercallback([](uint32_t code, void*) {
    calls.push_back({'b', code});
    return 0;
  });
  EXPECT_EQ(Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX, data), 0);
  EXPECT_EQ(calls, (std::vector<std::pair<char, uint32_t>>{{'a', 16}, {'b', 66}}));
}

}  // namespace
}  // namespace basetest
