// The guide page's loading against the schedule walks it makes: a 6-row page of 24 hours (tomorrow,
// 30-minute events) loaded whole, the same sequence of schedule calls made alone on the same EIT
// getters (the fake of the toolkit's, tests/epg_eit_fake.h), and a scroll by one service. The ratios
// (load / walks alone, scroll / load) are printed at the end of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "APP_epg.h"
#include "epg_guide_fake.h"
#include "tvtest/bench_console.h"

namespace {

const std::vector<uint16_t> kServices = {0x400, 0x401, 0x402, 0x403, 0x404, 0x405, 0x406, 0x407};
constexpr int kHours = 24;

std::vector<epgtk::Request> g_walks;  // the schedule calls of one load
double g_load_ns = 0, g_walks_ns = 0, g_scroll_ns = 0;

// Opens the page and moves it to tomorrow 00:00-24:00.
void OpenTomorrow() {
  static bool ready = false;
  if (ready) return;
  epgfake::Reset();
  for (uint16_t sid : kServices)
    for (int day = 14; day <= 16; ++day)
      for (int m = 0; m < 24 * 60; m += 30)
        epgfake::AddSchedule(0, epgfake::At(sid, static_cast<uint16_t>(day * 100 + m / 30 + 1), 2024, 5, day, m / 60,
                                            m % 60, 30));
  if (epgfake::OpenAirPage(kServices, 0x400, 6, 3) != 0) std::abort();
  EPG_Update_Events_forpage(1, 0, epgfake::Unimin(2024, 5, 15, 0, 0), kHours, 0, 6);
  epgtk::S().requests.clear();
  ap_epg_load_events_forpage();
  g_walks = epgtk::S().requests;
  ready = true;
}

void BM_PageLoad(benchmark::State& state) {
  OpenTomorrow();
  for (auto _ : state) {
    ap_epg_load_events_forpage();
    benchmark::DoNotOptimize(pageEPG.event_num[5]);
  }
  state.counters["events"] = pageEPG.event_num[0] + pageEPG.event_num[5];
}
BENCHMARK(BM_PageLoad)->Unit(benchmark::kMillisecond);

// The same schedule calls made alone, each section walked as the load walks it.
void BM_EngineWalksAlone(benchmark::State& state) {
  OpenTomorrow();
  std::vector<uint8_t> storage(EPG_EVENT_STORAGE);
  EpgEvent header;
  for (auto _ : state) {
    uint8_t more = 0;
    const epgtk::Request* last = nullptr;
    for (const epgtk::Request& r : g_walks) {
      const bool same = last && last->service_id == r.service_id && last->day == r.day && last->hour == r.hour;
      if (!same) more = 0;
      int16_t day = static_cast<int16_t>(r.day), hour = static_cast<int16_t>(r.hour);
      std::memset(&header, 0, sizeof header);
      std::memset(storage.data(), 0, storage.size());
      benchmark::DoNotOptimize(Corv_Ttk_Arib_GetTVService(r.network, storage.data(), r.chan_or_ts, r.service_id, &day,
                                                          &hour, 1, &more, reinterpret_cast<uint8_t*>(&header)));
      last = &r;
    }
  }
  state.counters["calls"] = static_cast<double>(g_walks.size());
}
BENCHMARK(BM_EngineWalksAlone)->Unit(benchmark::kMillisecond);

void BM_ScrollByOne(benchmark::State& state) {
  OpenTomorrow();
  bool right = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(right ? APP_EPG_Rightshift_Services_Forpage(1) : APP_EPG_Leftshift_Services_Forpage(1));
    right = !right;
  }
}
BENCHMARK(BM_ScrollByOne)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time for the ratios.
class Ratios : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const double ns = r.GetAdjustedCPUTime() * 1e6;  // reported in ms; CPU time (the machine is shared)
      if (r.benchmark_name() == "BM_PageLoad") g_load_ns = ns;
      if (r.benchmark_name() == "BM_EngineWalksAlone") g_walks_ns = ns;
      if (r.benchmark_name() == "BM_ScrollByOne") g_scroll_ns = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const auto console = tvbench::ConsoleOptions(argc, argv);  // before Initialize takes the flags
  benchmark::Initialize(&argc, argv);
  Ratios reporter(console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_load_ns > 0 && g_walks_ns > 0 && g_scroll_ns > 0)
    std::printf("load / walks alone = %.2f (at most 1.5); scroll by one / load = %.2f (at most 0.25)\n",
                g_load_ns / g_walks_ns, g_scroll_ns / g_load_ns);
  benchmark::Shutdown();
  return 0;
}
