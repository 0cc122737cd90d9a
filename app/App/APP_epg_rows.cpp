// The rows of the guide page: a service's schedule events fetched one 3-hour section at a time and
// appended to its row, the holes of the row's time line filled with empty events, and the row's
// shown window (the run of events overlapping the page's hours), kept up to date as time passes.
#include <cstdio>
#include <cstring>

#include "APP_epg.h"
#include "APP_time.h"
#include "app_trace.h"
#include "corv_ttk_chan.h"

namespace {

// Reads of one section's walk before it is given up: the getter's continuation flag comes from
// outside data, and duplicates do not fill the row.
constexpr int kSectionReads = 1024;

// Guards indexes into the row arrays of pageEPG. The list look-ups can yield -1 for "not found",
// which fails here too.
bool RowOk(int row) { return row >= 0 && row < EPG_PAGE_ROWS; }

// Rebuilds the shown run from scratch: the start is the first overlapping event, the number is how
// many overlap, and a row with none ends as -1 and 0. The pair describes one unbroken run as long
// as the row's events stand in time order.
void RecomputeWindow(int row, int32_t ws, int32_t we) {
  pageEPG.shown_start_idx[row] = -1;
  pageEPG.shown_event_num[row] = 0;
  // The stored count is capped at the array size, so a bad count cannot lead the loop past the
  // row.
  const int n = pageEPG.event_num[row] < EPG_ROW_EVENTS ? pageEPG.event_num[row] : EPG_ROW_EVENTS;
  for (int i = 0; i < n; i++) {
    const APEvt& e = pageEPG.events[row][i];
    if (!ap_epg_is_event_in_window(e.start_time.uniMin, e.end_time.uniMin, ws, we)) continue;
    if (pageEPG.shown_start_idx[row] == -1) pageEPG.shown_start_idx[row] = i;
    pageEPG.shown_event_num[row]++;
  }
}

// hour:00 of the page day (today + day_idx); hours of 24 and more fall on the following days.
APTime PageHour(int hour) {
  APTime now{};
  ap_epg_get_cursys_datetime(&now);
  APTime t{};
  // Works by offsets from the current time, so the calendar carry is left to the adder. At 21:40
  // with day_idx 0, hour 27 adds 6 hours and takes off 40 minutes, giving 03:00 tomorrow; an
  // earlier hour simply gives a negative offset.
  ap_epg_eventtime_add(&now, pageEPG.day_idx, hour - now.hour, -now.minute, &t);
  return t;
}

// Lengthens an event by the one minute before its neighbour: the end's minute carries into its
// hour (and day), and so does the duration's.
void AddOneMinute(APEvt* e) {
  APTime end;
  ap_epg_eventtime_add(&e->end_time, 0, 0, 1, &end);
  e->end_time = end;
  // The duration is kept as separate hours and minutes, so 1:59 has to become 2:00 and not 1:60.
  if (e->duration_minute >= 59) {
    e->duration_minute = 0;
    e->duration_hour++;
  } else {
    e->duration_minute++;
  }
  APP_TRACE(3, "Add one minutes: end_time %2d:%2d, duration %d:%d\n", end.hour, end.minute, e->duration_hour,
            e->duration_minute);
}

void TraceInserted(int row, const APEvt& e) {
  APP_TRACE(3, "start_time %4d:%2d:%2d %2d:%2d\n", e.start_time.year, e.start_time.month, e.start_time.day,
            e.start_time.hour, e.start_time.minute);
  APP_TRACE(3, "end_time %4d:%2d:%2d %2d:%2d\n", e.end_time.year, e.end_time.month, e.end_time.day, e.end_time.hour,
            e.end_time.minute);
  APP_TRACE(3, "sIdxofPage=%d, event_num=%d, shown_event_num=%d, shown_start_idx=%d\n", row, pageEPG.event_num[row],
            pageEPG.shown_event_num[row], pageEPG.shown_start_idx[row]);
}

}  // namespace

