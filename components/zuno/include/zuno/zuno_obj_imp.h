// The glue every component library compiles in: reference-counted object roots, interface maps,
// object wrappers, creators, the cached class factory, the library's module object and smart
// pointers.
//
// A component class derives from ZunoObjRoot<ZunoMultiTM>, ZunoCoClass<T> and its interfaces (the
// principal one first) and declares its interface map:
//
//   class TFoo : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TFoo>, public TIFoo, public TIBar {
//    public:
//     ZUNO_BEGIN_MAP(TFoo)
//       ZUNO_INTERFACE_ENTRY(TIFoo)
//       ZUNO_INTERFACE_ENTRY(TIBar)
//     ZUNO_END_MAP()
//     ...
//   };
//
// A component library lists its classes and declares its module object and entry points once:
//
//   static _ClassData2 _ComponentData[] = {
//     ZUNO_CLASS_ENTRY(0x000C1001, "zuno.TFoo", TFoo),
//     ZUNO_CLASS_END()
//   };
//   ZUNO_COMPONENT_LIBRARY(_ComponentData)
//
// Component libraries are built with hidden visibility (tv_component_library) so that each keeps
// its own module object, class factories and id constants; only the entry points are exported.
// A library that uses the wrappers without being a component library says ZUNO_NO_MODULE().
#pragma once

#include <new>

#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"
#include "zuno/zuno.h"

class TTLModuleLock;

// The module object of the library the glue is compiled into (null where there is none: then the
// wrappers take and drop no library lock).
__attribute__((visibility("hidden"))) TTLModuleLock* ZunoModule();

// ------------------------------------------------------------------ object roots

class ZunoObjRootBase {
 public:
  ZuResult FinalConstruct() { return ZU_OK; }
  ZuResult FinalRelease() { return ZU_OK; }
  void SetVoid(void*) {}
  static ZuResult InnerQueryInterface(void* object, const ZUNO_INTMAP_ENTRY* map, uint32_t iid, void** out) {
    if (!map || map[0].func != ZUNO_SIMPLEMAPENTRY) return ZU_E_FAIL;
    return ZunoInnerQueryInterface(object, map, iid, out);
  }

  uint16_t m_count = 0;  // the reference count
};

struct ZunoMultiTM {
  static uint16_t Increment(uint16_t* count) { return zuInterlockedIncrement(count); }
  static uint16_t Decrement(uint16_t* count) { return zuInterlockedDecrement(count); }
};

template <class ThreadModel>
class ZunoObjRoot : public ZunoObjRootBase {
 public:
  // A count that reads negative as a signed 16-bit number starts again from 0.
  uint32_t InnerAddRef() {
    if (int16_t(m_count) < 0) m_count = 0;
    return ThreadModel::Increment(&m_count);
  }
  // A count of 0 is taken as 1, so a stray Release never wraps.
  uint32_t InnerRelease() {
    if (m_count == 0) m_count = 1;
    return ThreadModel::Decrement(&m_count);
  }
};

// ------------------------------------------------------------------ interface maps

// Distance from the start of a Derived to its Base part.
#define ZUNO_OFFSETOFCLASS(Base, Derived) \
  (reinterpret_cast<uintptr_t>(static_cast<Base*>(reinterpret_cast<Derived*>(0x1000))) - 0x1000)

#define ZUNO_BEGIN_MAP(Class)                                                        \
  typedef Class _ZunoMapClass;                                                       \
  ZuResult _InnerQueryInterface(uint32_t iid, void** out) {                          \
    return ZunoObjRootBase::InnerQueryInterface(this, _GetEntries(), iid, out);      \
  }                                                                                  \
  static const ZUNO_INTMAP_ENTRY* _GetEntries() {                                    \
    static const ZUNO_INTMAP_ENTRY s_entries[] = {
#define ZUNO_INTERFACE_ENTRY(I) \
  {zuTypeInfo<I>::GetIID(), ZUNO_OFFSETOFCLASS(I, _ZunoMapClass), ZUNO_SIMPLEMAPENTRY},
// The interface part of Base answers for the id of I (an interface Base derives from).
#define ZUNO_INTERFACE_ENTRY2(I, Base) \
  {zuTypeInfo<I>::GetIID(), ZUNO_OFFSETOFCLASS(Base, _ZunoMapClass), ZUNO_SIMPLEMAPENTRY},
#define ZUNO_INTERFACE_ENTRY_FUNC(I, data, func) \
  {zuTypeInfo<I>::GetIID(), uintptr_t(data), reinterpret_cast<uintptr_t>(static_cast<ZunoIntmapFunc>(func))},
#define ZUNO_INTERFACE_ENTRY_FUNC_BLIND(data, func) \
  {nullptr, uintptr_t(data), reinterpret_cast<uintptr_t>(static_cast<ZunoIntmapFunc>(func))},
#define ZUNO_END_MAP()  \
  { nullptr, 0, ZUNO_MAPEND } \
  }                     \
  ;                     \
  return s_entries;     \
  }

