// The scan of one transponder over the SI library and the simulated board's demux path: a BS
// capture played through it, the deadlines of the PAT and SDT waits on a manual clock, cancels, and
// other-SDT filters that run out and resume on the next scan.
#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "base_testutil.h"
#include "board.h"
#include "corv_si.h"
#include "sat_testutil.h"
#include "tvtest/tvtest.h"

namespace sattest {
namespace {

class ScanTest : public SatTest {
 protected:
  void SetUp() override { Start(tftest::Pools()); }
  void Start(const tftest::Pools& pools) {
    basetest::InstallSelection();
    board_ = std::make_unique<basetest::BaseBoard>(pools);
    SatTest::SetUp();
  }
  void TearDown() override {
    if (scan_.joinable()) {
      Corv_Arib_Sat_ScanCancel(ARIB_SAT_BS);
      scan_.join();
    }
    SatTest::TearDown();
    board_.reset();
  }
  void Scan(uint32_t type, uint32_t firstScan) {
    scan_ = std::thread([this, type, firstScan] { result_ = Corv_Arib_Sat_Scan(type, 1, 0, firstScan); });
  }
  // The scan waits for the PAT (1), the NIT (2) or the SDTs (3).
  static bool WaitingFor(uint32_t phase) { return tvtest::WaitFor([phase] { return Sat_ScanWaiting() == phase; }); }
  int Finish() {
    scan_.join();
    return result_;
  }

