// EIT filters and section notifications: the starts and stops of the four filter kinds, the SI
// library's callbacks that turn arrived and completed EIT tables into selection messages and base
// events, and the two checks of the cyclic thread (the collection's visit timer and the SI clock
// watchdog).
//
// Three threads meet here: the selection task (starts, stops, visits), the SI callback thread (the
// notifications) and the cyclic thread (timer, watchdog). The flags and the visit timer are
// atomics; the completion tables are taken under gEpgCollectMut.
#include <cstdio>
#include <cstring>

#include "corv_si.h"
#include "epg_collect.h"
#include "epg_internal.h"
#include "epg_neighbours.h"
#include "epg_si.h"

// A start function returns at once while the flag of its kind is 1, so the flag has to be back at
// 0 before the same filters can be started again.
std::atomic<uint8_t> Epgpffilter_flag{0}, Epgschfilter_flag{0}, EpgOtherpffilter_flag{0}, EpgOtherschfilter_flag{0};
// EpgAllCollectstatus_flag decides where a schedule completion goes: at 1 it is booked in the
// visit's table, at 0 it concerns the service being watched. firstfilterflag is the latch that
// lets the notice of a complete schedule out once after each schedule start.
std::atomic<uint8_t> EpgAllCollectstatus_flag{0}, pContinue_tune{0}, firstfilterflag{0};
// Passes of the cyclic thread since the visit began; any negative value means stopped. Storing 0
// starts the count afresh.
std::atomic<int32_t> EITALLFILTER_TIMER{-1};

