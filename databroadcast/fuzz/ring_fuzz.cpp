// Fuzz target of the host's section path: sections (each a 2-byte length and its bytes; a length
// of 0 resets the ring as a tune start does) go through the arrival's checks into the ring, are
// announced and read back as the engine's task reads them. Every section read must be one that was
// fed, whole, with a good CRC when it has the syntax indicator; nothing is read twice and the ring
// ends empty.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dbhost_internal.h"
#include "dsmcc_peer.h"
#include "platform/crc.h"

namespace {

struct Feed {
  const uint8_t* data;
  size_t size, at;
  bool reset;  // a zero length ends this arrival and resets the ring
};

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

int Fetch(void* context, int, uint8_t* buffer, uint32_t capacity, uint32_t* size, uint32_t* crc) {
  Feed& f = *static_cast<Feed*>(context);
  if (f.size - f.at < 2) return 1;
  size_t length = Be16(f.data + f.at);
  f.at += 2;
  if (length == 0) {
    f.reset = true;
    return 1;
  }
  if (length > f.size - f.at) length = f.size - f.at;
  const size_t copied = length < capacity ? length : capacity;
  *crc = plat::Crc32Mpeg2Copy(buffer, f.data + f.at, copied);
  *size = static_cast<uint32_t>(copied);
  f.at += length;
  return 0;
}

struct Announced {
  int32_t slot;
  uint32_t handle;
  int32_t length;
};
std::vector<Announced>* g_announced;
int Announce(int32_t slot, uint32_t handle, int32_t length) {
  g_announced->push_back({slot, handle, length});
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<Announced> announced;
  g_announced = &announced;
  static std::vector<uint8_t> buffer(PEER_SECTION_MAX + 16);
  PeerQueInit();
  Feed feed = {data, size, 0, false};
  while (feed.at < size) {
    feed.reset = false;
    const size_t before = feed.at;
    dbhost::ArriveSections(-1, Fetch, &feed);
    if (feed.reset) PeerQueInit();
    announced.clear();
    dbhost::AnnounceReady(Announce);
    for (const Announced& a : announced) {
      uint32_t pid = 0;
      int32_t length = -1;
      const int r = DsmccPeer_FilterRead(a.slot, a.handle, a.length, &pid, buffer.data(), PEER_SECTION_MAX, &length);
      if (r != 0 || length != a.length || length < 3 || length > PEER_SECTION_MAX) __builtin_trap();
      const uint32_t whole = ((buffer[1] & 0x0Fu) << 8 | buffer[2]) + 3;
      if (whole != static_cast<uint32_t>(length) || buffer[0] < 0x3B || buffer[0] > 0x3D) __builtin_trap();
      // A section whose CRC is spoilt never reaches the engine.
      if ((buffer[1] & 0x80) && plat::Crc32Mpeg2(buffer.data(), whole) != 0) __builtin_trap();
    }
    // A second announcement finds nothing: each section went once.
    announced.clear();
    dbhost::AnnounceReady(Announce);
    if (!announced.empty()) __builtin_trap();
    const dbhost::RingCounters n = dbhost::RingSnapshot();
    if (n.in != n.out) __builtin_trap();
    if (feed.at == before) break;
  }
  return 0;
}
