// The terrestrial service list: its records and counts, clearing, counting, searching and sorting,
// the accessors of the current selection, the channel checks and the "serviceshow" print-out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "VDL.h"
#include "select_internal.h"

// One block of gMxPhyChanNo * gMxVirChanNo records, used from index 0 on. The first record of type
// ARIB_SERVICE_UNUSED ends the used part, so the list must have no gaps.
ServiceListInfo* gServiceList = nullptr;
// Both dimensions are 0 while there is no list and change only together with it, because
// Sel_Capacity() derives the bounds of the loops from them.
uint8_t gMxPhyChanNo = 0;
uint8_t gMxVirChanNo = 0;
// Raised to 1 by _selArib_ScanSuspend and put back to 0 when a BS/CS tune starts.
uint8_t bScanCl = 0;

namespace {

const char kSelSource[] = "src/corv_base_select_common";

// Taken before SelLock in _selArib_GetServiceType; code that needs both must keep that order, or
// two threads could block each other.
pthread_mutex_t gMutexSv = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t gMutexScn = PTHREAD_MUTEX_INITIALIZER;
// Cached counts, worked out by _selArib_SetAllServiceNum. Records written to the list stay
// invisible to _selArib_FindServiceList until that function has run again, since the search stops
// at this count.
uint16_t sAllServiceNum = 0;
uint16_t sAllPhyChanNum = 0;

using Comparator = int32_t (*)(const void*, const void*);

// The tune kind alone is not enough: it can still name a scan after the tune state has been left,
// and then the list may be read again.
bool ScanRunning() {
  return gSelMngInfo.fSelState == SEL_STAT_TUNE &&
         (gSelMngInfo.fTuneType == SEL_KIND_AUTO_SCAN || gSelMngInfo.fTuneType == SEL_KIND_MANUAL_SCAN);
}

// Looking at the first record is enough because the list is filled from the front without gaps.
bool ListEmpty() { return !gServiceList || Sel_Capacity() == 0 || gServiceList[0].service_type == ARIB_SERVICE_UNUSED; }

void Unused(ServiceListInfo* r) {
  std::memset(r, 0, sizeof *r);
  // Must follow the memset, which would wipe the marker that the list walks stop at.
  r->service_type = ARIB_SERVICE_UNUSED;
}

void PrintRecord(int index, const ServiceListInfo* r) {
  std::printf("[ServiceNo.%d]=============================================================\n", index);
  std::printf("  service_id            [%#10x],  service_type        [%#10x]\n", r->service_id, r->service_type);
  std::printf("  ts_id                 [%#10x],  network_id          [%#10x]\n", r->ts_id, r->network_id);
  std::printf("  chan_physical_num     [%10d],  frequency           [%#10x]\n", r->chan_physical_num, r->frequency);
  std::printf("  remote_control_key_id [%10d],  rate_type           [%10d]\n", r->remote_control_key_id, r->rate_type);
  std::printf("  original_network_id [%#10x]\n", r->original_network_id);
  std::printf("  chan_3digit_num       [%10d],  branch_num          [%10d]\n", r->chan_3digit_num, r->branch_num);
  std::printf("  ber_value             [%10ld],  area_code           [%#10x]\n", static_cast<long>(r->ber_value),
              r->area_code);
}

}  // namespace

// At most 255 * 255 = 65025. It is 0 without a list, so loops bounded by it do not run then and
// need no null check of their own.
uint32_t Sel_Capacity(void) { return gServiceList ? static_cast<uint32_t>(gMxPhyChanNo) * gMxVirChanNo : 0; }

