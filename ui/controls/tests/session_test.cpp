// Sessions over recording forms: Forward with its three options, Back across groups, Turn, Exit,
// positions, the 100-form limit and commands queued from inside a command.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "pelo/creators.h"
#include "pelo/lua_script.h"
#include "pelo/session.h"
#include "recorders.h"

namespace controltest {
namespace {

class RecordingForm : public PELOObject<pelotest::FormStandIn, RecordingForm> {
 public:
  RecordingForm(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  ~RecordingForm() override { log_->push_back("~" + name_); }
  ISession* GetSession() override { return session; }
  void SetSession(ISession* s) override {
    session = s;
    log_->push_back(name_ + (s ? ".SetSession" : ".SetSession(null)"));
  }
  bool IsVisible() override { return visible; }
  void Show() override {
    visible = true;
    Note("Show");
  }
  void Hide() override {
    visible = false;
    Note("Hide");
  }
  void Focus() override { Note("Focus"); }
  void Blur() override { Note("Blur"); }
  void Sink() override { Note("Sink"); }
  void Rise() override { Note("Rise"); }
  bool Command(ControlCommand command) override {
    log_->push_back(name_ + ".Command(" + std::to_string(command & 0xFF) + ")");
    if (onCommand) onCommand(command);
    return true;
  }
  ISession* session = nullptr;
  bool visible = false;
  std::function<void(ControlCommand)> onCommand;

 private:
  void Note(const char* what) { log_->push_back(name_ + "." + what); }
  Log* log_;
  std::string name_;
};

class Sessions : public ::testing::Test {
 protected:
  RecordingForm* Form(const std::string& name) { return new RecordingForm(&log, name); }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  Log log;
  PELOObjPtr<ISession> session{peloCreateSession()};
};

TEST_F(Sessions, ForwardKeepsOrHidesTheFormBelow) {
  RecordingForm* a = Form("A");
  ASSERT_TRUE(session->Forward(a, 0));
  EXPECT_EQ(Take(), (Log{"A.Show", "A.Focus", "A.SetSession"}));
  RecordingForm* b = Form("B");
  ASSERT_TRUE(session->Forward(b, 0));
  EXPECT_EQ(Take(), (Log{"A.Sink", "A.Blur", "B.Show", "B.Focus", "B.SetSession"}));
  EXPECT_TRUE(a->visible);
  EXPECT_EQ(session->GetLevel(), 2u);
  EXPECT_EQ(a->session, session);

  RecordingForm* c = Form("C");
  ASSERT_TRUE(session->Forward(c, 1));
  EXPECT_EQ(Take(), (Log{"B.Hide", "B.Sink", "B.Blur", "C.Show", "C.Focus", "C.SetSession"}));
  session->Back();
  // The popped form is blurred and let go, not hidden; the one below comes back.
  EXPECT_EQ(Take(), (Log{"C.Blur", "C.SetSession(null)", "~C", "B.Show", "B.Focus", "B.Rise"}));
  EXPECT_EQ(session->GetLevel(), 2u);
}

TEST_F(Sessions, ANewGroupHidesTheOldUntilBackLeavesIt) {
  RecordingForm* a = Form("A");
  RecordingForm* b = Form("B");
  RecordingForm* hidden = Form("H");
  session->Forward(a, 0);
  session->Forward(hidden, 0);
  hidden->Hide();  // already hidden when its group is left: stays hidden
  session->Forward(b, 0);
  Take();
  RecordingForm* c = Form("C");
  ASSERT_TRUE(session->Forward(c, 2));
  EXPECT_EQ(Take(), (Log{"A.Hide", "B.Hide", "B.Sink", "B.Blur", "C.Show", "C.Focus", "C.SetSession"}));
  EXPECT_EQ(static_cast<Session*>(static_cast<ISession*>(session))->GetGroup(), 1u);
  session->Back();
  EXPECT_EQ(Take(), (Log{"C.Blur", "C.SetSession(null)", "~C", "A.Show", "B.Show", "B.Focus", "B.Rise"}));
  EXPECT_FALSE(hidden->visible);
  EXPECT_EQ(static_cast<Session*>(static_cast<ISession*>(session))->GetGroup(), 0u);
}

TEST_F(Sessions, TurnPositionsExitAndTheLimit) {
  RecordingForm* a = Form("A");
  PELOObjPtr<IForm> keepA(a);
  session->Forward(a, 0);
  session->Forward(Form("B"), 0);
  Take();
  RecordingForm* d = Form("D");
  session->Turn(d);
  EXPECT_EQ(Take(), (Log{"B.Blur", "B.SetSession(null)", "~B", "D.Show", "D.Focus", "D.SetSession"}));
  EXPECT_EQ(session->GetForm(0), d);
  EXPECT_EQ(session->GetForm(1), a);
  EXPECT_EQ(session->GetForm(2), d);
  EXPECT_EQ(session->GetForm(3), nullptr);
  EXPECT_EQ(session->GetForm(-1), nullptr);
  EXPECT_FALSE(session->Forward(nullptr, 0));
  static_cast<Session*>(static_cast<ISession*>(session))->TurnForm(nullptr);
  EXPECT_EQ(session->GetLevel(), 2u);
  Take();
  session->Exit();
  EXPECT_EQ(Take(), (Log{"D.Blur", "D.Hide", "D.SetSession(null)", "~D", "A.Blur", "A.Hide", "A.SetSession(null)"}));
  EXPECT_EQ(session->GetLevel(), 0u);
  EXPECT_FALSE(static_cast<Session*>(static_cast<ISession*>(session))->BackForm());

  for (unsigned int i = 0; i < Session::kMaxForms; i++) ASSERT_TRUE(session->Forward(Form("F"), 0)) << i;
  RecordingForm* extra = Form("X");
  PELOObjPtr<IForm> keepExtra(extra);
  EXPECT_FALSE(session->Forward(extra, 0));
  EXPECT_EQ(session->GetLevel(), Session::kMaxForms);
  EXPECT_EQ(extra->session, nullptr);
}

TEST_F(Sessions, ACommandSentFromACommandFollowsIt) {
  RecordingForm* a = Form("A");
  session->Forward(a, 0);
  Take();
  ISession* s = session;
  a->onCommand = [&](ControlCommand command) {
    if (command == 0x80000005u) {
      EXPECT_TRUE(s->Command(0x80000006u));  // queued, not run inside
      log.push_back("sent");
    }
  };
  EXPECT_TRUE(session->Command(0x80000005u));
  EXPECT_EQ(Take(), (Log{"A.Command(5)", "sent", "A.Command(6)"}));
  // An empty session drops commands.
  session->Exit();
  Take();
  EXPECT_FALSE(session->Command(0x80000005u));
  EXPECT_TRUE(Take().empty());
}

TEST_F(Sessions, AFullCommandQueueRefusesWithAReport) {
  RecordingForm* a = Form("A");
  session->Forward(a, 0);
  ISession* s = session;
  int refused = 0;
  a->onCommand = [&](ControlCommand command) {
    if (command != 1) return;
    for (int i = 0; i < 30; i++) refused += s->Command(2) ? 0 : 1;
  };
  Take();
  std::string reports;
  peloSetDebugOutput([](const char* text, void* to) { *static_cast<std::string*>(to) += text; }, &reports);
  session->Command(1);
  peloSetDebugOutput(nullptr, nullptr);
  EXPECT_EQ(refused, 30 - (MessageQueue::kCapacity - 1));
  EXPECT_NE(reports.find("Pelo++ ERROR: control message queue full, command 2 refused"), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), "A.Command(2)"), MessageQueue::kCapacity - 1);
}

// A script that answers a command by sending it again kept the delivery loop going for ever; one
// delivery now hands on 256 commands, drops the rest with a report, and leaves the session free.
TEST_F(Sessions, ACommandThatSendsItselfAgainEndsAfterABoundWithAReport) {
  RecordingForm* a = Form("A");
  session->Forward(a, 0);
  ISession* s = session;
  int delivered = 0;
  a->onCommand = [&](ControlCommand command) {
    if (++delivered < 100000) s->Command(command);  // the bound keeps the test itself finite
  };
  Take();
  std::string reports;
  peloSetDebugOutput([](const char* text, void* to) { *static_cast<std::string*>(to) += text; }, &reports);
  EXPECT_TRUE(session->Command(0x80000005u));
  peloSetDebugOutput(nullptr, nullptr);
  EXPECT_EQ(delivered, 256);
  EXPECT_NE(reports.find("scripts keep sending commands: after 256 in one delivery, command 2147483653"),
            std::string::npos)
      << reports;
  a->onCommand = nullptr;
  Take();
  EXPECT_TRUE(session->Command(0x80000006u));
  EXPECT_EQ(Take(), (Log{"A.Command(6)"}));
}

TEST_F(Sessions, AScriptDroppingTheSessionDuringACommandIsSafe) {
  RecordingForm* a = Form("A");
  session->Forward(a, 0);
  a->onCommand = [&](ControlCommand) { session = nullptr; };
  EXPECT_TRUE(session->Command(0x80000005u));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "A.SetSession(null)");
  EXPECT_EQ(log.back(), "~A");
}

