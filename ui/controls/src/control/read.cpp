// The read control.
#include "pelo/read.h"

#include <new>

#include "text_scroll.h"

namespace peloxx {
namespace {
// Displays a bound integer through a timeline, either as a time or as a position within a range,
// and never writes the value back. The low two bits of options_ choose the display, and the bits
// under kScrollMask decide when the texts below the layer scroll. Scrolling is set up at
// construction and then follows Focus when the options ask for it.
constexpr char kPeloSource[] = "src/control/read";
}  // namespace

Read::Read(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
           int field, IAnimation* animation, ITimeline* timeline, int base, int divisor, int maximum,
           unsigned int intervalA, unsigned int intervalB, int speedA, int speedB, unsigned int wait,
           unsigned int options)
    : Control(resource, ControlClassRead, controlId, listener, binding, item, field, animation),
      timeline_(timeline),
      base_(base),
      divisor_(divisor == 0 ? 1 : divisor),
      maximum_(maximum),
      options_(options) {
  // The helper skips a null layer, so a control without one can still be built.
  SetUpTextScroll(GetLayer(), options_, intervalA, intervalB, speedA, speedB, wait);
}

Read::~Read() { timeline_ = nullptr; }

void Read::SetTextScrollEnable(bool enable) {
  // Acts whatever the options say; for a control that scrolls while focused, the next focus change
  // sets it again.
  if (ILayer* layer = GetLayer()) layer->SetTextScrollEnable(enable);
}

void Read::Focus(bool focused) {
  Control::Focus(focused);
  FocusTextScroll(GetLayer(), options_, focused);
}

void Read::Update(ControlUpdateMode mode, int item, int field) {
  const unsigned int display = options_ & 3;
  DataBinding* binding = GetDataBinding();
  // In any other display mode the timeline is left untouched, as it is without a binding.
  if (!timeline_ || (display != kReadTime && display != kReadPosition) || !binding ||
      !NeedUpdate(mode, item, field))
    return;
  // In 64 bits, so no value, base or range overflows.
  long long value = binding->GetInteger(GetDataItem(), GetDataField());
  if (display == kReadTime) {
    // With a base of 100 and a divisor of 50, a value of 250 gives time 3. The constructor turned
    // a divisor of 0 into 1, so this cannot divide by zero.
    timeline_->JumpToTime(static_cast<int>((value - base_) / divisor_));
    return;
  }
  // Clamped so the position stays within the range: with a base of 10 and a maximum of 60, a value
  // of 75 becomes position 50 of 50.
  if (value < base_) value = base_;
  if (value > maximum_) value = maximum_;
  timeline_->JumpToPosition(static_cast<unsigned int>(value - base_),
                            static_cast<unsigned int>(static_cast<long long>(maximum_) - base_));
}

IControl* peloCreateRead(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int item, int field, IAnimation* animation, ITimeline* timeline,
                         int base, int divisor, int maximum, unsigned int intervalA, unsigned int intervalB,
                         int speedA, int speedB, unsigned int wait, unsigned int options) {
  Read* read = new (std::nothrow) Read(resource, controlId, listener, binding, item, field, animation, timeline, base,
                                       divisor, maximum, intervalA, intervalB, speedA, speedB, wait, options);
  if (!read) PELO_REPORT(EOutOfMemory());
  return read;
}

}  // namespace peloxx
