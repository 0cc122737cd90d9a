// Menus of plain items on real engine layers: moves by index in lines, rings and grids, moves to
// the nearest item on screen, the window that follows the focus, the items' states and the
// linked scroll bar.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/menu.h"
#include "recorders.h"

namespace controltest {
namespace {

struct Shape {
  unsigned int items;
  unsigned int page;
  unsigned int line;
  unsigned int flags;
  short pitchX = 0;
  short pitchY = 10;
};

class Menus : public ::testing::Test {
 protected:
  Menu* Make(const Shape& shape, ITimeline* scroll = nullptr) {
    menu = static_cast<Menu*>(peloCreateMenu(nullptr, 100, nullptr, nullptr, 0, 0,
                                             new RecordingAnimation(&log, "A"), nullptr, 0, shape.pitchX, 0,
                                             shape.pitchY, nullptr, 0, 0, scroll, 1000, 10, shape.page, shape.line,
                                             shape.flags));
    for (unsigned int i = 0; i < shape.items; i++) {
      IControl* item = new Control(nullptr, ControlClassButton, i, nullptr, nullptr, 0, 0, nullptr);
      item->SetSize(80, 40);
      menu->AddControl(item);
    }
    menu->Install(form);
    log.clear();
    return menu;
  }
  // Walks there by the down command so the window and last direction follow as a user's would.
  void DownTo(unsigned int index) {
    while (menu->GetFocusIndex() < index) ASSERT_TRUE(menu->Command(kCommandDown));
  }
  ILayer* ItemLayer(unsigned int i) { return menu->GetControl(i)->GetLayer(); }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  Log log;
  PELOObjPtr<ILayer> form{peloCreateLayer(nullptr)};
  PELOObjPtr<IControl> held;
  Menu* menu = nullptr;

