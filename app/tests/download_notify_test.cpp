// The download notifications: the notice mails (their EUC-JP texts against iconv's conversion of
// the Japanese text), the software announcement's schedule and version test, the download's status
// steps with the burn of the received image, the SDTT results' wake-up times, and the frequency-list
// and logo results. Over the power-on module's fakes and the download fakes (download_fakes.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "APP_callback.h"
#include "Utility.h"
#include "app_trace.h"
#include "callback_internal.h"
#include "corv_ttk_chan.h"
#include "download_fakes.h"
#include "iconv_text.h"
#include "poweron_fakes.h"

namespace {

constexpr uint32_t kUpdateStateCommand = 0x15f40004;

// Takes plain ints so that the tests can write literals without narrowing. The week field is 1 in
// each date; the fakes' comparison and texts do not read it.
AribDateTime Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return AribDateTime{static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day), 1,
                      static_cast<uint8_t>(hour),  static_cast<uint8_t>(minute), static_cast<uint8_t>(second)};
}

// The text must match the power-on fakes' record of the command letter for letter, as whole lists
// are compared.
std::string Ioctl(int32_t state) { return "ioctl 0x15f40004 " + std::to_string(state); }

// The context is the fixture's log_. Each line gets a newline, so a search text ending in one also
// proves that the line ends there.
void KeepLine(int, int, const char* line, void* context) { static_cast<std::string*>(context)->append(line).append("\n"); }

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlfake::Reset();
    // The trace level is a global that outlives the test, so it is kept here and put back in
    // TearDown. Raising it lets the log lines the tests look for reach the sink.
    old_level_ = trace_levels[APP_TRACE_MODULE];
    trace_levels[APP_TRACE_MODULE] = 6;
    MessageSetSink(KeepLine, &log_);
  }
  void TearDown() override {
    // The sink points into this fixture, so it has to go before log_ is destroyed.
    MessageSetSink(nullptr, nullptr);
    trace_levels[APP_TRACE_MODULE] = old_level_;
    dlfake::Reset();
  }

  // The microcontroller commands and power modes the power-on fakes saw, in order.
  static std::vector<std::string> PowerCalls() {
    std::vector<std::string> out;
    // A reverse search from position 0 can match only at the start, which makes it a prefix test.
    // Other calls the power-on fakes recorded are dropped, so a test can compare the whole list.
    for (const std::string& c : pwrfake::Take())
      if (c.rfind("ioctl 0x15f40004", 0) == 0 || c.rfind("APP_Power_SetPowerMode", 0) == 0) out.push_back(c);
    return out;
  }

  std::string log_;
  int old_level_ = 0;
};

// The text as the mailbox keeps it: its length's bytes, and only zero bytes after them.
std::string MailText(const APP_MailRecord& mail) {
  // Checked first because the length bounds both the loop and the copy below.
  EXPECT_LE(mail.length, sizeof mail.text);
  for (size_t i = mail.length; i < sizeof mail.text; i++) {
    if (mail.text[i] != '\0') {
      ADD_FAILURE() << "byte " << i << " after the text is not zero";
      // One report is enough; without the break each remaining byte could add its own.
      break;
    }
  }
  // Built from the stored length and not up to the first zero byte, so a stray zero inside the
  // text would show as a difference.
  return std::string(mail.text, mail.length);
}

const char kRepackAdvice[] =
    "ご覧になれないチャンネルがある時は、初期設定の地上・BS・110度CSデジタル自動設定の初期スキャンを行ってください。";

TEST_F(DownloadTest, RepackMailOfTheFirstOfJuneIsTheEucJpOfItsText) {
  // Month and day have one digit, which shows that the text has no padding: 6月1日, not 06月01日.
  pwrfake::S().now = Date(2011, 6, 1, 9, 8, 7);
  dlfake::S().freq_up_start = Date(2011, 7, 24);
  dlfake::S().freq_up_end = Date(2011, 8, 31);

  EXPECT_EQ(0, APP_Arib_DownMailNotify(1));

  ASSERT_EQ(1u, dlfake::S().mails.size());
  const APP_MailRecord& mail = dlfake::S().mails[0];
  EXPECT_EQ(0u, mail.zero);
  EXPECT_EQ(2011, mail.year);
  EXPECT_EQ(6, mail.month);
  EXPECT_EQ(1, mail.day);
  EXPECT_EQ(9, mail.hour);
  EXPECT_EQ(8, mail.minute);
  EXPECT_EQ(7, mail.second);
  const std::string expected = apptest::Encode(std::string("2011年6月1日  地上デジタル放送でチャンネル変更が予定されています\n"
                                                           "予定期間:2011年7月24日-2011年8月31日\n\n") +
                                                   kRepackAdvice,
                                               "EUC-JP");
  // An empty text means that the conversion itself failed, so the test stops before blaming the
  // mail.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected, MailText(mail));
  // The notice follows a stored mail; the tests of refused mails expect an empty list here.
  EXPECT_EQ(std::vector<uint32_t>{0x200030}, pwrfake::Notified());
}

