// Lists of plain rows on real engine layers over the engine's data slot and binding: moves in
// lines and grids, the window that follows the current item, single-step slides on the scroll
// timeline, rows taken off outside the data, skipping disabled rows and the linked scroll bar.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/list.h"
#include "pelo/menu.h"
#include "recorders.h"
#include "value_recorders.h"

namespace controltest {
namespace {

struct Shape {
  unsigned int rows;
  unsigned int page;
  unsigned int line;
  unsigned int flags;
  int offset = 0;
};

// A row that counts how often a walk asks whether it is enabled.
class CountingRow : public Control {
 public:
  explicit CountingRow(unsigned int id) : Control(nullptr, ControlClassButton, id, nullptr, nullptr, 0, 0, nullptr) {}
  bool IsEnabled() override {
    asked++;
    return Control::IsEnabled();
  }
  int asked = 0;
};

constexpr short kPitch = 20;

class Lists : public ::testing::Test {
 protected:
  void SetUp() override {
    slot = peloCreateDataSlot("slot");
    slot->SetDataSet(data);
    data->items = 10;
  }
  List* Make(const Shape& shape, ITimeline* scroll = nullptr, ITimeline* focus = nullptr) {
    held = nullptr;
    binding = peloCreateDataBinding("binding", slot);
    const bool horizontal = shape.flags & kListHorizontal;
    const bool grid = shape.line != 0;
    list = static_cast<List*>(peloCreateList(nullptr, 100, nullptr, binding, shape.offset,
                                             new RecordingAnimation(&log, "A"), nullptr, 0,
                                             horizontal || grid ? kPitch : 0, 0, horizontal && !grid ? 0 : kPitch,
                                             focus, 1000, 10, scroll, shape.page, shape.line, shape.flags));
    held = list;
    for (unsigned int i = 0; i < shape.rows; i++) {
      IControl* row = new CountingRow(i);
      row->SetSize(80, 16);
      list->AddControl(row);
    }
    list->Install(form);
    log.clear();
    return list;
  }
  // The current and start items, as the binding holds them.
  void Place(int current, int start) {
    binding->SetStartItem(start);
    binding->SetCurrentItem(current);
    log.clear();
  }
  int Current() { return binding->GetCurrentItem(); }
  int Start() { return binding->GetStartItem(); }
  CountingRow* Row(unsigned int k) { return static_cast<CountingRow*>(list->GetControl(k)); }
  int RowY(unsigned int k) { return Row(k)->GetLayer()->GetAttribute(AttrY); }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }

