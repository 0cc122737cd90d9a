// A scripted double of what the banner, directed tunes and scan services call of the toolkit, of the
// display layer's extended video table and of the channel service: every call is recorded as
// "name(arguments)" and answered from the script below, which tests set. Any thread may call it.
//
// The test program compiles the services' sources with this double and the recording fake of
// application control (app_services_fake.cpp); it links neither the toolkit nor tvapp.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "APP_epg_pf.h"
#include "corv_ttk.h"
#include "VDL.h"

namespace tvdouble {

struct Script {
  std::vector<std::string> calls;
  // Sources and network.
  TVInputSrcID source = 113;
  uint32_t network = 0;  // Corv_Ttk_SYS_Get_Arib_Network
  uint32_t cs_path = 0;
  // The present/following copy (present items) and the two headers.
  std::vector<uint8_t> pf_items;
  EpgEvent pf_headers[2] = {};
  uint32_t pf_result = 0;
  uint32_t pf_size_result = 0;
  // Channel tables: service id and remote key lookups; 3-digit lookups (records in table order).
  std::map<uint32_t, TTK_ChanStruct> by_service;  // key: network << 16 | service id
  std::map<uint32_t, TTK_ChanStruct> by_key;      // key: network << 16 | key
  std::map<uint32_t, std::vector<TTK_ChanStruct>> by_number;  // network << 16 | number
  std::map<uint16_t, std::string> names;          // Corv_Ttk_GetChanName by chan_3digit_num
  uint8_t name_coding = 0;
  uint32_t name_result = 0;
  bool has_latest = false, has_default = false, has_last = false;
  TTK_ChanStruct latest{}, default_chan{}, last{};
  uint32_t other_quality = 0;
  // Tuner: the raw strength and lock per physical channel (no entry: the reading fails).
  std::map<uint8_t, uint16_t> strength;
  std::set<uint8_t> locked;  // physical channels that lock (analog scan: the tuned channel)
  std::function<void(uint8_t chan)> on_strength;  // runs inside the strength call, unlocked
  uint8_t tuned_analog = 0;
  // Scans.
  uint32_t auto_scan_result = 0;
  std::function<void()> on_auto_scan;  // runs inside Corv_Ttk_Scan_Auto_AirDigital, unlocked
  std::function<void(uint32_t network)> on_bscs_scan;  // inside Corv_Ttk_Scan_Auto_BSCSChannel, unlocked
  std::function<void()> on_cancel;  // inside Corv_Ttk_Scan_Cancel_AirDigital, unlocked
  // The channel service.
  int tune_result = 0;
  bool has_current = true;
  TTK_ChanStruct current{};
  bool fast_switch_target = false;
  uint32_t tuner_type = 3;
  uint32_t phy = 27;
  std::map<uint32_t, int> numbers_by_service;  // APP_Chan_GetChanNumberByServiceID
  // Runs after each recorded call with the call as recorded, "name(arguments)" (unlocked; any thread).
  std::function<void(const std::string& call)> on_call;
};

struct Locked {
  std::unique_lock<std::mutex> hold;
  Script& script;
};
Locked Lock();

void Reset();
std::vector<std::string> Take();
std::vector<std::string> CallsTo(const std::string& name);
// The calls whose names are among `names`, in order.
std::vector<std::string> CallsAmong(const std::set<std::string>& names);

// Fires once when the double records a call named `call` ("name") or recorded exactly as `call`
// ("name(arguments)"). One latch at a time: it takes the script's on_call.
class CallLatch {
 public:
  explicit CallLatch(const std::string& call);
  ~CallLatch();
  void Wait() { done_.wait(); }

 private:
  struct Shared {
    std::once_flag once;
    std::promise<void> promise;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();  // a hook still running keeps it
  std::shared_future<void> done_;
};

// A terrestrial channel record.
TTK_ChanStruct DigitalChan(uint16_t number, uint16_t service_id, uint16_t ts_id = 0x7ED0);

}  // namespace tvdouble
