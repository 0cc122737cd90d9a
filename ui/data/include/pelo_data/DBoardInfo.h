// The bulletin-board screen (slot "DataBoardInfo"): one item a message that the CS networks
// broadcast, with its title and text, the screen's position in the list, the number of messages
// and a delete mark. The application class builds it with 0 items, answers the count itself and
// computes the titles, texts and integers; the set gives names, limits and capacities.
#pragma once

#include "pelo_data/table_data_set.h"

class DBoardInfo : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kInfoName = 0,
    kInfoContent = 1,
    kCurrentInfo = 2,
    kTotalInfo = 3,
    kDelete = 4,
  };

  DBoardInfo(unsigned int itemCount, peloxx::IDataSlot* slot);
};
