// The picture services' fakes (picture_fakes.h).
#include "picture_fakes.h"

#include <mutex>
#include <thread>

#include "APP_background.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_video.h"
#include "InOut.h"
#include "VDL.h"
#include "VDLVideo.h"
#include "corv_ttk.h"
#include "platform/clock.h"

namespace picfake {
namespace {

// Replaces the display layer, toolkit, settings and application calls with functions over one
// in-memory model, so the picture code runs without a device. Readers copy values out of g_state;
// writers usually put a line of text in g_calls and then change g_state. A test fills the model
// through S(), runs the code, and checks the model and the text from Calls() or CallsTo(). Model
// and log share g_mutex, which is not recursive: a function takes it once, and the helpers ending
// in Locked rely on their caller holding it. Some calls arrive by plain name, others through the
// function tables built here.
std::mutex g_mutex;
State g_state;
std::vector<std::string> g_calls;

// Call under g_mutex.
void RecordLocked(std::string call, std::initializer_list<long long> args = {}) {
  // Arguments are joined in decimal with one space before each, so a name "SetHue" with {1, 57}
  // becomes "SetHue 1 57". Tests compare this text exactly, so changing the format breaks their
  // expected strings.
  for (long long a : args) call += " " + std::to_string(a);
  g_calls.push_back(call);
}
void RecordTimedLocked(std::string call, long long arg) {
  // Nanoseconds are cut down to whole milliseconds by integer division: 50,000,000 ns reads "at 50
  // ms". The time comes from the platform clock, so a test that installs its own clock gets
  // repeatable text.
  RecordLocked(call + " " + std::to_string(arg) + " at " + std::to_string(plat::GetClock().MonotonicNs() / 1000000) +
               " ms");
}

// Reads the failure switch, so the caller must already hold g_mutex. Callers record the call
// first, which leaves a refused call visible in the log.
VDL_RESULT WriteResultLocked() { return g_state.display.fail_writes ? VDL_FAILED : VDL_OK; }

VDL_RESULT GetLevel(Level level, uint32_t window, uint32_t* value) {
  {
    // The inner block ends the lock before the yield below. If the lock were held across the
    // yield, no other thread could change the level in that gap, and code that fails to guard its
    // own read and write would go unnoticed.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!value || window > 1) return VDL_BAD_PARAMETER;
    *value = g_state.display.levels[window][level];
  }
  // Another caller may come in between a read and the write that follows it, as on the set.
  std::this_thread::yield();
  return VDL_OK;
}
// Records before it checks anything, so an attempt on a bad window or with fail_writes set still
// shows in the log while the model keeps its old level. The value is stored as given, without a
// range check: 150 stays 150.
VDL_RESULT SetLevel(const char* name, Level level, uint32_t window, uint32_t value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RecordLocked(name, {window, value});
  if (window > 1) return VDL_BAD_PARAMETER;
  if (g_state.display.fail_writes) return VDL_FAILED;
  g_state.display.levels[window][level] = value;
  return VDL_OK;
}

// The member pointer picks which Display field is read, so one body serves the colour temperature
// and the six geometry values. These have no window, and reads are not recorded and do not look at
// fail_writes.
VDL_RESULT GetField(uint32_t Display::*field, uint32_t* value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!value) return VDL_NULL_POINTER;
  *value = g_state.display.*field;
  return VDL_OK;
}
VDL_RESULT SetField(const char* name, uint32_t Display::*field, uint32_t value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Logged ahead of the failure test, so a test can tell a write that was refused from one that
  // was not attempted.
  RecordLocked(name, {value});
  if (g_state.display.fail_writes) return VDL_FAILED;
  g_state.display.*field = value;
  return VDL_OK;
}

// T is deduced from both the field and the value, and the two must agree or the call does not
// compile. That is why callers with a uint32_t argument cast it to int32_t for the int32_t fields.
template <typename T>
int StoreSetting(const char* name, T Settings::*field, T value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RecordLocked(name, {static_cast<long long>(value)});
  g_state.settings.*field = value;
  // Storing a setting succeeds whatever fail_writes says; that switch belongs to the display
  // model. A -1 seen by a test with fail_writes set therefore does not come from here.
  return 0;
}
int ReadSetting(int32_t Settings::*field, int32_t* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A null pointer gives -1 and nothing is written. Reads leave no trace in the log, so tests that
  // compare the whole log need not list them.
  if (!out) return -1;
  *out = g_state.settings.*field;
  return 0;
}

// ---- the display layer's tables: the slots the services use
VDL_RESULT PMResetCustom(uintptr_t window, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The cast is needed because the braces build a list of long long, and the language forbids an
  // implicit narrowing from a 64-bit unsigned value there. The call is only logged; the model does
  // not change.
  RecordLocked("PM_ResetCustomData", {static_cast<long long>(window)});
  return VDL_OK;
}
// Table functions take five integers the size of a pointer, so the output address arrives as a
// number and is cast back before 32 bits are written through it. Both windows answer with the same
// mode.
VDL_RESULT MiscRealAspect(uintptr_t window, uintptr_t out, uintptr_t, uintptr_t, uintptr_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (window > 1 || !out) return VDL_BAD_PARAMETER;
  *reinterpret_cast<uint32_t*>(out) = g_state.display.real_display_mode;
  return VDL_OK;
}
// Writes exactly one byte through the address. A caller that passes a wider variable has to clear
// the other bytes itself.
VDL_RESULT Misc4B3(uintptr_t out, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!out) return VDL_NULL_POINTER;
  *reinterpret_cast<uint8_t*>(out) = g_state.display.four_by_three;
  return VDL_OK;
}
// Logged with its time, so tests can check how long after the panel steps it came. The answer
// follows fail_writes, unlike the two panel steps below, which succeed regardless.
VDL_RESULT MiscSaveEnergy(uintptr_t on, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RecordTimedLocked("VideoMisc_SetSaveEnergy", static_cast<long long>(on));
  return WriteResultLocked();
}
VDL_RESULT GpioTcon(uintptr_t on, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RecordTimedLocked("GPIO_SetTCONOn", static_cast<long long>(on));
  return VDL_OK;
}
VDL_RESULT VideoSetLVDS(uintptr_t on, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RecordTimedLocked("SetLVDS", static_cast<long long>(on));
  return VDL_OK;
}
VDL_RESULT VideoGetSignalInfo(uintptr_t window, uintptr_t info, uintptr_t aspect, uintptr_t, uintptr_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The information address must be non-zero, yet nothing is written to it. The aspect address is
  // optional, and zero there just skips that output.
  if (window > 1 || !info) return VDL_BAD_PARAMETER;
  if (aspect) *reinterpret_cast<uint32_t*>(aspect) = g_state.display.dtv_aspect;
  return VDL_OK;
}

