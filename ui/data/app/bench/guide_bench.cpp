// One held-key repeat of the guide grid against a full reload of its page, both through the
// description's command scripts and one engine update, in the real engine on the simulated board
// over the page-store fake, measured in the same run. A repeat moves the page an hour by its labels
// and loads no events; the reload (new guide data) makes the cache, the 6 x 36 cells and the labels
// again. The repeat must cost at most a tenth of the reload.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "EPGControl.h"
#include "VDL.h"
#include "app_fake.h"
#include "app_globals.h"
#include "epg_page_fake.h"
#include "grid_pages.h"
#include "guide_screen.h"
#include "pelo/osd.h"
#include "pelo/user_control.h"
#include "pelo_app.h"
#include "pelo_startup.h"
#include "tvtest/graphics_board.h"

// The display layer's table, which the factory hot keys reach: none in this run.
VDLRoutine_t* pVDL = nullptr;

namespace {

// The board's files, System V keys and ports of this run, away from everybody else's.
std::string g_root;
const bool g_environment = [] {
  char folder[] = "/tmp/pelo-guide-bench-XXXXXX";
  if (!mkdtemp(folder)) return false;
  g_root = folder;
  setenv("TV_ROOT", folder, 1);
  setenv("TV_IPC_BASE", std::to_string(0x50000000L + (getpid() % 0x4000) * 0x10000L).c_str(), 1);
  setenv("TV_NO_RT", "1", 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
  });
  return true;
}();

constexpr unsigned kHeldDown = 0x1100006u, kHeldUp = 0x1100007u, kTick = 0xF00000E3u, kNewGuideData = 0xF0000046u;
constexpr int kColumns = 6, kCells = 36, kRepeats = 5;

// Six services of 10-minute programmes over the page's six hours (36 a column); the page from
// 10:00, the time 10:15.
epgfake::Page FullPage() {
  epgfake::Page page = gridpages::Hourly();
  page.services.resize(kColumns);
  page.events.clear();
  for (int s = 0; s < kColumns; ++s) gridpages::Programmes(page, s, gridpages::At(10), kCells, 10);
  return page;
}

struct Guide {
  Guide() {
    const std::string fault = tvtest::StartGraphicsBoard(tvtest::kNexoC);
    if (!fault.empty()) {
      std::fprintf(stderr, "board: %s\n", fault.c_str());
      std::exit(1);
    }
    Pelo_Initialize();
    appfake::Reset();
    epgfake::Install(FullPage());
    appfake::on::APP_SYS_UI_Flag_Exist = [](unsigned) { return 1; };
    const std::string folder = g_root + "/work";
    guidescreen::WriteGuideDescription(folder, {"DataCurEvtCont", "DataDEPGCurSrc", "DataEPGDate", "DataEPGCtrlInfo",
                                                "DataEPGHour", "DataEPGSerlist", "DataEPGDetail"});
    if (chdir(folder.c_str()) != 0) std::exit(1);
    Pelo_AppInitialize(0, 0, 960, 540, 8);
    peloxx::ISession* session = _OSD ? _OSD->GetSession("S") : nullptr;
    peloxx::IForm* form = session ? session->GetForm(0) : nullptr;
    auto* control = form ? dynamic_cast<peloxx::UserControl*>(form->GetControl(1)) : nullptr;
    grid = control ? dynamic_cast<EPGControl*>(control->GetUserControl()) : nullptr;
    if (!grid) {
      std::fprintf(stderr, "the description did not make the grid\n");
      std::exit(1);
    }
  }
  ~Guide() {
    peloapp::ReleaseUiForTest();
    tvtest::TakeDownGraphics();
  }
  static double Timed(unsigned command) {
    const auto start = std::chrono::steady_clock::now();
    Pelo_AppCommand(command);
    Pelo_Update();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  static void Release() {
    Pelo_AppCommand(kTick);
    Pelo_AppCommand(kTick);
    Pelo_Update();
  }
  bool FullyLoaded() const {
    for (int k = 0; k < kColumns; ++k)
      if (grid->ColumnCount(k) != kCells) return false;
    return grid->PageInfo().start_hour == 10;
  }
  // One round: a reload, five held downs, their release, five held ups back, their release. The
  // reload's time and the mean of the ten repeats (the first of each hold clears the loaded cells).
  void Round(double* reload, double* repeat) {
    *reload = Timed(kNewGuideData);
    double sum = 0;
    for (unsigned held : {kHeldDown, kHeldUp}) {
      for (int i = 0; i < kRepeats; ++i) sum += Timed(held);
      Release();
    }
    *repeat = sum / (2 * kRepeats);
  }
  EPGControl* grid = nullptr;
};

void BM_GuideHeldKeyAgainstReload(benchmark::State& state) {
  Guide guide;
  double reload = 0, repeat = 0;
  for (auto _ : state) guide.Round(&reload, &repeat);
  double bestReload = 1e9, bestRepeat = 1e9;
  // The fastest of 30 rounds each, which a loaded machine disturbs least.
  for (int i = 0; i < 30; ++i) {
    guide.Round(&reload, &repeat);
    bestReload = std::min(bestReload, reload);
    bestRepeat = std::min(bestRepeat, repeat);
  }
  guide.Round(&reload, &repeat);
  Pelo_AppCommand(kNewGuideData);
  if (!guide.FullyLoaded()) {
    state.SkipWithError("the page was not reloaded with 6 x 36 cells");
    return;
  }
  const double ratio = bestRepeat / bestReload;
  state.counters["x_ref"] = ratio;
  std::printf("held-key repeat %.0f us, full reload of %d x %d cells %.0f us: ratio %.4f (at most 0.1)\n",
              bestRepeat * 1e6, kColumns, kCells, bestReload * 1e6, ratio);
  if (ratio > 0.1) state.SkipWithError("a held-key repeat costs more than a tenth of a reload");
}
BENCHMARK(BM_GuideHeldKeyAgainstReload)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
