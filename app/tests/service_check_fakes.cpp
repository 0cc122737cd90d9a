// Scripted fakes of the service checks' neighbours (service_check_fakes.h). The checks run on the
// test's thread here, so the state needs no lock.
#include "service_check_fakes.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "APP_Burner.h"
#include "APP_Message.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_cc.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "VDL.h"
#include "VDLHdmiSwitch.h"
#include "background_internal.h"

namespace svcfake {
namespace {

// The tests write these answers through Get() and the fakes read them at each call, so a change
// takes effect with the next call. Some fakes write back, as the sleep time does.
State g_state;
std::vector<std::string> g_calls;
// Kept out of State because an atomic cannot be copy-assigned, and Reset() replaces State by
// assignment.
std::atomic<int32_t> g_notice{10};

// The attribute lets the compiler check the arguments against the format. It sits on a declaration
// of its own because GCC does not take it there on a definition.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
  // Longer text would be cut to 95 characters and the terminating null; the lines recorded here
  // stay well below that.
  char line[96];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_calls.push_back(line);
}

// Both ends count: In(110, 111) holds for 110 and for 111.
bool In(uint32_t low, uint32_t high) { return g_state.source >= low && g_state.source <= high; }

#ifndef SERVICE_FAKES_WITH_DISPLAY_LAYER
// Slot functions share one signature of five integers. Here the first is the address of a byte for
// the answer, so the caller must pass a valid one; the rest are ignored.
VDL_RESULT Headphone(uintptr_t out, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  *reinterpret_cast<uint8_t*>(out) = g_state.headphone;
  return VDL_OK;
}
VDL_RESULT LnbStatus(uintptr_t out, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  *reinterpret_cast<uint8_t*>(out) = g_state.lnb_status;
  return VDL_OK;
}
// Unlike its neighbours this slot takes plain values in its first two arguments, and it is
// recorded because the checks call it for its effect.
VDL_RESULT SelectInput(uintptr_t window, uintptr_t id, uintptr_t, uintptr_t, uintptr_t) {
  Record("GPIO_SelectInput(%u, %u)", static_cast<unsigned>(window), static_cast<unsigned>(id));
  return VDL_OK;
}
// Reading clears the mark: a test that sets it gets one reported change, and the next call answers
// 0. The answer is 32 bits wide, not a byte.
VDL_RESULT ModeChanged(uintptr_t out, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  *reinterpret_cast<uint32_t*>(out) = g_state.pc_mode_changed;
  g_state.pc_mode_changed = 0;
  return VDL_OK;
}

// Slots other than 3, 12 and 13 stay null, so code under test that comes to call another one needs
// a fake for it here.
VDLSlotTable_t GpioTable() {
  VDLSlotTable_t t = {};
  t.Slot[3] = SelectInput;
  t.Slot[12] = Headphone;
  t.Slot[13] = LnbStatus;
  return t;
}
VDLVideoCfg_t SignalModeTable() {
  VDLVideoCfg_t t = {};
  t.Slot[0] = ModeChanged;
  return t;
}

#endif

}  // namespace

State& Get() { return g_state; }

// The notice counter is not part of State and gets its starting value of 10 separately, the same
// as in its definition.
void Reset() {
  g_state = State{};
  g_calls.clear();
  g_notice.store(10);
}

// The swap hands over the lines and leaves the record empty, so the next call returns only what
// came after this one.
std::vector<std::string> Take() {
  std::vector<std::string> calls;
  calls.swap(g_calls);
  return calls;
}

// The bracket is part of the comparison, so a name does not match a longer one: "APP_Msg_Clear"
// does not find "APP_Msg_ClearMsg(2)". The record is left as it is.
std::vector<std::string> CallsTo(const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& call : g_calls)
    if (call.compare(0, name.size() + 1, name + "(") == 0) out.push_back(call);
  return out;
}

// Reads the codes back out of the recorded text. The sizeof counts the terminating null, so less 1
// it gives the 19 characters before the number; base 16 accepts the 0x, and the parse stops at the
// closing bracket.
std::vector<uint32_t> Posted() {
  std::vector<uint32_t> out;
  for (const std::string& call : CallsTo("APP_SYS_SendNotify"))
    out.push_back(static_cast<uint32_t>(std::stoul(call.substr(sizeof "APP_SYS_SendNotify(" - 1), nullptr, 16)));
  return out;
}

}  // namespace svcfake

using svcfake::g_state;
using svcfake::Record;
using svcfake::In;

#ifndef SERVICE_FAKES_WITH_DISPLAY_LAYER
// Filled during static initialisation, before main runs. With the macro set these tables and their
// slot functions are left out, and the build has to get both symbols elsewhere.
VDLSlotTable_t VDLGPIO = svcfake::GpioTable();
VDLVideoCfg_t VDLVideoSM = svcfake::SignalModeTable();
#endif

namespace bg {
// Gives out the counter itself, so what the checks store in it is seen by the test and the other
// way round.
std::atomic<int32_t>& NoSignalNotice() { return svcfake::g_notice; }
}  // namespace bg

