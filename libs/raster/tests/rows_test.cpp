// Rows at the picture's size and scaled: the one-pass conversion of unscaled rows against the
// sampler, rows decoded straight into the image cache, and every format (PNG, BMP, GIF) drawn at
// its own size and into a smaller and a larger rectangle from a picture whose pixels are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "raster/image_decoder.h"
#include "raster/image_scale.h"
#include "raster_testing.h"

namespace {

// ------------------------------------------------------------------ the row conversion

// A row of `pixels` pixels of `bpp` bytes, every byte different from its neighbours.
std::vector<uint8_t> NoiseRow(int pixels, int bpp) {
  std::vector<uint8_t> row(size_t(pixels) * size_t(bpp));
  for (size_t i = 0; i < row.size(); i++) row[i] = uint8_t(i * 37 + i / 3 + 11);
  return row;
}

TEST(RowConversion, UnscaledRowsAreTheSamplersRowsAtTwiceTheWidth) {
  // At twice the width the sampler takes every source pixel twice, so its even columns are what
  // the same source must give one to one (formats 0, 1 and 4 are one word or three a pixel).
  struct Case {
    int format;
    bool jpeg;
    int alpha, srcX, width;
  } cases[] = {
      {0, false, 0, 0, 1},  {0, false, 0, 0, 4},  {0, false, 0, 0, 5},   {0, false, 0, 3, 33}, {0, false, 1, 0, 7},
      {0, false, 1, 2, 9},  {0, true, 0, 0, 6},   {0, true, 0, 1, 1021}, {1, true, 0, 0, 7},   {1, true, 0, 2, 3},
      {4, true, 0, 0, 5},   {4, false, 0, 1, 6},  {4, false, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + (c.jpeg ? " jpeg" : "") + " alpha " +
                 std::to_string(c.alpha) + " from " + std::to_string(c.srcX) + " width " + std::to_string(c.width));
    const int words = c.format == 4 ? 3 : 1;
    const std::vector<uint8_t> row = NoiseRow(c.srcX + c.width, c.alpha ? 4 : 3);
    auto sample = [&](int dw, std::vector<uint32_t>* out) {
      out->assign(size_t(dw) * size_t(words) + 1, 0xDEADBEEFu);  // one word past the row
      int x = 0, y = 0, w = dw, h = 1;
      const auto f = c.jpeg ? ScaleImageToPixmapByDotSample4JPEG : ScaleImageToPixmapByDotSample;
      return f(row.data(), c.srcX, 0, 0, c.width, 1, c.alpha, &x, &y, &w, &h, out->data(), c.format);
    };
    std::vector<uint32_t> once, twice;
    ASSERT_EQ(sample(c.width, &once), 1);
    ASSERT_EQ(sample(2 * c.width, &twice), 1);
    for (int k = 0; k < c.width; k++) {
      for (int i = 0; i < words; i++) {
        ASSERT_EQ(once[size_t(k * words + i)], twice[size_t(2 * k * words + i)]) << "pixel " << k;
      }
    }
    EXPECT_EQ(once.back(), 0xDEADBEEFu);  // nothing written past the row
  }
}

TEST(RowConversion, OneToOneRowOutputMasksTheAlpha) {
  // Rows drawn at the picture's size through the row output: red on top, alpha with its lowest
  // bit cleared (0xFE without alpha), for every length around the four- and eight-pixel steps.
  for (int alpha : {0, 1}) {
    for (int width : {1, 2, 3, 4, 5, 8, 9, 10, 11, 17, 18, 19, 26, 37}) {
      SCOPED_TRACE("alpha " + std::to_string(alpha) + " width " + std::to_string(width));
      const size_t bpp = alpha ? 4 : 3;
      const std::vector<uint8_t> row = NoiseRow(width, int(bpp));
      Image image{};
      image.hasAlpha = alpha;
      image.dispWidth = width;
      image.dispHeight = 1;
      std::vector<uint32_t> out(size_t(width) + 1, 0xDEADBEEFu);
      int count = 0;
      corv_show_scanline(0, 0, 0, width, 1, &image, &count, out.data(), row.data(), nullptr);
      for (int k = 0; k < width; k++) {
        const uint8_t* p = &row[size_t(k) * bpp];
        const uint32_t a = alpha ? (p[3] & 0xFEu) : 0xFEu;
        ASSERT_EQ(out[size_t(k)], uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8 | a) << k;
      }
      EXPECT_EQ(out.back(), 0xDEADBEEFu);
    }
  }
}

TEST(RowConversion, EveryPackingThisProcessorHasGivesThePlainWords) {
  // Each vector loop steps over several pixels and leaves a tail to a narrower loop: every width
  // from 0 to past two of the widest steps, and a long row, at every offset into the buffer so that
  // no load is aligned by chance. The row sits at the end of its buffer (a load past it is caught
  // by the address sanitizer), and nothing may be written past the output row.
  using raster::RowPacking;
  const RowPacking ways[] = {RowPacking::kPlain, RowPacking::kSsse3, RowPacking::kAvx2, RowPacking::kAvx512Vbmi};
  std::vector<int> widths;
  for (int w = 0; w <= 40; w++) widths.push_back(w);
  widths.push_back(1021);
  for (RowPacking way : ways) {
    if (!raster::RowPackingAvailable(way)) continue;
    for (int alpha : {0, 1}) {
      const size_t bpp = alpha ? 4 : 3;
      for (uint32_t mask : {0xFFu, 0xFEu}) {
        if (!alpha && mask != 0xFFu) continue;  // without alpha the mask plays no part
        for (int width : widths) {
          for (size_t offset = 0; offset < 4; offset++) {
            SCOPED_TRACE("packing " + std::to_string(int(way)) + " alpha " + std::to_string(alpha) + " mask " +
                         std::to_string(mask) + " width " + std::to_string(width) + " offset " +
                         std::to_string(offset));
            const std::vector<uint8_t> noise = NoiseRow(width + 2, int(bpp));
            std::vector<uint8_t> buffer(offset + bpp * size_t(width));
            std::copy(noise.begin() + long(bpp), noise.end() - long(bpp), buffer.begin() + long(offset));
            const uint8_t* row = buffer.data() + offset;
            std::vector<uint32_t> out(size_t(width) + 1, 0xDEADBEEFu);
            raster::PackFormat0Row(way, row, width, alpha != 0, mask, out.data());
            for (int k = 0; k < width; k++) {
              const uint8_t* p = row + size_t(k) * bpp;
              const uint32_t a = alpha ? (p[3] & mask) : 0xFEu;
              ASSERT_EQ(out[size_t(k)], uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8 | a)
                  << "pixel " << k;
            }
            ASSERT_EQ(out.back(), 0xDEADBEEFu);
          }
        }
      }
    }
  }
}

TEST(RowConversion, EveryColourLookupThisProcessorHasGivesTheTablesColours) {
  // Indices over all 256 entries (the vector loop takes the upper half from other registers than
  // the lower), rows around the 64-pixel step and a long one, at every offset into the buffers; the
  // bytes around the output row stay as they were.
  using raster::RowPacking;
  raster::ColourTable table = {};
  for (int i = 0; i < 250; i++) table.Set(i, uint8_t(i * 7 + 1), uint8_t(255 - i), uint8_t(i * 13 + 5));
  std::vector<int> widths;
  for (int w = 0; w <= 200; w++) widths.push_back(w);
  widths.push_back(4001);
  const RowPacking ways[] = {RowPacking::kPlain, RowPacking::kAvx512Vbmi};
  for (RowPacking way : ways) {
    if (!raster::RowPackingAvailable(way)) continue;
    for (int width : widths) {
      for (size_t offset : {0, 1, 3}) {
        SCOPED_TRACE("lookup " + std::to_string(int(way)) + " width " + std::to_string(width) + " offset " +
                     std::to_string(offset));
        std::vector<uint8_t> indices(offset + size_t(width));
        for (int k = 0; k < width; k++) indices[offset + size_t(k)] = uint8_t(k * 97 + width);
        std::vector<uint8_t> out(offset + 3 * size_t(width) + 4, 0xA5);
        raster::LookUpColourRow(way, indices.data() + offset, width, table, out.data() + offset);
        for (size_t i = 0; i < offset; i++) ASSERT_EQ(out[i], 0xA5) << "before the row";
        for (int k = 0; k < width; k++) {
          const int index = indices[offset + size_t(k)];
          const uint8_t want[3] = {index < 250 ? uint8_t(index * 7 + 1) : uint8_t(0),
                                   index < 250 ? uint8_t(255 - index) : uint8_t(0),
                                   index < 250 ? uint8_t(index * 13 + 5) : uint8_t(0)};
          ASSERT_EQ(0, std::memcmp(&out[offset + 3 * size_t(k)], want, 3)) << "pixel " << k << " index " << index;
        }
        for (size_t i = offset + 3 * size_t(width); i < out.size(); i++) ASSERT_EQ(out[i], 0xA5) << "past the row";
      }
    }
  }
}

TEST(Caching, RowsDecodedInPlaceAreKeptWithoutACopy) {
  std::vector<uint8_t> buffer(3 * 4 * 3, 0);
  Corv_ImageAlocBuf(buffer.data(), unsigned(buffer.size()));
  Image image{};
  image.pImageCache = buffer.data();
  image.width = 4;
  image.height = 3;
  for (int y = 0; y < 3; y++) {
    uint8_t* slot = ImageCacheRow(&image, 4, y);
    ASSERT_EQ(slot, buffer.data() + 12 * y) << y;
    for (int i = 0; i < 12; i++) slot[i] = uint8_t(16 * y + i);
    ASSERT_EQ(CacheImage(&image, slot, 4, y), 0);
    EXPECT_EQ(image.cacheFill, size_t(12 * (y + 1)));
  }
  for (int i = 0; i < 36; i++) EXPECT_EQ(buffer[size_t(i)], uint8_t(16 * (i / 12) + i % 12)) << i;
  EXPECT_EQ(ImageCacheRow(&image, 4, 3), nullptr);  // no room past the buffer
  EXPECT_EQ(ImageCacheRow(&image, 4, 0), buffer.data());  // row 0 starts the picture again
  image.hasAlpha = 1;  // rows of four bytes are cut to three: not kept whole
  EXPECT_EQ(ImageCacheRow(&image, 4, 0), nullptr);
  image.hasAlpha = 0;
  image.scale = -1;  // every second row and column
  EXPECT_EQ(ImageCacheRow(&image, 4, 0), nullptr);
  Corv_ImageReleaseBuf();
}

// ------------------------------------------------------------------ whole pictures

constexpr int kColours = 8;
// The colour map of the palette pictures: RGB triples.
const std::vector<uint8_t> kMap = {0,   0,   0,   250, 10, 20, 30,  240, 40,  50, 60,  230,
                                   200, 200, 70,  80,  90, 220, 210, 100, 110, 120, 130, 140};

// The picture: a colour-map index per pixel, so that every format can carry it.
int IndexAt(int x, int y) { return (x * 3 + y * 5 + x / 4) % kColours; }
const uint8_t* Rgb(int x, int y) { return &kMap[3 * size_t(IndexAt(x, y))]; }

std::vector<uint8_t> PngPicture(int w, int h) {
  rt::PngSpec s;
  s.width = w;
  s.height = h;
  s.colorType = 2;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) s.samples.push_back(Rgb(x, y)[c]);
  return rt::PngFile(s);
}

