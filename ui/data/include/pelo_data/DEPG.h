// A plain programme-guide list, one item per event: its time text, title, description and
// a scrambled mark. The start-up attaches it to no slot.
#pragma once

#include "pelo_data/table_data_set.h"

class DEPG : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kTime = 0,
    kTitle = 1,
    kDescription = 2,
    kScrambled = 3,
  };

  DEPG(unsigned int itemCount, peloxx::IDataSlot* slot);
};
