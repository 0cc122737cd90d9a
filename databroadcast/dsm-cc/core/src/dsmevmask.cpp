// The browser's event masks (set, unset, clear) with the reception they start, the engine events
// handed to the host, module update checks and the status log.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "dsm_internal.h"
#include "dsmevent.h"

namespace {
const char kDsmSource[] = "dsm-cc/core/dsmevmask";

// A key packs the component tag above the 16-bit module id: 0x00400012 is module 0x0012 of
// component 0x40.
inline uint32_t KeyTag(uint32_t key) { return (key >> 16) & 0xFF; }
inline int32_t KeyModule(uint32_t key) { return static_cast<int32_t>(key & 0xFFFF); }

int32_t TypeOf(const uint8_t* mask) { return DsmBody_Get(mask, 0); }

// Hands an event to the host: 0, or the host's failure after the error trace.
int Deliver(uint32_t requestId, const uint8_t* body) {
  const int r = DsmccPeer_AddEvent(static_cast<int32_t>(requestId), body);
  if (r != 0) DSM_ERR();
  return r;
}

// A broadcast event: a fresh body of the type, request id 0.
struct Broadcast {
  // The body starts zeroed, so fields an event doesn't set reach the host as 0.
  uint8_t body[DSMCC_EVENT_BODY] = {};
  explicit Broadcast(int32_t type) { DsmBody_Set(body, 0, type); }
};

// The callback gets the item's list index and a const reference, and returns false to end the
// walk.
template <typename F>
void EachItem(F f) {
  DsmList_Each<DsmccEventMaskItem>(&gDsmccEventList, f);
}

// The component a mask names (at `offset`), -1 resolved to the entry component; false when none.
bool MaskComponent(const uint8_t* mask, int offset, uint32_t* tag) {
  // The tag is written only on success, so callers that trace it after a failure set it to 0
  // first.
  int32_t t = 0;
  if (!DsmFil_GetCompoTag(DsmBody_Get(mask, offset), &t)) return false;
  *tag = static_cast<uint32_t>(t);
  return true;
}

const char* StatusWord(int32_t status) {
  switch (status) {
    case 0: return "ModuleUpDate";
    case 1: return "ModuleDisappear";
    case 2: return "ModuleAppear";
    case 4: return "ExternDII ModuleAppear";
    case 5: return "ExternDII ModuleDisappear";
    default: return "ExternDII ModuleSame";
  }
}

// Compares the module's version in the buffer's previous and current DII and tells the mask's
// owner: 0, -2 when the delivery failed, -1 for an unknown kind.
int ModuleUpdateCheck(int32_t kind, const uint8_t* mask, uint32_t requestId, const DsmccDIIBuffer* b,
                      int32_t moduleId) {
  // A missing DII and a module missing from it both count as -1, so the cases below need only the
  // two versions.
  const int32_t before = b->previousLength ? DsmDII_GetModuleVersion(b->previous, b->previousLength, moduleId) : -1;
  const int32_t now = b->currentLength ? DsmDII_GetModuleVersion(b->current, b->currentLength, moduleId) : -1;
  int32_t status = -1;
  switch (kind) {
    // Kind 0 answers a new mask and ignores history: 2 if the module is there now, otherwise 1.
    case 0: status = now >= 0 ? 2 : 1; break;
    case 1:
      // Kind 1 reports differences only. Versions 3 then 4 give 0, 3 then none gives 1, none then
      // 0 gives 2, and 3 then 3 stays silent.
      if (before < 0) status = now >= 0 ? 2 : -1;
      else if (now < 0) status = 1;
      else status = before == now ? -1 : 0;
      break;
    case 2:
      // Kind 2 looks at presence across a change of data event, not at version numbers. In both
      // DIIs gives 6 even if the version differs, only in the new one 4, only in the old one 5.
      if (before < 0) status = now >= 0 ? 4 : -1;
      else status = now >= 0 ? 6 : 5;
      break;
    default: return -1;
  }
  // Nothing to report is a success, so callers can't tell it from a delivered event.
  if (status < 0) return 0;
  uint8_t event[DSMCC_EVENT_BODY];
  // The event starts as a copy of the mask, so the browser gets back the component and module just
  // as it named them, -1 included.
  std::memcpy(event, mask, sizeof event);
  DsmEv_Set16(event, DSM_EVO_STATUS, static_cast<int16_t>(status));
  DSM_TRACE("OldVer:%d/NewVer:%d[-1:None] / ModuleID:%04X\n", static_cast<int>(before), static_cast<int>(now),
            static_cast<unsigned>(moduleId & 0xFFFF));
  DSM_TRACE("AddEvent[ModuleUpdated]/URI[%02X/%04X]/Status:%s/ReqID:%d\n",
            static_cast<unsigned>(DsmBody_Get(mask, DSM_EVO_COMPONENT) & 0xFF),
            static_cast<unsigned>(moduleId & 0xFFFF), StatusWord(status), static_cast<int>(requestId));
  return Deliver(requestId, event) == 0 ? 0 : -2;
}

// The stream-event entry of a component: GEvent, else GEvent2, when free or already on it.
DsmccFilterEntry* StreamEventEntryFor(uint32_t tag) {
  for (int i : {DSM_GEVENT, DSM_GEVENT2}) {
    DsmccFilterEntry* e = DsmFil_Entry(i);
    if (!DsmFil_HasComponent(e) || e->componentTag == tag) return e;
  }
  return nullptr;
}

bool IsExtern(const DsmccFilterEntry* e) {
  const int i = DsmFil_Index(e);
  return i == DSM_EXTERN_DII_1 || i == DSM_EXTERN_DII_2;
}

// Module-updated mask: the carousel that answers it, started when no entry runs the component.
// 0, or -1 for a failure (the caller removes the mask).
int SetModuleUpdated(uint32_t requestId, const uint8_t* mask) {
  // The answer takes one of three ways: at once from a stored DII, later when an already running
  // carousel delivers its first, or after starting an extra carousel. In some cases no carousel
  // can serve the component, yet the mask stays, which the return value 0 tells the caller.
  const int32_t component = DsmBody_Get(mask, DSM_EVO_COMPONENT);
  const int32_t moduleId = DsmBody_Get(mask, DSM_EVO_MODULE) & 0xFFFF;
  DSM_TRACE("SetEventMask/Type:ModuleUpdated/URI[%02X/%04X]/ReqID:%d\n", static_cast<unsigned>(component & 0xFF),
            static_cast<unsigned>(moduleId), static_cast<int>(requestId));
  DsmccFilterEntry* entry = nullptr;
  const uint32_t tag = static_cast<uint32_t>(component) & 0xFF;
  if (component == -1) {
    entry = DsmFil_Entry(DSM_DEFAULT_DII);
  } else {
    // The entry for other carousels isn't searched here. If it holds the component, it is stopped
    // further down to make way for an extra entry.
    for (int i : {DSM_DEFAULT_DII, DSM_CURRENT_DII, DSM_EXTERN_DII_1, DSM_EXTERN_DII_2}) {
      DsmccFilterEntry* e = DsmFil_Entry(i);
      if (DsmFil_HasComponent(e) && e->componentTag == tag) {
        entry = e;
        if (IsExtern(e)) e->moduleUpdateWatch = 1;
        break;
      }
    }
  }
  if (entry) {
    if (!entry->dii) {
      DSM_TRACE("  ModuleUpdated DetectError<<DII NotReceive>>\n");
      return DSMCC_E_GENERIC;
    }
    // With a DII stored, the browser hears the module's present state right away: 2 if it is
    // listed, 1 if not.
    if (entry->dii->currentLength) {
      ModuleUpdateCheck(0, mask, requestId, entry->dii, moduleId);
    } else {
      // No DII yet: the watch flag lets the kind 0 check through in DsmAddEvent_ModuleUpDated,
      // which refuses it for an entry nobody watches.
      entry->moduleUpdateWatch = 1;
      entry->pendingModuleId = moduleId;
      entry->pendingRequestId = static_cast<int32_t>(requestId);
    }
    return 0;
  }
  // A component the service doesn't carry is reported as a vanished module, status 1. The range
  // check comes first, so the PID lookup sees only tags from 0 to 0xFF.
  if (component < 0 || component > 0xFF || DsmChan_CompoTag2PID(component) < 0) {
    DSM_TRACE("Component_tag don't exsist in PMT.\n");
    uint8_t event[DSMCC_EVENT_BODY];
    std::memcpy(event, mask, sizeof event);
    DsmEv_Set16(event, DSM_EVO_STATUS, 1);
    Deliver(requestId, event);
    return 0;
  }
  // Only these two tags may start an extra carousel. A mask on another one stays in the list
  // without an event.
  if (tag != 0x50 && tag != 0x60) {
    DSM_TRACE("  ModuleUpdated DetectError<<InvalidComponentTag: %d>>\n", static_cast<int>(tag));
    return 0;
  }
  DsmccFilterEntry* ext = nullptr;
  // Takes the first free extra entry. With both in use the mask is refused, and
  // DsmccDo_EventMask_Set removes it again.
  for (int i : {DSM_EXTERN_DII_1, DSM_EXTERN_DII_2})
    if (!ext && !DsmFil_HasComponent(DsmFil_Entry(i))) ext = DsmFil_Entry(i);
  if (!ext) {
    DSM_TRACE("  ModuleUpdated DetectError<<NotFound UnusedFiler>>\n");
    return DSMCC_E_GENERIC;
  }
  DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  const bool otherStopped = DsmFil_HasComponent(other) && other->componentTag == tag;
  // The stop finds its entry by tag, so it must come before the start, while only the other entry
  // carries this one.
  if (otherStopped) DsmDII_Stop(tag);
  if (DsmDII_Start(ext, tag) != 0) return DSMCC_E_GENERIC;
  ext->moduleUpdateWatch = 1;
  ext->pendingModuleId = moduleId;
  ext->pendingRequestId = static_cast<int32_t>(requestId);
  // The other carousel is started again only now, when the extra entry already holds the
  // component.
  if (otherStopped) other->ddbState = DsmFil_OtherCarouselStart();
  return 0;
}

// What a mask started, released once the mask is gone (clearing: every mask goes).
int Release(const uint8_t* mask, bool clearing) {
  // Callers take the mask off the list before this runs. Otherwise the search for another mask on
  // the same component would find this one and keep its carousel running.
  switch (TypeOf(mask)) {
    case DSM_EV_MODULE_UPDATED: {
      uint32_t tag = 0;
      if (!MaskComponent(mask, DSM_EVO_COMPONENT, &tag)) return DSMCC_E_GENERIC;
      // Module-updated masks start extra carousels only. The default and current ones were running
      // without them and must go on.
      if (DsmFil_Entry(DSM_DEFAULT_DII)->componentTag == tag || DsmFil_Entry(DSM_CURRENT_DII)->componentTag == tag)
        return 0;
      DsmccFilterEntry* ext = nullptr;
      for (int i : {DSM_EXTERN_DII_1, DSM_EXTERN_DII_2})
        if (DsmFil_Entry(i)->componentTag == tag) ext = DsmFil_Entry(i);
      if (!ext) {
        DSM_TRACE("  ModuleUpdated DetectError<<NotFound UsedFiler(CT:%x)>>\n", tag);
        return DSMCC_E_GENERIC;
      }
      bool another = false;
      // Masks are compared by resolved component, so one set with -1 counts for the entry
      // component's real tag.
      EachItem([&](int32_t, const DsmccEventMaskItem& item) {
        uint32_t t = 0;
        another = TypeOf(item.mask) == DSM_EV_MODULE_UPDATED && MaskComponent(item.mask, DSM_EVO_COMPONENT, &t) &&
                  t == tag;
        return !another;
      });
      if (another) return 0;
      // An entry with exLock 1 keeps receiving. Only the watch and the pending request that
      // belonged to the mask are cleared.
      if (ext->exLock == 1) {
        ext->moduleUpdateWatch = 0;
        ext->pendingModuleId = -1;
        ext->pendingRequestId = -1;
        return 0;
      }
      DsmDII_Stop(tag);
      if (DsmCache_GetModuleList(tag, -1)) DsmCache_ResetModuleList(static_cast<int32_t>(tag));
      return 0;
    }
    case DSM_EV_NPT_REFERRED: {
      // Removing a single mask leaves the NPT filter running. It is stopped only when all masks
      // are cleared.
      if (!clearing) return 0;
      DsmccFilterEntry* npt = DsmFil_Entry(DSM_NPT);
      if (!DsmFil_HasComponent(npt)) {
        DSM_ERR();
        return DSMCC_E_GENERIC;
      }
      return DsmGEvent_Stop(npt);
    }
    case DSM_EV_MESSAGE_FIRED: {
      uint32_t tag = 0;
      DsmccFilterEntry* e = nullptr;
      if (MaskComponent(mask, DSM_EVO_MSG_COMPONENT, &tag))
        for (int i : {DSM_GEVENT, DSM_GEVENT2})
          if (!e && DsmFil_Entry(i)->componentTag == tag) e = DsmFil_Entry(i);
      if (!e) {
        DSM_ERR();
        return DSMCC_E_GENERIC;
      }
      // Several masks can share one stream event filter: a count of 2 drops to 1 and the filter
      // goes on, while 1 drops to 0 and stops it.
      if (e->refCount > 0) e->refCount--;
      if (e->refCount == 0) DsmGEvent_Stop(e);
      return 0;
    }
    default: return 0;
  }
}

}  // namespace

