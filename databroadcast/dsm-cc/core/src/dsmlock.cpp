// The browser's hold on modules: Lock and LockEx (with the space reserve and the extern carousels
// of components it does not show), cache priorities, unlocking, the enumeration of locked modules,
// the root-certificate query and the component and link-status notices.
#include <cstring>
#include <initializer_list>

#include "dsm_internal.h"
#include "dsmevent.h"
#include "dsmlock.h"
#include "platform/bytes.h"

namespace {
const char kDsmSource[] = "dsm-cc/core/dsmlock";
constexpr int32_t kReserve = 1048576;  // of the free memory for contents, never given to locks
// Two kinds of lock share the priority scale: 127 is a plain lock, 255 a LockEx lock. Cache
// priorities lie in 0 to 126, and -1 means none.
constexpr int32_t kLocked = 127, kLockedEx = 255;

// Packs component and module into one event key: tag 0x40 and module 0x0012 give 0x400012.
inline uint32_t Key(uint32_t tag, int32_t id) { return ((tag & 0xFF) << 16) | (static_cast<uint32_t>(id) & 0xFFFF); }

// Holds a usable list only while g_lockInfoOpen is set.
DsmList g_lockInfo;
bool g_lockInfoOpen = false;

// The callback returns true to go on and false to stop. Several callbacks delete the request they
// are given, so the walk must not depend on that entry afterwards.
template <typename F>
void EachRequest(F f) {
  DsmList_Each<DsmccRequest>(&gDsmccReqList, f);
}

bool IsExtern(const DsmccFilterEntry* e) {
  const int i = DsmFil_Index(e);
  return i == DSM_EXTERN_DII_1 || i == DSM_EXTERN_DII_2;
}

// Prefers the first extern entry; nullptr means both already have a component.
DsmccFilterEntry* FreeExtern() {
  for (int i : {DSM_EXTERN_DII_1, DSM_EXTERN_DII_2})
    if (!DsmFil_HasComponent(DsmFil_Entry(i))) return DsmFil_Entry(i);
  return nullptr;
}

// The tag counts only while the entry has a component, so an idle entry can't match by a leftover
// value.
bool Runs(const DsmccFilterEntry* e, uint32_t tag) { return DsmFil_HasComponent(e) && e->componentTag == tag; }

// Room for a lock: the free memory for contents less the module (cached or under reception) keeps
// the reserve and, above it, the space the browser asked to keep.
bool Room(uint32_t tag, int32_t moduleId, int32_t remainingSpace) {
  // A module found in neither list counts as size 0, so then just the reserve and the requested
  // space are tested.
  int64_t size = 0;
  if (const int32_t cpix = DsmCache_Find(tag, moduleId))
    size = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix).length;
  else if (const int32_t mpix = DsmCache_GetModuleList(tag, moduleId))
    size = DsmList_Get<DsmccModuleListItem>(&gDsmccModuleList, mpix).size;
  // Worked out in 64 bits, so a module larger than the free memory gives a negative result instead
  // of wrapping.
  const int64_t left = int64_t(DsmReq_GetFreeMemory()) - size;
  // With 3000000 bytes free and a module of 500000, left is 2500000; after the reserve, 1451424
  // remain, the largest remainingSpace that passes.
  const bool room = left >= kReserve && left - kReserve >= remainingSpace;
  if (!room)
    DSM_TRACE("<DS:REQ>  !!!!SystemReservedSpace Error comp:%x mod:%x left:%lld space:%d\n", tag,
              static_cast<unsigned>(moduleId), static_cast<long long>(left), static_cast<int>(remainingSpace));
  return room;
}

void SetRequestPriority(int32_t pix, int32_t priority) {
  DsmccRequest r = DsmList_Get<DsmccRequest>(&gDsmccReqList, pix);
  r.fPriority = priority;
  DsmList_Put(&gDsmccReqList, pix, r);
}

// A cached module of a component the viewer does not show (or under extern reception).
int LockCachedElsewhere(DsmccFilterEntry* runner, uint32_t tag, int32_t moduleId, int32_t space, int32_t priority,
                        int32_t cachedPriority) {
  // The two kinds of lock exclude each other: a LockEx lock refuses any other priority, and a
  // plain lock refuses LockEx. The caller must release the first lock before taking the other.
  const bool ex = priority == kLockedEx;
  if (!ex) {
    if (cachedPriority == kLockedEx) {
      DSM_TRACE("<DS:RQ> Fatal LockModuleOnMemoryEx(already Lock\n");
      return DSMCC_E_GENERIC;
    }
    return DsmCache_SetPriority(tag, moduleId, priority) == 0 ? 0 : DSMCC_E_GENERIC;
  }
  if (cachedPriority == kLocked) {
    DSM_TRACE("<DS:RQ> Fatal LockModuleOnMemoryEx(already Lock\n");
    return DSMCC_E_GENERIC;
  }
  // A refusal for lack of space is also told through an event with -3, while a lock that succeeds
  // posts 0. Refusals because of the other lock kind post nothing.
  if (!Room(tag, moduleId, space)) {
    DsmCache_AddEvent(Key(tag, moduleId), -3);
    return DSMCC_E_GENERIC;
  }
  DsmCache_SetPriority(tag, moduleId, kLockedEx);
  DsmCache_AddEvent(Key(tag, moduleId), 0);
  // Records on the receiving entry that LockEx needs its carousel; DsmccDo_NotifyComponent reads
  // this when it decides whether to keep the reception.
  runner->exLock = 1;
  return 0;
}

