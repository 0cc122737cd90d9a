// Branch numbers of the services that share a remote-control key, given when a scan takes a TS into
// the list, and the relocation of a broadcaster's services to another physical channel.
#include <vector>

#include "select_internal.h"

namespace {

const char kSelSource[] = "src/corv_base_select_branch";

enum class AreaClass { kLocal, kWide, kOther };

AreaClass ClassOf(const ServiceListInfo* r) {
  const uint16_t area = static_cast<uint16_t>(r->service_id >> 10);
  if (area == gSelMngInfo.u.scan.fAreaCode) return AreaClass::kLocal;
  if (area == gSelMngInfo.u.scan.fWideAreaCode) return AreaClass::kWide;
  return AreaClass::kOther;
}

// One pass over the records of a key for one class: each record of the class takes b, and b moves
// on at the end of each TS (the next entry has another ts_id) and, when `at_last`, after the last
// entry; `last_always` also moves it after the last entry when that one is of another class.
void Pass(const std::vector<ServiceListInfo*>& same, AreaClass cls, uint8_t* b, const char* tag, bool at_last,
          bool last_always) {
  const size_t n = same.size();
  for (size_t i = 0; i < n; i++) {
    ServiceListInfo* r = same[i];
    const bool last = i + 1 == n;
    if (ClassOf(r) != cls) {
      if (last && last_always) (*b)++;
      continue;
    }
    if (r->branch_num != *b) {
      SEL_LOG(6, "%s[ExisSv:%dch,%#x] \"branch_num\" set again !! (%03d-%d -> %03d-%d)\n", tag, r->chan_physical_num,
              r->service_id, r->chan_3digit_num, r->branch_num, r->chan_3digit_num, *b);
      r->branch_num = *b;
    }
    if (last ? at_last : same[i + 1]->ts_id != r->ts_id) (*b)++;
  }
}

void GiveReceived(ServiceListInfo* records, uint8_t count, uint8_t b, const char* tag) {
  for (uint8_t i = 0; i < count; i++) {
    ServiceListInfo* r = &records[i];
    SEL_LOG(6, "%s[RecvSv:%dch,%#x] \"branch_num\" set again !! (%03d-%d -> %03d-%d)\n", tag, r->chan_physical_num,
            r->service_id, r->chan_3digit_num, r->branch_num, r->chan_3digit_num, b);
    r->branch_num = b;
  }
}

}  // namespace

extern "C" {

void _selArib_SetBranchNumber(ServiceListInfo* records, uint8_t count, uint8_t mode) {
  if (!records || count == 0) return;
  SelLock lock;
  const uint32_t capacity = Sel_Capacity();
  if (capacity == 0 || gServiceList[0].service_type == ARIB_SERVICE_UNUSED) return;
  const uint32_t kind = gSelMngInfo.fTuneType;
  const bool scan_time = kind == SEL_KIND_AUTO_SCAN || (kind == SEL_KIND_MANUAL_SCAN && mode == 0);
  const bool rescan = mode != 0 && kind != SEL_KIND_AUTO_SCAN;

  // Every record of the key, whatever the list holds (sized for the whole list).
  std::vector<ServiceListInfo*> same;
  int local = 0, wide = 0, other = 0;
  uint16_t previous_ts = 0;
  for (uint32_t i = 0; i < capacity && gServiceList[i].service_type != ARIB_SERVICE_UNUSED; i++) {
    ServiceListInfo* r = &gServiceList[i];
    if (r->remote_control_key_id != records[0].remote_control_key_id) continue;
    if (scan_time && r->ts_id != previous_ts) {
      switch (ClassOf(r)) {
        case AreaClass::kLocal: local++; break;
        case AreaClass::kWide: wide++; break;
        default: other++; break;
      }
    }
    previous_ts = r->ts_id;
    same.push_back(r);
  }
  SEL_LOG(4, "found same remote_control_key_id !! remote_control_key_id:%d -> (Local:%d, Wide:%d, Other:%d)\n",
          records[0].remote_control_key_id, local, wide, other);
  if (same.empty()) return;

  const uint16_t received_area = static_cast<uint16_t>(records[0].service_id >> 10);
  const bool r_local = received_area == gSelMngInfo.u.scan.fAreaCode;
  const bool r_wide = !r_local && received_area == gSelMngInfo.u.scan.fWideAreaCode;
  uint8_t b = 0;
  if (scan_time) {
    if (local != 0) {
      b = r_local ? 1 : 0;
      Pass(same, AreaClass::kLocal, &b, "001", true, true);
      SEL_LOG(2, "setBrNo: %d, SvNum: %d\n", b, static_cast<int>(same.size()));
    }
    Pass(same, AreaClass::kWide, &b, "002", true, false);
    if (r_wide) {
      if (records[0].branch_num != b) GiveReceived(records, count, b, "R001");
      b++;
      if (b == 0) b = 1;
    } else if (b == 0) {
      b = 1;
    }
    Pass(same, AreaClass::kOther, &b, "004", true, false);
    if (!r_local && !r_wide && records[0].branch_num != b) GiveReceived(records, count, b, "R002");
  } else if (rescan) {
    SEL_LOG(6, "Re-scan branch_num setup start.\n");
    b = 0;
    Pass(same, AreaClass::kLocal, &b, "Re1", true, false);
    Pass(same, AreaClass::kWide, &b, "Re2", true, false);
    if (b == 0) b = 1;
    Pass(same, AreaClass::kOther, &b, "Re3", false, false);
  }
}

int _selArib_UpdatePhysicalNum(uint16_t networkId, uint8_t oldChan, uint8_t newChan, uint16_t newNetworkId,
                               uint16_t newTsId) {
  SelLock lock;
  const uint32_t capacity = Sel_Capacity();
  bool moved = false;
  for (uint32_t i = 0; i < capacity; i++) {
    ServiceListInfo& r = gServiceList[i];
    if (r.network_id != networkId || (r.chan_physical_num != oldChan && r.new_physical_chan != oldChan)) continue;
    r.network_id = newNetworkId;
    r.chan_physical_num = newChan;
    r.ts_id = newTsId;
    moved = true;
    SEL_LOG(4, "find the old physical channel %d\n", oldChan);
  }
  if (moved) return 0;
  SEL_LOG(1, "Can not find the old physical channel %d\n", oldChan);
  return 1;
}

}  // extern "C"
