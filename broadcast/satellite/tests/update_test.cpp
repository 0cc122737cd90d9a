// Updates of the database from the NIT and SDT while a BS/CS service is tuned: dropped services
// and their TS's other SDT, vanished TSs, new and changed services, the update list's rounds, and
// the save, reload and event 81 that end a round.
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "base_testutil.h"
#include "board.h"
#include "corv_si.h"
#include "platform/paths.h"
#include "sat_testutil.h"
#include "tvtest/tvtest.h"

namespace sattest {
namespace {

const char kBS[] = "/etc/arib/BSChannelInfo";

// Each test loads records into the live and backup tables, feeds in NIT or SDT sections and looks
// at what the update did. An update works on the backup table and puts every TS it still needs an
// other SDT for on the update list. When nothing is pending, the round ends: the list is saved to
// the file, the live table is reloaded from it and one change event goes out.
class UpdateTest : public SatTest {
 protected:
  void SetUp() override {
    Base_SdtReset();
    basetest::InstallSelection();
    basetest::g_sel.physical_chan = 1;
    basetest::g_sel.network = 1;
    board_ = std::make_unique<basetest::BaseBoard>();
    SatTest::SetUp();
    basetest::RegisterToolkit();
    basetest::g_events.Clear();
    // As an int16_t this is -1, which no 5-bit section version (0 to 31) can equal, so the first
    // NIT of a test is never taken for a repeat.
    nit_version = static_cast<int16_t>(0xFFFF);
  }
  void TearDown() override {
    Corv_Arib_BaseRegistercallback(nullptr);
    SatTest::TearDown();
    board_.reset();
    Base_SdtReset();
    basetest::g_events.Clear();
  }
  // The BS list as the set found it in its file at start-up: live and backup tables.
  static void Loaded(const std::vector<AribSatService>& records) {
    // PutLive fills only the live table. The save and reload carry the records through the file
    // into the backup table, which the updates compare with the NIT. The file therefore exists
    // afterwards, so a test that checks for a new save must unlink it first.
    PutLive(ARIB_SAT_BS, records);
    ASSERT_EQ(Corv_Arib_Sat_SaveBSServices(0), 0);
    ASSERT_EQ(Corv_Arib_Sat_ReloadBSServices(), 0);
    ASSERT_EQ(Table(BS_ServiceHash_backup).size(), records.size());
  }
  // Returns the result of the update, not of the parse. The parse is checked with EXPECT because
  // ASSERT macros work only in functions that return void.
  static int NitUpdate(const Bytes& nit) {
    Arib_Sat_NitInit();
    EXPECT_EQ(Arib_Sat_NitParse(ARIB_SAT_BS, 1, nit.data(), static_cast<uint32_t>(nit.size())), 0);
    return Arib_Sat_BSCSNitServiceUpdate(ARIB_SAT_BS);
  }
  // Gives 600 when the SDT was applied, 0 when it belongs to a TS other than the one being waited
  // for, and 1 when no round is open.
  static int SdtUpdate(const Bytes& sdt) {
    Arib_Sat_SdtInit();
    EXPECT_EQ(Arib_Sat_SdtParse(1, sdt.data(), static_cast<uint32_t>(sdt.size())), 0);
    return Arib_Sat_BSCSSdtServiceUpdate(ARIB_SAT_BS);
  }
  // Copies the records, so a result taken before an update doesn't follow later changes. The key
  // is the service id alone: two TSs with the same service id would collapse into one entry, so
  // tests need distinct ids.
  static std::map<uint16_t, AribSatService> ById(KHashTable* table) {
    std::map<uint16_t, AribSatService> out;
    for (const AribSatService& r : Table(table)) out[r.serviceid] = r;
    return out;
  }
  static bool FileExists() { return ::access(plat::Path(kBS).c_str(), F_OK) == 0; }
  static size_t ChangeEvents() { return basetest::g_events.Count(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX); }

