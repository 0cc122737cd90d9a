// Entry points of neighbouring subsystems that tvshell's main and system module call: the UI
// application data (Pelo_*, its own header), the 2D graphics engine and the TV toolkit (its own
// header). The declarations of the others move to the owners' headers when they land.
#pragma once

// UI start-up and event entry points; results are not used by the callers.
#include "pelo_app.h"

// Puts an OSD plane on top of the others (the graphics engine, linked into tvshell).
extern "C" int Corv_Ozmo_PutOSDTop(int plane);

// Application TV services (channels, banner, captions); their stand-ins answer in tvshell until
// they land.
#include "corv_ttk.h"
extern "C" {
// Re-applies the caption and superimpose languages and decoders, and hides captions.
void APP_CC_Init(void);
// Copies the current channel record of the window: 0, or -1 (null record, no current channel).
int APP_Chan_GetCurrentChan(int window, TTK_ChanStruct* channel);
// Shows the banner of the current (or the given) channel's event: 0, or -1.
int APP_Banner_ShowCurEventInfo(const TTK_ChanStruct* channel, uint8_t mode);
}

// The TV toolkit: among others the panel's graphics configuration handed to the data-broadcast
// graphics layer (Corv_Ttk_CFG_SetBMLGraphicMode).
#include "corv_ttk.h"
