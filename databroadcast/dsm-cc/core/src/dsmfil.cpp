// The engine's section filters: nine entries for DII, stream-event and NPT reception and five DDB
// slots, the routing of each received section, the DII time-outs and the background collection of
// the service's other carousels.
#include <cstring>
#include <initializer_list>

#include "dsm_internal.h"
#include "dsmevent.h"
#include "dsmlock.h"

namespace {
const char kDsmSource[] = "dsm-cc/core/dsmfil";

// The task's section buffer.
uint8_t g_section[DSM_SECTION_MAX];

// Indexed by position in gDsmccFilterData, so the order has to follow the entry constants. The
// names serve only the trace.
const char* const kNames[DSM_FILTER_ENTRIES] = {"DefaultDII", "CurrentDII", "GEvent",     "NPT",    "OtherDII",
                                                "ExternDII_1", "ExternDII_2", "Reserved", "GEvent2"};
// Search order of DsmFil_DIIOfComponent. When two DII entries carry the same component, the
// earlier one here is returned.
const int kDIIOrder[5] = {DSM_DEFAULT_DII, DSM_CURRENT_DII, DSM_OTHER_DII, DSM_EXTERN_DII_1, DSM_EXTERN_DII_2};

// Puts an entry back to idle but keeps its kind and its DII buffer pointer. It only forgets the
// timer id and the PID, so DsmFil_Stop closes the timer and the platform filter before calling it.
void Reset(DsmccFilterEntry* e) {
  e->pid = DSM_NO_PID;
  e->componentTag = DSM_NO_COMPONENT;
  switch (e->kind) {
    case DSM_KIND_DII:
      // As a signed value this is -1, the same value the 0x3D filters pass to
      // DsmccPeer_FilterStart in this position.
      e->tableIdExtension = 0xFFFFFFFFu;
      e->ddbState = -1;
      e->modulesListed = 0;
      e->exLock = 0;
      e->timer = 0;
      e->moduleUpdateWatch = 0;
      e->pendingModuleId = -1;
      e->pendingRequestId = -1;
      // The reserved entry has the DII kind but no buffer, hence the null test.
      if (e->dii) DsmDII_ClearBuffer(e->dii);
      break;
    case DSM_KIND_GEVENT:
      e->version = -1;
      e->refCount = 0;
      break;
    default:
      e->nptReferred = 0;
      e->version = -1;
      e->stcRef = e->nptRef = Data33{0, 0};
      e->scaleNumerator = 0;
      e->scaleDenominator = 0;
      break;
  }
}

}  // namespace

DsmccFilterEntry gDsmccFilterData[DSM_FILTER_ENTRIES];
DsmccDIIBuffer gDsmccDIIData[5];
// PIDs with a 0x3C filter open. A slot holding DSM_NO_PID is free.
uint32_t gDsmccDDBPID[5];

const char* DsmFil_Name(const DsmccFilterEntry* e) { return kNames[DsmFil_Index(e)]; }
// Plain pointer arithmetic: the entry must lie inside gDsmccFilterData, or DsmFil_Name would index
// outside kNames.
int DsmFil_Index(const DsmccFilterEntry* e) { return static_cast<int>(e - gDsmccFilterData); }

// With needPid set, an entry that has a component but no PID yet is passed over. Returns null when
// nothing matches.
DsmccFilterEntry* DsmFil_DIIOfComponent(uint32_t tag, bool needPid) {
  for (int i : kDIIOrder) {
    DsmccFilterEntry* e = DsmFil_Entry(i);
    if (e->componentTag == tag && (!needPid || DsmFil_HasPid(e))) return e;
  }
  return nullptr;
}

