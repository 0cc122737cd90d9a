// PMT handling: the PMT filter of the tuned service with its time-out and its watch for a new
// version, and the analysis of the component list (with the PCR PID, the emergency information and
// the data carousel) compared with the previous PMT's.
//
// The SI table thread (arrival), the cyclic thread (time-out, pause, restart) and the selection
// task (start, stop, analysis) meet here under gSiAribPmtMut.
#include <atomic>
#include <cstring>

#include "base_internal.h"
#include "platform/bytes.h"

// Keeps the component list of the tuned service's program map table current. The filter cycles
// through wait, received, pause and wait again: an arriving section is stored and checked, the
// next tick stops the filter, and some ticks later it is opened again, so a change is found by
// polling. A section whose CRC differs from the last reported one is announced to the selection
// task, which parses the stored bytes, compares them with the previous list and sets change flags
// in gSiAribSecFlag. The start must come first, as it builds the filter that each restart reuses.
pthread_mutex_t gSiAribPmtMut = PTHREAD_MUTEX_INITIALIZER;
AribPmtContent gSiAribPmtContent;
AribPmtEwsInfo gSiAribPmtEwsInfo;

// Video PIDs of the last analysed PMT (the selection task's own).
uint32_t gCurrent_VideoPid_num = 0;

namespace {

const char kBaseSource[] = "src/corv_base_sec_pmt";

enum { kStop = 0, kWait = 1, kReceived = 2, kPause = 3 };
// Both limits are counted in calls of _si_Arib_PmtCycle: 51 without an accepted section report a
// time-out, 11 in the pause reopen the filter.
constexpr int32_t kPmtTimeout = 51;
constexpr int32_t kPmtRestart = 11;
// Stands for no CRC reported yet; storing it makes the next accepted section count as new even
// when its bytes did not change.
constexpr uint32_t kNoCrc = 0xFFFFFFFFu;

std::atomic<int> sSiAribPmtFilterState{kStop};
std::atomic<uint32_t> sSiAribPmtCrc{kNoCrc};
std::atomic<uint8_t> sSiAribPmtHasBml{0};
// 0xFFFF cannot be a real PID, which has 13 bits, so it marks that no PCR PID is known yet.
std::atomic<uint16_t> sSiAribPcrPid{0xFFFF};
// Written under gSiAribPmtMut; read also by the queries that the toolkit calls holding it.
std::atomic<uint8_t> sSiAribPmtReceived{0};
// Under gSiAribPmtMut:
int32_t sSiAribPmtTime = -1;
// The arrival fills it and the analysis parses it later, so the analysis sees the newest stored
// section, which may be newer than the one announced.
uint8_t sSiAribPmtSection[kBaseSectionBuffer];
uint32_t sSiAribPmtSize = 0;
AribPmtContent sSiAribPmtContentBk;
uint32_t gPre_VideoPid_num = 0;
BaseFilter sPmtFilter;

// Flag 0 tells of emergency information, 2 of an active component moved or gone, 7 of a difference
// in the component list.
void ClearFlags() { gSiAribSecFlag[0] = gSiAribSecFlag[2] = gSiAribSecFlag[7] = 0; }

int StartFilter(int32_t phy) { return Base_StartFilter(phy, SI_PMT, sPmtFilter); }

// The emergency information descriptor (0xFC): the first service only, its area codes bounded by
// the descriptor.
void DesCheckEws(plat::ByteReader d, AribPmtEwsInfo* ews, BasePmtParse* info) {
  if (d.remaining() < 4) {
    BASE_LOG(2, "no useful len=%d\n", static_cast<int>(d.remaining()));
    return;
  }
  ews->service_id = d.U16();
  const uint8_t flags = d.U8();
  // The byte gives a length in bytes and an area code takes two, so 6 means 3 areas.
  uint32_t count = d.U8() / 2u;
  ews->area_code_num = static_cast<uint8_t>(count);
  if (count == 0) return;
  if (count > ARIB_EWS_MAX_AREAS) count = ARIB_EWS_MAX_AREAS;
  // The count is held to the array size above and to the bytes present here, so the loop neither
  // writes nor reads past an end.
  if (count > d.remaining() / 2) {
    Base_LogOverflow();
    count = static_cast<uint32_t>(d.remaining() / 2);
  }
  ews->area_code_num = static_cast<uint8_t>(count);
  ews->start_end_flag = (flags >> 7) & 1;
  ews->signal_level = (flags >> 6) & 1;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t high = d.U8(), low = d.U8();
    ews->area_code[i] = static_cast<uint16_t>((high << 4) | (low >> 4));
  }
  info->ews = true;
}

