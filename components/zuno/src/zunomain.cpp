// The component runtime: module table, class lookup, loading of component libraries, creation by
// CLSID and ProgID, registered class lists and the process's reference-count primitives.
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "builtin_classes.h"
#include "hyxrt/hyx_containers.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"
#include "zuno/zuno.h"

#ifndef TV_COMPONENT_DIR
#define TV_COMPONENT_DIR ""
#endif

namespace {

struct ZUNO_Module {
  uint32_t clsid;
  HYX_DynLib* library;
  HYX_String fileName;
  HYX_String progId;
  ZunoCanUnloadNowFunc canUnloadNow;
  ZunoGetClassObjectFunc getClassObject;
};

struct ModuleRow {
  uint32_t clsid;
  const char* progId;
  const char* fileName;
};

const ModuleRow kModuleTable[] = {
    {0x00090001, "zuno.THXDManager", "libSystem.so"},
    {0x00090007, "zuno.THXDRegTableFW", "libSystem.so"},
    {0x00090009, "zuno.THXDGammaFW", "libSystem.so"},
    {0x00090011, "zuno.THXDScalarFW", "libSystem.so"},
    {0x00090013, "zuno.THXDMemoryFW", "libSystem.so"},
    {0x00090015, "zuno.THXDAcrFW", "libSystem.so"},
    {0x00090017, "zuno.THXDEquTable", "libSystem.so"},
    {0x00090021, "zuno.THXDColorManagementFW", "libSystem.so"},
    {0x000C0000, "zuno.TMessageManager", "libSystem.so"},
    {0x000C0003, "zuno.TTimerService", "libSystem.so"},
    {0x000C0050, "zuno.TModuleService", "libSystem.so"},
    {0x0009101F, "zuno.THXDFeatureFW", "libSystem.so"},
    {0x00091021, "zuno.THXDFeatureGroupFW", "libSystem.so"},
    {0x00091022, "zuno.THXDFeatureFWMgr", "libSystem.so"},
    {0x00090023, "zuno.HSCB", "libSystem.so"},
    {0x0009000D, "zuno.DCI", "libSystem.so"},
    {0x000C000C, "zuno.TVEXOAudio", "libDisplay.so"},
    {0x000C1000, "zuno.Parvo", "libDisplay.so"},
    {0x000C1001, "zuno.THDMI", "libDisplay.so"},
    {0x000C1002, "zuno.THDScaler", "libDisplay.so"},
    {0x000C1003, "zuno.TPCScaler", "libDisplay.so"},
    {0x000C1004, "zuno.TVeltraPro", "libDisplay.so"},
    {0x000C1005, "zuno.TMUXMP", "libDisplay.so"},
    {0x000C1007, "zuno.TMUXPP", "libDisplay.so"},
    {0x000C8015, "zuno.THYXQuality", "libDisplay.so"},
    {0x000C0001, "zuno.TSourceManager", "libDisplay.so"},
    {0x000C0002, "zuno.HXDHandler", "libDisplay.so"},
    {0x000CA000, "zuno.TVBICC", "libDisplay.so"},
    {0x000CA001, "zuno.TVBIVPS", "libDisplay.so"},
    {0x000CA002, "zuno.THYXVBI", "libDisplay.so"},
    {0x000CA003, "zuno.TVBITTX", "libDisplay.so"},
    {0x000C7001, "zuno.TWSS", "libDisplay.so"},
    {0x000C1006, "zuno.TDeviceManager", "libDisplay.so"},
    {0x000C000B, "zuno.TImageController", "libDisplay.so"},
    {0x000C000F, "zuno.THYXCustom", "libDisplay.so"},
    {0x000CB000, "zuno.TCEC", "libremotelink.so"},
    {0x000C5001, "zuno.TPCAutoPhase", "Window.so"},
    {0x000C3000, "zuno.TWCEWindow", "Window.so"},
    {0x000C3001, "zuno.TCombinationWCEWindow", "Window.so"},
    {0x000C0106, "zuno.THYXWindow", "Window.so"},
    {0x000C0006, "zuno.TWindowManager", "Window.so"},
};

// The runtime's process-wide state. The global mutex is never destroyed: component libraries still
// in the process count references until their own static destruction.
struct Runtime {
  int32_t initCount = 0;
  HYX_Array<ZUNO_Module> modules;
  HYX_List<_ClassData2*> classLists;

