// The board: chip identity and the register windows the Utility library maps.
//
// Chip id register: 16 bits at physical 0x1B00001E, high byte the chip, low byte the revision
// (0x88 Bexa, 0x89 Tarq, 0x8A Ulbo, 0x90 Ulbe, 0x91 Ulba). It is written when the physical-memory
// file is created (board power-on): from TV_CHIP_ID (e.g. TV_CHIP_ID=0x8901) or 0x8900, a Tarq of
// revision A. Every process of the board then reads the same chip.
#pragma once

#include <cstdint>

namespace sim {

constexpr uint32_t kChipIdPhys = 0x1B00001E;
constexpr uint16_t kDefaultChipIdRegister = 0x8900;

// The video processor's identity bytes (its register page 16, registers 0x30 and 0x32), set at
// power-on: model 0x75 with variant 0x90 is the chip family whose extended identity is the chip-id
// register.
constexpr uint32_t kChipModelPhys = 0x15021430;
constexpr uint32_t kChipVariantPhys = 0x15021432;
constexpr uint8_t kChipModel = 0x75;
constexpr uint8_t kChipVariant = 0x90;

uint16_t ReadChipIdRegister();
// Changes the board's chip (tests and board set-up; every process of the board sees it).
void SetChipIdRegister(uint16_t value);

// Chip code of a chip-id register value as the drivers print it: 0x400-0x403 Bexa, 0x500-0x502
// Tarq, 0x550/0x552 Ulbo, 0x610/0x612 Ulbe, 0x710-0x712 Ulba; -1 for chip 0 (older than Bexa) and
// unknown chips.
int ChipCodeFromRegister(uint16_t value);
// The board's chip code (ChipCodeFromRegister of the register).
int BoardChipCode();

// The register windows of the Utility library's register map (CorVeltraRegMap):
// REG1b00BASE = MapRegisterWindow(kReg1b00Phys, kRegWindowSize),
// REG1502BASE = MapRegisterWindow(kReg1502Phys, kRegWindowSize).
constexpr uint32_t kReg1502Phys = 0x15020000;
constexpr uint32_t kReg1b00Phys = 0x1B000000;
constexpr uint32_t kRegWindowSize = 0x10000;

// Address of a register window that the bus accessors understand (in the primary mapping), or 0
// when [phys, phys + size) is not inside one declared register region.
uintptr_t MapRegisterWindow(uint32_t phys, uint32_t size);

}  // namespace sim
