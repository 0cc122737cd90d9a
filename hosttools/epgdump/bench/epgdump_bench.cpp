// The whole epgdump program against a libdvbpsi EIT walk of the same capture, in the same run.
//
//   BM_Epgdump  the program run as users run it (a process of its own, its lines to /dev/null,
//               a board of its own): the stream read in blocks, played through the simulated board,
//               tsfilter, libtablefeed, the SI library and the EPG engine, then its events copied out;
//               the walk below runs in alternating turns with it (tvbench::AgainstReference): x_ref
//               is the program's wall time over the walk's, a burst of load falling on both alike;
//   BM_Walk     libdvbpsi on the same file read in blocks (the sectiondump benchmark's reader, one
//               decoder on the EIT PID), every EIT section decoded and its events' short-event and
//               content descriptors decoded (its own time and counts).
//
// Besides wall time, the program's processor time per run is printed (cpu_ms; the walk runs on one
// thread, so its wall time is its processor time): on a loaded machine the program's wall time is
// mostly its threads waiting for a processor.
//
// Streams: the generated network's channels (tsgen; TV_TEST_NETWORK_DIR of a test build, or
// EPG_BENCH_NETWORK), and a BS capture with other streams' EIT (test-101) repeated to
// EPG_BENCH_MB megabytes (default 20, counters renumbered). Times are wall clock; the ratio
// ours/reference is printed per stream (with --benchmark_repetitions, of the medians).
// EPG_BENCH_PROGRAM runs another build of epgdump in place of this build's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_54.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/psi.h>
// libdvbpsi's table step for one section: exported, in no installed header.
void dvbpsi_eit_sections_decode(dvbpsi_eit_t* p_eit, dvbpsi_psi_section_t* p_section);
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "demux_path.h"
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

// The events walked and a sum of what was read, so that nothing is left undone.
struct Walked {
  size_t events = 0;
  uint64_t sum = 0;
};

void WalkEit(Walked* w, dvbpsi_psi_section_t* s) {
  const uint8_t table = s->i_table_id;
  if (table < 0x4E || table > 0x6F) return;
  dvbpsi_eit_t* eit = dvbpsi_eit_new(table, s->i_extension, s->i_version, s->b_current_next, 0, 0, 0, 0);
  if (!eit) return;
  dvbpsi_eit_sections_decode(eit, s);
  for (dvbpsi_eit_event_t* e = eit->p_first_event; e; e = e->p_next) {
    w->events++;
    w->sum += e->i_event_id + e->i_start_time + e->i_duration;
    for (dvbpsi_descriptor_t* d = e->p_first_descriptor; d; d = d->p_next) {
      if (d->i_tag == 0x4D) {
        if (dvbpsi_short_event_dr_t* dr = dvbpsi_DecodeShortEventDr(d))
          w->sum += dr->i_event_name_length + dr->i_text_length + dr->i_event_name[0];
      } else if (d->i_tag == 0x54) {
        if (dvbpsi_content_dr_t* dr = dvbpsi_DecodeContentDr(d))
          for (int i = 0; i < dr->i_contents_number; i++) w->sum += dr->p_content[i].i_type;
      }
    }
  }
  dvbpsi_eit_delete(eit);
}

// One walk of the stream's file; returns the EIT bytes read.
size_t WalkFile(const Stream& s, Walked* w) {
  *w = Walked();
  demuxpath::Tally t = demuxpath::DvbpsiFile(s.path, {0x12}, [&](uint16_t, dvbpsi_psi_section_t* section) {
    WalkEit(w, section);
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

// The program, with the walk in alternating turns (x_ref: the program's wall time over the walk's)
// so that a burst of load on a busy machine falls on both alike.
void BM_Epgdump(benchmark::State& state) {
  const Stream& s = Streams()[static_cast<size_t>(state.range(0))];
  const std::string command = "env -u TV_ROOT -u TV_IPC_BASE " + Program() + " " + s.args + " " + s.path +
                              " >/dev/null 2>&1";
  bool failed = false;
  Walked w;
  const double cpu_before = tvbench::ChildrenCpuMs();
  tvbench::AgainstReference(
      state,
      [&] {
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
      },
      [&] { WalkFile(s, &w); });
  if (failed) state.SkipWithError(("epgdump failed on " + s.name).c_str());
  state.counters["cpu_ms"] = (tvbench::ChildrenCpuMs() - cpu_before) / double(std::max<int64_t>(state.iterations(), 1));
  state.SetLabel(s.name);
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
  }
  benchmark::Initialize(&argc, argv);
  tvbench::ToolRatioReporter reporter("Epgdump", "epgdump", "libdvbpsi EIT walk", 24);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  unlink((std::string(root) + "/bs-capture.ts").c_str());
  rmdir(root);
  return 0;
}
