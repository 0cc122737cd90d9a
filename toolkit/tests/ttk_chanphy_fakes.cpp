// Recording fakes of the digital tables' neighbours outside the toolkit: the selection manager's
// list queries, the satellite database, the EPG engine's event-group check and a tuner table.
#include "ttk_chanphy_fakes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "VDL.h"
#include "corv_select.h"

namespace {

// Guards the script, the call log, the scan counter and the last tuned channel. It is not
// recursive and Record takes it itself, so a fake records first and locks afterwards; recording
// with the lock held could deadlock. A tune leaves its channel behind for the next state query,
// and a scan or cancel picks its answer under the lock but runs its hook outside it. Scripted()
// hands out the script without locking, so it has to be filled in before other threads call the
// fakes.
std::mutex gMutex;
chanphy::World gWorld;
std::vector<std::string> gCalls;
// Position of the next answer in scan_results. It keeps counting past the end of that list, where
// scans answer 0.
size_t gScanCalls = 0;

VDLTuner_t gTuner{};
VDLRoutine_t gRoutine{};
VDLRoutine_t* gSavedVDL = nullptr;

// State queries carry no channel, so the lock answer depends on the channel tuned last, whatever
// window or type was used. Reset puts it back to 0.
uint32_t gLastTuned = 0;

VDL_RESULT FakeSetTunerByChanNo(uint32_t window, uint32_t type, uint32_t channel) {
  chanphy::Record("Tune %u %u %u", window, type, channel);
  std::lock_guard<std::mutex> lock(gMutex);
  gLastTuned = channel;
  return VDL_OK;
}

VDL_RESULT FakeGetStateInfo(uint32_t window, uint32_t type, TunerStateInfo* info) {
  chanphy::Record("State %u %u %#x", window, type, info->Flags);
  std::lock_guard<std::mutex> lock(gMutex);
  // The lock flag is answered only when it was asked for.
  if (info->Flags & TUNER_INFO_LOCK) info->Lock = gWorld.locked.count(gLastTuned) ? 1 : 0;
  return VDL_OK;
}

VDL_RESULT FakeSetDmxPath(uint32_t window, uint32_t source) {
  chanphy::Record("SetDmxPath %u %u", window, source);
  std::lock_guard<std::mutex> lock(gMutex);
  return gWorld.dmx_path_result;
}

}  // namespace

namespace chanphy {

World& Scripted() { return gWorld; }

// Leaves an installed tuner table in place; only RemoveTuner takes that back.
void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gWorld = World{};
  gCalls.clear();
  gScanCalls = 0;
  gLastTuned = 0;
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

void Record(const char* format, ...) {
  // A longer line is cut to 159 characters plus the terminator, so an expected call text must fit
  // in that.
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.push_back(line);
}

// Each install needs its RemoveTuner before the next one: a second install in a row would save the
// fake table as the one to restore.
void InstallTuner() {
  gTuner = VDLTuner_t{};
  gTuner.SetTunerByChanNo = FakeSetTunerByChanNo;
  gTuner.GetStateInfo = FakeGetStateInfo;
  gTuner.SetDmxPath = FakeSetDmxPath;
  gRoutine = VDLRoutine_t{};
  gRoutine.Tuner = &gTuner;
  gSavedVDL = pVDL;
  pVDL = &gRoutine;
}

void RemoveTuner() { pVDL = gSavedVDL; }

}  // namespace chanphy

extern "C" {

// ---------------------------------------------------------------- the selection manager

// The broadcaster id, bits 3 to 6 of the service id; the 3-digit number.
int32_t _selArib_BroadCasterIDComp(const void* a, const void* b) {
  const auto* x = static_cast<const ServiceListInfo*>(a);
  const auto* y = static_cast<const ServiceListInfo*>(b);
  // Service id 0x0411 shifted right by 3 is 0x82, whose low four bits give broadcaster 2. The
  // difference of two values from 0 to 15 has the sign a sort comparison needs.
  return static_cast<int32_t>((x->service_id >> 3) & 15) - static_cast<int32_t>((y->service_id >> 3) & 15);
}
int32_t _selArib_3digitComp(const void* a, const void* b) {
  const auto* x = static_cast<const ServiceListInfo*>(a);
  const auto* y = static_cast<const ServiceListInfo*>(b);
  return static_cast<int32_t>(x->chan_3digit_num) - static_cast<int32_t>(y->chan_3digit_num);
}

// The wide areas of the local area codes.
uint8_t _selArib_GetWideAreaCode(uint16_t area) {
  // Area 10 gives wide area 4 and area 33 gives 3, while 18 falls through to 0, which stands for
  // no wide area.
  if (area >= 23 && area <= 29) return 1;
  if (area >= 40 && area <= 45) return 2;
  if (area == 33 || area == 38 || area == 39) return 3;
  if (area >= 10 && area <= 16) return 4;
  if (area == 47 || area == 52) return 5;
  if (area == 48 || area == 49) return 6;
  return 0;
}

ServiceListInfo* Corv_Base_SELFindServiceList(uint32_t kind, const void* key) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (kind != SEL_FIND_CHANNEL) return nullptr;
  const auto* channel = static_cast<const SelChannelKey*>(key);
  // The pointer returned leads into the scripted list itself and outlives the lock, so the list
  // must not be changed while a caller still uses it.
  for (ServiceListInfo& r : gWorld.service_list)
    if (r.chan_3digit_num == channel->chan_3digit_num && r.branch_num == channel->branch_num) return &r;
  return nullptr;
}

