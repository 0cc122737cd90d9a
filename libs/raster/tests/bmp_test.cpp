// The BMP decoder against bmptopnm (netpbm): 1, 4, 8, 16, 24 and 32 bits, bit fields, OS/2 files,
// RLE8 and RLE4, and bad files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "MessageCapture.h"
#include "raster/format_decoders.h"
#include "raster/image_decoder.h"
#include "raster_testing.h"

namespace {

constexpr int kW = 11, kH = 5;

// A palette of n entries (blue, green, red[, reserved]).
std::vector<uint8_t> Palette(int n, int entry_bytes) {
  std::vector<uint8_t> p;
  for (int i = 0; i < n; i++) {
    p.insert(p.end(), {uint8_t(i * 13 + 1), uint8_t(255 - i * 7), uint8_t(i * 29 + 3)});
    if (entry_bytes == 4) p.push_back(0);
  }
  return p;
}

// Pixel values by position for `bits` (indices below `colors`, or direct colours).
std::vector<std::vector<uint32_t>> Values(int bits, int colors, int width = kW, int height = kH) {
  std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(height), std::vector<uint32_t>(static_cast<size_t>(width)));
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const uint32_t mix = uint32_t(x * 2654435761u + y * 40503u);
      rows[y][x] = bits <= 8 ? uint32_t(x + 3 * y) % colors : (bits == 16 ? mix & 0xFFFF : mix);
    }
  }
  return rows;
}

rt::BmpDescription Desc(int bits, uint32_t compression = 0) {
  rt::BmpDescription s;
  s.width = kW;
  s.height = kH;
  s.bits = bits;
  s.compression = compression;
  return s;
}

class Bmp : public testing::Test {
 protected:
  void SetUp() override {
    if (!rt::HaveTool("bmptopnm") || !rt::HaveTool("ppmtoppm")) GTEST_SKIP() << "netpbm not installed";
    buffer_.assign(3 * 64 * 64, 0);
    Corv_ImageAlocBuf(buffer_.data(), unsigned(buffer_.size()));
  }
  void TearDown() override {
    rt::UseHostMeminfo();
    Corv_ImageReleaseBuf();
  }
  int Open(const std::string& path) { return rt::OpenPicture(path, 16, 16); }
  // Decodes at the picture's size in format 0: rows of words.
  std::vector<std::vector<uint32_t>> Show(int id, rt::DrawRecorder& rec) {
    Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw);
    Corv_ImageDec_ShowImage(id);
    return rec.Rows();
  }
  std::vector<uint8_t> buffer_;
};

// `tolerance`: 16-bit channels are widened by repeating their top bits, bmptopnm scales them, so
// the two may differ by one.
void ExpectSamePixels(const std::vector<std::vector<uint32_t>>& rows, const rt::Pnm& ref, int tolerance = 0) {
  ASSERT_EQ(int(rows.size()), ref.height);
  for (int y = 0; y < ref.height; y++) {
    for (int x = 0; x < ref.width; x++) {
      uint8_t rgb[3];
      rt::WordRgb(rows[y][x], rgb);
      const uint8_t* want = ref.At(x, y);
      auto near = [&](int c) { return std::abs(int(rgb[c]) - int(want[c])) <= tolerance; };
      ASSERT_TRUE(near(0) && near(1) && near(2))
          << "pixel " << x << "," << y << ": " << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]) << " want "
          << int(want[0]) << " " << int(want[1]) << " " << int(want[2]);
    }
  }
}

rt::Pnm Bmptopnm(const std::string& path) {
  rt::Pnm ref;
  EXPECT_TRUE(rt::ParsePnm(rt::RunCommand("bmptopnm '" + path + "' 2>/dev/null | ppmtoppm"), &ref));
  return ref;
}

