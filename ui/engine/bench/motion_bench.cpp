// Motion and text on a 960 x 540 plane of the simulated board.
//  - An engine step in which 100 looping timelines move 16 x 16 rectangles and 5 texts scroll,
//    against a forced repaint of the whole scene (at most a quarter of it).
//  - Repainting an unchanged 2,000-character text, against its first paint after SetText (a new
//    layout; at most half of it).
// Each prints its ratio to the reference measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pelo/creators.h"
#include "pelo/layer.h"
#include "pelo/resource.h"
#include "pelo/scene.h"
#include "pelo/text.h"
#include "pelo/timeline.h"
#include "pelo_testing/ui_files.h"
#include "tvtest/graphics_chips.h"

namespace {

using namespace peloxx;

// Builds one scene with two layers, one of moving rectangles and scrolling texts and one with a
// long page, and times engine steps and repaints on it. The environment is set before main; the
// board comes up on the first call of TheBoard and is shared by both benchmarks. Each runs the
// framework's loop, then times its two cases itself with SecondsOf to form the ratio.
// BM_EngineStep relies on finding the rectangles visible and the page hidden.
std::string g_root;
const bool g_environment = [] {
  char folder[] = "/tmp/pelo-bench-XXXXXX";
  if (!mkdtemp(folder)) return false;
  g_root = folder;
  setenv("TV_ROOT", folder, 1);
  // One block of 0x10000 numbers per process: pid 5 gives 0x50050000, and the highest base is
  // 0x8FFF0000. Two processes share a base only when their pids differ by a multiple of 0x4000.
  setenv("TV_IPC_BASE", std::to_string(0x50000000L + (getpid() % 0x4000) * 0x10000L).c_str(), 1);
  setenv("TV_NO_RT", "1", 1);
  // Registered after g_root is built and before the static board exists, so at exit the board is
  // torn down first, then the folder is removed while g_root still holds its path.
  std::atexit([] { std::system(("rm -rf '" + g_root + "'").c_str()); });
  return true;
}();

void Write(const std::string& path, const pelotest::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Board {
  Board() {
    const std::string fault = tvtest::StartGraphicsBoard(tvtest::kNexoC);
    if (!fault.empty()) {
      std::fprintf(stderr, "board: %s\n", fault.c_str());
      std::exit(1);
    }
    peloInitialize();
    peloSetAnimationMode(AnimationModeStep);
    std::ifstream font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    Write(g_root + "/sans.ttf", pelotest::Bytes(std::istreambuf_iterator<char>(font), {}));
    Write(g_root + "/resource.rs", pelotest::BuildResourceIndex({{"fnt", "sans.ttf"}}));
    resource = peloOpenResource((g_root + "/resource.rs").c_str());
    if (!resource) {
      std::fprintf(stderr, "no resource index\n");
      std::exit(1);
    }
    resource->Hold();

    scene = peloCreateScene(0, 960, 540, ColorMode32, 2);
    scene->Hold();
    layer = peloCreateLayer(nullptr);
    scene->AddLayer(layer);
    IInterpolation* linear = peloCreateLinearInterpolation();
    for (int i = 0; i < 100; i++) {
      IWidget* w = peloCreateRectangle(nullptr);
      w->SetAttribute(AttrY, 20 + (i / 10) * 40);
      w->SetAttribute(AttrWidth, 16);
      w->SetAttribute(AttrHeight, 16);
      w->SetAttribute(AttrColor, 0x203040 + i * 0x10203);
      layer->AddWidget(w);
      ITransform* t = peloCreateTransform(w, AttrX, 2);
      t->SetKeyTime(0, 0);
      // Columns are 90 apart and a rectangle needs 40 of travel plus its 16 of width, so
      // neighbours never overlap; the last column runs from 810 to 850 and ends at 866, inside
      // 960.
      t->SetKeyValue(0, (i % 10) * 90);
      t->SetKeyTime(1, 40);
      t->SetKeyValue(1, (i % 10) * 90 + 40);
      t->SetInterpolation(0, linear, linear);
      t->SetInterpolation(1, linear, linear);
      ITimeline* timeline = peloCreateTimeline(0);
      // The board keeps the bare pointer in timelines, so it takes a reference that ~Board gives
      // back.
      timeline->Hold();
      timeline->AddTransform(t);
      timeline->LoopToTime(40);
      timelines.push_back(timeline);
    }
    for (int i = 0; i < 5; i++) {
      IText* t = peloCreateText(resource);
      t->SetAttribute(AttrFont, 1);
      t->SetAttribute(AttrY, 440 + i * 20);
      t->SetAttribute(AttrWidth, 300);
      t->SetAttribute(AttrHeight, 20);
      const std::u16string news = u"Evening news: the weather tomorrow is fine, with light winds from the south";
      t->SetText(news.data(), static_cast<unsigned int>(news.size() * 2), TextEncoding(1), nullptr);
      t->SetScrollEnable(true);
      layer->AddWidget(t);
    }
    big = peloCreateText(resource);
    big->SetAttribute(AttrFont, 1);
        big->SetAttribute(AttrWidth, 900);
    big->SetAttribute(AttrHeight, 420);
    big->SetAttribute(AttrFontSize, 12);
    big->SetAttribute(AttrLinePitch, 13);
    big->SetAttribute(AttrTextFlags, TextMultiLine | TextAlignLeft | TextAlignTop);
    // Ten letters and a space, over and over, so the layout has places to break lines; a single
    // 2,000-letter word would have none.
    for (int i = 0; i < 2000; i++) page.push_back(i % 11 == 10 ? u' ' : static_cast<char16_t>(u'a' + i % 26));
    big->SetText(page.data(), static_cast<unsigned int>(page.size() * 2), TextEncoding(1), nullptr);
    // The page has a layer of its own in the same scene; each benchmark shows only its layer.
    textLayer = peloCreateLayer(nullptr);
    scene->AddLayer(textLayer);
    textLayer->AddWidget(big);
    textLayer->SetVisibility(false);
    scene->Show(0, 0, 960, 540);
    scene->Update(false, false);
  }
  // Undoes the constructor from the top: the looping timelines are set back to 0 and released,
  // then the scene, then the resource its texts were made from, then the engine, and last the
  // board under it.
  ~Board() {
    for (ITimeline* t : timelines) {
      t->JumpToTime(0);
      t->Release();
    }
    scene->Release();
    resource->Release();
    peloUninitialize();
    tvtest::TakeDownGraphics();
  }
  // Update comes last so that it paints what both calls before it moved.
  void Step() {
    peloUpdateTimeline();
    peloUpdateScrollingText();
    scene->Update(false, false);
  }
  void FirstPaint() {
    big->SetText(page.data(), static_cast<unsigned int>(page.size() * 2), TextEncoding(1), nullptr);
    scene->Update(true, false);
  }
  IResource* resource = nullptr;
  IScene* scene = nullptr;
  ILayer* textLayer = nullptr;
  ILayer* layer = nullptr;
  IText* big = nullptr;
  std::u16string page;
  std::vector<ITimeline*> timelines;
};

Board& TheBoard() {
  static Board board;
  return board;
}

// Returns the mean time of a round, so 100 steps and 20 repaints compare directly; rounds must be
// above zero because it divides.
template <class F>
double SecondsOf(int rounds, F round) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; i++) round();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_EngineStep(benchmark::State& state) {
  Board& b = TheBoard();
  for (auto _ : state) b.Step();
  const double step = SecondsOf(100, [&] { b.Step(); });
  const double repaint = SecondsOf(20, [&] { b.scene->Update(true, false); });
  state.counters["step_over_repaint"] = step / repaint;
  std::printf("step %.1f us, full repaint %.1f us: ratio %.3f (at most 0.250)\n", step * 1e6, repaint * 1e6,
              step / repaint);
}
BENCHMARK(BM_EngineStep)->Unit(benchmark::kMicrosecond);

// The framework may call this several times, so the layers are switched at the start and restored
// before returning. The forced repaint before the loop lays the page out, which keeps that cost
// out of the repaint figure. FirstPaint is timed last because it renews the layout in each round.
void BM_RepaintUnchangedText(benchmark::State& state) {
  Board& b = TheBoard();
  b.layer->SetVisibility(false);
  b.textLayer->SetVisibility(true);
  b.scene->Update(true, false);
  for (auto _ : state) b.scene->Update(true, false);
  const double repaint = SecondsOf(20, [&] { b.scene->Update(true, false); });
  const double first = SecondsOf(20, [&] { b.FirstPaint(); });
  state.counters["repaint_over_first"] = repaint / first;
  b.textLayer->SetVisibility(false);
  b.layer->SetVisibility(true);
  std::printf("repaint %.1f us, first paint %.1f us: ratio %.3f (at most 0.500)\n", repaint * 1e6, first * 1e6,
              repaint / first);
}
BENCHMARK(BM_RepaintUnchangedText)->Unit(benchmark::kMicrosecond);

}  // namespace
