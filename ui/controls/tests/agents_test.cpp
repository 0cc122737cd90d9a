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

// Lua chunks run against a host that wraps recording forms in agents, so the tests can compare
// what a script did with the calls that reached the C++ side. The fixture gives the engine its
// host, and the forms and sessions a chunk asks for are made by Host. Forms, data sets and
// animations append to one shared Log, which the tests empty between steps. That log must outlive
// every object holding its address, including those released only when the engine goes.
class LoggedForm : public PELOObject<pelotest::FormStandIn, LoggedForm> {
 public:
  LoggedForm(Log* log, unsigned int id) : log_(log), name_("F" + std::to_string(id)), id_(id) {
    // Born here and Gone in the destructor pass the same IForm address, so the two calls can be
    // paired.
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
    // Only the low byte is kept, so the script's 0x80000005 is logged as 5.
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
    // The true argument makes the agent own the form. Nothing here keeps the pointer, so the form
    // lives only as long as its agent or the session it was forwarded to.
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
    // A failed chunk gives -999, and so does one that leaves result untouched.
    return engine->Execute(chunk.data(), static_cast<unsigned int>(chunk.size()), &result) ? result : -999;
  }
  Log Take() {
    Log taken;
    // Swapping leaves log empty, so each Take returns only the calls made since the one before.
    taken.swap(log);
    return taken;
  }
  // Declared first and so destroyed last: a form released with the engine still writes its "~F"
  // entry here.
  Log log;
  PELOObjPtr<Host> host{new Host(&log)};
  PELOObjPtr<IScriptEngine> engine;
};

TEST_F(Agents, ScriptsMakeSessionsAndFormsAndDropThem) {
  EXPECT_EQ(Run("s = newSession() a = newForm(1, 0) b = newForm(2, 0) s.Forward(a, 0) s.Forward(b, 0)"
                " return s.GetLevel()"),
            2);
  // Forwarding b sinks and blurs F1 before F2 is shown and focused.
  EXPECT_EQ(Take(), (Log{"F1.Show", "F1.Focus", "F1.Sink", "F1.Blur", "F2.Show", "F2.Focus"}));
  // Index 0 is the newest form: 2 * 10 + 1 = 21.
  EXPECT_EQ(Run("return s.GetForm(0).GetClassID() * 10 + s.GetForm(1).GetClassID()"), 21);
  Run("s.Command(0x80000005)");
  EXPECT_EQ(Take(), (Log{"F2.Command(5)"}));
  // Turn and Forward take only form agents.
  Run("s.Turn(s) s.Forward(s, 0)");
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Run("s.Turn(5)"), -999);
  // Dropped by the script: the session goes with the collector, and its forms with it.
  Run("a = nil b = nil s = nil");
  // Searches log in place, without Take, so entries from earlier chunks still count.
  auto gone = [&](const char* what) { return std::find(log.begin(), log.end(), what) != log.end(); };
  int chunks = 0;
  // Each chunk gives the collector another chance to run; the limit of 20 ends the loop if the
  // forms are never released.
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
  // With false the agent does not own the control, so hold alone decides when it goes.
  PELOObjPtr<IScriptAgent> agent(peloCreateControlAgent(control, false));
  context->SetLocalObject("thisControl", agent);
  // Runs in the context rather than through the fixture's Run, because thisControl is set only
  // there.
  auto run = [&](const char* chunk) {
    int result = -999;
    return context->Execute(chunk, static_cast<unsigned int>(std::strlen(chunk)), &result) ? result : -999;
  };
  Take();
  // Arguments are cut to signed 16 bits: 70000 - 65536 = 4464 and 65536 + 20 becomes 20, while -5
  // fits and stays.
  run("thisControl.SetPosition(70000, -5) thisControl.SetSize(65536 + 20, 3)");
  EXPECT_EQ(Take(), (Log{"A.layer.Set(1,4464)", "A.layer.Set(2,-5)", "A.layer.Set(4,20)", "A.layer.Set(5,3)"}));
  // Zero counts as true in Lua, so Show(0) shows the control; only false hides it.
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
  // Calls through an agent with nothing behind it must not reach the host as script errors either.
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
  // The engine's global still holds the agent, so the engine is dropped while the slot and data
  // set are alive.
  engine = nullptr;
}

