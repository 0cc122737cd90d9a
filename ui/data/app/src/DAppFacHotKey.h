// The factory shortcut page (slot "DataFacHotKey"): white-balance drives and cut-offs, a balance
// shortcut, the factory and ageing modes, the power-consumption switch, the ageing test colour,
// the false power-off state, and the reset to user defaults.
#pragma once

#include "dapp.h"
#include "pelo_data/DFacHotKey.h"

class DAppFacHotKey : public peloapp::Listening<DFacHotKey> {
 public:
  // How long the reset to user defaults lets the settings settle before they are written.
  static constexpr unsigned int kResetSettleMs = 3000;

  explicit DAppFacHotKey(peloxx::IDataSlot* slot);

  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;

  int OnEvent(unsigned int event, int* result) override;

 private:
  void ResetToUserDefaults(int* result);

  int option_ = 0;        // served as hkoptav, not saved
  int ageingColour_ = 0;  // served as hkS2, not saved
};
