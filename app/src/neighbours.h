// Entry points of neighbouring subsystems that tvshell's main and system module call: the UI
// application data (Pelo_*), the 2D graphics engine and the TV toolkit (its own header). Until the
// UI data is linked into tvshell its stand-ins in app/standin/ answer; the declarations move to the
// owners' headers when they land.
#pragma once

// UI start-up and event entry points; results are not used by the callers.
int Pelo_Initialize();
int Pelo_AppInitialize(int start_x, int start_y, int width, int height, int osd_plane);
int Pelo_HandleEvent(unsigned int code);
void Pelo_Update();
void Pelo_UpdateTick();
void Pelo_UpdateEPG();
int Pelo_CloseOSD();
int Pelo_RestoreOSD();

// Puts an OSD plane on top of the others (the graphics engine, linked into tvshell).
extern "C" int Corv_Ozmo_PutOSDTop(int plane);

// The TV toolkit: among others the panel's graphics configuration handed to the data-broadcast
// graphics layer (Corv_Ttk_CFG_SetBMLGraphicMode).
#include "corv_ttk.h"
