// The whole carouseldump program against a plain DII/DDB reassembly of the same capture, in the
// same run.
//
//   BM_Carouseldump  the program run as users run it (a process of its own, a board of its own,
//                    its listing to /dev/null, the modules into a folder): the capture's first
//                    look, then its play through the simulated board, tsfilter, libtablefeed, the
//                    SI library's data-broadcast filters and the DSM-CC engine, the modules copied
//                    out, inflated and written;
//   BM_Reassembly    libdvbpsi on the same file read in blocks (the sectiondump benchmark's reader,
//                    one decoder on the carousel's PID): the DII's module table, each DDB's block
//                    copied into its module, then every complete module inflated (zlib)
//                    (reassembly.h);
//   BM_CarouseldumpProc  the program in alternating turns with the same reassembly run as a
//                    program of its own (carouseldump_reassembly, started the same way), so that
//                    process start, the loader and exit count on both sides: x_ref is the
//                    program's wall time over the reassembly program's; ref_ms and ref_cpu_ms are
//                    the reassembly program's wall and processor time per run.
//
// Streams: the fixtures' DSM-CC capture (test-203.1, PID 0x76A, with an ARIB-profile DII of its
// module table given by --dii), and the same repeated to CAROUSEL_BENCH_MB megabytes (default
// 20, counters renumbered). The program's processor time per run is printed beside its wall time;
// the ratio ours/reference per stream (with --benchmark_repetitions, of the medians).
// CAROUSEL_BENCH_PROGRAM runs another build of carouseldump in place of this build's
// (CAROUSEL_BENCH_REASSEMBLY another reassembly program).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "carousel.h"
#include "demux_path.h"
#include "platform/files.h"
#include "reassembly.h"
#include "tvtest/tool_bench.h"

namespace {

constexpr uint16_t kPid = 0x76A;

struct Stream {
  std::string name, path;
};

std::vector<Stream>& Streams() {
  static std::vector<Stream> streams;
  return streams;
}

std::string& Root() {
  static std::string root;
  return root;
}

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

using carouselref::Reassembly;

void BM_Reassembly(benchmark::State& state) {
  const Stream& s = Streams()[size_t(state.range(0))];
  size_t complete = 0;
  for (auto _ : state) {
    Reassembly r;
    demuxpath::DvbpsiFile(s.path, {kPid}, [&](uint16_t, dvbpsi_psi_section_t* section) {
      r.Section(section->p_data, size_t(section->p_payload_end - section->p_data) + 4);
    });
    complete = r.complete;
    benchmark::DoNotOptimize(r.sum);
  }
  state.counters["modules"] = double(complete);
  state.SetLabel(s.name);
}

std::string Program() { return Env("CAROUSEL_BENCH_PROGRAM", CAROUSELDUMP_PROGRAM); }

// The reference run as a program of its own: this build's reassembly, or another
// (CAROUSEL_BENCH_REASSEMBLY).
std::string ReassemblyProgram() { return Env("CAROUSEL_BENCH_REASSEMBLY", REASSEMBLY_PROGRAM); }

// A program run the way users run it: a shell, its own board (no TV_ROOT, no TV_IPC_BASE), its
// output to /dev/null.
std::string Command(const std::string& program_and_args, const Stream& s) {
  return "env -u TV_ROOT -u TV_IPC_BASE " + program_and_args + " " + s.path + " >/dev/null 2>&1";
}

std::string ProgramCommand(const Stream& s) {
  return Command(Program() + " --pid 0x76A --tag 0x40 --dii " + Root() + "/dii.sec --out " + Root() + "/modules", s);
}

void BM_Carouseldump(benchmark::State& state) {
  const Stream& s = Streams()[size_t(state.range(0))];
  tvbench::RunTool(state, ProgramCommand(s), "carouseldump", s.name);
}

// The program in alternating turns with the reassembly program (x_ref: the program's wall time
// over the reassembly program's), each started the same way; both processor times per run.
void BM_CarouseldumpProc(benchmark::State& state) {
  const Stream& s = Streams()[size_t(state.range(0))];
  tvbench::AgainstProgram(state, ProgramCommand(s), Command(ReassemblyProgram(), s), "carouseldump",
                          "carouseldump_reassembly", s.name);
}

}  // namespace

int main(int argc, char** argv) {
  static char root[] = "/tmp/carouseldump-bench-XXXXXX";
  if (!mkdtemp(root)) return 1;
  Root() = root;
  // The ARIB-profile DII of the capture's module table, as the tool's tests give it.
  carousel::Dii d;
  d.download_id = 0x0000000A;
  d.modules = {{1, 133, 125, {carousel::Compressed(294)}},
               {2, 379138, 125, {carousel::Compressed(756113)}},
               {3, 29806, 125, {carousel::Compressed(31946)}}};
  const demuxpath::Bytes dii = carousel::DiiSection(d);
  const std::string dii_path = Root() + "/dii.sec", long_path = Root() + "/long.ts";
  demuxpath::Bytes capture;
  const std::string fixtures = Env("TV_FIXTURES", "../shared/fixtures");
  const std::string path = fixtures + "/tsduck-test/test-203.1.ts";
  if (!plat::WriteFileAtomic(dii_path, dii.data(), dii.size()) ||
      !plat::ReadWholeFile(path, capture, size_t(1) << 28)) {
    std::fprintf(stderr, "carouseldump_bench: %s not readable (TV_FIXTURES)\n", path.c_str());
    return 1;
  }
  Streams().push_back({"test-203.1", path});
  const double mb = std::atof(Env("CAROUSEL_BENCH_MB", "20").c_str());
  const demuxpath::Bytes long_capture = demuxpath::Repeat(capture, size_t(mb * 1e6));
  if (plat::WriteFileAtomic(long_path, long_capture.data(), long_capture.size()))
    Streams().push_back({"test-203.1_" + std::to_string(int(mb)) + "mb", long_path});
  for (size_t i = 0; i < Streams().size(); i++) {
    benchmark::RegisterBenchmark("BM_Carouseldump", BM_Carouseldump)->Arg(int64_t(i))->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Reassembly", BM_Reassembly)->Arg(int64_t(i))->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CarouseldumpProc", BM_CarouseldumpProc)->Arg(int64_t(i))
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  const auto console = tvbench::ConsoleOptions(argc, argv);  // before Initialize takes the flags
  benchmark::Initialize(&argc, argv);
  tvbench::ToolProcessReporter reporter("Carouseldump", "CarouseldumpProc", "carouseldump", "DII/DDB reassembly",
                                        "reassembly process", 24, console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::system(("rm -rf '" + Root() + "'").c_str());
  return 0;
}
