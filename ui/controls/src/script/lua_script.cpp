// The Lua script engine, its contexts and the parameters of one script call.
#include "pelo/lua_script.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "pelo/agents.h"
#include "pelo/creators.h"
#include "pelo/data.h"
#include "pelo/osd.h"

// Lua is built as C++ (see lua51.cmake): its headers have C++ linkage.
#include "lauxlib.h"
#include "lua.h"

namespace peloxx {
namespace {
constexpr char kPeloSource[] = "src/script/lua_script";

constexpr char kAgentMeta[] = "Corvane.Pelo.LuaScriptAgent";
constexpr char kDataItemMeta[] = "Corvane.Pelo.DataItem";
constexpr char kDataFieldMeta[] = "Corvane.Pelo.DataField";
constexpr char kBindingMeta[] = "Corvane.Pelo.DataBinding";
// The hook counts instructions in steps of this many.
constexpr int kHookStep = 1000;

// Pushes a new one-pointer userdata over the agent with the metatable `meta` and takes one
// reference on the agent. A memory error raised while the block is made leaves the agent as it
// was, or destroys it when nothing held it yet (a new agent handed straight in): none is lost.
void PushAgent(lua_State* L, IScriptAgent* agent, const char* meta) {
  PELOObjPtr<IScriptAgent> keep(agent);
  auto** block = static_cast<IScriptAgent**>(lua_newuserdata(L, sizeof(IScriptAgent*)));
  *block = nullptr;
  luaL_getmetatable(L, meta);
  lua_setmetatable(L, -2);
  agent->Hold();
  *block = agent;
}

IScriptAgent* AgentAt(lua_State* L, int index) {
  auto** block = static_cast<IScriptAgent**>(lua_touserdata(L, index));
  return block ? *block : nullptr;
}

int ReleaseAgent(lua_State* L) {
  auto** block = static_cast<IScriptAgent**>(lua_touserdata(L, 1));
  if (block && *block) {
    IScriptAgent* agent = *block;
    *block = nullptr;
    agent->Release();
  }
  return 0;
}

// Any method name of an agent is callable: the call goes to the agent's Invoke.
int CallMethod(lua_State* L) {
  IScriptAgent* agent = AgentAt(L, lua_upvalueindex(1));
  const char* name = lua_tostring(L, lua_upvalueindex(2));
  if (!agent || !name) return 0;
  LuaScriptParameters parameters(L);
  agent->Invoke(name, &parameters);
  return parameters.GetReturnCount();
}

int AgentIndex(lua_State* L) {
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, CallMethod, 2);
  return 1;
}

// Data slots: fields by name of one item of the data set behind the slot; the slot's global reads
// and writes item 0, a value made by indexing it with a number the item of that number.
struct SlotItem {
  IDataSlot* slot = nullptr;
  int item = 0;
};
SlotItem SlotItemOf(lua_State* L) {
  IScriptAgent* agent = AgentAt(L, 1);
  if (!agent || agent->GetObjectType() != ScriptObjectDataSlot) return {};
  auto* slotAgent = dynamic_cast<DataSlotAgent*>(agent);
  return {static_cast<IDataSlot*>(agent->GetObject()), slotAgent ? slotAgent->GetItemIndex() : 0};
}

// Pushes the field `name` of `item`, or nothing (0 results).
int ReadField(lua_State* L, IDataSlot* slot, int item, const char* name) {
  IDataSet* set = slot->GetDataSet();
  if (!set) return 0;
  const int field = set->GetFieldIndex(name);
  if (set->GetFieldType(name) == 0) {
    lua_pushinteger(L, slot->GetInteger(item, field));
    return 1;
  }
  unsigned int bytes = 0;
  TextEncoding encoding = TextEncodingByte;
  const void* text = slot->GetString(item, field, &bytes, &encoding);
  if (!text) return 0;
  // The byte count bounds the text: a full field without a terminator is not overrun.
  const char* chars = static_cast<const char*>(text);
  lua_pushlstring(L, chars, strnlen(chars, bytes));
  return 1;
}

int DataItemIndex(lua_State* L) {
  IDataSlot* slot = SlotItemOf(L).slot;
  if (!slot) return 0;
  if (lua_isnumber(L, 2)) {  // a number or a numeric string: the item of that number
    IScriptAgent* made = peloCreateDataSlotAgent(slot);
    auto* item = dynamic_cast<DataSlotAgent*>(made);
    if (!item) return 0;
    item->SetItemIndex(static_cast<int>(lua_tointeger(L, 2)));
    PushAgent(L, item, kDataFieldMeta);
    return 1;
  }
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  return ReadField(L, slot, 0, lua_tostring(L, 2));
}

// A number key is a field name too (its decimal form): an item is not indexed by item again.
int DataFieldIndex(lua_State* L) {
  const SlotItem at = SlotItemOf(L);
  if (!at.slot || !lua_isstring(L, 2)) return 0;
  return ReadField(L, at.slot, at.item, lua_tostring(L, 2));
}

int DataItemNewIndex(lua_State* L) {
  const SlotItem at = SlotItemOf(L);
  IDataSlot* slot = at.slot;
  if (!slot || !lua_isstring(L, 2)) return 0;
  const char* name = lua_tostring(L, 2);
  IDataSet* set = slot->GetDataSet();
  if (!set) return 0;
  const int item = at.item, field = set->GetFieldIndex(name);
  if (set->GetFieldType(name) == 0) {
    slot->SetInteger(item, field, lua_isnumber(L, 3) ? static_cast<int>(lua_tointeger(L, 3)) : 0);
    return 0;
  }
  size_t length = 0;
  const char* text = lua_isstring(L, 3) ? lua_tolstring(L, 3, &length) : nullptr;
  slot->SetString(item, field, text, static_cast<unsigned int>(length), TextEncodingByte);
  return 0;
}

IDataBinding* BindingOf(lua_State* L) {
  IScriptAgent* agent = AgentAt(L, 1);
  if (!agent || agent->GetObjectType() != ScriptObjectDataBinding) return nullptr;
  return static_cast<IDataBinding*>(agent->GetObject());
}

int BindingIndex(lua_State* L) {
  IDataBinding* binding = BindingOf(L);
  if (!binding || !lua_isstring(L, 2)) return 0;
  const char* key = lua_tostring(L, 2);
  if (!std::strcmp(key, "CurrentItem")) lua_pushinteger(L, binding->GetCurrentItem());
  else if (!std::strcmp(key, "StartItem")) lua_pushinteger(L, binding->GetStartItem());
  else if (!std::strcmp(key, "CurrentField")) lua_pushinteger(L, binding->GetCurrentField());
  else if (!std::strcmp(key, "StartField")) lua_pushinteger(L, binding->GetStartField());
  else return 0;
  return 1;
}

int BindingNewIndex(lua_State* L) {
  IDataBinding* binding = BindingOf(L);
  if (!binding || !lua_isstring(L, 2) || !lua_isnumber(L, 3)) return 0;
  const char* key = lua_tostring(L, 2);
  const int value = static_cast<int>(lua_tointeger(L, 3));
  if (!std::strcmp(key, "CurrentItem")) binding->SetCurrentItem(value);
  else if (!std::strcmp(key, "StartItem")) binding->SetStartItem(value);
  else if (!std::strcmp(key, "CurrentField")) binding->SetCurrentField(value);
  else if (!std::strcmp(key, "StartField")) binding->SetStartField(value);
  return 0;
}

IScriptHost* HostOf(lua_State* L) { return static_cast<IScriptHost*>(lua_touserdata(L, lua_upvalueindex(1))); }

int NewForm(lua_State* L) {
  IScriptHost* host = HostOf(L);
  if (!host) return 0;
  const unsigned int form = static_cast<unsigned int>(lua_tointeger(L, 1));
  const unsigned char scene = static_cast<unsigned char>(lua_tointeger(L, 2) & 0xFF);
  IScriptAgent* agent = host->CreateForm(form, scene);
  if (!agent) return luaL_error(L, "Error when creating form object");
  PushAgent(L, agent, kAgentMeta);
  return 1;
}

int NewSession(lua_State* L) {
  IScriptHost* host = HostOf(L);
  if (!host) return 0;
  IScriptAgent* agent = host->CreateSession();
  if (!agent) return luaL_error(L, "Error when creating session object");
  PushAgent(L, agent, kAgentMeta);
  return 1;
}

int NewTimeout(lua_State* L) {
  IScriptHost* host = HostOf(L);
  if (!host) return 0;
  IScriptAgent* agent = host->CreateTimeout();
  if (!agent) return luaL_error(L, "Error when creating timeout object");
  PushAgent(L, agent, kAgentMeta);
  return 1;
}

void SetObject(lua_State* L, int table, const char* name, IScriptAgent* agent, const char* meta) {
  if (agent)
    PushAgent(L, agent, meta);
  else
    lua_pushnil(L);
  lua_setfield(L, table < 0 && table > LUA_REGISTRYINDEX ? table - 1 : table, name);
}

// The error value on top of the stack as text, converting nothing (a conversion could allocate).
const char* ErrorText(lua_State* L) {
  return lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "script error without a message";
}

// A host call's body behind lua_cpcall: the light userdata at 1 names it.
struct ProtectedBody {
  void (*run)(void* body, lua_State* L);
  void* body;
};

int RunProtectedBody(lua_State* L) {
  const ProtectedBody* call = static_cast<const ProtectedBody*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  call->run(call->body, L);
  return 0;
}

}  // namespace

