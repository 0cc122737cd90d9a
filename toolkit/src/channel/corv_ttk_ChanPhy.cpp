// The digital channel tables and their numbers: lookups by service id, remote key and 3-digit
// number; the terrestrial table built from the selection manager's service list with the remote
// keys of the viewer's area; the BS and CS tables copied from the satellite database, and the
// satellite scans that fill it. Navigation and channel change read these tables elsewhere.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "VDL.h"
#include "corv_epg.h"
#include "corv_ttk_chan.h"
#include "platform/clock.h"
#include "ttk_chan_internal.h"

namespace {

constexpr const char* kSource = "src/channel/corv_ttk_ChanPhy";

constexpr uint32_t kNetAir = 0;
constexpr uint32_t kNetBS = 1;
constexpr uint32_t kNetCS = 2;

constexpr uint32_t kNotFound = 1;
constexpr uint32_t kNothingFound = 23;
constexpr uint32_t kFetchFailed = 10;
constexpr uint32_t kBadPhysical = 1504;
constexpr uint32_t kNoLock = 22;

bool IsTemporaryType(uint32_t type) { return type == 161 || type == 162 || type == 163; }

uint32_t ChanTypeOf(uint32_t network) {
  return network == kNetAir ? TV_AIR_DIGITAL : network == kNetBS ? TV_BS_DIGITAL : TV_CS_DIGITAL;
}

// The table and its used length of a network selector; null for any other selector.
TTK_ChanEntry* TableOf(uint32_t network, uint32_t* total) {
  if (network != kNetAir && network != kNetBS && network != kNetCS) {
    *total = 0;
    return nullptr;
  }
  return ttk::chan::DigitalTable(ChanTypeOf(network), total);
}

// The last index a table scan reaches: the total, and never beyond index 199.
uint32_t ScanEnd(uint32_t total) { return std::min<uint32_t>(total, TTK_MAX_DIGITAL_CHANNELS); }

// The record a lookup hands out for entry `index` of a network's table.
void FillRecord(uint32_t network, const TTK_ChanEntry& entry, uint32_t index, TTK_ChanStruct* chan) {
  chan->ChanType = ChanTypeOf(network);
  chan->serviceType = entry.service_type;
  chan->chan_3digit_num = network == kNetAir ? entry.keynum : entry.service_id;
  chan->branch_num = entry.branch_num;
  chan->tsid = entry.ts_id;
  chan->ProgIndex = index;
}

// The first entry 1..total (below 200) for which `match` holds: its index, or 0.
template <typename Match>
uint32_t FindEntry(const TTK_ChanEntry* table, uint32_t total, Match match) {
  for (uint32_t i = 1; i <= ScanEnd(total); i++)
    if (match(table[i])) return i;
  return 0;
}

}  // namespace

// ================================================================ service lookups

extern "C" {

uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t network, uint32_t service_id, TTK_ChanStruct* pChan) {
  TTK_CHAN_REQUIRE(pChan != nullptr, "pChan != ((void *)0)", TTK_ERR_NULL);
  std::memset(pChan, 0, sizeof *pChan);
  const uint16_t id = static_cast<uint16_t>(service_id);
  uint32_t total = 0;
  const TTK_ChanEntry* table = TableOf(network, &total);
  uint32_t ret = kNotFound;
  if (table != nullptr) {
    const uint32_t i = FindEntry(table, total, [id](const TTK_ChanEntry& e) { return e.service_id == id; });
    if (i != 0) {
      FillRecord(network, table[i], i, pChan);
      TTK_LOG(5, "network %u oK, chantype=%d, servicetype=%d, chan3number=%d,tsid=0x%x\n", network,
              pChan->ChanType, pChan->serviceType, pChan->chan_3digit_num, pChan->tsid);
      ret = TTK_OK;
    }
  }
  TTK_LOG(6, "ret=%d\n", ret);
  return ret;
}

uint32_t Corv_Ttk_Chan_Get_ChanByRctlID(uint32_t network, uint32_t key_id, TTK_ChanStruct* pChan) {
  TTK_CHAN_REQUIRE(pChan != nullptr, "pChan != ((void *)0)", TTK_ERR_NULL);
  std::memset(pChan, 0, sizeof *pChan);
  uint32_t total = 0;
  const TTK_ChanEntry* table = TableOf(network, &total);
  if (table == nullptr) return kNotFound;
  uint32_t i = 0;
  if (network == kNetAir) {
    if (key_id < 1 || key_id > 12) return kNotFound;
    i = FindEntry(table, total, [key_id](const TTK_ChanEntry& e) { return e.remote_control_key_id == key_id; });
  } else {
    // A satellite one-touch key carries the service id.
    i = FindEntry(table, total, [key_id](const TTK_ChanEntry& e) { return e.service_id == key_id; });
  }
  if (i == 0) {
    TTK_LOG(6, "ret=%d\n", kNotFound);
    return kNotFound;
  }
  FillRecord(network, table[i], i, pChan);
  TTK_LOG(5, "ret=%d\n", TTK_OK);
  return TTK_OK;
}

uint32_t Corv_Ttk_Chan_Get_3DigitNumByServiceID(uint32_t service_id, uint32_t* p3DigitNum) {
  TTK_CHAN_REQUIRE(p3DigitNum != nullptr, "p3DigitNum!=((void *)0)", kNotFound);
  const uint16_t id = static_cast<uint16_t>(service_id);
  const uint32_t i =
      FindEntry(sysInfo.AirChan, sysInfo.AirChanTotal, [id](const TTK_ChanEntry& e) { return e.service_id == id; });
  if (i == 0) return kNotFound;
  TTK_LOG(6, "air chan %d, digital3Num=%d\n", i, sysInfo.AirChan[i].keynum);
  *p3DigitNum = sysInfo.AirChan[i].keynum;
  return TTK_OK;
}

