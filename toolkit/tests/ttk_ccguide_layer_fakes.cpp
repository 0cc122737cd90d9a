// Fakes of channel-layer entries that other modules of the layer build (the current PMT's default
// content, the before- and after-change steps of a channel change). Each is an ordinary definition
// in this file, which the test programs that take it list among their sources; the library's file
// that defines the same entry must stay out of those programs (a link that pulls it in fails on the
// duplicate name).
#include "ttk_ccguide_fakes.h"

extern "C" {

uint32_t Corv_Ttk_Arib_GetDefaultContent(TTK_DefaultContentEntry* entries, uint8_t* count) {
  ccguide::Calls().push_back("GetDefaultContent");
  const auto& s = ccguide::Scripted();
  if (s.content_result != 0) return s.content_result;
  uint8_t n = 0;
  for (; n < s.content.size() && n < TTK_DEFAULT_CONTENT_MAX; n++) entries[n] = s.content[n];
  *count = n;
  return 0;
}

uint32_t TTK_Chan_BeforeChange(uint32_t window) {
  ccguide::Calls().push_back("BeforeChange " + std::to_string(window));
  return 0;
}

uint32_t TTK_Chan_AfterChange(uint32_t window) {
  ccguide::Calls().push_back("AfterChange " + std::to_string(window));
  return 0;
}

}  // extern "C"

// ---------------------------------------------------------------- the rest of the channel layer
// What the toolkit core calls of the channel layer's other modules (tables, scans, persistence,
// tuning requests, SDTT downloads). Unused by these tests.
extern "C" {

uint32_t Corv_Ttk_Chan_AddAllAirDigital(void) { return 1; }
uint32_t Corv_Ttk_Chan_AddBSCSDigital(uint32_t) { return 1; }
uint32_t Corv_Ttk_Chan_GetATVByPhyNo(uint8_t, TTK_ChanStruct*) { return 1; }
uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo*, uint32_t, uint32_t* count) {
  if (count) *count = 0;
  return 1;
}
uint32_t Corv_Ttk_Chan_Get_3DigitNumByServiceID(uint32_t, uint32_t*) { return 1; }
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t, uint32_t, TTK_ChanStruct*) { return 1; }
uint32_t Corv_Ttk_Chan_TuneChannel(uint32_t, TTK_ChanStruct*) { return 1; }
uint32_t Corv_Ttk_SYS_LoadServiceList_Arib(uint8_t, uint8_t) { return 1; }
uint32_t TTK_SYS_LoadBSCSChannel(uint32_t) { return 1; }
uint32_t Ttk_Chan_AddOneAirDigitalService(ServiceListInfo*) { return 1; }
uint32_t Ttk_Chan_DelOneAirDigitalService(ServiceListInfo*) { return 1; }
uint32_t TTK_Chan_TuningChannel_Arib(uint32_t, uint32_t, const TTK_TuneRecord*) { return 1; }
uint32_t TTK_Chan_Tune_Sat_Channel(uint32_t, uint32_t, uint32_t, uint8_t) { return 1; }
uint32_t TTK_SYS_Initialize_Arib(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                       TTK_AribInitResult*) {
  return 1;
}
uint32_t TTK_SW_Init(void) { return 0; }
uint32_t TTK_EWS_GetEWSInfo(TTK_EWSInfoRecord*) { return 1; }
uint32_t TTK_Data_StartSecfilter_SDTT(const TTK_DldMakerIdentity*) { return 1; }
uint32_t TTK_SW_ChooseDownloadTS(AribDateTime, TTK_DLTsInfo*) { return 1; }
uint32_t TTK_Engineering_Tuning_Arib(TTK_DLTsInfo*, TTK_DLCompatibility*) { return 1; }
uint32_t TTK_Freq_UpdateFlagSet(uint32_t) { return 0; }
uint32_t TTK_Freq_GetDownloadModule(TTK_DownloadRecord**) { return 1; }
uint32_t TTK_BSCSLogo_GetDownloadModule(TTK_DownloadRecord**, uint32_t) { return 1; }
uint32_t TTK_Freq_CompatibilityAnalize(TTK_DownloadRecord*) { return 1; }
uint32_t TTK_BSCSLogo_CompatibilityAnalize(TTK_DownloadRecord*, uint32_t) { return 1; }
uint32_t TTK_Freq_NotifySDTT(const TTK_SDTTResult*, uint8_t) { return 0; }
uint32_t TTK_BSCSLogo_NotifySDTT(const TTK_SDTTResult*) { return 0; }
uint32_t TTK_Data_NotifySDTT(const TTK_SDTTResult*, uint8_t) { return 0; }
void TTK_Dld_FreeRecordModules(TTK_DownloadRecord*) {}

}  // extern "C"
