// What the toolkit calls of its neighbours beyond the SI and base libraries: the channel module,
// the satellite service database and the data-broadcast host. The program that links the toolkit links them with it; the tests bring
// recording fakes.
#pragma once

#include <cstdint>

#include "corv_aribsat.h"  // the satellite database
#include "corv_select.h"   // the selection manager
#include "corv_ttk.h"
#include "streamhub.h"     // the A/V core
#include "streamhub_audio.h"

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

// Start-up, power and the callback: the channel module's stack start-up, channel lookup and
// download state; the selection manager's and EPG engine's hooks into the base library; the
// satellite database; the data-broadcast host; the toolkit's own A/V, input, service-list,
// debug and base-event modules that are linked in beside this one.
extern "C" {
typedef struct TTK_AribInitResult {
  uint32_t word[8];
} TTK_AribInitResult;
// SI library, captioning (planes p1, p2, p4, p3, p5 swapped back), base queues and threads, data
// broadcasting's peer memory: 0, or 1 when the base library could not start.
uint32_t TTK_SYS_Initialize_Arib(uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5,
                                 TTK_AribInitResult* result);
uint32_t TTK_SW_Init(void);
// The channel carrying a service of network 0 terrestrial, 1 BS, 2 CS: 0 found, 1 not.
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t network, uint32_t service_id, TTK_ChanStruct* chan);
void _selArib_InstallHooks(void);
void Corv_Epg_FillBaseHooks(AribEpgHooks* hooks);
int Corv_Arib_Satellite_Init(void);
void Corv_BML_ConfigGraphicForHD(uint32_t hd, uint32_t mode);
uint32_t TTK_Debug_Online_Init(void);
// The base-event dispatcher.
int32_t TTK_SYS_CallbackFunction(uint32_t event, void* data);
}

// ---------------------------------------------------------------- input sources, A/V, service lists
extern "C" {
// The caption decoder: stops decoding of caption type 1 (captions) or 0 (superimposed text).
uint32_t Corv_base_CCDecStopCaption(uint32_t window, uint32_t type, uint8_t flag);

// The data-broadcast host: halts data broadcasting before a tune or a source change.
void TV_Browser_Act_Before_TuneChannel(void);

// Window requests: covers (1) or uncovers (0) a window in black.
uint32_t Corv_Ttk_Disp_SetBlackScreen(uint32_t window, uint32_t on);

// Channel module: the SI library's current network, EIT collection of kinds 1 to 4, the CS path.
uint32_t Corv_Ttk_SYS_Set_Arib_Network(uint32_t network);
uint32_t TTK_Arib_StartCollectEitInfo(uint32_t kind);
uint32_t TTK_Arib_StopCollectEitInfo(uint32_t kind);
uint32_t TTK_Chan_InvertCurrentCSPath(uint32_t* path);

// Channel module: the current PMT's components (at most 32).
typedef struct TTK_ComponentEntry {
  uint8_t component_tag;
  int16_t stream_type;
  uint16_t pid;
  uint8_t component_type;
} TTK_ComponentEntry;
typedef struct TTK_ComponentInfo {
  uint16_t program_value;
  uint16_t count;
  TTK_ComponentEntry entries[32];
} TTK_ComponentInfo;
uint32_t Corv_Ttk_AV_GetComponentInfo_Arib(TTK_ComponentInfo* info, uint16_t* count);

// Channel module: the service stores and the rebuilds of the digital tables from them.
uint32_t Corv_Ttk_SYS_LoadServiceList_Arib(uint8_t phy_chans, uint8_t services_per_chan);
uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size, uint32_t* count);
uint32_t TTK_SYS_LoadBSCSChannel(uint32_t chan_type);
uint32_t Corv_Ttk_Chan_AddAllAirDigital(void);
uint32_t Corv_Ttk_Chan_AddBSCSDigital(uint32_t network);

}

// ---------------------------------------------------------------- window requests
extern "C" {
// Data broadcasting: 1 while the main picture is shown full screen; shows (1) or hides (0) the
// data-broadcast window.
uint32_t Corv_BML_IsMPFullScreen(void);
uint32_t PeerSetBMLVisible(uint32_t visible);
// Channel module: 1 for an analog channel (cable or terrestrial); the automatic fine-tuning flag
// of an analog channel (0, 1 not a valid analog channel, 1501 null).
uint32_t TTK_Chan_IsAnalog(TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_GetATVAFC(TTK_ChanStruct* chan, uint8_t* afc);
}

// ---------------------------------------------------------------- channel queries, data notifications
extern "C" {
// Channel module: collection of the EIT schedules of every BS (CS) service (0 posted, 1 not); the
// end of a channel or mode change (background services resumed, EIT and captions restarted).
uint32_t TTK_Arib_StartCollectBSAllEitInfo(void);
uint32_t TTK_Arib_StartCollectCSAllEitInfo(void);
uint32_t TTK_Chan_AfterChange(uint32_t window);
}
