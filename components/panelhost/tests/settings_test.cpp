// The settings database at start-up: the panel's records turned into default attributes, named
// values and module writes; where the load stops and what it kept; values that cannot be read;
// the memory and platform records; the database path; the version text and logger levels.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

// Starts the client on a settings database written as text tables and checks what the load leaves
// behind: named values, default attributes, FATAL records and module writes. Tests that need other
// tables change a fresh Database and store it with WriteDatabase. StartAndStops then starts the
// client and returns the stops it logged, and Has and Default query the result. The database has
// to be written before the start that is to read it, and a test that starts again first ends the
// client with VexoClientFinal. An absent value shows as 0xDEADBEEF, so a table must not use that
// number as a value.
class Settings : public Client {
 protected:
  // The FATAL records of the display entries during a start.
  std::vector<std::string> StartAndStops(int32_t panel = 1) {
    // The capture has to exist before Start, because the wanted records are logged during it.
    // Start's result is dropped, so callers judge a start by the returned records and the stored
    // values.
    LogCapture logs;
    Start(panel);
    std::vector<std::string> stops;
    // The prefix is 24 characters long and substr(25) also drops the blank after it: "Client
    // DisplayAPI FATAL: Can not find panel 7." comes back as "Can not find panel 7."
    for (const std::string& r : logs.Stop())
      if (r.compare(0, 24, "Client DisplayAPI FATAL:") == 0) stops.push_back(r.substr(25));
    return stops;
  }
  bool Has(const char* name) { return Named(name) != 0xDEADBEEF; }
  // The getter's result is ignored: when it writes nothing, the preset 0xDEADBEEF comes back and
  // stands for "no default set".
  uint32_t Default(uint16_t attribute) {
    uint32_t value = 0xDEADBEEF;
    VexoGetDefaultAttr(attribute, &value);
    return value;
  }
};

TEST_F(Settings, ThePanelsRecordsBecomeNamedValuesAndDefaults) {
  EXPECT_TRUE(StartAndStops().empty());
  const struct {
    const char* name;
    uint32_t value;
  } values[] = {
      {"dwFreeRunControlModule", 0x1007}, {"dwLypsMemAlloc", 0x301},           {"dwUseDoubleSampling", 0x1008},
      {"HDMIModeDetectionModuleID", 0x201}, {"YPbPrModeDetectionModuleID", 0x202}, {"PCModeDetectionModuleID", 0x203},
      {"WCEModuleID", 0x401},             {"dwUMACAgent", 0x400},              {"HSCBModuleID", 0x403},
      {"dwLVDSFormatID", 0x404},          {"PIPDisplayWindow", 3},             {"BlackExtensionModuleID", 0x101},
      {"BlueStretchModuleID", 0x102},     {"ColorSkinModuleID", 0x103},        {"NRModuleID", 0x104},
      {"WhiteExtensionModuleID", 0x105},  {"MpegNRModuleID", 0x106},           {"DCIModuleID", 0x107},
      {"MINModuleID", 0x108},             {"SRESModuleID", 0x109},             {"AUDULBI_BASE_ID", 0x600},
      {"AUDULBI_I2SIN_ID", 0x601},        {"AUDULBI_I2SOUT_ID", 0x602},        {"AUDULBI_SPDIFOUT_ID", 0x603},
      {"AUDULBI_INPUT_CH0_ID", 0x604},    {"AUDULBI_INPUT_CH1_ID", 0x605},     {"AUDULBI_INPUT_CH2_ID", 0x606},
      {"AUDULBI_INPUT_CH0_PLUS_ID", 0x607}, {"AUDULBI_INPUT_CH1_PLUS_ID", 0x608}, {"AUDULBI_INPUT_CH2_PLUS_ID", 0x609},
      {"AUDULBI_DAC0_MUX_ID", 0x60A},     {"AUDULBI_DAC1_MUX_ID", 0x60B},      {"AUDULBI_CLK_ID", 0x60C},
      {"MIRROR_MP_ID", 0x700},            {"MIRROR_PP_ID", 0x701},             {"MIRROR_OSD1_ID", 0x702},
      {"MIRROR_OSD2_ID", 0x703},          {"MIRROR_OSD3_ID", 0x704},           {"MIRROR_OSD4_ID", 0x705},
      {"dwCaptureFormatTableID", 9},
  };
  // EXPECT rather than ASSERT, with the name as message, so that one wrong id does not hide the
  // others.
  for (const auto& v : values) EXPECT_EQ(v.value, Named(v.name)) << v.name;
  EXPECT_EQ(0x11u, Default(0x101));  // the kind-0 fields of the PANEL record
  EXPECT_EQ(0x12u, Default(0x102));
  EXPECT_EQ(0x80u, Default(8));  // from the memory record
}