TEST_F(DownloadTest, SoftwareAndLogoMailsAreTheEucJpOfTheirTexts) {
  struct Case {
    int kind;
    const char* text;
  } cases[] = {
      {0, "本機のソフトウェアがバージョンアップされました。"},
      {2, "放送局のロゴが更新されました。"},
      {3, "放送局のロゴが更新されました。"},
  };
  // Two-digit month and day, the counterpart of the single digits in the test above.
  pwrfake::S().now = Date(2026, 12, 16, 23, 59, 58);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Only the mails are cleared per round. The notices add up over the loop, which is why three
    // are expected after it.
    dlfake::S().mails.clear();
    EXPECT_EQ(0, APP_Arib_DownMailNotify(c.kind));
    ASSERT_EQ(1u, dlfake::S().mails.size());
    EXPECT_EQ(apptest::Encode(std::string("2026年12月16日  ") + c.text, "EUC-JP"), MailText(dlfake::S().mails[0]));
  }
  EXPECT_EQ(3u, pwrfake::Notified().size());
}

TEST_F(DownloadTest, OtherMailKindsStoreAndPostNothing) {
  // 4 is the first kind past the known 0 to 3, and -1 is the one just below them.
  for (int kind : {4, -1, 100}) {
    EXPECT_EQ(-1, APP_Arib_DownMailNotify(kind));
  }
  EXPECT_TRUE(dlfake::S().mails.empty());
  EXPECT_TRUE(dlfake::CallsTo("Mail_CFG_SaveNewEmail").empty());
  EXPECT_TRUE(pwrfake::Notified().empty());
  EXPECT_NE(std::string::npos, log_.find("Not find down load service!!\n"));
}

TEST_F(DownloadTest, AMailTheMailboxDoesNotStoreIsNotAnnounced) {
  dlfake::S().mail_result = -1;
  EXPECT_EQ(-1, APP_Arib_DownMailNotify(0));
  // The store was tried once and refused; its -1 is the caller's result and no notice goes out.
  EXPECT_EQ(1u, dlfake::CallsTo("Mail_CFG_SaveNewEmail").size());
  EXPECT_TRUE(pwrfake::Notified().empty());
}

// ---------------------------------------------------------------- software announcements

TTK_SWDownloadInfo Announcement(const std::vector<AribDateTime>& starts, uint8_t indicator = 0,
                                uint16_t target = 0) {
  TTK_SWDownloadInfo info;
  // Zeroes every schedule entry, so those past the given starts hold a date of zeros and not
  // leftover stack bytes.
  std::memset(&info, 0, sizeof info);
  info.version_indicator = indicator;
  info.target_version = target;
  // The count is the full number of starts even if fewer fit; only the copying loop is held to the
  // array's size.
  info.schedule_num = static_cast<uint16_t>(starts.size());
  for (size_t i = 0; i < starts.size() && i < TTK_SW_SCHEDULES; i++) {
    info.schedules[i].start = starts[i];
    info.schedules[i].duration = 3600;
  }
  info.total_size = 4096;
  return info;
}

