// The session.
#include "pelo/session.h"

#include <new>

#include "pelo/creators.h"
#include "pelo/live.h"

namespace peloxx {
namespace {
constexpr char kPeloSource[] = "src/control/session";

// Commands one delivery hands on, its own and those its scripts send. A script that answers a
// command by sending one (to itself, or in a ring of forms) would otherwise keep the delivery
// loop, and the UI thread, going for ever.
constexpr int kCommandsPerDelivery = 256;

class ECommandLoop : public Error {
 public:
  explicit ECommandLoop(unsigned int command) : command_(command) {}
  void Output() const override {
    peloDebugMessage("scripts keep sending commands: after ");
    peloDebugMessage(kCommandsPerDelivery);
    peloDebugMessage(" in one delivery, command ");
    peloDebugMessage(command_);
    peloDebugMessage(" and those queued behind it dropped");
  }

 private:
  unsigned int command_;
};
}  // namespace

Session::Session() { LiveObjects::Born(static_cast<ISession*>(this)); }

Session::~Session() {
  LiveObjects::Gone(static_cast<ISession*>(this));
  for (unsigned int i = level_; i-- > 0;) {
    if (slots_[i].form) slots_[i].form->SetSession(nullptr);
    slots_[i].form = nullptr;
  }
}

bool Session::PushForm(IForm* form) {
  if (level_ >= kMaxForms) return false;
  // The form's focus script runs before the form knows its session.
  form->Focus();
  form->SetSession(this);
  SessionForm& slot = slots_[level_];
  slot.form = form;
  slot.group = group_;
  slot.shown = 1;
  level_++;
  return true;
}

bool Session::PopForm() {
  if (level_ == 0) return false;
  SessionForm& slot = slots_[level_ - 1];
  // Held until the slot lets go, so the form outlives its own Blur.
  PELOObjPtr<IForm> form = slot.form;
  form->Blur();
  form->SetSession(nullptr);
  level_--;
  slot.form = nullptr;
  slot.group = 0;
  slot.shown = 0;
  return true;
}

bool Session::Forward(IForm* form, ForwardOption option) {
  if (!form) return false;
  PELOObjPtr<IForm> keep(form);
  if (option == 2) {
    for (unsigned int i = 0; i < level_; i++) {
      SessionForm& slot = slots_[i];
      if (slot.group != group_) continue;
      if (slot.form->IsVisible()) {
        slot.shown = 1;
        slot.form->Hide();
      } else {
        slot.shown = 0;
      }
    }
    group_++;
  }
  if (level_ > 0) {
    IForm* top = slots_[level_ - 1].form;
    if (option == 1) top->Hide();
    top->Sink();
    top->Blur();
  }
  form->Show();
  return PushForm(form);
}

bool Session::TurnForm(IForm* form) {
  if (!form) return false;
  PELOObjPtr<IForm> keep(form);
  PopForm();
  form->Show();
  return PushForm(form);
}

bool Session::BackForm() {
  if (!PopForm() || level_ == 0) return false;
  SessionForm& top = slots_[level_ - 1];
  PELOObjPtr<IForm> form = top.form;
  if (top.group == group_) {
    form->Show();
  } else {
    // Leaving a group: the forms of the one below that were shown come back, bottom up.
    group_ = top.group;
    for (unsigned int i = 0; i < level_; i++)
      if (slots_[i].group == group_ && slots_[i].shown) slots_[i].form->Show();
  }
  form->Focus();
  form->Rise();
  return true;
}

void Session::Exit() {
  while (level_ > 0) {
    SessionForm& slot = slots_[level_ - 1];
    PELOObjPtr<IForm> form = slot.form;
    form->Blur();
    form->Hide();
    form->SetSession(nullptr);
    slot.form = nullptr;
    level_--;
  }
}

bool Session::Command(ControlCommand command) {
  // A full queue refuses the command with a report.
  if (!commands_.PostMessage(command)) return false;
  if (busy_) return true;  // handled after the one in hand
  // Busy for the loop however it is left: a script error raised below (Lua's errors are C++
  // exceptions) unwinds through here and must not leave the session queueing for ever. The
  // commands such a run left queued go with it. A command's script may drop the last other
  // reference to the session: it is held for the loop and let go last (which may destroy it).
  struct Busy {
    explicit Busy(Session* s) : session(s), held(s->count_ > 0) {
      session->busy_ = 1;
      if (held) session->Hold();
    }
    ~Busy() {
      if (!done) {
        ControlCommand dropped;
        while (session->commands_.GetMessage(&dropped)) {
        }
      }
      session->busy_ = 0;
      if (held) session->Release();
    }
    Session* session;
    bool held;
    bool done = false;
  } busy(this);
  bool handled = false, first = true;
  ControlCommand next;
  int delivered = 0;
  while (commands_.GetMessage(&next)) {
    if (level_ == 0) continue;
    if (++delivered > kCommandsPerDelivery) {
      PELO_REPORT(ECommandLoop(next));
      return handled;  // not done: what is still queued goes with this delivery
    }
    PELOObjPtr<IForm> top = slots_[level_ - 1].form;
    const bool answer = top->Command(next);
    if (first) handled = answer;
    first = false;
  }
  busy.done = true;
  return handled;
}

IForm* Session::GetForm(int position) {
  if (position == 0) return level_ ? static_cast<IForm*>(slots_[level_ - 1].form) : nullptr;
  if (position < 0 || static_cast<unsigned int>(position) > level_) return nullptr;
  return slots_[position - 1].form;
}

ISession* peloCreateSession() {
  Session* session = new (std::nothrow) Session();
  if (!session) PELO_REPORT(EOutOfMemory());
  return session;
}

}  // namespace peloxx
