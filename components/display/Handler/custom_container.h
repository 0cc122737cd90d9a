// The container "hyx.custom" (THYXCustom) of the custom sub-modules, and the chip-reset module
// "hyx.custom.chip" (TChip).
#pragma once

#include "display/custom.h"
#include "zuno/zuno_obj_imp.h"

// Makes each sub-module on the first request for its short name ("sourcechangehandler",
// "freerunlockhandler", "sharememhandler", "weaksignalhandler", "chip"), activates it with the
// container's module service and keeps it (one reference) until the container goes: one instance
// of each for the container's life. Sub-modules hold no lock on the library; the container does.
class THYXCustom : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<THYXCustom>, public TIModule {
 public:
  ZUNO_BEGIN_MAP(THYXCustom)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  static const unsigned kSubModules = 5;

  // Releases the sub-modules, the last made first.
  ~THYXCustom() override;

  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override { return ZU_OK; }
  // ZU_OK with *out holding a reference for the caller (also for IID_TIModule), or ZU_E_FAIL: an
  // unknown or null name, a sub-module that could not be made or activated (nothing is kept; the
  // next request tries again), an interface it does not answer.
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override;

  // A new sub-module of a short name with one reference, or null for a name not in the table.
  static TIModule* CreateSubModule(const char* name);

 private:
  TIModuleService* m_pModuleService = nullptr;
  TIModule* m_subModules[kSubModules] = {};  // by table row
  unsigned m_order[kSubModules] = {};        // rows in the order they were made
  unsigned m_made = 0;
};

// The video processor's reset sequences (kdSetPage, kdWriteBit, kdSleep with the display lock
// held: about 30 ms and one vertical sync for VEXOReset).
class TChip : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TChip>, public TIChip, public TIModule {
 public:
  ZUNO_BEGIN_MAP(TChip)
  ZUNO_INTERFACE_ENTRY(TIChip)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  ZuResult VEXOReset() override;
  ZuResult CLKReset() override;
  ZuResult PCLKReset(uint8_t holdPixelClock) override;

  ZuResult Activate(TIModuleService* service) override {
    m_pModuleService = service;
    return ZU_OK;
  }
  ZuResult DeActivate() override { return ZU_E_FAIL; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

 private:
  TIModuleService* m_pModuleService = nullptr;
};
