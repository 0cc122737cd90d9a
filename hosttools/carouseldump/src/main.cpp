// carouseldump: the modules a transport stream's data carousels deliver through the engine.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "carouseldump.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  // The engine's queues (keys 257 and 258) and the board's files are this run's own, apart from
  // the set's and any other run's on the same machine, unless the caller chose them.
  if (!plat::TakeOwnBoard("carouseldump")) return 1;
  carouseldump::Options options;
  if (!carouseldump::ParseArguments(argc, argv, &options, stderr)) {
    carouseldump::Usage(stderr);
    return 1;
  }
  return carouseldump::Run(options, stdout, stderr);
}
