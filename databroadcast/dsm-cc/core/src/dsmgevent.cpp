// Stream descriptor sections: the stream-event and NPT filters the masks ask for, event messages
// fired to the masks that match, the NPT reference with its STC-max and NPT-referred events, and
// the browser's NPT query.
#include <cstring>
#include <initializer_list>

#include "dsm_internal.h"
#include "dsmevent.h"
#include "platform/bytes.h"

namespace {
const char kDsmSource[] = "dsm-cc/core/dsmgevent";

// The last field read from the body, the scale denominator, occupies bytes 16 and 17, hence 18
// bytes.
constexpr int32_t kNptDescriptorLength = 18;

bool IsMax(const Data33& v) { return v.high == DS_STCmax.high && v.low == DS_STCmax.low; }

// A 33-bit value behind `reserved` leading bits of a 40-bit field.
Data33 Read33(const uint8_t* p) { return Data33{p[0] & 1u, plat::LoadBe32(p + 1)}; }

// The entry on the same component whose sections come through `e`'s filter (it has none of its own).
DsmccFilterEntry* Rider(const DsmccFilterEntry* e) {
  for (int i : {DSM_GEVENT, DSM_GEVENT2, DSM_NPT}) {
    DsmccFilterEntry* o = DsmFil_Entry(i);
    // A component without a PID is what DsmFil_Start leaves behind when the partner's filter
    // already carries the sections.
    if (o != e && DsmFil_HasComponent(o) && o->componentTag == e->componentTag && !DsmFil_HasPid(o)) return o;
  }
  return nullptr;
}

void TraceData33(const char* title, const Data33& v) {
  DSM_TRACE("%s", title);
  DsmUtil_Data33Print(&v);
}

// Reads one NPT reference descriptor body (at least 18 bytes) into the NPT entry.
void UseNptReference(DsmccFilterEntry* npt, int32_t version, const uint8_t* body) {
  // Each 33-bit value takes five bytes, here 1 to 5 and below 9 to 13. The bytes FF 00 01 5F 90
  // give high 1 and low 90000, as the leading seven bits are masked off.
  const Data33 stcRef = Read33(body + 1);
  const Data33 nptRef = Read33(body + 9);
  const int16_t scaleNumerator = static_cast<int16_t>(plat::LoadBe16(body + 14));
  const uint16_t scaleDenominator = plat::LoadBe16(body + 16);
  if (IsMax(stcRef)) {
    // The version is recorded only when the event went out. Until then a repeat with the same
    // version is not taken for a duplicate and gets another try.
    if (DsmAddEvent_STCmax(0) == 0) npt->version = static_cast<int8_t>(version);
  } else {
    const int32_t network = gDsmccTransmissionLine.fOriginalNetworkID;
    // Networks 4 and 7 skip the STC check. On the others a reference that fails it is dropped
    // here, and the previous reference stays in force.
    if (network != 4 && network != 7 && !DsmUtil_CheckSTCValid(&stcRef)) {
      DSM_TRACE("--- Invalid NPT Message ---\n");
      TraceData33("--- STC_ref\n", stcRef);
      TraceData33("--- STC\n", gDsmccSTC);
      return;
    }
    // npt->stcRef still holds the previous reference, so this detects the change from the maximum
    // to a normal value. Storing the new reference earlier would hide it.
    if (IsMax(npt->stcRef) && DsmAddEvent_STCmax(1) == 0) npt->version = static_cast<int8_t>(version);
    // Reported once per filter run: nptReferred stays set until the entry is reset, and
    // DsmccDo_GetNPT answers only while it is set.
    if (!npt->nptReferred && DsmEvMask_Check(DSM_EV_NPT_REFERRED, DsmAddEvent_NPTReferred,
                                             reinterpret_cast<intptr_t>(npt), 0) == 1) {
      npt->nptReferred = 1;
      npt->version = static_cast<int8_t>(version);
    }
  }
  npt->stcRef = stcRef;
  npt->nptRef = nptRef;
  npt->scaleNumerator = scaleNumerator;
  npt->scaleDenominator = scaleDenominator;
  DSM_TRACE("--- NPT ---\n");
  DSM_TRACE("postDiscontinuityIndicator:%d/dsm_contentId:%d\n", body[0] >> 7, body[0] & 0x7F);
  DSM_TRACE("scaleNumerator:%d/scaleDenominator:%d\n", scaleNumerator, scaleDenominator);
  TraceData33("--- STC_ref\n", stcRef);
  TraceData33("--- NPT_ref\n", nptRef);
}

}  // namespace

