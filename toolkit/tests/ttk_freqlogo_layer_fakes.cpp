// Fakes of channel-layer entries built beside the frequency lists and logos (the emergency-warning
// area, scans and tunes, the service-list store, the table rebuild, the channel-change steps),
// answering from the test's world. Each is an ordinary definition in this file, which the test
// programs that take it list among their sources; the library's file that defines the same entry
// must stay out of those programs (a link that pulls it in fails on the duplicate name).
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

}  // namespace

extern "C" {

uint32_t Corv_Ttk_EWS_Get_AreaCode(uint16_t* area_code) {
  if (!area_code) return 1501;
  *area_code = W().own_area;
  return 0;
}

uint32_t Corv_Ttk_Scan_Manual_AirDigital(uint8_t area_code, uint8_t phy_chan) {
  Call("ManualScan %u %u", area_code, phy_chan);
  return Report();
}

uint32_t TTK_Chan_TuningChannel_Arib(uint32_t window, uint32_t mode, const TTK_TuneRecord* record) {
  (void)window;
  (void)mode;
  const ServiceListInfo* s = nullptr;
  for (const ServiceListInfo& x : W().services)
    if (x.chan_3digit_num == record->chan_3digit_num && x.branch_num == record->branch_num) s = &x;
  W().tuned_channel = s ? s->chan_physical_num : 0;
  Call("Tune %u ch%u", record->chan_3digit_num, W().tuned_channel);
  return Report();
}

uint32_t Corv_Ttk_Chan_SaveServiceList(void) {
  Call("SaveServiceList");
  return W().save_result;
}

uint32_t Corv_Ttk_Chan_AddAllAirDigital(void) {
  Call("AddAllAirDigital");
  return 0;
}

uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size,
                                                                 uint32_t* count) {
  uint32_t n = 0;
  for (const ServiceListInfo& s : W().services)
    if ((n + 1) * sizeof(ServiceListInfo) <= size) records[n++] = s;
  *count = n;
  return 0;
}

// Entries the core and the download announcements link that nothing here reaches: the
// engineering tune, the broadcast time conversion, EIT collection and the PMT's components.
uint32_t TTK_Engineering_Tuning_Arib(TTK_DLTsInfo*, TTK_DLCompatibility*) { return 1; }
TTK_Result Corv_Ttk_Time_MJD_JTCtoSysDateTime(const uint8_t*, AribDateTime*) { return 1; }
uint32_t TTK_Arib_StartCollectEitInfo(uint32_t) { return 1; }
uint32_t TTK_Arib_StopCollectEitInfo(uint32_t) { return 1; }
uint32_t Corv_Ttk_AV_GetComponentInfo_Arib(TTK_ComponentInfo*, uint16_t*) { return 1; }

// The core's callback links the channel lookup; nothing here looks a channel up.
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t, uint32_t, TTK_ChanStruct*) { return 1; }

uint32_t TTK_Chan_BeforeChange(uint32_t window) {
  Call("BeforeChange %u", window);
  return 0;
}

uint32_t TTK_Chan_AfterChange(uint32_t window) {
  Call("AfterChange %u", window);
  return 0;
}

}  // extern "C"
