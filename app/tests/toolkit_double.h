// A scripted double of the TV toolkit's channel calls for the application's channel tests: a
// small model of the channel tables (terrestrial, BS, CS, analog), the current source, CS path and
// channel, with every call recorded as "name(arguments)". Tests set the model, then run the code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace ttkdouble {

// One channel of a table; the record's ProgIndex is its place in the table, 1 on.
struct Channel {
  TTK_ChanStruct chan;
  uint16_t service_id;  // digital; for BS and CS also chan_3digit_num
  uint8_t rc_key;       // terrestrial one-touch key, 0 none
  uint8_t skip;
  uint8_t lock;
  int32_t fine_tune;
  uint32_t cs_path;  // CS: 0 CS1, 1 CS2
};

struct State {
  TVInputSrcID source = 113;
  TTK_Result switch_result = 0;  // Corv_Ttk_Input_SetSrcByID's answer (the source stays on failure)
  uint32_t cs_path = 0;
  uint32_t network = 0;  // Corv_Ttk_SYS_Get_Arib_Network
  bool has_current = true;
  TTK_ChanStruct current{};
  uint32_t tune_result = 0;
  bool tune_sets_current = true;
  std::vector<Channel> air, bs, cs, atv;
  std::vector<ServiceListInfo> service_list;  // Corv_Ttk_Chan_GetServiceList_Arib
  std::vector<std::string> calls;
};

State& S();
void Reset();
std::vector<std::string> CallsTo(const std::string& name);
std::vector<std::string> Take();

// Appends a channel to its table and returns its record (ProgIndex set).
TTK_ChanStruct AddAir(uint16_t three_digit, uint16_t service_id, uint32_t service_type = 1, uint8_t rc_key = 0);
TTK_ChanStruct AddSat(uint32_t chan_type, uint16_t service_id, uint32_t service_type = 1, uint32_t cs_path = 0);
TTK_ChanStruct AddAtv(uint32_t chan_type, uint8_t physical, uint16_t key);

}  // namespace ttkdouble
