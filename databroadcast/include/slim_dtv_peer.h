/*
 * The browser engine's porting interface: what the data-broadcast host layer gives the BML browser
 * engine (the dtv*Peer functions it calls on the browser task), the result codes and the event
 * record they share, and the engine entries the browser task drives. The engine includes this
 * header and nothing else of the host.
 *
 * Results: SlimDtvResult values, or counts, ids and yes/no answers where a function says so.
 */
#ifndef SLIM_DTV_PEER_H
#define SLIM_DTV_PEER_H

#include <stdint.h>

#include "dsmcc_api.h" /* DSMCCModuleInfo */

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ shared */

typedef int32_t SlimDtvResult;
#define SLIM_E_DTV_OK 0
#define SLIM_E_DTV_GENERIC (-1)
#define SLIM_E_DTV_ILLEGALPARAMETER (-3)
#define SLIM_E_DTV_NOTREADY (-9)
#define SLIM_E_DTV_WOULDBLOCK (-13)
#define SLIM_E_DTV_COMPONET_NOT_FOUND (-17)
#define SLIM_E_DTV_NOMEMORY (-32)
#define SLIM_E_DTV_TOO_MUCH_COMPONENT (-36)
#define SLIM_E_DTV_UNINITIALIZED (-41)

/* One event: the mask id it answers (0 for none) and its 288-byte body, whose first word is the
 * event type (SlimDtvEventType); the rest is the type's own. */
#define SLIM_DTV_EVENT_BODY 288
typedef struct SlimDtvEvent {
  int32_t fMaskId;
  int32_t fBody[SLIM_DTV_EVENT_BODY / 4];
} SlimDtvEvent;

typedef int32_t SlimDtvEventType;
#define SLIM_DTV_EVENT_KEYDOWN 401
#define SLIM_DTV_EVENT_KEYUP 402
#define SLIM_DTV_EVENT_EVENTMESSAGEFIRED 9000
#define SLIM_DTV_EVENT_MODULEUPDATED 9001
#define SLIM_DTV_EVENT_MODULELOCKED 9002
#define SLIM_DTV_EVENT_RESERVED_9003 9003
#define SLIM_DTV_EVENT_DATAEVENTCHANGED 9004
#define SLIM_DTV_EVENT_CCSTATUSCHANGED 9005
#define SLIM_DTV_EVENT_AUDIOSTATUSCHANGED 9006
#define SLIM_DTV_EVENT_NPTREFERRED 9007
#define SLIM_DTV_EVENT_AUDIOCLIPSTATUS 9008
#define SLIM_DTV_EVENT_DATABUTTONPRESSED 9009
#define SLIM_DTV_EVENT_EXTERNAL 10000
#define SLIM_DTV_EVENT_QUIT 11000
#define SLIM_DTV_EVENT_STCMAX 11001
#define SLIM_DTV_EVENT_SERVICECHANGED 11002
#define SLIM_DTV_EVENT_RESERVED_11003 11003
#define SLIM_DTV_EVENT_RETURNTOENTRY 11004
#define SLIM_DTV_EVENT_FULLSCREENVIDEO 11005
#define SLIM_DTV_EVENT_HALT 11007
#define SLIM_DTV_EVENT_RESTART 11008

/* The engine's date and time (10 bytes): month 0-11, day of the week 0 Sunday. */
typedef struct SlimDtvDateTime {
  uint16_t fYear;
  uint8_t fMonth;
  uint8_t fDay;
  uint8_t fDayOfWeek;
  uint8_t fHour;
  uint8_t fMinute;
  uint8_t fSecond;
  uint16_t fMilliSecond;
} SlimDtvDateTime;