  Log log;
  PELOObjPtr<LimitedDataSet> data{new LimitedDataSet(&log)};
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  PELOObjPtr<ILayer> form{peloCreateLayer(nullptr)};
  PELOObjPtr<IControl> held;
  List* list = nullptr;
};

TEST_F(Lists, OneStepScrollsSlideTheRowsAndAskForTheirPlay) {
  // A single line of 4 rows over 10 items. Each move first re-marks the rows under the old window
  // (the current item moved: the window does not change, the scroll timeline rests at 0), then
  // moves the window by one: the rows are laid one position behind and slide into place.
  struct Case {
    unsigned int flags;
    int current, start;
    ControlCommand command;
    int newCurrent, newStart;
    bool timeline;
    Log log;
    int row0;  // where row 0 is laid
  } cases[] = {
      {0, 3, 0, kCommandDown, 4, 1, true,
       {"A.Play(4011,17)", "S.JumpTo(0,1)", "S.JumpTo(0,1)", "S.PlayTo(1,1)", "A.Play(4014,17)"}, kPitch},
      {0, 3, 0, kCommandDown, 4, 1, false, {"A.Play(4011,17)", "A.Play(4014,17)"}, 0},
      {0, 1, 1, kCommandUp, 0, 0, true,
       {"A.Play(4012,17)", "S.JumpTo(0,1)", "S.JumpTo(1,1)", "S.PlayTo(0,1)", "A.Play(4013,17)"}, 0},
      {kListHorizontal, 3, 0, kCommandRight, 4, 1, false, {"A.Play(4011,17)", "A.Play(4016,17)"}, 0},
      {kListHorizontal, 1, 1, kCommandLeft, 0, 0, false, {"A.Play(4012,17)", "A.Play(4015,17)"}, 0},
  };
  for (const Case& c : cases) {
    Make({4, 4, 0, c.flags}, c.timeline ? new PositionTimeline(&log, "S") : nullptr);
    Place(c.current, c.start);
    EXPECT_TRUE(list->Command(c.command));
    EXPECT_EQ(Current(), c.newCurrent);
    EXPECT_EQ(Start(), c.newStart);
    EXPECT_EQ(Take(), c.log) << std::hex << c.flags << " " << (c.command & 0xF);
    const AttrIndex along = (c.flags & kListHorizontal) ? AttrX : AttrY;
    EXPECT_EQ(Row(0)->GetLayer()->GetAttribute(along), c.row0);
    EXPECT_EQ(Row(3)->GetLayer()->GetAttribute(along), c.row0 + 3 * kPitch);
  }
}

TEST_F(Lists, AtTheLastItemDownStopsOrWrapsAsAJump) {
  struct Case {
    unsigned int flags;
    bool moves;
    int current, start;
  } cases[] = {{0, false, 9, 6}, {kListWrapForward, true, 0, 0}};
  for (const Case& c : cases) {
    Make({4, 4, 0, c.flags}, new PositionTimeline(&log, "S"));
    Place(9, 6);
    EXPECT_EQ(list->Command(kCommandDown), c.moves);
    EXPECT_EQ(Current(), c.current);
    EXPECT_EQ(Start(), c.start);
    const Log taken = Take();
    // The wrap is a jump: the timeline is put back to rest, nothing slides, no scroll play.
    for (const std::string& entry : taken) {
      EXPECT_EQ(entry.find("PlayTo"), std::string::npos) << entry;
      EXPECT_EQ(entry.find("4014"), std::string::npos) << entry;
    }
    EXPECT_EQ(RowY(0), 0);
  }
  // Up at item 0 with wrap backward goes to the last item.
  Make({4, 4, 0, kListWrapBackward});
  EXPECT_TRUE(list->Command(kCommandUp));
  EXPECT_EQ(Current(), 9);
  EXPECT_EQ(Start(), 6);
}

TEST_F(Lists, OpenEndedListsGoPastTheLastItemAndKeepTheirRows) {
  for (bool openEnded : {false, true}) {
    Make({4, 4, 0, openEnded ? kListOpenEnded : 0u});
    Place(9, 6);
    EXPECT_EQ(list->Command(kCommandDown), openEnded);
    if (!openEnded) continue;
    EXPECT_EQ(Current(), 10);
    EXPECT_EQ(Start(), 7);
    // Row 3 (item 10) lies beyond the data and is still shown.
    for (unsigned int k = 0; k < 4; k++) EXPECT_TRUE(Row(k)->IsVisible()) << k;
    EXPECT_TRUE(list->Command(kCommandDown));
    EXPECT_EQ(Current(), 11);
  }
}

TEST_F(Lists, EmptyDataSetsAnswerNoMoveAndShowNoRow) {
  data->items = 0;
  Make({4, 4, 0, 0});
  EXPECT_FALSE(list->Command(kCommandDown));
  EXPECT_FALSE(list->Command(kCommandUp));
  for (unsigned int k = 0; k < 4; k++) EXPECT_FALSE(Row(k)->IsVisible()) << k;
  EXPECT_EQ(list->GetFocusedControl(), Row(0));
}

TEST_F(Lists, GridOfEightInLinesOfThree) {
  // A vertical grid fills column by column: up and down walk the items, left and right the lines.
  // Lines: 0-2, 3-5, 6-7.
  struct Case {
    unsigned int flags;
    int from;
    ControlCommand command;
    bool moves;
    int to;
  } cases[] = {
      {0, 4, kCommandRight, true, 7},
      {0, 5, kCommandRight, true, 7},  // the short last line has no item 8
      {0, 6, kCommandRight, false, 6},
      {kListWrapForward, 7, kCommandRight, true, 1},
      {kListWrapBackward, 2, kCommandLeft, true, 7},  // 2 + 6 would be past the last item
      {kListWrapBackward, 1, kCommandLeft, true, 7},
      {0, 1, kCommandLeft, false, 1},
      {0, 4, kCommandLeft, true, 1},
      {0, 2, kCommandDown, false, 2},
      {kListLineEndWrap, 2, kCommandDown, true, 0},
      {kListLineEndContinue, 2, kCommandDown, true, 3},
      {kListLineEndWrap, 3, kCommandUp, true, 5},
      {kListLineEndWrap, 6, kCommandUp, true, 7},  // the line's end is past the last item
      {kListLineEndContinue, 3, kCommandUp, true, 2},
      {0, 7, kCommandDown, false, 7},              // the last item ends its line
      {kListLineEndWrap, 7, kCommandDown, true, 6},
      // A horizontal grid swaps the axes.
      {kListHorizontal, 4, kCommandDown, true, 7},
      {kListHorizontal, 4, kCommandRight, true, 5},
  };
  data->items = 8;
  for (const Case& c : cases) {
    Make({9, 9, 3, c.flags});
    Place(c.from, 0);
    EXPECT_EQ(list->Command(c.command), c.moves) << std::hex << c.flags << " from " << std::dec << c.from;
    EXPECT_EQ(Current(), c.to) << std::hex << c.flags << " from " << std::dec << c.from;
  }
  // All items in the first line: the line moves are handled without moving.
  data->items = 2;
  Make({9, 9, 3, 0});
  EXPECT_TRUE(list->Command(kCommandRight));
  EXPECT_TRUE(list->Command(kCommandLeft));
  EXPECT_EQ(Current(), 0);
}

TEST_F(Lists, GridLayoutAndWindow) {
  // Vertical grid, lines of 3, a window of 6 (two columns).
  data->items = 20;
  Make({6, 6, 3, 0});
  EXPECT_EQ(Row(4)->GetLayer()->GetAttribute(AttrX), kPitch);
  EXPECT_EQ(RowY(4), kPitch);
  // Down to item 6 puts its line last in the window; back to 1 puts its line first.
  struct Case {
    int to, start;
  } cases[] = {{6, 3}, {8, 3}, {11, 6}, {4, 3}, {1, 0}};
  for (const Case& c : cases) {
    binding->SetCurrentItem(c.to);
    list->EnsureVisible(static_cast<unsigned int>(c.to));
    EXPECT_EQ(Start(), c.start) << c.to;
  }
}

TEST_F(Lists, FirstRowOffsetShowsTheItemBeforeTheStart) {
  Make({5, 4, 0, 0, -1});
  // Start 0: row 0 would show item -1 and is off the screen; row 1 shows item 0.
  EXPECT_FALSE(Row(0)->IsVisible());
  EXPECT_TRUE(Row(1)->IsVisible());
  EXPECT_EQ(list->GetFocusedControl(), Row(1));
  // Row 0 asked for at start 0 stands for item -1: the current item becomes 0.
  Place(3, 0);
  EXPECT_TRUE(list->FocusControl(Row(0)));
  EXPECT_EQ(Current(), 0);
  Place(3, 2);
  EXPECT_TRUE(Row(0)->IsVisible());
  EXPECT_EQ(list->GetFocusedControl(), Row(2));
  EXPECT_TRUE(list->FocusControl(Row(4)));
  EXPECT_EQ(Current(), 5);
  PELOObjPtr<IControl> stranger(new Control(nullptr, ControlClassButton, 9, nullptr, nullptr, 0, 0, nullptr));
  EXPECT_FALSE(list->FocusControl(stranger));
  EXPECT_EQ(Current(), 5);
}

TEST_F(Lists, PagingMovesTheWindowByWholePages) {
  Make({5, 5, 0, kListPaging});
  struct Case {
    ControlCommand command;
    int current, start;
  } cases[] = {{kCommandDown, 1, 0}, {kCommandDown, 2, 0}, {kCommandDown, 3, 0}, {kCommandDown, 4, 0},
               {kCommandDown, 5, 5}, {kCommandDown, 6, 5}, {kCommandDown, 7, 5}, {kCommandUp, 6, 5},
               {kCommandUp, 5, 5},   {kCommandUp, 4, 0}};
  for (const Case& c : cases) {
    EXPECT_TRUE(list->Command(c.command));
    EXPECT_EQ(Current(), c.current);
    EXPECT_EQ(Start(), c.start) << c.current;
  }
}

TEST_F(Lists, AShrinkingDataSetTakesRowsOffButKeepsTheCurrentItem) {
  struct Case {
    unsigned int flags;
    ControlCommand command;
    bool moves;
    int current;
  } cases[] = {{0, kCommandDown, false, 8}, {kListWrapForward, kCommandDown, true, 0}, {0, kCommandUp, true, 7}};
  for (const Case& c : cases) {
    data->items = 10;
    Make({4, 4, 0, c.flags});
    Place(8, 5);
    data->items = 6;
    slot->Update();
    EXPECT_EQ(Current(), 8);  // not clamped
    EXPECT_TRUE(Row(0)->IsVisible());
    for (unsigned int k = 1; k < 4; k++) EXPECT_FALSE(Row(k)->IsVisible()) << k;  // items 6, 7, 8
    EXPECT_EQ(list->Command(c.command), c.moves);
    EXPECT_EQ(Current(), c.current);
  }
}

TEST_F(Lists, SkipDisabledLandsOnEnabledRows) {
  // Rows 1 and 2 disabled (items 1, 2, 5, 6, 9 in a window of 4 rows over 10 items).
  struct Case {
    int from;
    ControlCommand command;
    bool moves;
    int to;
  } cases[] = {{0, kCommandDown, true, 3}, {3, kCommandUp, true, 0}, {3, kCommandDown, true, 4},
               {4, kCommandDown, true, 7}, {7, kCommandUp, true, 4}};
  for (const Case& c : cases) {
    Make({4, 4, 0, kListSkipDisabled});
    Row(1)->Enable(false);
    Row(2)->Enable(false);
    Place(c.from, 0);
    EXPECT_EQ(list->Command(c.command), c.moves) << c.from;
    EXPECT_EQ(Current(), c.to) << c.from;
  }
  // Without the option disabled rows take the current item.
  Make({4, 4, 0, 0});
  Row(1)->Enable(false);
  EXPECT_TRUE(list->Command(kCommandDown));
  EXPECT_EQ(Current(), 1);
}

TEST_F(Lists, SkipWalksLookAtEachRowOnceAtMost) {
  // Every row disabled over many items: a walk asks each row once and ends next to where it began.
  data->items = 10000;
  Make({4, 4, 0, kListSkipDisabled});
  for (unsigned int k = 0; k < 4; k++) Row(k)->Enable(false);
  for (unsigned int k = 0; k < 4; k++) Row(k)->asked = 0;
  EXPECT_TRUE(list->Command(kCommandDown));
  EXPECT_EQ(Current(), 0);
  int asked = 0;
  for (unsigned int k = 0; k < 4; k++) asked += Row(k)->asked;
  EXPECT_LE(asked, 4);
  // Up from item 5000 walks back at most one round too.
  Place(5000, 4997);
  for (unsigned int k = 0; k < 4; k++) Row(k)->asked = 0;
  EXPECT_TRUE(list->Command(kCommandUp));
  EXPECT_EQ(Current(), 5000);
  asked = 0;
  for (unsigned int k = 0; k < 4; k++) asked += Row(k)->asked;
  EXPECT_LE(asked, 4);
  // Wrapping back to the last item with nothing enabled stays inside the data.
  Make({4, 4, 0, kListSkipDisabled | kListWrapBackward});
  for (unsigned int k = 0; k < 4; k++) Row(k)->Enable(false);
  Place(0, 0);
  list->Command(kCommandUp);
  EXPECT_EQ(Current(), 9999);
}

TEST_F(Lists, ItemsWithoutARowCountAsDisabled) {
  // Two rows for a page of 4: items 2 and 3 of each page have no row to show them.
  Make({2, 4, 0, kListSkipDisabled | kListPaging});
  EXPECT_EQ(list->GetControlByIndex(2), nullptr);
  EXPECT_EQ(list->GetControlByIndex(5), Row(1));
  Place(1, 0);
  EXPECT_TRUE(list->Command(kCommandDown));
  EXPECT_EQ(Current(), 4);
  EXPECT_EQ(Start(), 4);
  EXPECT_TRUE(list->Command(kCommandUp));  // 3 and 2 have no row
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Start(), 0);
}

