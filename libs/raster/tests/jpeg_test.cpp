// The JPEG path against djpeg (libjpeg-turbo's own program): baseline and progressive pictures at
// every scale, both drawn output formats, the image cache and its redraw, the EXIF thumbnail that
// exiftool writes, and the failures.
#include <gtest/gtest.h>

#include <cstring>

#include "MessageCapture.h"
#include "raster/exif_thumbnail.h"
#include "raster/image_decoder.h"
#include "raster/jpeg_decoder.h"
#include "raster_testing.h"
#include "tvtest/tvtest.h"

namespace {

constexpr int kWidth = 48, kHeight = 32;

// The test picture: smooth ramps with a few hard edges, so that every scale has detail.
std::vector<uint8_t> TestPicture(int width, int height) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const bool block = ((x / 8) + (y / 8)) % 3 == 0;
      rgb.push_back(uint8_t(x * 255 / width));
      rgb.push_back(uint8_t(block ? 230 : y * 255 / height));
      rgb.push_back(uint8_t(block ? 20 : (x * y) % 256));
    }
  }
  return rgb;
}

// Writes the picture as PPM and compresses it with cjpeg.
std::string MakeJpeg(const std::string& name, const std::string& options, int width = kWidth, int height = kHeight) {
  const std::string ppm = rt::WriteTestFile(name + ".ppm", rt::Ppm(width, height, TestPicture(width, height)));
  const std::string jpg = ppm.substr(0, ppm.size() - 4) + ".jpg";
  int status = 0;
  rt::RunCommand("cjpeg " + options + " -outfile '" + jpg + "' '" + ppm + "'", &status);
  EXPECT_EQ(status, 0);
  return jpg;
}

rt::Pnm Djpeg(const std::string& jpg, const std::string& options) {
  rt::Pnm pnm;
  EXPECT_TRUE(rt::ParsePnm(rt::RunCommand("djpeg -dct fast -nosmooth " + options + " '" + jpg + "'"), &pnm));
  return pnm;
}

// Shows picture 1 (output format 0, as for every other picture: red in bits 31-24, green, blue,
// alpha 0xFE) and checks the drawn rows and the image cache (the library's row order: blue, green,
// red) against djpeg's picture.
void ShowAsDjpeg(const rt::Pnm& ref, const uint8_t* cache) {
  rt::DrawRecorder rec;
  ASSERT_EQ(Corv_ImageDec_RegGfxDrawLineFunc(1, rt::DrawRecorder::Draw), 0);
  ASSERT_EQ(Corv_ImageDec_ShowImage(1), 0);
  const auto rows = rec.Rows();
  ASSERT_EQ(int(rows.size()), ref.height);
  for (int y = 0; y < ref.height; y++) {
    ASSERT_EQ(int(rows[y].size()), ref.width);
    for (int x = 0; x < ref.width; x++) {
      const uint8_t* want = ref.At(x, y);
      const uint8_t* got = cache + 3 * (size_t(y) * size_t(ref.width) + size_t(x));
      ASSERT_EQ(rows[y][x], uint32_t(want[0]) << 24 | uint32_t(want[1]) << 16 | uint32_t(want[2]) << 8 | 0xFEu)
          << x << "," << y;
      ASSERT_EQ(got[0], want[2]) << x << "," << y;
      ASSERT_EQ(got[1], want[1]) << x << "," << y;
      ASSERT_EQ(got[2], want[0]) << x << "," << y;
    }
  }
}

