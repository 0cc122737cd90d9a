// The service list from the received NIT and SDT: the records of a newly received TS, the
// corrections and additions a new NIT brings to the tuned TS, the service names of a new SDT, the
// sorted copy of the list for the toolkit, and the other-SDT filter of BS and CS.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "select_internal.h"

namespace {

// Keeps the service list in step with the received NIT and SDT. _selArib_GetServiceInfo builds the
// records of a newly scanned TS in the caller's array, while _selArib_NitServiceUpdate and
// _selArib_SdtServiceUpdate correct gServiceList in place for the tuned channel. They work on a
// private copy of the NIT and take the list's lock around their writes. An insertion shifts the
// records behind it, so record pointers, the current service among them, have to be looked up
// again afterwards. _selArib_GetServiceList hands out a sorted copy, and the last two functions
// switch the other-SDT filter, tracked by SEL_FLAG_OSDT.
const char kSelSource[] = "src/corv_base_select_update";

// A copy of the analysed NIT, taken under its mutex.
AribNitService NitCopy() {
  AribNitService nit;
  _si_Arib_NitGetService(&nit);
  return nit;
}

void CopyName(uint8_t* dst, uint8_t* dst_len, const uint8_t* src, uint8_t len) {
  // All 20 bytes are copied whatever the length says, so both buffers must have that size. A
  // length of 25 is stored as 20.
  std::memcpy(dst, src, 20);
  *dst_len = len > 20 ? 20 : len;
}

// Fills a record from the NIT's TS and one of its service entries (the name is left alone).
void FillFromNit(ServiceListInfo* r, const AribNitService& nit, const AribNitServiceEntry& e, uint8_t phyChan,
                 uint8_t branch) {
  r->chan_physical_num = phyChan;
  // The record now describes the channel on which it was received, so no pending channel change
  // remains.
  r->new_physical_chan = 0;
  r->ts_id = nit.ts_id;
  r->network_id = nit.network_id;
  r->original_network_id = nit.original_network_id;
  r->remote_control_key_id = nit.fRemoconNumber;
  r->rate_type = e.partial_reception;
  r->service_id = e.fservice_id;
  r->service_type = e.fservice_type;
  r->chan_3digit_num = e.fChannnel.fCh;
  // Frequency and area code come from the first delivery entry; the frequency is narrowed to the
  // record's 16 bits.
  r->frequency = static_cast<uint16_t>(nit.delivery[0].frequency);
  r->area_code = nit.delivery[0].area_code;
  r->branch_num = branch;
  CopyName(r->network_name, &r->netnamelen, nit.network_name, nit.netnamelen);
  CopyName(r->ts_name, &r->tsnamelen, nit.ts_name, nit.tsnamelen);
}

// Lets the updates run for a normal tune or a manual scan on network 3 and refuses the rest.
bool NetworkChecks() {
  SEL_LOG(0, "IN\n");
  const uint32_t kind = gSelMngInfo.fTuneType;
  if (kind != SEL_KIND_NORMAL && kind != SEL_KIND_MANUAL_SCAN) {
    SEL_LOG(1, "Not normal tune, return\n");
    return false;
  }
  if (original_network != 3) {
    if (kind == SEL_KIND_NORMAL)
      SEL_LOG(1, "Not ISDB tune,return\n");
    else
      SEL_LOG(1, "Not normal tune, return\n");
    return false;
  }
  return true;
}

std::vector<ServiceListInfo*> RecordsOn(uint8_t chan) {
  // The lookup cannot know the size of the vector, so it gets room for the whole list and is cut
  // to the real count afterwards. The minimum of 1 keeps the vector from being empty before the
  // list is allocated.
  std::vector<ServiceListInfo*> out(Sel_Capacity() ? Sel_Capacity() : 1);
  uint8_t n = 0;
  _selArib_GetServiceAddrToPhych(chan, out.data(), &n);
  out.resize(n);
  return out;
}

void DumpList(const char* head, int level) {
  const uint32_t capacity = Sel_Capacity();
  for (uint32_t i = 0; i < capacity && gServiceList[i].service_type != ARIB_SERVICE_UNUSED; i++) {
    SEL_LOG(level, "%s", head);
    service_show(&gServiceList[i], level);
  }
}

}  // namespace