TEST_F(Lists, SkipDisabledCorrectsTheCurrentItemOnInstallAndFocus) {
  // Installed on an empty data set, the correction finds nothing and stays on item 0.
  data->items = 0;
  Make({4, 4, 0, kListSkipDisabled});
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(Start(), 0);
  // Reset on focus goes to item 0 and then on past the disabled row 0.
  data->items = 10;
  Make({4, 4, 0, kListSkipDisabled | kListResetOnFocus | kListFocusable});
  Row(0)->Enable(false);
  Place(6, 3);
  list->Focus(true);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Start(), 1);
  EXPECT_TRUE(list->IsEntered());
  EXPECT_FALSE(list->IsStatic());
  // A sunken list keeps its item.
  list->Focus(false);
  Place(6, 3);
  list->Sink(true);
  list->Focus(true);
  EXPECT_EQ(Current(), 6);
}

TEST_F(Lists, APageSizeOfNoneShowsOneItem) {
  for (unsigned int flags : {0u, kListPaging}) {
    Make({1, 0, 0, flags});
    EXPECT_EQ(list->GetPageSize(), 1u);
    struct Case {
      ControlCommand command;
      int current, start;
    } cases[] = {{kCommandDown, 1, 1}, {kCommandDown, 2, 2}, {kCommandUp, 1, 1}};
    for (const Case& c : cases) {
      EXPECT_TRUE(list->Command(c.command));
      EXPECT_EQ(Current(), c.current);
      EXPECT_EQ(Start(), c.start) << std::hex << flags;
    }
  }
}