// Stops an entry's reception without touching its component's stream events or partial modules.
void StopEntryOnly(DsmccFilterEntry* e) {
  // The DDB filter is addressed by component tag, so it is stopped while the entry still belongs
  // to that component.
  DsmFil_StopDDBFilter(static_cast<int32_t>(e->componentTag));
  DsmFil_Stop(e);
}

// Moves the reception of `from` (its DII buffer and state) to the idle entry `to`.
int MoveReception(DsmccFilterEntry* from, DsmccFilterEntry* to) {
  // Order matters: the tag and state are taken before `from` is stopped, and `to` starts only
  // after that, so the two don't receive one component at once. If the start fails, `from` has
  // already been stopped.
  const uint32_t tag = from->componentTag;
  DsmDII_CopyFilterState(from, to);
  StopEntryOnly(from);
  const int r = DsmDII_Start(to, tag);
  // With a DII already copied, block reception resumes at once instead of waiting for the next
  // DII. This replaces the ddbState copied from the old entry.
  if (r == 0 && to->dii->currentLength) to->ddbState = DsmFil_StartDDBFilter(to->dii, tag);
  return r;
}

}  // namespace

// Just clears the flag; a list that is still open has to go through DsmLock_Finalize instead.
void DsmLock_Init(void) { g_lockInfoOpen = false; }

// The flag makes repeated calls harmless, which Open and Close both rely on.
void DsmLock_Finalize(void) {
  if (g_lockInfoOpen) DsmList_Dispose(&g_lockInfo);
  g_lockInfoOpen = false;
}

int DsmccDo_LockModuleOnMemory(int32_t component, int32_t moduleId) {
  DSM_TRACE("<DS:func> DsmccDo_LockModuleOnMemory\n");
  int r = DsmReq_RequestModule(component, moduleId, kLocked);
  // Positive results are folded into 0, so the caller sees either 0 or a negative error.
  if (r > 0) r = 0;
  DSM_TRACE("<DS:RQ> Request URI[%02X/%04X]/ReqID:%d\n", static_cast<unsigned>(component & 0xFF),
            static_cast<unsigned>(moduleId & 0xFFFF), r);
  return r;
}

// Looks in the cache first and in the request table only if the module isn't cached.
int DsmccDo_UnlockModuleOnMemory(int32_t component, int32_t moduleId) {
  DSM_TRACE("<DS:FUNC> DsmccDo_UnlockModuleOnMemory\n");
  int32_t t = 0;
  if (!DsmFil_GetCompoTag(component, &t)) return DSMCC_E_GENERIC;
  const uint32_t tag = static_cast<uint32_t>(t);
  int r = DSMCC_E_GENERIC;
  if (const int32_t cpix = DsmCache_Find(tag, moduleId)) {
    const int32_t priority = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix).priority;
    // Clears a cache priority as well as a plain lock: 50 and 127 both become -1. A module with no
    // priority, or with a LockEx lock, gives DSMCC_E_GENERIC.
    if (priority != -1 && priority != kLockedEx) r = DsmCache_SetPriority(tag, moduleId, -1);
  } else {
    EachRequest([&](int32_t pix, const DsmccRequest& q) {
      // Here too LockEx requests and those without a priority are passed over. The first match is
      // deleted outright, not lowered to -1, so the module is no longer requested.
      if (q.fComponentTag != static_cast<uint8_t>(tag) || q.fModuleID != moduleId || q.fPriority < 0 ||
          q.fPriority > kLocked)
        return true;
      DsmReq_DeleteRequestAt(pix);
      r = 0;
      return false;
    });
  }
  DSM_TRACE("<DS:RQ> Control_UnlockModuleOnMemory URI[%02X/%04X]/ret:%d\n", tag, static_cast<unsigned>(moduleId), r);
  return r;
}

