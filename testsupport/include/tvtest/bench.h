// Benchmarks against a reference measured in the same run: the benchmark's iterations are shared
// out over turns that alternate ours and the reference on the same input, and the ratio of the two
// summed times is the counter "x_ref" (how many times the reference's time ours takes). Taking the
// two in turns means a burst of load on a busy machine falls on both sides alike rather than on
// whichever happened to run during it.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace tvbench {

// Turns each side takes; the benchmark's iterations are divided among ours, the reference's match.
constexpr int kTurns = 8;

// Runs `ours` in the benchmark's loop and `reference` as often, in alternating turns, and sets the
// ratio counter. The benchmark's own time is ours alone (the reference runs with its timer paused).
template <typename Ours, typename Reference>
void AgainstReference(benchmark::State& state, Ours ours, Reference reference) {
  using Clock = std::chrono::steady_clock;
  const benchmark::IterationCount total = state.max_iterations;
  const benchmark::IterationCount turn = total / kTurns > 0 ? total / kTurns : 1;
  double our_time = 0;
  double ref_time = 0;
  benchmark::IterationCount done = 0;
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    ours();
    if (++done % turn != 0 && done != total) continue;
    const auto mark = Clock::now();
    our_time += std::chrono::duration<double>(mark - start).count();
    state.PauseTiming();
    const benchmark::IterationCount count = done % turn != 0 ? done % turn : turn;
    const auto ref_start = Clock::now();
    for (benchmark::IterationCount i = 0; i < count; i++) reference();
    ref_time += std::chrono::duration<double>(Clock::now() - ref_start).count();
    state.ResumeTiming();
    start = Clock::now();
  }
  state.counters["x_ref"] = ref_time > 0 ? our_time / ref_time : 0;
}

}  // namespace tvbench
