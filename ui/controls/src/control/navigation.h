// What the menu and the list share in moving among their items: the direction commands as a line
// or a grid reads them, and the states each gives its items on every refresh (the focused item is
// focused and active while its container has the focus, every other item only active, and the
// selection mode, 0x300 of both kinds' options, says when the focused item is also selected).
#pragma once

#include "pelo/control.h"

namespace peloxx {

// The command a line or grid acts on. A horizontal grid swaps the axes (up and left, down and
// right); a horizontal line takes left as up and right as down and nothing else (kCommandNone).
inline ControlCommand AlongTheLines(ControlCommand command, bool grid, bool horizontal) {
  if (!horizontal) return command;
  if (grid) {
    switch (command) {
      case kCommandUp: return kCommandLeft;
      case kCommandDown: return kCommandRight;
      case kCommandLeft: return kCommandUp;
      case kCommandRight: return kCommandDown;
      default: return command;
    }
  }
  if (command == kCommandLeft) return kCommandUp;
  if (command == kCommandRight) return kCommandDown;
  return kCommandNone;
}

// Selection modes: always, only while focused, following the focus while focused, never.
constexpr unsigned int kSelectionMask = 0x300;
constexpr unsigned int kSelectionWhileFocused = 0x100;
constexpr unsigned int kSelectionFollowsWhileFocused = 0x200;

// SetState on one item: `current` is the focused item of the container.
inline void SetItemState(IControl* item, bool containerFocused, unsigned int options, bool current) {
  unsigned int value = 0;
  unsigned int mask = kStateFocused | kStateActive;
  if (containerFocused)
    value = (current && !item->IsStatic()) ? kStateFocused | kStateActive : kStateActive;
  const unsigned int selection = options & kSelectionMask;
  if (selection == 0 || selection == kSelectionWhileFocused) {
    mask |= kStateSelected;
    if (current && (selection == 0 || containerFocused)) value |= kStateSelected;
  } else if (selection == kSelectionFollowsWhileFocused && containerFocused) {
    mask |= kStateSelected;
    if (current) value |= kStateSelected;
  }
  item->SetState(value, mask);
}

}  // namespace peloxx