// The kinds and buffer pointers have to be in place before Reset runs, because Reset switches on
// the kind and clears the buffer it finds.
int DsmFil_Initialize(void) {
  DsmccPeer_FilterInitialize();
  const int8_t kinds[DSM_FILTER_ENTRIES] = {0, 0, 1, 2, 0, 0, 0, 0, 1};
  std::memset(gDsmccFilterData, 0, sizeof gDsmccFilterData);
  for (int i = 0; i < DSM_FILTER_ENTRIES; i++) gDsmccFilterData[i].kind = kinds[i];
  gDsmccFilterData[DSM_DEFAULT_DII].dii = &gDsmccDIIData[0];
  gDsmccFilterData[DSM_CURRENT_DII].dii = &gDsmccDIIData[1];
  gDsmccFilterData[DSM_OTHER_DII].dii = &gDsmccDIIData[2];
  gDsmccFilterData[DSM_EXTERN_DII_1].dii = &gDsmccDIIData[3];
  gDsmccFilterData[DSM_EXTERN_DII_2].dii = &gDsmccDIIData[4];
  for (DsmccFilterEntry& e : gDsmccFilterData) Reset(&e);
  for (uint32_t& pid : gDsmccDDBPID) pid = DSM_NO_PID;
  return 0;
}

// The filters are stopped while the platform layer is still up; the stop calls go through it.
void DsmFil_Finalize(void) {
  DsmFil_StopAll();
  DsmccPeer_FilterFinalize();
}

// Looks the component up again and overwrites the caller's PID if it moved, for example from 0x100
// to 0x120. A negative lookup result is stored as well, in unsigned form, which is why TakePid
// tests the entry again afterwards.
uint32_t check_pid(uint32_t* pid, uint32_t tag) {
  const int32_t now = DsmChan_CompoTag2PID(static_cast<int32_t>(tag));
  if (static_cast<uint32_t>(now) != *pid) {
    DSM_TRACE("<DS:FT> CT-PID MisMatch/Old[%03X]/New[%03X]\n", *pid, static_cast<uint32_t>(now));
    *pid = static_cast<uint32_t>(now);
  }
  return *pid;
}

// The PID of the entry's component: looked up for an idle entry, refreshed for one that has it.
static bool TakePid(DsmccFilterEntry* e) {
  if (!DsmFil_HasPid(e)) {
    const int32_t pid = DsmChan_CompoTag2PID(static_cast<int32_t>(e->componentTag));
    if (pid < 0) return false;
    e->pid = static_cast<uint32_t>(pid);
    return true;
  }
  check_pid(&e->pid, e->componentTag);
  return DsmFil_HasPid(e);
}

// The caller sets componentTag first; the PID is derived from it. If the platform refuses the
// filter the entry is reset, while a failed PID lookup returns before anything is cleared.
int DsmFil_Start(DsmccFilterEntry* e) {
  DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  if (e->kind == DSM_KIND_DII) {
    if (!e->dii || !TakePid(e)) return DSMCC_E_GENERIC;
    // Zero means no time-out: DsmTimer_Start then only closes a timer the entry still had. Just
    // the current component and the background entry get the configured time.
    int32_t ms = 0;
    if (static_cast<int32_t>(e->componentTag) == gDsmccCurrentComponent) {
      ms = gDsmccDIITimeOut;
      // Reception of the current component displaces the background carousel. The test against
      // other keeps the background entry from stopping itself.
      if (e != other && DsmFil_HasComponent(other)) {
        DSM_TRACE("<DS:FT> OtherDII Filtering... Stop Filter\n");
        DsmDII_Stop(other->componentTag);
      }
    } else if (e == other) {
      ms = gDsmccDIITimeOut;
    }
    const int r = DsmccPeer_FilterStart(e->pid, 0x3B, static_cast<int32_t>(e->tableIdExtension), -1);
    if (r == 0) {
      DSM_TRACE("<DS:FT> FilterStart[%s]ret:%d/PID:%04X/CompTag:%02X/TblIDEx:%04X\n", DsmFil_Name(e), r, e->pid,
                e->componentTag, e->tableIdExtension & 0xFFFF);
      // Armed only once the filter runs. The result is not checked, so if no timer can be opened
      // the filter stays active without a time-out.
      DsmTimer_Start(&e->timer, ms);
      return 0;
    }
    DSM_TRACE("<DS:FT> DII Filter Start Failed. Calling NotifyIdleStatus and SetIdleStatus.\n");
    DsmLog_SaveSts(0, 12141200, 0);
    DsmccAPI_SetIdleStatus();
    // Has to come before Reset, which wipes the PID needed here.
    DsmccPeer_FilterStop(e->pid, 0x3B);
    Reset(e);
    return r;
  }
  if (e->kind != DSM_KIND_GEVENT && e->kind != DSM_KIND_NPT) return DSMCC_E_GENERIC;
  // The background carousel gives way when it occupies the wanted component, and another one is
  // sought at once. Because e already carries the tag, DsmFil_OtherCarouselStart counts this
  // component as busy and will not pick it again.
  if (DsmFil_HasComponent(other) && other->componentTag == e->componentTag) {
    DsmDII_Stop(other->componentTag);
    other->ddbState = DsmFil_OtherCarouselStart();
  }
  // Stream events and NPT references both arrive in table 0x3D, so one platform filter can serve
  // both kinds on a component.
  const DsmccFilterEntry* partner = DsmFil_Entry(e->kind == DSM_KIND_GEVENT ? DSM_NPT : DSM_GEVENT);
  // Success here leaves e with a component but no PID, which is the state Rider looks for when the
  // partner is stopped.
  if (partner->componentTag == e->componentTag) return 0;  // the partner's filter carries the sections
  if (!TakePid(e)) return DSMCC_E_GENERIC;
  const int r = DsmccPeer_FilterStart(e->pid, 0x3D, -1, e->version);
  if (r == 0) {
    DSM_TRACE("<DS:FT> FilterStart[%s]/PID:%04X/CT:%02X/Ver:%d\n", e->kind == DSM_KIND_NPT ? "NPT" : "GEvent",
              e->pid, e->componentTag, e->version);
    return 0;
  }
  DsmccPeer_FilterStop(e->pid, 0x3D);
  Reset(e);
  return r;
}