int DsmccDo_SetCachePriority(int32_t component, int32_t moduleId, int32_t priority) {
  DSM_TRACE("<DS:FUNC> DsmccDo_SetCachePriority\n");
  int32_t t = 0;
  if (!DsmFil_GetCompoTag(component, &t)) return DSMCC_E_GENERIC;
  const uint32_t tag = static_cast<uint32_t>(t);
  // A cache priority never locks: locks are taken and released only by their own calls.
  if (priority < 0) priority = -1;
  // Keeps the value below the lock range: 200 becomes 126, while -5 has already become -1.
  if (priority >= kLocked) priority = kLocked - 1;
  int r = 0;
  if (const int32_t cpix = DsmCache_Find(tag, moduleId)) {
    // A locked module keeps its lock and the call still answers 0, so success does not prove that
    // the priority changed.
    if (DsmCache_CheckModulePriority(cpix)) {
      DSM_TRACE("<DS:FATAL> This Module Already Locked(cache)... comp:%x mod:%x\n", tag,
                static_cast<unsigned>(moduleId));
      return 0;
    }
    r = DsmCache_SetPriority(tag, moduleId, priority);
  } else {
    bool locked = false;
    EachRequest([&](int32_t pix, const DsmccRequest& q) {
      // Assigned anew for each request, and the walk stops as soon as it is true, so after the
      // walk it tells whether a locked request for this module exists.
      locked = q.fComponentTag == static_cast<uint8_t>(tag) && q.fModuleID == moduleId && DsmReq_CheckModulePriority(pix);
      return !locked;
    });
    if (locked) {
      DSM_TRACE("<DS:FATAL> This Module Already Locked(request)... comp:%x mod:%x\n", tag,
                static_cast<unsigned>(moduleId));
      return 0;
    }
    // The module is neither cached nor locked, so the shared path changes its pending request or
    // adds one, which can start reception. Space 0 leaves just the fixed reserve to be kept.
    r = DsmReq_setCachePriorityEx(component, moduleId, 0, priority);
  }
  DSM_TRACE("Control_SetCachePriority URI[%02X/%04X]/Priority:%d/ret:%d\n", tag, static_cast<unsigned>(moduleId),
            static_cast<int>(priority), r);
  return r;
}

int DsmccDo_GetFreeContentsMemory(void) {
  DSM_TRACE("<DS:FUNC> DsmccDo_GetFreeContentsMemory\n");
  // With 1500000 bytes free the answer is 451424; with 1000000 the difference is negative and the
  // answer is 0.
  const int32_t free = DsmReq_GetFreeMemory() - kReserve;
  return free < 0 ? 0 : free;
}

int DsmccDo_LockModuleOnMemoryEx(int32_t component, int32_t moduleId, int32_t remainingSpace) {
  return DsmReq_setCachePriorityEx(component, moduleId, remainingSpace, kLockedEx);
}

