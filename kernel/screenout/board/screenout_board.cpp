// The display side of the simulated board, brought up in this process.
#include "screenout_board.h"

#include <cstdio>

#include "kshim/control.h"
#include "kshim/kernel.h"

KSHIM_MODULE_DECLARE(screenout);

int ScreenoutBoardUp(const char* program) {
  if (kshim::ModuleLoaded(kshim_module_screenout())) return 0;
  const int r = kshim::Insmod(kshim_module_screenout());
  if (r != 0) {
    std::fprintf(stderr, "%s: board: the video display driver did not load (%d)\n", program, r);
    return -1;
  }
  return 0;
}

void ScreenoutBoardDown() {
  if (kshim::ModuleLoaded(kshim_module_screenout())) kshim::Rmmod(kshim_module_screenout());
}
