// The painter's images on the board: cut, scaled and tiled. (On the 4-bit-alpha chips the image
// files' pixels are not visible through the engine's blending, so these run on a 7-bit chip.)
#include "painting.h"

namespace screentest {
namespace {

using namespace peloxx;

// Runs a piece of a test with feature bits of the graphics engine taken away.
class WithoutFeatures {
 public:
  explicit WithoutFeatures(unsigned int bits) : saved_(g_ge_features_inOzmo) { g_ge_features_inOzmo &= ~bits; }
  ~WithoutFeatures() { g_ge_features_inOzmo = saved_; }

 private:
  unsigned int saved_;
};

TEST_F(Painting, TexturePiecesStartFromTheTileOrigin) {
  Make(64, 32);
  IImage* image = Image(10, 10);
  ASSERT_NE(image, nullptr);
  for (short offset : {3, -3, 7, 0, 13}) {
    tvtest::Fill(device_, 0);
    painter_->DrawTexture(image, 0, 5, 2, 25, 10, offset, 0, 255, BlendModeBlend);
    const int shift = ((offset % 10) + 10) % 10;
    for (int y = 0; y < 14; y++)
      for (int x = 0; x < 40; x++) {
        const bool inside = x >= 5 && x < 30 && y >= 2 && y < 12;
        const uint32_t want = inside ? SourceRgb(((x - 5 - shift) % 10 + 10) % 10, y - 2) : 0;
        ASSERT_EQ(Rgb(x, y), want) << "offset " << offset << " at " << x << "," << y;
      }
  }
  // A vertical offset moves the rows.
  tvtest::Fill(device_, 0);
  painter_->DrawTexture(image, 0, 0, 0, 10, 20, 0, 4, 255, BlendModeBlend);
  EXPECT_EQ(Rgb(3, 0), SourceRgb(3, 6));
  EXPECT_EQ(Rgb(3, 4), SourceRgb(3, 0));
  EXPECT_EQ(Rgb(3, 19), SourceRgb(3, 5));
}

TEST_F(Painting, ImagesAreScaledWhereTheChipCanAndCutWhereItCannot) {
  Make(32, 32);
  IImage* image = Image(20, 20);
  ASSERT_NE(image, nullptr);
  for (bool scaling : {true, false}) {
    SCOPED_TRACE(scaling ? "scaled" : "cut");
    WithoutFeatures chip(scaling ? 0 : 0x8);
    ASSERT_EQ(ScaledImages(), scaling);
    tvtest::Fill(device_, 0);
    painter_->DrawImage(image, 0, 2, 2, 10, 10, 0, 0, 20, 20, 255, BlendModeBlend);
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 10; x++) {
        // Scaled by one half, or the top-left 10 x 10 of the source.
        const uint32_t want = scaling ? SourceRgb(2 * x, 2 * y) : SourceRgb(x, y);
        ASSERT_EQ(Rgb(2 + x, 2 + y), want) << x << "," << y;
      }
    EXPECT_EQ(Px(12, 2), 0u);
  }
  // Equal sizes copy; a source offset picks the part; a clip cuts it.
  tvtest::Fill(device_, 0);
  painter_->SetClipping(0, 0, 8, 32);
  painter_->DrawImage(image, 0, 4, 0, 6, 6, 5, 7, 6, 6, 255, BlendModeBlend);
  EXPECT_EQ(Rgb(4, 0), SourceRgb(5, 7));
  EXPECT_EQ(Rgb(7, 5), SourceRgb(8, 12));
  EXPECT_EQ(Px(8, 0), 0u);
  // Nothing for a zero size, a zero blending or no image.
  tvtest::Fill(device_, 0);
  painter_->DrawImage(image, 0, 0, 0, 0, 6, 0, 0, 6, 6, 255, BlendModeBlend);
  painter_->DrawImage(image, 0, 0, 0, 6, 6, 0, 0, 6, -1, 255, BlendModeBlend);
  painter_->DrawImage(image, 0, 0, 0, 6, 6, 0, 0, 6, 6, 0, BlendModeBlend);
  painter_->DrawImage(nullptr, 0, 0, 0, 6, 6, 0, 0, 6, 6, 255, BlendModeBlend);
  EXPECT_EQ(Px(1, 1), 0u);
}

TEST_F(Painting, ImagesFadeWithTheirBlending) {
  Make(16, 16);
  IImage* image = Image(8, 8);
  ASSERT_NE(image, nullptr);
  for (unsigned char blending : {255, 128, 64}) {
    tvtest::Fill(device_, Opaque(0x000000));
    painter_->DrawImage(image, 0, 0, 0, 8, 8, 0, 0, 8, 8, blending, BlendModeBlend);
    // Over black, each channel is the picture's times the blending.
    const uint32_t want = SourceRgb(6, 4);
    const uint32_t got = Rgb(6, 4);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int((got >> shift) & 0xFF), int(((want >> shift) & 0xFF) * blending / 255), 2)
          << int(blending) << " channel " << shift;
  }
}

}  // namespace
}  // namespace screentest