  ~Runtime() {
    for (uint32_t i = 0; i < modules.Size(); i++) delete modules[i].library;
  }
};
Runtime g_rt;

HYX_Mutex& GlobalMutex() {
  static HYX_Mutex* m = new HYX_Mutex(1);
  return *m;
}

void ZunoLog(EHYXLogLevel level, uint32_t line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void ZunoLog(EHYXLogLevel level, uint32_t line, const char* format, ...) {
  static HYX_Logger* s_log = nullptr;
  if (!s_log) s_log = HYX_LogManager::GetLogger("ZUNO");
  if (!s_log || s_log->GetLevel() >= level + 1) return;
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  s_log->Log(level, "zunomain", line, "%s", text);
}

// ------------------------------------------------------------------ class lists

ZuResult SearchList(const _ClassData2* list, uint32_t clsid, uint32_t iid, void** out) {
  for (const _ClassData2* row = list; row && row->clsid != 0; row++)
    if (row->clsid == clsid && row->factoryCreator)
      return row->factoryCreator(reinterpret_cast<void*>(row->objectCreator), iid, out);
  return ZU_FALSE;
}

const _ClassData2* FindByProgId(const _ClassData2* list, const char* progId) {
  for (const _ClassData2* row = list; row && row->objectCreator; row++)
    if (row->progId && strcmp(row->progId, progId) == 0) return row;
  return nullptr;
}

const _ClassData2* FindByClsid(const _ClassData2* list, uint32_t clsid) {
  for (const _ClassData2* row = list; row && row->objectCreator; row++)
    if (row->clsid == clsid) return row;
  return nullptr;
}

ZUNO_Module* FindModule(uint32_t clsid) {
  for (uint32_t i = 0; i < g_rt.modules.Size(); i++)
    if (g_rt.modules[i].clsid == clsid) return &g_rt.modules[i];
  return nullptr;
}

// ------------------------------------------------------------------ loading component libraries

// A name the loader may use: a plain file name, no folder part, not "." or "..".
bool PlainFileName(const char* name) {
  if (!name || !*name || strchr(name, '/') || strlen(name) > 255) return false;
  return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

bool RegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The component folders: TV_COMPONENT_PATH (absolute folders, colon-separated) when it is set,
// else the build's component folder.
std::string FindInFolders(const char* fileName) {
  const char* env = getenv("TV_COMPONENT_PATH");
  std::string folders = env ? env : TV_COMPONENT_DIR;
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {
      std::string path = folder + "/" + fileName;
      if (RegularFile(path)) return path;
    }
    start = end + 1;
  }
  return "";
}

ZuResult LoadLibrary(const char* fileName, HYX_DynLib*& lib) {
  lib = nullptr;
  if (!PlainFileName(fileName)) return ZU_E_FAIL;
  std::string path = FindInFolders(fileName);
  return HYX_DynLib::Load(path.empty() ? fileName : path.c_str(), lib);
}

void Forget(ZUNO_Module& row, bool close) {
  if (close) row.library->Unload();
  delete row.library;
  row.library = nullptr;
  row.canUnloadNow = nullptr;
  row.getClassObject = nullptr;
}

// Resolves one entry point under its plain or its decorated name.
void* Resolve(HYX_DynLib* lib, const char* plain, const char* decorated) {
  void* symbol = nullptr;
  if (ZU_SUCCEEDED(lib->FindSymbol(plain, &symbol)) && symbol) return symbol;
  if (ZU_SUCCEEDED(lib->FindSymbol(decorated, &symbol)) && symbol) return symbol;
  return nullptr;
}

ZuResult EnsureLoaded(ZUNO_Module& row) {
  if (row.library) return ZU_OK;
  HYX_DynLib* lib = nullptr;
  if (ZU_FAILED(LoadLibrary(row.fileName.C_str(), lib)) || !lib) {
    ZunoLog(HYX_LOG_FATAL, 200, "%s can't be loaded.", row.fileName.C_str());
    return ZU_E_CLASSNOTREG;
  }
  row.library = lib;
  void* canUnload = Resolve(lib, "CCanUnloadNow", "_CCanUnloadNow@0");
  if (!canUnload) {
    ZunoLog(HYX_LOG_FATAL, 213, "CCanUnloadNow or _CCanUnloadNow@0 can't found.");
    Forget(row, true);
    return ZU_E_CLASSNOTREG;
  }
  row.canUnloadNow = reinterpret_cast<ZunoCanUnloadNowFunc>(canUnload);
  void* getClassObject = Resolve(lib, "CGetClassObject", "_CGetClassObject@12");
  if (!getClassObject) {
    ZunoLog(HYX_LOG_FATAL, 225, "CGetClassObject or _CGetClassObject@12 can't found.");
    Forget(row, true);
    return ZU_E_CLASSNOTREG;
  }
  row.getClassObject = reinterpret_cast<ZunoGetClassObjectFunc>(getClassObject);
  return ZU_OK;
}

// Lets go of the loaded libraries: all of them (shutdown), or those whose CCanUnloadNow allows it,
// which are also closed. At shutdown objects of a library may still live, so it stays in memory.
void ReleaseLibraries(bool unconditional) {
  for (uint32_t i = 0; i < g_rt.modules.Size(); i++) {
    ZUNO_Module& row = g_rt.modules[i];
    if (!row.library) continue;
    ZuResult r = row.canUnloadNow ? row.canUnloadNow() : ZU_OK;
    if (unconditional) Forget(row, false);
    else if (ZU_SUCCEEDED(r)) Forget(row, true);
  }
}

}  // namespace

// ------------------------------------------------------------------ exported operations

int32_t zuInitialize(void*) {
  if (++g_rt.initCount >= 2) return 0;
  for (const ModuleRow& r : kModuleTable) {
    ZUNO_Module row;
    row.clsid = r.clsid;
    row.library = nullptr;
    row.fileName = r.fileName;
    row.progId = r.progId;
    row.canUnloadNow = nullptr;
    row.getClassObject = nullptr;
    g_rt.modules.Add(row);
  }
  return 1;
}

int32_t zuUninitialize(void) {
  if (--g_rt.initCount != 0) return g_rt.initCount;
  ReleaseLibraries(true);
  g_rt.modules.Clear();
  return 0;
}

ZuResult zuGetClassObject(uint32_t clsid, uint32_t iid, void** out) {
  if ((clsid >> 16) == 0x0001) {
    ZuResult r = SearchList(zuno::BuiltinClasses(), clsid, iid, out);
    if (r != ZU_FALSE) return r;
  }
  for (auto it = g_rt.classLists.Begin(); it; ++it) {
    ZuResult r = SearchList(*it, clsid, iid, out);
    if (r != ZU_FALSE) return r;
  }
  ZUNO_Module* row = FindModule(clsid);
  if (!row) {
    ZunoLog(HYX_LOG_FATAL, 191, "Can not create local zuno object clsid:0x%08X\n", clsid);
    return ZU_E_FAIL;
  }
  ZuResult r = EnsureLoaded(*row);
  if (ZU_FAILED(r)) return r;
  return row->getClassObject(clsid, iid, out);
}

ZuResult zuCreateInstance(uint32_t clsid, uint32_t iid, void** out) {
  if (!out) return ZU_E_POINTER;
  *out = nullptr;
  TIClassFactory* factory = nullptr;
  ZuResult r = zuGetClassObject(clsid, IID_TIClassFactory, reinterpret_cast<void**>(&factory));
  if (ZU_FAILED(r)) return r;
  if (!factory) return ZU_E_FAIL;
  r = factory->CreateInstance(nullptr, iid, out);
  factory->Release();
  return r;
}

ZuResult zuCreateInstanceByProgID(const char* progId, uint32_t iid, void** out) {
  uint32_t clsid = 0;
  if (ZU_FAILED(zuClsIDFromProgID(&clsid, progId))) {
    ZunoLog(HYX_LOG_SEVERE, 401, "Can not find progID:%s.", progId ? progId : "");
    return ZU_E_FAIL;
  }
  return zuCreateInstance(clsid, iid, out);
}

ZuResult zuClsIDFromProgID(uint32_t* clsid, const char* progId) {
  if (!clsid) return ZU_E_POINTER;
  if (progId) {
    const _ClassData2* row = FindByProgId(zuno::BuiltinClasses(), progId);
    for (auto it = g_rt.classLists.Begin(); !row && it; ++it) row = FindByProgId(*it, progId);
    if (row) {
      *clsid = row->clsid;
      return ZU_OK;
    }
    for (uint32_t i = 0; i < g_rt.modules.Size(); i++) {
      if (g_rt.modules[i].progId.Compare(progId) == 0) {
        *clsid = g_rt.modules[i].clsid;
        return ZU_OK;
      }
    }
  }
  ZunoLog(HYX_LOG_SEVERE, 383, "Can not get CLSID by ProgID(%s) ", progId ? progId : "");
  return ZU_E_FAIL;
}

ZuResult zuProgIDFromClsID(const char** progId, uint32_t clsid) {
  if (!progId) return ZU_E_POINTER;
  const _ClassData2* row = (clsid >> 16) == 0x0001 ? FindByClsid(zuno::BuiltinClasses(), clsid) : nullptr;
  for (auto it = g_rt.classLists.Begin(); !row && it; ++it) row = FindByClsid(*it, clsid);
  if (row) {
    *progId = row->progId;
    return ZU_OK;
  }
  if (ZUNO_Module* module = FindModule(clsid)) {
    *progId = module->progId.C_str();
    return ZU_OK;
  }
  ZunoLog(HYX_LOG_SEVERE, 340, "Can not get ProgID of CLSID(0x%08x)", clsid);
  return ZU_E_FAIL;
}

ZuResult zuRegisterClasses(uint8_t add, _ClassData2* classList) {
  if (!classList) return ZU_E_FAIL;
  for (auto it = g_rt.classLists.Begin(); it; ++it) {
    if (*it != classList) continue;
    ZunoLog(HYX_LOG_FATAL, 255, "ClassData2 %x was registered.\n", unsigned(reinterpret_cast<uintptr_t>(classList)));
    if (add) return ZU_E_FAIL;
    g_rt.classLists.Erase(it);
    return ZU_OK;
  }
  if (!add) return ZU_E_FAIL;
  return g_rt.classLists.Add(classList);
}

void zuFreeUnusedLibraries(void) { ReleaseLibraries(false); }

void* zuTaskMemAlloc(uint32_t size) { return malloc(size); }
void* zuTaskMemRealloc(void* block, uint32_t size) { return realloc(block, size); }
void zuTaskMemFree(void* block) { free(block); }

namespace {

// Every reference and lock count of the process changes under the one global mutex.
uint16_t Step(uint16_t* count, int by) {
  if (!count) return 0;
  GlobalMutex().Lock();
  uint16_t v = uint16_t(*count + by);
  *count = v;
  GlobalMutex().Unlock();
  return v;
}

}  // namespace

uint16_t zuInterlockedIncrement(uint16_t* count) { return Step(count, 1); }
uint16_t zuInterlockedDecrement(uint16_t* count) { return Step(count, -1); }

int32_t zuGetModuleFileName(void*, char* buffer, uint32_t size) {
  if (buffer && size > 0) buffer[0] = '\0';
  return 0;
}

ZuResult ZunoInnerQueryInterface(void* object, const ZUNO_INTMAP_ENTRY* map, uint32_t iid, void** out) {
  if (!object || !map || map[0].func != ZUNO_SIMPLEMAPENTRY) return ZU_E_FAIL;
  if (!out) return ZU_E_POINTER;
  *out = nullptr;
  auto take = [&](uintptr_t offset) {
    auto* unknown = reinterpret_cast<TIUnknown*>(static_cast<uint8_t*>(object) + offset);
    unknown->AddRef();
    *out = unknown;
    return ZU_OK;
  };
  if (IsEqualUnknown(iid)) return take(map[0].data);
  for (const ZUNO_INTMAP_ENTRY* e = map; e->func != ZUNO_MAPEND; e++) {
    if (e->iid && *e->iid != iid) continue;
    if (e->func == ZUNO_SIMPLEMAPENTRY) {
      if (!e->iid) return ZU_E_FAIL;
      return take(e->data);
    }
    ZuResult r = reinterpret_cast<ZunoIntmapFunc>(e->func)(object, iid, out, e->data);
    if (r == ZU_OK) return r;
    *out = nullptr;
    if (e->iid && ZU_FAILED(r)) return r;
  }
  return ZU_E_NOINTERFACE;
}
