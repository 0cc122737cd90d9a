// A plain list of short texts: one item a text of up to 16 characters in the one field "Text".
// Any name selects that field; only "Text" is of type text. Nothing builds it at start-up: a
// screen uses it once some code builds it on a slot. Built with 0 items it allocates nothing.
#pragma once

#include "pelo_data/table_data_set.h"

class DString : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kText = 0,
  };

  DString(unsigned int itemCount, peloxx::IDataSlot* slot);
};
