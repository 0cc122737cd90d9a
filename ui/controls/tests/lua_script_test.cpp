// The Lua script engine: integer arithmetic, chunk results, errors reported to the host, the
// bounds on untrusted chunks (no libraries, no precompiled code, a heap limit and an instruction
// budget), agent methods, the creator globals, data-binding fields and form environments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pelo/creators.h"
#include "pelo/lua_script.h"
#include "recorders.h"
#include "tvtest/tvtest.h"

namespace controltest {
namespace {

class Host : public PELOObject<IScriptHost, Host> {
 public:
  IScriptAgent* CreateAnimation(unsigned int) override { return nullptr; }
  IScriptAgent* CreateControl(unsigned int) override { return nullptr; }
  IScriptAgent* CreateForm(unsigned int formId, unsigned char scene) override {
    forms.push_back(std::to_string(formId) + "/" + std::to_string(scene));
    return makeForms ? made : nullptr;
  }
  IScriptAgent* CreateSession() override { return nullptr; }
  IScriptAgent* CreateTimeout() override { return nullptr; }
  void ShowError(const char* message) override { errors.push_back(message); }
  std::vector<std::string> errors, forms;
  bool makeForms = true;
  IScriptAgent* made = nullptr;
};

// An agent whose methods the test writes.
class Agent : public PELOObject<IScriptAgent, Agent> {
 public:
  Agent(unsigned int type, void* object) : type_(type), object_(object) {}
  ~Agent() override { alive--; }
  unsigned int GetObjectType() override { return type_; }
  void* GetObject() override { return object_; }
  bool Invoke(const char* name, IScriptParameters* p) override {
    calls.push_back(name);
    if (onInvoke) onInvoke(name, p);
    return true;
  }
  std::vector<std::string> calls;
  std::function<void(const std::string&, IScriptParameters*)> onInvoke;
  static int alive;

 private:
  unsigned int type_;
  void* object_;
};
int Agent::alive = 0;

Agent* NewAgent(unsigned int type = ScriptObjectOSD, void* object = nullptr) {
  Agent::alive++;
  return new Agent(type, object);
}

class Scripts : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = peloCreateLua(host);
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    engine = nullptr;
    EXPECT_EQ(Agent::alive, 0);  // closing the state lets go of every agent
  }
  // The chunk's result; -999 when Execute fails.
  int Run(const std::string& chunk) {
    int result = -999;
    if (!engine->Execute(chunk.data(), static_cast<unsigned int>(chunk.size()), &result)) return -999;
    return result;
  }
  PELOObjPtr<Host> host{new Host()};
  PELOObjPtr<IScriptEngine> engine;
};

TEST_F(Scripts, IntegerArithmeticAndResults) {
  struct Case {
    const char* chunk;
    int result;
  } cases[] = {
      {"return 7/2", 3},          {"return -7/2", -3},         {"return -7%3", -1},      {"return 7%-3", 1},
      {"return 0x7FFFFFFF+1", INT32_MIN}, {"return 2^10", 1024}, {"return 2^-1", 0},     {"return 0xFFFFFFFF", -1},
      {"return true", 1},         {"return '12'", 12},         {"return", 0},            {"", 0},
      {"return false", 0},        {"return nil", 0},           {"return 'x'", 1},        {"return {}", 1},
      {"return #('a'..12)", 3},   {"return ('a'..12) == 'a12'", 1}, {"return 10 .. '' == '10'", 1},
      {"return -2147483648 / -1", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.chunk), c.result) << c.chunk;
  EXPECT_TRUE(host->errors.empty());
}

