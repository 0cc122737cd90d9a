// SDTT announcements and download records: the stored layout of a record, the runtime module
// table, the SDTT switches and download starts, and the announcement of this set's own software,
// read from the base library's analysis of sections played through the simulated demultiplexer
// (and from hand-made analyses where the broadcast could not carry the case).
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MessageCapture.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "ttk_sdtt_analysis.h"
#include "ttk_sdtt_feed.h"
#include "ttk_sdtt_layer_fakes.h"
#include "ttk_section_internal.h"
#include "tvtest/tvtest.h"

namespace {

using ttksdtt::Bytes;
using ttksdtt::Pend;

// ------------------------------------------------------------------ the application's side

struct Raised {
  uint32_t reason;
  TTK_SWDownloadInfo sw;  // reason 37's record, copied during the call
};
// Filled by Application in the order of the calls and emptied by SetUp, so a test sees its own
// events.
std::vector<Raised> g_raised;

// The record is copied by value because the tests look at it long after the call. For another
// reason, or a null parameter or info pointer, sw stays zero.
void Application(uint32_t reason, TTK_UIParam* param) {
  Raised r{reason, {}};
  if (reason == _SW_DOWNLOAD_NOTICE_ && param && param->SWDownloadNotice.info) r.sw = *param->SWDownloadNotice.info;
  g_raised.push_back(r);
}

// ------------------------------------------------------------------ the base library, scripted

struct Base {
  // Script and log of the calls the toolkit makes into the base library. A test sets the results
  // beforehand and compares calls afterwards, so the order of calls is checked as well as their
  // arguments.
  std::vector<std::string> calls;
  // The base library reports success as 1, while the toolkit functions tested here report success
  // as 0; a test refuses a call by setting 0.
  int start_result = 1, stop_result = 1;
  // 0 is idle and 1 filtering; a test sets 2 by hand for a section being analysed. The scripted
  // Start and Stop change it only when they succeed.
  uint32_t state = 0;
  Bytes analysis;          // what Analyze writes (when not forwarding)
  bool forward = false;    // Analyze and ResultLength go to the real base library
  int analyses = 0;
};
Base g_base;

// The # flag puts 0x before the digits, so 40 is logged as "0x28", the form the expected call
// lists use.
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%#x", v);
  return b;
}

// The entries are matched to the members of ttk::SdttCalls by position, so their order must follow
// that struct. All of them work on g_base, which lets SetUp reset the script by assigning a new
// Base.
const ttk::SdttCalls kScripted = {
    [](uint32_t pid, uint32_t maker, uint32_t model) {
      g_base.calls.push_back("Start " + Hex(pid) + " " + Hex(maker) + " " + Hex(model));
      if (g_base.start_result == 1) g_base.state = 1;
      return g_base.start_result;
    },
    [] {
      g_base.calls.push_back("Stop");
      if (g_base.stop_result == 1) g_base.state = 0;
      return g_base.stop_result;
    },
    [] { return g_base.state; },
    []() -> int32_t {
      return g_base.forward ? Corv_Base_SdttGetResultLength() : static_cast<int32_t>(g_base.analysis.size());
    },
    [](void* buffer, int32_t size) -> void* {
      g_base.analyses++;
      if (g_base.forward) return Corv_Base_SdttAnalyze(buffer, size);
      // Null stands for a failed fetch. A test that leaves analysis empty gets this answer without
      // further setup, as does a buffer smaller than the scripted analysis.
      if (!buffer || g_base.analysis.empty() || static_cast<int32_t>(g_base.analysis.size()) > size) return nullptr;
      std::memcpy(buffer, g_base.analysis.data(), g_base.analysis.size());
      return buffer;
    },
    [] {
      g_base.calls.push_back("DsmccStop");
      return 0;
    },
    [] {
      g_base.calls.push_back("RemoveFrequencyLists");
      return 0;
    }};

using ttksdtt::Analysis;
using ttksdtt::SharedModules;

// ------------------------------------------------------------------ fixture

ServiceListInfo Engineering(uint16_t service_id, uint16_t ts_id) {
  ServiceListInfo s{};
  // This type is what gets a service into the engineering table: the terrestrial test changes one
  // entry to 0x01 and that service drops out.
  s.service_type = 0xA4;
  s.service_id = service_id;
  s.ts_id = ts_id;
  s.original_network_id = 0x7FE0;
  return s;
}

// Decodes the stored record into a copy while holding the system lock, since the records live in
// the shared sysInfo. The lock is released on return and the caller can inspect the copy freely.
TTK_DownloadInfo Stored(uint32_t kind) {
  TTK_DownloadInfo d;
  ttk::SysLock sys;
  TTK_Dld_Decode(TTK_Dld_Record(kind), &d);
  return d;
}

// The counterpart of Stored: it encodes under the same lock, so a test sets up a record in its
// stored form and the toolkit has to decode it.
void Store(uint32_t kind, const TTK_DownloadInfo& d) {
  ttk::SysLock sys;
  TTK_Dld_Encode(&d, TTK_Dld_Record(kind));
}

// The handler takes the analysis length from word1. Maker and model equal the identity SetUp
// installs, so the notice itself always looks like one for this set.
TTK_SDTTResult Notice(uint32_t length) {
  TTK_SDTTResult n{};
  n.word1 = length;
  n.maker_id = 0x12;
  n.model_id = 0x34;
  return n;
}

