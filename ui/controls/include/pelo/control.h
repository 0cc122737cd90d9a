// Controls: the shared vocabulary (class ids, state flags, plays, commands, links), the element
// base every control starts with and the collection that holds controls, the control template
// that gives every kind its identity, layer, animation, state flags and data binding, the plain
// control and the container.
//
// State flags and what each transition plays and tells the listener:
//
//   flag             set by / cleared by          plays (set / cleared)   listener (set / cleared)
//   1   visible      Show(true), Install /        0x4000 / 0x4001         -
//                    Show(false), UnInstall,
//                    HideImmediately (no play)
//   2   focused      Focus                        0x4008 / 0x4009         OnFocus / OnBlur
//   4   sunken       Sink                         0x400A / 0x400B         OnSink / OnRise
//   8   selected     Select                       0x400C / 0x400D         OnSelect / OnDeselect
//   16  enabled      Enable                       0x400E / 0x400F         -
//   32  active       Activate                     0x4004 / 0x4005         OnActivate / OnDeactivate
//   64  entered      Enter                        0x4006 / 0x4007         OnEnter / OnLeave
//   128 highlighted  Highlight                    0x4002 / 0x4003         OnHighlight / OnDarken
//
// A new control is enabled and nothing else. Repeating a transition already in effect plays and
// tells nothing. Controls take no lock of their own: engine steps and commands drive them on the
// main thread, data updates under the engine critical section of the slot or binding.
#pragma once

#include "pelo/data.h"
#include "pelo/interfaces.h"
#include "pelo/object.h"

namespace peloxx {

// Class ids of the control kinds (the 16-bit number of a control record).
enum ControlClassId : unsigned int {
  ControlClassUser = 0,
  ControlClassFocusBox = 1,
  ControlClassScrollBar = 2,
  ControlClassRead = 3,
  ControlClassMemo = 4,
  ControlClassPicture = 5,
  ControlClassButton = 6,
  ControlClassMeter = 7,
  ControlClassSwitch = 8,
  ControlClassIndex = 9,
  ControlClassLetter = 10,
  ControlClassNumber = 11,
  ControlClassEdit = 12,
  ControlClassPanel = 13,
  ControlClassPage = 14,
  ControlClassUnion = 15,
  ControlClassEntry = 16,
  ControlClassMenu = 17,
  ControlClassList = 18,
};

// State flags.
constexpr unsigned int kStateVisible = 1;
constexpr unsigned int kStateFocused = 2;
constexpr unsigned int kStateSunken = 4;
constexpr unsigned int kStateSelected = 8;
constexpr unsigned int kStateEnabled = 16;
constexpr unsigned int kStateActive = 32;
constexpr unsigned int kStateEntered = 64;
constexpr unsigned int kStateHighlighted = 128;
// The flags SetState changes: focused, selected, enabled, active and highlighted.
constexpr unsigned int kStateSettable = 0xBA;

// Plays a control asks of its animation on its transitions.
constexpr AnimationPlay kPlayShow = 0x4000;
constexpr AnimationPlay kPlayHide = 0x4001;
constexpr AnimationPlay kPlayHighlight = 0x4002;
constexpr AnimationPlay kPlayDarken = 0x4003;
constexpr AnimationPlay kPlayActivate = 0x4004;
constexpr AnimationPlay kPlayDeactivate = 0x4005;
constexpr AnimationPlay kPlayEnter = 0x4006;
constexpr AnimationPlay kPlayLeave = 0x4007;
constexpr AnimationPlay kPlayFocus = 0x4008;
constexpr AnimationPlay kPlayBlur = 0x4009;
constexpr AnimationPlay kPlaySink = 0x400A;
constexpr AnimationPlay kPlayRise = 0x400B;
constexpr AnimationPlay kPlaySelect = 0x400C;
constexpr AnimationPlay kPlayDeselect = 0x400D;
constexpr AnimationPlay kPlayEnable = 0x400E;
constexpr AnimationPlay kPlayDisable = 0x400F;
// Plays a list or menu asks for on a move: toward the next and toward the previous item.
constexpr AnimationPlay kPlayMoveNext = 0x4011;
constexpr AnimationPlay kPlayMovePrevious = 0x4012;

// Commands the engine's controls and forms interpret.
constexpr ControlCommand kCommandNone = 0x80000000u;  // in a form's table: a script for any command
constexpr ControlCommand kCommandUp = 0x80000001u;
constexpr ControlCommand kCommandDown = 0x80000002u;
constexpr ControlCommand kCommandLeft = 0x80000003u;
constexpr ControlCommand kCommandRight = 0x80000004u;
constexpr ControlCommand kCommandOk = 0x80000005u;
constexpr ControlCommand kCommandBack = 0x80000006u;

// Link types.
constexpr ControlLink kLinkFocusBox = 1;
constexpr ControlLink kLinkScrollBar = 2;

// Update mode of Install (everything, and 32: the control was just installed).
constexpr ControlUpdateMode kUpdateInstalled = 55;

// The box that follows the focused control (its kind is built elsewhere).
class IFocusBox : public IControl {
 public:
  virtual void SetFocus(IControl* control, bool focused) = 0;
};

class IContainer : public IControl {
 public:
  // The layer the children install into.
  virtual ILayer* GetChildLayer() = 0;
  virtual IControl* GetFirstControl() = 0;
  virtual IControl* GetFocusedControl() = 0;
  virtual void AddControl(IControl* control) = 0;
  virtual void RemoveControl(IControl* control) = 0;
  virtual bool FocusControl(IControl* control) = 0;
  virtual IControl* GetControl(unsigned int index) = 0;
};

class ControlCollection;

// The first base of every control: its place in a collection and its container.
class ControlBase : public PELOElement<ControlCollection, ControlBase> {
 public:
  virtual int HoldControl() = 0;
  virtual int ReleaseControl() = 0;
  virtual void SetForm(IForm* form) = 0;
  int Hold() { return HoldControl(); }
  int Release() { return ReleaseControl(); }
  void SetContainer(IContainer* container) { container_ = container; }
  IContainer* GetContainer() const { return container_; }
  // The control face of the element.
  virtual IControl* AsControl() = 0;

