// The menu.
#include "pelo/menu.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "navigation.h"

namespace peloxx {
namespace {
// Lays out child controls as a line, a ring or a grid and moves the focus among them. Command
// turns a key into a walk over visible positions or into a search by coordinates, and either one
// ends in SetFocusIndex. Update then scrolls until the focused item is in the window, places the
// items and marks their states, in that order, because the layout depends on start_. Two
// numberings are in use: start_ and the focus index count all children, while the walks and the
// layout arithmetic count visible ones, so values must be converted between them.
constexpr char kPeloSource[] = "src/control/menu";

bool IsFocusBox(IControl* child) { return child->GetClassID() == ControlClassFocusBox; }
// Keeps the low 16 bits and reads them as signed, so 40000 becomes -25536.
short S16(long value) { return static_cast<short>(static_cast<uint16_t>(value)); }
}  // namespace

Menu::Menu(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
           int field, IAnimation* animation, ILayer* childLayer, short originX, short pitchX, short originY,
           short pitchY, ITimeline* focusTimeline, int focusBase, int focusStep, ITimeline* scrollTimeline,
           int scrollBase, int scrollStep, unsigned int pageSize, unsigned int lineLength, unsigned int flags)
    : Container(resource, ControlClassMenu, controlId, listener, binding, item, field, animation, childLayer),
      focusTimeline_(focusTimeline),
      focusBase_(focusBase),
      focusStep_(focusStep),
      scrollTimeline_(scrollTimeline),
      scrollBase_(scrollBase),
      scrollStep_(scrollStep),
      originX_(originX),
      pitchX_(pitchX),
      originY_(originY),
      pitchY_(pitchY),
      // Words of the form file: item positions are 16-bit, so a page or line longer than that
      // shows the same, and the position arithmetic cannot overflow.
      pageSize_(std::min(pageSize, kMenuMaxLength)),
      lineLength_(std::min(lineLength, kMenuMaxLength)),
      flags_(flags) {}

Menu::~Menu() {
  scrollTimeline_ = nullptr;
  focusTimeline_ = nullptr;
  scrollBar_ = nullptr;
}

void Menu::Link(ControlLink type, IControl* control) {
  if (!LinkScrollBar(type, control, &scrollBar_)) Container::Link(type, control);
}

bool Menu::Install(ILayer* parent) {
  const bool installed = Container::Install(parent);
  // The start of the window is settled before the layout that reads it, and at once, without a
  // scroll animation.
  EnsureVisible(GetFocusIndex(), true);
  UpdateLayout();
  return installed;
}

short Menu::GetVisibleCount() {
  int n = 0;
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl())
    if (c->IsVisible()) n++;
  return S16(n);
}

// Answers the visible child at `position` and puts its index among all children in `index`. Past
// the last visible child it answers null, and `index` receives the number of children.
IControl* Menu::GetControlByVisibleIndex(unsigned int position, unsigned int* index) {
  unsigned int i = 0;
  unsigned int v = 0;
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl(), i++) {
    if (!c->IsVisible()) continue;
    if (v++ == position) {
      if (index) *index = i;
      return c;
    }
  }
  if (index) *index = i;
  return nullptr;
}

// Counts the visible children before `index`. With children visible, hidden, visible, index 2
// gives position 1; the hidden child at index 1 gives 1 as well, the position of the next visible
// one.
short Menu::IndexFromTotalToVisible(short index) {
  int i = 0;
  int v = 0;
  for (IControl* c = GetFirstControl(); c && i < index; c = c->GetNextControl(), i++)
    if (c->IsVisible()) v++;
  return S16(v);
}

short Menu::IndexFromVisibleToTotal(short position) {
  unsigned int index = 0;
  GetControlByVisibleIndex(static_cast<unsigned short>(position), &index);
  return S16(index);
}

bool Menu::Qualifies(IControl* child) { return QualifiesForFocus(child, (flags_ & kMenuSkipDisabled) != 0); }

