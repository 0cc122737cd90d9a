// The programme guide's hour labels (slot "DataEPGHour", 24 items, one integer each). The grid
// writes items 0..23 once and then moves its binding's first item to the page's first hour, so
// items past 23 wrap round midnight.
#pragma once

#include "pelo/osd.h"
#include "pelo_data/DEPGHour.h"

class DAppEPGHour : public DEPGHour {
 public:
  DAppEPGHour(peloxx::IDataSlot* slot, peloxx::IOSD* root);

  // Item 24 and beyond read item modulo 24; a negative item reads as the base answers it.
  int GetInteger(int item, int field) override;

  // The root object the start-up handed over.
  peloxx::IOSD* Root() const { return root_; }

 private:
  peloxx::IOSD* root_;
};
