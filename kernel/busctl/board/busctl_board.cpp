// The I2C side of the simulated board, brought up in this process.
#include "busctl_board.h"

#include <cstdio>
#include <string>

#include "busctl.h"
#include "kshim/control.h"
#include "sim/i2c_board.h"

int BusctlBoardUp(const char* program) {
  std::string error;
  if (!sim::AttachBoardI2c(&error)) {
    std::fprintf(stderr, "%s: board: %s\n", program, error.c_str());
    return -1;
  }
  if (kshim::ModuleLoaded(kshim_module_busctl())) return 0;
  // The driver's load messages go to the kernel log, not the tool's output.
  kshim::SetLogSink([](int, const char*, void*) {}, nullptr);
  const int r = kshim::Insmod(kshim_module_busctl());
  kshim::SetLogSink(nullptr, nullptr);
  if (r != 0) {
    std::fprintf(stderr, "%s: board: the I2C bus driver did not load (%d)\n", program, r);
    return -1;
  }
  return 0;
}
