// The digital tables' lookups and the terrestrial table: lookups by service id, key and 3-digit
// number over tables written here; the remote-key decision as a table of situations; the
// rebuild from a service list (TSDuck's terrestrial capture test-062 as its dump reads, the
// application's skip check, temporary services, remembered channels); single additions and
// removals.
#include <sys/stat.h>

#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Utility.h"
#include "corv_ttk_chan.h"
#include "platform/paths.h"
#include "ttk_chanphy_fakes.h"
#include "ttk_chanphy_testutil.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;
using chantest::Air;
using chantest::Sid;
using chantest::Svc;
using chantest::TablesTest;

// ------------------------------------------------------------------ lookups

class DigitalLookups : public TablesTest {
 protected:
  // The tables are filled from index 1, as entry 0 is no channel, and each total is set by hand
  // because the lookups stop at it.
  void SetUp() override {
    TablesTest::SetUp();
    // Terrestrial: 011, 021 (invalidated, branch 1), three services numbered 031 (branches 0..2),
    // the last with key 1 again. BS: 101 and 103; CS: 200 on network 6.
    Air(1, 0x0400, 11, 0, 1, 1);
    Air(2, 0x0408, 21, 1, 2, 2);
    // Only the flag goes; number, branch and service id stay, which is what lets a lookup still
    // find the entry.
    sysInfo.AirChan[2].flags &= ~TTK_CHAN_VALID;
    Air(3, 0x0410, 31, 0, 3, 1);
    Air(4, 0x0411, 31, 1, 0, 1);
    Air(5, 0x0412, 31, 2, 1, 1);
    sysInfo.AirChanTotal = 5;
    chantest::Sat(sysInfo.BSChan, 1, 101, 0x4010, 1, 4);
    chantest::Sat(sysInfo.BSChan, 2, 103, 0x4011, 192, 4);
    // A branch other than 0 shows that the lookup copies it from the entry.
    sysInfo.BSChan[2].branch_num = 7;
    sysInfo.BSChanTotal = 2;
    chantest::Sat(sysInfo.CSChan, 1, 200, 0x6020, 1, 6);
    sysInfo.CSChanTotal = 1;
  }
};

// One lookup and the record it should leave. For a lookup that fails, the type, number, branch and
// index expected are 0.
struct LookupCase {
  const char* what;
  bool by_key;  // else by service id
  uint32_t network;
  uint32_t id;
  uint32_t ret;
  uint32_t type, number, branch, index;
};

// Runs both lookups over the same tables. A terrestrial key is the remote-control key, so key 1
// matches entries 1, 4 and 5 and the lowest index wins; on the satellite networks the key is
// compared with the service id instead.
TEST_F(DigitalLookups, ByServiceIdAndByKeyFillTheRecordOfTheFirstMatch) {
  const LookupCase cases[] = {
      {"terrestrial by id", false, 0, 0x0400, 0, 4, 11, 0, 1},
      {"an invalidated entry is found", false, 0, 0x0408, 0, 4, 21, 1, 2},
      {"BS: the number is the service id, the branch the entry's", false, 1, 103, 0, 8, 103, 7, 2},
      {"CS", false, 2, 200, 0, 9, 200, 0, 1},
      {"not in that network's table", false, 1, 0x0400, 1, 0, 0, 0, 0},
      {"network 3", false, 3, 101, 1, 0, 0, 0, 0},
      {"key 1: the lower index of two", true, 0, 1, 0, 4, 11, 0, 1},
      {"key 3", true, 0, 3, 0, 4, 31, 0, 3},
      {"key 0", true, 0, 0, 1, 0, 0, 0, 0},
      {"key 13", true, 0, 13, 1, 0, 0, 0, 0},
      {"a BS key is the service id", true, 1, 101, 0, 8, 101, 0, 1},
      {"a CS key", true, 2, 200, 0, 9, 200, 0, 1},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTK_ChanStruct chan;
    // The fill makes a zero meaningful: after a failed lookup the fields can read 0 only if the
    // call cleared them.
    std::memset(&chan, 0xAB, sizeof chan);
    const uint32_t ret = c.by_key ? Corv_Ttk_Chan_Get_ChanByRctlID(c.network, c.id, &chan)
                                  : Corv_Ttk_Chan_Get_ChanByServiceID(c.network, c.id, &chan);
    EXPECT_EQ(ret, c.ret);
    EXPECT_EQ(chan.ChanType, c.type);
    EXPECT_EQ(chan.chan_3digit_num, c.number);
    EXPECT_EQ(chan.branch_num, c.branch);
    EXPECT_EQ(chan.ProgIndex, c.index);
    EXPECT_EQ(chan.ChanExt, 0u) << "cleared, found or not";
    if (c.ret == 0) {
      // The last branch stands for the satellite network 2 only, since the case with network 3
      // expects a failure and never gets here.
      const TTK_ChanEntry* table = c.network == 0 ? sysInfo.AirChan : c.network == 1 ? sysInfo.BSChan : sysInfo.CSChan;
      EXPECT_EQ(chan.serviceType, table[c.index].service_type);
      EXPECT_EQ(chan.tsid, table[c.index].ts_id);
    }
  }
  EXPECT_EQ(Corv_Ttk_Chan_Get_ChanByServiceID(0, 0x0400, nullptr), TTK_ERR_NULL);
  EXPECT_EQ(Corv_Ttk_Chan_Get_ChanByRctlID(0, 1, nullptr), TTK_ERR_NULL);
}

