// Tuning: the one operation through which every request reaches the tuner, the tuner control
// below it (through the display layer's tuner table), the filter set of a normal tune, the
// emergency-warning judgement, and the small accessors of the selection and of the list.
#include <cstring>

#include "VDL.h"
#include "platform/bytes.h"
#include "select_internal.h"
#include "select_neighbours.h"

namespace {

// Moves the tuner to a channel and then starts the table filters that this kind of request needs.
// _selArib_TuningChannel is the main path: it stops the old filters if asked, derives the tuner
// type from original_network, lets _selArib_TunerControl tune and read the lock, and then branches
// by kind into the PAT, PMT, EPG or scan start. The state is shared through gSelMngInfo, where an
// fSelFlag bit is set once its start has succeeded. The other functions mostly look up
// gServiceList, compare two records or unpack a tune message, and the lookups rely on the used
// records standing together at the front of the array.
const char kSelSource[] = "src/corv_base_select_tune";

// Walks the used records from the first (at most the capacity); visit returns false to stop.
template <typename Visit>
void ForEachUsed(Visit visit) {
  // The capacity is 0 until the list is allocated, so the loop ends before it touches
  // gServiceList.
  const uint32_t capacity = Sel_Capacity();
  for (uint32_t i = 0; i < capacity; i++) {
    ServiceListInfo* r = &gServiceList[i];
    // The first unused record ends the walk, so a gap would hide the records behind it; insertions
    // and removals have to keep the array dense.
    if (r->service_type == ARIB_SERVICE_UNUSED) return;
    if (!visit(r)) return;
  }
}

// Gives the slot right behind the used records, or nullptr when the list is full or not allocated
// yet.
ServiceListInfo* FirstUnused() {
  const uint32_t capacity = Sel_Capacity();
  for (uint32_t i = 0; i < capacity; i++)
    if (gServiceList[i].service_type == ARIB_SERVICE_UNUSED) return &gServiceList[i];
  return nullptr;
}

}  // namespace

// Any network other than 3 and 1 falls through to 7, so network 2 needs no test of its own.
uint32_t Sel_TunerType(void) {
  if (original_network == 3) return 3;
  if (original_network == 1) return 5;
  return 7;
}

