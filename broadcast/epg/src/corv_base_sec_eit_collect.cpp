// The all-service EPG collection: the selection task visits the transport streams of one network in
// turn; on each, the services of television and promotion type that announce a schedule get their
// schedule filters, and the notifications or the visit timer end the visit. Also the reset of the
// engine's parse and collection state.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "epg_collect.h"
#include "epg_internal.h"
#include "epg_neighbours.h"
#include "epg_si.h"
#include "epg_pf.h"

// Runs the collection one visit at a time. A tune function goes to the next channel or stream
// through Visit, _prgArib_EpgDataFiltering picks the services there and starts the section
// filters, and _prgArib_EpgCollectJudge then starts the next visit or ends the collection.
// pContinue_tune links the visits: at 0 a satellite tune builds its service list anew, at 1 the
// judge goes on. The satellite lists and their completion flags are filled under gEpgCollectMut,
// while terrestrial collection uses no list of its own.
pthread_mutex_t gEpgCollectMut = PTHREAD_MUTEX_INITIALIZER;
EpgServiceFlags sch_service_flg[EPG_COLLECT_SERVICES];
EpgServiceFlags bs_sch_service_flg[EPG_COLLECT_SERVICES];
EpgServiceFlags cs_sch_service_flg[EPG_COLLECT_SERVICES];
AribSatServiceEntry Epg_BSservice[EPG_COLLECT_SERVICES];
AribSatServiceEntry Epg_CSservice[EPG_COLLECT_SERVICES];
uint32_t epg_bs_num, epg_cs_num, epg_bs_count, epg_cs_count;

static_assert(sizeof(EpgServiceFlags) == 10, "completion entry size");
static_assert(sizeof(AribSatServiceEntry) == 20, "satellite service entry size");