extern "C" {

// May be called again with the same dimensions: the memory is kept and the list is only cleared.
// Other dimensions are refused until _selArib_SvListMemoryFree has run.
int _selArib_SvListMemoryAllocate(uint8_t phyChans, uint8_t services) {
  if (phyChans == 0 || services == 0) return ARIB_SEL_FAIL;
  SelLock lock;
  if (gServiceList) {
    if (phyChans != gMxPhyChanNo || services != gMxVirChanNo) return ARIB_SEL_FAIL;
    SEL_LOG(2, "Service list memory allocate OK %d:%d !!\n", phyChans, services);
  } else {
    // The list and the auto scan's reception table (one entry per physical channel).
    void* list = Corv_Util_Malloc("BASE", sizeof(ServiceListInfo) * phyChans * services, __FILE__, __LINE__);
    // Tried only when the list was allocated, so the single test of sig covers both failures. A
    // list without its table is freed again and the globals stay as they were.
    void* sig = list ? Corv_Util_Malloc("BASE", sizeof(TsSigInfo_t) * phyChans, __FILE__, __LINE__) : nullptr;
    if (!sig) {
      if (list) SEL_LOG(1, "***** TsSigInfo_t memory allocate error !! *****\n");
      Corv_Util_Free(list);
      return ARIB_SYS_ERROR;
    }
    std::memset(sig, 0, sizeof(TsSigInfo_t) * phyChans);
    // Set only once both blocks exist, so the list and the reception table are either both present
    // or both null.
    gServiceList = static_cast<ServiceListInfo*>(list);
    gTsSigInfo = static_cast<TsSigInfo_t*>(sig);
    gMxPhyChanNo = phyChans;
    gMxVirChanNo = services;
  }
  // Has to come after the dimensions are set, because the clearing loop runs to Sel_Capacity(). It
  // takes SelLock again while this function holds it, so the lock must nest on one thread.
  _selArib_InitServiceList(nullptr);
  return 0;
}

void _selArib_SvListMemoryFree(void) {
  SelLock lock;
  Corv_Util_Free(gServiceList);
  Corv_Util_Free(gTsSigInfo);
  gServiceList = nullptr;
  gTsSigInfo = nullptr;
  gMxPhyChanNo = gMxVirChanNo = 0;
  sAllServiceNum = sAllPhyChanNum = 0;
  // The current service may be a record of the list just freed, so the pointer has to go with it.
  gSelMngInfo.fCurService = nullptr;
}

// Null clears the whole list and both counts; otherwise only the given record is cleared.
void _selArib_InitServiceList(ServiceListInfo* record) {
  SelLock lock;
  if (record) {
    // The counts are left alone here, so _selArib_SetAllServiceNum is needed afterwards. Clearing
    // a record in the middle also ends the list walks there, which hides the records behind it.
    Unused(record);
    return;
  }
  sAllServiceNum = 0;
  sAllPhyChanNum = 0;
  const uint32_t capacity = Sel_Capacity();
  for (uint32_t i = 0; i < capacity; i++) Unused(&gServiceList[i]);
}

void _selArib_SetAllServiceNum(void) {
  SelLock lock;
  sAllServiceNum = 0;
  sAllPhyChanNum = 0;
  if (!ListEmpty()) {
    const uint32_t capacity = Sel_Capacity();
    uint8_t previous = 0;
    for (uint32_t i = 0; i < capacity && gServiceList[i].service_type != ARIB_SERVICE_UNUSED; i++) {
      sAllServiceNum++;
      // Counts changes between neighbours, so the records of one physical channel must stand
      // together: channels 13, 13, 14 count as 2, but 13, 14, 13 would count as 3.
      if (gServiceList[i].chan_physical_num != previous) sAllPhyChanNum++;
      previous = gServiceList[i].chan_physical_num;
    }
  }
  SEL_LOG(4, "[all physical channel num : %d], [all service num : %d]\n", sAllPhyChanNum, sAllServiceNum);
}

uint16_t _selArib_GetAllServiceNum(void) {
  SelLock lock;
  return sAllServiceNum;
}

uint16_t _selArib_GetAllPhyChanNum(void) {
  SelLock lock;
  return sAllPhyChanNum;
}

// Orders by three-digit number, then by branch: 101-2 comes after 101-1 because the numbers tie
// and 2 - 1 is positive. The operands are widened to signed 32 bits, so the difference can go
// below zero.
int32_t _selArib_3digitComp(const void* a, const void* b) {
  const ServiceListInfo* x = static_cast<const ServiceListInfo*>(a);
  const ServiceListInfo* y = static_cast<const ServiceListInfo*>(b);
  SEL_LOG(4, "chan_3digit_num=%d, serivcenamelen=%d,tsnamelen=%d,networknamelen=%d\n", x->chan_3digit_num,
          x->servicenamelen, x->tsnamelen, x->netnamelen);
  if (x->chan_3digit_num != y->chan_3digit_num)
    return static_cast<int32_t>(x->chan_3digit_num) - static_cast<int32_t>(y->chan_3digit_num);
  return static_cast<int32_t>(x->branch_num) - static_cast<int32_t>(y->branch_num);
}

// Gives 0 when the ids are equal and -1 otherwise, which is all the linear search of
// _selArib_FindServiceList asks of it.
int32_t _selArib_ServiceIdComp(const void* a, const void* b) {
  const ServiceListInfo* x = static_cast<const ServiceListInfo*>(a);
  const ServiceListInfo* y = static_cast<const ServiceListInfo*>(b);
  SEL_LOG(10, "sid compare 0x%x:0x%x\n", x->service_id, y->service_id);
  return x->service_id == y->service_id ? 0 : -1;
}

}  // extern "C"

