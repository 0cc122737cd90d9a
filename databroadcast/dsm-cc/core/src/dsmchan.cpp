// The engine's view of the service: a new service from its PMT, a sub-channel change, PMT updates,
// the idle state before a tune, and the component-tag to PID table the whole engine uses.
#include <cstring>
#include <initializer_list>

#include "dsm_internal.h"
#include "dsmevent.h"
#include "dsmlock.h"

namespace {
const char kDsmSource[] = "dsm-cc/core/dsmchan";
}

// An identifier of -1 means no service is selected. IdleChannel rewrites five of these members one
// by one, while DsmChan_Init assigns the whole record.
DsmccChannelInfo gDsmccTransmissionLine = {-1, -1, -1, 0, 0, -1};
DsmccPmtEntry gDsmccPMTDataL2[DSM_PMT_COMPONENTS];
// Number of valid entries at the front of gDsmccPMTDataL2. DsmChan_ResetEngine empties the table
// by zeroing this count alone, and DsmChan_RestartService relies on the entries themselves
// surviving.
uint8_t gDsmccPMTDataL2Cnt = 0;
DsmccStartStatus gDsmccStartStatus;
int32_t gDsmccDIITimeOut = -1;
int32_t gDsmccCurrentComponent = -1;
// Component picked by the last sub-channel change, or -1. DsmccDo_PMTChange falls back to it when
// the viewed component disappears.
int32_t gDsmccSubChannelComponent = -1;
int32_t gDsmccLinkStatus = 1;

static void IdleChannel() {
  gDsmccTransmissionLine.fOriginalNetworkID = -1;
  gDsmccTransmissionLine.fTransportStreamID = -1;
  gDsmccTransmissionLine.fServiceID = -1;
  gDsmccTransmissionLine.fContentIDIndicator = 0;
  gDsmccTransmissionLine.fEventID = -1;
}

void DsmChan_Init(void) {
  gDsmccTransmissionLine = DsmccChannelInfo{-1, -1, -1, 0, 0, -1};
  std::memset(gDsmccPMTDataL2, 0, sizeof gDsmccPMTDataL2);
  gDsmccPMTDataL2Cnt = 0;
  gDsmccStartStatus = DsmccStartStatus{};
  gDsmccDIITimeOut = -1;
  gDsmccCurrentComponent = -1;
  gDsmccSubChannelComponent = -1;
  gDsmccLinkStatus = 1;
}

// Both 0 and -1 select the default of 5000 ms; other values are raised to at least 1000. So 999
// and -7 give 1000, and 3000 stays 3000.
int32_t DsmChan_DIITimeOutRule(int32_t ms) {
  if (ms == -1 || ms == 0) return 5000;
  if (ms < 1000) return 1000;
  return ms;
}

// Compares only the low byte, so 0x140 finds the entry for 0x40, and the first match wins. An
// unknown tag gives -2, which callers detect with a test for a negative PID.
int32_t DsmChan_CompoTag2PID(int32_t tag) {
  for (int i = 0; i < gDsmccPMTDataL2Cnt; i++)
    if (gDsmccPMTDataL2[i].tag == static_cast<uint8_t>(tag)) return gDsmccPMTDataL2[i].pid;
  return -2;
}

// Reception is stopped before the requests, the cache and the module list that it feeds are
// emptied. The start status is not cleared here.
int DsmChan_ResetEngine(void) {
  DsmMem_GetFreeArea();
  DsmccDo_EventMask_Clear();
  DsmFil_StopAll();
  DsmReq_ResetRequestTable();
  DsmCache_DeleteAll();
  IdleChannel();
  gDsmccPMTDataL2Cnt = 0;
  DsmDDB_Init();
  gDsmccSubChannelComponent = -1;
  gDsmccCurrentComponent = -1;
  gDsmccLinkStatus = 1;
  gDsmccDIITimeOut = -1;
  DsmMem_GetFreeArea();
  return 0;
}