DsmList gDsmccEventList;

// Returns 1 when the host isn't to be told, otherwise the host's own result.
int DsmLog_SaveSts(int notify, int32_t code, int32_t detail) {
  DSM_TRACE("<DS:SS> LogSave (%ld)(%ld)\n", static_cast<long>(code), static_cast<long>(detail));
  return notify == 1 ? DsmccPeer_NotifyStatus(code, detail) : 1;
}

int DsmEvMask_Init(void) {
  DsmList_Init1(&gDsmccEventList, sizeof(DsmccEventMaskItem));
  gDsmccGetNPTCnt = 0;
  return 0;
}

int DsmEvMask_Finalize(void) {
  DsmList_Dispose(&gDsmccEventList);
  return 0;
}

int DsmEvMask_GetCount(int32_t* count) {
  *count = DsmList_GetLength(&gDsmccEventList);
  return 0;
}

// The index is a position in list order, not a list handle. Outputs are written only when it is
// found.
int DsmEvMask_Get(int32_t index, uint8_t* mask, uint32_t* requestId) {
  int32_t n = 0;
  int r = DSMCC_E_GENERIC;
  EachItem([&](int32_t, const DsmccEventMaskItem& item) {
    if (n++ != index) return true;
    std::memcpy(mask, item.mask, sizeof item.mask);
    *requestId = item.requestId;
    r = 0;
    return false;
  });
  if (r != 0) DSM_ERR();
  return r;
}

