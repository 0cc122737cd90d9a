/*
 * The data-broadcast host layer's entries for the rest of the system: power-on and the orderly
 * stop, the browser's event queue, the DSM-CC status report's tunes, the service hand-over, the
 * section filters, the filter-data ring and the base library's timer hooks.
 *
 * Power-on (Peer_PowerOnInit, from the toolkit's restore) starts the DSM-CC task, the browser task
 * and the filter-data thread; Peer_Stop ends all three and joins them, after which a new
 * Peer_PowerOnInit in the same process starts afresh.
 */
#ifndef DBHOST_H
#define DBHOST_H

#include <pthread.h>
#include <stdint.h>

#include "slim_dtv_peer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ================================================================== browser task, events, status */

/* ---- start, stop, power-off */
void Peer_PowerOnInit(void);
/* The three threads in table order: 0 when all run, 401 when one could not be created (those made
 * before it are stopped again). */
int Peer_NF_Pthread(void);
void* application_main(void* arg);
void Peer_Arib_SysError(void);
/* Ends the browser task (quit event), the DSM-CC task and the filter-data thread, and joins them. */
void Peer_Stop(void);
/* The power-off hand-shake over queue 260: a message carries the status byte itself ('2' done, '3'
 * timed out). */
#define PEER_POWEROFF_DONE '2'
#define PEER_POWEROFF_TIMEOUT '3'
int PeerSndMsg(uint8_t status);
/* Asks the engine to stop for power-off and blocks until the DSM-CC task reports it ('2') or the
 * tenth tick of the power-off timer ('3'); the status byte. */
int Peer_PowerOff(void);
void Peer_Poweroff_timer(void);
void Peer_Poweroff_complete_Step1(void);
/* The power-off timer's tick, in ms of the platform clock. */
#define PEER_POWEROFF_TICK_MS 500

/* The thread table: each row's start routine and the stop that makes it return (its thread is
 * joined after). Tests may put in rows and a creator of their own; null goes back to the real ones
 * (the DSM-CC task, the browser task, the filter-data thread; plat::CreateThread). */
typedef struct PeerThreadRow {
  void* (*start)(void*);
  void (*stop)(void);
  int priority;
  int policy;
} PeerThreadRow;
#define PEER_THREAD_ROWS 3
void Peer_SetThreadTable(const PeerThreadRow* rows);
typedef int (*PeerThreadCreator)(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg);
void Peer_SetThreadCreator(PeerThreadCreator creator);

/* ---- the modules of the next stretches, reached through one table: an empty row leaves its word
 * of the readiness block nonzero and its module uncalled. */
typedef struct DbHostModuleHooks {
  /* always present */
  int32_t (*slimSystemInitializePeer)(void);
  void (*slimSystemFinalizePeer)(void);
  int32_t (*slimNetInitializePeer)(void);
  void (*slimNetFinalizePeer)(void);
  int32_t (*dtvGraphic_InitializePeer)(void);
  void (*dtvGraphic_FinalizePeer)(void);
  int32_t (*dtvControl_InitializePeer)(void);
  void (*dtvControl_FinalizePeer)(void);
  /* optional, one readiness word each */
  int32_t (*dtvPPP_InitializePeer)(void);
  void (*dtvPPP_FinalizePeer)(void);
  int32_t (*dtvBasicProtocol_InitializePeer)(void);
  void (*dtvBasicProtocol_FinalizePeer)(void);
  int32_t (*dtvVote_InitializePeer)(void);
  void (*dtvVote_FinalizePeer)(void);
  int32_t (*dtvNVRAM_InitializePeer)(void);
  void (*dtvNVRAM_FinalizePeer)(void);
  /* the screen cleared to full-screen video before each engine start */
  void (*dtvGraphic_BeginUpdatePeer)(void);
  void (*dtvVideoStream_UpdatePeer)(int32_t component, const int32_t rect[4], int32_t a, int32_t b);
  void (*dtvGraphic_FillTransparentRectPeer)(const int32_t rect[4]);
  void (*dtvGraphic_ExposeRectPeer)(const int32_t rect[4]);
  void (*dtvGraphic_EndUpdatePeer)(void);
  /* system status 10001 / 10004 */
  void (*dtvSystem_EnterStatusPeer)(int32_t status);
  void (*dtvSystem_LeaveStatusPeer)(int32_t status);
  /* the still plane's picture hidden when the browser takes a halt event */
  void (*still_plane_hide_image)(void);
} DbHostModuleHooks;
/* Installs (copies) the table; null empties it. Before Peer_PowerOnInit. */
void Peer_SetModuleHooks(const DbHostModuleHooks* hooks);

