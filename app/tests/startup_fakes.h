// Recording fakes of what the application's start-up calls, and what they answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corv_ttk.h"
#include "platform/netctl.h"

namespace startup {

// What the fakes answer; Reset() brings back these values.
struct Settings {
  int32_t panel = 4;
  int32_t watchdog_flag = 1;
  uint8_t aging = 0;
  int32_t hotel_source = 1000;  // none
  uint32_t hotel_prog_index = 0;
  int32_t hotel_mode = 0;
  int32_t user_mute = 0;
  bool digital_source = true;
  bool tv_source = true;
  bool current_channel = true;
  TTK_Result phase1_result = 0;
  TTK_Result init_result = 0;
  // The receiver-software download: the stored software size, the power-on mode, the automatic
  // download setting and the toolkit's answer to the choice of the download's target.
  uint32_t software_size = 0;
  int32_t power_on_mode = 0;
  uint8_t auto_download = 1;
  TTK_Result select_download_result = 0;
};

std::vector<std::string>& Calls();
Settings& Given();
void Reset();
// The network control the start-up's MAC read sees (installed by Reset): eth0 with the address
// 00:1c:7e:00:00:2a; its hardware-address reads are calls too ("GetHwAddress eth0").
plat::RecordingNetCtl& Net();
void Add(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace startup
