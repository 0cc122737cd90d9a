// Picture and audio calibration of the factory menu: white balance, the panel's white-balance and
// min/max tables, the ADC calibration of the component and PC inputs, the value curves, the
// picture-mode and sound-mode data, the backlight PWM lower limit, spread spectrum and the audio
// prescales.
//
// Most values live in the display layer, which keeps and saves its own tables; this module forwards
// them. The factory record keeps the ADC entries, the prescales, the spread-spectrum fields and the
// panel record's two table indexes (fac::Edit under the store's lock, APP_FAC_SaveInfo to store).
// No lock is held across a call into the display layer or the picture module.
#include <cstring>

#include "APP_audio.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_video.h"
#include "VDL.h"
#include "VDLVideo.h"
#include "app_assert.h"
#include "app_trace.h"
#include "factory_internal.h"

namespace {

constexpr uint32_t kMainWindow = 0;
// The display layer's word for "the main window's video group" in curve and picture-mode records.
constexpr int32_t kMainWindowGroup = 8;
constexpr uint32_t kDefaultsFactory = 3;  // set-default mode of a factory reset
constexpr int32_t kPWMLowerLimitItem = 46;
constexpr int kCurvePoints = 5;
constexpr int kPictureItems = 5;  // contrast, brightness, saturation, hue, sharpness

// White-balance fields of the display layer: gains 0-2, offsets 3-5.
enum WBField : uint32_t { kRGain, kGGain, kBGain, kROffset, kGOffset, kBOffset };

// Audio channels of the prescale record.
constexpr int32_t kPrescaleADC = 0;
constexpr int32_t kPrescaleDemod = 1;
constexpr int32_t kPrescaleI2SALow = 4;
constexpr int32_t kPrescaleI2SAHigh = 5;

int Result(VDL_RESULT result) { return result == VDL_OK ? 0 : -1; }

int NullArgument(const char* routine, const char* name) {
  APP_ASSERT_PRINT_IN(routine, name);
  return -1;
}

// ---------------------------------------------------------------- white balance

int SetWB(WBField field, int32_t value) {
  WB_SetValue(field, value);
  return 0;
}

int GetWB(const char* routine, WBField field, int32_t* out) {
  if (!out) return NullArgument(routine, "pValue");
  return Result(WB_GetValue(field, out));
}

// Stores a panel-record index (0 white balance, 1 min/max) and saves, only when it differs.
void StorePanelIndex(int which, int32_t index) {
  bool changed = false;
  fac::Edit([&](FacInfo&, uint8_t panel[APP_FAC_PANEL_RECORD_SIZE]) {
    const uint8_t value = static_cast<uint8_t>(index);
    if (panel[which] != value) {
      panel[which] = value;
      changed = true;
    }
  });
  if (changed) APP_FAC_SaveInfo();
}

int GetPanelIndex(const char* routine, int which, int32_t* out) {
  if (!out) return NullArgument(routine, "pValue");
  uint8_t index[APP_FAC_PANEL_RECORD_SIZE];
  APP_FAC_GetPanelWBIndex(&index[0], &index[1]);
  *out = index[which];
  return 0;
}

// ---------------------------------------------------------------- ADC calibration

int CalibType() {
  switch (VDL_Ext_GetVideoGrpID(kMainWindow)) {
    case 3: return 0;  // PC
    case 4: return 1;  // component
    default: return 2;
  }
}

FacADCCalib EntryOf(int type) {
  FacADCCalib entry{};
  fac::Edit([&](FacInfo& info, uint8_t*) { entry = info.ADCCalib[type]; });
  return entry;
}

void StoreEntry(int type, const VDLCalib& c) {
  fac::Edit([&](FacInfo& info, uint8_t*) {
    FacADCCalib& e = info.ADCCalib[type];
    e.RGain = c.RGain;
    e.GGain = c.GGain;
    e.BGain = c.BGain;
    e.Reserved = 0;
    e.ROffset = c.ROffset;
    e.GOffset = c.GOffset;
    e.BOffset = c.BOffset;
  });
}

// Hands the entry of the current input's type to the display layer (which applies it for the
// component and PC inputs only).
int ApplyEntry(int type) {
  const FacADCCalib e = EntryOf(type);
  const VDLCalib c = {e.RGain, e.GGain, e.BGain, e.ROffset, e.GOffset, e.BOffset};
  return Result(VideoExt_SetADCCalib(&c));
}

// Changes one field of the current entry and applies the entry.
template <typename Field>
int TrimEntry(Field FacADCCalib::*field, int32_t value) {
  const int type = CalibType();
  fac::Edit([&](FacInfo& info, uint8_t*) { info.ADCCalib[type].*field = static_cast<Field>(value); });
  ApplyEntry(type);
  return 0;
}

template <typename Field>
int GetEntryField(const char* routine, Field FacADCCalib::*field, int32_t* out) {
  if (!out) return NullArgument(routine, "pValue");
  *out = EntryOf(CalibType()).*field;
  return 0;
}

// ---------------------------------------------------------------- value curves

// The curve record: parameter id, the group word (not for the volume curve), five points.
VDLParam CurveRecord(VDLParamType id) {
  VDLParam param;
  std::memset(&param, 0, sizeof param);
  param.ParamType = id;
  if (id != _PARA_VOLUME_DATA_) param.Body.Words[0] = kMainWindowGroup;
  return param;
}

int CurveFirst(VDLParamType id) { return id == _PARA_VOLUME_DATA_ ? 0 : 1; }

int SetCurve(const char* routine, VDLParamType id, const int32_t* values) {
  if (!values) return NullArgument(routine, "pData");
  VDLParam param = CurveRecord(id);
  std::memcpy(&param.Body.Words[CurveFirst(id)], values, kCurvePoints * sizeof *values);
  return Result(VDL_EXT_SetParameter(&param));
}

// The points are copied out also when the display layer refused (the record's zeros then).
int GetCurve(const char* routine, VDLParamType id, int32_t* values) {
  if (!values) return NullArgument(routine, "pData");
  VDLParam param = CurveRecord(id);
  const VDL_RESULT result = VDL_EXT_GetParameter(&param);
  std::memcpy(values, &param.Body.Words[CurveFirst(id)], kCurvePoints * sizeof *values);
  return Result(result);
}

// ---------------------------------------------------------------- picture-mode and sound-mode data

// The picture-mode record of `mode`, zero-filled: the word the display layer leaves unused stays 0.
VDLParam PictureModeRecord(int32_t mode) {
  VDLParam param;
  std::memset(&param, 0, sizeof param);
  param.ParamType = _PARA_PM_MENU_DATA_;
  param.Body.PM.Window = kMainWindow;
  param.Body.PM.VideoGroup = kMainWindowGroup;
  param.Body.PM.PictureMode = static_cast<uint32_t>(mode);
  return param;
}

bool IsPictureItem(int32_t item) { return item >= 0 && item < kPictureItems; }

int ApplyPictureItem(int32_t item, int32_t value) {
  switch (item) {
    case 0: return APP_Video_SetContrast(kMainWindow, value);
    case 1: return APP_Video_SetBrightness(kMainWindow, value);
    case 2: return APP_Video_SetSaturation(kMainWindow, value);
    case 3: return APP_Video_SetHue(kMainWindow, value);
    default: return APP_Video_SetSharpness(kMainWindow, value);
  }
}

VDLParam SoundModeRecord(const int32_t* record) {
  VDLParam param;
  std::memset(&param, 0, sizeof param);
  param.ParamType = _PARA_AUDIOMODE_DATA_;
  param.Body.Words[0] = record[0];
  param.Body.Words[1] = record[1];
  return param;
}

// ---------------------------------------------------------------- prescales

VDL_RESULT SendPrescale(int32_t channel, int32_t value) {
  VDLParam param;
  std::memset(&param, 0, sizeof param);
  param.ParamType = _PARA_PRESCALE_SETTING_;
  param.Body.Words[0] = channel;
  param.Body.Words[1] = value;
  return VDL_EXT_SetParameter(&param);
}

// A prescale of 0 would silence the input path: it is refused before anything is stored, so the
// stored value (and the start-up's re-application of it) stays the last good one.
int SetPrescale(const char* routine, uint32_t FacInfo::*field, int32_t value, int32_t channel, int32_t second) {
  if (value == 0) return NullArgument(routine, "data");
  fac::Edit([&](FacInfo& info, uint8_t*) { info.*field = static_cast<uint32_t>(value); });
  VDL_RESULT result = SendPrescale(channel, value);
  if (second >= 0) result = SendPrescale(second, value);
  APP_FAC_SaveInfo();
  return Result(result);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- white balance

int APP_FAC_SetRGain(int32_t value) { return SetWB(kRGain, value); }
int APP_FAC_SetGGain(int32_t value) { return SetWB(kGGain, value); }
int APP_FAC_SetBGain(int32_t value) { return SetWB(kBGain, value); }
int APP_FAC_SetROffset(int32_t value) { return SetWB(kROffset, value); }
int APP_FAC_SetGOffset(int32_t value) { return SetWB(kGOffset, value); }
int APP_FAC_SetBOffset(int32_t value) { return SetWB(kBOffset, value); }
int APP_FAC_GetRGain(int32_t* out) { return GetWB(__func__, kRGain, out); }
int APP_FAC_GetGGain(int32_t* out) { return GetWB(__func__, kGGain, out); }
int APP_FAC_GetBGain(int32_t* out) { return GetWB(__func__, kBGain, out); }
int APP_FAC_GetROffset(int32_t* out) { return GetWB(__func__, kROffset, out); }
int APP_FAC_GetGOffset(int32_t* out) { return GetWB(__func__, kGOffset, out); }
int APP_FAC_GetBOffset(int32_t* out) { return GetWB(__func__, kBOffset, out); }

// ---------------------------------------------------------------- panel tables

int APP_FAC_GetWBIndex(int32_t* out) { return GetPanelIndex(__func__, 0, out); }
int APP_FAC_GetVideoMinMaxIndex(int32_t* out) { return GetPanelIndex(__func__, 1, out); }

// The table is selected again even when the index is held: the display layer rebuilds its white
// balance from it, and the colour temperature in use is applied over the rebuilt table.
int APP_FAC_SetWBIndex(int32_t index) {
  StorePanelIndex(0, index);
  WB_SetPanel(static_cast<uint32_t>(index));
  int32_t temperature = 0;
  if (APP_Video_GetColorTemp(&temperature) == 0) APP_Video_SetColorTemp(temperature);
  return 0;
}

int APP_FAC_SetVideoMinMaxIndex(int32_t index) {
  StorePanelIndex(1, index);
  VideoMinMax_SetPanel(static_cast<uint32_t>(index));
  VideoMinMax_SelectRange(kMainWindow);
  return 0;
}

// ---------------------------------------------------------------- ADC calibration

int APP_FAC_GetADCCalibType(void) { return CalibType(); }

int APP_FAC_InitADCCalibValue(void) {
  for (int type = 2; type >= 0; type--) {
    VDLCalib c = {};
    VideoExt_GetDefaultCalib(static_cast<uint32_t>(type), &c);
    StoreEntry(type, c);
  }
  return 0;
}

// Digital and HDMI sources do not pass the ADC: their entry is left alone.
int APP_FAC_LoadADCCalibValue(void) {
  if (APP_Win_IsDTV(kMainWindow) || APP_Win_IsHDMI(kMainWindow)) return 0;
  return ApplyEntry(CalibType());
}

int APP_FAC_StartADCCalib(void) {
  const int type = CalibType();
  VideoExt_CalibTune();
  VDLCalib c;
  std::memset(&c, 0, sizeof c);
  VideoExt_GetADCCalib(&c);
  StoreEntry(type, c);
  APP_FAC_SaveInfo();
  APP_TRACE(1, " ADC %x %x \n", c.RGain, c.ROffset);
  APP_TRACE(1, " ADC %x %x \n", c.GGain, c.GOffset);
  APP_TRACE(1, " ADC %x %x \n", c.BGain, c.BOffset);
  return 0;
}

int APP_FAC_SetADCCalibRGain(int32_t value) { return TrimEntry(&FacADCCalib::RGain, value); }
int APP_FAC_SetADCCalibGGain(int32_t value) { return TrimEntry(&FacADCCalib::GGain, value); }
int APP_FAC_SetADCCalibBGain(int32_t value) { return TrimEntry(&FacADCCalib::BGain, value); }
int APP_FAC_SetADCCalibROffset(int32_t value) { return TrimEntry(&FacADCCalib::ROffset, value); }
int APP_FAC_SetADCCalibGOffset(int32_t value) { return TrimEntry(&FacADCCalib::GOffset, value); }
int APP_FAC_SetADCCalibBOffset(int32_t value) { return TrimEntry(&FacADCCalib::BOffset, value); }
int APP_FAC_GetADCCalibRGain(int32_t* out) { return GetEntryField(__func__, &FacADCCalib::RGain, out); }
int APP_FAC_GetADCCalibGGain(int32_t* out) { return GetEntryField(__func__, &FacADCCalib::GGain, out); }
int APP_FAC_GetADCCalibBGain(int32_t* out) { return GetEntryField(__func__, &FacADCCalib::BGain, out); }
int APP_FAC_GetADCCalibROffset(int32_t* out) { return GetEntryField(__func__, &FacADCCalib::ROffset, out); }
int APP_FAC_GetADCCalibGOffset(int32_t* out) { return GetEntryField(__func__, &FacADCCalib::GOffset, out); }
int APP_FAC_GetADCCalibBOffset(int32_t* out) { return GetEntryField(__func__, &FacADCCalib::BOffset, out); }

// ---------------------------------------------------------------- value curves

int APP_FAC_SetHueData(int32_t* values) { return SetCurve(__func__, _PARA_HUE_MIN_MAX_, values); }
int APP_FAC_GetHueData(int32_t* values) { return GetCurve(__func__, _PARA_HUE_MIN_MAX_, values); }
int APP_FAC_SetSharpnessData(int32_t* values) { return SetCurve(__func__, _PARA_SHARPNESS_MIN_MAX_, values); }
int APP_FAC_GetSharpnessData(int32_t* values) { return GetCurve(__func__, _PARA_SHARPNESS_MIN_MAX_, values); }
int APP_FAC_SetColorData(int32_t* values) { return SetCurve(__func__, _PARA_SATURATION_MIN_MAX_, values); }
int APP_FAC_GetColorData(int32_t* values) { return GetCurve(__func__, _PARA_SATURATION_MIN_MAX_, values); }
int APP_FAC_SetBrightnessData(int32_t* values) { return SetCurve(__func__, _PARA_BRIGHTNESS_MIN_MAX_, values); }
int APP_FAC_GetBrightnessData(int32_t* values) { return GetCurve(__func__, _PARA_BRIGHTNESS_MIN_MAX_, values); }
int APP_FAC_SetContrastData(int32_t* values) { return SetCurve(__func__, _PARA_CONTRAST_MIN_MAX_, values); }
int APP_FAC_GetContrastData(int32_t* values) { return GetCurve(__func__, _PARA_CONTRAST_MIN_MAX_, values); }
int APP_FAC_SetBacklightData(int32_t* values) { return SetCurve(__func__, _PARA_BACKLIGHT_MIN_MAX_, values); }
int APP_FAC_GetBacklightData(int32_t* values) { return GetCurve(__func__, _PARA_BACKLIGHT_MIN_MAX_, values); }
int APP_FAC_SetVolumeData(int32_t* values) { return SetCurve(__func__, _PARA_VOLUME_DATA_, values); }
int APP_FAC_GetVolumeData(int32_t* values) { return GetCurve(__func__, _PARA_VOLUME_DATA_, values); }

// ---------------------------------------------------------------- picture-mode and sound-mode data

int APP_FAC_GetPMData(int32_t* record) {
  if (!record) return NullArgument(__func__, "pData");
  VDLParam param = PictureModeRecord(record[0]);
  const VDL_RESULT result = VDL_EXT_GetParameter(&param);
  if (result == VDL_OK && IsPictureItem(record[1])) record[2] = param.Body.PM.Values[record[1]];
  return Result(result);
}

// The record is written back only as it was read: a failed read leaves the mode's other four values
// alone instead of overwriting them with zeros.
int APP_FAC_SetPMData(int32_t* record) {
  if (!record) return NullArgument(__func__, "pData");
  const int32_t item = record[1];
  const int32_t value = record[2];
  VDLParam param = PictureModeRecord(record[0]);
  VDL_RESULT result = VDL_EXT_GetParameter(&param);
  if (result != VDL_OK) {
    APP_TRACE(-1, "picture mode %d: its data could not be read, nothing written\n", record[0]);
    return -1;
  }
  if (!IsPictureItem(item)) return 0;
  param.Body.PM.Values[item] = static_cast<uint16_t>(value);
  result = VDL_EXT_SetParameter(&param);
  ApplyPictureItem(item, value);
  return Result(result);
}

int APP_FAC_GetAMData(int32_t* record) {
  if (!record) return NullArgument(__func__, "pData");
  VDLParam param = SoundModeRecord(record);
  const VDL_RESULT result = VDL_EXT_GetParameter(&param);
  if (result == VDL_OK) record[2] = param.Body.Words[2];
  return Result(result);
}

int APP_FAC_SetAMData(int32_t* record) {
  if (!record) return NullArgument(__func__, "pData");
  VDLParam param = SoundModeRecord(record);
  param.Body.Words[2] = record[2];
  const VDL_RESULT result = VDL_EXT_SetParameter(&param);
  APP_Audio_SetAudioMode(record[0]);
  return Result(result);
}

// ---------------------------------------------------------------- backlight, spread spectrum

int APP_FAC_SetPWMLowerLimit(int32_t value) {
  VDLParam param;
  std::memset(&param, 0, sizeof param);
  param.ParamType = _PARA_PICTURE_CMD_;
  param.Body.Words[0] = static_cast<int32_t>(kMainWindow);
  param.Body.Words[1] = kPWMLowerLimitItem;
  param.Body.Words[2] = value;
  VDL_EXT_SetParameter(&param);
  return 0;
}

int APP_FAC_SetSpreadValue(int32_t value) {
  const uint32_t on = value != 0 ? 1 : 0;
  VideoExt_SetSpread(on, static_cast<uint32_t>(value));
  fac::Edit([&](FacInfo& info, uint8_t*) {
    info.Spread = on;
    info.SpreadValue = static_cast<uint32_t>(value);
  });
  APP_FAC_SaveInfo();
  return 0;
}

int APP_FAC_SetSpread(int32_t on) {
  uint32_t level = 0;
  fac::Edit([&](FacInfo& info, uint8_t*) { level = info.SpreadValue; });
  VideoExt_SetSpread(static_cast<uint32_t>(on), level);
  fac::Edit([&](FacInfo& info, uint8_t*) { info.Spread = static_cast<uint32_t>(on); });
  APP_FAC_SaveInfo();
  return 0;
}

// ---------------------------------------------------------------- prescales

int APP_FAC_SetAudio_Prescale_ADC(int32_t value) {
  return SetPrescale(__func__, &FacInfo::PrescaleADC, value, kPrescaleADC, -1);
}
int APP_FAC_SetAudio_Prescale_DEMOD(int32_t value) {
  return SetPrescale(__func__, &FacInfo::PrescaleDEMOD, value, kPrescaleDemod, -1);
}
int APP_FAC_SetAudio_Prescale_I2SA_DIN(int32_t value) {
  return SetPrescale(__func__, &FacInfo::PrescaleI2SADIN, value, kPrescaleI2SALow, kPrescaleI2SAHigh);
}

// The headphone prescale and the over-modulation are kept for the start-up only.
int APP_FAC_SetAudio_Prescale_HeadPhone(int32_t value) {
  fac::Edit([&](FacInfo& info, uint8_t*) { info.PrescaleHeadPhone = static_cast<uint32_t>(value); });
  APP_FAC_SaveInfo();
  return 0;
}

int APP_FAC_SetAudio_OverModulation(int32_t value) {
  fac::Edit([&](FacInfo& info, uint8_t*) { info.OverModulation = static_cast<uint8_t>(value); });
  APP_FAC_SaveInfo();
  return 0;
}

// ---------------------------------------------------------------- display defaults

// Only a factory record made from defaults in this process resets the display layer: its tables
// then start over from the factory defaults, with the panel's own white-balance and min/max tables.
int APP_FAC_RestoreVDLDefault(void) {
  if (!APP_FAC_IsDefaultGenerated()) return 0;
  WB_SetDefault(kDefaultsFactory, 0, 0);
  APP_Video_SetColorTemp(1);
  VideoMinMax_SetDefault(kDefaultsFactory, 0, 0);
  VideoMisc_SetDefault(kDefaultsFactory, 0, 0);
  PM_SetDefault(kDefaultsFactory, 0, 0);
  SM_SetDefault(kDefaultsFactory, 0, 0);
  if (VDLAudioMisc.Head.SetDefault) VDLAudioMisc.Head.SetDefault(kDefaultsFactory, 0, 0);
  APP_FAC_InitADCCalibValue();
  uint8_t wb = 0, minmax = 0;
  APP_FAC_GetPanelWBIndex(&wb, &minmax);
  WB_SetPanel(wb);
  VideoMinMax_SetPanel(minmax);
  return 0;
}

}  // extern "C"
