// The service tables, their files and the queries: keys per network, the listed service types and
// the order of the summaries, the file layout against bytes written out by hand, the loader's stop
// at a short file, atoms given back by reloads and removals, and the debug command.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "Utility.h"
#include "base_testutil.h"
#include "platform/paths.h"
#include "sat_testutil.h"
#include "tvtest/tvtest.h"

namespace sattest {
namespace {

// Paths as the database names them; FileOf and the tests pass them through plat::Path before
// touching the disk.
const char kBS[] = "/etc/arib/BSChannelInfo";
const char kCS[] = "/etc/arib/CSChannelInfo";

Bytes FileOf(const char* path) { return tvtest::ReadFile(plat::Path(path)); }

using DatabaseTest = SatTest;

// The same TS and service id give the same key for BS and CS, so differing types and networks in
// the results show that each lookup reads its own table.
TEST_F(DatabaseTest, EqualKeysLiveApartInBsAndCsAndASecondRecordReplacesTheFirst) {
  PutLive(ARIB_SAT_BS, {Service(0x4010, 101, 0x01, 4, 1)});
  PutLive(ARIB_SAT_CS, {Service(0x4010, 101, 0x02, 6, 2)});
  AribSatService out;
  ASSERT_EQ(Corv_Arib_Sat_LookupBSServiceByHashKey(Arib_Sat_GetHashKey(0x4010, 101), &out), 0);
  EXPECT_EQ(out.servicetype, 0x01);
  EXPECT_EQ(out.networkid, 4);
  ASSERT_EQ(Corv_Arib_Sat_LookupCSServiceByHashKey(Arib_Sat_GetHashKey(0x4010, 101), &out), 0);
  EXPECT_EQ(out.servicetype, 0x02);
  EXPECT_EQ(out.networkid, 6);

  // Counted after both tables are filled. The next insert takes one atom for the new record and
  // must free the old one, so the number has to come out unchanged.
  const unsigned long atoms = k_mem_chunk_get_atoms_in_use(MemChunk_BSCS);
  PutLive(ARIB_SAT_BS, {Service(0x4010, 101, 0xA1, 4, 3)});
  ASSERT_EQ(Corv_Arib_Sat_LookupBSServiceByHashKey(Arib_Sat_GetHashKey(0x4010, 101), &out), 0);
  EXPECT_EQ(out.servicetype, 0xA1);
  EXPECT_EQ(k_hash_table_size(BS_ServiceHash), 1u);
  EXPECT_EQ(k_mem_chunk_get_atoms_in_use(MemChunk_BSCS), atoms) << "the replaced record's atom is given back";
}

TEST_F(DatabaseTest, LookupsOfAbsentKeysAndBadArguments) {
  PutLive(ARIB_SAT_BS, {Service(0x4010, 101)});
  AribSatService out;
  // Zeroed first, so the 0xFF expected in phychan below can only have been written by the failed
  // lookup as its mark for "no service".
  std::memset(&out, 0, sizeof out);
  EXPECT_EQ(Corv_Arib_Sat_LookupBSServiceByHashKey(Arib_Sat_GetHashKey(0x4010, 102), &out), ARIB_SAT_BAD_TYPE);
  EXPECT_EQ(out.phychan, 0xFF);
  EXPECT_EQ(Corv_Arib_Sat_LookupCSServiceByHashKey(Arib_Sat_GetHashKey(0x4010, 101), &out), ARIB_SAT_BAD_TYPE);
  EXPECT_EQ(out.phychan, 0xFF);
  EXPECT_EQ(Corv_Arib_Sat_LookupBSServiceByHashKey(Arib_Sat_GetHashKey(0x4010, 101), nullptr), ARIB_SAT_BAD_TYPE);

  AribSatChannel channel = {101, 0, 0, 0x4010, 0};
  // Type 3 is neither BS nor CS and is refused as a bad type, while an unknown number in a proper
  // network gives ARIB_SAT_NOT_FOUND.
  EXPECT_EQ(Corv_Arib_Sat_LookupService(3, channel, &out), ARIB_SAT_BAD_TYPE);
  channel.number = 999;
  EXPECT_EQ(Corv_Arib_Sat_LookupService(ARIB_SAT_BS, channel, &out), ARIB_SAT_NOT_FOUND);
  EXPECT_EQ(out.phychan, 0xFF);
  // The number alone finds the service, whatever TS id the channel names.
  channel.number = 101;
  channel.tsid = 0x4999;
  ASSERT_EQ(Corv_Arib_Sat_LookupService(ARIB_SAT_BS, channel, &out), 0);
  EXPECT_EQ(out.tsid, 0x4010);

  AribSatServiceSummary summary;
  uint32_t count = 4;
  EXPECT_EQ(Corv_Arib_Sat_GetServices(ARIB_SAT_BS, nullptr, &count), ARIB_SAT_NULL);
  EXPECT_EQ(Corv_Arib_Sat_GetServices(ARIB_SAT_BS, &summary, nullptr), ARIB_SAT_NULL);
  EXPECT_EQ(Corv_Arib_Sat_GetServices(3, &summary, &count), ARIB_SAT_BAD_TYPE);
  EXPECT_EQ(Corv_Arib_Sat_GetServiceIDInfo(ARIB_SAT_BS, nullptr, 101), ARIB_SAT_NULL);
  EXPECT_EQ(Corv_Arib_Sat_GetServiceIDInfo(3, &summary, 101), ARIB_SAT_BAD_TYPE);
  EXPECT_EQ(Corv_Arib_Sat_GetServiceInfo(16, 0xEE, &out, &count), ARIB_SAT_BAD_TYPE);
}

// Six services go in, and the one of type 0xA4 is not listed, which leaves five. The capacity is
// tried once below that number and once above it.
TEST_F(DatabaseTest, GetServicesWritesTheListedTypesUpToItsCapacitySortedByServiceId) {
  PutLive(ARIB_SAT_BS, {Service(0x4010, 300, 0x01), Service(0x4011, 120, 0xA4), Service(0x4011, 200, 0xC0),
                        Service(0x4012, 150, 0x02), Service(0x4030, 101, 0xA1), Service(0x4031, 250, 0x01)});
  AribSatServiceSummary out[8];
  // The filler makes untouched elements recognisable: a 16-bit id that was never written reads
  // 0xABAB.
  std::memset(out, 0xAB, sizeof out);
  uint32_t count = 3;
  ASSERT_EQ(Corv_Arib_Sat_GetServices(ARIB_SAT_BS, out, &count), 0);
  ASSERT_EQ(count, 3u);
  for (uint32_t i = 0; i < count; i++) EXPECT_NE(out[i].servicetype, 0xA4);
  // Only the rising order is checked here, not which three of the five services were chosen.
  for (uint32_t i = 1; i < count; i++) EXPECT_LT(out[i - 1].serviceid, out[i].serviceid);
  EXPECT_EQ(out[3].serviceid, 0xABAB) << "nothing past the capacity";

  // count is capacity on the way in and result on the way out, so it has to be set again; the call
  // before left 3 in it.
  count = 8;
  ASSERT_EQ(Corv_Arib_Sat_GetServices(ARIB_SAT_BS, out, &count), 0);
  ASSERT_EQ(count, 5u);
  const uint16_t ids[] = {101, 150, 200, 250, 300};
  for (int i = 0; i < 5; i++) EXPECT_EQ(out[i].serviceid, ids[i]);
  EXPECT_EQ(out[1].tsid, 0x4012);
  EXPECT_EQ(out[1].networkid, 4);
  // -1 says that a BS network is no CS type; the CS test below expects 1 for network 7.
  EXPECT_EQ(out[1].cstype, -1);
  EXPECT_EQ(sizeof(AribSatServiceSummary), 20u);
}

// Types 4 and 8 select CS network 6 and 7, type 2 both, and type 1 BS, which is empty here.
// Service type 0xEE lets all types through, even the 0xA4 of service 30 that GetServices leaves
// out.
TEST_F(DatabaseTest, GetServiceInfoFiltersByTypeAndCsNetwork) {
  PutLive(ARIB_SAT_CS, {Service(0x6020, 55, 0x01, 6), Service(0x6020, 20, 0xC0, 6), Service(0x7040, 10, 0x01, 7),
                        Service(0x7040, 30, 0xA4, 7)});
  AribSatService out[8];
  struct Case {
    uint32_t type;
    uint32_t servicetype;
    std::vector<uint16_t> ids;
  } cases[] = {
      {4, 0xEE, {20, 55}},      {8, 0xEE, {10, 30}}, {2, 0xEE, {10, 20, 30, 55}},
      {2, 0x01, {10, 55}},      {8, 0xC0, {}},       {1, 0xEE, {}},
  };
  for (const Case& c : cases) {
    uint32_t count = 8;
    ASSERT_EQ(Corv_Arib_Sat_GetServiceInfo(c.type, c.servicetype, out, &count), 0);
    std::vector<uint16_t> ids;
    for (uint32_t i = 0; i < count; i++) ids.push_back(out[i].serviceid);
    EXPECT_EQ(ids, c.ids) << c.type << " " << c.servicetype;
  }
  // Four services match, but the capacity of one limits the result, and this is not an error.
  uint32_t count = 1;
  ASSERT_EQ(Corv_Arib_Sat_GetServiceInfo(2, 0xEE, out, &count), 0);
  EXPECT_EQ(count, 1u);

  AribSatServiceSummary summary;
  std::memset(&summary, 0, sizeof summary);
  ASSERT_EQ(Corv_Arib_Sat_GetServiceIDInfo(ARIB_SAT_CS, &summary, 10), 0);
  EXPECT_EQ(summary.tsid, 0x7040);
  EXPECT_EQ(summary.cstype, 1);
}

// An empty table still produces a file holding just the 32-bit count of 0. One save takes the live
// BS table, the other the CS backup table.
TEST_F(DatabaseTest, AnEmptySaveWritesFourZeroBytes) {
  ASSERT_EQ(Corv_Arib_Sat_SaveBSServices(0), 0);
  EXPECT_EQ(FileOf(kBS), Bytes(4, 0));
  ASSERT_EQ(Corv_Arib_Sat_SaveCSServicesBackUp(), 0);
  EXPECT_EQ(FileOf(kCS), Bytes(4, 0));
}

// One record as the set stores it, every field big-endian at its offset.
Bytes GoldenRecord() {
  // The three names of 20 bytes start at 19, 39 and 59 and end at 78, so byte 79 stays zero and
  // rounds the record up to 80. Byte 1 stays zero as well.
  Bytes b(80, 0);
  b[0] = 0x07;                     // valid
  b[2] = 0x00, b[3] = 0x04;        // networkid
  b[4] = 0x00, b[5] = 0x04;        // orignetid
  b[6] = 0x40, b[7] = 0x10;        // tsid
  b[8] = 0x00, b[9] = 0x97;        // serviceid 151
  b[10] = 1;                       // phychan
  b[11] = 0x01;                    // servicetype
  b[12] = 0x01, b[13] = 0x17, b[14] = 0x27, b[15] = 0x48;  // frequency
  // Lengths of the network, service and provider names, in the order in which the names follow.
  b[16] = 10, b[17] = 3, b[18] = 2;
  std::memcpy(&b[19], "BS Digital", 10);
  std::memcpy(&b[39], "151", 3);
  std::memcpy(&b[59], "NH", 2);
  return b;
}

// Checks saving and loading against bytes built by hand rather than against each other, since an
// error made alike in both directions would otherwise cancel out.
TEST_F(DatabaseTest, TheFileHoldsABigEndianCountAndRecordsAndLoadsBack) {
  AribSatService r = Service(0x4010, 151, 0x01, 4, 1);
  r.valid = 0x07;
  r.frequency = 0x01172748;
  r.networknamelen = 10;
  std::memcpy(r.networkname, "BS Digital", 10);
  r.servicenamelen = 3;
  std::memcpy(r.servicename, "151", 3);
  r.providernamelen = 2;
  std::memcpy(r.providername, "NH", 2);
  PutLive(ARIB_SAT_BS, {r});
  ASSERT_EQ(Corv_Arib_Sat_SaveBSServices(0), 0);
  Bytes golden = {0, 0, 0, 1};
  const Bytes record = GoldenRecord();
  golden.insert(golden.end(), record.begin(), record.end());
  EXPECT_EQ(FileOf(kBS), golden);

  // A file written by hand loads into the live table and, the first time, into the backup table.
  Corv_Arib_Satellite_Exit();
  ASSERT_EQ(Corv_Arib_Satellite_Init(), 0);
  ASSERT_EQ(Corv_Arib_Sat_LoadBSServices(), 0);
  const std::vector<AribSatService> live = Table(BS_ServiceHash);
  ASSERT_EQ(live.size(), 1u);
  // Compares the whole structure, including the name bytes beyond each length, so a field lost on
  // the way through the file shows up.
  EXPECT_EQ(std::memcmp(&live[0], &r, sizeof r), 0);
  ASSERT_EQ(Table(BS_ServiceHash_backup).size(), 1u);
  EXPECT_EQ(sBSLoaded, 1);
  EXPECT_EQ(Corv_Arib_Sat_LoadCSServices(), ARIB_SAT_FILE) << "no CS file";
}

// The count promises three records, but the file holds one whole record and 50 of the 80 bytes of
// a second. Loading still returns 0 and keeps the whole one.
TEST_F(DatabaseTest, TheLoaderStopsAtAShortRecordAndKeepsWhatCameBefore) {
  Bytes image = {0, 0, 0, 3};
  Bytes record = GoldenRecord();
  image.insert(image.end(), record.begin(), record.end());
  // Turns service 151 into 152. With an equal key, a wrongly accepted second record would merely
  // replace the first, and the table size would not show it.
  record[9] = 0x98;
  image.insert(image.end(), record.begin(), record.begin() + 50);  // the second record cut short
  tvtest::WriteFile(plat::Path(kBS), image.data(), image.size());
  ASSERT_EQ(Corv_Arib_Sat_LoadBSServices(), 0);
  const std::vector<AribSatService> live = Table(BS_ServiceHash);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].serviceid, 151);
  // One atom for one record: the atom count must not include the record that was cut short.
  EXPECT_EQ(AribSat_BSCSChunk, 1u);

