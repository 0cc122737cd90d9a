// The layer's common code: typed parameters (one self-describing record for settings without a
// slot of their own) and the input groups by which picture and sound settings are indexed.
#include "vdl_internal.h"

namespace {

// Passes typed parameter records to the slot that serves them, and works out which picture and
// sound group an input belongs to. The get and set entry points share one dispatcher, which finds
// a handler by the record's type; the handler unpacks the body and calls a slot of the audio or
// video tables, with results written back into the same record. The group lookups start from the
// shared SavedPath entries, and the audio one first asks the switch which window is heard. Slots
// are read at the time of the call, so a replaced table entry takes effect at once.
const char kSource[] = "Src/Common/VDL_common";

// The video slots take integers, so the address of a value travels as uintptr_t, which is wide
// enough to hold it.
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Checks the record's type against the handler's own id.
bool TypeIs(VDLParam* param, uint32_t id, const char* routine, const char* text) {
  // VDL_EXT_FindHandler hands handlers out to callers, so a handler can be given a record that did
  // not come through Dispatch; this stops it from reading the body in the wrong layout.
  if (param->ParamType == id) return true;
  VDL_ASSERT_TEXT(routine, text);
  return false;
}

// Returns from the enclosing handler and needs its record to be named param. The handler's name
// and the text of the id go into the assertion message.
#define CHECK_TYPE(id) \
  if (!TypeIs(param, id, __func__, "pParam->ParamType == " #id)) return VDL_BAD_PARAMETER

VDL_RESULT HandleVolumeData(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_VOLUME_DATA_);
  // The body carries the five map points in both directions, so a get overwrites them in place.
  return set ? VDLAudioMisc.SetVolumeMap(param->Body.Words) : VDLAudioMisc.GetVolumeMap(param->Body.Words);
}

VDL_RESULT HandleAudio_SurroundMode(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_SURROUND_MODE_);
  return set ? VDLAudioMisc.SetSurround(param->Body.Byte) : VDLAudioMisc.GetSurround(&param->Body.Byte);
}

// Word 0 selects the group and word 1 is the value, read on a set and filled in on a get.
VDL_RESULT HandleAudio_Prescale(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_PRESCALE_SETTING_);
  const uint32_t group = static_cast<uint32_t>(param->Body.Words[0]);
  return set ? VDLAudioMisc.SetPrescale(group, param->Body.Words[1])
             : VDLAudioMisc.GetPrescale(group, &param->Body.Words[1]);
}

VDL_RESULT HandleAudio_AutoVolume(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_AUTO_VOLUME_);
  return set ? VDLAudioMisc.SetAutoVolume(param->Body.Byte) : VDLAudioMisc.GetAutoVolume(&param->Body.Byte);
}

// The SRS setting has no slot behind it on this set.
VDL_RESULT HandleAudio_SRS(VDLParam* param, uint32_t) {
  CHECK_TYPE(_PARA_SRS_SETTING_);
  return VDL_NOT_SUPPORTED;
}

// Words 0 and 1 select the mode and the equaliser index, and word 2 is the value. The audio slot
// checks the ranges.
VDL_RESULT HandleAudioModeData(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_AUDIOMODE_DATA_);
  const uint32_t mode = static_cast<uint32_t>(param->Body.Words[0]);
  const uint32_t index = static_cast<uint32_t>(param->Body.Words[1]);
  return set ? VDLAudioMode.SetAudioModeData(mode, index, param->Body.Words[2])
             : VDLAudioMode.GetAudioModeData(mode, index, &param->Body.Words[2]);
}

// The value ranges: (video group, address of the five points) to the range table's slots.
VDL_RESULT CallRange(VDLParam* param, uint32_t set, unsigned set_slot, unsigned get_slot) {
  // Slot numbers count the table's five head functions first, so number 14 is element 9 of the
  // array.
  VDLSlot slot = VDLVideoMinMax.Slot[(set ? set_slot : get_slot) - 5];
  // An empty slot gives VDL_FAILED, which tells a missing function apart from a type no handler
  // knows, reported as VDL_NOT_SUPPORTED.
  if (!slot) return VDL_FAILED;
  return slot(static_cast<uint32_t>(param->Body.Words[0]), Address(&param->Body.Words[1]), 0, 0, 0);
}

