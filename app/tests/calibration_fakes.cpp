// The calibration module's recording fakes (calibration_fakes.h).
#include "calibration_fakes.h"

#include <cstring>
#include <string>

#include "APP_audio.h"
#include "APP_input.h"
#include "APP_video.h"
#include "factory_fakes.h"

namespace calibfake {
namespace {

// The one state behind all the fakes here: a test arranges its fields through State(), setters
// store into it, and getters answer from it, so a value written by the module under test can be
// read back later.
Display g_display;

// Appends each argument after a space, so Record("WB_SetValue", {2, 128}) logs "WB_SetValue 2
// 128". Widening to long long keeps large unsigned values positive. Tests compare these strings,
// so a change in spacing or argument order changes what they see.
void Record(std::string call, std::initializer_list<long long> args = {}) {
  for (long long a : args) call += " " + std::to_string(a);
  factory_test::Calls().push_back(call);
}

// The key under which VDL_EXT_SetParameter stores a record and VDL_EXT_GetParameter finds it
// again. Types with selector words get one entry per selector; other types hold one record each.
// The picture-mode key leaves out Window and VideoGroup, so a set for another window with the same
// PictureMode replaces the earlier record.
std::vector<int64_t> KeyOf(const VDLParam& p) {
  switch (p.ParamType) {
    case _PARA_PM_MENU_DATA_: return {p.ParamType, p.Body.PM.PictureMode};
    case _PARA_AUDIOMODE_DATA_: return {p.ParamType, p.Body.Words[0], p.Body.Words[1]};
    case _PARA_PRESCALE_SETTING_: return {p.ParamType, p.Body.Words[0]};
    case _PARA_PICTURE_CMD_: return {p.ParamType, p.Body.Words[0], p.Body.Words[1]};
    default: return {p.ParamType};
  }
}

// The record's words as the call's text: the picture-mode record field by field.
std::string Text(const char* name, const VDLParam& p) {
  std::string text = std::string(name) + " " + std::to_string(p.ParamType);
  if (p.ParamType == _PARA_PM_MENU_DATA_) {
    text += " " + std::to_string(p.Body.PM.Window) + " " + std::to_string(p.Body.PM.VideoGroup) + " " +
            std::to_string(p.Body.PM.Unused) + " " + std::to_string(p.Body.PM.PictureMode);
    for (uint16_t v : p.Body.PM.Values) text += " " + std::to_string(v);
    return text;
  }
  // How many body words belong to the type. A prescale record has one selector and one value,
  // giving 2; audio-mode and picture-command records have two selectors and one value, giving 3.
  const int words = p.ParamType == _PARA_PRESCALE_SETTING_ ? 2
                    : p.ParamType == _PARA_AUDIOMODE_DATA_ || p.ParamType == _PARA_PICTURE_CMD_ ? 3
                    : p.ParamType == _PARA_VOLUME_DATA_ ? 5
                                                         : 6;
  for (int i = 0; i < words; i++) text += " " + std::to_string(p.Body.Words[i]);
  return text;
}

// Whether the picture-mode record's bytes other than its named fields are all zero.
bool CleanPM(const VDLParam& p) {
  // Works on a copy so that the caller's record keeps its values. Unused is deliberately not
  // cleared here: a nonzero value in it makes the record count as dirty, as does a stray byte
  // elsewhere in the record.
  VDLParam copy = p;
  copy.ParamType = 0;
  copy.Body.PM.Window = 0;
  copy.Body.PM.VideoGroup = 0;
  copy.Body.PM.PictureMode = 0;
  std::memset(copy.Body.PM.Values, 0, sizeof copy.Body.PM.Values);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&copy);
  for (size_t i = 0; i < sizeof copy; i++) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// Reached through the VDLAudioMisc table's function pointer, not by name; the two unnamed
// arguments are not logged.
VDL_RESULT RecordSetDefault(uint32_t mode, uint32_t, uint32_t) {
  Record("VDLAudioMisc.SetDefault", {mode});
  return VDL_OK;
}

}  // namespace

Display& State() { return g_display; }
// Restores the display state only; the call log belongs to factory_test and is not emptied here.
void Reset() { g_display = Display(); }

// Every channel gets a different value, so swapped gains or offsets show up in a comparison. Type
// 2 gives gains 0x12, 0x22, 0x32 and offsets 0x102, 0x202, 0x302. Only the low 8 bits of the type
// count.
VDLCalib DefaultCalib(uint32_t type) {
  const uint8_t t = static_cast<uint8_t>(type);
  return VDLCalib{static_cast<uint8_t>(0x10 + t), static_cast<uint8_t>(0x20 + t), static_cast<uint8_t>(0x30 + t),
                  static_cast<uint16_t>(0x100 + t), static_cast<uint16_t>(0x200 + t), static_cast<uint16_t>(0x300 + t)};
}

}  // namespace calibfake