 protected:
  virtual ~ControlBase() = default;

 private:
  IContainer* container_ = nullptr;  // not held
};

// Controls in the order they were added; the collection holds one reference on each.
class ControlCollection : public PELOCollection<ControlCollection, ControlBase, true> {};

// The ControlBase of a control made by this library; null for any other IControl.
ControlBase* AsControlBase(IControl* control);

// What every control kind is built on. I is the kind's interface (IControl or one derived from
// it), C the concrete class.
template <class I, class C>
class ControlTemplate : public ControlBase, public PELOObject<I, C> {
  using Object = PELOObject<I, C>;

 public:
  ControlTemplate(IResource* resource, unsigned int classId, unsigned int controlId, IControlListener* listener,
                  IDataBinding* binding, int item, int field, IAnimation* animation);
  ~ControlTemplate() override;

  int HoldControl() override { return Object::Hold(); }
  int ReleaseControl() override { return Object::Release(); }
  void SetForm(IForm* form) override { form_ = form; }
  IControl* AsControl() override { return this; }
  int Hold() override { return Object::Hold(); }
  int Release() override { return Object::Release(); }

  unsigned int GetClassID() override { return classId_; }
  unsigned int GetControlID() override { return controlId_; }
  IControl* GetNextControl() override {
    ControlBase* next = GetNextElement();
    return next ? next->AsControl() : nullptr;
  }
  ILayer* GetLayer() override { return layer_; }
  void Link(ControlLink type, IControl* control) override;
  bool Install(ILayer* parent) override;
  void UnInstall(bool immediately) override;
  void Show(bool visible) override;
  void Sink(bool sunken) override { Turn(kStateSunken, sunken, kPlaySink, kPlayRise, &IControlListener::OnSink, &IControlListener::OnRise); }
  void Highlight(bool on) override {
    Turn(kStateHighlighted, on, kPlayHighlight, kPlayDarken, &IControlListener::OnHighlight, &IControlListener::OnDarken);
  }
  void Activate(bool active) override {
    Turn(kStateActive, active, kPlayActivate, kPlayDeactivate, &IControlListener::OnActivate,
         &IControlListener::OnDeactivate);
  }
  void Focus(bool focused) override;
  void Select(bool selected) override {
    Turn(kStateSelected, selected, kPlaySelect, kPlayDeselect, &IControlListener::OnSelect, &IControlListener::OnDeselect);
  }
  void Enable(bool enabled) override { Turn(kStateEnabled, enabled, kPlayEnable, kPlayDisable, nullptr, nullptr); }
  void Enter(bool entered) override;
  bool Command(ControlCommand command) override { return listener_ && listener_->OnCommand(this, command); }
  void HideImmediately() override;
  void Update(ControlUpdateMode, int, int) override {}
  bool Play(AnimationPlay play) override;
  void SetState(unsigned int value, unsigned int mask) override;
  void SetPosition(short x, short y) override;
  void SetSize(short width, short height) override;
  bool IsStatic() override { return false; }
  bool IsVisible() override { return (state_ & kStateVisible) != 0; }
  bool IsSunken() override { return (state_ & kStateSunken) != 0; }
  bool IsHighlighted() override { return (state_ & kStateHighlighted) != 0; }
  bool IsActive() override { return (state_ & kStateActive) != 0; }
  bool IsFocused() override { return (state_ & kStateFocused) != 0; }
  bool IsSelected() override { return (state_ & kStateSelected) != 0; }
  bool IsEnabled() override { return (state_ & kStateEnabled) != 0; }
  bool IsEntered() override { return (state_ & kStateEntered) != 0; }

