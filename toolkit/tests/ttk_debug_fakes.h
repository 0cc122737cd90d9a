// Recording neighbours of the debug commands and the background clock calibration: the inputs of
// both windows, the window cover, A/V start and stop and the service's default content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ttk_neighbours.h"

namespace dbgfake {

struct Script {
  uint32_t source[2] = {900, 900};  // current source of window 0 and window 1
  uint32_t content_result = 0;
  std::vector<TTK_DefaultContentEntry> content;  // at most 15 are handed out
};
Script& Scripted();

// Calls in order, among the shared fakes' calls ("SetSrc 0 154", "WindowColor 0 0xff000000",
// "AV_Start 0 100 101 0", "AV_Stop 0 0").
std::vector<std::string> Calls();
// Forgets the calls (the shared fakes' as well) and the script.
void Reset();

}  // namespace dbgfake
