// DownloadInfoIndication processing: the check of each DII section, the previous and current DII of
// every DII entry, new versions and data events, what the browser is told, and the accessors other
// modules read a stored DII with.
#include <cstring>

#include "dsm_internal.h"
#include "dsmevent.h"
#include "dsmlock.h"

namespace {
const char kDsmSource[] = "dsm-cc/core/dsmdii";

// The first byte is cast before its shift because a value of 0x80 or more would otherwise move
// into the sign bit of an int. Neither reader checks bounds, so the caller must.
inline uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The module list of a DII: where it starts, how many modules, and where the section's CRC starts.
struct ModuleList {
  int32_t first;  // offset of the first module
  int32_t count;
  int32_t end;    // offset of the CRC_32
};

// Finds the module list; false when the section is too short for it.
bool ListOf(const uint8_t* s, int32_t length, ModuleList* out) {
  // Twenty bytes are enough to read the adaptation length at offset 17. The later checks use that
  // value before reading further.
  if (!s || length < 20) return false;
  const int32_t sectionEnd = (((s[1] & 0x0F) << 8) | s[2]) + 3;
  // The smaller of the section's own end and the buffer length counts, less the four CRC bytes. A
  // length field of 60 in a 63-byte buffer gives sectionEnd 63 and end 59.
  const int32_t end = (sectionEnd < length ? sectionEnd : length) - 4;
  const int32_t a = s[17];
  if (38 + a + 2 > end) return false;
  // The compatibility descriptor length moves the list too: with a = 0 and c = 0 the count is at
  // 38 and the first module at 40, with a = 4 and c = 6 they are at 48 and 50.
  const int32_t c = Be16(s + 36 + a);
  if (38 + a + c + 2 > end) return false;
  out->first = 38 + a + c + 2;
  out->count = Be16(s + 38 + a + c);
  out->end = end;
  return true;
}

// Walks the modules: `each` gets (id, size, version, info, infoLength) and returns false to stop.
// The result is the offset after the last module walked, or -1 when the list runs short.
template <typename F>
int32_t WalkModules(const uint8_t* s, const ModuleList& list, F each) {
  // Each entry has 8 fixed bytes (id 2, size 4, version 1, info length 1) and then its info. Both
  // parts are checked against the CRC offset before they are read.
  int32_t at = list.first;
  for (int32_t i = 0; i < list.count; i++) {
    if (at + 8 > list.end) return -1;
    const int32_t infoLength = s[at + 7];
    if (at + 8 + infoLength > list.end) return -1;
    // A walk stopped by the callback returns the offset of the module it stopped at, not the one
    // after it. A caller that needs the end of the list must let the walk run through.
    if (!each(i, Be16(s + at), Be32(s + at + 2), s[at + 6], s + at + 8, infoLength)) return at;
    at += 8 + infoLength;
  }
  return at;
}

// The first entry with the id wins if the list repeats it. Outputs may be null, and they stay
// untouched when the module isn't found. Ids in the section have 16 bits, so a negative moduleId
// matches nothing.
bool FindModule(const uint8_t* s, int32_t length, int32_t moduleId, uint32_t* size, int32_t* version,
                const uint8_t** info, int32_t* infoLength) {
  ModuleList list;
  if (!ListOf(s, length, &list)) return false;
  bool found = false;
  WalkModules(s, list, [&](int32_t, uint16_t id, uint32_t sz, uint8_t v, const uint8_t* inf, int32_t n) {
    if (id != moduleId) return true;
    found = true;
    if (size) *size = sz;
    if (version) *version = v;
    if (info) *info = inf;
    if (infoLength) *infoLength = n;
    return false;
  });
  return found;
}

const char* Word(const DsmccFilterEntry* e) {
  switch (DsmFil_Index(e)) {
    case DSM_DEFAULT_DII: return "Default";
    case DSM_CURRENT_DII: return "Current";
    case DSM_OTHER_DII: return "Other";
    case DSM_EXTERN_DII_1: return "Extern1";
    default: return "Extern2";
  }
}

// Without a previous DII, DsmDII_PutSection skips its search for vanished modules. This lasts for
// the section in hand only, since the next new DII copies the current one into previous again.
void Forget(DsmccFilterEntry* e) { e->dii->previousLength = 0; }

}  // namespace