TEST_F(Bmp, UncompressedDepthsAgreeWithBmptopnm) {
  struct Case {
    const char* name;
    int header, bits, colors, entry_bytes;
    uint32_t compression;
    std::vector<uint32_t> masks;
    int has_alpha;
  } cases[] = {
      {"1-bit", 40, 1, 2, 4, 0, {}, 0},
      {"4-bit", 40, 4, 16, 4, 0, {}, 0},
      {"8-bit, 20 colours", 40, 8, 20, 4, 0, {}, 0},
      {"16-bit 5-5-5", 40, 16, 0, 0, 0, {}, 0},
      {"16-bit 5-6-5 bit fields", 108, 16, 0, 0, 3, {0xF800, 0x07E0, 0x001F}, 0},
      {"24-bit", 40, 24, 0, 0, 0, {}, 0},
      {"32-bit", 40, 32, 0, 0, 0, {}, 0},
      {"32-bit bit fields", 40, 32, 0, 0, 3, {0x00FF0000, 0x0000FF00, 0x000000FF}, 0},
      {"32-bit with alpha (V4 header)", 108, 32, 0, 0, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 1},
      {"OS/2 8-bit", 12, 8, 256, 3, 0, {}, 0},
      {"OS/2 24-bit", 12, 24, 0, 0, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt::BmpDescription s = Desc(c.bits, c.compression);
    s.headerSize = c.header;
    s.masks = c.masks;
    if (c.colors) {
      s.palette = Palette(c.colors, c.entry_bytes);
      if (c.header != 12 && c.colors < (1 << c.bits)) s.clrUsed = uint32_t(c.colors);
    }
    s.pixels = rt::PackBmpRows(c.bits, kW, Values(c.bits, c.colors ? c.colors : 1));
    const std::string path = rt::WriteTestFile("pic.bmp", rt::BmpFile(s));
    const int id = Open(path);
    ASSERT_EQ(id, 0);
    EXPECT_EQ(getImageInfo(id)->hasAlpha, c.has_alpha);
    rt::DrawRecorder rec;
    const auto rows = Show(id, rec);
    ExpectSamePixels(rows, Bmptopnm(path), c.bits == 16 ? 1 : 0);
    if (c.has_alpha) {
      const auto v = Values(32, 1);
      for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) ASSERT_EQ(rows[y][x] & 0xFF, (v[y][x] >> 24) & 0xFE);
      }
    }
    Corv_ImageDec_DeInit(id);
  }
}

TEST_F(Bmp, PartExamples) {
  // 16 bits without bit fields: 0x7FFF is white; 5-6-5 bit fields: 0x07E0 is pure green.
  rt::BmpDescription s = Desc(16);
  s.width = 2;
  s.height = 1;
  s.pixels = rt::PackBmpRows(16, 2, {{0x7FFF, 0x07E0}});
  int id = Open(rt::WriteTestFile("555.bmp", rt::BmpFile(s)));
  rt::DrawRecorder rec;
  auto rows = Show(id, rec);
  EXPECT_EQ(rows[0][0], 0xFFFFFFFEu);
  Corv_ImageDec_DeInit(id);
  s.compression = 3;
  s.masks = {0xF800, 0x07E0, 0x001F};
  id = Open(rt::WriteTestFile("565.bmp", rt::BmpFile(s)));
  rec.Clear();
  rows = Show(id, rec);
  EXPECT_EQ(rows[0][1], 0x00FF00FEu);
  Corv_ImageDec_DeInit(id);

  // 24 bits, width 3: rows of 12 bytes in the file, bottom-up rows drawn top-down.
  s = Desc(24);
  s.width = 3;
  s.height = 2;
  s.pixels = rt::PackBmpRows(24, 3, {{0x010203, 0x040506, 0x070809}, {0x0A0B0C, 0x0D0E0F, 0x101112}});
  ASSERT_EQ(s.pixels.size(), 24u);
  id = Open(rt::WriteTestFile("w3.bmp", rt::BmpFile(s)));
  rec.Clear();
  rows = Show(id, rec);
  EXPECT_EQ(rows[0][0], 0x010203FEu);
  EXPECT_EQ(rows[1][2], 0x101112FEu);
  Corv_ImageDec_DeInit(id);

  // 32 bits, compression 0: no alpha, the fourth byte is ignored.
  s = Desc(32);
  s.width = 1;
  s.height = 1;
  s.pixels = {0x30, 0x20, 0x10, 0x99};
  id = Open(rt::WriteTestFile("x32.bmp", rt::BmpFile(s)));
  EXPECT_EQ(getImageInfo(id)->hasAlpha, 0);
  rec.Clear();
  rows = Show(id, rec);
  EXPECT_EQ(rows[0][0], 0x102030FEu);
  Corv_ImageDec_DeInit(id);
}

