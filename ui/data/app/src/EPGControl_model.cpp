// The guide grid's object and page: construction and creation, the per-column event cache that
// mirrors the application's page store, the re-laying of the whole page and the time arithmetic.
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "EPGControl.h"
#include "app_neighbours.h"
#include "epg_grid_log.h"

namespace {
// Mirrors the application's page store in _list, one column of event cells per shown service, and
// lays the page out from that mirror. OnCreate opens the store, reads where the page starts, fills
// the cache and only then lays out; Reload repeats the same path after emptying the columns.
// ser_total is re-read from the application along the way, and Wrap and ShownColumns depend on it.
// Page times are minute counts, compared with the page start in EPGPageInfo_. The two stopwatch
// functions share one global, so a nested pair would overwrite the outer start.
long long g_stopwatch_us = 0;

long long NowMicroseconds() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<long long>(tv.tv_sec) * 1000000 + tv.tv_usec;
}
}  // namespace

void SAVE_CUR_TIME(const char* name) {
  std::printf("\nBegin to count in %s\n", name);
  // Storing the start negated lets the later addition yield the difference: -5,000,000 plus
  // 5,042,000 is 42,000 microseconds, printed as 42 ms.
  g_stopwatch_us = -NowMicroseconds();
}

void CALC_USED_TIME(const char* name) {
  g_stopwatch_us += NowMicroseconds();
  std::printf("\ntime %d ms is used in func %s\n", static_cast<int>(g_stopwatch_us / 1000), name);
}

// Only stores settings; the page store is not opened until OnCreate runs.
EPGControl::EPGControl(peloxx::IOSD* osd_, int Hour_Num, int Service_Num) : osd(osd_) {
  EPGPageInfo_.hour_num = Hour_Num;
  // The cache has room for 6 columns and a column scroll re-reads 3: other counts are clamped.
  EPGPageInfo_.service_num = std::min(std::max(Service_Num, 3), static_cast<int>(PageServiceCount));
  text_colors_[0] = ColorType{{0xFF, 0, 0, 0}};
  text_colors_[1] = ColorType{{0, 0xFF, 0, 0}};
  std::printf("[%s]:[%d]:[%s]In the Constructure Fucntion of EPGControl, this = %p\n", kGridFile, __LINE__,
              "EPGControl", static_cast<void*>(this));
  std::printf("[%s]:[%d]:[%s]Hour_Num = %d,Service_Num = %d\n", kGridFile, __LINE__, "EPGControl", Hour_Num,
              Service_Num);
}

void EPGControl::OnCreate(peloxx::IControl* control, peloxx::IAnimation*, peloxx::IDataBinding*, int, int, int,
                          const int*) {
  SAVE_CUR_TIME("OnCreate");
  if (osd) osd->AddEventListener(static_cast<peloxx::IEventListener*>(this));
  layer = control ? control->GetLayer() : nullptr;
  GRID_LOG("@@@@@@@ pid = %d\n", static_cast<int>(getpid()));
  // If this or the next call fails, the control stays registered as a listener with no events
  // cached and nothing laid out.
  if (EPG_InitpageEPG(8, EPGPageInfo_.service_num, EPGPageInfo_.hour_num) != 0) {
    GRID_LOG("Init Error!\n");
    return;
  }
  EPGPageInfo& p = EPGPageInfo_;
  if (EPG_GetInfoFrompageEPG(&p.start_hour, &p.start_hour_unimin, &p.first_ser_idx, &p.day_idx) != 0) {
    GRID_LOG("EEEEEE  Init Error! Should not come here!\n");
    return;
  }
  // The opening hour is kept apart from the page start because CalHourAndDayIdx counts hours and
  // days from it.
  p.open_hour = p.start_hour;
  p.open_hour_umimin = p.start_hour_unimin;
  // Has to come before the layout, which works on the cached cells.
  UpdateEvtsInPage();
  book_bar = NewAnimation(kBookBarAnimation);
  Jump(book_bar, 0, 1);
  book_icon = NewAnimation(kBookIconAnimation);
  Jump(book_icon, 0, 1);
  UpdateAllLayoutInPage(1, 1);
  // Needed here because the layout call refreshes the dates only when the page starts at hour 0 or
  // 23.
  UpdateDateLabel(p.day_idx);
  UpdateSrcPath();
  UpdateCurTime();
  InitFocusEventInfo();
  UpdateFocus();
  CALC_USED_TIME("OnCreate");
}

