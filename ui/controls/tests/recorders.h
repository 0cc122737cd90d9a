// Recording stand-ins for the controls' tests: one log of calls shared by a listener, animations,
// timelines, layers and a table data set, so a test reads the order in which a control spoke to
// its collaborators.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pelo/control.h"
#include "pelo_testing/stand_ins.h"

namespace controltest {

using namespace peloxx;

using Log = std::vector<std::string>;

// "name(id)" for a control's id.
inline std::string Of(const char* name, IControl* control) {
  // A null control is written as id 0, so a log line cannot tell it from a control whose id is 0.
  return std::string(name) + "(" + std::to_string(control ? control->GetControlID() : 0) + ")";
}

// Notes each notification in the shared log and answers false to all of them except OnCommand,
// whose answer a test can choose.
class RecordingListener : public PELOObject<pelotest::ListenerStandIn<>, RecordingListener> {
 public:
  explicit RecordingListener(Log* log) : log_(log) {}
  bool OnFocus(IControl* c) override { return Note("OnFocus", c); }
  bool OnBlur(IControl* c) override { return Note("OnBlur", c); }
  bool OnSelect(IControl* c) override { return Note("OnSelect", c); }
  bool OnDeselect(IControl* c) override { return Note("OnDeselect", c); }
  bool OnSink(IControl* c) override { return Note("OnSink", c); }
  bool OnRise(IControl* c) override { return Note("OnRise", c); }
  bool OnHighlight(IControl* c) override { return Note("OnHighlight", c); }
  bool OnDarken(IControl* c) override { return Note("OnDarken", c); }
  bool OnActivate(IControl* c) override { return Note("OnActivate", c); }
  bool OnDeactivate(IControl* c) override { return Note("OnDeactivate", c); }
  bool OnEnter(IControl* c) override { return Note("OnEnter", c); }
  bool OnLeave(IControl* c) override { return Note("OnLeave", c); }
  bool OnCommand(IControl* c, ControlCommand command) override {
    // Just the low byte of the command is logged, which keeps expected lines short, such as
    // "OnCommand(100) 2" for the down key.
    log_->push_back(Of("OnCommand", c) + " " + std::to_string(command & 0xFF));
    return handles_;
  }
  // Public so that a test can set it to true and act as a listener that takes the command itself.
  bool handles_ = false;  // the answer to OnCommand

