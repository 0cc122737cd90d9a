// The union (class id 15): a container whose children act together as one control. It hands
// commands to its children (to all of them, or to the first that takes one), shows the current
// child (the focus index) by focusing and activating children while the union is focused, and
// moves a timeline to factor x focus index + offset.
#pragma once

#include "pelo/control.h"

namespace peloxx {

// Union options, read through two masks that share the bit 2.
constexpr unsigned int kUnionFocusModeMask = 0x3;
constexpr unsigned int kUnionFocusNone = 0;     // children's flags untouched
constexpr unsigned int kUnionFocusCurrent = 1;  // the current child focused; a child that takes a command becomes current
constexpr unsigned int kUnionFocusAll = 2;      // every child that is not static focused
constexpr unsigned int kUnionFocusCurrentFixed = 3;  // as 1, but commands do not move the focus index
constexpr unsigned int kUnionCommandModeMask = 0x6;
constexpr unsigned int kUnionCommandNone = 0;   // children get no commands from the union
constexpr unsigned int kUnionCommandFirst = 4;  // offered in order until one takes it
// 2 or 6: offered to every child

class Union : public Container {
 public:
  Union(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
        int field, IAnimation* animation, ILayer* childLayer, ITimeline* timeline, int offset, int factor,
        unsigned int options);
  ~Union() override;

  // Offered to the children as the command mode says, then to the listener; the focused child is
  // not offered it first as in a plain container.
  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;
  void Focus(bool focused) override;
  void Activate(bool active) override;

 private:
  unsigned int FocusMode() const { return options_ & kUnionFocusModeMask; }
  unsigned int CommandMode() const { return options_ & kUnionCommandModeMask; }

  PELOObjPtr<ITimeline> timeline_;
  int offset_;
  int factor_;
  unsigned int options_;
};

}  // namespace peloxx