class QuietHost : public PELOObject<IScriptHost, QuietHost> {
 public:
  IScriptAgent* CreateAnimation(unsigned int) override { return nullptr; }
  IScriptAgent* CreateControl(unsigned int) override { return nullptr; }
  IScriptAgent* CreateForm(unsigned int, unsigned char) override { return nullptr; }
  IScriptAgent* CreateSession() override { return nullptr; }
  IScriptAgent* CreateTimeout() override { return nullptr; }
  void ShowError(const char* message) override { errors.push_back(message); }
  std::vector<std::string> errors;
};

// The global Nest: Nest.Command(code, ...) sends the code to the session from inside the script's
// method call, keeping the call's parameters for the form to read.
class NestAgent : public PELOObject<IScriptAgent, NestAgent> {
 public:
  explicit NestAgent(ISession* session) : session_(session) {}
  unsigned int GetObjectType() override { return ScriptObjectOSD; }
  void* GetObject() override { return nullptr; }
  bool Invoke(const char*, IScriptParameters* p) override {
    parameters = p;
    session_->Command(static_cast<ControlCommand>(p->GetInteger(0)));
    parameters = nullptr;
    return true;
  }
  IScriptParameters* parameters = nullptr;

 private:
  ISession* session_;
};

// A script error raised inside a command that a script sent (the form reading a wrong argument of
// the script's call) ends that script; the session is not left busy: it lets go of the reference it
// took for the loop, drops what the failed run left queued, and takes the next command.
TEST_F(Sessions, AScriptErrorInsideANestedCommandLeavesTheSessionFree) {
  PELOObjPtr<QuietHost> host(new QuietHost);
  PELOObjPtr<IScriptEngine> engine(peloCreateLua(host));
  ASSERT_NE(engine, nullptr);
  PELOObjPtr<NestAgent> nest(new NestAgent(session));
  engine->SetGlobalObject("Nest", nest);
  RecordingForm* a = Form("A");
  session->Forward(a, 0);
  ISession* s = session;
  a->onCommand = [&](ControlCommand command) {
    if (command != 1) return;
    s->Command(2);                       // queued behind the failing one
    nest->parameters->GetObject(1);      // a number, not an agent: the type error ends the script
    log.push_back("not reached");
  };
  Take();
  const char chunk[] = "Nest.Command(1, 5)";
  int result = 0;
  EXPECT_FALSE(engine->Execute(chunk, sizeof chunk - 1, &result));
  ASSERT_EQ(host->errors.size(), 1u);
  EXPECT_NE(host->errors[0].find("Corvane.Pelo.LuaScriptAgent expected"), std::string::npos) << host->errors[0];
  EXPECT_EQ(Take(), (Log{"A.Command(1)"}));
  EXPECT_TRUE(session->Command(3));
  EXPECT_EQ(Take(), (Log{"A.Command(3)"}));
  // Only the fixture's reference is left: dropping it destroys the session and lets its form go.
  session = nullptr;
  EXPECT_EQ(Take(), (Log{"A.SetSession(null)", "~A"}));
}

}  // namespace
}  // namespace controltest
