// A scene of 200 rectangles on a 960 x 540 plane of the simulated board: moving one 32 x 32
// rectangle repaints only where it was and where it goes; the reference is a forced repaint of the
// whole scene (Update(true, false)) measured in the same run. The move should cost at most a tenth
// of the repaint; the program prints the ratio. It also counts the dirty-rectangle manager's band
// allocations over the moves (none once a move's bands exist).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pelo/creators.h"
#include "pelo/layer.h"
#include "pelo/scene.h"
#include "tvtest/graphics_chips.h"

namespace {

using namespace peloxx;

// The board's files, System V keys and ports of this run, away from everybody else's.
std::string g_root;
const bool g_environment = [] {
  char folder[] = "/tmp/pelo-bench-XXXXXX";
  if (!mkdtemp(folder)) return false;
  g_root = folder;
  setenv("TV_ROOT", folder, 1);
  setenv("TV_IPC_BASE", std::to_string(0x50000000L + (getpid() % 0x4000) * 0x10000L).c_str(), 1);
  setenv("TV_NO_RT", "1", 1);
  std::atexit([] { std::system(("rm -rf '" + g_root + "'").c_str()); });
  return true;
}();

struct Board {
  Board() {
    const std::string fault = tvtest::StartGraphicsBoard(tvtest::kNexoC);
    if (!fault.empty()) {
      std::fprintf(stderr, "board: %s\n", fault.c_str());
      std::exit(1);
    }
    peloInitialize();
    scene = peloCreateScene(0, 960, 540, ColorMode32, 2);
    scene->Hold();
    layer = peloCreateLayer(nullptr);
    scene->AddLayer(layer);
    for (int i = 0; i < 200; i++) {
      IWidget* w = peloCreateRectangle(nullptr);
      w->SetAttribute(AttrX, (i * 47) % 900);
      w->SetAttribute(AttrY, (i * 29) % 500);
      w->SetAttribute(AttrWidth, 32 + (i % 5) * 8);
      w->SetAttribute(AttrHeight, 32);
      w->SetAttribute(AttrColor, i * 0x10307);
      w->SetAttribute(AttrBlending, 128 + i % 128);
      layer->AddWidget(w);
    }
    mover = peloCreateRectangle(nullptr);
    mover->SetAttribute(AttrWidth, 32);
    mover->SetAttribute(AttrHeight, 32);
    mover->SetAttribute(AttrColor, 0xFFFFFF);
    layer->AddWidget(mover);
    scene->Show(0, 0, 960, 540);
    scene->Update(false, false);
  }
  ~Board() {
    scene->Release();
    peloUninitialize();
    tvtest::TakeDownGraphics();
  }
  void Move() {
    step++;
    mover->SetAttribute(AttrX, (step * 37) % 900);
    mover->SetAttribute(AttrY, (step * 23) % 500);
    scene->Update(false, false);
  }
  IScene* scene = nullptr;
  ILayer* layer = nullptr;
  IWidget* mover = nullptr;
  int step = 0;
};

Board& TheBoard() {
  static Board board;
  return board;
}

double SecondsOf(int rounds, void (*round)(Board&)) {
  Board& b = TheBoard();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; i++) round(b);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_Repaint(benchmark::State& state) {
  Board& b = TheBoard();
  for (auto _ : state) b.scene->Update(true, false);
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMicrosecond);

void BM_MoveOneRectangle(benchmark::State& state) {
  Board& b = TheBoard();
  b.Move();
  b.Move();  // the bands a move needs
  DirtyManager& dm = static_cast<Scene*>(b.scene)->GetDirtyManager();
  const unsigned int rows = dm.GetRowAllocations();
  for (auto _ : state) b.Move();
  state.counters["band_allocations"] = dm.GetRowAllocations() - rows;
  // The reference in the same run.
  const double move = SecondsOf(200, [](Board& board) { board.Move(); });
  const double repaint = SecondsOf(20, [](Board& board) { board.scene->Update(true, false); });
  state.counters["move_over_repaint"] = move / repaint;
  std::printf("move %.1f us, repaint %.1f us: ratio %.3f (at most 0.100)\n", move * 1e6, repaint * 1e6,
              move / repaint);
}
BENCHMARK(BM_MoveOneRectangle)->Unit(benchmark::kMicrosecond);

}  // namespace