extern "C" {

// Writes into the caller's array, which needs room for up to gMxVirChanNo records; count tells how
// many were filled, also when ARIB_SEL_LIST_FULL is returned.
int _selArib_GetServiceInfo(ServiceListInfo* records, uint8_t* count) {
  if (!records || !count) return ARIB_SEL_FAIL;
  const AribNitService nit = NitCopy();
  SelScanArea& scan = gSelMngInfo.u.scan;
  SEL_LOG(4, "<< Receive TS >> phy_chan:%dch, sv_num:%d, ts_id:%#x, region_code:%d\n", scan.fScanPhyChan,
          nit.fService_num, nit.ts_id, nit.SSService[0].fservice_id >> 10);
  scan.fWideAreaCode = _selArib_GetWideAreaCode(scan.fAreaCode);
  const uint16_t area = static_cast<uint16_t>(nit.SSService[0].fservice_id >> 10);
  // Branch 0 marks a TS of the viewer's own area or of the wide area around it, and 1 marks any
  // other. With area code 23 the wide area code is 1, so the areas 23 and 1 give 0 and area 24
  // gives 1. The first service decides for the whole TS.
  const uint8_t branch = area == scan.fAreaCode ? 0 : area == scan.fWideAreaCode ? 0 : 1;
  *count = 0;
  if (nit.fService_num == 0) return ARIB_SEL_SUCCESS;
  if (gMxVirChanNo == 0) return ARIB_SEL_LIST_FULL;
  int result = ARIB_SEL_SUCCESS;
  int i = 0;
  for (; i < nit.fService_num; i++) {
    // The announced number of services can exceed the entries the NIT copy holds, so the index is
    // checked before the entry is read.
    if (i >= ARIB_NIT_MAX_SERVICES) {
      SEL_LOG(2, "buffer overflow\n");
      result = ARIB_SEL_LIST_FULL;
      break;
    }
    if (*count >= gMxVirChanNo) {
      result = ARIB_SEL_LIST_FULL;
      break;
    }
    const AribNitServiceEntry& e = nit.SSService[i];
    ServiceListInfo* r = &records[*count];
    FillFromNit(r, nit, e, scan.fScanPhyChan, branch);
    // The names come from the SDT, so they are not looked up when it timed out.
    if (scan.fSdtTimeOut == 0) {
      // The ids 0xFFF0 to 0xFFF5 are download contents, which are listed without a name lookup.
      if (e.fservice_id >= 0xFFF0 && e.fservice_id <= 0xFFF5) {
        SEL_LOG(6, "download contents found. GetServiceDes() skip!! [service_id:%#x]\n", e.fservice_id);
      } else {
        uint8_t name[20] = {};
        uint8_t len = 0;
        if (_si_Arib_GetServiceDesc(e.fservice_id, name, &len)) {
          std::memcpy(r->service_name, name, 20);
          r->servicenamelen = len;
        } else {
          SEL_LOG(5, "GetServiceDes() ..... Error !!\n");
        }
      }
    }
    (*count)++;
  }
  SEL_LOG(6, "count:%d,*pSvNum:%d\n", i, *count);
  return result;
}

// Works in three passes: it corrects the listed records, inserts the new services and reports
// those no longer announced. ARIB_SEL_LIST_FULL means that an insertion found no room; the third
// pass still runs then.
int _selArib_NitServiceUpdate(void) {
  if (!NetworkChecks()) return ARIB_SEL_FAIL;
  const int32_t chan = _selArib_GetPhysicalChan();
  if (chan < 0) return ARIB_SEL_FAIL;
  const uint8_t phy = static_cast<uint8_t>(chan);
  const AribNitService nit = NitCopy();
  const uint8_t entries = nit.fService_num > ARIB_NIT_MAX_SERVICES ? ARIB_NIT_MAX_SERVICES : nit.fService_num;
  std::vector<ServiceListInfo*> on = RecordsOn(phy);
  // An insertion takes its position from the channel's first record, so a channel without records
  // is left alone.
  if (on.empty()) return ARIB_SEL_SUCCESS;
  const uint32_t freq = nit.delivery[0].frequency;

  // Corrections of the records the NIT still lists.
  for (ServiceListInfo* r : on) {
    if (r->ts_id != nit.ts_id) continue;
    const AribNitServiceEntry* e = nullptr;
    // The match is by channel number, because the service id is itself one of the fields that may
    // have changed.
    for (int i = 0; i < entries && !e; i++)
      if (nit.SSService[i].fChannnel.fCh == r->chan_3digit_num) e = &nit.SSService[i];
    if (!e) continue;
    SelLock lock;
    if (freq != r->frequency) {
      SEL_LOG(1, "\"frequency\" of service list is update !! [%#x -> %#x]\n", r->frequency, freq);
      r->frequency = static_cast<uint16_t>(freq);
    }
    if (std::memcmp(r->network_name, nit.network_name, 20) != 0 || r->netnamelen != nit.netnamelen) {
      SEL_LOG(1, "\"network_name\" of service list is update !!\n");
      CopyName(r->network_name, &r->netnamelen, nit.network_name, nit.netnamelen);
    }
    if (std::memcmp(r->ts_name, nit.ts_name, 20) != 0 || r->tsnamelen != nit.tsnamelen) {
      SEL_LOG(1, "\"ts_name\" of service list is update !!, len=%d\n", nit.tsnamelen);
      CopyName(r->ts_name, &r->tsnamelen, nit.ts_name, nit.tsnamelen);
    }
    if (e->fservice_id != r->service_id) {
      SEL_LOG(1, "\"service_id\" of service list is update !! [%#x -> %#x]\n", r->service_id, e->fservice_id);
      r->service_id = e->fservice_id;
    }
    if (e->fservice_type != r->service_type) {
      SEL_LOG(1, "\"service_type\" of service list is update !! [%#x -> %#x]\n", r->service_type, e->fservice_type);
      r->service_type = e->fservice_type;
    }
  }

  // The branch number of new records, and the current channel to find again after a move.
  const bool manual = gSelMngInfo.fTuneType == SEL_KIND_MANUAL_SCAN;
  // The key is copied by value: after an insertion fCurService still points at the same slot,
  // which may then hold another service.
  SelChannelKey current = {};
  uint8_t branch = 0;
  // A manual scan takes the branch of the channel's first record, a normal tune that of the
  // current service. Without a current service it stays 0.
  if (manual) {
    branch = on[0]->branch_num;
  } else if (gSelMngInfo.fCurService) {
    branch = gSelMngInfo.fCurService->branch_num;
    current.chan_3digit_num = gSelMngInfo.fCurService->chan_3digit_num;
    current.branch_num = gSelMngInfo.fCurService->branch_num;
  }

  int result = ARIB_SEL_SUCCESS;
  bool added = false;
  for (int i = 0; i < entries; i++) {
    const AribNitServiceEntry& e = nit.SSService[i];
    // The whole list is searched, so a service already stored under another physical channel is
    // not added again.
    if (_selArib_FindServiceList(SEL_FIND_SERVICE_ID, &e.fservice_id)) continue;
    SEL_LOG(1, "@@@Found new service. Add ServiceList !! (service_id:0x%x)\n", e.fservice_id);
    DumpList("HERE\n", 2);
    const uint32_t used = _selArib_GetAllServiceNum();
    if (on.size() >= gMxVirChanNo || used >= Sel_Capacity()) {
      // A full channel, or a full list: nothing is moved past the end of the array.
      SEL_LOG(4, "service num over !! doesn't add it.\n");
      result = ARIB_SEL_LIST_FULL;
      break;
    }
    ServiceListInfo* place = nullptr;
    {
      SelLock lock;
      ServiceListInfo* first = on[0];
      place = first;
      // Keeps the channel numbers ascending within one physical channel and remote control key.
      // With 11, 12 and 21 present, a new 13 passes 12 and stops at 21, so it goes between them; a
      // new 5 is below 11 and goes in front.
      if (e.fChannnel.fCh >= first->chan_3digit_num) {
        ServiceListInfo* end = gServiceList + used;
        place = first + 1;
        while (place < end && place->chan_physical_num == first->chan_physical_num &&
               place->remote_control_key_id == first->remote_control_key_id &&
               place->chan_3digit_num <= e.fChannnel.fCh)
          place++;
      }
      const size_t index = static_cast<size_t>(place - gServiceList);
      // Source and target overlap, hence memmove. With 10 used records and index 3, records 3 to 9
      // move to 4 to 10; the check of used against the capacity above guarantees that last slot.
      std::memmove(place + 1, place, (used - index) * sizeof(ServiceListInfo));
      // The slot still holds the bytes of the record that moved on. FillFromNit leaves the service
      // name alone, so without the clearing the new service would carry the old name.
      std::memset(place, 0, sizeof *place);
      FillFromNit(place, nit, e, phy, branch);
      // In a manual scan the name stays empty here.
      if (!manual) {
        uint8_t name[20] = {};
        uint8_t len = 0;
        if (_si_Arib_GetServiceDesc(e.fservice_id, name, &len)) {
          std::memcpy(place->service_name, name, 20);
          place->servicenamelen = len;
        }
      }
      _selArib_SetAllServiceNum();
    }
    // The toolkit hears of the new record and the list is saved outside the list's lock.
    SelServiceChange change = {1, place};
    Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX, &change);
    ServiceListGroupOut out;
    _selArib_GetServiceGrp(&out);
    const ServiceListGroup group = {static_cast<uint16_t>(out.count), out.records};
    Chan_Arib_SaveServiceList(&group);
    added = true;
    // The insertion shifted the records behind it, so the collected pointers are stale and the
    // next round needs fresh ones.
    on = RecordsOn(phy);
    DumpList("After\n", 1);
  }

  // Services the NIT no longer announces are reported; the records stay.
  on = RecordsOn(phy);
  for (ServiceListInfo* r : on) {
    // Records with another remote control key are not judged by this NIT. If it lists no services
    // at all, this test is skipped and every record of the channel is reported.
    if (entries != 0 && r->remote_control_key_id != nit.fRemoconNumber) continue;
    bool listed = false;
    for (int i = 0; i < entries && !listed; i++)
      listed = nit.SSService[i].fservice_id == r->service_id && nit.SSService[i].fChannnel.fCh == r->chan_3digit_num;
    if (listed) continue;
    SEL_LOG(1, "@@@Check delete service. Notify TTK !! (service_id:0x%x)\n", r->service_id);
    SelServiceChange change = {2, r};
    Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX, &change);
  }

  // The current service is found again by its channel and branch. A manual scan never filled that
  // key, so it is left out.
  if (added && !manual) {
    ServiceListInfo* found = _selArib_FindServiceList(SEL_FIND_CHANNEL, &current);
    if (found && found != gSelMngInfo.fCurService) Sel_SetCurrent(found);
  }
  SEL_LOG(4, "NIT update check OK. (phy_chan:%dch)\n", phy);
  return result;
}

