// The DSM-CC task: start-up of the engine's modules, the loop that serves one request message at a
// time, and the end. Every message is checked on receipt (its body must be a pool block in use,
// large enough for its code); a message that wants an answer always gets one.
#include <cstring>

#include "dsm_internal.h"
#include "dsmevent.h"
#include "dsmlock.h"

namespace {

const char kDsmSource[] = "dsm-cc/core/dsmmain";

// Cleared inside the loop by the task-end message, so that message is still answered before the
// loop stops.
int g_running = 0;

struct CodeInfo {
  int32_t size;    // bytes the body must have
  int32_t result;  // offset of the result word, -1 none
};
// Indexed by message code; entry 0 is a filler, since the loop rejects codes below 1. Entry 2, for
// example, demands at least 1332 bytes and has its result in the last word, at 1328. A new code
// needs its entry here, because both the size check and the place of the result come from this
// table.
const CodeInfo kCodes[32] = {
    {0, -1},     {8, -1},   {1332, 1328}, {20, 16},  {1296, 1292}, {12, -1},  {24, -1},  {304, 300},
    {304, 300},  {12, 8},   {16, 12},     {20, 16},  {16, 12},     {20, 16},  {24, 20},  {16, 12},
    {112, 12},   {16, 12},  {20, 16},     {20, 16},  {24, 20},     {16, 12},  {24, 20},  {20, 16},
    {16, 12},    {12, 8},   {28, 8},      {12, 8},   {16, 12},     {16, -1},  {24, 20},  {24, 20}};

// Runs one request and returns the result, which the loop then stores in the body; other output,
// such as a count or a time, is written into the body here. The loop has already checked the size
// against kCodes, so size is needed here only to bound variable-length data behind the fixed part.
int32_t Handle(int code, uint8_t* b, int32_t size) {
  const int32_t w8 = DsmBody_Get(b, 8), w12 = DsmBody_Get(b, 12);
  switch (code) {
    case DSMCC_REQ_SET_CHANNEL: {
      DsmccChannelInfo channel;
      std::memcpy(&channel, b + 8, sizeof channel);
      const int32_t current[2] = {DsmBody_Get(b, 36), DsmBody_Get(b, 40)};
      const int32_t length = DsmBody_Get(b, 44);
      // The data starts at offset 48, so a body of 1332 bytes can carry at most 1284 bytes of it;
      // a larger stated length would run past the block.
      if (length > size - 48) return DSMCC_E_ILLEGALPARAMETER;
      return DsmccDo_SetChannel(&channel, DsmBody_Get(b, 32), current, length, b + 48);
    }
    case DSMCC_REQ_SET_SUB_CHANNEL: {
      const int32_t arg[2] = {w8, w12};
      return DsmccDo_SubChannelChange(arg);
    }
    case DSMCC_REQ_PMT_CHANGE:
      if (w8 > size - 12) return DSMCC_E_ILLEGALPARAMETER;
      return DsmccDo_PMTChange(b + 12, w8);
    case DSMCC_REQ_SET_IDLE: return DsmccDo_SetIdleStatus();
    case DSMCC_REQ_FILTER_EVENT: DsmccMain_DoDemuxEvent(b); return 0;
    case DSMCC_REQ_SET_EVENT_MASK: return DsmccDo_EventMask_Set(w8, b + 12);
    case DSMCC_REQ_UNSET_EVENT_MASK: return DsmccDo_EventMask_Unset(w8, b + 12);
    case DSMCC_REQ_CLEAR_EVENT_MASK: return DsmccDo_EventMask_Clear();
    case DSMCC_REQ_NOTIFY_COMPONENT: return DsmccDo_NotifyComponent(w8);
    case DSMCC_REQ_REQUEST: return DsmccDo_Request(w8, w12);
    case DSMCC_REQ_CHECK_DATA: return DsmccDo_CheckData(w8);
    case DSMCC_REQ_GET_INFO: {
      // b[1] is nonzero when the sender waits for an answer, and the caller's area is asked for
      // only then. A null area refuses the request before the engine is called.
      void* info = b[1] ? DS_CallerArea(sizeof(DSMCCModuleInfo)) : nullptr;
      if (!info) return DSMCC_E_ILLEGALPARAMETER;
      return DsmccDo_GetInfo(w8, static_cast<DSMCCModuleInfo*>(info));
    }
    case DSMCC_REQ_READ: {
      // The sign is tested first, so a negative length never becomes the size of an area.
      void* buffer = b[1] && w12 >= 0 ? DS_CallerArea(w12) : nullptr;
      if (!buffer) return DSMCC_E_ILLEGALPARAMETER;
      return DsmccDo_Read(w8, static_cast<uint8_t*>(buffer), w12);
    }
    case DSMCC_REQ_CLOSE: return DsmccDo_Close(w8);
    case DSMCC_REQ_CHECK_CERTIFICATE: {
      uint32_t ids[DSMCC_CERTIFICATES_MAX] = {}, versions[DSMCC_CERTIFICATES_MAX] = {};
      // Passed by pointer, so the call can replace the requested count by the one it answers.
      int32_t count = w8;
      const int32_t r = DsmccDo_CheckCertificateCount(ids, versions, &count);
      DsmBody_Set(b, 8, count);  // the pairs answered
      for (int i = 0; i < DSMCC_CERTIFICATES_MAX; i++) {
        // Both arrays go back whole, with zeros in places the call left alone. Ids from 16 and
        // versions from 64 leave room for 12 words each, ending at 112; a larger maximum would let
        // ids run into versions.
        DsmBody_Set(b, 16 + 4 * i, static_cast<int32_t>(ids[i]));
        DsmBody_Set(b, 64 + 4 * i, static_cast<int32_t>(versions[i]));
      }
      return r;
    }
    case DSMCC_REQ_GET_NPT: {
      int32_t ms = 0;
      const int32_t r = DsmccDo_GetNPT(&ms);
      DsmBody_Set(b, 8, ms);
      return r;
    }
    case DSMCC_REQ_LOCK: return DsmccDo_LockModuleOnMemory(w8, w12);
    case DSMCC_REQ_UNLOCK: return DsmccDo_UnlockModuleOnMemory(w8, w12);
    case DSMCC_REQ_SET_CACHE_PRIORITY: return DsmccDo_SetCachePriority(w8, w12, DsmBody_Get(b, 16));
    case DSMCC_REQ_GET_FREE_CONTENTS_MEMORY: return DsmccDo_GetFreeContentsMemory();
    case DSMCC_REQ_LOCK_EX: return DsmccDo_LockModuleOnMemoryEx(w8, w12, DsmBody_Get(b, 16));
    case DSMCC_REQ_UNLOCK_EX: return DsmccDo_UnlockModuleOnMemoryEx(w8, w12);
    case DSMCC_REQ_UNLOCK_ALL: return DsmccDo_UnlockAllModulesOnMemory(w8);
    case DSMCC_REQ_OPEN_LOCKED_INFO: return DsmccDo_OpenLockedModuleInfo();
    case DSMCC_REQ_GET_LOCKED_INFO: {
      LockModuleInfo info = {};
      const int32_t r = DsmccDo_GetLockedModuleInfo(&info);
      std::memcpy(b + 12, &info, sizeof info);
      return r;
    }
    case DSMCC_REQ_CLOSE_LOCKED_INFO: return DsmccDo_CloseLockedModuleInfo();
    case DSMCC_REQ_NOTIFY_LINK_STATUS: return DsmccDo_NotifyLinkStatus(w8);
    case DSMCC_REQ_NOTIFY_TIMER: DsmccMain_DoTimerEvent(b); return 0;
    case DSMCC_REQ_GET_MODULE_STATE: {
      void* out = b[1] ? DS_CallerArea(sizeof(DsmccModuleState)) : nullptr;
      if (!out) return DSMCC_E_ILLEGALPARAMETER;
      return DsmCache_ModuleState(w8, w12, static_cast<DsmccModuleState*>(out));
    }
    case DSMCC_REQ_COPY_MODULE: {
      const int32_t length = DsmBody_Get(b, 16);
      void* buffer = b[1] && length > 0 ? DS_CallerArea(length) : nullptr;
      // A length of 0 is accepted and goes on with a null buffer; only a negative length, a
      // missing area or a sender that does not wait is refused.
      if (!b[1] || length < 0 || (length > 0 && !buffer)) return DSMCC_E_ILLEGALPARAMETER;
      return DsmCache_CopyModule(w8, w12, static_cast<uint8_t*>(buffer), length);
    }
    default: return DSMCC_E_GENERIC;
  }
}

// Sends the body back to the synchronous caller (receiver := sender, sender := 0).
void Answer(DsmccMessage* msg) {
  msg->receiver = msg->sender;
  msg->sender = 0;
  const int r = DS_SndMessage(msg);
  if (r != 0) DSM_TRACE("DSM-CC Main: SndMessage Error [return:%d]\n", r);
}

}  // namespace

