// Channel queries and data notifications: the identifiers and names of a channel from the channel
// tables and the service stores (indexes checked before the entry is read), the broadcaster and
// affiliates of the current satellite service from the base library, the steps of the
// all-service collection with the wait of its last step on a manual clock, and the data-receiving
// indicator.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "ttk_audiowin_fakes.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

// The collection test runs its last step on a worker thread, so the callback can append from
// there; each access to gRaised in this program takes this lock.
std::mutex gRaisedMutex;
std::vector<std::string> gRaised;

// Turns a UI notification into one line of text in the awfake call list, so that a test can check
// its order against the other recorded calls. An EPG update prints its four flags as digits in the
// order all, ISDB-T, BS, CS: "EPG 0110" means that terrestrial and BS are done, while CS and the
// whole are not.
void Recorder(uint32_t reason, TTK_UIParam* param) {
  char line[64];
  // param is read for this reason alone; any other reason is recorded by its number without
  // touching it.
  if (reason == _EPG_UPDATE_) {
    std::snprintf(line, sizeof line, "EPG %u%u%u%u", param->EPGUpdate.all_done, param->EPGUpdate.isdbt_done,
                  param->EPGUpdate.bs_done, param->EPGUpdate.cs_done);
  } else {
    std::snprintf(line, sizeof line, "reason %u", reason);
  }
  std::lock_guard<std::mutex> lock(gRaisedMutex);
  gRaised.emplace_back(line);
  awfake::Record("%s", line);
}

ServiceListInfo gLoadedMark;

// Copies the text without its terminator, so a name of 20 characters can fill a 20-byte field to
// the last byte. Shorter names end in zeros only because the records are value-initialised first.
// The length is not checked against the field, so the text must fit.
void SetName(uint8_t* field, const char* text) { std::memcpy(field, text, std::strlen(text)); }

// The code under test keeps its state in globals (sysInfo, gServiceList, gAribBit,
// bEPGUpdate_Status), so both SetUp and TearDown put them back. A new test that touches another
// global must restore that one too.
class ChanQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&sysInfo, 0, sizeof sysInfo);
    std::memset(bEPGUpdate_Status, 0, sizeof bEPGUpdate_Status);
    awfake::Reset();
    Corv_Ttk_SYS_InstallUICallback(Recorder);  // once for the program; later calls are refused
    {
      std::lock_guard<std::mutex> lock(gRaisedMutex);
      gRaised.clear();
    }
    gServiceList = &gLoadedMark;
    std::memset(&gAribBit, 0, sizeof gAribBit);
  }
  void TearDown() override {
    // The handler would otherwise outlive the test, and the indicator test needs to start with
    // none installed to get its first answer of 1.
    Corv_Ttk_Data_InsallBMLDataReceveLogoHandler(nullptr);
    gServiceList = nullptr;
    std::memset(&gAribBit, 0, sizeof gAribBit);
    std::memset(bEPGUpdate_Status, 0, sizeof bEPGUpdate_Status);
    awfake::Reset();
    std::memset(&sysInfo, 0, sizeof sysInfo);
  }
  static TTK_ChanStruct Chan(uint32_t type, uint32_t index) {
    TTK_ChanStruct c = {};
    c.ChanType = type;
    c.ProgIndex = index;
    return c;
  }
};