// Moves the focus to visible position p if its child qualifies. A position past the end finds no
// child and simply fails, which StepPreviousRow relies on.
bool Menu::TryPosition(int p) {
  unsigned int index = 0;
  IControl* child = GetControlByVisibleIndex(static_cast<unsigned int>(p), &index);
  if (!Qualifies(child)) return false;
  SetFocusIndex(index);
  return true;
}

// A walk ends when it comes back to where it began, and in any case after one round of the
// items, so a menu whose items never qualify cannot keep it going.
bool Menu::Walk(Step step) {
  const int n = GetVisibleCount();
  if (n <= 0) return false;
  int p0 = IndexFromTotalToVisible(S16(GetFocusIndex()));
  // When the focused child is hidden and no visible one follows it, the conversion gives n, one
  // past the last position.
  if (p0 > n - 1) p0 = n - 1;
  int p = p0;
  for (int round = 0; round <= n; round++) {
    // The step moves p itself. kTest leaves the new position to be tried here, while kFocused and
    // kEnd settle the walk.
    const StepResult result = (this->*step)(&p, n, p0);
    if (result != kTest) return result == kFocused;
    if (p == p0) return false;
    if (TryPosition(p)) return true;
  }
  return false;
}

Menu::StepResult Menu::StepNextItem(int* p, int n, int p0) {
  const int line = static_cast<int>(lineLength_);
  if (line != 0 && (*p % line == line - 1 || *p == n - 1)) {
    const unsigned int rule = flags_ & kMenuLineEndMask;
    if (rule == 0) return kEnd;
    // Wrapping stays in the line: with lines of 4 and 10 items, position 7 goes to 4, and 9, in
    // the short last line, goes to 8. If that child does not qualify, the code below steps on from
    // there. A rule that is neither 0 nor wrap lets the walk run into the next line.
    if (rule == kMenuLineEndWrap) {
      *p -= *p % line;
      if (*p == p0) return kEnd;
      if (TryPosition(*p)) return kFocused;
    }
  }
  if (*p >= n - 1) {
    if (!(flags_ & (kMenuWrapForward | kMenuCircular))) return kEnd;
    *p = 0;
  } else {
    *p += 1;
  }
  return kTest;
}

Menu::StepResult Menu::StepPreviousItem(int* p, int n, int p0) {
  const int line = static_cast<int>(lineLength_);
  if (line != 0 && *p % line == 0) {
    const unsigned int rule = flags_ & kMenuLineEndMask;
    if (rule == 0) return kEnd;
    // Goes to the end of the same line: with lines of 4 and 10 items, position 4 gives 7, while 8
    // gives 11, which is cut to 9 because the last line is short.
    if (rule == kMenuLineEndWrap) {
      *p = (*p / line + 1) * line - 1;
      if (*p >= n) *p = n - 1;
      if (*p == p0) return kEnd;
      if (TryPosition(*p)) return kFocused;
    }
  }
  if (*p == 0) {
    if (!(flags_ & (kMenuWrapBackward | kMenuCircular))) return kEnd;
    *p = n - 1;
  } else {
    *p -= 1;
  }
  return kTest;
}

Menu::StepResult Menu::StepNextRow(int* p, int n, int) {
  const int line = static_cast<int>(lineLength_);
  // Past the last row, wrapping returns to the same column of the first row: with lines of 4 and
  // 10 items, position 6 goes to 2. A line length of 0 leaves p where it was, and Walk ends on
  // that.
  if (*p + line >= n) {
    if (!(flags_ & kMenuWrapForward)) return kEnd;
    *p = line ? *p % line : *p;
  } else {
    *p += line;
  }
  return kTest;
}

Menu::StepResult Menu::StepPreviousRow(int* p, int n, int) {
  const int line = static_cast<int>(lineLength_);
  // Wrapping may land below a short last row: with lines of 4 and 10 items, position 3 becomes 11,
  // TryPosition finds nothing there, and the next round steps back to 7. The division is reached
  // only when p is less than line, so line is not 0.
  if (*p < line) {
    if (!(flags_ & kMenuWrapBackward)) return kEnd;
    *p += (n / line) * line;
  } else {
    *p -= line;
  }
  return kTest;
}