/* The readiness block: one word per optional module, 0 available. */
#define SLIM_DTV_STATUS_WORDS 13
#define SLIM_DTV_STATUS_BASICPROTOCOL 0
#define SLIM_DTV_STATUS_CC 2
#define SLIM_DTV_STATUS_EPG 3
#define SLIM_DTV_STATUS_SERIES 4
#define SLIM_DTV_STATUS_VOTE 5
#define SLIM_DTV_STATUS_PPP 6
#define SLIM_DTV_STATUS_DSMCC 7
#define SLIM_DTV_STATUS_NVRAM 8
#define SLIM_DTV_STATUS_GREG 9

/* System status while the engine runs and while the browser task waits for a restart. */
#define SLIM_DTV_SYSTEMSTATUS_BMLMODE 10001
#define SLIM_DTV_SYSTEMSTATUS_WAITRESTART 10004

/* ------------------------------------------------------------------ engine entries */
/* The browser engine's side: the browser task is their only caller. */

int slim_memory_initialize(void* heap, int32_t size);
void slim_memory_finalize(void);
int slim_clib_initialize(void);
void slim_clib_finalize(void);
/* Nonzero when the engine started; it keeps its own copy of the block. */
int32_t BrowseWin_Initialize(void* context, const int32_t status[SLIM_DTV_STATUS_WORDS]);
/* One step; bit 0 of the result: the engine has stopped, with its exit code in the first 16 bits of
 * exitRecord (-1 quit; the code of a restart event). */
int32_t BrowseWin_Progress(void* context, int32_t* scratch, int32_t exitRecord[3]);
void BrowseWin_Finalize(void* context);

/* The context the browser task owns and hands to every BrowseWin_ entry. */
#define SLIM_DTV_CONTEXT_BYTES 4096

/* ================================================================== browser task side */

/* ---- events, masks, keys */
/* Takes the oldest event: 1 with its mask id and body, 0 none (sleepMs: see the queue's waits). */
int32_t dtvEvent_GetPeer(int32_t* maskId, void* body, int32_t sleepMs);
SlimDtvResult dtvEvent_SetEventMaskPeer(int32_t maskId, const void* mask);
SlimDtvResult dtvEvent_UnsetEventMaskPeer(int32_t maskId, const void* mask);
SlimDtvResult dtvEvent_ClearEventMaskPeer(void);
SlimDtvResult dtvEvent_SetUsedKeyListPeer(int32_t groups);
SlimDtvResult dtvEvent_InvokeExternalEventPeer(const void* event);

/* ---- engine heap */
SlimDtvResult dtvMemory_InitializePeer(void** base, int32_t* size, ...);
void dtvMemory_FinalizePeer(void);

/* ---- programme guide */
/* Event identification: original network, transport stream, service and event id. */
typedef struct SlimDtvEventId {
  int32_t fOriginalNetworkID;
  int32_t fTransportStreamID;
  int32_t fServiceID;
  int32_t fEventID;
} SlimDtvEventId;
#define SLIM_DTV_PROGRAMID_NONE (-2)

SlimDtvResult dtvEPG_InitializePeer(void);
void dtvEPG_FinalizePeer(void);
int32_t dtvEPG_CheckOperationPeer(void);
SlimDtvResult dtvEPG_TunePeer(int32_t originalNetworkId, int32_t transportStreamId, int32_t serviceId);
SlimDtvResult dtvEPG_TuneToComponentPeer(int32_t originalNetworkId, int32_t transportStreamId, int32_t serviceId,
                                         int32_t contentIdFlag, int32_t contentId, int32_t eventId,
                                         int32_t componentTag);
SlimDtvResult dtvEPG_ReservePeer(const SlimDtvEventId* event, const SlimDtvDateTime* start);
SlimDtvResult dtvEPG_RecReservePeer(const SlimDtvEventId* event, const SlimDtvDateTime* start);
SlimDtvResult dtvEPG_CancelReservationPeer(const SlimDtvEventId* event);
SlimDtvResult dtvEPG_RecCancelReservationPeer(const SlimDtvEventId* event);
int32_t dtvEPG_IsReservedPeer(const SlimDtvEventId* event, const SlimDtvDateTime* start);
int32_t dtvEPG_RecIsReservedPeer(const SlimDtvEventId* event, const SlimDtvDateTime* start);
SlimDtvResult dtvEPG_GetEventStartTimePeer(const SlimDtvEventId* event, SlimDtvDateTime* start);
SlimDtvResult dtvEPG_GetEventDurationPeer(const SlimDtvEventId* event, int32_t* seconds);