TEST_F(ChanQueryTest, ChanInfoOfATerrestrialChannel) {
  sysInfo.AirChanTotal = 3;
  // Entry 3 with a total of 3 is the last valid one: the tables count from 1 and the total is
  // itself a usable index.
  TTK_ChanEntry& e = sysInfo.AirChan[3];
  e.ts_id = 0x7FE0;
  e.network_id = 0x7FE1;
  e.ChanNo = 27;
  e.FineTune = 0x12345678;
  e.remote_control_key_id = 4;
  e.rate_type = 2;
  e.service_id = 0x0400;
  e.service_type = 0xC0;
  e.original_network_id = 0x7FE2;
  e.keynum = 41;
  e.branch_num = 1;
  e.area_code = 0x5A5;
  e.tail = 0x77;
  TTK_ChanStruct chan = Chan(4, 3);
  TTK_ChanInfo info;
  // The 0xEE filling makes any byte that the query leaves unwritten differ from the zeroed
  // expectation below. Both records are filled with memset because memcmp also compares reserved
  // and padding bytes.
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(0u, Corv_Ttk_GetChanInfo(&chan, &info));
  TTK_ChanInfo want;
  std::memset(&want, 0, sizeof want);
  want.ts_id = 0x7FE0;
  want.network_id = 0x7FE1;
  want.chan_physical_num = 27;
  // Only the low 16 bits of FineTune reach the frequency: 0x12345678 becomes 0x5678.
  want.frequency = 0x5678;
  want.remote_control_key_id = 4;
  want.rate_type = 2;
  want.service_id = 0x0400;
  want.service_type = 0xC0;
  want.original_network_id = 0x7FE2;
  want.chan_3digit_num = 41;
  want.branch_num = 1;
  want.area_code = 0x5A5;
  want.tail = 0x77;
  EXPECT_EQ(0, std::memcmp(&want, &info, sizeof info)) << "every field, the reserved bytes zero";
}

// All refusals answer 10, but they differ in what happens to the output. A channel that is not of
// type 4 is turned away before the record is touched, whereas a type 4 channel with a bad index
// finds its record already cleared. The index 0xFFFFFFFF would pass a signed comparison with the
// total as -1.
TEST_F(ChanQueryTest, ChanInfoRefusesOtherNetworksAndIndexesOutsideTheTable) {
  sysInfo.AirChanTotal = 5;
  struct Case {
    uint32_t type, index, result;
    bool cleared;
  } cases[] = {
      {8, 1, 10, false}, {9, 1, 10, false}, {3, 1, 10, false},  // untouched
      {4, 0, 10, true},  {4, 6, 10, true},  {4, 0xFFFFFFFF, 10, true},
  };
  for (const Case& c : cases) {
    TTK_ChanStruct chan = Chan(c.type, c.index);
    TTK_ChanInfo info;
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(c.result, Corv_Ttk_GetChanInfo(&chan, &info)) << c.type << " " << c.index;
    // The first byte tells the two kinds of refusal apart: 0 when the record was cleared, 0xEE
    // when it was left alone.
    EXPECT_EQ(c.cleared ? 0 : 0xEE, reinterpret_cast<uint8_t*>(&info)[0]) << c.type << " " << c.index;
  }
  // A table count beyond the table is held at its last entry.
  sysInfo.AirChanTotal = 100000;
  // Index 200 lies well below the total of 100000, so a check against the total alone would accept
  // it. The refusal shows that the size of the table limits the index as well.
  TTK_ChanStruct chan = Chan(4, 200);
  TTK_ChanInfo info;
  EXPECT_EQ(10u, Corv_Ttk_GetChanInfo(&chan, &info));
  // The failed argument checks print their condition to standard output, which is captured here to
  // see which one fired. The text shows NULL after macro expansion, hence the ((void *)0) in the
  // expected strings.
  testing::internal::CaptureStdout();
  EXPECT_EQ(1501u, Corv_Ttk_GetChanInfo(nullptr, &info));
  EXPECT_EQ(1501u, Corv_Ttk_GetChanInfo(&chan, nullptr));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("pChanStruct != ((void *)0) failed"));
  EXPECT_NE(std::string::npos, out.find("pInfo != ((void *)0) failed"));
}

