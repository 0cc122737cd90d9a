// The focus box (class id 1): the highlight that sits over whichever linked control has the
// focus. A control linked to the box hands itself over when it gains the focus; the box takes
// that control's rectangle, sliding there on its move timeline while the box itself has the
// focused flag and jumping otherwise. A bound box also places its value timeline by the field's
// value. The box is static (focus navigation passes over it) and visible only while it has a
// control to highlight.
#pragma once

#include "pelo/control.h"

namespace peloxx {

class FocusBox : public ControlTemplate<IFocusBox, FocusBox> {
 public:
  FocusBox(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
           int field, IAnimation* animation, ITimeline* moveTimeline, ITimeline* valueTimeline, int valueTimeBase,
           int valueTimeStep);
  ~FocusBox() override;

  bool IsContainer() override { return false; }
  bool IsStatic() override { return true; }
  bool Install(ILayer* parent) override;
  void Show(bool visible) override;
  void Update(ControlUpdateMode mode, int item, int field) override;
  void SetFocus(IControl* control, bool focused) override;

  IControl* GetFocusedControl() const { return focused_; }

 private:
  PELOObjPtr<ITimeline> moveTimeline_;
  PELOObjPtr<ITimeline> valueTimeline_;
  IControl* focused_ = nullptr;  // not held
  int valueTimeBase_;
  int valueTimeStep_;
  // The rectangle last received, in the coordinates of the layer holding the box's layer; the
  // first animated move starts from the origin.
  short x_ = 0;
  short y_ = 0;
  short width_ = 0;
  short height_ = 0;
};

}  // namespace peloxx
