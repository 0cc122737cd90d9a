// The walks, key directions and state marks the navigating containers share.
#include "navigation.h"

#include <algorithm>

namespace peloxx {

// Helpers that keep no state of their own: they turn a key into a direction, search a container
// for the next child that can take the focus, and set the children's state marks. The index found
// is only answered, and moving the focus there is left to the caller.
int CommandDirection(ControlCommand command, unsigned int options) {
  struct Pair {
    unsigned int option;
    ControlCommand back, forward;
  };
  static constexpr Pair kPairs[] = {{kNavigateUpDown, kCommandUp, kCommandDown},
                                    {kNavigateLeftRight, kCommandLeft, kCommandRight},
                                    {kNavigateOkBack, kCommandBack, kCommandOk}};
  for (const Pair& pair : kPairs) {
    if (!(options & pair.option)) continue;
    if (command == pair.back) return -1;
    if (command == pair.forward) return 1;
  }
  return 0;
}

int WalkToQualifyingChild(Container* container, unsigned int current, bool forward, bool wrap, bool skipDisabled) {
  const unsigned int n = container->GetControlCount();
  unsigned int i = current;
  // An empty container never enters the loop, so n - 1 is not computed from 0.
  for (unsigned int step = 0; step < n; step++) {
    if (forward) {
      if (i < n - 1)
        i++;
      else if (wrap)
        i = 0;
      else
        return -1;
    } else {
      // An index past the count is first brought down to n: with 4 children, 9 goes to child 3.
      if (i > 0)
        i = std::min(i, n) - 1;
      else if (wrap)
        i = n - 1;
      else
        return -1;
    }
    if (i == current) return -1;
    if (QualifiesForFocus(container->GetControl(i), skipDisabled)) return static_cast<int>(i);
  }
  return -1;
}

void SetItemState(IControl* item, bool containerFocused, unsigned int selectionMode, bool current) {
  unsigned int value = 0;
  // The focused and active bits are always in the mask, so marks no longer due are cleared. The
  // selected bit joins only when the mode governs it: kSelectNever leaves it out, as does
  // kSelectFollowsWhileFocused while the container is not focused.
  unsigned int mask = kStateFocused | kStateActive;
  if (containerFocused) value = (current && !item->IsStatic()) ? kStateFocused | kStateActive : kStateActive;
  if (selectionMode == kSelectAlways || selectionMode == kSelectWhileFocused) {
    mask |= kStateSelected;
    if (current && (selectionMode == kSelectAlways || containerFocused)) value |= kStateSelected;
  } else if (selectionMode == kSelectFollowsWhileFocused && containerFocused) {
    mask |= kStateSelected;
    if (current) value |= kStateSelected;
  }
  item->SetState(value, mask);
}

void MarkItems(Container* container, unsigned int focusIndex, unsigned int selectionMode) {
  const bool focused = container->IsFocused();
  // Focus boxes are not marked but still counted, since focusIndex is an index among all children.
  unsigned int k = 0;
  for (IControl* c = container->GetFirstControl(); c; c = c->GetNextControl(), k++)
    if (c->GetClassID() != ControlClassFocusBox) SetItemState(c, focused, selectionMode, k == focusIndex);
}

void FocusBoxesFollow(Container* container, bool focused) {
  for (IControl* c = container->GetFirstControl(); c; c = c->GetNextControl())
    if (c->GetClassID() == ControlClassFocusBox) c->SetState(focused ? kStateFocused : 0, kStateFocused);
}

void ShowOnlyChild(Container* container, unsigned int shown, unsigned int value, unsigned int shownValue,
                   unsigned int mask) {
  unsigned int k = 0;
  for (IControl* c = container->GetFirstControl(); c; c = c->GetNextControl(), k++) {
    if (k == shown) {
      // The shown child is installed before its state is set, while the others get their state
      // before they are taken out.
      c->Install(container->GetChildLayer());
      c->SetState(shownValue, mask);
    } else {
      c->SetState(value, mask);
      c->UnInstall(false);
    }
  }
}

}  // namespace peloxx
