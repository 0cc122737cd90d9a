// Recording fakes of the power-on module's neighbours (poweron_fakes.h).
#include "poweron_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "APP_audio.h"
#include "APP_background.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_power.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "InOut.h"
#include "VDLGpio.h"
#include "corv_ttk_chan.h"
#include "platform/clock.h"

namespace pwrfake {
namespace {

// Plays the surroundings of the power-on module from a script: a test fills State through S(), the
// fakes answer from it, and the setters among them write back, so a later getter sees the change.
// Recorded calls go through Add, which first fires the timers that are due and then appends its
// own line, so timer lines and call lines share one order in g_calls. Codes from timers and from
// APP_SYS_SendNotify gather in g_notified. One mutex guards it all and is not recursive, so a fake
// must not hold it while calling Add or Read.
struct Timer {
  int id;
  uint32_t code;
  uint64_t due_ns;
};

std::mutex g_mutex;  // everything below; the module may be called from any thread
// Copied out field by field by Read, and replaced as a whole by Reset.
State g_state;
std::vector<std::string> g_calls;
std::vector<uint32_t> g_notified;
// Timers set and not yet fired or deleted. Each fires once: the repeat argument is recorded but
// does not arm the timer again.
std::vector<Timer> g_timers;
// Starts at 1 because a handle of 0 means no timer. Reset lets it run on, so a handle left over
// from an earlier test cannot match a new timer.
int g_next_timer = 1;

unsigned long long NowMs() { return static_cast<unsigned long long>(plat::GetClock().MonotonicMs()); }

// The caller holds g_mutex and ends the va_list itself. Lines are cut at 199 characters.
void AddLocked(const char* format, va_list args) {
  char line[200];
  std::vsnprintf(line, sizeof line, format, args);
  g_calls.push_back(line);
}

// Takes the timers due by the monotonic clock now out of the list and posts their codes, recorded
// as "timer 0x...": the timer service's thread would run them whenever their time came.
void FireDue() {
  std::vector<uint32_t> due;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Read once, so that all timers in this pass are judged against the same moment.
    const uint64_t now = plat::GetClock().MonotonicNs();
    for (auto it = g_timers.begin(); it != g_timers.end();) {
      // A timer due exactly now fires, so one with a period of 0 fires at the next recorded call
      // even if the clock stands still.
      if (it->due_ns <= now) {
        due.push_back(it->code);
        // Only the code is posted; no handler runs here, and the owner's handle keeps its old id
        // until APP_SYS_DelTimer clears it.
        g_notified.push_back(it->code);
        char line[32];
        std::snprintf(line, sizeof line, "timer 0x%x", it->code);
        g_calls.push_back(line);
        // erase gives the element after the removed one, so only the other branch steps forward.
        it = g_timers.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Records a call; every call is also a moment at which a due timer has fired.
int Add(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Add(const char* format, ...) {
  // Must come before the lock, since FireDue takes the same mutex. It also puts a due timer's line
  // ahead of the call that uncovered it.
  FireDue();
  std::lock_guard<std::mutex> lock(g_mutex);
  va_list args;
  va_start(args, format);
  AddLocked(format, args);
  va_end(args);
  return 0;
}

// Returns a copy of one State field, taken under the lock; the argument picks the field, as in
// Read(&State::source).
template <typename T>
T Read(T State::*field) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.*field;
}

}  // namespace

// Hands out the state without the lock, so a test must set fields while no other thread is calling
// the fakes.
State& S() { return g_state; }

// Pending timers are dropped without firing, and handles held by the caller are not cleared.
void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state = State();
  g_calls.clear();
  g_notified.clear();
  g_timers.clear();
}

// Empties the list as it returns it, so the next Take holds only later lines. The notified codes
// stay.
std::vector<std::string> Take() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> calls;
  calls.swap(g_calls);
  return calls;
}

// A copy of the codes since the last Reset; reading does not remove them.
std::vector<uint32_t> Notified() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_notified;
}

// For a test that has moved the clock on and wants due timers to fire without making a recorded
// call.
void FireDueTimers() { FireDue(); }

// An overdue timer still counts until a recorded call or FireDueTimers fires it.
size_t LiveTimers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_timers.size();
}

}  // namespace pwrfake

using pwrfake::Add;
using pwrfake::NowMs;
using pwrfake::Read;
using pwrfake::State;

