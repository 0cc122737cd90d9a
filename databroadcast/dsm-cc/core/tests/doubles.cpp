// Recording stand-ins of the engine's event and lock side (status log, event masks and engine
// events, stream events and NPT, module locks and priorities, certificates): each records its call
// and answers as the lock side would when it has nothing to act on.
#include <cstdint>

#include "dsmevent.h"
#include "dsmlock.h"
#include "host_common.h"
#include "standin.h"

using dsmtest::Note;

// The trace and the record are made whether or not the host is to be told, so a test can check a
// code that stays inside the engine. With notify set the host's answer is passed on, otherwise the
// result is 1.
int DsmLog_SaveSts(int notify, int32_t code, int32_t detail) {
  DsmccPeer_DebugPrint("<DS:SS> LogSave (%ld)(%ld)\n", static_cast<long>(code), static_cast<long>(detail));
  Note("log", {code, detail});
  return notify ? DsmccPeer_NotifyStatus(code, detail) : 1;
}

// Neither call is noted, so starting and stopping the engine adds no mask records to a test's
// list.
int DsmEvMask_Init(void) { return 0; }
int DsmEvMask_Finalize(void) { return 0; }
// The mask body is not kept: a test sees the request id alone, and every mask is accepted.
int DsmccDo_EventMask_Set(int32_t requestId, const uint8_t*) {
  Note("maskset", {requestId});
  return 0;
}
int DsmccDo_EventMask_Unset(int32_t requestId, const uint8_t*) {
  Note("maskunset", {requestId});
  return 0;
}
int DsmccDo_EventMask_Clear(void) {
  Note("maskclear");
  return 0;
}

// The event doubles answer 0, so the engine goes on as if the event had been accepted. No event
// body is built here.
int DsmAddEvent_STCmax(int32_t status) {
  Note("stcmax", {status});
  return 0;
}
int DsmAddEvent_ReturnToEntry(void) {
  Note("returntoentry");
  return 0;
}
int DsmAddEvent_Halt(void) {
  Note("halt");
  return 0;
}
int DsmAddEvent_FullScreenVideo(void) {
  Note("fullscreen");
  return 0;
}
int DsmAddEvent_ServiceChanged(uint32_t tag) {
  Note("servicechanged", {tag});
  return 0;
}
int DsmAddEvent_DataEventChanged(int32_t dataEventId, int32_t status) {
  Note("dataeventchanged", {dataEventId, status});
  return 0;
}
// The entry is noted by its index in the filter table, a number a test can write down, where a
// pointer would differ from run to run.
int DsmAddEvent_ModuleUpDated(DsmccFilterEntry* entry, int32_t kind) {
  Note("moduleupdated", {DsmFil_Index(entry), kind});
  return 0;
}
// The key holds the component tag in its upper half and the module id in the lower: 0x00400001 is
// noted as 0x40 and 1.
int DsmCache_AddEvent(uint32_t key, int32_t status) {
  Note("cacheevent", {key >> 16, key & 0xFFFF, status});
  return 0;
}

int DsmGEvent_Start(DsmccFilterEntry* entry, uint32_t tag) {
  Note("geventstart", {DsmFil_Index(entry), tag});
  return 0;
}
// The version and length of the section are noted, its bytes are not.
int DsmGEvent_PutSection(DsmccFilterEntry* entry, int32_t version, const uint8_t*, int32_t length) {
  Note("gevent", {DsmFil_Index(entry), version, length});
  return 0;
}
// The output is set to 0 before the refusal, so a caller that prints it does not read an unset
// variable.
int DsmccDo_GetNPT(int32_t* nptMs) {
  *nptMs = 0;
  Note("getnpt");
  return DSMCC_E_NOTREADY;
}

// All lock-side calls give the same constant, so a test can tell that the engine handed the result
// on unchanged. The arguments are noted in the order of the call.
static int LockSide(const char* what, std::vector<int64_t> args = {}) {
  Note(what, std::move(args));
  return dsmtest::kLockSideResult;
}
int DsmccDo_NotifyComponent(int32_t component) { return LockSide("notifycomponent", {component}); }
int DsmccDo_CheckCertificate(uint32_t*, uint32_t*, int32_t count) { return LockSide("checkcertificate", {count}); }
int DsmccDo_LockModuleOnMemory(int32_t c, int32_t m) { return LockSide("lock", {c, m}); }
int DsmccDo_UnlockModuleOnMemory(int32_t c, int32_t m) { return LockSide("unlock", {c, m}); }
int DsmccDo_SetCachePriority(int32_t c, int32_t m, int32_t p) { return LockSide("setcachepriority", {c, m, p}); }
int DsmccDo_GetFreeContentsMemory(void) { return LockSide("getfreecontentsmemory"); }
int DsmccDo_LockModuleOnMemoryEx(int32_t c, int32_t m, int32_t s) { return LockSide("lockex", {c, m, s}); }
int DsmccDo_UnlockModuleOnMemoryEx(int32_t c, int32_t m) { return LockSide("unlockex", {c, m}); }
int DsmccDo_UnlockAllModulesOnMemory(int32_t kind) { return LockSide("unlockall", {kind}); }
int DsmccDo_OpenLockedModuleInfo(void) { return LockSide("openlocked"); }
// The caller's structure is not filled in; its contents mean nothing after this call.
int DsmccDo_GetLockedModuleInfo(LockModuleInfo*) { return LockSide("getlocked"); }
int DsmccDo_CloseLockedModuleInfo(void) { return LockSide("closelocked"); }
int DsmccDo_NotifyLinkStatus(int32_t status) { return LockSide("linkstatus", {status}); }

// Unlike the calls above, these request-list doubles answer 0, as with an empty list that has
// nothing to clear or change.
int DsmReq_ClearLocReq(int32_t tag) {
  Note("clearlocreq", {tag});
  return 0;
}
int DsmReq_ClearLocExReq(int32_t tag) {
  Note("clearlocexreq", {tag});
  return 0;
}
int DsmReq_ClearLockModuleOnMemory(int32_t tag, int32_t moduleId) {
  Note("clearlockmodule", {tag, moduleId});
  return 0;
}
int DsmReq_ChangePriorityAllNone(int32_t kind) {
  Note("reqpriorityallnone", {kind});
  return 0;
}
int DsmReq_ChkModID2ExReq(DsmccFilterEntry* entry, const uint8_t*, int32_t) {
  Note("chkmodid2exreq", {DsmFil_Index(entry)});
  return 0;
}
