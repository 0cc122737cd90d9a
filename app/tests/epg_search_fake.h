// What the guide's detail and search tests add to the guide's fakes (epg_guide_fake.h): the
// toolkit's genre search (Corv_Ttk_Arib_GetEitSEvent) answering from a scripted list of hits with
// every request recorded, and the channel record's TS and original network ids. Tests call
// epgsearchfake::Reset() after epgfake::Reset(). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "APP_epg.h"

namespace epgsearchfake {

struct Hit {
  int major;
  int minor;
  SiSEvent hit;
};

struct Request {
  int major;
  int minor;
  int capacity;
  uint32_t type;
};

struct State {
  std::vector<Hit> hits;           // in the order the index hands them over
  std::vector<Request> requests;   // every genre search, as asked
  uint16_t current_network_id = 0x7FE0;  // Corv_Ttk_Get_OriNetWorkID of any record
  uint16_t current_ts_id = 0x7FE0;       // Corv_Ttk_Get_TSID of any record
};

State& S();
void Reset();

// A hit of genre (major, minor): the event's ids and its start (MJD, BCD hour and minute as the
// index keeps them; the MJD's high byte in start_mjd_high).
SiSEvent MakeHit(uint16_t original_network_id, uint16_t service_id, uint16_t event_id, int year, int month, int day,
                 int hour, int minute);
void AddHit(int major, int minor, const SiSEvent& hit);

}  // namespace epgsearchfake
