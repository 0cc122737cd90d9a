// The factory value curves (slot "DataFactoryValueCurve", 5 items, one a curve): five points at
// 0, 25, 50, 75 and 100 on the user's scale. Integers only.
#pragma once

#include "pelo_data/table_data_set.h"

class DFactoryValueCurve : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kPoint0 = 0,
    kPoint25 = 1,
    kPoint50 = 2,
    kPoint75 = 3,
    kPoint100 = 4,
  };

  DFactoryValueCurve(unsigned int itemCount, peloxx::IDataSlot* slot);
};
