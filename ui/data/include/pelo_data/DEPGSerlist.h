// The service column of the programme guide (slot "DataEPGSerlist", 6 items, one a row): the
// row's number texts, the service name and the logo field.
#pragma once

#include "pelo_data/table_data_set.h"

class DEPGSerlist : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kSerNO = 0,
    kSerID = 1,
    kSerName = 2,
    kSerLogo = 3,
  };

  DEPGSerlist(unsigned int itemCount, peloxx::IDataSlot* slot);
};
