// The root object OSD: the one object through which the application reaches the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pelo/data.h"
#include "pelo/factory.h"
#include "pelo/interfaces.h"
#include "pelo/object.h"
#include "pelo/types.h"

namespace peloxx {

// Gives the application a single counted object for the engine: the interface hands out the
// resource, script engine, scenes, factories, data slots and bindings, and takes the calls that
// act on scenes by number. OSD below implements it and also serves the script engine as its host,
// so both sides work on the same state. The description of the user interface comes from an OSD
// binary, which ReadOsdBinary turns into an OsdBinaryContent. That content only points into the
// file's bytes, while the OSD's own command records own theirs, so the bytes have to outlive the
// content but not those records.
class IOSD : public IPELOObject {
 public:
  virtual IResource* GetResource() = 0;
  virtual IScriptEngine* GetScriptEngine() = 0;
  virtual IScene* GetScene(unsigned char scene) = 0;
  virtual IWidgetFactory* GetWidgetFactory() = 0;
  virtual IModifierFactory* GetModifierFactory() = 0;
  virtual IAnimationFactory* GetAnimationFactory() = 0;
  virtual IControlFactory* GetControlFactory() = 0;
  virtual IFormFactory* GetFormFactory() = 0;
  virtual IDataSlot* GetDataSlot(const char* name) = 0;
  virtual IDataBinding* GetDataBinding(const char* name) = 0;
  virtual ISession* GetSession(const char* name) = 0;
  virtual void SetDefaultScene(unsigned char scene) = 0;
  virtual void SetSceneBackground(unsigned char scene, unsigned int colour, unsigned char value) = 0;
  virtual void SetPalette(unsigned char scene, unsigned short palette, unsigned short a, unsigned short b,
                          unsigned short c) = 0;
  virtual void SetStringTable(unsigned short table) = 0;
  virtual void CloseResource(unsigned short index) = 0;
  virtual void Open(unsigned char scene, unsigned short x, unsigned short y, unsigned short width,
                    unsigned short height) = 0;
  virtual void Close(unsigned char scene) = 0;
  virtual void Show(unsigned char scene) = 0;
  virtual void Hide(unsigned char scene) = 0;
  virtual void Enable(unsigned char scene) = 0;
  virtual void Disable(unsigned char scene) = 0;
  virtual int Command(unsigned int id) = 0;
  virtual void Execute(const void* chunk, unsigned int length, IForm* form, IControl* control) = 0;
  virtual void Update(bool repaint, bool wait) = 0;
  virtual void UpdateDataSets() = 0;
  virtual void AddEventListener(IEventListener* listener) = 0;
  virtual void RemoveEventListener(IEventListener* listener) = 0;
  virtual int Event(unsigned int id) = 0;
  virtual void Startup() = 0;
};

// What an OSD binary describes, read and checked as a whole before the root object uses it.
struct OsdBinaryContent {
  // Nothing is copied here: the file's bytes must stay in memory for as long as a command's chunk
  // is read. OSD::EventInfo is the form with its own copy.
  struct Command {
    unsigned int id = 0;
    const uint8_t* chunk = nullptr;  // points into the file
    unsigned int length = 0;
  };
  // Used for slots as well as bindings. With no terminator in the file, a name has to be compared
  // or copied by its length; a string function that looks for a zero would run on into the bytes
  // that follow.
  struct Name {
    const char* text = nullptr;  // points into the file, not terminated
    unsigned int length = 0;
    unsigned int value = 0;      // a binding's slot index
  };
  unsigned int major = 0, minor = 0, patch = 0;
  unsigned short layoutWidth = 0, layoutHeight = 0, canvasWidth = 0, canvasHeight = 0;
  unsigned int colourMode = 0;
  Command* commands = nullptr;
  unsigned int commandCount = 0;
  Name* slots = nullptr;
  unsigned int slotCount = 0;
  Name* bindings = nullptr;
  unsigned int bindingCount = 0;
  const uint8_t* globalChunk = nullptr;
  unsigned int globalChunkSize = 0;

