// Interfaces of the engine's collaborators: resources, scenes, widgets, animations, controls, forms,
// sessions and the script engine. Each begins with Hold and Release. Where the object's own class
// lives elsewhere in the engine (or in the controls and scripting), the interface lists the
// operations that the engine core calls; those classes add theirs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pelo/object.h"
#include "pelo/types.h"

namespace peloxx {

class IImage;
class IDataSlot;
class IDataBinding;
class IOSD;
class ILayer;
class IModifier;
class IScriptContext;
class IScriptParameters;
class ITimeout;

// A whole file of the UI description, kept in memory by the resource.
class IBinary : public IPELOObject {
 public:
  virtual const void* GetData() = 0;
  virtual unsigned int GetSize() = 0;
};

class IPalette : public IPELOObject {};

// The UI description's resource index (Res/resource.rs). Indexes count from 1; the resource keeps
// what it opens (callers do not release the results).
class IResource : public IPELOObject {
 public:
  virtual IBinary* OpenBinary(unsigned short index) = 0;
  virtual IImage* OpenImage(unsigned short index) = 0;
  virtual IPalette* OpenPalette(unsigned short index) = 0;
  virtual void SetCurrentStringTable(unsigned short index) = 0;
  virtual void Close(unsigned short index) = 0;
};

// An on-screen drawing surface (one per OSD plane).
class IScene : public IPELOObject {
 public:
  virtual void Show(short x, short y, short width, short height) = 0;
  virtual void Hide() = 0;
  virtual void Enable(bool enable) = 0;
  virtual void Update(bool repaintAll, bool wait) = 0;
  virtual void SetBackgroundColor(unsigned int colour, unsigned char value) = 0;
  virtual void SetPalette(IPalette* palette, unsigned short a, unsigned short b, unsigned short c) = 0;
};

// Attribute target of widgets and modifiers.
class IDynamic : public IPELOObject {
 public:
  virtual void SetAttribute(AttrIndex index, int value) = 0;
  virtual int GetAttribute(AttrIndex index) = 0;
};

class IWidget : public IDynamic {
 public:
  virtual ILayer* GetLayer() = 0;
  virtual void SetVisibility(bool visible) = 0;
  virtual void SetRemoving(bool removing) = 0;
  virtual void SetAnchors(unsigned char anchors) = 0;
  virtual void AddModifier(IModifier* modifier) = 0;
  virtual void RemoveModifier(IModifier* modifier) = 0;
};

class ILayer : public IWidget {};
class IText : public IWidget {};
class ISprite : public IWidget {};
class IModifier : public IDynamic {};
class ITimeline : public IPELOObject {};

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
  virtual void Update(ControlUpdateMode mode, int item, int field) = 0;
  virtual bool IsVisible() = 0;
};

class IControlListener : public IPELOObject {};
class IUserControl : public IControlListener {};

// The application's factory of user controls (class id 0).
class IUserControlFactory : public IPELOObject {
 public:
  virtual IUserControl* CreateFromClassID(unsigned int classId, int parameter) = 0;
};

class IForm : public IPELOObject {};
class IFormListener : public IPELOObject {};
class ISession : public IPELOObject {};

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