// ---------------------------------------------------------------------------------------------
// Helpers

int EPGControl::Wrap(int index) const {
  // Also keeps the remainder below from dividing by zero.
  if (ser_total < 1) return 0;
  const int r = index % ser_total;
  // A C++ remainder takes the sign of its left side: with 10 services, -1 gives -1 and becomes 9.
  return r < 0 ? r + ser_total : r;
}

int EPGControl::ShownColumns() const {
  // Six columns with four services give 4; a negative count gives 0.
  return std::max(0, std::min(EPGPageInfo_.service_num, ser_total));
}

int EPGControl::Now() { return EPG_GetCurTimeAndUnimin(nullptr); }

// Gives null when the root object or its factory is missing; Jump, SetTextOf, AddToLayer and
// RemoveFromLayer accept that null.
peloxx::IAnimation* EPGControl::NewAnimation(unsigned class_id) {
  peloxx::IAnimationFactory* factory = osd ? osd->GetAnimationFactory() : nullptr;
  return factory ? factory->CreateFromClassID(class_id, peloxx::ParameterBlock()) : nullptr;
}

void EPGControl::Jump(peloxx::IAnimation* anim, unsigned timeline, int time) {
  if (!anim) return;
  if (peloxx::ITimeline* t = anim->GetTimeline(timeline)) t->JumpToTime(time);
}

// Values must lie within -32768 to 32767; 40000 would arrive as -25536.
void EPGControl::Place(peloxx::ILayer* l, int x, int y, int width, int height) {
  if (!l) return;
  // 16-bit attributes.
  l->SetAttribute(peloxx::AttrX, static_cast<int16_t>(x));
  l->SetAttribute(peloxx::AttrY, static_cast<int16_t>(y));
  l->SetAttribute(peloxx::AttrWidth, static_cast<int16_t>(width));
  l->SetAttribute(peloxx::AttrHeight, static_cast<int16_t>(height));
}

void EPGControl::SetTextOf(peloxx::IAnimation* anim, unsigned widget, const char* text, int length, int encoding) {
  if (!anim) return;
  // The cast gives null for a missing widget or one that is not a text, and the call then does
  // nothing.
  if (auto* t = dynamic_cast<peloxx::IText*>(anim->GetWidget(widget)))
    t->SetText(text, static_cast<unsigned>(length), static_cast<peloxx::TextEncoding>(encoding), nullptr);
}

void EPGControl::AddToLayer(peloxx::IAnimation* anim) {
  if (!anim || !layer) return;
  if (peloxx::ILayer* l = anim->GetLayer()) layer->AddWidget(l);
}

void EPGControl::RemoveFromLayer(peloxx::IAnimation* anim) {
  if (!anim || !layer) return;
  if (peloxx::ILayer* l = anim->GetLayer()) layer->RemoveWidget(l);
}

// ---------------------------------------------------------------------------------------------
// Event cache

void EPGControl::ReleaseColumn(Column* column) {
  delete[] column->events;  // releases every cell
  *column = Column{};
}