VDL_RESULT HandleVideoMinMax_Hue(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_HUE_MIN_MAX_);
  // In these range pairs the even slot number sets and the odd one below it gets.
  return CallRange(param, set, 14, 13);
}
VDL_RESULT HandleVideoMinMax_Sharpness(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_SHARPNESS_MIN_MAX_);
  return CallRange(param, set, 12, 11);
}
VDL_RESULT HandleVideoMinMax_Saturation(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_SATURATION_MIN_MAX_);
  return CallRange(param, set, 10, 9);
}
VDL_RESULT HandleVideoMinMax_Brightness(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_BRIGHTNESS_MIN_MAX_);
  return CallRange(param, set, 8, 7);
}
VDL_RESULT HandleVideoMinMax_Contrast(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_CONTRAST_MIN_MAX_);
  return CallRange(param, set, 6, 5);
}
VDL_RESULT HandleVideoMinMax_Backlight(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_BACKLIGHT_MIN_MAX_);
  return CallRange(param, set, 16, 15);
}

// Picture-mode data: (window, group, byte, mode, address of the values).
VDL_RESULT CallPictureMode(VDLParam* param, unsigned slot_number) {
  // The same offset applies here: menu data is set through number 17, which is element 12.
  VDLSlot slot = VDLVideoPM.Slot[slot_number - 5];
  if (!slot) return VDL_FAILED;
  return slot(param->Body.PM.Window, param->Body.PM.VideoGroup, param->Body.PM.Unused, param->Body.PM.PictureMode,
              Address(param->Body.PM.Values));
}

VDL_RESULT HandlePMMenuData(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_PM_MENU_DATA_);
  return CallPictureMode(param, set ? 17 : 18);
}
VDL_RESULT HandlePMRegData(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_PM_REG_DATA_);
  return CallPictureMode(param, set ? 19 : 20);
}

VDL_RESULT HandlePictureCommand(VDLParam* param, uint32_t set) {
  const uint32_t window = static_cast<uint32_t>(param->Body.Words[0]);
  const uint32_t command = static_cast<uint32_t>(param->Body.Words[1]);
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "cmd=%d, value=%d, bSet=%d\n", static_cast<int>(command),
          static_cast<int>(param->Body.Words[2]), static_cast<int>(set));
  VDLSlot slot = VDLVideoPM.Slot[(set ? 21 : 22) - 5];
  if (!slot) return VDL_FAILED;
  // The third argument changes meaning with the direction: the value itself on a set, the address
  // to fill on a get.
  return set ? slot(window, command, static_cast<uint32_t>(param->Body.Words[2]), 0, 0)
             : slot(window, command, Address(&param->Body.Words[2]), 0, 0);
}

VDL_RESULT HandleVideoMiscData(VDLParam* param, uint32_t) {
  // Number 16 is element 11; it receives the address of word 1 for both directions.
  VDLSlot slot = VDLVideoMisc.Slot[16 - 5];
  if (!slot) return VDL_FAILED;
  return slot(static_cast<uint32_t>(param->Body.Words[0]), Address(&param->Body.Words[1]), 0, 0, 0);
}

VDL_RESULT HandleSetDefault(VDLParam* param, uint32_t set) {
  CHECK_TYPE(_PARA_SET_DEFAULT_);
  if (!set) return VDL_NOT_SUPPORTED;
  const uint32_t mode = static_cast<uint32_t>(param->Body.Words[0]);
  // Mode 0 is accepted by the audio tables' own SetDefault but refused here.
  if (mode < 1 || mode > 4) return VDL_BAD_PARAMETER;
  const VDLCfgHead* tables[] = {&VDLVideoPM.Head, &VDLVideoMinMax.Head, &VDLVideoSM.Head,
                                &VDLVideoMisc.Head, &VDLAudioMode.Head, &VDLAudioMisc.Head};
  // Each table interprets the mode for itself: with 3 the audio misc table reloads its volume map
  // and prescales, with 1 or 2 it resets only its flags. The individual results are not collected,
  // so VDL_OK means that the tables were called, not that each one succeeded.
  for (const VDLCfgHead* table : tables) {
    if (table->SetDefault) table->SetDefault(mode, 0, 0);
  }
  return VDL_OK;
}