extern "C" {

int _selArib_StopAllCcAndSecFilters(void) {
  return _si_Arib_SecAllStop() != 0 ? ARIB_SEL_SUCCESS : ARIB_SEL_FAIL;
}

// The PID is a fixed base plus the low three bits of the service id, so it is known without a PAT:
// service id 0x5C3A ends in binary 010 and gives the base plus 2.
int _selArib_GetLowBitLayerPmtPid(uint16_t serviceId, uint16_t* pid) {
  if (!pid) return ARIB_SEL_NULL_POINTER;
  *pid = 0;
  *pid = static_cast<uint16_t>(SEL_LOW_LAYER_PMT_PID + (serviceId & 7));
  return ARIB_SEL_SUCCESS;
}

int _selArib_TunerControl(uint32_t winType, uint32_t tunerType, uint8_t phyChan, uint8_t sameTs, uint8_t* bIsLock) {
  *bIsLock = 1;
  // The tuner already stands on this TS, so it is neither tuned nor asked for its state, and the
  // lock is reported as 1.
  if (sameTs) {
    SEL_LOG(2, "Tuning channel skip, channo=%d!\n", phyChan);
    SEL_LOG(3, "check channel lock skip !!\n");
    return ARIB_SEL_SUCCESS;
  }
  // The refusal is the starting value; it also stands when the display layer, its tuner table or
  // the tune entry is absent.
  int result = ARIB_SEL_TUNER_REFUSED;
  const VDLTuner_t* tuner = pVDL ? pVDL->Tuner : nullptr;
  if (tuner && tuner->SetTunerByChanNo && tuner->SetTunerByChanNo(winType, tunerType, phyChan) == VDL_OK) {
    result = ARIB_SEL_SUCCESS;
    SEL_LOG(2, "OK, SetTunerByChanNo=%d, ret=%ld\n", phyChan, static_cast<long>(result));
  } else {
    SEL_LOG(2, "Fail, SetTunerByChanNo=%d\n", phyChan);
  }
  SEL_LOG(3, "Go Tuner_IsLocked(WinType=%d, TunerType=%d)\n", static_cast<int>(winType), static_cast<int>(tunerType));
  TunerStateInfo status;
  std::memset(&status, 0, sizeof status);
  // Flags names the fields wanted from GetStateInfo; here it is just the lock.
  status.Flags = TUNER_INFO_LOCK;
  // The lock is read even after a refused tune and may then be that of the old channel, so a
  // caller has to test both the return value and bIsLock.
  if (tuner && tuner->GetStateInfo && tuner->GetStateInfo(winType, tunerType, &status) == VDL_OK) {
    *bIsLock = status.Lock;
    if (*bIsLock)
      SEL_LOG(1, "Tuner locked OK! chanNum=%d,TunerType=%d!\n", phyChan, static_cast<int>(tunerType));
    else
      SEL_LOG(1, "Fail! Tuner NOT locked! chanNum=%d,TunerType=%d!\n", phyChan, static_cast<int>(tunerType));
  } else {
    *bIsLock = 0;
    SEL_LOG(2, "Fail Tuner_IsLocked\n");
  }
  SEL_LOG(3, "TunerType=%d,ChanNum=%d,ret=%ld\n", static_cast<int>(tunerType), phyChan, static_cast<long>(result));
  return result;
}

// Returns ARIB_SEL_NOT_TUNED when the tuner refuses or does not lock; otherwise the result is that
// of the filter start for the given kind.
int _selArib_TuningChannel(uint32_t kind, uint8_t phyChan, uint16_t tsId, uint8_t bStop) {
  int stop = ARIB_SEL_SUCCESS;
  if (bStop) {
    stop = _selArib_StopAllCcAndSecFilters();
    Sel_Notify(TV_ARIB_NOTIFY_TUNING_START_INDEX, 1);
  }
  // The EIT tune data is reset even when stopping the filters failed; the failure is returned only
  // after that.
  _prgAirb_EitTuneInitData();
  if (stop != ARIB_SEL_SUCCESS) return stop;

  const uint32_t tunerType = Sel_TunerType();
  SEL_LOG(4, "network type=%d,Tuner mode=%d\n", static_cast<int>(original_network), static_cast<int>(tunerType));
  SEL_LOG(3, "phychan=%d,TsId=0x%x:0x%x\n", phyChan, gSelMngInfo.u.normal.fTuneTsId, tsId);
  uint8_t sameTs = 0;
  uint32_t window = 0;
  if (kind == SEL_KIND_NORMAL) {
    // The comparison has to come before fTuneTsId is overwritten below, or each tune would look
    // like the same TS. Kinds other than normal leave sameTs at 0 and so go to the tuner, with
    // window 0.
    sameTs = gSelMngInfo.u.normal.fTuneTsId == tsId ? 1 : 0;
    if (sameTs) SEL_LOG(3, "same TsId=0x%x\n", tsId);
    window = gSelMngInfo.u.normal.fWinType;
  }
  uint8_t bIsLock = 0;
  const int tuned = _selArib_TunerControl(window, tunerType, phyChan, sameTs, &bIsLock);
  // Network 3 is tuned by channel number alone. There, and when no TS id is known, BsCsTsid keeps
  // its earlier value.
  if (original_network == 3 || tsId == SEL_NO_TSID) {
    SEL_LOG(3, "NOT set BSCS TSID!\n");
  } else {
    if (pVDL && pVDL->Tuner && pVDL->Tuner->SetTSID) pVDL->Tuner->SetTSID(tsId);
    BsCsTsid = tsId;
    SEL_LOG(3, "Set TSID=0x%x!\n", tsId);
  }
  if (kind == SEL_KIND_NORMAL) gSelMngInfo.u.normal.fTuneTsId = tsId;
  SEL_LOG(3, "bIsLock=%d, ret=%ld\n", bIsLock, static_cast<long>(tuned));
  if (tuned != ARIB_SEL_SUCCESS || !bIsLock) {
    SEL_LOG(2, "TuningChannel FAIL! phychan=%d\n", phyChan);
    return ARIB_SEL_NOT_TUNED;
  }

  switch (kind) {
    case SEL_KIND_NORMAL:
      // Rate type 0 starts at the PAT, which leads to the PMT. The other rate types skip the PAT,
      // because their PMT PID can be computed from the service id.
      if (gSelMngInfo.u.normal.fRateType == 0) {
        SEL_LOG(2, "success. RateType=HIGH.Do PAT start!\n");
        // The first tune leaves the queue as it is; later ones empty it before the PAT starts, so
        // that notices of the previous channel are not taken for this one and new notices are not
        // dropped.
        if (sFirstTune)
          sFirstTune = 0;
        else
          _selArib_ClearCmdInQueue();
        if (!_si_Arib_PatStart()) return ARIB_SEL_FAIL;
        gSelMngInfo.fSelFlag |= SEL_FLAG_PAT;
        return tuned;
      } else {
        SEL_LOG(4, "TuningChannel success. RateType is LOW. Go _selArib_GetLowbitLayerPmtPid.\n");
        // The PID and the service type both come from the current service, so a low-rate tune
        // fails unless fCurService was set beforehand.
        const ServiceListInfo* cur = gSelMngInfo.fCurService;
        if (!cur) return ARIB_SEL_FAIL;
        uint16_t pid = 0;
        _selArib_GetLowBitLayerPmtPid(cur->service_id, &pid);
        SEL_LOG(3, "Success GetLowBitLayer. Go _selArib_PmtStart. PmtPid:%#x\n", pid);
        if (!_si_Arib_PmtStart(pid, cur->service_type)) return ARIB_SEL_FAIL;
        gSelMngInfo.fSelFlag |= SEL_FLAG_PMT;
        return ARIB_SEL_SUCCESS;
      }
    case SEL_KIND_DOWNLOAD:
      if (!_si_Arib_PatStart()) return ARIB_SEL_FAIL;
      gSelMngInfo.fSelFlag |= SEL_FLAG_PAT;
      return ARIB_SEL_SUCCESS;
    case SEL_KIND_EPG:
      _selArib_ClearCmdInQueue();
      // Without a current service the EPG filter is given service id 0.
      return _selArib_EpgTuneFilter(phyChan, gSelMngInfo.fCurService ? gSelMngInfo.fCurService->service_id : 0);
    case SEL_KIND_AUTO_SCAN:
    case SEL_KIND_MANUAL_SCAN: {
      TunerStateInfo status;
      std::memset(&status, 0, sizeof status);
      // The scan asks for the signal quality in a second query, since the lock query above
      // requested the lock alone.
      status.Flags = TUNER_INFO_STRENGTH | TUNER_INFO_BER_AVERAGE | TUNER_INFO_BER;
      if (!pVDL || !pVDL->Tuner || !pVDL->Tuner->GetStateInfo ||
          pVDL->Tuner->GetStateInfo(0, 3, &status) != VDL_OK) {
        SEL_LOG(2, "bad tuner signal strength!\n");
        return ARIB_SEL_NOT_TUNED;
      }
      if (status.GoodSignal) {
        // Notices of the channel scanned before are still queued (its looping tables kept coming
        // while the task worked); they must not count for this channel.
        _selArib_ClearCmdInQueue();
        // The filters are started before the level and the error rate are stored, and both values
        // are stored even if that start failed; r carries its result to the caller.
        const int r = _selArib_ScanTuneFilter();
        gSelMngInfo.u.scan.fSigLevel = static_cast<uint16_t>(status.SignalStrength);
        gSelMngInfo.u.scan.fBer = static_cast<uint32_t>(status.BER);
        SEL_LOG(2, "Good signal level!!!\n");
        return r;
      }
      SEL_LOG(2, "Bad signal level!!!\n");
      // A weak channel starts no filter and leaves fSigLevel and fBer untouched.
      return 0;
    }
    default: return ARIB_SEL_FAIL;
  }
}

// Starts NIT, TOT, BIT, NBIT and SDT in this order and gives up at the first failure, without
// stopping those already running. SEL_FLAG_NORMAL_SET therefore means that all five were started.
int _selArib_NormalTuneFilter(void) {
  if (gSelMngInfo.fTuneType != SEL_KIND_NORMAL) return ARIB_SEL_FAIL;
  if (!_si_Arib_NitStart(0)) return ARIB_SEL_FAIL;
  if (!_si_Arib_TotStart()) return ARIB_SEL_FAIL;
  if (!_si_Arib_BitStart()) return ARIB_SEL_FAIL;
  if (!_si_Arib_NBitStart()) {
    SEL_LOG(2, "_si_Arib_NBitStart return failed\n");
    return ARIB_SEL_FAIL;
  }
  const ServiceListInfo* cur = gSelMngInfo.fCurService;
  // The SDT is filtered for the TS of the current service, so a missing current service makes the
  // whole call fail.
  if (!cur || !_si_Arib_SdtStart(cur->ts_id)) return ARIB_SEL_FAIL;
  gSelMngInfo.fSelFlag |= SEL_FLAG_NORMAL_SET;
  return ARIB_SEL_SUCCESS;
}

}  // extern "C"