// Paces the trace of DsmccDo_GetNPT: -1 forces one on the next successful query, and after that it
// appears once in 101 queries, when the count has climbed from 0 to 100.
int32_t gDsmccGetNPTCnt = 0;

// Attaches an event or NPT entry to a component. Both kinds can share one platform filter, in
// which case the later entry holds just the component tag.
int DsmGEvent_Start(DsmccFilterEntry* e, uint32_t tag) {
  DsmccFilterEntry* npt = DsmFil_Entry(DSM_NPT);
  if (e->kind == DSM_KIND_GEVENT) {
    // A repeated request for the same component only raises the count: two starts give refCount 2
    // with one filter. DsmGEvent_Stop does not count down; it ends the reception at once.
    if (e->componentTag == tag && e->refCount >= 1) {
      e->refCount++;
      return 0;
    }
    if (DsmFil_HasComponent(e)) {
      DSM_TRACE("GEventFilterAlreadyStarted(CompTag:%02X), Stop&RestartFiltering\n", e->componentTag & 0xFF);
      DsmGEvent_Stop(e);
    }
    e->refCount = 0;
    // Set before DsmFil_Start, which finds the PID through it.
    e->componentTag = tag;
    // If the NPT entry is already on this component its filter delivers the event sections too, so
    // no second one is opened.
    if (npt->componentTag != tag) {
      const int r = DsmFil_Start(e);
      if (r != 0) {
        DSM_TRACE("GEvent Filtering StartError/CompTag:%02X\n", tag);
        return r;
      }
    }
    e->refCount++;
    return 0;
  }
  if (e->kind != DSM_KIND_NPT) {
    DSM_ERR();
    return DSMCC_E_GENERIC;
  }
  // One NPT reference at a time: the filter on another component goes first.
  if (DsmFil_HasComponent(e) && e->componentTag != tag) DsmGEvent_Stop(e);
  // A different component was stopped just above, so what remains here is a repeat for the same
  // one.
  if (DsmFil_HasComponent(e)) {
    DSM_TRACE("NPT StartRequest Again.../CompTag:%02X\n", tag);
    return 0;
  }
  e->componentTag = tag;
  const int r = DsmFil_Start(e);
  if (r != 0) {
    DSM_TRACE("NPT Filtering StartError/CompTag:%02X\n", tag);
    return r;
  }
  gDsmccGetNPTCnt = -1;
  return 0;
}

int DsmGEvent_Stop(DsmccFilterEntry* e) {
  // Looked up before the stop, because the reset wipes the tag and PID the search depends on. An
  // entry without a PID carries no one else's sections.
  DsmccFilterEntry* rider = DsmFil_HasPid(e) ? Rider(e) : nullptr;
  const int r = DsmFil_Stop(e);
  // The entry that shared this filter keeps its sections through a filter of its own.
  if (rider && DsmFil_Start(rider) != 0) DSM_ERR();
  return r;
}