  std::unique_ptr<basetest::BaseBoard> board_;
};

TEST_F(UpdateTest, ADroppedServiceMakesItsTsPendingAndItsOtherSdtEndsTheRound) {
  Loaded({Service(0x4010, 101), Service(0x4010, 102), Service(0x4011, 201)});
  ::unlink(plat::Path(kBS).c_str());

  // Service 102 is missing but its TS 0x4010 is still announced, so the TS becomes pending instead
  // of being deleted. The result is 600 although the round is still open.
  EXPECT_EQ(NitUpdate(Nit(4, 2, "BS", {{0x4010, 4, {{101, 1}}, 0x01172748}, {0x4011, 4, {{201, 1}}, 0x01172748}})), 600);
  auto backup = ById(BS_ServiceHash_backup);
  EXPECT_EQ(backup.count(102), 0u) << "deleted from the backup table";
  EXPECT_EQ(ById(BS_ServiceHash).count(102), 1u) << "the live table waits for the round";
  EXPECT_EQ(g_selection.osdt_starts, (std::vector<uint32_t>{0x4010}));
  EXPECT_EQ(sSatUpdateBS.valid, 1);
  EXPECT_FALSE(FileExists()) << "nothing saved before the other SDT";
  EXPECT_EQ(ChangeEvents(), 0u);

  // The other SDT of the pending TS, through the section store as the selection task reads it.
  ASSERT_EQ(_si_Arib_SdtStartOSdt(0x4010), 1);
  board_->Inject(0x0011, Sdt(0x46, 0x4010, 4, 3, {{101, 0x01, "PRV", "Hundred One"}}));
  EXPECT_EQ(Arib_Sat_OSdtAnalize(ARIB_SAT_BS, 1, 1), 0);
  EXPECT_EQ(g_selection.osdt_stops, 1);
  ASSERT_EQ(gAribSatSDTServiceEntry, 1);
  // Applies the services that the analysis just parsed, so it must come after it. 0x4010 was the
  // only pending TS, so this call also ends the round.
  EXPECT_EQ(Arib_Sat_BSCSSdtServiceUpdate(ARIB_SAT_BS), 600);

  ASSERT_TRUE(FileExists());
  const auto live = ById(BS_ServiceHash);
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live.count(102), 0u);
  EXPECT_EQ(Name(live.at(101).servicename, live.at(101).servicenamelen), "Hundred One");
  // Masked because the field also holds bits for other sources, such as the NIT.
  EXPECT_EQ(live.at(101).valid & ARIB_SAT_FROM_SDT, ARIB_SAT_FROM_SDT);
  ASSERT_EQ(ChangeEvents(), 1u);
  EXPECT_EQ(basetest::g_events.Of(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX)[0].words[0], 1u);
  EXPECT_EQ(sSatUpdateBS.valid, 0) << "the round is over";
  EXPECT_EQ(sSatUpdateBS.count, 0);
}

TEST_F(UpdateTest, AVanishedTsIsDeletedAndSavedAtOnce) {
  Loaded({Service(0x4010, 101), Service(0x4011, 201), Service(0x4011, 202)});
  ::unlink(plat::Path(kBS).c_str());
  // The NIT leaves out the whole of 0x4011, so there is no other SDT to wait for and the round
  // ends within this call.
  EXPECT_EQ(NitUpdate(Nit(4, 2, "BS", {{0x4010, 4, {{101, 1}}, 0x01172748}})), 600);
  EXPECT_TRUE(g_selection.osdt_starts.empty());
  ASSERT_TRUE(FileExists());
  const auto live = ById(BS_ServiceHash);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live.count(101), 1u);
  EXPECT_EQ(ChangeEvents(), 1u);
  // Three records were loaded and two deleted, which leaves 1.
  EXPECT_EQ(AribSat_BSCSChunkBackup, 1u) << "the deleted records' atoms went back";
}

TEST_F(UpdateTest, ANitThatChangesNothingSavesNothing) {
  Loaded({Service(0x4010, 101), Service(0x4011, 201, 0xC0)});
  ::unlink(plat::Path(kBS).c_str());
  // 600 doesn't tell whether anything changed; only the missing file and event show that.
  EXPECT_EQ(NitUpdate(Nit(4, 2, "BS", {{0x4010, 4, {{101, 1}}, 0x01172748}, {0x4011, 4, {{201, 0xC0}}, 0x01172748}})),
            600);
  EXPECT_FALSE(FileExists());
  EXPECT_EQ(ChangeEvents(), 0u);
  EXPECT_TRUE(g_selection.osdt_starts.empty());
}

TEST_F(UpdateTest, NoUpdateRightAfterAScanOrBeforeALoadOrForAnotherNetwork) {
  // Service 103 is new, so an update that wrongly ran would grow the backup table from 1 record to
  // 2.
  const Bytes nit = Nit(4, 2, "BS", {{0x4010, 4, {{101, 1}, {103, 1}}, 0x01172748}});
  EXPECT_EQ(NitUpdate(nit), 0) << "not loaded";
  Loaded({Service(0x4010, 101)});
  sBSScanned = 1;
  EXPECT_EQ(NitUpdate(nit), 0);
  EXPECT_EQ(Table(BS_ServiceHash_backup).size(), 1u);
  // Cleared so that the next refusal can come only from the network of the NIT.
  sBSScanned = 0;
  EXPECT_EQ(NitUpdate(Nit(6, 2, "CS", {{0x6020, 6, {{10, 1}}}})), 0) << "a CS NIT on a BS tune";
  EXPECT_EQ(Arib_Sat_BSCSNitServiceUpdate(3), 1);
  EXPECT_EQ(Table(BS_ServiceHash_backup).size(), 1u);
}

