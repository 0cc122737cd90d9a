// carouseldump: the modules a transport stream's data carousels deliver through the engine.
#include <cstdio>

#include "carouseldump.h"

int main(int argc, char** argv) {
  carouseldump::Options options;
  if (!carouseldump::ParseArguments(argc, argv, &options, stderr)) {
    carouseldump::Usage(stderr);
    return 1;
  }
  return carouseldump::Run(options, stdout, stderr);
}
