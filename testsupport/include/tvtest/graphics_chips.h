// The simulated board's graphics for tests and benchmarks: a chip chosen, the plane and 2D-engine
// models attached, the blitter driver loaded; pixels of device records. (Without GoogleTest:
// pelo's benchmarks use it too; tests take tvtest/graphics_board.h.)
#pragma once

#include <cstdint>
#include <string>

#include "blitter/blitter.h"
#include "kshim/control.h"
#include "ozmo.h"
#include "sim/board.h"
#include "sim/regbus.h"
#include "simgfx/gfx.h"

namespace tvtest {

// Chips of the board: the chip-id register and, for the display-id chips, the display id.
struct Chip {
  uint16_t id_register;
  uint8_t display_id;  // with chip byte 0: 0x86 a Nexo rev C (type 10), 0x85 a Nexo (type 4)
  const char* name = nullptr;
};
constexpr Chip kTarq = {0x8900, 0, "Tarq"};     // type 30: features 0x10016 (7-bit alpha, new-mode blend)
constexpr Chip kBexa = {0x8800, 0, "Bexa"};     // type 8: features 0x10001 (7-bit alpha, classic blend)
constexpr Chip kNexoC = {0x0000, 0x86, "NexoC"};  // type 10: features 0x1001E (new-mode blend, scaling)
constexpr Chip kNexo = {0x0000, 0x85, "Nexo"};    // type 4: features 0x1 (4-bit alpha, classic blend)

// Sets the chip registers the driver and the models read.
inline void SelectChip(const Chip& chip) {
  sim::SetChipIdRegister(chip.id_register);
  sim::WritePhys(0x1502171E, 1, chip.display_id);
  sim::WritePhys(0x1502171F, 1, 0);
}

// Chooses the chip, attaches the plane and engine models and loads the blitter driver: "" on
// success, else what failed.
inline std::string StartGraphicsBoard(const Chip& chip) {
  SelectChip(chip);
  if (!simgfx::AttachGraphics()) return "graphics models not attached";
  const int loaded = kshim::Insmod(kshim_module_blitter());
  if (loaded != 0) return "blitter driver not loaded: " + std::to_string(loaded);
  return "";
}

inline void TakeDownGraphics() {
  if (kshim::ModuleLoaded("blitter")) kshim::Rmmod("blitter");
}

// Pixel (x, y) of a device record, little-endian at its depth.
inline uint32_t Px(const __dev_info* d, int x, int y) {
  const int bytes = d->bpp / 8;
  const uint8_t* p = d->buffer + size_t(y) * d->lineLen + size_t(x) * bytes;
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
inline void SetPx(__dev_info* d, int x, int y, uint32_t v) {
  const int bytes = d->bpp / 8;
  uint8_t* p = d->buffer + size_t(y) * d->lineLen + size_t(x) * bytes;
  for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * i));
}
inline void Fill(__dev_info* d, uint32_t v) {
  for (int y = 0; y < d->height; y++)
    for (int x = 0; x < d->width; x++) SetPx(d, x, y, v);
}

}  // namespace tvtest
