// Recording fakes for the tuner and restore tests: the channel module's tunes, lookups and default
// content, the caption decoder's start, the EPG engine's relay check, data broadcasting's power-on
// step, the display layer's wait and a tuner and switch table. Calls go to ttkfake::Calls().
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "VDL.h"
#include "corv_ttk.h"
#include "ttk_neighbours.h"

namespace tunerfake {

// What the fakes answer. A fresh Script{} finds nothing and succeeds everywhere else.
struct Script {
  uint32_t air_tune_result = 0;
  uint32_t sat_tune_result = 0;
  // Analog lookup by physical channel: found with this table index when set.
  bool atv_found = false;
  uint32_t atv_index = 0;
  // Last and default channels of a source id.
  std::map<uint32_t, TTK_ChanStruct> latest;
  std::map<uint32_t, TTK_ChanStruct> defaults;
  uint32_t default_missing_status = 7;
  // The parental rating of the current programme: none when rating_result is nonzero.
  uint32_t rating_result = 1;
  uint32_t rating_source = 0;
  uint32_t rating_version = 0;
  uint16_t caption_pid = 8191;
  uint16_t superimpose_pid = 8191;
  uint32_t content_result = 0;
  std::vector<TTK_DefaultContentEntry> content;  // more than 15 are reported as they are
  uint32_t pcr_result = 0;
  // The display layer's tuner: results of the tunes and of the state query, the strength it reports.
  uint32_t by_chan_result = 0;
  uint32_t by_freq_result = 0;
  uint32_t state_result = 0;
  int32_t strength = 0;
  uint32_t scan_mode_result = 0;
  uint32_t dmx_path_result = 0;
  uint32_t select_source_result = 0;
  // The request word the state query saw last.
  uint8_t state_request = 0;
};
Script& Scripted();
// A channel record with the fields these tests look at; the rest zero.
TTK_ChanStruct Chan(uint32_t type, uint32_t index, uint32_t service_type = 1, uint16_t number = 0, uint8_t branch = 0,
                    uint16_t tsid = 0);
// Points pVDL at the recording tuner and switch tables.
void InstallDisplayLayer();

}  // namespace tunerfake
