// Plays a transport-stream source through the simulated demultiplexer packet by packet, each once
// the demultiplexer is idle or, when the software has not acknowledged a section for two seconds,
// regardless: a section interrupt lost in the simulated demux path then costs that section (the
// carousel repeats) instead of the stream. Shared by the engine's test host and carouseldump.
#pragma once

#include <chrono>
#include <limits>

#include "sim/demux.h"
#include "sim/ts_source.h"

namespace carousel {

inline void PlayIdle(sim::DemuxModel& model, sim::TsSource& source) {
  source.Rewind();
  for (;;) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    model.WaitIdle([&] { return std::chrono::steady_clock::now() > deadline; });
    if (source.Step(1) == 0) break;
  }
  model.WaitIdle([] { return false; });
}

// Plays a source through the simulated demultiplexer as fast as the software takes it, in runs
// that keep the stream's order across the filters (sim::DemuxModel::SetStreamOrder): the software
// is handed the sections in the stream's order, as PlayIdle hands them, without a wait for it at
// every section where the filters' ids rise with the stream (a DII filter below the DDB filter on
// one PID: a run goes from a DII to the DDBs after it). Returns once the demultiplexer is idle.
inline void PlayInOrder(sim::DemuxModel& model, sim::TsSource& source) {
  source.Rewind();
  model.SetStreamOrder(true);
  source.StepConsumed(std::numeric_limits<size_t>::max());
  model.WaitIdle([] { return false; });
  model.SetStreamOrder(false);
}

}  // namespace carousel