// Each network gets distinct values at its highest valid index, so a query that reads the wrong
// table or the wrong field is noticed. An index outside the table gives 10 and writes 0, while an
// unsupported type gives 1500 and leaves the output at 0xEE.
TEST_F(ChanQueryTest, IdentifiersOfEachNetworkWithTheirIndexChecks) {
  sysInfo.AirChanTotal = 2;
  sysInfo.BSChanTotal = 4;
  sysInfo.CSChanTotal = 199;
  sysInfo.AirChan[2] = TTK_ChanEntry{};
  // The third query is expected to answer network_id, here 0x13; original_network_id stays zero in
  // these entries, so reading that field would fail the test.
  sysInfo.AirChan[2].ts_id = 0x11, sysInfo.AirChan[2].service_id = 0x12, sysInfo.AirChan[2].network_id = 0x13;
  sysInfo.BSChan[4].ts_id = 0x21, sysInfo.BSChan[4].service_id = 0x22, sysInfo.BSChan[4].network_id = 0x23;
  sysInfo.CSChan[199].ts_id = 0x31, sysInfo.CSChan[199].service_id = 0x32, sysInfo.CSChan[199].network_id = 0x33;
  struct Case {
    uint32_t type, index, result;
    uint16_t ts, service, network;
  } cases[] = {
      {4, 2, 0, 0x11, 0x12, 0x13},   {8, 4, 0, 0x21, 0x22, 0x23},   {9, 199, 0, 0x31, 0x32, 0x33},
      {4, 0, 10, 0, 0, 0},           {4, 3, 10, 0, 0, 0},           {8, 5, 10, 0, 0, 0},
      {9, 200, 10, 0, 0, 0},         {3, 1, 1500, 0xEE, 0xEE, 0xEE}, {6, 1, 1500, 0xEE, 0xEE, 0xEE},
  };
  for (const Case& c : cases) {
    TTK_ChanStruct chan = Chan(c.type, c.index);
    uint16_t ts = 0xEE, service = 0xEE, network = 0xEE;
    EXPECT_EQ(c.result, Corv_Ttk_Get_TSID(&chan, &ts)) << c.type << " " << c.index;
    EXPECT_EQ(c.result, Corv_Ttk_Get_ServiceID(&chan, &service)) << c.type << " " << c.index;
    EXPECT_EQ(c.result, Corv_Ttk_Get_OriNetWorkID(&chan, &network)) << c.type << " " << c.index;
    EXPECT_EQ(c.ts, ts) << c.type << " " << c.index;
    EXPECT_EQ(c.service, service) << c.type << " " << c.index;
    EXPECT_EQ(c.network, network) << c.type << " " << c.index;
  }
  testing::internal::CaptureStdout();
  TTK_ChanStruct chan = Chan(4, 2);
  uint16_t id = 0;
  // In these three queries a null channel and a null output share one check and one code, 25,
  // unlike the 1501 of Corv_Ttk_GetChanInfo.
  EXPECT_EQ(25u, Corv_Ttk_Get_TSID(nullptr, &id));
  EXPECT_EQ(25u, Corv_Ttk_Get_ServiceID(&chan, nullptr));
  EXPECT_EQ(25u, Corv_Ttk_Get_OriNetWorkID(&chan, nullptr));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("(pChanStruct != ((void *)0)) && (pTSID != ((void *)0)) failed"));
  EXPECT_NE(std::string::npos, out.find("(pChanStruct != ((void *)0)) && (pOriNetWorkID != ((void *)0)) failed"));
}

// Adds channels whose names can be found and channels whose service number has no record.
// Terrestrial and BS have one of each, at indexes 1 and 2; CS has a single channel, whose record
// lacks the SDT flag.
class ChanNameTest : public ChanQueryTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because it zeroes the tables that the following lines
    // fill.
    ChanQueryTest::SetUp();
    sysInfo.AirChanTotal = 2;
    sysInfo.AirChan[1].service_id = 0x400;
    sysInfo.AirChan[2].service_id = 0x999;  // not in the service list
    ServiceListInfo r = {};
    r.service_id = 0x400;
    SetName(r.ts_name, "TS-NAME-OF-20-BYTES!");
    SetName(r.network_name, "NETWORK-NAME-20BYTES");
    SetName(r.service_name, "SERVICE");
    awfake::Store().list.push_back(r);
    sysInfo.BSChanTotal = 2;
    sysInfo.BSChan[1].service_id = 141;
    sysInfo.BSChan[2].service_id = 191;  // not among the satellite services
    AribSatService bs = {};
    bs.serviceid = 141;
    bs.valid = ARIB_SAT_FROM_NIT | ARIB_SAT_FROM_SDT;
    SetName(bs.networkname, "BS-NETWORK");
    SetName(bs.providername, "BS-TS");
    SetName(bs.servicename, "A-SERVICE-NAME-OF-25");  // the stored 20 of a name 25 long
    // The length exceeds the 20 bytes stored, so the query must cap it: the expected name is the
    // 20 stored characters and not 25.
    bs.servicenamelen = 25;
    awfake::Store().sat[0].push_back(bs);
    sysInfo.CSChanTotal = 1;
    sysInfo.CSChan[1].service_id = 300;
    AribSatService cs = {};
    cs.serviceid = 300;
    // Without the SDT flag the channel name is still returned, but it is reported as not valid.
    cs.valid = ARIB_SAT_FROM_NIT;  // no SDT yet
    SetName(cs.servicename, "CS-SVC-XYZ");
    // The length cuts the stored text short: of "CS-SVC-XYZ" only the first 6 characters,
    // "CS-SVC", are expected.
    cs.servicenamelen = 6;
    awfake::Store().sat[1].push_back(cs);
  }
};

