// The UI application data: the UI's entry points that tvshell calls on its main thread. Order:
// Pelo_Initialize, then (after the application's start-up) Pelo_AppInitialize with the OSD's
// geometry from the board description, then Pelo_Update every 25 ms, Pelo_UpdateTick every
// 1000 ms and Pelo_UpdateEPG every 3000 ms; every input event goes through Pelo_HandleEvent.
#pragma once

// Starts the UI engine (animation mode 1). 0.
int Pelo_Initialize();
// Loads the UI description (Res/resource.rs under the working folder), attaches the application
// data sets to its data slots and runs its start-up. 0; a description that cannot be loaded is
// reported once and the program runs on without a UI (every entry point then does nothing).
int Pelo_AppInitialize(int start_x, int start_y, int width, int height, int osd_plane);
// Filters, remaps and acts on a key or notification, else hands it to the UI as a command: 1 when
// consumed here, else whether the UI's command answered a non-zero low byte.
int Pelo_HandleEvent(unsigned int code);
// Hands a command to the UI description; its result.
int Pelo_AppCommand(unsigned int command);
void Pelo_Update();
void Pelo_UpdateTick();
void Pelo_UpdateEPG();
// Hide and close, reopen, or hide and disable the UI's scene 0 (0 each).
int Pelo_CloseOSD();
int Pelo_RestoreOSD();
int Pelo_DisableOSD();
