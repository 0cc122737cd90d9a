// The page store fake: every answer is computed from the installed table at the call.
#include "epg_page_fake.h"

#include <algorithm>
#include <cstring>

#include "app_fake.h"
#include "platform/calendar.h"

namespace epgfake {
namespace {

// Answers the guide's page, clock, booking and search calls from four statics held in functions:
// the page, the bookings, the results and the search store. Install() replaces the page, empties
// the other three and then assigns the lambdas that read them. Calls that update or shift the page
// write its window back into that state, so later event lookups see the new rows and hours. A
// genre search must run before the calls that take a result index find anything, since it copies
// the results into the store and sets the total they check.
Page& State() {
  static Page page;
  return page;
}

// Days from 1 January 2000 to the date.
constexpr int kDays1970To2000 = 10957;
// The calendar counts from 1970, so the offset comes off here and is added back in
// CivilFromDays(). Dates before 2000 give negative numbers.
int DaysFromCivil(int y, int m, int d) {
  return static_cast<int>(plat::DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d))) - kDays1970To2000;
}

void CivilFromDays(int z, int* year, int* month, int* day) {
  const plat::CivilDate date = plat::CivilFromDays(z + kDays1970To2000);
  *year = static_cast<int>(date.year);
  *month = static_cast<int>(date.month);
  *day = static_cast<int>(date.day);
}

