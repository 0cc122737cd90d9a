// The main window's picture settings: picture mode, colour, colour temperature and the picture
// adjustments applied through the display layer.
//
// The UI data sets call these on the main thread; the background thread and the power service may
// call the backlight and energy-saving ones. The adjusted levels of each window are kept under one
// mutex, held across the display layer's read and write so that two adjustments never interleave
// (the display layer never calls back into the application). Choices that must survive a restart
// go to the user settings (APP_CFG_*).
#include <algorithm>
#include <cstdint>
#include <mutex>

#include "APP_background.h"
#include "APP_config.h"
#include "APP_video.h"
#include "InOut.h"
#include "Utility.h"
#include "VDL.h"
#include "VDLVideo.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"

namespace {

constexpr int kWindows = 2;

// ---- the display layer's picture commands (typed parameter 16: window, item, value)
constexpr uint32_t kParamPictureCommand = 16;
constexpr uint32_t kCmdNoiseReduction = 1;
constexpr uint32_t kCmdAPL = 6;
constexpr uint32_t kCmdDCI = 7;
constexpr uint32_t kCmdACR = 8;
constexpr uint32_t kCmdMPEGNR = 20;
constexpr uint32_t kCmdMovieMode = 22;
constexpr uint32_t kCmdBacklight = 24;
constexpr uint32_t kCmdDynamicBacklight = 45;

// Backlight in power saving: 65 percent of the level.
constexpr int64_t kPowerSavingPercent = 65;

// Slots of the display layer's tables used here.
constexpr int kPMResetCustomSlot = 25;   // picture-mode table: reset the custom mode's data (window)
constexpr int kMiscSaveEnergySlot = 18;  // video misc table: energy saving (on)
constexpr int kGpioTconSlot = 11;        // board GPIO table: panel timing controller (on)
constexpr unsigned kEnergyStepMs = 50;   // between the panel's power steps

bool ValidWindow(int window) { return window >= 0 && window < kWindows; }

int Clamp100(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, 0, 100)); }

VDL_RESULT PictureCommand(int window, uint32_t item, int32_t value) {
  VDLParam param = {};
  param.ParamType = kParamPictureCommand;
  param.Body.Words[0] = window;
  param.Body.Words[1] = static_cast<int32_t>(item);
  param.Body.Words[2] = value;
  return VDL_EXT_SetParameter(&param);
}

VDL_RESULT ReadPictureCommand(int window, uint32_t item, int32_t* value) {
  VDLParam param = {};
  param.ParamType = kParamPictureCommand;
  param.Body.Words[0] = window;
  param.Body.Words[1] = static_cast<int32_t>(item);
  const VDL_RESULT result = VDL_EXT_GetParameter(&param);
  if (result == VDL_OK) *value = param.Body.Words[2];
  return result;
}

int Result(VDL_RESULT result) { return result == VDL_OK ? 0 : -1; }

// A picture command's value into *out for a getter named `routine`.
int CommandOut(int window, uint32_t item, int32_t* out, const char* routine) {
  if (!out) {
    APP_ASSERT_PRINT_IN(routine, "pValue");
    return -1;
  }
  return Result(ReadPictureCommand(window, item, out));
}

// ---- picture levels: brightness, contrast, saturation, sharpness, hue
enum Level { kBrightness, kContrast, kSaturation, kSharpness, kHue, kLevels };

struct LevelOps {
  VDL_RESULT (*get)(uint32_t window, uint32_t* value);
  VDL_RESULT (*set)(uint32_t window, uint32_t value);
};
constexpr LevelOps kLevelOps[kLevels] = {
    {VDL_Ext_Disp_GetBrightness, VDL_Ext_Disp_SetBrightness},
    {VDL_Ext_Disp_GetContrast, VDL_Ext_Disp_SetContrast},
    {VDL_Ext_Disp_GetSaturation, VDL_Ext_Disp_SetSaturation},
    {VDL_Ext_Disp_GetSharpness, VDL_Ext_Disp_SetSharpness},
    {VDL_Ext_Disp_GetHue, VDL_Ext_Disp_SetHue},
};

std::mutex g_level_mutex;
// The last level each window's adjustment read or wrote; -1 before the first.
int32_t g_levels[kWindows][kLevels] = {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}};

int GetLevel(Level level, int window, int32_t* out) {
  if (!out) {
    APP_ASSERT_PRINT("pReturnValue");
    return -1;
  }
  if (!ValidWindow(window)) {
    APP_ASSERT_PRINT("WinType < 2");
    return -1;
  }
  uint32_t value = 0;
  const VDL_RESULT result = kLevelOps[level].get(static_cast<uint32_t>(window), &value);
  if (result == VDL_OK) *out = Clamp100(value);
  return static_cast<int>(result);
}

