// Fakes of the periodic reception check's neighbours (reception_fakes.h).
#include "reception_fakes.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "APP_background.h"
#include "APP_channel.h"
#include "APP_channel_directed.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "VDL.h"
#include "corv_ttk.h"

namespace recfake {
namespace {

std::mutex g_mutex;
Answers g_answers;
std::vector<std::string> g_calls;
std::vector<uint32_t> g_notifications;

void Add(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back(call);
}

// The display layer's tuner: one reading of the scripted BER for the state request.
VDL_RESULT GetStateInfo(uint32_t window, uint32_t type, TunerStateInfo* info) {
  char line[64];
  std::snprintf(line, sizeof line, "GetStateInfo %u %u 0x%02x", window, type, info->Flags);
  Add(line);
  if (info->Flags & TUNER_INFO_BER) info->BER = g_answers.ber;
  return VDL_OK;
}

VDLTuner_t g_tuner = [] {
  VDLTuner_t t{};
  t.GetStateInfo = GetStateInfo;
  return t;
}();
VDLRoutine_t g_routine = {nullptr, nullptr, nullptr, &g_tuner, nullptr, nullptr, nullptr};

}  // namespace

Answers& Given() { return g_answers; }

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

std::vector<uint32_t> TakeNotifications() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<uint32_t> taken;
  taken.swap(g_notifications);
  return taken;
}

void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers = Answers();
  g_calls.clear();
  g_notifications.clear();
}

}  // namespace recfake

using recfake::Given;

VDLRoutine_t* pVDL = &recfake::g_routine;

extern "C" {

// ---- the toolkit: the source, and the tuner state read through the display layer on a tuner
// source only, as the toolkit does.
TVInputSrcID Corv_Ttk_Input_GetCurSrcID(uint32_t window) { return window == 0 ? Given().source : TTK_SRC_NONE; }
TTK_Result Corv_Ttk_Tuner_GetStateInfo(uint32_t tuner_type, struct TunerStateInfo* info) {
  if (!info) return TTK_ERR_NULL;
  const uint32_t source = Given().source;
  const bool tuner_source = source == 110 || source == 111 || source == 113 || source == 154 || source == 155;
  if (!tuner_source) return TTK_ERR_NOT_MAIN_WIN;
  return pVDL->Tuner->GetStateInfo(0, tuner_type, info);
}

// ---- the channel service
int APP_Chan_GetCurrentChan(int window, TTK_ChanStruct* channel) {
  if (!channel || window != 0) return -1;
  std::memset(channel, 0, sizeof *channel);
  channel->chan_3digit_num = Given().channel_number;
  return 0;
}
int APP_Chan_HasOtherQuality(void) { return Given().other_quality; }
void APP_Chan_TuneChanByQuality(uint32_t quality) { recfake::Add("TuneChanByQuality " + std::to_string(quality)); }

// ---- the main window, the UI flags, the rain setting, the UI event queue
int APP_Win_IsDTV(int window) { return window == 0 && Given().digital ? 1 : 0; }
int APP_IsStillImageShow(int window) { return window == 0 && Given().still_image ? 1 : 0; }
uint32_t APP_SYS_UI_Flag_Get(void) { return Given().ui_flags; }
int APP_SYS_GetRainBroadcast(void) { return Given().rain; }
int APP_SYS_SendNotify(uint32_t code) {
  std::lock_guard<std::mutex> lock(recfake::g_mutex);
  recfake::g_notifications.push_back(code);
  return 0;
}

}  // extern "C"
