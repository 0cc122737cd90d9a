// The PNG decoder against pngtopnm (netpbm) for every colour type and bit depth, interlaced and
// not, with the output formats, the cache, cancel and damaged files.
#include <gtest/gtest.h>

#include "MessageCapture.h"
#include "raster/image_decoder.h"
#include "raster/image_scale.h"
#include "raster_testing.h"
#include "tvtest/tvtest.h"

namespace {

constexpr int kW = 13, kH = 9;

// The samples follow from x, y and the channel alone, so the picture is the same on every run.
// Setting trns has an effect for colour type 3 only, since the palette loop has no entries for the
// other types.
rt::PngSpec Desc(int colorType, int depth, bool interlace, bool trns = false) {
  rt::PngSpec s;
  s.width = kW;
  s.height = kH;
  s.colorType = colorType;
  s.bitDepth = depth;
  s.interlace = interlace;
  const int channels = rt::PngChannels(colorType);
  // Highest value a sample of this depth can hold: 15 for depth 4, 65535 for depth 16.
  const uint32_t top = (1u << depth) - 1;
  const uint32_t entries = colorType == 3 ? std::min(1u << depth, 256u) : 0;
  for (uint32_t i = 0; i < entries; i++) {
    s.palette.insert(s.palette.end(), {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 97 + 5)});
    // Sixteen entries fall from 255 to 255 - 15 * 17 = 0, so a 4-bit palette spans opaque to fully
    // transparent.
    if (trns) s.trns.push_back(uint8_t(255 - i * 17));
  }
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      for (int c = 0; c < channels; c++) {
        // A palette sample has to be a valid index, hence the remainder: with 16 entries, pixel
        // 12,8 gives 28 % 16 = 12. The other types rely on unsigned wrap-around to scatter the
        // values and are cut to the depth by the mask below.
        const uint32_t v = colorType == 3 ? uint32_t(x + 2 * y) % entries : (uint32_t(x * 37 + y * 59 + c * 101) * 2654435761u >> 7);
        s.samples.push_back(uint16_t(v & top));
      }
    }
  }
  return s;
}

struct Reference {
  rt::Pnm rgb, alpha;
};

// One run of pngtopnm gives either the colours or, with -alpha, the transparency, so it runs
// twice. ppmtoppm turns grey output into three channels, which lets callers read At(x, y)[0] to
// [2] for every colour type. ASSERT cannot be used in a function that returns a value; after a
// failed EXPECT the picture keeps width 0, which the caller can test.
Reference Pngtopnm(const std::string& path) {
  Reference ref;
  EXPECT_TRUE(rt::ParsePnm(rt::RunCommand("pngtopnm '" + path + "' | ppmtoppm"), &ref.rgb));
  EXPECT_TRUE(rt::ParsePnm(rt::RunCommand("pngtopnm -alpha '" + path + "' | ppmtoppm"), &ref.alpha));
  return ref;
}

class Png : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from here, before the buffer is handed over, but TearDown still runs.
    if (!rt::HaveTool("pngtopnm") || !rt::HaveTool("ppmtoppm")) GTEST_SKIP() << "netpbm not installed";
    // 12288 bytes, against the 3 * 13 * 9 = 351 that the test picture takes in the cache. The
    // decoder keeps using this memory, so the vector must not be resized while it is registered.
    buffer_.assign(3 * 64 * 64, 0);
    Corv_ImageAlocBuf(buffer_.data(), unsigned(buffer_.size()));
  }
  void TearDown() override {
    // Done here so that a test ended early by an ASSERT cannot leave its made-up memory figures to
    // the next one.
    rt::UseHostMeminfo();
    Corv_ImageReleaseBuf();
  }
  int Open(const std::string& path, int attr = 0) { return rt::OpenPicture(path, kW, kH, attr); }
  std::vector<uint8_t> buffer_;
};

