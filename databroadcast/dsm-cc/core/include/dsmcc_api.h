/*
 * The DSM-CC carousel engine: one task that receives the data carousels of ARIB data broadcasting
 * (DII and DDB messages), assembles and caches their modules and answers the browser's module
 * requests, locks and event masks.
 *
 * Nothing outside the task touches the engine's state. Every service is a DsmccAPI_ function that
 * packs its arguments into a message body taken from the host's message pool and puts a 16-byte
 * header on the task's input queue (receiver 0); the synchronous calls then wait on the answer
 * queue (receiver 2) for the same body. Synchronous calls are serialised inside this interface, so
 * any thread may make them; the asynchronous ones may come from any thread, the task included.
 *
 * The host starts the task as a thread of its own with DsmccAPI_TaskStart and ends it with
 * DsmccAPI_TaskEnd followed by a join of that thread; a later start in the same process begins
 * afresh. The engine reaches the host only through the DsmccPeer_ functions (dsmcc_peer.h).
 *
 * Results: 0, a count, an id or a flag on success, a negative DSMCC_E_ code on failure.
 */
#ifndef DSMCC_API_H
#define DSMCC_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DSMCC_E_OK 0
#define DSMCC_E_GENERIC (-1)
#define DSMCC_E_ILLEGALPARAMETER (-3)
#define DSMCC_E_NOTREADY (-9)
#define DSMCC_E_WOULDBLOCK (-13)
#define DSMCC_E_COMPONENT_NOT_FOUND (-17)

/* Request codes of the message body (byte 0). */
enum DsmccRequestCode {
  DSMCC_REQ_TASK_END = 1,
  DSMCC_REQ_SET_CHANNEL = 2,
  DSMCC_REQ_SET_SUB_CHANNEL = 3,
  DSMCC_REQ_PMT_CHANGE = 4,
  DSMCC_REQ_SET_IDLE = 5,
  DSMCC_REQ_FILTER_EVENT = 6,
  DSMCC_REQ_SET_EVENT_MASK = 7,
  DSMCC_REQ_UNSET_EVENT_MASK = 8,
  DSMCC_REQ_CLEAR_EVENT_MASK = 9,
  DSMCC_REQ_NOTIFY_COMPONENT = 10,
  DSMCC_REQ_REQUEST = 11,
  DSMCC_REQ_CHECK_DATA = 12,
  DSMCC_REQ_GET_INFO = 13,
  DSMCC_REQ_READ = 14,
  DSMCC_REQ_CLOSE = 15,
  DSMCC_REQ_CHECK_CERTIFICATE = 16,
  DSMCC_REQ_GET_NPT = 17,
  DSMCC_REQ_LOCK = 18,
  DSMCC_REQ_UNLOCK = 19,
  DSMCC_REQ_SET_CACHE_PRIORITY = 20,
  DSMCC_REQ_GET_FREE_CONTENTS_MEMORY = 21,
  DSMCC_REQ_LOCK_EX = 22,
  DSMCC_REQ_UNLOCK_EX = 23,
  DSMCC_REQ_UNLOCK_ALL = 24,
  DSMCC_REQ_OPEN_LOCKED_INFO = 25,
  DSMCC_REQ_GET_LOCKED_INFO = 26,
  DSMCC_REQ_CLOSE_LOCKED_INFO = 27,
  DSMCC_REQ_NOTIFY_LINK_STATUS = 28,
  DSMCC_REQ_NOTIFY_TIMER = 29,
  DSMCC_REQ_GET_MODULE_STATE = 30,
  DSMCC_REQ_COPY_MODULE = 31
};

/* The queue element: sender (2 browser, 3 channel control, 4 filter events, 5 timer, 6 event
 * masks, 0 in an answer), receiver (0 input queue, 2 answer queue), the message body's index in the
 * host's message pool (never its address) and the body's size in bytes. */
typedef struct DsmccMessage {
  uint8_t sender;
  uint8_t receiver;
  uint8_t reserved[2];
  uint32_t reserved_word;
  int32_t body;
  int32_t size;
} DsmccMessage;

/* The service the engine is given (six words, in this order). */
typedef struct DsmccChannelInfo {
  int32_t fOriginalNetworkID;
  int32_t fTransportStreamID;
  int32_t fServiceID;
  int32_t fContentID;
  int32_t fContentIDIndicator;
  int32_t fEventID;
} DsmccChannelInfo;

/* A whole PMT section (CRC_32 included) and its length; at most DSMCC_PMT_MAX bytes travel. */
typedef struct DsmccPmtData {
  const uint8_t* data;
  int32_t length;
} DsmccPmtData;
#define DSMCC_PMT_MAX 1284

/* Filled by DsmccAPI_GetInfo: type 1 a single module, 2 "multipart/mixed"; the stored size, the
 * size after decompression and 1 when the module is stored compressed (zlib). */
typedef struct DSMCCModuleInfo {
  int32_t fModuleType;
  int32_t fModuleSize;
  int32_t fOriginalModuleSize;
  int32_t fCompressionType;
} DSMCCModuleInfo;

/* One locked module as DsmccAPI_GetLockedModuleInfo reports it. */
typedef struct LockModuleInfo {
  int32_t fComponentTag;
  int32_t fModuleID;
  int32_t fLockedFunc;   /* 1 Lock, 2 LockEx */
  int32_t fModuleStatus; /* 1 cached, 2 still to be received */
} LockModuleInfo;

