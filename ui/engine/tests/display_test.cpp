// The display port on the board: canvases, views on OSD planes, flips and palettes.
#include <vector>

#include "framepool.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;

// The hardware plane index of an OSD plane id (8 to 11).
int PlaneIndex(unsigned int planeId) { return int(planeId) - 8; }

uint32_t TopByteFor(unsigned char blending) {
  return SevenBitAlpha() ? uint32_t(blending & 0xFE) : uint32_t(blending >> 4);
}

TEST_F(Screen, ClearPacksTheBlendingInTheChipsAlphaFormat) {
  PELOObjPtr<ICanvas> canvas(peloCreateCanvas(8, 4, ColorMode32));
  ASSERT_NE(canvas, nullptr);
  __dev_info* d = AsCanvasBase(canvas)->GetDevice();
  PELOObjPtr<IView> view(peloCreateView(2, 8, 4, ColorMode32, false));
  ASSERT_NE(view, nullptr);
  __dev_info* v = AsCanvasBase(view)->GetDevice();
  for (unsigned char blending : {255, 128, 1, 0}) {
    ASSERT_EQ(canvas->Clear(1, 1, 3, 2, 0xAB123456u, blending), 1);
    ASSERT_EQ(view->Clear(1, 1, 3, 2, 0xAB123456u, blending), 1);
    const uint32_t want = (TopByteFor(blending) << 24) | 0x123456u;
    EXPECT_EQ(tvtest::Px(d, 3, 2), want) << int(blending);
    EXPECT_EQ(tvtest::Px(v, 3, 2), want) << int(blending);
  }
  // 255 is 0xFE under the 7-bit format, 0x0F under the 4-bit one; 128 stays visible in views too.
  EXPECT_EQ(TopByteFor(255), SevenBitAlpha() ? 0xFEu : 0x0Fu);
  // An 8-bit canvas takes the colour as the index.
  PELOObjPtr<ICanvas> eight(peloCreateCanvas(4, 4, ColorMode8));
  ASSERT_EQ(eight->Clear(0, 0, 4, 4, 0x37, 255), 1);
  EXPECT_EQ(tvtest::Px(AsCanvasBase(eight)->GetDevice(), 2, 2), 0x37u);
  // Nothing for an empty rectangle.
  EXPECT_EQ(canvas->Clear(0, 0, 0, 4, 0, 255), 0);
}

TEST_F(Screen, ViewsSitOnPlaneEightAndOn) {
  for (unsigned char plane : {0, 1}) {
    PELOObjPtr<IView> view(peloCreateView(plane, 32, 16, ColorMode32, false));
    ASSERT_NE(view, nullptr);
    View* v = static_cast<View*>(static_cast<IView*>(view));
    EXPECT_EQ(v->GetPlaneId(), plane + 8u);
    EXPECT_EQ(v->GetDevice()->planeId, int(plane) + 8);
  }
}

TEST_F(Screen, ShowSetsThePlaneUpOnlyWhenItsPlaceOrSizeChanged) {
  PELOObjPtr<IView> view(peloCreateView(1, 64, 32, ColorMode32, false));
  ASSERT_NE(view, nullptr);
  View* v = static_cast<View*>(static_cast<IView*>(view));
  const int plane = PlaneIndex(v->GetPlaneId());
  ASSERT_EQ(view->Show(0, 0, 64, 32), 0);
  simgfx::PlaneState s = simgfx::ReadPlane(plane);
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.width, 64);
  EXPECT_EQ(s.display_width, 64);
  EXPECT_EQ(s.display_height, 32);

  // The same place again: the plane is only pointed at its buffer and shown; a register that
  // set-up would rewrite keeps what was poked into it.
  const uint32_t yRegister = simgfx::kPlaneBankPhys + 0x100u * plane + 0x04;
  sim::WritePhys(yRegister, 2, 77);
  ASSERT_EQ(view->Show(0, 0, 64, 32), 0);
  EXPECT_EQ(simgfx::ReadPlane(plane).y, 77);

  // Another place: set up again.
  ASSERT_EQ(view->Show(0, 6, 64, 32), 0);
  s = simgfx::ReadPlane(plane);
  EXPECT_EQ(s.y, 6);
  EXPECT_FALSE(v->TakePictureLost());

  // Twice the size: the picture is shown enlarged from the plane's larger buffer, which must be
  // drawn again.
  ASSERT_EQ(view->Show(0, 0, 128, 64), 0);
  s = simgfx::ReadPlane(plane);
  EXPECT_EQ(s.width, 64);
  EXPECT_EQ(s.height, 32);
  EXPECT_EQ(s.display_width, 128);
  EXPECT_EQ(s.display_height, 64);
  EXPECT_TRUE(v->TakePictureLost());
  EXPECT_FALSE(v->TakePictureLost());
}