// A run-length stream from readable operations.
struct Rle {
  std::vector<uint8_t> bytes;
  Rle& Run(int n, int value) { return Add({uint8_t(n), uint8_t(value)}); }
  Rle& Absolute(std::vector<uint8_t> data) {  // data bytes as stored, padding added by the caller
    bytes.insert(bytes.end(), {0, uint8_t(data.size())});
    return Add(data);
  }
  Rle& Eol() { return Add({0, 0}); }
  Rle& End() { return Add({0, 1}); }
  Rle& Delta(int dx, int dy) { return Add({0, 2, uint8_t(dx), uint8_t(dy)}); }
  Rle& Add(std::vector<uint8_t> b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
};

TEST_F(Bmp, RunLengthPicturesAgreeWithBmptopnm) {
  // RLE8, width 11 (rows of exactly 11 pixels), with runs and absolute runs (odd: one padding byte).
  rt::BmpDescription s = Desc(8, 1);
  s.palette = Palette(8, 4);
  s.clrUsed = 8;
  Rle r8;
  r8.Run(11, 1).Eol();
  r8.Absolute({0, 1, 2, 3, 4}).Add({0}).Run(6, 5).Eol();
  r8.Run(4, 2).Run(7, 6).Eol();
  r8.Absolute({7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5}).Add({0}).Eol();
  r8.Run(11, 3).End();
  s.pixels = r8.bytes;
  std::string path = rt::WriteTestFile("r8.bmp", rt::BmpFile(s));
  int id = Open(path);
  rt::DrawRecorder rec;
  ExpectSamePixels(Show(id, rec), Bmptopnm(path));
  Corv_ImageDec_DeInit(id);

  // RLE4: absolute runs whose length is 1 or 2 modulo 4 (5, 6) skip a padding byte; 3 and 7 do not.
  s = Desc(4, 2);
  s.palette = Palette(16, 4);
  Rle r4;
  r4.Add({0, 5, 0x12, 0x34, 0x50, 0}).Add({0, 6, 0x67, 0x89, 0xAB, 0}).Eol();
  r4.Run(11, 0xAB).Eol();
  r4.Add({0, 3, 0xCD, 0xE0}).Add({0, 7, 0x12, 0x34, 0x56, 0x70}).Run(1, 0x88).Eol();
  r4.Run(11, 0x33).Eol().Run(11, 0x44).End();
  s.pixels = r4.bytes;
  path = rt::WriteTestFile("r4.bmp", rt::BmpFile(s));
  id = Open(path);
  rec.Clear();
  const auto rows = Show(id, rec);
  ExpectSamePixels(rows, Bmptopnm(path));
  Corv_ImageDec_DeInit(id);
}

TEST_F(Bmp, RunLengthDeltaSkipsPixels) {
  // bmptopnm has no deltas: the expectation is the table itself (skipped pixels stay entry 0).
  rt::BmpDescription s = Desc(8, 1);
  s.width = 4;
  s.height = 3;
  s.palette = Palette(4, 4);
  s.clrUsed = 4;
  Rle r;
  r.Run(1, 1).Delta(2, 1).Run(2, 2).Eol().Run(4, 3).End();
  s.pixels = r.bytes;
  const int id = Open(rt::WriteTestFile("delta.bmp", rt::BmpFile(s)));
  rt::DrawRecorder rec;
  const auto rows = Show(id, rec);
  ASSERT_EQ(rows.size(), 3u);
  const int want[3][4] = {{3, 3, 3, 3}, {0, 0, 0, 2}, {1, 0, 0, 0}};  // top-down; file rows bottom-up
  const auto colour = [&](int index) {
    Image* image = getImageInfo(id);
    return (image->colormap[index] & 0xFF) << 24 | ((image->colormap[index] >> 8) & 0xFF) << 16 |
           ((image->colormap[index] >> 16) & 0xFF) << 8 | 0xFE;
  };
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 4; x++) EXPECT_EQ(rows[y][x], colour(want[y][x])) << x << "," << y;
  }
  Corv_ImageDec_DeInit(id);
}

TEST_F(Bmp, RunsPastTheRowOrPictureStayInside) {
  rt::BmpDescription s = Desc(8, 1);
  s.palette = Palette(4, 4);
  s.clrUsed = 4;
  // A run of 20 wraps into the next row; a run of 255 and absolute data past the end stop at the
  // picture's last pixel; a delta far outside ends the decode.
  Rle r;
  r.Run(20, 1).Run(255, 2).Absolute(std::vector<uint8_t>(200, 3)).Delta(255, 255).Run(5, 0);
  s.pixels = r.bytes;
  const int id = Open(rt::WriteTestFile("over.bmp", rt::BmpFile(s)));
  rt::DrawRecorder rec;
  const auto rows = Show(id, rec);
  ASSERT_EQ(rows.size(), size_t(kH));
  // Bottom-up: the file's first row is the last drawn. Row kH-1 is all entry 1; row kH-2 starts with
  // the 9 wrapped pixels of entry 1, then entry 2.
  const uint32_t one = rows[kH - 1][0], two = rows[kH - 2][kW - 1];
  EXPECT_NE(one, two);
  for (int x = 0; x < kW; x++) EXPECT_EQ(rows[kH - 1][x], one);
  for (int x = 0; x < 9; x++) EXPECT_EQ(rows[kH - 2][x], one);
  EXPECT_EQ(rows[0][kW - 1], two);
  Corv_ImageDec_DeInit(id);
}