/* ---- event queue and masks */
#define BML_EVENT_QUEUE_SIZE 20
#define BML_EVENT_MASK_SLOTS 20
/* 1 queued; 0 null, dropped by the filter or the queue full. */
int Peer_EventManagerAddEvent(const SlimDtvEvent* event);
void bml_send_halt_event(void);
int bml_need_this_key(uint32_t key);
void RCS_SetRmtCtlEventSwitchPath(int path);
int RCS_GetRmtCtlEventSwitchPath(void);
int EQ_InitBMLEventQueue(void);
int EJC_Initialize(void);
int BMLEM_Initialize(void);
int EQ_PushEventToBMLEventQueue(const SlimDtvEvent* event);
int EQ_PopEventFromBMLEventQueue(SlimDtvEvent* event, int32_t sleepMs);
/* Takes the oldest event, waiting until one comes: the browser task's wait for a restart. */
void EQ_WaitEventFromBMLEventQueue(SlimDtvEvent* event);
int EJC_IsShouldBeDiscard(const SlimDtvEvent* event);
int pvEJC_isMaskSet(int32_t type);

/* ---- halt reason and the browser's tune requests */
#define PEER_HALT_NONE 0
#define PEER_HALT_PLAIN '0'
#define PEER_HALT_TUNE '1'
#define PEER_HALT_POWEROFF '2'
#define PEER_HALT_COMPONENT '5'
uint8_t Peer_GetHaltParameter(void);
void Peer_SetHaltParameter(uint8_t reason);
/* Takes the pending reason and leaves none (one atomic step). */
uint8_t Peer_TakeHaltParameter(void);

typedef struct PeerEpgTune {
  int32_t fOriginalNetworkID;
  int32_t fTransportStreamID;
  int32_t fServiceID;
} PeerEpgTune;
typedef struct PeerComponentTune {
  int32_t fPending;
  int32_t fOriginalNetworkID;
  int32_t fTransportStreamID;
  int32_t fServiceID;
  int32_t fContentIDFlag;
  int32_t fContentID;
  int32_t fEventID;
  int32_t fComponentTag;
} PeerComponentTune;
PeerEpgTune Peer_GetEpgTune(void);
PeerComponentTune Peer_GetComponentTune(void);
/* The pending tune-to-component request, taken (its flag cleared): 1 with *out filled, 0 none. */
int Peer_TakeComponentTune(PeerComponentTune* out);
void dtvEPG_TuneInit(void);

/* ---- DSM-CC status report */
int PeerChanSocketSet(void);
int PeerComponentSocketSet(void);
int PeerReadySocketSet(void);
typedef void (*PeerBrowserReadyFunc)(void);
void Peer_SetBrowserReadyNotifier(PeerBrowserReadyFunc notifier);
/* The input source of a tune by original network id: 4 BS (154), 6 and 7 CS (155), else 113. */
uint32_t Peer_SourceOfNetwork(int32_t originalNetworkId);

/* ================================================================== keys, control queries, non-volatile memory, audio and video */

/* ---- remote keys and the OSD event queue (the application's main thread). The application offers
 * each key of its BML key table: 0 the browser took it, 1 the application keeps it. */
#define BML_REMOTE_KEY_ENTRIES 28
int Corv_BML_RemoteKey_Input(uint32_t code);
/* Loads the 28 remote codes in entry order (the data button is the entry of browser key 0x10064,
 * the release code entry 27): -1 for null, else 0. */
int Corv_BML_SetRemoteKeyMap(const uint32_t* codes);
/* Back to the default map and nothing pressed. */
void Corv_BML_ResetRemoteKeys(void);
uint32_t pvRCM_getKeyValueOfBmlDefine(uint32_t code);
int pvRCM_isBmlKey(uint32_t code);
void pvRCM_judgeAndThenPassKeyEventToBmlEM(uint32_t code);
#define OZMO_EVENT_SLOTS 256
int EQ_InitOSDEventQueue(void);
/* The slot the event took, or OZMO_EVENT_SLOTS when the queue is full (the event is dropped). */
uint32_t ozmo_event_push_tail(uint32_t code);
uint32_t pvRCM_pushKeyEventToOSDEventQueue(uint32_t code);
/* The oldest event's code into *code: 1, or 0 when none waits (no wait). */
int ozmo_event_pop_head(uint32_t* code);

