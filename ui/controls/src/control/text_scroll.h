// The scrolling texts of a control, shared by the kinds that show text: scrolling on always or only
// while the control is focused, and the gaps, speeds and wait handed to the texts. The target is
// the control's layer (every text below it) or one text widget.
#pragma once

#include "pelo/interfaces.h"

namespace peloxx {

// The scroll bits of the value kinds' options (read, switch): 0x20 while focused, 0x40 always.
constexpr unsigned int kScrollMask = 0x70;
constexpr unsigned int kScrollWhileFocused = 0x20;
constexpr unsigned int kScrollAlways = 0x40;

inline void EnableTextScroll(ILayer* layer, bool on) { layer->SetTextScrollEnable(on); }
inline void EnableTextScroll(IText* text, bool on) { text->SetScrollEnable(on); }

// At construction: scrolling on when `always`, then the interval, speed and wait.
template <class Target>
void SetUpTextScroll(Target* target, bool always, unsigned int intervalA, unsigned int intervalB, int speedA,
                     int speedB, unsigned int wait) {
  if (!target) return;
  if (always) EnableTextScroll(target, true);
  target->SetScrollInterval(static_cast<int>(intervalA), static_cast<int>(intervalB));
  target->SetScrollSpeed(speedA, speedB);
  target->SetScrollWait(wait);
}

// The value kinds at construction: scrolling on for 0x40, then the layer's interval, speed, wait.
inline void SetUpTextScroll(ILayer* layer, unsigned int options, unsigned int intervalA, unsigned int intervalB,
                            int speedA, int speedB, unsigned int wait) {
  SetUpTextScroll(layer, (options & kScrollMask) == kScrollAlways, intervalA, intervalB, speedA, speedB, wait);
}

// After the control's focus changed: scrolling follows the focus for 0x20.
inline void FocusTextScroll(ILayer* layer, unsigned int options, bool focused) {
  if (layer && (options & kScrollMask) == kScrollWhileFocused) layer->SetTextScrollEnable(focused);
}

}  // namespace peloxx
