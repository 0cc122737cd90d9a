// The board description into the system parameter record and the version strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "APP_system.h"
#include "InOut_internal.h"
#include "fakes.h"
#include "tvtest/tvtest.h"

namespace {

// Feeds board descriptions to APP_SYS_ParamInit() and checks the parameter record and the version
// strings, which are read through getters of their own. Write() puts a text under the test root
// and returns its path, and Without() takes one line out to show how far a missing key reaches. A
// fake microcontroller driver, installed before each test, answers the version request and counts
// it, which tells whether the revision group got as far as asking. The panel geometry test skips
// the file and fills a record directly.
const char kFullDescription[] =
    "[OSD]\nWidth = 1366\nHeight = 768\nBitPerPixel = 32\nStartX = 10\nStartY = 20\nFlags = 3\nZoomX = 256\n"
    "ZoomY = 257\n[COMMON]\nOSDPlane = 2\n[Audio]\nDeviceID = 1\nI2CNum = 2\n[Display]\nPanelType = 5\n"
    "[TTK]\nISDBTTSSource = 2\nISDBTTSFormat = 3\nBSTSSource = 1\nBSTSFormat = 2\n"
    "[Revision]\nVersionNo = V1.02\nMode = release\nES = es-7\nBootloader = boot-3\nKernel = 2.6.18\nJW = jw-1\n";

// A driver that answers the microcontroller version request and counts the requests.
int g_version_requests = 0;
// Refuses other codes before counting, so the counter holds version requests alone. The answer
// 0x010203 carries one part per byte and is expected back as "1.2.3".
int VersionControl(unsigned int code, void* argument) {
  if (code != IOCTL_MCU_GET_MCU_VERSION) return -1;
  g_version_requests++;
  *static_cast<int32_t*>(argument) = 0x010203;
  return 0;
}
InOutDriver g_fake_mcu = {-1, "Fake MCU", nullptr, VersionControl, nullptr, nullptr, nullptr, nullptr};

class BoardDescription : public ::testing::Test {
 protected:
  void SetUp() override {
    InOutDriver* table[] = {&g_fake_mcu};
    inout::InitDrivers(table, 1);
    g_version_requests = 0;
    // Starts from zeros so that a word that was never read shows as 0, as the missing StartX test
    // relies on.
    std::memset(&param_, 0, sizeof param_);
  }
  std::string Write(const std::string& text) {
    std::string path = tvtest::Root() + "/Misc/system.cfg";
    // The path is the same each time, so a new description replaces the last one, as the loop over
    // the transport stream cases needs.
    tvtest::WriteFile(path, text);
    return path;
  }
  AppInitParam param_;
};

// Works on a copy, so the shared description stays whole. The line is given with its newline; text
// that is not found fails the test, and erase() then throws for the out-of-range position.
std::string Without(std::string text, const std::string& line) {
  size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  return text.erase(at, line.size());
}

TEST_F(BoardDescription, ReadsEveryKeyIntoTheRecord) {
  ASSERT_EQ(APP_SYS_ParamInit(Write(kFullDescription).c_str(), &param_), 0);
  EXPECT_EQ(param_.Width, 1366);
  EXPECT_EQ(param_.Height, 768);
  EXPECT_EQ(param_.BitPerPixel, 32);
  EXPECT_EQ(param_.StartX, 10);
  EXPECT_EQ(param_.StartY, 20);
  EXPECT_EQ(param_.Flags, 3);
  EXPECT_EQ(param_.ZoomX, 256);
  EXPECT_EQ(param_.ZoomY, 257);
  EXPECT_EQ(param_.OSDPlane, 2);
  EXPECT_EQ(param_.ISDBTTSSource, 2);
  // Not the number in the file: format 3 is stored as 6, and BS format 2 below as 5.
  EXPECT_EQ(param_.ISDBTTSFormat, 6);
  EXPECT_EQ(param_.BSTSSource, 1);
  EXPECT_EQ(param_.BSTSFormat, 5);
  EXPECT_EQ(param_.PanelTypeIndex, 0);  // from the factory settings, not from here
  for (int32_t w : param_.Reserved) {
    EXPECT_EQ(w, 0);
  }
  for (int32_t w : param_.Unused) {
    EXPECT_EQ(w, 0);
  }
  EXPECT_STREQ(APP_SYS_GetRevision(), "V1.02");
  EXPECT_STREQ(APP_SYS_GetSWVersion(), "V1.02");
  EXPECT_STREQ(APP_SYS_GetReleaseMode(), "release");
  EXPECT_STREQ(APP_SYS_GetESFirmwareVersion(), "es-7");
  EXPECT_STREQ(APP_SYS_GetBootloaderVersion(), "boot-3");
  EXPECT_STREQ(APP_SYS_GetKernelVersion(), "2.6.18");
  EXPECT_STREQ(APP_SYS_GetJWVersion(), "jw-1");
  // Checked before the getter is called, so the one request was made while the description was
  // read.
  EXPECT_EQ(g_version_requests, 1);
  EXPECT_STREQ(APP_SYS_GetMCUVersion(), "1.2.3");
}

TEST_F(BoardDescription, MissingStartXEndsTheOsdGroupOnly) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(APP_SYS_ParamInit(Write(Without(kFullDescription, "StartX = 10\n")).c_str(), &param_), 0);
  std::string printed = testing::internal::GetCapturedStdout();
  // A missing key is reported on standard output while the call still returns 0.
  EXPECT_NE(printed.find("ASSERT corv_failed"), std::string::npos);
  EXPECT_EQ(param_.Width, 1366);
  EXPECT_EQ(param_.Height, 768);
  EXPECT_EQ(param_.BitPerPixel, 32);
  EXPECT_EQ(param_.StartX, 0);
  EXPECT_EQ(param_.StartY, 0);
  EXPECT_EQ(param_.Flags, 0);
  EXPECT_EQ(param_.ZoomX, 0);
  EXPECT_EQ(param_.ZoomY, 0);
  // OSDPlane has a section of its own in the file, yet it is read in the same run of keys, so the
  // missing StartX stops it too.
  EXPECT_EQ(param_.OSDPlane, 0);
  EXPECT_EQ(param_.ISDBTTSSource, 2);  // later groups still read
  EXPECT_STREQ(APP_SYS_GetJWVersion(), "jw-1");
}

