// Event-by-event navigation within a service row of the guide page, moving the page window an hour at
// a time at its edges (reloading only when the new window leaves the loaded 3-hour-aligned range),
// and the events of a service inside hour windows of the page. Main thread only.
#include <cstdio>
#include <cstring>

#include "APP_epg.h"
#include "app_trace.h"

namespace {

// Steps from one event to the next or previous in a service's row, using an event's start minute
// as its key, and answers queries about events in a given window. All of it works on the shared
// pageEPG: each row shows a run of its stored events, given by shown_start_idx and
// shown_event_num. A step from the edge of that run first moves the window an hour, then searches
// again. Moves and window queries can reload the page, so a row number or index taken earlier has
// to be looked up again afterwards.
constexpr int kRows = EPG_PAGE_ROWS;
constexpr int kSlots = EPG_ROW_EVENTS;
// Days run from 0 to 7, matching the modulo 8 in the hour increase.
constexpr int kLastDay = 7;
constexpr int kLastStartHour = 20;
// Upper limit of records one hour query writes, so the caller's array needs room for 30.
constexpr int kHourRecords = 30;

int Rows() { return pageEPG.service_num < 0 ? 0 : pageEPG.service_num > kRows ? kRows : pageEPG.service_num; }

// Moves the window to start hour `to`, deciding on a reload by `test` (24 when the day changed).
void MoveWindow(int test, int to) {
  APP_TRACE(3, "start_hour=%d, hour_num=%d, align_start_hour=%d,align_hour_num=%d\n", test, pageEPG.hour_num,
            pageEPG.align_start_hour, pageEPG.align_hour_num);
  // With hours 18 to 24 loaded and a 4-hour window, a start of 20 fits (24 < 24 is false) and 21
  // reloads (24 < 25). Passing 24 after a day change matters: with hours 0 to 24 loaded, hour 0
  // would look present although it belongs to the next day.
  if (test < pageEPG.align_start_hour || pageEPG.align_start_hour + pageEPG.align_hour_num < test + pageEPG.hour_num) {
    // The load rechecks the shared-event markers itself.
    ap_epg_update_events_forpage(to, pageEPG.hour_num, pageEPG.start_servcie, pageEPG.service_num);
    return;
  }
  pageEPG.start_hour = to;
  // Nothing is read again here: each row only picks a new run from its stored events.
  for (int row = 0; row < Rows(); ++row) {
    ap_epg_update_shownevents(row);
    APP_TRACE(3, "after update shownevent the event count [%d] = %d\n", row, pageEPG.shown_event_num[row]);
    APP_TRACE(3, "the start index of shown event is %d\n", pageEPG.shown_start_idx[row]);
  }
  ap_epg_recheckevents_for_services();
}

// Reloads the page for the window when it differs from the page's.
void EnsureWindow(int start_hour, int hour_num) {
  // The day is not compared, so the answer refers to the day the page is on.
  if (pageEPG.start_hour != start_hour || pageEPG.hour_num != hour_num)
    ap_epg_update_events_forpage(start_hour, hour_num, pageEPG.start_servcie, pageEPG.service_num);
}

// Returns false for a service off the page, but *row still receives the raw index, which StepRow
// prints.
bool PageRow(int service_id, int* row) {
  *row = ap_epg_get_idxofpage_by_serviceid(service_id);
  return *row >= 0 && *row < kRows;
}

// The caller must have checked index against kSlots; nothing is checked here.
int32_t StartOf(int row, int index) { return pageEPG.events[row][index].start_time.uniMin; }

// The checks a step starts with; the service's page row into *row. A service off the page has no
// row to step in (row 0 would be another service's).
bool StepRow(const char* routine, int service_id, int unimin, const EPG_EventBInfo* out, int* row) {
  if (!ap_epg_check_thread(routine)) return false;
  if (service_id < 0) {
    APP_TRACE(1, "Invalid serviceID:%d", service_id);
    return false;
  }
  if (!out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return false;
  }
  APP_TRACE(3, "serviceID = %d, UniMin = %d\n", service_id, unimin);
  if (!PageRow(service_id, row)) {
    APP_TRACE(1, "Value[%d] is out of range!!!\n", *row);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

void ap_epg_increase_anhour_forpage(void) {
  int test = pageEPG.start_hour + 1;
  int to = test;
  // From start hour 23, test is 24 and to is 0, on the following day.
  if (test >= 24) {
    to = pageEPG.start_hour - 23;
    // Set before the window moves, because the load is given no day argument.
    pageEPG.day_idx = (pageEPG.day_idx + 1) % 8;
    if (pageEPG.day_change_callback) pageEPG.day_change_callback(pageEPG.day_idx, 0);
  }
  pageEPG.start_time += 60;
  pageEPG.end_time += 60;
  MoveWindow(test, to);
}

void ap_epg_decrease_anhour_forpage(void) {
  pageEPG.start_time -= 60;
  pageEPG.end_time -= 60;
  // Going back from hour 0 always reloads: hour 23 of the previous day must not be taken from the
  // hours loaded for this one. The caller has to make sure a previous day exists, as
  // APP_EPG_GetPreEventBInfo does.
  if (pageEPG.start_hour == 0) {
    pageEPG.day_idx -= 1;
    if (pageEPG.day_change_callback) pageEPG.day_change_callback(pageEPG.day_idx, 0);
    ap_epg_update_events_forpage(23, pageEPG.hour_num, pageEPG.start_servcie, pageEPG.service_num);
    return;
  }
  MoveWindow(pageEPG.start_hour - 1, pageEPG.start_hour - 1);
}

// Finds the event starting at unimin among the shown ones and returns its successor. With shown
// starts 100, 130 and 190, 130 gives 190, while 190 is the last and moves the window first.
// Returns 0 with out filled, -1 when nothing is found and -2 at the end of the guide.
int APP_EPG_GetNextEventBInfo(int service_id, int unimin, EPG_EventBInfo* out) {
  int row;
  if (!StepRow(__func__, service_id, unimin, out, &row)) return -1;
  int first = pageEPG.shown_start_idx[row];
  int n = pageEPG.shown_event_num[row];
  // The index tests come before StartOf so that it never reads outside the row.
  if (n > 0 && first >= 0 && first + n - 1 < kSlots && StartOf(row, first + n - 1) == unimin) {
    if (pageEPG.day_idx == kLastDay && pageEPG.start_hour >= kLastStartHour) {
      std::printf("this is the last day and last hour!\n");
      return -2;
    }
    APP_TRACE(3, "to increase one hour!\n");
    ap_epg_increase_anhour_forpage();
    // A reload may have put the service in another row or dropped it, so the row, first index and
    // count are all taken again.
    if (!PageRow(service_id, &row)) return -1;
    first = pageEPG.shown_start_idx[row];
    n = pageEPG.shown_event_num[row];
    // A lone event is returned whatever its start, so it can be the one the step came from.
    if (n == 1 && first >= 0 && first < kSlots) {
      APP_TRACE(3, "get next event failed! there is only one event available!\n");
      ap_epg_get_eventinfo_byidx(row, first, out);
      return 0;
    }
  }
  if (n <= 0) {
    APP_TRACE(3, "we didn't find the next event!\n");
    return -1;
  }
  if (first < 0 || first >= kSlots) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  for (int p = 0; p < n; ++p) {
    const int i = first + p;
    if (i >= kSlots) {
      APP_TRACE(1, "Value is out of range!!!\n");
      return -1;
    }
    if (StartOf(row, i) != unimin) continue;
    // The last shown event answers itself when the move brought no later one into view; callers
    // detect this by the unchanged start time.
    const int answer = (p == n - 1 || i + 1 >= kSlots) ? i : i + 1;
    APP_TRACE(3, "return the got event info from %d, i=%d\n", first, answer);
    ap_epg_get_eventinfo_byidx(row, answer, out);
    epg_print_eventbinfo(out);
    return 0;
  }
  APP_TRACE(3, "we didn't find the next event!\n");
  return -1;
}

// Mirror of the next step, but the answer may be a stored event that lies before the shown run.
int APP_EPG_GetPreEventBInfo(int service_id, int unimin, EPG_EventBInfo* out) {
  int row;
  if (!StepRow(__func__, service_id, unimin, out, &row)) return -1;
  int first = pageEPG.shown_start_idx[row];
  if (first < 0 || first >= kSlots) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  if (StartOf(row, first) == unimin) {
    // On day 0 the window does not go back beyond the current system hour.
    if (pageEPG.day_idx == 0 && pageEPG.start_hour <= APP_EPG_GetCurSysHour()) {
      std::printf("get previous event failed 1!\n");
      return -1;
    }
    ap_epg_decrease_anhour_forpage();
    if (!PageRow(service_id, &row)) return -1;
    first = pageEPG.shown_start_idx[row];
  }
  const int n = pageEPG.shown_event_num[row];
  // After moving back, -1 means the row shows nothing; out receives slot 0, yet the call still
  // fails.
  if (first == -1) {
    ap_epg_get_eventinfo_byidx(row, 0, out);
    std::printf("get previous event failed. there is a empty event!\n");
    return -1;
  }
  if (first < 0 || first >= kSlots) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  if (n == 1) {
    ap_epg_get_eventinfo_byidx(row, first, out);
    std::printf("get previous event failed. there is only one event!\n");
    return 0;
  }
  if (n < 1) return -1;
  for (int p = 0; p < n; ++p) {
    const int i = first + p;
    if (i >= kSlots) {
      APP_TRACE(1, "Value is out of range!!!\n");
      return -1;
    }
    if (StartOf(row, i) != unimin) continue;
    // The first stored event has none before it.
    if (i == 0) return -1;
    // When a long event is still the first shown after the move, say at slot 3, slot 2 is returned
    // although it lies outside the window.
    ap_epg_get_eventinfo_byidx(row, i - 1, out);
    epg_print_eventbinfo(out);
    return 0;
  }
  return -1;
}

namespace {

// Repeats a step past empty events shorter than the minimum; stops when a step does not move on
// (a step may answer the event it started from).
int SkipShortGaps(int (*step)(int, int, EPG_EventBInfo*), bool forward, int service_id, int unimin, int min_minutes,
                  EPG_EventBInfo* out) {
  int ret = step(service_id, unimin, out);
  int32_t at = unimin;
  // With a minimum of 10, an empty event from 600 to 605 is passed over and one from 600 to 610 is
  // returned. A failing step ends the loop with its own code, so out is meaningful only on 0.
  while (ret == 0 && out->is_empty && out->end_time.uniMin - out->start_time.uniMin < min_minutes) {
    const int32_t next = out->start_time.uniMin;
    // Without this, a step that returns its starting event would repeat forever; the short gap is
    // then returned with 0.
    if (forward ? next <= at : next >= at) break;
    at = next;
    ret = step(service_id, at, out);
  }
  return ret;
}

}  // namespace

int APP_EPG_GetNextValidEventBInfo(int service_id, int unimin, int min_minutes, EPG_EventBInfo* out) {
  return SkipShortGaps(APP_EPG_GetNextEventBInfo, true, service_id, unimin, min_minutes, out);
}

int APP_EPG_GetPreValidEventBInfo(int service_id, int unimin, int min_minutes, EPG_EventBInfo* out) {
  if (!out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  return SkipShortGaps(APP_EPG_GetPreEventBInfo, false, service_id, unimin, min_minutes, out);
}

// Writes the events that touch one hour of the window to out and returns how many. A bad service
// id or a service off the page gives 0, the other refused arguments -1.
int APP_EPG_GetEventsCntBInfoInHour(int service_id, int start_hour, int hour_num, int hour_idx, EPG_EventBInfo* out) {
  if (!ap_epg_check_thread(__func__)) return -1;
  if (service_id < 0) {
    APP_TRACE(1, "Invalid serviceID:%d", service_id);
    return 0;
  }
  if (!out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  APP_TRACE(3, "serviceID = %d, start_hour=%d,hour_num=%d,hour_idx=%d\n", service_id, start_hour, hour_num, hour_idx);
  if (hour_idx >= hour_num || hour_idx < 0) return -1;
  const int32_t ws = APP_EPG_ConvertTimeToUniMin(start_hour + hour_idx, 0);
  // Minute 60 is the end of the hour: start hour 18 with hour_idx 2 covers 20:00 to 21:00.
  const int32_t we = APP_EPG_ConvertTimeToUniMin(start_hour + hour_idx, 60);
  int row;
  // Checked before the window changes, so that a service off the page causes no reload, and again
  // after it because rows may differ.
  if (!PageRow(service_id, &row)) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return 0;
  }
  EnsureWindow(start_hour, hour_num);
  if (!PageRow(service_id, &row)) return 0;
  const int first = pageEPG.shown_start_idx[row];
  int written = 0;
  for (int p = 0; first >= 0 && p < pageEPG.shown_event_num[row] && written < kHourRecords; ++p) {
    const int i = first + p;
    if (i >= kSlots) {
      APP_TRACE(1, "Value is out of range!!!\n");
      break;
    }
    const APEvt& e = pageEPG.events[row][i];
    // Any overlap counts: for 20:00 to 21:00, an event from 20:50 to 21:30 is included, and again
    // in the next hour, while one ending at 20:00 is not.
    if (e.start_time.uniMin < we && e.end_time.uniMin > ws) ap_epg_get_eventinfo_byidx(row, i, &out[written++]);
  }
  return written;
}

int APP_EPG_GetEventCntInHours(int service_id, int start_hour, int hour_num, int ignored) {
  (void)ignored;
  if (!ap_epg_check_thread(__func__)) return 0;
  if (service_id < 0) {
    APP_TRACE(1, "Invalid serviceID:%d", service_id);
    return 0;
  }
  // Asking about another window moves the page itself there; it is not moved back.
  EnsureWindow(start_hour, hour_num);
  int row;
  return PageRow(service_id, &row) ? pageEPG.shown_event_num[row] : 0;
}

int APP_EPG_GetEventBInfoByIdxInHours(int service_id, int start_hour, int hour_num, int idx, EPG_EventBInfo* out) {
  if (!ap_epg_check_thread(__func__)) return -1;
  if (service_id < 0) {
    APP_TRACE(1, "Invalid serviceID:%d", service_id);
    return -1;
  }
  if (!out) {
    APP_TRACE(1, "pEventBInfo pointer null!\n");
    return -1;
  }
  APP_TRACE(3, "serviceID=%d,start_hour=%d,hour_num=%d,event_idx=%d\n", service_id, start_hour, hour_num, idx);
  int row;
  if (!PageRow(service_id, &row)) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  EnsureWindow(start_hour, hour_num);
  if (!PageRow(service_id, &row)) return -1;
  const int first = pageEPG.shown_start_idx[row];
  // idx counts from the first shown event, so with first 4 an idx of 2 reads slot 6; valid values
  // are below the count APP_EPG_GetEventCntInHours returns for the same window.
  if (idx < 0 || idx >= pageEPG.shown_event_num[row] || first < 0 || first + idx >= kSlots) {
    APP_TRACE(1, "invalide event index value = %d\n", idx);
    return -1;
  }
  ap_epg_get_eventinfo_byidx(row, first + idx, out);
  epg_print_eventbinfo(out);
  return 0;
}

// Shows the given window and services, with day -1 keeping the current day. A call that changes
// nothing skips the load, and the result is 0 in every case.
int APP_EPG_SetPageWindow(int start_hour, int hour_num, int first_service, int service_num, int day) {
  if (!ap_epg_check_thread(__func__)) return 0;
  const int d = day == -1 ? pageEPG.day_idx : day;
  if (start_hour == pageEPG.start_hour && hour_num == pageEPG.hour_num && first_service == pageEPG.start_servcie &&
      service_num == pageEPG.service_num && d == pageEPG.day_idx)
    return 0;
  // Stored before the load, which takes no day; unlike the hour moves, this does not run the day
  // change callback.
  pageEPG.day_idx = d;
  ap_epg_update_events_forpage(start_hour, hour_num, first_service, service_num);
  return 0;
}

}  // extern "C"
