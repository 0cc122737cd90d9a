// Recording fakes of the input switch's and the background thread's neighbours (window_input_fakes.h).
#include "window_input_fakes.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "APP_Message.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_cc.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_power.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_video.h"
#include "InOut.h"
#include "VDLFrontEnd.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "factory_internal.h"
#include "toolkit_double.h"

namespace winfake {
namespace {

// Answers the input and background modules from a settable State and logs what they call, with one
// mutex guarding the state, the log and a count of background passes. A test sets answers with
// Change, runs the code and reads the log with Take, Calls or CallsTo. Most fakes log through
// Record and fetch an answer through Read; these lock separately, so neither may be called with
// the mutex held. The watchdog flag's fake also raises the pass count, which wakes WaitPasses.
// Setter fakes log their arguments without changing the answers of the matching getters.
std::mutex g_mutex;
std::condition_variable g_passes_changed;
State g_state;
std::vector<std::string> g_calls;
int g_passes = 0;

// Lower-case and unpadded: 113 becomes "0x71". The longest result, "0x" with eight digits and the
// terminator, takes 11 of the 16 bytes.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

void Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back(call);
}

// Takes a pointer to a member, as in Read(&State::aspect), and returns a copy made under the lock,
// so the caller holds no reference into the shared state.
template <class T>
T Read(T State::*field) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.*field;
}

}  // namespace

void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state = State();
  g_calls.clear();
  // The count restarts here, so the numbers passed to WaitPasses are relative to the last Reset.
  g_passes = 0;
}

void Change(const std::function<void(State&)>& change) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Runs with the mutex held: a change that calls Record, Get or another locking function here
  // would deadlock.
  change(g_state);
}

State Get() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state;
}

std::vector<std::string> Take() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> calls;
  // Reads and empties the log under one lock, so no call recorded by another thread falls between
  // the two.
  calls.swap(g_calls);
  return calls;
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

std::vector<std::string> CallsTo(const std::string& name) {
  // The appended parenthesis ends the name, so a function whose name merely begins the same way is
  // not included. The loop works on the copy from Calls(), with the mutex already released.
  std::vector<std::string> out;
  for (const std::string& c : Calls())
    if (c.compare(0, name.size() + 1, name + "(") == 0) out.push_back(c);
  return out;
}

size_t CountOf(const std::string& call) {
  size_t n = 0;
  // Compares the full text, arguments included; each match adds 1 through the bool.
  for (const std::string& c : Calls()) n += c == call;
  return n;
}

int Passes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_passes;
}

bool WaitPasses(int count) {
  std::unique_lock<std::mutex> lock(g_mutex);
  // Returns at once if the count is already reached, and false if it is not reached within 20
  // seconds. To wait for a further pass, ask for Passes() + 1.
  return g_passes_changed.wait_for(lock, std::chrono::seconds(20), [&] { return g_passes >= count; });
}

}  // namespace winfake

using winfake::Hex;
using winfake::Read;
using winfake::Record;
using winfake::State;

namespace fac {
void SetSourceListsCount(int32_t count) {
  // Stored and not logged; the field's initial -1 shows that no count has been set since Reset.
  winfake::Change([count](State& s) { s.source_lists_count = count; });
}
}  // namespace fac