// ------------------------------------------------------------------ the engine

void* LuaScriptEngine::Allocate(void* self, void* block, size_t oldSize, size_t newSize) {
  auto* engine = static_cast<LuaScriptEngine*>(self);
  if (newSize == 0) {
    std::free(block);
    engine->heap_ -= oldSize;
    return nullptr;
  }
  // Growth past the limit fails as if memory ran out: the script gets a memory error.
  if (newSize > oldSize && engine->heap_ + (newSize - oldSize) > engine->heapLimit_) return nullptr;
  void* grown = std::realloc(block, newSize);
  if (!grown) return nullptr;
  engine->heap_ = engine->heap_ - oldSize + newSize;
  return grown;
}

void LuaScriptEngine::CountInstructions(lua_State* L, lua_Debug*) {
  void* self = nullptr;
  lua_getallocf(L, &self);
  auto* engine = static_cast<LuaScriptEngine*>(self);
  engine->budget_ -= kHookStep;
  if (engine->budget_ < 0) luaL_error(L, "script ran too long");
}

// Every call from the host into the Lua state runs inside a protected call, so an error (above all
// a memory error once scripts have filled the heap) never reaches Lua's panic function, which
// would end the program. The body runs with an empty stack of its own; what it leaves goes.
template <class Body>
bool LuaScriptEngine::Protect(Body&& body) {
  using Plain = std::remove_reference_t<Body>;
  ProtectedBody call{[](void* b, lua_State* L) { (*static_cast<Plain*>(b))(L); }, &body};
  return ProtectedCall(&call);
}

