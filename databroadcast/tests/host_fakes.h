// Fakes of what the host layer calls outside the libraries its tests link: the toolkit's
// reservation lists, tune request, EIT event and duration; the A/V core's clock under the SI
// library; the base library's caption language wrappers. And the browser engine's seven entries,
// scripted per test. Each test resets them with Reset().
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dbhost.h"

namespace hostfake {

void Reset();

// Calls in order ("name arg ..."), recorded by the fakes and by the module hooks of Hooks().
void Note(const std::string& line);
std::vector<std::string> Calls();
void ClearCalls();
// Module hooks that record their calls; `result` of each initialise by its name ("PPP", "Basic",
// "Vote", "NVRAM", "System", "Net", "Graphic", "Control"); an initialise not listed returns 0.
DbHostModuleHooks RecordingHooks();
void SetInitResult(const std::string& module, int32_t result);

// Toolkit tunes: (source, service id) of each Corv_Ttk_Browser_NotifyBrowserChan.
std::vector<std::pair<uint32_t, uint32_t>> Tunes();
// The 27 MHz clock the A/V core reports (or an error when `ok` is false).
void SetSwStc(uint64_t clock, bool ok = true);
// Languages the caption decoder announces; result of its GetLanguage / SetLanguage.
void SetCaptionLanguages(std::vector<uint32_t> languages, uint32_t get_result = 0, uint32_t set_result = 0);
std::vector<uint32_t> SelectedCaptionLanguages();
// One EIT event: ids, 5-byte start (MJD, BCD h m s) and 3-byte BCD duration.
void SetEitEvent(const SlimDtvEventId& id, const uint8_t start[5], const uint8_t duration[3]);

// The scripted engine: each run's BrowseWin_Initialize result and exit code. A run with live set
// takes events through the queue (blocking) until a quit (exit -1) or restart (its code) event.
struct EngineRun {
  int32_t init_result = 1;
  int16_t exit_code = -1;
  bool live = false;
};
void ScriptEngine(std::vector<EngineRun> runs);
// The readiness blocks the engine was given, one per BrowseWin_Initialize.
std::vector<std::vector<int32_t>> ReadinessBlocks();
// Blocks (real time) until the engine has started `n` runs.
bool WaitEngineRuns(size_t n);

}  // namespace hostfake