// Walks the descriptors of one section: 0x40 is an event message handed to the masks, 0x17 an NPT
// reference. It needs the data event of the viewed DII first and fails while that is unknown.
int DsmGEvent_PutSection(DsmccFilterEntry* entry, int32_t version, const uint8_t* s, int32_t length) {
  DsmccFilterEntry* current = DsmFil_Entry(DSM_CURRENT_DII);
  DsmccFilterEntry* viewed = DsmFil_HasPid(current) ? current : DsmFil_Entry(DSM_DEFAULT_DII);
  if (!DsmFil_HasPid(viewed) || !viewed->dii || !viewed->dii->dataEventKnown) {
    DSM_ERR();
    return DSMCC_E_GENERIC;
  }
  // The top four bits, so 0x30000000 gives 3, comparable with the section's own data event below.
  const uint32_t currentDataEvent = viewed->dii->dataEventBits >> 28;
  // Eight header bytes, four trailing CRC bytes and at least one two-byte descriptor header make
  // 14. The loop therefore spans length - 12 bytes.
  if (length < 14) return 0;
  // The table id extension is split into a 4-bit data event and a 12-bit group: FF FF gives 15 and
  // 0xFFF, the pair required for an NPT reference.
  const uint32_t dataEvent = s[3] >> 4;
  const uint32_t sectionGroup = ((s[3] & 0x0Fu) << 8) | s[4];
  DsmccFilterEntry* npt = DsmFil_Entry(DSM_NPT);
  plat::ByteReader loop(s + 8, static_cast<size_t>(length - 12));
  for (bool first = true; loop.remaining() >= 2; first = false) {
    const uint8_t tag = loop.U8();
    const uint8_t size = loop.U8();
    const uint8_t* body = loop.Bytes(size);
    // The stated size runs past the loop. Descriptors before this one have already taken effect.
    if (!body) {
      DSM_TRACE("<DS:EV> Descriptor Cut Short(tag:%02X len:%d)\n", tag, size);
      return 0;
    }
    if (tag == 0x40) {
      // Eleven fixed bytes precede the private data, so size - 11 below cannot go negative.
      if (size < 11) {
        DSM_TRACE("<DS:EV> General Event Descriptor Too Short(len:%d)\n", size);
        return 0;
      }
      // Twelve bits across two bytes: 0x00, 0x1F give group 1.
      const int32_t group = (body[0] << 4) | (body[1] >> 4);
      const int32_t timeMode = body[2];
      const int32_t messageId = body[9], messageVersion = body[10];
      DSM_TRACE("DateEventID:%x CurrDateEventID:%x\n", dataEvent, currentDataEvent);
      DSM_TRACE("EventMsgGrpID:0x%04X/TimeMode:%d/EventMsgType:%d/EventMsgID:0x%04X\n", static_cast<unsigned>(group),
                static_cast<int>(timeMode), body[8], (messageId << 8) | messageVersion);
      DSM_TRACE("[private_data_byte]%.*s\n", size - 11, reinterpret_cast<const char*>(body + 11));
      int r = 1;
      // Group 1 fires whatever the data event is. Group 0 fires only for the data event being
      // viewed and with the link status at 1.
      if (group == 1 || (group == 0 && dataEvent == currentDataEvent && gDsmccLinkStatus == 1))
        r = DsmAddEvent_MessageFired(entry, timeMode, body + 3, group, messageId, messageVersion, body + 11,
                                     size - 11);
      // A message can also arrive through the NPT entry's filter. Storing its version there would
      // make the next NPT reference of that version look like a duplicate.
      if (r == 0 && entry->kind == DSM_KIND_GEVENT) entry->version = static_cast<int8_t>(version);
    } else if (tag == 0x17) {
      // Compares with the NPT entry, not the receiving one, since the section may come through the
      // event filter. Only the first descriptor is tested: an earlier one in this section may just
      // have recorded the version, and the rest must still be read.
      if (version == npt->version && first) {
        DSM_TRACE("GetNPT is SameVersion/Ver:%d/Loop:%d\n", static_cast<int>(version), 0);
        return 0;
      }
      // The clock is sampled on arrival of a version not yet recorded, before the reference is
      // judged. Only the lowest bit of the high word belongs to the 33-bit value.
      if (version != npt->version) {
        uint32_t stc[2] = {0, 0};
        DsmccPeer_GetSTC(stc);
        gDsmccSTC = Data33{stc[0] & 1u, stc[1]};
      }
      if (dataEvent == 15 && sectionGroup == 0xFFF) {
        if (size >= kNptDescriptorLength) UseNptReference(npt, version, body);
        else DSM_TRACE("<DS:EV> NPT Reference Too Short(len:%d)\n", size);
      }
    }
  }
  return 0;
}