bool LuaScriptEngine::ProtectedCall(const void* call) {
  if (!state_) return false;
  lua_State* L = state_;
  const int top = lua_gettop(L);
  CollectIfShort();
  int status = CallProtected(call);
  if (status == LUA_ERRMEM) {
    // Lua 5.1 collects nothing when memory runs out: once in full, and the call again.
    lua_settop(L, top);
    CollectIfShort();
    status = CallProtected(call);
  }
  if (status != 0) Report(status);
  lua_settop(L, top);
  return status == 0;
}

int LuaScriptEngine::CallProtected(const void* call) {
  lua_State* L = state_;
  int status;
  if (runner_) {
    // The runner closure made at the start: calling it needs no memory, so even with the heap
    // full to the last byte the host can still let data go.
    lua_rawgeti(L, LUA_REGISTRYINDEX, runner_);
    lua_pushlightuserdata(L, const_cast<void*>(call));
    status = lua_pcall(L, 1, 0, 0);
  } else {
    status = lua_cpcall(L, RunProtectedBody, const_cast<void*>(call));
  }
  if (status == LUA_ERRMEM) short_ = true;
  return status;
}

void LuaScriptEngine::Report(int status) {
  if (status == LUA_ERRMEM) short_ = true;
  if (host_) host_->ShowError(ErrorText(state_));
}