TEST_F(Scripts, ErrorsGoToTheHostAndTheEngineGoesOn) {
  int result = 42;
  const char bad[] = "return +";
  EXPECT_FALSE(engine->Execute(bad, sizeof bad - 1, &result));
  EXPECT_EQ(result, 42);
  ASSERT_EQ(host->errors.size(), 1u);
  EXPECT_EQ(host->errors[0].rfind("[string \"\"]:1:", 0), 0u) << host->errors[0];
  struct Case {
    const char* chunk;
    const char* message;
  } cases[] = {
      {"local z = 0 return 1 / z", "attempt to divide by zero"},
      {"local z = 0 return 1 % z", "attempt to divide by zero"},
      {"return print", nullptr},  // no library at all: nil, no error
      {"return nosuch.field", "attempt to index global 'nosuch'"},
      {"while true do end", "script ran too long"},
      {"local s = 'x' for i = 1, 40 do s = s .. s end", "not enough memory"},
  };
  for (const Case& c : cases) {
    host->errors.clear();
    if (c.message) {
      EXPECT_EQ(Run(c.chunk), -999) << c.chunk;
      ASSERT_EQ(host->errors.size(), 1u) << c.chunk;
      EXPECT_NE(host->errors[0].find(c.message), std::string::npos) << host->errors[0];
    } else {
      EXPECT_EQ(Run(c.chunk), 0) << c.chunk;
    }
    EXPECT_EQ(Run("return 5"), 5) << "after " << c.chunk;
  }
  EXPECT_EQ(Run("return print == nil and pairs == nil and string == nil and io == nil and os == nil and "
                "loadstring == nil and require == nil and dofile == nil and setfenv == nil"),
            1);
  EXPECT_LT(static_cast<LuaScriptEngine*>(static_cast<IScriptEngine*>(engine))->GetHeapBytes(),
            LuaScriptEngine::kHeapLimit / 4);
}

TEST_F(Scripts, ALowerInstructionBudgetEndsLoopsSooner) {
  auto* lua = static_cast<LuaScriptEngine*>(static_cast<IScriptEngine*>(engine));
  const std::string loop = "local n = 0 for i = 1, 200000 do n = n + 1 end return n";  // some 400,000 instructions
  EXPECT_EQ(Run(loop), 200000);
  lua->SetInstructionBudget(100000);
  EXPECT_EQ(Run("local n = 0 for i = 1, 20000 do n = n + 1 end return n"), 20000);
  EXPECT_EQ(Run(loop), -999);
  ASSERT_EQ(host->errors.size(), 1u);
  EXPECT_NE(host->errors[0].find("script ran too long"), std::string::npos) << host->errors[0];
  lua->SetInstructionBudget(LuaScriptEngine::kInstructionBudget);
  EXPECT_EQ(Run(loop), 200000);
}

TEST_F(Scripts, PrecompiledChunksAreRefused) {
  // What luac writes first: the escape byte and "Lua".
  const char chunk[] = "\x1bLuaQ\0\x01\x04\x08\x04\x08\x00";
  int result = 3;
  EXPECT_FALSE(engine->Execute(chunk, sizeof chunk - 1, &result));
  EXPECT_EQ(result, 3);
  ASSERT_EQ(host->errors.size(), 1u);
  EXPECT_NE(host->errors[0].find("precompiled"), std::string::npos);
  PELOObjPtr<IScriptContext> context(engine->CreateContext());
  EXPECT_FALSE(context->Execute(chunk, sizeof chunk - 1, &result));
  EXPECT_EQ(result, 0);
}

