// The tables, PES packets and carousel messages of one transport stream, built from the description:
// what is sent on which PID, and how often.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "description.h"

namespace tsgen {

using Bytes = std::vector<uint8_t>;

// One PID's repeated content. Each repetition sends every burst once, the bursts spread evenly over
// the interval from `phase` on; a burst's sections follow one another in the packets (a section may
// start in the packet where the one before it ends). PES bursts are one PES packet each.
struct Carousel {
  Carousel(std::string what_, uint16_t pid_, bool pes_, double interval_, double phase_)
      : what(std::move(what_)), pid(pid_), pes(pes_), interval(interval_), phase(phase_) {}
  std::string what;  // "PAT", "EIT schedule 0x50 of service 0x0400", ...
  uint16_t pid = 0;
  bool pes = false;
  double interval = 1;  // seconds
  double phase = 0;     // seconds after the start
  std::vector<std::vector<Bytes>> bursts;
  // PES packets carry a presentation time this long after their sending time (0: none).
  double pts_delay = 0;
};

// Fills the PTS of a PES packet built with a zero PTS (90 kHz units, 33 bits).
void SetPts(Bytes* pes, uint64_t pts);

// Every carousel of the stream. False with "line N: what" in *error when a table would not fit in
// its section (1024 bytes for PSI and the network, service and bouquet-like tables, 4096 for EIT,
// CDT, SDTT and DSM-CC) or a segment needs more than eight sections.
bool BuildCarousels(const Network& network, const TransportStream& ts, std::vector<Carousel>* out, std::string* error);

// The Modified Julian Date and BCD time of a Japan time (5 bytes).
void PutMjdTime(Bytes* out, JstTime t);

}  // namespace tsgen
