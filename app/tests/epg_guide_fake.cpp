/*
 * Feeds the guide tests with made-up broadcasts: helpers build events, file them in the schedule
 * sections and the present/following map of epgtk, and open a terrestrial page, while the three C
 * functions look events up by id and keep a sorted booking list. The helpers and the C functions
 * share g_state, which Reset clears together with the other fakes before it sets the clock to
 * 2024-05-14 10:40. AddSchedule counts its day from that clock, so SetNow has to come first when a
 * test wants another date. Row and Programmes then turn the loaded rows of pageEPG into short
 * texts to compare.
 */
#include "epg_guide_fake.h"

#include <cstdio>
#include <cstring>

#include "app_services_fake.h"
#include "corv_epg.h"
#include "platform/calendar.h"

namespace epgfake {

namespace {

State g_state;

int64_t Days(int year, int month, int day) {
  return plat::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

std::string Hhmm(const APTime& t) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d%02d", t.hour, t.minute);
  return buf;
}

}  // namespace

State& S() { return g_state; }

void Reset() {
  g_state = State();
  epgtk::Reset();
  // Has to follow the fake's reset, which could undo it; SetPf files its pairs by service id.
  epgtk::S().pf_per_service = true;
  ttkdouble::Reset();
  appsvc::Reset();
  SetNow(2024, 5, 14, 10, 40);
}

Ev At(uint16_t sid, uint16_t eid, int year, int month, int day, int hour, int minute, int duration,
      const std::string& name) {
  Ev e;
  e.service_id = sid;
  e.event_id = eid;
  e.undefined_start = year == 0;
  e.year = year, e.month = month, e.day = day, e.hour = hour, e.minute = minute;
  e.undefined_duration = duration < 0;
  // The length is split for the event's two fields: 90 minutes become 1 hour and 30 minutes.
  e.duration_hours = duration < 0 ? 0 : duration / 60;
  e.duration_minutes = duration < 0 ? 0 : duration % 60;
  e.name = name.empty() ? "ev" + std::to_string(eid) : name;
  return e;
}

void AddSchedule(uint32_t network, const Ev& ev) {
  AribDateTime now{};
  APP_Time_GetTime(&now);
  // Day 1 is the clock's own date: with the clock on 2024-05-14, an event of 2024-05-15 gets day
  // 2. Counting in whole days carries it over month ends.
  const int day = static_cast<int>(Days(ev.year, ev.month, ev.day) - Days(now.year, now.month, now.day)) + 1;
  // Integer division rounds the hour down to its section: 11 / 3 * 3 is 9, and 14 gives 12.
  epgtk::Add(network, network == 0 ? kPhy : 0, day, ev.hour / 3 * 3, ev);
}

void SetPf(uint16_t sid, const std::optional<Ev>& present, const std::optional<Ev>& following) {
  epgtk::S().pf_by_service[sid] = {present, following};
}

int32_t Unimin(int year, int month, int day, int hour, int minute) {
  // For example 2000-01-02 01:30 is 1 * 1440 + 60 + 30 = 1530.
  return static_cast<int32_t>((Days(year, month, day) - Days(2000, 1, 1)) * 1440 + hour * 60 + minute);
}

void SetNow(int year, int month, int day, int hour, int minute) {
  const int64_t days = Days(year, month, day);
  // The week day is derived from the date: 2024-05-14 is day 19857 since 1970, and (19857 + 3) % 7
  // + 1 = 2, a Tuesday.
  appsvc::Lock().state.now =
      AribDateTime{static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                   static_cast<uint8_t>((days + 3) % 7 + 1),  // 1970-01-01 was a Thursday (Monday 1)
                   static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), 0};
}

ServiceListInfo AirService(uint16_t sid, uint16_t number, uint16_t network_id, uint16_t type) {
  ServiceListInfo s;
  std::memset(&s, 0, sizeof s);
  s.service_id = sid;
  s.chan_3digit_num = number;
  s.network_id = network_id;
  s.original_network_id = network_id;
  s.ts_id = network_id;
  s.service_type = type;
  s.chan_physical_num = static_cast<uint8_t>(kPhy);
  return s;
}