// Rounds towards minus infinity, where plain division truncates towards zero: -1 / 1440 is 0 with
// a remainder, so 1 is taken off and minute -1 falls on day -1. b must not be 0.
int FloorDiv(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Signed on purpose: the ring arithmetic subtracts indexes, and a size_t would wrap instead of
// going negative.
int Count() { return static_cast<int>(State().services.size()); }

bool InList(int index) { return index >= 0 && index < Count(); }

// The page row of a list index (the list is a ring); -1 when it is not on the page.
int RowOf(int index) {
  const Page& p = State();
  if (!InList(index) || Count() == 0) return -1;
  // The second modulo lifts a negative remainder back into the ring. With 10 services and
  // first_service 8, index 1 gives -7, then 3: the fourth row.
  const int row = ((index - p.first_service) % Count() + Count()) % Count();
  return row < p.service_num ? row : -1;
}

// The events of a list index that overlap the page's hours, in time order.
std::vector<const Event*> Shown(int index) {
  const Page& p = State();
  std::vector<const Event*> out;
  // A service in the list but off the page has no shown events, so its count is 0, while an index
  // outside the list is answered with -1.
  if (RowOf(index) < 0) return out;
  const int from = p.start_unimin, to = p.start_unimin + p.hour_num * 60;
  // Both ends are exclusive. For a page from 600 to 960, an event of 540 to 600 is out, one of 590
  // to 610 is in, and one starting at 960 is out.
  for (const Event& e : p.events)
    if (e.service == index && e.start < to && e.start + e.duration > from) out.push_back(&e);
  // Events with the same start keep their table order, so a position in this list means the same
  // event on repeated calls. The pointers lead into the page's events and last only until that
  // vector changes.
  std::stable_sort(out.begin(), out.end(), [](const Event* a, const Event* b) { return a->start < b->start; });
  return out;
}

int IndexOfService(int serviceId) {
  for (int i = 0; i < Count(); ++i)
    if (State().services[static_cast<size_t>(i)].service_id == serviceId) return i;
  return -1;
}

// Finds the first event in table order that either runs at the minute (covering) or starts exactly
// on it. An unknown service id becomes index -1, which matches no event with a valid service
// index, so the result is null.
const Event* EventOf(int serviceId, int unimin, bool covering) {
  const int index = IndexOfService(serviceId);
  for (const Event& e : State().events) {
    if (e.service != index) continue;
    // The end minute belongs to the next event: one that starts at 600 and lasts 60 covers 600 to
    // 659.
    if (covering ? e.start <= unimin && unimin < e.start + e.duration : e.start == unimin) return &e;
  }
  return nullptr;
}

// An event counts as booked by its own flag or by a booking with the same service id and start, so
// adding or deleting a booking shows at once without touching the event. Its service index must be
// valid, as it is used unchecked.
bool IsBooked(const Event& e) {
  if (e.booked) return true;
  const int id = State().services[static_cast<size_t>(e.service)].service_id;
  for (const Booking& b : Bookings())
    if (b.service_id == id && b.start == e.start) return true;
  return false;
}

// Cuts at `room` bytes and adds no terminator; the reader depends on the length. That length is
// one byte, so `room` must not exceed 255.
void CopyBytes(const std::string& from, uint8_t* to, size_t room, uint8_t* length) {
  const size_t n = std::min(from.size(), room);
  std::memcpy(to, from.data(), n);
  *length = static_cast<uint8_t>(n);
}

void FillAudio(const std::vector<uint8_t>& audio, int32_t* count, EPG_AudioComponent* components) {
  *count = static_cast<int32_t>(std::min<size_t>(audio.size(), 2));
  for (int32_t i = 0; i < *count; ++i) components[i].component_type = audio[static_cast<size_t>(i)];
}

// Slot 0 is taken by the short text, under a name of four 0xFF bytes, even when the text is empty.
// Callers zero `info` first, because unused slots and bytes are left as they are.
void FillItems(const std::string& text, const std::vector<Item>& items, EPG_EventExtendInfo* info) {
  EPG_ExtendItem& first = info->item[0];
  first.name_len = 4;
  std::memset(first.name, 0xFF, 4);
  const size_t shortText = std::min<size_t>(text.size(), 192);
  std::memcpy(first.content, text.data(), shortText);
  first.content_len = static_cast<uint16_t>(shortText);
  int n = 1;
  for (const Item& item : items) {
    // Items beyond the array are dropped. The final count includes slot 0, so two items give an
    // item_num of 3.
    if (n >= kEpgExtendItems) break;
    EPG_ExtendItem& out = info->item[n++];
    CopyBytes(item.first, out.name, 96, &out.name_len);
    const size_t content = std::min<size_t>(item.second.size(), 512);
    std::memcpy(out.content, item.second.data(), content);
    out.content_len = static_cast<uint16_t>(content);
  }
  info->item_num = static_cast<uint8_t>(n);
}

EPG_SearchStore& Store() {
  static EPG_SearchStore store;
  return store;
}

const Result* ResultAt(int index) {
  // Checks the total of the last search and the live list, since a test may shorten Results()
  // after searching. The data comes from the live list, so later edits show here but not in the
  // store's copy.
  if (index < 0 || index >= Store().total_sevent_num || index >= static_cast<int>(Results().size())) return nullptr;
  return &Results()[static_cast<size_t>(index)];
}

EPG_EventBInfo BasicOfResult(const Result& r) {
  EPG_EventBInfo b{};
  b.start_time = TimeOf(r.start);
  b.end_time = TimeOf(r.start + r.duration);
  CopyBytes(r.title, b.event_name, 96, &b.event_name_length);
  b.video_component = r.video;
  FillAudio(r.audio, &b.audio_component_num, b.audio_components);
  // Taken from the result's own flag; the booking list is not consulted, unlike in BasicOf().
  b.is_booked = r.booked ? 1 : 0;
  return b;
}

}  // namespace

Page& Current() { return State(); }

std::vector<Booking>& Bookings() {
  static std::vector<Booking> bookings;
  return bookings;
}

std::vector<Result>& Results() {
  static std::vector<Result> results;
  return results;
}