TEST_F(Scripts, AgentMethodsAndTheirParameters) {
  Agent* osd = NewAgent();
  engine->SetGlobalObject("OSD", osd);
  EXPECT_EQ(engine->GetGlobalObject("OSD"), osd);
  EXPECT_EQ(engine->GetGlobalObject("nothing"), nullptr);
  std::vector<std::string> seen;
  osd->onInvoke = [&](const std::string& name, IScriptParameters* p) {
    if (name == "Twice") {
      p->ReturnInteger(p->GetInteger(0) * 2);
      p->ReturnInteger(99);  // only the first result counts
    } else if (name == "Describe") {
      const char* text = p->GetString(0);
      seen.push_back(std::string(text ? text : "(null)") + " " + std::to_string(p->GetInteger(1)) + " " +
                     (p->GetBoolean(2) ? "true" : "false") + " " + (p->GetBoolean(3) ? "true" : "false"));
    } else if (name == "Self") {
      seen.push_back(p->GetObject(0) == osd ? "self" : "other");
      p->ReturnObject(nullptr);  // refused: the next result still counts
      p->ReturnString("done");
    }
  };
  EXPECT_EQ(Run("return OSD.Twice(21)"), 42);
  EXPECT_EQ(Run("return OSD.Unknown() == nil and type ~= nil"), 0);  // no error; `type` is not there
  EXPECT_EQ(Run("return OSD.Unknown() == nil"), 1);
  EXPECT_EQ(Run("return OSD.Anything ~= nil"), 1);
  Run("OSD.Describe('a' .. 12, '42', 0)");
  Run("OSD.Describe(12, 'x', nil)");
  EXPECT_EQ(Run("return OSD:Self() == 'done'"), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"a12 42 true false", "12 0 false false", "self"}));
  EXPECT_EQ(Run("OSD.x = 1"), -999);  // agents have no fields to assign
}

TEST_F(Scripts, GetObjectOfADataGlobalRaisesTheTypeError) {
  Agent* osd = NewAgent();
  engine->SetGlobalObject("OSD", osd);
  PELOObjPtr<IDataSlot> slot(peloCreateDataSlot("Channel"));
  engine->SetDataObject("Channel", NewAgent(ScriptObjectDataSlot, static_cast<IDataSlot*>(slot)));
  osd->onInvoke = [](const std::string&, IScriptParameters* p) { p->GetObject(0); };
  EXPECT_EQ(Run("OSD.Take(Channel)"), -999);
  ASSERT_EQ(host->errors.size(), 1u);
  EXPECT_NE(host->errors[0].find("Corvane.Pelo.LuaScriptAgent expected"), std::string::npos) << host->errors[0];
  engine = nullptr;  // the slot goes after the agent over it
}

TEST_F(Scripts, NewFormAsksTheHost) {
  host->made = NewAgent(ScriptObjectForm);
  EXPECT_EQ(Run("f = newForm(5, 257) return f ~= nil"), 1);
  EXPECT_EQ(Run("g = newForm()"), 0);
  EXPECT_EQ(host->forms, (std::vector<std::string>{"5/1", "0/0"}));
  host->makeForms = false;
  EXPECT_EQ(Run("h = newForm(7, 0)"), -999);
  ASSERT_EQ(host->errors.size(), 1u);
  EXPECT_EQ(host->errors[0], "[string \"\"]:1: Error when creating form object");
  EXPECT_EQ(Run("s = newSession()"), -999);
}

// What scripts did to the globals after KeepGlobals is undone by RestoreGlobals: a name added goes
// (with the agent it held, at the next collection), a creator overwritten or removed and a kept
// agent replaced get their kept values back; a second restore finds nothing to do.
TEST_F(Scripts, RestoreGlobalsPutsBackWhatWasKept) {
  auto* lua = static_cast<LuaScriptEngine*>(static_cast<IScriptEngine*>(engine));
  lua->RestoreGlobals();  // nothing kept yet: nothing happens
  EXPECT_EQ(Run("return newForm ~= nil"), 1);
  Agent* osd = NewAgent();
  engine->SetGlobalObject("OSD", osd);
  Run("count = 3");
  lua->KeepGlobals();
  host->made = NewAgent(ScriptObjectForm);
  EXPECT_EQ(Run("f = newForm(5, 1) newForm = nil newSession = 4 count = count + 1 OSD = nil extra = {} return 1"), 1);
  EXPECT_EQ(Agent::alive, 2);
  for (int round = 0; round < 2; round++) {
    lua->RestoreGlobals();
    lua->CollectGarbage();
    EXPECT_EQ(Agent::alive, 1) << round;  // the form agent kept only by `f` went
    EXPECT_EQ(Run("return f == nil and extra == nil and count == 3 and newForm ~= nil and newSession ~= 4"), 1);
    osd->onInvoke = [](const std::string&, IScriptParameters* p) { p->ReturnInteger(11); };
    EXPECT_EQ(Run("return OSD.Get()"), 11);
  }
  EXPECT_TRUE(host->errors.empty());
  engine = nullptr;
}