// Notifies on the change to 1 and not on each call: the flags 1, 1, 0, 1 raise the event at the
// first and the fourth call. Any value other than 1 arms it again.
void _selArib_JudgeEwsNotify(uint8_t flag) {
  if (flag == 1) {
    if (!sEwsNotified) {
      Sel_Notify(TV_ARIB_NOTIFY_EWS_INDEX, 0);
      sEwsNotified = 1;
    }
  } else {
    sEwsNotified = 0;
  }
}

// ------------------------------------------------------------------ accessors

extern "C" {

int _selArib_StopAVDecAndCCDec(uint32_t) { return ARIB_SEL_SUCCESS; }

// Maps an area code to the code of the wide area containing it; 0 means that none does. For
// example 25 gives 1 and 39 gives 3, while 30 gives 0.
uint8_t _selArib_GetWideAreaCode(uint16_t a) {
  if (a >= 23 && a <= 29) return 1;
  if (a >= 40 && a <= 45) return 2;
  if (a == 33 || a == 38 || a == 39) return 3;
  if (a >= 10 && a <= 16) return 4;
  if (a == 47 || a == 52) return 5;
  if (a == 48 || a == 49) return 6;
  return 0;
}

// Returns 0 when the ids are valid. Null outputs return 1 with nothing written; a missing current
// service returns 1 with all three ids set to 0.
int _selArib_GetChanInfo(uint16_t* networkId, uint16_t* orgNetworkId, uint16_t* tsId) {
  if (!networkId || !orgNetworkId || !tsId) return 1;
  SelLock lock;
  const uint32_t kind = gSelMngInfo.fTuneType;
  // During a scan the ids come from the scan's own fields, not from the current service.
  if (kind == SEL_KIND_AUTO_SCAN || kind == SEL_KIND_MANUAL_SCAN) {
    *networkId = gSelMngInfo.u.scan.fScanNetworkId;
    *orgNetworkId = gSelMngInfo.u.scan.fScanOrgNetworkId;
    *tsId = gSelMngInfo.u.scan.fScanTsId;
    return 0;
  }
  const ServiceListInfo* cur = gSelMngInfo.fCurService;
  if (!cur) {
    *networkId = *orgNetworkId = *tsId = 0;
    return 1;
  }
  *networkId = cur->network_id;
  *orgNetworkId = cur->original_network_id;
  *tsId = cur->ts_id;
  return 0;
}

ServiceListInfo* _selArib_GetServiceGrp(ServiceListGroupOut* out) {
  if (out) {
    // This is the capacity, not the number of used records, so a reader has to stop at the first
    // unused one. The records are the live array, not a copy.
    out->count = Sel_Capacity();
    out->records = gServiceList;
  }
  return gServiceList;
}

// The first record with this TS id decides; 0 means that none was found.
uint8_t _selArib_GetPhysicalChanFromTsId(uint16_t tsId) {
  uint8_t chan = 0;
  ForEachUsed([&](ServiceListInfo* r) {
    if (r->ts_id != tsId) return true;
    chan = r->chan_physical_num;
    return false;
  });
  return chan;
}

uint8_t _selArib_GetPhyNumFromServiceID(uint16_t serviceId) {
  uint8_t chan = 0;
  ForEachUsed([&](ServiceListInfo* r) {
    if (r->service_id != serviceId) return true;
    chan = r->chan_physical_num;
    return false;
  });
  return chan;
}

void _selArib_GetServiceAddrToPhych(uint8_t phyChan, ServiceListInfo** out, uint8_t* count) {
  uint8_t n = 0;
  ForEachUsed([&](ServiceListInfo* r) {
    // The count is a single byte, so matches after the 255th are dropped instead of wrapping it to
    // 0.
    if (r->chan_physical_num == phyChan && n < 255) {
      // A null out just counts. Otherwise it needs room for every match, since its size is not
      // known here. The pointers lead into the live list and refer to other records once an
      // insertion shifts it.
      if (out) out[n] = r;
      n++;
    }
    return true;
  });
  if (count) *count = n;
}

void _selArib_GetAllServiceToPhyChan(uint8_t phyChan, ServiceListInfo* out, uint8_t* count) {
  uint8_t n = 0;
  ForEachUsed([&](ServiceListInfo* r) {
    if (r->chan_physical_num == phyChan && n < 255) {
      // Whole records are copied here, so the result stays valid when the list is shifted later.
      if (out) out[n] = *r;
      n++;
    }
    return true;
  });
  if (count) *count = n;
}

uint8_t _selArib_FindSvListSameTsIdInfo(uint16_t tsId, ServiceListInfo** first) {
  uint8_t n = 0;
  ServiceListInfo* found = nullptr;
  ForEachUsed([&](ServiceListInfo* r) {
    if (r->ts_id == tsId && n < 255) {
      if (!found) found = r;
      n++;
    }
    return true;
  });
  // With no match the caller gets the free slot for a new record, or nullptr when the list is
  // full; the returned 0 tells this apart from a match.
  if (first) *first = n ? found : FirstUnused();
  return n;
}

uint8_t _selArib_FindSvListSameTsIdInfo1(uint16_t tsId, ServiceListInfo** out) {
  uint8_t n = 0;
  ForEachUsed([&](ServiceListInfo* r) {
    if (r->ts_id == tsId && n < 255) {
      if (out) out[n] = r;
      n++;
    }
    return true;
  });
  // Slot 0 is written even without a match, so a non-null out needs room for at least one pointer.
  if (!n && out) out[0] = FirstUnused();
  return n;
}

int32_t _selArib_ChannelInfoComp(const void* a, const void* b) {
  const ServiceListInfo* x = static_cast<const ServiceListInfo*>(a);
  const ServiceListInfo* y = static_cast<const ServiceListInfo*>(b);
  // Different channel numbers give -1 whichever is larger, so the result tells equal from
  // different; only the branches of one channel are ordered.
  if (x->chan_3digit_num != y->chan_3digit_num) return -1;
  return static_cast<int32_t>(x->branch_num) - static_cast<int32_t>(y->branch_num);
}

int32_t _selArib_NwInfoComp(const void* a, const void* b) {
  const ServiceListInfo* x = static_cast<const ServiceListInfo*>(a);
  const ServiceListInfo* y = static_cast<const ServiceListInfo*>(b);
  return x->original_network_id == y->original_network_id && x->ts_id == y->ts_id ? 0 : -1;
}

int32_t _selArib_TsInfoComp(const void* a, const void* b) {
  const ServiceListInfo* x = static_cast<const ServiceListInfo*>(a);
  const ServiceListInfo* y = static_cast<const ServiceListInfo*>(b);
  return x->original_network_id == y->original_network_id && x->service_id == y->service_id && x->ts_id == y->ts_id
             ? 0
             : -1;
}

int32_t _selArib_BroadCasterIDComp(const void* a, const void* b) {
  const ServiceListInfo* x = static_cast<const ServiceListInfo*>(a);
  const ServiceListInfo* y = static_cast<const ServiceListInfo*>(b);
  // Compares bits 3 to 6 of the service id: 0x5C38 shifted by 3 is 0xB87, whose low four bits give
  // 7.
  return static_cast<int32_t>((x->service_id >> 3) & 0xF) - static_cast<int32_t>((y->service_id >> 3) & 0xF);
}

int32_t _selArib_AreaTypeComp(const void* a, const void* b) {
  const ServiceListInfo* x = static_cast<const ServiceListInfo*>(a);
  const ServiceListInfo* y = static_cast<const ServiceListInfo*>(b);
  // The top six bits of the service id are the area: 0x5C38 shifted by 10 gives 23.
  return static_cast<int32_t>(x->service_id >> 10) - static_cast<int32_t>(y->service_id >> 10);
}

}  // extern "C"

