// Loading a 4 MiB settings database (read the file, then the attribute database's checked load)
// against the reference of reading the same file and computing its CRC-32. Prints the ratio; the
// load is meant to cost at most three times the reference.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <map>

#include <string>
#include <vector>

#include "hxd_format.h"
#include "hyxrt/hyx_display.h"
#include "platform/crc.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "system_internal.h"
#include "zuno/zuno_obj_imp.h"
#include "tvtest/bench_console.h"

ZUNO_NO_MODULE()

namespace {

std::string g_path;

// About 4 MiB: 3000 items in groups, 500 modules of 16 states (selectors, values, a 256-byte
// data block and a register group each) and a table of 32 columns by 11000 rows.
std::vector<uint8_t> MakeDatabase() {
  hxd::Database db;
  db.description = "benchmark";
  for (uint16_t a = 1; a <= 3; a++) db.attributes.push_back({a, "A" + std::to_string(a)});
  for (uint32_t i = 0; i < 1000; i++)
    for (uint32_t a = 1; a <= 3; a++) db.items.push_back({(a << 16) | i, 0, "I" + std::to_string(i)});
  for (uint32_t a = 1; a <= 3; a++) {
    hxd::Group g;
    g.id = (a << 16) | 0x8000;
    for (uint32_t i = 0; i < 500; i++) g.members.push_back((a << 16) | i);
    db.items.push_back({g.id, 0, "G"});
    db.groups.push_back(g);
  }
  HYX_RegGroup* group = nullptr;
  hyxRegGroupCreate(&group);
  for (uint32_t r = 0; r < 4; r++) hyxRegGroupAddDwordMask(group, 0x1401E000 + 4 * r, r, 0xFFFF);
  std::vector<uint8_t> registers(hyxRegGroupBuildSize(group));
  hyxRegGroupBuild(group, registers.data());
  hyxRegGroupDelete(group);
  for (uint32_t m = 0; m < 500; m++) {
    hxd::Module module;
    module.id = m;
    module.name = "M" + std::to_string(m);
    for (uint32_t s = 0; s < 16; s++) {
      hxd::State state;
      state.selectors = {(1u << 16) | s, (2u << 16) | 0x8000};
      state.values = {(3u << 16) | m, (3u << 16) | s};
      state.data.assign(256, uint8_t(m + s));
      state.registers = registers;
      module.states.push_back(state);
    }
    db.modules.push_back(module);
  }
  hxd::Table table;
  table.id = 1;
  table.name = "T";
  for (uint16_t f = 0; f < 32; f++) table.fields.push_back({1, 0, 0, "F" + std::to_string(f)});
  table.rowCount = 11000;
  for (uint32_t v = 0; v < 32u * table.rowCount; v++) table.values.push_back(v);
  db.tables.push_back(table);
  std::vector<uint8_t> out;
  std::string error;
  if (!hxd::Encode(db, out, &error)) fprintf(stderr, "hxd bench: %s\n", error.c_str());
  return out;
}

void ReadAndCrc(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    plat::ReadWholeFile(g_path, bytes);
    benchmark::DoNotOptimize(plat::Crc32(0, bytes.data(), bytes.size()));
  }
}

void ReadAndLoad(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    plat::ReadWholeFile(g_path, bytes);
    TIHXDManager* db = nullptr;
    hyxsys::CreateHXDManager(nullptr, IID_TIHXDManager, reinterpret_cast<void**>(&db));
    if (ZU_FAILED(db->LoadBuffer(bytes.data(), uint32_t(bytes.size())))) state.SkipWithError(db->GetLoadError());
    db->Release();
  }
}

// Keeps the CPU time per iteration of each benchmark (steadier than real time on a busy machine).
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

BENCHMARK(ReadAndCrc)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndLoad)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const std::vector<uint8_t> file = MakeDatabase();
  g_path = plat::RunDir() + "/hxd_bench_" + std::to_string(getpid()) + ".Mvb";
  plat::WriteFileAtomic(g_path, file.data(), file.size());
  printf("settings database of %zu bytes\n", file.size());
  const auto console = tvbench::ConsoleOptions(argc, argv);  // before Initialize takes the flags
  benchmark::Initialize(&argc, argv);
  Reporter reporter(console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  remove(g_path.c_str());
  const double reference = reporter.times["ReadAndCrc"], load = reporter.times["ReadAndLoad"];
  if (reference > 0) printf("load / (read + CRC-32) = %.2f (at most 3)\n", load / reference);
  benchmark::Shutdown();
  return 0;
}
