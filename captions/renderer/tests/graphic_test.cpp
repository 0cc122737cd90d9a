// The graphics layer: caption colours to palette indexes and back, the palette the plane holds,
// the screen of each format on a full-HD plane (composed as the panel shows it), the roll-left
// step delays and the colour-keyed copy of a window.
#include "caption_fixture.h"

namespace captest {
namespace {

CaptionColour Rgba(int r, int g, int b, int a) {
  return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(g) << 8) | uint32_t(r);
}

TEST(Palette, ColoursToIndexesAndBack) {
  struct Case {
    CaptionColour colour;
    int flash;
    int index;
  };
  const Case cases[] = {
      {Rgba(255, 255, 255, 255), 0, 7},   // opaque white
      {Rgba(0, 0, 0, 255), 0, 0},         // opaque black
      {Rgba(170, 0, 0, 255), 0, 9},       // the first 170-level colour
      {Rgba(170, 170, 170, 255), 0, 15},
      {Rgba(0, 0, 85, 255), 0, 16},       // the first of the other 49
      {Rgba(255, 255, 170, 255), 0, 64},  // the last
      {Rgba(0, 0, 0, 128), 0, 65},        // half-transparent black
      {Rgba(255, 255, 255, 128), 0, 72},
      {Rgba(12, 200, 99, 100), 0, 8},     // any colour below alpha 127: transparent
      {Rgba(255, 0, 0, 255), 1, 130},     // flashing red
      {Rgba(200, 90, 30, 254), 0, 2 + 0}, // components fall into their levels: (170, 85, 0)
  };
  for (const Case& c : cases) {
    if (c.colour == Rgba(200, 90, 30, 254)) {
      CaptionColour level;
      ASSERT_EQ(ACGGetAribPalette(AribColor2Index(c.colour, 0), &level), 0);
      EXPECT_EQ(level, Rgba(170, 85, 0, 255));
      continue;
    }
    EXPECT_EQ(AribColor2Index(c.colour, c.flash), c.index) << std::hex << c.colour;
  }
  EXPECT_EQ(RGB2Index(0, 255, 0, 255), 2);
  // Every index back to its colour and again to the index.
  for (int index = 0; index <= 192; index++) {
    CaptionColour c;
    ASSERT_EQ(ACGGetAribPalette(index, &c), 0);
    EXPECT_EQ(AribColor2Index(c, index >= 129 ? 1 : 0), index) << index;
  }
  CaptionColour c;
  ASSERT_EQ(ACGGetAribPalette(8, &c), 0);
  EXPECT_EQ(c >> 24, 0u);
  EXPECT_EQ(ACGGetAribPalette(193, &c), -1);
  EXPECT_EQ(ACGGetAribPalette(-1, &c), -1);
}

TEST_F(Captions, ThePlaneHoldsTheCaptionPalette) {
  Window(1, 0, 0, 0, 100, 100);
  struct Entry {
    int index;
    uint32_t argb;  // attribute << 24 | RGB as the plane keeps it
  };
  const Entry entries[] = {
      {0, 0x7F000000}, {1, 0x7FFF0000}, {7, 0x7FFFFFFF}, {8, 0x00000000},  {9, 0x7FAA0000},
      {64, 0x7FFFFFAA}, {65, 0x40000000}, {72, 0x40FFFFFF}, {128, 0x40FFFFAA},
      // flashing entry 129 + k: high nibbles from entry 64 - k, low nibbles from entry k
      {129, 0xFFF0F0A0}, {130, 0xFFFFF050},
  };
  for (const Entry& e : entries) EXPECT_EQ(simgfx::PaletteEntry(1, e.index), e.argb) << e.index;
  // A flashing foreground over a half-transparent background: the entry holds both colours, its
  // own opacity is the foreground's, the plane's second opacity the background's.
  ASSERT_EQ(ACGSetFlashBGColor(1, Rgba(255, 0, 0, 255), Rgba(0, 0, 255, 128)), 0);
  EXPECT_EQ(simgfx::PaletteEntry(1, 130), 0xFF0F00F0u);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[0x28] & 0x1F, 0x10 | (64 >> 3));  // second opacity 64 / 127
  EXPECT_EQ((simgfx::ReadPlane(1).reg[0x2A] >> 3) & 7, 64 & 7);
}

// The display fuzz target's setting: the caption palette is written to the board by the first
// screen only; what else writes the palette (a flashing colour) still reaches it, and a later
// screen leaves it as it is. Without the setting every screen writes it again.
TEST_F(Captions, TheCaptionPaletteWrittenOnceWhenAsked) {
  struct Reset {
    ~Reset() { ACGSetAribPaletteOnce(0); }
  } reset;
  ACGSetAribPaletteOnce(1);
  Window(1, 0, 0, 0, 100, 100);
  EXPECT_EQ(simgfx::PaletteEntry(1, 130), 0xFFFFF050u);
  ASSERT_EQ(ACGSetFlashBGColor(1, Rgba(255, 0, 0, 255), Rgba(0, 0, 255, 128)), 0);
  EXPECT_EQ(simgfx::PaletteEntry(1, 130), 0xFF0F00F0u);
  Window(1, 2, 0, 0, 100, 100);  // another size: a new screen
  EXPECT_EQ(simgfx::PaletteEntry(1, 130), 0xFF0F00F0u);
  EXPECT_EQ(simgfx::PaletteEntry(1, 7), 0x7FFFFFFFu);
  ACGSetAribPaletteOnce(0);
  Window(1, 0, 0, 0, 100, 100);
  EXPECT_EQ(simgfx::PaletteEntry(1, 130), 0xFFFFF050u);
}

