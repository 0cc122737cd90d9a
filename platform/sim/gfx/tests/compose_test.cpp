// The OSD plane model and the compositor: planes programmed through their registers as the plane
// driver programs them, composed over a video layer, compared with a software reference and with
// a small golden PNG.
#include <cstdlib>
#include <cstring>

#include "sim/board.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "simgfx/gfx.h"
#include "tvtest/tvtest.h"

namespace {

using simgfx::kPlaneBankPhys;

constexpr uint32_t kFb = 0x1800000;

struct PlaneSetup {
  int plane;
  int bpp;
  uint32_t start;
  int width, height;
  int x, y;
  int display_width, display_height;
};

uint32_t FormatCode(int bpp) {
  switch (bpp) {
    case 4: return 0;
    case 8: return 1;
    case 16: return 2;
    case 32: return 3;
    default: return 4;
  }
}

uint32_t Pitch(int width, int bpp) { return uint32_t(((width * bpp) / 8 + 15) & ~15); }

class Compose : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(simgfx::AttachGraphics());
    // Slot n shows plane n, as the plane driver sets it up at load.
    for (int n = 0; n < 4; n++) Reg(n, 0x01, 1, uint32_t(n) << 4);
  }

  static void Reg(int plane, uint32_t reg, unsigned width, uint32_t value) {
    for (unsigned i = 0; i < width; i++) sim::WritePhys(kPlaneBankPhys + 0x100 * plane + reg + i, 1, (value >> (8 * i)) & 0xFF);
  }
  static void Enable(int plane, bool on) {
    static const uint8_t bit[4] = {0x04, 0x02, 0x01, 0x80};
    const uint32_t at = simgfx::kPlaneEnablePhys + (plane == 3 ? 1 : 0);
    uint32_t v = sim::ReadPhys(at, 1);
    sim::WritePhys(at, 1, on ? (v | bit[plane]) : (v & ~bit[plane]));
  }
  // The plane set-up the driver performs, reduced to the registers the picture depends on.
  static void Program(const PlaneSetup& p) {
    Reg(p.plane, 0x00, 2, (uint32_t(p.plane) << 12) | uint32_t(p.x));
    Reg(p.plane, 0x04, 2, uint32_t(p.y));
    Reg(p.plane, 0x0F, 2, uint32_t(p.width));
    Reg(p.plane, 0x11, 2, uint32_t(p.height));
    Reg(p.plane, 0x02, 2, uint32_t(p.display_width) * 1024 / uint32_t(p.width));
    Reg(p.plane, 0x06, 2, uint32_t(p.display_height) * 1024 / uint32_t(p.height));
    const uint32_t pitch = Pitch(p.width, p.bpp) / 16;
    Reg(p.plane, 0x0C, 1, pitch & 0xFF);
    Reg(p.plane, 0x0D, 1, (pitch >> 8) & 3);
    Reg(p.plane, 0x08, 3, p.start / 16);
    Reg(p.plane, 0x1F, 1, 0x01 | (FormatCode(p.bpp) << 3));
    Enable(p.plane, true);
  }
  static void Palette(int plane, int first, const std::vector<uint32_t>& argb) {
    Reg(plane, 0x20, 1, uint32_t(first));
    for (uint32_t e : argb) {
      Reg(plane, 0x21, 1, (e >> 16) & 0xFF);
      Reg(plane, 0x21, 1, (e >> 8) & 0xFF);
      Reg(plane, 0x21, 1, e & 0xFF);
      Reg(plane, 0x21, 1, e >> 24);
    }
  }
  static void Key(int plane, uint32_t rgb, bool on) {
    auto key = [](uint8_t reg, uint8_t v) {
      sim::WritePhys(simgfx::kKeyIndexPhys, 1, reg);
      sim::WritePhys(simgfx::kKeyIndexPhys + 1, 1, v);
    };
    const uint8_t base = plane == 0 ? 0x76 : 0x72;
    key(base, uint8_t(rgb >> 16));
    key(uint8_t(base + 1), uint8_t(rgb >> 8));
    key(uint8_t(base + 2), uint8_t(rgb));
    sim::WritePhys(simgfx::kKeyIndexPhys, 1, 0x70);
    uint32_t control = sim::ReadPhys(simgfx::kKeyIndexPhys + 1, 1);
    const uint32_t bit = plane == 0 ? 0x04 : 0x01;
    key(0x70, uint8_t(on ? control | bit : control & ~bit));
  }
  static void Pixel(uint32_t phys, int bytes, uint32_t v) {
    for (int i = 0; i < bytes; i++) sim::PhysMemBase()[phys + i] = uint8_t(v >> (8 * i));
  }
};

