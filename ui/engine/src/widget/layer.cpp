// Layers: children, their placement, anchoring, scrolling settings and the background.
#include "pelo/layer.h"

#include <algorithm>
#include <new>

#include "pelo/creators.h"
#include "pelo/modifier.h"
#include "pelo/painter.h"
#include "pelo/scene.h"

namespace peloxx {
namespace {
// Keeps a tree of widgets and carries a layer's position, scale, scroll, blending and visibility
// down to what lies below it. Setters store a value and mark the descendants; UpdateLayers later
// turns the stored values into the clip rectangle, content origin, blending and scale that
// WidgetBase::Dirty reads from a widget's parent. Modifiers added to a layer act on its children's
// modified copies, so children are given copies while the layer has modifiers. Removal takes two
// steps when there is a scene: RemoveWidget marks the child, and Kill detaches it later.
constexpr char kPeloSource[] = "src/widget/layer";

// Short operands are computed as int and cut back here. A result outside the range wraps instead
// of clamping: 40000 becomes -25536.
short S16(int v) { return static_cast<short>(v); }

// The text widget below a layer, through its interface (null for any other widget).
IText* AsText(WidgetBase* w) {
  // The class ID is tested first, so the dynamic_cast runs only for text widgets; callers still
  // test the result for null.
  return w->GetClassID() == WidgetClassText ? dynamic_cast<IText*>(w->GetWidget()) : nullptr;
}
}  // namespace

Layer::Layer() {
  isLayer_ = 1;
  solid_ = 1;
  classId_ = WidgetClassLayer;
  width_ = 10000;
  height_ = 10000;
}

Layer::~Layer() {
  // A child can outlive the layer when something else holds it, so its links to the scene and to
  // this parent are cut before the list lets go of it.
  for (WidgetBase* child = children_.GetFirstElement(); child; child = child->GetNextElement()) {
    child->DestroyModified();
    child->SetScene(nullptr);
    child->parent_ = nullptr;
  }
  children_.ReleaseElements();
}

WidgetBase* Layer::Clone() {
  Layer* copy = new (std::nothrow) Layer();
  if (!copy) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  copy->Copy(this);
  return copy;
}

void Layer::Copy(WidgetBase* from) {
  WidgetBase::Copy(from);
  // Any other kind of widget, or null, gives no more than the base could take from it. Children,
  // visibility and blend mode are not copied, so code that works on a modified copy has to get
  // those from the layer itself.
  if (!from || !from->IsLayer()) return;
  const Layer* l = static_cast<Layer*>(from);
  clipLeft_ = l->clipLeft_;
  clipTop_ = l->clipTop_;
  clipRight_ = l->clipRight_;
  clipBottom_ = l->clipBottom_;
  scrollX_ = l->scrollX_;
  scrollY_ = l->scrollY_;
  backColor_ = l->backColor_;
  backAlpha_ = l->backAlpha_;
}

void Layer::Paint() {
  IPainter* painter = Painter();
  if (!painter) return;
  const Layer* s = static_cast<Layer*>(Shown());
  const DirtyRect& r = GetClippedRect();
  // Colour and alpha come from the shown state, which modifiers may have changed. The blend mode
  // is read from this layer because Copy does not carry it over.
  painter->DrawRectangle(r.x1, r.y1, S16(r.x2 - r.x1), S16(r.y2 - r.y1), s->backColor_,
                         MultiplyBlendValues(s->backAlpha_, GetPaintedBlending()), static_cast<BlendMode>(blendMode_));
}

void Layer::MarkDescendants(unsigned char flags) {
  for (WidgetBase* child = GetChildren().GetFirstElement(); child; child = child->GetNextElement()) {
    child->Mark(flags);
    if (child->IsLayer()) static_cast<Layer*>(child)->MarkDescendants(flags);
  }
}

void Layer::SetAttribute(AttrIndex index, int value) {
  switch (index) {
    case AttrX:
    case AttrY:
    case AttrOriginX:
    case AttrOriginY:
      SetCommonAttribute(index, value);
      // Descendants are placed relative to this layer, so their rectangles are out of date as soon
      // as it moves.
      MarkDescendants(Moved);
      return;
    case AttrZ:
      SetCommonAttribute(index, value);
      MarkDescendants(Reordered);
      return;
    case AttrWidth:
    case AttrHeight: {
      // The old size has to be read before SetCommonAttribute overwrites it, because the anchors
      // work from the difference. Going from width 100 to 130 gives 30: a child anchored only on
      // the right moves by 30, one anchored on both sides grows by 30.
      const short old = index == AttrWidth ? width_ : height_;
      const short now = S16(value);
      if (now != old && anchorsEnabled_) {
        if (index == AttrWidth)
          AnchorChildX(S16(now - old));
        else
          AnchorChildY(S16(now - old));
      }
      SetCommonAttribute(index, value);
      // AnchorX and AnchorY write positions and sizes without marking anything; this call marks
      // the children they changed.
      MarkDescendants(Moved);
      return;
    }
    case AttrXScale:
    case AttrYScale:
      MarkDescendants(Scaled | Moved);
      (index == AttrXScale ? xScale_ : yScale_) = static_cast<unsigned short>(value);
      return;
    case AttrScrollX:
    case AttrScrollY:
      (index == AttrScrollX ? scrollX_ : scrollY_) = S16(value);
      // Scrolling shifts the content but not the layer's own rectangle, so the layer itself is not
      // marked.
      MarkDescendants(Moved);
      return;
    case AttrClipLeft: clipLeft_ = S16(value); break;
    case AttrClipTop: clipTop_ = S16(value); break;
    case AttrClipRight: clipRight_ = S16(value); break;
    case AttrClipBottom: clipBottom_ = S16(value); break;
    case AttrBlending:
      SetCommonAttribute(index, value);
      MarkDescendants(Faded);
      return;
    case AttrBlendMode: SetCommonAttribute(index, value); return;
    case AttrBackColor:
      backColor_ = static_cast<unsigned int>(value);
      SetChanged();
      return;
    case AttrBackAlpha:
      backAlpha_ = static_cast<unsigned char>(value);
      SetChanged();
      return;
    default: return;
  }
  // The clip insets.
  SetMoved();
  MarkDescendants(Moved);
}

int Layer::GetAttribute(AttrIndex index) {
  switch (index) {
    case AttrScrollX: return scrollX_;
    case AttrScrollY: return scrollY_;
    case AttrBackColor: return static_cast<int>(backColor_);
    case AttrBackAlpha: return backAlpha_;
    default: {
      int value = 0;
      return GetCommonAttribute(index, &value) ? value : 0;
    }
  }
}

// Child layers take over the flag, while other children keep their own and disappear because
// UpdateLayers gives a hidden layer a blending of 0. A child layer already in the requested state
// returns at once and leaves its subtree's flags alone.
void Layer::SetVisibility(bool visible) {
  if (visible == (visible_ != 0)) return;
  visible_ = visible ? 1 : 0;
  SetFaded();
  MarkDescendants(Faded);
  for (WidgetBase* child = GetChildren().GetFirstElement(); child; child = child->GetNextElement())
    if (child->IsLayer()) static_cast<Layer*>(child)->SetVisibility(visible);
}

void Layer::AddModifier(IModifier* modifier) {
  ModifierBase* m = ModifierBase::FromModifier(modifier);
  if (!m) return;
  modifiers_.AddElement(m);
  m->SetOwner(this);
  for (WidgetBase* child = GetChildren().GetFirstElement(); child; child = child->GetNextElement()) {
    // WidgetBase::Modify skips children without a copy, so each child needs one before the new
    // modifier can affect it. CreateModified does nothing for a child that already has one.
    child->CreateModified();
    child->SetMoved();
  }
}

void Layer::RemoveModifier(IModifier* modifier) {
  ModifierBase* m = ModifierBase::FromModifier(modifier);
  if (!modifiers_.Contains(m)) return;
  // The owner is cleared while the modifier is still in the list, so it is not touched after the
  // list has let go of it.
  m->SetOwner(nullptr);
  modifiers_.RemoveElement(m);
  const bool more = !modifiers_.IsEmpty();
  for (WidgetBase* child = GetChildren().GetFirstElement(); child; child = child->GetNextElement()) {
    if (!more) child->DestroyModified();  // a child keeps its copy while it has modifiers of its own
    child->SetMoved();
  }
}

void Layer::AddWidget(IWidget* widget) {
  WidgetBase* w = FromWidget(widget);
  if (!w) return;
  children_.AddElement(w);
  w->parent_ = this;
  // Adding a widget again cancels a removal that was still pending, so a later Kill leaves it in
  // place.
  w->removal_ = WidgetLive;
  // The scene may be null here; the child is then registered when this layer is given a scene,
  // because SetScene recurses.
  w->SetScene(scene_);
  if (!modifiers_.IsEmpty()) w->CreateModified();
}

void Layer::InsertWidget(IWidget* widget, IWidget* reference, WidgetInstertPosition position) {
  WidgetBase* w = FromWidget(widget);
  WidgetBase* ref = FromWidget(reference);
  if (!w || w == ref) return;
  switch (position) {
    case InsertFirst: children_.InsertElement(w, children_.GetFirstElement()); break;
    case InsertLast: children_.InsertElement(w, nullptr); break;
    case InsertBefore:
      // Without a reference there is no position, and the return comes before the widget has been
      // changed in any way.
      if (!ref) return;
      children_.InsertElement(w, ref);
      break;
    case InsertAfter:
      if (!ref) return;
      // After the last child the successor is null, which is also what InsertLast passes, so the
      // widget goes to the end.
      children_.InsertElement(w, ref->GetNextElement());
      break;
    default: return;  // no place to put it: the child list stays as it is
  }
  w->SetChanged();
  if (ref) ref->SetChanged();
  w->parent_ = this;
  w->removal_ = WidgetLive;
  w->SetScene(scene_);
  if (!modifiers_.IsEmpty()) w->CreateModified();
}

void Layer::RemoveWidget(IWidget* widget) {
  WidgetBase* w = FromWidget(widget);
  if (!w || w->parent_ != this) return;
  // A widget in the WidgetRemoving state keeps it, and Kill leaves it alone until
  // SetRemovingState(false) turns it into a dying one.
  if (w->removal_ == WidgetLive) w->removal_ = WidgetDying;
  if (scene_) {
    scene_->SetWidgetDying();
    return;
  }
  // Without a scene the child goes at once, and nothing of it points back at this layer.
  w->Hold();
  if (children_.RemoveElement(w)) {
    w->DestroyModified();
    w->parent_ = nullptr;
  }
  w->Release();
}

void Layer::EnableAnchors(bool enable) {
  anchorsEnabled_ = enable ? 1 : 0;
  for (WidgetBase* child = GetChildren().GetFirstElement(); child; child = child->GetNextElement())
    if (child->IsLayer()) static_cast<Layer*>(child)->EnableAnchors(enable);
}

void Layer::AnchorChildX(short dx) {
  for (WidgetBase* child = GetChildren().GetFirstElement(); child; child = child->GetNextElement())
    if (child->anchors_ & AnchorRight) child->AnchorX(dx);
}

void Layer::AnchorChildY(short dy) {
  for (WidgetBase* child = GetChildren().GetFirstElement(); child; child = child->GetNextElement())
    if (child->anchors_ & AnchorBottom) child->AnchorY(dy);
}

// Converts in place, climbing to the root and applying each layer's own offset. For a single layer
// at x 20 with scroll 8 and origin 2, an x of 5 becomes 5 + 20 - 8 - 2 = 15.
void Layer::LayerToScene(short* x, short* y) {
  for (Layer* l = this; l; l = l->parent_) {
    *x = S16(*x + l->x_ - l->scrollX_ - l->originX_);
    *y = S16(*y + l->y_ - l->scrollY_ - l->originY_);
  }
}

void Layer::SceneToLayer(short* x, short* y) {
  for (Layer* l = this; l; l = l->parent_) {
    *x = S16(*x + l->scrollX_ - l->x_);
    *y = S16(*y + l->scrollY_ - l->y_);
  }
}

// Reaches text widgets at any depth by recursing through child layers; other widgets are skipped.
// The scroll setters below walk the tree in the same way.
void Layer::SetTextScrollEnable(bool enable) {
  for (WidgetBase* child = GetChildren().GetFirstElement(); child; child = child->GetNextElement()) {
    if (child->IsLayer())
      static_cast<Layer*>(child)->SetTextScrollEnable(enable);
    else if (IText* text = AsText(child))
      text->SetScrollEnable(enable);
  }
}

void Layer::SetScrollInterval(int a, int b) {
  for (WidgetBase* child = GetChildren().GetFirstElement(); child; child = child->GetNextElement()) {
    if (child->IsLayer())
      static_cast<Layer*>(child)->SetScrollInterval(a, b);
    else if (IText* text = AsText(child))
      text->SetScrollInterval(a, b);
  }
}

void Layer::SetScrollSpeed(int a, int b) {
  for (WidgetBase* child = GetChildren().GetFirstElement(); child; child = child->GetNextElement()) {
    if (child->IsLayer())
      static_cast<Layer*>(child)->SetScrollSpeed(a, b);
    else if (IText* text = AsText(child))
      text->SetScrollSpeed(a, b);
  }
}

void Layer::SetScrollWait(unsigned int wait) {
  for (WidgetBase* child = GetChildren().GetFirstElement(); child; child = child->GetNextElement()) {
    if (child->IsLayer())
      static_cast<Layer*>(child)->SetScrollWait(wait);
    else if (IText* text = AsText(child))
      text->SetScrollWait(wait);
  }
}

// Works from parent to child, since each layer builds on its parent's finished clip, content
// origin, blending and scale. A layer without a parent keeps the values it has and only passes the
// walk on. Dirty reads these results, so it has to run afterwards.
void Layer::UpdateLayers() {
  if (parent_) {
    const Layer* p = parent_;
    const Layer* s = static_cast<Layer*>(Shown());
    const short originX = S16(p->contentX_ + s->x_ - MultiplyRatio(s->originX_, s->xScale_));
    const short originY = S16(p->contentY_ + s->y_ - MultiplyRatio(s->originY_, s->yScale_));
    // The clip is the layer's box, adjusted by its insets and cut to the parent's clip. The right
    // and bottom insets are added, so negative ones shrink the box: origin 100, unscaled width 200
    // and insets 10 and -10 give 110 to 290, and a parent clip ending at 250 cuts that to 250.
    clip_.x1 = std::max(S16(originX + s->clipLeft_), p->clip_.x1);
    clip_.y1 = std::max(S16(originY + s->clipTop_), p->clip_.y1);
    clip_.x2 = std::min(S16(originX + MultiplyRatio(s->width_, s->xScale_) + s->clipRight_), p->clip_.x2);
    clip_.y2 = std::min(S16(originY + MultiplyRatio(s->height_, s->yScale_) + s->clipBottom_), p->clip_.y2);
    // The scroll goes into the content origin after the clip is computed, so the children move
    // while the window they are seen through stays put.
    contentX_ = S16(originX - s->scrollX_);
    contentY_ = S16(originY - s->scrollY_);
    // Blending multiplies down the tree, so a 0 here hides the whole subtree without changing the
    // visibility of the widgets in it.
    layerBlending_ = visible_ ? MultiplyBlendValues(p->layerBlending_, s->blending_) : 0;
    scaleX_ = MultiplyRatio(p->scaleX_, s->xScale_);
    scaleY_ = MultiplyRatio(p->scaleY_, s->yScale_);
  }
  for (WidgetBase* child = children_.GetFirstElement(); child; child = child->GetNextElement())
    if (child->IsLayer()) static_cast<Layer*>(child)->UpdateLayers();
}

ILayer* peloCreateLayer(IResource* /*resource*/) {
  Layer* layer = new (std::nothrow) Layer();
  if (!layer) PELO_REPORT(EOutOfMemory());
  return layer;
}

}  // namespace peloxx
