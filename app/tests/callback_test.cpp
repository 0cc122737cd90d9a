// The toolkit report callback and its reception handlers over recording fakes of what they call
// (callback_fakes.h): which report reaches which handler with which fields, what a missing record
// does on every report, and the message, code and timer each reception report leaves behind.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstring>
#include <string>
#include <vector>

#include "APP_Message.h"
#include "APP_callback.h"
#include "APP_system.h"
#include "MessageCapture.h"
#include "Utility.h"
#include "callback_fakes.h"
#include "platform/clock.h"

namespace {

using Calls = std::vector<std::string>;
using Codes = std::vector<uint32_t>;

// kTuneEnded follows a channel tune result, and kBooked a booked programme. kRetune follows
// failure code 5, or a table update that clears error code 4.
constexpr uint32_t kTuneEnded = 0x200026, kRetune = 0x20001a, kBooked = 0x200024, kBrowserChannel = 0x200031;

// Two things outlive a test inside the module: the report observer and the PAT and PMT failure
// counts. Both are cleared before and after each test, so that a lone failure in one test can't
// complete a pair in the next.
class Callback : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_level_ = trace_levels[3];
    trace_levels[3] = 3;
    APP_SYS_SetReportObserver(nullptr);
    ClearFailureCounts();
  }
  void TearDown() override {
    ClearFailureCounts();
    APP_SYS_SetReportObserver(nullptr);
    trace_levels[3] = saved_level_;
  }
  // The PAT and PMT failure counts live in the module: a table update with code 1 clears them.
  static void ClearFailureCounts() {
    // This first Reset brings back a digital source after a test that set dtv to 0. Without one, a
    // table update does nothing and the counts would stay.
    cbfake::Reset();
    APP_Chan_Notify_TABLE(1);
    // Drops whatever the table update itself recorded, so a test starts with an empty call list.
    cbfake::Reset();
  }
  static TTK_UIParam Zero() {
    TTK_UIParam p;
    std::memset(&p, 0, sizeof p);
    return p;
  }
  // Takes the record by value, so the callback gets the address of a copy. A test that checks the
  // record's address has to call the callback itself.
  static void Report(uint32_t reason, TTK_UIParam p) { APP_SYS_CallbackFunction(reason, &p); }
  // Takes a plain function pointer, so the lambdas passed in can't capture. Tests that vary the
  // input put it in a static variable first.
  static std::string Stdout(void (*run)()) {
    testing::internal::CaptureStdout();
    run();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after the last hit, so overlapping matches count too: "aa"
    // is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
  int saved_level_ = 0;
};

// ---------------------------------------------------------------- the dispatcher

TEST_F(Callback, ReportsWithoutARowAreLoggedOnceAndDoNothingElse) {
  const uint32_t reasons[] = {47, 100, 0xFFFFFFFF, 8, 13, 26, 30, 31, 32, 33, 39};
  for (uint32_t reason : reasons) {
    SCOPED_TRACE(reason);
    cbfake::Reset();
    utiltest::MessageCapture log;
    Report(reason, Zero());
    // The reason is logged as a signed number, so 0xFFFFFFFF appears as -1.
    const std::string line = "what callback Reason=" + std::to_string(static_cast<int>(reason));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Count(line), 1u);
    EXPECT_EQ(log.Lines()[0].level, 1);
    EXPECT_TRUE(cbfake::Calls().empty());
  }
}

// Unlike the reports above, 18 leaves no unknown-report line either.
TEST_F(Callback, Report18IsSilent) {
  utiltest::MessageCapture log;
  const std::string out = Stdout([] { Report(18, Zero()); });
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(cbfake::Calls().empty());
}

// Every report with a null record: the rows that read one print the assertion line naming pParam
// and stop; the board row's handler prints its own line; the others work without a record.
TEST_F(Callback, ANullRecordIsSafeOnEveryRow) {
  // kRecord rows print the assertion once and call nothing. kNoRecord rows may do their work,
  // kBoard prints a line of its own, and kUnknown calls nothing.
  enum Kind { kRecord, kNoRecord, kBoard, kUnknown };
  struct Case {
    uint32_t reason;
    Kind kind;
  };
  std::vector<Case> cases;
  const uint32_t records[] = {0, 1, 2, 4, 5, 6, 7, 9, 10, 11, 17, 19, 22, 23, 27, 28, 29, 34, 36, 37, 38, 40, 41,
                              42, 43, 44, 45};
  const uint32_t none[] = {3, 12, 18, 20, 21, 24, 35, 46};
  for (uint32_t r : records) cases.push_back({r, kRecord});
  for (uint32_t r : none) cases.push_back({r, kNoRecord});
  cases.push_back({25, kBoard});
  for (uint32_t r : {8u, 13u, 14u, 15u, 16u, 26u, 30u, 31u, 32u, 33u, 39u, 47u, 48u, 100u, 0xFFFFFFFFu})
    cases.push_back({r, kUnknown});
  // The lists hold 27, 8, 1 and 15 reasons. Together they are each number from 0 to 48 once, plus
  // 100 and 0xFFFFFFFF, so a reason moved from one list to another keeps the total at 51.
  ASSERT_EQ(cases.size(), 51u);
  static uint32_t current;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ClearFailureCounts();
    current = c.reason;
    const std::string out = Stdout([] { APP_SYS_CallbackFunction(current, nullptr); });
    const size_t asserts = Count(out, "Routine:APP_SYS_CallbackFunction, pParam failed !!!!ABORT!!!!");
    if (c.kind == kRecord) {
      EXPECT_EQ(asserts, 1u) << out;
      EXPECT_NE(out.find("APP_callback"), std::string::npos) << out;
      EXPECT_TRUE(cbfake::Calls().empty());
    } else {
      EXPECT_EQ(asserts, 0u) << out;
    }
    if (c.kind == kBoard) {
      EXPECT_EQ(Count(out, "invalid point!!\n"), 1u) << out;
      EXPECT_TRUE(cbfake::Calls().empty());
    }
    if (c.kind == kUnknown) {
      EXPECT_TRUE(cbfake::Calls().empty());
    }
    // Reports 35 and 46 are the two that are allowed to post a code without a record.
    EXPECT_TRUE(cbfake::Notifications().empty() || c.reason == 46 || c.reason == 35);
  }
}

