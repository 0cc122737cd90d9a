// The scan of one locked satellite transponder: PAT, NIT, then the actual SDT and the other SDTs
// of the TSs the NIT lists, each awaited against a deadline on the platform clock; then the record
// step that turns the three stores into records of the network's live table. Also the NIT and SDT
// parse drivers that the selection task's table handlers use outside any scan.
//
// Waits: PAT SAT_PAT_WAIT_MS (a PAT repeats at least every 100 ms), NIT and SDTs SAT_NIT_WAIT_MS and
// SAT_SDT_WAIT_MS (satellite NITs and other SDTs repeat at least every 10 s). A wait sleeps on
// Sat_ScanPoint until an arrival, a cancel request or its deadline, so a cancel is seen at once.
#include <cstring>

#include "aribsat_internal.h"
#include "corv_si.h"

namespace {
// Drives a scan from filter start to finished service records. Each step clears its arrival flag,
// starts a section filter, sleeps in Wait, stops the filter and parses what was stored.
// Arib_Sat_ScanCallBack supplies the arrivals by setting flags and signalling Sat_ScanPoint.
// Without a PAT the scan fails, but without a NIT or SDT ScanCreateList still builds records from
// what came. The stores and tables are guarded by Sat_Mutex, which is not held across a wait,
// while state, cancel and phase are atomics that other threads can use.
[[maybe_unused]] const char kSatSource[] = "corv_aribsatscan.cpp";

std::atomic<uint32_t> sSatScanState{SAT_SCAN_NEVER};
// Raised and lowered by Corv_Arib_Sat_ScanCancel alone; the scan only polls it inside Wait.
std::atomic<uint32_t> sCancel_Scan{0};
// The phase being awaited: 1 PAT, 2 NIT, 3 SDTs, 0 none.
std::atomic<uint32_t> sWaiting{0};

constexpr int kOtherSdtLimit = 72;  // other-SDT table types run from 21 below this

void SetState(uint32_t state) {
  // Stored before the signal, so that a canceller woken by it reads the new state.
  sSatScanState = state;
  Sat_ScanPoint().Signal();
}

// 0 when `arrived` holds, -1 on a cancel request, 1 at the deadline.
template <typename Arrived>
int Wait(uint32_t phase, uint32_t ms, Arrived arrived) {
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(ms);
  sWaiting = phase;
  Sat_ScanPoint().Signal();
  int result;
  for (;;) {
    // Read before the tests below. A signal that lands between a test and the sleep then changes
    // the sequence, and clock.Wait returns instead of missing it.
    const uint64_t seen = Sat_ScanPoint().Sequence();
    // Tested first, so data that is already there wins over a cancel or an expired deadline. A
    // cancel passed over here is caught by the next Wait.
    if (arrived()) {
      result = 0;
      break;
    }
    if (sCancel_Scan == 1) {
      result = -1;
      break;
    }
    if (clock.MonotonicNs() >= deadline) {
      result = 1;
      break;
    }
    clock.Wait(Sat_ScanPoint(), seen, deadline);
  }
  sWaiting = 0;
  Sat_ScanPoint().Signal();
  return result;
}

// A filter of `depth` leading bytes: table id, section syntax, current/next, plus `extra` bytes.
int StartFilter(uint32_t phyChan, int tableType, uint16_t pid, uint8_t tableId, int depth,
                std::initializer_list<std::pair<int, uint8_t>> extra) {
  SiFilterSpec desc;
  std::memset(&desc, 0, sizeof desc);
  desc.pid = pid;
  desc.tabletype = 15;
  SiFilterPattern pattern;
  std::memset(&pattern, 0, sizeof pattern);
  pattern.pattern[0] = tableId;
  pattern.equalmask[0] = 0xFF;
  pattern.pattern[1] = 0x80;
  pattern.equalmask[1] = 0x80;
  pattern.pattern[5] = 0x01;
  pattern.equalmask[5] = 0x01;
  // Each pair is a byte offset in the section and the exact value wanted there.
  for (const auto& e : extra) {
    pattern.pattern[e.first] = e.second;
    pattern.equalmask[e.first] = 0xFF;
  }
  // Depth 12 gives 8; depth 14, used for other SDTs, gives 6.
  pattern.dontcare = static_cast<uint8_t>(20 - depth);
  return Corv_Si_Arib_StartSecFilter(static_cast<int>(phyChan), tableType, &desc, &pattern);
}

// Feeds sections 0, 1, ... of a stored table to `parse` until one is missing; the last result, or
// 1 when none was there.
template <typename Parse>
int ForEachSection(uint32_t phyChan, int tableType, Parse parse) {
  uint8_t buffer[SI_SECTION_MAX];
  int last = 1;
  // Section numbers have eight bits, hence 256 passes. A gap ends the feed, so sections stored
  // after it are not parsed.
  for (int n = 0; n < 256; n++) {
    uint32_t size = 0;
    if (Corv_Si_Arib_GetSectionData(static_cast<int>(phyChan), tableType, n, buffer, sizeof buffer, &size) != 0) break;
    last = parse(buffer, size);
  }
  return last;
}

// Maps a network id to its place in sSatOSdtResume. -1 means no position is kept, and the
// other-SDT pass starts at the first TS.
int ResumeSlot(uint16_t networkid) {
  switch (networkid) {
    case 4: return 0;
    case 6: return 1;
    case 7: return 2;
    default: return -1;
  }
}

int ScanPat(uint32_t phyChan) {
  SiCallbackState |= SI_CBSTATE_WAIT_PAT;
  // Cleared before the filter starts; clearing it afterwards could wipe out an arrival and leave
  // the wait to time out.
  sSatScanFlags.patflag = 0;
  // Bytes 6 and 7 are the section number and the last section number, so the filter asks for a PAT
  // made of one section.
  const int start = StartFilter(phyChan, SI_PAT, 0x0000, 0x00, 12, {{6, 0x00}, {7, 0x00}});
  if (start != 0) {
    SAT_LOG(2, "PAT scan start=%d\n", start);
    SiCallbackState &= ~SI_CBSTATE_WAIT_PAT;
    return start;
  }
  const int waited = Wait(1, SAT_PAT_WAIT_MS, [] { return sSatScanFlags.patflag != 0; });
  // Stopped before the result is examined, so timeout and cancel leave no filter running either.
  Corv_Si_Arib_StopSecFilter(SI_PAT);
  SiCallbackState &= ~SI_CBSTATE_WAIT_PAT;
  if (waited == 1) {
    SAT_LOG(2, "PAT scan timeout!\n");
    return ARIB_SAT_NO_PAT;
  }
  if (waited == -1) {
    SAT_LOG(2, "PAT scan cancel!\n");
    return ARIB_SAT_CANCELLED;
  }
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  Arib_Sat_PatInit();
  uint8_t buffer[SI_SECTION_MAX];
  uint32_t size = 0;
  // If the section cannot be read or parsed, the store stays invalid and the step still returns 0;
  // ScanCreateList then takes nothing from the PAT.
  if (Corv_Si_Arib_GetSectionData(static_cast<int>(phyChan), SI_PAT, 0, buffer, sizeof buffer, &size) == 0)
    Arib_Sat_PatParse(buffer, size);
  else
    SAT_LOG(2, "GET PAT secno=%d data error!\n", 0);
  return 0;
}

int ScanNit(uint32_t networkType, uint32_t phyChan) {
  SiCallbackState |= SI_CBSTATE_WAIT_NIT;
  sSatScanFlags.nitflag = 0;
  // Table id 0x40 is the NIT of the actual network; other networks' NITs (0x41) are not requested.
  const int start = StartFilter(phyChan, SI_NIT, 0x0010, 0x40, 12, {});
  if (start != 0) {
    SAT_LOG(2, "NIT scan start fail=%d\n", start);
    SiCallbackState &= ~SI_CBSTATE_WAIT_NIT;
    return start;
  }
  const int waited = Wait(2, SAT_NIT_WAIT_MS, [] { return sSatScanFlags.nitflag != 0; });
  Corv_Si_Arib_StopSecFilter(SI_NIT);
  SiCallbackState &= ~SI_CBSTATE_WAIT_NIT;
  if (waited == 1) {
    SAT_LOG(2, "NIT loss, Nit scan timeout!\n");
    return ARIB_SAT_NO_NIT;
  }
  if (waited == -1) {
    SAT_LOG(2, "NIT scan cancel!\n");
    return ARIB_SAT_CANCELLED;
  }
  // Update 0 means nit_version is neither compared nor changed by a scan. The parse result is not
  // passed on, so a NIT that arrived but did not parse still lets the SDT step run.
  Arib_Sat_ScanNitParse(networkType, static_cast<uint8_t>(phyChan), 0);
  return 0;
}

// Starts one filter for the actual SDT and one for each other TS as far as filters go.
// SI_CBSTATE_WAIT_SDT stays set on return: ScanWaitSdt clears it after a start, the caller after a
// failure.
int ScanSdtStart(uint32_t phyChan) {
  SiCallbackState |= SI_CBSTATE_WAIT_SDT;
  sSatScanFlags.sdtflag = 0;
  const int start = StartFilter(phyChan, SI_SDT, 0x0011, 0x42, 12, {});
  if (start != 0) {
    SAT_LOG(2, "SDT scan start fail=%d\n", start);
    return start;
  }
  // Reset before the first other-SDT filter starts, because the callback may count arrivals from
  // then on.
  sSatScanFlags.osdtcount = 0;
  sSatScanFlags.osdtstart = 0;
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  const int slot = ResumeSlot(gAribSatNit.networkid);
  if (slot < 0) SAT_LOG(2, "Unkown network ID!\n");
  int index = slot < 0 ? 0 : sSatOSdtResume[slot];
  // The NIT may list fewer TSs than when the position was saved, in which case the pass starts
  // over.
  if (index > gAribSatNit.ts_count) index = 0;
  bool through = true;
  for (; index < gAribSatNit.ts_count; index++) {
    const uint16_t tsid = gAribSatNit.ts[index].tsid;
    // The actual TS is already covered by the 0x42 filter.
    if (gAribSatPat.valid && tsid == gAribSatPat.tsid) {
      SAT_LOG(3, "skip actual TSID=0x%x\n", tsid);
      continue;
    }
    // The offset from SI_OTHER_SDT is also the index into osdtflag, which is how the callback and
    // the parser find the flag of this filter.
    const int type = SI_OTHER_SDT + static_cast<int>(sSatScanFlags.osdtstart);
    if (type >= kOtherSdtLimit) {
      SAT_LOG(2, "OSDT scan,tabletye fail=%d\n", type);
      through = false;
      break;
    }
    // Bytes 3 and 4 carry the TS id, so each filter matches a single TS: 0x40F1 becomes 0x40 and
    // 0xF1.
    const int r = StartFilter(phyChan, type, 0x0011, 0x46, 14,
                              {{3, static_cast<uint8_t>(tsid >> 8)}, {4, static_cast<uint8_t>(tsid)}});
    if (r != 0) {
      SAT_LOG(2, "OSDT scan start fail=%ld, at index:%d\n", static_cast<long>(r), index);
      // Remembers the TS that got no filter, so the next scan of this network begins there. The
      // filters already started are kept and the scan goes on with them.
      if (slot >= 0) sSatOSdtResume[slot] = index;
      through = false;
      break;
    }
    // Raised only after a successful start, so it equals the number of running filters that
    // ScanWaitSdt has to await and stop.
    sSatScanFlags.osdtstart++;
    gOSdtTableType = SI_OTHER_SDT + static_cast<int>(sSatScanFlags.osdtstart);
  }
  // The whole list was covered, so the next scan begins at the first TS again.
  if (through && slot >= 0) sSatOSdtResume[slot] = 0;
  return 0;
}

int ScanWaitSdt(void) {
  // Done when the actual SDT and every started other SDT have arrived; with no other filters the
  // actual one suffices. A timeout is no failure to the caller, which parses whatever came.
  const int waited = Wait(3, SAT_SDT_WAIT_MS, [] {
    return sSatScanFlags.sdtflag != 0 && sSatScanFlags.osdtcount == sSatScanFlags.osdtstart;
  });
  Corv_Si_Arib_StopSecFilter(SI_SDT);
  for (uint32_t k = 0; k < sSatScanFlags.osdtstart; k++) Corv_Si_Arib_StopSecFilter(SI_OTHER_SDT + static_cast<int>(k));
  SiCallbackState &= ~SI_CBSTATE_WAIT_SDT;
  return waited;
}

// Writes the digits without a terminator: 1024 sets four bytes. Longer old text would show behind
// them, which is why the NIT step zeroes the name first. The largest value, 65535, fits the buffer
// with its terminator.
void Decimal(uint8_t* name, uint16_t value) {
  char text[8];
  const int n = std::snprintf(text, sizeof text, "%d", value);
  std::memcpy(name, text, static_cast<size_t>(n));
}

// Asked only when a lookup found no record and a new one is needed. A refusal ends the pass over
// the current source; the later sources are still merged.
bool MayTake(uint32_t count, uint32_t limit, const char* what) {
  if (count > limit) {
    SAT_LOG(2, "%s\n", what);
    return false;
  }
  if (AribSat_BSCSChunk > 400) {
    SAT_LOG(2, "used too many mem chunk!\n");
    return false;
  }
  return true;
}

// Merges the stores into the network's hash table in the order PAT, NIT, SDT, so that better data
// overwrites provisional data. A PAT-only record has a number for a name; the NIT adds frequency
// and network, and the SDT the real names. The bits in valid add up to show which sources
// contributed.
int ScanCreateList(uint32_t networkType, uint32_t firstScan) {
  SiCallbackState &= ~SI_CBSTATE_BSCS_SCAN;
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  KHashTable* table;
  uint32_t limit;
  if (networkType == ARIB_SAT_BS) {
    table = BS_ServiceHash;
    SAT_LOG(2, "In BS scan!\n");
    sBSScanned = 1;
    limit = sBSServiceMax;
  } else if (networkType == ARIB_SAT_CS) {
    table = CS_ServiceHash;
    SAT_LOG(2, "In CS scan!\n");
    sCSScanned = 1;
    limit = sCSServiceMax;
  } else {
    sSatCurTable = nullptr;
    SAT_LOG(2, "error scantype=%d\n", networkType);
    return ARIB_SAT_BAD_TYPE;
  }
  sSatCurTable = table;
  if (!table) return ARIB_SAT_BAD_TYPE;
  // Only the low byte counts: 0x100 is treated as zero. With zero, records already in the table
  // stay and are updated.
  if (firstScan & 0xFF) Arib_Sat_ScanCreateInit(table);
  // The key is built from both ids, so the same service id in two TSs gives two records.
  auto find = [table](uint16_t tsid, uint16_t sid) {
    return static_cast<AribSatService*>(k_hash_table_lookup(table, KUINT_TO_POINTER(Arib_Sat_GetHashKey(tsid, sid))));
  };
  auto take = [table](uint16_t tsid, uint16_t sid) {
    AribSatService* r = Sat_NewLiveRecord();
    if (!r) {
      SAT_LOG(2, "no mem for service Chunk,end!\n");
      return r;
    }
    // The ids go in before the insertion, since Sat_InsertRecord gets nothing but the record to
    // derive the key from.
    r->tsid = tsid;
    r->serviceid = sid;
    Sat_InsertRecord(table, r);
    return r;
  };
  // From the PAT.
  if (!gAribSatPat.valid || gAribSatPat.count == 0) SAT_LOG(2, "pat entry count=0!\n");
  for (int32_t i = 0; gAribSatPat.valid && i < gAribSatPat.count; i++) {
    const uint16_t program = gAribSatPat.programs[i].program_number;
    // A known record may hold NIT or SDT data from an earlier scan, which these provisional values
    // must not overwrite.
    if (find(gAribSatPat.tsid, program)) continue;
    if (!MayTake(static_cast<uint32_t>(i), limit, "too many service in PAT!")) break;
    AribSatService* r = take(gAribSatPat.tsid, program);
    if (!r) break;
    // 25 appears in neither frequency table. It stays until a NIT entry brings a non-zero channel.
    r->phychan = 25;
    r->servicetype = 1;
    Decimal(r->servicename, program);
    r->valid |= ARIB_SAT_FROM_PAT;
  }
  // From the NIT.
  if (!gAribSatNit.valid) {
    SAT_LOG(2, "Nit invalid!\n");
  } else {
    uint32_t c = 0;
    bool full = false;
    for (int32_t t = 0; t < gAribSatNit.ts_count && !full; t++) {
      const AribSatNitTs& ts = gAribSatNit.ts[t];
      for (int32_t s = 0; s < ts.service_count; s++) {
        const uint16_t sid = ts.services[s].service_id;
        AribSatService* r = find(ts.tsid, sid);
        if (!r) {
          if (!MayTake(c, limit, "too many services in NIT!") || !(r = take(ts.tsid, sid))) {
            full = true;
            break;
          }
        }
        // Counts every NIT service handled, including those that already had a record; the SDT
        // step below counts new records only.
        c++;
        r->networkid = gAribSatNit.networkid;
        // 0 means the frequency was not in the tables, so the channel the record already has is
        // kept.
        if (ts.phychan != 0) r->phychan = static_cast<uint8_t>(ts.phychan);
        r->orignetid = ts.orignetid;
        r->frequency = ts.frequency;
        r->servicetype = ts.services[s].service_type;
        std::memcpy(r->networkname, gAribSatNit.networkname, ARIB_SAT_NAME);
        r->networknamelen = gAribSatNit.networknamelen;
        // A name from an SDT, perhaps of an earlier scan, is kept; otherwise the service id in
        // decimal serves as the name.
        if (!(r->valid & ARIB_SAT_FROM_SDT)) {
          std::memset(r->servicename, 0, ARIB_SAT_NAME);
          Decimal(r->servicename, sid);
          r->servicenamelen = 3;
          SAT_LOG(5, "nit fake name!\n");
        }
        r->valid |= ARIB_SAT_FROM_NIT;
      }
    }
    SAT_LOG(2, "NIT total_services=%d,allocated_chunk=%d\n", static_cast<int>(c), static_cast<int>(AribSat_BSCSChunk));
  }
  // From the SDTs.
  uint32_t made = 0;
  for (int32_t i = 0; i < gAribSatSDTServiceEntry; i++) {
    const AribSatSdtEntry& e = gAribSatSDT[i];
    AribSatService* r = find(e.tsid, e.serviceid);
    if (!r) {
      if (!MayTake(made, limit, "too many services in NIT!") || !(r = take(e.tsid, e.serviceid))) break;
      made++;
    }
    // The SDT has the last word on type and names, replacing the numeric name given above.
    r->servicetype = e.servicetype;
    std::memcpy(r->servicename, e.servicename, ARIB_SAT_NAME);
    std::memcpy(r->providername, e.providername, ARIB_SAT_NAME);
    r->servicenamelen = e.servicenamelen;
    r->providernamelen = e.providernamelen;
    r->valid |= ARIB_SAT_FROM_SDT;
  }
  SAT_LOG(2, "SDT new services=%d,allocated_chunk=%d\n", static_cast<int>(made), static_cast<int>(AribSat_BSCSChunk));
  SAT_LOG(2, "&&&&&&&&&&&&&&&&START SHOW SERVICES &&&&&&&&&&&&\n");
  k_hash_table_foreach(
      table, [](kpointer, kpointer value, kpointer) { Arib_Sat_ScanPrint(static_cast<AribSatService*>(value)); },
      nullptr);
  SAT_LOG(2, "&&&&&&&&&&&&&&&&SHOW SERVICES END &&&&&&&&&&&&&&\n");
  return 0;
}

}  // namespace

