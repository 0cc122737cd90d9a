// What the guide grid's unit tests watch the grid through: a root object whose animation factory
// makes recording animations (a layer that keeps its attributes, two texts, five timelines that
// keep the time they were jumped to), recording slots and bindings, and the control whose layer
// records every widget added and removed.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pelo/factory.h"
#include "pelo_testing/stand_ins.h"

namespace gridtest {

using peloxx::PELOObject;

// Live recording objects of every kind (0 once everything is freed).
inline int& Live() {
  // A static inside an inline function is one object for the whole program, so all sources that
  // include this header share the count. Layers, texts, timelines and animations take part in it.
  // One animation adds nine: itself, its layer, two texts and five timelines.
  static int live = 0;
  return live;
}

class RecLayer : public PELOObject<pelotest::WidgetStandIn<peloxx::ILayer>, RecLayer> {
 public:
  RecLayer() { ++Live(); }
  ~RecLayer() override { --Live(); }
  void SetAttribute(peloxx::AttrIndex index, int value) override { attributes[index] = value; }
  // An attribute that was never set reads 0, and looking it up adds no entry to the map.
  int GetAttribute(peloxx::AttrIndex index) override {
    auto it = attributes.find(index);
    return it == attributes.end() ? 0 : it->second;
  }
  // A widget that is already in the list is taken out and put at the end, so it moves to the top
  // and is never listed twice. The count of adds goes up in either case.
  void AddWidget(peloxx::IWidget* widget) override {
    ++adds;
    RemoveFromList(widget);
    children.emplace_back(widget);
  }
  // The neighbour and the position are ignored: the widget goes on top, and this counts as an add.
  void InsertWidget(peloxx::IWidget* widget, peloxx::IWidget*, peloxx::WidgetInstertPosition) override { AddWidget(widget); }
  // Counts the request even if the layer does not hold the widget.
  void RemoveWidget(peloxx::IWidget* widget) override {
    ++removes;
    RemoveFromList(widget);
  }
  void EnableAnchors(bool) override {}
  void LayerToScene(short*, short*) override {}
  void SceneToLayer(short*, short*) override {}
  void SetTextScrollEnable(bool) override {}
  void SetScrollInterval(int, int) override {}
  void SetScrollSpeed(int, int) override {}
  void SetScrollWait(unsigned int) override {}

  bool Holds(peloxx::IWidget* widget) const {
    for (const auto& c : children)
      if (c == widget) return true;
    return false;
  }
  // x, y, width, height.
  std::vector<int> Box() { return {GetAttribute(peloxx::AttrX), GetAttribute(peloxx::AttrY), GetAttribute(peloxx::AttrWidth), GetAttribute(peloxx::AttrHeight)}; }

  std::map<int, int> attributes;
  std::vector<peloxx::PELOObjPtr<peloxx::IWidget>> children;  // in drawing order (last on top)
  int adds = 0, removes = 0;

 private:
  // Returns straight after the erase, which makes the iterator invalid. One match is enough
  // because AddWidget keeps the entries unique; without a match the list stays as it is.
  void RemoveFromList(peloxx::IWidget* widget) {
    for (auto it = children.begin(); it != children.end(); ++it)
      if (*it == widget) {
        children.erase(it);
        return;
      }
  }
};

class RecText : public PELOObject<pelotest::TextStandIn, RecText> {
 public:
  RecText() { ++Live(); }
  ~RecText() override { --Live(); }
  // Copies the given number of bytes, so the text needs no closing zero and may contain one. Null
  // data gives an empty text whatever the length says.
  void SetText(const void* data, unsigned int bytes, peloxx::TextEncoding e, peloxx::ITextFormater*) override {
    text = data ? std::string(static_cast<const char*>(data), bytes) : std::string();
    encoding = static_cast<int>(e);
    ++sets;
  }
  std::string text;
  // Stays at -1 until the first SetText, which tells a text never set from one set to nothing.
  int encoding = -1;
  int sets = 0;
};

class RecTimeline : public PELOObject<peloxx::ITimeline, RecTimeline> {
 public:
  RecTimeline() { ++Live(); }
  ~RecTimeline() override { --Live(); }
  void AddTransform(peloxx::ITransform*) override {}
  void SetListener(peloxx::ITimelineListener*) override {}
  void SetStartValue(peloxx::AttrIndex, int) override {}
  void SetEndValue(peloxx::AttrIndex, int) override {}
  // Leaves 0, which differs from the -1 of a timeline that was never moved.
  void Reset() override { time = 0; }
  void Complete() override {}
  void Cancel() override {}
  // A relative move changes the time but not the count, which belongs to JumpToTime alone.
  void Jump(int delta) override { time += delta; }
  void JumpToTime(int t) override {
    time = t;
    ++jumps;
  }
  void JumpToPosition(unsigned int, unsigned int) override {}
  void Play(int) override {}
  void PlayToTime(int) override {}
  void PlayToPosition(unsigned int, unsigned int) override {}
  void Loop(int) override {}
  void LoopToTime(int) override {}
  void LoopToPosition(unsigned int, unsigned int) override {}
  bool IsRunning() override { return false; }
  int time = -1;  // never jumped
  int jumps = 0;
};

class RecAnimation : public PELOObject<peloxx::IAnimation, RecAnimation> {
 public:
  explicit RecAnimation(unsigned classId) : classId(classId) {
    ++Live();
    // The layer and the texts are made by their member initialisers; the five timelines start as
    // null pointers and are filled here.
    for (auto& t : timelines) t = new RecTimeline;
  }
  ~RecAnimation() override { --Live(); }
  peloxx::ILayer* GetLayer() override { return layer; }
  // Valid indexes are 0 and 1 here and 0 to 4 for the timelines; a higher one answers null. The
  // cast turns the holder into a plain interface pointer.
  peloxx::IWidget* GetWidget(unsigned int index) override { return index < 2 ? static_cast<peloxx::IWidget*>(texts[index]) : nullptr; }
  peloxx::ITimeline* GetTimeline(unsigned int index) override { return index < 5 ? static_cast<peloxx::ITimeline*>(timelines[index]) : nullptr; }
  void Reset(unsigned int) override {}
  bool Play(peloxx::AnimationPlay, unsigned int) override { return false; }
  void Hide(bool) override {}
  bool IsRunning() override { return false; }