// Shared path for LockEx (priority 255) and cache priorities (at most 126 from
// DsmccDo_SetCachePriority). It first separates the viewed component from others, then acts on
// whether the module is cached, already requested or unknown. A result of 0 may mean that a
// request was queued, not that the module is in memory.
int DsmReq_setCachePriorityEx(int32_t component, int32_t moduleId, int32_t space, int32_t priority) {
  DSM_TRACE("<DS:FUNC> DsmccDo_LockModuleOnMemoryEx comp(%x) mod(%x)\n", static_cast<unsigned>(component),
            static_cast<unsigned>(moduleId));
  DsmccDo_Cache_Print(0);
  const bool ex = priority == kLockedEx;
  int32_t t = 0;
  // LockEx is limited to components 0x40, 0x50 and 0x60; other priorities have no such limit. A
  // network id of -1 refuses both.
  if (gDsmccTransmissionLine.fOriginalNetworkID == -1 || !DsmFil_GetCompoTag(component, &t) ||
      (ex && t != 0x40 && t != 0x50 && t != 0x60) || !DsmUtil_Check_ModuleID(moduleId))
    return DSMCC_E_GENERIC;
  if (DsmChan_CompoTag2PID(t) < 0) return DSMCC_E_COMPONENT_NOT_FOUND;
  const uint32_t tag = static_cast<uint32_t>(t);
  DsmccFilterEntry* viewing = DsmFil_GetViewingFilter();
  const int32_t cpix = DsmCache_Find(tag, moduleId);
  // An absent module reads as -1, the same as one without a priority, so cpix and rpix must be
  // tested to tell the two apart.
  const int32_t cachedPriority = cpix ? DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix).priority : -1;
  const int32_t rpix = DsmReq_FindRequest(tag, moduleId);
  const int32_t requested = rpix ? DsmList_Get<DsmccRequest>(&gDsmccReqList, rpix).fPriority : -1;

  // The viewed component already has an entry receiving it, so nothing in this branch starts or
  // moves a carousel.
  if (viewing && viewing->componentTag == tag) {
    if (cpix) {
      if (!ex && cachedPriority == kLockedEx) {
        DSM_TRACE("<DS:RQ> Fatal LockModuleOnMemoryEx(already Lock\n");
        return DSMCC_E_GENERIC;
      }
      if (!ex) return DsmCache_SetPriority(tag, moduleId, priority) == 0 ? 0 : DSMCC_E_GENERIC;
      if (cachedPriority == kLocked) {
        DSM_TRACE("<DS:RQ> Fatal LockModuleOnMemoryEx(already Lock\n");
        return DSMCC_E_GENERIC;
      }
      // The module is complete in the cache, so the lock is granted and its event posted straight
      // away.
      DsmCache_SetPriority(tag, moduleId, kLockedEx);
      DsmCache_AddEvent(Key(tag, moduleId), 0);
      viewing->exLock = 1;
      return 0;
    }
    if (rpix) {
      // The rule that the lock kinds exclude each other holds for pending requests as well as for
      // cached modules.
      if ((ex && requested == kLocked) || (!ex && requested == kLockedEx)) {
        DSM_TRACE("<DS:RQ> Fatal LockModuleOnMemoryEx(already Request Lock\n");
        return DSMCC_E_GENERIC;
      }
      // Repeating a LockEx that is still pending succeeds without another space check or event.
      if (ex && requested == kLockedEx) return 0;
      if (!Room(tag, moduleId, space)) {
        DsmCache_AddEvent(Key(tag, moduleId), -3);
        return DSMCC_E_GENERIC;
      }
      // Raises the request in place instead of adding a second one for the same module. No success
      // event is posted here, as the module has not been received yet.
      SetRequestPriority(rpix, priority);
      if (ex) viewing->exLock = 1;
      return 0;
    }
    if (DsmReq_AddRequest(tag, moduleId, space, priority, nullptr) != 0) return DSMCC_E_GENERIC;
    // The block filter is started again after the request is added, so that it can take the new
    // module in. Without a DII it is left alone.
    if (viewing->dii && viewing->dii->currentLength) viewing->ddbState = DsmFil_StartDDBFilter(viewing->dii, tag);
    if (ex) viewing->exLock = 1;
    return 0;
  }

  if (rpix) {
    // A pending LockEx request is left as it is: a second LockEx succeeds, while any other
    // priority is refused.
    if (requested == kLockedEx) return ex ? 0 : DSMCC_E_GENERIC;
    if (!Room(tag, moduleId, space)) {
      DsmCache_AddEvent(Key(tag, moduleId), -3);
      return DSMCC_E_GENERIC;
    }
    SetRequestPriority(rpix, priority);
    return 0;
  }
  // The extern entries come first and the first match wins. The entry for other carousels is left
  // out on purpose of this search, because it is handled below by handing its component over to an
  // extern entry.
  DsmccFilterEntry* runner = nullptr;
  for (int i : {DSM_EXTERN_DII_1, DSM_EXTERN_DII_2, DSM_DEFAULT_DII})
    if (!runner && Runs(DsmFil_Entry(i), tag)) runner = DsmFil_Entry(i);
  if (!runner) {
    // A component that nobody receives needs an extern entry of its own. With both taken the call
    // fails before any request is added.
    DsmccFilterEntry* ext = FreeExtern();
    if (!ext) {
      DSM_TRACE("<DS:RQ> LockModuleOnMemoryEx No Unused ExternFilter comp:%x\n", tag);
      return DSMCC_E_GENERIC;
    }
    // The id lets the request be found again and removed if the carousel fails to start.
    int32_t id = -1;
    if (DsmReq_AddRequest(tag, moduleId, space, priority, &id) != 0) return DSMCC_E_GENERIC;
    DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
    int r;
    if (Runs(other, tag)) {
      // DsmDII_Stop works by tag, so it must run before ext starts with the same tag, or it would
      // hit the new reception too. The entry this frees then goes on to another carousel.
      DsmDII_Stop(tag);
      r = DsmDII_Start(ext, tag);
      other->ddbState = DsmFil_OtherCarouselStart();
    } else {
      r = DsmDII_Start(ext, tag);
    }
    // Takes the request back, so that none is left waiting on a carousel that isn't running.
    if (r != 0) {
      DsmReq_DeleteRequestAt(DsmReq_FindRequestID(id));
      return r;
    }
    if (ex) ext->exLock = 1;
    DsmReq_PrintTable();
    return 0;
  }
  // No DII yet, so there is nothing to start the block filter with; the request is queued and the
  // entry's running DII reception goes on.
  if (!runner->dii || !runner->dii->currentLength) {
    if (DsmReq_AddRequest(tag, moduleId, space, priority, nullptr) != 0) return DSMCC_E_GENERIC;
    if (ex) runner->exLock = 1;
    return 0;
  }
  if (cpix) return LockCachedElsewhere(runner, tag, moduleId, space, priority, cachedPriority);
  // From here on both ways out must call DsmCache_ReleaseTmpModule, the failed request included.
  DsmCache_DeleteModule2(tag, moduleId);
  if (DsmReq_AddRequest(tag, moduleId, space, priority, nullptr) != 0) {
    DsmCache_ReleaseTmpModule();
    return DSMCC_E_GENERIC;
  }
  runner->ddbState = DsmFil_StartDDBFilter(runner->dii, tag);
  if (ex) runner->exLock = 1;
  DsmCache_ReleaseTmpModule();
  return 0;
}