/* ---- control queries the rest of the system asks */
int32_t dtvControl_GetLinkStatus(void);
void dtvControl_SetLinkStatus(int32_t status);
/* The DSM-CC engine's result as a SlimDtvResult (0 for a value it does not know). */
int32_t getCorrspondingDtvPeerReturnValue(int32_t engineResult);
/* The system module's error notification flag (set by an error notification of the engine). */
int32_t CheckBmlNotifyErr(void);
void SetBmlNotifyErr(int32_t on);

/* ---- non-volatile memory (files under /etc/arib/). Every operation holds one lock. */
#define PEER_NVRAM_CATEGORIES 19
/* The receiver information the application sets: region code, prefecture code, 7-digit postal code. */
int Peer_ReceiverInfoSet(uint16_t region, uint8_t prefecture, const char postal[7]);
int Peer_ReceiverinfoPreset(void);
int Peer_RamStatusClear(void);
void Corv_BML_ClearMemoryInfo(void);
/* Truncates every category file: 0, or -1 at the first that cannot be written. */
int Corv_BML_ClearNVRam(void);
#define PEER_RECEIVER_PREFECTURE 15
#define PEER_RECEIVER_REGION 0x056C
#define PEER_RECEIVER_POSTAL "9518550"

/* ---- audio clips, built-in sounds and the video window */
int BMLAudioInit(void);
int BMLAudioPlay(void);
int BMLAudioMute(void);
int BMLAudioSetChannelInfo(uint32_t channel);
/* kind 0 video, 1 audio: 1 when the component was found (played or already playing), 0 not. */
int BMLVideoStartMediaByComponentTag(int kind, int32_t tag);
/* rect: x, y, width, height in view coordinates; the view size from the caller. Mode: the toolkit's. */
int BMLVideoSetVideoDisplayArea(int mode, const int32_t rect[4], int32_t viewWidth, int32_t viewHeight);
int BMLVideoSetFullScreen(int32_t viewWidth, int32_t viewHeight);
/* The last video window record (0, x, width, y, height, view width, view height): 1, or 0 none. */
int Peer_GetPreviousVideoWindow(uint16_t record[7]);
void Peer_ForgetVideoWindow(void);
int BMLAudioPlayRoomSound(int32_t number);
/* Ends the clip player's stop thread and joins it, frees the pool's built-in sound (orderly stop). */
void BMLAudioStop(void);

/* The rows of these modules in the browser task's module table (control, non-volatile memory, the
 * video stream) and in the hand-over's (link status, local-id slots, receiver information). */
void Peer_ControlModuleHooks(DbHostModuleHooks* hooks);
void Peer_ControlHandOverHooks(struct PeerHandOverHooks* hooks);

/* ================================================================== hand-over, filters, ring, timers */

void AribStartTuneInit(void);
void Peer_Arib_ChanEnd(void);
void Peer_Arib_JudgeBMLstart(void);
void Peer_Arib_NvInit(void);
void TV_Browser_Act_Before_TuneChannel(void);
void TV_Browser_Act_After_TuneChannel(void);
void Corv_BML_HaltEngine(void);
int Corv_BML_RestoreEngine(void);
void TV_Browser_DataButtonPressed(void);
void TV_Browser_SetRmtCtlEventSwitchPath(void);
int Peer_GetCCLanguage(uint32_t language);
int Peer_GetCCTag(uint32_t tag);
int Peer_GetAudioLanguage(uint32_t language);
int Peer_GetAudioTag(uint32_t tag);
int Peer_GetBMLTag(uint32_t tag);
void TV_DsmccAPI_SetSubChannel(int kind, uint32_t value);
void Peer_GetDataContentsDescriptor(int present, uint32_t diiTimeout);
int TV_Browser_SendEventToBrowser(const void* body);
int Browser_SndEvent(const void* body);
int PeerNotifyEvent(const uint8_t* bytes);
void TV_Browser_UserInitialize(void);
uint8_t getPeer_SetChanelSt(void);
void setPeer_SetChanelSt(uint8_t on);

/* Section filters, timers and the base library's hooks. */
void Peer_settimerInit(void);
void Peer_StartChInit(void);
void PeerRamInit(void);
int Si_Arib_NotifyBrowserUpdate(int filterId);
/* Fills the base library's data-broadcast hooks (timer table, its lock, browser sections). */
void Peer_GetBaseHooks(struct AribDataBroadcastHooks* hooks);

