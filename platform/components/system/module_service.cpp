// The module service of the libSystem stand-in: components by module name (a top-level name made
// by its class and activated, a longer one asked of its prefix's container), one instance per
// name, named texts and values, and the test interface that places fakes under names.
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hyx_test.h"
#include "hyx_window.h"
#include "system_internal.h"
#include "zuno/zuno_obj_imp.h"

namespace hyxsys {

namespace {

struct NameRow {
  const char* name;
  uint32_t clsid;
};

// The top-level module names and the classes that serve them (ProgID and library in comments).
const NameRow kModuleNames[] = {
    {"hyx.messagemanager", CLSID_TMessageManager},  // zuno.TMessageManager, libSystem.so
    {"hyx.timeservice", CLSID_TTimerService},       // zuno.TTimerService, libSystem.so
    {"hyx.hxdhandler", 0x000C0002},                 // zuno.HXDHandler, libDisplay.so
    {"hyx.sourcemanager", 0x000C0001},              // zuno.TSourceManager, libDisplay.so
    {"hyx.device", 0x000C1006},                     // zuno.TDeviceManager (container), libDisplay.so
    {"hyx.custom", 0x000C000F},                     // zuno.THYXCustom (container), libDisplay.so
    {"hyx.image", 0x000C000B},                      // zuno.TImageController, libDisplay.so
    {"hyx.quality", 0x000C8015},                    // zuno.THYXQuality (container), libDisplay.so
    {"hyx.vbi", 0x000CA002},                        // zuno.THYXVBI (container), libDisplay.so
    {"hyx.audio", 0x000C000C},                      // zuno.TVEXOAudio, libDisplay.so
    {"hyx.cec", 0x000CB000},                        // zuno.TCEC, libremotelink.so
    {"hyx.window.wce", CLSID_TWCEWindow},           // zuno.TWCEWindow, Window.so
    {"hyx.window.windowmanager", CLSID_TWindowManager},  // zuno.TWindowManager, Window.so
    {"hyx.window.autophase", CLSID_TPCAutoPhase},        // zuno.TPCAutoPhase, Window.so
};

// Containers that keep their sub-modules themselves and lend them: a request for one of their
// names is handed on to the container's GetSubModule with the bare name, the caller's interface id
// and out pointer, and the service keeps nothing of it.
const char* const kLendingContainers[] = {"hyx.quality"};

// The bare sub-module name of a lending container's name, or null.
const char* LentName(const char* name, std::string* container) {
  for (const char* c : kLendingContainers) {
    const size_t n = strlen(c);
    if (strncmp(name, c, n) == 0 && name[n] == '.' && name[n + 1] != '\0') {
      *container = c;
      return name + n + 1;
    }
  }
  return nullptr;
}

uint32_t ClassOfName(const std::string& name) {
  for (const NameRow& row : kModuleNames)
    if (name == row.name) return row.clsid;
  return 0;
}

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("ModuleService");
  return s_log;
}

std::atomic<uint32_t> g_serials{0};

class TModuleService : public ZunoObjRoot<ZunoMultiTM>,
                       public ZunoCoClass<TModuleService>,
                       public TIModuleService,
                       public TIModuleServiceTest {
 public:
  ZUNO_BEGIN_MAP(TModuleService)
  ZUNO_INTERFACE_ENTRY(TIModuleService)
  ZUNO_INTERFACE_ENTRY(TIModuleServiceTest)
  ZUNO_END_MAP()

  TModuleService() : m_serial(++g_serials) {}

  // Every module this service made is deactivated (last made first, under the display lock),
  // then every held object is released in the same order.
  ~TModuleService() override {
    {
      DisplayLock lock;
      for (size_t i = m_held.size(); i-- > 0;) {
        if (m_held[i].placed) continue;
        TIModule* module = nullptr;
        if (ZU_SUCCEEDED(m_held[i].object->QueryInterface(IID_TIModule, reinterpret_cast<void**>(&module))) && module) {
          module->DeActivate();
          module->Release();
        }
      }
    }
    for (size_t i = m_held.size(); i-- > 0;) m_held[i].object->Release();
  }

  ZuResult GetModule(const char* name, uint32_t iid, void** out) override {
    if (!out) return ZU_E_POINTER;
    *out = nullptr;
    if (!name) return ZU_E_FAIL;
    DisplayLock lock;
    m_lookups[name]++;
    std::string container;
    if (const char* sub = LentName(name, &container)) {
      if (!Find(name) && !m_blocked.count(name)) return GetLent(container, sub, iid, out);
    }
    TIUnknown* object = Obtain(name, iid);
    if (!object) return ZU_E_FAIL;
    ZuResult r = object->QueryInterface(iid, out);
    if (ZU_FAILED(r) || !*out) {
      *out = nullptr;
      HYX_LOG(Log(), HYX_LOG_WARNING, "Module %s does not answer iid 0x%08X", name, iid);
      return ZU_FAILED(r) ? r : ZU_E_FAIL;
    }
    static_cast<TIUnknown*>(*out)->Release();  // lent: the service keeps its own reference
    return ZU_OK;
  }

  ZuResult SetStringValue(const char* name, const char* text) override {
    if (!name || !text) return ZU_E_FAIL;
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    m_strings[name] = text;
    return ZU_OK;
  }
  ZuResult GetStringValue(const char* name, const char** text) override {
    if (!name || !text) return ZU_E_FAIL;
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    auto it = m_strings.find(name);
    if (it == m_strings.end()) return ZU_E_FAIL;
    *text = it->second.c_str();
    return ZU_OK;
  }
  ZuResult SetDwordValue(const char* name, uint32_t value) override {
    if (!name) return ZU_E_FAIL;
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    m_dwords[name] = value;
    return ZU_OK;
  }
  ZuResult GetDwordValue(const char* name, uint32_t* value) override {
    if (!name || !value) return ZU_E_FAIL;
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    auto it = m_dwords.find(name);
    if (it == m_dwords.end()) return ZU_E_FAIL;
    *value = it->second;
    return ZU_OK;
  }
  uint32_t GetSerial() override { return m_serial; }

  ZuResult PlaceModule(const char* name, TIUnknown* object) override {
    if (!name) return ZU_E_FAIL;
    DisplayLock lock;
    for (size_t i = 0; i < m_held.size(); i++) {
      if (m_held[i].name != name) continue;
      TIUnknown* old = m_held[i].object;
      m_held.erase(m_held.begin() + long(i));
      old->Release();
      break;
    }
    if (object) {
      object->AddRef();
      m_held.push_back({name, object, true});
    }
    return ZU_OK;
  }
  ZuResult BlockModule(const char* name, uint8_t blocked) override {
    if (!name) return ZU_E_FAIL;
    DisplayLock lock;
    if (blocked) m_blocked.insert(name);
    else m_blocked.erase(name);
    return ZU_OK;
  }
  uint32_t GetLookupCount(const char* name) override {
    if (!name) return 0;
    DisplayLock lock;
    auto it = m_lookups.find(name);
    return it == m_lookups.end() ? 0 : it->second;
  }

 private:
  struct Held {
    std::string name;
    TIUnknown* object;  // one reference
    bool placed;        // put there by a test: neither activated nor deactivated here
  };

  TIUnknown* Find(const std::string& name) const {
    for (const Held& h : m_held)
      if (h.name == name) return h.object;
    return nullptr;
  }
  bool Known(const std::string& name) const { return ClassOfName(name) != 0 || Find(name) != nullptr; }

  // The object of a name: the kept one, a new top-level module or a container's sub-module.
  TIUnknown* Obtain(const std::string& name, uint32_t iid) {
    if (m_blocked.count(name)) return nullptr;
    if (TIUnknown* object = Find(name)) return object;
    if (m_activating.count(name)) {
      HYX_LOG(Log(), HYX_LOG_SEVERE, "Module %s is asked for while it is being made", name.c_str());
      return nullptr;
    }
    if (uint32_t clsid = ClassOfName(name)) return MakeTopLevel(name, clsid);
    for (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0; dot = name.rfind('.', dot - 1)) {
      const std::string prefix = name.substr(0, dot);
      if (Known(prefix)) return MakeSubModule(name, prefix, name.substr(dot + 1), iid);
    }
    HYX_LOG(Log(), HYX_LOG_SEVERE, "No module serves the name %s", name.c_str());
    return nullptr;
  }

  ZuResult GetLent(const std::string& containerName, const char* sub, uint32_t iid, void** out) {
    TIUnknown* container = Obtain(containerName, IID_TIModule);
    TIModule* module = nullptr;
    if (!container || ZU_FAILED(container->QueryInterface(IID_TIModule, reinterpret_cast<void**>(&module))) || !module)
      return ZU_E_FAIL;
    const ZuResult r = module->GetSubModule(sub, iid, out);
    module->Release();
    if (ZU_FAILED(r)) HYX_LOG(Log(), HYX_LOG_SEVERE, "%s has no sub-module %s: 0x%08X", containerName.c_str(), sub, unsigned(r));
    return r;
  }

  TIUnknown* MakeTopLevel(const std::string& name, uint32_t clsid) {
    TIModule* module = nullptr;
    ZuResult r = zuCreateInstance(clsid, IID_TIModule, reinterpret_cast<void**>(&module));
    if (ZU_FAILED(r) || !module) {
      HYX_LOG(Log(), HYX_LOG_SEVERE, "Can not create module %s (class 0x%08X): 0x%08X", name.c_str(), clsid, unsigned(r));
      return nullptr;
    }
    m_activating.insert(name);
    r = module->Activate(this);
    m_activating.erase(name);
    if (ZU_FAILED(r)) {
      HYX_LOG(Log(), HYX_LOG_SEVERE, "Activate of module %s failed: 0x%08X", name.c_str(), unsigned(r));
      module->Release();
      return nullptr;
    }
    m_held.push_back({name, module, false});
    return module;
  }

  TIUnknown* MakeSubModule(const std::string& name, const std::string& prefix, const std::string& sub, uint32_t iid) {
    TIUnknown* container = Obtain(prefix, IID_TIModule);
    TIModule* module = nullptr;
    if (!container || ZU_FAILED(container->QueryInterface(IID_TIModule, reinterpret_cast<void**>(&module))) || !module)
      return nullptr;
    void* object = nullptr;
    m_activating.insert(name);
    ZuResult r = module->GetSubModule(sub.c_str(), iid, &object);
    m_activating.erase(name);
    module->Release();
    if (ZU_FAILED(r) || !object) {
      HYX_LOG(Log(), HYX_LOG_SEVERE, "%s has no sub-module %s: 0x%08X", prefix.c_str(), sub.c_str(), unsigned(r));
      return nullptr;
    }
    m_held.push_back({name, static_cast<TIUnknown*>(object), false});
    return static_cast<TIUnknown*>(object);
  }

  const uint32_t m_serial;
  std::vector<Held> m_held;  // in the order the objects came
  std::set<std::string> m_activating;
  std::set<std::string> m_blocked;
  std::map<std::string, uint32_t> m_lookups;
  std::mutex m_valuesMutex;
  std::map<std::string, std::string> m_strings;
  std::map<std::string, uint32_t> m_dwords;
};

}  // namespace

ZuResult CreateModuleService(void* outer, uint32_t iid, void** out) {
  return TModuleService::_CreatorClass::CreateInstance(outer, iid, out);
}

}  // namespace hyxsys
