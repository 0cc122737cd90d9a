// The data sets reach other slots of the UI description (and their own, to redraw it) through the
// root object; before the start-up made it, or for a slot the description lacks, there is none.
#pragma once

#include "app_globals.h"
#include "pelo/data.h"

namespace peloapp {

inline peloxx::IOSD* Root() { return _OSD; }

inline peloxx::IDataSlot* SlotOf(const char* name) {
  peloxx::IOSD* root = _OSD;
  return root ? root->GetDataSlot(name) : nullptr;
}

// Makes every binding of the slot read its data set again.
inline void Redraw(const char* name) {
  if (peloxx::IDataSlot* slot = SlotOf(name)) slot->Update();
}

}  // namespace peloapp
