// Rectangles: a filled box with an optional border of its own colour.
#include <algorithm>
#include <new>

#include "pelo/creators.h"
#include "pelo/painter.h"
#include "pelo/pattern.h"

namespace peloxx {
namespace {
// Draws a flat box, with a frame around it when a usable border is set. Setters store colours and
// border values and mark the widget; Paint then works from the full and clipped rectangles kept by
// WidgetBase::Dirty. The full rectangle places the border strips, and the clipped one limits the
// fill.
constexpr char kPeloSource[] = "src/widget/rectangle";
short S16(int v) { return static_cast<short>(v); }
}  // namespace

Rectangle::Rectangle() {
  classId_ = WidgetClassRectangle;
  // Marks the widget as having no scaled content: Dirty then drops the Scaled flag, because a flat
  // fill depends only on its rectangle.
  solid_ = 1;
}

WidgetBase* Rectangle::Clone() {
  Rectangle* copy = new (std::nothrow) Rectangle();
  if (!copy) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  copy->Copy(this);
  return copy;
}

void Rectangle::Copy(WidgetBase* from) {
  WidgetBase::Copy(from);
  // A source of another type, or null, leaves the colour as it was.
  if (const Rectangle* r = dynamic_cast<Rectangle*>(from)) color_ = r->color_;
}

void Rectangle::SetAttribute(AttrIndex index, int value) {
  switch (index) {
    case AttrColor: color_ = static_cast<unsigned int>(value); SetChanged(); return;
    case AttrBorderWidth: borderWidth_ = S16(value); SetChanged(); return;
    case AttrBorderColor: borderColor_ = static_cast<unsigned int>(value); SetChanged(); return;
    case AttrBorderBlending: borderBlending_ = static_cast<unsigned char>(value); SetFaded(); return;
    case AttrBorderBlendMode: borderBlendMode_ = static_cast<unsigned char>(value); SetFaded(); return;
    default: Widget::SetAttribute(index, value);
  }
}

int Rectangle::GetAttribute(AttrIndex index) {
  switch (index) {
    case AttrColor: return static_cast<int>(color_);
    case AttrBorderWidth: return borderWidth_;
    case AttrBorderColor: return static_cast<int>(borderColor_);
    case AttrBorderBlending: return borderBlending_;
    case AttrBorderBlendMode: return borderBlendMode_;
    default: return Widget::GetAttribute(index);
  }
}

void Rectangle::Paint() {
  IPainter* painter = Painter();
  if (!painter) return;
  // The rectangle as the bookkeeping placed it (with its modifiers and its layers' scales).
  const DirtyRect& full = GetFullRect();
  const DirtyRect& clipped = GetClippedRect();
  const short x = full.x1, y = full.y1, w = S16(full.x2 - full.x1), h = S16(full.y2 - full.y1);
  const short b = borderWidth_;
  const BlendMode mode = static_cast<BlendMode>(blendMode_);
  // The border needs a positive width, some blending and a box larger than the border in both
  // directions. Otherwise the fill at the end covers the whole clipped rectangle, reaching right
  // to the edges.
  if (b > 0 && borderBlending_ != 0 && b < w && b < h) {
    const BlendMode borderMode = static_cast<BlendMode>(borderBlendMode_);
    // The side strips take the full height and the top and bottom strips fit between them, so a
    // corner is not blended twice. For a box of 100 by 40 at 0,0 with border 4, the sides start at
    // x 0 and 96, and the other strips start at x 4, are 92 wide and lie at y 0 and 36.
    painter->DrawRectangle(x, y, b, h, borderColor_, borderBlending_, borderMode);
    painter->DrawRectangle(S16(x + w - b), y, b, h, borderColor_, borderBlending_, borderMode);
    painter->DrawRectangle(S16(x + b), y, S16(w - 2 * b), b, borderColor_, borderBlending_, borderMode);
    painter->DrawRectangle(S16(x + b), S16(y + h - b), S16(w - 2 * b), b, borderColor_, borderBlending_, borderMode);
    // The fill starts inside the border and is then cut to the clip. In the example above it
    // covers x 4 to 96 and y 4 to 36, so the fill does not show through a translucent border.
    const short left = std::max(S16(x + b), clipped.x1), top = std::max(S16(y + b), clipped.y1);
    const short right = std::min(S16(x + w - b), clipped.x2), bottom = std::min(S16(y + h - b), clipped.y2);
    painter->DrawRectangle(left, top, S16(right - left), S16(bottom - top), color_, GetPaintedBlending(), mode);
    return;
  }
  painter->DrawRectangle(clipped.x1, clipped.y1, S16(clipped.x2 - clipped.x1), S16(clipped.y2 - clipped.y1), color_,
                         GetPaintedBlending(), mode);
}

IWidget* peloCreateRectangle(IResource* /*resource*/) {
  Rectangle* r = new (std::nothrow) Rectangle();
  if (!r) PELO_REPORT(EOutOfMemory());
  return r;
}

}  // namespace peloxx
