// The selection requests against the real selection manager and base library queues: the
// payload bytes as the selection task's own readers decode them, the checks that send nothing,
// the download tune; and the stores: the terrestrial list through the base library's files, the
// small CRC-trailer files (trailers checked with zlib), the free-information files and the ARIB
// start-up over the simulated demultiplexer.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "board.h"
#include "corv_select.h"
#include "corv_si.h"
#include "platform/paths.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_requests_fakes.h"
#include "ttk_section_internal.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;

using ttkfake::TraceLevel;

// One drained message: its type and its payload, already cut to the length that was received.
struct Msg {
  int32_t type;
  Bytes data;
};

// Takes messages off the selection queue without blocking until a receive does not succeed, so an
// empty queue and a missing one both end the loop. Draining consumes: a second call in the same
// test returns just what was sent since the first.
std::vector<Msg> DrainSelection() {
  std::vector<Msg> out;
  for (;;) {
    Msg m{0, Bytes(ARIB_MSG_MAX_DATA)};
    // The size goes in as the room in the buffer and comes back as the payload's length, so it is
    // set afresh for each receive; the resize below then makes a message without payload an empty
    // vector.
    int32_t size = ARIB_MSG_MAX_DATA;
    if (Arib_MessageReceive_Async(SEL_MS_QID, &m.type, m.data.data(), &size) != ARIB_SUCCESS) return out;
    m.data.resize(static_cast<size_t>(size));
    out.push_back(std::move(m));
  }
}

// Builds a list record whose network_id repeats the original network id; fields not set here stay
// zero. The default type 1 stands for an ordinary service, and the download tests pass 0xA4 for
// the engineering one.
ServiceListInfo Service(uint16_t number, uint8_t branch, uint16_t onid, uint16_t tsid, uint16_t sid,
                        uint16_t type = 1) {
  ServiceListInfo s{};
  s.chan_3digit_num = number;
  s.branch_num = branch;
  s.original_network_id = onid;
  s.network_id = onid;
  s.ts_id = tsid;
  s.service_id = sid;
  s.service_type = type;
  s.chan_physical_num = 27;
  return s;
}

// The selection manager's list (16 x 48) and the base library's queues, both real; the system
// information record and the fakes' records are restored afterwards.
class SelectionTest : public ::testing::Test {
 protected:
  // The system information is copied before anything else runs, so that TearDown has an untouched
  // record to put back. The queues and the list must both exist before a test calls Fill or sends
  // a request.
  void SetUp() override {
    saved_.reset(new TTK_SysInfo(sysInfo));
    ttkreqfake::Reset();
    ttkfake::Reset();
    ASSERT_EQ(COM_Arib_Initilze_msg(), ARIB_SUCCESS);
    ASSERT_EQ(_selArib_SvListMemoryAllocate(16, 48), 0);
  }
  // Messages are drained while the queue still exists, and only then are the queues and the list
  // removed. The two remembered dimensions are globals that the store tests set, so they go back
  // to 0 here and do not reach the next test.
  void TearDown() override {
    DrainSelection();
    COM_Arib_Del_Msg_Thread();
    _selArib_SvListMemoryFree();
    gPrePhyChanNo = 0;
    gPreMxVirChanNo = 0;
    sysInfo = *saved_;
    ttk::ForgetPendingItems();
    ttkreqfake::Reset();
  }
  // Writes straight into the front slots of the manager's list, in the order given and unsorted,
  // so the service count has to be refreshed afterwards. It needs the list SetUp allocated and no
  // more records than that holds.
  static void Fill(const std::vector<ServiceListInfo>& records) {
    for (size_t i = 0; i < records.size(); i++) gServiceList[i] = records[i];
    _selArib_SetAllServiceNum();
  }

 private:
  std::unique_ptr<TTK_SysInfo> saved_;
};

// ------------------------------------------------------------------ terrestrial tune

