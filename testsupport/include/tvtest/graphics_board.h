// The simulated board's graphics for tests: a chip chosen, the plane and 2D-engine models
// attached, the blitter driver loaded; pixels of device records; and screens composed by the
// board compared with golden pictures.
//
// A test program that uses this links the graphics engine (ozmo), blitter, tvsimgfx, tvsim,
// tvkernel, Utility and tvplatform. Golden pictures are PNG files beside the tests;
// TV_UPDATE_GOLDEN=1 writes the composed screen over the golden picture instead of comparing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "blitter/blitter.h"
#include "kshim/control.h"
#include "ozmo.h"
#include "sim/board.h"
#include "sim/regbus.h"
#include "simgfx/gfx.h"
#include "tvtest/tvtest.h"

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

// Chooses the chip, attaches the plane and engine models and loads the blitter driver.
inline ::testing::AssertionResult BringUpGraphics(const Chip& chip) {
  SelectChip(chip);
  if (!simgfx::AttachGraphics()) return ::testing::AssertionFailure() << "graphics models not attached";
  const int loaded = kshim::Insmod(kshim_module_blitter());
  if (loaded != 0) return ::testing::AssertionFailure() << "blitter driver not loaded: " << loaded;
  return ::testing::AssertionSuccess();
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

// How far a composed screen may stray from its golden picture: each channel of a pixel by at most
// `channel`, and at most `pixels` pixels by more.
struct Tolerance {
  int channel = 0;
  int pixels = 0;
};
constexpr Tolerance kExact = {0, 0};
constexpr Tolerance kNear = {2, 4};

// The screen as the board composes it (width x height from the top-left, over black video).
inline simgfx::Image ComposeScreen(int width, int height) {
  simgfx::Scene scene;
  scene.width = width;
  scene.height = height;
  return simgfx::Compose(scene);
}

// Compares a picture with the golden PNG at `path` within the tolerance. On a mismatch the picture
// is written beside the test's root (kept with TV_KEEP_ROOT) for a look.
inline void ExpectMatchesGolden(const simgfx::Image& got, const std::string& path, Tolerance tolerance = kExact) {
  if (std::getenv("TV_UPDATE_GOLDEN")) {
    ASSERT_TRUE(simgfx::WritePng(path, got)) << path;
  }
  simgfx::Image want;
  ASSERT_TRUE(simgfx::ReadPng(path, &want)) << "cannot read " << path;
  ASSERT_EQ(want.width, got.width);
  ASSERT_EQ(want.height, got.height);
  int off = 0, firstX = -1, firstY = -1;
  uint32_t firstGot = 0, firstWant = 0;
  for (int y = 0; y < got.height; y++)
    for (int x = 0; x < got.width; x++) {
      const uint32_t g = got.At(x, y), w = want.At(x, y);
      bool near = true;
      for (int shift = 0; shift <= 16; shift += 8)
        near &= std::abs(int((g >> shift) & 0xFF) - int((w >> shift) & 0xFF)) <= tolerance.channel;
      if (near) continue;
      if (off++ == 0) firstX = x, firstY = y, firstGot = g, firstWant = w;
    }
  if (off > tolerance.pixels) {
    const std::string out = Root() + "/" + path.substr(path.find_last_of('/') + 1) + ".got.png";
    simgfx::WritePng(out, got);
    char first[96];
    std::snprintf(first, sizeof first, "first at %d,%d: 0x%06X where 0x%06X", firstX, firstY, unsigned(firstGot),
                  unsigned(firstWant));
    ADD_FAILURE() << off << " pixels differ from " << path << " (" << first << "); picture written to " << out;
  }
}

inline void ExpectScreenMatchesGolden(const std::string& path, int width, int height,
                                      Tolerance tolerance = kExact) {
  ExpectMatchesGolden(ComposeScreen(width, height), path, tolerance);
}

}  // namespace tvtest
