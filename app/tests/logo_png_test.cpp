// The logo PNG decoder: PNGs written by libpng from pixel tables, decoded into the image and
// palette stores, against libpng's simplified read and the common fixed colour table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

#include "APP_logo.h"
#include "captionlogo_double.h"
#include "corv_base_cc.h"
#include "png_builders.h"

namespace {

using pngtest::Rgb;

struct Decoded {
  int result = 0;
  int got = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> image = std::vector<uint8_t>(APP_LOGO_IMAGE_SIZE);
  std::vector<uint8_t> palette = std::vector<uint8_t>(APP_LOGO_PALETTE_SIZE);
};

Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded d;
  APP_PNG_ClearLogoInfo();
  // An exact-size copy: a read past the end is caught.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size() ? file.size() : 1]);
  std::copy(file.begin(), file.end(), copy.get());
  APP_put_png_data(copy.get(), static_cast<uint32_t>(file.size()));
  d.result = APP_decode_draw_png(0, 0);
  d.got = APP_PNG_GetImageInfo(d.image.data(), &d.height, &d.width, d.palette.data());
  return d;
}

std::vector<Rgb> Colours(int n) {
  std::vector<Rgb> p;
  for (int i = 0; i < n; i++) p.push_back({uint8_t(i * 7 + 1), uint8_t(255 - i * 3), uint8_t(i * 11)});
  return p;
}

class LogoPngTest : public ::testing::Test {
 protected:
  void SetUp() override { ccdouble::Reset(); }
};

