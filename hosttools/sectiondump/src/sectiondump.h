// sectiondump: plays a transport-stream file through the demux path of the simulated board (the
// demultiplexer model, the tsfilter driver, libtablefeed) and prints every section delivered.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sectiondump {

struct Options {
  std::string file;
  std::vector<uint16_t> pids;  // empty: the PSI/SI PIDs, and the PMTs the PAT names
  bool follow_pat = true;
  bool ring = false;       // ring mode instead of single-section mode
  bool pcr_paced = false;  // at the stream's PCR pace instead of as fast as consumed
  uint16_t chip = 0x8900;
  std::string insmod;  // tsfilter parameters; empty: the tool's pools
  bool verbose = false;  // the kernel log too
};

// Parses the command line; false (with a message on `err`) for bad arguments.
bool ParseArguments(int argc, char** argv, Options* options, FILE* err);
void Usage(FILE* out);

// Runs the dump; returns the program's exit status.
int Run(const Options& options, FILE* out, FILE* err);

// Ends a running dump early, as if the file had ended: the sections delivered so far and the counts
// are printed and the path is taken down. Safe in a signal handler; it holds for the rest of the
// process (a dump started after it ends at once).
void RequestStop();

}  // namespace sectiondump