 private:
  bool Note(const char* name, IControl* c) {
    log_->push_back(Of(name, c));
    return false;
  }
  // Not owned; the log must outlive the listener.
  Log* log_;
};

// A widget-less layer that records visibility and parent changes.
class RecordingLayer : public PELOObject<ILayer, RecordingLayer> {
 public:
  RecordingLayer(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  // Gives back the hold that AddWidget took on each child still in the list.
  ~RecordingLayer() override {
    for (IWidget* w : children) w->Release();
  }
  // Logged but not stored: GetAttribute answers 0 whatever was set.
  void SetAttribute(AttrIndex index, int value) override {
    log_->push_back(name_ + ".Set(" + std::to_string(index) + "," + std::to_string(value) + ")");
  }
  int GetAttribute(AttrIndex) override { return 0; }
  ILayer* GetLayer() override { return parent; }
  // Logs each call, including one that repeats the current state, so redundant calls show up in a
  // test's expected log.
  void SetVisibility(bool visible) override {
    this->visible = visible;
    log_->push_back(name_ + (visible ? ".Visible" : ".Invisible"));
  }
  void SetRemoving(bool) override {}
  void SetAnchors(unsigned char) override {}
  void AddModifier(IModifier*) override {}
  void RemoveModifier(IModifier*) override {}
  // Any widget is held and listed, but the parent link and the log line exist just for other
  // recording layers. For a layer A.layer added to P the line is "P.Add(A.layer)".
  void AddWidget(IWidget* widget) override {
    widget->Hold();
    children.push_back(widget);
    if (auto* layer = dynamic_cast<RecordingLayer*>(widget)) {
      layer->parent = this;
      log_->push_back(name_ + ".Add(" + layer->name_ + ")");
    }
  }
  // The reference widget and the position are ignored: the widget goes to the end and the log
  // shows a plain Add.
  void InsertWidget(IWidget* widget, IWidget*, WidgetInstertPosition) override { AddWidget(widget); }
  // Removes the first matching entry; a widget that is not a child changes nothing and leaves no
  // log line.
  void RemoveWidget(IWidget* widget) override {
    for (size_t i = 0; i < children.size(); i++) {
      if (children[i] != widget) continue;
      children.erase(children.begin() + static_cast<long>(i));
      if (auto* layer = dynamic_cast<RecordingLayer*>(widget)) {
        layer->parent = nullptr;
        log_->push_back(name_ + ".Remove(" + layer->name_ + ")");
      }
      // Released last, because this may be the final reference and the lines above still use the
      // layer's name and parent.
      widget->Release();
      return;
    }
  }
  void EnableAnchors(bool) override {}
  void LayerToScene(short*, short*) override {}
  void SceneToLayer(short*, short*) override {}
  void SetTextScrollEnable(bool) override {}
  void SetScrollInterval(int, int) override {}
  void SetScrollSpeed(int, int) override {}
  void SetScrollWait(unsigned int) override {}

  // Each entry carries one hold, taken in AddWidget and returned in RemoveWidget or the
  // destructor.
  std::vector<IWidget*> children;
  // A plain pointer without a hold; since the parent already holds the child, a hold here would
  // keep both alive for good.
  ILayer* parent = nullptr;
  bool visible = false;

 private:
  Log* log_;
  std::string name_;
};

class RecordingAnimation : public PELOObject<IAnimation, RecordingAnimation> {
 public:
  // The name is copied into name_, not moved, because name_ is initialised before layer_ and the
  // layer's name is still built from the parameter: "A" gives "A.layer".
  RecordingAnimation(Log* log, std::string name) : log_(log), name_(name), layer_(new RecordingLayer(log, name + ".layer")) {}
  ILayer* GetLayer() override { return layer_; }
  IWidget* GetWidget(unsigned int) override { return nullptr; }
  ITimeline* GetTimeline(unsigned int) override { return nullptr; }
  void Reset(unsigned int state) override { log_->push_back(name_ + ".Reset(" + std::to_string(state) + ")"); }
  // Logs the play flags in hexadecimal and the state in decimal, so flags 0x1F with state 2 read
  // "A.Play(1F,2)". It reports success each time and does not touch running.
  bool Play(AnimationPlay play, unsigned int state) override {
    char text[64];
    std::snprintf(text, sizeof text, "%s.Play(%X,%u)", name_.c_str(), play, state);
    log_->push_back(text);
    return true;
  }
  void Hide(bool immediately) override { log_->push_back(name_ + (immediately ? ".Hide(now)" : ".Hide")); }
  bool IsRunning() override { return running; }
  // Set by the test alone; neither Play nor Hide changes it, so a test decides when the animation
  // counts as finished.
  bool running = false;

