// Row output: colour tables, dot sampling, row output to the draw-row function, caching,
// rotation of cached rows.
#include <gtest/gtest.h>

#include <numeric>

#include "MessageCapture.h"
#include "raster/image_scale.h"
#include "raster_testing.h"

namespace {

struct Ycc {
  uint32_t y, cb, cr;
};

// Y, Cb, Cr of one blue, green, red pixel through the format-4 scaler at the source size.
Ycc Convert(uint8_t b, uint8_t g, uint8_t r) {
  const uint8_t row[3] = {b, g, r};
  int x = 0, y = 0, w = 1, h = 1;
  uint32_t out[3];
  EXPECT_EQ(ScaleImageToPixmapByDotSample(row, 0, 0, 0, 1, 1, 0, &x, &y, &w, &h, out, 4), 1);
  return {out[0], out[1], out[2]};
}

TEST(ColourConversion, PartExamples) {
  struct Case {
    uint8_t b, g, r;
    uint32_t y, cb, cr;
  } cases[] = {
      {255, 255, 255, 234, 128, 128},  // white: its luma sum gives 254
      {0, 0, 255, 81, 90, 240},        // pure red
      {0, 0, 0, 16, 128, 128},         // black
  };
  for (const Case& c : cases) {
    const Ycc v = Convert(c.b, c.g, c.r);
    EXPECT_EQ(v.y, c.y);
    EXPECT_EQ(v.cb, c.cb);
    EXPECT_EQ(v.cr, c.cr);
  }
  EXPECT_EQ(y_from_ey[0], 16);
  EXPECT_EQ(y_from_ey[255], 235);
  EXPECT_EQ(cb_from_bey[0], 16);     // clamped below
  EXPECT_EQ(cr_from_rey[509], 240);  // clamped above
}

// A source row of n blue, green, red pixels whose blue byte is the pixel's index.
std::vector<uint8_t> IndexRow(int n) {
  std::vector<uint8_t> row(3 * size_t(n));
  for (int i = 0; i < n; i++) {
    row[3 * i] = uint8_t(i);
    row[3 * i + 1] = 0x40;
    row[3 * i + 2] = 0x80;
  }
  return row;
}

TEST(DotSampling, ColumnsOfAHundredPixelRow) {
  const std::vector<uint8_t> row = IndexRow(100);
  for (int width : {50, 200}) {
    std::vector<uint32_t> out(static_cast<size_t>(width));
    int x = 0, y = 0, w = width, h = 1;
    ASSERT_EQ(ScaleImageToPixmapByDotSample(row.data(), 0, 0, 0, 100, 1, 0, &x, &y, &w, &h, out.data(), 0), 1);
    for (int k = 0; k < width; k++) {
      const uint32_t source = width == 50 ? 2u * k : uint32_t(k) / 2;
      ASSERT_EQ((out[k] >> 8) & 0xFF, source) << "pixel " << k << " of " << width;
      ASSERT_EQ(out[k] >> 24, 0x80u);  // red on top
      ASSERT_EQ(out[k] & 0xFF, 0xFEu);  // alpha of a 3-byte row
    }
  }
}

TEST(DotSampling, RowsOfA480RowPicture) {
  const std::vector<uint8_t> row = IndexRow(4);
  std::vector<uint32_t> out(4);
  for (int height : {240, 960}) {
    int total = 0;
    for (int r = 0; r < 480; r++) {
      int x = 0, y = 0, w = 4, h = height;
      const int n = ScaleImageToPixmapByDotSample(row.data(), 0, 0, r, 4, 480, 0, &x, &y, &w, &h, out.data(), 0);
      ASSERT_EQ(n, height == 240 ? (r % 2 == 0 ? 1 : 0) : 2) << "row " << r;
      total += n;
    }
    EXPECT_EQ(total, height);
  }
}

TEST(DotSampling, SourceOffsetAndEmptyDestination) {
  const std::vector<uint8_t> row = IndexRow(10);
  std::vector<uint32_t> out(4);
  int x = 0, y = 0, w = 4, h = 2;
  // Region 4 x 2 from (6, 3): destination rows 0 and 1 take source rows 3 and 4.
  EXPECT_EQ(ScaleImageToPixmapByDotSample(row.data(), 6, 3, 3, 4, 2, 0, &x, &y, &w, &h, out.data(), 0), 1);
  EXPECT_EQ((out[0] >> 8) & 0xFF, 6u);
  EXPECT_EQ((out[3] >> 8) & 0xFF, 9u);
  EXPECT_EQ(ScaleImageToPixmapByDotSample(row.data(), 6, 3, 2, 4, 2, 0, &x, &y, &w, &h, out.data(), 0), 0);
  h = 0;
  EXPECT_EQ(ScaleImageToPixmapByDotSample(row.data(), 6, 3, 3, 4, 2, 0, &x, &y, &w, &h, out.data(), 0), 0);
  h = 2;
  w = 0;  // no width: nothing, and no division by it
  EXPECT_EQ(ScaleImageToPixmapByDotSample(row.data(), 6, 3, 3, 4, 2, 0, &x, &y, &w, &h, out.data(), 0), 0);
}

TEST(DotSampling, YCbCr422PairsAndEvenStart) {
  // Two pixels: white and red, shown 1:1 through the scaler at x 101.
  const uint8_t row[6] = {255, 255, 255, 0, 0, 255};
  uint32_t out[1] = {0};
  int x = 101, y = 7, w = 2, h = 1;
  ASSERT_EQ(ScaleImageToPixmapByDotSample(row, 0, 0, 0, 2, 1, 0, &x, &y, &w, &h, out, 2), 1);
  EXPECT_EQ(x, 102);
  EXPECT_EQ(y, 7);
  EXPECT_EQ(out[0], 234u << 24 | ((128u + 90u) >> 1) << 16 | 81u << 8 | ((128u + 240u) >> 1));
  // An odd width: the last pair's second pixel is the row's last pixel, never past it.
  uint32_t odd[2] = {0, 0};
  x = 0;
  w = 3;
  ASSERT_EQ(ScaleImageToPixmapByDotSample(row, 0, 0, 0, 2, 1, 0, &x, &y, &w, &h, odd, 2), 1);
  EXPECT_EQ(odd[1] >> 24, 81u);
}

TEST(DotSampling, AlphaAndJpegPacking) {
  const uint8_t bgra[4] = {0x11, 0x22, 0x33, 0xFF};
  uint32_t out[3];
  int x = 0, y = 0, w = 1, h = 1;
  ASSERT_EQ(ScaleImageToPixmapByDotSample(bgra, 0, 0, 0, 1, 1, 1, &x, &y, &w, &h, out, 0), 1);
  EXPECT_EQ(out[0], 0x332211FFu);  // the scalers take alpha unchanged
  const uint8_t samples[3] = {0xA0, 0xB0, 0xC0};
  ASSERT_EQ(ScaleImageToPixmapByDotSample4JPEG(samples, 0, 0, 0, 1, 1, 0, &x, &y, &w, &h, out, 0), 1);
  EXPECT_EQ(out[0], 0xC0B0A0FEu);
  ASSERT_EQ(ScaleImageToPixmapByDotSample4JPEG(samples, 0, 0, 0, 1, 1, 0, &x, &y, &w, &h, out, 1), 1);
  EXPECT_EQ(out[0], 0xA0B0C0FEu);
  ASSERT_EQ(ScaleImageToPixmapByDotSample4JPEG(samples, 0, 0, 0, 1, 1, 0, &x, &y, &w, &h, out, 4), 1);
  EXPECT_EQ(out[0], 0xA0u);
  EXPECT_EQ(out[2], 0xC0u);
}

TEST(DotSampling, RefusedFormats) {
  const uint8_t row[3] = {0, 0, 0};
  uint32_t out[3];
  int x = 0, y = 0, w = 1, h = 1;
  utiltest::MessageCapture log;
  EXPECT_EQ(ScaleImageToPixmapByDotSample(row, 0, 0, 0, 1, 1, 0, &x, &y, &w, &h, out, 1), -1);
  EXPECT_TRUE(log.Contains("Unsupported output format:1"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(ScaleImageToPixmapByDotSample4JPEG(row, 0, 0, 0, 1, 1, 0, &x, &y, &w, &h, out, 3), -1);
  EXPECT_EQ(ScaleImageToPixmapByDotSample4JPEG(row, 0, 0, 0, 1, 1, 0, &x, &y, &w, &h, out, 5), -1);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Can't support format:3"), std::string::npos);
  EXPECT_NE(printed.find("Invalid image format:5"), std::string::npos);
}

Image DisplayImage(int attr, int x, int y, int width, int height, int hasAlpha = 0) {
  Image image{};
  image.dispAttr = attr;
  image.dispX = x;
  image.dispY = y;
  image.dispWidth = width;
  image.dispHeight = height;
  image.hasAlpha = hasAlpha;
  return image;
}

TEST(RowOutput, OneToOneFormat0AndTheRowCount) {
  rt::DrawRecorder rec;
  Image image = DisplayImage(0, 5, 9, 2, 2, 1);
  const uint8_t rows[2][8] = {{1, 2, 3, 0xFF, 4, 5, 6, 0x81}, {7, 8, 9, 0x10, 10, 11, 12, 0x00}};
  uint32_t out[2];
  int count = 0;
  EXPECT_EQ(corv_show_scanline(0, 0, 0, 2, 2, &image, &count, out, rows[0], rt::DrawRecorder::Draw), 1);
  EXPECT_EQ(corv_show_scanline(1, 0, 0, 2, 2, &image, &count, out, rows[1], rt::DrawRecorder::Draw), 0);
  EXPECT_EQ(count, 0);  // reset at the last row
  ASSERT_EQ(rec.calls().size(), 2u);
  const rt::DrawCall& a = rec.calls()[0];
  EXPECT_EQ(a.first, 1);
  EXPECT_EQ(a.x, 5);
  EXPECT_EQ(a.y, 9);
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(a.width, 2);
  EXPECT_EQ(a.words[0], 0x030201FEu);  // alpha 0xFF loses its lowest bit
  EXPECT_EQ(a.words[1], 0x06050480u);
  EXPECT_EQ(rec.calls()[1].first, 0);
  EXPECT_EQ(rec.calls()[1].count, 2);
}

TEST(RowOutput, OneToOne422HalvesFollowThePairingPhase) {
  rt::DrawRecorder rec;
  // Three pixels: white, red, black.
  const uint8_t row[9] = {255, 255, 255, 0, 0, 255, 0, 0, 0};
  uint32_t out[2];
  int count = 0;
  Image even = DisplayImage(2, 0, 0, 3, 1);
  corv_show_scanline(0, 0, 0, 3, 1, &even, &count, out, row, rt::DrawRecorder::Draw);
  ASSERT_EQ(rec.calls().size(), 1u);
  // (white, red) as a pair; black alone as a first half.
  EXPECT_EQ(rec.calls()[0].words[0], 234u << 24 | 109u << 16 | 81u << 8 | 184u);
  EXPECT_EQ(rec.calls()[0].words[1], 16u << 24 | 128u << 16);
  // An odd srcX (the row is read from that pixel on): white alone as a second half (its own Cr),
  // then (red, black).
  const uint8_t shifted[12] = {9, 9, 9, 255, 255, 255, 0, 0, 255, 0, 0, 0};
  count = 0;
  corv_show_scanline(0, 1, 0, 3, 1, &even, &count, out, shifted, rt::DrawRecorder::Draw);
  EXPECT_EQ(rec.calls()[1].words[0], 234u << 8 | 128u);
  EXPECT_EQ(rec.calls()[1].words[1], 81u << 24 | 109u << 16 | 16u << 8 | 184u);
  // Format 4 is not drawn at the source size.
  Image ycc = DisplayImage(4, 0, 0, 3, 1);
  EXPECT_EQ(corv_show_scanline(0, 0, 0, 3, 1, &ycc, &count, out, row, rt::DrawRecorder::Draw), 2);
}

TEST(RowOutput, ScaledRowsAreCountedNotRepeated) {
  rt::DrawRecorder rec;
  Image image = DisplayImage(0, -3, -4, 4, 6);  // negative origin clamps to 0
  const std::vector<uint8_t> row = IndexRow(2);
  uint32_t out[4];
  int count = 0;
  EXPECT_EQ(corv_show_scanline(0, 0, 0, 2, 2, &image, &count, out, row.data(), rt::DrawRecorder::Draw), 1);
  EXPECT_EQ(corv_show_scanline(1, 0, 0, 2, 2, &image, &count, out, row.data(), rt::DrawRecorder::Draw), 0);
  ASSERT_EQ(rec.calls().size(), 2u);
  EXPECT_EQ(rec.calls()[0].count, 4);  // 16.16 steps: 3 x 21845 still falls in source row 0
  EXPECT_EQ(rec.calls()[0].x, 0);
  EXPECT_EQ(rec.calls()[0].y, 0);
  EXPECT_EQ(rec.calls()[1].count, 6);
  EXPECT_EQ(rec.Rows().size(), 6u);
}

// A cache of w x h pixels whose pixel (c, r) holds (c, r, 0x77).
std::vector<uint8_t> LabelledCache(int w, int h) {
  std::vector<uint8_t> cache;
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) cache.insert(cache.end(), {uint8_t(c), uint8_t(r), 0x77});
  }
  return cache;
}

TEST(Rotation, QuarterTurnsOfA4x2Cache) {
  const std::vector<uint8_t> cache = LabelledCache(4, 2);
  int w, h;
  ASSERT_EQ(get_rotated_dimension(4, 2, &w, &h, 1), 0);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 4);
  ASSERT_EQ(get_rotated_dimension(4, 2, &w, &h, 2), 0);
  EXPECT_EQ(w, 4);
  struct Case {
    int rotation, row, pixel, column, line;
  } cases[] = {
      {0, 1, 2, 2, 1},  // unchanged
      {1, 0, 0, 0, 1},  // clockwise: pixel j of row r is (r, h - 1 - j)
      {1, 3, 1, 3, 0},
      {2, 0, 0, 3, 1},  // half turn: (w - 1 - j, h - 1 - r)
      {3, 0, 1, 3, 1},  // counter-clockwise: (w - 1 - r, j)
      {3, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t out[12] = {};
    ASSERT_EQ(get_rotated_row_buffer(cache.data(), 4, 2, c.row, c.rotation, out), 0);
    EXPECT_EQ(out[3 * c.pixel], c.column) << "rotation " << c.rotation << " row " << c.row;
    EXPECT_EQ(out[3 * c.pixel + 1], c.line) << "rotation " << c.rotation << " row " << c.row;
  }
  uint8_t out[12];
  EXPECT_EQ(get_rotated_row_buffer(cache.data(), 4, 2, 2, 0, out), -1);  // only 2 rows
  EXPECT_EQ(get_rotated_row_buffer(cache.data(), 4, 2, 4, 1, out), -1);  // only 4 turned rows
  utiltest::MessageCapture log;
  EXPECT_EQ(get_rotated_row_buffer(nullptr, 4, 2, 0, 0, out), -1);
  EXPECT_EQ(get_rotated_dimension(4, 2, nullptr, &h, 0), -1);
  EXPECT_TRUE(log.Contains("invalide parameters pointer is NULL!"));
  EXPECT_TRUE(log.Contains("invalide parameters, pointer NULL!"));
}

TEST(Caching, DivisorFourKeepsEveryFourthRowAndColumn) {
  std::vector<uint8_t> buffer(3 * 100 * 2 + 16, 0xEE);
  Corv_ImageAlocBuf(buffer.data(), unsigned(buffer.size()));
  Image image{};
  image.width = 400;
  image.height = 8;
  image.scale = -3;
  image.pImageCache = buffer.data();
  for (int r = 0; r < 8; r++) {
    std::vector<uint8_t> row;
    for (int c = 0; c < 400; c++) row.insert(row.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8), uint8_t(r)});
    ASSERT_EQ(CacheImage(&image, row.data(), 400, r), 0);
  }
  EXPECT_EQ(image.cacheFill, 3u * 100u * 2u);
  for (int r = 0; r < 2; r++) {
    for (int c = 0; c < 100; c++) {
      const uint8_t* p = buffer.data() + 3 * (r * 100 + c);
      ASSERT_EQ(p[0] | p[1] << 8, 4 * c);
      ASSERT_EQ(p[2], 4 * r);
    }
  }
  EXPECT_EQ(buffer[600], 0xEE);  // nothing past the cached picture
  Corv_ImageReleaseBuf();
}

TEST(Caching, FullScaleDropsAlphaAndRefusesOverflow) {
  std::vector<uint8_t> buffer(6);
  Corv_ImageAlocBuf(buffer.data(), 6);
  Image image{};
  image.width = 2;
  image.height = 2;
  image.hasAlpha = 1;
  image.pImageCache = buffer.data();
  const uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(CacheImage(&image, row, 2, 0), 0);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
  utiltest::MessageCapture log;
  EXPECT_EQ(CacheImage(&image, row, 2, 1), -1);
  EXPECT_TRUE(log.Contains("Unable to cache image: Inficient Cache Memory"));
  EXPECT_EQ(image.cacheFill, 6u);
  image.scale = -8;
  EXPECT_EQ(CacheImage(&image, row, 2, 1), -1);
  EXPECT_TRUE(log.Contains("Unable to cache image: Invalid Scale Facor (-8)"));
  image.pImageCache = nullptr;
  EXPECT_EQ(CacheImage(&image, row, 2, 1), -1);
  EXPECT_TRUE(log.Contains("Unable to cache image: Cache Memory NULL"));
  Corv_ImageReleaseBuf();
}

}  // namespace
