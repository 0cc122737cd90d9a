// EIT access: the toolkit's door to the present/following, schedule and single events the EPG
// engine keeps, the genre search of the SI library, the parental rating of the programme on air,
// the start and stop of EIT collection on the selection task and the full programme-guide update
// over the terrestrial, BS and CS networks. It keeps no store of its own.
#include <cstring>

#include "corv_epg.h"
#include "corv_si.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

namespace {

constexpr uint32_t kMsgCollectAllTerrestrial = 4;
constexpr uint32_t kMsgCancelGuideUpdate = 5;
constexpr uint32_t kMsgStartEit = 31;
constexpr uint32_t kMsgStopEit = 32;
// BS and CS share this message, which carries no payload; the input source set just before it is
// sent tells the two apart.
constexpr uint32_t kMsgCollectAllSatellite = 46;

constexpr TVInputSrcID kSrcTerrestrial = 113;
constexpr TVInputSrcID kSrcBS = 154;
constexpr TVInputSrcID kSrcCS = 155;

constexpr int kSlotEmpty = EPG_SCH_NO_EVENT;  // the slot holds no event data
// A day is cut into eight slots of three hours, starting at 0, 3, 6 and so on up to 21. Stepping
// back from slot 0 therefore lands on 21 of the day before.
constexpr int16_t kSlotHours = 3;
constexpr int16_t kLastSlot = 21;
// A segment holds far fewer events; a walk that keeps answering "more" past this is broken.
constexpr int kEventSearchCap = 1024;
constexpr uint32_t kParentalAllowance = 1033;  // 9 + 4 x 256
constexpr uint32_t kParentalHead = 9;

// The four EIT collection kinds. Callers test the full 32-bit value before narrowing it to the
// one-byte payload; otherwise 257 would be sent as 1.
bool ValidKind(uint32_t kind) { return kind >= 1 && kind <= 4; }

// The base parser of one network and service kind.
using ScheduleParser = int (*)(uint8_t*, uint32_t, uint16_t, int16_t, int16_t, int8_t, uint8_t*, uint8_t*);

// A schedule read that steps back three hours at a time over empty slots, down to day 1.
uint32_t ScheduleWithStepBack(ScheduleParser parse, uint8_t* storage, uint32_t chan_or_ts, uint16_t service_id,
                              int16_t* day, int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  // The three pointers are both input and output. day and g_time are moved in place, so on return
  // the caller finds the slot that was read last, not necessarily the one asked for.
  if (!day || !g_time || !continue_flag) {
    TTK_ASSERT_REPORT(day && g_time && continue_flag);
    return TTK_ERR_NULL;
  }
  int result = parse(storage, chan_or_ts, service_id, *day, *g_time, type, continue_flag, header);
  bool stepped = false;
  // Only the "no event" answer steps back; success or another error ends the loop at once. From
  // day 2, slot 3 the walk tries day 2 slot 0, then day 1 slot 21.
  while (result == kSlotEmpty) {
    *g_time = static_cast<int16_t>(*g_time - kSlotHours);
    // An hour off the slot grid is handled too: 1 - 3 = -2 is negative and becomes 21 of the
    // previous day.
    if (*g_time < 0) {
      *g_time = kLastSlot;
      *day = static_cast<int16_t>(*day - 1);
    }
    // Nothing is read before day 1. When the walk runs out here, day is left at 0 and g_time at
    // 21, so the caller must set both again before another read.
    if (*day < 1) break;
    stepped = true;
    TTK_LOG(5, "Get the another EIT section day = %d, g_time = %d!\n", *day, *g_time);
    result = parse(storage, chan_or_ts, service_id, *day, *g_time, type, continue_flag, header);
  }
  // Without a step a single read is made, and continue_flag is left for the caller, who asks for
  // the next event by calling again.
  if (!stepped) return result == 0 ? TTK_OK : TTK_FAIL;
  if (result != 0) return TTK_FAIL;
  // After a step the walk goes on through the slot while the engine reports more events.
  while (*continue_flag == 1) {
    result = parse(storage, chan_or_ts, service_id, *day, *g_time, type, continue_flag, header);
  }
  return result == 0 ? TTK_OK : TTK_FAIL;
}

// The read of one network (0 terrestrial: the physical channel's 8 bits, 1 BS, 2 CS: the TS id); 1
// for another network.
uint32_t ScheduleOfNetwork(const ScheduleParser (&parsers)[3], uint32_t network, uint8_t* storage,
                           uint16_t chan_or_ts, uint16_t service_id, int16_t* day, int16_t* g_time, int8_t type,
                           uint8_t* continue_flag, uint8_t* header) {
  // Guards the index into the three-entry parser table below.
  if (network > 2) return TTK_FAIL;
  const uint32_t chan = network == 0 ? static_cast<uint8_t>(chan_or_ts) : chan_or_ts;
  return ScheduleWithStepBack(parsers[network], storage, chan, service_id, day, g_time, type, continue_flag, header);
}

// Checks of a present/following copy, in their order.
bool PfArgumentsGood(const uint8_t* storage, const uint32_t* size, uint8_t present_select, uint8_t follow_select) {
  // The present and follow selectors are limited to 0 and 1. size must hold a non-zero value on
  // entry, because the storage pointer says nothing about the room behind it.
  if (!storage) {
    TTK_LOG(-1, "APP_eitStorage buffer pointer is NULL!\n");
    return false;
  }
  if (!size || *size == 0) {
    TTK_LOG(-1, "APP_eitStorage area size error!\n");
    return false;
  }
  if (present_select >= 2 || follow_select >= 2) {
    TTK_LOG(-1, "arg error!\n");
    return false;
  }
  return true;
}

// Turns the engine's copy code, where 0 means copied, into a toolkit result, so the terrestrial,
// BS and CS copies log and fail alike.
uint32_t PfCopyResult(uint32_t copied) {
  if (copied == 0) return TTK_OK;
  TTK_LOG(3, "eit Data COPY is FAIL!\n");
  return TTK_FAIL;
}

// Whether a genre-search hit of this original network belongs to the requested type.
bool GenreTypeKeeps(uint32_t type, uint16_t original_network_id) {
  const bool bs = original_network_id == 4;
  const bool cs = original_network_id == 6 || original_network_id == 7;
  switch (type) {
    // Terrestrial is defined by exclusion: an original network id other than 4, 6 and 7 counts as
    // terrestrial. An unknown type keeps nothing.
    case 0: return !bs && !cs;
    case 1: return bs;
    case 2: return cs;
    case 5: return true;
    default: return false;
  }
}

// The collection of all schedules of one network on the selection task.
uint32_t StartCollectAll(TVInputSrcID source, uint32_t message) {
  // The order matters: the scan is suspended first, then the source is switched, and only then is
  // the task told to collect, since the message itself does not name the network.
  Corv_Base_SELScanSuspend();
  TTK_Input_SetSrcByID(0, source);
  const int sent = Corv_Base_SELMessageSend(static_cast<int32_t>(message), nullptr, 0);
  if (sent != 0) {
    TTK_LOG(-1, "EIT:TV_Arib_StartAllEitInfo fail=========================\n");
    return TTK_FAIL;
  }
  // Raised only once the message has been accepted, so a failed send does not mark a collection as
  // running.
  EpgAllCollectstatus_flag = 1;
  return TTK_OK;
}

}  // namespace

