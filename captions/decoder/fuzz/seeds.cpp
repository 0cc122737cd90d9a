// Writes the seeds of the caption decoder's fuzz target into <dir>: from each shared caption
// capture its first management data, statements and DRCS-bearing groups, each wrapped into a
// caption PES with a time stamp, and one superimposed-text PES. Without the fixtures folder only
// the built ones are written.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/crc.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Save(const std::string& dir, const std::string& name, const Bytes& body) {
  if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
  }
}

Bytes Pes(uint8_t stream_id, uint8_t identifier, const Bytes& group, bool pts) {
  Bytes header = {0x80, static_cast<uint8_t>(pts ? 0x80 : 0x00), static_cast<uint8_t>(pts ? 5 : 0)};
  if (pts) header.insert(header.end(), {0x21, 0x00, 0x01, 0x00, 0x01});
  if (stream_id == 0xBF) header.clear();
  Bytes p = {0, 0, 1, stream_id, 0, 0};
  const size_t length = header.size() + 3 + group.size();
  p[4] = static_cast<uint8_t>(length >> 8);
  p[5] = static_cast<uint8_t>(length);
  p.insert(p.end(), header.begin(), header.end());
  p.insert(p.end(), {identifier, 0xFF, 0xF0});
  p.insert(p.end(), group.begin(), group.end());
  return p;
}

Bytes Group(uint8_t id, const Bytes& data) {
  Bytes g = {static_cast<uint8_t>(id << 2), 0, 0, static_cast<uint8_t>(data.size() >> 8),
             static_cast<uint8_t>(data.size())};
  g.insert(g.end(), data.begin(), data.end());
  const uint16_t crc = plat::Crc16Ccitt(g.data(), g.size());
  g.push_back(static_cast<uint8_t>(crc >> 8));
  g.push_back(static_cast<uint8_t>(crc));
  return g;
}

Bytes ReadAll(const std::string& path) {
  Bytes out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return out;
}

const char* const kStreams[] = {"ace_of_diamond_subs_pid276", "aibou", "aijin", "chibi_maruko_chan",
                                "chibi_maruko_chan_11May2014", "detective_conan_846", "dragonball-61",
                                "gaki_defence_force", "maho_koukou", "one_piss", "pokemon-2023",
                                "samurai_flamenco_13", "sangatsu-no-lion-4", "toriko_subs"};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  // Superimposed text with an STM of 12:34:56.789 and a statement of CS, a CSI and text.
  Save(dir, "superimpose_stm",
       Pes(0xBF, 0x81, Group(0x01, {0x40, 0x12, 0x34, 0x56, 0x78, 0x90, 0x00, 0x00, 0x0E, 0x1F, 0x20, 0x00, 0x00,
                                    0x09, 0x0C, 0x9B, '7', ' ', 'S', 0x1C, 0x41, 0x41, 0xA4}),
           false));
  for (const char* name : kStreams) {
    const Bytes es = ReadAll(std::string(CC_FIXTURES_DIR) + "/johnoneil-arib/" + name + ".es");
    size_t at = 0;
    int management = 0, statements = 0, drcs = 0;
    while (at + 3 <= es.size()) {
      const size_t group_at = at + 3 + (es[at + 2] & 0x0F);
      if (group_at + 5 > es.size()) break;
      const size_t size = 5u + ((es[group_at + 3] << 8) | es[group_at + 4]) + 2u;
      if (group_at + size > es.size()) break;
      const Bytes group(es.begin() + static_cast<long>(group_at), es.begin() + static_cast<long>(group_at + size));
      at = group_at + size;
      const bool is_management = ((group[0] >> 2) & 0x0F) == 0;
      // A DRCS data unit (0x30) somewhere in the group.
      bool has_drcs = false;
      for (size_t i = 5; i + 1 < group.size(); i++) has_drcs |= group[i] == 0x1F && group[i + 1] == 0x30;
      std::string kind;
      if (is_management && management < 1) kind = "management", management++;
      else if (!is_management && has_drcs && drcs < 2) kind = "drcs" + std::to_string(drcs++);
      else if (!is_management && !has_drcs && statements < 4) kind = "statement" + std::to_string(statements++);
      if (!kind.empty()) Save(dir, std::string(name) + "_" + kind, Pes(0xBD, 0x80, group, true));
    }
  }
  return 0;
}