TEST_F(SelectionTest, ATuneRequestIsLaidOutBigEndianAndTheSelectionTaskReadsItBack) {
  // Expected payload, 20 bytes: 283 is 0x011B and fills bytes 0 and 1, the branch 2 is byte 2,
  // window 3 fills bytes 8 to 11 and mode 1 bytes 12 to 15, each with its most significant byte
  // first. The remaining bytes are zero.
  Fill({Service(283, 2, 0x7FE0, 0x7FE1, 0x0401)});
  const TTK_TuneRecord target = {283, 2, 0};
  ASSERT_EQ(0u, TTK_Chan_TuningChannel_Arib(3, 1, &target));
  const std::vector<Msg> sent = DrainSelection();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(MSGTYPE_SEL_NORMAL_TUNE, sent[0].type);
  const Bytes expected = {0x01, 0x1B, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(expected, sent[0].data);
  SelChannelKey key = {};
  uint32_t window = 0, mode = 0;
  // Decoding with the manager's own reader ties the layout to its consumer: a change made on the
  // sending side alone fails here even if the byte list above is updated with it.
  ASSERT_EQ(ARIB_SEL_SUCCESS,
            _selArib_GetNormalTuneInfo(MSGTYPE_SEL_NORMAL_TUNE, sent[0].data.data(), &key, &window, &mode));
  EXPECT_EQ(283, key.chan_3digit_num);
  EXPECT_EQ(2, key.branch_num);
  EXPECT_EQ(3u, window);
  EXPECT_EQ(1u, mode);
}

TEST_F(SelectionTest, RefusedTunesSendNothing) {
  // The one listed service is 283 branch 2, so the first two cases fail on window or mode alone
  // although their target is good. The last two have good arguments and fail on the lookup, whose
  // 606 comes back as 23.
  Fill({Service(283, 2, 0x7FE0, 0x7FE1, 0x0401)});
  const struct {
    const char* what;
    uint32_t window, mode;
    TTK_TuneRecord target;
    uint32_t result;
  } cases[] = {
      {"window 5", 5, 0, {283, 2, 0}, 1},
      {"mode 2", 0, 2, {283, 2, 0}, 1},
      {"not on the list (606)", 0, 0, {283, 1, 0}, 23},
      {"a number ending in 0 (606)", 0, 0, {280, 2, 0}, 23},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, TTK_Chan_TuningChannel_Arib(c.window, c.mode, &c.target)) << c.what;
    // Draining inside the loop pins an unwanted message on the case that sent it.
    EXPECT_TRUE(DrainSelection().empty()) << c.what;
  }
  EXPECT_EQ(1501u, TTK_Chan_TuningChannel_Arib(0, 0, nullptr));
}

// ------------------------------------------------------------------ scans

TEST_F(SelectionTest, TheAutoScanStopsAVAndDataBroadcastingEvenForABadAreaAndStoresAGoodOne) {
  // Starting from 13 makes both outcomes visible: the refused area 9 must leave 13 in place, and
  // the accepted 27 must replace it.
  sysInfo.UserPref.ews_area_code = 13;
  EXPECT_EQ(1u, Corv_Ttk_Scan_Auto_AirDigital(9));
  // The halt and the video stop are recorded although the call returned 1, so they come before the
  // area check. They sit in two separate recorders: data broadcasting in ttkreqfake, audio and
  // video in ttkfake.
  EXPECT_EQ(Calls{"BMLHalt"}, ttkreqfake::Calls());
  const Calls av = ttkfake::Calls();
  EXPECT_NE(std::find(av.begin(), av.end(), "StopVideo 0"), av.end());
  EXPECT_EQ(13, sysInfo.UserPref.ews_area_code);
  EXPECT_TRUE(DrainSelection().empty());

  EXPECT_EQ(0u, Corv_Ttk_Scan_Auto_AirDigital(27));
  EXPECT_EQ(27, sysInfo.UserPref.ews_area_code);
  const std::vector<Msg> sent = DrainSelection();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(MSGTYPE_SEL_AUTO_SCAN, sent[0].type);
  EXPECT_EQ(Bytes{27}, sent[0].data);
}

TEST_F(SelectionTest, TheManualScanSendsAreaAndChannelAndTheCancelNoPayload) {
  sysInfo.UserPref.ews_area_code = 13;
  // Area 63 is refused and 62 accepted, which pins the upper limit. The channel is 20 in both
  // calls, so the area alone decides.
  EXPECT_EQ(1u, Corv_Ttk_Scan_Manual_AirDigital(63, 20));
  EXPECT_TRUE(DrainSelection().empty());
  EXPECT_EQ(0u, Corv_Ttk_Scan_Manual_AirDigital(62, 20));
  EXPECT_EQ(0u, Corv_Ttk_Scan_Cancel_AirDigital());
  // The scan and the cancel are drained together, so their order in the queue is checked as well
  // as their contents.
  const std::vector<Msg> sent = DrainSelection();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(MSGTYPE_SEL_MANUAL_SCAN, sent[0].type);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  // The braces make a list of two bytes, not a vector of 62 elements.
  EXPECT_EQ((Bytes{62, 20}), sent[0].data);
  EXPECT_EQ(MSGTYPE_SEL_SCAN_CANCEL, sent[1].type);
  EXPECT_TRUE(sent[1].data.empty());
  EXPECT_EQ(13, sysInfo.UserPref.ews_area_code) << "the manual scan keeps the area code";
}