TEST_F(Bmp, PalettesShorterThanTheirIndices) {
  // Two colours declared for an 8-bit picture whose pixels reach 200: those draw black.
  rt::BmpDescription s = Desc(8);
  s.palette = Palette(2, 4);
  s.clrUsed = 2;
  s.pixels = rt::PackBmpRows(8, kW, Values(8, 201));
  const int id = Open(rt::WriteTestFile("short.bmp", rt::BmpFile(s)));
  ASSERT_EQ(id, 0);
  EXPECT_EQ(getImageInfo(id)->colors, 2);
  rt::DrawRecorder rec;
  const auto rows = Show(id, rec);
  const auto v = Values(8, 201);
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      if (v[y][x] >= 2) {
        ASSERT_EQ(rows[y][x], 0x000000FEu);
      }
    }
  }
  Corv_ImageDec_DeInit(id);
  // A palette the file does not hold in full fails at the open.
  s.clrUsed = 0;
  s.offBits = 14 + 40 + 8;  // room for 2 of 256 entries
  s.pixels.clear();
  utiltest::MessageCapture log;
  EXPECT_EQ(Open(rt::WriteTestFile("cut.bmp", rt::BmpFile(s))), -1);
  EXPECT_TRUE(log.Contains("InsufficientImagePaletteInFile (count-"));
}

TEST_F(Bmp, BadFiles) {
  utiltest::MessageCapture log;
  EXPECT_EQ(Open(rt::WriteTestFile("tiny.bmp", {'B', 'M', 0, 0})), -1);
  EXPECT_TRUE(log.Contains("InsufficientImageFileHeaderInFile!"));
  EXPECT_TRUE(log.Contains("Fail to open BMP file!"));

  rt::BmpDescription s = Desc(2);
  EXPECT_EQ(Open(rt::WriteTestFile("b2.bmp", rt::BmpFile(s))), -1);
  EXPECT_TRUE(log.Contains("UnrecognizedBitsPerPixel 2"));

  s = Desc(24, 4);  // embedded JPEG data
  EXPECT_EQ(Open(rt::WriteTestFile("jpeg.bmp", rt::BmpFile(s))), -1);
  EXPECT_TRUE(log.Contains("UnrecognizedImageCompression."));

  s = Desc(24);
  s.width = -4;
  EXPECT_EQ(Open(rt::WriteTestFile("neg.bmp", rt::BmpFile(s))), -1);

  // Sizes whose row or picture bytes overflow 32 bits are refused by the memory check.
  for (int32_t w : {0x7FFFFFFF, 0x10000000}) {
    s = Desc(32);
    s.width = w;
    s.height = 0x7FFFFFFF;
    EXPECT_EQ(Open(rt::WriteTestFile("huge.bmp", rt::BmpFile(s))), -1);
  }
  // More than free memory less 3 MiB: refused without a message.
  rt::WriteMeminfo(4 * 1024);
  s = Desc(24);
  s.width = 1024;
  s.height = 1024;
  log.Clear();
  EXPECT_EQ(Open(rt::WriteTestFile("big.bmp", rt::BmpFile(s))), -1);
  EXPECT_FALSE(log.Contains("Fail"));
  rt::UseHostMeminfo();

  // Pixel data cut short: refused when opened, before the pixel buffer is taken.
  s = Desc(24);
  s.pixels = rt::PackBmpRows(24, kW, Values(24, 1));
  s.pixels.resize(s.pixels.size() - 5);
  EXPECT_EQ(Open(rt::WriteTestFile("cut.bmp", rt::BmpFile(s))), -1);
  EXPECT_TRUE(log.Contains("InsufficientImageDataInFile!"));
  // A run-length strip of 7340039 x 3 pixels in 70 bytes: even at an eighth of its size it needs
  // more than the cache holds, so it is refused before any row is converted.
  s = Desc(8, 1);
  s.width = 7340039;
  s.height = 3;
  s.palette = Palette(2, 4);
  s.clrUsed = 2;
  s.pixels = {5, 1, 0, 0, 5, 1, 0, 1};
  log.Clear();
  EXPECT_EQ(Open(rt::WriteTestFile("strip.bmp", rt::BmpFile(s))), -1);
  EXPECT_TRUE(log.Contains("You have to enlarge your cache buffer size."));

  // A top-down file (negative height) shows no rows.
  s = Desc(24);
  s.height = -kH;
  s.pixels = rt::PackBmpRows(24, kW, Values(24, 1));
  const int id = Open(rt::WriteTestFile("down.bmp", rt::BmpFile(s)));
  ASSERT_EQ(id, 0);
  rt::DrawRecorder rec;
  Show(id, rec);
  EXPECT_TRUE(rec.calls().empty());
  Corv_ImageDec_DeInit(id);
  rt::WriteMeminfo(256 * 1024);
  EXPECT_EQ(get_free_memory(), 256u * 1024u);
}

}  // namespace