class Jpeg : public testing::Test {
 protected:
  void SetUp() override {
    if (!rt::HaveTool("cjpeg") || !rt::HaveTool("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
    buffer_.assign(3 * kWidth * kHeight, 0);
    Corv_ImageAlocBuf(buffer_.data(), unsigned(buffer_.size()));
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    printed_ += testing::internal::GetCapturedStdout();
    Corv_ImageReleaseBuf();
  }
  // Output printed so far (the JPEG layer reports on standard output).
  const std::string& Printed() {
    printed_ += testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return printed_;
  }
  int Open(const std::string& path, int reqWidth, int reqHeight, int attr) {
    return rt::OpenPicture(path, reqWidth, reqHeight, attr);
  }

  std::vector<uint8_t> buffer_;
  std::string printed_;
};

TEST_F(Jpeg, PixelsAgreeWithDjpegAtEveryScale) {
  struct Case {
    const char* options;
    int reqWidth, reqHeight, denom;
    int width = kWidth, height = kHeight;
  } cases[] = {
      {"-baseline", 48, 32, 1}, {"-baseline", 24, 16, 2}, {"-baseline", 12, 8, 4},  {"-baseline", 6, 4, 8},
      {"-progressive", 48, 32, 1}, {"-progressive", 20, 14, 2}, {"-progressive", 6, 4, 8},
      {"-sample 1x1", 48, 32, 1}, {"-grayscale", 12, 8, 4},
      // Colours halved both ways, rows made in pairs, and an odd row at the end.
      {"-sample 2x2", 31, 21, 1, 31, 21}, {"-sample 2x2 -progressive", 31, 21, 1, 31, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " 1/" + std::to_string(c.denom));
    const std::string jpg = MakeJpeg("pic", c.options, c.width, c.height);
    const rt::Pnm ref = Djpeg(jpg, "-rgb -scale 1/" + std::to_string(c.denom));
    ASSERT_EQ(Open(jpg, c.reqWidth, c.reqHeight, 0), 1);
    int w = 0, h = 0;
    ASSERT_EQ(Corv_ImageDec_GetImageSize(1, &w, &h, 0), 0);
    ASSERT_EQ(w, ref.width);
    ASSERT_EQ(h, ref.height);
    ASSERT_NO_FATAL_FAILURE(ShowAsDjpeg(ref, buffer_.data()));
    int full_w = 0, full_h = 0;
    Corv_ImageDec_GetImageSize(1, &full_w, &full_h, 1);
    EXPECT_EQ(full_w, c.width);
    EXPECT_EQ(full_h, c.height);
    EXPECT_EQ(Corv_ImageDec_DeInit(1), 0);
  }
}

// Where the image cache lies decides how the codec stores a row (rows on its vector boundary go
// past the processor's caches, so they are made elsewhere and copied in): the cache and the drawn
// rows are the same wherever it lies, for rows that all fall on the boundary, none do, or every
// other one does, made one at a time or in pairs.
TEST_F(Jpeg, CacheAndRowsAgreeWithDjpegWhereverTheCacheLies) {
  struct Case {
    const char* options;
    int width, height;
  } cases[] = {{"-sample 1x1", 64, 9}, {"-sample 2x2", 64, 9}, {"-sample 2x2", 100, 7}, {"-sample 1x1", 131, 5}};
  for (const Case& c : cases) {
    const std::string jpg = MakeJpeg("wide", c.options, c.width, c.height);
    const rt::Pnm ref = Djpeg(jpg, "-rgb");
    const size_t bytes = 3 * size_t(c.width) * size_t(c.height);
    std::vector<uint8_t> block(bytes + 128);
    uint8_t* const aligned = block.data() + (64 - reinterpret_cast<uintptr_t>(block.data()) % 64) % 64;
    for (int offset : {0, 8, 16, 32, 48}) {
      SCOPED_TRACE(std::string(c.options) + " " + std::to_string(c.width) + " wide, cache at +" +
                   std::to_string(offset));
      uint8_t* const cache = aligned + offset;
      std::memset(cache, 0x5A, bytes);
      Corv_ImageAlocBuf(cache, unsigned(bytes));
      ASSERT_EQ(Open(jpg, c.width, c.height, 0), 1);
      ASSERT_NO_FATAL_FAILURE(ShowAsDjpeg(ref, cache));
      EXPECT_EQ(Corv_ImageDec_DeInit(1), 0);
    }
  }
  Corv_ImageAlocBuf(buffer_.data(), unsigned(buffer_.size()));
}

TEST_F(Jpeg, YCbCr422LumaAgreesWithDjpegGrayscale) {
  for (const char* options : {"-baseline", "-progressive"}) {
    const std::string jpg = MakeJpeg("pic", options);
    const rt::Pnm luma = Djpeg(jpg, "-grayscale");
    ASSERT_EQ(Open(jpg, kWidth, kHeight, 2), 1);
    rt::DrawRecorder rec;
    Corv_ImageDec_SetDispAttr(1, 2, 10, 20, 0, 0);  // no size: drawn at the decoded size
    Corv_ImageDec_RegGfxDrawLineFunc(1, rt::DrawRecorder::Draw);
    ASSERT_EQ(Corv_ImageDec_ShowImage(1), 0);
    ASSERT_FALSE(rec.calls().empty());
    EXPECT_EQ(rec.calls()[0].x, 10);
    EXPECT_EQ(rec.calls()[0].y, 20);
    EXPECT_EQ(rec.calls()[0].attr, 2);
    const auto rows = rec.Rows();
    ASSERT_EQ(int(rows.size()), kHeight);
    for (int y = 0; y < kHeight; y++) {
      for (int x = 0; x < kWidth; x += 2) {
        ASSERT_EQ(rows[y][x / 2] >> 24, luma.At(x, y)[0]) << options << " " << x << "," << y;
        ASSERT_EQ((rows[y][x / 2] >> 8) & 0xFF, luma.At(x + 1, y)[0]) << options << " " << x << "," << y;
      }
    }
    Corv_ImageDec_DeInit(1);
  }
}

TEST_F(Jpeg, DisplayRectangleScalingAndRedrawFromTheCache) {
  const std::string jpg = MakeJpeg("pic", "-baseline");
  const rt::Pnm ref = Djpeg(jpg, "-rgb");
  ASSERT_EQ(Open(jpg, kWidth, kHeight, 0), 1);
  rt::DrawRecorder rec;
  Corv_ImageDec_SetDispAttr(1, 0, 0, 0, 24, 64);  // half as wide, twice as high
  Corv_ImageDec_RegGfxDrawLineFunc(1, rt::DrawRecorder::Draw);
  ASSERT_EQ(Corv_ImageDec_ShowImage(1), 0);
  auto rows = rec.Rows();
  ASSERT_EQ(rows.size(), 64u);
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 24; x++) {
      ASSERT_EQ(rows[y][x] >> 24, ref.At(2 * x, y / 2)[0]);
    }
  }
  // A quarter turn clockwise of the cached 48 x 32 picture, shown 1:1 as 32 x 48.
  rec.Clear();
  Corv_ImageDec_SetDispAttr(1, 0, 0, 0, 32, 48);
  int rw = 0, rh = 0;
  Corv_ImageDec_GetRotatedDimension(1, 0, 0, &rw, &rh, 1);
  EXPECT_EQ(rw, 32);
  EXPECT_EQ(rh, 48);
  ASSERT_EQ(Corv_ImageDec_ZoomRotateImage(1, 1, 0, 0, 32, 48), 0);
  rows = rec.Rows();
  ASSERT_EQ(rows.size(), 48u);
  for (int r = 0; r < 48; r++) {
    for (int j = 0; j < 32; j++) {
      ASSERT_EQ(rows[r][j] >> 24, ref.At(r, kHeight - 1 - j)[0]) << r << "," << j;
    }
  }
  // A region beyond the picture is cut to it.
  rec.Clear();
  Corv_ImageDec_SetDispAttr(1, 0, 0, 0, 8, 8);
  ASSERT_EQ(Corv_ImageDec_ZoomRotateImage(1, 0, 44, 30, 100, 100), 0);
  rows = rec.Rows();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0][0] >> 24, ref.At(44, 30)[0]);
  Corv_ImageDec_DeInit(1);
}

