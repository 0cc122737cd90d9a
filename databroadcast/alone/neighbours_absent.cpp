// What the host layer calls of the toolkit, the caption decoder and the browser engine, for programs
// that run the carousel side alone (Peer_CarouselStart: carouseldump, the host's carousel tests,
// benchmark and fuzz targets), where none of it is reached: each answers "nothing done".
#include <cstdint>

#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "slim_dtv_peer.h"


extern "C" {

void Corv_Ttk_Browser_NotifyBrowserChan(uint32_t, uint32_t) {}
uint32_t Corv_Ttk_Arib_GetEitEvent(uint32_t, uint32_t, uint32_t, uint16_t, uint8_t*, uint8_t*, int8_t) { return 1; }
uint32_t Corv_Ttk_EPG_CancelRecReserveEvent(TTK_EpgReserve) { return 1; }
uint32_t Corv_Ttk_EPG_CancelReserveEvent(TTK_EpgReserve) { return 1; }
uint32_t Corv_Ttk_EPG_ConfigRecReserveEvent(uint32_t) { return 1; }
uint32_t Corv_Ttk_EPG_ConfigReserveEvent(uint32_t) { return 1; }
uint32_t Corv_Ttk_EPG_IsRecReserveEvent(TTK_EpgReserve, uint8_t* reserved) {
  *reserved = 0;
  return 1;
}
uint32_t Corv_Ttk_EPG_IsReserveEvent(TTK_EpgReserve, uint8_t* reserved) {
  *reserved = 0;
  return 1;
}
uint32_t Corv_Ttk_EPG_RecReserveEvent(TTK_EpgReserve) { return 1; }
uint32_t Corv_Ttk_EPG_RecReserveEventInit(void) { return 1; }
uint32_t Corv_Ttk_EPG_ReserveEvent(TTK_EpgReserve) { return 1; }
uint32_t Corv_Ttk_EPG_ReserveEventInit(void) { return 1; }
TTK_Result Corv_Ttk_Time_DurationtoDateTime(const uint8_t*, AribDateTime*) { return static_cast<TTK_Result>(1); }
uint32_t Corv_base_CCDecSetLanguage(uint32_t, uint32_t, uint32_t) { return 1; }
uint32_t Corv_base_CCDecGetLanguage(uint32_t, uint32_t, uint32_t*, uint32_t* count) {
  *count = 0;
  return 1;
}

// The browser's control queries, keys and audio-video: no channel, ids, present/following, clock
// or A/V here.
uint32_t Corv_Ttk_Arib_GetCurrentChannelId(uint16_t*, uint16_t*, uint16_t*) { return 1; }
TTK_Result Corv_Ttk_Arib_GetEITPfInfoSize(void*) { return static_cast<TTK_Result>(1); }
uint32_t Corv_Ttk_Arib_GetBSCSEITPfInfoSize(uint32_t, uint16_t, uint16_t, uint8_t*) { return 1; }
uint32_t Corv_Ttk_Arib_GetEitpf(uint8_t*, uint32_t*, uint16_t, uint8_t, uint8_t) { return 1; }
uint32_t Corv_Ttk_Arib_GetBSCSEitpf(uint32_t, uint8_t*, uint32_t*, uint16_t, uint16_t, uint8_t, uint8_t) { return 1; }
uint32_t Corv_Ttk_GetBroadcasterId(uint8_t*) { return 1; }
uint32_t Corv_Ttk_GetAffiliateId(uint8_t*, uint32_t* count, uint32_t) {
  if (count) *count = 0;
  return 1;
}
uint32_t Corv_Ttk_GetNetworkId(uint32_t*) { return 1; }
uint32_t Corv_Ttk_SYS_BMLAvailable(void) { return 0; }
TTK_Result Corv_Ttk_Time_GetCurUTCTime(AribDateTime*) { return static_cast<TTK_Result>(1); }
TTK_Result Corv_Ttk_AV_Arib_GetCurrentPlayingPid(uint32_t, uint32_t*) { return static_cast<TTK_Result>(1); }
TTK_Result Corv_Ttk_AV_Arib_GetPidByComponetTag(uint32_t, uint32_t, uint32_t*) { return static_cast<TTK_Result>(1); }
TTK_Result Corv_Ttk_AV_BMLPlayMediaWithPid(uint32_t, uint32_t) { return static_cast<TTK_Result>(1); }
uint32_t Corv_Ttk_Disp_SetBMLVideoWindow(uint8_t, uintptr_t, uint8_t) { return 1; }

#ifndef DBHOST_ALONE_WITH_ENGINE
// The browser engine: the carousel side alone never starts the browser task.
int slim_memory_initialize(void*, int32_t) { return 0; }
void slim_memory_finalize(void) {}
int slim_clib_initialize(void) { return 0; }
void slim_clib_finalize(void) {}
int32_t BrowseWin_Initialize(void*, const int32_t*) { return 0; }
int32_t BrowseWin_Progress(void*, int32_t*, int32_t*) { return 1; }
void BrowseWin_Finalize(void*) {}
#endif

}  // extern "C"