/* ---- series and extension (not provided) */
SlimDtvResult dtvSeries_InitializePeer(void);
void dtvSeries_FinalizePeer(void);
SlimDtvResult dtvSeries_IsReservedPeer(const void* series);
SlimDtvResult dtvSeries_ReservePeer(const void* series);
SlimDtvResult dtvSeries_CancelReservationPeer(const void* series);
SlimDtvResult dtvSeries_RecIsReservedPeer(const void* series);
SlimDtvResult dtvSeries_RecReservePeer(const void* series);
SlimDtvResult dtvSeries_RecCancelReservationPeer(const void* series);
SlimDtvResult dtvExtension_NotifyMainPageURLPeer(const char* url);
SlimDtvResult dtvExtension_NotifyMainPageContentPeer(const void* content);
SlimDtvResult dtvExtension_NotifyModulePeer(const void* module);
SlimDtvResult dtvExtension_QueryDrawingUnlinkedPeer(void);
SlimDtvResult dtvExtension_QueryFileTreatUnlinkedPeer(void);

/* ---- caption status */
SlimDtvResult dtvCC_InitializePeer(void);
void dtvCC_FinalizePeer(void);
int32_t dtvCC_GetDisplayStatusPeer(int32_t languageIndex);
int32_t dtvCC_GetLanguageStatusPeer(int32_t languageIndex);
SlimDtvResult dtvCC_SetDisplayStatusPeer(int32_t languageIndex, int32_t status);

/* ---- registers */
#define SLIM_DTV_GREG_COUNT 64
#define SLIM_DTV_GREG_BYTES 256
SlimDtvResult dtvGreg_InitializePeer(void);
void dtvGreg_FinalizePeer(void);
SlimDtvResult dtvGreg_OpenPeer(void);
SlimDtvResult dtvGreg_ClosePeer(void);
/* The bytes written, or -3 / -1. */
int32_t dtvGreg_WritePeer(int32_t index, const void* data, int32_t length);
/* The bytes read (at most bufferSize), 0 for a register not written, or -3 / -1. */
int32_t dtvGreg_ReadPeer(int32_t index, int32_t bufferSize, void* buffer);
int32_t dtvUreg_WritePeer(int32_t index, const char* text, ...);

/* ================================================================== keys, control queries, non-volatile memory, audio and video */

/* ---- control queries */
/* The browser version record (32 bytes): maker code, browser name, major and minor version, each
 * NUL-terminated in its field. */
typedef struct SlimDtvBrowserVersion {
  char fMakerCode[3];
  char fBrowserName[21];
  char fMajorVersion[4];
  char fMinorVersion[4];
} SlimDtvBrowserVersion;

SlimDtvResult dtvControl_InitializePeer(void);
void dtvControl_FinalizePeer(void);
/* 1 supported, 0 not, -1 for four or more information strings. */
int32_t dtvControl_GetBrowserSupportPeer(const char* provider, const char* function, const char* const* info,
                                         int32_t count);