std::vector<uint8_t> BmpPicture(int w, int h, int bits) {
  rt::BmpDescription s;
  s.width = w;
  s.height = h;
  s.bits = bits;
  std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(h), std::vector<uint32_t>(static_cast<size_t>(w)));
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const uint8_t* p = Rgb(x, y);
      rows[size_t(y)][size_t(x)] = bits == 8 ? uint32_t(IndexAt(x, y)) : uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
    }
  }
  if (bits == 8) {
    for (int i = 0; i < kColours; i++) {  // blue, green, red, 0
      s.palette.insert(s.palette.end(), {kMap[3 * size_t(i) + 2], kMap[3 * size_t(i) + 1], kMap[3 * size_t(i)], 0});
    }
    s.clrUsed = kColours;
  }
  s.pixels = rt::PackBmpRows(bits, w, rows);
  return rt::BmpFile(s);
}

std::vector<uint8_t> GifPicture(int w, int h, bool interlace) {
  rt::GifSpec s;
  s.width = w;
  s.height = h;
  s.palette = kMap;
  rt::GifFrame f;
  f.width = w;
  f.height = h;
  f.interlace = interlace;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) f.pixels.push_back(uint8_t(IndexAt(x, y)));
  s.frames = {f};
  return rt::GifFile(s);
}

