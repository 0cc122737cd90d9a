// The mailbox data set: titles and texts of the broadcaster's mails (EUC-JP), read flags, delete.
#include "DAppMail.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app_neighbours.h"

namespace {

constexpr auto kEucJp = static_cast<peloxx::TextEncoding>(25);
constexpr unsigned int kTitleBytes = 50;
constexpr unsigned int kContentBytes = 2048;

// A mail text of at most `limit` bytes: its length stops at the text's end, so nothing after the
// terminating NUL of the application's buffer is drawn.
const void* Text(const char* text, unsigned int limit, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  if (bytes) *bytes = text ? static_cast<unsigned int>(strnlen(text, limit)) : 0;
  if (encoding) *encoding = kEucJp;
  return text;
}

// A mail whose flag cannot be read counts as read: it is neither announced nor marked.
bool IsUnread(int number) {
  uint8_t flag = 0;
  return APP_Msg_GetMailReadFlag(number, &flag) >= 0 && flag == 0;
}

}  // namespace

DAppMail::DAppMail(peloxx::IDataSlot* slot) : DMail(0, slot) {}

int DAppMail::RefreshCount() {
  const int n = APP_Msg_GetNumberOfMail();
  count_ = n < 0 ? 0 : n;
  return count_;
}

int DAppMail::GetItemCount() { return RefreshCount(); }

int DAppMail::GetInteger(int item, int field) {
  if (field == kIsUnReadMail) {
    for (int number = RefreshCount(); number >= 1; --number)
      if (IsUnread(number)) return 1;
    return 0;
  }
  if (!IsMail(item)) return 0;
  switch (field) {
    case kCurrentMail:
      return item + 1;
    case kTotalMail:
      return count_;
    case kIsOpen: {
      uint8_t flag = 0;
      APP_Msg_GetMailReadFlag(Number(item), &flag);
      return flag;
    }
    default:
      return 0;
  }
}

void DAppMail::SetInteger(int item, int field, int) {
  if (!IsMail(item)) return;
  switch (field) {
    case kDelete:
      APP_Msg_DelMail(Number(item));
      RefreshCount();
      if (peloxx::IDataSlot* slot = GetSlot()) slot->Update();
      return;
    case kIsOpen:
      APP_Msg_SetMailReadFlag(Number(item));
      return;
    default:
      return;
  }
}

const void* DAppMail::GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  if (bytes) *bytes = 0;
  if (encoding) *encoding = kEucJp;
  if (!IsMail(item)) return nullptr;
  switch (field) {
    case kMailName:
      return Text(APP_Msg_GetMailTitle(Number(item)), kTitleBytes, bytes, encoding);
    case kMailContent:
      return Text(APP_Msg_GetMailContent(Number(item)), kContentBytes, bytes, encoding);
    case kDisplayContent:
      // The newest unread mail is shown and marked read; with none unread the text is empty.
      for (int number = RefreshCount(); number >= 1; --number) {
        if (!IsUnread(number)) continue;
        APP_Msg_SetMailReadFlag(number);
        std::printf("\n\rUnread Mail index = %x\n\r", number);
        return Text(APP_Msg_GetMailContent(number), kContentBytes, bytes, encoding);
      }
      return Text("", kContentBytes, bytes, encoding);
    default:
      return nullptr;
  }
}
