// The channel lists of the channel screens, the channel attributes, the analog factory presets and
// the one-touch key maps.
#include <cstring>
#include <initializer_list>

#include "APP_channel.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_system.h"
#include "app_assert.h"
#include "app_trace.h"
#include "channel_internal.h"

extern "C" {
// Turns the toolkit's service tables into the arrays a channel screen shows, and maps remote keys
// to channels and back. APP_Chan_GetAll picks a builder by type. The digital builders fetch
// services into the two global lists, drop the unusable ones and fill the caller's channel and
// number arrays at matching positions. The presets and the skip reset walk such lists to set skip
// flags. The key functions work directly on the tables inside the settings record, so a change to
// a key must be followed by APP_CFG_SaveInfo to be stored.
ServiceListInfo AirServiceList[APP_CHAN_LIST_SIZE];
// Shared by the BS and CS lists: each build clears it first, so it describes whichever of the two
// was built last.
AribSatService CSBSserviceList[APP_CHAN_LIST_SIZE];
}

namespace {

constexpr uint32_t kNetworkAnalog = 111;

bool KeptAirService(const ServiceListInfo& s) {
  // APP_CFG_ResetISDBTDirectKeyMap refuses the same rate_type, so a service left out here gets no
  // default key either.
  if (s.rate_type == 1) return false;
  switch (s.service_type) {
    case 1:
    case 2:
    case 161:
    case 162:
    case 163:
    case 192:
      break;
    default:
      return false;
  }
  if (s.chan_3digit_num < 1 || s.chan_3digit_num > 999) {
    APP_TRACE(1, "Remove service with error 3digit number!!\n");
    return false;
  }
  return true;
}

// The terrestrial list: the removed records leave no gap, so AirServiceList[i] is the service of
// channel i.
int GetAirList(TTK_ChanStruct* channels, uint32_t* numbers) {
  uint32_t fetched = 0;
  std::memset(AirServiceList, 0, sizeof AirServiceList);
  // The capacity is given in bytes, while fetched is used as a record count. A failed call gives
  // an empty list, not an error.
  if (Corv_Ttk_Chan_GetServiceList_Arib(AirServiceList, static_cast<uint32_t>(sizeof AirServiceList), &fetched) != 0)
    fetched = 0;
  if (fetched > APP_CHAN_LIST_SIZE) fetched = APP_CHAN_LIST_SIZE;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < fetched; ++i) {
    // s refers to slot i itself. The compaction writes only to a lower slot, so s is still intact
    // when its service id is read afterwards.
    const ServiceListInfo& s = AirServiceList[i];
    TTK_ChanStruct channel{};
    if (!KeptAirService(s) || Corv_Ttk_Chan_Get_ChanByServiceID(0, s.service_id, &channel) != 0) continue;
    if (kept != i) AirServiceList[kept] = s;
    channels[kept] = channel;
    numbers[kept] = s.service_id;
    ++kept;
  }
  // With five services fetched and slots 1 and 3 dropped, slots 0 to 2 hold the old 0, 2 and 4,
  // and slots 3 and 4 are cleared here. The caller's arrays are not cleared past the count.
  if (kept < fetched) std::memset(&AirServiceList[kept], 0, (fetched - kept) * sizeof AirServiceList[0]);
  return static_cast<int>(kept);
}

// Fills the channel record of each satellite service listed. A service the channel table does not
// know is dropped from the list (the rest move up), so no record of an earlier list stays beside it.
int SatChannels(uint32_t network, uint32_t total, TTK_ChanStruct* channels, uint32_t* numbers) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < total; ++i) {
    // Copied by value, so the record can be written back to a lower slot of the same array.
    const AribSatService s = CSBSserviceList[i];
    uint32_t room = 1;
    TTK_ChanStruct channel{};
    // The service id is passed as the three-digit number. A successful call that reports no
    // channel counts as unknown too.
    if (Corv_Ttk_Chan_Get_ServicesBy3DigitNum(network, s.serviceid, &channel, &room) != 0 || room == 0) {
      APP_TRACE(1, "No channel of service %u, not listed\n", s.serviceid);
      continue;
    }
    CSBSserviceList[kept] = s;
    channels[kept] = channel;
    numbers[kept] = s.serviceid;
    ++kept;
  }
  if (kept < total) std::memset(&CSBSserviceList[kept], 0, (total - kept) * sizeof CSBSserviceList[0]);
  return static_cast<int>(kept);
}

