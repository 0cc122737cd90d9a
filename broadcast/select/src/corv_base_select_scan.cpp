// The terrestrial scans: the auto scan over physical channels 1 to 113 and the manual scan of one
// channel, their channel loop, the judgement of the PAT, NIT and SDT a scanned channel brings, the
// service list built from them (keeping the better reception of a TS received twice), the end of a
// channel and the cancel.
#include <cstring>
#include <vector>

#include "select_internal.h"
#include "select_neighbours.h"

// Drives a scan from channel to channel by events. A request sets up gSelMngInfo.u.scan and tunes;
// the PAT and NIT of the channel then reach _selArib_JudgeCreateServiceList, which starts the SDT
// filter and, once the three tables are in or the SDT is given up, has the records built and
// merged into gServiceList. _selArib_ScanProcEnd reports the channel and either tunes the next one
// or ends the scan. gTsSigInfo keeps the reception of each TS an auto scan has registered, so that
// a second reception can be compared with it.
TsSigInfo_t* gTsSigInfo = nullptr;

namespace {

const char kSelSource[] = "src/corv_base_select_scan";

// The TS id last taken from a PAT, a NIT and an SDT, and the channel on which a table last brought
// a TS id other than the remembered one.
uint16_t sScanPatTsId = 0;
uint16_t sScanNitTsId = 0;
uint16_t sScanSdtTsId = 0;
// Set back to 0 once a list is built. An auto scan starts at channel 1, so 0 equals none of its
// channels and the next channel may bring the same TS again.
uint8_t sScanLastChan = 0;

// The three values are single bits collected in fScanTblFlag: 1 and 2 together make 3, which
// starts the SDT filter, and all of them make 7, which builds the list.
constexpr uint8_t kTablePat = 1;
constexpr uint8_t kTableNit = 2;
constexpr uint8_t kTableSdt = 4;

bool IsScanKind(uint32_t kind) { return kind == SEL_KIND_AUTO_SCAN || kind == SEL_KIND_MANUAL_SCAN; }

// The region is the top six bits of the service id: 0x5C00 shifted right by 10 gives 23.
uint16_t Region(const ServiceListInfo& r) { return static_cast<uint16_t>(r.service_id >> 10); }

bool InScanArea(uint16_t region) {
  const SelScanArea& scan = gSelMngInfo.u.scan;
  return region == scan.fAreaCode || region == scan.fWideAreaCode;
}

void SaveList() {
  ServiceListGroupOut out;
  _selArib_GetServiceGrp(&out);
  const ServiceListGroup group = {static_cast<uint16_t>(out.count), out.records};
  Chan_Arib_SaveServiceList(&group);
}

TsSigInfo_t* SigInfoOf(uint16_t tsId) {
  // A ts_id of 0 marks a free slot, so a search for 0 must be refused or it would find an unused
  // entry.
  if (!gTsSigInfo || tsId == 0) return nullptr;
  for (uint32_t i = 0; i < gMxPhyChanNo; i++)
    if (gTsSigInfo[i].ts_id == tsId) return &gTsSigInfo[i];
  return nullptr;
}

// Takes the first slot with ts_id 0. When the table is full, the reception is silently not
// recorded.
void RecordReception(uint16_t tsId) {
  if (!gTsSigInfo) return;
  for (uint32_t i = 0; i < gMxPhyChanNo; i++) {
    if (gTsSigInfo[i].ts_id != 0) continue;
    gTsSigInfo[i].ts_id = tsId;
    gTsSigInfo[i].sig_level = gSelMngInfo.u.scan.fSigLevel;
    gTsSigInfo[i].ber = gSelMngInfo.u.scan.fBer;
    return;
  }
}

// Whether the channel being scanned receives a TS better than the reception the list holds.
bool NewReceptionWins(const ServiceListInfo& existing, const ServiceListInfo& received) {
  // The criteria rank as BER, signal level, then region, and a later one counts only when the
  // earlier ones are equal. With a BER of 20 against a stored 35 the new reception wins whatever
  // its level.
  const TsSigInfo_t* old = SigInfoOf(existing.ts_id);
  if (!old) return false;  // nothing to compare with: the list keeps what it has
  const int32_t new_ber = static_cast<int32_t>(gSelMngInfo.u.scan.fBer);
  const int32_t old_ber = static_cast<int32_t>(old->ber);
  if (new_ber != old_ber) return new_ber < old_ber;
  if (gSelMngInfo.u.scan.fSigLevel != old->sig_level) return gSelMngInfo.u.scan.fSigLevel < old->sig_level;
  // On a full tie, a TS from outside the scan area gives way to any other, while one inside gives
  // way only to another inside it.
  if (!InScanArea(Region(existing))) return true;
  return InScanArea(Region(received));
}

// Removes the m records of a TS from `first` on, moving the records behind them down; returns the
// first unused record after the move.
ServiceListInfo* RemoveTs(ServiceListInfo* first, uint8_t m) {
  // The m records must lie next to each other. With first at index 4, m of 3 and 12 records in
  // use, tail is 5: records 7 to 11 move to 4 to 8, slots 9 to 11 are initialised again, and slot
  // 9 is returned.
  const uint32_t capacity = Sel_Capacity();
  const size_t from = static_cast<size_t>(first - gServiceList);
  size_t used = from;
  while (used < capacity && gServiceList[used].service_type != ARIB_SERVICE_UNUSED) used++;
  const size_t tail = used - from - m;
  std::memmove(first, first + m, tail * sizeof(ServiceListInfo));
  for (size_t i = from + tail; i < used; i++) _selArib_InitServiceList(&gServiceList[i]);
  return &gServiceList[from + tail];
}

// 1006 is traced like a success because a full list may still have taken records.
void EndChannelAfterCreate(uint32_t result) {
  if (result == 0 || result == 1006) trace_svlist(nullptr);
  _selArib_ScanProcEnd(result, 0);
}

// Expects a freshly cleared record, as it sets only some of the fields. The state must be
// SEL_STAT_TUNE and bScanCl 0 before the tuning, or the tables of the channel would be ignored or
// the channel not tuned at all.
void StartAutoScan(uint8_t* payload) {
  gSelMngInfo.fTuneType = SEL_KIND_AUTO_SCAN;
  Sel_SetState(SEL_STAT_TUNE);
  bScanCl = 0;
  _selArib_SetOrginalNetwork(3);
  Peer_Arib_NvInit();
  gSelMngInfo.u.scan.fAreaCode = payload[0];
  gSelMngInfo.u.scan.fWideAreaCode = _selArib_GetWideAreaCode(payload[0]);
  _selArib_SetScanBuffMemory();
  _selArib_InitServiceList(nullptr);
  SEL_LOG(2, "auto scan start, area code %d\n", payload[0]);
  _selArib_ScanTuneChan(SEL_KIND_AUTO_SCAN, 1);
}

// Unlike the auto scan, this leaves the service list and the reception table alone, since a single
// channel is merged into what is already there.
void StartManualScan(uint8_t* payload) {
  gSelMngInfo.fTuneType = SEL_KIND_MANUAL_SCAN;
  Sel_SetState(SEL_STAT_TUNE);
  bScanCl = 0;
  _selArib_SetOrginalNetwork(3);
  _selArib_SetAllServiceNum();
  gSelMngInfo.u.scan.fAreaCode = payload[0];
  gSelMngInfo.u.scan.fWideAreaCode = _selArib_GetWideAreaCode(payload[0]);
  SEL_LOG(2, "manual scan start, area code %d, channel %d\n", payload[0], payload[1]);
  _selArib_ScanTuneChan(SEL_KIND_MANUAL_SCAN, payload[1]);
}

}  // namespace

