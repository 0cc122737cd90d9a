// The demux path against libdvbpsi on the same bytes, in the same run: three streams built from
// captures at run time (the capture repeated, counters renumbered): a BS capture with few sections
// among much else (test-101), 4 KB DSM-CC sections (test-203.1), and small SIT sections
// (test-186.2). Our path is the simulated board, tsfilter and libtablefeed with one ring-mode Large
// filter per section PID, played as fast as consumed; libdvbpsi gets one decoder per PID. Both
// rates are bytes of stream per second and sections per second of wall time (our path runs on
// three threads); the ratio is printed per stream.
//
// TV_FIXTURES names the capture folder (default ../shared/fixtures from the worktree);
// DEMUX_BENCH_MB scales the streams (default 60, 48 and 20 MB; the sizes of the first figures were
// 300, 240 and 100).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <unistd.h>

#include "demux_path.h"
#include "platform/files.h"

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
  }
  return built[index] = std::move(b);
}

void Count(benchmark::State& state, const Built& b, const demuxpath::Tally& t) {
  state.SetBytesProcessed(static_cast<int64_t>(b.ts.size()) * state.iterations());
  state.counters["sections/s"] = benchmark::Counter(double(t.sections) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["sections"] = double(t.sections);
}

void BM_Ours(benchmark::State& state) {
  const Built& b = Get(static_cast<int>(state.range(0)));
  if (b.ts.empty()) return state.SkipWithError("no capture (TV_FIXTURES)");
  demuxpath::Tally t;
  for (auto _ : state) {
    std::string error;
    t = demuxpath::OurPath(b.ts, b.pids, 1, false, &error);
    if (!error.empty()) return state.SkipWithError(error.c_str());
  }
  Count(state, b, t);
  state.SetLabel(kStreams[state.range(0)].name);
}

void BM_Dvbpsi(benchmark::State& state) {
  const Built& b = Get(static_cast<int>(state.range(0)));
  if (b.ts.empty()) return state.SkipWithError("no capture (TV_FIXTURES)");
  demuxpath::Tally t;
  for (auto _ : state) t = demuxpath::Dvbpsi(b.ts, b.pids, false);
  Count(state, b, t);
  state.SetLabel(kStreams[state.range(0)].name);
}

BENCHMARK(BM_Dvbpsi)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double rate = r.counters.count("bytes_per_second") ? double(r.counters.at("bytes_per_second")) : 0;
      const double sections = r.counters.count("sections/s") ? double(r.counters.at("sections/s")) : 0;
      (r.benchmark_name().find("Dvbpsi") != std::string::npos ? dvbpsi_ : ours_)[r.report_label] = {rate, sections};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, o] : ours_) {
      auto d = dvbpsi_.find(name);
      if (d == dvbpsi_.end() || o.first <= 0) continue;
      std::printf("%-20s ours %8.1f MB/s %10.0f sections/s | libdvbpsi %8.1f MB/s %10.0f sections/s | %.2fx slower\n",
                  name.c_str(), o.first / 1e6, o.second, d->second.first / 1e6, d->second.second,
                  d->second.first / o.first);
    }
  }

 private:
  std::map<std::string, std::pair<double, double>> ours_, dvbpsi_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("TV_NO_RT", "1", 0);
  // The simulated board keeps its memory under TV_ROOT: a private folder unless one is given.
  static char root[] = "/tmp/demux-bench-root-XXXXXX";
  if (!std::getenv("TV_ROOT") && mkdtemp(root)) setenv("TV_ROOT", root, 1);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