namespace epg {

// The calls this code makes into the SI library go through this table of pointers, so a test or
// another library can be put in its place with SetSiOps.
SiOps RealSiOps() {
  SiOps o;
  o.StartSecFilter = Corv_Si_Arib_StartSecFilter;
  o.StopEitPfFilter = Corv_Si_Arib_StopEitPfFilter;
  o.StartEitSchFilter = Corv_Si_Arib_StartEitSchFilter;
  o.StopEitSchFilter = Corv_Si_Arib_StopEitSchFilter;
  o.FlushSectionData = Corv_Si_Arib_FlushSectionData;
  o.SetFastEITParse = Corv_Si_Arib_SetFastEITParse;
  o.GetAribDigitalType = Corv_Si_Arib_GetAribDigitalType;
  o.DestroyFlaglist = Corv_Si_Arib_DestroyFlaglist;
  o.PrintEitFlag = Corv_Si_Arib_PrintEitFlag;
  o.DupPrintEitFlag = Corv_Si_Arib_DupPrintEitFlag;
  o.GetCurrentDate = Corv_Si_Arib_GetCurrentDate;
  o.SetCurrentDate = Corv_Si_Arib_SetCurrentDate;
  o.GetEitPfData = Corv_Si_Arib_GetEitPfData;
  o.GetBSEitPfData = Corv_Si_Arib_GetBSEitPfData;
  o.GetCSEitPfData = Corv_Si_Arib_GetCSEitPfData;
  o.GetEitScheduleFlag = _si_Arib_GetEitScheduleFlag;
  o.PatStop = _si_Arib_PatStop;
  o.NitStop = _si_Arib_NitStop;
  o.TotStop = _si_Arib_TotStop;
  o.SdtStop = _si_Arib_SdtStop;
  return o;
}

namespace {
SiOps g_si_ops = RealSiOps();
}  // namespace

const SiOps& Si() { return g_si_ops; }
// Null brings the real library back. The table is a plain struct copied without a lock, so it must
// be swapped only while no other thread is calling through Si().
void SetSiOps(const SiOps* ops) { g_si_ops = ops ? *ops : RealSiOps(); }

// Completion of the schedule of the current service, one flag per table id. They are separate from
// the per-service flags of sch_service_flg, which belong to a collecting visit.
std::atomic<uint8_t> EitSchBas50_flg{0}, EitSchBas51_flg{0}, EitSchExt58_flg{0}, EitSchExt59_flg{0};

namespace {

void (*g_system_time)(AribDateTime*) = getSystemTime;
uint32_t g_cycle_passes;  // cyclic thread only

// The result byte is 0 when the filters started and 1 when they did not; the kind tells the
// listener which of the four starts it is about.
void RaiseFilterResult(uint32_t kind, uint8_t result) {
  EitFilterResult r = {kind, result};
  if (Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_EIT_FILTERING_INDEX, &r) != 0) EPG_LOG(2, "Callback is NULL\n");
}

// Queues an update for the selection task instead of handling it on the SI callback thread.
// fail_level only sets the log level of a failed send; the caller is not told of the failure.
void PostEit(uint16_t ts_id, uint16_t service_id, uint8_t table_id, int fail_level) {
  // {ts id, service id} in host order, the table id, a byte that carries nothing.
  uint8_t data[6] = {0, 0, 0, 0, table_id, 0};
  // Byte copies keep the ids in the machine's own order, and the receiver has to read them the
  // same way. On a little-endian machine service 0x0408 lies in data[2] as 0x08 and in data[3] as
  // 0x04.
  std::memcpy(data, &ts_id, 2);
  std::memcpy(data + 2, &service_id, 2);
  if (_selArib_MessageSend(MSGTYPE_SEL_EIT, data, sizeof data) != 0) EPG_LOG(fail_level, "EIT:MessageSend fail\n");
}

uint16_t CurrentServiceId() { return _selArib_GetServiceId(); }

// A negative channel means none is chosen and becomes 0 here, because the cast alone would turn -1
// into 255.
uint8_t CurrentChan() {
  const int32_t chan = _selArib_GetPhysicalChan();
  return static_cast<uint8_t>(chan < 0 ? 0 : chan);
}

// The present/following filters of one table id: sections 0 and 1; the service compared when
// `service` is set.
bool StartPfPair(int chan, int table_type, uint8_t table_id, uint32_t is_cycle, const uint16_t* service) {
  // One filter matches one section number, so the present event (section 0) and the following
  // event (section 1) need a filter each.
  for (uint8_t section = 0; section < 2; section++) {
    SiFilterSpec settings = {0x12, 15, is_cycle, 0, 0, 0};
    SiFilterPattern pattern;
    std::memset(&pattern, 0, sizeof pattern);
    // Pattern and mask indexes are the byte positions of the section header: 0 the table id, 1 the
    // syntax bit and length, 3 and 4 the service id, 5 version and current/next, 6 the section
    // number. A mask bit of 1 means the bit is compared.
    pattern.pattern[0] = table_id;
    pattern.equalmask[0] = 0xFF;
    // Only the top bit is compared, the section syntax indicator; the other bits of this byte
    // belong to the length and vary.
    pattern.pattern[1] = 0x80;
    pattern.equalmask[1] = 0x80;
    if (service) {
      // The section carries the service id high byte first, so 0x0408 becomes 0x04 in byte 3 and
      // 0x08 in byte 4. Without a service both masks stay 0 and sections of every service pass.
      pattern.pattern[3] = static_cast<uint8_t>(*service >> 8);
      pattern.pattern[4] = static_cast<uint8_t>(*service);
      pattern.equalmask[3] = pattern.equalmask[4] = 0xFF;
    }
    // Bit 0 is the current/next indicator, so sections announced ahead of their validity do not
    // pass. The version bits beside it stay uncompared, which lets a new version through.
    pattern.pattern[5] = 0x01;
    pattern.equalmask[5] = 0x01;
    pattern.pattern[6] = section;
    pattern.equalmask[6] = 0xFF;
    pattern.dontcare = 13;
    // The first refusal ends the loop, so true means that both sections are being filtered.
    if (Si().StartSecFilter(chan, table_type, &settings, &pattern) != SI_OK) return false;
  }
  return true;
}

// The flag byte of a completion entry for a schedule table id, or null.
uint8_t* FlagOf(EpgServiceFlags* e, uint8_t table_id) {
  switch (table_id) {
    case 0x50: return &e->AllEitSchBas50_flg;
    case 0x51: return &e->AllEitSchBas51_flg;
    case 0x58: return &e->AllEitSchExt58_flg;
    case 0x59: return &e->AllEitSchExt59_flg;
    case 0x60: return &e->AllEitSch60_flg;
    case 0x61: return &e->AllEitSch61_flg;
    case 0x68: return &e->AllEitSch68_flg;
    case 0x69: return &e->AllEitSch69_flg;
    default: return nullptr;
  }
}

// The four tables 0x50, 0x51, 0x58 and 0x59 are the service's own schedule, the 0x6N ones come
// from other streams. The caller says which of them the visit waits for; the basic pair 0x50 and
// 0x51 is always required.
bool AllOf(const EpgServiceFlags& e, bool extended, bool other) {
  bool all = e.AllEitSchBas50_flg && e.AllEitSchBas51_flg;
  if (extended) all = all && e.AllEitSchExt58_flg && e.AllEitSchExt59_flg;
  if (other) all = all && e.AllEitSch60_flg && e.AllEitSch61_flg && e.AllEitSch68_flg && e.AllEitSch69_flg;
  return all;
}

// Sets the service's flag for the table in the visit's table (used entries only). Held: gEpgCollectMut.
void MarkVisit(uint16_t service_id, uint8_t table_id, bool any_schedule_table) {
  // Used entries stand at the front and a service id of 0 ends them, so the search stops at the
  // first 0. A service that is not in the visit's table changes nothing.
  for (EpgServiceFlags& e : sch_service_flg) {
    if (e.service_id == 0) break;
    if (e.service_id != service_id) continue;
    const bool basic_or_ext = table_id == 0x50 || table_id == 0x51 || table_id == 0x58 || table_id == 0x59;
    if (basic_or_ext || any_schedule_table) {
      // FlagOf gives null for a table id outside the eight schedule ids it knows, for instance
      // 0x52, and such a completion is dropped.
      uint8_t* f = FlagOf(&e, table_id);
      if (f) *f = 1;
    }
    return;
  }
}

// True when the visit's table has a used entry and every used one is complete. Held: gEpgCollectMut.
bool VisitComplete(bool extended, bool other) {
  // An empty table must not count as complete: the loop below would find no unfinished entry, and
  // a visit end would be posted again for a table that has just been cleared.
  if (sch_service_flg[0].service_id == 0) return false;
  for (const EpgServiceFlags& e : sch_service_flg) {
    if (e.service_id == 0) break;
    if (!AllOf(e, extended, other)) return false;
  }
  return true;
}

// Rule N: the network table of BS or CS; a completion of 0x6N counts as 0x5N. Held: gEpgCollectMut.
void MarkNetwork(uint32_t network, uint16_t service_id, uint8_t table_id) {
  // Only 1 and 2 have a table of their own; any other network leaves here without a change.
  EpgServiceFlags* table = network == 1 ? bs_sch_service_flg : network == 2 ? cs_sch_service_flg : nullptr;
  const uint32_t count = network == 1 ? epg_bs_num : network == 2 ? epg_cs_num : 0;
  if (!table || count == 0) return;
  // The count is kept apart from the array, so the loop is bounded by the array's size as well.
  for (uint32_t i = 0; i < count && i < EPG_COLLECT_SERVICES; i++) {
    EpgServiceFlags& e = table[i];
    if (e.service_id != service_id) continue;
    // The low digit alone picks the flag, which is how the 0x6N tables fold onto 0x5N: 0x68 and
    // 0x58 both give 8 and set the 0x58 flag.
    switch (table_id & 0x0F) {
      case 0: e.AllEitSchBas50_flg = 1; break;
      case 1: e.AllEitSchBas51_flg = 1; break;
      case 8: e.AllEitSchExt58_flg = 1; break;
      case 9: e.AllEitSchExt59_flg = 1; break;
      default: printf("Error:Get table id:0x%x\n", table_id); break;
    }
    return;
  }
}

}  // namespace

