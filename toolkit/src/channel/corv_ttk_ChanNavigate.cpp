// Channel navigation: previous and next channel, default and latest channel, the last channels of
// each network and the two CS paths.
#include "ttk_chan_internal.h"

namespace {

// The CS path in use: 0 CS1, 1 CS2.
uint32_t gCurCSPath = 1;

const char* PathName(uint32_t path) { return path ? "_ARIB_SAT_CS2_" : "_ARIB_SAT_CS1_"; }

// The last television, audio and data records follow the last channel when the service is of that
// type.
void FileLast(TTK_ChanStruct* last, const TTK_ChanStruct& chan) {
  last[TTK_LAST_CHAN] = chan;
  if (chan.serviceType == 1) last[TTK_LAST_TV_CHAN] = chan;
  else if (chan.serviceType == 2) last[TTK_LAST_AUDIO_CHAN] = chan;
  else if (chan.serviceType == 192) last[TTK_LAST_DATA_CHAN] = chan;
}

constexpr uint32_t kAnyService = 255;

// Whether an entry of service type `type` passes the navigation filter: a temporary service stands
// with its regular kind (161 with 1, 162 with 2, 163 with 192).
bool Compatible(uint32_t filter, uint32_t type) {
  if (filter == type) return true;
  switch (filter) {
    case 1: return type == 161;
    case 161: return type == 1;
    case 2: return type == 162;
    case 162: return type == 2;
    case 192: return type == 163;
    case 163: return type == 192;
    default: return false;
  }
}

bool IsTemporaryType(uint32_t type) { return type >= 161 && type <= 163; }

// Whether a CS entry lies on the CS path in use.
bool OnCurrentCSPath(const TTK_ChanEntry& e, uint32_t index) {
  const int path = TTK_Chan_GetCurrentCSPath(e);
  TTK_LOG(4, "Saved_CSPath=%d, Get_CSPath=%d, CSChan(%d).serviceid=%d\n", gCurCSPath, path, index, e.service_id);
  return path == static_cast<int>(gCurCSPath);
}

// One network table as the navigation walks it.
struct Walk {
  uint32_t chan_type;  // the type of the current record (analog: 0, 3 or 6)
  TTK_ChanEntry* table;
  uint32_t top;        // the highest index searched
  bool analog;
};

bool AnalogCandidate(const Walk& w, const TTK_ChanEntry& e) {
  const uint32_t flags = __atomic_load_n(&e.flags, __ATOMIC_ACQUIRE);
  if (!(flags & TTK_CHAN_VALID) || (flags & TTK_CHAN_BSKIP)) return false;
  const bool cable = (flags & TTK_CHAN_CABLE) != 0;
  if (w.chan_type == TV_CABLE_ANALOG) return cable;
  if (w.chan_type == TV_AIR_ANALOG) return !cable;
  return true;  // an AV input steps to either
}

bool DigitalCandidate(const Walk& w, const TTK_ChanEntry& e, uint32_t index, uint32_t filter) {
  const uint32_t flags = __atomic_load_n(&e.flags, __ATOMIC_ACQUIRE);
  if (!(flags & TTK_CHAN_VALID)) return false;
  bool candidate = false;
  if (!(flags & TTK_CHAN_BSKIP)) {
    candidate = filter == kAnyService || Compatible(filter, e.service_type);
  } else if (IsTemporaryType(e.service_type) && filter != kAnyService && Compatible(filter, e.service_type) &&
             TTK_Chan_IsActiveTempService(e.service_id, e.ts_id, w.chan_type)) {
    TTK_LOG(3, "Got an active special service!!!!\n");
    candidate = true;
  }
  if (candidate && w.chan_type == TV_CS_DIGITAL) candidate = OnCurrentCSPath(e, index);
  return candidate;
}

// Fills the fields a navigation result takes from entry `index`; the others keep the caller's.
void FillResult(const Walk& w, uint32_t index, TTK_ChanStruct* out, bool with_tsid) {
  const TTK_ChanEntry& e = w.table[index];
  out->ProgIndex = index;
  if (w.analog) {
    out->ChanType = w.chan_type == TV_AV_INPUT ? ((e.flags & TTK_CHAN_CABLE) ? TV_CABLE_ANALOG : TV_AIR_ANALOG)
                                               : w.chan_type;
    out->chan_3digit_num = e.keynum;
    return;
  }
  out->ChanType = w.chan_type;
  out->serviceType = e.service_type;
  if (w.chan_type == TV_AIR_DIGITAL) {
    out->chan_3digit_num = e.keynum;
    out->branch_num = e.branch_num;
    if (with_tsid) out->tsid = e.ts_id;
  } else {
    out->chan_3digit_num = e.service_id;
    out->branch_num = e.ChanNo;
    out->tsid = e.ts_id;
  }
}

// The table a record of `chan_type` steps through: false for a type without one, or (logged) for
// an empty digital table.
bool WalkOf(uint32_t chan_type, Walk* w) {
  w->chan_type = chan_type;
  w->analog = chan_type == TV_CABLE_ANALOG || chan_type == TV_AIR_ANALOG || chan_type == TV_AV_INPUT;
  if (w->analog) {
    w->table = sysInfo.AnalogChan;
    w->top = TTK_ANALOG_ENTRIES - 1;
    return true;
  }
  uint32_t total = 0;
  w->table = ttk::chan::DigitalTable(chan_type, &total);
  if (w->table == nullptr) {
    TTK_LOG(1, "Not support channel type:%d", chan_type);
    return false;
  }
  if (total == 0) {
    TTK_LOG(1, chan_type == TV_AIR_DIGITAL ? " no channel!\n" : chan_type == TV_BS_DIGITAL ? "no channel!\n"
                                                                                          : "no cs channel!\n");
    return false;
  }
  w->top = total < TTK_MAX_DIGITAL_CHANNELS ? total : TTK_MAX_DIGITAL_CHANNELS;
  return true;
}

// Previous (step -1) or next (step +1) channel from `cur`: the current index itself comes last, so
// a single candidate finds itself.
uint32_t Step(const TTK_ChanStruct* cur, TTK_ChanStruct* out, uint32_t filter, int step, const char* name) {
  Walk w{};
  if (!WalkOf(cur->ChanType, &w)) return 7;
  const uint32_t p = cur->ProgIndex;
  if (p > w.top) {
    TTK_LOG(1, "progrex index(%d) error.\n", p);
    return 10;
  }
  auto candidate = [&](uint32_t i) {
    return w.analog ? AnalogCandidate(w, w.table[i]) : DigitalCandidate(w, w.table[i], i, filter);
  };
  uint32_t found = 0;
  if (step < 0) {
    for (uint32_t i = p - 1; i >= 1 && i < p && found == 0; i--)
      if (candidate(i)) found = i;
    for (uint32_t i = w.top; i >= p && i >= 1 && found == 0; i--)
      if (candidate(i)) found = i;
  } else {
    for (uint32_t i = p + 1; i <= w.top && found == 0; i++)
      if (candidate(i)) found = i;
    for (uint32_t i = 1; p != 0 && i <= p && found == 0; i++)
      if (candidate(i)) found = i;
  }
  if (found != 0) FillResult(w, found, out, false);
  TTK_LOG(4, "CurChan.ProgIndex=%d, %s->ProgIndex=%d\n", p, name, out->ProgIndex);
  return found != 0 ? 0 : 7;
}

}  // namespace