// Software reference of one pixel mixed over another: alpha 254 and 255 are opaque.
uint32_t Over(uint32_t below, uint32_t rgb, uint32_t a) {
  if (a >= 254) return rgb;
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8)
    out |= ((((rgb >> sh) & 0xFF) * a + ((below >> sh) & 0xFF) * (255 - a) + 127) / 255) << sh;
  return out;
}

uint32_t Rgb1555(uint32_t v) {
  auto e = [](uint32_t c) { return (c << 3) | (c >> 2); };
  return (e((v >> 10) & 31) << 16) | (e((v >> 5) & 31) << 8) | e(v & 31);
}

TEST_F(Compose, PaletteDataPortAndBankedWindow) {
  Palette(2, 250, {0x80102030, 0xFF405060});
  EXPECT_EQ(simgfx::PaletteEntry(2, 250), 0x80102030u);
  EXPECT_EQ(simgfx::PaletteEntry(2, 251), 0xFF405060u);
  EXPECT_EQ(sim::ReadPhys(kPlaneBankPhys + 0x200 + 0x20, 1), 252u) << "the index moves on per entry";
  // Through the shared window: the index register selects the plane the window shows.
  sim::WritePhys(simgfx::kPlaneWindowPhys + 0x2E, 1, 0x01);
  sim::WritePhys(simgfx::kPlaneWindowPhys + 0x04, 1, 0x5A);
  sim::WritePhys(simgfx::kPlaneWindowPhys + 0x2E, 1, 0x03);
  sim::WritePhys(simgfx::kPlaneWindowPhys + 0x04, 1, 0xA5);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[0x04], 0x5A);
  EXPECT_EQ(simgfx::ReadPlane(3).reg[0x04], 0xA5);
  EXPECT_EQ(sim::ReadPhys(simgfx::kPlaneWindowPhys + 0x04, 1), 0xA5u);
  sim::WritePhys(simgfx::kPlaneWindowPhys + 0x2E, 1, 0x01);
  EXPECT_EQ(sim::ReadPhys(simgfx::kPlaneWindowPhys + 0x04, 1), 0x5Au);
}

