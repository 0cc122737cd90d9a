// The button.
#include "pelo/button.h"

#include <new>

namespace peloxx {
namespace {
// Writes a fixed value into a bound data field when OK arrives and plays a timeline to show
// whether the field holds that value. Command changes only the data; the look follows in Update,
// so it is also right when something else changes the field. Buttons with different values on one
// field therefore act as a choice of one.
constexpr char kPeloSource[] = "src/control/button";
}  // namespace

Button::Button(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
               int item, int field, int value, IAnimation* animation, ITimeline* timeline, int offTime, int onTime)
    : Control(resource, ControlClassButton, controlId, listener, binding, item, field, animation),
      value_(value),
      timeline_(timeline),
      offTime_(offTime),
      onTime_(onTime) {}

Button::~Button() { timeline_ = nullptr; }

bool Button::Command(ControlCommand command) {
  // The form's scripts come first: one that handles OK keeps the value from being written.
  if (Control::Command(command)) return true;
  DataBinding* binding = GetDataBinding();
  // Without a binding OK stays untaken, so the caller can offer it elsewhere.
  if (command != kCommandOk || !binding) return false;
  binding->SetInteger(GetDataItem(), GetDataField(), value_);
  return true;
}

void Button::Update(ControlUpdateMode mode, int item, int field) {
  DataBinding* binding = GetDataBinding();
  if (!timeline_ || !binding || !NeedUpdate(mode, item, field)) return;
  // With value_ 2, a field of 2 plays to onTime_, and a field of 0 or 3 to offTime_.
  const bool on = binding->GetInteger(GetDataItem(), GetDataField()) == value_;
  timeline_->PlayToTime(on ? onTime_ : offTime_);
}

IControl* peloCreateButton(IResource* resource, unsigned int controlId, IControlListener* listener,
                           IDataBinding* binding, int item, int field, int value, IAnimation* animation,
                           ITimeline* timeline, int offTime, int onTime) {
  Button* button = new (std::nothrow)
      Button(resource, controlId, listener, binding, item, field, value, animation, timeline, offTime, onTime);
  if (!button) PELO_REPORT(EOutOfMemory());
  return button;
}

}  // namespace peloxx
