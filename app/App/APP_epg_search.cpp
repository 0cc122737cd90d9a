// The programme search: the genre search's raw hits (the toolkit's SiSEvent) in the search store,
// ordered by start and cut to the chosen network, turned into result records (one EIT look-up per
// hit) and cut to the chosen days; and the look-ups of one result's event for the result screen.
//
// Result i always belongs to hit i: ordering, the network cut and the day cut move a hit, its result
// and its "built" mark together, so a result is built once per search (the all-network search cuts
// after each network and again at the end) and never shows another hit's record. The hits are
// ordered once, at the end: the cuts keep the same hits in any order.
// A hit whose event cannot be fetched, or carries neither genre nor event group, gets a cleared
// result, which the day cut then drops.
//
// Main thread only (the search data set): the entry points check the thread; the store has no lock.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "APP_epg.h"
#include "app_trace.h"
#include "corv_ttk_chan.h"

static_assert(sizeof(EPG_SearchResult) == 552, "a search result is 552 bytes");
static_assert(sizeof(SiSEvent) == 16, "a raw hit is 16 bytes");

EPG_SearchStore gSEventData;

namespace {

constexpr int kCapacity = EPG_SEARCH_CAPACITY;
constexpr uint32_t kAllNetworks = 5;
constexpr uint32_t kInvalidNetwork = 9;
constexpr int kOtherGenre = 0x0F;
constexpr int kPositionBits = 10;  // a position of the store (0..511) below a start key
static_assert(kCapacity <= (1 << kPositionBits), "positions fit below the key");

// Whether result i is built for hit i (moves with the hit).
bool g_built[kCapacity];

int Count() {
  const int n = gSEventData.total_sevent_num;
  return n < 0 ? 0 : n > kCapacity ? kCapacity : n;
}

// The toolkit's network of a hit's original network: 4 BS, 6 and 7 CS, any other terrestrial.
uint32_t NetworkOf(uint16_t original_network_id) {
  if (original_network_id == 4) return 1;
  if (original_network_id == 6 || original_network_id == 7) return 2;
  return 0;
}

// The order of the hits. The genre search hands over start_mjd_high and start_time[4] (MJD low,
// BCD hour, minute, second) where the search's own record had a sort class byte (always 0) and a
// big-endian start key (MJD, BCD hour, minute): those five bytes compared in order are the MJD, then
// the time of day, so they order by start, also across an MJD that passes a multiple of 256.
uint64_t StartKey(const SiSEvent& h) {
  uint64_t key = h.start_mjd_high;
  for (uint8_t b : h.start_time) key = key << 8 | b;
  return key;
}

// Copies hit, result and mark of position `from` into position `to`.
void CopyPosition(int from, int to) {
  if (from == to) return;
  gSEventData.hits[to] = gSEventData.hits[from];
  gSEventData.results[to] = gSEventData.results[from];
  g_built[to] = g_built[from];
}

// Keeps the positions `keep` says yes to, in their order; the new count.
template <typename Keep>
int Compact(Keep keep) {
  const int n = Count();
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (!keep(i)) continue;
    CopyPosition(i, kept);
    ++kept;
  }
  for (int i = kept; i < n; ++i) g_built[i] = false;
  gSEventData.total_sevent_num = kept;
  return kept;
}

// Puts the first n positions into the order of `order` (order[k] the old position of new k).
void Permute(const int* order, int n) {
  bool placed[kCapacity] = {};
  for (int start = 0; start < n; ++start) {
    if (placed[start] || order[start] == start) {
      placed[start] = true;
      continue;
    }
    // Walk the cycle through `start`, one spare record at a time.
    const SiSEvent hit = gSEventData.hits[start];
    const EPG_SearchResult result = gSEventData.results[start];
    const bool built = g_built[start];
    int k = start;
    while (order[k] != start) {
      CopyPosition(order[k], k);
      placed[k] = true;
      k = order[k];
    }
    gSEventData.hits[k] = hit;
    gSEventData.results[k] = result;
    g_built[k] = built;
    placed[k] = true;
  }
}

