// What the channel layer's tests script of the neighbours they fake (ttk_chan_fakes.cpp,
// ttk_chan_pending.cpp): the caption decoder, the selection requests, the caption PIDs and state, the
// temporary services of the PAT, and a recording tuner table of the display layer. Calls are
// recorded into ttkfake::Calls().
#pragma once

#include <cstdint>
#include <vector>

#include "corv_ttk_chan.h"
#include "ttk_fakes.h"

namespace chanfake {

struct Script {
  uint32_t tune_result = 0;  // of the terrestrial and satellite tune requests
  // The tune's end, arriving while the request is in flight, started audio and video.
  bool av_started_by_tune = false;
  uint16_t caption_pid = 8191;
  uint16_t superimpose_pid = 8191;
  uint8_t caption_state = 0;
  uint32_t temporary_result = 1;           // 1: no PAT
  std::vector<uint16_t> temporary_services;  // service ids on air
};
Script& Scripted();
// Back to a fresh Script, and the display layer's tuner table installed (pVDL) or removed.
void Reset();
void InstallTuner();
void RemoveTuner();

}  // namespace chanfake

// ---------------------------------------------------------------- the tests' common fixture
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/paths.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace chanfake {

// Empty tables, no settings files, the fakes fresh, the terrestrial network, CS path 1 and the
// A/V-started flag clear; each test leaves them so.
class ChanLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    std::memset(&sysInfo, 0, sizeof sysInfo);
    uint32_t path = 1;
    Corv_Ttk_SYS_GetCurrentCSPath(&path);
    if (path != 1) Corv_Ttk_SYS_SetCurrentCSPath(1);
    std::memset(&sysInfo, 0, sizeof sysInfo);
    Corv_Ttk_SYS_Set_Arib_Network(0);
    TTK_SetAVStatus();
    ttk::ForgetPendingItems();
    for (const char* f : {ttk::kDynamicFile, ttk::kIsdbtFile, ttk::kBsFile, ttk::kCsFile, ttk::kAnalogFile})
      unlink(plat::Path(f).c_str());
    ttkfake::Reset();
    Reset();
    RemoveTuner();
  }
  // The calls recorded since the last Clear.
  static std::vector<std::string> Calls() { return ttkfake::Calls(); }
  static void Clear() { ttkfake::Reset(); }
  static TTK_ChanStruct Chan(uint32_t type, uint32_t index, uint16_t number = 0, uint8_t branch = 0) {
    TTK_ChanStruct c{};
    c.ChanType = type;
    c.ProgIndex = index;
    c.chan_3digit_num = number;
    c.branch_num = branch;
    return c;
  }
  // A valid entry of a digital table, the total raised to cover it.
  static TTK_ChanEntry& Digital(uint32_t type, uint32_t index, uint8_t service_type, uint16_t service_id,
                                uint32_t extra_flags = 0) {
    TTK_ChanEntry* table = type == TV_AIR_DIGITAL ? sysInfo.AirChan : type == TV_BS_DIGITAL ? sysInfo.BSChan
                                                                                           : sysInfo.CSChan;
    TTK_ChanEntry& e = table[index];
    e = TTK_ChanEntry{};
    e.index = static_cast<uint8_t>(index);
    e.flags = TTK_CHAN_VALID | extra_flags;
    e.service_type = service_type;
    e.service_id = service_id;
    if (type == TV_AIR_DIGITAL && sysInfo.AirChanTotal < index) sysInfo.AirChanTotal = index;
    if (type == TV_BS_DIGITAL && sysInfo.BSChanTotal < index) sysInfo.BSChanTotal = static_cast<uint16_t>(index);
    if (type == TV_CS_DIGITAL && sysInfo.CSChanTotal < index) sysInfo.CSChanTotal = static_cast<uint16_t>(index);
    return e;
  }
  // A valid analog entry.
  static TTK_ChanEntry& Analog(uint32_t index, uint8_t phy, uint16_t key, bool cable, uint32_t extra_flags = 0) {
    TTK_ChanEntry& e = sysInfo.AnalogChan[index];
    e = TTK_ChanEntry{};
    e.ChanNo = phy;
    e.keynum = key;
    e.flags = TTK_CHAN_VALID | (cable ? TTK_CHAN_CABLE : 0) | extra_flags;
    return e;
  }
};

}  // namespace chanfake
