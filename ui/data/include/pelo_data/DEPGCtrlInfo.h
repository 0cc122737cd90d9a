// The programme guide's page settings (slot "DataEPGCtrlInfo", 1 item): services and hours
// on one page of the grid, and the times the OK command ran. Integers only.
#pragma once

#include "pelo_data/table_data_set.h"

class DEPGCtrlInfo : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kEPGSerNum_InPage = 0,
    kEPGHourNum_InPage = 1,
    kEPG_Cmd_OK_Times = 2,
  };

  DEPGCtrlInfo(unsigned int itemCount, peloxx::IDataSlot* slot);
};