AribSatScanFlags sSatScanFlags;
// Kept between scans and left alone by Sat_ClearScanFlags, so that successive scans can work
// through a list too long for one.
int32_t sSatOSdtResume[3] = {0, 0, 0};
uint8_t sBSScanned = 0, sCSScanned = 0;

plat::WaitPoint& Sat_ScanPoint(void) {
  // Built on first use, so it is ready whichever caller comes first.
  static plat::WaitPoint point;
  return point;
}

void Sat_ClearScanFlags(void) {
  sSatScanFlags.patflag = 0;
  sSatScanFlags.nitflag = 0;
  sSatScanFlags.sdtflag = 0;
  // These must return to 0 before each scan, because the callback counts only a change from 0 to 1
  // and ScanSdtStart resets just the counters.
  for (auto& b : sSatScanFlags.osdtflag) b = 0;
  sSatScanFlags.osdtcount = 0;
  sSatScanFlags.osdtstart = 0;
}

uint32_t Sat_ScanWaiting(void) { return sWaiting; }
uint32_t Sat_ScanState(void) { return sSatScanState; }

// Only records the arrival and wakes the waiter; reading and parsing are left to the scan's own
// thread, so no lock is needed here.
int Arib_Sat_ScanCallBack(int tableType, int, int) {
  if (tableType == SI_PAT) {
    SAT_LOG(3, "BS CS PAT callback comes!\n");
    sSatScanFlags.patflag = 1;
  } else if (tableType == SI_NIT) {
    SAT_LOG(3, "BS CS NIT callback comes!\n");
    sSatScanFlags.nitflag = 1;
  } else if (tableType == SI_SDT) {
    SAT_LOG(3, "BS CS SDT callback comes!\n");
    sSatScanFlags.sdtflag = 1;
  } else if (tableType >= SI_OTHER_SDT && tableType < SI_OTHER_SDT + 64) {
    SAT_LOG(3, "BS CS other SDT callback comes, tabletype=%d!\n", tableType);
    // A repeat of the same table must not count twice, or osdtcount could overshoot osdtstart and
    // the equality in ScanWaitSdt would fail.
    if (sSatScanFlags.osdtflag[tableType - SI_OTHER_SDT].exchange(1) == 0) sSatScanFlags.osdtcount++;
  } else {
    SAT_LOG(2, "who are you, tabletype=%d\n", tableType);
    return 0;
  }
  Sat_ScanPoint().Signal();
  return 0;
}

