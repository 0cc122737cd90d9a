// The guide page's single events and its loading: present/following and events by id, placing one
// event into a row, the links of common events across rows, loading a row and the whole page, and
// scrolling the page along the service ring.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "APP_epg.h"
#include "APP_epg_pf.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_epg.h"
#include "corv_ttk_chan.h"

namespace {

// The page table's dimensions: rows, event slots per row and entries per event group. The loops
// and index checks below are bounded by them, so they must stay equal to the array sizes in
// pageEPG and APEvt.
constexpr int kRows = EPG_PAGE_ROWS;
constexpr int kSlots = EPG_ROW_EVENTS;
constexpr int kGroupEntries = EPG_GROUP_EVENTS;
constexpr int32_t kLongestDuration = EPG_UNDEFINED_DURATION - 1;  // longer: an undefined EIT duration
constexpr int kHeadSections = 5;               // earlier sections the head of a row looks back
// Stops the read loop of LastEventOfSection if the "more" flag never clears.
constexpr int kSectionReads = 1024;            // reads of one section at most

// Lookups give a negative value for a service that has no row, so this one test covers both a
// failed lookup and an index past the table.
bool RowOk(int row) { return row >= 0 && row < kRows; }

// The TS id of a list entry of the list in use.
uint16_t ListTsId(int list_idx) {
  if (list_idx < 0 || list_idx >= EPG_LIST_SERVICES) return 0;
  return pageEPG.network_type == 0 ? pageEPG.air_service_list[list_idx].ts_id
                                   : pageEPG.bscs_service_list[list_idx].tsid;
}

// In minutes, since both times are minute counts.
int32_t Duration(const APEvt& e) { return e.end_time.uniMin - e.start_time.uniMin; }

// A present/following event the page can use: a defined start and a defined duration.
bool PfUsable(const APEvt& e) {
  return e.start_time.uniMin != EPG_UNDEFINED_START && Duration(e) <= kLongestDuration;
}

// The highest stored index whose start lies before `end`; -1 when none.
int PlacementIndex(int row, int32_t end, const char* trace) {
  // The scan runs from the back and relies on the row being in order of start time. With starts
  // 600, 660 and 720 and an end of 690 the answer is 1. An event starting exactly at the end does
  // not count, so touching events are not taken as overlapping.
  int last = pageEPG.event_num[row] - 1;
  if (last >= kSlots) last = kSlots - 1;
  for (int i = last; i >= 0; --i) {
    const APEvt& e = pageEPG.events[row][i];
    APP_TRACE(3, trace, i, e.start_time.uniMin, e.end_time.uniMin);
    if (e.start_time.uniMin < end) return i;
  }
  return -1;
}

// Opens slot `at` of a row (the events from it on move up one); false when the row is full.
bool OpenSlot(int row, int at) {
  // A reference, so the caller's row count grows with the slot. The opened slot still holds its
  // former event, and the caller must overwrite it.
  int& num = pageEPG.event_num[row];
  if (num >= kSlots) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return false;
  }
  // The ranges overlap, so memmove is needed. With 4 events and slot 1, events 1 to 3 move to 2 to
  // 4; when the slot equals the count nothing moves and the row is simply extended.
  if (at < num) std::memmove(&pageEPG.events[row][at + 1], &pageEPG.events[row][at], (num - at) * sizeof(APEvt));
  ++num;
  return true;
}

void LogRow(int row) {
  APP_TRACE(3, "after insert one event!\n");
  APP_TRACE(3, "pageEPG.shown_start_idx[%d]=%d\n", row, pageEPG.shown_start_idx[row]);
  APP_TRACE(3, "pageEPG.shown_event_num[%d]=%d\n", row, pageEPG.shown_event_num[row]);
  APP_TRACE(3, "pageEPG.event_num[%d]=%d\n", row, pageEPG.event_num[row]);
}

// The rows a page may have: 0..6.
int32_t ClampRows(int32_t rows) { return rows < 0 ? 0 : rows > kRows ? kRows : rows; }

// Sets the page's day and hours, with the start taken as given.
void SetWindow(int32_t day, int32_t hour, int32_t hours, int32_t start) {
  // A nonzero result means the fields were not set by the call, so they are filled in here. The
  // aligned range widens the hours to whole 3-hour sections: hour 19 for 4 hours gives an aligned
  // start of 18 and (19 + 4 + 2) / 3 * 3 - 18 = 6 hours, the sections 18 and 21.
  if (ap_epg_set_page_window(day, hour, hours) != 0) {
    pageEPG.day_idx = day;
    pageEPG.start_hour = hour;
    pageEPG.hour_num = hours;
    pageEPG.align_start_hour = (hour / 3) * 3;
    pageEPG.align_hour_num = ((hour + hours + 2) / 3) * 3 - pageEPG.align_start_hour;
  }
  // Written after the call above so that the caller's start wins, even one inside an hour. The end
  // is counted from that start: 1150 with 4 hours ends at 1390.
  pageEPG.start_time = start;
  pageEPG.end_time = start + 60 * hours;
  APP_TRACE(3, "align_start_hour=%d, align_hour_num=%d\n", pageEPG.align_start_hour, pageEPG.align_hour_num);
}

// The stored count may exceed the entry array; the cap keeps loops over group_events inside it.
int GroupCount(const APEvt& e) { return e.group_event_num < kGroupEntries ? e.group_event_num : kGroupEntries; }

// A common event that carries the full information: its own ids are among its group's entries.
bool IsReferFrom(const APEvt& e) {
  // Group type 1 alone is not enough: an event whose entries name only other services gets its
  // information from one of them and gives false here.
  if (e.group_type != 1) {
    APP_TRACE(3, "In %s, group_type=%d, isn't common event\n", "ap_epg_is_referfrom_event", e.group_type);
    return false;
  }
  APP_TRACE(3, "pEvent->event_num = %d\n", e.group_event_num);
  APP_TRACE(3, "pEvent->service_id = %d\n", e.service_id);
  APP_TRACE(3, "pEvent->event_id = %d\n", e.event_id);
  if (e.group_event_num >= kGroupEntries) APP_TRACE(1, "Value is out of range!!!\n");
  for (int i = 0; i < GroupCount(e); ++i) {
    APP_TRACE(3, "pEvent->event[%d].service_id = %d\n", i, e.group_events[i].service_id);
    APP_TRACE(3, "pEvent->event[%d].event_id = %d\n", i, e.group_events[i].event_id);
    if (e.group_events[i].service_id == e.service_id && e.group_events[i].event_id == e.event_id) return true;
  }
  return false;
}

