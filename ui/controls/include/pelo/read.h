// The read control (class id 3): shows one integer of a data item on a timeline, at a time
// computed from the value or at a position within a range, and never changes data. The texts of
// its layer can scroll always or only while it is focused; it takes the focus only when asked to.
#pragma once

#include "pelo/control.h"

namespace peloxx {

// Options of a read control: the display mode (options & 3) and the focus bit.
constexpr unsigned int kReadTime = 1;
constexpr unsigned int kReadPosition = 2;
constexpr unsigned int kReadFocusable = 4;

class Read : public Control {
 public:
  Read(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
       int field, IAnimation* animation, ITimeline* timeline, int base, int divisor, int maximum,
       unsigned int intervalA, unsigned int intervalB, int speedA, int speedB, unsigned int wait,
       unsigned int options);
  ~Read() override;

  bool IsStatic() override { return (options_ & kReadFocusable) == 0; }
  void Focus(bool focused) override;
  void Update(ControlUpdateMode mode, int item, int field) override;

  void SetTextScrollEnable(bool enable);

 private:
  PELOObjPtr<ITimeline> timeline_;
  int base_;
  int divisor_;
  int maximum_;
  unsigned int options_;
};

}  // namespace peloxx
