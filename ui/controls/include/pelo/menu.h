// The menu (class id 17): a container whose children are its items, laid out in one line or in a
// grid of lines, with a window of a fixed number of them. The direction commands move the focus
// among the items (by index, or to the nearest item on screen), the window follows the focused
// item, the items' states mark the focused and selected one, and a linked scroll bar and two
// timelines (focus position, window position) show where the menu stands.
#pragma once

#include "pelo/control.h"
#include "pelo/scroll_bar.h"

namespace peloxx {

// Menu options.
constexpr unsigned int kMenuHorizontal = 0x1;
constexpr unsigned int kMenuWrapBackward = 0x2;
constexpr unsigned int kMenuWrapForward = 0x4;
constexpr unsigned int kMenuSkipDisabled = 0x8;
constexpr unsigned int kMenuPaging = 0x40;
constexpr unsigned int kMenuSelectionMask = 0x300;
constexpr unsigned int kMenuSelectWhileFocused = 0x100;
constexpr unsigned int kMenuSelectFollowsWhileFocused = 0x200;
constexpr unsigned int kMenuSelectNever = 0x300;
constexpr unsigned int kMenuResetOnFocus = 0x400;
constexpr unsigned int kMenuLineEndMask = 0x3000;
constexpr unsigned int kMenuLineEndContinue = 0x1000;
constexpr unsigned int kMenuLineEndWrap = 0x2000;
constexpr unsigned int kMenuFocusable = 0x10000;
constexpr unsigned int kMenuCircular = 0x100000;
// The longest page and line a menu takes (item positions are 16-bit).
constexpr unsigned int kMenuMaxLength = 0x7FFF;
constexpr unsigned int kMenuPositional = 0x1000000;

class Menu : public Container {
 public:
  Menu(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
       int field, IAnimation* animation, ILayer* childLayer, short originX, short pitchX, short originY, short pitchY,
       ITimeline* focusTimeline, int focusBase, int focusStep, ITimeline* scrollTimeline, int scrollBase,
       int scrollStep, unsigned int pageSize, unsigned int lineLength, unsigned int flags);
  ~Menu() override;

  void Link(ControlLink type, IControl* control) override;
  bool Install(ILayer* parent) override;
  void Focus(bool focused) override;
  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;
  bool IsStatic() override { return (flags_ & kMenuFocusable) == 0; }

  short GetVisibleCount();
  IControl* GetControlByVisibleIndex(unsigned int position, unsigned int* index);
  short IndexFromTotalToVisible(short index);
  short IndexFromVisibleToTotal(short position);
  bool FocusNextItem();
  bool FocusPreviousItem();
  bool FocusNextRow();
  bool FocusPreviousRow();
  bool FocusLeft() { return FocusNearest(kLeft); }
  bool FocusRight() { return FocusNearest(kRight); }
  bool FocusUp() { return FocusNearest(kUp); }
  bool FocusDown() { return FocusNearest(kDown); }
  void UpdateLayout();
  void EnsureVisible(unsigned int index, bool immediately);

  unsigned int GetStart() const { return start_; }
  unsigned int GetLastDirection() const { return lastDirection_; }

 private:
  enum Direction { kLeft, kRight, kUp, kDown };
  // One step of a walk by index: a next position to test, the end of the walk, or a focus
  // already moved (a line-end wrap tests its position itself).
  enum StepResult { kEnd, kTest, kFocused };
  using Step = StepResult (Menu::*)(int* p, int n, int p0);
  bool Walk(Step step);
  StepResult StepNextItem(int* p, int n, int p0);
  StepResult StepPreviousItem(int* p, int n, int p0);
  StepResult StepNextRow(int* p, int n, int p0);
  StepResult StepPreviousRow(int* p, int n, int p0);
  // Focuses the visible child at p when it qualifies.
  bool TryPosition(int p);
  bool Qualifies(IControl* child);
  bool FocusNearest(Direction direction);

  PELOObjPtr<IScrollBar> scrollBar_;
  PELOObjPtr<ITimeline> focusTimeline_;
  int focusBase_;
  int focusStep_;
  PELOObjPtr<ITimeline> scrollTimeline_;
  int scrollBase_;
  int scrollStep_;
  short originX_;
  short pitchX_;
  short originY_;
  short pitchY_;
  unsigned int pageSize_;
  unsigned int start_ = 0;
  unsigned int lineLength_;
  unsigned int flags_;
  // 1 after a next move, 0 after a previous move (and before any move).
  unsigned int lastDirection_ = 0;
};

}  // namespace peloxx
