// Fuzz target: a form read from the input on the real root object, so every control record is
// made by the engine's control factory (every class id, with its animation from the stage's
// description, its binding and its parameter words as the input gives them). The form goes into
// a session, is shown and painted, gets every key and a few other commands through the session,
// a data change through its slot and bindings, a sink, a rise and a timeout, engine steps between,
// and is hidden and let go. Its scripts run on the root object's script engine. Plays still under
// way are then completed (stage.h), and nothing of the form may be left on the scene.
#include <cstddef>
#include <cstdint>

#include "pelo/control.h"
#include "pelo/creators.h"
#include "pelo/form.h"
#include "pelo/lua_script.h"
#include "stage.h"

namespace {
using namespace peloxx;

class Binary : public PELOObject<IBinary, Binary> {
 public:
  Binary(const uint8_t* data, size_t size) : data_(data), size_(static_cast<unsigned int>(size)) {}
  const void* GetData() override { return data_; }
  unsigned int GetSize() override { return size_; }

 private:
  const uint8_t* data_;
  unsigned int size_;
};

void Quiet(const char*, void*) {}

// A script that loops runs up to the budget each time one of its events comes, and one that fills
// the heap fills all of it: the set's bounds would make such an input take seconds. The ending
// is the same at smaller bounds. The heap is small enough that a filling loop meets its end
// well inside the budget (the seeds' fill reaches "not enough memory", not "ran too long"), and
// every collection after it walks little. The OSD global is not published: scripts cannot close
// the stage's scene or change its palette for the runs that follow. The globals are kept as they
// are now and put back after every run: a run's scripts may overwrite a creator or keep a form in
// a global, and the next run starts without either.
LuaScriptEngine* Prepare(pelofuzz::Stage& stage) {
  auto* lua = static_cast<LuaScriptEngine*>(stage.osd()->GetScriptEngine());
  lua->SetInstructionBudget(10000);
  lua->SetHeapLimit(32u << 10);
  lua->SetGlobalObject("OSD", nullptr);
  lua->KeepGlobals();
  return lua;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pelofuzz::Stage& stage = pelofuzz::Stage::Get();
  static LuaScriptEngine* const lua = Prepare(stage);
  peloSetDebugOutput(Quiet, nullptr);
  stage.data()->Reset();
  for (unsigned int b = 0; b < 2; b++) {
    IDataBinding* binding = stage.binding(b);
    binding->SetStartItem(0);
    binding->SetStartField(0);
    binding->SetCurrentItem(static_cast<int>(b));
    binding->SetCurrentField(0);
  }
  PELOObjPtr<Binary> binary(new Binary(data, size));
  PELOObjPtr<ISession> session(peloCreateSession());
  {
    PELOObjPtr<IForm> form(peloCreateForm(1, stage.osd(), 1, nullptr, binary, nullptr));
    if (!form) return 0;
    form->SetTimeOut(50);
    session->Forward(form, 0);
    stage.Step(1);
    for (ControlCommand c = kCommandUp; c <= kCommandBack; c++) session->Command(c);
    session->Command(0x80000010u);
    session->Command(0x80000037u);
    stage.slot()->Update();
    stage.binding(0)->SetCurrentItem(3);
    stage.binding(1)->SetStartItem(2);
    stage.binding(0)->Update();
    stage.slot()->UpdateItem(1, 2);
    stage.Step(1);
    form->Sink();
    form->Rise();
    peloUpdateTick(100);
    for (unsigned int id = 0; id < 8; id++) {
      if (IControl* control = form->GetControl(id)) control->Command(kCommandOk);
    }
    session->Exit();
    form->Hide();
  }
  session = nullptr;
  // What the scripts made (forms, sessions, agents) goes now, not in a later run.
  lua->RestoreGlobals();
  lua->CollectGarbage();
  stage.FinishPlays();
  stage.Step(1);
  if (!stage.SceneEmpty()) __builtin_trap();  // a widget of the form outlived it
  return 0;
}