// Stops at the first handler that returns 1, so at most one mask takes the event. Any other return
// value passes it on to the next mask.
int DsmEvMask_Check(int32_t type, DsmEvMaskHandler handler, intptr_t arg1, intptr_t arg2) {
  int taken = 0;
  EachItem([&](int32_t, const DsmccEventMaskItem& item) {
    if (TypeOf(item.mask) != type) return true;
    // Handlers write the status into the mask they get and send it as the event. The copy keeps
    // that out of the stored mask.
    uint8_t copy[DSMCC_EVENT_BODY];
    std::memcpy(copy, item.mask, sizeof copy);
    taken = handler(copy, item.requestId, arg1, arg2) == 1;
    return !taken;
  });
  return taken;
}

// Puts the mask in the list before starting any reception, because an event raised while starting
// is matched against the list. If the mask is then refused, it is taken out again.
int DsmccDo_EventMask_Set(int32_t requestId, const uint8_t* mask) {
  if (!mask) {
    DsmLog_SaveSts(0, 11211200, 0);
    return DSMCC_E_GENERIC;
  }
  DsmccEventMaskItem item;
  std::memcpy(item.mask, mask, sizeof item.mask);
  item.requestId = static_cast<uint32_t>(requestId);
  // -1 means that no event message has been delivered for this mask yet.
  item.lastMessageId = item.lastMessageVersion = -1;
  // When the list can't grow, cache space is released and the append tried again, until it
  // succeeds or nothing more can be released.
  bool appended = DsmList_Append(&gDsmccEventList, &item);
  while (!appended && DsmCache_AllocCacheArea() == 0) appended = DsmList_Append(&gDsmccEventList, &item);
  if (!appended) {
    DsmLog_SaveSts(0, 11219900, 0);
    DSM_TRACE("Fatal!!MemoryAllocError %s[%d]\n", kDsmSource, __LINE__);
    return DSMCC_E_GENERIC;
  }
  // The new item was appended last. Its handle is taken now because it is needed if the mask is
  // refused.
  const int32_t pix = DsmList_GetLast(&gDsmccEventList);
  int r = 0;
  const int32_t type = TypeOf(mask);
  switch (type) {
    case DSM_EV_MESSAGE_FIRED: {
      DSM_TRACE("SetEventMask/Type:EventMessageFired/CompTag:%02X/MsgGroupID:%d/MsgID:%d/MsgVer:%d/ReqID:%d\n",
                static_cast<unsigned>(DsmBody_Get(mask, DSM_EVO_MSG_COMPONENT) & 0xFF),
                DsmEv_Get16(mask, DSM_EVO_MSG_GROUP), DsmEv_Get16(mask, DSM_EVO_MSG_ID),
                DsmEv_Get16(mask, DSM_EVO_MSG_VERSION), static_cast<int>(requestId));
      uint32_t tag = 0;
      // A mask is refused if its component can't be resolved or both stream event entries serve
      // other components. The result of the start itself doesn't affect the mask.
      DsmccFilterEntry* e = MaskComponent(mask, DSM_EVO_MSG_COMPONENT, &tag) ? StreamEventEntryFor(tag) : nullptr;
      if (e) DsmGEvent_Start(e, tag);
      else r = DSMCC_E_GENERIC;
      break;
    }
    case DSM_EV_MODULE_UPDATED: r = SetModuleUpdated(item.requestId, mask); break;
    case DSM_EV_MODULE_LOCKED: {
      const int32_t moduleId = DsmBody_Get(mask, DSM_EVO_MODULE) & 0xFFFF;
      DSM_TRACE("SetEventMask/Type:ModuleLocked/URI[%02X/%04X]/ReqID:%d\n",
                static_cast<unsigned>(DsmBody_Get(mask, DSM_EVO_COMPONENT) & 0xFF), static_cast<unsigned>(moduleId),
                static_cast<int>(requestId));
      uint32_t tag = 0;
      // An unresolved component leaves r at 0, so the mask stays in the list.
      if (!MaskComponent(mask, DSM_EVO_COMPONENT, &tag)) {
        DSM_ERR();
        break;
      }
      const int32_t cpix = DsmCache_Find(tag, moduleId);
      if (cpix) {
        const DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix);
        // The module may have been locked before the mask was set. Its event is then sent now,
        // unless an earlier mask has already had it.
        if (c.priority >= 127 && !c.lockEventSent) DsmCache_AddEvent((tag << 16) | static_cast<uint32_t>(moduleId), 0);
      }
      break;
    }
    case DSM_EV_DATA_EVENT_CHANGED:
      DSM_TRACE("SetEventMask/Type:DataEventChanged/ReqID:%d\n", static_cast<int>(requestId));
      break;
    case DSM_EV_NPT_REFERRED: {
      const int32_t component = DsmBody_Get(mask, DSM_EVO_COMPONENT);
      DSM_TRACE("SetEventMask/Type:NPTReferred/CompTag:%02X/ReqID:%d\n", static_cast<unsigned>(component & 0xFF),
                static_cast<int>(requestId));
      uint32_t tag = 0;
      // A failed start is only traced. The mask stays and the request succeeds.
      if (MaskComponent(mask, DSM_EVO_COMPONENT, &tag) && DsmGEvent_Start(DsmFil_Entry(DSM_NPT), tag) == 0)
        DSM_TRACE("Filtering Start NPTRefMessage/CompTag:%02X\n", tag);
      else
        DSM_TRACE("Filtering StartError NPTRefMessage/CompTag:%02X\n", static_cast<unsigned>(component & 0xFF));
      break;
    }
    default: DSM_TRACE("SetEventMask/Type:Unknown[%d]/ReqID:%d\n", static_cast<int>(type), static_cast<int>(requestId));
  }
  // The mask started nothing that could answer it, so it leaves the list and the browser gets an
  // error.
  if (r != 0) {
    DsmList_Delete(&gDsmccEventList, pix);
    DsmLog_SaveSts(0, 11211200, 0);
    return DSMCC_E_GENERIC;
  }
  return 0;
}

