// Entry points of neighbouring subsystems that tvshell's main and system module call: the UI
// application data (Pelo_*), the 2D graphics engine and the TV toolkit. Until those subsystems are
// linked into tvshell their stand-ins in app/standin/ answer; the declarations move to the owners'
// headers when they land.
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

// Hands the panel's graphics configuration to the data-broadcast graphics layer; 0.
int Corv_Ttk_CFG_SetBMLGraphicMode(int hd_panel, int expansion_mode);
