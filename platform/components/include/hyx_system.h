// Interfaces of the outside component library libSystem, the one door through which the display
// side reaches its services: the module service (components by module name, named settings), the
// message manager (synchronous event messages), the timer service (periodic ticks) and the
// attribute database THXDManager (settings modules, their states and the settings tables, loaded
// from the settings database file; format in platform/components/README.md).
//
// Operations are listed in their slot order: after the two destructors and QueryInterface, AddRef
// and Release (slots 0 to 4), slot 5 is the first line of each interface. Callers on the display
// side are compiled against this order, so a slot never moves; "ReservedN" keeps a slot that no
// caller of this system uses.
//
// Threads: every call may come from any thread. The services take the process-wide display lock
// (hyx_vexo_sem_request) around what they hand to components: module activation, message delivery,
// timer ticks and module writes all run under it, so a component sees one call at a time.
//
// Start-up, as the display client library does it:
//   zuInitialize(nullptr);
//   zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, &service);
//   service->SetStringValue("MvbFile", "./Misc/database.Mvb");   // before "hyx.hxdhandler"
//   service->GetModule("hyx.timeservice", IID_TITimerService, &timers);  timers->Start();
//   ... every component then reaches the others through service->GetModule(name, iid, &p).
// Shut-down: service->Release() (without holding the display lock: it deactivates every module,
// stops the timer thread and releases the modules), then zuUninitialize().
#pragma once

#include <stdint.h>
#include <string.h>

#include "zuno/zuno.h"
#include "zuno/zuno_builtin.h"

// ------------------------------------------------------------------ class ids (libSystem.so)

#define CLSID_THXDManager 0x00090001u      // "zuno.THXDManager"
#define CLSID_TMessageManager 0x000C0000u  // "zuno.TMessageManager", module "hyx.messagemanager"
#define CLSID_TTimerService 0x000C0003u    // "zuno.TTimerService", module "hyx.timeservice"
#define CLSID_TModuleService 0x000C0050u   // "zuno.TModuleService"

// ------------------------------------------------------------------ interface ids

#define IID_TIModuleService 0x00000001u
#define IID_TITimerService 0x00000005u
#define IID_TIMessageManager 0x000C0001u
#define IID_TIEventHandler 0x000C1112u
#define IID_TIEvent 0x00010008u
#define IID_TIHXDManager 0x00090003u
#define IID_TIHXDDictionary 0x00090004u
#define IID_TIHXDInstance 0x0009000Au      // module instances (TIHXDModule::GetInstance)
#define IID_THSCBModule 0x00090B11u        // the hue and saturation block's instance
#define IID_TIHXDManagerEvent 0x00900023u
// Ids of this stand-in's own database objects (no caller of the system asks for them by id).
#define IID_TIHXDModule 0x00090005u
#define IID_TIHXDFilter 0x00090006u
#define IID_TIHXDState 0x0009000Bu
#define IID_TIMvbTable 0x0009000Cu
#define IID_TIMvbField 0x0009000Eu
#define IID_TIMvbRecord 0x0009000Fu
#define IID_TIHXDAttrValue 0x00090010u

// ------------------------------------------------------------------ module service

// Hands out the display side's components by module name and keeps named settings.
//
// Names: a top-level name ("hyx.sourcemanager", "hyx.hxdhandler", "hyx.device", ...; the table is
// in platform/components/README.md) is created by its class id, activated with this service and
// kept; a longer name ("hyx.device.hdmi") is asked of the module of its longest known prefix
// ("hyx.device") with GetSubModule("hdmi", iid, ...), and the answer is kept. One instance per name
// for the life of the service; a module whose creation or Activate failed is not kept, and the
// next request tries again. The service deactivates and releases what it keeps when it goes.
struct TIModuleService : TIUnknown {
  // 5. Negative when no module of that name can be had or it does not answer `iid`. The pointer is
  // lent: the caller does not release it; it stays valid while the module service lives.
  virtual ZuResult GetModule(const char* name, uint32_t iid, void** out) = 0;
  // 6-9. Named texts and named 32-bit values. The getters are negative when the name is absent
  // (and leave *text or *value untouched); a text belongs to the service.
  virtual ZuResult SetStringValue(const char* name, const char* text) = 0;
  virtual ZuResult GetStringValue(const char* name, const char** text) = 0;
  virtual ZuResult SetDwordValue(const char* name, uint32_t value) = 0;
  virtual ZuResult GetDwordValue(const char* name, uint32_t* value) = 0;
  // 10. A number that no other module service of this process had: pointers cached from one
  // service (the toolkit's unique modules) are recognised as stale when the service changes.
  virtual uint32_t GetSerial() = 0;
  ZUNO_DECLARE_IID(IID_TIModuleService)
};