TEST_F(Png, EveryColourTypeAndDepthAgreesWithPngtopnm) {
  struct Case {
    int colorType, depth;
    bool interlace, trns;
  } cases[] = {
      {0, 1, false, false}, {0, 2, false, false}, {0, 4, false, false}, {0, 8, false, false},
      {0, 16, false, false}, {2, 8, false, false}, {2, 16, false, false}, {3, 1, false, false},
      {3, 2, false, false}, {3, 4, false, false}, {3, 8, false, false}, {3, 4, false, true},
      {4, 8, false, false}, {4, 16, false, false}, {6, 8, false, false}, {6, 16, false, false},
      {2, 8, true, false},  {3, 4, true, true},    {0, 1, true, false},  {6, 16, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("colour type " + std::to_string(c.colorType) + " depth " + std::to_string(c.depth) +
                 (c.interlace ? " interlaced" : "") + (c.trns ? " tRNS" : ""));
    const std::string path = rt::WriteTestFile("pic.png", rt::PngFile(Desc(c.colorType, c.depth, c.interlace, c.trns)));
    const Reference ref = Pngtopnm(path);
    ASSERT_EQ(ref.rgb.width, kW);
    const int id = Open(path);
    // The id is 0 again in every round because DeInit at the end of the loop body gives the slot
    // back. Leaving that call out would make the second case fail here.
    ASSERT_EQ(id, 0);
    const Image* image = getImageInfo(id);
    const bool alpha = c.colorType == 4 || c.colorType == 6 || c.trns;
    EXPECT_EQ(image->hasAlpha, alpha ? 1 : 0);
    EXPECT_EQ(image->depth, 8);
    if (c.colorType == 0 || c.colorType == 4) {
      EXPECT_EQ(image->colors, 256);
      EXPECT_EQ(image->storageClass, 2);
    }
    rt::DrawRecorder rec;
    ASSERT_EQ(Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw), 0);
    ASSERT_EQ(Corv_ImageDec_ShowImage(id), 0);
    EXPECT_EQ(rec.calls().size(), size_t(kH));  // interlaced pictures too: drawn once
    const auto rows = rec.Rows();
    ASSERT_EQ(rows.size(), size_t(kH));
    for (int y = 0; y < kH; y++) {
      for (int x = 0; x < kW; x++) {
        uint8_t rgb[3];
        rt::WordRgb(rows[y][x], rgb);
        const uint8_t* want = ref.rgb.At(x, y);
        ASSERT_EQ(rgb[0], want[0]) << x << "," << y;
        ASSERT_EQ(rgb[1], want[1]) << x << "," << y;
        ASSERT_EQ(rgb[2], want[2]) << x << "," << y;
        const uint32_t a = rows[y][x] & 0xFF;
        // The lowest alpha bit is cleared in the output word: palette entry 2 has alpha 255 - 34 =
        // 221 and is expected as 220. Pictures without transparency carry 0xFE.
        ASSERT_EQ(a, alpha ? uint32_t(ref.alpha.At(x, y)[0] & 0xFE) : 0xFEu) << x << "," << y;
        // The cache holds blue, green, red.
        const uint8_t* cached = buffer_.data() + 3 * (size_t(y) * kW + x);
        ASSERT_EQ(cached[2], want[0]);
        ASSERT_EQ(cached[0], want[2]);
      }
    }
    Corv_ImageDec_DeInit(id);
  }
}

// Y, Cb, Cr of a reference pixel by the conversion tables.
void Expected(const uint8_t* rgb, uint32_t* y, uint32_t* cb, uint32_t* cr) {
  // The weights add up to 65535, not 65536, so white gives luma 254. Adding 255 to the colour
  // differences below keeps the table indices from going negative: pure yellow has luma 225 and Cb
  // index 0 + 255 - 225 = 30, pure blue has luma 29 and index 481.
  const uint32_t luma = (7471u * rgb[2] + 38469u * rgb[1] + 19595u * rgb[0]) >> 16;
  *y = y_from_ey[luma];
  *cb = cb_from_bey[rgb[2] + 255 - luma];
  *cr = cr_from_rey[rgb[0] + 255 - luma];
}

