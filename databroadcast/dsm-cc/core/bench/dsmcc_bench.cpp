// The engine's hot paths against a plain reference in the same run: routing and placing the 94
// blocks of a 379,138-byte module (the size of the capture's second module) against a memcpy of
// those sections, and handle allocation and release of chunk sizes against malloc and free.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "carousel.h"
#include "dsm_internal.h"
#include "dsmevent.h"
#include "host_common.h"
#include "tvtest/bench.h"

namespace {

using carousel::Bytes;
using Clock = std::chrono::steady_clock;

struct Engine {
  Engine() {
    dsmtest::KeepTraces(false);
    dsmtest::SetAreaSize(0xA00000);
    DsmMain_StartEngine();
    const Bytes pmt = carousel::Pmt({carousel::Data(0x76A, 0x40, true)});
    const DsmccChannelInfo channel = {1, 1, 1, 0, 0, 1};
    DsmccDo_SetChannel(&channel, 0x40, nullptr, static_cast<int32_t>(pmt.size()), pmt.data());
  }
  ~Engine() {
    DsmChan_ResetEngine();
    DsmMain_StopEngine();
  }
};

void BM_PlaceModuleBlocks(benchmark::State& state) {
  Engine engine;
  const Bytes module(379138, 0x5A);
  std::vector<std::vector<Bytes>> blocks;
  for (int v = 0; v < 2; v++) blocks.push_back(carousel::Blocks(2, static_cast<uint8_t>(v), module));
  uint8_t taskBuffer[DSM_SECTION_MAX];
  std::vector<uint8_t> destination(module.size() + 94 * 40);
  double ours = 0, reference = 0;
  uint32_t transaction = 0x80000002;
  int version = 0;
  for (auto _ : state) {
    // A new version of the module is announced (not timed), then its blocks arrive.
    DsmCache_DeleteAll();
    carousel::Dii d;
    d.transaction_id = transaction += 2;
    d.modules = {{2, static_cast<uint32_t>(module.size()), static_cast<uint8_t>(version), {}}};
    const Bytes dii = carousel::DiiSection(d);
    DsmFil_PutSection(0x76A, dii.data(), static_cast<int32_t>(dii.size()));
    const auto start = Clock::now();
    for (const Bytes& s : blocks[version]) {
      std::memcpy(taskBuffer, s.data(), s.size());  // the read out of the host's ring
      DsmFil_PutSection(0x76A, taskBuffer, static_cast<int32_t>(s.size()));
    }
    ours += std::chrono::duration<double>(Clock::now() - start).count();
    if (!DsmCache_Find(0x40, 2)) state.SkipWithError("module not complete");
    const auto ref = Clock::now();
    size_t at = 0;
    for (const Bytes& s : blocks[version]) {
      std::memcpy(destination.data() + at, s.data(), s.size());
      at += s.size() - 26 - 4;
    }
    benchmark::DoNotOptimize(destination.data());
    reference += std::chrono::duration<double>(Clock::now() - ref).count();
    version ^= 1;
  }
  state.counters["x_ref"] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_PlaceModuleBlocks)->Unit(benchmark::kMicrosecond);

// A working set of 512 blocks of chunk sizes (8 to 2,007 bytes): each step releases one block and
// takes another of a new size, as the engine's lists and small modules do.
void BM_HandleAllocFree(benchmark::State& state) {
  dsmtest::SetAreaSize(0xA00000);
  DsmMem_Initialize();
  constexpr size_t kLive = 512;
  std::vector<int32_t> sizes;
  for (int i = 0; i < 4096; i++) sizes.push_back(8 + (i * 37) % 2000);
  std::vector<DsmHandle> handles(kLive);
  std::vector<void*> blocks(kLive);
  for (size_t i = 0; i < kLive; i++) {
    handles[i] = DsmMem_AllocHandle(sizes[i]);
    blocks[i] = std::malloc(static_cast<size_t>(sizes[i]));
  }
  size_t step = 0, refStep = 0;
  tvbench::AgainstReference(
      state,
      [&] {
        for (size_t n = 0; n < kLive; n++, step++) {
          const size_t k = (step * 7) % kLive;
          DsmMem_FreeHandle(handles[k]);
          handles[k] = DsmMem_AllocHandle(sizes[step % sizes.size()]);
        }
      },
      [&] {
        for (size_t n = 0; n < kLive; n++, refStep++) {
          const size_t k = (refStep * 7) % kLive;
          std::free(blocks[k]);
          blocks[k] = std::malloc(static_cast<size_t>(sizes[refStep % sizes.size()]));
          benchmark::DoNotOptimize(blocks[k]);
        }
      });
  for (void* b : blocks) std::free(b);
  DsmMem_Finalize();
}
BENCHMARK(BM_HandleAllocFree)->Unit(benchmark::kMicrosecond);

}  // namespace
