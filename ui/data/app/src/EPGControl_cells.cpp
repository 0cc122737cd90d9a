// The guide grid's pictures: one cell per cached event placed by time and service, the focus with
// its pop-up for events too short to read in place, the focused event's description below the
// grid, and the two booking marks.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "APP_language.h"
#include "EPGControl.h"
#include "app_neighbours.h"
#include "epg_grid_log.h"
#include "slot_access.h"
#include "ui_trace.h"

namespace {
// Each grid cell joins two sources under one index: the cached event in _list gives times and
// animation, and the record read by service and index gives title, genre and the columns a shared
// event covers. Titles pass through the shared buffer text_, so nothing may refill it between
// GetEvtColorText and SetTextOf. UpdateFocus turns focus_ser_idx and focus_unimin into an event,
// unmarks the old one, marks the new one in its cell or in focus_popup, and fills the description
// last. Cells and focus share the one book_icon, which moves to whichever booked event placed it
// last.
constexpr int kEucJp = 25;
}  // namespace

void EPGControl::CreatEvtAnim(Event* e) {
  if (!e) {
    GRID_LOG("EEEEE   event is NULL\n");
    return;
  }
  e->anim = NewAnimation(kCellAnimation);
}

// The cell leaves the layer before its reference is dropped; the cleared pointer makes a second
// call for the same event return at once.
void EPGControl::RmEvtWidget(Event* e) {
  if (!e || !e->anim) return;
  RemoveFromLayer(e->anim);
  e->anim = nullptr;
}

// Prefixes the text buffer's text with three spaces (the booked look), within the buffer.
static int PrefixBooked(char* text, int length, int capacity) {
  // Keeps room for three spaces and the terminator: with a capacity of 64 at most 60 bytes stay,
  // the text ends at byte 62 and the zero goes to byte 63.
  const int kept = std::min(length, capacity - 4);
  // Source and target overlap, so this has to be memmove, and it has to run before the spaces
  // overwrite the first three bytes.
  std::memmove(text + 3, text, static_cast<size_t>(kept));
  std::memcpy(text, "   ", 3);
  text[kept + 3] = '\0';
  return kept + 3;
}

// Returns the event's end minute, 0 when another column draws the event, or -1 when a booked event
// finds no icon layer. Column and index are not checked here; UpdateLayout does that.
int EPGControl::ShowEvtAnim(int column, int i) {
  Event& e = _list[column].events[i];
  AddToLayer(e.anim);
  int start = e.start_unimin, d = e.duration;
  // The copies become the values used for drawing, counted from the top of the page, while e keeps
  // the absolute times needed for the minute label and the result.
  CalculateTimeAndDur(&start, &d);

  const int s = ServiceOfColumn(column);
  Record r;
  int booked = 0, no_info = 0;
  int genre = 0, before = 0, span = 1;
  const bool read = ReadRecord(s, i, &r, &booked, &no_info);
  if (!read) {
    no_info = 1;
    booked = 0;
  } else {
    genre = r.genre;
    before = r.refer_before;
    // Column 0 has no neighbour on its left to draw a shared event, so there the cell is drawn
    // even when refer_before is above 0.
    if (before > 0 && column != 0) {
      Jump(e.anim, 2, 1);  // a column to the left draws the shared event
      return 0;
    }
    span = r.refer_after + 1 + (column == 0 ? before : 0);
  }

  const int n = EPGPageInfo_.service_num;
  int x = (column - before) * kGridWidth / n + 10;
  if (x < 0) x = 0;
  const int left = column - before;
  // A negative left takes away the columns that lie off the page. In column 0 with one column
  // before and one after, span is 3 and left is -1, so the cell is two columns wide.
  int width = ((left <= 0 ? left : 0) + span) * kGridWidth / n;
  if (x + width >= kGridWidth + 1) width = kGridWidth - x;
  const int y = start * kGridHeight / kPageMinutes;
  // The height is the difference of two scaled edges, not a scaled duration, so a cell's bottom
  // rounds to the same pixel as the top of an event that follows directly.
  const int height = (start + d) * kGridHeight / kPageMinutes - y;
  if (e.anim) Place(e.anim->GetLayer(), x, y, width, height);

  int length = 0, encoding = kEucJp;
  GetEvtColorText(s, i, &length, &encoding, 1);
  // The icon is checked before any text is set, so a booked cell without an icon layer ends here
  // with its texts untouched.
  if (booked) {
    peloxx::ILayer* icon = book_icon ? book_icon->GetLayer() : nullptr;
    if (!icon) return -1;
    if (layer) layer->AddWidget(icon);
    length = PrefixBooked(text_, length, sizeof text_);
    // The icon depends on the event's full length in the record, whereas the text below depends on
    // d, the duration used for drawing.
    if (!IsShortDuartion(r.end_unimin - r.start_unimin)) {
      Place(icon, x + 35, y, width, height);
      Jump(book_icon, 0, 0);
    }
  }
  const bool short_cell = IsShortDuartion(d) != 0;
  // A cell too low for text gets a blank; its title appears in the pop-up once the event has the
  // focus.
  if (short_cell)
    SetTextOf(e.anim, 1, " ", 1, kEucJp);
  else
    SetTextOf(e.anim, 1, text_, length, encoding);
  char minute[8] = " ";
  // An event that began before the page starts shows no minute, as its beginning is not in view. A
  // start of 605 on a page from 600 gives "05".
  if (!short_cell && e.start_unimin >= EPGPageInfo_.start_hour_unimin)
    std::snprintf(minute, sizeof minute, "%02d", e.start_unimin % 60);
  SetTextOf(e.anim, 0, minute, static_cast<int>(std::strlen(minute)), kEucJp);
  Jump(e.anim, 4, no_info ? 1 : 0);
  Jump(e.anim, 1, genre);
  // Undoes the 2, 1 jump that the early return above makes for an event drawn by another column.
  Jump(e.anim, 2, 0);
  return e.start_unimin + e.duration;
}