// The empty braces set every slot to null before one is filled, here index 20. Code that starts to
// use another slot needs a function here first, since calling through a null pointer is undefined.
VDLVideoCfg_t PMTable() {
  VDLVideoCfg_t t = {};
  t.Slot[25 - 5] = PMResetCustom;
  return t;
}
// The subtraction gives indexes 6, 12 and 13. The functions take their arguments in different
// orders: the first expects a window and then an address, the second an address at once, the third
// the on value.
VDLVideoCfg_t MiscTable() {
  VDLVideoCfg_t t = {};
  t.Slot[11 - 5] = MiscRealAspect;
  t.Slot[17 - 5] = Misc4B3;
  t.Slot[18 - 5] = MiscSaveEnergy;
  return t;
}
// The index is used directly here, with no subtraction as in the two tables above.
VDLSlotTable_t GpioTable() {
  VDLSlotTable_t t = {};
  t.Slot[11] = GpioTcon;
  return t;
}
VDLVideo_t VideoTable() {
  VDLVideo_t t = {};
  t.GetSignalInfo = VideoGetSignalInfo;
  t.SetLVDS = VideoSetLVDS;
  return t;
}

// Must outlive g_routine, which holds its address. The code under test reaches GetSignalInfo and
// SetLVDS through pVDL and this table, and the other pointers in both are null.
VDLVideo_t g_video = VideoTable();
VDLRoutine_t g_routine = {nullptr, nullptr, &g_video, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// Hands out the model without taking the lock, so use it while no other thread is calling the
// fakes. The reference stays good after Reset(), which assigns into the same object.
State& S() { return g_state; }

void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Assigning a fresh State brings back the defaults of the structs, such as levels of 50, source
  // 501 and aspect 10, and empties the picture command maps. State kept inside the code under test
  // is not touched.
  g_state = State();
  g_calls.clear();
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The copy is made while the lock is held, so the caller can go through it while other threads
  // add calls.
  return g_calls;
}