SlimDtvResult dtvControl_GetBrowserVersionPeer(SlimDtvBrowserVersion* out);
SlimDtvResult dtvControl_GetResidentAppVersionPeer(const char* name, SlimDtvBrowserVersion* out);
int32_t dtvControl_IsSupportedMediaPeer(const char* media);
int32_t dtvControl_GetBrowserStatusPeer(void);
void dtvControl_SetTitlePeer(const char* title);
void dtvControl_NotifyDocumentPeer(const char* document);
int32_t dtvControl_GetTerrestrialBroadcasterIDPeer(void);
int32_t dtvControl_GetTuningLinkageTypePeer(void);
SlimDtvResult dtvControl_LaunchExAppPeer(const char* uri);
SlimDtvResult dtvControl_StartResidentBookmarkListPeer(void);
/* The browser has stopped: status 1 with '0', '2' or '4' keeps that halt reason. */
void dtvControl_NotifyHaltPeer(int32_t status, int32_t parameter);
void dtvControl_NotifyServicePeer(int32_t originalNetworkId, int32_t transportStreamId, int32_t serviceId);
SlimDtvResult dtvControl_GetTuningLinkageSourcePeer(int32_t* originalNetworkId, int32_t* transportStreamId,
                                                    int32_t* serviceId);
void dtvControl_NotifyLinkStatusPeer(int32_t status);
SlimDtvResult dtvControl_GetNPTPeer(int32_t* npt);
SlimDtvResult dtvControl_NotifyComponentPeer(int32_t componentTag);
SlimDtvResult dtvControl_SetCachePriorityPeer(int32_t componentTag, int32_t moduleId, int32_t priority);
SlimDtvResult dtvControl_LockModuleOnMemoryPeer(int32_t componentTag, int32_t moduleId);
SlimDtvResult dtvControl_LockModuleOnMemoryExPeer(int32_t componentTag, int32_t moduleId, int32_t remaining);
SlimDtvResult dtvControl_UnlockModuleOnMemoryPeer(int32_t componentTag, int32_t moduleId);
SlimDtvResult dtvControl_UnlockModuleOnMemoryExPeer(int32_t componentTag, int32_t moduleId);
SlimDtvResult dtvControl_UnlockAllModulesOnMemoryPeer(int32_t lockType);
SlimDtvResult dtvControl_OpenLockedModuleInfoPeer(void);
SlimDtvResult dtvControl_CloseLockedModuleInfoPeer(void);
/* 1 an entry written, 0 the list is exhausted, -1 failure. */
int32_t dtvControl_GetLockedModuleInfoPeer(LockModuleInfo* out);
int32_t dtvControl_GetFreeContentsMemoryPeer(int32_t argument);
int32_t dtvControl_DetectComponentPeer(int32_t componentTag);
int32_t dtvControl_GetBroadcasterIDPeer(void);
int32_t dtvControl_GetAffiliateIDPeer(int32_t* ids, int32_t argument, int32_t maximum);
int32_t dtvControl_GetNetworkIDPeer(void);
int32_t dtvControl_GetOriginalNetworkPeer(void);
SlimDtvResult dtvControl_GetTotTdtTimePeer(SlimDtvDateTime* out);
int32_t dtvControl_GetEventIDPeer(void);
/* 1 with a content id, 0 none (this receiver knows no content id), -1 null or unknown event. */
int32_t dtvControl_GetContentIDPeer(int32_t* contentId);
int32_t dtvControl_GetProgramRelativeTimePeer(void);
int32_t dtvControl_IsBeingBroadcastPeer(const SlimDtvEventId* event);
SlimDtvResult dtvControl_PlayRomSoundPeer(const char* sound);

/* ---- non-volatile memory: categories by id (1 BS common ... 24 CS local web) */
#define SLIM_DTV_NVRAM_MODE_READ 1
#define SLIM_DTV_NVRAM_MODE_WRITE 2
#define SLIM_DTV_NVRAM_MODE_READWRITE 3
SlimDtvResult dtvNVRAM_InitializePeer(void);
void dtvNVRAM_FinalizePeer(void);
SlimDtvResult dtvNVRAM_OpenPeer(int32_t mode);
SlimDtvResult dtvNVRAM_ClosePeer(void);
/* The bytes read (length), 0 for an empty bookmark-extension file, or -1 / -3 / -41. */
int32_t dtvNVRAM_ReadBinaryPeer(int32_t category, int32_t id, int32_t block, int32_t offset, void* destination,
                                int32_t length);
