// Module requests of the browser: the request table, serving a request from the cache or starting
// its reception, the request's status as modules complete, reading and closing, and the memory
// that modules may still take.
#include <cstring>
#include <initializer_list>

#include "dsm_internal.h"
#include "dsmevent.h"

namespace {
// Requests live in one list, each naming a component tag and a module with a status and a
// priority. A request is answered from the cache where possible; otherwise it waits in the list
// until DsmReq_ChangeReceiveStatus reports the module's outcome. A negative priority marks a plain
// request, which stays listed so that its caller can poll with DsmccDo_CheckData, then use
// DsmccDo_GetInfo or DsmccDo_Read, and finally DsmccDo_Close. A priority of 0 or more asks to hold
// the module in the cache, and that request is removed once it is settled. Entries of the module
// list point back at requests by pix, so the two lists must change together.
const char kDsmSource[] = "dsm-cc/core/dsmreq";
// Bytes that must still be free after a module is locked; a lock that would leave less is refused.
constexpr int32_t kReserve = 1048576;

int32_t g_nextId = 0;

// Packs tag and module into one event key: tag 0x40 with module 0x0001 gives 0x400001.
inline uint32_t Key(uint32_t tag, int32_t id) { return ((tag & 0xFF) << 16) | (static_cast<uint32_t>(id) & 0xFFFF); }

// Ids run from 0 to 0x7FFFFFFF and then start again at 0, so they are never negative and
// DsmccDo_Request can return an id or an error in the same int. Id 0 is a valid id, unlike pix 0,
// which means "none".
int32_t NewId() {
  const int32_t id = g_nextId;
  g_nextId = g_nextId == 0x7FFFFFFF ? 0 : g_nextId + 1;
  return id;
}

// The callback gets the pix and the item, and its return value tells the walk whether to go on;
// the finders return found == 0 to stop at the first match.
template <typename F>
void EachRequest(F f) {
  DsmList_Each<DsmccRequest>(&gDsmccReqList, f);
}

// Appends a request, making room in the cache when the table cannot grow: its pix, or 0.
int32_t Store(const DsmccRequest& r) {
  // The list copies nothing until an append succeeds, so the append is retried after each
  // successful attempt to free cache space and ends when no more can be freed.
  bool appended = DsmList_Append(&gDsmccReqList, &r);
  while (!appended && DsmCache_AllocCacheArea() == 0) appended = DsmList_Append(&gDsmccReqList, &r);
  if (!appended) {
    DSM_TRACE("Fatal!!MemoryAllocError %s[%d]\n", kDsmSource, __LINE__);
    return 0;
  }
  // The new entry is the last one, which is how its pix is learnt; the module entry can be linked
  // only after that.
  const int32_t pix = DsmList_GetLast(&gDsmccReqList);
  DsmReq_LinkModule(r.fComponentTag, r.fModuleID, pix);
  return pix;
}

// True only when a DII has been received and it names the module; a negative version means that
// the module is absent.
bool Listed(const DsmccDIIBuffer* b, int32_t moduleId) {
  return b && b->currentLength && DsmDII_GetModuleVersion(b->current, b->currentLength, moduleId) >= 0;
}

}  // namespace

DsmList gDsmccReqList;

// Ids restart at 0 here, whereas DsmReq_ResetRequestTable empties the list but lets the numbering
// go on, so ids given out before a reset are not reused at once.
int DsmReq_Init(void) {
  g_nextId = 0;
  DsmList_Init1(&gDsmccReqList, sizeof(DsmccRequest));
  std::memset(&gTmpModule, 0, sizeof gTmpModule);
  return 0;
}

void DsmReq_Finalize(void) { DsmList_Dispose(&gDsmccReqList); }

void DsmReq_ResetRequestTable(void) { DsmList_MakeEmpty(&gDsmccReqList); }

// Only the first request for a module is linked: an entry whose request field is already set keeps
// it. Without a module entry there is nothing to link and the call does nothing.
void DsmReq_LinkModule(uint32_t tag, int32_t moduleId, int32_t requestPix) {
  const int32_t mpix = DsmCache_GetModuleList(tag, moduleId);
  if (!mpix) return;
  auto* m = static_cast<DsmccModuleListItem*>(DsmList_LockItem(&gDsmccModuleList, mpix));
  if (m->request == 0) m->request = static_cast<uint32_t>(requestPix);
  DsmList_UnlockItem(&gDsmccModuleList);
}

