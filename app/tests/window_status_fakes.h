// Recording fakes of what the video signal status calls: the background thread's reports, the
// source and channel, the signal error code, the playing PIDs, the display layer's sync lock and
// freeze, the signal support check and aspect follow-up, notifications, the UI flags, the settings
// and parental calls and the screen's black cover. Every call is recorded as "name arg ...".
// Tests call statusfake::Reset() first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace statusfake {

struct Answers {
  int source = 113;               // APP_Input_GetInputSrcID
  bool have_channel = true;       // APP_Chan_GetCurrentChan
  uint32_t service_type = 0x01;   // of the current channel
  int sig_error = 0;              // APP_Msg_GetSigErrorCode
  uint32_t video_pid_result = 0;  // Corv_Ttk_AV_Arib_GetCurrentPlayingPid(0): 0 a PID plays
  uint32_t audio_pid_result = 0;  // (1)
  int supported = 1;              // APP_Signal_CheckSupport
  uint32_t ui_flags = 0;          // APP_SYS_UI_Flag_Get
  int bg_good = 1;                // APP_BG_SignalIsGOOD
  int black_cover_on = 0;         // APP_Screen_IsBlackCoverOn
  char pin[4] = {0, 0, 0, 0};     // APP_SYS_GetPWD
  uint8_t blue_stored = 0;        // APP_CFG_GetBlueScreenEnable
  int freeze_result = 0;          // VDL_Ext_Disp_SetVideoFreeze (a VDL_RESULT)
};

Answers& Given();
void Reset();
std::vector<std::string> Calls();
std::vector<std::string> CallsTo(const std::string& prefix);
void ClearCalls();

}  // namespace statusfake
