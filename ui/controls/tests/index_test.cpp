// Indexes over the engine's data slot and binding: steps of the current item clamped to the last
// position where a step's items fit or wrapping round, and the timeline at the current item.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/index.h"
#include "recorders.h"
#include "value_recorders.h"

namespace controltest {
namespace {

// Tests build an index with Make on the shared binding, send it commands or updates, then check
// the current item and the log. The recorders are given the same log, so comparing it checks the
// order of calls between them as well as their arguments.
class Indexes : public ::testing::Test {
 protected:
  void SetUp() override {
    slot = peloCreateDataSlot("slot");
    slot->SetDataSet(data);
    binding = peloCreateDataBinding("binding", slot);
  }
  // The timeline gets base 100 and 10 for each item. held keeps the control, so the returned raw
  // pointer is for use only until held is cleared.
  IControl* Make(unsigned int step, unsigned int flags, bool bound = true) {
    IControl* index = peloCreateIndex(nullptr, 1, listener, bound ? static_cast<IDataBinding*>(binding) : nullptr,
                                      new RecordingAnimation(&log, "A"), new JumpTimeline(&log, "T"), 100, 10, step,
                                      flags);
    held.emplace_back(index);
    return index;
  }
  Log Take() {
    Log taken;
    // The swap leaves log empty, so a test can call Take once to drop setup lines and then compare
    // only what follows.
    taken.swap(log);
    return taken;
  }
  // The current items after each command in turn, starting from `start`.
  std::vector<int> Walk(IControl* index, int start, ControlCommand command, int times) {
    binding->SetCurrentItem(start);
    std::vector<int> items;
    for (int i = 0; i < times; i++) {
      EXPECT_TRUE(index->Command(command));
      items.push_back(binding->GetCurrentItem());
    }
    return items;
  }

  // Declared first so that it is destroyed last: the recorders below are given its address. held,
  // declared last, is released before the binding and slot.
  Log log;
  PELOObjPtr<RecordingListener> listener{new RecordingListener(&log)};
  PELOObjPtr<LimitedDataSet> data{new LimitedDataSet(&log)};
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  std::vector<PELOObjPtr<IControl>> held;
};

// With 10 items and a step of 3 the last position is 10 - 3 = 7. Right from 6 would reach 9: it
// stops at 7, or with flag 4 goes to 0. Two items are fewer than the step, leaving 0 as the one
// position, so even a start at 1 moves there.
TEST_F(Indexes, StepsClampOrWrapAtTheEnds) {
  struct Case {
    int items;
    unsigned int step, flags;
    int start;
    ControlCommand command;
    std::vector<int> walk;
  } const cases[] = {
      {10, 3, 1, 0, kCommandRight, {3, 6, 7, 7}},
      {10, 3, 1, 7, kCommandLeft, {4, 1, 0, 0}},
      {10, 3, 1 | 4, 0, kCommandRight, {3, 6, 0, 3}},  // 9 is past the last position, 7
      {10, 3, 1 | 4, 7, kCommandRight, {0}},
      {10, 3, 1 | 4, 7, kCommandLeft, {4, 1, 7, 4}},
      {2, 3, 1, 1, kCommandRight, {0, 0}},
      {2, 3, 1 | 4, 1, kCommandLeft, {0, 0}},
      {10, 1, 2, 8, kCommandUp, {9, 9}},
      {10, 1, 2 | 4, 8, kCommandUp, {9, 0}},
      {10, 1, 2, 1, kCommandDown, {0, 0}},
      {10, 0xFFFFFFFFu, 1, 5, kCommandRight, {0}},  // a step past every item number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.items) + " items step " + std::to_string(c.step) + " flags " +
                 std::to_string(c.flags) + " from " + std::to_string(c.start));
    data->items = c.items;
    IControl* index = Make(c.step, c.flags);
    EXPECT_EQ(Walk(index, c.start, c.command, static_cast<int>(c.walk.size())), c.walk);
    held.clear();
  }
}

// Flag 1 answers left and right, flag 2 up and down; with neither or both, the keys tried are
// refused. From item 4 a step of 2 gives 6 or 2.
TEST_F(Indexes, KeyModesAndPlays) {
  struct Case {
    unsigned int flags;
    ControlCommand command;
    bool handled;
    const char* play;
  } const cases[] = {
      {1, kCommandRight, true, "A.Play(4011,16)"}, {1, kCommandLeft, true, "A.Play(4012,16)"},
      {1, kCommandUp, false, nullptr},             {2, kCommandUp, true, "A.Play(4011,16)"},
      {2, kCommandDown, true, "A.Play(4012,16)"},  {2, kCommandLeft, false, nullptr},
      {2, kCommandRight, false, nullptr},          {0, kCommandRight, false, nullptr},
      {3, kCommandUp, false, nullptr},             {1, kCommandOk, false, nullptr},
  };
  data->items = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags) + " command " + std::to_string(c.command & 0xFF));
    IControl* index = Make(2, c.flags);
    binding->SetCurrentItem(4);
    Take();
    EXPECT_EQ(index->Command(c.command), c.handled);
    // The listener's line is expected even for a refused key, and ahead of the play, because the
    // whole log is compared in order.
    Log expected{"OnCommand(1) " + std::to_string(c.command & 0xFF)};
    if (c.play) expected.push_back(c.play);
    EXPECT_EQ(Take(), expected);
    EXPECT_EQ(binding->GetCurrentItem(), c.play ? (c.command == kCommandRight || c.command == kCommandUp ? 6 : 2) : 4);
    held.clear();
  }
}