// Each report reaches its handler with the fields of its member.
TEST_F(Callback, EachReportHandsItsFieldsToItsHandler) {
  // These are static so that the captureless fill functions in the table can reach them.
  static ServiceListInfo service;
  static uint32_t skip;
  static uint8_t answer;
  static TTK_SDTTResult sdtt;
  static uint32_t notice;
  struct Case {
    uint32_t reason;
    void (*fill)(TTK_UIParam&);
    Calls calls;
  };
  char air[128];
  // The addresses differ from run to run, so the expected call is built here with the same two
  // pointers that row 9 puts in its record.
  std::snprintf(air, sizeof air, "APP_Scan_CheckAirDTVSerivce %p %p", static_cast<void*>(&service),
                static_cast<void*>(&skip));
  const Case cases[] = {
      {0,
       [](TTK_UIParam& p) {
         // This row is filled by byte position: the window takes the first four bytes and the
         // block flag is byte 4. The expected call shows them as 0 and 1.
         const uint32_t window = 0;
         std::memcpy(&p, &window, 4);
         reinterpret_cast<uint8_t*>(&p)[4] = 1;
       },
       {"APP_Video_HandleVChipBlockChange 0 1"}},
      {1, [](TTK_UIParam& p) { p.SignalFormat = {0, 5, 60, 2}; }, {"APP_Video_HandleSignalFormatChange 0 5 60 2"}},
      {2, [](TTK_UIParam& p) { p.SignalStrength = {0, 4, 77, 20}; }, {"APP_Video_HandleSignalStrengthChange 0 77"}},
      {6,
       [](TTK_UIParam& p) {
         // Bytes 4 and 5 get different values, so swapping the two flags would change the expected
         // call.
         reinterpret_cast<uint8_t*>(&p)[4] = 1;
         reinterpret_cast<uint8_t*>(&p)[5] = 0;
       },
       {"APP_Video_HandleAVDataChange 0 1 0"}},
      {9,
       [](TTK_UIParam& p) {
         p.AirDTVService.service = &service;
         p.AirDTVService.skip = &skip;
       },
       {air}},
      {19, [](TTK_UIParam& p) { p.ScanProgress = {{3, 12}}; }, {"APP_Scan_TTKNotifyAutoScanEnd 3 12"}},
      {22, [](TTK_UIParam& p) { p.EITPfUpdate = {{1, 0x400}}; }, {"APP_EPG_pfUpdate_Notify 1 0x400"}},
      {23, [](TTK_UIParam& p) { p.TimeInfo = 0x1234; },
       {"_si_Arib_TotGetInfo", "APP_Arib_TimeInfoNotify_Arib e317 143700"}},
      {27,
       [](TTK_UIParam& p) {
         sdtt.result = 4513;
         p.SDTTInfoParam.SDTTInfo = &sdtt;
       },
       {"APP_Arib_NotifySDTTResult 4513"}},
      {28, [](TTK_UIParam& p) { p.ISDBTLogo = 5; }, {"APP_Logo_NotifyLogo 0x5"}},
      {35, [](TTK_UIParam& p) { p.TuningChanSIStop = 1; }, {"APP_Msg_ClearALLMsg"}},
      {36, [](TTK_UIParam& p) { p.SWDownloadStatus = 3; }, {"APP_Arib_NotifyDownloadStatus 3"}},
      {37,
       [](TTK_UIParam& p) { p.SWDownloadNotice.info = reinterpret_cast<const TTK_SWDownloadInfo*>(&notice); },
       {"APP_Arib_NotifyDownloadSchedule record"}},
      {41,
       [](TTK_UIParam& p) {
         p.freqListUpdateParam.bUpdate = &answer;
         p.freqListUpdateParam.updateType = 2;
       },
       {"APP_Arib_NotifyFreqListUpdate answer 2"}},
      {42, [](TTK_UIParam& p) { p.freqDownStatusParam.freqDownStatus = 0; }, {"APP_Arib_NotifyFreqDownStatus 0"}},
      {44, [](TTK_UIParam& p) { p.bscslogoUpdateStatus = {1, 2}; }, {"APP_Arib_NotifyBSCSLogoStatus 1 2"}},
      {46, [](TTK_UIParam&) {}, {"APP_Scan_ISDBTManualScanEnd"}},
      {45, [](TTK_UIParam& p) { p.BMLTuneChannel.chan_3digit_num = 101; },
       {"APP_Chan_SetBMLChan", "APP_SYS_SendNotify 0x200031"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    cbfake::Reset();
    TTK_UIParam p = Zero();
    c.fill(p);
    Report(c.reason, p);
    EXPECT_EQ(cbfake::Calls(), c.calls);
  }
  // This reads what the last row left behind. Reset runs at the start of each row, so the row for
  // report 45 has to stay at the end of the table.
  EXPECT_EQ(cbfake::Given().bml_chan.chan_3digit_num, 101);
}

TEST_F(Callback, TheLogOnlyRowsNameTheirField) {
  utiltest::MessageCapture log;
  TTK_UIParam p = Zero();
  p.FreqUpdateStatus.status = 1;
  Report(40, p);
  // A fresh record keeps the 1 set for report 40 out of the line that report 43 logs.
  p = Zero();
  p.freqUpdateTimeParam.updateType = 3;
  Report(43, p);
  Report(20, Zero());
  Report(21, Zero());
  Report(24, Zero());
  EXPECT_EQ(log.Count(" _FREQ_UPDATE_STATUS. pParam->freqDownStatusParam.freqDownStatus=1"), 1u);
  EXPECT_EQ(log.Count(" _FREQ_UPDATE_TIME. pParam->freqUpdateTimeParam.updateType=3"), 1u);
  EXPECT_EQ(log.Count("get service name "), 1u);
  EXPECT_EQ(log.Count("get service provider name "), 1u);
  EXPECT_EQ(log.Count("CS Board Reference."), 1u);
  EXPECT_TRUE(cbfake::Calls().empty());
}

TEST_F(Callback, ABookedProgrammeHandsOnItsChannelRecordWholeAndPostsOnce) {
  TTK_UIParam p = Zero();
  static_assert(sizeof p.BookEvent.chan == 24, "six words");
  uint8_t pattern[24];
  // Starts at 0xA0 and rises by 7, wrapping past 255 to end at 0x41. The 24 bytes all differ, so a
  // dropped or moved byte fails the comparison.
  for (int i = 0; i < 24; ++i) pattern[i] = static_cast<uint8_t>(0xA0 + i * 7);
  std::memcpy(&p.BookEvent.chan, pattern, sizeof pattern);
  p.BookEvent.flag = 0xFF;
  utiltest::MessageCapture log;
  Report(5, p);
  EXPECT_EQ(std::memcmp(&cbfake::Given().book_chan, pattern, sizeof pattern), 0);
  EXPECT_EQ(cbfake::Notifications(), Codes{kBooked});
  EXPECT_EQ(log.Count("BOOK Event arrival! Tune  imediately!"), 1u);
}

TEST_F(Callback, ManualScanEndIsIgnoredInServiceMode) {
  cbfake::Given().service_mode = 1;
  Report(46, Zero());
  EXPECT_TRUE(cbfake::Calls().empty());
  cbfake::Given().service_mode = 0;
  // There is no Reset between the two reports, so the single call found below also shows that the
  // first one added nothing.
  Report(46, Zero());
  EXPECT_EQ(cbfake::Calls(), Calls{"APP_Scan_ISDBTManualScanEnd"});
}

// The program's observer hears every report after the callback's own work, with the same record.
TEST_F(Callback, TheObserverHearsEachReportAfterItsWork) {
  struct Heard {
    uint32_t reason;
    const TTK_UIParam* param;
    size_t calls_before;
  };
  static std::vector<Heard> heard;
  heard.clear();
  APP_SYS_SetReportObserver([](uint32_t reason, const TTK_UIParam* param) {
    // The number of calls made so far is stored at the moment the observer runs, which is how the
    // test proves that the callback's own work came first.
    heard.push_back({reason, param, cbfake::Calls().size()});
  });
  TTK_UIParam p = Zero();
  p.ChannelTune.result = 0;
  APP_SYS_CallbackFunction(7, &p);
  APP_SYS_CallbackFunction(100, nullptr);
  APP_SYS_CallbackFunction(7, nullptr);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].reason, 7u);
  EXPECT_EQ(heard[0].param, &p);
  EXPECT_EQ(heard[0].calls_before, 3u);  // switch delay, notification, status
  // The observer hears a reason with no row, and also a tune result whose null record stopped its
  // row.
  EXPECT_EQ(heard[1].reason, 100u);
  EXPECT_EQ(heard[2].param, nullptr);
}

