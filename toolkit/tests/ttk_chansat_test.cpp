// The BS and CS tables and the satellite scans: the rebuild from the satellite database, the
// manual scan of one transponder and the automatic scan of all twelve over a scripted tuner
// table, and the cancel of a running scan from another thread.
#include <algorithm>
#include <future>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corv_ttk_chan.h"
#include "ttk_chanphy_fakes.h"
#include "ttk_chanphy_testutil.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

// Progress reports can come from another thread, since the cancel test runs its scan on one of its
// own, so the list is read, cleared and appended to under this lock.
std::mutex gProgressMutex;
std::vector<uint32_t> gProgress;  // the result word of each reason 19

// Keeps only the scan progress reasons and drops the rest. Word 0 is expected to be 1 in each
// report and word 1 is the result that gets stored, in the order the reports arrive.
void RecordProgress(uint32_t reason, TTK_UIParam* param) {
  if (reason != _SCAN_PROGRESS_) return;
  std::lock_guard<std::mutex> lock(gProgressMutex);
  EXPECT_EQ(param->ScanProgress.word[0], 1u);
  gProgress.push_back(param->ScanProgress.word[1]);
}

// Returns a copy made under the lock, so a test can compare it without holding the lock.
std::vector<uint32_t> Progress() {
  std::lock_guard<std::mutex> lock(gProgressMutex);
  return gProgress;
}

// Network, TS and service id share one type, so swapped arguments would compile; the order is
// network, TS, service, transponder, service type. The other fields are zero except valid.
AribSatServiceSummary Service(uint16_t network, uint16_t ts, uint16_t sid, uint8_t phy, uint8_t type) {
  AribSatServiceSummary s{};
  s.networkid = network;
  s.tsid = ts;
  s.serviceid = sid;
  s.phychan = phy;
  s.servicetype = type;
  s.valid = 7;
  return s;
}

// Adds to the table fixture what a satellite scan needs: a progress recorder, a scripted service
// database for both networks and a known source of the main window.
class SatTablesAndScans : public chantest::TablesTest {
 protected:
  // The base must run first: it saves sysInfo, resets the fakes and forgets any callback, which
  // would undo the script and the recorder if they were set before it. The progress list is a
  // global that outlives a test, so it is emptied here.
  void SetUp() override {
    TablesTest::SetUp();
    {
      std::lock_guard<std::mutex> lock(gProgressMutex);
      gProgress.clear();
    }
    ASSERT_EQ(Corv_Ttk_SYS_InstallUICallback(RecordProgress), 0u);
    chanphy::World& w = chanphy::Scripted();
    // Index 0 holds the services of network 1 (BS) and index 1 those of network 2 (CS). The BS
    // entry of type 161 is there for the skip flag that a rebuild gives it.
    w.sat_services[0] = {Service(4, 0x4010, 101, 1, 1), Service(4, 0x4011, 103, 1, 2), Service(4, 0x4031, 191, 3, 161)};
    w.sat_services[1] = {Service(6, 0x6020, 200, 2, 1), Service(7, 0x7040, 300, 4, 192)};
    saved_source_ = sysInfo.CurSrcID;
    // With source 113 the scans are expected to set the demultiplexer path first; the manual
    // scan's CS case uses 155 to show the path call left out.
    sysInfo.CurSrcID = 113;
  }
  void TearDown() override {
    sysInfo.CurSrcID = saved_source_;
    TablesTest::TearDown();
  }
  // Fills entries 1..3 of a table and its remembered records with bytes a rebuild must not keep.
  static void Stale(TTK_ChanEntry* table, TTK_ChanStruct* last, size_t lasts) {
    // Tables are filled from entry 1, so entry 0 is not touched.
    for (int i = 1; i <= 3; i++) std::memset(&table[i], 0x5A, sizeof table[i]);
    // The comma makes both assignments the loop body. ProgIndex must be nonzero here, or the later
    // check for 0 would prove nothing.
    for (size_t i = 0; i < lasts; i++) last[i] = chantest::ChanOf(1), last[i].ProgIndex = 2;
  }

 private:
  uint32_t saved_source_ = 0;
};

