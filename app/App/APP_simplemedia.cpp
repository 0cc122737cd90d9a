// The media mode's input (APP_simplemedia.h).
#include "APP_simplemedia.h"

#include <atomic>

#include "APP_background.h"
#include "APP_input.h"
#include "APP_screen.h"
#include "corv_ttk.h"

namespace {

constexpr int kMainWindow = 0;
constexpr int kMediaSource = 601;
constexpr int kNoSource = 900;  // the end marker the source switch refuses

// Holds 900 until the first Enter, so an Exit that comes before it asks for a source that is
// refused.
std::atomic<int> g_saved_source{kNoSource};

}  // namespace

extern "C" {

int APP_SimpleMedia_Enter(void) {
  // Must be read before the switch below, or 601 would be saved as the source to return to.
  g_saved_source = APP_Input_GetInputSrcID(kMainWindow);
  APP_Input_SetSource(kMainWindow, kMediaSource);
  Corv_Ttk_BG_PauseAllService();
  return 0;
}

int APP_SimpleMedia_Exit(void) {
  APP_Screen_ShowStillImage(kMainWindow, 0);
  APP_BG_UpdateStillImageType(kMainWindow, 0);
  // Undoes the pause made in Enter.
  Corv_Ttk_BG_ResumeAllService();
  APP_Input_SetSource(kMainWindow, g_saved_source.load());
  return 0;
}

}  // extern "C"
