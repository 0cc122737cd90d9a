// Recording fakes of the software download's and the background checks' neighbours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corv_ttk.h"
#include "ttk_internal.h"

namespace dlfake {

struct Script {
  uint32_t sdtt_start_result = 0;
  uint32_t sdtt_stop_result = 1;
  uint32_t choose_ts_result = 0;
  TTK_DLTsInfo chosen_ts{0x7FE1, 0x7FE1, 0x0400};
  uint32_t engineering_result = 0;
  TTK_ChanStruct current_chan{};  // the main window's current channel
  // The display layer: the main window's signal information and the tuner's state.
  uint32_t signal_result = 0;
  uint32_t signal_code = 0;
  uint32_t signal_second = 0;
  uint32_t signal_aspect = 0;
  uint32_t state_result = 0;
  int32_t strength = 0;
  int32_t cn = 0;
};
// Points pVDL at the recording video and tuner tables.
void InstallDisplayLayer();
void RemoveDisplayLayer();
Script& Scripted();

// Calls in order ("SdttStart 12 34", "SdttStop", "SetSrc 0 113", "EngTune 1024", ...).
std::vector<std::string> Calls();
// Reasons raised to the application: (reason, first word of the record).
std::vector<std::pair<uint32_t, uint32_t>> Reasons();
// The full records of the reasons raised.
std::vector<TTK_UIParam> Params();
void Reset();
// Installs the recording application callback (once per process).
void InstallCallback();
// The recording stops of the SDTT analysis and the carousel filters (ttk::SetDownloadStops).
extern const ttk::DownloadStops kStops;

}  // namespace dlfake
