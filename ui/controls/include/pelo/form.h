// A form: one screen of the interface, read from a form description file. It owns a layer in one
// scene, the controls of its description (made by the control factory, nested in their containers
// and linked to their focus boxes and scroll bars), the Lua scripts of its events in a script
// context of its own, and a timeout. It listens to every control it made, so a notification or a
// command a control leaves unhandled runs the script recorded for that control.
//
// Form description file (big-endian, offsets from the start of the file):
//   header     major u16, minor u8, patch u8, timeout u32 (0 none), timeout action u32,
//              control count u16, command count u16
//   commands   event u32, command u32, control id s16 (-1 the form), script size n u16, script,
//              zero padding to a multiple of 4 — command count of them
//   links      count L u32, L words: source id (w >> 20), target id ((w >> 8) & 0xFFF), type (w & 0xFF)
//   controls   class id u16, control id u16, next sibling offset u32, first child offset u32,
//              x, y, width, height s16, the kind's parameter words
//
// The file is outside input: a record that breaks the file's own limits (an offset outside it, a
// control id not below the control count or 4096, an id a second time, a record met again along
// a sibling or child chain, nesting deeper than kMaxNesting, a script running past the end, a
// precompiled script) is reported and skipped with whatever hangs from it; the rest of the form
// is built.
#pragma once

#include <cstdint>

#include "pelo/control.h"
#include "pelo/object.h"
#include "pelo/timeout.h"

namespace peloxx {

// The events a form's script can be recorded for.
enum FormEventID : unsigned int {
  FormEventCommand = 1,      // any command a control passes on, other than the six keys
  FormEventKey = 2,          // 0x80000001 to 0x80000006, from a control or the form
  FormEventCreate = 3,
  FormEventDestroy = 4,
  FormEventShow = 5,
  FormEventHide = 6,
  FormEventEnter = 7,
  FormEventLeave = 8,
  FormEventSink = 9,
  FormEventRise = 10,
  FormEventFocus = 11,
  FormEventBlur = 12,
  FormEventSelect = 13,
  FormEventDeselect = 14,
  FormEventHighlight = 15,
  FormEventDarken = 16,
  FormEventActivate = 17,
  FormEventDeactivate = 18,
  FormEventTimeout = 19,
};

// FormTimeoutAction values.
constexpr FormTimeoutAction kTimeoutNothing = 0;
constexpr FormTimeoutAction kTimeoutHide = 1;
constexpr FormTimeoutAction kTimeoutBack = 2;
constexpr FormTimeoutAction kTimeoutExit = 3;

class Form;

// The form's countdown: on expiry the form's timeout script, then the action.
class FormTimeout : public Timeout {
 public:
  FormTimeout(Form* form, FormTimeoutAction action) : form_(form), action_(action) {}
  void OnTimeOut() override;
  void SetTimeoutAction(FormTimeoutAction action) { action_ = action; }
  FormTimeoutAction GetTimeoutAction() const { return action_; }
  // The form is going; a countdown that outlives it does nothing.
  void Detach() { form_ = nullptr; }

 private:
  Form* form_;  // not held
  FormTimeoutAction action_;
};

class Form : public IForm, public IControlListener {
 public:
  static constexpr unsigned int kMaxControlId = 4096;   // link words carry 12 bits
  static constexpr unsigned int kMaxNesting = 16;       // containers in containers
  static constexpr unsigned int kHeaderSize = 16;
  static constexpr unsigned int kRecordSize = 20;       // a control record before its parameter words
  static constexpr unsigned int kCommandHeadSize = 12;  // a command record before its script

  struct FormCommand {
    unsigned int event = 0;
    ControlCommand command = 0;
    short controlId = -1;
    unsigned short size = 0;
    unsigned char* script = nullptr;  // size + 1 bytes, the last 0
  };

  Form(unsigned int formId, IOSD* osd, unsigned char scene, IFormListener* listener, IBinary* binary, IForm* parent);
  virtual ~Form();
  // The end of creation: the creation script and the listener.
  void Created();

  int Hold() override { return static_cast<int>(++count_); }
  int Release() override;

