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