extern "C" {

// ---------------------------------------------------------------- reception check, time, factory
void APP_Msg_BG_CheckDTVMsg(void) { Record("APP_Msg_BG_CheckDTVMsg()"); }
int APP_Time_GetSleepTime(void) { return g_state.sleep_minutes; }
// Stores the value as well as recording it, so a check that reads the time after setting it sees
// its own change.
int APP_Time_SetSleepTime(int32_t minutes) {
  Record("APP_Time_SetSleepTime(%d)", minutes);
  g_state.sleep_minutes = minutes;
  return 0;
}
int APP_Time_GetAutoTurnOffMode(int32_t* mode) {
  *mode = g_state.auto_off_mode;
  return 0;
}
int APP_FAC_Hotel_GetHotelMode(int32_t* out) {
  *out = g_state.hotel;
  return 0;
}
int APP_FAC_Hotel_GetSpeaklock(int32_t* out) {
  *out = g_state.speaker_lock;
  return 0;
}
int APP_FAC_Hotel_GetAutoPowerOff(int32_t* out) {
  *out = g_state.hotel_auto_off;
  return 0;
}
int APP_FAC_GetAgingMode(uint8_t* out) {
  *out = g_state.aging;
  return 0;
}
void APP_Burner_BGService(void) {}

// ---------------------------------------------------------------- sources and signal
int APP_Input_GetInputSrcID(int) { return static_cast<int>(g_state.source); }
// Holds for 110, 111, 113, 154 and 155, but not for 112. The window argument is ignored, so every
// window appears to show the same source.
int APP_Win_IsTV(int) { return In(110, 111) || g_state.source == 113 || In(154, 155); }
int APP_Win_IsDTV(int) { return g_state.source == 113 || In(154, 155); }
int APP_Win_IsATV(void) { return In(110, 111); }
int APP_Win_IsBSCS(int) { return In(154, 155); }
int APP_Win_IsVGA(int) { return In(451, 454); }
int APP_BG_SignalIsGOOD(int) { return g_state.signal_good; }
int APP_Video_GetSignalState(int, int32_t* state) {
  *state = g_state.signal_state;
  return 0;
}
#ifndef SERVICE_FAKES_WITH_DISPLAY_LAYER
// The answer is a bit in a status byte, 0x10 with the supply present, and not a plain 0 or 1.
uint32_t HDMISwtich_GetPWR5VStatus(uint8_t* status) {
  *status = g_state.hdmi_5v ? 0x10 : 0;
  return VDL_OK;
}
#endif

// ---------------------------------------------------------------- status word and notifications
uint32_t APP_SYS_UI_Flag_Get(void) { return g_state.ui_flags; }
// Derived from the same word as APP_SYS_UI_Flag_Get(), so the two answers cannot disagree.
int APP_SYS_UI_Flag_HasUI(void) { return g_state.ui_flags != 0; }
int APP_SYS_SendNotify(uint32_t code) {
  // Posted() parses this text, so the name and the hexadecimal form must change in both places
  // together.
  Record("APP_SYS_SendNotify(0x%x)", code);
  return 0;
}
int APP_SYS_GetDTVSourceInitStatus(void) { return g_state.dtv_source_init; }
void APP_SYS_CheckDTVSourceInitStatus(void) { Record("APP_SYS_CheckDTVSourceInitStatus()"); }
// Only recorded: bscs_power keeps the test's value, so APP_CFG_GetBSCSPower() does not follow this
// call.
int APP_SYS_SetBSCSPower(int32_t setting) {
  Record("APP_SYS_SetBSCSPower(%d)", setting);
  return 0;
}

// ---------------------------------------------------------------- sound, picture, captions
int APP_Audio_SetHeadPhoneDetectMute(uint8_t on) {
  Record("APP_Audio_SetHeadPhoneDetectMute(%d)", on);
  return 0;
}
int APP_Audio_DetectATVStereo(void) {
  Record("APP_Audio_DetectATVStereo()");
  return 0;
}
int APP_Audio_DetectDTVAudioMode(void) {
  Record("APP_Audio_DetectDTVAudioMode()");
  return 0;
}
int APP_Video_GetAspectRatio(int32_t* out) {
  *out = g_state.aspect;
  return 0;
}
int APP_Video_SetDSubAspect(int32_t port) {
  Record("APP_Video_SetDSubAspect(%d)", port);
  return 0;
}
int APP_Video_CheckParentLock(void) {
  Record("APP_Video_CheckParentLock()");
  return 0;
}
int APP_CC_DoesCurEventHaveCC(void) { return g_state.event_has_cc; }
int APP_CC_GetShowStatus(void) { return g_state.cc_shown; }

// ---------------------------------------------------------------- settings and messages
uint8_t APP_CFG_GetCCSetting(void) { return g_state.cc_setting; }
uint8_t APP_CFG_GetSDSetting(void) { return g_state.sd_setting; }
int APP_CFG_GetLNBFlag(int32_t* out) {
  *out = g_state.lnb_flag;
  return 0;
}
int APP_CFG_SetLNBFlag(uint32_t on) {
  Record("APP_CFG_SetLNBFlag(%u)", on);
  // Kept so that the next pass reads the flag it has just set and a test can see that it is not
  // set again without need.
  g_state.lnb_flag = static_cast<int32_t>(on);
  return 0;
}
int APP_CFG_GetBSCSPower(int32_t* out) {
  *out = g_state.bscs_power;
  return 0;
}
int APP_CFG_BGGetDHCPIP(void) {
  Record("APP_CFG_BGGetDHCPIP()");
  return 0;
}
// Messages are only recorded and no slot becomes pending here, so tests judge raising and clearing
// by the order of these lines.
int APP_Msg_PutMsg(uint32_t slot) {
  Record("APP_Msg_PutMsg(%u)", slot);
  return 0;
}
int APP_Msg_ClearMsg(uint32_t slot) {
  Record("APP_Msg_ClearMsg(%u)", slot);
  return 0;
}

}  // extern "C"
