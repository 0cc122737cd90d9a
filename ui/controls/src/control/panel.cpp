// The panel.
#include "pelo/panel.h"

#include <new>

#include "navigation.h"

namespace peloxx {
namespace {
// Keeps a focus index over children that are all part of one view, marks them according to the
// selection bits of flags_, and puts its timeline at the time for that index. Commands go to
// Container first, and what it leaves unhandled may move the focus forward or back. Move chooses
// the new index, and Update carries it to the timeline and the marks.
constexpr char kPeloSource[] = "src/control/panel";
}  // namespace

Panel::Panel(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
             int item, int field, IAnimation* animation, ILayer* childLayer, ILayer* secondLayer,
             ITimeline* timeline, int timeBase, int timeStep, unsigned int flags)
    : Container(resource, ControlClassPanel, controlId, listener, binding, item, field, animation, childLayer),
      timeline_(timeline),
      timeBase_(timeBase),
      timeStep_(timeStep),
      secondLayer_(secondLayer),
      flags_(flags) {}

Panel::~Panel() {
  secondLayer_ = nullptr;
  timeline_ = nullptr;
}

bool Panel::Move(bool forward) {
  const unsigned int n = GetControlCount();
  // Also keeps n - 1 below from wrapping round to a huge index.
  if (n == 0) return false;
  unsigned int current = GetFocusIndex();
  // The index may lie past the last control, so the walk starts from a valid one: index 5 with
  // three controls starts from 2.
  if (current > n - 1) current = n - 1;
  const bool wrap = (flags_ & (forward ? kPanelWrapForward : kPanelWrapBackward)) != 0;
  const int to = WalkToQualifyingChild(this, current, forward, wrap, (flags_ & kPanelSkipDisabled) != 0);
  // No control qualifies, so the focus index is left alone.
  if (to < 0) return false;
  SetFocusIndex(static_cast<unsigned int>(to));
  return true;
}

void Panel::Update(ControlUpdateMode mode, int item, int field) {
  if (!IsVisible()) return;
  // Data updates for another item or field change nothing here; other modes go on regardless of
  // item and field.
  if (mode == kUpdateData && (item != GetDataItem() || field != GetDataField())) return;
  const unsigned int f = GetFocusIndex();
  // Jumps straight to the time, where Page plays towards it. With a base of 0 and a step of 20,
  // index 3 gives 60.
  if (timeline_) timeline_->JumpToTime(TimeAtIndex(timeBase_, timeStep_, f));
  MarkItems(this, f, flags_ & kPanelSelectionMask);
}

bool Panel::Command(ControlCommand command) {
  if (Container::Command(command)) return true;
  switch (CommandDirection(command, flags_)) {
    case 1: return FocusNextControl();
    case -1: return FocusPreviousControl();
    default: return false;
  }
}

void Panel::Focus(bool focused) {
  Container::Focus(focused);
  // A panel is entered whenever it is focused.
  Enter(focused);
  // Comes after Container::Focus and Enter, so the items are refreshed once the panel itself has
  // its new focus and entered state. The callback moves on through this panel's own
  // FocusNextControl.
  RefreshItemsOnFocus(this, focused, (flags_ & kPanelResetOnFocus) != 0, (flags_ & kPanelSkipDisabled) != 0,
                      [this] { FocusNextControl(); });
}

IControl* peloCreatePanel(IResource* resource, unsigned int controlId, IControlListener* listener,
                          IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* childLayer,
                          ILayer* secondLayer, ITimeline* timeline, int timeBase, int timeStep, unsigned int flags) {
  Panel* panel = new (std::nothrow) Panel(resource, controlId, listener, binding, item, field, animation, childLayer,
                                          secondLayer, timeline, timeBase, timeStep, flags);
  if (!panel) PELO_REPORT(EOutOfMemory());
  return panel;
}

}  // namespace peloxx