void _selArib_SdtServiceUpdate(void) {
  if (!NetworkChecks()) return;
  const int32_t chan = _selArib_GetPhysicalChan();
  if (chan < 0) return;
  const AribNitService nit = NitCopy();
  const uint8_t entries = nit.fService_num > ARIB_NIT_MAX_SERVICES ? ARIB_NIT_MAX_SERVICES : nit.fService_num;
  for (ServiceListInfo* r : RecordsOn(static_cast<uint8_t>(chan))) {
    for (int i = 0; i < entries; i++) {
      const AribNitServiceEntry& e = nit.SSService[i];
      // Service id and channel number must both agree, so a record whose ids the NIT update has
      // not yet corrected is passed over.
      if (e.fservice_id != r->service_id || e.fChannnel.fCh != r->chan_3digit_num) continue;
      uint8_t name[20] = {};
      uint8_t len = 0;
      // All 20 bytes are compared, not just the used length. The lock is taken only when a name
      // really differs.
      if (_si_Arib_GetServiceDesc(e.fservice_id, name, &len) &&
          (std::memcmp(name, r->service_name, 20) != 0 || len != r->servicenamelen)) {
        SEL_LOG(2, "\"service_name\" of service list is update !! (service_id:0x%x)\n", r->service_id);
        SelLock lock;
        std::memcpy(r->service_name, name, 20);
        r->servicenamelen = len;
      }
    }
  }
  SEL_LOG(4, "SDT update check OK. (phy_chan:%dch)\n", static_cast<int>(chan));
}

