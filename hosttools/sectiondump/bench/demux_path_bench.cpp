// The demux path against libdvbpsi on the same bytes, in the same run: three streams built from
// captures at run time (the capture repeated, counters renumbered): a BS capture with few sections
// among much else (test-101), 4 KB DSM-CC sections (test-203.1), and small SIT sections
// (test-186.2). libdvbpsi gets one decoder per PID.
//
//   BM_Dvbpsi / BM_Ours    in memory: our path is the simulated board, tsfilter and libtablefeed
//                          with one Large filter per section PID (ring mode, or the single-section
//                          mode sectiondump uses by default), played as fast as consumed;
//   BM_DvbpsiFile / BM_Dump the whole tool: sectiondump::Run on the stream written to a file (the
//                          section PIDs, default filters or --ring, its lines to /dev/null), against
//                          libdvbpsi reading the same file in blocks.
//
// Rates are bytes of stream and sections per second of wall time (our path runs on three
// threads); the ratio to libdvbpsi is printed per stream and mode. With --benchmark_repetitions
// the ratios are those of the medians.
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

void BM_Ours(benchmark::State& state) {
  const Built& b = Get(static_cast<int>(state.range(0)));
  if (b.ts.empty()) return state.SkipWithError("no capture (TV_FIXTURES)");
  demuxpath::Tally t;
  for (auto _ : state) {
    std::string error;
    t = demuxpath::OurPath(b.ts, b.pids, static_cast<uint32_t>(state.range(1)), false, &error);
    if (!error.empty()) return state.SkipWithError(error.c_str());
  }
  Count(state, b, t.sections);
  state.SetLabel(std::string(kStreams[state.range(0)].name) + Mode(state.range(1)));
}

void BM_Dvbpsi(benchmark::State& state) {
  const Built& b = Get(static_cast<int>(state.range(0)));
  if (b.ts.empty()) return state.SkipWithError("no capture (TV_FIXTURES)");
  demuxpath::Tally t;
  for (auto _ : state) t = demuxpath::Dvbpsi(b.ts, b.pids, false);
  Count(state, b, t.sections);
  state.SetLabel(kStreams[state.range(0)].name);
}

void BM_Dump(benchmark::State& state) {
  const Built& b = Get(static_cast<int>(state.range(0)));
  if (b.path.empty()) return state.SkipWithError("no capture (TV_FIXTURES)");
  sectiondump::Options o;
  o.file = b.path;
  o.pids.assign(b.pids.begin(), b.pids.end());
  o.ring = state.range(1) != 0;
  FILE* out = std::fopen("/dev/null", "w");
  FILE* err = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    if (sectiondump::Run(o, out, err) != 0) {
      state.SkipWithError("sectiondump failed");
      break;
    }
  }
  std::fclose(out);
  std::fclose(err);
  Count(state, b, 0);
  state.SetLabel(std::string(kStreams[state.range(0)].name) + Mode(state.range(1)) + " file");
}

void BM_DvbpsiFile(benchmark::State& state) {
  const Built& b = Get(static_cast<int>(state.range(0)));
  if (b.path.empty()) return state.SkipWithError("no capture (TV_FIXTURES)");
  demuxpath::Tally t;
  for (auto _ : state) t = demuxpath::DvbpsiFile(b.path, b.pids);
  Count(state, b, t.sections);
  state.SetLabel(std::string(kStreams[state.range(0)].name) + " file");
}

BENCHMARK(BM_Dvbpsi)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Ours)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_DvbpsiFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Dump)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The label of a run of ours without its mode: the libdvbpsi run it is compared with.
std::string Reference(const std::string& label) {
  const bool file = label.size() > 5 && label.compare(label.size() - 5, 5, " file") == 0;
  const std::string stream = label.substr(0, label.find(' '));
  return file ? stream + " file" : stream;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      // Of the aggregates of repeated runs only the median is a rate (the deviation is not).
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const double rate = r.counters.count("bytes_per_second") ? double(r.counters.at("bytes_per_second")) : 0;
      const double sections = r.counters.count("sections/s") ? double(r.counters.at("sections/s")) : 0;
      (r.benchmark_name().find("Dvbpsi") != std::string::npos ? dvbpsi_ : ours_)[r.report_label] = {rate, sections};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, o] : ours_) {
      auto d = dvbpsi_.find(Reference(name));
      if (d == dvbpsi_.end() || o.first <= 0) continue;
      std::printf("%-32s ours %8.1f MB/s | libdvbpsi %8.1f MB/s %10.0f sections/s | %.2fx slower\n", name.c_str(),
                  o.first / 1e6, d->second.first / 1e6, d->second.second, d->second.first / o.first);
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
  for (int i = 0; i < 3; i++) {
    const std::string path = std::string(std::getenv("TV_ROOT")) + "/" + kStreams[i].name + ".ts";
    unlink(path.c_str());
  }
  return 0;
}