// Puts the toolkit's global state into a known condition before each test and restores it
// afterwards. The tests change sysInfo, the maker identity and the trace level directly, so a
// global that a new test changes has to be saved here too.
class TtkSdttTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static flag limits the installation to the first test of the process; TearDown does not
    // remove the callback, and later tests share it.
    static bool installed = false;
    if (!installed) Corv_Ttk_SYS_InstallUICallback(Application);
    installed = true;
    saved_pref_ = sysInfo.UserPref;
    saved_source_ = sysInfo.CurSrcID;
    saved_identity_ = gDldMakerIdentity;
    std::memcpy(saved_sources_, sysInfo.ViSrc, sizeof saved_sources_);
    saved_source_count_ = sysInfo.nViSrc;
    // The digital tuners a download switches to.
    const uint32_t ids[] = {113, 154, 155};
    std::memset(sysInfo.ViSrc, 0, sizeof sysInfo.ViSrc);
    for (uint32_t k = 0; k < 3; k++) {
      sysInfo.ViSrc[k].index = k;
      sysInfo.ViSrc[k].ID = ids[k];
      sysInfo.ViSrc[k].Enable = 1;
    }
    sysInfo.nViSrc = 3;
    std::memset(sysInfo.UserPref.download, 0, sizeof sysInfo.UserPref.download);
    // With this date no slot matches, so the handler falls back to the default TS. The test on
    // download times sets a real date instead.
    sysInfo.UserPref.download_time = AribDateTime{1900, 1, 1, 0, 0, 0, 0};
    sysInfo.CurSrcID = 113;
    gDldMakerIdentity = TTK_DldMakerIdentity{0x12, 0x34};
    ttk::ResetSdtt();
    TTK_SW_Init();
    Pend() = ttksdtt::Pending{};
    // A fresh Base also clears forward, which is why TtkSoftwareTest sets that flag only after
    // this SetUp has run.
    g_base = Base{};
    g_raised.clear();
    ttk::SetSdttCalls(&kScripted);
    saved_trace_ = trace_levels[TTK_TRACE_MODULE];
    trace_levels[TTK_TRACE_MODULE] = 9;  // every line reaches the log the tests read
  }
  void TearDown() override {
    trace_levels[TTK_TRACE_MODULE] = saved_trace_;
    // The real calls come back before the reset, so nothing keeps pointing at the script once the
    // test is over.
    ttk::SetSdttCalls(nullptr);
    ttk::ResetSdtt();
    TTK_SW_Init();
    ttk::ForgetPendingItems();
    sysInfo.UserPref = saved_pref_;
    sysInfo.CurSrcID = saved_source_;
    std::memcpy(sysInfo.ViSrc, saved_sources_, sizeof saved_sources_);
    sysInfo.nViSrc = saved_source_count_;
    gDldMakerIdentity = saved_identity_;
    Pend() = ttksdtt::Pending{};
    g_raised.clear();
  }
  static size_t Count(uint32_t reason) {
    size_t n = 0;
    for (const Raised& r : g_raised) n += r.reason == reason;
    return n;
  }
  // The reference points into g_raised, so it is good only until the next event is added or the
  // list is cleared. Take it again after another announcement.
  static const TTK_SWDownloadInfo& LastNotice() {
    static TTK_SWDownloadInfo none{};
    for (auto it = g_raised.rbegin(); it != g_raised.rend(); ++it)
      if (it->reason == _SW_DOWNLOAD_NOTICE_) return it->sw;
    // Records the failure without ending the test; the zeroed record lets the caller's remaining
    // checks run without reading past the list.
    ADD_FAILURE() << "no reason 37";
    return none;
  }

  TTK_UserPref saved_pref_;
  uint32_t saved_source_ = 0;
  TTK_DldMakerIdentity saved_identity_{};
  int saved_trace_ = 0;
  TTK_InputSrcEntry saved_sources_[TTK_MAX_SOURCES];
  uint8_t saved_source_count_ = 0;
};

// ================================================================== download records