TEST_F(Compose, TwoPlaneSceneMatchesReferenceAndGolden) {
  const int W = 32, H = 24;
  // Plane 0: 16 bpp, 24 x 16 at (2, 2); a gradient with a transparent column band.
  const PlaneSetup p0{0, 16, kFb, 24, 16, 2, 2, 24, 16};
  const uint32_t pitch0 = Pitch(24, 16);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 24; x++) {
      uint32_t v = (x >= 10 && x < 13) ? 0x0000u : (0x8000u | uint32_t(x) << 10 | uint32_t(y * 2) << 5 | uint32_t(31 - x));
      Pixel(kFb + uint32_t(y) * pitch0 + uint32_t(x) * 2, 2, v);
    }
  Program(p0);
  // Plane 1: 8 bpp palette, 8 x 6 doubled to 16 x 12 at (12, 9); colour key on entry 3's colour.
  const uint32_t fb1 = kFb + 0x10000;
  const PlaneSetup p1{1, 8, fb1, 8, 6, 12, 9, 16, 12};
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) Pixel(fb1 + uint32_t(y) * Pitch(8, 8) + uint32_t(x), 1, uint32_t((x + y) % 4));
  Palette(1, 0, {0xFFFF0000, 0x8000FF00, 0x400000FF, 0xFF00FF00});
  Key(1, 0x00FF00, true);
  Program(p1);
  Enable(2, false);
  Enable(3, false);

  simgfx::Scene scene;
  scene.width = W;
  scene.height = H;
  scene.video_rgb = 0x203040;
  simgfx::Image got = simgfx::Compose(scene);

  // The reference, pixel by pixel.
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      uint32_t c = 0x203040;
      if (x >= 2 && x < 26 && y >= 2 && y < 18) {
        const int sx = x - 2, sy = y - 2;
        uint32_t v = 0;
        std::memcpy(&v, sim::PhysMemBase() + kFb + uint32_t(sy) * pitch0 + uint32_t(sx) * 2, 2);
        if (v & 0x8000) c = Rgb1555(v);
      }
      if (x >= 12 && x < 28 && y >= 9 && y < 21) {
        const int index = ((x - 12) / 2 + (y - 9) / 2) % 4;
        const uint32_t e = simgfx::PaletteEntry(1, index);
        if ((e & 0xFFFFFF) != 0x00FF00) c = Over(c, e & 0xFFFFFF, e >> 24);
      }
      ASSERT_EQ(got.At(x, y), c) << x << "," << y;
    }

  // TV_UPDATE_GOLDEN=1 rewrites the golden file (review the picture before committing it).
  const std::string golden = std::string(TV_GFX_GOLDEN_DIR) + "/two_planes.png";
  if (std::getenv("TV_UPDATE_GOLDEN")) {
    ASSERT_TRUE(simgfx::WritePng(golden, got));
  }
  const std::string written = tvtest::Root() + "/two_planes.png";
  ASSERT_TRUE(simgfx::WritePng(written, got));
  simgfx::Image back, expect;
  ASSERT_TRUE(simgfx::ReadPng(written, &back));
  ASSERT_TRUE(simgfx::ReadPng(golden, &expect)) << golden;
  EXPECT_EQ(back.rgb, got.rgb);
  EXPECT_EQ(expect.width, W);
  EXPECT_EQ(expect.rgb, got.rgb) << "the composed scene differs from " << golden;
}

TEST_F(Compose, ThirtyTwoBitAlphaAndPlaneOrder) {
  const uint32_t fb0 = kFb, fb3 = kFb + 0x20000;
  const uint32_t alphas[4] = {0, 128, 254, 255};
  for (uint32_t x = 0; x < 4; x++) {
    Pixel(fb0 + x * 4, 4, (alphas[x] << 24) | 0xFF0000);
    Pixel(fb3 + x * 4, 4, 0xFF0000FF);
  }
  Program({0, 32, fb0, 4, 1, 0, 0, 4, 1});
  Program({3, 32, fb3, 4, 1, 0, 0, 2, 1});  // plane 3 covers the first two pixels
  Enable(1, false);
  Enable(2, false);
  simgfx::Scene scene;
  scene.width = 4;
  scene.height = 1;
  scene.video_rgb = 0x00FF00;
  simgfx::Image img = simgfx::Compose(scene);
  EXPECT_EQ(img.At(0, 0), 0x0000FFu);
  EXPECT_EQ(img.At(1, 0), 0x0000FFu);
  EXPECT_EQ(img.At(2, 0), 0xFF0000u) << "alpha 254 is opaque";
  EXPECT_EQ(img.At(3, 0), 0xFF0000u);
  // Plane 0 on top (as the driver's put-on-top 0 selects: slot 3 shows plane 0, slot 0 plane 3).
  Reg(3, 0x00, 2, 0u << 12);
  Reg(0, 0x00, 2, 3u << 12);
  img = simgfx::Compose(scene);
  EXPECT_EQ(img.At(0, 0), 0x0000FFu) << "alpha 0 shows what is below";
  EXPECT_EQ(img.At(1, 0), Over(0x0000FF, 0xFF0000, 128));
  EXPECT_EQ(img.At(2, 0), 0xFF0000u);
  // A hidden plane shows nothing.
  Enable(3, false);
  img = simgfx::Compose(scene);
  EXPECT_EQ(img.At(0, 0), 0x00FF00u);
}