TEST_F(SelectionTest, AScanRequestThatCannotBeQueuedFails) {
  // All three requests have valid arguments, so the 1 they return can come only from the failed
  // send. TearDown later repeats the removal on queues that are already gone.
  COM_Arib_Del_Msg_Thread();  // no selection queue
  EXPECT_EQ(1u, Corv_Ttk_Scan_Auto_AirDigital(27));
  EXPECT_EQ(1u, Corv_Ttk_Scan_Manual_AirDigital(27, 20));
  EXPECT_EQ(1u, Corv_Ttk_Scan_Cancel_AirDigital());
}

// ------------------------------------------------------------------ download tune

class DownloadTuneTest : public SelectionTest {
 protected:
  // The base SetUp must run first because it resets the fakes, which would drop the two map
  // entries made below. Handle 7 links them: the record's address leads to 7, and 7 leads to
  // modules_. Since the address is the key, a copy of compat_ has no handle.
  void SetUp() override {
    SelectionTest::SetUp();
    modules_[0].model_id = 0x5A;
    modules_[0].buffer = buffer_;
    modules_[0].buffer_size = sizeof buffer_;
    compat_.module_count = 1;
    compat_.word[0] = 600;
    compat_.word[1] = 0x40;
    ttkreqfake::ModuleTables()[7] = modules_;
    ttkreqfake::Handles()[&compat_] = 7;
    // The engineering service shares its network and transport stream with the ordinary one, so
    // the two differ for the lookup by service id and type.
    ServiceListInfo engineering = Service(0, 0, 0x7FE0, 0x7FE1, 0xFFF0, 0xA4);
    Fill({Service(283, 2, 0x7FE0, 0x7FE1, 0x0401), engineering});
  }
  // The terrestrial table holds the engineering service at index 1; the current channel is it.
  void TuneToTheDownloadService() {
    // The current channel is cleared and given only a type and an index, so the ids that are
    // compared have to come from table entry 1. Type 4 selects the terrestrial table.
    sysInfo.AirChanTotal = 1;
    sysInfo.AirChan[1].service_id = 0xFFF0;
    sysInfo.AirChan[1].ts_id = 0x7FE1;
    sysInfo.AirChan[1].original_network_id = 0x7FE0;
    sysInfo.CurrentChan = TTK_ChanStruct{};
    sysInfo.CurrentChan.ChanType = 4;
    sysInfo.CurrentChan.ProgIndex = 1;
  }
  // The objects behind handle 7. The fakes' maps keep plain pointers to them, which stay valid
  // because the fixture outlives the test body and TearDown empties the maps.
  DldModule modules_[1] = {};
  uint8_t buffer_[16] = {};
  TTK_DLCompatibility compat_ = {};
};

TEST_F(DownloadTuneTest, ATuneElsewhereSendsTheIdsAndTheModuleTablesHandleBetweenTheTuneSteps) {
  // These are the ids of the engineering service that SetUp put on the list, which the terrestrial
  // check needs. The current channel has not been set to it, so the request takes the tuning way.
  TTK_DLTsInfo ts = {0x7FE0, 0x7FE1, 0xFFF0};
  utiltest::MessageCapture log;
  TraceLevel trace(1);
  ASSERT_EQ(0u, TTK_Engineering_Tuning_Arib(&ts, &compat_));
  EXPECT_TRUE(log.Contains("Not in download channel, Need tune."));
  // The module table is looked up before the first tune step, so a record without a table can be
  // turned down before the channel change begins.
  EXPECT_EQ((Calls{"DownloadModules 7", "BeforeTuneChan 0", "AfterTuneChan 0"}), ttkreqfake::Calls());
  const std::vector<Msg> sent = DrainSelection();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(MSGTYPE_SEL_DOWNLOAD_TUNE, sent[0].type);
  // Expected payload, 24 bytes: three big-endian ids and two zero bytes, then the module count 1
  // in byte 8 with three zero bytes after it. Bytes 12 to 15 hold 600, which is 0x0258. The tag
  // 0x40 is in byte 16, again followed by three zero bytes, and bytes 20 to 23 hold handle 7.
  const Bytes expected = {0x7F, 0xE0, 0x7F, 0xE1, 0xFF, 0xF0, 0, 0,    1, 0, 0, 0,
                          0,    0,    0x02, 0x58, 0x40, 0,    0, 0, 0, 0, 0, 7};
  EXPECT_EQ(expected, sent[0].data);
  // As the selection task reads it: the handle, never an address, names the module table.
  SelDownloadRequest request = {};
  _selArib_GetDownloadTuneInfo(sent[0].data.data(), &request);
  EXPECT_EQ(0x7FE0, request.original_network_id);
  EXPECT_EQ(0x7FE1, request.ts_id);
  EXPECT_EQ(0xFFF0, request.service_id);
  EXPECT_EQ(1u, request.module_num);
  EXPECT_EQ(600u, request.timeout);
  EXPECT_EQ(0x40u, request.tag_word);
  // This lookup adds another "DownloadModules 7" to the recorded calls, so it has to stay after
  // the comparison of the calls above.
  EXPECT_EQ(modules_, Ttk_Arib_DownloadModules(request.modules_handle));
}

