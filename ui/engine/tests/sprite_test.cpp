// Sprites on the board: placement, cutting, scaling, tiling, an explicit image and the missing-image
// box, read back from the composed screen.
#include "pelo/sprite.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;

// Blue is 0x20 here but 0x55 in Source pixels and 0x10 in Other pixels, so Covered cannot take a
// picture pixel for background.
constexpr uint32_t kBackground = 0x202020;

// Pixel (x, y) of the pictures tells where it came from.
uint32_t Source(int x, int y) { return 0xFF000000u | (uint32_t(x) << 16) | (uint32_t(y) << 8) | 0x55; }
// The composed screen is compared without alpha, so the top byte is dropped: Source(10, 0) is
// 0xFF0A0055 and reads back as 0x0A0055.
uint32_t SourceRgb(int x, int y) { return Source(x, y) & 0xFFFFFF; }
uint32_t Other(int, int) { return 0xFF10E010u; }

class Sprites : public Screen {
 protected:
  // Entries: 2 a 40 x 20 picture, 3 a 120 x 20 one, 4 a plain green one, 5 a picture that is not there.
  void SetUp() override {
    // Must run first: it picks the folder that the WriteFile calls below write into.
    Screen::SetUp();
    WriteFile("small.img", ImageFile(40, 20, Source));
    WriteFile("wide.img", ImageFile(120, 20, Source));
    WriteFile("other.img", ImageFile(40, 20, Other));
    // Numbering starts at 2 because OpenOsd puts its own description first. gone.img is listed but
    // never written, which makes entry 5 the missing picture.
    ASSERT_NE(OpenOsd(200, 120, 5, 2, {{"img", "small.img"}, {"img", "wide.img"}, {"img", "other.img"},
                                       {"img", "gone.img"}}),
              nullptr);
    scene_ = static_cast<Scene*>(OpenScene(200, 120));
    ASSERT_NE(scene_, nullptr);
    osd_->SetSceneBackground(1, kBackground, 255);
    layer_ = MakeLayer();
    scene_->AddLayer(layer_);
  }
  // A 100 x 50 sprite at (20, 30).
  ISprite* Add(std::initializer_list<std::pair<AttrIndex, int>> values) {
    auto* s = dynamic_cast<ISprite*>(Make(2));
    Set(s, {{AttrX, 20}, {AttrY, 30}, {AttrWidth, 100}, {AttrHeight, 50}});
    // Applied after the default box, so a test can override position and size as well as add
    // attributes.
    Set(s, values);
    layer_->AddWidget(s);
    return s;
  }
  // Each call updates the scene before composing, so a test can change an attribute and call it
  // again to see the effect.
  simgfx::Image Shown() {
    osd_->Show(1);
    osd_->Update(false, false);
    return tvtest::ComposeScreen(200, 120);
  }
  // The first and last column and row of the box the picture covers on the screen.
  struct Box {
    int left, top, right, bottom;
  };
  static Box Covered(const simgfx::Image& screen) {
    // The box starts inside out, beyond the 200 x 120 screen, so the first differing pixel sets
    // all four sides. If nothing differs, right stays -1, which ScaleZeroDrawsNothing checks.
    Box b{1000, 1000, -1, -1};
    for (int y = 0; y < screen.height; y++)
      for (int x = 0; x < screen.width; x++)
        if (screen.At(x, y) != kBackground) {
          b.left = std::min(b.left, x), b.top = std::min(b.top, y);
          b.right = std::max(b.right, x), b.bottom = std::max(b.bottom, y);
        }
    return b;
  }
  Scene* scene_ = nullptr;
  ILayer* layer_ = nullptr;
};

// The 40 x 20 picture leaves 60 columns and 30 rows free in the 100 x 50 sprite. Bits 1, 2, 4 and
// 8 align left, right, top and bottom; an axis without a bit is centred, so flags 0 give 20 + 30 =
// 50 and 30 + 15 = 45. With both bits of an axis set, left and top win: 3 gives x 20 and 12 gives
// y 30.
TEST_F(Sprites, PlacementFlags) {
  struct Case {
    int flags;
    int left, top;
  } cases[] = {
      {0, 50, 45}, {1 | 8, 20, 60}, {3, 20, 45}, {2 | 4, 80, 30}, {12, 50, 30},
  };
  for (const Case& c : cases) {
    ISprite* s = Add({{AttrImage, 2}, {AttrPlacement, c.flags}});
    const simgfx::Image screen = Shown();
    const Box b = Covered(screen);
    EXPECT_EQ(b.left, c.left) << "flags " << c.flags;
    EXPECT_EQ(b.top, c.top) << "flags " << c.flags;
    EXPECT_EQ(b.right, c.left + 39) << "flags " << c.flags;
    EXPECT_EQ(b.bottom, c.top + 19) << "flags " << c.flags;
    EXPECT_EQ(screen.At(c.left, c.top), SourceRgb(0, 0));
    EXPECT_EQ(screen.At(c.left + 39, c.top + 19), SourceRgb(39, 19));
    // Without this the next case's Covered box would also take in this sprite.
    layer_->RemoveWidget(s);
  }
}

