// Start-up agreement of the three digital channel tables with the broadcast stack's service stores.
//
// Each table keeps the user's settings per channel (skip, lock, favourite) in its own file; the
// stores are rebuilt by scans. A table is kept when its file still matches its store, otherwise it
// is rebuilt from the store by the channel module, which drops those settings. A store that cannot
// be loaded, or queried, leaves its table empty.
#include <vector>

#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace {

constexpr uint32_t kCapacity = 200;
constexpr uint32_t kSortByNumberAndBranch = 4;

using ttk::SysLock;

void RebuildTerrestrial() {
  TTK_LOG(1, "Need reload air digital channel.\n");
  Corv_Ttk_Chan_AddAllAirDigital();
}

bool SameService(const ServiceListInfo& s, const TTK_ChanEntry& e) {
  return s.service_id == e.service_id && s.chan_3digit_num == e.keynum && s.chan_physical_num == e.ChanNo &&
         s.network_id == e.network_id && s.ts_id == e.ts_id && s.original_network_id == e.original_network_id;
}

// Walks the list sorted by three-digit number and branch against entries 1.. of the table; the
// partial-reception (mobile) services have no entry. True when every other service matched.
bool ListMatchesTable(const std::vector<ServiceListInfo>& list, uint32_t count) {
  SysLock lock;
  uint32_t total = sysInfo.AirChanTotal;
  if (count < total) return false;
  uint32_t t = 1;
  for (uint32_t i = 0; i < count; i++) {
    const ServiceListInfo& s = list[i];
    if (s.rate_type == 1) {
      TTK_LOG(5, "Mobile service.\n");
      continue;
    }
    if (t > total) {
      TTK_LOG(5, "base service > air digital channel, need reload.\n");
      return false;
    }
    if (!SameService(s, sysInfo.AirChan[t])) {
      TTK_LOG(1, "AribDigitalService[%d].service_id:%d,AirChanServiceID(%d):%d.\n", static_cast<int>(i), s.service_id,
              static_cast<int>(t), sysInfo.AirChan[t].service_id);
      TTK_LOG(5, "base service > air digital channel, need reload.\n");
      return false;
    }
    TTK_LOG(5, "Match.\n");
    t++;
  }
  return true;
}

void LoadTerrestrial(uint8_t phy_chans, uint8_t services_per_chan) {
  if (Corv_Ttk_SYS_LoadServiceList_Arib(phy_chans, services_per_chan) != 0) {
    TTK_LOG(1, "load ISDBT fail!\n");
    SysLock lock;
    sysInfo.AirChanTotal = 0;
    return;
  }
  if (TTK_CFG_RestoreDigitalChanInfo(0) != TTK_OK) {
    RebuildTerrestrial();
    return;
  }
  std::vector<ServiceListInfo> list(kCapacity);
  uint32_t count = kCapacity;
  uint32_t result = Corv_Ttk_Chan_GetServiceList_Arib(list.data(), kCapacity * sizeof(ServiceListInfo), &count);
  if (count > kCapacity) count = kCapacity;
  TTK_LOG(1, "servicenum=%d,AirChanTotal=%d.\n", static_cast<int>(count), static_cast<int>(sysInfo.AirChanTotal));
  if (result != 0) {
    TTK_LOG(1, "Load from BASE service failure.\n");
    SysLock lock;
    sysInfo.AirChanTotal = 0;
    return;
  }
  _selArib_SortServiceList(kSortByNumberAndBranch, list.data(), static_cast<uint8_t>(count));
  if (!ListMatchesTable(list, count)) {
    RebuildTerrestrial();
    return;
  }
  TTK_LOG(1, "Load ISDBT channel success.\n");
}

// One satellite network: its store, file, table and messages.
struct Satellite {
  uint32_t network;    // 1 BS, 2 CS: the table file and the rebuild
  uint32_t chan_type;  // 8 BS, 9 CS: the store
  const char* name;
  const char* load_failed;
  const char* reload;
  const char* success;
  bool logs_mismatch;
};

const Satellite kBS = {1, 8, "BS", "load BS fail!\n", "Need reload BS channel.\n", "Load BS channel success.\n", true};
const Satellite kCS = {2, 9, "CS", "load CS fail!\n", "Need reload CS channel.\n", "Load CS channel success.\n", false};

TTK_ChanEntry* SatTable(const Satellite& sat) { return sat.network == 1 ? sysInfo.BSChan : sysInfo.CSChan; }
uint16_t& SatTotal(const Satellite& sat) { return sat.network == 1 ? sysInfo.BSChanTotal : sysInfo.CSChanTotal; }

void RebuildSatellite(const Satellite& sat) {
  TTK_LOG(1, "%s", sat.reload);
  Corv_Ttk_Chan_AddBSCSDigital(sat.network);
}

// The services in service-id order against entries 1.. of the table.
bool ServicesMatchTable(const Satellite& sat, const std::vector<AribSatServiceSummary>& services, uint32_t count) {
  SysLock lock;
  uint32_t total = SatTotal(sat);
  if (count != total) return false;
  const TTK_ChanEntry* table = SatTable(sat);
  for (uint32_t k = 0; k < count && k + 1 <= total; k++) {
    if (services[k].serviceid != table[k + 1].service_id) {
      if (sat.logs_mismatch)
        TTK_LOG(1, "Service[%d].serviceid:%d,%sChanServiceID(%d):%d.\n", static_cast<int>(k), services[k].serviceid,
                sat.name, static_cast<int>(k + 1), table[k + 1].service_id);
      return false;
    }
    TTK_LOG(5, "Match.\n");
  }
  return true;
}

// 0, or the failure of loading or querying the store.
uint32_t LoadSatellite(const Satellite& sat) {
  uint32_t loaded = TTK_SYS_LoadBSCSChannel(sat.chan_type);
  if (loaded != 0) {
    TTK_LOG(5, "%s", sat.load_failed);
    SysLock lock;
    SatTotal(sat) = 0;
    return loaded;
  }
  if (TTK_CFG_RestoreDigitalChanInfo(sat.network) != TTK_OK) {
    RebuildSatellite(sat);
    return TTK_OK;
  }
  std::vector<AribSatServiceSummary> services(kCapacity);
  uint32_t count = kCapacity;
  int queried = Corv_Arib_Sat_GetServices(sat.network, services.data(), &count);
  if (count > kCapacity) count = kCapacity;
  TTK_LOG(1, "servicenum=%d,%sChanTotal=%d.\n", static_cast<int>(count), sat.name, static_cast<int>(SatTotal(sat)));
  if (queried != 0) {
    TTK_LOG(1, "Load from SAT service failure.\n");
    SysLock lock;
    SatTotal(sat) = 0;
    return static_cast<uint32_t>(queried);
  }
  if (!ServicesMatchTable(sat, services, count)) {
    RebuildSatellite(sat);
    return TTK_OK;
  }
  TTK_LOG(1, "%s", sat.success);
  return TTK_OK;
}

}  // namespace

extern "C" {

uint32_t TTK_CFG_LoadServiceInfo(uint8_t phy_chans, uint8_t services_per_chan) {
  LoadTerrestrial(phy_chans, services_per_chan);
  LoadSatellite(kBS);
  return LoadSatellite(kCS);
}

}  // extern "C"
