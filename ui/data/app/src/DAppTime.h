// The clock and timer data set (slot "DataTime"): the clock text, the automatic turn-on time, the
// sleep timer and the power-off count-down, read from and written to the application's time
// services at every call. One item answered, none stored.
#pragma once

#include "app_globals.h"
#include "dapp.h"
#include "pelo_data/DTime.h"

class DAppTime : public peloapp::Listening<DTime>, public peloapp::SleepCountDown {
 public:
  explicit DAppTime(peloxx::IDataSlot* slot);

  int GetItemCount() override { return 1; }
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;

  // One second of the power-off count-down: below 0 the set goes to stand-by.
  void SetSleepTimeCountDown() override;
  int OnEvent(unsigned int event, int* result) override;

  int countDown() const { return countDown_; }

 private:
  int countDown_ = 60;
  int pm_ = 0;          // the half of the day the turn-on time entry shows
  char clock_[32] = {};  // the clock text of the last GetString
};
