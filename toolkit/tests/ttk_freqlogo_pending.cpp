// Stand-ins of channel-layer entries built beside the frequency lists and logos (download
// announcements and records, the emergency-warning area, scans and tunes, the service-list store,
// the table rebuild, the channel-change steps), answering from the test's world. Each is weak: the
// real one replaces it once both are in the toolkit.
#include <cstdio>

#include "ttk_freqlogo_fakes.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

using flfake::W;

namespace {

void Call(const char* format, unsigned a = 0, unsigned b = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  W().calls.push_back(line);
}

// The next scripted report of a scan or tune: sets the update flag as the toolkit's callback does.
uint32_t Report() {
  flfake::World& w = W();
  flfake::Report r;
  if (!w.reports.empty()) r = w.reports[std::min(w.report_at, w.reports.size() - 1)];
  w.report_at++;
  if (r.send_result == 0 && r.flag != 0) TTK_Freq_UpdateFlagSet(r.flag);
  return r.send_result;
}

int KindOf(const TTK_DownloadRecord* record) {
  for (int k = 0; k < 3; k++)
    if (record == &sysInfo.UserPref.download[1 + k]) return k;
  return -1;
}

}  // namespace

extern "C" {

__attribute__((weak)) uint32_t Corv_Ttk_Data_EngineeringGetSDTT(void* buffer, uint32_t size) {
  flfake::World& w = W();
  w.fetches++;
  if (!buffer || w.analysis.empty() || w.analysis.size() > size) return 0;
  std::copy(w.analysis.begin(), w.analysis.end(), static_cast<uint8_t*>(buffer));
  return 1;
}

__attribute__((weak)) DldModule* TTK_Dld_RecordModules(const TTK_DownloadRecord* record) {
  const int k = KindOf(record);
  if (k < 0 || W().tables[k].empty()) return nullptr;
  return W().tables[k].data();
}

__attribute__((weak)) uint32_t TTK_Freq_GetDownloadModule(TTK_DownloadRecord** record) {
  if (!record) return 1501;
  *record = &sysInfo.UserPref.download[1];
  return 0;
}

__attribute__((weak)) uint32_t TTK_BSCSLogo_GetDownloadModule(TTK_DownloadRecord** record, uint32_t kind) {
  if (!record) return 1501;
  if (kind == 1) {
    *record = &sysInfo.UserPref.download[2];
    return 0;
  }
  if (kind == 2 || kind == 4 || kind == 8) {
    *record = &sysInfo.UserPref.download[3];
    return 0;
  }
  return 1;
}

__attribute__((weak)) uint32_t Corv_Ttk_EWS_Get_AreaCode(uint16_t* area_code) {
  if (!area_code) return 1501;
  *area_code = W().own_area;
  return 0;
}

__attribute__((weak)) uint32_t Corv_Ttk_Scan_Manual_AirDigital(uint8_t area_code, uint8_t phy_chan) {
  Call("ManualScan %u %u", area_code, phy_chan);
  return Report();
}

__attribute__((weak)) uint32_t TTK_Chan_TuningChannel_Arib(uint32_t window, uint32_t mode, const TTK_TuneRecord* record) {
  (void)window;
  (void)mode;
  const ServiceListInfo* s = nullptr;
  for (const ServiceListInfo& x : W().services)
    if (x.chan_3digit_num == record->chan_3digit_num && x.branch_num == record->branch_num) s = &x;
  W().tuned_channel = s ? s->chan_physical_num : 0;
  Call("Tune %u ch%u", record->chan_3digit_num, W().tuned_channel);
  return Report();
}

__attribute__((weak)) uint32_t Corv_Ttk_Chan_SaveServiceList(void) {
  Call("SaveServiceList");
  return W().save_result;
}

__attribute__((weak)) uint32_t Corv_Ttk_Chan_AddAllAirDigital(void) {
  Call("AddAllAirDigital");
  return 0;
}

__attribute__((weak)) uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size,
                                                                 uint32_t* count) {
  uint32_t n = 0;
  for (const ServiceListInfo& s : W().services)
    if ((n + 1) * sizeof(ServiceListInfo) <= size) records[n++] = s;
  *count = n;
  return 0;
}

// The core's callback links the channel lookup; nothing here looks a channel up.
__attribute__((weak)) uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t, uint32_t, TTK_ChanStruct*) { return 1; }

__attribute__((weak)) uint32_t TTK_Chan_BeforeChange(uint32_t window) {
  Call("BeforeChange %u", window);
  return 0;
}

__attribute__((weak)) uint32_t TTK_Chan_AfterChange(uint32_t window) {
  Call("AfterChange %u", window);
  return 0;
}

}  // extern "C"
