// The meter.
#include "pelo/meter.h"

#include <new>

#include "pelo/switch.h"

namespace peloxx {
namespace {
// Shows a bound integer as a position on a timeline and lets the arrow commands step it. Update
// reads the value and moves the timeline; Command writes the new value to the binding and does not
// touch the timeline itself. The two use different limits: Update those given to the constructor,
// Command those the binding reports for the field.
constexpr char kPeloSource[] = "src/control/meter";
}  // namespace

Meter::Meter(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
             int field, int stepField, IAnimation* animation, ITimeline* timeline, int minimum, int maximum, int step,
             unsigned int options)
    : Control(resource, ControlClassMeter, controlId, listener, binding, item, field, animation),
      options_(options),
      timeline_(timeline),
      minimum_(minimum),
      maximum_(maximum),
      step_(step),
      stepField_(stepField) {}

Meter::~Meter() { timeline_ = nullptr; }

void Meter::Update(ControlUpdateMode mode, int item, int field) {
  DataBinding* binding = GetDataBinding();
  if (!timeline_ || !binding || !NeedUpdate(mode, item, field)) return;
  long long value = binding->GetInteger(GetDataItem(), GetDataField());
  // An empty or reversed range has no length to place the value in, so the timeline stays where it
  // is.
  if (minimum_ >= maximum_) return;
  if (value < minimum_) value = minimum_;
  if (value > maximum_) value = maximum_;
  // The position is the offset from the minimum: from -10 to 10, a value of 5 is 15 of 20. The
  // length is taken in 64 bits because the distance between two ints may not fit in one.
  timeline_->JumpToPosition(static_cast<unsigned int>(value - minimum_),
                            static_cast<unsigned int>(static_cast<long long>(maximum_) - minimum_));
}

bool Meter::Command(ControlCommand command) {
  // The form's scripts come first.
  if (Control::Command(command)) return true;
  DataBinding* binding = GetDataBinding();
  if (!binding) return false;
  const int item = GetDataItem();
  const int field = GetDataField();
  long long step = step_;
  // The step field counts only when the fixed step is 0, and a field number of 0 means there is
  // none.
  if (step == 0 && stepField_ != 0) step = binding->GetInteger(item, stepField_);
  int direction = 0;
  switch (options_ & 3) {
    case kMeterHorizontal:
      direction = command == kCommandRight ? 1 : command == kCommandLeft ? -1 : 0;
      break;
    case kMeterVertical:
      direction = command == kCommandUp ? 1 : command == kCommandDown ? -1 : 0;
      break;
    default:
      break;
  }
  // A negative step turns the keys round.
  if (step < 0) {
    step = -step;
    direction = -direction;
  }
  if (direction == 0) return false;
  const long long value = binding->GetInteger(item, field);
  const int low = binding->GetMinValue(item, field);
  const int high = binding->GetMaxValue(item, field);
  const bool wrap = (options_ & kMeterWrap) != 0;
  // In 64 bits, so a step past the end of the int range still lands on a limit.
  long long next = value + direction * step;
  // With a value of 95, a step of 10 and a high limit of 100, 105 becomes 100, or the low limit
  // when wrapping.
  if (direction > 0 && next > high) next = wrap ? low : high;
  if (direction < 0 && next < low) next = wrap ? high : low;
  // At a limit without wrapping nothing is played or written, yet the command still counts as
  // handled.
  if (next != value) {
    PlayAnimation(direction > 0 ? kPlayStepUp : kPlayStepDown);
    binding->SetInteger(item, field, static_cast<int>(next));
  }
  return true;
}

IControl* peloCreateMeter(IResource* resource, unsigned int controlId, IControlListener* listener,
                          IDataBinding* binding, int item, int field, int stepField, IAnimation* animation,
                          ITimeline* timeline, int minimum, int maximum, int step, unsigned int options) {
  Meter* meter = new (std::nothrow) Meter(resource, controlId, listener, binding, item, field, stepField, animation,
                                          timeline, minimum, maximum, step, options);
  if (!meter) PELO_REPORT(EOutOfMemory());
  return meter;
}

}  // namespace peloxx
