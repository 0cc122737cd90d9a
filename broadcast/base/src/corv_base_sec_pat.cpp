// PAT handling: the PAT filter of the tuned stream with its time-out and its watch for a new
// version, the program list with the temporary services of the stream, and the stop of every table
// filter of the base library.
//
// Three threads meet here: the SI table thread (arrival), the cyclic thread (time-out, pause,
// restart) and the selection task (start, stop, analysis). gSiAribPatMut guards the counter, the
// received flag, the section and the three records.
#include <atomic>
#include <cstring>

#include "base_internal.h"
#include "platform/bytes.h"

pthread_mutex_t gSiAribPatMut = PTHREAD_MUTEX_INITIALIZER;
AribPatListData gSiAribPatListData;
AribPatSpecial gSiAribPatSpecial;
AribPatNewProgram gSiAribPatNewProgram;
uint8_t gSiAribSecFlag[8];

namespace {

const char kBaseSource[] = "src/corv_base_sec_pat";

enum { kStop = 0, kWait = 1, kReceived = 2, kPause = 3 };
constexpr int32_t kPatTimeout = 61;  // ticks without a PAT after a start
constexpr int32_t kPatRestart = 11;  // ticks between the pause and the restart
constexpr uint32_t kNoCrc = 0xFFFFFFFFu;

std::atomic<int> sSiAribPatFilterState{kStop};
std::atomic<uint32_t> sSiAribPatCrc{kNoCrc};
// Under gSiAribPatMut:
int32_t sSiAribPatTime = -1;
uint8_t sSiAribPatReceived = 0;
uint8_t sSiAribPatSection[kBaseSectionBuffer];
uint32_t sSiAribPatSize = 0;
AribPatListData sSiAribPatListDataBk;
// Written by the start on the selection task, read by the restart on the cyclic thread.
BaseFilter sPatFilter;

void BuildFilter() {
  sPatFilter = Base_SingleSectionFilter(0x0000, 0x00);
  // Besides: some bit of the length's high bits and of the version byte set.
  sPatFilter.pattern.notequalmask[1] = 0x7F;
  sPatFilter.pattern.notequalmask[5] = 0xFE;
}

int StartFilter(int32_t phy) { return Base_StartFilter(phy, SI_PAT, sPatFilter); }

// The physical channel of the current selection, or -1 ("bad PAT chan").
int32_t Channel(bool trace) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (trace) BASE_LOG(4, "Si_Arib_Start PAT(phy=%d)\n", phy);
  if (phy < 0) BASE_LOG(2, "bad PAT chan=%d\n", phy);
  return phy;
}

// Lists the programs of the stored PAT that are temporary services (service types 0xA1 to 0xA3);
// the caller holds gSiAribPatMut.
void _si_Arib_PatCheckSpacial() {
  const AribSelectionHooks& sel = Base_Sel();
  const uint32_t network = sel.GetOrginalNetwork();
  for (int i = 0; i < gSiAribPatListData.fnum; i++) {
    const uint16_t program = gSiAribPatListData.programs[i].program_number;
    uint16_t ch = 0, node = 0, type = 0;
    bool found = false;
    if (network == 3) {
      const ServiceListInfo* service = sel.FindServiceList(1, &program);
      if (service) {
        found = true;
        type = service->service_type;
        ch = service->chan_3digit_num;
        node = service->branch_num;
      }
    } else if (network == 1 || network == 2) {
      found = sel.SatLookupService(network, gSiAribPatListData.transport_stream_id, program, &type) == 0;
      ch = program;
    } else {
      BASE_LOG(2, "Unknown network type!!!\n");
      continue;
    }
    if (!found) {
      BASE_LOG(2, "Can not find service:%d\n", program);
      continue;
    }
    if (type < 0xA1 || type > 0xA3) continue;
    if (gSiAribPatSpecial.fnum >= ARIB_PAT_MAX_PROGRAMS) {
      BASE_LOG(2, "buffer overflow\n");
      break;
    }
    gSiAribPatSpecial.entries[gSiAribPatSpecial.fnum++] = AribPatSpecialEntry{ch, node, program, type};
    gSiAribSecFlag[5] = 1;
  }
}

// Lists the programs of the stored PAT that the previous one of the same transport stream did not
// list; after a PAT of another stream (or none) nothing is new. The caller holds gSiAribPatMut.
void _si_Arib_PatCheckNewProgram() {
  gSiAribPatNewProgram = AribPatNewProgram{};
  const AribPatListData& now = gSiAribPatListData;
  const AribPatListData& before = sSiAribPatListDataBk;
  if (before.fnum == 0 || before.transport_stream_id != now.transport_stream_id) return;
  for (int i = 0; i < now.fnum && i < ARIB_PAT_MAX_PROGRAMS; i++) {
    const uint16_t program = now.programs[i].program_number;
    bool listed = false;
    for (int k = 0; k < before.fnum && k < ARIB_PAT_MAX_PROGRAMS && !listed; k++)
      listed = before.programs[k].program_number == program;
    if (listed) continue;
    gSiAribPatNewProgram.program_numbers[gSiAribPatNewProgram.count++] = program;
    BASE_LOG(4, "new program 0x%x\n", program);
  }
}

}  // namespace

