// The scripted world of the frequency-list and logo download tests, and the selection manager's
// service-list calls over it (its library brings the EPG engine and data broadcasting with it).
#include "ttk_freqlogo_fakes.h"

#include <pthread.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "Utility.h"
#include "VDL.h"
#include "corv_select.h"
#include "ttk_section_internal.h"
#include "ttk_sys.h"

namespace flfake {
namespace {

// The one state behind the fakes: tests script it through W(), the fakes answer from it and log
// into it. Reset and Remove assign a fresh World, so a reference from W() stays good, but pointers
// into its vectors do not.
World gWorld;

// Writes a record at a byte offset, growing the buffer with zeros when it ends too soon, so arrays
// can be reserved first and filled later in any order. The copy goes through memcpy because
// offsets after variable-length info bytes need not be aligned.
template <typename T>
void Put(std::vector<uint8_t>& b, uint32_t offset, const T& record) {
  if (b.size() < offset + sizeof record) b.resize(offset + sizeof record);
  std::memcpy(b.data() + offset, &record, sizeof record);
}

// Logs the request, including the caller's Flags, before answering for the channel last tuned. A
// channel without scripted reception, or with read_ok false, fails and leaves the record's fields
// as they were.
VDL_RESULT GetStateInfo(uint32_t window, uint32_t type, TunerStateInfo* info) {
  char line[96];
  std::snprintf(line, sizeof line, "GetStateInfo %u %u 0x%02x ch%u", window, type, info->Flags, gWorld.tuned_channel);
  gWorld.calls.push_back(line);
  const auto it = gWorld.reception.find(gWorld.tuned_channel);
  if (it == gWorld.reception.end() || !it->second.read_ok) return VDL_FAILED;
  info->GoodSignal = it->second.good;
  info->BER = it->second.ber;
  info->SignalStrength = it->second.strength;
  return VDL_OK;
}

// The base library's SDTT calls: the analysis is the world's.
int SdttStart(uint32_t, uint32_t, uint32_t) { return 1; }
int SdttStop(void) { return 1; }
uint32_t SdttState(void) { return 0; }
int32_t SdttLength(void) { return static_cast<int32_t>(gWorld.analysis.size()); }
// Counts the request before the checks, so a refused one also shows in fetches. An empty analysis,
// or one larger than the caller's buffer, is refused whole instead of being cut.
void* SdttAnalyze(void* buffer, int32_t size) {
  gWorld.fetches++;
  if (!buffer || gWorld.analysis.empty() || gWorld.analysis.size() > static_cast<size_t>(size)) return nullptr;
  std::memcpy(buffer, gWorld.analysis.data(), gWorld.analysis.size());
  return buffer;
}
int DsmccStop(void) { return 0; }
int RemoveLists(void) { return 0; }
const ttk::SdttCalls kSdttCalls = {SdttStart, SdttStop, SdttState, SdttLength, SdttAnalyze, DsmccStop, RemoveLists};

// Decodes into one static record that the next call overwrites, so a result must be used, or
// encoded back, before View runs again. Changes made through the pointer stay in this scratch copy
// until TTK_Dld_Encode stores them.
TTK_DownloadInfo* View(const TTK_DownloadRecord& r) {
  static TTK_DownloadInfo info;
  TTK_Dld_Decode(&r, &info);
  return &info;
}

VDLTuner_t gTuner;
VDLRoutine_t gRoutine;
VDLRoutine_t* gSavedRoutine = nullptr;

bool Same(const std::vector<ModulePlan>& a, const std::vector<ModulePlan>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].id != b[i].id || a[i].size != b[i].size || a[i].info != b[i].info) return false;
  return true;
}

}  // namespace

World& W() { return gWorld; }

