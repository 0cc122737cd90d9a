// The terrestrial scans over the base and SI libraries on the simulated demux path: each scanned
// channel's PAT, NIT and SDT arrive as sections, the scripted tuner locks where a test puts a
// transport stream and reports its level and bit error rate. Progress and results are the
// toolkit's events 23, 24 and 81.
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/paths.h"
#include "select_testutil.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace seltest {
namespace {

using basetest::Pat;

// Drives whole scans step by step on the test's thread. Send hands the task a request; the task
// passes over channels without lock and stops at the first that locks, where Receive supplies the
// tables in the order PAT, NIT, SDT. The last table or a time-out moves the scan to the next
// locking channel or ends it, so a test can look at gSelMngInfo between any two steps. Results are
// then read from the recorded events, the list gServiceList and the reception table gTsSigInfo.
// Channels must be made receivable before the request, because the request itself already runs
// through them.
constexpr uint8_t kArea = 24;        // the set's area; its wide area is 1
constexpr uint16_t kInArea = 24;     // regions of service ids (id >> 10)
constexpr uint16_t kWideArea = 1;
// Neither the set's area 24 nor its wide area 1, so it stands for any other region.
constexpr uint16_t kElsewhere = 13;

// The name travels in the SDT alone; PAT and NIT carry just the id.
struct Svc {
  uint16_t id;
  std::string name;
};
// One description feeds all three table builders, so their ids agree. Services are sent in the
// order given here, which tests shuffle on purpose to see the list sorted.
struct Ts {
  uint16_t id;
  uint8_t key;  // remote-control key: the three-digit numbers are 10 * key + 1 ...
  std::vector<Svc> services;
  uint16_t onid = 0x7FE0;
  std::string ts_name = "TSNAME";
};

// Sid(24, 2) is 24 * 1024 + 2 = 24578. n has to stay below 1024, or it would spill into the
// region.
uint16_t Sid(uint16_t region, uint16_t n) { return static_cast<uint16_t>((region << 10) | n); }

Bytes PatOf(const Ts& ts) {
  std::vector<std::pair<uint16_t, uint16_t>> programs;
  // Gives each service a PID of its own; no test here sends anything on them.
  for (size_t i = 0; i < ts.services.size(); i++)
    programs.push_back({ts.services[i].id, static_cast<uint16_t>(0x1F00 + i)});
  return Pat(ts.id, 0, programs);
}

// Builds a NIT with one network descriptor and a single TS entry. The inner parts are made first
// because each length field precedes the bytes it counts.
Bytes NitOf(const Ts& ts) {
  using tvtest::Desc;
  Bytes list;
  // Three bytes a service: the id, high byte first, then the service type.
  for (const Svc& s : ts.services) list.insert(list.end(), {static_cast<uint8_t>(s.id >> 8), static_cast<uint8_t>(s.id), 0x01});
  // The name length takes the upper six bits of the second byte and the count of transmission
  // types, 0, the lower two. TSNAME gives 6 << 2 = 24; a name over 63 bytes would not fit.
  Bytes info = {ts.key, static_cast<uint8_t>((ts.ts_name.size() << 2) | 0)};
  info.insert(info.end(), ts.ts_name.begin(), ts.ts_name.end());
  const Bytes ts_descriptors = tvtest::Cat({Desc(0x41, list), Desc(0xCD, info)});
  const Bytes network_descriptors = Desc(0x40, {'N', 'E', 'T'});
  // Lengths here have 12 bits; the four bits above them are reserved and sent as ones.
  Bytes body = {static_cast<uint8_t>(0xF0 | (network_descriptors.size() >> 8)),
                static_cast<uint8_t>(network_descriptors.size())};
  body.insert(body.end(), network_descriptors.begin(), network_descriptors.end());
  // The 6 are TS id, original network id and descriptor length, two bytes each. One service and
  // TSNAME make 5 + 10 descriptor bytes, so the loop is 21.
  const size_t loop = 6 + ts_descriptors.size();
  body.insert(body.end(), {static_cast<uint8_t>(0xF0 | (loop >> 8)), static_cast<uint8_t>(loop),
                           static_cast<uint8_t>(ts.id >> 8), static_cast<uint8_t>(ts.id),
                           static_cast<uint8_t>(ts.onid >> 8), static_cast<uint8_t>(ts.onid),
                           static_cast<uint8_t>(0xF0 | (ts_descriptors.size() >> 8)),
                           static_cast<uint8_t>(ts_descriptors.size())});
  body.insert(body.end(), ts_descriptors.begin(), ts_descriptors.end());
  // A NIT is identified by its network id, so the onid appears here as well as in the TS entry.
  return tvtest::LongSection(0x40, ts.onid, 0, 0, 0, body);
}

Bytes SdtOf(const Ts& ts) {
  Bytes body = {static_cast<uint8_t>(ts.onid >> 8), static_cast<uint8_t>(ts.onid), 0xFF};
  for (const Svc& s : ts.services) {
    // The descriptor length counts three bytes besides the name: service type, an empty provider
    // name's length and the name's length. "Zero" gives 3 + 4 = 7.
    Bytes d = {0x48, static_cast<uint8_t>(3 + s.name.size()), 0x01, 0};
    d.push_back(static_cast<uint8_t>(s.name.size()));
    d.insert(d.end(), s.name.begin(), s.name.end());
    body.insert(body.end(), {static_cast<uint8_t>(s.id >> 8), static_cast<uint8_t>(s.id), 0xFD,
                             static_cast<uint8_t>(0x80 | (d.size() >> 8)), static_cast<uint8_t>(d.size())});
    body.insert(body.end(), d.begin(), d.end());
  }
  // Unlike the NIT, the SDT carries the TS id in its header and the original network id in its
  // body.
  return tvtest::LongSection(0x42, ts.id, 0, 0, 0, body);
}

// The bytes of the stored list (empty before the first save).
Bytes StoredList() {
  std::ifstream in(plat::Path("/etc/arib/allchannelservicelist00"), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string NameOf(const ServiceListInfo& r) {
  // Takes the stored length and looks for no terminator.
  return std::string(reinterpret_cast<const char*>(r.service_name), r.servicenamelen);
}

// Holds a started board and the helpers that feed a scan. The readers of events and list are
// static, as they use nothing but the shared globals.
class Scan : public SelTest {
 protected:
  void SetUp() override {
    SelTest::SetUp();
    StartBoard();
  }
  void TearDown() override {
    // Scans save the list to a file, which would otherwise outlive the test.
    Chan_Arib_RmServicesInFlash();
    SelTest::TearDown();
  }
  // The tuner locks on `channel` with this level and error rate.
  static void Receivable(uint8_t channel, int32_t level = 60, int32_t ber = 0) {
    // Replaces the channel's whole entry, so anything else a test sets on it must come after this
    // call.
    TunerChannel c;
    c.strength = level;
    c.ber = ber;
    g_tuner.channels[channel] = c;
  }
  // A table arrives and the task handles its notice (the NIT's and SDT's come from the SI
  // library's callback thread: waited for).
  void Arrive(uint16_t pid, const Bytes& section) {
    board_->Inject(pid, section);
    // Waits for the first message before emptying the queue: the notice may come from another
    // thread, and an immediate run could find nothing. A missing notice fails the test but does
    // not end it.
    EXPECT_TRUE(tvtest::WaitFor([] { return Sel_RunOne(false); }, 60000)) << "no notice of PID " << pid;
    RunQueue();
  }
  // The scanned channel's three tables arrive.
  void Receive(const Ts& ts) {
    // The order matters: the SDT is asked for only when PAT and NIT are in. After the third table
    // the scan has already left this channel.
    Arrive(0x0000, PatOf(ts));
    Arrive(0x0010, NitOf(ts));
    Arrive(0x0011, SdtOf(ts));
  }
  // The first word is 1 for a channel's report, with its result in the second, 0 for the end and 4
  // for a cancel.
  static std::vector<std::pair<uint32_t, uint32_t>> Progress() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Event& e : g_events.Of(TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX)) out.push_back({e.word0, e.word1});
    return out;
  }
  // Manual scans report here, auto scans through Progress.
  static std::vector<uint32_t> Results() {
    std::vector<uint32_t> out;
    for (const Event& e : g_events.Of(TV_ARIB_NOTIFY_SCAN_END_INDEX)) out.push_back(e.word0);
    return out;
  }
  // Progress of a whole auto scan: every channel 1 .. 113 reports 7 (no lock) unless `taken` gives
  // its result; then the end.
  static std::vector<std::pair<uint32_t, uint32_t>> Expected(const std::map<int, uint32_t>& taken) {
    // Reports carry no channel number, so position identifies the channel. A whole scan gives 113
    // reports and the end, 114 entries.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (int ch = 1; ch <= 113; ch++) {
      auto it = taken.find(ch);
      out.push_back({1, it == taken.end() ? 7u : it->second});
    }
    out.push_back({0, 0});
    return out;
  }
  static std::vector<uint16_t> Used(uint32_t field(const ServiceListInfo&)) {
    std::vector<uint16_t> out;
    // Stops at the first unused record, so a gap in the list shows up as missing entries.
    for (uint32_t i = 0; i < Sel_Capacity() && gServiceList[i].service_type != ARIB_SERVICE_UNUSED; i++)
      out.push_back(static_cast<uint16_t>(field(gServiceList[i])));
    return out;
  }
  static uint32_t IdOf(const ServiceListInfo& r) { return r.service_id; }
  static uint32_t ChanOf(const ServiceListInfo& r) { return r.chan_physical_num; }
  static uint32_t NumberOf(const ServiceListInfo& r) { return r.chan_3digit_num; }
  // State and kind must both be back at their start values; a scan that reset one of them would
  // not count as over.
  static bool Idle() { return gSelMngInfo.fSelState == SEL_STAT_INIT && gSelMngInfo.fTuneType == SEL_KIND_NONE; }
};

