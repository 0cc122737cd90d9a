// The programme detail screen's event (slot "DataEPGDetail", 1 item): its name, times, genre
// and detail text, the service that carries it, its signal and component marks, lock, rating and
// booking. Fields 22 and 23 exist without a name or storage.
#pragma once

#include "pelo_data/table_data_set.h"

class DEPGDetail : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kEventName = 0,
    kSerMapNo = 1,
    kSerlogo = 2,
    kSerName = 3,
    kEventTimeString = 4,
    kEventGenre = 5,
    kEventSigType = 6,
    kSigIsDTV = 7,
    kService_ID = 8,
    kEvent_Time = 9,
    kCall_flag = 10,
    kDefinition = 11,
    kAspect = 12,
    kSound = 13,
    kOptical = 14,
    kAnalog = 15,
    kLock = 16,
    kService_Index = 17,
    kDetail_String = 18,
    kEventGenreString = 19,
    kIsBook = 20,
    kRating = 21,
    kUnnamed22 = 22,
    kUnnamed23 = 23,
  };

  DEPGDetail(unsigned int itemCount, peloxx::IDataSlot* slot);
};
