// The entry (class id 16): a container that shows exactly one of its children, the one at its
// focus index (for a bound entry the integer of its data field); the others are out of the
// display. Key commands chosen by its options enter and leave it; while it is entered, commands
// go to the shown child first and the shown child is focused. A timeline follows the focus
// index. The entry never changes its focus index by itself.
//
// Children's marks (focused, active, highlighted): none while the entry is not focused; every
// child highlighted while it is focused; highlighted and active while it is entered as well, the
// shown child then also focused.
#pragma once

#include "pelo/control.h"

namespace peloxx {

// Entry options: the key that enters it (when not entered) and the key that leaves it.
constexpr unsigned int kEntryRightLeft = 0x1;  // right enters, left leaves
constexpr unsigned int kEntryDownUp = 0x2;     // down enters, up leaves
constexpr unsigned int kEntryOkBack = 0x4;     // OK enters, back leaves

class Entry : public Container {
 public:
  Entry(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
        int field, IAnimation* animation, ILayer* childLayer, ITimeline* timeline, int timeBase, int timeStep,
        unsigned int options);
  ~Entry() override;

  // The entry's own layer and the shown child only.
  bool Install(ILayer* parent) override;
  void UnInstall(bool immediately) override;
  // Losing the focus also leaves the entry.
  void Focus(bool focused) override;
  void Enter(bool entered) override;
  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;

 private:
  PELOObjPtr<ITimeline> timeline_;
  int timeBase_;
  int timeStep_;
  unsigned int options_;
};

}  // namespace peloxx