TEST_F(Scripts, DataBindingFields) {
  PELOObjPtr<IDataSlot> slot(peloCreateDataSlot("slot"));
  PELOObjPtr<IDataBinding> binding(peloCreateDataBinding("List", slot));
  engine->SetDataBindingObject("List", NewAgent(ScriptObjectDataBinding, static_cast<IDataBinding*>(binding)));
  Run("List.CurrentItem = '5'");
  EXPECT_EQ(binding->GetCurrentItem(), 5);
  Run("List.CurrentItem = 'x'");
  Run("List.Other = 3");
  EXPECT_EQ(binding->GetCurrentItem(), 5);
  Run("List.StartField = 2 List.StartItem = 9 List.CurrentField = 1");
  EXPECT_EQ(Run("return List.StartItem * 100 + List.StartField * 10 + List.CurrentField"), 921);
  EXPECT_EQ(Run("return List.Other == nil"), 1);
  engine = nullptr;
}

TEST_F(Scripts, ContextsKeepTheirNamesAndReadTheGlobals) {
  Agent* osd = NewAgent();
  engine->SetGlobalObject("OSD", osd);
  PELOObjPtr<IScriptContext> a(engine->CreateContext());
  PELOObjPtr<IScriptContext> b(engine->CreateContext());
  auto run = [](IScriptContext* c, const std::string& chunk) {
    int result = -999;
    return c->Execute(chunk.data(), static_cast<unsigned int>(chunk.size()), &result) ? result : -999;
  };
  Run("shared = 7");
  EXPECT_EQ(run(a, "mine = 3 return shared"), 7);
  EXPECT_EQ(run(a, "return mine"), 3);
  EXPECT_EQ(run(b, "return mine == nil"), 1);
  EXPECT_EQ(Run("return mine == nil"), 1);
  a->SetLocalInteger("thisCommand", static_cast<int>(0x80000010u));
  EXPECT_EQ(run(a, "return thisCommand"), static_cast<int>(0x80000010u));
  a->SetLocalObject("thisForm", osd);
  osd->onInvoke = [](const std::string&, IScriptParameters* p) { p->ReturnInteger(11); };
  EXPECT_EQ(run(a, "return thisForm.Get() + (OSD.Get())"), 22);
  int result = 5;
  EXPECT_FALSE(a->Execute("return 1/0", 10, &result));
  EXPECT_EQ(result, 0);  // a failed chunk of a context gives 0
  // Releasing the engine detaches its contexts.
  engine = nullptr;
  EXPECT_EQ(run(a, "return 1"), -999);
  a->SetLocalInteger("x", 1);
}

