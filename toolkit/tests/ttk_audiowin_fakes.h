// Recording display layer and neighbours of the audio-mode, window and channel-query tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "VDL.h"
#include "ttk_neighbours.h"

namespace awfake {

// What the display layer answers.
struct Answers {
  VDL_RESULT set_eiaj = VDL_OK;
  VDL_RESULT max_eiaj = VDL_OK;
  uint32_t offer = 0;
  VDL_RESULT window_color = VDL_OK;
  VDL_RESULT set_screen = VDL_OK;
  VDL_RESULT win_onoff = VDL_OK;
  VDL_RESULT state_info = VDL_OK;
  uint8_t lock = 1;
  int32_t strength = 0;
  uint32_t bml_full_screen = 0;
  uint32_t analog = 0;     // what the channel module answers for "is analog"
  uint32_t afc_result = 0;
  uint8_t afc = 0;
};

// The terrestrial service list (null list: not loaded) and the satellite services (index 0 BS,
// 1 CS) the channel queries look names up in.
struct Stores {
  bool list_loaded = true;
  std::vector<ServiceListInfo> list;
  std::vector<AribSatService> sat[2];
  // The next multi-view component group: its component count and (PID, stream type) pairs.
  uint8_t group_count = 0;
  std::vector<std::pair<uint16_t, uint8_t>> group;
};
Stores& Store();

// Calls in order, one line each ("SetEIAJMode 9", "SetWindowColor 0 0xff000000", ...).
std::vector<std::string> Calls();
void Record(const char* format, ...);
Answers& Answer();
// Points pVDL at fresh recording tables (every other slot empty), and back to none.
void Install();
void Remove();
// The tables, for a test that empties a slot.
extern VDLRoutine_t gRoot;
extern VDLAudio_t gAudio;
// Resets the calls and the answers.
void Reset();

}  // namespace awfake