TEST_F(DigitalLookups, ThreeDigitNumbersOfAServiceAndServicesOfANumber) {
  // 999 is no number in the tables, so finding it again after a call shows that a failed lookup
  // leaves the output alone.
  uint32_t number = 999;
  EXPECT_EQ(Corv_Ttk_Chan_Get_3DigitNumByServiceID(0x0411, &number), 0u);
  EXPECT_EQ(number, 31u);
  number = 999;
  // 101 exists only as a BS service id, so the search through the terrestrial table must miss it.
  EXPECT_EQ(Corv_Ttk_Chan_Get_3DigitNumByServiceID(101, &number), 1u) << "terrestrial only";
  EXPECT_EQ(number, 999u);
  EXPECT_EQ(Corv_Ttk_Chan_Get_3DigitNumByServiceID(0x0400, nullptr), 1u) << "1, not 1501";

  // Three services carry 031; room for two.
  TTK_ChanStruct found[4];
  std::memset(found, 0xAB, sizeof found);
  // The count goes in as the room and comes back as the number written. With room for two of the
  // three matches the call reports TTK_ERR_TOO_SMALL but still delivers entries 3 and 4.
  uint32_t count = 2;
  EXPECT_EQ(Corv_Ttk_Chan_Get_ServicesBy3DigitNum(0, 31, found, &count), TTK_ERR_TOO_SMALL);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(found[0].ProgIndex, 3u);
  EXPECT_EQ(found[1].ProgIndex, 4u);
  EXPECT_EQ(found[1].branch_num, 1);
  EXPECT_EQ(found[2].ChanType, 0xABABABABu) << "nothing beyond the room";
  count = 4;
  EXPECT_EQ(Corv_Ttk_Chan_Get_ServicesBy3DigitNum(0, 31, found, &count), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(found[2].ProgIndex, 5u);
  EXPECT_EQ(found[2].chan_3digit_num, 31);

  // Networks 2, 4 and 8 all lead to the CS table here. An unknown network and an unknown number
  // both give 23 with a count of 0, and the zeroed output stays zero.
  struct Case {
    uint32_t network;
    uint16_t number;
    uint32_t ret, count, type;
  } cases[] = {{4, 200, 0, 1, 9}, {8, 200, 0, 1, 9}, {2, 200, 0, 1, 9}, {1, 103, 0, 1, 8},
               {3, 31, 23, 0, 0}, {0, 41, 23, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "network " << c.network << " number " << c.number);
    TTK_ChanStruct one[2] = {};
    count = 2;
    EXPECT_EQ(Corv_Ttk_Chan_Get_ServicesBy3DigitNum(c.network, c.number, one, &count), c.ret);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(one[0].ChanType, c.type);
  }
  count = 1;
  EXPECT_EQ(Corv_Ttk_Chan_Get_ServicesBy3DigitNum(0, 31, nullptr, &count), TTK_ERR_NULL);
  EXPECT_EQ(Corv_Ttk_Chan_Get_ServicesBy3DigitNum(0, 31, found, nullptr), TTK_ERR_NULL);
}

TEST_F(DigitalLookups, ATotalBeyondTheTableIsReadOnlyUpTo199) {
  // Totals restored from a broken file: the scans stop at the last entry (the sanitizer checks).
  sysInfo.AirChanTotal = 100000;
  sysInfo.BSChanTotal = 0xFFFF;
  sysInfo.CSChanTotal = 0xFFFF;
  // The id sits in the last entry, so finding it shows that the limit includes index 199 and does
  // not stop one short.
  sysInfo.BSChan[199].service_id = 0x7777;
  TTK_ChanStruct chan;
  // The terrestrial table holds no such id, so this search runs through to its limit before it
  // answers 1.
  EXPECT_EQ(Corv_Ttk_Chan_Get_ChanByServiceID(0, 0x7777, &chan), 1u);
  EXPECT_EQ(Corv_Ttk_Chan_Get_ChanByServiceID(1, 0x7777, &chan), 0u);
  EXPECT_EQ(chan.ProgIndex, 199u);
  // The same for the CS table, where a key is searched for as a service id; the lookup by 3-digit
  // number below covers a third scan loop.
  EXPECT_EQ(Corv_Ttk_Chan_Get_ChanByRctlID(2, 0x7777, &chan), 1u);
  TTK_ChanStruct many[8];
  uint32_t count = 8;
  EXPECT_EQ(Corv_Ttk_Chan_Get_ServicesBy3DigitNum(8, 0x7777, many, &count), 23u);
}

TEST_F(DigitalLookups, SatelliteServicesComeFromTheDatabase) {
  // Every third service, beginning with i = 0, gets type 2, which makes 50 of the 150 and leaves
  // 100 of type 1. The first of those is i = 1: id 102, stream 0x4010, physical channel 1 + 2 * 1
  // = 3.
  for (uint16_t i = 0; i < 150; i++) {
    AribSatServiceSummary s{};
    s.networkid = 4;
    s.tsid = static_cast<uint16_t>(0x4010 + i / 8);
    s.serviceid = static_cast<uint16_t>(101 + i);
    s.phychan = static_cast<uint8_t>(1 + 2 * (i % 12));
    s.servicetype = i % 3 == 0 ? 2 : 1;
    chanphy::Scripted().sat_services[0].push_back(s);
  }
  std::vector<AribSatService> whole(10);
  uint32_t count = 10;
  EXPECT_EQ(Corv_Ttk_Chan_Get_SatServices(4, 238, whole.data(), &count), 0u);
  // The fake database knows types 1, 2, 4 and 8. Its signed error code comes back through an
  // unsigned result, hence the cast.
  EXPECT_EQ(Corv_Ttk_Chan_Get_SatServices(3, 238, whole.data(), &count), static_cast<uint32_t>(ARIB_SAT_BAD_TYPE));

  // The buffer has room for 200, twice what may come back, so the room is not what limits the
  // first call.
  std::vector<AribSatServiceSummary> tv(200);
  count = 200;
  EXPECT_EQ(Corv_Ttk_Chan_Get_SatTVServices(1, tv.data(), &count), 0u);
  EXPECT_EQ(count, 100u) << "at most 100";
  EXPECT_EQ(tv[0].serviceid, 102) << "television services only";
  EXPECT_EQ(tv[0].tsid, 0x4010);
  EXPECT_EQ(tv[0].phychan, 3);
  EXPECT_EQ(tv[0].servicetype, 1);
  // Now the room is the limit: five records, although 100 services would match.
  count = 5;
  EXPECT_EQ(Corv_Ttk_Chan_Get_SatTVServices(1, tv.data(), &count), 0u);
  EXPECT_EQ(count, 5u) << "never beyond the caller's room";
}

// ------------------------------------------------------------------ remote keys

// Key states as text, slot 0 first: '0' free ... '7' reserved for a wide-area broadcaster.
std::string Slots(const uint8_t* keys) {
  // Slot i stands for remote key i + 1, so the character at position 4 is the state of key 5. This
  // offset runs through all the expectations on keys below.
  std::string s;
  for (int i = 0; i < 12; i++) s.push_back(static_cast<char>('0' + keys[i]));
  return s;
}
// Reads twelve characters without looking for the end, so the text must be at least that long and
// made of digits.
void SetSlots(uint8_t* keys, const char* text) {
  for (int i = 0; i < 12; i++) keys[i] = static_cast<uint8_t>(text[i] - '0');
}

TEST(RemoteKeyAreaTables, RowsOfTheAreas) {
  // Area, first row, rows as key/broadcaster pairs.
  struct Area {
    uint32_t area, first;
    const char* rows;
  } areas[] = {{1, 0, "1/0 2/1 4/2 6/3 8/4 5/5 7/6 12/8"}, {6, 28, "8/2 6/3 1/4"},
               {16, 73, "3/0 2/1 1/2 5/3 6/4 8/5 7/6"}, {17, 80, "3/0 2/1 1/2 8/3 4/4 5/5"},
               {23, 114, "9/7"}, {26, 117, "1/0"}, {33, 137, "3/0 10/6"}, {45, 174, "1/0 3/6"},
               {55, 209, "3/0 2/1 1/2 4/3 5/4 7/5 8/6"}, {61, 243, "1/0 2/1 3/2"}};
  for (const Area& a : areas) {
    // An area has no stored start: its first row is the sum of the row counts of all lower areas.
    // One wrong count therefore shifts every area after it, which the samples spread from 1 to 61
    // would show.
    uint32_t first = 0;
    for (uint32_t i = 0; i < a.area; i++) first += Region_LocalServ_Num[i];
    EXPECT_EQ(first, a.first) << a.area;
    std::string rows;
    for (uint32_t r = first; r < first + Region_LocalServ_Num[a.area]; r++)
      rows += (rows.empty() ? "" : " ") + std::to_string(Remote_Control_Key_ID[r]) + "/" +
              std::to_string(Region_broadcaster_ID[r]);
    EXPECT_EQ(rows, a.rows) << a.area;
  }
  // Area 61 starts at row 243 and has three rows, which already makes 246, so the areas after it
  // have none.
  uint32_t all = 0;
  for (uint8_t n : Region_LocalServ_Num) all += n;
  EXPECT_EQ(all, 246u);
  // The areas' own rows end at 245. Row 250 lies beyond them, so the two row tables have to be
  // longer than the counts add up to.
  EXPECT_EQ(Remote_Control_Key_ID[250], 8);
  EXPECT_EQ(Region_broadcaster_ID[250], 7);
}

// Local rows put 6 into their slots and wide-area rows put 7, but only where the local area
// reserved nothing. In the first case area 23 reserves key 9, so slot 8 becomes 6, the 4 already
// in slot 9 survives, and the wide area fills eight other slots.
TEST(RemoteKeyStates, ReservedKeysOfTheLocalAndTheWideArea) {
  struct Case {
    uint8_t local, wide;
    const char* before;
    const char* after;
  } cases[] = {
      {23, 1, "000000000400", "770777776407"},  // wide rows never overwrite a local 6; not cleared
      {33, 3, "000000000000", "776777000600"},  // 3/0 10/6 local; 2/1 1/2 5/3 6/4 4/5 of wide 3
      {62, 255, "010000000000", "010000000000"},  // no rows
  };
  for (const Case& c : cases) {
    uint8_t keys[12];
    SetSlots(keys, c.before);
    EXPECT_EQ(TTK_Data_Find_LocalReservedRMTCLID(c.local, c.wide, keys), 0u);
    EXPECT_EQ(Slots(keys), c.after) << int(c.local);
  }
  EXPECT_EQ(TTK_Data_Find_LocalReservedRMTCLID(10, 4, nullptr), TTK_ERR_NULL);
}

// Start and result are slots counted from 0, not key numbers. With start 11 and slot 11 taken, the
// search goes on at slot 0, passes the four taken ones and stops at slot 4.
TEST(RemoteKeyStates, FreeKeySearchWrapsFromItsStart) {
  struct Case {
    uint8_t start, end;
    const char* before;
    uint32_t ret;
    uint8_t found;
    const char* after;
  } cases[] = {
      {11, 12, "111100000001", 0, 4, "111150000001"},
      {2, 12, "011111111111", 0, 0, "511111111111"},
      {0, 12, "111111111111", 1, 0xEE, "111111111111"},
      {12, 12, "111110000000", 0, 5, "111115000000"},  // start at the end: only 0..start-1
      {13, 12, "000000000000", 1, 0xEE, "000000000000"},  // start beyond the end: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    uint8_t keys[12];
    SetSlots(keys, c.before);
    // No valid slot has this value, so reading it back shows that an unsuccessful search does not
    // touch the output.
    uint8_t found = 0xEE;
    // The 5 is the state written into the slot found, which is why it turns up in the expected
    // strings.
    EXPECT_EQ(TTK_Chan_LookforAvailableIndex(c.start, c.end, 5, keys, &found), c.ret);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(Slots(keys), c.after);
  }
}

class RemoteKeyDecision : public TablesTest {};

// Each case gives the key states before, the service to decide and the states after, so that both
// the key chosen and its bookkeeping are checked. Several rows also move the service that held the
// key, which is why the earlier record's key is compared too.
TEST_F(RemoteKeyDecision, AsATableOfSituations) {
  // The viewer lives in area 18 (no wide area) or, for the wide-area rows, in 10 (wide area 4).
  struct Case {
    const char* what;
    uint16_t local;
    // Digits as in Slots: 1 marks a taken key, 6 one the viewer's area reserves and 7 one reserved
    // for the wide area. In the results a local service in its own key leaves 1 and a wide-area
    // one leaves 2; other services leave 4 or 5.
    const char* before;
    std::vector<Svc> list;  // the service decided is the last one
    // Matters for the 052 rows: the key is dropped only if 051 with the same branch number is on
    // this list, so the row whose 051 has branch 1 keeps key 5.
    std::vector<Svc> selection;  // the selection manager's list beside it
    uint8_t key;
    const char* after;
    uint8_t first_key;  // the key of list[0] afterwards, when it is another service
  };
  // Worked example, two services of broadcaster 0 on key 3: slot 2 is taken by the first, slots 3
  // and 4 are taken or reserved, and slot 5 is the next free one. The second service therefore
  // gets key 6 and the first keeps 3.
  const Case cases[] = {
      {"another area's free key is kept", 18, "000000000000", {{Sid(30, 2, 0), 1, 5, 51}}, {}, 5, "000040000000", 0},
      {"reserved key 3 moves to the next free slot", 18, "116011111111", {{Sid(30, 2, 0), 1, 3, 31}}, {}, 4,
       "116511111111", 0},
      {"the search wraps to slot 0", 18, "016111111111", {{Sid(30, 2, 0), 1, 3, 31}}, {}, 1, "516111111111", 0},
      {"twelve taken gives 0", 18, "116111111111", {{Sid(30, 3, 0), 1, 3, 31}}, {}, 0, "116111111111", 0},
      {"052 beside 051 of its branch gets 0", 18, "000000000000", {{Sid(18, 2, 1), 1, 5, 52}}, {{0, 1, 5, 51}}, 0,
       "000000000000", 0},
      {"052 beside 051 of another branch keeps its key", 18, "000000000000", {{Sid(18, 2, 1), 1, 5, 52}},
       {{0, 1, 5, 51, 1}}, 5, "000010000000", 0},
      {"a radio service gets none", 18, "000000000000", {{Sid(18, 2, 0), 2, 4, 41}}, {}, 0, "000000000000", 0},
      {"a key above 12 gets none", 18, "000000000000", {{Sid(18, 2, 0), 1, 13, 131}}, {}, 0, "000000000000", 0},
      {"broadcaster 0 takes the key its area reserves", 18, "661660060000", {{Sid(30, 0, 0), 1, 3, 31}}, {}, 1,
       "461660060000", 0},
      {"broadcaster 1 too", 18, "661660060000", {{Sid(30, 1, 0), 1, 3, 31}}, {}, 2, "641660060000", 0},
      {"two services of broadcaster 0 on one key: a free one", 18, "661660060000",
       {{Sid(30, 0, 1), 1, 3, 32}, {Sid(30, 0, 0), 1, 3, 31}}, {}, 6, "661665060000", 3},
      {"a local service keeps its free key", 18, "000000000000", {{Sid(18, 2, 0), 1, 3, 31}}, {}, 3, "001000000000", 0},
      {"a local service moves another area's holder", 18, "004000000000",
       {{Sid(30, 3, 0), 1, 3, 31}, {Sid(18, 2, 0), 1, 3, 31}}, {}, 3, "001400000000", 4},
      {"a holder of broadcaster 0 stays; the local service moves", 18, "004000000000",
       {{Sid(30, 0, 0), 1, 3, 31}, {Sid(18, 2, 0), 1, 3, 31}}, {}, 4, "004400000000", 3},
      {"a handed-out key's holder moves on", 18, "005000000000",
       {{Sid(31, 3, 0), 1, 3, 31}, {Sid(30, 2, 0), 1, 3, 32}}, {}, 3, "005500000000", 4},
      {"the wide area's own service", 10, "000070000000", {{Sid(4, 2, 0), 1, 5, 51}}, {}, 5, "000020000000", 0},
      {"a wide-area branch service is moved", 10, "000070000000", {{Sid(4, 2, 0), 1, 5, 51, 1}}, {}, 6,
       "000074000000", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the selection list and the area of the case before; otherwise a leftover 051 could
    // take the key from a later 052.
    chanphy::Reset();
    chanphy::Scripted().area_code = c.local;
    for (const Svc& s : c.selection) chanphy::Scripted().service_list.push_back(chantest::Record(s));
    std::vector<ServiceListInfo> list;
    for (const Svc& s : c.list) list.push_back(chantest::Record(s));
    uint8_t keys[12];
    SetSlots(keys, c.before);
    // The decided service comes last, so a possible holder of its key stands before it in the same
    // list.
    const uint8_t index = static_cast<uint8_t>(list.size() - 1);
    EXPECT_EQ(TTK_Chan_Set_AirT_RMTLID(list.data(), index, static_cast<uint8_t>(list.size()), keys), 0u);
    EXPECT_EQ(list[index].remote_control_key_id, c.key);
    EXPECT_EQ(Slots(keys), c.after);
    // With a single service, list[0] is the decided one itself and has been checked above.
    if (list.size() > 1) {
      EXPECT_EQ(list[0].remote_control_key_id, c.first_key);
    }
  }
  ServiceListInfo one = chantest::Record({Sid(18, 2, 0), 1, 3, 31});
  uint8_t keys[12] = {};
  // Index 1 is the first one outside a list of one record.
  EXPECT_EQ(TTK_Chan_Set_AirT_RMTLID(&one, 1, 1, keys), 1u) << "index outside the list";
  EXPECT_EQ(TTK_Chan_Set_AirT_RMTLID(nullptr, 0, 1, keys), TTK_ERR_NULL);
}

// The branch a service announces is replaced. The viewer's area gives 0 despite the announced 5,
// another area's 031 gets 2 because 0 and 1 are in use, and 041, absent from the table, goes from
// 3 to 0.
TEST_F(RemoteKeyDecision, BranchNumbersFromTheAreaAndTheTable) {
  // 031 is in the table twice already (branches 0 and 1).
  Air(1, Sid(18, 3, 0), 31, 0, 3, 1);
  Air(2, Sid(19, 3, 0), 31, 1, 3, 1);
  sysInfo.AirChanTotal = 2;
  // Decides which service counts as local: area 18 matches the first case and not the two from
  // area 20.
  chanphy::Scripted().area_code = 18;
  struct Case {
    Svc service;
    uint8_t branch;
  } cases[] = {{{Sid(18, 3, 0), 1, 3, 31, 5}, 0},   // the viewer's own area: the main service
               {{Sid(20, 3, 0), 1, 3, 31, 0}, 2},   // another area's 031: the next branch
               {{Sid(20, 4, 0), 1, 4, 41, 3}, 0}};  // a number not in the table
  for (const Case& c : cases) {
    // A fresh record per case, as the call writes the branch into it.
    ServiceListInfo r = chantest::Record(c.service);
    EXPECT_EQ(TTK_Chan_Set_AirT_BranchNum(&r), 0u);
    EXPECT_EQ(r.branch_num, c.branch) << std::hex << c.service.sid;
  }
  EXPECT_EQ(TTK_Chan_Set_AirT_BranchNum(nullptr), TTK_ERR_NULL);
}

// ------------------------------------------------------------------ the rebuild

// Values of the dump of test-062's tables.
struct Dump {
  uint16_t area_code = 0;
  uint8_t remote_key = 0;
  std::vector<std::pair<uint16_t, uint8_t>> services;  // service list descriptor: id, type
  std::vector<uint16_t> partial;                       // partial reception
};

// The hexadecimal value after `label` in a line, or -1.
long HexAfter(const std::string& line, const char* label) {
  // The labels passed in include the 0x, so the conversion starts at the digits and stops at the
  // first character that is not hexadecimal. -1 keeps a missing label apart from a value of 0.
  const size_t at = line.find(label);
  if (at == std::string::npos) return -1;
  return std::strtol(line.c_str() + at + std::strlen(label), nullptr, 16);
}

// Goes through the dump line by line. A file that cannot be opened gives an empty result, which
// the size check in the test then catches.
Dump ReadDump(const std::string& path) {
  Dump d;
  std::ifstream in(path);
  std::string line;
  bool in_partial = false;
  while (std::getline(in, line)) {
    const long id = HexAfter(line, "Service id: 0x");
    const long type = HexAfter(line, "Type: 0x");
    // Both labels must be on the line. A partial-reception line without a type thus stays out of
    // the service list.
    if (id >= 0 && type >= 0) d.services.emplace_back(static_cast<uint16_t>(id), static_cast<uint8_t>(type));
    if (HexAfter(line, "Area code: 0x") >= 0) d.area_code = static_cast<uint16_t>(HexAfter(line, "Area code: 0x"));
    if (HexAfter(line, "Remote control key id: 0x") >= 0)
      d.remote_key = static_cast<uint8_t>(HexAfter(line, "Remote control key id: 0x"));
    if (line.find("ISDB Partial Reception") != std::string::npos) {
      // The continue skips the reset at the end of the loop, so the flag survives to the next line
      // and no further: only a service id directly below the heading is taken.
      in_partial = true;
      continue;
    }
    if (in_partial && id >= 0) d.partial.push_back(static_cast<uint16_t>(id));
    in_partial = false;
  }
  return d;
}

// The application's skip check: a partial-reception service stays out of the table.
void SkipPartialReception(uint32_t reason, TTK_UIParam* param) {
  // Recorded for every reason, so the log holds these lines among the fakes' own and a test has to
  // filter for what it wants.
  chanphy::Record("reason %u", reason);
  // Writes the skip flag only to set it; for other services it stays as the caller prepared it.
  if (reason == _AIR_DTV_SERVICE_ && param->AirDTVService.service->rate_type == 1) *param->AirDTVService.skip = 1;
}

class AirTableRebuild : public TablesTest {};

// Takes a real capture from its dump through the whole rebuild: service list, skip check, keys,
// order, event-group checks and the stored file. Four services go in and three come out.
TEST_F(AirTableRebuild, TheServicesOfTheAkitaCaptureAsItsDumpShowsThem) {
  TV_REQUIRE_FIXTURE(dump_path, "tsduck-test/test-062.tstabdump.txt");
  const Dump dump = ReadDump(dump_path);
  ASSERT_EQ(dump.services.size(), 4u);
  ASSERT_EQ(dump.remote_key, 1);
  // Asserted rather than expected, because the loop below reads the first element.
  ASSERT_EQ(dump.partial, std::vector<uint16_t>{0x4980});
  // The service list as the selection manager makes it from these tables: 3-digit numbers from
  // the key and the service number (600 + for the partial-reception service), the engineering
  // service without one.
  chanphy::World& w = chanphy::Scripted();
  // The area is the service id without its low ten bits: 0x4800 / 0x400 = 18.
  w.area_code = static_cast<uint16_t>(0x4800 >> 10);  // Akita, 18
  for (auto [sid, type] : dump.services) {
    ServiceListInfo r{};
    r.service_id = sid;
    r.service_type = type;
    r.remote_control_key_id = dump.remote_key;
    r.ts_id = r.network_id = r.original_network_id = 0x7ED0;
    r.chan_physical_num = 14;
    r.area_code = dump.area_code;
    const bool partial = sid == dump.partial[0];
    // This is what SkipPartialReception looks at, so it decides that 0x4980 is left out. Its
    // number would be 600 + 10 + 0 + 1 = 611, while 0x4801 gets 10 + 1 + 1 = 12.
    r.rate_type = partial ? 1 : 0;
    if (type != 0xA4)
      r.chan_3digit_num = static_cast<uint16_t>((partial ? 600 : 0) + 10 * dump.remote_key + (sid & 7) + 1);
    w.service_list.push_back(r);
  }
  // Has to be installed before the rebuild, which asks it about the services while it builds.
  ASSERT_EQ(Corv_Ttk_SYS_InstallUICallback(SkipPartialReception), 0u);

  ASSERT_EQ(Corv_Ttk_Chan_AddAllAirDigital(), 0u);
  // 0xFFF0 (number 0) first, then 011 with the key, 012 without (its 011 is on the list); the
  // one-seg service left out by the application.
  struct Want {
    uint16_t sid, number;
    uint8_t type, key;
  } want[] = {{0xFFF0, 0, 0xA4, 0}, {0x4800, 11, 1, 1}, {0x4801, 12, 1, 0}};
  ASSERT_EQ(sysInfo.AirChanTotal, 3u);
  for (uint32_t i = 0; i < 3; i++) {
    // Entry 0 of the table is not a channel, so the expected services start at index 1.
    const TTK_ChanEntry& e = sysInfo.AirChan[i + 1];
    SCOPED_TRACE(testing::Message() << std::hex << want[i].sid);
    EXPECT_EQ(e.service_id, want[i].sid);
    EXPECT_EQ(e.keynum, want[i].number);
    EXPECT_EQ(e.service_type, want[i].type);
    EXPECT_EQ(e.remote_control_key_id, want[i].key);
    EXPECT_EQ(e.index, i + 1);
    EXPECT_EQ(e.ChanNo, 14);
    EXPECT_EQ(e.ts_id, 0x7ED0);
    EXPECT_EQ(e.area_code, 0xAC6);
    EXPECT_EQ(e.flags, TTK_CHAN_VALID);
  }
  // Every entry's event-group sharing re-evaluated, in table order; item 10 written at once.
  const Calls calls = chanphy::Calls();
  std::vector<std::string> checks;
  for (const std::string& c : calls)
    if (c.rfind("CheckEventGroup", 0) == 0) checks.push_back(c);
  EXPECT_EQ(checks, (Calls{"CheckEventGroup 0xfff0 3", "CheckEventGroup 0x4800 3", "CheckEventGroup 0x4801 3"}));
  // A set bit would mean that the item is still waiting to be written.
  EXPECT_EQ(TTK_CFG_PendingItems() & (1u << TTK_CFG_ISDBT), 0u);
  // The stored table: magic, the count, entries 0 to 3 (big-endian); entry 2 is 0x4800's.
  std::vector<uint8_t> stored(ttk::DigitalImageSize(3) + 40);
  unsigned int size = static_cast<unsigned int>(stored.size());
  ASSERT_EQ(Corv_Util_ReadConfigLength("/etc/arib/TV_ISDBTChanInfo", stored.data(), &size), 0);
  ASSERT_EQ(size, ttk::DigitalImageSize(3));
  // The count is big-endian in bytes 4 to 7, so a small count is found in the last of them.
  EXPECT_EQ(stored[7], 3);
  // Eight header bytes and then 40 per entry, entry 0 included, so entry 2 starts at byte 88.
  const uint8_t* entry = &stored[8 + 40 * 2];
  EXPECT_EQ(entry[26] << 8 | entry[27], 0x4800);
  EXPECT_EQ(entry[29], 1) << "its key";
}

TEST_F(AirTableRebuild, TheApplicationsSkipCheckAndTemporaryServices) {
  // 021 partial reception, 031 a temporary video service, 041 a radio service.
  chanphy::World& w = chanphy::Scripted();
  w.area_code = 18;
  // Listed out of order, with 011 last, so that the expected numbers also show the sorting.
  w.service_list = {chantest::Record({Sid(18, 2, 0), 1, 2, 21}), chantest::Record({Sid(18, 3, 0), 161, 3, 31}),
                    chantest::Record({Sid(18, 4, 0), 2, 4, 41}), chantest::Record({Sid(18, 0, 0), 1, 1, 11})};
  // Marks 021 as partial reception, the only service the callback leaves out.
  w.service_list[0].rate_type = 1;
  struct Case {
    bool handler;
    uint32_t total;
  } cases[] = {{false, 4}, {true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler ? "with the application's check" : "without");
    // Drops any callback left over, so that the first case really runs without one and the second
    // only with its own.
    ttk::ForgetUICallback();
    if (c.handler) {
      ASSERT_EQ(Corv_Ttk_SYS_InstallUICallback(SkipPartialReception), 0u);
    }
    // The second pass rebuilds over the four entries of the first, so its total of 3 also shows
    // that old entries do not stay behind.
    ASSERT_EQ(Corv_Ttk_Chan_AddAllAirDigital(), 0u);
    ASSERT_EQ(sysInfo.AirChanTotal, c.total);
    std::vector<uint16_t> numbers;
    for (uint32_t i = 1; i <= sysInfo.AirChanTotal; i++) numbers.push_back(sysInfo.AirChan[i].keynum);
    EXPECT_EQ(numbers, c.handler ? (std::vector<uint16_t>{11, 31, 41}) : (std::vector<uint16_t>{11, 21, 31, 41}));
    // With 021 left out the order is 011, 031, 041, which puts 031 at 2; with it, 031 is at 3.
    const TTK_ChanEntry& temporary = sysInfo.AirChan[c.handler ? 2 : 3];
    EXPECT_EQ(temporary.service_type, 161) << "kept as it is";
    EXPECT_EQ(temporary.flags, TTK_CHAN_VALID | TTK_CHAN_BSKIP);
    EXPECT_EQ(temporary.remote_control_key_id, 0) << "only television services get keys";
    EXPECT_EQ(sysInfo.AirChan[1].remote_control_key_id, 1);
    EXPECT_EQ(sysInfo.AirChan[c.handler ? 3 : 4].remote_control_key_id, 0) << "radio";
  }
}

TEST_F(AirTableRebuild, KeysOfAnAreaWithANeighbour) {
  // Viewer in Tokyo (area 10, wide area 4): the area keeps keys 3, 2, 1, 5, 6, 8, 7 for its
  // broadcasters 0 to 6. Local services: broadcaster 0 announcing 1, 1 on 2, 2 on 4, 3 on 5; a
  // service of Kanagawa (area 17, broadcaster 5) announcing 3.
  chanphy::World& w = chanphy::Scripted();
  w.area_code = 10;
  // 041 announces key 4, the only one from 1 to 8 that the area does not reserve. Once it holds
  // that key, nothing below 9 is left for the service from area 17.
  w.service_list = {chantest::Record({Sid(17, 5, 0), 1, 3, 31, 1}), chantest::Record({Sid(10, 3, 0), 1, 5, 51}),
                    chantest::Record({Sid(10, 2, 0), 1, 4, 41}), chantest::Record({Sid(10, 1, 0), 1, 2, 21}),
                    chantest::Record({Sid(10, 0, 0), 1, 1, 11})};
  ASSERT_EQ(Corv_Ttk_Chan_AddAllAirDigital(), 0u);
  // Looked up by service id because the rebuild sorts by number, which differs from the order of
  // the list.
  std::map<uint16_t, uint8_t> keys;
  for (uint32_t i = 1; i <= sysInfo.AirChanTotal; i++)
    keys[sysInfo.AirChan[i].service_id] = sysInfo.AirChan[i].remote_control_key_id;
  ASSERT_EQ(keys.size(), 5u);
  // The local services keep their announced keys, reserved or not.
  EXPECT_EQ(keys[Sid(10, 0, 0)], 1);
  EXPECT_EQ(keys[Sid(10, 1, 0)], 2);
  EXPECT_EQ(keys[Sid(10, 2, 0)], 4);
  EXPECT_EQ(keys[Sid(10, 3, 0)], 5);
  // Kanagawa's key 3 is reserved in Tokyo: the first free key after it, 4 to 8 being taken or
  // reserved, is 9.
  EXPECT_EQ(keys[Sid(17, 5, 0)], 9);
  // The table is in 3-digit order.
  EXPECT_EQ(sysInfo.AirChan[1].keynum, 11);
  EXPECT_EQ(sysInfo.AirChan[5].keynum, 51);
}

// The fetch's own code does not come through: 610 from the selection manager is answered with 10.
// The entry put in beforehand shows that the old table is not kept when the fetch fails.
TEST_F(AirTableRebuild, AFailedFetchEmptiesTheTable) {
  Air(1, 0x0400, 11, 0, 1, 1);
  sysInfo.AirChanTotal = 1;
  chanphy::Scripted().get_list_result = 610;
  EXPECT_EQ(Corv_Ttk_Chan_AddAllAirDigital(), 10u);
  EXPECT_EQ(sysInfo.AirChanTotal, 0u);
}

TEST_F(AirTableRebuild, AListOfMoreThanAHundredServicesIsTakenWhole) {
  chanphy::World& w = chanphy::Scripted();
  w.area_code = 18;
  // Room for 768 records, more than one request can ask for. The size is passed in 16 bits and a
  // record takes 65504 / 712 = 92 bytes, so 712 records are the most that fit.
  w.list_group_count = 16 * 48;
  for (int i = 0; i < 300; i++) {
    w.service_list.push_back(
        chantest::Record({static_cast<uint16_t>(Sid(30, 2, 0) + i), 1, 0, static_cast<uint16_t>(100 + i)}));
  }
  // Far down the list: a service numbered 050 announcing key 13, which no key decision accepts.
  w.service_list[280].chan_3digit_num = 50;
  // From position 280 this service is far outside the first 199 of the list. It gets in only
  // because the sorting by number comes before the cut, and its key becomes 0.
  w.service_list[280].remote_control_key_id = 13;
  ASSERT_EQ(Corv_Ttk_Chan_AddAllAirDigital(), 0u);
  EXPECT_EQ(sysInfo.AirChanTotal, 199u) << "the table's room";
  EXPECT_EQ(sysInfo.AirChan[1].keynum, 50);
  EXPECT_EQ(sysInfo.AirChan[1].remote_control_key_id, 0);
  // After 050 the numbers run on from 100 at entry 2, so entry n holds 98 + n and the last one
  // 297.
  EXPECT_EQ(sysInfo.AirChan[199].keynum, 297);
  const std::vector<std::string> calls = chanphy::Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "GetServiceList 65504 712") << "whole records within the 16-bit size";
}

// Remembered channels hold table indices, which a rebuild changes. 021 goes from 1 to 2, while 041
// stays at 3 because 011 comes in before it and 031 goes out.
TEST_F(AirTableRebuild, RememberedChannelsFollowTheirServices) {
  // Before: 021 at 1, 031 at 2, 041 at 3. After: 011 new, 021 and 041 kept, 031 gone.
  Air(1, Sid(18, 2, 0), 21, 0, 2, 1);
  Air(2, Sid(18, 3, 0), 31, 0, 3, 1);
  Air(3, Sid(18, 4, 0), 41, 0, 4, 2);
  sysInfo.AirChanTotal = 3;
  // Taken from the table as it is now, so these must be made after the entries are filled in and
  // before the rebuild replaces them.
  sysInfo.LastAirDTV[0] = chantest::ChanOf(3);
  sysInfo.LastAirDTV[1] = chantest::ChanOf(2);
  sysInfo.LastAirDTV[2] = chantest::ChanOf(3);
  sysInfo.CurrentChan = chantest::ChanOf(1);
  chanphy::World& w = chanphy::Scripted();
  w.area_code = 18;
  w.service_list = {chantest::Record({Sid(18, 0, 0), 1, 1, 11}), chantest::Record({Sid(18, 2, 0), 1, 2, 21}),
                    chantest::Record({Sid(18, 4, 0), 2, 4, 41})};
  ASSERT_EQ(Corv_Ttk_Chan_AddAllAirDigital(), 0u);
  EXPECT_EQ(sysInfo.LastAirDTV[0].ProgIndex, 3u);
  EXPECT_EQ(sysInfo.LastAirDTV[0].chan_3digit_num, 41);
  // A remembered channel whose service is gone is cleared, so that its old index 2 does not lead
  // to 021, which now stands there.
  EXPECT_EQ(sysInfo.LastAirDTV[1].ProgIndex, 0u) << "its service is gone";
  EXPECT_EQ(sysInfo.LastAirDTV[1].ChanType, 0u);
  EXPECT_EQ(sysInfo.LastAirDTV[3].ProgIndex, 0u) << "none recorded stays none";
  EXPECT_EQ(sysInfo.CurrentChan.ProgIndex, 2u);
  EXPECT_EQ(sysInfo.CurrentChan.chan_3digit_num, 21);
}

// A channel change while the table is rebuilt (here from the application's skip check) wins.
void TuneDuringTheBuild(uint32_t reason, TTK_UIParam*) {
  // Runs for each service offered, so it may set the same channel more than once; the outcome is
  // the same.
  if (reason != _AIR_DTV_SERVICE_) return;
  TTK_ChanStruct bs{};
  bs.ChanType = TV_BS_DIGITAL;
  bs.chan_3digit_num = 101;
  bs.ProgIndex = 1;
  TTK_Chan_SetCurrentChan(0, bs);
}

// The current channel is first 031 at index 2, which the new list still contains. If the rebuild
// wrote back the channel it had followed, the type would be terrestrial again and not BS.
TEST_F(AirTableRebuild, AChannelChangeMeanwhileIsNotUndone) {
  Air(1, Sid(18, 2, 0), 21, 0, 2, 1);
  Air(2, Sid(18, 3, 0), 31, 0, 3, 1);
  sysInfo.AirChanTotal = 2;
  sysInfo.CurrentChan = chantest::ChanOf(2);
  chanphy::World& w = chanphy::Scripted();
  w.area_code = 18;
  w.service_list = {chantest::Record({Sid(18, 0, 0), 1, 1, 11}), chantest::Record({Sid(18, 3, 0), 1, 3, 31})};
  ASSERT_EQ(Corv_Ttk_SYS_InstallUICallback(TuneDuringTheBuild), 0u);
  ASSERT_EQ(Corv_Ttk_Chan_AddAllAirDigital(), 0u);
  EXPECT_EQ(sysInfo.CurrentChan.ChanType, TV_BS_DIGITAL);
  EXPECT_EQ(sysInfo.CurrentChan.ProgIndex, 1u);
}

// ------------------------------------------------------------------ single additions and removals

class AirTableSingleChange : public TablesTest {
 protected:
  // Two entries with room before, between and after them, so that an addition can land on either
  // side.
  void SetUp() override {
    TablesTest::SetUp();
    Air(1, Sid(18, 2, 0), 21, 0, 2, 1);
    Air(2, Sid(18, 3, 0), 31, 0, 3, 1);
    sysInfo.AirChanTotal = 2;
  }
};

TEST_F(AirTableSingleChange, AnAdditionIsSortedInAndTheRememberedChannelsFollow) {
  sysInfo.LastAirDTV[0] = chantest::ChanOf(1);  // 021
  sysInfo.LastAirDTV[1] = chantest::ChanOf(2);  // 031
  sysInfo.CurrentChan = chantest::ChanOf(2);
  // Entry 3 is where the new service is written before the sort, so these bits end up in its flags
  // and move with it to index 1.
  sysInfo.AirChan[3].flags = 0x0000ABCD;  // a stale low half, not cleared by a single addition
  ServiceListInfo added = chantest::Record({Sid(18, 0, 0), 162, 0x20, 11});
  ASSERT_EQ(Ttk_Chan_AddOneAirDigitalService(&added), 0u);
  ASSERT_EQ(sysInfo.AirChanTotal, 3u);
  EXPECT_EQ(sysInfo.AirChan[1].keynum, 11);
  EXPECT_EQ(sysInfo.AirChan[1].service_type, 1) << "a temporary type is stored as 1";
  EXPECT_EQ(sysInfo.AirChan[1].remote_control_key_id, 0x20) << "the announced key, unchecked";
  EXPECT_EQ(sysInfo.AirChan[1].flags, TTK_CHAN_VALID | 0xABCDu);
  // The sort moves whole entries and does not renumber them, so this field may differ from the
  // entry's place after a single addition.
  EXPECT_EQ(sysInfo.AirChan[1].index, 3) << "the index it was added at";
  // 011 goes in before both old entries, so each remembered index rises by one.
  EXPECT_EQ(sysInfo.LastAirDTV[0].ProgIndex, 2u);
  EXPECT_EQ(sysInfo.AirChan[sysInfo.LastAirDTV[0].ProgIndex].keynum, 21);
  EXPECT_EQ(sysInfo.LastAirDTV[1].ProgIndex, 3u);
  EXPECT_EQ(sysInfo.CurrentChan.ProgIndex, 3u);
  EXPECT_EQ(sysInfo.LastAirDTV[2].ProgIndex, 0u) << "none recorded";
  // A later number moves nobody.
  ServiceListInfo last = chantest::Record({Sid(18, 5, 0), 1, 6, 61});
  // 061 sorts behind everything, so it stays at index 4 and the remembered indices remain right.
  ASSERT_EQ(Ttk_Chan_AddOneAirDigitalService(&last), 0u);
  EXPECT_EQ(sysInfo.CurrentChan.ProgIndex, 3u);
  EXPECT_EQ(sysInfo.AirChan[4].keynum, 61);
  EXPECT_EQ(TTK_CFG_PendingItems() & (1u << TTK_CFG_ISDBT), 0u) << "not saved";
  EXPECT_EQ(Ttk_Chan_AddOneAirDigitalService(nullptr), TTK_ERR_NULL);
}

TEST_F(AirTableSingleChange, AFullTableRefusesAnAddition) {
  // Replaces the two entries of the setup as well, so the table is full from 1 to 199 and the
  // lowest number is 101.
  for (uint32_t i = 1; i <= 199; i++)
    Air(i, static_cast<uint16_t>(0x0400 + i), static_cast<uint16_t>(100 + i), 0, 0, 1);
  sysInfo.AirChanTotal = 199;
  ServiceListInfo added = chantest::Record({Sid(18, 0, 0), 1, 1, 11});
  EXPECT_EQ(Ttk_Chan_AddOneAirDigitalService(&added), 1u);
  EXPECT_EQ(sysInfo.AirChanTotal, 199u);
  // 011 would have sorted to the front, so finding 101 there shows that the refusal came before
  // any change to the table.
  EXPECT_EQ(sysInfo.AirChan[1].keynum, 101);
}

TEST_F(AirTableSingleChange, ARemovalInvalidatesTheEntryInPlace) {
  ServiceListInfo gone = chantest::Record({Sid(18, 3, 0), 1, 3, 31});
  ASSERT_EQ(Ttk_Chan_DelOneAirDigitalService(&gone), 0u);
  // The total stays and nothing moves up, so indices remembered elsewhere still lead to the same
  // services.
  EXPECT_EQ(sysInfo.AirChanTotal, 2u);
  EXPECT_EQ(sysInfo.AirChan[2].flags & TTK_CHAN_VALID, 0u);
  EXPECT_EQ(sysInfo.AirChan[2].keynum, 31);
  struct stat st {};
  ASSERT_EQ(::stat(plat::Path("/etc/arib/TV_ISDBTChanInfo").c_str(), &st), 0) << "written at once";
  ::unlink(plat::Path("/etc/arib/TV_ISDBTChanInfo").c_str());
  // With the file deleted just before, a second removal shows whether it writes: the entry is
  // already invalid, nothing changes, and the file must not come back.
  EXPECT_EQ(Ttk_Chan_DelOneAirDigitalService(&gone), 0u) << "already invalid";
  EXPECT_NE(::stat(plat::Path("/etc/arib/TV_ISDBTChanInfo").c_str(), &st), 0) << "nothing to save";
  ServiceListInfo absent = chantest::Record({Sid(18, 5, 0), 1, 5, 51});
  // A service that is not in the table is no error, and the valid entry 1 keeps its flag.
  EXPECT_EQ(Ttk_Chan_DelOneAirDigitalService(&absent), 0u);
  EXPECT_EQ(sysInfo.AirChan[1].flags & TTK_CHAN_VALID, TTK_CHAN_VALID);
}

}  // namespace
