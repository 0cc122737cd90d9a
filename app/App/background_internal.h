// Between the background thread and its service checks, and the thread's stop in two halves for tests
// that run it on a manual clock: the mark first, then the clock moved past the sleep, then the join.
#pragma once

#include <atomic>
#include <cstdint>

namespace bg {

// Marks the thread to end when its 200 ms sleep ends (APP_BG_Stop marks and joins).
void RequestStop();

// The no-signal notice countdown in slow passes: the thread's status reports and switches reset it,
// the service checks count it down and the no-signal power-off sets it longer.
std::atomic<int32_t>& NoSignalNotice();

// The service checks' state as at start-up (tests).
void ResetServiceChecks();

}  // namespace bg