// Releases one LockEx lock, then decides whether the component's carousel is still needed.
int DsmccDo_UnlockModuleOnMemoryEx(int32_t component, int32_t moduleId) {
  DSM_TRACE("<DS:FUNC> DsmccDo_UnlockModuleOnMemoryEx\n");
  int32_t t = 0;
  if (!DsmFil_GetCompoTag(component, &t)) return DSMCC_E_GENERIC;
  const uint32_t tag = static_cast<uint32_t>(t);
  int r = DSMCC_E_GENERIC;
  if (const int32_t cpix = DsmCache_Find(tag, moduleId)) {
    // A cached module without a LockEx lock ends the call here, before any carousel is touched.
    if (!DsmCache_CheckModulePriorityEx(cpix)) return DSMCC_E_GENERIC;
    r = DsmCache_SetPriority(tag, moduleId, -1);
  } else if (const int32_t rpix = DsmReq_FindRequestEx(tag, moduleId)) {
    DsmReq_DeleteRequestAt(rpix);
    r = 0;
  }
  DSM_TRACE("Control_UnlockModuleOnMemoryEx URI[%02X/%04X]/ret:%d\n", tag, static_cast<unsigned>(moduleId), r);
  // Another LockEx on the same component, cached or requested, keeps the carousel running; -1
  // stands for any module.
  if (DsmCache_FindEx(tag) || DsmReq_FindRequestEx(tag, -1)) return r;
  // The component's last LockEx is gone: its extern carousel ends unless a mask watches it.
  bool found = false;
  for (int i : {DSM_CURRENT_DII, DSM_DEFAULT_DII, DSM_EXTERN_DII_1, DSM_EXTERN_DII_2}) {
    DsmccFilterEntry* e = DsmFil_Entry(i);
    if (found || !Runs(e, tag)) continue;
    // Just the first entry running the component is handled; the flag makes the loop skip the
    // rest.
    found = true;
    // The current and default entries carry on receiving and merely lose the mark, as does an
    // extern entry whose module updates are being watched.
    if (IsExtern(e) && e->moduleUpdateWatch != 1) {
      DsmReq_StopExternComponent(tag);
    } else {
      e->exLock = 0;
    }
  }
  // When no entry runs the component the answer is DSMCC_E_GENERIC, even if the lock itself was
  // released above.
  return found ? r : DSMCC_E_GENERIC;
}

int DsmccDo_UnlockAllModulesOnMemory(int32_t kind) {
  DSM_TRACE("<DS:FUNC> DsmccDo_UnlockAllModulesOnMemory\n");
  // Kind 0 leaves LockEx requests and the extern carousels alone; kind 1 clears every request and
  // ends extern carousels that nobody watches.
  if (kind != 0 && kind != 1) {
    DSM_ERR();
    return DSMCC_E_GENERIC;
  }
  DsmCache_ChangePriorityAllNone(kind);
  DsmReq_ChangePriorityAllNone(kind);
  if (kind == 1) {
    for (int i : {DSM_EXTERN_DII_1, DSM_EXTERN_DII_2}) {
      DsmccFilterEntry* e = DsmFil_Entry(i);
      if (DsmFil_HasComponent(e) && e->moduleUpdateWatch != 1) DsmReq_StopExternComponent(e->componentTag);
    }
    // These two entries serve more than LockEx, so they lose the mark but keep receiving.
    DsmFil_Entry(DSM_CURRENT_DII)->exLock = 0;
    DsmFil_Entry(DSM_DEFAULT_DII)->exLock = 0;
  }
  return 0;
}

// Stops reception first and then resets the component's module list, if it has one. The result is
// 0 in every case.
int DsmReq_StopExternComponent(uint32_t tag) {
  DsmDII_Stop(tag);
  if (DsmCache_GetModuleList(tag, -1)) DsmCache_ResetModuleList(static_cast<int32_t>(tag));
  return 0;
}

// Kind 1 deletes all requests whatever their priority. Kind 0 keeps them but lowers 0 to 254 to
// -1, so the modules are still fetched, without a lock; 255 stays.
int DsmReq_ChangePriorityAllNone(int32_t kind) {
  DSM_TRACE("Request PriorityAllNone(%d)\n", static_cast<int>(kind));
  EachRequest([&](int32_t pix, const DsmccRequest& q) {
    if (kind == 1) DsmReq_DeleteRequestAt(pix);
    else if (q.fPriority >= 0 && q.fPriority < kLockedEx) SetRequestPriority(pix, -1);
    return true;
  });
  return 0;
}

// Drops a component's plain lock requests, those at exactly 127. Unlike the two functions below,
// it has no -1 for all components.
int DsmReq_ClearLocReq(int32_t tag) {
  EachRequest([&](int32_t pix, const DsmccRequest& q) {
    if (q.fComponentTag != static_cast<uint8_t>(tag) || q.fPriority != kLocked) return true;
    DSM_TRACE("UnLockModuleRequest comp(%x) mod(%x)\n", q.fComponentTag, q.fModuleID);
    DsmReq_DeleteRequestAt(pix);
    return true;
  });
  return 0;
}

