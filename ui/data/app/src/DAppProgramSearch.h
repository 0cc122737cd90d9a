// The programme search's conditions (slot "DataProgramSearch", 1 item): the network (Source: -1
// all, 0 BS, 1 CS, 2 terrestrial), the large and middle genre, and the text of the chosen days.
// Writing UpdateTrigger copies DateString into Date.
#pragma once

#include "pelo_data/DProgramSearch.h"

class DAppProgramSearch : public DProgramSearch {
 public:
  explicit DAppProgramSearch(peloxx::IDataSlot* slot);

  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  // Only Date is stored; the conditions screen is redrawn.
  void SetString(int item, int field, const void* data, unsigned int bytes, peloxx::TextEncoding encoding) override;

 private:
  bool IsItem(int item) const { return item == 0; }
};
