// The root object OSD.
#include "pelo/osd.h"

#include <cstring>
#include <new>

#include "pelo/creators.h"
#include "pelo/thread.h"
#include "pelo/timeout.h"
#include "main/text.h"

namespace peloxx {
namespace {
// Builds the engine's root object from a UI description file and then runs its scenes, scripts and
// data. The constructor opens the resource, starts the script engine and factories, and finally
// has CreateOSD copy commands, slots, bindings and the start-up chunk out of the binary. After
// that, Startup runs the start-up chunk, Open makes a scene, Show places it, Command runs a stored
// script and Update advances the open scenes. Coordinates go from layout units to canvas units in
// Open, and from canvas to screen in Show. Construction goes on after a failure and leaves
// pointers null or tables empty, which later methods test for.
constexpr char kPeloSource[] = "src/main/osd";

// A division by a size of 0 (a description or screen that cannot be used) is refused.
class EZeroSize : public Error {
 public:
  void Output() const override { peloDebugMessage("scene sizes of 0 cannot be scaled"); }
};
// A chunk that the script engine would load as precompiled code; only source text is run.
class EPrecompiledScript : public Error {
 public:
  // A null pointer stands for the start-up chunk. Passing a pointer instead of a number keeps a
  // command with id 0 distinct from that case.
  explicit EPrecompiledScript(const unsigned int* command) : command_(command ? *command : 0), global_(!command) {}
  void Output() const override {
    peloDebugMessage("precompiled script refused for ");
    if (global_) {
      peloDebugMessage("the start-up chunk");
    } else {
      peloDebugMessage("command ");
      peloDebugMessage(command_);
    }
  }