  tvtest::WriteFile(plat::Path(kBS), image.data(), 2);  // not even a count
  // With two bytes there is no full count to read. The reload still returns 0 and leaves the table
  // empty, so the old services do not survive it.
  ASSERT_EQ(Corv_Arib_Sat_ReloadBSServices(), 0);
  EXPECT_EQ(k_hash_table_size(BS_ServiceHash), 0u);
}

// Three BS records and one CS record make four atoms. Repeating the reload five times would make a
// single unreturned atom per round visible in the count.
TEST_F(DatabaseTest, ReloadsAndRemovalsGiveTheirAtomsBack) {
  PutLive(ARIB_SAT_BS, {Service(0x4010, 1), Service(0x4010, 2), Service(0x4011, 3)});
  PutLive(ARIB_SAT_CS, {Service(0x6020, 4, 1, 6)});
  ASSERT_EQ(Corv_Arib_Sat_SaveBSServices(0), 0);
  ASSERT_EQ(Corv_Arib_Sat_SaveCSServices(0), 0);
  const unsigned long atoms = k_mem_chunk_get_atoms_in_use(MemChunk_BSCS);
  for (int i = 0; i < 5; i++) {
    ASSERT_EQ(Corv_Arib_Sat_ReloadBSServices(), 0);
    ASSERT_EQ(Corv_Arib_Sat_ReloadCSServices(), 0);
  }
  EXPECT_EQ(k_mem_chunk_get_atoms_in_use(MemChunk_BSCS), atoms);
  EXPECT_EQ(AribSat_BSCSChunk, 4u);
  EXPECT_EQ(Table(BS_ServiceHash).size(), 3u);

  // Loading twice without a reload keeps one record per key.
  ASSERT_EQ(Corv_Arib_Sat_LoadBSServices(), 0);
  EXPECT_EQ(Table(BS_ServiceHash).size(), 3u);
  EXPECT_EQ(k_mem_chunk_get_atoms_in_use(MemChunk_BSCS), atoms);

  // Removal clears both live tables, returns their atoms and deletes both files.
  ASSERT_EQ(Corv_Arib_Sat_RmServiceInFlash(), 0);
  EXPECT_EQ(k_hash_table_size(BS_ServiceHash), 0u);
  EXPECT_EQ(k_hash_table_size(CS_ServiceHash), 0u);
  EXPECT_EQ(k_mem_chunk_get_atoms_in_use(MemChunk_BSCS), 0u);
  EXPECT_EQ(AribSat_BSCSChunk, 0u);
  EXPECT_NE(::access(plat::Path(kBS).c_str(), F_OK), 0);
  EXPECT_NE(::access(plat::Path(kCS).c_str(), F_OK), 0);
  EXPECT_EQ(Table(BS_ServiceHash_backup).size(), 3u) << "the backup tables stay";
}


