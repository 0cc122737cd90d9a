// The stream generator: a description (description.h) in, one .ts file per transport stream and the
// simulated front end's channel map out. Every table, PES packet and carousel of a stream
// (tables.h) is repeated at its interval; 188-byte packets carry them with continuity counters, the
// PCR of each service's PCR PID every 40 ms, and optional filler packets on the video and audio PIDs
// at their bit rates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "description.h"

namespace tsgen {

struct StreamSummary {
  std::string file;
  size_t packets = 0;
  size_t sections = 0;
  size_t pes_packets = 0;
  double seconds = 0;
};

// The packets of one transport stream, appended to *out. False with "line N: what" in *error.
bool WriteStream(const Network& network, const TransportStream& ts, std::vector<uint8_t>* out, std::string* error,
                 StreamSummary* summary = nullptr);

// The channel map text (sim/channel_map.h) of the network's streams.
std::string ChannelMapText(const Network& network);

// Builds every stream in memory, then writes each file and the channel map into `folder` (created
// when missing), each replacing the old one whole: a fault in the description leaves every file as
// it was. False with "line N: what" (or a file fault) in *error.
bool Generate(const Network& network, const std::string& folder, std::string* error,
              std::vector<StreamSummary>* summaries = nullptr);

}  // namespace tsgen