// The codes separate the causes. Terrestrial answers 8 both for a bad index and for a service
// missing from the list. BS answers 8 for a bad index and 9 for a service without a record,
// whereas CS index 2, beyond its total of 1, answers 9. Type 7 is refused with 1500, yet the
// buffer is cleared there too.
TEST_F(ChanNameTest, NamesByNetwork) {
  struct Case {
    uint32_t type, index;
    uint32_t ts_result, network_result, chan_result;
    const char *ts, *network, *chan;
    uint8_t valid;
  } cases[] = {
      {4, 1, 0, 0, 0, "TS-NAME-OF-20-BYTES!", "NETWORK-NAME-20BYTES", "SERVICE", 1},
      {4, 2, 8, 8, 8, "", "", "", 0},  // missing from the service list
      {4, 0, 8, 8, 8, "", "", "", 0},
      {4, 3, 8, 8, 8, "", "", "", 0},
      {8, 1, 0, 0, 0, "BS-TS", "BS-NETWORK", "A-SERVICE-NAME-OF-25", 1},
      {8, 2, 9, 9, 9, "", "", "", 0},  // not a satellite service
      {8, 3, 8, 8, 8, "", "", "", 0},
      {9, 1, 0, 0, 0, "", "", "CS-SVC", 0},
      {9, 2, 9, 9, 9, "", "", "", 0},
      {3, 1, 8, 8, 8, "", "", "", 0},
      {0, 1, 8, 8, 8, "", "", "", 0},
      {7, 1, 1500, 1500, 1500, "", "", "", 0},
  };
  for (const Case& c : cases) {
    TTK_ChanStruct chan = Chan(c.type, c.index);
    char buffer[32];
    // Filling with 'x' first exposes any byte that is not cleared, both on failure and behind a
    // short name.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(c.ts_result, Corv_Ttk_GetTSName(&chan, buffer, sizeof buffer)) << c.type << " " << c.index;
    EXPECT_EQ(std::string(c.ts), std::string(buffer)) << c.type << " " << c.index;
    // Compares everything behind the name with zeros: a name of 20 characters in the 32-byte
    // buffer leaves 12 bytes to check.
    EXPECT_EQ(std::string(sizeof buffer - std::strlen(c.ts), '\0'),
              std::string(buffer + std::strlen(c.ts), sizeof buffer - std::strlen(c.ts)))
        << "the whole buffer is cleared";
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(c.network_result, Corv_Ttk_GetNetworkName(&chan, buffer, sizeof buffer)) << c.type << " " << c.index;
    EXPECT_EQ(std::string(c.network), std::string(buffer)) << c.type << " " << c.index;
    std::memset(buffer, 'x', sizeof buffer);
    // No row expects 0xEE, so the query has to write the flag even when it fails.
    uint8_t valid = 0xEE;
    EXPECT_EQ(c.chan_result, Corv_Ttk_GetChanName(&chan, buffer, sizeof buffer, &valid)) << c.type << " " << c.index;
    EXPECT_EQ(std::string(c.chan), std::string(buffer)) << c.type << " " << c.index;
    EXPECT_EQ(c.valid, valid) << c.type << " " << c.index;
  }
}