// Sets E's marks for the rows of the events sharing it.
void MarkNeighbours(APEvt* e, const APEvt& a, const APEvt& b) {
  // The marks depend on distance in page rows, not on service numbers. For E in row 2, an event in
  // row 1 sets refer_prev[0] and one in row 4 sets refer_next[1]; the same row or a distance above
  // two sets nothing. Marks are only added, so the caller clears them first.
  const int re = ap_epg_get_idxofpage_by_serviceid(e->service_id);
  if (re < 0) return;
  for (const APEvt* x : {&a, &b}) {
    if (x->service_id == 0 && x->event_id == 0) continue;  // a cleared work record
    const int rx = ap_epg_get_idxofpage_by_serviceid(x->service_id);
    if (rx < 0) continue;
    switch (rx - re) {
      case -1: e->refer_prev[0] = 1; break;
      case -2: e->refer_prev[1] = 1; break;
      case 1: e->refer_next[0] = 1; break;
      case 2: e->refer_next[1] = 1; break;
      default: break;
    }
  }
}

// Takes over what the viewer reads, while the target keeps its own ids, group entries and marks.
// Name and text are cut at 96 and 192 bytes; bytes behind the copied length keep their old
// content, so the length decides what is valid.
void CopyInformation(const APEvt& from, APEvt* to) {
  to->start_time = from.start_time;
  to->end_time = from.end_time;
  to->duration_hour = from.duration_hour;
  to->duration_minute = from.duration_minute;
  to->event_name_length = from.event_name_length > 96 ? 96 : from.event_name_length;
  std::memcpy(to->event_name, from.event_name, to->event_name_length);
  to->text_length = from.text_length > 192 ? 192 : from.text_length;
  std::memcpy(to->text, from.text, to->text_length);
  std::memcpy(to->genre, from.genre, sizeof to->genre);
  to->video_component = from.video_component;
  to->audio_component_num = from.audio_component_num;
  std::memcpy(to->audio_components, from.audio_components, sizeof to->audio_components);
}

// One pass of the common-event links over every row.
void ScanReferenceEvents() {
  // The event count is read again at every step because linking an event can add events to rows
  // during the scan. Events outside a group of type 1 lose any old marks.
  for (int row = 0; row < kRows; ++row) {
    APP_TRACE(3, "event num: %d\n", pageEPG.event_num[row]);
    for (int i = 0; i < pageEPG.event_num[row] && i < kSlots; ++i) {
      APEvt* e = &pageEPG.events[row][i];
      if (e->group_event_num == 0 || e->group_type != 1) {
        e->refer_prev[0] = e->refer_prev[1] = e->refer_next[0] = e->refer_next[1] = 0;
      } else {
        ap_epg_construct_referece_value(e);
      }
    }
  }
}

// Each of the page's services in turn from the first row's.
template <typename F>
void ForPageServices(F&& each) {
  // Steps along the service ring by id and stops early when the ring gives a negative id. The
  // callback may change rows, but the number of services is fixed before the first call.
  int32_t service = pageEPG.start_servcie;
  const int num = pageEPG.service_num < kRows ? pageEPG.service_num : kRows;
  for (int k = 0; k < num && service >= 0; ++k) {
    each(service);
    service = ap_epg_serviceid_rightshift(service, 1);
  }
}

// The load clears and refills the service's row, so the completion has to follow it and use the
// same window.
void LoadAndComplete(int32_t service) {
  int32_t ws = 0, we = 0;
  ap_epg_get_page_window(&ws, &we);
  ap_epg_get_events_byhourandservice(service, ws, we);
  ap_epg_checkevent_for_service(service, ws, we);
}

