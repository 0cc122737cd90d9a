// The button (class id 6): one value of a bound data field. OK writes the value into the field
// (unless the form's script for the command handled it); whenever the field changes the button
// plays its timeline to its on time when the field holds its value, else to its off time. Buttons
// bound to one field so act as a group of radio buttons whose look follows the data.
#pragma once

#include "pelo/control.h"

namespace peloxx {

class Button : public Control {
 public:
  Button(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
         int field, int value, IAnimation* animation, ITimeline* timeline, int offTime, int onTime);
  ~Button() override;

  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;

  int GetValue() const { return value_; }

 private:
  int value_;
  PELOObjPtr<ITimeline> timeline_;
  int offTime_;
  int onTime_;
};

}  // namespace peloxx
