// The switch.
#include "pelo/switch.h"

#include <new>

#include "text_scroll.h"

namespace peloxx {
namespace {
// Steps a bound integer through its range by key and shows it as a time on a timeline. The low
// three bits of options_ choose which keys step, and Command turns them into calls of Step, which
// writes the new value to the binding. Update goes the other way, reading the binding and moving
// the timeline. Text scrolling uses separate bits of the same options and follows the focus when
// asked to.
constexpr char kPeloSource[] = "src/control/switch";
}  // namespace

Switch::Switch(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
               int item, int field, IAnimation* animation, ITimeline* timeline, int base, int step,
               unsigned int intervalA, unsigned int intervalB, int speedA, int speedB, unsigned int wait,
               unsigned int options)
    : Control(resource, ControlClassSwitch, controlId, listener, binding, item, field, animation),
      timeline_(timeline),
      base_(base),
      step_(step < 1 ? 1 : step),
      options_(options) {
  SetUpTextScroll(GetLayer(), options_, intervalA, intervalB, speedA, speedB, wait);
}

Switch::~Switch() { timeline_ = nullptr; }

void Switch::SetTextScrollEnable(bool enable) {
  if (ILayer* layer = GetLayer()) layer->SetTextScrollEnable(enable);
}

void Switch::Focus(bool focused) {
  // The base class takes the focus change first; the scroll helper then acts only for controls
  // that scroll while focused.
  Control::Focus(focused);
  FocusTextScroll(GetLayer(), options_, focused);
}

void Switch::Step(bool up, bool wrap) {
  DataBinding* binding = GetDataBinding();
  if (!binding) return;
  const int item = GetDataItem();
  const int field = GetDataField();
  const int value = binding->GetInteger(item, field);
  const int min = binding->GetMinValue(item, field);
  const int max = binding->GetMaxValue(item, field);
  // Compared before stepping so the ends of the int range never overflow.
  int next;
  if (up) {
    // In a range of 0 to 3, stepping up from 3 gives 0 with wrap and stays at 3 without. A value
    // already outside the range, such as 7, is brought to one of the ends.
    next = value >= max ? (wrap ? min : max) : value + 1;
  } else {
    next = value <= min ? (wrap ? max : min) : value - 1;
  }
  // At an end without wrap nothing plays and nothing is written, yet Command still reports the key
  // as handled.
  if (next == value) return;
  // The animation follows the key and not the change in value: wrapping from the maximum to the
  // minimum still plays the step up.
  PlayAnimation(up ? kPlayStepUp : kPlayStepDown);
  binding->SetInteger(item, field, next);
}

bool Switch::Command(ControlCommand command) {
  // The form's scripts come first.
  if (Control::Command(command)) return true;
  const unsigned int mode = options_ & 7;
  if (mode == kSwitchKeysOk) {
    if (command != kCommandOk) return false;
    // With a single key there is no way back, so OK wraps whether or not kSwitchWrap is set.
    Step(true, true);
    return true;
  }
  if (mode == kSwitchKeysUpDown || mode == kSwitchKeysAll) {
    // Up and down are renamed to right and left so the code below serves all modes. In
    // kSwitchKeysAll the real left and right pass through unchanged; in kSwitchKeysUpDown every
    // other key is refused.
    if (command == kCommandUp) {
      command = kCommandRight;
    } else if (command == kCommandDown) {
      command = kCommandLeft;
    } else if (mode == kSwitchKeysUpDown) {
      return false;
    }
  } else if (mode != kSwitchKeysLeftRight) {
    return false;
  }
  const bool wrap = (options_ & kSwitchWrap) != 0;
  if (command == kCommandLeft) {
    Step(false, wrap);
    return true;
  }
  if (command == kCommandRight) {
    Step(true, wrap);
    return true;
  }
  return false;
}

void Switch::Update(ControlUpdateMode mode, int item, int field) {
  DataBinding* binding = GetDataBinding();
  // Without a timeline or binding there is nothing to show; NeedUpdate filters out refreshes that
  // do not concern this control.
  if (!timeline_ || !binding || !NeedUpdate(mode, item, field)) return;
  const int value = binding->GetInteger(GetDataItem(), GetDataField());
  // Signed division truncates toward zero: values just below the base show time 0.
  timeline_->JumpToTime(static_cast<int>((static_cast<long long>(value) - base_) / step_));
}

IControl* peloCreateSwitch(IResource* resource, unsigned int controlId, IControlListener* listener,
                           IDataBinding* binding, int item, int field, IAnimation* animation, ITimeline* timeline,
                           int base, int step, unsigned int intervalA, unsigned int intervalB, int speedA, int speedB,
                           unsigned int wait, unsigned int options) {
  Switch* control = new (std::nothrow) Switch(resource, controlId, listener, binding, item, field, animation, timeline,
                                              base, step, intervalA, intervalB, speedA, speedB, wait, options);
  if (!control) PELO_REPORT(EOutOfMemory());
  return control;
}

}  // namespace peloxx
