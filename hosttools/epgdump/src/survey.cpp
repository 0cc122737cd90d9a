// The first look at a stream, before it plays: its network (from the NIT, else from the EIT's
// original network), its own transport stream (from the PAT), the EIT sections it carries by table
// and service, and the earliest event start. Sections are taken by the demultiplexer's rules
// (continuity, length, CRC), and what those rules refuse is counted here: the tool reports it.
#include <algorithm>
#include <cstring>
#include <memory>

#include "epgdump.h"
#include "platform/crc.h"
#include "platform/files.h"

namespace epgdump {

namespace {

using Bytes = std::vector<uint8_t>;

// One PID's section being assembled.
struct Assembly {
  bool has_cc = false;
  uint8_t cc = 0;
  uint8_t last[188];
  bool active = false;
  Bytes buf;
};

class SectionReader {
 public:
  SectionReader(Damage* damage, Survey* survey) : damage_(damage), survey_(survey) {}

  void Packet(const uint8_t* p) {
    const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    Assembly* a = pid == 0x0000 ? &pat_ : pid == 0x0010 ? &nit_ : pid == 0x0012 ? &eit_ : nullptr;
    if (!a) return;
    if (p[1] & 0x80) {  // transport error indicator
      damage_->transport++;
      Drop(*a);
      return;
    }
    const unsigned afc = (p[3] >> 4) & 3, cc = p[3] & 0x0F;
    size_t off = 4;
    bool discontinuity = false;
    if (afc & 2) {
      off = 5u + p[4];
      if (off > 188) {
        damage_->length++;
        Drop(*a);
        return;
      }
      discontinuity = p[4] > 0 && (p[5] & 0x80);
    }
    if (!(afc & 1)) return;  // no payload: the counter does not move
    if (a->has_cc && !discontinuity) {
      if (cc == a->cc && std::memcmp(p, a->last, sizeof a->last) == 0) return;  // sent twice
      if (cc != ((a->cc + 1u) & 0x0F)) {
        if (pid == 0x0012) damage_->continuity++;
        Drop(*a);
      }
    }
    a->has_cc = true;
    a->cc = static_cast<uint8_t>(cc);
    std::memcpy(a->last, p, sizeof a->last);
    if (p[3] & 0xC0) {  // scrambled: the payload is unusable
      Drop(*a);
      return;
    }
    const uint8_t* d = p + off;
    size_t n = 188 - off;
    if (!(p[1] & 0x40)) {
      if (a->active) Append(pid, *a, d, n);
      return;
    }
    if (n == 0) return;
    const size_t pointer = d[0];
    d++;
    n--;
    if (pointer > n) {
      damage_->length++;
      Drop(*a);
      return;
    }
    if (a->active) {
      Append(pid, *a, d, pointer);
      if (a->active) {  // the bytes before the new section did not finish the old one
        damage_->length++;
        Drop(*a);
      }
    }
    d += pointer;
    n -= pointer;
    while (n > 0 && d[0] != 0xFF) {
      a->active = true;
      a->buf.clear();
      const size_t used = Append(pid, *a, d, n);
      if (a->active || used == 0) return;  // continues in the next packets, or refused
      d += used;
      n -= used;
    }
  }

  // The end of the stream: a section still being assembled was cut by it.
  void End() {
    if (eit_.active && !eit_.buf.empty()) damage_->cut++;
  }

 private:
  static void Drop(Assembly& a) {
    a.active = false;
    a.buf.clear();
  }

  // Takes up to n bytes; returns how many it took (0 when the section was refused).
  size_t Append(uint16_t pid, Assembly& a, const uint8_t* d, size_t n) {
    size_t used = 0;
    while (used < n) {
      if (a.buf.size() < 3) {
        a.buf.push_back(d[used++]);
        if (a.buf.size() == 3 && (((a.buf[1] & 0x0Fu) << 8) | a.buf[2]) > 4093) {
          if (pid == 0x0012) damage_->length++;
          Drop(a);
          return 0;
        }
        continue;
      }
      const size_t need = 3 + (((a.buf[1] & 0x0Fu) << 8) | a.buf[2]);
      const size_t take = std::min(need - a.buf.size(), n - used);
      a.buf.insert(a.buf.end(), d + used, d + used + take);
      used += take;
      if (a.buf.size() == need) break;
    }
    if (a.buf.size() < 3 || a.buf.size() < 3 + (((a.buf[1] & 0x0Fu) << 8) | a.buf[2])) return used;
    if ((a.buf[1] & 0x80) && (a.buf.size() < 8 || plat::Crc32Mpeg2(a.buf.data(), a.buf.size()) != 0)) {
      if (pid == 0x0012) damage_->crc++;
    } else {
      Take(pid, a.buf);
    }
    Drop(a);
    return used;
  }

