// The clock and timer, channel-scan, area and mailbox data sets over the recording fake.
#include <cstring>
#include <map>

#include "DAppMail.h"
#include "DAppScan.h"
#include "DAppTime.h"
#include "menu_set_bench.h"

namespace {

using menutest::AppTest;
using menutest::TextOf;

// The automatic turn-on time as the application keeps it, behind the fake's two calls.
struct TurnOnTime {
  AribDateTime stored = {};
  TurnOnTime() {
    appfake::on::APP_Time_GetAutoTurnOnTime = [this](AribDateTime* t) {
      *t = stored;
      return 0;
    };
    appfake::on::APP_Time_SetAutoTurnOnTime = [this](const AribDateTime* t) {
      stored = *t;
      return 0;
    };
  }
};

class TimeTest : public AppTest {
 protected:
  datatest::SlotBench bench{"DataTime"};
  DAppTime* time = new DAppTime(&bench.slot());
};

// The power-off count-down: each notification lowers it by one; passing below 0 goes to stand-by.
TEST_F(TimeTest, CountDownGoesToStandByWhenItPassesBelowZero) {
  struct Case {
    int start;
    int ticksBeforeStandBy;
  };
  for (const Case c : {Case{60, 61}, Case{0, 1}, Case{3, 4}}) {
    SCOPED_TRACE(c.start);
    appfake::Reset();
    bench.slot().SetInteger(0, DTime::kCountDown, c.start);
    for (int tick = 1; tick < c.ticksBeforeStandBy; ++tick) time->SetSleepTimeCountDown();
    EXPECT_TRUE(appfake::CallsTo("APP_Power_SetPowerMode").empty());
    time->SetSleepTimeCountDown();
    EXPECT_EQ(appfake::CallsTo("APP_Power_SetPowerMode"), std::vector<std::string>{"APP_Power_SetPowerMode(1)"});
    EXPECT_EQ(bench.slot().GetInteger(0, DTime::kCountDown), -1);
  }
}

// The count-down screen's answers put it back to 60 and stop the application's timer.
TEST_F(TimeTest, CountDownAnswersRestartIt) {
  struct Case {
    unsigned int event;
    int clockSet;
    int result;  // what the script reads back
  };
  for (const Case c : {Case{0xf000000e, 1, 1}, Case{0xf000000e, 0, 0}, Case{0xf0000029, 1, 77}}) {
    SCOPED_TRACE(c.event);
    appfake::Reset();
    appfake::on::APP_Time_IsSystemTimeUpdated = [&] { return c.clockSet; };
    bench.slot().SetInteger(0, DTime::kCountDown, 5);
    int result = 77;
    EXPECT_EQ(time->OnEvent(c.event, &result), 1);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(bench.slot().GetInteger(0, DTime::kCountDown), 60);
    EXPECT_EQ(appfake::CallsTo("APP_Power_PowerOffCountDownCancel").size(), 1u);
  }
  int result = 77;
  EXPECT_EQ(time->OnEvent(0xf000000f, &result), 0);
  EXPECT_EQ(result, 77);
}

// The turn-on time entry shows 12-hour values; the AM/PM field moves the hour into its half.
TEST_F(TimeTest, TurnOnHourFollowsTheHalfOfTheDay) {
  TurnOnTime on;
  struct Step {
    int field;
    int value;
    int storedHour;
  };
  const Step steps[] = {
      {DTime::kAMPM, 1, 12},  // afternoon: 0 becomes 12
      {DTime::kHour, 3, 15},  // 3 in the afternoon
      {DTime::kAMPM, 1, 15},  // the same half again keeps the hour (never 27)
      {DTime::kAMPM, 0, 3},   // back to the morning
      {DTime::kHour, 14, 2},  // a 24-hour value in the morning is taken into it
      {DTime::kMinute, 45, 2},
  };
  for (const Step& s : steps) {
    bench.slot().SetInteger(0, s.field, s.value);
    EXPECT_EQ(on.stored.hour, s.storedHour) << "field " << s.field << " = " << s.value;
  }
  EXPECT_EQ(on.stored.min, 45);

  struct Read {
    int hour;
    int shownHour;
    int pm;
  };
  for (const Read r : {Read{0, 0, 0}, Read{11, 11, 0}, Read{12, 0, 1}, Read{15, 3, 1}, Read{23, 11, 1}}) {
    on.stored.hour = static_cast<uint8_t>(r.hour);
    EXPECT_EQ(bench.slot().GetInteger(0, DTime::kHour), r.shownHour) << r.hour;
    EXPECT_EQ(bench.slot().GetInteger(0, DTime::kAMPM), r.pm) << r.hour;
  }
  on.stored.year = 2026;
  on.stored.month = 12;
  on.stored.day = 15;
  bench.slot().SetInteger(0, DTime::kDay, 31);
  EXPECT_EQ(bench.slot().GetInteger(0, DTime::kYear), 2026);
  EXPECT_EQ(bench.slot().GetInteger(0, DTime::kMonth), 12);
  EXPECT_EQ(bench.slot().GetInteger(0, DTime::kDay), 31);
}

TEST_F(TimeTest, SleepTimerAndOnTimerSwitch) {
  struct Case {
    int minutes;
    int shown;
  };
  for (const Case c : {Case{60, 2}, Case{29, 0}, Case{30, 1}, Case{120, 4}}) {
    appfake::on::APP_Time_GetSleepTime = [&] { return c.minutes; };
    EXPECT_EQ(bench.slot().GetInteger(0, DTime::kSleepTime), c.shown) << c.minutes;
  }
  bench.slot().SetInteger(0, DTime::kSleepTime, 3);
  EXPECT_EQ(appfake::CallsTo("APP_Time_SetSleepTime"), std::vector<std::string>{"APP_Time_SetSleepTime(90)"});

  appfake::on::APP_Time_GetAutoTurnOnMode = [](int32_t* mode) {
    *mode = 1;
    return 0;
  };
  EXPECT_EQ(bench.slot().GetInteger(0, DTime::kOnTimerFunc), 0);
  bench.slot().SetInteger(0, DTime::kOnTimerFunc, 0);
  EXPECT_EQ(appfake::CallsTo("APP_Time_SetAutoTurnOnMode"), std::vector<std::string>{"APP_Time_SetAutoTurnOnMode(1)"});
}

// The clock text: GB2312 prefixes (bytes from python3's codec: '午前'.encode('gb2312') is
// ce e7 c7 b0, '午後' ce e7 e1 e1), then "%2d:%02d" of the 12-hour time.
TEST_F(TimeTest, ClockTextIsGb2312) {
  struct Case {
    int updated;
    int hour;
    int minute;
    const char* bytes;
  };
  const Case cases[] = {
      {1, 0, 5, "\xce\xe7\xc7\xb0 0:05"},
      {1, 12, 30, "\xce\xe7\xe1\xe1 0:30"},
      {1, 11, 59, "\xce\xe7\xc7\xb0" "11:59"},
      {1, 23, 0, "\xce\xe7\xe1\xe1" "11:00"},
      {0, 10, 10, "--:--"},
  };
  for (const Case& c : cases) {
    appfake::on::APP_Time_IsSystemTimeUpdated = [&] { return c.updated; };
    appfake::on::APP_Time_GetTime = [&](AribDateTime* t) {
      *t = AribDateTime{2026, 12, 15, 2, static_cast<uint8_t>(c.hour), static_cast<uint8_t>(c.minute), 0};
      return 0;
    };
    const menutest::Text t = TextOf(bench.slot(), DTime::kCurrentTime);
    EXPECT_EQ(t.bytes, c.bytes) << c.hour << ":" << c.minute;
    EXPECT_EQ(t.encoding, 3);
  }
  const menutest::Text other = TextOf(bench.slot(), DTime::kTimeMode);
  EXPECT_EQ(other.bytes, "");
  EXPECT_EQ(other.encoding, 0);
}

// ---------------------------------------------------------------------------------------------

class ScanTest : public AppTest {
 protected:
  void ShowSource(int source) {
    appfake::on::Pelo_SourceItem = [source](int) { return source; };
  }
  datatest::SlotBench bench{"DataScan"};
  DAppScan* scan = new DAppScan(&bench.slot());
};

// BS indices 0 to 7 are the odd transponders 1 to 15, CS indices from 8 the even ones from 2.
TEST_F(ScanTest, ChannelIndexAndPhysicalChannel) {
  struct Case {
    int source;
    int index;
    int physical;
  };
  const Case cases[] = {{154, 3, 7}, {154, 0, 1}, {154, 7, 15}, {155, 13, 12}, {155, 8, 2},
                        {155, 18, 22}, {113, 27, 27}, {113, 13, 13}};
  for (const Case& c : cases) {
    ShowSource(c.source);
    EXPECT_EQ(scan->GetCurrentChanPhyNo(c.index), c.physical) << c.source << " index " << c.index;
    EXPECT_EQ(scan->GetCurrentChanIndex(static_cast<unsigned int>(c.physical)), c.index)
        << c.source << " physical " << c.physical;
  }
  for (int source : {-1, 0, 501}) {
    ShowSource(source);
    EXPECT_EQ(scan->GetCurrentChanPhyNo(5), 0);
    EXPECT_EQ(scan->GetCurrentChanIndex(5), 0);
  }
}

// A satellite index of the other network is not taken, but the level is read again.
TEST_F(ScanTest, SatelliteChannelWriteKeepsItsNetwork) {
  struct Case {
    int source;
    int value;
    int index;      // the channel index afterwards (from 2)
    int physical;   // the channel the level test is set to
  };
  const Case cases[] = {{154, 9, 2, 5}, {154, 5, 5, 11}, {155, 8, 8, 2}, {155, 3, 2, -10}, {113, 4, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source * 100 + c.value);
    appfake::Reset();
    ShowSource(c.source);
    bench.slot().SetInteger(0, DScan::kISDBChannel, 2);
    bench.Bind();
    const size_t updates = Updates(bench);
    appfake::Reset();
    ShowSource(c.source);
    appfake::on::APP_Chan_SignalLevelTestSetPhyNo = [](int physical) { return 40 + physical; };
    bench.slot().SetInteger(0, DScan::kBSCSChannel, c.value);
    EXPECT_EQ(bench.slot().GetInteger(0, DScan::kBSCSChannel), c.index);
    EXPECT_EQ(appfake::CallsTo("APP_Chan_SignalLevelTestSetPhyNo"),
              std::vector<std::string>{"APP_Chan_SignalLevelTestSetPhyNo(" + std::to_string(c.physical) + ")"});
    EXPECT_EQ(bench.slot().GetInteger(0, DScan::kDigitalLevel), 40 + c.physical);
    EXPECT_GT(Updates(bench), updates);
    bench.Unbind();
  }
}

TEST_F(ScanTest, EventsOfTheScanScreens) {
  // The initial-scan flag decides what the automatic scan is told.
  struct Start {
    unsigned int event;
    int initial;
    const char* call;
  };
  for (const Start s : {Start{1, 1, "Pelo_StartAutoScan(0)"}, Start{0xf0000003, 0, "Pelo_StartAutoScan(1)"},
                        Start{1, 2, "Pelo_StartAutoScan(1)"}}) {
    appfake::Reset();
    bench.slot().SetInteger(0, DScan::kIsInitialScan, s.initial);
    int result = 9;
    EXPECT_EQ(scan->OnEvent(s.event, &result), 1);
    EXPECT_EQ(result, 9);
    EXPECT_EQ(appfake::CallsTo("Pelo_StartAutoScan"), std::vector<std::string>{s.call});
  }

  struct Answer {
    unsigned int event;
    const char* call;
    int answer;  // the fake's answer to the call
    int result;  // what the script reads back
  };
  const Answer answers[] = {
      {0xf0000037, "APP_SYS_GetDTVSourceInitStatus", 1, 1}, {0xf0000056, "APP_SYS_GetDTVSourceInitStatus", 0, 0},
      {0xf000003d, "APP_SYS_IsDTVInfoSet", 1, 1},           {0xf000003d, "APP_SYS_IsDTVInfoSet", 0, 0},
      {3, "Pelo_CancelAutoScan", 0, 9},                     {0xf000000d, "APP_Chan_LeaveSignalLevelTest", 0, 9},
  };
  for (const Answer& a : answers) {
    appfake::Reset();
    appfake::on::APP_SYS_GetDTVSourceInitStatus = [&] { return a.answer; };
    appfake::on::APP_SYS_IsDTVInfoSet = [&] { return a.answer; };
    int result = 9;
    EXPECT_EQ(scan->OnEvent(a.event, &result), 1) << a.call;
    EXPECT_EQ(result, a.result) << a.call;
    EXPECT_EQ(appfake::CallsTo(a.call).size(), 1u) << a.call;
  }

  int result = 9;
  appfake::Reset();
  EXPECT_EQ(scan->OnEvent(0xf0000002, &result), 1);  // the user's settings restored
  EXPECT_EQ(result, 1);
  EXPECT_EQ(appfake::Calls(), std::vector<std::string>{"APP_SYS_RestoreUserSetting()"});
  EXPECT_EQ(scan->OnEvent(0xf0000004, &result), 0);
}

// Entering the signal-level test shows the channel the application chose, as an index.
TEST_F(ScanTest, SignalLevelTestStartsOnTheApplicationsChannel) {
  ShowSource(155);
  appfake::on::APP_Chan_EnterSignalLevelTest = [](int32_t* level) {
    *level = 61;
    return 12;
  };
  int result = 0;
  EXPECT_EQ(scan->OnEvent(0xf000000c, &result), 1);
  EXPECT_EQ(bench.slot().GetInteger(0, DScan::kBSCSChannel), 13);
  EXPECT_EQ(bench.slot().GetInteger(0, DScan::kDigitalLevel), 61);

  appfake::on::APP_Chan_SignalLevelTestSetPhyNo = [](int) { return 33; };
  EXPECT_EQ(scan->OnEvent(0xf0000011, &result), 1);
  EXPECT_EQ(appfake::CallsTo("APP_Chan_SignalLevelTestSetPhyNo"),
            std::vector<std::string>{"APP_Chan_SignalLevelTestSetPhyNo(12)"});
  EXPECT_EQ(bench.slot().GetInteger(0, DScan::kDigitalLevel), 33);
}

TEST_F(ScanTest, ProgressAndAntennaPower) {
  EXPECT_EQ(bench.slot().GetItemCount(), 1);
  bench.slot().SetInteger(0, DScan::kProgress, 42);
  EXPECT_EQ(bench.slot().GetInteger(0, DScan::kProgress), 42);
  appfake::on::APP_SYS_GetBSCSPower = [](int32_t* on) {
    *on = 1;
    return 0;
  };
  EXPECT_EQ(bench.slot().GetInteger(0, DScan::kBSCSPowerSupply), 1);
  bench.slot().SetInteger(0, DScan::kBSCSPowerSupply, 0);
  EXPECT_EQ(appfake::CallsTo("APP_SYS_SetBSCSPower"), std::vector<std::string>{"APP_SYS_SetBSCSPower(0)"});
  bench.slot().SetInteger(0, DScan::kAnaChannel, 5);  // not served: reads 0
  EXPECT_EQ(bench.slot().GetInteger(0, DScan::kAnaChannel), 0);
}

// The area choice's application class keeps nothing; the plain set the start-up uses keeps it.
TEST_F(AppTest, AreaApplicationClassIgnoresWrites) {
  datatest::SlotBench bench("DataArea");
  new DAppArea(&bench.slot());
  bench.slot().SetInteger(0, DArea::kArea3, 4);
  EXPECT_EQ(bench.slot().GetInteger(0, DArea::kArea3), 0);
  new DArea(1, &bench.slot());
  bench.slot().SetInteger(0, DArea::kArea3, 4);
  EXPECT_EQ(bench.slot().GetInteger(0, DArea::kArea3), 4);
}

// ---------------------------------------------------------------------------------------------

// A mailbox of the application: mails 1 to n with their read flags (-1: the flag cannot be read),
// newest last. A text asked for mail 0, which does not exist, reads "mail 0".
struct Mailbox {
  std::vector<int> read;  // read flag of mail i + 1
  std::map<int, std::string> contents;
  Mailbox(std::vector<int> flags) : read(std::move(flags)) {
    for (size_t i = 0; i <= read.size(); ++i) contents[static_cast<int>(i)] = "mail " + std::to_string(i);
    appfake::on::APP_Msg_GetNumberOfMail = [this] { return static_cast<int>(read.size()); };
    appfake::on::APP_Msg_GetMailReadFlag = [this](int n, uint8_t* flag) {
      if (n < 1 || n > static_cast<int>(read.size()) || !flag || read[n - 1] < 0) return -1;
      *flag = static_cast<uint8_t>(read[n - 1]);
      return static_cast<int>(*flag);
    };
    appfake::on::APP_Msg_SetMailReadFlag = [this](int n) {
      if (n < 1 || n > static_cast<int>(read.size())) return -1;
      read[n - 1] = 1;
      return 0;
    };
    appfake::on::APP_Msg_GetMailContent = [this](int n) { return contents[n].c_str(); };
    appfake::on::APP_Msg_GetMailTitle = [this](int n) { return contents[n].c_str(); };
    appfake::on::APP_Msg_DelMail = [this](int n) {
      read.erase(read.begin() + (n - 1));
      return 0;
    };
  }
};

class MailTest : public AppTest {
 protected:
  datatest::SlotBench bench{"DataMail"};
  DAppMail* mail = new DAppMail(&bench.slot());
};

// The newest unread mail is shown and marked read; with none left the text is empty.
TEST_F(MailTest, UnreadMailIsShownOnceNewestFirst) {
  Mailbox box({1, 0, 1});
  EXPECT_EQ(bench.slot().GetInteger(0, DMail::kIsUnReadMail), 1);
  const menutest::Text first = TextOf(bench.slot(), DMail::kDisplayContent);
  EXPECT_EQ(first.bytes, "mail 2");
  EXPECT_EQ(first.encoding, 25);
  EXPECT_EQ(box.read, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(bench.slot().GetInteger(0, DMail::kIsUnReadMail), 0);
  const menutest::Text none = TextOf(bench.slot(), DMail::kDisplayContent);
  EXPECT_FALSE(none.null);
  EXPECT_EQ(none.bytes, "");
  EXPECT_EQ(appfake::CallsTo("APP_Msg_GetMailContent"), std::vector<std::string>{"APP_Msg_GetMailContent(2)"});

  // A mail whose flag cannot be read is neither announced nor marked.
  Mailbox broken({1, -1});
  EXPECT_EQ(bench.slot().GetInteger(0, DMail::kIsUnReadMail), 0);
  EXPECT_EQ(TextOf(bench.slot(), DMail::kDisplayContent).bytes, "");
  EXPECT_EQ(broken.read, (std::vector<int>{1, -1}));

  Mailbox two({0, 0, 1, 0, 1});
  EXPECT_EQ(TextOf(bench.slot(), DMail::kDisplayContent).bytes, "mail 4");
  EXPECT_EQ(TextOf(bench.slot(), DMail::kDisplayContent).bytes, "mail 2");
  EXPECT_EQ(TextOf(bench.slot(), DMail::kDisplayContent).bytes, "mail 1");
}

// Item i is mail count - i: newest first.
TEST_F(MailTest, ItemsAreNewestFirst) {
  Mailbox box({1, 0, 1});
  box.contents[3] = "third";
  EXPECT_EQ(bench.slot().GetItemCount(), 3);
  struct Case {
    int item;
    int current;
    int open;
    const char* title;
  };
  for (const Case c : {Case{0, 1, 1, "third"}, Case{1, 2, 0, "mail 2"}, Case{2, 3, 1, "mail 1"}}) {
    EXPECT_EQ(bench.slot().GetInteger(c.item, DMail::kCurrentMail), c.current);
    EXPECT_EQ(bench.slot().GetInteger(c.item, DMail::kTotalMail), 3);
    EXPECT_EQ(bench.slot().GetInteger(c.item, DMail::kIsOpen), c.open);
    EXPECT_EQ(TextOf(bench.slot(), DMail::kMailName, c.item).bytes, c.title);
    EXPECT_EQ(TextOf(bench.slot(), DMail::kMailContent, c.item).bytes, c.title);
  }
  for (int item : {-1, 3, 4}) {
    EXPECT_EQ(bench.slot().GetInteger(item, DMail::kCurrentMail), 0);
    EXPECT_TRUE(TextOf(bench.slot(), DMail::kMailContent, item).null);
  }

  bench.slot().SetInteger(1, DMail::kIsOpen, 1);
  EXPECT_EQ(box.read, (std::vector<int>{1, 1, 1}));
  bench.Bind();
  bench.slot().SetInteger(0, DMail::kDelete, 1);
  EXPECT_EQ(appfake::CallsTo("APP_Msg_DelMail"), std::vector<std::string>{"APP_Msg_DelMail(3)"});
  EXPECT_FALSE(bench.control().calls.empty());
  EXPECT_EQ(bench.slot().GetInteger(1, DMail::kTotalMail), 2);
  bench.slot().SetInteger(2, DMail::kDelete, 1);  // no such mail now
  EXPECT_EQ(appfake::CallsTo("APP_Msg_DelMail").size(), 1u);
}

// A title's length stops at its end: the bytes after the application's text are not shown.
TEST_F(MailTest, TextLengthStopsAtTheText) {
  Mailbox box({1});
  ASSERT_EQ(bench.slot().GetItemCount(), 1);  // as a list control asks before its items
  static char buffer[2048 + 16];
  std::memset(buffer, 'x', sizeof buffer);
  std::memcpy(buffer, "short", 6);
  appfake::on::APP_Msg_GetMailTitle = [](int) { return static_cast<const char*>(buffer); };
  EXPECT_EQ(TextOf(bench.slot(), DMail::kMailName).bytes, "short");
  std::memset(buffer, 'y', sizeof buffer);
  appfake::on::APP_Msg_GetMailContent = [](int) { return static_cast<const char*>(buffer); };
  EXPECT_EQ(TextOf(bench.slot(), DMail::kMailName).bytes.size(), 50u);
  EXPECT_EQ(TextOf(bench.slot(), DMail::kMailContent).bytes.size(), 2048u);
  appfake::on::APP_Msg_GetMailContent = [](int) { return static_cast<const char*>(nullptr); };
  const menutest::Text missing = TextOf(bench.slot(), DMail::kMailContent);
  EXPECT_TRUE(missing.bytes.empty());
}

}  // namespace
