// What the SI and base libraries call of the A/V core and the selection manager's lists, for
// programs that run the carousel side alone over the simulated board (carouseldump, the host's
// benchmark and fuzz targets): no clock recovery, no service lists.
#include <cstdint>

#include "streamhub_audio.h"

extern "C" {

int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
// The clip player and the mute the browser's sounds use: nothing plays.
int Corv_Streamhub_AudioMute(int) { return 0; }
int Corv_Streamhub_InstallAudioClipCallback(int, Corv_Streamhub_AudioClipCallback) { return 0; }
int Corv_Streamhub_AudioClipPlayExt(Corv_Streamhub_AudioClipReader, int, int) { return -1; }
int Corv_Streamhub_AudioClipStopExt(int) { return 0; }
int Corv_Base_SELGetServiceList(void*, uint16_t, uint16_t* count) {
  *count = 0;
  return 600;
}
int Corv_Base_GetPhyFromServiceID(uint16_t) { return 0; }
int Corv_Arib_Sat_GetServices(uint32_t, void*, uint32_t* count) {
  *count = 0;
  return 0;
}

}  // extern "C"
