// What the guide's loading, basic-information and start-up tests add to the fake of the toolkit's EIT
// getters (epg_eit_fake.h) and the channel double (toolkit_double.h): events by id (found among
// the fake's schedule sections), the toolkit's booking store, and helpers that place events by their
// date and open a terrestrial page. Times are Japan time; the clock is application control's fake's.
// Tests call epgfake::Reset() first (it resets both fakes, the double and application control's fake).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "APP_epg.h"
#include "epg_eit_fake.h"
#include "toolkit_double.h"

namespace epgfake {

using Ev = epgtk::Event;

// The physical channel of every terrestrial service of OpenAirPage (the schedule sections' key).
constexpr uint16_t kPhy = 27;

struct State {
  // The toolkit's booking store: Corv_Ttk_Booking_GetEvent copies at most 10 and reports the size;
  // Corv_Ttk_Booking_SetEvent keeps the toolkit's rules (start order, at most 10: 1, a booking of the
  // same start: 18; a cancel removes the booking of the record's start, none: 1).
  std::vector<TTK_BookRecord> bookings;
  int booking_changes = 0;               // Corv_Ttk_Booking_SetEvent calls that changed the store
  int event_reads = 0;                   // Corv_Ttk_Arib_GetEitEvent calls
};
State& S();
void Reset();

// An event of a service from a date and time, lasting `duration` minutes (-1: undefined); year 0:
// an undefined start. The name defaults to "ev<id>".
Ev At(uint16_t sid, uint16_t eid, int year, int month, int day, int hour, int minute, int duration,
      const std::string& name = "");
// Puts the event into the schedule section of its date and 3-hour slot (day 1 the clock's date) of
// a network (0 terrestrial on kPhy, 1 BS and 2 CS on TS 0).
void AddSchedule(uint32_t network, const Ev& ev);
// The present and following events of a service (either may be absent).
void SetPf(uint16_t sid, const std::optional<Ev>& present, const std::optional<Ev>& following);

// Minutes since 2000-01-01 00:00 (computed apart from the time base).
int32_t Unimin(int year, int month, int day, int hour, int minute);
// Sets the clock.
void SetNow(int year, int month, int day, int hour, int minute);
// Opens a terrestrial page of the services (three-digit numbers 11, 12, ... in list order) on the
// service `first` with EPG_InitpageEPG: its result.
int OpenAirPage(const std::vector<uint16_t>& sids, uint16_t first, int rows, int hours);
// A terrestrial list record of the toolkit's service list.
ServiceListInfo AirService(uint16_t sid, uint16_t number, uint16_t network_id = 0x7FE0, uint16_t type = 1);
// A row as "id@hhmm-hhmm" texts of its events (empty events as "-@hhmm-hhmm").
std::vector<std::string> Row(int row);
// The row's events with an event id.
std::vector<std::string> Programmes(int row);

}  // namespace epgfake
