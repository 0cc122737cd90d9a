// norwriter on the simulated board: the board's flashes come up first.
#include <cstdio>
#include <string>

#include "norwriter.h"
#include "sim/flash.h"

int main(int argc, char** argv) {
  std::string error;
  if (!sim::AttachBoardFlash(&error)) {
    std::fprintf(stderr, "norwriter: board: %s\n", error.c_str());
    return 1;
  }
  return NorWriterMain(argc, argv);
}