/* Queues 259 and 260 and the filter-data ring and thread. */
extern int MsgID_BrowserDataUpate;
extern int MsgID_SyncPowerOff;
int PeerDsmccQueReg(void);
int PeerQueInit(void);
int InitDSMCCFilterQueue(void);
void* PeerBrowDTVLibBackGround_main(void* arg);
/* Makes the filter-data thread's loop return (the caller joins it). */
void PeerBrowDTVLibBackGround_Stop(void);
void PeerNotifyDSMCCGetFilterData(void);
int32_t PeerGetFilterQueInIndex(void);
void PeerAddFilterQueInIndex(void);
int32_t PeerGetFilterQueOutIdx(void);
void PeerAddFilterQueOutIdx(void);
uint32_t GetPidFromFilterQue(int32_t slot);

/* Section filters (15) and timers: entries 0-3 of Peer_TimArr are the DSM-CC engine's (ids 1-4
 * towards it, the entry + 1, since the engine keeps 0 for "no timer"), 4 and 5 the captions'. */
void BML_FM_FilterTableInit(void);
void BML_FM_GetPidAndTableIDByFilterID(int32_t filterId, uint32_t* pid, uint8_t* tableId);
/* The MPEG-2 CRC-32 remainder of a whole section (0 good, 0 for length 0). */
uint32_t BML_FM_CheckSectionCrc(const uint8_t* section, uint32_t length);
extern struct PeerTimerEntry Peer_TimArr[6];
void lockBML_Timer_Mtex(void);
void unlockBML_Timer_Mtex(void);
uint32_t PeerTimerStart(uint32_t entry, int32_t ms); /* the caller holds the timer mutex */
int Peer_TimeDisp(uint32_t id);
/* The base library's expiry of entry 0-3: DsmccAPI_NotifyTimer(entry + 1). */
int Peer_NotifyTimer(uint32_t entry);
/* Caption timers, types 4 and 5: the type, or 255. */
uint32_t AribCC_TimerOpen(uint32_t type, int32_t ms);
void AribCC_TimerClose(uint32_t type);

/* What the hand-over calls of its neighbours: the selection manager's current service, and modules
 * of the next stretches (the graphics planes, the browser controls' link status, the non-volatile
 * status). An empty row is skipped, a missing link status reads as 1, and without SELGetChannel no
 * service is handed over. Installs (copies) the table; null empties it. */
typedef struct PeerHandOverHooks {
  /* The service being received (Corv_Base_SELGetChannel of the selection manager): 0 with it. */
  int (*SELGetChannel)(uint16_t* originalNetworkId, uint16_t* transportStreamId, uint16_t* serviceId);
  int32_t (*dtvControl_GetLinkStatus)(void);
  void (*dtvControl_SetLinkStatus)(int32_t status);
  void (*clearGraphicPlaneAndShowVideoOnly)(void);
  void (*PeerSetBMLVisible)(int visible);
  void (*still_plane_hide_image)(void);
  void (*Peer_RamStatusClear)(void);
  void (*Peer_ReceiverinfoPreset)(void);
  void (*ClearVideoAndGraphicUpdate)(void); /* gBMLVideoSettingValid, gBMLGraphicUpdateNum := 0 */
} PeerHandOverHooks;
void Peer_SetHandOverHooks(const PeerHandOverHooks* hooks);

/* The carousel side alone (tools, fuzz targets; no browser task): queues 257-260, the DSM-CC task
 * and, with filterThread, the filter-data thread fed by the SI library's browser callback. The SI
 * library runs already. 0 when started. Peer_CarouselStop ends and joins the threads, stops the
 * filters and removes the queues; a later start begins afresh. Without the filter-data thread,
 * Peer_CarouselMoveSections moves every waiting section into the ring and announces it, on the
 * caller's thread. Counts: sections the engine has read (since the start), filters running. */
int Peer_CarouselStart(int filterThread);
void Peer_CarouselStop(void);
void Peer_CarouselMoveSections(void);
uint32_t Peer_CarouselSectionsRead(void);
int Peer_CarouselFiltersRunning(void);

/* ================================================================== graphics planes */

/* The toolkit's BML graphic mode: full HD (a 1920 x 1080 panel with expand, else 960 x 540), or
 * not (a 1366 x 768 panel, always expanded). Before dtvGraphic_InitializePeer. */
void Corv_BML_ConfigGraphicForHD(uint32_t fullHd, uint32_t expand);
/* Whether the main picture fills the screen (no video window set and fewer than two plane updates,
 * or a window of the view's size). */
