// The mailbox: the oldest mail making room, deletions keeping the read flags in step, stored copies
// refused for a count beyond the mailbox, the unread-mail notice at start-up, the list titles and
// texts, the stored bytes at their offsets (read from the file itself) and appends from another
// thread while the UI reads and deletes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "APP_Message.h"
#include "APP_config.h"
#include "Utility.h"
#include "iconv_text.h"
#include "mail_fakes.h"
#include "mail_internal.h"
#include "platform/bytes.h"
#include "tvtest/tvtest.h"

namespace {

constexpr size_t kHeader = 4;  // the configuration store's header before the record

const std::string& MailPath() {
  static const std::string path = tvtest::Root() + APP_MAIL_FILE;
  return path;
}

APP_MailRecord Mail(uint16_t year, uint8_t month, uint8_t day, const std::string& text) {
  APP_MailRecord mail;
  std::memset(&mail, 0, sizeof mail);
  mail.year = year;
  mail.month = month;
  mail.day = day;
  mail.hour = 14;
  mail.minute = 37;
  mail.second = 5;
  mail.length = static_cast<uint32_t>(text.size());
  std::memcpy(mail.text, text.data(), text.size() < sizeof mail.text ? text.size() : sizeof mail.text);
  return mail;
}

// Mail k of a series: its day and text name it.
APP_MailRecord Numbered(int k) { return Mail(2011, 6, static_cast<uint8_t>(k), "mail " + std::to_string(k)); }

std::string TextOf(uint32_t n) {
  APP_MailRecord mail;
  if (Mail_CFG_GetEmailByIndex(&mail, n) != 0) return "<none>";
  return std::string(mail.text, strnlen(mail.text, sizeof mail.text));
}

int FlagOf(uint32_t n) {
  uint8_t flag = 0xEE;
  if (Mail_CFG_GetReadFlagByIndex(&flag, n) != 0) return -1;
  return flag;
}

// The record bytes as the file holds them (header stripped), read without the store's reader.
std::vector<uint8_t> StoredBytes() {
  std::vector<uint8_t> file = tvtest::ReadFile(MailPath());
  if (file.size() < kHeader) return {};
  return std::vector<uint8_t>(file.begin() + kHeader, file.end());
}

// A stored mailbox written byte by byte: store word, count, nothing else.
void StoreRaw(uint32_t word, uint8_t count, size_t size = APP_MAIL_INFO_SIZE) {
  std::vector<uint8_t> record(size, 0);
  plat::ByteWriter w(record.data(), record.size());
  w.U32(word);
  w.U8(count);
  ASSERT_EQ(Corv_Util_WriteConfig(APP_MAIL_FILE, record.data(), static_cast<unsigned>(record.size())), 0);
}

class MailTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { Fresh(); }
  static void Fresh() {
    ::unlink(MailPath().c_str());
    appmail::ClearForTest();
    mailfake::Reset();
  }
};

TEST_F(MailTest, TheFortyFirstMailDropsTheOldest) {
  for (int k = 1; k <= 40; k++) ASSERT_EQ(Mail_CFG_SaveNewEmail(Numbered(k)), 0);
  for (uint32_t n = 1; n <= 40; n++) ASSERT_EQ(Mail_CFG_SetReadFlag(n, 1), 0);
  ASSERT_EQ(Mail_CFG_GetNumberOfMail(), 40);
  const int writes = appmail::MailWrites();

  ASSERT_EQ(Mail_CFG_SaveNewEmail(Numbered(41)), 0);
  EXPECT_EQ(Mail_CFG_GetNumberOfMail(), 40);
  EXPECT_EQ(TextOf(1), "mail 2");
  EXPECT_EQ(TextOf(39), "mail 40");
  EXPECT_EQ(TextOf(40), "mail 41");
  EXPECT_EQ(FlagOf(39), 1);
  EXPECT_EQ(FlagOf(40), 0);  // the new mail is unread
  EXPECT_EQ(appmail::MailWrites(), writes + 1);
  // Saved: the file holds the new mail in the last entry.
  const std::vector<uint8_t> stored = StoredBytes();
  ASSERT_EQ(stored.size(), APP_MAIL_INFO_SIZE);
  EXPECT_EQ(stored[4], 40);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stored[8 + 39 * 2064 + 16])), "mail 41");
  EXPECT_EQ(stored[82568 + 39], 0);
  EXPECT_EQ(stored[82568 + 38], 1);
}