// The descriptors of one elementary stream, applied to its component entry.
void DesCheckStream(plat::ByteReader es, uint16_t pid, bool full, AribPmtComponent* c) {
  Base_ForEachDescriptor(es, [&](uint8_t tag, plat::ByteReader d) {
    const size_t length = d.remaining();
    BASE_LOG(6, "PmtAnalize, es level, desctag=0x%x\n", tag);
    if (tag == 0x52 && length >= 1) {
      c->fPid = pid;
      c->fComponentTag = d.U8();
      BASE_LOG(6, "in PmtAnalize, pid=0x%x,componenttag=0x%x\n", pid, c->fComponentTag);
    } else if (full && tag == 0xC0 && length >= 3) {
      c->quality_level = d.U8() & 1;
      c->reference_PID = d.U16() & 0x1FFF;
    } else if (full && tag == 0xFD && length >= 2) {
      c->fdata_component_id = static_cast<uint8_t>(d.U16());
      size_t add = length - 2;
      if (add > ARIB_PMT_ADD_INFO) add = ARIB_PMT_ADD_INFO;
      c->fAddLength = static_cast<uint8_t>(add);
      d.Copy(c->additional_info, add);
    }
  });
}

// The default tag of the class of a tag that left the PMT.
uint8_t ClassTag(uint8_t tag) {
  // The tests run upward, so each one implies that the tag is above the range before. 0x12 gives
  // 0x10 and 0x84 gives 0x83; 0x80 and the tags from 0x87 up give 0xFF, meaning no default.
  if (tag < 0x10) return 0x00;
  if (tag <= 0x2F) return 0x10;
  if (tag <= 0x37) return 0x30;
  if (tag <= 0x3F) return 0x38;
  if (tag <= 0x7F) return 0x40;
  if (tag == 0x81 || tag == 0x82) return 0x81;
  if (tag == 0x83 || tag == 0x84) return 0x83;
  if (tag == 0x85 || tag == 0x86) return 0x85;
  return 0xFF;
}

int FindTag(const AribPmtContent& content, uint8_t tag) {
  for (int j = 0; j < content.fContentNum && j < ARIB_PMT_MAX_COMPONENTS; j++)
    if (content.components[j].fComponentTag == tag) return j;
  return -1;
}

// Marks what became of the active components of the previous PMT and whether the list changed;
// the caller holds gSiAribPmtMut.
void CompareWithPrevious(const AribPmtContent& old, AribPmtContent& now) {
  // The first pass looks only at components that were active, matching them by tag. Change state 1
  // means same PID, 2 another PID, 3 the default of a class whose active component vanished.
  for (int i = 0; i < old.fContentNum && i < ARIB_PMT_MAX_COMPONENTS; i++) {
    const AribPmtComponent& o = old.components[i];
    if (o.active != 1) continue;
    const int j = FindTag(now, o.fComponentTag);
    if (j >= 0) {
      AribPmtComponent& n = now.components[j];
      BASE_LOG(5, "PMT:Old0x%xTag New0x%x\n", o.fComponentTag, n.fComponentTag);
      BASE_LOG(5, "PMT:Old0x%xPid New0x%x\n", o.fPid, n.fPid);
      if (n.fPid == o.fPid) {
        // The active mark is carried over only here; with a changed PID the new entry is left
        // unmarked and flag 2 is raised.
        n.active = 1;
        n.fChangeState = 1;
      } else {
        n.fChangeState = 2;
        gSiAribSecFlag[2] = 1;
      }
      continue;
    }
    BASE_LOG(5, "PMT:Del Tag0x%x Pid%x\n", o.fComponentTag, o.fPid);
    gSiAribSecFlag[2] = 1;
    // If active tag 0x11 is gone, an entry with tag 0x10 is marked as its substitute; if 0x10
    // itself is gone, the search finds nothing and no entry is marked.
    const uint8_t replacement = ClassTag(o.fComponentTag);
    const int k = replacement == 0xFF ? -1 : FindTag(now, replacement);
    if (k >= 0) now.components[k].fChangeState = 3;
  }
  // Second pass, over active and inactive components alike. Equal counts are required before the
  // entries are compared by position, so the same streams in another order also raise flag 7.
  if (old.fContentNum != now.fContentNum) {
    BASE_LOG(5, "num=%d:%d\n", old.fContentNum, now.fContentNum);
    gSiAribSecFlag[7] = 1;
    return;
  }
  for (int i = 0; i < now.fContentNum && i < ARIB_PMT_MAX_COMPONENTS; i++) {
    const AribPmtComponent &o = old.components[i], &n = now.components[i];
    if (o.fComponentTag != n.fComponentTag || o.fPid != n.fPid) {
      BASE_LOG(5, "tag=0x%x:0x%x,pid=0x%x:0x%x\n", o.fComponentTag, n.fComponentTag, o.fPid, n.fPid);
      gSiAribSecFlag[7] = 1;
      return;
    }
  }
}

}  // namespace