uint32_t Corv_BML_IsMPFullScreen(void);
/* Switches the data-broadcast OSD window; 1 when the value is the one already set, else 0. */
uint32_t PeerSetBMLVisible(uint32_t visible);
/* The video status the engine reported last (written when status is given): true unless 1 or 4. */
int Corv_BML_CheckBMLStatus(uint8_t* status);
/* Clears the graphic plane and the switching plane to show video only (after initialisation). */
void clearGraphicPlaneAndShowVideoOnly(void);
void ClearVideoAndGraphicUpdate(void);
void bml_graphic_draw_datareceive_logo(void);
void bml_graphic_clear_datareceive_logo(void);
void still_plane_show_image(void);
void still_plane_hide_image(void);
/* Plane copies made by update batches since the last ClearVideoAndGraphicUpdate. */
uint32_t Peer_GraphicUpdateCount(void);
/* Fill the rows of the module and hand-over tables the graphics planes serve (others untouched). */
void Peer_GraphicModuleHooks(DbHostModuleHooks* hooks);
void Peer_GraphicHandOverHooks(PeerHandOverHooks* hooks);
/* The settings file read at initialisation: "./Misc/plane_fulHD.cfg" with full HD, else
 * "./Misc/plane.cfg", relative to the board folder (the working directory). */
const char* Peer_PlaneSettingsFile(void);

/* ================================================================== network parameters, socket table */

/* ---- network parameters (files "Pri_config" and "Eth_config" under /etc/arib/, /etc/resolv.conf).
 * 0 success, -1 failure, -2 a missing argument. Blocks: address, netmask, gateway, a fourth word
 * kept as given; each four octets, first octet first. */
#define DTP_PARA_PRIORITY_ETH 0u
#define DTP_PARA_PRIORITY_PPP 1u
#define DTP_PARA_MODE_FIXED 0u
#define DTP_PARA_MODE_DHCP 1u
int32_t dtpPara_init(void);
int32_t dtpPara_finit(void);
int32_t dtpPara_GetPriority(uint32_t* priority);
int32_t dtpPara_SetPriority(const uint32_t* priority);
int32_t dtpPara_GetNetDevName(char* buffer, uint32_t size);
int32_t dtpPara_GetPriEthType(uint32_t* mode, uint8_t block[16]);
int32_t dtpPara_GetEthPara(const uint32_t* mode, uint8_t block[16]);
/* A refused fixed block or fixed address changes nothing, not even the running configuration: -1. */
int32_t dtpPara_SetPriEthType(const uint32_t* mode, const uint8_t block[16]);
int32_t dtpPara_SetDNS(const uint8_t pair[8]);
/* A server the file does not name reads 0.0.0.0. */
int32_t dtpPara_GetDNS(uint8_t pair[8]);
/* 0 when the network status module reports IP (dtvNet_IsIPConnectedPeer 1), -1 when not, -2 else. */
int32_t dtpPara_IsInterfaceConnected(const char* name);
int32_t dtpPara_GetPPPArg(void);
int32_t dtpPara_SetPPPArg(void);
/* A route request: action 1 add, 2 delete; the words end with a null entry. 0 done, 1 usage
 * printed, -1 a bad value or a refused request. */
int32_t INET_rinput(uint32_t action, uint32_t options, char** args);
/* The DHCP-start sign: set while the DHCP client this module started may run. */
void dtvNet_SetDhcpStartSign(void);
void dtvNet_UnsetDhcpStartSign(void);
int32_t dtvNet_GetDhcpStartSign(void);
/* The network status module's answer (1 IP available, 0 not). */
int32_t dtvNet_IsIPConnectedPeer(void);
/* Forgets the initialisation (tests: the next dtpPara_init reads the files afresh); stops the DHCP
 * client this module started. */
void dtpPara_Reset(void);
/* The DHCP client: the program run as "<program> <device>" (default /etc/ppp/dhcpcd, under
 * TV_ROOT); tests name a stand-in. Null goes back to the default. */
void dtpPara_SetDhcpProgram(const char* path);
/* The process id of the DHCP client this module started and has not stopped, or 0. */
int32_t dtpPara_DhcpChild(void);

/* ---- the socket table printed by the debug console's BML_NET command (100 entries) */
#define BML_NET_SOCKET_ENTRIES 100
int BML_NET_Debug_Online_Init(void);
/* Forgets the socket table, the counters and the last destination (tests). */
void slimNet_Reset(void);
/* Fill the rows of the browser task's module table that the system time and the sockets serve. */
void Peer_NetModuleHooks(DbHostModuleHooks* hooks);

/* ================================================================== modem basic procedure, PPP dial-up, voting, system status */

/* Fill the rows of the browser task's module table that PPP, the basic procedure, voting and the
 * system status serve. */
void Peer_LineModuleHooks(DbHostModuleHooks* hooks);

/* ================================================================== end of sections */

#ifdef __cplusplus
}
#endif

#endif /* DBHOST_H */