// Null goes back to getSystemTime. The visit timer and the SI clock watchdog both read the time
// through this pointer, so a replaced source moves both.
void SetSystemTimeSource(void (*source)(AribDateTime*)) { g_system_time = source ? source : getSystemTime; }
void SystemTime(AribDateTime* t) { g_system_time(t); }

// Stops the filters only: the results are ignored, and the flags that record a started kind are
// left to the caller.
void StopScheduleTypes() {
  for (int type : {SI_EIT_SCH, SI_EIT_SCH_EXT, SI_EIT_SCH_OTHER, SI_EIT_SCH_OTHER_EXT}) Si().StopEitSchFilter(type);
}

// The message is the same whether the visit ended by completion or by timeout; the single byte is
// 0x50 in either case and does not name the table that came last.
void PostVisitEnd() {
  const uint8_t table = 0x50;
  if (_selArib_MessageSend(MSGTYPE_SEL_EIT_COMPLETE, &table, 1) != 0) EPG_LOG(2, "EIT:MessageSend fail\n");
}

// Zeroed service ids mark the table as empty, so completions that arrive after this no longer
// match an entry.
void ClearVisitTable() {
  pthread_mutex_lock(&gEpgCollectMut);
  std::memset(sch_service_flg, 0, sizeof sch_service_flg);
  pthread_mutex_unlock(&gEpgCollectMut);
}

// Puts back the values the variables have at program start. It stops no filter, so filters that
// are still running are not known to the flags afterwards.
void ResetFilterState() {
  Epgpffilter_flag = Epgschfilter_flag = EpgOtherpffilter_flag = EpgOtherschfilter_flag = 0;
  EpgAllCollectstatus_flag = pContinue_tune = firstfilterflag = 0;
  EitSchBas50_flg = EitSchBas51_flg = EitSchExt58_flg = EitSchExt59_flg = 0;
  EITALLFILTER_TIMER = -1;
}

