// THYXModuleHelper: module writes and reads through the attribute-database handler for plain
// functions.
#include "display/component_common.h"

// Gives static calls access to modules through one helper, created on demand, that holds the
// handler pointer. GetInstance must run first: before it, or after FreeInstance, writes and reads
// return 0.
THYXModuleHelper* THYXModuleHelper::s_pModuleHelper = nullptr;

THYXModuleHelper::THYXModuleHelper(TIModuleService* service) : m_pHXDHandler(nullptr) {
  TComponentCommon::GetUniqueModule(service, &m_pHXDHandler);
}

// The service matters only on the call that creates the helper; later calls ignore it.
THYXModuleHelper* THYXModuleHelper::GetInstance(TIModuleService* service) {
  if (!s_pModuleHelper) s_pModuleHelper = new THYXModuleHelper(service);
  return s_pModuleHelper;
}

void THYXModuleHelper::FreeInstance() {
  delete s_pModuleHelper;
  s_pModuleHelper = nullptr;
}

uint8_t THYXModuleHelper::WriteModule(uint32_t module, uint32_t state) {
  if (!s_pModuleHelper || !s_pModuleHelper->m_pHXDHandler) return 0;
  return s_pModuleHelper->m_pHXDHandler->WriteModule(module, state);
}

uint8_t THYXModuleHelper::ReadModule(uint32_t module, uint32_t state) {
  if (!s_pModuleHelper || !s_pModuleHelper->m_pHXDHandler) return 0;
  TIHXDModule* m = s_pModuleHelper->m_pHXDHandler->GetModule(module);
  // No buffer is passed, so the result tells whether the read succeeded, not what was read.
  return m && ZU_SUCCEEDED(m->ReadState(state, nullptr)) ? 1 : 0;
}