int _selArib_GetServiceList(void* buffer, uint16_t size, uint16_t* count) {
  if (!buffer || !count) return ARIB_SEL_NULL_POINTER;
  *count = 0;
  SelLock lock;
  // While an auto or manual scan is tuning, no copy of the list is handed out.
  if (!gServiceList ||
      (gSelMngInfo.fSelState == SEL_STAT_TUNE &&
       (gSelMngInfo.fTuneType == SEL_KIND_AUTO_SCAN || gSelMngInfo.fTuneType == SEL_KIND_MANUAL_SCAN))) {
    SEL_LOG(2, "fail in!\n");
    return ARIB_SEL_FAIL;
  }
  if (gServiceList[0].service_type == ARIB_SERVICE_UNUSED) {
    SEL_LOG(2, "start fail in!\n");
    return ARIB_SEL_LIST_EMPTY;
  }
  const uint32_t all = _selArib_GetAllServiceNum();
  const uint32_t needed = ARIB_SERVICE_RECORD_SIZE * all;
  int result = ARIB_SEL_SUCCESS;
  uint32_t bytes = needed;
  if (size < needed) {
    *count = static_cast<uint16_t>(size / ARIB_SERVICE_RECORD_SIZE);
    // A short buffer is filled to its last byte but counted in whole records: if a record took 100
    // bytes, a size of 250 would give a count of 2 and 50 bytes of a third. The cut comes before
    // the sort, so these are the first records in list order, not the lowest channels.
    bytes = size;
    SEL_LOG(2, "small size fail in!\n");
    result = ARIB_SEL_SMALL_BUFFER;
  } else {
    *count = static_cast<uint16_t>(all);
  }
  std::memcpy(buffer, gServiceList, bytes);
  // The whole records of the copy, sorted by channel number and branch: all of them, also past the
  // 255 that the list sort's byte count could name.
  ServiceListInfo* copy = static_cast<ServiceListInfo*>(buffer);
  if (*count > 2)
    std::qsort(copy, *count, sizeof(ServiceListInfo), _selArib_3digitComp);
  else
    _selArib_SortServiceList(4, copy, static_cast<uint8_t>(*count));
  return result;
}

