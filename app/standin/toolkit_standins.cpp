// Stand-ins of what the TV toolkit calls of subsystems that are not linked into tvshell yet. Each
// logs its call at the application's trace level 1 and answers as an idle neighbour would; each
// goes when its owner is linked.
#include "Utility.h"
#include "app_trace.h"
#include "corv_base_cc.h"
#include "corv_ttk.h"

extern "C" {

// ---------------------------------------------------------------- the base library's caption wrappers
// They forward to the caption decoder tvshell links, as the base library's wrappers will.
uint32_t Corv_base_CCDecStartCaption(int32_t window, uint32_t type, uint16_t pid, uint8_t) {
  return static_cast<uint32_t>(CCDec_Arib_StartCaption(static_cast<uint32_t>(window), type, pid));
}
uint32_t Corv_base_CCDecStopCaption(uint32_t window, uint32_t type, uint8_t) {
  return static_cast<uint32_t>(CCDec_Arib_StopCaption(window, type));
}
uint32_t Corv_base_CCDecSetMute(uint32_t type, uint8_t mute, uint32_t, uint32_t) {
  return static_cast<uint32_t>(CCDec_Arib_SetMute(type, mute));
}
uint32_t Corv_base_CCDecSetLanguage(uint32_t window, uint32_t type, uint32_t language) {
  return static_cast<uint32_t>(CCDec_Arib_SetLanguage(window, type, language));
}
uint32_t Corv_base_CCDecGetLanguage(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count) {
  return static_cast<uint32_t>(CCDec_Arib_GetLanguage(window, type, languages, count));
}
uint32_t Corv_base_CCDecCCBodyDataReceived(uint32_t type) {
  return CCDec_Arib_CCBodyDataReceived(type) ? 1 : 0;
}
int Corv_base_CCComInitializeCaption(uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5) {
  return static_cast<int>(CCCom_Arib_InitializeCaption(static_cast<int>(p1), static_cast<int>(p2),
                                                       static_cast<int>(p3), static_cast<int>(p4),
                                                       static_cast<int>(p5)));
}

// ---------------------------------------------------------------- data-broadcast modules of the next stretch
// (graphics planes, non-volatile memory); the host layer itself is linked.
uint32_t PeerSetBMLVisible(uint32_t visible) {
  APP_TRACE(1, "Toolkit stand-in: data broadcasting visible %u\n", visible);
  return 0;
}
uint32_t Corv_BML_IsMPFullScreen(void) { return 0; }
void Corv_BML_ConfigGraphicForHD(uint32_t hd, uint32_t mode) {
  APP_TRACE(1, "Toolkit stand-in: BML graphic mode %u %u\n", hd, mode);
}
int Corv_BML_ClearNVRam(void) { return 0; }
void Corv_BML_ClearMemoryInfo(void) {}

}  // extern "C"
