/*
 * Supplies fixed and table-driven texts for programme screens and assembles an event's description
 * in a buffer the caller owns. The lookups return pointers to static strings, so nothing is freed.
 * Describe pushes headings and item texts through TextBuffer, where both text forms and converted
 * broadcast bytes end in one bounded copy. Once a piece has been cut the buffer stays full, and
 * Describe stops converting further items.
 */
#include "epg_texts.h"

#include <algorithm>
#include <cstring>

#include "APP_language.h"

namespace peloapp {
namespace epg {

const char kNoData[] =
    "\xA5\xC7\xA1\xBC\xA5\xBF\xA4\xF2\xBC\xE8\xC6\xC0\xA4\xC7\xA4\xAD\xA4\xDE\xA4\xBB\xA4\xF3\xA4\xC7\xA4\xB7\xA4\xBF"
    "\xA1\xA3";
const char kNoProgramme[] = "\xC8\xD6\xC1\xC8\xA4\xCE\xA5\xC7\xA1\xBC\xA5\xBF\xA4\xCF\xA4\xA2\xA4\xEA\xA4\xDE\xA4\xBB\xA4\xF3\xA1\xA3";
const char kNoProgrammeNote[] = "\xC8\xD6\xC1\xC8\xA4\xCE\xA5\xC7\xA1\xBC\xA5\xBF\xA4\xCF\xA4\xA2\xA4\xEA\xA4\xDE\xA4\xBB\xA4\xF3";
const char kOverview[] = "\xC8\xD6\xC1\xC8\xB3\xB5\xCD\xD7\n\r";

const char kMorningGb[] = "\xCE\xE7\xC7\xB0";
const char kAfternoonGb[] = "\xCE\xE7\xE1\xE1";
const char kUndecidedGb[] = "\xCE\xB4\xB6\xA8";

const char* GenreName(int genreClass) {
  // The position is the genre class, so order matters. The size 18 is repeated in the range check
  // below; raising it without adding names would return null for a valid class.
  static const char* const kNames[18] = {
      "\xA5\xCB\xA5\xE5\xA1\xBC\xA5\xB9\xA1\xBF\xCA\xF3\xC6\xBB",                      // ニュース／報道
      "\xA5\xB9\xA5\xDD\xA1\xBC\xA5\xC4",                                              // スポーツ
      "\xBE\xF0\xCA\xF3\xA1\xBF\xA5\xEF\xA5\xA4\xA5\xC9\xA5\xB7\xA5\xE7\xA1\xBC",      // 情報／ワイドショー
      "\xA5\xC9\xA5\xE9\xA5\xDE",                                                      // ドラマ
      "\xB2\xBB\xB3\xDA",                                                              // 音楽
      "\xA5\xD0\xA5\xE9\xA5\xA8\xA5\xC6\xA5\xA3",                                      // バラエティ
      "\xB1\xC7\xB2\xE8",                                                              // 映画
      "\xA5\xA2\xA5\xCB\xA5\xE1\xA1\xBF\xC6\xC3\xBB\xA3",                              // アニメ／特撮
      "\xA5\xC9\xA5\xAD\xA5\xE5\xA5\xE1\xA5\xF3\xA5\xBF\xA5\xEA\xA1\xBC\xA1\xBF\xB6\xB5\xCD\xDC",  // ドキュメンタリー／教養
      "\xB7\xE0\xBE\xEC\xA1\xBF\xB8\xF8\xB1\xE9",                                      // 劇場／公演
      "\xBC\xF1\xCC\xA3\xA1\xBF\xB6\xB5\xB0\xE9",                                      // 趣味／教育
      "\xCA\xA1\xBB\xE3",                                                              // 福祉
      "\xCD\xBD\xC8\xF7",                                                              // 予備
      "\xCD\xBD\xC8\xF7",                                                              // 予備
      "\xB3\xC8\xC4\xA5",                                                              // 拡張
      "\xA4\xBD\xA4\xCE\xC2\xBE",                                                      // その他
      "\xA5\xB9\xA5\xDD\xA1\xBC\xA5\xC4",                                              // スポーツ
      "\xB1\xC7\xB2\xE8",                                                              // 映画
  };
  return genreClass >= 0 && genreClass < 18 ? kNames[genreClass] : nullptr;
}

const char* WeekdayGb(int week) {
  // Slot 0 is a placeholder that lets weeks 1 to 7 index directly. Out-of-range weeks also give an
  // empty string, not null.
  static const char* const kDays[8] = {"",         "\xD4\xC2", "\xBB\xF0", "\xCB\xAE",
                                       "\xC4\xBE", "\xBD\xF0", "\xCD\xC1", "\xC8\xD5"};
  return week >= 0 && week < 8 ? kDays[week] : "";
}

int SoundIndex(const EPG_EventBInfo& basic) {
  const int t1 = basic.audio_components[0].component_type, t2 = basic.audio_components[1].component_type;
  switch (basic.audio_component_num) {
    // Type 3 gives 2, type 4 gives 12.
    case 1: return t1 - 1 < 3 ? t1 - 1 : 12;
    // With types 1 to 3 the nine ordered pairs fill 3 to 11 without overlap: (1,1) gives 3, (2,1)
    // gives 6, (3,3) gives 11.
    case 2: return t1 == 1 ? t2 + 2 : t1 == 2 ? t2 + 5 : t2 + t1 + 5;
    default: return 13;
  }
}

const char* HalfDayMark(int hour) { return hour >= 12 ? kAfternoonGb : kMorningGb; }
// Noon becomes 0, not 12: 12 is shown as hour 0 with the afternoon mark. The threshold must match
// HalfDayMark's.
int HalfDayHour(int hour) { return hour >= 12 ? hour - 12 : hour; }

// The buffer is borrowed and must outlive this object. With room 0 it is not touched at all.
TextBuffer::TextBuffer(char* buffer, size_t room) : buffer_(buffer), room_(room) {
  if (room_ > 0) buffer_[0] = '\0';
}

namespace {
// Bytes of the EUC-JP character that starts with `lead`.
size_t CharacterBytes(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead == 0x8F) return 3;
  return 2;
}
}  // namespace

void TextBuffer::Append(const char* text, size_t length) {
  if (full_ || !text || room_ == 0) return;
  // Cannot wrap: room_ is at least 1 here and used_ stays at or below room_ - 1, which keeps a
  // byte for the terminator.
  const size_t space = room_ - 1 - used_;
  size_t take = length;
  // Only a piece that is too long is walked by character. With 3 bytes left and two 2-byte
  // characters, the first is taken and the second would need 4, so 2 bytes are copied.
  if (take > space) {
    take = 0;
    while (take < length) {
      const size_t n = CharacterBytes(static_cast<unsigned char>(text[take]));
      if (take + n > space) break;
      take += n;
    }
    // Stays set even if a byte is left over, so a later short piece cannot follow the gap.
    full_ = true;
  }
  std::memcpy(buffer_ + used_, text, take);
  used_ += take;
  buffer_[used_] = '\0';
}

void TextBuffer::Append(const char* text) { Append(text, text ? std::strlen(text) : 0); }

void TextBuffer::AppendBroadcast(const uint8_t* bytes, size_t length) {
  if (full_ || length == 0) return;
  // The limit applies to the converted text, whose length may differ from the input's. A null
  // result adds nothing.
  Append(App_lang_converter(bytes, static_cast<unsigned int>(length), 1));
}

void Describe(const EPG_EventExtendInfo& info, int items, bool noteEmpty, TextBuffer* out) {
  // Keeps the loop below inside the item array whatever count the caller passes.
  items = std::min(items, kEpgExtendItems);
  if (items <= 0) {
    out->Append(kNoProgramme);
    return;
  }
  out->Append(kOverview);
  const EPG_ExtendItem& first = info.item[0];
  // The stored length is capped at the field's size, so an oversized one cannot read past the
  // array.
  const size_t firstLength = std::min<size_t>(first.content_len, sizeof first.content);
  if (noteEmpty && firstLength == 0) out->Append(kNoProgrammeNote);
  out->AppendBroadcast(first.content, firstLength);
  // Item 0's own name is not shown; the fixed heading above stands in its place.
  for (int i = 1; i < items && !out->Full(); ++i) {
    const EPG_ExtendItem& item = info.item[i];
    out->Append("\n\r\n\r");
    out->AppendBroadcast(item.name, std::min<size_t>(item.name_len, sizeof item.name));
    out->Append("\n\r");
    out->AppendBroadcast(item.content, std::min<size_t>(item.content_len, sizeof item.content));
  }
}

}  // namespace epg
}  // namespace peloapp