// Adds a waiting request (status 0) without looking at the cache or starting a filter. The id is
// written only on success, and the pointer may be null.
int DsmReq_AddRequest(uint32_t tag, int32_t moduleId, int32_t space, int32_t priority, int32_t* id) {
  DsmccRequest r = {NewId(), 0, priority, static_cast<uint8_t>(tag), 0, static_cast<uint16_t>(moduleId), 0, space};
  if (!Store(r)) return DSMCC_E_GENERIC;
  if (id) *id = r.fRequestID;
  return 0;
}

// Returns the pix of the first request for the component, or 0. A moduleId of -1 matches every
// module, which DsmccDo_Cancel uses to ask whether the component has any request left. The tag is
// compared on its low 8 bits, as it is stored.
int32_t DsmReq_FindRequest(uint32_t tag, int32_t moduleId) {
  int32_t found = 0;
  EachRequest([&](int32_t pix, const DsmccRequest& r) {
    if (r.fComponentTag == static_cast<uint8_t>(tag) && (moduleId == -1 || r.fModuleID == moduleId)) found = pix;
    return found == 0;
  });
  return found;
}

// Same search as DsmReq_FindRequest, limited to requests of priority 255.
int32_t DsmReq_FindRequestEx(uint32_t tag, int32_t moduleId) {
  int32_t found = 0;
  EachRequest([&](int32_t pix, const DsmccRequest& r) {
    if (r.fComponentTag == static_cast<uint8_t>(tag) && (moduleId == -1 || r.fModuleID == moduleId) &&
        r.fPriority == 255)
      found = pix;
    return found == 0;
  });
  return found;
}

int32_t DsmReq_FindRequestID(int32_t id) {
  int32_t found = 0;
  EachRequest([&](int32_t pix, const DsmccRequest& r) {
    if (r.fRequestID == id) found = pix;
    return found == 0;
  });
  if (!found) {
    DSM_TRACE("RequestID NotFound/ReqID:%d\n", static_cast<int>(id));
    DsmReq_PrintTable();
  }
  return found;
}

// Turns a request id into the pix of its cached module. An unknown id or a status other than 2
// gives DSMCC_E_ILLEGALPARAMETER; a finished request whose module is no longer in the cache gives
// DSMCC_E_GENERIC, so a status of 2 alone does not prove that the data is there.
int DsmReq_GetCacheTablePix(int32_t id, int32_t* cacheIndex) {
  const int32_t pix = DsmReq_FindRequestID(id);
  if (!pix) return DSMCC_E_ILLEGALPARAMETER;
  const DsmccRequest r = DsmList_Get<DsmccRequest>(&gDsmccReqList, pix);
  if (r.fStatus != 2) {
    DSM_TRACE("DSMCC_API_GetInfo:ReqStatusNotDone/ReqID:%d\n", static_cast<int>(id));
    return DSMCC_E_ILLEGALPARAMETER;
  }
  *cacheIndex = DsmCache_Find(r.fComponentTag, r.fModuleID);
  if (!*cacheIndex) {
    DSM_TRACE("DSMCC_API_GetInfo:NotFoundModule/CompTag:%02x/ModID:%d\n", r.fComponentTag, r.fModuleID);
    return DSMCC_E_GENERIC;
  }
  return 0;
}

int DsmReq_CheckModulePriority(int32_t pix) {
  return DsmList_Get<DsmccRequest>(&gDsmccReqList, pix).fPriority >= 127 ? 1 : 0;
}

// Clears the back links to a request. A module entry left with 0 counts as reclaimable in
// DsmReq_GetFreeMemory and can be linked to a later request.
void DsmReq_RemoveRequestFromModuleList(int32_t requestPix) {
  DSM_FOR_EACH(&gDsmccModuleList, mpix) {
    auto* m = static_cast<DsmccModuleListItem*>(DsmList_LockItem(&gDsmccModuleList, mpix));
    if (m->request == static_cast<uint32_t>(requestPix)) m->request = 0;
    DsmList_UnlockItem(&gDsmccModuleList);
  }
}

