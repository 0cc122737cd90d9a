// The guide's events as the UI sees them (EPG_EventBInfo): a page event converted with its empty and
// booked flags, by row and index, by start time and the current event.
#include <cstring>

#include "APP_epg.h"
#include "app_trace.h"
#include "corv_ttk.h"

namespace {

constexpr int kRows = EPG_PAGE_ROWS;
constexpr int kSlots = EPG_ROW_EVENTS;

// All three must be zero: an event with zero ids but a name still counts as real.
bool IsEmptyEvent(const APEvt& e) { return e.service_id == 0 && e.event_id == 0 && e.event_name_length == 0; }

// The channel a service of the page's list is booked on: its three-digit number, TS id and (on the
// terrestrial page) branch.
struct ChannelIdentity {
  uint16_t number;
  uint16_t ts_id;
  uint8_t branch;
};

// Translates a service id into the values a booking record carries, using the list that matches
// the page's network type. Outside type 0 the service id doubles as the channel number and the
// branch is 0. The own flag only decides whether a missing service is traced; the result is false
// either way.
bool IdentityOf(uint16_t service_id, bool own, ChannelIdentity* id) {
  const int idx = ap_epg_get_idxoflist_by_serviceid(service_id);
  if (idx < 0 || idx >= EPG_LIST_SERVICES) {
    if (own) APP_TRACE(1, "Value[sIdx:%d][sID:%d] is out of range!!!\n", idx, service_id);
    return false;
  }
  if (pageEPG.network_type == 0) {
    const ServiceListInfo& s = pageEPG.air_service_list[idx];
    *id = {s.chan_3digit_num, s.ts_id, s.branch_num};
  } else {
    const AribSatService& s = pageEPG.bscs_service_list[idx];
    *id = {s.serviceid, s.tsid, 0};
  }
  return true;
}

// A booking is recognised by its channel and its start down to the minute; its end plays no part.
// The branch is compared only on network type 0, the one case where IdentityOf reads it from the
// list.
bool BookingMatches(const TTK_BookRecord& b, const ChannelIdentity& id, const APTime& start) {
  if (b.chan.chan_3digit_num != id.number || b.chan.tsid != id.ts_id) return false;
  if (pageEPG.network_type == 0 && b.chan.branch_num != id.branch) return false;
  // The day of the week and the seconds are not compared.
  return b.start.year == start.year && b.start.month == start.month && b.start.day == start.day &&
         b.start.hour == start.hour && b.start.min == start.minute;
}

// Whether a booking of the toolkit's store covers the event (starting at `start`).
bool IsBooked(const APEvt& event, const APTime& start) {
  // Relay and move groups are never marked.
  if (event.group_type >= 2) return false;
  // The array is shared by every call on the thread and refilled each time, so only the first
  // count records belong to the current lookup.
  static thread_local TTK_BookRecord records[TTK_MAX_BOOKINGS];
  uint8_t count = 0;
  // When the booking store cannot be read, the event is shown as not booked.
  if (Corv_Ttk_Booking_GetEvent(records, &count) != 0) return false;
  if (count > TTK_MAX_BOOKINGS) {
    APP_TRACE(1, "Value is out of range!!!\n");
    count = TTK_MAX_BOOKINGS;
  }
  // An event without a group gets one pass with its own service id. Otherwise each group member is
  // tried, up to the EPG_GROUP_EVENTS entries the array holds, and one match is enough.
  const int services = event.group_event_num == 0 ? 1
                       : event.group_event_num < EPG_GROUP_EVENTS ? event.group_event_num
                                                                  : EPG_GROUP_EVENTS;
  for (int k = 0; k < services; ++k) {
    const bool own = event.group_event_num == 0;
    const uint16_t sid = own ? event.service_id : event.group_events[k].service_id;
    ChannelIdentity id;
    if (!IdentityOf(sid, own, &id)) return false;
    for (int i = 0; i < count; ++i)
      if (BookingMatches(records[i], id, start)) return true;
  }
  return false;
}

}  // namespace

extern "C" {

// True for a group of type 1 whose single member names a different service, meaning that the texts
// and ids have to be taken from that other event. A null event gives 0.
int ap_epg_is_referto_event(const APEvt* event) {
  if (!event) return 0;
  return event->group_type == 1 && event->group_event_num == 1 &&
                 event->group_events[0].service_id != event->service_id
             ? 1
             : 0;
}

// Converts one event into the caller's record without clearing it first. Name bytes beyond
// event_name_length keep their old content, so the name must be read by its length.
void ap_epg_get_eventbinfo_fromevent(const APEvt* event, EPG_EventBInfo* out, const APEvt* owner) {
  if (!event || !out || !owner) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return;
  }
  out->start_time = event->start_time;
  out->end_time = event->end_time;
  uint8_t name_length = event->event_name_length;
  if (name_length > EPG_NAME_SIZE) {
    APP_TRACE(1, "\n\033[34m pEventBInfo->event_name_length = %ld\n\033[0m", static_cast<long>(name_length));
    name_length = EPG_NAME_SIZE;
  }
  out->event_name_length = name_length;
  std::memcpy(out->event_name, event->event_name, name_length);
  std::memcpy(out->genre, event->genre, sizeof out->genre);
  std::memcpy(out->refer_prev, event->refer_prev, sizeof out->refer_prev);
  std::memcpy(out->refer_next, event->refer_next, sizeof out->refer_next);
  out->video_component = event->video_component;
  out->audio_component_num = event->audio_component_num;
  std::memcpy(out->audio_components, event->audio_components, sizeof out->audio_components);
  // This has to follow the copies above, because for an empty event it overrides the component
  // fields: 0xFF for video and no audio entries.
  if (IsEmptyEvent(*event)) {
    out->is_empty = 1;
    out->video_component = 0xFF;
    out->audio_component_num = 0;
  } else {
    out->is_empty = 0;
  }
  // The booking test uses the event whose texts were copied, so a shared event is looked up under
  // the referenced event's services.
  out->is_booked = IsBooked(*event, out->start_time) ? 1 : 0;
}

