// Script agents driven from Lua: sessions and forms made by scripts and owned by their agents,
// control methods with their narrowed arguments, agents kept after their object went, and the
// data-slot methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pelo/button.h"
#include "pelo/creators.h"
#include "pelo/live.h"
#include "pelo/lua_script.h"
#include "pelo/session.h"
#include "recorders.h"

namespace controltest {
namespace {

class LoggedForm : public PELOObject<pelotest::FormStandIn, LoggedForm> {
 public:
  LoggedForm(Log* log, unsigned int id) : log_(log), name_("F" + std::to_string(id)), id_(id) {
    LiveObjects::Born(static_cast<IForm*>(this));
  }
  unsigned int GetClassID() override { return id_; }
  ~LoggedForm() override {
    LiveObjects::Gone(static_cast<IForm*>(this));
    log_->push_back("~" + name_);
  }
  void Show() override { log_->push_back(name_ + ".Show"); }
  void Focus() override { log_->push_back(name_ + ".Focus"); }
  void Blur() override { log_->push_back(name_ + ".Blur"); }
  void Sink() override { log_->push_back(name_ + ".Sink"); }
  bool Command(ControlCommand command) override {
    log_->push_back(name_ + ".Command(" + std::to_string(command & 0xFF) + ")");
    return true;
  }

 private:
  Log* log_;
  std::string name_;
  unsigned int id_;
};

class Host : public PELOObject<IScriptHost, Host> {
 public:
  explicit Host(Log* log) : log_(log) {}
  IScriptAgent* CreateAnimation(unsigned int) override { return nullptr; }
  IScriptAgent* CreateControl(unsigned int) override { return nullptr; }
  IScriptAgent* CreateForm(unsigned int formId, unsigned char) override {
    return peloCreateFormAgent(new LoggedForm(log_, formId), true);
  }
  IScriptAgent* CreateSession() override { return peloCreateSessionAgent(peloCreateSession(), true); }
  IScriptAgent* CreateTimeout() override { return nullptr; }
  void ShowError(const char* message) override { errors.push_back(message); }
  std::vector<std::string> errors;

 private:
  Log* log_;
};

class Agents : public ::testing::Test {
 protected:
  void SetUp() override { engine = peloCreateLua(host); }
  int Run(const std::string& chunk) {
    int result = -999;
    return engine->Execute(chunk.data(), static_cast<unsigned int>(chunk.size()), &result) ? result : -999;
  }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  Log log;
  PELOObjPtr<Host> host{new Host(&log)};
  PELOObjPtr<IScriptEngine> engine;
};

TEST_F(Agents, ScriptsMakeSessionsAndFormsAndDropThem) {
  EXPECT_EQ(Run("s = newSession() a = newForm(1, 0) b = newForm(2, 0) s.Forward(a, 0) s.Forward(b, 0)"
                " return s.GetLevel()"),
            2);
  EXPECT_EQ(Take(), (Log{"F1.Show", "F1.Focus", "F1.Sink", "F1.Blur", "F2.Show", "F2.Focus"}));
  EXPECT_EQ(Run("return s.GetForm(0).GetClassID() * 10 + s.GetForm(1).GetClassID()"), 21);
  Run("s.Command(0x80000005)");
  EXPECT_EQ(Take(), (Log{"F2.Command(5)"}));
  // Turn and Forward take only form agents.
  Run("s.Turn(s) s.Forward(s, 0)");
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Run("s.Turn(5)"), -999);
  // Dropped by the script: the session goes with the collector, and its forms with it.
  Run("a = nil b = nil s = nil");
  auto gone = [&](const char* what) { return std::find(log.begin(), log.end(), what) != log.end(); };
  int chunks = 0;
  while (chunks < 20 && !(gone("~F1") && gone("~F2"))) {
    Run("local t = {}");
    chunks++;
  }
  EXPECT_TRUE(gone("~F1") && gone("~F2"));
  EXPECT_LE(chunks, 8);  // six chunks of next to no allocation today
}

TEST_F(Agents, ControlMethodsAndNarrowedArguments) {
  auto* control = new Button(nullptr, 7, nullptr, nullptr, 0, 0, 1, new RecordingAnimation(&log, "A"), nullptr, 0, 0);
  PELOObjPtr<IControl> hold(control);
  PELOObjPtr<IScriptContext> context(engine->CreateContext());
  PELOObjPtr<IScriptAgent> agent(peloCreateControlAgent(control, false));
  context->SetLocalObject("thisControl", agent);
  auto run = [&](const char* chunk) {
    int result = -999;
    return context->Execute(chunk, static_cast<unsigned int>(std::strlen(chunk)), &result) ? result : -999;
  };
  Take();
  run("thisControl.SetPosition(70000, -5) thisControl.SetSize(65536 + 20, 3)");
  EXPECT_EQ(Take(), (Log{"A.layer.Set(1,4464)", "A.layer.Set(2,-5)", "A.layer.Set(4,20)", "A.layer.Set(5,3)"}));
  run("thisControl.Show(0)");
  EXPECT_TRUE(control->IsVisible());
  run("thisControl.Show(false)");
  EXPECT_FALSE(control->IsVisible());
  EXPECT_EQ(run("return thisControl.GetControlID()"), 7);
  // The last control: the next is an agent over nothing, whose methods give nothing.
  EXPECT_EQ(run("local n = thisControl.GetNextControl() return n ~= nil and n.GetControlID() == nil"), 1);
  // The control goes while the script keeps its agent: the agent does nothing.
  hold = nullptr;
  EXPECT_EQ(run("thisControl.Show(true) return thisControl.GetControlID() == nil"), 1);
  EXPECT_TRUE(host->errors.empty());
}

TEST_F(Agents, DataSlotMethods) {
  PELOObjPtr<IDataSlot> slot(peloCreateDataSlot("Channel"));
  PELOObjPtr<TableDataSet> data(new TableDataSet(&log));
  slot->SetDataSet(data);
  PELOObjPtr<IScriptAgent> agent(peloCreateDataSlotAgent(slot));
  engine->SetGlobalObject("Slot", agent);
  Run("Slot.SetInteger(2, 3, 44)");
  EXPECT_EQ(data->GetInteger(2, 3), 44);
  EXPECT_EQ(Run("return Slot.GetInteger(2, 3)"), 44);
  EXPECT_EQ(Run("return Slot.SetInteger(1, 1, 1) == nil"), 1);
  engine = nullptr;
}

}  // namespace
}  // namespace controltest