uint32_t Corv_Ttk_Chan_Get_ServicesBy3DigitNum(uint32_t network, uint16_t number, TTK_ChanStruct* pChan,
                                               uint32_t* pInOutChanNumber) {
  TTK_CHAN_REQUIRE(pChan != nullptr, "pChan != ((void *)0)", TTK_ERR_NULL);
  TTK_CHAN_REQUIRE(pInOutChanNumber != nullptr, "pInOutChanNumber != ((void *)0)", TTK_ERR_NULL);
  const uint32_t capacity = *pInOutChanNumber;
  if (capacity > 0) std::memset(pChan, 0, sizeof *pChan);
  uint32_t table_net = network;
  if (network == 4 || network == 8) table_net = kNetCS;
  uint32_t total = 0;
  const TTK_ChanEntry* table = TableOf(table_net, &total);
  if (table == nullptr) {
    TTK_LOG(1, "Just support digital type.\n");
    *pInOutChanNumber = 0;
    return kNothingFound;
  }
  uint32_t written = 0;
  for (uint32_t i = 1; i <= ScanEnd(total); i++) {
    const uint16_t have = table_net == kNetAir ? table[i].keynum : table[i].service_id;
    if (have != number) continue;
    if (written >= capacity) {
      *pInOutChanNumber = written;
      TTK_LOG(5, "ret=%d\n", TTK_ERR_TOO_SMALL);
      return TTK_ERR_TOO_SMALL;
    }
    FillRecord(table_net, table[i], i, &pChan[written]);
    pChan[written].chan_3digit_num = number;
    written++;
  }
  *pInOutChanNumber = written;
  const uint32_t ret = written >= 1 ? static_cast<uint32_t>(TTK_OK) : kNothingFound;
  TTK_LOG(5, "ret=%d\n", ret);
  return ret;
}

uint32_t Corv_Ttk_Chan_Get_SatServices(uint32_t network, uint32_t service_type, AribSatService* buffer,
                                       uint32_t* count) {
  return static_cast<uint32_t>(Corv_Arib_Sat_GetServiceInfo(network, service_type, buffer, count));
}

uint32_t Corv_Ttk_Chan_Get_SatTVServices(uint32_t network, AribSatServiceSummary* buffer, uint32_t* count) {
  TTK_CHAN_REQUIRE(buffer != nullptr && count != nullptr,
                   "(buffer != ((void *)0)) && (count != ((void *)0))", TTK_ERR_NULL);
  // At most 100 television services, however much room the caller offers beyond that.
  std::vector<AribSatService> services(100);
  uint32_t n = 100;
  if (Corv_Arib_Sat_GetServiceInfo(network, 1, services.data(), &n) != 0) n = 0;
  n = std::min<uint32_t>({n, 100u, *count});
  for (uint32_t i = 0; i < n; i++) {
    AribSatServiceSummary& out = buffer[i];
    std::memset(&out, 0, sizeof out);
    out.networkid = services[i].networkid;
    out.tsid = services[i].tsid;
    out.serviceid = services[i].serviceid;
    out.phychan = services[i].phychan;
    out.servicetype = services[i].servicetype;
  }
  *count = n;
  return TTK_OK;
}

}  // extern "C"

// ================================================================ area tables

extern "C" {

// Rows per area index 0..61; the rows of area a start at the sum of the counts before it.
const uint8_t Region_LocalServ_Num[TTK_AREA_INDICES] = {
    0, 8, 5, 5, 5, 5, 3, 0, 0, 0,                                // 0..9: the wide areas 1..6
    7, 7, 7, 7, 7, 7, 7, 6, 5, 6, 6, 6, 5, 1, 1, 1, 1, 1, 1, 1,  // 10..29
    6, 6, 4, 2, 6, 6, 4, 5, 2, 2, 2, 2, 2, 2, 2, 2, 6, 2, 2, 2,  // 30..49
    5, 6, 2, 3, 5, 7, 6, 6, 6, 4, 5, 3};                         // 50..61

// Row r: the key id and the broadcaster id that owns it.
const uint8_t Remote_Control_Key_ID[TTK_AREA_ROWS] = {
    1, 2, 4, 6, 8, 5, 7, 12,  // 1
    2, 4, 6, 8, 10,           // 2
    2, 1, 5, 6, 4,            // 3
    1, 5, 6, 8, 7,            // 4
    4, 5, 6, 7, 8,            // 5
    8, 6, 1,                  // 6
    3, 2, 1, 5, 6, 8, 7, 3, 2, 1, 5, 6, 8, 7, 3, 2, 1, 5, 6, 8, 7, 3, 2, 1, 5, 6, 8, 7,  // 10..13
    3, 2, 1, 5, 6, 8, 7, 3, 2, 1, 5, 6, 8, 7, 3, 2, 1, 5, 6, 8, 7,                       // 14..16
    3, 2, 1, 8, 4, 5,     // 17
    1, 2, 4, 8, 5,        // 18
    1, 2, 4, 5, 6, 8,     // 19
    1, 2, 6, 4, 8, 5,     // 20
    1, 2, 8, 4, 5, 6,     // 21
    3, 2, 1, 6, 5,        // 22
    9, 3, 3, 1, 3, 3, 3,  // 23..29
    1, 2, 4, 5, 6, 8,     // 30
    1, 2, 6, 8, 4, 5,     // 31
    1, 2, 4, 6,           // 32
    3, 10,                // 33
    1, 2, 4, 5, 6, 8,     // 34
    1, 2, 6, 8, 4, 5,     // 35
    1, 2, 7, 8,           // 36
    3, 2, 1, 8, 6,        // 37
    3, 7, 3, 8, 1, 7, 1, 5, 1, 3, 1, 5, 1, 9, 1, 3,  // 38..45
    1, 2, 3, 4, 5, 8,     // 46
    1, 2, 3, 2, 3, 2,     // 47..49
    1, 2, 4, 3, 5,        // 50
    1, 2, 4, 5, 6, 8,     // 51
    1, 2,                 // 52
    3, 2, 1,              // 53
    1, 2, 4, 6, 8,        // 54
    3, 2, 1, 4, 5, 7, 8,  // 55
    1, 2, 3, 8, 4, 5,     // 56
    1, 2, 3, 8, 5, 4,     // 57
    3, 2, 1, 8, 5, 4,     // 58
    1, 2, 6, 3,           // 59
    1, 2, 3, 4, 5,        // 60
    1, 2, 3,              // 61
    1, 2, 3, 5, 8};       // rows 246..250, owned by no area index
const uint8_t Region_broadcaster_ID[TTK_AREA_ROWS] = {
    0, 1, 2, 3, 4, 5, 6, 8,  // 1
    1, 2, 3, 4, 5,           // 2
    1, 2, 3, 4, 5,           // 3
    2, 3, 4, 5, 6,           // 4
    2, 3, 4, 5, 6,           // 5
    2, 3, 4,                 // 6
    0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6,  // 10..13
    0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6,                       // 14..16
    0, 1, 2, 3, 4, 5,     // 17
    0, 1, 2, 3, 4,        // 18
    0, 1, 2, 3, 4, 5,     // 19
    0, 1, 2, 3, 4, 5,     // 20
    0, 1, 2, 3, 4, 5,     // 21
    0, 1, 2, 3, 4,        // 22
    7, 7, 7, 0, 7, 7, 7,  // 23..29
    0, 1, 2, 3, 4, 5,     // 30
    0, 1, 2, 3, 4, 5,     // 31
    0, 1, 2, 3,           // 32
    0, 6,                 // 33
    0, 1, 2, 3, 4, 5,     // 34
    0, 1, 2, 3, 4, 5,     // 35
    0, 1, 2, 3,           // 36
    0, 1, 2, 3, 4,        // 37
    0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6,  // 38..45
    0, 1, 2, 3, 4, 5,     // 46
    0, 1, 0, 1, 0, 1,     // 47..49
    0, 1, 2, 3, 4,        // 50
    0, 1, 2, 3, 4, 5,     // 51
    0, 1,                 // 52
    0, 1, 2,              // 53
    0, 1, 2, 3, 4,        // 54
    0, 1, 2, 3, 4, 5, 6,  // 55
    0, 1, 2, 3, 4, 5,     // 56
    0, 1, 2, 3, 4, 5,     // 57
    0, 1, 2, 3, 4, 5,     // 58
    0, 1, 2, 3,           // 59
    0, 1, 2, 3, 4,        // 60
    0, 1, 2,              // 61
    0, 1, 2, 4, 7};       // rows 246..250

}  // extern "C"

