// The programme search's days (slot "DataProgramSearchDate", 8 items): item i is today + i days,
// with its label ("13(月)") and its check mark. Checking a day rebuilds DateString, the chosen
// labels joined by ",", which the conditions screen shows.
#pragma once

#include "pelo_data/DProgramSearchDate.h"

// The chosen days' labels, joined by "," (the labels as the screen last read them).
extern char DateString[80];

class DAppProgramSearchDate : public DProgramSearchDate {
 public:
  static constexpr int kDays = 8;

  explicit DAppProgramSearchDate(peloxx::IDataSlot* slot);

  // Field DataCheck of a day; 0 for anything else.
  int GetInteger(int item, int field) override;
  // Field DataCheck of a day; then DateString is rebuilt.
  void SetInteger(int item, int field, int value) override;
  // Field Date of a day: "%d(%s)", the day of the month and its weekday, EUC-JP.
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;

 private:
  bool IsDay(int item) const { return item >= 0 && item < kDays; }
};
