// A session: the navigation history of one part of the interface, a stack of at most 100 forms
// whose top one is the current screen, in groups. Forward opens a form over the current one (or
// a new group, hiding the current group until Back leaves the new one), Turn replaces the top,
// Back returns, Exit closes all. Commands go to the top form one at a time: a command sent while
// one is being handled (by a script of that form) waits in a queue and follows it.
#pragma once

#include "pelo/interfaces.h"
#include "pelo/object.h"
#include "pelo/thread.h"

namespace peloxx {

class Session : public PELOObject<ISession, Session> {
 public:
  static constexpr unsigned int kMaxForms = 100;

  Session();
  ~Session() override;

  void Turn(IForm* form) override { TurnForm(form); }
  bool Forward(IForm* form, ForwardOption option) override;
  void Back() override { BackForm(); }
  void Exit() override;
  bool Command(ControlCommand command) override;
  unsigned int GetLevel() override { return level_; }
  // 1 and up count from the bottom, 0 is the top; anything outside the stack is null.
  IForm* GetForm(int position) override;

  // Turn and Back with their answers: false for a null form, a full session or (Back) nothing
  // left to return to; else Back answers the new top form's Rise.
  bool TurnForm(IForm* form);
  bool BackForm();
  unsigned int GetGroup() const { return group_; }

 private:
  struct SessionForm {
    PELOObjPtr<IForm> form;
    unsigned int group = 0;
    unsigned char shown = 0;  // shown again when its group returns
  };
  bool PushForm(IForm* form);
  bool PopForm();

  SessionForm slots_[kMaxForms];
  unsigned int level_ = 0;
  unsigned int group_ = 0;
  unsigned char busy_ = 0;
  MessageQueue commands_;
};

}  // namespace peloxx