// Both networks start from stale bytes, so the test tells a cleared entry from one that was merely
// written over in part.
TEST_F(SatTablesAndScans, ARebuildCopiesTheDatabaseIntoZeroedEntries) {
  Stale(sysInfo.BSChan, sysInfo.LastBSDTV, 4);
  Stale(sysInfo.CSChan, sysInfo.LastCSDTV, 3);
  for (uint32_t network : {1u, 2u}) {
    SCOPED_TRACE(network == 1 ? "BS" : "CS");
    ASSERT_EQ(Corv_Ttk_Chan_AddBSCSDigital(network), 0u);
    const TTK_ChanEntry* table = network == 1 ? sysInfo.BSChan : sysInfo.CSChan;
    const auto& services = chanphy::Scripted().sat_services[network - 1];
    EXPECT_EQ(network == 1 ? sysInfo.BSChanTotal : sysInfo.CSChanTotal, services.size());
    // Service k - 1 of the database becomes entry k, and index holds that same k.
    for (uint32_t k = 1; k <= services.size(); k++) {
      const AribSatServiceSummary& s = services[k - 1];
      TTK_ChanEntry want{};
      want.index = static_cast<uint8_t>(k);
      want.ChanNo = s.phychan;
      // Only the BS service 191, of type 161, gets the skip flag; the CS service of type 192 stays
      // merely valid.
      want.flags = TTK_CHAN_VALID | (s.servicetype == 161 ? TTK_CHAN_BSKIP : 0u);
      want.network_id = s.networkid;
      want.ts_id = s.tsid;
      want.service_id = s.serviceid;
      want.service_type = s.servicetype;
      // Whole entries compared: no byte of the earlier contents survives, in BS nor in CS.
      EXPECT_EQ(std::memcmp(&table[k], &want, sizeof want), 0) << "entry " << k;
    }
    const TTK_ChanStruct* last = network == 1 ? sysInfo.LastBSDTV : sysInfo.LastCSDTV;
    for (size_t i = 0; i < (network == 1 ? 4u : 3u); i++) EXPECT_EQ(last[i].ProgIndex, 0u) << i;
    EXPECT_NE(TTK_CFG_PendingItems() & (1u << (network == 1 ? TTK_CFG_BS : TTK_CFG_CS)), 0u) << "marked";
  }
  // CS has two services, so entry 3 keeps its 0x5A bytes. BS has three and overwrites all the
  // stale entries.
  EXPECT_EQ(sysInfo.CSChan[3].index, 0x5A) << "entries beyond the services are left";
}

// Two refusals give the same answer, 10: a database fetch that fails, and a network that is
// neither 1 nor 2. In both the old entry and total stay and nothing is marked for saving.
TEST_F(SatTablesAndScans, ARefusedFetchLeavesTheTable) {
  chantest::Sat(sysInfo.BSChan, 1, 141, 0x4010, 1, 4);
  sysInfo.BSChanTotal = 1;
  chanphy::Scripted().sat_get_result[0] = ARIB_SAT_NULL;
  EXPECT_EQ(Corv_Ttk_Chan_AddBSCSDigital(1), 10u);
  EXPECT_EQ(Corv_Ttk_Chan_AddBSCSDigital(3), 10u);
  EXPECT_EQ(sysInfo.BSChanTotal, 1u);
  EXPECT_EQ(sysInfo.BSChan[1].service_id, 141);
  EXPECT_EQ(TTK_CFG_PendingItems(), 0u);
}

// The 200 services have ids 100 to 299. Entry 199 takes the 199th of them, 100 + 198 = 298, and
// the last is dropped while the call still returns 0.
TEST_F(SatTablesAndScans, ARebuildStopsAt199) {
  auto& services = chanphy::Scripted().sat_services[0];
  services.clear();
  for (uint16_t i = 0; i < 200; i++) services.push_back(Service(4, 0x4010, static_cast<uint16_t>(100 + i), 1, 1));
  ASSERT_EQ(Corv_Ttk_Chan_AddBSCSDigital(1), 0u);
  EXPECT_EQ(sysInfo.BSChanTotal, 199u);
  EXPECT_EQ(sysInfo.BSChan[199].service_id, 298);
}

