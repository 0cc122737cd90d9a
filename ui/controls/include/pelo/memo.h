// The memo (class id 4): shows a bound string as several lines of text in a text widget, scrolls
// it by lines or by pages on up and down, tells a linked scroll bar which lines it shows, and lets
// the text scroll by itself always or while the memo has the focus. Without a text widget it shows
// nothing, answers no keys and gives its automatic scrolling settings to its layer.
//
// Paging needs the text's lines per page: a text that reports none cannot be paged, so paging
// then stays put, and line scrolling stops at the last line. Down from the last page stays on the
// page that holds the last line (it never pages on to an empty page).
#pragma once

#include "pelo/control.h"
#include "pelo/scroll_bar.h"

namespace peloxx {

// Memo options.
constexpr unsigned int kMemoFocusable = 0x1;
constexpr unsigned int kMemoKeyMask = 0x6;
constexpr unsigned int kMemoKeyLines = 0x2;  // 0x4 and 0x6 move by pages
constexpr unsigned int kMemoAutoMask = 0x18;
constexpr unsigned int kMemoAutoWhileFocused = 0x8;
constexpr unsigned int kMemoAutoAlways = 0x10;

class Memo : public Control {
 public:
  Memo(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
       int field, IAnimation* animation, IText* text, unsigned int gapX, unsigned int gapY, int speedX, int speedY,
       unsigned int wait, unsigned int flags);
  ~Memo() override;

  void Link(ControlLink type, IControl* control) override;
  void Focus(bool focused) override;
  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;
  bool IsStatic() override { return (flags_ & kMemoFocusable) == 0; }

  void SetTextScrollEnable(bool on);
  void UpdateScrollBar();
  int GetStartLine() const { return startLine_; }

 private:
  PELOObjPtr<IText> text_;
  PELOObjPtr<IScrollBar> scrollBar_;
  unsigned int flags_;
  int startLine_ = 0;
};

}  // namespace peloxx