TEST_F(MailTest, DeletingMailThreeOfFiveKeepsTheReadFlagsInStep) {
  for (int k = 1; k <= 5; k++) ASSERT_EQ(Mail_CFG_SaveNewEmail(Numbered(k)), 0);
  // Flags 1, 0, 1, 1, 0: mail 4 read, mail 5 unread.
  for (uint32_t n : {1u, 3u, 4u}) ASSERT_EQ(APP_Msg_SetMailReadFlag(static_cast<int>(n)), 0);

  EXPECT_EQ(APP_Msg_DelMail(3), 0);
  EXPECT_EQ(APP_Msg_GetNumberOfMail(), 4);
  const char* expected_texts[] = {"mail 1", "mail 2", "mail 4", "mail 5"};
  const int expected_flags[] = {1, 0, 1, 0};
  for (uint32_t n = 1; n <= 4; n++) {
    EXPECT_EQ(TextOf(n), expected_texts[n - 1]) << n;
    uint8_t flag = 0xEE;
    EXPECT_EQ(APP_Msg_GetMailReadFlag(static_cast<int>(n), &flag), expected_flags[n - 1]) << n;
  }
  // The deletion was saved.
  const std::vector<uint8_t> stored = StoredBytes();
  ASSERT_EQ(stored.size(), APP_MAIL_INFO_SIZE);
  EXPECT_EQ(stored[4], 4);
  EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 82568, stored.begin() + 82568 + 4),
            (std::vector<uint8_t>{1, 0, 1, 0}));

  // Deleting the last mail only lowers the count; numbers outside the list change nothing.
  EXPECT_EQ(Mail_CFG_DeleteEmailByIndex(4), 0);
  EXPECT_EQ(Mail_CFG_GetNumberOfMail(), 3);
  EXPECT_EQ(Mail_CFG_DeleteEmailByIndex(0), -1);
  EXPECT_EQ(Mail_CFG_DeleteEmailByIndex(4), -1);
  EXPECT_EQ(Mail_CFG_GetNumberOfMail(), 3);
  EXPECT_EQ(TextOf(3), "mail 4");
}

TEST_F(MailTest, AStoredCountBeyondTheMailboxGivesTheDefaults) {
  struct Case {
    uint8_t count;
    bool taken;
  } cases[] = {{0, true}, {40, true}, {41, false}, {255, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.count));
    Fresh();
    StoreRaw(APP_MAIL_WORD, c.count);
    EXPECT_EQ(Mail_CFG_Init(), c.taken ? 0 : -1);
    EXPECT_EQ(Mail_CFG_GetNumberOfMail(), c.taken ? c.count : 0);
    // Refused: the defaults were saved over the stored copy.
    const std::vector<uint8_t> stored = StoredBytes();
    ASSERT_EQ(stored.size(), APP_MAIL_INFO_SIZE);
    EXPECT_EQ(plat::LoadBe32(stored.data()), APP_MAIL_WORD);
    EXPECT_EQ(stored[4], c.taken ? c.count : 0);
  }
}

TEST_F(MailTest, ForeignOrShortStoredCopiesAreRefusedAndLeaveTheMailboxAlone) {
  ASSERT_EQ(Mail_CFG_SaveNewEmail(Numbered(1)), 0);
  StoreRaw(0x68686869u, 3);
  EXPECT_EQ(Mail_CFG_RestoreInfo(), -1);
  StoreRaw(APP_MAIL_WORD, 3, APP_MAIL_INFO_SIZE - 1);
  EXPECT_EQ(Mail_CFG_RestoreInfo(), -1);
  StoreRaw(APP_MAIL_WORD, 3, APP_MAIL_INFO_SIZE + 1);
  EXPECT_EQ(Mail_CFG_RestoreInfo(), -1);
  EXPECT_EQ(Mail_CFG_GetNumberOfMail(), 1);
  EXPECT_EQ(TextOf(1), "mail 1");
}