TEST_F(Scan, TheReceptionTableComesWithTheListOrNeitherIs) {
  _selArib_SvListMemoryFree();
  // Taken after the list is freed, so it is the level that both allocations must return to.
  const size_t before = Corv_Util_MallocInUse("BASE");
  // The list is had, the reception table not: both are given back.
  Corv_Util_MallocInjectFailure("BASE", 1, 1);
  EXPECT_EQ(_selArib_SvListMemoryAllocate(16, 48), ARIB_SYS_ERROR);
  // Ends the injected failure, so that the allocation further down can succeed.
  Corv_Util_MallocInjectFailure(nullptr, 0, 0);
  EXPECT_EQ(gServiceList, nullptr);
  EXPECT_EQ(gTsSigInfo, nullptr);
  EXPECT_EQ(Corv_Util_MallocInUse("BASE"), before);
  ASSERT_EQ(_selArib_SvListMemoryAllocate(16, 48), 0);
  ASSERT_NE(gTsSigInfo, nullptr);
  // 16 TSs of 48 services make the 768 records, and the reception table has one entry a TS. The
  // test ends with the list allocated again.
  EXPECT_EQ(Corv_Util_MallocInUse("BASE"), before + 16 * 48 * sizeof(ServiceListInfo) + 16 * sizeof(TsSigInfo_t));
}

