// A component library built for the runtime's tests. TESTCOMP_CLSID is the class it serves;
// without TESTCOMP_NO_GET_CLASS_OBJECT it exports the three entry points, with it only
// CCanUnloadNow. Every load and unload appends a line to $TV_ROOT/component-loads.txt.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "test_probe.h"
#include "zuno/zuno_obj_imp.h"

namespace {

void Record(const char* what) {
  const char* root = getenv("TV_ROOT");
  if (!root) return;
  std::string path = std::string(root) + "/component-loads.txt";
  if (FILE* f = fopen(path.c_str(), "a")) {
    fprintf(f, "%s %s\n", what, TESTCOMP_NAME);
    fclose(f);
  }
}

struct LoadRecorder {
  LoadRecorder() { Record("load"); }
  ~LoadRecorder() { Record("unload"); }
} g_recorder;

class TTestComponent : public ZunoObjRoot<ZunoMultiTM>,
                       public ZunoCoClass<TTestComponent>,
                       public TIModule,
                       public ITestProbe {
 public:
  ZUNO_BEGIN_MAP(TTestComponent)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(ITestProbe)
  ZUNO_END_MAP()

  ZuResult Activate(TIModuleService*) override { return ZU_OK; }
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void**) override { return ZU_E_FAIL; }
  uint32_t Ping() override { return TESTCOMP_CLSID; }
};

_ClassData2 _ComponentData[] = {
    ZUNO_CLASS_ENTRY(TESTCOMP_CLSID, "zuno.TTestComponent", TTestComponent),
    ZUNO_CLASS_END(),
};

}  // namespace

#ifndef TESTCOMP_NO_GET_CLASS_OBJECT
ZUNO_COMPONENT_LIBRARY(_ComponentData)
#else
static TTLModuleLock s_ComponentModule(_ComponentData);
TTLModuleLock* ZunoModule() { return &s_ComponentModule; }
extern "C" ZUNO_EXPORT ZuResult CCanUnloadNow(void) { return s_ComponentModule.CanUnloadNow(); }
#endif
