// The programme guide's time base (unimin and the calendar steps of its two date records), the page
// store pageEPG with its owner thread, and the service-list ring and page accessors.
#include "APP_epg.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "APP_time.h"
#include "app_assert.h"
#include "app_trace.h"
#include "platform/calendar.h"

// Turns calendar dates into minute counts and holds the state of the guide page that the accessors
// read. Clock readings become a day, hour and minute count; ap_epg_set_page_window combines today
// with the stored day and start hour to fix the page's start and end. The service list is treated
// as a ring: an index in it maps to a page row by its distance from the page's first service, and
// the row then selects the shown events. This store is plain shared data meant for one owner
// thread, while readiness alone is also published through an atomic. Code that changes is_ready
// has to call ap_epg_publish_ready afterwards.
EPG_PageStore pageEPG;

namespace {

// While this is false, the first debug check binds whichever thread makes it.
std::atomic<bool> g_owner_bound{false};
std::atomic<std::thread::id> g_owner{};  // set before g_owner_bound, and again by the start-up

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A true modulo: the result lies in 0 .. m-1 for any a (m > 0).
int Mod(int a, int m) {
  // The remainder takes the sign of a: Mod(-1, 7) first gives -1 here and then becomes 6.
  const int r = a % m;
  return r < 0 ? r + m : r;
}

// The record is zeroed before the read, so fields that a failed read does not write are 0 rather
// than stack garbage.
bool ReadNow(AribDateTime* now) {
  std::memset(now, 0, sizeof *now);
  return APP_Time_GetTime(now) == 0;
}

// Limits the stored row count to 0..EPG_PAGE_ROWS, so loops and row tests stay inside the per-row
// arrays.
int Rows() {
  if (pageEPG.service_num < 0) return 0;
  return pageEPG.service_num > EPG_PAGE_ROWS ? EPG_PAGE_ROWS : pageEPG.service_num;
}

// The list in use: its count (below 100) or -1 when it has none.
int ListCount() {
  // Network type 0 selects the air list and any other value the satellite list. A count equal to
  // EPG_LIST_SERVICES is refused as well.
  const int32_t count = pageEPG.network_type == 0 ? pageEPG.total_air_service_num : pageEPG.total_bscs_service_num;
  if (count <= 0 || count >= EPG_LIST_SERVICES) return -1;
  return count;
}

int ServiceIdAt(int list_idx) {
  return pageEPG.network_type == 0 ? pageEPG.air_service_list[list_idx].service_id
                                   : pageEPG.bscs_service_list[list_idx].serviceid;
}

// The page row of a list index, or -1 when it is not on the page.
int RowOfListIdx(int list_idx) {
  // The page may run past the end of the list and go on at its head. With 10 services and a page
  // starting at index 8, index 1 is Mod(1 - 8, 10) = 3, so it is row 3 if the page has at least 4
  // rows.
  const int count = ListCount();
  if (count < 0 || list_idx < 0 || list_idx >= count || pageEPG.start_serviceIdx < 0) return -1;
  const int row = Mod(list_idx - pageEPG.start_serviceIdx, count);
  return row < Rows() ? row : -1;
}

// The page row of a public accessor's list index (logged when refused), or -1.
int AccessorRow(int list_idx) {
  // This count is -1 off the owner thread (debug builds) or while the page is not ready, which
  // makes the range test below refuse every index.
  const int count = EPG_GetChannelCount();
  const int row = (list_idx >= 0 && list_idx < count) ? RowOfListIdx(list_idx) : -1;
  if (row < 0) APP_TRACE(1, "Value is out of range!!!\n");
  return row;
}

}  // namespace