// The pix is used after the deletion only as a number to compare with the links, never to reach
// the deleted item.
void DsmReq_DeleteRequestAt(int32_t pix) {
  DsmList_Delete(&gDsmccReqList, pix);
  DsmReq_RemoveRequestFromModuleList(pix);
}

void DsmReq_DeleteRequest(uint32_t tag, int32_t moduleId) {
  EachRequest([&](int32_t pix, const DsmccRequest& r) {
    if (r.fComponentTag == static_cast<uint8_t>(tag) && r.fModuleID == moduleId) DsmReq_DeleteRequestAt(pix);
    return true;
  });
}

// Applies a reception result to every request for the module, since a plain request and a lock
// request for it can be listed side by side.
void DsmReq_ChangeReceiveStatus(uint32_t tag, int32_t moduleId, int32_t status) {
  EachRequest([&](int32_t pix, const DsmccRequest& item) {
    if (item.fComponentTag != static_cast<uint8_t>(tag) || item.fModuleID != moduleId) return true;
    DsmccRequest r = item;
    // Plain requests keep their entry and only take the new status, because their caller still has
    // to poll, read and close by id.
    if (r.fPriority < 0) {
      r.fStatus = status;
      DsmList_Put(&gDsmccReqList, pix, r);
      return true;
    }
    r.fStatus = status;
    // A lock request passes its priority on to the cached module. If that fails the status becomes
    // 3, so the event below carries -1 instead of 0.
    if (DsmCache_SetPriority(tag, moduleId, r.fPriority) != 0) {
      DSM_TRACE("ChangePriorityError/%s[%d]\n", kDsmSource, __LINE__);
      r.fStatus = 3;
    }
    // Only priorities from 127 up are told by event; for example status 2 at priority 127 sends 0,
    // while priority 50 sends nothing. The entry is then deleted, as a lock request is over once
    // settled.
    if (r.fPriority >= 127) DsmCache_AddEvent(Key(tag, moduleId), r.fStatus == 2 ? 0 : -1);
    DsmReq_DeleteRequestAt(pix);
    return true;
  });
}

// Estimates the memory a lock could draw on: the free area, plus cached modules of negative
// priority, plus modules in reception that no request of priority 127 or more holds. The sum is
// kept in 64 bits so that it cannot overflow before it is capped.
int32_t DsmReq_GetFreeMemory(void) {
  int64_t total = DsmMem_GetFreeArea();
  DSM_FOR_EACH(&gDsmccCacheList, pix) {
    const auto* c = static_cast<const DsmccCacheItem*>(DsmList_LockItem(&gDsmccCacheList, pix));
    if (c->priority < 0) total += c->length;
    DsmList_UnlockItem(&gDsmccCacheList);
  }
  DSM_FOR_EACH(&gDsmccModuleList, mpix) {
    const DsmccModuleListItem m = DsmList_Get<DsmccModuleListItem>(&gDsmccModuleList, mpix);
    bool counts = m.request == 0;
    // The link is checked before use because the list can be emptied without clearing the links;
    // an entry with an invalid link is not counted.
    if (!counts && DsmList_IsValidPix(&gDsmccReqList, static_cast<int32_t>(m.request)))
      counts = DsmList_Get<DsmccRequest>(&gDsmccReqList, static_cast<int32_t>(m.request)).fPriority < 127;
    if (counts) total += m.size;
  }
  // Rounds down to whole KiB: 1050000 becomes 1025 * 1024 = 1049600.
  total = total / 1024 * 1024;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(total);
}

void DsmReq_PrintTable(void) {
  DSM_TRACE("RequestTable Status\n");
  EachRequest([](int32_t, const DsmccRequest& r) {
    DSM_TRACE("  Req:%d/Sts:%d/Pri:%d/URI[%02X/%04X]roff:%d\n", static_cast<int>(r.fRequestID),
              static_cast<int>(r.fStatus), static_cast<int>(r.fPriority), r.fComponentTag, r.fModuleID,
              static_cast<int>(r.fReadOffset));
    return true;
  });
}