int SetLevel(Level level, int window, int32_t value) {
  if (!ValidWindow(window)) {
    APP_ASSERT_PRINT("WinType < 2");
    return -1;
  }
  return Result(kLevelOps[level].set(static_cast<uint32_t>(window), static_cast<uint32_t>(value)));
}

// Step 2 writes *value as it stands; any other step reads the level and, unless it is 0, moves
// it by the step within 0..100.
constexpr int kStepWriteAsIs = 2;

int AdjustLevel(Level level, int window, int step, int32_t* value) {
  if (!value) {
    APP_ASSERT_PRINT("pValue");
    return -1;
  }
  if (!ValidWindow(window)) {
    APP_ASSERT_PRINT("WinType < 2");
    return -1;
  }
  const LevelOps& ops = kLevelOps[level];
  const auto win = static_cast<uint32_t>(window);
  std::lock_guard<std::mutex> lock(g_level_mutex);
  int32_t& stored = g_levels[window][level];
  VDL_RESULT result;
  if (step == kStepWriteAsIs) {
    stored = *value;
    result = ops.set(win, static_cast<uint32_t>(stored));
  } else {
    uint32_t current = 0;
    result = ops.get(win, &current);
    stored = static_cast<int32_t>(current);
    if (step != 0) {
      stored = Clamp100(static_cast<int64_t>(stored) + step);
      result = ops.set(win, static_cast<uint32_t>(stored));
    }
  }
  *value = stored;
  return Result(result);
}

// ---- PC and component geometry of the main window
struct GeometryOps {
  VDL_RESULT (*get)(uint32_t* value);
  VDL_RESULT (*set)(uint32_t value);
  bool needs_good_signal;  // horizontal position and clock follow the signal's timing
  bool clamp_report;       // the horizontal size reports what the display layer holds
};
constexpr GeometryOps kPhase = {VDL_Ext_Disp_GetPhase, VDL_Ext_Disp_SetPhase, false, true};
constexpr GeometryOps kVPosition = {VDL_Ext_Disp_GetVPosition, VDL_Ext_Disp_SetVPosition, false, true};
constexpr GeometryOps kVSize = {VDL_Ext_Disp_GetVSize, VDL_Ext_Disp_SetVSize, false, true};
constexpr GeometryOps kHPosition = {VDL_Ext_Disp_GetHPosition, VDL_Ext_Disp_SetHPosition, true, true};
constexpr GeometryOps kClock = {VDL_Ext_Disp_GetVGAClock, VDL_Ext_Disp_SetVGAClock, true, true};
constexpr GeometryOps kHSize = {VDL_Ext_Disp_GetHSize, VDL_Ext_Disp_SetHSize, false, false};

// The PC inputs (451 to 454) and the component inputs (401 to 404) have a geometry.
bool HasGeometry(uint32_t source) { return (source >= 451 && source <= 454) || (source >= 401 && source <= 404); }

int AdjustGeometry(const GeometryOps& ops, int32_t step, int32_t* value) {
  if (!value) {
    APP_ASSERT_PRINT("pValue");
    return -1;
  }
  if (!HasGeometry(Corv_Ttk_Input_GetCurSrcID(0)) || (ops.needs_good_signal && !APP_BG_SignalIsGOOD(0))) {
    *value = 0;
    return 0;
  }
  uint32_t current = 0;
  VDL_RESULT result = ops.get(&current);
  int64_t adjusted = static_cast<int32_t>(current);
  if (result == VDL_OK && step != 0) {
    adjusted = Clamp100(adjusted + step);
    result = ops.set(static_cast<uint32_t>(adjusted));
  }
  *value = ops.clamp_report ? Clamp100(adjusted) : static_cast<int32_t>(adjusted);
  return Result(result);
}

// ---- backlight
int ApplyBacklight(int window, int32_t level) {
  int64_t sent = level;
  if (APP_CFG_GetPowerConsumption() != 0) sent = sent * kPowerSavingPercent / 100;
  return Result(PictureCommand(window, kCmdBacklight, static_cast<int32_t>(sent)));
}

// A stored setting into *out for a getter named `routine`.
int StoredOut(int (*read)(int32_t*), int32_t* out, const char* name, const char* routine) {
  if (!out) {
    APP_ASSERT_PRINT_IN(routine, name);
    return -1;
  }
  return read(out);
}

VDL_RESULT CallSlot(VDLSlot slot, uintptr_t a) { return slot ? slot(a, 0, 0, 0, 0) : VDL_FAILED; }

}  // namespace

