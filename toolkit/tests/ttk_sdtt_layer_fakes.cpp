// Fakes of channel-layer entries other modules of this layer bring (the engineering tune and the
// terrestrial service list of the selection requests, the MJD conversion of the caption and time
// module; the channel lookup, EIT collection and PMT components the core pulls in). Each is an
// ordinary definition in this file, which the test programs that take it list among their sources;
// the library's file that defines the same entry must stay out of those programs (a link that pulls
// it in fails on the duplicate name).
#include <cstring>

#include "ttk_sdtt_layer_fakes.h"

namespace ttksdtt {
Pending& Pend() {
  static Pending p;
  return p;
}
}  // namespace ttksdtt

extern "C" {

uint32_t TTK_Engineering_Tuning_Arib(TTK_DLTsInfo* ts, TTK_DLCompatibility* compat) {
  ttksdtt::Pending& p = ttksdtt::Pend();
  ttksdtt::Pending::Tune t{};
  if (ts) t.ts = *ts;
  if (compat) t.compat = *compat;
  t.handle = TTK_Dld_ModuleTableHandle(compat);
  DldModule* table = Ttk_Arib_DownloadModules(t.handle);
  const uint32_t n = compat ? compat->module_count : 0;
  for (uint32_t i = 0; table && i < n; i++) t.modules.push_back(table[i]);
  p.tunes.push_back(t);
  return p.tune_result;
}

uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size,
                                                                 uint32_t* count) {
  ttksdtt::Pending& p = ttksdtt::Pend();
  uint32_t room = size / sizeof(ServiceListInfo);
  if (count && *count < room) room = *count;
  uint32_t n = 0;
  for (const ServiceListInfo& s : p.service_list) {
    if (n >= room) break;
    records[n++] = s;
  }
  if (count) *count = n;
  return 0;
}

TTK_Result Corv_Ttk_Time_MJD_JTCtoSysDateTime(const uint8_t* mjd_time, AribDateTime* t) {
  return Corv_Ttk_Time_MJD_JTCtoDateTime(mjd_time, t);
}

uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t, uint32_t, TTK_ChanStruct*) { return 1; }
uint32_t TTK_Arib_StartCollectEitInfo(uint32_t) { return 0; }
uint32_t TTK_Arib_StopCollectEitInfo(uint32_t) { return 0; }
uint32_t Corv_Ttk_AV_GetComponentInfo_Arib(TTK_ComponentInfo*, uint16_t* count) {
  if (count) *count = 0;
  return 1;
}

uint32_t Corv_Ttk_Arib_GetTemporaryServiceInfo(AribPatSpecial* info) {
  info->fnum = 0;
  return 0;
}

}  // extern "C"