// Returns a request id or an error. Priorities are first reduced to -1 (plain) or 0 to 127 (lock),
// so a priority of 255 cannot be stored from here.
int DsmReq_RequestModule(int32_t component, int32_t moduleId, int32_t priority) {
  if (priority < 0) priority = -1;
  if (priority > 127) priority = 127;
  const bool lock = priority >= 0;
  int32_t t = 0;
  if (gDsmccTransmissionLine.fOriginalNetworkID == -1 || !DsmFil_GetCompoTag(component, &t) ||
      !DsmUtil_Check_ModuleID(moduleId))
    return DSMCC_E_GENERIC;
  const uint32_t tag = static_cast<uint32_t>(t);
  DsmccFilterEntry* viewing = DsmFil_GetViewingFilter();
  if (!viewing) DSM_TRACE("Fatal!!ViewingFilter Unknown/%s[%d]\n", kDsmSource, __LINE__);
  const bool shown = viewing && viewing->componentTag == tag;
  uint32_t size = 0;
  // A lock is accepted only for the component being viewed, and its DII must list the module with
  // a size other than 0.
  if (lock) {
    if (!shown || !viewing->dii || !viewing->dii->currentLength) return DSMCC_E_GENERIC;
    int32_t v = -1;
    if (DsmDII_GetModuleInfo(viewing->dii->current, viewing->dii->currentLength, moduleId, &size, &v) != 0 ||
        size == 0)
      return DSMCC_E_ILLEGALPARAMETER;
  }
  const int32_t id = NewId();
  DsmccRequest rec = {id, 0, priority, static_cast<uint8_t>(tag), 0, static_cast<uint16_t>(moduleId), 0, 0};
  const int32_t cpix = DsmCache_Find(tag, moduleId);
  if (cpix && shown) {
    const DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix);
    // Below priority 127 the cached copy is used only if its version matches the current DII. From
    // 127 up the copy is used without that comparison.
    if (c.priority < 127) {
      const DsmccDIIBuffer* b = viewing->dii;
      // With no usable DII entry the version cannot be checked, so the caller is told to try again
      // and no request is stored.
      if (!Listed(b, moduleId)) {
        DSM_TRACE("<DS> RetryRequest\n");
        return DSMCC_E_WOULDBLOCK;
      }
      if (DsmDII_GetModuleVersion(b->current, b->currentLength, moduleId) == c.version) {
        // A plain request for a current copy is stored as already done, so the first
        // DsmccDo_CheckData returns 0.
        if (!lock) {
          rec.fStatus = 2;
          return Store(rec) ? id : DSMCC_E_GENERIC;
        }
        const int32_t free = DsmReq_GetFreeMemory();
        // With 3145728 bytes free, a module of 2200000 would leave 945728, less than the reserve,
        // so the lock is refused and an event with -1 is sent as well.
        if (free - static_cast<int32_t>(c.length) < kReserve) {
          DSM_TRACE("<DS:REQ>  !!!!SystemReservedSpace Error(Cache) comp:%x mod:%x free:%d modLen:%d\n", tag,
                    static_cast<unsigned>(moduleId), static_cast<int>(free), static_cast<int>(c.length));
          DsmCache_AddEvent(Key(tag, moduleId), -1);
          return DSMCC_E_GENERIC;
        }
        if (DsmCache_SetPriority(tag, moduleId, priority) != 0)
          DSM_TRACE("ChangePriorityError/%s[%d]\n", kDsmSource, __LINE__);
        DsmCache_AddEvent(Key(tag, moduleId), 0);
        return id;
      }
    } else {
      if (!lock) {
        rec.fStatus = 2;
        return Store(rec) ? id : DSMCC_E_GENERIC;
      }
      // Priority 255 is a stronger hold that this call may not replace. For 127 to 254 the module
      // is already held, so only the success event is sent and no entry is stored.
      if (c.priority == 255) {
        DSM_TRACE("<DS:RQ> Fatal LockModuleOnMemory(already LockEx\n");
        return DSMCC_E_GENERIC;
      }
      DsmCache_AddEvent(Key(tag, moduleId), 0);
      return id;
    }
  }
  // Reached when the module is not cached, is cached for a component that is not being viewed, or
  // is cached in a version other than the DII's.
  DsmReq_PrintTable();
  const int32_t existing = DsmReq_FindRequest(tag, moduleId);
  if (existing) {
    DsmccRequest ex = DsmList_Get<DsmccRequest>(&gDsmccReqList, existing);
    if (ex.fPriority == 255 && lock) {
      DSM_TRACE("<DS:RQ> Fatal LockModuleOnMemory(already Reqest LockEx\n");
      return DSMCC_E_GENERIC;
    }
    // Two plain requests for one module share the entry and the id, so a single close ends both. A
    // plain request beside a pending lock gets its own entry, since the lock's entry vanishes on
    // completion.
    if (!lock && ex.fPriority < 0) return ex.fRequestID;
    // A lock on a module already requested takes over the existing entry by raising or replacing
    // its priority and returns the old id. The size tested is that of the module entry, or 0 if
    // there is none yet.
    if (lock) {
      const int32_t mpix = DsmCache_GetModuleList(tag, moduleId);
      const uint32_t receiving = mpix ? DsmList_Get<DsmccModuleListItem>(&gDsmccModuleList, mpix).size : 0;
      const int32_t free = DsmReq_GetFreeMemory();
      if (free - static_cast<int32_t>(receiving) < kReserve) {
        DSM_TRACE("<DS:REQ>  !!!!SystemReservedSpace Error(Req) comp:%x mod:%x free:%d modLen:%d\n", tag,
                  static_cast<unsigned>(moduleId), static_cast<int>(free), static_cast<int>(receiving));
        DsmCache_AddEvent(Key(tag, moduleId), -1);
        return DSMCC_E_GENERIC;
      }
      ex.fPriority = priority;
      DsmList_Put(&gDsmccReqList, existing, ex);
      return ex.fRequestID;
    }
  }
  rec.fStatus = cpix ? 2 : 0;
  if (lock) DsmCache_DeleteModule2(tag, moduleId);
  if (!Store(rec)) {
    DsmCache_ReleaseTmpModule();
    return DSMCC_E_GENERIC;
  }
  if (cpix) {
    if (shown) DSM_TRACE("<DS:RQ> Viewing:Hit[%02X]/Cache:Hit[%02X/%04X]\n", tag, tag, static_cast<unsigned>(moduleId));
    else DSM_TRACE("<DS:RQ> Viewing:NotHit[Unknown]/Cache:Hit[%02X/%04X]\n", tag, static_cast<unsigned>(moduleId));
  } else if (shown) {
    // Reception starts only if a DII is present; otherwise the request just stays listed with
    // status 0.
    if (viewing->dii && viewing->dii->currentLength) viewing->ddbState = DsmFil_StartDDBFilter(viewing->dii, tag);
    DSM_TRACE("<DS:RQ> Viewing:Hit[%02X]/Cache:NotHit[%02X/%04X]\n", tag, tag, static_cast<unsigned>(moduleId));
  } else {
    DSM_TRACE("<DS:RQ> Viewing:NotHit[Unknown]/Cache:NotHit[%02X/%04X]\n", tag, static_cast<unsigned>(moduleId));
  }
  DsmCache_ReleaseTmpModule();
  return id;
}