extern "C" {

// ------------------------------------------------------------------ store maintenance

uint32_t Corv_Ttk_EitCheckCurEventRelay(void) { return Corv_Base_EitCheckCurEventRelay(); }

// The SI library answers 0 for success while the flash clean-up below answers 1, so the two
// comparisons differ on purpose and must not be made alike.
uint32_t Corv_Ttk_SaveAllEitData(void) { return Corv_Si_Arib_SaveAllEitData() == 0 ? TTK_OK : TTK_FAIL; }

uint32_t Corv_Ttk_CleanEitDataInFlash(void) { return Corv_Sem_CleanEitDataInFlash() == 1 ? TTK_OK : TTK_FAIL; }

// ------------------------------------------------------------------ parental rating

uint32_t TTK_Data_Get_ParentRatingInfo(TTK_ChanStruct /*chan*/, TTK_UIParam* pParent_Rating) {
  // The channel argument is unnamed and ignored; the engine is asked about the current programme
  // whatever the caller passes.
  if (!pParent_Rating) {
    TTK_ASSERT_REPORT(pParent_Rating);
    return TTK_ERR_NULL;
  }
  // Cleared first, so every later return, including "no parental control", leaves an all-zero
  // structure instead of old ratings.
  std::memset(pParent_Rating, 0, sizeof *pParent_Rating);
  uint8_t record[kParentalAllowance] = {};
  uint32_t size = kParentalAllowance;
  const uint32_t result = Corv_Base_Arib_CheckCurParentalControl(record, &size);
  // An empty record is no error: with result 0 and size 0 the function returns 0, and the caller
  // recognises the case by a rating count of 0.
  if (result != 0 || size == 0) {
    TTK_LOG(2, "No parental control.\n");
    return result;
  }
  // The base record: u32 presence, u32 event key, u8 count, count x 4 bytes.
  if (size < kParentalHead || size > kParentalAllowance) {
    // A record shorter than the 9-byte head has no count to read, and a size above the local
    // buffer cannot be believed. The lower bound also keeps the unsigned subtraction below from
    // wrapping.
    TTK_LOG(1, "parental control record of %u bytes refused\n", size);
    return TTK_FAIL;
  }
  auto& out = pParent_Rating->ParentalControl;
  std::memcpy(&out.source, record, 4);
  std::memcpy(&out.privateID, record + 4, 4);
  uint32_t count = record[8];
  // The count byte is cut to the entries the record really holds: with size 17 and a count byte of
  // 5, (17 - 9) / 4 = 2 entries are copied.
  if (count > (size - kParentalHead) / 4) count = (size - kParentalHead) / 4;
  out.count = static_cast<uint8_t>(count);
  std::memcpy(out.rating, record + kParentalHead, count * 4);
  return TTK_OK;
}

uint32_t Corv_Ttk_SYS_Get_ParentRating(uint8_t* pParent_Rating) {
  if (!pParent_Rating) {
    TTK_ASSERT_REPORT(pParent_Rating!=((void *)0));
    return TTK_ERR_NULL;
  }
  // sysInfo is shared, so the preference is read under the system lock.
  TTK_SYS_Lock();
  *pParent_Rating = sysInfo.UserPref.parental_rating;
  TTK_SYS_Unlock();
  return TTK_OK;
}

// ------------------------------------------------------------------ the current service

uint32_t Corv_Ttk_Arib_GetCurrentChannelId(uint16_t* original_network_id, uint16_t* ts_id, uint16_t* service_id) {
  return static_cast<uint32_t>(Corv_Base_SELGetChannel(original_network_id, ts_id, service_id));
}

uint32_t Corv_Ttk_Arib_SearchService(uint32_t kind, const void* key, void* out) {
  if (!out) {
    TTK_LOG(5, "NULL pointer\n");
    return TTK_FAIL;
  }
  Corv_Base_SELFindServiceList(kind, key);
  return TTK_FAIL;
}

// ------------------------------------------------------------------ present/following

uint32_t Corv_Ttk_Arib_GetAirEITPfInfoSize(uint16_t ts_id, uint16_t service_id, uint8_t* info) {
  return Corv_Base_EitpfGetInfoSize(ts_id, service_id, info);
}

uint32_t Corv_Ttk_Arib_GetBSCSEITPfInfoSize(uint32_t network, uint16_t ts_id, uint16_t service_id, uint8_t* info) {
  if (network == 1) return Corv_Base_BSEitpfGetInfoSize(ts_id, service_id, info);
  if (network == 2) return Corv_Base_CSEitpfGetInfoSize(ts_id, service_id, info);
  return TTK_FAIL;
}

// Terrestrial present/following is looked up by service id alone, while the BS and CS copy below
// also needs the TS id.
uint32_t Corv_Ttk_Arib_GetEitpf(uint8_t* storage, uint32_t* size, uint16_t service_id, uint8_t present_select,
                                uint8_t follow_select) {
  if (!PfArgumentsGood(storage, size, present_select, follow_select)) return TTK_FAIL;
  return PfCopyResult(Corv_Base_EitpfDatacopy(storage, size, service_id, present_select, follow_select));
}

uint32_t Corv_Ttk_Arib_GetBSCSEitpf(uint32_t network, uint8_t* storage, uint32_t* size, uint16_t ts_id,
                                    uint16_t service_id, uint8_t present_select, uint8_t follow_select) {
  if (!PfArgumentsGood(storage, size, present_select, follow_select)) return TTK_FAIL;
  if (network == 1)
    return PfCopyResult(Corv_Base_BSEitpfDatacopy(storage, size, ts_id, service_id, present_select, follow_select));
  if (network == 2)
    return PfCopyResult(Corv_Base_CSEitpfDatacopy(storage, size, ts_id, service_id, present_select, follow_select));
  return TTK_OK;
}

// ------------------------------------------------------------------ schedules

uint32_t Corv_Ttk_Arib_GetEitTVService(uint8_t* storage, uint8_t phy_chan, uint16_t service_id, int16_t* day,
                                       int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  // The single-network getters differ only in the parser they pass and in their key: an 8-bit
  // physical channel for terrestrial, a TS id for BS and CS. The stepping back over empty slots is
  // shared.
  return ScheduleWithStepBack(Corv_Base_EitTVServiceParse, storage, phy_chan, service_id, day, g_time, type,
                              continue_flag, header);
}
uint32_t Corv_Ttk_Arib_GetBSEitTVService(uint8_t* storage, uint16_t ts_id, uint16_t service_id, int16_t* day,
                                         int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  return ScheduleWithStepBack(Corv_Base_BSEitTVServiceParse, storage, ts_id, service_id, day, g_time, type,
                              continue_flag, header);
}
uint32_t Corv_Ttk_Arib_GetCSEitTVService(uint8_t* storage, uint16_t ts_id, uint16_t service_id, int16_t* day,
                                         int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  return ScheduleWithStepBack(Corv_Base_CSEitTVServiceParse, storage, ts_id, service_id, day, g_time, type,
                              continue_flag, header);
}
uint32_t Corv_Ttk_Arib_GetEitDataService(uint8_t* storage, uint8_t phy_chan, uint16_t service_id, int16_t* day,
                                         int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  return ScheduleWithStepBack(Corv_Base_EitDataServiceParse, storage, phy_chan, service_id, day, g_time, type,
                              continue_flag, header);
}
uint32_t Corv_Ttk_Arib_GetBSEitDataService(uint8_t* storage, uint16_t ts_id, uint16_t service_id, int16_t* day,
                                           int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  return ScheduleWithStepBack(Corv_Base_BSEitDataServiceParse, storage, ts_id, service_id, day, g_time, type,
                              continue_flag, header);
}
uint32_t Corv_Ttk_Arib_GetCSEitDataService(uint8_t* storage, uint16_t ts_id, uint16_t service_id, int16_t* day,
                                           int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  return ScheduleWithStepBack(Corv_Base_CSEitDataServiceParse, storage, ts_id, service_id, day, g_time, type,
                              continue_flag, header);
}

uint32_t Corv_Ttk_Arib_GetTVService(uint32_t network, uint8_t* storage, uint16_t chan_or_ts, uint16_t service_id,
                                    int16_t* day, int16_t* g_time, int8_t type, uint8_t* continue_flag,
                                    uint8_t* header) {
  // The table is indexed by the network number, so its order must stay terrestrial, BS, CS.
  static const ScheduleParser kParsers[3] = {Corv_Base_EitTVServiceParse, Corv_Base_BSEitTVServiceParse,
                                             Corv_Base_CSEitTVServiceParse};
  return ScheduleOfNetwork(kParsers, network, storage, chan_or_ts, service_id, day, g_time, type, continue_flag,
                           header);
}

uint32_t Corv_Ttk_Arib_GetDataService(uint32_t network, uint8_t* storage, uint16_t chan_or_ts, uint16_t service_id,
                                      int16_t* day, int16_t* g_time, int8_t type, uint8_t* continue_flag,
                                      uint8_t* header) {
  // Same order as the TV table, with the data-service parsers; a parser in the wrong place would
  // read another network's schedule.
  static const ScheduleParser kParsers[3] = {Corv_Base_EitDataServiceParse, Corv_Base_BSEitDataServiceParse,
                                             Corv_Base_CSEitDataServiceParse};
  return ScheduleOfNetwork(kParsers, network, storage, chan_or_ts, service_id, day, g_time, type, continue_flag,
                           header);
}

}  // extern "C"

