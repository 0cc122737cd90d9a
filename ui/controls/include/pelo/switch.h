// The switch (class id 8): one integer field of a data set stepped by keys between the field's
// limits, clamped or wrapping at the ends. Whenever the field changes the switch jumps its
// timeline to the time of the value, (value - base) / step, so its look follows the data. The
// texts of its layer can scroll always or only while it is focused.
#pragma once

#include "pelo/control.h"

namespace peloxx {

// Key modes (options & 7) and the other option bits of a switch.
constexpr unsigned int kSwitchKeysLeftRight = 1;  // left down, right up
constexpr unsigned int kSwitchKeysUpDown = 2;     // up up, down down; left and right ignored
constexpr unsigned int kSwitchKeysOk = 3;         // OK up, always wrapping
constexpr unsigned int kSwitchKeysAll = 4;        // up and right up, down and left down
constexpr unsigned int kSwitchWrap = 8;

// The plays of a step that changed the value.
constexpr AnimationPlay kPlayStepUp = 0x4011;
constexpr AnimationPlay kPlayStepDown = 0x4012;

class Switch : public Control {
 public:
  Switch(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
         int field, IAnimation* animation, ITimeline* timeline, int base, int step, unsigned int intervalA,
         unsigned int intervalB, int speedA, int speedB, unsigned int wait, unsigned int options);
  ~Switch() override;

  void Focus(bool focused) override;
  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;

  void SetTextScrollEnable(bool enable);
  int GetStep() const { return step_; }

 private:
  // One step up or down from the bound value; `wrap` turns at the ends. Writes and plays only
  // when the value changes.
  void Step(bool up, bool wrap);

  PELOObjPtr<ITimeline> timeline_;
  int base_;
  int step_;
  unsigned int options_;
};

}  // namespace peloxx
