// Writes the seeds of the section fuzz target into the folder given: control bytes {table id, table
// type choice, block size choice} followed by sections laid out as the filters deliver them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/crc.h"
#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Section(uint8_t tid, uint16_t ext, uint8_t version, uint8_t number, uint8_t last, const Bytes& body) {
  return tvtest::LongSection(tid, ext, version, number, last, body);
}

// In 16-byte slots, as a cycle-mode buffer holds them, then the next section's table id.
Bytes Slotted(const std::vector<Bytes>& sections, uint8_t tid) {
  Bytes out;
  for (const Bytes& s : sections) {
    out.insert(out.end(), s.begin(), s.end());
    out.resize((out.size() + 15) / 16 * 16, 0xFF);
  }
  out.push_back(tid);
  return out;
}

bool Write(const std::string& path, const Bytes& control, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(control.data(), 1, control.size(), f);
  std::fwrite(data.data(), 1, data.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  Bytes body(20), body2(24);
  for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<uint8_t>(i);
  for (size_t i = 0; i < body2.size(); i++) body2[i] = static_cast<uint8_t>(i + 5);
  std::vector<Bytes> pat = {Section(0x00, 1, 3, 0, 1, body), Section(0x00, 1, 3, 1, 1, body2)};
  std::vector<Bytes> nit;
  for (uint8_t i = 0; i < 3; i++) nit.push_back(Section(0x40, 4, 1, i, 2, Bytes(300, i)));
  Bytes tot = {0x73, 0x70, 0x0B, 0xDA, 0x5B, 0x19, 0x25, 0x00, 0xF0, 0x00};
  const uint32_t crc = plat::Crc32Mpeg2(tot.data(), tot.size());
  for (int shift = 24; shift >= 0; shift -= 8) tot.push_back(static_cast<uint8_t>(crc >> shift));
  // An EIT schedule section: header to segment_last_section_number and last_table_id, then two
  // events, the first with a content descriptor.
  Bytes eit_body = {0x7F, 0xE0, 0x7F, 0xE0, 0x07, 0x51};
  const Bytes events = {0x01, 0x01, 0xDC, 0xCD, 0x06, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x04, 0x54, 0x02, 0x24, 0xFF,
                        0x01, 0x02, 0xDC, 0xCD, 0x07, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00};
  eit_body.insert(eit_body.end(), events.begin(), events.end());
  std::vector<Bytes> eit = {Section(0x50, 0x0400, 1, 0, 0x08, eit_body), Section(0x50, 0x0400, 1, 1, 0x08, eit_body)};
  bool ok = Write(dir + "/eit_sections", {0x50, 6, 3}, Slotted(eit, 0x50)) &&
            Write(dir + "/pat_block", {0x00, 0, 1}, Slotted(pat, 0x00)) &&
            Write(dir + "/nit_sections", {0x40, 1, 5}, Slotted(nit, 0x40)) && Write(dir + "/tot", {0x73, 2, 0}, tot);
  return ok ? 0 : 1;
}