// A script that filled the heap may let go of its data at any time: after a memory error the next
// call collects in full first, so the heap is usable again as soon as the data is unreachable.
void LuaScriptEngine::CollectIfShort() {
  if (!short_) return;
  short_ = false;
  auto collect = [](lua_State* L) { lua_gc(L, LUA_GCCOLLECT, 0); };
  ProtectedBody call{[](void* b, lua_State* L) { (*static_cast<decltype(collect)*>(b))(L); }, &collect};
  const int top = lua_gettop(state_);
  CallProtected(&call);  // a collection that ran short itself leaves short_ set: it comes again
  lua_settop(state_, top);
}

LuaScriptEngine::LuaScriptEngine(IScriptHost* host) : host_(host) {
  state_ = lua_newstate(&LuaScriptEngine::Allocate, this);
  if (!state_) {
    PELO_REPORT(EOutOfMemory());
    return;
  }
  if (!Protect([this](lua_State* L) { Prepare(L); })) {
    lua_close(state_);
    state_ = nullptr;
  }
}

void LuaScriptEngine::Prepare(lua_State* L) {
  lua_gc(L, LUA_GCSETPAUSE, 0);
  lua_gc(L, LUA_GCSETSTEPMUL, 1000);
  lua_sethook(L, &LuaScriptEngine::CountInstructions, LUA_MASKCOUNT, kHookStep);
  struct Meta {
    const char* name;
    lua_CFunction index, newIndex;
  } metas[] = {{kAgentMeta, AgentIndex, nullptr},
               {kDataItemMeta, DataItemIndex, DataItemNewIndex},
               {kDataFieldMeta, DataFieldIndex, DataItemNewIndex},
               {kBindingMeta, BindingIndex, BindingNewIndex}};
  for (const Meta& m : metas) {
    luaL_newmetatable(L, m.name);
    lua_pushcfunction(L, ReleaseAgent);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, m.index);
    lua_setfield(L, -2, "__index");
    if (m.newIndex) {
      lua_pushcfunction(L, m.newIndex);
      lua_setfield(L, -2, "__newindex");
    }
    lua_pop(L, 1);
  }
  const std::pair<const char*, lua_CFunction> creators[] = {
      {"newForm", NewForm}, {"newSession", NewSession}, {"newTimeout", NewTimeout}};
  for (const auto& c : creators) {
    lua_pushlightuserdata(L, host_);
    lua_pushcclosure(L, c.second, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, c.first);
  }
  lua_pushcfunction(L, RunProtectedBody);
  runner_ = luaL_ref(L, LUA_REGISTRYINDEX);
  // The registry's free list gets its key now, so letting a reference go never needs memory.
  lua_pushboolean(L, 1);
  luaL_unref(L, LUA_REGISTRYINDEX, luaL_ref(L, LUA_REGISTRYINDEX));
  // A new state waits for its heap to grow fourfold before its first cycle; one full cycle now
  // makes the pause of 0 hold from the start, so objects the first scripts drop go promptly too.
  lua_gc(L, LUA_GCCOLLECT, 0);
}

LuaScriptEngine::~LuaScriptEngine() {
  RemoveAllContexts();
  if (state_) lua_close(state_);
  state_ = nullptr;
}

bool LuaScriptEngine::SetGlobal(const char* name, IScriptAgent* agent, const char* meta) {
  // An agent that cannot be published is not kept either: one handed in new goes.
  PELOObjPtr<IScriptAgent> keep(agent);
  if (!state_ || !name) return false;
  return Protect([&](lua_State* L) { SetObject(L, LUA_GLOBALSINDEX, name, agent, meta); });
}

void LuaScriptEngine::SetGlobalObject(const char* name, IScriptAgent* agent) { SetGlobal(name, agent, kAgentMeta); }

void LuaScriptEngine::SetDataObject(const char* name, IScriptAgent* agent) { SetGlobal(name, agent, kDataItemMeta); }

void LuaScriptEngine::SetDataBindingObject(const char* name, IScriptAgent* agent) {
  SetGlobal(name, agent, kBindingMeta);
}

void LuaScriptEngine::KeepGlobals() {
  if (!state_) return;
  Protect([this](lua_State* L) {
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {  // key value -> copy[key] = value
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, 1);
    }
    const int kept = luaL_ref(L, LUA_REGISTRYINDEX);
    if (keptGlobals_) luaL_unref(L, LUA_REGISTRYINDEX, keptGlobals_);
    keptGlobals_ = kept;
  });
}

