// Forms read from description files written by the form-file writer: the control tree and its
// links, the event scripts with their locals, commands through the form and its controls, the
// timeout actions, a script that lets its own form go, and broken files refused piece by piece.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pelo/creators.h"
#include "pelo/form.h"
#include "pelo/live.h"
#include "pelo/lua_script.h"
#include "pelo/session.h"
#include "pelo_testing/ui_files.h"
#include "recorders.h"
#include "tvtest/tvtest.h"

namespace controltest {
namespace {

using pelotest::Bytes;
using pelotest::FormFile;
using pelotest::Text;

constexpr unsigned int kContainerClass = ControlClassPanel;

// A plain control that logs its links and the commands it is offered; it handles `handles`.
class LoggedControl : public Control {
 public:
  LoggedControl(Log* log, unsigned int classId, unsigned int id, IControlListener* listener)
      : Control(nullptr, classId, id, listener, nullptr, 0, 0, nullptr), log_(log) {}
  void Link(ControlLink type, IControl* control) override {
    log_->push_back(Of("Link", this) + " " + std::to_string(type) + " " + Of("to", control));
  }
  bool Command(ControlCommand command) override {
    log_->push_back(Of("Command", this));
    return Control::Command(command);
  }
  void SetPosition(short x, short y) override {
    at = {x, y};
    Control::SetPosition(x, y);
  }
  std::pair<short, short> at{0, 0};

 private:
  Log* log_;
};

// Containers for class id 13, logged controls for the rest; the first parameter word of a record
// is logged with the control it made, so a test sees which record was read.
class TestFactory : public PELOObject<IControlFactory, TestFactory> {
 public:
  explicit TestFactory(Log* log) : log_(log) {}
  void SetUserControlFactory(IUserControlFactory*) override {}
  IControl* CreateFromClassID(IResource*, unsigned int classId, unsigned int controlId, IControlListener* listener,
                              const ParameterBlock& record, IAnimation**) override {
    log_->push_back("make(" + std::to_string(controlId) + "," + std::to_string(record.Word(0)) + ")");
    if (classId == kContainerClass)
      return new Container(nullptr, classId, controlId, listener, nullptr, 0, 0, nullptr, nullptr);
    return new LoggedControl(log_, classId, controlId, listener);
  }

 private:
  Log* log_;
};

class LoggedListener : public PELOObject<IFormListener, LoggedListener> {
 public:
  explicit LoggedListener(Log* log) : log_(log) {}
  void OnFormCreate(IForm* f) override { Note("OnFormCreate", f); }
  void OnFormDestroy(IForm* f) override { Note("OnFormDestroy", f); }
  void OnFormShow(IForm* f) override { Note("OnFormShow", f); }
  void OnFormHide(IForm* f) override { Note("OnFormHide", f); }
  void OnFormFocus(IForm* f) override { Note("OnFormFocus", f); }
  void OnFormBlur(IForm* f) override { Note("OnFormBlur", f); }
  void OnFormSink(IForm* f) override { Note("OnFormSink", f); }
  void OnFormRise(IForm* f) override { Note("OnFormRise", f); }
  bool OnFormCommand(IForm* f, ControlCommand) override {
    Note("OnFormCommand", f);
    return handles;
  }
  void OnFormTimeout(IForm* f) override { Note("OnFormTimeout", f); }
  bool handles = false;

 private:
  void Note(const char* what, IForm* f) { log_->push_back(std::string(what) + (f ? "" : "(null)")); }
  Log* log_;
};

class TestBinary : public PELOObject<IBinary, TestBinary> {
 public:
  explicit TestBinary(Bytes bytes) : bytes_(std::move(bytes)) {}
  const void* GetData() override { return bytes_.data(); }
  unsigned int GetSize() override { return static_cast<unsigned int>(bytes_.size()); }

