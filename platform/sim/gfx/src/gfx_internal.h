// Inside the graphics models: access to the board's physical space and the chip facts the models
// depend on.
#pragma once

#include <cstdint>
#include <cstring>

#include "sim/board.h"
#include "sim/physmem.h"

namespace simgfx {

constexpr uint32_t kDramEnd = 0x10000000;  // the board's RAM: 256 MiB from 0

// Bytes of the physical space, read and written as plain memory (no bus hooks).
inline uint8_t PeekByte(uint32_t phys) {
  auto* p = static_cast<uint8_t*>(sim::PhysToVirt(phys, 1));
  return p ? __atomic_load_n(p, __ATOMIC_RELAXED) : 0;
}
inline void PokeByte(uint32_t phys, uint8_t value) {
  auto* p = static_cast<uint8_t*>(sim::PhysToVirt(phys, 1));
  if (p) __atomic_store_n(p, value, __ATOMIC_RELAXED);
}

// A pixel of `bytes` (1, 2 or 4) bytes at a RAM address; false (and nothing done) outside RAM.
inline bool LoadPixel(uint64_t phys, unsigned bytes, uint32_t* value) {
  if (phys + bytes > kDramEnd) return false;
  const uint8_t* p = sim::PhysMemBase() + phys;
  uint32_t v = 0;
  for (unsigned i = 0; i < bytes; i++) v |= uint32_t(p[i]) << (8 * i);
  *value = v;
  return true;
}
inline bool StorePixel(uint64_t phys, unsigned bytes, uint32_t value) {
  if (phys + bytes > kDramEnd) return false;
  uint8_t* p = sim::PhysMemBase() + phys;
  for (unsigned i = 0; i < bytes; i++) p[i] = static_cast<uint8_t>(value >> (8 * i));
  return true;
}

// Chips with per-plane register windows (Tavu, Tarp) and with source select (Tarq, Ulbi, Tarp).
inline unsigned ChipByte() { return sim::ReadChipIdRegister() >> 8; }
inline bool LateWindows() { return ChipByte() == 0x90 || ChipByte() == 0x91; }
inline bool HasSourceSelect() { return ChipByte() == 0x89 || ChipByte() == 0x8A || ChipByte() == 0x91; }

}  // namespace simgfx
