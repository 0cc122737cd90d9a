// Buttons over the engine's data slot and binding: OK writes the value unless the form's script
// handled the command, and every button bound to the field follows the data.
#include <gtest/gtest.h>

#include "pelo/button.h"
#include "pelo/creators.h"
#include "recorders.h"

namespace controltest {
namespace {

// Buttons share one binding to a recording data set, and their timelines log the time they are
// told to play to. A command goes to the listener first; if it is not handled there, OK writes the
// button's value through the binding, and the change returns to the bound buttons, which play to
// 200 on a match and 100 otherwise.
class Buttons : public ::testing::Test {
 protected:
  void SetUp() override {
    slot = peloCreateDataSlot("slot");
    slot->SetDataSet(data);
    binding = peloCreateDataBinding("binding", slot);
    // The buttons use item 1 relative to this start, so they read and write item 4 + 1 = 5.
    binding->SetStartItem(4);
  }
  IControl* Make(unsigned int id, IDataBinding* to, int value) {
    IControl* b = peloCreateButton(nullptr, id, listener, to, 1, 2, value, nullptr,
                                   new RecordingTimeline(&log, "T" + std::to_string(id)), 100, 200);
    held.emplace_back(b);
    return b;
  }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  Log log;
  PELOObjPtr<RecordingListener> listener{new RecordingListener(&log)};
  PELOObjPtr<TableDataSet> data{new TableDataSet(&log)};
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  // Declared last and so released first, while the binding, slot and log still exist.
  std::vector<PELOObjPtr<IControl>> held;
};

TEST_F(Buttons, OkWritesTheValueAndTheGroupFollows) {
  IControl* first = Make(1, binding, 1);
  IControl* second = Make(2, binding, 2);
  EXPECT_EQ(first->GetClassID(), 6u);
  first->Show(true);
  second->Show(true);
  EXPECT_EQ(Take(), (Log{"T1.PlayToTime(100)", "T2.PlayToTime(100)"}));
  EXPECT_TRUE(second->Command(kCommandOk));
  // The value 2 now in the data matches only the second button, so T1 goes to 100 and T2 to 200.
  EXPECT_EQ(Take(), (Log{"OnCommand(2) 5", "data(5,2)=2", "T1.PlayToTime(100)", "T2.PlayToTime(200)"}));
  EXPECT_TRUE(first->Command(kCommandOk));
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 5", "data(5,2)=1", "T1.PlayToTime(200)", "T2.PlayToTime(100)"}));
  // Other commands are not the button's.
  EXPECT_FALSE(first->Command(kCommandUp));
}

TEST_F(Buttons, AScriptThatHandlesOkKeepsTheValueUnwritten) {
  IControl* button = Make(1, binding, 7);
  button->Show(true);
  Take();
  listener->handles_ = true;
  EXPECT_TRUE(button->Command(kCommandOk));
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 5"}));
  EXPECT_EQ(data->GetInteger(5, 2), 0);
}

TEST_F(Buttons, AnUnboundButtonNeitherWritesNorPlays) {
  IControl* button = Make(1, nullptr, 7);
  button->Show(true);
  EXPECT_FALSE(button->Command(kCommandOk));
  // The listener is still asked, but with no binding there is nothing to write or follow.
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 5"}));
}

TEST_F(Buttons, ShowingPlaysToTheTimeOfTheData) {
  // Set directly in the map, so no "data" entry reaches the log.
  data->values[std::make_pair(5, 2)] = 3;
  IControl* on = Make(1, binding, 3);
  on->Show(true);
  EXPECT_EQ(Take(), (Log{"T1.PlayToTime(200)"}));
}

}  // namespace
}  // namespace controltest