 private:
  Bytes bytes_;
};

// The script global "Test": Log(text) writes to the test's log, Drop() runs the test's hook,
// Keep(agent) keeps the agent.
class TestAgent : public PELOObject<IScriptAgent, TestAgent> {
 public:
  explicit TestAgent(Log* log) : log_(log) {}
  unsigned int GetObjectType() override { return ScriptObjectOSD; }
  void* GetObject() override { return nullptr; }
  bool Invoke(const char* name, IScriptParameters* p) override {
    if (std::strcmp(name, "Log") == 0) {
      const char* text = p->GetString(0);
      log_->push_back(text ? text : "?");
    } else if (std::strcmp(name, "Drop") == 0 && drop) {
      drop();
    } else if (std::strcmp(name, "Keep") == 0) {
      kept = p->GetObject(0);
    }
    return true;
  }
  std::function<void()> drop;
  PELOObjPtr<IScriptAgent> kept;

 private:
  Log* log_;
};

class Osd : public PELOObject<pelotest::OsdStandIn, Osd>, public IScriptHost {
 public:
  explicit Osd(Log* log) : factory_(new TestFactory(log)) { engine_ = peloCreateLua(this); }
  ~Osd() override { engine_ = nullptr; }
  int Hold() override { return PELOObject::Hold(); }
  int Release() override { return PELOObject::Release(); }
  IScriptEngine* GetScriptEngine() override { return engine_; }
  IControlFactory* GetControlFactory() override { return factory_; }
  IScriptAgent* CreateAnimation(unsigned int) override { return nullptr; }
  IScriptAgent* CreateControl(unsigned int) override { return nullptr; }
  // newForm: a form of the description `formFile`, owned by the script's agent.
  IScriptAgent* CreateForm(unsigned int formId, unsigned char scene) override {
    PELOObjPtr<IBinary> binary(formFile);
    return peloCreateFormAgent(peloCreateForm(formId, this, scene, nullptr, binary, nullptr), true);
  }
  IScriptAgent* CreateSession() override { return peloCreateSessionAgent(peloCreateSession(), true); }
  IScriptAgent* CreateTimeout() override { return nullptr; }
  void ShowError(const char* message) override { errors.push_back(message); }
  std::vector<std::string> errors;
  PELOObjPtr<IBinary> formFile;

 private:
  PELOObjPtr<IScriptEngine> engine_;
  PELOObjPtr<IControlFactory> factory_;
};

FormFile::Control Plain(uint16_t id, int32_t tag = 0) {
  FormFile::Control c;
  c.classId = ControlClassRead;
  c.controlId = id;
  c.parameters = {tag};
  return c;
}

FormFile::Control Box(uint16_t id, std::vector<FormFile::Control> children) {
  FormFile::Control c;
  c.classId = kContainerClass;
  c.controlId = id;
  c.parameters = {0};
  c.children = std::move(children);
  return c;
}

FormFile::Command Script(uint32_t event, const std::string& text, int16_t control = -1,
                         uint32_t command = kCommandNone) {
  FormFile::Command c;
  c.event = event;
  c.command = command;
  c.controlId = control;
  c.script = Text(text);
  return c;
}

void Capture(const char* text, void* context) { *static_cast<std::string*>(context) += text; }

class Forms : public ::testing::Test {
 protected:
  void SetUp() override {
    peloSetDebugOutput(Capture, &debug);
    osd->GetScriptEngine()->SetGlobalObject("Test", agent);
  }
  void TearDown() override {
    forms.clear();
    peloSetDebugOutput(nullptr, nullptr);
  }
  Form* Make(const FormFile& file, IFormListener* listener = nullptr) {
    PELOObjPtr<IBinary> binary(new TestBinary(pelotest::BuildFormFile(file)));
    return Make(binary, listener);
  }
  Form* Make(IBinary* binary, IFormListener* listener = nullptr) {
    IForm* form = peloCreateForm(9, osd, 0, listener, binary, nullptr);
    forms.emplace_back(form);
    return static_cast<Form*>(form);
  }
  Form* MakeBytes(Bytes bytes) {
    PELOObjPtr<IBinary> binary(new TestBinary(std::move(bytes)));
    return Make(binary);
  }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  Log Scripts() {  // only what the scripts wrote
    Log scripts;
    for (const std::string& line : Take())
      if (line.rfind("s:", 0) == 0) scripts.push_back(line.substr(2));
    return scripts;
  }