// Item 4 gives 100 + 4 x 10 = 140. Item 25 is past the last of 10 items, so item 9 sets the time:
// 190.
TEST_F(Indexes, TheTimelineJumpsToTheCurrentItemClampedToTheLast) {
  data->items = 10;
  IControl* index = Make(3, 1);
  binding->SetCurrentItem(4);
  Take();
  index->Update(1, 0, 0);
  index->Update(4, 0, 0);  // the start item moved: not the index's concern
  binding->SetCurrentItem(25);
  index->Update(23, 0, 0);
  EXPECT_EQ(Take(), (Log{"T.JumpToTime(140)", "T.JumpToTime(190)"}));
}

// The base and step come from a form's parameter words: times wrap in 32 bits, never overflow.
TEST_F(Indexes, TimelineTimesWrapAroundIn32Bits) {
  data->items = 10;
  // The product 3 x 0x40000000 = 0xC0000000 is already too large for a signed 32-bit int, so the
  // multiplication must avoid signed overflow as well as the addition.
  IControl* index = peloCreateIndex(nullptr, 1, listener, binding, new RecordingAnimation(&log, "A"),
                                    new JumpTimeline(&log, "T"), 0x7FFFFFF0, 0x40000000, 1, 1);
  held.emplace_back(index);
  binding->SetCurrentItem(3);
  Take();
  index->Update(1, 0, 0);
  // 0x7FFFFFF0 + 3 x 0x40000000 = 0x13FFFFFF0, kept to 32 bits.
  EXPECT_EQ(Take(), (Log{"T.JumpToTime(" + std::to_string(0x3FFFFFF0) + ")"}));
}

// With no binding the command comes back unhandled; when the listener handles it, Command returns
// true but the item stays at 0.
TEST_F(Indexes, AScriptOrNoBindingKeepsTheItem) {
  data->items = 10;
  IControl* unbound = Make(3, 1, false);
  EXPECT_FALSE(unbound->Command(kCommandRight));
  unbound->Update(55, 0, 0);
  IControl* index = Make(3, 1);
  listener->handles_ = true;
  EXPECT_TRUE(index->Command(kCommandRight));
  EXPECT_EQ(binding->GetCurrentItem(), 0);
  // Nothing has been taken from the log since the test began, so this covers both controls,
  // including their creation and the unbound update.
  for (const std::string& line : Take()) EXPECT_EQ(line.find("T."), std::string::npos) << line;
}

}  // namespace
}  // namespace controltest
