// The guide grid in step with the clock and the application: cells of ended events leave, the page
// follows the current hour and midnight, new guide data and the return from the programme detail
// reload it; and the end of the control.
#include <algorithm>
#include <cstring>

#include "EPGControl.h"
#include "app_neighbours.h"
#include "epg_grid_log.h"

namespace {
constexpr unsigned kBooked = 0xF00000E1u;
constexpr unsigned kDetailClosed = 0xF00000E2u;

// The date as one comparable number.
int DateKey(const AribDateTime& t) { return (t.year * 13 + t.month) * 32 + t.day; }
}  // namespace

int EPGControl::OnEvent(unsigned int event, int*) {
  if (event == kBooked) {
    GRID_LOG("Receive OnBookEvent!\n");
    return 0;
  }
  if (event == kDetailClosed) {
    GRID_LOG("Receive OnCancelInEPGDetail!\n");
    OnBackFromEPGDetail();
    return 1;
  }
  return 0;
}

void EPGControl::OnDestroy(peloxx::IControl*) {
  GRID_LOG("In EPGControl::OnDestroy\n");
  if (osd) osd->RemoveEventListener(static_cast<peloxx::IEventListener*>(this));
}

EPGControl::~EPGControl() {
  GRID_LOG("Calling the ~EPGControl!this = %p\n", static_cast<void*>(this));
  for (peloxx::PELOObjPtr<peloxx::IAnimation>* anim : {&focus_popup, &book_bar, &book_icon}) {
    RemoveFromLayer(*anim);
    *anim = nullptr;
  }
  for (int k = 0; k < PageServiceCount; ++k) ClearEvents(k);
  _focuse = nullptr;
  layer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Ended events

int EPGControl::SetEvtPassedTimer() {
  if (ser_total < 0) {
    GRID_LOG("EEEEEEEEEEEEEEE ser_total = %d (<0)\n", ser_total);
    return 0;
  }
  passed_armed = 0;
  if (_list[0].count == 0 || !_list[0].events) {
    GRID_LOG("No Events in _list[0](_list[0].count == 0), Unbelieveable!\n");
    return 0;
  }
  next_end_unimin = _list[0].events[0].start_unimin + _list[0].events[0].duration;
  passed_ser_idx[0] = EPGPageInfo_.first_ser_idx;
  passed_num = 1;
  int columns = std::min(EPGPageInfo_.service_num, ser_total);
  if (columns > PageServiceCount) {
    GRID_LOG("EEEEE ser_showing = %d (>PageServiceCount%d)", columns, PageServiceCount);
    columns = PageServiceCount;
  }
  for (int k = 1; k < columns; ++k) {
    const Column& c = _list[k];
    if (!c.events || c.count < 1) {
      GRID_LOG("A case should not happen!===>  _list[%d].events == NULL\n", k);
      continue;
    }
    const int end = c.events[0].start_unimin + c.events[0].duration;
    if (end < next_end_unimin) {
      next_end_unimin = end;
      passed_ser_idx[0] = ServiceOfColumn(k);
      passed_num = 1;
    } else if (end == next_end_unimin) {
      passed_ser_idx[passed_num++] = ServiceOfColumn(k);
    }
  }
  if (next_end_unimin < EPGPageInfo_.start_hour_unimin + 60) return 1;
  std::memset(passed_ser_idx, 0, sizeof passed_ser_idx);
  passed_num = 0;
  next_end_unimin = 0;
  return 0;
}

int EPGControl::OnCommandHalfMin() {
  UpdateCurTime();
  if (passed_armed == 1 && Now() >= next_end_unimin) {
    passed_armed = 0;
    OnCommandEventPassed();
  }
  return 0;
}

int EPGControl::OnCommandEventPassed() {
  for (int k = 0; k < passed_num && k < PageServiceCount; ++k) {
    const int column = ColumnOfService(passed_ser_idx[k]);
    if (column >= PageServiceCount) continue;
    Column& c = _list[column];
    if (!c.events || c.count < 1) continue;
    RmEvtWidget(&c.events[0]);
    // The later events take the earlier places, each with its cell; the others stay where they are.
    for (int j = 0; j + 1 < c.count; ++j) c.events[j] = c.events[j + 1];
    c.events[c.count - 1].anim = nullptr;
    --c.count;
  }
  // The page store lets the ended events go before the focus reads its records, so that record i
  // is again the cache's event i.
  APP_EPG_DeletePassedEventsEachMin();
  const int now = Now();
  if (now >= focus_unimin + focus_dur) {
    DropFocusCell();
    focus_unimin = now;
  }
  UpdateFocus();
  passed_armed = SetEvtPassedTimer();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Clock

int EPGControl::OnCommandHourPassed() {
  EPGPageInfo& p = EPGPageInfo_;
  if (p.start_hour_unimin >= Now()) return 0;  // the page does not start in the past
  if (p.start_hour + 1 == 24) {
    // Midnight is the midnight command's (the hour command is not sent then): the page stays.
    GRID_LOG("Something is wrong, Can not process EPGPageInfo.start_hour == 24!\n");
    return -1;
  }
  p.start_hour_unimin += 60;
  p.start_hour += 1;
  Reload();
  focus_unimin = std::max(focus_unimin, p.start_hour_unimin);
  DropFocusCell();
  UpdateFocus();
  return 0;
}

int EPGControl::OnCommand_00_00() {
  EPGPageInfo& p = EPGPageInfo_;
  if (p.day_idx == 0 && p.start_hour == 0) return 0;
  AribDateTime t = {};
  const int now = EPG_GetCurTimeAndUnimin(&t);
  if (p.day_idx == 0) {
    // The page showed the day that has just ended.
    p.open_hour_umimin = p.start_hour_unimin = now - t.min;
    p.start_hour = p.open_hour = 0;
    Reload();
    focus_unimin = std::max(focus_unimin, p.start_hour_unimin);
    DropFocusCell();
    UpdateFocus();
    return 0;
  }
  p.open_hour_umimin = now - t.min;
  p.open_hour = t.hour;
  p.day_idx = (p.start_hour_unimin - p.open_hour_umimin) / 1440;
  UpdateDateLabel(p.day_idx);
  if (p.day_idx == 0 && p.start_hour == 0) UpdateHourLabel(p.start_hour_unimin);
  return 0;
}

int EPGControl::OnCommandEventUpdate() {
  EPGPageInfo& p = EPGPageInfo_;
  const int hour_start = APP_EPG_ConvertTimeToUniMin(APP_EPG_GetCurSysHour(), 0);
  if (p.start_hour_unimin == -1 || PageEnd() < hour_start) {
    if (EPG_GetInfoFrompageEPG(&p.start_hour, &p.start_hour_unimin, &p.first_ser_idx, &p.day_idx) == 0) {
      p.open_hour = p.start_hour;
      p.open_hour_umimin = p.start_hour_unimin;
    }
  }
  ClearEvtArea();
  UpdateEvtsInPage();
  // The old marks leave the layer with their animations.
  RemoveFromLayer(book_bar);
  RemoveFromLayer(book_icon);
  book_bar = NewAnimation(kBookBarAnimation);
  Jump(book_bar, 0, 1);
  book_icon = NewAnimation(kBookIconAnimation);
  Jump(book_icon, 0, 1);
  UpdateAllLayoutInPage(1, 1);
  InitFocusEventInfo();
  UpdateFocus();
  return 0;
}

int EPGControl::OnBackFromEPGDetail() {
  EPGPageInfo& p = EPGPageInfo_;
  passed_armed = 0;
  UpdateBookList();
  UpdateCurTime();
  AribDateTime t = {};
  const int now = EPG_GetCurTimeAndUnimin(&t);
  if (now < 0) {
    GRID_LOG("Fail getting time when back from EPG Detail!!!\n");
    return -1;
  }
  // A new day since the detail opened (also a new month or year) is the midnight command's.
  if (DateKey(detail_entry_time_) < DateKey(t)) return 0;
  if (now < p.start_hour_unimin) {
    DropFocusCell();
    Reload();
  } else if (now < p.start_hour_unimin + 60) {
    Reload();
    if (focus_unimin < now) focus_unimin = now;
    DropFocusCell();
  } else if (now < PageEnd()) {
    p.start_hour = t.hour;
    p.start_hour_unimin = now - t.min;
    Reload();
    focus_unimin = now;
    DropFocusCell();
  } else {
    GRID_LOG("A case not processed!EPGPageInfo.start_hour_unimin = %d, cur_unimin = %d\n", p.start_hour_unimin, now);
    return 0;
  }
  UpdateFocus();
  return 0;
}