struct HandlerEntry {
  uint32_t id;
  VDLParamHandler handler;
};

// The first entry is special: VDL_EXT_FindHandler returns it for id 0 and its search begins at the
// second. Putting another entry first would make that one unreachable by a nonzero id.
const HandlerEntry kHandlers[17] = {
    {_PARA_VOLUME_DATA_, HandleVolumeData},
    {_PARA_AUDIOMODE_DATA_, HandleAudioModeData},
    {_PARA_PM_MENU_DATA_, HandlePMMenuData},
    {_PARA_PM_REG_DATA_, HandlePMRegData},
    {_PARA_BRIGHTNESS_MIN_MAX_, HandleVideoMinMax_Brightness},
    {_PARA_CONTRAST_MIN_MAX_, HandleVideoMinMax_Contrast},
    {_PARA_HUE_MIN_MAX_, HandleVideoMinMax_Hue},
    {_PARA_SATURATION_MIN_MAX_, HandleVideoMinMax_Saturation},
    {_PARA_SHARPNESS_MIN_MAX_, HandleVideoMinMax_Sharpness},
    {_PARA_BACKLIGHT_MIN_MAX_, HandleVideoMinMax_Backlight},
    {_PARA_AUTO_VOLUME_, HandleAudio_AutoVolume},
    {_PARA_SURROUND_MODE_, HandleAudio_SurroundMode},
    {_PARA_PRESCALE_SETTING_, HandleAudio_Prescale},
    {_PARA_SRS_SETTING_, HandleAudio_SRS},
    {_PARA_PICTURE_CMD_, HandlePictureCommand},
    {_PARA_VIDEO_MISC_, HandleVideoMiscData},
    {_PARA_SET_DEFAULT_, HandleSetDefault},
};

// The routine name is only for the assertion, so that a null record is reported under the entry
// point the caller used.
VDL_RESULT Dispatch(VDLParam* param, uint32_t set, const char* routine) {
  if (!param) {
    VDL_ASSERT_TEXT(routine, "pParam != ((void *)0)");
    return VDL_NULL_POINTER;
  }
  VDLParamHandler handler = VDL_EXT_FindHandler(param->ParamType);
  if (!handler) return VDL_NOT_SUPPORTED;
  return handler(param, set);
}

// Video and audio group of an input source id; false for an id the set does not know.
bool Groups(uint32_t input, uint32_t window, int32_t* video, int32_t* audio) {
  // The audio number is an index into the prescales of the audio misc record: input 112 gives
  // audio group 4, whose prescale is DTV_I2S, and input 502 gives group 5, HDMI_I2S.
  switch (input) {
    case 101: case 110: case 111:
      *video = 1; *audio = 1; return true;
    case 112: case 113: case 154: case 155: case 601:
      *video = 2; *audio = 4; return true;
    case 301: case 302: case 303: case 351: case 352: case 353:
      *video = 0; *audio = 0; return true;
    case 401: case 402:
      *video = 4; *audio = 0; return true;
    case 451:
      *video = 3; *audio = 0; return true;
    case 501: case 502: case 503:
      *video = 5; *audio = 5; return true;
    case 551: case 552: case 553:
      *video = 5; *audio = 0; return true;
    // No input is a known state, so this returns true and the callers log no error, although the
    // audio group is -1. The video group is 7 for the sub window and -1 otherwise.
    case VDL_INPUT_NONE:
      *video = window == VDL_SUB_WIN ? 7 : -1; *audio = -1; return true;
    default:
      return false;
  }
}