bool Base_ParsePmt(const uint8_t* section, uint32_t size, bool full, AribPmtContent* content, AribPmtEwsInfo* ews,
                   BasePmtParse* info) {
  const uint32_t length = Base_SectionLength(section, size);
  // The fixed fields and the CRC take 13 bytes of section_length.
  if (length < 13 || length + 3 > size) {
    Base_LogOverflow();
    return false;
  }
  plat::ByteReader r(section, length + 3 - 4);  // the CRC is no stream data
  r.Seek(3);
  content->program_number = r.U16();
  const uint8_t version = (r.U8() >> 1) & 0x1F;
  r.Skip(2);
  info->pcr_pid = r.U16() & 0x1FFF;
  info->program_info_length = r.U16() & 0x0FFF;
  BASE_LOG(5, "Pmt programNo=0x%x, vers=%d,seclen=%d\n", content->program_number, version, static_cast<int>(length));
  BASE_LOG(5, "PmtAnalize, program info len=%d\n", info->program_info_length);
  plat::ByteReader program = r.Sub(info->program_info_length);
  if (!r.ok()) {
    Base_LogOverflow();
    return false;
  }
  Base_ForEachDescriptor(program, [&](uint8_t tag, plat::ByteReader d) {
    BASE_LOG(6, "program level, desctag=0x%x\n", tag);
    if (full && tag == 0xFC && ews) DesCheckEws(d, ews, info);
  });
  BASE_LOG(6, "PMT es total len=%d\n", static_cast<int>(r.remaining() + 4));
  content->fContentNum = 0;
  while (r.remaining() >= 5) {
    const uint8_t stream_type = r.U8();
    const uint16_t pid = r.U16() & 0x1FFF;
    const uint16_t es_length = r.U16() & 0x0FFF;
    plat::ByteReader es = r.Sub(es_length);
    // A stream reaching past the section is dropped, yet the ones before it are kept and the
    // function still returns true.
    if (!r.ok()) {
      Base_LogOverflow();
      break;
    }
    const int n = content->fContentNum;
    if (n >= ARIB_PMT_MAX_COMPONENTS) {
      BASE_LOG(2, full ? "PMT only support 32 enties!\n" : "buffer overflow\n");
      break;
    }
    // The slot is not cleared here, so the caller passes a cleared content; otherwise fields whose
    // descriptors are absent would keep old values.
    AribPmtComponent& c = content->components[n];
    if (es_length == 0) {
      BASE_LOG(6, "PMT, es_length=0!\n");
      c.fPid = pid;
      // Without descriptors there is no component tag to read, so MPEG video gets the default 0x00
      // and, below, AAC audio gets 0x10.
      if (stream_type == 0x01 || stream_type == 0x02) {
        c.fComponentTag = 0x00;
        BASE_LOG(6, "PMT,phychan=%d video pid=0x%x\n", Base_Sel().GetPhysicalChan(), pid);
      } else if (stream_type == 0x0F) {
        c.fComponentTag = 0x10;
      }
    }
    if (full) {
      if (stream_type == 0x01 || stream_type == 0x02) info->video_streams++;
      if (stream_type == 0x0D) info->has_bml = 1;
    }
    c.fStreamType = stream_type;
    content->fContentNum = static_cast<uint8_t>(n + 1);
    BASE_LOG(6, "PMT contentnum=%d,streamtype=0x%x,pid=0x%x\n\n", n + 1, stream_type, pid);
    DesCheckStream(es, pid, full, &c);
    BASE_LOG(7, "left data, i=%d\n", static_cast<int>(r.remaining() + 4));
  }
  return true;
}

int Base_PmtState() { return sSiAribPmtFilterState; }
int32_t Base_PmtTime() {
  BaseLock lock(&gSiAribPmtMut);
  return sSiAribPmtTime;
}