using calibfake::g_display;
using calibfake::Record;

namespace calibfake {
namespace {
VDLAudioMisc_t AudioMiscTable() {
  // Zeroed first, so every entry other than SetDefault is null and must not be called.
  VDLAudioMisc_t t = {};
  t.Head.SetDefault = RecordSetDefault;
  return t;
}
}  // namespace
}  // namespace calibfake

VDLAudioMisc_t VDLAudioMisc = calibfake::AudioMiscTable();

extern "C" {

// ---- the display layer
VDL_RESULT WB_SetValue(uint32_t field, int32_t value) {
  Record("WB_SetValue", {field, value});
  // Fields 6 and up are logged and answered with VDL_OK but not stored; WB_GetValue reads them as
  // 0.
  if (field < 6) g_display.wb[field] = value;
  return VDL_OK;
}
VDL_RESULT WB_GetValue(uint32_t field, int32_t* value) {
  Record("WB_GetValue", {field});
  if (!value) return VDL_NULL_POINTER;
  // An injected failure leaves *value untouched, though the call has already been logged.
  if (g_display.get_result != VDL_OK) return g_display.get_result;
  *value = field < 6 ? g_display.wb[field] : 0;
  return VDL_OK;
}
VDL_RESULT WB_SetPanel(uint32_t panel) {
  Record("WB_SetPanel", {panel});
  return VDL_OK;
}
VDL_RESULT WB_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  Record("WB_SetDefault", {mode});
  return VDL_OK;
}
VDL_RESULT VideoMinMax_SetPanel(uint32_t panel) {
  Record("VideoMinMax_SetPanel", {panel});
  return VDL_OK;
}
VDL_RESULT VideoMinMax_SelectRange(uint32_t window) {
  Record("VideoMinMax_SelectRange", {window});
  return VDL_OK;
}
VDL_RESULT VideoMinMax_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  Record("VideoMinMax_SetDefault", {mode});
  return VDL_OK;
}
VDL_RESULT VideoMisc_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  Record("VideoMisc_SetDefault", {mode});
  return VDL_OK;
}
VDL_RESULT PM_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  Record("PM_SetDefault", {mode});
  return VDL_OK;
}
VDL_RESULT SM_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  Record("SM_SetDefault", {mode});
  return VDL_OK;
}
// Window 0 reports the group the test chose, any other window a fixed 7, so a query for the wrong
// window can be told apart as long as the test picks another number. Not logged.
int32_t VDL_Ext_GetVideoGrpID(uint32_t window) { return window == 0 ? g_display.video_group : 7; }
VDL_RESULT VideoExt_GetDefaultCalib(uint32_t type, VDLCalib* out) {
  Record("VideoExt_GetDefaultCalib", {type});
  if (!out) return VDL_NULL_POINTER;
  *out = calibfake::DefaultCalib(type);
  return VDL_OK;
}
VDL_RESULT VideoExt_SetADCCalib(const VDLCalib* c) {
  // Checked before logging, because the log line reads the record's fields; a null call therefore
  // leaves no trace.
  if (!c) return VDL_NULL_POINTER;
  Record("VideoExt_SetADCCalib", {c->RGain, c->GGain, c->BGain, c->ROffset, c->GOffset, c->BOffset});
  return VDL_OK;
}
VDL_RESULT VideoExt_CalibTune(void) {
  Record("VideoExt_CalibTune");
  return VDL_OK;
}
VDL_RESULT VideoExt_GetADCCalib(VDLCalib* out) {
  Record("VideoExt_GetADCCalib");
  if (!out) return VDL_NULL_POINTER;
  *out = g_display.measured;
  return VDL_OK;
}
VDL_RESULT VideoExt_SetSpread(uint32_t on, uint32_t level) {
  Record("VideoExt_SetSpread", {on, level});
  return VDL_OK;
}
VDL_RESULT VDL_EXT_SetParameter(VDLParam* param) {
  if (!param) return VDL_NULL_POINTER;
  Record(calibfake::Text("VDL_EXT_SetParameter", *param));
  if (param->ParamType == _PARA_PM_MENU_DATA_ && !calibfake::CleanPM(*param)) g_display.dirty_pm_records++;
  // Comes after the log and the dirty count, so a refused set is still visible to the test, while
  // the stored record keeps its previous value.
  if (g_display.set_result != VDL_OK) return g_display.set_result;
  g_display.params[calibfake::KeyOf(*param)] = *param;
  return VDL_OK;
}
VDL_RESULT VDL_EXT_GetParameter(VDLParam* param) {
  if (!param) return VDL_NULL_POINTER;
  Record(calibfake::Text("VDL_EXT_GetParameter", *param));
  if (param->ParamType == _PARA_PM_MENU_DATA_ && !calibfake::CleanPM(*param)) g_display.dirty_pm_records++;
  if (g_display.get_result != VDL_OK) return g_display.get_result;
  const auto found = g_display.params.find(calibfake::KeyOf(*param));
  // The caller fills in the type and selectors first. A hit overwrites the whole record, including
  // Window and VideoGroup from the last set; a miss leaves the caller's record as it was and still
  // returns VDL_OK.
  if (found != g_display.params.end()) *param = found->second;
  return VDL_OK;
}