 private:
  unsigned int command_;
  bool global_;
};
}  // namespace

OSD::OSD(const char* resourceIndexPath, unsigned short osdBinaryIndex, unsigned char sceneCount, unsigned short x,
         unsigned short y, unsigned short width, unsigned short height, SceneOption option, unsigned char plane)
    : sceneCount_(sceneCount),
      screenX_(x),
      screenY_(y),
      screenWidth_(width),
      screenHeight_(height),
      option_(option) {
  // Plane 8 makes scene 1 the default and plane 9 scene 2. Plane 7 gives 0, which Entry answers
  // with null until SetDefaultScene names a valid scene.
  defaultScene_ = static_cast<unsigned char>(plane - 7);
  if (sceneCount_) {
    // The trailing () zeroes the entries, so scenes that were never opened have a null pointer,
    // which the loops over scenes_ test.
    scenes_ = new (std::nothrow) SceneEntry[sceneCount_]();
    if (!scenes_) {
      PELO_REPORT(EOutOfMemory());
      // With the count at 0, Entry and the loops never touch the null table.
      sceneCount_ = 0;
    }
  }

  // The resource has to be open before the modifier and widget factories are built, because they
  // take the pointer in their constructors.
  resource_ = peloOpenResource(resourceIndexPath);
  if (resource_) resource_->Hold();
  script_ = peloCreateLua(static_cast<IScriptHost*>(this));
  if (script_) script_->Hold();

  modifierFactory_ = new (std::nothrow) ModifierFactory(resource_);
  widgetFactory_ = new (std::nothrow) WidgetFactory(resource_);
  formFactory_ = new (std::nothrow) FormFactory(this);
  controlFactory_ = new (std::nothrow) ControlFactory(this);
  animationFactory_ = new (std::nothrow) AnimationFactory(this);
  if (modifierFactory_) modifierFactory_->Hold();
  if (widgetFactory_) widgetFactory_->Hold();
  if (formFactory_) formFactory_->Hold();
  if (controlFactory_) controlFactory_->Hold();
  if (animationFactory_) animationFactory_->Hold();
  if (!modifierFactory_ || !widgetFactory_ || !formFactory_ || !controlFactory_ || !animationFactory_)
    PELO_REPORT(EOutOfMemory());

  if (script_) script_->SetGlobalObject("OSD", peloCreateOSDAgent(this));

  // Comes last, because CreateOSD registers the slots and bindings with script_. Without a
  // resource it gets a null binary and reports that.
  CreateOSD(resource_ ? resource_->OpenBinary(osdBinaryIndex) : nullptr, osdBinaryIndex);
}

// Drops the holds taken during construction, in Open and in CreateOSD. The script engine goes
// first, while the slots and bindings whose agents were registered with it are still held here.
OSD::~OSD() {
  if (script_) script_->Release();
  if (resource_) resource_->Release();
  if (modifierFactory_) modifierFactory_->Release();
  if (widgetFactory_) widgetFactory_->Release();
  if (formFactory_) formFactory_->Release();
  if (animationFactory_) animationFactory_->Release();
  if (controlFactory_) controlFactory_->Release();
  for (unsigned int i = 0; i < slotCount_; i++) slots_[i]->Release();
  for (unsigned int i = 0; i < bindingCount_; i++) bindings_[i]->Release();
  // Stops at eventCount_ because entries past it were never filled when CreateOSD skipped a
  // command.
  for (unsigned int i = 0; i < eventCount_; i++) delete[] events_[i].chunk;
  for (unsigned int i = 0; i < sceneCount_; i++)
    if (scenes_[i].scene) scenes_[i].scene->Release();
  delete[] slots_;
  delete[] bindings_;
  delete[] events_;
  delete[] globalChunk_;
  delete[] scenes_;
  PeloxxThread::DeletePeloxxCriticalSection();
  listeners_.ReleaseElements();
}

// Scene numbers start at 1, and 0 stands for the default scene: with three scenes, 3 gives
// scenes_[2] and 4 gives null. The public scene methods resolve their number here, directly or
// through GetScene.
OSD::SceneEntry* OSD::Entry(unsigned char scene) {
  if (scene == 0) scene = defaultScene_;
  if (scene == 0 || scene > sceneCount_) return nullptr;
  return &scenes_[scene - 1];
}

const OSD::SceneEntry* OSD::GetSceneEntry(unsigned char number) const {
  return const_cast<OSD*>(this)->Entry(number);
}

void OSD::GetSizes(unsigned short* layoutWidth, unsigned short* layoutHeight, unsigned short* canvasWidth,
                   unsigned short* canvasHeight) const {
  *layoutWidth = layoutWidth_;
  *layoutHeight = layoutHeight_;
  *canvasWidth = canvasWidth_;
  *canvasHeight = canvasHeight_;
}

IScene* OSD::GetScene(unsigned char scene) {
  SceneEntry* e = Entry(scene);
  return e ? e->scene : nullptr;
}

// An invalid number leaves the former default in place.
void OSD::SetDefaultScene(unsigned char scene) {
  if (scene != 0 && scene <= sceneCount_) defaultScene_ = scene;
}

void OSD::SetSceneBackground(unsigned char scene, unsigned int colour, unsigned char value) {
  if (IScene* s = GetScene(scene)) s->SetBackgroundColor(colour, value);
}

void OSD::SetPalette(unsigned char scene, unsigned short palette, unsigned short a, unsigned short b,
                     unsigned short c) {
  IScene* s = GetScene(scene);
  if (!s || !resource_) return;
  if (IPalette* p = resource_->OpenPalette(palette)) s->SetPalette(p, a, b, c);
}

void OSD::SetStringTable(unsigned short table) {
  if (resource_) resource_->SetCurrentStringTable(table);
}

void OSD::CloseResource(unsigned short index) {
  if (resource_) resource_->Close(index);
}

// Makes the scene anew, releasing one already open under that number. The position and size come
// in layout units and are stored in canvas units. The scene stays off the screen until Show is
// called.
void OSD::Open(unsigned char scene, unsigned short x, unsigned short y, unsigned short width, unsigned short height) {
  SceneEntry* e = Entry(scene);
  if (!e) return;
  if (layoutWidth_ == 0 || layoutHeight_ == 0) {
    PELO_REPORT(EZeroSize());
    return;
  }
  const unsigned int cw = canvasWidth_, ch = canvasHeight_, lw = layoutWidth_, lh = layoutHeight_;
  // Multiplying first keeps the precision: width 200 on a 640 canvas and a 1280 layout gives 200 *
  // 640 / 1280 = 100, while dividing first would give 0. Two 16-bit factors fit into 32 unsigned
  // bits.
  const unsigned int w = width * cw / lw;
  const unsigned int h = height * ch / lh;
  // The scene object gets the index counted from 0, not the caller's number, so scene 0 from the
  // caller arrives as its resolved entry.
  const unsigned char index = static_cast<unsigned char>(e - scenes_);
  if (e->scene) {
    e->scene->Release();
    e->scene = nullptr;
  }
  IScene* created = peloCreateScene(index, static_cast<short>(w), static_cast<short>(h), colorMode_, option_);
  if (created) created->Hold();
  // If creation failed, the entry keeps a null scene, and Show and Hide then do nothing for it.
  e->scene = created;
  e->x = static_cast<unsigned short>(x * cw / lw);
  e->y = static_cast<unsigned short>(y * ch / lh);
  e->width = static_cast<unsigned short>(w);
  e->height = static_cast<unsigned short>(h);
}

// Hides before releasing, since Hide finds the scene through the entry that is cleared below.
// Closing a scene that isn't open has no effect.
void OSD::Close(unsigned char scene) {
  Hide(scene);
  SceneEntry* e = Entry(scene);
  if (!e || !e->scene) return;
  e->scene->Release();
  e->scene = nullptr;
}

void OSD::Show(unsigned char scene) {
  SceneEntry* e = Entry(scene);
  if (!e || !e->scene) return;
  if (canvasWidth_ == 0 || canvasHeight_ == 0) {
    PELO_REPORT(EZeroSize());
    return;
  }
  const unsigned int cw = canvasWidth_, ch = canvasHeight_;
  // Scales canvas units to the screen rectangle and then adds its origin. With x 100, a canvas of
  // 1280, a screen width of 1920 and screenX_ 10, the result is 10 + 100 * 1920 / 1280 = 160.
  // Sizes are scaled without the origin.
  const short X = static_cast<short>(screenX_ + e->x * unsigned(screenWidth_) / cw);
  const short Y = static_cast<short>(screenY_ + e->y * unsigned(screenHeight_) / ch);
  const short W = static_cast<short>(e->width * unsigned(screenWidth_) / cw);
  const short H = static_cast<short>(e->height * unsigned(screenHeight_) / ch);
  e->scene->Show(X, Y, W, H);
}

void OSD::Hide(unsigned char scene) {
  if (IScene* s = GetScene(scene)) s->Hide();
}

void OSD::Enable(unsigned char scene) {
  if (IScene* s = GetScene(scene)) s->Enable(true);
}

void OSD::Disable(unsigned char scene) {
  if (IScene* s = GetScene(scene)) s->Enable(false);
}

// Runs the script stored for a command id and returns the result it sets. An unknown id gives 0,
// as does a missing script engine, so 0 alone doesn't tell whether a script ran. With duplicate
// ids the first record wins.
int OSD::Command(unsigned int id) {
  const EventInfo* entry = nullptr;
  for (unsigned int i = 0; i < eventCount_; i++) {
    if (events_[i].id == id) {
      entry = &events_[i];
      break;
    }
  }
  if (!entry) return 0;
  int result = 0;
  PeloxxLock lock;
  if (script_) script_->Execute(entry->chunk, entry->length, &result);
  return result;
}

// One pass over the engine: timelines and scrolling text move on first, so the scenes update from
// the new state. The lock is held for the whole pass.
void OSD::Update(bool repaint, bool wait) {
  PeloxxLock lock;
  peloUpdateTimeline();
  peloUpdateScrollingText();
  for (unsigned int i = 0; i < sceneCount_; i++)
    if (scenes_[i].scene) scenes_[i].scene->Update(repaint, wait);
}

void OSD::UpdateDataSets() {
  for (unsigned int i = 0; i < slotCount_; i++) slots_[i]->Update();
}

IDataSlot* OSD::GetDataSlot(const char* name) {
  if (!name) return nullptr;
  for (unsigned int i = 0; i < slotCount_; i++)
    if (std::strcmp(slots_[i]->GetName(), name) == 0) return slots_[i];
  return nullptr;
}

IDataBinding* OSD::GetDataBinding(const char* name) {
  if (!name) return nullptr;
  for (unsigned int i = 0; i < bindingCount_; i++)
    if (std::strcmp(bindings_[i]->GetName(), name) == 0) return bindings_[i];
  return nullptr;
}

IDataBinding* OSD::GetDataBindingByIndex(unsigned int index) {
  return index < bindingCount_ ? bindings_[index] : nullptr;
}

ISession* OSD::GetSession(const char* name) {
  if (!script_) return nullptr;
  IScriptAgent* agent = script_->GetGlobalObject(name);
  // The type is checked before the cast because a global of that name may be another kind of
  // object, whose pointer must not be used as a session.
  if (!agent || agent->GetObjectType() != ScriptObjectSession) return nullptr;
  return static_cast<ISession*>(agent->GetObject());
}

// Listeners are asked in list order until one returns non-zero. They share one `handled` value, so
// the caller gets what was last written to it, or 0 if nobody wrote.
int OSD::Event(unsigned int id) {
  int handled = 0;
  auto it = listeners_.GetIterator();
  while (IEventListener* l = it.GetNextElement())
    if (l->OnEvent(id, &handled) != 0) break;
  return handled;
}

// CreateOSD just stores the start-up chunk; it runs here, once the slots and bindings are
// registered with the script engine. Each call runs it again.
void OSD::Startup() {
  if (globalChunkSize_ == 0 || !script_) return;
  int result = 0;
  script_->Execute(globalChunk_, globalChunkSize_, &result);
}

IScriptAgent* OSD::CreateForm(unsigned int formId, unsigned char scene) {
  IForm* form = formFactory_ ? formFactory_->CreateFromClassID(formId, scene) : nullptr;
  return peloCreateFormAgent(form, true);
}

IScriptAgent* OSD::CreateSession() { return peloCreateSessionAgent(peloCreateSession(), true); }

IScriptAgent* OSD::CreateTimeout() { return peloCreateTimeoutAgent(peloCreateOSDTimeout(this), true); }

// Takes messages as the script engine's host and sends them through the common error report.
void OSD::ShowError(const char* message) { PELO_REPORT(EScriptFailure(message)); }

// Reads the whole binary into `c` first and changes members only after it has been accepted.
// Tables are then built record by record, and one that fails is reported and skipped.
void OSD::CreateOSD(IBinary* binary, unsigned short index) {
  if (!binary || !binary->GetData()) {
    PELO_REPORT(EResourceFailure(index));
    return;
  }
  OsdBinaryContent c;
  const char* fault = nullptr;
  unsigned int offset = 0;
  if (!ReadOsdBinary(binary->GetData(), binary->GetSize(), &c, &fault, &offset)) {
    // Nothing of a file that does not fit its own counts is used.
    PELO_REPORT(EInvalidFile(fault, offset));
    return;
  }

  unsigned int major, minor, patch;
  peloGetVersion(&major, &minor, &patch);
  if (c.major != major || c.minor != minor || c.patch != patch) {
    PELO_REPORT(EUnexpectedVersion(c.major, c.minor, c.patch));  // reported, and read all the same
  }

  layoutWidth_ = c.layoutWidth;
  layoutHeight_ = c.layoutHeight;
  canvasWidth_ = c.canvasWidth;
  canvasHeight_ = c.canvasHeight;
  colorMode_ = (c.colourMode == 4 || c.colourMode == 5) ? ColorMode32 : ColorMode8;

  if (c.commandCount) {
    events_ = new (std::nothrow) EventInfo[c.commandCount];
    if (!events_) {
      PELO_REPORT(EOutOfMemory());
    } else {
      for (unsigned int i = 0; i < c.commandCount; i++) {
        const OsdBinaryContent::Command& cmd = c.commands[i];
        if (IsPrecompiledChunk(cmd.chunk, cmd.length)) {
          PELO_REPORT(EPrecompiledScript(&cmd.id));
          // The command gets no entry, so Command returns 0 for its id unless another record has
          // the same one.
          continue;
        }
        // One byte more than the length, for a closing zero: a chunk of 5 bytes takes 6, with the
        // zero at index 5. The stored length leaves it out.
        unsigned char* chunk = new (std::nothrow) unsigned char[size_t(cmd.length) + 1];
        if (!chunk) {
          PELO_REPORT(EOutOfMemory());
          continue;
        }
        if (cmd.length) std::memcpy(chunk, cmd.chunk, cmd.length);
        chunk[cmd.length] = 0;
        // The count grows just for stored commands, so skipped ones leave no gaps and the
        // destructor frees exactly these chunks.
        events_[eventCount_++] = EventInfo{cmd.id, chunk, cmd.length};
      }
    }
  }

  if (c.slotCount) {
    slots_ = new (std::nothrow) IDataSlot*[c.slotCount]();
    if (!slots_) {
      PELO_REPORT(EOutOfMemory());
      return;  // bindings name slots: without the slot table none can be made
    }
    for (unsigned int i = 0; i < c.slotCount; i++) {
      char* name = CopyText(c.slots[i].text, c.slots[i].length);
      IDataSlot* slot = name ? peloCreateDataSlot(name) : nullptr;
      delete[] name;
      if (!slot) {
        PELO_REPORT(EOutOfMemory());
        continue;
      }
      slot->Hold();
      slots_[slotCount_++] = slot;
      if (script_) script_->SetDataObject(slot->GetName(), peloCreateDataSlotAgent(slot));
    }
  }

  if (c.bindingCount) {
    bindings_ = new (std::nothrow) IDataBinding*[c.bindingCount]();
    if (!bindings_) {
      PELO_REPORT(EOutOfMemory());
    } else {
      // A slot index refers to the file's slot records; a slot that could not be made gives the
      // binding no slot.
      for (unsigned int i = 0; i < c.bindingCount; i++) {
        // slots_ is packed, so one slot that failed would shift the later indexes. If slot 1 of 3
        // is missing, slots_[1] holds the file's slot 2. For this reason no binding gets a slot
        // unless all were made. ReadOsdBinary has already refused indexes past the slot table.
        IDataSlot* slot = slotCount_ == c.slotCount ? slots_[c.bindings[i].value] : nullptr;
        char* name = CopyText(c.bindings[i].text, c.bindings[i].length);
        IDataBinding* binding = name ? peloCreateDataBinding(name, slot) : nullptr;
        delete[] name;
        if (!binding) {
          PELO_REPORT(EOutOfMemory());
          continue;
        }
        binding->Hold();
        bindings_[bindingCount_++] = binding;
        if (script_) script_->SetDataBindingObject(binding->GetName(), peloCreateDataBindingAgent(binding));
      }
    }
  }

  if (c.globalChunkSize) {
    if (IsPrecompiledChunk(c.globalChunk, c.globalChunkSize)) {
      PELO_REPORT(EPrecompiledScript(nullptr));
    } else {
      globalChunk_ = new (std::nothrow) unsigned char[c.globalChunkSize];
      if (!globalChunk_) {
        PELO_REPORT(EOutOfMemory());
      } else {
        std::memcpy(globalChunk_, c.globalChunk, c.globalChunkSize);
        // Set only after the copy, so a refused or failed chunk leaves the size alone and Startup
        // has nothing to run.
        globalChunkSize_ = c.globalChunkSize;
      }
    }
  }
}

// Returns null only if the object itself can't be allocated. Later failures, such as a resource
// that doesn't open, are reported, and the caller still gets an object.
IOSD* peloCreateOSD(const char* resourceIndexPath, unsigned short osdBinaryIndex, unsigned char sceneCount,
                    unsigned short x, unsigned short y, unsigned short width, unsigned short height,
                    SceneOption option, unsigned char plane) {
  OSD* osd = new (std::nothrow) OSD(resourceIndexPath, osdBinaryIndex, sceneCount, x, y, width, height, option, plane);
  if (!osd) return nullptr;
  // The OSD destructor deletes this critical section again.
  PeloxxThread::InitializePeloxxCriticalSection();
  return osd;
}

}  // namespace peloxx
