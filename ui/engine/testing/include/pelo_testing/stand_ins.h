// Neutral implementations of the widget, text, control, listener, form, session and root object interfaces, for stand-ins
// in tests: every operation does nothing and answers 0, null or false. A stand-in derives from
// PELOObject<ControlStandIn, C> (or another of these) and overrides what its test watches.
#pragma once

#include <vector>

#include "pelo/interfaces.h"
#include "pelo/object.h"
#include "pelo/osd.h"

namespace pelotest {

// The widget operations of any widget interface I (IWidget, IText, ISprite, ...).
template <class I = peloxx::IWidget>
class WidgetStandIn : public I {
 public:
  // The value is dropped, so GetAttribute does not read it back: after setting an attribute to 5
  // it still answers 0. A test that needs a round trip overrides both.
  void SetAttribute(peloxx::AttrIndex, int) override {}
  int GetAttribute(peloxx::AttrIndex) override { return 0; }
  peloxx::ILayer* GetLayer() override { return nullptr; }
  void SetVisibility(bool) override {}
  void SetRemoving(bool) override {}
  void SetAnchors(unsigned char) override {}
  // The modifier is neither stored nor referenced, so its lifetime stays with the caller and
  // RemoveModifier has nothing to undo.
  void AddModifier(peloxx::IModifier*) override {}
  void RemoveModifier(peloxx::IModifier*) override {}
};

// Filling the widget operations in through IText itself, rather than through a second IWidget
// base, leaves one widget interface in the object.
class TextStandIn : public WidgetStandIn<peloxx::IText> {
 public:
  // The buffer is not read and the formatter is not called, so the text cannot be checked
  // afterwards unless an override copies it.
  void SetText(const void*, unsigned int, peloxx::TextEncoding, peloxx::ITextFormater*) override {}
  void AddCursorInfo(short, short, unsigned short, unsigned int) override {}
  void AddColorInfo(unsigned char, unsigned char, unsigned char, unsigned char) override {}
  void AddCharInfo(short, short, unsigned char, unsigned short) override {}
  void AddColorIndex(unsigned char) override {}
  void SetStartLine(int) override {}
  void SetScrollEnable(bool) override {}
  void SetScrollInterval(int, int) override {}
  void SetScrollSpeed(int, int) override {}
  void SetScrollWait(unsigned int) override {}
  peloxx::IFont* GetFont() override { return nullptr; }
  // Stays 0 whatever SetText was given, as does GetPageLines; code that divides by either count
  // needs an override.
  unsigned int GetTotalLines() override { return 0; }
  unsigned int GetPageLines() override { return 0; }
};

// The setters and the queries share no state: after Show(true), IsVisible still answers false, and
// after Enable(true) so does IsEnabled. A test that depends on a state overrides the query, as
// RecordingControl does with IsVisible.
class ControlStandIn : public peloxx::IControl {
 public:
  unsigned int GetClassID() override { return 0; }
  unsigned int GetControlID() override { return 0; }
  peloxx::IControl* GetNextControl() override { return nullptr; }
  peloxx::ILayer* GetLayer() override { return nullptr; }
  void Link(peloxx::ControlLink, peloxx::IControl*) override {}
  // Answers false although nothing was tried, so a test whose code goes on only after a successful
  // install has to override it.
  bool Install(peloxx::ILayer*) override { return false; }
  void UnInstall(bool) override {}
  void Show(bool) override {}
  void Sink(bool) override {}
  void Highlight(bool) override {}
  void Activate(bool) override {}
  void Focus(bool) override {}
  void Select(bool) override {}
  void Enable(bool) override {}
  void Enter(bool) override {}
  bool Command(peloxx::ControlCommand) override { return false; }
  void HideImmediately() override {}
  void Update(peloxx::ControlUpdateMode, int, int) override {}
  bool Play(peloxx::AnimationPlay) override { return false; }
  void SetState(unsigned int, unsigned int) override {}
  void SetPosition(short, short) override {}
  void SetSize(short, short) override {}
  bool IsStatic() override { return false; }
  bool IsContainer() override { return false; }
  bool IsVisible() override { return false; }
  bool IsSunken() override { return false; }
  bool IsHighlighted() override { return false; }
  bool IsActive() override { return false; }
  bool IsFocused() override { return false; }
  bool IsSelected() override { return false; }
  bool IsEnabled() override { return false; }
  bool IsEntered() override { return false; }
};

// A visible control that records every Update a data binding sends it, for tests of what a write
// through a binding or a slot announces.
class RecordingControl : public peloxx::PELOObject<ControlStandIn, RecordingControl> {
 public:
  // The equality operator lets a test compare the whole `calls` vector with an expected list in
  // one check.
  struct Call {
    peloxx::ControlUpdateMode mode;
    int a, b;
    bool operator==(const Call& other) const { return mode == other.mode && a == other.a && b == other.b; }
  };

  // Appends without merging, so two identical updates leave two entries and both the number and
  // the order of updates can be checked.
  void Update(peloxx::ControlUpdateMode mode, int a, int b) override { calls.push_back(Call{mode, a, b}); }
  // Fixed at true: Show(false) is still ignored, so this control cannot be hidden.
  bool IsVisible() override { return true; }