extern "C" {

int _si_Arib_PmtStart(uint16_t pid, uint16_t start_tag) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (phy < 0) {
    BASE_LOG(2, "PMT Start,chan fail!\n");
    return 0;
  }
  sSiAribPmtHasBml = 0;
  sSiAribPcrPid = 0xFFFF;
  gCurrent_VideoPid_num = 0;
  ClearFlags();
  sSiAribPmtCrc = kNoCrc;
  {
    BaseLock lock(&gSiAribPmtMut);
    sSiAribPmtReceived = 0;
    // An empty list tells the next analysis that there is nothing to compare with, so the first
    // PMT of a service raises no change flags.
    gSiAribPmtContent = AribPmtContent{};
    gSiAribPmtContent.start_tag = start_tag;
    gSiAribPmtEwsInfo = AribPmtEwsInfo{};
  }
  sPmtFilter = Base_SingleSectionFilter(pid, 0x02);
  const int result = StartFilter(phy);
  BaseLock lock(&gSiAribPmtMut);
  if (result != SI_OK) {
    BASE_LOG(2, "PMT Start Error(%lx)!!\n", static_cast<unsigned long>(result));
    sSiAribPmtTime = -1;
    sSiAribPmtFilterState = kStop;
    return 0;
  }
  sSiAribPmtTime = 0;
  sSiAribPmtFilterState = kWait;
  BASE_LOG(2, "PMT Start,Pid=0x%x!\n", pid);
  return 1;
}

int Si_Arib_NotifyPmtUpdate(int tabletype) {
  BASE_LOG(5, "PMT update In!\n");
  int32_t word = tabletype;
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX, &word);
  const AribSelectionHooks& sel = Base_Sel();
  const int32_t phy = sel.GetPhysicalChan();
  if (phy < 0) {
    BASE_LOG(2, "invalid phychan in PMT update!\n");
    return 0;
  }
  const int state = sSiAribPmtFilterState;
  // Only a waiting filter accepts a section; one delivered after the last was taken, or during the
  // pause, is ignored.
  if (state != kWait) {
    BASE_LOG(2, "Notice !!(state=%d)\n", state);
    return 0;
  }
  uint8_t head[16];
  uint32_t crc = 0;
  int version = 0;
  {
    BaseLock lock(&gSiAribPmtMut);
    uint32_t size = 0;
    const int result = Corv_Si_Arib_GetSectionData(phy, SI_PMT, 0, sSiAribPmtSection, sizeof sSiAribPmtSection, &size);
    if (result != SI_OK) {
      sSiAribPmtSize = 0;
      BASE_LOG(2, "get data PMT Error!!\n");
      return 0;
    }
    sSiAribPmtSize = size;
    // From here the filter is paused on the next tick and restarted later, whatever follows.
    sSiAribPmtFilterState = kReceived;
    const uint8_t* s = sSiAribPmtSection;
    const uint32_t length = Base_SectionLength(s, size);
    const uint16_t program = size >= 5 ? static_cast<uint16_t>((s[3] << 8) | s[4]) : 0;
    const uint16_t program_info = size >= 12 ? ((s[10] & 0x0F) << 8) | s[11] : 0;
    if (s[0] != 0x02) {
      BASE_LOG(2, "PMT Error Table ID=0x%x\n", s[0]);
      return 0;
    }
    if (program != sel.GetServiceId()) {
      BASE_LOG(2, "PMT Error Service ID=0x%x : 0x%x\n", program, sel.GetServiceId());
      return 0;
    }
    // The lower bound must be tested first: length is unsigned, and length - 13 would wrap for
    // smaller values. 1021 plus the three leading bytes makes a section of 1024.
    if (length < 13 || length > 1021 || length + 3 > size || program_info > length - 13) {
      BASE_LOG(2, "PMT Error len=%d,(%d)!!\n", static_cast<int>(length), program_info);
      return 0;
    }
    sSiAribPmtTime = 0;
    sSiAribPmtReceived = 1;
    // The length check guarantees at least 13 + 3 = 16 bytes, exactly what the message carries.
    std::memcpy(head, s, sizeof head);
    crc = Corv_Si_Arib_GetSectionCRC(s, size);
    version = (s[5] >> 1) & 0x1F;
  }
  const uint32_t old = sSiAribPmtCrc;
  if (crc == old) {
    BASE_LOG(6, "PMT same CRC\n");
    return 0;
  }
  // The CRC is kept only once the selection task was told (a lost message is sent again).
  if (Arib_SelMessageSend(MSGTYPE_SEL_PMT, head, sizeof head) != ARIB_SUCCESS) return 0;
  Base_PrintTick("PMT Ver(%d)\n", version);
  BASE_LOG(3, "PMT diff CRC=0x%lx:0x%lx\n", static_cast<unsigned long>(crc), static_cast<unsigned long>(old));
  sSiAribPmtCrc = crc;
  return 0;
}

