// Switches over the engine's data slot and binding: the key modes, clamping and wrapping at the
// field's limits, the timeline following the data and the scrolling texts of the layer.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/switch.h"
#include "recorders.h"
#include "value_recorders.h"

namespace controltest {
namespace {

// Fixture that puts a data set behind a slot and a binding and gives switches recording
// collaborators. The tests write a value straight into the data, send the switch a command or show
// it, and compare the one shared log, so the order of calls across listener, animation, data and
// timeline is checked too.
class Switches : public ::testing::Test {
 protected:
  void SetUp() override {
    slot = peloCreateDataSlot("slot");
    slot->SetDataSet(data);
    binding = peloCreateDataBinding("binding", slot);
  }
  IControl* Make(unsigned int options, int base = 0, int step = 1, IDataBinding* to = nullptr) {
    // A null `to` falls back to the fixture's binding, so an unbound switch cannot be made through
    // here.
    IControl* s = peloCreateSwitch(nullptr, 1, listener, to ? to : static_cast<IDataBinding*>(binding), 1, 2, new RecordingAnimation(&log, "A"),
                                   new JumpTimeline(&log, "T"), base, step, 0, 0, 0, 0, 0, options);
    held.emplace_back(s);
    return s;
  }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  // Writes the map directly, past the slot, so no data line is logged and only the switch's own
  // writes show up.
  void Set(int value) { data->values[std::make_pair(1, 2)] = value; }
  int Value() { return data->values[std::make_pair(1, 2)]; }

