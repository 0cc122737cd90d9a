// The list (class id 18): a container that shows the items of a data set through a fixed set of
// row controls. Its data binding is the cursor: the current item is the focused item, the start
// item the first item of the window, and row k shows item start + first-row offset + k (the
// controls inside a row read it through their own relative data items), so scrolling moves the
// start item and never makes or destroys controls. The direction commands move the current item,
// the window follows it, rows outside the data are taken off the screen, a single-step scroll
// slides the rows on the scroll timeline, and a linked scroll bar shows the window's place.
//
// Every walk is bounded: the walks over rows for enabled ones look at each row at most once, so a
// list whose rows are all disabled ends its move at once. A page size of 0 is taken as 1.
//
// Rows and items: the row of item i is the child at position i mod page size. A list with fewer
// rows than its page has no row for some items; such an item counts as a disabled one, so a walk
// that skips disabled items never lands on an item that nothing on the screen can show.
#pragma once

#include "pelo/control.h"
#include "pelo/scroll_bar.h"

namespace peloxx {

// List options.
constexpr unsigned int kListHorizontal = 0x1;
constexpr unsigned int kListWrapBackward = 0x2;
constexpr unsigned int kListWrapForward = 0x4;
constexpr unsigned int kListPaging = 0x8;
constexpr unsigned int kListFocusable = 0x10;
constexpr unsigned int kListSelectionMask = 0x300;
constexpr unsigned int kListSelectWhileFocused = 0x100;
constexpr unsigned int kListSelectFollowsWhileFocused = 0x200;
constexpr unsigned int kListSelectNever = 0x300;
constexpr unsigned int kListResetOnFocus = 0x400;
constexpr unsigned int kListOpenEnded = 0x800;
constexpr unsigned int kListLineEndMask = 0x3000;
constexpr unsigned int kListLineEndContinue = 0x1000;
constexpr unsigned int kListLineEndWrap = 0x2000;
constexpr unsigned int kListSkipDisabled = 0x4000;

// Plays of a single-step scroll: back and forward, for a vertical and a horizontal list.
constexpr AnimationPlay kPlayScrolledBack = 0x4013;
constexpr AnimationPlay kPlayScrolledForward = 0x4014;
constexpr AnimationPlay kPlayScrolledLeft = 0x4015;
constexpr AnimationPlay kPlayScrolledRight = 0x4016;

class List : public Container {
 public:
  List(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
       int firstRowOffset, IAnimation* animation, ILayer* childLayer, short originX, short pitchX, short originY,
       short pitchY, ITimeline* focusTimeline, int focusBase, int focusStep, ITimeline* scrollTimeline,
       unsigned int pageSize, unsigned int lineLength, unsigned int flags);
  ~List() override;

  void Link(ControlLink type, IControl* control) override;
  bool Install(ILayer* parent) override;
  void Focus(bool focused) override;
  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;
  bool IsStatic() override { return (flags_ & kListFocusable) == 0; }
  // The row that shows the current item, or null.
  IControl* GetFocusedControl() override;
  // Makes the item that `row` shows the current one.
  bool FocusControl(IControl* row) override;

  void UpdateLayout(int shift);
  IControl* GetControlByIndex(int item);
  void EnsureVisible(unsigned int item);
  // The nearest item at or after (before) `item` whose row is enabled; `item` - 1 (+ 1) when none.
  int GetNextVisibleControl(int item);
  int GetPreviousVisibleControl(int item);
  bool FocusPreviousRow();
  bool FocusPreviousItem();
  bool FocusNextRow();
  bool FocusNextItem();

  unsigned int GetPageSize() const { return pageSize_; }

 private:
  bool RowEnabled(int item);
  // Ends a move on `n` (moving on past disabled rows when asked); false when it stays on `current`.
  bool EndMove(int n, int current, bool forward);
  // The current item corrected for disabled rows, made current and put in the window.
  void PlaceCurrent();
  void TellScrollBar();

  PELOObjPtr<IScrollBar> scrollBar_;
  PELOObjPtr<ITimeline> focusTimeline_;
  int focusBase_;
  int focusStep_;
  PELOObjPtr<ITimeline> scrollTimeline_;
  short originX_;
  short pitchX_;
  short originY_;
  short pitchY_;
  unsigned int pageSize_;
  unsigned int lineLength_;
  int previousStart_ = 0;
  int firstRowOffset_;
  unsigned int flags_;
};

}  // namespace peloxx
