// Recording fakes of what the application state calls (the captions, the browser
// layer, the toolkit's source and default channel, the sources' kind) and a small user settings
// store of the fields it reads and writes. Reset() brings every answer and the store back.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace statefake {

struct Answers {
  bool digital_source = true;   // APP_Win_IsDTV
  bool satellite_source = false;  // APP_Win_IsBSCS
  uint32_t source_id = 113;     // Corv_Ttk_Input_GetCurSrcID
  uint32_t default_channel_result = 0;  // Corv_Ttk_Chan_GetDefaultChannel: 0 found
  int browser_takes_keys = 1;   // Corv_BML_RemoteKey_Input answers 0 when set
  int set_key_map_result = 0;
};

// The user store's fields the state reads and writes.
struct Store {
  int32_t area = 23;
  char zip[8] = {'1', '0', '0', '0', '0', '0', '1', 0};
  int32_t lnb = 0;
  int32_t dtv_info = 0;
};

Answers& Given();
Store& Stored();
// Every call, one line each ("RCS_SetRmtCtlEventSwitchPath 1", "Peer_ReceiverInfoSet 0x1b 13 1000001").
std::vector<std::string> Calls();
std::vector<std::string> CallsTo(const std::string& name);
void Reset();
// The last key map handed to the browser.
std::vector<uint32_t> KeyMap();
// The codes waiting on the UI event queue, taken.
std::vector<uint32_t> TakeEvents();

}  // namespace statefake
