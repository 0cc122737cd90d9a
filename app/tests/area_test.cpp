// The digital area table, the receiver information handed to the browser, the postal code and the
// frequency-update getters, over a fake of the user store's fields and the browser layer. The area
// code of a broadcast NIT is read by an independent walk of the stream (nit_area_code.py).
#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "APP_settings.h"
#include "APP_system.h"
#include "MessageCapture.h"
#include "corv_base.h"
#include "state_fakes.h"

namespace {

using statefake::Stored;

struct Row {
  uint16_t region = 0;
  uint8_t prefecture = 0;
  uint16_t area_code = 0;
};

// The table row of a real area, read through the store like any caller.
Row RowOf(int32_t real_area) {
  Stored().area = real_area + 10;
  Row row;
  EXPECT_EQ(APP_Get_DigitalAreaInfoMapping(&row.region, &row.prefecture, &row.area_code), 0) << real_area;
  return row;
}

class Area : public ::testing::Test {
 protected:
  void SetUp() override { statefake::Reset(); }
  void TearDown() override {
    APP_SYS_SetFreqUpSchedule(nullptr, 0);
    const AribDateTime zero{};
    APP_SYS_SetFreqUpPeriod(&zero, &zero);
    statefake::Reset();
  }
};

TEST_F(Area, StoredAreaMapsToItsRowAndWideArea) {
  struct Case {
    int32_t stored;
    uint16_t area_code, region;
    uint8_t prefecture;
    int wide_result;
    uint16_t wide_code;
  };
  const Case cases[] = {
      {27, 0x1c7, 0x1b, 13, 0, 0x5a5},  // real area 17, group 1
      {10, 0x34d, 0x0a, 2, -1, 0},      // real area 0: no group
      {45, 0xce4, 0x2d, 26, 0, 0x8d5},  // real area 35, group 2
      {33, 0x966, 0x21, 24, 0, 0x72a},  // real area 23, group 3
      {52, 0x9b4, 0x34, 38, 0, 0x553},  // real area 42, group 4
      {48, 0x31b, 0x30, 33, 0, 0x699},  // real area 38, group 5
      {63, 0xaac, 0x17, 49, -1, 0},     // real area 53 repeats row 13's codes
      {65, 0, 0, 0, -1, 0},             // real area 55: empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Stored().area = c.stored;
    Row row;
    ASSERT_EQ(APP_Get_DigitalAreaInfoMapping(&row.region, &row.prefecture, &row.area_code), 0);
    EXPECT_EQ(row.area_code, c.area_code);
    EXPECT_EQ(row.region, c.region);
    EXPECT_EQ(row.prefecture, c.prefecture);
    uint16_t wide = 0xffff;
    EXPECT_EQ(APP_SYS_CheckDigitalWideAreaCode(&wide), c.wide_result);
    EXPECT_EQ(wide, c.wide_code);
    int32_t area = 0;
    EXPECT_EQ(APP_SYS_GetDigitalArea(&area), 0);
    EXPECT_EQ(area, c.stored);
    EXPECT_EQ(APP_SYS_GetRealDigitalArea(&area), 0);
    EXPECT_EQ(area, c.stored - 10);
  }
}

// The area code a terrestrial network broadcasts in its NIT is the code of the table's row 8.
TEST_F(Area, TheBroadcastNITsAreaCodeIsRowEight) {
  const char* fixtures = std::getenv("TV_FIXTURES");
  ASSERT_NE(fixtures, nullptr);
  const std::string command = std::string("/usr/bin/python3 ") + APP_STATE_TESTS_DIR + "/nit_area_code.py " +
                              fixtures + "/tsduck-test/test-208.1.ts";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  unsigned int code = 0;
  const int read = std::fscanf(pipe, "0x%x", &code);
  ASSERT_EQ(pclose(pipe), 0) << command;
  ASSERT_EQ(read, 1);
  EXPECT_EQ(code, 0xac6u);
  std::vector<int32_t> rows;
  for (int32_t real_area = 0; real_area < 56; ++real_area)
    if (RowOf(real_area).area_code == code) rows.push_back(real_area);
  EXPECT_EQ(rows, std::vector<int32_t>{8});
}

// Every area code is a 12-bit word with six bits set; rows 0 to 52 give the browser each region
// 0x0a to 0x3e once (row 33: 0x2b).
TEST_F(Area, TheTableIsWellFormed) {
  std::map<uint16_t, std::vector<int32_t>> regions;
  for (int32_t real_area = 0; real_area < 56; ++real_area) {
    const Row row = RowOf(real_area);
    if (row.area_code != 0) {
      EXPECT_LT(row.area_code, 0x1000) << real_area;
      EXPECT_EQ(std::bitset<16>(row.area_code).count(), 6u) << real_area;
    }
    if (real_area <= 52) regions[row.region].push_back(real_area);
  }
  EXPECT_EQ(regions.size(), 53u);
  for (uint16_t region = 0x0a; region <= 0x3e; ++region) EXPECT_EQ(regions[region].size(), 1u) << std::hex << region;
  EXPECT_EQ(RowOf(33).region, 0x2b);
}

TEST_F(Area, AnAreaOutsideTheTableLeavesTheOutputs) {
  for (int32_t stored : {66, 9, 255}) {
    SCOPED_TRACE(stored);
    Stored().area = stored;
    utiltest::MessageCapture log;
    const int saved = trace_levels[3];
    trace_levels[3] = 1;
    Row row{7, 7, 7};
    EXPECT_EQ(APP_Get_DigitalAreaInfoMapping(&row.region, &row.prefecture, &row.area_code), -1);
    trace_levels[3] = saved;
    EXPECT_EQ(row.region, 7);
    EXPECT_EQ(row.prefecture, 7);
    EXPECT_EQ(row.area_code, 7);
    EXPECT_TRUE(log.Contains("Area error =" + std::to_string(stored - 10)));
  }
  testing::internal::CaptureStdout();
  uint16_t region = 0, area_code = 0;
  uint8_t prefecture = 0;
  EXPECT_EQ(APP_Get_DigitalAreaInfoMapping(nullptr, &prefecture, &area_code), -1);
  EXPECT_EQ(APP_Get_DigitalAreaInfoMapping(&region, nullptr, &area_code), -1);
  EXPECT_EQ(APP_Get_DigitalAreaInfoMapping(&region, &prefecture, nullptr), -1);
  EXPECT_EQ(APP_SYS_GetDigitalArea(nullptr), -1);
  EXPECT_EQ(APP_SYS_SetZipCode(nullptr), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  for (const char* expression : {"region failed", "prefecturalcode failed", "areacode failed", "pArea failed", "pZipCode failed"})
    EXPECT_NE(out.find(expression), std::string::npos) << expression;
}

TEST_F(Area, SettingTheAreaTellsTheBrowserAndMarksTheSetUpDone) {
  EXPECT_EQ(APP_SYS_SetDigitalArea(27), 0);
  const std::vector<std::string> expected = {"APP_CFG_SetDigitalArea 27", "Peer_ReceiverInfoSet 0x1b 13 1000001",
                                             "APP_CFG_SetDTVInfoFlag 1"};
  EXPECT_EQ(statefake::Calls(), expected);
  EXPECT_EQ(APP_SYS_IsDTVInfoSet(), 1);
  statefake::Reset();
  EXPECT_EQ(APP_SYS_SetDigitalArea(65), 0);  // real area 55
  EXPECT_EQ(statefake::CallsTo("Peer_ReceiverInfoSet"), std::vector<std::string>{"Peer_ReceiverInfoSet 0x0 0 1000001"});
}

TEST_F(Area, APostalCodeChangeKeepsTheArea) {
  Stored().area = 27;
  EXPECT_EQ(APP_SYS_SetZipCode("9518550"), 0);
  const std::vector<std::string> expected = {"APP_CFG_SetZipCode 9518550", "Peer_ReceiverInfoSet 0x1b 13 9518550"};
  EXPECT_EQ(statefake::Calls(), expected);
  EXPECT_STREQ(APP_SYS_GetZipCode(), "9518550");
  EXPECT_EQ(Stored().area, 27);
}

// A code shorter than 7 characters is read to its end only and stored padded with zero bytes.
TEST_F(Area, AShortPostalCodeIsNotReadPastItsEnd) {
  const char text[] = "123";
  std::unique_ptr<char[]> code(new char[sizeof text]);
  std::memcpy(code.get(), text, sizeof text);
  EXPECT_EQ(APP_SYS_SetZipCode(code.get()), 0);
  EXPECT_EQ(std::memcmp(Stored().zip, "123\0\0\0\0\0", 8), 0);
}

TEST_F(Area, FrequencyUpdateVersionOfTheCurrentArea) {
  Stored().area = 27;  // real area 17
  EXPECT_EQ(APP_SYS_GetFreqUpVersion(), 0);  // nothing scheduled yet
  AribDateTime start{}, end{};
  start.year = 1;
  EXPECT_EQ(APP_SYS_GetFreqUpStartTime(&start), 0);
  EXPECT_EQ(APP_SYS_GetFreqUpEndTime(&end), 0);
  const AribDateTime zero{};
  EXPECT_EQ(std::memcmp(&start, &zero, sizeof zero), 0);
  EXPECT_EQ(std::memcmp(&end, &zero, sizeof zero), 0);

  // Three entries: areas 5, 17, 17 with versions 2, 9, 4: the first match counts.
  std::vector<uint8_t> schedule(4 + 3 * 908, 0);
  schedule[0] = 3;
  const uint8_t entries[3][2] = {{5, 2}, {17, 9}, {17, 4}};
  for (int i = 0; i < 3; ++i) {
    schedule[4 + i * 908] = entries[i][0];
    schedule[4 + i * 908 + 1] = entries[i][1];
  }
  ASSERT_EQ(APP_SYS_SetFreqUpSchedule(schedule.data(), static_cast<uint32_t>(schedule.size())), 0);
  EXPECT_EQ(APP_SYS_GetFreqUpVersion(), 9);
  Stored().area = 15;
  EXPECT_EQ(APP_SYS_GetFreqUpVersion(), 2);
  Stored().area = 16;
  EXPECT_EQ(APP_SYS_GetFreqUpVersion(), 0);

  // A count larger than the entries present: only what is there is read.
  schedule[0] = 200;
  schedule.resize(4 + 908);
  ASSERT_EQ(APP_SYS_SetFreqUpSchedule(schedule.data(), static_cast<uint32_t>(schedule.size())), 0);
  Stored().area = 27;
  EXPECT_EQ(APP_SYS_GetFreqUpVersion(), 0);

  AribDateTime from{2012, 4, 1, 0, 10, 0, 0}, to{2012, 4, 30, 1, 10, 0, 0};
  ASSERT_EQ(APP_SYS_SetFreqUpPeriod(&from, &to), 0);
  EXPECT_EQ(APP_SYS_GetFreqUpStartTime(&start), 0);
  EXPECT_EQ(APP_SYS_GetFreqUpEndTime(&end), 0);
  EXPECT_EQ(std::memcmp(&start, &from, sizeof from), 0);
  EXPECT_EQ(std::memcmp(&end, &to, sizeof to), 0);
  EXPECT_EQ(APP_SYS_GetFreqUpStartTime(nullptr), -1);
}

}  // namespace
