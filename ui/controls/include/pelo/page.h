// The page control (class id 14): a container whose children are pages, of which only the one at
// the focus index is installed and shown. The direction keys (or OK and back) turn to the
// previous or next page, passing static pages and, by option, disabled ones; a bound page
// control shows the page its data value selects. A timeline plays to the page number.
#pragma once

#include "pelo/control.h"

namespace peloxx {

// Page control options.
constexpr unsigned int kPageLeftRight = 0x1;  // left previous, right next
constexpr unsigned int kPageUpDown = 0x2;     // up previous, down next
constexpr unsigned int kPageOkBack = 0x4;     // back previous, OK next
constexpr unsigned int kPageWrapBackward = 0x10;
constexpr unsigned int kPageWrapForward = 0x20;
constexpr unsigned int kPageSkipDisabled = 0x40;
constexpr unsigned int kPageFocusable = 0x80;
constexpr unsigned int kPageResetOnFocus = 0x800;

class Page : public Container {
 public:
  Page(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
       int field, IAnimation* animation, ILayer* childLayer, ITimeline* timeline, int timeBase, int timeStep,
       unsigned int flags);
  ~Page() override;

  // The control's own layer only: its first refresh installs the current page.
  bool Install(ILayer* parent) override;
  // Takes the current page out with the control.
  void UnInstall(bool immediately) override;
  void Focus(bool focused) override;
  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;
  bool IsStatic() override { return (flags_ & kPageFocusable) == 0; }

  // Turn to the previous or next qualifying page; true when the page changed. Each turn looks at
  // every other page at most once. From a focus index past the last page, next turns only by
  // wrapping and previous to the last qualifying page.
  bool FocusPreviousPage() { return Turn(false); }
  bool FocusNextPage() { return Turn(true); }

 private:
  bool Turn(bool forward);

  PELOObjPtr<ITimeline> timeline_;
  int timeBase_;
  int timeStep_;
  unsigned int flags_;
};

}  // namespace peloxx
