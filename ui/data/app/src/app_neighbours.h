// The application calls the UI data sets make of modules not built into the program yet, declared
// from the one table (app_neighbours_table.inc) that also gives the tests' recording fake and
// tvshell's logging stand-ins. Calls already built are used through their own headers.
#pragma once

#include <cstdint>

#include "APP_Message.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_callback.h"
#include "APP_cc.h"
#include "APP_channel.h"
#include "APP_channel_banner.h"
#include "APP_channel_directed.h"
#include "APP_config.h"
#include "APP_epg_grid.h"
#include "APP_Information.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_logo.h"
#include "APP_power.h"
#include "APP_scan.h"
#include "APP_settings.h"
#include "APP_signal.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "corv_aribsat.h"  // the satellite service record (CSBSserviceList)
#include "corv_ttk.h"
#include "epg_records.h"  // the programme guide's records

extern "C" {
#define APP_CALL(result, name, parameters, arguments, ...) result name parameters;
#define APP_CALL_LIVE(result, name, parameters, arguments, fake, ...) result name parameters;
#define APP_DATA(type, name, dimensions, ...) extern type name dimensions;
#include "app_neighbours_table.inc"
#undef APP_CALL
#undef APP_CALL_LIVE
#undef APP_DATA
}
