// The stream generator's multiplexer: the carousels of a stream laid out in time, cut into transport
// packets with pointer fields and continuity counters, with the PCR ticks and filler packets between.
#include "tsgen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "platform/crc.h"
#include "platform/files.h"
#include "tables.h"

namespace tsgen {
namespace {

constexpr double kPcrInterval = 0.04;
constexpr double kClockStart = 1.0;  // the PCR of the first packet, seconds
constexpr size_t kPacket = 188;

class Packetizer {
 public:
  Packetizer(std::vector<uint8_t>* out, bool packed) : out_(out), packed_(packed) {}

  // Sections one after another on a PID. A packet where a section starts has the unit start flag
  // and a pointer field to it; the rest of a packet after a section's end is filled with 0xFF. By
  // default every section starts a packet of its own: a filter that takes one section at a time is
  // enabled again only for sections that start after the one it delivered, and would miss a section
  // starting in the packet where another ends. Packed, sections follow one another as broadcasters
  // send them, a new one starting in the packet where the one before it ends.
  void Sections(uint16_t pid, const std::vector<const Bytes*>& sections) {
    size_t part = 0, in_part = 0;  // the section being written and its bytes already out
    bool begun = false;
    while (part < sections.size()) {
      const size_t tail = begun ? sections[part]->size() - in_part : 0;
      bool unit_start = !begun;
      size_t pointer = 0;
      if (packed_ && begun && tail < kPacket - 5 && part + 1 < sections.size()) {
        unit_start = true;
        pointer = tail;
      }
      uint8_t* p = Header(pid, unit_start, 1);
      size_t room = kPacket - 4;
      if (unit_start) {
        *p++ = static_cast<uint8_t>(pointer);
        room--;
      }
      while (room > 0 && part < sections.size()) {
        const Bytes& s = *sections[part];
        const size_t n = std::min(room, s.size() - in_part);
        std::copy(s.begin() + static_cast<long>(in_part), s.begin() + static_cast<long>(in_part + n), p);
        p += n;
        room -= n;
        in_part += n;
        begun = true;
        if (in_part < s.size()) break;
        part++;
        in_part = 0;
        begun = false;
        if (!(packed_ && unit_start)) break;  // the next section starts a packet of its own
      }
      std::fill(p, p + room, 0xFF);
    }
  }

  // One PES packet: the unit start on the first packet, adaptation-field stuffing before the last
  // bytes.
  void Pes(uint16_t pid, const Bytes& pes) {
    for (size_t pos = 0; pos < pes.size();) {
      const size_t left = pes.size() - pos;
      uint8_t* p;
      size_t room = kPacket - 4;
      if (left < room) {
        p = Header(pid, pos == 0, 3);
        const size_t af = room - left - 1;  // the adaptation field after its length byte
        *p++ = static_cast<uint8_t>(af);
        if (af) {
          *p++ = 0x00;
          std::fill(p, p + af - 1, 0xFF);
          p += af - 1;
        }
        room = left;
      } else {
        p = Header(pid, pos == 0, 1);
      }
      std::copy(pes.begin() + static_cast<long>(pos), pes.begin() + static_cast<long>(pos + room), p);
      pos += room;
    }
  }

  // An adaptation field alone: the PCR when given, stuffing otherwise. The counter does not move.
  void AdaptationOnly(uint16_t pid, bool with_pcr, uint64_t pcr27) {
    uint8_t* p = Header(pid, false, 2);
    *p++ = 183;
    *p++ = with_pcr ? 0x10 : 0x00;
    size_t used = 1;
    if (with_pcr) {
      const uint64_t base = (pcr27 / 300) & ((uint64_t(1) << 33) - 1), ext = pcr27 % 300;
      p[0] = static_cast<uint8_t>(base >> 25);
      p[1] = static_cast<uint8_t>(base >> 17);
      p[2] = static_cast<uint8_t>(base >> 9);
      p[3] = static_cast<uint8_t>(base >> 1);
      p[4] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (ext >> 8));
      p[5] = static_cast<uint8_t>(ext);
      p += 6;
      used += 6;
    }
    std::fill(p, p + (183 - used), 0xFF);
  }

