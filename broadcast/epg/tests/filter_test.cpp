// EIT filters, the SI library's notifications and the cyclic checks, against stand-ins of the SI
// library and the selection task.
#include <gtest/gtest.h>

#include "epg_fakes.h"

namespace epgtest {
namespace {

struct FilterResult {
  uint32_t kind;
  uint8_t result;
};
// Reads the payload of a filtering event: the kind in host order in the first four bytes, the
// result in the fifth, where 0 means started and 1 refused.
FilterResult FilterResultOf(const Bytes& b) { return {U32(b.data()), b[4]}; }

struct Notice {
  uint16_t service_id;
  uint8_t table_id, section_number;
  uint32_t code;
};
// The fields fill the eight recorded bytes exactly: service id at 0, table id at 2, section number
// at 3, code at 4.
Notice NoticeOf(const Bytes& b) { return {U16(b.data()), b[2], b[3], U32(b.data() + 4)}; }

class EitFilters : public EngineTest {};

// The flag alone marks a kind as running. It is set by hand here, with no filter behind it, so a
// start that ignored it would show up as a library call or an event.
TEST_F(EitFilters, AStartOfARunningKindOnlyLogs) {
  struct Case {
    void (*start)();
    std::atomic<uint8_t>* flag;
  } cases[] = {{_prgArib_EitpfFiltering, &Epgpffilter_flag},
               {_prgArib_EitSchFiltering, &Epgschfilter_flag},
               {_prgArib_EitOtherpfFiltering, &EpgOtherpffilter_flag},
               {_prgArib_EitOtherSchFiltering, &EpgOtherschfilter_flag}};
  for (const Case& c : cases) {
    *c.flag = 1;
    g_si.calls.clear();
    g_raised.clear();
    c.start();
    EXPECT_TRUE(g_si.calls.empty());
    EXPECT_TRUE(g_raised.empty());
    EXPECT_EQ(c.flag->load(), 1);
  }
}

TEST_F(EitFilters, PresentFollowingFiltersTakeSectionsZeroAndOneOfTheCurrentService) {
  g_sel.physical_chan = 27;
  g_sel.current_service = 0x0408;
  _prgArib_EitpfFiltering();
  // The whole log is compared, so an extra, missing or reordered call fails. The old filter has to
  // be stopped before the two new ones start.
  const std::vector<std::string> want = {"StopEitPfFilter 27 0x4e",
                                         "StartSecFilter 27 17 0x4e sec=0 sid=0408 cycle=0",
                                         "StartSecFilter 27 17 0x4e sec=1 sid=0408 cycle=0"};
  EXPECT_EQ(g_si.calls, want);
  EXPECT_EQ(Epgpffilter_flag.load(), 1);
  ASSERT_EQ(RaisedOf(TV_ARIB_NOTIFY_EIT_FILTERING_INDEX).size(), 1u);
  const FilterResult r = FilterResultOf(RaisedOf(TV_ARIB_NOTIFY_EIT_FILTERING_INDEX)[0]);
  EXPECT_EQ(r.kind, 1u);
  EXPECT_EQ(r.result, 0);
}

// A refusal raises one event with result 1, but the kinds differ in how far they go.
// Present/following gives up at the first refused filter, so refusing call 0 leaves one attempt
// and refusing call 1 leaves two. The schedule kinds try all four tables regardless. After a
// refused table, kind 2 still counts as running (flag 1) while kind 4 does not (flag 0).
TEST_F(EitFilters, RefusedStartsAreReportedPerKind) {
  struct Case {
    const char* name;
    void (*start)();
    std::function<void()> refuse;
    std::atomic<uint8_t>* flag;
    uint32_t kind;
    uint8_t flag_after;
    size_t starts;  // filter starts attempted
  } cases[] = {
      {"second p/f filter", _prgArib_EitpfFiltering, [] { g_si.fail_start_sec_call = 1; }, &Epgpffilter_flag, 1, 0, 2},
      {"first p/f filter", _prgArib_EitpfFiltering, [] { g_si.fail_start_sec_call = 0; }, &Epgpffilter_flag, 1, 0, 1},
      {"other p/f", _prgArib_EitOtherpfFiltering, [] { g_si.fail_start_sec_call = 1; }, &EpgOtherpffilter_flag, 3, 0, 2},
      {"one schedule table", _prgArib_EitSchFiltering, [] { g_si.refused_sch_tables = {0x58}; }, &Epgschfilter_flag, 2,
       1, 4},
      {"one other schedule table", _prgArib_EitOtherSchFiltering, [] { g_si.refused_sch_tables = {0x61}; },
       &EpgOtherschfilter_flag, 4, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before refuse(): it sets the call count back to 0, so the refused index counts
    // from this case's first start.
    g_si = FakeSi();
    g_raised.clear();
    *c.flag = 0;
    c.refuse();
    c.start();
    // A kind uses one of the two start calls, so the sum is the number of attempts whichever kind
    // is tested.
    EXPECT_EQ(Count("StartSecFilter") + Count("StartEitSchFilter"), c.starts);
    EXPECT_EQ(c.flag->load(), c.flag_after);
    const auto events = RaisedOf(TV_ARIB_NOTIFY_EIT_FILTERING_INDEX);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(FilterResultOf(events[0]).kind, c.kind);
    EXPECT_EQ(FilterResultOf(events[0]).result, 1);
  }
}

TEST_F(EitFilters, ScheduleFiltersStartInTheirOrderForAllServices) {
  g_sel.physical_chan = 13;
  _prgArib_EitSchFiltering();
  _prgArib_EitOtherSchFiltering();
  // Extended tables are interleaved with basic ones: 0x50, 0x58, 0x51, 0x59, and likewise from
  // 0x60. The current stream's tables use physical channel 13, the other streams' tables channel
  // 0. PID 18 is 0x12, the EIT PID, and sid ffff asks for all services.
  const std::vector<std::string> want = {
      "StartEitSchFilter 13 0x50 pid=18 sid=ffff", "StartEitSchFilter 13 0x58 pid=18 sid=ffff",
      "StartEitSchFilter 13 0x51 pid=18 sid=ffff", "StartEitSchFilter 13 0x59 pid=18 sid=ffff",
      "StartEitSchFilter 0 0x60 pid=18 sid=ffff",  "StartEitSchFilter 0 0x68 pid=18 sid=ffff",
      "StartEitSchFilter 0 0x61 pid=18 sid=ffff",  "StartEitSchFilter 0 0x69 pid=18 sid=ffff"};
  EXPECT_EQ(g_si.calls, want);
  EXPECT_EQ(Epgschfilter_flag.load(), 1);
  EXPECT_EQ(EpgOtherschfilter_flag.load(), 1);
}

// Here 0 means stopped and 1 refused. A schedule kind needs two stops, types 15 and 16 for kind 2:
// refusing 15 ends it after one call, refusing 16 after two. Either way the flag stays 1, so the
// kind still counts as running and can be stopped again.
TEST_F(EitFilters, StopsClearTheFlagOnlyWhenTheLibraryStopped) {
  struct Case {
    uint32_t kind;
    std::function<void()> refuse;
    std::atomic<uint8_t>* flag;
    uint32_t result;
    uint8_t flag_after;
    size_t calls;
  } cases[] = {
      {1, [] {}, &Epgpffilter_flag, 0, 0, 1},
      {1, [] { g_si.refused_pf_stops = {0x4E}; }, &Epgpffilter_flag, 1, 1, 1},
      {2, [] {}, &Epgschfilter_flag, 0, 0, 2},
      {2, [] { g_si.refused_stop_types = {15}; }, &Epgschfilter_flag, 1, 1, 1},  // the second stop not made
      {2, [] { g_si.refused_stop_types = {16}; }, &Epgschfilter_flag, 1, 1, 2},
      {3, [] { g_si.refused_pf_stops = {0x4F}; }, &EpgOtherpffilter_flag, 1, 1, 1},
      {4, [] {}, &EpgOtherschfilter_flag, 0, 0, 2},
      {4, [] { g_si.refused_stop_types = {18}; }, &EpgOtherschfilter_flag, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " result " << c.result);
    g_si = FakeSi();
    *c.flag = 1;
    c.refuse();
    EXPECT_EQ(_prgArib_StopEitFilter(c.kind), c.result);
    EXPECT_EQ(c.flag->load(), c.flag_after);
    EXPECT_EQ(g_si.calls.size(), c.calls);
  }
  g_si = FakeSi();
  // An unknown kind counts as success and reaches no library call.
  EXPECT_EQ(_prgArib_StopEitFilter(7), 0u);
  EXPECT_TRUE(g_si.calls.empty());
}

// Six calls are one for each present/following table and one for each of the four schedule types,
// so the refusal of type 16 does not cut the round short. The result is the reverse of
// _prgArib_StopEitFilter's: 1 is success and 0 a fault.
TEST_F(EitFilters, StoppingEveryKindMakesEveryCallAndKeepsTheFlagsOnAFault) {
  Epgpffilter_flag = Epgschfilter_flag = EpgOtherpffilter_flag = EpgOtherschfilter_flag = 1;
  g_si.refused_stop_types = {16};
  EXPECT_EQ(_si_Arib_EitStop(), 0);
  EXPECT_EQ(g_si.calls.size(), 6u);
  EXPECT_EQ(Epgschfilter_flag.load(), 1);
  // Dropping the refusal lets a second round succeed, which must clear the flag the first one
  // kept.
  g_si = FakeSi();
  EXPECT_EQ(_si_Arib_EitStop(), 1);
  EXPECT_EQ(Epgpffilter_flag + Epgschfilter_flag + EpgOtherpffilter_flag + EpgOtherschfilter_flag, 0);
}

// A collection owns the four schedule types and the PAT, NIT, TOT and SDT, but not the
// present/following filter, whose flag must survive. The timer starts at an arbitrary 55 so that
// the change to -1, its idle value, is visible.
TEST_F(EitFilters, EndingACollectionStopsItsTablesAndKeepsTheFilterFlags) {
  EpgAllCollectstatus_flag = 1;
  EITALLFILTER_TIMER = 55;
  Epgpffilter_flag = 1;
  _prgArib_StopAllEitCollect();
  const std::vector<std::string> want = {"StopEitSchFilter 15", "StopEitSchFilter 16", "StopEitSchFilter 18",
                                         "StopEitSchFilter 19", "PatStop",             "NitStop",
                                         "TotStop",             "SdtStop"};
  EXPECT_EQ(g_si.calls, want);
  EXPECT_EQ(EpgAllCollectstatus_flag.load(), 0);
  EXPECT_EQ(EITALLFILTER_TIMER.load(), -1);
  EXPECT_EQ(Epgpffilter_flag.load(), 1);
}

// ------------------------------------------------------------------ notifications

class EitNotifications : public EngineTest {};

// An update takes one of two routes: table 0x4E is posted to the selection task as a message, the
// schedule tables are raised as events. Other services and other streams take neither.
TEST_F(EitNotifications, TerrestrialSectionsOfTheCurrentServiceOnly) {
  g_sel.current_service = 0x0400;
  Si_Arib_NotifyEitUpdate(0, 0x0401, 0x4E);  // another service
  Si_Arib_NotifyEitUpdate(0, 0x0401, 0x50);
  EXPECT_TRUE(g_sel.messages.empty());
  EXPECT_TRUE(g_raised.empty());

  Si_Arib_NotifyEitUpdate(1, 0x0400, 0x4F);  // other streams: nothing on terrestrial
  Si_Arib_NotifyEitUpdate(8, 0x0400, 0x60);
  EXPECT_TRUE(g_sel.messages.empty());
  EXPECT_TRUE(g_raised.empty());

  Si_Arib_NotifyEitUpdate(0, 0x0400, 0x4E);
  ASSERT_EQ(g_sel.messages, std::vector<int32_t>{MSGTYPE_SEL_EIT});
  const Bytes& p = g_sel.payloads[0];
  ASSERT_EQ(p.size(), 6u);
  // The first field holds a transport stream id for satellite; a terrestrial update has none to
  // give and sends 0xFFFF.
  EXPECT_EQ(U16(p.data()), 0xFFFF);
  EXPECT_EQ(U16(p.data() + 2), 0x0400);
  EXPECT_EQ(p[4], 0x4E);

  const uint8_t tables[] = {0x50, 0x51, 0x58, 0x59};
  // Codes follow the position in the list: 0x50 gives 4, 0x51 gives 5, 0x58 gives 6 and 0x59 gives
  // 7. The 7 passed here must come back as the section number.
  for (uint8_t t : tables) Si_Arib_NotifyEitUpdate(7, 0x0400, t);
  const auto events = RaisedOf(TV_ARIB_NOTIFY_EIT_UPDATE_INDEX);
  ASSERT_EQ(events.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    const Notice n = NoticeOf(events[i]);
    EXPECT_EQ(n.service_id, 0x0400);
    EXPECT_EQ(n.table_id, tables[i]);
    EXPECT_EQ(n.section_number, 7);
    EXPECT_EQ(n.code, 4 + i);
  }
}

// Service 0x0200 is not the current one, yet its updates go through, unlike on terrestrial. The
// tables of other streams are reported too, so the codes run from 4 for 0x50 to 11 for 0x69.
TEST_F(EitNotifications, SatelliteSectionsOfAnyServiceGiveCodesFourToEleven) {
  g_sel.current_service = 0x0101;
  Si_Arib_NotifyBSCSEitUpdate(0x4010, 0, 0x0200, 0x4F);
  ASSERT_EQ(g_sel.messages.size(), 1u);
  EXPECT_EQ(U16(g_sel.payloads[0].data()), 0x4010);
  EXPECT_EQ(U16(g_sel.payloads[0].data() + 2), 0x0200);
  const uint8_t tables[] = {0x50, 0x51, 0x58, 0x59, 0x60, 0x61, 0x68, 0x69};
  for (uint8_t t : tables) Si_Arib_NotifyBSCSEitUpdate(0x4010, 2, 0x0200, t);
  Si_Arib_NotifyBSCSEitUpdate(0x4010, 2, 0x0200, 0x52);  // a table the engine does not filter
  const auto events = RaisedOf(TV_ARIB_NOTIFY_EIT_UPDATE_INDEX);
  // Nine updates give eight events, since 0x52 has no code.
  ASSERT_EQ(events.size(), 8u);
  for (size_t i = 0; i < 8; i++) EXPECT_EQ(NoticeOf(events[i]).code, 4 + i);
}

// Puts the engine in the middle of a collection visit: the services to wait for with no table
// complete yet, the collection marked as running and the timer at 0. The service table is written
// under its mutex, as the engine shares it. Slots past the given services are not cleared here.
void Visit(std::initializer_list<uint16_t> services) {
  pthread_mutex_lock(&gEpgCollectMut);
  size_t i = 0;
  for (uint16_t s : services) sch_service_flg[i++] = EpgServiceFlags{s, 0, 0, 0, 0, 0, 0, 0, 0};
  pthread_mutex_unlock(&gEpgCollectMut);
  EpgAllCollectstatus_flag = 1;
  EITALLFILTER_TIMER = 0;
}

TEST_F(EitNotifications, ATerrestrialVisitEndsAfterFourTablesOfEveryService) {
  g_sel.current_service = 0x0400;
  Visit({0x0400, 0x0408});
  Si_Arib_NotifyEitComplete(0x0999, 0x50);  // not in the visit: counted nowhere
  for (uint8_t t : {0x50, 0x51, 0x58, 0x59}) Si_Arib_NotifyEitComplete(0x0400, t);
  // Seven of the eight completions are in at this point, so the visit must still be open.
  for (uint8_t t : {0x50, 0x51, 0x58}) Si_Arib_NotifyEitComplete(0x0408, t);
  EXPECT_TRUE(g_sel.messages.empty());
  EXPECT_EQ(sch_service_flg[1].AllEitSchExt58_flg, 1);
  Si_Arib_NotifyEitComplete(0x0408, 0x59);  // a service other than the current one counts in a visit
  // The last completion closes the visit: one message is posted, the service table is emptied and
  // the four schedule types are stopped. No event is raised.
  ASSERT_EQ(g_sel.messages, std::vector<int32_t>{MSGTYPE_SEL_EIT_COMPLETE});
  EXPECT_EQ(g_sel.payloads[0], Bytes{0x50});
  EXPECT_EQ(sch_service_flg[0].service_id, 0);
  EXPECT_EQ(Count("StopEitSchFilter"), 4u);
  EXPECT_TRUE(g_raised.empty());
  Si_Arib_NotifyEitComplete(0x0408, 0x59);  // the visit is over: an empty table never completes
  EXPECT_EQ(g_sel.messages.size(), 1u);
}

// The steps share one engine state and depend on their order. The table marks collected in the
// middle, for example, are still set when the kind is restarted at the end.
TEST_F(EitNotifications, TerrestrialCompletionsOutsideACollection) {
  g_sel.current_service = 0x0400;
  // Another service's table is dropped.
  Si_Arib_NotifyEitComplete(0x0401, 0x50);
  EXPECT_TRUE(g_sel.messages.empty());
  // The p/f table of the current service while kind 1 runs: flag back to 0, the update posted.
  Epgpffilter_flag = 1;
  Si_Arib_NotifyEitComplete(0x0400, 0x4E);
  EXPECT_EQ(Epgpffilter_flag.load(), 0);
  EXPECT_EQ(g_sel.messages, std::vector<int32_t>{MSGTYPE_SEL_EIT});
  // Nothing collecting: the continuation of a collection is cancelled.
  pContinue_tune = 1;
  Si_Arib_NotifyEitComplete(0x0400, 0x50);
  EXPECT_EQ(pContinue_tune.load(), 0);
  // The current service's schedule: event 14 code 1 once all four are complete, once per start.
  Epgschfilter_flag = 1;
  for (uint8_t t : {0x50, 0x51, 0x58}) Si_Arib_NotifyEitComplete(0x0400, t);
  EXPECT_TRUE(RaisedOf(TV_ARIB_NOTIFY_EIT_UPDATE_INDEX).empty());
  Si_Arib_NotifyEitComplete(0x0400, 0x59);
  // The repeated 0x59 finds the schedule already reported, so the count below stays at one event.
  Si_Arib_NotifyEitComplete(0x0400, 0x59);
  auto events = RaisedOf(TV_ARIB_NOTIFY_EIT_UPDATE_INDEX);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(NoticeOf(events[0]).code, 1u);
  // A restart of the kind raises it again at the first completion it sees.
  Epgschfilter_flag = 0;
  // The start re-arms the report but keeps the four table marks, so one completion, of any of the
  // tables, is enough for the second event; 0x51 is used here.
  _prgArib_EitSchFiltering();
  Si_Arib_NotifyEitComplete(0x0400, 0x51);
  EXPECT_EQ(RaisedOf(TV_ARIB_NOTIFY_EIT_UPDATE_INDEX).size(), 2u);
}

// The other-stream tables share the marks of the current stream's: 0x60 sets the 50 mark, 0x61 the
// 51 mark, 0x68 the 58 mark and 0x69 the 59 mark. They go to the BS table, chosen by
// original_network 1. Service 0x0101 is also in the visit, which shows that its entry there stays
// untouched.
TEST_F(EitNotifications, SatelliteOtherStreamCompletionsChangeOnlyTheNetworkTable) {
  g_sel.original_network = 1;
  epg_bs_num = 2;
  bs_sch_service_flg[0].service_id = 0x0101;
  bs_sch_service_flg[1].service_id = 0x0102;
  Visit({0x0101});
  const uint8_t tables[] = {0x60, 0x61, 0x68, 0x69};
  for (uint8_t t : tables) Si_Arib_NotifyBSCSEitComplete(0x4010, 0x0102, t);
  Si_Arib_NotifyBSCSEitComplete(0x4010, 0x0101, 0x61);
  EXPECT_TRUE(g_sel.messages.empty());
  EXPECT_TRUE(g_raised.empty());
  EXPECT_EQ(sch_service_flg[0].AllEitSchBas51_flg, 0);  // the visit's table is not touched
  EXPECT_EQ(bs_sch_service_flg[0].AllEitSchBas51_flg, 1);
  EXPECT_EQ(bs_sch_service_flg[0].AllEitSchBas50_flg, 0);
  const EpgServiceFlags& b = bs_sch_service_flg[1];
  // Each mark is 0 or 1, so a sum of 4 means that all four tables were noted.
  EXPECT_EQ(b.AllEitSchBas50_flg + b.AllEitSchBas51_flg + b.AllEitSchExt58_flg + b.AllEitSchExt59_flg, 4);
  // Set back by hand so that later tests do not find these two services in the BS table.
  epg_bs_num = 0;
}

// Satellite needs only 0x50 and 0x51 of each service, where terrestrial needs four tables. With
// two services the fourth completion ends the visit and the third does not. Service 0x0202 is
// missing from the CS table and still counts, because the visit's own table decides.
TEST_F(EitNotifications, ASatelliteVisitEndsWithTheBasicTablesOfEveryService) {
  g_sel.original_network = 2;
  epg_cs_num = 1;
  cs_sch_service_flg[0].service_id = 0x0201;
  Visit({0x0201, 0x0202});
  Si_Arib_NotifyBSCSEitComplete(0x6020, 0x0201, 0x50);
  Si_Arib_NotifyBSCSEitComplete(0x6020, 0x0201, 0x51);
  Si_Arib_NotifyBSCSEitComplete(0x6020, 0x0202, 0x50);
  EXPECT_TRUE(g_sel.messages.empty());
  Si_Arib_NotifyBSCSEitComplete(0x6020, 0x0202, 0x51);
  EXPECT_EQ(g_sel.messages, std::vector<int32_t>{MSGTYPE_SEL_EIT_COMPLETE});
  EXPECT_EQ(cs_sch_service_flg[0].AllEitSchBas51_flg, 1);
  // After the visit: the network table still learns, nothing else happens.
  Si_Arib_NotifyBSCSEitComplete(0x6020, 0x0201, 0x58);
  EXPECT_EQ(cs_sch_service_flg[0].AllEitSchExt58_flg, 1);
  EXPECT_EQ(g_sel.messages.size(), 1u);
  // Outside a collection a completion is event 13.
  EpgAllCollectstatus_flag = 0;
  Si_Arib_NotifyBSCSEitComplete(0x6020, 0x0201, 0x50);
  const auto events = RaisedOf(TV_ARIB_NOTIFY_BSCS_EIT_COMPLETE_INDEX);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(NoticeOf(events[0]).code, 13u);
  EXPECT_EQ(NoticeOf(events[0]).service_id, 0x0201);
  epg_cs_num = 0;
}

// ------------------------------------------------------------------ cyclic checks

TEST_F(EitNotifications, TheVisitTimerEndsAVisitOnExactlyThe2401stPass) {
  // The visit starts the timer at 0 and a pass adds one, so 2400 passes leave it at 2400 with the
  // visit still open. This is the way out when a service's tables never complete.
  Visit({0x0400});
  for (int i = 0; i < 2400; i++) _prgArib_EitFilterTimer();
  EXPECT_EQ(EITALLFILTER_TIMER.load(), 2400);
  EXPECT_TRUE(g_sel.messages.empty());
  _prgArib_EitFilterTimer();
  EXPECT_EQ(g_sel.messages, std::vector<int32_t>{MSGTYPE_SEL_EIT_COMPLETE});
  EXPECT_EQ(EITALLFILTER_TIMER.load(), -1);
  EXPECT_EQ(sch_service_flg[0].service_id, 0);
  EXPECT_EQ(Count("StopEitSchFilter"), 4u);
  // At -1 the timer is idle. If it went on counting, 3000 passes would be enough to reach the
  // limit again and post a second message.
  for (int i = 0; i < 3000; i++) _prgArib_EitFilterTimer();
  EXPECT_EQ(EITALLFILTER_TIMER.load(), -1);
  EXPECT_EQ(g_sel.messages.size(), 1u);
}

// The rule is not a plain difference in minutes. Against 20:30, 20:28 is out of time because the
// hour is the same and it lags by more than one minute, while 19:59 is 31 minutes behind and
// passes because the hour differs. An earlier day or year is out of time whatever the clock shows.
TEST(SiClockWatchdog, ComparesTheSiDateFieldByField) {
  const AribDateTime sys = {2021, 1, 10, 0, 20, 30, 0};
  struct Case {
    SiDate si;
    bool out;
  } cases[] = {
      {{1, 2021, 1, 10, 20, 30}, false},
      {{1, 2021, 1, 10, 20, 29}, false},  // one minute behind
      {{1, 2021, 1, 10, 20, 28}, true},   // two minutes behind in the same hour
      {{1, 2021, 1, 10, 19, 59}, false},  // behind across an hour boundary of the same day
      {{1, 2022, 0, 10, 20, 30}, true},   // ahead in the year, behind in the month
      {{1, 2021, 1, 9, 23, 59}, true},
      {{1, 2020, 12, 31, 23, 59}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(epg::SiDateOutOfTime(sys, c.si), c.out) << c.si.year << "-" << c.si.month << "-" << c.si.day << " "
                                                      << c.si.hour << ":" << c.si.minute;
}

// The same instant at each call, so the outcome depends on the number of passes and not on the
// host's clock. TearDown removes it again.
void FixedTime(AribDateTime* t) { *t = {2021, 1, 10, 0, 20, 30, 0}; }

TEST_F(EitNotifications, TheWatchdogSetsALaggingSiDateEvery200thPass) {
  epg::SetSystemTimeSource(FixedTime);
  // Twenty minutes behind FixedTime within the same hour, which SiDateOutOfTime reports as out of
  // time.
  g_si.date = {1, 2021, 1, 10, 20, 10};
  // The lag is there from the first pass, so 199 silent passes show that the date is compared on
  // the 200th only. SetUp forgets earlier passes, which makes the count start here.
  for (int i = 0; i < 199; i++) _prgArib_EitCycle();
  EXPECT_EQ(Count("SetCurrentDate"), 0u);
  _prgArib_EitCycle();
  ASSERT_EQ(Count("SetCurrentDate"), 1u);
  EXPECT_EQ(g_si.calls.back(), "SetCurrentDate 2021-1-10 20:30");
  // The correction also marks the date as valid, through the first argument of SetCurrentDate.
  EXPECT_EQ(g_si.date.valid, 1);
}

TEST(EpgHooks, TheEngineFillsItsRowOfTheBaseLibrary) {
  // Zeroed first, so a hook the engine fails to fill stays null and its comparison fails.
  AribEpgHooks hooks = {};
  Corv_Epg_FillBaseHooks(&hooks);
  EXPECT_EQ(hooks.EitFilterTimer, _prgArib_EitFilterTimer);
  EXPECT_EQ(hooks.EitCycle, _prgArib_EitCycle);
  EXPECT_EQ(hooks.EitStop, _si_Arib_EitStop);
  EXPECT_EQ(hooks.NotifyEitUpdate, Si_Arib_NotifyEitUpdate);
  EXPECT_EQ(hooks.NotifyEitComplete, Si_Arib_NotifyEitComplete);
  EXPECT_EQ(hooks.NotifyBSCSEitUpdate, Si_Arib_NotifyBSCSEitUpdate);
  EXPECT_EQ(hooks.NotifyBSCSEitComplete, Si_Arib_NotifyBSCSEitComplete);
  EXPECT_EQ(hooks.EitMV_ResetMVData, _prgArib_EitMV_ResetMVData);
  // Checked only for being set, while the hooks above must be the exact functions.
  ASSERT_NE(hooks.IsMVEvent, nullptr);
}

}  // namespace
}  // namespace epgtest
