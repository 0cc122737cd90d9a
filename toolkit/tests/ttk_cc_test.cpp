// Caption control, logo lookup and broadcast time conversion: the stored switches against the
// decoder's answers, the PID choice from the default content, the language and mute checks, logo
// ids from the base library's store, and MJD dates checked against Python's datetime.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "MessageCapture.h"
#include "Utility.h"
#include "platform/paths.h"
#include "corv_ttk_chan.h"
#include "ttk_ccguide_fakes.h"
#include "tvtest/tvtest.h"

namespace {

using ccguide::Calls;
using ccguide::Content;
using ccguide::Scripted;

// Checks the caption, logo and time calls against scripted answers and known data. In the caption
// tests Scripted() holds what the fake decoder and content lookup answer, and Calls() lists as
// text what reached the decoder. Each test compares the result code, the switches in
// sysInfo.UserPref and the pending save mark, since a switch may be stored even when the decoder
// call fails. Preferences and trace level are global, so the fixture saves and restores them. The
// logo tests read a store file written under the test root, and the time tests convert raw
// broadcast bytes.
class Captions : public ::testing::Test {
 protected:
  void SetUp() override {
    ccguide::Reset();
    saved_pref_ = sysInfo.UserPref;
    saved_level_ = trace_levels[TTK_TRACE_MODULE];
    trace_levels[TTK_TRACE_MODULE] = 6;
    TTK_CFG_Save();  // nothing marked from before
    // One entry of each kind: the entry of type 3 with tag 0x30 carries the caption PID 0x130, the
    // one of type 4 with tag 0x38 the superimposed text PID 0x138.
    Scripted().content = {Content(1, 0x00, 0x100), Content(2, 0x10, 0x110), Content(3, 0x30, 0x130),
                          Content(4, 0x38, 0x138)};
  }
  void TearDown() override {
    // Stopping writes the caption switch and marks it for saving, so it has to come first: the
    // save then clears the mark, and the saved preferences replace what the stop stored.
    Corv_Ttk_CCDec_StopCaption_Arib(0, 1, 0);  // bCCEnabled back to 0
    TTK_CFG_Save();
    sysInfo.UserPref = saved_pref_;
    trace_levels[TTK_TRACE_MODULE] = saved_level_;
    ccguide::Reset();
  }
  static bool UserPrefMarked() { return (TTK_CFG_PendingItems() & (1u << TTK_CFG_USERPREF)) != 0; }

