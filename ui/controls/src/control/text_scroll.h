// The scrolling texts of a control's layer, shared by the kinds that show one value: the scroll
// bits of their options (0x20 while focused, 0x40 always) and the layer's interval, speed and wait.
#pragma once

#include "pelo/interfaces.h"

namespace peloxx {

constexpr unsigned int kScrollMask = 0x70;
constexpr unsigned int kScrollWhileFocused = 0x20;
constexpr unsigned int kScrollAlways = 0x40;

// At construction: scrolling on for 0x40, then the layer's interval, speed and wait.
inline void SetUpTextScroll(ILayer* layer, unsigned int options, unsigned int intervalA, unsigned int intervalB,
                            int speedA, int speedB, unsigned int wait) {
  if (!layer) return;
  if ((options & kScrollMask) == kScrollAlways) layer->SetTextScrollEnable(true);
  layer->SetScrollInterval(static_cast<int>(intervalA), static_cast<int>(intervalB));
  layer->SetScrollSpeed(speedA, speedB);
  layer->SetScrollWait(wait);
}

// After the control's focus changed: scrolling follows the focus for 0x20.
inline void FocusTextScroll(ILayer* layer, unsigned int options, bool focused) {
  if (layer && (options & kScrollMask) == kScrollWhileFocused) layer->SetTextScrollEnable(focused);
}

}  // namespace peloxx