TEST_F(TtkSdttTest, RecordIsLaidOutFieldByFieldWithZeroWhereAddressesWere) {
  // 16 bytes of compatibility and 255 modules of 20 bytes make 5116; the last 16 bytes hold the
  // TS, source, versions and reserved field. Stored preferences depend on this size.
  static_assert(sizeof(TTK_DownloadRecord) == 5132, "the stored record");
  TTK_DownloadInfo d{};
  d.compatibility = {3, 0x00000708, 0x50, 77};  // a live handle is never stored
  // Each byte of the entry differs from its neighbours, so a swapped field or a wrong byte order
  // shows in the comparison below.
  d.modules[0] = {0x0102, 0x12, 0x34, 0x0A0B0C0D, 0x07, 1, 0x0E0F, 0x11223344};
  // The last entry, filled with values near the top of their ranges, catches a field that is
  // narrowed on the way and an array that ends one entry early.
  d.modules[254] = {0xFFFF, 0xFE, 0xFD, 0xFFFFFFFF, 0xFC, 1, 0xFFFE, 0xFFFFFFFD};
  d.ts = {4, 0x4010, 0x0300};
  d.source = 154;
  d.downloadVersion = 9;
  d.curVersion = 8;
  TTK_DownloadRecord r;
  // The fill makes a byte that Encode leaves unwritten visible as 0xAA, where the checks expect
  // zero.
  std::memset(&r, 0xAA, sizeof r);
  TTK_Dld_Encode(&d, &r);
  const Bytes compat(r.compatibility, r.compatibility + 16);
  // The count is in byte 0, the timeout in bytes 4 to 7 with the highest byte first, the component
  // tag in byte 8. Handle 77 has become four zero bytes at 12.
  EXPECT_EQ(compat, (Bytes{3, 0, 0, 0, 0, 0, 0x07, 0x08, 0x50, 0, 0, 0, 0, 0, 0, 0}));
  const Bytes m0(r.modules[0], r.modules[0] + 20);
  // The order is version, maker, model, download id, two single bytes of which the second is the
  // download flag, module id and size. The final four bytes are zero where an address would be.
  EXPECT_EQ(m0, (Bytes{0x01, 0x02, 0x12, 0x34, 0x0A, 0x0B, 0x0C, 0x0D, 0x07, 0x01, 0x0E, 0x0F, 0x11, 0x22, 0x33,
                       0x44, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(r.modules[254] + 16, r.modules[254] + 20), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Bytes(r.reserved, r.reserved + 2), (Bytes{0, 0}));

  // Back again: every field, and no handle taken from stored bytes.
  std::memset(r.compatibility + 12, 0x5A, 4);
  // Nonzero bytes are planted in both address places; Decode has to ignore them instead of handing
  // out a handle made of 0x5A5A5A5A.
  std::memset(r.modules[0] + 16, 0x5A, 4);
  TTK_DownloadInfo back;
  TTK_Dld_Decode(&r, &back);
  EXPECT_EQ(0u, back.compatibility.module_table);
  // The decoded handle is 0 by rule, so the expected one is cleared before the two structs are
  // compared as a whole.
  d.compatibility.module_table = 0;
  EXPECT_EQ(0, std::memcmp(&d.compatibility, &back.compatibility, sizeof d.compatibility) == 0 ? 0 : 1);
  EXPECT_EQ(0x11223344u, back.modules[0].module_size);
  EXPECT_EQ(0x0E0Fu, back.modules[0].module_id);
  EXPECT_EQ(0xFFFFFFFDu, back.modules[254].module_size);
  EXPECT_EQ(154u, back.source);
  EXPECT_EQ(9, back.downloadVersion);
  EXPECT_EQ(8, back.curVersion);
  EXPECT_EQ(0x4010, back.ts.ts_id);
}

TEST_F(TtkSdttTest, ModuleTableGivesFlaggedEntriesABufferByHandleUntilFreed) {
  TTK_DownloadInfo d{};
  d.compatibility.module_count = 3;
  // Two of these four entries qualify: the second has its flag at 0 and the fourth lies past
  // module_count. Sizes 100 and 300 therefore add up to the 400 bytes expected below.
  d.modules[0] = {1, 0xFF, 0xF8, 7, 0, 1, 0x41, 100};
  d.modules[1] = {1, 0xFF, 0xF8, 7, 0, 0, 0x42, 200};  // not fetched
  d.modules[2] = {1, 0xFF, 0xF8, 7, 0, 1, 0x43, 300};
  d.modules[3] = {1, 0xFF, 0xF8, 7, 0, 1, 0x44, 400};  // past the count
  Store(TTK_DLD_FREQUENCY_LIST, d);
  TTK_DownloadRecord* record = TTK_Dld_Record(TTK_DLD_FREQUENCY_LIST);

  uint32_t handle = 0;
  // Allocations are checked against this starting value, so memory the toolkit already holds does
  // not disturb the counts.
  const size_t before = Corv_Util_MallocInUse("TTK");
  Corv_Util_MallocInjectFailure("TTK", 1, 1);  // the second flagged module's room is refused
  EXPECT_EQ(1u, TTK_Dld_AllocRecordModules(record, &handle));
  Corv_Util_MallocInjectFailure("TTK", 0, 0);
  // The first module's 100 bytes had already been granted; a failure part way has to give them
  // back and leave no table behind.
  EXPECT_EQ(before, Corv_Util_MallocInUse("TTK"));
  EXPECT_EQ(nullptr, Ttk_Arib_DownloadModules(2));
  ASSERT_EQ(0u, TTK_Dld_AllocRecordModules(record, &handle));
  EXPECT_EQ(before + 100 + 300, Corv_Util_MallocInUse("TTK"));
  // A handle is the record's index plus one: software 1, frequency list 2, BS logo 3. That leaves
  // 0 free to mean no table.
  EXPECT_EQ(2u, handle);
  DldModule* table = Ttk_Arib_DownloadModules(handle);
  ASSERT_NE(nullptr, table);
  EXPECT_NE(nullptr, table[0].buffer);
  EXPECT_EQ(nullptr, table[1].buffer);
  EXPECT_NE(nullptr, table[2].buffer);
  EXPECT_EQ(nullptr, table[3].buffer);
  EXPECT_EQ(0x43, table[2].module_id);
  // The entry carries the announced size along with the buffer, and TTK_Dld_ModuleData reports the
  // same number.
  EXPECT_EQ(300u, table[2].buffer_size);
  EXPECT_EQ(0xF8, table[2].model_id);
  uint32_t size = 0;
  EXPECT_EQ(table[2].buffer, TTK_Dld_ModuleData(record, 2, &size));
  EXPECT_EQ(300u, size);
  // A module that was not flagged has no data, although its number is within the count.
  EXPECT_EQ(nullptr, TTK_Dld_ModuleData(record, 1, &size));
  // The stored record keeps no address.
  EXPECT_EQ(Bytes(4, 0), Bytes(record->modules[0] + 16, record->modules[0] + 20));

  TTK_Dld_FreeRecordModules(record);
  EXPECT_EQ(before, Corv_Util_MallocInUse("TTK"));
  EXPECT_EQ(nullptr, Ttk_Arib_DownloadModules(handle));
  EXPECT_EQ(nullptr, TTK_Dld_ModuleData(record, 0, &size));
  // Four records give handles 1 to 4. The values tried are the one below, the one above and the
  // largest, which would wrap to 0 if one were added to it.
  for (uint32_t bad : {0u, 5u, 0xFFFFFFFFu}) EXPECT_EQ(nullptr, Ttk_Arib_DownloadModules(bad)) << bad;

  // No module, the software record (its room is the application's) and a foreign record.
  d.compatibility.module_count = 0;
  Store(TTK_DLD_BS_LOGO, d);
  // Result 2 tells an empty record apart from failed memory, which gives 1, and from a record this
  // function does not serve, which gives 1501.
  EXPECT_EQ(2u, TTK_Dld_AllocRecordModules(TTK_Dld_Record(TTK_DLD_BS_LOGO), &handle));
  EXPECT_EQ(1501u, TTK_Dld_AllocRecordModules(TTK_Dld_Record(TTK_DLD_SOFTWARE), &handle));
  TTK_DownloadRecord foreign{};
  EXPECT_EQ(1501u, TTK_Dld_AllocRecordModules(&foreign, &handle));
}

TEST_F(TtkSdttTest, SourceOfADownloadFollowsItsNetwork) {
  const struct {
    uint16_t network;
    uint32_t source;
  } cases[] = {{4, 154}, {6, 155}, {7, 155}, {5, 113}, {0x7FE0, 113}, {1, 113}};
  // Networks 4, 6 and 7 have their own tuners; any other number tried here, 5 included, ends at
  // source 113.
  for (const auto& c : cases) EXPECT_EQ(c.source, TTK_Dld_SourceOfNetwork(c.network)) << c.network;
}

// ================================================================== switches and download starts

TEST_F(TtkSdttTest, SoftwareFilterStartsOncePerPidRule) {
  // The identity decides the PID: 0xFF/0xF8 is filtered on 0x28, while this set's own 0x12/0x34 is
  // filtered on 0x23.
  const TTK_DldMakerIdentity freq{0xFF, 0xF8}, other{0x12, 0x34};
  EXPECT_EQ(0u, TTK_Data_StartSecfilter_SDTT(&freq));
  // The first start moved the scripted state to 1. A second one is turned away with 29 before it
  // reaches the base, even for another identity.
  EXPECT_EQ(29u, TTK_Data_StartSecfilter_SDTT(&other)) << "still filtering";
  g_base.state = 2;  // a section being analysed
  EXPECT_EQ(29u, TTK_Data_StartSecfilter_SDTT(&other));
  g_base.state = 0;
  // The state is idle again, so this refusal comes from the missing identity alone.
  EXPECT_EQ(1u, TTK_Data_StartSecfilter_SDTT(nullptr));
  EXPECT_EQ(0u, TTK_Data_StartSecfilter_SDTT(&other));
  g_base.state = 0;
  g_base.start_result = 0;
  EXPECT_EQ(1u, TTK_Data_StartSecfilter_SDTT(&other));
  // Three entries for seven requests: the two busy ones, the one in state 2 included, and the null
  // identity never reached the base, while the start it refused did.
  EXPECT_EQ((std::vector<std::string>{"Start 0x28 0xff 0xf8", "Start 0x23 0x12 0x34", "Start 0x23 0x12 0x34"}),
            g_base.calls);
}

TEST_F(TtkSdttTest, MonitoringSwitchesCallTheBaseOnlyOnAChange) {
  utiltest::MessageCapture log;
  EXPECT_EQ(0u, Corv_Ttk_Freq_StartDownload(1, 1));
  EXPECT_EQ(0u, Corv_Ttk_Freq_StartDownload(1, 0)) << "already on";
  // The second argument picked model 0xF7 on the first call. The repeated call asked for 0 but
  // found the switch on, so the identity stayed as it was.
  EXPECT_EQ(0xF7, ttk::FreqIdentity().model_id);
  EXPECT_EQ(0u, Corv_Ttk_Freq_StartDownload(0, 0));
  EXPECT_EQ(0u, Corv_Ttk_Freq_StartDownload(0, 0)) << "already off";
  EXPECT_EQ(0u, Corv_Ttk_BSCSLogo_StartDownload(1, 1));
  // Type 8 still reaches the base although type 1 is on, so the two have separate switches. Type 1
  // filters for model 0xFE and type 8 for 0xFC.
  EXPECT_EQ(0u, Corv_Ttk_BSCSLogo_StartDownload(1, 8));
  // Types are single bits; 3 would combine two of them and is refused without a call to the base.
  EXPECT_EQ(1500u, Corv_Ttk_BSCSLogo_StartDownload(1, 3));
  EXPECT_TRUE(log.Contains("Not support type:3."));
  // A refused stop leaves the switch on, so the caller can try again.
  g_base.stop_result = 0;
  // Types 2, 4 and 8 share one switch: type 8 turned it on, type 2 tries to turn it off and type 4
  // succeeds. Both attempts appear as "Stop" in the list below.
  EXPECT_EQ(1u, Corv_Ttk_BSCSLogo_StartDownload(0, 2));
  g_base.stop_result = 1;
  EXPECT_EQ(0u, Corv_Ttk_BSCSLogo_StartDownload(0, 4));
  g_base.start_result = 0;
  EXPECT_EQ(1u, Corv_Ttk_Freq_StartDownload(1, 0));
  EXPECT_TRUE(log.Contains("Start SDTT for frequencly list fialure."));
  // Only real changes are listed. Repeated starts and stops left no entry, while the refused stop
  // and the refused last start did.
  EXPECT_EQ((std::vector<std::string>{"Start 0x28 0xff 0xf7", "Stop", "Start 0x23 0xff 0xfe", "Start 0x23 0xff 0xfc",
                                      "Stop", "Stop", "Start 0x28 0xff 0xf8"}),
            g_base.calls);
}

TEST_F(TtkSdttTest, DownloadRecordsAreFoundByKind) {
  TTK_DownloadRecord* r = nullptr;
  EXPECT_EQ(1501u, TTK_Freq_GetDownloadModule(nullptr));
  EXPECT_EQ(0u, TTK_Freq_GetDownloadModule(&r));
  EXPECT_EQ(&sysInfo.UserPref.download[1], r);
  // Type 1 owns record 2, and types 2, 4 and 8 share record 3. A value that is not one of these
  // bits returns 1 and leaves the caller's pointer null.
  const struct {
    uint32_t type, result;
    int index;
  } cases[] = {{1, 0, 2}, {2, 0, 3}, {4, 0, 3}, {8, 0, 3}, {3, 1, -1}, {0, 1, -1}};
  for (const auto& c : cases) {
    r = nullptr;
    EXPECT_EQ(c.result, TTK_BSCSLogo_GetDownloadModule(&r, c.type)) << c.type;
    EXPECT_EQ(c.index < 0 ? nullptr : &sysInfo.UserPref.download[c.index], r) << c.type;
  }
  EXPECT_EQ(1501u, TTK_BSCSLogo_GetDownloadModule(nullptr, 1));
}

TEST_F(TtkSdttTest, LogoDownloadStartsTheEngineeringTuneWithItsTableHandle) {
  ttkfake::InstallDisplayLayer();
  TTK_DownloadInfo d{};
  d.compatibility = {2, 1200, 0x40, 0};
  d.modules[0] = {3, 0xFF, 0xFE, 9, 0, 1, 0x10, 64};
  d.modules[1] = {3, 0xFF, 0xFE, 9, 0, 1, 0x11, 32};
  d.ts = {4, 0x40F1, 0x0929};
  d.source = 154;
  d.downloadVersion = 3;
  d.curVersion = 3;
  Store(TTK_DLD_BS_LOGO, d);
  // Equal current and announced versions mean there is nothing to fetch, so the call returns 1
  // before any tune is asked for.
  EXPECT_EQ(1u, Corv_Ttk_BSCSLogo_Download(1, 1)) << "the same version";
  EXPECT_TRUE(Pend().tunes.empty());

  d.curVersion = 2;
  Store(TTK_DLD_BS_LOGO, d);
  EXPECT_EQ(0u, Corv_Ttk_BSCSLogo_Download(1, 1));
  ASSERT_EQ(1u, Pend().tunes.size());
  const ttksdtt::Pending::Tune& t = Pend().tunes[0];
  EXPECT_EQ(0x40F1, t.ts.ts_id);
  EXPECT_EQ(2, t.compat.module_count);
  // The tune receives the record's DII timeout in word[0] and the component tag in word[1].
  EXPECT_EQ(1200u, t.compat.word[0]);
  EXPECT_EQ(0x40u, t.compat.word[1]);
  EXPECT_EQ(3u, t.handle) << "the BS logo table";
  ASSERT_EQ(2u, t.modules.size());
  EXPECT_NE(nullptr, t.modules[1].buffer);
  EXPECT_EQ(0x11, t.modules[1].module_id);
  // Monitoring is stopped for the download, and the input moves from 113 to the source kept in the
  // record.
  EXPECT_EQ(std::vector<std::string>{"Stop"}, g_base.calls);
  EXPECT_EQ(154u, sysInfo.CurSrcID);
  // The download leaves its module buffers allocated for the data to come; here no data arrives,
  // so the test frees them itself.
  TTK_Dld_FreeRecordModules(TTK_Dld_Record(TTK_DLD_BS_LOGO));
  ttkfake::RemoveDisplayLayer();
}

TEST_F(TtkSdttTest, FrequencyListDownloadGoesOnForANeighboursChangeAndStopsReportBusyFiles) {
  ttkfake::InstallDisplayLayer();
  TTK_DownloadInfo d{};
  d.ts = {0x7FE0, 0x7FE1, 0xFFF0};
  d.source = 113;
  // Both versions are 4, which would end a logo download. The frequency list goes on regardless,
  // and the first refusal below is due to the empty module list.
  d.downloadVersion = d.curVersion = 4;
  Store(TTK_DLD_FREQUENCY_LIST, d);
  EXPECT_EQ(1u, Corv_Ttk_Freq_Download(1)) << "no module";
  d.compatibility = {1, 600, 0x30, 0};
  d.modules[0] = {4, 0xFF, 0xF8, 1, 0, 1, 0x5F, 1612};
  Store(TTK_DLD_FREQUENCY_LIST, d);
  EXPECT_EQ(0u, Corv_Ttk_Freq_Download(1));
  ASSERT_EQ(1u, Pend().tunes.size());
  EXPECT_EQ(2u, Pend().tunes[0].handle);
  // The old lists are removed before monitoring stops, and the comparison fixes that order.
  EXPECT_EQ((std::vector<std::string>{"RemoveFrequencyLists", "Stop"}), g_base.calls);
  TTK_Dld_FreeRecordModules(TTK_Dld_Record(TTK_DLD_FREQUENCY_LIST));

  g_base.calls.clear();
  EXPECT_EQ(0u, Corv_Ttk_Freq_Download(0));
  {
    std::lock_guard<std::mutex> lock(ttk::LogoFiles().mutex);
    // The flag is set under the mutex that guards it, as a file writer would do it.
    ttk::LogoFiles().busy = true;
  }
  EXPECT_EQ(1u, Corv_Ttk_BSCSLogo_Download(2, 0));
  EXPECT_EQ(0u, Corv_Ttk_Freq_Download(0)) << "the other kind's files";
  // The transfer is stopped in all three cases; busy files change the logo call's result to 1 but
  // do not hold back its DsmccStop.
  EXPECT_EQ((std::vector<std::string>{"DsmccStop", "DsmccStop", "DsmccStop"}), g_base.calls);
  {
    std::lock_guard<std::mutex> lock(ttk::LogoFiles().mutex);
    ttk::LogoFiles().busy = false;
  }
  // A writer holds the files' lock for its whole write: the stop tells it busy at once.
  std::mutex held;
  std::condition_variable changed;
  bool writing = false, done = false;
  // Stands in for a file writer. It takes the files' mutex first and keeps it while waiting,
  // because the wait releases only the other lock.
  std::thread writer([&] {
    std::lock_guard<std::mutex> files(ttk::LogoFiles().mutex);
    std::unique_lock<std::mutex> lock(held);
    writing = true;
    changed.notify_all();
    changed.wait(lock, [&] { return done; });
  });
  {
    std::unique_lock<std::mutex> lock(held);
    // Waiting for the flag makes sure the files' mutex is really taken before the stop is called.
    // The condition is checked first, so a notification sent early is not lost.
    changed.wait(lock, [&] { return writing; });
  }
  // The writer is released only after this call, so a stop that blocked on the files' mutex would
  // hang the test here.
  EXPECT_EQ(1u, Corv_Ttk_BSCSLogo_Download(2, 0)) << "told while the writer holds the files";
  {
    std::lock_guard<std::mutex> lock(held);
    done = true;
  }
  changed.notify_all();
  writer.join();
  ttkfake::RemoveDisplayLayer();
}

// ================================================================== the software announcement

class TtkSoftwareTest : public TtkSdttTest {
 protected:
  void SetUp() override {
    TtkSdttTest::SetUp();
    // Set after the base SetUp, which replaces g_base. From here on lengths and analyses come from
    // the real library, while starts and stops are still scripted.
    g_base.forward = true;
    feed_.reset(new ttksdtt::Feed);
  }
  void TearDown() override {
    // The feed stops the SI and base libraries first, so no event arrives while the fixture puts
    // the globals back.
    feed_.reset();
    TtkSdttTest::TearDown();
  }
  // Delivers the table and hands its notice to the software handler.
  uint32_t Announce(const std::vector<Bytes>& sections) {
    const uint32_t length = feed_->Deliver(sections);
    EXPECT_GT(length, 0u);
    // The notice carries this set's identity even when the section names another. Whether an
    // announcement matches is therefore decided by what the analysis says.
    TTK_SDTTResult n = Notice(length);
    TTK_Data_NotifySDTT(&n, n.maker_id);
    return length;
  }
  std::unique_ptr<ttksdtt::Feed> feed_;
};

// The smallest table that announces software: one content with one download of one module. The
// tests vary its network, service, schedule and shift and change other fields on the result.
ttksdtt::Table OneModule(uint16_t network, uint16_t service, Bytes schedules, uint8_t shift = 0) {
  ttksdtt::Table t;
  t.original_network_id = network;
  t.service_id = service;
  ttksdtt::Content c;
  c.timeshift = shift;
  c.schedules = std::move(schedules);
  ttksdtt::Dld d;
  d.time_out = 100;
  d.modules = {{0x0001, 4096, {}}};
  c.dlds = {d};
  t.contents = {c};
  return t;
}

TEST_F(TtkSoftwareTest, NotifiedLengthOutsideOneTo4095IsIgnoredWithoutFetching) {
  const uint32_t length = feed_->Deliver({ttksdtt::Section(OneModule(0x7FE0, 0xFFF0, {}))});
  ASSERT_GT(length, 0u);
  // The three values are the ones just outside the range and the largest one, which would be -1 as
  // a signed number.
  for (uint32_t n : {0u, 4096u, 0xFFFFFFFFu}) {
    TTK_SDTTResult info = Notice(n);
    TTK_Data_NotifySDTT(&info, 0x12);
  }
  EXPECT_EQ(0, g_base.analyses);
  // 4095 is the last length accepted: a single analysis follows and the notice is raised, although
  // this table has no schedule.
  TTK_SDTTResult info = Notice(4095);
  TTK_Data_NotifySDTT(&info, 0x12);
  EXPECT_EQ(1, g_base.analyses);
  EXPECT_EQ(1u, Count(_SW_DOWNLOAD_NOTICE_));
}

TEST_F(TtkSoftwareTest, AnnouncementBecomesTheSoftwareRecordWithDII1800) {
  ttksdtt::Table t = OneModule(4, 0x0300, ttksdtt::Schedule(2026, 12, 16, 1, 30, 0, 5400));
  t.contents[0].target_version = 0x123;
  t.contents[0].dlds[0].download_id = 0xCAFE0001;
  t.contents[0].dlds[0].modules = {{0x0001, 4096, {}}, {0x0002, 8192, {}}};
  // On source 154 the service named in the section itself is used, so the terrestrial service list
  // can stay empty.
  sysInfo.CurSrcID = 154;
  utiltest::MessageCapture log;
  Announce({ttksdtt::Section(t)});
  ASSERT_EQ(1u, Count(_SW_DOWNLOAD_NOTICE_));
  const TTK_DownloadInfo d = Stored(TTK_DLD_SOFTWARE);
  EXPECT_EQ(2, d.compatibility.module_count);
  // The timeout is fixed at 1800 whatever the section says, and the same value reaches
  // gDLCompatibility below.
  EXPECT_EQ(1800u, d.compatibility.time_out_DII) << "announced 100";
  EXPECT_EQ(0x50, d.compatibility.component_tag);
  // The version belongs to the content, so each of its modules gets it; the second entry proves it
  // was not set on the first alone.
  EXPECT_EQ(0x123, d.modules[1].version);
  EXPECT_EQ(0x12, d.modules[1].maker_id);
  EXPECT_EQ(0x34, d.modules[1].model_id);
  EXPECT_EQ(0xCAFE0001u, d.modules[1].download_id);
  EXPECT_EQ(1, d.modules[1].download_flag);
  EXPECT_EQ(0x0002, d.modules[1].module_id);
  EXPECT_EQ(8192u, d.modules[1].module_size);
  EXPECT_EQ(4, d.ts.original_network_id);
  EXPECT_EQ(154u, d.source);
  EXPECT_EQ(154u, gDownloadSoure);
  EXPECT_EQ(2, gDLCompatibility.module_count);
  EXPECT_EQ(1800u, gDLCompatibility.word[0]);
  const TTK_SWDownloadInfo& n = LastNotice();
  // The size is the sum over the modules: 4096 + 8192.
  EXPECT_EQ(12288u, n.total_size);
  ASSERT_EQ(1, n.schedule_num);
  EXPECT_EQ(5400u, n.schedules[0].duration) << "01:30:00";
  EXPECT_EQ(1, n.schedules[0].start.hour);
  EXPECT_EQ(30, n.schedules[0].start.min);
  EXPECT_EQ(16, n.schedules[0].start.day);
  EXPECT_TRUE(log.Contains("Module_number:2"));

  // The module table a software download tune sends carries the same modules.
  const uint32_t handle = TTK_Dld_ModuleTableHandle(&gDLCompatibility);
  EXPECT_EQ(1u, handle);
  DldModule* table = Ttk_Arib_DownloadModules(handle);
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(0xCAFE0001u, table[1].download_id);
  EXPECT_EQ(0x12, table[1].maker_id);
  EXPECT_EQ(8192u, table[1].buffer_size);
  // The table entry keeps the low byte of the 12-bit version, 0x23, while the stored record has
  // all of 0x123.
  EXPECT_EQ(0x123 & 0xFF, table[1].version_id);
}

TEST_F(TtkSoftwareTest, TheRecordOutlivesARestartInItsStoredBytes) {
  ttksdtt::Table t = OneModule(4, 0x0300, {});
  t.contents[0].target_version = 0x0ABC;
  t.contents[0].dlds[0].download_id = 0x01020304;
  t.contents[0].dlds[0].modules = {{0x0A0B, 0x00112233, {}}};
  sysInfo.CurSrcID = 154;
  Announce({ttksdtt::Section(t)});
  ASSERT_EQ(0u, TTK_CFG_SaveUserPerfInfo());
  // The preferences file: its header word, the fields before the records (36 bytes), then the
  // software record: compatibility, then the first module entry.
  std::vector<uint8_t> image(ttk::kUserPrefImageSize + 1);
  unsigned size = static_cast<unsigned>(image.size());
  ASSERT_EQ(0, Corv_Util_ReadConfigLength(ttk::kUserPrefFile, image.data(), &size));
  ASSERT_EQ(ttk::kUserPrefImageSize, size);
  const size_t record = 4 + 36;
  EXPECT_EQ(Bytes({1, 0, 0, 0, 0, 0, 0x07, 0x08, 0x50, 0, 0, 0, 0, 0, 0, 0}),
            Bytes(image.begin() + record, image.begin() + record + 16));
  // The bytes can be read off the announcement: version 0x0ABC, identity 0x12 0x34, the download
  // id, the flag in the tenth byte, module id 0x0A0B and the size, followed by four zero bytes.
  EXPECT_EQ(Bytes({0x0A, 0xBC, 0x12, 0x34, 0x01, 0x02, 0x03, 0x04, 0x01, 0x01, 0x0A, 0x0B, 0x00, 0x11, 0x22, 0x33, 0, 0,
                   0, 0}),
            Bytes(image.begin() + record + 16, image.begin() + record + 36));

  // Restored into a cleared record, the same fields come back.
  const TTK_DownloadInfo before = Stored(TTK_DLD_SOFTWARE);
  // Clearing memory first makes sure the values checked next come from the file and not from the
  // record still in place.
  std::memset(sysInfo.UserPref.download, 0, sizeof sysInfo.UserPref.download);
  ASSERT_EQ(0u, TTK_CFG_RestoreUserPerfInfo());
  const TTK_DownloadInfo after = Stored(TTK_DLD_SOFTWARE);
  EXPECT_EQ(0, std::memcmp(&before.modules[0], &after.modules[0], sizeof before.modules[0]));
  EXPECT_EQ(154u, after.source);
  EXPECT_EQ(1800u, after.compatibility.time_out_DII);
  // The file would otherwise remain for later tests that read the preferences.
  std::remove((tvtest::Root() + ttk::kUserPrefFile).c_str());
}

TEST_F(TtkSoftwareTest, FewerModulesKeepTheOlderEntriesPastTheCount) {
  ttksdtt::Table t = OneModule(4, 0x0300, {});
  t.contents[0].dlds[0].modules = {{1, 10, {}}, {2, 20, {}}, {3, 30, {}}, {4, 40, {}}, {5, 50, {}}};
  sysInfo.CurSrcID = 154;
  Announce({ttksdtt::Section(t)});
  // Only the first three entries are written again. Entries 3 and 4 still hold modules 4 and 5 of
  // the first announcement, so readers must stop at module_count.
  t.contents[0].dlds[0].modules = {{7, 70, {}}, {8, 80, {}}, {9, 90, {}}};
  Announce({ttksdtt::Section(t)});
  const TTK_DownloadInfo d = Stored(TTK_DLD_SOFTWARE);
  EXPECT_EQ(3, d.compatibility.module_count);
  EXPECT_EQ(9, d.modules[2].module_id);
  EXPECT_EQ(4, d.modules[3].module_id);
  EXPECT_EQ(50u, d.modules[4].module_size);
}

TEST_F(TtkSoftwareTest, TerrestrialEngineeringServicesPutTheLowestFirstAndShiftTheirSchedules) {
  // The list is out of order on purpose: 0xFFF0 has to move to the front. The last service shares
  // transport stream 0x7FE1 with 0xFFF1 and gets no entry of its own.
  Pend().service_list = {Engineering(0xFFF2, 0x7FE2), Engineering(0x0400, 0x7FE0), Engineering(0xFFF0, 0x7FE0),
                         Engineering(0xFFF1, 0x7FE1), Engineering(0xFFF7, 0x7FE1)};
  Pend().service_list[1].service_type = 0x01;  // a television service
  Announce({ttksdtt::Section(OneModule(0x7FFF, 0xFFF0, ttksdtt::Schedule(2026, 12, 16, 3, 0, 0, 3600), 2))});
  TTK_EngineerServiceTable e;
  TTK_SW_GetEngineerServiceTable(&e);
  ASSERT_EQ(3, e.num);
  EXPECT_EQ(0xFFF0, e.service[0].service_id);
  EXPECT_EQ(0xFFF2, e.service[1].service_id);
  EXPECT_EQ(0xFFF1, e.service[2].service_id);
  EXPECT_EQ(0x7FE2, e.service[1].transport_stream_id);
  const TTK_SWDownloadInfo& n = LastNotice();
  ASSERT_EQ(3, n.schedule_num);
  EXPECT_EQ(3, n.schedules[0].start.hour);
  // The shift is multiplied by the service's own number, not by its place in the table: 0xFFF2
  // starts at 3 + 2 * 2 = 7 and 0xFFF1 at 3 + 1 * 2 = 5.
  EXPECT_EQ(7, n.schedules[1].start.hour);
  EXPECT_EQ(5, n.schedules[2].start.hour);
  for (int i = 0; i < 3; i++) EXPECT_EQ(16, n.schedules[i].start.day) << i;
  EXPECT_EQ(0xFFF0, n.ts.service_id) << "no download time set: the default TS";
  EXPECT_EQ(113u, Stored(TTK_DLD_SOFTWARE).source);
}

TEST_F(TtkSoftwareTest, AShiftPastMidnightMovesTheDate) {
  Pend().service_list = {Engineering(0xFFF0, 0x7FE0), Engineering(0xFFF3, 0x7FE3)};
  // Service 0xFFF3 with a shift of 1 is three hours late, which carries the start over the end of
  // the day, the month and the year.
  Announce({ttksdtt::Section(OneModule(0x7FFF, 0xFFF0, ttksdtt::Schedule(2026, 12, 31, 22, 15, 0, 600), 1))});
  const TTK_SWDownloadInfo& n = LastNotice();
  ASSERT_EQ(2, n.schedule_num);
  EXPECT_EQ(22, n.schedules[0].start.hour);
  const AribDateTime& s = n.schedules[1].start;  // 22:15 + 3 hours
  EXPECT_EQ(2027, s.year);
  EXPECT_EQ(1, s.month);
  EXPECT_EQ(1, s.day);
  EXPECT_EQ(1, s.hour);
  EXPECT_EQ(15, s.min);
}

TEST_F(TtkSoftwareTest, OtherSourcesUseTheSelectionAsTheOnlyServiceWithoutShift) {
  sysInfo.CurSrcID = 154;
  Pend().service_list = {Engineering(0xFFF0, 0x7FE0), Engineering(0xFFF2, 0x7FE2)};
  // The section names 0xFFF2 with a shift of 2. A terrestrial source would start that service at
  // 7, but here the slot stays at 3 and the service list is ignored.
  Announce({ttksdtt::Section(OneModule(0x7FFF, 0xFFF2, ttksdtt::Schedule(2026, 12, 16, 3, 0, 0, 3600), 2))});
  TTK_EngineerServiceTable e;
  TTK_SW_GetEngineerServiceTable(&e);
  ASSERT_EQ(1, e.num);
  EXPECT_EQ(0xFFF2, e.service[0].service_id);
  ASSERT_EQ(1, LastNotice().schedule_num);
  EXPECT_EQ(3, LastNotice().schedules[0].start.hour);
}

TEST_F(TtkSoftwareTest, SingleTsShiftKeepsOnlyTheDefaultService) {
  Pend().service_list = {Engineering(0xFFF1, 0x7FE1), Engineering(0xFFF0, 0x7FE0)};
  // A shift of 0x0F is a marker, not fifteen hours: the table is cut down to 0xFFF0 even though
  // that service is listed second.
  Announce({ttksdtt::Section(OneModule(0x7FFF, 0xFFF0, ttksdtt::Schedule(2026, 12, 16, 3, 0, 0, 60), 0x0F))});
  TTK_EngineerServiceTable e;
  TTK_SW_GetEngineerServiceTable(&e);
  EXPECT_EQ(1, e.num);
  EXPECT_EQ(0xFFF0, e.service[0].service_id);
  EXPECT_EQ(1, LastNotice().schedule_num);
}

TEST_F(TtkSoftwareTest, DownloadTimeChoosesTheServiceWhoseSlotStartsThenElseTheDefault) {
  Pend().service_list = {Engineering(0xFFF0, 0x7FE0), Engineering(0xFFF1, 0x7FE1)};
  Bytes two = ttksdtt::Schedule(2026, 12, 16, 3, 0, 0, 60);
  const Bytes later = ttksdtt::Schedule(2026, 12, 17, 4, 0, 0, 60);
  two.insert(two.end(), later.begin(), later.end());
  Announce({ttksdtt::Section(OneModule(0x7FFF, 0xFFF0, two, 1))});
  // Entry 1 (0xFFF1) broadcasts its second slot at 2026-12-17 05:00.
  TTK_DLTsInfo ts{};
  // The fourth field is not the hour: 0, 5, 0, 0 means 05:00:00. Service 0xFFF1 reaches it as
  // 04:00 plus one hour, and only in its second slot.
  EXPECT_EQ(0u, TTK_SW_ChooseDownloadTS(AribDateTime{2026, 12, 17, 0, 5, 0, 0}, &ts));
  EXPECT_EQ(0xFFF1, ts.service_id);
  EXPECT_EQ(0x7FE1, ts.ts_id);
  // The start has to match to the second. Without a match the call still succeeds and gives the
  // default service.
  EXPECT_EQ(0u, TTK_SW_ChooseDownloadTS(AribDateTime{2026, 12, 17, 0, 5, 0, 1}, &ts));
  EXPECT_EQ(0xFFF0, ts.service_id) << "one second later: the default";
  EXPECT_EQ(1501u, TTK_SW_ChooseDownloadTS(AribDateTime{}, nullptr));

  // The download time the application set chooses the TS of the notice and of the record.
  sysInfo.UserPref.download_time = AribDateTime{2026, 12, 16, 0, 4, 0, 0};
  Announce({ttksdtt::Section(OneModule(0x7FFF, 0xFFF0, two, 1))});
  EXPECT_EQ(0xFFF1, LastNotice().ts.service_id);
  EXPECT_EQ(0xFFF1, Stored(TTK_DLD_SOFTWARE).ts.service_id);
}

TEST_F(TtkSoftwareTest, NoEngineeringServiceLeavesTheChoiceUntouched) {
  // The source is 113 and the service list is empty, so the engineering table gets no entry even
  // though the section names a service.
  Announce({ttksdtt::Section(OneModule(0x7FFF, 0xFFF0, ttksdtt::Schedule(2026, 12, 16, 3, 0, 0, 60), 2))});
  TTK_EngineerServiceTable e;
  TTK_SW_GetEngineerServiceTable(&e);
  EXPECT_EQ(0, e.num);
  TTK_DLTsInfo ts{1, 2, 3};
  // With no service there is not even a default: the result is 1 and the caller's values 1, 2, 3
  // stay as they were.
  EXPECT_EQ(1u, TTK_SW_ChooseDownloadTS(AribDateTime{2026, 12, 16, 0, 3, 0, 0}, &ts));
  EXPECT_EQ(3, ts.service_id);
  EXPECT_EQ(0, Stored(TTK_DLD_SOFTWARE).ts.service_id);
}

TEST_F(TtkSoftwareTest, AnotherMakerIsWalkedButNothingRecorded) {
  sysInfo.CurSrcID = 154;
  ttksdtt::Table t = OneModule(4, 0x0300, ttksdtt::Schedule(2026, 12, 16, 3, 0, 0, 60));
  // One digit away from this set's model, with the maker still matching, so both parts of the
  // identity have to be compared.
  t.model = 0x35;
  utiltest::MessageCapture log;
  Announce({ttksdtt::Section(t)});
  EXPECT_TRUE(log.Contains("Maker_id(0x12!=0x12)/Module id(0x35!=0x34) Not Match!"));
  EXPECT_EQ(0u, Count(_SW_DOWNLOAD_NOTICE_));
  EXPECT_EQ(0, Stored(TTK_DLD_SOFTWARE).compatibility.module_count);
  TTK_EngineerServiceTable e;
  TTK_SW_GetEngineerServiceTable(&e);
  EXPECT_EQ(1, e.num) << "the selection still names the service";
}

TEST_F(TtkSoftwareTest, TablesOfAnotherToolAreReadInsideTheAnalysisAndRecordNothing) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-063.compile.bin");
  const Bytes all = tvtest::ReadFile(path);
  int tables = 0;
  for (size_t at = 0; at + 3 <= all.size();) {
    // A section has 3 bytes up to its length field, and the low 12 bits of that field count the
    // bytes after it.
    const size_t size = 3 + (((all[at + 1] & 0x0F) << 8) | all[at + 2]);
    ASSERT_LE(at + size, all.size());
    const Bytes section(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + size));
    at += size;
    // The file also holds other tables, which are stepped over; at has already moved on, so
    // continue cannot repeat a section.
    if (section[0] != 0xC3) continue;
    tables++;
    // As this set's own announcement, so the handler walks it to the end.
    gDldMakerIdentity = TTK_DldMakerIdentity{section[3], section[4]};
    const uint32_t length = feed_->Deliver({section});
    ASSERT_GT(length, 0u);
    TTK_SDTTResult n = Notice(length);
    TTK_Data_NotifySDTT(&n, section[3]);
  }
  EXPECT_EQ(2, tables);
  EXPECT_EQ(0u, Count(_SW_DOWNLOAD_NOTICE_));
  // The identity matches this time, yet both tables leave the software record empty and raise no
  // notice.
  EXPECT_EQ(0, Stored(TTK_DLD_SOFTWARE).compatibility.module_count);
}