// Memory comes first, but its failure does not stop the other modules from starting: the task can
// then still run its loop, and StopEngine can end every module in the same way.
int DsmMain_StartEngine(void) {
  const int memory = DsmMem_Initialize();
  DsmFil_Initialize();
  DsmCache_Init();
  DsmReq_Init();
  DsmChan_Init();
  DsmEvMask_Init();
  DsmLock_Init();
  return memory;
}

// The modules end in the reverse order of their start, with the memory area released last.
void DsmMain_StopEngine(void) {
  DsmLock_Finalize();
  DsmEvMask_Finalize();
  DsmReq_Finalize();
  DsmCache_Finalize();
  DsmFil_Finalize();
  DsmMem_Finalize();
}

extern "C" void* DsmccAPI_TaskStart(void*) {
  g_running = 1;
  const int memory = DsmMain_StartEngine();
  DS_MessageInit();
  DsmccPeer_Initialize();
  DsmLog_SaveSts(0, 21100001, 0);
  // Without its area the engine refuses every service until it is ended.
  if (memory != 0) DSM_TRACE("DSM-CC Main: no memory area, service refused\n");

  while (g_running) {
    DsmccMessage msg;
    const int r = DS_RcvMessage(0, &msg);
    if (r != 0) {
      DSM_TRACE("DSM-CC Main: RcvMessage Error [return:%d]\n", r);
      continue;
    }
    uint8_t* body = static_cast<uint8_t*>(DsmccPeer_MemAddress(msg.body, msg.size));
    const int code = body[0];
    const bool answer = body[1] != 0;
    // The range test must come before the table lookup, because the code is used as the index.
    if (code < 1 || code > DSMCC_REQ_COPY_MODULE || msg.size < kCodes[code].size) {
      DSM_TRACE("DSM-CC Main: UNKnown Message [%d]\n", code);
      // The error goes into the word at offset 8, so the body needs 8 + 4 = 12 bytes to hold it; a
      // shorter one is freed unanswered.
      if (answer && msg.size >= 12) {
        DsmBody_Set(body, 8, DSMCC_E_GENERIC);
        Answer(&msg);
      } else {
        DsmUtil_free(body);
      }
      continue;
    }
    int32_t result;
    if (code == DSMCC_REQ_TASK_END) {
      g_running = 0;
      result = 0;
    } else if (!DsmMem_Ready() && code != DSMCC_REQ_FILTER_EVENT && code != DSMCC_REQ_NOTIFY_TIMER) {
      // Without a memory area only filter events and timer events still reach Handle, besides the
      // task end above.
      result = DSMCC_E_GENERIC;
    } else {
      result = Handle(code, body, msg.size);
    }
    // Done after Handle, so the result joins whatever output is already in the body. Codes without
    // a place of their own use offset 8, and only when someone waits for the answer.
    if (kCodes[code].result >= 0) DsmBody_Set(body, kCodes[code].result, result);
    else if (answer) DsmBody_Set(body, 8, result);
    // An answered body travels back with the message; one nobody waits for is freed here.
    if (answer) Answer(&msg);
    else DsmUtil_free(body);
  }

  // The task-end message has been answered by now, so its sender does not wait for this shutdown.
  DsmMain_StopEngine();
  DsmccPeer_Finalize();
  DsmLog_SaveSts(0, 21100002, 0);
  (void)kDsmSource;
  return nullptr;
}
