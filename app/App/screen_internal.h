// The screen module's start-up state, for its tests.
#pragma once

namespace screen {

// Covers, window states, still records and swap times back to their start-up values.
void Reset();

}  // namespace screen