// Lays the plan out as head, selection, group array, then for each content its download array
// followed by the modules and info bytes of those downloads. Links are byte offsets from the start
// of the buffer, with 0 for an empty list; pointers would break as the vector grows.
std::vector<uint8_t> Analysis(const AnnouncementPlan& plan) {
  std::vector<uint8_t> b;
  SdttDldAnaTable head{};
  head.maker_id = plan.maker_id;
  head.model_id = plan.model_id;
  head.ids_valid = 1;
  head.selection = sizeof head;
  head.component_tag = plan.component_tag;
  head.group_num = static_cast<uint8_t>(plan.contents.size());
  head.groups = sizeof head + sizeof(SdttSelectionInfo);
  SdttSelectionInfo selection{};
  selection.transport_stream_id = plan.transport_stream_id;
  selection.original_network_id = plan.original_network_id;
  selection.service_id = plan.service_id;
  Put(b, 0, head);
  Put(b, head.selection, selection);
  // The next free offset. It must equal b.size() whenever an array is reserved or info bytes are
  // appended, or the links would point at the wrong bytes.
  uint32_t at = head.groups + static_cast<uint32_t>(plan.contents.size() * sizeof(SdttGroupInfo));
  std::vector<std::pair<const std::vector<ModulePlan>*, uint32_t>> laid;  // module arrays laid out
  b.resize(at);
  for (size_t g = 0; g < plan.contents.size(); g++) {
    const ContentPlan& c = plan.contents[g];
    SdttGroupInfo group{};
    group.group = c.group;
    group.target_version = c.target_version;
    group.new_version = c.new_version;
    group.dld_num = static_cast<uint16_t>(c.downloads.size());
    group.dlds = c.downloads.empty() ? 0 : at;
    const uint32_t dlds = at;
    // Reserves the whole download array before any module is laid, so the records stay contiguous
    // while the module data grows behind them.
    at += static_cast<uint32_t>(c.downloads.size() * sizeof(SdttDldInfo));
    b.resize(at);
    for (size_t d = 0; d < c.downloads.size(); d++) {
      const DownloadPlan& dp = c.downloads[d];
      SdttDldInfo dld{};
      dld.download_id = dp.download_id;
      dld.time_out_value_DII = dp.time_out_DII;
      dld.num_of_modules = static_cast<uint16_t>(dp.modules.size());
      // A download content that names the same modules as an earlier one shares its records, as
      // links allow, so an analysis of a few kilobytes can name hundreds of modules.
      bool shared = false;
      // Two downloads listing the same ten modules store ten records once, and both links carry
      // the same offset. Each download still keeps its own id, timeout and module count.
      for (const auto& earlier : laid)
        if (earlier.first == &dp.modules || Same(*earlier.first, dp.modules)) {
          dld.modules = earlier.second;
          shared = true;
          break;
        }
      // Nothing new to lay out: the download record goes into its reserved slot and the free
      // offset stays put.
      if (shared || dp.modules.empty()) {
        if (dp.modules.empty()) dld.modules = 0;
        Put(b, dlds + static_cast<uint32_t>(d * sizeof dld), dld);
        continue;
      }
      dld.modules = at;
      laid.push_back({&dp.modules, at});
      const uint32_t modules = at;
      at += static_cast<uint32_t>(dp.modules.size() * sizeof(SdttModuleInfo));
      b.resize(at);
      for (size_t m = 0; m < dp.modules.size(); m++) {
        SdttModuleInfo module{};
        module.module_id = dp.modules[m].id;
        module.module_size = dp.modules[m].size;
        module.module_info_length = static_cast<uint8_t>(dp.modules[m].info.size());
        module.module_info = dp.modules[m].info.empty() ? 0 : at;
        // Info bytes go behind the whole module array. For two modules with 5 and 6 bytes of info,
        // the second's info starts 5 bytes after the first's, and the next array 6 bytes after
        // that.
        b.insert(b.end(), dp.modules[m].info.begin(), dp.modules[m].info.end());
        at = static_cast<uint32_t>(b.size());
        Put(b, modules + static_cast<uint32_t>(m * sizeof module), module);
      }
      Put(b, dlds + static_cast<uint32_t>(d * sizeof dld), dld);
    }
    Put(b, head.groups + static_cast<uint32_t>(g * sizeof group), group);
  }
  return b;
}

// The version is the first argument but the fourth byte: ControlDescriptor(4) gives C3 03 01 04
// 00, where the length 3 covers type, version and the closing zero.
std::vector<uint8_t> ControlDescriptor(uint8_t version, uint8_t type) { return {0xC3, 3, type, version, 0x00}; }

// The length is a single byte, so a name may have at most 255 characters. "LOGO" gives 02 04 and
// then its four letters.
std::vector<uint8_t> NameDescriptor(const std::string& name) {
  std::vector<uint8_t> d = {0x02, static_cast<uint8_t>(name.size())};
  d.insert(d.end(), name.begin(), name.end());
  return d;
}

