// The display side of the simulated board in a program's own process: the video display driver
// loaded, so its node /dev/disp_video (major 251) opens for the display components. On the set the
// driver is loaded by the start script; a program of the simulated board calls this first thing.
#pragma once

// 0 when the driver is loaded (or already was). Otherwise prints why on standard error, prefixed
// with `program`, and returns -1.
int ScreenoutBoardUp(const char* program);
// Unloads the driver again when it is loaded (its timers stopped with it).
void ScreenoutBoardDown();
