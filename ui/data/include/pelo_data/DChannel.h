// The channel lists and channel-editing screens (slot "DataChannel", 113 items, one a channel):
// physical and displayed number, name, the favourite, skip and lock marks, type, a delete mark,
// position, analog fine tuning, broadcast name, index in the list, the service-logo mark, the
// focus items of the analog and digital lists, a reset mark and whether an analog channel is a
// cable channel. The application class answers the count of the current list itself and keeps
// per-channel values in the set's storage.
// Field 7 is counted among the fields but has no name and no storage: no name selects it, it
// reads 0 and the empty text and keeps nothing written to it.
#pragma once

#include "pelo_data/table_data_set.h"

class DChannel : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kPhysicalNum = 0,
    kNumber = 1,
    kName = 2,
    kIsFavorite = 3,
    kIsSkipped = 4,
    kIsLocked = 5,
    kType = 6,
    kUnnamed7 = 7,
    kDelete = 8,
    kPosition = 9,
    kFineTune = 10,
    kBroadcast = 11,
    kIndex = 12,
    kSerLogo = 13,
    kATVFocusItem = 14,
    kDTVFocusItem = 15,
    kReset = 16,
    kIsTvCableAnalog = 17,
  };

  DChannel(unsigned int itemCount, peloxx::IDataSlot* slot);
};
