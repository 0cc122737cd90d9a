// Unions of plain children: how a command is handed to the children by command mode, which
// children are focused and active by focus mode, the timeline and which updates are acted on.
#include <gtest/gtest.h>

#include "navigation_fixture.h"
#include "pelo/union.h"

namespace controltest {
namespace {

class Unions : public NavigationTest {
 protected:
  // Children from letters ('p' plain, 's' static), each with a listener of its own.
  Union* Make(unsigned int options, const char* kinds = "ppp", IDataBinding* binding = nullptr) {
    made = static_cast<Union*>(peloCreateUnion(nullptr, 100, listener, binding, 0, 3, nullptr, nullptr,
                                               new PositionTimeline(&log, "T"), 3, 10, options));
    Fill(made, kinds, [this](unsigned int i) -> IControlListener* { return children[i]; });
    return made;
  }
  // The focused and active flags of each child: "FA", "-A", "--".
  std::string Flags() {
    std::string flags;
    for (IControl* c = made->GetFirstControl(); c; c = c->GetNextControl()) {
      if (!flags.empty()) flags += ' ';
      flags += c->IsFocused() ? 'F' : '-';
      flags += c->IsActive() ? 'A' : '-';
    }
    return flags;
  }
  PELOObjPtr<RecordingListener> children[3] = {new RecordingListener(&log), new RecordingListener(&log),
                                               new RecordingListener(&log)};
  Union* made = nullptr;
};

TEST_F(Unions, CommandModesHandTheCommandToTheChildren) {
  // The second child takes OK.
  struct Case {
    unsigned int options;
    bool handled;
    unsigned int focusIndex;
    Log offered;
  } cases[] = {
      // Command mode 4: in order until one takes it; focus mode 1 makes it current.
      {1 | 4, true, 1, {"OnCommand(1) 5", "OnCommand(2) 5"}},
      {0 | 4, true, 0, {"OnCommand(1) 5", "OnCommand(2) 5"}},
      // Command mode 2 (and 6): every child, whatever an earlier one answered.
      {2, true, 0, {"OnCommand(1) 5", "OnCommand(2) 5", "OnCommand(3) 5"}},
      {6, true, 0, {"OnCommand(1) 5", "OnCommand(2) 5", "OnCommand(3) 5"}},
      // Focus mode 3 keeps the focus index where it is.
      {3, true, 0, {"OnCommand(1) 5", "OnCommand(2) 5", "OnCommand(3) 5"}},
      // Command mode 0: no child sees it, the union's listener does.
      {0, false, 0, {"OnCommand(100) 5"}},
      {1, false, 0, {"OnCommand(100) 5"}},
  };
  for (const Case& c : cases) {
    Make(c.options);
    children[1]->handles_ = true;
    EXPECT_EQ(made->Command(kCommandOk), c.handled) << c.options;
    EXPECT_EQ(made->GetFocusIndex(), c.focusIndex) << c.options;
    Log offered;
    for (const std::string& line : Take())
      if (line.rfind("OnCommand", 0) == 0) offered.push_back(line);
    EXPECT_EQ(offered, c.offered) << c.options;
    children[1]->handles_ = false;
  }
}

TEST_F(Unions, ACommandNoChildTakesGoesToTheListener) {
  Make(1 | 4);
  EXPECT_FALSE(made->Command(kCommandOk));
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 5", "OnCommand(2) 5", "OnCommand(3) 5", "OnCommand(100) 5"}));
  // A static child that takes a command does not become current.
  Make(1 | 4, "sps");
  children[0]->handles_ = true;
  made->SetFocusIndex(1);
  EXPECT_TRUE(made->Command(kCommandOk));
  EXPECT_EQ(made->GetFocusIndex(), 1u);
  children[0]->handles_ = false;
}

TEST_F(Unions, FocusModesMarkTheChildren) {
  struct Case {
    unsigned int options;
    const char* kinds;
    const char* focused;  // after Focus(true) with focus index 1
  } cases[] = {
      {0, "ppp", "-- -- --"},
      {1, "ppp", "-A FA -A"},
      {3, "ppp", "-A FA -A"},
      {1, "psp", "-A -A -A"},
      {2, "ppp", "FA FA FA"},
      {2, "psp", "FA -A FA"},
  };
  for (const Case& c : cases) {
    Make(c.options, c.kinds);
    made->SetFocusIndex(1);
    made->Focus(true);
    EXPECT_EQ(Flags(), c.focused) << c.options << " " << c.kinds;
    EXPECT_EQ(made->IsEntered(), c.options != 0) << c.options;
    made->Focus(false);
    EXPECT_EQ(Flags(), "-- -- --") << c.options << " " << c.kinds;
  }
  // Not focused, a refresh clears what was set from outside.
  Make(1);
  made->GetControl(0)->SetState(kStateFocused | kStateActive, kStateFocused | kStateActive);
  made->Update(kUpdateAll, 0, 0);
  EXPECT_EQ(Flags(), "-- -- --");
}

TEST_F(Unions, TheTimelineFollowsTheFocusIndex) {
  // Offset 3, factor 10: index 2 is time 23.
  Make(0);
  made->SetFocusIndex(2);
  EXPECT_EQ(Take(), (Log{"T.JumpToTime(23)"}));
  made->Activate(true);
  EXPECT_EQ(Take(), (Log{"OnActivate(100)", "T.JumpToTime(23)"}));
}

TEST_F(Unions, WhichUpdatesAreActedOn) {
  data->values[{0, 3}] = 1;
  Make(1, "ppp", Bind());
  made->Focus(true);
  Take();
  struct Case {
    ControlUpdateMode mode;
    int item, field;
    bool acts;
  } cases[] = {{kUpdateData, 0, 3, true},  {kUpdateData, 1, 3, false}, {kUpdateData, 0, 4, false},
               {kUpdateCurrentItem, 5, 5, true}, {kUpdateStartField, 0, 0, true}, {kUpdateAll, 0, 0, true}};
  for (const Case& c : cases) {
    made->Update(c.mode, c.item, c.field);
    EXPECT_EQ(Take(), c.acts ? Log{"T.JumpToTime(13)"} : Log{}) << c.mode << " " << c.item << "," << c.field;
  }
  // Writing the field moves the current child through the binding.
  made->SetFocusIndex(2);
  EXPECT_EQ(Flags(), "-A -A FA");
  // An invisible union ignores every update.
  made->Show(false);
  data->values[{0, 3}] = 0;
  Take();
  for (const Case& c : cases) made->Update(c.mode, c.item, c.field);
  EXPECT_EQ(Take(), Log{});
  EXPECT_EQ(Flags(), "-A -A FA");
}

}  // namespace
}  // namespace controltest
