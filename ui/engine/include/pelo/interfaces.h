// Interfaces of the engine's objects and collaborators: resources, drawing targets, scenes,
// widgets, modifiers, animations, controls, forms, sessions and the script engine. Each begins with
// Hold and Release. Where the object's own class lives elsewhere in the engine (or in the controls
// and scripting), the interface lists the operations that the engine core calls; those classes
// add theirs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pelo/object.h"
#include "pelo/types.h"

namespace peloxx {

class IImage;
class IFont;
class IDataSlot;
class IDataBinding;
class IOSD;
class ILayer;
class IModifier;
class IScriptContext;
class IScriptParameters;
class ITimeout;

// ---------------------------------------------------------------------------------------------
// Resources of the UI description (pelo/resource.h has the classes behind them).

// A whole file of the UI description, kept in memory by the resource index.
class IBinary : public IPELOObject {
 public:
  virtual const void* GetData() = 0;  // null when the file could not be read
  virtual unsigned int GetSize() = 0;
};

// 256 colours that an 8-bit view loads into its plane (pelo/display.h). Getters answer 0 for an
// index at or above the colour count. Blending bytes are in the plane hardware's own units.
class IPalette : public IPELOObject {
 public:
  virtual unsigned int GetColorCount() = 0;
  virtual unsigned char GetColorRed(unsigned char index) = 0;
  virtual unsigned char GetColorGreen(unsigned char index) = 0;
  virtual unsigned char GetColorBlue(unsigned char index) = 0;
  virtual unsigned char GetColorBlending(unsigned char index) = 0;
};

// The numbered user-interface strings of one language. Ids count from 1; a string is zero-
// terminated 16-bit text owned by the table, null for an id without a string.
class IStringTable : public IPELOObject {
 public:
  virtual unsigned short GetStringCount() = 0;
  virtual const unsigned short* GetString(unsigned short id) = 0;
};

// The UI description's resource index (Res/resource.rs). Entries count from 1. The index makes an
// entry's object on its first open, keeps it and hands the same object out until Close; the
// pointers are borrowed (callers that keep one beyond a Close hold it themselves). An open answers
// null for entry 0, an entry past the end, an entry of another kind or one without a file.
class IResource : public IPELOObject {
 public:
  // Entry 0 stands for the current string table (SetCurrentStringTable).
  virtual IStringTable* OpenStringTable(unsigned short index) = 0;
  virtual IImage* OpenImage(unsigned short index) = 0;
  virtual IPalette* OpenPalette(unsigned short index) = 0;
  virtual IFont* OpenFont(unsigned short index) = 0;
  virtual IBinary* OpenBinary(unsigned short index) = 0;
  virtual void SetCurrentStringTable(unsigned short index) = 0;
  // Releases the object of one entry (0: of every entry); a later open makes it again.
  virtual void Close(unsigned short index) = 0;
};

// ---------------------------------------------------------------------------------------------
// Drawing targets: canvases (off-screen surfaces), views (OSD planes) and scenes (pelo/display.h,
// pelo/scene.h). Geometry is 16-bit signed; right and bottom edges are exclusive.

class ICanvas : public IPELOObject {
 public:
  virtual ColorMode GetColorMode() = 0;
  virtual short GetWidth() = 0;
  virtual short GetHeight() = 0;
  // Fills a rectangle: on 8-bit targets `colour` is the palette index; on 32-bit targets its low
  // 24 bits are the colour and `blending` (255 opaque) the alpha.
  virtual int Clear(short x, short y, short width, short height, unsigned int colour, unsigned char blending) = 0;
  // Copies a rectangle of `source` to (x, y).
  virtual int Copy(short x, short y, ICanvas* source, short sourceX, short sourceY, short width, short height) = 0;
  virtual void SetBlendMode(BlendMode mode) = 0;
};

class IView : public ICanvas {
 public:
  // Shows the view's picture on the screen at (x, y), scaled to width x height.
  virtual int Show(short x, short y, short width, short height) = 0;
  virtual int Hide() = 0;
  // Brings the drawn buffer of a double-buffered view to the screen.
  virtual void Flip() = 0;
  virtual void SetPalette(IPalette* palette) = 0;
  // Loads a palette with its colours scaled by brightness/256, the blending of opaque entries by
  // opaqueBlending/256 and of the others by translucentBlending/256.
  virtual void SetPalette(IPalette* palette, unsigned short brightness, unsigned short opaqueBlending,
                          unsigned short translucentBlending) = 0;
  virtual void SetPaletteEntry(unsigned char index, unsigned char red, unsigned char green, unsigned char blue,
                               unsigned char blending) = 0;
  virtual void WaitVSync() = 0;
};

// One OSD plane as a retained picture: a tree of layers and widgets repainted where it changed.
class IScene : public IView {
 public:
  // Colour and blending the next updates clear changed areas with.
  virtual void SetBackgroundColor(unsigned int colour, unsigned char blending) = 0;
  virtual void AddLayer(ILayer* layer) = 0;
  virtual void RemoveLayer(ILayer* layer) = 0;
  // One engine step: repaints what changed (everything with force); `wait` makes a flip-mode
  // scene wait for its frame time instead of skipping the step.
  virtual void Update(bool force, bool wait) = 0;
  virtual void Enable(bool enable) = 0;
};

// ---------------------------------------------------------------------------------------------
// Widgets and modifiers (pelo/widget.h, pelo/layer.h, pelo/modifier.h).

// Attribute target of widgets and modifiers (AttrIndex in pelo/types.h).
class IDynamic : public IPELOObject {
 public:
  virtual void SetAttribute(AttrIndex index, int value) = 0;
  virtual int GetAttribute(AttrIndex index) = 0;
};

class IWidget : public IDynamic {
 public:
  // The layer that holds the widget, or null.
  virtual ILayer* GetLayer() = 0;
  virtual void SetVisibility(bool visible) = 0;
  // true keeps the widget on screen after its removal (state "removing") until it is called with
  // false (state "finished"), for example while an exit animation plays.
  virtual void SetRemoving(bool removing) = 0;
  // AnchorLeft, AnchorRight, AnchorTop, AnchorBottom (default AnchorLeft | AnchorTop).
  virtual void SetAnchors(unsigned char anchors) = 0;
  virtual void AddModifier(IModifier* modifier) = 0;
  virtual void RemoveModifier(IModifier* modifier) = 0;
};

enum WidgetAnchor : unsigned char { AnchorLeft = 1, AnchorRight = 2, AnchorTop = 4, AnchorBottom = 8 };

// Where ILayer::InsertWidget puts a widget.
enum WidgetInstertPosition { InsertFirst = 1, InsertLast = 2, InsertBefore = 4, InsertAfter = 8 };

// A widget that holds child widgets: their origin, clip rectangle, scale and opacity.
class ILayer : public IWidget {
 public:
  virtual void AddWidget(IWidget* widget) = 0;
  virtual void InsertWidget(IWidget* widget, IWidget* reference, WidgetInstertPosition position) = 0;
  // Inside a scene the child stays until the scene's next update; otherwise it goes at once.
  virtual void RemoveWidget(IWidget* widget) = 0;
  // Lets a change of width or height move or stretch the children anchored right or bottom.
  virtual void EnableAnchors(bool enable) = 0;
  virtual void LayerToScene(short* x, short* y) = 0;
  virtual void SceneToLayer(short* x, short* y) = 0;
  // Passed to every text widget below the layer.
  virtual void SetTextScrollEnable(bool enable) = 0;
  virtual void SetScrollInterval(int a, int b) = 0;
  virtual void SetScrollSpeed(int a, int b) = 0;
  virtual void SetScrollWait(unsigned int wait) = 0;
};

class ITextFormater;

// A text widget (pelo/text.h): a piece of text laid out in the widget's rectangle, wrapped, aligned,
// cut with "...", coloured by inline codes and scrolled when it does not fit.
class IText : public IWidget {
 public:
  // Replaces the characters with a copy of `data` (byteLength bytes in `encoding`; encoding 1 is
  // 16-bit characters in the CPU's order, the others are converted). Null empties the text, which
  // from its first SetText on no longer reads a string table. With a formatter, the next paint
  // asks it for the text's drawing records instead of laying the text out (the formatter is not
  // held: the caller keeps it alive while it is set).
  virtual void SetText(const void* data, unsigned int byteLength, TextEncoding encoding,
                       ITextFormater* formatter) = 0;
  // The drawing records a formatter writes (pelo/text.h, TextInfo).
  virtual void AddCursorInfo(short x, short y, unsigned short character, unsigned int colour) = 0;
  virtual void AddColorInfo(unsigned char c0, unsigned char c1, unsigned char c2, unsigned char alpha) = 0;
  virtual void AddCharInfo(short x, short y, unsigned char unused, unsigned short character) = 0;
  virtual void AddColorIndex(unsigned char index) = 0;
  // The first row drawn.
  virtual void SetStartLine(int line) = 0;
  // Scrolling of a text that does not fit: sideways for one line, up or down for several. Gaps are
  // the pixels between the end of the text and its next copy, speeds pixels per engine step
  // (negative: right or down), the wait milliseconds before a newly laid-out text starts moving.
  virtual void SetScrollEnable(bool enable) = 0;
  virtual void SetScrollInterval(int gapX, int gapY) = 0;
  virtual void SetScrollSpeed(int speedX, int speedY) = 0;
  virtual void SetScrollWait(unsigned int milliseconds) = 0;
  // The text's font (not held for the caller), or null.
  virtual IFont* GetFont() = 0;
  // Rows of the text and rows that fit the widget's height (both lay the text out first if needed).
  virtual unsigned int GetTotalLines() = 0;
  virtual unsigned int GetPageLines() = 0;
};

// A sprite (pelo/sprite.h): one frame of an image placed, scaled or tiled in the widget's rectangle.
class ISprite : public IWidget {
 public:
  // An image shown instead of the resource's image numbered by AttrImage (held); null goes back to
  // the resource's image.
  virtual void SetImage(IImage* image) = 0;
  // The image's pixels changed: the next update repaints the sprite.
  virtual void UpdateImage() = 0;
};

// Moves, scales or fades how a widget is drawn without changing the widget (pelo/modifier.h).
class IModifier : public IDynamic {
 public:
  virtual void Enable(bool enable) = 0;
};

// ---------------------------------------------------------------------------------------------
// Motion (pelo/timeline.h): timelines move transforms, which interpolate one attribute of a widget or
// modifier between key frames. Times count engine steps (25 ms each).

class ITimeline;

// Gives the value of an attribute at `time` on the segment from (fromTime, fromValue) toward
// (toTime, toValue); moving backward fromTime is the later key.
class IInterpolation : public IPELOObject {
 public:
  virtual int Interpolate(int fromTime, int fromValue, int toTime, int toValue, int time) = 0;
};

// Key frames of one attribute. A key index at or beyond the count makes a setter do nothing and a
// getter answer 0.
class ITransform : public IPELOObject {
 public:
  virtual void SetKeyTime(unsigned short key, int time) = 0;
  virtual void SetKeyValue(unsigned short key, int value) = 0;
  // Milliseconds between steps of an interval transform's timeline.
  virtual void SetKeyInterval(unsigned short key, unsigned int interval) = 0;
  // 0 ordinary, 1 interval transform (its timeline steps at the key intervals).
  virtual void SetTransformType(unsigned char type) = 0;
  virtual unsigned short GetKeyFrameCount() = 0;
  virtual unsigned char GetTransformType() = 0;
  // The interpolations of the segment after the key (moving forward) and before it (moving
  // backward); null holds the value. Both are held.
  virtual void SetInterpolation(unsigned short key, IInterpolation* forward, IInterpolation* backward) = 0;
  virtual unsigned int GetKeyInterval(unsigned short key) = 0;
};

// Told whenever a play, jump or loop request of a timeline ends or turns into looping.
class ITimelineListener : public IPELOObject {
 public:
  virtual void OnTimelineStop(ITimeline* timeline) = 0;
};

// Moves its transforms along one time axis: Jump goes at once, Play one step per engine step
// toward a target, Loop round and round between the current time and an end. The relative forms
// add to the current time (a negative sum counts as 0); the position forms take the position's
// share of the longest transform (position of count, rounded up).
class ITimeline : public IPELOObject {
 public:
  // Adds a transform (taking it out of any other timeline) and holds it.
  virtual void AddTransform(ITransform* transform) = 0;
  // Holds the listener (null: none), releasing the previous one.
  virtual void SetListener(ITimelineListener* listener) = 0;
  // The first (last) key value of every transform on the attribute.
  virtual void SetStartValue(AttrIndex index, int value) = 0;
  virtual void SetEndValue(AttrIndex index, int value) = 0;
  // Every transform to time 0; stopped (the listener is not told).
  virtual void Reset() = 0;
  // While playing: to the target (Complete) or back to where the play started (Cancel), stopped.
  virtual void Complete() = 0;
  virtual void Cancel() = 0;
  virtual void Jump(int delta) = 0;
  virtual void JumpToTime(int time) = 0;
  virtual void JumpToPosition(unsigned int position, unsigned int count) = 0;
  virtual void Play(int delta) = 0;
  virtual void PlayToTime(int time) = 0;
  virtual void PlayToPosition(unsigned int position, unsigned int count) = 0;
  virtual void Loop(int delta) = 0;
  virtual void LoopToTime(int time) = 0;
  virtual void LoopToPosition(unsigned int position, unsigned int count) = 0;
  // True while a play moves toward its target (a loop does not count).
  virtual bool IsRunning() = 0;
};

class IAnimation : public IPELOObject {
 public:
  virtual ILayer* GetLayer() = 0;
  virtual IWidget* GetWidget(unsigned int index) = 0;
  virtual ITimeline* GetTimeline(unsigned int index) = 0;
  virtual void Reset(unsigned int state) = 0;
  virtual bool Play(AnimationPlay play, unsigned int state) = 0;
  virtual void Hide(bool immediately) = 0;
  virtual bool IsRunning() = 0;
};

class IControl : public IPELOObject {
 public:
  virtual unsigned int GetClassID() = 0;
  virtual unsigned int GetControlID() = 0;
  // The next sibling in the form or container that holds the control, or null.
  virtual IControl* GetNextControl() = 0;
  virtual ILayer* GetLayer() = 0;
  // Attaches a focus box (1) or a scroll bar (2); other kinds of link are ignored.
  virtual void Link(ControlLink type, IControl* control) = 0;
  virtual bool Install(ILayer* parent) = 0;
  virtual void UnInstall(bool immediately) = 0;
  virtual void Show(bool visible) = 0;
  virtual void Sink(bool sunken) = 0;
  virtual void Highlight(bool on) = 0;
  virtual void Activate(bool active) = 0;
  virtual void Focus(bool focused) = 0;
  virtual void Select(bool selected) = 0;
  virtual void Enable(bool enabled) = 0;
  virtual void Enter(bool entered) = 0;
  // True when the command was handled.
  virtual bool Command(ControlCommand command) = 0;
  virtual void HideImmediately() = 0;
  virtual void Update(ControlUpdateMode mode, int item, int field) = 0;
  virtual bool Play(AnimationPlay play) = 0;
  virtual void SetState(unsigned int value, unsigned int mask) = 0;
  virtual void SetPosition(short x, short y) = 0;
  virtual void SetSize(short width, short height) = 0;
  virtual bool IsStatic() = 0;
  virtual bool IsContainer() = 0;
  virtual bool IsVisible() = 0;
  virtual bool IsSunken() = 0;
  virtual bool IsHighlighted() = 0;
  virtual bool IsActive() = 0;
  virtual bool IsFocused() = 0;
  virtual bool IsSelected() = 0;
  virtual bool IsEnabled() = 0;
  virtual bool IsEntered() = 0;
};

// What a control tells its listener (normally its form). OnCommand answers whether the command
// was handled; the other answers are not used.
class IControlListener : public IPELOObject {
 public:
  virtual bool OnFocus(IControl* control) = 0;
  virtual bool OnBlur(IControl* control) = 0;
  virtual bool OnSelect(IControl* control) = 0;
  virtual bool OnDeselect(IControl* control) = 0;
  virtual bool OnSink(IControl* control) = 0;
  virtual bool OnRise(IControl* control) = 0;
  virtual bool OnHighlight(IControl* control) = 0;
  virtual bool OnDarken(IControl* control) = 0;
  virtual bool OnActivate(IControl* control) = 0;
  virtual bool OnDeactivate(IControl* control) = 0;
  virtual bool OnEnter(IControl* control) = 0;
  virtual bool OnLeave(IControl* control) = 0;
  virtual bool OnCommand(IControl* control, ControlCommand command) = 0;
};
// A control the application implements itself, plugged into a user control (class id 0). Of the
// listener operations the engine calls only Hold, Release and OnCommand.
class IUserControl : public IControlListener {
 public:
  // The control has been built: its animation, binding, stored data item and field (0x80000000:
  // the binding's current one) and its extra parameters.
  virtual void OnCreate(IControl* control, IAnimation* animation, IDataBinding* binding, int item, int field, int count,
                        const int* values) = 0;
  // The control's data may have changed (mode as IControl::Update gets it).
  virtual void OnUpdate(IControl* control, unsigned int mode) = 0;
  // The control is being destroyed; the last call it makes.
  virtual void OnDestroy(IControl* control) = 0;
};

// The application's factory of user controls (class id 0).
class IUserControlFactory : public IPELOObject {
 public:
  virtual IUserControl* CreateFromClassID(unsigned int classId, int parameter) = 0;
};

class ISession;

// What a form does when its timeout runs out.
using FormTimeoutAction = unsigned int;

class IForm : public IPELOObject {
 public:
  virtual IOSD* GetOSD() = 0;
  virtual unsigned int GetClassID() = 0;  // the form id
  virtual ISession* GetSession() = 0;
  virtual IControl* GetControl(unsigned int controlId) = 0;
  virtual IControl* GetFirstControl() = 0;
  virtual void SetSession(ISession* session) = 0;
  virtual void SetPosition(short x, short y) = 0;
  virtual void SetSize(short width, short height) = 0;
  virtual void SetTimeOut(unsigned int milliseconds) = 0;
  virtual void SetTimeOutAction(FormTimeoutAction action) = 0;
  virtual bool IsVisible() = 0;
  virtual bool IsFocused() = 0;
  virtual bool IsSunken() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Focus() = 0;
  virtual void Blur() = 0;
  virtual void Sink() = 0;
  virtual void Rise() = 0;
  virtual void Timeout() = 0;
  virtual void HideImmediately() = 0;
  virtual bool Command(ControlCommand command) = 0;
  virtual void AddControl(IControl* control) = 0;
  virtual void RemoveControl(IControl* control) = 0;
};
// An optional observer of one form, given at its creation. OnFormCreate gets the parent as given
// (possibly null); the others the form's owner (the parent, or the form itself).
class IFormListener : public IPELOObject {
 public:
  virtual void OnFormCreate(IForm* form) = 0;
  virtual void OnFormDestroy(IForm* form) = 0;
  virtual void OnFormShow(IForm* form) = 0;
  virtual void OnFormHide(IForm* form) = 0;
  virtual void OnFormFocus(IForm* form) = 0;
  virtual void OnFormBlur(IForm* form) = 0;
  virtual void OnFormSink(IForm* form) = 0;
  virtual void OnFormRise(IForm* form) = 0;
  // True when the listener handled the command.
  virtual bool OnFormCommand(IForm* form, ControlCommand command) = 0;
  virtual void OnFormTimeout(IForm* form) = 0;
};

// How ISession::Forward treats the form on top: 0 keeps it shown (sunk and blurred), 1 hides it
// as well, 2 opens a new group over it.
using ForwardOption = unsigned int;

class ISession : public IPELOObject {
 public:
  virtual void Turn(IForm* form) = 0;
  virtual bool Forward(IForm* form, ForwardOption option) = 0;
  virtual void Back() = 0;
  virtual void Exit() = 0;
  virtual bool Command(ControlCommand command) = 0;
  virtual unsigned int GetLevel() = 0;
  virtual IForm* GetForm(int position) = 0;
};

// Object types answered by IScriptAgent::GetObjectType.
enum ScriptObjectType : unsigned int {
  ScriptObjectOSD = 0,
  ScriptObjectSession = 1,
  ScriptObjectDataSlot = 2,
  ScriptObjectDataBinding = 3,
  ScriptObjectForm = 4,
  ScriptObjectControl = 5,
  ScriptObjectTimeout = 6,
};

class IScriptAgent;

// One form's script environment: its names, the engine's globals readable underneath.
class IScriptContext : public IPELOObject {
 public:
  virtual void SetLocalInteger(const char* name, int value) = 0;
  virtual void SetLocalObject(const char* name, IScriptAgent* agent) = 0;
  // Runs a chunk (source text) in the environment with one result; false after reporting.
  virtual bool Execute(const void* chunk, unsigned int size, int* result) = 0;
};

// One script call as an agent's Invoke sees it: arguments by position from 0, at most one result
// (only the first Return counts).
class IScriptParameters : public IPELOObject {
 public:
  virtual bool GetBoolean(unsigned short index) = 0;
  virtual int GetInteger(unsigned short index) = 0;
  virtual const char* GetString(unsigned short index) = 0;
  virtual IScriptAgent* GetObject(unsigned short index) = 0;
  virtual bool ReturnNull() = 0;
  virtual bool ReturnBoolean(bool value) = 0;
  virtual bool ReturnInteger(int value) = 0;
  virtual bool ReturnString(const char* text) = 0;
  virtual bool ReturnObject(IScriptAgent* agent) = 0;
};

// Wraps an engine object for scripts.
class IScriptAgent : public IPELOObject {
 public:
  virtual unsigned int GetObjectType() = 0;
  virtual void* GetObject() = 0;
  virtual bool Invoke(const char* name, IScriptParameters* parameters) = 0;
};

class IScriptEngine : public IPELOObject {
 public:
  virtual void SetGlobalObject(const char* name, IScriptAgent* agent) = 0;
  virtual void SetDataObject(const char* name, IScriptAgent* agent) = 0;
  virtual void SetDataBindingObject(const char* name, IScriptAgent* agent) = 0;
  virtual IScriptAgent* GetGlobalObject(const char* name) = 0;
  virtual IScriptContext* CreateContext() = 0;
  // Runs a chunk (source text) with one result; false after reporting the error to the host.
  virtual bool Execute(const void* chunk, unsigned int size, int* result) = 0;
};

// What the script engine asks of the root object.
class IScriptHost : public IPELOObject {
 public:
  virtual IScriptAgent* CreateAnimation(unsigned int id) = 0;
  virtual IScriptAgent* CreateControl(unsigned int id) = 0;
  virtual IScriptAgent* CreateForm(unsigned int formId, unsigned char scene) = 0;
  virtual IScriptAgent* CreateSession() = 0;
  virtual IScriptAgent* CreateTimeout() = 0;
  virtual void ShowError(const char* message) = 0;
};

// Offered every IOSD::Event; a non-zero result stops the offering.
class IEventListener : public IPELOObject {
 public:
  virtual int OnEvent(unsigned int id, int* handled) = 0;
};

// A run of big-endian 32-bit words in a UI description file (a control record or an animation's
// parameter block), bounded by the end of the file: reading past it gives 0 and is refused by the
// readers that check Has first.
class ParameterBlock {
 public:
  ParameterBlock() = default;
  ParameterBlock(const void* data, size_t bytes) : data_(static_cast<const uint8_t*>(data)), bytes_(data ? bytes : 0) {}

  size_t WordCount() const { return bytes_ / 4; }
  bool Has(size_t words) const { return words <= WordCount(); }
  int Word(size_t index) const {
    if (index >= WordCount()) return 0;
    const uint8_t* p = data_ + index * 4;
    return static_cast<int>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
  }
  // The block from word `index` on (empty when it lies past the end).
  ParameterBlock From(size_t index) const {
    if (index >= WordCount()) return ParameterBlock(data_ ? data_ + bytes_ : nullptr, 0);
    return ParameterBlock(data_ + index * 4, bytes_ - index * 4);
  }
  const uint8_t* data() const { return data_; }
  size_t bytes() const { return bytes_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace peloxx