TEST_F(Lists, RowsAreMarkedByTheSelectionMode) {
  struct Case {
    unsigned int mode;
    bool selectedWhileFocused, selectedAfterBlur;
  } cases[] = {{0, true, true}, {kListSelectWhileFocused, true, false}, {kListSelectFollowsWhileFocused, true, true},
               {kListSelectNever, false, false}};
  for (const Case& c : cases) {
    Make({4, 4, 0, c.mode | kListFocusable});
    list->Focus(true);
    list->Command(kCommandDown);
    EXPECT_TRUE(Row(1)->IsFocused());
    EXPECT_TRUE(Row(1)->IsActive());
    EXPECT_TRUE(Row(0)->IsActive());
    EXPECT_FALSE(Row(0)->IsFocused());
    EXPECT_EQ(Row(1)->IsSelected(), c.selectedWhileFocused) << std::hex << c.mode;
    EXPECT_FALSE(Row(0)->IsSelected());
    list->Focus(false);
    EXPECT_FALSE(Row(1)->IsFocused());
    EXPECT_FALSE(Row(1)->IsActive());
    EXPECT_EQ(Row(1)->IsSelected(), c.selectedAfterBlur) << std::hex << c.mode;
  }
}

TEST_F(Lists, TheFocusTimelineAndTheScrollBarFollowTheBinding) {
  Make({4, 4, 0, 0}, nullptr, new PositionTimeline(&log, "F"));
  PELOObjPtr<IControl> bar(peloCreateScrollBar(nullptr, 7, nullptr, nullptr, 0, 0, nullptr,
                                               new PositionTimeline(&log, "pos"), new PositionTimeline(&log, "size"),
                                               0));
  list->Link(kLinkScrollBar, bar);
  list->Link(kLinkFocusBox, bar);  // not a focus box: ignored
  Place(3, 0);
  EXPECT_TRUE(list->Command(kCommandDown));
  // The move re-marks the rows under the old window, then moves the window: the thumb follows.
  EXPECT_EQ(Take(), (Log{"A.Play(4011,17)", "F.PlayToTime(1040)", "pos.JumpTo(0,9)", "size.JumpTo(3,9)",
                         "F.PlayToTime(1040)", "A.Play(4014,17)", "pos.JumpTo(1,9)", "size.JumpTo(3,9)",
                         "pos.JumpTo(1,9)", "size.JumpTo(3,9)"}));
}

