// The factory white balance (slot "DataFactoryWB", 0 items under the application class): gain and
// two offsets a colour, a second set of gains and offsets, and the white-balance index. Integers only.
#pragma once

#include "pelo_data/table_data_set.h"

class DFactoryWB : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kRedGain = 0,
    kRedOffset1 = 1,
    kRedOffset2 = 2,
    kGreenGain = 3,
    kGreenOffset1 = 4,
    kGreenOffset2 = 5,
    kBlueGain = 6,
    kBlueOffset1 = 7,
    kBlueOffset2 = 8,
    kRGainNormal = 9,
    kROffsetNormal = 10,
    kGGainNormal = 11,
    kGOffsetNormal = 12,
    kBGainNormal = 13,
    kBOffsetNormal = 14,
    kWBIndex = 15,
  };

  DFactoryWB(unsigned int itemCount, peloxx::IDataSlot* slot);
};