// The stored mask is found by request id, but the release works from the mask passed in, so the
// caller must pass the one it set.
int DsmccDo_EventMask_Unset(int32_t requestId, const uint8_t* mask) {
  if (!mask) {
    DsmLog_SaveSts(0, 11221200, 0);
    return DSMCC_E_GENERIC;
  }
  int32_t found = 0;
  EachItem([&](int32_t pix, const DsmccEventMaskItem& item) {
    // List handles are nonzero, so 0 can mean not found and also keeps the walk going until the
    // first match.
    if (item.requestId == static_cast<uint32_t>(requestId)) found = pix;
    return found == 0;
  });
  if (!found) {
    DsmLog_SaveSts(0, 11221100, 0);
    return DSMCC_E_GENERIC;
  }
  // Must come before the release, which searches the list for other masks on the component.
  DsmList_Delete(&gDsmccEventList, found);
  return Release(mask, false);
}

int DsmccDo_EventMask_Clear(void) {
  // The masks leave the list first, so the release of the last module-updated mask of a component
  // finds no other and ends the carousel it started.
  std::vector<DsmccEventMaskItem> items;
  items.reserve(static_cast<size_t>(DsmList_GetLength(&gDsmccEventList)));
  // Whole items are copied, because the list is emptied before their masks are used.
  EachItem([&](int32_t, const DsmccEventMaskItem& item) {
    items.push_back(item);
    return true;
  });
  DsmList_MakeEmpty(&gDsmccEventList);
  // Results are ignored so that one failed release doesn't keep the rest from being released.
  for (const DsmccEventMaskItem& item : items) Release(item.mask, true);
  return 0;
}

