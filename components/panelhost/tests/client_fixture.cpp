/*
 * Prepares and clears the surroundings of a display client test: a fake libDisplay, a settings
 * database compiled from text, quiet loggers and a record of register writes. Writes and the
 * fake's calls go into one list under one mutex, so a test can check their order against each
 * other. SetUp leaves the client stopped; a test may replace the database or preset the fake, then
 * calls Start. The trace, the loggers, the environment variable and the loaded fake belong to the
 * whole process, so TearDown ends the client first and then puts back what the next test would
 * notice.
 */
#include "client_fixture.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <sstream>

#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"
#include "mvb_text.h"
#include "sim/regbus.h"
#include "tvtest/tvtest.h"

namespace paneltest {

namespace {

// Register writes may come from the library's own threads while the test reads the list.
std::mutex g_traceMutex;
std::vector<RegWrite> g_trace;

// The low four bits of `code` are the width in bytes and choose how `value` is read, so a low
// digit of 2 reads 16 bits. A write of another width is still recorded, with the value 0.
void TraceWrite(uint8_t code, uint32_t address, void* value) {
  const unsigned width = code & 0x0F;
  uint32_t v = 0;
  if (width == 1) v = *static_cast<uint8_t*>(value);
  else if (width == 2) v = *static_cast<uint16_t*>(value);
  else if (width == 4) v = *static_cast<uint32_t*>(value);
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_trace.push_back({address, width, v, ""});
}

// Address and width 0 are placeholders; a non-empty text is what marks the entry as a call.
void TraceMarker(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_trace.push_back({0, 0, 0, text});
}

const char* const kLoggers[] = {"DisplayAPI", "AudioDrv", "TComponentCommon"};

// The fake library, loaded from its own folder; the runtime later finds the same file through
// TV_COMPONENT_PATH and shares this loaded copy.
TIFakeDisplay* LoadFake() {
  // Runs once per process, and a failure is kept as null. The handle stays open so that the
  // control pointer remains valid.
  static TIFakeDisplay* s_fake = [] {
    void* library = dlopen(FAKE_COMPONENT_DIR "/libDisplay.so", RTLD_NOW);
    if (!library) return static_cast<TIFakeDisplay*>(nullptr);
    auto control = reinterpret_cast<TIFakeDisplay* (*)()>(dlsym(library, "FakeDisplayControl"));
    return control ? control() : nullptr;
  }();
  return s_fake;
}

}  // namespace

// A one-byte write of 0x41 to 0x1502107D prints as 0x1502107d/1=0x41. The stream's flags are put
// back so that later numbers are not printed in hexadecimal.
std::ostream& operator<<(std::ostream& os, const RegWrite& w) {
  if (!w.marker.empty()) return os << "[" << w.marker << "]";
  std::ios::fmtflags flags = os.flags();
  os << std::hex << "0x" << w.address << "/" << w.width << "=0x" << w.value;
  os.flags(flags);
  return os;
}

uint8_t ChipByte(uint32_t address) { return uint8_t(sim::ReadPhys(address, 1)); }
void SetChipByte(uint32_t address, uint8_t value) { sim::WritePhys(address, 1, value); }

// ------------------------------------------------------------------ the database

Database::Database() {
  head = R"(description "Panel host test database"
module 0x300 Memory64 {
  state {
  }
}
module 0x400 UMACAgent {
  state {
  }
}
)";
  // PANEL: panel 5 in row 0, panel 1 in row 1 (the row, not the number, selects the other tables).
  tables[0] = R"(table 0 PANEL {
  field Panel 1 0
  field Backlight 0 0x0101
  field Gamma 0 0x0102
  field Name 1 0
  field A 1 0
  field B 1 0
  field C 1 0
  field FreeRun 1 0
  field DoubleSampling 1 0
  row 5 0x55 0x56 0 0 0 0 0x5007 0x5008
  row 1 0x11 0x12 0 0 0 0 0x1007 0x1008
})";
  tables[1] = R"(table 1 QUALITY {
  field Panel 1 0
  field BE 1 0
  field BS 1 0
  field CS 1 0
  field NR 1 0
  field WE 1 0
  field MNR 1 0
  field DCI 1 0
  field MIN 1 0
  field SRES 1 0
  row 0 0x900 0x901 0x902 0x903 0x904 0x905 0x906 0x907 0x908
  row 0x10000001 0x101 0x102 0x103 0x104 0x105 0x106 0x107 0x108 0x109
})";
  // Two rows share the same key but differ in value, 0x201 against 0x2F1 for HDMI, so a test can
  // tell which one was taken.
  tables[2] = R"(table 2 DETECTION {
  field Panel 1 0
  field HDMI 1 0
  field YPbPr 1 0
  field PC 1 0
  row 1 0x201 0x202 0x203
  row 1 0x2F1 0x2F2 0x2F3
})";
  // Panel 1 sits in row 1 of PANEL, so the row keyed 1 applies and dwLVDSFormatID reads 0x404
  // after a start. A 0x900 would show that row 0 was used.
  tables[4] = R"(table 4 SYSTEM {
  field Panel 1 0
  field WCE 1 0
  field UMAC 1 0
  field HSCB 1 0
  field LVDS 1 0
  row 0 0x900 0x900 0x900 0x900
  row 1 0x401 0x400 0x403 0x404
})";
  // Start-up writes the modules 0x501 and 0x502 from this row. The entry 0xFFFFFFFF is passed
  // over, and so is 0x599, whose field has type 1 where the written ones have type 2.
  tables[5] = R"(table 5 Initial {
  field Panel 1 0
  field First 2 0
  field None 2 0
  field Plain 1 0
  field Second 2 0
  row 0 0x900 0x900 0x900 0x900
  row 1 0x501 0xFFFFFFFF 0x599 0x502
})";
  // Has no rows: the numbers stand in the field definitions, and each is different, so a value
  // read back identifies its field. Mirror below is built the same way.
  tables[6] = R"(table 6 Audio {
  field Base 1 0 0x600
  field I2SIn 1 0 0x601
  field I2SOut 1 0 0x602
  field SPDIFOut 1 0 0x603
  field In0 1 0 0x604
  field In1 1 0 0x605
  field In2 1 0 0x606
  field In0Plus 1 0 0x607
  field In1Plus 1 0 0x608
  field In2Plus 1 0 0x609
  field Dac0 1 0 0x60A
  field Dac1 1 0 0x60B
  field Clock 1 0 0x60C
})";
  tables[7] = R"(table 7 Mirror {
  field MP 1 0 0x700
  field PP 1 0 0x701
  field OSD1 1 0 0x702
  field OSD2 1 0 0x703
  field OSD3 1 0 0x704
  field OSD4 1 0 0x705
})";
  tables[10] = R"(table 10 ADCMUX {
  field Index 1 0
  field Platform 1 0
  row 0x10002 0xFFFFFFFF
  row 0x10002 0x2222
  row 3 0x3333
})";
  // Memory settings: panel row 1 has two sizes; the first in table order is taken for any size.
  tables[11] = R"(table 11 Memory {
  field Panel 1 0
  field Size 1 0
  field Attr8 1 0
  field Module 1 0
  row 0 64 0x9040 0x9300
  row 1 128 0x80 0x301
  row 1 64 0x40 0x300
})";
}