int DsmccDo_SetChannel(const DsmccChannelInfo* channel, int32_t entryComponent, const int32_t* currentAndTimeout,
                       int32_t pmtLength, const uint8_t* pmt) {
  // The optional array holds the component to show and then the timeout in ms. Without it there is
  // no current component and the timeout is 5000.
  const int32_t current = currentAndTimeout ? currentAndTimeout[0] : -1;
  const int32_t timeout = currentAndTimeout ? currentAndTimeout[1] : 5000;
  DSM_TRACE("<DS:FUNC> DoSetChannel(%d)(%d)(%x)\n", static_cast<int>(entryComponent), static_cast<int>(pmtLength),
            static_cast<unsigned>(current));
  if (!channel) {
    DsmLog_SaveSts(0, 11011100, 0);
    return DSMCC_E_GENERIC;
  }
  if (entryComponent < 1) {
    DsmLog_SaveSts(0, 11011200, 0);
    return DSMCC_E_GENERIC;
  }
  if (pmtLength < 0) {
    DsmLog_SaveSts(0, 11011400, 0);
    return DSMCC_E_GENERIC;
  }
  // The checks above return with the running service untouched. From here on the old service is
  // gone, so a later failure leaves the channel record idle instead of going back to it.
  int r = DsmChan_ResetEngine();
  if (r != 0) {
    DsmLog_SaveSts(0, 11019900, 0);
    return r;
  }
  if (pmtLength > DSM_SECTION_MAX) {
    DsmLog_SaveSts(0, 11011400, 1);
    return DSMCC_E_GENERIC;
  }
  if ((r = DsmPMT_Check(pmt, pmtLength)) != 0) {
    DsmLog_SaveSts(0, 11012000, 0);
    return r;
  }
  if ((r = DsmPMT_GetData2(pmt, pmtLength)) != 0) {
    DsmLog_SaveSts(0, 11012000, 1);
    return r;
  }
  if (gDsmccPMTDataL2Cnt == 0) {
    DsmLog_SaveSts(0, 11013100, 0);
    return DSMCC_E_GENERIC;
  }
  // State 10 is the starting mark of a component; DsmFil_StartDDBFilter moves it to 11 once block
  // reception for its PID is being planned.
  for (int i = 0; i < gDsmccPMTDataL2Cnt; i++) gDsmccPMTDataL2[i].state = 10;
  const int32_t pid = DsmChan_CompoTag2PID(entryComponent);
  if (pid < 0) {
    DsmLog_SaveSts(0, 11012000, 3);
    return DSMCC_E_GENERIC;
  }
  const uint8_t* body = nullptr;
  int32_t bodyLength = 0;
  // The start flag comes from descriptor 0xFD of the entry component, which is looked up by PID.
  // Without that descriptor the service is not started.
  if ((r = DsmPMT_GetDesc2(pmt, pmtLength, static_cast<uint32_t>(pid), 0xFD, &body, &bodyLength)) != 0) {
    DsmLog_SaveSts(0, 11012000, 4);
    return r;
  }
  if ((r = DsmPMT_GetStartFlag(body, bodyLength, &gDsmccStartStatus)) != 0) {
    DsmLog_SaveSts(0, 11012000, 5);
    return r;
  }
  gDsmccDIITimeOut = DsmChan_DIITimeOutRule(timeout);
  DSM_TRACE("Set DII TimeOut Value(%dms)\n", static_cast<int>(gDsmccDIITimeOut));
  // The record is current before the filters start, so everything they trigger sees the service.
  gDsmccTransmissionLine = *channel;
  if ((r = DsmDII_Start(DsmFil_Entry(DSM_DEFAULT_DII), static_cast<uint32_t>(entryComponent) & 0xFF)) != 0) {
    DsmLog_SaveSts(0, 11019900, 0);
    IdleChannel();
    return r;
  }
  // The current component is optional: -1 or the entry component itself starts nothing more. A
  // failed start only clears gDsmccCurrentComponent, and the channel change still succeeds with
  // the entry component.
  if (current != -1 && current != entryComponent) {
    gDsmccCurrentComponent = current & 0xFF;
    if (DsmDII_Start(DsmFil_Entry(DSM_CURRENT_DII), static_cast<uint32_t>(current) & 0xFF) != 0) {
      DSM_TRACE("CurrentComponent[%02X] StartError Show DefaultComponent\n", static_cast<unsigned>(current & 0xFF));
      gDsmccCurrentComponent = -1;
    }
  }
  return 0;
}