TEST_F(BoardDescription, TransportStreamKeysMapAndDefault) {
  struct Case {
    const char* what;
    const char* ttk;
    int32_t words[4];  // ISDB-T source, format, BS source, format
  } cases[] = {
      {"formats 0 and 1", "ISDBTTSSource = 1\nISDBTTSFormat = 0\nBSTSSource = 2\nBSTSFormat = 1\n", {1, 0, 2, 1}},
      {"format 4 and source 7", "ISDBTTSSource = 3\nISDBTTSFormat = 4\nBSTSSource = 7\nBSTSFormat = 3\n", {0, 5, 0, 6}},
      {"no BS format", "ISDBTTSSource = 1\nISDBTTSFormat = 2\nBSTSSource = 1\n", {1, 5, 1, 5}},
      {"no BS source", "ISDBTTSSource = 1\nISDBTTSFormat = 1\n", {1, 1, 0, 5}},
      {"no ISDB-T format", "ISDBTTSSource = 2\nBSTSSource = 1\nBSTSFormat = 0\n", {2, 5, 99, 98}},
      {"no ISDB-T source", "ISDBTTSFormat = 0\nBSTSSource = 1\nBSTSFormat = 0\n", {0, 5, 99, 98}},
  };
  // Formats 0 and 1 pass unchanged, 2 becomes 5, 3 becomes 6, and 4 or a missing format gives 5.
  // Sources 1 and 2 pass, while 3, 7 or a missing one give 0. A missing ISDB-T key ends the group,
  // but a missing BS key just takes its default. The record is reused, so the source 0 in the last
  // case, after 2 in the one before, was really written.
  for (const Case& c : cases) {
    param_.BSTSSource = 99;  // the BS words stay as they were when an earlier key ends the group
    param_.BSTSFormat = 98;
    std::string text = "[TTK]\n" + std::string(c.ttk);
    ASSERT_EQ(APP_SYS_ParamInit(Write(text).c_str(), &param_), 0) << c.what;
    EXPECT_EQ(param_.ISDBTTSSource, c.words[0]) << c.what;
    EXPECT_EQ(param_.ISDBTTSFormat, c.words[1]) << c.what;
    EXPECT_EQ(param_.BSTSSource, c.words[2]) << c.what;
    EXPECT_EQ(param_.BSTSFormat, c.words[3]) << c.what;
  }
}