TEST_F(Settings, TheLoadStopsAtAMissingTableOrRecordKeepingWhatWasSet) {
  // The rest of a table whose single row has key 0. The table is found but holds nothing for panel
  // 1, which gives the "for project" message instead of the "table" one.
  const char* const kNoRecord = "row 0 0x900 0x900 0x900\n}";
  // The lastSet and firstMissing pairs pin the load order as well: DETECTION's values come before
  // SYSTEM's, SYSTEM's before QUALITY's, and the mirror ids before Initial. A step moved in the
  // loader therefore fails here even if its message stays the same. The last two cases have no
  // stop; their lastSet comes from beyond the missing table and shows that the load went past it.
  const struct {
    const char* name;
    std::function<void(Database&)> change;
    int32_t panel;
    const char* stop;  // "" when the load goes on to the end
    const char* lastSet;  // a value stored before the stop
    const char* firstMissing;  // the first value the stop left out
  } cases[] = {
      {"no panel 7", [](Database&) {}, 7, "Can not find panel 7.", nullptr, "dwFreeRunControlModule"},
      {"no PANEL", [](Database& d) { d.tables.erase(0); }, 1, "Can not find Mvb table PANEL!", nullptr, "dwFreeRunControlModule"},
      {"no memory record", [](Database& d) { d.tables.erase(11); }, 1, "Init memory settings failed, please check",
       "dwFreeRunControlModule", "dwLypsMemAlloc"},
      {"no DETECTION", [](Database& d) { d.tables.erase(2); }, 1, "Can not find Mvb table DETECTION",
       "dwUseDoubleSampling", "HDMIModeDetectionModuleID"},
      {"no DETECTION record", [&](Database& d) { d.tables[2] = "table 2 D {\n field P 1 0\n field A 1 0\n field B 1 0\n field C 1 0\n" + std::string(kNoRecord); },
       1, "Can not find Mvb DETECTION for project", "dwUseDoubleSampling", "HDMIModeDetectionModuleID"},
      {"no SYSTEM", [](Database& d) { d.tables.erase(4); }, 1, "Can not find Mvb table SYSTEM", "PCModeDetectionModuleID",
       "WCEModuleID"},
      {"no SYSTEM record", [&](Database& d) { d.tables[4] = "table 4 S {\n field P 1 0\n field A 1 0\n field B 1 0\n field C 1 0\n field D 1 0\n row 0 1 2 3 4\n}"; },
       1, "Can not find Mvb SYSTEM for project", "PCModeDetectionModuleID", "PIPDisplayWindow"},
      {"no QUALITY", [](Database& d) { d.tables.erase(1); }, 1, "Can not find Mvb table QUALITY", "PIPDisplayWindow",
       "BlackExtensionModuleID"},
      {"no Initial", [](Database& d) { d.tables.erase(5); }, 1, "Can not find table Initial", "MIRROR_OSD4_ID",
       "dwCaptureFormatTableID"},
      {"no audio ids", [](Database& d) { d.tables.erase(6); }, 1, "", "dwCaptureFormatTableID", "AUDULBI_BASE_ID"},
      {"no mirror ids", [](Database& d) { d.tables.erase(7); }, 1, "", "dwCaptureFormatTableID", "MIRROR_MP_ID"},
  };
  // Each case changes its own new Database, so a table erased in one is back in the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Database database;
    c.change(database);
    WriteDatabase(database);
    fake->ClearJournal();
    const std::vector<std::string> stops = StartAndStops(c.panel);
    // An empty stop text turns into an empty list. Whole lists are compared, so a second FATAL
    // record after the expected one would fail too.
    EXPECT_EQ(*c.stop ? std::vector<std::string>{c.stop} : std::vector<std::string>{}, stops);
    EXPECT_FALSE(Has(c.firstMissing)) << c.firstMissing;
    if (c.lastSet) {
      EXPECT_TRUE(Has(c.lastSet)) << c.lastSet;
    } else {
      EXPECT_EQ(0xDEADBEEFu, Default(0x101));  // no attribute set either
    }
    // ASSERT, because the next case needs a client that has ended before it can load its own
    // database.
    ASSERT_EQ(0, VexoClientFinal());
  }
}

