// Recording fakes of the power-on module's neighbours: the microcontroller link, the display
// layer's GPIO, the toolkit's download, guide and source calls, the sound, picture, screen,
// background, hotel, settings, time, power and frequency-schedule modules, and the UI timers. Every
// call is one line "name(arguments)"; the calls that follow a wait carry "@ ms" of the platform's
// monotonic clock, so a test on a JumpingClock sees the waits too.
//
// The UI timer is a model of the timer service's thread: AddTimer records its one-shot deadline on
// the monotonic clock and DelTimer forgets it; a timer that is due posts its code ("timer 0x...")
// at the next call into any fake, or when the test calls FireDueTimers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corv_ttk.h"

namespace pwrfake {

struct State {
  // Answers of the power-on mode request (0x15f2f004), one per request; none left: no reply.
  std::vector<std::optional<int32_t>> mode_answers;
  uint32_t sw_download_result = 0;    // Corv_Ttk_SW_DownloadStart
  uint32_t freq_download_result = 0;  // Corv_Ttk_Freq_Download
  uint32_t freq_check_result = 0;     // Corv_Ttk_Freq_Check
  uint32_t logo_download_result = 0;  // Corv_Ttk_BSCSLogo_Download
  uint32_t epg_update_result = 0;     // Corv_Ttk_Arib_StartEPGUpdate
  TVInputSrcID source = 113;          // Corv_Ttk_Input_GetCurSrcID, APP_Input_GetInputSrcID; the
                                      // window predicates follow it
  TTK_Result switch_result = 0;       // Corv_Ttk_Input_SetSrcByID (the source changes on 0)
  int set_source_result = 0;          // APP_Input_SetSource
  int tune_result = 0;                // APP_Chan_TTKTuneChan
  uint16_t current_channel = 21;      // Corv_Ttk_Chan_GetCurrentChan's chan_3digit_num
  int32_t hotel_source = 1000;        // APP_FAC_Hotel_Init: 1000 no start source
  int signal_good = 0;                // APP_BG_SignalIsGOOD
  int bml_full_screen = 0;            // APP_SYS_IsBMLFullScreen
  uint8_t auto_download = 1;          // APP_CFG_GetAutoDownLoad / Set
  uint8_t epg_status = 1;             // APP_CFG_GetEPGDownloadStatus / Set
  uint8_t repack_flag = 0;            // APP_CFG_GetRepackScheduleFlag / Set
  AribDateTime now{2011, 3, 14, 1, 9, 41, 7};  // Corv_Ttk_Time_GetSystemTime
};

State& S();
// Clears the calls, the notifications and the timers and sets the answers to a fresh set's.
void Reset();
// The calls since the last Take (or Reset), and forgets them.
std::vector<std::string> Take();
// The codes posted with APP_SYS_SendNotify.
std::vector<uint32_t> Notified();
// Posts the codes of the timers due by the monotonic clock now and forgets those timers.
void FireDueTimers();
// Timers set and not yet fired or deleted.
size_t LiveTimers();

}  // namespace pwrfake
