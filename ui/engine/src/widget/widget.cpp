// The widget base: attributes, change marking, modified copies and the update passes that turn
// changes into dirty rectangles; the plain widget.
#include "pelo/widget.h"

#include <algorithm>

#include "pelo/layer.h"
#include "pelo/modifier.h"
#include "pelo/painter.h"
#include "pelo/scene.h"

namespace peloxx {

namespace {
// Holds the state shared by widgets and turns attribute changes into areas to repaint. Setters
// store a value and collect flags; Modify then refreshes the modified copies and lets modifiers
// alter them, Sort works out the drawing order, and Dirty drops flags that made no visible
// difference and reports the rest. Modify has to precede the passes that read the shown state, and
// Dirty compares depths that Sort has already set. Kill detaches widgets marked as dying, and only
// once nothing below them is still being removed.
short S16(int v) { return static_cast<short>(v); }
}  // namespace

WidgetBase::~WidgetBase() {
  if (modified_) {
    // The member is cleared before the release, so it does not refer to the copy while that is
    // being destroyed.
    WidgetBase* copy = modified_;
    modified_ = nullptr;
    copy->Release();
  }
  // Modifiers held elsewhere (by an animation) must not point back at a widget that is gone.
  for (ModifierBase* m = modifiers_.GetFirstElement(); m; m = m->GetNextElement()) m->SetOwner(nullptr);
  modifiers_.ReleaseElements();
}

void WidgetBase::Mark(unsigned char flag) {
  // Flags add up until the update passes look at them. A widget without a scene still collects
  // them but has nothing to notify.
  changes_ |= flag;
  if (scene_) scene_->SetDirty();
}

IPainter* WidgetBase::Painter() const { return scene_ ? scene_->GetPainter() : nullptr; }

ILayer* WidgetBase::ParentLayer() const { return parent_ ? static_cast<ILayer*>(parent_) : nullptr; }

void WidgetBase::SetRemovingState(bool removing) {
  if (removing)
    removal_ = WidgetRemoving;
  else if (removal_ == WidgetRemoving)
    removal_ = WidgetDying;
}

void WidgetBase::SetVisible(bool visible) {
  if (visible == (visible_ != 0)) return;
  visible_ = visible ? 1 : 0;
  SetFaded();
}

// Returns false for an attribute the base does not know. Values are narrowed without a range
// check, so a blending of 256 is stored as 0.
bool WidgetBase::SetCommonAttribute(AttrIndex index, int value) {
  switch (index) {
    case AttrX: x_ = S16(value); SetMoved(); return true;
    case AttrY: y_ = S16(value); SetMoved(); return true;
    case AttrZ: z_ = S16(value); SetReordered(); return true;
    case AttrWidth: width_ = S16(value); SetMoved(); return true;
    case AttrHeight: height_ = S16(value); SetMoved(); return true;
    case AttrOriginX: originX_ = S16(value); SetMoved(); return true;
    case AttrOriginY: originY_ = S16(value); SetMoved(); return true;
    case AttrXScale: xScale_ = static_cast<unsigned short>(value); SetScaled(); return true;
    case AttrYScale: yScale_ = static_cast<unsigned short>(value); SetScaled(); return true;
    case AttrBlending: blending_ = static_cast<unsigned char>(value); SetFaded(); return true;
    case AttrBlendMode: blendMode_ = static_cast<unsigned char>(value); SetFaded(); return true;
    default: return false;
  }
}

bool WidgetBase::GetCommonAttribute(AttrIndex index, int* value) const {
  switch (index) {
    case AttrX: *value = x_; return true;
    case AttrY: *value = y_; return true;
    case AttrZ: *value = z_; return true;
    case AttrWidth: *value = width_; return true;
    case AttrHeight: *value = height_; return true;
    case AttrOriginX: *value = originX_; return true;
    case AttrOriginY: *value = originY_; return true;
    case AttrXScale: *value = xScale_; return true;
    case AttrYScale: *value = yScale_; return true;
    case AttrBlending: *value = blending_; return true;
    case AttrBlendMode: *value = blendMode_; return true;
    default: return false;
  }
}

// Takes only the placement, size, scale and blending that modifiers may alter. Visibility, blend
// mode, anchors and change flags stay with each widget, which is why painting reads the blend mode
// from the original.
void WidgetBase::Copy(WidgetBase* from) {
  if (!from) return;
  x_ = from->x_;
  y_ = from->y_;
  z_ = from->z_;
  originX_ = from->originX_;
  originY_ = from->originY_;
  xScale_ = from->xScale_;
  yScale_ = from->yScale_;
  width_ = from->width_;
  height_ = from->height_;
  blending_ = from->blending_;
}

void WidgetBase::CreateModified() {
  if (modified_) return;
  WidgetBase* copy = Clone();
  if (!copy) return;
  // This reference belongs to modified_ and is given back in DestroyModified or the destructor.
  copy->Hold();
  modified_ = copy;
  // A layer's copy has no children of its own in its list, so it is linked to the layer it was
  // made from.
  if (isLayer_) static_cast<Layer*>(copy)->source_ = static_cast<Layer*>(this);
}

void WidgetBase::DestroyModified() {
  // The widget's own modifiers keep the copy alive. Those of the parent layer are not looked at
  // here, so a caller has to make sure that they no longer need it.
  if (!modified_ || !modifiers_.IsEmpty()) return;
  WidgetBase* copy = modified_;
  modified_ = nullptr;
  copy->Release();
}

void WidgetBase::AddModifier(ModifierBase* modifier) {
  if (!modifier) return;
  modifiers_.AddElement(modifier);
  CreateModified();
  modifier->SetOwner(this);
  SetMoved();  // drawn from its modified copy from the next update on
}

void WidgetBase::RemoveModifier(ModifierBase* modifier) {
  if (!modifiers_.Contains(modifier)) return;
  modifier->SetOwner(nullptr);
  modifiers_.RemoveElement(modifier);
  // The copy is kept, as the parent layer's modifiers may still use it. With no modifier left,
  // Modify just refreshes it to match the widget.
  SetMoved();  // no longer drawn as the modifier placed it
}

void WidgetBase::Modify() {
  if (!isLayer_) {
    // Starting again from the widget's own values keeps effects from piling up: a modifier that
    // adds 10 to x gives x + 10 in each pass, not 10 more each time.
    if (modified_) modified_->Copy(this);
    IWidget* copy = modified_ ? modified_->GetWidget() : nullptr;
    for (ModifierBase* m = modifiers_.GetFirstElement(); m; m = m->GetNextElement()) m->Modify(copy);
    return;
  }
  Layer* layer = static_cast<Layer*>(this);
  for (WidgetBase* child = layer->GetChildren().GetFirstElement(); child; child = child->GetNextElement()) {
    // The child refreshes its copy and applies its own modifiers first; the layer's modifiers then
    // work on top of that result. In the opposite order the refresh would wipe out their effect.
    child->Modify();
    if (!child->modified_) continue;
    for (ModifierBase* m = modifiers_.GetFirstElement(); m; m = m->GetNextElement())
      m->Modify(child->modified_->GetWidget());
  }
  if (modified_) modified_->Copy(this);
}

void WidgetBase::Sort() {
  if (parent_ && scene_) {
    // Depth is relative to the parent, so a parent must be handled before its children: a z of 3
    // in a layer of depth 10 gives 13.
    const short depth = S16(parent_->depth_ + Shown()->z_);
    // A number is drawn for each widget even if nothing changed, so the sequence follows the order
    // of the walk. Inserting a child at the front therefore shifts the numbers of those after it.
    const short sequence = static_cast<short>(scene_->NextSequence());
    if (depth != depth_ || sequence != sequence_) {
      depth_ = depth;
      sequence_ = sequence;
      scene_->SortWidget(this);
    }
  }
  if (isLayer_) {
    Layer* layer = static_cast<Layer*>(this);
    for (WidgetBase* child = layer->GetChildren().GetFirstElement(); child; child = child->GetNextElement())
      child->Sort();
  }
}

// Each block recomputes one aspect and clears its flag if the result equals the stored one. The
// order matters, since the Faded block can add Moved and the Moved block can add Changed. A null
// manager still brings the stored state up to date.
void WidgetBase::Dirty(DirtyManager* dm) {
  if (changes_ == 0 || !parent_) return;
  const Layer* p = parent_;
  const WidgetBase* s = Shown();

  if (changes_ & Faded) {
    computedBlending_ = MultiplyBlendValues(p->layerBlending_, s->blending_);
    if (computedBlending_ == paintedBlending_ && visible_ == paintedVisible_) {
      changes_ &= static_cast<unsigned char>(~Faded);
    } else {
      // A widget appearing from blending 0 must invalidate its new rectangle.
      if (paintedBlending_ == 0) changes_ |= Moved;
      paintedBlending_ = computedBlending_;
      paintedVisible_ = visible_;
    }
  }
  if (changes_ & Scaled) {
    // Solid widgets paint no scaled content, so a new scale matters to them only through their
    // rectangle.
    if (solid_) {
      changes_ &= static_cast<unsigned char>(~Scaled);
    } else {
      const unsigned short sx = MultiplyRatio(s->xScale_, p->scaleX_);
      const unsigned short sy = MultiplyRatio(s->yScale_, p->scaleY_);
      if (sx == effectiveScaleX_ && sy == effectiveScaleY_) {
        changes_ &= static_cast<unsigned char>(~Scaled);
      } else {
        effectiveScaleX_ = sx;
        effectiveScaleY_ = sy;
      }
    }
  }
  if (changes_ & Moved) {
    DirtyRect full;
    // Offsets and sizes are scaled by the parent before its content origin is added. With x 30,
    // origin 10, parent scale 128 and content origin 100, the left edge is 20 * 128 / 256 + 100 =
    // 110; a width of 40 then ends at 130.
    full.x1 = S16(MultiplyRatio(S16(s->x_ - s->originX_), p->scaleX_) + p->contentX_);
    full.y1 = S16(MultiplyRatio(S16(s->y_ - s->originY_), p->scaleY_) + p->contentY_);
    full.x2 = S16(full.x1 + MultiplyRatio(s->width_, p->scaleX_));
    full.y2 = S16(full.y1 + MultiplyRatio(s->height_, p->scaleY_));
    DirtyRect clipped;
    clipped.x1 = std::max(full.x1, p->clip_.x1);
    clipped.y1 = std::max(full.y1, p->clip_.y1);
    clipped.x2 = std::min(full.x2, p->clip_.x2);
    clipped.y2 = std::min(full.y2, p->clip_.y2);
    if (clipped == clipped_) {
      changes_ &= static_cast<unsigned char>(~Moved);
      // The content moved under an unchanged window.
      if (!solid_ && full != full_) changes_ |= Changed;
    } else {
      // The area being left is added before it is overwritten, and the new one follows at the end,
      // so both are repainted.
      if (dm) dm->Add(clipped_);
      clipped_ = clipped;
    }
    // Stored even when the clipped part is unchanged, because painting places images by the full
    // rectangle.
    full_ = full;
  }
  if (changes_ & Reordered) {
    if (depth_ == paintedDepth_ && sequence_ == paintedSequence_) {
      changes_ &= static_cast<unsigned char>(~Reordered);
    } else {
      paintedDepth_ = depth_;
      paintedSequence_ = sequence_;
    }
  }
  // This applies only when sliding is the sole change left; together with any other flag the whole
  // rectangle is repainted.
  if (changes_ == Slid && scene_) {
    // The scene moves the painted pixels when it can, and adds the rectangle when it cannot.
    scene_->OfferSlide(this, SlideDistance());
    return;
  }
  if (changes_ != 0 && dm) dm->Add(clipped_);
}

// Returns false while this widget or something below it is still being removed, which also keeps
// the layers above from being detached.
bool WidgetBase::Kill() {
  if (removal_ == WidgetRemoving) return false;
  if (isLayer_) {
    bool done = true;
    Layer* layer = static_cast<Layer*>(this);
    for (WidgetBase* child = layer->children_.GetFirstElement(); child;) {
      // The successor is read first because Kill may take the child out of the list and destroy
      // it.
      WidgetBase* next = child->GetNextElement();
      if (!child->Kill()) done = false;
      child = next;
    }
    if (!done) return false;
  }
  if (removal_ == WidgetDying && parent_) {
    // The list may hold the last reference, so the widget keeps itself alive until its links are
    // cut. Release can destroy it, and no member is used after that.
    Hold();
    if (parent_->children_.RemoveElement(this)) {
      DestroyModified();
      SetScene(nullptr);
      parent_ = nullptr;
    }
    Release();
  }
  return true;
}

void WidgetBase::SetScene(Scene* scene) {
  if (scene != scene_) {
    if (scene_) scene_->RemoveWidget(this);
    scene_ = scene;
    if (scene_) {
      scene_->AddWidget(this);
      SetSettled();
    }
  }
  // The recursion runs even when the scene is unchanged, so children that were added while there
  // was no scene are still registered.
  if (isLayer_) {
    Layer* layer = static_cast<Layer*>(this);
    for (WidgetBase* child = layer->children_.GetFirstElement(); child; child = child->GetNextElement())
      child->SetScene(scene);
  }
}

// Applies a change in the parent's width. With both sides anchored the width takes up the
// difference and a layer passes it on to its children; with only the right side anchored the
// widget moves. Nothing is marked here, so the caller has to do that.
void WidgetBase::AnchorX(short dx) {
  if (!(anchors_ & AnchorRight)) return;
  if (anchors_ & AnchorLeft) {
    width_ = S16(width_ + dx);
    if (isLayer_) static_cast<Layer*>(this)->AnchorChildX(dx);
  } else {
    x_ = S16(x_ + dx);
  }
}

void WidgetBase::AnchorY(short dy) {
  if (!(anchors_ & AnchorBottom)) return;
  if (anchors_ & AnchorTop) {
    height_ = S16(height_ + dy);
    if (isLayer_) static_cast<Layer*>(this)->AnchorChildY(dy);
  } else {
    y_ = S16(y_ + dy);
  }
}

void WidgetBase::Paint() {
  IPainter* painter = Painter();
  if (!painter) return;
  // Fallback for widgets that cannot draw their content, such as a pattern whose image does not
  // open: the visible part gets a flat colour.
  painter->DrawRectangle(clipped_.x1, clipped_.y1, S16(clipped_.x2 - clipped_.x1), S16(clipped_.y2 - clipped_.y1),
                         0x00FF00FFu, paintedBlending_, static_cast<BlendMode>(blendMode_));
}

void Widget::AddModifier(IModifier* modifier) { WidgetBase::AddModifier(ModifierBase::FromModifier(modifier)); }

void Widget::RemoveModifier(IModifier* modifier) {
  WidgetBase::RemoveModifier(ModifierBase::FromModifier(modifier));
}

void Widget::SetAttribute(AttrIndex index, int value) { SetCommonAttribute(index, value); }

int Widget::GetAttribute(AttrIndex index) {
  int value = 0;
  // An unknown attribute reads as 0, which a caller cannot tell from a stored 0.
  return GetCommonAttribute(index, &value) ? value : 0;
}

}  // namespace peloxx
