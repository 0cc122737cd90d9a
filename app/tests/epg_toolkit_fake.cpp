/*
 * Answers the toolkit's C calls from one in-memory state, so that the guide can run in tests
 * without a tuner or broadcast data. A test calls Reset, fills the state through AddSchedule,
 * SetNow, OpenAirPage or S(), and the extern "C" functions at the end read it back. Schedule,
 * present/following and single-event reads share Encode, which turns an Ev into a header of counts
 * and sizes plus the item bytes. The schedule walk also keeps a cursor for each slot between
 * calls, steered by the caller's `more` flag. Row and Programmes turn the resulting page into
 * short strings for comparison.
 */
#include "epg_toolkit_fake.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app_services_fake.h"
#include "corv_epg.h"
#include "platform/calendar.h"

namespace epgfake {

namespace {

// Reset assigns a new value to this object instead of replacing it, so a reference from S() stays
// usable, but pointers into its lists do not survive a Reset.
State g_state;
std::map<std::string, size_t> g_cursor;  // the walk's position by network, service, day and slot

// Minutes from day zero of DaysFromCivil. Callers only compare or subtract these values, so the
// choice of day zero cancels out.
int64_t Minutes(int year, int month, int day, int hour, int minute) {
  return (plat::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 24 + hour) * 60 +
         minute;
}

// Year 0 marks an event without a start time. The largest value sorts it behind all timed events
// and keeps it out of every slot, so the schedule walk does not deliver it.
int64_t StartOf(const Ev& e) {
  return e.year == 0 ? INT64_MAX : Minutes(e.year, e.month, e.day, e.hour, e.minute);
}

// Packs two decimal digits into one byte: 37 becomes 0x37. Hundreds are dropped.
uint8_t Bcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

// Copies in the host's byte order, unlike the start date in Encode, which is written high byte
// first. The caller must leave two bytes from `at`.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }

// One kind's items appended: the pair counts them.
void Append(Encoded& enc, EpgItemCount* pair, const std::vector<uint8_t>& item, int count = 1) {
  // Nothing in the item bytes marks their kind, so the counts and sizes kept here, together with
  // Encode's fixed order of kinds, tell where each kind lies.
  pair->data_num = static_cast<uint8_t>(pair->data_num + count);
  pair->data_size += static_cast<uint32_t>(item.size());
  enc.items.insert(enc.items.end(), item.begin(), item.end());
}

// Present/following data has one entry for network 2 and everything above it. The schedule is not
// folded this way and is looked up by the exact network number.
uint32_t NetworkOf(uint32_t n) { return n >= 2 ? 2u : n; }

// The events of one slot of the walk (day 1 today, hour 0..21).
std::vector<const Ev*> Slot(uint32_t network, uint16_t sid, int day, int hour) {
  // A slot takes the events that start within its three hours, whatever their end. With today at
  // 14 May, day 2 and hour 21 cover 15 May 21:00 up to, but not including, midnight; a programme
  // from 20:30 to 21:30 belongs to hour 18 alone. The pointers refer to the stored schedule and
  // hold only until that list changes.
  std::vector<const Ev*> out;
  auto it = g_state.schedule.find({network, sid});
  if (it == g_state.schedule.end()) return out;
  const int64_t from = Minutes(g_state.now.year, g_state.now.month, g_state.now.day, 0, 0) +
                       (static_cast<int64_t>(day) - 1) * 1440 + hour * 60;
  for (const Ev& e : it->second) {
    const int64_t s = StartOf(e);
    if (s >= from && s < from + 180) out.push_back(&e);
  }
  return out;
}

// The storage buffer must have room for EPG_STORAGE_SIZE bytes and the header buffer for one
// EpgEvent, as no sizes are passed in.
void Deliver(const Ev& e, uint8_t* storage, uint8_t* header) {
  const Encoded enc = Encode(e);
  std::memcpy(header, &enc.header, sizeof enc.header);
  std::memcpy(storage, enc.items.data(), std::min<size_t>(enc.items.size(), EPG_STORAGE_SIZE));
}

// The engine's walk of one slot: 0 an event, 236 none (or no further one).
int Parse(uint32_t network, uint8_t* storage, uint16_t sid, int16_t day, int16_t hour, uint8_t* more,
          uint8_t* header) {
  // Each slot read is counted and logged, including empty slots and those Walk reaches by stepping
  // back, so a test can check the exact path.
  ++g_state.schedule_reads;
  g_state.calls.push_back("sched(" + std::to_string(network) + "," + std::to_string(sid) + "," +
                          std::to_string(day) + "," + std::to_string(hour) + ")");
  const std::vector<const Ev*> slot = Slot(network, sid, day, hour);
  const std::string key = std::to_string(network) + "/" + std::to_string(sid) + "/" + std::to_string(day) + "/" +
                          std::to_string(hour);
  // A slot seen for the first time gets a cursor of 0. With two events, a call with `more` 0
  // delivers the first and sets `more` to 1, the next call delivers the second and sets it back to
  // 0, and a further call starts over.
  size_t& cursor = g_cursor[key];
  if (*more == 0) cursor = 0;
  if (cursor >= slot.size()) {
    *more = 0;
    return EPG_SCH_NO_EVENT;
  }
  Deliver(*slot[cursor], storage, header);
  ++cursor;
  *more = cursor < slot.size() ? 1 : 0;
  return 0;
}

// As the toolkit: empty slots are stepped over backwards down to day 1; after a step the walk goes
// through the slot to its last event.
uint32_t Walk(uint32_t network, uint8_t* storage, uint16_t sid, int16_t* day, int16_t* hour, uint8_t* more,
              uint8_t* header) {
  // Day and hour are both input and output: after a step back they name the slot the delivered
  // event came from.
  if (!day || !hour || !more) return 1501;
  int result = Parse(network, storage, sid, *day, *hour, more, header);
  bool stepped = false;
  // Going back from day 2, hour 0 leads to day 1, hour 21. Parse has cleared `more` for the empty
  // slot, so the slot stepped to is read from its first event.
  while (result == EPG_SCH_NO_EVENT) {
    *hour = static_cast<int16_t>(*hour - 3);
    if (*hour < 0) {
      *hour = 21;
      *day = static_cast<int16_t>(*day - 1);
    }
    // Leaves the loop with the no-event result still set, which both returns below turn into 1.
    if (*day < 1) break;
    stepped = true;
    result = Parse(network, storage, sid, *day, *hour, more, header);
  }
  // The slot asked for had an event, or there was no earlier slot to try. Its first event is
  // returned with `more` as Parse left it, so the caller can go on through the slot.
  if (!stepped) return result == 0 ? 0 : 1;
  if (result != 0) return 1;
  while (*more == 1) result = Parse(network, storage, sid, *day, *hour, more, header);
  return result == 0 ? 0 : 1;
}

// Null means either that the service has no entry or that this half of the pair is not set;
// callers treat both alike.
const Ev* PfOf(uint32_t network, uint16_t sid, bool following) {
  auto it = g_state.pf.find({NetworkOf(network), sid});
  if (it == g_state.pf.end()) return nullptr;
  const std::optional<Ev>& e = following ? it->second.second : it->second.first;
  return e ? &*e : nullptr;
}

// A non-zero pf_result makes the call fail with that code, after the read has been counted. The
// following event is chosen only for follow 1 with present 0; any other combination gives the
// present one.
uint32_t PfCopy(uint32_t network, uint8_t* storage, uint32_t* size, uint16_t sid, uint8_t present, uint8_t follow) {
  ++g_state.pf_reads;
  if (!storage || !size) return 1501;
  if (g_state.pf_result != 0) return g_state.pf_result;
  const Ev* e = PfOf(network, sid, follow == 1 && present == 0);
  if (!e) return 1;
  const Encoded enc = Encode(*e);
  // On entry `size` is the room in storage, and on success it becomes the bytes written. If the
  // items do not fit, the call answers 1 and changes neither.
  if (enc.items.size() > *size) return 1;
  std::memcpy(storage, enc.items.data(), enc.items.size());
  *size = static_cast<uint32_t>(enc.items.size());
  return 0;
}

// Writes two headers in a row, present then following, so `info` must hold two EpgEvents. A
// missing half stays all zero, and the call answers 1 only when both are missing. It has its own
// forced result, so a test can make it fail separately from PfCopy.
uint32_t PfHeaders(uint32_t network, uint16_t sid, uint8_t* info) {
  if (!info) return 1501;
  if (g_state.pf_size_result != 0) return g_state.pf_size_result;
  const Ev* p = PfOf(network, sid, false);
  const Ev* f = PfOf(network, sid, true);
  if (!p && !f) return 1;
  EpgEvent pair[2];
  std::memset(pair, 0, sizeof pair);
  if (p) pair[0] = Encode(*p).header;
  if (f) pair[1] = Encode(*f).header;
  std::memcpy(info, pair, sizeof pair);
  return 0;
}

}  // namespace

State& S() { return g_state; }

// SetNow comes after both resets because it writes the clock into this state and into the
// application services' state. The current service starts as number 11 with id 0x400, the same
// pair OpenAirPage gives when 0x400 heads its list.
void Reset() {
  g_state = State();
  g_cursor.clear();
  appsvc::Reset();
  SetNow(2024, 5, 14, 10, 40);
  g_state.current = Chan(4, 1, 11);
  g_state.current_sid = 0x400;
}

// An empty name is replaced by "ev" and the event id, so event 5 is called "ev5". For an event
// without a name, clear the field on the result.
Ev At(uint16_t sid, uint16_t eid, int year, int month, int day, int hour, int minute, int duration,
      const std::string& name) {
  Ev e;
  e.service_id = sid;
  e.event_id = eid;
  e.year = year, e.month = month, e.day = day, e.hour = hour, e.minute = minute;
  e.duration = duration;
  e.name = name.empty() ? "ev" + std::to_string(eid) : name;
  return e;
}

// Event info is written for each event; the other kinds are added only when the Ev carries them,
// so their counts stay zero otherwise.
Encoded Encode(const Ev& ev) {
  Encoded enc;
  std::memset(&enc.header, 0, sizeof enc.header);
  enc.header.service_id = ev.service_id;
  {
    std::vector<uint8_t> item(EPG_EVENT_INFO_SIZE, 0);
    Put16(item, EPG_EI_SERVICE_ID, ev.service_id);
    Put16(item, EPG_EI_EVENT_ID, ev.event_id);
    // Five 0xFF bytes stand for an undefined start time.
    if (ev.year == 0) {
      std::memset(&item[EPG_EI_START_TIME], 0xFF, 5);
    } else {
      // The date is a Modified Julian Day, counted from 17 November 1858 and stored high byte
      // first: 14 May 2024 is 60444, or 0xEC 0x1C.
      const int64_t mjd = plat::DaysFromCivil(ev.year, static_cast<unsigned>(ev.month), static_cast<unsigned>(ev.day)) -
                          plat::DaysFromCivil(1858, 11, 17);
      item[EPG_EI_START_TIME] = static_cast<uint8_t>(mjd >> 8);
      item[EPG_EI_START_TIME + 1] = static_cast<uint8_t>(mjd);
      item[EPG_EI_START_TIME + 2] = Bcd(ev.hour);
      item[EPG_EI_START_TIME + 3] = Bcd(ev.minute);
      item[EPG_EI_START_TIME + 4] = 0;
    }
    // A negative duration is written as undefined. Otherwise minutes are split into hours and
    // minutes in BCD, so 90 gives 0x01 0x30, and the seconds byte stays zero from the vector's
    // fill.
    if (ev.duration < 0) {
      std::memset(&item[EPG_EI_DURATION], 0xFF, 3);
    } else {
      item[EPG_EI_DURATION] = Bcd(ev.duration / 60);
      item[EPG_EI_DURATION + 1] = Bcd(ev.duration % 60);
    }
    Append(enc, &enc.header.event_info, item);
  }
  if (!ev.name.empty() || !ev.text.empty()) {
    std::vector<uint8_t> item(EPG_SHORT_EVENT_SIZE, 0);
    // The length bytes go up to 255, while 96 bytes of name and 192 of text are stored: a 120-byte
    // name gives length 120 and its first 96 bytes.
    const size_t n = std::min<size_t>(ev.name.size(), 255), t = std::min<size_t>(ev.text.size(), 255);
    item[EPG_SE_NAME_LEN] = static_cast<uint8_t>(n);
    std::memcpy(&item[EPG_SE_NAME], ev.name.data(), std::min<size_t>(n, 96));
    item[EPG_SE_TEXT_LEN] = static_cast<uint8_t>(t);
    std::memcpy(&item[EPG_SE_TEXT], ev.text.data(), std::min<size_t>(t, 192));
    Append(enc, &enc.header.short_event, item);
  }
  // Each loop becomes an item of its own, cut at 253 bytes, so an event may carry several.
  for (const std::vector<uint8_t>& loop : ev.extended) {
    std::vector<uint8_t> item(EPG_EXTENDED_EVENT_SIZE, 0);
    item[EPG_EE_LENGTH_OF_ITEMS] = static_cast<uint8_t>(std::min<size_t>(loop.size(), 253));
    std::memcpy(&item[EPG_EE_ITEMS], loop.data(), std::min<size_t>(loop.size(), 253));
    Append(enc, &enc.header.extended_event, item);
  }
  if (ev.group_type != 0 || !ev.group.empty()) {
    std::vector<uint8_t> item(EPG_EVENT_GROUP_SIZE, 0);
    item[EPG_EG_TYPE] = ev.group_type;
    item[EPG_EG_COUNT] = static_cast<uint8_t>(ev.group.size());
    // An entry takes eight bytes, four 16-bit ids, so entry 2 starts 16 bytes after the first. The
    // bound keeps the writes inside the fixed-size item.
    for (size_t i = 0; i < ev.group.size() && i < EPG_EG_MAX_ENTRIES; ++i) {
      const size_t at = EPG_EG_ENTRIES + 8 * i;
      Put16(item, at, ev.group[i].original_network_id);
      Put16(item, at + 2, ev.group[i].ts_id);
      Put16(item, at + 4, ev.group[i].service_id);
      Put16(item, at + 6, ev.group[i].event_id);
    }
    Append(enc, &enc.header.event_group, item);
  }
  if (ev.genre) {
    std::vector<uint8_t> item(EPG_CONTENT_SIZE, 0);
    item[EPG_CT_COUNT] = 1;
    std::memcpy(&item[EPG_CT_ENTRIES], ev.genre->data(), 4);
    Append(enc, &enc.header.content, item);
  }
  if (ev.video) {
    std::vector<uint8_t> item(EPG_VIDEO_COMPONENT_SIZE, 0);
    item[EPG_VC_TYPE] = *ev.video;
    Append(enc, &enc.header.video_component, item);
  }
  for (const std::array<uint8_t, 12>& a : ev.audio) {
    std::vector<uint8_t> item(EPG_AUDIO_COMPONENT_SIZE, 0);
    std::memcpy(item.data(), a.data(), a.size());
    Append(enc, &enc.header.audio_component, item);
  }
  // Taken once all kinds are appended, so it equals the sum of their data_size values.
  enc.header.total_size = static_cast<uint32_t>(enc.items.size());
  return enc;
}

// The network id is also used as original network id and transport stream id, so services given
// the same network share all three.
ServiceListInfo AirService(uint16_t sid, uint16_t number, uint16_t network_id, uint16_t type) {
  ServiceListInfo s;
  std::memset(&s, 0, sizeof s);
  s.service_id = sid;
  s.chan_3digit_num = number;
  s.network_id = network_id;
  s.original_network_id = network_id;
  s.service_type = type;
  s.ts_id = network_id;
  s.chan_physical_num = 27;
  s.branch_num = 0;
  const std::string name = "svc" + std::to_string(number);
  s.servicenamelen = static_cast<uint8_t>(name.size());
  std::memcpy(s.service_name, name.data(), name.size());
  return s;
}

AribSatService SatService(uint16_t sid, uint16_t onid, uint8_t type, uint16_t ts_id) {
  AribSatService s;
  std::memset(&s, 0, sizeof s);
  s.valid = 1;
  s.networkid = onid;
  s.orignetid = onid;
  s.tsid = ts_id;
  s.serviceid = sid;
  s.servicetype = type;
  s.phychan = 1;
  return s;
}

TTK_ChanStruct Chan(uint32_t chan_type, uint32_t service_type, uint16_t number) {
  TTK_ChanStruct c;
  std::memset(&c, 0, sizeof c);
  c.ChanType = chan_type;
  c.serviceType = service_type;
  c.chan_3digit_num = number;
  c.ProgIndex = 1;
  return c;
}

// The walk delivers events in list order, so the list is kept sorted by start whatever order a
// test adds them in. The stable sort leaves events with equal starts in the order they were added.
void AddSchedule(uint32_t network, const Ev& ev) {
  std::vector<Ev>& list = g_state.schedule[{network, ev.service_id}];
  list.push_back(ev);
  std::stable_sort(list.begin(), list.end(), [](const Ev& a, const Ev& b) { return StartOf(a) < StartOf(b); });
}

// Counts from 2000-01-01 00:00, so 2 January 2000 01:30 is 1440 + 90 = 1530.
int32_t Unimin(int year, int month, int day, int hour, int minute) {
  return static_cast<int32_t>(Minutes(year, month, day, hour, minute) - Minutes(2000, 1, 1, 0, 0));
}

// The weekday runs from 1 for Monday to 7 for Sunday: 14 May 2024 is day 19857, and (19857 + 3) %
// 7 + 1 gives 2, a Tuesday.
void SetNow(int year, int month, int day, int hour, int minute) {
  const int64_t days = plat::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  g_state.now = AribDateTime{static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                             static_cast<uint8_t>((days + 3) % 7 + 1),  // 1970-01-01 was a Thursday (4)
                             static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), 0};
  appsvc::Lock().state.now = g_state.now;
}