// Stopping an idle entry succeeds without a platform call. A busy one is reset even if the
// platform reports an error, and that error is returned.
int DsmFil_Stop(DsmccFilterEntry* e) {
  if (!DsmFil_HasPid(e) && !DsmFil_HasComponent(e)) return 0;
  int r = 0;
  const uint32_t pid = e->pid, tag = e->componentTag;
  switch (e->kind) {
    case DSM_KIND_DII:
      DsmTimer_Stop(e->timer);
      e->timer = 0;
      if (DsmFil_HasPid(e)) r = DsmccPeer_FilterStop(pid, 0x3B);
      break;
    case DSM_KIND_GEVENT:
    case DSM_KIND_NPT:
      // An entry that shares its partner's filter has no PID, so there is no platform filter to
      // close for it.
      if (DsmFil_HasPid(e)) r = DsmccPeer_FilterStop(pid, 0x3D);
      break;
    default: return DSMCC_E_GENERIC;
  }
  if (r == 0) DSM_TRACE("<DS:FT> FilterStop[%s]/PID:%04X/CT:%02X\n", DsmFil_Name(e), pid, tag);
  else DSM_TRACE("<DS:FT> FilterStopError[%s]/PID:%04X/CT:%02X\n", DsmFil_Name(e), pid, tag);
  Reset(e);
  return r;
}

// Clears the DDB slots first, then the entries. The returned value is that of the default DII
// entry, stopped last; other failures appear only in the trace.
int DsmFil_StopAll(void) {
  for (uint32_t& pid : gDsmccDDBPID) {
    if (pid == DSM_NO_PID) continue;
    DsmccPeer_FilterStop(pid, 0x3C);
    pid = DSM_NO_PID;
  }
  int r = 0;
  for (int i : {DSM_GEVENT, DSM_GEVENT2, DSM_NPT, DSM_EXTERN_DII_1, DSM_EXTERN_DII_2, DSM_OTHER_DII,
                DSM_CURRENT_DII, DSM_DEFAULT_DII})
    r = DsmFil_Stop(DsmFil_Entry(i));
  return r;
}