TEST_F(LogoPngTest, ColourMappingFollowsTheCommonColourTable) {
  struct Case {
    uint8_t r, g, b, a, index;
  } cases[] = {{0, 0, 0, 100, 8}, {255, 0, 0, 255, 1}, {255, 0, 0, 200, 66}, {170, 0, 0, 255, 9},
               {255, 255, 255, 126, 8}, {255, 255, 255, 127, 72}, {0, 0, 0, 254, 0}, {84, 84, 84, 255, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(c.index, APP_PNG_RGBAToClutIndex(c.r, c.g, c.b, c.a)) << int(c.r) << "," << int(c.g) << "," << int(c.b)
                                                                   << " alpha " << int(c.a);
  // Every level triple, opaque and half transparent, lands on the table's entry of that colour.
  for (int r = 0; r < 4; r++)
    for (int g = 0; g < 4; g++)
      for (int b = 0; b < 4; b++) {
        for (uint8_t alpha : {uint8_t(255), uint8_t(200)}) {
          const uint8_t i = APP_PNG_RGBAToClutIndex(uint8_t(r * 85), uint8_t(g * 85), uint8_t(b * 85), alpha);
          // The table's half-transparent copies stop at 127; the caption planes' palette has the
          // last colour's copy at 128.
          const int at = i == 128 ? 64 : i;
          ASSERT_LE(i, 128);
          if (i == 128) {
            EXPECT_EQ(200, alpha);
          } else {
            EXPECT_EQ(gClut[i][3], alpha == 255 ? 255 : 128) << r << g << b << " index " << int(i);
          }
          EXPECT_EQ(gClut[at][0], r * 85) << r << g << b << " alpha " << int(alpha) << " index " << int(i);
          EXPECT_EQ(gClut[at][1], g * 85) << r << g << b << " alpha " << int(alpha) << " index " << int(i);
          EXPECT_EQ(gClut[at][2], b * 85) << r << g << b << " alpha " << int(alpha) << " index " << int(i);
        }
      }
}

TEST_F(LogoPngTest, APaletteImage54WideGives54ByteRowsAndItsPalette) {
  const uint32_t w = 54, h = 20;
  std::vector<uint16_t> pixels(w * h);
  for (uint32_t i = 0; i < pixels.size(); i++) pixels[i] = uint16_t((i * 13 + i / w) % 40);
  const Decoded d = Decode(pngtest::Write(w, h, PNG_COLOR_TYPE_PALETTE, 8, pixels, Colours(40)));
  ASSERT_EQ(0, d.result);
  ASSERT_EQ(1, d.got);
  EXPECT_EQ(54, d.width);
  EXPECT_EQ(20, d.height);
  for (uint32_t i = 0; i < pixels.size(); i++) ASSERT_EQ(pixels[i], d.image[i]) << i;
  for (size_t i = pixels.size(); i < d.image.size(); i++) ASSERT_EQ(0, d.image[i]) << i;
  const std::vector<Rgb> colours = Colours(40);
  for (int i = 0; i < 40; i++) {
    EXPECT_EQ(255, d.palette[i * 4]);
    EXPECT_EQ(colours[i].r, d.palette[i * 4 + 1]);
    EXPECT_EQ(colours[i].g, d.palette[i * 4 + 2]);
    EXPECT_EQ(colours[i].b, d.palette[i * 4 + 3]);
  }
}

// Palette images of every depth show what libpng's own simplified read shows.
TEST_F(LogoPngTest, PackedPaletteImagesDecodeOneIndexPerPixel) {
  for (int depth : {1, 2, 4, 8}) {
    const uint32_t w = 37, h = 9;  // rows that end inside a byte
    const int colours = 1 << std::min(depth, 6);
    std::vector<uint16_t> pixels(w * h);
    for (uint32_t i = 0; i < pixels.size(); i++) pixels[i] = uint16_t((i * 5 + i / 3) % colours);
    const std::vector<uint8_t> file = pngtest::Write(w, h, PNG_COLOR_TYPE_PALETTE, depth, pixels, Colours(colours));
    const Decoded d = Decode(file);
    ASSERT_EQ(1, d.got) << depth;
    ASSERT_EQ(int(w), d.width);
    uint32_t ow = 0, oh = 0;
    const std::vector<uint8_t> rgba = pngtest::SimplifiedRgba(file, &ow, &oh);
    ASSERT_EQ(rgba.size(), size_t(w) * h * 4);
    for (uint32_t i = 0; i < w * h; i++) {
      const uint8_t index = d.image[i];
      for (int c = 0; c < 3; c++)
        ASSERT_EQ(rgba[i * 4 + c], d.palette[index * 4 + 1 + c]) << "depth " << depth << " pixel " << i;
    }
  }
}

// RGB and RGBA images, 8 and 16 bits, reach the OSD copy as colour-table indices, each group of
// four pixels in reverse byte order in rows of whole words; the image store stays empty.
TEST_F(LogoPngTest, RgbAndRgbaImagesMapOntoTheColourTable) {
  for (int type : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
    for (int depth : {8, 16}) {
      const uint32_t w = 7, h = 3;
      const int ch = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
      std::vector<uint16_t> samples(w * h * ch);
      for (uint32_t i = 0; i < samples.size(); i++) {
        const uint16_t v8 = uint16_t((i * 37 + 11) % 256);
        samples[i] = depth == 16 ? uint16_t(v8 * 257) : v8;
      }
      const std::vector<uint8_t> file = pngtest::Write(w, h, type, depth, samples);
      ccdouble::Reset();
      const Decoded d = Decode(file);
      EXPECT_EQ(0, d.result);
      EXPECT_EQ(0, d.got) << "the image store is for palette logos";
      ASSERT_EQ(ccdouble::CallsTo("ACGLogoSysMem2FBCopy"), std::vector<std::string>{"ACGLogoSysMem2FBCopy(7, 3, 8)"});
      // 8-bit files: what libpng's simplified read shows; 16-bit files (which that read takes as
      // linear light): the samples' high bytes.
      uint32_t ow = 0, oh = 0;
      std::vector<uint8_t> rgba = pngtest::SimplifiedRgba(file, &ow, &oh);
      if (depth == 16)
        for (uint32_t i = 0; i < w * h; i++)
          for (int c = 0; c < 4; c++) rgba[i * 4 + c] = c < ch ? uint8_t(samples[i * ch + c] >> 8) : 255;
      ASSERT_EQ(rgba.size(), size_t(w) * h * 4);
      for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
          const uint8_t* p = &rgba[(y * w + x) * 4];
          ASSERT_EQ(APP_PNG_RGBAToClutIndex(p[0], p[1], p[2], p[3]), ccdouble::S().copied[y * 8 + (x ^ 3)])
              << "type " << type << " depth " << depth << " at " << x << "," << y;
        }
    }
}

TEST_F(LogoPngTest, APaletteImageWithoutPaletteTakesTheBoardsPaletteFile) {
  // An image with its own palette first, so the file is read again.
  ASSERT_EQ(1, Decode(pngtest::Write(2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 1, 0}, Colours(2))).got);
  char cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  const std::string plt = TV_BOARD_LOGO_PALETTE;
  const std::string board = plt.substr(0, plt.rfind("/Misc/"));
  ASSERT_EQ(0, chdir(board.c_str()));
  const std::vector<uint8_t> file =
      pngtest::WithoutChunk(pngtest::Write(4, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 9, 8, 66}, Colours(67)), "PLTE");
  const Decoded d = Decode(file);
  ASSERT_EQ(0, chdir(cwd));
  ASSERT_EQ(1, d.got);
  EXPECT_EQ(std::vector<uint8_t>(d.image.begin(), d.image.begin() + 4), (std::vector<uint8_t>{1, 9, 8, 66}));
  // The file keeps blue, green, red; the store holds {255, red, green, blue}, as the table.
  std::ifstream text(plt);
  std::string first;
  std::getline(text, first);
  std::getline(text, first);
  EXPECT_EQ("0 0 255", first);
  for (int i = 0; i < CC_CLUT_ENTRIES; i++) {
    EXPECT_EQ(255, d.palette[i * 4]) << i;
    EXPECT_EQ(gClut[i][0], d.palette[i * 4 + 1]) << i;
    EXPECT_EQ(gClut[i][1], d.palette[i * 4 + 2]) << i;
    EXPECT_EQ(gClut[i][2], d.palette[i * 4 + 3]) << i;
  }
}