  size_t packets() const { return packets_; }

 private:
  // Appends a packet header; afc 1 payload, 2 adaptation field only, 3 both. Returns the byte after it.
  uint8_t* Header(uint16_t pid, bool unit_start, unsigned afc) {
    const size_t at = out_->size();
    out_->resize(at + kPacket);
    uint8_t* p = out_->data() + at;
    uint8_t& cc = cc_[pid];  // the next counter of the PID
    uint8_t counter = cc;
    if (afc & 1) cc = (cc + 1) & 0x0F;
    else counter = (cc + 15) & 0x0F;  // as the packet before
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>((unit_start ? 0x40 : 0) | (pid >> 8));
    p[2] = static_cast<uint8_t>(pid);
    p[3] = static_cast<uint8_t>((afc << 4) | counter);
    packets_++;
    return p + 4;
  }

  std::vector<uint8_t>* out_;
  bool packed_;
  std::map<uint16_t, uint8_t> cc_;
  size_t packets_ = 0;
};

struct Due {
  double t;
  size_t seq;
  int carousel;  // -1: a PCR tick
  size_t burst;
};

// The TOT's and TDT's time as of the moment they are sent; the TOT gets its CRC again.
Bytes TimeSection(const Bytes& tmpl, JstTime now) {
  Bytes s = tmpl;
  Bytes t;
  PutMjdTime(&t, now);
  std::copy(t.begin(), t.end(), s.begin() + 3);
  if (s[0] == 0x73) {
    const uint32_t crc = plat::Crc32Mpeg2(s.data(), s.size() - 4);
    for (int i = 0; i < 4; i++) s[s.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  }
  return s;
}

bool MakeFolder(const std::string& folder) {
  std::string path;
  for (size_t at = 0; at <= folder.size(); at++) {
    if (at == folder.size() || folder[at] == '/') {
      path = folder.substr(0, at);
      if (!path.empty() && mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool WriteStream(const Network& network, const TransportStream& ts, std::vector<uint8_t>* out, std::string* error,
                 StreamSummary* summary) {
  std::vector<Carousel> carousels;
  if (!BuildCarousels(network, ts, &carousels, error)) return false;
  // By default every table goes out twice whole, so a reader that starts anywhere in the first
  // repetition still sees each one complete.
  double duration = network.duration;
  if (duration <= 0) {
    for (const Carousel& c : carousels) duration = std::max(duration, c.interval);
    duration = 2 * duration + 1;
  }
  // When each burst goes out.
  std::vector<Due> due;
  size_t seq = 0;
  for (double t = 0; t < duration; t += kPcrInterval) due.push_back({t, seq++, -1, 0});
  for (size_t ci = 0; ci < carousels.size(); ci++) {
    const Carousel& c = carousels[ci];
    const double step = c.interval / double(c.bursts.size());
    for (int rep = 0; c.phase + rep * c.interval < duration; rep++)
      for (size_t b = 0; b < c.bursts.size(); b++) {
        const double t = c.phase + rep * c.interval + double(b) * step;
        if (t < duration) due.push_back({t, seq++, static_cast<int>(ci), b});
      }
  }
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.t < b.t || (a.t == b.t && a.seq < b.seq); });

  std::set<uint16_t> pcr_pids;
  for (const Service& s : ts.services)
    if (s.pcr_pid != 0x1FFF) pcr_pids.insert(s.pcr_pid);
  struct Filler {
    uint16_t pid;
    double per_second;
  };
  std::vector<Filler> fillers;
  for (const Service& s : ts.services)
    for (const Component& c : s.components)
      if (c.rate) fillers.push_back({c.pid, double(c.rate) / double(kPacket * 8)});

  out->reserve(out->size() + static_cast<size_t>(duration * 2000) * kPacket);
  Packetizer packets(out, network.packed);
  size_t sections = 0, pes = 0, tick = 0;
  for (const Due& d : due) {
    if (d.carousel < 0) {
      const uint64_t pcr = static_cast<uint64_t>(std::llround((d.t + kClockStart) * 27e6));
      for (uint16_t pid : pcr_pids) packets.AdaptationOnly(pid, true, pcr);
      for (const Filler& f : fillers) {
        const long n = std::lround((tick + 1) * kPcrInterval * f.per_second) - std::lround(tick * kPcrInterval * f.per_second);
        for (long i = 0; i < n; i++) packets.AdaptationOnly(f.pid, false, 0);
      }
      tick++;
      continue;
    }
    const Carousel& c = carousels[static_cast<size_t>(d.carousel)];
    const std::vector<Bytes>& burst = c.bursts[d.burst];
    if (c.pes) {
      for (const Bytes& p : burst) {
        if (c.pts_delay > 0) {
          Bytes copy = p;
          SetPts(&copy, static_cast<uint64_t>(std::llround((d.t + kClockStart + c.pts_delay) * 90000)));
          packets.Pes(c.pid, copy);
        } else {
          packets.Pes(c.pid, p);
        }
        pes++;
      }
      continue;
    }
    if (c.pid == 0x0014) {
      std::vector<Bytes> timed;
      for (const Bytes& s : burst) timed.push_back(TimeSection(s, network.start + static_cast<JstTime>(d.t)));
      std::vector<const Bytes*> ptrs;
      for (const Bytes& s : timed) ptrs.push_back(&s);
      packets.Sections(c.pid, ptrs);
    } else {
      std::vector<const Bytes*> ptrs;
      for (const Bytes& s : burst) ptrs.push_back(&s);
      packets.Sections(c.pid, ptrs);
    }
    sections += burst.size();
  }
  if (summary) {
    summary->file = ts.file;
    summary->packets = packets.packets();
    summary->sections = sections;
    summary->pes_packets = pes;
    summary->seconds = duration;
  }
  return true;
}

std::string ChannelMapText(const Network& network) {
  std::string text = "# The simulated front end's channel map, written by tsgen.\n";
  for (const TransportStream& ts : network.streams) {
    const char* system = ts.system == System::kTerrestrial ? "terrestrial" : ts.system == System::kBs ? "BS" : "CS";
    const uint32_t khz = ts.system == System::kTerrestrial ? ts.frequency_khz : ts.frequency_khz - 10678000;
    char buf[512];
    std::snprintf(buf, sizeof buf, "\n[%s]\nfrequency = %u\nsystem = %s\nfile = %s\nlevel = %g\ncn = %g\n",
                  ts.label.c_str(), khz, system, ts.file.c_str(), ts.level, ts.cn);
    text += buf;
  }
  return text;
}

bool Generate(const Network& network, const std::string& folder, std::string* error,
              std::vector<StreamSummary>* summaries) {
  std::vector<std::vector<uint8_t>> streams(network.streams.size());
  std::vector<StreamSummary> sums(network.streams.size());
  for (size_t i = 0; i < network.streams.size(); i++)
    if (!WriteStream(network, network.streams[i], &streams[i], error, &sums[i])) return false;
  if (!MakeFolder(folder)) {
    *error = "cannot make the folder " + folder;
    return false;
  }
  for (size_t i = 0; i < network.streams.size(); i++) {
    const std::string path = folder + "/" + network.streams[i].file;
    if (!plat::WriteFileAtomic(path, streams[i].data(), streams[i].size())) {
      *error = "cannot write " + path;
      return false;
    }
    std::vector<uint8_t>().swap(streams[i]);
  }
  const std::string map = ChannelMapText(network);
  if (!plat::WriteFileAtomic(folder + "/" + network.map, map.data(), map.size())) {
    *error = "cannot write " + folder + "/" + network.map;
    return false;
  }
  if (summaries) *summaries = sums;
  return true;
}

}  // namespace tsgen
