// The union.
#include "pelo/union.h"

#include <new>

#include "navigation.h"

namespace peloxx {
namespace {
// Groups children that can act as one control: a command may go to the first child that handles it
// or to every child, and the focus may be shown on none, all or the current one. CommandMode and
// FocusMode choose between these. Command may move the focus index, and Update turns the index and
// the union's own focus into the timeline's time and each child's state.
constexpr char kPeloSource[] = "src/control/union";
}  // namespace

Union::Union(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
             int item, int field, IAnimation* animation, ILayer* childLayer, ITimeline* timeline, int offset,
             int factor, unsigned int options)
    : Container(resource, ControlClassUnion, controlId, listener, binding, item, field, animation, childLayer),
      timeline_(timeline),
      offset_(offset),
      factor_(factor),
      options_(options) {}

Union::~Union() { timeline_ = nullptr; }

bool Union::Command(ControlCommand command) {
  bool handled = false;
  // Children come before the base class here, the reverse of Panel and Page.
  if (CommandMode() != kUnionCommandNone) {
    unsigned int position = 0;
    for (IControl* c = GetFirstControl(); c; c = c->GetNextControl(), position++) {
      if (!c->Command(command)) continue;
      handled = true;
      // With children 1 and 2 both handling the command, the index ends at 1 when the first one
      // stops the loop and at 2 when all are asked. Static children never take it.
      if (FocusMode() == kUnionFocusCurrent && !c->IsStatic()) SetFocusIndex(position);
      if (CommandMode() == kUnionCommandFirst) break;
    }
  }
  // The base class sees the command only if no child handled it.
  return handled || ControlTemplate::Command(command);
}

void Union::Update(ControlUpdateMode mode, int item, int field) {
  if (!IsVisible()) return;
  if (mode == kUpdateData && (item != GetDataItem() || field != GetDataField())) return;
  const unsigned int f = GetFocusIndex();
  // Set before the focus mode is checked, so the timeline follows the index even when children's
  // states are left alone.
  if (timeline_) timeline_->JumpToTime(TimeAtIndex(offset_, factor_, f));
  if (FocusMode() == kUnionFocusNone) return;
  unsigned int position = 0;
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl(), position++) {
    // Without the union's focus the state stays 0, which clears both the active and the focused
    // bit under the mask.
    unsigned int state = 0;
    if (IsFocused()) {
      state = kStateActive;
      // Except in kUnionFocusAll, only the child at the focus index can be marked focused.
      const bool takesFocus = FocusMode() == kUnionFocusAll || position == f;
      if (takesFocus && !c->IsStatic()) state |= kStateFocused;
    }
    c->SetState(state, kStateFocused | kStateActive);
  }
}

void Union::Focus(bool focused) {
  Container::Focus(focused);
  if (FocusMode() != kUnionFocusNone) Enter(focused);
  // Runs after the base class has taken the change, since the states depend on IsFocused. The
  // zeros are not compared, because only kUpdateData checks item and field.
  Update(kUpdateAll, 0, 0);
}

void Union::Activate(bool active) {
  Container::Activate(active);
  Update(kUpdateAll, 0, 0);
}

IControl* peloCreateUnion(IResource* resource, unsigned int controlId, IControlListener* listener,
                          IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* childLayer,
                          ITimeline* timeline, int offset, int factor, unsigned int options) {
  Union* made = new (std::nothrow) Union(resource, controlId, listener, binding, item, field, animation, childLayer,
                                         timeline, offset, factor, options);
  // Running out of memory is reported and null is returned, so the caller must check the result.
  if (!made) PELO_REPORT(EOutOfMemory());
  return made;
}

}  // namespace peloxx