TEST_F(Scan, AnAutoScanThatReceivesNothingReportsEveryChannelAndLeavesAnEmptyList) {
  // A listed service beforehand shows that an auto scan starts from an empty list and does not add
  // to the old one.
  Fill({Record(13, 0x10, 0x400, 11)});
  Send(MSGTYPE_SEL_AUTO_SCAN, {kArea});
  EXPECT_EQ(Progress(), Expected({}));
  EXPECT_TRUE(Results().empty());
  ASSERT_EQ(g_tuner.sets.size(), 113u);
  // Every channel is tuned once and in rising order, whether or not it locks.
  for (uint32_t ch = 1; ch <= 113; ch++) EXPECT_EQ(g_tuner.sets[ch - 1], (std::vector<uint32_t>{0, 3, ch}));
  EXPECT_EQ(gServiceList[0].service_type, ARIB_SERVICE_UNUSED);
  EXPECT_EQ(_selArib_GetAllServiceNum(), 0);
  EXPECT_EQ(g_calls.Count("Peer_Arib_NvInit"), 1);
  EXPECT_TRUE(Idle());
  // Only the first tune of the run raises the tuning-start event.
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_TUNING_START_INDEX).size(), 1u);
}

TEST_F(Scan, AManualScanTunesOnlyItsChannel) {
  // Without lock the result is 7. Channel 40 locks but has good at 0 and ends with 1, before any
  // table has arrived.
  const struct {
    uint8_t channel;
    bool lock;
    uint8_t good;
    uint32_t result;
  } cases[] = {{113, false, 1, 7}, {1, false, 1, 7}, {40, true, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.channel));
    // A fresh tuner drops the locks and the recorded tunes of the case before; the single-tune
    // check below depends on it.
    g_tuner = Tuner();
    g_events.Clear();
    if (c.lock) {
      Receivable(c.channel);
      g_tuner.channels[c.channel].good = c.good;
    }
    Send(MSGTYPE_SEL_MANUAL_SCAN, {kArea, c.channel});
    ASSERT_EQ(g_tuner.sets.size(), 1u);
    EXPECT_EQ(g_tuner.sets[0][2], c.channel);
    EXPECT_EQ(Results(), (std::vector<uint32_t>{c.result}));
    EXPECT_TRUE(Progress().empty());
    EXPECT_TRUE(Idle());
  }
}