// A name takes up to 20 bytes and needs one more for the terminator. The length argument decides,
// not the real size: the same 21-byte array is refused when passed as 20 and accepted when passed
// as 21.
TEST_F(ChanNameTest, BufferOf21BytesIsTheLeast) {
  TTK_ChanStruct chan = Chan(4, 1);
  char buffer[21];
  std::memset(buffer, 'x', sizeof buffer);
  testing::internal::CaptureStdout();
  EXPECT_EQ(1503u, Corv_Ttk_GetTSName(&chan, buffer, 20));
  EXPECT_EQ(1503u, Corv_Ttk_GetNetworkName(&chan, buffer, 20));
  uint8_t valid = 0;
  EXPECT_EQ(1503u, Corv_Ttk_GetChanName(&chan, buffer, 20, &valid));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("BufLen > 20 failed"));
  EXPECT_EQ('x', buffer[0]) << "a refused buffer is not touched";
  EXPECT_EQ(0u, Corv_Ttk_GetTSName(&chan, buffer, 21));
  EXPECT_EQ(std::string("TS-NAME-OF-20-BYTES!"), std::string(buffer, 20));
  EXPECT_EQ('\0', buffer[20]);
}

// A null channel or buffer gives 25, but a null validity flag and a list that is not loaded give
// 1501.
TEST_F(ChanNameTest, NullArgumentsAndAListNotLoaded) {
  TTK_ChanStruct chan = Chan(4, 1);
  char buffer[32];
  uint8_t valid = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(25u, Corv_Ttk_GetTSName(nullptr, buffer, sizeof buffer));
  EXPECT_EQ(25u, Corv_Ttk_GetNetworkName(&chan, nullptr, sizeof buffer));
  EXPECT_EQ(25u, Corv_Ttk_GetChanName(&chan, nullptr, sizeof buffer, &valid));
  EXPECT_EQ(1501u, Corv_Ttk_GetChanName(&chan, buffer, sizeof buffer, nullptr));
  // Taking the mark away makes the list count as not loaded, although the store still holds its
  // record. SetUp puts the mark back for the next test.
  gServiceList = nullptr;
  EXPECT_EQ(1501u, Corv_Ttk_GetTSName(&chan, buffer, sizeof buffer));
  EXPECT_EQ(1501u, Corv_Ttk_GetChanName(&chan, buffer, sizeof buffer, &valid));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("(pNameValid != ((void *)0)) failed"));
  EXPECT_NE(std::string::npos, out.find("gServiceList != ((void *)0) failed"));
}

// gAribBit is empty for the table of cases, so the identifiers come from the BS service number.
// Neighbouring numbers pin the limits: 109 still gives 0 and 1, while 110 gives none. CS and
// terrestrial channels get an empty list even with the number 101, and an empty list is still a
// success.
TEST_F(ChanQueryTest, AffiliatesFromTheBitOrByTheBSServiceNumber) {
  struct Case {
    uint32_t type;
    uint16_t number;
    std::vector<uint8_t> ids;
  } cases[] = {
      {8, 101, {0, 1}}, {8, 141, {2}}, {8, 211, {}}, {8, 109, {0, 1}}, {8, 110, {}},  {8, 139, {}},
      {8, 151, {5}},    {8, 161, {3}}, {8, 171, {6}}, {8, 181, {4}},   {8, 191, {}},  {8, 200, {0, 1}},
      {9, 101, {}},     {4, 101, {}},
  };
  for (const Case& c : cases) {
    sysInfo.CurrentChan = Chan(c.type, 1);
    sysInfo.CurrentChan.chan_3digit_num = c.number;
    uint8_t ids[16];
    std::memset(ids, 0xEE, sizeof ids);
    // The odd starting value proves that the count is written as 0 when there are no affiliates.
    uint32_t count = 0xEE;
    EXPECT_EQ(0u, Corv_Ttk_GetAffiliateId(ids, &count, 0)) << c.number;
    EXPECT_EQ(c.ids, std::vector<uint8_t>(ids, ids + count)) << c.type << " " << c.number;
  }
  // The BIT's own affiliates come first.
  gAribBit.entrycount = 1;
  gAribBit.broadcasters[0].affiliation_id_num = 3;
  gAribBit.broadcasters[0].affiliation_id[0] = 9;
  gAribBit.broadcasters[0].affiliation_id[1] = 8;
  gAribBit.broadcasters[0].affiliation_id[2] = 7;
  sysInfo.CurrentChan = Chan(8, 1);
  sysInfo.CurrentChan.chan_3digit_num = 101;
  uint8_t ids[16] = {};
  uint32_t count = 0;
  EXPECT_EQ(0u, Corv_Ttk_GetAffiliateId(ids, &count, 0));
  EXPECT_EQ((std::vector<uint8_t>{9, 8, 7}), std::vector<uint8_t>(ids, ids + count));
}