static_assert(sizeof Region_LocalServ_Num == 62 && sizeof Remote_Control_Key_ID == 251 &&
                  sizeof Region_broadcaster_ID == 251,
              "area table sizes");

namespace {

// The rows [first, first + count) of an area; empty for an index with no rows. Never past row 250.
struct AreaRows {
  uint32_t first = 0;
  uint32_t count = 0;
};

AreaRows RowsOf(uint32_t area) {
  AreaRows rows;
  if (area >= TTK_AREA_INDICES) return rows;
  for (uint32_t a = 0; a < area; a++) rows.first += Region_LocalServ_Num[a];
  rows.count = Region_LocalServ_Num[area];
  if (rows.first >= TTK_AREA_ROWS) rows.count = 0;
  rows.count = std::min<uint32_t>(rows.count, TTK_AREA_ROWS - rows.first);
  return rows;
}

// ================================================================ remote keys

// Slot values of the key status array.
constexpr uint8_t kKeyFree = 0;
constexpr uint8_t kKeyLocalOwn = 1;
constexpr uint8_t kKeyWideOwn = 2;
constexpr uint8_t kKeyTaken = 4;
constexpr uint8_t kKeyHandedOut = 5;
constexpr uint8_t kKeyLocalReserved = 6;
constexpr uint8_t kKeyWideReserved = 7;

bool ValidKey(uint32_t key) { return key >= 1 && key <= 12; }
uint32_t AreaOfService(uint16_t service_id) { return service_id >> 10; }
uint32_t BroadcasterOfService(uint16_t service_id) { return (service_id >> 3) & 15u; }

struct AreaCodes {
  uint16_t local;
  uint16_t wide;
};

AreaCodes ViewerAreas() {
  AreaCodes codes;
  codes.local = 0;
  Corv_Ttk_EWS_Get_AreaCode(&codes.local);
  codes.wide = codes.local >= 10 ? _selArib_GetWideAreaCode(codes.local) : codes.local;
  return codes;
}

// The free-key search from `start` (the key's own slot), marked 5 when found: the new key id, or 0.
uint8_t HandOutFreeKey(uint8_t start, uint8_t* keys) {
  uint8_t found = 0;
  if (TTK_Chan_LookforAvailableIndex(start, 12, kKeyHandedOut, keys, &found) != 0) return 0;
  return static_cast<uint8_t>(found + 1);
}

// The first record of the list, from index 0, whose key is `key` (and, with `other_than` set, whose
// service id is not that one); -1 when none.
int FindByKey(const ServiceListInfo* list, uint32_t count, uint8_t key, const uint16_t* other_than) {
  for (uint32_t j = 0; j < count; j++) {
    if (list[j].remote_control_key_id != key) continue;
    if (other_than != nullptr && list[j].service_id == *other_than) continue;
    return static_cast<int>(j);
  }
  return -1;
}

// The service of another area whose key is held in the key status array.
void KeyForOtherArea(ServiceListInfo* list, uint32_t index, uint32_t count, uint8_t* keys, const AreaCodes& codes) {
  ServiceListInfo& s = list[index];
  const uint8_t key = s.remote_control_key_id;
  const uint8_t slot = static_cast<uint8_t>(key - 1);
  const uint32_t broadcaster = BroadcasterOfService(s.service_id);
  switch (keys[slot]) {
    case kKeyHandedOut: {
      // The key went to a service whose own key was unusable: that holder moves on.
      const int holder = FindByKey(list, count, key, nullptr);
      uint8_t found = 0;
      if (holder >= 0 && TTK_Chan_LookforAvailableIndex(slot, 12, kKeyHandedOut, keys, &found) == 0) {
        list[holder].remote_control_key_id = static_cast<uint8_t>(found + 1);
        TTK_LOG(4, "Allocate Service %d[%d] with RMTCL ID %d[ID in Service:%d]\n", list[holder].chan_3digit_num,
                holder, found + 1, key);
      }
      return;
    }
    case kKeyFree:
      keys[slot] = kKeyTaken;
      return;
    default:
      break;
  }
  TTK_LOG(4, "%d occupied by local/wide service, Need to apply for another ID below.\n", key);
  bool search_free = broadcaster >= 2;
  if (!search_free) {
    for (uint32_t j = 0; j < count; j++) {
      if (list[j].service_id != s.service_id && BroadcasterOfService(list[j].service_id) == broadcaster &&
          list[j].remote_control_key_id == key) {
        TTK_LOG(4, "Two NHK,service_id_local:%d,service_id_branch:%d.\n", list[j].service_id, s.service_id);
        search_free = true;
        break;
      }
    }
  }
  if (!search_free) {
    // The national broadcaster takes the key the area tables reserve for it.
    const AreaRows walks[2] = {RowsOf(codes.local), RowsOf(codes.wide)};
    for (const AreaRows& rows : walks) {
      for (uint32_t r = rows.first; r < rows.first + rows.count; r++) {
        const uint8_t row_key = Remote_Control_Key_ID[r];
        if (Region_broadcaster_ID[r] != broadcaster || !ValidKey(row_key)) continue;
        const uint8_t state = keys[row_key - 1];
        if (state != kKeyLocalReserved && state != kKeyWideReserved) continue;
        s.remote_control_key_id = row_key;
        keys[row_key - 1] = kKeyTaken;
        TTK_LOG(4, "[For NHK]set ID = %d(index:%d)\n", row_key, r);
        return;
      }
    }
  }
  s.remote_control_key_id = HandOutFreeKey(slot, keys);
  TTK_LOG(4, "Normal Application: got %d [%d]\n", s.remote_control_key_id, s.chan_3digit_num);
}

// Moves a key to the next free slot and marks that slot taken: the new key id, or 0.
uint8_t MoveToFreeKey(uint8_t key, uint8_t* keys) {
  const uint8_t moved = HandOutFreeKey(static_cast<uint8_t>(key - 1), keys);
  if (moved != 0) keys[moved - 1] = kKeyTaken;
  else TTK_LOG(4, "No free remote control ID.\n");
  return moved;
}

// The service of the local or wide area.
void KeyForOwnArea(ServiceListInfo* list, uint32_t index, uint32_t count, uint8_t* keys, const AreaCodes& codes) {
  ServiceListInfo& s = list[index];
  const uint8_t key = s.remote_control_key_id;
  const uint8_t slot = static_cast<uint8_t>(key - 1);
  const uint32_t area = AreaOfService(s.service_id);
  bool keep = false;
  if (keys[slot] == kKeyTaken || keys[slot] == kKeyHandedOut) {
    TTK_LOG(4, "This local remote contorl ID has been occupied by others.\n");
    const int other = FindByKey(list, count, key, &s.service_id);
    if (other >= 0) {
      ServiceListInfo& o = list[other];
      TTK_LOG(4, "To move channel is %d[%d]\n", o.chan_3digit_num, other);
      if (BroadcasterOfService(o.service_id) <= 1) {
        keep = true;
        TTK_LOG(4, "occupied by NHK, let it be like this.\n");
      } else if (AreaOfService(o.service_id) == codes.local) {
        keep = true;
        TTK_LOG(4, "occupied by local, let it be like this.\n");
      } else {
        TTK_LOG(4, "Change remote_control_id of occupied.\n");
        o.remote_control_key_id = MoveToFreeKey(key, keys);
      }
    }
  }
  const bool wide_branch = area == codes.wide && s.branch_num != 0;
  if (wide_branch) {
    TTK_LOG(0, "There's a service which has same wide area code,but not the local service\n");
  } else if (!keep) {
    keys[slot] = area == codes.local ? kKeyLocalOwn : kKeyWideOwn;
    return;
  }
  TTK_LOG(4, "Change local service remote control ID.\n");
  const uint8_t moved = MoveToFreeKey(key, keys);
  if (moved != 0) TTK_LOG(4, "Change local service remote_control_id from %d to %d.\n", key, moved);
  s.remote_control_key_id = moved;
}

// The key decision of the service at `index` of a working list of `count` records.
void DecideKey(ServiceListInfo* list, uint32_t index, uint32_t count, uint8_t* keys) {
  ServiceListInfo& s = list[index];
  if (s.service_type != 1 || !ValidKey(s.remote_control_key_id)) {
    TTK_LOG(4, "Skip!(type=%d)\n", s.service_type);
    s.remote_control_key_id = 0;
    return;
  }
  if (s.chan_3digit_num % 10 != 1) {
    // Of one broadcaster's services on a branch only the one numbered ..1 competes for a key.
    SelChannelKey first{};
    first.chan_3digit_num = static_cast<uint16_t>(s.chan_3digit_num / 10 * 10 + 1);
    first.branch_num = s.branch_num;
    if (Corv_Base_SELFindServiceList(SEL_FIND_CHANNEL, &first) != nullptr) {
      TTK_LOG(4, "Skip!(3digit=%d, type=%d)\n", s.chan_3digit_num, s.service_type);
      s.remote_control_key_id = 0;
      return;
    }
  }
  const AreaCodes codes = ViewerAreas();
  const uint32_t area = AreaOfService(s.service_id);
  if (area != codes.local && area != codes.wide) KeyForOtherArea(list, index, count, keys, codes);
  else KeyForOwnArea(list, index, count, keys, codes);
}

}  // namespace