extern "C" {

// Tells whether event s..e overlaps window ws..we, all in minutes on the same scale. Touching is
// not overlapping: for the window 600..780, an event 540..600 and an event 780..840 are both
// outside.
int ap_epg_is_event_in_window(int32_t s, int32_t e, int32_t ws, int32_t we) {
  // The three cases are: the event ends inside the window, it starts inside the window, or it
  // covers the window from before its start to its end or later.
  return (ws < e && e <= we) || (ws <= s && s < we) || (s < ws && e >= we);
}

// Gives the index of the first event in the row with the same event_id, or -1. Times and service
// are not compared. Slots at or past the row's count are not searched, so a record being prepared
// in the next free slot does not match itself.
int ap_epg_is_event_exist(int row, const APEvt* event) {
  if (!event || !RowOk(row)) return -1;
  const int n = pageEPG.event_num[row] < EPG_ROW_EVENTS ? pageEPG.event_num[row] : EPG_ROW_EVENTS;
  for (int i = 0; i < n; i++)
    if (pageEPG.events[row][i].event_id == event->event_id) return i;
  return -1;
}

void ap_epg_recount_shown(int row, int32_t ws, int32_t we) {
  if (!RowOk(row)) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return;
  }
  RecomputeWindow(row, ws, we);
}

// Fetches one event through the toolkit. day, hour and continue_flag are handed on as pointers, so
// the caller must read them again afterwards. An unknown service type returns 0 with header
// untouched, which a caller that cleared the header sees as an answer without an event.
int ap_epg_get_eitdata(uint32_t service_type, int network_type, uint8_t* storage, uint8_t phy_chan, uint16_t ts_id,
                       uint16_t service_id, int16_t* day, int16_t* hour, uint8_t* continue_flag, EpgEvent* header) {
  if (!storage || !day || !hour || !continue_flag || !header) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  APP_TRACE(3, "\nTo get one event!\n");
  APP_TRACE(3, "network type = %d\n", network_type);
  APP_TRACE(3, "service type = 0x%x\n", service_type);
  APP_TRACE(3, "physical channel = %d\n", phy_chan);
  APP_TRACE(3, "service id = %d\n", service_id);
  APP_TRACE(3, "day = %d\n", *day);
  APP_TRACE(3, "section hour = %d\n", *hour);
  APP_TRACE(3, "ts id = %d\n", ts_id);
  APP_TRACE(3, "continue flag = %d\n", *continue_flag);
  const bool tv = service_type == 0x01 || service_type == 0xA5;
  if (!tv && service_type != 0xC0) {
    std::printf("Unkown service type:0x%x\n", service_type);
    return 0;
  }
  // The toolkit's networks: 0 terrestrial (by physical channel), 1 BS, 2 CS (by TS id).
  const uint32_t network = network_type == 0 ? 0u : network_type == 1 ? 1u : 2u;
  // One toolkit parameter serves two meanings: the physical channel for terrestrial, the TS id for
  // the satellite networks.
  const uint16_t chan_or_ts = network == 0 ? phy_chan : ts_id;
  uint8_t* head = reinterpret_cast<uint8_t*>(header);
  const uint32_t ret = tv ? Corv_Ttk_Arib_GetTVService(network, storage, chan_or_ts, service_id, day, hour, 1,
                                                       continue_flag, head)
                          : Corv_Ttk_Arib_GetDataService(network, storage, chan_or_ts, service_id, day, hour, 1,
                                                         continue_flag, head);
  return static_cast<int>(ret);
}

void ap_epg_parse_one_event(int service_id, const uint8_t* storage, uint32_t storage_size, const EpgEvent* header,
                            APEvt* event) {
  if (!storage || !header || !event) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return;
  }
  ap_epg_store_event(storage, storage_size, header, event);
  // Set after the store call, so the record carries the caller's service id whatever the store
  // wrote there.
  event->service_id = static_cast<uint16_t>(service_id);
}

