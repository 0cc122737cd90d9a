// The browser's bitmap blit scaled to the panel: a 960 x 540 8-bit bitmap doubled to 1920 x 1080 by
// the host's nearest-neighbour scaling (the CPU's share of dtvGraphic_BitBltPeer; the copy to the
// plane is the 2D engine's), against a memcpy of the 1920 x 1080 destination bytes. The ratio is
// printed from the same run.
#include <cstring>
#include <vector>

#include "../skeleton/browser/peer/dtpgraph_internal.h"
#include "tvtest/bench.h"

namespace {

void BM_BlitScaledToFullHd(benchmark::State& state) {
  constexpr int kWidth = 960, kHeight = 540, kPitch = 960;
  std::vector<uint8_t> bitmap(size_t(kPitch) * kHeight);
  for (size_t i = 0; i < bitmap.size(); i++) bitmap[i] = uint8_t(i * 7 + i / kPitch);
  std::vector<uint8_t> out(size_t(1920) * 1080), reference(out.size());
  tvbench::AgainstReference(
      state,
      [&] {
        dtpgraph::ScaleDotSample(bitmap.data(), kPitch, 0, 0, kWidth, kHeight, out.data(), 1920, 1080);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        std::memcpy(reference.data(), out.data(), out.size());
        benchmark::DoNotOptimize(reference.data());
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_BlitScaledToFullHd)->Unit(benchmark::kMicrosecond);

}  // namespace
