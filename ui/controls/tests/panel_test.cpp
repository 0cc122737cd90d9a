// Panels of plain children on engine layers: moving the focus in child order by the key pairs,
// the walk that ends after one round, a focus index past the last child, the item marks and
// selection modes, focus box children, focusing and the focus timeline.
#include <gtest/gtest.h>

#include "navigation_fixture.h"
#include "pelo/panel.h"

namespace controltest {
namespace {

// Children are made from letters: 'p' plain, 's' static (a scroll bar), 'd' disabled, 'f' a focus
// box.
class Panels : public NavigationTest {
 protected:
  // Each call makes a new panel with id 100, bound to item 0, field 0, and points the fixture's
  // panel at it. The 5 and 10 are the timeline's base and step, so focus index n belongs to time 5
  // + 10 * n.
  Panel* Make(const char* children, unsigned int flags, ITimeline* timeline = nullptr,
              IDataBinding* binding = nullptr) {
    panel = static_cast<Panel*>(peloCreatePanel(nullptr, 100, listener, binding, 0, 0, nullptr, nullptr, second,
                                                timeline, 5, 10, flags));
    Fill(panel, children);
    return panel;
  }
  // One layer per test, handed to each panel that Make creates, however many a loop makes.
  PELOObjPtr<ILayer> second{peloCreateLayer(nullptr)};
  Panel* panel = nullptr;
};

// The index is set directly, then one command is sent. A refused move must leave the stored index
// exactly as it was, even out of range: from 9, down answers false and the index still reads 9,
// while up counts from 3 and stores 2.
TEST_F(Panels, MovingTheFocusByTheKeyPairs) {
  struct Case {
    const char* children;
    unsigned int flags;
    unsigned int from;
    ControlCommand command;
    bool moves;
    unsigned int to;
  } cases[] = {
      {"pppp", kPanelUpDown, 1, kCommandDown, true, 2},
      {"pppp", kPanelUpDown, 2, kCommandDown, true, 3},
      {"pppp", kPanelUpDown, 3, kCommandDown, false, 3},
      {"pppp", kPanelUpDown | kPanelWrapForward, 3, kCommandDown, true, 0},
      {"pppp", kPanelUpDown, 0, kCommandUp, false, 0},
      {"pppp", kPanelUpDown | kPanelWrapBackward, 0, kCommandUp, true, 3},
      {"pppp", kPanelUpDown | kPanelWrapBackward, 3, kCommandDown, false, 3},
      // A focus index of 9 with four children counts as 3.
      {"pppp", kPanelUpDown, 9, kCommandDown, false, 9},
      {"pppp", kPanelUpDown, 9, kCommandUp, true, 2},
      {"pppp", kPanelUpDown | kPanelWrapForward, 9, kCommandDown, true, 0},
      {"pppp", kPanelLeftRight, 1, kCommandRight, true, 2},
      {"pppp", kPanelLeftRight, 1, kCommandLeft, true, 0},
      {"pppp", kPanelLeftRight, 1, kCommandDown, false, 1},
      {"pppp", kPanelOkBack, 1, kCommandOk, true, 2},
      {"pppp", kPanelOkBack, 1, kCommandBack, true, 0},
      {"pppp", kPanelOkBack, 1, kCommandLeft, false, 1},
      // Static children (focus boxes and scroll bars among them) are passed over; disabled ones
      // only with the option.
      {"pspp", kPanelUpDown, 0, kCommandDown, true, 2},
      {"fppp", kPanelUpDown | kPanelWrapBackward, 1, kCommandUp, true, 3},
      {"pdpp", kPanelUpDown, 0, kCommandDown, true, 1},
      {"pdpp", kPanelUpDown | kPanelSkipDisabled, 0, kCommandDown, true, 2},
      {"", kPanelUpDown | kPanelWrapForward, 0, kCommandDown, false, 0},
  };
  for (const Case& c : cases) {
    Make(c.children, c.flags);
    panel->SetFocusIndex(c.from);
    // Only the low four bits of the command go into the message, enough to tell the keys of a case
    // apart.
    const std::string what = std::string(c.children) + " flags " + std::to_string(c.flags) + " from " +
                             std::to_string(c.from) + " command " + std::to_string(c.command & 0xF);
    EXPECT_EQ(panel->Command(c.command), c.moves) << what;
    EXPECT_EQ(panel->GetFocusIndex(), c.to) << what;
  }
}

TEST_F(Panels, AWalkEndsAfterOneRoundWhenNoOtherChildQualifies) {
  // Three ways to have no other candidate: the rest static, the rest disabled under the skip
  // option, and no other child at all. With both wraps on, the walk could come back to child 0,
  // and that must not count as a move.
  for (const char* children : {"psss", "pddd", "p"}) {
    Make(children, kPanelUpDown | kPanelWrapForward | kPanelWrapBackward | kPanelSkipDisabled);
    // Down comes before up, which fixes the order of the two entries expected in the log below.
    for (ControlCommand command : {kCommandDown, kCommandUp}) {
      EXPECT_FALSE(panel->Command(command)) << children;
      EXPECT_EQ(panel->GetFocusIndex(), 0u) << children;
    }
    // The unmoved command reaches the listener.
    EXPECT_EQ(Take(), (Log{"OnCommand(100) 2", "OnCommand(100) 1"})) << children;
  }
}

TEST_F(Panels, AllChildrenAreShownTogetherAndTheFocusedOneMarked) {
  Make("pppp", kPanelUpDown | kPanelFocusable, new PositionTimeline(&log, "T"));
  // Visibility is checked before the panel takes the focus, so it does not depend on it.
  for (IControl* c = panel->GetFirstControl(); c; c = c->GetNextControl()) EXPECT_TRUE(c->IsVisible());
  panel->Focus(true);
  // A panel is entered whenever it is focused.
  EXPECT_TRUE(panel->IsEntered());
  // The focus starts at child 0, so one step down reaches child 1, and the timeline is expected at
  // 5 + 1 * 10 = 15.
  panel->Command(kCommandDown);
  // Base 5, step 10.
  EXPECT_EQ(Take().back(), "T.JumpToTime(15)");
  // While the panel has the focus all its children are active, but just the one at the focus index
  // is focused and selected.
  for (unsigned int i = 0; i < 4; i++) {
    EXPECT_TRUE(panel->GetControl(i)->IsActive()) << i;
    EXPECT_EQ(panel->GetControl(i)->IsFocused(), i == 1) << i;
    EXPECT_EQ(panel->GetControl(i)->IsSelected(), i == 1) << i;
  }
  // Losing the focus clears the active and focused marks and leaves the children on screen.
  // Selection is not checked here because it depends on the selection mode.
  panel->Focus(false);
  EXPECT_FALSE(panel->IsEntered());
  for (unsigned int i = 0; i < 4; i++) {
    EXPECT_FALSE(panel->GetControl(i)->IsActive()) << i;
    EXPECT_FALSE(panel->GetControl(i)->IsFocused()) << i;
    EXPECT_TRUE(panel->GetControl(i)->IsVisible()) << i;
  }
  EXPECT_FALSE(panel->IsStatic());
  Make("p", 0);
  EXPECT_TRUE(panel->IsStatic());
}

// The mode sits in the bits 0x100 and 0x200 of the flags. Modes 0 and 0x200 keep the selection
// after the blur, 0x100 drops it, and 0x300 never selects the focused child.
TEST_F(Panels, SelectionModes) {
  struct Case {
    unsigned int mode;
    bool selectedWhileFocused, selectedAfterBlur;
  } cases[] = {{0, true, true}, {0x100, true, false}, {0x200, true, true}, {0x300, false, false}};
  for (const Case& c : cases) {
    Make("ppp", kPanelUpDown | kPanelFocusable | c.mode);
    panel->Focus(true);
    panel->Command(kCommandDown);
    EXPECT_EQ(panel->GetControl(1)->IsSelected(), c.selectedWhileFocused) << c.mode;
    // Child 0 held the focus before the move, so this shows that no selection stays behind on the
    // child that was left.
    EXPECT_FALSE(panel->GetControl(0)->IsSelected()) << c.mode;
    panel->Focus(false);
    EXPECT_EQ(panel->GetControl(1)->IsSelected(), c.selectedAfterBlur) << c.mode;
  }
}

TEST_F(Panels, FocusBoxChildrenFollowThePanelsFocusAndGetNoItemMarks) {
  Make("pfpp", kPanelUpDown | kPanelFocusable);
  // The box sits between two plain children, so the step down from index 0 has to pass over it and
  // land on 2. Its focused mark follows the panel, not the focus index.
  IControl* box = panel->GetControl(1);
  panel->Focus(true);
  EXPECT_TRUE(box->IsFocused());
  EXPECT_FALSE(box->IsActive());
  panel->Command(kCommandDown);
  EXPECT_EQ(panel->GetFocusIndex(), 2u);
  EXPECT_TRUE(box->IsFocused());
  EXPECT_FALSE(box->IsSelected());
  panel->Focus(false);
  EXPECT_FALSE(box->IsFocused());
}

TEST_F(Panels, TakingTheFocusMovesOffAnUnfitChildOrResets) {
  struct Case {
    const char* children;
    unsigned int flags;
    bool sunken;
    unsigned int from, to;
  } cases[] = {
      {"spp", 0, false, 0, 1},
      {"pdp", kPanelSkipDisabled, false, 1, 2},
      {"pdp", 0, false, 1, 1},
      {"pppp", kPanelResetOnFocus, false, 3, 0},
      {"pppp", kPanelResetOnFocus, true, 3, 3},
      // Moving needs no key option.
      {"ssp", 0, false, 0, 2},
  };
  for (const Case& c : cases) {
    Make(c.children, c.flags | kPanelFocusable);
    // Setting the index directly can place it on a static or disabled child; the correction is
    // expected when the panel takes the focus. For "ssp" that means passing two children, from 0
    // to 2.
    panel->SetFocusIndex(c.from);
    // The panel must be sunken before it takes the focus, since that is when the reset is decided:
    // from index 3 it goes to 0 if not sunken and stays at 3 if sunken.
    if (c.sunken) panel->Sink(true);
    panel->Focus(true);
    EXPECT_EQ(panel->GetFocusIndex(), c.to) << c.children << " " << c.flags;
  }
}

TEST_F(Panels, ABoundPanelKeepsItsFocusInTheData) {
  // Written straight into the table, so the log holds no data entry for it. The value 2 then gives
  // the time 5 + 2 * 10 = 25.
  data->values[{0, 0}] = 2;
  Make("ppp", kPanelUpDown, new PositionTimeline(&log, "T"), Bind());
  // Base 5, step 10.
  panel->Update(kUpdateAll, 0, 0);
  EXPECT_EQ(Take(), (Log{"T.JumpToTime(25)"}));
  EXPECT_TRUE(panel->Command(kCommandUp));
  // The order matters: the listener is offered the key, the new index is written to the data, and
  // then the timeline moves to 5 + 1 * 10 = 15.
  EXPECT_EQ(Take(), (Log{"OnCommand(100) 1", "data(0,0)=1", "T.JumpToTime(15)"}));
  // A hidden panel must not touch its timeline, even on an update of everything.
  panel->Show(false);
  panel->Update(kUpdateAll, 0, 0);
  EXPECT_EQ(Take(), Log{});
}

}  // namespace
}  // namespace controltest
