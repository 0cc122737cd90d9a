// The area choice of the area-selection screens (slot "DataArea", 1 item, used as it is: no
// application class computes it): the top-level choice and one choice within each of nine groups,
// each a small integer below its own maximum. No text fields, so every name has type 0.
#pragma once

#include "pelo_data/table_data_set.h"

class DArea : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kAreaTop = 0,
    kArea1 = 1,
    kArea2 = 2,
    kArea3 = 3,
    kArea4 = 4,
    kArea5 = 5,
    kArea6 = 6,
    kArea7 = 7,
    kArea8 = 8,
    kArea9 = 9,
  };

  DArea(unsigned int itemCount, peloxx::IDataSlot* slot);
};
