// The channel scan screens (slot "DataScan"): progress and result of a scan, the TV mode, the
// manual digital entries, the analog tuning entries, the satellite entries, the terrestrial
// digital channel and the digital signal level. The application class builds it with 0 items and
// answers a count of 1 and the integers itself; the set gives names, types, limits and the one
// text, "AnaBroadcast". The fine tuning's minimum is -20, the digital channel's 1.
#pragma once

#include "pelo_data/table_data_set.h"

class DScan : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kProgress = 0,
    kFoundCount = 1,
    kTVMode = 2,
    kManualChanNum = 3,
    kManualChanFreq = 4,
    kManualChanPrefix = 5,
    kAnaProgNo = 6,
    kAnaSoundSys = 7,
    kAnaBand = 8,
    kAnaChannel = 9,
    kAnaFineTune = 10,
    kAnaDirection = 11,
    kBSCSPowerSupply = 12,
    kDigitalLevel = 13,
    kBSCSChannel = 14,
    kISDBChannel = 15,
    kAnaPosition = 16,
    kAnaBroadcast = 17,
    kIsInitialScan = 18,
  };

  DScan(unsigned int itemCount, peloxx::IDataSlot* slot);
};
