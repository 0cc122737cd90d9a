// What every application data set shares: the slot guard of a failing constructor and the
// palette-picture conversion.
#include "dapp.h"

#include <cstring>

#include "pelo/object.h"

namespace peloapp {

SlotGuard::~SlotGuard() {
  if (!set_ || !slot_) return;
  // The constructor is throwing: the object dies with the exception, so the slot's reference must
  // not release it (hold it once more, then empty the slot).
  if (slot_->GetDataSet() == set_) {
    set_->Hold();
    slot_->SetDataSet(nullptr);
  }
}

}  // namespace peloapp

int Index2TrueClr_(const unsigned char* indices, int count, const unsigned char* palette, int paletteEntries,
                   peloxx::ColorMode mode, unsigned char* out, int outBytes) {
  if (mode != 8) return -1;
  if (static_cast<long long>(outBytes) < 4LL * count) return -2;
  if (count < 1) return 0;
  for (int i = 0; i < count; ++i) {
    if (indices[i] >= paletteEntries) return -3;
    std::memcpy(out + 4 * i, palette + 4 * indices[i], 4);
  }
  return 0;
}