namespace {

using ServiceGetter = uint32_t (*)(uint32_t, uint8_t*, uint16_t, uint16_t, int16_t*, int16_t*, int8_t, uint8_t*,
                                   uint8_t*);

// Reads events of a service until the one with the wanted id is in the storage (its event_info
// item comes first: service id, then event id).
uint32_t EventById(ServiceGetter getter, uint32_t network, uint8_t* storage, uint16_t ts_id, uint8_t phy_chan,
                   uint16_t service_id, int16_t* day, int16_t* g_time, int8_t type, uint16_t event_id,
                   uint8_t* header) {
  if (!storage) {
    TTK_ASSERT_REPORT(storage);
    return TTK_ERR_NULL;
  }
  // The physical channel is widened to share one parameter with the TS id; ScheduleOfNetwork
  // narrows it back to 8 bits for network 0.
  const uint16_t chan_or_ts = network == 0 ? phy_chan : ts_id;
  // Declared outside the loop because the flag left by one read is handed to the next. It starts
  // at 0 for the first read.
  uint8_t continue_flag = 0;
  uint32_t result = TTK_FAIL;
  // The cap bounds a walk in which the engine keeps setting the flag without ever delivering the
  // wanted event.
  for (int call = 0; call < kEventSearchCap; call++) {
    result = getter(network, storage, chan_or_ts, service_id, day, g_time, type, &continue_flag, header);
    uint16_t found = 0;
    // The event id is taken from offset 2, behind the 2-byte service id. memcpy is used because a
    // byte buffer need not be aligned for a 16-bit read.
    std::memcpy(&found, storage + 2, 2);
    if (found == event_id) {
      TTK_LOG(5, "Got the event %#x\n", found);
      return result;
    }
    TTK_LOG(5, "the event is %#x\n", found);
    if (continue_flag != 1 || result != 0) return result;
  }
  TTK_LOG(1, "event %#x not found after %d events\n", event_id, kEventSearchCap);
  return TTK_FAIL;
}

}  // namespace

