// The demux path against libdvbpsi on the same bytes, in the same run: three streams built from
// captures at run time (the capture repeated, counters renumbered): a BS capture with few sections
// among much else (test-101), 4 KB DSM-CC sections (test-203.1), and small SIT sections
// (test-186.2). libdvbpsi gets one decoder per PID.
//
//   BM_Ours   in memory: our path is the simulated board, tsfilter and libtablefeed with one Large
//             filter per section PID (ring mode, or the single-section mode sectiondump uses by
//             default), played as fast as consumed, against libdvbpsi on the same bytes;
//   BM_Dump   the whole tool: sectiondump::Run on the stream written to a file (the section PIDs,
//             default filters or --ring, its lines to /dev/null), against libdvbpsi reading the
//             same file in blocks.
//
// Ours and libdvbpsi run in alternating turns (tvbench::AgainstReference); x_ref is our wall time
// over libdvbpsi's (our path runs on three threads). Rates are ours: bytes of stream and sections
// per second of wall time.
//
// TV_FIXTURES names the capture folder (default ../shared/fixtures from the worktree);
// DEMUX_BENCH_MB scales the streams (default 60, 48 and 20 MB).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <unistd.h>

#include "demux_path.h"
#include "platform/files.h"
#include "sectiondump.h"
#include "tvtest/bench.h"

namespace {

struct Stream {
  const char* name;
  const char* file;
  double megabytes;  // at scale 1
};
const Stream kStreams[] = {
    {"bs_few_sections", "tsduck-test/test-101.ts", 60},
    {"dsmcc_4k_sections", "tsduck-test/test-203.1.ts", 48},
    {"small_sit_sections", "tsduck-test/test-186.2.ts", 20},
};

struct Built {
  demuxpath::Bytes ts;
  std::set<uint16_t> pids;
  std::string path;  // the stream as a file, for the whole tool
};

const Built& Get(int index) {
  static std::map<int, Built> built;
  auto it = built.find(index);
  if (it != built.end()) return it->second;
  const char* dir = std::getenv("TV_FIXTURES");
  const std::string path = std::string(dir ? dir : "../shared/fixtures") + "/" + kStreams[index].file;
  demuxpath::Bytes capture;
  Built b;
  if (plat::ReadWholeFile(path, capture, size_t(1) << 28)) {
    double scale = 1;
    if (const char* mb = std::getenv("DEMUX_BENCH_MB")) scale = std::atof(mb) / kStreams[0].megabytes;
    b.pids = demuxpath::SectionPids(capture, 16);
    b.ts = demuxpath::Repeat(capture, static_cast<size_t>(kStreams[index].megabytes * scale * 1e6));
    b.path = std::string(std::getenv("TV_ROOT")) + "/" + kStreams[index].name + ".ts";
    if (!plat::WriteFileAtomic(b.path, b.ts.data(), b.ts.size())) b.path.clear();
  }
  return built[index] = std::move(b);
}

void Count(benchmark::State& state, const Built& b, size_t sections) {
  state.SetBytesProcessed(static_cast<int64_t>(b.ts.size()) * state.iterations());
  state.counters["sections/s"] = benchmark::Counter(double(sections) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["sections"] = double(sections);
}

const char* Mode(int64_t mode) { return mode ? " ring" : " single"; }

// In memory: the board's path against libdvbpsi on the same bytes.
void BM_Ours(benchmark::State& state) {
  const Built& b = Get(static_cast<int>(state.range(0)));
  if (b.ts.empty()) return state.SkipWithError("no capture (TV_FIXTURES)");
  demuxpath::Tally t;
  std::string error;
  tvbench::AgainstReference(
      state,
      [&] {
        if (error.empty()) t = demuxpath::OurPath(b.ts, b.pids, static_cast<uint32_t>(state.range(1)), false, &error);
      },
      [&] { demuxpath::Dvbpsi(b.ts, b.pids, false); });
  if (!error.empty()) return state.SkipWithError(error.c_str());
  Count(state, b, t.sections);
  state.SetLabel(std::string(kStreams[state.range(0)].name) + Mode(state.range(1)));
}

// The whole tool from the file against libdvbpsi reading the same file in blocks.
void BM_Dump(benchmark::State& state) {
  const Built& b = Get(static_cast<int>(state.range(0)));
  if (b.path.empty()) return state.SkipWithError("no capture (TV_FIXTURES)");
  sectiondump::Options o;
  o.file = b.path;
  o.pids.assign(b.pids.begin(), b.pids.end());
  o.ring = state.range(1) != 0;
  FILE* out = std::fopen("/dev/null", "w");
  FILE* err = std::fopen("/dev/null", "w");
  bool failed = false;
  tvbench::AgainstReference(
      state, [&] { failed |= !failed && sectiondump::Run(o, out, err) != 0; },
      [&] { demuxpath::DvbpsiFile(b.path, b.pids); });
  std::fclose(out);
  std::fclose(err);
  if (failed) return state.SkipWithError("sectiondump failed");
  Count(state, b, 0);
  state.SetLabel(std::string(kStreams[state.range(0)].name) + Mode(state.range(1)) + " file");
}

BENCHMARK(BM_Ours)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Dump)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("TV_NO_RT", "1", 0);
  // The simulated board keeps its memory under TV_ROOT: a private folder unless one is given.
  static char root[] = "/tmp/demux-bench-root-XXXXXX";
  if (!std::getenv("TV_ROOT") && mkdtemp(root)) setenv("TV_ROOT", root, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int i = 0; i < 3; i++) {
    const std::string path = std::string(std::getenv("TV_ROOT")) + "/" + kStreams[i].name + ".ts";
    unlink(path.c_str());
  }
  return 0;
}
