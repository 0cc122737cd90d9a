// Recording fakes of what the power modes call outside the microcontroller link: the modules, the
// toolkit, the display layer's GPIO and the UI timer service. Each call is recorded as one line in
// powerfake::g_calls (the backlight, panel and last steps with the monotonic time in ms); the
// service mode and the microcontroller update answer from the two switches. The test programs
// bring the link: a recording InOut_Ioctl, or the real one over the simulated microcontroller.
#pragma once

#include <string>
#include <vector>

namespace powerfake {

extern std::vector<std::string> g_calls;
extern int g_service_mode;   // APP_SYS_IsServiceMode
extern int g_mcu_updated;    // APP_Burner_MCUIsUpdated
extern int g_next_timer;     // the id the UI timer service gives next

int Add(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Reset();

}  // namespace powerfake