// BS and CS channels are looked up by their three-digit number. A BS number without a broadcaster,
// 760, fails with 1 and sets the identifier to 0; a channel that is not a satellite one also fails
// with 1 but leaves the output as it was.
TEST_F(ChanQueryTest, BroadcasterOfTheCurrentSatelliteService) {
  struct Case {
    uint32_t type;
    uint16_t number;
    uint32_t result;
    uint8_t id;
  } cases[] = {{8, 908, 0, 4}, {8, 141, 0, 2}, {8, 760, 1, 0}, {9, 100, 0, 4}, {4, 908, 1, 0xEE}, {3, 1, 1, 0xEE}};
  for (const Case& c : cases) {
    sysInfo.CurrentChan = Chan(c.type, 1);
    sysInfo.CurrentChan.chan_3digit_num = c.number;
    uint8_t id = 0xEE;
    EXPECT_EQ(c.result, Corv_Ttk_GetBroadcasterId(&id)) << c.type << " " << c.number;
    EXPECT_EQ(c.id, id) << c.type << " " << c.number;
  }
}

// Failure clears the identifier here, whatever the cause: index 2 beyond the total of 1 gives 10,
// and a BS channel gives 1, both with 0 in place of 0xEE.
TEST_F(ChanQueryTest, TerrestrialBroadcasterIsTheTsIdOfTheCurrentChannel) {
  sysInfo.AirChanTotal = 1;
  sysInfo.AirChan[1].ts_id = 0x7FE8;
  struct Case {
    uint32_t type, index, result, id;
  } cases[] = {{4, 1, 0, 0x7FE8}, {4, 2, 10, 0}, {8, 1, 1, 0}};
  for (const Case& c : cases) {
    sysInfo.CurrentChan = Chan(c.type, c.index);
    uint32_t id = 0xEE;
    EXPECT_EQ(c.result, Corv_Ttk_GetAirBroadcasterId(&id)) << c.type << " " << c.index;
    EXPECT_EQ(c.id, id) << c.type << " " << c.index;
  }
}

// Key 5 stands in entries 0, 2 and 3 and must be found at 2. Key 6 stands only in entry 4, past
// the total of 3, so it is not found and the position becomes 0. Key 0 matches entry 1, whose key
// was never set.
TEST_F(ChanQueryTest, RemoteKeyServiceIsTheFirstMatchWithinTheCount) {
  sysInfo.AirChanTotal = 3;
  sysInfo.AirChan[0].remote_control_key_id = 5;  // entry 0 is not a channel
  sysInfo.AirChan[2].remote_control_key_id = 5;
  sysInfo.AirChan[3].remote_control_key_id = 5;
  sysInfo.AirChan[4].remote_control_key_id = 6;  // beyond the count
  struct Case {
    uint8_t key;
    uint32_t result;
    uint8_t position;
  } cases[] = {{5, 0, 2}, {6, 1, 0}, {0, 0, 1}};
  for (const Case& c : cases) {
    uint8_t position = 0xEE;
    EXPECT_EQ(c.result, TTK_CFG_FindRemoteKeyService(c.key, &position)) << int(c.key);
    EXPECT_EQ(c.position, position) << int(c.key);
  }
  // With no channels even key 0 finds nothing, so entry 0, whose key is 5, and the zeroed entry 1
  // are both out of reach.
  sysInfo.AirChanTotal = 0;
  uint8_t position = 0xEE;
  EXPECT_EQ(1u, TTK_CFG_FindRemoteKeyService(0, &position));
  EXPECT_EQ(0u, position);
}