  TTK_UserPref saved_pref_{};
  int saved_level_ = 0;
};

TEST_F(Captions, PidsComeFromTheDefaultContent) {
  // 8191 is 0x1FFF, the value given for a stream that was not found. The result is 0 as soon as
  // one of the two exists, and 1 when neither does.
  struct Case {
    std::vector<TTK_DefaultContentEntry> content;
    uint32_t content_result;
    uint16_t caption, superimpose;
    uint32_t result;
  } cases[] = {
      {{Content(3, 0x30, 0x130), Content(4, 0x38, 0x138)}, 0, 0x130, 0x138, 0},
      {{Content(4, 0x38, 0x138)}, 0, 8191, 0x138, 0},  // only superimposed text: still 0
      {{Content(3, 0x30, 0x130)}, 0, 0x130, 8191, 0},
      {{Content(2, 0x10, 0x110)}, 0, 8191, 8191, 1},
      {{Content(3, 0xFF, 0x130)}, 0, 8191, 8191, 1},  // an unused entry
      {{Content(3, 0x30, 0x130), Content(3, 0x31, 0x131)}, 0, 0x131, 8191, 0},  // the later one wins
      {{Content(3, 0x30, 0x130)}, 1, 8191, 8191, 1},  // no PMT yet
  };
  for (const Case& c : cases) {
    Scripted().content = c.content;
    Scripted().content_result = c.content_result;
    // Both start at 0, so an 8191 below was written by the call, also when the content lookup
    // itself fails.
    uint16_t caption = 0, superimpose = 0;
    EXPECT_EQ(Corv_Ttk_CC_GetPid(&caption, &superimpose), c.result);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(superimpose, c.superimpose);
  }
  uint16_t pid = 0;
  EXPECT_EQ(Corv_Ttk_CC_GetPid(nullptr, &pid), 1501u);
}

TEST_F(Captions, StartStoresTheSwitchEvenWhenTheDecoderFails) {
  sysInfo.UserPref.caption_on = 0;
  Scripted().start_result = 559;
  // The decoder's 559 is reported as a plain 1. The user's choice is still stored and marked, so
  // switch and state both read 1 after a failed start.
  EXPECT_EQ(Corv_Ttk_CCDec_StartCaption_Arib(0, 1, 0), 1u);
  EXPECT_EQ(Calls().back(), "CCStart 0 1 0x130 0");
  EXPECT_EQ(sysInfo.UserPref.caption_on, 1);
  EXPECT_EQ(Corv_Ttk_CCDec_GetState(), 1);
  EXPECT_TRUE(UserPrefMarked());

  // Clears the mark left by the start, so the mark checked after the stop is the stop's own.
  TTK_CFG_Save();
  EXPECT_EQ(Corv_Ttk_CCDec_StopCaption_Arib(0, 1, 0), 0u);
  EXPECT_EQ(sysInfo.UserPref.caption_on, 0);
  EXPECT_EQ(Corv_Ttk_CCDec_GetState(), 0);
  EXPECT_TRUE(UserPrefMarked());
}

TEST_F(Captions, SuperimposeWithoutItsStreamGives4502AndStillStoresTheSwitch) {
  // Only the caption stream is left, so the lookup succeeds but gives 0x1fff for superimposed
  // text. That PID is refused before the decoder is asked.
  Scripted().content = {Content(3, 0x30, 0x130)};
  sysInfo.UserPref.superimpose_on = 0;
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_Ttk_CCDec_StartCaption_Arib(0, 0, 0), 4502u);
  EXPECT_TRUE(log.Contains("invalid pid=0x1fff"));
  EXPECT_EQ(sysInfo.UserPref.superimpose_on, 1);
  EXPECT_TRUE(UserPrefMarked());
  for (const std::string& call : Calls()) EXPECT_EQ(call.find("CCStart"), std::string::npos) << call;
}

TEST_F(Captions, StartAndStopOfEachTypeReachTheDecoder) {
  EXPECT_EQ(Corv_Ttk_CCDec_StartCaption_Arib(0, 0, 1), 0u);
  // The text shows window, type, PID and the third argument: type 0 picks 0x138, where type 1
  // picked 0x130.
  EXPECT_EQ(Calls().back(), "CCStart 0 0 0x138 1");
  EXPECT_EQ(sysInfo.UserPref.superimpose_on, 1);
  EXPECT_EQ(Corv_Ttk_CCDec_GetState(), 0);  // superimposed text does not count as captions
  EXPECT_EQ(Corv_Ttk_CCDec_StopCaption_Arib(0, 0, 1), 0u);
  EXPECT_EQ(sysInfo.UserPref.superimpose_on, 0);
  // A window other than the main one starts nothing but the switch follows the request.
  Calls().clear();
  EXPECT_EQ(Corv_Ttk_CCDec_StartCaption_Arib(1, 1, 0), 1u);
  EXPECT_EQ(sysInfo.UserPref.caption_on, 1);
  for (const std::string& call : Calls()) EXPECT_EQ(call.find("CCStart"), std::string::npos) << call;
  // Without any caption stream the lookup's failure is the result.
  Scripted().content = {Content(2, 0x10, 0x110)};
  // Here neither stream exists, so the lookup fails outright, and the caller gets the same 4502 as
  // for a missing superimpose stream.
  EXPECT_EQ(Corv_Ttk_CCDec_StartCaption_Arib(0, 1, 0), 4502u);
}