extern "C" {

// ------------------------------------------------------------------ requests

void _selArib_InitStatAutoScan(uint8_t, uint8_t* payload) { StartAutoScan(payload); }

// The running tuning is cancelled first, then the record is cleared, and only then is the scan set
// up; a later reset would wipe the new area codes and state. The payload survives because it lies
// outside the record.
void _selArib_TuneStatAutoScan(uint8_t, uint8_t* payload) {
  _selArib_SiTuneCancel();
  _selArib_SelMngInfoInit(0);
  StartAutoScan(payload);
}

void _selArib_FinStatAutoScan(uint8_t type, uint8_t* payload) {
  _selArib_DownloadCancel();
  _selArib_TuneStatAutoScan(type, payload);
}

void _selArib_InitStatManualScan(uint8_t, uint8_t* payload) { StartManualScan(payload); }

void _selArib_TuneStatManualScan(uint8_t, uint8_t* payload) {
  _selArib_SiTuneCancel();
  _selArib_SelMngInfoInit(0);
  StartManualScan(payload);
}

void _selArib_FinStatManualScan(uint8_t type, uint8_t* payload) {
  _selArib_DownloadCancel();
  _selArib_TuneStatManualScan(type, payload);
}

void _selArib_TuneStatScanCancel(uint8_t, uint8_t*) {
  // Read before the reset, which zeroes fTuneType; the kind decides which notification ends the
  // scan. A cancel while something other than a scan is tuning is ignored.
  const uint32_t kind = gSelMngInfo.fTuneType;
  if (!IsScanKind(kind)) return;
  bScanCl = 0;
  _selArib_SelMngInfoInit(1);
  SEL_LOG(2, "scan canceled\n");
  if (kind == SEL_KIND_MANUAL_SCAN)
    Sel_Notify(TV_ARIB_NOTIFY_SCAN_END_INDEX, 0);
  else
    Sel_Notify(TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX, 4, 0);
}

// Reached in the Init and Fin states, where no scan is running, so only the flag is cleared.
void _selArib_ComStatScanCancel(uint8_t, uint8_t*) { bScanCl = 0; }

// ------------------------------------------------------------------ the channel loop

void _selArib_ScanTuneChan(uint8_t kind, uint8_t phyChan) {
  // Returns at the first channel that accepts the tuning; the scan goes on from
  // _selArib_ScanProcEnd. If channels 1 and 2 fail and 3 tunes, two progress notices go out and
  // fScanPhyChan stays at 3. A manual scan tries its one channel and ends on failure.
  SelScanArea& scan = gSelMngInfo.u.scan;
  scan.fScanPhyChan = phyChan;
  if (bScanCl) return;
  uint8_t first = 1;
  for (;;) {
    const int tuned = _selArib_TuningChannel(kind, scan.fScanPhyChan, SEL_NO_TSID, first);
    first = 0;
    if (tuned == ARIB_SEL_SUCCESS) return;
    const uint32_t result = _selArib_ConvertResult(static_cast<uint32_t>(tuned));
    if (kind == SEL_KIND_MANUAL_SCAN) {
      _selArib_SelMngInfoInit(1);
      Sel_Notify(TV_ARIB_NOTIFY_SCAN_END_INDEX, result);
      return;
    }
    // The first word tells the kind of progress: 1 for a finished channel with its result, 0 for
    // the end of the scan, 4 for a cancel.
    Sel_Notify(TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX, 1, result);
    if (scan.fScanPhyChan >= kSelScanLastChan) {
      // Cleared before the end is reported, so the record is already back in its Init state when
      // the notice goes out.
      _selArib_SelMngInfoInit(1);
      Sel_Notify(TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX, 0, 0);
      return;
    }
    scan.fScanPhyChan++;
    if (bScanCl) return;
  }
}

// Only PAT and NIT start here. The SDT filter needs a TS id and follows once both tables have
// arrived.
int _selArib_ScanTuneFilter(void) {
  if (!IsScanKind(gSelMngInfo.fTuneType)) {
    SEL_LOG(2, "_selArib_ScanTuneFilter FAIL!\n");
    return ARIB_SEL_FAIL;
  }
  if (!_si_Arib_PatStart()) return ARIB_SEL_FAIL;
  if (!_si_Arib_NitStart(1)) return ARIB_SEL_FAIL;
  return ARIB_SEL_SUCCESS;
}

void _selArib_ScanResetLastTsIds(void) { sScanPatTsId = sScanNitTsId = sScanSdtTsId = 0; }

void _selArib_SetScanBuffMemory(void) {
  // Zeroing marks the slots free. Without a table, no reception is found to compare with and the
  // list keeps its existing records.
  if (gTsSigInfo) std::memset(gTsSigInfo, 0, sizeof(TsSigInfo_t) * gMxPhyChanNo);
  gSelMngInfo.u.scan.fTsSigInfo = gTsSigInfo;
}

// ------------------------------------------------------------------ the tables of a channel

void _selArib_JudgeCreateServiceList(uint8_t table, uint16_t tsId) {
  // Tables that arrive after a cancel or outside the Tune state are dropped here.
  if (bScanCl || gSelMngInfo.fSelState != SEL_STAT_TUNE || !IsScanKind(gSelMngInfo.fTuneType)) return;
  SelScanArea& scan = gSelMngInfo.u.scan;
  // After an SDT time-out the id is compared with itself, so it counts as a match and sScanSdtTsId
  // stays untouched.
  uint16_t scratch = tsId;
  uint16_t* remembered = table == kTablePat   ? &sScanPatTsId
                         : table == kTableNit ? &sScanNitTsId
                         : scan.fSdtTimeOut   ? &scratch
                                              : &sScanSdtTsId;
  // Tells a repeated table from the same TS on another channel. A first PAT on channel 20 stores
  // its id and the channel, and a repeat there is ignored. Once the list is built the channel is
  // 0, so the same id on channel 33 is accepted. An id of 1 is not let through this way, as 1
  // serves as the marker for no TS.
  if (*remembered == tsId) {
    bool go_on = false;
    if (scan.fScanPhyChan != sScanLastChan) {
      *remembered = 1;
      go_on = tsId != 1;
    }
    if (!go_on && !scan.fSdtTimeOut) {
      SEL_LOG(4, "table %d of ts_id %#x already taken, ignored\n", table, tsId);
      return;
    }
  } else {
    sScanLastChan = scan.fScanPhyChan;
  }
  *remembered = tsId;
  const uint8_t bit = table == kTablePat ? kTablePat : table == kTableNit ? kTableNit : kTableSdt;
  // A table counts once per channel, even if its id has changed since.
  if (scan.fScanTblFlag & bit) return;
  scan.fScanTblFlag |= bit;
  if ((scan.fScanTblFlag & (kTablePat | kTableNit)) == (kTablePat | kTableNit) &&
      !(gSelMngInfo.fSelFlag & SEL_FLAG_SDT)) {
    // Set before the start so that the filter is started once per channel, and so that the nested
    // call below does not try again.
    gSelMngInfo.fSelFlag |= SEL_FLAG_SDT;
    if (!_si_Arib_SdtStart(tsId)) {
      // No SDT can come and so no SDT time-out either: the list is built from PAT and NIT as
      // after a time-out, rather than the scan waiting on this channel for ever.
      SEL_LOG(2, "SDT filter start failed, ts_id:%#x\n", tsId);
      scan.fSdtTimeOut = 1;
      // The nested call adds the last bit, which makes 7, and builds the list. It goes no deeper
      // because SEL_FLAG_SDT is already set.
      _selArib_JudgeCreateServiceList(kTableSdt, 0);
      return;
    }
  }
  if (scan.fScanTblFlag == (kTablePat | kTableNit | kTableSdt)) {
    // This may already have tuned the next channel or ended the scan when it returns, so the scan
    // record must not be taken for that of the finished channel afterwards.
    _selArib_CreateServiceList();
    sScanLastChan = 0;
  }
}

void _selArib_CreateServiceList(void) {
  SelScanArea& scan = gSelMngInfo.u.scan;
  const bool manual = gSelMngInfo.fTuneType == SEL_KIND_MANUAL_SCAN;
  // At least one element, so that there is a record to work on even if gMxVirChanNo is 0.
  std::vector<ServiceListInfo> work(gMxVirChanNo ? gMxVirChanNo : 1);
  std::memset(work.data(), 0, work.size() * sizeof(ServiceListInfo));

  _selArib_SetAllServiceNum();
  if (_selArib_GetAllPhyChanNum() >= gMxPhyChanNo) {
    SEL_LOG(2, "service list is full !!\n");
    EndChannelAfterCreate(1006);
    return;
  }
  uint8_t n = 0;
  const int got = _selArib_GetServiceInfo(work.data(), &n);
  if (got != ARIB_SEL_SUCCESS && got != ARIB_SEL_LIST_FULL) {
    SEL_LOG(2, "Meet error\n");
    EndChannelAfterCreate(_selArib_ConvertResult(static_cast<uint32_t>(got)));
    return;
  }
  // A full list is only a partial failure: the n records received are still merged, and 1006 is
  // kept as the result of the channel.
  const uint32_t received = got == ARIB_SEL_LIST_FULL ? 1006 : 0;
  if (n == 0) {
    // A NIT without services adds nothing (and no TS).
    EndChannelAfterCreate(received);
    return;
  }
  _selArib_SortServiceList(4, work.data(), n);

  ServiceListInfo* place = nullptr;
  uint32_t result = received;
  bool rescan = false;
  {
    SelLock lock;
    // m counts the listed records of this TS. With m above 0, place is the first of them;
    // otherwise it is where the new records go. A null place further down means that nothing is
    // added.
    const uint8_t m = _selArib_FindSvListSameTsIdInfo(work[0].ts_id, &place);
    if (m > 0 && manual) {
      if (place->chan_physical_num != scan.fScanPhyChan) {
        SEL_LOG(2, "ManualScan : Same ts_id. It doesn't register !! (phychan : %dch<-->%dch)\n",
                place->chan_physical_num, scan.fScanPhyChan);
        if (!received) result = 1;
      } else {
        const bool in_area = InScanArea(Region(work[0]));
        // Branch number 0 belongs to services of the scan area. The numbers are set anew when the
        // stored one contradicts that, for example a 0 on a service from outside the area.
        if ((in_area && place->branch_num != 0) || (!in_area && place->branch_num == 0))
          _selArib_SetBranchNumber(work.data(), n, 1);
        rescan = true;
      }
      place = nullptr;
    } else if (m > 0) {
      if (!NewReceptionWins(*place, work[0])) {
        SEL_LOG(2, "reciev info is not registered !!\n");
        place = nullptr;
      } else {
        SEL_LOG(2, "add receive ts. delete exist ts !! -> phy_chan:%dch, ts_id:%#x, num:%d\n",
                place->chan_physical_num, place->ts_id, m);
        // The old records go first, so the new ones land behind the remaining list without a gap.
        place = RemoveTs(place, m);
        _selArib_SetAllServiceNum();
      }
    }
  }
  if (rescan) {
    // The channel is scanned again: its records follow the tables (events outside the lock).
    const int updated = _selArib_NitServiceUpdate();
    _selArib_SdtServiceUpdate();
    if (!received) result = _selArib_ConvertResult(static_cast<uint32_t>(updated));
  }
  if (!place) {
    EndChannelAfterCreate(result);
    return;
  }

  _selArib_SetBranchNumber(work.data(), n, 0);
  const uint32_t capacity = Sel_Capacity();
  size_t index = static_cast<size_t>(place - gServiceList);
  for (uint8_t i = 0; i < n && index < capacity; i++, index++) {
    {
      SelLock lock;
      // The lock is held for one record at a time, so the notification and the saving below run
      // without it.
      gServiceList[index] = work[i];
      _selArib_SetAllServiceNum();
    }
    if (manual) {
      SEL_LOG(2, "service information:3-digital-num:%d.\n", work[i].chan_3digit_num);
      // Points at the record in the list, not at the work copy, which is gone when this function
      // returns.
      SelServiceChange change = {1, &gServiceList[index]};
      Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX, &change);
      SaveList();
    }
  }
  // Only an auto scan compares receptions, so only it records them.
  if (!manual) RecordReception(work[0].ts_id);
  EndChannelAfterCreate(result);
}