// ------------------------------------------------------------------ event messages

// Message types (the parameter layout of each is the display toolkit's, display/component_common.h).
enum EMessageType : uint32_t {
  // The picture-quality check: posted by the message manager every "PQCheckIntervalMs" (a dword
  // value of the module service, 20 when unset) while a handler is registered for it.
  MSG_PQ_CHECK = 0,
  MSG_TIMER = 2,
  MSG_BEFORE_SOURCE_CHANGE = 3,
  MSG_AFTER_SOURCE_CHANGE = 4,
  MSG_BEFORE_SIGNAL_CHANGE = 5,
  MSG_IN_SIGNAL_CHANGING = 6,
  MSG_AFTER_SIGNAL_CHANGE = 7,
  MSG_BLUE_SCREEN = 8,
  MSG_FREE_RUN = 9,
  MSG_VIDEO_UPDATE_TO_AUDIO = 10,
  MSG_SET_WINDOW_FAILED = 16,
  MSG_CVBSOUT_AGENT = 17,
  MSG_VIDEO_FREEZE = 18,
  MSG_SRES_CHANGE = 19,
  MSG_VIDEO_STYLE_CHANGED = 20,
  MSG_TV_CHANNEL_CHANGED = 21,
};

// The event message: a type and four parameter words, called words 1 to 4. A word is
// pointer-sized, so a word that carries a device holds the whole pointer. A sender builds the
// message on its stack; it lives only for the post. Byte fields are reached through Byte/SetByte:
// byte 0 to 3 of a word, counted in memory order; bytes a type does not use stay zero.
struct TTMessage {
  explicit TTMessage(uint32_t type) : m_type(type) { memset(m_words, 0, sizeof m_words); }

  uint32_t GetMessageType() const { return m_type; }
  // Words 1 to 4; any other number reads 0 and writes nothing.
  uintptr_t Word(unsigned n) const { return n >= 1 && n <= 4 ? m_words[n - 1] : 0; }
  void SetWord(unsigned n, uintptr_t value) {
    if (n >= 1 && n <= 4) m_words[n - 1] = value;
  }
  template <class T>
  T* Pointer(unsigned n) const {
    return reinterpret_cast<T*>(Word(n));
  }
  void SetPointer(unsigned n, const void* p) { SetWord(n, reinterpret_cast<uintptr_t>(p)); }
  uint8_t Byte(unsigned word, unsigned index) const {
    if (word < 1 || word > 4 || index > 3) return 0;
    return reinterpret_cast<const uint8_t*>(&m_words[word - 1])[index];
  }
  void SetByte(unsigned word, unsigned index, uint8_t value) {
    if (word >= 1 && word <= 4 && index <= 3) reinterpret_cast<uint8_t*>(&m_words[word - 1])[index] = value;
  }

 private:
  uint32_t m_type;
  uintptr_t m_words[4];
};

// Receives posted messages and timer ticks. A handler may be a plain object that counts no
// references; whoever registered it unregisters it before it goes.
struct TIEventHandler : TIUnknown {
  // 5. The result is the handler's own; the services do not look at it.
  virtual ZuResult ProcessEvent(TTMessage* message) = 0;
  ZUNO_DECLARE_IID(IID_TIEventHandler)
};

// ------------------------------------------------------------------ message manager

