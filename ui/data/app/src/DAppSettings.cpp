// The sound, picture and screen settings data sets over the application's audio and video services.
#include "DAppSettings.h"

#include "APP_audio.h"
#include "APP_video.h"
#include "VDL.h"
#include "app_neighbours.h"
#include "ui_trace.h"

namespace {

constexpr char kScreenSource[] = "CorvaneARIB/src/DAppScreen";

// The adjusters take a step and answer the value after it: step 0 only reads. A value is set by
// reading it and stepping by the difference.
using Adjuster = int (*)(int window, int32_t step, int32_t* out);
using ScreenAdjuster = int (*)(int32_t step, int32_t* out);

// Step 0 leaves the setting alone and brings its value back through `out`. The result stays 0 if
// the adjuster writes nothing.
int Read(Adjuster adjust) {
  int32_t value = 0;
  adjust(0, 0, &value);
  return value;
}

// Reaches an absolute value with one relative step: from 30 to 45 the step is 15, from 45 to 30 it
// is -15. The answer is dropped, so a caller that needs the value reached must read again.
void AdjustTo(Adjuster adjust, int value) {
  int32_t out = 0;
  adjust(0, value - Read(adjust), &out);
}

// The overload for adjusters without a window argument; the signature of the function passed in
// selects it.
int Read(ScreenAdjuster adjust) {
  int32_t value = 0;
  adjust(0, &value);
  return value;
}

void AdjustTo(ScreenAdjuster adjust, int value) {
  int32_t out = 0;
  adjust(value - Read(adjust), &out);
}

// Decides which output the volume fields act on; it is asked anew at each access, so plugging in
// changes the target at once.
bool HeadphoneIn() {
  int32_t in = 0;
  APP_GetHeadPhoneStauts(&in);
  return in != 0;
}

void UpdateSlot(peloxx::IDataSlot* slot) {
  if (slot) slot->Update();
}

// The screen geometry that the menu shows centred on 0: the application's value less 40.
constexpr int kGeometryOffset = 40;

// Null tells GetInteger and SetInteger that the field is no geometry. The phase is left out
// because the menu shows it without the offset of 40.
ScreenAdjuster GeometryAdjuster(int field) {
  switch (field) {
    case DScreen::kHPosition:
      return APP_Video_AdjustHPosition;
    case DScreen::kVPosition:
      return APP_Video_AdjustVPosition;
    case DScreen::kClock:
      return APP_Video_AdjustClock;
    case DScreen::kHZoom:
      return APP_Video_AdjustHSize;
    case DScreen::kVZoom:
      return APP_Video_AdjustVSize;
    default:
      return nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sound

DAppAudio::DAppAudio(peloxx::IDataSlot* slot) : DAudio(0, slot) {}

int DAppAudio::GetInteger(int, int field) {
  switch (field) {
    case kLSVolume:
    case kHPVolume: {
      int32_t volume = 0;
      // The plug and not the field picks the output, so both volume fields read the same number.
      VDL_Ext_Audio_GetVolume(HeadphoneIn() ? 1 : 0, &volume);
      return volume;
    }
    case kBalance:
      // The menu's balance is centred on 0: the application's 50 shows as 0 and its 20 as -30.
      return Read(APP_Audio_AdjustBalance) - 50;
    case kTreble:
      return Read(APP_Audio_AdjustTreble);
    case kBass:
      return Read(APP_Audio_AdjustTruBass);
    case kMute: {
      // In false power-off the application is not asked; the menu gets back what was last written
      // in that mode.
      if (APP_SYS_IsSystemInFalsePowerOffMode()) return falsePowerOffMute_;
      int32_t mute = 0;
      APP_Audio_GetUserMute(0, &mute);
      return mute;
    }
    case kSPDIF: {
      int32_t mode = 0;
      APP_Audio_GetDTVSPDIFMode(&mode);
      // Mode 3 is the menu's 1 and the rest read as 0; SetInteger writes 3 or 0 to match.
      return mode == 3 ? 1 : 0;
    }
    case kValueStep:
      // Each read puts the step back to 1, and SetInteger has no case for this field.
      valueStep_ = 1;
      return valueStep_;
    case kSurround: {
      int32_t surround = 0;
      APP_Audio_GetSurround(0, &surround);
      return surround;
    }
    case kAVC: {
      int32_t avc = 0;
      APP_Audio_GetAVC(0, &avc);
      return avc;
    }
    case kHPMute: {
      uint8_t mute = 0;
      APP_Audio_GetHeadPhoneUserMute(&mute);
      return mute;
    }
    case kAudioMode: {
      int32_t mode = 0;
      APP_Audio_GetAudioMode(&mode);
      return mode;
    }
    default:
      return 0;
  }
}

void DAppAudio::SetInteger(int, int field, int value) {
  switch (field) {
    case kLSVolume:
    case kHPVolume: {
      // Both fields act on the output in use; raising the volume lifts the user mute first.
      const Adjuster adjust = HeadphoneIn() ? APP_Audio_AdjustHpVolume : APP_Audio_AdjustVolume;
      // The current volume is needed twice: to tell whether the volume goes up, and to work out
      // the step.
      const int current = Read(adjust);
      int32_t mute = 0;
      APP_Audio_GetUserMute(0, &mute);
      // With the mute on, going from 20 to 25 lifts it; going to 15, or writing 20 again, leaves
      // it on.
      if (mute && value > current) APP_Audio_SetUserMute(0, 0);
      int32_t out = 0;
      adjust(0, value - current, &out);
      return;
    }
    case kBalance:
      AdjustTo(APP_Audio_AdjustBalance, value + 50);
      return;
    case kTreble:
      AdjustTo(APP_Audio_AdjustTreble, value);
      return;
    case kBass:
      AdjustTo(APP_Audio_AdjustTruBass, value);
      return;
    case kMute:
      if (APP_SYS_IsSystemInFalsePowerOffMode()) {
        // Kept in the member only: the application's user mute is not changed in this mode.
        falsePowerOffMute_ = value;
        return;
      }
      // Both 0 and 1 get the same mute, while GetInteger asks 0 alone.
      APP_Audio_SetUserMute(0, value & 0xff);
      APP_Audio_SetUserMute(1, value & 0xff);
      return;
    case kSPDIF:
      APP_Audio_SetDTVSPDIFMode(value == 1 ? 3 : 0);
      return;
    case kBeeper:
      // The written value is not used: each write passes 1 and then 0.
      APP_Audio_SetBeeper(1);
      APP_Audio_SetBeeper(0);
      return;
    case kSurround:
      APP_Audio_SetSurround(0, value);
      return;
    case kAVC:
      APP_Audio_SetAVC(0, value);
      return;
    case kHPMute:
      APP_Audio_SetHeadPhoneUserMute(static_cast<uint8_t>(value));
      return;
    case kAudioMode:
      // Values outside 0 to 2 become 3, and the slot is updated so that the menu shows the mode
      // now set.
      APP_Audio_SetAudioMode(value >= 0 && value <= 2 ? value : 3);
      UpdateSlot(GetSlot());
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// Picture

DAppVideo::DAppVideo(peloxx::IDataSlot* slot) : Listening(0, slot) {}

// The leading :: is needed to reach the file's helper, since the member of the same name hides it.
void DAppVideo::UpdateSlot() { ::UpdateSlot(GetSlot()); }

int DAppVideo::GetInteger(int, int field) {
  int32_t value = 0;
  switch (field) {
    case kPictureMode:
      // Menu codes 0 to 3 are the application's modes 1, 3, 2, 0.
      APP_Video_GetPictureMode(0, &value);
      switch (value) {
        case 0:
          return 3;
        case 1:
          return 0;
        case 2:
          return 2;
        case 3:
          return 1;
        default:
          return 0;
      }
    case kBrightness:
      APP_Video_GetBrightness(0, &value);
      return value;
    case kContrast:
      APP_Video_GetContrast(0, &value);
      return value;
    case kSaturation:
      APP_Video_GetSaturation(0, &value);
      return value;
    case kHue:
      APP_Video_GetHue(0, &value);
      return value;
    case kSharpness:
      APP_Video_GetSharpness(0, &value);
      return value;
    case kBacklight:
      APP_Video_GetBacklight(&value);
      // The menu counts in tens of the application's value, rounded down: 57 shows as 5.
      return value / 10;
    case kColorTemp:
      APP_Video_GetColorTemp(&value);
      return value == 0 || value == 2 ? value : 1;
    case kDCI:
      APP_Video_GetDCI(&value);
      return value;
    case kNR:
      APP_Video_GetNoiseReduction(&value);
      return value >= 1 && value <= 3 ? value : 0;
    case kCinema:
      APP_Video_GetMovieMode(&value);
      return value;
    case kValueStep:
      valueStep_ = 1;
      return valueStep_;
    case kDynamicBacklight:
      APP_Video_GetDynamicBacklight(&value);
      return value;
    case kFreeze: {
      uint8_t on = 0;
      APP_Video_GetFreeze(0, &on);
      return on;
    }
    default:
      return 0;
  }
}

// An unknown menu code leaves the colour temperature alone and selects mode 1. Code 2 gives
// temperature 2 and mode 2; code 3 gives temperature 1 and mode 0.
void DAppVideo::SetPictureMode(int value) {
  static const int kColourTemp[] = {1, 0, 2, 1};  // colour temperature per menu code
  static const int kMode[] = {1, 3, 2, 0};        // the application's mode per menu code
  const bool known = value >= 0 && value <= 3;
  if (known) SetInteger(0, kColorTemp, kColourTemp[value]);
  APP_Video_SetPictureMode(0, known ? kMode[value] : 1);
  int32_t level = 0;
  APP_Video_GetBacklight(&level);
  // The level is read after the mode was set, then written back. Codes 2 and 3 keep it exactly;
  // the others go through the menu's range, so 57 becomes 5 and is written as 50.
  if (value == 2 || value == 3)
    APP_Video_SetBacklight(0, level);
  else
    SetInteger(0, kBacklight, level / 10);
  UpdateSlot();
}

void DAppVideo::SetInteger(int, int field, int value) {
  switch (field) {
    case kPictureMode:
      SetPictureMode(value);
      return;
    case kBrightness:
      APP_Video_SetBrightness(0, value);
      return;
    case kContrast:
      APP_Video_SetContrast(0, value);
      return;
    case kSaturation:
      APP_Video_SetSaturation(0, value);
      return;
    case kHue:
      APP_Video_SetHue(0, value);
      return;
    case kSharpness:
      APP_Video_SetSharpness(0, value);
      return;
    case kBacklight:
      APP_Video_SetBacklight(0, value * 10);
      UpdateSlot();
      return;
    case kColorTemp:
      APP_Video_SetColorTemp(value == 0 || value == 2 ? value : 1);
      return;
    case kDCI:
      APP_Video_SetDCI(value);
      return;
    case kNR:
      APP_Video_SetNoiseReduction(value >= 1 && value <= 3 ? value : 0);
      return;
    case kCinema:
      APP_Video_SetMovieMode(value);
      return;
    case kDynamicBacklight:
      APP_Video_SetDynamicBacklight(value);
      return;
    case kFreeze:
      APP_Video_SetFreeze(0, static_cast<uint8_t>(value));
      return;
    default:
      return;
  }
}

// The three known events share the exit below; an unknown one returns 0 before `result` is
// touched.
int DAppVideo::OnEvent(unsigned int event, int* result) {
  int answer = 0;
  switch (event) {
    case 0xf000004b:
      answer = VideoFormat_IsPCMode() ? 1 : 0;
      break;
    case 0xf0000050:
      answer = APP_SYS_IsBMLFullScreen() ? 1 : 0;
      break;
    case 0xf0000033:
      answer = APP_VideoFormat_IsHueMode() ? 1 : 0;
      break;
    default:
      return 0;
  }
  if (result) *result = answer;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Screen

DAppScreen::DAppScreen(peloxx::IDataSlot* slot) : Listening(0, slot) {}

int DAppScreen::GetInteger(int, int field) {
  if (field == kScreenMode) {
    int32_t code = 0;
    APP_Video_GetAspectRatio(&code);
    // Remembered because the step events start from this code and a write applies it. A read
    // therefore replaces whatever code a step left here.
    aspectRatio_ = code;
    switch (code) {
      case 2:
        return 4;
      case 3:
        return 3;
      case 4:
        return 2;
      case 7:
      case 10:
        // Codes 7 and 10 share one menu code, so the menu code alone cannot be turned back into
        // the application's; aspectRatio_ keeps them apart.
        return 1;
      case 12:
        return 5;
      default:
        return 0;
    }
  }
  if (field == kPhase) return Read(APP_Video_AdjustPhase);
  // An application value of 50 shows as 10, and one of 30 as -10.
  if (ScreenAdjuster adjust = GeometryAdjuster(field)) return Read(adjust) - kGeometryOffset;
  return 0;
}

void DAppScreen::SetInteger(int, int field, int value) {
  if (field == kScreenMode) {
    // The menu steps the mode through the step events; a write applies the code they chose.
    APP_Video_SetAspectRatio(aspectRatio_);
    MSG_TRACE_NAMED(UI_TRACE_MODULE, 1, kScreenSource, "SetInteger", "\n APP_Video_SetAspectRatio %x\n", aspectRatio_);
    return;
  }
  if (field == kPhase) {
    AdjustTo(APP_Video_AdjustPhase, value);
    return;
  }
  // Adds back the 40 that GetInteger takes off; a field without an adjuster is ignored.
  if (ScreenAdjuster adjust = GeometryAdjuster(field)) AdjustTo(adjust, value + kGeometryOffset);
}

int DAppScreen::OnEvent(unsigned int event, int* result) {
  switch (event) {
    case 0xf000000f: {
      int32_t code = aspectRatio_;
      // The call takes the current code and replaces it with the next valid one. The result goes
      // to the APP_CFG setting here; APP_Video_SetAspectRatio gets it with the next write of
      // kScreenMode.
      APP_Video_GetNextValidAspectRatio(&code);
      aspectRatio_ = code;
      APP_CFG_SetAspectRatio(aspectRatio_);
      MSG_TRACE_NAMED(UI_TRACE_MODULE, 1, kScreenSource, "OnEvent", "\n OnNextScreenMode %x\n", aspectRatio_);
      return 1;
    }
    case 0xf0000010: {
      int32_t code = aspectRatio_;
      APP_Video_GetPreValidAspectRatio(&code);
      aspectRatio_ = code;
      APP_CFG_SetAspectRatio(aspectRatio_);
      MSG_TRACE_NAMED(UI_TRACE_MODULE, 1, kScreenSource, "OnEvent", "\n OnPrevScreenMode %x\n", aspectRatio_);
      return 1;
    }
    case 0xf000003e:
      // The answer is inverted: a good signal gives 0.
      if (result) *result = APP_BG_SignalIsGOOD(0) ? 0 : 1;
      return 1;
    case 0xf000004a: {
      // The PC geometry is at its defaults when positions, zooms and clock show 10 and the phase 50.
      const bool centred = GetInteger(0, kHPosition) == 10 && GetInteger(0, kVPosition) == 10 &&
                           GetInteger(0, kHZoom) == 10 && GetInteger(0, kVZoom) == 10 &&
                           GetInteger(0, kClock) == 10 && GetInteger(0, kPhase) == 50;
      // The answer tells whether something differs from the defaults: 0 when all six match, 1
      // otherwise.
      if (result) *result = centred ? 0 : 1;
      return 1;
    }
    case 16:
      APP_Video_SetVGAAutoSync();
      // The geometry is read live, so the update lets the screen fetch the values as they stand
      // after the sync.
      UpdateSlot(GetSlot());
      if (result) *result = 1;
      return 1;
    case 18:
      APP_Video_SetVGADefault();
      UpdateSlot(GetSlot());
      return 1;
    default:
      return 0;
  }
}