// ------------------------------------------------------------------ the end of a channel

void _selArib_ScanProcEnd(uint32_t code, uint8_t timeout) {
  // A channel end that comes when no scan is running, such as after a cancel, falls through to the
  // default and does nothing.
  SelScanArea& scan = gSelMngInfo.u.scan;
  switch (gSelMngInfo.fTuneType) {
    case SEL_KIND_MANUAL_SCAN:
      _selArib_SelMngInfoInit(1);
      Sel_Notify(TV_ARIB_NOTIFY_SCAN_END_INDEX, code);
      return;
    case SEL_KIND_AUTO_SCAN:
      Sel_Notify(TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX, 1, code);
      if (scan.fScanPhyChan >= kSelScanLastChan) {
        _selArib_SelMngInfoInit(1);
        Sel_Notify(TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX, 0, 0);
        return;
      }
      // On a time-out the ids become 1, so that the next channel's tables count as new even if
      // they bring the TS just seen.
      if (timeout == 1 && (scan.fScanTblFlag & (kTablePat | kTableNit))) sScanSdtTsId = sScanNitTsId = sScanPatTsId = 1;
      // Only the per-channel fields are cleared; the area codes must last for the whole scan. They
      // are cleared before the tuning so that the next channel starts with no tables counted.
      gSelMngInfo.fSelFlag = 0;
      scan.fScanTblFlag = 0;
      scan.fSdtTimeOut = 0;
      _selArib_ScanTuneChan(SEL_KIND_AUTO_SCAN, static_cast<uint8_t>(scan.fScanPhyChan + 1));
      return;
    default: return;
  }
}

}  // extern "C"
