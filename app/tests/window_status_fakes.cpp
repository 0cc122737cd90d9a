// Recording fakes of the video signal status's neighbours (window_status_fakes.h).
#include "window_status_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "APP_Message.h"
#include "APP_background.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_scan.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_signal.h"
#include "APP_system.h"
#include "APP_video.h"
#include "VDL.h"
#include "VDLVideo.h"
#include "corv_ttk.h"

namespace statusfake {
namespace {

// Lets a test script what the video signal status gets back from its neighbours and read which
// calls it made. Answers come from the shared g_given, which a test changes through Given();
// recorded calls become one text line each, pushed by Add onto g_calls in call order. g_mutex
// guards the call list, but Given() hands out its reference without the lock. Reset has to run
// before a test, because it also puts the sync lock function into VDLVideoExt.
std::mutex g_mutex;
Answers g_given;
std::vector<std::string> g_calls;

// Formats into the local buffer first, so the lock covers just the push. vsnprintf cuts a line off
// after 159 characters. The caller must not hold g_mutex, which is not recursive.
void Add(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back(line);
}

VDL_RESULT SyncLockSlot(uintptr_t on, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  Add("SyncLock %u", static_cast<unsigned>(on));
  return VDL_OK;
}

}  // namespace

Answers& Given() { return g_given; }

// Clears g_calls directly, since ClearCalls would lock g_mutex a second time. The whole table is
// emptied before slot 6 is set, so nothing a test put in another slot carries over.
void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_given = Answers();
  g_calls.clear();
  VDLVideoExt = VDLSlotTable_t{};
  VDLVideoExt.Slot[6] = SyncLockSlot;
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

std::vector<std::string> CallsTo(const std::string& prefix) {
  std::vector<std::string> out;
  // Calls() takes the lock and returns a copy, so the loop needs no lock of its own; holding one
  // here would deadlock.
  for (const std::string& c : Calls())
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

void ClearCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

}  // namespace statusfake

using statusfake::Add;
using statusfake::Given;

VDLSlotTable_t VDLVideoExt;

extern "C" {

int APP_BG_UpdateStillImageType(int window, int type) {
  Add("BG_UpdateStillImageType %d %d", window, type);
  return 0;
}
int APP_BG_UpdateScreenColor(int window, uint32_t colour) {
  Add("BG_UpdateScreenColor %d 0x%x", window, colour);
  return 0;
}
int APP_BG_UpdateSignalStatus(int window, uint32_t status) {
  // Printed signed, so a status of 0xFFFFFFFF reads as -1 in the record.
  Add("BG_UpdateSignalStatus %d %d", window, static_cast<int>(status));
  return 0;
}
int APP_BG_UpdateFreezeStatus(int window, int freeze) {
  Add("BG_UpdateFreezeStatus %d %d", window, freeze);
  return 0;
}
int APP_BG_SignalIsGOOD(int) { return Given().bg_good; }

int APP_Input_GetInputSrcID(int) { return Given().source; }
// An ID that matches none of these three, such as 301 or 501, is neither digital, analog nor VGA.
uint32_t Corv_Ttk_Input_IsDTVID(TVInputSrcID id) { return id == 113 || id == 154 || id == 155; }
uint32_t Corv_Ttk_Input_IsATVID(TVInputSrcID id) { return id == 110 || id == 111; }
uint32_t Corv_Ttk_Input_IsVGAID(TVInputSrcID id) { return id == 451; }
uint32_t Corv_Ttk_Win_GetSubWinState(void) { return 0; }

int APP_Chan_GetCurrentChan(int, TTK_ChanStruct* channel) {
  if (!Given().have_channel || !channel) return -1;
  std::memset(channel, 0, sizeof *channel);
  channel->serviceType = Given().service_type;
  return 0;
}
int APP_Msg_GetSigErrorCode(void) { return Given().sig_error; }
TTK_Result Corv_Ttk_AV_Arib_GetCurrentPlayingPid(uint32_t kind, uint32_t* pid) {
  const uint32_t result = kind == 0 ? Given().video_pid_result : Given().audio_pid_result;
  if (pid) *pid = result == 0 ? 0x100 + kind : 0x1FFF;
  return result;
}

// Recorded before the answer is given, so a freeze that is made to fail still shows in the calls.
VDL_RESULT VDL_Ext_Disp_SetVideoFreeze(uint32_t window, uint32_t freeze) {
  Add("SetVideoFreeze %u %u", window, freeze);
  return static_cast<VDL_RESULT>(Given().freeze_result);
}

int APP_Signal_CheckSupport(const APP_SignalRecord* signal) {
  Add("CheckSupport %u %u", signal->Format, signal->RefreshRate);
  return Given().supported;
}
int APP_Video_CheckAspect(void) {
  Add("CheckAspect");
  return 0;
}

int APP_SYS_SendNotify(uint32_t code) {
  Add("Notify 0x%x", code);
  return 0;
}
uint32_t APP_SYS_UI_Flag_Get(void) { return Given().ui_flags; }

int APP_CFG_GetBlueScreenEnable(uint8_t* out) {
  if (out) *out = Given().blue_stored;
  return 0;
}
int APP_CFG_SetBlueScreenEnable(uint32_t on) {
  Add("CFG_SetBlueScreenEnable %u", on);
  return 0;
}
// Copies exactly four bytes and adds no terminator, so the caller needs room for four and must not
// read the result as a C string.
int APP_SYS_GetPWD(char* pin) {
  std::memcpy(pin, Given().pin, 4);
  return 0;
}
int APP_SYS_ActiveProtect(int on) {
  Add("SYS_ActiveProtect %d", on);
  return 0;
}
int APP_SYS_SaveCurEventParentCtl(int rating) {
  Add("SYS_SaveCurEventParentCtl %d", rating);
  return 0;
}
int APP_Scan_ATVGetFineTune(uint32_t window, uint32_t* out) {
  Add("Scan_ATVGetFineTune %u", window);
  if (out) *out = 0;
  return 0;
}
int APP_Scan_GetATVAFC(uint32_t window, uint8_t* out) {
  Add("Scan_GetATVAFC %u", window);
  if (out) *out = 0;
  return 0;
}

// Leaves black_cover_on as it is; a test that wants the cover to read as on sets it in Given().
int APP_Screen_ShowBlackCover(int window) {
  Add("ShowBlackCover %d", window);
  return 0;
}
int APP_Screen_IsBlackCoverOn(int) { return Given().black_cover_on; }

}  // extern "C"
