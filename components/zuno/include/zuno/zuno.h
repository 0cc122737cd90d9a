// The component contract of the display side and the exported operations of the component
// runtime libzuno.
//
// Components are objects reached only through interfaces, named by 32-bit class ids (CLSID) and
// interface ids (IID), created through class factories and kept alive by reference counts. An
// interface received through an output argument carries one reference that its receiver releases;
// an interface passed in is lent.
//
// A component library exports CGetClassObject, CCanUnloadNow and CGetClassData2 (see
// zuno_obj_imp.h, ZUNO_COMPONENT_LIBRARY). The runtime loads it by file name when an object of one
// of its classes is first created. On the PC the file is looked for in the folders of the
// environment variable TV_COMPONENT_PATH (colon-separated, absolute folders) when it is set, else
// in the build's component folder; a file found in none is handed to the system's loader by its
// plain name (its search path decides). Only plain file names are loaded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hyxrt/hyx_result.h"

#define ZUNO_EXPORT __attribute__((visibility("default")))

// Ids of the framework.
#define IID_TIUnknown 0x00010000u
#define IID_TIClassFactory 0x00010001u
#define IID_TIModule 0x00000002u

// Declares the interface's static GetIID: a pointer to its id, a constant stored once per library.
#define ZUNO_DECLARE_IID(value)          \
  static const uint32_t* GetIID() {      \
    static const uint32_t s_iid = value; \
    return &s_iid;                       \
  }

// Every interface begins with its virtual destructor (complete and deleting), then the operations
// of its base, then its own, in this order: outside component libraries are called through it.
struct TIUnknown {
  virtual ~TIUnknown() {}
  virtual ZuResult QueryInterface(uint32_t iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  ZUNO_DECLARE_IID(IID_TIUnknown)
};

struct TIClassFactory : TIUnknown {
  virtual ZuResult CreateInstance(TIUnknown* outer, uint32_t iid, void** out) = 0;
  virtual ZuResult LockServer(uint8_t lock) = 0;
  ZUNO_DECLARE_IID(IID_TIClassFactory)
};

struct TIModuleService;

struct TIModule : TIUnknown {
  virtual ZuResult Activate(TIModuleService* service) = 0;
  virtual ZuResult DeActivate() = 0;
  virtual ZuResult GetSubModule(const char* name, uint32_t iid, void** out) = 0;
  ZUNO_DECLARE_IID(IID_TIModule)
};

template <class T>
struct zuTypeInfo {
  static const uint32_t* GetIID() { return T::GetIID(); }
};

inline bool IsEqualUnknown(uint32_t iid) { return iid == *zuTypeInfo<TIUnknown>::GetIID(); }

// ------------------------------------------------------------------ interface maps and class lists

// A function entry answers a request itself: (object, requested iid, out, the entry's data).
typedef ZuResult (*ZunoIntmapFunc)(void* object, uint32_t iid, void** out, uintptr_t data);

#define ZUNO_MAPEND ((uintptr_t)0)
#define ZUNO_SIMPLEMAPENTRY ((uintptr_t)1)

// One entry of a class's interface map. `iid`: the interface's id constant (null: tried for every
// id); `data`: for a simple entry the distance from the object's start to the interface, for a
// function entry a value handed to the function; `func`: 1 simple, 0 end of map, else a
// ZunoIntmapFunc. The first entry must be simple: it also stands for the object's identity.
struct ZUNO_INTMAP_ENTRY {
  const uint32_t* iid;
  uintptr_t data;
  uintptr_t func;
};

// A creator: (argument, iid, out).
typedef ZuResult (*ZunoCreatorFunc)(void* arg, uint32_t iid, void** out);

// One row of a class list; a row with clsid 0 ends the list.
struct _ClassData2 {
  uint32_t clsid;
  const char* progId;
  ZunoCreatorFunc factoryCreator;  // argument: the row's objectCreator
  ZunoCreatorFunc objectCreator;   // argument: the outer object
  void* cachedFactory;             // the library's class factory of this row, null until first use
};

// The entry points of a component library.
typedef ZuResult (*ZunoGetClassObjectFunc)(uint32_t clsid, uint32_t iid, void** out);
typedef ZuResult (*ZunoCanUnloadNowFunc)(void);
typedef ZuResult (*ZunoGetClassData2Func)(_ClassData2** out);

// ------------------------------------------------------------------ the runtime

extern "C" {

// 1 when this call registered the module table, 0 when the runtime was already initialised.
ZUNO_EXPORT int32_t zuInitialize(void* reserved);
// The initialisation count left; at 0 every loaded component library is let go and the module
// table emptied.
ZUNO_EXPORT int32_t zuUninitialize(void);
ZUNO_EXPORT ZuResult zuGetClassObject(uint32_t clsid, uint32_t iid, void** out);
ZUNO_EXPORT ZuResult zuCreateInstance(uint32_t clsid, uint32_t iid, void** out);
ZUNO_EXPORT ZuResult zuCreateInstanceByProgID(const char* progId, uint32_t iid, void** out);
ZUNO_EXPORT ZuResult zuClsIDFromProgID(uint32_t* clsid, const char* progId);
// The text belongs to the runtime (or to the class list that holds it).
ZUNO_EXPORT ZuResult zuProgIDFromClsID(const char** progId, uint32_t clsid);
ZUNO_EXPORT ZuResult zuRegisterClasses(uint8_t add, _ClassData2* classList);
// Closes the component libraries whose CCanUnloadNow reports that they can be unloaded.
ZUNO_EXPORT void zuFreeUnusedLibraries(void);
ZUNO_EXPORT void* zuTaskMemAlloc(uint32_t size);
ZUNO_EXPORT void* zuTaskMemRealloc(void* block, uint32_t size);
ZUNO_EXPORT void zuTaskMemFree(void* block);
ZUNO_EXPORT uint16_t zuInterlockedIncrement(uint16_t* count);
ZUNO_EXPORT uint16_t zuInterlockedDecrement(uint16_t* count);
ZUNO_EXPORT int32_t zuGetModuleFileName(void* module, char* buffer, uint32_t size);
ZUNO_EXPORT ZuResult ZunoInnerQueryInterface(void* object, const ZUNO_INTMAP_ENTRY* map, uint32_t iid, void** out);

}  // extern "C"
