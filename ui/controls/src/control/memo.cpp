// The memo.
#include "pelo/memo.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "text_scroll.h"

namespace peloxx {
namespace {
// Shows bound text and scrolls it by lines or pages on the up and down commands. Update fetches
// the string through the data binding and hands it to the text object, while Command and Focus
// move the first shown line. startLine_ holds that line and UpdateScrollBar reports it, so it has
// to be set before UpdateScrollBar is called.
constexpr char kPeloSource[] = "src/control/memo";
}  // namespace

Memo::Memo(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
           int field, IAnimation* animation, IText* text, unsigned int gapX, unsigned int gapY, int speedX,
           int speedY, unsigned int wait, unsigned int flags)
    : Control(resource, ControlClassMemo, controlId, listener, binding, item, field, animation),
      text_(text),
      flags_(flags) {
  const bool always = (flags_ & kMemoAutoMask) == kMemoAutoAlways;
  // With a text object the scrolling is set up on it, without one on the memo's own layer; Focus
  // makes the same choice.
  if (text_)
    SetUpTextScroll(static_cast<IText*>(text_), always, gapX, gapY, speedX, speedY, wait);
  else
    SetUpTextScroll(GetLayer(), always, gapX, gapY, speedX, speedY, wait);
}

Memo::~Memo() {
  scrollBar_ = nullptr;
  text_ = nullptr;
}

void Memo::Link(ControlLink type, IControl* control) {
  if (!LinkScrollBar(type, control, &scrollBar_)) Control::Link(type, control);
}

void Memo::SetTextScrollEnable(bool on) {
  if (ILayer* layer = GetLayer()) layer->SetTextScrollEnable(on);
}

void Memo::UpdateScrollBar() {
  if (!scrollBar_ || !text_) return;
  const int total = static_cast<int>(text_->GetTotalLines());
  scrollBar_->SetScrollInfo(0, total - 1, static_cast<int>(text_->GetPageLines()), startLine_);
}

void Memo::Update(ControlUpdateMode mode, int item, int field) {
  DataBinding* binding = GetDataBinding();
  if (!text_ || !binding || !NeedUpdate(mode, item, field)) return;
  unsigned int bytes = 0;
  TextEncoding encoding = TextEncodingUnicode;
  const void* data = binding->GetString(GetDataItem(), GetDataField(), &bytes, &encoding);
  text_->SetText(data, bytes, encoding, nullptr);
  UpdateScrollBar();
}

void Memo::Focus(bool focused) {
  Control::Focus(focused);
  // Focused or blurred, the memo shows its first line again.
  const bool moved = startLine_ != 0;
  startLine_ = 0;
  if (text_) {
    text_->SetStartLine(0);
    if (moved) UpdateScrollBar();
  }
  // Only the while-focused mode switches scrolling here; in the other modes the set-up made by the
  // constructor stands.
  if ((flags_ & kMemoAutoMask) != kMemoAutoWhileFocused) return;
  if (text_)
    text_->SetScrollEnable(focused);
  else
    SetTextScrollEnable(focused);
}

bool Memo::Command(ControlCommand command) {
  if (Control::Command(command)) return true;
  const unsigned int keys = flags_ & kMemoKeyMask;
  if (keys == 0 || !text_) return false;
  // Counts and steps are held in 64 bits, so adding a page to the current line cannot overflow an
  // int.
  const int64_t total = text_->GetTotalLines();
  const int64_t page = text_->GetPageLines();
  const bool byLines = keys == kMemoKeyLines;
  // No lines per page: a page step would be no step, and the last page has no start.
  if (!byLines && page == 0) return false;
  const int64_t step = byLines ? 1 : page;
  // Stepping by lines is allowed with a page of 0, and the 1 then keeps the division below from
  // dividing by zero.
  const int64_t pageOrOne = page ? page : 1;
  int64_t line = startLine_;
  if (command == kCommandUp) {
    line = std::max<int64_t>(line - step, 0);
  } else if (command == kCommandDown) {
    // With 25 lines and pages of 10, down goes from 0 to 10 to 20; there 30 is past the end, and
    // (24 / 10) * 10 gives 20 again.
    if (line + step < total)
      line += step;
    else  // the start of the page that holds the last line
      line = total > 0 ? ((total - 1) / pageOrOne) * pageOrOne : 0;
  } else {
    return false;
  }
  // An unchanged line answers false, as for a command not handled, and leaves the text and the
  // scroll bar alone.
  if (line == startLine_) return false;
  startLine_ = static_cast<int>(line);
  text_->SetStartLine(startLine_);
  UpdateScrollBar();
  return true;
}

IControl* peloCreateMemo(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int item, int field, IAnimation* animation, IText* text,
                         unsigned int scrollGapX, unsigned int scrollGapY, int scrollSpeedX, int scrollSpeedY,
                         unsigned int scrollWait, unsigned int options) {
  Memo* memo = new (std::nothrow) Memo(resource, controlId, listener, binding, item, field, animation, text,
                                       scrollGapX, scrollGapY, scrollSpeedX, scrollSpeedY, scrollWait, options);
  if (!memo) PELO_REPORT(EOutOfMemory());
  return memo;
}

}  // namespace peloxx
