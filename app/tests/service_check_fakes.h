// Scripted fakes of what the periodic service checks read and call (the reception check, the sleep
// timer and auto turn-off getters, the hotel and factory fields, the source predicates, the
// picture, sound, caption, message and settings calls, the display layer's GPIO and signal-mode
// slots and the HDMI switch's +5V status), for the test that compiles the service checks alone.
// Reads answer from svcfake::State; calls that act are recorded as "name(arguments)" in order.
// Built with SERVICE_FAKES_WITH_DISPLAY_LAYER the display layer's tables and the HDMI switch are
// left to the real display layer (the GPIO and signal-mode state fields are then not used).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace svcfake {

struct State {
  uint32_t source = 113;        // the main window's source id: the Win predicates follow it
  int signal_good = 0;          // APP_BG_SignalIsGOOD(0)
  int32_t signal_state = 0;     // APP_Video_GetSignalState(0)
  int32_t sleep_minutes = 0;    // APP_Time_GetSleepTime; APP_Time_SetSleepTime stores it
  int32_t auto_off_mode = 0;    // APP_Time_GetAutoTurnOffMode
  int32_t hotel = 0, speaker_lock = 0, hotel_auto_off = 0;
  uint8_t aging = 0;
  uint8_t headphone = 0;        // GPIO slot 12
  uint8_t lnb_status = 1;       // GPIO slot 13
  int32_t lnb_flag = 0;         // APP_CFG_Get/SetLNBFlag
  int32_t bscs_power = 1;       // APP_CFG_GetBSCSPower
  uint32_t ui_flags = 0;        // APP_SYS_UI_Flag_Get; HasUI is flags != 0
  uint8_t cc_setting = 0, sd_setting = 0;
  int event_has_cc = 0;
  int cc_shown = 0;             // APP_CC_GetShowStatus
  int32_t aspect = 0;           // APP_Video_GetAspectRatio
  uint32_t pc_mode_changed = 0; // signal-mode slot 5: read and cleared
  bool hdmi_5v = false;         // the switch's +5V of the selected port
  int dtv_source_init = 1;      // APP_SYS_GetDTVSourceInitStatus
};

State& Get();
void Reset();

std::vector<std::string> Take();
// Calls to `name` since the last Take, without taking them.
std::vector<std::string> CallsTo(const std::string& name);
// The notification codes posted since the last Take, without taking them.
std::vector<uint32_t> Posted();

}  // namespace svcfake
