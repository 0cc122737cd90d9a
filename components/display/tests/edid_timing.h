// A standard video timing as edid-decode prints it (`--dmt N`, `--vic N`): the independent source of
// the timings the input devices' detection tests drive through the simulated board.
#pragma once

#include <string>

namespace displaytest {

struct EdidTiming {
  unsigned hActive = 0, vActive = 0;
  bool interlaced = false;
  double hz = 0, kHz = 0, mHz = 0;
  unsigned hFront = 0, hSync = 0, hBack = 0, vFront = 0, vSync = 0, vBack = 0;
  bool hPositive = false, vPositive = false;
  unsigned hBorder = 0;
};

// Runs edid-decode with these arguments; false when it fails or its text is not understood.
bool EdidDecode(const std::string& args, EdidTiming* t);

}  // namespace displaytest
