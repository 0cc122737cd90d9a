// Meters over the engine's data slot and binding: the timeline's position follows the value within
// the meter's range, the arrow keys of its orientation step the value within the field's limits.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/meter.h"
#include "recorders.h"
#include "value_recorders.h"

namespace controltest {
namespace {

// Runs each meter against item 1, field 2 of one data set, with the animation, timeline, listener
// and data set all writing to one shared log. A test sets the value, makes a meter, empties the
// log, then shows the meter or sends it a command. Comparing the whole log checks the order of
// effects as well as their presence. Values are written straight into the data set, so a meter has
// to read them when it is shown or commanded.
class Meters : public ::testing::Test {
 protected:
  void SetUp() override {
    data->max = 100;
    slot = peloCreateDataSlot("slot");
    slot->SetDataSet(data);
    binding = peloCreateDataBinding("binding", slot);
  }
  // The item and field passed here must match the pair that Set and Value use. With bound false
  // the meter gets no binding, though the data set still holds a value.
  IControl* Make(int step, unsigned int options, int stepField = 0, int minimum = 0, int maximum = 100,
                 bool bound = true) {
    IControl* m = peloCreateMeter(nullptr, 1, listener, bound ? static_cast<IDataBinding*>(binding) : nullptr, 1, 2,
                                  stepField, new RecordingAnimation(&log, "A"), new JumpTimeline(&log, "T"), minimum,
                                  maximum, step, options);
    held.emplace_back(m);
    return m;
  }
  // Swapping leaves the log empty, so each expectation covers only what happened since the
  // previous Take.
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  void Set(int value) { data->values[std::make_pair(1, 2)] = value; }
  int Value() { return data->values[std::make_pair(1, 2)]; }

  // Declared first so that it is destroyed last, after the recorders that hold its address.
  Log log;
  PELOObjPtr<RecordingListener> listener{new RecordingListener(&log)};
  PELOObjPtr<LimitedDataSet> data{new LimitedDataSet(&log)};
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  std::vector<PELOObjPtr<IControl>> held;
};

TEST_F(Meters, TheTimelineShowsTheValueClampedIntoTheMetersRange) {
  struct Case {
    int minimum, maximum, value;
    // The position is the clamped value minus the minimum, over maximum minus minimum: 0 in -50 to
    // 50 gives 50/100. The full int range gives 4294967295, which no int can hold. An empty or
    // reversed range gives no jump.
    const char* jump;  // null: the timeline stays
  } const cases[] = {
      {0, 100, 40, "T.JumpToPosition(40/100)"},
      {0, 100, 150, "T.JumpToPosition(100/100)"},
      {0, 100, -5, "T.JumpToPosition(0/100)"},
      {-50, 50, 0, "T.JumpToPosition(50/100)"},
      {INT32_MIN, INT32_MAX, INT32_MAX, "T.JumpToPosition(4294967295/4294967295)"},
      {7, 7, 7, nullptr},
      {10, 0, 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.minimum) + " to " + std::to_string(c.maximum) + " value " + std::to_string(c.value));
    Set(c.value);
    IControl* meter = Make(1, kMeterHorizontal, 0, c.minimum, c.maximum);
    Take();
    meter->Show(true);
    Log expected{"A.layer.Visible", "A.Play(4000,17)"};
    if (c.jump) expected.push_back(c.jump);
    EXPECT_EQ(Take(), expected);
    held.clear();
  }
}

// One command on a meter over a field with the limits 0 to 100.
struct KeyCase {
  int step;
  unsigned int options;
  int start;
  ControlCommand command;
  bool handled;
  int after;
  // Null when the value stays, in which case no data write is expected either.
  const char* play;
};

TEST_F(Meters, KeysOfTheOrientationStepTheValue) {
  // A step past a limit stops on it, so 98 + 5 gives 100. With option 4 it lands on the opposite
  // limit, 0 and not 3. The animation number follows the way the value moves, not the key: step -1
  // on the right key plays 4012.
  const KeyCase cases[] = {
      {5, 1, 98, kCommandRight, true, 100, "A.Play(4011,16)"},
      {5, 1 | 4, 98, kCommandRight, true, 0, "A.Play(4011,16)"},
      {5, 1, 100, kCommandRight, true, 100, nullptr},
      {5, 1, 3, kCommandLeft, true, 0, "A.Play(4012,16)"},
      {5, 1 | 4, 3, kCommandLeft, true, 100, "A.Play(4012,16)"},
      {-1, 1, 50, kCommandRight, true, 49, "A.Play(4012,16)"},
      {-1, 1, 50, kCommandLeft, true, 51, "A.Play(4011,16)"},
      {5, 1, 50, kCommandUp, false, 50, nullptr},
      {5, 2, 50, kCommandLeft, false, 50, nullptr},
      {5, 2, 50, kCommandRight, false, 50, nullptr},
      {5, 2, 50, kCommandUp, true, 55, "A.Play(4011,16)"},
      {5, 2, 50, kCommandDown, true, 45, "A.Play(4012,16)"},
      {5, 0, 50, kCommandRight, false, 50, nullptr},
      {5, 3, 50, kCommandUp, false, 50, nullptr},
      {5, 1, 50, kCommandOk, false, 50, nullptr},
      // step 0 without a step field: the key is taken, the value stays
      {0, 1, 50, kCommandRight, true, 50, nullptr},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step) + " options " + std::to_string(c.options) + " from " +
                 std::to_string(c.start) + " command " + std::to_string(c.command & 0xFF));
    Set(c.start);
    IControl* meter = Make(c.step, c.options);
    Take();
    EXPECT_EQ(meter->Command(c.command), c.handled);
    EXPECT_EQ(Value(), c.after);
    // The listener hears every command first, even one the meter then declines. These meters are
    // never shown, so no timeline jump is expected after the write.
    Log expected{"OnCommand(1) " + std::to_string(c.command & 0xFF)};
    if (c.play) {
      expected.push_back(c.play);
      expected.push_back("data(1,2)=" + std::to_string(c.after));
    }
    EXPECT_EQ(Take(), expected);
    held.clear();
  }
}

