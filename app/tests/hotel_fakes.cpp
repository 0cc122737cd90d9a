/*
 * Replaces the functions hotel mode reaches in other modules and keeps everything they do in one
 * shared State. A typical setter first appends its name and arguments to the call list, then
 * stores the value, so a test can check either the order of calls or the final result. Getters
 * read that same state back, while the channel steps pass through to the toolkit double. Tests
 * call Reset() between cases, since nothing here clears itself.
 */
#include "hotel_fakes.h"

#include "APP_audio.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "InOut.h"
#include "VDL.h"
#include "corv_ttk_chan.h"

namespace hotelfake {
namespace {
State g_state;
void Add(const std::string& call) { g_state.calls.push_back(call); }
std::string N(long long v) { return std::to_string(v); }

VDL_RESULT SetVolumeScale(uint32_t percent) {
  Add("SetVolumeScale " + N(percent));
  g_state.volume_scale = static_cast<int32_t>(percent);
  return VDL_OK;
}
}  // namespace

State& S() { return g_state; }
// Assigns into the same object, so references from S() stay valid. It brings back the defaults as
// well: volumes 40, every row enabled, and -1 for values not yet set.
void Reset() { g_state = State(); }
// compare() clips at the end of a shorter call text, which then simply doesn't match. An empty
// prefix returns every call.
std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : g_state.calls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

}  // namespace hotelfake

using hotelfake::S;

// The volume cap is reached through a table rather than a function, so the table is filled during
// static initialisation. Its other entries stay zero; code that starts using one needs a fake here
// first.
VDLAudioMode_t VDLAudioMode = [] {
  VDLAudioMode_t table{};
  table.SetVolumeScale = hotelfake::SetVolumeScale;
  return table;
}();

extern "C" {

int APP_SYS_SendNotify(uint32_t code) {
  S().notices.push_back(code);
  hotelfake::Add("APP_SYS_SendNotify " + hotelfake::N(code));
  return 0;
}

// The store's neighbours outside hotel mode.
int APP_FAC_InitMacAddr(void) { return 0; }
// These neighbours only have to succeed; they leave nothing in the call list.
int APP_FAC_RestoreMacAddr(void) { return 0; }
int APP_CFG_SetEPGDownloadFinished(uint32_t) { return 0; }
VDL_RESULT VDL_Power(uint32_t) { return VDL_OK; }

// As the power module does it: the mode goes to the microcontroller.
int APP_Power_SetPowerOnMode(uint32_t mode) {
  hotelfake::Add("APP_Power_SetPowerOnMode " + hotelfake::N(mode));
  // The ioctl takes an address, so the mode is copied to a signed local that lives just for the
  // call.
  int32_t value = static_cast<int32_t>(mode);
  InOut_Ioctl(IOCTL_MCU_SET_POWER_ON_MODE, &value);
  return 0;
}

VDL_RESULT VDL_Ext_Audio_SetVolume(uint32_t output, int32_t value) {
  // Recorded before the range check, so a refused output still shows up in the calls. Only outputs
  // 0 and 1 have a stored volume.
  hotelfake::Add("VDL_Ext_Audio_SetVolume " + hotelfake::N(output) + " " + hotelfake::N(value));
  if (output > 1) return VDL_NULL_POINTER;
  S().volume[output] = value;
  return VDL_OK;
}
VDL_RESULT VDL_Ext_Audio_GetVolume(uint32_t output, int32_t* value) {
  if (!value || output > 1) return VDL_NULL_POINTER;
  *value = S().volume[output];
  return VDL_OK;
}

int APP_Audio_SetSpeakerOutLock(uint8_t on) {
  hotelfake::Add("APP_Audio_SetSpeakerOutLock " + hotelfake::N(on));
  S().speaker_lock = on;
  return 0;
}

int APP_FAC_InitSourceLists(void) {
  hotelfake::Add("APP_FAC_InitSourceLists");
  S().source_list_rebuilds++;
  return 0;
}
int APP_Input_SetSourceRowEnable(int row, int enabled) {
  hotelfake::Add("APP_Input_SetSourceRowEnable " + hotelfake::N(row) + " " + hotelfake::N(enabled));
  // The bound comes from the application's constant while the array has 13 elements, so the
  // constant must not grow past 13 without the array.
  if (row < 0 || row >= APP_INPUT_SOURCE_ROWS) return -1;
  S().rows[row] = enabled;
  return 0;
}

int APP_CFG_SetLastCSSource(uint32_t source) {
  hotelfake::Add("APP_CFG_SetLastCSSource " + hotelfake::N(source));
  S().last_cs_source = static_cast<int>(source);
  return 0;
}

// The channel service over the toolkit double: the current channel of a window and one step in the
// channel order (every service type).
int APP_Chan_GetCurrentChan(int window, TTK_ChanStruct* channel) {
  // Any toolkit error is folded into -1, so callers can't tell the causes apart; the two step
  // functions below do the same.
  return Corv_Ttk_Chan_GetCurrentChan(static_cast<uint32_t>(window), channel) == 0 ? 0 : -1;
}
int APP_Chan_GetPrevChanByChan(TTK_ChanStruct* from, TTK_ChanStruct* pPrevChan) {
  return Corv_Ttk_Chan_GetPrevChannel(from, pPrevChan, 255) == 0 ? 0 : -1;
}
int APP_Chan_GetNextChanByChan(TTK_ChanStruct* from, TTK_ChanStruct* pNextChan) {
  return Corv_Ttk_Chan_GetNextChannel(from, pNextChan, 255) == 0 ? 0 : -1;
}

}  // extern "C"
