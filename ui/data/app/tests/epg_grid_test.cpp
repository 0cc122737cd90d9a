// The guide grid over the page-store fake, drawn through recording animations, slots and layers:
// the event cache and cell geometry, the focus and its pop-up, the keys and held keys, the clock,
// the labels and headings, and the end of the control.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "EPGControl.h"
#include "app_fake.h"
#include "app_root.h"
#include "broadcast_texts.h"
#include "epg_page_fake.h"
#include "grid_pages.h"
#include "grid_recorders.h"

namespace {

using gridtest::GridControl;
using gridtest::GridRoot;
using gridtest::RecAnimation;
using peloxx::PELOObjPtr;

constexpr unsigned kUp = 0x80000001u, kDown = 0x80000002u, kLeft = 0x80000003u, kRight = 0x80000004u,
                   kOk = 0x80000005u;
constexpr unsigned kRed = 0x100058u, kGreen = 0x100059u, kBlue = 0x10005Au;
constexpr unsigned kHeldDown = 0x1100006u;
// The clock's commands enter through OnCommand just as keys do. A test that needs another time
// sets the fake's clock first and then sends the command.
constexpr unsigned kTick3s = 152, kMidnight = 153, kHour = 154, kTick1s = 0xF00000E3u;
constexpr unsigned kFlush = 0x15F3E004u;

// A grid whose destruction the test sees.
class WatchedGrid : public EPGControl {
 public:
  // The flag behind gone must outlive the grid, because the destructor writes through it.
  WatchedGrid(peloxx::IOSD* osd, int hours, int services, bool* gone) : EPGControl(osd, hours, services), gone_(gone) {}
  ~WatchedGrid() override { *gone_ = true; }

 private:
  bool* gone_;
};

using gridpages::Arib;
using gridpages::At;
using gridpages::Hourly;
using gridpages::NameOf;
using gridpages::Programmes;

class Grid : public ::testing::Test {
 protected:
  // The held key is kept by the class and not by one grid, so a hold left by an earlier test would
  // otherwise change what the first key does here.
  void SetUp() override {
    appfake::Reset();
    EPGControl::ResetHeldKeyForTest();
  }
  // The grid goes first, while the hooks the test installed are still in place for its OnDestroy.
  void TearDown() override {
    Destroy();
    EPGControl::ResetHeldKeyForTest();
    appfake::Reset();
  }

  // The page is installed before OnCreate, which draws from it. The Hold taken here is the test's
  // own and is given back in Destroy. The arguments are hours shown and columns, and grid_ is
  // overwritten, so an earlier grid must be destroyed first.
  void Open(const epgfake::Page& page, int hours = 6, int services = 6) {
    epgfake::Install(page);
    grid_ = new WatchedGrid(root_, hours, services, &gone_);
    grid_->Hold();
    control_->user = grid_;
    grid_->OnCreate(control_, nullptr, nullptr, 0, 0, 0, nullptr);
  }
  // Does nothing without a grid, so a test may call it and TearDown may call it again. OnDestroy
  // has to come before Release, which may free the grid, and the control's user pointer is cleared
  // before it could dangle.
  void Destroy() {
    if (!grid_) return;
    grid_->OnDestroy(control_);
    control_->user = nullptr;
    grid_->Release();
    grid_ = nullptr;
  }
  bool Command(unsigned command) { return grid_->OnCommand(control_, static_cast<peloxx::ControlCommand>(command)); }

  // The inner cast takes the plain pointer out of the event record, the outer one names the
  // recording type without a check. An empty column has a null array, so i must be below
  // ColumnCount(column).
  RecAnimation* Cell(int column, int i) {
    return static_cast<RecAnimation*>(static_cast<peloxx::IAnimation*>(grid_->ColumnEvents(column)[i].anim));
  }
  RecAnimation* Rec(peloxx::IAnimation* a) { return static_cast<RecAnimation*>(a); }
  // A null animation counts as not on the layer, so the check also serves when nothing was drawn.
  bool OnLayer(peloxx::IAnimation* a) { return a && control_->layer->Holds(a->GetLayer()); }
  // Every fetch of the page's events is one recorded call. Opening a grid may add some too, so the
  // tests compare with a count taken beforehand.
  size_t Reloads() { return appfake::CallsTo("EPG_Update_Events_forpage").size(); }
  size_t Flushes() {
    size_t n = 0;
    // The whole recorded text is compared, arguments included, so other requests through the same
    // call are not counted.
    for (const std::string& c : appfake::CallsTo("InOut_Ioctl"))
      if (c == "InOut_Ioctl(" + std::to_string(kFlush) + ", null)") ++n;
    return n;
  }
  const EPGControl::EPGPageInfo& Page() { return grid_->PageInfo(); }