extern "C" {

uint32_t TTK_Chan_LookforAvailableIndex(uint8_t start, uint8_t end, uint8_t flag, uint8_t* keys, uint8_t* found) {
  TTK_CHAN_REQUIRE(keys != nullptr && found != nullptr,
                   "(keys != ((void *)0)) && (found != ((void *)0))", TTK_ERR_NULL);
  if (start > end) return TTK_FAIL;
  for (uint32_t i = start; i < end; i++) {
    if (keys[i] == kKeyFree) {
      keys[i] = flag;
      *found = static_cast<uint8_t>(i);
      return TTK_OK;
    }
  }
  for (uint32_t i = 0; i < start; i++) {
    if (keys[i] == kKeyFree) {
      keys[i] = flag;
      *found = static_cast<uint8_t>(i);
      return TTK_OK;
    }
  }
  return TTK_FAIL;
}

uint32_t TTK_Data_Find_LocalReservedRMTCLID(uint8_t local_area, uint8_t wide_area, uint8_t* RMCTLID) {
  TTK_CHAN_REQUIRE(RMCTLID != nullptr, "RMCTLID!=((void *)0)", TTK_ERR_NULL);
  const AreaRows local = RowsOf(local_area);
  for (uint32_t r = local.first; r < local.first + local.count; r++)
    if (ValidKey(Remote_Control_Key_ID[r])) RMCTLID[Remote_Control_Key_ID[r] - 1] = kKeyLocalReserved;
  const AreaRows wide = RowsOf(wide_area);
  for (uint32_t r = wide.first; r < wide.first + wide.count; r++) {
    const uint8_t key = Remote_Control_Key_ID[r];
    if (ValidKey(key) && RMCTLID[key - 1] != kKeyLocalReserved) RMCTLID[key - 1] = kKeyWideReserved;
  }
  return TTK_OK;
}

uint32_t TTK_Chan_Set_AirT_RMTLID(ServiceListInfo* list, uint8_t index, uint8_t count, uint8_t* RMCTLID) {
  TTK_CHAN_REQUIRE(list != nullptr && RMCTLID != nullptr,
                   "(list != ((void *)0)) && (RMCTLID != ((void *)0))", TTK_ERR_NULL);
  if (index >= count) return TTK_FAIL;
  DecideKey(list, index, count, RMCTLID);
  return TTK_OK;
}

uint32_t TTK_Chan_Set_AirT_BranchNum(ServiceListInfo* service) {
  TTK_CHAN_REQUIRE(service != nullptr, "service != ((void *)0)", TTK_ERR_NULL);
  // A service of the viewer's own area is the main one; one of the wide area or of another area
  // that shares its 3-digit number with a table entry is the next branch of that number.
  const AreaCodes codes = ViewerAreas();
  const uint32_t area = service->area_code != 0 ? service->area_code : AreaOfService(service->service_id);
  if (area == codes.local) {
    service->branch_num = 0;
    return TTK_OK;
  }
  uint8_t branch = 0;
  for (uint32_t i = 1; i <= ScanEnd(sysInfo.AirChanTotal); i++)
    if (sysInfo.AirChan[i].keynum == service->chan_3digit_num && sysInfo.AirChan[i].branch_num >= branch)
      branch = static_cast<uint8_t>(sysInfo.AirChan[i].branch_num + 1);
  service->branch_num = std::min<uint8_t>(branch, 9);
  return TTK_OK;
}

}  // extern "C"

