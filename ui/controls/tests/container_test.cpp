// The container: commands to the focused child first, the focus index (kept or in the data),
// children carried along when the container installs, shows or hides, and leaving a container.
#include <gtest/gtest.h>

#include "pelo/control.h"
#include "pelo/creators.h"
#include "recorders.h"

namespace controltest {
namespace {

// A recording container and recording children write to one log, so each test can check the order
// in which calls travel between them. Commands go down to the focused child and come back to the
// container's listener if unhandled; state changes go from the container to its children. The box
// owns its children once they are added, and the destructor entries show whether a child was
// detached before it went.
class Child : public ControlTemplate<IControl, Child> {
 public:
  Child(Log* log, unsigned int id, IControlListener* listener, IAnimation* animation, bool handles = false)
      : ControlTemplate(nullptr, 3, id, listener, nullptr, 0, 0, animation), log_(log), handles_(handles) {}
  ~Child() override { log_->push_back(Of("~Child", this) + (GetContainer() || GetForm() ? " attached" : " free")); }
  bool IsContainer() override { return false; }
  bool Command(ControlCommand command) override {
    log_->push_back(Of("Child.Command", this));
    // A child that handles the command stops here, so its listener is never asked.
    return handles_ || ControlTemplate::Command(command);
  }
  void Update(ControlUpdateMode mode, int, int) override { log_->push_back(Of("Update", this) + " " + std::to_string(mode)); }

 private:
  Log* log_;
  bool handles_;
};

// A container that records its updates.
class Box : public Container {
 public:
  Box(Log* log, IControlListener* listener, IDataBinding* binding, IAnimation* animation, ILayer* childLayer = nullptr)
      : Container(nullptr, 13, 50, listener, binding, 0, 0, animation, childLayer), log_(log) {}
  // Replaces the container's own update, so a refresh leaves just this entry.
  void Update(ControlUpdateMode mode, int, int) override { log_->push_back(Of("Update", this) + " " + std::to_string(mode)); }

