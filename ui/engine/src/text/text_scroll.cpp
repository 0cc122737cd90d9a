// Scrolling texts: registration, the engine step that moves them and their paint with a second copy.
#include <algorithm>

#include "pelo/text.h"

namespace peloxx {

void Text::SetScrollEnable(bool enable) {
  scrollEnabled_ = enable ? 1 : 0;
  relayout_ = 1;
  UpdateScrollStatus();
}

void Text::SetScrollInterval(int gapX, int gapY) {
  gapX_ = gapX;
  gapY_ = gapY;
}

void Text::SetScrollSpeed(int speedX, int speedY) {
  speedX_ = speedX;
  speedY_ = speedY;
}

void Text::UpdateScrollStatus() {
  if (relayout_) TextPreProcess();
  const Text* s = Source();
  const int firstRow = rowCount_ ? rows_[0].width : 0;
  if (!scrollEnabled_ || (firstRow <= s->width_ && totalLines_ <= pageLines_))
    UnRegister();
  else
    Register();
}

void Text::Register() {
  if (!registered_) {
    scrollX_ = scrollY_ = 0;
    previousScroll_ = nullptr;
    nextScroll_ = _all_scroll_texts;
    if (_all_scroll_texts) _all_scroll_texts->previousScroll_ = this;
    _all_scroll_texts = this;
    registered_ = 1;
    // Drawn at its offsets from now on: the next update paints it whole (a slide needs the pixels
    // of a scrolling paint to move).
    SetChanged();
  }
  // A wait starts again whenever the status is looked at anew.
  registrationTick_ = peloGetTickCount();
}

void Text::UnRegister() {
  if (registered_) {
    if (previousScroll_)
      previousScroll_->nextScroll_ = nextScroll_;
    else
      _all_scroll_texts = nextScroll_;
    if (nextScroll_) nextScroll_->previousScroll_ = previousScroll_;
    previousScroll_ = nextScroll_ = nullptr;
    registered_ = 0;
    SetChanged();
  }
  scrollX_ = scrollY_ = 0;
}

void Text::UpdateScrollPosition() {
  if (scrollWait_ != 0) {
    const unsigned int now = peloGetTickCount();
    lastScrollTick_ = now;
    if (now - registrationTick_ < scrollWait_) return;
  }
  if (relayout_) TextPreProcess();
  Text* s = Source();
  const int firstRow = rowCount_ ? rows_[0].width : 0;
  const int oldX = scrollX_, oldY = scrollY_;
  scrollX_ -= speedX_;
  if (speedX_ < 1) {
    if (scrollX_ > s->width_) scrollX_ = s->width_ - gapX_ - firstRow;
  } else if (firstRow < -scrollX_) {
    scrollX_ = gapX_;
  }
  // The font is asked of the resource index each time (it may have been closed there meanwhile).
  if (IFont* font = OpenFont()) font->GetFontMetrics(s->fontSize_, 0, &_font_metrics);
  const int textHeight = TextHeight(_font_metrics.height);
  scrollY_ -= speedY_;
  if (speedY_ < 1) {
    if (scrollY_ > s->height_) scrollY_ = s->height_ - gapY_ - textHeight;
  } else if (textHeight < -scrollY_) {
    scrollY_ = gapY_;
  }
  // A single line (drawn at the horizontal offset only) slides: the scene moves its pixels when it
  // can. Several lines are drawn at both offsets.
  if (!(s->flags_ & TextMultiLine)) {
    if (scrollX_ != oldX) SetSlid();
  } else if (scrollX_ != oldX || scrollY_ != oldY) {
    SetChanged();
  }
}

void Text::ScrollingTextRunAll() {
  for (Text* t = _all_scroll_texts; t;) {
    Text* next = t->nextScroll_;
    t->UpdateScrollPosition();
    t = next;
  }
}

void Text::PaintScrolling() {
  paintedScrollX_ = scrollX_;
  Text* s = Source();
  if (IFont* font = OpenFont()) font->GetFontMetrics(s->fontSize_, 0, &_font_metrics);
  const int textHeight = TextHeight(_font_metrics.height);
  gapX_ = std::min(std::max(gapX_, 0), static_cast<int>(s->width_));
  gapY_ = std::min(std::max(gapY_, 0), static_cast<int>(s->height_));
  // Draws once more with an offset moved by `shift` for the copy.
  auto twice = [this](int* offset, int shift) {
    DrawText();
    const int kept = *offset;
    *offset = kept + shift;
    DrawText();
    *offset = kept;
  };
  if (!(s->flags_ & TextMultiLine)) {
    const int rw = rowCount_ ? rows_[0].width : 0;
    if (speedX_ < 1) {
      if (scrollX_ < gapX_)
        DrawText();
      else
        twice(&scrollX_, -rw - gapX_);
    } else if (scrollX_ + rw + gapX_ > s->width_) {
      DrawText();
    } else {
      twice(&scrollX_, rw + gapX_);
    }
    return;
  }
  if (speedY_ < 1) {
    if (scrollY_ > gapY_)
      twice(&scrollY_, -textHeight - gapY_);
    else
      DrawText();
  } else if (scrollY_ + textHeight + gapY_ < s->height_) {
    twice(&scrollY_, textHeight + gapY_);
  } else {
    DrawText();
  }
}

void peloUpdateScrollingText() { Text::ScrollingTextRunAll(); }

}  // namespace peloxx