void Reset() {
  gWorld = World{};
  ttk::ResetSdtt();
  ttk::SetSdttCalls(&kSdttCalls);
  std::memset(sysInfo.UserPref.download, 0, sizeof sysInfo.UserPref.download);
  gTuner = VDLTuner_t{};
  gTuner.GetStateInfo = GetStateInfo;
  gRoutine = VDLRoutine_t{};
  gRoutine.Tuner = &gTuner;
  // Saves the table only when it is not the fake one, so a second Reset without a Remove between
  // them does not lose the table to restore.
  if (pVDL != &gRoutine) gSavedRoutine = pVDL;
  pVDL = &gRoutine;
}

// Must follow a Reset: until then gSavedRoutine is null, and that is what pVDL would receive.
void Remove() {
  ttk::ResetSdtt();
  ttk::SetSdttCalls(nullptr);
  pVDL = gSavedRoutine;
  std::memset(sysInfo.UserPref.download, 0, sizeof sysInfo.UserPref.download);
  gWorld = World{};
}

// Frees the previous table first; an empty list stops there. The free call takes kind + 2 while
// the record sits at index kind + 1, so kind 0 frees with 2 and works on download[1].
void Allocate(int kind, const std::vector<std::vector<uint8_t>>& modules) {
  TTK_Dld_FreeModules(static_cast<uint32_t>(kind) + 2);
  if (modules.empty()) return;
  TTK_DownloadRecord& r = sysInfo.UserPref.download[1 + kind];
  TTK_DownloadInfo* info = View(r);
  for (size_t i = 0; i < modules.size(); i++) info->modules[i].download_flag = modules[i].empty() ? 0 : 1;
  // The flags must be stored before the allocation, which is given the record and not the decoded
  // copy.
  TTK_Dld_Encode(info, &r);
  uint32_t handle = 0;
  if (TTK_Dld_AllocRecordModules(&r, &handle) != 0) return;
  DldModule* table = Ttk_Arib_DownloadModules(handle);
  for (size_t i = 0; i < modules.size(); i++)
    if (table[i].buffer) std::memcpy(table[i].buffer, modules[i].data(), std::min<size_t>(modules[i].size(), table[i].buffer_size));
}

// Answers the update question first, then logs the call. The parameter is copied with its
// pointers, so the SDTT record behind one is copied as well; otherwise a later look could find it
// changed. For other reasons sdtt stays zero.
void Application(uint32_t reason, TTK_UIParam* param) {
  if (reason == _FREQ_UPDATE && param->freqListUpdateParam.bUpdate)
    *param->freqListUpdateParam.bUpdate = gWorld.allow_update;
  UIReason r{reason, *param, {}};
  if (reason == _SDTT_RESULT_INFO_ && param->SDTTInfoParam.SDTTInfo) r.sdtt = *param->SDTTInfoParam.SDTTInfo;
  gWorld.reasons.push_back(r);
}

std::vector<uint32_t> Reasons() {
  std::vector<uint32_t> r;
  for (const UIReason& u : gWorld.reasons) r.push_back(u.reason);
  return r;
}

uint8_t ModuleCount(const TTK_DownloadRecord& r) { return View(r)->compatibility.module_count; }
uint32_t Dii(const TTK_DownloadRecord& r) { return View(r)->compatibility.time_out_DII; }
uint8_t ComponentTag(const TTK_DownloadRecord& r) { return View(r)->compatibility.component_tag; }

// The index is not checked, so it must lie within the record's module array; it may exceed the
// stored count.
StoredModule ModuleAt(const TTK_DownloadRecord& r, uint32_t i) {
  const TTK_DownloadModule& e = View(r)->modules[i];
  return StoredModule{e.version,  e.maker_id,      e.model_id,  e.download_id,
                      e.group_id, e.download_flag, e.module_id, e.module_size};
}

// The count only rises: seeding entry 2 of an empty record makes it 3, with entries 0 and 1 as
// they were, and seeding entry 0 afterwards leaves it at 3.
void SeedModule(TTK_DownloadRecord& r, uint32_t i, uint16_t module_id, uint16_t version, uint32_t size) {
  TTK_DownloadInfo* info = View(r);
  TTK_DownloadModule& e = info->modules[i];
  e.version = version;
  e.module_id = module_id;
  e.module_size = size;
  e.download_flag = 1;
  if (info->compatibility.module_count < i + 1) info->compatibility.module_count = static_cast<uint8_t>(i + 1);
  TTK_Dld_Encode(info, &r);
}