TEST_F(DatabaseTest, SettingsAndASecondInit) {
  // The fixture has initialised the database already, so a second Init has to fail.
  EXPECT_EQ(Corv_Arib_Satellite_Init(), ARIB_SAT_INIT_FAIL);
  uint32_t type = 0;
  ASSERT_EQ(Corv_Arib_Sat_GetScanNetworkType(&type), 0);
  // 9 is the value before any setting. Of the two values tried next, 3 is refused with 401 and 2
  // is taken over.
  EXPECT_EQ(type, 9u);
  EXPECT_EQ(Corv_Arib_Sat_SetScanNetworkType(3), 401);
  EXPECT_EQ(Corv_Arib_Sat_SetScanNetworkType(2), 0);
  ASSERT_EQ(Corv_Arib_Sat_GetScanNetworkType(&type), 0);
  EXPECT_EQ(type, 2u);
  EXPECT_EQ(Corv_Arib_Sat_GetScanNetworkType(nullptr), 401);
  EXPECT_EQ(Corv_Arib_Sat_ServiceInit(ARIB_SAT_CS, 12), 0);
  EXPECT_EQ(sCSServiceMax, 12u);
  EXPECT_EQ(Corv_Arib_Sat_JudgeCSType(6), 0);
  EXPECT_EQ(Corv_Arib_Sat_JudgeCSType(7), 1);
  EXPECT_EQ(Corv_Arib_Sat_JudgeCSType(4), -1);
}