extern "C" {

// ---------------------------------------------------------------- microcontroller link, GPIO
int InOut_Ioctl(unsigned int code, void* argument) {
  // Each query uses up one scripted answer. With 1 and 2 in mode_answers the calls give 1, then 2,
  // then fail with -1 and leave the argument untouched.
  if (code == IOCTL_MCU_GET_POWER_ON_DRIVE_STATUS) {
    std::optional<int32_t> answer;
    {
      // This scope ends before Add, which locks again and would otherwise block forever.
      std::lock_guard<std::mutex> lock(pwrfake::g_mutex);
      auto& answers = pwrfake::g_state.mode_answers;
      if (!answers.empty()) {
        answer = answers.front();
        answers.erase(answers.begin());
      }
    }
    Add("ioctl 0x%x", code);
    if (!answer) return -1;
    *static_cast<int32_t*>(argument) = *answer;
    return 0;
  }
  // Any other argument is read as a 32-bit integer, so a caller must pass a pointer to one or
  // null.
  if (argument) return Add("ioctl 0x%x %d", code, *static_cast<int32_t*>(argument));
  return Add("ioctl 0x%x", code);
}
VDL_RESULT GPIO_SetBacklight_PwOn(uint8_t on) {
  Add("GPIO_SetBacklight_PwOn(%u) @%llu", on, NowMs());
  return VDL_OK;
}
VDL_RESULT GPIO_SetTCONOn(uint8_t on) {
  Add("GPIO_SetTCONOn(%u) @%llu", on, NowMs());
  return VDL_OK;
}

// ---------------------------------------------------------------- toolkit
TTK_Result Corv_Ttk_SW_DownloadStart(uint8_t enable) {
  Add("Corv_Ttk_SW_DownloadStart(%u)", enable);
  return Read(&State::sw_download_result);
}
uint32_t Corv_Ttk_Freq_StartDownload(uint8_t start, uint8_t variant) {
  return static_cast<uint32_t>(Add("Corv_Ttk_Freq_StartDownload(%u, %u)", start, variant));
}
uint32_t Corv_Ttk_BSCSLogo_StartDownload(uint8_t start, uint32_t logo_type) {
  return static_cast<uint32_t>(Add("Corv_Ttk_BSCSLogo_StartDownload(%u, %u)", start, logo_type));
}
// The flag is cleared whatever the script says; only the return value can be scripted.
uint32_t Corv_Ttk_Freq_Check(uint8_t* overdue) {
  Add("Corv_Ttk_Freq_Check");
  if (overdue) *overdue = 0;
  return Read(&State::freq_check_result);
}
uint32_t Corv_Ttk_Freq_Download(uint8_t start) {
  Add("Corv_Ttk_Freq_Download(%u)", start);
  return Read(&State::freq_download_result);
}
uint32_t Corv_Ttk_BSCSLogo_Download(uint32_t logo_type, uint8_t start) {
  Add("Corv_Ttk_BSCSLogo_Download(%u, %u)", logo_type, start);
  return Read(&State::logo_download_result);
}
uint32_t Corv_Ttk_Arib_StartEPGUpdate(void) {
  Add("Corv_Ttk_Arib_StartEPGUpdate @%llu", NowMs());
  return Read(&State::epg_update_result);
}
uint32_t Corv_Ttk_Arib_StopEPGUpdate(void) { return static_cast<uint32_t>(Add("Corv_Ttk_Arib_StopEPGUpdate")); }
// Plain getters such as this one leave no line and fire no timer, so polling them does not change
// the recorded order.
TVInputSrcID Corv_Ttk_Input_GetCurSrcID(uint32_t) { return Read(&State::source); }
TTK_Result Corv_Ttk_Input_SetSrcByID(uint32_t window, TVInputSrcID id) {
  Add("Corv_Ttk_Input_SetSrcByID(%u, %u)", window, id);
  std::lock_guard<std::mutex> lock(pwrfake::g_mutex);
  // The source moves only when the scripted result is 0; after a scripted failure the getters
  // still report the old one.
  if (pwrfake::g_state.switch_result == 0) pwrfake::g_state.source = id;
  return pwrfake::g_state.switch_result;
}
uint32_t Corv_Ttk_Chan_GetCurrentChan(uint32_t window, TTK_ChanStruct* chan) {
  Add("Corv_Ttk_Chan_GetCurrentChan(%u)", window);
  // Only the channel number is filled in; the other fields keep what the caller had there.
  if (chan) chan->chan_3digit_num = Read(&State::current_channel);
  return 0;
}
TTK_Result Corv_Ttk_Time_GetSystemTime(AribDateTime* t) {
  // The wall time comes from the script and does not advance with the monotonic clock that drives
  // the timers.
  if (t) *t = Read(&State::now);
  return 0;
}

// ---------------------------------------------------------------- application modules
int APP_Audio_SetUserMute(int window, int32_t on) { return Add("APP_Audio_SetUserMute(%d, %d)", window, on); }
int APP_Audio_SetSPDIFMute(uint8_t on) { return Add("APP_Audio_SetSPDIFMute(%u)", on); }
int APP_Audio_SetHeadPhoneUserMute(uint8_t on) { return Add("APP_Audio_SetHeadPhoneUserMute(%u)", on); }
int APP_Video_SetLVDS(int32_t on) { return Add("APP_Video_SetLVDS(%d) @%llu", on, NowMs()); }
int APP_Video_SetSaveEnergy(int32_t on) { return Add("APP_Video_SetSaveEnergy(%d)", on); }
int APP_Screen_ShowColorCover(int window, uint32_t colour) {
  return Add("APP_Screen_ShowColorCover(%d, 0x%x)", window, colour);
}
int APP_BG_EnterStandByFunctionMode(void) { return Add("APP_BG_EnterStandByFunctionMode"); }
int APP_BG_LeaveStandByFunctionMode(void) { return Add("APP_BG_LeaveStandByFunctionMode"); }
int APP_BG_EnableService(int window) { return Add("APP_BG_EnableService(%d)", window); }
int APP_BG_DisableService(int window) { return Add("APP_BG_DisableService(%d)", window); }
int APP_BG_SignalIsGOOD(int) { return Read(&State::signal_good); }
// These three answers follow the current source, so a switch changes them together: from 113 to
// 154, APP_Win_IsISDB goes from 1 to 0 and APP_Win_IsBSCS from 0 to 1.
int APP_Win_IsISDB(int) { return Read(&State::source) == 113; }
int APP_Win_IsBSCS(int) {
  const TVInputSrcID s = Read(&State::source);
  return s == 154 || s == 155;
}
int APP_Win_IsATV(void) {
  const TVInputSrcID s = Read(&State::source);
  return s == 110 || s == 111;
}
int APP_Input_GetInputSrcID(int) { return static_cast<int>(Read(&State::source)); }
int APP_Input_SetSource(int window, int source_id) {
  Add("APP_Input_SetSource(%d, %d)", window, source_id);
  std::lock_guard<std::mutex> lock(pwrfake::g_mutex);
  // Same rule as the toolkit's switch, but with its own scripted result, so either path can be
  // made to fail alone.
  if (pwrfake::g_state.set_source_result == 0) pwrfake::g_state.source = static_cast<TVInputSrcID>(source_id);
  return pwrfake::g_state.set_source_result;
}
int APP_Chan_TuneChan(int window, TTK_ChanStruct* channel) {
  return Add("APP_Chan_TuneChan(%d, %u)", window, channel ? channel->chan_3digit_num : 0u);
}
int APP_Chan_TTKTuneChan(int window, TTK_ChanStruct* channel) {
  Add("APP_Chan_TTKTuneChan(%d, %u)", window, channel ? channel->chan_3digit_num : 0u);
  return Read(&State::tune_result);
}
int APP_FAC_Hotel_Init(int32_t* source_id, TTK_ChanStruct* channel) {
  Add("APP_FAC_Hotel_Init");
  if (source_id) *source_id = Read(&State::hotel_source);
  // The channel is handed back value-initialised, so nothing of the caller's earlier contents
  // remains.
  if (channel) *channel = TTK_ChanStruct{};
  return 0;
}
int APP_FAC_SetFacMMode(uint8_t on) { return Add("APP_FAC_SetFacMMode(%u)", on); }
int APP_SYS_IsBMLFullScreen(void) { return Read(&State::bml_full_screen); }
int APP_SYS_RemoteKeyFlowControl(unsigned int code) { return Add("APP_SYS_RemoteKeyFlowControl(0x%x)", code); }
int APP_SYS_SendNotify(uint32_t code) {
  Add("APP_SYS_SendNotify(0x%x)", code);
  std::lock_guard<std::mutex> lock(pwrfake::g_mutex);
  // Add has already run, so the code of a timer due by now stands before this one in the list.
  pwrfake::g_notified.push_back(code);
  return 0;
}
void APP_SYS_SetSystemStatus(uint32_t value, uint32_t wait) { Add("APP_SYS_SetSystemStatus(%u, %u)", value, wait); }
void APP_SYS_ClearSystemStatus(uint32_t bit) { Add("APP_SYS_ClearSystemStatus(%u)", bit); }
int APP_SYS_AddTimer(int* handle, const char* name, uint32_t code, uint32_t period_ms, uint32_t repeat) {
  // Recorded before the handle is checked, so a refused start also leaves a line, and a null
  // handle or a running timer can be told apart only by the result, -1 or 1.
  Add("APP_SYS_AddTimer(%s, 0x%x, %u, %u)", name, code, period_ms, repeat);
  if (!handle) return -1;
  if (*handle != 0) return 1;
  std::lock_guard<std::mutex> lock(pwrfake::g_mutex);
  *handle = pwrfake::g_next_timer++;
  // Widened to 64 bits before the multiplication: 5000 ms is 5000000000 ns, more than 32 bits
  // hold.
  pwrfake::g_timers.push_back({*handle, code, plat::GetClock().MonotonicNs() + uint64_t{period_ms} * 1000000u});
  return 0;
}
int APP_SYS_DelTimer(int* handle) {
  if (!handle) return -1;
  // Fires due timers first, so a timer whose time has come is posted rather than cancelled, and
  // the search below then fails.
  Add("APP_SYS_DelTimer");
  std::lock_guard<std::mutex> lock(pwrfake::g_mutex);
  const int id = *handle;
  *handle = 0;
  for (auto it = pwrfake::g_timers.begin(); it != pwrfake::g_timers.end(); ++it) {
    if (it->id == id) {
      pwrfake::g_timers.erase(it);
      return 0;
    }
  }
  // The timer had fired or was never set. The handle is 0 by now in either case, so it can be used
  // for a new start.
  return 1;
}
uint8_t APP_CFG_GetAutoDownLoad(void) { return Read(&State::auto_download); }
int APP_CFG_SetAutoDownLoad(uint32_t on) {
  Add("APP_CFG_SetAutoDownLoad(%u)", on);
  std::lock_guard<std::mutex> lock(pwrfake::g_mutex);
  // Kept as 8 bits for the getter: 1 reads back as 1, but 256 would read back as 0.
  pwrfake::g_state.auto_download = static_cast<uint8_t>(on);
  return 0;
}
uint8_t APP_CFG_GetEPGDownloadStatus(void) { return Read(&State::epg_status); }
int APP_CFG_SetEPGDownloadStatus(uint32_t on) {
  Add("APP_CFG_SetEPGDownloadStatus(%u)", on);
  std::lock_guard<std::mutex> lock(pwrfake::g_mutex);
  pwrfake::g_state.epg_status = static_cast<uint8_t>(on);
  return 0;
}
uint8_t APP_CFG_GetRepackScheduleFlag(void) { return Read(&State::repack_flag); }
int APP_CFG_SetRepackScheduleFlag(uint32_t on) {
  Add("APP_CFG_SetRepackScheduleFlag(%u)", on);
  std::lock_guard<std::mutex> lock(pwrfake::g_mutex);
  pwrfake::g_state.repack_flag = static_cast<uint8_t>(on);
  return 0;
}
int APP_CFG_SetFLDownloadTime(uint32_t t) { return Add("APP_CFG_SetFLDownloadTime(%u)", t); }
int APP_Time_SetFreqListTime(AribDateTime t) {
  return Add("APP_Time_SetFreqListTime(%04u-%02u-%02u %02u:%02u:%02u)", t.year, t.month, t.day, t.hour, t.min, t.sec);
}
int APP_Time_Store(void) { return Add("APP_Time_Store"); }
int APP_Time_SetAutoTurnOn2MCU(void) { return Add("APP_Time_SetAutoTurnOn2MCU"); }
// Only recorded: nothing powers down, and control returns to the caller, which runs on after it.
int APP_Power_SetPowerMode(int mode) { return Add("APP_Power_SetPowerMode(%d)", mode); }
int APP_SYS_UpdateCurrentAreaFreqUpInfo(void) { return Add("APP_SYS_UpdateCurrentAreaFreqUpInfo"); }
int APP_SYS_SetEffectiveFreqSchedule(void) { return Add("APP_SYS_SetEffectiveFreqSchedule"); }

}  // extern "C"
