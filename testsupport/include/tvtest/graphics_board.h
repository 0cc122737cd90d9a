// The simulated board's graphics for tests (tvtest/graphics_chips.h) and screens composed by the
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

#include "tvtest/graphics_chips.h"
#include "tvtest/tvtest.h"

namespace tvtest {

// Chooses the chip, attaches the plane and engine models and loads the blitter driver.
inline ::testing::AssertionResult BringUpGraphics(const Chip& chip) {
  const std::string fault = StartGraphicsBoard(chip);
  if (!fault.empty()) return ::testing::AssertionFailure() << fault;
  return ::testing::AssertionSuccess();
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

// Where a picture strays from another of the same size: the number of pixels with a channel off by
// more than `channel`, and the first of them.
struct PictureDifference {
  int pixels = 0;
  int x = -1, y = -1;
  uint32_t got = 0, want = 0;
};
inline PictureDifference ComparePictures(const simgfx::Image& got, const simgfx::Image& want, int channel) {
  PictureDifference d;
  for (int y = 0; y < got.height; y++)
    for (int x = 0; x < got.width; x++) {
      const uint32_t g = got.At(x, y), w = want.At(x, y);
      bool near = true;
      for (int shift = 0; shift <= 16; shift += 8)
        near &= std::abs(int((g >> shift) & 0xFF) - int((w >> shift) & 0xFF)) <= channel;
      if (near) continue;
      if (d.pixels++ == 0) d.x = x, d.y = y, d.got = g, d.want = w;
    }
  return d;
}

// True when the golden PNG at `path` can be read and the picture matches it within the tolerance
// (for waiting until a screen shows what it should; the verdict is ExpectMatchesGolden's).
inline bool MatchesGolden(const simgfx::Image& got, const std::string& path, Tolerance tolerance) {
  simgfx::Image want;
  if (!simgfx::ReadPng(path, &want) || want.width != got.width || want.height != got.height) return false;
  return ComparePictures(got, want, tolerance.channel).pixels <= tolerance.pixels;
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
  const PictureDifference d = ComparePictures(got, want, tolerance.channel);
  if (d.pixels > tolerance.pixels) {
    const std::string out = Root() + "/" + path.substr(path.find_last_of('/') + 1) + ".got.png";
    simgfx::WritePng(out, got);
    char first[96];
    std::snprintf(first, sizeof first, "first at %d,%d: 0x%06X where 0x%06X", d.x, d.y, unsigned(d.got),
                  unsigned(d.want));
    ADD_FAILURE() << d.pixels << " pixels differ from " << path << " (" << first << "); picture written to " << out;
  }
}

inline void ExpectScreenMatchesGolden(const std::string& path, int width, int height,
                                      Tolerance tolerance = kExact) {
  ExpectMatchesGolden(ComposeScreen(width, height), path, tolerance);
}

}  // namespace tvtest