  // The index is not checked, unlike in GetTimeline, so a test must stay within 0 to 4.
  int Time(int timeline) const { return timelines[timeline]->time; }
  std::vector<int> Box() { return layer->Box(); }
  const std::string& Text(int widget) const { return texts[widget]->text; }

  unsigned classId;
  peloxx::PELOObjPtr<RecLayer> layer{new RecLayer};
  peloxx::PELOObjPtr<RecText> texts[2] = {new RecText, new RecText};
  peloxx::PELOObjPtr<RecTimeline> timelines[5];
};

class RecFactory : public PELOObject<peloxx::IAnimationFactory, RecFactory> {
 public:
  // Every animation made is also kept in the list, and the caller gets a plain pointer to it. A
  // refused request answers null and appears neither in the list nor in the counts.
  peloxx::IAnimation* CreateFromClassID(unsigned int classId, const peloxx::ParameterBlock&) override {
    if (refuse) return nullptr;
    auto* a = new RecAnimation(classId);
    made.emplace_back(a);
    ++counts[classId];
    return a;
  }
  // The last animation of a class made, or null.
  RecAnimation* Last(unsigned classId) {
    // Searches from the newest backwards. Since the list keeps all animations, the one found may
    // already have been removed from its layer.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if ((*it)->classId == classId) return *it;
    return nullptr;
  }
  std::vector<peloxx::PELOObjPtr<RecAnimation>> made;  // held, so tests can look at removed ones too
  std::map<unsigned, int> counts;
  bool refuse = false;
};

class RecBinding : public PELOObject<peloxx::IDataBinding, RecBinding> {
 public:
  const char* GetName() override { return "binding"; }
  int GetCurrentItem() override { return current; }
  void SetCurrentItem(int item) override { current = item; }
  int GetCurrentField() override { return 0; }
  void SetCurrentField(int) override {}
  int GetStartItem() override { return start; }
  // Each call is noted in order, also when it repeats the present start, so a test can count the
  // scroll steps.
  void SetStartItem(int item) override {
    start = item;
    starts.push_back(item);
  }
  int GetStartField() override { return 0; }
  void SetStartField(int) override {}
  void AddDataListener(peloxx::IDataListener*) override {}
  void RemoveDataListener(peloxx::IDataListener*) override {}
  void Update() override {}
  void UpdateItem(int, int) override {}
  // A value that no real item should have, so a binding that was never positioned can be
  // recognised.
  int current = -100, start = -100;
  std::vector<int> starts;
};

// A slot that keeps what the grid writes: texts with their encodings and numbers.
class RecSlot : public PELOObject<peloxx::IDataSlot, RecSlot> {
 public:
  const char* GetName() override { return "slot"; }
  peloxx::IDataSet* GetDataSet() override { return nullptr; }
  void SetDataSet(peloxx::IDataSet*) override {}
  // The sizes are fixed answers. The accessors below do not check against them, so any pair of
  // item and field can be written and read.
  int GetItemCount() override { return 24; }
  int GetFieldCount() override { return 4; }
  int GetMinValue(int, int) override { return 0; }
  int GetMaxValue(int, int) override { return 0; }
  int GetMaxLength(int, int) override { return 0; }
  // Reading a cell that was never written creates it with 0. The write count is not touched, so it
  // shows only what was really written.
  int GetInteger(int item, int field) override { return ints[{item, field}]; }
  void SetInteger(int item, int field, int value) override {
    ints[{item, field}] = value;
    // Counts repeated writes of the same value as well, which lets a test notice needless ones.
    ++intWrites;
  }
  // The pointer leads into the stored string and is good until that cell is written again. Both
  // output arguments may be null. A cell never written gives an empty text with encoding 0.
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* e) override {
    const auto& s = texts[{item, field}];
    if (bytes) *bytes = static_cast<unsigned>(s.first.size());
    if (e) *e = static_cast<peloxx::TextEncoding>(s.second);
    return s.first.c_str();
  }
  void SetString(int item, int field, const void* data, unsigned int bytes, peloxx::TextEncoding e) override {
    texts[{item, field}] = {std::string(static_cast<const char*>(data), bytes), static_cast<int>(e)};
  }
  unsigned short GetChar(int, int, unsigned int) override { return 0; }
  void SetChar(int, int, unsigned int, unsigned short) override {}
  peloxx::IImage* GetImage(int, int) override { return nullptr; }
  void SetImage(int, int, peloxx::IImage*) override {}
  void Update() override {}
  void UpdateItem(int, int) override {}