TEST_F(UpdateTest, ANewServiceOnAnotherTsWaitsForItsOtherSdtAndAnUnwantedOneRestartsTheFilter) {
  Loaded({Service(0x4010, 101), Service(0x4011, 201)});
  // Both 0x4011 and 0x4012 become pending, but only one other-SDT filter runs at a time, so just
  // the first is asked for.
  EXPECT_EQ(NitUpdate(Nit(4, 2, "BS", {{0x4010, 4, {{101, 1}}, 0x01172748},
                                        {0x4011, 4, {{201, 1}, {202, 0xA1}}, 0x01176584},
                                        {0x4012, 4, {{301, 1}}, 0x01180420}})),
            600);
  auto backup = ById(BS_ServiceHash_backup);
  ASSERT_EQ(backup.count(202), 1u);
  EXPECT_EQ(backup[202].valid, ARIB_SAT_FROM_NIT);
  // The channel follows from the frequency: 1176584 is 3836 above channel 1 at 1172748, which is
  // two channels up. 301 lies another 3836 higher, on channel 5.
  EXPECT_EQ(backup[202].phychan, 3);
  EXPECT_EQ(backup[202].servicetype, 0xA1);
  EXPECT_EQ(backup[301].phychan, 5);
  EXPECT_EQ(g_selection.osdt_starts, (std::vector<uint32_t>{0x4011}));

  // An other SDT of the second pending TS first: not wanted, the first is asked for again.
  EXPECT_EQ(SdtUpdate(Sdt(0x46, 0x4012, 4, 1, {{301, 1, "P", "Three"}})), 0);
  EXPECT_EQ(g_selection.osdt_starts, (std::vector<uint32_t>{0x4011, 0x4011}));
  // The wanted SDT completes 0x4011 and moves the filter on to 0x4012. No event is sent while that
  // one is pending.
  EXPECT_EQ(SdtUpdate(Sdt(0x46, 0x4011, 4, 1, {{202, 0xA1, "P", "Two Oh Two"}})), 600);
  EXPECT_EQ(g_selection.osdt_starts.back(), 0x4012u);
  EXPECT_EQ(ChangeEvents(), 0u);
  EXPECT_EQ(SdtUpdate(Sdt(0x46, 0x4012, 4, 1, {{301, 1, "P", "Three"}})), 600);
  EXPECT_EQ(ChangeEvents(), 1u);
  const auto live = ById(BS_ServiceHash);
  ASSERT_EQ(live.size(), 4u);
  EXPECT_EQ(Name(live.at(202).servicename, live.at(202).servicenamelen), "Two Oh Two");
  EXPECT_EQ(live.at(301).valid, ARIB_SAT_FROM_NIT | ARIB_SAT_FROM_SDT);
  // With the round over, another SDT has nothing to do.
  EXPECT_EQ(SdtUpdate(Sdt(0x46, 0x4012, 4, 1, {{301, 1, "P", "Three"}})), 1);
}

TEST_F(UpdateTest, ANewServiceOnTheTunedTsTakesItsNameFromTheActualSdtAndIsSavedAtOnce) {
  Loaded({Service(0x4010, 101)});
  ::unlink(plat::Path(kBS).c_str());
  // The actual SDT of the tuned TS, as the base library holds it.
  basetest::g_sel.chan_network_id = 4;
  // Together with the TS id these make 0x4010 the tuned TS, whose new services are named from the
  // actual SDT without an other-SDT filter.
  basetest::g_sel.chan_onid = 4;
  basetest::g_sel.chan_tsid = 0x4010;
  // Its arrival is handed to the base library here, not on the SI callback thread.
  Corv_Arib_SiDestroyCallback(SI_CB_SDT);
  ASSERT_EQ(_si_Arib_SdtStart(0x4010), 1);
  board_->Inject(0x0011, Sdt(0x42, 0x4010, 4, 1, {{101, 0x01, "P", "One"}, {103, 0x01, "P", "One Oh Three"}}));
  // The notice and the analysis must both precede the NIT update, which looks up the name of 103
  // in the analyzed SDT.
  Si_Arib_NotifySdtUpdate(SI_SDT);
  ASSERT_EQ(_si_Arib_SdtAnalyze(), 1);

  EXPECT_EQ(NitUpdate(Nit(4, 2, "BS", {{0x4010, 4, {{101, 1}, {103, 1}}, 0x01172748}})), 600);
  EXPECT_TRUE(g_selection.osdt_starts.empty());
  ASSERT_TRUE(FileExists());
  const auto live = ById(BS_ServiceHash);
  ASSERT_EQ(live.count(103), 1u);
  EXPECT_EQ(live.at(103).valid, ARIB_SAT_FROM_NIT | ARIB_SAT_FROM_SDT);
  EXPECT_EQ(Name(live.at(103).servicename, live.at(103).servicenamelen), "One Oh Three");
  EXPECT_EQ(live.at(103).phychan, 1);
  EXPECT_EQ(ChangeEvents(), 1u);
}