int Unimin(int year, int month, int day, int hour, int minute) {
  // 2 January 2000, 01:30 is (1 * 24 + 1) * 60 + 30 = 1530. Hours past 23 carry into the next day.
  return (DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute;
}

APTime TimeOf(int unimin) {
  APTime t{};
  // Floor division keeps the minutes within 0 to 1439 before 2000 too: -1 becomes day -1 and
  // minute 1439, which is 31 December 1999, 23:59.
  const int days = FloorDiv(unimin, 1440);
  const int minutes = unimin - days * 1440;
  int y = 0, m = 0, d = 0;
  CivilFromDays(days, &y, &m, &d);
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint8_t>(m);
  t.day = static_cast<uint8_t>(d);
  // Day 0 gives 5 + 1 = 6, Saturday; day 2 gives 0 + 1 = 1, Monday. Adding 7 keeps the weekday in
  // range for negative days.
  t.week = static_cast<uint8_t>(((days + 5) % 7 + 7) % 7 + 1);  // 1 January 2000 was a Saturday
  t.hour = static_cast<uint8_t>(minutes / 60);
  t.minute = static_cast<uint8_t>(minutes % 60);
  t.uniMin = unimin;
  return t;
}

AribDateTime DateTimeOf(int unimin) {
  const APTime t = TimeOf(unimin);
  AribDateTime out{};
  out.year = t.year;
  out.month = t.month;
  out.day = t.day;
  // Turns Sunday from 7 into 0 and leaves Monday to Saturday at 1 to 6.
  out.week = static_cast<uint8_t>(t.week % 7);
  out.hour = t.hour;
  out.min = t.minute;
  return out;
}

APEvt RecordOf(const Event& e) {
  APEvt r{};
  r.start_time = TimeOf(e.start);
  r.end_time = TimeOf(e.start + e.duration);
  r.duration_hour = static_cast<uint8_t>(e.duration / 60);
  r.duration_minute = static_cast<uint8_t>(e.duration % 60);
  // A filler keeps its times and duration; its ids, name and components stay zero.
  if (e.filler) return r;
  r.service_id = static_cast<uint16_t>(State().services.at(static_cast<size_t>(e.service)).service_id);
  // The id is the event's position in the page's vector plus one, worked out from its address, so
  // `e` must be an element of that vector and not a copy. Removing earlier events lowers the ids
  // of those after it.
  r.event_id = static_cast<uint16_t>(1 + (&e - State().events.data()));
  r.genre[0] = e.genre[0];
  r.genre[1] = e.genre[1];
  r.genre[2] = e.genre[2];
  CopyBytes(e.name, r.event_name, 96, &r.event_name_length);
  CopyBytes(e.text, r.text, 192, &r.text_length);
  std::memcpy(r.refer_prev, e.shared_left, 2);
  std::memcpy(r.refer_next, e.shared_right, 2);
  r.video_component = e.video;
  FillAudio(e.audio, &r.audio_component_num, r.audio_components);
  return r;
}

EPG_EventBInfo BasicOf(const Event& e) {
  EPG_EventBInfo b{};
  b.start_time = TimeOf(e.start);
  b.end_time = TimeOf(e.start + e.duration);
  // Returning here also keeps fillers out of the booking lookup.
  if (e.filler) {
    b.is_empty = 1;
    b.video_component = 0xFF;
    return b;
  }
  CopyBytes(e.name, b.event_name, 96, &b.event_name_length);
  b.genre[0] = e.genre[0];
  b.genre[1] = e.genre[1];
  b.genre[2] = e.genre[2];
  std::memcpy(b.refer_prev, e.shared_left, 2);
  std::memcpy(b.refer_next, e.shared_right, 2);
  b.is_booked = IsBooked(e) ? 1 : 0;
  b.video_component = e.video;
  FillAudio(e.audio, &b.audio_component_num, b.audio_components);
  return b;
}

// Appends without the limit of ten or the start-time check that APP_EPG_BookEvent applies, so
// tests can set up fuller or clashing lists. An index outside the page's events throws.
void Book(int event) {
  const Event& e = State().events.at(static_cast<size_t>(event));
  const Service& s = State().services.at(static_cast<size_t>(e.service));
  Booking b{};
  b.record.start = DateTimeOf(e.start);
  b.record.chan.ChanType = State().network == 0 ? 4 : State().network == 1 ? 8 : 9;
  b.record.chan.chan_3digit_num = static_cast<uint16_t>(s.three_digit);
  b.service_id = s.service_id;
  b.start = e.start;
  b.end = e.start + e.duration;
  Bookings().push_back(b);
}

// The lambdas capture nothing and read the state when called, so changes made through Current()
// take effect without installing again. Bookings and results must be added after this call, which
// clears them.
void Install(Page page) {
  State() = std::move(page);
  Bookings().clear();
  Results().clear();
  std::memset(&Store(), 0, sizeof Store());
  namespace on = appfake::on;

  // ---- the clock
  // The application's 8 time bytes: year (big-endian), month, day, weekday 1 Monday .. 7 Sunday,
  // hour, minute, second.
  on::APP_Arib_GetTime = [](unsigned char* time) {
    if (!time) return -1;
    const APTime now = TimeOf(State().now);
    // The year is split high byte first: 2024 is 0x07E8, sent as 0x07, 0xE8. Seconds are fixed at
    // 0.
    const unsigned char bytes[8] = {static_cast<unsigned char>(now.year >> 8), static_cast<unsigned char>(now.year),
                                    now.month, now.day, now.week, now.hour, now.minute, 0};
    std::memcpy(time, bytes, 8);
    return 0;
  };
  on::EPG_GetCurTimeAndUnimin = [](AribDateTime* now) {
    if (now) *now = DateTimeOf(State().now);
    return State().now;
  };
  on::APP_EPG_ConvertTimeToUniMin = [](int hour, int minute) {
    // Places the time on the clock's current day: at 1530 the day starts at 1440, so 3:00 gives
    // 1620. An hour of 24 or more runs into the following day.
    return FloorDiv(State().now, 1440) * 1440 + hour * 60 + minute;
  };
  on::APP_EPG_GetCurSysHour = [] { return static_cast<int>(TimeOf(State().now).hour); };

  // ---- the page
  on::EPG_InitpageEPG = [](int, int services, int hours) {
    // The window size is stored even when the page is not ready and the call fails.
    State().service_num = services;
    State().hour_num = hours;
    return State().ready ? 0 : -1;
  };
  on::APP_EPG_Init_Right = [] { return State().ready ? 0 : -1; };
  on::EPG_GetInfoFrompageEPG = [](int* startHour, int* startUnimin, int* firstService, int* dayIdx) {
    const Page& p = State();
    if (!p.ready) return -1;
    if (startHour) *startHour = p.start_hour;
    if (startUnimin) *startUnimin = p.start_unimin;
    if (firstService) *firstService = p.first_service;
    if (dayIdx) *dayIdx = p.day_idx;
    return 0;
  };
  on::EPG_Update_Events_forpage = [](int dayIdx, int startHour, int startUnimin, int hourNum, int firstService,
                                     int serviceNum) {
    // The window is stored as given; RowOf() wraps first_service into the ring when events are
    // looked up.
    Page& p = State();
    p.day_idx = dayIdx;
    p.start_hour = startHour;
    p.start_unimin = startUnimin;
    p.hour_num = hourNum;
    p.first_service = firstService;
    p.service_num = serviceNum;
    return 0;
  };
  on::APP_EPG_Leftshift_Services_Forpage = [](int n) {
    if (n < 0 || Count() == 0) return -1;
    // With 10 services, going 5 left from 2 gives -3, then 7. The empty-list check above prevents
    // a modulo by zero.
    State().first_service = ((State().first_service - n) % Count() + Count()) % Count();
    return 0;
  };
  on::APP_EPG_Rightshift_Services_Forpage = [](int n) {
    if (n < 0 || Count() == 0) return -1;
    State().first_service = (State().first_service + n) % Count();
    return 0;
  };
  on::EPG_GetChannelCount = [] { return State().ready ? Count() : -1; };
  on::EPG_GetCurSource = [] { return State().network; };
  on::EPG_GetServiceID = [](int index, int) {
    return InList(index) ? State().services[static_cast<size_t>(index)].service_id : -1;
  };
  on::EPG_GetSerInfoByIndex = [](int index, EPG_SerInfo* info) {
    if (!info || !InList(index)) return -1;
    const Service& s = State().services[static_cast<size_t>(index)];
    // Zeroing first also ends the name, since the copy below leaves at least one byte of the field
    // untouched.
    std::memset(info, 0, sizeof *info);
    info->service_id = static_cast<uint32_t>(s.service_id);
    info->three_digit_num = static_cast<uint32_t>(s.three_digit);
    info->remote_key = static_cast<uint32_t>(s.remote_key);
    const size_t pixels = static_cast<size_t>(s.logo_width) * static_cast<size_t>(s.logo_height);
    std::memset(info->logo_data, s.logo_index, std::min(pixels, sizeof info->logo_data));
    // A palette entry takes four bytes, so index 1 starts at offset 4. The entry is written even
    // for a 0 x 0 logo, which fills no pixels.
    std::memcpy(info->logo_palette + 4 * s.logo_index, &s.logo_colour, 4);
    info->logo_width = static_cast<uint32_t>(s.logo_width);
    info->logo_height = static_cast<uint32_t>(s.logo_height);
    const size_t name = std::min<size_t>(s.name.size(), sizeof info->service_name - 1);
    std::memcpy(info->service_name, s.name.data(), name);
    info->service_name_len = static_cast<uint8_t>(name);
    info->name_kind = static_cast<uint8_t>(s.name_kind);
    return 0;
  };
  on::EPG_GetEvtCntInRange = [](int index) { return InList(index) ? static_cast<int>(Shown(index).size()) : -1; };
  // `shown` counts within the sorted, visible events of the service, not within the page's table.
  // A bad argument or an off-page service gives -1, a position past the last event -2.
  on::EPG_Get_APEvt_BysIdxAndeIdx = [](int index, int shown, APEvt* out, int* booked, int* noInfo) {
    if (!out || RowOf(index) < 0 || shown < 0) return -1;
    const std::vector<const Event*> events = Shown(index);
    if (shown >= static_cast<int>(events.size())) return -2;
    const Event& e = *events[static_cast<size_t>(shown)];
    *out = RecordOf(e);
    if (booked) *booked = !e.filler && IsBooked(e) ? 1 : 0;
    if (noInfo) *noInfo = e.filler ? 1 : 0;
    return 0;
  };
  on::APP_EPG_DeletePassedEventsEachMin = [] {
    Page& p = State();
    // An event that ends exactly now has passed and goes. The erase moves the remaining events, so
    // pointers, Book() indexes and event ids taken earlier no longer fit.
    p.events.erase(std::remove_if(p.events.begin(), p.events.end(),
                                  [&](const Event& e) { return e.start + e.duration <= p.now; }),
                   p.events.end());
    return 0;
  };
  on::APP_EPG_GetEventBInfoByUniMin = [](int serviceId, int unimin, EPG_EventBInfo* info) {
    const Event* e = EventOf(serviceId, unimin, false);
    if (!info || !e) return -1;
    *info = BasicOf(*e);
    // For a filler the information is still written; -2 tells the caller that it describes a gap.
    return e->filler ? -2 : 0;
  };
  on::APP_EPG_GetEventExtendInfoByUniMin = [](int serviceId, int unimin, int mode, EPG_EventExtendInfo* info) {
    // Mode 1 ignores `unimin` and takes the event running now. Any minute within the event will
    // do, whereas the basic call needs its exact start.
    const Event* e = EventOf(serviceId, mode == 1 ? State().now : unimin, true);
    if (!info || !e) return -1;
    std::memset(info, 0, sizeof *info);
    info->basic = BasicOf(*e);
    if (!e->filler) FillItems(e->text, e->items, info);
    return 0;
  };
  on::APP_GetServiceID_by_3digitalnum = [](int number) {
    for (const Service& s : State().services)
      if (s.three_digit == number) return s.service_id;
    return 0;
  };

  // ---- the bookings
  on::Corv_Ttk_Booking_GetEvent = [](TTK_BookRecord* records, uint8_t* count) -> uint32_t {
    if (!records || !count) return 1501;
    // At most ten records are written, so the caller's array needs room for ten.
    const size_t n = std::min<size_t>(Bookings().size(), 10);
    for (size_t i = 0; i < n; ++i) records[i] = Bookings()[i].record;
    *count = static_cast<uint8_t>(n);
    return 0;
  };
  on::APP_EPG_DelBookEvent = [](int index) {
    if (index < 0 || index >= static_cast<int>(Bookings().size())) return -1;
    // Later bookings move down by one, so an index read before the deletion may name another
    // entry.
    Bookings().erase(Bookings().begin() + index);
    return 0;
  };
  on::APP_EPG_BookEvent = [](EPG_ServiceDetail* service, EPG_EventExtendInfo* event) {
    if (!service || !event) return 0;
    // A full list is reported before a clash, so with ten bookings even a repeated start gives 1.
    // The clash check compares the start alone, whatever the service.
    if (Bookings().size() >= 10) return 1;
    for (const Booking& b : Bookings())
      if (b.start == event->basic.start_time.uniMin) return 18;
    Booking b{};
    b.record.start = DateTimeOf(event->basic.start_time.uniMin);
    b.record.chan.chan_3digit_num = service->three_digit_num;
    b.service_id = 0;
    // The event carries no service id here, so it is looked up by three-digit number; it stays 0
    // when none matches, and the last match wins.
    for (const Service& s : State().services)
      if (s.three_digit == service->three_digit_num) b.service_id = s.service_id;
    b.start = event->basic.start_time.uniMin;
    b.end = event->basic.end_time.uniMin;
    Bookings().push_back(b);
    return 0;
  };
  on::APP_EPG_GetBookEventList = [](uint8_t* count, EPG_ServiceDetail* services, EPG_EventExtendInfo* events,
                                    uint32_t* network) {
    if (!count || !services || !events || !network) return -1;
    const size_t n = std::min<size_t>(Bookings().size(), 10);
    *count = static_cast<uint8_t>(n);
    // With no bookings the count is written as 0 and `network` is left untouched; otherwise it
    // comes from the first booking.
    if (n == 0) return 0;
    *network = Bookings()[0].record.chan.ChanType;
    for (size_t i = 0; i < n; ++i) {
      std::memset(&services[i], 0, sizeof services[i]);
      services[i].three_digit_num = Bookings()[i].record.chan.chan_3digit_num;
      std::memset(&events[i], 0, sizeof events[i]);
      events[i].basic.start_time = TimeOf(Bookings()[i].start);
      events[i].basic.end_time = TimeOf(Bookings()[i].end);
    }
    return 0;
  };

  // ---- the search
  on::APP_Epg_GetEventByGenre_Date = [](int, int, int, AribDateTime*, int) {
    // The search arguments are ignored: the first results up to the store's size are the answer,
    // and the store is zeroed so nothing remains of a longer earlier search.
    const size_t n = std::min<size_t>(Results().size(), kEpgSearchResults);
    std::memset(&Store(), 0, sizeof Store());
    for (size_t i = 0; i < n; ++i) {
      const Result& r = Results()[i];
      EPG_SearchResult& out = Store().results[i];
      out.start_time = TimeOf(r.start);
      out.end_time = TimeOf(r.start + r.duration);
      out.network_type = static_cast<uint32_t>(r.network);
      out.three_digit_num = static_cast<uint32_t>(r.channel);
      const size_t title = std::min<size_t>(r.title.size(), sizeof out.name);
      std::memcpy(out.name, r.title.data(), title);
      out.name_len = static_cast<uint32_t>(title);
      out.service_id = static_cast<uint16_t>(r.service_id);
      out.is_booked = r.booked ? 1 : 0;
    }
    Store().total_sevent_num = static_cast<int32_t>(n);
    return 0;
  };
  // The address stays the same across searches, so a pointer kept by the caller sees the next
  // search's contents.
  on::APP_Epg_GetSearchResult = [] { return &Store(); };
  on::APP_EPG_GetEventBasicInfoByPSResultIdx = [](int index, EPG_EventBInfo* info) {
    const Result* r = ResultAt(index);
    if (!info || !r) return -1;
    *info = BasicOfResult(*r);
    return 0;
  };
  on::APP_EPG_GetEventFullInfoByPSResultIdx = [](int index, int, EPG_EventExtendInfo* info) {
    const Result* r = ResultAt(index);
    if (!info || !r) return -1;
    std::memset(info, 0, sizeof *info);
    info->basic = BasicOfResult(*r);
    FillItems(r->text, r->items, info);
    return 0;
  };
}

}  // namespace epgfake