// The request passes only a hash key, so the message shows that the TS id 0x6020 and the service
// id 0x0123 are recovered from it.
TEST_F(DatabaseTest, ATuneRequestPostsMessage40AfterStoppingAScan) {
  ASSERT_EQ(Corv_Arib_Sat_TuneChannel(0x11223344, ARIB_SAT_CS, Arib_Sat_GetHashKey(0x6020, 0x0123), 5), 0);
  ASSERT_EQ(g_selection.types, (std::vector<int32_t>{40}));
  Bytes expected(20, 0);
  const uint16_t number = 0x0123, tsid = 0x6020;
  const uint32_t window = 0x11223344;
  // The fields are copied from native variables, so the expected message is in the host's byte
  // order, unlike the big-endian file. Bytes not set here must be zero.
  std::memcpy(&expected[0], &number, 2);
  expected[2] = 5;
  std::memcpy(&expected[4], &tsid, 2);
  std::memcpy(&expected[8], &window, 4);
  expected[16] = 2;
  EXPECT_EQ(g_selection.messages[0], expected);
  EXPECT_EQ(g_selection.scan_suspends, 1);
  g_selection.send_result = 401;
  EXPECT_EQ(Corv_Arib_Sat_TuneChannel(0, ARIB_SAT_BS, 1, 0), 0) << "a refused post is only logged";
}

