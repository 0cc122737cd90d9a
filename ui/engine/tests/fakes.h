// Stand-ins for the engine's collaborators that are built elsewhere (the graphics engine, the
// resource index, scenes, widgets, animations, controls, forms, sessions and the script engine).
// They record what the engine asks of them; tests read the record and set the answers.
//
// The stand-ins are split by what a test program links: fakes.cpp (the recording world and the
// stand-in objects), fake_creators.cpp (creators of what the engine does not build yet: texts,
// sprites, animations, forms, sessions, controls and scripting), fake_screen_creators.cpp (the
// resource index, scenes, layers, rectangles, patterns and modifiers as stand-ins) and
// fake_ozmo.cpp (the graphics engine in memory). Programs that run the engine's own screens on the
// simulated board link only the first two.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pelo/creators.h"
#include "pelo/factory.h"
#include "pelo/image.h"
#include "pelo/osd.h"
#include "pelo/timeout.h"
#include "pelo_testing/stand_ins.h"
#include "platform/veltra/ozmo.h"

namespace fakes {

using namespace peloxx;

// Collects the engine's debug output while it lives.
class DebugCapture {
 public:
  DebugCapture() { peloSetDebugOutput(&DebugCapture::Sink, this); }
  ~DebugCapture() { peloSetDebugOutput(nullptr, nullptr); }
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  static void Sink(const char* text, void* self) { static_cast<DebugCapture*>(self)->text_ += text; }
  std::string text_;
};

// ------------------------------------------------------------------ graphics engine in memory

struct Surface {
  __dev_info info{};
  std::vector<uint8_t> memory;
  // Pixels as written through the copy calls (32-bit words) at (x, y), for checks.
  uint32_t Pixel32(int x, int y) const;
  uint8_t Pixel8(int x, int y) const { return memory[size_t(y) * info.lineLen + size_t(x)]; }
};

struct Ozmo {
  std::map<int, std::unique_ptr<Surface>> surfaces;
  int nextId = 1;
  int failNewSurfAfter = -1;  // >= 0: that many more NewSurf calls succeed, then they fail
  std::vector<std::string> calls;
  Surface* Find(const __dev_info* info);
};
Ozmo& GetOzmo();

// ------------------------------------------------------------------ resources

class FakeBinary : public PELOObject<IBinary, FakeBinary> {
 public:
  explicit FakeBinary(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  const void* GetData() override { return bytes_.data(); }
  unsigned int GetSize() override { return static_cast<unsigned int>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

class FakePalette : public PELOObject<IPalette, FakePalette> {
 public:
  unsigned int GetColorCount() override { return 0; }
  unsigned char GetColorRed(unsigned char) override { return 0; }
  unsigned char GetColorGreen(unsigned char) override { return 0; }
  unsigned char GetColorBlue(unsigned char) override { return 0; }
  unsigned char GetColorBlending(unsigned char) override { return 0; }
};

class FakeResource : public PELOObject<IResource, FakeResource> {
 public:
  ~FakeResource();
  void SetBinary(unsigned short index, std::vector<uint8_t> bytes);
  IStringTable* OpenStringTable(unsigned short) override { return nullptr; }
  IImage* OpenImage(unsigned short) override { return nullptr; }
  IPalette* OpenPalette(unsigned short index) override;
  IFont* OpenFont(unsigned short) override { return nullptr; }
  IBinary* OpenBinary(unsigned short index) override;
  void SetCurrentStringTable(unsigned short index) override { stringTable = index; }
  void Close(unsigned short index) override { closed.push_back(index); }

  std::map<unsigned short, IBinary*> binaries;
  std::map<unsigned short, IPalette*> palettes;
  std::vector<unsigned short> opened;
  int stringTable = -1;
  std::vector<unsigned short> closed;
};

// ------------------------------------------------------------------ scripting

class FakeAgent : public PELOObject<IScriptAgent, FakeAgent> {
 public:
  FakeAgent(unsigned int type, void* object, IPELOObject* owned) : type_(type), object_(object), owned_(owned) {
    if (owned_) owned_->Hold();
  }
  ~FakeAgent() {
    if (owned_) owned_->Release();
  }
  unsigned int GetObjectType() override { return type_; }
  void* GetObject() override { return object_; }
  bool Invoke(const char*, IScriptParameters*) override { return false; }

 private:
  unsigned int type_;
  void* object_;
  IPELOObject* owned_;
};

class FakeScriptEngine : public PELOObject<IScriptEngine, FakeScriptEngine> {
 public:
  explicit FakeScriptEngine(IScriptHost* host) : host(host) {}
  ~FakeScriptEngine();
  void SetGlobalObject(const char* name, IScriptAgent* agent) override { Set(globals, name, agent); }
  void SetDataObject(const char* name, IScriptAgent* agent) override { Set(dataObjects, name, agent); }
  void SetDataBindingObject(const char* name, IScriptAgent* agent) override { Set(bindingObjects, name, agent); }
  IScriptAgent* GetGlobalObject(const char* name) override;
  IScriptContext* CreateContext() override { return nullptr; }
  // Records the chunk; runs the test's hook when there is one, else answers "return N" with N.
  bool Execute(const void* chunk, unsigned int size, int* result) override;

  IScriptHost* host;
  std::map<std::string, IScriptAgent*> globals, dataObjects, bindingObjects;
  std::vector<std::string> executed;

 private:
  static void Set(std::map<std::string, IScriptAgent*>& map, const char* name, IScriptAgent* agent);
};

// ------------------------------------------------------------------ scenes, widgets, animations

class FakeScene : public PELOObject<IScene, FakeScene> {
 public:
  FakeScene(unsigned char index, short width, short height, ColorMode mode, SceneOption option)
      : index(index), width(width), height(height), mode(mode), option(option) {}
  ColorMode GetColorMode() override { return mode; }
  short GetWidth() override { return width; }
  short GetHeight() override { return height; }
  int Clear(short, short, short, short, unsigned int, unsigned char) override { return 0; }
  int Copy(short, short, ICanvas*, short, short, short, short) override { return 0; }
  void SetBlendMode(BlendMode) override {}
  int Show(short x, short y, short w, short h) override;
  int Hide() override {
    calls.push_back("Hide");
    return 0;
  }
  void Flip() override {}
  void SetPalette(IPalette*) override {}
  void SetPalette(IPalette* palette, unsigned short a, unsigned short b, unsigned short c) override;
  void SetPaletteEntry(unsigned char, unsigned char, unsigned char, unsigned char, unsigned char) override {}
  void WaitVSync() override {}
  void SetBackgroundColor(unsigned int colour, unsigned char value) override;
  void AddLayer(ILayer*) override {}
  void RemoveLayer(ILayer*) override {}
  void Update(bool repaintAll, bool wait) override;
  void Enable(bool enable) override { calls.push_back(enable ? "Enable" : "Disable"); }

  unsigned char index;
  short width, height;
  ColorMode mode;
  SceneOption option;
  std::vector<std::string> calls;
};

struct FakeWidgetBase {
  explicit FakeWidgetBase(std::string kind) : kind(std::move(kind)) {}
  virtual ~FakeWidgetBase() = default;
  std::string kind;
};
// The kind of a fake widget reached through any of its interfaces ("null" for none).
std::string KindOf(IWidget* widget);

// The operations an interface adds to IWidget, doing nothing.
template <class I>
class FakeWidgetInterface : public I {};
template <>
class FakeWidgetInterface<ILayer> : public ILayer {
 public:
  void AddWidget(IWidget*) override {}
  void InsertWidget(IWidget*, IWidget*, WidgetInstertPosition) override {}
  void RemoveWidget(IWidget*) override {}
  void EnableAnchors(bool) override {}
  void LayerToScene(short*, short*) override {}
  void SceneToLayer(short*, short*) override {}
  void SetTextScrollEnable(bool) override {}
  void SetScrollInterval(int, int) override {}
  void SetScrollSpeed(int, int) override {}
  void SetScrollWait(unsigned int) override {}
};

template <>
class FakeWidgetInterface<IText> : public IText {
 public:
  void SetScrollEnable(bool) override {}
  void SetScrollInterval(int, int) override {}
  void SetScrollSpeed(int, int) override {}
  void SetScrollWait(unsigned int) override {}
  void SetText(const void*, unsigned int, TextEncoding, ITextFormater*) override {}
  void AddCursorInfo(short, short, unsigned short, unsigned int) override {}
  void AddColorInfo(unsigned char, unsigned char, unsigned char, unsigned char) override {}
  void AddCharInfo(short, short, unsigned char, unsigned short) override {}
  void AddColorIndex(unsigned char) override {}
  void SetStartLine(int) override {}
  IFont* GetFont() override { return nullptr; }
  unsigned int GetTotalLines() override { return 0; }
  unsigned int GetPageLines() override { return 0; }
};

template <>
class FakeWidgetInterface<ISprite> : public ISprite {
 public:
  void SetImage(IImage*) override {}
  void UpdateImage() override {}
};

template <class I>
class FakeWidget : public PELOObject<FakeWidgetInterface<I>, FakeWidget<I>>, public FakeWidgetBase {
 public:
  explicit FakeWidget(std::string kind) : FakeWidgetBase(std::move(kind)) {}
  void SetAttribute(AttrIndex, int) override {}
  int GetAttribute(AttrIndex) override { return 0; }
  ILayer* GetLayer() override { return nullptr; }
  void SetVisibility(bool) override {}
  void SetRemoving(bool) override {}
  void SetAnchors(unsigned char) override {}
  void AddModifier(IModifier*) override {}
  void RemoveModifier(IModifier*) override {}
};

class FakeModifier : public PELOObject<IModifier, FakeModifier> {
 public:
  explicit FakeModifier(std::string kind) : kind(std::move(kind)) {}
  void SetAttribute(AttrIndex, int) override {}
  int GetAttribute(AttrIndex) override { return 0; }
  void Enable(bool) override {}
  std::string kind;
};

class FakeTimeline : public PELOObject<ITimeline, FakeTimeline> {
 public:
  explicit FakeTimeline(int id) : id(id) {}
  void AddTransform(ITransform*) override {}
  void SetListener(ITimelineListener*) override {}
  void SetStartValue(AttrIndex, int) override {}
  void SetEndValue(AttrIndex, int) override {}
  void Reset() override {}
  void Complete() override {}
  void Cancel() override {}
  void Jump(int) override {}
  void JumpToTime(int) override {}
  void JumpToPosition(unsigned int, unsigned int) override {}
  void Play(int) override {}
  void PlayToTime(int) override {}
  void PlayToPosition(unsigned int, unsigned int) override {}
  void Loop(int) override {}
  void LoopToTime(int) override {}
  void LoopToPosition(unsigned int, unsigned int) override {}
  bool IsRunning() override { return false; }
  int id;
};

// An animation with the widgets and timelines a test gives it (held).
class FakeAnimation : public PELOObject<IAnimation, FakeAnimation> {
 public:
  FakeAnimation();
  ~FakeAnimation();
  ILayer* GetLayer() override { return nullptr; }
  IWidget* GetWidget(unsigned int index) override { return index < widgets.size() ? widgets[index] : nullptr; }
  ITimeline* GetTimeline(unsigned int index) override { return index < timelines.size() ? timelines[index] : nullptr; }
  void Reset(unsigned int) override {}
  bool Play(AnimationPlay, unsigned int) override { return false; }
  void Hide(bool) override {}
  bool IsRunning() override { return false; }
  void AddWidget(IWidget* widget) {
    widget->Hold();
    widgets.push_back(widget);
  }
  void AddTimeline(ITimeline* timeline) {
    timeline->Hold();
    timelines.push_back(timeline);
  }

  std::vector<IWidget*> widgets;
  std::vector<ITimeline*> timelines;
  unsigned int resourceIndex = 0;    // the animation file it was made from
  std::vector<int32_t> parameters;   // its parameter block's first words
  static int alive;
};

// ------------------------------------------------------------------ controls, forms, sessions

// A control made by one of the creators: its kind and every argument after the binding.
class FakeControl : public PELOObject<pelotest::ControlStandIn, FakeControl> {
 public:
  FakeControl(std::string kind, unsigned int classId, unsigned int controlId, IDataBinding* binding,
              IAnimation* animation);
  ~FakeControl();
  unsigned int GetClassID() override { return classId; }
  unsigned int GetControlID() override { return controlId; }
  void Update(ControlUpdateMode mode, int item, int field) override;
  bool IsVisible() override { return visible; }

  std::string kind;
  unsigned int classId, controlId;
  DataBinding* binding;
  PELOObjPtr<IAnimation> animation;
  PELOObjPtr<IUserControl> userControl;
  std::vector<int64_t> numbers;   // plain parameters in creator order
  std::vector<void*> objects;     // widget and timeline parameters in creator order
  bool visible = true;
  int dataItem = 0;  // relative item and field the control shows (for the data path tests)
  int dataField = 0;
  std::vector<std::string> updates;  // "mode item field" per Update, with the absolute item read
};

class FakeUserControl : public PELOObject<pelotest::UserControlStandIn, FakeUserControl> {
 public:
  FakeUserControl(unsigned int classId, int parameter) : classId(classId), parameter(parameter) {}
  unsigned int classId;
  int parameter;
};

class FakeUserControlFactory : public PELOObject<IUserControlFactory, FakeUserControlFactory> {
 public:
  IUserControl* CreateFromClassID(unsigned int classId, int parameter) override {
    return new FakeUserControl(classId, parameter);
  }
};

class FakeForm : public PELOObject<pelotest::FormStandIn, FakeForm> {
 public:
  FakeForm(unsigned int id, unsigned char scene, IBinary* binary) : id(id), scene(scene), binary(binary) {}
  unsigned int id;
  unsigned char scene;
  IBinary* binary;
};

class FakeSession : public PELOObject<pelotest::SessionStandIn, FakeSession> {};

// ------------------------------------------------------------------ the world the fakes share

struct World {
  FakeResource* resource = nullptr;     // handed out (once) by peloOpenResource; null: no index
  FakeScriptEngine* script = nullptr;   // the last engine made by peloCreateLua
  bool noScriptEngine = false;
  std::vector<FakeScene*> scenes;       // every scene made (not held)
  int timelineSteps = 0, scrollSteps = 0;
  std::function<void()> onTimelineStep;
  std::function<bool(const std::string&, int*)> onExecute;  // a script run; answers Execute
  std::function<void(FakeAnimation*)> shapeAnimation;       // fills each new animation
  std::vector<FakeControl*> controls;   // every control made (not held)
  std::vector<std::string> widgetsMade, modifiersMade;
  std::vector<unsigned int> animationsMade;  // resource indexes
  std::vector<FakeForm*> forms;
  bool controlCreatorsFail = false;
};
World& GetWorld();
void ResetWorld();
// Clears the graphics engine stand-in's feature word (fake_ozmo.cpp); ResetWorld calls it.
void ResetGraphicsFeatures();
// A plain stand-in widget of a kind, recorded as made.
IWidget* MakeWidget(const char* kind);
// "name(a,b,...)", the form the stand-ins record calls in.
std::string Fmt(const char* name, std::initializer_list<long long> args);

}  // namespace fakes
