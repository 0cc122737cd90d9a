// tunertest on the simulated board: the board's I2C side comes up first.
#include <cstdio>

#include "busctl_board.h"
#include "tunertest.h"

int main(int argc, char** argv) {
  if (BusctlBoardUp("tunertest") != 0) return 1;
  const int status = TunerTestMain(argc, argv);
  fflush(stdout);
  return status;
}