// Drops LockEx requests of one component, or of all with tag -1, and then ends extern carousels.
int DsmReq_ClearLocExReq(int32_t tag) {
  EachRequest([&](int32_t pix, const DsmccRequest& q) {
    if ((tag != -1 && q.fComponentTag != static_cast<uint8_t>(tag)) || q.fPriority != kLockedEx) return true;
    DSM_TRACE("UnLockExModuleRequest comp(%x) mod(%x)\n", q.fComponentTag, q.fModuleID);
    DsmReq_DeleteRequestAt(pix);
    return true;
  });
  for (int i : {DSM_EXTERN_DII_1, DSM_EXTERN_DII_2}) {
    DsmccFilterEntry* e = DsmFil_Entry(i);
    if (!DsmFil_HasComponent(e)) continue;
    // With -1 each extern carousel ends unconditionally. For a single component it survives while
    // the cache still holds one of its LockEx modules.
    if (tag == -1) DsmReq_StopExternComponent(e->componentTag);
    else if (e->componentTag == static_cast<uint32_t>(tag) && !DsmCache_FindEx(e->componentTag))
      DsmReq_StopExternComponent(e->componentTag);
  }
  return 0;
}

// Covers both lock kinds, 127 and 255, with -1 as a wildcard for component or module. A given
// module stops the walk at its first match and posts no event.
int DsmReq_ClearLockModuleOnMemory(int32_t tag, int32_t moduleId) {
  EachRequest([&](int32_t pix, const DsmccRequest& q) {
    if ((tag != -1 && q.fComponentTag != static_cast<uint8_t>(tag)) || q.fPriority < kLocked) return true;
    if (moduleId != -1) {
      if (q.fModuleID != moduleId) return true;
      DsmReq_DeleteRequestAt(pix);
      return false;
    }
    DsmReq_DeleteRequestAt(pix);
    if (q.fPriority == kLockedEx) DsmCache_AddEvent(Key(q.fComponentTag, q.fModuleID), -1);
    return true;
  });
  return 0;
}

// Run against a DII to drop lock requests that can no longer be met, because the carousel doesn't
// list their module. An unreadable module count returns an error and leaves the requests as they
// are.
int DsmReq_ChkModID2ExReq(DsmccFilterEntry* entry, const uint8_t* dii, int32_t diiLength) {
  int32_t count = 0;
  if (DsmDII_GetModuleCnt(dii, diiLength, &count) != 0) return DSMCC_E_GENERIC;
  // Each request's module is looked up in the DII itself, however many modules it lists.
  if (count > 256) DSM_TRACE("<DS:REQ> DII Lists %d Modules comp:%x\n", static_cast<int>(count), entry->componentTag);
  // A negative version means that the DII doesn't list the module. Requests below 127 stay, even
  // when their module is missing.
  EachRequest([&](int32_t pix, const DsmccRequest& q) {
    if (q.fComponentTag != static_cast<uint8_t>(entry->componentTag) || q.fPriority < kLocked ||
        DsmDII_GetModuleVersion(dii, diiLength, q.fModuleID) >= 0)
      return true;
    DSM_TRACE("<DS:REQ> Not found Module for LockEx Request comp:%x mod:%x\n", q.fComponentTag, q.fModuleID);
    DSM_TRACE("<DS:REQ> Add Event comp:%x mod:%x\n", q.fComponentTag, q.fModuleID);
    // The browser can tell the cases apart: -2 reports a lost LockEx request, -1 a plain lock.
    DsmCache_AddEvent(Key(q.fComponentTag, q.fModuleID), q.fPriority == kLockedEx ? -2 : -1);
    DsmReq_DeleteRequestAt(pix);
    return true;
  });
  return 0;
}

// ------------------------------------------------------------------ enumeration

int DsmccDo_OpenLockedModuleInfo(void) {
  DSM_TRACE("<DS:FUNC> DsmccDo_OpenLockedModuleInfo\n");
  DsmccDo_Cache_Print(1);
  DsmReq_PrintTable();
  // Drops an enumeration left open by an earlier call, so its list is freed before a new one is
  // set up.
  DsmLock_Finalize();
  if (!DsmList_Init1(&g_lockInfo, sizeof(LockModuleInfo))) return DSMCC_E_GENERIC;
  // Set before the list is filled, so that the failure path below really disposes of it.
  g_lockInfoOpen = true;
  bool ok = DsmCache_GetPriorityModuleInfo(&g_lockInfo) == 0;
  if (ok) {
    EachRequest([&](int32_t, const DsmccRequest& q) {
      // Requests follow the cached modules already in the list. Cache priorities are included too,
      // since any value from 0 up passes.
      if (q.fPriority < 0) return true;
      // The third field is 2 for LockEx and 1 for everything else; the last is 2 for each entry
      // taken from the request table.
      const LockModuleInfo info = {q.fComponentTag, q.fModuleID, q.fPriority == kLockedEx ? 2 : 1, 2};
      ok = DsmList_Append(&g_lockInfo, &info);
      return ok;
    });
  }
  if (!ok) {
    // A partly filled list is thrown away, so the browser gets either the full enumeration or
    // none.
    DsmLock_Finalize();
    return DSMCC_E_GENERIC;
  }
  return 0;
}

