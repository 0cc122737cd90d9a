// Recording fakes of what the toolkit's start-up, power and callback modules call: the display
// layer's routine set, the channel module's stack start-up, the hooks of the selection manager and
// the EPG engine, the satellite database, the data-broadcast host and the toolkit modules linked
// beside them (A/V, inputs, service list, debug commands, base-event dispatch).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VDL.h"
#include "corv_ttk.h"

namespace ttksysfake {

// Calls in order, one line each ("AV_Init 3 4", "Power 1", ...).
std::vector<std::string> Calls();
// Forgets the calls and the results set below; the display layer's tables are refilled (every
// slot empty except those the test display layer serves: Misc Power, Video SetDebug) and linked
// into the root, as its Init does; the current source is 900.
void Reset();

// What a faked step answers from now on (0 when not set): "Debug_Online_Init", "AV_Init",
// "Initialize_Arib", "Satellite_Init", "LoadServiceInfo", "SW_Init", "ChanByServiceID".
void SetResult(const std::string& step, uint32_t result);
// The main window's current source that the input module reports.
void SetCurrentSource(uint32_t id);
// The channel the service lookup hands back when it finds one.
void SetLookupChannel(const TTK_ChanStruct& chan);

// The test display layer: the root and its tables (Init is the root's).
extern VDLRoutine_t gRoot;
extern VDLMisc_t gMisc;
extern VDLVideo_t gVideo;
extern VDLTuner_t gTuner;
extern VDLAudio_t gAudio;
extern VDLSwitch_t gSwitch;

}  // namespace ttksysfake
