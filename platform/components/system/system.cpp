// Stand-in for the outside component library libSystem: the module service with its named
// settings. It serves no module yet (GetModule fails for every name); the display components
// register theirs as they arrive.
#include <map>
#include <string>

#include "hyx_system.h"
#include "zuno/zuno_obj_imp.h"

namespace {

class TModuleService : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TModuleService>, public TIModuleService {
 public:
  ZUNO_BEGIN_MAP(TModuleService)
  ZUNO_INTERFACE_ENTRY(TIModuleService)
  ZUNO_END_MAP()

  ZuResult GetModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }
  ZuResult SetStringValue(const char* name, const char* text) override {
    if (!name || !text) return ZU_E_FAIL;
    strings_[name] = text;
    return ZU_OK;
  }
  ZuResult GetStringValue(const char* name, const char** text) override {
    auto it = name ? strings_.find(name) : strings_.end();
    if (it == strings_.end() || !text) return ZU_E_FAIL;
    *text = it->second.c_str();
    return ZU_OK;
  }
  ZuResult SetDwordValue(const char* name, uint32_t value) override {
    if (!name) return ZU_E_FAIL;
    dwords_[name] = value;
    return ZU_OK;
  }
  ZuResult GetDwordValue(const char* name, uint32_t* value) override {
    auto it = name ? dwords_.find(name) : dwords_.end();
    if (it == dwords_.end() || !value) return ZU_E_FAIL;
    *value = it->second;
    return ZU_OK;
  }

 private:
  std::map<std::string, std::string> strings_;
  std::map<std::string, uint32_t> dwords_;
};

_ClassData2 _ComponentData[] = {
    ZUNO_CLASS_ENTRY(CLSID_TModuleService, "zuno.TModuleService", TModuleService),
    ZUNO_CLASS_END(),
};

}  // namespace

ZUNO_COMPONENT_LIBRARY(_ComponentData)