// ------------------------------------------------------------------ hand-made analyses

TEST_F(TtkSdttTest, ThreeHundredModulesRecordTheFirst255) {
  // Ten downloads name the same 30 modules, so the handler walks 300 module records although the
  // buffer holds 30.
  g_base.analysis = SharedModules(10, 30);
  sysInfo.CurSrcID = 154;
  utiltest::MessageCapture log;
  TTK_SDTTResult n = Notice(static_cast<uint32_t>(g_base.analysis.size()));
  TTK_Data_NotifySDTT(&n, 0x12);
  // 45 modules are left over, but the message appears once and not for each of them.
  EXPECT_EQ(1u, log.Count("module number over flow, break."));
  ASSERT_EQ(1u, Count(_SW_DOWNLOAD_NOTICE_));
  const TTK_DownloadInfo d = Stored(TTK_DLD_SOFTWARE);
  EXPECT_EQ(255, d.compatibility.module_count);
  // Eight downloads fill 240 entries and the ninth adds modules 0 to 14, which makes 255.
  EXPECT_EQ(14, d.modules[254].module_id) << "the 255th: module 14 of the ninth content";
  // One download adds up to 30 * 100 + 435 = 3435 bytes, so ten give 34350. The size goes on
  // growing after the record is full.
  EXPECT_EQ(300u * 100 + 10 * (29 * 30 / 2), LastNotice().total_size) << "every module counts in the size";
}