// Synchronous delivery: every handler registered for the message's type has run ProcessEvent,
// in registration order, before PostMessage returns. A handler may post from inside ProcessEvent
// (the inner post is delivered whole before it returns) and may register or unregister handlers:
// one unregistered during a delivery is not called again, not even by that delivery; one
// registered during a delivery first hears the next post. Delivery holds the display lock.
//
// The check message MSG_PQ_CHECK (type 0) comes from the manager itself: from the registration of
// the first handler of that type to the unregistration of the last, a timer of the module
// service's "hyx.timeservice" (period "PQCheckIntervalMs", 20 when unset; about one check per
// field) posts it, so it is delivered as the ticks are: on the timer service's thread, or by
// RunDueTimers in tests with manual time, under the display lock. A manager that was not
// activated with a module service posts no checks.
struct TIMessageManager : TIUnknown {
  // 5, 6. Registering a pair twice keeps one registration; unregistering an unknown pair fails.
  // After UnregisterHandler returns the handler hears nothing more of that type.
  virtual ZuResult RegisterHandler(uint32_t type, TIEventHandler* handler) = 0;
  virtual ZuResult UnregisterHandler(uint32_t type, TIEventHandler* handler) = 0;
  // 7. ZU_OK once delivered (also to nobody); ZU_E_POINTER for a null message.
  virtual ZuResult PostMessage(TTMessage* message) = 0;
  // 8, 9. SetDebug logs every post (logger "MessageManager", INFO); Start starts the manager's
  // vertical-sync thread (once; later calls do nothing).
  virtual ZuResult SetDebug(uint8_t on) = 0;
  virtual ZuResult Start() = 0;
  // 10, 11. Vertical-sync callbacks: once Start ran, every installed pair (callback, data) is
  // called with its data once a frame, on the manager's thread, under the display lock, in
  // installation order. A frame is the display driver's vertical sync when the chip connection
  // opened that driver, else a 60 Hz frame of the platform clock. `reserved` is not used (callers
  // pass 0). Installing a pair twice keeps one; a null callback is ZU_E_POINTER. Removing an
  // unknown pair fails; after UninstallVsyncCallback returns the pair is not called again, also
  // when it is removed from inside its own call.
  virtual ZuResult InstallVsyncCallback(uint32_t reserved, void (*callback)(void*), void* data) = 0;
  virtual ZuResult UninstallVsyncCallback(uint32_t reserved, void (*callback)(void*), void* data) = 0;
  ZUNO_DECLARE_IID(IID_TIMessageManager)
};

// ------------------------------------------------------------------ timer service

// Periodic ticks on the platform clock: every `period` milliseconds the handler's ProcessEvent
// gets a MSG_TIMER message whose word 1 is the timer id, with the display lock held. Each due
// timer gets one tick a pass: a timer that fell behind by several periods is not caught up. Ticks
// come from the service's thread once Start ran, and from TITimerServiceTest::RunDueTimers on the
// caller's thread (tests with manual time). The two flags are kept but change nothing.
struct TITimerService : TIUnknown {
  // 5. A non-zero id, never one in use; 0 (no timer) for a null handler or a zero period.
  virtual uint32_t SetTimer(TIEventHandler* handler, uint32_t period, uint32_t flag1, uint32_t flag2) = 0;
  // 6. Starts the tick thread (once; later calls do nothing).
  virtual ZuResult Start() = 0;
  virtual ZuResult Reserved7() = 0;
  virtual ZuResult Reserved8() = 0;
  // 9. After KillTimer returns no tick of that id is delivered, also when it is called from
  // inside a tick. Fails for an id that does not run.
  virtual ZuResult KillTimer(uint32_t id) = 0;
  ZUNO_DECLARE_IID(IID_TITimerService)
};

// ------------------------------------------------------------------ event sources

// A connection point: sinks are advised with a cookie and unadvised by it.
struct TIEvent : TIUnknown {
  virtual ZuResult Advise(TIUnknown* sink, uint16_t* cookie) = 0;
  virtual ZuResult Unadvise(uint16_t cookie) = 0;
  virtual uint32_t GetMaxSinkCount() = 0;
  ZUNO_DECLARE_IID(IID_TIEvent)
};

