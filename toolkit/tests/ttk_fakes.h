// Recording fakes of the toolkit's neighbours (channel module, stores of the broadcast stack).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "corv_ttk.h"

namespace ttkfake {

// Calls in order, one line each ("SetCurrentChan 9 4", "Sem_CleanFlash", ...).
std::vector<std::string> Calls();
void Reset();
// The CS path the toolkit last set, -2 when none was set.
int LastCsPath();
// Records the CS path set (the channel-layer fakes do).
void SetLastCsPath(int path);

}  // namespace ttkfake

// ---------------------------------------------------------------- input sources, A/V, service lists
#include <cstdint>

#include "ttk_neighbours.h"

namespace ttkfake {

// What the neighbours of the source switch, the A/V module and the service-list agreement answer.
// A fresh Script{} answers success everywhere with empty lists.
struct Script {
  Corv_Streamhub_InfoCallback info_callback = nullptr;  // the last one installed
  uint32_t dmx_path_result = 0;
  uint32_t select_source_result = 0;
  int start_video_result = 0;
  int start_audio_result = 0;
  int stop_audio_result = 0;
  int dual_mono_result = 0;
  int pause_result = 0;
  // The video format read: fails this many times first, then gives `format`.
  int format_failures = 0;
  MpegFormat format{};
  std::vector<uint64_t> format_reads_ms;  // monotonic time of each read
  // The current PMT's components.
  uint32_t component_result = 0;
  std::vector<TTK_ComponentEntry> components;
  // The terrestrial service list and the satellite services (index 0 BS, 1 CS).
  uint32_t load_service_list_result = 0;
  uint32_t get_service_list_result = 0;
  std::vector<ServiceListInfo> service_list;
  uint32_t load_bscs_result[2] = {0, 0};
  int sat_query_result[2] = {0, 0};
  std::vector<uint16_t> sat_service_ids[2];
  uint32_t cs_path = 0;
  // The A/V core's stop shuts the section filters down, as the real one does when its start
  // brought them up.
  bool exit_stops_section_filters = false;
};
Script& Scripted();
// Points pVDL at recording tuner, switch and video tables.
void InstallDisplayLayer();
void RemoveDisplayLayer();

}  // namespace ttkfake

// ---------------------------------------------------------------- tuner control, power-on restore
namespace ttkfake {

// Adds a line to the calls, for the fakes that test programs bring of their own.
void AppendCall(const std::string& line);

}  // namespace ttkfake

// ---------------------------------------------------------------- channel layer
namespace ttkfake {

// Adds a line formatted as printf does, for the fakes of other files.
void AppendLinef(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ttkfake

// ---------------------------------------------------------------- log levels
#include "Utility.h"

namespace ttkfake {

// Sets the toolkit's trace level for its lifetime.
class TraceLevel {
 public:
  explicit TraceLevel(int level) : saved_(trace_levels[TTK_TRACE_MODULE]) { trace_levels[TTK_TRACE_MODULE] = level; }
  ~TraceLevel() { trace_levels[TTK_TRACE_MODULE] = saved_; }
  TraceLevel(const TraceLevel&) = delete;
  TraceLevel& operator=(const TraceLevel&) = delete;

 private:
  int saved_;
};

}  // namespace ttkfake