void SetVersions(TTK_DownloadRecord& r, uint16_t download_version, uint16_t cur_version) {
  TTK_DownloadInfo* info = View(r);
  info->downloadVersion = download_version;
  info->curVersion = cur_version;
  TTK_Dld_Encode(info, &r);
}

// The old level is saved before 6 replaces it, so nested instances restore the levels in reverse
// order.
TraceAll::TraceAll() : saved_(trace_levels[TTK_TRACE_MODULE]) { trace_levels[TTK_TRACE_MODULE] = 6; }
TraceAll::~TraceAll() { trace_levels[TTK_TRACE_MODULE] = saved_; }

// Both network ids get the same value, so the record can be found by SEL_FIND_NETWORK. Fields not
// set here, new_physical_chan among them, are zero.
ServiceListInfo Service(uint16_t network_id, uint16_t ts_id, uint16_t service_id, uint8_t phys, uint16_t number,
                        uint16_t type) {
  ServiceListInfo s{};
  s.network_id = network_id;
  s.original_network_id = network_id;
  s.ts_id = ts_id;
  s.service_id = service_id;
  s.chan_physical_num = phys;
  s.chan_3digit_num = number;
  s.branch_num = 0;
  s.service_type = type;
  return s;
}

}  // namespace flfake

using flfake::gWorld;

extern "C" {

// The selection manager's list, over the world's records.
pthread_mutex_t gMutexMng = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

// count carries the capacity in and the number of codes out: with areas 23 and 24 and room for
// one, the caller gets 23 and a count of 1. A scripted failure sets the count to 0.
int Corv_Base_Arib_GetAreaCodeInAllService(uint16_t* codes, uint16_t* count) {
  if (gWorld.area_result != 0) {
    *count = 0;
    return gWorld.area_result;
  }
  uint16_t n = 0;
  for (uint16_t a : gWorld.areas)
    if (n < *count) codes[n++] = a;
  *count = n;
  return 0;
}

uint8_t Corv_Base_Arib_GetWideAreaCode(uint32_t area) { return area == 23 ? 1 : 0; }

// The kind decides how key is read: a uint16_t for a service id, a SelNetworkKey for a network.
// The first match in list order wins, and the pointer leads into gWorld.services, so changes reach
// the list and growing the vector invalidates it.
ServiceListInfo* Corv_Base_SELFindServiceList(uint32_t kind, const void* key) {
  for (ServiceListInfo& s : gWorld.services) {
    if (kind == SEL_FIND_SERVICE_ID && s.service_id == *static_cast<const uint16_t*>(key)) return &s;
    if (kind == SEL_FIND_NETWORK) {
      const auto* k = static_cast<const SelNetworkKey*>(key);
      if (s.original_network_id == k->original_network_id && s.ts_id == k->ts_id) return &s;
    }
  }
  return nullptr;
}

int Corv_Base_UpdatePhysicalNum(uint32_t network_id, uint32_t old_chan, uint32_t new_chan, uint32_t new_network_id,
                                uint32_t new_ts_id) {
  char line[96];
  std::snprintf(line, sizeof line, "UpdatePhysicalNum 0x%x %u %u", network_id, old_chan, new_chan);
  gWorld.calls.push_back(line);
  // A scripted result of 0 or more is returned with the services untouched. At -1 the list is
  // really changed: moving channel 20 to 25 rewrites each record of the network whose current or
  // new physical channel is 20, and the answer is 0 if one matched, otherwise 1.
  if (gWorld.update_physical_result >= 0) return gWorld.update_physical_result;
  int changed = 0;
  for (ServiceListInfo& s : gWorld.services)
    if (s.network_id == network_id && (s.chan_physical_num == old_chan || s.new_physical_chan == old_chan)) {
      s.network_id = static_cast<uint16_t>(new_network_id);
      s.chan_physical_num = static_cast<uint8_t>(new_chan);
      s.ts_id = static_cast<uint16_t>(new_ts_id);
      changed++;
    }
  return changed ? 0 : 1;
}

}  // extern "C"