TEST_F(DownloadTest, AnnouncedScheduleIsSortedAndItsEarliestFutureStartPlanned) {
  pwrfake::S().now = Date(2011, 4, 20, 12);
  // The starts are given as the 3rd, 1st and 2nd of May, so taking the first entry or keeping the
  // given order would fail.
  const TTK_SWDownloadInfo info = Announcement({Date(2011, 5, 3, 2), Date(2011, 5, 1, 2), Date(2011, 5, 2, 2)});

  APP_Arib_NotifyDownloadSchedule(&info);

  EXPECT_EQ(std::vector<std::string>{"Corv_Ttk_SW_DownloadSetTime(2011-05-01 02:00:00)"},
            dlfake::CallsTo("Corv_Ttk_SW_DownloadSetTime"));
  // The window runs from the chosen start to the next one in sorted order, here May 1 to May 2.
  // May 3 does not appear.
  EXPECT_EQ(std::vector<std::string>{"APP_Time_SetESDownloadTime(2011-05-01 02:00:00, 2011-05-02 02:00:00)"},
            dlfake::CallsTo("APP_Time_SetESDownloadTime"));
  // The size is the total_size that Announcement fills in.
  EXPECT_EQ(std::vector<std::string>{"APP_Burber_SaveSoftwaresize(4096)"}, dlfake::CallsTo("APP_Burber_SaveSoftwaresize"));
  EXPECT_EQ(std::vector<uint32_t>{0x200012}, pwrfake::Notified());
  // The toolkit raised the set time's status within its call; the status only logs.
  EXPECT_EQ(std::vector<uint32_t>{_TTK_DOWNLOAD_SET_TIME_}, dlfake::S().statuses_raised);
  EXPECT_TRUE(PowerCalls().empty());
}

TEST_F(DownloadTest, ALastOnlyFutureStartIsBothEndsOfTheWindow) {
  pwrfake::S().now = Date(2011, 4, 20, 12);
  // The second start equals the present moment to the second and does not count as future. Only
  // May 5 is left, and with no entry after it the same time fills both places.
  const TTK_SWDownloadInfo info = Announcement({Date(2011, 4, 1), Date(2011, 4, 20, 12), Date(2011, 5, 5, 3)});

  APP_Arib_NotifyDownloadSchedule(&info);

  EXPECT_EQ(std::vector<std::string>{"APP_Time_SetESDownloadTime(2011-05-05 03:00:00, 2011-05-05 03:00:00)"},
            dlfake::CallsTo("APP_Time_SetESDownloadTime"));
}

TEST_F(DownloadTest, EntriesPastTheScheduleCountTakeNoPart) {
  pwrfake::S().now = Date(2011, 4, 20, 12);
  // The schedule count is 2 here, and the line below fills a third slot without raising it. If
  // that slot took part, the window would begin on May 1.
  TTK_SWDownloadInfo info = Announcement({Date(2011, 5, 3), Date(2011, 5, 2)});
  info.schedules[2].start = Date(2011, 5, 1);  // left over from an older announcement

  APP_Arib_NotifyDownloadSchedule(&info);

  EXPECT_EQ(std::vector<std::string>{"APP_Time_SetESDownloadTime(2011-05-02 00:00:00, 2011-05-03 00:00:00)"},
            dlfake::CallsTo("APP_Time_SetESDownloadTime"));
}

TEST_F(DownloadTest, AStartTheToolkitAlreadyHoldsChangesNothing) {
  pwrfake::S().now = Date(2011, 4, 20, 12);
  // The held time equals the start that would be chosen, May 1 at 02:00. The whole plan is then
  // skipped: no time set, no size saved, no notice.
  dlfake::S().held_download_time = Date(2011, 5, 1, 2);
  const TTK_SWDownloadInfo info = Announcement({Date(2011, 5, 3, 2), Date(2011, 5, 1, 2), Date(2011, 5, 2, 2)});

  APP_Arib_NotifyDownloadSchedule(&info);

  EXPECT_TRUE(dlfake::S().calls.empty());
  EXPECT_TRUE(pwrfake::Notified().empty());
}

