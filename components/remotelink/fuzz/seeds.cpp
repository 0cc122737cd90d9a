// Writes the seeds of the CEC message fuzz target: report sequences as the simulated CEC line
// gives them (a discovery, a vendor search, OSD strings, vendor commands), one file each.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/cec_line.h"

namespace {

using Reports = std::vector<sim::CecReport>;

// Builds a report by hand, with `bytes` starting at the header position, for types that carry no
// CEC message: 0x70 ping results and 0x75 vendor-id replies.
sim::CecReport Raw(uint8_t type, std::vector<uint8_t> bytes) {
  // Zeroing matters: byte 2, the length, is never set here, and short payloads leave the tail at
  // zero.
  sim::CecReport r{};
  r[0] = type;
  r[1] = 0xF0;
  // Bytes that would run past the report's end are dropped.
  for (size_t i = 0; i < bytes.size() && i + 3 < r.size(); i++) r[3 + i] = bytes[i];
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using sim::CecLine;
  // Ping masks must agree with the messages after them: {0x00, 0x09} has bits 0 and 3 set, so LA 1
  // and 4, the two initiators that follow.
  const struct {
    const char* name;
    Reports reports;
  } seeds[] = {
      {"discovery",
       {Raw(0x70, {0x00, 0x09}), CecLine::Message(4, 15, {0x84, 0x10, 0x00, 4}), CecLine::Message(4, 0, {0x47, 'D', 'i', 's', 'c'}),
        CecLine::Message(1, 15, {0x84, 0x21, 0x00, 1}), CecLine::Message(1, 0, {0x00, 0x46, 0x00}), Raw(0x70, {0x00, 0x00})}},
      {"vendor",
       {Raw(0x70, {0x00, 0x88}), CecLine::Message(4, 15, {0x84, 0x10, 0x00, 4}), CecLine::Message(8, 15, {0x84, 0x20, 0x00, 4}),
        CecLine::Message(8, 0, {0x47, 'X'}), Raw(0x75, {4, 0x00, 0x80, 0x45}), Raw(0x75, {8, 0x00, 0x80, 0x45}), Raw(0x75, {15})}},
      {"osd",
       {CecLine::Message(4, 0, {0x64, 0x40, 'H', 'i'}), CecLine::Message(4, 0, {0x64, 0x80}), CecLine::Message(4, 0, {0x64, 0x00}),
        CecLine::Message(5, 0, {0x91}), CecLine::Message(5, 0, {0x32, 'j', 'p', 'n'})}},
      {"notify",
       {CecLine::Message(4, 0, {0x04}), CecLine::Message(4, 15, {0x82, 0x10, 0x00}), CecLine::Message(9, 0, {0x0F}),
        CecLine::Message(9, 0, {0x0A, 0x01}), CecLine::Message(3, 0, {0x07, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
        CecLine::Message(4, 0, {0x36})}},
      {"vendor-commands",
       {CecLine::Message(4, 0, {0xA0, 0x00, 0x80, 0x45, 1, 2, 3}), CecLine::Message(4, 0, {0x89, 9, 8, 7}),
        CecLine::Message(4, 0, {0x8A, 0x41}), CecLine::Message(4, 0, {0x8B}), CecLine::Message(4, 0, {0x87, 0, 0, 0x39}),
        CecLine::Message(4, 0, {0x90, 1})}},
  };
  for (const auto& seed : seeds) {
    // The folder must already exist, since ofstream creates only the file.
    std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
    // Reports go out back to back without a separator, because the target cuts its input by size
    // alone.
    for (const sim::CecReport& r : seed.reports) out.write(reinterpret_cast<const char*>(r.data()), std::streamsize(r.size()));
    // A failed open is caught here too, as it leaves the stream in a failed state.
    if (!out) return 1;
  }
  return 0;
}
