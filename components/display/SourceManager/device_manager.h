// The device manager, module "hyx.device": the device of an input channel (its channel table) and
// the registry that makes the devices as its sub-modules "hyx.device.<short name>".
#pragma once

#include "display/device.h"
#include "hyxrt/hyx_containers.h"
#include "zuno/zuno_obj_imp.h"

// One registration: a short name (at most 255 characters kept) and the class that makes it.
struct HyxModuleData {
  char name[256];
  uint32_t classId;
};

// Makes a new, activated object for a registered short name on every request; it keeps nothing
// but the registrations (one instance per name is the module service's doing).
class TModuleRegistry {
 public:
  explicit TModuleRegistry(TIModuleService* service) : m_pModuleService(service) {}
  virtual ~TModuleRegistry() {}

  // Appends a registration: ZU_OK, ZU_E_POINTER for a null name, ZU_E_OUTOFMEMORY.
  ZuResult AddModule(const char* name, int classId);
  // A new object of the registered class (exact, case-sensitive name), activated with the
  // service, for `iid`: ZU_OK with *out holding the caller's reference, or ZU_E_FAIL (no service,
  // no such name, the class can not be made, Activate failed, `iid` not answered).
  ZuResult GetModule(const char* name, uint32_t iid, void** out);

  TIModuleService* Service() const { return m_pModuleService; }
  const HYX_Array<HyxModuleData>& Registrations() const { return m_modules; }

 private:
  TIModuleService* m_pModuleService;
  HYX_Array<HyxModuleData> m_modules;
};

class TDeviceManager : public ZunoObjRoot<ZunoMultiTM>,
                       public ZunoCoClass<TDeviceManager>,
                       public TIDeviceManager,
                       public TIModule {
 public:
  ZUNO_BEGIN_MAP(TDeviceManager)
  ZUNO_INTERFACE_ENTRY(TIDeviceManager)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  ~TDeviceManager() override { delete m_pRegistry; }

  TIDevice* FindDeviceByChannel(uint32_t channel) override;
  ZuResult RegistDevice(uint32_t channel, const char* moduleName) override;

  // The first activation keeps its service and registers the seven devices; a later one changes
  // nothing.
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;  // not supported: ZU_E_FAIL
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override;

  const TModuleRegistry* Registry() const { return m_pRegistry; }

 private:
  TModuleRegistry* m_pRegistry = nullptr;
  TIModuleService* m_pModuleService = nullptr;
};