TEST_F(DownloadTest, VersionIndicatorDecidesWhetherTheSoftwareIsWanted) {
  // The running version is the decimal text "257", which is 0x0101. Indicator 1 refuses a target
  // above it, so 0x0102 is out and 0x0100 is in. Indicator 2 refuses one below it. Indicator 3
  // takes 0x0101 and refuses 0x0102. With 0 and 4 the target does not matter.
  struct Case {
    uint8_t indicator;
    uint16_t target;
    bool wanted;  // the current version is 0x0101
  } cases[] = {
      {1, 0x0102, false}, {1, 0x0101, true}, {1, 0x0100, true},  {2, 0x0100, false}, {2, 0x0101, true},
      {2, 0x0102, true},  {3, 0x0102, false}, {3, 0x0101, true}, {0, 0x0200, true},  {4, 0x0001, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "indicator " << int(c.indicator) << " target " << c.target);
    dlfake::Reset();
    pwrfake::S().now = Date(2011, 4, 20, 12);
    // Reset already gives this version; it is written out because the table's targets depend on
    // it.
    dlfake::S().firmware_version = "257";
    const TTK_SWDownloadInfo info = Announcement({Date(2011, 5, 1)}, c.indicator, c.target);
    APP_Arib_NotifyDownloadSchedule(&info);
    // Exactly one of the two calls is made: wanted software gets its time set, and unwanted
    // software sends the toolkit back to watching.
    EXPECT_EQ(c.wanted ? 1u : 0u, dlfake::CallsTo("Corv_Ttk_SW_DownloadSetTime").size());
    EXPECT_EQ(c.wanted ? 0u : 1u, dlfake::CallsTo("Corv_Ttk_SW_DownloadReStart").size());
    // A restart raises the start status within the call.
    EXPECT_EQ(std::vector<uint32_t>{c.wanted ? _TTK_DOWNLOAD_SET_TIME_ : _TTK_DOWNLOAD_START_},
              dlfake::S().statuses_raised);
  }
}

TEST_F(DownloadTest, AScheduleWithoutAFutureStartRestartsTheWatchUnlessItRunsPastItsEntries) {
  pwrfake::S().now = Date(2011, 6, 1);
  TTK_SWDownloadInfo info = Announcement({Date(2011, 5, 1), Date(2011, 5, 2)});
  // A failing restart makes the fake raise the initial status and return 1, which must end in the
  // log line checked below.
  dlfake::S().restart_result = 1;
  APP_Arib_NotifyDownloadSchedule(&info);
  EXPECT_EQ(std::vector<std::string>{"Corv_Ttk_SW_DownloadReStart"}, dlfake::S().calls);
  EXPECT_NE(std::string::npos, log_.find("Restart download failure.\n"));

  dlfake::Reset();
  pwrfake::S().now = Date(2011, 6, 1);
  std::vector<AribDateTime> past(TTK_SW_SCHEDULES, Date(2011, 5, 1));
  info = Announcement(past);
  // Only the count is raised to 60; the entries stay filled with past dates. Such a record is
  // dropped whole, without even the restart that a merely outdated schedule gets.
  info.schedule_num = 60;
  APP_Arib_NotifyDownloadSchedule(&info);
  EXPECT_TRUE(dlfake::S().calls.empty());
}

TEST_F(DownloadTest, AnnouncementsAreLeftAloneInTheServiceModesAndWhenTheUserSaidNo) {
  pwrfake::S().now = Date(2011, 4, 20, 12);
  // A valid future start that would be planned in mode 0, so the silence below comes from the mode
  // or the user's setting.
  const TTK_SWDownloadInfo info = Announcement({Date(2011, 5, 1)});
  for (int32_t mode : {2, 5, 6, 7, 8}) {
    dlfake::S().power_on_mode = mode;
    APP_Arib_NotifyDownloadSchedule(&info);
  }
  // Back to the ordinary mode, so that the setting alone is left to stop the announcement.
  dlfake::S().power_on_mode = 0;
  pwrfake::S().auto_download = 0;
  APP_Arib_NotifyDownloadSchedule(&info);
  EXPECT_TRUE(dlfake::S().calls.empty());
  EXPECT_TRUE(pwrfake::Notified().empty());
}

// ---------------------------------------------------------------- download status

// A download that collected `collected` bytes of `announced` into its buffer.
void Collected(uint32_t announced, std::vector<uint32_t> modules) {
  // Announced size and module sizes are separate inputs, because the burn depends on whether they
  // agree.
  dlfake::S().software_size = announced;
  dlfake::S().buffer.assign(announced, 0xA5);
  dlfake::SetCollectedModules(modules);
}

TEST_F(DownloadTest, ABurnOfTheWholeAnnouncedImageKeepsTheSetOn) {
  // The modules add up to the announced size, 1000 + 2000 = 3000, which is what allows the burn.
  Collected(3000, {1000, 2000});
  APP_Arib_NotifyDownloadStatus(_TTK_DOWNLOAD_BURNING_);
  EXPECT_EQ(std::vector<std::string>{"APP_Burner_BurnNand(/dev/mtd5, buffer, 3000)"}, dlfake::S().calls);
  // Only state 0 is sent. State 1 and the power mode belong to the end of an update, and after a
  // good burn the finish status brings them.
  EXPECT_EQ(std::vector<std::string>{Ioctl(0)}, PowerCalls());
  // The buffer outlives the burn; the finish status frees it later.
  EXPECT_FALSE(dlfake::S().buffer.empty());
  EXPECT_TRUE(dlfake::S().mails.empty());
}

