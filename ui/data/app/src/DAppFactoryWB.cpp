// The white-balance fields: each gain or offset is one getter and setter of the factory store;
// the "Normal" offsets show the offset moved up by 127, so the menu's 0..254 covers -127..127.
#include "DAppFactoryWB.h"

#include "app_neighbours.h"

namespace {

constexpr int kNormalOffsetShift = 127;

struct Channel {
  int (*get)(int32_t* out);
  int (*set)(int32_t value);
  int shift;  // added on reads, taken off on writes
};

// The channel behind a field, or null for fields without one.
const Channel* ChannelOf(int field) {
  static constexpr Channel kRedGain = {APP_FAC_GetRGain, APP_FAC_SetRGain, 0};
  static constexpr Channel kGreenGain = {APP_FAC_GetGGain, APP_FAC_SetGGain, 0};
  static constexpr Channel kBlueGain = {APP_FAC_GetBGain, APP_FAC_SetBGain, 0};
  static constexpr Channel kRedOffset = {APP_FAC_GetROffset, APP_FAC_SetROffset, 0};
  static constexpr Channel kGreenOffset = {APP_FAC_GetGOffset, APP_FAC_SetGOffset, 0};
  static constexpr Channel kBlueOffset = {APP_FAC_GetBOffset, APP_FAC_SetBOffset, 0};
  static constexpr Channel kRedNormal = {APP_FAC_GetROffset, APP_FAC_SetROffset, kNormalOffsetShift};
  static constexpr Channel kGreenNormal = {APP_FAC_GetGOffset, APP_FAC_SetGOffset, kNormalOffsetShift};
  static constexpr Channel kBlueNormal = {APP_FAC_GetBOffset, APP_FAC_SetBOffset, kNormalOffsetShift};
  switch (field) {
    case DFactoryWB::kRedGain:
    case DFactoryWB::kRGainNormal: return &kRedGain;
    case DFactoryWB::kGreenGain:
    case DFactoryWB::kGGainNormal: return &kGreenGain;
    case DFactoryWB::kBlueGain:
    case DFactoryWB::kBGainNormal: return &kBlueGain;
    case DFactoryWB::kRedOffset1: return &kRedOffset;
    case DFactoryWB::kGreenOffset1: return &kGreenOffset;
    case DFactoryWB::kBlueOffset1: return &kBlueOffset;
    case DFactoryWB::kROffsetNormal: return &kRedNormal;
    case DFactoryWB::kGOffsetNormal: return &kGreenNormal;
    case DFactoryWB::kBOffsetNormal: return &kBlueNormal;
    default: return nullptr;
  }
}

// The shifted value, wrapping as the store's 32-bit word does rather than overflowing.
int Shifted(int value, int shift) { return static_cast<int>(static_cast<uint32_t>(value) + static_cast<uint32_t>(shift)); }

}  // namespace

DAppFactoryWB::DAppFactoryWB(peloxx::IDataSlot* slot) : DFactoryWB(0, slot) {}

int DAppFactoryWB::GetItemCount() { return 1; }

int DAppFactoryWB::GetInteger(int /*item*/, int field) {
  int32_t value = 0;
  if (const Channel* c = ChannelOf(field)) {
    c->get(&value);
    return Shifted(value, c->shift);
  }
  if (field == kWBIndex) APP_FAC_GetVideoMinMaxIndex(&value);
  return field == kWBIndex ? value : 0;
}

void DAppFactoryWB::SetInteger(int /*item*/, int field, int value) {
  if (const Channel* c = ChannelOf(field)) {
    c->set(Shifted(value, -c->shift));
    return;
  }
  if (field != kWBIndex) return;
  APP_FAC_SetWBIndex(value);
  APP_FAC_SetVideoMinMaxIndex(value);
  if (peloxx::IDataSlot* slot = GetSlot()) slot->Update();
}