const VDLSavedPath kNoPath = {VDL_INPUT_NONE, 0xFFFFFFFFu, 7};
// Nothing seen yet: code 0, rate unknown.
const VDLSavedSignal kNoSignal = {0, 0, 0xFFFF, 0};

// Windows are 0 and 1; anything else reads the main window's entry rather than past the table.
uint32_t Window(uint32_t window) { return window <= VDL_SUB_WIN ? window : VDL_MAIN_WIN; }

}  // namespace

extern "C" {

VDLSavedPath SavedPath[2] = {kNoPath, kNoPath};
VDLSavedSignal SavedSignal[2] = {kNoSignal, kNoSignal};

VDLParamHandler VDL_EXT_FindHandler(uint32_t id) {
  // A record of type 0 therefore reaches the volume handler, whose own type check still decides
  // whether to accept it.
  if (id == 0) return kHandlers[0].handler;
  for (size_t i = 1; i < sizeof kHandlers / sizeof kHandlers[0]; i++) {
    if (kHandlers[i].id == id) return kHandlers[i].handler;
  }
  return nullptr;
}

VDL_RESULT VDL_EXT_GetParameter(VDLParam* param) { return Dispatch(param, 0, "VDL_EXT_GetParameter"); }
VDL_RESULT VDL_EXT_SetParameter(VDLParam* param) { return Dispatch(param, 1, "VDL_EXT_SetParameter"); }

uint32_t VDL_Comm_GetInputID(uint32_t window) { return SavedPath[Window(window)].InputID; }
uint32_t VDL_Comm_GetVideoInputChannel(uint32_t window) { return SavedPath[Window(window)].Channel; }
// The signal is read through a helper rather than from SavedSignal directly, and ResetCommon
// writes it through the matching one.
uint32_t VDL_Comm_GetVideoFormat(uint32_t window) { return vdl::LoadSavedSignal(Window(window)).VideoFormat; }
uint16_t VDL_Comm_GetRefreshRate(uint32_t window) { return vdl::LoadSavedSignal(Window(window)).RefreshRate; }

int32_t VDL_Comm_GetVideoGrpID(uint32_t window) {
  // The window is normalised first, so 5 is treated as the main window both for the table index
  // and for the choice made when there is no input.
  window = Window(window);
  int32_t video = -1, audio = -1;
  if (!Groups(SavedPath[window].InputID, window, &video, &audio)) {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Bad Input\n");
    VDL_ASSERT_TEXT("VDL_Comm_GetVideoGrpID", "0");
    return -1;
  }
  return video;
}

// Sound follows the window that is heard, not the one asked about: if the switch names the sub
// window and its input is 502, the result is 5. Only the main window may be asked for. A result of
// -1 also stands for no input or an unknown one, so callers must test it before using it as an
// index.
int32_t VDL_Comm_GetAudioGrpID(uint32_t window) {
  if (window != VDL_MAIN_WIN) return -1;
  // The main window stands if the switch table has no such slot.
  uint32_t heard = VDL_MAIN_WIN;
  if (VDLSwitch.GetAudioSourceWin) VDLSwitch.GetAudioSourceWin(VDL_AUDIO_OUT_MAIN, &heard);
  // The switch's answer indexes SavedPath below, so it is brought into range first.
  heard = Window(heard);
  int32_t video = -1, audio = -1;
  if (!Groups(SavedPath[heard].InputID, heard, &video, &audio)) {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Bad Input\n");
    VDL_ASSERT_TEXT("VDL_Comm_GetAudioGrpID", "0");
    return -1;
  }
  return audio;
}

}  // extern "C"

namespace vdl {

void ResetCommon() {
  SavedPath[0] = SavedPath[1] = kNoPath;
  vdl::StoreSavedSignal(0, kNoSignal.VideoFormat, kNoSignal.RefreshRate);
  vdl::StoreSavedSignal(1, kNoSignal.VideoFormat, kNoSignal.RefreshRate);
}

}  // namespace vdl
