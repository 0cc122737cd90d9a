// The Lua script engine: the program's one Lua state (32-bit integer numbers, only the core and
// auxiliary library, no standard library at all), the engine objects that scripts see as agent
// userdata, the data-binding globals, the constructor globals newForm, newSession and newTimeout,
// chunks run in the global environment, and per-form environments (contexts) that read through
// to the globals. Script errors never escape: they go to the host's ShowError and the chunk
// ends.
//
// Script code comes from the UI description files, so the state is bounded: an allocator with a
// heap limit, a budget of virtual-machine instructions per chunk, and precompiled chunks refused
// (their loader trusts the bytes it reads).
#pragma once

#include <cstddef>

#include "pelo/interfaces.h"
#include "pelo/object.h"

struct lua_State;
struct lua_Debug;

namespace peloxx {

class LuaScriptEngine;

// A view of one script call for an agent's Invoke: arguments by position from 0, at most one
// result. Lives on the stack of the call; Hold and Release do nothing.
class LuaScriptParameters : public IScriptParameters {
 public:
  explicit LuaScriptParameters(lua_State* state) : state_(state) {}
  int Hold() override { return 1; }
  int Release() override { return 1; }
  bool GetBoolean(unsigned short index) override;
  int GetInteger(unsigned short index) override;
  const char* GetString(unsigned short index) override;
  IScriptAgent* GetObject(unsigned short index) override;
  bool ReturnNull() override;
  bool ReturnBoolean(bool value) override;
  bool ReturnInteger(int value) override;
  bool ReturnString(const char* text) override;
  bool ReturnObject(IScriptAgent* agent) override;
  int GetReturnCount() const { return returnCount_; }

 private:
  lua_State* state_;
  bool returned_ = false;
  int returnCount_ = 0;
};

// One form's script environment: its own names, the engine's globals readable underneath.
class LuaScriptContext : public PELOObject<IScriptContext, LuaScriptContext> {
 public:
  explicit LuaScriptContext(LuaScriptEngine* engine);
  ~LuaScriptContext() override;
  void SetLocalInteger(const char* name, int value) override;
  void SetLocalObject(const char* name, IScriptAgent* agent) override;
  bool Execute(const void* chunk, unsigned int size, int* result) override;
  void SetScriptEngine(LuaScriptEngine* engine) { engine_ = engine; }

  LuaScriptContext* next_ = nullptr;  // the engine's list of contexts

 private:
  LuaScriptEngine* engine_ = nullptr;  // not held; null once detached
  lua_State* state_;
  int environment_;
};

class LuaScriptEngine : public PELOObject<IScriptEngine, LuaScriptEngine> {
 public:
  // The heap a script state may grow to, and the instructions one chunk may run.
  static constexpr size_t kHeapLimit = 8u << 20;
  static constexpr long kInstructionBudget = 20000000;

  explicit LuaScriptEngine(IScriptHost* host);
  ~LuaScriptEngine() override;
  bool IsAvailable() const { return state_ != nullptr; }

  void SetGlobalObject(const char* name, IScriptAgent* agent) override;
  void SetDataObject(const char* name, IScriptAgent* agent) override;
  void SetDataBindingObject(const char* name, IScriptAgent* agent) override;
  IScriptAgent* GetGlobalObject(const char* name) override;
  IScriptContext* CreateContext() override;
  bool Execute(const void* chunk, unsigned int size, int* result) override;

  lua_State* GetLuaState() const { return state_; }
  IScriptHost* GetHost() const { return host_; }
  void AddContext(LuaScriptContext* context);
  bool RemoveContext(LuaScriptContext* context);
  void RemoveAllContexts();
  // Bytes the Lua heap holds now.
  size_t GetHeapBytes() const { return heap_; }
  // Lowers the instructions a chunk may run below kInstructionBudget (a value above it is held to
  // it), from the next outermost chunk on. For a harness that runs many scripts a second, where a
  // loop running the whole default budget would cost it a second; the set keeps the default.
  void SetInstructionBudget(long instructions) {
    instructionBudget_ = instructions < kInstructionBudget ? instructions : kInstructionBudget;
  }

  // Loads a chunk (source text only) and runs it with the function's environment left as it is
  // or, with `environment` not 0, that registry table; the result as the engine reports it.
  bool Run(const void* chunk, unsigned int size, int environment, int* result);

 private:
  static void* Allocate(void* self, void* block, size_t oldSize, size_t newSize);
  static void CountInstructions(lua_State* state, ::lua_Debug* debug);

  lua_State* state_ = nullptr;
  IScriptHost* host_;  // not held
  LuaScriptContext* contexts_ = nullptr;
  size_t heap_ = 0;
  long budget_ = 0;
  long instructionBudget_ = kInstructionBudget;
  int running_ = 0;  // chunks running, nested ones included
};

}  // namespace peloxx
