// Scripts calling engine objects: a chunk of 100,000 agent method calls (each one a closure made
// by the agent's __index, a call into the agent's Invoke and a result back), against the same
// chunk calling a plain Lua function. Prints the ratio to that reference, measured in the same
// run, and how far the Lua heap grew over the chunk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "pelo/creators.h"
#include "pelo/lua_script.h"

namespace {

using namespace peloxx;

class Host : public PELOObject<IScriptHost, Host> {
 public:
  IScriptAgent* CreateAnimation(unsigned int) override { return nullptr; }
  IScriptAgent* CreateControl(unsigned int) override { return nullptr; }
  IScriptAgent* CreateForm(unsigned int, unsigned char) override { return nullptr; }
  IScriptAgent* CreateSession() override { return nullptr; }
  IScriptAgent* CreateTimeout() override { return nullptr; }
  void ShowError(const char* message) override { std::fprintf(stderr, "script: %s\n", message); }
};

// GetLevel answers a number, as most agent methods of a command chunk do.
class Counter : public PELOObject<IScriptAgent, Counter> {
 public:
  unsigned int GetObjectType() override { return ScriptObjectSession; }
  void* GetObject() override { return nullptr; }
  bool Invoke(const char*, IScriptParameters* p) override {
    LuaScriptEngine* lua = engine;
    if (lua && lua->GetHeapBytes() > peak) peak = lua->GetHeapBytes();
    return p->ReturnInteger(++calls);
  }
  LuaScriptEngine* engine = nullptr;
  size_t peak = 0;
  int calls = 0;
};

struct Scripts {
  Scripts() : host(new Host), counter(new Counter) {
    engine = peloCreateLua(host);
    counter->engine = static_cast<LuaScriptEngine*>(static_cast<IScriptEngine*>(engine));
    engine->SetGlobalObject("S", counter);
  }
  bool Run(const char* chunk) {
    int result = 0;
    return engine->Execute(chunk, static_cast<unsigned int>(std::strlen(chunk)), &result);
  }
  PELOObjPtr<Host> host;
  PELOObjPtr<Counter> counter;
  PELOObjPtr<IScriptEngine> engine;
};

constexpr char kAgentCalls[] = "local n = 0 for i = 1, 100000 do n = n + S.GetLevel() end return n";
constexpr char kLuaCalls[] =
    "local n = 0 local function f() return 1 end for i = 1, 100000 do n = n + f() end return n";

template <class F>
double SecondsOf(int rounds, F round) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; i++) round();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_AgentCalls(benchmark::State& state) {
  Scripts s;
  for (auto _ : state) s.Run(kAgentCalls);
  const size_t before = s.counter->engine->GetHeapBytes();
  s.counter->peak = 0;
  const double agent = SecondsOf(5, [&] { s.Run(kAgentCalls); });
  const double plain = SecondsOf(5, [&] { s.Run(kLuaCalls); });
  state.counters["agent_over_lua"] = agent / plain;
  std::printf("100,000 agent calls %.2f ms, plain Lua calls %.2f ms: ratio %.2f; heap %zu bytes, at most %zu in the chunk\n",
              agent * 1e3, plain * 1e3, agent / plain, before, s.counter->peak);
}
BENCHMARK(BM_AgentCalls)->Unit(benchmark::kMillisecond);

}  // namespace
