// The scroll bar (class id 2): shows where a window of visible rows lies in a longer range and
// how much of it the window covers. It draws nothing itself: its position timeline carries the
// thumb along the track and its size timeline grows the thumb, both placed from the four numbers
// the linked list, menu or memo hands over. With option 1 the bar hides while the whole range
// fits into the window. It is static and takes no data.
#pragma once

#include "pelo/control.h"

namespace peloxx {

// Links a list, menu or memo to its bar (link type 2).
class IScrollBar : public IControl {
 public:
  virtual void SetScrollInfo(int minimum, int maximum, int pageSize, int position) = 0;
};

// Takes `control` as the scroll bar of a list, menu or memo when `type` links one; false for any
// other link, which the caller hands on.
inline bool LinkScrollBar(ControlLink type, IControl* control, PELOObjPtr<IScrollBar>* bar) {
  if (type != kLinkScrollBar) return false;
  *bar = dynamic_cast<IScrollBar*>(control);
  return true;
}

// Option bit: hide while the page covers the whole range.
constexpr unsigned int kScrollBarHideWhenFits = 1;

class ScrollBar : public ControlTemplate<IScrollBar, ScrollBar> {
 public:
  ScrollBar(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
            int field, IAnimation* animation, ITimeline* positionTimeline, ITimeline* sizeTimeline,
            unsigned int options);
  ~ScrollBar() override;

  bool IsContainer() override { return false; }
  bool IsStatic() override { return true; }
  void Show(bool visible) override;
  void Update(ControlUpdateMode, int, int) override {}
  void SetScrollInfo(int minimum, int maximum, int pageSize, int position) override;

 private:
  bool HiddenWhileFits() const;

  PELOObjPtr<ITimeline> positionTimeline_;
  PELOObjPtr<ITimeline> sizeTimeline_;
  unsigned int options_;
  int minimum_ = 0;
  int maximum_ = 0;
  int pageSize_ = 0;
  int position_ = 0;
};

}  // namespace peloxx