// ================================================================ the terrestrial table

namespace {

constexpr uint32_t kListRoomMin = 100;
constexpr uint32_t kListRoomMax = 768;

// Fills a terrestrial entry from a service-list record; the flags hold `valid` alone.
void FillAirEntry(TTK_ChanEntry& e, uint32_t index, const ServiceListInfo& r) {
  e.index = static_cast<uint8_t>(index);
  e.ChanNo = r.chan_physical_num;
  e.keynum = r.chan_3digit_num;
  e.flags = (e.flags & 0xFFFFu) | TTK_CHAN_VALID;
  e.branch_num = r.branch_num;
  e.network_id = r.network_id;
  e.ts_id = r.ts_id;
  e.service_id = r.service_id;
  e.service_type = static_cast<uint8_t>(r.service_type);
  e.remote_control_key_id = r.remote_control_key_id;
  e.rate_type = r.rate_type;
  e.original_network_id = r.original_network_id;
  e.area_code = r.area_code;
  e.tail = r.reserved90[1];
}

// The application's skip check (reason 9): true when it asks to leave the service out.
bool SkippedByApplication(ServiceListInfo* record) {
  uint32_t skip = 0;
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  param.AirDTVService.service = record;
  param.AirDTVService.skip = &skip;
  TTK_UICallback(_AIR_DTV_SERVICE_, &param);
  return skip != 0;
}

// Who a remembered record designates, so a rebuild can find it again.
struct Remembered {
  TTK_ChanStruct* chan = nullptr;
  bool known = false;
  uint16_t service_id = 0;
  uint16_t ts_id = 0;
};

Remembered Remember(TTK_ChanStruct* chan) {
  Remembered r;
  r.chan = chan;
  if (chan->ChanType == 4 && chan->ProgIndex >= 1 && chan->ProgIndex <= ScanEnd(sysInfo.AirChanTotal)) {
    r.known = true;
    r.service_id = sysInfo.AirChan[chan->ProgIndex].service_id;
    r.ts_id = sysInfo.AirChan[chan->ProgIndex].ts_id;
  }
  return r;
}

// Points a remembered record at its service's new index: true when it changed. A last-channel
// record whose service is gone is emptied; the current channel keeps its type with index 0, which
// designates no service.
bool Resolve(const Remembered& r, bool is_current) {
  if (!r.known) return false;
  const uint32_t i = FindEntry(sysInfo.AirChan, sysInfo.AirChanTotal, [&r](const TTK_ChanEntry& e) {
    return e.service_id == r.service_id && e.ts_id == r.ts_id;
  });
  const TTK_ChanStruct before = *r.chan;
  if (i != 0) {
    r.chan->ProgIndex = i;
    r.chan->chan_3digit_num = sysInfo.AirChan[i].keynum;
    r.chan->branch_num = sysInfo.AirChan[i].branch_num;
  } else if (is_current) {
    r.chan->ProgIndex = 0;
  } else {
    std::memset(r.chan, 0, sizeof *r.chan);
  }
  return std::memcmp(&before, r.chan, sizeof before) != 0;
}

// The room of the working copy: the selection manager's list, 100 to 768 records.
uint32_t ServiceListRoom() {
  ServiceListGroupOut group{};
  Corv_Base_SELGetServiceGrp(&group);
  return std::clamp<uint32_t>(group.count, kListRoomMin, kListRoomMax);
}

void SortRecords(ServiceListInfo* records, uint32_t count, int32_t (*compare)(const void*, const void*)) {
  std::qsort(records, count, sizeof *records, compare);
}

int CompareAirEntries(const void* a, const void* b) {
  const auto* x = static_cast<const TTK_ChanEntry*>(a);
  const auto* y = static_cast<const TTK_ChanEntry*>(b);
  return static_cast<int>(x->keynum) - static_cast<int>(y->keynum);
}

}  // namespace

