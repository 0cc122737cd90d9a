// The factory white balance (slot "DataFactoryWB"): the gains and offsets in use and the panel's
// white-balance index, read from and written to the factory store at every call.
#pragma once

#include "pelo_data/DFactoryWB.h"

class DAppFactoryWB : public DFactoryWB {
 public:
  explicit DAppFactoryWB(peloxx::IDataSlot* slot);

  int GetItemCount() override;
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
};
