// The host's section path against a memcpy of the same sections: the arrival's checks and its copy
// into the ring (ArriveSections with a fetch that copies from memory taking the CRC in the same pass,
// as the SI library's does),
// the announcement, and the engine's read out of the ring (DsmccPeer_FilterRead) for a carousel's
// worth of 4 KB DDB sections, 64 at a time. The wake-up messages of queue 259 are not part of it
// (the queue is not made here).
#include <cstring>
#include <vector>

#include "carousel.h"
#include "dbhost_internal.h"
#include "dsmcc_peer.h"
#include "platform/crc.h"
#include "tvtest/bench.h"

namespace {

using carousel::Bytes;

struct Feed {
  const std::vector<Bytes>* sections;
  size_t next, end;
};

int FetchFromMemory(void* context, int, uint8_t* buffer, uint32_t capacity, uint32_t* size, uint32_t* crc) {
  Feed& f = *static_cast<Feed*>(context);
  if (f.next == f.end) return 1;
  const Bytes& s = (*f.sections)[f.next++];
  if (s.size() > capacity) return 1;
  *crc = plat::Crc32Mpeg2Copy(buffer, s.data(), s.size());
  *size = static_cast<uint32_t>(s.size());
  return 0;
}

struct Announced {
  int32_t slot[PEER_RING_SLOTS];
  uint32_t handle[PEER_RING_SLOTS];
  int32_t length[PEER_RING_SLOTS];
  int n;
};
Announced g_announced;
int Announce(int32_t slot, uint32_t handle, int32_t length) {
  g_announced.slot[g_announced.n] = slot;
  g_announced.handle[g_announced.n] = handle;
  g_announced.length[g_announced.n++] = length;
  return 0;
}

void BM_ArrivalRingRead(benchmark::State& state) {
  const Bytes module(PEER_RING_SLOTS * 4066, 0x5A);
  const std::vector<Bytes> sections = carousel::Blocks(1, 1, module);
  std::vector<uint8_t> engine(PEER_SECTION_MAX);
  std::vector<uint8_t> destination(PEER_SECTION_MAX);
  size_t bytes = 0;
  for (const Bytes& s : sections) bytes += s.size();
  PeerQueInit();
  tvbench::AgainstReference(
      state,
      [&] {
        Feed feed = {&sections, 0, sections.size()};
        dbhost::ArriveSections(-1, FetchFromMemory, &feed);
        g_announced.n = 0;
        dbhost::AnnounceReady(Announce);
        for (int i = 0; i < g_announced.n; i++) {
          uint32_t pid = 0;
          int32_t length = 0;
          DsmccPeer_FilterRead(g_announced.slot[i], g_announced.handle[i], g_announced.length[i], &pid, engine.data(),
                               PEER_SECTION_MAX, &length);
          benchmark::DoNotOptimize(engine.data());
        }
      },
      [&] {
        for (const Bytes& s : sections) {
          std::memcpy(destination.data(), s.data(), s.size());
          benchmark::DoNotOptimize(destination.data());
        }
      });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ArrivalRingRead)->Unit(benchmark::kMicrosecond);

}  // namespace