void _si_Arib_PmtCycle(void) {
  uint8_t head[16] = {};
  int state;
  {
    // The decision is made under the mutex and acted on after its release, because the restart
    // takes the same mutex.
    BaseLock lock(&gSiAribPmtMut);
    if (sSiAribPmtTime < 0) {
      BASE_LOG(10, "sSiArib PmtTime <0\n");
      return;
    }
    state = sSiAribPmtFilterState;
    if (state == kStop) {
      BASE_LOG(10, "sSi AribPmtFilterState == SI ARIB_PMT _ST_STOP\n");
      return;
    }
    if (state != kReceived) {
      sSiAribPmtTime++;
      // The fifty-first tick reports once and disarms the counter, but the state stays at waiting:
      // a valid section arriving later is still accepted and sets the counter going again.
      // Forgetting the CRC lets it be announced even if unchanged.
      if (state == kWait && sSiAribPmtTime >= kPmtTimeout) {
        std::memcpy(head, sSiAribPmtSection, sizeof head);
        sSiAribPmtTime = -1;
        sSiAribPmtCrc = kNoCrc;
        sSiAribPmtReceived = 0;
      } else if (!(state == kPause && sSiAribPmtTime >= kPmtRestart)) {
        return;
      }
    }
  }
  if (state == kReceived) {
    // The pause keeps the counter: a late pause shortens the wait for the restart.
    const int result = Corv_Si_Arib_StopSecFilter(SI_PMT);
    {
      BaseLock lock(&gSiAribPmtMut);
      sSiAribPmtFilterState = kPause;
    }
    Base_PrintTick(result == SI_OK ? "PMT Stop OK(%lx)!!\n" : "PMT Stop Error(%lx)!!\n",
                   static_cast<unsigned long>(result));
  } else if (state == kWait) {
    Arib_SelMessageSend(MSGTYPE_SEL_PMT_TIMEOUT, head, sizeof head);
    BASE_LOG(2, "PMT timeout!\n");
  } else {
    _si_Arib_PmtReStart();
  }
}

int _si_Arib_PmtReStart(void) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (phy < 0) {
    BASE_LOG(2, "PMT reStart,chan fail=%d!\n", phy);
    return 0;
  }
  // The filter has no version condition, so the unchanged PMT passes again and is sorted out by
  // its CRC.
  const int result = StartFilter(phy);
  if (result != SI_OK) {
    // State and counter stay: the restart is tried again on the next tick.
    BASE_LOG(2, "rePMT Start Error(%lx)!!\n", static_cast<unsigned long>(result));
    return 0;
  }
  BaseLock lock(&gSiAribPmtMut);
  sSiAribPmtTime = 0;
  sSiAribPmtFilterState = kWait;
  BASE_LOG(5, "PMT Start OK(%lx)!!\n", static_cast<unsigned long>(result));
  return 1;
}

int _si_Arib_PmtStop(void) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  {
    BaseLock lock(&gSiAribPmtMut);
    // Overwrites the table id, so the stale section no longer looks like a PMT; a time-out before
    // the next arrival sends this byte in its head.
    sSiAribPmtSection[0] = 0xFF;
    sSiAribPmtTime = -1;
  }
  sSiAribPmtCrc = kNoCrc;
  ClearFlags();
  const int state = sSiAribPmtFilterState;
  // In the pause the cycle has already stopped the filter, and the negative counter set above
  // keeps it from being reopened.
  if (state != kWait && state != kReceived) {
    BASE_LOG(5, "sSiAribPmtFilterState=%d, No need PMT Stop(%ld)!\n", state, 0L);
    return 1;
  }
  const int result = Corv_Si_Arib_StopSecFilter(SI_PMT);
  {
    BaseLock lock(&gSiAribPmtMut);
    sSiAribPmtFilterState = kStop;
  }
  if (result != SI_OK) {
    BASE_LOG(2, "PMT Stop(%ld) NG!\n", static_cast<long>(result));
    return 0;
  }
  BASE_LOG(5, "PMT Stop(%ld) OK!\n", static_cast<long>(result));
  if (phy >= 0) Corv_Si_Arib_FlushSectionData(phy, SI_PMT);
  return 1;
}

