// epgdump: what the EPG engine makes of a stream's event information tables.
//
// Standard output carries the event lines only: what the libraries write on their own standard
// output goes to standard error. Without TV_ROOT and TV_IPC_BASE the tool plays on a board of its
// own (a temporary folder, removed at the end, and keys no other run holds), so that copies run
// side by side.
#include <unistd.h>

#include <cstdio>

#include "epgdump.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  epgdump::Options options;
  if (!epgdump::ParseArguments(argc, argv, &options, stderr)) {
    epgdump::Usage(stderr);
    return 1;
  }
  if (!plat::TakeOwnBoard("epgdump")) return 1;
  std::fflush(stdout);
  const int out_fd = dup(1);
  FILE* out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
  if (!out || dup2(2, 1) < 0) {
    std::perror("epgdump: standard output");
    return 1;
  }
  std::vector<epgdump::Line> lines;
  const int status = epgdump::Collect(options, &lines, stderr);
  if (status == 0) epgdump::Print(lines, options.json, out);
  std::fclose(out);
  std::fflush(stdout);
  return status;
}