TEST_F(Png, YCbCrOutputFormats) {
  const std::string path = rt::WriteTestFile("pic.png", rt::PngFile(Desc(2, 8, false)));
  const Reference ref = Pngtopnm(path);
  // Format 2 at the picture's size: pairs of pixels.
  int id = Open(path, 2);
  rt::DrawRecorder rec;
  Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw);
  Corv_ImageDec_ShowImage(id);
  auto rows = rec.Rows();
  ASSERT_EQ(rows.size(), size_t(kH));
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x + 1 < kW; x += 2) {
      uint32_t y0, cb0, cr0, y1, cb1, cr1;
      Expected(ref.rgb.At(x, y), &y0, &cb0, &cr0);
      Expected(ref.rgb.At(x + 1, y), &y1, &cb1, &cr1);
      // One word holds two pixels: each keeps its own Y, while Cb and Cr are averaged over the
      // pair, rounding down. Six such words cover pixels 0 to 11.
      ASSERT_EQ(rows[y][x / 2], y0 << 24 | ((cb0 + cb1) >> 1) << 16 | y1 << 8 | ((cr0 + cr1) >> 1));
    }
    uint32_t yl, cbl, crl;  // the 13th pixel alone as a first half
    Expected(ref.rgb.At(kW - 1, y), &yl, &cbl, &crl);
    ASSERT_EQ(rows[y][kW / 2], yl << 24 | cbl << 16);
  }
  Corv_ImageDec_DeInit(id);
  // Format 4 scaled to twice the width: Y, Cb, Cr words per pixel.
  id = Open(path, 4);
  // The rectangle is 26 pixels wide for 13 source pixels, so columns 2n and 2n + 1 both show
  // source pixel n, and a row has 3 * 26 = 78 words.
  Corv_ImageDec_SetDispAttr(id, 4, 0, 0, 2 * kW, kH);
  rec.Clear();
  Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw);
  Corv_ImageDec_ShowImage(id);
  rows = rec.Rows();
  ASSERT_EQ(rows.size(), size_t(kH));
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < 2 * kW; x++) {
      uint32_t ey, ecb, ecr;
      Expected(ref.rgb.At(x / 2, y), &ey, &ecb, &ecr);
      ASSERT_EQ(rows[y][3 * x], ey);
      ASSERT_EQ(rows[y][3 * x + 1], ecb);
      ASSERT_EQ(rows[y][3 * x + 2], ecr);
    }
  }
  Corv_ImageDec_DeInit(id);
}

TEST_F(Png, CancelAfterRowTenKeepsTheRowsDrawn) {
  rt::PngSpec desc = Desc(2, 8, false);
  desc.height = kH;
  const std::string path = rt::WriteTestFile("pic.png", rt::PngFile(desc));
  rt::PngSpec tall = desc;
  tall.height = 20;
  // The first 9 rows keep their samples; the 11 added rows are filled with 7. The picture must be
  // taller than 11 rows, or it would end before the cancel could be seen.
  tall.samples.resize(size_t(20) * kW * 3, 7);
  const std::string tall_path = rt::WriteTestFile("tall.png", rt::PngFile(tall));
  const int id = Open(tall_path);
  rt::DrawRecorder rec;
  rec.on_draw = [](const rt::DrawCall& call) {
    // The count is a running total of rows drawn, not a row index, so it is 11 once row 10 is out.
    // Testing for equality makes the cancel happen a single time.
    if (call.count == 11) Corv_ImageDec_Cancel();
  };
  Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw);
  Corv_ImageDec_ShowImage(id);
  EXPECT_EQ(rec.calls().size(), 11u);  // rows 0 to 10
  Corv_ImageDec_DeInit(id);
}

TEST_F(Png, RedrawTurnedFromTheCache) {
  const std::string path = rt::WriteTestFile("pic.png", rt::PngFile(Desc(2, 8, false)));
  const Reference ref = Pngtopnm(path);
  const int id = Open(path);
  rt::DrawRecorder rec;
  Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw);
  Corv_ImageDec_ShowImage(id);
  rec.Clear();
  // A quarter turn swaps the sides, so the rectangle is 9 wide and 13 high. The drawing before
  // this has filled the cache that the turned picture is read from.
  Corv_ImageDec_SetDispAttr(id, 0, 0, 0, kH, kW);
  ASSERT_EQ(Corv_ImageDec_ZoomRotateImage(id, 3, 0, 0, kH, kW), 0);  // a quarter turn counter-clockwise
  const auto rows = rec.Rows();
  ASSERT_EQ(rows.size(), size_t(kW));
  for (int r = 0; r < kW; r++) {
    for (int j = 0; j < kH; j++) {
      uint8_t rgb[3];
      rt::WordRgb(rows[r][j], rgb);
      // Row r of the turned picture is source column 12 - r read from top to bottom: row 0 shows
      // the rightmost column, row 12 the leftmost.
      ASSERT_EQ(rgb[0], ref.rgb.At(kW - 1 - r, j)[0]);
      ASSERT_EQ(rows[r][j] & 0xFF, 0xFEu);
    }
  }
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_ImageDec_ZoomRotateImage(9, 0, 0, 0, 1, 1), -1);
  EXPECT_TRUE(log.Contains("ZoomRotateImage failure"));
  Corv_ImageDec_DeInit(id);
}

