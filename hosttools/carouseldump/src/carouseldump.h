// carouseldump: plays a transport-stream file through the simulated demultiplexer, the SI
// library's data-broadcast filters, the data-broadcast host's section ring and the DSM-CC carousel
// engine (the host's carousel side alone, Peer_CarouselStart), then lists every module the DII of each carousel announced (of the chosen component, or
// of all) and writes the complete ones into a folder. A carousel's line, then one line a module:
//
//   component=0x40 download_id=0x0000000A data_event=0 modules=3
//   component=0x40 module=0x0002 version=125 size=379138 original=756113 compressed=yes written
//   crc32=0x1234abcd file=40_0002.bin
//   component=0x40 module=0x0003 version=125 size=29806 original=31946 compressed=yes incomplete:
//   2 of 8 blocks missing
//
// (each module on one line). Modules stored compressed (compression type descriptor) are written
// inflated; crc32 is that of the file written. The service comes from the stream's PAT and first
// PMT with a data carousel, or from --pid/--tag; --dii injects a DII section file on the carousel's
// PID before the stream plays (for captures whose own DII is not of the ARIB profile). Damage the
// demultiplexer met is counted on standard error, one line a kind; --verbose adds the engine's
// trace there. Status 0 when every module announced was written, 1 otherwise.
//
// The capture is read in blocks, twice: a first look (service, first counter, length), then the
// play. A pipe is copied into an unnamed temporary file of the run's own (TMPDIR, else /tmp) on
// the first read, so a capture of any length takes bounded memory.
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
// Runs the dump: the listing on `out`, failures, damage and the trace on `err`; returns the
// program's exit status.
int Run(const Options& options, FILE* out, FILE* err);

}  // namespace carouseldump
