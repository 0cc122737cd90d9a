// The mail list of the UI's mail screen over the mailbox store: the list titles, the texts and the
// read flags. The title and text are returned in buffers of the calling thread (the UI's main thread
// reads them), overwritten by its next call.
#include <cstdio>
#include <cstring>

#include "APP_Message.h"
#include "APP_config.h"
#include "app_trace.h"
#include "euc_text.h"

namespace {

// The list title: the date, then the text to this many bytes in all, then "...".
constexpr size_t kTitleText = 45;
constexpr char kTitleMore[] = "...";
constexpr size_t kTitleSize = 50;
static_assert(kTitleText + sizeof kTitleMore <= kTitleSize, "the title buffer holds the longest title");

// Mail n, or a cleared record when there is none.
APP_MailRecord MailOrEmpty(int number) {
  APP_MailRecord mail;
  std::memset(&mail, 0, sizeof mail);
  if (Mail_CFG_GetEmailByIndex(&mail, static_cast<uint32_t>(number)) != 0) std::memset(&mail, 0, sizeof mail);
  return mail;
}

}  // namespace

extern "C" {

void APP_Msg_InitMail(void) { Mail_CFG_Init(); }

int APP_Msg_GetNumberOfMail(void) { return Mail_CFG_GetNumberOfMail(); }

const char* APP_Msg_GetMailTitle(int number) {
  static thread_local char title[kTitleSize];
  std::memset(title, 0, sizeof title);
  const APP_MailRecord mail = MailOrEmpty(number);
  int used = std::snprintf(title, sizeof title, " %d/%d/%d  ", mail.year, mail.month, mail.day);
  size_t at = used < 0 ? 0 : static_cast<size_t>(used);
  if (at > kTitleText) at = kTitleText;  // cannot happen with 16- and 8-bit date fields
  // Whole characters only: a two- or three-byte character that would pass the limit is left out.
  const size_t text_length = euctext::WholeCharacters(mail.text, strnlen(mail.text, sizeof mail.text), kTitleText - at);
  std::memcpy(title + at, mail.text, text_length);
  at += text_length;
  std::memcpy(title + at, kTitleMore, sizeof kTitleMore);
  return title;
}

const char* APP_Msg_GetMailContent(int number) {
  // One more than the stored text, so a text filling its 2048 bytes still ends in a zero byte.
  static thread_local char text[APP_MAIL_TEXT_SIZE + 1];
  const APP_MailRecord mail = MailOrEmpty(number);
  std::memcpy(text, mail.text, APP_MAIL_TEXT_SIZE);
  text[APP_MAIL_TEXT_SIZE] = '\0';
  return text;
}

int APP_Msg_GetMailReadFlag(int number, uint8_t* flag) {
  if (number < 1 || !flag) {
    APP_TRACE(-1, "Arg ERROR!!\n");
    return -1;
  }
  Mail_CFG_GetReadFlagByIndex(flag, static_cast<uint32_t>(number));
  return *flag;
}

int APP_Msg_SetMailReadFlag(int number) {
  if (number < 1) {
    APP_TRACE(-1, "Mail Index should start from 1 not 0.\n");
    return -1;
  }
  if (Mail_CFG_SetReadFlag(static_cast<uint32_t>(number), 1) != 0) return -1;
  return Mail_CFG_SaveInfo();
}

int APP_Msg_DelMail(int number) {
  Mail_CFG_DeleteEmailByIndex(static_cast<uint32_t>(number));
  Mail_CFG_SaveInfo();
  return 0;
}

}  // extern "C"
