// sectiondump: the demux path of the simulated board, from a .ts file to the sections delivered.
//
// Standard output carries the section lines and the closing count only: what the libraries write
// on their own standard output (start-up lines) goes to standard error. Without TV_ROOT the tool
// plays on a board of its own (a temporary folder, removed at the end), so two dumps at once do
// not share one simulated board.
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sectiondump.h"

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void OnSignal(int) { sectiondump::RequestStop(); }

}  // namespace

int main(int argc, char** argv) {
  sectiondump::Options options;
  if (!sectiondump::ParseArguments(argc, argv, &options, stderr)) {
    sectiondump::Usage(stderr);
    return 1;
  }
  // SIGTERM and SIGINT end the dump early through the path's orderly stop (its own board folder
  // goes too).
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  std::string own_root;
  const char* root = getenv("TV_ROOT");
  if (!root || !*root) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sectiondump-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
      std::perror("sectiondump: a board folder");
      return 1;
    }
    own_root = pattern;
    setenv("TV_ROOT", own_root.c_str(), 1);
  }
  // The section lines keep the original standard output; everything else written there goes to
  // standard error.
  std::fflush(stdout);
  const int out_fd = dup(1);
  FILE* out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
  if (!out || dup2(2, 1) < 0) {
    std::perror("sectiondump: standard output");
    return 1;
  }
  const int status = sectiondump::Run(options, out, stderr);
  std::fclose(out);
  std::fflush(stdout);
  if (!own_root.empty()) nftw(own_root.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
  return status;
}
