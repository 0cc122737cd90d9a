// Colour-converting copies from CPU memory: the conversion registers and the converted pixels.
#include <cmath>

#include "fixture.h"

namespace ozmotest {
namespace {

// BT.601 with chroma scaled by 219/224, as preset 0 describes it: blue, green, red.
uint32_t Bt601(int y, int cb, int cr, uint32_t alpha) {
  auto clamp = [](double v) { return uint32_t(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); };
  const double u = cb - 128, v = cr - 128;
  const uint32_t b = clamp(y + 1.732 * u), g = clamp(y - 0.336 * u - 0.698 * v), r = clamp(y + 1.371 * v);
  return (alpha << 24) | (b << 16) | (g << 8) | r;
}
bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 1) return false;
  return true;
}

TEST_F(Engine, YuvCopyProgramsTheConversion) {
  __dev_info* d = Surface(2, 1, 32);
  Fill(d, 0);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  // Format 0: X Y Cb Cr in memory.
  const uint8_t src[8] = {0, 0x80, 0x80, 0x80, 0, 81, 90, 240};
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(ctx, src, 0, 0, 0, 2, 1, 8, d, 0, 0, 0xFF, 0), 1); });
  const DrawContext* c = find_ctx(ctx);
  Writes want = {{20, 0xFF}, {24, 0x8080}, {28, 0x8888}, {16, 0xF0000000}};
  for (int i = 0; i < 16; i++) want.emplace_back(128 + 4 * i, uint32_t(c->matrix[i]));
  want.insert(want.end(), {{72, 0}, {76, 0}, {52, 0}, {80, BaseWord(d)}, {56, 0}, {64, (2u << 16) | 1},
                           {40, 0xC0000000}, {36, 0xCC000201}, {0xDB000, 0x00808080}, {0xDB000, 0x0051 * 0x10000u + 90 * 0x100u + 240},
                           {16, 0}, {28, 0}});
  EXPECT_EQ(Show(w), Show(want));
  EXPECT_EQ(Px(d, 0, 0), 0xFF808080u);
  EXPECT_TRUE(Near(Px(d, 1, 0), Bt601(81, 90, 240, 0xFF))) << std::hex << Px(d, 1, 0);
  // The context's switches are off again; its paths stay.
  EXPECT_EQ(c->srcConvertOn, 0);
  EXPECT_EQ(c->path1On, 0);
  EXPECT_EQ(c->path2On, 0);
  EXPECT_EQ(c->path1, 0x888);
}

TEST_F(Engine, YuvPackedFormats) {
  __dev_info* d = Surface(4, 1, 32);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  struct Case {
    int format;
    uint8_t bytes[8];  // two pairs: Y0 = 40, Y1 = 200, Cb = 100, Cr = 180; then Y 128 grey
  } cases[] = {
      {4, {40, 100, 200, 180, 128, 128, 128, 128}},
      {5, {100, 40, 180, 200, 128, 128, 128, 128}},
      {6, {180, 40, 100, 200, 128, 128, 128, 128}},
      {7, {40, 180, 200, 100, 128, 128, 128, 128}},
      {11, {200, 180, 40, 100, 128, 128, 128, 128}},  // as 7 with the Y samples swapped
  };
  for (const Case& k : cases) {
    Fill(d, 0);
    ASSERT_EQ(Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(ctx, k.bytes, k.format, 0, 0, 4, 1, 8, d, 0, 0, 0x80, 0), 1);
    EXPECT_TRUE(Near(Px(d, 0, 0), Bt601(40, 100, 180, 0x80))) << k.format << " " << std::hex << Px(d, 0, 0);
    EXPECT_TRUE(Near(Px(d, 1, 0), Bt601(200, 100, 180, 0x80))) << k.format << " " << std::hex << Px(d, 1, 0);
    EXPECT_EQ(Px(d, 2, 0), 0x80808080u);
  }
}

TEST_F(Engine, YuvCopyRefusals) {
  __dev_info* d32 = Surface(8, 2, 32);
  __dev_info* d16 = Surface(8, 2, 16);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  uint8_t src[64] = {};
  EXPECT_EQ(Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(ctx, src, 4, 0, 0, 7, 1, 32, d32, 0, 0, 0, 0), -1);  // odd width
  EXPECT_EQ(Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(ctx, src, 12, 0, 0, 2, 1, 32, d32, 0, 0, 0, 0), -1);
  EXPECT_EQ(Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(ctx, src, 0, 0, 0, 2, 1, 32, d16, 0, 0, 0, 0), -1);
  EXPECT_EQ(Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(ctx, src, 0, 0, 0, 2, 1, 0, d32, 0, 0, 0, 0), -1);
  EXPECT_EQ(Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(ctx, nullptr, 0, 0, 0, 2, 1, 8, d32, 0, 0, 0, 0), -1);
  EXPECT_EQ(Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(99, src, 0, 0, 0, 2, 1, 8, d32, 0, 0, 0, 0), -1);
  EXPECT_EQ(Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(ctx, src, 0, 0, 0, 4, 1, 16, d32, 6, 0, 0, 0), -1);  // leaves it
  // An odd start column of a 4:2:2 source moves to the even one before it.
  Fill(d32, 0);
  uint8_t packed[8] = {10, 128, 20, 128, 30, 128, 40, 128};  // format 4: Y0 Cb Y1 Cr
  EXPECT_EQ(Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(ctx, packed, 4, 3, 0, 2, 1, 8, d32, 0, 0, 0xFF, 0), 1);
  EXPECT_EQ(Px(d32, 0, 0), 0xFF1E1E1Eu);
  // A 16-bit destination is fine for the general copy.
  EXPECT_EQ(Corv_Ozmo_ShmToDevCopy_Ext(ctx, src, 0, 0, 2, 1, 8, 0, d16, 0, 0), 1);
  EXPECT_EQ(Corv_Ozmo_ShmToDevCopy_Ext(ctx, src, 0, 0, 2, 1, 0, 0, d16, 0, 0), -1);
  EXPECT_EQ(Corv_Ozmo_ShmToDevCopy_Ext(ctx, src, 0, 0, 3, 1, 8, 1, d16, 0, 0), -1);
}

TEST_F(Engine, GeneralCopyWordsPerRow) {
  __dev_info* d = Surface(5, 2, 8);
  Fill(d, 0);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  const uint8_t src[16] = {1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10, 0, 0, 0};
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_ShmToDevCopy_Ext(ctx, src, 0, 0, 5, 2, 8, 0, d, 0, 0), 1); });
  int words = 0;
  for (const auto& e : w) words += e.first == 0xDB000;
  EXPECT_EQ(words, 4);  // 2 words a row
  EXPECT_EQ(Px(d, 4, 0), 5u);
  EXPECT_EQ(Px(d, 0, 1), 6u);
  EXPECT_EQ(Px(d, 4, 1), 10u);
}

}  // namespace
}  // namespace ozmotest
