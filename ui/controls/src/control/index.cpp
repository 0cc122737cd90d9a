// The index.
#include "pelo/index.h"

#include <new>

#include "pelo/switch.h"
#include "timeline_time.h"

namespace peloxx {
namespace {
// Moves the bound current item by a fixed step on direction commands and shows that item as a
// point on a timeline. Command reads the position from the binding and writes the new one back.
// Update then reads the position again and jumps the timeline to it, so the binding holds the only
// copy.
constexpr char kPeloSource[] = "src/control/index";
}  // namespace

Index::Index(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
             IAnimation* animation, ITimeline* timeline, int timeBase, int timeStep, unsigned int step,
             unsigned int flags)
    : Control(resource, ControlClassIndex, controlId, listener, binding, 0, 0, animation),
      step_(step),
      flags_(flags),
      timeline_(timeline),
      timeBase_(timeBase),
      timeStep_(timeStep) {}

Index::~Index() { timeline_ = nullptr; }

bool Index::Command(ControlCommand command) {
  // The form's scripts come first.
  if (Control::Command(command)) return true;
  DataBinding* binding = GetDataBinding();
  if (!binding) return false;
  int direction = 0;
  // The low two bits choose which pair of keys counts; with any other value the direction stays 0
  // and the command is left unhandled.
  switch (flags_ & 3) {
    case kIndexKeysLeftRight:
      direction = command == kCommandRight ? 1 : command == kCommandLeft ? -1 : 0;
      break;
    case kIndexKeysUpDown:
      direction = command == kCommandUp ? 1 : command == kCommandDown ? -1 : 0;
      break;
    default:
      break;
  }
  if (direction == 0) return false;
  // In 64 bits: the step is unsigned and may exceed every item number.
  const long long step = step_;
  const long long current = binding->GetCurrentItem();
  const long long max = binding->GetMaximumItem();
  // With max 9 and step 4 this is 6, so items 6 to 9 fill the last stretch. Going forward from 4
  // gives 8, which is past 6, and ends at 6, or at 0 with wrap.
  const long long last = max - step + 1;  // the last position where `step` items fit
  const bool wrap = (flags_ & kIndexWrap) != 0;
  long long next;
  if (direction > 0) {
    next = current + step;
    if (max < step) {
      next = 0;
    } else if (next > last) {
      next = wrap ? 0 : last;
    }
  } else {
    // Going back from 2 by 4 would pass the start, so it lands on 0, or on the last position with
    // wrap.
    next = current < step ? (wrap && max >= step ? last : 0) : current - step;
  }
  // At an end without wrap nothing plays or changes, yet the command still counts as handled.
  if (next != current) {
    PlayAnimation(direction > 0 ? kPlayStepUp : kPlayStepDown);
    binding->SetCurrentItem(static_cast<int>(next));
  }
  return true;
}

void Index::Update(ControlUpdateMode mode, int, int) {
  DataBinding* binding = GetDataBinding();
  if (!timeline_ || !(mode & 1) || !binding) return;
  int current = binding->GetCurrentItem();
  const int max = binding->GetMaximumItem();
  // The binding may stand past its maximum; the timeline then shows the last item.
  if (current > max) current = max;
  timeline_->JumpToTime(TimeAtIndex(timeBase_, timeStep_, static_cast<unsigned int>(current)));
}

IControl* peloCreateIndex(IResource* resource, unsigned int controlId, IControlListener* listener,
                          IDataBinding* binding, IAnimation* animation, ITimeline* timeline, int timeBase, int timeStep,
                          unsigned int step, unsigned int flags) {
  Index* index = new (std::nothrow)
      Index(resource, controlId, listener, binding, animation, timeline, timeBase, timeStep, step, flags);
  if (!index) PELO_REPORT(EOutOfMemory());
  return index;
}

}  // namespace peloxx