// Services are numbered from 11 in the order given. If `first` is not among them, the current
// channel stays as it was. The page is opened last, when the list and the current service are in
// place.
int OpenAirPage(const std::vector<uint16_t>& sids, uint16_t first, int rows, int hours) {
  g_state.network = 0;
  g_state.air_list.clear();
  for (size_t i = 0; i < sids.size(); ++i) {
    const uint16_t number = static_cast<uint16_t>(11 + i);
    g_state.air_list.push_back(AirService(sids[i], number));
    g_state.three_digit[number] = sids[i];
    if (sids[i] == first) {
      g_state.current = Chan(4, 1, number);
      g_state.current_sid = first;
    }
  }
  return EPG_InitpageEPG(8, rows, hours);
}

namespace {
// 7:05 becomes "0705".
std::string Hhmm(const APTime& t) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d%02d", t.hour, t.minute);
  return buf;
}
}  // namespace

// An event prints as "5@0900-0930", and one with id 0 has "-" in place of the id. Both bounds
// matter: event_num for the entries in use and EPG_ROW_EVENTS for the array's end.
std::vector<std::string> Row(int row) {
  std::vector<std::string> out;
  for (int i = 0; i < pageEPG.event_num[row] && i < EPG_ROW_EVENTS; ++i) {
    const APEvt& e = pageEPG.events[row][i];
    out.push_back((e.event_id ? std::to_string(e.event_id) : std::string("-")) + "@" + Hhmm(e.start_time) + "-" +
                  Hhmm(e.end_time));
  }
  return out;
}