// Appends three queries to one array, so the list is grouped by service type in the order 1, 192,
// 2. With 10 services of type 1 and 3 of type 192, type 2 starts at slot 13.
int GetBsList(TTK_ChanStruct* channels, uint32_t* numbers) {
  std::memset(CSBSserviceList, 0, sizeof CSBSserviceList);
  uint32_t total = 0;
  for (uint32_t type : {1u, 192u, 2u}) {
    uint32_t room = APP_CHAN_LIST_SIZE - total;
    if (room == 0) break;
    // After a failure total stays put, so the next type is written from the same slot.
    if (Corv_Ttk_Chan_Get_SatServices(1, type, &CSBSserviceList[total], &room) != 0) continue;
    total += room <= APP_CHAN_LIST_SIZE - total ? room : APP_CHAN_LIST_SIZE - total;
  }
  return SatChannels(1, total, channels, numbers);
}

int GetCsList(TTK_ChanStruct* channels, uint32_t* numbers, int flag) {
  std::memset(CSBSserviceList, 0, sizeof CSBSserviceList);
  // Only the low byte of flag counts: 0x100 is treated as 0. The network chosen here must also be
  // the one SatChannels looks the services up in.
  const uint32_t network = (flag & 0xff) != 0 ? 2u : (APP_Win_IsCS1TV() ? 4u : 8u);
  uint32_t total = APP_CHAN_LIST_SIZE;
  if (Corv_Ttk_Chan_Get_SatServices(network, 238, CSBSserviceList, &total) != 0) total = 0;
  if (total > APP_CHAN_LIST_SIZE) total = APP_CHAN_LIST_SIZE;
  return SatChannels(network, total, channels, numbers);
}

// Toolkit indexes start at 1 and list positions at 0, and an index without a channel leaves no
// gap: if index 3 fails, index 4 lands at position 2.
int GetAnalogList(TTK_ChanStruct* channels) {
  int count = 0;
  for (uint32_t index = 1; index <= APP_CHAN_LIST_SIZE; ++index) {
    TTK_ChanStruct channel{};
    if (Corv_Ttk_Chan_GetATVByIndex(index, &channel) == 0) channels[count++] = channel;
  }
  return count;
}

// Skips every listed analog channel except the positions given.
int Preset(std::initializer_list<int> unskipped) {
  // The buffer is static and shared by all calls, so calls must not overlap.
  static TTK_ChanStruct channels[APP_CHAN_LIST_SIZE];
  const int count = GetAnalogList(channels);
  for (int p = 0; p < count; ++p) {
    bool keep = false;
    for (int u : unskipped) keep = keep || u == p;
    // Kept channels have their skip flag cleared, which undoes an earlier preset. A given position
    // beyond the end of the list has no effect.
    APP_Chan_SetSkip(&channels[p], keep ? 0 : 1);
  }
  return 0;
}

}  // namespace

namespace appchan {

// Returns the live table in the settings record, not a copy, or null when the network has none.
// For 2, 4 and 8 the current CS path decides between the two CS tables, not the network number.
uint32_t* ValidKeyMapOf(uint32_t network) {
  switch (network) {
    case 0:
      return APP_CFG_GetValidISDBTDirectKeyMapPointer();
    case 1:
      return APP_CFG_GetValidBSDirectKeyMapPointer();
    case 2:
    case 4:
    case 8: {
      uint32_t path = 0;
      Corv_Ttk_SYS_GetCurrentCSPath(&path);
      if (path == 0) return APP_CFG_GetValidCS1DirectKeyMapPointer();
      if (path == 1) return APP_CFG_GetValidCS2DirectKeyMapPointer();
      return nullptr;
    }
    case kNetworkAnalog:
      return APP_CFG_GetValidATVDirectKeyMapPointer();
    default:
      return nullptr;
  }
}

}  // namespace appchan

