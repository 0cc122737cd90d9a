// The header of the programme guide (slot "DataDEPGCurSrc", 1 item): the guide's title for the
// network shown, a booking mark and the current date and time as text.
#pragma once

#include "pelo_data/table_data_set.h"

class DEPGCurSrc : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kCurSource = 0,
    kIsBook = 1,
    kCurTimeAndDate = 2,
  };

  DEPGCurSrc(unsigned int itemCount, peloxx::IDataSlot* slot);
};
