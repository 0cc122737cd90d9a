// The day labels of the programme guide (slot "DataEPGDate", 8 items, one a day shown), each
// "%d(%s)" of the day of the month and the weekday. Any field name selects its one field.
#pragma once

#include "pelo_data/table_data_set.h"

class DEPGDate : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kDateAndWeek = 0,
  };

  DEPGDate(unsigned int itemCount, peloxx::IDataSlot* slot);
};
