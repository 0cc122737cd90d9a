// The index (class id 9): steps its binding's current item forward or back by a fixed number of
// items, clamped to the last position where that many items fit or wrapping round, and jumps a
// timeline to the time of the current item. It draws nothing itself.
#pragma once

#include "pelo/control.h"

namespace peloxx {

// Flags of an index: the key mode (flags & 3) and the wrap bit.
constexpr unsigned int kIndexKeysLeftRight = 1;  // left back, right forward
constexpr unsigned int kIndexKeysUpDown = 2;     // up forward, down back
constexpr unsigned int kIndexWrap = 4;

class Index : public Control {
 public:
  Index(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
        IAnimation* animation, ITimeline* timeline, int timeBase, int timeStep, unsigned int step, unsigned int flags);
  ~Index() override;

  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;

 private:
  unsigned int step_;
  unsigned int flags_;
  PELOObjPtr<ITimeline> timeline_;
  int timeBase_;
  int timeStep_;
};

}  // namespace peloxx