/* One module of the DII the engine holds for a component, as DsmccAPI_GetModuleState reports it. */
typedef struct DsmccModuleState {
  uint32_t fDownloadID;     /* the DII's download_id (its top 4 bits the data event) */
  int32_t fModuleID;
  int32_t fVersion;
  int32_t fSize;            /* bytes as carried */
  int32_t fOriginalSize;    /* bytes once inflated (fSize when not compressed) */
  int32_t fCompressed;      /* 1: carried compressed (zlib) */
  int32_t fBlocks;          /* blocks the module takes */
  int32_t fBlocksReceived;  /* blocks in hand (fBlocks once cached) */
  int32_t fCached;          /* 1: complete and in the cache */
} DsmccModuleState;

/* The 288-byte body of an event mask (and of the event it asks for). */
#define DSMCC_EVENT_BODY 288
#define DSMCC_CERTIFICATES_MAX 12

/* The task: the thread entry the host starts (argument ignored). It returns after
 * DsmccAPI_TaskEnd once the engine has finalised. */
void* DsmccAPI_TaskStart(void* arg);

int DsmccAPI_Initialize(void); /* 0; the engine initialises itself when the task starts */
void DsmccAPI_Finalize(void);

/* Asynchronous calls: 0 when the message was queued, else an error. */
int DsmccAPI_TaskEnd(void);
/* currentAndTimeout: {current component tag (-1 none), DII time-out in ms}, or null for {-1, 5000}.
 * -3 for a null record, a null PMT, a length below 1 or above DSMCC_PMT_MAX. */
int DsmccAPI_SetChannel(const DsmccChannelInfo* channel, int32_t entryComponent, const int32_t* currentAndTimeout,
                        const DsmccPmtData* pmt);
int DsmccAPI_SetSubChannel(const int32_t* componentAndTimeout); /* null: {-1, 5000} */
int DsmccAPI_PMTChange(const DsmccPmtData* pmt);
int DsmccAPI_SetIdleStatus(void);
/* A section waits in the host's filter data: `section` is the host's non-zero handle of it, which
 * DsmccPeer_FilterRead resolves on the task. -3 for a zero handle or a negative length. */
int DsmccAPI_NotifyFilterEvent(int32_t filterId, uint32_t section, int32_t length);
int DsmccAPI_SetEventMask(int32_t requestId, const uint8_t* mask);   /* mask: DSMCC_EVENT_BODY bytes */
int DsmccAPI_UnsetEventMask(int32_t requestId, const uint8_t* mask); /* mask: DSMCC_EVENT_BODY bytes */
int DsmccAPI_ClearEventMask(void);
int DsmccAPI_NotifyComponent(int32_t component);
int DsmccAPI_Close(int32_t requestId);
int DsmccAPI_CloseLockedModuleInfo(void);
int DsmccAPI_NotifyLinkStatus(int32_t status);
int DsmccAPI_NotifyTimer(int32_t timerId);

/* Synchronous calls: the handler's result, or -1 when the message could not be made, sent or
 * answered. */
int DsmccAPI_Request(int32_t component, int32_t moduleId);
int DsmccAPI_CheckData(int32_t requestId);
int DsmccAPI_GetInfo(int32_t requestId, DSMCCModuleInfo* info);
int DsmccAPI_Read(int32_t requestId, void* buffer, int32_t length);
/* At most DSMCC_CERTIFICATES_MAX pairs are answered; count is limited to that. */
int DsmccAPI_CheckCertificate(uint32_t* ids, uint32_t* versions, int32_t count);
int DsmccAPI_GetNPT(int32_t* nptMs);
int DsmccAPI_LockModuleOnMemory(int32_t component, int32_t moduleId);
int DsmccAPI_UnlockModuleOnMemory(int32_t component, int32_t moduleId);
int DsmccAPI_SetCachePriority(int32_t component, int32_t moduleId, int32_t priority);
int DsmccAPI_GetFreeContentsMemory(int32_t ignored);
int DsmccAPI_LockModuleOnMemoryEx(int32_t component, int32_t moduleId, int32_t size);
int DsmccAPI_UnlockModuleOnMemoryEx(int32_t component, int32_t moduleId);
int DsmccAPI_UnlockAllModulesOnMemory(int32_t lockKind);
int DsmccAPI_OpenLockedModuleInfo(void);
int DsmccAPI_GetLockedModuleInfo(LockModuleInfo* out);

/* Reception state, for tools and diagnostics; neither call changes the cache, its order or the
 * requests. Module `index` of the DII held for component tag `component`: the number of modules the
 * DII announces (`out` filled when `index` is below it), DSMCC_E_COMPONENT_NOT_FOUND when no DII of
 * the component is held. */
int DsmccAPI_GetModuleState(int32_t component, int32_t index, DsmccModuleState* out);
/* Copies up to `length` bytes of a cached module as stored (compressed when carried so) into
 * `buffer`: the count copied; with `length` 0 the module's stored size. DSMCC_E_GENERIC when the
 * module is not in the cache. */
int DsmccAPI_CopyModule(int32_t component, int32_t moduleId, void* buffer, int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* DSMCC_API_H */