TEST_F(Scan, AnAutoScanBuildsTheListFromEachChannelsTables) {
  // Ids come as 2, 0, 1 to show that the list is put in number order and not in order of arrival.
  const Ts a = {0x7FE8, 1, {{Sid(kInArea, 2), "Two"}, {Sid(kInArea, 0), "Zero"}, {Sid(kInArea, 1), "One"}}};
  const Ts b = {0x7FE9, 3, {{Sid(kInArea, 8), "Eight"}, {Sid(kInArea, 9), "Nine"}}};
  Receivable(20, 40, 3);
  Receivable(30, 50, 4);
  Send(MSGTYPE_SEL_AUTO_SCAN, {kArea});
  // The request has already gone through channels 1 to 19 without lock and now waits at 20 for
  // tables.
  ASSERT_EQ(gSelMngInfo.u.scan.fScanPhyChan, 20);
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE));
  Receive(a);
  ASSERT_EQ(gSelMngInfo.u.scan.fScanPhyChan, 30);
  Receive(b);
  EXPECT_EQ(Progress(), Expected({{20, 0}, {30, 0}}));
  EXPECT_TRUE(Idle());

  // Each TS in its channel's place, its services in number order, named by the SDT.
  EXPECT_EQ(Used(IdOf), (std::vector<uint16_t>{Sid(kInArea, 0), Sid(kInArea, 1), Sid(kInArea, 2), Sid(kInArea, 8),
                                               Sid(kInArea, 9)}));
  EXPECT_EQ(Used(ChanOf), (std::vector<uint16_t>{20, 20, 20, 30, 30}));
  // Key times 10, plus the low three bits of the id, plus 1: id 2 with key 1 gives 13, id 9 with
  // key 3 gives 30 + 1 + 1 = 32.
  EXPECT_EQ(Used(NumberOf), (std::vector<uint16_t>{11, 12, 13, 31, 32}));
  EXPECT_EQ(NameOf(gServiceList[0]), "Zero");
  EXPECT_EQ(NameOf(gServiceList[4]), "Nine");
  EXPECT_EQ(gServiceList[3].ts_id, 0x7FE9);
  EXPECT_EQ(gServiceList[3].remote_control_key_id, 3);
  EXPECT_EQ(_selArib_GetAllServiceNum(), 5);
  EXPECT_EQ(_selArib_GetAllPhyChanNum(), 2);
  EXPECT_TRUE(g_events.Of(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX).empty()) << "an auto scan reports no additions";
  // The reception of each TS is remembered.
  EXPECT_EQ(gTsSigInfo[0].ts_id, 0x7FE8);
  EXPECT_EQ(gTsSigInfo[0].sig_level, 40);
  EXPECT_EQ(gTsSigInfo[0].ber, 3u);
  EXPECT_EQ(gTsSigInfo[1].ts_id, 0x7FE9);
  // Two TSs were received, so the third entry is still empty.
  EXPECT_EQ(gTsSigInfo[2].ts_id, 0);
}

