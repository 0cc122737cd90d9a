/*
 * The broadcast base library of tvshell: its six message queues and its thread table, the 90 ms
 * cyclic thread and the data-broadcast timer thread, the base callback to the toolkit and the
 * registration of the table handlers with the SI section library, PAT and PMT handling with the
 * PMT queries and the other-PMT comparison, files with a CRC-32 trailer, and the stored terrestrial
 * service list.
 *
 * Neighbours that are not part of this library (the selection manager, the EPG engine, the caption
 * decoder, data broadcasting and its DSM-CC engine) plug in through the hook tables below; each
 * subsystem installs its table before COM_Arib_Initilze runs. An empty slot is skipped (a thread
 * row without an entry is not started, an empty cycle step is not run, an empty SI handler is not
 * registered); the selection manager's accessors answer "nothing tuned" until it is installed.
 *
 * Results: 0 success; 401 system error (queue, thread, file, send or receive failure); 402 a file
 * cannot be opened for reading; 406 a bad index or zero length; 407 a file CRC mismatch.
 */
#ifndef CORV_BASE_H
#define CORV_BASE_H

#include <pthread.h>
#include <stdint.h>

#include "corv_si.h"

#ifdef __cplusplus
#include <atomic>
extern "C" {
#endif

/* ------------------------------------------------------------------ results */

#define ARIB_SUCCESS 0
#define ARIB_SYS_ERROR 401
#define ARIB_FILE_OPEN_ERROR 402
#define ARIB_SYS_INVALID_INDEX_NO 406
#define ARIB_FILE_CRC_ERROR 407

/* Trace module of the base library and the selection manager in trace_levels. */
#define BASE_TRACE_MODULE 22

/* ------------------------------------------------------------------ queues */

/* One message: a 32-bit type and up to 512 bytes of data (the size travels as the message size). */
#define ARIB_MSG_MAX_DATA 512
#define ARIB_QUEUE_COUNT 6

/* Queue ids, -1 until COM_Arib_Initilze_msg created them (System V keys 100 to 105 through the
 * platform key base, mode 0600). */
extern int32_t SEL_MS_QID;     /* 100: selection task */
extern int32_t CCDEC_MS_QID;   /* 101: caption decode, captions */
extern int32_t CCDEC_MS_QID2;  /* 102: caption decode, superimposed text */
extern int32_t CCDISP_MS_QID;  /* 103: caption display, captions */
extern int32_t CCDISP_MS_QID2; /* 104: caption display, superimposed text */
extern int32_t DWN_MS_QID;     /* 105: download thread */

/* Never waits: 0 sent; 401 for a negative size or queue id, a size above 512, or a failed send
 * (a full or removed queue, a type below 1). */
int Arib_MessageSend(int32_t qid, int32_t type, const void* data, int32_t size);
/* The first message of any type, at most *size bytes (a longer one stays in the queue and the call
 * fails). 0 with *type, the data and *size; 401 with *type 0 and the first data byte 0. The plain
 * form waits, the _Async form never does. */
int Arib_MessageReceive(int32_t qid, int32_t* type, void* data, int32_t* size);
int Arib_MessageReceive_Async(int32_t qid, int32_t* type, void* data, int32_t* size);

/* Creates the queues, starts the threads of the task table, registers the table handlers with the
 * SI section library, initialises the EPG engine's language state and registers the "BASE" debug
 * command. 0, or 401 when a queue or a thread could not be created. */
int COM_Arib_Initilze(void);
int COM_Arib_Initilze_msg(void);    /* 0, or 401 at the first queue that failed */
int COM_Arib_Initilze_thread(void); /* 0, or 401 at the first thread that failed (earlier ones ended) */
/* End the threads of rows 0..n-1 (each is asked to leave its loop; one still running after 200 ms
 * is cancelled) and remove the queues of rows 0..n-1. */
void COM_Arib_Free_tread(int n);
void COM_Arib_Free_message(int n);
/* Removes the six queues, then ends the eight threads; the last cancel result. */
int COM_Arib_Del_Msg_Thread(void);
/* Non-zero while the threads are being ended: a thread body leaves its loop when its receive
 * fails and this is set. */
int COM_Arib_TaskStopping(void);

/* The "BASE" debug command: "BASE serviceshow|sshow [SORT]" shows the service list (0), anything
 * else prints the usage (-1). */
int COM_Arib_DebugCommand(int argc, char** argv);
void COM_Arib_DebugUsage(void);

/* ------------------------------------------------------------------ the task table */

#define ARIB_TASK_COUNT 8
#define ARIB_TASK_CYCLIC 0   /* com_cyclic_handler */
#define ARIB_TASK_SELECT 1   /* the selection task */
#define ARIB_TASK_SD_DEC 2   /* caption decode, superimposed text (argument word 0) */
#define ARIB_TASK_CC_DEC 3   /* caption decode, captions (argument word 1) */
#define ARIB_TASK_SD_DISP 4  /* caption display, superimposed text */
#define ARIB_TASK_CC_DISP 5  /* caption display, captions */
#define ARIB_TASK_DOWNLOAD 6 /* the download thread */
#define ARIB_TASK_BMLTIMER 7 /* Bml_Arib_TimerThread */

/* Each thread is started with the address of its row's two argument words. */
typedef struct AribTaskArgs {
  int32_t first; /* caption type for the caption threads: 0 superimposed text, 1 captions */
  int32_t second;
} AribTaskArgs;
typedef void* (*AribTaskEntry)(void* args);

/* ------------------------------------------------------------------ the selection task's messages */

typedef enum MSGTYPE_SEL {
  MSGTYPE_SEL_ERROR = 0,
  MSGTYPE_SEL_NORMAL_TUNE = 1,
  MSGTYPE_SEL_DOWNLOAD_TUNE = 2,
  MSGTYPE_SEL_DOWNLOAD_END = 3,
  MSGTYPE_SEL_EPG_TUNE = 4,
  MSGTYPE_SEL_EPG_CANCEL = 5,
  MSGTYPE_SEL_AUTO_SCAN = 7,
  MSGTYPE_SEL_MANUAL_SCAN = 8,
  MSGTYPE_SEL_SCAN_CANCEL = 9,
  MSGTYPE_SEL_PAT = 10,
  MSGTYPE_SEL_PMT = 11,
  MSGTYPE_SEL_NIT = 13,
  MSGTYPE_SEL_BIT = 14,
  MSGTYPE_SEL_SDT = 15,
  MSGTYPE_SEL_EIT = 16,
  MSGTYPE_SEL_CDT = 17,
  MSGTYPE_SEL_SDTT = 18,
  MSGTYPE_SEL_TOT = 19,
  MSGTYPE_SEL_PAT_TIMEOUT = 23,
  MSGTYPE_SEL_PMT_TIMEOUT = 24,
  MSGTYPE_SEL_NIT_TIMEOUT = 25,
  MSGTYPE_SEL_SDT_TIMEOUT = 26,
  MSGTYPE_SEL_SDTT_TIMEOUT = 28,
  MSGTYPE_SEL_EIT_FILTER_START = 31,
  MSGTYPE_SEL_EIT_FILTER_STOP = 32,
  MSGTYPE_SEL_EIT_COMPLETE = 33, /* 34 to 39 share its handlers */
  MSGTYPE_SEL_BSCS_NORMAL_TUNE = 40,
  MSGTYPE_SEL_OTHER_PMT = 41,
  MSGTYPE_SEL_MV_EVENT_START = 43,
  MSGTYPE_SEL_MV_EVENT_END = 44,
  MSGTYPE_SEL_EVENT_RELAY_START = 45,
  MSGTYPE_SEL_BSCS_EPG_TUNE = 46,
  MSGTYPE_SEL_PARENTAL_START = 47,
  MSGTYPE_SEL_OTHER_SDT = 49,
  MSGTYPE_SEL_MAX = 50 /* the selection task's state table has rows 0 to 50 */
} MSGTYPE_SEL;

/* Posts one message on SEL_MS_QID: 0, or 401 for a type outside 1..MSGTYPE_SEL_MAX, a size outside
 * 0..512, or a failed send (the queue full). */
int Arib_SelMessageSend(int32_t type, const void* data, int32_t size);
/* The next message of the selection queue (waiting when `wait` is non-zero), as
 * Arib_MessageReceive; a message whose type lies outside 1..MSGTYPE_SEL_MAX (posted around
 * Arib_SelMessageSend) is taken off the queue, logged and refused with 401 and type 0, so the
 * selection task's dispatch never indexes past its table. */
int Arib_SelMessageReceive(int wait, int32_t* type, void* data, int32_t* size);
/* 1 for the messages that report a table of the tuned stream (arrivals, time-outs, the EPG engine's
 * notices), which a channel change makes stale; 0 for requests. */
int Arib_SelIsTableNotice(int32_t type);
/* The purge of a channel change: drops the pending table notices of the selection queue, printing
 * each, and keeps every request in its order. The number dropped. */
int Arib_SelPurgeTableNotices(void);

/* ------------------------------------------------------------------ the base callback */

typedef enum AribBaseEvent {
  TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX = 9,
  TV_ARIB_NOTIFYLOGO_INDEX = 10,
  TV_ARIB_NOTIFY_EITPF_UPDATE_INDEX = 11,
  TV_ARIB_NOTIFY_EIT_FILTERING_INDEX = 12,
  TV_ARIB_NOTIFY_BSCS_EIT_COMPLETE_INDEX = 13,
  TV_ARIB_NOTIFY_EIT_UPDATE_INDEX = 14,
  TV_ARIB_NOTIFY_SDTT_INDEX = 15,
  TV_ARIB_NOTIFY_OTHER_PMT_INDEX = 16,
  TV_ARIB_NOTIFY_TOT_INDEX = 17,
  TV_ARIB_NOTIFY_EWS_INDEX = 19,
  TV_ARIB_NOTIFY_NEW_PROGRAM_INDEX = 20,
  TV_ARIB_NOTIFY_TEMP_SERVICE_INDEX = 21,
  TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX = 23,
  TV_ARIB_NOTIFY_SCAN_END_INDEX = 24,
  TV_ARIB_NOTIFY_PATPMT_TIMEOUT_INDEX = 26,
  TV_ARIB_NOTIFY_TUNE_ERROR_INDEX = 27,
  TV_ARIB_NOTIFY_SERVICE_NAME_INDEX = 28,
  TV_ARIB_NOTIFY_PROVIDER_NAME_INDEX = 29,
  TV_ARIB_NOTIFY_TUNING_START_INDEX = 44,
  TV_ARIB_NOTIFY_EITPF_EVENT_INDEX = 64,
  TV_ARIB_NOTIFY_TOT_TIME_INDEX = 65,
  TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX = 66,
  TV_ARIB_NOTIFY_COMPONENT_FOLLOW_INDEX = 67,
  TV_ARIB_NOTIFY_COMPONENT_CHANGE_INDEX = 68,
  TV_ARIB_NOTIFY_BOARD_REF_INDEX = 70,
  TV_ARIB_NOTIFY_BOARD_MSG_INDEX = 71,
  TV_ARIB_NOTIFYEITMVEVENTSTART_INDEX = 72,
  TV_ARIB_NOTIFYEITMVEVENTEND_INDEX = 73,
  TV_ARIB_NOTIFY_EVENT_RELAY_INDEX = 74,
  TV_ARIB_NOTIFY_PPP_CONNECT_INDEX = 75,
  TV_ARIB_NOTIFY_PPP_STATUS_INDEX = 76,
  TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX = 77,
  TV_ARIB_NOTIFY_PARENTAL_CONTROL_START_INDEX = 78,
  TV_ARIB_NOTIFY_PARENTAL_CONTROL_END_INDEX = 79,
  TV_ARIB_NOTIFY_SERVICE_DISABLE_INDEX = 80,
  TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX = 81,
  TV_ARIB_NOTIFY_MULTI_VIDEO_PID_INDEX = 82
} AribBaseEvent;

/* Called on the thread that raises the event; the data is valid only during the call. */
typedef int32_t (*AribBaseCallback)(uint32_t event, void* data);

/* Stores the toolkit's handler (a later call replaces it; null empties the slot). */
void Corv_Arib_BaseRegistercallback(AribBaseCallback function);
/* Raises an event through the slot: 0 when a handler took it, -1 (logged "Callback is NULL\n")
 * when the slot is empty. */
int Corv_Arib_BaseNotify(uint32_t event, void* data);
/* Empties the slot and registers the table handlers with the SI section library. */
void Corv_Arib_BaseCbInialize(void);
/* Empties the slot and removes every handler but the browser sections' (id 1). */
void Corv_Arib_BaseCbUninialize(void);

/* ------------------------------------------------------------------ the terrestrial service record */

/* One service of the terrestrial list; stored as 92 bytes in this field order, multi-byte values
 * most significant byte first. */
#define ARIB_SERVICE_RECORD_SIZE 92
#define ARIB_SERVICE_UNUSED 0x1FFF /* service_type of an unused record */
typedef struct ServiceListInfo {
  uint16_t ts_id;
  uint16_t network_id;
  uint8_t netnamelen;
  uint8_t network_name[20];
  uint8_t tsnamelen;
  uint8_t ts_name[20];
  uint8_t chan_physical_num;
  uint8_t new_physical_chan;
  uint16_t frequency;
  uint8_t remote_control_key_id;
  uint8_t rate_type;
  uint16_t service_id;
  uint16_t service_type;
  uint8_t servicenamelen;
  uint8_t service_name[20];
  uint8_t reserved77;
  uint16_t original_network_id;
  uint16_t chan_3digit_num;
  uint8_t branch_num;
  uint8_t reserved83;
  int32_t ber_value;
  uint16_t area_code;
  uint8_t reserved90[2];
} ServiceListInfo;

void Arib_ServiceListInfoPack(const ServiceListInfo* record, uint8_t out[ARIB_SERVICE_RECORD_SIZE]);
void Arib_ServiceListInfoUnpack(const uint8_t in[ARIB_SERVICE_RECORD_SIZE], ServiceListInfo* record);

/* ------------------------------------------------------------------ neighbours' hook tables */

/* The selection manager (and its satellite database). */
typedef struct AribSelectionHooks {
  AribTaskEntry SelManageMain;     /* task row 1 */
  int32_t (*GetPhysicalChan)(void); /* -1 when nothing is tuned */
  uint16_t (*GetServiceId)(void);   /* the current service, or 0 */
  uint32_t (*GetOrginalNetwork)(void); /* 1 BS, 2 CS, 3 terrestrial */
  uint16_t (*GetBsCsTsid)(void);    /* the TS being tuned on BS/CS */
  /* The first used record matching the key (kind 1: a u16 service_id), or null. */
  ServiceListInfo* (*FindServiceList)(uint32_t kind, const void* key);
  /* Clears one record, or with null the whole list and its counts. */
  void (*InitServiceList)(ServiceListInfo* record);
  /* The satellite database: 0 and the service type when the service of (TS id, service id) of the
   * network (1 BS, 2 CS) is known. */
  int (*SatLookupService)(uint32_t network, uint16_t tsid, uint16_t service_id, uint16_t* service_type);
  void (*HandleServiceShow)(int32_t sort); /* the "BASE sshow" print-out */
  /* The ids of the channel being tuned: 1 with them, 0 when none is known. */
  int (*GetChanInfo)(uint16_t* network_id, uint16_t* original_network_id, uint16_t* ts_id);
  /* The area codes of every service in the list: *count is the room in `areas` on the way in and
   * the codes written on the way out; 0 on success. */
  int (*GetAreaCodeInAllService)(uint16_t* areas, uint32_t* count);
} AribSelectionHooks;

/* The EPG engine. */
typedef struct AribEpgHooks {
  void (*CurrentLanguageInfoInit)(void);
  int (*EitStop)(void); /* non-zero on success */
  void (*EitFilterTimer)(void);
  void (*EitCycle)(void);
  uint8_t (*IsMVEvent)(void); /* g_Current_isMVEvent */
  void (*EitMV_ResetMVData)(void);
  SiBsEitUpdateCallback NotifyBSCSEitUpdate;     /* SI callback id 2 */
  SiBsEitCompleteCallback NotifyBSCSEitComplete; /* id 3 */
  SiEitUpdateCallback NotifyEitUpdate;           /* id 8 */
  SiEitCompleteCallback NotifyEitComplete;       /* id 9 */
} AribEpgHooks;

/* The caption decoder. */
typedef struct AribCaptionHooks {
  AribTaskEntry DecodeCaption; /* rows 2 and 3 */
  AribTaskEntry DispStart;     /* rows 4 and 5 */
  int (*TimerCheck)(int type); /* CCCom_Arib_TimerCheck, captions (1) then superimposed text (0) */
  void (*CC_Cycle)(void);
  void (*SD_Cycle)(void);
  SiPesCallback NotifyCcPes; /* id 6 */
  /* The decoder's entry points behind the base library's caption wrappers (Corv_base_CC*). */
  uint32_t (*InitializeCaption)(int plane, int x, int y, int width, int height);
  int (*StartCaption)(uint32_t window, uint32_t type, uint16_t pid);
  int (*StopCaption)(uint32_t window, uint32_t type);
  int (*SetMute)(uint32_t type, uint32_t mute);
  int (*SetLanguage)(uint32_t window, uint32_t type, uint32_t language);
  int (*GetLanguage)(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count);
  int (*CCBodyDataReceived)(uint32_t type);
} AribCaptionHooks;

/* One timer of data broadcasting's timer table Peer_TimArr. */
#define PEER_TIMER_ENTRIES 6
#define PEER_TIMER_FREE_ID 7
typedef struct PeerTimeval {
  int32_t tv_sec;
  int32_t tv_usec;
} PeerTimeval;
typedef struct PeerTimerEntry {
  uint32_t id;      /* 7: free */
  uint32_t in_msec; /* remaining 20 ms ticks */
  PeerTimeval StartTime;
  PeerTimeval ExpireTime;
  uint32_t expired;
} PeerTimerEntry;

/* Data broadcasting (the host layer's timer table and browser sections) and its DSM-CC engine. */
typedef struct AribDataBroadcastHooks {
  SiFilterCallback NotifyBrowserUpdate; /* id 1 */
  PeerTimerEntry* TimArr;               /* Peer_TimArr, PEER_TIMER_ENTRIES entries */
  void (*lockTimer)(void);              /* lockBML_Timer_Mtex */
  void (*unlockTimer)(void);            /* unlockBML_Timer_Mtex */
  void (*settimerInit)(void);           /* Peer_settimerInit */
  int (*TimeDisp)(uint32_t id);         /* Peer_TimeDisp */
  int (*NotifyTimer)(uint32_t id);      /* DsmccAPI_NotifyTimer: 0 on success */
} AribDataBroadcastHooks;

/* Install (copy) a table; null empties it. Call before COM_Arib_Initilze. */
void Corv_Base_SetSelectionHooks(const AribSelectionHooks* hooks);
void Corv_Base_SetEpgHooks(const AribEpgHooks* hooks);
void Corv_Base_SetCaptionHooks(const AribCaptionHooks* hooks);
void Corv_Base_SetDataBroadcastHooks(const AribDataBroadcastHooks* hooks);

/* ------------------------------------------------------------------ the caption decoder's wrappers
 * The toolkit reaches the caption decoder through these; they forward to the entry points of the
 * installed caption table. Caption type 1 is captions, 0 superimposed text; the window is 0. With
 * no decoder installed each says so once and answers -1 (1 for the body-received query: 0). */
int Corv_base_CCComInitializeCaption(uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
uint32_t Corv_base_CCDecStartCaption(int32_t window, uint32_t type, uint16_t pid, uint8_t flag);
uint32_t Corv_base_CCDecStopCaption(uint32_t window, uint32_t type, uint8_t flag);
uint32_t Corv_base_CCDecSetMute(uint32_t type, uint8_t mute, uint32_t value1, uint32_t value2);
uint32_t Corv_base_CCDecSetLanguage(uint32_t window, uint32_t type, uint32_t language);
uint32_t Corv_base_CCDecGetLanguage(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count);
uint32_t Corv_base_CCDecCCBodyDataReceived(uint32_t type);

/* ------------------------------------------------------------------ cyclic and timer threads */

void* com_cyclic_handler(void* args);     /* task row 0: one pass every 90 ms */
void* Bml_Arib_TimerThread(void* args);   /* task row 7: data broadcasting's timers, every 20 ms */
void ExpirePeerTimeProc(int index);       /* frees a timer entry and reports its expiry */

/* ------------------------------------------------------------------ PAT */

/* Eight flag bytes of the PAT and PMT modules: 0 emergency information in the PMT, 2 an active
 * component changed or went, 5 the PAT lists a temporary service, 7 the components changed. */
extern uint8_t gSiAribSecFlag[8];

#define ARIB_PAT_MAX_PROGRAMS 27
typedef struct AribPatProgram {
  uint16_t program_number;
  uint16_t program_map_PID;
} AribPatProgram;
typedef struct AribPatListData {
  uint8_t fnum; /* programs, 0..27 */
  uint16_t transport_stream_id;
  uint16_t network_PID;
  AribPatProgram programs[ARIB_PAT_MAX_PROGRAMS];
} AribPatListData;
typedef struct AribPatSpecialEntry {
  uint16_t fCh;   /* terrestrial: 3-digit number; BS/CS: service id */
  uint16_t fNode; /* terrestrial: branch number; BS/CS: 0 */
  uint16_t service_id;
  uint16_t service_type;
} AribPatSpecialEntry;
typedef struct AribPatSpecial {
  uint8_t fnum;
  AribPatSpecialEntry entries[ARIB_PAT_MAX_PROGRAMS];
} AribPatSpecial;
/* The programmes a PAT lists that the previous PAT of the same transport stream did not, in PAT
 * order. */
typedef struct AribPatNewProgram {
  uint16_t count; /* 0..27 */
  uint16_t program_numbers[ARIB_PAT_MAX_PROGRAMS];
} AribPatNewProgram;

extern pthread_mutex_t gSiAribPatMut;
extern AribPatListData gSiAribPatListData; /* the last analysed PAT */
extern AribPatSpecial gSiAribPatSpecial;   /* its temporary services (read under gSiAribPatMut) */
/* Its new programmes (read under gSiAribPatMut); rebuilt by each analysis, emptied by a stop. An
 * analysis that finds any raises TV_ARIB_NOTIFY_NEW_PROGRAM_INDEX (no data) once it has let go of
 * gSiAribPatMut. */
extern AribPatNewProgram gSiAribPatNewProgram;

int _si_Arib_PatStart(void);   /* 1 when the filter runs */
int _si_Arib_PatStop(void);    /* 1, or 0 when the filter could not be stopped */
int _si_Arib_PatPause(void);
int _si_Arib_PatReStart(void);
void _si_Arib_PatCycle(void);
int Si_Arib_NotifyPatUpdate(int tabletype); /* SI callback id 13 */
int _si_Arib_PatAnalize(void);              /* 1 after analysing the stored PAT, 0 without one */
uint8_t _si_Arib_PatChekRecieve(void);
int _si_Arib_CurChanISActiveTempService(void);
/* Stops every table filter of the base library; 1. */
int _si_Arib_SecAllStop(void);

/* ------------------------------------------------------------------ PMT */

#define ARIB_PMT_MAX_COMPONENTS 32
#define ARIB_PMT_ADD_INFO 10
typedef struct AribPmtComponent {
  uint8_t fComponentTag;
  uint8_t active;       /* 1 while presented (the toolkit sets it); the kind in default content */
  uint8_t fChangeState; /* 0 none, 1 same PID, 2 PID changed, 3 replaces a deleted active one */
  uint16_t fPid;
  uint16_t reference_PID; /* hierarchical transmission descriptor */
  uint8_t quality_level;
  uint8_t fStreamType;
  uint8_t fAddLength; /* 0..10 */
  uint8_t fdata_component_id;
  uint8_t additional_info[ARIB_PMT_ADD_INFO];
} AribPmtComponent;
typedef struct AribPmtContent {
  uint16_t program_number;
  uint16_t start_tag; /* the start's second argument */
  uint8_t fContentNum;
  AribPmtComponent components[ARIB_PMT_MAX_COMPONENTS];
} AribPmtContent;

#define ARIB_EWS_MAX_AREAS 53
typedef struct AribPmtEwsInfo {
  uint16_t service_id;
  uint8_t start_end_flag;
  uint8_t signal_level;
  uint8_t area_code_num;
  uint16_t area_code[ARIB_EWS_MAX_AREAS];
} AribPmtEwsInfo;

extern pthread_mutex_t gSiAribPmtMut;
extern AribPmtContent gSiAribPmtContent;
extern AribPmtEwsInfo gSiAribPmtEwsInfo;

/* Video PIDs of the last PMT the selection task analysed. */
extern uint32_t gCurrent_VideoPid_num;

int _si_Arib_PmtStart(uint16_t pid, uint16_t start_tag); /* 1 when the filter runs */
int _si_Arib_PmtStop(void);
int _si_Arib_PmtReStart(void);
void _si_Arib_PmtCycle(void);
int Si_Arib_NotifyPmtUpdate(int tabletype); /* SI callback id 14 */
int _si_Arib_PmtAnalize(void);              /* 1 */
uint8_t _si_Arib_PmtChekRecieve(void);
uint8_t _si_Arib_PmtCheckHasBMLData(void);
int _si_Arib_PmtStartPcr(void); /* 1 when a PCR PID was handed on, else 0 */
/* Copies the stored PMT into the buffer of `capacity` bytes: 1 with *size, else 0 (size 0). */
int _si_Arib_PmtGetData(uint8_t* buffer, uint32_t capacity, uint32_t* size);

/* ------------------------------------------------------------------ PMT queries, other PMTs */

int32_t _si_Arib_PmtTag2EsPid(uint8_t tag); /* -1 when no component has the tag */
int _si_Arib_PmtGetVideoPidByStreamType(uint32_t* pid); /* *pid: 0xFFFFFFFF or the PID */
int _si_Arib_PmtGetAudioPidByStreamType(uint32_t* pid);

typedef struct AribPmtDataEncodeEntry {
  uint8_t component_tag;
  uint16_t pid;
  uint8_t stream_type;
  uint8_t add_length;
  uint8_t additional_info[ARIB_PMT_ADD_INFO];
  uint16_t data_component_id;
} AribPmtDataEncodeEntry;
typedef struct AribPmtDataEncode {
  uint16_t count;
  AribPmtDataEncodeEntry entries[ARIB_PMT_MAX_COMPONENTS];
} AribPmtDataEncode;
int _si_Arib_PmtGetDataEncode(AribPmtDataEncode* list); /* 1 when some entry qualified */

/* Fills up to *count entries with the components to present; *count becomes the number filled. */
void _si_Arib_PmtGetDefaultContentFromPmt(AribPmtComponent* entries, uint32_t* count);

/* The toolkit's list of presented components. */
typedef struct AribActiveComponentEntry {
  uint8_t component_tag;
  uint8_t reserved1;
  uint16_t state; /* its low byte is stored */
  uint8_t reserved2[4];
} AribActiveComponentEntry;
typedef struct AribActiveComponentList {
  uint8_t reserved1[2];
  uint8_t count;
  uint8_t reserved2;
  AribActiveComponentEntry entries[ARIB_PMT_MAX_COMPONENTS];
} AribActiveComponentList;
int _si_Arib_PmtSetActiveComponent(const AribActiveComponentList* list); /* 1 applied, 0 not */

int Si_Arib_NotifyOpmtUpdate(uint8_t* section, int size); /* SI callback id 12 */
void _si_Arib_OpmtUpdate(void); /* analyses and compares the held other-program PMT */

/* ------------------------------------------------------------------ files with a CRC-32 trailer */

/* File layout: the data, then the set's CRC-32 of the data, most significant byte first: the
 * reflected CRC-32 without its final complement, the complement of zlib's crc32 ("abc" gives
 * 0xCADBBE3D). Paths are system paths ("/etc/arib/..."). */
int AribCreateCrcKey(uint32_t* key, const void* data, uint32_t length); /* 0, or 406 for length 0 */
/* Writes the data and its trailer to a temporary file that replaces `path`: 0 with *length the
 * bytes written; 401 (old file kept, *length 0) on any failure; 406 for no data. */
int Arib_ComFileWrite(const void* data, uint32_t* length, const char* path);
/* Reads *length data bytes and checks the trailer: 0 with *length; 402 no such file; 407 a short
 * file or a CRC mismatch; 406 for length 0. The buffer changes only on success. */
int Arib_ComFileRead(void* buffer, uint32_t* length, const char* path);
/* 0 removed or absent, 1 failed, 2 null path. */
int Arib_ComFileRemove(const char* path);

/* ------------------------------------------------------------------ stored service list */

typedef struct ServiceListGroup {
  uint16_t count; /* capacity of the list, not the used records */
  ServiceListInfo* records;
} ServiceListGroup;

/* The list dimensions stored with it (physical channels, services per channel). */
extern uint8_t gPrePhyChanNo;
extern uint8_t gPreMxVirChanNo;

int Chan_Arib_SaveServiceList(const ServiceListGroup* group); /* 0, or 401 when any file failed */
int Chan_Arib_SaveServiceListbyFN(const ServiceListGroup* group, int32_t index);
/* 0 (also when nothing is stored, list cleared); else the failing read's result, list cleared. */
int Chan_Arib_LoadServiceList(ServiceListGroup* group, uint32_t unused);
int Chan_Arib_LoadServiceListbyFN(ServiceListGroup* group, int32_t index);
int Chan_Arib_RmServicesInFlash(void);

/* ------------------------------------------------------------------ time (TOT) */

/* The broadcast stack's date-time; week 1 Monday .. 7 Sunday. */
typedef struct AribDateTime {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t week;
  uint8_t hour;
  uint8_t min;
  uint8_t sec;
} AribDateTime;

/* The last analysed TOT; events 17 and 65 carry the address of a word holding its address. */
typedef struct AribTotInfo {
  uint8_t JST_time[5]; /* MJD (big-endian), then BCD hour, minute, second */
  uint8_t country_code[3];
  uint8_t country_region_id;
  uint8_t ltod_local_time_offset_polarity;
  uint8_t ltod_local_time_offset[2];
  uint8_t time_of_change[5];
  uint8_t next_time_offset[2];
} AribTotInfo;

int _si_Arib_TotStart(void); /* 1 when the filter runs */
int _si_Arib_TotStop(void);  /* 1, or 0 when the filter could not be stopped */
int Si_Arib_NotifyTotUpdate(int tabletype); /* SI callback id 18 */
/* 0 analysed and applied; 207 nothing received, 202 no section, 203 a bad length. */
int _si_Arib_TotAnalyze(void);
void _si_Arib_TotNotifyApp(void);
void _si_Arib_TotGetInfo(AribTotInfo* info); /* a copy of the last analysed TOT */

/* The base library's clock: the platform's wall clock plus the offset the last TOT set; the
 * date-time fields are JST as broadcast, whatever time zone the platform has. */
void _si_Arib_TotSetSystemTime(const AribDateTime* t); /* taken only when later than the raw clock */
void _si_Arib_TotGetSystemSeconds(uint32_t* seconds);
void getSystemTime(AribDateTime* t);
int64_t _si_Arib_TotGetTimeOffset(void);

uint32_t _si_Arib_BCDtoDecimal(uint32_t bcd);                         /* the low byte's two digits */
int _si_Arib_DurationtoDateTime(const uint8_t* bcd, AribDateTime* t);  /* hour, min, sec; 0 */
int _si_Arib_MJD_JTCtoDateTime(const uint8_t* mjd_time, AribDateTime* t); /* every field; 0 */
/* Minutes since 2000-01-01 00:00 (seconds and week ignored); -1 before 2000 or for null. */
int32_t _si_Arib_TotConvert_Systime_to_unimin(const AribDateTime* t);

/* ------------------------------------------------------------------ NIT */

#define ARIB_NIT_MAX_SERVICES 36 /* services of one channel */
#define ARIB_NIT_MAX_DELIVERY 36
#define ARIB_NIT_TSINFO_SERVICES 27 /* entries a TS information descriptor may reach */
typedef struct AribNitDelivery {
  uint16_t area_code; /* 12 bits */
  uint8_t guard_interval;
  uint8_t transmission_mode;
  uint32_t frequency; /* the descriptor's first frequency field */
} AribNitDelivery;
typedef struct AribNitChannel {
  uint16_t fCh; /* the three-digit channel number */
} AribNitChannel;
typedef struct AribNitServiceEntry {
  AribNitChannel fChannnel;
  uint8_t transmission_type_info;
  uint8_t partial_reception;
  uint16_t fservice_id;
  uint16_t fservice_type;
} AribNitServiceEntry;
typedef struct AribNitService {
  uint8_t netnamelen;
  uint8_t network_name[21];
  uint8_t tsnamelen;
  uint8_t ts_name[21];
  uint8_t fRemoconNumber;
  uint8_t broadcasting_flag;
  uint8_t broadcasting_identifier;
  uint16_t ts_id;
  uint16_t network_id;
  uint16_t original_network_id;
  uint8_t delivery_num;
  AribNitDelivery delivery[ARIB_NIT_MAX_DELIVERY];
  uint8_t fService_num;
  AribNitServiceEntry SSService[ARIB_NIT_MAX_SERVICES];
} AribNitService;

/* Written by the analysis under gSiAribNitMut; other threads read it through the copy below. */
extern pthread_mutex_t gSiAribNitMut;
extern AribNitService gSiAribNitService;

int _si_Arib_NitStart(uint8_t timeout); /* 1 when the filter runs; the time-out only with 1 */
int _si_Arib_NitReStart(void);
int _si_Arib_NitStop(void);
int Si_Arib_NotifyNitUpdate(int tabletype); /* SI callback id 15 */
void _si_Arib_NitCycle(void);
int _si_Arib_NitAnalize(void); /* 1 */
uint16_t _si_Arib_NitGetNetworkID(void);
void _si_Arib_NitGetService(AribNitService* copy); /* the record, under its mutex */

/* ------------------------------------------------------------------ SDT and the logo store */

#define ARIB_SDT_MAX_SERVICES 27
#define ARIB_SDT_NAME 20
#define ARIB_LOGO_CHARS 10
typedef struct AribSdtService {
  uint16_t service_id; /* 0: not in use */
  uint8_t EIT_schedule_flag;
  uint8_t exist_flag; /* 0x10 service descriptor, 0x02 logo transmission descriptor */
  uint8_t service_type;
  uint8_t service_provider_name_len; /* as received */
  uint8_t service_provider_name[ARIB_SDT_NAME];
  uint8_t service_name_len; /* as received */
  uint8_t service_name[ARIB_SDT_NAME];
  uint8_t logo_transmission_type;
  uint16_t logo_id;
  uint16_t logo_version;
  uint16_t download_data_id;
  uint8_t logo_char_length; /* as received */
  uint8_t logo_char[ARIB_LOGO_CHARS];
} AribSdtService;
typedef struct AribSdt {
  uint8_t service_num;
  AribSdtService services[ARIB_SDT_MAX_SERVICES];
} AribSdt;

/* One entry of the caller's array of service names. */
typedef struct SdtServiceNameEntry {
  uint16_t service_id;
  uint8_t service_name_len;
  uint8_t service_name[ARIB_SDT_NAME];
} SdtServiceNameEntry;

/* One entry of the SDT's logo list. */
typedef struct SdtLogoInfo {
  uint16_t service_id;
  uint16_t logo_id;
  uint8_t logo_transmission_type;
  uint16_t download_data_id;
} SdtLogoInfo;

/* The toolkit's logo request: the logo type asked for, then what the answer fills. */
typedef struct TTK_LogoRequest {
  uint8_t logo_type;
  uint16_t original_network_id;
  uint16_t logo_id;
  uint16_t logo_version;
  uint32_t data_size;
  uint8_t* data; /* room for ARIB_CDT_LOGO_MAX bytes */
} TTK_LogoRequest;

int _si_Arib_SdtStart(uint16_t ts_id); /* 1 when the filter runs */
int _si_Arib_SdtStop(void);
int Si_Arib_NotifySdtUpdate(int tabletype); /* SI callback id 16 */
void _si_Arib_SdtCyclicHndlr(void);
int _si_Arib_SdtAnalyze(void); /* 1 analysed */
int _si_Arib_GetTS_id(uint16_t* ts_id);
int _si_Arib_GetEitScheduleFlag(uint16_t service_id);
int _si_Arib_GetServiceDesc(uint16_t service_id, uint8_t* name, uint8_t* length);
/* *count: capacity in, entries filled out. */
int _si_Arib_GetServiceDescList(SdtServiceNameEntry* entries, uint8_t* count);
int _si_Arib_SdtStartOSdt(uint16_t ts_id);
int _si_Arib_SdtStopOSdt(void);
int Si_Arib_NotifyOSdtUpdate(int tabletype); /* SI callback id 23 */
void _si_Arib_SdtGetRecords(AribSdt* copy); /* the service records, under their mutex */

#define ARIB_LOGO_STORE_ENTRIES 64
#define ARIB_LOGO_STORE_SIZE 256 /* the file: 64 x {service_id, logo_id}, big-endian */
void _si_Arib_SdtServiceLogoInit(void);
void _si_Arib_SdtServiceLogoRead(void);
int _si_Arib_SdtServiceLogoWrite(void); /* 1 written, 0 the old file kept */
void _si_Arib_SdtServiceLogoClean(void);
int _si_Arib_GetLogoId(uint16_t service_id, uint16_t* logo_id);
int _si_Arib_GetLogoInfoListFromSDT(uint8_t* count, SdtLogoInfo* entries); /* room for 27 */
int _si_Arib_GetSdtSimpleLogoData(TTK_LogoRequest* request);

/* ------------------------------------------------------------------ BIT */

#define ARIB_BIT_MAX_BROADCASTERS 30
typedef struct AribBitBroadcaster {
  uint16_t terrestrial_broadcaster_id;
  uint8_t affiliation_id_num;
  uint8_t broadcaster_id_num;
  uint8_t affiliation_id[16];
  uint16_t original_network_id[16];
  uint8_t broadcaster_id[16];
  uint8_t si_parameter[256];
} AribBitBroadcaster;
typedef struct AribBit {
  uint8_t valid;
  uint16_t original_network_id;
  uint8_t version_number;
  uint8_t section_number;
  uint8_t last_section_number;
  uint32_t entrycount;
  uint8_t broadcaster_id;
  uint8_t si_parameter[256];
  AribBitBroadcaster broadcasters[ARIB_BIT_MAX_BROADCASTERS];
} AribBit;
extern pthread_mutex_t gSiAribBitMut;
extern AribBit gAribBit;

int _si_Arib_BitStart(void);
int _si_Arib_BitStop(void);
int Si_Arib_NotifyBitUpdate(int tabletype); /* SI callback id 0 */
int _si_Arib_BitAnalyze(const uint8_t* section, uint32_t size); /* 1 */
void _si_Arib_BitGetRecord(AribBit* copy);
int _si_Arib_GetBroadcasterId(uint8_t* id);
int _si_Arib_GetTerrestrialBoardcasterId(uint32_t* id);
int _si_Arib_GetAffiliateId(uint8_t* ids); /* room for 16 */
int Corv_Base_GetBSBroadcasterId(int32_t service_id, uint8_t* id);
int Corv_Base_GetCSBroadcasterId(uint32_t service_id, uint8_t* id);

/* ------------------------------------------------------------------ CDT */

#define ARIB_CDT_LOGO_MAX 4075 /* logo bytes one section can carry */
extern uint16_t download_data_id;
extern uint8_t logo_type_info;
int _prgArib_CdtStart(void);       /* 0 the filter runs, 1 not */
int Si_Arib_NotifyCdtUpdate(int tabletype); /* SI callback id 5 */
int _prgArib_SiCdtSecdata(void);   /* 0 analysed and filtering for the next version, 1 not */
int _prgArib_SiGetCdtLogoData(TTK_LogoRequest* request); /* 0 found, 1 not */
int _si_Arib_CdtStop(void);        /* 1, or 0 when the filter could not be stopped */

/* ------------------------------------------------------------------ LDT and NBIT */

int _si_Arib_LdtStart(void); /* 0 started (or no channel), 1 the start failed */
int _si_Arib_LdtStop(void);  /* 0 stopped, 1 failed */
int Si_Arib_NotifyLdtUpdate(int tabletype, int orig_service_id); /* SI callback id 21 */
/* Copies the descriptors of one description into `buffer` of `capacity` bytes; *length is their
 * count, 0 when not found. 1 for a null argument, else 0. */
int _si_Arib_LdtAnalyze(uint16_t orig_service_id, uint16_t description_id, uint8_t* buffer, uint32_t capacity,
                        uint32_t* length);

#define ARIB_BOARD_ENTRIES 50
#define ARIB_BOARD_TITLE 40
#define ARIB_BOARD_TEXT 400
#define ARIB_BOARD_TEXT_COUNTED 255 /* text_len is one byte: the text stops there */
typedef struct AribBoardEntry {
  uint16_t information_id;
  uint8_t information_type;
  uint8_t msg_section_number;
  uint8_t number_of_keys;
  uint8_t title_len;
  uint8_t text_len;
  uint16_t key_id[2];
  uint8_t title[ARIB_BOARD_TITLE];
  uint8_t text[ARIB_BOARD_TEXT];
} AribBoardEntry;
typedef struct NetworkBoardInfo {
  uint16_t original_network_id;
  uint16_t info_num;
  AribBoardEntry InfomationData[ARIB_BOARD_ENTRIES];
} NetworkBoardInfo;

int _si_Arib_NBitStart(void); /* 1 when both filters run */
int _si_Arib_NBitStop(void);  /* 1 when both were stopped */
int Si_Arib_NotifyNBitUpdate(int tabletype); /* SI callback ids 19 and 20 */
int _si_Arib_NBitRefAnalyze(const uint8_t* section, uint32_t size); /* 1 analysed to its end */
int _si_Arib_NBitMsgAnalyze(const uint8_t* section, uint32_t size);
int _si_Arib_NBitGetCurrentBoardRef(NetworkBoardInfo* board); /* 1, 0 for null */
int _si_Arib_NBitGetCurrentBoardMsg(NetworkBoardInfo* board);

/* ------------------------------------------------------------------ SDTT */

#define TV_SDTT_TIMEOUT 4513 /* no table within the time-out */
#define TV_SDTT_NODATA 4514  /* a table arrived but gave no result */

/* The analysis lays the table out in the caller's buffer. Links between the records are offsets
 * in bytes from the start of that buffer (0: none), so the records keep their sizes on every CPU:
 * a reader finds a record at (uint8_t*)buffer + offset. The first section's record stands at 0,
 * its selection record at 16; each later section's record follows the last block of the section
 * before it, and its `selection` holds the offset of its own group array. */
typedef struct __attribute__((packed)) SdttDldAnaTable {
  uint8_t maker_id;   /* first section only */
  uint8_t model_id;   /* first section only */
  uint8_t ids_valid;  /* 1 in the first section's record */
  uint8_t reserved;
  uint32_t selection; /* SdttSelectionInfo */
  uint8_t component_tag; /* of the section's last content's first descriptor */
  uint8_t group_num;
  uint16_t reserved2;
  uint32_t groups; /* group_num SdttGroupInfo */
} SdttDldAnaTable;
typedef struct __attribute__((packed)) SdttSelectionInfo {
  uint16_t transport_stream_id;
  uint16_t original_network_id;
  uint16_t service_id;
  uint16_t reserved;
} SdttSelectionInfo;
typedef struct __attribute__((packed)) SdttGroupInfo {
  uint8_t group;
  uint8_t reserved;
  uint16_t target_version;
  uint16_t new_version;
  uint8_t download_level;
  uint8_t version_indicator;
  uint8_t schedule_timeshift_information;
  uint8_t reserved2;
  uint16_t schedule_num;
  uint32_t schedules; /* schedule_num schedules of 8 bytes as sent (MJD, BCD time, BCD duration) */
  uint16_t dld_num;
  uint16_t reserved3;
  uint32_t dlds; /* dld_num SdttDldInfo */
} SdttGroupInfo;
typedef struct __attribute__((packed)) SdttDldInfo {
  uint32_t download_id;
  uint8_t reboot;
  uint8_t add_on;
  uint16_t reserved;
  uint32_t time_out_value_DII;
  uint32_t component_size;
  uint32_t leak_rate; /* 22 bits */
  uint16_t num_of_modules;
  uint16_t reserved2;
  uint32_t modules; /* num_of_modules SdttModuleInfo */
  uint8_t text_length;
  uint8_t ISO_639_language_code[3];
  uint32_t text; /* text_length characters */
} SdttDldInfo;
typedef struct __attribute__((packed)) SdttModuleInfo {
  uint16_t module_id;
  uint16_t reserved;
  uint32_t module_size;
  uint8_t module_info_length;
  uint8_t reserved2[3];
  uint32_t module_info; /* module_info_length bytes */
} SdttModuleInfo;
/* The records above sit in the caller's buffer at the offsets the layout gives, right after texts
 * and descriptors of any length, so not always on a 4-byte boundary: they are packed (their fields
 * keep their offsets, none has padding) and read and written as such. */
#ifdef __cplusplus
static_assert(sizeof(SdttDldAnaTable) == 16 && sizeof(SdttSelectionInfo) == 8 && sizeof(SdttGroupInfo) == 24 &&
                  sizeof(SdttDldInfo) == 36 && sizeof(SdttModuleInfo) == 16,
              "the SDTT records keep their stored sizes");
#endif
/* Event 15 carries the address of a pointer to this record, valid during the call. */
typedef struct SdttNotifyInfo {
  uint32_t result; /* 0, TV_SDTT_TIMEOUT or TV_SDTT_NODATA */
  int32_t length;  /* the result length, -1 with an error */
  uint8_t maker_id;
  uint8_t model_id;
} SdttNotifyInfo;

int _si_Arib_SdttStart(uint16_t pid, uint8_t maker_id, uint8_t model_id); /* 1 when the filter runs */
int _si_Arib_SdttStop(void); /* 1, or 0 when the filter could not be stopped */
int Si_Arib_NotifySdttUpdate(int tabletype, int pid); /* SI callback id 17 */
void _si_Arib_SdttCycle(void);
void _si_Arib_SdttNotifyApp(uint32_t result, int32_t length);
int32_t _si_Arib_SdttGetResultLength(void); /* bytes the analysis fills, 0 when it cannot */
/* Fills `buffer` (at most `size` bytes) and returns it; null when it cannot. */
void* _si_Arib_SdttAnalyze(void* buffer, int32_t size);

/* ------------------------------------------------------------------ frequency lists */

/* One channel change of a frequency list (32 bytes, the fields packed in this order; integers
 * most significant byte first in a file). change_type: 1 a channel that starts (old 0xFF), 3 one
 * that ends (new 0xFF), 4 an undetermined one (0xFE on either side), 2 a move. */
typedef struct AribFrequencyInfo {
  uint16_t network_id;
  uint16_t ts_id;
  uint16_t terrestrial_id;
  uint8_t version;
  uint8_t change_type;
  uint32_t detail_b; /* 24 bits */
  uint32_t detail_a; /* 24 bits */
  AribDateTime start_date; /* the schedule's date, 00:00:00 */
  uint8_t day_offset;
  uint8_t hour_offset;
  uint8_t duration;
  uint8_t detail_c;
  uint8_t old_phy_ch;
  uint8_t old_transmission_power;
  uint8_t new_phy_ch;
  uint8_t new_transmission_power;
} AribFrequencyInfo;

#define ARIB_FREQ_LIST_ENTRIES 50
#define ARIB_FREQ_LIST_FILE_SIZE 1612 /* 3 words and 50 entries; the CRC-32 trailer follows */
typedef struct AribFrequencyList {
  uint32_t area_code;
  uint32_t list_version;
  uint32_t entry_num; /* entries filled, at most ARIB_FREQ_LIST_ENTRIES */
  AribFrequencyInfo entries[ARIB_FREQ_LIST_ENTRIES];
} AribFrequencyList;

/* The areas that have a list file (130 bytes in its file, big-endian). */
#define ARIB_FREQ_INDEX_AREAS 64
#define ARIB_FREQ_INDEX_FILE_SIZE 130
typedef struct AribFrequencyListIndex {
  uint16_t area_num;
  uint16_t area_code[ARIB_FREQ_INDEX_AREAS];
} AribFrequencyListIndex;

/* Turns a received module of `len` bytes into `list` (`capacity` bytes of the caller's record):
 * `list`, or null for a missing module, a zero length, a capacity below the length or below the
 * record's header, a module length beyond the received length, or a module whose entries run past
 * its length. Entries beyond the record's room are dropped; entry_num counts those written. */
AribFrequencyList* DDL_FrequencyListAnalyse(const uint8_t* module, uint32_t len, AribFrequencyList* list,
                                            uint32_t capacity);
/* /etc/arib/FrequencyList_Index and /etc/arib/FrequencyList_<area>: the file layer's result; 2
 * for a null pointer (1501 for the save of a list). */
int DDL_LoadFrequencyListIndex(AribFrequencyListIndex* pFreqListAreas);
int DDL_SaveFrequencyListIndex(const AribFrequencyListIndex* pFreqListAreas);
int DDL_LoadFrequencyList(AribFrequencyList* pOutFreqList, uint16_t area);
int DDL_SaveFrequencyList(const AribFrequencyList* pFreqList, uint16_t area);
/* Removes the list files of the areas no service is in any more and rewrites (or removes) the
 * index; an index of 63 areas or more is left alone. 0. */
int DDL_RemoveFrequencyLists(void);
/* Packs a list into its file layout (1612 bytes, at most 50 entries) and back. */
void DDL_PackFrequencyList(const AribFrequencyList* list, uint8_t out[ARIB_FREQ_LIST_FILE_SIZE]);
void DDL_UnpackFrequencyList(const uint8_t in[ARIB_FREQ_LIST_FILE_SIZE], AribFrequencyList* list);

/* ------------------------------------------------------------------ receiver software download */

#define TV_DOWN_FAIL 4515    /* a filter could not start, or the download was cancelled */
#define TV_DOWN_TIMEOUT 4516 /* the time-out struck */
#define DLD_MAX_MODULES 255
#define DLD_MAX_BLOCKS 8192 /* block numbers 0..8191 */

/* One wanted module of a carousel; the DII analysis writes module_id and download_flag back. */
typedef struct DldModule {
  uint16_t version_id;  /* expected software version (logged only) */
  uint8_t maker_id;     /* the compatibility descriptor's model, high byte */
  uint8_t model_id;     /* the compatibility descriptor's model, low byte */
  uint32_t download_id; /* of the DII to accept */
  uint8_t group_id;     /* the compatibility descriptor's version >> 12 */
  uint8_t download_flag; /* 1: module_id names the module; else the DII assigns one */
  uint16_t module_id;
  uint32_t buffer_size;
  uint8_t* buffer; /* where the module is assembled */
} DldModule;

/* The caller's request; it and everything it points to stay valid until the end event. */
typedef struct DldParam {
  uint8_t module_num; /* 1..255 */
  uint32_t timeout;   /* seconds for the whole download */
  uint8_t component_tag;
  DldModule* pDownModule;
} DldParam;

/* Event 9 carries the address of this record (valid during the call); the selection task's
 * download-end message carries the same record as its data. maker_id and model_id are the first
 * wanted module's, or 0xFF without one. */
typedef struct DldEndInfo {
  uint8_t maker_id;
  uint8_t model_id;
  int32_t result; /* 0, TV_DOWN_FAIL or TV_DOWN_TIMEOUT */
} DldEndInfo;

/* 1 when the request can be started, else 0. */
int _Arib_Download_CheckParam(const DldParam* request);
/* Takes the request (replacing a running one) and asks the download thread to start: 1, or 0 when
 * the current PMT has no component with the request's tag (nothing starts). */
int _Arib_Download_Start(const DldParam* request);
/* Asks the download thread to cancel: the result of the post. */
int tvArib_Dsmcc_Canncel(void);
/* Disarms the time-out and stops the DII and DDB filters; 0. */
int _dsmccArib_Stop_filter(void);
void _dsmccArib_Cycle(void);
int Si_Arib_NotifyDsmccUpdate(int tabletype); /* SI callback id 7 */
void* _dsmccArib_ManageMain(void* args);     /* task row 6 */

/* ------------------------------------------------------------------ public functions */

/* Each forwards to the operation named in its comment and returns its result unchanged; numeric
 * arguments are cut to the width that operation takes (u8 or u16), so callers may pass wider
 * values. */
int Corv_Base_COMInitilze(void);                /* COM_Arib_Initilze */
int Corv_Base_Arib_SecAllStop(void);            /* _si_Arib_SecAllStop */
uint8_t Corv_Base_Arib_PmtCheckHasBMLData(void); /* _si_Arib_PmtCheckHasBMLData */
uint8_t Corv_Base_PmtChekRecieve(void);          /* _si_Arib_PmtChekRecieve */
int Corv_Base_PmtGetDataEncode(AribPmtDataEncode* list);
int Corv_Base_PmtGetData(uint8_t* buffer, uint32_t capacity, uint32_t* size);
int Corv_Base_PmtStartPcr(void);
int Corv_Base_PmtSetActiveComponent(const AribActiveComponentList* list);
int Corv_Base_PmtGetVideoPidByStreamType(uint32_t* pid);
int Corv_Base_PmtGetAudioPidByStreamType(uint32_t* pid);
void Corv_Base_PmtGetDefaultContentFromPmt(AribPmtComponent* entries, uint32_t* count);
int32_t Corv_Base_PmtTag2EsPid(uint32_t tag); /* tag cut to u8 */
int Corv_Base_COMFileRead(void* buffer, uint32_t* size, const char* path);
int Corv_Base_COMFileWrite(const void* data, uint32_t* size, const char* path);
int Corv_Base_ComRmServicesInFlash(void);
int Corv_Base_COMSaveServiceList(const ServiceListGroup* group);
int Corv_Base_COMLoadServiceList(ServiceListGroup* group, uint32_t records);
int Corv_Base_SdtGetServiceDescListForActualSDT(SdtServiceNameEntry* entries, uint8_t* count);
int Corv_Base_SdtGetTSIDForActualSDT(uint16_t* ts_id); /* 0 for null, without asking the SDT */
int Corv_Base_SdtGetServiceNameFromActualSDT(uint32_t service_id, uint8_t* name, uint8_t* length); /* id cut to u16 */
int Corv_Base_Arib_GetLogoId(uint32_t service_id, uint16_t* logo_id); /* id cut to u16 */
int Corv_Base_SdtGetSdtSimpleLogoData(TTK_LogoRequest* request, uint32_t logo_type); /* type not read */
int Corv_Base_CdtGetCdtLogoData(TTK_LogoRequest* request, uint32_t logo_type);       /* type not read */
int32_t Corv_Base_TotConvert_Systime_to_unimin(const AribDateTime* t);
void Corv_Base_SetSystemTime(const AribDateTime* t);
void Corv_Base_GetSystemSeconds(uint32_t* seconds);
void Corv_Base_GetSystemTime(AribDateTime* t);
int Corv_Base_TotMJDJTCtoDateTime(const uint8_t* mjd_time, AribDateTime* t);
int Corv_Base_TotDurationtoDateTime(const uint8_t* bcd, AribDateTime* t);
int Corv_Base_Arib_GetLdtDescription(uint32_t orig_service_id, uint32_t description_id, uint8_t* buffer,
                                     uint32_t capacity, uint32_t* length); /* ids cut to u16 */
int Corv_Base_NBitGetCurrentBoardMsg(NetworkBoardInfo* board);
int Corv_Base_NBitGetCurrentBoardRef(NetworkBoardInfo* board);
int Corv_Base_SdttStart(uint32_t pid, uint32_t maker_id, uint32_t model_id); /* u16, u8, u8 */
int Corv_Base_SdttStop(void);
int32_t Corv_Base_SdttGetResultLength(void);
void* Corv_Base_SdttAnalyze(void* buffer, int32_t size);
/* The SDTT filter's state word, read under its mutex: 0 stopped, 1 started, 2 a section being
 * analysed, 99 after a time-out or an empty result. */
uint32_t Corv_Base_SdttGetAnalyzeState(void); /* Base_SdttState */
int Corv_Base_RemoveFrequencyLists(void);
int Corv_Base_LoadFrequencyListInex(AribFrequencyListIndex* index);
int Corv_Base_SaveFrequencyListInex(const AribFrequencyListIndex* index);
int Corv_Base_SaveFrequencyList(const AribFrequencyList* list, uint32_t area); /* area cut to u16 */
int Corv_Base_LoadFrequencyList(AribFrequencyList* list, uint32_t area);       /* area cut to u16 */
AribFrequencyList* Corv_Base_FrequencyListAnalyse(const uint8_t* module, uint32_t len, AribFrequencyList* list,
                                                  uint32_t capacity);
int Corv_Base_dsmccArib_Stop_filter(void);

#ifdef __cplusplus
}

/* The base tick: one per 90 ms pass of the cyclic thread. */
extern std::atomic<uint32_t> glAribSystemTime;
#endif

#endif /* CORV_BASE_H */