 private:
  Log* log_;
  std::string name_;
  PELOObjPtr<ILayer> layer_;
};

// Logs nothing but PlayToTime. Jumps, loops and position calls pass silently, so a test that needs
// to see them has to use PositionTimeline.
class RecordingTimeline : public PELOObject<ITimeline, RecordingTimeline> {
 public:
  RecordingTimeline(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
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
  void PlayToTime(int time) override { log_->push_back(name_ + ".PlayToTime(" + std::to_string(time) + ")"); }
  void PlayToPosition(unsigned int, unsigned int) override {}
  void Loop(int) override {}
  void LoopToTime(int) override {}
  void LoopToPosition(unsigned int, unsigned int) override {}
  bool IsRunning() override { return false; }

 private:
  Log* log_;
  std::string name_;
};

// Records every positioning call as "name.Call(a,b)".
class PositionTimeline : public PELOObject<ITimeline, PositionTimeline> {
 public:
  // The name comes first in each line, so a test can tell this timeline's calls from others in the
  // same log.
  PositionTimeline(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  void AddTransform(ITransform*) override {}
  void SetListener(ITimelineListener*) override {}
  void SetStartValue(AttrIndex i, int v) override { Note("Start", i, v); }
  void SetEndValue(AttrIndex i, int v) override { Note("End", i, v); }
  void Reset() override {}
  void Complete() override {}
  void Cancel() override {}
  void Jump(int) override {}
  // Time calls carry one number and keep their full method name, as in "T.JumpToTime(15)", whereas
  // position calls go through Note with two.
  void JumpToTime(int t) override { log_->push_back(name_ + ".JumpToTime(" + std::to_string(t) + ")"); }
  // Shortened to "JumpTo" in the log: position 2 of 5 reads "T.JumpTo(2,5)".
  void JumpToPosition(unsigned int p, unsigned int n) override { Note("JumpTo", p, n); }
  void Play(int) override {}
  void PlayToTime(int t) override { log_->push_back(name_ + ".PlayToTime(" + std::to_string(t) + ")"); }
  void PlayToPosition(unsigned int p, unsigned int n) override { Note("PlayTo", p, n); }
  void Loop(int) override {}
  void LoopToTime(int) override {}
  void LoopToPosition(unsigned int, unsigned int) override {}
  bool IsRunning() override { return false; }

 private:
  // Takes long for both numbers so that attribute indexes, signed values and unsigned positions
  // share one format.
  void Note(const char* what, long a, long b) {
    log_->push_back(name_ + "." + what + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  Log* log_;
  std::string name_;
};

// Integers by (item, field); writes are logged.
class TableDataSet : public PELOObject<IDataSet, TableDataSet> {
 public:
  explicit TableDataSet(Log* log) : log_(log) {}
  void Open() override {}
  void Close() override {}
  // Fixed sizes that are merely reported: the integer methods accept any item and field, inside
  // these counts or not.
  int GetItemCount() override { return 100; }
  int GetFieldCount() override { return 10; }
  int GetMinValue(int, int) override { return 0; }
  int GetMaxValue(int, int) override { return 0; }
  int GetMaxLength(int, int) override { return 0; }
  // Reading a pair that was never set yields 0 and also adds that entry to the table.
  int GetInteger(int item, int field) override { return values[{item, field}]; }
  // The write is logged before it is stored, which lets a test check where it falls among listener
  // and timeline calls, as in "data(0,0)=1".
  void SetInteger(int item, int field, int value) override {
    log_->push_back("data(" + std::to_string(item) + "," + std::to_string(field) + ")=" + std::to_string(value));
    values[{item, field}] = value;
  }
  // Either output pointer may be null and is then skipped. The returned text is a literal, so the
  // pointer stays valid after the call.
  const void* GetString(int, int, unsigned int* bytes, TextEncoding* encoding) override {
    if (bytes) *bytes = 0;
    if (encoding) *encoding = TextEncodingUnicode;
    return u"";
  }
  void SetString(int, int, const void*, unsigned int, TextEncoding) override {}
  unsigned short GetChar(int, int, unsigned int) override { return 0; }
  void SetChar(int, int, unsigned int, unsigned short) override {}
  // No images here; a test that needs them derives from this class and overrides the method.
  IImage* GetImage(int, int) override { return nullptr; }
  void SetImage(int, int, IImage*) override {}
  int GetFieldType(const char*) override { return 0; }
  int GetFieldIndex(const char*) override { return 0; }

  // Public so that tests can prepare values without the log line that SetInteger would add.
  std::map<std::pair<int, int>, int> values;

 private:
  Log* log_;
};

}  // namespace controltest
