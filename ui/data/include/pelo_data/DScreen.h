// The screen settings (slot "DataScreen", 0 items under the application class): screen mode,
// picture position and sampling, picture-in-picture and zoom. Integers only.
#pragma once

#include "pelo_data/table_data_set.h"

class DScreen : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kScreenMode = 0,
    kHPosition = 1,
    kVPosition = 2,
    kClock = 3,
    kPhase = 4,
    kPIPOnOff = 5,
    kPIPPosition = 6,
    kHZoom = 7,
    kVZoom = 8,
  };

  DScreen(unsigned int itemCount, peloxx::IDataSlot* slot);
};