  void TearDown() override { held = nullptr; }
  void Hold() { held = menu; }
};

TEST_F(Menus, SingleLineOfFiveWithAPageOfThree) {
  struct Case {
    unsigned int flags;
    unsigned int from;
    bool moves;
    unsigned int focus, start;
  } cases[] = {
      {0, 2, true, 3, 1},
      {0, 4, false, 4, 2},
      {kMenuWrapForward, 4, true, 0, 0},
      // The ring: forward past the end keeps the window turning, showing 3, 4, 0.
      {kMenuCircular, 4, true, 0, 3},
  };
  for (const Case& c : cases) {
    Make({5, 3, 0, c.flags});
    Hold();
    DownTo(c.from);
    EXPECT_EQ(menu->Command(kCommandDown), c.moves) << std::hex << c.flags;
    EXPECT_EQ(menu->GetFocusIndex(), c.focus) << std::hex << c.flags;
    EXPECT_EQ(menu->GetStart(), c.start) << std::hex << c.flags;
  }
}

TEST_F(Menus, TheRingLaysTheWrappedItemsOutAfterTheEnd) {
  Make({5, 3, 0, kMenuCircular});
  Hold();
  DownTo(4);
  menu->Command(kCommandDown);
  // Start 3: items 3, 4, 0 fill the window, 1 and 2 follow.
  const int expected[] = {20, 30, 40, 0, 10};
  for (unsigned int i = 0; i < 5; i++) EXPECT_EQ(ItemLayer(i)->GetAttribute(AttrY), expected[i]) << i;
  EXPECT_EQ(menu->GetLastDirection(), 1u);
  menu->Command(kCommandUp);
  EXPECT_EQ(menu->GetLastDirection(), 0u);
  EXPECT_EQ(menu->GetFocusIndex(), 4u);
}

TEST_F(Menus, GridOfSevenInLinesOfThree) {
  // A horizontal grid fills line by line: right and left walk the items, down and up the lines.
  struct Case {
    unsigned int flags;
    unsigned int from;
    ControlCommand command;
    bool moves;
    unsigned int focus;
  } cases[] = {
      {0, 2, kCommandRight, false, 2},
      {kMenuLineEndWrap, 2, kCommandRight, true, 0},
      {kMenuLineEndContinue, 2, kCommandRight, true, 3},
      {kMenuLineEndWrap, 3, kCommandLeft, true, 5},
      {kMenuLineEndContinue, 3, kCommandLeft, true, 2},
      {0, 3, kCommandLeft, false, 3},
      {kMenuWrapForward, 5, kCommandDown, true, 2},
      {0, 5, kCommandDown, false, 5},
      {0, 1, kCommandDown, true, 4},
      // Up from the first line wraps to the short last line: 7 is missing, 4 takes it.
      {kMenuWrapBackward, 1, kCommandUp, true, 4},
      {0, 1, kCommandUp, false, 1},
      // The last item ends its line.
      {kMenuLineEndWrap, 6, kCommandRight, false, 6},
      {kMenuLineEndContinue | kMenuWrapForward, 6, kCommandRight, true, 0},
  };
  for (const Case& c : cases) {
    Make({7, 9, 3, kMenuHorizontal | c.flags, 100, 50});
    Hold();
    menu->SetFocusIndex(c.from);
    EXPECT_EQ(menu->Command(c.command), c.moves) << std::hex << c.flags << " from " << c.from;
    EXPECT_EQ(menu->GetFocusIndex(), c.focus) << std::hex << c.flags << " from " << c.from;
  }
}

TEST_F(Menus, DisabledItemsAreSkippedOnlyWithTheOptionStaticOnesAlways) {
  struct Case {
    unsigned int flags;
    unsigned int focus;
  } cases[] = {{0, 1}, {kMenuSkipDisabled, 3}};
  for (const Case& c : cases) {
    Make({5, 5, 0, c.flags});
    Hold();
    menu->GetControl(1)->Enable(false);
    menu->GetControl(2)->Enable(false);
    EXPECT_TRUE(menu->Command(kCommandDown));
    EXPECT_EQ(menu->GetFocusIndex(), c.focus);
  }
  // A visible static item (a scroll bar) is passed over.
  Make({2, 2, 0, 0});
  Hold();
  IControl* bar = peloCreateScrollBar(nullptr, 50, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0);
  menu->RemoveControl(menu->GetControl(1));
  menu->AddControl(bar);
  bar->Show(true);
  EXPECT_FALSE(menu->Command(kCommandDown));
  EXPECT_EQ(menu->GetFocusIndex(), 0u);
}

TEST_F(Menus, NoVisibleItemsAnswersFalseButStillPlays) {
  struct Case {
    unsigned int line;
    ControlCommand command;
    const char* play;
  } cases[] = {{0, kCommandDown, "A.Play(4011,17)"},
               {0, kCommandUp, "A.Play(4012,17)"},
               {3, kCommandLeft, "A.Play(4012,17)"},
               {3, kCommandRight, "A.Play(4011,17)"}};
  for (const Case& c : cases) {
    Make({2, 2, c.line, 0});
    Hold();
    menu->GetControl(0)->Show(false);
    menu->GetControl(1)->Show(false);
    Take();
    EXPECT_FALSE(menu->Command(c.command));
    EXPECT_EQ(Take(), Log{c.play});
  }
}

TEST_F(Menus, ItemsThatNeverQualifyEndTheWalkAfterOneRound) {
  for (unsigned int flags : {kMenuCircular | kMenuSkipDisabled, kMenuWrapForward | kMenuWrapBackward | kMenuSkipDisabled,
                             kMenuLineEndWrap | kMenuSkipDisabled}) {
    Make({6, 3, flags == (kMenuLineEndWrap | kMenuSkipDisabled) ? 3u : 0u, flags});
    Hold();
    for (unsigned int i = 1; i < 6; i++) menu->GetControl(i)->Enable(false);
    for (ControlCommand command : {kCommandUp, kCommandDown, kCommandLeft, kCommandRight}) {
      EXPECT_FALSE(menu->Command(command)) << std::hex << flags;
      EXPECT_EQ(menu->GetFocusIndex(), 0u);
    }
  }
}

TEST_F(Menus, PagingPutsTheWindowOnWholePages) {
  Make({12, 4, 0, kMenuPaging});
  Hold();
  struct Case {
    unsigned int focus, start;
  } cases[] = {{5, 4}, {9, 8}, {1, 0}, {3, 0}, {11, 8}, {4, 4}};
  for (const Case& c : cases) {
    menu->SetFocusIndex(c.focus);
    EXPECT_EQ(menu->GetStart(), c.start) << c.focus;
  }
}

TEST_F(Menus, TheScrollBarAndScrollTimelineFollowTheWindow) {
  Make({12, 5, 0, 0}, new PositionTimeline(&log, "S"));
  Hold();
  PELOObjPtr<IControl> bar(peloCreateScrollBar(nullptr, 7, nullptr, nullptr, 0, 0, nullptr,
                                               new PositionTimeline(&log, "pos"), nullptr, 0));
  menu->Link(kLinkScrollBar, bar);
  menu->SetFocusIndex(6);
  // The window slides from start 0 to start 2.
  EXPECT_EQ(Take(), (Log{"S.JumpToTime(1000)", "S.PlayToTime(1020)", "pos.JumpTo(2,11)"}));
  menu->SetFocusIndex(4);
  EXPECT_EQ(Take(), (Log{"pos.JumpTo(2,11)"}));
}

// Focus and scroll times from hostile parameter words wrap in 32 bits instead of overflowing.
TEST_F(Menus, TimelineTimesWrapAroundIn32Bits) {
  menu = static_cast<Menu*>(peloCreateMenu(nullptr, 100, nullptr, nullptr, 0, 0, new RecordingAnimation(&log, "A"),
                                           nullptr, 0, 0, 0, 10, new PositionTimeline(&log, "F"), 0x7FFFFFF0,
                                           0x40000000, new PositionTimeline(&log, "S"), -0x7FFFFFF0, -0x40000000,
                                           2, 0, 0));
  Hold();
  for (unsigned int i = 0; i < 6; i++) {
    IControl* item = new Control(nullptr, ControlClassButton, i, nullptr, nullptr, 0, 0, nullptr);
    item->SetSize(80, 40);
    menu->AddControl(item);
  }
  menu->Install(form);
  menu->SetFocusIndex(3);
  log.clear();
  menu->Update(1, 0, 0);
  // Focus 0x7FFFFFF0 + 3 x 0x40000000 is 0x3FFFFFF0 in 32 bits; the window already starts at 2.
  EXPECT_EQ(Take(), (Log{"F.JumpToTime(" + std::to_string(0x3FFFFFF0) + ")"}));
  menu->SetFocusIndex(5);
  // Focus 0x7FFFFFF0 + 5 x 0x40000000 is 0xBFFFFFF0 in 32 bits; the window slides from start 2
  // (time 0x10, as above) to start 4: -0x7FFFFFF0 - 4 x 0x40000000 is -0x7FFFFFF0 again.
  EXPECT_EQ(Take(), (Log{"F.JumpToTime(" + std::to_string(-0x40000010) + ")", "S.JumpToTime(16)",
                         "S.PlayToTime(" + std::to_string(-0x7FFFFFF0) + ")"}));
}

// Page sizes and line lengths from hostile parameter words move the focus without overflowing.
TEST_F(Menus, HostileLinesAndPagesMoveWithoutOverflow) {
  for (unsigned int length : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    Make({4, length, length, kMenuWrapForward | kMenuWrapBackward | kMenuLineEndWrap});
    Hold();
    for (ControlCommand c : {kCommandDown, kCommandUp, kCommandRight, kCommandLeft, kCommandDown}) menu->Command(c);
    EXPECT_LT(menu->GetFocusIndex(), 4u);
    EXPECT_EQ(menu->GetStart(), 0u);
  }
}

TEST_F(Menus, SelectionModesAndTheFocusedItem) {
  struct Case {
    unsigned int mode;
    bool selectedWhileFocused, selectedAfterBlur;
  } cases[] = {{0, true, true}, {kMenuSelectWhileFocused, true, false}, {kMenuSelectFollowsWhileFocused, true, true},
               {kMenuSelectNever, false, false}};
  for (const Case& c : cases) {
    Make({4, 4, 0, c.mode | kMenuFocusable});
    Hold();
    menu->Focus(true);
    menu->Command(kCommandDown);
    IControl* item = menu->GetControl(1);
    EXPECT_TRUE(item->IsFocused());
    EXPECT_TRUE(item->IsActive());
    EXPECT_FALSE(menu->GetControl(0)->IsFocused());
    EXPECT_EQ(item->IsSelected(), c.selectedWhileFocused) << std::hex << c.mode;
    menu->Focus(false);
    EXPECT_FALSE(item->IsFocused());
    EXPECT_FALSE(item->IsActive());
    EXPECT_EQ(item->IsSelected(), c.selectedAfterBlur) << std::hex << c.mode;
  }
}

TEST_F(Menus, ResetOnFocusUnlessSunken) {
  for (bool sunken : {false, true}) {
    Make({6, 6, 0, kMenuResetOnFocus});
    Hold();
    menu->SetFocusIndex(4);
    if (sunken) menu->Sink(true);
    menu->Focus(true);
    EXPECT_EQ(menu->GetFocusIndex(), sunken ? 4u : 0u);
  }
  EXPECT_TRUE(menu->IsStatic());
}

TEST_F(Menus, PositionalMovesGoToTheNearestItemOnScreen) {
  // Vertical grid: columns of three, 100 apart, rows 50 apart; items are 80 x 40.
  Make({6, 6, 3, kMenuPositional, 100, 50});
  Hold();
  EXPECT_EQ(ItemLayer(4)->GetAttribute(AttrX), 100);
  EXPECT_EQ(ItemLayer(4)->GetAttribute(AttrY), 50);
  struct Case {
    unsigned int from;
    ControlCommand command;
    bool moves;
    unsigned int focus;
  } cases[] = {{0, kCommandDown, true, 1},  {1, kCommandRight, true, 4}, {4, kCommandRight, false, 4},
               {4, kCommandLeft, true, 1},  {0, kCommandUp, false, 0},   {2, kCommandDown, false, 2},
               {5, kCommandUp, true, 4},    {2, kCommandRight, true, 5}, {3, kCommandLeft, true, 0}};
  for (const Case& c : cases) {
    menu->SetFocusIndex(c.from);
    EXPECT_EQ(menu->Command(c.command), c.moves) << c.from << " " << (c.command & 0xF);
    EXPECT_EQ(menu->GetFocusIndex(), c.focus) << c.from << " " << (c.command & 0xF);
  }
}

}  // namespace
}  // namespace controltest