TEST_F(DownloadTest, AFailedBurnFreesTheBufferEndsTheUpdateAndGoesBackToStandBy) {
  Collected(3000, {3000});
  dlfake::S().burn_result = -1;
  APP_Arib_NotifyDownloadStatus(_TTK_DOWNLOAD_BURNING_);
  // The burn was tried once and not repeated, and the buffer is given back at once because no
  // finish status will do it.
  EXPECT_EQ((std::vector<std::string>{"APP_Burner_BurnNand(/dev/mtd5, buffer, 3000)", "APP_SYS_FreeMemForES"}),
            dlfake::S().calls);
  // State 0 opens the update before the burn. After the failure, state 1 closes it and power mode
  // 1 follows last.
  EXPECT_EQ((std::vector<std::string>{Ioctl(0), Ioctl(1), "APP_Power_SetPowerMode(1)"}), PowerCalls());
  EXPECT_TRUE(dlfake::S().buffer.empty());
  EXPECT_TRUE(dlfake::S().mails.empty());
  EXPECT_TRUE(pwrfake::Notified().empty());
  EXPECT_NE(std::string::npos, log_.find("Failed to burn flash!!!!!."));
}

TEST_F(DownloadTest, AnImageOfAnotherSizeOrWithoutAFlashDeviceIsNeverBurned) {
  // Each row breaks one condition and keeps the rest valid. The device has to be exactly
  // "/dev/mtd" and a number: an empty name, another disk, a missing number, a path behind the
  // number and the block device are all refused.
  struct Case {
    const char* why;
    uint32_t announced;
    std::vector<uint32_t> modules;
    const char* device;
    bool buffer;
  } cases[] = {
      {"fewer bytes collected", 3000, {1000, 1000}, "/dev/mtd5", true},
      {"more bytes collected", 3000, {2000, 2000}, "/dev/mtd5", true},
      {"nothing announced", 0, {}, "/dev/mtd5", true},
      {"no buffer", 3000, {3000}, "/dev/mtd5", false},
      {"no device chosen", 3000, {3000}, "", true},
      {"not a flash", 3000, {3000}, "/dev/sda1", true},
      {"no device number", 3000, {3000}, "/dev/mtd", true},
      {"more after the number", 3000, {3000}, "/dev/mtd5/../sda", true},
      {"a block device of the flash", 3000, {3000}, "/dev/mtdblock5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    dlfake::Reset();
    // The fakes' reset does not touch the log. Without this, the refusal line of an earlier row
    // would satisfy the check at the end.
    log_.clear();
    Collected(c.announced, c.modules);
    // Must come after Collected, which fills the buffer.
    if (!c.buffer) dlfake::S().buffer.clear();
    dlfake::S().device = c.device;
    APP_Arib_NotifyDownloadStatus(_TTK_DOWNLOAD_BURNING_);
    // The image is freed and the burner never called, as its line would stand first in this list.
    EXPECT_EQ(std::vector<std::string>{"APP_SYS_FreeMemForES"}, dlfake::S().calls);
    // State 0 is sent although nothing is burned, so the checks run only after the update has been
    // opened. The refusal then ends the same way as a failed burn.
    EXPECT_EQ((std::vector<std::string>{Ioctl(0), Ioctl(1), "APP_Power_SetPowerMode(1)"}), PowerCalls());
    EXPECT_NE(std::string::npos, log_.find("not burned"));
  }
}

TEST_F(DownloadTest, AFinishedDownloadSwitchesTheImageAreaAndLeavesAMail) {
  pwrfake::S().now = Date(2011, 5, 1, 3);
  Collected(3000, {3000});
  APP_Arib_NotifyDownloadStatus(_TTK_DOWNLOAD_FINISH_);
  // The list is compared in order. The buffer goes first, the image area is switched, and the
  // three flags are raised for the next start. Zero for the download time and the size drops the
  // finished plan. The mail comes last.
  EXPECT_EQ((std::vector<std::string>{"APP_SYS_FreeMemForES", "APP_SYS_ChangeWorkdirImageFlag",
                                      "APP_Burber_EnableMCUVersionCheck(1)", "APP_Burber_EnableKernalVersionCheck(1)",
                                      "APP_Burber_SetClearEITFlag(1)", "APP_CFG_SetESDownloadTime(0)",
                                      "APP_Burber_SaveSoftwaresize(0)", "Mail_CFG_SaveNewEmail"}),
            dlfake::S().calls);
  // No state 0 here: this test starts at the finish status, and state 0 belongs to the burning
  // one.
  EXPECT_EQ((std::vector<std::string>{Ioctl(1), "APP_Power_SetPowerMode(1)"}), PowerCalls());
  ASSERT_EQ(1u, dlfake::S().mails.size());
  EXPECT_EQ(apptest::Encode("2011年5月1日  本機のソフトウェアがバージョンアップされました。", "EUC-JP"),
            MailText(dlfake::S().mails[0]));
}

TEST_F(DownloadTest, ATimedOutOrFailedDownloadEndsTheUpdateInStandBy) {
  for (uint32_t status : {_TTK_DOWNLOAD_TIMEOUT_, _TTK_DOWNLOAD_FAILURE_}) {
    dlfake::Reset();
    Collected(3000, {3000});
    APP_Arib_NotifyDownloadStatus(status);
    // Only the buffer is released. The image area, the flags and the planned time stay as they
    // are, and no mail claims an update.
    EXPECT_EQ(std::vector<std::string>{"APP_SYS_FreeMemForES"}, dlfake::S().calls);
    EXPECT_EQ((std::vector<std::string>{Ioctl(1), "APP_Power_SetPowerMode(1)"}), PowerCalls());
    EXPECT_TRUE(dlfake::S().mails.empty());
  }
}

TEST_F(DownloadTest, ArrivalTimeStartsTheDownloadOnlyInItsOwnPowerOnMode) {
  dlfake::S().software_size = 3000;
  dlfake::S().power_on_mode = 5;
  APP_Arib_NotifyDownloadStatus(_TTK_DOWNLOAD_ARRIVE_TIME_);
  // The memory has to be there before the download is selected, because the image is received into
  // it.
  EXPECT_EQ((std::vector<std::string>{"APP_SYS_AllocateMemForES", "APP_Select_ESDownload(1)"}), dlfake::S().calls);
  EXPECT_TRUE(PowerCalls().empty());

  dlfake::Reset();
  dlfake::S().power_on_mode = 5;
  dlfake::S().allocate_result = -1;
  APP_Arib_NotifyDownloadStatus(_TTK_DOWNLOAD_ARRIVE_TIME_);
  // Without memory no download is selected; the set, woken for this job alone, goes straight to
  // stand-by.
  EXPECT_EQ(std::vector<std::string>{"APP_SYS_AllocateMemForES"}, dlfake::S().calls);
  EXPECT_EQ(std::vector<std::string>{"APP_Power_SetPowerMode(1)"}, PowerCalls());

  // The reset puts the power-on mode back to 0, in which the arrival of the time is ignored.
  dlfake::Reset();
  APP_Arib_NotifyDownloadStatus(_TTK_DOWNLOAD_ARRIVE_TIME_);
  EXPECT_TRUE(dlfake::S().calls.empty());
}

TEST_F(DownloadTest, StatusesThatOnlyLogAndUnknownStatusesDoNothing) {
  Collected(3000, {3000});
  // Mixes statuses that write a log line with ones that have no meaning to the handler, up to the
  // largest 32-bit value. Neither kind may call a neighbour.
  for (uint32_t status : {0u, 1u, 2u, 4u, 9u, 100u, 0xFFFFFFFFu}) APP_Arib_NotifyDownloadStatus(status);
  EXPECT_TRUE(dlfake::S().calls.empty());
  EXPECT_TRUE(pwrfake::Take().empty());
  EXPECT_NE(std::string::npos, log_.find("\033[31;1m _TTK_DOWNLOAD_GATHERING_.\033[0m\n"));

  // Emptied so that the next check sees status 9 alone: an unknown status does not even log.
  log_.clear();
  APP_Arib_NotifyDownloadStatus(9);
  EXPECT_EQ("", log_);
}

// ---------------------------------------------------------------- SDTT, frequency lists, logos

TEST_F(DownloadTest, SdttResultsGiveTodaysMidnightAsTheWakeUpTime) {
  // Maker 0xFF is needed for any effect, as the last row shows with the same model 0xF8 under
  // 0x12. Models 0xF7 and 0xF8 share one result and also clear the repack flag. 0xFD lies between
  // two logo models and does nothing.
  struct Case {
    uint8_t maker, model;
    const char* call;  // the time service's call, "" for none
    bool repack_cleared;
  } cases[] = {
      {0xFF, 0xF8, "APP_Time_SetFreqListTime(2011-03-14 00:00:00)", true},
      {0xFF, 0xF7, "APP_Time_SetFreqListTime(2011-03-14 00:00:00)", true},
      {0xFF, 0xFE, "APP_Time_SetBSLogoTime(2011-03-14 00:00:00)", false},
      {0xFF, 0xFC, "APP_Time_SetCSLogoTime(2011-03-14 00:00:00)", false},
      {0xFF, 0xFD, "", false},
      {0x12, 0xF8, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.maker) << "/" << int(c.model));
    dlfake::Reset();
    // An afternoon time, so that the expected 00:00:00 of the same day can only come from cutting
    // off the hours, minutes and seconds.
    pwrfake::S().now = Date(2011, 3, 14, 14, 37, 12);
    const TTK_SDTTResult result{0, 0, c.maker, c.model};
    APP_Arib_NotifySDTTResult(&result);
    // The download fakes and the power-on fakes keep separate records, so the order between them
    // is lost. Both lists are sorted before the comparison, which checks what was called and not
    // in what sequence.
    std::vector<std::string> calls = dlfake::S().calls;
    for (const std::string& p : pwrfake::Take()) calls.push_back(p);
    std::vector<std::string> expected;
    if (c.repack_cleared) expected.push_back("APP_CFG_SetRepackScheduleFlag(0)");
    if (*c.call) expected.push_back(c.call);
    std::sort(calls.begin(), calls.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, calls);
  }
}

