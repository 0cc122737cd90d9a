// Recording fakes of the power modes' neighbours (power_fakes.h).
#include "power_fakes.h"

#include <cstdarg>
#include <cstdio>

#include "APP_Burner.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_power.h"
#include "APP_screen.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "VDLGpio.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "platform/clock.h"

namespace powerfake {

// Lets a test check the order of a stand-by run as plain text. The functions at the end stand in
// for the modules' own: those that act pass their name and arguments to Add, which appends one
// line to g_calls, and a few only answer from a switch or a constant. A test calls Reset, sets the
// switches, runs the power mode and compares g_calls with the lines it expects. Nothing here
// locks, so the calls must come from one thread at a time.
std::vector<std::string> g_calls;
int g_service_mode = 0;
int g_mcu_updated = 0;
int g_next_timer = 7;

// Returns 0 so that a fake can record and report success in one statement. A line longer than 159
// characters is cut by vsnprintf.
int Add(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_calls.push_back(line);
  return 0;
}

// The id goes back to 7 too, so the expected lines can name timers 7 and 8 whatever ran before.
void Reset() {
  g_calls.clear();
  g_service_mode = 0;
  g_mcu_updated = 0;
  g_next_timer = 7;
}

namespace {
unsigned long long NowMs() { return static_cast<unsigned long long>(plat::GetClock().MonotonicNs() / 1000000); }
}  // namespace

}  // namespace powerfake

using powerfake::Add;
using powerfake::NowMs;

extern "C" {
int APP_BG_DisableService(int on) { return Add("APP_BG_DisableService(%d)", on); }
TTK_Result Corv_Ttk_SYS_Power(uint32_t mode) { return Add("Corv_Ttk_SYS_Power(%u)", mode); }
int APP_FAC_SetFacMMode(uint8_t on) { return Add("APP_FAC_SetFacMMode(%u)", on); }
int APP_Screen_ShowColorCover(int window, uint32_t argb) {
  return Add("APP_Screen_ShowColorCover(%d, 0x%08x)", window, argb);
}
int APP_Audio_SetUserMute(int window, int32_t on) { return Add("APP_Audio_SetUserMute(%d, %d)", window, on); }
VDL_RESULT GPIO_SetBacklight_PwOn(uint8_t on) {
  Add("GPIO_SetBacklight_PwOn(%u) at %llu ms", on, NowMs());
  return VDL_OK;
}
VDL_RESULT GPIO_SetTCONOn(uint8_t on) {
  Add("GPIO_SetTCONOn(%u) at %llu ms", on, NowMs());
  return VDL_OK;
}
int APP_Video_SetLVDS(int32_t on) { return Add("APP_Video_SetLVDS(%d) at %llu ms", on, NowMs()); }
int APP_Input_GetInputSrcID(int) { return 113; }
int APP_Time_SetAutoTurnOn2MCU(void) { return Add("APP_Time_SetAutoTurnOn2MCU"); }
int APP_Time_SetServiceTime2MCU(void) { return Add("APP_Time_SetServiceTime2MCU"); }
int APP_Time_Store(void) { return Add("APP_Time_Store"); }
// Leaves no line, so service mode shortens the list only by the skipped save: 19 lines in place of
// 20.
int APP_SYS_IsServiceMode(void) { return powerfake::g_service_mode; }
uint32_t Corv_Ttk_SaveAllEitData(void) { return static_cast<uint32_t>(Add("Corv_Ttk_SaveAllEitData")); }
// The UI timer service: a timer already in the handle is kept (as the service does).
int APP_SYS_AddTimer(int* handle, const char* name, uint32_t code, uint32_t period_ms, uint32_t repeat) {
  // A second start returns before recording, which is how the test sees that one timer was kept.
  if (*handle != 0) return 1;
  *handle = powerfake::g_next_timer++;
  return Add("APP_SYS_AddTimer(%d, %s, 0x%x, %u, %u)", *handle, name, code, period_ms, repeat);
}
int APP_SYS_DelTimer(int* handle) {
  if (*handle == 0) return 1;
  // Recorded before the handle is cleared, while it still holds the id.
  Add("APP_SYS_DelTimer(%d)", *handle);
  *handle = 0;
  return 0;
}
int APP_Burner_MCUIsUpdated(void) {
  // Marks the moment of the question: the line appears even when the answer leads to a reset.
  Add("power off at %llu ms", NowMs());
  return powerfake::g_mcu_updated;
}
}  // extern "C"