// ---------------------------------------------------------------- tune results

TEST_F(Callback, ATuneResultSetsTheSignalErrorAndAlwaysEndsTheTune) {
  struct Case {
    int code_before;
    uint32_t result;
    int code_after;
    int slot2_raised;
    const char* log;
  };
  // Result 0 clears codes 3 and 4 and leaves the others, here 5 and 2. Result 7 sets code 3, and
  // 23 or 24 sets code 4 even over a 3; each of these raises message 2. Another result, such as 9,
  // is logged and changes nothing.
  const Case cases[] = {
      {5, 0, 5, 0, "TV_Arib_NotifyChannelTune, OK!"},
      {3, 0, 0, 0, "TV_Arib_NotifyChannelTune, OK!"},
      {4, 0, 0, 0, "TV_Arib_NotifyChannelTune, OK!"},
      {2, 0, 2, 0, "TV_Arib_NotifyChannelTune, OK!"},
      {0, 7, 3, 1, "TV_Arib_NotifyChannelTune, NoSignal"},
      {0, 23, 4, 1, "TV_Arib_NotifyChannelTune, result=TV_SYS_NO_PROGRAM"},
      {3, 24, 4, 1, "TV_Arib_NotifyChannelTune, result=TV_SYS_NO_PROGRAM"},
      {3, 9, 3, 0, "TV_Arib_NotifyChannelTune, result=9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code_before << " " << c.result);
    cbfake::Reset();
    cbfake::Given().error_code = c.code_before;
    utiltest::MessageCapture log;
    TTK_UIParam p = Zero();
    p.ChannelTune.result = c.result;
    Report(7, p);
    EXPECT_EQ(cbfake::Given().error_code, c.code_after);
    EXPECT_EQ(cbfake::Given().raised[2], c.slot2_raised);
    EXPECT_EQ(log.Count(c.log), 1u);
    const Calls calls = cbfake::Calls();
    ASSERT_GE(calls.size(), 3u);
    // Error handling may add calls first, so the last three are compared. They are the same for
    // each result: a failed tune ends just as a good one does.
    EXPECT_EQ(Calls(calls.end() - 3, calls.end()),
              (Calls{"APP_Chan_SetChanSwitchDelay 1", "APP_SYS_SendNotify 0x200026", "APP_SYS_ClearSystemStatus 4"}));
    EXPECT_EQ(cbfake::Notifications(), Codes{kTuneEnded});
  }
}

// A tune the channel service did not start (the start-up's, data broadcasting's) left the tuning bit
// clear: it is not cleared again.
TEST_F(Callback, ATuneResultClearsTheTuningBitOnlyWhenItIsSet) {
  cbfake::Given().status = 0;
  TTK_UIParam p = Zero();
  Report(7, p);
  EXPECT_EQ(cbfake::Calls(), (Calls{"APP_Chan_SetChanSwitchDelay 1", "APP_SYS_SendNotify 0x200026"}));
  EXPECT_EQ(cbfake::Notifications(), Codes{kTuneEnded});
}

TEST_F(Callback, NoSignalTwiceRaisesTheMessageTwice) {
  TTK_UIParam p = Zero();
  p.ChannelTune.result = 7;
  Report(7, p);
  Report(7, p);
  // The second report finds code 3 already set and raises the message all the same.
  EXPECT_EQ(cbfake::Given().raised[2], 2);
  EXPECT_EQ(cbfake::Given().error_code, 3);
  EXPECT_EQ(cbfake::Notifications(), (Codes{kTuneEnded, kTuneEnded}));
}

TEST_F(Callback, ADownloadServiceTuneResultIsPrinted) {
  struct Case {
    int code_before;
    uint32_t result;
    int code_after;
    int raised;
    const char* printed;
  };
  // Report 17 treats the error code as report 7 does: 23 and 24 set code 4 and raise message 2,
  // and 0 clears a 3 but not a 5. Result 1 prints the NG line and leaves the code alone.
  const Case cases[] = {
      {0, 23, 4, 1, "_Engineering_NotifyTuningEnd...No service available!![ret:23]\n"},
      {0, 24, 4, 1, "_Engineering_NotifyTuningEnd...No program available!![ret:24]\n"},
      {3, 0, 0, 0, "_Engineering_NotifyTuningEnd ... Return OK !! [ret:0]\n"},
      {5, 0, 5, 0, "_Engineering_NotifyTuningEnd ... Return OK !! [ret:0]\n"},
      {3, 1, 3, 0, "_Engineering_NotifyTuningEnd ... Return NG !! [ret:1]\n"},
  };
  static uint32_t result;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    cbfake::Reset();
    cbfake::Given().error_code = c.code_before;
    result = c.result;
    const std::string out = Stdout([] {
      TTK_UIParam p = Zero();
      p.EngineeringTuningEnd = result;
      Report(17, p);
    });
    EXPECT_EQ(out, c.printed);
    EXPECT_EQ(cbfake::Given().error_code, c.code_after);
    EXPECT_EQ(cbfake::Given().raised[2], c.raised);
    // This is the difference from report 7: no tune-ended code is posted for a download service.
    EXPECT_TRUE(cbfake::Notifications().empty());
  }
}