TEST_F(Captions, TypeTwoChangesNothing) {
  // The switches start at opposite values: a start that wrongly wrote would turn the 0 on, and a
  // stop would turn the 1 off.
  sysInfo.UserPref.caption_on = 0;
  sysInfo.UserPref.superimpose_on = 1;
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_Ttk_CCDec_StartCaption_Arib(0, 2, 0), 1u);
  EXPECT_EQ(Corv_Ttk_CCDec_StopCaption_Arib(0, 2, 0), 1u);
  // Two entries, one from the start and one from the stop.
  EXPECT_EQ(log.Count("invalid caption type=2"), 2u);
  EXPECT_EQ(sysInfo.UserPref.caption_on, 0);
  EXPECT_EQ(sysInfo.UserPref.superimpose_on, 1);
  EXPECT_EQ(Corv_Ttk_CCDec_GetState(), 0);
  EXPECT_FALSE(UserPrefMarked());
  for (const std::string& call : Calls()) EXPECT_EQ(call.find("CCStart"), std::string::npos) << call;
}

TEST_F(Captions, LanguageAndMuteChecksComeBeforeTheDecoder) {
  // Language 9 is the last one accepted. 10, window 1 and type 2 are refused without a decoder
  // call, and in the last row the decoder's 7 comes back as 1.
  struct Case {
    uint32_t window, type, language, decoder, result;
    bool called;
  } cases[] = {
      {0, 1, 9, 0, 0, true}, {0, 0, 0, 0, 0, true}, {0, 1, 10, 0, 1, false},
      {1, 1, 0, 0, 1, false}, {0, 2, 0, 0, 1, false}, {0, 1, 3, 7, 1, true},
  };
  for (const Case& c : cases) {
    Calls().clear();
    Scripted().set_language_result = c.decoder;
    EXPECT_EQ(Corv_Ttk_CCDec_SetLanguage_Arib(c.window, c.type, c.language), c.result) << c.language;
    EXPECT_EQ(!Calls().empty(), c.called) << c.language;
  }
  Calls().clear();
  // Window 2 is turned down before the decoder sees it; for window 0 all four arguments pass
  // through unchanged.
  EXPECT_EQ(Corv_Ttk_CCDec_SetMute_Arib(2, 1, 5, 6), 1u);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Corv_Ttk_CCDec_SetMute_Arib(0, 1, 5, 6), 0u);
  EXPECT_EQ(Calls().back(), "CCSetMute 0 1 5 6");
  Scripted().mute_result = 559;
  EXPECT_EQ(Corv_Ttk_CCDec_SetMute_Arib(1, 0, 0, 0), 1u);
  Scripted().body_received = 1;
  // Window 3 is not refused here: the scripted answer comes back, and the recorded call shows only
  // the type.
  EXPECT_EQ(Corv_Ttk_CCDec_CCBodyDataReceived(3, 1), 1u);
  EXPECT_EQ(Calls().back(), "CCBodyDataReceived 1");
}

