// EPG collection tunes: the requests that start a collection of the programme guide over the
// terrestrial network or BS/CS, the step operations through which the EPG engine has the next
// transport stream tuned, the filters of an EPG tune, the completion and cancel messages, and the
// EIT filtering the toolkit starts and stops.
#include <cstring>
#include <initializer_list>

#include "select_internal.h"
#include "select_neighbours.h"

namespace {

// Begins a guide collection and moves it from one transport stream to the next. A request handler
// chooses the network and passes control to the _prgArib_ engine; each step function then tunes
// one stream, leaves the following one in gSelMngInfo.u.epg.fNextService and says through *more
// whether there is one. The handlers share gSelMngInfo: fTuneType tells whether a collection is
// running, and the bits of fSelFlag tell which filters are on. A request in a later state first
// cancels what is running, then resets the record, then starts as from the initial state.
const char kSelSource[] = "src/corv_base_select_epgtune";

constexpr uint16_t kEpgTuneFlags = 0x20A1;  // PAT, NIT, TOT and the EPG-tune mark
// This bit and kFlagLdt are set and cleared together, because filter kind 4 starts the LDT along
// with the schedule of other streams.
constexpr uint16_t kFlagEitSchOther = 0x0800;
constexpr uint16_t kFlagLdt = 0x4000;
constexpr uint8_t kEitPf = 0x4E;
constexpr uint8_t kEitSchedule = 0x50;

// Per network (BS, CS) the record of the TS being visited and of the next one.
ServiceListInfo sBsScratch[2];
ServiceListInfo sCsScratch[2];

void LogStartTime(const char* what) {
  AribDateTime t = {};
  getSystemTime(&t);
  SEL_LOG(1, "%s start time %04d/%02d/%02d %02d:%02d:%02d\n", what, t.year, t.month, t.day, t.hour, t.min, t.sec);
}

// Each step begins as a fresh tune: filter bits and the SDT and TOT marks of the previous stream
// are dropped, so schedule filtering waits for the new stream's tables. fNextService is left alone
// because _selArib_SiTuneChan reads it right after this call.
void ResetForStep() {
  gSelMngInfo.fTuneType = SEL_KIND_EPG;
  Sel_SetState(SEL_STAT_TUNE);
  gSelMngInfo.fSelFlag = 0;
  gSelMngInfo.u.epg.fEpgTblFlag = 0;
  bScanCl = 0;
}

// The record is cleared first, so fields the satellite table does not supply are zero. It must be
// one of the static scratch records, since fCurService and fNextService go on pointing at them
// after the step returns.
void FillScratch(ServiceListInfo* r, const AribSatServiceEntry& s) {
  std::memset(r, 0, sizeof *r);
  r->ts_id = s.transport_stream_id;
  r->chan_physical_num = s.physical_channel;
  r->service_id = s.service_id;
  r->chan_3digit_num = s.service_id;
  r->service_type = s.service_type;
  r->original_network_id = s.network_id;
}

// One flag that is not exactly 1 makes the service incomplete, and with it the whole TS in the
// search of SatStep.
bool ScheduleComplete(const EpgServiceFlags& f) {
  return f.AllEitSchBas50_flg == 1 && f.AllEitSchBas51_flg == 1 && f.AllEitSchExt58_flg == 1 && f.AllEitSchExt59_flg == 1;
}

// What differs between the BS and the CS collection.
struct SatCollection {
  AribSatServiceEntry* services;
  // Runs parallel to services: flags[i] holds the schedule state of services[i].
  EpgServiceFlags* flags;
  uint32_t* num;
  // Position in the table, kept between calls; a step resumes from it.
  uint32_t* count;
  ServiceListInfo* scratch;  // [0] visited, [1] next
  bool skip_many;            // BS: any number of complete TSs; CS: at most one
  const char* name;
};

// One step of a BS or CS collection: tunes the TS of the entry being visited and names the next TS
// whose schedule is not yet complete. Every index stays below the table's 200 entries.
uint32_t SatStep(const SatCollection& c, uint8_t* more) {
  ResetForStep();
  const uint32_t num = *c.num < EPG_COLLECT_SERVICES ? *c.num : EPG_COLLECT_SERVICES;
  // A count of 200 or more becomes 199, which keeps services[visit] inside the table; the search
  // then gets e = 200 and ends the collection.
  if (*c.count >= EPG_COLLECT_SERVICES) *c.count = EPG_COLLECT_SERVICES - 1;
  // *more == 0 on entry means a first step, which tunes entry 0. The search below still starts
  // from *c.count, so a first step relies on the count being 0 already.
  const uint32_t visit = (*more == 0 || !gSelMngInfo.fCurService) ? 0 : *c.count;
  FillScratch(&c.scratch[0], c.services[visit]);
  Sel_SetCurrent(&c.scratch[0]);
  const ServiceListInfo& cur_rec = c.scratch[0];
  const int tuned = _selArib_TuningChannel(SEL_KIND_EPG, cur_rec.chan_physical_num, cur_rec.ts_id, 1);
  uint32_t result = 0;
  // A failed tune does not end the step: the next TS is still looked up, so the collection can go
  // on past a dead channel, and the caller learns of the failure from the result 1.
  if (tuned != ARIB_SEL_SUCCESS) {
    SEL_LOG(2, "Tuning channel wrong\n");
    result = 1;
  }

  uint16_t cur = cur_rec.ts_id;
  for (;;) {
    // e is the candidate after the last entry dealt with. With TS ids A, A, B and count 0, entry 1
    // is still A and the count becomes 1; entry 2 is B, and if its schedule is incomplete the
    // count becomes 2 and B is the next TS.
    const uint32_t e = *c.count + 1;
    if (*c.count >= num || e >= EPG_COLLECT_SERVICES) {
      SEL_LOG(2, "Reach end,Max %s count %ld!\n", c.name, static_cast<long>(*c.count));
      *more = 0;
      return result;
    }
    const AribSatServiceEntry& entry = c.services[e];
    if (entry.transport_stream_id == cur) {
      (*c.count)++;
      SEL_LOG(4, "Same ts_id:0x%x,Service id:0x%x\n", entry.transport_stream_id, entry.service_id);
      continue;
    }
    // Service id 0 marks the end of the filled entries. The next record is zeroed but still
    // pointed at, so fNextService is not null after the last TS.
    if (entry.service_id == 0) {
      SEL_LOG(2, "This is last ts:0x%x\n", cur);
      *more = 0;
      (*c.count)++;
      std::memset(&c.scratch[1], 0, sizeof c.scratch[1]);
      gSelMngInfo.u.epg.fNextService = &c.scratch[1];
      return result;
    }
    // The services of e's TS whose schedule is complete.
    uint32_t next = e;
    bool ts_complete = false;
    // Relies on the services of one TS being adjacent. If entries 4 and 5 form the TS and both are
    // complete, next becomes 6; if entry 5 is incomplete, the loop breaks and next stays 4, so the
    // TS is visited.
    for (uint32_t i = e; i < EPG_COLLECT_SERVICES && c.services[i].transport_stream_id == entry.transport_stream_id; i++) {
      if (!ScheduleComplete(c.flags[i])) break;
      Corv_Si_Arib_PrintEitFlag(c.services[i].service_id);
      Corv_Si_Arib_DupPrintEitFlag(c.services[i].service_id);
      SEL_LOG(3, "service 0x%x sch complete\n", c.services[i].service_id);
      if (i + 1 >= EPG_COLLECT_SERVICES || c.services[i + 1].transport_stream_id != entry.transport_stream_id) {
        ts_complete = true;
        next = i + 1;
        break;
      }
    }
    if (ts_complete) {
      if (c.skip_many) {
        // Go on after the complete TS: its last entry becomes the visited one, so the TS after it
        // is examined in turn.
        *c.count = next - 1;
        cur = entry.transport_stream_id;
        SEL_LOG(3, "##Ignore tsid:0x%x\n", entry.transport_stream_id);
        continue;
      }
      // CS: the TS right after the complete one is next, as it stands.
      *c.count = next - 1;
      // next can be 200 here, but num is at most 200, so the first test is then true and
      // services[next] is not read beyond the table.
      if (next >= num || c.services[next].service_id == 0) {
        SEL_LOG(2, "This is last ts:0x%x\n", entry.transport_stream_id);
        *more = 0;
        (*c.count)++;
        std::memset(&c.scratch[1], 0, sizeof c.scratch[1]);
        gSelMngInfo.u.epg.fNextService = &c.scratch[1];
        return result;
      }
    }
    *c.count = next;
    // The count now equals next, so the following call, entered with *more still 1, reads this
    // same entry again from the table into scratch[0].
    FillScratch(&c.scratch[1], c.services[next]);
    gSelMngInfo.u.epg.fNextService = &c.scratch[1];
    *more = 1;
    SEL_LOG(2, "next tune channel ---> phy_chan:%d, ts_id:%#x\n", c.scratch[1].chan_physical_num,
            c.scratch[1].ts_id);
    return result;
  }
}

// Both collections run through SatStep, each with its own tables, counter and scratch pair, so
// progress in one leaves the other's position untouched.
const SatCollection kBs = {Epg_BSservice, bs_sch_service_flg, &epg_bs_num, &epg_bs_count, sBsScratch, true, "Bs"};
const SatCollection kCs = {Epg_CSservice, cs_sch_service_flg, &epg_cs_num, &epg_cs_count, sCsScratch, false, "Cs"};

// Only network 0 starts a collection here, under original network 3. For BS and CS just the
// network is set; their collection starts in _selArib_InitBSCSEpgTune.
void StartEpgTune() {
  bScanCl = 0;
  int network = 0;
  Corv_Si_Arib_GetAribDigitalType(&network);
  switch (network) {
    case 0:
      _selArib_SetOrginalNetwork(3);
      LogStartTime("EPG tune");
      Corv_Si_Arib_CreateFlaglist();
      _prgArib_AllEpgTune();
      break;
    case 1:
      _selArib_SetOrginalNetwork(1);
      SEL_LOG(2, "BS EPG tune\n");
      break;
    case 2:
      _selArib_SetOrginalNetwork(2);
      SEL_LOG(2, "CS EPG tune\n");
      break;
    default: SEL_LOG(2, "EPG tune on network %d ignored\n", network); break;
  }
}

}  // namespace

