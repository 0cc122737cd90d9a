// The page control.
#include "pelo/page.h"

#include <new>

#include "navigation.h"

namespace peloxx {
namespace {
// Shows one child at a time, the one at the focus index, and moves its timeline to a time that
// follows that index. Commands go to Container first; what it leaves unhandled may turn to the
// next or previous page. Turn picks the new index, and Update brings the timeline, the visible
// child and the children's states in line with it.
constexpr char kPeloSource[] = "src/control/page";
}  // namespace

Page::Page(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
           int field, IAnimation* animation, ILayer* childLayer, ITimeline* timeline, int timeBase, int timeStep,
           unsigned int flags)
    : Container(resource, ControlClassPage, controlId, listener, binding, item, field, animation, childLayer),
      timeline_(timeline),
      timeBase_(timeBase),
      timeStep_(timeStep),
      flags_(flags) {}

Page::~Page() { timeline_ = nullptr; }

// Goes straight to ControlTemplate, stepping over any Install of Container's own; UnInstall does
// the same and then takes down only the current page, if there is one.
bool Page::Install(ILayer* parent) { return ControlTemplate::Install(parent); }

void Page::UnInstall(bool immediately) {
  ControlTemplate::UnInstall(immediately);
  if (IControl* page = GetFocusedControl()) page->UnInstall(immediately);
}

bool Page::Turn(bool forward) {
  const bool wrap = (flags_ & (forward ? kPageWrapForward : kPageWrapBackward)) != 0;
  const int to = WalkToQualifyingChild(this, GetFocusIndex(), forward, wrap, (flags_ & kPageSkipDisabled) != 0);
  // A negative result means no child qualifies, and the focus index stays as it was.
  if (to < 0) return false;
  SetFocusIndex(static_cast<unsigned int>(to));
  return true;
}

void Page::Update(ControlUpdateMode mode, int item, int field) {
  if (!IsVisible()) return;
  // A data update counts only for this control's own item and field; the other modes pass whatever
  // their arguments.
  if (mode == kUpdateData && (item != GetDataItem() || field != GetDataField())) return;
  const unsigned int f = GetFocusIndex();
  // With a base of 100 and a step of 50, page 2 plays to time 200.
  if (timeline_) timeline_->PlayToTime(TimeAtIndex(timeBase_, timeStep_, f));
  const unsigned int value = IsFocused() ? kStateActive : 0;
  IControl* current = GetControl(f);
  // The current page is marked focused only when this control has the focus and the page exists
  // and is not static; otherwise it gets the same state as value.
  const unsigned int currentValue =
      IsFocused() && current && !current->IsStatic() ? kStateActive | kStateFocused : value;
  ShowOnlyChild(this, f, value, currentValue, kStateActive | kStateFocused);
}

bool Page::Command(ControlCommand command) {
  if (Container::Command(command)) return true;
  switch (CommandDirection(command, flags_)) {
    case 1: return FocusNextPage();
    case -1: return FocusPreviousPage();
    default: return false;
  }
}

void Page::Focus(bool focused) {
  Container::Focus(focused);
  // A sunken control keeps its page instead of going back to the first. On the reset path the
  // focus is not passed to a page here; only the other branch does that.
  if (focused && (flags_ & kPageResetOnFocus) && !IsSunken())
    SetFocusIndex(0);
  else if (IControl* page = GetFocusedControl())
    page->Focus(focused);
  // Fetched again because the reset above may have changed the current page.
  IControl* page = GetFocusedControl();
  if (page && !page->IsEnabled() && (flags_ & kPageSkipDisabled)) FocusNextPage();
}

IControl* peloCreatePage(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* childLayer,
                         ITimeline* timeline, int timeBase, int timeStep, unsigned int flags) {
  Page* page = new (std::nothrow)
      Page(resource, controlId, listener, binding, item, field, animation, childLayer, timeline, timeBase, timeStep,
           flags);
  if (!page) PELO_REPORT(EOutOfMemory());
  return page;
}

}  // namespace peloxx