// Each case lists the full call sequence, so it also fixes where a failing scan stops. Once
// BeforeChange was called, AfterChange follows on each failure too; the unknown network 3 is
// turned away before any call.
TEST_F(SatTablesAndScans, ManualScanOfOneTransponder) {
  struct Case {
    const char* what;
    uint32_t network, phy;
    bool locks;
    int scan_result;
    uint32_t dmx_result;
    uint32_t source;  // the main window's source
    uint32_t ret;
    Calls calls;
  } cases[] = {
      {"BS 3 found", 1, 3, true, 0, 0, 113, 0,
       {"BeforeChange 0", "SetDmxPath 0 154", "Tune 0 5 3", "State 0 5 0x80", "SetScanNetworkType 1", "Scan 1 3 77 0",
        "SaveBSCS 8", "AfterChange 0"}},
      {"CS 24 on the CS source already", 2, 24, true, 0, 0, 155, 0,
       {"BeforeChange 0", "Tune 0 7 24", "State 0 7 0x80", "SetScanNetworkType 2", "Scan 2 24 77 0", "SaveBSCS 9",
        "AfterChange 0"}},
      {"BS 2 is not a BS transponder", 1, 2, true, 0, 0, 113, 1504,
       {"BeforeChange 0", "SetDmxPath 0 154", "AfterChange 0"}},
      {"BS 3 without signal", 1, 3, false, 0, 0, 113, 1,
       {"BeforeChange 0", "SetDmxPath 0 154", "Tune 0 5 3", "State 0 5 0x80", "AfterChange 0"}},
      {"BS 3 whose scan fails", 1, 3, true, 1002, 0, 113, 1,
       {"BeforeChange 0", "SetDmxPath 0 154", "Tune 0 5 3", "State 0 5 0x80", "SetScanNetworkType 1", "Scan 1 3 77 0",
        "AfterChange 0"}},
      {"a path error", 1, 3, true, 0, 1, 113, 1, {"BeforeChange 0", "SetDmxPath 0 154", "AfterChange 0"}},
      {"network 3", 3, 3, true, 0, 0, 113, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chanphy::Reset();
    chanphy::World& w = chanphy::Scripted();
    // One service per network, so a rebuilt table has a total of exactly 1.
    w.sat_services[0] = {Service(4, 0x4011, 103, 3, 1)};
    w.sat_services[1] = {Service(6, 0x6020, 200, 24, 1)};
    if (c.locks) w.locked.insert(c.phy);
    w.scan_results = {c.scan_result};
    w.dmx_path_result = c.dmx_result;
    sysInfo.CurSrcID = c.source;
    // Cleared for each case, or the total of an earlier good scan would look like a rebuild in a
    // failing one.
    sysInfo.BSChanTotal = sysInfo.CSChanTotal = 0;
    // The 77 is handed through and shows up as the third number of the Scan line.
    EXPECT_EQ(Corv_Ttk_Scan_Manual_BSCSChannel(0, c.network, c.phy, 77), c.ret);
    EXPECT_EQ(chanphy::Calls(), c.calls);
    // The table is rebuilt only after a good scan.
    EXPECT_EQ(sysInfo.BSChanTotal + sysInfo.CSChanTotal, c.ret == 0 ? 1u : 0u);
  }
  EXPECT_EQ(Progress(), std::vector<uint32_t>{}) << "a manual scan reports nothing itself";
  EXPECT_EQ(TTK_Scan_GetBSCSScanStatus() == TTK_BSCS_SCAN_RUNNING, false);
}

// The CS transponders are the even numbers 2 to 24, so report k belongs to transponder 2k: the
// second is 4 and the fourth is 8. The scan results are used up in that order, 0 and then 1002.
TEST_F(SatTablesAndScans, AnAutomaticScanReportsEveryTransponder) {
  chanphy::World& w = chanphy::Scripted();
  w.locked = {4, 8, 9 /* a BS transponder: never tuned on CS */};
  w.scan_results = {0, 1002};
  ASSERT_EQ(Corv_Ttk_Scan_Auto_BSCSChannel(0, 2, 0, 9), 0u);
  // Twelve reports: the locked transponders 4 and 8 with their scan's result, the others 1.
  EXPECT_EQ(Progress(), (std::vector<uint32_t>{1, 0, 1, 1002, 1, 1, 1, 1, 1, 1, 1, 1}));
  Calls scans, tunes;
  for (const std::string& c : chanphy::Calls()) {
    // A match at position 0 is a prefix test; the space after the word keeps ScanCancel lines out.
    if (c.rfind("Scan ", 0) == 0) scans.push_back(c);
    if (c.rfind("Tune ", 0) == 0) tunes.push_back(c);
  }
  // The first-transponder flag stays 1 until a transponder locked and was scanned.
  EXPECT_EQ(scans, (Calls{"Scan 2 4 9 1", "Scan 2 8 9 0"}));
  ASSERT_EQ(tunes.size(), 12u);
  EXPECT_EQ(tunes.front(), "Tune 0 7 2");
  EXPECT_EQ(tunes.back(), "Tune 0 7 24");
  const Calls all = chanphy::Calls();
  ASSERT_GE(all.size(), 3u);
  // The table is rebuilt and saved once, after the last transponder, even though the scan of
  // transponder 8 failed.
  EXPECT_EQ(all[all.size() - 2], "SaveBSCS 9");
  EXPECT_EQ(all.back(), "AfterChange 0");
  EXPECT_EQ(sysInfo.CSChanTotal, 2u);
  EXPECT_EQ(TTK_Scan_GetBSCSScanStatus(), TTK_BSCS_SCAN_FINISHED);
  EXPECT_EQ(Corv_Ttk_Scan_Auto_BSCSChannel(0, 4, 0, 9), 1u);
}

TEST_F(SatTablesAndScans, APathErrorEndsTheScanAndDoesNotHoldTheCancel) {
  chanphy::Scripted().dmx_path_result = 1;
  // The path is set before the first tune, so its error ends the scan with no transponder tried,
  // yet the closing AfterChange is still made.
  EXPECT_EQ(Corv_Ttk_Scan_Auto_BSCSChannel(0, 1, 0, 0), 1u);
  EXPECT_EQ(chanphy::Calls(), (Calls{"BeforeChange 0", "SetDmxPath 0 154", "AfterChange 0"}));
  EXPECT_NE(TTK_Scan_GetBSCSScanStatus(), TTK_BSCS_SCAN_RUNNING);
  // The cancel finds no scan running and answers at once (a hang would end the test by its time-out).
  EXPECT_EQ(Corv_Ttk_Scan_Cancel_BSCSAutoScan(1), 0u);
  EXPECT_EQ(chanphy::Calls().back(), "ReloadBS");
}

// The cancel of a scan that runs on its own thread, with each of the satellite cancel's answers.
TEST_F(SatTablesAndScans, ACancelStopsTheScanBetweenTransponders) {
  struct Case {
    int satellite;
    uint32_t ret;
    // An early answer means success and a reload of the stored table; a late one makes the cancel
    // return 1 and rebuild the table from the database.
    bool rebuilt;
  } cases[] = {{ARIB_SAT_CANCEL_EARLY, 0, false}, {ARIB_SAT_CANCEL_LATE, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.satellite);
    chanphy::Reset();
    chanphy::World& w = chanphy::Scripted();
    w.sat_services[0] = {Service(4, 0x4010, 101, 1, 1)};
    // Transponders 3 and 5 would lock too, so a scan that went on after the cancel would show
    // further Scan lines.
    w.locked = {1, 3, 5};
    w.cancel_result = c.satellite;
    sysInfo.BSChanTotal = 0;
    // A promise can be fulfilled only once, so each pass has its own pair. One tells this thread
    // that the scan is inside a transponder, the other lets the scan go on once the cancel
    // arrived.
    std::promise<void> scanning, cancelled;
    std::shared_future<void> cancel_seen = cancelled.get_future().share();
    bool first = true;
    // The first transponder's scan runs until the satellite cancel stops it.
    w.during_scan = [&] {
      if (!first) return;
      first = false;
      scanning.set_value();
      cancel_seen.wait();
    };
    w.on_cancel = [&] { cancelled.set_value(); };
    std::promise<uint32_t> scan_result;
    std::thread scan([&] { scan_result.set_value(Corv_Ttk_Scan_Auto_BSCSChannel(0, 1, 0, 0)); });
    // Without this wait the cancel could come before the scan has started and would then find
    // nothing running.
    scanning.get_future().wait();
    const uint32_t ret = Corv_Ttk_Scan_Cancel_BSCSAutoScan(1);
    // Joined before the results are read, and before a return could destroy a running thread,
    // which would end the program.
    scan.join();
    EXPECT_EQ(ret, c.ret);
    // The cancelled scan itself returns 0; only the status tells that it was cut short.
    EXPECT_EQ(scan_result.get_future().get(), 0u);
    EXPECT_EQ(TTK_Scan_GetBSCSScanStatus(), TTK_BSCS_SCAN_CANCELLED);
    const Calls calls = chanphy::Calls();
    Calls scans;
    for (const std::string& line : calls)
      if (line.rfind("Scan ", 0) == 0) scans.push_back(line);
    EXPECT_EQ(scans, Calls{"Scan 1 1 0 1"}) << "no transponder after the cancel";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SaveBSCS 8"), c.rebuilt ? 1 : 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReloadBS"), c.rebuilt ? 0 : 1);
    EXPECT_EQ(sysInfo.BSChanTotal, c.rebuilt ? 1u : 0u);
  }
  // The next scan is not cancelled by the last one's request.
  chanphy::Reset();
  ASSERT_EQ(Corv_Ttk_Scan_Auto_BSCSChannel(0, 1, 0, 0), 0u);
  EXPECT_EQ(TTK_Scan_GetBSCSScanStatus(), TTK_BSCS_SCAN_FINISHED);
}

