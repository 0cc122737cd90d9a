// The whole epgdump program against a libdvbpsi EIT walk of the same capture, in the same run.
//
//   BM_Epgdump      the program run as users run it (a process of its own, its lines to /dev/null,
//                   a board of its own): the stream read in blocks, played through the simulated
//                   board, tsfilter, libtablefeed, the SI library and the EPG engine, then its events
//                   copied out; the walk below runs in alternating turns with it
//                   (tvbench::AgainstReference): x_ref is the program's wall time over the walk's, a
//                   burst of load falling on both alike;
//   BM_Walk         libdvbpsi on the same file read in blocks (the sectiondump benchmark's reader, one
//                   decoder on the EIT PID), every EIT section decoded and its events' short-event and
//                   content descriptors decoded (its own time and counts);
//   BM_EpgdumpProc  the program in alternating turns with the same walk run as a program of its own
//                   (eit_walk, started the same way): x_ref is the program's wall time over the walk
//                   program's, process start, loader and exit on both sides; ref_ms and ref_cpu_ms
//                   are the walk program's wall and processor time per run.
//
// Besides wall time, the program's processor time per run is printed (cpu_ms; the walk runs on one
// thread, so its wall time in process is its processor time): on a loaded machine the program's
// wall time is mostly its threads waiting for a processor.
//
// Streams: the generated network's channels (tsgen; TV_TEST_NETWORK_DIR of a test build, or
// EPG_BENCH_NETWORK), and a BS capture with other streams' EIT (test-101) repeated to
// EPG_BENCH_MB megabytes (default 20, counters renumbered). Times are wall clock; the ratios
// ours/reference are printed per stream (with --benchmark_repetitions, of the medians).
// EPG_BENCH_PROGRAM runs another build of epgdump in place of this build's (EPG_BENCH_WALK another
// walk program).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "demux_path.h"
#include "eit_walk.h"
#include "platform/files.h"
#include "tvtest/bench.h"
#include "tvtest/tool_bench.h"

namespace {

struct Stream {
  std::string name;
  std::string path;
  std::string args;  // before the file
};

std::vector<Stream>& Streams() {
  static std::vector<Stream> streams;
  return streams;
}

using eitwalk::Walked;

// One walk of the stream's file; returns the EIT bytes read.
size_t WalkFile(const Stream& s, Walked* w) {
  *w = Walked();
  demuxpath::Tally t = demuxpath::DvbpsiFile(s.path, {0x12}, [&](uint16_t, dvbpsi_psi_section_t* section) {
    eitwalk::WalkEit(w, section);
  });
  benchmark::DoNotOptimize(w->sum);
  return t.bytes;
}

void BM_Walk(benchmark::State& state) {
  const Stream& s = Streams()[static_cast<size_t>(state.range(0))];
  Walked w;
  size_t bytes = 0;
  for (auto _ : state) bytes = WalkFile(s, &w);
  state.counters["events"] = double(w.events);
  state.counters["eit_bytes"] = double(bytes);
  state.SetLabel(s.name);
}

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// The program measured: this build's, or another build's (EPG_BENCH_PROGRAM) to compare two.
std::string Program() { return Env("EPG_BENCH_PROGRAM", EPGDUMP_PROGRAM); }

// The reference run as a program of its own: this build's eit_walk, or another (EPG_BENCH_WALK).
std::string WalkProgram() { return Env("EPG_BENCH_WALK", EIT_WALK_PROGRAM); }

// A program run the way users run it: a shell, its own board (no TV_ROOT, no TV_IPC_BASE), its
// output to /dev/null.
std::string Command(const std::string& program, const Stream& s) {
  return "env -u TV_ROOT -u TV_IPC_BASE " + program + " " + s.args + " " + s.path + " >/dev/null 2>&1";
}

// The program, with the walk in alternating turns (x_ref: the program's wall time over the walk's)
// so that a burst of load on a busy machine falls on both alike.
void BM_Epgdump(benchmark::State& state) {
  const Stream& s = Streams()[static_cast<size_t>(state.range(0))];
  const std::string command = Command(Program(), s);
  bool failed = false;
  double cpu = 0;
  Walked w;
  tvbench::AgainstReference(
      state, [&] { failed |= !tvbench::RunCommand(command, &cpu); }, [&] { WalkFile(s, &w); });
  if (failed) state.SkipWithError(("epgdump failed on " + s.name).c_str());
  state.counters["cpu_ms"] = tvbench::PerRun(cpu, state);
  state.SetLabel(s.name);
}

// The program in alternating turns with the walk program (x_ref: the program's wall time over the
// walk program's), each started the same way; both processor times per run.
void BM_EpgdumpProc(benchmark::State& state) {
  const Stream& s = Streams()[static_cast<size_t>(state.range(0))];
  tvbench::AgainstProgram(state, Command(Program(), s), Command(WalkProgram(), Stream{s.name, s.path, ""}), "epgdump",
                          "eit_walk", s.name);
}

}  // namespace

int main(int argc, char** argv) {
  static char root[] = "/tmp/epgdump-bench-XXXXXX";
  if (!mkdtemp(root)) return 1;
  const std::string network = Env("EPG_BENCH_NETWORK", TV_TEST_NETWORK_DIR);
  for (const char* channel : {"uhf13", "uhf16", "uhf21"})
    Streams().push_back({channel, network + "/" + channel + ".ts", std::string("--chan ") + (channel + 3)});
  Streams().push_back({"bs1", network + "/bs1.ts", ""});
  // A capture repeated: the other streams' EIT of a BS network.
  demuxpath::Bytes capture;
  const std::string fixtures = Env("TV_FIXTURES", "../shared/fixtures");
  if (plat::ReadWholeFile(fixtures + "/tsduck-test/test-101.ts", capture, size_t(1) << 28)) {
    const double mb = std::atof(Env("EPG_BENCH_MB", "20").c_str());
    const demuxpath::Bytes long_capture = demuxpath::Repeat(capture, static_cast<size_t>(mb * 1e6));
    const std::string path = std::string(root) + "/bs-capture.ts";
    if (plat::WriteFileAtomic(path, long_capture.data(), long_capture.size()))
      Streams().push_back({"bs_capture_" + std::to_string(static_cast<int>(mb)) + "mb", path, ""});
  }
  for (size_t i = 0; i < Streams().size(); i++) {
    benchmark::RegisterBenchmark("BM_Epgdump", BM_Epgdump)->Arg(static_cast<int64_t>(i))->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Walk", BM_Walk)->Arg(static_cast<int64_t>(i))->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_EpgdumpProc", BM_EpgdumpProc)->Arg(static_cast<int64_t>(i))
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  const auto console = tvbench::ConsoleOptions(argc, argv);  // before Initialize takes the flags
  benchmark::Initialize(&argc, argv);
  tvbench::ToolProcessReporter reporter("Epgdump", "EpgdumpProc", "epgdump", "libdvbpsi EIT walk", "eit_walk process",
                                        24, console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  unlink((std::string(root) + "/bs-capture.ts").c_str());
  rmdir(root);
  return 0;
}