namespace epg {
namespace {

uint8_t check_ChanNo;  // the physical channel whose stored schedule sections were flushed last
AribDateTime g_bs_visit_start, g_cs_visit_start;

// Services of other types are blanked out of the satellite lists and passed over in the
// terrestrial selection.
bool Collected(uint16_t service_type) { return service_type == 0x01 || service_type == 0xA5; }

// One satellite network's collection state.
struct SatNetwork {
  uint32_t kind;  // 1 BS, 2 CS
  AribSatServiceEntry* list;
  EpgServiceFlags* flags;
  uint32_t* num;
  uint32_t* count;
  AribDateTime* start;
  uint32_t (*tune)(uint8_t*);
  const char* name;
};
// The struct is returned by value but points at the global tables, so every copy works on the same
// state.
SatNetwork Bs() {
  return {1, Epg_BSservice, bs_sch_service_flg, &epg_bs_num, &epg_bs_count, &g_bs_visit_start, _selArib_SiBSTuneChan, "BS"};
}
SatNetwork Cs() {
  return {2, Epg_CSservice, cs_sch_service_flg, &epg_cs_num, &epg_cs_count, &g_cs_visit_start, _selArib_SiCSTuneChan, "CS"};
}

// Ascending order puts the services of one transport stream next to each other.
int CompareTsid(const void* a, const void* b) {
  return static_cast<const AribSatServiceEntry*>(a)->transport_stream_id -
         static_cast<const AribSatServiceEntry*>(b)->transport_stream_id;
}

// Besides the network's own list this clears state that both networks and the terrestrial
// collection share: pContinue_tune, the visit timer, the status flag and sch_service_flg. Clearing
// one network therefore also stops a collection running on the other. The mutex is taken here, so
// callers must not hold it.
void ClearNetwork(const SatNetwork& n) {
  pthread_mutex_lock(&gEpgCollectMut);
  *n.num = 0;
  pContinue_tune = 0;
  std::memset(n.flags, 0, sizeof(EpgServiceFlags) * EPG_COLLECT_SERVICES);
  *n.count = 0;
  std::memset(n.list, 0, sizeof(AribSatServiceEntry) * EPG_COLLECT_SERVICES);
  EITALLFILTER_TIMER = -1;
  EpgAllCollectstatus_flag = 0;
  std::memset(sch_service_flg, 0, sizeof sch_service_flg);
  pthread_mutex_unlock(&gEpgCollectMut);
  Si().DestroyFlaglist();
}

// A refused visit tune: the visit ends at once.
void VisitRefused() {
  EPG_LOG(1, "EIT:AllEpgTune is failed(error)\n");
  PostVisitEnd();
  ClearVisitTable();
  StopScheduleTypes();
}

// The tune of a visit by the selection manager's step; a refused one ends the visit at once. The
// visit timer starts either way. 0 tuned, 1 not.
uint32_t Visit(uint32_t (*tune)(uint8_t*)) {
  // The tune function works on a plain byte, so the shared flag goes in as a local copy and what
  // the function leaves there is stored back. That value decides whether another visit follows.
  uint8_t more = pContinue_tune;
  const uint32_t tuned = tune(&more);
  pContinue_tune = more;
  if (tuned != 0) VisitRefused();
  // The value 0 starts the timer and -1 stops it.
  EITALLFILTER_TIMER = 0;
  EpgAllCollectstatus_flag = 1;
  return tuned != 0 ? 1 : 0;
}

void RaiseCollectionEnd() {
  EitNotifyRecord r = {0, 0, 0, 3};
  if (Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_EIT_UPDATE_INDEX, &r) != 0) EPG_LOG(2, "Callback is NULL\n");
}

void LogTime(const char* title) {
  AribDateTime t = {};
  SystemTime(&t);
  EPG_LOG(1, "%s", title);
  EPG_LOG(1, "%d-%d-%d,%d:%d:%d\n", t.year, t.month, t.day, t.hour, t.min, t.sec);
}

// Builds the network's list on a first visit: 1 (and the collection ended) when it has no service.
bool BuildList(const SatNetwork& n) {
  // Goes in as the capacity and comes back as the number of entries; a failed query counts as
  // none. The function returns false for an empty list, which makes SatAllEpgTune return 1 without
  // tuning.
  uint32_t got = EPG_COLLECT_SERVICES;
  pthread_mutex_lock(&gEpgCollectMut);
  *n.num = EPG_COLLECT_SERVICES;
  if (Corv_Arib_Sat_GetServices(n.kind, n.list, &got) != 0) got = 0;
  // The later loops run to this number, so it must not exceed the table.
  if (got > EPG_COLLECT_SERVICES) got = EPG_COLLECT_SERVICES;
  *n.num = got;
  // Released before the empty case is handled, because ClearNetwork locks the same non-recursive
  // mutex.
  pthread_mutex_unlock(&gEpgCollectMut);
  if (got == 0) {
    EPG_LOG(1, "find no %s services\n", n.name);
    ClearNetwork(n);
    Si().SetFastEITParse(0);
    _selArib_InitSelection();
    EPG_LOG(n.kind == 1 ? 1 : 7, "EIT:%s All channel filtering complete\n", n.name);
    RaiseCollectionEnd();
    EITALLFILTER_TIMER = -1;
    return false;
  }
  pthread_mutex_lock(&gEpgCollectMut);
  uint32_t blanked = 0;
  for (uint32_t i = 0; i < got; i++) {
    AribSatServiceEntry& e = n.list[i];
    if (Collected(e.service_type)) continue;
    EPG_LOG(7, "skip %d:\n", i);
    EPG_LOG(7, "Tsid:0x%x\n", e.transport_stream_id);
    EPG_LOG(7, "Serviceid:0x%x\n", e.service_id);
    EPG_LOG(7, "PHY:%d\n", e.physical_channel);
    EPG_LOG(7, "Netid:0x%x\n", e.network_id);
    EPG_LOG(7, "type:0x%x\n", e.service_type);
    e = AribSatServiceEntry();
    e.transport_stream_id = 0xFFFF;  // sorts last
    blanked++;
  }
  std::qsort(n.list, got, sizeof(AribSatServiceEntry), CompareTsid);
  *n.num = got - blanked;
  // The sort has moved the blanked entries to the end, where the 0xFFFF marker is wiped. With 10
  // services of which 3 are skipped, num becomes 7 and entries 7 to 9 are zeroed.
  for (uint32_t i = *n.num; i < got; i++) n.list[i] = AribSatServiceEntry();
  *n.count = 0;
  std::memset(n.flags, 0, sizeof(EpgServiceFlags) * EPG_COLLECT_SERVICES);
  // Flags and list share their index, so the ids are filled in after the sort.
  // _prgArib_EpgDataFiltering relies on this pairing.
  for (uint32_t i = 0; i < *n.num; i++) {
    n.flags[i].service_id = n.list[i].service_id;
    EPG_LOG(6, "No.%d:Serid:0x%x\n", i, n.list[i].service_id);
  }
  pthread_mutex_unlock(&gEpgCollectMut);
  return true;
}

uint32_t SatAllEpgTune(const SatNetwork& n) {
  EPG_LOG(5, "EIT:pContinue_tune:%d\n", pContinue_tune.load());
  Si().SetFastEITParse(1);
  SystemTime(n.start);
  EPG_LOG(7, "Start tune a new ts\n");
  EPG_LOG(7, "%d-%d-%d,%d:%d:%d\n", n.start->year, n.start->month, n.start->day, n.start->hour, n.start->min,
          n.start->sec);
  // Later visits of the same collection keep the list and the completion flags gathered so far.
  if (pContinue_tune == 0 && !BuildList(n)) return 1;
  const uint32_t result = Visit(n.tune);
  EPG_LOG(n.kind == 1 ? 6 : 7, "@@@@@%sAll epg tune:start timer\n", n.name);
  return result;
}

void LogNetworkTable(const SatNetwork& n) {
  for (uint32_t i = 0; i < *n.num && i < EPG_COLLECT_SERVICES; i++) {
    const EpgServiceFlags& e = n.flags[i];
    EPG_LOG(1, "Serrvice:0x%x\n", e.service_id);
    EPG_LOG(1, "50 flag:%d\n", e.AllEitSchBas50_flg);
    EPG_LOG(1, "51 flag:%d\n", e.AllEitSchBas51_flg);
    EPG_LOG(1, "58 flag:%d\n", e.AllEitSchExt58_flg);
    EPG_LOG(1, "59 flag:%d\n", e.AllEitSchExt59_flg);
  }
}

}  // namespace

