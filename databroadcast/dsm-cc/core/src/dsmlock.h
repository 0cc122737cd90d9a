// Module locks, cache priorities, certificates and the browser's component and link notices: the
// handlers of request codes 10, 16 and 18 to 28 and the request-table operations behind them.
// Runs on the DSM-CC task only.
#pragma once

#include <stdint.h>

#include "dsm_internal.h"

// The enumeration list of locked modules lives from Open to Close (or the engine's end).
void DsmLock_Init(void);
void DsmLock_Finalize(void);

int DsmccDo_NotifyComponent(int32_t component);
int DsmccDo_CheckCertificate(uint32_t* ids, uint32_t* versions, int32_t count);
// The same with *count in and out: the pairs wanted, then the pairs answered (at most
// DSMCC_CERTIFICATES_MAX and no more than the descriptor carries).
int DsmccDo_CheckCertificateCount(uint32_t* ids, uint32_t* versions, int32_t* count);
int DsmccDo_LockModuleOnMemory(int32_t component, int32_t moduleId);
int DsmccDo_UnlockModuleOnMemory(int32_t component, int32_t moduleId);
int DsmccDo_SetCachePriority(int32_t component, int32_t moduleId, int32_t priority);
int DsmccDo_GetFreeContentsMemory(void);
int DsmccDo_LockModuleOnMemoryEx(int32_t component, int32_t moduleId, int32_t remainingSpace);
int DsmccDo_UnlockModuleOnMemoryEx(int32_t component, int32_t moduleId);
int DsmccDo_UnlockAllModulesOnMemory(int32_t kind);
int DsmccDo_OpenLockedModuleInfo(void);
int DsmccDo_GetLockedModuleInfo(LockModuleInfo* out);
int DsmccDo_CloseLockedModuleInfo(void);
int DsmccDo_NotifyLinkStatus(int32_t status);

int DsmReq_setCachePriorityEx(int32_t component, int32_t moduleId, int32_t remainingSpace, int32_t priority);
int DsmReq_StopExternComponent(uint32_t tag);
int DsmReq_ClearLocReq(int32_t tag);
int DsmReq_ClearLocExReq(int32_t tag);
int DsmReq_ClearLockModuleOnMemory(int32_t tag, int32_t moduleId);
int DsmReq_ChangePriorityAllNone(int32_t kind);
int DsmReq_ChkModID2ExReq(DsmccFilterEntry* entry, const uint8_t* dii, int32_t diiLength);

// Copies a DII entry's reception state and DII buffer (not its kind, PID, component or timer).
void DsmDII_CopyFilterState(const DsmccFilterEntry* from, DsmccFilterEntry* to);
