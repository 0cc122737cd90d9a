// The hour labels of the programme guide's time axis (slot "DataEPGHour", 24 items): one
// integer each, the hour. The field has no name: any name selects it.
#pragma once

#include "pelo_data/table_data_set.h"

class DEPGHour : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kHour = 0,
  };

  DEPGHour(unsigned int itemCount, peloxx::IDataSlot* slot);
};
