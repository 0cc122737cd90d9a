// User controls over the engine's data slot and binding: what the application's control hears of
// its creation, its data, the commands the form's scripts leave, and its destruction.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/user_control.h"
#include "recorders.h"
#include "text_recorders.h"
#include "user_controls.h"

namespace controltest {
namespace {

constexpr int kCurrent = static_cast<int>(0x80000000u);

class UserControls : public TextControls {
 protected:
  IControl* Make(int item, int field, bool bound = true) {
    IControl* control = peloCreateUserControl(nullptr, 7, listener, Binding(bound), item, field, animation, app, 12,
                                              nullptr);
    held.emplace_back(control);
    return control;
  }

  PELOObjPtr<RecordingAnimation> animation{new RecordingAnimation(&log, "A")};
  PELOObjPtr<RecordingUserControl> app{new RecordingUserControl(&log)};
};

TEST_F(UserControls, TheApplicationsControlHearsOfItsCreation) {
  const int values[] = {4, 5};
  IControl* control = peloCreateUserControl(nullptr, 7, listener, binding, kCurrent, 3, animation, app, 2, values);
  held.emplace_back(control);
  EXPECT_EQ(control->GetClassID(), static_cast<unsigned int>(ControlClassUser));
  EXPECT_EQ(app->created, control);
  EXPECT_EQ(app->animation, static_cast<IAnimation*>(animation));
  EXPECT_EQ(app->binding, static_cast<IDataBinding*>(binding));
  EXPECT_EQ(Take(), (Log{"A.Reset(16)", "user OnCreate -2147483648 3 2 values"}));
}

TEST_F(UserControls, CommandsTheFormLeavesReachTheApplicationsControl) {
  IControl* control = Make(1, 2);
  Take();
  // A script took it: the application's control never sees it.
  listener->handles_ = true;
  EXPECT_TRUE(control->Command(kCommandOk));
  EXPECT_EQ(Take(), (Log{"OnCommand(7) 5"}));
  // Left to the application's control, whose answer is the control's.
  listener->handles_ = false;
  for (bool answer : {true, false}) {
    app->answer = answer;
    EXPECT_EQ(control->Command(kCommandOk), answer);
    EXPECT_EQ(Take(), (Log{"OnCommand(7) 5", "user OnCommand(7) 5"}));
  }
}

TEST_F(UserControls, UpdatesWhileItsDataMayHaveChanged) {
  IControl* control = Make(kCurrent, 2);
  Take();
  control->Install(nullptr);
  control->Show(true);
  binding->SetCurrentItem(4);
  slot->UpdateItem(4, 2);  // its own item and field
  slot->UpdateItem(5, 2);  // another item's
  slot->UpdateItem(4, 3);  // another field
  Log updates;
  for (const std::string& line : Take()) {
    if (line.find("user") == 0) updates.push_back(line);
  }
  EXPECT_EQ(updates, (Log{"user OnUpdate(7) 55", "user OnUpdate(7) 23", "user OnUpdate(7) 1", "user OnUpdate(7) 16"}));
  // Hidden, it hears of nothing the binding sends.
  control->Show(false);
  Take();
  binding->SetCurrentItem(5);
  slot->UpdateItem(5, 2);
  EXPECT_EQ(Take(), Log{});
}

TEST_F(UserControls, EveryModeButOneValueReachesItWhateverItsItem) {
  IControl* control = Make(1, 2);
  Take();
  control->Update(4, 9, 9);
  control->Update(16, 9, 9);
  control->Update(16, 1, 2);
  control->Update(17, 9, 9);
  EXPECT_EQ(Take(), (Log{"user OnUpdate(7) 4", "user OnUpdate(7) 16", "user OnUpdate(7) 17"}));
}

TEST_F(UserControls, AnUnboundOneHearsOfNoUpdate) {
  IControl* control = Make(1, 2, false);
  Take();
  control->Install(nullptr);
  control->Show(true);
  control->Update(23, 0, 0);
  for (const std::string& line : Take()) EXPECT_EQ(line.find("user OnUpdate"), std::string::npos) << line;
}

TEST_F(UserControls, DestructionTellsTheApplicationsControlBeforeLettingItGo) {
  Make(1, 2);
  Take();
  held.clear();
  EXPECT_EQ(Take(), (Log{"user OnDestroy(7)", "user Release"}));
  // Only this test's reference is left.
  EXPECT_EQ(app->Hold(), 2);
  app->Release();
}

TEST_F(UserControls, WithoutAnApplicationsControlItIsAPlainControl) {
  IControl* control = peloCreateUserControl(nullptr, 7, listener, binding, 1, 2, nullptr, nullptr, 0, nullptr);
  held.emplace_back(control);
  EXPECT_FALSE(control->Command(kCommandOk));
  control->Update(23, 0, 0);
  Take();
  held.clear();
  EXPECT_EQ(Take(), Log{});
}

}  // namespace
}  // namespace controltest