bool Menu::FocusNextItem() { return Walk(&Menu::StepNextItem); }
bool Menu::FocusPreviousItem() { return Walk(&Menu::StepPreviousItem); }
bool Menu::FocusNextRow() { return Walk(&Menu::StepNextRow); }
bool Menu::FocusPreviousRow() { return Walk(&Menu::StepPreviousRow); }

// Picks the next item by the layers' coordinates instead of child order. Without a visible focused
// child that has a layer there is no point to measure from, and it answers false.
bool Menu::FocusNearest(Direction direction) {
  if (GetVisibleCount() <= 0) return false;
  IControl* focused = GetControl(GetFocusIndex());
  if (!focused || !focused->IsVisible()) return false;
  ILayer* layer = focused->GetLayer();
  if (!layer) return false;
  const int x = layer->GetAttribute(AttrX);
  const int y = layer->GetAttribute(AttrY);
  const int width = layer->GetAttribute(AttrWidth);
  const int height = layer->GetAttribute(AttrHeight);
  const unsigned int page = pageSize_;
  const unsigned int line = lineLength_;
  switch (direction) {
    case kLeft:
      if (x < pitchX_) return false;
      break;
    case kUp:
      if (y < pitchY_) return false;
      break;
    case kRight:
      if (line == 0 || !(static_cast<uint32_t>(x) < static_cast<uint32_t>(pitchX_) * (page / line + page % line - 1)))
        return false;
      break;
    case kDown:
      if (!(static_cast<uint32_t>(y) < static_cast<uint32_t>(pitchY_) * (line - 1))) return false;
      break;
  }
  const bool horizontal = direction == kLeft || direction == kRight;
  const bool backward = direction == kLeft || direction == kUp;
  // The first pass takes only children lying more along the direction than to the side; the
  // second, run when the first found none, drops that condition. Going right from (0, 0), a child
  // at (100, 20) counts in the first pass, one at (100, 150) only in the second.
  for (int pass = 0; pass < 2; pass++) {
    bool any = false;
    int bestD = 0;
    int bestE = 0;
    int best = -1;
    int i = 0;
    for (IControl* c = GetFirstControl(); c; c = c->GetNextControl(), i++) {
      ILayer* l = c->GetLayer();
      if (!l) continue;
      const int xi = l->GetAttribute(AttrX);
      const int yi = l->GetAttribute(AttrY);
      // d is the distance along the direction of travel, e the offset across it.
      const int d = horizontal ? std::abs(x - xi) : std::abs(y - yi);
      const int e = horizontal ? std::abs(y - yi) : std::abs(x - xi);
      if (pass == 0 && !(e < d)) continue;
      if (!Qualifies(c) || !c->IsVisible()) continue;
      // A candidate has to clear the focused item by its full width or height, so children
      // overlapping it along that axis are left out.
      bool beyond = false;
      switch (direction) {
        case kLeft: beyond = xi <= x - width; break;
        case kRight: beyond = xi >= x + width; break;
        case kUp: beyond = yi <= y - height; break;
        case kDown: beyond = yi >= y + height; break;
      }
      if (!beyond) continue;
      if (!any) {
        any = true;
        bestD = d;
        bestE = e;
      }
      if (d > bestD) continue;
      // Going left or up, a strictly nearer child wins even if it lies further to the side.
      if (backward && d < bestD) best = i;
      bestD = d;
      // At equal distance the smaller sideways offset wins, and of two equal children the later
      // one.
      if (e <= bestE) {
        bestE = e;
        best = i;
      }
    }
    if (any) {
      if (best < 0) return false;
      SetFocusIndex(static_cast<unsigned int>(best));
      return true;
    }
  }
  return false;
}