TEST_F(TtkSdttTest, AnAnalysisThatPointsOutsideItselfIsRefusedAndRecordsNothing) {
  const Bytes good = SharedModules(1, 2);
  struct Case {
    const char* what;
    size_t offset;  // of a u32 link, or of the count
    // 0xFFFFFFF0 is chosen to wrap: with the 36 bytes of a download added in 32 bits it becomes
    // 20, which would pass a simple comparison with the end.
    uint32_t value;
    // The module count is 16 bits wide; writing four bytes there would spoil the field after it as
    // well.
    bool count16;
  };
  // Offsets in SharedModules(1, 2): head 0, selection 16, group 24, download 48, modules 84.
  const Case cases[] = {
      {"groups past the end", 12, 4000, false},
      {"selection past the end", 4, 200, false},
      {"download contents past the end", 24 + 20, 0xFFFFFFF0, false},
      {"modules past the end", 48 + 24, 110, false},
      {"more modules than fit", 48 + 20, 3, true},
  };
  for (const Case& c : cases) {
    // Each case starts from the intact bytes, so exactly one value is wrong at a time.
    g_base.analysis = good;
    if (c.count16) {
      const uint16_t v = static_cast<uint16_t>(c.value);
      std::memcpy(g_base.analysis.data() + c.offset, &v, 2);
    } else {
      std::memcpy(g_base.analysis.data() + c.offset, &c.value, 4);
    }
    utiltest::MessageCapture log;
    TTK_SDTTResult n = Notice(static_cast<uint32_t>(g_base.analysis.size()));
    TTK_Data_NotifySDTT(&n, 0x12);
    EXPECT_TRUE(log.Contains("refused")) << c.what;
    EXPECT_EQ(0u, Count(_SW_DOWNLOAD_NOTICE_)) << c.what;
    // Some links break only deep in the structure, after the head and selection were read, and
    // still nothing may have been written to the record.
    EXPECT_EQ(0, Stored(TTK_DLD_SOFTWARE).compatibility.module_count) << c.what;
  }
  // The same analysis unspoilt is taken.
  g_base.analysis = good;
  // This control run shows that the refusals came from the changed value and not from the
  // hand-made layout.
  TTK_SDTTResult n = Notice(static_cast<uint32_t>(good.size()));
  TTK_Data_NotifySDTT(&n, 0x12);
  EXPECT_EQ(1u, Count(_SW_DOWNLOAD_NOTICE_));
}

TEST_F(TtkSdttTest, AFailedFetchLogsAndRecordsNothing) {
  utiltest::MessageCapture log;
  // 100 is an acceptable length, so the handler does try to fetch; the scripted analysis is empty
  // and the answer is null.
  TTK_SDTTResult n = Notice(100);
  TTK_Data_NotifySDTT(&n, 0x12);
  EXPECT_TRUE(log.Contains("SDTT: SDTT: Failed Get Sdtt"));
  EXPECT_EQ(1, g_base.analyses);
  EXPECT_EQ(0u, Count(_SW_DOWNLOAD_NOTICE_));
  // A missing buffer gives a length of 0, the same answer a caller gets when there is nothing to
  // read.
  EXPECT_EQ(0u, Corv_Ttk_Data_EngineeringGetSDTT(nullptr, 10));
}

}  // namespace
