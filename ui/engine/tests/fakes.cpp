#include "fakes.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

unsigned int g_ge_features_inOzmo = 0;

namespace fakes {

namespace {
World g_world;
Ozmo g_ozmo;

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
}  // namespace

World& GetWorld() { return g_world; }

std::string KindOf(IWidget* widget) {
  auto* base = dynamic_cast<FakeWidgetBase*>(widget);
  return base ? base->kind : "null";
}
Ozmo& GetOzmo() { return g_ozmo; }

void ResetWorld() {
  g_world.~World();
  new (&g_world) World();
  g_ozmo.surfaces.clear();
  g_ozmo.nextId = 1;
  g_ozmo.failNewSurfAfter = -1;
  g_ozmo.calls.clear();
  g_ge_features_inOzmo = 0;
}

uint32_t Surface::Pixel32(int x, int y) const {
  uint32_t v;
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

void FakeScene::Show(short x, short y, short w, short h) { calls.push_back(Fmt("Show", {x, y, w, h})); }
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

// ==================================================================== the graphics engine

using fakes::GetOzmo;

extern "C" {

int Corv_Ozmo_Init(void) {
  GetOzmo().calls.push_back("Init");
  return 1;
}
int Corv_Ozmo_Destroy(void) {
  GetOzmo().calls.push_back("Destroy");
  return 1;
}

int Corv_Ozmo_NewSurf(int width, int height, int bitsPerPixel, struct __dev_info** description) {
  auto& o = GetOzmo();
  if (o.failNewSurfAfter == 0) return -1;
  if (o.failNewSurfAfter > 0) o.failNewSurfAfter--;
  auto s = std::make_unique<fakes::Surface>();
  s->info.width = static_cast<unsigned int>(width);
  s->info.height = static_cast<unsigned int>(height);
  s->info.bpp = static_cast<unsigned int>(bitsPerPixel);
  s->info.lineLen = ((static_cast<unsigned int>(width) * bitsPerPixel) / 8 + 15) & ~15u;
  s->info.size = s->info.lineLen * static_cast<unsigned int>(height);
  s->memory.assign(s->info.size, 0xEE);
  s->info.buffer = s->memory.data();
  const int id = o.nextId++;
  s->info.surfId = id;
  *description = &s->info;
  o.surfaces[id] = std::move(s);
  return id;
}

int Corv_Ozmo_FreeSurf(int id) {
  auto& o = GetOzmo();
  o.calls.push_back(fakes::Fmt("FreeSurf", {id}));
  return o.surfaces.erase(id) ? 1 : -1;
}

int Corv_Ozmo_DrawRect(struct __dev_info* surface, int left, int top, int right, int bottom, unsigned int colour) {
  GetOzmo().calls.push_back(fakes::Fmt("DrawRect", {surface ? surface->surfId : -1, left, top, right, bottom, colour}));
  return surface ? 1 : -1;
}

int Corv_Ozmo_Bitblt_Ext(int context, struct __dev_info* target, int x, int y, int width, int height,
                         struct __dev_info* source, int sourceX, int sourceY) {
  GetOzmo().calls.push_back(fakes::Fmt("Bitblt", {context, target ? target->surfId : -1, x, y, width, height,
                                                  source ? source->surfId : -1, sourceX, sourceY}));
  return (target && source) ? 1 : -1;
}

int Corv_Ozmo_SetCtx_SrcColorKey(int context, int enable, int mode, unsigned int key) {
  GetOzmo().calls.push_back(fakes::Fmt("ColorKey", {context, enable, mode, key}));
  return 1;
}
int Corv_Ozmo_SetCtx_ScalingSwitch(int context, unsigned char on, int mode) {
  GetOzmo().calls.push_back(fakes::Fmt("Scaling", {context, on, mode}));
  return 1;
}
int Corv_Ozmo_SetCtx_ScalingSrcDimension(int context, int width, int height) {
  GetOzmo().calls.push_back(fakes::Fmt("ScalingSource", {context, width, height}));
  return 1;
}

// Copies height rows of `pitch` bytes, `width` pixels of each, into the surface at (x, y).
static int CopyIn(const char* name, unsigned int* pixels, int width, int height, int bpp, int pitch,
                  struct __dev_info* target, int x, int y) {
  auto& o = GetOzmo();
  o.calls.push_back(fakes::Fmt(name, {width, height, bpp, pitch, target ? target->surfId : -1, x, y}));
  fakes::Surface* s = o.Find(target);
  if (!s) return -1;
  const int bytesPerPixel = bpp / 8;
  const auto* src = reinterpret_cast<const uint8_t*>(pixels);
  for (int r = 0; r < height; r++) {
    if (y + r < 0 || y + r >= static_cast<int>(target->height)) continue;
    for (int c = 0; c < width; c++) {
      if (x + c < 0 || x + c >= static_cast<int>(target->width)) continue;
      std::memcpy(s->memory.data() + size_t(y + r) * target->lineLen + size_t(x + c) * bytesPerPixel,
                  src + size_t(r) * pitch + size_t(c) * bytesPerPixel, bytesPerPixel);
    }
  }
  return 1;
}

int Corv_Ozmo_ShmToDevCopy(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                           struct __dev_info* target, int x, int y) {
  return CopyIn("ShmToDevCopy", pixels, width, height, bitsPerPixel, pitch, target, x, y);
}

int Corv_Ozmo_ShmToDevCopyWithByteSwitching(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                                            struct __dev_info* target, int x, int y) {
  return CopyIn("ShmToDevCopySwitched", pixels, width, height, bitsPerPixel, pitch, target, x, y);
}

void MHEG_draw_bitmap(struct __dev_info* target, int x, int y, int pitch, int width, int height, unsigned char*,
                      int sourceX, int sourceY) {
  GetOzmo().calls.push_back(
      fakes::Fmt("MHEG_draw_bitmap", {target ? target->surfId : -1, x, y, pitch, width, height, sourceX, sourceY}));
}

}  // extern "C"