// Tells entries apart by the "-" that Row writes for id 0, so a change to that format must be made
// in both.
std::vector<std::string> Programmes(int row) {
  std::vector<std::string> out;
  for (const std::string& e : Row(row))
    if (e[0] != '-') out.push_back(e);
  return out;
}

}  // namespace epgfake

using epgfake::g_state;

extern "C" {

// ---- schedule walks
uint32_t Corv_Ttk_Arib_GetEitTVService(uint8_t* storage, uint8_t, uint16_t sid, int16_t* day, int16_t* hour, int8_t,
                                       uint8_t* more, uint8_t* header) {
  return epgfake::Walk(0, storage, sid, day, hour, more, header);
}
uint32_t Corv_Ttk_Arib_GetBSEitTVService(uint8_t* storage, uint16_t, uint16_t sid, int16_t* day, int16_t* hour,
                                         int8_t, uint8_t* more, uint8_t* header) {
  return epgfake::Walk(1, storage, sid, day, hour, more, header);
}
uint32_t Corv_Ttk_Arib_GetCSEitTVService(uint8_t* storage, uint16_t, uint16_t sid, int16_t* day, int16_t* hour,
                                         int8_t, uint8_t* more, uint8_t* header) {
  return epgfake::Walk(2, storage, sid, day, hour, more, header);
}
// Data services take the same walk as TV services: network and service id alone pick the list, and
// the service's type is not checked.
uint32_t Corv_Ttk_Arib_GetEitDataService(uint8_t* storage, uint8_t, uint16_t sid, int16_t* day, int16_t* hour,
                                         int8_t, uint8_t* more, uint8_t* header) {
  return epgfake::Walk(0, storage, sid, day, hour, more, header);
}
uint32_t Corv_Ttk_Arib_GetBSEitDataService(uint8_t* storage, uint16_t, uint16_t sid, int16_t* day, int16_t* hour,
                                           int8_t, uint8_t* more, uint8_t* header) {
  return epgfake::Walk(1, storage, sid, day, hour, more, header);
}
uint32_t Corv_Ttk_Arib_GetCSEitDataService(uint8_t* storage, uint16_t, uint16_t sid, int16_t* day, int16_t* hour,
                                           int8_t, uint8_t* more, uint8_t* header) {
  return epgfake::Walk(2, storage, sid, day, hour, more, header);
}

// ---- present/following
uint32_t Corv_Ttk_Arib_GetEitpf(uint8_t* storage, uint32_t* size, uint16_t sid, uint8_t present, uint8_t follow) {
  return epgfake::PfCopy(0, storage, size, sid, present, follow);
}
uint32_t Corv_Ttk_Arib_GetBSCSEitpf(uint32_t network, uint8_t* storage, uint32_t* size, uint16_t, uint16_t sid,
                                    uint8_t present, uint8_t follow) {
  // Any other network answers 0 at once, leaving storage and size untouched and pf_reads
  // unchanged.
  if (network != 1 && network != 2) return 0;
  return epgfake::PfCopy(network, storage, size, sid, present, follow);
}
uint32_t Corv_Ttk_Arib_GetAirEITPfInfoSize(uint16_t, uint16_t sid, uint8_t* info) {
  return epgfake::PfHeaders(0, sid, info);
}
uint32_t Corv_Ttk_Arib_GetBSCSEITPfInfoSize(uint32_t network, uint16_t, uint16_t sid, uint8_t* info) {
  return epgfake::PfHeaders(network, sid, info);
}

// ---- one event by id: found in any network's schedule
uint32_t Corv_Ttk_Arib_GetEitEvent(uint32_t, uint32_t service_and_event, uint32_t, uint16_t, uint8_t* storage,
                                   uint8_t* info, int8_t) {
  // The service id is in the upper 16 bits and the event id in the lower: 0x04000005 asks for
  // event 5 of service 0x400. The first match ends the search.
  ++g_state.event_reads;
  const uint16_t sid = static_cast<uint16_t>(service_and_event >> 16);
  const uint16_t eid = static_cast<uint16_t>(service_and_event);
  for (const auto& entry : g_state.schedule) {
    if (entry.first.second != sid) continue;
    for (const epgfake::Ev& e : entry.second) {
      if (e.event_id != eid) continue;
      epgfake::Deliver(e, storage, info);
      return 0;
    }
  }
  return 1;
}

// ---- broadcast time (as the base library converts it)
TTK_Result Corv_Ttk_Time_MJD_JTCtoDateTime(const uint8_t* b, AribDateTime* t) {
  // The usual conversion from a Modified Julian Day. For 60444, y is 124, a is 45291, m is 6 and
  // bb is 183, giving 2024, month 5, day 14. January and February come out as m 14 and 15 of the
  // year before, which k corrects.
  if (!b || !t) return 1501;
  auto dec = [](uint8_t v) { return static_cast<uint8_t>(((v >> 4) & 0x0F) * 10 + (v & 0x0F)); };
  const int mjd = (b[0] << 8) | b[1];
  const int y = static_cast<int>((mjd - 15078.2) / 365.25);
  const int a = static_cast<int>(y * 365.25);
  const int m = static_cast<int>((mjd - 14956.1 - a) / 30.6001);
  const int bb = static_cast<int>(m * 30.6001);
  const int k = (m == 14 || m == 15) ? 1 : 0;
  t->year = static_cast<uint16_t>(y + 1900 + k);
  t->month = static_cast<uint8_t>(m - 1 - 12 * k);
  t->day = static_cast<uint8_t>(mjd - 14956 - a - bb);
  t->week = static_cast<uint8_t>(((mjd + 2) % 7) + 1);
  t->hour = dec(b[2]);
  t->min = dec(b[3]);
  t->sec = dec(b[4]);
  return 0;
}
// Fills only hour, minute and second; the date fields keep what they held. Undefined 0xFF bytes
// decode to 165, beyond any real hour or minute.
TTK_Result Corv_Ttk_Time_DurationtoDateTime(const uint8_t* b, AribDateTime* t) {
  if (!b || !t) return 1501;
  auto dec = [](uint8_t v) { return static_cast<uint8_t>(((v >> 4) & 0x0F) * 10 + (v & 0x0F)); };
  t->hour = dec(b[0]);
  t->min = dec(b[1]);
  t->sec = dec(b[2]);
  return 0;
}

// ---- network, channels, lists
uint32_t Corv_Ttk_SYS_Get_Arib_Network(uint32_t* network) {
  if (!network) return 1501;
  *network = g_state.network;
  return 0;
}
uint32_t Corv_Ttk_SYS_GetCurrentCSPath(uint32_t* path) {
  if (!path) return 1501;
  *path = g_state.cs_path;
  return 0;
}
uint32_t Corv_Ttk_Chan_GetCurrentChan(uint32_t, TTK_ChanStruct* chan) {
  if (!chan) return 1501;
  if (!g_state.has_current) return 7;
  *chan = g_state.current;
  return 0;
}
uint32_t Corv_Ttk_Chan_GetDefaultChannel(uint32_t, uint32_t, TTK_ChanStruct* chan) {
  if (!chan) return 1501;
  if (!g_state.has_default) return 1;
  *chan = g_state.default_chan;
  return 0;
}
// The service id of the current or the default record (by its three-digit number).
uint32_t Corv_Ttk_Get_ServiceID(TTK_ChanStruct* chan, uint16_t* sid) {
  if (!chan || !sid) return 1501;
  // The default record is tried first and must match in number and service type. Requiring a
  // non-zero default_sid keeps an unset default from matching.
  if (chan->chan_3digit_num == g_state.default_chan.chan_3digit_num && g_state.default_sid != 0 &&
      chan->serviceType == g_state.default_chan.serviceType) {
    *sid = g_state.default_sid;
    return 0;
  }
  if (chan->chan_3digit_num == g_state.current.chan_3digit_num) {
    *sid = g_state.current_sid;
    return 0;
  }
  // Numbers that are neither default nor current are looked up in the map that OpenAirPage fills.
  auto it = g_state.three_digit.find(chan->chan_3digit_num);
  if (it == g_state.three_digit.end()) return 1;
  *sid = it->second;
  return 0;
}
uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size, uint32_t* count) {
  if (!records || !count) return 1501;
  // `size` is in bytes, so it is converted to whole records. A longer list is cut to that room,
  // and the count reports the records written.
  const size_t room = size / sizeof(ServiceListInfo);
  const size_t n = std::min(room, g_state.air_list.size());
  std::copy_n(g_state.air_list.begin(), n, records);
  *count = static_cast<uint32_t>(g_state.air_list.size() > room ? room : n);
  return 0;
}
uint32_t Corv_Ttk_Chan_Get_SatServices(uint32_t network, uint32_t service_type, AribSatService* buffer,
                                       uint32_t* count) {
  if (!buffer || !count || network < 1 || network > 2) return 1501;
  uint32_t n = 0;
  for (const AribSatService& s : g_state.sat_list[network]) {
    // A service type of 0xEE turns the filter off. `count` gives the room on entry and the number
    // written on return.
    if (service_type != 0xEE && s.servicetype != service_type) continue;
    if (n >= *count) break;
    buffer[n++] = s;
  }
  *count = n;
  return 0;
}
uint32_t Corv_Ttk_Chan_Get_ServicesBy3DigitNum(uint32_t network, uint16_t number, TTK_ChanStruct* chans,
                                               uint32_t* room) {
  if (!chans || !room) return 1501;
  // Only network 0 has three-digit numbers here. A failed look-up also sets `room` to 0, so the
  // caller sees an empty result in both places.
  if (network != 0 || g_state.three_digit.count(number) == 0 || *room == 0) {
    *room = 0;
    return 23;
  }
  chans[0] = epgfake::Chan(4, 1, number);
  *room = 1;
  return 0;
}
uint32_t Corv_Ttk_Booking_GetEvent(TTK_BookRecord* records, uint8_t* count) {
  if (!records || !count) return 1501;
  // The call is given no buffer size, so at most TTK_MAX_BOOKINGS records are written.
  const size_t n = std::min<size_t>(g_state.bookings.size(), TTK_MAX_BOOKINGS);
  std::copy_n(g_state.bookings.begin(), n, records);
  *count = static_cast<uint8_t>(g_state.bookings.size());
  return 0;
}

// ---- the input source (what application control's fake asks)
TVInputSrcID Corv_Ttk_Input_GetCurSrcID(uint32_t) {
  // The source is derived from the network, so the two cannot disagree. The ids must match those
  // the checks below accept.
  return g_state.network == 0 ? 113 : g_state.network == 1 ? 154 : 155;
}
// Reports success without switching anything: the source changes only when a test sets the
// network.
TTK_Result Corv_Ttk_Input_SetSrcByID(uint32_t, TVInputSrcID) { return 0; }
uint32_t Corv_Ttk_Input_IsTVID(TVInputSrcID id) { return id == 111 || id == 113 || id == 154 || id == 155; }
uint32_t Corv_Ttk_Input_IsDTVID(TVInputSrcID id) { return id == 113 || id == 154 || id == 155; }
uint32_t Corv_Ttk_Input_IsATVID(TVInputSrcID id) { return id == 111; }
uint32_t Corv_Ttk_Input_IsAirDigitalTVID(TVInputSrcID id) { return id == 113; }
uint32_t Corv_Ttk_Chan_Get_ChanByRctlID(uint32_t, uint32_t, TTK_ChanStruct*) { return 1; }

}  // extern "C"