bool Menu::Command(ControlCommand command) {
  if (Container::Command(command)) return true;
  const bool positional = (flags_ & kMenuPositional) != 0;
  // From here up and down mean along a line and left and right mean from row to row, whichever way
  // the menu is turned.
  command = AlongTheLines(command, lineLength_ != 0, (flags_ & kMenuHorizontal) != 0);
  if (lineLength_ != 0) {
    switch (command) {
      case kCommandUp:
        PlayAnimation(kPlayMovePrevious);
        return positional ? FocusUp() : FocusPreviousItem();
      case kCommandDown:
        PlayAnimation(kPlayMoveNext);
        return positional ? FocusDown() : FocusNextItem();
      case kCommandLeft:
        PlayAnimation(kPlayMovePrevious);
        return positional ? FocusLeft() : FocusPreviousRow();
      case kCommandRight:
        PlayAnimation(kPlayMoveNext);
        return positional ? FocusRight() : FocusNextRow();
      default:
        return false;
    }
  }
  if (command == kCommandUp) {
    PlayAnimation(kPlayMovePrevious);
    // EnsureVisible reads the direction when a circular menu scrolls, so it is recorded before the
    // focus moves.
    lastDirection_ = 0;
    return FocusPreviousItem();
  }
  if (command == kCommandDown) {
    PlayAnimation(kPlayMoveNext);
    lastDirection_ = 1;
    return FocusNextItem();
  }
  return false;
}

void Menu::UpdateLayout() {
  const bool horizontal = (flags_ & kMenuHorizontal) != 0;
  const int n = GetVisibleCount();
  const int s = IndexFromTotalToVisible(S16(start_));
  const int origin = horizontal ? originX_ : originY_;
  const int pitch = horizontal ? pitchX_ : pitchY_;
  // The number of whole pitches that fit before the origin; a ring fills those places with the
  // items that precede the start.
  const int b = pitch ? origin / pitch : 0;
  // With a scroll timeline the items keep fixed places and the timeline does the moving. Without
  // one they are shifted so that item s lands on the origin: origin 10, pitch 40 and s 2 give -70,
  // and -70 + 2 * 40 is 10.
  const int first = scrollTimeline_ ? origin : S16(origin - s * pitch);
  const int line = static_cast<int>(lineLength_);
  const AttrIndex along = horizontal ? AttrX : AttrY;
  int k = 0;
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl()) {
    if (IsFocusBox(c) || !c->IsVisible()) continue;
    if (ILayer* layer = c->GetLayer()) {
      if (line == 0 && !(flags_ & kMenuCircular)) {
        layer->SetAttribute(along, first + k * pitch);
      } else if (line == 0) {
        // The ring, with 6 items, origin 40 and pitch 40, so b is 1. For s = 2, item 1 goes to 0,
        // just before the origin, and item 0 goes behind the last one to 200. For s = 0, item 5
        // reaches the last branch and goes to 0.
        const int cc = k - s;
        int at;
        if (k < s && cc + b < 0)
          at = origin + (n - s + k) * pitch;
        else if (k < s)
          at = origin + cc * pitch;
        else if (k < n - b + s)
          at = origin + cc * pitch;
        else
          at = origin + (cc - n) * pitch;
        layer->SetAttribute(along, at);
      } else if (k < s) {
        layer->SetAttribute(along, first + k * pitch);
      } else {
        // Grid places are counted from the start item: with lines of 4, the item 5 after the start
        // sits at place 1 of the second line.
        const int cc = k - s;
        if (horizontal) {
          layer->SetAttribute(AttrX, originX_ + (cc % line) * pitchX_);
          layer->SetAttribute(AttrY, originY_ + (cc / line) * pitchY_);
        } else {
          layer->SetAttribute(AttrX, originX_ + (cc / line) * pitchX_);
          layer->SetAttribute(AttrY, originY_ + (cc % line) * pitchY_);
        }
      }
    }
    // A visible item without a layer still takes up a place, whereas focus boxes and hidden
    // children take none.
    k++;
  }
}

