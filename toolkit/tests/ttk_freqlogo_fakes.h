// The world the frequency-list and logo downloads meet in their tests: an analysed SDTT laid out in
// the base library's records, the module buffers of a download, the selection manager's service
// list, scans and tunes whose reports the test scripts, the tuner's reception per physical channel
// and the application's callback.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corv_base.h"
#include "corv_ttk.h"

namespace flfake {

// An announcement as the base library's analysis lays it out.
struct ModulePlan {
  uint16_t id;
  uint32_t size;
  std::vector<uint8_t> info;  // module_info descriptors
};
struct DownloadPlan {
  uint32_t download_id;
  uint32_t time_out_DII;
  std::vector<ModulePlan> modules;
};
struct ContentPlan {
  uint8_t group;
  uint16_t target_version;
  uint16_t new_version;
  std::vector<DownloadPlan> downloads;
};
struct AnnouncementPlan {
  uint8_t maker_id;
  uint8_t model_id;
  uint16_t transport_stream_id;
  uint16_t original_network_id;
  uint16_t service_id;
  uint8_t component_tag;
  std::vector<ContentPlan> contents;
};
std::vector<uint8_t> Analysis(const AnnouncementPlan& plan);

// Descriptors of module_info.
std::vector<uint8_t> ControlDescriptor(uint8_t version, uint8_t type = 1);  // length 3
std::vector<uint8_t> NameDescriptor(const std::string& name);

// How a scan or tune request ends: the update flag it reports (0: no report ever comes).
struct Report {
  uint32_t send_result = 0;
  uint32_t flag = 1;
};
// Reception of a physical channel as the tuner reports it.
struct Reception {
  bool read_ok = true;
  uint8_t good = 1;
  int32_t ber = 0;
  int32_t strength = 0;
};

struct UIReason {
  uint32_t reason;
  TTK_UIParam param;
  TTK_SDTTResult sdtt;  // what reason 27's record held during the call
};

struct World {
  // The analysis the base library hands out (empty: the analysis fails), and how often it was asked.
  std::vector<uint8_t> analysis;
  uint32_t fetches = 0;
  // Service areas and the receiver's own area.
  std::vector<uint16_t> areas;
  int area_result = 0;
  uint16_t own_area = 0;
  // The terrestrial service list.
  std::vector<ServiceListInfo> services;
  // Scan and tune reports, in request order (the last repeats); reception per physical channel.
  std::vector<Report> reports;
  size_t report_at = 0;
  std::map<uint8_t, Reception> reception;
  uint8_t tuned_channel = 0;
  int update_physical_result = -1;  // -1: as the selection manager does it
  uint32_t save_result = 0;
  // The application's answer to reason 41.
  uint8_t allow_update = 1;
  std::vector<UIReason> reasons;
  std::vector<std::string> calls;
};
World& W();
// A fresh world: the download records of sysInfo, their module tables and the SDTT switches as at
// start, the base library's SDTT calls answering from the world, the display layer's tuner table.
void Reset();
// Takes the display layer away again.
void Remove();
// Allocates the module table of a record's download (0 lists, 1 BS, 2 CS) and fills module i with
// modules[i]; an empty one is left without buffer (its entry unflagged). No modules: no table.
void Allocate(int kind, const std::vector<std::vector<uint8_t>>& modules);
// The application's callback, installed by the tests.
void Application(uint32_t reason, TTK_UIParam* param);
std::vector<uint32_t> Reasons();

// Fields of a download record as stored: the compatibility part and module entry i.
uint8_t ModuleCount(const TTK_DownloadRecord& r);
uint32_t Dii(const TTK_DownloadRecord& r);
uint8_t ComponentTag(const TTK_DownloadRecord& r);
struct StoredModule {
  uint16_t version;
  uint8_t maker_id, model_id;
  uint32_t download_id;
  uint8_t group_id, download_flag;
  uint16_t module_id;
  uint32_t module_size;
};
StoredModule ModuleAt(const TTK_DownloadRecord& r, uint32_t i);
// Writes module entry i (flagged for download) and raises the count to cover it.
void SeedModule(TTK_DownloadRecord& r, uint32_t i, uint16_t module_id, uint16_t version, uint32_t size);
// The versions the record offers (downloadVersion) and keeps (curVersion).
void SetVersions(TTK_DownloadRecord& r, uint16_t download_version, uint16_t cur_version);

// Every line of the toolkit's log reaches the captures while it lives.
class TraceAll {
 public:
  TraceAll();
  ~TraceAll();

 private:
  int saved_;
};

// A terrestrial service record.
ServiceListInfo Service(uint16_t network_id, uint16_t ts_id, uint16_t service_id, uint8_t phys, uint16_t number,
                        uint16_t type = 1);

}  // namespace flfake