TEST_F(Jpeg, CancelStopsAfterTheCurrentRow) {
  const std::string jpg = MakeJpeg("pic", "-baseline");
  ASSERT_EQ(Open(jpg, kWidth, kHeight, 0), 1);
  rt::DrawRecorder rec;
  rec.on_draw = [](const rt::DrawCall& call) {
    if (call.count == 4) Corv_ImageDec_Cancel();
  };
  Corv_ImageDec_RegGfxDrawLineFunc(1, rt::DrawRecorder::Draw);
  EXPECT_EQ(Corv_ImageDec_ShowImage(1), 0);
  EXPECT_EQ(rec.calls().size(), 4u);
  EXPECT_EQ(Corv_ImageDec_CancelStatus(), 0);  // cleared at the end
  EXPECT_NE(Printed().find("line_num: 4"), std::string::npos);
  // The picture can be shown again in full.
  rec.on_draw = nullptr;
  rec.Clear();
  EXPECT_EQ(Corv_ImageDec_ShowImage(1), 0);
  EXPECT_EQ(rec.calls().size(), size_t(kHeight));
  Corv_ImageDec_DeInit(1);
}

TEST_F(Jpeg, PartExampleScalesAndBufferNeed) {
  // 3000 x 2000 requested at 720 x 480 (r about 17.4) decodes at 1/4 and needs 1,125,000 bytes.
  std::vector<uint8_t> flat(3000 * 2000 * 3, 0x60);
  const std::string big = rt::WriteTestFile("big.jpg", rt::JpegFile(3000, 2000, flat, false));
  std::vector<uint8_t> buffer(1125000);
  Corv_ImageAlocBuf(buffer.data(), 1125000);
  ASSERT_EQ(Open(big, 720, 480, 2), 1);
  int w = 0, h = 0;
  Corv_ImageDec_GetImageSize(1, &w, &h, 0);
  EXPECT_EQ(w, 750);
  EXPECT_EQ(h, 500);
  Corv_ImageDec_DeInit(1);
  Corv_ImageAlocBuf(buffer.data(), 1124999);
  EXPECT_EQ(Open(big, 720, 480, 2), -1);
  EXPECT_NE(Printed().find("The image need 0X112a88 bytes buffer"), std::string::npos);
  EXPECT_NE(Printed().find("allocate memory failed!"), std::string::npos);
  // 159 x 159 requested at 100 x 100 decodes at 1/2.
  std::vector<uint8_t> small(159 * 159 * 3, 0x30);
  const std::string odd = rt::WriteTestFile("odd.jpg", rt::JpegFile(159, 159, small, false));
  Corv_ImageReleaseBuf();
  ASSERT_EQ(Open(odd, 100, 100, 0), 1);
  Corv_ImageDec_GetImageSize(1, &w, &h, 0);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 80);
  Corv_ImageDec_DeInit(1);
}

