// A scripted fake of the toolkit's EIT getters for the guide's tests: the schedule getters by network
// (Corv_Ttk_Arib_GetTVService / GetDataService), the present/following copy and its headers, and the
// broadcast time conversions. Events are built as the EPG engine hands them over: an EpgEvent header
// and the items in a storage area, kind after kind, in the host's order.
//
// Sections: a service's events of one (day, 3-hour slot). A request for a slot with no section steps
// back 3 hours at a time (to hour 21 of the day before) down to day 1 hour 0 and writes the position
// it answered from back, as the toolkit does; nothing found gives 1. Tests call epgtk::Reset() first.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "APP_epg_pf.h"

namespace epgtk {

struct Event {
  uint16_t service_id = 0;
  uint16_t event_id = 0;
  int year = 2026, month = 12, day = 16, hour = 10, minute = 0;
  int duration_hours = 1, duration_minutes = 0;
  bool undefined_start = false;     // start bytes all 0xFF
  bool undefined_duration = false;  // duration bytes all 0xFF
  std::string name;                 // name length byte = name.size() (may exceed 96)
  std::string text;
  int name_length = -1;             // >= 0: the length byte written instead of name.size()
  bool has_short = true;
  bool has_content = false;
  uint8_t genre[4] = {0, 0, 0, 0};
  uint8_t group_type = 0;
  std::vector<std::vector<uint16_t>> group;  // entries {onid, tsid, sid, eid}
  bool has_video = false;
  uint8_t video = 0;
  int audio = 0;  // audio components (component_type 1, 2, ...)
  // Extended descriptors: each the item bytes of one descriptor's loop.
  std::vector<std::string> extended;
};

// The storage bytes and header of one event, as the engine copies it.
struct Built {
  std::vector<uint8_t> storage;  // EPG_STORAGE_SIZE bytes
  EpgEvent header;
};
Built Build(const Event& e);

// The broadcast's 5 start bytes (MJD big-endian, BCD h m s) of a date-time.
void StartBytes(int year, int month, int day, int hour, int minute, uint8_t out[5]);

struct Section {
  uint32_t network = 0;  // the toolkit's network: 0 terrestrial, 1 BS, 2 CS
  uint16_t chan_or_ts = 0;
  uint16_t service_id = 0;
  int day = 1;   // 1 today
  int hour = 0;  // 0, 3, ... 21
  bool data_service = false;
  std::vector<Event> events;
};

struct Request {
  uint32_t network;
  uint16_t chan_or_ts;
  uint16_t service_id;
  int day;
  int hour;
  bool data_service;
};

struct State {
  std::vector<Section> sections;
  std::vector<Request> requests;  // every schedule call, as asked
  uint32_t schedule_error = 0;    // non-zero: every schedule call answers it
  bool endless = false;           // the continuation flag never drops
  // Present/following: the present event's copy and the two headers.
  Built pf;
  EpgEvent pf_pair[2] = {};
  uint32_t pf_result = 0;
  std::vector<std::string> pf_calls;
};

State& S();
void Reset();
// Adds an event to the section of (network, chan_or_ts, service, day, hour), making it if needed.
void Add(uint32_t network, uint16_t chan_or_ts, int day, int hour, const Event& e);

}  // namespace epgtk