namespace {

// qsort moves the records as raw bytes and promises no order among equal ones. A pointer kept into
// the array may show another service afterwards.
void Sort(ServiceListInfo* records, size_t count, Comparator c) {
  std::qsort(records, count, sizeof(ServiceListInfo), c);
}

}  // namespace

extern "C" {

// Kind 4 sorts by channel number, 6 by broadcaster, and other kinds by area type. A count below 2
// leaves nothing to do.
void _selArib_SortServiceList(uint32_t kind, ServiceListInfo* records, uint8_t count) {
  if (!records || count < 2) return;
  // A pair is handled without qsort: it is swapped only for kinds 4 and 5, and only when strictly
  // out of order, so equal records keep their places.
  if (count == 2) {
    bool swap = false;
    if (kind == 4) swap = records[1].chan_3digit_num < records[0].chan_3digit_num;
    // The shift leaves the top six bits of the 16-bit service id, which this module uses as the
    // area code. Ids 0x0C00 and 0x0400 give 3 and 1, so that pair is swapped.
    if (kind == 5) swap = (records[1].service_id >> 10) < (records[0].service_id >> 10);
    if (swap) {
      const ServiceListInfo t = records[0];
      records[0] = records[1];
      records[1] = t;
    }
    return;
  }
  Sort(records, count,
       kind == 4 ? _selArib_3digitComp : kind == 6 ? _selArib_BroadCasterIDComp : _selArib_AreaTypeComp);
}

// The kind decides what key must point to: a SelChannelKey, a bare 16-bit service id, a
// SelNetworkKey or a SelServiceKey. The result is a pointer into the live list, or null when
// nothing matches or the count is still 0.
ServiceListInfo* _selArib_FindServiceList(uint32_t kind, const void* key) {
  if (!key || kind >= 4 || !gServiceList || sAllServiceNum == 0) {
    SEL_LOG(3, "Do nothing!\n");
    return nullptr;
  }
  SEL_LOG(7, "in!sAllServiceNum=%d\n", sAllServiceNum);
  // The key as a record, for the record comparators.
  ServiceListInfo probe;
  // Fields the key does not supply are 0 rather than stack contents when a comparator or its
  // logging reads them.
  std::memset(&probe, 0, sizeof probe);
  Comparator c = nullptr;
  switch (kind) {
    case SEL_FIND_CHANNEL: {
      const SelChannelKey* k = static_cast<const SelChannelKey*>(key);
      probe.chan_3digit_num = k->chan_3digit_num;
      probe.branch_num = k->branch_num;
      c = _selArib_ChannelInfoComp;
      break;
    }
    case SEL_FIND_SERVICE_ID:
      // The key here is just the two bytes of the id; copying them puts no alignment demand on the
      // caller's pointer.
      std::memcpy(&probe.service_id, key, 2);
      c = _selArib_ServiceIdComp;
      break;
    case SEL_FIND_NETWORK: {
      const SelNetworkKey* k = static_cast<const SelNetworkKey*>(key);
      probe.original_network_id = k->original_network_id;
      probe.ts_id = k->ts_id;
      c = _selArib_NwInfoComp;
      break;
    }
    // Kinds of 4 and above were turned away at the top, so what remains here is the full key of
    // network, TS and service, as _selArib_ChgChannel passes it.
    default: {
      const SelServiceKey* k = static_cast<const SelServiceKey*>(key);
      probe.original_network_id = k->original_network_id;
      probe.ts_id = k->ts_id;
      probe.service_id = k->service_id;
      c = _selArib_TsInfoComp;
      break;
    }
  }
  // The cached count is capped by the capacity, so the search stays inside the allocated block.
  // The first match wins; a later duplicate is not returned.
  const uint32_t n = sAllServiceNum < Sel_Capacity() ? sAllServiceNum : Sel_Capacity();
  for (uint32_t i = 0; i < n; i++)
    if (c(&gServiceList[i], &probe) == 0) return &gServiceList[i];
  return nullptr;
}

// Translates broadcast ids into the channel number of the list. On failure the result is 1 and
// *channel is left untouched.
int _selArib_ChgChannel(uint16_t orgNetworkId, uint16_t tsId, uint16_t serviceId, SelChannelKey* channel) {
  if (!channel) return 1;
  // The initialiser goes by position, so it depends on the order of the fields in SelServiceKey.
  const SelServiceKey key = {orgNetworkId, tsId, serviceId};
  const ServiceListInfo* r = _selArib_FindServiceList(SEL_FIND_SERVICE, &key);
  if (!r) return 1;
  channel->chan_3digit_num = r->chan_3digit_num;
  channel->branch_num = r->branch_num;
  return 0;
}

int _selArib_GetServiceType(uint8_t phyChan, uint16_t serviceId, uint16_t* type) {
  if (!type) return 1;
  pthread_mutex_lock(&gMutexSv);
  int result = 1;
  {
    SelLock lock;
    // The search uses the id alone; the channel is then checked on the record it returns. When
    // either test fails, *type keeps its old value.
    const ServiceListInfo* r = _selArib_FindServiceList(SEL_FIND_SERVICE_ID, &serviceId);
    if (r && r->chan_physical_num == phyChan) {
      *type = r->service_type;
      result = 0;
    }
  }
  // SelLock has already been released by the end of the inner block, so the two locks are given up
  // in the reverse order of taking.
  pthread_mutex_unlock(&gMutexSv);
  return result;
}

// During a scan the channel comes from the scan's own data, because the current service does not
// say where the scan stands. -1 means that no service is current.
int32_t _selArib_GetPhysicalChan(void) {
  SelLock lock;
  if (gSelMngInfo.fTuneType == SEL_KIND_AUTO_SCAN || gSelMngInfo.fTuneType == SEL_KIND_MANUAL_SCAN)
    return gSelMngInfo.u.scan.fScanPhyChan;
  return gSelMngInfo.fCurService ? gSelMngInfo.fCurService->chan_physical_num : -1;
}

// 0 stands for no current service, so callers must not take it for a real id.
uint16_t _selArib_GetServiceId(void) {
  SelLock lock;
  return gSelMngInfo.fCurService ? gSelMngInfo.fCurService->service_id : 0;
}

int _selArib_GetChannel(uint16_t* orgNetworkId, uint16_t* tsId, uint16_t* serviceId) {
  if (!orgNetworkId || !tsId || !serviceId) return 1;
  *orgNetworkId = *tsId = *serviceId = 0;
  // The outputs were zeroed before this point, so a failing call, and the log line below, give
  // zeros rather than old ids.
  SelLock lock;
  const ServiceListInfo* cur = gSelMngInfo.fCurService;
  int result = 1;
  // The scan kinds are refused even if a current service is still set, since it need not match
  // what the tuner is receiving.
  if (gSelMngInfo.fTuneType != SEL_KIND_AUTO_SCAN && gSelMngInfo.fTuneType != SEL_KIND_MANUAL_SCAN && cur) {
    *orgNetworkId = cur->original_network_id;
    *tsId = cur->ts_id;
    *serviceId = cur->service_id;
    result = 0;
  }
  SEL_LOG(3, "onetid=0x%x,tsid=0x%x,sid=0x%x\n", *orgNetworkId, *tsId, *serviceId);
  return result;
}

int _selArib_GetCurrentChanInfo(SelChannelKey* channel) {
  if (!channel) {
    SEL_LOG(2, "fail-3, null ptr\n");
    return ARIB_SEL_NULL_POINTER;
  }
  SelLock lock;
  // Tested first so that the caller can tell a task that has not tuned yet (ARIB_SEL_NOT_TUNED)
  // from one that is busy with something other than a normal tune (ARIB_SEL_FAIL).
  if (gSelMngInfo.fSelState == SEL_STAT_INIT) {
    SEL_LOG(2, "fail-2\n");
    return ARIB_SEL_NOT_TUNED;
  }
  const ServiceListInfo* cur = gSelMngInfo.fCurService;
  if (gSelMngInfo.fTuneType != SEL_KIND_NORMAL || !cur) {
    SEL_LOG(2, "fail-1\n");
    return ARIB_SEL_FAIL;
  }
  channel->chan_3digit_num = cur->chan_3digit_num;
  channel->branch_num = cur->branch_num;
  return ARIB_SEL_SUCCESS;
}

// Collects the branch numbers of one three-digit number in list order. The second parameter is
// unused, and *count is 0 on failures found before the search.
int _selArib_GetSubChannel(uint16_t chan3digit, uint32_t, uint8_t* branches, int16_t* count) {
  if (!branches || !count) return ARIB_SEL_NULL_POINTER;
  *count = 0;
  SelLock lock;
  SEL_LOG(2, "start sAllServiceNum=%d\n", sAllServiceNum);
  // The null list is tested apart from ListEmpty(), which is true for it as well, so that it gives
  // ARIB_SEL_FAIL and not ARIB_SEL_LIST_EMPTY.
  if (!gServiceList || ScanRunning()) {
    SEL_LOG(2, "fail in in!\n");
    return ARIB_SEL_FAIL;
  }
  if (ListEmpty()) {
    SEL_LOG(2, "start fail 2 in!\n");
    return ARIB_SEL_LIST_EMPTY;
  }
  const uint32_t n = sAllServiceNum < Sel_Capacity() ? sAllServiceNum : Sel_Capacity();
  for (uint32_t i = 0; i < n; i++) {
    if (gServiceList[i].chan_3digit_num != chan3digit) continue;
    // The array must hold nine entries. A tenth match ends the search with ARIB_SEL_SMALL_BUFFER,
    // while the nine stored branches and a count of 9 remain for the caller.
    if (*count >= 9) {
      SEL_LOG(2, "buffer overflow\n");
      return ARIB_SEL_SMALL_BUFFER;
    }
    branches[*count] = gServiceList[i].branch_num;
    SEL_LOG(2, "branch[%d]=%d\n", *count, branches[*count]);
    (*count)++;
  }
  return ARIB_SEL_SUCCESS;
}

int _selArib_GetSignalStrength(uint32_t winType, uint32_t tunerType, uint32_t* level) {
  if (!level) return ARIB_SEL_NULL_POINTER;
  *level = 0;
  SelLock lock;
  if (gSelMngInfo.fSelState == SEL_STAT_INIT) return ARIB_SEL_NOT_TUNED;
  TunerStateInfo status;
  std::memset(&status, 0, sizeof status);
  // Tells the tuner driver which part of the state is wanted; the rest of the structure stays zero
  // from the memset.
  status.Flags = TUNER_INFO_STRENGTH;
  const VDLTuner_t* tuner = pVDL ? pVDL->Tuner : nullptr;
  if (!tuner || !tuner->GetStateInfo) return ARIB_SEL_FAIL;
  const VDL_RESULT r = tuner->GetStateInfo(winType, tunerType, &status);
  // A level is handed out only for tuner type 3. For other types the driver is still asked, but
  // the result is ARIB_SEL_FAIL and the level stays 0.
  if (tunerType == 3 && r == VDL_OK) {
    *level = static_cast<uint32_t>(status.SignalStrength);
    return ARIB_SEL_SUCCESS;
  }
  return ARIB_SEL_FAIL;
}

void _selArib_GetOrginalNetwork(uint32_t* type) {
  if (type) *type = original_network;
  SEL_LOG(7, "original_network=%d\n", static_cast<int>(original_network));
}

void _selArib_SetOrginalNetwork(uint32_t type) {
  original_network = type;
  SEL_LOG(3, "original_network=%d\n", static_cast<int>(original_network));
}

// *count is the room in codes on entry and the number stored on return. Gives 0 when complete, 1
// when no list can be read, 2 for a null pointer and 3 when the room ran out.
int _selArib_GetAreaCodeInAllService(uint16_t* codes, uint16_t* count) {
  if (!codes) {
    std::printf("pLocalCode!=((void *)0)\n");
    return 2;
  }
  if (!count) {
    std::printf("pNumber!=((void *)0)\n");
    return 2;
  }
  SelLock lock;
  if (!gServiceList || ScanRunning()) {
    *count = 0;
    SEL_LOG(2, "fail in!\n");
    return 1;
  }
  const uint32_t capacity = Sel_Capacity();
  if (capacity == 0) {
    *count = 0;
    return 0;
  }
  if (gServiceList[0].service_type == ARIB_SERVICE_UNUSED) {
    *count = 0;
    SEL_LOG(2, "start fail in!\n");
    return 1;
  }
  const uint16_t room = *count;
  uint16_t stored = 0;
  for (uint32_t i = 0; i < capacity; i++) {
    const ServiceListInfo& r = gServiceList[i];
    // A record of type 0xA4 adds no code but still passes through the end and room checks below.
    if (r.service_type != 0xA4) {
      // The area code is the top six bits of the service id: 0x5C38 >> 10 is 23. Each code is
      // stored once, in the order of its first appearance.
      const uint16_t area = static_cast<uint16_t>(r.service_id >> 10);
      bool known = false;
      for (uint16_t j = 0; j < stored && !known; j++) known = codes[j] == area;
      if (!known && stored < room) codes[stored++] = area;
    }
    // Looks one record ahead, so the walk stops before it reads an unused record, and a buffer
    // that the last record fills exactly still counts as success.
    const bool last = i + 1 >= capacity || gServiceList[i + 1].service_type == ARIB_SERVICE_UNUSED;
    if (last) break;
    // Reached only with records left. With room for 2 and areas 1, 2, 1 the call returns 3 after
    // the second record, without looking whether the third would bring a new code.
    if (stored >= room) {
      SEL_LOG(2, "Small buffer\n");
      *count = stored;
      return 3;
    }
  }
  *count = stored;
  return 0;
}

int _selArib_CheckNwStruct(const SelNetworkKey* key) {
  if (!key) return ARIB_SEL_NULL_POINTER;
  SelLock lock;
  if (_selArib_FindServiceList(SEL_FIND_NETWORK, key)) return ARIB_SEL_SUCCESS;
  SEL_LOG(4, "\"ts_id:%#x, original_network_id:%#x\" is not in service list !!\n", key->ts_id,
          key->original_network_id);
  return ARIB_SEL_NOT_IN_LIST;
}

int _selArib_CheckChanStruct(const SelChannelKey* key) {
  if (!key) return ARIB_SEL_NULL_POINTER;
  SelLock lock;
  // The number is checked before the list is searched, so a malformed key costs no search; 728 is
  // the highest number that passes.
  if (key->chan_3digit_num >= 729) {
    SEL_LOG(4, "bad chan_3digit_num\n");
    return ARIB_SEL_NOT_IN_LIST;
  }
  // The last digit must be 1 to 8: 101 passes, while 100 and 109 are refused.
  const uint16_t last = key->chan_3digit_num % 10;
  if (last == 0 || last == 9) {
    SEL_LOG(4, "bad 1 chan_3digit_num\n");
    return ARIB_SEL_NOT_IN_LIST;
  }
  if (key->branch_num >= 10) {
    SEL_LOG(4, "bad branch_num=%d\n", key->branch_num);
    return ARIB_SEL_NOT_IN_LIST;
  }
  if (_selArib_FindServiceList(SEL_FIND_CHANNEL, key)) return ARIB_SEL_SUCCESS;
  SEL_LOG(4, "\"ch:%03d-%d\" is not in service list !!\n", key->chan_3digit_num, key->branch_num);
  return ARIB_SEL_NOT_IN_LIST;
}

// Only raises the flag and returns at once; success does not mean that the scan has stopped.
int _selArib_ScanSuspend(void) {
  pthread_mutex_lock(&gMutexScn);
  bScanCl = 1;
  pthread_mutex_unlock(&gMutexScn);
  return ARIB_SEL_SUCCESS;
}

int _selArib_DownloadEnd(void) { return _selArib_MessageSend(MSGTYPE_SEL_DOWNLOAD_END, nullptr, 0); }

// The debug command prints a sorted copy: the live list keeps the order the other operations rely
// on (the records of one TS together, fCurService on its service).
void _SelArib_HandleServiceShow(int32_t sortKey) {
  // Filled under the lock, then sorted and printed after its release, so the slow record output
  // does not hold up users of the list.
  std::vector<ServiceListInfo> copy;
  {
    SelLock lock;
    if (!gServiceList) {
      std::printf("!!NULL == gServiceList");
      std::fflush(stdout);
      return;
    }
    std::printf("@@Current channel");
    // Without a current service the pointer is null, and trace_svlist then logs the list's records
    // instead of a single one.
    trace_svlist(gSelMngInfo.fCurService);
    std::printf("\nTotal %d\n", sAllServiceNum);
    const uint32_t n = sAllServiceNum < Sel_Capacity() ? sAllServiceNum : Sel_Capacity();
    copy.assign(gServiceList, gServiceList + n);
  }
  Comparator c = _selArib_BroadCasterIDComp;
  switch (sortKey) {
    case 0: c = _selArib_3digitComp; break;
    case 1: c = _selArib_ServiceIdComp; break;
    case 2: c = _selArib_NwInfoComp; break;
    case 3: c = _selArib_TsInfoComp; break;
    case 4: c = _selArib_AreaTypeComp; break;
    default: break;
  }
  // An empty vector may give a null data pointer, which must not go to qsort.
  if (!copy.empty()) Sort(copy.data(), copy.size(), c);
  for (size_t i = 0; i < copy.size(); i++) PrintRecord(static_cast<int>(i), &copy[i]);
  std::fflush(stdout);
}

// Leaves early when the level is off, so a disabled trace does not go through the formatting calls
// below.
void service_show(const ServiceListInfo* r, int32_t level) {
  if (!r || !MessageEnabled(BASE_TRACE_MODULE, level)) return;
  // Pointer subtraction is defined only within one array, so while a list exists r has to be one
  // of its records.
  const long index = gServiceList ? static_cast<long>(r - gServiceList) : 0;
  SEL_LOG(level, "[ServiceNo.%ld]=============================================================\n", index);
  SEL_LOG(level, "  service_id            [%#10x],  service_type        [%#10x]\n", r->service_id, r->service_type);
  SEL_LOG(level, "  ts_id                 [%#10x],  network_id          [%#10x]\n", r->ts_id, r->network_id);
  SEL_LOG(level, "  chan_physical_num     [%10d],  frequency           [%#10x]\n", r->chan_physical_num, r->frequency);
  SEL_LOG(level, "  remote_control_key_id [%10d],  rate_type           [%10d]\n", r->remote_control_key_id,
          r->rate_type);
  SEL_LOG(level, "  original_network_id [%#10x]\n", r->original_network_id);
  SEL_LOG(level, "  chan_3digit_num       [%10d],  branch_num          [%10d]\n", r->chan_3digit_num, r->branch_num);
  SEL_LOG(level, "  ber_value             [%10ld],  area_code           [%#10x]\n", static_cast<long>(r->ber_value),
          r->area_code);
}

// Null logs the list up to its first unused record; otherwise the one given record is logged, with
// the fields chosen partly by the tune kind.
void trace_svlist(const ServiceListInfo* record) {
  if (!record) {
    const uint32_t capacity = Sel_Capacity();
    for (uint32_t i = 0; i < capacity; i++) {
      const ServiceListInfo* r = &gServiceList[i];
      // Record 0 is logged even when unused, so the trace of an empty list still shows an entry.
      if (i > 0 && r->service_type == ARIB_SERVICE_UNUSED) break;
      SEL_LOG(3, "[ServiceNo.%d] ts_id[%#x] network_id[%#x] chan_physical_num[%d] frequency[%#x]\n",
              static_cast<int>(i + 1), r->ts_id, r->network_id, r->chan_physical_num, r->frequency);
      SEL_LOG(3, "  remote_control_key_id[%d] rate_type[%d] service_id[%#x] service_type[%#x]\n",
              r->remote_control_key_id, r->rate_type, r->service_id, r->service_type);
      SEL_LOG(3, "  original_network_id[%#x] chan_3digit_num[%d] branch_num[%d] ber_value[%ld] area_code[%#x]\n",
              r->original_network_id, r->chan_3digit_num, r->branch_num, static_cast<long>(r->ber_value),
              r->area_code);
      SEL_LOG(3, "  servicenamelen[%d] tsnamelen[%d] netnamelen[%d]\n", r->servicenamelen, r->tsnamelen,
              r->netnamelen);
    }
    return;
  }
  const ServiceListInfo* r = record;
  SEL_LOG(1, "<TUNING_TS> ---------------------------------------------------\n");
  SEL_LOG(1, "  chan_physical_num     [%d]\n", r->chan_physical_num);
  SEL_LOG(1, "  ts_id [%#x], original_network_id [%#x], service_id [%#x]\n", r->ts_id, r->original_network_id,
          r->service_id);
  SEL_LOG(1, "  chan_3digit_num [%d], branch_num [%d]\n", r->chan_3digit_num, r->branch_num);
  SEL_LOG(3, "  network_id [%#x], frequency [%#x], remote_control_key_id [%d], rate_type [%d]\n", r->network_id,
          r->frequency, r->remote_control_key_id, r->rate_type);
  if (gSelMngInfo.fTuneType != 4) {
    SEL_LOG(3, "  service_id            [%#06x],", r->service_id);
    SEL_LOG(3, "  service_type      [%#6x]\n", r->service_type);
  }
  const uint32_t k = gSelMngInfo.fTuneType;
  // Kinds 2, 4 and 5 log the network ids here, the others the channel number and its branch.
  if (k == 2 || k == 4 || k == 5) {
    SEL_LOG(3, "  original_network_id   [%#06x],", r->original_network_id);
    SEL_LOG(3, "  network_id        [%#06x]\n", r->network_id);
  } else {
    SEL_LOG(3, "  chan_3digit_num       [%6d],", r->chan_3digit_num);
    SEL_LOG(3, "  branch_num        [%6d]\n", r->branch_num);
  }
  SEL_LOG(3, "---------------------------------------------------------------\n");
}

}  // extern "C"
