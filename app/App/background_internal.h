// The background thread's stop in two halves, for tests that run the thread on a manual clock: the
// mark first, then the clock moved on past the thread's sleep, then APP_BG_Stop joins.
#pragma once

namespace bg {

// Marks the thread to end when its 200 ms sleep ends (APP_BG_Stop marks and joins).
void RequestStop();

}  // namespace bg
