// Script agents: each wraps one engine object and turns a script's method call into one call on
// it. Owning agents (made behind newForm, newSession and newTimeout) hold their object; the
// others check that their form, session or control still lives before they use it.
#include <cstring>
#include <new>

#include "pelo/agents.h"
#include "pelo/creators.h"
#include "pelo/live.h"
#include "pelo/osd.h"
#include "pelo/timeout.h"

namespace peloxx {
namespace {
// Routes a script's method call by name to an engine object. Invoke resolves the object, drops the
// call when there is none or its tracked life has ended, and passes it on to the dispatcher for
// that type. The dispatcher compares the name with those it knows, reads arguments from the
// IScriptParameters and puts a result back there; an unknown name answers false. Engine objects
// among the results are wrapped in a new agent, which Give hands to the call or destroys.
constexpr char kPeloSource[] = "src/script/agents";

// Exact, case-sensitive match. Neither pointer may be null; both Invoke methods check the name
// before a dispatcher gets here.
bool Is(const char* name, const char* method) { return std::strcmp(name, method) == 0; }
// Script integers are cut to the width of the engine's parameter, not clamped: 40000 becomes
// -25536 here, while 256 becomes 0 in U8 and 65536 becomes 0 in U16.
short S16(int v) { return static_cast<short>(v); }
unsigned char U8(int v) { return static_cast<unsigned char>(v); }
unsigned short U16(int v) { return static_cast<unsigned short>(v); }

// An agent over T. Owning: one reference for the agent's life. Not owning: the object is used
// only while the life it had when the agent was made goes on (objects not tracked are trusted:
// the OSD, its data slots and bindings, which outlive every script).
template <class T, unsigned int Type, bool Tracked>
class Agent : public PELOObject<IScriptAgent, Agent<T, Type, Tracked>> {
 public:
  using Method = bool (*)(T* object, const char* name, IScriptParameters* p);
  // A null object is allowed: owned_ then stays false whatever was asked, so Hold and Release are
  // never called on null, and the agent simply refuses each call.
  Agent(T* object, bool owned, Method method)
      : object_(object), owned_(owned && object), serial_(LiveObjects::SerialOf(object)), method_(method) {
    if (owned_) object_->Hold();
  }
  ~Agent() override {
    if (owned_) object_->Release();
  }
  // Tells a reader which T the void pointer from GetObject must be cast back to; SessionMethod
  // checks it before it casts to IForm.
  unsigned int GetObjectType() override { return Type; }
  void* GetObject() override { return Object(); }
  bool Invoke(const char* name, IScriptParameters* p) override {
    T* object = Object();
    // The Lua caller ignores the returned false, so a script that uses a dead object gets no
    // result rather than an error. The dispatchers rely on this test and check none of the three
    // again.
    if (!object || !name || !p) return false;
    return method_(object, name, p);
  }

