// The control template: state transitions with their plays and notifications, SetState, showing
// and installing, data-change tests, links and plays borrowed from the container.
#include <gtest/gtest.h>

#include "pelo/control.h"
#include "pelo/creators.h"
#include "recorders.h"

namespace controltest {
namespace {

// A plain control that also records its updates.
class Probe : public ControlTemplate<IControl, Probe> {
 public:
  Probe(Log* log, unsigned int id, IControlListener* listener, IDataBinding* binding, int item, int field,
        IAnimation* animation)
      : ControlTemplate(nullptr, 3, id, listener, binding, item, field, animation), log_(log) {}
  bool IsContainer() override { return false; }
  // Only the mode is logged; the item and field are dropped.
  void Update(ControlUpdateMode mode, int, int) override { log_->push_back(Of("Update", this) + " " + std::to_string(mode)); }

 private:
  Log* log_;
};

// Stands in for a linked focus box and logs which control it is told to follow or leave, so the
// tests can place those calls among the listener's notifications.
class FocusBoxProbe : public ControlTemplate<IFocusBox, FocusBoxProbe> {
 public:
  explicit FocusBoxProbe(Log* log) : ControlTemplate(nullptr, 1, 99, nullptr, nullptr, 0, 0, nullptr), log_(log) {}
  bool IsContainer() override { return false; }
  void SetFocus(IControl* control, bool focused) override {
    log_->push_back(Of(focused ? "Box.SetFocus" : "Box.Leave", control));
  }