// Draws the whole column but returns only the first event's result, or -1 when the column is out
// of range or has no events.
int EPGControl::UpdateLayout(int column) {
  if (column < 0 || column >= PageServiceCount || _list[column].count < 1 || !_list[column].events) return -1;
  int first = 0;
  for (int i = 0; i < _list[column].count; ++i) {
    const int result = ShowEvtAnim(column, i);
    if (i == 0) first = result;
  }
  return first;
}

// Kind 1 gives the title, 2 the description, 3 both with nothing between them. The result points
// into text_ and holds until the next call that writes there. A service out of range, an
// unreadable record or an empty text gives one space; null comes back only when an output pointer
// is null.
const char* EPGControl::GetEvtColorText(int ser_idx, int i, int* length, int* encoding, int kind) {
  if (!length || !encoding) return nullptr;
  *encoding = kEucJp;
  auto single_space = [&]() {
    std::strcpy(text_, " ");
    *length = 1;
    return text_;
  };
  if (ser_idx < 0 || ser_idx >= ser_total) return single_space();
  // An unknown kind leaves the buffer alone and returns the text of an earlier call, or one space
  // if there is none.
  if (kind < 1 || kind > 3) {
    GRID_LOG("Has been called with wrong type = %d\n", kind);
    if (text_[0] == '\0') return single_space();
    *length = static_cast<int>(std::strlen(text_));
    return text_;
  }
  Record r;
  int booked = 0, no_info = 0;
  if (!ReadRecord(ser_idx, i, &r, &booked, &no_info)) return single_space();
  size_t used = 0;
  auto append = [&](const unsigned char* bytes, int bytes_length) {
    if (!bytes || bytes_length <= 0) return;
    const char* euc = App_lang_converter(bytes, static_cast<unsigned>(bytes_length), 1);
    if (!euc) return;
    // Cuts the converted text to the room left, keeping one byte for the terminator, so a long
    // title can leave no room for a description under kind 3.
    const size_t n = std::min(std::strlen(euc), sizeof text_ - 1 - used);
    std::memcpy(text_ + used, euc, n);
    used += n;
  };
  if (kind == 1 || kind == 3) append(r.name, r.name_length);
  if (kind == 2 || kind == 3) append(r.description, r.description_length);
  text_[used] = '\0';
  if (used == 0) return single_space();
  *length = static_cast<int>(used);
  return text_;
}

// Returns the index within the service's column, or -1 when the service is not on the page, its
// column is empty or no event covers the minute.
int EPGControl::GetEventAtTime(int ser_idx, int unimin) {
  const int column = ColumnOfService(ser_idx);
  if (column < 0 || column >= EPGPageInfo_.service_num || column >= PageServiceCount) return -1;
  const Column& c = _list[column];
  if (!c.events || c.count < 1) return -1;
  for (int i = 0; i < c.count; ++i) {
    // The end minute belongs to the next event: one that starts at 600 and lasts 30 covers 600 to
    // 629.
    const Event& e = c.events[i];
    if (e.start_unimin <= unimin && unimin < e.start_unimin + e.duration) return i;
  }
  return -1;
}

void EPGControl::InitFocusEventInfo() {
  _focuse = nullptr;
  focus_ser_idx = EPGPageInfo_.first_ser_idx;
  focus_unimin = EPGPageInfo_.start_hour_unimin;
  popup_shown = 0;
  focus_popup = NewAnimation(kCellAnimation);
}

