// The meter (class id 7): one integer of a data item shown as the position of a timeline between
// the meter's own minimum and maximum, and, with an orientation, stepped by the arrow keys within
// the field's limits, clamped or wrapping. The step is fixed or read from another field of the
// item at every key press.
#pragma once

#include "pelo/control.h"

namespace peloxx {

// Options of a meter: the orientation (options & 3) and the wrap bit.
constexpr unsigned int kMeterHorizontal = 1;
constexpr unsigned int kMeterVertical = 2;
constexpr unsigned int kMeterWrap = 4;

class Meter : public Control {
 public:
  Meter(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
        int field, int stepField, IAnimation* animation, ITimeline* timeline, int minimum, int maximum, int step,
        unsigned int options);
  ~Meter() override;

  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;

 private:
  unsigned int options_;
  PELOObjPtr<ITimeline> timeline_;
  int minimum_;
  int maximum_;
  int step_;
  int stepField_;
};

}  // namespace peloxx
