// The Lua script engine: the program's one Lua state (32-bit integer numbers, only the core and
// auxiliary library, no standard library at all), the engine objects that scripts see as agent
// userdata, the data-binding globals, the constructor globals newForm, newSession and newTimeout,
// chunks run in the global environment, and per-form environments (contexts) that read through
// to the globals. Script errors never escape: they go to the host's ShowError and the chunk
// ends.
//
// Script code comes from the UI description files, so the state is bounded: an allocator with a
// heap limit, a budget of virtual-machine instructions per chunk, and precompiled chunks refused
// (their loader trusts the bytes it reads). A script may fill the heap: every call from the host
// into the state runs protected, so running out of script memory is a script error like any
// other, reported through the host, and the heap is usable again once the script's data is let
// go. Lua is built as C++, so an error that crosses the engine's frames runs their destructors.
#pragma once

#include <cstddef>
#include <functional>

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
  // Makes the environment table; false (reported) when the script memory is full.
  bool Open(LuaScriptEngine* engine);

  LuaScriptContext* next_ = nullptr;  // the engine's list of contexts

 private:
  void SetLocal(const char* name, const std::function<void(lua_State*)>& push);

  LuaScriptEngine* engine_ = nullptr;  // not held; null once detached
  lua_State* state_;
  int environment_;
  bool localsLost_ = false;  // a name could not be set: the next chunk is not run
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
  // Lowers the heap the state may grow to below kHeapLimit (a value above it is held to it), for
  // a harness where scripts that fill the heap would each cost it 8 MB, or a test that wants the
  // heap full to the last byte; the set keeps the default.
  void SetHeapLimit(size_t bytes) { heapLimit_ = bytes < kHeapLimit ? bytes : kHeapLimit; }
  // A full collection now: what scripts let go (forms, sessions, their agents) goes at once. For
  // a harness that wants each run to end clean; the set lets the collector keep its pace.
  void CollectGarbage() {
    short_ = true;
    CollectIfShort();
  }
  // For a harness that runs one input after another on the same state: KeepGlobals notes the
  // global names and their values as they are now, RestoreGlobals puts them back (names added
  // since go, names changed or set to nil get their noted value), so what one input's scripts
  // left in the globals (a creator overwritten, an agent kept in a name) is not seen by the next.
  // The set never calls them. RestoreGlobals before nothing was kept does nothing.
  void KeepGlobals();
  void RestoreGlobals();

  // Loads a chunk (source text only) and runs it with the function's environment left as it is
  // or, with `environment` not 0, that registry table; the result as the engine reports it.
  bool Run(const void* chunk, unsigned int size, int environment, int* result);

  // Runs body(lua_State*) on the state in a protected call; false when it raised an error, which
  // went to the host. Every call from the host into the state goes through here or Run.
  template <class Body>
  bool Protect(Body&& body);

 private:
  static void* Allocate(void* self, void* block, size_t oldSize, size_t newSize);
  static void CountInstructions(lua_State* state, ::lua_Debug* debug);
  void Prepare(lua_State* state);
  bool ProtectedCall(const void* call);
  // One protected call: its status, and its error value left on top when it failed.
  int CallProtected(const void* call);
  bool SetGlobal(const char* name, IScriptAgent* agent, const char* meta);
  // Hands the error on top of the stack to the host.
  void Report(int status);
  void CollectIfShort();

  lua_State* state_ = nullptr;
  IScriptHost* host_;  // not held
  LuaScriptContext* contexts_ = nullptr;
  size_t heap_ = 0;
  size_t heapLimit_ = kHeapLimit;
  long budget_ = 0;
  long instructionBudget_ = kInstructionBudget;
  int running_ = 0;  // chunks running, nested ones included
  bool short_ = false;  // a memory error was met: the next call collects in full first
  int runner_ = 0;      // registry reference of the closure that runs protected bodies
  int keptGlobals_ = 0;  // registry reference of the table KeepGlobals filled; 0 before
};

}  // namespace peloxx