// Matches the start of the text, not a whole name: "SetVGA" would find both SetVGAClock and
// SetVGADefault. An empty prefix matches each call, and order is kept.
std::vector<std::string> CallsTo(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out;
  for (const std::string& call : g_calls)
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
  return out;
}

// Drops the log but keeps the model, so a test can check a second stage on top of the state left
// by the first.
void ClearCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

}  // namespace picfake

using picfake::Display;
using picfake::g_mutex;
using picfake::g_state;
using picfake::Settings;

// These globals are filled while the program starts. The order between source files is not fixed,
// so a global initialiser elsewhere must not depend on their slots being set.
VDLVideoCfg_t VDLVideoPM = picfake::PMTable();
VDLVideoCfg_t VDLVideoMisc = picfake::MiscTable();
VDLSlotTable_t VDLGPIO = picfake::GpioTable();
VDLRoutine_t* pVDL = &picfake::g_routine;

extern "C" {

// ---------------------------------------------------------------- display layer
VDL_RESULT VDL_EXT_SetParameter(VDLParam* param) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!param) return VDL_NULL_POINTER;
  // The words hold the window, the item and the value. As an unsigned number a negative window
  // becomes very large, so the single test against 1 also turns it away.
  const uint32_t window = static_cast<uint32_t>(param->Body.Words[0]);
  picfake::RecordLocked("SetParameter", {param->ParamType, window, param->Body.Words[1], param->Body.Words[2]});
  // Checked ahead of fail_writes, so a wrong type or window answers VDL_BAD_PARAMETER even while
  // writes are made to fail.
  if (param->ParamType != 16 || window > 1) return VDL_BAD_PARAMETER;
  if (g_state.display.fail_writes) return VDL_FAILED;
  g_state.display.commands[window][static_cast<uint32_t>(param->Body.Words[1])] = param->Body.Words[2];
  return VDL_OK;
}
VDL_RESULT VDL_EXT_GetParameter(VDLParam* param) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!param) return VDL_NULL_POINTER;
  const uint32_t window = static_cast<uint32_t>(param->Body.Words[0]);
  if (param->ParamType != 16 || window > 1) return VDL_BAD_PARAMETER;
  const auto& commands = g_state.display.commands[window];
  // Looks the item up with find, since indexing the map would add an entry on a mere read. An item
  // that was not set reads as 0 and still answers VDL_OK.
  const auto it = commands.find(static_cast<uint32_t>(param->Body.Words[1]));
  param->Body.Words[2] = it == commands.end() ? 0 : it->second;
  return VDL_OK;
}

// In the level functions from here on, the getter and setter of a pair must name the same index.
// The text handed to SetLevel is the function name without its prefix, and the tests' tables use
// the same spelling.
VDL_RESULT VDL_Ext_Disp_GetBrightness(uint32_t w, uint32_t* v) { return picfake::GetLevel(picfake::kBrightness, w, v); }
VDL_RESULT VDL_Ext_Disp_SetBrightness(uint32_t w, uint32_t v) {
  return picfake::SetLevel("SetBrightness", picfake::kBrightness, w, v);
}
VDL_RESULT VDL_Ext_Disp_GetContrast(uint32_t w, uint32_t* v) { return picfake::GetLevel(picfake::kContrast, w, v); }
VDL_RESULT VDL_Ext_Disp_SetContrast(uint32_t w, uint32_t v) {
  return picfake::SetLevel("SetContrast", picfake::kContrast, w, v);
}
VDL_RESULT VDL_Ext_Disp_GetSaturation(uint32_t w, uint32_t* v) { return picfake::GetLevel(picfake::kSaturation, w, v); }
VDL_RESULT VDL_Ext_Disp_SetSaturation(uint32_t w, uint32_t v) {
  return picfake::SetLevel("SetSaturation", picfake::kSaturation, w, v);
}
VDL_RESULT VDL_Ext_Disp_GetSharpness(uint32_t w, uint32_t* v) { return picfake::GetLevel(picfake::kSharpness, w, v); }
VDL_RESULT VDL_Ext_Disp_SetSharpness(uint32_t w, uint32_t v) {
  return picfake::SetLevel("SetSharpness", picfake::kSharpness, w, v);
}
VDL_RESULT VDL_Ext_Disp_GetHue(uint32_t w, uint32_t* v) { return picfake::GetLevel(picfake::kHue, w, v); }
VDL_RESULT VDL_Ext_Disp_SetHue(uint32_t w, uint32_t v) { return picfake::SetLevel("SetHue", picfake::kHue, w, v); }

