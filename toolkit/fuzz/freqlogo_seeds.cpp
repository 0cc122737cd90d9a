// Writes the seeds of the frequency-list and logo fuzz target into the folder given: announcements
// of both kinds as the base library's analysis lays them out, a frequency-list module, a stored
// list and a logo module, each behind its selector byte.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ttk_freqlogo_fakes.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Seed(const std::string& folder, const std::string& name, uint8_t selector, const Bytes& data) {
  Bytes bytes{selector};
  bytes.insert(bytes.end(), data.begin(), data.end());
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  return std::fclose(f) == 0;
}

// A frequency-list module of area 23 (0x57): one network moving from channel 20 to 30.
Bytes ListModule() {
  Bytes body = {9, 0xF0, 0x01, 0x7F, 0xE1, 0x7F, 0xE1, 5, 0x01, 0x23, 0xF0, 1, 0xDA, 0x3C, 9, 0x00, 0x01,
                1,  2,    3,    4,    5,    6,    0,    0, 0xFF, 7,    20,   1,    30,   2,    0x00, 0x00, 0x00};
  Bytes out = {0x57, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  const flfake::AnnouncementPlan lists = {
      0xFF, 0xF8, 0x7FE2, 0x7FE0, 0x0418, 0x40,
      {{3, 1, 2, {{0x42, 700, {{0x57, 1000, flfake::ControlDescriptor(4)}, {0x58, 900, flfake::ControlDescriptor(2)}}}}}}};
  const flfake::AnnouncementPlan logos = {
      0xFF, 0xFE, 0x4010, 4, 0x0929, 0x50,
      {{1, 6, 7, {{0x77, 300, {{1, 4096, flfake::NameDescriptor("LOGO")}, {2, 4096, flfake::NameDescriptor("X")}}}}}}};
  AribFrequencyList stored{};
  stored.area_code = 0x57;
  stored.entry_num = 2;
  stored.entries[0].change_type = 4;
  stored.entries[0].start_date = AribDateTime{2000, 1, 1, 6, 0, 0, 0};
  stored.entries[1].change_type = 2;
  stored.entries[1].start_date = AribDateTime{2030, 1, 1, 2, 0, 0, 0};
  stored.entries[1].old_phy_ch = 20;
  stored.entries[1].new_phy_ch = 30;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(&stored);
  const Bytes logo = {0x05, 1, 2, 3, 4, 5, 6, 7};
  bool ok = Seed(folder, "lists", 0, flfake::Analysis(lists)) && Seed(folder, "logos", 1, flfake::Analysis(logos)) &&
            Seed(folder, "module", 2, ListModule()) && Seed(folder, "stored", 3, Bytes(s, s + sizeof stored)) &&
            Seed(folder, "logo", 4, logo);
  return ok ? 0 : 1;
}
