/*
 * Answers the debug commands' calls for inputs, window cover, A/V and default content from one
 * script that a test fills, and records the requests as text. The lines go into the call list of
 * the shared fakes, so their order among those fakes' calls is kept. A test resets first and fills
 * the script afterwards, because a reset replaces the script with its defaults.
 */
#include "ttk_debug_fakes.h"

#include <algorithm>
#include <cstdio>

#include "ttk_fakes.h"

namespace {

dbgfake::Script gScript;

std::string Words(std::initializer_list<uint32_t> values) {
  std::string line;
  for (uint32_t v : values) line += " " + std::to_string(v);
  return line;
}

}  // namespace

namespace dbgfake {

Script& Scripted() { return gScript; }
std::vector<std::string> Calls() { return ttkfake::Calls(); }
void Reset() {
  ttkfake::Reset();
  gScript = Script{};
}

}  // namespace dbgfake

extern "C" {

// A window number other than 0 or 1 gets window 0's source.
TVInputSrcID Corv_Ttk_Input_GetCurSrcID(uint32_t window) { return gScript.source[window < 2 ? window : 0]; }

TTK_Result Corv_Ttk_Input_SetSrcByID(uint32_t window, TVInputSrcID id) {
  ttkfake::AppendCall("SetSrc" + Words({window, id}));
  return 1;  // not looked at by the commands
}

uint32_t Corv_Ttk_Disp_SetWindowColor(uint32_t window, uint32_t color) {
  char hex[16];
  std::snprintf(hex, sizeof hex, " 0x%x", color);
  ttkfake::AppendCall("WindowColor" + Words({window}) + hex);
  return 1;
}

TTK_Result Corv_Ttk_AV_Start(uint32_t window, uint32_t video_pid, uint32_t audio_pid, uint32_t mode) {
  ttkfake::AppendCall("AV_Start" + Words({window, video_pid, audio_pid, mode}));
  return 1;
}

TTK_Result Corv_Ttk_AV_Stop(uint32_t window, uint32_t mode) {
  ttkfake::AppendCall("AV_Stop" + Words({window, mode}));
  return 1;
}

uint32_t Corv_Ttk_Arib_GetDefaultContent(TTK_DefaultContentEntry* entries, uint8_t* count) {
  // The copy stops at the maximum while the count gives the script's own size: sixteen scripted
  // entries fill fifteen and report sixteen.
  const size_t n = std::min<size_t>(gScript.content.size(), TTK_DEFAULT_CONTENT_MAX);
  std::copy(gScript.content.begin(), gScript.content.begin() + static_cast<long>(n), entries);
  *count = static_cast<uint8_t>(gScript.content.size());
  return gScript.content_result;
}

}  // extern "C"