  Log log;
  std::string debug;
  PELOObjPtr<Osd> osd{new Osd(&log)};
  PELOObjPtr<TestAgent> agent{new TestAgent(&log)};
  PELOObjPtr<LoggedListener> listener{new LoggedListener(&log)};
  std::vector<PELOObjPtr<IForm>> forms;
};

TEST_F(Forms, ReadsTheControlTreePlacesItAndAppliesTheLinks) {
  FormFile file;
  FormFile::Control a = Plain(1, 11);
  a.x = -5;
  a.y = 7;
  file.controls = {a, Box(2, {Plain(3, 33), Box(4, {Plain(5, 55)})}), Plain(6, 66)};
  file.links = {pelotest::FormLink(1, 6, 1), pelotest::FormLink(6, 5, 2)};
  Form* form = Make(file);
  EXPECT_EQ(Take(), (Log{"make(1,11)", "make(2,0)", "make(3,33)", "make(4,0)", "make(5,55)", "make(6,66)",
                         "Link(1) 1 to(6)", "Link(6) 2 to(5)"}));
  EXPECT_EQ(form->GetControlCount(), 7u);
  EXPECT_EQ(form->GetFaultCount(), 0u);
  // Top level: 1, 2, 6; the containers hold the rest.
  std::vector<unsigned int> top;
  for (IControl* c = form->GetFirstControl(); c; c = c->GetNextControl()) top.push_back(c->GetControlID());
  EXPECT_EQ(top, (std::vector<unsigned int>{1, 2, 6}));
  auto* box = dynamic_cast<Container*>(form->GetControl(2));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetControlCount(), 2u);
  ASSERT_NE(form->GetControl(5), nullptr);
  EXPECT_EQ(AsControlBase(form->GetControl(5))->GetContainer(), form->GetControl(4));
  EXPECT_EQ(form->GetControl(0), nullptr);
  EXPECT_EQ(form->GetControl(7), nullptr);
  EXPECT_EQ(static_cast<LoggedControl*>(form->GetControl(1))->at, (std::pair<short, short>{-5, 7}));
  EXPECT_TRUE(debug.empty()) << debug;
}

TEST_F(Forms, AnOlderVersionIsReportedOnceAndReadAllTheSame) {
  FormFile file;
  file.patch = 8;
  file.controls = {Plain(0)};
  file.commands = {Script(FormEventShow, "Test.Log('s:shown')")};
  Form* form = Make(file);
  EXPECT_EQ(debug.rfind("Pelo++ ERROR: unexpected Pelo++ version: expected 2.11.9", 0), 0u) << debug;
  EXPECT_NE(debug.find(" at src/control/form:"), std::string::npos) << debug;
  EXPECT_EQ(std::count(debug.begin(), debug.end(), '\n'), 1) << debug;
  EXPECT_NE(form->GetControl(0), nullptr);
  Take();
  form->Show();
  EXPECT_EQ(Scripts(), (Log{"shown"}));
  EXPECT_TRUE(form->IsVisible());
}

TEST_F(Forms, EventScriptsRunWithTheirLocalsAndTheListenerFirst) {
  FormFile file;
  file.controls = {Plain(0)};
  file.commands = {Script(FormEventCreate, "Test.Log('s:create ' .. thisForm.GetClassID())"),
                   Script(FormEventShow, "Test.Log('s:show')"),
                   Script(FormEventFocus, "Test.Log('s:focus')"),
                   Script(FormEventSink, "Test.Log('s:sink')"),
                   Script(FormEventRise, "Test.Log('s:rise')"),
                   Script(FormEventBlur, "Test.Log('s:blur')"),
                   Script(FormEventHide, "Test.Log('s:hide ' .. tostring(thisSession == nil))"),
                   Script(FormEventDestroy, "Test.Log('s:destroy')")};
  // No library: tostring is not there, so the hide script fails and reports.
  Form* form = Make(file, listener);
  EXPECT_EQ(Take(), (Log{"make(0,0)", "s:create 9", "OnFormCreate(null)"}));
  form->Show();
  form->Show();  // already shown: no second script
  form->Focus();
  form->Sink();
  form->Rise();
  form->Blur();
  EXPECT_EQ(Take(), (Log{"OnFormShow", "s:show", "OnFormFocus", "s:focus", "OnFormSink", "s:sink", "OnFormRise",
                         "s:rise", "OnFormBlur", "s:blur"}));
  form->Hide();
  EXPECT_EQ(Take(), (Log{"OnFormHide"}));
  ASSERT_EQ(osd->errors.size(), 1u);
  EXPECT_FALSE(form->IsVisible());
  forms.clear();
  EXPECT_EQ(Take(), (Log{"OnFormDestroy", "s:destroy"}));
}

// A script that fills the heap (its tables kept among the form's names) is a script error like
// any other: the engine tells the message, the form which form and which script; the form and
// the engine go on, and once the form is gone with its data the heap serves scripts again.
TEST_F(Forms, AScriptThatFillsTheHeapIsReportedWithItsFormAndScript) {
  FormFile file;
  file.controls = {Plain(1)};
  // Each OK fills one more table, kept in the list `all`, until the heap is full to the brim.
  file.commands = {Script(FormEventKey,
                          "if not all then all = {} end local t = {} all[#all + 1] = t "
                          "local i = 1 while true do t[i] = i i = i + 1 end",
                          -1, kCommandOk),
                   Script(FormEventCommand, "local z = 0 return 1 / z", 1)};
  Form* form = Make(file);
  form->Show();
  Take();
  debug.clear();
  constexpr int kFills = 20;
  for (int i = 0; i < kFills; i++) form->Command(kCommandOk);
  EXPECT_EQ(osd->errors, std::vector<std::string>(kFills, "not enough memory"));
  std::string reports;
  for (int i = 0; i < kFills; i++) reports += "Pelo++ ERROR: form 9: script Key 0x80000005 failed\n";
  EXPECT_EQ(debug, reports);
  auto* lua = static_cast<LuaScriptEngine*>(osd->GetScriptEngine());
  EXPECT_GT(lua->GetHeapBytes(), LuaScriptEngine::kHeapLimit - 4096);
  debug.clear();
  form->GetControl(1)->Command(0x80000010u);
  EXPECT_EQ(debug, "Pelo++ ERROR: form 9: script Command of control 1 failed\n");
  EXPECT_EQ(Take(), Log(kFills + 1, "Command(1)"));  // after each failed script, on to the controls

  osd->errors.clear();
  forms.clear();
  FormFile next;
  next.commands = {Script(FormEventShow, "local x = {} for i = 1, 100000 do x[i] = i end Test.Log('s:' .. #x)")};
  Make(next)->Show();
  EXPECT_EQ(Scripts(), (Log{"100000"}));
  EXPECT_TRUE(osd->errors.empty());
}

TEST_F(Forms, AKeyToAHiddenFormOnlyShowsIt) {
  FormFile file;
  file.controls = {Plain(0)};
  file.commands = {Script(FormEventKey, "Test.Log('s:down')", -1, kCommandDown),
                   Script(FormEventShow, "Test.Log('s:show')")};
  Form* form = Make(file);
  Take();
  form->Command(kCommandDown);
  EXPECT_EQ(Take(), (Log{"s:show"}));
  EXPECT_TRUE(form->IsVisible());
  // Shown: the form's own key script, then the controls.
  form->Command(kCommandDown);
  EXPECT_EQ(Take(), (Log{"s:down", "Command(0)"}));
}

TEST_F(Forms, UnhandledControlCommandsRunTheControlsScripts) {
  FormFile file;
  file.controls = {Plain(1), Plain(2), Plain(3)};
  file.commands = {
      // Control 1 passes digits on (true), control 2 keeps them; control 3 has no script.
      Script(FormEventCommand, "Test.Log('s:one ' .. thisCommand .. ' ' .. thisControl.GetControlID()) return true", 1),
      Script(FormEventCommand, "Test.Log('s:two ' .. thisCommand)", 2),
      Script(FormEventCommand, "Test.Log('s:two again')", 2),  // the second of equal records never runs
      Script(FormEventKey, "Test.Log('s:ok on 2')", 2, kCommandOk),
  };
  Form* form = Make(file);
  form->Show();
  Take();
  EXPECT_TRUE(form->Command(0x80000010u));
  EXPECT_EQ(Take(), (Log{"Command(1)", "s:one -2147483632 1", "Command(2)", "s:two -2147483632"}));
  EXPECT_TRUE(form->Command(kCommandOk));
  EXPECT_EQ(Take(), (Log{"Command(1)", "Command(2)", "s:ok on 2"}));
  // Nothing recorded for the command anywhere: offered to all, handled by none.
  EXPECT_FALSE(form->Command(kCommandLeft));
  EXPECT_EQ(Take(), (Log{"Command(1)", "Command(2)", "Command(3)"}));
  // thisCommand keeps the last command a control passed on.
  Take();
  EXPECT_TRUE(form->ExcuteCommand(FormEventCommand, kCommandNone, form->GetControl(2)));
  EXPECT_EQ(Scripts(), (Log{"two -2147483645"}));  // kCommandLeft
}

TEST_F(Forms, TheListenerMayTakeACommandBeforeTheControls) {
  FormFile file;
  file.controls = {Plain(1)};
  Form* form = Make(file, listener);
  form->Show();
  Take();
  listener->handles = true;
  EXPECT_TRUE(form->Command(kCommandUp));
  EXPECT_EQ(Take(), (Log{"OnFormCommand"}));
}

TEST_F(Forms, TimeoutActions) {
  struct Case {
    FormTimeoutAction action;
    bool inSession;
    Log scripts;
    bool visible;
    unsigned int level;  // session level after the timeout
  };
  const Case cases[] = {
      {kTimeoutNothing, true, {"timeout"}, true, 2},
      {kTimeoutHide, false, {"timeout", "hide"}, false, 0},
      {kTimeoutBack, true, {"timeout", "hide", "rise"}, false, 1},
      {kTimeoutBack, false, {"timeout"}, true, 0},
      {kTimeoutExit, true, {"timeout", "hide", "hide below"}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "action " << c.action << (c.inSession ? " in a session" : ""));
    PELOObjPtr<ISession> session(peloCreateSession());
    FormFile below;
    below.commands = {Script(FormEventRise, "Test.Log('s:rise')"), Script(FormEventHide, "Test.Log('s:hide below')")};
    FormFile file;
    file.timeout = 500;
    file.timeoutAction = c.action;
    file.commands = {Script(FormEventTimeout, "Test.Log('s:timeout')"), Script(FormEventHide, "Test.Log('s:hide')")};
    Form* form = Make(file);
    if (c.inSession) {
      session->Forward(Make(below), 0);
      session->Forward(form, 0);
    } else {
      form->Show();
    }
    Take();
    peloUpdateTick(499);
    EXPECT_TRUE(Take().empty());
    form->Command(kCommandUp);  // a command restarts the countdown
    peloUpdateTick(499);
    EXPECT_TRUE(Take().empty());
    peloUpdateTick(1);
    EXPECT_EQ(Scripts(), c.scripts);
    EXPECT_EQ(form->IsVisible(), c.visible);
    EXPECT_EQ(session->GetLevel(), c.level);
    peloUpdateTick(10000);  // stopped: nothing more
    EXPECT_TRUE(Take().empty());
    forms.clear();
  }
}

TEST_F(Forms, ANoTimeoutFormNeverCountsDown) {
  FormFile file;
  file.commands = {Script(FormEventTimeout, "Test.Log('s:timeout')")};
  Form* form = Make(file);
  form->Show();
  EXPECT_FALSE(form->GetFormTimeout()->IsRunning());
  peloUpdateTick(100000);
  EXPECT_TRUE(Scripts().empty());
}

// The hide script lets go of the last holder: the form lasts until the script is through.
TEST_F(Forms, AScriptThatReleasesItsOwnForm) {
  FormFile file;
  file.controls = {Plain(0)};
  file.commands = {Script(FormEventCreate, "Test.Keep(thisForm)"),
                   Script(FormEventHide, "Test.Drop() Test.Log('s:after drop ' .. thisForm.GetClassID())")};
  Form* form = Make(file, listener);
  form->Show();
  PELOObjPtr<IForm> only(form);
  forms.clear();
  agent->drop = [&] { only = nullptr; };
  Take();
  form->Hide();
  EXPECT_EQ(Take(), (Log{"OnFormHide", "s:after drop 9", "OnFormDestroy"}));
  // An agent kept by a script after its form went does nothing.
  osd->GetScriptEngine()->SetGlobalObject("kept", agent->kept);
  int result = -1;
  const std::string chunk = "kept.Show() return kept.GetClassID() == nil";
  ASSERT_TRUE(osd->GetScriptEngine()->Execute(chunk.data(), static_cast<unsigned int>(chunk.size()), &result));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(osd->errors.empty());
}

// Forms made by scripts belong to their agents: one the scripts no longer reach goes with the
// collector within a few chunks, also while a session had it.
TEST_F(Forms, AFormAScriptDropsIsDestroyedWithinAFewChunks) {
  FormFile file;
  file.controls = {Plain(1)};
  file.commands = {Script(FormEventDestroy, "Test.Log('s:gone ' .. thisForm.GetClassID())")};
  osd->formFile = new TestBinary(pelotest::BuildFormFile(file));
  IScriptEngine* engine = osd->GetScriptEngine();
  auto run = [&](const std::string& chunk) {
    int result = -999;
    return engine->Execute(chunk.data(), static_cast<unsigned int>(chunk.size()), &result) ? result : -999;
  };
  EXPECT_EQ(run("s = newSession() a = newForm(4, 0) b = newForm(5, 0) s.Forward(a, 0) s.Forward(b, 0) "
                "return s.GetLevel()"),
            2);
  Take();
  // b stays in the session after its agent goes; a goes with nothing left holding it.
  run("b = nil s.Back() s.Back()");
  run("a = nil");
  Log gone;
  int chunks = 0;
  while (chunks < 20 && gone.size() < 2) {
    run("local level = s.GetLevel()");  // a command chunk's usual work: one agent method
    chunks++;
    for (const std::string& line : Scripts()) gone.push_back(line);
  }
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(gone, (Log{"gone 4", "gone 5"}));
  EXPECT_LE(chunks, 8);
  EXPECT_TRUE(osd->errors.empty()) << osd->errors[0];
}

TEST_F(Forms, AFormWithoutADescription) {
  IForm* form = peloCreateForm(3, osd, 0, nullptr, nullptr, nullptr);
  forms.emplace_back(form);
  EXPECT_EQ(form->GetFirstControl(), nullptr);
  form->Show();
  EXPECT_TRUE(form->IsVisible());
  EXPECT_FALSE(form->Command(kCommandOk));
  EXPECT_FALSE(static_cast<Form*>(form)->ExcuteCommand(FormEventShow, kCommandNone, nullptr));
}

// A chunk compiled by the reference compiler (Debian's luac5.1): forms leave it out, and neither
// the engine nor a form's context runs it.
TEST_F(Forms, ChunksCompiledByLuacAreRefused) {
  if (std::system("luac5.1 -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "luac5.1 not installed";
  const std::string source = tvtest::Root() + "/shown.lua", compiled = tvtest::Root() + "/shown.luac";
  tvtest::WriteFile(source, std::string("Test.Log('s:compiled') return 1"));
  ASSERT_EQ(std::system(("luac5.1 -o '" + compiled + "' '" + source + "'").c_str()), 0);
  std::ifstream in(compiled, std::ios::binary);
  const Bytes chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(chunk.size(), 4u);
  ASSERT_EQ(chunk[0], 0x1B);

  FormFile file;
  file.controls = {Plain(0)};
  FormFile::Command show = Script(FormEventShow, "");
  show.script = chunk;
  file.commands = {show, Script(FormEventShow, "Test.Log('s:source')")};
  Form* form = Make(file);
  EXPECT_EQ(form->GetCommandCount(), 1u);
  EXPECT_NE(debug.find("precompiled script"), std::string::npos) << debug;
  form->Show();
  EXPECT_EQ(Scripts(), (Log{"source"}));

  IScriptEngine* engine = osd->GetScriptEngine();
  int result = 7;
  EXPECT_FALSE(engine->Execute(chunk.data(), static_cast<unsigned int>(chunk.size()), &result));
  PELOObjPtr<IScriptContext> context(engine->CreateContext());
  EXPECT_FALSE(context->Execute(chunk.data(), static_cast<unsigned int>(chunk.size()), &result));
  EXPECT_TRUE(Scripts().empty());
  EXPECT_EQ(osd->errors.size(), 2u);
}

// ------------------------------------------------------------------ broken descriptions

void PutU32(Bytes& bytes, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; i++) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void PutU16(Bytes& bytes, size_t at, uint16_t v) {
  bytes[at] = static_cast<uint8_t>(v >> 8);
  bytes[at + 1] = static_cast<uint8_t>(v);
}

TEST_F(Forms, BrokenControlRecordsAreSkippedWithAReport) {
  struct Case {
    const char* name;
    std::function<void(Bytes&, const std::vector<uint32_t>&)> damage;
    Log made;  // control ids and tags made, in order
    const char* report;
  };
  // Records in file order: 1 (tag 1), box 2 with children 3, 4; then 5. Each is 24 bytes.
  FormFile file;
  file.controls = {Plain(1, 1), Box(2, {Plain(3, 3), Plain(4, 4)}), Plain(5, 5)};
  const Case cases[] = {
      {"an id not below the control count", [](Bytes& b, const std::vector<uint32_t>& at) { PutU16(b, at[0] + 2, 6); },
       {"make(2,0)", "make(3,3)", "make(4,4)", "make(5,5)"}, "control id not below the control count"},
      {"an id used twice", [](Bytes& b, const std::vector<uint32_t>& at) { PutU16(b, at[4] + 2, 3); },
       {"make(1,1)", "make(2,0)", "make(3,3)", "make(4,4)"}, "control id used twice"},
      {"a next offset past the end",
       [](Bytes& b, const std::vector<uint32_t>& at) { PutU32(b, at[0] + 4, static_cast<uint32_t>(b.size()) - 8); },
       {"make(1,1)"}, "control record outside the file"},
      {"a child offset far outside", [](Bytes& b, const std::vector<uint32_t>& at) { PutU32(b, at[1] + 8, 0xFFFFFFF0u); },
       {"make(1,1)", "make(2,0)", "make(5,5)"}, "control record outside the file"},
      {"a sibling cycle", [](Bytes& b, const std::vector<uint32_t>& at) { PutU32(b, at[3] + 4, at[2]); },
       {"make(1,1)", "make(2,0)", "make(3,3)", "make(4,4)", "make(5,5)"}, "control record met twice"},
      {"a child pointing at its container",
       [](Bytes& b, const std::vector<uint32_t>& at) { PutU32(b, at[3] + 4, at[1]); },
       {"make(1,1)", "make(2,0)", "make(3,3)", "make(4,4)", "make(5,5)"}, "control record met twice"},
      {"children under a plain control", [](Bytes& b, const std::vector<uint32_t>& at) { PutU32(b, at[0] + 8, at[4]); },
       {"make(1,1)", "make(2,0)", "make(3,3)", "make(4,4)", "make(5,5)"}, "children under a control that is no container"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> at;
    Bytes bytes = pelotest::BuildFormFile(file, &at);
    ASSERT_EQ(at.size(), 5u);
    c.damage(bytes, at);
    debug.clear();
    Form* form = MakeBytes(bytes);
    EXPECT_EQ(Take(), c.made);
    EXPECT_NE(debug.find(c.report), std::string::npos) << debug;
    EXPECT_GE(form->GetFaultCount(), 1u);
    // What was made works.
    form->Show();
    form->Command(kCommandOk);
    forms.clear();
    Take();
  }
}

TEST_F(Forms, NestingIsBoundedAndBrokenTablesStopTheReading) {
  // Containers twenty deep: the ones past the bound are left out.
  FormFile::Control deep = Plain(20, 20);
  for (uint16_t id = 19; id > 0; id--) deep = Box(id, {deep});
  FormFile nested;
  nested.controls = {deep};
  Form* form = Make(nested);
  EXPECT_EQ(Take().size(), Form::kMaxNesting);
  EXPECT_NE(debug.find("controls nested too deep"), std::string::npos);
  EXPECT_NE(form->GetControl(Form::kMaxNesting), nullptr);
  EXPECT_EQ(form->GetControl(Form::kMaxNesting + 1), nullptr);

  // A script size running past the end, a link count past the end, a header cut short.
  FormFile scripts;
  scripts.commands = {Script(FormEventShow, "Test.Log('s:show')"), Script(FormEventHide, "x = 1")};
  scripts.controls = {Plain(0)};
  Bytes bytes = pelotest::BuildFormFile(scripts);
  Bytes longScript = bytes;
  PutU16(longScript, 16 + 12 + 20 + 10, 0xFFF0);  // the second script's size
  form = MakeBytes(longScript);
  EXPECT_EQ(form->GetCommandCount(), 1u);
  EXPECT_EQ(form->GetFirstControl(), nullptr);
  form->Show();
  EXPECT_EQ(Scripts(), (Log{"show"}));

  Bytes manyLinks = bytes;
  PutU32(manyLinks, 16 + 12 + 20 + 12 + 8, 0x40000000u);
  form = MakeBytes(manyLinks);
  EXPECT_EQ(form->GetCommandCount(), 2u);
  EXPECT_EQ(form->GetFirstControl(), nullptr);
  EXPECT_NE(debug.find("link table outside the file"), std::string::npos);

  form = MakeBytes(Bytes(bytes.begin(), bytes.begin() + 10));
  EXPECT_EQ(form->GetCommandCount(), 0u);
  EXPECT_EQ(form->GetControlCount(), 0u);
}

// Bytes the program holds now: the sanitizer's count where it runs, else malloc's (mapped blocks too).
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
size_t HeapInUse() {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

TEST_F(Forms, ACommandCountTheFileCannotHoldCostsNoMemory) {
  // One script, then the empty link table; the header claims 65535 scripts (24 bytes each in the
  // table, 1.5 MB) where 4 bytes are left after the first.
  FormFile file;
  file.commands = {Script(FormEventShow, "Test.Log('s:show')")};
  Bytes bytes = pelotest::BuildFormFile(file);
  PutU16(bytes, 14, 0xFFFF);
  const size_t before = HeapInUse();
  Form* form = MakeBytes(bytes);
  EXPECT_LT(HeapInUse(), before + 256 * 1024);
  EXPECT_EQ(form->GetCommandCount(), 1u);
  EXPECT_NE(debug.find("command record outside the file"), std::string::npos) << debug;
  form->Show();
  EXPECT_EQ(Scripts(), (Log{"show"}));
}

TEST_F(Forms, LinksBeyondTheTableAndPrecompiledScriptsAreLeftOut) {
  FormFile file;
  file.controls = {Plain(0), Plain(1)};
  file.links = {pelotest::FormLink(0, 1, 1), pelotest::FormLink(4000, 0, 1), pelotest::FormLink(1, 4000, 2)};
  file.commands = {Script(FormEventShow, "\x1bLua\x51 compiled"), Script(FormEventShow, "Test.Log('s:source')")};
  file.controlCount = 2;
  Form* form = Make(file);
  Log made = Take();
  EXPECT_EQ(made, (Log{"make(0,0)", "make(1,0)", "Link(0) 1 to(1)", "Link(1) 2 to(0)"}));
  EXPECT_NE(debug.find("precompiled script"), std::string::npos);
  form->Show();
  EXPECT_EQ(Scripts(), (Log{"source"}));
  EXPECT_TRUE(osd->errors.empty());
}

}  // namespace
}  // namespace controltest