int DsmccDo_Request(int32_t component, int32_t moduleId) {
  DSM_TRACE("<DS:FUNC> DsmccDo_Request comp:%x mod:%x\n", static_cast<unsigned>(component),
            static_cast<unsigned>(moduleId));
  int32_t t = 0;
  if (!DsmFil_GetCompoTag(component, &t)) {
    DSM_TRACE("<DS:RQ> ComponentChangeCheck:Failed\n");
    return DSMCC_E_GENERIC;
  }
  const uint32_t tag = static_cast<uint32_t>(t);
  const DsmccFilterEntry* viewing = DsmFil_GetViewingFilter();
  // For a component that is not being viewed, a request is let through only if the module is held
  // at priority 255, either in the cache or by a pending request. In the pending case a plain
  // request is added to wait for the same reception.
  if (viewing && viewing->componentTag != tag) {
    const unsigned show = viewing->componentTag;
    const int32_t cpix = DsmCache_Find(tag, moduleId);
    if (cpix) {
      if (DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix).priority != 255) {
        DSM_TRACE("<DS:RQ> NotShowComponentModuleRequestError(Cache)! Module not priority... ReqComp:%x ReqMod:%x "
                  "ShowComp:%x\n",
                  tag, static_cast<unsigned>(moduleId), show);
        return DSMCC_E_GENERIC;
      }
    } else {
      const int32_t pending = DsmReq_FindRequest(tag, moduleId);
      if (pending && DsmReq_FindRequestEx(tag, moduleId)) {
        int32_t id = -1;
        return DsmReq_AddRequest(tag, moduleId, 0, -1, &id) == 0 ? id : DSMCC_E_GENERIC;
      }
      if (pending)
        DSM_TRACE("<DS:RQ> NotShowComponentModuleRequestError(Req)! Module not priority... ReqComp:%x ReqMod:%x "
                  "ShowComp:%x\n",
                  tag, static_cast<unsigned>(moduleId), show);
      else
        DSM_TRACE("<DS:RQ> NotShowComponentModuleRequestError! Module not cache... ReqComp:%x ReqMod:%x "
                  "ShowComp:%x\n",
                  tag, static_cast<unsigned>(moduleId), show);
      return DSMCC_E_GENERIC;
    }
  }
  int r = DsmReq_RequestModule(component, moduleId, -1);
  // DSMCC_E_WOULDBLOCK is kept apart so that the caller can tell "try again" from failure; other
  // errors become DSMCC_E_GENERIC.
  if (r < 0 && r != DSMCC_E_WOULDBLOCK) r = DSMCC_E_GENERIC;
  DSM_TRACE("<DS:RQ> DSMCC_Request URI[%02X/%04X]/ReqID:%d\n", tag, static_cast<unsigned>(moduleId), r);
  DsmccDo_Cache_Print(1);
  return r;
}