// The event source of N slots: Advise takes the first empty slot (its index is the cookie) and
// holds one reference on the sink's Sink interface; Unadvise empties a slot. The owner fires with
// FireEach in slot order; the slots are released when the source goes.
template <class Sink, unsigned N>
class TIEventImpl : public TIEvent {
 public:
  ~TIEventImpl() override { ReleaseSinks(); }

  // ZU_E_POINTER for a null cookie; ZU_E_FAIL for a null sink or one without the Sink
  // interface (the slot stays empty); ZU_E_OUTOFMEMORY when all N slots are taken.
  ZuResult Advise(TIUnknown* sink, uint16_t* cookie) override {
    if (!cookie) return ZU_E_POINTER;
    for (unsigned i = 0; i < N; i++) {
      if (m_sinks[i]) continue;
      void* p = nullptr;
      if (!sink || ZU_FAILED(sink->QueryInterface(*zuTypeInfo<Sink>::GetIID(), &p)) || !p) return ZU_E_FAIL;
      m_sinks[i] = static_cast<Sink*>(p);
      *cookie = uint16_t(i);
      return ZU_OK;
    }
    return ZU_E_OUTOFMEMORY;
  }
  // ZU_E_FAIL for a cookie of N or more; an empty slot is fine.
  ZuResult Unadvise(uint16_t cookie) override {
    if (cookie >= N) return ZU_E_FAIL;
    Sink* sink = m_sinks[cookie];
    m_sinks[cookie] = nullptr;
    if (sink) sink->Release();
    return ZU_OK;
  }
  uint32_t GetMaxSinkCount() override { return N; }

 protected:
  // Calls `call(sink)` for each advised sink in slot order, each held across its call (so it may
  // unadvise itself); the first negative answer ends the pass and is returned, else ZU_OK.
  template <class Call>
  ZuResult FireEach(Call call) {
    for (unsigned i = 0; i < N; i++) {
      Sink* sink = m_sinks[i];
      if (!sink) continue;
      sink->AddRef();
      const ZuResult r = call(sink);
      sink->Release();
      if (ZU_FAILED(r)) return r;
    }
    return ZU_OK;
  }
  void ReleaseSinks() {
    for (unsigned i = 0; i < N; i++) Unadvise(uint16_t(i));
  }

 private:
  Sink* m_sinks[N] = {};
};

// ------------------------------------------------------------------ attribute database

// Identifiers: an attribute id is 16 bits; an attribute item is 32 bits with its attribute in the
// high 16 bits; an item with bit 15 set is a group of items of its attribute. A module is a
// numbered settings block with states; a state is chosen by selector items, carries a data block
// and optionally a register group (hyxRegGroup blob) that a write applies to the chip.

struct TIHXDFilter;
struct TIHXDModule;
struct TIMvbTable;

// The subscriber of module writes (the attribute-database handler relays them to its own).
struct TIHXDManagerEvent : TIUnknown {
  // 5. Before a module write; `proceed` points to a byte that is 1, and a subscriber that sets it
  // to 0 lets the write be skipped. A negative result ends the pass: later subscribers are not
  // called and the write does not happen.
  virtual ZuResult OnBeforeWriteModule(uint32_t module, uint8_t* proceed) = 0;
  // 6. After it: `written` is 1 when the state was applied, 0 when the write failed.
  virtual ZuResult OnAfterWriteModule(uint32_t module, uint8_t written) = 0;
  ZUNO_DECLARE_IID(IID_TIHXDManagerEvent)
};

// A list of (attribute, item) pairs describing the current situation. Adding an item of an
// attribute the filter already holds replaces that pair in place, so a filter holds one item per
// attribute.
struct TIHXDFilter : TIUnknown {
  // 5. Adds the item under the given attribute.
  virtual ZuResult AddCondition(uint16_t attribute, uint32_t item) = 0;
  // 6. Removes the attribute's pair (ZU_FALSE when there was none).
  virtual ZuResult RemoveAttr(uint16_t attribute) = 0;
  // 7. Empties the filter.
  virtual ZuResult Clear() = 0;
  // 8. The item held for an attribute; negative when none.
  virtual ZuResult GetItem(uint16_t attribute, uint32_t* item) = 0;
  // 9, 10. The pairs in insertion order; GetAt fails for an index past the count.
  virtual ZuResult GetCount(uint32_t* count) = 0;
  virtual ZuResult GetAt(uint32_t index, uint16_t* attribute, uint32_t* item) = 0;
  virtual ZuResult Reserved11() = 0;
  virtual ZuResult Reserved12() = 0;
  // 13. Adds the item under its own attribute (its high 16 bits).
  virtual ZuResult Add(uint32_t item) = 0;
  ZUNO_DECLARE_IID(IID_TIHXDFilter)
};

