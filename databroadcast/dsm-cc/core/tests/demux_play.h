// Plays a transport-stream source through the simulated demultiplexer packet by packet, each once
// the demultiplexer is idle or, when the software has not acknowledged a section for two seconds,
// regardless: a section interrupt lost in the simulated demux path then costs that section (the
// carousel repeats) instead of the stream. Shared by the engine's test host and carouseldump.
#pragma once

#include <chrono>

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

}  // namespace carousel