TEST_F(DownloadTuneTest, OnTheDownloadServiceTheModuleDownloadStartsAtOnceAndNoMessageIsSent) {
  // The same ids as in the tune test; what differs is the current channel, which now leads to a
  // table entry with exactly these ids and so turns the request into a direct start.
  TuneToTheDownloadService();
  TTK_DLTsInfo ts = {0x7FE0, 0x7FE1, 0xFFF0};
  utiltest::MessageCapture log;
  TraceLevel trace(1);
  // Without a PMT of the service the base library finds no PID for the tag: the start fails.
  EXPECT_EQ(1u, TTK_Engineering_Tuning_Arib(&ts, &compat_));
  EXPECT_TRUE(log.Contains("Now in download channel, no need tune."));
  EXPECT_TRUE(log.Contains("Download Start Failed!"));
  EXPECT_TRUE(DrainSelection().empty());
  EXPECT_EQ(Calls{"DownloadModules 7"}, ttkreqfake::Calls()) << "no tune steps";
}

TEST_F(DownloadTuneTest, ChecksBeforeTheTune) {
  // A terrestrial service that is not an engineering service: the selection manager's 606.
  TTK_DLTsInfo other = {0x7FE0, 0x7FE1, 0x0401};
  // Service 0x0401 is on the list but as type 1, so being listed is not enough for a download
  // tune.
  EXPECT_EQ(23u, TTK_Engineering_Tuning_Arib(&other, &compat_));
  // A BS download service is not checked against the terrestrial list.
  TTK_DLTsInfo bs = {4, 0x40F1, 0x0A40};
  EXPECT_EQ(0u, TTK_Engineering_Tuning_Arib(&bs, &compat_));
  // A record whose module table has no handle: nothing is sent.
  TTK_DLCompatibility no_table = compat_;
  EXPECT_EQ(1u, TTK_Engineering_Tuning_Arib(&bs, &no_table));
  std::vector<Msg> sent = DrainSelection();
  // Four requests up to the drain would be too many to tell apart by result alone: of the three
  // made so far only the BS one may have queued a message.
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(MSGTYPE_SEL_DOWNLOAD_TUNE, sent[0].type);
  testing::internal::CaptureStdout();
  EXPECT_EQ(1501u, TTK_Engineering_Tuning_Arib(nullptr, &compat_));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("ASSERT corv_failed"));
}

