// Forms: reading the description, the controls' tree, the event scripts and the timeout.
#include "pelo/form.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pelo/creators.h"
#include "pelo/live.h"
#include "pelo/osd.h"
#include "platform/bytes.h"

namespace peloxx {
namespace {
// Builds a screen from a binary description and runs it. The constructor reads timeout, scripts,
// links and control tree; Created then runs the create script and arms deletion by reference
// count. Commands of the controls arrive in OnCommand, and ExcuteCommand finds the recorded script
// and runs it in the form's one script context. Transitions such as show, hide, focus and sink go
// to the controls first, then to the listener, then to the script, and change the state flag last.
// Damaged records are reported and skipped as long as the reader can still find its place.
constexpr char kPeloSource[] = "src/control/form";

// Relies on the key commands having consecutive codes from kCommandUp to kCommandBack, both
// included.
bool IsKey(ControlCommand command) { return command >= kCommandUp && command <= kCommandBack; }

// The description is big-endian whatever the processor. Neither reader checks bounds, so the
// caller must have done so.
uint32_t U32At(const uint8_t* data, size_t at) { return plat::LoadBe32(data + at); }
uint16_t U16At(const uint8_t* data, size_t at) { return plat::LoadBe16(data + at); }

// The names of the events a script is recorded for, by FormEventID.
constexpr const char* kEventNames[] = {"?",     "Command", "Key",      "Create", "Destroy",   "Show",     "Hide",
                                       "Enter", "Leave",   "Sink",     "Rise",   "Focus",     "Blur",     "Select",
                                       "Deselect", "Highlight", "Darken", "Activate", "Deactivate", "Timeout"};

const char* EventName(unsigned int event) {
  return event < sizeof kEventNames / sizeof kEventNames[0] ? kEventNames[event] : "?";
}

// A command code as eight hexadecimal digits.
void HexMessage(unsigned int value) {
  char text[11] = "0x";
  // Takes the digits from the highest four bits down: for 0x80000010 the first shift is 28 and
  // gives 8, the seventh is 4 and gives 1.
  for (int i = 0; i < 8; i++) text[2 + i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF];
  text[10] = 0;
  peloDebugMessage(text);
}
}  // namespace

bool IsCurrentFormVersion(const void* data, size_t size) {
  if (!data || size < 4) return false;
  unsigned int major = 0, minor = 0, patch = 0;
  peloGetVersion(&major, &minor, &patch);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The version takes four bytes: major in two, minor and patch in one each. All three must match
  // exactly.
  return U16At(bytes, 0) == major && bytes[2] == minor && bytes[3] == patch;
}

// ------------------------------------------------------------------ creation and destruction

Form::Form(unsigned int formId, IOSD* osd, unsigned char scene, IFormListener* listener, IBinary* binary,
           IForm* parent)
    : formId_(formId), osd_(osd), scene_(scene), owner_(parent ? parent : this), listener_(listener) {
  LiveObjects::Born(static_cast<IForm*>(this));
  layer_ = peloCreateLayer(osd ? osd->GetResource() : nullptr);
  if (IScene* s = osd ? osd->GetScene(scene) : nullptr) {
    if (layer_) s->AddLayer(layer_);
  }
  if (binary) {
    IScriptEngine* engine = osd ? osd->GetScriptEngine() : nullptr;
    if (engine) context_ = engine->CreateContext();
    if (context_) {
      // Scripts reach their form under this name. It is set once here, while thisSession and
      // thisControl are set again before each script.
      PELOObjPtr<IScriptAgent> self(peloCreateFormAgent(this, false));
      context_->SetLocalObject("thisForm", self);
    } else if (engine) {
      // The engine told why (the script memory is full); the form is built without its scripts.
      peloDebugMessage("Pelo++ ERROR: form ");
      peloDebugMessage(formId_);
      peloDebugMessage(": no script context, its scripts do not run\n");
    }
    CreateControls(static_cast<const uint8_t*>(binary->GetData()), binary->GetSize());
  }
  // Made after CreateControls, because the description supplies both the action and the time.
  timeout_ = new (std::nothrow) FormTimeout(this, timeoutAction_);
  if (timeout_) {
    timeout_->Hold();
    timeout_->SetTimeout(timeoutValue_);
  } else {
    PELO_REPORT(EOutOfMemory());
  }
}

// Kept apart from the constructor so that the create script and the listener meet a complete form.
// settled_ is still 0 here, so a Hold and Release pair in that script cannot delete the form.
void Form::Created() {
  ExcuteCommand(FormEventCreate, kCommandNone, nullptr);
  if (listener_) listener_->OnFormCreate(owner_ == this ? nullptr : owner_);
  settled_ = 1;
}

int Form::Release() {
  if (count_ == 0) return 0;
  // Before settled_ is set, a count of 0 deletes nothing. peloCreateForm thus returns a form with
  // nobody holding it, and the first release back to 0 after that deletes it.
  if (--count_ == 0 && settled_) {
    settled_ = 0;
    delete this;
    return 0;
  }
  return static_cast<int>(count_);
}

Form::~Form() {
  // Cleared so that references taken and dropped by the destroy script do not start a second
  // deletion.
  settled_ = 0;
  if (listener_) listener_->OnFormDestroy(owner_);
  // Has to run before the control table, the script records and the context are freed, since it
  // uses them all.
  ExcuteCommand(FormEventDestroy, kCommandNone, nullptr);
  delete[] table_;
  table_ = nullptr;
  controlCount_ = 0;
  // The table owns the script buffers; records are copied in by value and have no cleanup of their
  // own.
  for (unsigned int i = 0; i < commandCount_; i++) delete[] commands_[i].script;
  delete[] commands_;
  commands_ = nullptr;
  commandCount_ = 0;
  context_ = nullptr;
  if (IScene* s = osd_ ? osd_->GetScene(scene_) : nullptr) {
    if (layer_) s->RemoveLayer(layer_);
  }
  layer_ = nullptr;
  if (timeout_) {
    // Detached and stopped before the release, because another holder may keep the timeout object
    // alive after the form.
    timeout_->Detach();
    timeout_->TimeoutStop();
    timeout_->Release();
    timeout_ = nullptr;
  }
  // A control that is still held elsewhere must not keep a pointer to the deleted form.
  for (ControlBase* c = controls_.GetFirstElement(); c; c = c->GetNextElement()) c->SetForm(nullptr);
  controls_.ReleaseElements();
  LiveObjects::Gone(static_cast<IForm*>(this));
}

// ------------------------------------------------------------------ reading the description

void Form::Fault(const char* what, size_t offset) {
  // Only counts and reports; the caller decides whether to go on with the next record or to stop
  // reading.
  faults_++;
  peloDebugMessage("Pelo++ ERROR: form ");
  peloDebugMessage(formId_);
  peloDebugMessage(": ");
  peloDebugMessage(what);
  peloDebugMessage(" at offset ");
  peloDebugMessage(static_cast<unsigned int>(offset));
  peloDebugMessage(", skipped\n");
}

// Reads the parts in file order: header, command records, link table, then the control records.
// The position of each part follows from the length of the one before, so a part that cannot be
// measured ends the reading.
void Form::CreateControls(const uint8_t* data, size_t size) {
  if (!data || size < kHeaderSize) {
    Fault("description shorter than its header", 0);
    return;
  }
  // Another version is reported but still read.
  if (!IsCurrentFormVersion(data, size)) PELO_REPORT(EUnexpectedVersion(U16At(data, 0), data[2], data[3]));
  plat::ByteReader r(data, size);
  r.Skip(4);
  timeoutValue_ = r.U32();
  timeoutAction_ = r.U32();
  controlCount_ = r.U16();
  const unsigned int commands = r.U16();

  // Control ids fill 12 bits in a link word and a signed short in a command record; the limit
  // keeps table indexes within both.
  if (controlCount_ > kMaxControlId) {
    Fault("control count above 4096", 12);
    controlCount_ = kMaxControlId;
  }
  if (controlCount_) {
    // Zeroed, because a null entry means that no control has this id yet; the duplicate check and
    // the links depend on it.
    table_ = new (std::nothrow) IControl*[controlCount_]();
    if (!table_) {
      PELO_REPORT(EOutOfMemory());
      controlCount_ = 0;
    }
  }

  // Command records; a record that runs past the end ends the list. Each takes at least its
  // head, so the table is made for no more records than the rest of the file can hold: a header
  // that claims 65535 of them costs nothing before the records are read.
  const size_t room = std::min<size_t>(commands, r.remaining() / kCommandHeadSize);
  if (room) {
    commands_ = new (std::nothrow) FormCommand[room];
    if (!commands_) PELO_REPORT(EOutOfMemory());
  }
  // If the header claims records but none fits, the loop still runs once, so that the missing
  // record is reported.
  for (unsigned int i = 0; (commands_ || !room) && i < commands; i++) {
    const size_t at = r.position();
    FormCommand c;
    c.event = r.U32();
    c.command = r.U32();
    c.controlId = static_cast<short>(r.U16());
    c.size = r.U16();
    const uint8_t* script = r.Bytes(c.size);
    // Scripts are padded to a multiple of 4 bytes: a size of 5 skips 3 more, a size of 8 skips
    // none.
    if (!r.ok() || !r.Skip((4 - c.size % 4) % 4)) {
      Fault("command record outside the file", at);
      return;  // neither links nor controls can be found after it
    }
    // The reader is already past this record, so the ones after it are still read.
    if (IsPrecompiledChunk(script, c.size)) {
      Fault("precompiled script", at);
      continue;
    }
    // One byte more than the script for a closing zero, which c.size does not count.
    c.script = new (std::nothrow) unsigned char[c.size + 1u];
    if (!c.script) {
      PELO_REPORT(EOutOfMemory());
      continue;
    }
    if (c.size) std::memcpy(c.script, script, c.size);
    c.script[c.size] = 0;
    if (commandCount_ < room) commands_[commandCount_++] = c;
  }

  const size_t linksAt = r.position();
  const uint32_t links = r.U32();
  // Dividing the remaining bytes avoids the overflow that links * 4 could have with a huge count.
  if (!r.ok() || links > r.remaining() / 4) {
    Fault("link table outside the file", linksAt);
    return;
  }
  r.Skip(links * 4u);

  bool* seen = new (std::nothrow) bool[size / 4 + 1]();
  if (!seen) {
    PELO_REPORT(EOutOfMemory());
    return;
  }
  // The first top-level record follows the link table directly. A description that ends there has
  // no controls and is no fault.
  if (r.position() < size) CreateChain(data, size, static_cast<uint32_t>(r.position()), nullptr, nullptr, 0, seen);
  delete[] seen;

  // Links are applied only now because either end may be a control that comes late in the tree.
  for (uint32_t i = 0; i < links; i++) {
    const uint32_t w = U32At(data, linksAt + 4 + i * 4u);
    // The word holds source, target and link kind in 12, 12 and 8 bits: 0x00300502 links control 3
    // to control 5 with kind 2. A target that was not made is passed on as null.
    const uint32_t source = w >> 20, target = (w & 0xFFF00u) >> 8;
    IControl* from = source < controlCount_ ? table_[source] : nullptr;
    IControl* to = target < controlCount_ ? table_[target] : nullptr;
    if (!from) continue;  // a control that was not made links nothing
    from->Link(static_cast<ControlLink>(w & 0xFF), to);
  }
}

// One chain of siblings from `offset` on, with the children of each. `seen` marks the records
// met so far (records are 4-byte aligned, so one mark a word), which ends cycles.
void Form::CreateChain(const uint8_t* data, size_t size, uint32_t offset, IContainer* container,
                       IAnimation* animation, unsigned int depth, bool* seen) {
  IControlFactory* factory = osd_ ? osd_->GetControlFactory() : nullptr;
  // A record holds class id and control id, the offset of the next sibling at 4, of the first
  // child at 8, then position and size. The next offset is read only after the record has passed
  // the bounds check, so a continue below still reaches the next sibling.
  for (; offset != 0; offset = U32At(data, offset + 4)) {
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (offset >= size || size - offset < kRecordSize) {
      Fault("control record outside the file", offset);
      return;
    }
    if (seen[offset / 4]) {
      Fault("control record met twice", offset);
      return;
    }
    seen[offset / 4] = true;
    const unsigned int classId = U16At(data, offset), controlId = U16At(data, offset + 2);
    if (controlId >= controlCount_) {
      Fault("control id not below the control count", offset);
      continue;
    }
    if (table_[controlId]) {
      Fault("control id used twice", offset);
      continue;
    }
    // Starts again from the container's animation for each sibling. What the factory puts here
    // goes to the control's children, not to its siblings.
    IAnimation* inherited = animation;
    IControl* control =
        factory ? factory->CreateFromClassID(osd_->GetResource(), classId, controlId, this,
                                             ParameterBlock(data + offset + kRecordSize, size - offset - kRecordSize),
                                             &inherited)
                : nullptr;
    table_[controlId] = control;
    if (!control) continue;
    control->SetPosition(static_cast<short>(U16At(data, offset + 12)), static_cast<short>(U16At(data, offset + 14)));
    control->SetSize(static_cast<short>(U16At(data, offset + 16)), static_cast<short>(U16At(data, offset + 18)));
    // The control joins its parent before its own children are read, so they get the form as soon
    // as they are added.
    if (container)
      container->AddControl(control);
    else
      AddControl(control);
    const uint32_t child = U32At(data, offset + 8);
    if (child == 0) continue;
    auto* asContainer = control->IsContainer() ? dynamic_cast<IContainer*>(control) : nullptr;
    if (!asContainer) {
      Fault("children under a control that is no container", offset);
    } else if (depth + 1 >= kMaxNesting) {
      Fault("controls nested too deep", offset);
    } else {
      CreateChain(data, size, child, asContainer, inherited, depth + 1, seen);
    }
  }
}

// ------------------------------------------------------------------ scripts

void Form::ScriptFailed(const FormCommand& script) {
  peloDebugMessage("Pelo++ ERROR: form ");
  peloDebugMessage(formId_);
  peloDebugMessage(": script ");
  peloDebugMessage(EventName(script.event));
  if (script.command != kCommandNone) {
    peloDebugMessage(" ");
    HexMessage(script.command);
  }
  if (script.controlId >= 0) {
    peloDebugMessage(" of control ");
    peloDebugMessage(static_cast<int>(script.controlId));
  }
  peloDebugMessage(" failed\n");
}

int Form::TableIndexOf(IControl* control) const {
  const unsigned int id = control->GetControlID();
  // Comparing the pointer as well as the id keeps a control added later from running the scripts
  // of a described control with the same id.
  return id < controlCount_ && table_[id] == control ? static_cast<int>(id) : -2;  // -2 matches no record
}

bool Form::ExcuteCommand(unsigned int event, ControlCommand command, IControl* control) {
  if (!context_ || commandCount_ == 0) return false;
  // Index -1 stands for the form itself, matching records whose control id is 0xFFFF in the file.
  const int index = control ? TableIndexOf(control) : -1;
  const FormCommand* found = nullptr;
  for (unsigned int i = 0; i < commandCount_ && !found; i++) {
    const FormCommand& c = commands_[i];
    // The first matching record wins; a later duplicate is never run.
    if (c.event == event && c.command == command && c.controlId == index) found = &c;
  }
  if (!found) return false;
  // The script may drop the last holder of the form: the form goes once the script has returned.
  const bool hold = event != FormEventCreate && event != FormEventDestroy;
  // Read in advance, because the member is gone if the Release below deletes the form.
  const bool settled = settled_ != 0;
  if (hold) Hold();
  // A second reference to the context keeps it alive through Execute even if the form lets go of
  // its own.
  PELOObjPtr<IScriptContext> context(context_);
  {
    PELOObjPtr<IScriptAgent> session(session_ ? peloCreateSessionAgent(session_, false) : nullptr);
    PELOObjPtr<IScriptAgent> agent(control ? peloCreateControlAgent(control, false) : nullptr);
    // The context is shared by the form's scripts, so both names are set each time, to null where
    // there is no session or control. Otherwise a script would see those of the one before.
    context->SetLocalObject("thisSession", session);
    context->SetLocalObject("thisControl", agent);
  }
  int result = 0;
  const bool ran = context->Execute(found->script, found->size, &result);
  context = nullptr;
  // The engine told the host why; this says which form and script (the form is still held).
  if (!ran) ScriptFailed(*found);
  // Release also gives 0 for a form that is not settled yet, which still exists; only a settled
  // one was deleted. From there on no member may be touched.
  if (hold && Release() == 0 && settled) return true;  // the form is gone
  // A script takes the command by returning 0, and a failed script takes it too. Any other result
  // lets the command go on.
  return !ran || result == 0;
}

bool Form::OnCommand(IControl* control, ControlCommand command) {
  // Commands that are not keys share one script per control, recorded with kCommandNone; the
  // script reads here which command it was.
  if (context_) context_->SetLocalInteger("thisCommand", static_cast<int>(command));
  if (IsKey(command)) return ExcuteCommand(FormEventKey, command, control);
  return ExcuteCommand(FormEventCommand, kCommandNone, control);
}

// ------------------------------------------------------------------ screen transitions

void Form::RestartTimeout() {
  // A time of 0 means that the form has no timeout.
  if (timeoutValue_ == 0 || !timeout_) return;
  timeout_->TimeoutReset();
  timeout_->TimeoutStart();
}

bool Form::Command(ControlCommand command) {
  // A script run for the command may let go of the form: it stays until the command is through.
  PELOObjPtr<IForm> keep(this);
  if (timeout_) timeout_->TimeoutReset();
  // The first command to a hidden form only brings it back. It is answered as not taken and
  // reaches neither scripts nor controls.
  if (!visible_) {
    Show();
    return false;
  }
  // The answer is ignored: a key script of the form itself does not keep the key from the listener
  // and the controls.
  if (IsKey(command)) ExcuteCommand(FormEventKey, command, nullptr);
  if (listener_ && listener_->OnFormCommand(owner_, command)) return true;
  // Holds the control during its command, so that its next sibling can still be read if a script
  // removes it.
  PELOObjPtr<IControl> control(GetFirstControl());
  while (control) {
    if (control->Command(command)) return true;
    control = control->GetNextControl();
  }
  return false;
}

// Each transition keeps the form until it is through: its script may let the form go.
bool Form::ShowForm() {
  PELOObjPtr<IForm> keep(this);
  // Comes before the visibility test, so showing a visible form again still gives it its full
  // time.
  RestartTimeout();
  if (visible_) return false;
  // Two passes: every control is in the layer before the first one is shown. Hide likewise hides
  // them all before it removes any.
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl()) c->Install(layer_);
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl()) c->Show(true);
  if (listener_) listener_->OnFormShow(owner_);
  ExcuteCommand(FormEventShow, kCommandNone, nullptr);
  visible_ = 1;
  return true;
}

