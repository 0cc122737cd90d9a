// Entries of plain children on engine layers: the one shown child, the children's marks by focus
// and entering, the keys that enter and leave, the order in which a command is offered, the
// timeline and the bound value.
#include <gtest/gtest.h>

#include "navigation_fixture.h"
#include "pelo/entry.h"

namespace controltest {
namespace {

constexpr unsigned int kMarks = kStateHighlighted | kStateActive | kStateFocused;

class Entries : public NavigationTest {
 protected:
  // Three plain children that tell the listener, as the entry does.
  Entry* Make(unsigned int options, IDataBinding* binding = nullptr) {
    entry = static_cast<Entry*>(peloCreateEntry(nullptr, 100, listener, binding, 0, 1, nullptr, childLayer,
                                                new PositionTimeline(&log, "T"), 100, 50, options));
    Fill(entry, "ppp", [this](unsigned int) -> IControlListener* { return listener; });
    return entry;
  }
  std::string Shown() { return NavigationTest::Shown(entry); }
  unsigned int Marks(unsigned int i) { return static_cast<Control*>(entry->GetControl(i))->GetState() & kMarks; }
  PELOObjPtr<ILayer> childLayer{peloCreateLayer(nullptr)};
  Entry* entry = nullptr;
};

TEST_F(Entries, ShowsTheChildAtTheFocusIndexAlone) {
  Make(0);
  EXPECT_EQ(Shown(), "x..");
  EXPECT_EQ(entry->GetControl(0)->GetLayer()->GetLayer(), childLayer);
  entry->SetFocusIndex(2);
  EXPECT_EQ(Shown(), "..x");
  EXPECT_EQ(entry->GetControl(0)->GetLayer()->GetLayer(), nullptr);
  EXPECT_EQ(entry->GetControl(2)->GetLayer()->GetLayer(), childLayer);
  // Base 100, step 50: index 2 is time 200.
  EXPECT_EQ(Take(), (Log{"T.JumpToTime(200)"}));
  entry->UnInstall(true);
  EXPECT_EQ(Shown(), "...");
  entry->Install(form);
  EXPECT_EQ(Shown(), "..x");
  // Past the last child nothing is shown.
  entry->SetFocusIndex(3);
  EXPECT_EQ(Shown(), "...");
}

TEST_F(Entries, TheChildrensMarksFollowFocusAndEntering) {
  struct Case {
    bool focused, entered;
    unsigned int shown, other;
  } cases[] = {
      {false, false, 0, 0},
      {true, false, 0x80, 0x80},
      {true, true, 0xA2, 0xA0},
  };
  for (const Case& c : cases) {
    Make(0);
    entry->SetFocusIndex(1);
    if (c.focused) entry->Focus(true);
    if (c.entered) entry->Enter(true);
    EXPECT_EQ(Marks(1), c.shown) << c.focused << c.entered;
    EXPECT_EQ(Marks(0), c.other) << c.focused << c.entered;
    EXPECT_EQ(Marks(2), c.other) << c.focused << c.entered;
  }
}

TEST_F(Entries, LosingTheFocusLeavesAndClearsTheMarks) {
  Make(0);
  entry->Focus(true);
  entry->Enter(true);
  Take();
  entry->Focus(false);
  EXPECT_FALSE(entry->IsEntered());
  const Log told = Take();
  EXPECT_NE(std::find(told.begin(), told.end(), "OnLeave(100)"), told.end());
  for (unsigned int i = 0; i < 3; i++) EXPECT_EQ(Marks(i), 0u) << i;
}

TEST_F(Entries, KeysEnterAndLeaveAsTheOptionsSay) {
  struct Case {
    unsigned int options;
    bool enteredBefore;
    ControlCommand command;
    bool handled, enteredAfter;
  } cases[] = {
      {kEntryOkBack, false, kCommandOk, true, true},
      {kEntryOkBack, true, kCommandBack, true, false},
      {kEntryOkBack, false, kCommandBack, false, false},
      {kEntryOkBack, true, kCommandOk, false, true},
      {kEntryOkBack, false, kCommandRight, false, false},
      {kEntryOkBack, true, kCommandLeft, false, true},
      {kEntryRightLeft, false, kCommandRight, true, true},
      {kEntryRightLeft, true, kCommandLeft, true, false},
      {kEntryDownUp, false, kCommandDown, true, true},
      {kEntryDownUp, true, kCommandUp, true, false},
      {kEntryDownUp, false, kCommandUp, false, false},
      {kEntryDownUp | kEntryOkBack, false, kCommandOk, true, true},
      {0, false, kCommandOk, false, false},
  };
  for (const Case& c : cases) {
    Make(c.options);
    entry->Focus(true);
    if (c.enteredBefore) entry->Enter(true);
    EXPECT_EQ(entry->Command(c.command), c.handled) << c.options << " " << (c.command & 0xF);
    EXPECT_EQ(entry->IsEntered(), c.enteredAfter) << c.options << " " << (c.command & 0xF);
  }
}

TEST_F(Entries, ACommandIsOfferedOnceBeforeTheOptions) {
  // Entered: the shown child, then the entry's listener, then leaving.
  Make(kEntryOkBack);
  entry->SetFocusIndex(1);
  entry->Focus(true);
  entry->Enter(true);
  Take();
  EXPECT_TRUE(entry->Command(kCommandBack));
  const Log entered = Take();
  ASSERT_GE(entered.size(), 3u);
  EXPECT_EQ(Log(entered.begin(), entered.begin() + 3), (Log{"OnCommand(2) 6", "OnCommand(100) 6", "OnLeave(100)"}));
  // Not entered: the listener only; the children do not see it.
  EXPECT_TRUE(entry->Command(kCommandOk));
  const Log left = Take();
  ASSERT_GE(left.size(), 2u);
  EXPECT_EQ(Log(left.begin(), left.begin() + 2), (Log{"OnCommand(100) 5", "OnEnter(100)"}));
  // A listener that takes the key leaves the entry as it is.
  listener->handles_ = true;
  EXPECT_TRUE(entry->Command(kCommandBack));
  EXPECT_TRUE(entry->IsEntered());
  listener->handles_ = false;
}

TEST_F(Entries, ABoundEntryShowsTheChildItsValueSelects) {
  data->values[{0, 1}] = 1;
  Make(0, Bind());
  EXPECT_EQ(Shown(), ".x.");
  struct Case {
    int value;
    ControlUpdateMode mode;
    int item, field;
    const char* shown;
  } cases[] = {
      {5, kUpdateData, 0, 1, "..."},  // past the children: none shown
      {2, kUpdateData, 0, 2, "..."},  // another field: untouched
      {2, kUpdateData, 0, 1, "..x"},
      {0, kUpdateCurrentItem, 7, 7, "x.."},  // other modes refresh whatever the item
  };
  for (const Case& c : cases) {
    data->values[{0, 1}] = c.value;
    entry->Update(c.mode, c.item, c.field);
    EXPECT_EQ(Shown(), c.shown) << c.value << " mode " << c.mode;
  }
  // Invisible, it ignores updates.
  entry->Show(false);
  Take();
  entry->Update(kUpdateAll, 0, 0);
  EXPECT_EQ(Take(), Log{});
}

}  // namespace
}  // namespace controltest
