// The input-source list (slot "DataSourceMP"), one item an entry: the id of the source's name and
// whether it can be chosen. The application class answers the count and the values itself and
// builds the set with 0 items, so a store that reaches the set changes nothing. No text fields,
// so every name has type 0.
#pragma once

#include "pelo_data/table_data_set.h"

class DSource : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kNameID = 0,
    kIsValid = 1,
  };

  DSource(unsigned int itemCount, peloxx::IDataSlot* slot);
};
