// What every application data set shares: the slot guard of a failing constructor, the placeholder
// user control and the palette-picture conversion.
#include "dapp.h"

#include <cstring>

#include "pelo/object.h"
#include "ui_placeholder.h"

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

namespace {
class PlaceholderControl : public peloxx::UserObject<peloxx::IUserControl> {
 public:
  bool OnFocus(peloxx::IControl*) override { return false; }
  bool OnBlur(peloxx::IControl*) override { return false; }
  bool OnSelect(peloxx::IControl*) override { return false; }
  bool OnDeselect(peloxx::IControl*) override { return false; }
  bool OnSink(peloxx::IControl*) override { return false; }
  bool OnRise(peloxx::IControl*) override { return false; }
  bool OnHighlight(peloxx::IControl*) override { return false; }
  bool OnDarken(peloxx::IControl*) override { return false; }
  bool OnActivate(peloxx::IControl*) override { return false; }
  bool OnDeactivate(peloxx::IControl*) override { return false; }
  bool OnEnter(peloxx::IControl*) override { return false; }
  bool OnLeave(peloxx::IControl*) override { return false; }
  bool OnCommand(peloxx::IControl*, peloxx::ControlCommand) override { return false; }
  void OnCreate(peloxx::IControl*, peloxx::IAnimation*, peloxx::IDataBinding*, int, int, int, const int*) override {}
  void OnUpdate(peloxx::IControl*, unsigned int) override {}
  void OnDestroy(peloxx::IControl*) override {}
};
}  // namespace

peloxx::IUserControl* NewPlaceholderControl() { return new PlaceholderControl; }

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