void LuaScriptEngine::RestoreGlobals() {
  if (!state_ || !keptGlobals_) return;
  Protect([this](lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, keptGlobals_);  // at 1
    // Names not kept go: a field set to nil while the walk is on it is allowed, and needs no memory.
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
      lua_pop(L, 1);
      lua_pushvalue(L, -1);
      lua_rawget(L, 1);
      const bool kept = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (!kept) {
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
      }
    }
    lua_pushnil(L);
    while (lua_next(L, 1)) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, LUA_GLOBALSINDEX);
    }
  });
}

IScriptAgent* LuaScriptEngine::GetGlobalObject(const char* name) {
  if (!state_ || !name) return nullptr;
  IScriptAgent* agent = nullptr;
  Protect([&](lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_getmetatable(L, -1)) {
      luaL_getmetatable(L, kAgentMeta);
      if (lua_rawequal(L, -1, -2)) agent = AgentAt(L, -3);
    }
  });
  return agent;
}

IScriptContext* LuaScriptEngine::CreateContext() {
  if (!state_) return nullptr;
  auto* context = new (std::nothrow) LuaScriptContext(this);
  if (!context) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  // Its environment needs script memory: without it there is no context (reported).
  if (!context->Open(this)) {
    delete context;
    return nullptr;
  }
  AddContext(context);
  return context;
}

bool LuaScriptEngine::Execute(const void* chunk, unsigned int size, int* result) {
  return Run(chunk, size, 0, result);
}

bool LuaScriptEngine::Run(const void* chunk, unsigned int size, int environment, int* result) {
  if (!state_) return false;
  lua_State* L = state_;
  const char* bytes = chunk ? static_cast<const char*>(chunk) : "";
  if (!chunk) size = 0;
  if (IsPrecompiledChunk(bytes, size)) {
    if (host_) host_->ShowError("precompiled chunk refused");
    return false;
  }
  CollectIfShort();
  const int top = lua_gettop(L);
  // The budget covers the outermost chunk with everything it runs.
  if (running_++ == 0) budget_ = instructionBudget_;
  // Loading and running are protected calls of their own; between them nothing allocates.
  int status = luaL_loadbuffer(L, bytes, size, "");
  if (status == LUA_ERRMEM) {  // nothing ran yet: once more after a full collection
    lua_settop(L, top);
    short_ = true;
    CollectIfShort();
    status = luaL_loadbuffer(L, bytes, size, "");
  }
  if (status == 0) {
    if (environment) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, environment);
      lua_setfenv(L, -2);
    }
    status = lua_pcall(L, 0, 1, 0);
  }
  running_--;
  if (status != 0) {
    Report(status);
    lua_settop(L, top);
    return false;
  }
  if (result) {
    if (lua_isnumber(L, -1))
      *result = static_cast<int>(lua_tointeger(L, -1));
    else
      *result = lua_toboolean(L, -1) ? 1 : 0;
  }
  lua_settop(L, top);
  return true;
}

void LuaScriptEngine::AddContext(LuaScriptContext* context) {
  context->SetScriptEngine(this);
  context->next_ = nullptr;
  LuaScriptContext** at = &contexts_;
  while (*at) at = &(*at)->next_;
  *at = context;
}

bool LuaScriptEngine::RemoveContext(LuaScriptContext* context) {
  for (LuaScriptContext** at = &contexts_; *at; at = &(*at)->next_) {
    if (*at != context) continue;
    *at = context->next_;
    context->next_ = nullptr;
    context->SetScriptEngine(nullptr);
    return true;
  }
  context->SetScriptEngine(nullptr);
  return false;
}

void LuaScriptEngine::RemoveAllContexts() {
  while (LuaScriptContext* c = contexts_) {
    contexts_ = c->next_;
    c->next_ = nullptr;
    c->SetScriptEngine(nullptr);
  }
}

IScriptEngine* peloCreateLua(IScriptHost* host) {
  auto* engine = new (std::nothrow) LuaScriptEngine(host);
  if (!engine) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  if (!engine->IsAvailable()) {
    delete engine;
    return nullptr;
  }
  return engine;
}

// ------------------------------------------------------------------ contexts

