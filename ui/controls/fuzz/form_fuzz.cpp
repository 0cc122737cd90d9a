// Fuzz target: a form read from the input, then shown, given every key and a few other commands,
// timed out, hidden and destroyed. Containers stand for class id 13, plain controls for the rest.
#include <cstddef>
#include <cstdint>

#include "pelo/control.h"
#include "pelo/creators.h"
#include "pelo/form.h"
#include "pelo/lua_script.h"
#include "pelo_testing/stand_ins.h"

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

class Factory : public PELOObject<IControlFactory, Factory> {
 public:
  void SetUserControlFactory(IUserControlFactory*) override {}
  IControl* CreateFromClassID(IResource*, unsigned int classId, unsigned int controlId, IControlListener* listener,
                              const ParameterBlock&, IAnimation**) override {
    if (classId == ControlClassPanel)
      return new Container(nullptr, classId, controlId, listener, nullptr, 0, 0, nullptr, nullptr);
    return new Control(nullptr, classId, controlId, listener, nullptr, 0, 0, nullptr);
  }
};

constexpr long kBudget = 20000;  // instructions a chunk may run

class Osd : public PELOObject<pelotest::OsdStandIn, Osd>, public IScriptHost {
 public:
  Osd() : factory_(new Factory) {
    engine_ = peloCreateLua(this);
    // A script that loops runs up to the budget each time one of its events comes: the set's
    // budget would make such an input take seconds. The ending is the same at a smaller budget.
    if (IScriptEngine* engine = engine_) static_cast<LuaScriptEngine*>(engine)->SetInstructionBudget(kBudget);
  }
  ~Osd() override { engine_ = nullptr; }
  int Hold() override { return PELOObject::Hold(); }
  int Release() override { return PELOObject::Release(); }
  IScriptEngine* GetScriptEngine() override { return engine_; }
  IControlFactory* GetControlFactory() override { return factory_; }
  IScriptAgent* CreateAnimation(unsigned int) override { return nullptr; }
  IScriptAgent* CreateControl(unsigned int) override { return nullptr; }
  IScriptAgent* CreateForm(unsigned int, unsigned char) override { return nullptr; }
  IScriptAgent* CreateSession() override { return nullptr; }
  IScriptAgent* CreateTimeout() override { return nullptr; }
  void ShowError(const char*) override {}

 private:
  PELOObjPtr<IScriptEngine> engine_;
  PELOObjPtr<IControlFactory> factory_;
};

void Quiet(const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  peloSetDebugOutput(Quiet, nullptr);
  PELOObjPtr<Osd> osd(new Osd);
  PELOObjPtr<Binary> binary(new Binary(data, size));
  PELOObjPtr<IForm> form(peloCreateForm(1, osd, 0, nullptr, binary, nullptr));
  if (!form) return 0;
  form->SetTimeOut(50);
  form->Show();
  form->Focus();
  for (ControlCommand c = 0x80000001u; c <= 0x80000006u; c++) form->Command(c);
  form->Command(0x80000010u);
  form->Sink();
  form->Rise();
  peloUpdateTick(100);
  for (unsigned int id = 0; id < 8; id++) {
    if (IControl* control = form->GetControl(id)) control->Command(0x80000005u);
  }
  form->Blur();
  form->Hide();
  return 0;
}