// Attribute palettes: opacity in 128ths, and flashing entries that show their low-nibble colour
// in phase 0 and their high-nibble colour in phase 1, the second with the register's opacity when
// the plane asks for it.
TEST_F(Compose, AttributePaletteOpacityAndFlashPhases) {
  const uint32_t fb = kFb + 0x30000;
  struct Case {
    uint32_t entry;             // attribute << 24 | RGB
    uint32_t phase0, phase1;    // composed over blue (0x0000FF)
  };
  const uint32_t blue = 0x0000FF;
  const Case cases[] = {
      {0x7FFF0000, 0xFF0000, 0xFF0000},                                   // opaque
      {0x40FF0000, Over(blue, 0xFF0000, 128), Over(blue, 0xFF0000, 128)}, // half
      {0x00FF0000, blue, blue},                                           // transparent
      {0xFF0FF00F, 0xFF00FF, 0x00FF00},                                   // flashing magenta / green
      {0xC00FF00F, Over(blue, 0xFF00FF, 128), Over(blue, 0x00FF00, 128)}, // flashing, half
  };
  const int n = int(sizeof cases / sizeof cases[0]);
  std::vector<uint32_t> palette;
  for (int i = 0; i < n; i++) {
    Pixel(fb + uint32_t(i), 1, uint32_t(i));
    palette.push_back(cases[i].entry);
  }
  Palette(1, 0, palette);
  Program({1, 8, fb, n, 1, 0, 0, n, 1});
  Key(1, 0, false);
  Enable(0, false);
  Enable(2, false);
  Enable(3, false);
  simgfx::Scene scene;
  scene.width = n;
  scene.height = 1;
  scene.video_rgb = blue;
  // Without the attribute bit the fourth byte is a plain alpha.
  EXPECT_EQ(simgfx::Compose(scene).At(0, 0), Over(blue, 0xFF0000, 0x7F));
  Reg(1, 0x27, 1, 0x01);
  for (int phase = 0; phase < 2; phase++) {
    scene.flash_phase = phase;
    const simgfx::Image img = simgfx::Compose(scene);
    for (int i = 0; i < n; i++)
      EXPECT_EQ(img.At(i, 0), phase ? cases[i].phase1 : cases[i].phase0) << "entry " << i << " phase " << phase;
  }
  // The second colour with the register's opacity: 0x40 (register 0x28 bits 0-3 = 8, 0x2A bits 3-5 = 0).
  Reg(1, 0x28, 1, 0x10 | 0x08);
  Reg(1, 0x2A, 1, 0x00);
  scene.flash_phase = 1;
  EXPECT_EQ(simgfx::Compose(scene).At(3, 0), Over(blue, 0x00FF00, 128));
  scene.flash_phase = 0;
  EXPECT_EQ(simgfx::Compose(scene).At(3, 0), 0xFF00FFu);
  Reg(1, 0x27, 1, 0);
  Reg(1, 0x28, 1, 0);
}

TEST_F(Compose, PngRoundTripAndBadFiles) {
  simgfx::Image img;
  img.width = 3;
  img.height = 2;
  img.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const std::string path = tvtest::Root() + "/t.png";
  ASSERT_TRUE(simgfx::WritePng(path, img));
  simgfx::Image back;
  ASSERT_TRUE(simgfx::ReadPng(path, &back));
  EXPECT_EQ(back.rgb, img.rgb);
  tvtest::WriteFile(path, "not a png");
  EXPECT_FALSE(simgfx::ReadPng(path, &back));
  simgfx::Image empty;
  EXPECT_FALSE(simgfx::WritePng(path, empty));
}

}  // namespace