// A script that fills the heap (the table kept by a global) ends with a memory error. With the
// heap then full to the last byte, every call from the host runs protected: the ones that need
// memory fail with the error reported and lose no agent handed in, nothing ends the program, and
// once the script's data is let go the heap serves scripts again.
TEST_F(Scripts, AFullHeapIsAScriptErrorAndTheHostGoesOn) {
  auto* lua = static_cast<LuaScriptEngine*>(static_cast<IScriptEngine*>(engine));
  Agent* osd = NewAgent();
  engine->SetGlobalObject("OSD", osd);
  PELOObjPtr<IScriptContext> context(engine->CreateContext());
  auto run = [&context](const std::string& chunk) {
    int result = -999;
    return context->Execute(chunk.data(), static_cast<unsigned int>(chunk.size()), &result) ? result : -999;
  };
  EXPECT_EQ(run("mine = 3 return mine"), 3);
  std::vector<std::string> filled;
  for (int i = 0; i < 2; i++) EXPECT_EQ(Run("t={} local i=1 while true do t[i]=i i=i+1 end"), -999);
  filled.push_back("t");
  // Finer fills until even a fill's chunk finds no room.
  for (int k = 0; k < 30 && LuaScriptEngine::kHeapLimit - lua->GetHeapBytes() > 1024; k++) {
    const std::string name = "g" + std::to_string(k);
    EXPECT_EQ(Run(name + "={} local i=1 while true do " + name + "[i]=i i=i+1 end"), -999);
    filled.push_back(name);
  }
  ASSERT_FALSE(host->errors.empty());
  for (const std::string& e : host->errors) EXPECT_EQ(e, "not enough memory");
  // What the fills left unreachable is collected on the next call (which needs no memory);
  // from then on nothing may grow.
  EXPECT_EQ(engine->GetGlobalObject("OSD"), osd);
  lua->SetHeapLimit(lua->GetHeapBytes());
  host->errors.clear();

  engine->SetGlobalObject("Made", NewAgent());
  engine->SetDataObject("Slot", NewAgent(ScriptObjectDataSlot));
  engine->SetDataBindingObject("Binding", NewAgent(ScriptObjectDataBinding));
  EXPECT_EQ(Agent::alive, 1);  // the agents that could not be published went
  EXPECT_EQ(engine->GetGlobalObject("OSD"), osd);
  EXPECT_EQ(engine->GetGlobalObject("neverNamedBefore"), nullptr);
  EXPECT_EQ(engine->CreateContext(), nullptr);
  context->SetLocalObject("thisControl", NewAgent());
  context->SetLocalInteger("thisCommand", 5);
  EXPECT_EQ(Agent::alive, 1);
  EXPECT_EQ(run("return 1"), -999);  // its names could not be set
  EXPECT_EQ(run("return 1"), -999);  // no memory to load it
  EXPECT_EQ(Run("return 1"), -999);
  ASSERT_GE(host->errors.size(), 9u);
  for (const std::string& e : host->errors)
    EXPECT_TRUE(e == "not enough memory" || e == "chunk not run: its names could not be set") << e;

  // The host lets the script's data go (setting a global that is there needs no memory).
  for (const std::string& name : filled) engine->SetGlobalObject(name.c_str(), nullptr);
  host->errors.clear();
  EXPECT_EQ(Run("local x = {} for i = 1, 10000 do x[i] = i end return #x"), 10000);
  EXPECT_EQ(run("return mine + 1"), 4);
  EXPECT_EQ(Run("return Made == nil and Slot == nil and Binding == nil and t == nil"), 1);
  PELOObjPtr<IScriptContext> another(engine->CreateContext());
  EXPECT_NE(another, nullptr);
  engine->SetGlobalObject("Made", NewAgent());
  EXPECT_EQ(Agent::alive, 2);
  EXPECT_TRUE(host->errors.empty());
  EXPECT_LT(lua->GetHeapBytes(), LuaScriptEngine::kHeapLimit / 4);
}

// A script error raised while C++ frames of the engine's callers are on the stack (here an
// agent's method that holds a reference and reads a wrong argument) unwinds them with their
// destructors, so what they hold is let go.
TEST_F(Scripts, AScriptErrorUnwindsTheCallersFramesWithTheirDestructors) {
  Agent* osd = NewAgent();
  engine->SetGlobalObject("OSD", osd);
  PELOObjPtr<IScriptAgent> other(NewAgent());
  int unwound = 0;
  osd->onInvoke = [&](const std::string&, IScriptParameters* p) {
    struct Frame {
      explicit Frame(int* count) : count(count) {}
      ~Frame() { ++*count; }
      int* count;
    } frame(&unwound);
    PELOObjPtr<IScriptAgent> held(other);
    p->GetObject(0);  // not an agent: the argument type error ends the chunk
    ADD_FAILURE() << "the error did not end the call";
  };
  EXPECT_EQ(Run("OSD.Take(5)"), -999);
  EXPECT_EQ(unwound, 1);
  // One reference left: ours (the frame's went with it).
  other->Hold();
  EXPECT_EQ(other->Release(), 1);
  EXPECT_EQ(Run("return 2"), 2);
}