// One state of a module (a borrowed pointer: the database owns it).
struct TIHXDState : TIUnknown {
  virtual uint32_t GetStateIndex() = 0;      // 5
  virtual uint32_t GetModuleID() = 0;        // 6
  // 7. The state's data block and its length; null and 0 when it has none.
  virtual ZuResult GetData(const void** data, uint32_t* length) = 0;
  virtual uint32_t GetSelectorCount() = 0;   // 8
  virtual uint32_t GetSelector(uint32_t index) = 0;  // 9: 0 past the count
  // 10. ZU_OK when the filter satisfies every selector of the state, ZU_FALSE when not.
  virtual ZuResult Matches(TIHXDFilter* filter) = 0;
  // 11. Writes this state (as TIHXDModule::WriteState).
  virtual ZuResult WriteFilter(TIHXDFilter* filter) = 0;
  ZUNO_DECLARE_IID(IID_TIHXDState)
};

// The instance object a module works through (IID_TIHXDInstance).
struct TIHXDInstance : TIUnknown {
  virtual uint32_t GetModuleID() = 0;       // 5
  virtual uint32_t GetCurrentState() = 0;   // 6: 0xFFFFFFFF before the first write
  virtual ZuResult Reserved7() = 0;
  virtual ZuResult Reserved8() = 0;
  // 9. The 32-bit value of a state: the first four bytes of its data block, most significant
  // first. ZU_E_INVALIDARG past the state count, ZU_E_FAIL for a block shorter than four bytes,
  // ZU_E_POINTER without `value`; `*value` is left as it was on every failure.
  virtual ZuResult GetStateData(uint32_t state, uint32_t* value) = 0;
  ZUNO_DECLARE_IID(IID_TIHXDInstance)
};

// The hue and saturation block: the instance of a module named "HSCB" answers this interface too.
struct THSCBModule : TIUnknown {
  // 5. Writes the four bytes, in order, to the four registers of the module's state 0 as a write of
  // that state (notices, the group, the state made current). ZU_E_FAIL when state 0 holds another
  // number of registers or the group can not be applied; negative when a subscriber refused.
  virtual ZuResult SetHueSaturation(uint8_t a, uint8_t b, uint8_t c, uint8_t d) = 0;
  ZUNO_DECLARE_IID(IID_THSCBModule)
};

// One value of a state's attribute items, as the elements of GetStateAttrValues hold them.
struct TIHXDAttrValue : TIUnknown {
  virtual uint16_t GetAttrID() = 0;   // 5
  virtual uint8_t IsSelector() = 0;   // 6: 1 for a selector item, 0 for a plain value
  virtual ZuResult Reserved7() = 0;
  virtual uint32_t GetValue() = 0;    // 8: the item
  ZUNO_DECLARE_IID(IID_TIHXDAttrValue)
};

// Write modes of a module.
enum EHXDWriteMode : uint32_t {
  HXD_WRITE_NORMAL = 0,  // written by WriteModules and by the writes that name it
  HXD_WRITE_HOLD = 1,    // left out of WriteModules: written only by the writes that name it
  HXD_WRITE_FORCE = 2,   // as normal; the mode an explicit write of the handler sets meanwhile
};

