// The panel (class id 13): a container that shows all its children together where the form
// placed them and moves the focus among them in child order with the direction keys (or OK and
// back). The focused child is the focus index (an integer of the data set for a bound panel);
// the children carry the item marks a menu gives (active, focused, selected), focus box
// children hold the focus exactly while the panel does, and a timeline follows the focus index.
#pragma once

#include "pelo/control.h"

namespace peloxx {

// Panel options.
constexpr unsigned int kPanelLeftRight = 0x1;  // left previous, right next
constexpr unsigned int kPanelUpDown = 0x2;     // up previous, down next
constexpr unsigned int kPanelOkBack = 0x4;     // back previous, OK next
constexpr unsigned int kPanelFocusable = 0x8;
constexpr unsigned int kPanelWrapBackward = 0x10;
constexpr unsigned int kPanelWrapForward = 0x20;
constexpr unsigned int kPanelSkipDisabled = 0x40;
constexpr unsigned int kPanelSelectionMask = 0x300;  // as the menu's: 0, 0x100, 0x200, 0x300
constexpr unsigned int kPanelResetOnFocus = 0x1000;

class Panel : public Container {
 public:
  Panel(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
        int field, IAnimation* animation, ILayer* childLayer, ILayer* secondLayer, ITimeline* timeline,
        int timeBase, int timeStep, unsigned int flags);
  ~Panel() override;

  void Focus(bool focused) override;
  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;
  bool IsStatic() override { return (flags_ & kPanelFocusable) == 0; }

  // Move the focus to the previous or next qualifying child; true when it moved. A focus index
  // past the last child counts as the last.
  bool FocusPreviousControl() { return Move(false); }
  bool FocusNextControl() { return Move(true); }

 private:
  bool Move(bool forward);

  PELOObjPtr<ITimeline> timeline_;
  int timeBase_;
  int timeStep_;
  PELOObjPtr<ILayer> secondLayer_;
  unsigned int flags_;
};

}  // namespace peloxx