TEST_F(DownloadTuneTest, TheSameServiceTestReadsTheTableEntryOfTheRecord) {
  // The same ids are placed in all three tables, at terrestrial index 1, BS index 2 and CS index
  // 1, so a match depends on the type picking the right table and the index the right entry.
  TuneToTheDownloadService();
  sysInfo.BSChanTotal = 2;
  sysInfo.BSChan[2] = sysInfo.AirChan[1];
  sysInfo.CSChanTotal = 1;
  sysInfo.CSChan[1] = sysInfo.AirChan[1];
  const TTK_DLTsInfo ts = {0x7FE0, 0x7FE1, 0xFFF0};
  // The first three rows match through types 4, 8 and 9. The next three each change one id, which
  // is enough to fail. Then come indexes outside 1 to the table's total, such as 3 where BS has 2
  // and 200 where CS has 1, and last the types 3 and 0, which have no table here.
  const struct {
    uint32_t type, index;
    TTK_DLTsInfo ids;
    uint32_t same;
  } cases[] = {
      {4, 1, ts, 1},         {8, 2, ts, 1},      {9, 1, ts, 1},     {4, 1, {0x7FE0, 0x7FE1, 0xFFF1}, 0},
      {4, 1, {0x7FE0, 0x7FE2, 0xFFF0}, 0},   {4, 1, {4, 0x7FE1, 0xFFF0}, 0},
      {4, 0, ts, 0},         {4, 2, ts, 0},      {8, 3, ts, 0},     {9, 200, ts, 0},
      {3, 1, ts, 0},         {0, 1, ts, 0},
  };
  for (const auto& c : cases) {
    TTK_ChanStruct chan = {};
    chan.ChanType = c.type;
    chan.ProgIndex = c.index;
    EXPECT_EQ(c.same, Corv_Ttk_Engineering_IsSameChan(&c.ids, &chan)) << c.type << " " << c.index;
  }
  utiltest::MessageCapture log;
  TraceLevel trace(1);
  TTK_ChanStruct analog = {};
  analog.ChanType = 3;
  EXPECT_EQ(0u, Corv_Ttk_Engineering_IsSameChan(&ts, &analog));
  EXPECT_TRUE(log.Contains("Not support analog channel"));
  // The null checks report on standard output, not through the trace log, so they are captured
  // separately.
  testing::internal::CaptureStdout();
  EXPECT_EQ(0u, Corv_Ttk_Engineering_IsSameChan(nullptr, &analog));
  EXPECT_EQ(0u, Corv_Ttk_Engineering_IsSameChan(&ts, nullptr));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("pAribTsInfo failed"));
  EXPECT_NE(std::string::npos, out.find("pChanStruct failed"));
}

// ------------------------------------------------------------------ the selection manager's list

TEST_F(SelectionTest, TheListAndTheCurrentChannelComeWithTheirResultsMapped) {
  // Room for four records while three are stored, so the full read fits and the later call with
  // room for two does not.
  ServiceListInfo records[4];
  uint32_t count = 0;
  EXPECT_EQ(1005u, Corv_Ttk_Chan_GetServiceList_Arib(records, sizeof records, &count)) << "empty (611)";
  Fill({Service(283, 2, 0x7FE0, 0x7FE1, 0x0401), Service(11, 0, 0x7FE0, 0x7FE1, 0x0402),
        Service(12, 0, 0x7FE0, 0x7FE1, 0x0403)});
  EXPECT_EQ(0u, Corv_Ttk_Chan_GetServiceList_Arib(records, sizeof records, &count));
  EXPECT_EQ(3u, count);
  EXPECT_EQ(11, records[0].chan_3digit_num) << "sorted by number";
  // With too little room the call still sets the count, to the 2 records that fit, together with
  // the error. A caller must look at the result and not just at the count.
  EXPECT_EQ(1503u, Corv_Ttk_Chan_GetServiceList_Arib(records, 2 * sizeof(ServiceListInfo), &count)) << "610";
  EXPECT_EQ(2u, count);
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetServiceList_Arib(nullptr, sizeof records, &count));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetServiceList_Arib(records, sizeof records, nullptr));
  SelChannelKey info = {};
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetCurTuneChanInfo_Arib(nullptr));
  EXPECT_NE(0u, Corv_Ttk_Chan_GetCurTuneChanInfo_Arib(&info)) << "nothing tuned";
  uint32_t level = 0;
  // Window 5 is refused with 1 even though the pointer is good, while a null pointer with window 0
  // gives 1501.
  EXPECT_EQ(1u, Corv_Ttk_Chan_GetSignalStrength_Arib(5, &level));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetSignalStrength_Arib(0, nullptr));
}

// ------------------------------------------------------------------ stored files

// The set's trailer: the complement of zlib's crc32, most significant byte first.
Bytes WithTrailer(Bytes data) {
  // zlib inverts its result at the end, so the complement gives the value before that last
  // inversion. For the text "123456789" zlib returns 0xCBF43926, the complement is 0x340BC6D9, and
  // the loop appends 34 0B C6 D9.
  const uint32_t crc = ~static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
  for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(crc >> shift));
  return data;
}

// Takes a path as the set names it and maps it through plat::Path, as the other file accesses in
// these tests do. Any failure of stat counts as absent.
bool Exists(const std::string& system_path) {
  struct stat st;
  return stat(plat::Path(system_path).c_str(), &st) == 0;
}