extern "C" {

uint32_t Corv_Ttk_Chan_AddAllAirDigital(void) {
  const uint32_t room = ServiceListRoom();
  std::vector<ServiceListInfo> list(room);
  // Who the remembered channels designate, read before the table changes.
  TTK_ChanStruct current{};
  Corv_Ttk_Chan_GetCurrentChan(0, &current);
  Remembered remembered[5];
  {
    ttk::SysLock lock;
    for (int i = 0; i < 4; i++) remembered[i] = Remember(&sysInfo.LastAirDTV[i]);
    remembered[4] = Remember(&current);
    sysInfo.AirChanTotal = 0;
  }
  // The fetch takes a 16-bit byte size: whole records that fit in it.
  const uint32_t bytes = std::min<uint32_t>(room, 0xFFFFu / sizeof(ServiceListInfo)) * sizeof(ServiceListInfo);
  uint32_t fetched = bytes / sizeof(ServiceListInfo);
  const uint32_t got = Corv_Ttk_Chan_GetServiceList_Arib(list.data(), bytes, &fetched);
  if (got != 0) {
    TTK_LOG(4, "fail! ret=%d\n", got);
    return kFetchFailed;
  }
  const uint32_t count = std::min(fetched, room);

  TTK_LOG(4, "Sort Service by Broadcaster ID==>\n");
  SortRecords(list.data(), count, _selArib_BroadCasterIDComp);

  const AreaCodes codes = ViewerAreas();
  TTK_LOG(4, "LocalAreaCode=0x%x, WideCode=0x%x\n", codes.local, codes.wide);
  uint8_t keys[12] = {};
  TTK_Data_Find_LocalReservedRMTCLID(static_cast<uint8_t>(codes.local), static_cast<uint8_t>(codes.wide), keys);

  // First pass: the services whose own key is not reserved by the area tables.
  for (uint32_t i = 0; i < count; i++) {
    ServiceListInfo& r = list[i];
    if (!ValidKey(r.remote_control_key_id)) {
      TTK_LOG(5, "Invalid.\n");
      continue;
    }
    const uint8_t state = keys[r.remote_control_key_id - 1];
    if (state != kKeyLocalReserved && state != kKeyWideReserved) {
      TTK_LOG(4, "RMCTL ID %d is not reserved, chan %d to take it!\n", r.remote_control_key_id, r.chan_3digit_num);
      DecideKey(list.data(), i, count, keys);
      if (ValidKey(r.remote_control_key_id)) keys[r.remote_control_key_id - 1] = kKeyTaken;
    }
  }
  // Second pass: the services that wait for a reserved key, and the invalid ones.
  for (uint32_t i = 0; i < count; i++) {
    ServiceListInfo& r = list[i];
    if (!ValidKey(r.remote_control_key_id)) {
      TTK_LOG(4, "The remote control_key_id in chan[%d].3digital %d is invalid:%d.\n", i, r.chan_3digit_num,
              r.remote_control_key_id);
      r.remote_control_key_id = 0;
    } else if (keys[r.remote_control_key_id - 1] == kKeyTaken) {
      TTK_LOG(5, "Service %d already be handled!\n", r.chan_3digit_num);
    } else if (!SkippedByApplication(&r)) {
      DecideKey(list.data(), i, count, keys);
    }
  }

  TTK_LOG(4, "Sort Service by KEY_3DIGIT_NUM==>\n");
  SortRecords(list.data(), count, _selArib_3digitComp);

  // Third pass: the table, under the record lock; the remembered channels follow their services.
  // The application answers on this thread before the table is locked: it may call the toolkit.
  std::vector<uint8_t> skipped(count, 0);
  for (uint32_t i = 0, taken = 0; i < count && taken < TTK_MAX_DIGITAL_CHANNELS; i++) {
    skipped[i] = SkippedByApplication(&list[i]) ? 1 : 0;
    taken += skipped[i] ? 0 : 1;
  }
  uint32_t k = 1;
  {
    ttk::SysLock lock;
    for (uint32_t i = 0; i < count && k < TTK_DIGITAL_ENTRIES; i++) {
      ServiceListInfo& r = list[i];
      if (skipped[i]) continue;
      TTK_ChanEntry& e = sysInfo.AirChan[k];
      std::memset(&e, 0, sizeof e);
      FillAirEntry(e, k, r);
      if (IsTemporaryType(e.service_type)) e.flags |= TTK_CHAN_BSKIP;
      TTK_LOG(5, "%d:service_id:%d,3-digital-number:%d,remote_id:%d,branch:%d.\n", k, r.service_id,
              r.chan_3digit_num, r.remote_control_key_id, r.branch_num);
      k++;
    }
    sysInfo.AirChanTotal = k - 1;
    for (int i = 0; i < 4; i++) Resolve(remembered[i], false);
    // The current channel follows only if no channel change made another one current meanwhile.
    TTK_ChanStruct now{};
    Corv_Ttk_Chan_GetCurrentChan(0, &now);
    const TTK_ChanStruct before = current;
    if (std::memcmp(&now, &before, sizeof now) == 0 && Resolve(remembered[4], true))
      TTK_Chan_SetCurrentChan(0, current);
  }
  TTK_LOG(4, "total service=%d\n", k - 1);
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ISDBT);
  std::vector<uint16_t> services;
  {
    ttk::SysLock lock;
    for (uint32_t i = 1; i <= ScanEnd(sysInfo.AirChanTotal); i++) services.push_back(sysInfo.AirChan[i].service_id);
  }
  for (uint16_t service_id : services) Corv_Base_CheckEventGroup(service_id, 3);
  return TTK_OK;
}

uint32_t Ttk_Chan_AddOneAirDigitalService(ServiceListInfo* service) {
  TTK_CHAN_REQUIRE(service != nullptr, "service != ((void *)0)", TTK_ERR_NULL);
  {
    ttk::SysLock lock;
    // Read and written back under the record lock, next to the shift of the table.
    TTK_ChanStruct current{};
    Corv_Ttk_Chan_GetCurrentChan(0, &current);
    std::printf("@@@Add net_id:0x%x,chan:%d,ts_id:0x%x,sid:0x%x,type:%d\n", service->network_id,
                service->chan_physical_num, service->ts_id, service->service_id, service->service_type);
    if (sysInfo.AirChanTotal >= TTK_MAX_DIGITAL_CHANNELS) {
      TTK_LOG(1, "Air channel table full (%d), service 0x%x not added.\n", sysInfo.AirChanTotal, service->service_id);
      return TTK_FAIL;
    }
    // The remembered channels keep designating their services once the new entry is sorted in.
    auto follow = [service](TTK_ChanStruct& chan) {
      if (chan.ProgIndex < 1 || chan.ProgIndex > sysInfo.AirChanTotal) return false;
      if (service->chan_3digit_num >= sysInfo.AirChan[chan.ProgIndex].keynum) return false;
      chan.ProgIndex++;
      return true;
    };
    for (TTK_ChanStruct& last : sysInfo.LastAirDTV) follow(last);
    if (current.ChanType == TV_AIR_DIGITAL && follow(current)) TTK_Chan_SetCurrentChan(0, current);

    const uint32_t k = ++sysInfo.AirChanTotal;
    TTK_ChanEntry& e = sysInfo.AirChan[k];
    const uint32_t kept_low_flags = e.flags & 0xFFFFu;
    FillAirEntry(e, k, *service);
    e.flags = kept_low_flags | TTK_CHAN_VALID;
    if (IsTemporaryType(e.service_type)) e.service_type = 1;
    std::qsort(&sysInfo.AirChan[1], k, sizeof(TTK_ChanEntry), CompareAirEntries);
  }
  return TTK_OK;
}

uint32_t Ttk_Chan_DelOneAirDigitalService(ServiceListInfo* service) {
  TTK_CHAN_REQUIRE(service != nullptr, "service != ((void *)0)", TTK_ERR_NULL);
  TTK_LOG(4, "in:delete 0x%x\n", service->service_id);
  bool save = false;
  {
    ttk::SysLock lock;
    const uint16_t number = service->chan_3digit_num;
    const uint32_t i = FindEntry(sysInfo.AirChan, sysInfo.AirChanTotal,
                                 [number](const TTK_ChanEntry& e) { return e.keynum == number; });
    if (i != 0 && (sysInfo.AirChan[i].flags & TTK_CHAN_VALID)) {
      TTK_LOG(4, "@@@Find delete one:%d\n", i);
      sysInfo.AirChan[i].flags &= ~TTK_CHAN_VALID;
      save = true;
    } else if (i != 0) {
      TTK_LOG(4, "@@@Already invalid:%d\n", i);
    }
  }
  // Item 10 is written at once, under the record lock the save takes itself.
  if (save) Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ISDBT);
  return TTK_OK;
}

}  // extern "C"