int OpenAirPage(const std::vector<uint16_t>& sids, uint16_t first, int rows, int hours) {
  ttkdouble::State& t = ttkdouble::S();
  t.network = 0;
  t.source = 113;
  // Both lists are emptied, so a second page in the same test does not keep the channels of the
  // first.
  t.air.clear();
  t.service_list.clear();
  for (size_t i = 0; i < sids.size(); ++i) {
    const uint16_t number = static_cast<uint16_t>(11 + i);
    const TTK_ChanStruct chan = ttkdouble::AddAir(number, sids[i]);
    t.service_list.push_back(AirService(sids[i], number));
    if (sids[i] == first) t.current = chan;
  }
  return EPG_InitpageEPG(8, rows, hours);
}

std::vector<std::string> Row(int row) {
  std::vector<std::string> out;
  for (int i = 0; i < pageEPG.event_num[row] && i < EPG_ROW_EVENTS; ++i) {
    const APEvt& e = pageEPG.events[row][i];
    // Event id 0 marks an empty event and is written as "-"; Programmes tells the two kinds apart
    // by that first character.
    out.push_back((e.event_id ? std::to_string(e.event_id) : std::string("-")) + "@" + Hhmm(e.start_time) + "-" +
                  Hhmm(e.end_time));
  }
  return out;
}

std::vector<std::string> Programmes(int row) {
  std::vector<std::string> out;
  for (const std::string& e : Row(row))
    if (e[0] != '-') out.push_back(e);
  return out;
}

}  // namespace epgfake

extern "C" {

// One stored event by its ids: found among the schedule sections.
uint32_t Corv_Ttk_Arib_GetEitEvent(uint32_t, uint32_t service_and_event, uint32_t, uint16_t, uint8_t* storage,
                                   uint8_t* info, int8_t) {
  ++epgfake::g_state.event_reads;
  if (!storage || !info) return 1;
  // The service id is in the upper 16 bits and the event id in the lower: 0x04000032 asks for
  // service 0x400, event 50.
  const uint16_t sid = static_cast<uint16_t>(service_and_event >> 16);
  const uint16_t eid = static_cast<uint16_t>(service_and_event);
  for (const epgtk::Section& s : epgtk::S().sections) {
    if (s.service_id != sid) continue;
    for (const epgtk::Event& e : s.events) {
      if (e.event_id != eid) continue;
      const epgtk::Built b = epgtk::Build(e);
      std::memcpy(storage, b.storage.data(), EPG_STORAGE_SIZE);
      std::memcpy(info, &b.header, sizeof b.header);
      return 0;
    }
  }
  return 1;
}

// The toolkit's booking store: the count, and at most 10 records.
uint32_t Corv_Ttk_Booking_GetEvent(TTK_BookRecord* records, uint8_t* count) {
  if (!records || !count) return 1501;
  const std::vector<TTK_BookRecord>& b = epgfake::g_state.bookings;
  for (size_t i = 0; i < b.size() && i < TTK_MAX_BOOKINGS; ++i) records[i] = b[i];
  *count = static_cast<uint8_t>(b.size());
  return 0;
}

namespace {
// The order of two start date-times (the day of the week aside).
int64_t StartKey(const AribDateTime& t) {
  // The factors 13 and 32 exceed the largest month and day, so a later field can't outweigh an
  // earlier one. The key gives an order, not a count of seconds.
  return ((((static_cast<int64_t>(t.year) * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.min) * 60 + t.sec;
}
}  // namespace

uint32_t Corv_Ttk_Booking_SetEvent(const TTK_BookRecord* record, uint8_t add) {
  if (!record) return 1501;
  std::vector<TTK_BookRecord>& b = epgfake::g_state.bookings;
  const int64_t key = StartKey(record->start);
  // The list is sorted by start, so the first booking not earlier than the record is both the
  // insert position and the one place where an equal start can be.
  size_t at = 0;
  while (at < b.size() && StartKey(b[at].start) < key) ++at;
  const bool same = at < b.size() && StartKey(b[at].start) == key;
  if (add) {
    // Fullness is tested before the equal start, so a duplicate offered to a full store gets 1,
    // not 18.
    if (b.size() >= TTK_MAX_BOOKINGS) return 1;
    if (same) return 18;
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), *record);
  } else {
    if (!same) return 1;
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
  }
  ++epgfake::g_state.booking_changes;
  return 0;
}

}  // extern "C"
