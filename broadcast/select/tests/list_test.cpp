// The terrestrial service list: clearing, counting, searching, sorting, the channel checks, the
// accessors of the current selection, the print-out, branch numbers and channel relocation.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "select_testutil.h"

namespace seltest {
namespace {

// Runs the list functions directly on two shared globals, the record table gServiceList and the
// selection state gSelMngInfo, and compares return codes and records; no test here starts the
// board or waits for a table. A test first puts records in the list, mostly through Fill, then
// writes state, kind and current record into gSelMngInfo by hand where the answer depends on them.
// Tests that go on after such a state replace it with a fresh SelMngInfo. The BranchNumbers tests
// add a scan area in SetUp and check functions that rewrite many records at once, so they look at
// the records left alone as well as at the changed ones.
class ServiceList : public SelTest {};

TEST_F(ServiceList, ClearingTheWholeListMarksEveryRecordUnused) {
  // Leaves no byte zero beforehand, so the comparison below shows that the clear wrote the whole
  // of every record.
  std::memset(gServiceList, 0xAB, 768 * sizeof(ServiceListInfo));
  _selArib_InitServiceList(nullptr);
  // Built with memset because memcmp also compares padding, which an initialiser need not set. An
  // unused record is zero apart from its service type.
  ServiceListInfo unused;
  std::memset(&unused, 0, sizeof unused);
  unused.service_type = ARIB_SERVICE_UNUSED;
  // 70656 / 768 gives 92 bytes a record, so a field that changes the record's size fails here.
  EXPECT_EQ(sizeof(ServiceListInfo) * 768, 70656u);
  for (int i = 0; i < 768; i++) ASSERT_EQ(std::memcmp(&gServiceList[i], &unused, sizeof unused), 0) << i;
  EXPECT_EQ(_selArib_GetAllServiceNum(), 0);
  ServiceListGroupOut group = {};
  EXPECT_EQ(_selArib_GetServiceGrp(&group), gServiceList);
  // The group's count is the room in the table, 768, and not the number of services, which was 0
  // just above.
  EXPECT_EQ(group.count, 768u);
}

TEST_F(ServiceList, CountsServicesAndRunsOfPhysicalChannels) {
  // Channels stand in the order 13, 13, 20, 13. That makes three runs, so the channel count is 3
  // although two different channels occur.
  Fill({Record(13, 1, 0x400, 11), Record(13, 1, 0x401, 12), Record(20, 2, 0x408, 21), Record(13, 3, 0x410, 31)});
  EXPECT_EQ(_selArib_GetAllServiceNum(), 4);
  EXPECT_EQ(_selArib_GetAllPhyChanNum(), 3);
  // An unused first record empties the list for every search.
  _selArib_InitServiceList(&gServiceList[0]);
  // Recounts after the change. Records 1 to 3 are still filled, yet the count is 0 because it ends
  // at the first unused record.
  _selArib_SetAllServiceNum();
  EXPECT_EQ(_selArib_GetAllServiceNum(), 0);
  const uint16_t sid = 0x401;
  EXPECT_EQ(_selArib_FindServiceList(SEL_FIND_SERVICE_ID, &sid), nullptr);
}

TEST_F(ServiceList, SearchesByEachKey) {
  // Records 0 and 1 share channel, TS and number and differ in service id and branch. A search
  // that ignored those would stop at record 0 instead of 1.
  Fill({Record(13, 0x10, 0x400, 11), Record(13, 0x10, 0x401, 11, 1), Record(20, 0x20, 0x408, 21, 0, 2, 0x7FE1)});
  const SelChannelKey channel = {11, 1, 0};
  const uint16_t sid = 0x408;
  const SelNetworkKey network = {0x7FE1, 0x20};
  const SelServiceKey service = {0x7FE0, 0x10, 0x401};
  EXPECT_EQ(_selArib_FindServiceList(SEL_FIND_CHANNEL, &channel), &gServiceList[1]);
  EXPECT_EQ(_selArib_FindServiceList(SEL_FIND_SERVICE_ID, &sid), &gServiceList[2]);
  EXPECT_EQ(_selArib_FindServiceList(SEL_FIND_NETWORK, &network), &gServiceList[2]);
  EXPECT_EQ(_selArib_FindServiceList(SEL_FIND_SERVICE, &service), &gServiceList[1]);
  // Service 0x408 is in the list, so the null comes from the unknown kind 4. A null key gives the
  // same answer.
  EXPECT_EQ(_selArib_FindServiceList(4, &sid), nullptr);
  EXPECT_EQ(_selArib_FindServiceList(SEL_FIND_SERVICE_ID, nullptr), nullptr);
  SelChannelKey found = {};
  EXPECT_EQ(_selArib_ChgChannel(0x7FE0, 0x10, 0x401, &found), 0);
  EXPECT_EQ(found.chan_3digit_num, 11);
  EXPECT_EQ(found.branch_num, 1);
  EXPECT_EQ(_selArib_ChgChannel(0x7FE0, 0x10, 0x999, &found), 1);
  uint16_t type = 0;
  EXPECT_EQ(_selArib_GetServiceType(20, 0x408, &type), 0);
  EXPECT_EQ(type, 1);
  // Service 0x408 exists, but on channel 20: channel and service id have to match in the same
  // record.
  EXPECT_EQ(_selArib_GetServiceType(13, 0x408, &type), 1);
  EXPECT_EQ(_selArib_CheckNwStruct(&network), ARIB_SEL_SUCCESS);
  // Network 0x7FE1 and TS 0x10 both occur, in different records. The pair must be found in one.
  const SelNetworkKey other = {0x7FE1, 0x10};
  EXPECT_EQ(_selArib_CheckNwStruct(&other), ARIB_SEL_NOT_IN_LIST);
  EXPECT_EQ(_selArib_GetPhysicalChanFromTsId(0x20), 20);
  // An unknown TS gives 0 here, while _selArib_GetPhysicalChan answers -1 when it has no channel.
  EXPECT_EQ(_selArib_GetPhysicalChanFromTsId(0x30), 0);
  EXPECT_EQ(Corv_Base_GetPhyFromServiceID(0x10408), 20) << "the id is cut to 16 bits";
}

TEST_F(ServiceList, TheChannelCheckRefusesImpossibleNumbers) {
  Fill({Record(13, 1, 0x400, 11)});
  // The list holds 11-0 alone, and that alone gives 600. The rest give 606 whether the number is
  // missing or just the branch, as in 11-1, so a caller can't tell the reasons apart.
  struct Case {
    uint16_t number;
    uint8_t branch;
    int result;
  } cases[] = {{729, 0, 606}, {10, 0, 606}, {19, 0, 606}, {11, 10, 606}, {11, 0, 600}, {11, 1, 606}, {728, 0, 606},
               {12, 0, 606}};
  for (const Case& c : cases) {
    const SelChannelKey key = {c.number, c.branch, 0};
    EXPECT_EQ(_selArib_CheckChanStruct(&key), c.result) << c.number << "-" << int(c.branch);
  }
  EXPECT_EQ(_selArib_CheckChanStruct(nullptr), ARIB_SEL_NULL_POINTER);
}

TEST_F(ServiceList, BranchesOfANumberStopAtNine) {
  std::vector<ServiceListInfo> records;
  // Ten branches, 0 to 9, for a buffer that takes nine.
  for (uint8_t b = 0; b < 10; b++) records.push_back(Record(13, 1, static_cast<uint16_t>(0x400 + b), 11, b));
  Fill(records);
  uint8_t branches[9] = {};
  // Starts at -1 to show that the count is written even when the call reports a small buffer.
  int16_t count = -1;
  // The first nine branches are delivered all the same. The count is what was stored, 9, and not
  // the ten that exist.
  EXPECT_EQ(_selArib_GetSubChannel(11, 0, branches, &count), ARIB_SEL_SMALL_BUFFER);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(branches[8], 8);
  // Moves the tenth record to number 12. Nine branches remain on 11, which just fit, and the same
  // count now comes with success.
  gServiceList[9].chan_3digit_num = 12;
  const SelChannelKey key = {11, 0, 0};
  EXPECT_EQ(Corv_Base_SELGetSubChannel(key, branches, &count), ARIB_SEL_SUCCESS);
  EXPECT_EQ(count, 9);
  // Not while a scan runs; an empty list says so.
  gSelMngInfo.fSelState = SEL_STAT_TUNE;
  gSelMngInfo.fTuneType = SEL_KIND_AUTO_SCAN;
  EXPECT_EQ(_selArib_GetSubChannel(11, 0, branches, &count), ARIB_SEL_FAIL);
  // The scan state goes first, so that the answer below comes from the empty list and not from the
  // scan.
  gSelMngInfo = SelMngInfo();
  _selArib_InitServiceList(nullptr);
  EXPECT_EQ(_selArib_GetSubChannel(11, 0, branches, &count), ARIB_SEL_LIST_EMPTY);
}

TEST_F(ServiceList, SortsByNumberThenBranch) {
  ServiceListInfo two[2] = {Record(13, 1, 0x400, 11, 1), Record(13, 1, 0x401, 11, 0)};
  // 11-1 stands before 11-0 and stays there, so a caller can't rely on branch order in a list of
  // two.
  _selArib_SortServiceList(4, two, 2);
  EXPECT_EQ(two[0].branch_num, 1) << "a pair of equal numbers stays as it is";
  // 11-2, 11-0, 3-1 becomes 3-1, 11-0, 11-2: the number decides first, so branch 1 of 3 goes ahead
  // of branch 0 of 11.
  ServiceListInfo three[3] = {Record(13, 1, 0x400, 11, 2), Record(13, 1, 0x401, 11, 0), Record(13, 1, 0x402, 3, 1)};
  _selArib_SortServiceList(4, three, 3);
  EXPECT_EQ(three[0].chan_3digit_num, 3);
  EXPECT_EQ(three[1].branch_num, 0);
  EXPECT_EQ(three[2].branch_num, 2);
}

TEST_F(ServiceList, AreaCodesOfAllServices) {
  // The area code is the service id shifted right by 10. These ids give 5, 7 and 5, two different
  // codes from three services.
  Fill({Record(13, 1, 5 << 10, 11), Record(13, 1, 7 << 10, 12), Record(13, 1, (5 << 10) | 1, 13)});
  uint16_t codes[4] = {};
  uint16_t count = 2;
  // The count goes in as room and comes out as the number of codes. Room for exactly the two codes
  // is refused with 3; room for three succeeds.
  EXPECT_EQ(_selArib_GetAreaCodeInAllService(codes, &count), 3);
  EXPECT_EQ(count, 2);
  count = 3;
  EXPECT_EQ(_selArib_GetAreaCodeInAllService(codes, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(codes[0], 5);
  EXPECT_EQ(codes[1], 7);
  // Code 7 came from this record alone, so one code is left.
  gServiceList[1].service_type = 0xA4;
  // Set again before the call, because the call before left its result, 2, in it.
  count = 4;
  EXPECT_EQ(_selArib_GetAreaCodeInAllService(codes, &count), 0);
  EXPECT_EQ(count, 1) << "engineering services never count";
  EXPECT_EQ(_selArib_GetAreaCodeInAllService(nullptr, &count), 2);
  // Through the base library's hook: 32-bit room and count, 0 on success.
  uint32_t wide = 4;
  EXPECT_EQ(Base_Sel().GetAreaCodeInAllService(codes, &wide), 0);
  EXPECT_EQ(wide, 1u);
}

TEST_F(ServiceList, TheCurrentSelectionThroughTheAccessorsAndTheBaseHooks) {
  Fill({Record(13, 0x10, 0x400, 11, 2)});
  uint16_t net = 1, onid = 1, tsid = 1;
  EXPECT_EQ(_selArib_GetPhysicalChan(), -1);
  // The internal call returns 1 when nothing is known and 0 on success. The base hook turns this
  // round: 0 for nothing known, 1 for known.
  EXPECT_EQ(_selArib_GetChanInfo(&net, &onid, &tsid), 1);
  EXPECT_EQ(Base_Sel().GetChanInfo(&net, &onid, &tsid), 0) << "the base library's \"none known\"";
  gSelMngInfo.fSelState = SEL_STAT_TUNE_FINISH;
  gSelMngInfo.fTuneType = SEL_KIND_NORMAL;
  // Points into the list itself, so channel 13 and service 0x400 below are read from record 0.
  gSelMngInfo.fCurService = &gServiceList[0];
  EXPECT_EQ(Base_Sel().GetPhysicalChan(), 13);
  EXPECT_EQ(Base_Sel().GetServiceId(), 0x400);
  EXPECT_EQ(Base_Sel().GetChanInfo(&net, &onid, &tsid), 1);
  EXPECT_EQ(tsid, 0x10);
  const uint16_t sid = 0x400;
  EXPECT_EQ(Base_Sel().FindServiceList(SEL_FIND_SERVICE_ID, &sid), &gServiceList[0]);
  SelChannelKey key = {};
  EXPECT_EQ(_selArib_GetCurrentChanInfo(&key), ARIB_SEL_SUCCESS);
  EXPECT_EQ(key.branch_num, 2);
  // The third argument receives the service id, not a network id; net is merely reused for it.
  EXPECT_EQ(_selArib_GetChannel(&onid, &tsid, &net), 0);
  EXPECT_EQ(net, 0x400);
  // During a scan the channel being scanned and the NIT's ids, even without a service.
  gSelMngInfo.fCurService = nullptr;
  gSelMngInfo.fSelState = SEL_STAT_TUNE;
  gSelMngInfo.fTuneType = SEL_KIND_MANUAL_SCAN;
  gSelMngInfo.u.scan.fScanPhyChan = 27;
  gSelMngInfo.u.scan.fScanTsId = 0x77;
  EXPECT_EQ(_selArib_GetPhysicalChan(), 27);
  EXPECT_EQ(_selArib_GetChanInfo(&net, &onid, &tsid), 0);
  EXPECT_EQ(tsid, 0x77);
  EXPECT_EQ(_selArib_GetCurrentChanInfo(&key), ARIB_SEL_FAIL);
  // Idle and scanning are told apart: a scan gives ARIB_SEL_FAIL above, a fresh state
  // ARIB_SEL_NOT_TUNED.
  gSelMngInfo = SelMngInfo();
  EXPECT_EQ(_selArib_GetCurrentChanInfo(&key), ARIB_SEL_NOT_TUNED);
}

TEST_F(ServiceList, SignalStrengthIsAskedOfTheTunerTable) {
  g_tuner.channels[13].strength = 77;
  // The tuner already has a channel with level 77, so the first refusal is due to the selection
  // state alone.
  g_tuner.tuned = 13;
  // Preset to 5 to show that a refused call writes 0 and leaves no old level behind.
  uint32_t level = 5;
  EXPECT_EQ(_selArib_GetSignalStrength(0, 3, &level), ARIB_SEL_NOT_TUNED);
  EXPECT_EQ(level, 0u);
  gSelMngInfo.fSelState = SEL_STAT_TUNE_FINISH;
  EXPECT_EQ(_selArib_GetSignalStrength(0, 3, &level), ARIB_SEL_SUCCESS);
  EXPECT_EQ(level, 77u);
  EXPECT_EQ(g_tuner.state_flags.back(), TUNER_INFO_STRENGTH);
  EXPECT_EQ(_selArib_GetSignalStrength(0, 5, &level), ARIB_SEL_FAIL);
  EXPECT_EQ(level, 0u);
}

TEST_F(ServiceList, TheWideAreaCodes) {
  // Area code and expected wide area code. Areas 30, 50 and 0 give 0 while 29, 49 and 52 do not,
  // so neighbouring areas can't be assumed to share a code.
  const std::pair<uint16_t, uint8_t> cases[] = {{30, 0}, {29, 1}, {23, 1}, {45, 2}, {33, 3}, {10, 4},
                                                {52, 5}, {50, 0}, {48, 6}, {49, 6}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(_selArib_GetWideAreaCode(c.first), c.second) << c.first;
}

TEST_F(ServiceList, AFullListWithoutTheTsGivesNoMatchAndNoRecord) {
  std::vector<ServiceListInfo> all;
  // Every record is in use and on TS 1, which leaves no unused record to hand back.
  for (int i = 0; i < 768; i++) all.push_back(Record(13, 1, static_cast<uint16_t>(i), 11));
  Fill(all);
  // Not null beforehand, so the null below was written by the call.
  ServiceListInfo* first = &gServiceList[0];
  EXPECT_EQ(_selArib_FindSvListSameTsIdInfo(2, &first), 0);
  EXPECT_EQ(first, nullptr);
  // All 768 records match. The count stops at 255; cut to a byte, 768 would become 0 and read as
  // no match.
  EXPECT_EQ(_selArib_FindSvListSameTsIdInfo(1, &first), 255) << "the count is a byte";
  _selArib_InitServiceList(&gServiceList[3]);
  // Without a match the pointer gives the first unused record, so a caller must judge by the count
  // and not by the pointer.
  EXPECT_EQ(_selArib_FindSvListSameTsIdInfo(2, &first), 0);
  EXPECT_EQ(first, &gServiceList[3]);
}

TEST_F(ServiceList, ServiceShowPrintsASortedCopyAndLeavesTheList) {
  Fill({Record(13, 1, 0x400, 31), Record(13, 1, 0x401, 11), Record(20, 2, 0x408, 21)});
  // A sort in place would put number 11 into record 0 and so change the current service under this
  // pointer.
  gSelMngInfo.fCurService = &gServiceList[0];
  std::vector<ServiceListInfo> before(gServiceList, gServiceList + 3);
  testing::internal::CaptureStdout();
  char base[] = "BASE", sshow[] = "sshow";
  char* argv[] = {base, sshow, nullptr};
  ASSERT_EQ(COM_Arib_DebugCommand(2, argv), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> numbers;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    const size_t at = l.find("chan_3digit_num       [");
    if (at == std::string::npos) continue;
    // The label with its bracket is 23 characters long. Extraction skips the padding before the
    // number, and the closing bracket is cut off afterwards.
    std::istringstream field(l.substr(at + 23));
    std::string n;
    field >> n;
    numbers.push_back(n.substr(0, n.find(']')));
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"11", "21", "31"})) << out;
  EXPECT_NE(out.find("Total 3"), std::string::npos);
  EXPECT_EQ(std::memcmp(before.data(), gServiceList, 3 * sizeof(ServiceListInfo)), 0);
  EXPECT_EQ(gSelMngInfo.fCurService, &gServiceList[0]);
}

// ------------------------------------------------------------------ branch numbers

class BranchNumbers : public SelTest {
 protected:
  // Local area 5, its wide area code (the set's table) and another area 9.
  void SetUp() override {
    SelTest::SetUp();
    gSelMngInfo.fSelState = SEL_STAT_TUNE;
    // The cases take area 25 as local and code 1 as its wide area.
    gSelMngInfo.u.scan.fAreaCode = 25;
    gSelMngInfo.u.scan.fWideAreaCode = _selArib_GetWideAreaCode(25);
  }
  // A record of area type `area` (service id bits 10 and up) on TS `ts`, key 3.
  static ServiceListInfo Of(uint16_t area, uint16_t ts, uint8_t branch = 7) {
    // The default branch 7 is a marker: a listed record that still shows it was not numbered.
    return Record(static_cast<uint8_t>(ts), ts, static_cast<uint16_t>(area << 10), 31, branch, 3);
  }
};

TEST_F(BranchNumbers, ScanTimeAndReScanNumbering) {
  const uint16_t L = 25, W = 1, O = 9;
  // In the second case the local TS gets 0, the listed wide one 2 and the received one 3. In the
  // re-scan the list is numbered by area first, local 0, wide 1, then the others 2 and 3 in list
  // order, and the received records keep 5. Mode 1 works this way with kind 8; with kind 7 it
  // gives the scan-time result.
  struct Case {
    const char* name;
    uint32_t kind;
    uint8_t mode;
    std::vector<uint16_t> list;  // areas of the existing TSs, in list order
    uint16_t received;
    uint8_t received_branch;
    std::vector<uint8_t> list_after;
    uint8_t received_after;
  } cases[] = {
      {"local received; a wide and an other TS", 7, 0, {W, O}, L, 0, {0, 1}, 0},
      {"wide received; local then wide", 7, 0, {L, W}, W, 0, {0, 2}, 3},
      {"wide received; wide then local", 7, 0, {W, L}, W, 0, {1, 0}, 2},
      {"wide received; only a local", 7, 0, {L}, W, 0, {0}, 1},
      {"other received; only a local", 7, 0, {L}, O, 1, {0}, 1},
      {"other received; only a wide", 8, 0, {W}, O, 1, {0}, 1},
      {"re-scan of a manual scan", 8, 1, {O, W, L, O}, L, 5, {2, 1, 0, 3}, 5},
      {"auto scan with mode 1 numbers at scan time", 7, 1, {W}, O, 1, {0}, 1},
      {"no numbering in a normal tune", 1, 0, {W, L}, W, 4, {7, 7}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gSelMngInfo.fTuneType = c.kind;
    _selArib_InitServiceList(nullptr);
    std::vector<ServiceListInfo> list;
    // Listed TSs count up from 20 and the received one is 40, so they never coincide.
    for (size_t i = 0; i < c.list.size(); i++) list.push_back(Of(c.list[i], static_cast<uint16_t>(20 + i)));
    Fill(list);
    // Two services of one TS. Both must end with the same branch, which belongs to the TS and not
    // to the service.
    ServiceListInfo received[2] = {Of(c.received, 40, c.received_branch), Of(c.received, 40, c.received_branch)};
    _selArib_SetBranchNumber(received, 2, c.mode);
    std::vector<uint8_t> after;
    for (size_t i = 0; i < c.list.size(); i++) after.push_back(gServiceList[i].branch_num);
    EXPECT_EQ(after, c.list_after);
    EXPECT_EQ(received[0].branch_num, c.received_after);
    EXPECT_EQ(received[1].branch_num, c.received_after);
  }
}

TEST_F(BranchNumbers, RecordsOfAnotherKeyAreLeft) {
  gSelMngInfo.fTuneType = SEL_KIND_AUTO_SCAN;
  // Area and three-digit number equal the received record's. The key, 4 against 3, is the sole
  // reason to leave it.
  ServiceListInfo other = Of(1, 20, 7);
  other.remote_control_key_id = 4;
  Fill({other});
  ServiceListInfo received = Of(1, 40, 0);
  _selArib_SetBranchNumber(&received, 1, 0);
  EXPECT_EQ(gServiceList[0].branch_num, 7);
  EXPECT_EQ(received.branch_num, 0);
}

TEST_F(BranchNumbers, RelocationMovesEveryRecordOfTheNetworkOnTheOldChannel) {
  // Records 0 and 1 match in network and channel, record 2 in the channel only and record 3 in the
  // network only.
  Fill({Record(22, 0x10, 0x400, 11, 0, 1, 0x7FE0), Record(22, 0x10, 0x401, 12, 0, 1, 0x7FE0),
        Record(22, 0x20, 0x408, 21, 0, 2, 0x7FE1), Record(30, 0x30, 0x410, 31, 0, 3, 0x7FE0)});
  // An unused record that still carries the network and the channel moves too.
  gServiceList[10] = Record(22, 0x10, 0x402, 13, 0, 1, 0x7FE0);
  gServiceList[10].service_type = ARIB_SERVICE_UNUSED;
  // Nothing of the network is on channel 40, which gives 1. The arguments are old network, old
  // channel, new channel, new network, new TS.
  EXPECT_EQ(Corv_Base_UpdatePhysicalNum(0x7FE0, 40, 35, 0x7FE5, 0x50), 1);
  EXPECT_EQ(Corv_Base_UpdatePhysicalNum(0x7FE0, 22, 35, 0x7FE5, 0x50), 0);
  for (int i : {0, 1, 10}) {
    EXPECT_EQ(gServiceList[i].chan_physical_num, 35) << i;
    EXPECT_EQ(gServiceList[i].network_id, 0x7FE5) << i;
    EXPECT_EQ(gServiceList[i].ts_id, 0x50) << i;
  }
  EXPECT_EQ(gServiceList[2].chan_physical_num, 22) << "another network";
  EXPECT_EQ(gServiceList[3].chan_physical_num, 30);
}

}  // namespace
}  // namespace seltest