int Console(const std::string& line) { return Debug_Online_Server_RunLine(line.c_str()); }

TEST_F(DatabaseTest, TheDebugCommandAddsDeletesAndFlushesOnTheBsBackupTable) {
  basetest::RegisterToolkit();
  // Drops events left from before, so the list compared below holds only what this test caused.
  basetest::g_events.Clear();
  EXPECT_EQ(Console("sat add 0x4010 0x99"), 0);
  auto backup = Table(BS_ServiceHash_backup);
  ASSERT_EQ(backup.size(), 1u);
  EXPECT_EQ(backup[0].serviceid, 0x99);
  EXPECT_EQ(backup[0].phychan, 31);
  EXPECT_EQ(backup[0].frequency, 0x4010u);
  EXPECT_EQ(Name(backup[0].networkname, backup[0].networknamelen).size(), 6u);
  // Taken while the added record is still in the table, so the deletion must bring the number down
  // by exactly one.
  const unsigned long atoms = k_mem_chunk_get_atoms_in_use(MemChunk_BSCS_backup);
  EXPECT_EQ(Console("sat del 0x4010 0x99"), 0);
  EXPECT_TRUE(Table(BS_ServiceHash_backup).empty());
  EXPECT_EQ(k_mem_chunk_get_atoms_in_use(MemChunk_BSCS_backup), atoms - 1) << "the deleted record's atom";
  // Deleting the same service again finds nothing and returns -1. It also sends no event: the list
  // below has one entry for the add and one for the first delete.
  EXPECT_EQ(Console("sat del 0x4010 0x99"), -1);
  std::vector<uint32_t> changes;
  for (const auto& e : basetest::g_events.Of(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX)) changes.push_back(e.words[0]);
  EXPECT_EQ(changes, (std::vector<uint32_t>{1, 2}));

  // With the flag the live table is written.
  EXPECT_EQ(Console("sat add 0x4010 0x9A 1"), 0);
  // The added service went to the backup table and the live one is empty, so the file written from
  // it holds only a count of 0.
  EXPECT_EQ(FileOf(kBS), Bytes(4, 0));
  // Any value other than 0xFFFF would do; it lets the next check show that the flush really reset
  // the version.
  nit_version = 5;
  EXPECT_EQ(Console("sat flush"), 0);
  EXPECT_EQ(nit_version, static_cast<int16_t>(0xFFFF));
  EXPECT_EQ(Console("sat show"), 0);
  EXPECT_EQ(Console("sat"), -1);
  EXPECT_EQ(Console("sat add 1"), -1);
  EXPECT_EQ(Console("sat bogus 1 2"), -1);
  // Takes the callback out again, so it does not outlive this test.
  Corv_Arib_BaseRegistercallback(nullptr);
}

