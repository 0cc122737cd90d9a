// The conditions of the programme search (slot "DataProgramSearch", 1 item): source, major
// and minor genre, the chosen days as text and the command that refreshes that text.
#pragma once

#include "pelo_data/table_data_set.h"

class DProgramSearch : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kSource = 0,
    kLargeGenre = 1,
    kMiddleGenre = 2,
    kDate = 3,
    kUpdateTrigger = 4,
  };

  DProgramSearch(unsigned int itemCount, peloxx::IDataSlot* slot);
};
