// The whole captiondump program against libaribb24's caption decoder on the same streams, in the
// same run.
//
//   BM_Captiondump  the program run as users run it (a process of its own, a board of its own, its
//                   lines to /dev/null): the stream read in blocks, each caption PES through the
//                   real decoder's checks and data group decode, the display walk and the real
//                   renderer on the simulated board, each presentation printed;
//   BM_Aribb24      the same file read in blocks (plat::BlockReader), cut into its PES units, each
//                   through libaribb24's PES parser and its decoder to UTF-8 text. (libdvbpsi
//                   carries sections, not PES: the units of an elementary stream are cut here.)
//
// Streams: the fixtures' caption elementary streams named in CAPTION_BENCH_STREAMS (default the
// longest three). The program's processor time per run is printed beside its wall time; the ratio
// ours/reference per stream (with --benchmark_repetitions, of the medians).
// CAPTION_BENCH_PROGRAM runs another build of captiondump in place of this build's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern "C" {
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
#include <aribb24/parser.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tvtest/tool_bench.h"

namespace {

struct Stream {
  std::string name, path;
};

std::vector<Stream>& Streams() {
  static std::vector<Stream> streams;
  return streams;
}

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

void BM_Aribb24(benchmark::State& state) {
  const Stream& s = Streams()[size_t(state.range(0))];
  size_t units = 0, text = 0;
  constexpr size_t kBlock = size_t(1) << 20;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[2 * kBlock]);
  std::vector<char> out(1 << 16);
  for (auto _ : state) {
    units = text = 0;
    arib_instance_t* instance = arib_instance_new(nullptr);
    arib_parser_t* parser = arib_get_parser(instance);
    arib_decoder_t* decoder = arib_get_decoder(instance);
    plat::BlockReader in;
    if (!in.Open(s.path)) {
      state.SkipWithError("cannot read the stream");
      break;
    }
    size_t have = 0;
    for (;;) {
      const size_t n = in.Read(buffer.get() + have, kBlock);
      have += n;
      size_t at = 0;
      // A unit: 0x80, 0xFF, header length, header, a data group (five bytes, data, CRC).
      while (at + 3 <= have) {
        const size_t head = 3 + (buffer[at + 2] & 0x0F) + 5;
        if (at + head > have) break;
        const size_t size = head + ((buffer[at + head - 2] << 8) | buffer[at + head - 1]) + 2;
        if (at + size > have) break;
        arib_parse_pes(parser, buffer.get() + at, size);
        size_t data_size = 0;
        const unsigned char* data = arib_parser_get_data(parser, &data_size);
        if (data && data_size > 0) {
          arib_initialize_decoder_a_profile(decoder);
          text += arib_decode_buffer(decoder, data, data_size, out.data(), out.size());
          arib_finalize_decoder(decoder);
        }
        units++;
        at += size;
      }
      std::copy(buffer.get() + at, buffer.get() + have, buffer.get());
      have -= at;
      if (n < kBlock) break;
    }
    arib_instance_destroy(instance);
    benchmark::DoNotOptimize(text);
  }
  state.counters["units"] = double(units);
  state.SetLabel(s.name);
}

std::string Program() { return Env("CAPTION_BENCH_PROGRAM", CAPTIONDUMP_PROGRAM); }

void BM_Captiondump(benchmark::State& state) {
  const Stream& s = Streams()[size_t(state.range(0))];
  const std::string command = "env -u TV_ROOT -u TV_IPC_BASE " + Program() + " " + s.path + " >/dev/null 2>&1";
  tvbench::RunTool(state, command, "captiondump", s.name);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string fixtures = Env("TV_FIXTURES", "../shared/fixtures");
  std::istringstream names(Env("CAPTION_BENCH_STREAMS", "gaki_defence_force aibou pokemon-2023"));
  for (std::string name; names >> name;)
    Streams().push_back({name, fixtures + "/johnoneil-arib/" + name + ".es"});
  for (size_t i = 0; i < Streams().size(); i++) {
    benchmark::RegisterBenchmark("BM_Captiondump", BM_Captiondump)->Arg(int64_t(i))->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Aribb24", BM_Aribb24)->Arg(int64_t(i))->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  const auto console = tvbench::ConsoleOptions(argc, argv);  // before Initialize takes the flags
  benchmark::Initialize(&argc, argv);
  tvbench::ToolRatioReporter reporter("Captiondump", "captiondump", "libaribb24", 28, console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