// Tables come out in rising number, as the map orders them; a removed table is simply absent. Each
// table gets its line end here, while text put into `modules` must bring its own.
std::string Database::Text() const {
  std::string text = head + modules;
  for (const auto& t : tables) text += t.second + "\n";
  return text;
}

// ------------------------------------------------------------------ logs

LogCapture::LogCapture() : m_running(true) { testing::internal::CaptureStdout(); }
// gtest allows one capture of standard output at a time, so a capture left running would break the
// next one.
LogCapture::~LogCapture() {
  if (m_running) Stop();
}

// Ends the capture, so it can be called once per object. Lines that do not have the logger's form
// are dropped.
std::vector<std::string> LogCapture::Stop() {
  m_running = false;
  std::istringstream text(testing::internal::GetCapturedStdout());
  std::vector<std::string> records;
  std::string line;
  // "SOURCE(LINE) [LOGGER] LEVEL: text"
  while (std::getline(text, line)) {
    const size_t open = line.find('('), close = line.find(") [", open), end = line.find("] ", close);
    if (open == std::string::npos || close == std::string::npos || end == std::string::npos) continue;
    // The offsets skip ") [" and "] ": "Client(12) [DisplayAPI] FATAL: text" becomes "Client
    // DisplayAPI FATAL: text".
    records.push_back(line.substr(0, open) + " " + line.substr(close + 3, end - close - 3) + " " + line.substr(end + 2));
  }
  return records;
}

