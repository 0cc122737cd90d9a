/*
 * Stands in at link time for the functions the main and system modules call elsewhere. Most calls
 * append one line of text to a single shared log and return a fixed result, so a test drains the
 * log with Take() and compares both content and order. The service mode, UI flag and aging mode
 * queries leave no trace there; they answer from three globals that a test sets beforehand and has
 * to put back itself.
 */
#include "fakes.h"

#include <cstdio>

#include "APP_factory.h"
#include "APP_system.h"
#include "corv_ttk.h"
#include "ozmo.h"
#include "pelo_app.h"

namespace fakes {

// A function-local static is built on first use, so a call made while another file's globals are
// still being constructed already finds a working log.
Calls& TheCalls() {
  static Calls calls;
  return calls;
}

uint8_t g_aging_mode = 0;
uint32_t g_ui_flags = 0;
int g_service_mode = 0;

namespace {
std::string Hex(const char* what, unsigned v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s 0x%x", what, v);
  return buf;
}
}  // namespace

}  // namespace fakes

using fakes::TheCalls;

int Pelo_Initialize() {
  TheCalls().Add("Pelo_Initialize");
  return 0;
}
int Pelo_AppInitialize(int x, int y, int w, int h, int plane) {
  TheCalls().Add("Pelo_AppInitialize " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                 std::to_string(h) + " " + std::to_string(plane));
  return 0;
}
int Pelo_HandleEvent(unsigned int code) {
  TheCalls().Add(fakes::Hex("HandleEvent", code));
  return 0;
}
void Pelo_Update() { TheCalls().Add("Pelo_Update"); }
void Pelo_UpdateTick() { TheCalls().Add("Pelo_UpdateTick"); }
void Pelo_UpdateEPG() { TheCalls().Add("Pelo_UpdateEPG"); }
int Pelo_CloseOSD() {
  TheCalls().Add("Pelo_CloseOSD");
  return 0;
}
// The 7 differs from the 0 of the neighbouring calls, which lets a test tell whether a caller
// passes this result on.
int Pelo_RestoreOSD() {
  TheCalls().Add("Pelo_RestoreOSD");
  return 7;
}
int Corv_Ozmo_PutOSDTop(int plane) {
  TheCalls().Add("PutOSDTop " + std::to_string(plane));
  return 0;
}
extern "C" TTK_Result Corv_Ttk_CFG_SetBMLGraphicMode(uint32_t hd, uint32_t mode) {
  TheCalls().Add("SetBMLGraphicMode " + std::to_string(hd) + " " + std::to_string(mode));
  return 0;
}

extern "C" {

int APP_SYS_Init(AppInitParam* param) {
  TheCalls().Add("APP_SYS_Init");
  return param ? 0 : -1;
}
void APP_SYS_ClearSystemStatus(uint32_t bit) { TheCalls().Add(fakes::Hex("ClearSystemStatus", bit)); }
int APP_SYS_IsServiceMode(void) { return fakes::g_service_mode; }
uint32_t APP_SYS_UI_Flag_Get(void) { return fakes::g_ui_flags; }
void APP_SYS_CheckKeyFlowRoutine(void) { TheCalls().Add("KeyFlow"); }
int APP_FAC_GetAgingMode(uint8_t* out) {
  if (!out) return -1;
  *out = fakes::g_aging_mode;
  return 0;
}

}  // extern "C"