TEST_F(DownloadTest, AnSdttTimeOutEndsAStandByJobOrMovesTheMonitorOn) {
  // Maker and model are those that set the frequency-list time when the first field is 0, so the
  // missing call shows that the error code is looked at first.
  const TTK_SDTTResult timeout{4513, 0, 0xFF, 0xF8};
  for (int32_t mode : {2, 5, 6, 7, 8}) {
    dlfake::Reset();
    dlfake::S().power_on_mode = mode;
    APP_Arib_NotifySDTTResult(&timeout);
    EXPECT_EQ(std::vector<std::string>{"APP_Power_SetPowerMode(1)"}, PowerCalls()) << mode;
    EXPECT_TRUE(dlfake::S().calls.empty());
  }
  // After the reset the mode is 0. The set was not woken for a job, so it stays on and the monitor
  // takes its next step.
  dlfake::Reset();
  APP_Arib_NotifySDTTResult(&timeout);
  EXPECT_EQ(std::vector<std::string>{"APP_SYS_StartNextSDTTModeMonitor"}, dlfake::S().calls);
  EXPECT_TRUE(PowerCalls().empty());

  dlfake::Reset();
  // One above the time-out's code: other errors neither end the job nor move the monitor on.
  const TTK_SDTTResult other{4514, 0, 0xFF, 0xF8};
  APP_Arib_NotifySDTTResult(&other);
  EXPECT_TRUE(dlfake::S().calls.empty());
  EXPECT_TRUE(pwrfake::Take().empty());
}

