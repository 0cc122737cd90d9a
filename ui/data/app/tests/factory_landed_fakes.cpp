// Fakes of the built application calls the factory menus use and this program does not link.
#include "factory_landed_fakes.h"

#include "APP_system.h"
#include "app_fake.h"
#include "platform/clock.h"

namespace landedfake {

Restore& LastRestore() {
  static Restore restore;
  return restore;
}

void Reset() { LastRestore() = Restore{}; }

}  // namespace landedfake

extern "C" {

const char* APP_SYS_GetRevision(void) { return "revision"; }
const char* APP_SYS_GetReleaseMode(void) { return "release-mode"; }
const char* APP_SYS_GetESFirmwareVersion(void) { return "es-firmware"; }
const char* APP_SYS_GetBootloaderVersion(void) { return "boot-loader"; }
const char* APP_SYS_GetKernelVersion(void) { return "kernel"; }
const char* APP_SYS_GetJWVersion(void) { return "jw"; }
const char* APP_SYS_GetMCUVersion(void) { return "1.2.3"; }

int APP_SYS_RestoreUserSetting(void) {
  landedfake::Restore& r = landedfake::LastRestore();
  ++r.count;
  r.callsBefore = appfake::Calls().size();
  r.monotonicMs = plat::GetClock().MonotonicMs();
  return 0;
}

}  // extern "C"
