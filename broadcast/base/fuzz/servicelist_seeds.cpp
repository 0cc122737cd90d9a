// Seeds of the service-list target: lists of a few real-looking records (names, channels, ids),
// stored whole with every file intact, with one copy spoilt, and with files missing.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corv_base.h"
#include "tvtest/section.h"

namespace {

// Packs n records back to back in their stored form. The ids and channels step with i, so record 0
// has service 0x0400 on channel 13 and record 1 has 0x0401 on 14.
std::vector<uint8_t> Records(int n) {
  std::vector<uint8_t> out(size_t(n) * ARIB_SERVICE_RECORD_SIZE);
  for (int i = 0; i < n; i++) {
    ServiceListInfo s;
    // Clears the unset fields and the unused ends of the names, so no indeterminate bytes reach
    // the seed.
    std::memset(&s, 0, sizeof s);
    s.ts_id = static_cast<uint16_t>(0x7FE0 + i);
    s.network_id = 0x7FE0;
    s.netnamelen = 3;
    std::memcpy(s.network_name, "NHK", 3);
    s.chan_physical_num = static_cast<uint8_t>(13 + i);
    s.frequency = static_cast<uint16_t>(0x1234 + i);
    s.remote_control_key_id = static_cast<uint8_t>(i + 1);
    s.service_id = static_cast<uint16_t>(0x0400 + i);
    s.service_type = 1;
    s.servicenamelen = 4;
    std::memcpy(s.service_name, "SVC1", 4);
    s.original_network_id = 0x7FE0;
    s.chan_3digit_num = static_cast<uint16_t>(11 + i);
    s.area_code = 0x0ABC;
    Arib_ServiceListInfoPack(&s, &out[size_t(i) * ARIB_SERVICE_RECORD_SIZE]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = true;
  for (int n : {1, 4, 16}) {
    // The target takes the capacity as the first byte % 16 + 1, hence n - 1: 15 gives 16 records.
    // The dimension bytes 16 and 48 follow.
    const std::vector<uint8_t> body = tvtest::Cat({{static_cast<uint8_t>(n - 1), 16, 48}, Records(n)});
    ok &= tvtest::WriteSeed(dir + "/intact_" + std::to_string(n), 0x0F, body);
    // Bit 0 is clear, so list00 is stored without its CRC trailer while the other three files keep
    // theirs.
    ok &= tvtest::WriteSeed(dir + "/first_raw_" + std::to_string(n), 0x0E, body);
    ok &= tvtest::WriteSeed(dir + "/info_missing_" + std::to_string(n), 0x3F, body);
  }
  // Bits 4 and 5 leave out both list copies; bits 2 and 3 store both dimension files with their
  // trailers.
  ok &= tvtest::WriteSeed(dir + "/lists_missing", 0x3C, tvtest::Cat({{3, 4, 8}, Records(4)}));
  // Capacity 7 + 1 = 8, but only four records are stored.
  ok &= tvtest::WriteSeed(dir + "/other_size", 0x0F, tvtest::Cat({{7, 16, 48}, Records(4)}));
  return ok ? 0 : 1;
}