TEST_F(Screen, ShowWithASizeItCannotUseIsReportedAndChangesNothing) {
  PELOObjPtr<IView> view(peloCreateView(1, 64, 32, ColorMode32, false));
  ASSERT_NE(view, nullptr);
  View* v = static_cast<View*>(static_cast<IView*>(view));
  ASSERT_EQ(view->Show(4, 4, 64, 32), 0);
  const simgfx::PlaneState before = simgfx::ReadPlane(PlaneIndex(v->GetPlaneId()));
  for (auto size : std::vector<std::pair<short, short>>{{0, 32}, {64, 0}, {32, 32}, {64, 16}}) {
    debug_.Clear();
    EXPECT_EQ(view->Show(0, 0, size.first, size.second), -1);
    EXPECT_NE(debug_.Text().find("Pelo++ ERROR: showing a view: size"), std::string::npos) << debug_.Text();
  }
  const simgfx::PlaneState after = simgfx::ReadPlane(PlaneIndex(v->GetPlaneId()));
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.display_width, before.display_width);
}

TEST_F(Screen, FlipsAlternateTheBufferShownAndTheBufferDrawn) {
  PELOObjPtr<IView> view(peloCreateView(2, 32, 16, ColorMode32, true));
  ASSERT_NE(view, nullptr);
  View* v = static_cast<View*>(static_cast<IView*>(view));
  ASSERT_TRUE(v->IsDoubleBuffered());
  const __dev_info* back = v->GetBackDevice();
  const __dev_info* own = v->GetPlaneRecord();
  auto physical = [](const __dev_info* d) { return uint32_t(d->buffer - d->baseFB) + d->basePhyFB; };
  ASSERT_EQ(view->Show(0, 0, 32, 16), 0);
  const int plane = PlaneIndex(v->GetPlaneId());
  for (int flips = 0; flips < 5; flips++) {
    // An even number of flips: the plane shows its own buffer and drawing goes to the second.
    const bool even = flips % 2 == 0;
    EXPECT_EQ(v->GetDevice(), even ? back : own) << flips;
    EXPECT_EQ(simgfx::ReadPlane(plane).start, physical(even ? own : back)) << flips;
    view->Flip();
  }
}

TEST_F(Screen, AViewWithoutItsSecondSurfaceDrawsWhereItShowsAndNeverFlips) {
  // The plane gets its own buffer first; then the frame buffer is used up.
  { PELOObjPtr<IView> setUp(peloCreateView(3, 40, 20, ColorMode32, false)); }
  std::vector<uint32_t> blocks;
  while (uint32_t size = QueryFBMaxBlockSize()) {
    const uint32_t block = AllocateFB(size);
    if (!block) break;
    blocks.push_back(block);
  }
  debug_.Clear();
  PELOObjPtr<IView> view(peloCreateView(3, 40, 20, ColorMode32, true));
  for (uint32_t block : blocks) FreeFB(block);
  ASSERT_NE(view, nullptr);
  EXPECT_NE(debug_.Text().find("when allocating resource"), std::string::npos);
  View* v = static_cast<View*>(static_cast<IView*>(view));
  EXPECT_FALSE(v->IsDoubleBuffered());
  EXPECT_EQ(v->GetDevice(), v->GetPlaneRecord());
  ASSERT_EQ(view->Show(0, 0, 40, 20), 0);
  const uint32_t shown = simgfx::ReadPlane(PlaneIndex(v->GetPlaneId())).start;
  view->Flip();
  EXPECT_FALSE(v->IsBackShown());
  EXPECT_EQ(simgfx::ReadPlane(PlaneIndex(v->GetPlaneId())).start, shown);
}

// A palette whose entries show what each scale does: red and green ramps, full blue, and
// blendings at, below and above the chip's most opaque value.
std::vector<PaletteEntry> RampEntries(unsigned int maximum) {
  std::vector<PaletteEntry> e(256);
  for (int i = 0; i < 256; i++) {
    e[i].red = uint8_t(i);
    e[i].green = uint8_t(255 - i);
    e[i].blue = 200;
    e[i].blending = uint8_t(i % 3 == 0 ? maximum : i % 3 == 1 ? maximum / 2 : maximum + 3);
  }
  return e;
}

