// Benchmarks against a reference measured in the same run: the benchmark times its own loop and
// then the reference for as many iterations, and reports their ratio as the counter "x_ref" (how
// many times the reference's time ours takes).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace tvbench {

// Runs `ours` in the benchmark's loop, then `reference` as often, and sets the ratio counter.
template <typename Ours, typename Reference>
void AgainstReference(benchmark::State& state, Ours ours, Reference reference) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (auto _ : state) ours();
  const double our_time = std::chrono::duration<double>(Clock::now() - start).count();
  const auto ref_start = Clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); i++) reference();
  const double ref_time = std::chrono::duration<double>(Clock::now() - ref_start).count();
  state.counters["x_ref"] = ref_time > 0 ? our_time / ref_time : 0;
}

}  // namespace tvbench
