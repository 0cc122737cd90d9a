// Benchmarks of a host tool run as users run it (a process of its own) against an independent
// reference in the same run: the tool's loop, its processor time, and a reporter that prints the
// two medians of each stream side by side with their ratio.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tvtest/bench_console.h"

namespace tvbench {

// The processor time (user and system, all threads) of the waited-for children so far, in ms.
inline double ChildrenCpuMs() {
  struct rusage usage = {};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs the shell `command` once per iteration (a failure ends the benchmark with `tool` and the
// stream's name), sets the counter "cpu_ms" to the tool's processor time per run and the label to
// the stream's name.
inline void RunTool(benchmark::State& state, const std::string& command, const char* tool, const std::string& stream) {
  const double cpu_before = ChildrenCpuMs();
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError((std::string(tool) + " failed on " + stream).c_str());
      break;
    }
  }
  state.counters["cpu_ms"] = (ChildrenCpuMs() - cpu_before) / double(std::max<int64_t>(state.iterations(), 1));
  state.SetLabel(stream);
}

// Pairs the tool's runs (benchmark names containing `ours_key`) with the reference's by label and
// prints "<stream> <tool> T ms (C ms of CPU) | <reference> R ms | T/Rx (CPU C/Rx)" at the end.
class ToolRatioReporter : public benchmark::ConsoleReporter {
 public:
  // `options` from ConsoleOptions (tvtest/bench_console.h).
  ToolRatioReporter(std::string ours_key, std::string tool, std::string reference, int name_width,
                    OutputOptions options)
      : ConsoleReporter(options), ours_key_(std::move(ours_key)), tool_(std::move(tool)),
        reference_name_(std::move(reference)), name_width_(name_width) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const bool ours = r.benchmark_name().find(ours_key_) != std::string::npos;
      (ours ? ours_ : reference_)[r.report_label] = r.GetAdjustedRealTime();
      if (ours && r.counters.count("cpu_ms")) cpu_[r.report_label] = double(r.counters.at("cpu_ms"));
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : ours_) {
      auto w = reference_.find(name);
      if (w == reference_.end() || w->second <= 0) continue;
      const double cpu = cpu_.count(name) ? cpu_.at(name) : 0;
      std::printf("%-*s %s %9.1f ms (%.1f ms of CPU) | %s %8.1f ms | %.2fx (CPU %.2fx)\n", name_width_, name.c_str(),
                  tool_.c_str(), ours, cpu, reference_name_.c_str(), w->second, ours / w->second, cpu / w->second);
    }
  }

 private:
  std::string ours_key_, tool_, reference_name_;
  int name_width_;
  std::map<std::string, double> ours_, reference_, cpu_;
};

}  // namespace tvbench