extern "C" {

// Passes the network-selecting getter rather than a parser, so the search also steps back over
// empty slots and may change day and g_time.
uint32_t Corv_Ttk_Arib_GetTVEvent(uint32_t network, uint8_t* storage, uint16_t ts_id, uint8_t phy_chan,
                                  uint16_t service_id, int16_t* day, int16_t* g_time, int8_t type, uint16_t event_id,
                                  uint8_t* header) {
  return EventById(Corv_Ttk_Arib_GetTVService, network, storage, ts_id, phy_chan, service_id, day, g_time, type,
                   event_id, header);
}

uint32_t Corv_Ttk_Arib_GetDataEvent(uint32_t network, uint8_t* storage, uint16_t ts_id, uint8_t phy_chan,
                                    uint16_t service_id, int16_t* day, int16_t* g_time, int8_t type,
                                    uint16_t event_id, uint8_t* header) {
  return EventById(Corv_Ttk_Arib_GetDataService, network, storage, ts_id, phy_chan, service_id, day, g_time, type,
                   event_id, header);
}

// ------------------------------------------------------------------ genre search and single events

uint32_t Corv_Ttk_Arib_GetEitSEvent(int large_genre, int middle_genre, SiSEvent* entries, int* count, uint32_t type) {
  if (!entries || !count) {
    TTK_ASSERT_REPORT(entries && count);
    return TTK_ERR_NULL;
  }
  // count is the array size on entry and the number of hits on return, so the capacity has to be
  // saved before the library overwrites it.
  const int capacity = *count;
  const int si_type = (type == 4 || type == 8) ? 2 : static_cast<int>(type);
  Corv_Si_Arib_EitGetSEvent(large_genre, middle_genre, entries, count, si_type);
  // A negative count is treated as no hits, which also keeps the size_t conversion in the filter
  // from turning it into a huge length.
  if (*count < 0) *count = 0;
  if (*count > capacity) *count = capacity;  // never walk past the caller's array
  TTK_LOG(1, "type:%d,size:%d.\n", static_cast<int>(type), *count);
  // Types 4 and 8 read the CS part of the index and keep its entries.
  const uint32_t rule = (type == 4 || type == 8) ? 2 : type;
  // Walks from the end, so the entries that move down on a removal have already been checked. With
  // 3 hits and entry 1 dropped, 3 - 1 - 1 = 1 entry moves and the count becomes 2.
  for (int k = *count - 1; k >= 0; k--) {
    if (GenreTypeKeeps(rule, entries[k].original_network_id)) continue;
    std::memmove(&entries[k], &entries[k + 1], sizeof(SiSEvent) * static_cast<size_t>(*count - k - 1));
    (*count)--;
  }
  TTK_LOG(1, "type:%d,size:%d.\n", static_cast<int>(type), *count);
  // Finding nothing is still TTK_OK; the caller has to look at count.
  return TTK_OK;
}

// The ids arrive packed in pairs, the first of each in the upper half: network_and_ts 0x00040065
// gives original network 4 and TS 0x65, and service_and_event is split the same way.
uint32_t Corv_Ttk_Arib_GetEitEvent(uint32_t network_and_ts, uint32_t service_and_event, uint32_t word, uint16_t half,
                                   uint8_t* storage, uint8_t* info, int8_t type) {
  EitEventKey key;
  std::memset(&key, 0, sizeof key);
  key.orignetwork_id = static_cast<uint16_t>(network_and_ts >> 16);
  key.ts_id = static_cast<uint16_t>(network_and_ts);
  key.service_id = static_cast<uint16_t>(service_and_event >> 16);
  key.event_id = static_cast<uint16_t>(service_and_event);
  // word and half fill six bytes of the key as raw memory, bytes 0 to 3 and 4 to 5, in the byte
  // order of the machine.
  std::memcpy(key.rest, &word, 4);
  std::memcpy(key.rest + 4, &half, 2);
  return Corv_Base_EitEventParse(key, storage, info, type) == 0 ? TTK_OK : TTK_FAIL;
}

// ------------------------------------------------------------------ collection

uint32_t TTK_Arib_StartCollectEitInfo(uint32_t kind) {
  TTK_LOG(5, "EIT:filter_type:%d\n", static_cast<int>(kind));
  if (!ValidKind(kind)) {
    TTK_LOG(-1, "EIT:Status ERR\n");
    return TTK_FAIL;
  }
  const uint8_t payload = static_cast<uint8_t>(kind);
  // The payload is one byte on this function's stack, and its length is passed along with it.
  if (Corv_Base_SELMessageSend(kMsgStartEit, &payload, 1) != 0) {
    TTK_LOG(-1, "EIT:filtering start fail\n");
    return TTK_FAIL;
  }
  TTK_LOG(6, "EIT type=%d,filtering start Success\n", static_cast<int>(kind));
  return TTK_OK;
}

// Counterpart of the start call, with the same kind check and one-byte payload, so a collection is
// stopped by the kind it was started with.
uint32_t TTK_Arib_StopCollectEitInfo(uint32_t kind) {
  if (!ValidKind(kind)) return TTK_FAIL;
  const uint8_t payload = static_cast<uint8_t>(kind);
  if (Corv_Base_SELMessageSend(kMsgStopEit, &payload, 1) != 0) {
    TTK_LOG(-1, "EIT:MessageSend fail\n");
    return TTK_FAIL;
  }
  return TTK_OK;
}

uint32_t TTK_Arib_StartCollectISDBTAllEitInfo(void) {
  return StartCollectAll(kSrcTerrestrial, kMsgCollectAllTerrestrial);
}
// BS and CS differ only in the source they select; the message is the same.
uint32_t TTK_Arib_StartCollectBSAllEitInfo(void) { return StartCollectAll(kSrcBS, kMsgCollectAllSatellite); }
uint32_t TTK_Arib_StartCollectCSAllEitInfo(void) { return StartCollectAll(kSrcCS, kMsgCollectAllSatellite); }

uint32_t Corv_Ttk_Arib_StartEPGUpdate(void) {
  TTK_LOG(4, "\n\n\033[31;1mUPDATE EPG NOW!!!!!!!!\033[0m\n\n");
  // The status is cleared and the application told before the tuner is prepared and the
  // terrestrial collection requested, so progress of an earlier update is gone by the time new
  // work starts.
  std::memset(bEPGUpdate_Status, 0, sizeof bEPGUpdate_Status);
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  TTK_UICallback(_EPG_UPDATE_, &param);
  TTK_Chan_BeforeChange(0);
  TTK_Arib_StartCollectISDBTAllEitInfo();
  return TTK_OK;
}

uint32_t Corv_Ttk_Arib_StopEPGUpdate(void) {
  TTK_LOG(4, "\033[31;1mCancel EPG.\033[0m\n");
  // The cancel message goes first. If it is refused the function returns here, with the tuner
  // calls below not made, since the update may still be running.
  if (Corv_Base_SELMessageSend(kMsgCancelGuideUpdate, nullptr, 0) != 0) {
    TTK_LOG(-1, "EIT:MessageSend fail\n");
    return TTK_FAIL;
  }
  TTK_Tuner_StartEIT(0, 0);
  // Closes the bracket that TTK_Chan_BeforeChange(0) opened in the start call.
  TTK_Chan_AfterChange(0);
  return TTK_OK;
}

}  // extern "C"
