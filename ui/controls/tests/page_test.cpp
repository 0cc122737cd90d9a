// Page controls of plain pages on engine layers: turning by the key pairs past static and
// disabled pages, the walk that ends after one round, the one installed page, the page
// timeline, focusing and the bound page number.
#include <gtest/gtest.h>

#include "navigation_fixture.h"
#include "pelo/page.h"

namespace controltest {
namespace {

// Pages are made from letters: 'p' plain, 's' static (a scroll bar), 'd' disabled.
class Pages : public NavigationTest {
 protected:
  Page* Make(const char* pages, unsigned int flags, ITimeline* timeline = nullptr, IDataBinding* binding = nullptr) {
    page = static_cast<Page*>(peloCreatePage(nullptr, 100, listener, binding, 1, 2, nullptr, nullptr, timeline, 7,
                                             10, flags));
    Fill(page, pages);
    return page;
  }
  std::string Shown() { return NavigationTest::Shown(page); }
  Page* page = nullptr;
};

TEST_F(Pages, TurningByTheKeyPairs) {
  struct Case {
    const char* pages;
    unsigned int flags;
    unsigned int from;
    ControlCommand command;
    bool turns;
    unsigned int to;
  } cases[] = {
      {"ppp", kPageUpDown, 0, kCommandDown, true, 1},
      {"ppp", kPageUpDown, 1, kCommandDown, true, 2},
      {"ppp", kPageUpDown, 2, kCommandDown, false, 2},
      {"ppp", kPageUpDown | kPageWrapForward, 2, kCommandDown, true, 0},
      {"ppp", kPageUpDown, 0, kCommandUp, false, 0},
      {"ppp", kPageUpDown | kPageWrapBackward, 0, kCommandUp, true, 2},
      // Wrapping one way does not wrap the other.
      {"ppp", kPageUpDown | kPageWrapBackward, 2, kCommandDown, false, 2},
      {"ppp", kPageLeftRight, 0, kCommandRight, true, 1},
      {"ppp", kPageLeftRight, 1, kCommandLeft, true, 0},
      {"ppp", kPageLeftRight, 0, kCommandDown, false, 0},
      {"ppp", kPageOkBack, 0, kCommandOk, true, 1},
      {"ppp", kPageOkBack, 1, kCommandBack, true, 0},
      {"ppp", kPageOkBack, 0, kCommandDown, false, 0},
      {"ppp", kPageOkBack, 0, kCommandRight, false, 0},
      // Static pages are passed over; disabled ones only with the option.
      {"psp", kPageUpDown, 0, kCommandDown, true, 2},
      {"psp", kPageUpDown, 2, kCommandUp, true, 0},
      {"pdp", kPageUpDown, 0, kCommandDown, true, 1},
      {"pdp", kPageUpDown | kPageSkipDisabled, 0, kCommandDown, true, 2},
      {"pdd", kPageUpDown | kPageSkipDisabled | kPageWrapForward, 0, kCommandDown, false, 0},
      {"", kPageUpDown | kPageWrapForward, 0, kCommandDown, false, 0},
  };
  for (const Case& c : cases) {
    Make(c.pages, c.flags);
    page->SetFocusIndex(c.from);
    const std::string what = std::string(c.pages) + " flags " + std::to_string(c.flags) + " from " +
                             std::to_string(c.from) + " command " + std::to_string(c.command & 0xF);
    EXPECT_EQ(page->Command(c.command), c.turns) << what;
    EXPECT_EQ(page->GetFocusIndex(), c.to) << what;
  }
}

// A turn looks at each other page at most once: when none qualifies it ends, even where the walk
// would come back to a page past the count or stop on a last page that never qualifies.
TEST_F(Pages, ATurnEndsAfterOneRound) {
  struct Case {
    const char* pages;
    unsigned int flags;
    unsigned int from;
    bool forward;
    bool turns;
    unsigned int to;
  } cases[] = {
      // The last page does not qualify and there is no wrap.
      {"ps", 0, 0, true, false, 0},
      {"sp", 0, 1, false, false, 1},
      {"pss", 0, 0, true, false, 0},
      // Nothing else qualifies, with wrap both ways.
      {"psss", kPageWrapForward | kPageWrapBackward, 0, true, false, 0},
      {"psss", kPageWrapForward | kPageWrapBackward, 0, false, false, 0},
      {"dddd", kPageWrapForward | kPageWrapBackward | kPageSkipDisabled, 2, true, false, 2},
      // An index past the count: forward only by wrapping, backward from the last page.
      {"pppp", 0, 9, true, false, 9},
      {"pppp", kPageWrapForward, 9, true, true, 0},
      {"pppp", 0, 9, false, true, 3},
      {"ppps", 0, 9, false, true, 2},
      {"ssss", kPageWrapForward | kPageWrapBackward, 9, true, false, 9},
      {"ssss", kPageWrapForward | kPageWrapBackward, 9, false, false, 9},
      {"ssss", 0, 0xFFFFFFFFu, false, false, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    Make(c.pages, c.flags);
    page->SetFocusIndex(c.from);
    const std::string what = std::string(c.pages) + " flags " + std::to_string(c.flags) + " from " +
                             std::to_string(c.from) + (c.forward ? " next" : " previous");
    EXPECT_EQ(c.forward ? page->FocusNextPage() : page->FocusPreviousPage(), c.turns) << what;
    EXPECT_EQ(page->GetFocusIndex(), c.to) << what;
  }
}

TEST_F(Pages, OnlyTheCurrentPageIsInstalled) {
  Make("ppp", kPageUpDown | kPageWrapForward);
  EXPECT_EQ(Shown(), "x..");
  ILayer* pageLayer = page->GetControl(1)->GetLayer();
  EXPECT_EQ(pageLayer->GetLayer(), nullptr);
  page->Command(kCommandDown);
  EXPECT_EQ(Shown(), ".x.");
  // Pages go into the control's own layer (no child layer given).
  EXPECT_EQ(pageLayer->GetLayer(), page->GetLayer());
  page->Command(kCommandDown);
  EXPECT_EQ(Shown(), "..x");
  page->Command(kCommandDown);
  EXPECT_EQ(Shown(), "x..");
  // Past the count no page is shown.
  page->SetFocusIndex(5);
  EXPECT_EQ(Shown(), "...");
  // Uninstalling the control takes its page out; installing it again brings the current one.
  page->SetFocusIndex(2);
  page->UnInstall(true);
  EXPECT_FALSE(page->IsVisible());
  EXPECT_EQ(Shown(), "...");
  page->Install(form);
  EXPECT_EQ(Shown(), "..x");
}

TEST_F(Pages, TheTimelinePlaysToThePageNumber) {
  // Base 7, step 10.
  Make("ppp", kPageUpDown, new PositionTimeline(&log, "T"));
  // The current page and the listener are offered the key first.
  page->Command(kCommandDown);
  EXPECT_EQ(Take(), (Log{"OnCommand(100) 2", "T.PlayToTime(17)"}));
  page->Command(kCommandDown);
  EXPECT_EQ(Take(), (Log{"OnCommand(100) 2", "T.PlayToTime(27)"}));
  // A turn that fails moves nothing.
  page->Command(kCommandDown);
  EXPECT_EQ(Take(), (Log{"OnCommand(100) 2"}));
}

TEST_F(Pages, TheCurrentPageIsFocusedAndActiveWhileTheControlIsFocused) {
  struct Case {
    const char* pages;
    unsigned int from;
    unsigned int state;  // of the current page after Focus(true), focused and active flags only
  } cases[] = {{"ppp", 1, kStateFocused | kStateActive}, {"psp", 1, kStateActive}};
  for (const Case& c : cases) {
    Make(c.pages, kPageUpDown | kPageFocusable);
    page->SetFocusIndex(c.from);
    page->Focus(true);
    page->SetFocusIndex(c.from);  // a refresh while focused
    EXPECT_EQ(page->GetControl(c.from)->IsFocused(), (c.state & kStateFocused) != 0) << c.pages;
    EXPECT_EQ(page->GetControl(c.from)->IsActive(), (c.state & kStateActive) != 0) << c.pages;
    page->Command(kCommandUp);
    EXPECT_EQ(page->GetFocusIndex(), 0u);
    // Turned away: the old page is out, active but not focused; the new one both.
    EXPECT_FALSE(page->GetControl(c.from)->IsVisible());
    EXPECT_FALSE(page->GetControl(c.from)->IsFocused());
    EXPECT_TRUE(page->GetControl(c.from)->IsActive());
    EXPECT_TRUE(page->GetControl(0)->IsFocused());
    EXPECT_TRUE(page->GetControl(0)->IsActive());
    // Never selected.
    EXPECT_FALSE(page->GetControl(0)->IsSelected());
    page->Focus(false);
    EXPECT_FALSE(page->GetControl(0)->IsFocused());
  }
}

TEST_F(Pages, FocusingResetsOrPassesADisabledPage) {
  struct Case {
    const char* pages;
    unsigned int flags;
    bool sunken;
    unsigned int from, to;
  } cases[] = {
      {"ppp", kPageResetOnFocus, false, 2, 0},
      {"ppp", kPageResetOnFocus, true, 2, 2},
      {"ppp", 0, false, 2, 2},
      {"pdp", kPageSkipDisabled, false, 1, 2},
      {"pdp", 0, false, 1, 1},
      // Reset to a disabled first page, then past it.
      {"dpp", kPageResetOnFocus | kPageSkipDisabled, false, 2, 1},
  };
  for (const Case& c : cases) {
    Make(c.pages, c.flags | kPageFocusable);
    page->SetFocusIndex(c.from);
    if (c.sunken) page->Sink(true);
    page->Focus(true);
    EXPECT_EQ(page->GetFocusIndex(), c.to) << c.pages << " " << c.flags << " sunken " << c.sunken;
  }
  EXPECT_FALSE(page->IsStatic());
  Make("p", 0);
  EXPECT_TRUE(page->IsStatic());
}

TEST_F(Pages, ABoundPageControlShowsThePageItsValueSelects) {
  data->values[{1, 2}] = 1;
  Make("ppp", kPageUpDown, new PositionTimeline(&log, "T"), Bind());
  EXPECT_EQ(Shown(), ".x.");
  // A turn writes the page number; the binding's refresh shows the page.
  page->Command(kCommandDown);
  EXPECT_EQ(Take(), (Log{"OnCommand(100) 2", "data(1,2)=2", "T.PlayToTime(27)"}));
  EXPECT_EQ(Shown(), "..x");
  // A change of another field leaves the control alone; its own field turns it.
  data->values[{1, 2}] = 0;
  page->Update(kUpdateData, 1, 3);
  EXPECT_EQ(Shown(), "..x");
  page->Update(kUpdateData, 1, 2);
  EXPECT_EQ(Shown(), "x..");
  EXPECT_EQ(Take(), (Log{"T.PlayToTime(7)"}));
  // Invisible, it ignores updates.
  page->Show(false);
  page->Update(kUpdateAll, 0, 0);
  EXPECT_EQ(Take(), Log{});
}

}  // namespace
}  // namespace controltest
