// A fake of what the programme guide calls of the toolkit: the schedule walks of the EIT store (one
// event a call, the real toolkit's step back over empty 3-hour slots), the present/following copy and
// its two headers, events by id, the broadcast time conversions, the channel and service lists, the
// three-digit look-up and the booking store; with the input source calls application control's fake
// (app_services_fake.cpp) asks of the toolkit.
//
// Events are described by their fields (Ev) and encoded as the EPG engine lays an event out: the
// 120-byte header and the items kind after kind in the host's order, the start time as broadcast
// (MJD, BCD). Times are Japan time; "today" is the fake's date, which also answers the clock through
// appsvc's state. Tests call epgfake::Reset() (which resets appsvc too). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "APP_epg.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace epgfake {

// One broadcast event.
struct Ev {
  uint16_t service_id = 0;
  uint16_t event_id = 0;
  int year = 2024, month = 1, day = 1, hour = 0, minute = 0;  // start; year 0: undefined (all 0xFF)
  int duration = 60;                                          // minutes; -1 undefined (all 0xFF)
  std::string name;
  std::string text;
  uint8_t group_type = 0;
  std::vector<EPG_GroupEvent> group;
  std::optional<std::array<uint8_t, 4>> genre;
  std::optional<uint8_t> video;
  std::vector<std::array<uint8_t, 12>> audio;
  std::vector<std::vector<uint8_t>> extended;  // each: the item loop of one extended descriptor
};

// An event as the EPG engine hands it over.
struct Encoded {
  EpgEvent header;
  std::vector<uint8_t> items;
};
Encoded Encode(const Ev& ev);

// Start time of an event at that date and time (unimin through the time base's formula).
Ev At(uint16_t sid, uint16_t eid, int year, int month, int day, int hour, int minute, int duration,
      const std::string& name = "");

struct State {
  // The clock (Japan time); also appsvc's `now`.
  AribDateTime now{2024, 5, 14, 2, 10, 40, 0};
  // The network the SI library is on (0, 1, 2) and the CS path.
  uint32_t network = 0;
  uint32_t cs_path = 0;
  // Schedules by network (0, 1, 2) and service: the events in start order.
  std::map<std::pair<uint32_t, uint16_t>, std::vector<Ev>> schedule;
  // Present/following by network (0, 1, 2) and service.
  std::map<std::pair<uint32_t, uint16_t>, std::pair<std::optional<Ev>, std::optional<Ev>>> pf;
  uint32_t pf_result = 0;       // non-zero: every p/f copy fails with it
  uint32_t pf_size_result = 0;  // non-zero: every header read fails with it
  // Channels and lists.
  bool has_current = true;
  TTK_ChanStruct current{};
  uint16_t current_sid = 0;
  bool has_default = true;
  TTK_ChanStruct default_chan{};
  uint16_t default_sid = 0;
  std::vector<ServiceListInfo> air_list;           // Corv_Ttk_Chan_GetServiceList_Arib
  std::vector<AribSatService> sat_list[3];         // Corv_Ttk_Chan_Get_SatServices by network
  std::map<uint16_t, uint16_t> three_digit;        // terrestrial table: number -> service id
  std::vector<TTK_BookRecord> bookings;            // the toolkit's booking store
  // Counters of the EIT reads.
  int schedule_reads = 0;
  int pf_reads = 0;
  int event_reads = 0;
  std::vector<std::string> calls;  // schedule reads as "sched(network,sid,day,hour)"
};

State& S();
void Reset();

// A terrestrial list record and a satellite service.
ServiceListInfo AirService(uint16_t sid, uint16_t number, uint16_t network_id = 0x7FE0, uint16_t type = 1);
AribSatService SatService(uint16_t sid, uint16_t onid, uint8_t type = 1, uint16_t ts_id = 0x4010);
// A channel record of a network's service.
TTK_ChanStruct Chan(uint32_t chan_type, uint32_t service_type, uint16_t number);
// Adds a schedule event (kept in start order).
void AddSchedule(uint32_t network, const Ev& ev);

// Minutes since 2000-01-01 00:00 (computed apart from the time base).
int32_t Unimin(int year, int month, int day, int hour, int minute);
// Sets the clock (the fake's and application control's).
void SetNow(int year, int month, int day, int hour, int minute);
// Opens a terrestrial page of the services (three-digit numbers 11, 12, ... in list order) on the
// service `first` with EPG_InitpageEPG: its result.
int OpenAirPage(const std::vector<uint16_t>& sids, uint16_t first, int rows, int hours);
// A row as "id@start-end" texts of its events (empty events as "-@start-end"), times as hhmm.
std::vector<std::string> Row(int row);
// The row's events with an event id, as "id@hhmm-hhmm".
std::vector<std::string> Programmes(int row);

}  // namespace epgfake