TEST_F(Lists, AnUnboundListAnswersNoMoveAfterItsPlay) {
  PELOObjPtr<IControl> made(peloCreateList(nullptr, 1, nullptr, nullptr, 0, new RecordingAnimation(&log, "A"),
                                           nullptr, 0, 0, 0, kPitch, nullptr, 0, 0, nullptr, 4, 0, 0));
  auto* unbound = static_cast<List*>(static_cast<IControl*>(made));
  IControl* row = new Control(nullptr, ControlClassButton, 2, nullptr, nullptr, 0, 0, nullptr);
  unbound->AddControl(row);
  unbound->Install(form);
  log.clear();
  EXPECT_FALSE(unbound->Command(kCommandDown));
  EXPECT_EQ(Take(), Log{"A.Play(4011,17)"});
  EXPECT_EQ(unbound->GetFocusedControl(), nullptr);
  EXPECT_EQ(unbound->GetControlByIndex(0), nullptr);
  EXPECT_EQ(unbound->GetNextVisibleControl(3), 3);
  EXPECT_FALSE(unbound->FocusControl(row));
  EXPECT_EQ(unbound->GetClassID(), static_cast<unsigned int>(ControlClassList));
}

TEST_F(Lists, CommandsGoToTheFocusedRowFirst) {
  Make({4, 4, 0, 0});
  Place(2, 0);
  // The row of the current item has the command first; what it leaves, the list moves on.
  PELOObjPtr<RecordingListener> rowListener(new RecordingListener(&log));
  IControl* row = new Control(nullptr, ControlClassButton, 42, rowListener, nullptr, 0, 0, nullptr);
  list->RemoveControl(Row(2));
  list->AddControl(row);  // now the fourth row: item 3
  binding->SetCurrentItem(3);
  log.clear();
  rowListener->handles_ = true;
  EXPECT_TRUE(list->Command(kCommandDown));
  EXPECT_EQ(Take(), Log{"OnCommand(42) 2"});
  EXPECT_EQ(Current(), 3);
  rowListener->handles_ = false;
  EXPECT_TRUE(list->Command(kCommandDown));
  EXPECT_EQ(Current(), 4);
}

}  // namespace
}  // namespace controltest
