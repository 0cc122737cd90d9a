// A scripted double of what the caption and logo services call of the toolkit (caption decoder,
// caption PIDs, logo requests, the terrestrial service list), of the caption renderer's plane switch,
// of the UI's OSD switch and of application control's OSD refresh and logo copy. Every call is
// recorded as "name(arguments)"; answers come from the script. Main thread only (the services are).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corv_base.h"

namespace ccdouble {

struct Logo {
  uint32_t result = 0;  // Corv_Ttk_Logo_GetInfo's answer
  uint16_t original_network_id = 0;
  uint16_t logo_id = 0;
  uint16_t logo_version = 0;
  std::vector<uint8_t> data;
};

struct Script {
  std::vector<std::string> calls;
  // The caption decoder, per caption type (0 superimpose, 1 captions).
  uint32_t start_result[2] = {0, 0};
  uint32_t stop_result[2] = {0, 0};
  uint32_t language_result[2] = {0, 0};  // Corv_Ttk_CCDec_GetLanguage_Arib
  std::vector<uint32_t> languages[2];
  uint32_t body_received[2] = {0, 0};
  uint32_t pid_result = 0;
  uint16_t cc_pid = 8191, sd_pid = 8191;
  // Logos: by logo type; the SDT's logo ids by service id.
  std::map<uint8_t, Logo> logos;
  std::map<uint16_t, uint16_t> logo_ids;
  // The terrestrial service list.
  uint32_t list_result = 0;
  std::vector<ServiceListInfo> services;
  // The logo copy's last image (indices, width, height, pitch).
  std::vector<uint8_t> copied;
  int copied_width = 0, copied_height = 0, copied_pitch = 0;
};

Script& S();
void Reset();
std::vector<std::string> Take();
std::vector<std::string> CallsTo(const std::string& name);

}  // namespace ccdouble