/* The bytes written (length), or -1 / -3. */
int32_t dtvNVRAM_WriteBinaryPeer(int32_t category, int32_t id, int32_t block, int32_t offset, const void* source,
                                 int32_t length);
int32_t dtvNVRAM_ReadPeer(int32_t category, int32_t id, int32_t block, const char* structure, int32_t count,
                          void* destination, int32_t length);
int32_t dtvNVRAM_WritePeer(int32_t category, int32_t id, int32_t block, const char* structure, int32_t count,
                           const void* source, int32_t length);
int32_t dtvNVRAM_GetBookmarkMaxPeer(void);
int32_t dtvNVRAM_GetDenbunMaxPeer(void);

/* ---- audio clips, built-in sounds, audio and video components */
#define SLIM_DTV_AUDIO_CLIP_MAX 0x7FFFF
SlimDtvResult dtvAudio_OpenPeer(const void* data, int32_t size, int32_t type, int32_t playNow, const void* notify,
                                int32_t notifyLength);
void dtvAudio_ClosePeer(int32_t id);
SlimDtvResult dtvAudio_SetStatusPeer(int32_t id, int32_t status);
int32_t dtvAudio_GetStatusPeer(int32_t id);
SlimDtvResult dtvAudioStream_UpdatePeer(int32_t play, int32_t componentTag, int32_t channel);
SlimDtvResult dtvAudioStream_SetMainAudioStreamPeer(int32_t stream, int32_t channel);
int32_t dtvAudioStream_GetMainAudioStreamPeer(void);
/* Kind 1: the video window (x, y, width, height of the view) and its component for the next update
 * batch; other kinds change nothing. */
SlimDtvResult dtvVideoStream_UpdatePeer(int32_t kind, const int32_t rect[4], int32_t componentTag, int32_t reserved);

/* ================================================================== module access */

SlimDtvResult dtvDSMCC_InitializePeer(void);
void dtvDSMCC_FinalizePeer(void);
int32_t dtvDSMCC_RequestPeer(int32_t componentTag, int32_t moduleId);
int32_t dtvDSMCC_CheckDataPeer(int32_t requestId);
SlimDtvResult dtvDSMCC_GetInfoPeer(int32_t requestId, DSMCCModuleInfo* info);
int32_t dtvDSMCC_ReadPeer(int32_t requestId, void* buffer, int32_t length);
SlimDtvResult dtvDSMCC_ClosePeer(int32_t requestId);
int32_t dtvDSMCC_CheckCertificatePeer(uint32_t* ids, uint32_t* versions, int32_t count);

/* ================================================================== graphics planes, text and DRCS */

/* Rectangles are x, y, width, height in view coordinates (960 x 540 or 720 x 480). */
#define SLIM_DTV_CLUT_ENTRIES 256
#define SLIM_DTV_TRANSPARENT_INDEX 8
SlimDtvResult dtvGraphic_InitializePeer(void);
void dtvGraphic_FinalizePeer(void);
/* Writes three capability words (16, 32, 16). */
SlimDtvResult dtvGraphic_GetCapsPeer(int32_t caps[3]);
/* Plane 0 only; 960 x 540 or 720 x 480; aspect 2 (16:9) or 3 (4:3). */
SlimDtvResult dtvGraphic_SetViewModePeer(int32_t plane, int32_t width, int32_t height, int32_t aspect);
/* Entries first .. last of the colour table, 4 bytes each: alpha (0-255), Y, Cb, Cr (BT.709 studio
 * range). Seen on the screen after dtvGraphic_ExposeCLUTPeer inside a batch. */