// ------------------------------------------------------------------ the module object

class TTLModuleNoLock {
 public:
  explicit TTLModuleNoLock(_ClassData2* classData) : m_classData(classData) {}

  ZuResult GetClassObject(uint32_t clsid, uint32_t iid, void** out) {
    for (_ClassData2* row = m_classData; row && row->clsid != 0; row++) {
      if (row->clsid != clsid) continue;
      if (!row->cachedFactory && row->factoryCreator)
        row->factoryCreator(reinterpret_cast<void*>(row->objectCreator), IID_TIUnknown, &row->cachedFactory);
      if (row->cachedFactory) return static_cast<TIUnknown*>(row->cachedFactory)->QueryInterface(iid, out);
    }
    static HYX_Logger* s_log = HYX_LogManager::GetLogger("ZUNO");
    if (s_log && s_log->GetLevel() < HYX_LOG_FATAL + 1)
      s_log->Log(HYX_LOG_FATAL, "zuno_obj_imp", 362, "%X -- Class not available.", clsid);
    return ZU_E_CLASSNOTAVAILABLE;
  }

 protected:
  _ClassData2* m_classData;
};

class TTLModuleLock : public TTLModuleNoLock {
 public:
  explicit TTLModuleLock(_ClassData2* classData) : TTLModuleNoLock(classData) {}
  // The library leaves the process: every row lets go of its class factory.
  ~TTLModuleLock() {
    for (_ClassData2* row = m_classData; row && row->clsid != 0; row++)
      if (row->cachedFactory) static_cast<TIUnknown*>(row->cachedFactory)->Release();
  }
  uint16_t Lock() { return zuInterlockedIncrement(&m_lockCount); }
  uint16_t Unlock() { return zuInterlockedDecrement(&m_lockCount); }
  ZuResult CanUnloadNow() const { return m_lockCount == 0 ? ZU_OK : ZU_E_FAIL; }
  uint16_t LockCount() const { return m_lockCount; }

 private:
  uint16_t m_lockCount = 0;
};

// ------------------------------------------------------------------ wrappers

// The most-derived type of an object. With kLibraryLock it holds one lock on its library while it
// lives: ZunoObj<T>, what class factories make. Without: ZunoObjNoLock<T>, for sub-modules a
// container makes by name and the strings SubStr makes.
template <class Base, bool kLibraryLock>
class ZunoObjImpl : public Base {
 public:
  explicit ZunoObjImpl(void* = nullptr) {
    if (TTLModuleLock* m = kLibraryLock ? ZunoModule() : nullptr) m->Lock();
  }
  ~ZunoObjImpl() override {
    this->m_count = 1;
    this->FinalRelease();
    if (TTLModuleLock* m = kLibraryLock ? ZunoModule() : nullptr) m->Unlock();
  }
  ZuResult QueryInterface(uint32_t iid, void** out) override { return this->_InnerQueryInterface(iid, out); }
  uint32_t AddRef() override { return this->InnerAddRef(); }
  uint32_t Release() override {
    uint32_t n = this->InnerRelease();
    if (n == 0) delete this;
    return n;
  }
};

template <class Base>
using ZunoObj = ZunoObjImpl<Base, true>;
template <class Base>
using ZunoObjNoLock = ZunoObjImpl<Base, false>;

template <class X>
class ZunoCreator {
 public:
  static ZuResult CreateInstance(void* arg, uint32_t iid, void** out) {
    X* p = new (std::nothrow) X(arg);
    if (!p) return ZU_E_OUTOFMEMORY;
    p->SetVoid(arg);
    p->InnerAddRef();
    ZuResult r = p->FinalConstruct();
    p->InnerRelease();
    if (r == ZU_OK) r = p->QueryInterface(iid, out);
    if (r != ZU_OK) delete p;
    return r;
  }
};

template <ZuResult hr>
class ZunoFailCreator {
 public:
  static ZuResult CreateInstance(void*, uint32_t, void**) { return hr; }
};

// No class supports aggregation: an outer object goes to F.
template <class C, class F>
class ZunoCreator2 {
 public:
  static ZuResult CreateInstance(void* outer, uint32_t iid, void** out) {
    return outer ? F::CreateInstance(outer, iid, out) : C::CreateInstance(nullptr, iid, out);
  }
};

class ZunoClassFactory : public TIClassFactory, public ZunoObjRoot<ZunoMultiTM> {
 public:
  ZUNO_BEGIN_MAP(ZunoClassFactory)
  ZUNO_INTERFACE_ENTRY(TIClassFactory)
  ZUNO_END_MAP()

  void SetVoid(void* creator) { m_creator = reinterpret_cast<ZunoCreatorFunc>(creator); }
  ZuResult CreateInstance(TIUnknown* outer, uint32_t iid, void** out) override {
    return m_creator ? m_creator(outer, iid, out) : ZU_E_FAIL;
  }
  ZuResult LockServer(uint8_t lock) override {
    if (TTLModuleLock* m = ZunoModule()) {
      if (lock) m->Lock();
      else m->Unlock();
    }
    return ZU_OK;
  }