  IOSD* GetOSD() override { return osd_; }
  unsigned int GetClassID() override { return formId_; }
  ISession* GetSession() override { return session_; }
  IControl* GetControl(unsigned int controlId) override;
  IControl* GetFirstControl() override {
    ControlBase* first = controls_.GetFirstElement();
    return first ? first->AsControl() : nullptr;
  }
  void SetSession(ISession* session) override { session_ = session; }
  void SetPosition(short x, short y) override;
  void SetSize(short width, short height) override;
  void SetTimeOut(unsigned int milliseconds) override;
  void SetTimeOutAction(FormTimeoutAction action) override;
  bool IsVisible() override { return visible_ != 0; }
  bool IsFocused() override { return focused_ != 0; }
  bool IsSunken() override { return sunken_ != 0; }
  void Show() override { ShowForm(); }
  void Hide() override;
  void Focus() override;
  void Blur() override;
  void Sink() override;
  void Rise() override;
  void Timeout() override;
  void HideImmediately() override { Hide(); }
  bool Command(ControlCommand command) override;
  void AddControl(IControl* control) override;
  void RemoveControl(IControl* control) override;

  bool OnFocus(IControl* c) override { return Notify(FormEventFocus, c); }
  bool OnBlur(IControl* c) override { return Notify(FormEventBlur, c); }
  bool OnSelect(IControl* c) override { return Notify(FormEventSelect, c); }
  bool OnDeselect(IControl* c) override { return Notify(FormEventDeselect, c); }
  bool OnSink(IControl* c) override { return Notify(FormEventSink, c); }
  bool OnRise(IControl* c) override { return Notify(FormEventRise, c); }
  bool OnHighlight(IControl* c) override { return Notify(FormEventHighlight, c); }
  bool OnDarken(IControl* c) override { return Notify(FormEventDarken, c); }
  bool OnActivate(IControl* c) override { return Notify(FormEventActivate, c); }
  bool OnDeactivate(IControl* c) override { return Notify(FormEventDeactivate, c); }
  bool OnEnter(IControl* c) override { return Notify(FormEventEnter, c); }
  bool OnLeave(IControl* c) override { return Notify(FormEventLeave, c); }
  bool OnCommand(IControl* control, ControlCommand command) override;

  // Show with its answer: false when the form was already visible.
  bool ShowForm();
  // Runs the first script recorded for (event, command, control); true when the event counts as
  // handled: the script failed, returned nothing, nil, false or 0, or its run destroyed the form.
  bool ExcuteCommand(unsigned int event, ControlCommand command, IControl* control);

  ILayer* GetFormLayer() const { return layer_; }
  unsigned char GetSceneNumber() const { return scene_; }
  unsigned int GetControlCount() const { return controlCount_; }
  unsigned int GetCommandCount() const { return commandCount_; }
  const FormCommand* GetCommand(unsigned int index) const {
    return index < commandCount_ ? &commands_[index] : nullptr;
  }
  unsigned int GetTimeOut() const { return timeoutValue_; }
  FormTimeoutAction GetTimeOutAction() const { return timeoutAction_; }
  FormTimeout* GetFormTimeout() const { return timeout_; }
  // Records of the description that were skipped as broken.
  unsigned int GetFaultCount() const { return faults_; }

 private:
  bool Notify(unsigned int event, IControl* control) { return ExcuteCommand(event, kCommandNone, control); }
  void CreateControls(const uint8_t* data, size_t size);
  void CreateChain(const uint8_t* data, size_t size, uint32_t offset, IContainer* container, IAnimation* animation,
                   unsigned int depth, bool* seen);
  void Fault(const char* what, size_t offset);
  // Reports a script of this form that failed (its error went to the script host).
  void ScriptFailed(const FormCommand& script);
  int TableIndexOf(IControl* control) const;
  void RestartTimeout();

  unsigned int count_ = 0;
  unsigned int formId_;
  IOSD* osd_;  // not held
  unsigned char scene_;
  IForm* owner_;
  IFormListener* listener_;  // not held
  ISession* session_ = nullptr;  // not held; set by the session that holds the form
  PELOObjPtr<ILayer> layer_;
  PELOObjPtr<IScriptContext> context_;
  FormTimeout* timeout_ = nullptr;  // held
  unsigned int commandCount_ = 0;
  FormCommand* commands_ = nullptr;
  unsigned int controlCount_ = 0;
  IControl** table_ = nullptr;  // by control id; the collections hold the references
  ControlCollection controls_;
  unsigned int timeoutValue_ = 0;
  FormTimeoutAction timeoutAction_ = kTimeoutHide;
  unsigned char visible_ = 0, focused_ = 0, sunken_ = 0;
  // While the form is being made or taken apart, a release to 0 does not destroy it again.
  unsigned char settled_ = 0;
  unsigned int faults_ = 0;
};

// Whether a form description's header names the version this engine reads.
bool IsCurrentFormVersion(const void* data, size_t size);

}  // namespace peloxx
