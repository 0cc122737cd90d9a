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

// ---------------------------------------------------------------- input sources, A/V, service lists
extern "C" {
// The A/V core (libstreamhub), in its own calling forms. Its decoded video format is 23 words; the
// toolkit reads the first nine.
typedef struct MpegFormat {
  uint32_t wHsize;
  uint32_t wVsize;
  uint32_t wDispHsize;
  uint32_t wDispVsize;
  uint32_t AspectCode;
  uint32_t FrameRate;
  uint32_t Flags;  // bit 31 ProgressiveSeq, bit 30 FirstField
  uint32_t AFD;
  uint32_t Par;
  uint32_t Further[14];
} MpegFormat;
typedef void (*Corv_Streamhub_InfoCallback)(int type, const uint32_t* values, uint32_t value2);
int Corv_Streamhub_Init(int ts_input, int ts_format);
int Corv_Streamhub_InstallInfoCallback(int type, Corv_Streamhub_InfoCallback fn);
int Corv_Streamhub_StartVideo(int handle, int stream_type, int pid);
int Corv_Streamhub_StopVideo(int handle);
int Corv_Streamhub_PauseVideo(void);
int Corv_Streamhub_ResumeVideo(void);
int Corv_Streamhub_StartAudio(int handle, int stream_type, int pid, int path);
int Corv_Streamhub_StopAudio(int handle, int path);
int Corv_Streamhub_StartPCR(int handle, int pid);
int Corv_Streamhub_StopPCR(void);
int Corv_Streamhub_GetDisplayMode(int handle, MpegFormat* out);
int Corv_Streamhub_CheckData(int handle, int* video_moved, int* audio_moved);
int Corv_Streamhub_SetAudioOutMode(int mode);
int Corv_Streamhub_SetAudioDualMonoMode(int decoder, int mode);
int Corv_Streamhub_AudioClipPlay(TTK_AudioClipReader reader, int type);
int Corv_Streamhub_AudioClipPause(int pause);
int Corv_Streamhub_AudioClipStop(void);
int Corv_Streamhub_AudioRegistPlayerCallback(TTK_AudioPlayerCallback callback);

// The caption decoder: stops decoding of caption type 1 (captions) or 0 (superimposed text).
uint32_t Corv_base_CCDecStopCaption(uint32_t window, uint32_t type, uint8_t flag);

// The data-broadcast host: halts data broadcasting before a tune or a source change.
void TV_Browser_Act_Before_TuneChannel(void);

// Window requests: covers (1) or uncovers (0) a window in black.
uint32_t Corv_Ttk_Disp_SetBlackScreen(uint32_t window, uint32_t on);

// Start-up: the transport-stream path of a digital network (0 terrestrial, 1 BS, 2 CS).
uint32_t Corv_Ttk_SYS_SetTSPath(uint32_t network, uint32_t path);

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

// Selection manager: sorts service records in place (kind 4: three-digit number, then branch).
void _selArib_SortServiceList(uint32_t kind, ServiceListInfo* records, uint8_t count);
// Satellite database: the BS (1) or CS (2) services in ascending service-id order, 20 bytes each.
typedef struct AribSatServiceEntry {
  uint16_t network_id;
  uint16_t transport_stream_id;
  uint16_t service_id;
  uint8_t physical_channel;
  uint8_t valid;
  uint8_t service_type;
  uint8_t reserved[3];
  int32_t cs_type;
  uint32_t frequency;
} AribSatServiceEntry;
int Corv_Arib_Sat_GetServices(uint32_t type, void* services, uint32_t* count);
}