  bool IsBinded() const { return binding_ != nullptr; }
  DataBinding* GetDataBinding() const { return binding_; }
  // The absolute item and field of a bound control; the stored offsets of an unbound one.
  int GetDataItem() const { return binding_ ? binding_->GetItem(item_) : item_; }
  int GetDataField() const { return binding_ ? binding_->GetField(field_) : field_; }
  // Whether a data change of `mode` at (item, field) concerns this bound control.
  bool NeedUpdate(ControlUpdateMode mode, int item, int field) const;
  // Plays on the control's own animation only.
  bool PlayAnimation(AnimationPlay play) { return animation_ && animation_->Play(play, state_); }
  IForm* GetForm() const { return form_; }
  IControlListener* GetListener() const { return listener_; }
  IResource* GetResource() const { return resource_; }
  IAnimation* GetAnimation() const { return animation_; }
  IFocusBox* GetFocusBox() const { return focusBox_; }
  unsigned int GetState() const { return state_; }
  bool IsInstalled() const { return installed_ != 0; }

 protected:
  using Notification = bool (IControlListener::*)(IControl*);
  // One flag on or off: nothing when it already is; else the flag, the play and the notification.
  void Turn(unsigned int flag, bool on, AnimationPlay setPlay, AnimationPlay clearPlay, Notification set,
            Notification clear);

 private:
  IControlListener* listener_;  // not held
  unsigned char installed_ = 0;
  unsigned int state_ = kStateEnabled;
  PELOObjPtr<IResource> resource_;
  unsigned int classId_;
  unsigned int controlId_;
  IForm* form_ = nullptr;  // not held
  DataBinding* binding_ = nullptr;
  PELOObjPtr<IDataBinding> bindingHeld_;
  int item_;
  int field_;
  PELOObjPtr<IAnimation> animation_;
  PELOObjPtr<ILayer> layer_;
  PELOObjPtr<IFocusBox> focusBox_;
};

// The plain control.
class Control : public ControlTemplate<IControl, Control> {
 public:
  Control(IResource* resource, unsigned int classId, unsigned int controlId, IControlListener* listener,
          IDataBinding* binding, int item, int field, IAnimation* animation)
      : ControlTemplate(resource, classId, controlId, listener, binding, item, field, animation) {}
  bool IsContainer() override { return false; }
};

// The common base of the container kinds: children in order, carried along when the container
// is installed, shown, sunk, highlighted or hidden, and a focus index (in the bound data for a
// bound container). A command goes to the focused child first, then to the container's listener.
class Container : public ControlTemplate<IContainer, Container> {
 public:
  // `childLayer` null: the children install into the container's own layer.
  Container(IResource* resource, unsigned int classId, unsigned int controlId, IControlListener* listener,
            IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* childLayer);
  ~Container() override;

  bool IsContainer() override { return true; }
  void SetForm(IForm* form) override;
  bool Command(ControlCommand command) override;
  bool Install(ILayer* parent) override;
  void UnInstall(bool immediately) override;
  void Show(bool visible) override;
  void Sink(bool sunken) override;
  void Highlight(bool on) override;
  void HideImmediately() override;

  ILayer* GetChildLayer() override { return childLayer_; }
  IControl* GetFirstControl() override {
    ControlBase* first = children_.GetFirstElement();
    return first ? first->AsControl() : nullptr;
  }
  IControl* GetFocusedControl() override { return GetControl(GetFocusIndex()); }
  void AddControl(IControl* control) override;
  void RemoveControl(IControl* control) override;
  bool FocusControl(IControl* control) override;
  IControl* GetControl(unsigned int index) override;
  unsigned int GetControlCount() const;

  virtual bool SetFocusIndex(unsigned int index);
  virtual unsigned int GetFocusIndex();

 private:
  PELOObjPtr<ILayer> childLayer_;
  ControlCollection children_;
  unsigned int focusIndex_ = 0;
};

}  // namespace peloxx

#include "pelo/control_template.h"