// The section bytes stay where they are, and zero lengths mark them as absent. Clearing
// transactionValid matters as well as the id, because 0 could be a received transaction id.
void DsmDII_ClearBuffer(DsmccDIIBuffer* b) {
  b->transactionValid = 0;
  b->dataEventKnown = 0;
  b->previousLength = 0;
  b->currentLength = 0;
  b->lastTransactionId = 0;
  b->dataEventBits = 0;
}

// Accepts only a section whose header, message fields, module entries and private data all agree
// in length. The checks run from fixed offsets to variable ones, so that each length is tested
// before it leads to another read.
int DsmDII_Check(const uint8_t* s, int32_t length) {
  if (!s || length < 40) {
    DSM_ERR();
    return -1;
  }
  const int32_t sectionLength = ((s[1] & 0x0F) << 8) | s[2];
  // Besides the fixed header values, this requires the buffer to hold the whole section. Bytes
  // after the section are allowed and are left out from here on.
  if (s[0] != 0x3B || !(s[1] & 0x80) || (s[1] & 0x40) || sectionLength > 4093 || length < sectionLength + 3 ||
      ((s[5] >> 1) & 0x1F) != 0 || !(s[5] & 1) || s[6] != 0 || s[7] != 0 || s[8] != 0x11 || s[9] != 3 ||
      Be16(s + 10) != 0x1002 || (s[12] >> 6) != 2) {
    DSM_ERR();
    return -1;
  }
  const int32_t a = s[17];
  // The message length counts from offset 20 and must leave room for the CRC: a message length of
  // 40 needs at least 64 bytes.
  if (length < a + 18 || length - 4 < Be16(s + 18) + 20 || (a > 0 && s[20] == 3)) {
    DSM_ERR();
    return -1;
  }
  ModuleList list;
  // Success here also proves that the fields up to offset 37 + a lie before the CRC, which the
  // reads below depend on.
  if (!ListOf(s, sectionLength + 3, &list) || 38 + a > list.end) {
    DSM_ERR();
    return -1;
  }
  if (Be16(s + 24 + a) != DSM_BLOCK || s[26 + a] != 0 || s[27 + a] != 0 || Be32(s + 28 + a) != 0) {
    DSM_ERR();
    return -1;
  }
  bool bad = false;
  // The callback stops at the first module that is too large or has a malformed descriptor loop.
  // The flag is needed because a stopped walk still returns a valid offset.
  const int32_t after = WalkModules(s, list, [&](int32_t, uint16_t, uint32_t size, uint8_t, const uint8_t* info,
                                                  int32_t infoLength) {
    if (size > DSM_MODULE_MAX || DsmUtil_DescCheck(info, infoLength) != 0) {
      bad = true;
      return false;
    }
    return true;
  });
  // The private data length must fill the space up to the CRC exactly. If the modules end at 100
  // and the CRC starts at 110, the length has to be 8.
  if (bad || after < 0 || after + 2 > list.end || Be16(s + after) != list.end - after - 2) {
    DSM_ERR();
    return -1;
  }
  return 0;
}

int DsmDII_GetTransactionID(const uint8_t* s, int32_t length, uint32_t* id) {
  if (length < 16) {
    DSM_ERR();
    return -1;
  }
  *id = Be32(s + 12);
  return 0;
}

// A section too short for the field gives 0 and still returns success. An adaptation header moves
// the field: with a = 4 the id is at 24 to 27 and 28 bytes are needed.
int DsmDII_GetDownloadID(const uint8_t* s, int32_t length, uint32_t* id) {
  const int32_t a = length >= 18 ? s[17] : 0;
  *id = length >= 24 + a ? Be32(s + 20 + a) : 0;
  return 0;
}