extern "C" {

// The arrays need room for APP_CHAN_LIST_SIZE entries. Analog lists leave serviceIds untouched, so
// it may be null there, and flag matters only for CS. A failed toolkit query still returns 0, with
// a shorter or empty list.
int APP_Chan_GetAll(int type, TTK_ChanStruct* channels, uint32_t* serviceIds, int* count, int flag) {
  if (!channels || !count || (type != TV_AIR_ANALOG && !serviceIds)) return -1;
  switch (type) {
    case TV_AIR_ANALOG:
      *count = GetAnalogList(channels);
      return 0;
    case TV_AIR_DIGITAL:
      *count = GetAirList(channels, serviceIds);
      return 0;
    case TV_BS_DIGITAL:
      *count = GetBsList(channels, serviceIds);
      return 0;
    case TV_CS_DIGITAL:
      *count = GetCsList(channels, serviceIds, flag);
      return 0;
    default:
      return -1;
  }
}

int APP_Chan_GetAllFineTune(TTK_ChanStruct* channels, int* fineTunes) {
  if (!channels || !fineTunes) {
    APP_ASSERT_PRINT("pAdjustFreqKHZ");
    return -1;
  }
  // There is no count parameter: the full APP_CHAN_LIST_SIZE entries are read and written, so both
  // arrays must be that long and the unused channel records initialised.
  for (int i = 0; i < static_cast<int>(APP_CHAN_LIST_SIZE); ++i) {
    // Reset on each pass, so a channel the toolkit gives no value for reads 0 and not its
    // predecessor's value.
    int32_t value = 0;
    Corv_Ttk_Chan_GetATVFineTune(channels[i], &value);
    fineTunes[i] = value;
  }
  return 0;
}

int APP_Chan_ATVSetFineTune(TTK_ChanStruct* channel, int offset) {
  if (channel) Corv_Ttk_Chan_SetATVFineTune(*channel, offset);
  return 0;
}
int APP_Chan_SetLock(TTK_ChanStruct* channel, uint8_t flag) {
  Corv_Ttk_Chan_SetLock(channel, flag);
  return 0;
}
int APP_Chan_SetSkip(TTK_ChanStruct* channel, uint8_t flag) {
  Corv_Ttk_Chan_SetSkip(channel, flag);
  return 0;
}
// The toolkit's result is not passed on, here or in the skip getter, so the caller should set the
// flag to a default beforehand.
int APP_Chan_GetLock(TTK_ChanStruct* channel, uint8_t* flag) {
  Corv_Ttk_Chan_GetLock(channel, flag);
  return 0;
}
int APP_Chan_GetSkip(TTK_ChanStruct* channel, uint8_t* flag) {
  Corv_Ttk_Chan_GetSkip(channel, flag);
  return 0;
}
int APP_Chan_GetFav(TTK_ChanStruct* channel, uint8_t* flag) {
  if (flag) *flag = static_cast<uint8_t>(Corv_Ttk_Chan_IsFavorite(channel));
  return 0;
}
int APP_Chan_SetFav(TTK_ChanStruct*, uint8_t) { return 0; }

// Positions count from 0 in the compacted analog list: 9, 12 and 15 are its 10th, 13th and 16th
// channels.
int APP_Chan_ATVPresetWestport(void) { return Preset({9, 12, 15}); }
int APP_Chan_ATVPresetEastport(void) { return Preset({15, 27, 43, 55}); }

int APP_Chan_ResetAllSkip(void) {
  static TTK_ChanStruct channels[APP_CHAN_LIST_SIZE];
  static uint32_t numbers[APP_CHAN_LIST_SIZE];
  for (uint32_t type : {TV_AIR_ANALOG, TV_AIR_DIGITAL, TV_BS_DIGITAL, TV_CS_DIGITAL}) {
    int count = 0;
    // The flag of 1 selects CS network 2. These calls also rebuild the global service lists,
    // leaving the CS services in the satellite one.
    if (APP_Chan_GetAll(static_cast<int>(type), channels, numbers, &count, 1) != 0) continue;
    for (int i = 0; i < count; ++i) APP_Chan_SetSkip(&channels[i], 0);
  }
  // Analog fine tuning is cleared along with the skip flags.
  Corv_Ttk_Chan_ClearATVFineTune();
  return 0;
}

// ---------------------------------------------------------------- key maps

uint32_t* APP_Chan_GetISDBTKeyMap(void) { return APP_CFG_GetISDBTDirectKeyMapPointer(); }
uint32_t* APP_Chan_GetValidISDBTKeyMap(void) { return APP_CFG_GetValidISDBTDirectKeyMapPointer(); }
uint32_t* APP_Chan_GetBSKeyMap(void) { return APP_CFG_GetBSDirectKeyMapPointer(); }
uint32_t* APP_Chan_GetValidBSKeyMap(void) { return APP_CFG_GetValidBSDirectKeyMapPointer(); }
uint32_t* APP_Chan_GetCS1KeyMap(void) { return APP_CFG_GetCS1DirectKeyMapPointer(); }
uint32_t* APP_Chan_GetValidCS1KeyMap(void) { return APP_CFG_GetValidCS1DirectKeyMapPointer(); }
uint32_t* APP_Chan_GetCS2KeyMap(void) { return APP_CFG_GetCS2DirectKeyMapPointer(); }
uint32_t* APP_Chan_GetValidCS2KeyMap(void) { return APP_CFG_GetValidCS2DirectKeyMapPointer(); }
uint32_t* APP_Chan_GetATVKeyMap(void) { return APP_CFG_GetATVDirectKeyMapPointer(); }
uint32_t* APP_Chan_GetValidATVKeyMap(void) { return APP_CFG_GetValidATVDirectKeyMapPointer(); }

// For network 0 the result is a service id, for the others a channel number. With the default BS
// table, key 4 gives 141. A refused key, an unsupported network and an unassigned key all give 0.
uint32_t APP_Chan_GetChanNumberByRC(int network, int key) {
  if (!appchan::IsKey(key)) return 0;
  if (network != 0 && network != 1 && network != 2 && network != static_cast<int>(kNetworkAnalog)) return 0;
  const uint32_t* map = appchan::ValidKeyMapOf(static_cast<uint32_t>(network));
  return map ? map[key] : 0;
}

// Returns the key when the value was stored and 0 otherwise. For network 0 the number must be a
// service id, since the lookups compare it as one.
int APP_Chan_SetChanRCByChanNumber(int network, int key, int number) {
  int stored = 0;
  if (appchan::IsKey(key)) {
    const uint32_t value = static_cast<uint32_t>(number);
    uint32_t* map = nullptr;
    switch (network) {
      case 0:
        if (uint32_t* keys = APP_CFG_GetISDBTDirectKeyMapPointer()) keys[key] = value;
        map = APP_CFG_GetValidISDBTDirectKeyMapPointer();
        break;
      case 1:
      case 2:
        map = appchan::ValidKeyMapOf(static_cast<uint32_t>(network));
        break;
      case kNetworkAnalog:
        // This table gets only a 1; the channel number goes into the valid table, which the
        // lookups read.
        if (uint32_t* keys = APP_CFG_GetATVDirectKeyMapPointer()) keys[key] = 1;
        map = APP_CFG_GetValidATVDirectKeyMapPointer();
        break;
      default:
        break;
    }
    if (map) {
      map[key] = value;
      stored = key;
    }
  } else {
    APP_TRACE(1, "One-touch key %d refused\n", key);
  }
  // Runs on the refused paths too; the save itself compares with the stored copy before writing.
  APP_CFG_SaveInfo();
  return stored;
}

// The terrestrial table holds service ids, so a three-digit number is translated first, and a
// failed translation gives 0. Other networks compare the value as it is: 141 on BS gives key 4 by
// default.
int APP_Chan_GetChanRCByChanNumber(int network, uint32_t value) {
  uint32_t wanted = value;
  if (network == 0) {
    TTK_ChanStruct channel{};
    uint32_t room = 1;
    uint16_t service_id = 0;
    if (Corv_Ttk_Chan_Get_ServicesBy3DigitNum(0, static_cast<uint16_t>(value), &channel, &room) != 0 ||
        Corv_Ttk_Get_ServiceID(&channel, &service_id) != 0)
      return 0;
    wanted = service_id;
  }
  return appchan::KeyOfValue(static_cast<uint32_t>(network), wanted);
}

int APP_Chan_GetChanRCByServiceID(int network, uint32_t serviceId) {
  if (network == 0) return appchan::KeyOfValue(0, serviceId);
  return APP_Chan_GetChanRCByChanNumber(network, serviceId);
}

int APP_Chan_GetChanRC(TTK_ChanStruct* channel) {
  if (!channel) return 0;
  // Analog is settled before the ARIB network is asked for, because its table is chosen by
  // kNetworkAnalog.
  if (APP_Win_IsATV()) return appchan::KeyOfValue(kNetworkAnalog, channel->chan_3digit_num);
  uint32_t network = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  if (network == 0)
    return APP_Chan_GetChanRCByServiceID(0, static_cast<uint32_t>(APP_Chan_GetServiceIdByChan(channel)));
  return APP_Chan_GetChanRCByChanNumber(static_cast<int>(network), channel->chan_3digit_num);
}

int APP_Chan_GetCurChanRC(void) {
  TTK_ChanStruct current{};
  if (APP_Chan_GetCurrentChan(0, &current) != 0) return 0;
  return APP_Chan_GetChanRC(&current);
}

}  // extern "C"

namespace appchan {

int KeyOfValue(uint32_t network, uint32_t value) {
  const uint32_t* map = ValidKeyMapOf(network);
  // Zero marks an unassigned key. Without this test, looking up 0 in the default CS1 table would
  // return key 2.
  if (!map || value == 0) return 0;
  // Entry 0 is not searched and the lowest key wins: the default BS table holds 101 at entries 0
  // and 1, and 101 gives key 1.
  for (int key = 1; key <= 12; ++key)
    if (map[key] == value) return key;
  return 0;
}

}  // namespace appchan
