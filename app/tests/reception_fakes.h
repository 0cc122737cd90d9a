// Fakes of what the periodic reception and message check calls: the current source and channel,
// the channel service's other quality, the main window's state, the UI flags, the rain setting and
// the UI event queue; the bit error rate comes from a test tuner table under pVDL, reached through
// the toolkit's state call as the toolkit reaches it. Reset() brings every answer back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recfake {

struct Answers {
  uint32_t source = 113;         // Corv_Ttk_Input_GetCurSrcID
  uint16_t channel_number = 27;  // the current channel's 3-digit number (0: none)
  int other_quality = 0;         // APP_Chan_HasOtherQuality
  bool digital = true;           // APP_Win_IsDTV
  bool still_image = false;      // APP_IsStillImageShow
  uint32_t ui_flags = 0;         // APP_SYS_UI_Flag_Get
  int rain = 0;                  // APP_SYS_GetRainBroadcast
  int32_t ber = 0;               // the tuner table's reading (x 10000)
};

Answers& Given();
// Calls of the tuner table and the quality switch, one line each: "GetStateInfo 0 3 0x01",
// "TuneChanByQuality 1".
std::vector<std::string> Calls();
// The codes posted to the UI since the last take.
std::vector<uint32_t> TakeNotifications();
void Reset();

}  // namespace recfake