TEST_F(DownloadTest, AFrequencyListUpdateIsAppliedOnlyWhenWokenForItWithChangesOn) {
  // Only mode 6 together with setting 0 answers 1. Setting 1 or 2 turns it to 0, and so does a
  // different mode with setting 0.
  struct Case {
    int32_t mode, setting;
    uint8_t answer;
  } cases[] = {{6, 0, 1}, {6, 1, 0}, {6, 2, 0}, {0, 0, 0}, {5, 0, 0}};
  for (const Case& c : cases) {
    dlfake::Reset();
    dlfake::S().power_on_mode = c.mode;
    dlfake::S().repack_setting = c.setting;
    // Neither possible answer, so a call that forgot to write would be noticed in every row.
    uint8_t update = 0xEE;
    APP_Arib_NotifyFreqListUpdate(&update, 3);
    EXPECT_EQ(c.answer, update) << "mode " << c.mode << " setting " << c.setting;
  }
  APP_Arib_NotifyFreqListUpdate(nullptr, 3);  // a record without its answer byte: nothing to answer
}

TEST_F(DownloadTest, AFrequencyListResultLeavesTheRepackMailUnlessChangesAreOff) {
  pwrfake::S().now = Date(2011, 6, 1);
  // This setting holds back only the mail. The schedule flag, the area information and the
  // effective schedule are still brought up to date, in that order.
  dlfake::S().repack_setting = 2;
  APP_Arib_NotifyFreqDownStatus(0);
  EXPECT_TRUE(dlfake::S().mails.empty());
  EXPECT_EQ((std::vector<std::string>{"APP_CFG_SetRepackScheduleFlag(1)", "APP_SYS_UpdateCurrentAreaFreqUpInfo",
                                      "APP_SYS_SetEffectiveFreqSchedule"}),
            pwrfake::Take());

  dlfake::S().repack_setting = 0;
  dlfake::S().power_on_mode = 6;
  APP_Arib_NotifyFreqDownStatus(0);
  ASSERT_EQ(1u, dlfake::S().mails.size());
  // Looks for the closing advice only, since the start and end of the period were not set in this
  // test.
  EXPECT_NE(std::string::npos, MailText(dlfake::S().mails[0]).find(apptest::Encode(kRepackAdvice, "EUC-JP")));
  const std::vector<std::string> calls = pwrfake::Take();
  // Stops the test before the index two from the end could wrap around on a short list.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ("APP_SYS_SetEffectiveFreqSchedule", calls[calls.size() - 2]);
  // Stand-by comes last, after the schedule has taken effect, because it ends the wake-up.
  EXPECT_EQ("APP_Power_SetPowerMode(1)", calls.back());

  dlfake::Reset();
  // A result other than 0 leaves the flag, the schedule and the mailbox untouched.
  APP_Arib_NotifyFreqDownStatus(1);
  EXPECT_TRUE(dlfake::S().mails.empty());
  EXPECT_TRUE(pwrfake::Take().empty());
}

