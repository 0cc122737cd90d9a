// The periodic reception and message check's run-time state, for tests that run the check pass by
// pass from a fresh start.
#pragma once

namespace msg {

// Back to the start: pass counter, rain count, the last shown type and code, no slot chosen.
void ResetCheck();

}  // namespace msg