// Returns 1 only when this call started the filter; an already running one gives 0, like an error.
int _selArib_SdtStartOSdtFilter(uint16_t tsId) {
  if (original_network != 1 && original_network != 2) {
    SEL_LOG(0, "Error:Start OSDT in wrong network:%d\n", static_cast<int>(original_network));
    return 0;
  }
  if (gSelMngInfo.fSelFlag & SEL_FLAG_OSDT) {
    SEL_LOG(0, "OSDT has been started\n");
    return 0;
  }
  if (!_si_Arib_SdtStartOSdt(tsId)) {
    SEL_LOG(0, "OSDT start error!!\n");
    return 0;
  }
  gSelMngInfo.fSelFlag |= SEL_FLAG_OSDT;
  return 1;
}

int _selArib_SdtStopOSdtFilter(void) {
  // Unlike the start, a wrong network is only logged here, so a running filter can still be
  // stopped after the network has changed.
  if (original_network != 1 && original_network != 2)
    SEL_LOG(0, "Error:Start OSDT in wrong network:%d\n", static_cast<int>(original_network));
  if (!(gSelMngInfo.fSelFlag & SEL_FLAG_OSDT)) {
    SEL_LOG(0, "OSDT has been stopped\n");
    return 0;
  }
  if (!_si_Arib_SdtStopOSdt()) {
    SEL_LOG(0, "OSDT stop error!!\n");
    return 0;
  }
  // The flag is cleared only after a successful stop, so a failed stop can be tried again. The
  // cast brings the inverted mask back to 16 bits.
  gSelMngInfo.fSelFlag &= static_cast<uint16_t>(~SEL_FLAG_OSDT);
  return 1;
}

}  // extern "C"
