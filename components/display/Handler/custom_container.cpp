// The custom container: its sub-modules made by name and kept.
#include "custom_container.h"

#include <string.h>

#include "free_run_lock_handler.h"
#include "share_mem_handler.h"
#include "source_change_handler.h"
#include "weak_signal_handler.h"

namespace {

// The table's rows, searched in this order.
const char* const kNames[THYXCustom::kSubModules] = {
    "sourcechangehandler", "freerunlockhandler", "sharememhandler", "weaksignalhandler", "chip",
};

// The reference obtained from CreateInstance passes to the caller, who must release it. A failed
// creation gives null.
template <class T>
TIModule* Make() {
  TIModule* module = nullptr;
  if (ZU_FAILED(ZunoCreator<ZunoObjNoLock<T>>::CreateInstance(nullptr, IID_TIModule, reinterpret_cast<void**>(&module))))
    return nullptr;
  return module;
}

}  // namespace

THYXCustom::~THYXCustom() {
  // The index is tested before it is decremented, so the unsigned counter ends cleanly at zero:
  // with three modules made it visits 2, 1, 0, and with none it does not run.
  for (unsigned i = m_made; i-- > 0;) {
    TIModule*& module = m_subModules[m_order[i]];
    if (module) module->Release();
    module = nullptr;
  }
}

// Only stores the service. Sub-modules receive it when first requested, so this call has to come
// before GetSubModule.
ZuResult THYXCustom::Activate(TIModuleService* service) {
  m_pModuleService = service;
  return ZU_OK;
}

// Neither activates nor keeps the module; GetSubModule does both.
TIModule* THYXCustom::CreateSubModule(const char* name) {
  if (!name) return nullptr;
  if (strcmp(name, "sourcechangehandler") == 0) return Make<TSourceChangeHandler>();
  if (strcmp(name, "freerunlockhandler") == 0) return Make<TFreeRunLockHandler>();
  if (strcmp(name, "weaksignalhandler") == 0) return Make<TWeakSignalHandler>();
  if (strcmp(name, "sharememhandler") == 0) return Make<TShareMemHandler>();
  if (strcmp(name, "chip") == 0) return Make<TChip>();
  return nullptr;
}

ZuResult THYXCustom::GetSubModule(const char* name, uint32_t iid, void** out) {
  if (!out) return ZU_E_FAIL;
  *out = nullptr;
  // kSubModules stands for "not found". A null name ends the search at once and leaves this value
  // in place.
  unsigned row = kSubModules;
  for (unsigned i = 0; name && i < kSubModules; i++) {
    if (strcmp(name, kNames[i]) != 0) continue;
    row = i;
    break;
  }
  if (row == kSubModules) return ZU_E_FAIL;
  if (!m_subModules[row]) {
    TIModule* module = CreateSubModule(name);
    if (!module) return ZU_E_FAIL;
    // Activation comes before the module is stored, so a half-started module never lands in the
    // table.
    if (ZU_FAILED(module->Activate(m_pModuleService))) {
      module->Release();
      return ZU_E_FAIL;
    }
    m_subModules[row] = module;
    // Each row is entered here once at most, because a filled slot skips this block; m_order
    // therefore cannot overflow.
    m_order[m_made++] = row;
  }
  void* answer = nullptr;
  // The query gives the caller its own reference, while the one in the table stays with the
  // container.
  if (ZU_FAILED(m_subModules[row]->QueryInterface(iid, &answer)) || !answer) return ZU_E_FAIL;
  *out = answer;
  return ZU_OK;
}