// The last event of one 3-hour section of a service (day number, hour) into `out`; false when the
// section gave none.
bool LastEventOfSection(int32_t service, int16_t day, int16_t hour, APEvt* out) {
  // Sections start at hours 0, 3, 6 and so on to 21; another hour is refused before anything is
  // read.
  if (hour % 3 != 0) {
    APP_TRACE(1, "unaligned with 3 hour num of the start_hour=%d\n", hour);
    return false;
  }
  // The service must be in the list, which supplies the tuning values, and must also have a row on
  // the page.
  const int list_idx = ap_epg_get_idxoflist_by_serviceid(service);
  const int row = list_idx < 0 ? -1 : ap_epg_get_idxofpage_by_idxofList(list_idx);
  if (list_idx < 0 || list_idx >= EPG_LIST_SERVICES || !RowOk(row)) {
    APP_TRACE(1, "can't find the correct index in the service list!\n");
    return false;
  }
  uint32_t service_type = 0, chan = 0;
  uint16_t ts_id = 0;
  if (pageEPG.network_type == 0) {
    service_type = pageEPG.air_service_list[list_idx].service_type;
    chan = pageEPG.air_service_list[list_idx].chan_physical_num;
  } else {
    service_type = pageEPG.bscs_service_list[list_idx].servicetype;
    chan = pageEPG.bscs_service_list[list_idx].phychan;
    ts_id = pageEPG.bscs_service_list[list_idx].tsid;
  }
  // Kept out of the stack because of its size, and one per thread so that callers on different
  // threads do not share it.
  static thread_local uint8_t storage[EPG_EVENT_STORAGE];
  EpgEvent header;
  uint8_t more = 0;
  int ret = 0;
  int reads = 0;
  // Each read brings one event and tells whether more follow. The buffers are cleared before each
  // read, so after the loop they hold the last event alone. Day and hour are passed by pointer, so
  // fresh copies are made for each read.
  do {
    std::memset(&header, 0, sizeof header);
    std::memset(storage, 0, sizeof storage);
    int16_t d = day, h = hour;
    ret = ap_epg_get_eitdata(service_type, pageEPG.network_type, storage, static_cast<uint8_t>(chan), ts_id,
                             static_cast<uint16_t>(service), &d, &h, &more, &header);
    if (ret != 0) APP_TRACE(3, "there maybe something wrong when get events!\n");
  } while (more != 0 && ++reads < kSectionReads);
  // The status of the final read decides; a failed read earlier in the section does not matter.
  // Until here the output record is untouched.
  if (ret != 0) return false;
  std::memset(out, 0, sizeof *out);
  ap_epg_parse_one_event(service, storage, sizeof storage, &header, out);
  return true;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- present/following, by id

int ap_epg_get_pfevent(int32_t network_type, uint16_t ts_id, uint16_t service_id, APEvt* event, int32_t following) {
  // Gets the event in two steps: first the event data, then the size information needed to parse
  // it. Any nonzero result is a failure and may be a library code rather than -1, so callers
  // compare with 0.
  if (!event) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  APP_TRACE(3, "to get one event from pf tsid=%d, serviceid = %d, network_type = %d, pEvent=%p\n", ts_id, service_id,
            network_type, static_cast<void*>(event));
  static thread_local uint8_t storage[EPG_EVENT_STORAGE];
  std::memset(storage, 0, sizeof storage);
  uint32_t size = sizeof storage;
  // Exactly one of the two selectors is set, so one call fetches either the present or the
  // following event.
  const uint8_t present = following ? 0 : 1, follow = following ? 1 : 0;
  // Types 4 and 8 share the library's network value 2; other types are passed on unchanged.
  const uint32_t network = (network_type == 4 || network_type == 8) ? 2u : static_cast<uint32_t>(network_type);
  uint32_t ret;
  if (network_type != 0) {
    APP_TRACE(3, "$$$$$$$$$$ Get satellite pf data\n");
    APP_TRACE(3, "\n\n cur_network_type = %d  tsid = %d   serviceid = %d  present_select = %d  follow_select = %d -----\n\n",
              network_type, ts_id, service_id, present, follow);
    ret = Corv_Ttk_Arib_GetBSCSEitpf(network, storage, &size, ts_id, service_id, present, follow);
  } else {
    APP_TRACE(3, "$$$$$$$$$$ Get air pf data, serviceid=%d\n", service_id);
    ret = Corv_Ttk_Arib_GetEitpf(storage, &size, service_id, present, follow);
  }
  // Without data the event is marked as having no video component and no audio, and its other
  // fields stay as the caller left them.
  if (ret != 0) {
    event->video_component = 0xFF;
    event->audio_component_num = 0;
    return static_cast<int>(ret);
  }
  // The size call fills both records: index 0 describes the present event and index 1 the
  // following one. The index used for parsing must match the selector of the data call.
  EpgEvent pair[2];
  std::memset(pair, 0, sizeof pair);
  uint8_t* pair_bytes = reinterpret_cast<uint8_t*>(pair);
  ret = network_type != 0 ? Corv_Ttk_Arib_GetBSCSEITPfInfoSize(network, ts_id, service_id, pair_bytes)
                          : Corv_Ttk_Arib_GetAirEITPfInfoSize(ts_id, service_id, pair_bytes);
  if (ret != 0) {
    APP_TRACE(1, "pf data get fail\n");
    return static_cast<int>(ret);
  }
  epg_print_sizeinfo(pair);
  ap_epg_store_event(storage, size < sizeof storage ? size : sizeof storage, &pair[following ? 1 : 0], event);
  // Set after parsing, so the id asked for is the one that stands in the record.
  event->service_id = service_id;
  return 0;
}

// Looks only at rows already loaded. On a miss the output is zeroed, provided it is not null; the
// linking code relies on this, because zero ids mean "no event" there and some callers pass an
// uninitialised record.
int ap_epg_get_pageevent_byid(int service_id, int event_id, APEvt* event) {
  if (!event) return -1;
  const int row = ap_epg_get_idxofpage_by_serviceid(service_id);
  if (!RowOk(row) || pageEPG.event_num[row] <= 0) {
    std::memset(event, 0, sizeof *event);
    return -1;
  }
  for (int i = 0; i < pageEPG.event_num[row] && i < kSlots; ++i) {
    if (pageEPG.events[row][i].event_id == event_id) {
      *event = pageEPG.events[row][i];
      return 0;
    }
  }
  std::memset(event, 0, sizeof *event);
  return -1;
}

// Asks the event store first and falls back on present/following. If both fail, the result is -1
// and the event keeps only the "no video, no audio" marks set between the two attempts.
int ap_epg_get_event_byid(const EPG_EventKey* key, APEvt* event) {
  if (!key || !event) {
    std::printf("Pointer parameters are null\n");
    return -1;
  }
  static thread_local uint8_t storage[EPG_EVENT_STORAGE];
  std::memset(storage, 0, sizeof storage);
  EpgEvent header;
  std::memset(&header, 0, sizeof header);
  // The ids are packed in pairs, 16 bits each, with the wider scope in the upper half: network 4
  // and TS 0x4010 become 0x00044010.
  const uint32_t ret =
      Corv_Ttk_Arib_GetEitEvent(static_cast<uint32_t>(key->original_network_id) << 16 | key->ts_id,
                                static_cast<uint32_t>(key->service_id) << 16 | key->event_id, key->word, key->half,
                                storage, reinterpret_cast<uint8_t*>(&header), 1);
  // Found: the store answered with the event itself (an answer without the event's information is
  // no event).
  if (ret == 0 && header.event_info.data_num != 0) {
    ap_epg_store_event(storage, sizeof storage, &header, event);
    return 0;
  }
  std::printf("get event by ID failed!\n");
  event->video_component = 0xFF;
  event->audio_component_num = 0;
  // The event may have just become the present or the following one: try both.
  for (int following = 0; following <= 1; ++following) {
    // A separate record keeps the caller's event untouched when the present or following event
    // turns out to have another id.
    APEvt spare;
    std::memset(&spare, 0, sizeof spare);
    if (ap_epg_get_pfevent(pageEPG.network_type, key->ts_id, key->service_id, &spare, following) == 0 &&
        spare.event_id == key->event_id) {
      *event = spare;
      return 0;
    }
  }
  return -1;
}

int ap_epg_get_referfrom_event(const APEvt* refer, APEvt* out) {
  if (!refer || !out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  // A referring event names its source as its single group entry. Any other count leaves it open
  // which entry is the source, so it is refused.
  if (refer->group_event_num != 1) {
    APP_TRACE(1, "there maybe something wrong with the event group because the event_num=%d not equal 1\n",
              refer->group_event_num);
    return -1;
  }
  const uint16_t sid = refer->group_events[0].service_id;
  const uint16_t eid = refer->group_events[0].event_id;
  const int list_idx = ap_epg_get_idxoflist_by_serviceid(sid);
  if (list_idx < 0 || list_idx >= EPG_LIST_SERVICES) {
    APP_TRACE(1, "the service_id = %d is not a valid ID, out of current service list\n", sid);
    return -1;
  }
  APP_TRACE(3, "sIdxofList %d of the service_id = %d \n", list_idx, sid);
  APP_TRACE(3, "start_serviceIdx %d , service num %d \n", pageEPG.start_serviceIdx, pageEPG.service_num);
  // On the page (the ring's rows, wrapping round the list's end): answered from the page.
  if (ap_epg_get_idxofpage_by_idxofList(list_idx) >= 0) return ap_epg_get_pageevent_byid(sid, eid, out);

  // Reached only for a listed service without a row on the page. A service that has a row was
  // answered above, and a miss there is final, with no read of the store.
  EPG_EventKey key;
  std::memset(&key, 0, sizeof key);
  // The list entry supplies both ids for type 0; for the other types the network id follows from
  // the type, for instance 6 for type 4. An unlisted type leaves both ids zero.
  switch (pageEPG.network_type) {
    case 0:
      key.ts_id = pageEPG.air_service_list[list_idx].ts_id;
      key.original_network_id = pageEPG.air_service_list[list_idx].original_network_id;
      break;
    case 1: key.ts_id = ListTsId(list_idx); key.original_network_id = 4; break;
    case 4: key.ts_id = ListTsId(list_idx); key.original_network_id = 6; break;
    case 8: key.ts_id = ListTsId(list_idx); key.original_network_id = 7; break;
    default: break;
  }
  key.service_id = sid;
  key.event_id = eid;
  return ap_epg_get_event_byid(&key, out);
}

// ---------------------------------------------------------------- placing events

int ap_epg_add_event(int32_t row, int32_t service_id, const APEvt* event, int32_t mode) {
  // Puts an event in its place by time, either in a new slot or over a stored event. Mode 1 skips
  // the duplicate test, so a rebuilt version can replace the stored one; in the other modes a
  // duplicate leaves the row as it is and counts as success.
  if (!event) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  if (!RowOk(row)) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  int32_t ws = 0, we = 0;
  ap_epg_get_page_window(&ws, &we);
  if (mode != 1 && pageEPG.event_num[row] > 0 && ap_epg_is_event_exist(row, event) >= 0) {
    APP_TRACE(1, "The event(%d, %d)already exists in the event array!\n", event->service_id, event->event_id);
    return 0;
  }
  APP_TRACE(3, "event num: %d\n", pageEPG.event_num[row]);
  APP_TRACE(3, "event to insert, start_time: %d, end_time: %d\n", event->start_time.uniMin, event->end_time.uniMin);
  const APEvt copy = *event;  // the event may lie in the row it goes to
  // The candidate is the last stored event starting before the new one ends. If there is none, the
  // whole row lies later and the new event goes to the front.
  const int i = PlacementIndex(row, copy.end_time.uniMin, "event %d start_time.unimin: %d, end_time.unimin: %d\n");
  const int last = pageEPG.event_num[row] - 1;
  int slot;
  bool grows;
  if (i < 0) {
    slot = 0, grows = true;
  } else if (i == last) {
    // Behind the last event a slot is added only when the two touch exactly: after 600 to 660, an
    // event from 660 is appended, while one from 630 takes the last event's slot.
    grows = pageEPG.events[row][i].end_time.uniMin == copy.start_time.uniMin;
    slot = grows ? i + 1 : i;
  } else {
    // Between stored events overlap decides: with 600 to 660 stored, a start of 630 replaces it
    // and a start of 660 or later is inserted behind it.
    grows = !(copy.start_time.uniMin < pageEPG.events[row][i].end_time.uniMin);
    slot = grows ? i + 1 : i;
  }
  // A full row takes no further event (a replacement still takes place).
  if (grows && !OpenSlot(row, slot)) return -1;
  pageEPG.events[row][slot] = copy;
  if (slot != 0) APP_TRACE(3, "insert position = %d\n", slot);
  // Slots may have moved, so the shown range is counted anew before the row is completed for the
  // service.
  ap_epg_recount_shown(row, ws, we);
  ap_epg_checkevent_for_service(service_id, ws, we);
  LogRow(row);
  return 0;
}

// Used while a row is loaded, for the event running into the window and for present/following. It
// recounts the shown range but does not complete the row; the page loading and scrolling paths do
// that once loading is over.
int ap_epg_insert_event_tohead(int32_t row, const APEvt* event, int32_t ws, int32_t we, int32_t mode) {
  if (!event) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  if (!RowOk(row)) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  // An event ending exactly at the window's start still passes.
  if (event->end_time.uniMin < ws) {
    APP_TRACE(1, "End time is samll the start_hour_unimin, just return!\n");
    return -1;
  }
  const APEvt copy = *event;
  int& num = pageEPG.event_num[row];
  const int j = ap_epg_is_event_exist(row, &copy);
  if (mode == 1 && j >= 0) {
    // The same event again (a present/following update): it takes its place and the stored events
    // it now overlaps go.
    pageEPG.events[row][j] = copy;
    int k = -1;
    // Looks for the last event behind slot j that starts before the updated event ends. Since the
    // row is ordered, everything from j + 1 up to it is overlapped as well.
    for (int x = (num < kSlots ? num : kSlots) - 1; x > j; --x) {
      if (pageEPG.events[row][x].start_time.uniMin < copy.end_time.uniMin) {
        k = x;
        break;
      }
    }
    if (k > j) {
      APP_TRACE(3, "event %d start_time.unimin: %d\n", k, pageEPG.events[row][k].start_time.uniMin);
      // With 6 events, j = 1 and k = 3, events 4 and 5 move to slots 2 and 3, the count becomes 4,
      // and slots 4 and 5 are zeroed so that no stale copies remain.
      const int after = num - (k + 1);
      if (after > 0) std::memmove(&pageEPG.events[row][j + 1], &pageEPG.events[row][k + 1], after * sizeof(APEvt));
      num -= k - j;
      std::memset(&pageEPG.events[row][num], 0, (k - j) * sizeof(APEvt));
    }
  } else if (mode != 1 && j >= 0) {
    std::printf("The event(%d, %d)already exists in the event array!\n", copy.service_id, copy.event_id);
    return 0;
  } else {
    // Unlike ap_epg_add_event, this does not test for overlap: the event found is replaced, and
    // the row grows only at the front. An event from 540 to 600 before a row starting at 600 finds
    // nothing and opens slot 0.
    const int i = PlacementIndex(row, copy.end_time.uniMin, "OK event %d start_time.unimin: %d, end_time.unimin: %d\n");
    if (i >= 0) {
      APP_TRACE(3, "event %d start_time.unimin: %d\n", i, pageEPG.events[row][i].start_time.uniMin);
      pageEPG.events[row][i] = copy;
    } else {
      if (!OpenSlot(row, 0)) return -1;
      pageEPG.events[row][0] = copy;
    }
  }
  ap_epg_recount_shown(row, ws, we);
  LogRow(row);
  return 0;
}

// ---------------------------------------------------------------- common events

void ap_epg_construct_referece_value(APEvt* event) {
  // Links one common event to the rows sharing it. A source gets referring copies made for page
  // services lacking one; a referring event takes its information from its source, which is built
  // from the event itself if it cannot be found.
  if (!event) return;
  APEvt& e = *event;
  e.refer_prev[0] = e.refer_prev[1] = e.refer_next[0] = e.refer_next[1] = 0;
  // A and B stand for the other services of the group. They start zeroed because a record that is
  // never filled must be skipped when the marks are set.
  APEvt a, b;
  std::memset(&a, 0, sizeof a);
  std::memset(&b, 0, sizeof b);

  if (IsReferFrom(e)) {
    APP_TRACE(3, "refer from event: %d\n", e.service_id);
    bool first = true;
    const APEvt source = e;  // building copies may add events to other rows, never to this one
    for (int i = 0; i < GroupCount(source); ++i) {
      const uint16_t sid = source.group_events[i].service_id;
      if (sid == source.service_id) continue;
      // The first other service goes to A and later ones to B, which suits a group of up to three
      // services.
      APEvt* w = first ? &a : &b;
      first = false;
      // A miss leaves the work record zeroed. If the service has no row on the page, the
      // construction fails too, the record stays zero, and no mark results.
      if (ap_epg_get_pageevent_byid(sid, source.group_events[i].event_id, w) != 0) {
        APP_TRACE(3, " refer to event can not find!\n");
        ap_epg_construct_empty_refevent(sid, 0, &source, w, 0);
      }
    }
  } else if (ap_epg_is_referto_event(&e) == 1) {
    APP_TRACE(3, "refer to event: %d\n", e.service_id);
    const uint16_t sid0 = e.group_events[0].service_id;
    const uint16_t eid0 = e.group_events[0].event_id;
    if (ap_epg_get_referfrom_event(&e, &a) != 0) {
      std::printf("didn't find the reference event(sid=%d,eid=%d)\n", sid0, eid0);
      if (ap_epg_get_pageevent_byid(sid0, eid0, &a) != 0) {
        APP_TRACE(3, " refer from event can not find!\n");
        // With no source and no name of its own, the event has nothing to build a source from, so
        // it stays unlinked with its marks cleared.
        if (e.event_name_length == 0) {
          APP_TRACE(3, "can not find refer from event and the event name length itself is 0\n");
          return;
        }
        // Building writes into page rows, and E may itself lie in one, so a copy is handed over.
        const APEvt given = e;
        if (ap_epg_construct_empty_refevent(sid0, 1, &given, &a, 0) != 0) return;
      }
    }
    // The stored source knows only itself and the service just before E, so E is missing from its
    // group. For E on 103 and a source on 101 listing 102, the source is rebuilt, with mode 1 so
    // that it replaces the stored one instead of being refused as a duplicate.
    if (a.group_event_num == 2 && a.group_events[1].service_id == static_cast<uint16_t>(e.service_id - 1) &&
        a.group_events[1].event_id == e.event_id) {
      const APEvt given = e;
      if (ap_epg_construct_empty_refevent(sid0, 1, &given, &a, 1) != 0) return;
    }
    CopyInformation(a, &e);
    // With the source and E itself left out, what remains is the third service of the group; its
    // record in B supplies the second mark.
    for (int i = 0; i < GroupCount(a); ++i) {
      const uint16_t sid = a.group_events[i].service_id;
      if (sid == a.service_id || sid == e.service_id) continue;
      if (ap_epg_get_pageevent_byid(sid, a.group_events[i].event_id, &b) != 0)
        APP_TRACE(3, " 2222222222refer to event can not find!\n");
    }
  }
  MarkNeighbours(&e, a, b);
}

// Makes the missing partner of a common event: a referring copy for direction 0, otherwise the
// source. The record goes to the service's row if it has one and to the output as well. A source
// may be built for a service off the page, a referring copy may not.
int ap_epg_construct_empty_refevent(int32_t service_id, int32_t direction, const APEvt* given, APEvt* out,
                                    int32_t mode) {
  if (!given || !out) {
    APP_TRACE(1, "Invalid pointer arg!!!!\n");
    return -1;
  }
  const int rs = ap_epg_get_idxofpage_by_serviceid(service_id);
  const int rg = ap_epg_get_idxofpage_by_serviceid(given->service_id);
  APP_TRACE(3, "service_id: %d idx: %d, referfrom: %d\n", service_id, rs, direction);
  // Starting from a full copy carries over times, name and event id. For a source, group entry 0
  // is kept too: the callers pass the service that entry names, so it becomes the source's entry
  // for itself.
  APEvt t = *given;
  const uint16_t g_sid = given->service_id, g_eid = given->event_id;
  const uint16_t s = static_cast<uint16_t>(service_id);
  if (direction == 0) {
    // A referring copy of the source for service S.
    if (rs < 0) return -1;
    t.service_id = s;
    t.group_event_num = 1;
    t.group_events[0].service_id = g_sid;
    t.group_events[1].service_id = 0;
    t.group_events[1].event_id = 0;
  } else {
    // The source on service S, built from the referring event G.
    auto two = [&]() {
      // A group of S and G alone, with G marked as the next row.
      t.group_event_num = 2;
      t.group_events[1].service_id = g_sid;
      t.group_events[1].event_id = g_eid;
      t.refer_next[0] = 1;
    };
    auto three = [&](uint16_t first, uint16_t second) {
      // Entries 1 and 2 are given in service order, and both use G's event id.
      t.group_event_num = 3;
      t.group_events[1].service_id = first;
      t.group_events[1].event_id = g_eid;
      t.group_events[2].service_id = second;
      t.group_events[2].event_id = g_eid;
      t.refer_next[0] = t.refer_next[1] = 1;
    };
    // M names S with a single entry and is not S's own: the third service of the group.
    auto refers_to_s = [&](const APEvt& m) {
      return m.group_events[0].service_id == s && m.group_event_num == 1 && m.service_id != s;
    };
    // The distance in service numbers decides where a third service could be. With S = 101, a G of
    // 102 points to 103, and a G of 103 points to 102 in the middle.
    const int d = g_sid - service_id;
    APEvt m;
    if (d == 1) {
      // M needs no initial value, since the lookup either fills or zeroes it. A zeroed record has
      // no group entries and fails the test below.
      ap_epg_get_pageevent_byid(static_cast<uint16_t>(g_sid + 1), g_eid, &m);
      if (refers_to_s(m)) {
        three(g_sid, m.service_id);
      } else {
        two();
      }
    } else if (d == 2) {
      const uint16_t middle = static_cast<uint16_t>(g_sid - 1);
      ap_epg_get_pageevent_byid(middle, g_eid, &m);
      const int rm = ap_epg_get_idxofpage_by_serviceid(middle);
      if (refers_to_s(m)) {
        three(m.service_id, g_sid);
      } else if (rm >= 0 && rs >= 0 && rg >= 0 && ((rs < rm && rm < rg) || (rg < rm && rm < rs))) {
        // The middle service has a row between the two but no event linked to S. It receives a
        // copy of G, which still names S as its source, marked towards both neighbours, so the
        // common event runs through all three rows without a gap.
        three(middle, g_sid);
        APEvt copy = *given;
        copy.service_id = middle;
        copy.refer_prev[0] = 1;
        copy.refer_next[0] = 1;
        APP_TRACE(3, "add event11111111111111111111111\n");
        ap_epg_add_event(rm, middle, &copy, mode);
      } else {
        // The middle service off the page, or on it but not between the two: a source shared by two.
        two();
      }
    } else {
      two();
    }
    t.service_id = s;
  }
  if (rs >= 0) {
    APP_TRACE(3, "add event2222222222222222222\n");
    ap_epg_add_event(rs, service_id, &t, mode);
  }
  *out = t;
  return 0;
}

void ap_epg_recheckevents_for_services(void) {
  // The first pass can add events to rows it has already gone through, and those have not been
  // linked yet. The second pass reaches them.
  ScanReferenceEvents();
  APP_TRACE(4, "\n##################Recheck again!\n");
  ScanReferenceEvents();
  if (pageEPG.start_servcie < 0) {
    APP_TRACE(1, "Value is out of range!!\n");
    return;
  }
  int32_t ws = 0, we = 0;
  ap_epg_get_page_window(&ws, &we);
  ForPageServices([&](int32_t service) { ap_epg_checkevent_for_service(service, ws, we); });
}

// ---------------------------------------------------------------- loading the page

void ap_epg_get_events_byhourandservice(int32_t service_id, int32_t ws, int32_t we) {
  // Rebuilds one row from nothing in a fixed order: the window's sections, then the event running
  // into its start, then present/following, which override what the schedule gave.
  if (service_id < 0) {
    APP_TRACE(1, "Invalid serviceID:%d", service_id);
    return;
  }
  const int row = ap_epg_get_idxofpage_by_serviceid(service_id);
  if (!RowOk(row)) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return;
  }
  std::memset(pageEPG.events[row], 0, sizeof pageEPG.events[row]);
  // -1 means that no event is shown; the event search tests for it before using the index.
  pageEPG.shown_start_idx[row] = -1;
  pageEPG.event_num[row] = 0;
  pageEPG.shown_event_num[row] = 0;

  // Handed to the section loads in turn, so its value carries over from one section to the next.
  uint32_t last_section = 0xFFFFFFFFu;
  for (int h = pageEPG.align_start_hour; h < pageEPG.align_start_hour + pageEPG.align_hour_num; h += 3)
    ap_epg_load_align3hours_events(service_id, h, ws, we, &last_section);

  // The head: the event running into the window's start, from the earlier sections. (The window of
  // today's page starts at the current minute only for the current hour's page; a page of today's
  // earlier hours gets its head too.)
  AribDateTime now_time;
  EPG_GetCurTimeAndUnimin(&now_time);
  // The walk begins at the first aligned section and steps back 3 hours at a time. From hour 0 of
  // day 1 it goes to hour 21 of day 0, and it ends at hour 0 of day 0.
  int h = pageEPG.align_start_hour, d = pageEPG.day_idx;
  for (int walk = 0; walk < kHeadSections; ++walk) {
    // Once the first event starts at or before the window, its head is covered and no earlier
    // section is needed.
    if (pageEPG.event_num[row] > 0 && pageEPG.events[row][0].start_time.uniMin <= ws) break;
    if (h == 0) {
      if (d == 0) break;
      --d;
      h = 21;
    } else {
      h -= 3;
    }
    APP_TRACE(3, "to get one event from last section! sIdx_inpage=%d\n", row);
    APEvt last;
    // The section read counts days from 1 while day_idx counts from 0. The first section to give
    // an event ends the walk, as its last event is the nearest one before the window.
    if (LastEventOfSection(service_id, static_cast<int16_t>(d + 1), static_cast<int16_t>(h), &last)) {
      ap_epg_insert_event_tohead(row, &last, ws, we, 0);
      break;
    }
    // On day 0 the walk does not go back beyond the first section tried that starts at or before
    // the current hour.
    if (d == 0 && h <= now_time.hour) break;
  }

  // Today: the present and following events.
  if (pageEPG.event_num[row] == 0 || (pageEPG.day_idx == 0 && now_time.hour >= h)) {
    // Reached for an empty row on any day, or on day 0 when the current hour is not before the
    // section where the head walk stopped.
    APP_TRACE(3, "innnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n\n");
    const uint16_t ts_id = ListTsId(ap_epg_get_idxoflist_by_serviceid(service_id));
    APEvt p, f;
    std::memset(&p, 0, sizeof p);
    std::memset(&f, 0, sizeof f);
    const uint16_t sid = static_cast<uint16_t>(service_id);
    const bool have_p = ap_epg_get_pfevent(pageEPG.network_type, ts_id, sid, &p, 0) == 0;
    if (!have_p) APP_TRACE(3, "GET PF ERROR check 111\n");
    const bool have_f = ap_epg_get_pfevent(pageEPG.network_type, ts_id, sid, &f, 1) == 0;
    if (!have_f) APP_TRACE(3, "GET PF ERROR 222\n");
    if (have_p && have_f) {
      APP_TRACE(3, "p start_time.uniMin: %d, p end_time.uniMin: %d; f start_time.uniMin: %d, f end_time.uniMin: %d\n",
                p.start_time.uniMin, p.end_time.uniMin, f.start_time.uniMin, f.end_time.uniMin);
      // The two are used together or not at all: an overlap or an undefined time in either leaves
      // the row with its schedule events alone.
      if (f.start_time.uniMin < p.end_time.uniMin || !PfUsable(p) || !PfUsable(f)) {
        APP_TRACE(3, "GET PF ERROR 333\n");
        return;
      }
      // The following event must go in first. In an empty row, a present event of 600 to 660
      // placed first would be overwritten by a following one of 660 to 720, because it starts
      // before 720. In this order the present event finds nothing before 660 and opens slot 0.
      ap_epg_insert_event_tohead(row, &f, ws, we, 1);
      ap_epg_insert_event_tohead(row, &p, ws, we, 1);
    } else if (have_p || have_f) {
      const APEvt& one = have_p ? p : f;
      if (PfUsable(one)) ap_epg_insert_event_tohead(row, &one, ws, we, 1);
    }
  }
  APP_TRACE(3, "total_event_num=%d, shown_event_num=%d,show_start=%d\n", pageEPG.event_num[row],
            pageEPG.shown_event_num[row], pageEPG.shown_start_idx[row]);
}

void ap_epg_load_events_forpage(void) {
  if (pageEPG.start_servcie < 0) {
    APP_TRACE(1, "Value is out of range!!\n");
    return;
  }
  // Linking looks up events in other rows, so it has to wait until the whole page is loaded. The
  // rows are completed again afterwards because linking may have added events.
  int32_t ws = 0, we = 0;
  ap_epg_get_page_window(&ws, &we);
  ForPageServices([&](int32_t service) {
    ap_epg_get_events_byhourandservice(service, ws, we);
    ap_epg_checkevent_for_service(service, ws, we);
  });
  ap_epg_recheckevents_for_services();
  ForPageServices([&](int32_t service) { ap_epg_checkevent_for_service(service, ws, we); });
}

int EPG_Update_Events_forpage(int day_idx, int start_hour, int start_unimin, int hour_num, int first_service,
                              int service_num) {
  if (!ap_epg_check_thread(__func__)) return -1;
  std::printf("to load events for start_hour=%d,hour_num=%d,start_servcie=%d,service_num=%d\n", start_hour, hour_num,
              first_service, service_num);
  APP_TRACE(3, "to load events for start_hour=%d,hour_num=%d,start_servcie=%d,service_num=%d\n", start_hour, hour_num,
            first_service, service_num);
  // The window is set before the load because the section range and the event times are judged by
  // it. The start minute comes from the caller and need not be a full hour.
  SetWindow(day_idx, start_hour, hour_num, start_unimin);
  pageEPG.start_serviceIdx = first_service;
  pageEPG.start_servcie = EPG_GetServiceID(first_service, 0);
  pageEPG.service_num = ClampRows(service_num);
  ap_epg_load_events_forpage();
  return 0;
}

void ap_epg_update_events_forpage(int32_t start_hour, int32_t hour_num, int32_t service_id, int32_t service_num) {
  APP_TRACE(3, "to load events for start_hour=%d,hour_num=%d,start_servcie=%d,service_num=%d\n", start_hour, hour_num,
            service_id, service_num);
  // Keeps the page's day and starts at the full hour. Here the service id is given and the list
  // index derived from it, the reverse of EPG_Update_Events_forpage.
  SetWindow(pageEPG.day_idx, start_hour, hour_num, APP_EPG_ConvertTimeToUniMin(start_hour, 0));
  pageEPG.start_servcie = service_id;
  pageEPG.start_serviceIdx = ap_epg_get_idxoflist_by_serviceid(service_id);
  pageEPG.service_num = ClampRows(service_num);
  ap_epg_load_events_forpage();
}

int ap_epg_change_pageday(int32_t day_idx, int32_t start_hour) {
  // The same day is refused, even with a different start hour.
  if (day_idx == pageEPG.day_idx) return -1;
  pageEPG.day_idx = day_idx;
  // A negative start hour keeps the page's present one.
  const int32_t hour = start_hour >= 0 ? start_hour : pageEPG.start_hour;
  // Clears the whole table, since the load below clears only rows that have a service and would
  // leave another day's events in the rest.
  for (int row = 0; row < kRows; ++row) {
    std::memset(pageEPG.events[row], 0, sizeof pageEPG.events[row]);
    pageEPG.event_num[row] = 0;
  }
  SetWindow(day_idx, hour, pageEPG.hour_num, APP_EPG_ConvertTimeToUniMin(hour, 0));
  ap_epg_load_events_forpage();
  return 0;
}

// ---------------------------------------------------------------- scrolling

namespace {

bool ShiftOk(int32_t n, const char* what) {
  // A shift must leave at least one row to keep: with 6 services, 1 to 5 are accepted. A page of
  // fewer than two services takes any positive shift. The text passed in is a trace format with
  // one number.
  if (n <= 0 || (pageEPG.service_num >= 2 && n >= pageEPG.service_num)) {
    APP_TRACE(1, what, n);
    return false;
  }
  return true;
}

// A row is its events plus three counters, and they must move together. The two rows must differ,
// as memcpy does not allow overlap.
void MoveRow(int to, int from) {
  std::memcpy(pageEPG.events[to], pageEPG.events[from], sizeof pageEPG.events[to]);
  pageEPG.event_num[to] = pageEPG.event_num[from];
  pageEPG.shown_event_num[to] = pageEPG.shown_event_num[from];
  pageEPG.shown_start_idx[to] = pageEPG.shown_start_idx[from];
}

// Loads n services from `service` on (into the rows the ring gives them).
void LoadServices(int32_t service, int32_t n) {
  // The page's start service must already be the new one, because the row of a service is worked
  // out from it.
  for (int k = 0; k < n && service >= 0; ++k) {
    LoadAndComplete(service);
    service = ap_epg_serviceid_rightshift(service, 1);
  }
}

}  // namespace

int ap_epg_pagedata_leftshift(int32_t n) {
  APP_TRACE(1, "sOffset: %d\n", n);
  if (!ShiftOk(n, "invalide left shift value %d\n")) return -1;
  pageEPG.start_servcie = ap_epg_serviceid_leftshift(pageEPG.start_servcie, n);
  pageEPG.start_serviceIdx = ap_epg_get_idxoflist_by_serviceid(pageEPG.start_servcie);
  if (pageEPG.service_num > kRows) {
    APP_TRACE(1, "Value is out of range!!!\n");
  } else if (n <= pageEPG.service_num - 1) {
    // Runs from the bottom up so that a row is copied before it is overwritten. With 6 rows and a
    // shift of 2, row 5 takes 3, 4 takes 2, 3 takes 1 and 2 takes 0; rows 0 and 1 are then loaded.
    for (int r = pageEPG.service_num - 1; r >= n; --r) MoveRow(r, r - n);
  }
  if (pageEPG.start_servcie == -1) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  LoadServices(pageEPG.start_servcie, n);
  // The marks describe neighbouring rows, so the kept rows need relinking against the new ones as
  // well.
  ap_epg_recheckevents_for_services();
  return 0;
}

int ap_epg_pagedata_rightshift(int32_t n) {
  APP_TRACE(1, "sOffset: %d\n", n);
  if (!ShiftOk(n, "invalide right shift value %d\n")) return -1;
  pageEPG.start_servcie = ap_epg_serviceid_rightshift(pageEPG.start_servcie, n);
  pageEPG.start_serviceIdx = ap_epg_get_idxoflist_by_serviceid(pageEPG.start_servcie);
  // Runs from the top down, the mirror of the left shift: with 6 rows and a shift of 2, row 0
  // takes 2 and row 3 takes 5.
  for (int r = 0; r < pageEPG.service_num - n; ++r) {
    if (r + n >= kRows) {
      APP_TRACE(1, "Value is out of range!!!\n");
      break;
    }
    MoveRow(r, r + n);
  }
  // Counted from the start that has already moved: with 6 services and a shift of 2, the first new
  // service lies 4 steps on and fills row 4, the next one row 5.
  const int32_t first_new = ap_epg_serviceid_rightshift(pageEPG.start_servcie, pageEPG.service_num - n);
  if (first_new == -1) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  LoadServices(first_new, n);
  ap_epg_recheckevents_for_services();
  return 0;
}

namespace {
// The start index a shift leads to, by a true modulo of the list's count.
void LogShiftIndex(int32_t shift) {
  // Only traces an index out of range and changes no state. The remainder in C++ takes the sign of
  // the dividend, hence the correction: start 1 shifted by -3 in a list of 10 gives -2, then 8.
  const int count = ap_epg_get_servicecount();
  if (count <= 0) return;
  int idx = (pageEPG.start_serviceIdx + shift) % count;
  if (idx < 0) idx += count;
  if (idx < 0 || idx >= EPG_LIST_SERVICES) APP_TRACE(1, "Value is out of range!!!\n");
}
}  // namespace

int APP_EPG_Leftshift_Services_Forpage(int n) {
  if (!ap_epg_check_thread(__func__)) return -1;
  LogShiftIndex(-n);
  return ap_epg_pagedata_leftshift(n);
}

int APP_EPG_Rightshift_Services_Forpage(int n) {
  if (!ap_epg_check_thread(__func__)) return -1;
  LogShiftIndex(n);
  return ap_epg_pagedata_rightshift(n);
}

// Finds the shown event of a service that starts nearest to a given minute. It may scroll the page
// by one service on the way, so page state can change even if the search then fails. The start
// hour and hour number are only traced.
int APP_EPG_SearchEventBInfo(int32_t service_id, int32_t unimin, int32_t start_hour, int32_t hour_num,
                             int32_t min_length, EPG_EventBInfo* out) {
  if (!ap_epg_check_thread(__func__)) return -1;
  if (service_id < 0) {
    APP_TRACE(1, "Invalid serviceID:%d", service_id);
    return -1;
  }
  if (!out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  APP_TRACE(3, "serviceID=%d,UniMin=%d,start_hour=%d,hour_num=%d\n", service_id, unimin, start_hour, hour_num);
  const int count = ap_epg_get_servicecount();
  const int list_idx = ap_epg_get_idxoflist_by_serviceid(service_id);
  // Scrolling makes sense only when the list is longer than the page. The services just outside it
  // are found round the ring: with 10 services, start 0 and 6 rows, they are 9 and 6. A service
  // further away is not scrolled to.
  if (count > pageEPG.service_num && list_idx >= 0) {
    const int before = ((pageEPG.start_serviceIdx - 1) % count + count) % count;
    const int after = ((pageEPG.start_serviceIdx + pageEPG.service_num) % count + count) % count;
    if (list_idx == before) {
      APP_TRACE(3, "left shift one service!\n");
      if (ap_epg_pagedata_leftshift(1) != 0) {
        APP_TRACE(1, "Left shift failed!!!\n");
        return -1;
      }
    } else if (list_idx == after) {
      APP_TRACE(3, "right shift one service\n");
      if (ap_epg_pagedata_rightshift(1) != 0) {
        APP_TRACE(1, "Right shift failed!!!\n");
        return -1;
      }
    }
  }
  // Looked up after the scroll, which changes the rows. A service still without a row ends the
  // search.
  const int row = ap_epg_get_idxofpage_by_serviceid(service_id);
  if (!RowOk(row)) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  if (pageEPG.shown_start_idx[row] == -1) {
    std::printf("there is no event for service %d\n", service_id);
    return -1;
  }
  APP_TRACE(3, "sIdxofpage = %d, sIdxoflist = %d\n", row, list_idx);
  APP_TRACE(3, "enum = %d, StartShownIdx = %d\n", pageEPG.event_num[row], pageEPG.shown_start_idx[row]);
  int chosen = -1;
  int32_t best = 0;
  for (int k = 0; k < pageEPG.shown_event_num[row]; ++k) {
    const int i = pageEPG.shown_start_idx[row] + k;
    if (i >= kSlots) {
      APP_TRACE(1, "Value is out of range!!!\n");
      break;
    }
    const APEvt& e = pageEPG.events[row][i];
    // A record without ids and name is a gap in the guide; it can be chosen only if it lasts at
    // least min_length minutes.
    const bool empty = e.service_id == 0 && e.event_id == 0 && e.event_name_length == 0;
    if (empty && Duration(e) < min_length) continue;
    int32_t dist = e.start_time.uniMin - unimin;
    if (dist < 0) dist = -dist;
    // A start within one minute counts as a hit and ends the search.
    if (dist <= 1) {
      chosen = i;
      break;
    }
    // The strict comparison keeps the earlier event on a tie: for minute 630, starts of 600 and
    // 660 are equally far and 600 is chosen.
    if (chosen < 0 || dist < best) {
      chosen = i;
      best = dist;
    }
  }
  APP_TRACE(3, "searched the event index = %d\n", chosen);
  if (chosen < 0) return -1;
  ap_epg_get_eventinfo_byidx(row, chosen, out);
  epg_print_eventbinfo(out);
  return 0;
}

}  // extern "C"