extern "C" {

uint32_t Corv_Ttk_Chan_GetPrevChannel(TTK_ChanStruct* pCurChanStruct, TTK_ChanStruct* pPrevChanStruct,
                                      uint32_t service_type) {
  TTK_CHAN_REQUIRE(pCurChanStruct != nullptr, "pCurChanStruct!=((void *)0)", 1501u);
  TTK_CHAN_REQUIRE(pPrevChanStruct != nullptr, "pPrevChanStruct!=((void *)0)", 1501u);
  return Step(pCurChanStruct, pPrevChanStruct, service_type, -1, "pPrevChanStruct");
}

uint32_t Corv_Ttk_Chan_GetNextChannel(TTK_ChanStruct* pCurChanStruct, TTK_ChanStruct* pNextChanStruct,
                                      uint32_t service_type) {
  TTK_CHAN_REQUIRE(pCurChanStruct != nullptr, "pCurChanStruct!=((void *)0)", 1501u);
  TTK_CHAN_REQUIRE(pNextChanStruct != nullptr, "pNextChanStruct!=((void *)0)", 1501u);
  return Step(pCurChanStruct, pNextChanStruct, service_type, +1, "pNextChanStruct");
}

uint32_t Corv_Ttk_Chan_GetDefaultChannel(uint32_t source_id, uint32_t service_type, TTK_ChanStruct* pChanStruct) {
  TTK_CHAN_REQUIRE(pChanStruct != nullptr, "pChanStruct != ((void *)0)", 1501u);
  *pChanStruct = TTK_ChanStruct{};
  if (source_id == 100 || source_id == 110 || source_id == 111) {
    // 100 either kind, 110 cable only, 111 air only; the fallback when none is found.
    const uint32_t want = source_id == 110 ? TV_CABLE_ANALOG : source_id == 111 ? TV_AIR_ANALOG : TV_AV_INPUT;
    Walk w{want, sysInfo.AnalogChan, TTK_ANALOG_ENTRIES - 1, true};
    for (uint32_t i = 1; i <= w.top; i++) {
      if (!AnalogCandidate(w, w.table[i])) continue;
      FillResult(w, i, pChanStruct, false);
      TTK_LOG(4, "Found:3digit_num:%d,ProgIndex:%d.\n", pChanStruct->chan_3digit_num, i);
      return 0;
    }
    const bool cable = source_id == 110;
    pChanStruct->ChanType = cable ? TV_CABLE_ANALOG : TV_AIR_ANALOG;
    pChanStruct->ProgIndex = cable ? 62 : 1;
    pChanStruct->chan_3digit_num = cable ? 13 : 1;
    return 1;
  }
  const uint32_t type = source_id == 113 ? TV_AIR_DIGITAL : source_id == 154 ? TV_BS_DIGITAL
                      : source_id == 155 ? TV_CS_DIGITAL : 0;
  if (type == 0) {
    TTK_LOG(1, "Not support network source:%d.\n", source_id);
    return 1;
  }
  pChanStruct->ChanType = type;
  Walk w{};
  if (!WalkOf(type, &w)) return 1;
  for (uint32_t i = 1; i <= w.top; i++) {
    const TTK_ChanEntry& e = w.table[i];
    const uint32_t flags = __atomic_load_n(&e.flags, __ATOMIC_ACQUIRE);
    if (!(flags & TTK_CHAN_VALID) || (flags & TTK_CHAN_BSKIP)) continue;
    if (service_type != kAnyService && e.service_type != service_type) continue;
    if (type == TV_CS_DIGITAL && !OnCurrentCSPath(e, i)) continue;
    FillResult(w, i, pChanStruct, true);
    TTK_LOG(4, "Found:3digit_num:%d,ProgIndex:%d,serviceType:0x%x\n", pChanStruct->chan_3digit_num, i,
            pChanStruct->serviceType);
    return 0;
  }
  return 1;
}

uint32_t Corv_Ttk_Chan_GetLatestChannel(uint32_t, uint32_t source_id, uint32_t service_type,
                                        TTK_ChanStruct* pChanStruct) {
  TTK_CHAN_REQUIRE(pChanStruct != nullptr, "pChanStruct != ((void *)0)", 1501u);
  if (source_id == 100 || source_id == 110 || source_id == 111) {
    *pChanStruct = sysInfo.LastAirATV;
    return 0;
  }
  if (source_id == 113 || source_id == 154) {
    if (source_id == 113 && sysInfo.AirChanTotal == 0) {
      TTK_LOG(1, "No channel exist!!\n");
      return 1;
    }
    const TTK_ChanStruct* last = source_id == 113 ? sysInfo.LastAirDTV : sysInfo.LastBSDTV;
    int slot = service_type == kAnyService ? TTK_LAST_CHAN
             : service_type == 1           ? TTK_LAST_TV_CHAN
             : service_type == 2           ? TTK_LAST_AUDIO_CHAN
             : service_type == 192         ? TTK_LAST_DATA_CHAN
                                           : -1;
    if (slot < 0 || last[slot].ProgIndex == 0) return 1;
    *pChanStruct = last[slot];
    return 0;
  }
  if (source_id == 155) {
    if (service_type != kAnyService) {
      TTK_LOG(1, "CS just support ALL_SERVICE now.\n");
      return 1;
    }
    *pChanStruct = sysInfo.LastCSDTV[gCurCSPath == 0 ? TTK_LAST_CS1_CHAN : TTK_LAST_CS2_CHAN];
    return pChanStruct->ProgIndex == 0 ? 1 : 0;
  }
  return 1;
}

uint32_t TTK_Chan_IsActiveTempService(uint16_t service_id, uint16_t, uint32_t) {
  AribPatSpecial services{};
  if (Corv_Ttk_Arib_GetTemporaryServiceInfo(&services) != 0) return 0;
  const uint32_t n = services.fnum < ARIB_PAT_MAX_PROGRAMS ? services.fnum : ARIB_PAT_MAX_PROGRAMS;
  for (uint32_t i = 0; i < n; i++)
    if (services.entries[i].service_id == service_id) return 1;
  return 0;
}

void TTK_Chan_SetLastAirATV(uint32_t, TTK_ChanStruct* chan) {
  TTK_CHAN_REQUIRE(chan != nullptr, "pChanStruct != ((void *)0)", );
  if (chan->ChanType == TV_CABLE_ANALOG || chan->ChanType == TV_AIR_ANALOG) sysInfo.LastAirATV = *chan;
  else TTK_LOG(1, "No support channel type, channel type:%d.\n", chan->ChanType);
}

void TTK_Chan_SetLastAirDTV(uint32_t, TTK_ChanStruct* chan) {
  TTK_CHAN_REQUIRE(chan != nullptr, "pChanStruct != ((void *)0)", );
  if (chan->ChanType == TV_AIR_DIGITAL) FileLast(sysInfo.LastAirDTV, *chan);
  else TTK_LOG(1, "Not support channel type, channel type:%d.\n", chan->ChanType);
}

void TTK_Chan_SetLastBSDTV(uint32_t, TTK_ChanStruct* chan) {
  TTK_CHAN_REQUIRE(chan != nullptr, "pChanStruct != ((void *)0)", );
  if (chan->ChanType == TV_BS_DIGITAL) FileLast(sysInfo.LastBSDTV, *chan);
  else TTK_LOG(1, "Not support channel type, channel type:%d.\n", chan->ChanType);
}

void TTK_Chan_SetLastCSDTV(uint32_t, TTK_ChanStruct* chan) {
  TTK_CHAN_REQUIRE(chan != nullptr, "pChanStruct != ((void *)0)", );
  if (chan->ChanType != TV_CS_DIGITAL) {
    TTK_LOG(1, "Not support channel type, channel type:%d.\n", chan->ChanType);
    return;
  }
  sysInfo.LastCSDTV[TTK_LAST_CHAN] = *chan;
  const TTK_ChanEntry* e = ttk::chan::EntryOf(*chan);
  const int path = e != nullptr ? TTK_Chan_GetCurrentCSPath(*e) : -1;
  if (path == 0) {
    sysInfo.LastCSDTV[TTK_LAST_CS1_CHAN] = *chan;
    TTK_LOG(4, "Set Last CS1!\n");
  } else {
    sysInfo.LastCSDTV[TTK_LAST_CS2_CHAN] = *chan;
    TTK_LOG(4, "Set Last CS2!\n");
  }
}

int TTK_Chan_GetCurrentCSPath(TTK_ChanEntry entry) {
  const int path = Corv_Arib_Sat_JudgeCSType(entry.network_id);
  TTK_LOG(5, "Current CS path: %s\n", path != 0 ? "_ARIB_SAT_CS2_" : "_ARIB_SAT_CS1_");
  return path;
}

uint32_t Corv_Ttk_SYS_GetCurrentCSPath(uint32_t* pCSInputType) {
  TTK_CHAN_REQUIRE(pCSInputType != nullptr, "pCSInputType!=((void *)0)", 1501u);
  *pCSInputType = gCurCSPath > 0 ? 1 : 0;
  return 0;
}

uint32_t Corv_Ttk_Chan_GetCSDTVByType(uint32_t path, TTK_ChanStruct* chan) {
  TTK_CHAN_REQUIRE(chan != nullptr, "pChanStruct != ((void *)0)", 1501u);
  if (path > 1) {
    TTK_LOG(1, "Not support CS type, CS type:%d.\n", path);
    return 1500;
  }
  const TTK_ChanStruct& last = sysInfo.LastCSDTV[path == 0 ? TTK_LAST_CS1_CHAN : TTK_LAST_CS2_CHAN];
  if (last.ProgIndex != 0) {
    *chan = last;
    return 0;
  }
  const uint32_t total = sysInfo.CSChanTotal;
  for (uint32_t i = 1; i <= total && i < TTK_DIGITAL_ENTRIES; i++) {
    const TTK_ChanEntry& e = sysInfo.CSChan[i];
    if (TTK_Chan_GetCurrentCSPath(e) != static_cast<int>(path)) continue;
    chan->ChanType = TV_CS_DIGITAL;
    chan->serviceType = e.service_type;
    chan->chan_3digit_num = e.service_id;
    chan->branch_num = e.branch_num;
    chan->tsid = e.ts_id;
    chan->ProgIndex = i;
    return 0;
  }
  chan->ChanType = TV_CS_DIGITAL;
  chan->serviceType = 0;
  chan->chan_3digit_num = 0;
  chan->branch_num = 0;
  chan->tsid = 0;
  chan->ProgIndex = 0;
  TTK_LOG(4, "not get current TS CS(%s) service!Set to default!\n", PathName(path));
  return 7;
}

uint32_t TTK_Chan_InvertCurrentCSPath(uint32_t* path) {
  TTK_CHAN_REQUIRE(path != nullptr, "pCSPath!=((void *)0)", 1501u);
  const uint32_t next = gCurCSPath == 0 ? 1 : 0;
  *path = next;
  TTK_LOG(4, "Set CS path: %d->%d\n", gCurCSPath, next);
  gCurCSPath = next;
  TTK_ChanStruct chan{};
  const uint32_t r = Corv_Ttk_Chan_GetCSDTVByType(next, &chan);
  if (r == 0) TTK_Chan_SetLastCSDTV(0, &chan);
  else if (r == 7) TTK_LOG(4, "NO Chan for %s\n", PathName(next));
  return r;
}

uint32_t Corv_Ttk_SYS_SetCurrentCSPath(uint32_t path) {
  if (path == gCurCSPath) return 0;
  uint32_t now = 0;
  TTK_Chan_InvertCurrentCSPath(&now);
  TTK_LOG(4, "Now under %s\n", PathName(now));
  return 0;
}

uint32_t Corv_Ttk_Chan_GetCSPathByChan(TTK_ChanStruct chan, uint32_t* pCSPath) {
  TTK_CHAN_REQUIRE(pCSPath != nullptr, "pCSPath!=((void *)0)", 1501u);
  if (chan.ChanType != TV_CS_DIGITAL) return 7;
  const TTK_ChanEntry* e = ttk::chan::EntryOf(chan);
  if (e == nullptr) return 10;
  *pCSPath = static_cast<uint32_t>(TTK_Chan_GetCurrentCSPath(*e));
  return 0;
}

}  // extern "C"