TEST_F(Jpeg, DamagedFilesFailCleanly) {
  const std::string jpg = MakeJpeg("pic", "-baseline");
  std::vector<uint8_t> bytes = tvtest::ReadFile(jpg);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty.jpg", {}},
      {"header.jpg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40)},
      {"garbage.jpg", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
      {"notjpeg.jpg", {'G', 'I', 'F', '8', '9', 'a'}},
  };
  for (const Case& c : cases) {
    const std::string path = rt::WriteTestFile(c.name, c.bytes);
    EXPECT_EQ(Open(path, 10, 10, 0), -1) << c.name;
  }
  EXPECT_NE(Printed().find("There is a fatal error in JPEG Decoder!"), std::string::npos);
  EXPECT_NE(Printed().find("Fail to Initialize JPEG decoder."), std::string::npos);
  // A picture cut in its data still opens and shows what it has.
  bytes.resize(bytes.size() - 200);
  const std::string cut = rt::WriteTestFile("cut.jpg", bytes);
  ASSERT_EQ(Open(cut, kWidth, kHeight, 0), 1);
  rt::DrawRecorder rec;
  Corv_ImageDec_RegGfxDrawLineFunc(1, rt::DrawRecorder::Draw);
  EXPECT_EQ(Corv_ImageDec_ShowImage(1), 0);
  EXPECT_EQ(rec.Rows().size(), size_t(kHeight));
  Corv_ImageDec_DeInit(1);
  // Grey pictures open in the viewer's YCbCr format (the codec expands them): luma as djpeg's grey,
  // both colour differences 128.
  const std::string grey = MakeJpeg("grey", "-grayscale");
  const rt::Pnm luma = Djpeg(grey, "-grayscale");
  const size_t printed_before = Printed().size();
  ASSERT_EQ(Open(grey, kWidth, kHeight, 2), 1);
  Corv_ImageDec_SetDispAttr(1, 2, 0, 0, 0, 0);
  rec.Clear();
  Corv_ImageDec_RegGfxDrawLineFunc(1, rt::DrawRecorder::Draw);
  EXPECT_EQ(Corv_ImageDec_ShowImage(1), 0);
  const auto grey_rows = rec.Rows();
  ASSERT_EQ(int(grey_rows.size()), kHeight);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x += 2) {
      const uint32_t word = grey_rows[y][x / 2];
      ASSERT_EQ(word >> 24, luma.At(x, y)[0]) << x << "," << y;
      ASSERT_EQ((word >> 8) & 0xFF, luma.At(x + 1, y)[0]) << x << "," << y;
      ASSERT_EQ((word >> 16) & 0xFF, 128u);
      ASSERT_EQ(word & 0xFF, 128u);
    }
  EXPECT_EQ(Printed().find("There is a fatal error in JPEG Decoder!", printed_before), std::string::npos);
  Corv_ImageDec_DeInit(1);
  // Operations on no image.
  EXPECT_EQ(Corv_JPEG_ImageDec_ShowImage(1), -1);
  EXPECT_EQ(Corv_JPEG_ImageDec_ShowImage(2), -1);
  EXPECT_NE(Printed().find("Image Decoder is NULL or not initialized!"), std::string::npos);
}