SlimDtvResult dtvGraphic_SetCLUTPeer(const uint8_t* entries, int32_t first, int32_t last);
SlimDtvResult dtvGraphic_ExposeCLUTPeer(void);
/* A batch: drawing between them reaches the visible planes at the end, as one update. */
void dtvGraphic_BeginUpdatePeer(void);
void dtvGraphic_EndUpdatePeer(void);
/* The graphic plane's area the batch's end copies (the last one given). */
void dtvGraphic_ExposeRectPeer(const int32_t rect[4]);
void dtvGraphic_FillRectPeer(const int32_t rect[4], int32_t index);
void dtvGraphic_FillTransparentRectPeer(const int32_t rect[4]);
/* An 8-bit indexed bitmap's source rectangle scaled to the plane at (x, y); index 8 leaves the
 * plane as it is. Rows lie `pitch` bytes apart (rounded up to 16). */
SlimDtvResult dtvGraphic_BitBltPeer(int32_t x, int32_t y, const int32_t source[4], const uint8_t* bitmap, int32_t pitch);
void dtvGraphic_NotifyVideoStatusPeer(int32_t status);
/* Still plane (YCbCr 4:2:2): a fill with colour Y << 16 | Cb << 8 | Cr, a copy of a picture's
 * source rectangle (2 bytes a pixel, Y then the alternating chroma, rows `pitch` bytes apart). */
SlimDtvResult dtvStillPlane_FillRectPeer(const int32_t rect[4], uint32_t colour);
SlimDtvResult dtvStillPlane_BitBltPeer(int32_t x, int32_t y, const int32_t source[4], const uint8_t* picture,
                                       int32_t width, int32_t height, int32_t pitch);
/* Switching plane: mode 0 still picture inside the rectangles (at most 1), mode 1 video inside
 * them (at most 4), other modes still picture everywhere. */
SlimDtvResult dtvSwitchingPlane_SetPeer(int32_t mode, const int32_t (*rects)[4], int32_t count);
/* A run of EUC-JP text at (x, y) (the line top), DRCS characters as 0xF7 / 0xF8 pairs; colours:
 * foreground, half-tone foreground, half-tone background; style bits 0x78 the character scale,
 * 0x100 vertical writing; clip rectangle; letter spacing. Reads `length` bytes, no more. */
SlimDtvResult dtvGraphic_DrawTextPeer(int32_t x, int32_t y, const uint8_t* text, int32_t length,
                                      const int32_t colours[3], int32_t fontId, int32_t fontSize, int32_t style,
                                      const int32_t clip[4], int32_t letterSpacing);
/* DRCS data (a one-byte count of codes, each code's two bytes, a one-byte count of fonts, each font's
 * id and mode byte, depth, width, height and width x height / 4 bytes of 2-bit dots) of `length`
 * bytes: the length is checked against every count and size, and a font larger than 36 dots is
 * refused. The fonts before the first fault are kept; -3 when there was one. */
SlimDtvResult dtvDRCS_LoadPeer(const uint8_t* data, int32_t length);
SlimDtvResult dtvDRCS_UnloadPeer(void);
int32_t dtv8Text_CreatePeer(void);
SlimDtvResult dtv8Text_DisposePeer(void);
SlimDtvResult dtv8Text_DrawPeer(void);

/* ================================================================== system time, sockets */

/* ---- system time: the tick counts milliseconds of the monotonic clock from the first
 * initialisation (a wall-clock step leaves it alone); the date is the broadcast time. */
int32_t slimSystemInitializePeer(void);
void slimSystemFinalizePeer(void);
int32_t slimGetTickCountPeer(void);
/* 0 with the broadcast date (month 0-11) and millisecond 0; -1 for a null pointer or no time. */
int32_t slimGetCurrentDatePeer(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                               int32_t* second, int32_t* millisecond);
/* Minutes to add to the broadcast time for UTC: -540. */
int32_t slimGetTZOffsetPeer(void);

/* ---- sockets (IPv4, non-blocking) */
#define SLIM_E_GENERIC (-1)
#define SLIM_E_WOULDBLOCK (-2)
#define SLIM_E_IOSLEEP (-3)
/* An address: its length (4 for IPv4), then the address bytes, an IPv4 address first (first octet
 * first). */
typedef struct SlimDtvIPAddress {
  int32_t fLength;
  uint8_t fAddress[16];
} SlimDtvIPAddress;