AribDateTime VisitStartTime(uint32_t network) { return network == 1 ? g_bs_visit_start : g_cs_visit_start; }
// After this the next filtering of a non-zero channel flushes its stored sections, even if it was
// the last one flushed.
void ForgetCheckedChan() { check_ChanNo = 0; }

}  // namespace epg

using namespace epg;

void _prgArib_InitEitStatus(void) {
  pthread_mutex_lock(&gSiAribEitMut);
  g_eit = EitWork();  // counters, work area registers and first-item records
  PfResetParseState();
  ResetFilterState();
  // The EIT mutex is released before the network resets take the collection mutex, so the two are
  // not nested here.
  pthread_mutex_unlock(&gSiAribEitMut);
  _prgArib_CSClearEpgTuneStatus();
  _prgArib_BSClearEpgTuneStatus();
  Si().SetFastEITParse(0);
}

void _prgArib_BSClearEpgTuneStatus(void) { ClearNetwork(Bs()); }
void _prgArib_CSClearEpgTuneStatus(void) { ClearNetwork(Cs()); }

int _prgArib_BSCommpareTsid(const void* a, const void* b) { return CompareTsid(a, b); }
int _prgArib_CSCommpareTsid(const void* a, const void* b) { return CompareTsid(a, b); }

uint32_t _prgArib_AllEpgTune(void) {
  EPG_LOG(1, "EIT:pContinue_tune:%d\n", pContinue_tune.load());
  Si().SetFastEITParse(1);
  return Visit(_selArib_SiTuneChan);
}

uint32_t _prgArib_BSAllEpgTune(void) { return SatAllEpgTune(Bs()); }
uint32_t _prgArib_CSAllEpgTune(void) { return SatAllEpgTune(Cs()); }