// Makes the watchdog wait its full 200 passes again. The counter is no atomic, so this must not
// run beside the cyclic thread.
void ForgetCyclePasses() { g_cycle_passes = 0; }

}  // namespace epg

using namespace epg;

// ------------------------------------------------------------------ starts and stops

void _prgArib_EitpfFiltering(void) {
  if (Epgpffilter_flag == 1) {
    EPG_LOG(3, "EIT:Filtering has already started\n");
    return;
  }
  const int chan = CurrentChan();
  const uint16_t service = CurrentServiceId();
  // The completion of 0x4E clears the flag without stopping the filters, so an earlier pair may
  // still be installed here. It is stopped and flushed first; if that fails, no filter is started
  // and no result event is raised.
  if (Si().StopEitPfFilter(chan, 0x4E) != SI_OK) {
    EPG_LOG(2, "EIT:EIT[p/f] stop and flush fail\n");
    return;
  }
  if (StartPfPair(chan, SI_EIT_PF, 0x4E, 0, &service)) {
    Epgpffilter_flag = 1;
    RaiseFilterResult(EIT_PF_FILTER, 0);
  } else {
    EPG_LOG(2, "EIT:_prgArib_EitpfFiltering failed*------------\n");
    Epgpffilter_flag = 0;
    RaiseFilterResult(EIT_PF_FILTER, 1);
  }
}

void _prgArib_EitOtherpfFiltering(void) {
  if (EpgOtherpffilter_flag == 1) {
    EPG_LOG(4, "EIT:Filtering has already started\n");
    return;
  }
  // Other streams' present/following is taken for every service, hence the null service, which
  // leaves the service bytes uncompared.
  if (StartPfPair(0, SI_EIT_PF_OTHER, 0x4F, 2, nullptr)) {
    EPG_LOG(7, "EIT:SUCCESS*------------\n");
    EpgOtherpffilter_flag = 1;
    RaiseFilterResult(EIT_PF_FILTER_OTHER, 0);
  } else {
    EPG_LOG(3, "EIT:failed*------------\n");
    EpgOtherpffilter_flag = 0;
    RaiseFilterResult(EIT_PF_FILTER_OTHER, 1);
  }
}

void _prgArib_EitSchFiltering(void) {
  if (Epgschfilter_flag == 1) {
    EPG_LOG(4, "EIT:Filtering has already started\n");
    return;
  }
  // Set before the filters start, because sections can complete on the callback thread while the
  // loop still runs, and with the flag at 0 Si_Arib_NotifyEitComplete would discard them as
  // cancelled.
  Epgschfilter_flag = 1;
  // Opens the latch again, so that this start can raise its own notice of a complete schedule.
  firstfilterflag = 0;
  const int chan = CurrentChan();
  bool failed = false;
  // A table that fails does not end the loop; the others are still started, and one result event
  // covers all four.
  for (int table : {0x50, 0x58, 0x51, 0x59}) {
    if (Si().StartEitSchFilter(chan, 0x12, 0xFFFF, table) != SI_OK) {
      EPG_LOG(3, "Si_Arib_StartEitschFilter fail\n");
      failed = true;
    }
  }
  RaiseFilterResult(EIT_SCH_FILTER, failed ? 1 : 0);
}

void _prgArib_EitOtherSchFiltering(void) {
  if (EpgOtherschfilter_flag == 1) {
    EPG_LOG(3, "EIT:Filtering has already started\n");
    return;
  }
  // Set first for the same reason as in the own schedule. One failed table takes it back to 0,
  // which both reports the failure below and allows another start.
  EpgOtherschfilter_flag = 1;
  for (int table : {0x60, 0x68, 0x61, 0x69}) {
    if (Si().StartEitSchFilter(0, 0x12, 0xFFFF, table) != SI_OK) {
      EPG_LOG(3, "Si_Arib_StartEitschFilter fail\n");
      EpgOtherschfilter_flag = 0;
    }
  }
  RaiseFilterResult(EIT_SCH_FILTER_OTHER, EpgOtherschfilter_flag == 1 ? 0 : 1);
}