// Appends the events of one 3-hour section to the service's row, one per read, until the
// continuation flag clears. It returns 0 then, even if nothing was added, and -1 for refused
// arguments, a section already read, a full row or too many reads. Events stored before a -1 stay
// in the row.
int ap_epg_load_align3hours_events(int service_id, int start_hour, int32_t ws, int32_t we, uint32_t* last_hour) {
  if (service_id < 0) {
    APP_TRACE(1, "Invalid serviceID:%d", service_id);
    return -1;
  }
  if (!last_hour) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  if (start_hour < 0 || start_hour % 3 != 0) {
    APP_TRACE(1, "unaligned with 3 hour num of the start_hour=%d\n", start_hour);
    return -1;
  }
  const int list_idx = ap_epg_get_idxoflist_by_serviceid(service_id);
  // The list index is range-checked before use because it also selects the service's entry in the
  // channel lists below.
  const int row = list_idx < 0 || list_idx >= EPG_LIST_SERVICES ? -1 : ap_epg_get_idxofpage_by_idxofList(list_idx);
  if (!RowOk(row)) {
    APP_TRACE(1, "can't find the correct index in the service list!\n");
    return -1;
  }
  // Hours of 24 and more are sections of the following days (day 1 is today).
  const int16_t want_day = static_cast<int16_t>(pageEPG.day_idx + 1 + start_hour / 24);
  // With day_idx 0, start_hour 27 asks for day 2, hour 3.
  const int16_t want_hour = static_cast<int16_t>(start_hour % 24);

  uint16_t ts_id;
  uint8_t phy_chan;
  uint32_t service_type;
  if (pageEPG.network_type == 0) {
    const ServiceListInfo& s = pageEPG.air_service_list[list_idx];
    ts_id = s.ts_id;
    phy_chan = s.chan_physical_num;
    service_type = s.service_type;
  } else {
    const AribSatService& s = pageEPG.bscs_service_list[list_idx];
    ts_id = s.tsid;
    phy_chan = s.phychan;
    service_type = s.servicetype;
  }

  uint8_t storage[EPG_EVENT_STORAGE];
  EpgEvent header;
  // Declared outside the loop because it carries the state of the walk from one read to the next.
  uint8_t continue_flag = 0;
  bool first_answer = true;
  for (int reads = 0; reads < kSectionReads; reads++) {
    // Cleared before each read, so a read that fills nothing in shows data_num 0 instead of the
    // previous event.
    std::memset(&header, 0, sizeof header);
    std::memset(storage, 0, sizeof storage);
    // Set anew for each read, since the getter may have changed them to the section it really
    // answered from.
    int16_t day = want_day;
    int16_t hour = want_hour;
    const int ret = ap_epg_get_eitdata(service_type, pageEPG.network_type, storage, phy_chan, ts_id,
                                       static_cast<uint16_t>(service_id), &day, &hour, &continue_flag, &header);
    if (ret != 0) {
      APP_TRACE(3, "there maybe something wrong when get events!ret = %d\n", ret);
    } else if (header.event_info.data_num == 0) {
      APP_TRACE(3, "no event in the answer of service %d\n", service_id);  // nothing fetched
    } else {
      // The section the walk reads is remembered; a walk that the getter moved back to the section
      // read last stops before storing anything (every event of a section is read once).
      if (first_answer) {
        first_answer = false;
        // An answer from exactly the section asked for is accepted even if its hour equals
        // *last_hour. If hour 21 was asked for and the answer comes from 18, which *last_hour
        // already holds, the walk stops before storing duplicates.
        if ((day != want_day || hour != want_hour) && static_cast<uint32_t>(hour) == *last_hour) {
          APP_TRACE(3, "$$$$$ In ap_epg_load_align3hours_events, we already got this section, return\n");
          return -1;
        }
        *last_hour = static_cast<uint32_t>(hour);
      }
      int32_t& count = pageEPG.event_num[row];
      // Checked before the slot is taken, because the event is parsed straight into the row's next
      // free slot.
      if (count >= EPG_ROW_EVENTS) {
        std::printf("event array for service = %d overflow!\n", row);
        return -1;
      }
      APEvt& slot = pageEPG.events[row][count];
      std::memset(&slot, 0, sizeof slot);
      ap_epg_parse_one_event(service_id, storage, sizeof storage, &header, &slot);
      // An event outside the window is kept but leaves the shown run alone; one inside is kept
      // only if its id is not yet in the row. A rejected event leaves the count as it was, so the
      // next read overwrites its slot.
      if (!ap_epg_is_event_in_window(slot.start_time.uniMin, slot.end_time.uniMin, ws, we)) {
        count++;
      } else if (ap_epg_is_event_exist(row, &slot) < 0) {
        if (pageEPG.shown_start_idx[row] == -1) pageEPG.shown_start_idx[row] = count;
        pageEPG.shown_event_num[row]++;
        count++;
        APP_TRACE(3, "this event is in period!\n");
        APP_TRACE(3, "unimin = %d\n", slot.start_time.uniMin);
      }
    }
    if (continue_flag == 0) return 0;
  }
  APP_TRACE(1, "section of service %d still continues after %d reads\n", service_id, kSectionReads);
  return -1;
}