// ---------------------------------------------------------------- PAT and PMT

void Failure(uint32_t code) {
  TTK_UIParam p;
  std::memset(&p, 0, sizeof p);
  p.AbnormalityFilter = code;
  APP_SYS_CallbackFunction(10, &p);
}
void TableUpdate(uint32_t code) {
  TTK_UIParam p;
  std::memset(&p, 0, sizeof p);
  p.TableUpdate = code;
  APP_SYS_CallbackFunction(34, &p);
}

// One failure of each kind is needed. The PAT failure alone raises nothing; the PMT failure after
// it sets error code 4, raises message 2 and puts both counts back to 0.
TEST_F(Callback, APatThenAPmtFailureRaisesNoProgrammeOnceAndStartsOver) {
  const std::string first = Stdout([] { Failure(2); });
  EXPECT_EQ(first, "TV_Chan_NotifyAbnormalityFilter ..... Reason : PAT Timeout\n");
  EXPECT_EQ(cbfake::Given().raised[2], 0);
  const std::string second = Stdout([] { Failure(3); });
  EXPECT_EQ(second, "TV_Chan_NotifyAbnormalityFilter ..... Reason : PMT Timeout\n");
  EXPECT_EQ(cbfake::Given().error_code, 4);
  EXPECT_EQ(cbfake::Given().raised[2], 1);
  // Both counts are back at 0: another PMT failure alone raises nothing.
  Stdout([] { Failure(3); });
  EXPECT_EQ(cbfake::Given().raised[2], 1);
  EXPECT_TRUE(cbfake::Notifications().empty());
}