TEST_F(Captions, AnnouncedLanguagesAreClearedThenFilled) {
  // Filled with 9 so that a slot the call clears can be told from one it leaves alone. count goes
  // in as the room, 4, and comes out as the number of languages, 1.
  uint32_t languages[4] = {9, 9, 9, 9};
  uint32_t count = 4;
  Scripted().languages = {2};
  EXPECT_EQ(Corv_Ttk_CCDec_GetLanguage_Arib(0, 1, languages, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(languages[0], 2u);
  EXPECT_EQ(languages[1], 0u);  // cleared, not left as the caller had it
  Scripted().get_language_result = 521;
  // The call before wrote 1 into count, so the room is set again.
  count = 4;
  // 521 is the one decoder result here with its own code, 1503; the 3 below becomes a plain 1.
  EXPECT_EQ(Corv_Ttk_CCDec_GetLanguage_Arib(0, 1, languages, &count), 1503u);
  Scripted().get_language_result = 3;
  EXPECT_EQ(Corv_Ttk_CCDec_GetLanguage_Arib(0, 1, languages, &count), 1u);
  EXPECT_EQ(Corv_Ttk_CCDec_GetLanguage_Arib(1, 1, languages, &count), 1u);
  EXPECT_EQ(Corv_Ttk_CCDec_GetLanguage_Arib(0, 2, languages, &count), 1u);
  EXPECT_EQ(Corv_Ttk_CCDec_GetLanguage_Arib(0, 1, nullptr, &count), 1501u);
  EXPECT_EQ(Corv_Ttk_CCDec_GetLanguage_Arib(0, 1, languages, nullptr), 1501u);
}

// ------------------------------------------------------------------ logos

TEST(Logos, IdsComeFromTheBaseLibrarysStore) {
  // The store file: 64 x {service id, logo id}, big-endian, as the base library keeps it.
  uint8_t store[ARIB_LOGO_STORE_SIZE] = {};
  // Service id 0x0408 followed by logo id 0x0123, high bytes first; the rest of the store stays
  // zero.
  const uint8_t pair[4] = {0x04, 0x08, 0x01, 0x23};
  std::memcpy(store, pair, 4);
  _si_Arib_SdtServiceLogoInit();
  tvtest::WriteFile(plat::Path("/etc/arib/ServiceLogoInfo"), store, sizeof store);
  // The ids are looked up in the loaded store, so the file has to be written before this read.
  _si_Arib_SdtServiceLogoRead();
  uint16_t logo = 0;
  EXPECT_EQ(Corv_Ttk_Logo_GetIdByServID(0x0408, &logo), 0u);
  EXPECT_EQ(logo, 0x0123);
  EXPECT_EQ(Corv_Ttk_Logo_GetIdByServID(0x0409, &logo), 1u);
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_Ttk_Logo_GetIdByServID(0x0408, nullptr), 1u);
  EXPECT_TRUE(log.Contains("logo_id is NULL"));
  // The loaded store outlives the test, so it is reset for the tests that follow.
  _si_Arib_SdtServiceLogoInit();
}

TEST(Logos, LogoTypesChooseTheTable) {
  uint8_t data[16] = {};
  TTK_LogoRequest request{};
  request.data = data;
  struct Case {
    uint8_t type;
    uint32_t result;
  } cases[] = {{0, 1}, {5, 1}, {255, 1}, {6, 2}, {254, 2}};  // nothing received yet: 1
  for (const Case& c : cases) {
    request.logo_type = c.type;
    EXPECT_EQ(Corv_Ttk_Logo_GetInfo(&request), c.result) << int(c.type);
  }
  request.data = nullptr;
  // Type 6 alone would give 2, so the 1 shows that the missing data pointer is checked before the
  // type.
  request.logo_type = 6;
  EXPECT_EQ(Corv_Ttk_Logo_GetInfo(&request), 1u);
  EXPECT_EQ(Corv_Ttk_Logo_GetInfo(nullptr), 1u);
}

// ------------------------------------------------------------------ time

TEST(BroadcastTime, TheKnownDateOfTheStandard) {
  // The first two bytes are the day number, 0xC079 = 49273, and the other three are BCD digits, so
  // 0x12 0x45 0x00 reads as 12:45:00.
  const uint8_t time[5] = {0xC0, 0x79, 0x12, 0x45, 0x00};
  AribDateTime t{};
  ASSERT_EQ(Corv_Ttk_Time_MJD_JTCtoDateTime(time, &t), 0u);
  EXPECT_EQ(t.year, 1993);
  EXPECT_EQ(t.month, 10);
  EXPECT_EQ(t.day, 13);
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.min, 45);
  EXPECT_EQ(t.sec, 0);
  EXPECT_EQ(t.week, 3);
  AribDateTime s{};
  ASSERT_EQ(Corv_Ttk_Time_MJD_JTCtoSysDateTime(time, &s), 0u);
  EXPECT_EQ(std::memcmp(&s, &t, sizeof s), 0);
  EXPECT_EQ(Corv_Ttk_Time_MJD_JTCtoSysDateTime(nullptr, &s), 1501u);
  EXPECT_EQ(Corv_Ttk_Time_MJD_JTCtoSysDateTime(time, nullptr), 1501u);
}

