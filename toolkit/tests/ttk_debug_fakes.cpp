#include "ttk_debug_fakes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex gMutex;
std::vector<std::string> gCalls;
dbgfake::Script gScript;

void Record(const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.push_back(line);
}

}  // namespace

namespace dbgfake {

Script& Scripted() { return gScript; }

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.clear();
  gScript = Script{};
}

}  // namespace dbgfake

extern "C" {

TVInputSrcID Corv_Ttk_Input_GetCurSrcID(uint32_t window) { return gScript.source[window < 2 ? window : 0]; }

TTK_Result Corv_Ttk_Input_SetSrcByID(uint32_t window, TVInputSrcID id) {
  Record("SetSrc %u %u", window, id);
  return 1;  // not looked at by the commands
}

uint32_t Corv_Ttk_Disp_SetWindowColor(uint32_t window, uint32_t color) {
  Record("WindowColor %u 0x%x", window, color);
  return 1;
}

TTK_Result Corv_Ttk_AV_Start(uint32_t window, uint32_t video_pid, uint32_t audio_pid, uint32_t mode) {
  Record("AV_Start %u %u %u %u", window, video_pid, audio_pid, mode);
  return 1;
}

TTK_Result Corv_Ttk_AV_Stop(uint32_t window, uint32_t mode) {
  Record("AV_Stop %u %u", window, mode);
  return 1;
}

uint32_t Corv_Ttk_Arib_GetDefaultContent(TTK_DefaultContentEntry* entries, uint8_t* count) {
  const size_t n = std::min<size_t>(gScript.content.size(), TTK_DEFAULT_CONTENT_MAX);
  std::copy(gScript.content.begin(), gScript.content.begin() + static_cast<long>(n), entries);
  *count = static_cast<uint8_t>(gScript.content.size());
  return gScript.content_result;
}

}  // extern "C"
