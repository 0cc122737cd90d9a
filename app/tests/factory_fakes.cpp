// Recording fakes of the factory store's neighbours and the store tests' fixture.
#include "factory_fakes.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "APP_config.h"
#include "APP_factory.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "InOut.h"
#include "Utility.h"
#include "VDL.h"
#include "VDLGpio.h"
#include "app_trace.h"
#include "factory_internal.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace factory_test {
namespace {
// One list takes the calls of every fake, the extern "C" ones included, so a test can check the
// order of calls across different modules.
std::vector<std::string> g_calls;
int g_mac_init = 0;

std::string Num(long long v) { return std::to_string(v); }

// The context is the fixture's log_ vector; push_back copies the text, so the line's buffer need
// not outlive the call.
void KeepLine(int, int, const char* line, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(line);
}
}  // namespace

std::vector<std::string>& Calls() { return g_calls; }
int& MacInitResult() { return g_mac_init; }
// The MAC answer goes back to 0 as well, so a test that wants a failed MAC read must set
// MacInitResult() after SetUp or FreshSet.
void ResetFakes() {
  g_calls.clear();
  g_mac_init = 0;
}
std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : g_calls) {
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  }
  return out;
}

void StoreTest::SetUp() {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  old_cwd_ = cwd;
  ASSERT_EQ(chdir(tvtest::Root().c_str()), 0);
  // This relative path reaches the test's own folder only after the chdir above.
  std::remove("Misc/system.cfg");
  FreshSet();
  old_level_ = trace_levels[APP_TRACE_MODULE];
  trace_levels[APP_TRACE_MODULE] = 6;
  MessageSetSink(KeepLine, &log_);
}

// Leaves Misc/system.cfg and log_ alone, so counts of log lines keep adding up across several
// FreshSet calls in one test.
void StoreTest::FreshSet() {
  std::remove(plat::Path("/etc/arib/FacInfo").c_str());
  std::remove(plat::Path("/etc/backup/PanelWBCfg").c_str());
  fac::ResetStore();
  ResetFakes();
}

void StoreTest::TearDown() {
  // The sink goes first because it points at log_, which is destroyed with the fixture.
  MessageSetSink(nullptr, nullptr);
  trace_levels[APP_TRACE_MODULE] = old_level_;
  std::remove("Misc/system.cfg");
  ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
}

// The extra text lands after "ATV = 1", so a bare key in it falls under [Source] unless the text
// opens a section of its own.
void StoreTest::Board(int panel, int logo_select, const std::string& extra) {
  tvtest::WriteFile(tvtest::Root() + "/Misc/system.cfg", "[Display]\nPanelType = " + Num(panel) +
                                                            "\nLogoSelect = " + Num(logo_select) +
                                                            "\nStructure = 0\n[Source]\nATV = 1\n" + extra);
}

void StoreTest::BoardWithout(const std::string& text) { tvtest::WriteFile(tvtest::Root() + "/Misc/system.cfg", text); }

// A missing file and an empty one both give no bytes, so callers check the size before they index
// the result.
std::vector<uint8_t> StoreTest::File(const std::string& system_path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(plat::Path(system_path).c_str(), "rb")) {
    uint8_t buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

// A failed ASSERT here leaves only this helper; the test that called it goes on.
void StoreTest::StoreRecord(const std::string& system_path, const std::vector<uint8_t>& record) {
  ASSERT_EQ(Corv_Util_WriteConfig(system_path.c_str(), record.data(), static_cast<unsigned>(record.size())), 0);
}

}  // namespace factory_test

using factory_test::Calls;

extern "C" {

int APP_SYS_SendNotify(uint32_t code) {
  char text[32];
  std::snprintf(text, sizeof text, "notify 0x%x", code);
  Calls().push_back(text);
  return 0;
}
int APP_FAC_InitMacAddr(void) {
  Calls().push_back("APP_FAC_InitMacAddr");
  return factory_test::MacInitResult();
}
int APP_FAC_RestoreMacAddr(void) {
  Calls().push_back("APP_FAC_RestoreMacAddr");
  return 0;
}
int APP_Power_SetPowerOnMode(uint32_t mode) {
  Calls().push_back("APP_Power_SetPowerOnMode " + std::to_string(mode));
  return 0;
}
// A null argument is recorded as -1; any other must point to a readable int32_t.
int InOut_Ioctl(unsigned int code, void* argument) {
  char text[64];
  std::snprintf(text, sizeof text, "InOut_Ioctl 0x%x %d", code, argument ? *static_cast<int32_t*>(argument) : -1);
  Calls().push_back(text);
  return 0;
}
int APP_CFG_SetEPGDownloadFinished(uint32_t on) {
  Calls().push_back("APP_CFG_SetEPGDownloadFinished " + std::to_string(on));
  return 0;
}
#ifndef FACTORY_FAKES_WITHOUT_DISPLAY
// This fake and the next drop out when FACTORY_FAKES_WITHOUT_DISPLAY is defined, and the program
// must then link other definitions of both.
VDL_RESULT VDL_Power(uint32_t mode) {
  Calls().push_back("VDL_Power " + std::to_string(mode));
  return VDL_OK;
}
VDL_RESULT GPIO_LNBPower_Enable(uint8_t on) {
  Calls().push_back("GPIO_LNBPower_Enable " + std::to_string(on));
  return VDL_OK;
}
#endif

}  // extern "C"