// The retune is posted at once, without waiting for a PAT failure. The pair also completes in this
// reverse order, PMT first and PAT second.
TEST_F(Callback, FailureCode5RetunesAndCountsAsAPmtFailure) {
  const std::string out = Stdout([] { Failure(5); });
  EXPECT_EQ(out, "TV_Chan_NotifyAbnormalityFilter ..... Reason : PMT Timeout\n");
  EXPECT_EQ(cbfake::Notifications(), Codes{kRetune});
  EXPECT_EQ(cbfake::Given().raised[2], 0);
  // PAT 0, PMT 1: a PAT failure now completes the pair.
  Stdout([] { Failure(2); });
  EXPECT_EQ(cbfake::Given().raised[2], 1);
  EXPECT_EQ(cbfake::Given().error_code, 4);
}

TEST_F(Callback, PatAndPmtReportsOutsideADigitalSourceDoNothing) {
  cbfake::Given().dtv = 0;
  // Code 4 is what table update 1 would clear on a digital source, so finding it unchanged shows
  // that the update was ignored too.
  cbfake::Given().error_code = 4;
  const std::string out = Stdout([] {
    Failure(2);
    Failure(3);
    Failure(5);
    TableUpdate(1);
  });
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(cbfake::Calls().empty());
  EXPECT_EQ(cbfake::Given().error_code, 4);
}

TEST_F(Callback, ATableUpdateClearsNoProgrammeAndTheCounts) {
  struct Case {
    int code_before;
    uint32_t table;
    int code_after;
    Codes posted;
    bool counts_cleared;
  };
  // Table 1 clears the counts whatever the error code, but clears the code and posts a retune just
  // when the code was 4. Table 2 changes nothing.
  const Case cases[] = {
      {4, 1, 0, {kRetune}, true},
      {3, 1, 3, {}, true},
      {4, 2, 4, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code_before << " " << c.table);
    ClearFailureCounts();
    // Plants one PAT failure. Whether the PMT failure at the end of the loop then raises the
    // message tells if the update cleared the counts, which can't be read directly.
    Stdout([] { Failure(2); });
    cbfake::Given().error_code = c.code_before;
    utiltest::MessageCapture log;
    TableUpdate(c.table);
    // The space after the number keeps table 1 from also matching a longer number that begins with
    // 1.
    EXPECT_EQ(log.Count("bNotifyTableUpdatePara.UpdatedTable = " + std::to_string(c.table) + " "), 1u);
    EXPECT_EQ(cbfake::Given().error_code, c.code_after);
    EXPECT_EQ(cbfake::Notifications(), c.posted);
    // With the counts cleared, the PAT failure before is forgotten: a PMT failure raises nothing.
    Stdout([] { Failure(3); });
    EXPECT_EQ(cbfake::Given().raised[2], c.counts_cleared ? 0 : 1);
  }
}

// ---------------------------------------------------------------- new programmes, temporary services

