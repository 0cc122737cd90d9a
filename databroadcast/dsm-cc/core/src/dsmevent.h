// The engine's status log, event masks and engine events, stream events and NPT: what the carousel
// reception calls of the event side. Runs on the DSM-CC task only.
#pragma once

#include <stdint.h>

#include "dsm_internal.h"

// Status log: traces "<DS:SS> LogSave (%ld)(%ld)\n"; with notify 1 the host is told the code.
int DsmLog_SaveSts(int notify, int32_t code, int32_t detail);

int DsmEvMask_Init(void);
int DsmEvMask_Finalize(void);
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
// Module-locked events for (tag << 16 | module id).
int DsmCache_AddEvent(uint32_t key, int32_t status);

// Stream events and NPT (request code 17).
int DsmGEvent_Start(DsmccFilterEntry* entry, uint32_t tag);
int DsmGEvent_PutSection(DsmccFilterEntry* entry, int32_t version, const uint8_t* section, int32_t length);
int DsmccDo_GetNPT(int32_t* nptMs);
