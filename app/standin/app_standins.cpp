// Stand-ins of the application's own modules that the start-up calls and that have not landed in
// App/ yet: the system-setting modules, and the TV services' channel and caption calls.
// The calls the UI makes as well answer from
// ui_app_standins.cpp (one table with the UI's fake). Each answers as the module would on a fresh set
// with nothing to do, and logs at the application's level 2 so a boot stays quiet; each goes when
// its module lands (README.md, one row per module).
#include <cstdio>
#include <cstring>
#include <ctime>

#include "APP_Information.h"
#include "APP_Message.h"
#include "APP_background.h"
#include "APP_callback.h"
#include "APP_cc.h"
#include "APP_channel.h"
#include "APP_channel_directed.h"
#include "APP_config.h"
#include "APP_epg.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_logo.h"
#include "APP_power.h"
#include "APP_scan.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_signal.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "Utility.h"
#include "VDLGpio.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "../App/callback_internal.h"
#include "neighbours.h"

namespace {

[[maybe_unused]] void Note(const char* what) { APP_TRACE(2, "Application stand-in: %s\n", what); }

[[maybe_unused]] int Done(const char* what) {
  Note(what);
  return 0;
}

}  // namespace

extern "C" {

}  // extern "C"