// This is the number the section declares. It isn't compared with the entries that actually fit,
// which DsmDII_Check does by walking them.
int DsmDII_GetModuleCnt(const uint8_t* s, int32_t length, int32_t* count) {
  ModuleList list;
  if (!ListOf(s, length, &list)) {
    DSM_ERR();
    return -1;
  }
  *count = list.count;
  return 0;
}

int DsmDII_GetModuleID(const uint8_t* s, int32_t length, int32_t index, int32_t* moduleId) {
  ModuleList list;
  if (!ListOf(s, length, &list) || index < 0 || index >= list.count) {
    DSM_ERR();
    return -1;
  }
  // The index can be below the declared count and still not be reached when the entries run past
  // the CRC offset, so success depends on the walk and not on the count.
  bool found = false;
  WalkModules(s, list, [&](int32_t i, uint16_t id, uint32_t, uint8_t, const uint8_t*, int32_t) {
    if (i != index) return true;
    *moduleId = id;
    found = true;
    return false;
  });
  if (!found) {
    DSM_ERR();
    return -1;
  }
  return 0;
}

int DsmDII_GetModuleInfo(const uint8_t* s, int32_t length, int32_t moduleId, uint32_t* size, int32_t* version) {
  if (!FindModule(s, length, moduleId, size, version, nullptr, nullptr)) {
    DSM_ERR();
    return -1;
  }
  return 0;
}

// Absence is an ordinary answer here and leaves no error trace. Versions are one byte, 0 to 255,
// so -1 can't be mistaken for one.
int DsmDII_GetModuleVersion(const uint8_t* s, int32_t length, int32_t moduleId) {
  int32_t version = -1;
  if (!s || length < 1 || !FindModule(s, length, moduleId, nullptr, &version, nullptr, nullptr)) return -1;
  return version;
}

// Searches the module's info bytes as a descriptor loop and returns the payload of the first
// match. The result points into the section, so it is good only while that buffer keeps its
// contents.
int DsmDII_GetDescriptor(const uint8_t* s, int32_t length, uint8_t tag, int32_t moduleId, const uint8_t** data,
                         int32_t* dataLength) {
  const uint8_t* info = nullptr;
  int32_t n = 0;
  if (!FindModule(s, length, moduleId, nullptr, nullptr, &info, &n)) {
    DSM_ERR();
    return -1;
  }
  for (int32_t at = 0; at < n;) {
    // The two header bytes are checked before the length byte is read. With n = 6 and at = 0, a
    // payload of 4 fits and one of 5 fails.
    if (n - at < 2 || info[at + 1] > n - at - 2) {
      DSM_ERR();
      return -1;
    }
    if (info[at] == tag) {
      *data = info + at + 2;
      *dataLength = info[at + 1];
      return 0;
    }
    at += 2 + info[at + 1];
  }
  // A missing tag gives the same -1 as a damaged loop, but without the error trace.
  return -1;
}

int DsmDII_GetPrivateData(const uint8_t* s, int32_t length, const uint8_t** data, int32_t* dataLength) {
  ModuleList list;
  if (!ListOf(s, length, &list)) {
    DSM_ERR();
    return -1;
  }
  // The private data has no offset of its own in the section, so every module is walked just to
  // learn where the list ends.
  const int32_t after = WalkModules(s, list, [](int32_t, uint16_t, uint32_t, uint8_t, const uint8_t*, int32_t) {
    return true;
  });
  if (after < 0 || after + 2 > list.end) {
    DSM_ERR();
    return -1;
  }
  const int32_t n = Be16(s + after);
  // Empty private data counts as none and returns -1 without an error trace.
  if (n == 0 || after + 2 + n > list.end) return -1;
  *data = s + after + 2;
  *dataLength = n;
  return 0;
}