 private:
  ZunoCreatorFunc m_creator = nullptr;
};

// The wrapper of a class factory. Its first reference belongs to the class list's row; while
// anybody else holds it (count 2 or more) it keeps one library lock.
template <class Base>
class ZunoObjCached : public Base {
 public:
  explicit ZunoObjCached(void* = nullptr) : m_mutex(1) {}
  ~ZunoObjCached() override {
    this->m_count = 1;
    this->FinalRelease();
  }
  ZuResult QueryInterface(uint32_t iid, void** out) override { return this->_InnerQueryInterface(iid, out); }
  uint32_t AddRef() override {
    m_mutex.Lock();
    uint32_t n = this->InnerAddRef();
    if (n == 2)
      if (TTLModuleLock* m = ZunoModule()) m->Lock();
    m_mutex.Unlock();
    return n;
  }
  uint32_t Release() override {
    m_mutex.Lock();
    uint32_t n = this->InnerRelease();
    m_mutex.Unlock();
    if (n == 0) {
      delete this;
    } else if (n == 1) {
      if (TTLModuleLock* m = ZunoModule()) m->Unlock();
    }
    return n;
  }

 private:
  HYX_Mutex m_mutex;
};

template <class T>
class ZunoCoClass {
 public:
  typedef ZunoCreator2<ZunoCreator<ZunoObj<T>>, ZunoFailCreator<ZU_E_NOAGGREGATION>> _CreatorClass;
  typedef ZunoCreator<ZunoObjCached<ZunoClassFactory>> _ClassFactoryCreatorClass;
};

#define ZUNO_CLASS_ENTRY(clsid, progId, Class)                                                  \
  {clsid, progId, &ZunoCreator<ZunoObjCached<ZunoClassFactory>>::CreateInstance,                \
   &Class::_CreatorClass::CreateInstance, nullptr}
#define ZUNO_CLASS_END() \
  { 0, nullptr, nullptr, nullptr, nullptr }

// The module object and the three entry points of a component library.
#define ZUNO_COMPONENT_LIBRARY(classData)                                                          \
  static TTLModuleLock s_ComponentModule(classData);                                               \
  TTLModuleLock* ZunoModule() { return &s_ComponentModule; }                                       \
  extern "C" ZUNO_EXPORT ZuResult CGetClassObject(uint32_t clsid, uint32_t iid, void** out) {      \
    return s_ComponentModule.GetClassObject(clsid, iid, out);                                      \
  }                                                                                                \
  extern "C" ZUNO_EXPORT ZuResult CCanUnloadNow(void) { return s_ComponentModule.CanUnloadNow(); } \
  extern "C" ZUNO_EXPORT ZuResult CGetClassData2(_ClassData2** out) {                              \
    if (!out) return ZU_E_POINTER;                                                                 \
    *out = classData;                                                                              \
    return ZU_OK;                                                                                  \
  }

// A library that uses the wrappers but is no component library.
#define ZUNO_NO_MODULE() \
  TTLModuleLock* ZunoModule() { return nullptr; }

// ------------------------------------------------------------------ smart pointers

template <class T>
class ZunoPtrBase {
 public:
  ZunoPtrBase() : p(nullptr) {}
  explicit ZunoPtrBase(T* ptr) : p(ptr) {
    if (p) p->AddRef();
  }
  ~ZunoPtrBase() {
    if (p) p->Release();
  }
  ZunoPtrBase(const ZunoPtrBase&) = delete;
  ZunoPtrBase& operator=(const ZunoPtrBase&) = delete;

  ZuResult CreateInstance(uint32_t clsid) {
    if (p) return ZU_E_FAIL;
    return zuCreateInstance(clsid, *zuTypeInfo<T>::GetIID(), reinterpret_cast<void**>(&p));
  }
  T* operator->() const { return p; }
  operator T*() const { return p; }
  bool operator!() const { return p == nullptr; }
  T** operator&() { return &p; }

  T* p;
};

template <class T>
class ZunoPtr : public ZunoPtrBase<T> {
 public:
  ZunoPtr() = default;
  explicit ZunoPtr(TIUnknown* unknown) {
    if (unknown) unknown->QueryInterface(*zuTypeInfo<T>::GetIID(), reinterpret_cast<void**>(&this->p));
  }
};

template <class T>
class ZunoAutoPtr {
 public:
  explicit ZunoAutoPtr(T* ptr = nullptr) : p(ptr) {}
  ~ZunoAutoPtr() { Release(); }
  ZunoAutoPtr(const ZunoAutoPtr&) = delete;
  ZunoAutoPtr& operator=(const ZunoAutoPtr&) = delete;
  T* Get() const { return p; }
  T* operator->() const { return p; }
  void Release() {
    if (p) p->Release();
    p = nullptr;
  }

 private:
  T* p;
};
