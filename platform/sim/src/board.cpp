// Chip identity and the Utility register windows.
#include "sim/board.h"

#include <cstdlib>
#include <cstring>

#include "board_internal.h"
#include "sim/physmem.h"
#include "sim/regbus.h"

namespace sim {

namespace {
constexpr uint32_t kLnbStatusData = 0x5502 + 0x20 * 6;
constexpr uint16_t kLnbStatusNoFault = 1u << (8 + 3);
}  // namespace

void PowerOn(uint8_t* base) {
  uint16_t chip = kDefaultChipIdRegister;
  if (const char* env = std::getenv("TV_CHIP_ID")) {
    char* end = nullptr;
    unsigned long v = std::strtoul(env, &end, 0);
    if (end && *end == '\0' && v <= 0xFFFF) chip = static_cast<uint16_t>(v);
  }
  std::memcpy(base + kChipIdPhys, &chip, sizeof chip);
  // The video processor's identity registers: a Veltra-family chip, whose extended identity is
  // the chip-id register above.
  base[kChipModelPhys] = kChipModel;
  base[kChipVariantPhys] = kChipVariant;
  // The input lines the board drives: the antenna supply's status line (GPIO pin 51, input level bit
  // 11 of the data register of group 6) is high while the supply has no fault.
  uint16_t lnb_group;
  std::memcpy(&lnb_group, base + kReg1b00Phys + kLnbStatusData, sizeof lnb_group);
  lnb_group = static_cast<uint16_t>(lnb_group | kLnbStatusNoFault);
  std::memcpy(base + kReg1b00Phys + kLnbStatusData, &lnb_group, sizeof lnb_group);
}

uint16_t ReadChipIdRegister() { return static_cast<uint16_t>(ReadPhys(kChipIdPhys, 2)); }

void SetChipIdRegister(uint16_t value) {
  auto* p = static_cast<uint8_t*>(PhysToVirt(kChipIdPhys, 2));
  __atomic_store_n(reinterpret_cast<uint16_t*>(p), value, __ATOMIC_SEQ_CST);
}

int ChipCodeFromRegister(uint16_t value) {
  const unsigned chip = value >> 8;
  const unsigned rev = value & 0xFF;
  switch (chip) {
    case 0x88: return (rev & 0x1F) <= 2 ? 0x400 + int(rev & 0x1F) : 0x403;
    case 0x89: return (rev & 0x1F) <= 1 ? 0x500 + int(rev & 0x1F) : 0x502;
    case 0x8A: return (rev & 0x07) == 0 ? 0x550 : 0x552;
    case 0x90: return (rev & 0x1F) == 0 ? 0x610 : 0x612;
    case 0x91: return (rev & 0x1F) <= 1 ? 0x710 + int(rev & 0x1F) : 0x712;
    default: return -1;
  }
}

int BoardChipCode() { return ChipCodeFromRegister(ReadChipIdRegister()); }

uintptr_t MapRegisterWindow(uint32_t phys, uint32_t size) {
  if (!RegionCovers(phys, size, RegionKind::kRegisters)) return 0;
  return reinterpret_cast<uintptr_t>(PhysToVirt(phys, size));
}

}  // namespace sim
