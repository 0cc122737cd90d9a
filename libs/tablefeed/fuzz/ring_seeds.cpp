// Seeds of the filter-buffer target: 8 bytes of write pointers, occupancy and flags, then the
// buffer content: real sections (PAT, PMT, EIT shapes) laid as the hardware writes them, and the
// section-list form (flag 1) that the target lays out itself.
#include <string>
#include <vector>

#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sections one after another, each padded to 16 bytes as the hardware stores them.
Bytes Laid(std::initializer_list<Bytes> sections) {
  Bytes out;
  for (const Bytes& s : sections) {
    out.insert(out.end(), s.begin(), s.end());
    out.resize((out.size() + 15) / 16 * 16, 0xFF);
  }
  return out;
}

Bytes Control(uint16_t w1, uint16_t w2, uint8_t occupancy, uint8_t flags) {
  return {uint8_t(w1), uint8_t(w1 >> 8), uint8_t(w2), uint8_t(w2 >> 8), occupancy, flags, 0, 0};
}

// The control bytes, then the content (WriteSeed takes the first byte apart).
bool Seed(const std::string& path, const Bytes& control, const Bytes& content) {
  return tvtest::WriteSeed(path, control[0], tvtest::Cat({Bytes(control.begin() + 1, control.end()), content}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const Bytes pat = tvtest::LongSection(0x00, 0x7FE0, 1, 0, 0, {0x04, 0x08, 0xE1, 0xF0});
  const Bytes pmt = tvtest::LongSection(0x02, 0x0408, 2, 0, 0,
                                        {0xE1, 0x00, 0xF0, 0x00, 0x02, 0xE1, 0x11, 0xF0, 0x00, 0x0F, 0xE1, 0x12, 0xF0, 0x00});
  const Bytes eit = tvtest::LongSection(0x4E, 0x0408, 3, 0, 1,
                                        tvtest::Cat({{0x7F, 0xE0, 0x00, 0x04, 0x00, 0x4E},
                                                     {0x00, 0x01, 0xE4, 0x8A, 0x12, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00}}));
  const Bytes ring = Laid({pat, pmt, eit});
  const uint16_t units = static_cast<uint16_t>(ring.size() / 16);
  // Write pointers around the sections' end (the target subtracts 128 from them), one that has
  // run round the ring, and section lengths and bodies for the target to lay out (flags 1 and 2).
  const Bytes laid = tvtest::Cat({{0x00, 0x20}, pmt, {0x01, 0x10}, eit});
  bool ok = true;
  ok &= Seed(dir + "/ring_sections", Control(128 + units, 128 + units, 2, 0), ring);
  ok &= Seed(dir + "/ring_wrapped", Control(128 + 250, 128 + 3, 1, 0), ring);
  ok &= Seed(dir + "/laid_by_target", Control(0, 0, 3, 3), laid);
  return ok ? 0 : 1;
}
