// The focus box.
#include "pelo/focus_box.h"

#include <cstdint>
#include <new>

#include "timeline_time.h"

namespace peloxx {
namespace {
// Draws a frame that follows the focused control: SetFocus takes over the position and size of
// that control's layer, either moving there by a timeline or setting its own layer directly. The
// last rectangle is kept in x_, y_, width_ and height_ as the start of the next move. While no
// control holds the box it stays hidden, whatever Show is asked. A second timeline can follow a
// bound data value independently of the moves.
constexpr char kPeloSource[] = "src/control/focus_box";
}  // namespace

FocusBox::FocusBox(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
                   int item, int field, IAnimation* animation, ITimeline* moveTimeline, ITimeline* valueTimeline,
                   int valueTimeBase, int valueTimeStep)
    : ControlTemplate(resource, ControlClassFocusBox, controlId, listener, binding, item, field, animation),
      moveTimeline_(moveTimeline),
      valueTimeline_(valueTimeline),
      valueTimeBase_(valueTimeBase),
      valueTimeStep_(valueTimeStep) {}

FocusBox::~FocusBox() {
  valueTimeline_ = nullptr;
  moveTimeline_ = nullptr;
}

bool FocusBox::Install(ILayer* parent) {
  const bool installed = ControlTemplate::Install(parent);
  // Nothing has the focus yet: the box waits hidden.
  if (!focused_) Show(false);
  return installed;
}

// A form shows its controls with Show(true) after installing them; without this condition the box
// would appear before any control has the focus.
void FocusBox::Show(bool visible) { ControlTemplate::Show(visible && focused_ != nullptr); }

void FocusBox::Update(ControlUpdateMode mode, int item, int field) {
  DataBinding* binding = GetDataBinding();
  if (!binding || !valueTimeline_) return;
  const int ownItem = GetDataItem();
  const int ownField = GetDataField();
  if (mode == kUpdateData && (item != ownItem || field != ownField)) return;
  const int value = binding->GetInteger(ownItem, ownField);
  const int minimum = binding->GetMinValue(ownItem, ownField);
  // The index counts from the field's minimum: value 7 with minimum 5 gives 2, and -3 with minimum
  // -5 gives 2 as well. The subtraction is unsigned because a signed one could overflow over a
  // wide range.
  valueTimeline_->JumpToTime(
      TimeAtIndex(valueTimeBase_, valueTimeStep_, static_cast<uint32_t>(value) - static_cast<uint32_t>(minimum)));
}

void FocusBox::SetFocus(IControl* control, bool focused) {
  if (!control) return;
  if (!focused) {
    // A blur from a control that no longer holds the box comes after another took it.
    if (focused_ && focused_ != control) return;
    focused_ = nullptr;
    Show(false);
    return;
  }
  focused_ = control;
  Show(true);
  ILayer* target = control->GetLayer();
  // A control without a layer leaves the box visible at its last rectangle.
  if (!target) return;
  if (moveTimeline_) {
    // Start values must be set before x_ to height_ take the new target below, or the move would
    // begin where it ends.
    moveTimeline_->SetStartValue(AttrX, x_);
    moveTimeline_->SetStartValue(AttrY, y_);
    moveTimeline_->SetStartValue(AttrWidth, width_);
    moveTimeline_->SetStartValue(AttrHeight, height_);
  }
  short x = static_cast<short>(target->GetAttribute(AttrX));
  short y = static_cast<short>(target->GetAttribute(AttrY));
  const short width = static_cast<short>(target->GetAttribute(AttrWidth));
  const short height = static_cast<short>(target->GetAttribute(AttrHeight));
  // The target's position is relative to the layer that holds it, so it goes through scene
  // coordinates into the box's holder. If the layers are only shifted, a target at 10 in a holder
  // at 100 is at 110 in the scene, and at 80 for a box whose holder is at 30. Width and height are
  // taken unchanged.
  if (ILayer* holder = target->GetLayer()) holder->LayerToScene(&x, &y);
  ILayer* own = GetLayer();
  if (ILayer* holder = own ? own->GetLayer() : nullptr) holder->SceneToLayer(&x, &y);
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  if (moveTimeline_) {
    moveTimeline_->SetEndValue(AttrX, x);
    moveTimeline_->SetEndValue(AttrY, y);
    moveTimeline_->SetEndValue(AttrWidth, width);
    moveTimeline_->SetEndValue(AttrHeight, height);
    // The timeline is first put at its start so the new values apply from there. A focused box
    // then plays to the end; an unfocused one jumps there without visible travel.
    moveTimeline_->JumpToPosition(0, 1);
    if (IsFocused())
      moveTimeline_->PlayToPosition(1, 1);
    else
      moveTimeline_->JumpToPosition(1, 1);
  } else if (own) {
    own->SetAttribute(AttrX, x);
    own->SetAttribute(AttrY, y);
    own->SetAttribute(AttrWidth, width);
    own->SetAttribute(AttrHeight, height);
  }
}

IControl* peloCreateFocusBox(IResource* resource, unsigned int controlId, IControlListener* listener,
                             IDataBinding* binding, int item, int field, IAnimation* animation,
                             ITimeline* moveTimeline, ITimeline* valueTimeline, int valueTimeBase, int valueTimeStep) {
  FocusBox* box = new (std::nothrow) FocusBox(resource, controlId, listener, binding, item, field, animation,
                                              moveTimeline, valueTimeline, valueTimeBase, valueTimeStep);
  if (!box) PELO_REPORT(EOutOfMemory());
  return box;
}

}  // namespace peloxx
