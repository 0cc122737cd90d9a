// The two widgets that draw without text or sprites: a filled rectangle with an optional border,
// and a pattern, an image of the UI resources tiled over the widget's area.
#pragma once

#include "pelo/widget.h"

namespace peloxx {

// Class id 1. A border of BorderWidth pixels in its own colour, blending and blend mode is drawn
// when it fits (narrower and lower than the rectangle) and its blending is not 0; the fill covers
// the rest. The border's blending is its own: fading the rectangle's layers leaves the border.
class Rectangle : public Widget {
 public:
  Rectangle();

  WidgetBase* Clone() override;
  // The base values and the fill colour (not the border).
  void Copy(WidgetBase* from) override;
  void Paint() override;
  void SetAttribute(AttrIndex index, int value) override;
  int GetAttribute(AttrIndex index) override;

 private:
  unsigned int color_ = 0;
  unsigned int borderColor_ = 0;
  short borderWidth_ = 0;
  unsigned char borderBlending_ = 255;
  unsigned char borderBlendMode_ = BlendModeBlend;
};

// Class id 3. Image AttrImage (frame AttrFrame) of the resource, repeated from the tile origin
// (AttrOffsetX, AttrOffsetY) relative to the widget. A number the resource has no image for shows
// the magenta box; a pattern without a resource shows nothing.
class Pattern : public Widget {
 public:
  explicit Pattern(IResource* resource);

  WidgetBase* Clone() override;
  void Copy(WidgetBase* from) override;
  void Paint() override;
  void SetAttribute(AttrIndex index, int value) override;
  int GetAttribute(AttrIndex index) override;

 private:
  PELOObjPtr<IResource> resource_;
  unsigned short image_ = 0;
  unsigned int frame_ = 0;
  short tileX_ = 0, tileY_ = 0;
};

}  // namespace peloxx
