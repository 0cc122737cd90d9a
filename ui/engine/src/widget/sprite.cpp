// Sprites: an image frame placed, scaled or tiled in the widget's rectangle.
#include "pelo/sprite.h"

#include <algorithm>
#include <new>

#include "pelo/painter.h"

namespace peloxx {
namespace {
// Draws one frame of an image inside the widget's rectangle, either tiled or aligned and cropped
// to fit. The image is one set directly through SetImage or, failing that, one opened from the
// resource by number. Paint relies on the rectangles and effective scales that WidgetBase::Dirty
// stored before it, and reads number and frame from the shown state so that modifiers can change
// them.
constexpr char kPeloSource[] = "src/widget/sprite";
short S16(int v) { return static_cast<short>(v); }
}  // namespace

Sprite::Sprite(IResource* resource) : resource_(resource) { classId_ = WidgetClassSprite; }

Sprite::~Sprite() {
  // The assignments fix the order: the image is let go before the resource, whatever order the
  // members are declared in.
  image_ = nullptr;
  resource_ = nullptr;
}

WidgetBase* Sprite::Clone() {
  Sprite* copy = new (std::nothrow) Sprite(resource_);
  if (!copy) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  copy->Copy(this);
  return copy;
}

void Sprite::Copy(WidgetBase* from) {
  WidgetBase::Copy(from);
  if (const Sprite* s = dynamic_cast<Sprite*>(from)) {
    imageNumber_ = s->imageNumber_;
    frame_ = s->frame_;
  }
}

// Converts from the interface to the implementation type; a null result is ignored by the base.
void Sprite::AddModifier(IModifier* modifier) { WidgetBase::AddModifier(ModifierBase::FromModifier(modifier)); }

void Sprite::RemoveModifier(IModifier* modifier) { WidgetBase::RemoveModifier(ModifierBase::FromModifier(modifier)); }

void Sprite::SetAttribute(AttrIndex index, int value) {
  switch (index) {
    case AttrImage:
      imageNumber_ = static_cast<unsigned short>(value);
      SetChanged();
      return;
    case AttrFrame:
      SetChanged();
      frame_ = static_cast<unsigned int>(value);
      return;
    case AttrPlacement:
      placement_ = static_cast<unsigned int>(value);
      SetChanged();
      return;
    default:
      SetCommonAttribute(index, value);
  }
}

int Sprite::GetAttribute(AttrIndex index) {
  switch (index) {
    case AttrImage: return imageNumber_;
    case AttrFrame: return static_cast<int>(frame_);
    case AttrPlacement: return static_cast<int>(placement_);
    default: {
      int value = 0;
      return GetCommonAttribute(index, &value) ? value : 0;
    }
  }
}

void Sprite::SetImage(IImage* image) {
  image_ = image;
  SetChanged();
}

void Sprite::Paint() {
  IPainter* painter = Painter();
  if (!painter || (!resource_ && !image_)) return;
  const Sprite* s = static_cast<Sprite*>(Shown());
  const BlendMode mode = static_cast<BlendMode>(blendMode_);
  const unsigned char blending = GetPaintedBlending();
  // A directly set image wins over the image number. It is read from the sprite itself, as is the
  // placement, because Copy does not hand either to the modified copy.
  IImage* image = image_ ? static_cast<IImage*>(image_) : resource_->OpenImage(s->imageNumber_);
  const DirtyRect& clipped = GetClippedRect();
  if (!image) {
    // With no image to show, the visible part is filled with a fixed colour, so the widget still
    // takes up its place on screen.
    painter->DrawRectangle(clipped.x1, clipped.y1, S16(clipped.x2 - clipped.x1), S16(clipped.y2 - clipped.y1),
                           0x00FF00FFu, blending, mode);
    return;
  }
  const unsigned short scaleX = GetEffectiveScaleX(), scaleY = GetEffectiveScaleY();
  // A sprite scaled to nothing shows nothing (and its source would divide by 0).
  if (scaleX == 0 || scaleY == 0) return;
  const DirtyRect& r = GetFullRect();
  const unsigned short frame = static_cast<unsigned short>(s->frame_);
  // Tiling takes precedence over the alignment flags, fills the whole rectangle from offset 0,0
  // and does not use the scales.
  if (placement_ & SpriteTile) {
    painter->DrawTexture(image, frame, r.x1, r.y1, S16(r.x2 - r.x1), S16(r.y2 - r.y1), 0, 0, blending, mode);
    return;
  }
  const short iw = S16(MultiplyRatio(static_cast<int>(image->GetWidth()), scaleX));
  const short ih = S16(MultiplyRatio(static_cast<int>(image->GetHeight()), scaleY));
  short px, py;
  // Left wins when both flags are set, and with neither the image is centred. In a rectangle 100
  // wide, an image of 40 starts 30 in, while one of 140 starts at -20 and is cropped below.
  if (placement_ & SpriteAlignLeft)
    px = r.x1;
  else if (placement_ & SpriteAlignRight)
    px = S16(r.x2 - iw);
  else
    px = S16(r.x1 + S16(r.x2 - r.x1 - iw) / 2);
  if (placement_ & SpriteAlignTop)
    py = r.y1;
  else if (placement_ & SpriteAlignBottom)
    py = S16(r.y2 - ih);
  else
    py = S16(r.y1 + S16(r.y2 - r.y1 - ih) / 2);
  // Cuts the placed image to the widget's rectangle. The distance from px to left is the part
  // cropped off in front, which becomes the start position in the source.
  const short left = std::max(px, r.x1), top = std::max(py, r.y1);
  const short right = std::min(S16(px + iw), r.x2), bottom = std::min(S16(py + ih), r.y2);
  const short w = S16(right - left), h = S16(bottom - top);
  if (w <= 0 || h <= 0) return;
  // 256 is the unscaled ratio, so source and target sizes are equal here and no ratio has to be
  // applied.
  if (scaleX == 256 && scaleY == 256) {
    painter->DrawImage(image, frame, left, top, w, h, S16(left - px), S16(top - py), w, h, blending, mode);
    return;
  }
  // Crop and size are in screen pixels and must be turned back into image pixels. At scale 512, a
  // crop of 20 and a width of 100 become 10 and 50 in the source.
  painter->DrawImage(image, frame, left, top, w, h, DivideRatio(S16(left - px), scaleX),
                     DivideRatio(S16(top - py), scaleY), DivideRatio(w, scaleX), DivideRatio(h, scaleY), blending,
                     mode);
}

ISprite* peloCreateSprite(IResource* resource) {
  Sprite* s = new (std::nothrow) Sprite(resource);
  if (!s) PELO_REPORT(EOutOfMemory());
  return s;
}

}  // namespace peloxx