void Form::Hide() {
  if (!visible_) return;
  PELOObjPtr<IForm> keep(this);
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl()) c->Show(false);
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl()) c->UnInstall(false);
  if (listener_) listener_->OnFormHide(owner_);
  ExcuteCommand(FormEventHide, kCommandNone, nullptr);
  visible_ = 0;
}

void Form::Focus() {
  if (focused_) return;
  PELOObjPtr<IForm> keep(this);
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl()) c->Focus(true);
  if (listener_) listener_->OnFormFocus(owner_);
  ExcuteCommand(FormEventFocus, kCommandNone, nullptr);
  focused_ = 1;
}

void Form::Blur() {
  if (!focused_) return;
  PELOObjPtr<IForm> keep(this);
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl()) c->Focus(false);
  if (listener_) listener_->OnFormBlur(owner_);
  ExcuteCommand(FormEventBlur, kCommandNone, nullptr);
  focused_ = 0;
}

void Form::Sink() {
  if (sunken_) return;
  PELOObjPtr<IForm> keep(this);
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl()) c->Sink(true);
  if (listener_) listener_->OnFormSink(owner_);
  ExcuteCommand(FormEventSink, kCommandNone, nullptr);
  sunken_ = 1;
}

void Form::Rise() {
  if (!sunken_) return;
  PELOObjPtr<IForm> keep(this);
  // A form that comes back to the top starts its time afresh.
  RestartTimeout();
  for (IControl* c = GetFirstControl(); c; c = c->GetNextControl()) c->Sink(false);
  if (listener_) listener_->OnFormRise(owner_);
  ExcuteCommand(FormEventRise, kCommandNone, nullptr);
  sunken_ = 0;
}