TEST(EveryFormat, DrawnAtItsSizeAndScaledIntoSmallerAndLargerRectangles) {
  struct Case {
    const char* name;
    const char* file;
    std::vector<uint8_t> bytes;
    int width, height;
  } cases[] = {
      {"PNG, 8-bit RGB", "pic.png", PngPicture(37, 23), 37, 23},
      {"BMP, 24-bit", "pic.bmp", BmpPicture(37, 23, 24), 37, 23},
      {"BMP, 8-bit palette", "pic.bmp", BmpPicture(37, 23, 8), 37, 23},
      // Rows of 6000 bytes: the file is read in several blocks of rows, the last one short.
      {"BMP, 24-bit, taller than a read block", "tall.bmp", BmpPicture(2000, 200, 24), 2000, 200},
      {"GIF", "pic.gif", GifPicture(37, 23, false), 37, 23},
      {"GIF, interlaced", "pic.gif", GifPicture(37, 23, true), 37, 23},
  };
  for (const Case& c : cases) {
    const std::string path = rt::WriteTestFile(c.file, c.bytes);
    // The rectangle's size: the picture's own, two thirds of it, and three halves of it.
    const int sizes[][2] = {{c.width, c.height}, {c.width * 2 / 3, c.height * 2 / 3}, {c.width * 3 / 2, c.height * 3 / 2}};
    for (const auto& size : sizes) {
      const int dw = size[0], dh = size[1];
      SCOPED_TRACE(std::string(c.name) + " into " + std::to_string(dw) + " x " + std::to_string(dh));
      std::vector<uint8_t> cache(3 * size_t(c.width) * size_t(c.height), 0);
      Corv_ImageAlocBuf(cache.data(), unsigned(cache.size()));
      const int id = rt::OpenPicture(path, c.width, c.height);
      ASSERT_EQ(id, 0);
      ASSERT_EQ(Corv_ImageDec_SetDispAttr(id, 0, 0, 0, dw, dh), 0);
      rt::DrawRecorder rec;
      ASSERT_EQ(Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw), 0);
      ASSERT_EQ(Corv_ImageDec_ShowImage(id), 0);
      const auto rows = rec.Rows();
      ASSERT_EQ(int(rows.size()), dh);
      // Destination pixel (k, j) shows source pixel (k * xStep, j * yStep) in 16.16 fixed point.
      const int64_t x_step = (int64_t(c.width) << 16) / dw, y_step = (int64_t(c.height) << 16) / dh;
      for (int j = 0; j < dh; j++) {
        ASSERT_EQ(int(rows[size_t(j)].size()), dw);
        const int sy = int((j * y_step) >> 16);
        for (int k = 0; k < dw; k++) {
          const uint8_t* want = Rgb(int((k * x_step) >> 16), sy);
          uint8_t got[3];
          rt::WordRgb(rows[size_t(j)][size_t(k)], got);
          ASSERT_EQ(0, std::memcmp(got, want, 3)) << "pixel " << k << "," << j;
          ASSERT_EQ(rows[size_t(j)][size_t(k)] & 0xFF, 0xFEu);
        }
      }
      // The cache holds the picture at its own size, blue, green, red.
      for (int y = 0; y < c.height; y++) {
        for (int x = 0; x < c.width; x++) {
          const uint8_t* p = &cache[3 * (size_t(y) * size_t(c.width) + size_t(x))];
          const uint8_t bgr[3] = {Rgb(x, y)[2], Rgb(x, y)[1], Rgb(x, y)[0]};
          ASSERT_EQ(0, std::memcmp(p, bgr, 3)) << "cached pixel " << x << "," << y;
        }
      }
      EXPECT_EQ(Corv_ImageDec_DeInit(id), 0);
      Corv_ImageReleaseBuf();
    }
  }
}

}  // namespace