  // Starts with null pointers and zero counts, so a content that was never filled describes no
  // commands, slots or bindings.
  OsdBinaryContent() = default;
  ~OsdBinaryContent();
  // A copy would share the three array pointers with the original, and two destructors would then
  // answer for the same arrays. Pass it by pointer, as ReadOsdBinary does.
  OsdBinaryContent(const OsdBinaryContent&) = delete;
  OsdBinaryContent& operator=(const OsdBinaryContent&) = delete;
};

// Parses an OSD binary. Every count and length is checked against the file and every binding's slot
// index against the slot count; a file that does not fit is refused (false, with the fault and its
// offset). Commands whose chunk is a precompiled script are left out with an error report, as is
// such a global chunk.
bool ReadOsdBinary(const void* data, size_t size, OsdBinaryContent* content, const char** fault,
                   unsigned int* faultOffset);

// True for a Lua chunk that the loader would take as precompiled (it starts with the escape byte of
// "\x1bLua"): the engine runs source text only.
bool IsPrecompiledChunk(const void* chunk, size_t length);

class OSD : public PELOObject<IOSD, OSD>, public IScriptHost {
 public:
  // The terminator is extra to the length: a chunk of 5 bytes occupies 6, with length 5 and the
  // zero at chunk[5]. Code that copies or replaces a chunk must allocate length + 1.
  struct EventInfo {
    unsigned int id;
    unsigned char* chunk;  // owned, zero-terminated
    unsigned int length;   // without the terminator
  };
  struct SceneEntry {
    IScene* scene;
    unsigned short x, y, width, height;
  };

  OSD(const char* resourceIndexPath, unsigned short osdBinaryIndex, unsigned char sceneCount, unsigned short x,
      unsigned short y, unsigned short width, unsigned short height, SceneOption option, unsigned char plane);
  ~OSD();

  // An override in OSD itself is the final one for each base that declares the same virtual
  // function, so such bases share the one count in PELOObject. A second counter here would let one
  // side destroy the object while the other still held it.
  int Hold() override { return PELOObject<IOSD, OSD>::Hold(); }
  // Returns 0 both when this call destroyed the object and when the count was already 0. A new OSD
  // has count 0, so Release before any Hold leaves it alive, whereas Hold (1) then Release (0)
  // deletes it.
  int Release() override { return PELOObject<IOSD, OSD>::Release(); }

  // This getter and the factory getters below return the member as it is, without a Hold. A caller
  // that keeps the pointer has to hold it itself and must not release it otherwise.
  IResource* GetResource() override { return resource_; }
  IScriptEngine* GetScriptEngine() override { return script_; }
  IScene* GetScene(unsigned char scene) override;
  IWidgetFactory* GetWidgetFactory() override { return widgetFactory_; }
  IModifierFactory* GetModifierFactory() override { return modifierFactory_; }
  IAnimationFactory* GetAnimationFactory() override { return animationFactory_; }
  IControlFactory* GetControlFactory() override { return controlFactory_; }
  IFormFactory* GetFormFactory() override { return formFactory_; }
  IDataSlot* GetDataSlot(const char* name) override;
  IDataBinding* GetDataBinding(const char* name) override;
  ISession* GetSession(const char* name) override;
  void SetDefaultScene(unsigned char scene) override;
  void SetSceneBackground(unsigned char scene, unsigned int colour, unsigned char value) override;
  void SetPalette(unsigned char scene, unsigned short palette, unsigned short a, unsigned short b,
                  unsigned short c) override;
  void SetStringTable(unsigned short table) override;
  void CloseResource(unsigned short index) override;
  void Open(unsigned char scene, unsigned short x, unsigned short y, unsigned short width,
            unsigned short height) override;
  void Close(unsigned char scene) override;
  void Show(unsigned char scene) override;
  void Hide(unsigned char scene) override;
  void Enable(unsigned char scene) override;
  void Disable(unsigned char scene) override;
  int Command(unsigned int id) override;
  void Execute(const void*, unsigned int, IForm*, IControl*) override {}
  void Update(bool repaint, bool wait) override;
  void UpdateDataSets() override;
  // Appends without looking for duplicates: a listener added twice has two entries and two
  // references and must be removed twice. Null is ignored.
  void AddEventListener(IEventListener* listener) override { listeners_.AddElement(listener); }
  // Drops the first matching entry and its reference, which destroys the listener if nobody else
  // holds it. A listener that is not in the list is ignored.
  void RemoveEventListener(IEventListener* listener) override { listeners_.RemoveElement(listener); }
  int Event(unsigned int id) override;
  void Startup() override;

