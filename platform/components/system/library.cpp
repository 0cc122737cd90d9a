// The class table and entry points of the libSystem stand-in.
#include "system_internal.h"
#include "zuno/zuno_obj_imp.h"

namespace {

// Each row pairs a class id and program id with a common class-factory creator and the class's own
// creator, and the library macro receives the resulting table.
#define SYSTEM_ROW(clsid, progId, creator) \
  {clsid, progId, &ZunoCreator<ZunoObjCached<ZunoClassFactory>>::CreateInstance, &creator, nullptr}

// New rows go before ZUNO_CLASS_END, which closes the table.
_ClassData2 _ComponentData[] = {
    SYSTEM_ROW(CLSID_THXDManager, "zuno.THXDManager", hyxsys::CreateHXDManager),
    SYSTEM_ROW(CLSID_TMessageManager, "zuno.TMessageManager", hyxsys::CreateMessageManager),
    SYSTEM_ROW(CLSID_TTimerService, "zuno.TTimerService", hyxsys::CreateTimerService),
    SYSTEM_ROW(CLSID_TModuleService, "zuno.TModuleService", hyxsys::CreateModuleService),
    ZUNO_CLASS_END(),
};

}  // namespace

ZUNO_COMPONENT_LIBRARY(_ComponentData)