// The offset of the TIFF header in a JPEG file (right after "Exif\0\0").
size_t TiffStart(const std::vector<uint8_t>& file) {
  static const char kExif[] = "Exif\0\0";
  for (size_t i = 0; i + 6 <= file.size(); i++) {
    if (std::memcmp(file.data() + i, kExif, 6) == 0) return i + 6;
  }
  return 0;
}

TEST_F(Jpeg, ExifThumbnailWrittenByExiftool) {
  if (!rt::HaveTool("exiftool")) GTEST_SKIP() << "exiftool not installed";
  const std::string main = MakeJpeg("main", "-baseline");
  const std::string thumb = MakeJpeg("thumb", "-baseline", 16, 12);
  int status = 0;
  rt::RunCommand("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' '" + main + "'", &status);
  ASSERT_EQ(status, 0);
  const std::vector<uint8_t> file = tvtest::ReadFile(main);
  const std::vector<uint8_t> thumb_bytes = rt::RunCommand("exiftool -b -ThumbnailImage '" + main + "'");
  const std::vector<uint8_t> offset_out = rt::RunCommand("exiftool -s3 -n -ThumbnailOffset '" + main + "'");
  const std::string offset_text(offset_out.begin(), offset_out.end());

  FILE* f = fopen(main.c_str(), "rb");
  ExifReadResult* exif = ReadJpegExif(f);
  fclose(f);
  ASSERT_NE(exif, nullptr);
  ASSERT_EQ(exif->thumbnailLength, thumb_bytes.size());
  EXPECT_EQ(exif->thumbnailOffset + TiffStart(file), std::stoul(offset_text));
  EXPECT_EQ(0, std::memcmp(exif->exifSegment + 8 + exif->thumbnailOffset, thumb_bytes.data(), thumb_bytes.size()));
  std::free(exif->exifSegment);

  // Shown through the JPEG path: the thumbnail's rows as djpeg decodes it.
  const rt::Pnm ref = Djpeg(thumb, "-rgb");
  ASSERT_EQ(Open(main, kWidth, kHeight, 0), 1);
  int tw = 0, th = 0;
  ASSERT_EQ(Corv_ImageDec_GetThumbnailSize(1, &tw, &th), 0);
  EXPECT_EQ(tw, 16);
  EXPECT_EQ(th, 12);
  rt::DrawRecorder rec;
  Corv_ImageDec_RegGfxDrawLineFunc(1, rt::DrawRecorder::Draw);
  ASSERT_EQ(Corv_ImageDec_ShowThumbnail(1), 0);
  const auto rows = rec.Rows();
  ASSERT_EQ(rows.size(), 12u);
  for (int y = 0; y < 12; y++) {
    for (int x = 0; x < 16; x++) ASSERT_EQ(rows[y][x] >> 24, ref.At(x, y)[0]);
  }
  EXPECT_EQ(Corv_ImageDec_ShowThumbnail(2), -1);
  EXPECT_NE(Printed().find("No input file name!"), std::string::npos);
  Corv_ImageDec_DeInit(1);
}

TEST_F(Jpeg, ThumbnailMissing) {
  const std::string plain = MakeJpeg("plain", "-baseline");
  ASSERT_EQ(Open(plain, kWidth, kHeight, 0), 1);
  EXPECT_EQ(Corv_ImageDec_ShowThumbnail(1), -1);
  EXPECT_NE(Printed().find("Error, Read EXIF data failed!"), std::string::npos);
  int w, h;
  EXPECT_EQ(Corv_ImageDec_GetThumbnailSize(1, &w, &h), -1);
  EXPECT_NE(Printed().find("Error, Read thumbnail data failed!"), std::string::npos);
  Corv_ImageDec_DeInit(1);
  // An APP1 segment that is not EXIF (XMP): a result with no thumbnail.
  std::vector<uint8_t> xmp = {0xFF, 0xE1, 0x00, 0x0C, 'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0};
  const std::string with_xmp = rt::WriteTestFile("xmp.jpg", rt::WithSegment(tvtest::ReadFile(plain), xmp));
  ASSERT_EQ(Open(with_xmp, kWidth, kHeight, 0), 1);
  EXPECT_EQ(Corv_ImageDec_ShowThumbnail(1), -1);
  EXPECT_NE(Printed().find("There is not any Thumbnail image!"), std::string::npos);
  Corv_ImageDec_DeInit(1);
}

}  // namespace
