// The programme guide's page geometry (slot "DataEPGCtrlInfo", 1 item): services and hours on one
// page, which the description's scripts set and the grid reads, and a counter kept for the
// scripts. The three values are the object's own, whatever the item.
#pragma once

#include "pelo_data/DEPGCtrlInfo.h"

class DAppEPGCtrlInfo : public DEPGCtrlInfo {
 public:
  explicit DAppEPGCtrlInfo(peloxx::IDataSlot* slot);

  // Field 0 services per page, 1 hours per page, 2 the counter; -1 for any other field.
  int GetInteger(int item, int field) override;
  // Fields 0..2 are stored as given (the grid checks what it can show); others are ignored.
  void SetInteger(int item, int field, int value) override;

 private:
  int servicesPerPage_ = 6;
  int hoursPerPage_ = 6;
  int okTimes_ = 0;
};

// The page geometry as the guide's grid and service list read it: hours per page into `hours`
// and services per page into `services` (either may be null), 6 each when the description has no
// "DataEPGCtrlInfo" slot. Returns 0.
int Read_EPG_SerHourNum_Show(int* hours, int* services);
