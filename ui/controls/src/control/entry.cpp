// The entry.
#include "pelo/entry.h"

#include <new>

#include "navigation.h"

namespace peloxx {
namespace {
// A container that shows the child at its focus index and has two levels of focus: focused, and
// entered. Until it is entered, commands stay with the entry itself; afterwards they go to the
// shown child first. Focus, Enter and data changes all end in Update, which moves the timeline to
// the index and sets the children's states again.
constexpr char kPeloSource[] = "src/control/entry";
}  // namespace

Entry::Entry(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
             int item, int field, IAnimation* animation, ILayer* childLayer, ITimeline* timeline, int timeBase,
             int timeStep, unsigned int options)
    : Container(resource, ControlClassEntry, controlId, listener, binding, item, field, animation, childLayer),
      timeline_(timeline),
      timeBase_(timeBase),
      timeStep_(timeStep),
      options_(options) {}

Entry::~Entry() { timeline_ = nullptr; }

bool Entry::Install(ILayer* parent) {
  // Calls ControlTemplate directly because Container::Install would install every child, not just
  // the shown one.
  const bool installed = ControlTemplate::Install(parent);
  if (IControl* shown = GetFocusedControl()) shown->Install(GetChildLayer());
  return installed;
}

void Entry::UnInstall(bool immediately) {
  ControlTemplate::UnInstall(immediately);
  if (IControl* shown = GetFocusedControl()) shown->UnInstall(immediately);
}

void Entry::Update(ControlUpdateMode mode, int item, int field) {
  if (!IsVisible()) return;
  // A data update counts only for the entry's own field, which holds the focus index; other modes
  // always refresh.
  if (mode == kUpdateData && (item != GetDataItem() || field != GetDataField())) return;
  const unsigned int f = GetFocusIndex();
  if (timeline_) timeline_->JumpToTime(TimeAtIndex(timeBase_, timeStep_, f));
  unsigned int value = 0;
  if (IsFocused()) value = IsEntered() ? kStateHighlighted | kStateActive : kStateHighlighted;
  // The states build up: 0 without focus, highlighted with focus, highlighted and active once
  // entered. The focused bit is added only to shownValue, and only when entered.
  const unsigned int shownValue = IsFocused() && IsEntered() ? value | kStateFocused : value;
  ShowOnlyChild(this, f, value, shownValue, kStateHighlighted | kStateActive | kStateFocused);
}

void Entry::Focus(bool focused) {
  Container::Focus(focused);
  // Losing the focus also leaves the entry, so it never comes back already entered.
  if (!focused) Enter(false);
  Update(kUpdateAll, 0, 0);
}

void Entry::Enter(bool entered) {
  Container::Enter(entered);
  Update(kUpdateAll, 0, 0);
}

bool Entry::Command(ControlCommand command) {
  if (IsEntered() ? Container::Command(command) : ControlTemplate::Command(command)) return true;
  // Direction 1 enters and -1 leaves. A direction that would change nothing, such as 1 when
  // already entered, is returned as not taken, so the caller can use it.
  const int direction = CommandDirection(command, options_);
  if (direction == 1 && !IsEntered()) {
    Enter(true);
    return true;
  }
  if (direction == -1 && IsEntered()) {
    Enter(false);
    return true;
  }
  return false;
}

IControl* peloCreateEntry(IResource* resource, unsigned int controlId, IControlListener* listener,
                          IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* childLayer,
                          ITimeline* timeline, int timeBase, int timeStep, unsigned int options) {
  Entry* entry = new (std::nothrow) Entry(resource, controlId, listener, binding, item, field, animation, childLayer,
                                          timeline, timeBase, timeStep, options);
  if (!entry) PELO_REPORT(EOutOfMemory());
  return entry;
}

}  // namespace peloxx
