// Stand-in for the outside component library Window: the window manager as a module without
// sub-modules. The window components grow here with the display components that call them.
#include "zuno/zuno_obj_imp.h"

namespace {

class TWindowManager : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TWindowManager>, public TIModule {
 public:
  ZUNO_BEGIN_MAP(TWindowManager)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  ZuResult Activate(TIModuleService*) override { return ZU_OK; }
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }
};

_ClassData2 _ComponentData[] = {
    ZUNO_CLASS_ENTRY(0x000C0006, "zuno.TWindowManager", TWindowManager),
    ZUNO_CLASS_END(),
};

}  // namespace

ZUNO_COMPONENT_LIBRARY(_ComponentData)