TEST_F(Callback, NewProgrammesAreLogged) {
  AribPatNewProgram& list = cbfake::Given().new_programs;
  list.count = 2;
  list.program_numbers[0] = 0x408;
  list.program_numbers[1] = 0x409;
  utiltest::MessageCapture log;
  APP_SYS_CallbackFunction(3, nullptr);
  EXPECT_EQ(log.Count("New program is/are detected"), 1u);
  EXPECT_EQ(log.Count("PAT:new program : num=2"), 1u);
  EXPECT_EQ(log.Count("service = 0x408"), 1u);
  EXPECT_EQ(log.Count("service = 0x409"), 1u);
  // The list still holds its two programmes. A result other than 0 must keep them from being
  // logged, so the old lines are cleared before counting.
  cbfake::Given().new_program_result = 1501;
  log.Clear();
  APP_SYS_CallbackFunction(3, nullptr);
  EXPECT_EQ(log.Count("TV_Arib_NotifyNewProgramdetect false(1501)!!"), 1u);
  EXPECT_EQ(log.Count("service = "), 0u);
  EXPECT_TRUE(cbfake::Notifications().empty());
}

TEST_F(Callback, ANewProgrammeCountPastTheListReadsTheListOnly) {
  AribPatNewProgram& list = cbfake::Given().new_programs;
  // The count claims more programmes than the list can hold. The reading has to stop at
  // ARIB_PAT_MAX_PROGRAMS, or it would run past the array.
  list.count = 300;
  for (uint16_t& number : list.program_numbers) number = 0x408;
  utiltest::MessageCapture log;
  APP_SYS_CallbackFunction(3, nullptr);
  EXPECT_EQ(log.Count("service = 0x408"), static_cast<size_t>(ARIB_PAT_MAX_PROGRAMS));
}

TEST_F(Callback, ATemporaryServiceIsKeptAndItsMessageRaised) {
  cbfake::Given().temp_services.fnum = 2;
  APP_SYS_CallbackFunction(12, nullptr);
  // The service information is stored before message 5 is raised, so it is already in place when
  // the message appears.
  EXPECT_EQ(cbfake::Calls(), (Calls{"Corv_Ttk_Arib_GetTemporaryServiceInfo", "APP_Msg_SetTempServiceInfo 2",
                                    "APP_Msg_PutMsg 5"}));
  cbfake::Reset();
  // With a result other than 0 the fetched information is neither kept nor announced.
  cbfake::Given().temp_service_result = 1;
  utiltest::MessageCapture log;
  APP_SYS_CallbackFunction(12, nullptr);
  EXPECT_EQ(cbfake::Calls(), Calls{"Corv_Ttk_Arib_GetTemporaryServiceInfo"});
  EXPECT_EQ(log.Count("TV_Arib_GetTemporaryServiceInfo false(1)!!"), 1u);
}

// ---------------------------------------------------------------- emergency warnings

TTK_UIParam Warning(uint8_t start, uint16_t service, std::vector<uint16_t> areas) {
  TTK_UIParam p;
  std::memset(&p, 0, sizeof p);
  p.EWSInfo.start_end_flag = start;
  p.EWSInfo.service_id = service;
  // The count comes from the whole vector while the copy below stops at the array's size, so a
  // longer vector announces more areas than the record holds.
  p.EWSInfo.area_count = static_cast<uint8_t>(areas.size());
  for (size_t i = 0; i < areas.size() && i < TTK_EWS_AREA_CODES; ++i) p.EWSInfo.EWS_area_code[i] = areas[i];
  return p;
}

TEST_F(Callback, AWarningForTheWatchedServiceIsIgnored) {
  cbfake::Given().service_id = 0x400;
  // The area matches on purpose: the equal service number is then the one thing that can stop the
  // warning.
  cbfake::Given().area_code = 0x5A5;
  Report(11, Warning(1, 0x400, {0x5A5}));
  EXPECT_TRUE(cbfake::Calls().empty());
}

TEST_F(Callback, AWarningRaisesItsMessageForEachMatchingArea) {
  cbfake::Given().area_code = 0x5A5;
  Report(11, Warning(1, 0x410, {0x5A5, 0x111, 0x5A5}));
  // Two of the three areas match, so the message and service number are set twice; the handler
  // doesn't stop at the first match.
  EXPECT_EQ(cbfake::Calls(), (Calls{"APP_Msg_PutMsg 6", "APP_Chan_SetEWSChanServiceID 0x410", "APP_Msg_PutMsg 6",
                                    "APP_Chan_SetEWSChanServiceID 0x410"}));
  cbfake::Reset();
  cbfake::Given().area_code = 0x5A5;
  utiltest::MessageCapture log;
  Report(11, Warning(0, 0x410, {0x5A5}));
  // A start flag of 0 takes the message away again for the matching area and sets no service.
  EXPECT_EQ(cbfake::Calls(), Calls{"APP_Msg_ClearMsg 6"});
  EXPECT_EQ(log.Count("emergency alarm signal is ended"), 1u);
}