// Queries on one thread while another reloads and saves: each query sees a whole table.
TEST_F(DatabaseTest, QueriesSeeWholeTablesWhileAnotherThreadReloads) {
  std::vector<AribSatService> records;
  // Ids 1 to 40 spread over the four TSs 0x4010 to 0x4013, so order by id is not order by TS.
  // After sorting, element i must hold id i + 1.
  for (uint16_t i = 1; i <= 40; i++) records.push_back(Service(static_cast<uint16_t>(0x4010 + i % 4), i));
  PutLive(ARIB_SAT_BS, records);
  // The reloader reads the file from its first round on, so it has to exist before the thread
  // starts.
  ASSERT_EQ(Corv_Arib_Sat_SaveBSServices(0), 0);
  std::atomic<bool> stop{false};
  std::thread reloader([&] {
    for (int i = 0; i < 200; i++) {
      Corv_Arib_Sat_ReloadBSServices();
      Corv_Arib_Sat_SaveBSServices(0);
    }
    stop = true;
  });
  // Failures are counted rather than asserted inside the loop: a fatal assertion would leave the
  // test before join, and destroying a joinable std::thread ends the program.
  int bad = 0;
  while (!stop) {
    AribSatServiceSummary out[64];
    // Set above the 40 services, so a query that returns too many records shows as well as one
    // that returns too few.
    uint32_t count = 64;
    if (Corv_Arib_Sat_GetServices(ARIB_SAT_BS, out, &count) != 0 || count != 40) bad++;
    for (uint32_t i = 0; i < count; i++)
      if (out[i].serviceid != i + 1) bad++;
  }
  reloader.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(AribSat_BSCSChunk, 40u);
}

}  // namespace
}  // namespace sattest
