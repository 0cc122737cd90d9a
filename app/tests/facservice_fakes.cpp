// Recording fakes of what the MAC address and factory services and the factory store call outside
// the modules the tests link (the store, the input layer, the network seam and the stick are real):
// notifications, the MAC address kept for the UI, the picture, screen, signal and source queries,
// the scan, the OSD language, the display layer's save, the user settings and the power module.
#include "facservice_fakes.h"

#include <cstdio>

#include "APP_Information.h"
#include "APP_background.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_power.h"
#include "APP_scan.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_video.h"
#include "VDL.h"

namespace facservice_test {
namespace {
std::vector<std::string> g_calls;
Answers g_answers;
}  // namespace

std::vector<std::string>& Calls() { return g_calls; }
Answers& Given() { return g_answers; }
void ResetFakes() {
  g_calls.clear();
  g_answers = Answers();
}
std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : g_calls) {
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  }
  return out;
}

}  // namespace facservice_test

using facservice_test::Calls;
using facservice_test::Given;

namespace {
void Record(const std::string& name, long long value) { Calls().push_back(name + " " + std::to_string(value)); }
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}
}  // namespace

extern "C" {

int APP_SYS_SendNotify(uint32_t code) {
  Calls().push_back("notify " + Hex(code));
  return 0;
}
void APP_SYS_GetMACInfo(void) { Calls().push_back("APP_SYS_GetMACInfo"); }

int APP_Video_GetContrast(int, int32_t* out) {
  *out = Given().contrast;
  return 0;
}
int APP_Video_GetBrightness(int, int32_t* out) {
  *out = Given().brightness;
  return 0;
}
int APP_Video_SetContrast(int window, int32_t value) {
  Record("APP_Video_SetContrast " + std::to_string(window), value);
  return 0;
}
int APP_Video_SetBrightness(int window, int32_t value) {
  Record("APP_Video_SetBrightness " + std::to_string(window), value);
  return 0;
}
int APP_Video_SetAspectRatio(int32_t mode) {
  Record("APP_Video_SetAspectRatio", mode);
  return 0;
}
int APP_Screen_SetAgingColor(uint32_t colour) {
  Calls().push_back("APP_Screen_SetAgingColor " + Hex(colour));
  return 0;
}
int APP_BG_SignalIsGOOD(int) { return Given().signal_good; }
int APP_Win_IsATV(void) { return Given().analog; }
int APP_Win_IsDTV(int) { return Given().digital; }
int APP_Scan_StartManulScan(uint32_t phy) {
  Record("APP_Scan_StartManulScan", phy);
  return 0;
}
int APP_SYS_GetOSDLanguage(int32_t* language) {
  if (!language) return -1;
  *language = Given().language;
  return Given().language_result;
}
int APP_SYS_SetOSDLanguage(int language) {
  Record("APP_SYS_SetOSDLanguage", language);
  return Given().language_result;
}

VDL_RESULT VDL_Power(uint32_t mode) {
  Record("VDL_Power", mode);
  return VDL_OK;
}
int APP_FAC_RestoreVDLDefault(void) {
  Calls().push_back("APP_FAC_RestoreVDLDefault");
  return 0;
}
int APP_SYS_RestoreUserSetting(void) {
  Calls().push_back("APP_SYS_RestoreUserSetting");
  return 0;
}
int APP_CFG_Reset(void) {
  Calls().push_back("APP_CFG_Reset");
  return 0;
}
int APP_Power_SetPowerOnMode(uint32_t mode) {
  Record("APP_Power_SetPowerOnMode", mode);
  return 0;
}
int APP_CFG_SetEPGDownloadFinished(uint32_t on) {
  Record("APP_CFG_SetEPGDownloadFinished", on);
  return 0;
}

}  // extern "C"
