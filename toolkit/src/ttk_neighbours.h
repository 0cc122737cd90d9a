// What the toolkit calls of its neighbours beyond the SI and base libraries: the channel module,
// the satellite service database and the data-broadcast host. The program that links the toolkit links them with it; the tests bring
// recording fakes.
#pragma once

#include <cstdint>

#include "corv_ttk.h"

extern "C" {
// Channel module: the main window's current channel and the last channels of each network.
uint32_t Corv_Ttk_Chan_GetCurrentChan(uint32_t window, TTK_ChanStruct* chan);
uint32_t TTK_Chan_SetCurrentChan(uint32_t window, TTK_ChanStruct chan);
uint32_t TTK_Chan_Update(uint32_t window, TTK_ChanStruct* chan);
void TTK_Chan_SetLastAirATV(uint32_t window, TTK_ChanStruct* chan);
void TTK_Chan_SetLastAirDTV(uint32_t window, TTK_ChanStruct* chan);
void TTK_Chan_SetLastBSDTV(uint32_t window, TTK_ChanStruct* chan);
void TTK_Chan_SetLastCSDTV(uint32_t window, TTK_ChanStruct* chan);
// CS path of a CS entry from its network id: 6 gives 0 (CS1), 7 gives 1 (CS2), others -1.
int TTK_Chan_GetCurrentCSPath(TTK_ChanEntry entry);
uint32_t Corv_Ttk_SYS_SetCurrentCSPath(uint32_t path);

// Routines of the background thread kept by other modules: the signal, time, sound-mode and
// download checks, and the display layer's own background routine.
void TTK_BG_CheckSignalFormat(uint32_t arg);
void TTK_BG_CheckSignalStrength(uint32_t arg);
void TTK_BG_CheckTime(uint32_t arg);
void TTK_BG_CheckEIAJ(uint32_t arg);
void TTK_BG_SWdownload_CheckTime(uint32_t arg);
void TTK_BG_DisplayLayerService(uint32_t arg);

// Deletes the BS and CS service stores of the satellite database and its tables in memory.
int Corv_Arib_Sat_RmServiceInFlash(void);
// Truncates every file of the data-broadcast non-volatile memory.
int Corv_BML_ClearNVRam(void);
}
