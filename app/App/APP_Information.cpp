// The CS bulletin-board messages for the UI's board screen: counts, titles and texts converted from
// the broadcast's ARIB 8-unit coding to EUC-JP, and deletions, over the board store of APP_config.
#include <cstdio>
#include <cstring>
#include <vector>

#include "APP_Information.h"
#include "APP_config.h"
#include "APP_language.h"
#include "app_trace.h"
#include "euc_text.h"

namespace {

// Four getters funnel into Converted and two deleters into Delete, differing only in the network
// and field they pass. Converted fetches a fresh copy of the message on each call, converts it in
// a scratch buffer and then fits it to the caller's. Nothing is kept here between calls, so a
// number means whatever the store holds at that moment.
enum class Field { kTitle, kText };

// `capacity` goes in as the buffer size, zero byte included. It comes back as the text length when
// the text fits, as 0 when the message can't be fetched, and unchanged when the text is cut.
int Converted(uint32_t network, int number, Field field, char* out, int* capacity, const char* routine) {
  if (!out || !capacity) {
    std::printf("file: %s[%d]:%s: invalid point!!\n", __FILE__, __LINE__, routine);
    return -1;
  }
  if (*capacity < 1) {
    APP_TRACE(-1, "%s: no room in a buffer of %d bytes\n", routine, *capacity);
    return -1;
  }
  APP_CSBoardMessage message;
  // Numbers start at 1; testing that first keeps a negative one from being cast to a huge index.
  if (number < 1 || CSBoard_CFG_GetCSBoardInfo(network, static_cast<uint32_t>(number), &message) != 0) {
    *capacity = 0;
    return -1;
  }
  // The converter writes up to APP_LANG_BUFFER_SIZE bytes into a cleared buffer.
  std::vector<char> converted(APP_LANG_BUFFER_SIZE, '\0');
  const bool title = field == Field::kTitle;
  const uint8_t* source = title ? message.title : message.text;
  const uint32_t limit = title ? APP_CSBOARD_TITLE : APP_CSBOARD_TEXT;
  const uint32_t stored = title ? message.title_len : message.text_len;
  // The stored length is capped at the field's size so the converter isn't told to read past it.
  const uint32_t length = stored < limit ? stored : limit;
  const int converted_length = App_lang_converter_with_return_buff(source, length, converted.data(), 1);
  if (!title && network == APP_CSBOARD_CS2) {
    APP_TRACE(3, "data length: %d\n", static_cast<int>(length));
    APP_TRACE(3, "after converter data length: %d\n", converted_length);
  }
  // A negative converter result counts as empty text, and the call still returns 0.
  const size_t have = converted_length > 0 ? static_cast<size_t>(converted_length) : 0;
  const size_t room = static_cast<size_t>(*capacity);
  // Strictly less, to leave room for the zero byte: with room 10, 9 bytes fit and 10 are cut.
  if (have < room) {
    std::memcpy(out, converted.data(), have);
    out[have] = '\0';
    *capacity = static_cast<int>(have);
    return 0;
  }
  // Too long for the caller: whole characters within capacity - 1 bytes, then a zero byte.
  const size_t kept = euctext::WholeCharacters(converted.data(), have, room - 1);
  std::memcpy(out, converted.data(), kept);
  // With room 10 and 12 bytes of two-byte characters, 8 are kept and 2 zeroed.
  std::memset(out + kept, 0, room - kept);
  return 0;
}

int Delete(uint32_t network, int number) {
  // Any number below 1 reaches the store as 0, where Converted would refuse it.
  if (number < 1) return CSBoard_CFG_DeleteCSBoardInfo(network, 0);
  return CSBoard_CFG_DeleteCSBoardInfo(network, static_cast<uint32_t>(number));
}

}  // namespace

extern "C" {

int APP_CSBoard_GetNumberOfCS1BoardMessage(void) { return CSBoard_CFG_GetNumberOfBoardInfo(APP_CSBOARD_CS1); }
int APP_CSBoard_GetNumberOfCS2BoardMessage(void) { return CSBoard_CFG_GetNumberOfBoardInfo(APP_CSBOARD_CS2); }

int APP_CSBoard_GetCS1BoardInfoTitleByIndex(int number, char* text, int* length) {
  return Converted(APP_CSBOARD_CS1, number, Field::kTitle, text, length, __func__);
}
int APP_CSBoard_GetCS1BoardInfoContentByIndex(int number, char* text, int* length) {
  return Converted(APP_CSBOARD_CS1, number, Field::kText, text, length, __func__);
}
int APP_CSBoard_GetCS2BoardInfoTitleByIndex(int number, char* text, int* length) {
  return Converted(APP_CSBOARD_CS2, number, Field::kTitle, text, length, __func__);
}
int APP_CSBoard_GetCS2BoardInfoContentByIndex(int number, char* text, int* length) {
  return Converted(APP_CSBOARD_CS2, number, Field::kText, text, length, __func__);
}

int APP_CSBoard_DelCS1BoardInfoByIndex(int number) { return Delete(APP_CSBOARD_CS1, number); }
int APP_CSBoard_DelCS2BoardInfoByIndex(int number) { return Delete(APP_CSBOARD_CS2, number); }

}  // extern "C"