  IScriptAgent* CreateAnimation(unsigned int) override { return nullptr; }
  IScriptAgent* CreateControl(unsigned int) override { return nullptr; }
  IScriptAgent* CreateForm(unsigned int formId, unsigned char scene) override;
  IScriptAgent* CreateSession() override;
  IScriptAgent* CreateTimeout() override;
  void ShowError(const char* message) override;

  IDataBinding* GetDataBindingByIndex(unsigned int index);

  // Read access for tests and tools.
  unsigned char GetDefaultScene() const { return defaultScene_; }
  unsigned char GetSceneCount() const { return sceneCount_; }
  const SceneEntry* GetSceneEntry(unsigned char number) const;
  ColorMode GetColorMode() const { return colorMode_; }
  void GetSizes(unsigned short* layoutWidth, unsigned short* layoutHeight, unsigned short* canvasWidth,
                unsigned short* canvasHeight) const;
  unsigned int GetCommandCount() const { return eventCount_; }
  // With 3 commands, 0 to 2 give an entry and 3 gives null; a negative number converted to
  // unsigned is far above the count and gives null too. The entry still belongs to the OSD.
  const EventInfo* GetCommandInfo(unsigned int index) const { return index < eventCount_ ? &events_[index] : nullptr; }
  unsigned int GetSlotCount() const { return slotCount_; }
  unsigned int GetBindingCount() const { return bindingCount_; }
  unsigned int GetGlobalChunkSize() const { return globalChunkSize_; }

 private:
  void CreateOSD(IBinary* binary, unsigned short index);
  // The scene entry of a scene number (0: the default scene), or null.
  SceneEntry* Entry(unsigned char scene);

  // Unlike listeners_, the plain interface pointers here hold nothing by themselves: each
  // reference the OSD takes through them needs its own Hold and a matching Release.
  IScriptEngine* script_ = nullptr;
  IResource* resource_ = nullptr;
  SceneEntry* scenes_ = nullptr;
  // The list's iterator moves on before it returns an element, so during a walk the current entry
  // may be removed, but removing the one after it leaves the iterator on a deleted box.
  PELOList<IEventListener, true> listeners_;
  unsigned int bindingCount_ = 0;
  IDataBinding** bindings_ = nullptr;
  unsigned int slotCount_ = 0;
  IDataSlot** slots_ = nullptr;
  unsigned int eventCount_ = 0;
  EventInfo* events_ = nullptr;
  IModifierFactory* modifierFactory_ = nullptr;
  IWidgetFactory* widgetFactory_ = nullptr;
  IFormFactory* formFactory_ = nullptr;
  IAnimationFactory* animationFactory_ = nullptr;
  IControlFactory* controlFactory_ = nullptr;
  unsigned char defaultScene_ = 0;
  unsigned char sceneCount_ = 0;
  // These have no default value, unlike the sizes below, so the constructor must set them before
  // anything reads them.
  unsigned short screenX_, screenY_, screenWidth_, screenHeight_;
  ColorMode colorMode_ = ColorMode8;
  SceneOption option_;
  unsigned short layoutWidth_ = 960, layoutHeight_ = 540, canvasWidth_ = 960, canvasHeight_ = 540;
  unsigned char* globalChunk_ = nullptr;
  unsigned int globalChunkSize_ = 0;
};

// The object comes back with count 0, so the caller should store it in a PELOObjPtr or call Hold,
// and later Release.
IOSD* peloCreateOSD(const char* resourceIndexPath, unsigned short osdBinaryIndex, unsigned char sceneCount,
                    unsigned short x, unsigned short y, unsigned short width, unsigned short height,
                    SceneOption option, unsigned char plane);

}  // namespace peloxx