extern "C" {

// ------------------------------------------------------------------ requests

void _selArib_InitStatEpgTune(uint8_t, uint8_t*) { StartEpgTune(); }

// The cancel has to come before the reset, because it acts only while fTuneType still says EPG and
// a current service is set.
void _selArib_TuneStatEpgTune(uint8_t type, uint8_t* payload) {
  _selArib_SiTuneCancel();
  _selArib_SelMngInfoInit(0);
  _selArib_InitStatEpgTune(type, payload);
}

void _selArib_FinStatEpgTune(uint8_t type, uint8_t* payload) {
  _selArib_DownloadCancel();
  _selArib_TuneStatEpgTune(type, payload);
}

void _selArib_InitBSCSEpgTune(uint8_t, uint8_t*) {
  int network = 0;
  Corv_Si_Arib_GetAribDigitalType(&network);
  // A continued tune (pContinue_tune equal to 1) keeps the EIT status gathered so far. The CS
  // branch sets the mark back to 0, so it serves one CS request; the BS branch leaves it as it is.
  if (pContinue_tune != 1) _prgArib_InitEitStatus();
  if (network == 1) {
    LogStartTime("BS EPG tune");
    _selArib_SetOrginalNetwork(1);
    _prgArib_BSClearEpgTuneStatus();
    Corv_Si_Arib_CreateFlaglist();
    _prgArib_BSAllEpgTune();
    return;
  }
  if (network == 2) {
    _selArib_SetOrginalNetwork(2);
    pContinue_tune = 0;
    LogStartTime("CS EPG tune");
    _prgArib_CSClearEpgTuneStatus();
    Corv_Si_Arib_CreateFlaglist();
    _prgArib_CSAllEpgTune();
    return;
  }
  // Any other network ends the request as failed: the record is reset, a completion for table 0x50
  // is sent, the four schedule filter types are stopped and the end of tuning is notified with
  // code 1.
  gSelMngInfo.fTuneType = SEL_KIND_EPG;
  Sel_SetState(SEL_STAT_TUNE);
  gSelMngInfo.fSelFlag = 0;
  gSelMngInfo.u.epg.fEpgTblFlag = 0;
  bScanCl = 0;
  _selArib_SelMngInfoInit(1);
  SEL_LOG(1, "EIT:AllEpgTune is failed(error)\n");
  const uint8_t table = kEitSchedule;
  if (_selArib_MessageSend(MSGTYPE_SEL_EIT_COMPLETE, &table, 1) != ARIB_SUCCESS) SEL_LOG(2, "EIT:MessageSend fail\n");
  for (int type : {15, 16, 18, 19}) Corv_Si_Arib_StopEitSchFilter(type);
  Sel_Notify(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX, 1, 0);
  SEL_LOG(1, "Fail NormalTune.\n");
}

void _selArib_TuneStatBSCSEpgTune(uint8_t type, uint8_t* payload) {
  _selArib_SiTuneCancel();
  // The channel is read before the reset and stored after it, so the reset cannot lose it. A
  // result of zero or below is stored as 0, meaning no previous channel.
  const int32_t chan = _selArib_GetPhysicalChan();
  _selArib_SelMngInfoInit(0);
  gSelMngInfo.u.normal.fPrevPhyChan = chan > 0 ? static_cast<uint8_t>(chan) : 0;
  _selArib_InitBSCSEpgTune(type, payload);
}

void _selArib_FinStatBSCSEpgTune(uint8_t type, uint8_t* payload) {
  _selArib_DownloadCancel();
  _selArib_TuneStatBSCSEpgTune(type, payload);
}

// ------------------------------------------------------------------ steps

uint32_t _selArib_SiTuneChan(uint8_t* more) {
  ResetForStep();
  ServiceListInfo* cur = nullptr;
  // Resuming needs both pointers; if either is null the walk starts again at the first record of
  // gServiceList, whatever *more says.
  if (*more != 0 && gSelMngInfo.fCurService && gSelMngInfo.u.epg.fNextService) {
    cur = gSelMngInfo.u.epg.fNextService;
    SEL_LOG(2, "Continue,ts id is 0x%x (phy_chan:%d, service_id:%#x)\n", cur->ts_id, cur->chan_physical_num,
            cur->service_id);
  } else {
    if (!gServiceList || Sel_Capacity() == 0 || gServiceList[0].service_type == ARIB_SERVICE_UNUSED) {
      SEL_LOG(2, "service list is empty\n");
      *more = 0;
      return 1;
    }
    cur = &gServiceList[0];
    SEL_LOG(2, "First,ts id is 0x%x (phy_chan:%d, service_id:%#x)\n", cur->ts_id, cur->chan_physical_num,
            cur->service_id);
  }
  Sel_SetCurrent(cur);
  // Here the physical channel alone selects the stream, while the satellite steps pass a TS id as
  // well.
  const int tuned = _selArib_TuningChannel(SEL_KIND_EPG, cur->chan_physical_num, SEL_NO_TSID, 1);

  ServiceListInfo* next = nullptr;
  const uint32_t capacity = Sel_Capacity();
  // cur has to point into gServiceList for the subtraction to give its index. With TS ids 10, 10,
  // 11 and cur at index 0, index 2 is chosen; an unused record ends the list.
  for (size_t i = static_cast<size_t>(cur - gServiceList) + 1; i < capacity; i++) {
    if (gServiceList[i].service_type == ARIB_SERVICE_UNUSED) break;
    if (gServiceList[i].ts_id != cur->ts_id) {
      next = &gServiceList[i];
      break;
    }
  }
  if (next) {
    gSelMngInfo.u.epg.fNextService = next;
    *more = 1;
    SEL_LOG(2, "next tune channel ---> phy_chan:%d, ts_id:%#x\n", next->chan_physical_num, next->ts_id);
  } else {
    *more = 0;
    SEL_LOG(2, "next tune channel ---> none !!\n");
  }
  return tuned == ARIB_SEL_SUCCESS ? 0 : 1;
}

uint32_t _selArib_SiBSTuneChan(uint8_t* more) { return SatStep(kBs, more); }
uint32_t _selArib_SiCSTuneChan(uint8_t* more) { return SatStep(kCs, more); }

int _selArib_EpgTuneFilter(uint8_t, uint16_t) {
  if (gSelMngInfo.fTuneType != SEL_KIND_EPG) return ARIB_SEL_FAIL;
  if (!_si_Arib_PatStart() || !_si_Arib_NitStart(0) || !_si_Arib_TotStart()) return ARIB_SEL_FAIL;
  // The bits are recorded only when all three filters have started.
  gSelMngInfo.fSelFlag |= kEpgTuneFlags;
  return ARIB_SEL_SUCCESS;
}

// ------------------------------------------------------------------ completion, filtering, cancel

void _selArib_ComStatEitDBComplete(uint8_t, uint8_t* payload) {
  const uint8_t table = payload[0];
  const uint16_t flags = gSelMngInfo.fSelFlag;
  // A completion counts if the filter of its own table is on, or for either table during an EPG
  // tune. Otherwise it is a late message from a filter already stopped.
  if ((table == kEitPf && (flags & SEL_FLAG_EIT_PF)) || (table == kEitSchedule && (flags & SEL_FLAG_EIT_SCH)) ||
      gSelMngInfo.fTuneType == SEL_KIND_EPG) {
    _prgArib_EpgCollectJudge(table);
    return;
  }
  SEL_LOG(4, "recieve closs event !! EIT update ignore.\n");
}

void _selArib_ComStatEitFiltering(uint8_t, uint8_t* payload) {
  Sel_Notify(TV_ARIB_NOTIFY_EIT_FILTERING_INDEX, payload[0], 1);
}

// The first payload byte is the filter kind, 1 to 4, with the same numbering as in
// _selArib_ComStatEitFilterStop. Other values change nothing.
void _selArib_FinStatEitFiltering(uint8_t, uint8_t* payload) {
  switch (payload[0]) {
    case 1:
      SEL_LOG(2, "start SEL_EIT_PF_FILTER filter \n");
      _prgArib_EitpfFiltering();
      gSelMngInfo.fSelFlag |= SEL_FLAG_EIT_PF;
      break;
    case 2:
      SEL_LOG(2, "start SEL_EIT_SCH_FILTER filter \n");
      _prgArib_EitSchFiltering();
      gSelMngInfo.fSelFlag |= SEL_FLAG_EIT_SCH;
      break;
    case 3:
      SEL_LOG(2, "start SEL_EIT_PF_FILTER_OTHER filter \n");
      _prgArib_EitOtherpfFiltering();
      gSelMngInfo.fSelFlag |= SEL_FLAG_EIT_PF_OTHER;
      break;
    case 4:
      SEL_LOG(2, "start SEL_EIT_SCH_FILTER_OTHER filter \n");
      _prgArib_EitOtherSchFiltering();
      _si_Arib_LdtStart();
      gSelMngInfo.fSelFlag |= kFlagEitSchOther | kFlagLdt;
      break;
    default: break;
  }
}

void _selArib_ComStatEitFilterStop(uint8_t, uint8_t* payload) {
  const uint8_t kind = payload[0];
  switch (kind) {
    case 1: gSelMngInfo.fSelFlag &= static_cast<uint16_t>(~SEL_FLAG_EIT_PF); break;
    case 2: gSelMngInfo.fSelFlag &= static_cast<uint16_t>(~SEL_FLAG_EIT_SCH); break;
    case 3: gSelMngInfo.fSelFlag &= static_cast<uint16_t>(~SEL_FLAG_EIT_PF_OTHER); break;
    case 4:
      // The LDT is stopped only if kind 4 had been started, whereas _prgArib_StopEitFilter below
      // is called for whatever kind arrives.
      if (gSelMngInfo.fSelFlag & (kFlagEitSchOther | kFlagLdt)) {
        gSelMngInfo.fSelFlag &= static_cast<uint16_t>(~(kFlagEitSchOther | kFlagLdt));
        _si_Arib_LdtStop();
      }
      break;
    default: break;
  }
  _prgArib_StopEitFilter(kind);
}

void _selArib_ComStatEpgCancel(uint8_t, uint8_t*) {
  if (gSelMngInfo.fTuneType != SEL_KIND_EPG) {
    SEL_LOG(3, "EPG tune is not started. message ignore !!\n");
    return;
  }
  // The tune kind does not tell BS from CS, so the progress of both is cleared.
  _prgArib_BSClearEpgTuneStatus();
  _prgArib_CSClearEpgTuneStatus();
  Corv_Si_Arib_SetFastEITParse(0);
  _prgArib_StopAllEitCollect();
  _selArib_SelMngInfoInit(1);
}

// Stops the collecting but leaves gSelMngInfo as it is; the callers reset it afterwards. With no
// EPG tune running it does nothing and still reports success.
int _selArib_SiTuneCancel(void) {
  const ServiceListInfo* cur = gSelMngInfo.fCurService;
  if (gSelMngInfo.fTuneType != SEL_KIND_EPG || !cur) return ARIB_SEL_SUCCESS;
  SEL_LOG(2, "All EPG tune canceled. (phy_chan:%d, ts_id:%#x, service_id:%#x)\n", cur->chan_physical_num, cur->ts_id,
          cur->service_id);
  _prgArib_StopAllEitCollect();
  return ARIB_SEL_SUCCESS;
}

}  // extern "C"