TEST_F(DownloadTest, ALogoResultLeavesTheLogoMailAndEndsTheLogoWakeUp) {
  pwrfake::S().now = Date(2011, 6, 1);
  // Mode 7 is paired with logo kind 1 here and mode 8 with kind 2 further down; each ends its own
  // wake-up.
  dlfake::S().power_on_mode = 7;
  APP_Arib_NotifyBSCSLogoStatus(0, 1);
  ASSERT_EQ(1u, dlfake::S().mails.size());
  EXPECT_EQ(apptest::Encode("2011年6月1日  放送局のロゴが更新されました。", "EUC-JP"), MailText(dlfake::S().mails[0]));
  EXPECT_EQ(std::vector<std::string>{"APP_Power_SetPowerMode(1)"}, PowerCalls());

  dlfake::Reset();
  dlfake::S().power_on_mode = 8;
  APP_Arib_NotifyBSCSLogoStatus(0, 2);
  // Only the number of mails is checked, as the reset also dropped the date set at the top.
  EXPECT_EQ(1u, dlfake::S().mails.size());
  EXPECT_EQ(std::vector<std::string>{"APP_Power_SetPowerMode(1)"}, PowerCalls());

  dlfake::Reset();
  // A failed result of a known kind, then a good result of an unknown one; each alone is enough to
  // prevent the mail.
  APP_Arib_NotifyBSCSLogoStatus(1, 1);
  APP_Arib_NotifyBSCSLogoStatus(0, 3);
  EXPECT_TRUE(dlfake::S().mails.empty());
  EXPECT_TRUE(PowerCalls().empty());
}

TEST_F(DownloadTest, NullRecordsAreRefusedWithTheAssertionLine) {
  // The assertion line goes to standard output and not through the trace sink, so log_ would not
  // show it.
  testing::internal::CaptureStdout();
  APP_Arib_NotifySDTTResult(nullptr);
  APP_Arib_NotifyDownloadSchedule(nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("ASSERT corv_failed"));
  EXPECT_NE(std::string::npos, out.find("pParam failed"));
  // Both calls return after the assertion line without reading the record or reaching a neighbour.
  EXPECT_TRUE(dlfake::S().calls.empty());
  EXPECT_TRUE(pwrfake::Take().empty());
}

}  // namespace
