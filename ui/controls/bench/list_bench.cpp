// One down step of a list of 4 rows on real engine layers, bound through the engine's slot and
// binding to a data set of 10,000 items, against the same step over 100 items, measured in the
// same run. A step re-marks the rows and moves the window; nothing in it should grow with the
// data set, so the ratio stays near 1 (at most 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "pelo/creators.h"
#include "pelo/list.h"
#include "../tests/recorders.h"

namespace {

using namespace peloxx;

// Item i holds i in every field.
class Items : public controltest::TableDataSet {
 public:
  explicit Items(int count) : TableDataSet(&log_), count_(count) {}
  int GetItemCount() override { return count_; }
  int GetInteger(int item, int) override { return item; }

 private:
  controltest::Log log_;
  int count_;
};

constexpr int kRows = 4;
constexpr int kFrom = 20;
constexpr int kSteps = 50;

// A list of kRows rows, each bound to its item of the window, over `count` items.
struct BoundList {
  explicit BoundList(int count) : items(new Items(count)) {
    slot = peloCreateDataSlot("items");
    slot->SetDataSet(items);
    binding = peloCreateDataBinding("window", slot);
    list = static_cast<List*>(peloCreateList(nullptr, 1, nullptr, binding, 0, nullptr, nullptr, 0, 0, 0, 20, nullptr,
                                             0, 0, nullptr, kRows, 0, 0));
    held = list;
    for (int k = 0; k < kRows; k++)
      list->AddControl(new Control(nullptr, ControlClassButton, 2 + k, nullptr, binding, k, 0, nullptr));
    list->Install(screen);
  }
  // kSteps down steps from item kFrom; only the steps are timed.
  double Round() {
    binding->SetStartItem(kFrom - kRows + 1);
    binding->SetCurrentItem(kFrom);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; i++) list->Command(0x80000002u);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kSteps;
  }
  PELOObjPtr<Items> items;
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  PELOObjPtr<ILayer> screen{peloCreateLayer(nullptr)};
  PELOObjPtr<IControl> held;
  List* list = nullptr;
};

// The fastest of `rounds` rounds, which a loaded machine disturbs least.
double Best(BoundList& list, int rounds) {
  double best = list.Round();
  for (int i = 1; i < rounds; i++) {
    const double t = list.Round();
    if (t < best) best = t;
  }
  return best;
}

void BM_ListDownStep(benchmark::State& state) {
  BoundList large(10000);
  BoundList small(100);
  for (auto _ : state) benchmark::DoNotOptimize(large.Round());
  const double many = Best(large, 200);
  const double few = Best(small, 200);
  if (large.binding->GetCurrentItem() != kFrom + kSteps || small.binding->GetStartItem() != kFrom + kSteps - kRows + 1) {
    state.SkipWithError("the list did not step down");
    return;
  }
  state.counters["x_ref"] = many / few;
  std::printf("down step over 10,000 items %.0f ns, over 100 items %.0f ns: ratio %.2f (at most 1.5)\n", many * 1e9,
              few * 1e9, many / few);
}
BENCHMARK(BM_ListDownStep)->Unit(benchmark::kMicrosecond);

}  // namespace
