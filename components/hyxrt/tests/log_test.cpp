// Loggers and the logging configuration file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "hyxrt/hyx_log.h"
#include "tvtest/tvtest.h"

namespace {

// Writes the configuration file the next GetLogger reads (the first since a reset).
void Configure(const std::string& text) {
  // The file gets the same name on each call, so a second Configure in one test replaces the text
  // of the first.
  const std::string path = tvtest::Root() + "/hyx-logging.config";
  tvtest::WriteFile(path, text);
  setenv("HYX_LOG_CONFIG", path.c_str(), 1);
}

// Every test starts with the configuration unread and leaves it so, without a file named.
class HyxLog : public testing::Test {
 protected:
  void SetUp() override { Restore(); }
  void TearDown() override { Restore(); }
  static void Restore() {
    // The variable goes before the reset, so a read after the reset cannot pick up the file of the
    // test that just ran.
    unsetenv("HYX_LOG_CONFIG");
    HYX_LogManager::ResetConfiguration();
  }
};

TEST_F(HyxLog, ConfigurationFileLevelsAndSwitches) {
  // Entries end at a newline or ";", and blanks around names and values do not count. " .level =
  // fine " has an empty logger name and sets the level of loggers without their own, such as
  // "other". An entry whose value is unusable does not fall back to that default: "d" and "g" end
  // at FATAL, not FINE.
  Configure("a.level=INFO;b.Logger=no\n#c.level=FINEST;x.level=FINER\n .level = fine \n"
            "d.level=INFO=5\nFullPath=ON\ne.Source=yes\nf.Source=1\ng.level=   \nh.level=warning\r\n"
            "i.TimeStamp=ON;i.Color=off;i.level=finest");
  struct Case {
    const char* logger;
    EHYXLogLevel level;
    // The switches are stored inverted, 1 meaning off. "f.Source=1" still gives sourceOff 1, so
    // "1" does not count as on, while "yes" and "ON" do.
    uint8_t sourceOff, loggerOff, colorOff, timeStampOff;
  } cases[] = {
      {"a", HYX_LOG_INFO, 0, 0, 0, 1},
      {"A", HYX_LOG_INFO, 0, 0, 0, 1},   // names ignore case: the same logger
      {"b", HYX_LOG_FINE, 0, 1, 0, 1},   // own switch, level of the record for all
      {"x", HYX_LOG_FINER, 0, 0, 0, 1},  // ";" ends the comment before it
      {"other", HYX_LOG_FINE, 0, 0, 0, 1},
      {"d", HYX_LOG_FATAL, 0, 0, 0, 1},  // value "INFO=5" is no level name
      {"e", HYX_LOG_FINE, 0, 0, 0, 1},
      {"f", HYX_LOG_FINE, 1, 0, 0, 1},
      {"g", HYX_LOG_FATAL, 0, 0, 0, 1},  // blank value
      {"h", HYX_LOG_WARNING, 0, 0, 0, 1},
      {"i", HYX_LOG_FINEST, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logger);
    HYX_Logger* l = HYX_LogManager::GetLogger(c.logger);
    ASSERT_TRUE(l);
    EXPECT_EQ(c.level, l->GetLevel());
    EXPECT_EQ(c.sourceOff, l->sourceOff);
    EXPECT_EQ(c.loggerOff, l->loggerOff);
    EXPECT_EQ(c.colorOff, l->colorOff);
    EXPECT_EQ(c.timeStampOff, l->timeStampOff);
    // "FullPath=ON" carries no logger name and changes none of the rows.
    EXPECT_EQ(1, l->fullPathOff);
  }
  EXPECT_EQ(nullptr, HYX_LogManager::FindConfigData("c"));
  EXPECT_NE(nullptr, HYX_LogManager::FindConfigData("x"));
  EXPECT_EQ(HYX_LogManager::GetLogger(nullptr), HYX_LogManager::GetLogger(""));
}

TEST_F(HyxLog, NoFileGivesDefaults) {
  setenv("HYX_LOG_CONFIG", (tvtest::Root() + "/missing.config").c_str(), 1);
  HYX_Logger* l = HYX_LogManager::GetLogger("DisplayAPI");
  EXPECT_EQ(HYX_LOG_FATAL, l->GetLevel());
  EXPECT_EQ(1, HYX_LogManager::ChangeLoggerLevelName("displayapi", "info"));
  EXPECT_EQ(HYX_LOG_INFO, l->GetLevel());
  // An unknown name is answered with 0, whereas the empty name below is accepted and moves the
  // DisplayAPI logger from INFO to FINER.
  EXPECT_EQ(0, HYX_LogManager::ChangeLoggerLevel("nobody", HYX_LOG_FINE));
  EXPECT_EQ(1, HYX_LogManager::ChangeLoggerLevel("", HYX_LOG_FINER));
  EXPECT_EQ(HYX_LOG_FINER, l->GetLevel());
  // Level 9 is out of range: its name falls back to FATAL and its colour to an empty string. An
  // unknown level name also reads as FATAL.
  EXPECT_STREQ("FATAL", HYX_LogManager::GetLogLevelName(9));
  EXPECT_STREQ("", HYX_LogManager::GetLogLevelAnsiColor(9));
  EXPECT_EQ(HYX_LOG_FATAL, HYX_LogManager::GetLogLevel("verbose"));
}

TEST_F(HyxLog, LineCarriesFileAndLineAndPassesTheThreshold) {
  Configure("t.level=WARNING");
  HYX_Logger* l = HYX_LogManager::GetLogger("t");
  testing::internal::CaptureStdout();
  HYX_LOG(l, HYX_LOG_INFO, "dropped %d", 1);
  // The expected number is that of the very next line, so nothing may be inserted between this
  // line and the HYX_LOG call.
  const int line = __LINE__ + 1;
  HYX_LOG(l, HYX_LOG_SEVERE, "kept %d", 2);
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ("log_test.cpp(" + std::to_string(line) + ") [t] \x1b[31;1mSEVERE\x1b[0m: kept 2\n", text);

  l->fullPathOff = 0;
  l->timeStampOff = 0;
  testing::internal::CaptureStdout();
  // Log is called directly and prints FINE although the logger stands at WARNING: the threshold is
  // applied by the HYX_LOG macro, not by Log.
  l->Log(HYX_LOG_FINE, "/a/b/file.cpp", 7, "x");
  text = testing::internal::GetCapturedStdout();
  // The time varies from run to run, so only the text before and after it is compared.
  EXPECT_EQ(0u, text.find("/a/b/file.cpp(7) [t] {T"));
  EXPECT_NE(std::string::npos, text.find("} \x1b[34;1mFINE\x1b[0m: x\n"));

  l->sourceOff = l->loggerOff = l->colorOff = l->timeStampOff = 1;
  testing::internal::CaptureStdout();
  l->Log(HYX_LOG_INFO, "f.cpp", 1, "%s", "message");
  EXPECT_EQ("INFO: message\n", testing::internal::GetCapturedStdout());
}

TEST_F(HyxLog, LongMessagesAreWrittenWhole) {
  setenv("HYX_LOG_CONFIG", "/nonexistent", 1);
  HYX_Logger* l = HYX_LogManager::GetLogger("long");
  l->sourceOff = l->loggerOff = l->colorOff = 1;
  // With a newline and a terminator, 510 characters fill 512 bytes, 511 need 513 and 5000 far
  // more; each length must come out uncut.
  for (size_t n : {510u, 511u, 5000u}) {
    std::string msg(n, 'm');
    testing::internal::CaptureStdout();
    l->Log(HYX_LOG_FATAL, "f", 1, "%s", msg.c_str());
    EXPECT_EQ("FATAL: " + msg + "\n", testing::internal::GetCapturedStdout()) << n;
  }
}

TEST_F(HyxLog, ResetKeepsHandedOutLoggersAndReadsTheFileAgain) {
  Configure("kept.level=INFO;kept.Color=off");
  HYX_Logger* l = HYX_LogManager::GetLogger("kept");
  ASSERT_EQ(HYX_LOG_INFO, l->GetLevel());
  HYX_LogManager::ResetConfiguration();
  // The pointer from before the reset stays usable, but its level and colour switch are back at
  // the defaults.
  EXPECT_EQ(HYX_LOG_FATAL, l->GetLevel());
  EXPECT_EQ(0, l->colorOff);
  // This must precede the next GetLogger, which reads the file. The new text does not mention
  // Color, so colorOff stays 0.
  Configure("kept.level=SEVERE");
  EXPECT_EQ(l, HYX_LogManager::GetLogger("KEPT"));
  EXPECT_EQ(HYX_LOG_SEVERE, l->GetLevel());
  EXPECT_EQ(0, l->colorOff);
}

}  // namespace
