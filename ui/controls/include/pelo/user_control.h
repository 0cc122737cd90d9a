// The user control (class id 0): the socket for a control the application implements itself (the
// programme-guide grid). The engine builds the control, its layer, animation and binding as for
// every kind; the application's IUserControl does the work and hears of its creation, of every
// refresh that concerns its data, of the commands no form script took, and of its destruction.
#pragma once

#include "pelo/control.h"

namespace peloxx {

class UserControl : public Control {
 public:
  // `userControl` may be null: a plain control is left.
  UserControl(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
              int field, IAnimation* animation, IUserControl* userControl, int count, const int* values);
  ~UserControl() override;

  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;

  IUserControl* GetUserControl() const { return user_; }

 private:
  IUserControl* user_;  // one reference held
};

}  // namespace peloxx