// Failure to get private data means flag 0 and success. A nonzero result comes only from a
// malformed descriptor loop, and DsmDII_DataEventChange treats that case apart from a clear flag.
int DsmDII_GetReturnToEntryFlag(const uint8_t* s, int32_t length, int32_t* flag) {
  const uint8_t* p = nullptr;
  int32_t n = 0;
  *flag = 0;
  if (DsmDII_GetPrivateData(s, length, &p, &n) != 0) {
    DSM_TRACE("NoPrivateData\n");
    return 0;
  }
  const int r = DsmUtil_DescCheck(p, n);
  if (r != 0) return r;
  for (int32_t at = 0; at + 2 <= n; at += 2 + p[at + 1]) {
    // Only a one-byte payload is accepted, and its top bit is the flag: 0x80 gives 1 and 0x7F
    // gives 0. A descriptor of another length is stepped over.
    if (p[at] == 0xF0 && p[at + 1] == 1) {
      *flag = p[at + 2] >> 7;
      return 0;
    }
  }
  DSM_TRACE("NoDescriptor[arib_bxml_privatedata_descriptor\n");
  return 0;
}

// Compares one module in the two stored DIIs: 10 for the same version or in neither, 0 for a
// changed version, 1 for gone, 2 for new. Version 3 before and 4 now gives 0 with *version 4. A
// module that is gone leaves *version at -1.
int DsmDII_CheckVersion(const DsmccDIIBuffer* b, int32_t moduleId, int32_t* version) {
  int32_t prev = -1, cur = -1;
  const bool inPrev = b->previousLength &&
                      FindModule(b->previous, b->previousLength, moduleId, nullptr, &prev, nullptr, nullptr);
  const bool inCur =
      b->currentLength && FindModule(b->current, b->currentLength, moduleId, nullptr, &cur, nullptr, nullptr);
  *version = inCur ? cur : -1;
  if (inPrev && inCur) return prev == cur ? 10 : 0;
  if (inPrev) return 1;
  if (inCur) return 2;
  return 10;
}

// Sends the browser to the default component, but only if a DII of it is already stored.
// DsmDII_PutSection calls this after stopping a component whose start page event failed.
int DsmDII_CheckDefaultComponent(void) {
  const DsmccFilterEntry* def = DsmFil_Entry(DSM_DEFAULT_DII);
  if (def->dii && def->dii->currentLength) return DsmAddEvent_ServiceChanged(def->componentTag);
  return 0;
}

// Moves an entry to a component. Asking for the one it already has changes nothing and returns 0,
// and any other first ends everything that runs on the old component.
int DsmDII_Start(DsmccFilterEntry* e, uint32_t tag) {
  if (DsmFil_HasComponent(e)) {
    if (e->componentTag == tag) {
      DSM_TRACE("<DS:DI> DII AlreadyStarted![%02X]\n", tag);
      return 0;
    }
    const uint32_t old = e->componentTag;
    DsmccFilterEntry* g1 = DsmFil_Entry(DSM_GEVENT);
    DsmccFilterEntry* g2 = DsmFil_Entry(DSM_GEVENT2);
    if (g1->componentTag == old) DsmFil_Stop(g1);
    else if (g2->componentTag == old) DsmFil_Stop(g2);
    if (DsmFil_Entry(DSM_NPT)->componentTag == old) DsmFil_Stop(DsmFil_Entry(DSM_NPT));
    // The stop looks its entry up by component tag, so it has to run while this entry still
    // carries the old one.
    DsmDII_Stop(old);
  }
  // DsmFil_Start gets only the entry, so the tag is set first and taken back if the start fails.
  e->componentTag = tag;
  const int r = DsmFil_Start(e);
  if (r != 0) e->componentTag = DSM_NO_COMPONENT;
  return r;
}

