// Recording fakes of what the base-event handler and the component-change handling call: the
// channel module, the caption decoder, the EPG engine's multi-view check, the data-broadcast host,
// and the toolkit's own tuning end, programme-guide step, software download and A/V entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Utility.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace ttkdispatchfake {

// What the fakes answer; a fresh Script{} answers success with nothing found.
struct Script {
  uint32_t download_status = 0;  // the software download's status
  TTK_DownloadRecord* freq_record = nullptr;
  TTK_DownloadRecord* logo_record = nullptr;
  uint32_t freq_analyse = 0;
  uint32_t logo_analyse = 0;
  uint32_t ews_result = 1;
  TTK_EWSInfoRecord ews{};
  uint32_t lookup_result = 1;  // the three-digit lookup
  uint32_t lookup_number = 0;
  uint32_t multi_view = 0;
  // The default content: fails this many reads first.
  int content_failures = 0;
  std::vector<TTK_DefaultContentEntry> content;
  std::vector<uint32_t> languages;
  uint32_t playing_video = 0;
  uint32_t playing_audio = 0;
  uint32_t av_start_result = 0;
};
Script& Scripted();

// Calls in order, one line each ("FreqFlag 1", "AV_Start 0 256 257", ...), and the reasons the
// application received ("Reason 36 5", with the member's first word).
std::vector<std::string> Calls();
// Blocks until at least `count` calls were made (false after 10 s of real time: a hung test).
bool WaitForCalls(size_t count);
// Forgets calls and script.
void Reset();
// The reasons as they came and the last record of each (copied).
struct Raised {
  uint32_t reason;
  bool has_param;
  TTK_UIParam param;
  TTK_SDTTResult sdtt;  // what reason 27's pointer showed during the call
};
std::vector<Raised> Reasons();
// The application's routine that records them; install it once per process.
void Application(uint32_t reason, TTK_UIParam* param);

// Sets the toolkit's trace level for the object's life.
using TraceLevel = ttkfake::TraceLevel;

}  // namespace ttkdispatchfake