TEST_F(Meters, StepZeroReadsTheStepFieldAtEveryPress) {
  Set(10);
  data->values[std::make_pair(1, 3)] = 3;
  IControl* meter = Make(0, kMeterHorizontal, 3);
  meter->Show(true);
  Take();
  EXPECT_TRUE(meter->Command(kCommandRight));
  // The animation plays before the write, and the timeline jumps after it because this meter is
  // shown.
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 4", "A.Play(4011,17)", "data(1,2)=13", "T.JumpToPosition(13/100)"}));
  data->values[std::make_pair(1, 3)] = -4;  // a negative step from the field turns the keys round too
  EXPECT_TRUE(meter->Command(kCommandRight));
  EXPECT_EQ(Value(), 9);
}

TEST_F(Meters, AStepPastTheEndOfTheIntRangeLandsOnTheLimit) {
  data->min = INT32_MIN;
  data->max = INT32_MAX;
  // Adding 10 here would overflow an int, so the step has to be limited without computing that sum
  // as an int.
  Set(INT32_MAX - 1);
  IControl* meter = Make(10, kMeterHorizontal);
  EXPECT_TRUE(meter->Command(kCommandRight));
  EXPECT_EQ(Value(), INT32_MAX);
  Set(INT32_MIN + 1);
  EXPECT_TRUE(meter->Command(kCommandLeft));
  EXPECT_EQ(Value(), INT32_MIN);
}

TEST_F(Meters, AScriptOrNoBindingKeepsTheValue) {
  Set(50);
  IControl* unbound = Make(5, kMeterHorizontal, 0, 0, 100, false);
  unbound->Show(true);
  EXPECT_FALSE(unbound->Command(kCommandRight));
  for (const std::string& line : Take()) EXPECT_EQ(line.find("T."), std::string::npos) << line;
  IControl* meter = Make(5, kMeterHorizontal);
  Take();
  // Set only now because both meters share the listener. Once it handles the command, the meter
  // reports true but neither plays nor writes.
  listener->handles_ = true;
  EXPECT_TRUE(meter->Command(kCommandRight));
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 4"}));
  EXPECT_EQ(Value(), 50);
}

}  // namespace
}  // namespace controltest