// ---- the application's picture, sound and input-source calls
int APP_Win_IsDTV(int window) { return window == 0 && g_display.digital ? 1 : 0; }
int APP_Win_IsHDMI(int window) { return window == 0 && g_display.hdmi ? 1 : 0; }
int APP_Video_SetContrast(int window, int32_t value) {
  Record("APP_Video_SetContrast", {window, value});
  return 0;
}
int APP_Video_SetBrightness(int window, int32_t value) {
  Record("APP_Video_SetBrightness", {window, value});
  return 0;
}
int APP_Video_SetSaturation(int window, int32_t value) {
  Record("APP_Video_SetSaturation", {window, value});
  return 0;
}
int APP_Video_SetHue(int window, int32_t value) {
  Record("APP_Video_SetHue", {window, value});
  return 0;
}
int APP_Video_SetSharpness(int window, int32_t value) {
  Record("APP_Video_SetSharpness", {window, value});
  return 0;
}
int APP_Video_SetColorTemp(int32_t code) {
  Record("APP_Video_SetColorTemp", {code});
  // Kept for APP_Video_GetColorTemp; the other picture setters only log.
  g_display.colour_temp = code;
  return 0;
}
int APP_Video_GetColorTemp(int32_t* code) {
  Record("APP_Video_GetColorTemp");
  if (!code) return -1;
  *code = g_display.colour_temp;
  return 0;
}
int APP_Audio_SetAudioMode(int32_t mode) {
  Record("APP_Audio_SetAudioMode", {mode});
  return 0;
}

}  // extern "C"