  void Take(uint16_t pid, const Bytes& s) {
    if (pid == 0x0000 && s[0] == 0x00 && s.size() >= 12) {
      if (survey_->tsid < 0) survey_->tsid = s[3] << 8 | s[4];
    } else if (pid == 0x0010 && s[0] == 0x40 && s.size() >= 12) {
      if (survey_->nit_network_id < 0) survey_->nit_network_id = s[3] << 8 | s[4];
    } else if (pid == 0x0012) {
      TakeEit(survey_, s.data(), s.size());
    }
  }

  Damage* damage_;
  Survey* survey_;
  Assembly pat_, nit_, eit_;
};

}  // namespace

void TakeEit(Survey* survey, const uint8_t* s, size_t size) {
  if (size < 18 || s[0] < 0x4E || s[0] > 0x6F) return;
  const uint16_t sid = static_cast<uint16_t>(s[3] << 8 | s[4]);
  const uint16_t tsid = static_cast<uint16_t>(s[8] << 8 | s[9]);
  const uint16_t onid = static_cast<uint16_t>(s[10] << 8 | s[11]);
  const bool other = s[0] == 0x4F || s[0] >= 0x60;
  const bool pf = s[0] == 0x4E || s[0] == 0x4F;
  survey->eit_sections++;
  if (survey->eit_network_id < 0 && !other) survey->eit_network_id = onid;
  if (survey->eit_network_id < 0 && other) survey->other_network_id = onid;
  std::set<ServiceKey>& into = other ? (pf ? survey->pf_other : survey->schedule_other)
                                     : (pf ? survey->pf : survey->schedule);
  into.insert({tsid, sid});
  if (!other && survey->eit_tsid < 0) survey->eit_tsid = tsid;
  for (size_t at = 14; at + 12 <= size - 4;) {
    const uint8_t* start = s + at + 2;
    // An event without a start time (all ones) does not date the stream.
    if (!(start[0] == 0xFF && start[1] == 0xFF) &&
        (survey->earliest.empty() || std::memcmp(start, survey->earliest.data(), 5) < 0))
      survey->earliest.assign(start, start + 5);
    at += 12u + (((s[at + 10] & 0x0F) << 8) | s[at + 11]);
  }
}

Survey SurveyInput(plat::BlockReader& in, Damage* damage) {
  Survey survey;
  SectionReader reader(damage, &survey);
  // A window over the input: a packet and the sync byte after it are looked at together, so at
  // least 189 bytes past the position are in it unless the input ended.
  // Small enough to stay in the processor's cache between the read and the look; every page of it
  // costs the run a page fault the first time it is read into, so no bigger than that.
  constexpr size_t kBlock = size_t(64) << 10, kLook = 189;
  std::unique_ptr<uint8_t[]> window(new uint8_t[kBlock]);
  uint8_t* const ts = window.get();
  size_t size = 0, at = 0;
  bool end = false;
  auto ahead = [&] {
    if (end || size - at >= kLook) return;
    std::memmove(ts, ts + at, size - at);
    size -= at;
    at = 0;
    const size_t want = kBlock - size;
    const size_t got = in.Read(ts + size, want);
    size += got;
    end = got < want;
  };
  for (;;) {
    ahead();
    if (at + 188 > size) break;
    if (ts[at] != 0x47) {
      // Lost sync: the next sync byte with another 188 bytes on (or the end) is the next packet.
      damage->sync++;
      at++;
      for (;;) {
        ahead();
        if (at >= size || (ts[at] == 0x47 && (at + 188 >= size || ts[at + 188] == 0x47))) break;
        at++;
      }
      continue;
    }
    reader.Packet(ts + at);
    at += 188;
  }
  if (at < size) damage->sync++;  // a packet cut by the end of the file
  reader.End();
  return survey;
}

int NetworkOfId(int network_id) {
  if (network_id < 0) return -1;
  if (network_id == 0x0004) return kBs;
  // The communication-satellite networks (ARIB TR-B15): ids below 0x0010 other than BS.
  if (network_id > 0 && network_id < 0x0010) return kCs;
  return kTerrestrial;
}

}  // namespace epgdump