// 720 x 480 on a 1920 x 1080 plane: 1620 pixels wide, shown stretched so that the screen's right
// edge is the panel's.
TEST_F(FullHdCaptions, WideScreenOnAFullHdPlaneEndsAtThePanelEdge) {
  Window(1, 2, 620, 380, 100, 100);
  const CaptionScreenScale* scale = ACGScreenScale(1);
  EXPECT_EQ(scale->physical_width, 1620);
  EXPECT_EQ(scale->physical_height, 1080);
  const CaptionScreenDevice* d = ACGScreenDevice(1);
  EXPECT_EQ(d->xres, 1632);
  EXPECT_EQ(d->yres, 1080);
  EXPECT_EQ(d->scale_factor & 0xFFFF, 863u);
  EXPECT_EQ(d->flags, 0x4000u);
  Output([] { CC_Arib_text_rcs(1, 255, 0, 0, 255); });  // the window: opaque red
  Output([] { CC_Arib_text_clearscreen(1); });
  Show(1);
  simgfx::Scene scene;
  scene.width = 1920;
  scene.height = 1080;
  scene.video_rgb = 0x000080;
  const simgfx::Image img = simgfx::Compose(scene);
  const int y = 1000;
  EXPECT_EQ(img.At(1919, y), 0xFF0000u) << "the window reaches the panel's right edge";
  // The window's left edge: 620 of 720 logical pixels, stretched to the panel.
  int left = 1919;
  while (left > 0 && img.At(left - 1, y) == 0xFF0000u) left--;
  EXPECT_NEAR(left, 620 * 1920 / 720, 4);
  EXPECT_EQ(img.At(1919, 380 * 1080 / 480 - 4), 0x000080u);
  // The 960 x 540 screen on the same plane: 1:1.
  Output([] { CC_Arib_text_swf(1, 0); });
  EXPECT_EQ(ACGScreenDevice(1)->xres, 1920);
  EXPECT_EQ(ACGScreenDevice(1)->scale_factor & 0xFFFF, 1024u);
  EXPECT_EQ(ACGScreenScale(1)->x_factor, 2 << 16);
}

TEST_F(Captions, RollLeftStepsWaitByTheSpeed) {
  Window(1, 0, 0, 0, 200, 40);
  struct Case {
    int speed;
    uint64_t step_us;
  };
  const Case cases[] = {{0, 15000}, {1, 40000}, {9, 40000}, {10, 35000}, {19, 35000}, {20, 34000}, {50, 20000},
                        {250, 12000}};
  for (const Case& c : cases) {
    clock_.TakeDeadlines();
    // 12 logical pixels at 1:1: three steps of four.
    ASSERT_EQ(ACGRollLeft(1, 0, 0, 100, 24, 12, 0, c.speed), 0);
    const std::vector<uint64_t> waits = clock_.TakeDeadlines();
    EXPECT_EQ(waits, std::vector<uint64_t>(3, c.step_us * 1000)) << "speed " << c.speed;
  }
  // Less than a pixel: nothing.
  clock_.TakeDeadlines();
  EXPECT_EQ(ACGRollLeft(1, 0, 0, 100, 24, 0, 0, 0), 0);
  EXPECT_TRUE(clock_.TakeDeadlines().empty());
}

TEST_F(Captions, AKeyedCopyLeavesTheScreenWhereTheWindowIsTransparent) {
  Window(1, 0, 0, 0, 40, 20);
  __dev_info* screen = ACGScreenSurface(1);
  __dev_info* window = ACGWindowSurface(1);
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(ACGFillRect(1, 0, 0, 40, 20, Rgba(0, 255, 0, 255)), 0);      // the other caption: green
  ASSERT_EQ(ACGFillWindow(1, 0, 0, 40, 20, 0), 0);                      // transparent window
  ASSERT_EQ(ACGFillWindow(1, 10, 5, 10, 5, Rgba(255, 0, 0, 255)), 0);   // with a red block
  ASSERT_EQ(ACGShowWindow(1, 0, 0, 40, 20, 0, 0, 1), 0);
  EXPECT_EQ(Px(screen, 0, 0), 2) << "green stays under the transparent pixels";
  EXPECT_EQ(Px(screen, 12, 7), 1);
  EXPECT_EQ(Count(screen, 0, 0, 40, 20, 2), 40 * 20 - 50);
  // Unkeyed, the transparent pixels are copied too.
  ASSERT_EQ(ACGShowWindow(1, 0, 0, 40, 20, 0, 0, 0), 0);
  EXPECT_EQ(Px(screen, 0, 0), 8);
  EXPECT_EQ(Count(screen, 0, 0, 40, 20, 8), 40 * 20 - 50);
}

}  // namespace
}  // namespace captest