void Form::Timeout() {
  if (listener_) listener_->OnFormTimeout(owner_);
  ExcuteCommand(FormEventTimeout, kCommandNone, nullptr);
}

void FormTimeout::OnTimeOut() {
  if (!form_) return;
  // The timeout script may let the form go: it stays until the action is done.
  PELOObjPtr<IForm> keep(form_);
  form_->Timeout();
  // Looked at again because the script that just ran may have changed it.
  if (!form_) return;
  ISession* session = form_->GetSession();
  switch (action_) {
    case kTimeoutHide:
      // A sunken form in a session stays visible; without a session the form is hidden in either
      // case.
      if (!(session && form_->IsSunken())) form_->Hide();
      break;
    case kTimeoutBack:
      // Without a session there is nothing to go back to, and the form stays as it is.
      if (session) {
        form_->Hide();
        session->Back();
      }
      break;
    case kTimeoutExit:
      // Only a visible form that is not sunken may close the session, so a covered one cannot end
      // the screen above it.
      if (session && !form_->IsSunken() && form_->IsVisible()) session->Exit();
      break;
    default:
      break;
  }
}

void Form::SetTimeOut(unsigned int milliseconds) {
  // Kept here as well, since RestartTimeout tests this copy for 0.
  timeoutValue_ = milliseconds;
  if (timeout_) timeout_->SetTimeout(milliseconds);
}