extern "C" {

// ---------------------------------------------------------------- picture levels
int APP_Video_GetBrightness(int window, int32_t* out) { return GetLevel(kBrightness, window, out); }
int APP_Video_SetBrightness(int window, int32_t value) { return SetLevel(kBrightness, window, value); }
int APP_Video_AdjustBrightness(int window, int step, int32_t* out) {
  return AdjustLevel(kBrightness, window, step, out);
}
int APP_Video_GetContrast(int window, int32_t* out) { return GetLevel(kContrast, window, out); }
int APP_Video_SetContrast(int window, int32_t value) { return SetLevel(kContrast, window, value); }
int APP_Video_AdjustContrast(int window, int step, int32_t* out) { return AdjustLevel(kContrast, window, step, out); }
int APP_Video_GetSaturation(int window, int32_t* out) { return GetLevel(kSaturation, window, out); }
int APP_Video_SetSaturation(int window, int32_t value) { return SetLevel(kSaturation, window, value); }
int APP_Video_AdjustSaturation(int window, int step, int32_t* out) {
  return AdjustLevel(kSaturation, window, step, out);
}
int APP_Video_GetSharpness(int window, int32_t* out) { return GetLevel(kSharpness, window, out); }
int APP_Video_SetSharpness(int window, int32_t value) { return SetLevel(kSharpness, window, value); }
int APP_Video_AdjustSharpness(int window, int step, int32_t* out) { return AdjustLevel(kSharpness, window, step, out); }
int APP_Video_GetHue(int window, int32_t* out) { return GetLevel(kHue, window, out); }
int APP_Video_SetHue(int window, int32_t value) { return SetLevel(kHue, window, value); }
int APP_Video_AdjustHue(int window, int step, int32_t* out) { return AdjustLevel(kHue, window, step, out); }

// ---------------------------------------------------------------- backlight
// A failed display-layer write is reported (-1), so a caller never takes a dark panel for done.
int APP_Video_AdjustBacklight(int window, int32_t level) { return ApplyBacklight(window, level); }

int APP_Video_SetBacklight(int window, int32_t level) {
  const int result = ApplyBacklight(window, level);
  APP_CFG_SetVideoBacklight(level);
  return result;
}

int APP_Video_GetBacklight(int32_t* out) { return StoredOut(APP_CFG_GetVideoBacklight, out, "Value", __func__); }

int APP_Video_SetDynamicBacklight(int32_t on) {
  const int result = Result(PictureCommand(0, kCmdDynamicBacklight, on));
  APP_CFG_SetDynamicBacklight(static_cast<uint32_t>(on));
  int32_t level = 0;
  if (APP_CFG_GetVideoBacklight(&level) == 0) ApplyBacklight(0, level);
  return result;
}

int APP_Video_GetDynamicBacklight(int32_t* out) {
  return StoredOut(APP_CFG_GetDynamicBacklight, out, "Value", __func__);
}

int APP_SetVideoStandardBacklight(int window, int32_t level) {
  if (level == 0) {
    APP_ASSERT_PRINT("value");
    return -1;
  }
  const int result = ApplyBacklight(window, level);
  APP_CFG_SetVideoStandardBacklight(level);
  return result;
}

int APP_SetVideoDynimicBacklight(int window, int32_t level) {
  if (level == 0) {
    APP_ASSERT_PRINT("value");
    return -1;
  }
  const int result = ApplyBacklight(window, level);
  APP_CFG_SetVideoDynimicBacklight(level);
  return result;
}

int APP_GetVideoStandardBacklight(int32_t* out) {
  return StoredOut(APP_CFG_GetVideoStandardBacklight, out, "value", __func__);
}
int APP_GetVideoDynimicBacklight(int32_t* out) {
  return StoredOut(APP_CFG_GetVideoDynimicBacklight, out, "value", __func__);
}

// ---------------------------------------------------------------- other picture items
int APP_Video_SetNoiseReduction(int32_t level) {
  const int result = Result(PictureCommand(0, kCmdNoiseReduction, level));
  APP_CFG_SetNoiseReduction(static_cast<uint32_t>(level));
  return result;
}

int APP_Video_GetNoiseReduction(int32_t* out) { return CommandOut(0, kCmdNoiseReduction, out, __func__); }

int APP_Video_SetMPEGNR(int32_t level) { return Result(PictureCommand(0, kCmdMPEGNR, level)); }

int APP_Video_SetDCI(int32_t level) {
  const int result = Result(PictureCommand(0, kCmdDCI, level * 10));
  APP_CFG_SetDCI(static_cast<uint32_t>(level));
  return result;
}

int APP_Video_GetDCI(int32_t* out) { return StoredOut(APP_CFG_GetDCI, out, "pValue", __func__); }

int APP_Video_SetDCIDynamicEnable(int, int) { return 0; }

int APP_Video_SetMovieMode(int32_t mode) {
  const int result = Result(PictureCommand(0, kCmdMovieMode, mode));
  APP_CFG_SetCinemaMode(static_cast<uint32_t>(mode));
  return result;
}

int APP_Video_GetMovieMode(int32_t* out) { return StoredOut(APP_CFG_GetCinemaMode, out, "pValue", __func__); }

int APP_Video_SetColorTemp(int32_t code) { return Result(VDL_Ext_Disp_SetColorTemp(static_cast<uint32_t>(code))); }

int APP_Video_GetColorTemp(int32_t* code) {
  if (!code) {
    APP_ASSERT_PRINT("pValue");
    return -1;
  }
  uint32_t value = 0;
  const VDL_RESULT result = VDL_Ext_Disp_GetColorTemp(&value);
  if (result == VDL_OK) *code = static_cast<int32_t>(value);
  return Result(result);
}

int APP_Video_SetPictureMode(int window, int32_t mode) {
  uint32_t current = 0;
  VDL_RESULT result = VDL_Ext_Disp_GetPictureMode(static_cast<uint32_t>(window), &current);
  if (result != VDL_OK || current != static_cast<uint32_t>(mode))
    result = VDL_Ext_Disp_SetPictureMode(static_cast<uint32_t>(window), static_cast<uint32_t>(mode));
  APP_CFG_SetExbibionGuiderEnable(0);
  return Result(result);
}

int APP_Video_GetPictureMode(int window, int32_t* mode) {
  if (!mode) {
    APP_ASSERT_PRINT("pValue");
    return -1;
  }
  uint32_t value = 0;
  const VDL_RESULT result = VDL_Ext_Disp_GetPictureMode(static_cast<uint32_t>(window), &value);
  if (result == VDL_OK) *mode = static_cast<int32_t>(value);
  return Result(result);
}

int APP_Video_ResetCustomData(int window) {
  CallSlot(VDLVideoPM.Slot[kPMResetCustomSlot - 5], static_cast<uintptr_t>(window));
  return 0;
}

int APP_Video_GetAPL(int window, int32_t* out) { return CommandOut(window, kCmdAPL, out, __func__); }
int APP_Video_GetACR(int window, int32_t* out) { return CommandOut(window, kCmdACR, out, __func__); }

// ---------------------------------------------------------------- energy saving and the panel
int APP_Video_SetSaveEnergy(int32_t on) {
  APP_TRACE(1, "Save energy: %d\n", on);
  if (on) {
    InOut_Ioctl(IOCTL_MCU_BACKLIGHT_OFF, nullptr);
    Corv_Util_Delay(kEnergyStepMs);
    CallSlot(VDLGPIO.Slot[kGpioTconSlot], 1);
    Corv_Util_Delay(kEnergyStepMs);
    APP_Video_SetLVDS(0);
  }
  return Result(CallSlot(VDLVideoMisc.Slot[kMiscSaveEnergySlot - 5], static_cast<uintptr_t>(on != 0)));
}

int APP_Video_SetLVDS(int32_t on) {
  const VDLRoutine_t* vdl = pVDL;
  if (!vdl || !vdl->Video) return -1;
  return Result(CallSlot(vdl->Video->SetLVDS, static_cast<uintptr_t>(on)));
}

int APP_Video_SetAVOutVideoEnable(int32_t) { return 0; }

// ---------------------------------------------------------------- PC and component geometry
int APP_Video_AdjustPhase(int32_t step, int32_t* out) { return AdjustGeometry(kPhase, step, out); }
int APP_Video_AdjustVPosition(int32_t step, int32_t* out) { return AdjustGeometry(kVPosition, step, out); }
int APP_Video_AdjustVSize(int32_t step, int32_t* out) { return AdjustGeometry(kVSize, step, out); }
int APP_Video_AdjustHPosition(int32_t step, int32_t* out) { return AdjustGeometry(kHPosition, step, out); }
int APP_Video_AdjustClock(int32_t step, int32_t* out) { return AdjustGeometry(kClock, step, out); }
int APP_Video_AdjustHSize(int32_t step, int32_t* out) { return AdjustGeometry(kHSize, step, out); }

int APP_Video_SetVGAAutoSync(void) {
  Corv_Ttk_Disp_SetVGAAutoSync();
  return 0;
}

int APP_Video_SetVGADefault(void) {
  VDL_Ext_Disp_SetVGADefault();
  return 0;
}

}  // extern "C"