TEST_F(Callback, AWarningMatchesTheWideAreaOfTheReceiversArea) {
  cbfake::Given().area_code = 0x5A5;
  // Result 0 means the receiver's area has a wide area, here 0x6B6. The warning's second code
  // matches that and not the area's own 0x5A5; the log shows the two in decimal, 1718 and 1445.
  cbfake::Given().wide_area_result = 0;
  cbfake::Given().wide_area_code = 0x6B6;
  utiltest::MessageCapture log;
  Report(11, Warning(1, 0x410, {0x111, 0x6B6}));
  EXPECT_EQ(cbfake::Given().raised[6], 1);
  EXPECT_EQ(log.Count("areacode = 1445  bEWSInfoParam.EWS_area_code[i] = 1718 "), 1u);
  EXPECT_EQ(log.Count("emergency alarm signal has started"), 1u);
  // Outside a wide-area group the same code does not match.
  cbfake::Reset();
  cbfake::Given().area_code = 0x5A5;
  cbfake::Given().wide_area_code = 0x6B6;
  Report(11, Warning(1, 0x410, {0x6B6}));
  EXPECT_EQ(cbfake::Given().raised[6], 0);
}

TEST_F(Callback, AWarningReadsNoMoreThan53Areas) {
  cbfake::Given().area_code = 0x5A5;
  TTK_UIParam p = Warning(1, 0x410, std::vector<uint16_t>(TTK_EWS_AREA_CODES, 0x5A5));
  // The count says 200, but the record holds 53 codes, all matching. The 53 log lines and 53
  // messages show that reading ends with the array.
  p.EWSInfo.area_count = 200;
  utiltest::MessageCapture log;
  Report(11, p);
  EXPECT_EQ(log.Count("areacode = "), 53u);
  EXPECT_EQ(cbfake::Given().raised[6], 53);
  // No areas: nothing, not even the area log.
  cbfake::Reset();
  log.Clear();
  Report(11, Warning(1, 0x410, {}));
  EXPECT_EQ(log.Count("areacode = "), 0u);
  EXPECT_TRUE(cbfake::Calls().empty());
}

// ---------------------------------------------------------------- event relays

// The relay check runs on a timer service of the test's own, on a manual clock: a marker timer one
// millisecond before the expected period shows the check has not run early.
class Relay : public Callback {
 protected:
  void SetUp() override {
    Callback::SetUp();
    // The relay handler adds its check to this global timer service. clock_ is a member and so
    // exists before SetUp runs, which puts the service on the manual clock from its start.
    g_timer_event = Corv_Util_Timer_Init(kService);
    ASSERT_GT(g_timer_event, 0);
  }
  void TearDown() override {
    Corv_Util_Timer_Destroy(kService);  // its thread ends before the manual clock goes
    g_timer_event = 0;
    Callback::TearDown();
  }
  // The handler takes the time left from the fake, not from the record, which carries the channel
  // number. With more than 15 seconds left the check waits for the excess: 20 gives 5 seconds, and
  // 16 gives 1.
  static void Relayed(int left) {
    cbfake::Given().remain_sec = left;
    TTK_UIParam p;
    std::memset(&p, 0, sizeof p);
    p.EventRelay = 123;
    APP_SYS_CallbackFunction(29, &p);
  }
  // Advances the clock to one millisecond before `ms`, then to `ms`: the check runs at `ms` only.
  void ExpectCheckAt(uint64_t ms, int checks_before) {
    static std::mutex m;
    static std::condition_variable cv;
    static bool marked;
    // The flag is static, so that the captureless timer function can reach it, and would still be
    // true from an earlier call in the same test.
    marked = false;
    ASSERT_GT(Corv_Util_Timer_Add(
                  g_timer_event, "marker",
                  [](uintptr_t) {
                    std::lock_guard<std::mutex> lock(m);
                    marked = true;
                    cv.notify_all();
                  },
                  0, static_cast<unsigned>(ms - 1), 0),
              0);
    clock_->AdvanceMs(ms - 1);
    {
      std::unique_lock<std::mutex> lock(m);
      // The timers run on the service's own thread. Once the marker has run, that thread has
      // reached ms - 1, so the count read below is not just taken too early.
      cv.wait(lock, [] { return marked; });
    }
    EXPECT_EQ(cbfake::RelayChecks(), checks_before);
    clock_->AdvanceMs(1);
    // Advancing the clock does not itself run the check on this thread, so the test waits for it
    // before comparing the count.
    cbfake::WaitRelayChecks(checks_before + 1);
    EXPECT_EQ(cbfake::RelayChecks(), checks_before + 1);
  }
  static constexpr const char* kService = "callback test timers";
  plat::ScopedManualClock clock_;
};

TEST_F(Relay, TwentySecondsLeftChecksTheRelayAfterFiveSeconds) {
  Relayed(20);
  // With time still to go, the relay message is not raised when the report arrives.
  EXPECT_EQ(cbfake::Given().raised[7], 0);
  ExpectCheckAt(5000, 0);
  EXPECT_TRUE(cbfake::Notifications().empty());
}

TEST_F(Relay, SixteenSecondsLeftChecksAfterOneSecond) {
  Relayed(16);
  ExpectCheckAt(1000, 0);
}

