// The guide grid's commands: arrows and OK, the colour keys, held arrow keys (the page moves
// without loading events until the key is let go), and the dispatch of the clock's commands.
#include <algorithm>
#include <cstring>

#include "EPGControl.h"
#include "InOut.h"
#include "app_neighbours.h"
#include "epg_grid_log.h"

namespace {
// Command codes are turned into changes of the page in EPGPageInfo_ or of the focus pair
// focus_ser_idx and focus_unimin, and UpdateFocus then shows the result. Single key presses reload
// or scroll at once. Held keys clear the cells and move only the labels, leaving g_pending set
// until the one-second tick or another command runs OnRepeatKeyRelease, which loads the events and
// places the focus. The arrow handlers store the old focus time in ref_unimin first, because
// UpdateFocus needs it to find the event being left.
constexpr unsigned kUp = 0x80000001u, kDown = 0x80000002u, kLeft = 0x80000003u, kRight = 0x80000004u,
                   kOk = 0x80000005u;
constexpr unsigned kRed = 0x100058u, kGreen = 0x100059u, kBlue = 0x10005Au;
constexpr unsigned kHeldDown = 0x1100006u, kHeldUp = 0x1100007u, kHeldLeft = 0x1100008u, kHeldRight = 0x1100009u;
constexpr unsigned kTick3s = 152, kMidnight = 153, kHour = 154;
constexpr unsigned kGuideRenewed = 0xF0000046u, kTick1s = 0xF00000E3u;
constexpr unsigned kNoHeldKey = 0x80000000u;
// Drops the key input that piled up in the microcontroller link while the grid redrew.
constexpr unsigned kFlushKeyInput = 0x15F3E004u;

// The held key being repeated, whether the page moved without its events, and the ticks left
// before the key counts as let go (one grid at a time).
unsigned g_last_held = kNoHeldKey;
// Holds the last held-key handler's answer: 1 when the page moved and its events are still to be
// loaded, 0 when nothing is owed.
int g_pending = 0;
// Each repeat sets it to 1 and a one-second tick lowers it, so the key counts as let go at the
// second tick without a repeat in between.
int g_countdown = 0;

void ResetHeld() {
  g_last_held = kNoHeldKey;
  g_pending = 0;
  g_countdown = 0;
}
}  // namespace

void EPGControl::ResetHeldKeyForTest() { ResetHeld(); }

