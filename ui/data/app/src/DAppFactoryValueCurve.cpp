// The value curves: each curve is read and written whole (five signed 32-bit points) through the
// factory store. Brightness and hue points are stored on the wider scale value * 4 - 511. A write
// to a picture curve first makes the user picture mode current, then moves the live setting to
// the point's menu position so the change shows at once.
#include "DAppFactoryValueCurve.h"

#include "APP_factory.h"
#include "APP_video.h"
#include "app_neighbours.h"

namespace {

constexpr int kPoints = 5;

struct Curve {
  int (*read)(int32_t* points);
  int (*write)(int32_t* points);
  int (*adjust)(int window, int step, int32_t* out);  // the live setting, or null
  bool wide;                                           // stored as value * 4 - 511
};

const Curve* CurveOf(int item) {
  static constexpr Curve kCurves[DAppFactoryValueCurve::kCurveCount] = {
      {APP_FAC_GetVolumeData, APP_FAC_SetVolumeData, nullptr, false},
      {APP_FAC_GetBrightnessData, APP_FAC_SetBrightnessData, APP_Video_AdjustBrightness, true},
      {APP_FAC_GetContrastData, APP_FAC_SetContrastData, APP_Video_AdjustContrast, false},
      {APP_FAC_GetColorData, APP_FAC_SetColorData, APP_Video_AdjustSaturation, false},
      {APP_FAC_GetHueData, APP_FAC_SetHueData, APP_Video_AdjustHue, true},
      {APP_FAC_GetSharpnessData, APP_FAC_SetSharpnessData, APP_Video_AdjustSharpness, false},
      {APP_FAC_GetBacklightData, APP_FAC_SetBacklightData, nullptr, false},
  };
  return item >= 0 && item < DAppFactoryValueCurve::kCurveCount ? &kCurves[item] : nullptr;
}

// The wide scale in 64 bits, so no menu value overflows on the way.
int32_t ToWide(int value) { return static_cast<int32_t>(static_cast<int64_t>(value) * 4 - 511); }
int FromWide(int32_t stored) { return static_cast<int>((static_cast<int64_t>(stored) + 511) >> 2); }

}  // namespace

DAppFactoryValueCurve::DAppFactoryValueCurve(peloxx::IDataSlot* slot) : DFactoryValueCurve(5, slot) {}

int DAppFactoryValueCurve::GetItemCount() { return 1; }

int DAppFactoryValueCurve::GetInteger(int item, int field) {
  const Curve* curve = CurveOf(item);
  if (!curve) return 0;
  int32_t points[kPoints] = {};
  // A failed read leaves the zeros: the answer of a curve that does not exist.
  if (curve->read(points) != 0) return 0;
  const int32_t stored = field >= 0 && field < kPoints ? points[field] : 0;
  return curve->wide ? FromWide(stored) : stored;
}

void DAppFactoryValueCurve::SetInteger(int item, int field, int value) {
  if (field < 0 || field >= kPoints) return;
  const Curve* curve = CurveOf(item);
  int32_t points[kPoints] = {};
  if (item == kVolume || item == kBacklight) {
    curve->read(points);
    points[field] = value;
    curve->write(points);
    if (item == kBacklight) {
      if (field == 0) APP_FAC_SetPWMLowerLimit(value);
      int32_t level = 0;
      APP_Video_GetBacklight(&level);
      APP_Video_SetBacklight(0, level);
    }
    return;
  }
  // A picture curve shows in the user picture mode (mode 0): make it current first.
  int32_t mode = 0;
  APP_Video_GetPictureMode(0, &mode);
  if (mode != 0) {
    APP_Video_ResetCustomData(0);
    APP_Video_SetPictureMode(0, 0);
  }
  if (!curve) return;
  curve->read(points);
  points[field] = curve->wide ? ToWide(value) : value;
  curve->write(points);
  int32_t present = 0;
  curve->adjust(0, 0, &present);
  curve->adjust(0, field * 25 - present, &present);
}