TEST_F(MailTest, AStartWithAnUnreadMailPostsTheNoticeOnce) {
  for (int k = 1; k <= 3; k++) ASSERT_EQ(Mail_CFG_SaveNewEmail(Numbered(k)), 0);
  ASSERT_EQ(Mail_CFG_SetReadFlag(1, 1), 0);
  ASSERT_EQ(Mail_CFG_SetReadFlag(3, 0x100), 0);  // the low byte counts: still unread
  ASSERT_EQ(Mail_CFG_SetReadFlag(3, 7), 0);
  ASSERT_EQ(Mail_CFG_SaveInfo(), 0);
  appmail::ClearForTest();
  mailfake::Reset();

  APP_Msg_InitMail();
  EXPECT_EQ(mailfake::Notices(), std::vector<uint32_t>{0x200030});
  EXPECT_EQ(FlagOf(2), 0);
  EXPECT_EQ(FlagOf(3), 1);

  // All read: no notice.
  ASSERT_EQ(APP_Msg_SetMailReadFlag(2), 0);
  appmail::ClearForTest();
  mailfake::Reset();
  EXPECT_EQ(Mail_CFG_Init(), 0);
  EXPECT_TRUE(mailfake::Notices().empty());

  // No stored mailbox: defaults, saved, no notice.
  Fresh();
  EXPECT_EQ(Mail_CFG_Init(), -1);
  EXPECT_TRUE(mailfake::Notices().empty());
  EXPECT_EQ(StoredBytes().size(), APP_MAIL_INFO_SIZE);
}

TEST_F(MailTest, TheTitleOfAMailOfTheFirstOfJune2011) {
  // "A" then kanji: 11 bytes of date, 1 + 16 x 2 of text fit the 45; the 17th kanji would cut.
  const std::string utf8 = "A受信機のソフトウェアを更新しました。新しいバージョン";
  const std::string euc = apptest::Encode(utf8, "EUC-JP");
  ASSERT_FALSE(euc.empty());
  ASSERT_EQ(Mail_CFG_SaveNewEmail(Mail(2011, 6, 1, euc)), 0);
  const std::string title = APP_Msg_GetMailTitle(1);
  EXPECT_EQ(title.substr(0, 11), " 2011/6/1  ");
  EXPECT_LE(title.size(), 48u);
  EXPECT_EQ(title, " 2011/6/1  " + euc.substr(0, 33) + "...");
  EXPECT_EQ(apptest::Decode(title, "EUC-JP"), apptest::Decode(" 2011/6/1  A受信機のソフトウェアを更新しまし...", "UTF-8"));

  // Short texts end first; a mail that is not there gives the zero date.
  ASSERT_EQ(Mail_CFG_SaveNewEmail(Mail(2026, 12, 16, "Hi")), 0);
  EXPECT_STREQ(APP_Msg_GetMailTitle(2), " 2026/12/16  Hi...");
  EXPECT_STREQ(APP_Msg_GetMailTitle(3), " 0/0/0  ...");
  EXPECT_STREQ(APP_Msg_GetMailTitle(0), " 0/0/0  ...");
}

TEST_F(MailTest, TextsComeBackTerminatedEvenWhenTheyFillTheMail) {
  const std::string full(APP_MAIL_TEXT_SIZE, 'x');
  ASSERT_EQ(Mail_CFG_SaveNewEmail(Mail(2011, 6, 1, full)), 0);
  ASSERT_EQ(Mail_CFG_SaveNewEmail(Mail(2011, 6, 2, "second")), 0);
  EXPECT_EQ(std::string(APP_Msg_GetMailContent(1)), full);
  EXPECT_STREQ(APP_Msg_GetMailContent(2), "second");
  EXPECT_STREQ(APP_Msg_GetMailContent(3), "");
  // The title of the full text stops at 45 bytes.
  EXPECT_EQ(std::string(APP_Msg_GetMailTitle(1)), " 2011/6/1  " + std::string(34, 'x') + "...");
}

TEST_F(MailTest, ReadFlagArgumentsOutsideTheListAreRefused) {
  ASSERT_EQ(Mail_CFG_SaveNewEmail(Numbered(1)), 0);
  uint8_t flag = 0x55;
  EXPECT_EQ(APP_Msg_GetMailReadFlag(0, &flag), -1);
  EXPECT_EQ(APP_Msg_GetMailReadFlag(1, nullptr), -1);
  EXPECT_EQ(APP_Msg_GetMailReadFlag(2, &flag), 0x55);  // left as it was
  EXPECT_EQ(APP_Msg_SetMailReadFlag(0), -1);
  EXPECT_EQ(APP_Msg_SetMailReadFlag(2), -1);
  EXPECT_EQ(Mail_CFG_GetReadFlagByIndex(nullptr, 1), -1);
  EXPECT_EQ(Mail_CFG_GetEmailByIndex(nullptr, 1), -1);
  // Numbers are taken by their low byte: 257 is mail 1.
  EXPECT_EQ(Mail_CFG_SetReadFlag(257, 1), 0);
  EXPECT_EQ(FlagOf(1), 1);
}