  std::string Text(int item, int field) { return texts[{item, field}].first; }
  int Encoding(int item, int field) { return texts[{item, field}].second; }

  std::map<std::pair<int, int>, std::pair<std::string, int>> texts;
  std::map<std::pair<int, int>, int> ints;
  int intWrites = 0;
};

// The root object: the recording factory, slots and bindings by name (made on first use unless
// the description "lacks" them), the listeners it holds, and its redraws.
class GridRoot : public PELOObject<pelotest::OsdStandIn, GridRoot> {
 public:
  peloxx::IAnimationFactory* GetAnimationFactory() override { return factory; }
  peloxx::IDataSlot* GetDataSlot(const char* name) override {
    // The presence of the name decides, not the value stored with it. One entry hides both the
    // slot and the binding of that name.
    if (lacking.count(name)) return nullptr;
    auto& s = slots[name];
    // Made once and then kept, so the grid and the test see the same slot under the same name.
    if (!s) s = new RecSlot;
    return s;
  }
  peloxx::IDataBinding* GetDataBinding(const char* name) override {
    if (lacking.count(name)) return nullptr;
    auto& b = bindings[name];
    if (!b) b = new RecBinding;
    return b;
  }
  void AddEventListener(peloxx::IEventListener* listener) override { listeners.emplace_back(listener); }
  void RemoveEventListener(peloxx::IEventListener* listener) override {
    // Takes out one entry only: a listener added twice stays registered once.
    for (auto it = listeners.begin(); it != listeners.end(); ++it)
      if (*it == listener) {
        listeners.erase(it);
        return;
      }
  }
  int Event(unsigned int id) override {
    int handled = 0;
    // Goes through a copy, because a listener may add or remove listeners while it handles the
    // event. The copied holders also keep the listeners alive until the loop ends.
    std::vector<peloxx::PELOObjPtr<peloxx::IEventListener>> copy = listeners;
    // In the order of registration, until one returns non-zero. The result is what the listeners
    // wrote, or 0 if none did.
    for (auto& l : copy)
      if (l->OnEvent(id, &handled)) break;
    return handled;
  }
  void Update(bool, bool) override { ++updates; }

  // For names that are not lacking only, since the null pointer of a lacking slot would be
  // dereferenced here.
  RecSlot& Slot(const char* name) { return *static_cast<RecSlot*>(GetDataSlot(name)); }
  RecBinding& Binding(const char* name) { return *static_cast<RecBinding*>(GetDataBinding(name)); }

  peloxx::PELOObjPtr<RecFactory> factory{new RecFactory};
  std::map<std::string, peloxx::PELOObjPtr<RecSlot>> slots;
  std::map<std::string, peloxx::PELOObjPtr<RecBinding>> bindings;
  std::map<std::string, bool> lacking;
  std::vector<peloxx::PELOObjPtr<peloxx::IEventListener>> listeners;
  int updates = 0;
};

// The engine's control the grid sits in: its layer, and the commands handed back to it.
class GridControl : public PELOObject<pelotest::ControlStandIn, GridControl> {
 public:
  peloxx::ILayer* GetLayer() override { return layer; }
  bool Command(peloxx::ControlCommand command) override {
    // Recorded before it is handed on, so commands that the user control sends from within its
    // handler follow in the order in which they were given.
    commands.push_back(static_cast<unsigned>(command));
    if (user) return user->OnCommand(this, command);  // as the engine's user control does
    return false;
  }
  peloxx::PELOObjPtr<RecLayer> layer{new RecLayer};
  std::vector<unsigned> commands;
  peloxx::IUserControl* user = nullptr;  // not held
};

}  // namespace gridtest