void Form::SetTimeOutAction(FormTimeoutAction action) {
  timeoutAction_ = action;
  if (timeout_) timeout_->SetTimeoutAction(action);
}

// ------------------------------------------------------------------ controls and layer

IControl* Form::GetControl(unsigned int controlId) {
  // Depth first, a container's children before its next sibling. Nesting is bounded when the form
  // is read; a control added later goes as deep as its container chain.
  struct Walk {
    static IControl* In(IControl* first, unsigned int id) {
      for (IControl* c = first; c; c = c->GetNextControl()) {
        if (c->GetControlID() == id) return c;
        if (c->IsContainer()) {
          auto* container = dynamic_cast<IContainer*>(c);
          // The first match in this order wins if an id occurs twice, which controls added at run
          // time can cause.
          if (IControl* found = container ? In(container->GetFirstControl(), id) : nullptr) return found;
        }
      }
      return nullptr;
    }
  };
  return Walk::In(GetFirstControl(), controlId);
}

void Form::AddControl(IControl* control) {
  ControlBase* base = AsControlBase(control);
  // A control that does not derive from ControlBase is ignored without a report.
  if (!base) return;
  controls_.AddElement(base);
  base->SetForm(this);
}

void Form::RemoveControl(IControl* control) {
  ControlBase* base = AsControlBase(control);
  if (!base || !controls_.Contains(base)) return;
  controls_.RemoveElement(base);
}

void Form::SetPosition(short x, short y) {
  // There is no layer if its creation failed; position and size are then dropped.
  if (!layer_) return;
  layer_->SetAttribute(AttrX, x);
  layer_->SetAttribute(AttrY, y);
}

void Form::SetSize(short width, short height) {
  if (!layer_) return;
  layer_->SetAttribute(AttrWidth, width);
  layer_->SetAttribute(AttrHeight, height);
}

IForm* peloCreateForm(unsigned int formId, IOSD* osd, unsigned char scene, IFormListener* listener, IBinary* binary,
                      IForm* parent) {
  auto* form = new (std::nothrow) Form(formId, osd, scene, listener, binary, parent);
  if (!form) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  // Runs the create script before the caller has the pointer. The caller must take a reference of
  // its own.
  form->Created();
  return form;
}

}  // namespace peloxx