// Bad arguments leave the record untouched and report nothing to the caller, which is why callers
// check the row and index or clear the record beforehand. The index is tested against the slot
// capacity, not against the row's event count.
void ap_epg_get_eventinfo_byidx(int row, int index, EPG_EventBInfo* out) {
  if (!out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return;
  }
  if (row < 0 || row >= kRows || index < 0 || index >= kSlots) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return;
  }
  const APEvt& e = pageEPG.events[row][index];
  APP_TRACE(4, "sIdx :%d, eIdx: %d, service id: %x\n", row, index, e.service_id);
  if (ap_epg_is_referto_event(&e) == 1) {
    // A shared event of another service: the information is the referenced event's.
    APEvt referenced;
    std::memset(&referenced, 0, sizeof referenced);
    ap_epg_get_referfrom_event(&e, &referenced);
    // The previous and next links must be restored after the referenced event is loaded, so that
    // they stay those of the page entry.
    std::memcpy(referenced.refer_prev, e.refer_prev, sizeof referenced.refer_prev);
    std::memcpy(referenced.refer_next, e.refer_next, sizeof referenced.refer_next);
    ap_epg_get_eventbinfo_fromevent(&referenced, out, &e);
  } else {
    ap_epg_get_eventbinfo_fromevent(&e, out, &e);
  }
}

// Returns 0 with the record filled, -2 when the event found is an empty one (the record is filled
// then too), and -1 when nothing matches or an argument is bad.
int APP_EPG_GetEventBInfoByUniMin(int service_id, int unimin, EPG_EventBInfo* out) {
  if (!ap_epg_check_thread(__func__)) return -1;
  if (service_id < 0) {
    APP_TRACE(1, "Invalid serviceID:%d", service_id);
    return -1;
  }
  if (!out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  const int row = ap_epg_get_idxofpage_by_serviceid(service_id);
  if (row < 0 || row >= kRows) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  if (pageEPG.event_num[row] < 1) return -1;
  int found = -1;
  for (int i = 0; i < pageEPG.event_num[row] && i < kSlots; ++i) {
    // The start must match exactly; a time in the middle of an event finds nothing.
    if (pageEPG.events[row][i].start_time.uniMin == unimin) {
      found = i;
      break;
    }
  }
  if (found < 0) return -1;
  ap_epg_get_eventinfo_byidx(row, found, out);
  if (out->is_empty == 1) return -2;

  // The running event: an undecided end is taken from the present event once it is known.
  const int32_t now = EPG_GetCurTimeAndUnimin(nullptr);
  // Both comparisons are strict. For an event from 600 to 660, a current time of 600 or 660
  // returns the page's times as they are, and only 601 to 659 goes on to the present event.
  if (!(out->start_time.uniMin < now && now < out->end_time.uniMin)) return 0;
  const int idx = ap_epg_get_idxoflist_by_serviceid(service_id);
  // From here on a failed lookup is no error: the record is already valid, so it is returned with
  // the page's end time.
  if (idx < 0 || idx >= EPG_LIST_SERVICES) return 0;
  const uint16_t ts_id =
      pageEPG.network_type == 0 ? pageEPG.air_service_list[idx].ts_id : pageEPG.bscs_service_list[idx].tsid;
  APEvt present;
  std::memset(&present, 0, sizeof present);
  // The end is replaced only if the present event starts at the same time and spans at least
  // EPG_UNDEFINED_DURATION, the same test the detail screen uses for an undecided end.
  if (ap_epg_get_pfevent(pageEPG.network_type, ts_id, static_cast<uint16_t>(service_id), &present, 0) == 0 &&
      present.end_time.uniMin - present.start_time.uniMin >= EPG_UNDEFINED_DURATION &&
      present.start_time.uniMin == out->start_time.uniMin) {
    out->end_time = present.end_time;
  }
  return 0;
}

// Takes the first shown event of row 0, so it describes the current channel when the page was
// built with that channel as its only row, as the information key's fallback does. It returns 0
// for an empty event as well, so callers must look at is_empty.
int APP_EPG_GetCurEventBInfo(EPG_EventBInfo* out) {
  if (!ap_epg_check_thread(__func__)) return -1;
  if (!out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  // A start index of -1 means the row shows no event, and the record is then left unchanged.
  if (!ap_epg_is_pagedata_ready() || pageEPG.shown_start_idx[0] == -1) return -1;
  ap_epg_get_eventinfo_byidx(0, pageEPG.shown_start_idx[0], out);
  return 0;
}

}  // extern "C"
