/*
 * Holds the shared state behind the fakes and the parts of them that need more than a line. One
 * World collects what the fake creators made and the switches that steer them, and one Ozmo holds
 * surfaces and graphics calls. Tests run engine code, then read these logs, most of them as text
 * built by Fmt. ResetWorld puts both back to their starting state, so that one test does not see
 * the traces of another.
 */
#include "fakes.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace fakes {

namespace {
World g_world;
Ozmo g_ozmo;
}  // namespace

// Gives text such as Show(0,0,10,5), without spaces. The wide argument type prints an unsigned
// colour as a positive number and a bool as 0 or 1.
std::string Fmt(const char* name, std::initializer_list<long long> args) {
  std::ostringstream s;
  s << name << "(";
  bool first = true;
  for (long long a : args) {
    s << (first ? "" : ",") << a;
    first = false;
  }
  s << ")";
  return s.str();
}

World& GetWorld() { return g_world; }

IWidget* MakeWidget(const char* kind) {
  GetWorld().widgetsMade.push_back(kind);
  return new FakeWidget<IWidget>(kind);
}

std::string KindOf(IWidget* widget) {
  // The cast goes sideways from the widget interface to the fake's own base. A null widget, or one
  // that is not a fake, ends up as null and is named so.
  auto* base = dynamic_cast<FakeWidgetBase*>(widget);
  return base ? base->kind : "null";
}
Ozmo& GetOzmo() { return g_ozmo; }

// The graphics engine stand-in (fake_ozmo.cpp) clears its feature word here; a program that runs
// the real engine links without it and keeps the engine's own.
__attribute__((weak)) void ResetGraphicsFeatures() {}

void ResetWorld() {
  // The world is destroyed and rebuilt in place, so references obtained from GetWorld keep
  // pointing at the same address.
  g_world.~World();
  new (&g_world) World();
  g_ozmo.surfaces.clear();
  g_ozmo.nextId = 1;
  g_ozmo.failNewSurfAfter = -1;
  g_ozmo.calls.clear();
  ResetGraphicsFeatures();
}

uint32_t Surface::Pixel32(int x, int y) const {
  uint32_t v;
  // Valid for surfaces of 32 bits per pixel; the coordinates are not checked. Rows are lineLen
  // bytes apart, not width * 4.
  std::memcpy(&v, memory.data() + size_t(y) * info.lineLen + size_t(x) * 4, 4);
  return v;
}

Surface* Ozmo::Find(const __dev_info* info) {
  for (auto& s : surfaces)
    if (&s.second->info == info) return s.second.get();
  return nullptr;
}

// ------------------------------------------------------------------ resources

FakeResource::~FakeResource() {
  for (auto& b : binaries) b.second->Release();
  for (auto& p : palettes) p.second->Release();
}

void FakeResource::SetBinary(unsigned short index, std::vector<uint8_t> bytes) {
  auto it = binaries.find(index);
  if (it != binaries.end()) it->second->Release();
  IBinary* b = new FakeBinary(std::move(bytes));
  b->Hold();
  binaries[index] = b;
}

IBinary* FakeResource::OpenBinary(unsigned short index) {
  opened.push_back(index);
  auto it = binaries.find(index);
  return it == binaries.end() ? nullptr : it->second;
}

IPalette* FakeResource::OpenPalette(unsigned short index) {
  if (index == 0) return nullptr;
  auto it = palettes.find(index);
  if (it != palettes.end()) return it->second;
  IPalette* p = new FakePalette();
  p->Hold();
  palettes[index] = p;
  return p;
}

// ------------------------------------------------------------------ scripting

FakeScriptEngine::~FakeScriptEngine() {
  for (auto* map : {&globals, &dataObjects, &bindingObjects})
    for (auto& e : *map) e.second->Release();
  if (g_world.script == this) g_world.script = nullptr;
}

void FakeScriptEngine::Set(std::map<std::string, IScriptAgent*>& map, const char* name, IScriptAgent* agent) {
  if (!agent) return;
  agent->Hold();
  auto it = map.find(name);
  if (it != map.end()) it->second->Release();
  map[name] = agent;
}

IScriptAgent* FakeScriptEngine::GetGlobalObject(const char* name) {
  auto it = globals.find(name);
  return it == globals.end() ? nullptr : it->second;
}

bool FakeScriptEngine::Execute(const void* chunk, unsigned int size, int* result) {
  std::string text(static_cast<const char*>(chunk), size);
  executed.push_back(text);
  if (g_world.onExecute) return g_world.onExecute(text, result);
  if (text.rfind("return ", 0) == 0) *result = std::atoi(text.c_str() + 7);
  return true;
}

// ------------------------------------------------------------------ scenes and animations

int FakeScene::Show(short x, short y, short w, short h) {
  calls.push_back(Fmt("Show", {x, y, w, h}));
  return 0;
}
void FakeScene::Update(bool repaintAll, bool wait) { calls.push_back(Fmt("Update", {repaintAll, wait})); }
void FakeScene::SetBackgroundColor(unsigned int colour, unsigned char value) {
  calls.push_back(Fmt("Background", {colour, value}));
}
void FakeScene::SetPalette(IPalette* palette, unsigned short a, unsigned short b, unsigned short c) {
  calls.push_back(Fmt("Palette", {palette != nullptr, a, b, c}));
}

int FakeAnimation::alive = 0;
FakeAnimation::FakeAnimation() { alive++; }
FakeAnimation::~FakeAnimation() {
  for (auto* w : widgets) w->Release();
  for (auto* t : timelines) t->Release();
  alive--;
}

FakeControl::FakeControl(std::string kind, unsigned int classId, unsigned int controlId, IDataBinding* binding,
                         IAnimation* animation)
    : kind(std::move(kind)),
      classId(classId),
      controlId(controlId),
      binding(static_cast<DataBinding*>(binding)),
      animation(animation) {
  if (this->binding) {
    this->binding->Hold();
    this->binding->AddControl(this);
  }
}

FakeControl::~FakeControl() {
  if (binding) {
    binding->RemoveControl(this);
    binding->Release();
  }
  for (auto& c : g_world.controls)
    if (c == this) c = nullptr;
}

void FakeControl::Update(ControlUpdateMode mode, int item, int field) {
  std::ostringstream s;
  s << mode << " " << item << " " << field;
  if (binding) s << " -> " << binding->GetItem(dataItem) << "," << binding->GetField(dataField);
  updates.push_back(s.str());
}

}  // namespace fakes