VDL_RESULT VDL_Ext_Disp_GetColorTemp(uint32_t* v) { return picfake::GetField(&Display::colour_temp, v); }
VDL_RESULT VDL_Ext_Disp_SetColorTemp(uint32_t v) { return picfake::SetField("SetColorTemp", &Display::colour_temp, v); }
VDL_RESULT VDL_Ext_Disp_GetPictureMode(uint32_t window, uint32_t* mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!mode || window > 1) return VDL_BAD_PARAMETER;
  *mode = g_state.display.picture_mode[window];
  return VDL_OK;
}
// Keeps one mode for each window. The mode is stored first and the answer then formed from
// fail_writes.
VDL_RESULT VDL_Ext_Disp_SetPictureMode(uint32_t window, uint32_t mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  picfake::RecordLocked("SetPictureMode", {window, mode});
  if (window > 1) return VDL_BAD_PARAMETER;
  g_state.display.picture_mode[window] = mode;
  return picfake::WriteResultLocked();
}

VDL_RESULT VDL_Ext_Disp_GetPhase(uint32_t* v) { return picfake::GetField(&Display::phase, v); }
VDL_RESULT VDL_Ext_Disp_SetPhase(uint32_t v) { return picfake::SetField("SetPhase", &Display::phase, v); }
VDL_RESULT VDL_Ext_Disp_GetVGAClock(uint32_t* v) { return picfake::GetField(&Display::clock, v); }
VDL_RESULT VDL_Ext_Disp_SetVGAClock(uint32_t v) { return picfake::SetField("SetVGAClock", &Display::clock, v); }
VDL_RESULT VDL_Ext_Disp_GetHPosition(uint32_t* v) { return picfake::GetField(&Display::hposition, v); }
VDL_RESULT VDL_Ext_Disp_SetHPosition(uint32_t v) { return picfake::SetField("SetHPosition", &Display::hposition, v); }
VDL_RESULT VDL_Ext_Disp_GetVPosition(uint32_t* v) { return picfake::GetField(&Display::vposition, v); }
VDL_RESULT VDL_Ext_Disp_SetVPosition(uint32_t v) { return picfake::SetField("SetVPosition", &Display::vposition, v); }
VDL_RESULT VDL_Ext_Disp_GetHSize(uint32_t* v) { return picfake::GetField(&Display::hsize, v); }
VDL_RESULT VDL_Ext_Disp_SetHSize(uint32_t v) { return picfake::SetField("SetHSize", &Display::hsize, v); }
VDL_RESULT VDL_Ext_Disp_GetVSize(uint32_t* v) { return picfake::GetField(&Display::vsize, v); }
VDL_RESULT VDL_Ext_Disp_SetVSize(uint32_t v) { return picfake::SetField("SetVSize", &Display::vsize, v); }
// Leaves only a log entry; phase, clock, positions and sizes keep their values in the model.
VDL_RESULT VDL_Ext_Disp_SetVGADefault(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  picfake::RecordLocked("SetVGADefault");
  return VDL_OK;
}

VDL_RESULT VDL_Ext_Disp_SetDisplayMode(uint32_t window, uint32_t mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  picfake::RecordLocked("SetDisplayMode", {window, mode});
  if (g_state.display.fail_writes) return VDL_FAILED;
  g_state.display.display_mode = mode;
  // The real mode follows a successful write, so code that asks the misc table afterwards sees the
  // new mode. A test can still set real_display_mode by itself to make the two differ.
  g_state.display.real_display_mode = mode;
  return VDL_OK;
}
VDL_RESULT VDL_Ext_Disp_GetVideoFormat(uint32_t window, uint32_t* format) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!format || window > 1) return VDL_BAD_PARAMETER;
  *format = g_state.display.video_format;
  return VDL_OK;
}
// The input held here is separate from the toolkit's source in g_state.app. A test whose code
// looks at both has to set both.
uint32_t VDL_Comm_GetInputID(uint32_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.display.input_id;
}
int32_t VDL_Ext_GetVideoGrpID(uint32_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.display.video_group;
}
uint32_t DSub_AspectDetect(uint32_t port) {
  std::lock_guard<std::mutex> lock(g_mutex);
  picfake::RecordLocked("DSub_AspectDetect", {port});
  // The port test also guards the array index. Ports other than 1 and 2 answer 1, and element 0 of
  // the array is not read.
  return port == 1 || port == 2 ? g_state.display.dsub_mode[port] : 1;
}

