/*
 * Keeps the check marks of the days and turns them into one text. GetString formats a day's label
 * and leaves it in g_labels; SetInteger joins the stored labels of the checked days into
 * DateString. A day's label must therefore be read before the day is checked, or it joins as empty
 * text.
 */
#include "DAppProgramSearchDate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app_neighbours.h"
#include "field_text.h"

char DateString[80];

namespace {
// The labels of the eight days as last read.
char g_labels[DAppProgramSearchDate::kDays][10];

// EUC-JP weekday names, 0 Sunday .. 6 Saturday.
const char* const kWeekdays[7] = {"\xC6\xFC", "\xB7\xEE", "\xB2\xD0", "\xBF\xE5", "\xCC\xDA", "\xB6\xE2", "\xC5\xDA"};
}  // namespace

DAppProgramSearchDate::DAppProgramSearchDate(peloxx::IDataSlot* slot) : DProgramSearchDate(kDays, slot) {}

int DAppProgramSearchDate::GetInteger(int item, int field) {
  return field == kDataCheck && IsDay(item) ? DProgramSearchDate::GetInteger(item, field) : 0;
}

void DAppProgramSearchDate::SetInteger(int item, int field, int value) {
  if (field != kDataCheck || !IsDay(item)) return;
  DProgramSearchDate::SetInteger(item, field, value);
  size_t used = 0;
  DateString[0] = '\0';
  for (int i = 0; i < kDays; ++i) {
    if (DProgramSearchDate::GetInteger(i, kDataCheck) != 1) continue;
    const int n = std::snprintf(DateString + used, sizeof DateString - used, "%s%s", used ? "," : "", g_labels[i]);
    // snprintf returns the length it wanted, so a result that reaches the remaining space means a
    // cut label; stopping here keeps `used` inside the buffer.
    if (n < 0 || static_cast<size_t>(n) >= sizeof DateString - used) break;
    used += static_cast<size_t>(n);
  }
  std::printf("\nDateString[%s]\n", DateString);
}

const void* DAppProgramSearchDate::GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  if (field != kDate || !IsDay(item)) return peloapp::AnswerText("", 0, 0, bytes, encoding);
  AribDateTime today{};
  APP_Time_GetTime(&today);
  const int day = ap_epg_getMonthDay(&today, item);
  // The modulo carries the week over: week 5 and item 3 give 8 % 7 = 1, Monday.
  const char* weekday = kWeekdays[(today.week + item) % 7];
  char* label = g_labels[item];
  const int n = std::snprintf(label, sizeof g_labels[item], "%d(%s)", day, weekday);
  const unsigned int length = n < 0 ? 0 : std::min<unsigned int>(static_cast<unsigned int>(n), sizeof g_labels[item] - 1);
  return peloapp::AnswerText(label, length, 25, bytes, encoding);
}