TEST_F(SatTablesAndScans, ACancelAfterTheEndDecidesByTheSatelliteAnswerAlone) {
  ASSERT_EQ(Corv_Ttk_Scan_Auto_BSCSChannel(0, 2, 0, 0), 0u);
  ASSERT_EQ(TTK_Scan_GetBSCSScanStatus(), TTK_BSCS_SCAN_FINISHED);
  // Drops the calls of the finished scan, so the lists below hold the cancel's own calls alone.
  chanphy::Reset();
  chanphy::Scripted().cancel_result = ARIB_SAT_CANCEL_LATE;
  EXPECT_EQ(Corv_Ttk_Scan_Cancel_BSCSAutoScan(2), 1u);
  EXPECT_EQ(chanphy::Calls(), (Calls{"ScanCancel 2", "SaveBSCS 9"}));
  chanphy::Reset();
  EXPECT_EQ(Corv_Ttk_Scan_Cancel_BSCSAutoScan(2), 0u);
  EXPECT_EQ(chanphy::Calls(), (Calls{"ScanCancel 2", "ReloadCS"}));
}

TEST_F(SatTablesAndScans, TheSatelliteTuneAndTheFirstLockingBSTransponder) {
  EXPECT_EQ(TTK_Chan_Tune_Sat_Channel(0, 2, 0x602000C8u, 3), 0u);
  EXPECT_EQ(chanphy::Calls(), Calls{"SatTune 0 2 0x602000c8 3"});
  struct Case {
    std::set<uint32_t> locked;
    // With 7 and 9 locking, the odd transponders 1, 3, 5 and 7 take four tunes and 9 is not tried.
    // Eight tunes end at 15, so a lock on 17 is not found.
    uint32_t ret, phy;
    size_t tunes;
  } cases[] = {{{7, 9}, 0, 7, 4}, {{17}, 22, 0, 8}, {{}, 22, 0, 8}};
  for (const Case& c : cases) {
    chanphy::Reset();
    chanphy::Scripted().locked = c.locked;
    // Starts at 99 so that a failed search has to write the 0 itself.
    uint32_t phy = 99;
    EXPECT_EQ(TTK_Scan_GetBSPhysicalChannel(&phy), c.ret);
    EXPECT_EQ(phy, c.phy);
    size_t tunes = 0;
    for (const std::string& line : chanphy::Calls()) tunes += line.rfind("Tune 0 5 ", 0) == 0;
    EXPECT_EQ(tunes, c.tunes);
  }
}

}  // namespace