TEST_F(Screen, PalettesLoadScaledByBrightnessAndBlending) {
  const unsigned int maximum = SevenBitAlpha() ? 0x7F : 0x0F;
  const std::vector<PaletteEntry> entries = RampEntries(maximum);
  PELOObjPtr<IPalette> palette(new Palette(entries.data()));
  PELOObjPtr<IView> view(peloCreateView(1, 16, 16, ColorMode8, false));
  ASSERT_NE(view, nullptr);
  const int plane = PlaneIndex(static_cast<View*>(static_cast<IView*>(view))->GetPlaneId());
  auto loaded = [&](int i) { return simgfx::PaletteEntry(plane, i); };
  auto word = [](unsigned a, unsigned r, unsigned g, unsigned b) { return (a << 24) | (r << 16) | (g << 8) | b; };

  // Unscaled: as they are.
  view->SetPalette(palette);
  EXPECT_EQ(peloGetCurrentPalette(), static_cast<IPalette*>(palette));
  for (int i : {0, 1, 2, 130, 255})
    EXPECT_EQ(loaded(i), word(entries[i].blending, entries[i].red, entries[i].green, 200)) << i;

  struct Case {
    unsigned short brightness, opaque, translucent;
  };
  for (const Case& c : {Case{256, 256, 256}, Case{512, 128, 256}, Case{128, 256, 64}}) {
    view->SetPalette(palette, c.brightness, c.opaque, c.translucent);
    for (int i : {0, 1, 2, 3, 100, 128, 254, 255}) {
      auto component = [&](unsigned v) { return std::min(255u, v * c.brightness >> 8); };
      const unsigned b = entries[i].blending;
      const unsigned blending = std::min(maximum, (b * (b == maximum ? c.opaque : c.translucent)) >> 8);
      EXPECT_EQ(loaded(i), word(blending, component(i), component(255 - i), component(200)))
          << c.brightness << "/" << c.opaque << "/" << c.translucent << " entry " << i;
    }
  }
  // Brightness 256 and scales 256 load the colours unchanged and cap a blending above the maximum.
  view->SetPalette(palette, 256, 256, 256);
  EXPECT_EQ(loaded(2), word(maximum, 2, 253, 200));

  // A null palette changes nothing, not even the current palette.
  view->SetPaletteEntry(7, 1, 2, 3, 4);
  EXPECT_EQ(loaded(7), word(4, 1, 2, 3));
  view->SetPalette(nullptr);
  EXPECT_EQ(loaded(7), word(4, 1, 2, 3));
  EXPECT_EQ(peloGetCurrentPalette(), static_cast<IPalette*>(palette));
}

TEST_F(Screen, PaletteFiles) {
  std::vector<pelotest::PaletteColour> colours(256);
  for (int i = 0; i < 256; i++) colours[i] = {uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), uint8_t(i % 16)};
  const Bytes full = pelotest::BuildPaletteFile(colours);
  Palette whole(WriteFile("whole.pal", full).c_str());
  ASSERT_TRUE(whole.IsAvailable());
  EXPECT_EQ(whole.GetColorCount(), 256u);
  for (int i : {0, 17, 255}) {
    EXPECT_EQ(whole.GetColorRed(uint8_t(i)), colours[i].red);
    EXPECT_EQ(whole.GetColorGreen(uint8_t(i)), colours[i].green);
    EXPECT_EQ(whole.GetColorBlue(uint8_t(i)), colours[i].blue);
    EXPECT_EQ(whole.GetColorBlending(uint8_t(i)), colours[i].blending);
  }

  // A short file: reported, 256 colours, the missing ones 0.
  debug_.Clear();
  Palette part(WriteFile("part.pal", Bytes(full.begin(), full.begin() + 4 * 100 + 2)).c_str());
  EXPECT_NE(debug_.Text().find("palette shorter than 1024 bytes"), std::string::npos) << debug_.Text();
  EXPECT_EQ(part.GetColorCount(), 256u);
  EXPECT_EQ(part.GetColorRed(99), colours[99].red);
  EXPECT_EQ(part.GetColorRed(100), 0);
  EXPECT_EQ(part.GetColorBlending(200), 0);

  // A missing file: reported, no colours.
  debug_.Clear();
  Palette missing((folder_ + "/none.pal").c_str());
  EXPECT_FALSE(missing.IsAvailable());
  EXPECT_EQ(missing.GetColorCount(), 0u);
  EXPECT_EQ(missing.GetColorRed(0), 0);
  EXPECT_NE(debug_.Text().find("failed to open file: "), std::string::npos);
}

}  // namespace
}  // namespace screentest