// Each call performs one step, chosen by the flags that earlier calls left in bEPGUpdate_Status,
// so the calls depend on their order. The first marks terrestrial done and starts BS, the second
// marks BS done and starts CS, and the third waits before it finishes.
TEST_F(ChanQueryTest, CollectionStepsThroughTheNetworksAndWaitsBeforeSavingTheIndex) {
  // The manual clock must be in place before the step that waits; on the real clock the test would
  // take 30 seconds.
  plat::ScopedManualClock clock;
  EXPECT_EQ(0u, TTK_Data_Check_EPGUpdateStatus());
  EXPECT_EQ((Calls{"EPG 0100", "StartCollectBSAllEitInfo"}), awfake::Calls());
  awfake::Reset();
  EXPECT_EQ(0u, TTK_Data_Check_EPGUpdateStatus());
  EXPECT_EQ((Calls{"EPG 0110", "StartCollectCSAllEitInfo"}), awfake::Calls());
  awfake::Reset();

  // The last step, on a worker: nothing happens before 30 s have passed.
  std::thread worker([] { EXPECT_EQ(0u, TTK_Data_Check_EPGUpdateStatus()); });
  // Time may move only once the worker is waiting. If it moved earlier, the worker's 30 s would
  // begin at the later time, and the two advances, 29999 + 1 ms, would not release it.
  ASSERT_TRUE(clock->WaitForWaiters(1));
  EXPECT_TRUE(awfake::Calls().empty());
  clock->AdvanceMs(29999);
  ASSERT_TRUE(clock->WaitForWaiters(1));
  EXPECT_TRUE(awfake::Calls().empty()) << "still waiting one millisecond before the time";
  clock->AdvanceMs(1);
  // Joining first ensures that the worker has recorded all its calls before the list is compared.
  worker.join();
  EXPECT_EQ((Calls{"EPG 1111", "Tuner_StartEIT 0 0", "Chan_AfterChange 0"}), awfake::Calls());
  // The bitwise AND is 1 only if the lowest bit is set in all three flags.
  EXPECT_EQ(1, bEPGUpdate_Status[0] & bEPGUpdate_Status[1] & bEPGUpdate_Status[2]);

  // With all three done a step does nothing.
  awfake::Reset();
  EXPECT_EQ(0u, TTK_Data_Check_EPGUpdateStatus());
  EXPECT_TRUE(awfake::Calls().empty());
}

// The digits read all 0, terrestrial 1, BS 0, CS 1: the step sets its own flag and passes on the
// CS flag, but the first digit stays 0 while BS is outstanding.
TEST_F(ChanQueryTest, CollectionStepCarriesTheOtherFlagsAsTheyAre) {
  bEPGUpdate_Status[2] = 1;  // CS already collected
  EXPECT_EQ(0u, TTK_Data_Check_EPGUpdateStatus());
  EXPECT_EQ((Calls{"EPG 0101", "StartCollectBSAllEitInfo"}), awfake::Calls());
}

uint32_t gLogoContext = 0;
uint8_t gLogoShow = 0;
// Stores its arguments for the test to inspect. The return value 42 differs from the 1 given when
// no handler is installed, so it shows that the handler's own answer is passed back.
uint32_t LogoHandler(uint32_t context, uint8_t show) {
  gLogoContext = context;
  gLogoShow = show;
  return 42;
}

TEST_F(ChanQueryTest, DataReceivingIndicatorGoesToTheInstalledHandler) {
  EXPECT_EQ(1u, Corv_Ttk_Data_ProcessBMLDataReceveLogo(7, 1)) << "no handler yet";
  Corv_Ttk_Data_InsallBMLDataReceveLogoHandler(LogoHandler);
  EXPECT_EQ(42u, Corv_Ttk_Data_ProcessBMLDataReceveLogo(0xABCD, 1));
  EXPECT_EQ(0xABCDu, gLogoContext);
  EXPECT_EQ(1u, gLogoShow);
  EXPECT_EQ(42u, Corv_Ttk_Data_ProcessBMLDataReceveLogo(3, 0));
  EXPECT_EQ(0u, gLogoShow);
}

}  // namespace