TEST(BroadcastTime, DatesAgreeWithPythonsDatetime) {
  // The list runs from 1 March 1900 (15079) to the largest 16-bit day, and 51603 to 51605 cross
  // the leap day of 2000: 29 February, 1 March and 2 March.
  const uint16_t mjds[] = {15079, 40587, 45000, 49273, 51544, 51603, 51604, 51605, 55197, 57405, 58849, 60000, 65535};
  std::string list;
  for (uint16_t m : mjds) list += std::to_string(m) + ",";
  // Day 0 is 17 November 1858, so Python only adds the day number to that date. The line breaks
  // inside the quotes separate the Python statements.
  const std::string command = "python3 -c \"import datetime\nfor m in [" + list +
                              "]:\n d=datetime.date(1858,11,17)+datetime.timedelta(days=m)\n"
                              " print(d.year,d.month,d.day,d.isoweekday())\" 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::array<int, 4>> expected;
  std::array<int, 4> row{};
  while (std::fscanf(p, "%d %d %d %d", &row[0], &row[1], &row[2], &row[3]) == 4) expected.push_back(row);
  const int status = pclose(p);
  // Without Python there is nothing to compare with, so the test is skipped and not failed.
  if (status != 0 || expected.empty()) GTEST_SKIP() << "python3 is not available";
  // Rows are matched to day numbers by index, so a short output must stop the test here.
  ASSERT_EQ(expected.size(), sizeof mjds / sizeof mjds[0]);
  for (size_t k = 0; k < expected.size(); k++) {
    // The day number is split high byte first, and the fixed BCD time 23:59:58 lies just before
    // midnight, where a slip into the next day would show.
    const uint8_t time[5] = {static_cast<uint8_t>(mjds[k] >> 8), static_cast<uint8_t>(mjds[k]), 0x23, 0x59, 0x58};
    AribDateTime t{};
    ASSERT_EQ(Corv_Ttk_Time_MJD_JTCtoSysDateTime(time, &t), 0u);
    EXPECT_EQ(t.year, expected[k][0]) << mjds[k];
    EXPECT_EQ(t.month, expected[k][1]) << mjds[k];
    EXPECT_EQ(t.day, expected[k][2]) << mjds[k];
    EXPECT_EQ(t.week, expected[k][3]) << mjds[k];  // 1 Monday .. 7 Sunday, as isoweekday
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.min, 59);
    EXPECT_EQ(t.sec, 58);
  }
}

TEST(BroadcastTime, DurationsFillOnlyTheTime) {
  // BCD again: 01:30:45. The date set beforehand must survive, because a duration carries no day.
  const uint8_t duration[3] = {0x01, 0x30, 0x45};
  AribDateTime t{};
  t.year = 2011;
  t.month = 4;
  t.day = 5;
  ASSERT_EQ(Corv_Ttk_Time_DurationtoDateTime(duration, &t), 0u);
  EXPECT_EQ(t.hour, 1);
  EXPECT_EQ(t.min, 30);
  EXPECT_EQ(t.sec, 45);
  EXPECT_EQ(t.year, 2011);
  EXPECT_EQ(t.day, 5);
  EXPECT_EQ(Corv_Ttk_Time_DurationtoDateTime(nullptr, &t), 1501u);
  EXPECT_EQ(Corv_Ttk_Time_DurationtoDateTime(duration, nullptr), 1501u);
  EXPECT_EQ(TTK_SYS_DTVPowerof_Arib(), 0u);
}

}  // namespace