TEST_F(LogoPngTest, OverFourThousandPixelsIsRefused) {
  struct Case {
    uint32_t w, h;
    bool decodes;
  } cases[] = {{64, 64, true}, {65, 64, false}, {4096, 1, true}, {4097, 1, false}, {1, 4097, false}, {3000, 3000, false}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> file =
        pngtest::Write(c.w, c.h, PNG_COLOR_TYPE_PALETTE, 8, std::vector<uint16_t>(size_t(c.w) * c.h, 1), Colours(2));
    const Decoded d = Decode(file);
    EXPECT_EQ(c.decodes ? 0 : -1, d.result) << c.w << "x" << c.h;
    EXPECT_EQ(c.decodes ? 1 : 0, d.got) << c.w << "x" << c.h;
  }
}

TEST_F(LogoPngTest, CutAndDamagedFilesFailCleanly) {
  std::vector<uint16_t> pixels(30 * 20);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint16_t(i % 16);
  const std::vector<uint8_t> file = pngtest::Write(30, 20, PNG_COLOR_TYPE_PALETTE, 4, pixels, Colours(16));
  ASSERT_EQ(1, Decode(file).got);
  // Every cut: nothing past the data is read and nothing is kept.
  for (size_t n = 0; n < file.size() - 12; n++) {  // the last 12 bytes are IEND
    const Decoded d = Decode(std::vector<uint8_t>(file.begin(), file.begin() + n));
    ASSERT_EQ(-1, d.result) << n;
    ASSERT_EQ(0, d.got) << n;
  }
  // A damaged byte anywhere: a clean answer either way (libpng checks the chunks' CRCs).
  for (size_t at = 8; at < file.size(); at++) {
    std::vector<uint8_t> bad = file;
    bad[at] ^= 0x55;
    const Decoded d = Decode(bad);
    ASSERT_TRUE(d.result == -1 || d.result == 0) << at;
    if (d.result == -1) {
      ASSERT_EQ(0, d.got) << at;
    }
  }
  EXPECT_EQ(-1, Decode({}).result);
  EXPECT_EQ(-1, Decode({'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}).result);
}

TEST_F(LogoPngTest, ANullLogoIsRefusedWithTheAssertionLine) {
  testing::internal::CaptureStdout();
  tp_draw_bitmap_wrapper(nullptr, 10, 0, 0);
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("pbitmap failed"));
}

}  // namespace