// ------------------------------------------------------------------ the fixture

void Client::SetUp() {
  Board::SetUp();
  fake = LoadFake();
  ASSERT_NE(nullptr, fake) << dlerror();
  fake->Reset();
  // The marker is stored first, so register writes made by the test's own hook follow it in the
  // trace.
  fake->OnCall([this](const std::string& text) {
    TraceMarker(text);
    if (onCall) onCall(text);
  });
  setenv("TV_COMPONENT_PATH", FAKE_COMPONENT_DIR ":" TEST_COMPONENT_DIR, 1);
  for (const char* name : kLoggers) {
    HYX_Logger* log = HYX_LogManager::GetLogger(name);
    // LogCapture::Stop looks for the plain record form, which colour codes or a time stamp would
    // alter.
    log->colorOff = 1;
    log->timeStampOff = 1;
    log->level = HYX_LOG_FATAL;
  }
  ClearTrace();
  hyxInstallRegWriteCallback(TraceWrite);
  WriteDatabase(Database());
}

void Client::TearDown() {
  // A test may call VexoClientInit directly, and a failed start can leave a module service behind,
  // so the flag alone is not enough.
  if (started || GetModuleService()) VexoClientFinal();
  hyxInstallRegWriteCallback(nullptr);
  fake->Reset();
  for (const char* name : kLoggers) HYX_LogManager::GetLogger(name)->level = HYX_LOG_FATAL;
  VexoSetMemorySize(0xFFFFFFFF);
  VexoSetHDMIHotPlug(nullptr);  // no module service: only the pending handler is forgotten
  // A default database left here would let a later test start although its own file is missing.
  unlink((tvtest::Root() + "/opt/Mvb/database.Mvb").c_str());
  unsetenv("TV_COMPONENT_PATH");
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

// A failed ASSERT returns from this function only; the caller carries on with the test already
// marked as failed.
void Client::WriteDatabase(const Database& database, const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(mvb::Compile(database.Text(), bytes, &error)) << error;
  tvtest::WriteFile(tvtest::Root() + path, bytes.data(), bytes.size());
}

std::vector<std::string> Client::Calls() {
  std::vector<std::string> out;
  for (const FakeCall& c : fake->Calls())
    if (c.text.find(" Activate") == std::string::npos) out.push_back(c.text + (c.locked ? "" : " (unlocked)"));
  return out;
}

int32_t Client::Start(int32_t panel) {
  const int32_t r = VexoClientInit("/Misc/database.Mvb", 1, panel, 0);
  // Set even when the start failed, so that TearDown still ends the client.
  started = true;
  return r;
}

TIModuleServiceTest* Client::ServiceTest() {
  TIModuleServiceTest* test = nullptr;
  TIModuleService* service = GetModuleService();
  if (!service || ZU_FAILED(service->QueryInterface(IID_TIModuleServiceTest, reinterpret_cast<void**>(&test))))
    return nullptr;
  // The pointer returned is borrowed: it must not be used after VexoClientFinal, and callers must
  // not release it.
  test->Release();  // the service holds it
  return test;
}

// `otherwise` comes back when there is no service, and also if the lookup writes nothing, since
// its status is not checked.
uint32_t Client::Named(const char* name, uint32_t otherwise) {
  uint32_t value = otherwise;
  if (TIModuleService* service = GetModuleService()) service->GetDwordValue(name, &value);
  return value;
}

// Returns a copy, so the caller can walk through it while new writes arrive.
std::vector<RegWrite> Client::Trace() {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  return g_trace;
}

void Client::ClearTrace() {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_trace.clear();
}

std::vector<uint32_t> Client::ValuesAt(uint32_t address) {
  std::vector<uint32_t> values;
  for (const RegWrite& w : Trace())
    if (w.marker.empty() && w.address == address) values.push_back(w.value);
  return values;
}

}  // namespace paneltest