// Returns 0 when the kind was stopped and 1 when the library refused. The flag is cleared only
// after the stop succeeded, so after a failure the kind still counts as started. An unknown kind
// is logged and returns 0.
uint32_t _prgArib_StopEitFilter(uint32_t kind) {
  switch (kind) {
    case EIT_PF_FILTER:
      if (Si().StopEitPfFilter(CurrentChan(), 0x4E) != SI_OK) {
        EPG_LOG(3, "EIT: is fail1\n");
        return 1;
      }
      Epgpffilter_flag = 0;
      EPG_LOG(2, "stop EIT_PF_FILTER\n");
      return 0;
    case EIT_SCH_FILTER:
      // The schedule has two library types, basic and extended, and both must stop before the flag
      // is cleared. If the second fails, the first is already stopped but the kind stays marked as
      // started.
      if (Si().StopEitSchFilter(SI_EIT_SCH) != SI_OK) {
        EPG_LOG(3, "EIT: is fail3\n");
        return 1;
      }
      if (Si().StopEitSchFilter(SI_EIT_SCH_EXT) != SI_OK) {
        EPG_LOG(3, "EIT: is fail4\n");
        return 1;
      }
      Epgschfilter_flag = 0;
      EPG_LOG(2, "stop EIT_SCH_FILTER\n");
      return 0;
    case EIT_PF_FILTER_OTHER:
      if (Si().StopEitPfFilter(CurrentChan(), 0x4F) != SI_OK) {
        EPG_LOG(3, "EIT: is fail2\n");
        return 1;
      }
      EpgOtherpffilter_flag = 0;
      EPG_LOG(2, "stop EIT_PF_FILTER_OTHER\n");
      return 0;
    case EIT_SCH_FILTER_OTHER:
      if (Si().StopEitSchFilter(SI_EIT_SCH_OTHER) != SI_OK ||
          Si().StopEitSchFilter(SI_EIT_SCH_OTHER_EXT) != SI_OK) {
        EPG_LOG(3, "EIT:Corv_Si_Arib_StopEitSchFilter is fail\n");
        return 1;
      }
      EpgOtherschfilter_flag = 0;
      EPG_LOG(2, "stop EIT_SCH_FILTER_OTHER\n");
      return 0;
    default:
      EPG_LOG(3, "EIT:filter_type is illegal\n");
      return 0;
  }
}

// Returns 1 for success and 0 for a fault, the reverse of _prgArib_StopEitFilter.
int _si_Arib_EitStop(void) {
  const int chan = CurrentChan();
  bool ok = true;
  // The stop stands to the left of the &&, so it is carried out even when an earlier one failed.
  // With ok first, the short circuit would skip the remaining filters.
  ok = Si().StopEitPfFilter(chan, 0x4E) == SI_OK && ok;
  ok = Si().StopEitPfFilter(chan, 0x4F) == SI_OK && ok;
  for (int type : {SI_EIT_SCH, SI_EIT_SCH_EXT, SI_EIT_SCH_OTHER, SI_EIT_SCH_OTHER_EXT})
    ok = Si().StopEitSchFilter(type) == SI_OK && ok;
  if (!ok) {
    EPG_LOG(3, "EIT Stop Filtering Fault\n");
    return 0;
  }
  // The flags are cleared together and only when all six stops succeeded; after a fault they keep
  // their values.
  Epgpffilter_flag = Epgschfilter_flag = EpgOtherpffilter_flag = EpgOtherschfilter_flag = 0;
  EPG_LOG(7, "EIT Stop Filtering Success\n");
  return 1;
}

void _prgArib_StopAllEitCollect(void) {
  // Collecting is switched off before the filters stop, so a completion that still arrives is no
  // longer booked to a visit, and the stopped timer cannot report a timeout.
  EpgAllCollectstatus_flag = 0;
  EITALLFILTER_TIMER = -1;
  StopScheduleTypes();
  Si().PatStop();
  Si().NitStop();
  Si().TotStop();
  Si().SdtStop();
}

// ------------------------------------------------------------------ notifications