// Ends a component as a whole: its block filter and module list, then stream event and NPT filters
// on the same tag, and the DII entry last. A tag no entry carries returns -1 and stops nothing.
int DsmDII_Stop(uint32_t tag) {
  DsmccFilterEntry* e = DsmFil_DIIOfComponent(tag, false);
  if (!e) {
    DSM_ERR();
    return -1;
  }
  DsmFil_StopDDBFilter(static_cast<int32_t>(tag));
  DsmCache_ResetModuleList(static_cast<int32_t>(tag));
  if (DsmFil_Entry(DSM_GEVENT)->componentTag == tag) {
    DSM_TRACE("GEventFilterStop [DII_Stop]\n");
    DsmFil_Stop(DsmFil_Entry(DSM_GEVENT));
  }
  if (DsmFil_Entry(DSM_GEVENT2)->componentTag == tag) {
    DSM_TRACE("GEvent(2)FilterStop [DII_Stop]\n");
    DsmFil_Stop(DsmFil_Entry(DSM_GEVENT2));
  }
  if (DsmFil_Entry(DSM_NPT)->componentTag == tag) {
    DSM_TRACE("NPTFilterStop [DII Stop]\n");
    DsmFil_Stop(DsmFil_Entry(DSM_NPT));
  }
  DsmFil_Stop(e);
  return 0;
}

// Acts on a new data event, given the top four bits of the download id and the module count. It
// returns 0 when done, 10 to go idle, 11 to wait for another DII, or the failure of the service
// changed event. DsmDII_PutSection chooses its next step by these values.
int DsmDII_DataEventChange(DsmccFilterEntry* e, uint32_t bits, int32_t n) {
  DsmccFilterEntry* v = DsmFil_GetViewingFilter();
  // The event number is in the top four bits, so bits of 0x30000000 give 3.
  const int32_t d = static_cast<int32_t>(bits >> 28);
  // The viewed carousel itself has changed, so its cached modules, priorities and memory locks
  // belong to the old event and go before the browser is told anything.
  if (v == e) {
    DsmCache_DeleteComponent(e->componentTag);
    DsmCache_ChangePriorityAllNone(1);
    DsmReq_ClearLockModuleOnMemory(-1, -1);
    // No previous DII means this is the entry's first, which opens the start page if it lists
    // modules. An empty one leads to waiting or idling instead.
    if (e->dii->previousLength == 0) {
      if (n > 0) {
        DSM_TRACE("ShowStartPage0 CT:%02X\n", e->componentTag);
        return DsmAddEvent_ServiceChanged(e->componentTag);
      }
      if (gDsmccStartStatus.w[1] == 1) {
        // The next DII counts as the first again, its data event included.
        e->dii->currentLength = 0;
        e->dii->dataEventKnown = 0;
        return 11;
      }
      return 10;  // the caller idles the engine, which tells the host once

    }
  }
  // The match is by PID and component, not by entry. Status 1 tells the browser that the new event
  // has no modules, 0 that it has some.
  if (v && v->pid == e->pid && v->componentTag == e->componentTag) DsmAddEvent_DataEventChanged(d, n == 0 ? 1 : 0);
  const int ei = DsmFil_Index(e), vi = v ? DsmFil_Index(v) : -1;
  if (ei == DSM_DEFAULT_DII && vi == DSM_DEFAULT_DII) {
    Forget(e);
  } else if (ei == DSM_DEFAULT_DII && vi == DSM_CURRENT_DII) {
    int32_t flag = 0;
    const int r = DsmDII_GetReturnToEntryFlag(e->dii->current, e->dii->currentLength, &flag);
    // A malformed descriptor loop is handled like a clear flag: the browser stays where it is.
    if (r != 0) {
      DSM_TRACE("Viewing:Current/DII:Default/ReturnToEntryFlag:None\n");
      DsmAddEvent_ModuleUpDated(e, 2);
    } else if (flag) {
      DSM_TRACE("ShowStartPage1 CT:%02X\n", e->componentTag);
      DsmAddEvent_ReturnToEntry();
      if (n == 0) DsmAddEvent_DataEventChanged(d, 1);
      // Leaving the viewed component means stopping its carousel and clearing the current
      // component and the priorities, since they refer to the page being left.
      DsmDII_Stop(v->componentTag);
      gDsmccCurrentComponent = -1;
      DsmCache_ChangePriorityAllNone(0);
      DsmReq_ChangePriorityAllNone(0);
      Forget(e);
    } else {
      DSM_TRACE("Viewing:Current/DII:Default/ReturnToEntryFlag:OFF\n");
      DsmAddEvent_ModuleUpDated(e, 2);
    }
  } else if (ei == DSM_CURRENT_DII && vi == DSM_CURRENT_DII) {
    Forget(e);
  } else if ((ei == DSM_EXTERN_DII_1 || ei == DSM_EXTERN_DII_2) && v) {
    // An extra carousel doesn't change the page being viewed. Only its own memory locks are
    // dropped, and the masks on it hear which modules are there, by kind 2.
    DsmReq_ClearLockModuleOnMemory(static_cast<int32_t>(e->componentTag), -1);
    DsmAddEvent_ModuleUpDated(e, 2);
  }
  return 0;
}

