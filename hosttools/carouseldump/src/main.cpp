// carouseldump: the modules a transport stream's data carousels deliver through the engine.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "carouseldump.h"

int main(int argc, char** argv) {
  // The engine's queues (keys 257 and 258) are this run's own, apart from the keys of the set's
  // task and of any other run on the same machine, unless the caller chose a key base.
  setenv("TV_IPC_BASE", std::to_string(0x20000000L + (getpid() % 0x2000) * 0x10000L).c_str(), 0);
  carouseldump::Options options;
  if (!carouseldump::ParseArguments(argc, argv, &options, stderr)) {
    carouseldump::Usage(stderr);
    return 1;
  }
  return carouseldump::Run(options, stdout, stderr);
}
