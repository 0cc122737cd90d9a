// The bulletin-board list: counts, titles and texts come from the CS board store at every call;
// a delete removes the message from its path's store and redraws the list.
#include "DAppBoardInfo.h"

#include <cstring>

#include "app_neighbours.h"

namespace {

constexpr peloxx::TextEncoding kEucJp = static_cast<peloxx::TextEncoding>(25);

using TextCall = int (*)(int number, char* text, int* length);

// [path - 1][field]: title (field 0) and text (field 1) of a message.
constexpr TextCall kTextCalls[2][2] = {
    {APP_CSBoard_GetCS1BoardInfoTitleByIndex, APP_CSBoard_GetCS1BoardInfoContentByIndex},
    {APP_CSBoard_GetCS2BoardInfoTitleByIndex, APP_CSBoard_GetCS2BoardInfoContentByIndex},
};

}  // namespace

DAppBoardInfo::DAppBoardInfo(peloxx::IDataSlot* slot) : DBoardInfo(0, slot) {}

int DAppBoardInfo::GetItemCount() {
  cs1Count_ = APP_CSBoard_GetNumberOfCS1BoardMessage();
  cs2Count_ = APP_CSBoard_GetNumberOfCS2BoardMessage();
  // A store that answers a negative count holds nothing on that path.
  if (cs1Count_ < 0) cs1Count_ = 0;
  if (cs2Count_ < 0) cs2Count_ = 0;
  total_ = cs1Count_ + cs2Count_;
  return total_;
}

int DAppBoardInfo::PathOf(int item, int* number) const {
  if (item < 0 || item >= total_) return 0;
  if (item < cs1Count_) {
    *number = item + 1;
    return 1;
  }
  *number = item - cs1Count_ + 1;
  return 2;
}

int DAppBoardInfo::GetInteger(int item, int field) {
  if (item < 0 || item >= total_) return 0;
  switch (field) {
    case kCurrentInfo:
      return item + 1;
    case kTotalInfo:
      return total_;
    default:
      return 0;
  }
}

void DAppBoardInfo::SetInteger(int item, int field, int /*value*/) {
  int number = 0;
  if (field != kDelete) return;
  const int path = PathOf(item, &number);
  if (path == 0) return;
  if (path == 1) {
    APP_CSBoard_DelCS1BoardInfoByIndex(number);
  } else {
    APP_CSBoard_DelCS2BoardInfoByIndex(number);
  }
  if (peloxx::IDataSlot* slot = GetSlot()) slot->Update();
}

const void* DAppBoardInfo::GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  if (encoding) *encoding = kEucJp;
  if (bytes) *bytes = 0;
  text_[0] = '\0';
  int number = 0;
  const int path = PathOf(item, &number);
  if (path == 0 || (field != kInfoName && field != kInfoContent)) return text_;
  int length = kTextBytes;
  if (kTextCalls[path - 1][field](number, text_, &length) != 0) {
    text_[0] = '\0';
    return text_;
  }
  // The store answers the buffer size for a cut text, whose last byte is its terminator: the
  // length answered stops at the first terminator and never passes the buffer.
  text_[kTextBytes - 1] = '\0';
  if (length < 0) length = 0;
  if (length > kTextBytes) length = kTextBytes;
  if (bytes) *bytes = static_cast<unsigned int>(strnlen(text_, static_cast<size_t>(length)));
  return text_;
}