// ------------------------------------------------------------------ engine events

int DsmAddEvent_STCmax(int32_t status) {
  DSM_TRACE("AddEvent[STCmax]/Status:%d\n", static_cast<int>(status));
  Broadcast e(DSM_EV_STC_MAX);
  DsmEv_Set16(e.body, DSM_EVO_STATUS, static_cast<int16_t>(status));
  return Deliver(0, e.body) == 0 ? 0 : -2;
}

int DsmAddEvent_ReturnToEntry(void) {
  DSM_TRACE("\n<DS:EV> ReturnToEntry\n");
  // The temporary body lives until the end of the full expression, so it is still there during the
  // delivery.
  return Deliver(0, Broadcast(DSM_EV_RETURN_TO_ENTRY).body);
}

int DsmAddEvent_Halt(void) {
  DSM_TRACE("\n<DS:EV> Halt\n");
  Broadcast e(DSM_EV_HALT);
  DsmEv_Set16(e.body, DSM_EVO_STATUS, 2);
  // The component field of -1 stands for the service's entry component.
  DsmBody_Set(e.body, 8, -1);
  return Deliver(0, e.body);
}

int DsmAddEvent_FullScreenVideo(void) {
  DSM_TRACE("\n<DS:EV> FullScreenVideo\n");
  Broadcast e(DSM_EV_FULL_SCREEN_VIDEO);
  DsmBody_Set(e.body, 4, 2);
  return Deliver(0, e.body);
}