  // Nothing here empties it; a test interested only in later updates clears it before the step it
  // watches.
  std::vector<Call> calls;
};

// The parameter lets an interface that extends the listener reuse these handlers, as
// UserControlStandIn does with IUserControl, without inheriting the listener interface twice.
template <class I = peloxx::IControlListener>
class ListenerStandIn : public I {
 public:
  bool OnFocus(peloxx::IControl*) override { return false; }
  bool OnBlur(peloxx::IControl*) override { return false; }
  bool OnSelect(peloxx::IControl*) override { return false; }
  bool OnDeselect(peloxx::IControl*) override { return false; }
  bool OnSink(peloxx::IControl*) override { return false; }
  bool OnRise(peloxx::IControl*) override { return false; }
  bool OnHighlight(peloxx::IControl*) override { return false; }
  bool OnDarken(peloxx::IControl*) override { return false; }
  bool OnActivate(peloxx::IControl*) override { return false; }
  bool OnDeactivate(peloxx::IControl*) override { return false; }
  bool OnEnter(peloxx::IControl*) override { return false; }
  bool OnLeave(peloxx::IControl*) override { return false; }
  bool OnCommand(peloxx::IControl*, peloxx::ControlCommand) override { return false; }
};

class UserControlStandIn : public ListenerStandIn<peloxx::IUserControl> {
 public:
  // The pointers and the integer array are not kept. An override that needs the array's values
  // after the call should copy them, not the pointer.
  void OnCreate(peloxx::IControl*, peloxx::IAnimation*, peloxx::IDataBinding*, int, int, int, const int*) override {}
  void OnUpdate(peloxx::IControl*, unsigned int) override {}
  void OnDestroy(peloxx::IControl*) override {}
};

// Nothing given to the form can be read back: GetSession stays null after SetSession, and Show or
// Focus leaves IsVisible and IsFocused false.
class FormStandIn : public peloxx::IForm {
 public:
  peloxx::IOSD* GetOSD() override { return nullptr; }
  unsigned int GetClassID() override { return 0; }
  peloxx::ISession* GetSession() override { return nullptr; }
  peloxx::IControl* GetControl(unsigned int) override { return nullptr; }
  peloxx::IControl* GetFirstControl() override { return nullptr; }
  void SetSession(peloxx::ISession*) override {}
  void SetPosition(short, short) override {}
  void SetSize(short, short) override {}
  void SetTimeOut(unsigned int) override {}
  void SetTimeOutAction(peloxx::FormTimeoutAction) override {}
  bool IsVisible() override { return false; }
  bool IsFocused() override { return false; }
  bool IsSunken() override { return false; }
  void Show() override {}
  void Hide() override {}
  void Focus() override {}
  void Blur() override {}
  void Sink() override {}
  void Rise() override {}
  void Timeout() override {}
  void HideImmediately() override {}
  bool Command(peloxx::ControlCommand) override { return false; }
  // The control is not recorded, so GetControl and GetFirstControl keep answering null, and the
  // form takes no share in the control's lifetime.
  void AddControl(peloxx::IControl*) override {}
  void RemoveControl(peloxx::IControl*) override {}
};

// Forms passed to Turn and Forward are not kept, so the level stays 0 and GetForm answers null for
// every index, 0 included.
class SessionStandIn : public peloxx::ISession {
 public:
  void Turn(peloxx::IForm*) override {}
  bool Forward(peloxx::IForm*, peloxx::ForwardOption) override { return false; }
  void Back() override {}
  void Exit() override {}
  bool Command(peloxx::ControlCommand) override { return false; }
  unsigned int GetLevel() override { return 0; }
  peloxx::IForm* GetForm(int) override { return nullptr; }
};

// Every factory and lookup answers null, so code that chains calls, such as
// GetAnimationFactory()->CreateFromClassID(...), needs the matching getter overridden first.
class OsdStandIn : public peloxx::IOSD {
 public:
  peloxx::IResource* GetResource() override { return nullptr; }
  peloxx::IScriptEngine* GetScriptEngine() override { return nullptr; }
  peloxx::IScene* GetScene(unsigned char) override { return nullptr; }
  peloxx::IWidgetFactory* GetWidgetFactory() override { return nullptr; }
  peloxx::IModifierFactory* GetModifierFactory() override { return nullptr; }
  peloxx::IAnimationFactory* GetAnimationFactory() override { return nullptr; }
  peloxx::IControlFactory* GetControlFactory() override { return nullptr; }
  peloxx::IFormFactory* GetFormFactory() override { return nullptr; }
  // Null for every name: this root object knows no slots, bindings or sessions.
  peloxx::IDataSlot* GetDataSlot(const char*) override { return nullptr; }
  peloxx::IDataBinding* GetDataBinding(const char*) override { return nullptr; }
  peloxx::ISession* GetSession(const char*) override { return nullptr; }
  void SetDefaultScene(unsigned char) override {}
  void SetSceneBackground(unsigned char, unsigned int, unsigned char) override {}
  void SetPalette(unsigned char, unsigned short, unsigned short, unsigned short, unsigned short) override {}
  void SetStringTable(unsigned short) override {}
  void CloseResource(unsigned short) override {}
  void Open(unsigned char, unsigned short, unsigned short, unsigned short, unsigned short) override {}
  void Close(unsigned char) override {}
  void Show(unsigned char) override {}
  void Hide(unsigned char) override {}
  void Enable(unsigned char) override {}
  void Disable(unsigned char) override {}
  int Command(unsigned int) override { return 0; }
  // The script is not run, so no effect of it can be expected on the form or control passed along.
  void Execute(const void*, unsigned int, peloxx::IForm*, peloxx::IControl*) override {}
  void Update(bool, bool) override {}
  void UpdateDataSets() override {}
  // Listeners are not stored, so Event below reaches none of them and answers 0.
  void AddEventListener(peloxx::IEventListener*) override {}
  void RemoveEventListener(peloxx::IEventListener*) override {}
  int Event(unsigned int) override { return 0; }
  void Startup() override {}
};

}  // namespace pelotest
