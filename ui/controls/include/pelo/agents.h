// The agent over a data slot. The slot's script global stands for the whole slot and reads and
// writes fields of item 0; indexing it with an item number gives an agent over that item.
#pragma once

#include "pelo/data.h"
#include "pelo/interfaces.h"
#include "pelo/object.h"

namespace peloxx {

class DataSlotAgent : public PELOObject<IScriptAgent, DataSlotAgent> {
 public:
  explicit DataSlotAgent(IDataSlot* slot) : slot_(slot) {}
  unsigned int GetObjectType() override { return ScriptObjectDataSlot; }
  void* GetObject() override { return slot_; }
  bool Invoke(const char* name, IScriptParameters* parameters) override;
  int GetItemIndex() const { return item_; }
  void SetItemIndex(int item) { item_ = item; }

 private:
  IDataSlot* slot_;  // not held: the root object's slots outlive every script
  int item_ = 0;
};

}  // namespace peloxx
