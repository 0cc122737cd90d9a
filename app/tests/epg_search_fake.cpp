/*
 * Answers the toolkit's genre search from hits a test has scripted, and the channel record's two
 * ids from plain settings. Everything sits in one State: tests fill it through AddHit() and S(),
 * and the extern "C" functions read it when the search code calls them. A search with valid
 * pointers is recorded before its hits are filtered, so a request that finds nothing can still be
 * checked. Reset() assigns a fresh State, which drops hits and requests together.
 */
#include "epg_search_fake.h"

#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "epg_eit_fake.h"

namespace epgsearchfake {

namespace {
State g_state;
}  // namespace

State& S() { return g_state; }
void Reset() { g_state = State(); }

SiSEvent MakeHit(uint16_t original_network_id, uint16_t service_id, uint16_t event_id, int year, int month, int day,
                 int hour, int minute) {
  uint8_t start[5];
  epgtk::StartBytes(year, month, day, hour, minute, start);
  SiSEvent h{};
  h.original_network_id = original_network_id;
  h.service_id = service_id;
  h.event_id = event_id;
  h.kind = 1;
  h.start_mjd_high = start[0];
  // The first of the five bytes went to start_mjd_high, so start_time[0] holds the MJD's low byte.
  for (int i = 0; i < 4; ++i) h.start_time[i] = start[1 + i];
  return h;
}

void AddHit(int major, int minor, const SiSEvent& hit) { g_state.hits.push_back({major, minor, hit}); }

}  // namespace epgsearchfake

extern "C" {

// The toolkit's genre search over the scripted hits: type 0 keeps terrestrial hits, 1 BS (original
// network 4), 2 / 4 / 8 CS (6 and 7), 5 all, any other none; at most *count.
uint32_t Corv_Ttk_Arib_GetEitSEvent(int large_genre, int middle_genre, SiSEvent* entries, int* count, uint32_t type) {
  if (!entries || !count) return 1501;
  epgsearchfake::State& s = epgsearchfake::g_state;
  s.requests.push_back({large_genre, middle_genre, *count, type});
  // Read before *count is overwritten below with the number of entries written; with a room of 0
  // nothing is written and *count becomes 0.
  const int room = *count;
  int n = 0;
  for (const epgsearchfake::Hit& h : s.hits) {
    if (h.major != large_genre || h.minor != middle_genre) continue;
    const uint16_t onid = h.hit.original_network_id;
    const bool cs = onid == 6 || onid == 7;
    const bool keep = type == 5 || (type == 0 && onid != 4 && !cs) || (type == 1 && onid == 4) ||
                      ((type == 2 || type == 4 || type == 8) && cs);
    if (!keep) continue;
    if (n >= room) break;
    entries[n++] = h.hit;
  }
  *count = n;
  return 0;
}

uint32_t Corv_Ttk_Get_TSID(TTK_ChanStruct* chan, uint16_t* ts_id) {
  if (!chan || !ts_id) return 25;
  *ts_id = epgsearchfake::g_state.current_ts_id;
  return 0;
}

uint32_t Corv_Ttk_Get_OriNetWorkID(TTK_ChanStruct* chan, uint16_t* network_id) {
  if (!chan || !network_id) return 25;
  *network_id = epgsearchfake::g_state.current_network_id;
  return 0;
}

}  // extern "C"