TEST_F(MailTest, TheStoredBytesStandAtTheirOffsets) {
  ASSERT_EQ(Mail_CFG_SaveNewEmail(Mail(2011, 6, 1, "first")), 0);
  APP_MailRecord second = Mail(0x1234, 12, 31, "second");
  second.hour = 23;
  second.minute = 59;
  second.second = 58;
  ASSERT_EQ(Mail_CFG_SaveNewEmail(second), 0);
  ASSERT_EQ(Mail_CFG_SetReadFlag(1, 1), 0);
  ASSERT_EQ(Mail_CFG_SaveInfo(), 0);

  const std::vector<uint8_t> file = tvtest::ReadFile(MailPath());
  ASSERT_EQ(file.size(), kHeader + 82608u);
  const uint8_t* r = file.data() + kHeader;
  EXPECT_EQ(std::vector<uint8_t>(r, r + 8), (std::vector<uint8_t>{'h', 'h', 'h', 'h', 2, 0, 0, 0}));
  const uint8_t* m2 = r + 8 + 2064;
  EXPECT_EQ(std::vector<uint8_t>(m2, m2 + 16),
            (std::vector<uint8_t>{0, 0, 0, 0, 0x12, 0x34, 12, 31, 23, 59, 58, 0, 0, 0, 0, 6}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m2 + 16), 7), std::string("second\0", 7));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 8 + 16), 5), "first");
  EXPECT_EQ(r[82568], 1);
  EXPECT_EQ(r[82569], 0);
}

TEST_F(MailTest, ASavedMailboxRestoresAsItWas) {
  for (int k = 1; k <= 7; k++) ASSERT_EQ(Mail_CFG_SaveNewEmail(Numbered(k)), 0);
  ASSERT_EQ(Mail_CFG_SetReadFlag(5, 1), 0);
  ASSERT_EQ(Mail_CFG_SaveInfo(), 0);
  const appmail::MailBox before = appmail::MailSnapshot();
  const int writes = appmail::MailWrites();
  ASSERT_EQ(Mail_CFG_SaveInfo(), 0);
  EXPECT_EQ(appmail::MailWrites(), writes);  // nothing changed: nothing written

  appmail::ClearForTest();
  ASSERT_EQ(Mail_CFG_RestoreInfo(), 0);
  const appmail::MailBox after = appmail::MailSnapshot();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(MailTest, AppendsFromTheToolkitThreadWhileTheUiReadsAndDeletes) {
  constexpr int kMails = 120;
  std::thread toolkit([] {
    for (int k = 1; k <= kMails; k++) Mail_CFG_SaveNewEmail(Numbered(k));
  });
  for (int i = 0; i < kMails; i++) {
    const int count = APP_Msg_GetNumberOfMail();
    EXPECT_LE(count, APP_MAIL_MAX);
    const std::string title = APP_Msg_GetMailTitle(1);
    EXPECT_EQ(title.compare(title.size() - 3, 3, "..."), 0);
    EXPECT_LE(title.size(), 48u);
    if (i % 7 == 0) APP_Msg_DelMail(1);
    uint8_t flag = 0;
    APP_Msg_GetMailReadFlag(1, &flag);
    EXPECT_LE(flag, 1);
  }
  toolkit.join();
  // Every mail kept is one of the series, oldest first.
  const int count = Mail_CFG_GetNumberOfMail();
  ASSERT_GT(count, 0);
  ASSERT_LE(count, APP_MAIL_MAX);
  EXPECT_EQ(TextOf(static_cast<uint32_t>(count)), "mail " + std::to_string(kMails));
  int previous = 0;
  for (int n = 1; n <= count; n++) {
    const std::string text = TextOf(static_cast<uint32_t>(n));
    ASSERT_EQ(text.compare(0, 5, "mail "), 0) << text;
    const int k = std::stoi(text.substr(5));
    EXPECT_GT(k, previous);
    previous = k;
  }
}

}  // namespace