int Si_Arib_NotifyEitUpdate(int section_number, int service_id, int table_id) {
  const uint16_t sid = static_cast<uint16_t>(service_id);
  // The ids arrive as int and are cut to 16 bits before comparing. A section of the previous
  // service can still come in after a channel change, and it is dropped here.
  if (sid != CurrentServiceId()) {
    EPG_LOG(7, "EIT:Notify ServiceId is different from Current ServiceId!!! \n");
    return 0;
  }
  switch (table_id) {
    case 0x4E:
      // The terrestrial path has no stream id to pass on and sends 0xFFFF in its place.
      PostEit(0xFFFF, sid, 0x4E, 3);
      EPG_LOG(2, "EIT[p/f] update !! service_id:%#x\n", sid);
      break;
    case 0x50:
    case 0x51:
    case 0x58:
    case 0x59: {
      // Codes 4 to 7 stand for 0x50, 0x51, 0x58 and 0x59, the same numbers the BS/CS notification
      // gives these tables.
      const uint32_t code = table_id == 0x50 ? 4 : table_id == 0x51 ? 5 : table_id == 0x58 ? 6 : 7;
      EitNotifyRecord r = {sid, static_cast<uint8_t>(table_id), static_cast<uint8_t>(section_number), code};
      Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_EIT_UPDATE_INDEX, &r);
      break;
    }
    default: break;  // other streams' tables are not the terrestrial set's business
  }
  return 0;
}

int Si_Arib_NotifyBSCSEitUpdate(int transport_stream_id, int section_number, int service_id, int table_id) {
  EPG_LOG(4, "EIT update:tableid = 0x%x\n", table_id);
  const uint16_t sid = static_cast<uint16_t>(service_id), tsid = static_cast<uint16_t>(transport_stream_id);
  // The order is part of the event: the index plus 4 is the code sent, so 0x50 gives 4, 0x59 gives
  // 7 and 0x69 gives 11. Reordering the list changes what listeners receive.
  static const uint8_t kTables[] = {0x50, 0x51, 0x58, 0x59, 0x60, 0x61, 0x68, 0x69};
  if (table_id == 0x4E || table_id == 0x4F) {
    PostEit(tsid, sid, static_cast<uint8_t>(table_id), 2);
    EPG_LOG(2, "EIT pf update:tableid=0x%x,sid=0x%x,tsid=0x%x\n", table_id, sid, tsid);
    return 0;
  }
  for (uint32_t i = 0; i < sizeof kTables; i++) {
    if (kTables[i] != table_id) continue;
    EitNotifyRecord r = {sid, static_cast<uint8_t>(table_id), static_cast<uint8_t>(section_number), 4 + i};
    Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_EIT_UPDATE_INDEX, &r);
    break;
  }
  return 0;
}

int Si_Arib_NotifyEitComplete(int service_id, int table_id) {
  const uint16_t sid = static_cast<uint16_t>(service_id);
  const uint8_t tid = static_cast<uint8_t>(table_id);
  // Both flags are read once, so all the branches below decide on the same pair even if the
  // selection task changes them meanwhile.
  const uint8_t collecting = EpgAllCollectstatus_flag, schedule = Epgschfilter_flag;
  // While collecting, completions of services other than the current one are what the visit waits
  // for, so the service is checked only when no collection runs.
  if (sid != CurrentServiceId() && collecting == 0) {
    EPG_LOG(7, "EIT:Notify ServiceId is different from Current ServiceId!!! \n");
    return 0;
  }
  if (tid == 0x4E && Epgpffilter_flag == 1) {
    Epgpffilter_flag = 0;  // the next start of the kind stops and restarts the filters
    PostEit(0xFFFF, sid, 0x4E, 2);
    return 0;
  }
  if (tid != 0x4E && collecting == 0 && schedule == 0) {
    EPG_LOG(7, "EIT:colect cancel\n");
    // Nobody waits for schedule tables at this point, so the completion is dropped and the pending
    // continuation is withdrawn.
    pContinue_tune = 0;
    return 0;
  }
  if (tid != 0x4E && collecting == 1 && schedule == 0) {
    pthread_mutex_lock(&gEpgCollectMut);
    MarkVisit(sid, tid, false);
    const bool complete = VisitComplete(true, false);
    // Clearing within the same lock makes the visit end once: a further completion finds the table
    // empty, and VisitComplete returns false for it.
    if (complete) std::memset(sch_service_flg, 0, sizeof sch_service_flg);
    pthread_mutex_unlock(&gEpgCollectMut);
    if (complete) {
      EPG_LOG(7, "EIT:PhyCh All Get\n");
      // Sent after the unlock, so the selection task can take the table's mutex as soon as it
      // handles the message.
      PostVisitEnd();
      StopScheduleTypes();
    }
    return 0;
  }
  if (tid != 0x4E && collecting == 0 && schedule == 1) {
    switch (tid) {
      case 0x50: EitSchBas50_flg = 1; break;
      case 0x51: EitSchBas51_flg = 1; break;
      case 0x58: EitSchExt58_flg = 1; break;
      case 0x59: EitSchExt59_flg = 1; break;
      default: break;
    }
    uint8_t expected = 0;
    // The exchange from 0 to 1 succeeds for one caller only. Once all four tables are in, later
    // completions of new versions raise no second notice until a start has set the latch back to
    // 0.
    if (EitSchBas50_flg && EitSchBas51_flg && EitSchExt58_flg && EitSchExt59_flg &&
        firstfilterflag.compare_exchange_strong(expected, 1)) {
      EitNotifyRecord r = {sid, tid, 0, 1};
      Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_EIT_UPDATE_INDEX, &r);
    }
    return 0;
  }
  EPG_LOG(7, "EIT:EpgAllCollectstatus_flag = %d\n", collecting);
  EPG_LOG(7, "EIT:Epgschfilter_flag        = %d\n", schedule);
  return 0;
}