int _si_Arib_PmtAnalize(void) {
  // The earlier video count must be saved before it is reset; the end of a multi-view event is
  // recognised from the two.
  gPre_VideoPid_num = gCurrent_VideoPid_num;
  gCurrent_VideoPid_num = 0;
  ClearFlags();
  uint8_t previous_components;
  {
    BaseLock lock(&gSiAribPmtMut);
    sSiAribPmtHasBml = 0;
    // The old list is saved before the clearing, and start_tag, which comes from the start and not
    // from a section, is carried over by hand.
    sSiAribPmtContentBk = gSiAribPmtContent;
    gSiAribPmtContent = AribPmtContent{};
    gSiAribPmtContent.start_tag = sSiAribPmtContentBk.start_tag;
    gSiAribPmtEwsInfo = AribPmtEwsInfo{};
    BasePmtParse info;
    if (Base_ParsePmt(sSiAribPmtSection, sSiAribPmtSize, true, &gSiAribPmtContent, &gSiAribPmtEwsInfo, &info)) {
      sSiAribPcrPid = info.pcr_pid;
      sSiAribPmtHasBml = info.has_bml;
      gCurrent_VideoPid_num = info.video_streams;
      if (info.ews) gSiAribSecFlag[0] = 1;
    }
    previous_components = sSiAribPmtContentBk.fContentNum;
    if (previous_components == 0) BASE_LOG(5, "init state, no need compare!\n");
    else CompareWithPrevious(sSiAribPmtContentBk, gSiAribPmtContent);
  }
  if (previous_components == 0) {
    // Going from 2 or more video streams to exactly 1, as in 3 to 1, counts as the end; 3 to 2
    // does not. The mutex is released by now, so a notified handler may take it.
    BASE_LOG(5, "sSiAribPmtContentBk.fContentNum == 0\n");
  } else if (gPre_VideoPid_num >= 2 && gCurrent_VideoPid_num == 1 && Base_Epg().IsMVEvent &&
             Base_Epg().IsMVEvent()) {
    // The multi-view event ended with its extra video streams.
    uint32_t data[2] = {0, 0};
    Corv_Arib_BaseNotify(TV_ARIB_NOTIFYEITMVEVENTEND_INDEX, data);
    if (Base_Epg().EitMV_ResetMVData) Base_Epg().EitMV_ResetMVData();
  }
  Base_PrintTick("PmtAnalize end!\n");
  return 1;
}

uint8_t _si_Arib_PmtChekRecieve(void) { return sSiAribPmtReceived; }

uint8_t _si_Arib_PmtCheckHasBMLData(void) {
  const uint8_t has = sSiAribPmtHasBml;
  BASE_LOG(5, "############Has BML DATA: %d\n", has);
  return has;
}

int _si_Arib_PmtStartPcr(void) {
  const uint16_t pid = sSiAribPcrPid;
  // Nothing is set until an analysis has found a PID; afterwards the return is 1 and the outcome
  // of the call is only logged.
  if (pid == 0xFFFF) return 0;
  const int result = Corv_Si_Arib_SetPCRPid(1, pid);
  Base_PrintTick("Pcr Start(%d)rtn=%ld\n", pid, static_cast<long>(result));
  return 1;
}

int _si_Arib_PmtGetData(uint8_t* buffer, uint32_t capacity, uint32_t* size) {
  if (size) *size = 0;
  if (!buffer || !size) return 0;
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (phy < 0) {
    BASE_LOG(2, "bad chan=%d\n", phy);
    return 0;
  }
  if (!_si_Arib_PmtChekRecieve()) {
    BASE_LOG(2, "no pmt get\n");
    return 0;
  }
  // Fetched from the section store into the caller's buffer, not from sSiAribPmtSection, so the
  // mutex is not needed here.
  if (Corv_Si_Arib_GetSectionData(phy, SI_PMT, 0, buffer, capacity, size) != SI_OK) {
    *size = 0;
    BASE_LOG(2, "get pmt data fail!\n");
    return 0;
  }
  BASE_LOG(5, "ok get pmt data, size=%d\n", static_cast<int>(*size));
  return 1;
}

}  // extern "C"