int EPGControl::UpdateEvents(int column) {
  if (column < 0 || column >= PageServiceCount) return -1;
  // The old cells must go first: the pointer is overwritten below, and their widgets would
  // otherwise stay on the layer.
  if (_list[column].events) ClearEvents(column);
  ser_total = EPG_GetChannelCount();
  if (ser_total < 1) GRID_LOG("Get Service Count Error!(should not happen)!ser_count = %d\n", ser_total);
  const int s = ServiceOfColumn(column);
  const int n = EPG_GetEvtCntInRange(s);
  if (n < 1) {
    GRID_LOG("No event in specified time-span! ==>channel = %d, ser_idx_in_list = %d\n", column, s);
    return 0;
  }
  Column& c = _list[column];
  const int count = std::min(n, static_cast<int>(kMaxEventsPerColumn));
  // The nothrow form makes the null check below meaningful. The spare cells raise capacity but not
  // count, so loops over count do not reach them.
  c.events = new (std::nothrow) Event[count + kSpareEvents];
  if (!c.events) {
    GRID_LOG("new memory error!!!channel = %d\n", column);
    return -1;
  }
  c.count = count;
  c.capacity = count + kSpareEvents;
  for (int i = 0; i < count; ++i) {
    Event& e = c.events[i];
    Record r;
    int booked = 0, no_info = 0;
    if (!ReadRecord(s, i, &r, &booked, &no_info)) {
      GRID_LOG("Can not get event info!channel = %d, i = %d\n", column, i);
      // An unreadable record still takes its cell, with zero duration and no_info set, so cell i
      // keeps matching record i of the store.
      e.start_unimin = e.duration = e.service_id = e.booked = 0;
      e.no_info = 1;
    } else {
      e.start_unimin = r.start_unimin;
      e.duration = r.duration;
      e.service_id = r.service_id;
      e.booked = booked;
      e.no_info = no_info;
    }
    CreatEvtAnim(&e);
  }
  return 0;
}

int EPGControl::UpdateEvtsInPage() {
  ser_total = EPG_GetChannelCount();
  int total = ser_total;
  if (total < 1) {
    GRID_LOG("Get Service count error(should not happen). ser_total = %d\n", total);
    // The substitute count still sends the loop through the columns, where UpdateEvents drops what
    // they held before.
    total = 6;
  }
  const int columns = std::min(EPGPageInfo_.service_num, total);
  for (int k = 0; k < columns; ++k) UpdateEvents(k);
  return 0;
}

// The first two times and the hour span are not taken from the arguments: the page comes from
// EPGPageInfo_, which must be updated beforehand.
int EPGControl::UpdateCacheAndEvents(int, int, int first_ser, int ser_num) {
  const EPGPageInfo& p = EPGPageInfo_;
  EPG_Update_Events_forpage(p.day_idx, p.start_hour, p.start_hour_unimin, p.hour_num, first_ser, ser_num);
  // Follows the store update so that the cells are read from the new page; it covers the page's
  // columns even when ser_num names fewer.
  UpdateEvtsInPage();
  return 0;
}

void EPGControl::ClearEvents(int column) {
  if (column < 0 || column >= PageServiceCount) return;
  Column& c = _list[column];
  if (!c.events) return;
  // Widgets come off while the cells still exist, since ReleaseColumn deletes the cells they are
  // found through.
  for (int i = 0; i < c.count; ++i) RmEvtWidget(&c.events[i]);
  ReleaseColumn(&c);
}

void EPGControl::ClearEvtArea() {
  if (focus_popup) RemoveFromLayer(focus_popup);
  // Runs to service_num and not to ShownColumns, so columns filled before the service count shrank
  // are emptied too.
  for (int k = 0; k < EPGPageInfo_.service_num; ++k) ClearEvents(k);
}

void EPGControl::Reload() {
  ClearEvtArea();
  UpdateCacheAndEvents(EPGPageInfo_.start_hour_unimin, PageEnd(), EPGPageInfo_.first_ser_idx,
                       EPGPageInfo_.service_num);
  // The headings are not rewritten here; a caller that changed first_ser_idx has to run
  // UpdateServiceList as well.
  UpdateAllLayoutInPage(1, 0);
}

// ---------------------------------------------------------------------------------------------
// Page

