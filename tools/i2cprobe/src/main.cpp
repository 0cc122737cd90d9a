// i2cprobe on the simulated board: the board's I2C side comes up first.
#include <cstdio>

#include "busctl_board.h"
#include "i2cprobe.h"

int main(int argc, char** argv) {
  if (BusctlBoardUp("i2cprobe") != 0) return 1;
  const int status = I2cProbeMain(argc, argv);
  fflush(stdout);
  return status;
}
