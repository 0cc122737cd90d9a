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
  // The listing goes to standard output; whatever the libraries print goes to standard error.
  std::fflush(stdout);
  const int listing = dup(STDOUT_FILENO);
  FILE* out = listing >= 0 ? fdopen(listing, "w") : nullptr;
  if (!out || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "carouseldump: cannot set up the standard output\n");
    return 1;
  }
  const int status = carouseldump::Run(options, out, stderr);
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "carouseldump: cannot write the listing\n");
    return 1;
  }
  return status;
}