class StoreTest : public SelectionTest {
 protected:
  // The folder must exist before a store writes to it. The recorded reasons are static and outlive
  // a test, so they are emptied for each one.
  void SetUp() override {
    SelectionTest::SetUp();
    plat::MakeDirs(plat::Path("/etc/arib"));
    Corv_Ttk_SYS_InstallUICallback(&StoreTest::Reason);
    reasons_.clear();
  }
  // The callback is removed first, so the rest of the teardown reports nothing. The files are
  // deleted because a later test that expects a missing file would otherwise find one; unlink on a
  // file that a test never wrote just fails, and the result is ignored.
  void TearDown() override {
    Corv_Ttk_SYS_InstallUICallback(nullptr);
    for (const char* f : {"/etc/arib/LastChanInfo", "/etc/arib/localinfo", "/etc/arib/servicelistinfo00",
                          "/etc/arib/servicelistinfo01", "/etc/arib/allchannelservicelist00",
                          "/etc/arib/allchannelservicelist01", "/etc/arib/freeinfo"})
      unlink(plat::Path(f).c_str());
    SelectionTest::TearDown();
  }
  // Registered as a plain function pointer, hence static. It keeps three numbers for each report,
  // the reason, the flag and the error, with zeros for the last two when there is no parameter
  // record.
  static void Reason(uint32_t reason, TTK_UIParam* param) {
    reasons_.push_back({reason, param ? param->ServiceListError.flag : 0u, param ? param->ServiceListError.error : 0u});
  }
  static std::vector<std::vector<uint32_t>> reasons_;
};
std::vector<std::vector<uint32_t>> StoreTest::reasons_;

TEST_F(StoreTest, AListStoredWithTheSameDimensionsIsKeptAndOneStoredWithOthersIsEmptied) {
  Fill({Service(283, 2, 0x7FE0, 0x7FE1, 0x0401), Service(11, 0, 0x7FE0, 0x7FE1, 0x0402)});
  // The save writes these two globals into the file as the list's dimensions, so the test sets
  // them by hand. The list is then emptied before loading, so that the two services found
  // afterwards can only come from the file.
  gPrePhyChanNo = 16;
  gPreMxVirChanNo = 48;
  ASSERT_EQ(0u, Corv_Ttk_Chan_SaveServiceList());
  _selArib_InitServiceList(nullptr);
  EXPECT_EQ(0u, Corv_Ttk_SYS_LoadServiceList_Arib(16, 48));
  EXPECT_EQ(2, _selArib_GetAllServiceNum());
  EXPECT_EQ(283, gServiceList[0].chan_3digit_num);

  // Stored as 16 x 40 (the dimension bytes say so): loaded as 16 x 48 it is not used.
  gPrePhyChanNo = 16;
  gPreMxVirChanNo = 40;
  ASSERT_EQ(0u, Corv_Ttk_Chan_SaveServiceList());
  // A mismatch is not an error: the call returns 0, leaves an empty list, takes over the
  // dimensions asked for and reports no reason.
  EXPECT_EQ(0u, Corv_Ttk_SYS_LoadServiceList_Arib(16, 48));
  EXPECT_EQ(0, _selArib_GetAllServiceNum());
  EXPECT_EQ(16, gPrePhyChanNo);
  EXPECT_EQ(48, gPreMxVirChanNo);
  EXPECT_TRUE(reasons_.empty());
}

TEST_F(StoreTest, TheSelectionManagerKeepsTheDimensionsItWasGivenFirst) {
  // Its list is allocated once: another dimension is an allocation failure.
  gPrePhyChanNo = 16;
  gPreMxVirChanNo = 48;
  EXPECT_EQ(4004u, Corv_Ttk_SYS_LoadServiceList_Arib(16, 40));
  EXPECT_EQ(0, gPrePhyChanNo);
  EXPECT_EQ(0, gPreMxVirChanNo);
}

TEST_F(StoreTest, ACorruptedListFileIsReportedOnceAsReason39) {
  Fill({Service(283, 2, 0x7FE0, 0x7FE1, 0x0401)});
  ASSERT_EQ(0u, Corv_Ttk_Chan_SaveServiceList());
  // Both stored files are damaged, by one flipped bit in byte 5, so neither can supply a good
  // list.
  for (const char* f : {"/etc/arib/allchannelservicelist00", "/etc/arib/allchannelservicelist01"}) {
    Bytes file = tvtest::ReadFile(plat::Path(f));
    file[5] ^= 0x40;
    tvtest::WriteFile(plat::Path(f), file.data(), file.size());
  }
  utiltest::MessageCapture log;
  TraceLevel trace(1);
  EXPECT_EQ(1u, Corv_Ttk_SYS_LoadServiceList_Arib(16, 48));
  // A single entry of reason 39, flag 1 and error 407 also proves that two bad files lead to one
  // report and not two.
  EXPECT_EQ((std::vector<std::vector<uint32_t>>{{39, 1, 407}}), reasons_);
  EXPECT_TRUE(log.Contains("File system error."));
  EXPECT_EQ(0, _selArib_GetAllServiceNum()) << "the list stays empty";
}