// Drops the hits (and their results) of other networks than the stored code; false without hits.
bool CutToNetwork() {
  if (Count() <= 0) {
    std::printf("There is no searched event for sorting!");
    return false;
  }
  APP_TRACE(3, "$$$$$$ In %s, before filtering events total_sevent_num = %d\n", "ap_epg_sortandfilter_searchedevent",
            Count());
  const uint32_t code = gSEventData.network_code;
  if (code != kAllNetworks) {
    Compact([code](int i) { return code <= 2 && NetworkOf(gSEventData.hits[i].original_network_id) == code; });
  }
  APP_TRACE(3, "$$$$$$ In %s, after filtering events total_sevent_num = %d\n", "ap_epg_sortandfilter_searchedevent",
            Count());
  return true;
}

// Orders the hits (and their results) by start; equal starts keep their order.
void OrderByStart() {
  const int n = Count();
  // Each hit's start key with its position below it.
  uint64_t keyed[kCapacity];
  bool sorted = true;
  for (int i = 0; i < n; ++i) {
    keyed[i] = StartKey(gSEventData.hits[i]) << kPositionBits | static_cast<uint64_t>(i);
    if (i > 0 && keyed[i] < keyed[i - 1]) sorted = false;
  }
  if (sorted) return;
  std::sort(keyed, keyed + n);
  int order[kCapacity];
  for (int i = 0; i < n; ++i) order[i] = static_cast<int>(keyed[i] & ((1u << kPositionBits) - 1));
  Permute(order, n);
}

void ConvertSearchEvent(const APEvt& event, const SiSEvent& hit, EPG_SearchResult* out) {
  out->start_time = event.start_time;
  out->end_time = event.end_time;
  const unsigned name = event.event_name_length > EPG_NAME_SIZE ? EPG_NAME_SIZE : event.event_name_length;
  out->name_len = name;
  std::memcpy(out->name, event.event_name, name);
  out->service_id = hit.service_id;
  out->network_type = NetworkOf(hit.original_network_id);
  if (out->network_type != 0) {
    out->three_digit_num = hit.service_id;
    return;
  }
  uint32_t number = 0;
  if (Corv_Ttk_Chan_Get_3DigitNumByServiceID(hit.service_id, &number) != 0) {
    std::printf("Get 3-dgt-num fail==>serviceid = %d\n", hit.service_id);
    number = 0;
  }
  out->three_digit_num = number;
}

// Builds result i from hit i: 0, or -1 with the result cleared.
int BuildResult(int i) {
  EPG_SearchResult& result = gSEventData.results[i];
  std::memset(&result, 0, sizeof result);
  g_built[i] = true;
  const SiSEvent& hit = gSEventData.hits[i];
  static thread_local uint8_t storage[EPG_EVENT_STORAGE];
  std::memset(storage, 0, sizeof storage);
  EpgEvent header;
  std::memset(&header, 0, sizeof header);
  // The transport stream id is not the hit's: the EIT store finds an event by the other three ids.
  const uint32_t ret = Corv_Ttk_Arib_GetEitEvent(static_cast<uint32_t>(hit.original_network_id) << 16,
                                                 static_cast<uint32_t>(hit.service_id) << 16 | hit.event_id, 0, 0,
                                                 storage, reinterpret_cast<uint8_t*>(&header), 1);
  if (ret != 0 || header.event_info.data_num == 0) {
    APP_TRACE(1, "error happened when get event data!\n");
    return -1;
  }
  if (header.content.data_num == 0 && header.event_group.data_num == 0) {
    APP_TRACE(1, "no genre,sid=%d,eid=%d\n", hit.service_id, hit.event_id);
    return -1;
  }
  APP_TRACE(3, "successfully get the event information %d !\n", i);
  static thread_local APEvt event;
  std::memset(&event, 0, sizeof event);
  ap_epg_store_event(storage, sizeof storage, &header, &event);
  ConvertSearchEvent(event, hit, &result);
  return 0;
}

// One request to the toolkit after the hits kept so far, with the room left; the number added.
int Request(int major, int minor, uint32_t code) {
  const int kept = Count();
  int room = kCapacity - kept;
  for (int i = kept; i < kCapacity; ++i) g_built[i] = false;
  Corv_Ttk_Arib_GetEitSEvent(major, minor, &gSEventData.hits[kept], &room, code);
  if (room < 0) room = 0;
  if (room > kCapacity - kept) room = kCapacity - kept;
  gSEventData.total_sevent_num = kept + room;
  return room;
}

// One network's (or minor genre's) hits: cut to the network, the new results built and the day cut
// applied. The order does not change what these keep, so the hits are ordered once, at the end.
void Pass(const AribDateTime* days, int day_count) {
  if (!CutToNetwork()) return;
  ap_epg_parse_searchedevent();
  ap_epg_select_inTimeSpan(days, day_count);
}