// Hands out one entry per call and deletes it: 1 means *out was filled, 0 that the list is used
// up. The entries date from Open, so later locks and unlocks don't show.
int DsmccDo_GetLockedModuleInfo(LockModuleInfo* out) {
  DSM_TRACE("<DS:FUNC> DsmccDo_GetLockedModuleInfo\n");
  if (!g_lockInfoOpen || !out) return DSMCC_E_GENERIC;
  const int32_t pix = DsmList_GetFirst(&g_lockInfo);
  // An empty list gives pix 0, which is the head and not a valid item.
  if (!DsmList_IsValidPix(&g_lockInfo, pix)) return 0;
  *out = DsmList_Get<LockModuleInfo>(&g_lockInfo, pix);
  DsmList_Delete(&g_lockInfo, pix);
  return 1;
}

int DsmccDo_CloseLockedModuleInfo(void) {
  DSM_TRACE("<DS:FUNC> DsmccDo_CloseLockedModuleInfo\n");
  DsmLock_Finalize();
  return 0;
}

// ------------------------------------------------------------------ certificates and notices

int DsmccDo_CheckCertificateCount(uint32_t* ids, uint32_t* versions, int32_t* count) {
  DSM_TRACE("<DS:FUNC> DsmccDo_CheckCertificate\n");
  // Read before *count is cleared, because the same variable carries the answer; each early return
  // then reports 0 pairs.
  const int32_t wanted = *count;
  *count = 0;
  const DsmccFilterEntry* viewing = DsmFil_GetViewingFilter();
  if (!viewing) {
    DSM_TRACE("Fatal!!ViewingFilter Unknown/%s[%d]\n", kDsmSource, __LINE__);
    return DSMCC_E_GENERIC;
  }
  if (!viewing->dii || !viewing->dii->currentLength) {
    DSM_TRACE("DII Not Receive... comp:%x\n", viewing->componentTag);
    // Differs from a missing certificate, which answers 0: here the DII has yet to arrive, so
    // asking again later can succeed.
    return DSMCC_E_WOULDBLOCK;
  }
  const uint8_t* body = nullptr;
  int32_t length = 0;
  if (DsmDII_GetDescriptor(viewing->dii->current, viewing->dii->currentLength, 0xCA, 0xFFFF, &body, &length) != 0 ||
      length < 1) {
    DSM_TRACE("No Such Certificate... comp:%x\n", viewing->componentTag);
    return 0;
  }
  // The top bit of the first byte settles the type. For a broadcaster certificate the answer is 2,
  // with no pairs.
  if (body[0] & 0x80) {
    DSM_TRACE("Certificate Type is Broadcaster\n");
    return 2;
  }
  // Only the pairs the answer holds and the descriptor carries.
  int32_t n = wanted < DSMCC_CERTIFICATES_MAX ? wanted : DSMCC_CERTIFICATES_MAX;
  // One type byte comes first, then pairs of 8 bytes: a 26-byte descriptor carries (26 - 1) / 8 =
  // 3 pairs, and a trailing partial pair is ignored.
  if (n > (length - 1) / 8) n = (length - 1) / 8;
  plat::ByteReader pairs(body + 1, static_cast<size_t>(length - 1));
  // A negative count from the caller skips the loop and is answered as 0.
  for (int32_t i = 0; i < n; i++) {
    ids[i] = pairs.U32();
    versions[i] = pairs.U32();
  }
  *count = n < 0 ? 0 : n;
  return 1;
}

// The count is a local copy here, so the caller learns the result code but not how many pairs were
// written.
int DsmccDo_CheckCertificate(uint32_t* ids, uint32_t* versions, int32_t count) {
  return DsmccDo_CheckCertificateCount(ids, versions, &count);
}

void DsmDII_CopyFilterState(const DsmccFilterEntry* from, DsmccFilterEntry* to) {
  to->tableIdExtension = from->tableIdExtension;
  to->ddbState = from->ddbState;
  to->modulesListed = from->modulesListed;
  to->exLock = from->exLock;
  to->moduleUpdateWatch = from->moduleUpdateWatch;
  to->pendingModuleId = from->pendingModuleId;
  to->pendingRequestId = from->pendingRequestId;
  // The entry's own fields are copied either way; the DII part needs a buffer on both sides.
  if (!from->dii || !to->dii) return;
  const DsmccDIIBuffer* a = from->dii;
  DsmccDIIBuffer* b = to->dii;
  b->lastTransactionId = a->lastTransactionId;
  b->transactionValid = a->transactionValid;
  b->dataEventBits = a->dataEventBits;
  b->dataEventKnown = a->dataEventKnown;
  if (a->previousLength) {
    DSM_TRACE("Copy DII OldDII/Len:%d\n", a->previousLength);
    std::memcpy(b->previous, a->previous, a->previousLength);
    b->previousLength = a->previousLength;
  }
  if (a->currentLength) {
    DSM_TRACE("Copy DII NewDII/Len:%d\n", a->currentLength);
    std::memcpy(b->current, a->current, a->currentLength);
    b->currentLength = a->currentLength;
  }
}

