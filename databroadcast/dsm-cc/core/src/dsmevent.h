// The engine's status log, event masks and engine events, stream events and NPT: what the carousel
// reception calls of the event side. Runs on the DSM-CC task only.
//
// An event body (DSMCC_EVENT_BODY bytes, native byte order, exchanged with the browser in this
// process) and a mask share one layout: type at 0; status (16 bits) at 4; private data of an event
// message at 6 (NUL-terminated, at most DSM_EVENT_PRIVATE_MAX bytes); component tag at 8 (-1: the
// service's entry component) and module id at 12 for module events; for event messages the component
// at 264, group id at 268, message id at 270 and version at 272 (16 bits each; 255 in a mask matches
// any), time mode at 274 (5 immediate, 4 NPT) and the time in milliseconds at 276.
#pragma once

#include <stdint.h>

#include "dsm_internal.h"

enum {
  DSM_EV_MESSAGE_FIRED = 9000,
  DSM_EV_MODULE_UPDATED = 9001,
  DSM_EV_MODULE_LOCKED = 9002,
  DSM_EV_DATA_EVENT_CHANGED = 9004,
  DSM_EV_NPT_REFERRED = 9007,
  DSM_EV_STC_MAX = 11001,
  DSM_EV_SERVICE_CHANGED = 11002,
  DSM_EV_RETURN_TO_ENTRY = 11004,
  DSM_EV_FULL_SCREEN_VIDEO = 11005,
  DSM_EV_HALT = 11007
};
enum {
  DSM_EVO_STATUS = 4,
  DSM_EVO_PRIVATE = 6,
  DSM_EVO_COMPONENT = 8,
  DSM_EVO_MODULE = 12,
  DSM_EVO_MSG_COMPONENT = 264,
  DSM_EVO_MSG_GROUP = 268,
  DSM_EVO_MSG_ID = 270,
  DSM_EVO_MSG_VERSION = 272,
  DSM_EVO_TIME_MODE = 274,
  DSM_EVO_TIME = 276
};
constexpr int32_t DSM_EVENT_PRIVATE_MAX = 245;

// One event mask of the browser with what the engine remembers of it.
struct DsmccEventMaskItem {
  uint8_t mask[DSMCC_EVENT_BODY];
  uint32_t requestId;
  int32_t lastMessageId;       // -1 until an event message was delivered for the mask
  int32_t lastMessageVersion;  // -1 likewise
};
extern DsmList gDsmccEventList;
extern int32_t gDsmccGetNPTCnt;

inline int16_t DsmEv_Get16(const uint8_t* body, int offset) {
  int16_t v;
  __builtin_memcpy(&v, body + offset, 2);
  return v;
}
inline void DsmEv_Set16(uint8_t* body, int offset, int16_t v) { __builtin_memcpy(body + offset, &v, 2); }

// Status log: traces "<DS:SS> LogSave (%ld)(%ld)\n"; with notify 1 the host is told the code.
int DsmLog_SaveSts(int notify, int32_t code, int32_t detail);

int DsmEvMask_Init(void);
int DsmEvMask_Finalize(void);
int DsmEvMask_GetCount(int32_t* count);
int DsmEvMask_Get(int32_t index, uint8_t* mask, uint32_t* requestId);
// Calls the handler with a copy of each mask of the type and its request id, in list order, until
// one returns 1: then 1, else 0.
typedef int (*DsmEvMaskHandler)(uint8_t* mask, uint32_t requestId, intptr_t arg1, intptr_t arg2);
int DsmEvMask_Check(int32_t type, DsmEvMaskHandler handler, intptr_t arg1, intptr_t arg2);
// Handlers of request codes 7, 8 and 9 (mask: DSMCC_EVENT_BODY bytes).
int DsmccDo_EventMask_Set(int32_t requestId, const uint8_t* mask);
int DsmccDo_EventMask_Unset(int32_t requestId, const uint8_t* mask);
int DsmccDo_EventMask_Clear(void);

// Broadcast and mask events to the browser.
int DsmAddEvent_STCmax(int32_t status);
int DsmAddEvent_ReturnToEntry(void);
int DsmAddEvent_Halt(void);
int DsmAddEvent_FullScreenVideo(void);
int DsmAddEvent_ServiceChanged(uint32_t tag);
int DsmAddEvent_DataEventChanged(int32_t dataEventId, int32_t status);
int DsmAddEvent_ModuleUpDated(DsmccFilterEntry* entry, int32_t kind);
// DsmEvMask_Check handlers: arg1 the URI key and arg2 the status; arg1 the NPT entry.
int DsmAddEvent_ModuleLocked(uint8_t* mask, uint32_t requestId, intptr_t key, intptr_t status);
int DsmAddEvent_NPTReferred(uint8_t* mask, uint32_t requestId, intptr_t nptEntry, intptr_t ignored);
// Module-locked events for (tag << 16 | module id).
int DsmCache_AddEvent(uint32_t key, int32_t status);

// Stream events and NPT (request code 17).
int DsmGEvent_Start(DsmccFilterEntry* entry, uint32_t tag);
// Stops a stream-event or NPT filter; an entry that shared it gets a filter of its own.
int DsmGEvent_Stop(DsmccFilterEntry* entry);
int DsmGEvent_PutSection(DsmccFilterEntry* entry, int32_t version, const uint8_t* section, int32_t length);
int DsmAddEvent_MessageFired(DsmccFilterEntry* entry, int32_t timeMode, const uint8_t* timeField, int32_t group,
                             int32_t messageId, int32_t messageVersion, const uint8_t* privateData,
                             int32_t privateLength);
int DsmccDo_GetNPT(int32_t* nptMs);
