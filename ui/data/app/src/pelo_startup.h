// What the start-up's tests reach beside the entry points.
#pragma once

#include "pelo/data.h"
#include "pelo/interfaces.h"
#include "pelo/osd.h"

namespace peloapp {

// Test seam: while set, the start-up makes every slot's object with `maker` (the slot's name, the
// slot, the root object) instead of the slot table's own; null restores the table's.
using SlotMaker = peloxx::IEventListener* (*)(const char* name, peloxx::IDataSlot* slot, peloxx::IOSD* root);
void SetSlotMakerForTest(SlotMaker maker);

}  // namespace peloapp