int32_t slimNetInitializePeer(void);
void slimNetFinalizePeer(void);
int32_t slimTCPOpenPeer(void);
void slimTCPClosePeer(int32_t sock);
/* 0 connected, -2 pending, -3 timed out, -1 failure. */
int32_t slimTCPConnectPeer(int32_t sock, const SlimDtvIPAddress* address, int32_t port);
/* 1 connected, 0 pending, -1 failed or pending for 31 s. */
int32_t slimTCPIsConnectedPeer(int32_t sock);
/* Bytes, 0 orderly close (or refused), -2 no data yet, -1 failure. */
int32_t slimTCPReadPeer(int32_t sock, void* buffer, int32_t length);
/* Bytes, -2 try again, -3 no buffer space, -1 failure. */
int32_t slimTCPWritePeer(int32_t sock, const void* data, int32_t length);
/* Bit 0 readable, bit 1 writable, limited to the wanted bits. */
int32_t slimTCPCanReadWritePeer(int32_t sock, int32_t wanted);
int32_t slimUDPOpenPeer(void);
int32_t slimUDPClosePeer(int32_t sock);
int32_t slimUDPSendToPeer(int32_t sock, const void* data, int32_t length, const SlimDtvIPAddress* address,
                          int32_t port);
int32_t slimUDPRecvFromPeer(int32_t sock, void* buffer, int32_t length, SlimDtvIPAddress* address, int32_t* port);
int32_t slimUDPCanReadWritePeer(int32_t sock, int32_t wanted);
void slimDebugPrintfPeer(const char* format, ...);
int32_t slimFileOpenPeer(const char* name, int32_t mode);
int32_t slimFileReadPeer(int32_t file, void* buffer, int32_t length);
void slimFileClosePeer(int32_t file);
/* ================================================================== modem basic procedure */

/* Line status (SlimDtvLineStatus) of the basic procedure and of voting. */
#define SLIM_DTV_YES 1
#define SLIM_DTV_INBUSY (-4)
#define SLIM_DTV_NODIATONE (-6)
#define SLIM_DTV_NOCARRIER (-7)
#define SLIM_DTV_CUTOFF (-8)
SlimDtvResult dtvBasicProtocol_InitializePeer(void);
void dtvBasicProtocol_FinalizePeer(void);
/* Dials `tel` (digits and dial characters, at most 64) on the modem and identifies with `host` (at
 * most 31 characters): 0 dialling; -3 a bad number; -1 the line could not be set up, is in use,
 * or the dial command could not be written. */
SlimDtvResult dtvBasicProtocol_ConnectPeer(const char* tel, const char* host, int32_t provider, int32_t speed);
int32_t dtvBasicProtocol_IsConnectedPeer(void);
/* 0 to 4096 bytes: 0 started, -3 bad arguments, -7 not in the data phase, -1 an exchange runs. */
SlimDtvResult dtvBasicProtocol_SendTextDataPeer(const void* data, int32_t length);
int32_t dtvBasicProtocol_CheckTransmittedPeer(void);
int32_t dtvBasicProtocol_CheckReceivedPeer(uint32_t* length);
int32_t dtvBasicProtocol_ReceiveTextDataPeer(void* buffer, int32_t size);
SlimDtvResult dtvBasicProtocol_DisconnectPeer(void);

/* ================================================================== network and system status, voting, PPP dial-up */

