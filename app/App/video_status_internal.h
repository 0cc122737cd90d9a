// The video signal status module's start-up state, for its tests.
#pragma once

namespace videostatus {

// Every window's status, the shared flags and the freeze back to their start-up values.
void Reset();

}  // namespace videostatus