TEST_F(Png, DamagedFiles) {
  const std::vector<uint8_t> good = rt::PngFile(Desc(2, 8, false));
  utiltest::MessageCapture log;
  std::vector<uint8_t> bad_signature = good;
  // Byte 1 is the P of the PNG signature, so the file is turned down before any chunk is read.
  bad_signature[1] = 'X';
  const std::string sig = rt::WriteTestFile("sig.png", bad_signature);
  EXPECT_EQ(Open(sig), -1);
  EXPECT_TRUE(log.Contains("[read_png_file] File " + sig + " is not recognized as a PNG file"));
  EXPECT_TRUE(log.Contains("Error to read png info"));
  // Twenty bytes hold the 8-byte signature and the header chunk's length, type and width. The
  // signature check passes and the failure comes while reading the header.
  EXPECT_EQ(Open(rt::WriteTestFile("head.png", std::vector<uint8_t>(good.begin(), good.begin() + 20))), -1);
  EXPECT_TRUE(log.Contains("[read_png_file] Error during init_io"));
  EXPECT_EQ(Open(rt::WriteTestFile("none.png", {})), -1);

  // Picture data cut short: the rows that decode are drawn, then the decode ends.
  std::vector<uint8_t> cut = good;
  // The end chunk takes 12 bytes and the checksum before it 4, so removing 30 also cuts into the
  // compressed data.
  cut.resize(good.size() - 30);
  const int id = Open(rt::WriteTestFile("cut.png", cut));
  ASSERT_EQ(id, 0);
  rt::DrawRecorder rec;
  Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw);
  testing::internal::CaptureStderr();
  // A decode that stops early still returns 0. What shows it is the message on stderr and the
  // smaller number of draw calls.
  EXPECT_EQ(Corv_ImageDec_ShowImage(id), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[read_png_file] Error during read_image"), std::string::npos);
  EXPECT_LT(rec.calls().size(), size_t(kH));
  Corv_ImageDec_DeInit(id);

  // Sizes libpng refuses, and an interlaced picture larger than free memory.
  rt::PngSpec huge;
  // Twice libpng's default limit of 1000000 pixels a side, so opening fails on the header alone
  // and the missing picture data does not matter.
  huge.width = 2000000;
  huge.height = 1;
  huge.colorType = 0;
  huge.bitDepth = 8;
  huge.headerOnly = true;
  std::vector<uint8_t> big = rt::PngFile(huge);
  EXPECT_EQ(Open(rt::WriteTestFile("wide.png", big)), -1);
  rt::PngSpec tall;
  // Both sides are within libpng's limits, but an interlaced picture needs its rows held together:
  // 30000 * 30000 * 3 is 2.7 billion bytes, about ten times the 256 MB reported free below.
  tall.width = 30000;
  tall.height = 30000;
  tall.colorType = 2;
  tall.bitDepth = 8;
  tall.interlace = true;
  tall.headerOnly = true;
  std::vector<uint8_t> header_only = rt::PngFile(tall);
  Corv_ImageReleaseBuf();
  rt::WriteMeminfo(256 * 1024);  // the rows of the whole picture need more
  const int tall_id = Open(rt::WriteTestFile("tall.png", header_only));
  // Opening succeeds because it does not need the rows; the shortage comes up only in ShowImage,
  // which returns 0 here too.
  ASSERT_EQ(tall_id, 0);
  EXPECT_EQ(getImageInfo(tall_id)->scale, -7);
  // The recorder still holds the rows of the cut file, which would spoil the check that nothing
  // was drawn.
  rec.Clear();
  Corv_ImageDec_RegGfxDrawLineFunc(tall_id, rt::DrawRecorder::Draw);
  EXPECT_EQ(Corv_ImageDec_ShowImage(tall_id), 0);
  EXPECT_TRUE(log.Contains("[read_png_file] Error! Failed to allocate memory!"));
  EXPECT_TRUE(rec.calls().empty());
  Corv_ImageDec_DeInit(tall_id);
}

}  // namespace
