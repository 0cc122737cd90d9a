// Recording fakes of what the main window's input switch and background thread call outside
// themselves (messages, status word, notifications, channel tune, settings and factory fields, the
// picture, sound, screen and caption calls, the microcontroller, the demodulators, the service
// checks), for the tests that compile the input and background modules; the toolkit's source and
// channel calls come from the toolkit double (toolkit_double.h). Every call is recorded as
// "name(arguments)" in order; any thread may call in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "APP_factory.h"

namespace winfake {

struct State {
  FacInfo factory{};            // APP_FAC_GetInfo's record: hotel mode and source-lock word
  int32_t source_lists_count = -1;  // what the rebuild stored with the factory store
  int32_t watchdog_flag = 0;    // APP_FAC_GetWatchdogFlag
  int false_power_off = 0;      // APP_SYS_IsSystemInFalsePowerOffMode
  int cover_failures = 0;       // the next n cover calls fail (1)
  uint32_t sub_window_open = 0; // Corv_Ttk_Win_GetSubWinState
  int32_t aspect = 10;          // APP_Video_GetAspectRatio
  int32_t backlight = 80;       // APP_CFG_GetVideoBacklight
  int32_t bscs_power = 2;       // APP_CFG_GetBSCSPower
};

void Reset();
// The state under the fakes' lock: winfake::Change([](winfake::State& s) { s.watchdog_flag = 1; });
void Change(const std::function<void(State&)>& change);
State Get();

// The calls since Reset (or the last Take), and forgets them.
std::vector<std::string> Take();
std::vector<std::string> Calls();
std::vector<std::string> CallsTo(const std::string& name);
size_t CountOf(const std::string& call);

// The background thread's passes begun (each pass starts with the factory watchdog flag's read),
// and a wait (real time, bounded) until `count` have begun.
int Passes();
bool WaitPasses(int count);

}  // namespace winfake