  PELOObjPtr<GridRoot> root_{new GridRoot};
  PELOObjPtr<GridControl> control_{new GridControl};
  // A plain pointer whose one hold is taken in Open and returned in Destroy; root_ and control_
  // count their own references.
  EPGControl* grid_ = nullptr;
  bool gone_ = false;
};

// ---------------------------------------------------------------------------------------------
// Cache and cells

TEST_F(Grid, AColumnCaches36OfItsEventsAndAnEmptyColumnNone) {
  epgfake::Page page = Hourly();
  page.events.clear();
  // 50 programmes of 7 minutes take 350 of the page's 360 minutes, so it is the cache's limit that
  // cuts the column to 36 and not the end of the page.
  Programmes(page, 0, At(10), 50, 7);  // 50 events in the page's six hours
  Open(page);
  EXPECT_EQ(grid_->ColumnCount(0), 36);
  EXPECT_EQ(grid_->ColumnCount(1), 0);
  EXPECT_EQ(grid_->ColumnEvents(1), nullptr);
  int cells = 0;
  for (int i = 0; i < 36; ++i) cells += OnLayer(Cell(0, i)) ? 1 : 0;
  EXPECT_EQ(cells, 36);
  EXPECT_EQ(Cell(0, 35)->Time(2), 0);  // shown
}

TEST_F(Grid, TimeArithmetic) {
  Open(Hourly());
  const int s = Page().start_hour_unimin;
  struct Clip {
    int start, duration, wantStart, wantDuration;
  };
  // Times become minutes from the page's start, cut to its 360 minutes. A programme from s - 30
  // lasting 90 loses its first 30 and gives 0 and 60; one from s + 300 lasting 120 would end at
  // 420, so 60 remain.
  for (const Clip& c : {Clip{s - 30, 90, 0, 60}, Clip{s + 300, 120, 300, 60}, Clip{s + 10, 20, 10, 20}}) {
    int start = c.start, duration = c.duration;
    grid_->CalculateTimeAndDur(&start, &duration);
    EXPECT_EQ(start, c.wantStart) << c.start;
    EXPECT_EQ(duration, c.wantDuration) << c.start;
  }
  EXPECT_EQ(grid_->IsShortDuartion(17), 1);
  EXPECT_EQ(grid_->IsShortDuartion(18), 0);
  EXPECT_EQ(grid_->Is_SerIdx_In_Span(1, 20, 3), 1);
  EXPECT_EQ(grid_->Is_SerIdx_In_Span(10, 20, 3), 0);
  EXPECT_EQ(grid_->Is_SerIdx_In_Span(3, 1, 5), 1);
  // Spans that merely touch do not overlap: one ending exactly at the page's start, or starting
  // exactly at its end, is outside. One that covers the whole page is inside, though neither of
  // its ends is.
  EXPECT_EQ(grid_->IsTimeSpan_In_ShowingSpan(s - 60, s, s, s + 360), 0);
  EXPECT_EQ(grid_->IsTimeSpan_In_ShowingSpan(s + 360, s + 400, s, s + 360), 0);
  EXPECT_EQ(grid_->IsTimeSpan_In_ShowingSpan(s - 60, s + 400, s, s + 360), 1);
  int hour = -1, day = -1;
  // The page starts at 10:00, so 24 hours and another 14 lead to 0:00 two days on: hour 0, day 2.
  // A time even one minute before the page's start is refused with -1.
  EXPECT_EQ(grid_->CalHourAndDayIdx(s + 1440 + 14 * 60, &hour, &day), 0);
  EXPECT_EQ(hour, 0);
  EXPECT_EQ(day, 2);
  EXPECT_EQ(grid_->CalHourAndDayIdx(s - 1, &hour, &day), -1);
  EXPECT_EQ(grid_->IsDayValid(29, 2, 2024), 1);
  // 2100 divides by 100 but not by 400, so it has no 29 February although it divides by 4.
  EXPECT_EQ(grid_->IsDayValid(29, 2, 2100), 0);
  // A month the table has no row for is not valid (an unset clock reads month 0).
  EXPECT_EQ(grid_->IsDayValid(1, 0, 2024), 0);
  EXPECT_EQ(grid_->IsDayValid(1, 13, 2024), 0);
}

TEST_F(Grid, ColumnsSplitTheGridsWidth) {
  struct Case {
    int columns;
    std::vector<int> box;
  };
  // Column 2's 10:00 programme; with 3 columns it ends at the grid's right edge (x 900).
  for (const Case& c : {Case{6, {310, 0, 150, 68}}, Case{3, {610, 0, 290, 68}}}) {
    // Columns start at x 10 and are 900 / columns wide. Column 2 of 6 starts at 10 + 2 * 150 =
    // 310; column 2 of 3 starts at 610, where the full 300 would reach 910, so it is cut to 290.
    Open(Hourly(), 6, c.columns);
    EXPECT_EQ(Cell(2, 0)->Box(), c.box) << c.columns;
    EXPECT_EQ(Cell(1, 1)->Box()[0], 10 + 900 / c.columns);
    EXPECT_EQ(Cell(1, 1)->Box()[2], 900 / c.columns);
    EXPECT_EQ(Cell(1, 1)->Box()[1], 68);
    // The 10:00 programme is service 2's third: its name, and the minute it starts.
    EXPECT_EQ(Cell(2, 0)->Text(1), apptest::Iconv("EUC-JP", NameOf(2, 2)));
    EXPECT_EQ(Cell(2, 0)->Text(0), "00");
    EXPECT_EQ(Cell(2, 0)->Time(4), 0);
    // The next round's Open overwrites grid_, so this round's grid has to be gone by then.
    Destroy();
  }
}

TEST_F(Grid, ASharedEventIsDrawnOnceFromItsLeftmostColumn) {
  epgfake::Page page = Hourly();
  page.events.clear();
  for (int s = 0; s < 6; ++s) Programmes(page, s, At(10), 6, 60);
  // The 10:00 programme of services 1 and 2 is one event; and service 0's 11:00 one continues
  // from a service to its left.
  for (epgfake::Event& e : page.events) {
    // Three records are marked: service 1 at 10:00 counts one sharer to its right, service 2 at
    // 10:00 one to its left, and service 0 at 11:00 one to its left, where the page has no column.
    if (e.start != At(10) && !(e.service == 0 && e.start == At(11))) continue;
    if (e.service == 1 && e.start == At(10)) e.shared_right[0] = 1;
    if (e.service == 2 && e.start == At(10)) e.shared_left[0] = 1;
    if (e.service == 0 && e.start == At(11)) e.shared_left[0] = 1;
  }
  Open(page);
  // The leftmost column draws for both: x is 10 + 150 and the width is two columns of 150.
  EXPECT_EQ(Cell(1, 0)->Box(), (std::vector<int>{160, 0, 300, 68}));
  EXPECT_EQ(Cell(1, 0)->Time(2), 0);
  EXPECT_EQ(Cell(2, 0)->Time(2), 1);  // hidden
  // Column 0 is the leftmost one showing this event, so it draws it one column wide instead of
  // leaving it to a column off the page.
  EXPECT_EQ(Cell(0, 1)->Box(), (std::vector<int>{0, 68, 150, 68}));
  // Right onto the shared event, then right again leaves it in one move (two columns); left from
  // column 3 lands on column 2, whose record sends the focus to column 1, which draws the event.
  Command(kRight);
  EXPECT_EQ(grid_->FocusServiceIndex(), 1);
  Command(kRight);
  EXPECT_EQ(grid_->FocusServiceIndex(), 3);
  Command(kLeft);
  EXPECT_EQ(grid_->FocusServiceIndex(), 1);
  EXPECT_EQ(grid_->FocusedCell(), static_cast<peloxx::IAnimation*>(Cell(1, 0)));
}

TEST_F(Grid, AShortEventShowsItsFocusInAPopUp) {
  epgfake::Page page = Hourly();
  page.events.clear();
  Programmes(page, 0, At(10), 1, 15);               // 15 minutes at the page start
  Programmes(page, 0, At(10, 15), 1, 340);          // to minute 355
  Programmes(page, 0, At(15, 55), 1, 5);            // minute 355
  for (int s = 1; s < 6; ++s) Programmes(page, s, At(10), 6, 60);
  // At 9:00 none of these programmes has ended, so the 15-minute one is there to take the first
  // focus.
  page.now = At(9);
  Open(page);
  RecAnimation* cell = Cell(0, 0);
  // An hour is 68 pixels high, so 15 minutes get 17. Both texts of so low a cell are a single
  // space, and the pop-up shows them instead.
  EXPECT_EQ(cell->Box(), (std::vector<int>{10, 0, 150, 17}));
  EXPECT_EQ(cell->Text(0), " ");
  EXPECT_EQ(cell->Text(1), " ");
  RecAnimation* popup = Rec(grid_->Popup());
  EXPECT_EQ(grid_->PopupShown(), 1);
  EXPECT_TRUE(OnLayer(popup));
  // The pop-up starts 30 pixels inside the cell and is 30 narrower, so both end at x 160.
  EXPECT_EQ(popup->Box(), (std::vector<int>{40, 0, 120, 20}));
  EXPECT_EQ(popup->Text(1), apptest::Iconv("EUC-JP", NameOf(0, 0)));
  EXPECT_EQ(popup->Text(0), "00");
  EXPECT_EQ(popup->Time(3), 1);
  Command(kDown);
  // The next programme lasts 340 minutes and has room for its own focus, so the pop-up must leave
  // the layer.
  EXPECT_EQ(grid_->PopupShown(), 0);
  EXPECT_FALSE(OnLayer(popup));
  Command(kDown);
  EXPECT_EQ(grid_->FocusUnimin(), At(15, 55));
  // Minute 355 lies at about 355 * 68 / 60 = 402, too low for a pop-up 20 high, so it is moved up
  // to 390.
  EXPECT_EQ(popup->Box(), (std::vector<int>{40, 390, 120, 20}));
  EXPECT_EQ(popup->Text(1), apptest::Iconv("EUC-JP", NameOf(0, 0)));  // each run counts from 0
  // The description of the focused event goes below the grid.
  EXPECT_EQ(root_->Slot("DataCurEvtCont").Text(0, 0), apptest::Iconv("EUC-JP", "内容" + NameOf(0, 0)));
}

TEST_F(Grid, ABookedEventCarriesTheIconAndTheBarMarksItsHours) {
  epgfake::Page page = Hourly();
  Open(page);
  // The number is the service times 16 plus the programme's index. Index 3 is the 11:00 one, since
  // index 2 starts at 10:00.
  epgfake::Book(1 * 16 + 3);  // service 1, 11:00 to 12:00, on the terrestrial network (type 4)
  appfake::on::APP_Chan_GetCurrentChan = [](int, TTK_ChanStruct* channel) {
    std::memset(channel, 0, sizeof *channel);
    channel->ChanType = 4;
    return 0;
  };
  // The booking was made after the page was drawn, so the layout has to run again before the marks
  // can appear.
  grid_->UpdateAllLayoutInPage(1, 0);
  RecAnimation* bar = Rec(grid_->BookBar());
  RecAnimation* icon = Rec(grid_->BookIcon());
  EXPECT_EQ(bar->Time(0), 0);
  // The bar fills the 10 pixels left of the first column, in the second hour's row: y 68 and 68
  // high.
  EXPECT_EQ(bar->Box(), (std::vector<int>{0, 68, 10, 68}));
  EXPECT_TRUE(OnLayer(bar));
  RecAnimation* cell = Cell(1, 1);
  // The three leading spaces keep the name clear of the icon, which sits 35 pixels in from the
  // cell's left edge at 160.
  EXPECT_EQ(cell->Text(1), "   " + apptest::Iconv("EUC-JP", NameOf(1, 3)));
  EXPECT_EQ(icon->Time(0), 0);
  EXPECT_EQ(icon->Box(), (std::vector<int>{160 + 35, 68, 150, 68}));
  // Watching another network, the bar goes.
  appfake::on::APP_Chan_GetCurrentChan = [](int, TTK_ChanStruct* channel) {
    std::memset(channel, 0, sizeof *channel);
    channel->ChanType = 8;
    return 0;
  };
  grid_->UpdateBookList();
  EXPECT_EQ(bar->Time(0), 1);
}

// The five events of a captured EIT section (their short-event bytes as broadcast) show the names
// the fixture's table gives, converted by iconv, in their cells; the focused one's text below.
TEST_F(Grid, CellsOfACapturedSectionShowItsNames) {
  const std::string folder = std::getenv("TV_FIXTURES") ? std::getenv("TV_FIXTURES") : "";
  std::ifstream in(folder + "/nak1114-ariblib/test_aa.ts", std::ios::binary);
  // A fixture that cannot be opened fails the test; it is not skipped.
  ASSERT_TRUE(in) << folder;
  const apptest::Bytes ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<apptest::BroadcastText> texts;
  for (const apptest::Bytes& section : apptest::SectionsOfTs(ts)) apptest::TextsOfSection(section, "test_aa", &texts);
  std::vector<std::string> names, bodies;
  for (const apptest::BroadcastText& t : texts) {
    const std::string bytes(t.bytes.begin(), t.bytes.end());
    // Names and texts go into two lists that are later joined by index alone, so text i belongs to
    // name i only while no earlier event lacks one.
    if (t.where.find("event name") != std::string::npos) names.push_back(bytes);
    if (t.where.find("event text") != std::string::npos) bodies.push_back(bytes);
  }
  ASSERT_EQ(names.size(), 5u);
  std::ifstream table(folder + "/nak1114-ariblib/test_aa.ts.expected.tsv");
  std::vector<std::string> want, wantText;
  for (std::string line; std::getline(table, line);) {
    // Blank lines and lines starting with # are not rows. A row is index, name and text parted by
    // tabs; the index is read only to step over it.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string index, name, text;
    std::getline(fields, index, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, text, '\t');
    want.push_back(name);
    wantText.push_back(text);
  }
  ASSERT_EQ(want.size(), 5u);

  epgfake::Page page = Hourly();
  page.events.clear();
  for (int i = 0; i < 5; ++i) {
    epgfake::Event e;
    e.service = 0;
    // One programme an hour from 10:00 to 14:00 keeps all five inside the six-hour page.
    e.start = At(10 + i);
    e.name = names[static_cast<size_t>(i)];
    e.text = bodies.size() > static_cast<size_t>(i) ? bodies[static_cast<size_t>(i)] : std::string();
    page.events.push_back(e);
  }
  Open(page);
  ASSERT_EQ(grid_->ColumnCount(0), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Cell(0, i)->Text(1), apptest::Iconv("EUC-JP", want[static_cast<size_t>(i)])) << i;
  EXPECT_EQ(root_->Slot("DataCurEvtCont").Text(0, 0), apptest::Iconv("EUC-JP", wantText[0]));
}

// ---------------------------------------------------------------------------------------------
// Keys

TEST_F(Grid, UpOnTheFirstEventOfThePageAtTheCurrentHourDoesNothing) {
  Open(Hourly());
  const size_t reloads = Reloads();
  // The page already starts at the current hour and the focus is on its first event, so there is
  // nothing earlier to show; the key must not even fetch the page again.
  Command(kUp);
  EXPECT_EQ(Page().start_hour_unimin, At(10));
  EXPECT_EQ(grid_->FocusUnimin(), At(10));
  EXPECT_EQ(Reloads(), reloads);
}

TEST_F(Grid, UpOnALaterPageMovesItAnHourAndFocusesTheEventBefore) {
  epgfake::Page page = Hourly();
  // The hour and the minute count describe the same moment, so the two fields are always changed
  // together here.
  page.start_hour = 12;
  page.start_unimin = At(12);
  Open(page);
  Command(kUp);
  EXPECT_EQ(Page().start_hour, 11);
  EXPECT_EQ(grid_->FocusUnimin(), At(11));
}

TEST_F(Grid, UpThatFindsNoEarlierEventKeepsTheFocusTime) {
  epgfake::Page page = Hourly();
  page.events.clear();
  for (int s = 0; s < 6; ++s) Programmes(page, s, At(12), 6, 60);
  page.start_hour = 12;
  page.start_unimin = At(12);
  Open(page);
  Command(kUp);
  EXPECT_EQ(Page().start_hour_unimin, At(11));
  // The page did move up to 11:00, but the column has nothing before 12:00, so the focus keeps its
  // time instead of landing on an empty row.
  EXPECT_EQ(grid_->FocusUnimin(), At(12));
}

TEST_F(Grid, RedOnDayOneGoesToTodayNoEarlierThanTheCurrentHour) {
  epgfake::Page page = Hourly();
  page.now = At(14, 30);
  page.day_idx = 1;
  page.start_hour = 9;
  page.start_unimin = At(9, 0, 1);
  Open(page);
  Command(kRed);
  EXPECT_EQ(Page().day_idx, 0);
  // The page keeps its hour across days unless that is already past: today's 9:00 is, at 14:30, so
  // the current hour 14 takes its place.
  EXPECT_EQ(Page().start_hour, 14);
  EXPECT_EQ(Page().start_hour_unimin, At(14));
  EXPECT_EQ(root_->Binding("DataEPGDate").current, 0);
}

TEST_F(Grid, GreenOnDaySixAt22GoesToDaySevenAt18) {
  epgfake::Page page = Hourly();
  page.day_idx = 6;
  page.start_hour = 22;
  page.start_unimin = At(22, 0, 6);
  Open(page);
  Command(kGreen);
  EXPECT_EQ(Page().day_idx, 7);
  // Day 7 is the last one and ends at 24:00, so a six-hour page can start no later than 18:00; the
  // 22:00 of day 6 is pulled back to that.
  EXPECT_EQ(Page().start_hour, 18);
  EXPECT_EQ(Page().start_hour_unimin, At(18, 0, 7));
  Command(kGreen);  // the last day
  EXPECT_EQ(Page().day_idx, 7);
}

TEST_F(Grid, HeldDownMovesOnlyTheLabelsUntilTheSecondTick) {
  Open(Hourly());
  const size_t reloads = Reloads();
  // Each held step moves the page's hour and its labels by one, 10 to 15, and drops the cells.
  // Nothing is fetched until the hold is over.
  for (int i = 0; i < 5; ++i) Command(kHeldDown);
  EXPECT_EQ(root_->Binding("DataEPGHour").starts.back(), 15);
  EXPECT_EQ(Page().start_hour, 15);
  EXPECT_EQ(Reloads(), reloads);
  EXPECT_EQ(grid_->ColumnCount(0), 0);
  Command(kTick1s);
  EXPECT_EQ(Reloads(), reloads);
  EXPECT_EQ(grid_->ColumnCount(0), 0);
  // It takes two one-second ticks with no held key between them to end the hold. Only then is the
  // page fetched, once, and the cells return.
  Command(kTick1s);
  EXPECT_EQ(Reloads(), reloads + 1);
  EXPECT_EQ(grid_->ColumnCount(0), 6);
  // The page now runs from 15:00 to 21:00, so its last hourly programme starts at 20:00.
  EXPECT_EQ(grid_->FocusUnimin(), At(20));  // the last event of the page
  Command(kTick1s);
  EXPECT_EQ(Reloads(), reloads + 1);
}

TEST_F(Grid, AColourKeyDuringAHoldOnlyEndsIt) {
  Open(Hourly());
  Command(kHeldDown);
  Command(kHeldDown);
  const size_t reloads = Reloads();
  Command(kTick3s);  // the clock's tick goes on without ending the hold
  EXPECT_EQ(Reloads(), reloads);
  // Two held steps had moved the page from 10:00 to 12:00. This press only loads that page and
  // leaves the day alone; the next one, with no hold running, changes the day.
  Command(kGreen);
  EXPECT_EQ(Page().day_idx, 0);
  EXPECT_EQ(Page().start_hour, 12);
  EXPECT_EQ(Reloads(), reloads + 1);
  EXPECT_EQ(grid_->ColumnCount(0), 6);
  Command(kGreen);
  EXPECT_EQ(Page().day_idx, 1);
}

TEST_F(Grid, EveryKeyButOkFlushesTheQueuedInput) {
  Open(Hourly());
  struct Case {
    unsigned command;
    size_t flushes;
  };
  // The order matters: the two one-second ticks follow the held key, so they carry out the end of
  // a hold, and its reload must not flush either.
  for (const Case& c : {Case{kUp, 1}, Case{kDown, 1}, Case{kLeft, 1}, Case{kRight, 1}, Case{kRed, 1},
                        Case{kGreen, 1}, Case{kBlue, 1}, Case{kHeldDown, 1}, Case{kTick1s, 0}, Case{kTick1s, 0},
                        Case{kTick3s, 0}, Case{kOk, 0}}) {
    const size_t before = Flushes();
    Command(c.command);
    EXPECT_EQ(Flushes() - before, c.flushes) << std::hex << c.command;
  }
}

TEST_F(Grid, RightOffThePageScrollsOneColumn) {
  Open(Hourly());
  for (int i = 0; i < 5; ++i) Command(kRight);
  EXPECT_EQ(grid_->FocusServiceIndex(), 5);
  // The focus counts services across the whole network, not columns. After this scroll the page
  // starts at service 1, so focus 6 is the last column again.
  Command(kRight);
  EXPECT_EQ(Page().first_ser_idx, 1);
  EXPECT_EQ(grid_->FocusServiceIndex(), 6);
  EXPECT_EQ(root_->Slot("DataEPGSerlist").Text(5, 2), "S6");
  // Every column again holds its own service's events.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(grid_->ColumnEvents(k)[0].service_id, 0x401 + k) << k;
  Command(kLeft);
  Command(kLeft);
  Command(kLeft);
  Command(kLeft);
  Command(kLeft);
  // Five steps left went from service 6 to service 1, which is column 0, without moving the page.
  // Only the next step scrolls back.
  EXPECT_EQ(grid_->FocusServiceIndex(), 1);
  Command(kLeft);
  EXPECT_EQ(Page().first_ser_idx, 0);
  EXPECT_EQ(grid_->FocusServiceIndex(), 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(grid_->ColumnEvents(k)[0].service_id, 0x400 + k) << k;
}

TEST_F(Grid, OkFillsTheDetailAndHandsTheKeyOnOnce) {
  Open(Hourly());
  Command(kRight);
  Command(kOk);
  peloxx::IDataSlot* detail = root_->GetDataSlot("DataEPGDetail");
  // Right had moved the focus to service 1, so the detail must hold that service's id 0x401 and
  // its 10:00 start, not those of the first column.
  EXPECT_EQ(detail->GetInteger(0, 8), 0x401);
  EXPECT_EQ(detail->GetInteger(0, 17), 1);
  EXPECT_EQ(detail->GetInteger(0, 9), At(10));
  EXPECT_EQ(detail->GetInteger(0, 10), 3);
  // The engine's control offers an OK no script took back to the grid: it goes round once only.
  EXPECT_EQ(control_->commands, std::vector<unsigned>{kOk});
}

TEST_F(Grid, BlueTakesThreeOrSixColumnsFromTheControlData) {
  Open(Hourly());
  root_->Slot("DataEPGCtrlInfo").SetInteger(0, 0, 3);
  Command(kBlue);
  EXPECT_EQ(Page().service_num, 3);
  EXPECT_EQ(Cell(2, 0)->Box()[0], 610);
  root_->Slot("DataEPGCtrlInfo").SetInteger(0, 0, 4);
  Command(kBlue);
  // A column count of 4 is not accepted, so the earlier 3 stays.
  EXPECT_EQ(Page().service_num, 3);
}

TEST_F(Grid, ColumnCountsOutsideThreeToSixAreClamped) {
  bool gone = false;
  for (int columns : {0, 1, 3, 6, 8}) {
    // No OnCreate runs here, so the limits must already hold after construction. The smart pointer
    // frees the grid at the end of each round, while gone is still alive.
    PELOObjPtr<peloxx::IUserControl> grid(new WatchedGrid(root_, 6, columns, &gone));
    const int want = columns < 3 ? 3 : columns > 6 ? 6 : columns;
    EXPECT_EQ(static_cast<EPGControl*>(static_cast<peloxx::IUserControl*>(grid))->PageInfo().service_num, want);
  }
}

// ---------------------------------------------------------------------------------------------
// Safe forms

TEST_F(Grid, ANetworkWithoutServicesDividesNothing) {
  epgfake::Page page;
  page.now = At(10, 15);
  page.start_hour = 10;
  page.start_unimin = At(10);
  Open(page);
  // Each command runs with a service count of zero, where a division or remainder by it would stop
  // the process. The paired one-second ticks let a hold started by a held key run to its end and
  // its reload.
  for (unsigned c : {kUp, kDown, kLeft, kRight, kRed, kGreen, kBlue, kHeldDown, kTick1s, kTick1s, kTick3s, kHour,
                     kMidnight, 0x1100008u, 0x1100009u, kTick1s, kTick1s, kOk})
    Command(c);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(grid_->ColumnCount(k), 0);
  EXPECT_EQ(grid_->FocusServiceIndex(), 0);
}

TEST_F(Grid, DamagedSharingCountsKeepTheFocusOnThePage) {
  epgfake::Page page = Hourly();
  for (epgfake::Event& e : page.events)
    if (e.service == 3 && e.start == At(10)) {
      // The two entries of a side are added, so 200 and 200 make far more sharers than the network
      // has services.
      e.shared_left[0] = e.shared_left[1] = 200;
      e.shared_right[0] = e.shared_right[1] = 200;
    }
  Open(page);
  Command(kRight);
  Command(kRight);
  Command(kRight);  // onto service 3: its record claims 400 services on each side
  // Which service gets the focus is left open; the index only has to stay within 0 to 7, the
  // network's eight services.
  EXPECT_GE(grid_->FocusServiceIndex(), 0);
  EXPECT_LT(grid_->FocusServiceIndex(), 8);
  Command(kLeft);
  Command(kRight);
  EXPECT_GE(grid_->FocusServiceIndex(), 0);
  EXPECT_LT(grid_->FocusServiceIndex(), 8);
}

// ---------------------------------------------------------------------------------------------
// Clock and events

TEST_F(Grid, TheHourCommandMovesThePageOnceAMinute) {
  Open(Hourly());
  epgfake::Current().now = At(11);
  const size_t reloads = Reloads();
  Command(kHour);
  EXPECT_EQ(Page().start_hour_unimin, At(11));
  EXPECT_EQ(Reloads(), reloads + 1);
  // The clock still reads 11:00, so the repeated command must neither move the page a second time
  // nor fetch it again.
  Command(kHour);
  EXPECT_EQ(Page().start_hour_unimin, At(11));
  EXPECT_EQ(Reloads(), reloads + 1);
  EXPECT_EQ(grid_->FocusUnimin(), At(11));
}

TEST_F(Grid, EndedEventsLeaveAndTheOtherCellsStay) {
  epgfake::Page page = Hourly();
  page.events.clear();
  Programmes(page, 0, At(9, 30), 1, 60);  // ends 10:30
  page.events.back().text = Arib("終了");
  Programmes(page, 0, At(10, 30), 5, 60);
  Programmes(page, 1, At(10), 1, 30);     // ends 10:30
  Programmes(page, 1, At(10, 30), 5, 60);
  for (int s = 2; s < 6; ++s) Programmes(page, s, At(10), 6, 60);
  Open(page);
  EXPECT_EQ(grid_->PassedArmed(), 1);
  // The animations are remembered by pointer because the indexes shift: once the first event has
  // gone, what was cell 1 becomes cell 0.
  RecAnimation* gone0 = Cell(0, 0);
  RecAnimation* gone1 = Cell(1, 0);
  RecAnimation* stays = Cell(0, 1);
  RecAnimation* other = Cell(2, 0);
  const std::vector<int> staysBox = stays->Box(), otherBox = other->Box();
  epgfake::Current().now = At(10, 29);
  // One minute before the end nothing may leave; at 10:30 exactly the programme counts as ended.
  Command(kTick3s);
  EXPECT_EQ(grid_->ColumnCount(0), 6);
  epgfake::Current().now = At(10, 30);
  Command(kTick3s);
  EXPECT_EQ(grid_->ColumnCount(0), 5);
  EXPECT_EQ(grid_->ColumnCount(1), 5);
  EXPECT_EQ(grid_->ColumnCount(2), 6);
  EXPECT_FALSE(OnLayer(gone0));
  EXPECT_FALSE(OnLayer(gone1));
  // The cell that moved up in the array is the same animation in the same place, so the column was
  // not rebuilt.
  EXPECT_EQ(Cell(0, 0), stays);
  EXPECT_EQ(stays->Box(), staysBox);
  EXPECT_EQ(other->Box(), otherBox);
  // Events ended in two columns, yet the page store is asked once, and the tick at 10:29 did not
  // ask at all.
  EXPECT_EQ(appfake::CallsTo("APP_EPG_DeletePassedEventsEachMin").size(), 1u);
  EXPECT_EQ(grid_->FocusUnimin(), At(10, 30));
  // The focus shows the programme now on, not the one that ended (the page store lets it go first).
  EXPECT_EQ(root_->Slot("DataCurEvtCont").Text(0, 0), apptest::Iconv("EUC-JP", "内容" + NameOf(0, 0)));
  EXPECT_EQ(Rec(grid_->Popup())->Text(1), "");  // not short: no pop-up
}

TEST_F(Grid, AtMidnightAPageOfTheEndingDayMovesToTheNewDay) {
  epgfake::Page page = Hourly();
  page.now = At(23, 10);
  page.start_hour = 23;
  page.start_unimin = At(23);
  // These programmes run from 20:00 to 8:00, so the page has content on both sides of midnight.
  for (int s = 0; s < 8; ++s) Programmes(page, s, At(20), 12, 60);
  Open(page);
  epgfake::Current().now = At(0, 0, 1);
  Command(kMidnight);
  EXPECT_EQ(Page().start_hour, 0);
  EXPECT_EQ(Page().start_hour_unimin, At(0, 0, 1));
  EXPECT_EQ(Page().open_hour_umimin, At(0, 0, 1));
  // Days count from today, so the new day has index 0 and the index stays although the page moved
  // on.
  EXPECT_EQ(Page().day_idx, 0);
}

TEST_F(Grid, AtMidnightAPageOfALaterDayCountsFromTheNewDay) {
  epgfake::Page page = Hourly();
  page.day_idx = 3;
  page.start_hour = 10;
  page.start_unimin = At(10, 0, 3);
  Open(page);
  epgfake::Current().now = At(0, 0, 1);
  const size_t reloads = Reloads();
  Command(kMidnight);
  // Yesterday's day 3 is day 2 from the new day. The page's start and content are the same, so
  // only the index and the date label change and nothing is fetched.
  EXPECT_EQ(Page().day_idx, 2);
  EXPECT_EQ(Page().start_hour_unimin, At(10, 0, 3));
  EXPECT_EQ(root_->Binding("DataEPGDate").current, 2);
  EXPECT_EQ(Reloads(), reloads);
}

TEST_F(Grid, BackFromTheDetailAfterMidnightLeavesThePageToTheMidnightCommand) {
  struct Case {
    int entered, back;
  };
  // Within a month, and from the last day of April to the first of May.
  for (const Case& c : {Case{At(23, 59), At(0, 1, 1)}, Case{At(23, 59, -1), At(0, 1)}}) {
    epgfake::Page page = Hourly();
    page.now = c.entered;
    page.start_hour = 23;
    // 23:59 less 59 minutes is 23:00, the start of the hour in which the detail was opened.
    page.start_unimin = c.entered - 59;
    Open(page);
    Command(kOk);
    epgfake::Current().now = c.back;
    const size_t reloads = Reloads();
    // In the second case the day of the month falls from 30 to 1, so a day change cannot be told
    // by a larger day number. Either way the page waits for the midnight command.
    root_->Event(0xF00000E2u);
    EXPECT_EQ(Reloads(), reloads) << c.entered;
    EXPECT_EQ(Page().start_hour_unimin, c.entered - 59);
    Destroy();
  }
}

TEST_F(Grid, BackFromTheDetailReloadsAFuturePageUnchanged) {
  epgfake::Page page = Hourly();
  page.start_hour = 14;
  page.start_unimin = At(14);
  Open(page);
  // The focus leaves the first event, so keeping it over the reload differs from merely focusing
  // the page's start again.
  Command(kDown);
  Command(kOk);
  const int focus = grid_->FocusUnimin();
  const size_t reloads = Reloads();
  // The grid answers the event without marking it handled: later listeners hear it too.
  EXPECT_EQ(root_->Event(0xF00000E2u), 0);
  EXPECT_EQ(Reloads(), reloads + 1);
  EXPECT_EQ(Page().start_hour_unimin, At(14));
  EXPECT_EQ(grid_->FocusUnimin(), focus);
  // The grid also accepts a null result pointer; the return value alone tells whether it acted on
  // the event.
  EXPECT_EQ(grid_->OnEvent(0xF00000E2u, nullptr), 1);
  EXPECT_EQ(grid_->OnEvent(0xF00000E1u, nullptr), 0);  // a booking only prints its line
}

TEST_F(Grid, DestroyRemovesTheListenerAndTheLastReleaseFreesTheGrid) {
  Open(Hourly());
  EXPECT_EQ(root_->listeners.size(), 1u);
  Destroy();
  EXPECT_TRUE(root_->listeners.empty());
  // The test's hold was the last one, so taking the listener off the list must also have given up
  // any hold that went with it.
  EXPECT_TRUE(gone_);
  // Its cells, pop-up and marks left the control's layer.
  EXPECT_TRUE(control_->layer->children.empty());
}

// ---------------------------------------------------------------------------------------------
// Labels and headings

TEST_F(Grid, DateLabelsFromThe30thOfAprilWrapTheDayAndTheWeekday) {
  epgfake::Page page = Hourly();
  Open(page);
  // 30 April 2024, a Tuesday: year big-endian, weekday 1 Monday .. 7 Sunday.
  appfake::on::APP_Arib_GetTime = [](unsigned char* t) {
    const unsigned char bytes[8] = {0x07, 0xE8, 4, 30, 2, 10, 0, 0};
    std::memcpy(t, bytes, 8);
    return 0;
  };
  grid_->UpdateDateLabel(3);
  // April ends after 30, so the day restarts at 1, and the weekday goes on from Sunday, 7, to
  // Monday, 1.
  const char* want[8] = {"30(火)", "1(水)", "2(木)", "3(金)", "4(土)", "5(日)", "6(月)", "7(火)"};
  gridtest::RecSlot& dates = root_->Slot("DataEPGDate");
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(dates.Text(i, 0), apptest::Iconv("EUC-JP", want[i])) << i;
    // Every text travels with the number of its encoding. These EUC-JP labels go with 25, while
    // the GB2312 time label goes with 3, so text and number must be changed together.
    EXPECT_EQ(dates.Encoding(i, 0), 25);
  }
  EXPECT_EQ(root_->Binding("DataEPGDate").current, 3);
}

TEST_F(Grid, AnUnsetClockGivesDateLabelsWithoutWeekdays) {
  Open(Hourly());
  appfake::on::APP_Arib_GetTime = [](unsigned char* t) {
    std::memset(t, 0, 8);
    return 0;
  };
  grid_->UpdateDateLabel(0);
  gridtest::RecSlot& dates = root_->Slot("DataEPGDate");
  EXPECT_EQ(dates.Text(0, 0), "0( )");  // weekday 0 has no name
  // Weekday 0 plus one is 1, which has a name again, so only the first label lacks it.
  EXPECT_EQ(dates.Text(1, 0), apptest::Iconv("EUC-JP", "1(月)"));
}

TEST_F(Grid, TheTimeReadsOnTheTwelveHourDial) {
  struct Case {
    int hour, minute;
    const char* want;
  };
  // The hour is taken modulo 12, so noon reads 00 and not 12: 12:30 gives 00:30 in the afternoon
  // half, and 23:59 gives 11:59.
  for (const Case& c : {Case{12, 30, " 5/ 1(水) 午後00:30"}, Case{0, 5, " 5/ 1(水) 午前00:05"},
                        Case{23, 59, " 5/ 1(水) 午後11:59"}}) {
    epgfake::Page page = Hourly();
    page.now = At(c.hour, c.minute);
    page.start_hour = c.hour;
    page.start_unimin = At(c.hour);
    Open(page);
    EXPECT_EQ(root_->Slot("DataDEPGCurSrc").Text(0, 2), apptest::Iconv("GB2312", c.want)) << c.want;
    EXPECT_EQ(root_->Slot("DataDEPGCurSrc").Encoding(0, 2), 3);
    Destroy();
  }
}

TEST_F(Grid, TheTitleFollowsTheNetwork) {
  struct Case {
    int network;
    std::string want;
  };
  // Network 7 matches none of the three titles and gets the error text instead of an empty title.
  for (const Case& c : {Case{0, apptest::Iconv("EUC-JP", "番組表（地上デジタル）")},
                        Case{1, apptest::Iconv("EUC-JP", "番組表（BSデジタル）")},
                        Case{4, apptest::Iconv("EUC-JP", "番組表（CSデジタル）")}, Case{7, ":Error"}}) {
    epgfake::Page page = Hourly();
    page.network = c.network;
    Open(page);
    EXPECT_EQ(root_->Slot("DataDEPGCurSrc").Text(0, 0), c.want) << c.network;
    Destroy();
  }
}

TEST_F(Grid, TheBranchSuffixIsForTerrestrialOnly) {
  for (int source : {113, 154}) {
    epgfake::Page page = Hourly();
    // Open's steps are written out here so that the hooks stand before OnCreate fills the
    // headings.
    epgfake::Install(page);
    appfake::on::APP_Input_GetInputSrcID = [source](int) { return source; };
    appfake::on::APP_Chan_Get_ServicesBy3DigitNum = [](int, int, TTK_ChanStruct*, int* count) {
      *count = 2;
      return 0;
    };
    appfake::on::Corv_Ttk_Chan_Get_ChanByServiceID = [](uint32_t, uint32_t, TTK_ChanStruct* chan) -> uint32_t {
      // Two services answer to the same three-digit number, so the branch number is what tells
      // them apart: 011 becomes 011-2. With source 154 the same answers must add nothing.
      chan->branch_num = 2;
      return 0;
    };
    grid_ = new WatchedGrid(root_, 6, 6, &gone_);
    grid_->Hold();
    grid_->OnCreate(control_, nullptr, nullptr, 0, 0, 0, nullptr);
    gridtest::RecSlot& headings = root_->Slot("DataEPGSerlist");
    EXPECT_EQ(headings.Text(0, 1), source == 113 ? "011-2" : "011") << source;
    EXPECT_EQ(headings.Text(0, 0), "1");
    EXPECT_EQ(headings.Text(0, 2), "S0");
    Destroy();
  }
}

TEST_F(Grid, PaletteIndexesBecomePixelsThatFitTheirBuffer) {
  Open(Hourly());
  unsigned char indexes[58 * 26] = {};
  indexes[1] = 2;
  unsigned char palette[1024] = {};
  // A palette entry is four bytes, so index 2 reads bytes 8 to 11. Byte 8 ends up lowest and byte
  // 11 highest on a little-endian machine: 0x44000011.
  palette[8] = 0x11;
  palette[11] = 0x44;
  unsigned int pixels[5928 / 4] = {};
  // 58 x 26 indexes do not fit the 5928 bytes of a 57 x 26 heading.
  EXPECT_EQ(grid_->Index2TrueClr(indexes, 58 * 26, palette, 1024, peloxx::ColorMode(8), pixels, 5928), -2);
  EXPECT_EQ(grid_->Index2TrueClr(indexes, 57 * 26, palette, 1024, peloxx::ColorMode(32), pixels, 5928), -1);
  EXPECT_EQ(grid_->Index2TrueClr(indexes, 57 * 26, palette, 2, peloxx::ColorMode(8), pixels, 5928), -3);
  // 57 * 26 = 1482 pixels of 4 bytes are exactly the 5928 available, while 58 * 26 would need
  // 6032.
  EXPECT_EQ(grid_->Index2TrueClr(indexes, 57 * 26, palette, 1024, peloxx::ColorMode(8), pixels, 5928), 0);
  EXPECT_EQ(pixels[1], 0x44000011u);
}

TEST_F(Grid, TheHourLabelsHighlightTheFirstRowOnlyDuringTheCurrentHour) {
  Open(Hourly());
  gridtest::RecBinding& hours = root_->Binding("DataEPGHour");
  EXPECT_EQ(hours.start, 10);
  EXPECT_EQ(hours.current, 10);
  Command(kDown);
  Command(kDown);
  Command(kDown);
  Command(kDown);
  Command(kDown);
  Command(kDown);  // past 16:00
  // Five presses reach the 15:00 programme, the page's last. The sixth needs 16:00, so the page
  // moves to 11:00, the current hour 10 has no row, and -1 highlights none.
  EXPECT_EQ(hours.start, 11);
  EXPECT_EQ(hours.current, -1);
}

}  // namespace
