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
//                    copied into its module, then every complete module inflated (zlib).
//
// Streams: the fixtures' DSM-CC capture (test-203.1, PID 0x76A, with an ARIB-profile DII of its
// module table given by --dii), and the same repeated to CAROUSEL_BENCH_MB megabytes (default
// 20, counters renumbered). The program's processor time per run is printed beside its wall time;
// the ratio ours/reference per stream (with --benchmark_repetitions, of the medians).
// CAROUSEL_BENCH_PROGRAM runs another build of carouseldump in place of this build's.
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

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (p[2] << 8) | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// The plain reassembly: modules by id, their blocks as they come.
struct Reassembly {
  struct Module {
    uint32_t size = 0;
    uint8_t version = 0;
    std::vector<uint8_t> bytes;
    std::vector<bool> have;
    size_t missing = 0;
  };
  uint16_t block_size = 0;
  std::map<uint16_t, Module> modules;
  size_t complete = 0;
  uint64_t sum = 0;

  void Section(const uint8_t* s, size_t size) {
    if (size < 8 + 12 + 4) return;
    const uint8_t* m = s + 8;  // the DSM-CC message header
    const size_t adaptation = m[9];
    const uint8_t* body = m + 12 + adaptation;
    const uint8_t* end = s + size - 4;
    if (body > end) return;
    if (s[0] == 0x3B && modules.empty() && body + 20 <= end) {
      block_size = Be16(body + 4);
      const uint8_t* p = body + 16;
      p += 2 + Be16(p);  // compatibility descriptor
      if (p + 2 > end || block_size == 0) return;
      const uint16_t count = Be16(p);
      p += 2;
      for (uint16_t i = 0; i < count && p + 8 <= end; i++) {
        Module& module = modules[Be16(p)];
        module.size = Be32(p + 2);
        module.version = p[6];
        module.bytes.assign(module.size, 0);
        module.missing = (module.size + block_size - 1) / block_size;
        module.have.assign(module.missing, false);
        p += 8 + p[7];
      }
    } else if (s[0] == 0x3C && body + 6 <= end && block_size) {
      auto it = modules.find(Be16(body));
      if (it == modules.end() || it->second.version != body[2]) return;
      Module& module = it->second;
      const size_t block = Be16(body + 4), at = block * block_size;
      const size_t n = std::min<size_t>(size_t(end - body - 6), module.size > at ? module.size - at : 0);
      if (block >= module.have.size() || module.have[block]) return;
      std::copy(body + 6, body + 6 + n, module.bytes.begin() + long(at));
      module.have[block] = true;
      if (--module.missing == 0) Finish(&module);
    }
  }
  // A complete module, inflated as the tool writes it.
  void Finish(Module* module) {
    complete++;
    z_stream z = {};
    inflateInit(&z);
    z.next_in = module->bytes.data();
    z.avail_in = uInt(module->bytes.size());
    std::vector<uint8_t> out(size_t(1) << 20);
    uLong crc = crc32(0, nullptr, 0);
    int r = Z_OK;
    while (r == Z_OK) {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      r = inflate(&z, Z_NO_FLUSH);
      crc = crc32(crc, out.data(), uInt(out.size() - z.avail_out));
    }
    inflateEnd(&z);
    sum += crc + z.total_out;
  }
};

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

void BM_Carouseldump(benchmark::State& state) {
  const Stream& s = Streams()[size_t(state.range(0))];
  const std::string command = "env -u TV_ROOT -u TV_IPC_BASE " + Program() + " --pid 0x76A --tag 0x40 --dii " +
                              Root() + "/dii.sec --out " + Root() + "/modules " + s.path + " >/dev/null 2>&1";
  tvbench::RunTool(state, command, "carouseldump", s.name);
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
  }
  const auto console = tvbench::ConsoleOptions(argc, argv);  // before Initialize takes the flags
  benchmark::Initialize(&argc, argv);
  tvbench::ToolRatioReporter reporter("Carouseldump", "carouseldump", "DII/DDB reassembly", 24, console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::system(("rm -rf '" + Root() + "'").c_str());
  return 0;
}