// A table Initial that lacks the row is treated differently from a missing one: erasing table 5
// logs a FATAL stop and leaves dwCaptureFormatTableID unset, while here no stop is logged and the
// value is stored. Row 0 holds 0x777 as a trap, since a loader that fell back to the first row
// would write that module.
TEST_F(Settings, AfterAStopAtInitialTheModulesOfTheRowAreNotWritten) {
  Database database;
  database.tables[5] = "table 5 I {\n field P 1 0\n field M 2 0\n row 0 0x777\n}";  // no record of row 1
  WriteDatabase(database);
  EXPECT_TRUE(StartAndStops().empty());
  std::vector<std::string> writes;
  for (const std::string& call : fake->Journal())
    if (call.find("WriteModule") != std::string::npos) writes.push_back(call);
  // Without a record no module of the row; the memory module in any case.
  EXPECT_EQ(std::vector<std::string>{"hxd WriteModule 0x301 0"}, writes);
  EXPECT_EQ(9u, Named("dwCaptureFormatTableID"));
}

TEST_F(Settings, AValueThatCannotBeReadIsSkippedNotRepeated) {
  // Every change takes away a single column, not a record, so the load has to skip one value and
  // carry on with the next.
  Database database;
  // DETECTION without the PC column; audio ids without the clock; PANEL without column 8.
  database.tables[2] = "table 2 D {\n field P 1 0\n field H 1 0\n field Y 1 0\n row 1 0x201 0x202\n}";
  // Cuts the table's text off where the Clock field begins and closes it again with a brace; the
  // fields before it stay, which the check of AUDULBI_DAC1_MUX_ID relies on.
  database.tables[6] = database.tables[6].substr(0, database.tables[6].find("  field Clock")) + "}";
  // Columns count from 0, so FreeRun is column 7 and the row ends before column 8, from which
  // dwUseDoubleSampling would come. Row 5 stands first on purpose: 0x1007 rather than 0x5007 shows
  // that the row is picked by its key and not by its position.
  database.tables[0] = R"(table 0 PANEL {
  field Panel 1 0
  field Backlight 0 0x0101
  field Gamma 0 0x0102
  field Name 1 0
  field A 1 0
  field B 1 0
  field C 1 0
  field FreeRun 1 0
  row 5 0x55 0x56 0 0 0 0 0x5007
  row 1 0x11 0x12 0 0 0 0 0x1007
})";
  WriteDatabase(database);
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_SEVERE;
  const std::vector<std::string> stops = StartAndStops(1);
  EXPECT_TRUE(stops.empty());
  EXPECT_EQ(0x202u, Named("YPbPrModeDetectionModuleID"));
  // Has must be false here: had the loader reused the value read before, PCModeDetectionModuleID
  // would hold 0x202.
  EXPECT_FALSE(Has("PCModeDetectionModuleID"));
  EXPECT_EQ(0x60Bu, Named("AUDULBI_DAC1_MUX_ID"));
  EXPECT_FALSE(Has("AUDULBI_CLK_ID"));
  EXPECT_FALSE(Has("dwUseDoubleSampling"));
  EXPECT_EQ(0x1007u, Named("dwFreeRunControlModule"));
  EXPECT_EQ(0x401u, Named("WCEModuleID"));  // the load went on
}