int _selArib_GetNormalTuneInfo(uint8_t type, const uint8_t* payload, SelChannelKey* key, uint32_t* win,
                               uint32_t* rate) {
  if (type != MSGTYPE_SEL_NORMAL_TUNE || !payload || !key || !win || !rate) return ARIB_SEL_FAIL;
  // The payload must hold 20 bytes. The channel is at offset 0 and the branch at 2; the skip of 5
  // puts win at 8 and rate at 12.
  plat::ByteReader r(payload, 20);
  key->chan_3digit_num = r.U16();
  key->branch_num = r.U8();
  r.Skip(5);
  *win = r.U32();
  *rate = r.U32();
  return ARIB_SEL_SUCCESS;
}

int _selArib_GetNormalBSCSTuneInfo(uint8_t type, const uint8_t* payload, uint8_t* channel, uint32_t* word1,
                                   uint32_t* word2) {
  if (type != MSGTYPE_SEL_BSCS_NORMAL_TUNE || !payload || !channel || !word1 || !word2) {
    SEL_LOG(5, "Fail getting info\n");
    return ARIB_SEL_FAIL;
  }
  // The channel buffer needs at least 6 bytes: 0 to 2 and 4 to 5 are filled, and byte 3 keeps what
  // the caller had there.
  std::memcpy(channel, payload, 3);
  std::memcpy(channel + 4, payload + 4, 2);
  std::memcpy(word1, payload + 8, 4);
  std::memcpy(word2, payload + 12, 4);
  uint16_t num, tsid;
  std::memcpy(&num, payload, 2);
  std::memcpy(&tsid, payload + 4, 2);
  SEL_LOG(2, "Get chan_3digit_num=0x%x, tsid=0x%x OK\n", num, tsid);
  return ARIB_SEL_SUCCESS;
}
