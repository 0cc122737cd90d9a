// The texts the programme guide's detail and search screens share: the fixed Japanese texts, the
// genre names, the morning/afternoon marks and weekday names, the sound-format index, and a text
// buffer that never cuts a character in two.
#pragma once

#include <cstddef>

#include "epg_records.h"

namespace peloapp {
namespace epg {

// EUC-JP (text encoding 25).
extern const char kNoData[];         // データを取得できませんでした。
extern const char kNoProgramme[];    // 番組のデータはありません。
extern const char kNoProgrammeNote[];  // 番組のデータはありません (before an empty short text)
extern const char kOverview[];       // 番組概要, then "\n\r"
// The genre name of a genre class 0..17 (12 and 13 share one; 16 and 17 are reached only through
// the CS extension); null outside.
const char* GenreName(int genreClass);
// GB2312 (text encoding 3): 午前, 午後, 未定 and the weekday names 1 月 .. 7 日 ("" for others).
extern const char kMorningGb[];
extern const char kAfternoonGb[];
extern const char kUndecidedGb[];
const char* WeekdayGb(int week);

// The sound-format index of an event's audio components: one component of type t gives t - 1
// below 3, else 12; two give t2 + 2 (t1 1), t2 + 5 (t1 2) or t1 + t2 + 5; any other count 13.
int SoundIndex(const EPG_EventBInfo& basic);

// A 12-hour clock: the mark (午前 / 午後, GB2312) and the hour shown for an hour of the day.
const char* HalfDayMark(int hour);
int HalfDayHour(int hour);

// A text of at most `room` - 1 bytes and its terminator. Append adds whole EUC-JP characters while
// they fit; once a piece is cut nothing more is added.
class TextBuffer {
 public:
  TextBuffer(char* buffer, size_t room);
  void Append(const char* text, size_t length);
  void Append(const char* text);
  // ARIB 8-unit bytes converted to EUC-JP.
  void AppendBroadcast(const uint8_t* bytes, size_t length);
  const char* Text() const { return buffer_; }
  size_t Length() const { return used_; }
  bool Full() const { return full_; }

 private:
  char* buffer_;
  size_t room_;
  size_t used_ = 0;
  bool full_ = false;
};

// The description of an event: "番組概要\n\r", item 0's text, then for each further item
// "\n\r\n\r", its heading, "\n\r" and its text (at most 20 items in all). `noteEmpty` puts
// 番組のデータはありません before an empty item 0. With no items the text is 番組のデータはありません。
void Describe(const EPG_EventExtendInfo& info, int items, bool noteEmpty, TextBuffer* out);

}  // namespace epg
}  // namespace peloapp
