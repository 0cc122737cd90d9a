// carouseldump: plays a transport-stream file through the simulated demultiplexer, the SI
// library's data-broadcast filters and the DSM-CC carousel engine (with the stand-in host of its
// tests), then writes every complete module of the chosen component (or of all) into a folder and
// lists them, one line a module:
//
//   component=0x40 module=0x0002 version=125 data_event=0 size=379138 original=756113 compressed=yes
//   crc32=0x1234abcd file=40_0002.bin
//
// Modules stored compressed (compression type descriptor) are written inflated; crc32 is that of
// the file written. The service comes from the stream's PAT and first PMT with a data carousel, or
// from --pid/--tag; --dii injects a DII section file on the carousel's PID before the stream plays
// (for captures whose own DII is not of the ARIB profile).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace carouseldump {

struct Options {
  std::string file;
  std::string out_dir = ".";
  int pid = -1;        // the carousel's PID; -1: from the PMT
  int tag = 0x40;      // component tag with --pid
  int component = -1;  // the component to write; -1 all
  std::string dii;     // a DII section to inject first
  bool verbose = false;
};

bool ParseArguments(int argc, char** argv, Options* options, FILE* err);
void Usage(FILE* out);
// Runs the dump; returns the program's exit status (0 when at least one module was written).
int Run(const Options& options, FILE* out, FILE* err);

}  // namespace carouseldump