// Builds a filler event: everything is zero except the two times and the duration between them.
// From 10:00 to 12:45 is 165 minutes, stored as 2 hours and 45 minutes.
void ap_epg_construct_one_emptyevent(const APTime* start, const APTime* end, APEvt* event) {
  if (!start || !end || !event) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return;
  }
  // Both times are copied before the clearing, so the caller may pass times that lie inside the
  // event being built.
  const APTime s = *start;
  const APTime e = *end;
  std::memset(event, 0, sizeof *event);
  event->start_time = s;
  event->end_time = e;
  int minutes = e.uniMin - s.uniMin;
  if (minutes < 0) minutes = 0;
  // The hours are held in one byte, so a longer span is capped at 255 instead of wrapping round.
  event->duration_hour = static_cast<uint8_t>(minutes / 60 > 255 ? 255 : minutes / 60);
  event->duration_minute = static_cast<uint8_t>(minutes % 60);
}

// Puts a copy of the event at pos and moves the later ones up by one. A full row is left
// unchanged. The caller keeps the row in time order by its choice of pos, as nothing is sorted
// here.
void ap_epg_insert_one_emptyevent(int row, int pos, const APEvt* event, int32_t ws, int32_t we) {
  if (!event) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return;
  }
  if (!RowOk(row) || pos < 0 || pos >= EPG_ROW_EVENTS) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return;
  }
  int32_t& count = pageEPG.event_num[row];
  if (count >= EPG_ROW_EVENTS) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return;
  }
  if (pos > count) pos = count;  // events stay contiguous from slot 0
  const APEvt copy = *event;     // the record may be one of the row's own
  if (pos < count)
    std::memmove(&pageEPG.events[row][pos + 1], &pageEPG.events[row][pos],
                 static_cast<size_t>(count - pos) * sizeof(APEvt));
  pageEPG.events[row][pos] = copy;
  count++;
  // The move shifts the indexes of later events, so the shown run is found again.
  RecomputeWindow(row, ws, we);
  TraceInserted(row, copy);
}

// Makes the row's time line continuous over the window by filling the hole before the first event,
// those between events and the one after the last. It needs the events in time order, so it
// belongs after the sections are loaded.
void ap_epg_checkevent_for_service(int service_id, int32_t ws, int32_t we) {
  if (service_id < 0) {
    APP_TRACE(1, "Value is out of range!!\n");
    return;
  }
  const int list_idx = ap_epg_get_idxoflist_by_serviceid(service_id);
  if (list_idx < 0 || list_idx >= EPG_LIST_SERVICES) {
    APP_TRACE(1, "get index of list wrong. serviceid=%d, sIdxofList=%d\n", service_id, list_idx);
    return;
  }
  const int row = ap_epg_get_idxofpage_by_idxofList(list_idx);
  if (!RowOk(row) || row >= pageEPG.service_num) {
    APP_TRACE(1, "get index of page wrong. serviceid=%d, sIdxofPage=%d\n", service_id, row);
    return;
  }
  APEvt* events = pageEPG.events[row];
  // A reference, so the loop and the tail step below see the count grow as fillers are inserted.
  int32_t& count = pageEPG.event_num[row];

  // No event in the window: the row becomes one empty event over the aligned hours.
  const bool none_shown = pageEPG.shown_start_idx[row] == -1 && pageEPG.shown_event_num[row] == 0 &&
                          pageEPG.start_time != EPG_UNIMIN_INVALID;
  if (none_shown || count == 0) {
    // The fetched events all lie outside the window here, so they are dropped and the filler
    // becomes the row's sole event.
    if (none_shown) std::memset(events, 0, sizeof(APEvt) * EPG_ROW_EVENTS);
    const APTime start = PageHour(pageEPG.align_start_hour);
    APTime end{};
    ap_epg_eventtime_add(&start, 0, pageEPG.align_hour_num, 0, &end);
    ap_epg_construct_one_emptyevent(&start, &end, &events[0]);
    count = 1;
    pageEPG.shown_event_num[row] = 1;
    pageEPG.shown_start_idx[row] = 0;
    TraceInserted(row, events[0]);
    return;
  }

  // Head.
  if (ws < events[0].start_time.uniMin && count < EPG_ROW_EVENTS) {
    // The filler starts at the aligned hour: with hour 18 and a first event at 18:25, it lasts 25
    // minutes.
    const APTime start = PageHour(pageEPG.align_start_hour);
    APEvt gap;
    ap_epg_construct_one_emptyevent(&start, &events[0].start_time, &gap);
    ap_epg_insert_one_emptyevent(row, 0, &gap, ws, we);
  }

  // Between events.
  for (int i = 0; i < count - 1; i++) {
    if (i >= EPG_ROW_EVENTS - 1) {
      APP_TRACE(1, "Value is out of range!!\n");
      break;
    }
    const int32_t end = events[i].end_time.uniMin;
    const int32_t next = events[i + 1].start_time.uniMin;
    // Events that touch or overlap leave no hole.
    if (end >= next) continue;
    APP_TRACE(3, "$$$$$$ former end_time_unimin=%d, next start_time_unimin=%d\n", end, next);
    // A one-minute hole, such as an end at 1079 and a next start at 1080, is closed by lengthening
    // the earlier event instead of adding a one-minute filler.
    if (next - end == 1) {
      AddOneMinute(&events[i]);
    } else if (count < EPG_ROW_EVENTS) {
      APEvt gap;
      ap_epg_construct_one_emptyevent(&events[i].end_time, &events[i + 1].start_time, &gap);
      // The next pass looks at the filler itself, whose end equals the following start, so it
      // moves on without inserting again.
      ap_epg_insert_one_emptyevent(row, i + 1, &gap, ws, we);
    } else {
      APP_TRACE(1, "Value is out of range!!!\n");
      break;
    }
  }

  // Tail: up to the end of the aligned hours.
  APEvt& last = events[count - 1];
  if (last.end_time.uniMin < we) {
    APP_TRACE(3, "$$$$$$$$$ pageEPG.day_idx=%d, pageEPG.start_hour=%d, pageEPG.align_hour_num=%d\n",
              pageEPG.day_idx, pageEPG.start_hour, pageEPG.align_hour_num);
    // The same one-minute rule applies at the end of the window.
    if (we - 1 == last.end_time.uniMin) {
      AddOneMinute(&last);
    } else if (count < EPG_ROW_EVENTS) {
      const APTime start = PageHour(pageEPG.align_start_hour);
      APTime end{};
      ap_epg_eventtime_add(&start, 0, pageEPG.align_hour_num, 0, &end);
      APEvt gap;
      ap_epg_construct_one_emptyevent(&last.end_time, &end, &gap);
      ap_epg_insert_one_emptyevent(row, count, &gap, ws, we);
    }
  }
  // Needed even when nothing was inserted: lengthening an event whose end was exactly ws makes it
  // overlap the window.
  RecomputeWindow(row, ws, we);
}

