// Following the PAT: the PMT PIDs of a PAT section, read through the bounded reader, and the test
// that lets a PAT packet naming only watched PIDs go on without ending the feeding batch.
#include "pat_follow.h"

#include "platform/bytes.h"

namespace sectiondump {

namespace {

constexpr size_t kPacket = 188;
constexpr size_t kPatHeader = 8;  // table id .. last section number
constexpr size_t kCrc = 4;

// The length of the section at `section` (its header's length field + 3), or 0 when fewer than
// three bytes are there.
size_t SectionLength(const uint8_t* section, size_t size) {
  if (size < 3) return 0;
  return ((static_cast<size_t>(section[1]) & 0x0F) << 8 | section[2]) + 3;
}

}  // namespace

std::vector<uint16_t> PmtPidsOfPat(const uint8_t* section, size_t size) {
  std::vector<uint16_t> pids;
  const size_t length = SectionLength(section, size);
  if (length < kPatHeader + kCrc || length > size || section[0] != 0x00) return pids;
  plat::ByteReader r(section + kPatHeader, length - kPatHeader - kCrc);
  while (r.remaining() >= 4) {
    const uint16_t program = r.U16();
    const uint16_t pid = r.U16() & 0x1FFF;
    if (program != 0) pids.push_back(pid);
  }
  return pids;
}

bool PatPacketNamesNothingNew(const uint8_t* packet, size_t length, const std::set<uint16_t>& watched) {
  if (length != kPacket || packet[0] != 0x47) return false;
  const bool unit_start = (packet[1] & 0x40) != 0;
  const unsigned control = (packet[3] >> 4) & 3;
  if (!unit_start || control != 1) return false;  // a continuation, or an adaptation field: not looked into
  const uint8_t* d = packet + 4;
  size_t n = kPacket - 4;
  if (d[0] != 0) return false;  // the bytes before the first section end one begun earlier
  d++;
  n--;
  while (n > 0 && d[0] != 0xFF) {
    const size_t section = SectionLength(d, n);
    if (section == 0 || section > n) return false;  // goes on in the next packet
    for (uint16_t pid : PmtPidsOfPat(d, section))
      if (!watched.count(pid)) return false;
    d += section;
    n -= section;
  }
  return true;
}

}  // namespace sectiondump