// A settings module (a borrowed pointer: the database owns it; AddRef and Release count on the
// database).
struct TIHXDModule : TIUnknown {
  virtual uint32_t GetModuleID() = 0;                 // 5
  virtual const char* GetName() = 0;                  // 6
  virtual uint32_t GetStateCount() = 0;               // 7
  virtual TIHXDState* GetState(uint32_t index) = 0;   // 8: null past the count
  virtual uint32_t GetCurrentState() = 0;             // 9: 0xFFFFFFFF before the first write
  // 10. The first state (in file order) whose selectors the filter satisfies (a group selector is
  // satisfied by any of its members), or null. A state without selectors is satisfied by every
  // filter.
  virtual TIHXDState* SelectByFilter(TIHXDFilter* filter) = 0;
  // 11. SelectByFilter, then the write of that state; ZU_E_FAIL when no state matches.
  virtual ZuResult WriteFilter(TIHXDFilter* filter) = 0;
  // 12. Writes a state: the subscribers' before-notice, the register group, the after-notice.
  // ZU_OK written, ZU_FALSE skipped (a subscriber cleared `proceed`), negative: bad state index, a
  // subscriber refused, or the register group could not be applied. The filter may be null.
  virtual ZuResult WriteState(uint32_t state, TIHXDFilter* filter) = 0;
  // 13. Reads the chip registers of the state's register group back into the state, so that the
  // next write of the state puts the read values back. ZU_FALSE for a state without registers.
  virtual ZuResult ReadState(uint32_t state, TIHXDFilter* filter) = 0;
  // 14. As TIHXDManager::GetModuleData for this module.
  virtual ZuResult GetStateData(uint32_t state, const void** data, uint32_t* length) = 0;
  // 15. The module's instance object (borrowed).
  virtual TIHXDInstance* GetInstance() = 0;
  // 16. A new vector (one reference for the caller) of TIHXDAttrValue elements: the state's items
  // of the attribute, selectors first, then plain values.
  virtual ZuResult GetStateAttrValues(uint32_t state, uint16_t attribute, TIVector** values) = 0;
  // 17. The number of writes that applied a state (a read-back for tests and dumps).
  virtual uint32_t GetWriteCount() = 0;
  virtual ZuResult Reserved18() = 0;
  virtual uint32_t GetWriteMode() = 0;                 // 19
  virtual ZuResult SetWriteMode(uint32_t mode) = 0;    // 20: ZU_E_INVALIDARG above 2
  // 21. Forgets the current state when given 0 (the next write of any state acts as the first).
  virtual ZuResult SetModuleState(uint32_t value) = 0;
  ZUNO_DECLARE_IID(IID_TIHXDModule)
};

// A column of a settings table.
struct TIMvbField : TIUnknown {
  virtual uint32_t GetKind() = 0;          // 5
  virtual uint16_t GetAttributeId() = 0;   // 6
  virtual const char* GetName() = 0;       // 7
  ZUNO_DECLARE_IID(IID_TIMvbField)
};

// A row of a settings table.
struct TIMvbRecord : TIUnknown {
  // 5. The row's value of a column, named by a field id (table id << 16 | column) or by the plain
  // column number; 0 for a column the table does not have.
  virtual uint32_t GetValue(uint32_t field) = 0;
  ZUNO_DECLARE_IID(IID_TIMvbRecord)
};

// A settings table of the database file: fields (columns, each with a kind, an attribute id and
// a table value) and rows. Fields and rows are borrowed pointers.
struct TIMvbTable : TIUnknown {
  virtual uint32_t GetFieldCount() = 0;               // 5
  virtual TIMvbField* GetField(uint32_t index) = 0;   // 6: null past the count
  virtual uint32_t GetRowCount() = 0;                 // 7
  virtual TIMvbRecord* GetRow(uint32_t index) = 0;    // 8: null past the count
  // 9. The table value of a field (field id or plain column); negative for an unknown column.
  virtual ZuResult GetValue(uint32_t field, uint32_t* value) = 0;
  // 10. The column's values over all rows, in row order (owned by the table).
  virtual ZuResult GetValues(uint32_t field, const uint32_t** values, uint32_t* count) = 0;
  virtual uint32_t GetTableID() = 0;                  // 11
  virtual const char* GetName() = 0;                  // 12
  ZUNO_DECLARE_IID(IID_TIMvbTable)
};

