// The factory hot keys (slot "DataFacHotKey", 1 item): white-balance drives and cut-offs, options,
// switches, the false power-off state and a test value. Integers only.
#pragma once

#include "pelo_data/table_data_set.h"

class DFacHotKey : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kKEYM = 0,
    kRDRV = 1,
    kGDRV = 2,
    kBDRV = 3,
    kRCUT = 4,
    kGCUT = 5,
    kBCUT = 6,
    khkoptav = 7,
    khkoptbal = 8,
    khkparentalLT = 9,
    khksubstitle = 10,
    khkgreenM = 11,
    khkredM = 12,
    khkokOK = 13,
    khkAUTO = 14,
    khkPMOD = 15,
    khkflag = 16,
    khkS2 = 17,
    kIsFalsePowerOff = 18,
    ktest = 19,
  };

  DFacHotKey(unsigned int itemCount, peloxx::IDataSlot* slot);
};