// Switches viewing to another component: it first clears the current entry, then reuses whichever
// entry already receives the new component, and starts a fresh reception if there is none.
int DsmccDo_NotifyComponent(int32_t component) {
  DSM_TRACE("<DS:FUNC> DsmccDo_NotifyComponent\n");
  const uint32_t tag = static_cast<uint32_t>(component) & 0xFF;
  // Kind 0, so LockEx requests outlive the switch while other request priorities are dropped.
  DsmCache_ChangePriorityAllNone(0);
  DsmReq_ChangePriorityAllNone(0);
  DsmccFilterEntry* current = DsmFil_Entry(DSM_CURRENT_DII);
  DsmccFilterEntry* def = DsmFil_Entry(DSM_DEFAULT_DII);
  if (DsmFil_HasComponent(current)) {
    // The old component is kept just when it was the one being viewed and a LockEx or an update
    // watch still needs it.
    const bool keep = DsmFil_GetViewingFilter() == current && (current->exLock || current->moduleUpdateWatch);
    const uint32_t old = current->componentTag;
    if (!keep) {
      DsmDII_Stop(old);
    } else {
      DSM_TRACE("<DS:FUNC> copy_DIICurrent2DIIExtern\n");
      // The old carousel moves to an extern entry so that the current one is free below. With no
      // extern entry left, it is stopped despite the lock or watch.
      DsmccFilterEntry* ext = FreeExtern();
      if (ext) {
        DSM_TRACE(DsmFil_Index(ext) == DSM_EXTERN_DII_1 ? "-- Unused Filter is Extern1\n"
                                                         : "-- Unused Filter is Extern2\n");
        MoveReception(current, ext);
      } else {
        DSM_TRACE("Copy DIICur2DIIExtErr[Filter Full] CurCT:%02x\n", old);
        DsmDII_Stop(old);
      }
    }
  }
  // The default entry already receives the component, so the current entry stays idle and no
  // reception is moved.
  if (Runs(def, tag)) {
    EachRequest([&](int32_t, const DsmccRequest& q) {
      if (q.fComponentTag != static_cast<uint8_t>(tag)) return true;
      // Requests whose module is already cached are set to receive status 2; for the others the
      // block filter is started if a DII is held.
      if (DsmCache_Find(tag, q.fModuleID)) DsmReq_ChangeReceiveStatus(tag, q.fModuleID, 2);
      else if (def->dii && def->dii->currentLength) def->ddbState = DsmFil_StartDDBFilter(def->dii, tag);
      return true;
    });
    return 0;
  }
  DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  if (Runs(other, tag)) {
    DSM_TRACE(" RequestComponent AlreadyRunning in Other. Change Other2Current\n");
    DSM_TRACE("Copy OtherDII2CurrentDII OldDII/Len:%d\n", other->dii->previousLength);
    DSM_TRACE("Copy OtherDII2CurrentDII NewDII/Len:%d\n", other->dii->currentLength);
    // Moving keeps the DII already received, so the viewer doesn't have to wait for it again.
    MoveReception(other, current);
    return 0;
  }
  // Also the way back when the component notified is the one just moved out above: it returns from
  // the extern entry to the current one.
  for (int i : {DSM_EXTERN_DII_1, DSM_EXTERN_DII_2}) {
    DsmccFilterEntry* ext = DsmFil_Entry(i);
    if (Runs(ext, tag)) {
      MoveReception(ext, current);
      return 0;
    }
  }
  // The result is not passed on; the call answers 0 even if the start fails.
  DsmDII_Start(current, tag);
  return 0;
}

// Status 1 is just recorded, 2 also drops locks but spares LockEx requests, and 3 sets the whole
// engine idle. Any other value is an error and leaves gDsmccLinkStatus unchanged.
int DsmccDo_NotifyLinkStatus(int32_t status) {
  DSM_TRACE("<DS:FUNC> DsmccDo_NotifyLinkStatus\n");
  switch (status) {
    case 1: gDsmccLinkStatus = 1; return 0;
    case 2:
      gDsmccLinkStatus = 2;
      DsmccDo_UnlockAllModulesOnMemory(0);
      return 0;
    case 3:
      gDsmccLinkStatus = 3;
      DSM_TRACE("<DS:REQ> Link Status is Unlink. DSM-CC Set Idle.\n");
      DsmccDo_SetIdleStatus();
      return 0;
    default: DSM_ERR(); return DSMCC_E_GENERIC;
  }
}