  basetest::ManualTime clock_;
  std::unique_ptr<basetest::BaseBoard> board_;
  std::thread scan_;
  std::atomic<int> result_{-1};
};

// The programs of the capture's PAT as TSDuck decodes them.
std::set<uint16_t> DumpPrograms(const std::string& path) {
  std::ifstream in(path);
  std::set<uint16_t> out;
  std::string line;
  bool in_pat = false;
  while (std::getline(in, line)) {
    if (line.rfind("* ", 0) == 0) in_pat = line.find("PAT") != std::string::npos;
    const size_t at = line.find("Program:");
    if (in_pat && at != std::string::npos) out.insert(static_cast<uint16_t>(std::stoul(line.substr(at + 8))));
  }
  return out;
}

TEST_F(ScanTest, ABsCaptureWithoutSdtGivesThePatAndNitServicesAfterTheSdtDeadline) {
  TV_REQUIRE_FIXTURE(ts_path, "tsduck-test/test-101.ts");
  TV_REQUIRE_FIXTURE(tables_path, "tsduck-test/test-101.tables.txt");
  TV_REQUIRE_FIXTURE(psi_path, "tsduck-test/test-101.psi.txt");
  const Bytes ts = tvtest::ReadFile(ts_path);
  std::string name;
  const std::vector<DumpTs> nit = ReadTablesDump(tables_path, &name);
  const std::set<uint16_t> programs = DumpPrograms(psi_path);
  ASSERT_EQ(programs.size(), 6u);
  // A record of an earlier scan goes: this is a first scan.
  PutLive(ARIB_SAT_BS, {Service(0x4999, 999)});

  Scan(ARIB_SAT_BS, 1);
  ASSERT_TRUE(WaitingFor(1));
  board_->board().Play(ts);
  // The NIT filter starts as soon as the PAT is in: the same pass may already have carried the NIT.
  ASSERT_TRUE(tvtest::WaitFor([] { return Sat_ScanWaiting() >= 2; }));
  if (Sat_ScanWaiting() == 2) board_->board().Play(ts);
  ASSERT_TRUE(WaitingFor(3));
  EXPECT_EQ(Sat_ScanState(), static_cast<uint32_t>(SAT_SCAN_RUNNING));
  clock_->AdvanceMs(SAT_SDT_WAIT_MS - 1);
  EXPECT_EQ(Sat_ScanWaiting(), 3u) << "still waiting before the deadline";
  clock_->AdvanceMs(1);
  ASSERT_EQ(Finish(), 0);
  EXPECT_EQ(Sat_ScanState(), static_cast<uint32_t>(SAT_SCAN_DONE));
  EXPECT_EQ(SiCallbackState & (SI_CBSTATE_BSCS_SCAN | SI_CBSTATE_WAIT_PAT | SI_CBSTATE_WAIT_NIT | SI_CBSTATE_WAIT_SDT), 0u);

  std::map<uint32_t, AribSatService> got;
  for (const AribSatService& r : Table(BS_ServiceHash)) got[Arib_Sat_GetHashKey(r.tsid, r.serviceid)] = r;
  size_t expected = 0;
  for (const DumpTs& t : nit) {
    for (const auto& s : t.services) {
      expected++;
      SCOPED_TRACE(std::to_string(t.tsid) + "/" + std::to_string(s.first));
      auto it = got.find(Arib_Sat_GetHashKey(t.tsid, s.first));
      ASSERT_NE(it, got.end());
      const AribSatService& r = it->second;
      const bool in_pat = t.tsid == 0x40D0 && programs.count(s.first);
      EXPECT_EQ(r.valid, in_pat ? 0x03 : 0x02);
      EXPECT_EQ(r.phychan, BsChannel(t.frequency));
      EXPECT_EQ(r.servicetype, s.second);
      EXPECT_EQ(r.networkid, 4);
      EXPECT_EQ(r.orignetid, t.onid);
      EXPECT_EQ(r.frequency, Bcd(t.frequency, 8));
      EXPECT_EQ(Name(r.servicename, r.servicenamelen), std::to_string(s.first));
      EXPECT_EQ(r.networknamelen, 12);
    }
  }
  EXPECT_EQ(got.size(), expected) << "nothing beyond the PAT and the NIT";
  EXPECT_EQ(sBSScanned, 1);

  // The caller saves what the scan found; it loads back the same.
  ASSERT_EQ(Corv_Arib_Sat_SaveBSServices(0), 0);
  ASSERT_EQ(Corv_Arib_Sat_ReloadBSServices(), 0);
  EXPECT_EQ(Table(BS_ServiceHash).size(), expected);
  // A cancel after the scan ended: 1019.
  EXPECT_EQ(Corv_Arib_Sat_ScanCancel(ARIB_SAT_BS), ARIB_SAT_CANCEL_LATE);
}

TEST_F(ScanTest, NoPatEndsAtItsDeadlineWithTheTableUnchangedEvenOnAFirstScan) {
  PutLive(ARIB_SAT_BS, {Service(0x4010, 101), Service(0x4011, 102)});
  Scan(ARIB_SAT_BS, 1);
  ASSERT_TRUE(WaitingFor(1));
  clock_->AdvanceMs(SAT_PAT_WAIT_MS);
  EXPECT_EQ(Finish(), ARIB_SAT_NO_PAT);
  EXPECT_EQ(Sat_ScanState(), static_cast<uint32_t>(SAT_SCAN_FAILED));
  EXPECT_EQ(Table(BS_ServiceHash).size(), 2u);
  EXPECT_EQ(sBSScanned, 0);
  EXPECT_EQ(Corv_Arib_Sat_ScanCancel(ARIB_SAT_BS), ARIB_SAT_CANCEL_EARLY);
}

TEST_F(ScanTest, ACancelInAnyWaitEndsTheScanWithoutTouchingTheTable) {
  PutLive(ARIB_SAT_BS, {Service(0x4010, 101)});
  for (uint32_t phase : {1u, 2u, 3u}) {
    SCOPED_TRACE(phase);
    Scan(ARIB_SAT_BS, 1);
    ASSERT_TRUE(WaitingFor(1));
    if (phase >= 2) {
      board_->Inject(0x0000, Pat(0x40D0, {{0, 0x10}, {141, 0x101}}, static_cast<uint8_t>(phase)));
      ASSERT_TRUE(WaitingFor(2));
    }
    if (phase >= 3) {
      board_->Inject(0x0010, Nit(4, static_cast<uint8_t>(phase), "BS", {{0x40D0, 4, {{141, 1}}, 0x01172748},
                                                                         {0x4010, 4, {{151, 1}}, 0x01172748}}));
      ASSERT_TRUE(WaitingFor(3));
    }
    // The cancel is seen at once: no clock moves.
    EXPECT_EQ(Corv_Arib_Sat_ScanCancel(ARIB_SAT_BS), ARIB_SAT_CANCEL_EARLY);
    EXPECT_EQ(Finish(), ARIB_SAT_CANCELLED);
    EXPECT_EQ(Sat_ScanState(), static_cast<uint32_t>(SAT_SCAN_FAILED));
    ASSERT_EQ(Table(BS_ServiceHash).size(), 1u);
    EXPECT_EQ(Table(BS_ServiceHash)[0].serviceid, 101);
    EXPECT_EQ(SiCallbackState & SI_CBSTATE_BSCS_SCAN, 0u);
  }
}

TEST_F(ScanTest, SdtsNameTheServicesAndAServiceOnlyTheSdtKnowsIsAdded) {
  Scan(ARIB_SAT_CS, 0);
  ASSERT_TRUE(WaitingFor(1));
  board_->Inject(0x0000, Pat(0x6020, {{0, 0x10}, {10, 0x101}}));
  ASSERT_TRUE(WaitingFor(2));
  board_->Inject(0x0010, Nit(6, 1, "CS1", {{0x6020, 6, {{10, 1}, {11, 0xC0}}, 0x01233100},
                                          {0x6040, 6, {{20, 1}}, 0x01237100}}));
  ASSERT_TRUE(WaitingFor(3));
  board_->Inject(0x0011, Sdt(0x42, 0x6020, 6, 1, {{10, 0x01, "PRV", "Ten"}, {12, 0xA1, "PRV", "Twelve"}}));
  board_->Inject(0x0011, Sdt(0x46, 0x6040, 6, 1, {{20, 0x02, "OTH", "Twenty"}}));
  EXPECT_EQ(Finish(), 0) << "both SDTs arrived: no deadline needed";
  std::map<uint16_t, AribSatService> got;
  for (const AribSatService& r : Table(CS_ServiceHash)) got[r.serviceid] = r;
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[10].valid, 0x07);
  EXPECT_EQ(Name(got[10].servicename, got[10].servicenamelen), "Ten");
  EXPECT_EQ(Name(got[10].providername, got[10].providernamelen), "PRV");
  EXPECT_EQ(got[10].phychan, 4);
  EXPECT_EQ(got[11].valid, 0x02);
  EXPECT_EQ(got[20].valid, 0x06);
  EXPECT_EQ(got[20].servicetype, 0x02);
  EXPECT_EQ(got[20].phychan, 6);
  EXPECT_EQ(got[12].valid, 0x04);
  EXPECT_EQ(got[12].phychan, 0);
  EXPECT_EQ(got[12].tsid, 0x6020);
  EXPECT_EQ(sCSScanned, 1);
  EXPECT_TRUE(Table(BS_ServiceHash).empty());
}

TEST_F(ScanTest, ANetworkTypeOtherThanBsOrCsEndsInTheRecordStep) {
  Scan(3, 1);
  ASSERT_TRUE(WaitingFor(1));
  board_->Inject(0x0000, Pat(0x40D0, {{141, 0x101}}));
  ASSERT_TRUE(WaitingFor(2));
  clock_->AdvanceMs(SAT_NIT_WAIT_MS);
  EXPECT_EQ(Finish(), ARIB_SAT_BAD_TYPE);
  EXPECT_EQ(Sat_ScanState(), static_cast<uint32_t>(SAT_SCAN_DONE));
}

// 21 table filters (they take large buffers): the actual SDT and 20 other SDTs fit, the rest wait
// for the next scan.
class ScarceFilters : public ScanTest {
 protected:
  void SetUp() override {
    tftest::Pools pools;
    pools.large_num = 21;
    Start(pools);
    sSatOSdtResume[0] = 0;
  }
  void TearDown() override {
    sSatOSdtResume[0] = 0;
    ScanTest::TearDown();
  }
  // A scan of the actual TS at entry 0 of a NIT of 40 TSs, ended at the SDT deadline: the number of
  // other-SDT filters it started.
  uint32_t ScanOnce(uint8_t version) {
    std::vector<NitTs> streams;
    for (uint16_t t = 0; t < 40; t++)
      streams.push_back({static_cast<uint16_t>(0x4000 + t), 4, {{static_cast<uint16_t>(100 + t), 1}}, 0x01172748});
    Scan(ARIB_SAT_BS, 0);
    EXPECT_TRUE(WaitingFor(1));
    board_->Inject(0x0000, Pat(0x4000, {{100, 0x101}}, version));
    EXPECT_TRUE(WaitingFor(2));
    board_->Inject(0x0010, Nit(4, version, "BS", streams));
    EXPECT_TRUE(WaitingFor(3));
    const uint32_t started = sSatScanFlags.osdtstart;
    clock_->AdvanceMs(SAT_SDT_WAIT_MS);
    EXPECT_EQ(Finish(), 0);
    return started;
  }
};

TEST_F(ScarceFilters, OtherSdtFiltersThatRunOutResumeAtTheNextTsOnTheNextScan) {
  EXPECT_EQ(ScanOnce(1), 20u);
  EXPECT_EQ(sSatOSdtResume[0], 21) << "entries 1 to 20 were started";
  EXPECT_EQ(ScanOnce(2), 19u) << "entries 21 to 39";
  EXPECT_EQ(sSatOSdtResume[0], 0) << "through the last entry";
  EXPECT_EQ(Table(BS_ServiceHash).size(), 40u);
}

}  // namespace
}  // namespace sattest
