// Read controls over the engine's data slot and binding: the timeline at the time or position of
// the value, the scrolling texts and whether the control takes the focus.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/read.h"
#include "recorders.h"
#include "value_recorders.h"

namespace controltest {
namespace {

// All controls here read item 1, field 2 through one binding. Tests change the data set and then
// either show the control or report the change through the slot.
class Reads : public ::testing::Test {
 protected:
  void SetUp() override {
    slot = peloCreateDataSlot("slot");
    slot->SetDataSet(data);
    binding = peloCreateDataBinding("binding", slot);
  }
  // The trailing numbers 3, 4, 5, -6 and 7 are the scroll settings: interval (3,4), speed (5,-6)
  // and wait 7, as the scrolling test finds them in the log.
  IControl* Make(int base, int divisor, int maximum, unsigned int options, IAnimation* animation = nullptr) {
    IControl* read = peloCreateRead(nullptr, 1, listener, binding, 1, 2,
                                    animation ? animation : new RecordingAnimation(&log, "A"),
                                    new JumpTimeline(&log, "T"), base, divisor, maximum, 3, 4, 5, -6, 7, options);
    held.emplace_back(read);
    return read;
  }
  // The timeline's calls only.
  Log Jumps() {
    // Keeps the lines that start with "T." but clears the whole log, so calling it also discards
    // whatever was recorded so far.
    Log only;
    for (const std::string& line : log)
      if (line.rfind("T.", 0) == 0) only.push_back(line);
    log.clear();
    return only;
  }
  // Changes the stored value without telling the slot; a control already shown needs UpdateItem to
  // follow.
  void Set(int value) { data->SetInteger(1, 2, value); }

  // Declared first and so destroyed last, because the recorders write to it through plain
  // pointers.
  Log log;
  PELOObjPtr<RecordingListener> listener{new RecordingListener(&log)};
  PELOObjPtr<LimitedDataSet> data{new LimitedDataSet(&log)};
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  std::vector<PELOObjPtr<IControl>> held;
};

// With option 1 the time is (value - base) / divisor: (510 - 10) / 100 = 5. With option 2 the
// position is value - base, limited to 0 through maximum - base, out of that range: base -5,
// maximum 5 and value 0 give 5 of 10. Options 0, 3 and 4 leave the timeline alone.
TEST_F(Reads, TheTimelineShowsTheValue) {
  struct Case {
    int base, divisor, maximum;
    unsigned int options;
    int value;
    const char* jump;  // null: the timeline stays
  } const cases[] = {
      {10, 100, 0, 1, 510, "T.JumpToTime(5)"},
      {10, 100, 0, 1, 0, "T.JumpToTime(0)"},  // -10 / 100 truncates toward zero
      {10, 100, 0, 1, -190, "T.JumpToTime(-2)"},
      {10, 0, 0, 1, 13, "T.JumpToTime(3)"},  // divisor 0 is taken as 1
      {0, 1, 10, 2, 15, "T.JumpToPosition(10/10)"},
      {0, 1, 10, 2, 10, "T.JumpToPosition(10/10)"},
      {0, 1, 10, 2, -3, "T.JumpToPosition(0/10)"},
      {-5, 1, 5, 2, 0, "T.JumpToPosition(5/10)"},
      {0, 1, 10, 0, 5, nullptr},
      {0, 1, 10, 3, 5, nullptr},
      {0, 1, 10, 4, 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("base " + std::to_string(c.base) + " divisor " + std::to_string(c.divisor) + " maximum " +
                 std::to_string(c.maximum) + " options " + std::to_string(c.options) + " value " +
                 std::to_string(c.value));
    // The value has to be in place before Show, which is what makes the control position its
    // timeline.
    Set(c.value);
    IControl* read = Make(c.base, c.divisor, c.maximum, c.options);
    read->Show(true);
    EXPECT_EQ(Jumps(), c.jump ? Log{c.jump} : Log{});
    held.clear();
  }
}

TEST_F(Reads, FollowsOnlyItsOwnField) {
  IControl* read = Make(0, 1, 10, 2);
  read->Show(true);
  // Drops the jump caused by showing, so the checks below see just the effect of the two updates.
  Jumps();
  data->SetInteger(1, 3, 4);
  slot->UpdateItem(1, 3);
  EXPECT_EQ(Jumps(), Log{});
  Set(4);
  slot->UpdateItem(1, 2);
  EXPECT_EQ(Jumps(), Log{"T.JumpToPosition(4/10)"});
}

TEST_F(Reads, TakesTheFocusOnlyWithTheFocusBit) {
  EXPECT_TRUE(Make(0, 1, 10, 2)->IsStatic());
  EXPECT_FALSE(Make(0, 1, 10, 2 | 4)->IsStatic());
}

// Bit 0x20 scrolls while the control is focused, bit 0x40 from creation on regardless of focus,
// and with neither the texts never start. Interval, speed and wait are set in all three cases.
TEST_F(Reads, ScrollingTextsAlwaysOrWhileFocused) {
  struct Case {
    unsigned int options;
    Log made, focused, blurred;
  } const cases[] = {
      {0x21, {"L.interval(3,4)", "L.speed(5,-6)", "L.wait(7)"}, {"L.scroll on"}, {"L.scroll off"}},
      {0x41, {"L.scroll on", "L.interval(3,4)", "L.speed(5,-6)", "L.wait(7)"}, {}, {}},
      {0x01, {"L.interval(3,4)", "L.speed(5,-6)", "L.wait(7)"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("options " + std::to_string(c.options));
    auto layerCalls = [&] {
      Log only;
      for (const std::string& line : log)
        if (line.rfind("L.", 0) == 0) only.push_back(line);
      log.clear();
      return only;
    };
    IControl* read = Make(0, 1, 10, c.options, new ScrollAnimation(&log));
    // Checked before any focus change, since these calls come from creating the control.
    EXPECT_EQ(layerCalls(), c.made);
    read->Focus(true);
    EXPECT_EQ(layerCalls(), c.focused);
    read->Focus(false);
    EXPECT_EQ(layerCalls(), c.blurred);
    held.clear();
  }
}

}  // namespace
}  // namespace controltest