TEST_F(BoardDescription, WithoutJwNoVersionIsAsked) {
  ASSERT_EQ(APP_SYS_ParamInit(Write(Without(kFullDescription, "JW = jw-1\n")).c_str(), &param_), 0);
  // The version request comes after the JW key, so losing that key skips it, while the kernel
  // string read earlier is kept.
  EXPECT_EQ(g_version_requests, 0);
  EXPECT_STREQ(APP_SYS_GetMCUVersion(), "");
  EXPECT_STREQ(APP_SYS_GetKernelVersion(), "2.6.18");
}

TEST_F(BoardDescription, LongRevisionIsCutToItsBuffer) {
  std::string text = kFullDescription;
  std::string long_value(200, 'R');
  // Replaces the five characters of V1.02 with 200, leaving the other keys as they were.
  text.replace(text.find("V1.02"), 5, long_value);
  ASSERT_EQ(APP_SYS_ParamInit(Write(text).c_str(), &param_), 0);
  // One character short of the buffer size, which leaves room for the terminating zero.
  EXPECT_EQ(std::string(APP_SYS_GetRevision()), std::string(APP_VERSION_STRING_SIZE - 1, 'R'));
  EXPECT_STREQ(APP_SYS_GetReleaseMode(), "release");  // the neighbouring buffer is intact
}

TEST_F(BoardDescription, UnreadableFileLeavesTheRecord) {
  // A marker that shows the failed call wrote nothing to the width.
  param_.Width = 77;
  testing::internal::CaptureStdout();
  EXPECT_EQ(APP_SYS_ParamInit((tvtest::Root() + "/Misc/none.cfg").c_str(), &param_), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ret == 0 failed"), std::string::npos);
  EXPECT_EQ(param_.Width, 77);
  EXPECT_EQ(APP_SYS_ParamInit(nullptr, &param_), -1);
}

TEST_F(BoardDescription, PanelTypeFixesTheOsdGeometry) {
  struct Case {
    int32_t panel;
    int32_t w, h, x, y;
    const char* graphics;
  } cases[] = {
      {0, 1921, 1081, 198, 34, "SetBMLGraphicMode 1 1"},  {5, 1921, 1081, 198, 34, "SetBMLGraphicMode 1 1"},
      {8, 1921, 1081, 198, 34, "SetBMLGraphicMode 1 1"},  {10, 1366, 774, 152, 24, "SetBMLGraphicMode 0 0"},
      {4, 1366, 770, 152, 24, "SetBMLGraphicMode 0 0"},   {-1, 1366, 770, 152, 24, "SetBMLGraphicMode 0 0"},
  };
  for (const Case& c : cases) {
    // Empties the call log, so that the comparison at the end of the pass sees this panel's calls
    // alone.
    fakes::TheCalls().Take();
    AppInitParam p = {};
    p.Width = 1920;  // as a board description might say
    p.PanelTypeIndex = c.panel;
    EXPECT_EQ(APP_SYS_InitGraphicByPanelID(&p), 0);
    EXPECT_EQ(p.Width, c.w) << c.panel;
    EXPECT_EQ(p.Height, c.h) << c.panel;
    EXPECT_EQ(p.StartX, c.x) << c.panel;
    EXPECT_EQ(p.StartY, c.y) << c.panel;
    // Compares the whole list, so an extra call fails as surely as a wrong mode.
    EXPECT_EQ(fakes::TheCalls().Take(), std::vector<std::string>{c.graphics}) << c.panel;
  }
}

}  // namespace