// One TS received on channels 20 and 30: the list keeps one reception of it.
TEST_F(Scan, OneTsOnTwoChannelsKeepsTheBetterReception) {
  // The error rate decides first, then the level, then the region. In the third case -1 beats 5;
  // compared unsigned it would be the largest value and lose. On a full tie the later channel
  // wins, unless the first is of the scan's area and the later is neither of that area nor of its
  // wide area.
  const struct Case {
    const char* what;
    int32_t ber20, ber30;
    int32_t level20, level30;
    uint16_t region20, region30;
    uint8_t kept;
  } cases[] = {
      {"the lower error rate wins", 10, 5, 40, 90, kInArea, kInArea, 30},
      {"a higher error rate loses", 5, 10, 90, 40, kInArea, kInArea, 20},
      {"error rates compare signed", -1, 5, 40, 40, kInArea, kInArea, 20},
      {"at equal rates the lower level wins", 5, 5, 40, 30, kInArea, kInArea, 30},
      {"at equal rates a higher level loses", 5, 5, 40, 50, kInArea, kInArea, 20},
      {"equal: the scan's area stays against another region", 5, 5, 40, 40, kInArea, kElsewhere, 20},
      {"equal: another region gives way to any", 5, 5, 40, 40, kElsewhere, kElsewhere, 30},
      {"equal: the wide area counts as the area", 5, 5, 40, 40, kInArea, kWideArea, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_tuner = Tuner();
    g_events.Clear();
    // Both receptions have TS id 0x7FE8; their service ids differ by region alone.
    const Ts first = {0x7FE8, 1, {{Sid(c.region20, 0), "A"}, {Sid(c.region20, 1), "B"}}};
    const Ts second = {0x7FE8, 1, {{Sid(c.region30, 0), "A"}, {Sid(c.region30, 1), "B"}}};
    // Received between the two, so dropping channel 20's records leaves a gap in front of this TS
    // that has to be closed.
    const Ts other = {0x7FE9, 2, {{Sid(kInArea, 8), "C"}}};
    Receivable(20, c.level20, c.ber20);
    Receivable(25);
    Receivable(30, c.level30, c.ber30);
    Send(MSGTYPE_SEL_AUTO_SCAN, {kArea});
    // Tables must follow the channel order 20, 25, 30, since the scan waits at one channel at a
    // time.
    Receive(first);
    Receive(other);
    Receive(second);
    ASSERT_TRUE(Idle()) << gSelMngInfo.u.scan.fScanPhyChan << " tables " << int(gSelMngInfo.u.scan.fScanTblFlag)
                        << " flags " << gSelMngInfo.fSelFlag;
    // The reception that loses still reports 0: its channel was received, whatever the list keeps.
    EXPECT_EQ(Progress(), Expected({{20, 0}, {25, 0}, {30, 0}}));
    // The kept reception's records and the other TS, contiguous, counted once each.
    const uint16_t region = c.kept == 20 ? c.region20 : c.region30;
    if (c.kept == 20) {
      EXPECT_EQ(Used(ChanOf), (std::vector<uint16_t>{20, 20, 25}));
      EXPECT_EQ(Used(IdOf), (std::vector<uint16_t>{Sid(region, 0), Sid(region, 1), Sid(kInArea, 8)}));
    } else {
      EXPECT_EQ(Used(ChanOf), (std::vector<uint16_t>{25, 30, 30}));
      EXPECT_EQ(Used(IdOf), (std::vector<uint16_t>{Sid(kInArea, 8), Sid(region, 0), Sid(region, 1)}));
    }
    // Five services came in and three remain; the dropped reception must leave the counts too.
    EXPECT_EQ(_selArib_GetAllServiceNum(), 3);
    EXPECT_EQ(_selArib_GetAllPhyChanNum(), 2);
  }
}

TEST_F(Scan, TimeOutsEndAChannelAndAfterTheSdtsTheListComesFromPatAndNit) {
  const Ts a = {0x7FE8, 1, {{Sid(kInArea, 0), "A"}, {Sid(kInArea, 1), "B"}}};
  const Ts b = {0x7FE9, 2, {{Sid(kInArea, 8), "C"}}};
  Receivable(20);
  Receivable(30);
  Receivable(40);
  Send(MSGTYPE_SEL_AUTO_SCAN, {kArea});
  // Channel 20: PAT and NIT, then the SDT times out.
  Arrive(0x0000, PatOf(a));
  Arrive(0x0010, NitOf(a));
  EXPECT_EQ(gSelMngInfo.fSelFlag & SEL_FLAG_SDT, SEL_FLAG_SDT) << "the SDT is asked for once PAT and NIT are in";
  Send(MSGTYPE_SEL_SDT_TIMEOUT);
  ASSERT_EQ(gSelMngInfo.u.scan.fScanPhyChan, 30);
  // Channel 30: the PAT comes, the NIT times out.
  Arrive(0x0000, PatOf(b));
  // A PAT alone does not list a TS, so nothing of b is stored.
  Send(MSGTYPE_SEL_NIT_TIMEOUT);
  ASSERT_EQ(gSelMngInfo.u.scan.fScanPhyChan, 40);
  // Channel 40: nothing arrives.
  Send(MSGTYPE_SEL_PAT_TIMEOUT);
  // A missing SDT still counts as received, 0. A missing NIT or PAT gives 1, and channels without
  // lock give 7.
  EXPECT_EQ(Progress(), Expected({{20, 0}, {30, 1}, {40, 1}}));
  EXPECT_EQ(Used(IdOf), (std::vector<uint16_t>{Sid(kInArea, 0), Sid(kInArea, 1)}));
  EXPECT_EQ(gServiceList[0].servicenamelen, 0) << "no SDT, no names";
  // The number needs no SDT: key 1 from the NIT and id 1 give 10 + 1 + 1 = 12.
  EXPECT_EQ(gServiceList[1].chan_3digit_num, 12);
}

TEST_F(Scan, ATsIdRememberedFromAnEarlierChannelIsTakenAgainAfterATimeOut) {
  // Channel 30 times out its NIT after its PAT; channel 40 then carries the same TS id whole.
  const Ts a = {0x7FE8, 1, {{Sid(kInArea, 0), "A"}}};
  Receivable(30);
  Receivable(40);
  Send(MSGTYPE_SEL_AUTO_SCAN, {kArea});
  Arrive(0x0000, PatOf(a));
  Send(MSGTYPE_SEL_NIT_TIMEOUT);
  ASSERT_EQ(gSelMngInfo.u.scan.fScanPhyChan, 40);
  // The TS id is already known from channel 30's PAT. Were that enough to refuse a repeat, the TS
  // would be lost although no channel had listed it.
  Receive(a);
  EXPECT_EQ(Progress(), Expected({{30, 1}, {40, 0}}));
  EXPECT_EQ(Used(ChanOf), (std::vector<uint16_t>{40}));
}

TEST_F(Scan, NoticesLeftFromTheChannelBeforeDoNotCount) {
  const Ts a = {0x7FE8, 1, {{Sid(kInArea, 0), "A"}}};
  const Ts b = {0x7FE9, 2, {{Sid(kInArea, 8), "B"}}};
  Receivable(20);
  Receivable(30);
  Send(MSGTYPE_SEL_AUTO_SCAN, {kArea});
  Arrive(0x0000, PatOf(a));
  Arrive(0x0010, NitOf(a));
  // Channel 20 ends while a repeat of its NIT is still queued behind.
  ASSERT_EQ(_selArib_MessageSend(MSGTYPE_SEL_SDT_TIMEOUT, nullptr, 0), 0);
  ASSERT_EQ(_selArib_MessageSend(MSGTYPE_SEL_NIT, nullptr, 0), 0);
  RunQueue();
  ASSERT_EQ(gSelMngInfo.u.scan.fScanPhyChan, 30);
  EXPECT_EQ(gSelMngInfo.u.scan.fScanTblFlag, 0) << "the old NIT counts nothing on channel 30";
  // Were the old NIT counted, this PAT would complete the pair and the SDT would be asked for too
  // early.
  Arrive(0x0000, PatOf(b));
  EXPECT_EQ(gSelMngInfo.u.scan.fScanTblFlag, 1);
  EXPECT_EQ(gSelMngInfo.fSelFlag & SEL_FLAG_SDT, 0) << "the SDT waits for this channel's NIT";
  Arrive(0x0010, NitOf(b));
  Arrive(0x0011, SdtOf(b));
  EXPECT_EQ(Used(IdOf), (std::vector<uint16_t>{Sid(kInArea, 0), Sid(kInArea, 8)}));
}

TEST_F(Scan, AManualScanOfANewTsReportsAndSavesEachService) {
  Fill({Record(13, 0x10, 0x400, 11)});
  const Ts ts = {0x7FE8, 5, {{Sid(kInArea, 2), "C"}, {Sid(kInArea, 0), "A"}, {Sid(kInArea, 1), "B"}}};
  Receivable(30);
  // The stored list changes after each report: one save per service.
  static std::vector<std::pair<uint16_t, Bytes>> seen;
  seen.clear();
  // Takes the toolkit's place for this scan, so g_events gets nothing until RegisterToolkit puts
  // it back.
  Corv_Arib_BaseRegistercallback([](uint32_t code, void* data) -> int32_t {
    if (code == TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX)
      seen.push_back({static_cast<const SelServiceChange*>(data)->record->service_id, StoredList()});
    return 0;
  });
  Send(MSGTYPE_SEL_MANUAL_SCAN, {kArea, 30});
  Receive(ts);
  RegisterToolkit();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, Sid(kInArea, 0));
  EXPECT_EQ(seen[1].first, Sid(kInArea, 1));
  EXPECT_EQ(seen[2].first, Sid(kInArea, 2));
  // Each report finds the file as it was before that service's own save. Hence each stored list
  // differs from the next, and the final file differs from the one seen at the third report.
  EXPECT_NE(seen[1].second, seen[0].second);
  EXPECT_NE(seen[2].second, seen[1].second);
  EXPECT_NE(StoredList(), seen[2].second);
  std::vector<ServiceListInfo> stored(768);
  ServiceListGroup group = {768, stored.data()};
  ASSERT_EQ(Chan_Arib_LoadServiceList(&group, 0), ARIB_SUCCESS);
  // Reads the file back and compares the old record and the three new ones byte for byte.
  EXPECT_EQ(std::memcmp(stored.data(), gServiceList, 4 * sizeof(ServiceListInfo)), 0);
  EXPECT_EQ(Used(IdOf), (std::vector<uint16_t>{0x400, Sid(kInArea, 0), Sid(kInArea, 1), Sid(kInArea, 2)}));
  EXPECT_EQ(_selArib_GetAllServiceNum(), 4);
  EXPECT_TRUE(Idle());
}