 private:
  Log* log_;
};

class Controls : public ::testing::Test {
 protected:
  Probe* Make(unsigned int id, bool animated = true, IDataBinding* binding = nullptr, int item = 0, int field = 0) {
    IAnimation* animation = animated ? new RecordingAnimation(&log, "A" + std::to_string(id)) : nullptr;
    auto* c = new Probe(&log, id, listener, binding, item, field, animation);
    // held keeps every control made by a test, so the returned plain pointer stays valid until
    // held is cleared, even when an id is used again.
    held.emplace_back(static_cast<IControl*>(c));
    return c;
  }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  Log log;
  PELOObjPtr<RecordingListener> listener{new RecordingListener(&log)};
  // Declared last, so the controls are released before the listener and log they point at.
  std::vector<PELOObjPtr<IControl>> held;
};

TEST_F(Controls, ANewControlIsEnabledOnly) {
  Probe* c = Make(1);
  EXPECT_EQ(c->GetState(), kStateEnabled);
  EXPECT_TRUE(c->IsEnabled());
  EXPECT_FALSE(c->IsVisible() || c->IsFocused() || c->IsSunken() || c->IsSelected() || c->IsActive() ||
               c->IsEntered() || c->IsHighlighted());
  EXPECT_FALSE(c->IsInstalled());
  // The animation is reset once during construction with state 16, the enabled flag alone.
  EXPECT_EQ(Take(), (Log{"A1.Reset(16)"}));
}

// Each transition on, again, off and again: one play and one notification each way.
TEST_F(Controls, TransitionsPlayAndNotifyOnce) {
  struct Case {
    void (IControl::*operation)(bool);
    // Enable begins on, so its first real change is switching off; the other operations begin with
    // switching on.
    bool startsOn;
    unsigned int flag;
    // Expected play codes and notifications. A null notification means the listener hears nothing,
    // as with Enable.
    const char *onPlay, *offPlay, *onTell, *offTell;
  } cases[] = {
      {&IControl::Focus, false, kStateFocused, "4008", "4009", "OnFocus(1)", "OnBlur(1)"},
      {&IControl::Sink, false, kStateSunken, "400A", "400B", "OnSink(1)", "OnRise(1)"},
      {&IControl::Select, false, kStateSelected, "400C", "400D", "OnSelect(1)", "OnDeselect(1)"},
      {&IControl::Activate, false, kStateActive, "4004", "4005", "OnActivate(1)", "OnDeactivate(1)"},
      {&IControl::Enter, false, kStateEntered, "4006", "4007", "OnEnter(1)", "OnLeave(1)"},
      {&IControl::Highlight, false, kStateHighlighted, "4002", "4003", "OnHighlight(1)", "OnDarken(1)"},
      {&IControl::Enable, true, kStateEnabled, "400E", "400F", nullptr, nullptr},
  };
  for (const Case& k : cases) {
    // A fresh control for each case, so no flag from an earlier case shows up in the expected
    // states.
    Probe* c = Make(1);
    Take();
    // The argument that changes something first. Each call is then repeated, and the repeat must
    // add nothing to the log.
    const bool first = !k.startsOn;
    (c->*k.operation)(first);
    (c->*k.operation)(first);
    (c->*k.operation)(!first);
    (c->*k.operation)(!first);
    // The state passed to the play already includes the change: Focus gives 16 + 2 = 18 on and 16
    // off, while Enable gives 16 on and 0 off.
    const unsigned int on = kStateEnabled | k.flag, off = kStateEnabled & ~k.flag;
    auto play = [](const char* code, unsigned int state) { return std::string("A1.Play(") + code + "," + std::to_string(state) + ")"; };
    Log want;
    if (first) {
      want.push_back(play(k.onPlay, on));
      if (k.onTell) want.push_back(k.onTell);
      want.push_back(play(k.offPlay, off));
      if (k.offTell) want.push_back(k.offTell);
    } else {
      want.push_back(play(k.offPlay, off));
      want.push_back(play(k.onPlay, on));
    }
    EXPECT_EQ(Take(), want) << k.onPlay;
  }
}

TEST_F(Controls, SetStateChangesFlagsInItsOrder) {
  Probe* c = Make(1);
  Take();
  c->SetState(0xFF, 0xFF);
  // All flags are changed before the first play, so each play carries the final state 186, or 128
  // + 32 + 16 + 8 + 2. Enabled was already on and plays nothing.
  EXPECT_EQ(Take(), (Log{"A1.Play(4008,186)", "OnFocus(1)", "A1.Play(400C,186)", "OnSelect(1)", "A1.Play(4002,186)",
                         "OnHighlight(1)", "A1.Play(4004,186)", "OnActivate(1)"}));
  // 0xFF without visible (1), sunken (4) and entered (64) leaves 0xBA.
  EXPECT_EQ(c->GetState(), 0xBAu);
  c->SetState(0xFF, 0xFF);
  EXPECT_TRUE(Take().empty());

  Probe* d = Make(2);
  Take();
  // The second argument selects the flags to change and the first gives their values, so this
  // clears enabled and leaves the rest alone.
  d->SetState(0, kStateEnabled);
  EXPECT_EQ(Take(), (Log{"A2.Play(400F,0)"}));
  EXPECT_EQ(d->GetState(), 0u);
  // Visible, sunken and entered are never changed by SetState.
  d->SetState(kStateVisible | kStateSunken | kStateEntered, 0xFF);
  EXPECT_EQ(d->GetState(), 0u);
}

TEST_F(Controls, ShowingAndHiding) {
  Probe* c = Make(1);
  auto* animation = static_cast<RecordingAnimation*>(c->GetAnimation());
  Take();
  c->Show(true);
  // The layer is made visible before the play starts, and state 17 is enabled plus visible.
  EXPECT_EQ(Take(), (Log{"A1.layer.Visible", "A1.Play(4000,17)", "Update(1) 23"}));
  c->Show(true);  // already visible: refreshed only
  EXPECT_EQ(Take(), (Log{"Update(1) 23"}));
  // Pretends the play is still in progress, which decides who hides the layer below.
  animation->running = true;
  c->Show(false);  // the running animation hides the layer
  EXPECT_EQ(Take(), (Log{"A1.Play(4001,16)"}));
  EXPECT_FALSE(c->IsVisible());
  c->Show(false);
  EXPECT_TRUE(Take().empty());
  animation->running = false;
  c->Show(true);
  c->Show(false);
  // With no animation running, the control hides its layer itself, straight after the play.
  EXPECT_EQ(Take(), (Log{"A1.layer.Visible", "A1.Play(4000,17)", "Update(1) 23", "A1.Play(4001,16)", "A1.layer.Invisible"}));
  c->Show(true);
  Take();
  // Skips the hiding play altogether: only the layer changes.
  c->HideImmediately();
  EXPECT_EQ(Take(), (Log{"A1.layer.Invisible"}));
  EXPECT_FALSE(c->IsVisible());
}

TEST_F(Controls, InstallAndUnInstall) {
  PELOObjPtr<RecordingLayer> parent(new RecordingLayer(&log, "P"));
  Probe* animated = Make(1);
  Take();
  EXPECT_TRUE(animated->Install(parent));
  // The layer is visible before it joins the parent, and the play and update follow. Installing
  // updates with mode 55, where Show alone uses 23.
  EXPECT_EQ(Take(), (Log{"A1.layer.Visible", "P.Add(A1.layer)", "A1.Play(4000,17)", "Update(1) 55"}));
  // A control already installed refuses a second parent and leaves the log untouched.
  EXPECT_FALSE(animated->Install(parent));
  EXPECT_TRUE(Take().empty());
  animated->UnInstall(true);
  EXPECT_EQ(Take(), (Log{"A1.Play(4001,16)", "A1.Hide(now)"}));  // the animation takes its layer out
  animated->UnInstall(true);
  EXPECT_TRUE(Take().empty());

  // Without an animation the control's own layer leaves its parent.
  Probe* plain = Make(2, false);
  PELOObjPtr<ILayer> outer(peloCreateLayer(nullptr));
  // With no animation to supply a layer, the control has one of its own, and its parent pointer
  // shows whether it is installed.
  ILayer* made = plain->GetLayer();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(plain->Install(outer));
  EXPECT_EQ(made->GetLayer(), static_cast<ILayer*>(outer));
  plain->UnInstall(false);
  EXPECT_EQ(made->GetLayer(), nullptr);
  // A null parent only makes the layer visible.
  EXPECT_TRUE(plain->Install(nullptr));
  EXPECT_TRUE(plain->IsVisible());
}

TEST_F(Controls, FocusBoxFollowsFocusAndComesBackOnLeave) {
  Probe* c = Make(1, false);
  auto* box = new FocusBoxProbe(&log);
  c->Link(kLinkFocusBox, box);
  c->Focus(true);
  c->Enter(true);
  c->Enter(false);
  c->Focus(false);
  // The box is told before the listener in each case. Enter(true) leaves it alone, but leaving
  // while still focused calls it back to the control, and losing focus sends it away.
  EXPECT_EQ(Take(), (Log{"Box.SetFocus(1)", "OnFocus(1)", "OnEnter(1)", "Box.SetFocus(1)", "OnLeave(1)", "Box.Leave(1)",
                         "OnBlur(1)"}));
  // Other kinds of link change nothing.
  Probe* d = Make(2, false);
  // The same box under other kinds of link, so a stray call would show as a "Box" entry.
  d->Link(kLinkScrollBar, box);
  d->Link(7, box);
  d->Focus(true);
  EXPECT_EQ(Take(), (Log{"OnFocus(2)"}));
}

TEST_F(Controls, CommandsGoToTheListener) {
  Probe* c = Make(1, false);
  EXPECT_FALSE(c->Command(kCommandOk));
  listener->handles_ = true;
  // The listener's answer becomes the result of Command.
  EXPECT_TRUE(c->Command(kCommandOk));
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 5", "OnCommand(1) 5"}));
  // Built directly because Make always passes the listener; with none, a command is simply not
  // handled.
  auto* alone = new Probe(&log, 2, nullptr, nullptr, 0, 0, nullptr);
  PELOObjPtr<IControl> hold(alone);
  EXPECT_FALSE(alone->Command(kCommandOk));
}

TEST_F(Controls, NeedUpdateFollowsTheBindingsCursors) {
  PELOObjPtr<IDataSlot> slot(peloCreateDataSlot("slot"));
  PELOObjPtr<IDataBinding> binding(peloCreateDataBinding("binding", slot));
  binding->SetStartItem(10);
  binding->SetStartField(1);
  binding->SetCurrentItem(12);
  binding->SetCurrentField(3);
  // Both probes point at item 12, field 3: this one through the current cursors, the other by
  // offsets from the start, 10 + 2 and 1 + 2. They differ only in which cursor's move concerns
  // them.
  Probe* current = Make(1, false, binding, kRelativeCurrent, kRelativeCurrent);
  Probe* fixed = Make(2, false, binding, 2, 2);
  struct Case {
    ControlUpdateMode mode;
    int item, field;
    bool current, fixed;
  } cases[] = {
      {kUpdateCurrentItem, 0, 0, true, false}, {kUpdateCurrentField, 0, 0, true, false},
      {kUpdateStartItem, 0, 0, false, true},   {kUpdateStartField, 0, 0, false, true},
      {kUpdateData, 12, 3, true, true},        {kUpdateData, 12, 4, false, false},
      {kUpdateData, 11, 3, false, false},      {0, 12, 3, false, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(current->NeedUpdate(k.mode, k.item, k.field), k.current) << k.mode << " " << k.item << "," << k.field;
    EXPECT_EQ(fixed->NeedUpdate(k.mode, k.item, k.field), k.fixed) << k.mode << " " << k.item << "," << k.field;
  }
  EXPECT_EQ(fixed->GetDataItem(), 12);
  EXPECT_EQ(fixed->GetDataField(), 3);
  EXPECT_EQ(current->GetDataItem(), 12);
  // With no binding there is no start to add, so 7 and 8 come back unchanged.
  Probe* unbound = Make(3, false, nullptr, 7, 8);
  EXPECT_EQ(unbound->GetDataItem(), 7);
  EXPECT_EQ(unbound->GetDataField(), 8);
  held.clear();  // the controls go before the slot their binding points at
}

TEST_F(Controls, PositionAndSizeGoToTheLayer) {
  Probe* c = Make(1);
  Take();
  c->SetPosition(-3, 70);
  c->SetSize(200, 40);
  // Position goes to layer values 1 and 2 and size to 4 and 5; the negative position passes
  // through unclamped, and nothing is played or updated.
  EXPECT_EQ(Take(), (Log{"A1.layer.Set(1,-3)", "A1.layer.Set(2,70)", "A1.layer.Set(4,200)", "A1.layer.Set(5,40)"}));
}

}  // namespace
}  // namespace controltest