// Fills sch_service_flg from its start with the services to collect on the tuned channel, then
// starts the schedule filters. When nothing is left to collect it posts the end of the visit and
// starts no filter. The return value is 0 in either case.
int _prgArib_EpgDataFiltering(uint8_t PhyChanNo) {
  int network = 0;
  Si().GetAribDigitalType(&network);
  ClearVisitTable();
  if (network == 0) {
    // The count comes back in a byte, so 255 entries hold whatever number it can report.
    std::vector<ServiceListInfo> services(255);
    uint8_t count = 0;
    _selArib_GetAllServiceToPhyChan(PhyChanNo, services.data(), &count);
    pthread_mutex_lock(&gEpgCollectMut);
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && i < EPG_COLLECT_SERVICES; i++) {
      const ServiceListInfo& s = services[i];
      if (!Collected(s.service_type)) continue;
      if (Si().GetEitScheduleFlag(s.service_id) != 1) {
        EPG_LOG(7, "EIT:SetEitService_id No Cear  :%x\n", s.service_id);
        continue;
      }
      // A terrestrial service starts its visit with blank completion flags; the satellite branch
      // below carries over those from the network's table.
      sch_service_flg[n] = EpgServiceFlags();
      sch_service_flg[n++].service_id = s.service_id;
    }
    pthread_mutex_unlock(&gEpgCollectMut);
    if (n == 0) {
      EPG_LOG(1, "Send EPG Complete\n");
      PostVisitEnd();
      return 0;
    }
  } else {
    Si().PatStop();
    Si().NitStop();
    Si().SdtStop();
    uint16_t onid = 0, tsid = 0, sid = 0;
    _selArib_GetChannel(&onid, &tsid, &sid);
    const SatNetwork net = network == 1 ? Bs() : Cs();
    pthread_mutex_lock(&gEpgCollectMut);
    uint32_t n = 0;
    // Starts true, so a stream without a matching service also ends its visit at once.
    bool all_have = true;
    // Counts down with an unsigned index: the test comes before the decrement, so it runs from num
    // - 1 to 0 and not at all for an empty list. The services end up in reverse list order.
    for (uint32_t i = *net.num; i-- > 0;) {
      if (i >= EPG_COLLECT_SERVICES) continue;
      const AribSatServiceEntry& e = net.list[i];
      if (e.transport_stream_id != tsid || Si().GetEitScheduleFlag(e.service_id) != 1) {
        EPG_LOG(1, "##Igore:ts id is 0x%x,serviceid is 0x%x\n", e.transport_stream_id, e.service_id);
        continue;
      }
      sch_service_flg[n] = net.flags[i];
      sch_service_flg[n].service_id = e.service_id;
      // Only the flags of tables 0x50 and 0x51 decide; an incomplete 0x58 or 0x59 does not keep
      // the visit alive.
      if (!(sch_service_flg[n].AllEitSchBas50_flg && sch_service_flg[n].AllEitSchBas51_flg)) all_have = false;
      n++;
    }
    pthread_mutex_unlock(&gEpgCollectMut);
    if (all_have) {
      EPG_LOG(7, "!!!!!All have get, ignore\n");
      PostVisitEnd();
      return 0;
    }
  }
  // Returning to the channel flushed last keeps the sections already stored for it.
  if (PhyChanNo != check_ChanNo) {
    check_ChanNo = PhyChanNo;
    Si().FlushSectionData(PhyChanNo, SI_EIT_SCH);
    Si().FlushSectionData(PhyChanNo, SI_EIT_SCH_EXT);
  }
  // Tables 0x50 to 0x5F describe the tuned transport stream and 0x60 to 0x6F other streams, of
  // which satellite visits filter four as well. PID 0x12 below carries the EIT. A filter that
  // fails to start is logged and the remaining ones are still tried.
  std::vector<int> tables = {0x50, 0x58, 0x51, 0x59};
  if (network != 0) tables.insert(tables.end(), {0x60, 0x61, 0x68, 0x69});
  for (int table : tables) {
    if (Si().StartEitSchFilter(PhyChanNo, 0x12, 0xFFFF, table) != SI_OK) {
      EPG_LOG(7, "Si_Arib_StartEitschFilter fail\n");
      if (table == 0x50) printf("Si_Arib_StartEitschFilter fail\n");
    }
  }
  return 0;
}

// Decides what follows a finished visit. Only table 0x50 is acted on; another id returns 1 and
// changes nothing.
uint32_t _prgArib_EpgCollectJudge(uint16_t table_id) {
  if (table_id != 0x50) return 1;
  int network = 0;
  Si().GetAribDigitalType(&network);
  if (pContinue_tune == 1) {
    if (network == 0) {
      EPG_LOG(1, "EIT:one channel filtering complete\n");
      _prgArib_AllEpgTune();
    } else {
      EPG_LOG(1, "EIT:one ts_id filtering complete\n");
      if (network == 1)
        _prgArib_BSAllEpgTune();
      else
        _prgArib_CSAllEpgTune();
    }
    return 0;
  }
  if (network == 2 || network == 1) {
    const SatNetwork n = network == 1 ? Bs() : Cs();
    EPG_LOG(1, "@@@@EIT:%s  EPG complete\n", n.name);
    LogTime(network == 1 ? "@@@BS end time\n" : "@@@CS end time\n");
    // Logged before ClearNetwork, which zeroes both the count and the flags read here.
    LogNetworkTable(n);
    ClearNetwork(n);
  } else {
    EPG_LOG(1, "@@@@EIT:AIR  EPG complete\n");
    LogTime("@@@ISDB-T end time\n");
    // The terrestrial end has no satellite table to clear, so it resets the timer, the status flag
    // and the flag list by itself.
    EITALLFILTER_TIMER = -1;
    EpgAllCollectstatus_flag = 0;
    Si().DestroyFlaglist();
  }
  Si().SetFastEITParse(0);
  _selArib_InitSelection();
  // The notification comes last, so its receiver finds the collection state already reset.
  RaiseCollectionEnd();
  return 0;
}