extern "C" {

// Lets code outside a scan open or close the gate that Arib_Sat_ScanNitParse tests. It does not
// signal, so it wakes no waiting scan.
void Arib_Sat_SetNitValid(uint8_t valid) { sSatScanFlags.nitflag = valid; }
void Arib_Sat_SetSdtValid(uint8_t valid) { sSatScanFlags.sdtflag = valid; }

// Rebuilds the NIT store from the stored sections and returns the last section's result, or 1 when
// no section was stored. With update 1 it also works with nit_version.
int Arib_Sat_ScanNitParse(uint32_t network, uint8_t phyChan, uint8_t update) {
  if (sSatScanFlags.nitflag == 0) {
    SAT_LOG(2, "NO current NIT to parse!\n");
    return ARIB_SAT_NO_NIT;
  }
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  Arib_Sat_NitInit();
  uint8_t version = 0;
  const int last = ForEachSection(phyChan, SI_NIT, [&](const uint8_t* s, uint32_t n) {
    if (n >= 6) version = (s[5] >> 1) & 0x1F;
    return Arib_Sat_NitParse(network, update, s, n);
  });
  // Stored only after all sections are fed. Storing it after section 0 would make section 1 of the
  // same new table look unchanged and be skipped.
  if (update == 1 && last == 0) nit_version = version;
  return last;
}

int Arib_Sat_ScanSdtParse(uint32_t, uint8_t phyChan, uint8_t update) {
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  Arib_Sat_SdtInit();
  auto parse = [update](const uint8_t* s, uint32_t n) { return Arib_Sat_SdtParse(update, s, n); };
  if (sSatScanFlags.sdtflag) ForEachSection(phyChan, SI_SDT, parse);
  // An update concerns the actual SDT only; the other SDTs are read for a scan.
  if (update == 1) return 0;
  for (uint32_t k = 0; k < sSatScanFlags.osdtstart && k < 64; k++) {
    // After a timeout some filters may have delivered nothing; their TSs are passed over and the
    // rest still parsed.
    if (!sSatScanFlags.osdtflag[k]) {
      SAT_LOG(3, "other sdt=%d Not coming!\n", static_cast<int>(k));
      continue;
    }
    ForEachSection(phyChan, SI_OTHER_SDT + static_cast<int>(k), parse);
  }
  return 0;
}

int Corv_Arib_Sat_Scan(uint32_t networkType, uint32_t phyChan, uint32_t, uint32_t firstScan) {
  // Set before any other work, so a cancel during the set-up waits for this scan instead of acting
  // on the state the previous one left.
  SetState(SAT_SCAN_RUNNING);
  // Start: no filter of the base library runs, the flags and stores are empty, arrivals are routed
  // to the scan callback.
  Corv_Base_Arib_SecAllStop();
  Sat_ClearScanFlags();
  {
    std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
    Arib_Sat_PatInit();
    Arib_Sat_NitInit();
    Arib_Sat_SdtInit();
  }
  gOSdtTableType = SI_OTHER_SDT;
  // Each way out has to clear this bit again: the early returns do so themselves, and otherwise
  // ScanCreateList does it first thing.
  SiCallbackState |= SI_CBSTATE_BSCS_SCAN;
  const int pat = ScanPat(phyChan);
  if (pat != 0) {
    SAT_LOG(2, "PAT scan ret=%d\n", pat);
    SiCallbackState &= ~SI_CBSTATE_BSCS_SCAN;
    SetState(SAT_SCAN_FAILED);
    return pat;
  }
  const int nit = ScanNit(networkType, phyChan);
  // Only a cancel stops the scan here. After a timeout or a failed filter start the SDT step is
  // skipped, as it needs the NIT's TS list, and the PAT alone fills the table.
  if (nit == ARIB_SAT_CANCELLED) {
    SiCallbackState &= ~SI_CBSTATE_BSCS_SCAN;
    SetState(SAT_SCAN_FAILED);
    return nit;
  }
  if (nit != 0) {
    SAT_LOG(2, "NIT scan start ret=%d\n", nit);
  } else {
    const int sdt = ScanSdtStart(phyChan);
    if (sdt != 0) {
      SAT_LOG(2, "SDT scan start ret=%d\n", sdt);
      SiCallbackState &= ~SI_CBSTATE_WAIT_SDT;
    } else {
      if (ScanWaitSdt() == -1) {
        SAT_LOG(2, "SDT scan cancel!\n");
        SiCallbackState &= ~SI_CBSTATE_BSCS_SCAN;
        SetState(SAT_SCAN_FAILED);
        return ARIB_SAT_CANCELLED;
      }
      Arib_Sat_ScanSdtParse(networkType, static_cast<uint8_t>(phyChan), 0);
    }
  }
  const int r = ScanCreateList(networkType, firstScan);
  if (r != 0) SAT_LOG(2, "COPY scan ret=%d\n", r);
  // DONE is set even when the record step failed, so a cancel from here on reports that it came
  // too late.
  SetState(SAT_SCAN_DONE);
  return r;
}

int Corv_Arib_Sat_ScanCS(uint32_t networkType, uint32_t phyChan, uint32_t unused, uint32_t firstScan) {
  return Corv_Arib_Sat_Scan(networkType, phyChan, unused, firstScan);
}

// Blocks until the scan is no longer running. It has to be called from another thread than the
// scan's and without Sat_Mutex held, since the scan may need that lock to reach its end.
int Corv_Arib_Sat_ScanCancel(uint32_t) {
  sCancel_Scan = 1;
  SAT_LOG(2, "sCancel_Scan = _SCAN_CANCLE_START\n");
  Sat_ScanPoint().Signal();
  plat::Clock& clock = plat::GetClock();
  int result;
  for (;;) {
    // As in Wait, the sequence is read before the state, so a change in between cuts the sleep
    // short.
    const uint64_t seen = Sat_ScanPoint().Sequence();
    const uint32_t state = sSatScanState;
    // Either no scan has run yet or the last one ended without a list.
    if (state == SAT_SCAN_NEVER || state == SAT_SCAN_FAILED) {
      result = ARIB_SAT_CANCEL_EARLY;
      break;
    }
    if (state == SAT_SCAN_DONE) {
      result = ARIB_SAT_CANCEL_LATE;
      break;
    }
    // A running scan signals its state change; the 60 ms step only bounds a missed one.
    clock.Wait(Sat_ScanPoint(), seen, clock.DeadlineAfterMs(60));
  }
  // Lowered only now, because a scan busy parsing looks at the flag at its next wait and would
  // miss a shorter pulse. Left up, it would cancel the next scan.
  sCancel_Scan = 0;
  SAT_LOG(2, "sCancel_Scan ret = %d\n", result == ARIB_SAT_CANCEL_EARLY ? 0 : 1);
  return result;
}

}  // extern "C"
