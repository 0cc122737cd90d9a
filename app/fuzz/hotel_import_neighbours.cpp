// What the hotel module and the factory store call outside themselves, answered as a set with
// nothing attached, for the USB record-import fuzz target (it links the two modules and the
// simulated USB stick without the modules around them). The notifications are kept for the target.
#include <vector>

#include "APP_audio.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "InOut.h"
#include "VDL.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace hotelfuzz {
std::vector<uint32_t>& Notices() {
  static std::vector<uint32_t> notices;
  return notices;
}
}  // namespace hotelfuzz

VDLAudioMode_t VDLAudioMode = {};

extern "C" {
int APP_SYS_SendNotify(uint32_t code) {
  hotelfuzz::Notices().push_back(code);
  return 0;
}
int APP_FAC_InitMacAddr(void) { return 0; }
int APP_FAC_RestoreMacAddr(void) { return 0; }
int APP_Power_SetPowerOnMode(uint32_t) { return 0; }
int InOut_Ioctl(unsigned int, void*) { return 0; }
VDL_RESULT VDL_Power(uint32_t) { return VDL_OK; }
int APP_CFG_SetEPGDownloadFinished(uint32_t) { return 0; }
int APP_CFG_SetLastCSSource(uint32_t) { return 0; }
int APP_Audio_SetSpeakerOutLock(uint8_t) { return 0; }
int APP_Chan_GetCurrentChan(int, TTK_ChanStruct*) { return -1; }
int APP_Chan_GetNextChanByChan(TTK_ChanStruct*, TTK_ChanStruct*) { return -1; }
int APP_Chan_GetPrevChanByChan(TTK_ChanStruct*, TTK_ChanStruct*) { return -1; }
int APP_FAC_InitSourceLists(void) { return 0; }
int APP_Input_SetSourceRowEnable(int, int) { return 0; }
uint32_t Corv_Ttk_Chan_GetDefaultChannel(uint32_t, uint32_t, TTK_ChanStruct*) { return 1; }
uint32_t Corv_Ttk_SYS_GetCurrentCSPath(uint32_t* path) {
  if (path) *path = 0;
  return 0;
}
uint32_t Corv_Ttk_SYS_SetCurrentCSPath(uint32_t) { return 0; }
VDL_RESULT VDL_Ext_Audio_GetVolume(uint32_t, int32_t* value) {
  if (value) *value = 0;
  return VDL_OK;
}
VDL_RESULT VDL_Ext_Audio_SetVolume(uint32_t, int32_t) { return VDL_OK; }
}