TEST_F(UpdateTest, TheNitDriverReadsTheStoredSectionsAndKeepsTheVersionOfAnUpdate) {
  Corv_Arib_SiDestroyCallback(SI_CB_NIT);
  ASSERT_EQ(_si_Arib_NitStart(0), 1);
  board_->Inject(0x0010, Nit(4, 6, "BS", {{0x4010, 4, {{101, 1}}, 0x01172748}}, 0, 1));
  board_->Inject(0x0010, Nit(4, 6, "BS", {{0x4011, 4, {{201, 1}}, 0x01176584}}, 1, 1));
  // Both sections are already stored, yet the driver reports no NIT until the valid flag is set.
  EXPECT_EQ(Arib_Sat_ScanNitParse(ARIB_SAT_BS, 1, 1), ARIB_SAT_NO_NIT) << "no NIT announced";
  Arib_Sat_SetNitValid(1);
  EXPECT_EQ(Arib_Sat_ScanNitParse(ARIB_SAT_BS, 1, 1), 0);
  EXPECT_EQ(gAribSatNit.ts_count, 2) << "both sections";
  EXPECT_EQ(gAribSatNit.ts[1].phychan, 3u);
  EXPECT_EQ(nit_version, 6);
  EXPECT_EQ(Arib_Sat_ScanNitParse(ARIB_SAT_BS, 1, 1), SAT_PARSE_SAME_VERSION) << "the same version again";
  // The last argument selects the version check: 1 for an update, 0 for a scan.
  EXPECT_EQ(Arib_Sat_ScanNitParse(ARIB_SAT_BS, 1, 0), 0) << "a scan takes it whatever the version";
  // The flag is global, so it is cleared here to keep it from reaching a later test.
  Arib_Sat_SetNitValid(0);
  _si_Arib_NitStop();
}

TEST_F(UpdateTest, TheUpdateListHoldsThirtyTwoTsAndReopensDoneEntries) {
  // A list belongs to a pair of network type and network id; a pair that doesn't match, such as BS
  // with 6, gives null.
  AribSatUpdateList* list = arib_sat_getupdateListForNIT(ARIB_SAT_BS, 4);
  ASSERT_EQ(list, &sSatUpdateBS);
  EXPECT_EQ(arib_sat_getupdateListForNIT(ARIB_SAT_CS, 7), &sSatUpdateCS7);
  EXPECT_EQ(arib_sat_getupdateListForNIT(ARIB_SAT_BS, 6), nullptr);
  EXPECT_EQ(arib_sat_getupdateListForNIT(3, 4), nullptr);
  for (uint16_t t = 0; t < 32; t++) {
    const AribSatService r = Service(static_cast<uint16_t>(0x4000 + t), 1);
    ASSERT_EQ(arib_sat_InsterToUpdateList(list, &r), 1);
  }
  const AribSatService again = Service(0x4005, 2);
  // Entries are kept per TS: service 2 of 0x4005 finds the entry made for service 1 and takes no
  // new place, so this succeeds on a full list.
  EXPECT_EQ(arib_sat_InsterToUpdateList(list, &again), 1) << "a pending TS stays";
  const AribSatService extra = Service(0x4100, 1);
  EXPECT_EQ(arib_sat_InsterToUpdateList(list, &extra), 0);
  EXPECT_EQ(list->count, 32);
  // Marks one entry done. Its place can then be reused although the count stays at 32, and the new
  // TS starts as pending, status 0.
  list->entries[3] = {1, 0};
  EXPECT_EQ(arib_sat_InsterToUpdateList(list, &extra), 1) << "a done entry takes the TS";
  EXPECT_EQ(list->entries[3].tsid, 0x4100);
  EXPECT_EQ(list->entries[3].status, 0);
  EXPECT_EQ(arib_sat_InsterToUpdateList(nullptr, &extra), 0);
}

}  // namespace
}  // namespace sattest