BaseFilter Base_SingleSectionFilter(uint32_t pid, uint8_t table_id) {
  BaseFilter f;
  f.desc = SiFilterSpec{pid, 15, 0, 1, 0, 0};
  std::memset(&f.pattern, 0, sizeof f.pattern);
  const struct {
    int byte;
    uint8_t value, equal;
  } match[] = {{0, table_id, 0xFF}, {1, 0x80, 0x80}, {5, 0x01, 0x01}, {6, 0x00, 0xFF}, {7, 0x00, 0xFF}};
  for (const auto& m : match) {
    f.pattern.pattern[m.byte] = m.value;
    f.pattern.equalmask[m.byte] = m.equal;
  }
  f.pattern.dontcare = 12;
  return f;
}

int Base_StartFilter(int32_t phy, int table_type, const BaseFilter& filter) {
  BaseFilter copy = filter;
  return Corv_Si_Arib_StartSecFilter(phy, table_type, &copy.desc, &copy.pattern);
}

void Base_LogOverflow() { BASE_LOG(2, "buffer overflow\n"); }

uint32_t Base_SectionLength(const uint8_t* section, uint32_t size) {
  if (!section || size < 3) return 0;
  return ((section[1] & 0x0Fu) << 8) | section[2];
}

bool Base_ParsePat(const uint8_t* section, uint32_t size, AribPatListData* out) {
  const uint32_t length = Base_SectionLength(section, size);
  if (length < 9 || length + 3 > size) {
    Base_LogOverflow();
    return false;
  }
  plat::ByteReader r(section, length + 3);
  r.Seek(3);
  out->transport_stream_id = r.U16();
  r.Seek(8);
  plat::ByteReader loop = r.Sub(length - 9);
  out->fnum = 0;
  while (loop.remaining() >= 4) {
    const uint16_t program = loop.U16();
    const uint16_t pid = loop.U16() & 0x1FFF;
    if (program == 0) {
      out->network_PID = pid;
      BASE_LOG(5, "fServiceId=0,fProgramMapPID=0x%x\n", pid);
      continue;
    }
    if (out->fnum >= ARIB_PAT_MAX_PROGRAMS) {
      BASE_LOG(4, "more than %d programs, the rest ignored\n", ARIB_PAT_MAX_PROGRAMS);
      break;
    }
    out->programs[out->fnum++] = AribPatProgram{program, pid};
    BASE_LOG(5, "fServiceId=0x%x,fProgramMapPID=0x%x\n", program, pid);
  }
  return true;
}

int Base_PatState() { return sSiAribPatFilterState; }
int32_t Base_PatTime() {
  BaseLock lock(&gSiAribPatMut);
  return sSiAribPatTime;
}