/* ---- network status (1 IP available, 0 not, -1 no priority, device or PHY answer) */
int32_t dtvNet_IsIPConnectedPeer(void);
/* 2 with the type: 1 PPP, 402 Ethernet with a fixed address, 403 Ethernet with DHCP; -1 else. */
int32_t dtvNet_GetConnectionTypePeer(uint32_t* type);
/* The interface's name servers and address, filled only while the interface is up; 0 or -1. */
int32_t dtvNet_GetIPInfoPeer(SlimDtvIPAddress* dns1, SlimDtvIPAddress* dns2, SlimDtvIPAddress* ip);
/* 1 once when a DHCP lease arrived since the client started, else 0. */
int32_t dtvNet_GetIPStatusFlagPeer(void);
/* 85 zero bytes (no dialling prefix); -1 for a null buffer. */
int32_t dtvNet_GetPrefixNumberPeer(char* buffer);
/* No proxy: 0 with all four given (nothing written), -1 otherwise. */
int32_t dtvNet_GetProxyInfoPeer(char* host, int32_t* port, int32_t* port2, char* text);
/* The first two non-zero name servers of a resolver file (0 when missing): 0, or -1. */
int32_t dtvNet_UpdateDNSInfo(SlimDtvIPAddress* primary, SlimDtvIPAddress* secondary, const char* path);

/* ---- system status */
#define SLIM_DTV_SYSTEMSTATUS_LOADINGDOCUMENT 8
/* Status 8 shows the data-receiving indication while data broadcasting is available; leaving it
 * removes the indication. Error -1 halts the browser with full-screen video. */
SlimDtvResult dtvSystem_EnterStatusPeer(int32_t status);
SlimDtvResult dtvSystem_LeaveStatusPeer(int32_t status);
SlimDtvResult dtvSystem_NotifyErrorPeer(int32_t error);
int32_t dtvSystem_CheckStackPeer(void);
/* The status's name, or null for an unknown code. */
const char* GetSysInfoTextByInfoCode(int32_t code);

/* ---- voting (the number: 1 to 64 digits and * # ,; else -3 and nothing starts) */
SlimDtvResult dtvVote_InitializePeer(void);
void dtvVote_FinalizePeer(void);
SlimDtvResult dtvVote_ConnectPeer(const char* number);
/* A SlimDtvLineStatus, -13 while nothing is known, -1 for a failure, -20 no modem at hang-up. */
int32_t dtvVote_IsConnectedPeer(void);
SlimDtvResult dtvVote_DisconnectPeer(void);
SlimDtvResult dtvVote_VotePeer(void);

/* ---- PPP dial-up. The ISP record: 340 bytes, big-endian words, terminated texts: fTel (0, 31),
 * fBProvider (32), fUid (36, 65), fNameServer1 (104, 20) and 2 (124, 20) as SlimDtvIPAddress,
 * fSoftCompression (144), fHeaderCompression (148), fIdleTime ms (152), fTimeout ms (156), fISPName
 * (160, 129), fPasswd (289, 33), fIDInfo (322, 9), fStatus (332), fLineType (336). */
#define SLIM_DTV_PPP_PARAMS_SIZE 340
SlimDtvResult dtvPPP_InitializePeer(void);
void dtvPPP_FinalizePeer(void);
/* 0 dial started; -1 connected, no /etc/ppp/pppauthen or too long; -4 an attempt runs; -3 no record,
 * a number (digits and * # , only, prefix and number together at most 30) or user id (printable, no
 * blanks, quotes, semicolons, backslashes or '#') unusable, or such a password. */
SlimDtvResult dtvPPP_ConnectPeer(const void* params, const char* prefix);
/* 2 connected, 1 connecting, 0 idle, -1 failure, -4 busy, -5 time-out, -6 no dial tone, -7 no
 * carrier or link lost. */
int32_t dtvPPP_GetStatusPeer(void);
SlimDtvResult dtvPPP_GetLineStatusPeer(uint32_t* idle, uint32_t* connected);
SlimDtvResult dtvPPP_DisconnectPeer(void);
SlimDtvResult dtvPPP_DisconnectByForcePeer(void);
SlimDtvResult dtvPPP_GetISPParamsPeer(void* params);
/* -3 for a null record or a text field holding a control character, else 0. */
SlimDtvResult dtvPPP_SetISPParamsPeer(const void* params);

/* ================================================================== end of sections */

#ifdef __cplusplus
}
#endif

#endif /* SLIM_DTV_PEER_H */