LuaScriptContext::LuaScriptContext(LuaScriptEngine* engine) : state_(engine->GetLuaState()), environment_(LUA_NOREF) {}

bool LuaScriptContext::Open(LuaScriptEngine* engine) {
  return engine->Protect([this](lua_State* L) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    environment_ = luaL_ref(L, LUA_REGISTRYINDEX);  // stays LUA_NOREF when the reference cannot be made
  });
}

LuaScriptContext::~LuaScriptContext() {
  if (!engine_) return;
  const int environment = environment_;
  engine_->Protect([environment](lua_State* L) { luaL_unref(L, LUA_REGISTRYINDEX, environment); });
  engine_->RemoveContext(this);
  engine_ = nullptr;
}

void LuaScriptContext::SetLocal(const char* name, const std::function<void(lua_State*)>& push) {
  const int environment = environment_;
  const bool set = engine_->Protect([&](lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, environment);
    push(L);
    lua_setfield(L, -2, name);
  });
  if (set) return;
  // The name must not keep the value of an earlier chunk (the control of another command): nil
  // overwrites it in place, which needs no memory when the name is there, and a name that is
  // not there reads nil already. The next chunk is not run: its names are not what it expects.
  localsLost_ = true;
  engine_->Protect([&](lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, environment);
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  });
}

void LuaScriptContext::SetLocalInteger(const char* name, int value) {
  if (!engine_ || !name) return;
  SetLocal(name, [value](lua_State* L) { lua_pushinteger(L, value); });
}

void LuaScriptContext::SetLocalObject(const char* name, IScriptAgent* agent) {
  if (!engine_ || !name) return;
  // An agent that cannot be set is not kept either: one handed in new goes.
  PELOObjPtr<IScriptAgent> keep(agent);
  SetLocal(name, [agent](lua_State* L) {
    if (agent)
      PushAgent(L, agent, kAgentMeta);
    else
      lua_pushnil(L);
  });
}

bool LuaScriptContext::Execute(const void* chunk, unsigned int size, int* result) {
  if (!engine_) return false;
  if (localsLost_) {
    localsLost_ = false;
    if (IScriptHost* host = engine_->GetHost()) host->ShowError("chunk not run: its names could not be set");
  } else if (engine_->Run(chunk, size, environment_, result)) {
    return true;
  }
  if (result) *result = 0;
  return false;
}

// ------------------------------------------------------------------ parameters

bool LuaScriptParameters::GetBoolean(unsigned short index) { return lua_toboolean(state_, index + 1) != 0; }

int LuaScriptParameters::GetInteger(unsigned short index) {
  return lua_isnumber(state_, index + 1) ? static_cast<int>(lua_tointeger(state_, index + 1)) : 0;
}

const char* LuaScriptParameters::GetString(unsigned short index) {
  // lua_isstring is true for numbers too, which then convert to their decimal text.
  return lua_isstring(state_, index + 1) ? lua_tostring(state_, index + 1) : nullptr;
}

IScriptAgent* LuaScriptParameters::GetObject(unsigned short index) {
  // Raises the argument type error for anything but an agent userdata; the chunk ends there.
  auto** block = static_cast<IScriptAgent**>(luaL_checkudata(state_, index + 1, kAgentMeta));
  return *block;
}

bool LuaScriptParameters::ReturnNull() {
  if (returned_) return false;
  returned_ = true;
  return true;
}

bool LuaScriptParameters::ReturnBoolean(bool value) {
  if (returned_) return false;
  lua_pushboolean(state_, value);
  returned_ = true;
  returnCount_ = 1;
  return true;
}

bool LuaScriptParameters::ReturnInteger(int value) {
  if (returned_) return false;
  lua_pushinteger(state_, value);
  returned_ = true;
  returnCount_ = 1;
  return true;
}

bool LuaScriptParameters::ReturnString(const char* text) {
  if (returned_) return false;
  if (text)
    lua_pushstring(state_, text);
  else
    lua_pushnil(state_);
  returned_ = true;
  returnCount_ = 1;
  return true;
}

bool LuaScriptParameters::ReturnObject(IScriptAgent* agent) {
  if (returned_ || !agent) return false;
  PushAgent(state_, agent, kAgentMeta);
  returned_ = true;
  returnCount_ = 1;
  return true;
}

}  // namespace peloxx