TEST_F(StoreTest, TheLastChannelIsStoredBigEndianWithTheSetsTrailer) {
  TTK_ChanStruct chan = {};
  chan.ChanType = 4;
  chan.serviceType = 1;
  chan.chan_3digit_num = 0x011B;
  chan.branch_num = 2;
  chan.tsid = 0x7FE1;
  chan.ProgIndex = 5;
  ASSERT_EQ(0u, Corv_Ttk_SYS_SaveLastChannel(&chan));
  // The type takes bytes 0 to 3, the service type 4 to 7, the number 8 and 9, the branch byte 10,
  // the stream id 12 and 13, and the index 16 to 19. With the 4 trailer bytes the file is 28 bytes
  // long.
  const Bytes data = {0, 0, 0, 4, 0, 0, 0, 1, 0x01, 0x1B, 2, 0, 0x7F, 0xE1, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0};
  EXPECT_EQ(WithTrailer(data), tvtest::ReadFile(plat::Path("/etc/arib/LastChanInfo")));
}

TEST_F(StoreTest, TheLocalInformationRoundTripsAndAMissingOrDamagedFileIsRefused) {
  uint8_t info[26], back[26];
  // Gives 26 different values from 1 to 176, none of them 0xEE, so swapped, shifted or unread
  // bytes all show up in the comparison.
  for (int i = 0; i < 26; i++) info[i] = static_cast<uint8_t>(i * 7 + 1);
  std::memset(back, 0xEE, sizeof back);
  EXPECT_EQ(4000u, TTK_SYS_LoadLocalInfo(back));
  ASSERT_EQ(0u, TTK_SYS_SaveLocalInfo(info));
  const Bytes file = tvtest::ReadFile(plat::Path("/etc/arib/localinfo"));
  EXPECT_EQ(WithTrailer(Bytes(info, info + 26)), file);
  EXPECT_EQ(0u, TTK_SYS_LoadLocalInfo(back));
  EXPECT_EQ(Bytes(info, info + 26), Bytes(back, back + 26));
  Bytes damaged = file;
  // One changed data bit under the old trailer. The load answers 1 for this, unlike the 4000 for a
  // missing file.
  damaged[3] ^= 1;
  tvtest::WriteFile(plat::Path("/etc/arib/localinfo"), damaged.data(), damaged.size());
  std::memset(back, 0xEE, sizeof back);
  EXPECT_EQ(1u, TTK_SYS_LoadLocalInfo(back));
  EXPECT_EQ(Bytes(26, 0xEE), Bytes(back, back + 26)) << "the buffer is left as it was";
}

TEST_F(StoreTest, FreeInformationStaysUnderTheSetsFolderAndChecksItsCounts) {
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  uint8_t back[8];
  // Each path misses the rule in its own way: another folder, a climb out with "..", no file name,
  // a folder that merely begins with the same letters, a relative path and an empty path
  // component. Saving and loading must both refuse with 4000.
  for (const char* bad : {"/tmp/freeinfo", "/etc/arib/../freeinfo", "/etc/arib/", "/etc/aribx/freeinfo",
                          "etc/arib/freeinfo", "/etc/arib//freeinfo"}) {
    EXPECT_EQ(4000u, TTK_SYS_SaveFreeInfo_Arib(bad, data, 5)) << bad;
    EXPECT_EQ(4000u, TTK_SYS_LoadFreeInfo_Arib(bad, back, 5)) << bad;
  }
  // The second of these is where the ".." path would have ended up, so a save that wrote before
  // refusing would be noticed.
  EXPECT_FALSE(Exists("/etc/freeinfo"));
  EXPECT_FALSE(Exists("/tmp/freeinfo"));
  ASSERT_EQ(0u, TTK_SYS_SaveFreeInfo_Arib("/etc/arib/freeinfo", data, 5));
  EXPECT_EQ(Bytes(data, data + 5), tvtest::ReadFile(plat::Path("/etc/arib/freeinfo"))) << "no trailer";
  EXPECT_FALSE(Exists("/etc/arib/freeinfo.tmp"));
  std::memset(back, 0xEE, sizeof back);
  EXPECT_EQ(0u, TTK_SYS_LoadFreeInfo_Arib("/etc/arib/freeinfo", back, 5));
  EXPECT_EQ(Bytes(data, data + 5), Bytes(back, back + 5));
  // More asked than stored: refused, the buffer untouched.
  std::memset(back, 0xEE, sizeof back);
  // The file holds 5 bytes and 8 are asked for. There is no trailer to check, so the length is
  // what the load can judge by.
  EXPECT_EQ(4003u, TTK_SYS_LoadFreeInfo_Arib("/etc/arib/freeinfo", back, 8));
  EXPECT_EQ(Bytes(8, 0xEE), Bytes(back, back + 8));
}

