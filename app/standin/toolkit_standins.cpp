// Stand-ins of what the TV toolkit calls of subsystems that are not linked into tvshell yet. Each
// logs its call at the application's trace level 1 and answers as an idle neighbour would; each
// goes when its owner is linked.
#include "Utility.h"
#include "app_trace.h"
#include "corv_ttk.h"

extern "C" {

// ---------------------------------------------------------------- the data-broadcast host and engine
void TV_Browser_Act_Before_TuneChannel(void) { APP_TRACE(1, "Toolkit stand-in: browser before tune\n"); }
void TV_Browser_Act_After_TuneChannel(void) { APP_TRACE(1, "Toolkit stand-in: browser after tune\n"); }
void AribStartTuneInit(void) { APP_TRACE(1, "Toolkit stand-in: data broadcasting tune start\n"); }
void Peer_Arib_JudgeBMLstart(void) { APP_TRACE(1, "Toolkit stand-in: data broadcasting start check\n"); }
void Peer_Arib_NvInit(void) { APP_TRACE(1, "Toolkit stand-in: data broadcasting NV init\n"); }
void Peer_Arib_ChanEnd(void) { APP_TRACE(1, "Toolkit stand-in: data broadcasting channel end\n"); }
void PeerRamInit(void) { APP_TRACE(1, "Toolkit stand-in: data broadcasting peer RAM init\n"); }
void Peer_PowerOnInit(void) { APP_TRACE(1, "Toolkit stand-in: data broadcasting power-on init\n"); }
uint32_t PeerSetBMLVisible(uint32_t visible) {
  APP_TRACE(1, "Toolkit stand-in: data broadcasting visible %u\n", visible);
  return 0;
}
void Corv_BML_HaltEngine(void) { APP_TRACE(1, "Toolkit stand-in: data broadcasting engine halt\n"); }
uint32_t Corv_BML_IsMPFullScreen(void) { return 0; }
void Corv_BML_ConfigGraphicForHD(uint32_t hd, uint32_t mode) {
  APP_TRACE(1, "Toolkit stand-in: BML graphic mode %u %u\n", hd, mode);
}
int Corv_BML_ClearNVRam(void) { return 0; }
void Corv_BML_ClearMemoryInfo(void) {}

}  // extern "C"