TEST_F(Relay, FifteenSecondsLeftShowsTheRelayAtOnce) {
  utiltest::MessageCapture log;
  Relayed(15);
  // At 15 seconds the wait would be 0, so no timer is used: the message is raised and the channel
  // stored within the report. A negative time, as in the second half, does nothing.
  EXPECT_EQ(cbfake::Calls(), (Calls{"APP_Msg_PutMsg 7", "APP_Chan_SetEventDelayChan 123"}));
  EXPECT_EQ(log.Count("left_time = 15"), 1u);
  EXPECT_EQ(log.Count("Event Delay detected, the channel is 123 !"), 1u);
  cbfake::Reset();
  Relayed(-1);
  EXPECT_TRUE(cbfake::Calls().empty());
}

TEST_F(Relay, ANewRelayReplacesThePendingCheck) {
  // Had this first check survived, it would run at 5 seconds, and the count of 0 expected one
  // millisecond before 15 seconds would fail.
  Relayed(20);
  Relayed(30);
  // The first check (due at 5 s) is gone: only the second runs, at 15 s.
  ExpectCheckAt(15000, 0);
  Relayed(17);
  // Time is measured from the clock's present position. 17 seconds left means 2 more seconds, and
  // the earlier check makes the count before it 1.
  ExpectCheckAt(2000, 1);
}

// ---------------------------------------------------------------- parental rating

TTK_UIParam Rating(uint32_t flag, std::vector<std::vector<uint8_t>> entries) {
  TTK_UIParam p;
  std::memset(&p, 0, sizeof p);
  p.ParentalControl.source = flag;
  p.ParentalControl.privateID = 0x77;
  p.ParentalControl.count = static_cast<uint8_t>(entries.size());
  // Each entry is copied as four bytes, three country letters and the rating, so a test must give
  // at least four.
  for (size_t i = 0; i < entries.size(); ++i) std::memcpy(p.ParentalControl.rating[i], entries[i].data(), 4);
  return p;
}

TEST_F(Callback, AJapaneseRatingAboveTheLimitBlocks) {
  struct Case {
    int32_t limit;
    std::vector<uint8_t> entry;
    Calls calls;
  };
  // The age is the rating plus 3, so 10 means 13. A limit of 12 blocks it; 13 does not, as the age
  // must be above the limit; and 0 stands for no limit. The entry for another country is neither
  // saved nor compared.
  const Case cases[] = {
      {12, {'J', 'P', 'N', 10}, {"APP_SYS_SaveCurEventParentCtl 10", "APP_Video_HandleVChipBlockChange 0 1"}},
      {13, {'J', 'P', 'N', 10}, {"APP_SYS_SaveCurEventParentCtl 10"}},
      {0, {'J', 'P', 'N', 10}, {"APP_SYS_SaveCurEventParentCtl 10"}},
      {12, {'U', 'S', 'A', 15}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    cbfake::Reset();
    cbfake::Given().age_limit = c.limit;
    utiltest::MessageCapture log;
    Report(38, Rating(1, {c.entry}));
    EXPECT_EQ(cbfake::Calls(), c.calls);
    EXPECT_EQ(log.Count("\033[31;1mReceive parental control.\033[0m"), 1u);
    EXPECT_EQ(log.Count("\033[31;1mControl age is 13.\033[0m"), c.calls.empty() ? 0u : 1u);
  }
}

TEST_F(Callback, TheEndOfARatingUnblocks) {
  utiltest::MessageCapture log;
  Report(38, Rating(0, {{'J', 'P', 'N', 10}}));
  // Flag 0 ends the control whatever the entries say: the rating of 10 is not used, the block is
  // lifted and the saved value becomes 0.
  EXPECT_EQ(cbfake::Calls(), (Calls{"APP_Video_HandleVChipBlockChange 0 0", "APP_SYS_SaveCurEventParentCtl 0"}));
  EXPECT_EQ(log.Count("\033[31;1mParental control end.\033[0m"), 1u);
}

TEST_F(Callback, EveryRatingEntryOfAFullRecordIsRead) {
  TTK_UIParam p = Rating(2, {});
  p.ParentalControl.count = 255;
  for (int i = 0; i < 255; ++i) {
    // The ratings run from 0 to 17 over and over. 255 entries make 14 full rounds and three more,
    // whose ratings 0, 1 and 2 give ages 3 to 5.
    const uint8_t entry[4] = {'J', 'P', 'N', static_cast<uint8_t>(i % 18)};
    std::memcpy(p.ParentalControl.rating[i], entry, 4);
  }
  // With the limit at 15, rating 12 (age 15) still passes and 13 (age 16) is the first to block.
  // The three left-over entries stay below it, which leaves 14 rounds of five.
  cbfake::Given().age_limit = 15;
  Report(38, p);
  size_t saves = 0, blocks = 0;
  for (const std::string& c : cbfake::Calls()) {
    saves += c.rfind("APP_SYS_SaveCurEventParentCtl", 0) == 0;
    blocks += c == "APP_Video_HandleVChipBlockChange 0 1";
  }
  // One save for each entry, the last included, shows that a count of 255 is read to its end.
  EXPECT_EQ(saves, 255u);
  // Ages 16 to 20 (ratings 13 to 17) are above the limit: five of every eighteen entries.
  EXPECT_EQ(blocks, 14u * 5u);
}

}  // namespace