// Takes in a received DII: drops repeats, shifts current to previous, stores the new one, then
// handles either module updates or a new data event, and finally starts the block filter and
// removes vanished modules from the cache. Events compare the two stored copies, so storing must
// come first.
int DsmDII_PutSection(DsmccFilterEntry* e, const uint8_t* s, int32_t length) {
  DsmccDIIBuffer* b = e->dii;
  // Also bounds the copy into the current buffer below.
  if (!b || length > DSM_SECTION_MAX) return DSMCC_E_GENERIC;
  const uint32_t tag = e->componentTag;
  // This runs before the repeat test, so a repeated DII reaches it too.
  if (e->exLock == 1 || tag == DsmFil_Entry(DSM_CURRENT_DII)->componentTag ||
      tag == DsmFil_Entry(DSM_DEFAULT_DII)->componentTag)
    DsmReq_ChkModID2ExReq(e, s, length);
  uint32_t transaction = 0;
  int r = DsmDII_GetTransactionID(s, length, &transaction);
  if (r != 0) return r;
  // A carousel sends the same DII over and over. An unchanged transaction id ends the work here,
  // so events fire once per version.
  if (b->transactionValid && b->lastTransactionId == transaction) return 0;
  DSM_TRACE("%s Received/TblIDEx:%04X/PID:%04X/CompTag:%02X\n", DsmFil_Name(e), e->tableIdExtension & 0xFFFF,
            e->pid & 0xFFFF, tag & 0xFF);
  b->transactionValid = 1;
  b->lastTransactionId = transaction;
  // The old DII must be saved before the new one overwrites it. With nothing stored,
  // previousLength keeps its value.
  if (b->currentLength) {
    std::memcpy(b->previous, b->current, b->currentLength);
    b->previousLength = b->currentLength;
  }
  std::memcpy(b->current, s, static_cast<size_t>(length));
  b->currentLength = static_cast<uint16_t>(length);
  int32_t n = 0;
  if ((r = DsmDII_GetModuleCnt(s, length, &n)) != 0) return r;
  const int ei = DsmFil_Index(e);
  const bool external = ei == DSM_EXTERN_DII_1 || ei == DSM_EXTERN_DII_2;
  // The first DII of an extra carousel answers masks that were set before it arrived, with kind 0,
  // which reports only whether the module is there.
  if (external && b->previousLength == 0 && e->moduleUpdateWatch == 1) {
    DSM_TRACE("ModuleUpdated First Event Fired Check\n");
    DsmAddEvent_ModuleUpDated(e, 0);
  }
  uint32_t download = 0;
  DsmDII_GetDownloadID(s, length, &download);
  // Only the top four bits identify the data event. Download ids 0x30000001 and 0x30000002 are
  // therefore the same event and lead to an ordinary module check.
  const uint32_t bits = download & 0xF0000000u;
  // The first DII of an entry takes the other branch, because no data event is known yet.
  if (b->dataEventKnown && b->dataEventBits == bits) {
    DSM_TRACE("Check ModuleUpDated DII:%s\n", Word(e));
    DsmAddEvent_ModuleUpDated(e, 1);
  } else {
    DSM_TRACE("Filter->fDataEventIDIndicator:%d, Filter->fDataEventID:%d, Rcv->DataEventId:%d\n",
              static_cast<int>(b->dataEventKnown), static_cast<int>(b->dataEventBits >> 28),
              static_cast<int>(bits >> 28));
    b->dataEventBits = bits;
    b->dataEventKnown = 1;
    int change = 0;
    bool run = false;
    // With no component being switched to, a default DII counts as a change even when it is the
    // first. The current and extra entries need an earlier DII to have changed from.
    if (gDsmccCurrentComponent == -1) {
      if (ei == DSM_DEFAULT_DII) run = true;
      else if (ei == DSM_CURRENT_DII || external) run = b->previousLength != 0;
      if (!run) DSM_TRACE("Check DataEventChanged DII:%s/DataEventId:%d\n", Word(e), static_cast<int>(bits >> 28));
      if (run) {
        change = DsmDII_DataEventChange(e, bits, n);
        if (change == 10) {
          DSM_TRACE("Return To Idle Status...\n");
          DsmccDo_SetIdleStatus();
          return 0;
        }
        if (change == 11) return 0;
      }
    } else if (static_cast<uint32_t>(gDsmccCurrentComponent) == tag) {
      change = DsmDII_DataEventChange(e, bits, n);
      // The switch to this component has succeeded, so it is no longer pending.
      if (change == 0) {
        gDsmccCurrentComponent = -1;
      } else if (change == 10) {
        DSM_TRACE("Return To Idle Status...\n");
        DsmccDo_SetIdleStatus();
        return 0;
      } else if (change == 11) {
        return 0;
      } else {
        // The change failed, so this component is given up and the browser goes to the default one
        // if its DII is stored.
        DsmDII_Stop(tag);
        DsmDII_CheckDefaultComponent();
        gDsmccCurrentComponent = -1;
      }
    }
  }
  if (b->currentLength) e->ddbState = DsmFil_StartDDBFilter(b, e->componentTag);
  // A zero length here means the buffer was emptied after the copy above, so there is nothing left
  // to compare.
  if (b->currentLength == 0) return 0;
  if (n > 0) {
    e->modulesListed = 1;
    if (b->previousLength) {
      ModuleList list;
      if (ListOf(b->previous, b->previousLength, &list)) {
        // The ids are gathered first and the cache is changed afterwards, so no deletion happens
        // during the walk. The cap keeps the array within bounds.
        int32_t ids[256];
        int32_t count = 0;
        WalkModules(b->previous, list, [&](int32_t, uint16_t id, uint32_t, uint8_t, const uint8_t*, int32_t) {
          if (count < 256) ids[count++] = id;
          return true;
        });
        for (int32_t i = 0; i < count; i++) {
          int32_t version = -1;
          // Only result 1, in the previous DII but not in the current one, leads to removal.
          // Changed versions are not handled here.
          if (DsmDII_CheckVersion(b, ids[i], &version) != 1) continue;
          const int32_t pix = DsmCache_Find(e->componentTag, ids[i]);
          // A locked module keeps its cached data although the carousel no longer lists it. The
          // DsmCache_DeleteModule call below runs in either case.
          if (pix && DsmCache_CheckModulePriority(pix))
            DSM_TRACE("  Module[%02X/%04X]Disappear NotDelete Locked\n", e->componentTag & 0xFF,
                      static_cast<unsigned>(ids[i]));
          else if (pix)
            DsmCache_Delete(e->componentTag, ids[i]);
          DsmCache_DeleteModule(e->componentTag, ids[i]);
        }
      }
    }
  } else {
    e->modulesListed = 0;
    // An empty DII drops the component's cached modules, except for an extra carousel, which keeps
    // them.
    if (!external) DsmCache_DeleteComponent(e->componentTag);
  }
  return 0;
}