extern "C" {

// ---- status word, notifications, messages
void APP_SYS_SetSystemStatus(uint32_t value, uint32_t wait) {
  Record("APP_SYS_SetSystemStatus(" + std::to_string(value) + ", " + std::to_string(wait) + ")");
}
void APP_SYS_ClearSystemStatus(uint32_t bit) { Record("APP_SYS_ClearSystemStatus(" + std::to_string(bit) + ")"); }
int APP_SYS_SendNotify(uint32_t code) {
  Record("APP_SYS_SendNotify(" + Hex(code) + ")");
  return 0;
}
int APP_Msg_ClearALLMsg(void) {
  Record("APP_Msg_ClearALLMsg()");
  return 0;
}
// The step after the background supervision's leave: records whether it left switch mode already.
void APP_SYS_CheckDTVSourceInitStatus(void) {
  Record("APP_SYS_CheckDTVSourceInitStatus() in switch mode " + std::to_string(APP_BG_IsInSwitchMode()));
}
// Answered without a record, so the log does not show that the mode was asked for.
int APP_SYS_IsSystemInFalsePowerOffMode(void) { return Read(&State::false_power_off); }
int APP_SYS_RestartSDTTModeMonitor(void) {
  Record("APP_SYS_RestartSDTTModeMonitor()");
  return 0;
}
int InOut_Ioctl(unsigned int code, void*) {
  Record("InOut_Ioctl(" + Hex(code) + ")");
  return 0;
}

// ---- the channel service, settings and factory fields
int APP_Chan_TTKTuneChan(int window, TTK_ChanStruct* channel) {
  // Type 4 and number 11 in window 0 read "APP_Chan_TTKTuneChan(0, type 4 no 11)"; a null channel
  // reads as type 0 no 0.
  Record("APP_Chan_TTKTuneChan(" + std::to_string(window) + ", type " + std::to_string(channel ? channel->ChanType : 0) +
         " no " + std::to_string(channel ? channel->chan_3digit_num : 0) + ")");
  return 0;
}
int APP_CFG_GetBSCSPower(int32_t* out) {
  Record("APP_CFG_GetBSCSPower()");
  *out = Read(&State::bscs_power);
  return 0;
}
int APP_SYS_SetBSCSPower(int32_t setting) {
  Record("APP_SYS_SetBSCSPower(" + std::to_string(setting) + ")");
  return 0;
}
int APP_CFG_SetLastCSSource(uint32_t source) {
  Record("APP_CFG_SetLastCSSource(" + std::to_string(source) + ")");
  return 0;
}
int APP_CFG_SetLastTVSource(uint32_t source) {
  Record("APP_CFG_SetLastTVSource(" + std::to_string(source) + ")");
  return 0;
}
int APP_CFG_GetVideoBacklight(int32_t* out) {
  Record("APP_CFG_GetVideoBacklight()");
  *out = Read(&State::backlight);
  return 0;
}
int APP_FAC_LoadADCCalibValue(void) {
  Record("APP_FAC_LoadADCCalibValue()");
  return 0;
}
int APP_FAC_GetInfo(FacInfo* out) {
  *out = Read(&State::factory);
  return 0;
}
int APP_FAC_GetWatchdogFlag(int32_t* out) {
  {
    // The flag is read and the pass counted under one lock, so a pass counted after a Change has
    // seen the changed flag.
    std::lock_guard<std::mutex> lock(winfake::g_mutex);
    *out = winfake::g_state.watchdog_flag;
    winfake::g_passes++;
  }
  // Wakes all waiters, since several threads may wait for different counts.
  winfake::g_passes_changed.notify_all();
  return 0;
}

// ---- picture, sound, screen, captions
int APP_Video_BeforeSetInput(int window) {
  Record("APP_Video_BeforeSetInput(" + std::to_string(window) + ")");
  return 0;
}
int APP_Video_GetAspectRatio(int32_t* out) {
  Record("APP_Video_GetAspectRatio()");
  *out = Read(&State::aspect);
  return 0;
}
int APP_Video_SetAspectRatio(int32_t mode) {
  Record("APP_Video_SetAspectRatio(" + std::to_string(mode) + ")");
  return 0;
}
int APP_Video_AdjustBacklight(int window, int32_t level) {
  Record("APP_Video_AdjustBacklight(" + std::to_string(window) + ", " + std::to_string(level) + ")");
  return 0;
}
int APP_Video_SetFreeze(int window, uint8_t on) {
  Record("APP_Video_SetFreeze(" + std::to_string(window) + ", " + std::to_string(on) + ")");
  return 0;
}
int APP_Video_SetAVOutVideoEnable(int32_t on) {
  Record("APP_Video_SetAVOutVideoEnable(" + std::to_string(on) + ")");
  return 0;
}
int APP_Audio_SetNoVideoMute(int window, int on) {
  Record("APP_Audio_SetNoVideoMute(" + std::to_string(window) + ", " + std::to_string(on) + ")");
  return 0;
}
int APP_Screen_ShowColorCover(int window, uint32_t colour) {
  bool fail = false;
  {
    // The block ends the lock before Record takes the same mutex. With cover_failures at 2, the
    // first two calls return 1 and are logged with " failed", and the third returns 0.
    std::lock_guard<std::mutex> lock(winfake::g_mutex);
    if (winfake::g_state.cover_failures > 0) {
      winfake::g_state.cover_failures--;
      fail = true;
    }
  }
  Record("APP_Screen_ShowColorCover(" + std::to_string(window) + ", " + Hex(colour) + ")" + (fail ? " failed" : ""));
  return fail ? 1 : 0;
}
int APP_CC_ShowDisable(void) {
  Record("APP_CC_ShowDisable()");
  return 0;
}

// ---- the service checks and their component-aspect flag
void APP_BG_Service(void) { Record("APP_BG_Service()"); }
void APP_SetUserChangeD4AspectFlag(uint32_t flag) { Record("APP_SetUserChangeD4AspectFlag(" + std::to_string(flag) + ")"); }

// ---- the toolkit calls the toolkit double does not answer
uint32_t Corv_Ttk_Chan_GetLatestChannel(uint32_t window, uint32_t source_id, uint32_t service_type, TTK_ChanStruct* chan) {
  Record("Corv_Ttk_Chan_GetLatestChannel(" + std::to_string(window) + ", " + std::to_string(source_id) + ", " +
         std::to_string(service_type) + ")");
  // The latest channel of a source: the double's current channel when it is of that source's table.
  const ttkdouble::State& t = ttkdouble::S();
  const uint32_t type = t.current.ChanType;
  // Pairs a source with the channel type of its table: 113 with 4, 154 with 8, 155 with 9. Another
  // source, or a current channel of another type, gives 1 and leaves *chan alone.
  const bool same = (source_id == 113 && type == 4) || (source_id == 154 && type == 8) || (source_id == 155 && type == 9);
  if (!chan || !t.has_current || !same) return 1;
  *chan = t.current;
  return 0;
}
// Both ends of the range count: 301 and 504 give 1, 300 and 505 give 0.
uint32_t Corv_Ttk_Input_IsAVID(TVInputSrcID id) { return id >= 301 && id <= 504; }
uint32_t Corv_Ttk_Win_GetSubWinState(void) { return Read(&State::sub_window_open); }

// ---- the demodulators
void OFDM_set_on_off(int on) { Record("OFDM_set_on_off(" + std::to_string(on) + ")"); }
// The demodulator fakes keep no on or off state; a test judges the switching by the order of the
// records.
void OFDM_ts_on_off(int on) { Record("OFDM_ts_on_off(" + std::to_string(on) + ")"); }
void PSK_ts_on_off(int on) { Record("PSK_ts_on_off(" + std::to_string(on) + ")"); }
void PSK_set_on_off(int on) { Record("PSK_set_on_off(" + std::to_string(on) + ")"); }

}  // extern "C"