// DDB slots are keyed by PID, so the component is first translated through a DII entry that has
// one. Finding no slot for that PID still counts as success.
int DsmFil_StopDDBFilter(int32_t tag) {
  const DsmccFilterEntry* e = DsmFil_DIIOfComponent(static_cast<uint32_t>(tag), true);
  if (!e) {
    DSM_TRACE("<DS:FT> DDBStopRequest CT[%02X] to PID Error\n", static_cast<unsigned>(tag));
    return DSMCC_E_GENERIC;
  }
  for (uint32_t& pid : gDsmccDDBPID) {
    if (pid != e->pid) continue;
    DSM_TRACE("<DS:FT> StopDDBFilter/PID:%04X CT:%02X\n", pid, static_cast<unsigned>(tag));
    DsmccPeer_FilterStop(pid, 0x3C);
    pid = DSM_NO_PID;
    break;
  }
  return 0;
}

// Refuses the default and current components and those DsmCache_FindEx still finds. A component
// with a request outstanding returns 0 but keeps its filter; only an external DII entry is really
// stopped.
int DsmFil_StopFileringEx(int32_t tag) {
  const uint32_t t = static_cast<uint32_t>(tag);
  if (DsmFil_Entry(DSM_CURRENT_DII)->componentTag == t || DsmFil_Entry(DSM_DEFAULT_DII)->componentTag == t)
    return DSMCC_E_GENERIC;
  if (DsmCache_FindEx(t)) return DSMCC_E_GENERIC;
  if (DsmReq_FindRequestEx(t, -1)) return 0;
  if (DsmFil_Entry(DSM_EXTERN_DII_1)->componentTag != t && DsmFil_Entry(DSM_EXTERN_DII_2)->componentTag != t)
    return DSMCC_E_GENERIC;
  DsmDII_Stop(t);
  if (DsmCache_GetModuleList(t, -1)) DsmCache_ResetModuleList(tag);
  return 0;
}

// The current DII wins over the default one. The component decides, not the PID, so the result may
// not have a PID yet.
DsmccFilterEntry* DsmFil_GetViewingFilter(void) {
  DsmccFilterEntry* current = DsmFil_Entry(DSM_CURRENT_DII);
  if (DsmFil_HasComponent(current)) return current;
  DsmccFilterEntry* def = DsmFil_Entry(DSM_DEFAULT_DII);
  if (DsmFil_HasComponent(def)) return def;
  return nullptr;
}

// Turns a caller's component number into a tag: 0 to 255 pass through, and -1 means the default
// DII's component, provided that entry has a PID. If it has none, *tag becomes 0 and the result is
// 0. Other values, such as 256, leave *tag untouched.
int DsmFil_GetCompoTag(int32_t component, int32_t* tag) {
  if (component >= 0 && component < 256) {
    *tag = component;
    return 1;
  }
  if (component == -1) {
    const DsmccFilterEntry* def = DsmFil_Entry(DSM_DEFAULT_DII);
    if (DsmFil_HasPid(def)) {
      *tag = static_cast<int32_t>(def->componentTag & 0xFF);
      return 1;
    }
    *tag = 0;
  }
  return 0;
}

int DsmFil_ComponentTagEq(int32_t tag, int32_t component) {
  int32_t t = 0;
  // The result is tested before the tag, so an unresolved -1, which yields tag 0, does not count
  // as equal to component 0.
  return DsmFil_GetCompoTag(component, &t) && t == tag ? 1 : 0;
}

