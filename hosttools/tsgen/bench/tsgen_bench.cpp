// How fast tsgen writes a full programme guide, against how fast the set's demux path reads it: a
// BS transponder of ten services with an 8-day EPG of half-hour events (tens of MB), and the same
// network played through the simulated demultiplexer, tsfilter and libtablefeed by the section-dump
// tool. Both rates are bytes of stream per second; the ratio is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "description.h"
#include "kshim/control.h"
#include "platform/files.h"
#include "sectiondump.h"
#include "tsgen.h"
#include "tvtest/bench_console.h"

namespace {

std::string Description(double seconds) {
  std::string d =
      "[network]\nid = 4\nname = ＢＳデジタル\nsystem = BS\nstart = 2026-12-14 05:00:00\nduration = " +
      std::to_string(seconds) + "\n[ts bs]\nid = 0x4010\nname = ＢＳ\nfrequency = 11727480\n";
  for (int i = 0; i < 10; i++) {
    const std::string n = std::to_string(i);
    d += "[service s" + n + "]\nts = bs\nid = " + std::to_string(101 + i) + "\nname = ＢＳサービス" + n +
         "\npmt_pid = " + std::to_string(0x0100 + 0x10 * i) + "\nvideo = " + std::to_string(0x1000 + 0x10 * i) +
         "\naudio = " + std::to_string(0x1001 + 0x10 * i) + "\nschedule = 30\nschedule_title = 番組表のテスト番組\n";
  }
  return d;
}

tsgen::Network Parse(double seconds) {
  tsgen::Network n;
  std::string error;
  if (!tsgen::ParseDescription(Description(seconds), ".", &n, &error)) std::fprintf(stderr, "%s\n", error.c_str());
  return n;
}

void BM_GenerateEightDayGuide(benchmark::State& state) {
  const tsgen::Network n = Parse(600);
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out;
    std::string error;
    if (!tsgen::WriteStream(n, n.streams[0], &out, &error)) state.SkipWithError(error.c_str());
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["MB"] = double(bytes) / 1e6;
}

void BM_DemuxPathReadsIt(benchmark::State& state) {
  const tsgen::Network n = Parse(60);
  std::vector<uint8_t> ts;
  std::string error;
  tsgen::WriteStream(n, n.streams[0], &ts, &error);
  char path[] = "/tmp/tsgen-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || !plat::WriteFileAtomic(path, ts.data(), ts.size())) state.SkipWithError("cannot write the stream");
  FILE* null = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    sectiondump::Options o;
    o.file = path;
    o.ring = true;
    sectiondump::Run(o, null, null);
    kshim::Rmmod("tsfilter");
  }
  std::fclose(null);
  close(fd);
  unlink(path);
  state.SetBytesProcessed(static_cast<int64_t>(ts.size()) * state.iterations());
}

BENCHMARK(BM_GenerateEightDayGuide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemuxPathReadsIt)->Unit(benchmark::kMillisecond)->Iterations(1);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const double rate = r.counters.count("bytes_per_second") ? double(r.counters.at("bytes_per_second")) : 0;
      if (r.benchmark_name().find("Generate") != std::string::npos) generate_ = rate;
      if (r.benchmark_name().find("DemuxPath") != std::string::npos) read_ = rate;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (generate_ > 0 && read_ > 0)
      std::printf("tsgen writes %.1f MB/s, the demux path reads %.1f MB/s: ratio %.1f\n", generate_ / 1e6,
                  read_ / 1e6, generate_ / read_);
  }

 private:
  double generate_ = 0, read_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("TV_NO_RT", "1", 0);
  // The simulated board keeps its memory under TV_ROOT: a private folder unless one is given.
  static char root[] = "/tmp/tsgen-bench-root-XXXXXX";
  if (!std::getenv("TV_ROOT") && mkdtemp(root)) setenv("TV_ROOT", root, 1);
  const auto console = tvbench::ConsoleOptions(argc, argv);  // before Initialize takes the flags
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