int Si_Arib_NotifyBSCSEitComplete(int transport_stream_id, int service_id, int table_id) {
  uint32_t network = 0;
  _selArib_GetOrginalNetwork(&network);
  const uint16_t sid = static_cast<uint16_t>(service_id), tsid = static_cast<uint16_t>(transport_stream_id);
  const uint8_t tid = static_cast<uint8_t>(table_id);
  if (tid == 0x4E || tid == 0x4F) {
    PostEit(tsid, sid, tid, 2);
    EPG_LOG(2, "ts_id = 0x%x, ServiceId = 0x%x, tableid=0x%x\n", tsid, sid, tid);
    return 0;
  }
  // Outside a collection nothing is booked; the completion goes straight to the listeners.
  if (EpgAllCollectstatus_flag != 1) {
    EitNotifyRecord r = {sid, tid, 0, 13};
    Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_BSCS_EIT_COMPLETE_INDEX, &r);
    EPG_LOG(7, "EIT:Si_Arib_NotifyBSCSEitComplete finish\n");
    return 0;
  }
  bool complete = false;
  const char* done_text = "EIT:TSID All Get\n";
  pthread_mutex_lock(&gEpgCollectMut);
  if ((tid & 0xF0) == 0x60) {
    MarkNetwork(network, sid, tid);
  } else if (network == 1 || network == 2) {
    // The visit's table is already cleared, by completion or timeout, and this is a late arrival.
    // It still counts for the network's own table but cannot end a visit again.
    if (sch_service_flg[0].service_id == 0) {
      EPG_LOG(1, "Meet last TS complete message,service 0x%x,table 0x%x\n", sid, tid);
      MarkNetwork(network, sid, tid);
    } else {
      MarkVisit(sid, tid, false);
      MarkNetwork(network, sid, tid);
      // A BS or CS visit waits for the basic tables 0x50 and 0x51 only. The extended ones are
      // recorded when they come but do not hold the visit up.
      complete = VisitComplete(false, false);
    }
  } else if (Epgschfilter_flag == 0) {
    MarkVisit(sid, tid, true);
    complete = VisitComplete(true, true);
    done_text = "EIT:PhyCh All Get\n";
  }
  if (complete) std::memset(sch_service_flg, 0, sizeof sch_service_flg);
  pthread_mutex_unlock(&gEpgCollectMut);
  if (complete) {
    EPG_LOG(7, "%s", done_text);
    PostVisitEnd();
    StopScheduleTypes();
  } else if ((tid & 0xF0) != 0x60 && network != 1 && network != 2 && Epgschfilter_flag != 0) {
    EitNotifyRecord r = {sid, tid, 0, 13};
    Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_BSCS_EIT_COMPLETE_INDEX, &r);
    EPG_LOG(7, "EIT:Si_Arib_NotifyBSCSEitComplete finish\n");
  }
  return 0;
}

// ------------------------------------------------------------------ cyclic checks