// Finds the receiving entry by PID and table id, then passes the section to the DII, DDB or event
// code. Sections for which no entry is found are traced and dropped.
void DsmFil_PutSection(uint32_t pid, const uint8_t* s, int32_t length) {
  if (length == 0) return;
  const uint8_t tid = s[0];
  DsmccFilterEntry* e = nullptr;
  for (int i : {DSM_DEFAULT_DII, DSM_CURRENT_DII, DSM_GEVENT, DSM_GEVENT2, DSM_NPT, DSM_OTHER_DII, DSM_EXTERN_DII_1,
                DSM_EXTERN_DII_2}) {
    DsmccFilterEntry* c = DsmFil_Entry(i);
    if (c->pid != pid) continue;
    // Several entries can share a PID, so the table id decides. DDB sections (0x3C) belong to the
    // DII entry of the same PID, which supplies their component tag.
    const bool accepts = c->kind == DSM_KIND_DII ? (tid == 0x3B || tid == 0x3C) : tid == 0x3D;
    if (accepts) {
      e = c;
      break;
    }
  }
  if (!e) {
    DSM_TRACE("<DS:FT> Unknown PID[Filter_PutSection]/in_pid:%03X/TableID:%02X\n", pid, tid);
    return;
  }
  // Trace marks for the DII entries. The zeros are not printed, since only a DII entry gets to the
  // 0x3B case.
  static const char kMarks[DSM_FILTER_ENTRIES] = {'*', '-', 0, 0, '+', '/', '#', 0, 0};
  switch (tid) {
    case 0x3B:
      if (DsmDII_Check(s, length) != 0) {
        DSM_TRACE("<DS:FT> DIIError/%s[%d]\n", kDsmSource, __LINE__);
        return;
      }
      // Taken over only after DsmDII_Check passed. Bytes 3 and 4 are big-endian: 0x12, 0x34 give
      // 0x1234.
      e->tableIdExtension = static_cast<uint32_t>((s[3] << 8) | s[4]);
      DSM_TRACE("%c", kMarks[DsmFil_Index(e)]);
      DsmDII_PutSection(e, s, length);
      break;
    case 0x3C:
      DSM_TRACE(".");
      DsmDDB_PutSection(s, length, e->componentTag);
      break;
    case 0x3D: {
      if (length < 6) return;
      // The version sits in bits 1 to 5 of byte 5: 0xC7 shifted right is 0x63, masked 3. The
      // length test above guarantees that this byte exists.
      const int32_t version = (s[5] >> 1) & 0x1F;
      DSM_TRACE("<DS:EV> GEvent Get Ver:%d section_addr:%x section_len:%d\n", static_cast<int>(version),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(s)), static_cast<int>(length));
      DsmGEvent_PutSection(e, version, s, length);
      break;
    }
    default: DSM_TRACE("<DS:FT> Unknown Table Received\n");
  }
}

// A timer already held is closed first, even when ms turns out negative, so one variable never
// owns two timers. Zero ms leaves it without a timer and succeeds.
int DsmTimer_Start(int32_t* timer, int32_t ms) {
  if (*timer > 0) {
    DsmccPeer_TimerClose(*timer);
    *timer = 0;
  }
  if (ms < 0) return DSMCC_E_GENERIC;
  if (ms == 0) return 0;
  const int id = DsmccPeer_TimerOpen(ms);
  if (id > 0) {
    *timer = id;
    return 0;
  }
  *timer = 0;
  return DSMCC_E_GENERIC;
}

// Ids of 0 or below mean no timer. The caller's variable is not changed, so callers zero it
// themselves.
void DsmTimer_Stop(int32_t id) {
  if (id > 0) DsmccPeer_TimerClose(id);
}

// Fetches one section announced by the host into g_section, ends the DII time-out it satisfies and
// routes it.
void DsmccMain_DoDemuxEvent(const uint8_t* body) {
  if (DsmBody_Get(body, 8) != 0) return;
  const int32_t filterId = DsmBody_Get(body, 12), length = DsmBody_Get(body, 16);
  const uint32_t section = static_cast<uint32_t>(DsmBody_Get(body, 20));
  if (section == 0) {
    DsmLog_SaveSts(0, 11111200, 0);
    return;
  }
  if (length < 1) {
    DsmLog_SaveSts(0, 11111300, 0);
    return;
  }
  uint32_t pid = DSM_NO_PID;
  int32_t got = 0;
  // Called even for a section that is too long, because the read is what makes the host release
  // its slot.
  const int r = DsmccPeer_FilterRead(filterId, section, length, &pid, g_section, DSM_SECTION_MAX, &got);
  if (length > DSM_SECTION_MAX) {  // the host gave the slot back without copying
    DSM_TRACE("<DS:FT> Section Too Long(%d) Dropped\n", static_cast<int>(length));
    return;
  }
  if (r != 0 || got != length) {
    DsmLog_SaveSts(0, 11119900, 0);
    DSM_TRACE("<DS:FT> Filter Read Err(%d)(%d)(%d)\n", r, static_cast<int>(filterId), static_cast<int>(length));
    return;
  }
  DsmccFilterEntry* current = DsmFil_Entry(DSM_CURRENT_DII);
  DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  // Any table on the current component's PID ends its wait, whereas the background entry below
  // needs a DII (0x3B). Both happen before the section's content is checked.
  if (gDsmccCurrentComponent != -1 && pid == current->pid && current->timer > 0) {
    DSM_TRACE("!!!! Stop DII Timer id:%d, comp:%x\n", static_cast<int>(current->timer), current->componentTag);
    DsmTimer_Stop(current->timer);
    current->timer = 0;
  }
  if (pid == other->pid && g_section[0] == 0x3B && other->timer > 0) {
    DSM_TRACE("!!!! Stop DII Timer id:%d, comp:%x\n", static_cast<int>(other->timer), other->componentTag);
    DsmTimer_Stop(other->timer);
    other->timer = 0;
  }
  // The next event overwrites g_section, so a handler has to copy whatever it wants to keep.
  DsmFil_PutSection(pid, g_section, length);
}

