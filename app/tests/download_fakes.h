// Fakes of what the download notifications call besides the power-on module's neighbours (which
// come from poweron_fakes.h: the microcontroller link, the clock, the notifications, the power
// mode, the repack flag, the frequency-list time and schedule): the power-on mode, the mailbox's
// store, the burner, the image buffer and its device, the firmware version, the repack setting and
// period, the logo and software download times, and the toolkit's download time, restart and clock
// comparison. The toolkit's time and restart calls raise the status report again, as the toolkit
// does. Calls that act are recorded as "name(arguments)" in order. Tests call dlfake::Reset() (it
// resets the power-on fakes too). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "APP_config.h"
#include "corv_ttk.h"

namespace dlfake {

struct State {
  int32_t power_on_mode = 0;          // APP_SYS_GetPowerOnMode
  int mail_result = 0;                // Mail_CFG_SaveNewEmail
  std::vector<APP_MailRecord> mails;  // the mails stored
  std::string firmware_version = "257";  // APP_SYS_GetESFirmwareVersion
  int32_t repack_setting = 0;         // APP_SYS_GetRepackChannelStatus
  AribDateTime freq_up_start{};       // APP_SYS_GetFreqUpStartTime
  AribDateTime freq_up_end{};         // APP_SYS_GetFreqUpEndTime
  AribDateTime held_download_time{1900, 1, 1, 1, 0, 0, 0};  // Corv_Ttk_SW_DownloadGetTime / SetTime
  TTK_Result restart_result = 0;      // Corv_Ttk_SW_DownloadReStart
  int allocate_result = 0;            // APP_SYS_AllocateMemForES (0: the buffer holds software_size bytes)
  std::vector<uint8_t> buffer;        // the image buffer (empty: none)
  uint32_t software_size = 0;         // APP_SYS_GetESBufferSize
  std::string device = "/dev/mtd5";   // APP_SYS_GetESDeviceName
  int burn_result = 0;                // APP_Burner_BurnNand
  std::vector<std::string> calls;
  std::vector<uint32_t> statuses_raised;  // by the toolkit's time and restart calls
};

State& S();
void Reset();
// The calls starting with `prefix`.
std::vector<std::string> CallsTo(const std::string& prefix);
// The toolkit's collected image: `sizes` are the modules' sizes, each flagged for download.
void SetCollectedModules(const std::vector<uint32_t>& sizes);

}  // namespace dlfake
