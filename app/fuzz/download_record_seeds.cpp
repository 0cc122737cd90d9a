// Seeds of the download fuzz target: announcements as the toolkit hands them on (a few future
// starts out of order, a schedule past its 50 entries, version indicators), with burn states.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corv_ttk_chan.h"

namespace {

AribDateTime At(int year, int month, int day, int hour) {
  return AribDateTime{static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day), 1,
                      static_cast<uint8_t>(hour), 0, 0};
}

// The record is copied as it lies in memory, so the seeds fit only a target built with the same
// struct layout and byte order.
std::vector<uint8_t> Seed(uint8_t mode, uint8_t status, uint8_t kind, uint8_t image, const TTK_SWDownloadInfo& info) {
  std::vector<uint8_t> bytes = {mode, status, kind, image};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&info);
  bytes.insert(bytes.end(), p, p + sizeof info);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::vector<std::vector<uint8_t>> seeds;
  TTK_SWDownloadInfo info;
  // Zeroed whole, padding included, since Seed copies every byte of it.
  std::memset(&info, 0, sizeof info);
  info.schedule_num = 4;
  // The target takes this start as its clock, so the three May starts lie ahead of it.
  info.schedules[0].start = At(2011, 4, 20, 12);
  info.schedules[1].start = At(2011, 5, 3, 2);
  info.schedules[2].start = At(2011, 5, 1, 2);
  info.schedules[3].start = At(2011, 5, 2, 2);
  info.total_size = 3000;
  info.new_version = 257;
  // Image byte 45: bit 0 gives a 3000-byte buffer, bit 1 is clear so the collected size matches,
  // and bit 2 picks /dev/mtd5 (45 >> 3).
  seeds.push_back(Seed(0, 5, 1, 1 | 4 | 40, info));
  info.version_indicator = 1;
  info.target_version = 0x0102;
  // Bit 1 makes the collected module 3001 bytes against a software size of 3000.
  seeds.push_back(Seed(5, 3, 0, 1 | 2, info));
  // Only four entries are filled; the record keeps its earlier fields from seed to seed.
  info.schedule_num = 60;
  seeds.push_back(Seed(6, 6, 2, 1 | 4, info));
  info.schedule_num = 0;
  seeds.push_back(Seed(7, 8, 3, 0, info));
  int n = 0;
  for (const std::vector<uint8_t>& seed : seeds) {
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(seed.data(), 1, seed.size(), f);
    std::fclose(f);
  }
  return 0;
}