void _prgArib_EitFilterTimer(void) {
  int32_t now = EITALLFILTER_TIMER.load();
  // Only a running timer counts; a visit that sets it back to 0 or stops it meanwhile wins.
  do {
    if (now < 0) return;
  } while (!EITALLFILTER_TIMER.compare_exchange_weak(now, now + 1));
  const int32_t passes = now + 1;
  // A progress line every 100 passes, for BS and CS only. Negative partial differences cancel out:
  // from 10:59:50 to 11:00:05 it is 3600 - 3540 - 45 = 15 seconds.
  if (passes % 100 == 0) {
    uint32_t network = 0;
    _selArib_GetOrginalNetwork(&network);
    if (network == 1 || network == 2) {
      AribDateTime start = VisitStartTime(network), t = {};
      SystemTime(&t);
      EPG_LOG(7, "Pass %d sec\n", (t.hour - start.hour) * 3600 + (t.min - start.min) * 60 + (t.sec - start.sec));
    }
  }
  // The visit gets 2400 passes; the next one gives it up. The count is in passes, so the real time
  // depends on how often the cyclic thread calls.
  if (passes < 2401) return;
  EPG_LOG(7, "EIT:_prgArib_EitFilterTimer TimeOut\n");
  pthread_mutex_lock(&gEpgCollectMut);
  for (const EpgServiceFlags& e : sch_service_flg) {
    if (e.service_id == 0) break;
    Si().PrintEitFlag(e.service_id);
    Si().DupPrintEitFlag(e.service_id);
    EPG_LOG(7, "Serrvice:0x%x\n", e.service_id);
    EPG_LOG(7, "50 flag:%d\n", e.AllEitSchBas50_flg);
    EPG_LOG(7, "51 flag:%d\n", e.AllEitSchBas51_flg);
    EPG_LOG(7, "58 flag:%d\n", e.AllEitSchExt58_flg);
    EPG_LOG(7, "59 flag:%d\n", e.AllEitSchExt59_flg);
  }
  // The services still open are logged before they are wiped. With the table empty, a late
  // completion cannot post a second end for this visit.
  std::memset(sch_service_flg, 0, sizeof sch_service_flg);
  pthread_mutex_unlock(&gEpgCollectMut);
  StopScheduleTypes();
  EITALLFILTER_TIMER = -1;
  // The timeout ends the visit with the same message as a completion, so the selection task goes
  // on and is not left waiting for tables that never come.
  PostVisitEnd();
}

namespace epg {
bool SiDateOutOfTime(const AribDateTime& sys, const SiDate& si) {
  if (si.year < sys.year || si.month < sys.month || si.day < sys.day) return true;
  // Within the same hour a lag of one minute is tolerated. SI minute 10 against base minute 11
  // gives 11 < 11, not out of time; against base minute 12 it gives 11 < 12, out of time.
  return si.year == sys.year && si.month == sys.month && si.day == sys.day && si.hour == sys.hour &&
         si.minute + 1 < sys.min;
}
}  // namespace epg

void _prgArib_EitCycle(void) {
  // The check is made on every 200th call; the counter restarts before the dates are compared, so
  // both outcomes wait equally long for the next check.
  if (++g_cycle_passes < 200) return;
  g_cycle_passes = 0;
  AribDateTime sys = {};
  SystemTime(&sys);
  SiDate si = {};
  Si().GetCurrentDate(&si);
  if (!SiDateOutOfTime(sys, si)) {
    EPG_LOG(5, "The SI date is not out of time!!!\n");
    return;
  }
  EPG_LOG(0, "The SI date is out of time!!!There maybe not TOT come!!!\n");
  EPG_LOG(0, "Base Time %d-%d-%d,week=%d,%d:%d:%d\n", sys.year, sys.month, sys.day, sys.week, sys.hour, sys.min, sys.sec);
  EPG_LOG(0, "SI Time %d-%d-%d %d:%d\n", si.year, si.month, si.day, si.hour, si.minute);
  // The base library's clock replaces the SI date down to the minute; the valid mark just read is
  // handed back unchanged.
  Si().SetCurrentDate(si.valid, sys.year, sys.month, sys.day, sys.hour, sys.min);
}

// ------------------------------------------------------------------ the base library's hooks

namespace {
// The hook has to be a function, while the state is a variable; reading it at each call gives the
// base library the present value.
uint8_t IsMVEvent() { return g_Current_isMVEvent; }
}  // namespace

// The base library reaches this code through these pointers. A null table is ignored; otherwise
// the fields listed here are overwritten and others in the struct are left alone.
void Corv_Epg_FillBaseHooks(AribEpgHooks* hooks) {
  if (!hooks) return;
  hooks->CurrentLanguageInfoInit = _prgArib_CurrentLanguageInfoInit;
  hooks->EitStop = _si_Arib_EitStop;
  hooks->EitFilterTimer = _prgArib_EitFilterTimer;
  hooks->EitCycle = _prgArib_EitCycle;
  hooks->IsMVEvent = IsMVEvent;
  hooks->EitMV_ResetMVData = _prgArib_EitMV_ResetMVData;
  hooks->NotifyBSCSEitUpdate = Si_Arib_NotifyBSCSEitUpdate;
  hooks->NotifyBSCSEitComplete = Si_Arib_NotifyBSCSEitComplete;
  hooks->NotifyEitUpdate = Si_Arib_NotifyEitUpdate;
  hooks->NotifyEitComplete = Si_Arib_NotifyEitComplete;
}