int DsmAddEvent_ServiceChanged(uint32_t tag) {
  // Without a default component there is no service to announce. The error travels through
  // DsmDII_DataEventChange to DsmDII_PutSection, which then gives up a pending component.
  if (!DsmFil_HasComponent(DsmFil_Entry(DSM_DEFAULT_DII))) return DSMCC_E_GENERIC;
  DSM_TRACE("\n<DS:EV> ServiceChanged[SID:%x,CTAG:%x]\n", static_cast<unsigned>(gDsmccTransmissionLine.fServiceID),
            tag);
  Broadcast e(DSM_EV_SERVICE_CHANGED);
  // This event has a layout of its own: offsets 4, 8 and 12, which hold status, component and
  // module in module events, carry the network, stream and service ids here, and 16 the component
  // tag.
  DsmBody_Set(e.body, 4, gDsmccTransmissionLine.fOriginalNetworkID);
  DsmBody_Set(e.body, 8, gDsmccTransmissionLine.fTransportStreamID);
  DsmBody_Set(e.body, 12, gDsmccTransmissionLine.fServiceID);
  DsmBody_Set(e.body, 16, static_cast<int32_t>(tag));
  return Deliver(0, e.body);
}

int DsmAddEvent_DataEventChanged(int32_t dataEventId, int32_t status) {
  // 1 means no mask has asked for this event yet. It is distinct from the delivery results 0 and
  // -2, so the code after the walk can tell whether a broadcast is still due.
  int r = 1;
  EachItem([&](int32_t, const DsmccEventMaskItem& item) {
    if (TypeOf(item.mask) != DSM_EV_DATA_EVENT_CHANGED) return true;
    uint8_t event[DSMCC_EVENT_BODY];
    std::memcpy(event, item.mask, sizeof event);
    DsmEv_Set16(event, DSM_EVO_STATUS, static_cast<int16_t>(status));
    DSM_TRACE("AddEvent[DataEventChanged]/Status:%d/DataEventID:%d/ReqID:%d\n", static_cast<int>(status),
              static_cast<int>(dataEventId), static_cast<int>(item.requestId));
    r = Deliver(item.requestId, event) == 0 ? 0 : -2;
    // Only the first mask of the type gets the event, even if its delivery failed.
    return false;
  });
  // With no mask set, the host still hears of the change, as a broadcast with request id 0.
  if (r != 1) return r;
  DSM_TRACE("AddEvent[DataEventChanged]/Status:%d/DataEventID:%d/ReqID:None\n", static_cast<int>(status),
            static_cast<int>(dataEventId));
  Broadcast e(DSM_EV_DATA_EVENT_CHANGED);
  DsmEv_Set16(e.body, DSM_EVO_STATUS, static_cast<int16_t>(status));
  return Deliver(0, e.body) == 0 ? 0 : -2;
}

