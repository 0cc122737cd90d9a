// Fuzz target: whatever a PAT section or a packet of the PAT's PID holds, following the PAT reads
// inside its bytes and names PIDs only from whole program entries. The first byte gives the number
// of watched PIDs (0-7), two bytes each follow; the rest is read as a section and, when it is 188
// bytes, as a packet.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "pat_follow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t count = data[0] & 7;
  if (size < 1 + 2 * count) return 0;
  std::set<uint16_t> watched;
  for (size_t i = 0; i < count; i++) watched.insert(static_cast<uint16_t>(((data[1 + 2 * i] << 8) | data[2 + 2 * i]) & 0x1FFF));
  const size_t at = 1 + 2 * count;
  const std::vector<uint8_t> rest(data + at, data + size);  // exactly its size: a read past it is caught
  const std::vector<uint16_t> pids = sectiondump::PmtPidsOfPat(rest.data(), rest.size());
  if (!pids.empty() && (rest.size() < 16 || pids.size() > (rest.size() - 12) / 4)) std::abort();
  for (uint16_t pid : pids)
    if (pid > 0x1FFF) std::abort();
  const bool nothing_new = sectiondump::PatPacketNamesNothingNew(rest.data(), rest.size(), watched);
  if (nothing_new && rest.size() != 188) std::abort();
  // A packet that names nothing new with some PIDs watched names nothing new with more watched.
  if (nothing_new) {
    std::set<uint16_t> more = watched;
    for (uint16_t pid : pids) more.insert(pid);
    if (!sectiondump::PatPacketNamesNothingNew(rest.data(), rest.size(), more)) std::abort();
  }
  return 0;
}
