// Benchmarks of a host tool run as users run it (a process of its own) against an independent
// reference in the same run: the tool's loop, its processor time, the tool in turns with the
// reference run as a program of its own, and reporters that print the two medians of each stream
// side by side with their ratio.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tvtest/bench.h"
#include "tvtest/bench_console.h"

namespace tvbench {

// The processor time (user and system, all threads) of the waited-for children so far, in ms.
inline double ChildrenCpuMs() {
  struct rusage usage = {};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs the shell `command`, adding its processor time to `*cpu_ms`; false when it failed.
inline bool RunCommand(const std::string& command, double* cpu_ms) {
  const double before = ChildrenCpuMs();
  const int status = std::system(command.c_str());
  *cpu_ms += ChildrenCpuMs() - before;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline double PerRun(double total, const benchmark::State& state) {
  return total / double(std::max<int64_t>(state.iterations(), 1));
}

// Runs the shell `command` once per iteration (a failure ends the benchmark with `tool` and the
// stream's name), sets the counter "cpu_ms" to the tool's processor time per run and the label to
// the stream's name.
inline void RunTool(benchmark::State& state, const std::string& command, const char* tool, const std::string& stream) {
  double cpu = 0;
  for (auto _ : state) {
    if (!RunCommand(command, &cpu)) {
      state.SkipWithError((std::string(tool) + " failed on " + stream).c_str());
      break;
    }
  }
  state.counters["cpu_ms"] = PerRun(cpu, state);
  state.SetLabel(stream);
}

// The tool's `command` in alternating turns (AgainstReference) with `reference`, the reference as a
// program of its own started the same way, so that process start, the loader and exit count on
// both sides: x_ref is the tool's wall time over the reference program's. Counters per run: cpu_ms
// (the tool's processor time), ref_ms and ref_cpu_ms (the reference program's wall and processor
// time). A failure of either ends the benchmark with its name and the stream's; the label is the
// stream's name.
inline void AgainstProgram(benchmark::State& state, const std::string& command, const std::string& reference,
                           const std::string& tool, const std::string& reference_name, const std::string& stream) {
  using Clock = std::chrono::steady_clock;
  bool failed = false, reference_failed = false;
  double cpu = 0, ref_cpu = 0, ref_ms = 0;
  AgainstReference(
      state, [&] { failed |= !RunCommand(command, &cpu); },
      [&] {
        const auto start = Clock::now();
        reference_failed |= !RunCommand(reference, &ref_cpu);
        ref_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      });
  if (failed) state.SkipWithError((tool + " failed on " + stream).c_str());
  if (reference_failed) state.SkipWithError((reference_name + " failed on " + stream).c_str());
  state.counters["cpu_ms"] = PerRun(cpu, state);
  state.counters["ref_ms"] = PerRun(ref_ms, state);
  state.counters["ref_cpu_ms"] = PerRun(ref_cpu, state);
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

// ToolRatioReporter for the runs in process, and for the runs whose benchmark names contain
// `process_key` (AgainstProgram) a line a stream at the end: "<stream> <tool> T ms (C ms of CPU) |
// <process_reference> R ms (RC ms of CPU) | x_ref (CPU C/RC)".
class ToolProcessReporter : public ToolRatioReporter {
 public:
  ToolProcessReporter(std::string ours_key, std::string process_key, std::string tool, std::string reference,
                      std::string process_reference, int name_width, OutputOptions options)
      : ToolRatioReporter(std::move(ours_key), tool, std::move(reference), name_width, options),
        process_key_(std::move(process_key)), tool_(std::move(tool)), process_reference_(std::move(process_reference)),
        name_width_(name_width) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> in_process, process;
    for (const Run& r : runs)
      (r.benchmark_name().find(process_key_) != std::string::npos ? process : in_process).push_back(r);
    if (!in_process.empty()) ToolRatioReporter::ReportRuns(in_process);
    if (process.empty()) return;
    ConsoleReporter::ReportRuns(process);
    for (const Run& r : process) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      Against& a = against_[r.report_label];
      a.ours = r.GetAdjustedRealTime();
      a.cpu = Counter(r, "cpu_ms");
      a.ref = Counter(r, "ref_ms");
      a.ref_cpu = Counter(r, "ref_cpu_ms");
      a.x_ref = Counter(r, "x_ref");
    }
  }
  void Finalize() override {
    ToolRatioReporter::Finalize();
    for (const auto& [name, a] : against_) {
      if (a.ref <= 0 || a.ref_cpu <= 0) continue;
      std::printf("%-*s %s %9.1f ms (%.1f ms of CPU) | %s %6.1f ms (%.1f ms of CPU) | %.2fx (CPU %.2fx)\n",
                  name_width_, name.c_str(), tool_.c_str(), a.ours, a.cpu, process_reference_.c_str(), a.ref,
                  a.ref_cpu, a.x_ref, a.cpu / a.ref_cpu);
    }
  }

 private:
  struct Against {
    double ours = 0, cpu = 0, ref = 0, ref_cpu = 0, x_ref = 0;
  };
  static double Counter(const Run& r, const char* name) {
    auto it = r.counters.find(name);
    return it == r.counters.end() ? 0 : double(it->second);
  }
  std::string process_key_, tool_, process_reference_;
  int name_width_;
  std::map<std::string, Against> against_;
};

}  // namespace tvbench