// Offers one message to the registered masks and queues an event for those that match and have not
// already reported it. The last id and version kept per mask hold back the repeats of a message.
int DsmAddEvent_MessageFired(DsmccFilterEntry* entry, int32_t timeMode, const uint8_t* timeField, int32_t group,
                             int32_t messageId, int32_t messageVersion, const uint8_t* privateData,
                             int32_t privateLength) {
  if (DsmList_GetLength(&gDsmccEventList) == 0) return DSMCC_E_GENERIC;
  int result = DSMCC_E_GENERIC;
  DSM_FOR_EACH(&gDsmccEventList, pix) {
    DsmccEventMaskItem item = DsmList_Get<DsmccEventMaskItem>(&gDsmccEventList, pix);
    if (DsmBody_Get(item.mask, 0) != DSM_EV_MESSAGE_FIRED) continue;
    int32_t tag = 0;
    if (!DsmFil_GetCompoTag(DsmBody_Get(item.mask, DSM_EVO_MSG_COMPONENT), &tag) ||
        static_cast<uint32_t>(tag) != entry->componentTag)
      continue;
    if (DsmEv_Get16(item.mask, DSM_EVO_MSG_GROUP) != group || (timeMode != 0 && timeMode != 2)) {
      result = DSMCC_E_GENERIC;
      continue;
    }
    const int32_t id = DsmEv_Get16(item.mask, DSM_EVO_MSG_ID), version = DsmEv_Get16(item.mask, DSM_EVO_MSG_VERSION);
    // 255 in a mask stands for any id or any version.
    if ((id != 255 && id != messageId) || (version != 255 && version != messageVersion)) continue;
    const bool never = item.lastMessageId == -1 && item.lastMessageVersion == -1;
    const bool otherId = item.lastMessageId != messageId, otherVersion = item.lastMessageVersion != messageVersion;
    bool fire = never;
    // A wildcard mask fires again when the part it leaves open changes; a mask with both parts
    // fixed fires once. With id 255 and version 3, id 7 fires, its repeats do not, and id 8 fires
    // again.
    if (id == 255 && version == 255) fire = fire || otherId || otherVersion;
    else if (id == 255) fire = fire || otherId;
    else if (version == 255) fire = fire || otherVersion;
    if (!fire) continue;
    uint8_t event[DSMCC_EVENT_BODY];
    // The event starts as a copy of its mask, so fields not overwritten below go back to the
    // receiver unchanged.
    std::memcpy(event, item.mask, sizeof event);
    DsmEv_Set16(event, DSM_EVO_STATUS, 0);
    int32_t n = privateLength < 0 ? 0 : privateLength;
    if (n > DSM_EVENT_PRIVATE_MAX) {
      DSM_TRACE("<DS:EV> Private Data Cut(%d->%d)\n", static_cast<int>(n), static_cast<int>(DSM_EVENT_PRIVATE_MAX));
      n = DSM_EVENT_PRIVATE_MAX;
    }
    if (n) std::memcpy(event + DSM_EVO_PRIVATE, privateData, static_cast<size_t>(n));
    // Terminates the private data. After the cut above, n is at most DSM_EVENT_PRIVATE_MAX, so the
    // body needs one byte beyond that.
    event[DSM_EVO_PRIVATE + n] = 0;
    // The received id and version replace the mask's values, which may be the wildcard 255.
    DsmEv_Set16(event, DSM_EVO_MSG_ID, static_cast<int16_t>(messageId));
    DsmEv_Set16(event, DSM_EVO_MSG_VERSION, static_cast<int16_t>(messageVersion));
    if (timeMode == 0) {
      event[DSM_EVO_TIME_MODE] = 5;
      DsmBody_Set(event, DSM_EVO_TIME, 0);
      DSM_TRACE("AddEvent[EventMessageFired]/CompTag:%02X/TimeMode:Immediate\n", entry->componentTag & 0xFF);
    } else {
      // Mode 2 carries an NPT time in 90 kHz ticks, converted to milliseconds: 900000 ticks are
      // 10000 ms. Only the low word of the result goes into the event.
      const Data33 at = Read33(timeField);
      Data33 ms;
      DsmUtil_Data33Div90(&ms, &at);
      event[DSM_EVO_TIME_MODE] = 4;
      DsmBody_Set(event, DSM_EVO_TIME, static_cast<int32_t>(ms.low));
      gDsmccGetNPTCnt = -1;
      DSM_TRACE("AddEvent[EventMessageFired]/CompTag:%02X/TimeMode:NPT\n", entry->componentTag & 0xFF);
    }
    DSM_TRACE("[Param]ReqID:%d\n", static_cast<int>(item.requestId));
    // If queuing fails, the last id and version stay as they were, so a repeat of the message can
    // still fire this mask. The remaining masks are served regardless.
    if (DsmccPeer_AddEvent(static_cast<int32_t>(item.requestId), event) != 0) {
      DSM_ERR();
      result = -2;
      continue;
    }
    DSM_TRACE("-->LastMsgUpDate[ID:%d/Ver:%d]/MsgID:%d/MsgVer:%d\n", static_cast<int>(item.lastMessageId),
              static_cast<int>(item.lastMessageVersion), static_cast<int>(messageId),
              static_cast<int>(messageVersion));
    item.lastMessageId = messageId;
    item.lastMessageVersion = messageVersion;
    // item is a local copy; without writing it back the repeats would fire again.
    DsmList_Put(&gDsmccEventList, pix, item);
    result = 0;
  }
  return result;
}