// Method calls allocate a closure each; with the collector's settings the heap stays near its
// live size however many calls one chunk makes.
TEST_F(Scripts, ManyMethodCallsKeepTheHeapBounded) {
  Agent* osd = NewAgent();
  engine->SetGlobalObject("OSD", osd);
  auto* lua = static_cast<LuaScriptEngine*>(static_cast<IScriptEngine*>(engine));
  int calls = 0;
  size_t early = 0, most = 0;
  osd->onInvoke = [&](const std::string&, IScriptParameters*) {
    if (++calls == 1000) early = lua->GetHeapBytes();
    if (calls > 1000) most = std::max(most, lua->GetHeapBytes());
  };
  EXPECT_EQ(Run("for i = 1, 100000 do OSD.Tick(i) end return 1"), 1);
  EXPECT_EQ(calls, 100000);
  EXPECT_LT(most, 2 * early);
}


// What the reference interpreter (Debian's lua5.1) makes of a chunk: the chunk's integer result,
// or the text of its load or run error. The chunk goes to lua5.1 in a file under the test's root.
std::string ReferenceLua(const std::string& chunk) {
  const std::string path = tvtest::Root() + "/reference.lua";
  const std::string program =
      "local f, e = loadstring([==[" + chunk + "]==], '')\n"
      "if not f then io.write('error ', e) return end\n"
      "local ok, r = pcall(f)\n"
      "if not ok then io.write('error ', r) else io.write(string.format('%d', r)) end\n";
  tvtest::WriteFile(path, program);
  FILE* lua = popen(("lua5.1 '" + path + "' 2>&1").c_str(), "r");
  if (!lua) return "no lua5.1";
  std::string out;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, lua)) out.append(buffer, n);
  pclose(lua);
  return out;
}

// Integer-only chunks give the reference interpreter's results, and failing chunks its messages.
// (Division and modulo of negative numbers are the set's own, truncating toward 0: see above.)
TEST_F(Scripts, IntegerChunksAndErrorsAsTheReferenceInterpreterHasThem) {
  if (std::system("lua5.1 -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "lua5.1 not installed";
  const char* chunks[] = {
      "return 2 + 3 * 4 - 10",
      "local s = 0 for i = 1, 1000 do s = s + i * i end return s",
      "return #('a' .. 12)",
      "return '12' + 30",
      "return '5' * '6'",
      "local t = {} for i = 1, 50 do t[#t + 1] = i end return #t",
      "local a, b = 0, 1 for i = 1, 40 do a, b = b, a + b end return a",
      "return 100000 * 20000",
      "local n = 0 while n < 77 do n = n + 7 end return n",
      "local function f(n) if n < 2 then return n end return f(n - 1) + f(n - 2) end return f(20)",
      "return -(-2147483647)",
      "x = = 1",
      "return 1 +",
      "local t = nil return t.x",
      "return {} .. 'a'",
      "return nosuch(1)",
  };
  for (const char* chunk : chunks) {
    SCOPED_TRACE(chunk);
    host->errors.clear();
    const int result = Run(chunk);
    const std::string got = result == -999 && !host->errors.empty() ? "error " + host->errors[0] : std::to_string(result);
    EXPECT_EQ(got, ReferenceLua(chunk));
  }
}

}  // namespace
}  // namespace controltest