  // Declared first and so destroyed last: the recorders below hold a pointer to it.
  Log log;
  PELOObjPtr<RecordingListener> listener{new RecordingListener(&log)};
  PELOObjPtr<LimitedDataSet> data{new LimitedDataSet(&log)};
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  std::vector<PELOObjPtr<IControl>> held;
};

// One command on a switch holding `start` in the limits 0 to 2.
struct StepCase {
  // A value below 8 picks the keys the switch takes; adding 8 makes it wrap, so 1 | 8 is left and
  // right with wrapping.
  unsigned int options;
  int start;
  ControlCommand command;
  // A key of the mode counts as handled even when clamping leaves the value alone: right at 2
  // without wrapping returns true and stays at 2.
  bool handled;
  int after;
  // The play follows the key's direction, not the change in value: right from 2 wraps to 0 and
  // still plays 4011.
  const char* play;  // the play of a changed value, or null for none
};

TEST_F(Switches, KeyModesStepClampAndWrap) {
  const StepCase cases[] = {
      // left and right: clamped at the ends, wrapping with the wrap bit
      {1, 2, kCommandRight, true, 2, nullptr},
      {1, 2, kCommandLeft, true, 1, "A.Play(4012,16)"},
      {1, 0, kCommandLeft, true, 0, nullptr},
      {1 | 8, 2, kCommandRight, true, 0, "A.Play(4011,16)"},
      {1 | 8, 0, kCommandLeft, true, 2, "A.Play(4012,16)"},
      {1, 1, kCommandUp, false, 1, nullptr},
      {1, 1, kCommandOk, false, 1, nullptr},
      // up and down only
      {2, 1, kCommandLeft, false, 1, nullptr},
      {2, 1, kCommandRight, false, 1, nullptr},
      {2, 1, kCommandUp, true, 2, "A.Play(4011,16)"},
      {2, 1, kCommandDown, true, 0, "A.Play(4012,16)"},
      {2 | 8, 2, kCommandUp, true, 0, "A.Play(4011,16)"},
      // OK only, wrapping with or without the wrap bit
      {3, 2, kCommandOk, true, 0, "A.Play(4011,16)"},
      {3, 0, kCommandOk, true, 1, "A.Play(4011,16)"},
      {3, 1, kCommandLeft, false, 1, nullptr},
      {3, 1, kCommandRight, false, 1, nullptr},
      // every direction
      {4, 1, kCommandRight, true, 2, "A.Play(4011,16)"},
      {4, 1, kCommandUp, true, 2, "A.Play(4011,16)"},
      {4, 1, kCommandLeft, true, 0, "A.Play(4012,16)"},
      {4, 1, kCommandDown, true, 0, "A.Play(4012,16)"},
      {4, 2, kCommandUp, true, 2, nullptr},
      {4, 1, kCommandOk, false, 1, nullptr},
      // no keys
      {0, 1, kCommandRight, false, 1, nullptr},
      {5, 1, kCommandRight, false, 1, nullptr},
      {7 | 8, 1, kCommandOk, false, 1, nullptr},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE("options " + std::to_string(c.options) + " from " + std::to_string(c.start) + " command " +
                 std::to_string(c.command & 0xFF));
    Set(c.start);
    IControl* control = Make(c.options);
    Take();
    EXPECT_EQ(control->Command(c.command), c.handled);
    EXPECT_EQ(Value(), c.after);
    // The listener hears of every command first, including those the switch does not take. A
    // change then plays before the data is written. The switch is never shown here, so no timeline
    // jump is expected.
    Log expected{"OnCommand(1) " + std::to_string(c.command & 0xFF)};
    if (c.play) {
      expected.push_back(c.play);
      expected.push_back("data(1,2)=" + std::to_string(c.after));
    }
    EXPECT_EQ(Take(), expected);
    // Lets go of this case's switch before the next one is made on the same binding.
    held.clear();
  }
}

TEST_F(Switches, AValueOutsideTheLimitsStepsBackInside) {
  // Values past an end move to that end, not one further.
  Set(7);
  IControl* control = Make(1);
  EXPECT_TRUE(control->Command(kCommandRight));
  EXPECT_EQ(Value(), 2);
  Set(-4);
  EXPECT_TRUE(control->Command(kCommandLeft));
  EXPECT_EQ(Value(), 0);
}

TEST_F(Switches, TheEndsOfTheIntegerRangeNeverOverflow) {
  // With the limits at the ends of int, adding the step before comparing would overflow, which is
  // undefined for signed values.
  data->min = INT32_MIN;
  data->max = INT32_MAX;
  Set(INT32_MAX);
  IControl* control = Make(1);
  EXPECT_TRUE(control->Command(kCommandRight));
  EXPECT_EQ(Value(), INT32_MAX);
  Set(INT32_MIN);
  EXPECT_TRUE(control->Command(kCommandLeft));
  EXPECT_EQ(Value(), INT32_MIN);
}

TEST_F(Switches, AScriptThatHandlesTheCommandKeepsTheValue) {
  Set(1);
  IControl* control = Make(1);
  // The listener now claims the command: it still counts as handled, but there is no play and no
  // write.
  listener->handles_ = true;
  Take();
  EXPECT_TRUE(control->Command(kCommandRight));
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 4"}));
  EXPECT_EQ(Value(), 1);
}

TEST_F(Switches, AnUnboundSwitchTakesItsKeysAndWritesNothing) {
  // Created directly because Make would supply a binding. The animation and timeline are null as
  // well, and option 3 takes only OK.
  IControl* control = peloCreateSwitch(nullptr, 1, listener, nullptr, 1, 2, nullptr, nullptr, 0, 1, 0, 0, 0, 0, 0, 3);
  held.emplace_back(control);
  EXPECT_TRUE(control->Command(kCommandOk));
  EXPECT_FALSE(control->Command(kCommandLeft));
  // Looks at the map itself, since Value() would insert a zero entry by reading it.
  EXPECT_TRUE(data->values.empty());
}

TEST_F(Switches, TheTimelineFollowsTheData) {
  struct Case {
    // The time is (value - base) / step in integer division: (22 - 10) / 5 gives 2, and (4 - 10) /
    // 5 gives -1.
    int base, step, value, time;
  } const cases[] = {
      {10, 5, 22, 2},
      {10, 5, 9, 0},  // -1 / 5 truncates toward zero
      {10, 5, 4, -1},
      {0, 0, 2, 2},   // step 0 is taken as 1
      {0, -3, 2, 2},  // and so is a negative one
      {-10, 1, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("base " + std::to_string(c.base) + " step " + std::to_string(c.step) + " value " +
                 std::to_string(c.value));
    // Raised above the largest value in the table, 22.
    data->max = 100;
    Set(c.value);
    IControl* control = Make(1, c.base, c.step);
    Take();
    control->Show(true);
    EXPECT_EQ(Take(), (Log{"A.layer.Visible", "A.Play(4000,17)", "T.JumpToTime(" + std::to_string(c.time) + ")"}));
    held.clear();
  }
}

TEST_F(Switches, AStepMovesTheTimelineThroughTheSlot) {
  Set(0);
  IControl* control = Make(1);
  control->Show(true);
  Take();
  EXPECT_TRUE(control->Command(kCommandRight));
  // The timeline jumps only after the write, as the shown switch follows the changed data. Being
  // shown also makes the play end in 17, where the hidden switches above log 16.
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 4", "A.Play(4011,17)", "data(1,2)=1", "T.JumpToTime(1)"}));
}

TEST_F(Switches, ScrollingTextsAlwaysOrWhileFocused) {
  struct Case {
    // 0x20 scrolls while focused and 0x40 always; both together (0x61) scroll no more than
    // neither. Interval, speed and wait are set in every case.
    unsigned int options;
    Log made, focused, blurred;
  } const cases[] = {
      {0x21, {"L.interval(3,4)", "L.speed(5,-6)", "L.wait(7)"}, {"L.scroll on"}, {"L.scroll off"}},
      {0x41, {"L.scroll on", "L.interval(3,4)", "L.speed(5,-6)", "L.wait(7)"}, {}, {}},
      {0x01, {"L.interval(3,4)", "L.speed(5,-6)", "L.wait(7)"}, {}, {}},
      {0x61, {"L.interval(3,4)", "L.speed(5,-6)", "L.wait(7)"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("options " + std::to_string(c.options));
    IControl* control = peloCreateSwitch(nullptr, 1, nullptr, nullptr, 1, 2, new ScrollAnimation(&log), nullptr, 0, 1,
                                         3, 4, 5, -6, 7, c.options);
    held.emplace_back(control);
    // The layer's calls only.
    auto scrolls = [&] {
      Log only;
      // Take empties the whole log, so the lines filtered out here cannot turn up in the next
      // check.
      for (const std::string& line : Take())
        if (line.rfind("L.", 0) == 0) only.push_back(line);
      return only;
    };
    EXPECT_EQ(scrolls(), c.made);
    control->Focus(true);
    EXPECT_EQ(scrolls(), c.focused);
    control->Focus(false);
    EXPECT_EQ(scrolls(), c.blurred);
    held.clear();
  }
}

}  // namespace
}  // namespace controltest
