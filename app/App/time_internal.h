// The time module's state as a fresh process has it, for its tests (each case starts from a fresh
// module: no clock source, nothing announced, no microcontroller clock read).
#pragma once

namespace apptime {

void ResetForTest();

}  // namespace apptime
