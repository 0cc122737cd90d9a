// The content line of the event that has the focus in the programme guide (slot
// "DataCurEvtCont", 1 item). Any field name selects its one field.
#pragma once

#include "pelo_data/table_data_set.h"

class DEPGCurEvtCont : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kCurEvtContent = 0,
  };

  DEPGCurEvtCont(unsigned int itemCount, peloxx::IDataSlot* slot);
};