bool CheckIndex(int index) {
  if (index < 0 || index >= Count()) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return false;
  }
  return true;
}

// The event key of result `index` for a look-up into `out` (the TS id that of its service's
// channel): 0; -1 for a missing `out`, another thread or an index outside the results; or the
// channel look-up's result.
int KeyOfResult(const char* routine, const char* traced_as, int index, const void* out, EPG_EventKey* key) {
  if (!out) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  if (!ap_epg_check_thread(routine)) return -1;
  APP_TRACE(3, "\n  %s  index=%d \n", traced_as, index);
  if (!CheckIndex(index)) return -1;
  const EPG_SearchResult& r = gSEventData.results[index];
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  const uint32_t ret = Corv_Ttk_Chan_Get_ChanByServiceID(r.network_type, r.service_id, &chan);
  if (ret != 0) {
    std::printf("Error: get channel information by three digital number!\n");
    return static_cast<int>(ret);
  }
  std::memset(key, 0, sizeof *key);
  key->original_network_id = gSEventData.hits[index].original_network_id;
  key->ts_id = chan.tsid;
  key->service_id = r.service_id;
  key->event_id = gSEventData.hits[index].event_id;
  return 0;
}

}  // namespace

extern "C" {

EPG_SearchStore* APP_Epg_GetSearchResult(void) { return &gSEventData; }

void ap_epg_sortandfilter_searchedevent(void) {
  if (!CutToNetwork()) return;
  OrderByStart();
}

int ap_epg_select_inTimeSpan(const AribDateTime* days, int count) {
  if (!days || count < 0 || count > EPG_SEARCH_DAYS) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  const int32_t now = EPG_GetCurTimeAndUnimin(nullptr);
  int32_t ws[EPG_SEARCH_DAYS], we[EPG_SEARCH_DAYS];
  int windows = 0;
  for (int d = 0; d < count; ++d) {
    const AribDateTime& day = days[d];
    const int32_t start = ap_epg_datetime_to_unimin(day.year, day.month, day.day, day.hour, day.min);
    if (start == EPG_UNIMIN_INVALID) {
      // No window: a day that cannot be placed keeps nothing.
      std::printf("time Convert error==>[%d]/[%d]/[%d] [%d]:[%d]\n", day.year, day.month, day.day, day.hour, day.min);
      continue;
    }
    we[windows] = start + 24 * 60;
    ws[windows] = start < now ? now : start;
    ++windows;
  }
  Compact([&](int i) {
    const int32_t s = gSEventData.results[i].start_time.uniMin;
    const int32_t e = gSEventData.results[i].end_time.uniMin;
    if (count == 0) return now < e;
    for (int w = 0; w < windows; ++w)
      if (ap_epg_is_event_in_window(s, e, ws[w], we[w])) return true;
    return false;
  });
  return 0;
}

int APP_EPG_GetSearchEvent_byIdx(int index, EPG_SearchResult* out) {
  if (!out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  if (!ap_epg_check_thread(__func__) || !CheckIndex(index)) return -1;
  *out = gSEventData.results[index];
  ap_epg_print_search_eventinfo(out);
  return 0;
}

void ap_epg_print_search_eventinfo(const EPG_SearchResult* r) {
  if (!r) return;
  APP_TRACE(3, "time         = %2d:%2d--%2d:%2d\n", r->start_time.hour, r->start_time.minute, r->end_time.hour,
            r->end_time.minute);
  APP_TRACE(3, "network_type = %d\n", static_cast<int>(r->network_type));
  APP_TRACE(3, "name length  = %d\n", static_cast<int>(r->name_len));
}

int ap_epg_is_event_in_daymask(const EPG_SearchResult* result, uint8_t mask) {
  if (!result) return 0;
  AribDateTime today;
  std::memset(&today, 0, sizeof today);
  EPG_GetCurTimeAndUnimin(&today);
  for (int i = 0; i < 8; ++i) {
    if (!(mask & (1u << i))) continue;
    if (result->start_time.day == ap_epg_getMonthDay(&today, i)) return 1;
  }
  return 0;
}

int ap_epg_parse_searchedevent(void) {
  APP_TRACE(1, "\n######################\n");
  const int n = Count();
  if (n < 1) {
    APP_TRACE(1, "There is no searched event for current draw!\n");
    return -1;
  }
  for (int i = 0; i < n; ++i)
    if (!g_built[i]) BuildResult(i);
  return 0;
}

int APP_Epg_GetEventByGenre_Date(int network, int major, int minor, AribDateTime* days, int day_count) {
  if (!ap_epg_check_thread(__func__)) return -1;
  uint32_t code;
  switch (network) {
    case 0: code = kAllNetworks; break;
    case 1: code = 1; break;
    case 2: code = 2; break;
    case 3: code = 0; break;
    default:
      std::printf("something is wrong! network_type = %d\n", network);
      code = kInvalidNetwork;
      break;
  }
  std::memset(&gSEventData, 0, sizeof gSEventData);
  std::memset(g_built, 0, sizeof g_built);
  gSEventData.major_genre = static_cast<uint32_t>(major);
  gSEventData.minor_genre = static_cast<uint32_t>(minor);
  gSEventData.network_code = code;
  APP_TRACE(3, "major = %d, minor = %d, network = %d\n", major, minor, network);

  if (code == kAllNetworks) {
    Request(major, minor, 0);
    APP_TRACE(3, "ISDBT before time filter, size=%d\n", Count());
    Pass(days, day_count);
    APP_TRACE(3, "ISDBT after time filter, size=%d\n", Count());
    const int bs = Request(major, minor, 1);
    APP_TRACE(3, "BS get size=%d\n", bs);
    APP_TRACE(3, "BS before time filter, gSEventData.total_sevent_size=%d\n", Count());
    Pass(days, day_count);
    APP_TRACE(3, "BS after time filter, size=%d\n", Count());
    const int cs = Request(major, minor, 2);
    APP_TRACE(3, "CS get size=%d\n", cs);
    APP_TRACE(1, "CS before time filter, gSEventData.total_sevent_size=%d\n", Count());
  } else if (major < 12) {
    Request(major, minor, code);
  } else {
    // Genres 12 and up are searched as "other" (0x0F) with every minor genre.
    for (int m = 0; m <= 15; ++m) {
      const int got = Request(kOtherGenre, m, code);
      APP_TRACE(3, "0x0F get size=%d\n", got);
      Pass(days, day_count);
      APP_TRACE(1, "largeGenre 0x0F before time filter, gSEventData.total_sevent_size=%d\n", Count());
    }
  }

  if (Count() == 0) {
    APP_TRACE(1, "gSEventData.total_sevent_num=0!\n");
    return 0;
  }
  APP_TRACE(3, "[1]:before ap_epg_sortandfilter_searchedevent==>gSEventData.total_sevent_num = %d\n", Count());
  ap_epg_sortandfilter_searchedevent();
  APP_TRACE(3, "[2]:after ap_epg_sortandfilter_searchedevent==>gSEventData.total_sevent_num = %d\n", Count());
  if (ap_epg_parse_searchedevent() != 0) return -1;
  APP_TRACE(3, "[3]:after ap_epg_parse_searchedevent==>gSEventData.total_sevent_num = %d\n", Count());
  ap_epg_select_inTimeSpan(days, day_count);
  APP_TRACE(3, "[4]:after ap_epg_select_inTimeSpan==>gSEventData.total_sevent_num = %d\n", Count());
  return 0;
}

int APP_EPG_GetEventBasicInfoByPSResultIdx(int index, EPG_EventBInfo* out) {
  EPG_EventKey key;
  const int ret = KeyOfResult(__func__, "APP_EPG_GetEventBasicInfoByPSResultIdx", index, out, &key);
  if (ret != 0) return ret;
  static thread_local APEvt event;
  std::memset(&event, 0, sizeof event);
  const int got = ap_epg_get_event_byid(&key, &event);
  ap_epg_get_eventbinfo_fromevent(&event, out, &event);
  return got;
}

int APP_EPG_GetEventFullInfoByPSResultIdx(int index, int mode, EPG_EventExtendInfo* out) {
  EPG_EventKey key;
  const int ret = KeyOfResult(__func__, "APP_EPG_GetEventExtendInfoByPSResultIdx", index, out, &key);
  if (ret != 0) return ret;
  out->item_num = 0;
  if (mode == 1)
    return ap_epg_get_event_fullinfo_byeventID(key.original_network_id, key.ts_id, key.service_id, key.event_id, out);
  return ap_epg_get_eventextend_byid(key.original_network_id, key.ts_id, key.service_id, key.event_id, out);
}

}  // extern "C"
