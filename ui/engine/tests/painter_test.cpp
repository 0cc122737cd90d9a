// The painter on canvases of the board: clipping, origin, rectangles, images cut, scaled and
// tiled, glyphs and strings.
#include <set>

#include "painting.h"

namespace screentest {
namespace {

using namespace peloxx;

TEST_F(Painting, ClippingStaysOnTheDeviceAndTheEnginesWindowFollows) {
  Make(960, 540);
  short l, t, r, b;
  P()->GetClipping(&l, &t, &r, &b);
  EXPECT_EQ(std::vector<short>({l, t, r, b}), std::vector<short>({0, 0, 960, 540}));
  painter_->SetClipping(-5, -5, 5000, 5000);
  P()->GetClipping(&l, &t, &r, &b);
  EXPECT_EQ(std::vector<short>({l, t, r, b}), std::vector<short>({0, 0, 960, 540}));
  const DrawContext* c = find_ctx(P()->GetContext());
  ASSERT_NE(c, nullptr);
  // The engine's window keeps right and bottom exclusive, as the board's 2D engine takes them.
  EXPECT_EQ(std::vector<int>({c->clipLeft, c->clipTop, c->clipRight, c->clipBottom}),
            std::vector<int>({0, 0, 960, 540}));
  EXPECT_EQ(c->clipOn, 1);
  // A painter without a canvas has nothing to clip to.
  PELOObjPtr<IPainter> none(peloCreatePainter(nullptr));
  none->SetClipping(0, 0, 100, 100);
  static_cast<Painter*>(static_cast<IPainter*>(none))->GetClipping(&l, &t, &r, &b);
  EXPECT_EQ(std::vector<short>({l, t, r, b}), std::vector<short>({0, 0, 0, 0}));
  none->DrawRectangle(0, 0, 10, 10, 0xFF, 255, BlendModeBlend);
}

TEST_F(Painting, RectanglesAreCutToTheClipAndMovedByTheOrigin) {
  Make(64, 32);
  tvtest::Fill(device_, 0);
  painter_->SetOrigin(100, 0);
  painter_->DrawRectangle(100, 0, 10, 10, 0x112233, 255, BlendModeBlend);
  EXPECT_EQ(Px(0, 0), Opaque(0x112233));
  EXPECT_EQ(Px(9, 9), Opaque(0x112233));
  EXPECT_EQ(Px(10, 0), 0u);
  painter_->SetOrigin(0, 0);
  painter_->SetClipping(20, 4, 40, 20);
  painter_->DrawRectangle(30, 0, 30, 30, 0x445566, 255, BlendModeBlend);  // crosses the clip
  painter_->DrawRectangle(0, 25, 10, 5, 0x778899, 255, BlendModeBlend);  // outside it
  for (int y = 0; y < 32; y++)
    for (int x = 11; x < 64; x++) {
      const bool inside = x >= 30 && x < 40 && y >= 4 && y < 20;
      ASSERT_EQ(Px(x, y), inside ? Opaque(0x445566) : 0u) << x << "," << y;
    }
  EXPECT_EQ(Px(5, 27), 0u);
}

TEST_F(Painting, CopyModeWritesTheBlendingAndBlendModeWithZeroDrawsNothing) {
  Make(16, 8);
  tvtest::Fill(device_, Opaque(0x000000));
  painter_->DrawRectangle(0, 0, 4, 4, 0x123456, 0, BlendModeCopy);
  EXPECT_EQ(Px(1, 1), 0x00123456u);
  painter_->DrawRectangle(8, 0, 4, 4, 0x123456, 0, BlendModeBlend);
  EXPECT_EQ(Px(9, 1), Opaque(0));
  painter_->DrawRectangle(8, 0, 4, 4, 0x123456, 255, static_cast<BlendMode>(7));
  EXPECT_EQ(Px(9, 1), Opaque(0));
}

TEST_F(Painting, TranslucentRectanglesBlendOverWhatLiesBelow) {
  Make(16, 8);
  tvtest::Fill(device_, Opaque(0x0000FF));
  painter_->DrawRectangle(0, 0, 8, 8, 0xFF0000, 128, BlendModeBlend);
  const uint32_t p = Px(4, 4);
  if (SevenBitAlpha()) {
    // Half the colour over half the blue, still opaque.
    EXPECT_NEAR(int((p >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(int(p & 0xFF), 127, 2);
    EXPECT_GE(p >> 24, 0xFEu);
  } else {
    // The 4-bit chips write the colour with the blending as its alpha.
    EXPECT_EQ(p, PackColour(0xFF0000, 128));
  }
}

TEST_F(Painting, AntiAliasedStringsBlendTheirEdges) {
  REQUIRE_FONT(IpaGothic());
  Make(48, 40);
  tvtest::Fill(device_, Opaque(0x000000));
  PELOObjPtr<IFont> font(new Font(IpaGothic()));
  const unsigned short text[] = {'A', 'g'};
  EXPECT_EQ(painter_->DrawString(text, 2, 2, 2, font, 24, 0, 0xFFFFFF, 255, BlendModeBlend, 0), 1);
  int white = 0, grey = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 48; x++) {
      const uint32_t green = (Px(x, y) >> 8) & 0xFF;
      white += green >= 0xF0;
      grey += green > 0x10 && green < 0xE0;
    }
  EXPECT_GT(white, 10);
  EXPECT_GT(grey, 4) << "anti-aliased edges show as grey pixels";
  // Nothing to draw: no text, zero blending.
  EXPECT_EQ(painter_->DrawString(text, 0, 2, 2, font, 24, 0, 0xFFFFFF, 255, BlendModeBlend, 0), 0);
  EXPECT_EQ(painter_->DrawString(text, 2, 2, 2, font, 24, 0, 0xFFFFFF, 0, BlendModeBlend, 0), 0);
}

TEST_F(Painting, GlyphsBlendInTheirColourCutToTheClip) {
  REQUIRE_FONT(IpaGothic());
  Make(48, 40);
  PELOObjPtr<IFont> font(new Font(IpaGothic()));
  // The glyph's own footprint, unclipped.
  tvtest::Fill(device_, Opaque(0x000000));
  painter_->DrawChar('W', 4, 4, font, 24, 0, 0xFFFF00, 255, BlendModeBlend, 1, 1);
  std::set<std::pair<int, int>> inked;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 48; x++)
      if (((Px(x, y) >> 16) & 0xFF) > 0) inked.insert({x, y});
  ASSERT_GT(inked.size(), 40u);
  int minX = 48, minY = 40, maxX = 0, maxY = 0;
  for (auto p : inked) {
    minX = std::min(minX, p.first), maxX = std::max(maxX, p.first);
    minY = std::min(minY, p.second), maxY = std::max(maxY, p.second);
    EXPECT_EQ(Px(p.first, p.second) & 0xFF, 0u) << "yellow on black has no blue";
  }
  // Clipped through its middle on every side: what is drawn lies inside the clip and is what the
  // whole glyph drew there.
  const short l = short(minX + 3), t = short(minY + 3), r = short(maxX - 2), b = short(maxY - 2);
  std::vector<uint32_t> whole(48 * 40);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 48; x++) whole[y * 48 + x] = Px(x, y);
  tvtest::Fill(device_, Opaque(0x000000));
  painter_->SetClipping(l, t, r, b);
  painter_->DrawChar('W', 4, 4, font, 24, 0, 0xFFFF00, 255, BlendModeBlend, 1, 1);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 48; x++) {
      const bool inside = x >= l && x < r && y >= t && y < b;
      ASSERT_EQ(Px(x, y), inside ? whole[y * 48 + x] : Opaque(0)) << x << "," << y;
    }
  // Half the blending, half the ink.
  tvtest::Fill(device_, Opaque(0x000000));
  painter_->SetClipping(0, 0, 48, 40);
  painter_->DrawChar('W', 4, 4, font, 24, 0, 0xFFFF00, 128, BlendModeBlend, 1, 1);
  uint32_t brightest = 0;
  for (auto p : inked) brightest = std::max(brightest, (Px(p.first, p.second) >> 16) & 0xFF);
  EXPECT_NEAR(int(brightest), 128, 12);
}

TEST_F(Painting, GlyphBitmapsOnEightBitPlanesAreCutOnEverySide) {
  Make(32, 24, ColorMode8);
  tvtest::Fill(device_, 53);
  painter_->SetBlendMode(BlendModeSoftware);
  REQUIRE_FONT(IpaGothic());
  PELOObjPtr<IFont> font(new Font(IpaGothic()));
  const int top = font->GetFTYOffsetTop(16);
  // A 6 x 4 bitmap of opaque indices placed across the clip's left and top edges.
  std::vector<char> bitmap(24);
  for (int i = 0; i < 24; i++) bitmap[i] = char(60 + i);
  CharMetrics m;
  m.width = 6;
  m.rows = 4;
  m.left = 0;
  m.top = static_cast<short>(top);  // the bitmap's top row at the pen's y
  painter_->SetClipping(10, 10, 30, 20);
  painter_->DrawCharBitmap(bitmap.data(), &m, font, 16, 7, 8, 255);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 32; x++) {
      const bool inside = x >= 10 && x < 13 && y >= 10 && y < 12;
      const uint32_t want = inside ? uint32_t(60 + (y - 8) * 6 + (x - 7)) : 53u;
      ASSERT_EQ(Px(x, y), want) << x << "," << y;
    }
  // And across the right and bottom ones.
  tvtest::Fill(device_, 53);
  painter_->DrawCharBitmap(bitmap.data(), &m, font, 16, 27, 18, 255);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 32; x++) {
      const bool inside = x >= 27 && x < 30 && y >= 18 && y < 20;
      ASSERT_EQ(Px(x, y), inside ? uint32_t(60 + (y - 18) * 6 + (x - 27)) : 53u) << x << "," << y;
    }
}

TEST_F(Painting, SoftwareBlendedRectanglesOnEightBitPlanes) {
  Make(16, 8, ColorMode8);
  tvtest::Fill(device_, 187);  // opaque white
  painter_->SetBlendMode(BlendModeSoftware);
  painter_->DrawRectangle(0, 0, 4, 4, 1, 255, BlendModeBlend);  // translucent black
  EXPECT_EQ(Px(1, 1), 50u);
  painter_->SetBlendMode(BlendModeBlend);
  painter_->DrawRectangle(8, 0, 4, 4, 1, 255, BlendModeBlend);  // plain fill with the index
  EXPECT_EQ(Px(9, 1), 1u);
}

}  // namespace
}  // namespace screentest