TEST_F(Scan, AManualScanOfAKnownTs) {
  const Ts ts = {0x7FE8, 1, {{Sid(kInArea, 0), "New name"}, {Sid(kInArea, 1), "B"}}};
  const ServiceListInfo listed[] = {Record(20, 0x7FE8, Sid(kInArea, 0), 11, 0, 1),
                                    Record(20, 0x7FE8, Sid(kInArea, 1), 12, 0, 1)};
  // Known on another channel: refused with 1, nothing added.
  Fill({listed[0], listed[1]});
  Receivable(30);
  // Scans channel 30 while the TS is listed on channel 20.
  Send(MSGTYPE_SEL_MANUAL_SCAN, {kArea, 30});
  Receive(ts);
  EXPECT_EQ(Results(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Used(ChanOf), (std::vector<uint16_t>{20, 20}));
  EXPECT_TRUE(Idle());

  // Known on the channel scanned: the records follow the tables, nothing is reported as added.
  g_events.Clear();
  Receivable(20);
  Send(MSGTYPE_SEL_MANUAL_SCAN, {kArea, 20});
  Receive(ts);
  EXPECT_EQ(Results(), (std::vector<uint32_t>{0}));
  EXPECT_TRUE(g_events.Of(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX).empty());
  EXPECT_EQ(Used(ChanOf), (std::vector<uint16_t>{20, 20}));
  // The listed name is replaced by the SDT's, and below the TS name by the NIT's, so a re-scan
  // refreshes records in place.
  EXPECT_EQ(NameOf(gServiceList[0]), "New name");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gServiceList[1].ts_name), gServiceList[1].tsnamelen), "TSNAME");
}

