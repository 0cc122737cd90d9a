// What the digital-table tests script and record of the channel layer's neighbours: the
// selection manager's service list, the viewer's area, the satellite database and its scan, the
// tuner table's lock, the EPG engine's event-group check and the channel change's steps.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "corv_aribsat.h"
#include "corv_base.h"

namespace chanphy {

struct World {
  // The terrestrial service list (fetched by the table build, searched by the key decision).
  std::vector<ServiceListInfo> service_list;
  uint32_t get_list_result = 0;
  uint32_t list_group_count = 100;  // records the selection manager's list has room for
  uint16_t area_code = 0;
  // The satellite database per network (0 BS, 1 CS), its answers and the transponders that lock.
  std::vector<AribSatServiceSummary> sat_services[2];
  int sat_get_result[2] = {0, 0};
  std::set<uint32_t> locked;  // physical channels
  uint32_t dmx_path_result = 0;
  std::vector<int> scan_results;  // per scan call, in order; 0 once they run out
  int cancel_result = ARIB_SAT_CANCEL_EARLY;
  // Run inside a scan call (on the scanning thread) before it answers, and inside the satellite
  // cancel (on the cancelling thread).
  std::function<void()> during_scan;
  std::function<void()> on_cancel;
};

World& Scripted();
// Clears the script and the calls.
void Reset();
// Calls in order, one line each ("Scan 1 3 0 1", "SaveBSCS 8", "AfterChange 0", ...).
std::vector<std::string> Calls();
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Points pVDL at a tuner table that tunes, locks as scripted and sets the demultiplexer path.
void InstallTuner();
void RemoveTuner();

}  // namespace chanphy
