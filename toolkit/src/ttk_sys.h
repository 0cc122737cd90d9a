// Start-up state of the toolkit, for tests.
#pragma once

#include <cstdint>

namespace ttk {

// Back to the state before start-up (not initialised, neither asleep nor awake).
void ResetStartup();
// The last sleep transition of the power modes: 6 asleep, 7 awake again, 8 neither yet.
uint32_t SleepState();
// Forgets the application's routine; for tests.
void ForgetUICallback();

}  // namespace ttk