TEST_F(Scan, AFullListTakesNoFurtherTs) {
  std::vector<ServiceListInfo> full;
  // Each record has a TS of its own, 0x101 to 0x110. The 16 TSs are the limit reached here; of the
  // 768 records just 16 are used.
  for (uint8_t ch = 1; ch <= 16; ch++) full.push_back(Record(ch, static_cast<uint16_t>(0x100 + ch), ch, ch));
  Fill(full);
  Receivable(30);
  Send(MSGTYPE_SEL_MANUAL_SCAN, {kArea, 30});
  Receive({0x7FE8, 1, {{Sid(kInArea, 0), "A"}}});
  EXPECT_EQ(Results(), (std::vector<uint32_t>{1006}));
  EXPECT_EQ(_selArib_GetAllServiceNum(), 16);
  EXPECT_TRUE(g_events.Of(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX).empty());
}

TEST_F(Scan, ACancelEndsTheScanAndLaterTablesAreIgnored) {
  const Ts a = {0x7FE8, 1, {{Sid(kInArea, 0), "A"}}};
  Receivable(20);
  Receivable(30);
  Send(MSGTYPE_SEL_AUTO_SCAN, {kArea});
  ASSERT_EQ(gSelMngInfo.u.scan.fScanPhyChan, 20);
  // The toolkit raises the flag, then posts the cancel; tables between the two are ignored.
  Corv_Base_SELScanSuspend();
  Arrive(0x0000, PatOf(a));
  EXPECT_EQ(gSelMngInfo.u.scan.fScanTblFlag, 0);
  Send(MSGTYPE_SEL_SCAN_CANCEL);
  // Channels 1 to 19 reported no lock. Channel 20 was cut short and gets no report, and {4, 0}
  // stands in place of the usual end.
  std::vector<std::pair<uint32_t, uint32_t>> expected(19, {1, 7});
  expected.push_back({4, 0});
  EXPECT_EQ(Progress(), expected);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(bScanCl, 0);
  // The filters are stopped: nothing more reaches the task.
  Feed(0x0000, PatOf(a));
  Feed(0x0010, NitOf(a));
  EXPECT_EQ(_selArib_GetAllServiceNum(), 0);
  EXPECT_EQ(g_tuner.sets.size(), 20u) << "no channel after the cancel";

  // A manual scan's cancel reports 0 through its end event; in Init and Fin a cancel only clears
  // the flag.
  g_events.Clear();
  Send(MSGTYPE_SEL_MANUAL_SCAN, {kArea, 30});
  // Raises the flag directly, in place of Corv_Base_SELScanSuspend.
  bScanCl = 1;
  Send(MSGTYPE_SEL_SCAN_CANCEL);
  EXPECT_EQ(Results(), (std::vector<uint32_t>{0}));
  EXPECT_TRUE(Idle());
  // Neither state has a scan to end, so the cancel must leave the state as it is and raise no
  // event.
  for (uint32_t state : {SEL_STAT_INIT, SEL_STAT_TUNE_FINISH}) {
    gSelMngInfo.fSelState = state;
    gSelMngInfo.fTuneType = SEL_KIND_NORMAL;
    bScanCl = 1;
    g_events.Clear();
    Send(MSGTYPE_SEL_SCAN_CANCEL);
    EXPECT_EQ(bScanCl, 0);
    EXPECT_EQ(gSelMngInfo.fSelState, state);
    EXPECT_TRUE(g_events.All().empty());
  }
}

TEST_F(Scan, AScanRequestDuringAnotherKindEndsItFirst) {
  // During an EPG collection tune the collection is stopped before the scan starts.
  gServiceList[0] = Record(13, 0x10, 0x400, 11);
  // Puts the selection into a running collection tune by hand; the scan request finds it and has
  // to stop it.
  gSelMngInfo.fSelState = SEL_STAT_TUNE;
  gSelMngInfo.fTuneType = SEL_KIND_EPG;
  gSelMngInfo.fCurService = &gServiceList[0];
  Send(MSGTYPE_SEL_AUTO_SCAN, {kArea});
  EXPECT_EQ(g_calls.Count("_prgArib_StopAllEitCollect"), 1);
  EXPECT_TRUE(Idle());
  // 113 channels and the end: the interrupted collection does not shorten the scan.
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX).size(), 114u);
}

}  // namespace
}  // namespace seltest
