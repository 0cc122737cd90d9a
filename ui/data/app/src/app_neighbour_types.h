// The records of the application's tables that the UI data sets read directly (rows APP_DATA of
// app_neighbours_table.inc), until their modules land with their own headers.
#pragma once

#include <cstdint>

#include "corv_aribsat.h"
#include "corv_ttk.h"

extern "C" {

// ---- i84b: channel, banner, source, status, setup

// One row of the input-source table: its name ("ATV", "CS2", "HDMI1", ...), source id and whether
// the set offers it.
typedef struct InputSourceEnable {
  const char* name;
  int32_t sourceId;
  int32_t enabled;
} InputSourceEnable;

// ---- i84c: time, area, scan, mail, message box, media, sound, picture, screen


// ---- i84d: board information, factory

}