// Named fields: "Number" (integer, index 0), "Name" (string, 1) and "5" (integer, 3). Writes are
// logged as "int(item,field)=value" and "str(item,field)=text/length" ("null" for no data).
class NamedDataSet : public PELOObject<IDataSet, NamedDataSet> {
 public:
  explicit NamedDataSet(Log* log) : log_(log) {}
  void Open() override {}
  void Close() override {}
  int GetItemCount() override { return 10; }
  int GetFieldCount() override { return 4; }
  int GetMinValue(int, int) override { return 0; }
  int GetMaxValue(int, int) override { return 0; }
  int GetMaxLength(int, int) override { return 0; }
  // The value encodes where it was read: item 7, field 3 gives 703.
  int GetInteger(int item, int field) override { return item * 100 + field; }
  void SetInteger(int item, int field, int value) override {
    log_->push_back("int(" + std::to_string(item) + "," + std::to_string(field) + ")=" + std::to_string(value));
  }
  const void* GetString(int item, int, unsigned int* bytes, TextEncoding* encoding) override {
    // Item 9 fills its whole field: no terminator within the byte count.
    static const char kNames[] = "name0name1name2name3name4name5name6name7name8FULLFIELD";
    *bytes = item == 9 ? 4 : 5;
    *encoding = TextEncodingByte;
    // Names start five bytes apart, so item 2 is at offset 10 and item 9 at 45. A reader that
    // ignores the byte count would run on from "FULL" into "FIELD".
    return item >= 0 && item <= 9 ? kNames + item * 5 : nullptr;
  }
  void SetString(int item, int field, const void* data, unsigned int bytes, TextEncoding) override {
    log_->push_back("str(" + std::to_string(item) + "," + std::to_string(field) + ")=" +
                    (data ? std::string(static_cast<const char*>(data), bytes) : "null") + "/" + std::to_string(bytes));
  }
  unsigned short GetChar(int, int, unsigned int) override { return 0; }
  void SetChar(int, int, unsigned int, unsigned short) override {}
  IImage* GetImage(int, int) override { return nullptr; }
  void SetImage(int, int, IImage*) override {}
  // Any name but "Name" is an integer, and GetFieldIndex sends unknown names to 0, so a misspelt
  // field reads as "Number".
  int GetFieldType(const char* name) override { return std::strcmp(name, "Name") == 0 ? 1 : 0; }
  int GetFieldIndex(const char* name) override {
    return std::strcmp(name, "Name") == 0 ? 1 : std::strcmp(name, "5") == 0 ? 3 : 0;
  }

 private:
  Log* log_;
};

TEST_F(Agents, DataSlotFieldsOfTheWholeSlotAndOfOneItem) {
  PELOObjPtr<IDataSlot> slot(peloCreateDataSlot("Channel"));
  PELOObjPtr<NamedDataSet> data(new NamedDataSet(&log));
  slot->SetDataSet(data);
  engine->SetDataObject("Channel", peloCreateDataSlotAgent(slot));
  auto text = [&](const std::string& expression) {
    Run("Test = " + expression);
    int result = -999;
    // Execute hands back only an integer, so the text left in the global Test is mapped to a
    // number. The chain works for 'name0' because 0 is true in Lua; 99 means some other value.
    const std::string chunk = "return Test == 'name2' and 2 or Test == 'name0' and 0 or Test == nil and -1 or 99";
    engine->Execute(chunk.data(), static_cast<unsigned int>(chunk.size()), &result);
    return result;
  };
  // Without an index the slot reads item 0 here, as its cursors were never moved.
  EXPECT_EQ(text("Channel.Name"), 0);
  EXPECT_EQ(text("Channel[2].Name"), 2);
  EXPECT_EQ(text("Channel['2'].Name"), 2);
  EXPECT_EQ(Run("return Channel.Number"), 0);
  EXPECT_EQ(Run("return Channel[7].Number"), 700);
  // A number indexing an item is a field name.
  EXPECT_EQ(Run("return Channel[7][5]"), 703);
  EXPECT_EQ(Run("return Channel[9].Name == 'FULL'"), 1);
  Take();
  // Values are converted to the field's type: '8' becomes 8, a table becomes 0, 12 becomes the
  // two-byte text "12", and nil is written as no data.
  Run("Channel.Number = 7 Channel[3].Number = '8' Channel[3].Number = {} Channel['4'].Name = 12 Channel[3].Name = nil");
  EXPECT_EQ(Take(), (Log{"int(0,0)=7", "int(3,0)=8", "int(3,0)=0", "str(4,1)=12/2", "str(3,1)=null/0"}));
  // The streamed errors[0] is evaluated only when the check fails, that is, when there is an error
  // to show.
  EXPECT_TRUE(host->errors.empty()) << host->errors[0];
  engine = nullptr;
}

}  // namespace
}  // namespace controltest