TEST_F(Settings, TheMemoryRecordFollowsTheMemorySize) {
  // 0xFFFFFFFF gives the same record as 128, while 64 selects another one. The size is set before
  // the start, as the record is read during it.
  const struct {
    uint32_t size;
    uint32_t module, attr8;
  } cases[] = {{0xFFFFFFFF, 0x301, 0x80}, {64, 0x300, 0x40}, {128, 0x301, 0x80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(1, VexoSetMemorySize(c.size));
    EXPECT_TRUE(StartAndStops().empty());
    EXPECT_EQ(c.module, Named("dwLypsMemAlloc"));
    EXPECT_EQ(c.attr8, Default(8));
    ASSERT_EQ(0, VexoClientFinal());
  }
  // With a null first argument the call fails and leaves the caller's module value as it was; the
  // preset 1 would show a write.
  uint32_t module = 1, attr8 = 2;
  EXPECT_EQ(int32_t(ZU_E_FAIL), ServerInitMemory(nullptr, 1, &module, &attr8));
  EXPECT_EQ(1u, module);
}

TEST_F(Settings, ThePlatformRecordSetsDefaultAttribute1001) {
  ASSERT_EQ(1, Start());
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_INFO;
  // The order of the cases matters: index 4 has no record, and its expected 0x3333 is what index 3
  // stored, so a failed lookup keeps the previous default.
  const struct {
    uint16_t index;
    int32_t result;
    uint32_t platform;
    const char* record;
  } cases[] = {
      {2, 1, 0x2222, "Client DisplayAPI INFO: Set Default Platform as 00002222"},  // column 0 0x10002; none skipped
      {3, 1, 0x3333, "Client DisplayAPI INFO: Set Default Platform as 00003333"},
      {4, 0, 0x3333, "Client DisplayAPI FATAL: Can not find platform for index 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    LogCapture logs;
    EXPECT_EQ(c.result, VexoSetADCMuxType(c.index));
    EXPECT_EQ(std::vector<std::string>{c.record}, logs.Stop());
    EXPECT_EQ(c.platform, Default(0x1001));
  }
  // The client is ended and started again so that the database without table 10 is the one in use.
  // A missing table gives a different message from a missing index.
  ASSERT_EQ(0, VexoClientFinal());
  Database database;
  database.tables.erase(10);
  WriteDatabase(database);
  ASSERT_EQ(1, Start());
  LogCapture logs;
  EXPECT_EQ(0, VexoSetADCMuxType(2));
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI FATAL: Find ADCMUX table failed"}, logs.Stop());
}

TEST_F(Settings, TheDatabasePathTheVersionTextAndLoggerLevels) {
  const char* named = "/Misc/database.Mvb";
  // EXPECT_EQ on two char pointers compares addresses: a path that exists is handed back as the
  // caller's own pointer, not as a copy. The later checks use EXPECT_STREQ because there the text
  // comes from the library.
  EXPECT_EQ(named, GetMvbFilePath(named));
  LogCapture logs;
  // At this point there is no file under /opt/Mvb, so a missing path and a null one both give
  // null, with two records between them.
  EXPECT_EQ(nullptr, GetMvbFilePath("/Misc/none.Mvb"));
  EXPECT_EQ(nullptr, GetMvbFilePath(nullptr));
  EXPECT_EQ(2u, logs.Stop().size());
  // Once this file exists it is the fallback for a null path as well as for a path that is not
  // there.
  WriteDatabase(Database(), "/opt/Mvb/database.Mvb");
  EXPECT_STREQ("/opt/Mvb/database.Mvb", GetMvbFilePath(nullptr));
  EXPECT_STREQ("/opt/Mvb/database.Mvb", GetMvbFilePath("/Misc/none.Mvb"));

  EXPECT_STREQ("HYX System library V1.12, HYX Display library V1.4", VexoGetVersion());
  EXPECT_EQ(0, RegisterZUNO());
  HYX_Logger* audio = HYX_LogManager::GetLogger("AudioDrv");
  // A null logger name does not mean all loggers, and a null level changes nothing: the audio
  // logger is still at FATAL afterwards. Level names are accepted in lower case too.
  VexoSetLogLevel(nullptr, "INFO");
  VexoSetLogLevel("AudioDrv", nullptr);
  EXPECT_EQ(uint32_t(HYX_LOG_FATAL), audio->GetLevel());
  VexoSetLogLevel("AudioDrv", "info");
  EXPECT_EQ(uint32_t(HYX_LOG_INFO), audio->GetLevel());
}

}  // namespace
}  // namespace paneltest
