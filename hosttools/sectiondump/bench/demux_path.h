// The demux path measured side by side with libdvbpsi: streams built from a capture, the sections
// libdvbpsi assembles from them, and the sections the simulated board, tsfilter and libtablefeed
// deliver for the same PIDs. Shared by the benchmark and the test that compares the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

struct dvbpsi_psi_section_s;  // libdvbpsi's section

namespace demuxpath {

using Bytes = std::vector<uint8_t>;

struct Section {
  uint16_t pid;
  Bytes bytes;  // exactly the section (its own length field)
  bool operator<(const Section& o) const { return pid != o.pid ? pid < o.pid : bytes < o.bytes; }
  bool operator==(const Section& o) const { return pid == o.pid && bytes == o.bytes; }
};

// What a run delivered: counts, and the sections themselves when `keep` is set.
struct Tally {
  size_t sections = 0;
  size_t bytes = 0;
  std::vector<Section> kept;
};

// The capture repeated until it holds at least `bytes` bytes, every PID's continuity counter
// renumbered so that the joins are not breaks.
Bytes Repeat(const Bytes& ts, size_t bytes);

// The PIDs that carry sections: not PES, not scrambled, not null; at most `max`, lowest first.
std::set<uint16_t> SectionPids(const Bytes& ts, size_t max);

// libdvbpsi's sections of `pids` (one decoder per PID); CRC-checked ones only.
Tally Dvbpsi(const Bytes& ts, const std::set<uint16_t>& pids, bool keep);
// The same from a file read in blocks (plat::BlockReader), as a tool reads its capture.
Tally DvbpsiFile(const std::string& path, const std::set<uint16_t>& pids);
// The same, each CRC-checked section also handed to `take` as libdvbpsi holds it (one section, its
// p_next null during the call), for a reference that decodes what it assembled.
using SectionSink = std::function<void(uint16_t pid, dvbpsi_psi_section_s* section)>;
Tally DvbpsiFile(const std::string& path, const std::set<uint16_t>& pids, const SectionSink& take);

// The board's path: one ring-mode (isCycle 1) or single-section (0) Large filter per PID, played as
// fast as consumed; the callback copies every section out. Empty tally with `error` set on failure.
Tally OurPath(const Bytes& ts, const std::set<uint16_t>& pids, uint32_t isCycle, bool keep, std::string* error);

}  // namespace demuxpath