ServiceListInfo* Corv_Base_SELGetServiceGrp(ServiceListGroupOut* out) {
  std::lock_guard<std::mutex> lock(gMutex);
  // The count is the scripted room, not the number of records behind the pointer, so the two can
  // differ: 100 by default, even with an empty list and a null pointer.
  out->count = gWorld.list_group_count;
  out->records = gWorld.service_list.empty() ? nullptr : gWorld.service_list.data();
  return out->records;
}

// ---------------------------------------------------------------- the EPG engine

uint32_t Corv_Base_CheckEventGroup(uint16_t service_id, uint32_t network) {
  chanphy::Record("CheckEventGroup %#x %u", service_id, network);
  return 0;
}

// ---------------------------------------------------------------- the satellite database

int Corv_Arib_Sat_GetServices(uint32_t type, void* services, uint32_t* count) {
  if (type != 1 && type != 2) return ARIB_SAT_BAD_TYPE;
  std::lock_guard<std::mutex> lock(gMutex);
  const int k = static_cast<int>(type) - 1;
  if (gWorld.sat_get_result[k] != 0) return gWorld.sat_get_result[k];
  const auto& all = gWorld.sat_services[k];
  // On entry the count is the caller's room, on return the number copied; a short buffer gets the
  // first records and still the result 0.
  const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(all.size()));
  std::copy_n(all.begin(), n, static_cast<AribSatServiceSummary*>(services));
  *count = n;
  return 0;
}

int Corv_Arib_Sat_GetServiceInfo(uint32_t type, uint32_t servicetype, AribSatService* out, uint32_t* count) {
  // Types 2, 4 and 8 all read the second list, whereas Corv_Arib_Sat_GetServices accepts only 1
  // and 2.
  const int k = type == 1 ? 0 : (type == 2 || type == 4 || type == 8) ? 1 : -1;
  if (k < 0) return ARIB_SAT_BAD_TYPE;
  chanphy::Record("GetServiceInfo %u %u %u", type, servicetype, *count);
  std::lock_guard<std::mutex> lock(gMutex);
  uint32_t n = 0;
  for (const AribSatServiceSummary& s : gWorld.sat_services[k]) {
    // Checked before the write, so a room of 0 leaves the output untouched.
    if (n >= *count) break;
    // 238 switches the service type filter off.
    if (servicetype != 238 && s.servicetype != servicetype) continue;
    AribSatService& r = out[n++];
    // Fields the summary does not carry read as 0 instead of the caller's old bytes.
    std::memset(&r, 0, sizeof r);
    r.networkid = s.networkid;
    r.tsid = s.tsid;
    r.serviceid = s.serviceid;
    r.phychan = s.phychan;
    r.servicetype = s.servicetype;
  }
  *count = n;
  return 0;
}

int Corv_Arib_Sat_SetScanNetworkType(uint32_t type) {
  chanphy::Record("SetScanNetworkType %u", type);
  return type == 1 || type == 2 ? 0 : 401;
}

int Corv_Arib_Sat_Scan(uint32_t network, uint32_t phy, uint32_t reserved, uint32_t first) {
  chanphy::Record("Scan %u %u %u %u", network, phy, reserved, first);
  std::function<void()> during;
  int result = 0;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // The hook is copied out so that it can run without the lock; it may then record or call other
    // fakes. The result is settled before it runs, so a hook that changes the script affects later
    // scans only.
    during = gWorld.during_scan;
    if (gScanCalls < gWorld.scan_results.size()) result = gWorld.scan_results[gScanCalls];
    gScanCalls++;
  }
  if (during) during();
  return result;
}

int Corv_Arib_Sat_ScanCancel(uint32_t network) {
  chanphy::Record("ScanCancel %u", network);
  std::function<void()> hook;
  int result = 0;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Copied under the lock and run after it, as in the scan, because a cancel hook may also call
    // fakes that lock.
    hook = gWorld.on_cancel;
    result = gWorld.cancel_result;
  }
  if (hook) hook();
  return result;
}

int Corv_Arib_Sat_ReloadBSServices(void) {
  chanphy::Record("ReloadBS");
  return 0;
}

int Corv_Arib_Sat_ReloadCSServices(void) {
  chanphy::Record("ReloadCS");
  return 0;
}

int Corv_Arib_Sat_TuneChannel(uint32_t window, uint32_t type, uint32_t key, uint8_t branch) {
  chanphy::Record("SatTune %u %u %#x %u", window, type, key, branch);
  return 0;
}

}  // extern "C"