static bool InTable(uint32_t tag) { return DsmChan_CompoTag2PID(static_cast<int32_t>(tag)) >= 0; }

// arg must point to two values, the component tag and the timeout in ms. The tag is cut to its low
// byte and has to be in the current PMT table.
int DsmccDo_SubChannelChange(const int32_t* arg) {
  const uint32_t tag = static_cast<uint32_t>(arg[0]) & 0xFF;
  const int32_t timeout = arg[1];
  DSM_TRACE("<DS:FUNC> DsmccDo_SubChannelChange\n");
  DSM_TRACE("SubChannelChange/CompTag:%02X/T.O:%d\n", tag, static_cast<int>(timeout));
  // A timeout below 1 is logged but does not stop the change: DsmChan_DIITimeOutRule turns 0 and
  // -1 into 5000 and lower values into 1000.
  if (timeout < 1) DsmLog_SaveSts(0, 11029900, 0);
  if (!InTable(tag)) {
    DsmLog_SaveSts(0, 11029900, 1);
    DSM_TRACE("SubChannelChangeError:ComponentUnknown\n");
    return DSMCC_E_GENERIC;
  }
  gDsmccSubChannelComponent = gDsmccCurrentComponent = static_cast<int32_t>(tag);
  // The new timeout holds only while the carousel is being started; the service's own value comes
  // back whether the start succeeds or fails.
  const int32_t kept = gDsmccDIITimeOut;
  gDsmccDIITimeOut = DsmChan_DIITimeOutRule(timeout);
  const DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  if (DsmFil_HasComponent(other) && DsmFil_HasPid(other)) DsmDII_Stop(tag);
  const DsmccFilterEntry* current = DsmFil_Entry(DSM_CURRENT_DII);
  if (DsmFil_HasComponent(current) && DsmFil_HasPid(current)) DsmDII_Stop(tag);
  const int r = DsmDII_Start(DsmFil_Entry(DSM_CURRENT_DII), tag);
  gDsmccDIITimeOut = kept;
  return r;
}

int DsmccDo_SetIdleStatus(void) {
  DSM_TRACE("<DS:FUNC> DsmccDo_SetIdleStatus\n");
  DsmChan_ResetEngine();
  DsmccPeer_NotifyStatus(0, 0);
  return 0;
}

// Restarts the entry carousel of the same service without a new PMT. What DsmChan_ResetEngine
// clears is saved before the call and put back after it, and each component returns to state 10.
int DsmChan_RestartService(int32_t event) {
  // Must be read before the reset, which stops the filters.
  const uint32_t tag = DsmFil_Entry(DSM_DEFAULT_DII)->componentTag;
  const uint8_t count = gDsmccPMTDataL2Cnt;
  const DsmccChannelInfo channel = gDsmccTransmissionLine;
  const DsmccStartStatus status = gDsmccStartStatus;
  const int32_t timeout = gDsmccDIITimeOut;
  DsmChan_ResetEngine();
  gDsmccPMTDataL2Cnt = count;
  gDsmccTransmissionLine = channel;
  gDsmccStartStatus = status;
  gDsmccDIITimeOut = timeout;
  for (int i = 0; i < gDsmccPMTDataL2Cnt; i++) gDsmccPMTDataL2[i].state = 10;
  // The event is queued before the entry carousel starts again. A code other than these three
  // queues nothing.
  if (event == 11007) DsmAddEvent_Halt();
  else if (event == 11004) DsmAddEvent_ReturnToEntry();
  else if (event == 11005) DsmAddEvent_FullScreenVideo();
  return DsmDII_Start(DsmFil_Entry(DSM_DEFAULT_DII), tag);
}

// Relies on the table already holding the new PMT, which is why DsmccDo_PMTChange calls it after
// the rebuild.
void check_LockExComponent(DsmccFilterEntry* entry) {
  DSM_TRACE("<DS:FUNC> check_LockExComponent Comp:%x pid:%x\n", entry->componentTag, entry->pid);
  if (!InTable(entry->componentTag)) {
    DSM_TRACE("Componet Disappear Comp:%x\n", entry->componentTag);
    DsmReq_ClearLocExReq(static_cast<int32_t>(entry->componentTag));
  }
}

