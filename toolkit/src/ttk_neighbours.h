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
void Corv_BML_ClearMemoryInfo(void);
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

// Channel module: the current PMT's program number and components (at most 32); `unchanged` is 1
// when the component kept its PID across the last PMT update.
typedef struct TTK_ComponentEntry {
  uint8_t component_tag;
  uint16_t unchanged;
  uint16_t pid;
  uint8_t stream_type;
} TTK_ComponentEntry;
typedef struct TTK_ComponentInfo {
  uint16_t program_number;
  uint8_t count;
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

// ---------------------------------------------------------------- tuner control, power-on restore
#include "corv_epg.h"  // the EPG engine: the relay check after a tune

extern "C" {
// The caption decoder: starts decoding of caption type 1 (captions) or 0 (superimposed text).
uint32_t Corv_base_CCDecStartCaption(int32_t window, uint32_t type, uint16_t pid, uint8_t flag);

// The data-broadcast host: its power-on initialisation (queues and browser threads).
void Peer_PowerOnInit(void);

// Channel module: the terrestrial tune request, {three-digit number, branch}.
typedef struct TTK_TuneRecord {
  uint16_t chan_3digit_num;
  uint8_t branch_num;
  uint8_t reserved;
} TTK_TuneRecord;
// Sends the tune to the selection task (window 0..4, mode 0..1); it ends with base event 66.
uint32_t TTK_Chan_TuningChannel_Arib(uint32_t window, uint32_t mode, const TTK_TuneRecord* record);
// The satellite tune on path 1 BS / 2 CS; `ts_and_number` holds the transport stream id in its upper
// half and the three-digit number in its lower half.
uint32_t TTK_Chan_Tune_Sat_Channel(uint32_t window, uint32_t path, uint32_t ts_and_number, uint8_t branch);
// The analog entry with that physical channel (cable or air as the preset ChanType says): 0 with the
// record filled (table index in ProgIndex), nonzero when none.
uint32_t Corv_Ttk_Chan_GetATVByPhyNo(uint8_t phy_chan, TTK_ChanStruct* chan);
// The channel tune: before-tune step, the toolkit's per-network tune, the current channel updated.
uint32_t Corv_Ttk_Chan_TuneChannel(uint32_t window, TTK_ChanStruct* chan);
// The before- and after-change steps of a channel or mode change.
uint32_t TTK_Chan_BeforeChange(uint32_t window);
uint32_t TTK_Chan_AfterChange(uint32_t window);
// The last and the default channel of a source: 0 found (record filled), nonzero when none.
uint32_t Corv_Ttk_Chan_GetLatestChannel(uint32_t window, uint32_t source_id, uint32_t any, TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_GetDefaultChannel(uint32_t source_id, uint32_t any, TTK_ChanStruct* chan);
// The current CS path: 0 CS1, 1 CS2.
uint32_t Corv_Ttk_SYS_GetCurrentCSPath(uint32_t* path);

// Channel module: the current programme's parental rating into the ParentalControl member
// (word 0 source, word 1 version): 0 when there is one.
uint32_t TTK_Data_Get_ParentRatingInfo(TTK_ChanStruct chan, TTK_UIParam* record);
// The caption and superimpose PIDs of the default content (8191 when absent): 0 if either exists.
uint32_t Corv_Ttk_CC_GetPid(uint16_t* caption_pid, uint16_t* superimpose_pid);

// Channel module: the current PMT's default content, at most 15 entries of 8 bytes.
#define TTK_DEFAULT_CONTENT_MAX 15
typedef struct TTK_DefaultContentEntry {
  uint8_t kind;  // 1 video, 2 audio, 3 caption, 4 superimpose, 5 current selection
  uint8_t component_tag;  // 0xFF none: the entry is skipped
  uint16_t pid;
  uint16_t ref_pid;  // hierarchical transmission
  uint8_t quality;   // hierarchical transmission: 1 and 0 are the two levels
  uint8_t stream_type;
} TTK_DefaultContentEntry;
// 0, or 1 when no PMT was received or it holds no content.
uint32_t Corv_Ttk_Arib_GetDefaultContent(TTK_DefaultContentEntry* entries, uint8_t* count);
// Marks the tune's default A/V as handled.
uint32_t TTK_ClearAVStatus(void);
// Starts PCR decoding on the current PMT's PCR PID.
uint32_t Corv_Ttk_Arib_SetPCRPid(void);
}

// ---------------------------------------------------------------- receiver software download
extern "C" {
// Channel module: the SDTT analysis for this set (0 started, 29 already filtering, 1 failed), the
// engineering service announced for a time (0 found and filled, 1 none), the engineering tune
// (0 sent or already tuned, else a toolkit result).
uint32_t TTK_Data_StartSecfilter_SDTT(const TTK_DldMakerIdentity* identity);
uint32_t TTK_SW_ChooseDownloadTS(AribDateTime time, TTK_DLTsInfo* ts);
uint32_t TTK_Engineering_Tuning_Arib(TTK_DLTsInfo* ts, TTK_DLCompatibility* compat);
}

// ---------------------------------------------------------------- base-event handling, component changes
// What the base-event handler and the component-change handling call of the channel module, the
// caption decoder, the EPG engine and the data-broadcast host.
#include "corv_epg.h"  // the EPG engine: the multi-view check

extern "C" {
// Channel module: the frequency list and the BS/CS logos carried by download.
uint32_t TTK_Freq_UpdateFlagSet(uint32_t flag);  // 1 after a good scan or tune, 2 after a failed one
uint32_t TTK_Freq_GetDownloadModule(TTK_DownloadRecord** record);
uint32_t TTK_BSCSLogo_GetDownloadModule(TTK_DownloadRecord** record, uint32_t kind);  // 1 BS, 2 CS
uint32_t TTK_Freq_CompatibilityAnalize(TTK_DownloadRecord* record);
uint32_t TTK_BSCSLogo_CompatibilityAnalize(TTK_DownloadRecord* record, uint32_t kind);
uint32_t TTK_Freq_NotifySDTT(const TTK_SDTTResult* result, uint8_t maker_id);
uint32_t TTK_BSCSLogo_NotifySDTT(const TTK_SDTTResult* result);
uint32_t TTK_Data_NotifySDTT(const TTK_SDTTResult* result, uint8_t maker_id);

// Channel module: frees the module buffers its runtime table keeps for a frequency-list or logo
// download record (the record itself keeps no addresses).
void TTK_Dld_FreeRecordModules(TTK_DownloadRecord* record);

// Channel module: the current PMT's emergency-warning information: 0, or 1 (nothing written) when
// there is no PMT or no area code.
typedef struct TTK_EWSInfoRecord {
  uint16_t service_id;
  uint8_t start_end_flag;
  uint8_t signal_level;
  uint8_t area_count;
  uint8_t reserved;
  uint16_t area_code[TTK_EWS_AREA_CODES];
} TTK_EWSInfoRecord;
uint32_t TTK_EWS_GetEWSInfo(TTK_EWSInfoRecord* info);

// Channel module: the channel tables' answers to service changes.
uint32_t TTK_Arib_ServiceDisable(uint16_t service_id, uint8_t common);
uint32_t Ttk_Chan_AddOneAirDigitalService(ServiceListInfo* service);
uint32_t Ttk_Chan_DelOneAirDigitalService(ServiceListInfo* service);
// The three-digit number of a service of the current network: 0 found, else not.
uint32_t Corv_Ttk_Chan_Get_3DigitNumByServiceID(uint32_t service_id, uint32_t* number);

// The caption decoder's announced languages (count: capacity in, number out) and the selection.
uint32_t Corv_Ttk_CCDec_GetLanguage_Arib(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count);
uint32_t Corv_Ttk_CCDec_SetLanguage_Arib(uint32_t window, uint32_t type, uint32_t language);
// The data-broadcast host: halts the browser.
void Corv_BML_HaltEngine(void);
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

// ---------------------------------------------------------------- the channel layer's public API
#include "corv_ttk_chan.h"
extern "C" {
// The data-broadcast host: its hook after a tune (nothing to do in this set).
void TV_Browser_Act_After_TuneChannel(void);
// The caption control: 1 once caption decoding was asked for, 0 once it was stopped.
uint8_t Corv_Ttk_CCDec_GetState(void);
// The next-audio index the audio list keeps (reset by each tune).
void TTK_SetNextAudioPidIndex(uint32_t index);
}


// ---------------------------------------------------------------- ARIB start-up
extern "C" {
// The base library's caption initialisation (the caption decoder's plane geometry): its five
// parameters as the start-up hands them on.
int Corv_base_CCComInitializeCaption(uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
// The data-broadcast host: clears its peer timers and its DSM-CC section-filter table.
void PeerRamInit(void);
}
