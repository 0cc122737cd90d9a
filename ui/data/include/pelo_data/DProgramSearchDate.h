// The day choice of the programme search (slot "DataProgramSearchDate", 8 items, item 0
// today): each day's label and whether it is chosen.
#pragma once

#include "pelo_data/table_data_set.h"

class DProgramSearchDate : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kDate = 0,
    kDataCheck = 1,
  };

  DProgramSearchDate(unsigned int itemCount, peloxx::IDataSlot* slot);
};