// ================================================================ BS and CS

namespace {

struct SatNetwork {
  const char* name;           // "BS" or "CS" in the log texts
  uint32_t first_transponder; // 1 (odd ones) or 2 (even ones)
  uint32_t source_id;
  uint32_t tuner_type;
  uint32_t flash_save;
  TTK_CfgItem item;
  const char* manual_name;
  const char* auto_name;
};

const SatNetwork kBS = {"BS", 1, 154, 5, 8, TTK_CFG_BS, "TTK_Scan_Manual_BSChannel", "TTK_Scan_Auto_BSChannel"};
const SatNetwork kCS = {"CS", 2, 155, 7, 9, TTK_CFG_CS, "TTK_Scan_Manual_CSChannel", "TTK_Scan_Auto_CSChannel"};

const SatNetwork* SatOf(uint32_t network) {
  return network == kNetBS ? &kBS : network == kNetCS ? &kCS : nullptr;
}

constexpr uint32_t kTransponders = 12;
uint32_t Transponder(const SatNetwork& n, uint32_t i) { return n.first_transponder + 2 * i; }

// The automatic scan's state and the cancel request, shared by the scan and cancel threads.
std::atomic<uint32_t> gScanStatus{TTK_BSCS_SCAN_IDLE};
std::atomic<uint8_t> gScanCancel{0};
plat::WaitPoint gScanStatusPoint;

void SetScanStatus(uint32_t status) {
  gScanStatus.store(status);
  gScanStatusPoint.Signal();
}

// How long a cancel waits for the scan to see its request: a transponder scan ends within its
// table deadlines, and the satellite cancel has stopped it already.
constexpr uint64_t kCancelWaitMs = 30000;

// The demultiplexer path of the network, unless the main window is on its source already.
bool PreparePath(const SatNetwork& n) {
  TTK_Chan_BeforeChange(0);
  if (Corv_Ttk_Input_GetCurSrcID(0) == n.source_id) return true;
  VDLRoutine_t* vdl = pVDL;
  const uint32_t set = (vdl == nullptr || vdl->Tuner == nullptr || vdl->Tuner->SetDmxPath == nullptr)
                           ? 1u
                           : static_cast<uint32_t>(vdl->Tuner->SetDmxPath(0, n.source_id));
  if (set != 0) {
    TTK_LOG(1, "Set tv input path error.\n");
    TTK_Chan_AfterChange(0);
    return false;
  }
  Corv_Ttk_SYS_SetTSPath(n.source_id == 154 ? kNetBS : kNetCS, 0);
  return true;
}

// Tunes a transponder and reads the tuner's lock flag.
bool Locks(uint32_t tuner_type, uint32_t phy) {
  VDLRoutine_t* vdl = pVDL;
  if (vdl == nullptr || vdl->Tuner == nullptr || vdl->Tuner->SetTunerByChanNo == nullptr ||
      vdl->Tuner->GetStateInfo == nullptr)
    return false;
  vdl->Tuner->SetTunerByChanNo(0, tuner_type, phy);
  TunerStateInfo state;
  std::memset(&state, 0, sizeof state);
  state.Flags = TUNER_INFO_LOCK;  // the record's first word: 0x80000000
  vdl->Tuner->GetStateInfo(0, tuner_type, &state);
  return state.Lock != 0;
}

void ReportTransponder(uint32_t result) {
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  param.ScanProgress.word[0] = 1;
  param.ScanProgress.word[1] = result;
  TTK_UICallback(19, &param);
}

}  // namespace