// The event body is not read: gDsmccCurrentComponent decides whose time-out this is. With -1 it is
// the background carousel's and the next one is tried; otherwise the current component is given up
// and the default one is checked.
int DsmccMain_DoTimerEvent(const uint8_t*) {
  DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  if (gDsmccCurrentComponent == -1) {
    DSM_TRACE("DII TimeOut Next Component/CompTag:%02X/PID:%04X\n", other->componentTag & 0xFF, other->pid & 0xFFFF);
    other->timer = 0;
    other->ddbState = DsmFil_ToNextComponent();
    return other->ddbState;
  }
  DSM_TRACE("Rcv Timeout CurrentComp:%02X\n", static_cast<unsigned>(gDsmccCurrentComponent));
  DsmFil_Entry(DSM_CURRENT_DII)->timer = 0;
  // Needs the tag, so it runs before gDsmccCurrentComponent is cleared.
  DsmDII_Stop(static_cast<uint32_t>(gDsmccCurrentComponent));
  gDsmccCurrentComponent = -1;
  return DsmDII_CheckDefaultComponent();
}

// Starts background reception of the first PMT entry in state 10 whose component no other filter
// entry uses. Returns 5 when one was started, 0 when none is left, and an error if the background
// entry is busy or the start fails; after a failed start no further candidate is tried.
int DsmFil_OtherCarouselStart(void) {
  DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  if (DsmFil_HasPid(other)) return DSMCC_E_GENERIC;
  for (int i = 0; i < gDsmccPMTDataL2Cnt; i++) {
    const DsmccPmtEntry& c = gDsmccPMTDataL2[i];
    if (c.state != 10) continue;
    bool busy = false;
    for (int k : {DSM_DEFAULT_DII, DSM_CURRENT_DII, DSM_GEVENT, DSM_GEVENT2, DSM_NPT, DSM_EXTERN_DII_1,
                  DSM_EXTERN_DII_2})
      busy |= DsmFil_Entry(k)->componentTag == c.tag;
    if (busy) continue;
    if (DsmDII_Start(other, c.tag) == 0) return 5;
    DSM_TRACE("<DS:FT> DII StartErr for DDB BG Receive\n");
    return DSMCC_E_GENERIC;
  }
  DSM_TRACE("<DS:FT> ALLReceived In Service\n");
  return 0;
}

// State 11 takes the finished component out of the search for state 10. With two entries in state
// 10, the first call marks one and starts the other, returning 5; the second marks that one too
// and returns 0.
int DsmFil_ToNextComponent(void) {
  DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  for (int i = 0; i < gDsmccPMTDataL2Cnt; i++)
    if (gDsmccPMTDataL2[i].pid == other->pid) gDsmccPMTDataL2[i].state = 11;
  // Comes after the marking loop, which still needs the PID of the background entry.
  if (DsmFil_HasComponent(other)) DsmDII_Stop(other->componentTag);
  return DsmFil_OtherCarouselStart();
}