// The result is false on every path, also for commands that were carried out.
bool EPGControl::OnCommand(peloxx::IControl* control, peloxx::ControlCommand command) {
  const unsigned cmd = static_cast<unsigned>(command);
  // Until this call gives 0 nothing is handled, clock commands included.
  if (APP_EPG_Init_Right() != 0) return false;
  if (cmd != kTick1s) GRID_LOG(" command = %#x\n", cmd);
  // The two ticks are let through because one of them measures the hold and the other follows the
  // clock. A held key of another direction counts as another command and ends the hold.
  if (g_pending && g_countdown && cmd != g_last_held && cmd != kTick1s && cmd != kTick3s) {
    // Any other command ends the hold and is itself dropped.
    OnRepeatKeyRelease(static_cast<peloxx::ControlCommand>(g_last_held), g_pending);
    ResetHeld();
    return false;
  }
  // Stays true for the keys that redraw the grid; clock commands, OK and unknown codes clear it so
  // that they do not throw away waiting key input.
  bool flush = true;
  switch (cmd) {
    case kUp: OnCommandUp(); break;
    case kDown: OnCommandDown(); break;
    case kLeft: OnCommandLeft(); break;
    case kRight: OnCommandRight(); break;
    case kRed: OnCommandRed(); break;
    case kGreen: OnCommandGreen(); break;
    case kBlue: OnCommandBlue(); break;
    case kHeldDown:
    case kHeldUp:
    case kHeldLeft:
    case kHeldRight: {
      // Every repeat renews the countdown, then lets the handler decide whether a load is still
      // owed. At the edge of the guide the handler returns 0, and the ticks then have nothing to
      // release.
      g_countdown = 1;
      g_last_held = cmd;
      if (cmd == kHeldDown) g_pending = OnRepeatKeyDown();
      if (cmd == kHeldUp) g_pending = OnRepeatKeyUp();
      if (cmd == kHeldLeft) g_pending = OnRepeatKeyLeft();
      if (cmd == kHeldRight) g_pending = OnRepeatKeyRight();
      break;
    }
    case kOk: {
      flush = false;
      peloxx::IDataSlot* detail = osd ? osd->GetDataSlot("DataEPGDetail") : nullptr;
      if (detail) {
        const int id = EPG_GetServiceID(focus_ser_idx, 0);
        // A service id of -1 is not written, but the index and time below still are.
        if (id != -1) detail->SetInteger(0, 8, id);
        detail->SetInteger(0, 17, focus_ser_idx);
        detail->SetInteger(0, 9, focus_unimin);
        detail->SetInteger(0, 10, 3);
      }
      // Ended events are not removed while the detail is open; OnBackFromEPGDetail brings the page
      // up to date on return.
      passed_armed = 0;
      // The time of leaving is kept so that OnBackFromEPGDetail can compare dates and tell whether
      // midnight passed meanwhile.
      if (EPG_GetCurTimeAndUnimin(&detail_entry_time_) == -1) {
        GRID_LOG("Getting time failed before enter EPG Detail!!\n");
        std::memset(&detail_entry_time_, 0, sizeof detail_entry_time_);
      }
      // The engine's control offers the OK to the form's scripts and then back to this grid: a
      // description whose scripts leave it must not send it round again.
      if (control && !handing_ok_) {
        handing_ok_ = true;
        control->Command(command);
        handing_ok_ = false;
      }
      break;
    }
    case kTick3s: flush = false; OnCommandHalfMin(); break;
    case kMidnight: flush = false; OnCommand_00_00(); break;
    case kHour: flush = false; OnCommandHourPassed(); break;
    case kGuideRenewed: flush = false; OnCommandEventUpdate(); break;
    case kTick1s: {
      flush = false;
      if (g_last_held == kNoHeldKey || g_pending == 0) break;
      // A repeat leaves the countdown at 1, the first tick brings it to 0, and the second finds 0
      // and loads the page.
      if (g_countdown <= 0) {
        OnRepeatKeyRelease(static_cast<peloxx::ControlCommand>(g_last_held), g_pending);
        ResetHeld();
      } else {
        --g_countdown;
      }
      break;
    }
    default: flush = false; break;
  }
  if (flush) InOut_Ioctl(kFlushKeyInput, nullptr);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Arrows

int EPGControl::OnCommandUp() {
  // Up takes the earlier event in the same column if one is cached; from the first event it moves
  // the page back by an hour and looks again.
  EPGPageInfo& p = EPGPageInfo_;
  ref_unimin = focus_unimin;
  if (EPG_GetChannelCount() == -1) {
    GRID_LOG("EPG_GetChannelCount error! Just do nothing!!\n");
    return -1;
  }
  int i = GetEventAtTime(focus_ser_idx, focus_unimin);
  if (i >= 1) {
    focus_unimin = _list[ColumnOfService(focus_ser_idx)].events[i - 1].start_unimin;
    UpdateFocus();
    return 0;
  }
  if (i < 0) {
    GRID_LOG("Something Wrong, index < 0!\n");
    return 0;
  }
  const int now = Now();
  // The page does not go back past the current time. With the time at 620, a page from 600 and a
  // focus at 610, both tests hold and Up does nothing.
  if (now >= focus_unimin && now >= p.start_hour_unimin) return 0;
  const int old = focus_unimin;
  p.start_hour -= 1;
  p.start_hour_unimin -= 60;
  // Hour 0 becomes 23 of the day before. start_hour_unimin needs no such step, since it counts on
  // across days.
  if (p.start_hour < 0) {
    p.start_hour += 24;
    p.day_idx -= 1;
  }
  Reload();
  // With the old focus at 660 and the page now starting at 600, minute 659 is looked up and the
  // focus takes the start of the event that covers it.
  if (p.start_hour_unimin < old) {
    // The event before the old one; when the column has none cached, the focus time stays.
    const int before = GetEventAtTime(focus_ser_idx, old - 1);
    if (before >= 0) focus_unimin = _list[ColumnOfService(focus_ser_idx)].events[before].start_unimin;
  }
  // The focus still refers to a cell from before the reload, so it is let go before UpdateFocus
  // would try to unmark it.
  DropFocusCell();
  UpdateFocus();
  return 0;
}

int EPGControl::OnCommandDown() {
  EPGPageInfo& p = EPGPageInfo_;
  ref_unimin = focus_unimin;
  // The first minute after the focused event, which is where the next event in the column should
  // start.
  const int t = focus_unimin + focus_dur;
  const int i = GetEventAtTime(focus_ser_idx, t);
  if (t >= PageEnd()) {
    // On the last day a page starting at 18 is the final one, so Down stops there.
    if (p.day_idx == kLastDay && p.start_hour == 18) return 0;
    const int old_start = p.start_hour_unimin;
    p.start_hour += 1;
    p.start_hour_unimin += 60;
    if (p.start_hour == 24) {
      p.start_hour = 0;
      p.day_idx += 1;
    }
    Reload();
    // The focus moves on only if t lies within the page after its one-hour move. With six hours
    // from 600 the new page ends at 1020: a t of 960 is taken, while 1030 leaves the focus time
    // unchanged.
    if (t < old_start + (p.hour_num + 1) * 60) focus_unimin = t;
    DropFocusCell();
    UpdateFocus();
    return 0;
  }
  const int c = ColumnOfService(focus_ser_idx);
  if (i >= 0 && c < PageServiceCount && i < _list[c].count) {
    focus_unimin = _list[c].events[i].start_unimin;
    UpdateFocus();
    return 0;
  }
  GRID_LOG("Not find suitable Event!\n");
  return -1;
}

int EPGControl::OnCommandLeft() {
  ref_unimin = focus_unimin;
  Record r;
  int booked = 0, no_info = 0;
  const int i = std::max(0, GetEventAtTime(focus_ser_idx, focus_unimin));
  // A shared event is left in one step: with one column before the focused one, the step is -2. An
  // unreadable record counts as a single column.
  const int step = ReadRecord(focus_ser_idx, i, &r, &booked, &no_info) ? -(r.refer_before + 1) : -1;
  ChangeChannel(step);
  return 0;
}

int EPGControl::OnCommandRight() {
  ref_unimin = focus_unimin;
  Record r;
  int booked = 0, no_info = 0;
  const int i = std::max(0, GetEventAtTime(focus_ser_idx, focus_unimin));
  // The mirror of Left: an event that goes on for two more columns gives a step of 3.
  const int step = ReadRecord(focus_ser_idx, i, &r, &booked, &no_info) ? r.refer_after + 1 : 1;
  ChangeChannel(step);
  return 0;
}

int EPGControl::ChangeChannel(int step) {
  EPGPageInfo& p = EPGPageInfo_;
  if (ser_total < 1) return 0;  // no services to move across
  const int n = p.service_num;
  const int target = Wrap(focus_ser_idx + step);
  // With fewer services than columns the target is already on the page after wrapping, so only the
  // focus has to move.
  if (ser_total < n || Is_SerIdx_In_Span(target, p.first_ser_idx, Wrap(p.first_ser_idx + n - 1))) {
    focus_unimin = std::max(focus_unimin, p.start_hour_unimin);
    focus_ser_idx = target;
    UpdateFocus();
    return 0;
  }
  // The step wrapped round to the same service, so there is nothing to scroll to.
  if (target == focus_ser_idx) return 0;
  int focus = target;
  if (step < 0) {
    ScrollChannel(-1);
    UpdateAllLayoutInPage(0, 1);
    // The page scrolls by one column however long the step is, so a longer step stops at the
    // column that just came in. On a page of services 4 to 6, a step of -2 from 4 aims at 2, but
    // the page becomes 3 to 5 and the focus goes to 3.
    if (step != -1) focus = p.first_ser_idx;
  } else {
    ScrollChannel(1);
    UpdateAllLayoutInPage(0, 1);
    if (step != 1) focus = Wrap(p.first_ser_idx + n - 1);
  }
  const int old = focus_ser_idx;
  focus_unimin = std::max(focus_unimin, p.start_hour_unimin);
  focus_ser_idx = focus;
  // With a single column the scroll replaced the only one there was, and the focused cell went
  // with it.
  if (n == 1) DropFocusCell();
  const int span_end = step > 0 ? focus : Wrap(focus + n);
  // An old service outside this span has lost its column, so its cell must not be unmarked by
  // UpdateFocus.
  if (!Is_SerIdx_In_Span(old, p.first_ser_idx, span_end)) DropFocusCell();
  UpdateFocus();
  return 0;
}

// Moves a column's events: the target's own are released first and the source is emptied, so one
// column owns them afterwards. The two indexes must differ, or the events would be released and
// lost.
void EPGControl::ReplaceColumn(int to, int from) {
  ReleaseColumn(&_list[to]);
  _list[to] = _list[from];
  _list[from] = Column{};
}

// Moves the page start, the page store and the cached columns together; drawing is left to the
// caller, which runs UpdateAllLayoutInPage next.
int EPGControl::ScrollChannel(int delta) {
  EPGPageInfo& p = EPGPageInfo_;
  if (delta == 0) return 0;
  const int n = p.service_num;
  p.first_ser_idx = Wrap(p.first_ser_idx + delta);
  const int shifted = delta > 0 ? APP_EPG_Rightshift_Services_Forpage(1) : APP_EPG_Leftshift_Services_Forpage(1);
  // When the store reports that it could not shift by one service, the events of the whole page
  // are requested again.
  if (shifted != 0)
    EPG_Update_Events_forpage(p.day_idx, p.start_hour, p.start_hour_unimin, p.hour_num, p.first_ser_idx,
                              std::min(n, ser_total));
  if (delta > 0) {
    ClearEvents(0);
    // The copy runs upwards so that each column is read before it is overwritten: 1 goes to 0,
    // then 2 to 1. The last column is left empty for UpdateEvents.
    for (int j = 0; j + 1 < n; ++j) ReplaceColumn(j, j + 1);
    UpdateEvents(n - 1);
    // A shared event may span the columns at the entering edge: they are read again.
    for (int k : {n - 2, n - 3}) {
      ClearEvents(k);
      UpdateEvents(k);
    }
  } else {
    ClearEvents(n - 1);
    // Here the copy runs downwards for the same reason, ending with column 0 empty.
    for (int j = n - 1; j >= 1; --j) ReplaceColumn(j, j - 1);
    UpdateEvents(0);
    for (int k : {1, 2}) {
      ClearEvents(k);
      UpdateEvents(k);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Colour keys

int EPGControl::OnCommandRed() {
  EPGPageInfo& p = EPGPageInfo_;
  p.day_idx -= 1;
  // On the first day the step is undone before anything is cleared, so the page stays as it is.
  if (p.day_idx < 0) {
    p.day_idx = 0;
    return 0;
  }
  ClearEvtArea();
  int start = p.start_hour_unimin - 1440, hour = p.start_hour;
  const int now = Now();
  if (p.day_idx == 0 && now >= start + 60) {
    // The page never starts before the hour that holds the current time.
    while (start + 60 < now) {
      start += 60;
      hour += 1;
    }
    if (hour >= 24) GRID_LOG("IIIIIIIII A case has not consider! start_hour = %d\n", hour);
  }
  p.start_hour_unimin = start;
  p.start_hour = hour;
  UpdateCacheAndEvents(p.start_hour_unimin, PageEnd(), p.first_ser_idx, p.service_num);
  UpdateAllLayoutInPage(1, 0);
  UpdateDateLabel(p.day_idx);
  DropFocusCell();
  focus_unimin -= 1440;
  // A focus before the page goes to the current time if that is later than the focus, otherwise to
  // the page's start; one past the end goes to the last minute.
  if (focus_unimin < p.start_hour_unimin)
    focus_unimin = focus_unimin < now ? now : p.start_hour_unimin;
  else if (focus_unimin >= PageEnd())
    focus_unimin = PageEnd() - 1;
  UpdateFocus();
  return 0;
}

int EPGControl::OnCommandGreen() {
  EPGPageInfo& p = EPGPageInfo_;
  p.day_idx += 1;
  if (p.day_idx >= kDateLabels) {
    p.day_idx = kLastDay;
    return 0;
  }
  ClearEvtArea();
  int start = p.start_hour_unimin + 1440, hour = p.start_hour;
  // The last day's page has to end by midnight. With six hours from hour 20 it would reach 26, so
  // hour and start both go back by two hours, to 18.
  if (p.day_idx == kLastDay && hour + p.hour_num > 24) {
    const int back = hour + p.hour_num - 24;
    hour -= back;
    start -= back * 60;
  }
  p.start_hour_unimin = start;
  p.start_hour = hour;
  UpdateCacheAndEvents(p.start_hour_unimin, PageEnd(), p.first_ser_idx, p.service_num);
  UpdateAllLayoutInPage(1, 0);
  UpdateDateLabel(p.day_idx);
  DropFocusCell();
  focus_unimin += 1440;
  // The two limits keep the focus on the page, which the shift above may have moved away from the
  // same time of day.
  focus_unimin = std::max(focus_unimin, p.start_hour_unimin);
  focus_unimin = std::min(focus_unimin, PageEnd() - 1);
  UpdateFocus();
  return 0;
}

int EPGControl::OnCommandBlue() {
  EPGPageInfo& p = EPGPageInfo_;
  ClearEvtArea();
  peloxx::IDataSlot* info = osd ? osd->GetDataSlot("DataEPGCtrlInfo") : nullptr;
  const int columns = info ? info->GetInteger(0, 0) : -1;
  // Only 3 or 6 columns are accepted; with another value, or no slot, the old number stays and the
  // page is still reloaded.
  if (columns == 3 || columns == 6)
    p.service_num = columns;
  else
    GRID_LOG("A case should not happen!\n");
  UpdateCacheAndEvents(p.start_hour_unimin, PageEnd(), p.first_ser_idx, p.service_num);
  UpdateAllLayoutInPage(1, 1);
  // A pop-up is an animation of its own that UpdateFocus takes away itself; only a focus marked in
  // a cleared cell has to be let go here.
  if (!popup_shown) DropFocusCell();
  // The old service may not be on a page with fewer columns, so the focus starts again at the
  // first one.
  focus_ser_idx = p.first_ser_idx;
  focus_unimin = std::max(focus_unimin, p.start_hour_unimin);
  UpdateFocus();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Held keys: the page moves by the labels only; the events are loaded when the key is let go.

int EPGControl::OnRepeatKeyDown() {
  EPGPageInfo& p = EPGPageInfo_;
  // The end of the guide. If earlier repeats emptied the grid, its events are loaded now, because
  // returning 0 means no release will do it later.
  if (p.day_idx == kLastDay && p.start_hour + p.hour_num == 24) {
    if (_list[0].count < 1) {
      UpdateCacheAndEvents(p.start_hour_unimin, PageEnd(), p.first_ser_idx, p.service_num);
      UpdateAllLayoutInPage(1, 0);
      DropFocusCell();
    }
    focus_unimin = PageEnd() - 1;
    UpdateFocus();
    return 0;
  }
  // The columns are about to be emptied, so the removal of ended events, which works on their
  // first entries, is disarmed first.
  passed_armed = 0;
  ClearEvtArea();
  Jump(book_icon, 0, 1);
  p.start_hour += 1;
  p.start_hour_unimin += 60;
  if (p.start_hour >= 24) {
    p.start_hour = 0;
    p.day_idx += 1;
    UpdateDateLabel(p.day_idx);
  }
  UpdateHourLabel(p.start_hour_unimin);
  return 1;
}

int EPGControl::OnRepeatKeyUp() {
  EPGPageInfo& p = EPGPageInfo_;
  const int now = Now();
  // The page can still go back while it starts after the current time. Once it no longer does, the
  // events are loaded if needed and the focus goes to the current time.
  if (now < p.start_hour_unimin) {
    passed_armed = 0;
    ClearEvtArea();
    Jump(book_icon, 0, 1);
    p.start_hour -= 1;
    p.start_hour_unimin -= 60;
    if (p.start_hour < 0) {
      p.start_hour = 23;
      p.day_idx -= 1;
      UpdateDateLabel(p.day_idx);
    }
    UpdateHourLabel(p.start_hour_unimin);
    return 1;
  }
  if (_list[0].count < 1) {
    UpdateCacheAndEvents(p.start_hour_unimin, PageEnd(), p.first_ser_idx, p.service_num);
    UpdateAllLayoutInPage(1, 0);
    DropFocusCell();
  }
  focus_unimin = now;
  UpdateFocus();
  return 0;
}

int EPGControl::OnRepeatKeyLeft() { return RepeatSideways(-1); }

int EPGControl::OnRepeatKeyRight() { return RepeatSideways(1); }

int EPGControl::RepeatSideways(int delta) {
  EPGPageInfo& p = EPGPageInfo_;
  // With more services than columns the service labels scroll and the events wait for the release.
  // Otherwise the whole list is on the page, so the focus moves at once and nothing is owed.
  if (p.service_num < ser_total) {
    passed_armed = 0;
    ClearEvtArea();
    Jump(book_icon, 0, 1);
    p.first_ser_idx = Wrap(p.first_ser_idx + delta);
    UpdateServiceList(p.first_ser_idx);
    return 1;
  }
  focus_ser_idx = Wrap(focus_ser_idx + delta);
  UpdateFocus();
  return 0;
}

// Loads the page on which the hold ended, then sets the focus by direction: Down to the last
// minute, Up to the current time or the page's start, whichever is later, and sideways to the edge
// column.
int EPGControl::OnRepeatKeyRelease(peloxx::ControlCommand command, int pending) {
  if (!pending) return 0;
  EPGPageInfo& p = EPGPageInfo_;
  ClearEvtArea();
  UpdateCacheAndEvents(p.start_hour_unimin, PageEnd(), p.first_ser_idx, p.service_num);
  const unsigned cmd = static_cast<unsigned>(command);
  const int n = p.service_num;
  auto focus_on_page = [&]() {
    // A vertical hold keeps the focused service as long as it is on the page, and falls back to
    // the first column if it is not.
    if (!Is_SerIdx_In_Span(focus_ser_idx, p.first_ser_idx, Wrap(p.first_ser_idx + n - 1)))
      focus_ser_idx = p.first_ser_idx;
  };
  if (cmd == kHeldDown) {
    UpdateAllLayoutInPage(1, 0);
    DropFocusCell();
    focus_unimin = PageEnd() - 1;
    focus_on_page();
  } else if (cmd == kHeldUp) {
    UpdateAllLayoutInPage(1, 0);
    DropFocusCell();
    const int now = Now();
    focus_unimin = p.start_hour_unimin < now ? now : p.start_hour_unimin;
    focus_on_page();
  } else if (cmd == kHeldLeft || cmd == kHeldRight) {
    UpdateAllLayoutInPage(0, 1);
    DropFocusCell();
    focus_ser_idx = cmd == kHeldLeft ? p.first_ser_idx : Wrap(p.first_ser_idx + n - 1);
    // A sideways hold keeps the focus time unless it lies outside the page, in which case the
    // focus goes to the page's start.
    if (focus_unimin < p.start_hour_unimin || focus_unimin > PageEnd() - 1) focus_unimin = p.start_hour_unimin;
  } else {
    return 0;
  }
  UpdateFocus();
  return 0;
}
