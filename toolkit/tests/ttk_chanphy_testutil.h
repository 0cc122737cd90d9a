// What the digital-table tests share: a fixture that empties the channel tables and puts the
// record back afterwards, and builders of entries and service-list records.
#pragma once

#include <unistd.h>

#include <cstring>
#include <memory>

#include "corv_ttk_chan.h"
#include "gtest/gtest.h"
#include "platform/paths.h"
#include "ttk_chanphy_fakes.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "ttk_sys.h"

namespace chantest {

// A terrestrial service id of an area and broadcaster (bits 10 to 15 and 3 to 6).
constexpr uint16_t Sid(uint32_t area, uint32_t broadcaster, uint32_t n) {
  return static_cast<uint16_t>(area << 10 | broadcaster << 3 | n);
}

// A service-list record: service id, service type, announced key, 3-digit number, branch.
struct Svc {
  uint16_t sid;
  uint16_t type;
  uint8_t key;
  uint16_t number;
  uint8_t branch = 0;
};

inline ServiceListInfo Record(const Svc& s) {
  ServiceListInfo r{};
  r.service_id = s.sid;
  r.service_type = s.type;
  r.remote_control_key_id = s.key;
  r.chan_3digit_num = s.number;
  r.branch_num = s.branch;
  r.ts_id = r.network_id = r.original_network_id = static_cast<uint16_t>(0x7FE0 + (s.sid >> 10));
  r.chan_physical_num = static_cast<uint8_t>(13 + (s.sid >> 3 & 15));
  r.area_code = static_cast<uint16_t>(s.sid >> 10);
  return r;
}

// Terrestrial entry i: service id, 3-digit number, branch, key, service type.
inline void Air(uint32_t i, uint16_t sid, uint16_t number, uint8_t branch, uint8_t key, uint8_t type) {
  TTK_ChanEntry& e = sysInfo.AirChan[i];
  std::memset(&e, 0, sizeof e);
  e.index = static_cast<uint8_t>(i);
  e.keynum = number;
  e.branch_num = branch;
  e.remote_control_key_id = key;
  e.service_id = sid;
  e.service_type = type;
  e.ts_id = static_cast<uint16_t>(0x7FE0 + (sid >> 10));
  e.flags = TTK_CHAN_VALID;
}

// Satellite entry i: service id, TS id, service type, network id.
inline void Sat(TTK_ChanEntry* table, uint32_t i, uint16_t sid, uint16_t ts, uint8_t type, uint16_t network) {
  TTK_ChanEntry& e = table[i];
  std::memset(&e, 0, sizeof e);
  e.index = static_cast<uint8_t>(i);
  e.service_id = sid;
  e.ts_id = ts;
  e.service_type = type;
  e.network_id = network;
  e.flags = TTK_CHAN_VALID;
}

// The record of terrestrial entry i as a lookup makes it.
inline TTK_ChanStruct ChanOf(uint32_t i) {
  TTK_ChanStruct c{};
  c.ChanType = 4;
  c.serviceType = sysInfo.AirChan[i].service_type;
  c.chan_3digit_num = sysInfo.AirChan[i].keynum;
  c.branch_num = sysInfo.AirChan[i].branch_num;
  c.tsid = sysInfo.AirChan[i].ts_id;
  c.ProgIndex = i;
  return c;
}

// Empties the channel part of sysInfo, the script and the marks; puts everything back after.
class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::make_unique<TTK_SysInfo>(sysInfo);
    std::memset(sysInfo.AirChan, 0, sizeof sysInfo.AirChan);
    std::memset(sysInfo.BSChan, 0, sizeof sysInfo.BSChan);
    std::memset(sysInfo.CSChan, 0, sizeof sysInfo.CSChan);
    std::memset(sysInfo.LastAirDTV, 0, sizeof sysInfo.LastAirDTV);
    std::memset(sysInfo.LastBSDTV, 0, sizeof sysInfo.LastBSDTV);
    std::memset(sysInfo.LastCSDTV, 0, sizeof sysInfo.LastCSDTV);
    std::memset(&sysInfo.CurrentChan, 0, sizeof sysInfo.CurrentChan);
    sysInfo.AirChanTotal = 0;
    sysInfo.BSChanTotal = 0;
    sysInfo.CSChanTotal = 0;
    ttkfake::Reset();
    chanphy::Reset();
    chanphy::InstallTuner();
    ttk::ForgetPendingItems();
    ttk::ForgetUICallback();
  }
  void TearDown() override {
    ttk::ForgetUICallback();
    ttk::ForgetPendingItems();
    chanphy::RemoveTuner();
    chanphy::Reset();
    ::unlink(plat::Path("/etc/arib/TV_ISDBTChanInfo").c_str());
    sysInfo = *saved_;
  }

 private:
  std::unique_ptr<TTK_SysInfo> saved_;
};

}  // namespace chantest