extern "C" {

// ------------------------------------------------------------------ owner thread

void ap_epg_bind_thread(void) {
  // The id is stored before the flag, so a thread that sees the flag set through its acquire load
  // also sees the id.
  g_owner.store(std::this_thread::get_id(), std::memory_order_release);
  g_owner_bound.store(true, std::memory_order_release);
}

// Returns 1 when the caller may go on. With NDEBUG defined it is a constant 1 and no thread is
// compared; otherwise a call from another thread is reported and gets 0, which callers turn into
// their own refusal value.
int ap_epg_check_thread(const char* routine) {
#ifdef NDEBUG
  (void)routine;
  return 1;
#else
  if (!g_owner_bound.load(std::memory_order_acquire)) {
    ap_epg_bind_thread();
    return 1;
  }
  if (g_owner.load(std::memory_order_acquire) == std::this_thread::get_id()) return 1;
  APP_ASSERT_PRINT_IN(routine ? routine : "?", "the guide's owner thread");
  return 0;
#endif
}

// ------------------------------------------------------------------ time base

int ap_epg_get_monthdays(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The 0 also serves callers as the mark of an invalid month, and it keeps the table index below
  // in range.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeap(year)) return 29;
  return kDays[month - 1];
}

// Minutes since 2000-01-01 00:00. For 2000-03-01 01:30 the months add 31 + 29 = 60 days, the day
// adds 1 - 1 = 0, and (60 * 24 + 1) * 60 + 30 = 86490.
int32_t ap_epg_datetime_to_unimin(int year, int month, int day, int hour, int minute) {
  if (year < 2000) return EPG_UNIMIN_INVALID;
  // Days of the whole years since 2000; the months before the given one are summed (a month number
  // outside 1..12 adds nothing), the day is taken as it is.
  int64_t days = plat::DaysFromCivil(year, 1, 1) - plat::DaysFromCivil(2000, 1, 1);
  for (int m = 1; m < month && m <= 12; m++) days += ap_epg_get_monthdays(year, m);
  // Computed in 64 bits so that a far date reaches the range check below instead of wrapping. Hour
  // and minute are not limited either: hour 24 gives the next midnight.
  const int64_t unimin = ((days + day - 1) * 24 + hour) * 60 + minute;
  if (unimin < INT32_MIN || unimin > INT32_MAX) return EPG_UNIMIN_INVALID;
  return static_cast<int32_t>(unimin);
}

// Returns only the day number and leaves the record unchanged. One month end at most is crossed:
// 30 January plus 3 is 33, which becomes 2. An invalid month has length 0 and yields the plain
// sum.
int ap_epg_getMonthDay(AribDateTime* date, int days) {
  if (!date) return 0;
  const int length = ap_epg_get_monthdays(date->year, date->month);
  const int day = date->day + days;
  return (length > 0 && day > length) ? day - length : day;
}

// Moves the record itself, unlike ap_epg_getMonthDay, and does not update its week field.
int ap_epg_getYearMonthDay(AribDateTime* date, int days) {
  if (!date || date->month == 0) return -1;
  if (date->month > 12) {
    date->month = static_cast<uint8_t>(date->month - 12);
    date->year++;
    return 0;
  }
  int day = date->day + days;
  const int length = ap_epg_get_monthdays(date->year, date->month);
  // The month is 1..12 here, so length is never 0. 30 December plus 3 gives 33, so day 2, month
  // 13, and then January of the next year.
  if (day > length) {
    day -= length;
    date->month++;
    if (date->month > 12) {
      date->month = static_cast<uint8_t>(date->month - 12);
      date->year++;
    }
  }
  date->day = static_cast<uint8_t>(day);
  return 0;
}

namespace {

// The span addition shared by both records: byte fields, one month boundary at most.
int AddSpan(const AribDateTime& src, int days, int hours, int minutes, AribDateTime* dst, const char* routine) {
  *dst = src;
  // The sums are kept in a byte, so callers must choose spans whose result is not negative and
  // fits 255. The page start passes the negated current minute, which brings this to exactly 0.
  uint8_t minute = static_cast<uint8_t>(src.min + minutes);
  int carry = 0;
  if (minute >= 60) {
    // More than one hour can carry: 50 + 80 = 130 gives carry 2 and minute 10.
    carry = minute / 60;
    minute = static_cast<uint8_t>(minute % 60);
  }
  dst->min = minute;
  uint8_t hour = static_cast<uint8_t>(src.hour + hours + carry);
  int day_carry = 0;
  if (hour >= 24) {
    day_carry = hour / 24;
    hour = static_cast<uint8_t>(hour % 24);
  }
  dst->hour = hour;
  uint8_t day = static_cast<uint8_t>(src.day + days + day_carry);
  const int length = ap_epg_get_monthdays(src.year, src.month);
  // A bad month is found only here, when dst already holds the new hour and minute beside the
  // source's date; callers must go by the return value.
  if (length == 0) {
    APP_TRACE(1, "Incorrect month number = %d!\n", src.month);
    (void)routine;
    return -1;
  }
  // Only one month length is subtracted, so the span must end no later than the following month.
  // 31 January plus 1 is 32, which becomes 1 February.
  if (day > length) {
    day = static_cast<uint8_t>(day - length);
    dst->month = static_cast<uint8_t>(src.month + 1);
    if (dst->month >= 13) {
      dst->month = static_cast<uint8_t>(dst->month - 12);
      dst->year = static_cast<uint16_t>(src.year + 1);
    }
  }
  dst->day = day;
  // Weekdays run 1..7, hence the shift to 0..6 and back: weekday 7 plus one day is Mod(7, 7) + 1 =
  // 1. Days carried over from the hours count too.
  dst->week = static_cast<uint8_t>(Mod(src.week - 1 + days + day_carry, 7) + 1);
  return 0;
}

AribDateTime DateOf(const APTime& t) {
  AribDateTime d;
  d.year = t.year;
  d.month = t.month;
  d.day = t.day;
  d.week = t.week;
  d.hour = t.hour;
  d.min = t.minute;
  d.sec = t.second;
  return d;
}

// Leaves uniMin alone because the date record has no such field; the caller must bring it into
// line.
void SetDate(APTime* t, const AribDateTime& d) {
  t->year = d.year;
  t->month = d.month;
  t->day = d.day;
  t->week = d.week;
  t->hour = d.hour;
  t->minute = d.min;
  t->second = d.sec;
}

}  // namespace

void ap_epg_set_aptime(APTime* t, const AribDateTime* d) {
  if (!t || !d) return;
  // The target's own seconds survive the copy, so a caller that wants 0 there has to clear the
  // record first.
  const uint8_t second = t->second;
  SetDate(t, *d);
  t->second = second;
  t->uniMin = ap_epg_datetime_to_unimin(d->year, d->month, d->day, d->hour, d->min);
}

int ap_epg_systime_add(const AribDateTime* src, int days, int hours, int minutes, AribDateTime* dst) {
  if (!src || !dst) {
    std::printf("In %s, pointer parameters are null\n", "ap_epg_systime_add");
    return -1;
  }
  const AribDateTime from = *src;  // src and dst may be one record
  return AddSpan(from, days, hours, minutes, dst, "ap_epg_systime_add");
}

int ap_epg_eventtime_add(const APTime* src, int days, int hours, int minutes, APTime* dst) {
  if (!src || !dst) {
    std::printf("In %s, pointer parameters are null\n", "ap_epg_eventtime_add");
    return -1;
  }
  // Copied first because src and dst may be the same record, and the old uniMin is still needed
  // after dst is written.
  const APTime from = *src;
  *dst = from;
  AribDateTime out;
  const int ret = AddSpan(DateOf(from), days, hours, minutes, &out, "ap_epg_eventtime_add");
  SetDate(dst, out);
  if (ret != 0) return ret;
  // The count moves by the span itself instead of being recomputed from the date: 1 day, 2 hours
  // and 30 minutes add 26 * 60 + 30 = 1590.
  dst->uniMin = from.uniMin + minutes + (days * 24 + hours) * 60;
  return 0;
}

int EPG_GetCurTimeAndUnimin(AribDateTime* now) {
  AribDateTime t;
  // The caller's record is filled even after a failed read, so success must be judged by the
  // returned count.
  if (!ReadNow(&t)) {
    if (now) *now = t;
    return EPG_UNIMIN_INVALID;
  }
  if (now) *now = t;
  return ap_epg_datetime_to_unimin(t.year, t.month, t.day, t.hour, t.min);
}

int ap_epg_get_curunimin(void) { return EPG_GetCurTimeAndUnimin(nullptr); }

int ap_epg_get_todayunimin(AribDateTime* today) {
  AribDateTime t;
  const bool ok = ReadNow(&t);
  // The time of day is cleared before the record is handed out, so today describes the same
  // midnight as the returned count.
  t.hour = 0;
  t.min = 0;
  t.sec = 0;
  if (today) *today = t;
  if (!ok) return EPG_UNIMIN_INVALID;
  return ap_epg_datetime_to_unimin(t.year, t.month, t.day, 0, 0);
}

int ap_epg_get_cursys_datetime(APTime* t) {
  if (!t) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  AribDateTime now;
  const int unimin = EPG_GetCurTimeAndUnimin(&now);
  ap_epg_set_aptime(t, &now);
  // Replaces the count that ap_epg_set_aptime derived from the fields, so a failed read is marked
  // invalid whatever the record holds.
  t->uniMin = unimin;
  return unimin;
}

int APP_EPG_GetCurSysDateTime(APTime* t) {
  if (!t) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  return ap_epg_get_cursys_datetime(t);
}

int APP_EPG_GetCurPageDateTime(APTime* t) {
  if (!t) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  if (!ap_epg_check_thread(__func__)) return -1;
  // Zeroed because ap_epg_set_aptime keeps the seconds it finds; the page start therefore has
  // second 0.
  APTime now{};
  ap_epg_get_cursys_datetime(&now);
  // The differences cancel the current hour and minute. At 14:37 with day_idx 1 and start hour 20
  // the span is 1 day, 6 hours and -37 minutes, which is tomorrow 20:00 and 1763 minutes ahead.
  return ap_epg_eventtime_add(&now, pageEPG.day_idx, pageEPG.start_hour - now.hour, -now.minute, t);
}

// The offset may cross one month end at most, as in ap_epg_getMonthDay, while the weekday wraps
// for any distance.
int APP_EPG_GetDate(int offset, uint8_t* day, uint8_t* week) {
  if (!day || !week) {
    std::printf("In %s, pointer parameters are null\n", "APP_EPG_GetDate");
    return -1;
  }
  AribDateTime today;
  ReadNow(&today);
  *day = static_cast<uint8_t>(ap_epg_getMonthDay(&today, offset));
  *week = static_cast<uint8_t>(Mod(today.week - 1 + offset, 7) + 1);
  return *day;
}

// The hour of day of a unimin: unimin counts from a midnight, so it is its whole hours modulo 24.
int ap_epg_get_hour_of_unimin(int unimin) {
  // A negative count has no hour here. For example, 86490 is 1441 whole hours, and 1441 % 24 = 1.
  if (unimin < 0) return -1;
  return (unimin / 60) % 24;
}

// The hour and minute belong to the day the page shows, today plus day_idx, not necessarily to
// today.
int APP_EPG_ConvertTimeToUniMin(int hour, int minute) {
  AribDateTime now;
  if (!ReadNow(&now)) return EPG_UNIMIN_INVALID;
  AribDateTime day;
  if (ap_epg_systime_add(&now, pageEPG.day_idx, 0, 0, &day) != 0) return EPG_UNIMIN_INVALID;
  return ap_epg_datetime_to_unimin(day.year, day.month, day.day, hour, minute);
}

int APP_EPG_GetCurSysHour(void) {
  AribDateTime now;
  ReadNow(&now);
  APP_TRACE(3, "current system hour = %d\n", now.hour);
  return now.hour;
}

// ------------------------------------------------------------------ page store

void ap_epg_clear_page(void) {
  // This also empties the service lists, resets the network type and drops both callbacks, so they
  // have to be set again after a clear.
  std::memset(&pageEPG, 0, sizeof pageEPG);
  // Index 0 is a real list position, so "none" has to be -1 rather than the zero left by the
  // memset.
  pageEPG.start_servcie = -1;
  pageEPG.start_serviceIdx = -1;
  for (int r = 0; r < EPG_PAGE_ROWS; r++) pageEPG.shown_start_idx[r] = -1;
  ap_epg_publish_ready();
}

int ap_epg_set_page_window(int day_idx, int start_hour, int hour_num) {
  if (start_hour < 0 || start_hour > 23 || hour_num < 1 || day_idx < 0) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  // The day and start hour must be stored before APP_EPG_GetCurPageDateTime is called below, since
  // it reads them from the store.
  pageEPG.day_idx = day_idx;
  pageEPG.start_hour = start_hour;
  pageEPG.hour_num = hour_num;
  // The aligned window widens the page to whole 3-hour blocks. Start 20 with 5 hours gives an
  // aligned start of 18 and an end of (27 / 3) * 3 = 27, so 9 hours.
  pageEPG.align_start_hour = (start_hour / 3) * 3;
  pageEPG.align_hour_num = ((start_hour + hour_num + 2) / 3) * 3 - pageEPG.align_start_hour;
  APTime start{};
  if (APP_EPG_GetCurPageDateTime(&start) != 0 || start.uniMin < 0) {
    // Without a usable clock both ends are marked invalid, while the day and hours set above stay
    // in place.
    pageEPG.start_time = EPG_UNIMIN_INVALID;
    pageEPG.end_time = EPG_UNIMIN_INVALID;
    return -1;
  }
  pageEPG.start_time = start.uniMin;
  pageEPG.end_time = start.uniMin + 60 * hour_num;
  return 0;
}

void ap_epg_get_page_window(int32_t* ws, int32_t* we) {
  int32_t start = pageEPG.start_time;
  // On today's page the start is moved on by the current minute: a page from 14:00 read at 14:37
  // begins 37 minutes later. Only the returned value moves; pageEPG.start_time is unchanged.
  if (pageEPG.day_idx == 0) {
    AribDateTime now;
    if (ReadNow(&now) && now.hour >= pageEPG.start_hour) start += now.min;
  }
  if (ws) *ws = start;
  if (we) *we = pageEPG.end_time;
}

// ------------------------------------------------------------------ service list and ring

int ap_epg_get_idxoflist_by_serviceid(int service_id) {
  if (service_id < 0) APP_TRACE(1, "Invalid serviceID: %d\n", service_id);
  if (pageEPG.total_air_service_num > EPG_LIST_SERVICES) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  // A list that is empty or too long gives -1, so the loop does not run and the service is not
  // found. If an id occurs twice, the first entry wins.
  const int count = ListCount();
  for (int i = 0; i < count; i++)
    if (ServiceIdAt(i) == service_id) return i;
  return -1;
}

int APP_EPG_GetServiceIdx(int service_id) {
  if (!ap_epg_check_thread(__func__)) return -1;
  return ap_epg_get_idxoflist_by_serviceid(service_id);
}

int ap_epg_get_idxofpage_by_idxofList(int list_idx) {
  if (list_idx < 0) {
    APP_TRACE(1, "index = %d\n", list_idx);
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  return RowOfListIdx(list_idx);
}

int ap_epg_get_idxofpage_by_serviceid(int service_id) {
  if (service_id < 0) {
    APP_TRACE(1, "Invalid serviceID:%d", service_id);
    return -1;
  }
  const int list_idx = ap_epg_get_idxoflist_by_serviceid(service_id);
  if (list_idx < 0) return -1;
  const int row = RowOfListIdx(list_idx);
  if (row < 0) {
    // A service can be in the list without being on the page, so this is traced at a different
    // level from the bad id above and -1 is returned.
    APP_TRACE(3, "something wrong here! the service =%d is out of current page!\n", service_id);
    APP_TRACE(3, "current index=%d,start_index=%d\n", list_idx, pageEPG.start_serviceIdx);
  }
  return row;
}

namespace {

// The service n places after (or before) a service in the ring; a true modulo keeps any n inside.
int Shift(int service_id, int n, bool left) {
  const int i = ap_epg_get_idxoflist_by_serviceid(service_id);
  const int count = ListCount();
  if (i < 0 || count < 0) {
    APP_TRACE(1, "the index of service %d does not found!\n", service_id);
    return -1;
  }
  // Reducing n first keeps the sum small for any n. With 10 services, index 8 and n = 23 the step
  // is 3: right gives 11, which wraps to 1, and left gives 5. A negative n moves the other way.
  const int step = n % count;
  return ServiceIdAt(Mod(left ? i - step : i + step, count));
}

}  // namespace

int ap_epg_serviceid_rightshift(int service_id, int n) { return Shift(service_id, n, false); }
int ap_epg_serviceid_leftshift(int service_id, int n) { return Shift(service_id, n, true); }

int APP_EPG_GetNextServiceID(int service_id) {
  if (!ap_epg_check_thread(__func__)) return -1;
  return ap_epg_serviceid_rightshift(service_id, 1);
}

int APP_EPG_GetPrevServiceID(int service_id) {
  if (!ap_epg_check_thread(__func__)) return -1;
  return ap_epg_serviceid_leftshift(service_id, 1);
}

// The raw total, without the limits that ListCount applies; code that indexes the list must check
// against ListCount.
int ap_epg_get_servicecount(void) {
  return pageEPG.network_type == 0 ? pageEPG.total_air_service_num : pageEPG.total_bscs_service_num;
}

// ------------------------------------------------------------------ page state and accessors

// The readiness other threads may read (the present/following notification): a copy of is_ready
// that the main thread publishes wherever it changes it.
namespace {
std::atomic<int> g_ready_published{0};
}  // namespace

// Any is_ready value other than 1 is published as 0. Call it on the owner thread, since it reads
// the page store.
void ap_epg_publish_ready(void) { g_ready_published.store(pageEPG.is_ready == 1 ? 1 : 0, std::memory_order_release); }

// Other threads use this instead of pageEPG.is_ready, which is a plain field and would be a data
// race.
int ap_epg_page_ready_published(void) { return g_ready_published.load(std::memory_order_acquire); }

int ap_epg_is_pagedata_ready(void) {
  if (pageEPG.is_ready == 1) return 1;
  APP_TRACE(1, "EPG page data uninitialized!\n");
  return 0;
}

int APP_EPG_Init_Right(void) {
  if (!ap_epg_check_thread(__func__)) return -1;
  return ap_epg_is_pagedata_ready() ? 0 : -1;
}

// Withdraws readiness only: the page data, service lists and callbacks stay. The flag is cleared
// before publishing because the publisher copies it.
void APP_EPG_DeInit(void) {
  if (!ap_epg_check_thread(__func__)) return;
  pageEPG.is_ready = 0;
  ap_epg_publish_ready();
}

// This is the service of the page's first row, the one from which ap_epg_notify_pageupdate starts
// its walk.
int APP_EPG_GetCurServiceID(void) {
  if (!ap_epg_check_thread(__func__) || !ap_epg_is_pagedata_ready()) return -1;
  APP_TRACE(3, "current serviceID = %d\n", pageEPG.start_servcie);
  return pageEPG.start_servcie;
}

// Null outputs are skipped, so a caller can ask for just some values. firstService receives a list
// index, not a service id.
int EPG_GetInfoFrompageEPG(int* startHour, int* startUnimin, int* firstService, int* dayIdx) {
  if (!ap_epg_check_thread(__func__) || !ap_epg_is_pagedata_ready()) return -1;
  if (startHour) *startHour = pageEPG.start_hour;
  if (startUnimin) *startUnimin = pageEPG.start_time;
  if (firstService) *firstService = pageEPG.start_serviceIdx;
  if (dayIdx) *dayIdx = pageEPG.day_idx;
  return 0;
}

int EPG_GetChannelCount(void) {
  if (!ap_epg_check_thread(__func__) || !ap_epg_is_pagedata_ready()) return -1;
  return ap_epg_get_servicecount();
}

int EPG_GetServiceID(int serviceIdx, int which) {
  (void)which;
  if (!ap_epg_check_thread(__func__)) return -1;
  const int t = pageEPG.network_type;
  if (t != 0 && t != 1 && t != 2 && t != 4 && t != 8) return -1;
  // ListCount gives -1 for an unusable list, so every index is refused then. Unlike the row
  // accessors, this needs no ready page.
  if (serviceIdx < 0 || serviceIdx >= ListCount()) return -1;
  return ServiceIdAt(serviceIdx);
}

int EPG_GetEvtCntInRange(int serviceIdx) {
  if (!ap_epg_check_thread(__func__)) return -1;
  const int row = AccessorRow(serviceIdx);
  return row < 0 ? -1 : pageEPG.shown_event_num[row];
}

namespace {

// The shown event of a public accessor, or null with *ret its error value.
const APEvt* ShownEvent(int serviceIdx, int shownIdx, int* ret) {
  // Failures take two values: -1 for a service or index that is refused, and -2 for an index past
  // the row's shown events.
  const int row = AccessorRow(serviceIdx);
  *ret = -1;
  if (row < 0 || shownIdx < 0) return nullptr;
  if (shownIdx >= pageEPG.shown_event_num[row]) {
    *ret = -2;
    return nullptr;
  }
  // The shown events are a run inside the row's stored events: with a shown start of 4, shown
  // index 2 is stored event 6.
  const int i = pageEPG.shown_start_idx[row] + shownIdx;
  // The start is tested by itself because -1, the value set by a clear, plus shown index 1 would
  // give a valid-looking 0.
  if (pageEPG.shown_start_idx[row] < 0 || i >= pageEPG.event_num[row] || i >= EPG_ROW_EVENTS) return nullptr;
  *ret = 0;
  return &pageEPG.events[row][i];
}

}  // namespace

int EPG_GetEventGenre(int serviceIdx, int shownIdx, uint8_t* major, uint8_t* minor) {
  if (!ap_epg_check_thread(__func__)) return -1;
  int ret;
  const APEvt* e = ShownEvent(serviceIdx, shownIdx, &ret);
  if (!e) return ret;
  if (major) *major = e->genre[0];
  if (minor) *minor = e->genre[1];
  return 0;
}

int EPG_GetEventRefer(int serviceIdx, int shownIdx, int* prev, int* next) {
  if (!ap_epg_check_thread(__func__)) return -1;
  int ret;
  const APEvt* e = ShownEvent(serviceIdx, shownIdx, &ret);
  if (!e) return ret;
  // Each result is the sum of the record's two entries for that direction.
  if (prev) *prev = e->refer_prev[0] + e->refer_prev[1];
  if (next) *next = e->refer_next[0] + e->refer_next[1];
  return 0;
}

int EPG_GetCurSource(void) {
  if (!ap_epg_check_thread(__func__)) return -1;
  // The network types 1, 2, 4 and 8 become the consecutive sources 1 to 4; a combined value such
  // as 3 is refused.
  switch (pageEPG.network_type) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    default: return -1;
  }
}

int APP_EPG_GetServiceInfo(int serviceId, EPG_ServiceDetail* service) {
  if (!service) {
    APP_ASSERT_PRINT("service");
    return -1;
  }
  if (!ap_epg_check_thread(__func__)) return -1;
  // The names are emptied before the lookup, so a service that is not found does not leave the
  // previous one's names behind.
  std::memset(service->name, 0, sizeof service->name);
  std::memset(service->provider, 0, sizeof service->provider);
  service->name_length = 0;
  // A negative id is stopped here because the lookup itself only logs it and goes on searching.
  const int idx = serviceId < 0 ? -1 : ap_epg_get_idxoflist_by_serviceid(serviceId);
  if (idx < 0 || idx >= EPG_LIST_SERVICES) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  if (pageEPG.network_type != 0) {
    const AribSatService& s = pageEPG.bscs_service_list[idx];
    // For satellite services the id itself serves as the three-digit number, while the air record
    // has a separate field for it.
    service->three_digit_num = s.serviceid;
    service->service_type = s.servicetype;
    // The satellite record holds ARIB_SAT_NAME bytes of each name: never more are copied.
    unsigned name = s.servicenamelen;
    // A length of 25 or more is logged and cut to 24, then limited to the size of the source
    // field, so the copy never reads past it.
    if (name >= 25) {
      APP_TRACE(1, "\n\033[34m String Length is wrong:  pSInfo->name_length = %ld\n\033[0m", static_cast<long>(name));
      name = 24;
    }
    if (name > ARIB_SAT_NAME) name = ARIB_SAT_NAME;
    service->name_length = static_cast<uint8_t>(name);
    std::memcpy(service->name, s.servicename, name);
    unsigned provider = s.providernamelen;
    if (provider >= 25) {
      APP_TRACE(1, "\n\033[34m String Length is wrong:  pSInfo->provider_length = %ld\n\033[0m",
                static_cast<long>(provider));
      provider = 24;
    }
    if (provider > ARIB_SAT_NAME) provider = ARIB_SAT_NAME;
    service->provider_length = static_cast<uint8_t>(provider);
    std::memcpy(service->provider, s.providername, provider);
  } else {
    const ServiceListInfo& s = pageEPG.air_service_list[idx];
    service->three_digit_num = s.chan_3digit_num;
    service->service_type = static_cast<uint8_t>(s.service_type & 0xFF);
    unsigned name = s.servicenamelen;
    // The air list has its own limit: 21 or more becomes 20. A name of length 20 passes unchanged.
    if (name >= 21) {
      APP_TRACE(1,
                "\n\033[34m String Length is wrong:  pageEPG.AirService[index].service_name_length = %ld\n\033[0m",
                static_cast<long>(name));
      name = 20;
    }
    service->name_length = static_cast<uint8_t>(name);
    std::memcpy(service->name, s.service_name, name);
    // No provider name is taken from the air record, so its length is set to 0 to match the
    // cleared field.
    service->provider_length = 0;
  }
  service->network_type = static_cast<uint8_t>(pageEPG.network_type);
  return 0;
}

int ap_epg_get_starthour(void) { return pageEPG.start_hour; }

// The callback runs inside ap_epg_notify_pageupdate, on the thread that calls it. Passing null
// turns the report off.
void ap_epg_set_eventupdate_callback(EPG_EventUpdateCallback callback) {
  if (!ap_epg_check_thread(__func__)) return;
  pageEPG.event_update_callback = callback;
}

void ap_epg_set_daychange_callback(EPG_DayChangeCallback callback) {
  if (!ap_epg_check_thread(__func__)) return;
  pageEPG.day_change_callback = callback;
}

int ap_epg_notify_pageupdate(int service_id, int hour) {
  if (!ap_epg_check_thread(__func__)) return 0;
  const int rows = Rows();
  // Walks the page row by row from its first service. A failed shift returns -1, which ends the
  // loop through its sid >= 0 test.
  int sid = pageEPG.start_servcie;
  for (int r = 0; r < rows && sid >= 0; r++) {
    if (sid == service_id) {
      // The end hour is excluded: a page from 20 with 5 hours accepts 20 to 24.
      if (hour >= pageEPG.start_hour && hour < pageEPG.start_hour + pageEPG.hour_num && pageEPG.event_update_callback)
        pageEPG.event_update_callback(service_id, hour);
      // Stopping at the first match means one report at most, even if a list shorter than the page
      // brings the same service round again.
      break;
    }
    sid = ap_epg_serviceid_rightshift(sid, 1);
  }
  return 0;
}

}  // extern "C"
