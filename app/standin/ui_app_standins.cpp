// Stand-ins of the application calls that the UI data sets make of modules not built yet,
// expanded from the UI's one table of them (ui/data/app/src/app_neighbours_table.inc): each logs
// "UI stand-in: name(arguments)" at the application's level 2 and answers as a fresh set with
// nothing to do. A row of the table goes when its module lands.
#include <cstring>

// The application's own headers too: a row must declare a call exactly as its header does.
#include "APP_Message.h"
#include "APP_audio.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "Utility.h"
#include "app_call_args.h"
#include "app_neighbours.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace {
[[maybe_unused]] void Note(const char* name, const std::string& arguments) {
  APP_TRACE(2, "UI stand-in: %s(%s)\n", name, arguments.c_str());
}
}  // namespace

extern "C" {
#define APP_CALL(result, name, parameters, arguments, ...)  \
  result name parameters {                                  \
    Note(#name, peloapp::CallArguments arguments);          \
    __VA_ARGS__                                             \
  }
#define APP_CALL_LIVE(result, name, parameters, arguments, fake, ...) \
  result name parameters {                                            \
    Note(#name, peloapp::CallArguments arguments);                    \
    __VA_ARGS__                                                       \
  }
#define APP_DATA(type, name, dimensions, ...) type name dimensions = __VA_ARGS__;
#include "app_neighbours_table.inc"
#undef APP_CALL
#undef APP_CALL_LIVE
#undef APP_DATA
}