TEST_F(Sprites, WideImageIsCutToTheRectangle) {
  Add({{AttrImage, 3}});
  const simgfx::Image screen = Shown();
  const Box b = Covered(screen);
  EXPECT_EQ(b.left, 20);
  EXPECT_EQ(b.right, 119);
  // The picture is 20 columns wider than the sprite and centred, so 10 are lost on each side:
  // screen column 20 shows source column 10, and 119 shows 109.
  EXPECT_EQ(screen.At(20, 45), SourceRgb(10, 0));
  EXPECT_EQ(screen.At(119, 64), SourceRgb(109, 19));
}

TEST_F(Sprites, ScaleWidensTheImage) {
  if (!ScaledImages()) GTEST_SKIP() << "this chip draws images unscaled";
  // The scale is set once the sprite is in the scene (a widget joins its scene unscaled).
  ISprite* s = Add({{AttrImage, 2}});
  Shown();
  s->SetAttribute(AttrXScale, 512);
  const simgfx::Image screen = Shown();
  const Box b = Covered(screen);
  // 512 doubles the width to 80, and centring leaves (100 - 80) / 2 = 10 columns on each side: 20
  // + 10 = 30 to 109.
  EXPECT_EQ(b.left, 30);
  EXPECT_EQ(b.right, 109);
  // Source column k starts at screen column 30 + 2k. The height is unscaled, so the picture still
  // starts at row 45 and screen row 50 is source row 5.
  for (int k : {0, 7, 39}) EXPECT_EQ(screen.At(30 + 2 * k, 50), SourceRgb(k, 5)) << k;
}

TEST_F(Sprites, ScaleZeroDrawsNothing) {
  ISprite* s = Add({{AttrImage, 2}});
  Shown();
  s->SetAttribute(AttrXScale, 0);
  EXPECT_EQ(Covered(Shown()).right, -1);
}

TEST_F(Sprites, TileCoversTheRectangle) {
  // 16 turns tiling on, and 1 | 4 anchors the first tile at the sprite's top left corner.
  Add({{AttrImage, 2}, {AttrPlacement, 16 | 1 | 4}});
  const simgfx::Image screen = Shown();
  const Box b = Covered(screen);
  EXPECT_EQ(b.left, 20);
  EXPECT_EQ(b.top, 30);
  EXPECT_EQ(b.right, 119);
  EXPECT_EQ(b.bottom, 79);
  // Column 45 lies 5 into the second 40-pixel tile and row 23 lies 3 into the second 20-pixel one.
  EXPECT_EQ(screen.At(20 + 45, 30 + 23), SourceRgb(5, 3));
}

TEST_F(Sprites, ExplicitImageAndBackToTheResource) {
  ISprite* s = Add({{AttrImage, 2}});
  IImage* other = osd_->GetResource()->OpenImage(4);
  ASSERT_NE(other, nullptr);
  s->SetImage(other);
  // Entry 4 has the same size as entry 2, so it is centred at the same corner, (50, 45).
  EXPECT_EQ(Shown().At(50, 45), Other(0, 0) & 0xFFFFFF);
  // A null image ends the override, and the sprite draws the picture named by AttrImage again.
  s->SetImage(nullptr);
  EXPECT_EQ(Shown().At(50, 45), SourceRgb(0, 0));
}

TEST_F(Sprites, MissingImageShowsTheMagentaBox) {
  Add({{AttrImage, 5}, {AttrBlending, 255}});
  const simgfx::Image screen = Shown();
  // With no picture to give a size, the box fills the sprite's whole rectangle, from (20, 30) to
  // (119, 79).
  EXPECT_EQ(screen.At(20, 30), 0xFF00FFu);
  EXPECT_EQ(screen.At(119, 79), 0xFF00FFu);
  EXPECT_EQ(screen.At(120, 80), kBackground);
}

TEST_F(Sprites, AttributesAndCopies) {
  ISprite* s = Add({{AttrImage, 2}, {AttrFrame, 3}, {AttrPlacement, 9}});
  EXPECT_EQ(s->GetAttribute(AttrImage), 2);
  EXPECT_EQ(s->GetAttribute(AttrFrame), 3);
  EXPECT_EQ(s->GetAttribute(AttrPlacement), 9);
  s->SetAttribute(AttrOffsetX, 5);
  // A sprite does not keep an x offset: the 5 just set reads back as 0.
  EXPECT_EQ(s->GetAttribute(AttrOffsetX), 0);
  Sprite* copy = static_cast<Sprite*>(static_cast<Sprite*>(s)->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetAttribute(AttrImage), 2);
  EXPECT_EQ(copy->GetAttribute(AttrFrame), 3);
  EXPECT_EQ(copy->GetAttribute(AttrPlacement), 0);  // the placement stays the sprite's own
  // The copy joins no layer, so this pair of calls is the end of its use here.
  copy->Hold();
  copy->Release();
}

}  // namespace
}  // namespace screentest