TEST_F(StoreTest, SatelliteStoresAnswerOnlyForBsAndCs) {
  // Only types other than 8 and 9 are tried. All three calls answer 1, and the checks after the
  // loop show that the refused saves left no file behind.
  for (uint32_t type : {0u, 3u, 4u, 6u, 10u}) {
    EXPECT_EQ(1u, TTK_SYS_LoadBSCSChannel(type)) << type;
    EXPECT_EQ(1u, TTK_SYS_SaveBSCSChannel(type)) << type;
    EXPECT_EQ(1u, TTK_SYS_InitBSCSChannel(type, 0)) << type;
  }
  EXPECT_FALSE(Exists("/etc/arib/BSChannelInfo"));
  EXPECT_FALSE(Exists("/etc/arib/CSChannelInfo"));
}

// ------------------------------------------------------------------ ARIB start-up

// The start-up runs the real section and base libraries over the simulated demultiplexer; the
// teardown stops them before the demultiplexer goes.
class StartUpTest : public ::testing::Test {
 protected:
  // No message queues are made here, unlike in SelectionTest: creating them is part of the
  // start-up under test. The board has to be initialised first because the section library works
  // on its demultiplexer.
  void SetUp() override {
    ttkreqfake::Reset();
    board_.reset(new tftest::Board());
    ASSERT_EQ(TABLEFEED_OK, board_->Init());
  }
  void TearDown() override {
    COM_Arib_Del_Msg_Thread();
    Corv_Si_Arib_Exit();
    board_.reset();
    ttkreqfake::Reset();
  }

 private:
  std::unique_ptr<tftest::Board> board_;
};

TEST_F(StartUpTest, MakesAMissingFolderAndStartsTheSideWithTheCaptionParametersInOrder) {
  // rmdir removes only an empty folder, so a file left in it by another test makes the next check
  // stop this one.
  rmdir(plat::Path("/etc/arib").c_str());
  ASSERT_FALSE(Exists("/etc/arib"));
  TTK_AribInitResult result;
  // A nonzero fill, so that the zero words checked at the end must have been written by the
  // start-up.
  std::memset(&result, 0x55, sizeof result);
  utiltest::MessageCapture log;
  TraceLevel trace(6);
  // The toolkit's start-up hands the third and fourth over exchanged.
  ASSERT_EQ(0u, TTK_SYS_Initialize_Arib(11, 12, 14, 13, 15, &result));
  EXPECT_TRUE(Exists("/etc/arib"));
  EXPECT_TRUE(log.Contains("No found /etc/arib folder ! We make /etc/arib folder here."));
  // The call passes 11 12 14 13 15 and the caption side receives 11 12 13 14 15, so the start-up
  // puts the pair back in order. The caption initialisation also has to precede PeerRamInit.
  EXPECT_EQ((Calls{"CaptionInit 11 12 13 14 15", "PeerRamInit"}), ttkreqfake::Calls());
  for (uint32_t w : result.word) EXPECT_EQ(0u, w) << "the record is cleared";
  EXPECT_GE(SEL_MS_QID, 0) << "the base library's queues exist";
}

TEST_F(StartUpTest, AnExistingFolderIsNotMadeAgain) {
  plat::MakeDirs(plat::Path("/etc/arib"));
  TTK_AribInitResult result;
  utiltest::MessageCapture log;
  TraceLevel trace(6);
  ASSERT_EQ(0u, TTK_SYS_Initialize_Arib(1, 2, 3, 4, 5, &result));
  EXPECT_TRUE(log.Contains("Init_Arib: Found /etc/arib folder !"));
  EXPECT_FALSE(log.Contains("We make /etc/arib folder here."));
  // The shut-down saves the list, clears the record's last word and removes the queues.
  result.word[7] = 9;
  EXPECT_EQ(0u, TTK_SYS_Finalize_Arib(&result));
  EXPECT_EQ(0u, result.word[0]);
  EXPECT_EQ(0u, result.word[7]);
  EXPECT_TRUE(log.Contains("Power off control success !"));
  // A negative queue id is the sign that the queue is gone; the start-up test checks for zero or
  // above.
  EXPECT_LT(SEL_MS_QID, 0);
}

}  // namespace
