// The result list of the programme search (slot "DataPSResult", 512 items, one a result): what
// a line of the list shows, the current result's detail, the list's title and the time; "Search"
// and "SetCurrentSerID" are commands to the application. Fields 16 and 17 exist without a name
// or storage.
#pragma once

#include "pelo_data/table_data_set.h"

class DPSResult : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kSearch = 0,
    kCNum = 1,
    kName = 2,
    kPTime = 3,
    kTitle = 4,
    kScrambled = 5,
    kPSSerMapNo = 6,
    kPSSerlogo = 7,
    kPSIsBook = 8,
    kPSSound = 9,
    kPSDefinition = 10,
    kPSDetail_String = 11,
    kSetCurrentSerID = 12,
    kCurrentTime = 13,
    kPSResultTitle = 14,
    kPSIsBookIcon = 15,
    kUnnamed16 = 16,
    kUnnamed17 = 17,
  };

  DPSResult(unsigned int itemCount, peloxx::IDataSlot* slot);
};
