// Patterns: an image of the UI resources tiled over the widget from a movable tile origin.
#include <new>

#include "pelo/creators.h"
#include "pelo/painter.h"
#include "pelo/pattern.h"

namespace peloxx {
namespace {
// Fills a widget with a repeated image taken from a resource by number. The setters store the
// image, frame and tile offset and mark the widget changed, and leave the attributes shared by all
// widgets to Widget. Paint opens the image each time it runs and hands the painter the rectangle
// that WidgetBase::Dirty computed, so that pass has to come first.
constexpr char kPeloSource[] = "src/widget/pattern";
short S16(int v) { return static_cast<short>(v); }
}  // namespace

Pattern::Pattern(IResource* resource) : resource_(resource) { classId_ = WidgetClassPattern; }

WidgetBase* Pattern::Clone() {
  // The copy uses the same resource, so its image number refers to the same set of images.
  Pattern* copy = new (std::nothrow) Pattern(resource_);
  if (!copy) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  copy->Copy(this);
  return copy;
}

void Pattern::Copy(WidgetBase* from) {
  WidgetBase::Copy(from);
  // The cast yields null for another widget type or a null source, and then only what the base
  // copied is taken.
  if (const Pattern* p = dynamic_cast<Pattern*>(from)) {
    image_ = p->image_;
    frame_ = p->frame_;
    tileX_ = p->tileX_;
    tileY_ = p->tileY_;
  }
}

void Pattern::SetAttribute(AttrIndex index, int value) {
  switch (index) {
    // Image numbers are kept in 16 bits, so a larger value loses its upper part: 65537 is stored
    // as 1.
    case AttrImage: image_ = static_cast<unsigned short>(value); SetChanged(); return;
    case AttrFrame: frame_ = static_cast<unsigned int>(value); SetChanged(); return;
    case AttrOffsetX: tileX_ = S16(value); SetChanged(); return;
    case AttrOffsetY: tileY_ = S16(value); SetChanged(); return;
    default: Widget::SetAttribute(index, value);
  }
}

int Pattern::GetAttribute(AttrIndex index) {
  switch (index) {
    case AttrImage: return image_;
    case AttrFrame: return static_cast<int>(frame_);
    case AttrOffsetX: return tileX_;
    case AttrOffsetY: return tileY_;
    default: return Widget::GetAttribute(index);
  }
}

void Pattern::Paint() {
  IPainter* painter = Painter();
  // Without a resource nothing is drawn, not even the flat rectangle used below for an image that
  // cannot be opened.
  if (!resource_ || !painter) return;
  const Pattern* s = static_cast<Pattern*>(Shown());
  IImage* image = resource_->OpenImage(s->image_);
  if (!image) {
    WidgetBase::Paint();
    return;
  }
  const DirtyRect& full = GetFullRect();
  // The full rectangle is passed, not the clipped one, so the tile offsets do not depend on how
  // much of the widget its layers cut off.
  painter->DrawTexture(image, static_cast<unsigned short>(frame_), full.x1, full.y1, S16(full.x2 - full.x1),
                       S16(full.y2 - full.y1), s->tileX_, s->tileY_, GetPaintedBlending(),
                       static_cast<BlendMode>(blendMode_));
}

IWidget* peloCreatePattern(IResource* resource) {
  Pattern* p = new (std::nothrow) Pattern(resource);
  if (!p) PELO_REPORT(EOutOfMemory());
  return p;
}

}  // namespace peloxx