namespace {

// Runs the view selection over the AV layer with a display layer installed and a first view
// playing video 0x100 and audio 0x110. The tests judge the outcome by the PIDs that AV reports as
// playing.
class MultiViewTest : public ChanQueryTest {
 protected:
  void SetUp() override {
    ChanQueryTest::SetUp();
    sysInfo.CurSrcID = 113;
    ttkfake::Scripted() = ttkfake::Script{};
    ttkfake::InstallDisplayLayer();
    TTK_BG_InitServiceList();
    ASSERT_EQ(0u, TTK_AV_Init(0, 1));
    Corv_Ttk_AV_Start(0, 0x100, 0x110, 0);  // the first view plays
    // Drops the calls recorded while starting the first view, so that a test sees only those it
    // causes itself.
    ttkfake::Reset();
  }
  void TearDown() override {
    ttkfake::RemoveDisplayLayer();
    TTK_BG_InitServiceList();
    ttkfake::Scripted() = ttkfake::Script{};
    ttkfake::Reset();
    // The base teardown comes last, mirroring the set-up, where the base part ran first.
    ChanQueryTest::TearDown();
  }
  static uint32_t PlayingVideo() {
    uint32_t pid = 0;
    Corv_Ttk_AV_Arib_GetCurrentPlayingPid(TTK_AV_KIND_VIDEO, &pid);
    return pid;
  }
  static uint32_t PlayingAudio() {
    uint32_t pid = 0;
    Corv_Ttk_AV_Arib_GetCurrentPlayingPid(1, &pid);
    return pid;
  }
};

// Each pair is a PID and its MPEG stream type: 1 and 2 are video, 15 is AAC audio. Selection takes
// the last video and the first AAC audio within the count, and 0x1FFF stands for no audio. It
// returns 1 and leaves playback alone when the group has no video or its video is already playing.
TEST_F(MultiViewTest, NextGroupRestartsAVWithItsVideoAndFirstAudio) {
  struct Case {
    uint8_t count;
    std::vector<std::pair<uint16_t, uint8_t>> group;
    uint32_t result, video, audio;
  } cases[] = {
      {3, {{0x201, 2}, {0x211, 15}, {0x212, 15}}, 0, 0x201, 0x211},
      {3, {{0x201, 1}, {0x202, 2}, {0x211, 15}}, 0, 0x202, 0x211},   // the last video wins
      {2, {{0x201, 2}, {0x211, 6}}, 0, 0x201, 0x1FFF},               // no AAC audio
      {3, {{0x201, 2}, {0x211, 15}, {0x212, 15}}, 0, 0x201, 0x211},
      {1, {{0x201, 2}, {0x211, 15}}, 0, 0x201, 0x1FFF},              // the count bounds the walk
      {2, {{0x100, 2}, {0x211, 15}}, 1, 0x100, 0x110},               // the view already playing
      {1, {{0x211, 15}}, 1, 0x100, 0x110},                           // no video
      {0, {}, 1, 0x100, 0x110},                                      // not a multi-view event
  };
  for (const Case& c : cases) {
    // Goes back to the first view before each case, since a successful selection changes what is
    // playing and the refused cases expect 0x100 and 0x110.
    Corv_Ttk_AV_Start(0, 0x100, 0x110, 0);
    // The count is set apart from the list on purpose: in the fifth case it is 1 for two entries,
    // so audio 0x211 must not be reached.
    awfake::Store().group_count = c.count;
    awfake::Store().group = c.group;
    EXPECT_EQ(c.result, Corv_Ttk_MultiView_SelectNext()) << c.group.size();
    EXPECT_EQ(c.video, PlayingVideo()) << c.group.size();
    EXPECT_EQ(c.audio, PlayingAudio()) << c.group.size();
  }
}

// No group is set here, so the selection must return 1 without a single call reaching the recorded
// layer.
TEST_F(MultiViewTest, SingleViewLeavesAVAlone) {
  EXPECT_EQ(1u, Corv_Ttk_MultiView_SelectNext());
  EXPECT_TRUE(ttkfake::Calls().empty()) << ttkfake::Calls().size();
  EXPECT_EQ(0x100u, PlayingVideo());
}

}  // namespace