 private:
  T* Object() const {
    // An owned object needs no check, since the agent's own reference keeps it alive.
    if (!object_ || owned_ || !Tracked) return object_;
    // The address alone would not do, as a freed one can be used again; the serial taken in the
    // constructor is compared with it.
    return LiveObjects::IsAlive(object_, serial_) ? object_ : nullptr;
  }
  T* object_;
  bool owned_;
  unsigned long serial_;
  Method method_;
};

template <class T, unsigned int Type, bool Tracked>
IScriptAgent* Make(T* object, bool owned, typename Agent<T, Type, Tracked>::Method method) {
  // The new agent starts with no reference of its own; whoever keeps it must take one. A null
  // object still gives an agent, so null here means that memory ran out.
  auto* agent = new (std::nothrow) Agent<T, Type, Tracked>(object, owned, method);
  if (!agent) PELO_REPORT(EOutOfMemory());
  return agent;
}

// Gives the call a new agent, or nothing when none could be made.
bool Give(IScriptParameters* p, IScriptAgent* agent) {
  // Ends the call with no values, which a Lua script reads as nil.
  if (!agent) return p->ReturnNull();
  if (!p->ReturnObject(agent)) {
    // Not taken (the call already has its result): the new agent goes again.
    agent->Hold();
    // The count goes 0, 1, 0, so the agent ends by the same path as any other, and an owning one
    // lets its object go in its destructor.
    agent->Release();
  }
  return true;
}

// Argument 0 is the first value in the script's parentheses, so Lua scripts call with a dot, as in
// osd.Show(3). A colon would pass the agent itself as argument 0 and move the rest up by one.
bool OsdMethod(IOSD* osd, const char* name, IScriptParameters* p) {
  if (Is(name, "GetDataSlot") || Is(name, "GetDataBinding")) {
    const char* which = p->GetString(0);
    if (!which) return false;
    if (Is(name, "GetDataSlot")) {
      IDataSlot* slot = osd->GetDataSlot(which);
      // An unknown slot name gives the script no result, unlike the form and control lookups
      // below, which wrap even a null.
      return slot ? Give(p, peloCreateDataSlotAgent(slot)) : false;
    }
    IDataBinding* binding = osd->GetDataBinding(which);
    return binding ? Give(p, peloCreateDataBindingAgent(binding)) : false;
  }
  if (Is(name, "Event")) return p->ReturnInteger(osd->Event(static_cast<unsigned int>(p->GetInteger(0))));
  if (Is(name, "Update")) {
    // A missing argument reads as false, so Update() without arguments asks for neither.
    const bool repaint = p->GetBoolean(0), wait = p->GetBoolean(1);
    osd->Update(repaint, wait);
  } else if (Is(name, "UpdateDataSets")) {
    osd->UpdateDataSets();
  } else if (Is(name, "Open")) {
    osd->Open(U8(p->GetInteger(0)), U16(p->GetInteger(1)), U16(p->GetInteger(2)), U16(p->GetInteger(3)),
              U16(p->GetInteger(4)));
  } else if (Is(name, "Close")) {
    osd->Close(U8(p->GetInteger(0)));
  } else if (Is(name, "SetDefaultScene")) {
    osd->SetDefaultScene(U8(p->GetInteger(0)));
  } else if (Is(name, "SetSceneBackground")) {
    osd->SetSceneBackground(U8(p->GetInteger(0)), static_cast<unsigned int>(p->GetInteger(1)), U8(p->GetInteger(2)));
  } else if (Is(name, "SetPalette")) {
    osd->SetPalette(U8(p->GetInteger(0)), U16(p->GetInteger(1)), U16(p->GetInteger(2)), U16(p->GetInteger(3)),
                    U16(p->GetInteger(4)));
  } else if (Is(name, "SetStringTable")) {
    osd->SetStringTable(U16(p->GetInteger(0)));
  } else if (Is(name, "CloseResource")) {
    osd->CloseResource(U16(p->GetInteger(0)));
  } else if (Is(name, "Show")) {
    osd->Show(U8(p->GetInteger(0)));
  } else if (Is(name, "Hide")) {
    osd->Hide(U8(p->GetInteger(0)));
  } else if (Is(name, "Enable")) {
    osd->Enable(U8(p->GetInteger(0)));
  } else if (Is(name, "Disable")) {
    osd->Disable(U8(p->GetInteger(0)));
  } else {
    return false;
  }
  return true;
}

// Returns true for each name it knows, even when the call had no effect; false is kept for unknown
// names.
bool SessionMethod(ISession* session, const char* name, IScriptParameters* p) {
  if (Is(name, "Turn") || Is(name, "Forward")) {
    IScriptAgent* agent = p->GetObject(0);  // raises the type error for anything but an agent
    // The type test must come before the cast, because GetObject returns an untyped pointer. It
    // also yields null for a form that no longer lives, and the call then does nothing.
    IForm* form = agent && agent->GetObjectType() == ScriptObjectForm ? static_cast<IForm*>(agent->GetObject()) : nullptr;
    if (!form) return true;
    if (Is(name, "Turn"))
      session->Turn(form);
    else
      session->Forward(form, static_cast<ForwardOption>(p->GetInteger(1)));
  } else if (Is(name, "Back")) {
    session->Back();
  } else if (Is(name, "Exit")) {
    session->Exit();
  } else if (Is(name, "Command")) {
    session->Command(static_cast<ControlCommand>(p->GetInteger(0)));
  } else if (Is(name, "GetLevel")) {
    p->ReturnInteger(static_cast<int>(session->GetLevel()));
  } else if (Is(name, "GetForm")) {
    // The agent does not own the form, so a script that keeps it cannot prolong the form's life.
    // If there is no form at that level, the script still gets an agent, not nil, and calls on it
    // give no result.
    Give(p, peloCreateFormAgent(session->GetForm(p->GetInteger(0)), false));
  } else {
    return false;
  }
  return true;
}

bool FormMethod(IForm* form, const char* name, IScriptParameters* p) {
  if (Is(name, "GetClassID")) {
    p->ReturnInteger(static_cast<int>(form->GetClassID()));
  } else if (Is(name, "GetSession")) {
    Give(p, peloCreateSessionAgent(form->GetSession(), false));
  } else if (Is(name, "GetControl")) {
    // The id is reinterpreted as unsigned, so -1 asks for 0xFFFFFFFF. An id that finds nothing
    // gives an agent over null, as with GetForm.
    Give(p, peloCreateControlAgent(form->GetControl(static_cast<unsigned int>(p->GetInteger(0))), false));
  } else if (Is(name, "IsVisible")) {
    p->ReturnBoolean(form->IsVisible());
  } else if (Is(name, "IsFocused")) {
    p->ReturnBoolean(form->IsFocused());
  } else if (Is(name, "IsSunken")) {
    p->ReturnBoolean(form->IsSunken());
  } else if (Is(name, "Show")) {
    form->Show();
  } else if (Is(name, "Hide")) {
    form->Hide();
  } else if (Is(name, "HideImmediately")) {
    form->HideImmediately();
  } else if (Is(name, "Command")) {
    form->Command(static_cast<ControlCommand>(p->GetInteger(0)));
  } else if (Is(name, "SetPosition")) {
    // Both coordinates pass through S16, so values outside -32768 to 32767 wrap.
    form->SetPosition(S16(p->GetInteger(0)), S16(p->GetInteger(1)));
  } else if (Is(name, "SetSize")) {
    form->SetSize(S16(p->GetInteger(0)), S16(p->GetInteger(1)));
  } else if (Is(name, "SetTimeOut")) {
    form->SetTimeOut(static_cast<unsigned int>(p->GetInteger(0)));
  } else {
    return false;
  }
  return true;
}

bool ControlMethod(IControl* control, const char* name, IScriptParameters* p) {
  if (Is(name, "GetControlID")) {
    p->ReturnInteger(static_cast<int>(control->GetControlID()));
  } else if (Is(name, "GetNextControl")) {
    // After the last control a null result is still wrapped, so a script walking the controls sees
    // the end when GetControlID gives nothing, not by a nil agent.
    Give(p, peloCreateControlAgent(control->GetNextControl(), false));
  } else if (Is(name, "Activate")) {
    control->Activate(p->GetBoolean(0));
  } else if (Is(name, "Show")) {
    control->Show(p->GetBoolean(0));
  } else if (Is(name, "Select")) {
    control->Select(p->GetBoolean(0));
  } else if (Is(name, "Enable")) {
    control->Enable(p->GetBoolean(0));
  } else if (Is(name, "Command")) {
    // The number is cast without a range check, and whether the control handled the command is not
    // passed back to the script.
    control->Command(static_cast<ControlCommand>(p->GetInteger(0)));
  } else if (Is(name, "Play")) {
    control->Play(static_cast<AnimationPlay>(p->GetInteger(0)));
  } else if (Is(name, "SetPosition")) {
    control->SetPosition(S16(p->GetInteger(0)), S16(p->GetInteger(1)));
  } else if (Is(name, "SetSize")) {
    control->SetSize(S16(p->GetInteger(0)), S16(p->GetInteger(1)));
  } else if (Is(name, "Update")) {
    // Arguments are mode, item and field, and missing ones read as 0. With kUpdateData a user
    // control reacts only if both numbers match its own.
    control->Update(static_cast<ControlUpdateMode>(p->GetInteger(0)), p->GetInteger(1), p->GetInteger(2));
  } else {
    return false;
  }
  return true;
}

bool TimeoutMethod(ITimeout* timeout, const char* name, IScriptParameters* p) {
  if (Is(name, "SetCommand")) {
    timeout->SetCommand(static_cast<unsigned int>(p->GetInteger(0)));
  } else if (Is(name, "SetTimeout")) {
    // A negative number wraps to a very large one: -1 arrives as 4294967295.
    timeout->SetTimeout(static_cast<unsigned int>(p->GetInteger(0)));
  } else if (Is(name, "Reset")) {
    timeout->Reset();
  } else if (Is(name, "Start")) {
    timeout->Start();
  } else if (Is(name, "Stop")) {
    timeout->Stop();
  } else {
    return false;
  }
  return true;
}

// The same four positions can be reached as plain fields when a binding is published as a global
// through SetDataBindingObject. A binding fetched with GetDataBinding carries the general agent
// metatable, so it has just these methods.
bool BindingMethod(IDataBinding* binding, const char* name, IScriptParameters* p) {
  if (Is(name, "GetCurrentItem")) {
    p->ReturnInteger(binding->GetCurrentItem());
  } else if (Is(name, "GetCurrentField")) {
    p->ReturnInteger(binding->GetCurrentField());
  } else if (Is(name, "GetStartItem")) {
    p->ReturnInteger(binding->GetStartItem());
  } else if (Is(name, "GetStartField")) {
    p->ReturnInteger(binding->GetStartField());
  } else if (Is(name, "SetCurrentItem")) {
    binding->SetCurrentItem(p->GetInteger(0));
  } else if (Is(name, "SetCurrentField")) {
    binding->SetCurrentField(p->GetInteger(0));
  } else if (Is(name, "SetStartItem")) {
    binding->SetStartItem(p->GetInteger(0));
  } else if (Is(name, "SetStartField")) {
    binding->SetStartField(p->GetInteger(0));
  } else if (Is(name, "Update")) {
    binding->Update();
  } else {
    return false;
  }
  return true;
}

// Item and field are given as numbers in each access, in that order, with the value or character
// index after them.
bool SlotMethod(IDataSlot* slot, const char* name, IScriptParameters* p) {
  if (Is(name, "GetItemCount")) {
    p->ReturnInteger(slot->GetItemCount());
  } else if (Is(name, "GetFieldCount")) {
    p->ReturnInteger(slot->GetFieldCount());
  } else if (Is(name, "GetInteger")) {
    p->ReturnInteger(slot->GetInteger(p->GetInteger(0), p->GetInteger(1)));
  } else if (Is(name, "SetInteger")) {
    slot->SetInteger(p->GetInteger(0), p->GetInteger(1), p->GetInteger(2));
    // Marks the call as answered with zero values; the script receives nothing.
    p->ReturnNull();
  } else if (Is(name, "GetChar")) {
    // A character below 0x100 as its one byte; anything wider has no one-byte form: empty.
    const unsigned short c = slot->GetChar(p->GetInteger(0), p->GetInteger(1),
                                           static_cast<unsigned int>(p->GetInteger(2)));
    // 0x41 becomes "A". A character of 0 also reads as an empty string, since its byte is the
    // terminator.
    const char text[2] = {static_cast<char>(c < 0x100 ? c : 0), 0};
    // The buffer is local, which is enough because Lua makes its own copy of a pushed string.
    p->ReturnString(text);
  } else if (Is(name, "SetChar")) {
    const int item = p->GetInteger(0), field = p->GetInteger(1);
    const unsigned int index = static_cast<unsigned int>(p->GetInteger(2));
    // Null when the argument is neither a string nor a number, and then 0 is stored. An empty
    // string stores 0 too, by way of its terminator. Of a longer text only the first byte counts:
    // "AB" stores 0x41.
    const char* text = p->GetString(3);
    // The first byte widened with its sign, as the set has always stored it.
    const unsigned short c = text ? static_cast<unsigned short>(static_cast<short>(static_cast<signed char>(text[0]))) : 0;
    slot->SetChar(item, field, index, c);
    p->ReturnNull();
  } else if (Is(name, "Update")) {
    slot->Update();
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The OSD is neither held nor tracked, so this agent relies on the OSD outliving the scripts.
IScriptAgent* peloCreateOSDAgent(IOSD* osd) { return Make<IOSD, ScriptObjectOSD, false>(osd, false, OsdMethod); }
IScriptAgent* peloCreateSessionAgent(ISession* session, bool owned) {
  return Make<ISession, ScriptObjectSession, true>(session, owned, SessionMethod);
}
// Passes on the slot but not the agent's item index: that index serves access to fields by name,
// while the methods take their item from the arguments.
bool DataSlotAgent::Invoke(const char* name, IScriptParameters* p) {
  if (!slot_ || !name || !p) return false;
  return SlotMethod(slot_, name, p);
}

IScriptAgent* peloCreateDataSlotAgent(IDataSlot* slot) {
  // Slots have a class of their own instead of Agent because the Lua side finds it again by
  // dynamic_cast to set and read the item index.
  auto* agent = new (std::nothrow) DataSlotAgent(slot);
  if (!agent) PELO_REPORT(EOutOfMemory());
  return agent;
}
IScriptAgent* peloCreateDataBindingAgent(IDataBinding* binding) {
  return Make<IDataBinding, ScriptObjectDataBinding, false>(binding, false, BindingMethod);
}
IScriptAgent* peloCreateFormAgent(IForm* form, bool owned) {
  // With owned true the agent's reference keeps the form alive until the script's value is
  // collected; with false the serial check decides at each call.
  return Make<IForm, ScriptObjectForm, true>(form, owned, FormMethod);
}
IScriptAgent* peloCreateControlAgent(IControl* control, bool owned) {
  return Make<IControl, ScriptObjectControl, true>(control, owned, ControlMethod);
}
IScriptAgent* peloCreateTimeoutAgent(ITimeout* timeout, bool owned) {
  return Make<ITimeout, ScriptObjectTimeout, false>(timeout, owned, TimeoutMethod);
}

}  // namespace peloxx
