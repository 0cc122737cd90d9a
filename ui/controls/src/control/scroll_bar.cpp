// The scroll bar.
#include "pelo/scroll_bar.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace peloxx {
namespace {
// Shows a scroll range on two timelines, one for the thumb's position and one for its size.
// SetScrollInfo stores the range and then moves both; with kScrollBarHideWhenFits it first hides
// the bar if one page covers the whole range. Show applies the same test, so a later request to
// show the bar cannot bring it back while everything fits.
constexpr char kPeloSource[] = "src/control/scroll_bar";

// maximum - minimum + 1 without overflow.
int64_t RangeCount(int minimum, int maximum) { return int64_t(maximum) - int64_t(minimum) + 1; }
}  // namespace

ScrollBar::ScrollBar(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
                     int item, int field, IAnimation* animation, ITimeline* positionTimeline, ITimeline* sizeTimeline,
                     unsigned int options)
    : ControlTemplate(resource, ControlClassScrollBar, controlId, listener, binding, item, field, animation),
      positionTimeline_(positionTimeline),
      sizeTimeline_(sizeTimeline),
      options_(options) {}

ScrollBar::~ScrollBar() {
  sizeTimeline_ = nullptr;
  positionTimeline_ = nullptr;
}

bool ScrollBar::HiddenWhileFits() const {
  // For a range of 0 to 9 the count is 10, so a page of 10 hides the bar and a page of 9 does not.
  return (options_ & kScrollBarHideWhenFits) && pageSize_ >= RangeCount(minimum_, maximum_);
}

void ScrollBar::Show(bool visible) { ControlTemplate::Show(visible && !HiddenWhileFits()); }

void ScrollBar::SetScrollInfo(int minimum, int maximum, int pageSize, int position) {
  // Stored before anything else, because HiddenWhileFits and Show read these fields.
  minimum_ = minimum;
  maximum_ = maximum;
  pageSize_ = pageSize;
  position_ = position;
  if (options_ & kScrollBarHideWhenFits) {
    if (HiddenWhileFits()) {
      Show(false);
      // A hidden bar's timelines stay where they were; the next call that shows it moves them.
      return;
    }
    Show(true);
  }
  PlayAnimation(kPlayEnable);
  // Both timelines count in steps of the range; the thumb stops where a full page still fits.
  const unsigned int count = static_cast<uint32_t>(maximum) - static_cast<uint32_t>(minimum);
  if (positionTimeline_) {
    // For 0 to 99 with a page of 10, last is 90, so a position of 95 is shown at 90 of 99 and the
    // size at 9 of 99. Unsigned arithmetic wraps where int would overflow. Only the thumb is
    // limited; position_ keeps the value passed in.
    const int last = static_cast<int>(static_cast<uint32_t>(maximum) - static_cast<uint32_t>(pageSize) + 1u);
    positionTimeline_->JumpToPosition(static_cast<unsigned int>(std::min(position, last)), count);
  }
  if (sizeTimeline_) sizeTimeline_->JumpToPosition(static_cast<unsigned int>(pageSize) - 1u, count);
}

IControl* peloCreateScrollBar(IResource* resource, unsigned int controlId, IControlListener* listener,
                              IDataBinding* binding, int item, int field, IAnimation* animation,
                              ITimeline* positionTimeline, ITimeline* sizeTimeline, unsigned int options) {
  ScrollBar* bar = new (std::nothrow) ScrollBar(resource, controlId, listener, binding, item, field, animation,
                                                positionTimeline, sizeTimeline, options);
  if (!bar) PELO_REPORT(EOutOfMemory());
  return bar;
}

}  // namespace peloxx