// The attribute database. One object holds one loaded file; a second Load is refused.
struct TIHXDManager : TIUnknown {
  // 5, 6. Default values by attribute id (any id); GetDefaultAttr is negative for one without.
  virtual ZuResult SetDefaultAttr(uint16_t attribute, uint32_t value) = 0;
  virtual ZuResult GetDefaultAttr(uint16_t attribute, uint32_t* value) = 0;
  // 7. A new empty filter with one reference for the caller.
  virtual TIHXDFilter* CreateFilter() = 0;
  virtual uint32_t GetModuleCount() = 0;                  // 8
  virtual TIHXDModule* GetModuleAt(uint32_t index) = 0;   // 9: file order; null past the count
  virtual TIHXDModule* GetModule(uint32_t module) = 0;    // 10: by id, borrowed; null when unknown
  virtual ZuResult Reserved11() = 0;
  virtual ZuResult Reserved12() = 0;
  // 13. For each module (file order) not held whose selectors name an attribute the filter
  // holds: the state SelectByFilter gives, written. Negative when a write failed (the others
  // still ran).
  virtual ZuResult WriteModules(TIHXDFilter* filter) = 0;
  // 14. Negative for an unknown module.
  virtual ZuResult GetModuleStateCount(uint32_t module, uint32_t* count) = 0;
  // 15. The state's data block and length (length may be null); negative for an unknown module or
  // a state past its count; a state without data gives ZU_OK with null and 0.
  virtual ZuResult GetModuleData(uint32_t state, uint32_t module, const void** data, uint32_t* length) = 0;
  // 16. Loads a whole settings database file from the stream (a memory stream, read at its
  // buffer, or any stream from its position). The file is checked whole (magic, version, length,
  // CRC-32, size cap, every count and reference) before anything is kept: a refused file leaves
  // the database empty, and GetLoadError says why.
  virtual ZuResult Load(TIStream* stream) = 0;
  // 17. The same from bytes in memory (copied).
  virtual ZuResult LoadBuffer(const void* data, uint32_t size) = 0;
  // 18. Why the last Load was refused ("" when it was not).
  virtual const char* GetLoadError() = 0;
  virtual ZuResult Reserved19() = 0;
  virtual TIHXDModule* GetModuleByName(const char* name) = 0;   // 20: null when unknown
  virtual const char* GetDescription() = 0;                     // 21: "" before a load
  ZUNO_DECLARE_IID(IID_TIHXDManager)
};

// The dictionary of the attribute database (a second interface of the same object).
struct TIHXDDictionary : TIUnknown {
  virtual uint32_t GetAttrCount() = 0;          // 5
  virtual uint16_t GetAttrAt(uint32_t index) = 0;  // 6: file order; 0 past the count
  // 7. Non-zero when `group` (an item of `attribute` with bit 15 set) has `item` as a member.
  virtual uint8_t CheckAttrGroupContains(uint16_t attribute, uint32_t group, uint32_t item) = 0;
  // 8. Non-zero when the file relates item1 (of attribute1) to item2 (of attribute2).
  virtual uint8_t CheckRelationShip(uint16_t attribute1, uint32_t item1, uint16_t attribute2, uint32_t item2) = 0;
  virtual uint32_t GetAttrItemCount(uint16_t attribute) = 0;                 // 9
  virtual uint32_t GetAttrItemAt(uint16_t attribute, uint32_t index) = 0;    // 10: 0 past the count
  virtual const char* GetAttrName(uint16_t attribute) = 0;                   // 11: "" when unknown
  virtual const char* GetAttrItemName(uint32_t item) = 0;                    // 12: "" when unknown
  // 13, 14. Ids by name (names are case-sensitive); negative when unknown.
  virtual ZuResult GetAttrID(const char* name, uint16_t* attribute) = 0;
  virtual ZuResult GetAttrItemID(const char* attribute, const char* item, uint32_t* out) = 0;
  virtual TIMvbTable* GetMvbTable(uint32_t table) = 0;   // 15: borrowed; null when unknown
  virtual uint32_t GetMvbTableCount() = 0;                // 16
  // 17. Non-zero when the item is marked checked in the file.
  virtual uint8_t IsCheckedAttrItem(uint16_t attribute, uint32_t item) = 0;
  ZUNO_DECLARE_IID(IID_TIHXDDictionary)
};