// Compares the new table with the old one. Losing the entry component idles the engine, a moved
// PID of the entry or viewed component restarts the service, and losing only the viewed component
// leads to the sub-channel component or back to the entry.
int DsmccDo_PMTChange(const uint8_t* pmt, int32_t pmtLength) {
  DSM_TRACE("<DS:FUNC> DsmccDo_PMTChange\n");
  if (pmtLength > DSM_SECTION_MAX) {
    DSM_ERR();
    return DSMCC_E_GENERIC;
  }
  int r = DsmPMT_Check(pmt, pmtLength);
  if (r != 0) return r;
  DsmccPmtEntry old[DSM_PMT_COMPONENTS];
  // The copy has to be taken before DsmPMT_GetData2 rewrites the table, or there would be nothing
  // left to compare with.
  std::memcpy(old, gDsmccPMTDataL2, sizeof old);
  const int oldCount = gDsmccPMTDataL2Cnt;
  if ((r = DsmPMT_GetData2(pmt, pmtLength)) != 0) return r;
  // A rebuilt table starts every component's background state afresh.
  for (int i = 0; i < gDsmccPMTDataL2Cnt; i++) gDsmccPMTDataL2[i].state = 10;
  if (gDsmccPMTDataL2Cnt == 0) return DSMCC_E_GENERIC;
  for (int i = 0; i < oldCount; i++) {
    const int32_t pid = DsmChan_CompoTag2PID(old[i].tag);
    // A component counts as changed when its tag is gone or its PID differs: tag 0x50 moving from
    // PID 0x120 to 0x121 is treated like a removal.
    if (pid < 0 || pid != old[i].pid) DsmCache_DeleteNotLockExComp(old[i].tag);
  }
  DsmccFilterEntry* viewing = DsmFil_GetViewingFilter();
  if (!viewing) return DSMCC_E_GENERIC;
  for (int e : {DSM_EXTERN_DII_1, DSM_EXTERN_DII_2}) {
    DsmccFilterEntry* x = DsmFil_Entry(e);
    if (DsmFil_HasComponent(x) && DsmFil_HasPid(x)) check_LockExComponent(x);
  }
  DsmccFilterEntry* def = DsmFil_Entry(DSM_DEFAULT_DII);
  const int32_t defPid = DsmChan_CompoTag2PID(static_cast<int32_t>(def->componentTag));
  if (!DsmFil_HasComponent(def) || defPid < 0) {
    DsmccPeer_NotifyStatus(0, 0);
    DsmChan_ResetEngine();
    return DSMCC_E_GENERIC;
  }
  if (static_cast<uint32_t>(defPid) != def->pid) return DsmChan_RestartService(11007);
  const uint32_t viewTag = viewing->componentTag;
  const int32_t viewPid = DsmChan_CompoTag2PID(static_cast<int32_t>(viewTag));
  if (viewPid < 0) {
    DSM_TRACE("<DS:FUNC> unlock_LockExComponent Comp:%x\n", viewTag);
    DsmCache_ChangePriorityAllNone(1);
    DsmReq_ClearLocReq(static_cast<int32_t>(viewTag));
    DsmReq_ClearLocExReq(-1);
    DsmDII_Stop(viewTag);
    // If the vanished component was the sub-channel one itself, this lookup fails too and control
    // goes on to the return to the entry.
    if (gDsmccSubChannelComponent != -1 && InTable(static_cast<uint32_t>(gDsmccSubChannelComponent))) {
      gDsmccCurrentComponent = gDsmccSubChannelComponent;
      if (DsmDII_Start(DsmFil_Entry(DSM_CURRENT_DII), static_cast<uint32_t>(gDsmccSubChannelComponent)) == 0)
        return 0;
      gDsmccCurrentComponent = gDsmccSubChannelComponent = -1;
    } else {
      gDsmccCurrentComponent = -1;
    }
    DsmAddEvent_ReturnToEntry();
    return 0;
  }
  // An unchanged PID means the viewed carousel keeps running undisturbed.
  if (static_cast<uint32_t>(viewPid) == viewing->pid) return 0;
  return DsmChan_RestartService(11007);
}