extern "C" {

int _si_Arib_PatStart(void) {
  const int32_t phy = Channel(true);
  if (phy < 0) return 0;
  {
    BaseLock lock(&gSiAribPatMut);
    sSiAribPatReceived = 0;
  }
  gSiAribSecFlag[5] = 0;
  sSiAribPatCrc = kNoCrc;
  BuildFilter();
  sSiAribPatFilterState = kWait;
  const int result = StartFilter(phy);
  Base_PrintTick("PAT start ret(%ld)\n", static_cast<long>(result));
  BaseLock lock(&gSiAribPatMut);
  if (result == SI_OK) {
    sSiAribPatFilterState = kWait;
    sSiAribPatTime = 0;
    return 1;
  }
  sSiAribPatFilterState = kStop;
  sSiAribPatTime = -1;
  BASE_LOG(2, "fail PAT start!\n");
  return 0;
}

int Si_Arib_NotifyPatUpdate(int tabletype) {
  BASE_LOG(5, "PAT come! \n");
  const AribSelectionHooks& sel = Base_Sel();
  const int32_t phy = sel.GetPhysicalChan();
  if (phy < 0) {
    BASE_LOG(2, "PAT Error chan\n");
    return 0;
  }
  int32_t word = tabletype;
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX, &word);
  const int state = sSiAribPatFilterState;
  if (state != kWait) {
    BASE_LOG(2, "base PAT is stopped, state=%d\n", state);
    return 0;
  }
  uint8_t head[16];
  uint32_t crc = 0;
  int version = 0;
  bool other_ts = false;
  {
    BaseLock lock(&gSiAribPatMut);
    sSiAribPatTime = 0;
    sSiAribPatReceived = 0;
    uint32_t size = 0;
    const int result = Corv_Si_Arib_GetSectionData(phy, SI_PAT, 0, sSiAribPatSection, sizeof sSiAribPatSection, &size);
    if (result != SI_OK) {
      sSiAribPatSize = 0;
      BASE_LOG(2, "PAT Error ret=%ld\n", static_cast<long>(result));
      return 0;
    }
    sSiAribPatSize = size;
    const uint32_t length = Base_SectionLength(sSiAribPatSection, size);
    if (length < 13 || length > 1021 || length + 3 > size) {
      BASE_LOG(2, "PAT Error Len=%d\n", static_cast<int>(length));
      sSiAribPatFilterState = kReceived;
      return 0;
    }
    const uint16_t tsid = static_cast<uint16_t>((sSiAribPatSection[3] << 8) | sSiAribPatSection[4]);
    if (sel.GetOrginalNetwork() != 3 && tsid != sel.GetBsCsTsid()) {
      BASE_LOG(2, "Passed PAT[tsid=0x%x], tune_tsid =0x%x\n", tsid, sel.GetBsCsTsid());
      other_ts = true;
    } else {
      sSiAribPatReceived = 1;
      sSiAribPatFilterState = kReceived;
      std::memcpy(head, sSiAribPatSection, sizeof head);
      crc = Corv_Si_Arib_GetSectionCRC(sSiAribPatSection, size);
      version = (sSiAribPatSection[5] >> 1) & 0x1F;
    }
  }
  if (other_ts) {
    // Another TS of the satellite transponder: only the tuned one is taken; watch again at once.
    _si_Arib_PatPause();
    _si_Arib_PatReStart();
    return 0;
  }
  const uint32_t old = sSiAribPatCrc;
  if (crc == old) return 0;
  // The CRC is kept only once the selection task was told, so a lost message is sent again with
  // the next arrival.
  if (Arib_SelMessageSend(MSGTYPE_SEL_PAT, head, sizeof head) != ARIB_SUCCESS) return 0;
  BASE_LOG(5, "PAT recieve size=%d,ver=%d\n", static_cast<int>(sizeof head), version);
  BASE_LOG(3, "PAT recieve diff crc=0x%lx:0x%lx\n", static_cast<unsigned long>(crc), static_cast<unsigned long>(old));
  sSiAribPatCrc = crc;
  return 0;
}

void _si_Arib_PatCycle(void) {
  uint8_t head[16] = {};
  int state;
  {
    BaseLock lock(&gSiAribPatMut);
    if (sSiAribPatTime < 0) {
      BASE_LOG(10, "sSiAribPat Time < 0 \n");
      return;
    }
    state = sSiAribPatFilterState;
    if (state == kStop) {
      BASE_LOG(10, "sSiAribPat FilterState == SIARIB_PAT_ST_ STOP \n");
      return;
    }
    if (state != kReceived) {
      sSiAribPatTime++;
      BASE_LOG(10, "PAT time countup(%ld)\n", static_cast<long>(sSiAribPatTime));
      if (state == kWait && sSiAribPatTime >= kPatTimeout) {
        std::memcpy(head, sSiAribPatSection, sizeof head);
        sSiAribPatTime = -1;
      } else if (!(state == kPause && sSiAribPatTime >= kPatRestart)) {
        return;
      }
    }
  }
  switch (state) {
    case kReceived: _si_Arib_PatPause(); break;
    case kWait:
      Arib_SelMessageSend(MSGTYPE_SEL_PAT_TIMEOUT, head, sizeof head);
      BASE_LOG(2, "PAT timeout!\n");
      break;
    case kPause: _si_Arib_PatReStart(); break;
    default: break;
  }
}

int _si_Arib_PatPause(void) {
  {
    BaseLock lock(&gSiAribPatMut);
    sSiAribPatTime = 0;
  }
  const int result = Corv_Si_Arib_StopSecFilter(SI_PAT);
  sSiAribPatFilterState = kPause;
  BASE_LOG(5, "PAT Pause(%ld), sSiAribPatFilterState: %d\n", static_cast<long>(result), kPause);
  return result == SI_OK;
}

int _si_Arib_PatReStart(void) {
  const int32_t phy = Channel(false);
  if (phy < 0) return 0;
  const int result = StartFilter(phy);
  BaseLock lock(&gSiAribPatMut);
  if (result == SI_OK) {
    sSiAribPatFilterState = kWait;
    sSiAribPatTime = 0;
    return 1;
  }
  sSiAribPatTime = -1;
  BASE_LOG(2, "PAT restart ret=%ld\n, return sSiAribPatFilterState:%d", static_cast<long>(result),
           sSiAribPatFilterState.load());
  return 0;
}