// Finds the shown run again with the page's current window, where ap_epg_recount_shown takes the
// window from its caller.
void ap_epg_update_shownevents(int row) {
  if (!RowOk(row)) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return;
  }
  int32_t ws, we;
  ap_epg_get_page_window(&ws, &we);
  RecomputeWindow(row, ws, we);
}

// Takes ended events out of each row's shown run without removing them from the row. It returns -1
// when the thread check fails, otherwise 0, also when the time cannot be read or there is nothing
// to do.
int APP_EPG_DeletePassedEventsEachMin(void) {
  if (!ap_epg_check_thread(__func__)) return -1;
  AribDateTime now{};
  if (APP_Time_GetTime(&now) != 0) return 0;
  // The page must show today, and the clock must have reached its first hour; otherwise the shown
  // runs stay as they are.
  if (pageEPG.day_idx != 0 || now.hour < pageEPG.start_hour) return 0;
  const int32_t now_unimin = APP_EPG_ConvertTimeToUniMin(now.hour, now.min);
  int rows = pageEPG.service_num;
  if (rows > EPG_PAGE_ROWS) {
    APP_TRACE(1, "Value is out of range!!!\n");
    rows = EPG_PAGE_ROWS;
  }
  for (int row = 0; row < rows; row++) {
    if (pageEPG.shown_event_num[row] <= 0) continue;
    int32_t& first = pageEPG.shown_start_idx[row];
    int32_t& shown = pageEPG.shown_event_num[row];
    if (first < 0 || first >= EPG_ROW_EVENTS) {
      APP_TRACE(1, "Value is out of range!!!\n");
      continue;
    }
    // An event ending exactly now counts as passed, in line with the window test. Start and number
    // move in opposite directions, so the end of the run stays put: start 4 with 3 shown becomes 5
    // with 2. The bounds on first stop the walk at the row's last event.
    while (shown > 0 && first < pageEPG.event_num[row] && first < EPG_ROW_EVENTS &&
           pageEPG.events[row][first].end_time.uniMin <= now_unimin) {
      first++;
      shown--;
    }
  }
  return 0;
}

}  // extern "C"
