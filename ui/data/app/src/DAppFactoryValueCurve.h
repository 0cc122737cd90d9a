// The factory value curves (slot "DataFactoryValueCurve"): five points a curve (menu positions 0,
// 25, 50, 75, 100) mapping the menu scale of volume, brightness, contrast, colour, hue, sharpness
// and backlight to stored values. The item selects the curve, the field the point.
#pragma once

#include "pelo_data/DFactoryValueCurve.h"

class DAppFactoryValueCurve : public DFactoryValueCurve {
 public:
  // Curves by item.
  enum : int { kVolume = 0, kBrightness, kContrast, kColour, kHue, kSharpness, kBacklight, kCurveCount };

  explicit DAppFactoryValueCurve(peloxx::IDataSlot* slot);

  int GetItemCount() override;
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
};