int EPGControl::UpdateAllLayoutInPage(int with_hours, int with_services) {
  passed_armed = 0;
  ser_total = EPG_GetChannelCount();
  if (ser_total < 1) GRID_LOG(" Fail Getting Service Count! ser_total = %d\n", ser_total);
  const int columns = ShownColumns();
  for (int k = 0; k < columns; ++k) UpdateLayout(k);
  const int now = Now();
  const EPGPageInfo& p = EPGPageInfo_;
  // Armed only while the current time is in the page's first hour: for a start of 6000, up to
  // 6059.
  if (p.start_hour_unimin <= now && now < p.start_hour_unimin + 60) passed_armed = SetEvtPassedTimer();
  if (with_hours) UpdateHourLabel(p.start_hour_unimin);
  if (with_services) UpdateServiceList(p.first_ser_idx);
  // Hours 0 and 23 are where a one-hour step lands after crossing midnight forwards or backwards.
  if (p.start_hour == 0 || p.start_hour == 23) UpdateDateLabel(p.day_idx);
  UpdateBookList();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Time arithmetic

int EPGControl::IsLeapYear(int year) const {
  // 2000 and 2024 are leap years, 1900 is not.
  return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 1 : 0;
}

int EPGControl::IsDayValid(int day, int month, int year) const {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Only the upper end is tested, so callers must pass days from 1 up.
  if (day <= kDays[month - 1]) return 1;
  return (IsLeapYear(year) && month == 2 && day == 29) ? 1 : 0;
}

// Returns -1 and leaves both outputs unchanged for a time before the opening. Opened at 22, a time
// 1560 minutes later gives day 1 and hour 2 + 22 = 24, which becomes hour 0 of day 2.
int EPGControl::CalHourAndDayIdx(int unimin, int* hour, int* day) const {
  if (!hour || !day) return -1;
  const EPGPageInfo& p = EPGPageInfo_;
  if (unimin < p.open_hour_umimin) {
    GRID_LOG("timeUnimin(%d) is less than EPGPageInfo.open_hour_umimin(%d)!!!\n", unimin, p.open_hour_umimin);
    return -1;
  }
  const int since = unimin - p.open_hour_umimin;
  *day = since / 1440;
  *hour = (since / 60) % 24 + p.open_hour;
  // One subtraction is enough, as the sum is at most 23 + 23 = 46.
  if (*hour >= 24) {
    *hour -= 24;
    ++*day;
  }
  return 0;
}

// Turns a start time into an offset within the page and cuts the part outside it. With the page at
// 6000, an event at 5970 lasting 90 becomes start 0, duration 60. An event wholly outside ends
// with a duration of zero or less, so overlap has to be tested separately.
int EPGControl::CalculateTimeAndDur(int* start, int* dur) const {
  *start -= EPGPageInfo_.start_hour_unimin;
  if (*start < 0) {
    *dur += *start;
    *start = 0;
  }
  if (*start + *dur > kPageMinutes) *dur = kPageMinutes - *start;
  return 0;
}

int EPGControl::Is_SerIdx_In_Span(int idx, int from, int to) const {
  if (to >= from) return (from <= idx && idx <= to) ? 1 : 0;
  // The span runs over the end of the service list: from 8 to 1 holds 9 and 0 but not 5.
  return (idx <= to || idx >= from) ? 1 : 0;
}

// Touching edges do not count: for a page of 600 to 720, an event ending at 600 or starting at 720
// is out. The third test catches one that covers the page, such as 500 to 800.
int EPGControl::IsTimeSpan_In_ShowingSpan(int start, int end, int page_start, int page_end) const {
  if (page_start < end && end <= page_end) return 1;
  if (page_start <= start && start < page_end) return 1;
  if (start < page_start && end >= page_end) return 1;
  return 0;
}

// Comparing the product avoids rounding from a division; exactly 7200 is not short.
int EPGControl::IsShortDuartion(int minutes) const { return minutes * kGridHeight < 7200 ? 1 : 0; }
