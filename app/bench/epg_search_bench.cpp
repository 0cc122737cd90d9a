// The all-network programme search of 512 hits (terrestrial, BS and CS) over the guide's fakes,
// against the EIT look-ups it makes made alone on the same fake store (one per hit). The ratio
// (search / look-ups alone) is printed at the end of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "APP_epg.h"
#include "epg_guide_fake.h"
#include "epg_search_fake.h"
#include "tvtest/bench_console.h"

namespace {

constexpr int kMajor = 6, kMinor = 1;
std::vector<SiSEvent> g_hits;  // in the order the search asks for them
double g_search_ns = 0, g_alone_ns = 0;

void Prepare() {
  static bool ready = false;
  if (ready) return;
  epgfake::Reset();
  epgsearchfake::Reset();
  ap_epg_bind_thread();
  // 512 programmes tomorrow: 256 terrestrial, 128 BS, 128 CS, interleaved in time.
  struct Net {
    uint32_t network;
    uint16_t onid;
    uint16_t first_sid;
  };
  const Net nets[] = {{0, 0x7FE0, 0x400}, {0, 0x7FE0, 0x408}, {1, 4, 0x101}, {2, 6, 0x201}};
  // The terrestrial services' channels (their three-digit numbers are looked up).
  for (uint16_t k = 0; k < 16; ++k) ttkdouble::AddAir(static_cast<uint16_t>(11 + k), static_cast<uint16_t>(0x400 + k));
  for (int i = 0; i < 512; ++i) {
    const Net& n = nets[i % 4];
    const uint16_t sid = static_cast<uint16_t>(n.first_sid + (i / 4) % 8);
    const uint16_t eid = static_cast<uint16_t>(1 + i);
    const int minute = (i / 32) * 90 % (24 * 60);
    epgfake::Ev e = epgfake::At(sid, eid, 2024, 5, 15, minute / 60, minute % 60, 30);
    e.has_content = true;
    e.genre[0] = kMajor << 4 | kMinor;
    epgfake::AddSchedule(n.network, e);
    const SiSEvent hit = epgsearchfake::MakeHit(n.onid, sid, eid, 2024, 5, 15, minute / 60, minute % 60);
    epgsearchfake::AddHit(kMajor, kMinor, hit);
    g_hits.push_back(hit);
  }
  AribDateTime days[1] = {};
  if (APP_Epg_GetEventByGenre_Date(0, kMajor, kMinor, days, 0) != 0 || gSEventData.total_sevent_num != 512) std::abort();
  ready = true;
}

void BM_AllNetworkSearch(benchmark::State& state) {
  Prepare();
  AribDateTime days[1] = {};
  for (auto _ : state) {
    const int before = epgfake::S().event_reads;
    benchmark::DoNotOptimize(APP_Epg_GetEventByGenre_Date(0, kMajor, kMinor, days, 0));
    if (epgfake::S().event_reads - before != 512) std::abort();  // one look-up per hit
  }
  state.counters["hits"] = gSEventData.total_sevent_num;
}
BENCHMARK(BM_AllNetworkSearch)->Unit(benchmark::kMillisecond);

// The same 512 look-ups made alone, each with a cleared area as the search clears it.
void BM_EventLookUpsAlone(benchmark::State& state) {
  Prepare();
  std::vector<uint8_t> storage(EPG_EVENT_STORAGE);
  EpgEvent header;
  for (auto _ : state) {
    for (const SiSEvent& h : g_hits) {
      std::memset(storage.data(), 0, storage.size());
      std::memset(&header, 0, sizeof header);
      benchmark::DoNotOptimize(Corv_Ttk_Arib_GetEitEvent(static_cast<uint32_t>(h.original_network_id) << 16,
                                                         static_cast<uint32_t>(h.service_id) << 16 | h.event_id, 0,
                                                         0, storage.data(), reinterpret_cast<uint8_t*>(&header), 1));
    }
  }
}
BENCHMARK(BM_EventLookUpsAlone)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const double ns = r.GetAdjustedCPUTime() * 1e6;  // reported in ms; CPU time (the machine is shared)
      if (r.benchmark_name() == "BM_AllNetworkSearch") g_search_ns = ns;
      if (r.benchmark_name() == "BM_EventLookUpsAlone") g_alone_ns = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const auto console = tvbench::ConsoleOptions(argc, argv);  // before Initialize takes the flags
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_search_ns > 0 && g_alone_ns > 0)
    std::printf("search / look-ups alone = %.2f (at most 1.5 wanted)\n", g_search_ns / g_alone_ns);
  benchmark::Shutdown();
  return 0;
}
