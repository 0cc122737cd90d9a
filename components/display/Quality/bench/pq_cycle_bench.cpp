// A DCI4 cycle (a new histogram: curve, filter, backlight step) and a super-resolution measuring
// cycle pair (the analysis and the re-arm) on the register model, each against the reference of
// its own register reads and writes replayed alone, recorded from the same cycle. Prints the
// ratios; each cycle is meant to cost at most three times its register traffic.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "platform/clock.h"
#include "pq_algorithms.h"
#include "pq_dci4.h"
#include "pq_dispatch.h"
#include "pq_sres.h"
#include "sim/video_processor.h"
#include "tvtest/bench_console.h"

namespace {

using sim::VideoProcessorModel;

// Benchmark functions receive only their state, so the model and the traces reach them through
// these globals, which main fills before the benchmarks run.
VideoProcessorModel* g_vp = nullptr;
// Each DCI4 cycle writes the next count, wrapping from 255 to 0, so the value always differs from
// that of the cycle before.
uint8_t g_counter = 1;
std::vector<VideoProcessorModel::Access> g_dci4Trace, g_sresTrace;

void Measure() {
  const uint16_t bins[16] = {500, 900, 1200, 800, 400, 300, 2000, 2500, 3000, 1000, 800, 500, 400, 300, 200, 100};
  // Each bin takes two registers, low byte first: 500 (0x1F4) puts 0xF4 in register 40 and 0x01 in
  // 41, and the last bin ends at 71.
  for (int i = 0; i < 16; i++) {
    g_vp->Set(19, uint8_t(40 + 2 * i), uint8_t(bins[i]));
    g_vp->Set(19, uint8_t(41 + 2 * i), uint8_t(bins[i] >> 8));
  }
  g_vp->Set(14, 43, 0x20);
  g_vp->Set(14, 44, 0xD0);
  g_vp->Set(14, 26, 0x10);
  g_vp->Set(14, 41, 0xE0);
  g_vp->Set(14, 49, 90);
  g_vp->Set(30, 191, 1);
  for (int r = 176; r <= 194; r++) g_vp->Set(30, uint8_t(r), uint8_t(r * 7));
}

// The accesses of a recorded trace, made again through the register functions.
void Replay(const std::vector<VideoProcessorModel::Access>& trace) {
  // No page is -1, so the first access always selects one. Recorded selects are skipped and made
  // again only when the page changes, so repeated selects in the cycle are not counted in its
  // reference.
  int page = -1;
  for (const VideoProcessorModel::Access& a : trace) {
    if (a.kind == VideoProcessorModel::Kind::kSelect) continue;
    if (a.page != page) {
      page = a.page;
      kdSetVyroLogicalPage(uint8_t(page));
    }
    // DoNotOptimize keeps the compiler from dropping a read whose result nobody uses.
    if (a.kind == VideoProcessorModel::Kind::kRead) benchmark::DoNotOptimize(kdReadLogicalReg(uint8_t(a.reg)));
    else kdWriteLogicalReg(uint8_t(a.reg), uint8_t(a.value));
  }
}

// Clearing the log first keeps setup traffic out of the trace, and the log is copied before it is
// cleared again. Reads are logged only while recording, so the timed loops do not pay for that.
std::vector<VideoProcessorModel::Access> Record(void (*cycle)()) {
  g_vp->LogReads(true);
  g_vp->ClearLog();
  cycle();
  std::vector<VideoProcessorModel::Access> log = g_vp->Log();
  g_vp->LogReads(false);
  g_vp->ClearLog();
  return log;
}

void DCI4Once() {
  g_vp->Set(23, 144, g_counter++);
  kdPQDCI4Check();
}
// The two checks form one unit, the analysis and then the re-arm, so every iteration starts from
// the same phase.
void SRESPair() {
  kdPQSRESCheck();
  kdPQSRESCheck();
}

void DCI4Cycle(benchmark::State& state) {
  for (auto _ : state) DCI4Once();
  // Emptied after the loop, where the timer has already stopped, so the clearing is not measured.
  g_vp->ClearLog();
}
void DCI4Registers(benchmark::State& state) {
  for (auto _ : state) Replay(g_dci4Trace);
  g_vp->ClearLog();
}
void SRESCycle(benchmark::State& state) {
  for (auto _ : state) SRESPair();
  g_vp->ClearLog();
}
void SRESRegisters(benchmark::State& state) {
  for (auto _ : state) Replay(g_sresTrace);
  g_vp->ClearLog();
}

// Prints as the console reporter does and also keeps the CPU time of each run under its benchmark
// name, from which main forms the ratios after all runs.
class Reporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

// The function names become the keys main looks up in the reporter's times, so renaming one means
// changing its string there too.
BENCHMARK(DCI4Registers);
BENCHMARK(DCI4Cycle);
BENCHMARK(SRESRegisters);
BENCHMARK(SRESCycle);

int main(int argc, char** argv) {
  plat::JumpingClock clock;
  // The clock is installed before the connection starts and removed after it ends, because it
  // lives on main's stack.
  plat::SetClock(&clock);
  VideoProcessorModel vp;
  g_vp = &vp;
  if (hyxConnInit() != 1) return 1;
  kdSetWindow(2, 0, 0, 1920, 1080);
  Measure();
  kdPQDCI4Init();
  // Recorded only after the measurements are in place and the algorithm is initialised. The
  // super-resolution trace likewise waits for its init, its switch-on and a mode change.
  g_dci4Trace = Record(&DCI4Once);
  kdPQSRESInit();
  uint32_t on = 1;
  kdPQSRESSetFacMode(1030, reinterpret_cast<uintptr_t>(&on), sizeof on);
  kdPQSRESModechange(0x20014, 0);
  g_sresTrace = Record(&SRESPair);
  printf("DCI4 cycle: %zu register accesses; SRES pair: %zu\n", g_dci4Trace.size(), g_sresTrace.size());
  const auto console = tvbench::ConsoleOptions(argc, argv);  // before Initialize takes the flags
  benchmark::Initialize(&argc, argv);
  Reporter reporter(console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark left out by a command-line filter reads as 0 here, and the tests below then skip
  // its ratio instead of dividing by zero.
  const double d = reporter.times["DCI4Registers"], s = reporter.times["SRESRegisters"];
  if (d > 0) printf("DCI4 cycle / its registers = %.2f (at most 3)\n", reporter.times["DCI4Cycle"] / d);
  if (s > 0) printf("SRES cycle / its registers = %.2f (at most 3)\n", reporter.times["SRESCycle"] / s);
  benchmark::Shutdown();
  hyxConnTerm();
  plat::SetClock(nullptr);
  return 0;
}