// Returns 0 when the module is ready, 1 while it is still awaited, and an error otherwise.
int DsmccDo_CheckData(int32_t id) {
  const int32_t pix = DsmReq_FindRequestID(id);
  if (!pix) return DSMCC_E_GENERIC;
  const DsmccRequest r = DsmList_Get<DsmccRequest>(&gDsmccReqList, pix);
  if (r.fStatus == 2) return 0;
  if (r.fStatus != 0 && r.fStatus != 1) {
    DSM_TRACE("<DS:RQ> CheckData:StatusFailed/ReqID:%d\n", static_cast<int>(id));
    return DSMCC_E_GENERIC;
  }
  const DsmccFilterEntry* viewing = DsmFil_GetViewingFilter();
  const DsmccFilterEntry* e = nullptr;
  if (viewing && viewing->componentTag == r.fComponentTag) {
    e = viewing;
  } else if (viewing) {
    // When another component is being viewed, the remaining DII entries are searched in this order
    // for the request's component; if none matches, the wait is given up.
    for (int i : {DSM_EXTERN_DII_1, DSM_EXTERN_DII_2, DSM_DEFAULT_DII})
      if (DsmFil_Entry(i)->componentTag == r.fComponentTag) {
        e = DsmFil_Entry(i);
        break;
      }
  }
  if (!e) {
    DSM_TRACE("<DS:RQ> CheckData:StatusFailed[DIIUnknown]/ReqID:%d\n", static_cast<int>(id));
    return DSMCC_E_GENERIC;
  }
  // A DII that does not list the module ends the wait with an error, but a DII not yet received
  // does not: the answer is then still 1.
  if (e->dii && e->dii->currentLength && !Listed(e->dii, r.fModuleID)) {
    DSM_TRACE("<DS:RQ> CheckData:StatusFailed[ModuleNone]/ReqID:%d\n", static_cast<int>(id));
    return DSMCC_E_GENERIC;
  }
  return 1;
}

