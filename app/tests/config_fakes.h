// Recording fakes of what the user settings store calls (toolkit, channel service, display layer,
// picture, captions, settings wrappers, digital area, notifications, data-broadcast layer), and
// what they answer. Built with CONFIG_FAKES_WITH_REAL_NETWORK, the data-broadcast host's network
// parameters and the link test are left to the real host layer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corv_ttk.h"

namespace cfgfake {

// A terrestrial one-touch key's channel as the toolkit and the channel service report it.
struct KeyChannel {
  bool has_channel = true;
  bool has_info = true;
  bool has_service_id = true;
  uint8_t rate_type = 0;
  uint16_t service_id = 0;
};

// What the fakes answer; Reset() brings back these values.
struct Given {
  AribDateTime now{2026, 12, 16, 3, 9, 41, 7};  // the toolkit's local date-time
  int32_t video_group = 2;                        // of the main window
  int32_t picture_mode = 1;                       // of the main window
  int eth_linked = 0;
  uint8_t lease[16] = {};                         // the DHCP lease's address list
  uint8_t servers[8] = {};                        // the resolver's name servers
  int32_t video_backlight = 55;                   // the picture service's level
  uint16_t region = 0x1c7;
  uint8_t prefecture = 0x1b;
  std::map<uint32_t, KeyChannel> keys;            // terrestrial key id -> channel (none: no channel)
};

Given& Answers();
// Every call as "name(arguments)", in order.
std::vector<std::string> Calls();
std::vector<std::string> CallsTo(const std::string& name);
void ClearCalls();
void Reset();

}  // namespace cfgfake