extern "C" {

uint32_t Corv_Ttk_Chan_AddBSCSDigital(uint32_t network) {
  std::vector<AribSatServiceSummary> found(TTK_DIGITAL_ENTRIES);
  uint32_t n = TTK_DIGITAL_ENTRIES;
  const int got = (network == kNetBS || network == kNetCS)
                      ? Corv_Arib_Sat_GetServices(network, found.data(), &n)
                      : static_cast<int>(ARIB_SAT_BAD_TYPE);
  if (got != 0) {
    TTK_LOG(6, "fail! ret=%d\n", got);
    return kFetchFailed;
  }
  n = std::min<uint32_t>(n, TTK_DIGITAL_ENTRIES);
  const bool bs = network == kNetBS;
  {
    ttk::SysLock lock;
    TTK_ChanEntry* table = bs ? sysInfo.BSChan : sysInfo.CSChan;
    uint32_t k = 1;
    // Every entry is filled from zero: a byte kept from an earlier service would make it look
    // like another one to the comparisons that read the whole entry.
    for (; k <= n && k < TTK_DIGITAL_ENTRIES; k++) {
      const AribSatServiceSummary& r = found[k - 1];
      TTK_ChanEntry& e = table[k];
      std::memset(&e, 0, sizeof e);
      e.index = static_cast<uint8_t>(k);
      e.ChanNo = r.phychan;
      e.flags = TTK_CHAN_VALID;
      if (IsTemporaryType(r.servicetype)) e.flags |= TTK_CHAN_BSKIP;
      e.network_id = r.networkid;
      e.ts_id = r.tsid;
      e.service_id = r.serviceid;
      e.service_type = r.servicetype;
      TTK_LOG(5, "%s serivce=%d, tsid=0x%x servicdid=0x%x, phychannum=%d, %sChan(k).bIsValid=%d \n",
              bs ? "bs" : "cs", k, r.tsid, r.serviceid, r.phychan, bs ? "BS" : "CS", 1);
    }
    if (bs) {
      sysInfo.BSChanTotal = static_cast<uint16_t>(k - 1);
      std::memset(sysInfo.LastBSDTV, 0, sizeof sysInfo.LastBSDTV);
    } else {
      sysInfo.CSChanTotal = static_cast<uint16_t>(k - 1);
      std::memset(sysInfo.LastCSDTV, 0, sizeof sysInfo.LastCSDTV);
    }
  }
  Corv_Ttk_CFG_SaveSingleInfo(bs ? TTK_CFG_BS : TTK_CFG_CS);
  return TTK_OK;
}

uint32_t Corv_Ttk_Scan_Manual_BSCSChannel(uint32_t, uint32_t network, uint32_t phy, uint32_t reserved) {
  const SatNetwork* n = SatOf(network);
  if (n == nullptr) return TTK_FAIL;
  if (!PreparePath(*n)) return TTK_FAIL;
  uint32_t ret = TTK_FAIL;
  bool listed = false;
  for (uint32_t i = 0; i < kTransponders; i++) listed = listed || Transponder(*n, i) == phy;
  if (!listed) {
    MSG_TRACE_NAMED(TTK_TRACE_MODULE, 1, kSource, n->manual_name, "physical channel number is invalid:%d.\n", phy);
    ret = kBadPhysical;
  } else if (!Locks(n->tuner_type, phy)) {
    MSG_TRACE_NAMED(TTK_TRACE_MODULE, 1, kSource, n->manual_name, "Can't lock phychan=%d\n", phy);
  } else {
    Corv_Arib_Sat_SetScanNetworkType(network);
    const int scanned = Corv_Arib_Sat_Scan(network, phy, reserved, 0);
    if (scanned == 0) {
      MSG_TRACE_NAMED(TTK_TRACE_MODULE, 2, kSource, n->manual_name, "Manual scan on physical:%d success.\n", phy);
      TTK_SYS_SaveBSCSChannel(n->flash_save);
      Corv_Ttk_Chan_AddBSCSDigital(network);
      ret = TTK_OK;
    } else {
      MSG_TRACE_NAMED(TTK_TRACE_MODULE, 1, kSource, n->manual_name, "fail!ret=%d\n", scanned);
    }
  }
  TTK_Chan_AfterChange(0);
  return ret;
}

uint32_t Corv_Ttk_Scan_Auto_BSCSChannel(uint32_t, uint32_t network, uint32_t, uint32_t reserved) {
  const SatNetwork* n = SatOf(network);
  if (n == nullptr) return TTK_FAIL;
  SetScanStatus(TTK_BSCS_SCAN_RUNNING);
  if (!PreparePath(*n)) {
    // Ended without scanning: a cancel waiting for this scan must not wait on.
    SetScanStatus(TTK_BSCS_SCAN_CANCELLED);
    return TTK_FAIL;
  }
  MSG_TRACE_NAMED(TTK_TRACE_MODULE, 2, kSource, n->auto_name,
                  network == kNetBS ? "Ready to scan channel.\n" : "Ready to scan CS channel.\n");
  uint32_t first = 1;
  for (uint32_t i = 0; i < kTransponders; i++) {
    const uint32_t phy = Transponder(*n, i);
    if (gScanCancel.load() != 0) {
      MSG_TRACE_NAMED(TTK_TRACE_MODULE, 2, kSource, n->auto_name, "Cancel %s auto scan.\n", n->name);
      SetScanStatus(TTK_BSCS_SCAN_CANCELLED);
      TTK_Chan_AfterChange(0);
      return TTK_OK;
    }
    if (Locks(n->tuner_type, phy)) {
      Corv_Arib_Sat_SetScanNetworkType(network);
      const int scanned = Corv_Arib_Sat_Scan(network, phy, reserved, first);
      if (scanned != 0) MSG_TRACE_NAMED(TTK_TRACE_MODULE, 1, kSource, n->auto_name, "fail!ret=%d\n", scanned);
      ReportTransponder(static_cast<uint32_t>(scanned));
      first = 0;
    } else {
      MSG_TRACE_NAMED(TTK_TRACE_MODULE, 2, kSource, n->auto_name,
                      network == kNetBS ? "Can't lock phychan=%d\n" : "Can't lock CS phychan=%d\n", phy);
      ReportTransponder(1);
    }
  }
  MSG_TRACE_NAMED(TTK_TRACE_MODULE, 2, kSource, n->auto_name, "Auto scan finish.\n");
  TTK_SYS_SaveBSCSChannel(n->flash_save);
  Corv_Ttk_Chan_AddBSCSDigital(network);
  SetScanStatus(TTK_BSCS_SCAN_FINISHED);
  TTK_Chan_AfterChange(0);
  return TTK_OK;
}

uint32_t Corv_Ttk_Scan_Cancel_BSCSAutoScan(uint32_t network) {
  gScanCancel.store(1);
  const int satellite = Corv_Arib_Sat_ScanCancel(network);
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(kCancelWaitMs);
  for (;;) {
    const uint64_t seen = gScanStatusPoint.Sequence();
    if (gScanStatus.load() != TTK_BSCS_SCAN_RUNNING) break;
    if (clock.Wait(gScanStatusPoint, seen, deadline) == plat::WaitResult::kTimedOut &&
        gScanStatus.load() == TTK_BSCS_SCAN_RUNNING) {
      TTK_LOG(1, "BSCS auto scan did not stop in time.\n");
      break;
    }
  }
  const uint32_t status = gScanStatus.load();
  if (status == TTK_BSCS_SCAN_IDLE || status == TTK_BSCS_SCAN_CANCELLED) TTK_LOG(2, "Cancel auto scan success.\n");
  else if (status == TTK_BSCS_SCAN_FINISHED) TTK_LOG(2, "BSCS auto scan already finished.\n");

  if (satellite != ARIB_SAT_CANCEL_EARLY) {
    if (network == kNetBS || network == kNetCS) {
      TTK_SYS_SaveBSCSChannel(network == kNetBS ? 8 : 9);
      Corv_Ttk_Chan_AddBSCSDigital(network);
    }
    gScanCancel.store(0);
    return 1;
  }
  TTK_LOG(2, "OK, we stop scan!\n");
  gScanCancel.store(0);
  if (network == kNetBS) {
    Corv_Arib_Sat_ReloadBSServices();
    TTK_LOG(2, "Restore BS service.\n");
  } else if (network == kNetCS) {
    Corv_Arib_Sat_ReloadCSServices();
    TTK_LOG(2, "Restore CS service.\n");
  }
  return 0;
}

uint32_t TTK_Chan_Tune_Sat_Channel(uint32_t window, uint32_t path, uint32_t ts_and_number, uint8_t branch) {
  return static_cast<uint32_t>(Corv_Arib_Sat_TuneChannel(window, path, ts_and_number, branch));
}

uint32_t TTK_Scan_GetBSPhysicalChannel(uint32_t* phy) {
  TTK_CHAN_REQUIRE(phy != nullptr, "phy != ((void *)0)", TTK_ERR_NULL);
  *phy = 0;
  for (uint32_t i = 0; i < 8; i++) {
    const uint32_t candidate = Transponder(kBS, i);
    if (Locks(kBS.tuner_type, candidate)) {
      TTK_LOG(4, "phychan=%d is locked!\n", candidate);
      *phy = candidate;
      return TTK_OK;
    }
  }
  return kNoLock;
}

uint32_t TTK_Scan_GetBSCSScanStatus(void) { return gScanStatus.load(); }

}  // extern "C"
