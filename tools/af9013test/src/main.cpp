// af9013test on the simulated board: the board's I2C side comes up first.
#include <cstdio>

#include "af9013.h"
#include "busctl_board.h"

int main(int argc, char** argv) {
  if (BusctlBoardUp("af9013test") != 0) return 1;
  const int status = Af9013TestMain(argc, argv);
  fflush(stdout);
  return status;
}