void Menu::EnsureVisible(unsigned int index, bool immediately) {
  const int n = GetVisibleCount();
  const int s = IndexFromTotalToVisible(S16(start_));
  const int t = IndexFromTotalToVisible(S16(index));
  const int page = static_cast<int>(pageSize_);
  const int line = static_cast<int>(lineLength_);
  const bool circular = line == 0 && (flags_ & kMenuCircular);
  int wanted = s;
  if (flags_ & kMenuPaging) {
    // Paging shows the whole page that holds the target: with pages of 5, position 7 gives a start
    // of 5.
    wanted = page ? (t / page) * page : 0;
  } else if (t >= s) {
    if (t >= s + page) {
      // A grid scrolls by whole lines: with lines of 4, a page of 8 and the start at 0, position 9
      // gives 3 * 4 - 8 = 4, so 4 to 11 are shown.
      if (line != 0)
        wanted = (t / line + 1) * line - page;
      else if (circular)
        wanted = t == s + page ? t - page + 1 : t;
      else
        wanted = t - page + 1;
    }
  } else if (line != 0) {
    wanted = (t / line) * line;
  } else if (!circular) {
    // A ring's window may run over the end, so a target before the start can already be in view.
    // With 6 items, a page of 3 and the start at 4, the window holds 4, 5 and 0; target 1 gives 6
    // - 4 + 1 = 3, which is not below the page, and going forward the start moves to 5.
    wanted = t;
  } else if (lastDirection_ == 1) {
    if (s >= n - 1)
      wanted = 0;
    else if (n - s + t >= page)
      wanted = s + 1;
  } else if (n - s + t >= page) {
    wanted = t;
  }
  const unsigned int newStart = static_cast<unsigned short>(IndexFromVisibleToTotal(S16(wanted)));
  if (newStart != start_) {
    if (scrollTimeline_) {
      const int to = TimeAtIndex(scrollBase_, scrollStep_, newStart);
      if (IsVisible() && !immediately) {
        // The timeline is first put at the old start, so that the scroll plays from there wherever
        // the timeline stood.
        scrollTimeline_->JumpToTime(TimeAtIndex(scrollBase_, scrollStep_, start_));
        scrollTimeline_->PlayToTime(to);
      } else {
        scrollTimeline_->JumpToTime(to);
      }
    }
    start_ = newStart;
  }
  // The scroll bar counts all children, hidden ones included, in keeping with start_, and is told
  // even when the start has not changed.
  if (scrollBar_) scrollBar_->SetScrollInfo(0, static_cast<int>(GetControlCount()) - 1, page, static_cast<int>(start_));
}

void Menu::Update(ControlUpdateMode mode, int item, int field) {
  if (!IsVisible()) return;
  // A data update for another item or field is ignored; other modes refresh the menu whatever item
  // and field they carry.
  if (mode == kUpdateData && (item != GetDataItem() || field != GetDataField())) return;
  const unsigned int f = GetFocusIndex();
  if (focusTimeline_) focusTimeline_->JumpToTime(TimeAtIndex(focusBase_, focusStep_, f));
  // In design mode the window stays where it is. Bit 32 of the mode makes the scroll timeline jump
  // rather than play.
  if (!peloIsDesignMode()) EnsureVisible(f, (mode & 32) != 0);
  UpdateLayout();
  MarkItems(this, f, flags_ & kMenuSelectionMask);
}

void Menu::Focus(bool focused) {
  Container::Focus(focused);
  RefreshItemsOnFocus(this, focused, (flags_ & kMenuResetOnFocus) != 0, (flags_ & kMenuSkipDisabled) != 0,
                      [this] { FocusNextItem(); });
}

IControl* peloCreateMenu(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* layer,
                         short originX, short pitchX, short originY, short pitchY, ITimeline* focusTimeline,
                         int focusBase, int focusStep, ITimeline* scrollTimeline, int scrollBase, int scrollStep,
                         unsigned int pageSize, unsigned int lineLength, unsigned int flags) {
  Menu* menu = new (std::nothrow)
      Menu(resource, controlId, listener, binding, item, field, animation, layer, originX, pitchX, originY, pitchY,
           focusTimeline, focusBase, focusStep, scrollTimeline, scrollBase, scrollStep, pageSize, lineLength, flags);
  if (!menu) PELO_REPORT(EOutOfMemory());
  return menu;
}

}  // namespace peloxx
