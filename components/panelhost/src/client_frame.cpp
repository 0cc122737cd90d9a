// The frame of the display entries: loggers, the module lookup, default attributes, the UMAC
// agent and the entries that only trace.
#include "client.h"

namespace panelhost {

// While this is null every LookUp fails with a FATAL record. VexoClientFinal nulls it before
// releasing the service, so a lookup made during that release finds nothing.
TIModuleService* g_moduleService = nullptr;

HYX_Logger* DisplayLog() {
  // The static is initialised once, so a null logger is kept too and Passes then drops each
  // record.
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("DisplayAPI");
  return s_log;
}

HYX_Logger* AudioLog() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("AudioDrv");
  return s_log;
}

void* LookUp(const char* name, uint32_t iid, const char* failText) {
  void* module = nullptr;
  // The order matters: the null service is tested before the call, and the last test catches a
  // call that succeeds but leaves no pointer. Callers therefore need only a null check.
  if (!g_moduleService || ZU_FAILED(g_moduleService->GetModule(name, iid, &module)) || !module) {
    // The text goes through "%s", so a percent sign in it is not taken as a format.
    if (failText) CLIENT_LOG(HYX_LOG_FATAL, "%s", failText);
    else CLIENT_LOG(HYX_LOG_FATAL, "GetModule %s failed", name);
    return nullptr;
  }
  return module;
}

void LogException(const char* entry) {
  HYX_Logger* log = DisplayLog();
  if (Passes(log, HYX_LOG_FATAL)) log->Log(HYX_LOG_FATAL, "Client", __LINE__, "%s: a component failed with an exception", entry);
  // A component call that ended on an exception inside a lock guard has released it on the way
  // out; nothing else is held here.
}

}  // namespace panelhost

// No reference is added for the caller, so the pointer must not be kept past VexoClientFinal.
TIModuleService* GetModuleService(void) { return panelhost::g_moduleService; }

int32_t VexoGetDefaultAttr(uint16_t attribute, uint32_t* value) {
  CLIENT_TRY
  TIHXDHandler* handler = LookUp<TIHXDHandler>("hyx.hxdhandler");
  // A missing handler gives 0, the same result as an exception, and leaves *value untouched.
  return handler ? handler->GetDefaultAttr(attribute, value) : 0;
  CLIENT_CATCH_RETURN("VexoGetDefaultAttr", 0)
}

int32_t VexoSetDefaultAttr(uint16_t attribute, uint32_t value) {
  CLIENT_TRY
  TIHXDHandler* handler = LookUp<TIHXDHandler>("hyx.hxdhandler");
  return handler ? handler->SetDefaultAttr(attribute, value) : 0;
  CLIENT_CATCH_RETURN("VexoSetDefaultAttr", 0)
}

void VexoUMACAgentInitial(void) {
  CLIENT_TRY
  CVEXOInOut trace("VexoUMACAgentInitial");
  uint32_t agent = 0;
  // Without a service the number stays 0, but the lookup below then fails too, so that 0 never
  // reaches the handler.
  if (panelhost::g_moduleService) panelhost::g_moduleService->GetDwordValue("dwUMACAgent", &agent);
  TIHXDHandler* handler = LookUp<TIHXDHandler>("hyx.hxdhandler");
  if (!handler) return;
  // Taken after the lookup, so the early return never touches the lock. Being declared after the
  // trace, it is released before the OUT record.
  TVexoSemAutoLock lock;
  handler->WriteModule(agent, 0);
  if (TIHXDModule* module = handler->GetModule(agent)) module->SetModuleState(0);
  else CLIENT_LOG(HYX_LOG_SEVERE, "No module %lu for the UMAC agent", static_cast<unsigned long>(agent));
  CLIENT_CATCH("VexoUMACAgentInitial")
}

// ------------------------------------------------------------------ entries that only trace

void kdSetHDMIHotPlugHandler(TVexoHotPlugHandler) { CVEXOInOut trace("kdSetHDMIHotPlugHandler"); }
void VexoSetTTWindow(uint8_t) { CVEXOInOut trace("VexoSetTTWindow"); }
void VexoSetDVMode(int, uint32_t) { CVEXOInOut trace("VexoSetDVMode"); }
void VexoSetDVVM(int, uint32_t) { CVEXOInOut trace("VexoSetDVVM"); }
void VexoSetWhiteBalance(int, uint32_t) { CVEXOInOut trace("VexoSetWhiteBalance"); }
void VexoSetScart2Out(int, uint32_t) { CVEXOInOut trace("VexoSetScart2Out"); }
// The 0 is a constant, not a reading; the argument is ignored.
uint32_t VexoGetCVBSNoise(int) {
  CVEXOInOut trace("VexoGetCVBSNoise");
  return 0;
}
void VexoSetAFDMode(int, uint32_t) { CVEXOInOut trace("VexoSetAFDMode"); }
void VexoConfigFunction(int, uint32_t, uint32_t) { CVEXOInOut trace("VexoConfigFunction"); }
void VexoSetBlackLevel(int, uint32_t) { CVEXOInOut trace("VexoSetBlackLevel"); }
void VexoAutoCalibration(int, uint32_t) { CVEXOInOut trace("VexoAutoCalibration"); }
void VexoAutoTuneWhiteBalance(int, uint32_t) { CVEXOInOut trace("VexoAutoTuneWhiteBalance"); }
void VexoSetVGAClock(int, uint32_t) { CVEXOInOut trace("VexoSetVGAClock"); }
uint32_t VexoGetVGAClock(int) {
  CVEXOInOut trace("VexoGetVGAClock");
  return 0;
}
void VexoSetVGAPhase(int, uint32_t) { CVEXOInOut trace("VexoSetVGAPhase"); }
uint32_t VexoGetVGAPhase(int) {
  CVEXOInOut trace("VexoGetVGAPhase");
  return 0;
}
void SetDVSetManualAPL(int, uint32_t, uint32_t) { CVEXOInOut trace("SetDVSetManualAPL"); }
// Despite the Get in its name, it hands nothing back: no result and no output pointer.
void VexoGetWindowLocation(int, uint32_t) { CVEXOInOut trace("VexoGetWindowLocation"); }
void VexoInitVBI(int, uint32_t) { CVEXOInOut trace("VexoInitVBI"); }
void VexoSetNoSignalBlueScreen(int, uint32_t, uint32_t) { CVEXOInOut trace("VexoSetNoSignalBlueScreen"); }