int EPGControl::UpdateFocus() {
  const EPGPageInfo& p = EPGPageInfo_;
  const int n = p.service_num;
  const int t = focus_unimin;
  // A minute without an event counts as the column's first event.
  int i = std::max(0, GetEventAtTime(focus_ser_idx, t));
  Record r;
  int booked = 0, no_info = 0;
  if (ReadRecord(focus_ser_idx, i, &r, &booked, &no_info) && r.refer_before > 0 &&
      ColumnOfService(focus_ser_idx) != 0) {
    // The focus goes to the shared event's leftmost column on the page.
    focus_ser_idx = Wrap(focus_ser_idx - r.refer_before);
    if (!Is_SerIdx_In_Span(focus_ser_idx, p.first_ser_idx, Wrap(p.first_ser_idx + n))) focus_ser_idx = p.first_ser_idx;
    // Event indexes belong to one column, so the index has to be looked up again after the service
    // changes.
    i = std::max(0, GetEventAtTime(focus_ser_idx, t));
  }

  // Hides the icon of the booked short event being left. This must run before focus_service_id is
  // overwritten below, and it relies on the key handlers having stored the old focus time in
  // ref_unimin.
  if (popup_shown) {
    EPG_EventBInfo info;
    std::memset(&info, 0, sizeof info);
    const int found = APP_EPG_GetEventBInfoByUniMin(focus_service_id, ref_unimin, &info);
    if ((found == 0 || found == -2) && EventInfoBooked(info)) Jump(book_icon, 0, 1);
  }

  const int c = ColumnOfService(focus_ser_idx);
  if (c >= PageServiceCount) {
    UI_TRACE(1, "sIdx_in_page error!, grater than PageServiceCount\n");
    return -1;
  }
  peloxx::IAnimation* cell = nullptr;
  if (_list[c].events && i < _list[c].count) {
    const Event& e = _list[c].events[i];
    cell = e.anim;
    // The focus time snaps to the start of the event found, so a focus set to any minute inside an
    // event ends up at its beginning.
    focus_unimin = e.start_unimin;
    focus_dur = e.duration;
    focus_service_id = e.service_id;
  } else if (_list[0].count <= 0 || !_list[0].events) {
    GRID_LOG("_list[0].count <= 0! There must be error!\n");
    return -1;
  } else {
    // With no such event in its own column the focus takes the first cell of column 0; focus time,
    // duration and service id stay as they were.
    cell = _list[0].events[0].anim;
  }

  // popup_shown still describes the previous focus here, so the old mark has to be removed before
  // the flag is set anew.
  if (popup_shown) {
    Jump(focus_popup, 2, 1);
    RemoveFromLayer(focus_popup);
  } else if (_focuse) {
    Jump(_focuse, 0, 0);
  } else {
    GRID_LOG("cur focused is not a short event, but _focuse is NULL!\n");
  }
  _focuse = cell;

  int length = 0, encoding = kEucJp;
  if (!GetEvtColorText(focus_ser_idx, i, &length, &encoding, 1)) {
    GRID_LOG(" Get event color text error!\n");
    return -1;
  }
  int start = focus_unimin, d = focus_dur;
  CalculateTimeAndDur(&start, &d);
  popup_shown = IsShortDuartion(d);

  int before = 0, after = 0, genre = 0;
  booked = 0;
  no_info = 0;
  Record fr;
  // The title stays in the text buffer: read the record without its texts.
  if (ReadRecord(focus_ser_idx, i, &fr, &booked, &no_info)) {
    before = fr.refer_before;
    after = fr.refer_after;
    genre = fr.genre;
    if (after >= 3) {
      GRID_LOG("not correct refer_after, refer_after = %d, will cut to 0!\n", after);
      after = 0;
    }
    if (before >= 3) {
      GRID_LOG("not correct refer_before, refer_before = %d, will cut to 0!\n", before);
      before = 0;
    }
  } else {
    booked = 0;
  }
  if (booked) length = PrefixBooked(text_, length, sizeof text_);

  if (!popup_shown) {
    int x = 0, y = 0, width = 0, height = 0;
    // The geometry that ShowEvtAnim gave the cell is read back, so the icon lands where it was
    // drawn before.
    if (peloxx::ILayer* l = _focuse ? _focuse->GetLayer() : nullptr) {
      x = l->GetAttribute(peloxx::AttrX);
      y = l->GetAttribute(peloxx::AttrY);
      width = l->GetAttribute(peloxx::AttrWidth);
      height = l->GetAttribute(peloxx::AttrHeight);
    }
    Jump(_focuse, 0, 1);
    Jump(_focuse, 2, 0);
    if (booked) {
      peloxx::ILayer* icon = book_icon ? book_icon->GetLayer() : nullptr;
      if (!icon) return -1;
      if (layer) layer->AddWidget(icon);
      Place(icon, x + 35, y, width, height);
      Jump(book_icon, 0, 0);
    }
  } else {
    int x = (c - before) * kGridWidth / n + 40;
    if (x < 0) x = 30;
    const int left = c - before;
    // The columns are counted as in ShowEvtAnim, so the pop-up spans the visible part of a shared
    // event.
    int width = ((before + after + 1) + (left <= 0 ? left : 0)) * kGridWidth / n;
    if (x + width <= kGridWidth)
      width -= 30;
    else
      width = kGridWidth - x;
    int y = start * kGridHeight / kPageMinutes;
    // A pop-up 20 high that would pass the grid's lower edge is moved up to 390.
    if (y + 20 >= kGridHeight + 1) y = 390;
    AddToLayer(focus_popup);
    if (focus_popup) Place(focus_popup->GetLayer(), x, y, width, 20);
    SetTextOf(focus_popup, 1, text_, length, encoding);
    Jump(focus_popup, 2, 0);
    Jump(focus_popup, 0, 1);
    char minute[8] = " ";
    if (focus_unimin >= 0 && focus_unimin >= p.start_hour_unimin)
      std::snprintf(minute, sizeof minute, "%02d", focus_unimin % 60);
    SetTextOf(focus_popup, 0, minute, static_cast<int>(std::strlen(minute)), encoding);
    Jump(focus_popup, 1, genre);
    Jump(focus_popup, 3, 1);
    if (booked) {
      peloxx::ILayer* icon = book_icon ? book_icon->GetLayer() : nullptr;
      if (!icon) return -1;
      if (layer) layer->AddWidget(icon);
      Place(icon, x + 35, y, width, 20);
      Jump(book_icon, 0, 0);
    }
  }
  // This refills text_ with the description, so it comes after the title has been handed over.
  SetFcsEvtInfo_Bottom(focus_ser_idx, i);
  return 0;
}

