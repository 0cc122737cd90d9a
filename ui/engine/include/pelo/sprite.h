// Sprites: one frame of an image placed, scaled or tiled inside the widget's rectangle (class id 2).
//
// The image is the resource index's image numbered by AttrImage, or one given with SetImage (a
// picture from the application's data sets), frame AttrFrame. AttrPlacement aligns it left (1),
// right (2), top (4) or bottom (8), centred without either flag of a direction (left and top win),
// or tiles it over the whole rectangle (16). The image is scaled by the sprite's effective scale
// (its own and its layers'), cut to the rectangle and painted with the widget's blending; a number
// naming no image shows the magenta box. An animation steps a sprite's frames with an interval
// transform on AttrFrame (pelo/animation.h).
#pragma once

#include "pelo/image.h"
#include "pelo/widget.h"

namespace peloxx {

enum SpritePlacement : unsigned int {
  SpriteAlignLeft = 1,
  SpriteAlignRight = 2,
  SpriteAlignTop = 4,
  SpriteAlignBottom = 8,
  SpriteTile = 16,
};

// value / ratio in 8.8 fixed point, the inverse of MultiplyRatio: value for 256, otherwise
// (value << 8) / ratio. The ratio must not be 0.
template <class T>
T DivideRatio(T value, unsigned short ratio) {
  if (ratio == 256) return value;
  return static_cast<T>((static_cast<int>(value) * 256) / static_cast<int>(ratio));
}

class Sprite : public WidgetTemplate<ISprite, Sprite> {
 public:
  explicit Sprite(IResource* resource);
  ~Sprite() override;

  WidgetBase* Clone() override;
  // The base values, the image number and the frame (not the placement or an explicit image).
  void Copy(WidgetBase* from) override;
  void Paint() override;
  void AddModifier(IModifier* modifier) override;
  void RemoveModifier(IModifier* modifier) override;
  // 1-9, 17, 18, 22 (image), 23 (frame), 34 (placement); any other is ignored and reads 0.
  void SetAttribute(AttrIndex index, int value) override;
  int GetAttribute(AttrIndex index) override;
  void SetImage(IImage* image) override;
  void UpdateImage() override { SetChanged(); }

 private:
  PELOObjPtr<IResource> resource_;
  PELOObjPtr<IImage> image_;
  unsigned short imageNumber_ = 0;
  unsigned int frame_ = 0;
  unsigned int placement_ = 0;
};

// A sprite holding the resource (which may be null), reference count 0.
ISprite* peloCreateSprite(IResource* resource);

}  // namespace peloxx