 private:
  Log* log_;
};

class Containers : public ::testing::Test {
 protected:
  Box* MakeBox(IDataBinding* binding = nullptr) {
    box = new Box(&log, listener, binding, new RecordingAnimation(&log, "B"));
    // held keeps the box alive and box is only a plain pointer to it: once held is reset, box must
    // not be used. A second MakeBox releases the earlier box.
    held = static_cast<IControl*>(box);
    return box;
  }
  Child* AddChild(unsigned int id, bool animated = true, bool handles = false) {
    auto* c = new Child(&log, id, listener, animated ? new RecordingAnimation(&log, "C" + std::to_string(id)) : nullptr,
                        handles);
    box->AddControl(c);
    return c;
  }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  Log log;
  PELOObjPtr<RecordingListener> listener{new RecordingListener(&log)};
  Box* box = nullptr;
  PELOObjPtr<IControl> held;
};

TEST_F(Containers, CommandsTryTheFocusedChildFirst) {
  MakeBox();
  AddChild(1);
  AddChild(2);
  AddChild(3, true, true);
  // Indexes count from 0 and ids from 1, so index 1 is child 2.
  ASSERT_TRUE(box->SetFocusIndex(1));
  Take();
  EXPECT_FALSE(box->Command(kCommandOk));
  // The child is tried first, then its listener, then the listener of the box.
  EXPECT_EQ(Take(), (Log{"Child.Command(2)", "OnCommand(2) 5", "OnCommand(50) 5"}));
  box->SetFocusIndex(2);
  Take();
  EXPECT_TRUE(box->Command(kCommandOk));
  EXPECT_EQ(Take(), (Log{"Child.Command(3)"}));
  // A focus index past the last child: straight to the container's listener.
  box->SetFocusIndex(5);
  EXPECT_EQ(box->GetFocusedControl(), nullptr);
  Take();
  box->Command(kCommandOk);
  EXPECT_EQ(Take(), (Log{"OnCommand(50) 5"}));
}

TEST_F(Containers, FocusIndexKeptOrInTheData) {
  MakeBox();
  Child* second = AddChild(1) ? AddChild(2) : nullptr;
  Take();
  // With two children, index 2 is past the end but is still accepted and kept.
  EXPECT_TRUE(box->SetFocusIndex(2));
  EXPECT_EQ(Take(), (Log{"Update(50) 23"}));
  EXPECT_EQ(box->GetFocusIndex(), 2u);
  EXPECT_TRUE(box->FocusControl(second));
  EXPECT_EQ(box->GetFocusedControl(), second);
  // Never added to the box, so FocusControl must refuse it without an update.
  PELOObjPtr<IControl> stranger(new Child(&log, 9, nullptr, nullptr));
  Take();
  EXPECT_FALSE(box->FocusControl(stranger));
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(box->GetControl(0)->GetControlID(), 1u);
  EXPECT_EQ(box->GetControl(2), nullptr);
  EXPECT_EQ(box->GetControlCount(), 2u);

  // Bound: the index lives in the data and the binding brings the update.
  PELOObjPtr<IDataSlot> slot(peloCreateDataSlot("slot"));
  PELOObjPtr<TableDataSet> data(new TableDataSet(&log));
  slot->SetDataSet(data);
  PELOObjPtr<IDataBinding> binding(peloCreateDataBinding("binding", slot));
  MakeBox(binding);
  box->Show(true);
  Take();
  box->SetFocusIndex(2);
  // Unbound, the box updated itself with mode 23. Here the index is written to the data first, and
  // the update arrives with mode 16.
  EXPECT_EQ(Take(), (Log{"data(0,0)=2", "Update(50) 16"}));
  EXPECT_EQ(box->GetFocusIndex(), 2u);
  held = nullptr;  // the container goes before the slot its binding points at
}

TEST_F(Containers, ChildrenInstallIntoTheChildLayerFirst) {
  MakeBox();
  AddChild(1);
  AddChild(2, false);
  PELOObjPtr<RecordingLayer> parent(new RecordingLayer(&log, "P"));
  Take();
  EXPECT_TRUE(box->Install(parent));
  const Log got = Take();
  // Child 1's layer goes into the box's layer before that layer goes into the parent. Child 2 has
  // no animation and shows only as its update.
  const Log want = {"C1.layer.Visible", "B.layer.Add(C1.layer)", "C1.Play(4000,17)", "Update(1) 55",
                    "Update(2) 55",     "B.layer.Visible",       "P.Add(B.layer)",   "B.Play(4000,17)",
                    "Update(50) 55"};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(box->GetControl(1)->IsVisible());
  box->UnInstall(false);
  // Removal runs the other way round from installing: the box plays and hides before its child.
  EXPECT_EQ(Take(), (Log{"B.Play(4001,16)", "B.Hide", "C1.Play(4001,16)", "C1.Hide"}));
}

TEST_F(Containers, ShowSinkAndHighlightCarryTheChildrenFocusDoesNot) {
  MakeBox();
  AddChild(1);
  box->Show(true);
  Take();
  box->Show(false);
  EXPECT_EQ(Take(), (Log{"B.Play(4001,16)", "B.layer.Invisible", "C1.Play(4001,16)", "C1.layer.Invisible"}));
  box->Sink(true);
  EXPECT_EQ(Take(), (Log{"B.Play(400A,20)", "OnSink(50)", "C1.Play(400A,20)", "OnSink(1)"}));
  box->Highlight(true);
  EXPECT_EQ(Take(), (Log{"B.Play(4002,148)", "OnHighlight(50)", "C1.Play(4002,148)", "OnHighlight(1)"}));
  box->Focus(true);
  // The second number in a play is the state, with flags adding up: 16 enabled, 20 with sunken,
  // 148 with highlighted and 150 with focused. There is no C1 entry, since focus stays with the
  // box.
  EXPECT_EQ(Take(), (Log{"B.Play(4008,150)", "OnFocus(50)"}));
  EXPECT_FALSE(box->GetControl(0)->IsFocused());
}

TEST_F(Containers, AChildWithoutAnimationBorrowsTheContainers) {
  MakeBox();
  Child* plain = AddChild(1, false);
  Take();
  EXPECT_TRUE(plain->Play(0x4011));
  EXPECT_EQ(Take(), (Log{"B.Play(4011,16)"}));
  PELOObjPtr<IControl> alone(new Child(&log, 2, nullptr, nullptr));
  // With neither an animation nor a container to borrow from, Play reports false.
  EXPECT_FALSE(alone->Play(0x4011));
}

TEST_F(Containers, ARemovedChildLeavesBeforeItGoes) {
  MakeBox();
  AddChild(1);
  PELOObjPtr<RecordingLayer> parent(new RecordingLayer(&log, "P"));
  box->Install(parent);
  Take();
  box->RemoveControl(box->GetControl(0));
  // "free" shows that the link to the container was cleared before the child was destroyed.
  EXPECT_EQ(Take(), (Log{"C1.Play(4001,16)", "C1.Hide", "~Child(1) free"}));
  EXPECT_EQ(box->GetFirstControl(), nullptr);
  box->RemoveControl(nullptr);

  // A child something else still holds outlives the container without pointing at it.
  Child* kept = AddChild(2);
  // This second reference keeps the child alive when the box goes, so its container pointer must
  // be cleared rather than left dangling.
  PELOObjPtr<IControl> hold(kept);
  held = nullptr;
  EXPECT_EQ(kept->GetContainer(), nullptr);
}

}  // namespace
}  // namespace controltest
