// The list.
#include "pelo/list.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "navigation.h"

namespace peloxx {
namespace {
// Shows a window of a bound list of items through child rows and moves the current item on
// commands. Command picks one of the Focus moves, which work out a target and pass it to EndMove;
// that sets the current item and has EnsureVisible shift the start item if needed. Update reads
// both numbers back, installs and places the rows and plays the timelines. Child k stands for item
// start + firstRowOffset_ + k. A line length of 0 means a single run of items; otherwise the items
// are broken into lines.
constexpr char kPeloSource[] = "src/control/list";

// Keeps the low 16 bits, so a position that is too large wraps instead of being clamped: 70000
// becomes 4464.
short S16(int64_t value) { return static_cast<short>(static_cast<uint16_t>(value)); }
int I32(int64_t value) { return static_cast<int>(static_cast<uint32_t>(value)); }
}  // namespace

List::List(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
           int firstRowOffset, IAnimation* animation, ILayer* childLayer, short originX, short pitchX, short originY,
           short pitchY, ITimeline* focusTimeline, int focusBase, int focusStep, ITimeline* scrollTimeline,
           unsigned int pageSize, unsigned int lineLength, unsigned int flags)
    : Container(resource, ControlClassList, controlId, listener, binding, 0, 0, animation, childLayer),
      focusTimeline_(focusTimeline),
      focusBase_(focusBase),
      focusStep_(focusStep),
      scrollTimeline_(scrollTimeline),
      originX_(originX),
      pitchX_(pitchX),
      originY_(originY),
      pitchY_(pitchY),
      // A window of no items would divide by nothing: it shows one.
      pageSize_(pageSize == 0 ? 1 : pageSize),
      lineLength_(lineLength),
      firstRowOffset_(firstRowOffset),
      flags_(flags) {}

List::~List() {
  scrollTimeline_ = nullptr;
  focusTimeline_ = nullptr;
  scrollBar_ = nullptr;
}

void List::Link(ControlLink type, IControl* control) {
  // Only the scroll bar link is kept here; other links go on to the container.
  if (!LinkScrollBar(type, control, &scrollBar_)) Container::Link(type, control);
}

bool List::Install(ILayer* parent) {
  const bool installed = Container::Install(parent);
  if (IsBinded() && !peloIsDesignMode()) PlaceCurrent();
  return installed;
}

// Callers must make sure there is a binding, since it is used here without a check.
void List::PlaceCurrent() {
  DataBinding* binding = GetDataBinding();
  int item = binding->GetCurrentItem();
  if (flags_ & kListSkipDisabled) item = GetNextVisibleControl(item);
  binding->SetCurrentItem(item);
  EnsureVisible(static_cast<unsigned int>(item));
}

IControl* List::GetFocusedControl() {
  DataBinding* binding = GetDataBinding();
  if (!binding) return nullptr;
  // With start 5, offset 0 and current item 7 this gives child 2. A negative result means the
  // current item lies before the first row, so no row has it. The sums are done in 64 bits so that
  // they cannot overflow.
  const int64_t position =
      int64_t(binding->GetCurrentItem()) - (int64_t(binding->GetStartItem()) + firstRowOffset_);
  if (position < 0 || position > UINT32_MAX) return nullptr;
  return GetControl(static_cast<unsigned int>(position));
}

bool List::FocusControl(IControl* row) {
  DataBinding* binding = GetDataBinding();
  if (!binding || !row) return false;
  int64_t position = 0;
  for (IControl* child = GetFirstControl(); child; child = child->GetNextControl(), position++) {
    if (child != row) continue;
    const int64_t item = int64_t(binding->GetStartItem()) + firstRowOffset_ + position;
    // With a negative row offset the first rows may stand for items before 0; choosing one of
    // those selects item 0.
    binding->SetCurrentItem(item < 0 ? 0 : I32(item));
    return true;
  }
  return false;
}

IControl* List::GetControlByIndex(int item) {
  if (!IsBinded() || item < 0) return nullptr;
  // The row comes from the remainder alone, whatever the start item is: with a page of 5, item 12
  // maps to row 2.
  return GetControl(static_cast<unsigned int>(item) % pageSize_);
}

bool List::RowEnabled(int item) {
  IControl* row = GetControlByIndex(item);
  return row && row->IsEnabled();
}

// Items P apart share a row, so a walk has seen every row after P items: it stops there.
int List::GetNextVisibleControl(int item) {
  DataBinding* binding = GetDataBinding();
  if (!binding) return item;
  const int64_t count = binding->GetItemCount();
  int64_t j = item;
  for (unsigned int seen = 0; j < count && seen < pageSize_; j++, seen++)
    if (RowEnabled(I32(j))) return I32(j);
  // None: the item before, but never one before the first.
  return item > 0 ? item - 1 : 0;
}

int List::GetPreviousVisibleControl(int item) {
  DataBinding* binding = GetDataBinding();
  if (!binding) return item;
  int64_t j = item;
  for (unsigned int seen = 0; j >= 0 && seen < pageSize_; j--, seen++)
    if (RowEnabled(I32(j))) return I32(j);
  // None: the item after, but never past the last one from inside the data.
  const int64_t max = binding->GetMaximumItem();
  // With a maximum of 9, a failed search from 4 gives 5, from 9 it stays at 9, and from 12,
  // already past the data, it gives 13.
  return I32(item <= max ? std::min(int64_t(item) + 1, max) : int64_t(item) + 1);
}

bool List::EndMove(int n, int current, bool forward) {
  // A move that goes nowhere reports false, so the command counts as unhandled.
  if (n == current) return false;
  // The search for an enabled row goes on in the direction of the move. It may end on the item the
  // move started from, and the result is still true.
  if (flags_ & kListSkipDisabled) n = forward ? GetNextVisibleControl(n) : GetPreviousVisibleControl(n);
  GetDataBinding()->SetCurrentItem(n);
  EnsureVisible(static_cast<unsigned int>(n));
  return true;
}

bool List::FocusNextItem() {
  DataBinding* binding = GetDataBinding();
  if (!binding) return false;
  const int64_t current = binding->GetCurrentItem();
  const int64_t max = binding->GetMaximumItem();
  const int64_t line = lineLength_;
  // With lines of 4, items 3 and 7 end a line, and so does the last item even in a shorter line.
  // With no rule the move stops; with wrap, 7 goes back to 4. Any other rule falls through to the
  // plain step, which crosses into the next line.
  if (line != 0 && (current % line == line - 1 || current == max)) {
    const unsigned int rule = flags_ & kListLineEndMask;
    if (rule == 0) return false;
    if (rule == kListLineEndWrap) return EndMove(I32((current / line) * line), I32(current), true);
  }
  int64_t n = current;
  // An open-ended list may step past the maximum. Otherwise the last item wraps to 0 or stays, and
  // staying makes EndMove return false.
  if ((flags_ & kListOpenEnded) || current < max)
    n = current + 1;
  else if (flags_ & kListWrapForward)
    n = 0;
  return EndMove(I32(n), I32(current), true);
}

bool List::FocusPreviousItem() {
  DataBinding* binding = GetDataBinding();
  if (!binding) return false;
  const int64_t current = binding->GetCurrentItem();
  const int64_t max = binding->GetMaximumItem();
  const int64_t line = lineLength_;
  // The mirror of the line end in FocusNextItem. With lines of 4, wrapping from 4 goes to 7, or to
  // 5 if that is the last item.
  if (line != 0 && current % line == 0) {
    const unsigned int rule = flags_ & kListLineEndMask;
    if (rule == 0) return false;
    if (rule == kListLineEndWrap)
      return EndMove(I32(std::min((current / line + 1) * line - 1, max)), I32(current), false);
  }
  int64_t n = current;
  if (current != 0)
    n = current - 1;
  else if (flags_ & kListWrapBackward)
    n = max;
  return EndMove(I32(n), I32(current), false);
}

bool List::FocusNextRow() {
  DataBinding* binding = GetDataBinding();
  if (!binding || lineLength_ == 0) return false;
  const int64_t current = binding->GetCurrentItem();
  const int64_t max = binding->GetMaximumItem();
  const int64_t line = lineLength_;
  // Every item in the first line: handled, nowhere to go.
  if (max < line) return true;
  int64_t n = current + line;
  // With lines of 4 and a maximum of 9, one line down from 6 would be 10. Item 8 starts a later
  // line, so the move ends on 9. From 9 itself no line follows, so it wraps to column 1 or stays.
  if (current > max - line) {
    if ((max / line) * line > current)
      n = max;  // the last, shorter line lies ahead
    else if (flags_ & kListWrapForward)
      n = current % line;
    else
      n = current;
  }
  return EndMove(I32(n), I32(current), true);
}

bool List::FocusPreviousRow() {
  DataBinding* binding = GetDataBinding();
  if (!binding || lineLength_ == 0) return false;
  const int64_t current = binding->GetCurrentItem();
  const int64_t max = binding->GetMaximumItem();
  const int64_t line = lineLength_;
  if (line > max) return true;
  int64_t n = current;
  // Wrapping back keeps the column in the last line if it can. With lines of 4 and a maximum of 9,
  // item 0 goes to 8, while item 3 would reach 11 and is held at 9.
  if (current >= line)
    n = current - line;
  else if (flags_ & kListWrapBackward)
    n = std::min(current + (max / line) * line, max);
  return EndMove(I32(n), I32(current), false);
}

// Shifts the start item so that the given item falls inside the window. Past the end, the window
// moves just far enough: with a page of 5 and no lines, item 12 gives start 8. With lines of 3 and
// a page of 6, item 10 gives start 6, so the window stays on whole lines.
void List::EnsureVisible(unsigned int item) {
  DataBinding* binding = GetDataBinding();
  if (!binding) return;
  const int start = binding->GetStartItem();
  const int64_t page = pageSize_;
  const int64_t line = lineLength_;
  const int64_t at = item;  // the item as the unsigned number it is given as
  int64_t s = start;
  if (flags_ & kListPaging) {
    // Paging moves by whole pages only: with a page of 5, item 12 gives start 10.
    s = (at / page) * page;
  } else if (start > static_cast<int>(item)) {
    const int64_t signedItem = static_cast<int>(item);
    // Before the window, the item's line becomes the first one when the page holds whole lines.
    // With lines of 3 and a page of 6, item 4 gives 9 - 6 = 3.
    s = line != 0 ? (((signedItem / line) * line + page - 1) / line + 1) * line - page : signedItem;
  } else if (item >= static_cast<uint32_t>(int64_t(start) + page)) {
    // The item's line becomes the last line of the window.
    s = line != 0 ? (at / line + 1) * line - page : at - page + 1;
  }
  // The start is written only when it changes, but the scroll bar is told each time.
  if (I32(s) != start) binding->SetStartItem(I32(s));
  TellScrollBar();
}

void List::TellScrollBar() {
  DataBinding* binding = GetDataBinding();
  if (scrollBar_ && binding)
    scrollBar_->SetScrollInfo(0, binding->GetMaximumItem(), static_cast<int>(pageSize_), binding->GetStartItem());
}

// The shift moves every row by whole pitches and counts only for a list without lines.
void List::UpdateLayout(int shift) {
  const bool horizontal = (flags_ & kListHorizontal) != 0;
  const int64_t line = lineLength_;
  int64_t k = 0;
  for (IControl* row = GetFirstControl(); row; row = row->GetNextControl(), k++) {
    ILayer* layer = row->GetLayer();
    // A row without a layer is passed over but still uses up its place in the count.
    if (!layer) continue;
    if (line == 0) {
      // With origin 10 and pitch 20, row 2 stands at 50, or at 70 with a shift of 1.
      if (horizontal)
        layer->SetAttribute(AttrX, S16(originX_ + (k + shift) * pitchX_));
      else
        layer->SetAttribute(AttrY, S16(originY_ + (k + shift) * pitchY_));
    } else if (horizontal) {
      // The remainder is the place within a line and the quotient is the line. With lines of 3,
      // row 5 is the third place of the second line. A horizontal list runs its lines along X and
      // stacks them along Y; the other kind swaps the two.
      layer->SetAttribute(AttrX, S16(originX_ + (k % line) * pitchX_));
      layer->SetAttribute(AttrY, S16(originY_ + (k / line) * pitchY_));
    } else {
      layer->SetAttribute(AttrX, S16(originX_ + (k / line) * pitchX_));
      layer->SetAttribute(AttrY, S16(originY_ + (k % line) * pitchY_));
    }
  }
}

void List::Update(ControlUpdateMode mode, int, int) {
  DataBinding* binding = GetDataBinding();
  if (!IsVisible() || !(mode & (kUpdateCurrentItem | kUpdateStartItem)) || !binding) return;
  const int64_t count = binding->GetItemCount();
  const int current = binding->GetCurrentItem();
  const int start = binding->GetStartItem();
  if (focusTimeline_) focusTimeline_->PlayToTime(TimeAtIndex(focusBase_, focusStep_, static_cast<unsigned int>(current)));
  const bool openEnded = (flags_ & kListOpenEnded) != 0;
  const bool focused = IsFocused();
  int64_t i = int64_t(start) + firstRowOffset_;
  for (IControl* row = GetFirstControl(); row; row = row->GetNextControl(), i++) {
    // Rows that fall outside the data lose the focus before they are taken down. An open-ended
    // list keeps all its rows, whatever item they stand for.
    if (!openEnded && (i < 0 || i >= count)) {
      row->Focus(false);
      row->UnInstall(true);
      continue;
    }
    // A row taken down by an earlier update comes back here, before its state is set.
    row->Install(GetChildLayer());
    SetItemState(row, focused, flags_ & kSelectionMask, i == current);
  }
  if (IsVisible()) {
    const bool horizontal = (flags_ & kListHorizontal) != 0;
    const int64_t d = int64_t(start) - previousStart_;
    if (d == -1 || d == 1) {
      // One step: with a scroll timeline the rows slide by one position into their places.
      const bool forward = d == 1;
      // The layout and the timeline must agree. Going forward, the rows are laid out one pitch
      // further on while the timeline plays from 0 to 1; going back, they are laid out unshifted
      // while it plays from 1 to 0.
      UpdateLayout(scrollTimeline_ && forward ? 1 : 0);
      if (scrollTimeline_) {
        scrollTimeline_->JumpToPosition(forward ? 0 : 1, 1);
        scrollTimeline_->PlayToPosition(forward ? 1 : 0, 1);
      }
      PlayAnimation(forward ? (horizontal ? kPlayScrolledRight : kPlayScrolledForward)
                            : (horizontal ? kPlayScrolledLeft : kPlayScrolledBack));
    } else {
      // No move, or one of more than a step, does not slide. The timeline returns to 0 together
      // with the shift, which undoes what a forward step left behind.
      if (scrollTimeline_) scrollTimeline_->JumpToPosition(0, 1);
      UpdateLayout(0);
    }
  }
  // Stored only after the difference is taken. An update that returns early leaves it alone, so
  // the next one compares with the last start that was laid out.
  previousStart_ = start;
  TellScrollBar();
}

bool List::Command(ControlCommand command) {
  if (Container::Command(command)) return true;
  // The base class has already seen the command as it was sent. From here on, up and down mean the
  // previous and next item, and left and right the previous and next line.
  command = AlongTheLines(command, lineLength_ != 0, (flags_ & kListHorizontal) != 0);
  if (lineLength_ != 0) {
    switch (command) {
      case kCommandUp:
        // The animation plays before the move is tried, so it also plays at an end where nothing
        // moves.
        PlayAnimation(kPlayMovePrevious);
        return FocusPreviousItem();
      case kCommandDown:
        PlayAnimation(kPlayMoveNext);
        return FocusNextItem();
      case kCommandLeft:
        PlayAnimation(kPlayMovePrevious);
        return FocusPreviousRow();
      case kCommandRight:
        PlayAnimation(kPlayMoveNext);
        return FocusNextRow();
      default:
        return false;
    }
  }
  if (command == kCommandUp) {
    PlayAnimation(kPlayMovePrevious);
    return FocusPreviousItem();
  }
  if (command == kCommandDown) {
    PlayAnimation(kPlayMoveNext);
    return FocusNextItem();
  }
  return false;
}

void List::Focus(bool focused) {
  Container::Focus(focused);
  Enter(focused);
  if (DataBinding* binding = GetDataBinding()) {
    // The reset comes before PlaceCurrent, so the search for an enabled row starts from item 0 and
    // the window follows it.
    if (focused && (flags_ & kListResetOnFocus) && !IsSunken()) binding->SetCurrentItem(0);
    // This also runs when the focus is lost, so the current item is brought into view then too.
    if (!peloIsDesignMode()) PlaceCurrent();
  }
  // Rows get their focus state only in Update, so it must run after the focus and the current item
  // have settled.
  Update(kUpdateAll, 0, 0);
}

IControl* peloCreateList(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int firstRowOffset, IAnimation* animation, ILayer* layer,
                         short originX, short pitchX, short originY, short pitchY, ITimeline* focusTimeline,
                         int focusBase, int focusStep, ITimeline* scrollTimeline, unsigned int pageSize,
                         unsigned int lineLength, unsigned int flags) {
  List* list = new (std::nothrow)
      List(resource, controlId, listener, binding, firstRowOffset, animation, layer, originX, pitchX, originY, pitchY,
           focusTimeline, focusBase, focusStep, scrollTimeline, pageSize, lineLength, flags);
  // A failed allocation is reported here, as the constructor never ran.
  if (!list) PELO_REPORT(EOutOfMemory());
  return list;
}

}  // namespace peloxx
