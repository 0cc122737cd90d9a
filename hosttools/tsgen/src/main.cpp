// tsgen: writes transport streams and the simulated front end's channel map from a description.
#include <cstdio>
#include <cstring>
#include <string>

#include "description.h"
#include "tsgen.h"

namespace {

// The caller picks the stream: help that was asked for goes to stdout with exit status 0, a wrong
// command line to stderr with 1.
void Usage(FILE* out) {
  std::fprintf(out,
               "usage: tsgen [-o FOLDER] DESCRIPTION.ini\n"
               "  writes one .ts file per [ts] of the description and the channel map into FOLDER\n"
               "  (default: the current folder); see hosttools/tsgen/README.md for the format\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = ".", description;
  for (int i = 1; i < argc; i++) {
    // A final -o with no folder after it fails this test and falls to the '-' case below, which
    // ends in the usage text; a repeated -o overrides the earlier one.
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      folder = argv[++i];
    } else if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
      Usage(stdout);
      return 0;
    } else if (argv[i][0] == '-' || !description.empty()) {
      Usage(stderr);
      return 1;
    } else {
      description = argv[i];
    }
  }
  // Also catches an empty argument, which the loop stores without complaint.
  if (description.empty()) {
    Usage(stderr);
    return 1;
  }
  tsgen::Network network;
  std::string error;
  if (!tsgen::LoadDescription(description, &network, &error)) {
    std::fprintf(stderr, "tsgen: %s\n", error.c_str());
    return 1;
  }
  std::vector<tsgen::StreamSummary> summaries;
  if (!tsgen::Generate(network, folder, &error, &summaries)) {
    std::fprintf(stderr, "tsgen: %s%s\n", error.compare(0, 5, "line ") ? "" : (description + ":").c_str(),
                 error.compare(0, 5, "line ") ? error.c_str() : error.c_str() + 5);
    return 1;
  }
  for (const tsgen::StreamSummary& s : summaries)
    std::printf("%s: %zu packets, %zu sections, %zu PES packets, %.1f s\n", s.file.c_str(), s.packets, s.sections,
                s.pes_packets, s.seconds);
  // Counts the description's [ts] entries, not the summaries.
  std::printf("%s: %zu channels\n", network.map.c_str(), network.streams.size());
  return 0;
}