// Computes the current NPT in milliseconds from the stored reference and a fresh STC. The output
// is 0 on failure: not ready until an NPT-referred event went out, a general error while the
// reference is at the STC maximum.
int DsmccDo_GetNPT(int32_t* nptMs) {
  const DsmccFilterEntry* npt = DsmFil_Entry(DSM_NPT);
  *nptMs = 0;
  if (!npt->nptReferred) return DSMCC_E_NOTREADY;
  if (IsMax(npt->stcRef)) return DSMCC_E_GENERIC;
  uint32_t raw[2] = {0, 0};
  DsmccPeer_GetSTC(raw);
  const Data33 stc = {raw[0] & 1u, raw[1]};
  Data33 now, ms;
  DsmUtil_Data33NPT(&stc, &npt->stcRef, &now, &npt->nptRef, npt->scaleNumerator, npt->scaleDenominator);
  DsmUtil_Data33Div90(&ms, &now);
  *nptMs = static_cast<int32_t>(ms.low);
  if (gDsmccGetNPTCnt == 100 || gDsmccGetNPTCnt == -1) {
    DSM_TRACE("GetNPT/ScaleNum:%d/ScaleDen:%d/out:%d/return:Success\n", npt->scaleNumerator, npt->scaleDenominator,
              static_cast<int>(*nptMs));
    TraceData33("--- STCr(NPTMsg)\n", npt->stcRef);
    TraceData33("--- NPTr(NPTMsg)\n", npt->nptRef);
    TraceData33("--- STCc\n", stc);
    TraceData33("--- NPTc\n", now);
    gDsmccGetNPTCnt = 0;
  } else {
    gDsmccGetNPTCnt++;
  }
  return 0;
}