// An event without a description writes one space, which replaces the previous event's text.
void EPGControl::SetFcsEvtInfo_Bottom(int ser_idx, int i) {
  int length = 0, encoding = kEucJp;
  const char* text = GetEvtColorText(ser_idx, i, &length, &encoding, 2);
  peloxx::IDataSlot* slot = osd ? osd->GetDataSlot("DataCurEvtCont") : nullptr;
  if (slot && text) slot->SetString(0, 0, text, static_cast<unsigned>(length), static_cast<peloxx::TextEncoding>(encoding));
}

// The bar appears only when the first booking is for the current channel's type and overlaps the
// page; otherwise it is hidden and the result is still 0. Only a missing bar layer gives -1.
int EPGControl::UpdateBookList() {
  int count = 0, start = 0, end = 0, network = 0;
  if (!ReadFirstBooking(&count, &start, &end, &network)) {
    GRID_LOG("APP_EPG_GetBookEventList failed!\n");
    Jump(book_bar, 0, 1);
    return 0;
  }
  TTK_ChanStruct channel;
  std::memset(&channel, 0, sizeof channel);
  if (count != 0) APP_Chan_GetCurrentChan(0, &channel);
  if (count == 0 || static_cast<int>(channel.ChanType) != network) {
    Jump(book_bar, 0, 1);
    return 0;
  }
  if (count >= 2)
    GRID_LOG("Something Error! we can book one event now, but EventCount(= %d) > 1!\n", count);
  peloxx::ILayer* bar = book_bar ? book_bar->GetLayer() : nullptr;
  if (!bar) return -1;
  if (layer) layer->AddWidget(bar);
  const int page_start = EPGPageInfo_.start_hour_unimin;
  const int page_end = PageEnd();
  if (IsTimeSpan_In_ShowingSpan(start, end, page_start, page_end)) {
    // Both ends are cut to the page. On a page from 600, a booking from 590 to 630 starts at the
    // top and ends at the height of 30 minutes.
    const int y = start > page_start ? (start - page_start) * kGridHeight / kPageMinutes : 0;
    const int bottom = end < page_end ? (end - page_start) * kGridHeight / kPageMinutes : kGridHeight;
    Place(bar, 0, y, 10, bottom - y);
    Jump(book_bar, 0, 0);
  } else {
    Jump(book_bar, 0, 1);
  }
  return 0;
}

void EPGControl::SetEventTextColor(ColorType first, ColorType second) {
  text_colors_[0] = first;
  text_colors_[1] = second;
}

void EPGControl::GetEventTextColor(ColorType* first, ColorType* second) const {
  if (first) std::memcpy(first->c, text_colors_[0].c, 4);
  if (second) std::memcpy(second->c, text_colors_[1].c, 4);
}
