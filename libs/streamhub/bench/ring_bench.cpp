// Stream ring throughput: pieces appended to an audio input ring of the firmware model and taken by
// its decoder (drained on this thread), against memcpy of the same bytes into a buffer and out of
// it again, in the same run.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Utility.h"
#include "tvtest/second_cpu.h"
#include "sim/board.h"
#include "sim/slave_av.h"
#include "streamhub.h"
#include "tvtest/bench.h"

namespace {

// The board, brought up once for the run in a folder of its own.
sim::SlaveAv& TheFirmware() {
  static std::unique_ptr<sim::SlaveCpu> cpu;
  static sim::SlaveAv* av = [] {
    char root[] = "/tmp/streamhub-bench-XXXXXX";
    if (!mkdtemp(root)) std::abort();
    setenv("TV_ROOT", root, 1);
    setenv("TV_NO_RT", "1", 1);
    if (!tvtest::BringSecondCpu(&cpu, sim::kDefaultChipIdRegister) || Corv_Util_CPUComm_Init(1) != 0) std::abort();
    cpu->Av().SetAutoDrain(false);
    cpu->Av().SetRate(0);
    if (Corv_Streamhub_StartAudio(0, 12, 0, STREAMHUB_PATH_CLIP0) != 0) std::abort();
    return &cpu->Av();
  }();
  return *av;
}

void BM_RingAgainstMemcpy(benchmark::State& state) {
  sim::SlaveAv& firmware = TheFirmware();
  const uint32_t piece = static_cast<uint32_t>(state.range(0));
  Corv_Streamhub_Stream* s = Corv_Streamhub_Stream_AudioNew(4);
  if (!s) {
    state.SkipWithError("no audio input stream");
    return;
  }
  std::vector<uint8_t> data(piece, 0x5A), out(piece), ring(piece);
  // The decoder takes what waits when the data ring or the header ring (128 entries) is full.
  const uint32_t headers = sim::SlaveAv::kAudioHeaders - 1;
  uint32_t pieces = 0;
  tvbench::AgainstReference(
      state,
      [&] {
        if (pieces == headers || Corv_Streamhub_Stream_Available(s) < static_cast<int>(piece)) {
          firmware.DrainNow();
          pieces = 0;
        }
        pieces++;
        benchmark::DoNotOptimize(Corv_Streamhub_Stream_Append(s, data.data(), piece, 0, -1, -1));
      },
      [&] {
        std::memcpy(ring.data(), data.data(), piece);
        benchmark::ClobberMemory();
        std::memcpy(out.data(), ring.data(), piece);
        benchmark::ClobberMemory();
      });
  firmware.DrainNow();
  state.SetBytesProcessed(int64_t(state.iterations()) * piece);
  Corv_Streamhub_Stream_Free(s);
}
BENCHMARK(BM_RingAgainstMemcpy)->Arg(188)->Arg(1316)->Arg(6144)->Arg(16384);

}  // namespace
