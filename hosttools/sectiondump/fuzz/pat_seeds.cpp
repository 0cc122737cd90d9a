// Seeds of the PAT-following target: the watched PIDs (count byte, two bytes each), then a PAT
// section or a packet of PID 0 (whole sections, two in one packet, one going on past its end).
#include <string>
#include <vector>

#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pat(std::initializer_list<uint16_t> programs_and_pids) {
  Bytes body;
  for (uint16_t v : programs_and_pids) {
    body.push_back(static_cast<uint8_t>(v >> 8));
    body.push_back(static_cast<uint8_t>(v));
  }
  return tvtest::LongSection(0x00, 0x40D0, 3, 0, 0, body);
}

// One packet of PID 0 whose payload is `sections` from its first byte (pointer field 0).
Bytes Packet(const Bytes& sections) {
  Bytes p = {0x47, 0x40, 0x00, 0x10, 0x00};
  p.insert(p.end(), sections.begin(), sections.end());
  p.resize(188, 0xFF);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const Bytes pat = Pat({0x0000, 0xE010, 0x008D, 0xE101, 0x008E, 0xE201});
  const Bytes watched = {0x01, 0x01, 0x02, 0x01};  // 0x0101, 0x0201 (the count is the kind byte)
  bool ok = tvtest::WriteSeed(dir + "/section", 0, pat);
  ok &= tvtest::WriteSeed(dir + "/packet", 2, tvtest::Cat({watched, Packet(pat)}));
  ok &= tvtest::WriteSeed(dir + "/two-sections", 2, tvtest::Cat({watched, Packet(tvtest::Cat({pat, pat}))}));
  Bytes many;
  for (uint16_t program = 1; program <= 45; program++) {
    many.push_back(0);
    many.push_back(static_cast<uint8_t>(program));
    many.push_back(0xE1);
    many.push_back(static_cast<uint8_t>(program));
  }
  ok &= tvtest::WriteSeed(dir + "/past-the-packet", 0, Packet(tvtest::LongSection(0x00, 1, 0, 0, 0, many)));
  return ok ? 0 : 1;
}
