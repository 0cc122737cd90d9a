// What the navigating containers (menu, list, panel, page, entry) share: which child may take the
// focus, the step from child to child that ends after one round, the direction a key command
// asks for, and the state marks they put on their children.
#pragma once

#include "pelo/control.h"
#include "timeline_time.h"

namespace peloxx {

// Direction options of the panel, page and entry: which key pairs move (or enter and leave).
constexpr unsigned int kNavigateLeftRight = 0x1;  // left back, right forward
constexpr unsigned int kNavigateUpDown = 0x2;     // up back, down forward
constexpr unsigned int kNavigateOkBack = 0x4;     // back back, OK forward

// Selection modes of the menu and panel (the bits 0x300 of their options).
constexpr unsigned int kSelectionMask = 0x300;
constexpr unsigned int kSelectAlways = 0;
constexpr unsigned int kSelectWhileFocused = 0x100;
constexpr unsigned int kSelectFollowsWhileFocused = 0x200;
constexpr unsigned int kSelectNever = 0x300;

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

// +1 when `command` is the forward key of a pair chosen in `options`, -1 when it is the back
// key, 0 otherwise.
int CommandDirection(ControlCommand command, unsigned int options);

// A child that may take the focus: one that exists, is not static, and is enabled unless
// disabled children are skipped.
inline bool QualifiesForFocus(IControl* child, bool skipDisabled) {
  return child && !child->IsStatic() && (child->IsEnabled() || !skipDisabled);
}

// Steps from child `current` of `container` toward the next (or previous) child, wrapping at an
// end when `wrap`, and answers the index of the first child that qualifies; -1 when the walk
// reaches an end or comes back to `current`. From an index at or past the count, forward goes on
// only by wrapping to child 0, backward from the last child. The walk takes at most one round of
// the children, so children that never qualify end it as well.
int WalkToQualifyingChild(Container* container, unsigned int current, bool forward, bool wrap, bool skipDisabled);

// The marks of one item (or list row): active while its container is focused, focused as well
// when it is the `current` one and not static, and selected as the selection mode says.
void SetItemState(IControl* item, bool containerFocused, unsigned int selectionMode, bool current);

// The item marks of a menu or panel: every child but the focus boxes is active while the
// container is focused, the child at `focusIndex` focused as well unless it is static, and
// selected as the selection mode says.
void MarkItems(Container* container, unsigned int focusIndex, unsigned int selectionMode);

// Every focus box child of `container` holds the focused flag exactly while `focused`.
void FocusBoxesFollow(Container* container, bool focused);

// What a menu or panel does when it takes or loses the focus, after its own flag: back to child 0
// when it takes the focus with reset on focus and is not sunken, else a refresh of everything;
// then off a focused child that cannot hold the focus (past a static child, and again past a
// disabled one when disabled children are skipped, both told by the child focused before the
// first move); last the focus boxes follow.
template <class MoveNext>
void RefreshItemsOnFocus(Container* container, bool focused, bool resetOnFocus, bool skipDisabled,
                         MoveNext moveNext) {
  if (focused && resetOnFocus && !container->IsSunken())
    container->SetFocusIndex(0);
  else
    container->Update(kUpdateAll, 0, 0);
  if (IControl* child = container->GetFocusedControl()) {
    const bool isStatic = child->IsStatic();
    const bool disabled = !child->IsEnabled();
    if (isStatic) moveNext();
    if (disabled && skipDisabled) moveNext();
  }
  FocusBoxesFollow(container, focused);
}

// Shows the child at `shown` alone: in child order, every other child gets `value` under `mask`
// and is taken out of the display; the shown child is installed in the child layer (nothing when
// it is) and gets `shownValue`.
void ShowOnlyChild(Container* container, unsigned int shown, unsigned int value, unsigned int shownValue,
                   unsigned int mask);

}  // namespace peloxx