// ---------------------------------------------------------------- microcontroller link
int InOut_Ioctl(unsigned int code, void*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  picfake::RecordTimedLocked("InOut_Ioctl", code);
  return 0;
}

// ---------------------------------------------------------------- toolkit
TVInputSrcID Corv_Ttk_Input_GetCurSrcID(uint32_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.app.source;
}
uint32_t Corv_Ttk_Disp_SetVGAAutoSync(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  picfake::RecordLocked("Corv_Ttk_Disp_SetVGAAutoSync");
  return 0;
}

// ---------------------------------------------------------------- user settings
uint32_t APP_CFG_GetPowerConsumption(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.settings.power_consumption;
}
int APP_CFG_GetVideoBacklight(int32_t* out) { return picfake::ReadSetting(&Settings::backlight, out); }
int APP_CFG_SetVideoBacklight(int32_t level) {
  return picfake::StoreSetting("APP_CFG_SetVideoBacklight", &Settings::backlight, level);
}
int APP_CFG_GetVideoStandardBacklight(int32_t* out) { return picfake::ReadSetting(&Settings::standard_backlight, out); }
int APP_CFG_SetVideoStandardBacklight(int32_t level) {
  return picfake::StoreSetting("APP_CFG_SetVideoStandardBacklight", &Settings::standard_backlight, level);
}
int APP_CFG_GetVideoDynimicBacklight(int32_t* out) {
  return picfake::ReadSetting(&Settings::dynamic_backlight_level, out);
}
int APP_CFG_SetVideoDynimicBacklight(int32_t level) {
  return picfake::StoreSetting("APP_CFG_SetVideoDynimicBacklight", &Settings::dynamic_backlight_level, level);
}
int APP_CFG_GetDynamicBacklight(int32_t* out) { return picfake::ReadSetting(&Settings::dynamic_backlight, out); }
int APP_CFG_SetDynamicBacklight(uint32_t on) {
  return picfake::StoreSetting("APP_CFG_SetDynamicBacklight", &Settings::dynamic_backlight, static_cast<int32_t>(on));
}
int APP_CFG_SetNoiseReduction(uint32_t level) {
  return picfake::StoreSetting("APP_CFG_SetNoiseReduction", &Settings::noise_reduction, static_cast<int32_t>(level));
}
int APP_CFG_GetDCI(int32_t* out) { return picfake::ReadSetting(&Settings::dci, out); }
int APP_CFG_SetDCI(uint32_t level) {
  return picfake::StoreSetting("APP_CFG_SetDCI", &Settings::dci, static_cast<int32_t>(level));
}
int APP_CFG_GetCinemaMode(int32_t* out) { return picfake::ReadSetting(&Settings::cinema, out); }
int APP_CFG_SetCinemaMode(uint32_t on) {
  return picfake::StoreSetting("APP_CFG_SetCinemaMode", &Settings::cinema, static_cast<int32_t>(on));
}
// The field is uint32_t like the argument, so the template needs no cast here.
int APP_CFG_SetExbibionGuiderEnable(uint32_t on) {
  return picfake::StoreSetting("APP_CFG_SetExbibionGuiderEnable", &Settings::exhibition_guide, on);
}
// Written out instead of using ReadSetting because this read can be made to fail:
// aspect_read_fails gives -1 and leaves the output alone, as a null pointer does.
int APP_CFG_GetAspectRatio(int32_t* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!out || g_state.settings.aspect_read_fails) return -1;
  *out = g_state.settings.aspect;
  return 0;
}
int APP_CFG_SetAspectRatio(int32_t code) {
  return picfake::StoreSetting("APP_CFG_SetAspectRatio", &Settings::aspect, code);
}

// ---------------------------------------------------------------- the application's signal status and sources
int APP_BG_SignalIsGOOD(int) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.app.signal_good ? 1 : 0;
}
int APP_Video_GetSignalFormat(int, int32_t* format) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!format) return -1;
  *format = g_state.app.signal_format;
  return 0;
}
int APP_Video_GetSignalRefreshRate(int, int32_t* rate) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!rate) return -1;
  *rate = g_state.app.refresh_rate;
  return 0;
}
int APP_Win_IsDTV(int) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.app.dtv ? 1 : 0;
}
int APP_SYS_IsBMLFullScreen(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.app.bml_full ? 1 : 0;
}

}  // extern "C"