int DsmccDo_GetInfo(int32_t id, DSMCCModuleInfo* info) {
  DSM_TRACE("<DS:FUNC> DsmccDo_GetInfo(%d)\n", static_cast<int>(id));
  int32_t cpix = 0;
  const int r = DsmReq_GetCacheTablePix(id, &cpix);
  if (r != 0) {
    DSM_ERR();
    return r;
  }
  DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix);
  // The comparison covers only the length of the literal, so a type with parameters after
  // "multipart/mixed" also gives 2.
  info->fModuleType = DsmUtil_StrCmpNocase(c.mime, DsmUtil_strlen(c.mime), "multipart/mixed") == 0 ? 2 : 1;
  info->fModuleSize = static_cast<int32_t>(c.length);
  info->fOriginalModuleSize = static_cast<int32_t>(c.originalSize);
  info->fCompressionType = static_cast<int32_t>(c.compressed);
  // The item was fetched as a copy, so the raised count must be put back to take effect.
  c.useCount++;
  DsmList_Put(&gDsmccCacheList, cpix, c);
  DSM_TRACE("<DS:REQ> -->GetInfo(size:%ld  orgsize:%ld)\n", static_cast<long>(c.length),
            static_cast<long>(c.originalSize));
  return 0;
}

// Copies from the start of the module on each call and returns the number of bytes: a 5000-byte
// module with length 4096 gives 4096. The data handle is locked only around the copy.
int DsmccDo_Read(int32_t id, uint8_t* buffer, int32_t length) {
  DSM_TRACE("<DS:FUNC> DsmccDo_Read(ID:%d len:%ld)\n", static_cast<int>(id), static_cast<long>(length));
  int32_t cpix = 0;
  const int r = DsmReq_GetCacheTablePix(id, &cpix);
  if (r != 0) return r;
  const DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix);
  const int32_t n = static_cast<int32_t>(c.length) < length ? static_cast<int32_t>(c.length) : length;
  if (n > 0) {
    std::memcpy(buffer, DsmMem_LockHandle(c.data), static_cast<size_t>(n));
    DsmMem_UnlockHandle(c.data);
  }
  DSM_TRACE("<DS:REQ> -->Read(readlen:%ld)\n", static_cast<long>(n));
  return n;
}

int DsmccDo_Cancel(int32_t id) {
  DSM_TRACE("<DS:FUNC> DsmccDo_Cancel\n");
  const int32_t pix = DsmReq_FindRequestID(id);
  if (!pix) {
    DSM_ERR();
    return DSMCC_E_ILLEGALPARAMETER;
  }
  const DsmccRequest r = DsmList_Get<DsmccRequest>(&gDsmccReqList, pix);
  // The request was copied beforehand because its tag and module are needed after the entry is
  // gone.
  DsmReq_DeleteRequestAt(pix);
  DsmccFilterEntry* viewing = DsmFil_GetViewingFilter();
  // The block filter is started again for the viewed component if any request for it remains.
  if (viewing && viewing->dii && viewing->dii->currentLength && DsmReq_FindRequest(viewing->componentTag, -1))
    viewing->ddbState = DsmFil_StartDDBFilter(viewing->dii, viewing->componentTag);
  // The module is left alone while another request names it or the cache holds it at priority 0 or
  // more.
  if (DsmReq_FindRequest(r.fComponentTag, r.fModuleID)) return 0;
  const int32_t cpix = DsmCache_Find(r.fComponentTag, r.fModuleID);
  if (cpix && DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix).priority >= 0) return 0;
  const int32_t mpix = DsmCache_GetModuleList(r.fComponentTag, r.fModuleID);
  if (mpix) {
    DSM_TRACE(" Module Delete[inCancel]/URI[%02X/%04X]\n", r.fComponentTag, r.fModuleID);
    if (cpix) DsmCache_Delete(r.fComponentTag, r.fModuleID);
    const DsmccModuleListItem m = DsmList_Get<DsmccModuleListItem>(&gDsmccModuleList, mpix);
    // With all blocks in, say 3 of 3, the module is assembled now; an incomplete one keeps its
    // entry.
    if (m.blockCount == m.receivedBlocks) {
      DSM_TRACE(" Module Assembly[inCancel]/URI[%02X/%04X]\n", r.fComponentTag, r.fModuleID);
      DsmDDB_CreateModuleData(mpix);
    }
  }
  return 0;
}

int DsmccDo_Close(int32_t id) {
  DSM_TRACE("DSMCC_Close ReqID:%d\n", static_cast<int>(id));
  const int r = DsmccDo_Cancel(id);
  DsmReq_PrintTable();
  return r;
}
