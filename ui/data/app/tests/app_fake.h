// The recording fake of the application calls in app_neighbours_table.inc and of the built modules'
// calls in landed_fakes.inc: every call is recorded
// as "name(arguments)" (arguments written as the stand-ins log them) and answered by the answer a
// test set for it, else by the table's answer of a fresh set. Tests call appfake::Reset() first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "APP_system.h"
#include "InOut.h"
#include "VDL.h"
#include "app_neighbours.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace appfake {

// Forgets the recorded calls and every answer a test set, and restores the tables' initial rows.
void Reset();

// Every call since the last Reset, in order: "APP_Audio_SetUserMute(0, 0)".
const std::vector<std::string>& Calls();
// The calls of one name, in order.
std::vector<std::string> CallsTo(const std::string& name);
// The calls whose names are in `names`, in order (to check the order of a few among many).
std::vector<std::string> CallsAmong(const std::vector<std::string>& names);

// The answers a test sets: appfake::on::APP_Scan_IsScanning = [] { return 1; };
namespace on {
#define APP_CALL(result, name, parameters, arguments, ...) extern std::function<result parameters> name;
#define APP_CALL_LIVE(result, name, parameters, arguments, fake, ...) extern std::function<result parameters> name;
#define APP_DATA(type, name, dimensions, ...)
#include "app_neighbours_table.inc"
#include "landed_fakes.inc"
#undef APP_CALL
#undef APP_CALL_LIVE
#undef APP_DATA
}  // namespace on

}  // namespace appfake
