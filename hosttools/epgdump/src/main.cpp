// epgdump: what the EPG engine makes of a stream's event information tables.
//
// Standard output carries the event lines only: what the libraries write on their own standard
// output goes to standard error. Without TV_ROOT the tool plays on a board of its own (a temporary
// folder, removed at the end).
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "epgdump.h"

namespace {
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

int main(int argc, char** argv) {
  epgdump::Options options;
  if (!epgdump::ParseArguments(argc, argv, &options, stderr)) {
    epgdump::Usage(stderr);
    return 1;
  }
  std::string own_root;
  const char* root = getenv("TV_ROOT");
  if (!root || !*root) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/epgdump-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
      std::perror("epgdump: a board folder");
      return 1;
    }
    own_root = pattern;
    setenv("TV_ROOT", own_root.c_str(), 1);
  }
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
  if (!own_root.empty()) nftw(own_root.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
  return status;
}
