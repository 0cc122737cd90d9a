// Entry points of neighbouring subsystems that tvshell's main and system module call: the UI
// application data (Pelo_*, its own header), the 2D graphics engine and the TV toolkit (its own
// header). The declarations of the others move to the owners' headers when they land.
#pragma once

// UI start-up and event entry points; results are not used by the callers.
#include "pelo_app.h"

// Puts an OSD plane on top of the others (the graphics engine, linked into tvshell).
extern "C" int Corv_Ozmo_PutOSDTop(int plane);

// Application TV services (channels, banner, captions).
#include "APP_cc.h"
#include "APP_channel.h"  // the current channel and the banner
#include "corv_ttk.h"

// The TV toolkit: among others the panel's graphics configuration handed to the data-broadcast
// graphics layer (Corv_Ttk_CFG_SetBMLGraphicMode).
#include "corv_ttk.h"