// Tells every mask on the entry's component, each with its own module. Failed deliveries don't
// stop the walk or change the result.
int DsmAddEvent_ModuleUpDated(DsmccFilterEntry* entry, int32_t kind) {
  if (kind >= 3) return 0;
  if (!entry->dii) return DSMCC_E_GENERIC;
  // Kind 0 is the first answer to a waiting mask, so it is refused unless the entry is being
  // watched.
  if (kind == 0 && entry->moduleUpdateWatch != 1) return DSMCC_E_GENERIC;
  EachItem([&](int32_t, const DsmccEventMaskItem& item) {
    if (TypeOf(item.mask) == DSM_EV_MODULE_UPDATED &&
        DsmFil_ComponentTagEq(static_cast<int32_t>(entry->componentTag), DsmBody_Get(item.mask, DSM_EVO_COMPONENT)))
      ModuleUpdateCheck(kind, item.mask, item.requestId, entry->dii, DsmBody_Get(item.mask, DSM_EVO_MODULE) & 0xFFFF);
    return true;
  });
  return 0;
}

// A DsmEvMask_Check handler. It returns 0 for another component or module, and also after sending
// if the module isn't cached, so the walk goes on. 1 means sent and recorded.
int DsmAddEvent_ModuleLocked(uint8_t* mask, uint32_t requestId, intptr_t key, intptr_t status) {
  const uint32_t k = static_cast<uint32_t>(key);
  if (!DsmFil_ComponentTagEq(static_cast<int32_t>(KeyTag(k)), DsmBody_Get(mask, DSM_EVO_COMPONENT)) ||
      (DsmBody_Get(mask, DSM_EVO_MODULE) & 0xFFFF) != KeyModule(k))
    return 0;
  DsmEv_Set16(mask, DSM_EVO_STATUS, static_cast<int16_t>(status));
  DSM_TRACE("AddEvent[ModuleLocked]/es_ref[%02X/%04X]Status:%d/reqID:%d\n", KeyTag(k),
            static_cast<unsigned>(KeyModule(k)), static_cast<int>(status), static_cast<int>(requestId));
  Deliver(requestId, mask);
  const int32_t cpix = DsmCache_Find(KeyTag(k), KeyModule(k));
  if (!cpix) return 0;
  DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix);
  // Keeps DsmccDo_EventMask_Set from reporting the same lock again to a later mask. The item is a
  // copy, so it must be put back for the mark to last.
  c.lockEventSent = 1;
  DsmList_Put(&gDsmccCacheList, cpix, c);
  return 1;
}

int DsmAddEvent_NPTReferred(uint8_t* mask, uint32_t requestId, intptr_t nptEntry, intptr_t) {
  // The generic argument carries a pointer to the NPT entry, so callers must pass exactly that.
  const auto* npt = reinterpret_cast<const DsmccFilterEntry*>(nptEntry);
  if (!DsmFil_ComponentTagEq(static_cast<int32_t>(npt->componentTag), DsmBody_Get(mask, DSM_EVO_COMPONENT))) return 0;
  DsmEv_Set16(mask, DSM_EVO_STATUS, 0);
  DSM_TRACE("AddEvent[NPTReferred]CompTag:%02X/Statsu:%d\n", npt->componentTag & 0xFF, 0);
  Deliver(requestId, mask);
  // Ends the walk even if the host refused the event, so later masks on the component aren't
  // tried.
  return 1;
}

// Only the first mask that takes the event gets it. The result is 1 if one did and 0 otherwise.
int DsmCache_AddEvent(uint32_t key, int32_t status) {
  return DsmEvMask_Check(DSM_EV_MODULE_LOCKED, DsmAddEvent_ModuleLocked, static_cast<intptr_t>(key), status);
}
