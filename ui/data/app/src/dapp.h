// The two shapes of an application data set: a class DApp<Name> on the generated data set D<Name>
// that answers some fields from the application layer, one object per data slot for the program's
// life (built by the start-up, pelo_startup.cpp).
//
//   Data-only:  class DAppMail : public DMail { ... };
//   Listening:  class DAppScan : public peloapp::Listening<DScan> { ... int OnEvent(...) override; };
//
// Listening<D> puts the engine's event-listener face second, after the data set, and answers Hold
// and Release of both faces from the data set's one count, so an OSD's listener list and the slot
// keep the same object alive. The last Release deletes it once, through the virtual destructor.
//
// Constructors run the data set's constructor first (item count, slot), which attaches the object
// to the slot; whatever the class's own members may throw afterwards must not leave the slot
// holding a half-built object: such a class makes a SlotGuard its first member and calls Built()
// as the constructor's last statement. The guard then takes the object off its slot when the
// constructor throws (the slot is left empty), before the exception leaves.
//
// Field operations switch on the field indices of D<Name> (its enum); a field the class does not
// handle answers 0, an empty text or no picture and ignores writes, unless the class's own rule
// hands it to the stored value (D<Name>::GetInteger).
#pragma once

#include "pelo/data.h"
#include "pelo/interfaces.h"
#include "pelo/types.h"

namespace peloapp {

template <class DataSet>
class Listening : public DataSet, public peloxx::IEventListener {
 public:
  // One count for both faces.
  int Hold() override { return DataSet::Hold(); }
  int Release() override { return DataSet::Release(); }

 protected:
  Listening(unsigned int itemCount, peloxx::IDataSlot* slot) : DataSet(itemCount, slot) {}
};

// Takes a half-built data set off its slot when its constructor throws (see above).
class SlotGuard {
 public:
  SlotGuard(peloxx::IDataSet* set, peloxx::IDataSlot* slot) : set_(set), slot_(slot) {}
  ~SlotGuard();
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;
  void Built() { set_ = nullptr; }

 private:
  peloxx::IDataSet* set_;
  peloxx::IDataSlot* slot_;
};

}  // namespace peloapp

// Copies `count` palette pictures' indices as 32-bit pixels: each index's 4 palette bytes in their
// stored order. 0; -1 for a colour mode other than 8; -2 when `out` is smaller than 4 * count
// bytes (nothing written); -3 at an index not below the palette's entry count (the pixels before
// it are written).
int Index2TrueClr_(const unsigned char* indices, int count, const unsigned char* palette, int paletteEntries,
                   peloxx::ColorMode mode, unsigned char* out, int outBytes);
