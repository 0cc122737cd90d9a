// Fuzz target of the stored terrestrial service list: its two copies of the records and two copies
// of the dimensions under /etc/arib, as a power cut or a bad flash may leave them. Input: a flags
// byte (bits 0-3: list00, list01, info00, info01 stored with their CRC trailer, else as raw bytes;
// bits 4-7: that file missing), the list's capacity in records (1 to 16), the two dimension bytes,
// then the records. list01 holds the records with the last byte turned, so the copy loaded shows.
// After the load the list holds the records of one stored copy, or is empty with no dimensions.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corv_base.h"
#include "platform/paths.h"
#include "tvtest/fuzz_scratch.h"

namespace {

const char* const kFiles[] = {"/etc/arib/allchannelservicelist00", "/etc/arib/allchannelservicelist01",
                              "/etc/arib/servicelistinfo00", "/etc/arib/servicelistinfo01"};
void MakeRoot() {
  static const bool made = [] {
    const std::string& root = tvtest::FuzzScratch("servicelistfuzz", true);
    return mkdir((root + "/etc").c_str(), 0755) == 0 && mkdir((root + "/etc/arib").c_str(), 0755) == 0;
  }();
  if (!made) std::abort();
}

// A file as the set stores it (the bytes, then their CRC trailer), or the raw bytes. Written in
// place: the writer's replace-by-rename is not what is fuzzed here.
bool Store(const char* name, const std::vector<uint8_t>& bytes, bool with_crc) {
  if (!with_crc) return tvtest::PutFile(plat::Path(name), bytes.data(), bytes.size());
  uint32_t key = 0;
  if (bytes.empty() || AribCreateCrcKey(&key, bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) return false;
  std::vector<uint8_t> file = bytes;
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(key >> shift));
  return tvtest::PutFile(plat::Path(name), file);
}

// The records as they would be stored.
std::vector<uint8_t> Packed(const std::vector<ServiceListInfo>& records) {
  std::vector<uint8_t> out(records.size() * ARIB_SERVICE_RECORD_SIZE);
  for (size_t i = 0; i < records.size(); i++) Arib_ServiceListInfoPack(&records[i], &out[i * ARIB_SERVICE_RECORD_SIZE]);
  return out;
}

// The list holds the start of a stored copy (a file longer than the list may still carry a
// trailer that matches right after the records).
bool Holds(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& stored) {
  return packed.size() <= stored.size() && std::memcmp(packed.data(), stored.data(), packed.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  MakeRoot();
  const uint8_t flags = data[0];
  const uint16_t count = static_cast<uint16_t>(data[1] % 16 + 1);
  const std::vector<uint8_t> dims(data + 2, data + 4);
  std::vector<uint8_t> list0(data + 4, data + size);
  std::vector<uint8_t> list1 = list0;
  if (!list1.empty()) list1.back() ^= 0xFF;
  const std::vector<uint8_t>* contents[] = {&list0, &list1, &dims, &dims};
  for (int i = 0; i < 4; i++) {
    std::remove(plat::Path(kFiles[i]).c_str());
    if (flags & (0x10 << i)) continue;
    if (!Store(kFiles[i], *contents[i], flags & (1 << i))) return 0;
  }

  std::vector<ServiceListInfo> records(count);
  for (ServiceListInfo& r : records) std::memset(&r, 0x5A, sizeof r);  // what the list held before
  ServiceListGroup group = {count, records.data()};
  gPrePhyChanNo = gPreMxVirChanNo = 0x5A;
  const int r = Chan_Arib_LoadServiceList(&group, 0);

  bool empty = gPrePhyChanNo == 0 && gPreMxVirChanNo == 0;
  for (const ServiceListInfo& s : records) empty = empty && s.service_type == ARIB_SERVICE_UNUSED && s.service_id == 0;
  const std::vector<uint8_t> packed = Packed(records);
  const bool loaded = gPrePhyChanNo == dims[0] && gPreMxVirChanNo == dims[1] && (Holds(packed, list0) || Holds(packed, list1));
  if (r == ARIB_SUCCESS && !loaded && !empty) __builtin_trap();  // a mixture, or stale records kept
  if (r != ARIB_SUCCESS && !empty) __builtin_trap();               // a failed load leaves nothing behind
  return 0;
}
