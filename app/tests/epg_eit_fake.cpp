/*
 * Answers the toolkit's schedule and present/following calls from one scripted state, so guide
 * code can run without a broadcast. A test fills that state with events; Build turns an event into
 * storage bytes and a header each time a getter hands it out, so a change to the script shows in
 * the next answer. The schedule getters share one search and a cursor per section, which carries a
 * walk from call to call. The present/following getters look for the service's own entry first and
 * then fall back to shared data. The time conversions at the end undo the byte layout that
 * StartBytes and Build write.
 */
#include "epg_eit_fake.h"

#include <cstring>
#include <map>
#include <optional>
#include <tuple>

#include "corv_epg.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "platform/calendar.h"

namespace epgtk {
namespace {

State g_state;
// The walk position of each section: the index of the event handed out last.
std::map<const Section*, size_t> g_cursor;

// Added to a day count from 1970-01-01 to get an MJD, and subtracted again in the reverse
// conversion; both directions must use the same value.
constexpr int64_t kMjdOf1970 = 40587;

// Holds for 0 to 99: 59 gives (5 << 4) | 9 = 0x59. FromBcd does not check its digits, so an
// undefined 0xFF byte comes back as 15 * 10 + 15 = 165.
uint8_t Bcd(int v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Copies in host byte order, unlike the MJD in StartBytes, which is big-endian. memcpy also keeps
// odd offsets legal.
void PutU16(std::vector<uint8_t>& s, size_t at, uint16_t v) { std::memcpy(&s[at], &v, 2); }

}  // namespace

State& S() { return g_state; }

// The cursors must go together with the state, because their keys are addresses inside the old
// sections vector. The state object itself stays in place, so a reference from S() remains valid.
void Reset() {
  g_state = State();
  g_cursor.clear();
}

// Example: 2024-05-14 12:00 is day 19857 from 1970, so MJD 60444 = 0xEC1C, and the bytes are EC 1C
// 12 00 00. Seconds are always 0.
void StartBytes(int year, int month, int day, int hour, int minute, uint8_t out[5]) {
  const int64_t mjd = plat::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kMjdOf1970;
  out[0] = static_cast<uint8_t>(mjd >> 8);
  out[1] = static_cast<uint8_t>(mjd);
  out[2] = Bcd(hour);
  out[3] = Bcd(minute);
  out[4] = 0;
}

// Lays the kinds one after another in a fixed order. A kind the event lacks takes no space and
// keeps a zero count and size in the header, so a reader finds a kind by adding up the sizes
// before it. Changing the order here moves the offset of everything behind it.
Built Build(const Event& e) {
  Built b;
  b.storage.assign(EPG_STORAGE_SIZE, 0);
  std::memset(&b.header, 0, sizeof b.header);
  b.header.service_id = e.service_id;
  size_t at = 0;
  // Reserves count items at the current end, records count and byte size in the header pair, and
  // returns the offset where the block starts. The storage was zeroed beforehand, so fields not
  // written afterwards read as 0.
  auto block = [&](EpgItemCount& pair, unsigned count, unsigned item_size) {
    pair.data_num = static_cast<uint8_t>(count);
    pair.data_size = count * item_size;
    const size_t start = at;
    at += pair.data_size;
    return start;
  };
  size_t p = block(b.header.event_info, 1, EPG_EVENT_INFO_SIZE);
  PutU16(b.storage, p + EPG_EI_SERVICE_ID, e.service_id);
  PutU16(b.storage, p + EPG_EI_EVENT_ID, e.event_id);
  if (e.undefined_start)
    std::memset(&b.storage[p + EPG_EI_START_TIME], 0xFF, 5);
  else
    StartBytes(e.year, e.month, e.day, e.hour, e.minute, &b.storage[p + EPG_EI_START_TIME]);
  if (e.undefined_duration) {
    std::memset(&b.storage[p + EPG_EI_DURATION], 0xFF, 3);
  } else {
    b.storage[p + EPG_EI_DURATION] = Bcd(e.duration_hours);
    b.storage[p + EPG_EI_DURATION + 1] = Bcd(e.duration_minutes);
  }
  // The length bytes are written uncut while the copies stop at 96 and 192 bytes. A 250-character
  // text therefore gets length 250 with 192 bytes behind it, which lets a test check that the
  // reader does its own cutting.
  if (e.has_short) {
    p = block(b.header.short_event, 1, EPG_SHORT_EVENT_SIZE);
    b.storage[p + EPG_SE_NAME_LEN] = static_cast<uint8_t>(e.name_length >= 0 ? e.name_length : e.name.size());
    std::memcpy(&b.storage[p + EPG_SE_NAME], e.name.data(), e.name.size() < 96 ? e.name.size() : 96);
    b.storage[p + EPG_SE_TEXT_LEN] = static_cast<uint8_t>(e.text.size());
    std::memcpy(&b.storage[p + EPG_SE_TEXT], e.text.data(), e.text.size() < 192 ? e.text.size() : 192);
  }
  // Descriptors are numbered from 0 and each carries the last number: two of them give 0 of 1 and
  // 1 of 1.
  if (!e.extended.empty()) {
    p = block(b.header.extended_event, static_cast<unsigned>(e.extended.size()), EPG_EXTENDED_EVENT_SIZE);
    for (size_t i = 0; i < e.extended.size(); i++) {
      const size_t q = p + i * EPG_EXTENDED_EVENT_SIZE;
      b.storage[q + EPG_EE_NUMBER] = static_cast<uint8_t>(i);
      b.storage[q + EPG_EE_LAST_NUMBER] = static_cast<uint8_t>(e.extended.size() - 1);
      b.storage[q + EPG_EE_LENGTH_OF_ITEMS] = static_cast<uint8_t>(e.extended[i].size());
      std::memcpy(&b.storage[q + EPG_EE_ITEMS], e.extended[i].data(), e.extended[i].size());
    }
  }
  // A group type without entries still produces a block, with count 0. The count byte is the full
  // list size even when the copy stops at EPG_EG_MAX_ENTRIES. Each entry must hold four values, 8
  // bytes in all.
  if (!e.group.empty() || e.group_type) {
    p = block(b.header.event_group, 1, EPG_EVENT_GROUP_SIZE);
    b.storage[p + EPG_EG_TYPE] = e.group_type;
    b.storage[p + EPG_EG_COUNT] = static_cast<uint8_t>(e.group.size());
    for (size_t i = 0; i < e.group.size() && i < EPG_EG_MAX_ENTRIES; i++)
      for (size_t k = 0; k < 4; k++) PutU16(b.storage, p + EPG_EG_ENTRIES + i * 8 + k * 2, e.group[i][k]);
  }
  if (e.has_content) {
    p = block(b.header.content, 1, EPG_CONTENT_SIZE);
    b.storage[p + EPG_CT_COUNT] = 1;
    std::memcpy(&b.storage[p + EPG_CT_ENTRIES], e.genre, 4);
  }
  if (e.has_video) {
    p = block(b.header.video_component, 1, EPG_VIDEO_COMPONENT_SIZE);
    b.storage[p + EPG_VC_TYPE] = e.video;
  }
  // Components differ by type and tag so that tests can tell them apart: the first gets type 1 and
  // tag 0x10, the second type 2 and tag 0x11.
  if (e.audio > 0) {
    p = block(b.header.audio_component, static_cast<unsigned>(e.audio), EPG_AUDIO_COMPONENT_SIZE);
    for (int i = 0; i < e.audio; i++) {
      const size_t q = p + static_cast<size_t>(i) * EPG_AUDIO_COMPONENT_SIZE;
      b.storage[q + EPG_AC_TYPE] = static_cast<uint8_t>(i + 1);
      b.storage[q + EPG_AC_TAG] = static_cast<uint8_t>(0x10 + i);
      b.storage[q + EPG_AC_SAMPLING] = 7;
      std::memcpy(&b.storage[q + EPG_AC_LANG], "jpn", 3);
      std::memcpy(&b.storage[q + EPG_AC_LANG2], "eng", 3);
    }
  }
  // The bytes in use, not the size of the storage, which stays EPG_STORAGE_SIZE.
  b.header.total_size = static_cast<uint32_t>(at);
  return b;
}

// Events keep the order in which they were added, and a walk hands them out in that order. A new
// section has data_service false, so the data getter finds it only once a test sets that flag. Add
// all sections before a walk begins: growing the vector can move them, and the cursors are keyed
// by address.
void Add(uint32_t network, uint16_t chan_or_ts, int day, int hour, const Event& e) {
  for (Section& s : g_state.sections) {
    if (s.network == network && s.chan_or_ts == chan_or_ts && s.service_id == e.service_id && s.day == day &&
        s.hour == hour) {
      s.events.push_back(e);
      return;
    }
  }
  Section s;
  s.network = network;
  s.chan_or_ts = chan_or_ts;
  s.service_id = e.service_id;
  s.day = day;
  s.hour = hour;
  s.events.push_back(e);
  g_state.sections.push_back(s);
}

namespace {

uint32_t Schedule(bool data, uint32_t network, uint8_t* storage, uint16_t chan_or_ts, uint16_t service_id,
                  int16_t* day, int16_t* g_time, uint8_t* continue_flag, uint8_t* header) {
  // Recorded before the error check and before the position is rewritten, so the log shows what
  // was asked, including calls that fail.
  g_state.requests.push_back({network, chan_or_ts, service_id, *day, *g_time, data});
  if (g_state.schedule_error) return g_state.schedule_error;
  int d = *day;
  int h = *g_time;
  const Section* found = nullptr;
  // Steps back slot by slot: a request for day 2 hour 3 with a section only at day 1 hour 18 tries
  // 2/3, 2/0, 1/21 and 1/18. The hour asked for must be a multiple of 3, or the steps pass between
  // the slots of that day.
  while (d >= 1 && !found) {
    for (const Section& s : g_state.sections)
      if (s.network == network && s.chan_or_ts == chan_or_ts && s.service_id == service_id && s.day == d &&
          s.hour == h && s.data_service == data)
        found = &s;
    if (found) break;
    h -= 3;
    if (h < 0) {
      h = 21;
      d--;
    }
  }
  if (!found || found->events.empty()) {
    *continue_flag = 0;
    return 1;
  }
  *day = static_cast<int16_t>(d);
  *g_time = static_cast<int16_t>(h);
  // A zero flag starts at the first event; otherwise the event after the last one handed out
  // follows. With three events the caller passes 0, 1, 1, receives events 0, 1, 2 and gets back
  // flags 1, 1, 0. To continue, it must pass the position written back, so that the same section
  // is found.
  size_t idx = *continue_flag ? g_cursor[found] + 1 : 0;
  // Wraps past the last event to the first, so a caller's own loop limit can be tested. The
  // section is known to be non-empty here, so the modulo is defined.
  if (g_state.endless) idx %= found->events.size();
  if (idx >= found->events.size()) {
    *continue_flag = 0;
    return 1;
  }
  g_cursor[found] = idx;
  const Built b = Build(found->events[idx]);
  // Copies the whole area whatever the event uses, so the caller's buffer must hold
  // EPG_STORAGE_SIZE bytes.
  std::memcpy(storage, b.storage.data(), EPG_STORAGE_SIZE);
  std::memcpy(header, &b.header, sizeof b.header);
  *continue_flag = (g_state.endless || idx + 1 < found->events.size()) ? 1 : 0;
  return 0;
}

// ---- present/following by service: true when the service's data answers the call (*result then
// the call's result).
bool PfCopyOfService(uint16_t service_id, bool following, uint8_t* storage, uint32_t* size, uint32_t* result) {
  auto it = g_state.pf_by_service.find(service_id);
  if (it == g_state.pf_by_service.end()) {
    // False sends the caller on to the shared data and leaves *result untouched. With
    // pf_per_service set, an unlisted service answers 1 instead.
    if (!g_state.pf_per_service) return false;
    *result = 1;
    return true;
  }
  const std::optional<Event>& e = following ? it->second.second : it->second.first;
  if (!e) {
    *result = 1;
    return true;
  }
  const Built b = Build(*e);
  // *size is the buffer's capacity on entry and the number of bytes copied on success; when the
  // result is 1 it is unchanged.
  const size_t n = b.storage.size() < *size ? b.storage.size() : *size;
  std::memcpy(storage, b.storage.data(), n);
  *size = static_cast<uint32_t>(n);
  *result = 0;
  return true;
}

bool PfPairOfService(uint16_t service_id, uint8_t* info, uint32_t* result) {
  auto it = g_state.pf_by_service.find(service_id);
  if (it == g_state.pf_by_service.end()) {
    if (!g_state.pf_per_service) return false;
    *result = 1;
    return true;
  }
  // Present goes to index 0 and following to index 1. A missing event leaves a zeroed header and
  // the result is still 0, whereas the copy getter answers 1 for it.
  EpgEvent pair[2];
  std::memset(pair, 0, sizeof pair);
  if (it->second.first) pair[0] = Build(*it->second.first).header;
  if (it->second.second) pair[1] = Build(*it->second.second).header;
  std::memcpy(info, pair, sizeof pair);
  *result = 0;
  return true;
}

}  // namespace
}  // namespace epgtk

namespace epgtk {
// Both p/f getters answer alike: the scripted result, else the service's own p/f copy, else the
// page's p/f storage cut to the caller's size.
static uint32_t AnswerPf(uint16_t service_id, uint8_t present_select, uint8_t follow_select, uint8_t* storage,
                              uint32_t* size) {
  State& s = S();
  if (s.pf_result) return s.pf_result;
  uint32_t by_service = 0;
  if (PfCopyOfService(service_id, follow_select == 1 && present_select == 0, storage, size, &by_service))
    return by_service;
  // The shared copy ignores both selectors. If no test filled it, the storage is empty: nothing is
  // copied, *size becomes 0 and the call still succeeds.
  const size_t n = s.pf.storage.size() < *size ? s.pf.storage.size() : *size;
  if (n) std::memcpy(storage, s.pf.storage.data(), n);
  *size = static_cast<uint32_t>(n);
  return 0;
}
}  // namespace epgtk

extern "C" {

uint32_t Corv_Ttk_Arib_GetTVService(uint32_t network, uint8_t* storage, uint16_t chan_or_ts, uint16_t service_id,
                                    int16_t* day, int16_t* g_time, int8_t, uint8_t* continue_flag, uint8_t* header) {
  return epgtk::Schedule(false, network, storage, chan_or_ts, service_id, day, g_time, continue_flag, header);
}

uint32_t Corv_Ttk_Arib_GetDataService(uint32_t network, uint8_t* storage, uint16_t chan_or_ts, uint16_t service_id,
                                      int16_t* day, int16_t* g_time, int8_t, uint8_t* continue_flag,
                                      uint8_t* header) {
  return epgtk::Schedule(true, network, storage, chan_or_ts, service_id, day, g_time, continue_flag, header);
}

uint32_t Corv_Ttk_Arib_GetEitpf(uint8_t* storage, uint32_t* size, uint16_t service_id, uint8_t present_select,
                                uint8_t follow_select) {
  // Logged before answering, so failing calls count too. Service 0x400 asked for its present event
  // reads "GetEitpf(1024,1,0)".
  epgtk::State& s = epgtk::S();
  s.pf_calls.push_back("GetEitpf(" + std::to_string(service_id) + "," + std::to_string(present_select) + "," +
                       std::to_string(follow_select) + ")");
  return epgtk::AnswerPf(service_id, present_select, follow_select, storage, size);
}

uint32_t Corv_Ttk_Arib_GetBSCSEitpf(uint32_t network, uint8_t* storage, uint32_t* size, uint16_t ts_id,
                                    uint16_t service_id, uint8_t present_select, uint8_t follow_select) {
  // Network and ts_id appear only in the log; the answer depends on the service and the selectors.
  epgtk::State& s = epgtk::S();
  s.pf_calls.push_back("GetBSCSEitpf(" + std::to_string(network) + "," + std::to_string(ts_id) + "," +
                       std::to_string(service_id) + "," + std::to_string(present_select) + "," +
                       std::to_string(follow_select) + ")");
  return epgtk::AnswerPf(service_id, present_select, follow_select, storage, size);
}

// The scripted pf_result does not apply to the header getters. The buffer must hold two EpgEvent
// headers.
uint32_t Corv_Ttk_Arib_GetAirEITPfInfoSize(uint16_t, uint16_t service_id, uint8_t* info) {
  uint32_t by_service = 0;
  if (epgtk::PfPairOfService(service_id, info, &by_service)) return by_service;
  std::memcpy(info, epgtk::S().pf_pair, sizeof epgtk::S().pf_pair);
  return 0;
}

uint32_t Corv_Ttk_Arib_GetBSCSEITPfInfoSize(uint32_t, uint16_t, uint16_t service_id, uint8_t* info) {
  uint32_t by_service = 0;
  if (epgtk::PfPairOfService(service_id, info, &by_service)) return by_service;
  std::memcpy(info, epgtk::S().pf_pair, sizeof epgtk::S().pf_pair);
  return 0;
}

// The broadcast's MJD and BCD times, converted through the civil calendar.
TTK_Result Corv_Ttk_Time_MJD_JTCtoDateTime(const uint8_t* mjd_time, AribDateTime* t) {
  if (!mjd_time || !t) return TTK_ERR_NULL;
  const int64_t mjd = (mjd_time[0] << 8) | mjd_time[1];
  const plat::CivilDate c = plat::CivilFromDays(mjd - epgtk::kMjdOf1970);
  t->year = static_cast<uint16_t>(c.year);
  t->month = static_cast<uint8_t>(c.month);
  t->day = static_cast<uint8_t>(c.day);
  // Monday is 1 and Sunday 7: for MJD 60444, a Tuesday, 60446 % 7 = 1, plus 1 gives 2.
  t->week = static_cast<uint8_t>(((mjd + 2) % 7) + 1);
  t->hour = static_cast<uint8_t>(epgtk::FromBcd(mjd_time[2]));
  t->min = static_cast<uint8_t>(epgtk::FromBcd(mjd_time[3]));
  t->sec = static_cast<uint8_t>(epgtk::FromBcd(mjd_time[4]));
  return TTK_OK;
}

// Writes only hour, minute and second; the date fields keep what the caller had in them. An
// undefined duration of three 0xFF bytes is not rejected and gives 165 in each field.
TTK_Result Corv_Ttk_Time_DurationtoDateTime(const uint8_t* duration, AribDateTime* t) {
  if (!duration || !t) return TTK_ERR_NULL;
  t->hour = static_cast<uint8_t>(epgtk::FromBcd(duration[0]));
  t->min = static_cast<uint8_t>(epgtk::FromBcd(duration[1]));
  t->sec = static_cast<uint8_t>(epgtk::FromBcd(duration[2]));
  return TTK_OK;
}

}  // extern "C"