int _si_Arib_PatStop(void) {
  const int32_t phy = Channel(true);
  if (phy < 0) return 0;
  {
    BaseLock lock(&gSiAribPatMut);
    sSiAribPatSection[0] = 0xFF;
    sSiAribPatTime = -1;
    sSiAribPatCrc = kNoCrc;
    gSiAribSecFlag[5] = 0;
    sSiAribPatReceived = 0;
    gSiAribPatNewProgram = AribPatNewProgram{};
  }
  const int state = sSiAribPatFilterState;
  if (state == kStop) {
    BASE_LOG(5, "sSiAribPatFilterState=%d, No need PAT Stop(%ld)!\n", state, 0L);
    return 1;
  }
  const int result = Corv_Si_Arib_StopSecFilter(SI_PAT);
  Corv_Si_Arib_FlushSectionData(phy, SI_PAT);
  BASE_LOG(5, "Flush PAT talbe\n");
  sSiAribPatFilterState = kStop;
  if (result != SI_OK) {
    BASE_LOG(2, "PAT Stop(%ld) NG!\n", static_cast<long>(result));
    return 0;
  }
  BASE_LOG(5, "PAT Stop(%ld) OK!\n", static_cast<long>(result));
  return 1;
}

int _si_Arib_PatAnalize(void) {
  bool news = false;
  {
    BaseLock lock(&gSiAribPatMut);
    if (!sSiAribPatReceived) {
      BASE_LOG(2, "receive PAT error\n");
      return 0;
    }
    gSiAribSecFlag[5] = 0;
    gSiAribPatSpecial = AribPatSpecial{};
    gSiAribPatNewProgram = AribPatNewProgram{};
    sSiAribPatListDataBk = gSiAribPatListData;
    gSiAribPatListData = AribPatListData{};
    if (!Base_ParsePat(sSiAribPatSection, sSiAribPatSize, &gSiAribPatListData)) return 0;
    BASE_LOG(4, "current PAT TSId=0x%x, version=%d, len=%d\n", gSiAribPatListData.transport_stream_id,
             (sSiAribPatSection[5] >> 1) & 0x1F, static_cast<int>(Base_SectionLength(sSiAribPatSection, sSiAribPatSize)));
    _si_Arib_PatCheckSpacial();
    _si_Arib_PatCheckNewProgram();
    news = gSiAribPatNewProgram.count > 0;
    BASE_LOG(4, "entry=%d\n", gSiAribPatListData.fnum);
  }
  // Told without the PAT mutex: the toolkit's handler reads the list under it.
  if (news) Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_NEW_PROGRAM_INDEX, nullptr);
  return 1;
}

uint8_t _si_Arib_PatChekRecieve(void) {
  BaseLock lock(&gSiAribPatMut);
  return sSiAribPatReceived;
}

int _si_Arib_CurChanISActiveTempService(void) {
  const uint16_t service = Base_Sel().GetServiceId();
  AribPatSpecial copy;
  {
    BaseLock lock(&gSiAribPatMut);
    copy = gSiAribPatSpecial;
  }
  for (int i = 0; i < copy.fnum && i < ARIB_PAT_MAX_PROGRAMS; i++)
    if (copy.entries[i].service_id == service) return 1;
  return 0;
}

int _si_Arib_SecAllStop(void) {
  BASE_LOG(4, "In!\n");
  std::memset(gSiAribSecFlag, 0, sizeof gSiAribSecFlag);
  // The stops in their fixed order: PAT, NIT, PMT, EIT, CDT, TOT, BIT, SDT, NBIT, other-program
  // PMT, other-TS SDT, LDT; a failure is logged and the sequence goes on. The SDTT is not stopped.
  if (!_si_Arib_PatStop()) BASE_LOG(2, "_PatStop NG!!\n");
  if (!_si_Arib_NitStop()) BASE_LOG(2, "NitStop NG!!\n");
  if (!_si_Arib_PmtStop()) BASE_LOG(2, "PmtStop NG!!\n");
  if (Base_Epg().EitStop && !Base_Epg().EitStop()) BASE_LOG(2, "EitStop NG!!\n");
  if (!_si_Arib_CdtStop()) BASE_LOG(2, "CdtStop NG!!\n");
  if (!_si_Arib_TotStop()) BASE_LOG(2, "_si_Arib_TotStop NG!!\n");
  if (!_si_Arib_BitStop()) BASE_LOG(2, "BitStop NG!!\n");
  if (!_si_Arib_SdtStop()) BASE_LOG(2, "SdtStop NG!!\n");
  if (!_si_Arib_NBitStop()) BASE_LOG(2, "NBitStop NG!!\n");
  Corv_Si_Arib_OpmtStop();
  if (!_si_Arib_SdtStopOSdt()) BASE_LOG(2, "OSdtStop NG!!\n");
  if (_si_Arib_LdtStop() != 0) BASE_LOG(2, "LdtStop NG!!\n");
  return 1;
}

}  // extern "C"
