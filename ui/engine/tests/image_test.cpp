// Engine images: NRV2B decoding against libucl, image files, images from memory and drawing.
#include <gtest/gtest.h>
#include <ucl/ucl.h>

#include <cstring>
#include <random>

#include "fakes.h"
#include "pelo/image.h"
#include "pelo_testing/ui_files.h"
#include "tvtest/tvtest.h"

namespace {

using namespace peloxx;
using fakes::DebugCapture;
using fakes::GetOzmo;
using pelotest::Bytes;

// Frames of different character: noise, runs, repeats near and far (offsets past 0xD00), text.
std::vector<Bytes> SampleFrames() {
  // A fixed seed gives the same frames on each run, because the standard defines the output of
  // mt19937 exactly. A failing frame can therefore be reproduced from its size alone.
  std::mt19937 rng(20260101);
  std::vector<Bytes> frames;
  for (size_t size : {1u, 2u, 3u, 17u, 255u, 4096u, 70000u}) {
    Bytes noise(size), runs(size), mixed(size);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    // The pattern repeats every 111 bytes: 37 zeros, then 74 bytes of 0xFF.
    for (size_t i = 0; i < size; i++) runs[i] = static_cast<uint8_t>((i / 37) % 3 == 0 ? 0 : 0xFF);
    // From index 5000 on, three bytes in four copy one that lies 3500 to 3502 places back, so the
    // smallest source index is 5000 - 3502 = 1498 and the subtraction cannot wrap. Of the sizes
    // above only 70000 gets that far; smaller frames hold just random values from 0 to 6.
    for (size_t i = 0; i < size; i++)
      mixed[i] = i >= 5000 && rng() % 4 ? mixed[i - 3500 - rng() % 3] : static_cast<uint8_t>(rng() % 7);
    frames.push_back(noise);
    frames.push_back(runs);
    frames.push_back(mixed);
  }
  // No other sample has 100000 bytes. FileWriterCompressesForLibucl recognises this all-zero frame
  // by that size, so change both together.
  frames.push_back(Bytes(100000, 0));
  return frames;
}

// Compresses with libucl, the reference the decoder is measured against. Noise can grow when
// packed, so the buffer has room beyond the input: 1 byte gets 1 + 0 + 256 = 257. The result is
// then cut to the length libucl reports. The check is an EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value.
Bytes UclCompress(const Bytes& data) {
  Bytes out(data.size() + data.size() / 8 + 256);
  ucl_uint outLen = static_cast<ucl_uint>(out.size());
  EXPECT_EQ(ucl_nrv2b_99_compress(data.data(), static_cast<ucl_uint>(data.size()), out.data(), &outLen, nullptr, 10,
                                  nullptr, nullptr),
            UCL_E_OK);
  out.resize(outLen);
  return out;
}

// An image file of `count` frames, every byte `fill`.
pelotest::ImageFile Filled(uint16_t width, uint16_t height, uint16_t bpp, uint16_t count, uint8_t fill) {
  pelotest::ImageFile f;
  f.width = width;
  f.height = height;
  f.bitsPerPixel = bpp;
  f.frameCount = count;
  // Widening the width first makes the whole product size_t. A 4 x 2 image at 32 bits with one
  // frame gives 4 * 32 / 8 * 2 = 32 bytes.
  f.frames = Bytes(size_t(width) * bpp / 8 * height * count, fill);
  return f;
}

// Shared setup for the image tests. The fake world is reset on both sides of each test, so that
// surfaces and recorded engine calls from one test do not enter the counts and call lists another
// one compares.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // libucl has to be initialised before its other functions are used. A fatal failure here makes
    // gtest skip the test body.
    ASSERT_EQ(ucl_init(), UCL_E_OK);
    fakes::ResetWorld();
  }
  void TearDown() override { fakes::ResetWorld(); }
  // Stores the bytes under the test root and returns the path for the Image constructor. The
  // counter keeps names apart within one test; gtest builds a new fixture for each test, so
  // numbering starts again at image0.img.
  std::string WriteImage(const Bytes& bytes) {
    std::string path = tvtest::Root() + "/Res/image" + std::to_string(files_++) + ".img";
    tvtest::WriteFile(path, bytes.data(), bytes.size());
    return path;
  }
  int files_ = 0;
};

TEST_F(ImageTest, DecoderAgreesWithLibucl) {
  for (const Bytes& frame : SampleFrames()) {
    const Bytes packed = UclCompress(frame);
    // The 0xAA fill makes bytes that the decoder leaves unwritten show up as differences, which
    // matters most for the frames full of zeros. The buffer has exactly the frame's size, so
    // decoding must succeed without spare room.
    Bytes out(frame.size(), 0xAA);
    ASSERT_EQ(Image::Decode(packed.data(), static_cast<unsigned int>(packed.size()), out.data(),
                            static_cast<unsigned int>(out.size())),
              1)
        << frame.size();
    EXPECT_EQ(out, frame) << frame.size();
  }
}

// The opposite direction to DecoderAgreesWithLibucl: the test helper packs and libucl unpacks.
// Other tests build their files with this helper, so its output has to be valid NRV2B.
TEST_F(ImageTest, FileWriterCompressesForLibucl) {
  for (const Bytes& frame : SampleFrames()) {
    const Bytes packed = pelotest::Nrv2bCompress(frame);
    // With one spare byte, a stream that yields a byte too many still decodes, and then fails the
    // comparison by its length.
    Bytes out(frame.size() + 1);
    ucl_uint outLen = static_cast<ucl_uint>(out.size());
    ASSERT_EQ(ucl_nrv2b_decompress_safe_8(packed.data(), static_cast<ucl_uint>(packed.size()), out.data(), &outLen,
                                          nullptr),
              UCL_E_OK)
        << frame.size();
    out.resize(outLen);
    EXPECT_EQ(out, frame);
    if (frame.size() == 100000) {
      EXPECT_LT(packed.size(), 1000u);  // it does find matches
    }
  }
}

// The end marker is the last thing in a stream, so each proper prefix, down to zero bytes, has to
// be refused even when all the frame's bytes have already been produced.
TEST_F(ImageTest, TruncatedStreamsFail) {
  Bytes frame(3000);
  // The largest value is 250 + 2999 / 500 = 255, so the cast drops nothing. For example, i = 600
  // gives 4200 % 251 + 1 = 185.
  for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint8_t>(i * 7 % 251 + (i / 500));
  const Bytes packed = UclCompress(frame);
  for (size_t n = 0; n < packed.size(); n++) {
    Bytes out(frame.size());
    EXPECT_EQ(Image::Decode(packed.data(), static_cast<unsigned int>(n), out.data(), static_cast<unsigned int>(out.size())), 0)
        << n;
  }
  // An output buffer too small for the stream fails rather than overrun it.
  Bytes small(frame.size() - 1);
  // The stream is whole here and only the room is one byte short, so the failure can come only
  // from the output check.
  EXPECT_EQ(Image::Decode(packed.data(), static_cast<unsigned int>(packed.size()), small.data(),
                          static_cast<unsigned int>(small.size())),
            0);
}

TEST_F(ImageTest, CorruptStreamsFail) {
  // Hand-made streams, each meant to stop at one particular check. In the row of 16 zero bytes
  // there are 128 bits; one selects a match and each doubling step takes two, so 25 steps need 51
  // bits. The input therefore does not run out before the offset code grows too large.
  const struct {
    const char* what;
    Bytes stream;
    unsigned int outSize;
  } cases[] = {
      // Bits 0 (match), gamma "0 1" (m = 2: the last offset, 1) with nothing written yet.
      {"match before any output", {0x20, 0x00}, 16},
      // Literal 'A', then a match at offset 2 (m = 3, byte 1) with one byte written.
      {"offset past the output", {0x84, 'A', 0x01, 0x00}, 16},
      // m keeps growing: 25 doubling steps pass 0x1000003.
      {"offset code too long", Bytes(16, 0x00), 1 << 20},
      // A literal with no room in the output.
      {"literal past the output", {0x80, 'A'}, 0},
      {"empty input", {}, 16},
  };
  for (const auto& c : cases) {
    // The extra byte keeps the vector non-empty when outSize is 0. Decode is still told the real
    // outSize, so the spare byte is not room it may use.
    Bytes out(c.outSize + 1);
    EXPECT_EQ(Image::Decode(c.stream.data(), static_cast<unsigned int>(c.stream.size()), out.data(), c.outSize), 0)
        << c.what;
  }
  // Random damage to a good stream: never out of bounds (the sanitizers watch), and the same verdict
  // and output as libucl's checked decoder.
  Bytes frame(5000);
  // Only the low eight bits stay: i = 100 gives 10000 >> 5 = 312, stored as 56.
  for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint8_t>((i * i) >> 5);
  const Bytes packed = UclCompress(frame);
  std::mt19937 rng(7);
  int failed = 0;
  for (int i = 0; i < 2000; i++) {
    Bytes bad = packed;
    // The XOR value lies between 1 and 255, so each hit changes its byte. Hits may still land on
    // the same byte and cancel out, and some damage changes only literals, so a damaged stream may
    // decode. That is why the loop compares verdicts with libucl and does not demand failure.
    for (int k = 0; k < 3; k++) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    // Both buffers start as zeros, so the whole vectors can be compared even if a damaged stream
    // ends early and leaves the tail unwritten.
    Bytes ours(frame.size(), 0), theirs(frame.size(), 0);
    const int ok = Image::Decode(bad.data(), static_cast<unsigned int>(bad.size()), ours.data(),
                                 static_cast<unsigned int>(ours.size()));
    ucl_uint len = static_cast<ucl_uint>(theirs.size());
    const int r = ucl_nrv2b_decompress_safe_8(bad.data(), static_cast<ucl_uint>(bad.size()), theirs.data(), &len, nullptr);
    // libucl reports INPUT_NOT_CONSUMED when the end marker comes before the end of the input.
    // Decode returns 1 in that case, so it has to count as success on the libucl side too.
    const bool uclOk = r == UCL_E_OK || r == UCL_E_INPUT_NOT_CONSUMED;
    EXPECT_EQ(ok == 1, uclOk) << i << " ucl " << r;
    // After a failure the two decoders may have stopped at different points, so partial output is
    // not compared.
    if (ok && uclOk) {
      EXPECT_EQ(ours, theirs) << i;
    }
    failed += ok == 0;
  }
  // Guards the loop itself: if no damaged stream had failed, the agreement above would say nothing
  // about error handling.
  EXPECT_GT(failed, 0);
}

TEST_F(ImageTest, TwoFrameFileMakesTwoSurfaces) {
  // With this bit set the alpha bytes reach the surface as they are in the file, which the pixel
  // comparison below relies on. AlphaIsHalvedWithoutTheNewBlend shows the other setting. It has to
  // be set before the image is built, since loading fills the surfaces.
  g_ge_features_inOzmo = 0x2;
  pelotest::ImageFile f;
  f.width = 4;
  f.height = 2;
  f.frameCount = 2;
  f.frameDelay = 120;
  // 4 x 2 pixels of 4 bytes in 2 frames make 64 bytes numbered 0 to 63, so each value tells its
  // own position in the file.
  for (int i = 0; i < 4 * 2 * 4 * 2; i++) f.frames.push_back(static_cast<uint8_t>(i));
  PELOObjPtr<IImage> image(new Image(WriteImage(pelotest::BuildImageFile(f)).c_str()));
  // The smart pointer first converts to IImage*, then the downcast gives access to the members of
  // Image. The raw pointer takes no reference and is dead once image is cleared.
  auto* img = static_cast<Image*>(static_cast<IImage*>(image));
  ASSERT_TRUE(img->IsAvailable());
  EXPECT_EQ(image->GetWidth(), 4);
  EXPECT_EQ(image->GetHeight(), 2);
  EXPECT_EQ(image->GetFrameCount(), 2);
  EXPECT_EQ(image->GetFrameDelay(), 120);
  ASSERT_EQ(GetOzmo().surfaces.size(), 2u);
  for (unsigned int frame = 0; frame < 2; frame++) {
    const Image::Frame* fr = img->GetFrame(frame);
    ASSERT_NE(fr, nullptr);
    EXPECT_EQ(fr->colourKey, 0u);
    EXPECT_EQ(fr->bitsPerPixel, 32u);
    fakes::Surface* s = GetOzmo().Find(fr->surface);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->info.lineLen, 16u);
    // Pixel (x, y) of frame f is bytes 32f + 16y + 4x .. +3 of the file's data.
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 4; x++) {
        // For frame 1, x = 2, y = 1 this is 32 + 16 + 8 = 56, so the pixel reads 0x3B3A3938: the
        // first byte in the file is the lowest in the word.
        const unsigned int b = 32 * frame + 16 * y + 4 * x;
        EXPECT_EQ(s->Pixel32(x, y), b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24);
      }
  }
  // This drops the last reference, which destroys the image; its two surfaces must go with it.
  image = nullptr;
  EXPECT_TRUE(GetOzmo().surfaces.empty());
}

TEST_F(ImageTest, AlphaIsHalvedWithoutTheNewBlend) {
  pelotest::ImageFile f;
  f.width = 4;
  f.height = 1;
  // Four pixels with the same colour bytes 1, 2, 3 and the alphas 255, 0, 254 and 128. The
  // expected results fit alpha / 2 + 1: 255 gives 127 + 1 = 128, 0 gives 1, 254 gives 128 and 128
  // gives 65.
  f.frames = {1, 2, 3, 255, 1, 2, 3, 0, 1, 2, 3, 254, 1, 2, 3, 128};
  g_ge_features_inOzmo = 0;
  PELOObjPtr<IImage> image(new Image(WriteImage(pelotest::BuildImageFile(f)).c_str()));
  fakes::Surface* s = GetOzmo().Find(static_cast<Image*>(static_cast<IImage*>(image))->GetFrame(0)->surface);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Pixel32(0, 0) >> 24, 128u);
  EXPECT_EQ(s->Pixel32(1, 0) >> 24, 1u);
  EXPECT_EQ(s->Pixel32(2, 0) >> 24, 128u);
  EXPECT_EQ(s->Pixel32(3, 0) >> 24, 65u);
  // Only the alpha byte is rescaled; the colour bytes arrive unchanged.
  EXPECT_EQ(s->Pixel32(0, 0) & 0xFFFFFF, 0x030201u);
}

TEST_F(ImageTest, BadFilesLeaveNoFrames) {
  pelotest::ImageFile zeroFrames = Filled(4, 2, 32, 1, 1);
  // The pixel data for one frame stays in the file, so the zero count in the header is the only
  // thing wrong with it.
  zeroFrames.frameCount = 0;
  const pelotest::ImageFile good = Filled(4, 2, 32, 1, 1);
  const Bytes goodFile = pelotest::BuildImageFile(good);
  Bytes corrupt = goodFile;
  corrupt.resize(goodFile.size() - 2);  // end marker cut off
  // 65535 x 16385 x 4 bytes: 4295163900 bytes, which 32-bit arithmetic would wrap to 196604.
  Bytes wraps = {0xFF, 0xFF, 0x40, 0x01, 0x00, 0x20, 0x00, 0x01, 0x00, 0x00};
  // The header is ten bytes of big-endian 16-bit fields: width, height, bits per pixel, frame
  // count, delay. With 65535 for three of them at 32 bits, the frames would need 1125848368021500
  // bytes.
  Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x20, 0xFF, 0xFF, 0x00, 0x00};
  // The header cases sit on either side of its length: 9 bytes cut it short, while 10 bytes
  // complete it but leave no stream behind it.
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"frame count 0", pelotest::BuildImageFile(zeroFrames)},
      {"short header", Bytes(goodFile.begin(), goodFile.begin() + 9)},
      {"no data", Bytes(goodFile.begin(), goodFile.begin() + 10)},
      {"truncated data", corrupt},
      {"size that wraps 32 bits", wraps},
      {"huge size", huge},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so the text compared below comes from this one load.
    DebugCapture capture;
    const std::string path = WriteImage(c.file);
    Image image(path.c_str());
    EXPECT_FALSE(image.IsAvailable()) << c.what;
    // The source line at the end of the report is taken from the captured text itself, by copying
    // what follows the last colon. The rest must match exactly, while the reporting line may move.
    EXPECT_EQ(capture.Text(), "Pelo++ ERROR: failed to open file: " + path + " at src/platform/veltra/image:" +
                                  capture.Text().substr(capture.Text().rfind(':') + 1))
        << c.what;
    // Checked while the image object still exists, so an empty list means that the failed load
    // holds no surface, not that the destructor removed one.
    EXPECT_TRUE(GetOzmo().surfaces.empty()) << c.what;
  }
  DebugCapture capture;
  Image missing((tvtest::Root() + "/Res/none.img").c_str());
  EXPECT_FALSE(missing.IsAvailable());
  EXPECT_NE(capture.Text().find("failed to open file: "), std::string::npos);
}

// A short file may declare megabytes of frames; its stream is checked before the frame buffer is
// taken, so a broken one costs no allocation, while a short stream that really fills the frames
// still decodes.
TEST_F(ImageTest, ReaderChecksTheStreamBeforeTakingTheFrames) {
  const Bytes header = {0x07, 0x80, 0x07, 0x80, 0x00, 0x20, 0x00, 0x01, 0x00, 0x00};  // 1920 x 1920 x 32
  const size_t frameBytes = size_t(1920) * 1920 * 4;
  Bytes broken = header;
  // Ten header bytes plus 64 zero bytes of stream. Zeros only lengthen an offset code, so the
  // stream is bad before it yields any output.
  broken.resize(74, 0x00);
  Bytes overflowing = header;
  // The stream is well formed and exceeds the frames by a single byte, so the fault shows only at
  // its very end.
  const Bytes tooMuch = pelotest::Nrv2bCompress(Bytes(frameBytes + 1, 0));
  overflowing.insert(overflowing.end(), tooMuch.begin(), tooMuch.end());
  Bytes filling = header;
  const Bytes exact = pelotest::Nrv2bCompress(Bytes(frameBytes, 0x5A));
  filling.insert(filling.end(), exact.begin(), exact.end());
  const struct {
    const char* what;
    // References avoid copying the files into the table. The vectors they name have to outlive it,
    // which holds as they are declared in the same function.
    const Bytes& file;
    ImageFileResult result;
  } cases[] = {
      {"stream broken at once", broken, ImageFileResult::kBadData},
      {"stream longer than the frames", overflowing, ImageFileResult::kBadData},
      {"stream that fills the frames", filling, ImageFileResult::kOk},
  };
  for (const auto& c : cases) {
    ImageFileHeader h;
    std::vector<uint8_t> pixels;
    EXPECT_EQ(ReadImageFile(c.file.data(), c.file.size(), &h, &pixels), c.result) << c.what;
    if (c.result == ImageFileResult::kOk) {
      ASSERT_EQ(pixels.size(), frameBytes) << c.what;
      EXPECT_EQ(pixels.front(), 0x5A);
      EXPECT_EQ(pixels.back(), 0x5A);
    } else {
      // Capacity says more than size: a vector that was filled and then cleared would have size 0
      // but still hold its memory.
      EXPECT_EQ(pixels.capacity(), 0u) << c.what;
    }
  }
}

TEST_F(ImageTest, EndMarkerEndsDecodingEarly) {
  // A file whose stream holds 8 of the 32 bytes the header calls for.
  Bytes file = {0x00, 0x04, 0x00, 0x02, 0x00, 0x20, 0x00, 0x01, 0x00, 0x00};
  const Bytes packed = pelotest::Nrv2bCompress(Bytes{9, 9, 9, 9, 9, 9, 9, 9});
  file.insert(file.end(), packed.begin(), packed.end());
  // Keeps alpha as stored. Without the bit, alpha 9 would become 9 / 2 + 1 = 5 and the untouched
  // pixel's 0 would become 1, so both pixel checks below would fail.
  g_ge_features_inOzmo = 0x2;
  Image image(WriteImage(file).c_str());
  ASSERT_TRUE(image.IsAvailable());
  fakes::Surface* s = GetOzmo().Find(image.GetFrame(0)->surface);
  // The 8 bytes cover pixels (0, 0) and (1, 0). Pixel (2, 0) is the first one the stream does not
  // reach, and it must read as zero, not as leftover memory.
  EXPECT_EQ(s->Pixel32(1, 0), 0x09090909u);
  EXPECT_EQ(s->Pixel32(2, 0), 0u);
}

TEST_F(ImageTest, SurfaceFailureLeavesAFrameWithoutSurface) {
  const pelotest::ImageFile f = Filled(2, 2, 32, 2, 5);
  // Lets one surface be created and makes the next one fail, so frame 0 gets its surface and frame
  // 1 does not.
  GetOzmo().failNewSurfAfter = 1;
  DebugCapture capture;
  Image image(WriteImage(pelotest::BuildImageFile(f)).c_str());
  EXPECT_NE(capture.Text().find("Pelo++ ERROR: graphic engine returned error code -1 when allocating resource"),
            std::string::npos);
  // A failed surface does not make the image unavailable. Code that uses a frame must therefore
  // check for a null surface or the id -1, even when IsAvailable returns true.
  EXPECT_TRUE(image.IsAvailable());
  EXPECT_NE(image.GetFrame(0)->surface, nullptr);
  EXPECT_EQ(image.GetFrame(1)->surface, nullptr);
  EXPECT_EQ(image.GetFrame(1)->surfaceId, -1);
}

TEST_F(ImageTest, FromMemoryConvertsEverySourceFormat) {
  const uint32_t palette[16] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666,
                                0x77777777, 0x88888888, 0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC,
                                0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF, 0x01020304};
  struct Case {
    const char* what;
    ColorMode mode;
    Bytes pixels;                  // 3 x 2 pixels, rows padded to 4 bytes
    std::vector<uint32_t> expect;  // row by row
  };
  // Packed pixels are read from the high bits down: 0xA0 starts with bits 1, 0, 1 and picks
  // palette entries 1, 0, 1; 0x12, 0xF0 gives entries 1, 2, 15. The 24-bit bytes are red, green,
  // blue, so 1, 2, 3 becomes 0xFF010203. A pixel equal to the key keeps its colour but gets alpha
  // 0, while 0x00FF01, one step away, stays opaque.
  const Case cases[] = {
      {"1 bit", ColorMode1, {0xA0, 0, 0, 0, 0x60, 0, 0, 0},
       {0x22222222, 0x11111111, 0x22222222, 0x11111111, 0x22222222, 0x22222222}},
      {"4 bits", ColorMode4, {0x12, 0xF0, 0, 0, 0x34, 0x50, 0, 0},
       {0x22222222, 0x33333333, 0x01020304, 0x44444444, 0x55555555, 0x66666666}},
      {"8 bits", ColorMode8, {0, 1, 2, 0, 13, 14, 15, 0},
       {0x11111111, 0x22222222, 0x33333333, 0xEEEEEEEE, 0xFFFFFFFF, 0x01020304}},
      {"24 bits keyed 0x00FF00", ColorMode24, {0x00, 0xFF, 0x00, 1, 2, 3, 0x00, 0xFF, 0x00, 0, 0, 0,
                                                 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x01, 0x00, 0xFF, 0x00, 0, 0, 0},
       {0x0000FF00, 0xFF010203, 0x0000FF00, 0xFFFF0000, 0xFF00FF01, 0x0000FF00}},
  };
  for (const Case& c : cases) {
    GetOzmo().surfaces.clear();
    // The final 0 asks for an image on a surface;
    // BufferModeKeepsPixelsInMemoryAndDrawsOnlyWithSoftwareBlend passes 1 there.
    PELOObjPtr<IImage> image(peloCreateImage(c.mode, 3, 2, c.pixels.data(), palette, 0x00FF00, 0));
    auto* img = static_cast<Image*>(static_cast<IImage*>(image));
    ASSERT_TRUE(img->IsAvailable()) << c.what;
    EXPECT_EQ(image->GetFrameDelay(), 0);
    fakes::Surface* s = GetOzmo().Find(img->GetFrame(0)->surface);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->info.bpp, 32u);
    std::vector<uint32_t> got;
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 3; x++) got.push_back(s->Pixel32(x, y));
    EXPECT_EQ(got, c.expect) << c.what;
  }
}

TEST_F(ImageTest, BufferModeKeepsPixelsInMemoryAndDrawsOnlyWithSoftwareBlend) {
  const uint32_t pixels[4] = {1, 2, 3, 4};
  PELOObjPtr<IImage> image(peloCreateImage(ColorMode32, 2, 2, pixels, nullptr, 0xFFFFFFFF, 1));
  auto* img = static_cast<Image*>(static_cast<IImage*>(image));
  ASSERT_NE(img->GetBuffer(), nullptr);
  EXPECT_EQ(img->GetPitch(), 8u);
  EXPECT_TRUE(GetOzmo().surfaces.empty());
  EXPECT_EQ(std::memcmp(img->GetBuffer(), pixels, sizeof(pixels)), 0);
  // A buffer image has no surface to blit from, so an ordinary blend mode must produce no engine
  // call at all.
  img->PaintToDevice(3, nullptr, 0, 10, 20, 2, 2, 0, 0, BlendModeBlend);
  EXPECT_TRUE(GetOzmo().calls.empty());
  img->PaintToDevice(3, nullptr, 0, 10, 20, 2, 2, 0, 0, BlendModeSoftware);
  EXPECT_EQ(GetOzmo().calls, std::vector<std::string>{"MHEG_draw_bitmap(-1,10,20,8,2,2,0,0)"});
  const unsigned int patch[1] = {0xABCDEF01};
  // One pixel placed at (1, 1) lands at byte 1 * 8 + 1 * 4 = 12 of the buffer, which is the offset
  // read back below. The const_cast is needed because the parameter is a pointer to non-const
  // data.
  img->SetImageData(const_cast<unsigned int*>(patch), 4, 1, 1, 1, 1);
  uint32_t last;
  std::memcpy(&last, img->GetBuffer() + 12, 4);
  EXPECT_EQ(last, 0xABCDEF01u);
}

TEST_F(ImageTest, ClippingIsBoundedByTheImage) {
  const uint32_t pixels[100 * 50] = {};
  PELOObjPtr<IImage> image(peloCreateImage(ColorMode32, 100, 50, pixels, nullptr, 0, 0));
  auto* img = static_cast<Image*>(static_cast<IImage*>(image));
  int l, t, r, b;
  // Each edge is limited separately: -5 rises to 0, and 1000 falls to the width 100 or the height
  // 50. The last two arguments are the right and bottom edges, not a width and height.
  img->SetClipping(-5, -5, 1000, 1000);
  img->GetClipping(&l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({0, 0, 100, 50}));
  img->SetClipping(10, 20, 30, 40);
  img->GetClipping(&l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({10, 20, 30, 40}));
}

TEST_F(ImageTest, DrawingCallsTheGraphicsEngine) {
  const pelotest::ImageFile f = Filled(2, 2, 32, 2, 7);
  Image image(WriteImage(pelotest::BuildImageFile(f)).c_str());
  // The engine chooses the ids, so the expected call texts are put together from the ids of the
  // loaded frames.
  const int id0 = image.GetFrame(0)->surfaceId, id1 = image.GetFrame(1)->surfaceId;
  GetOzmo().calls.clear();
  // Two frames exist, 0 and 1, so this call and the next both name a missing one. Neither may get
  // as far as a Bitblt.
  image.PaintToDevice(5, nullptr, 3, 0, 0, 2, 2, 0, 0, BlendModeBlend);  // no frame 3
  image.PaintToDevice(5, nullptr, 2, 0, 0, 2, 2, 0, 0, 4, 4);
  EXPECT_EQ(GetOzmo().calls, std::vector<std::string>{"Scaling(5,0,0)"});
  GetOzmo().calls.clear();
  image.PaintToDevice(5, nullptr, 1, 10, 11, 20, 21, 1, 0, 2, 2);
  // The order is part of the check. The source size 2 x 2 has to be set before the blit to 20 x
  // 21, and scaling is switched off afterwards so that it does not carry over to a later draw on
  // the same device.
  const std::vector<std::string> scaled = {"ColorKey(5,1,0,0)", "Scaling(5,1,0)", "ScalingSource(5,2,2)",
                                           "Bitblt(5,-1,10,11,20,21," + std::to_string(id1) + ",1,0)",
                                           "Scaling(5,0,0)"};
  EXPECT_EQ(GetOzmo().calls, scaled);
  GetOzmo().calls.clear();
  image.PaintToDevice(5, nullptr, 0, 1, 2, 2, 2, 0, 1, BlendModeCopy);
  // An unscaled draw switches scaling off first, so it does not depend on what was drawn on the
  // device before.
  const std::vector<std::string> plain = {"Scaling(5,0,0)", "ColorKey(5,1,0,0)",
                                          "Bitblt(5,-1,1,2,2,2," + std::to_string(id0) + ",0,1)"};
  EXPECT_EQ(GetOzmo().calls, plain);
  GetOzmo().calls.clear();
  // The reverse of the buffer case: an image on a surface draws nothing in software mode.
  image.PaintToDevice(5, nullptr, 0, 1, 2, 2, 2, 0, 1, BlendModeSoftware);
  EXPECT_TRUE(GetOzmo().calls.empty());
}

TEST_F(ImageTest, ClearComposesTheColourWord) {
  const uint32_t pixels[4] = {};
  PELOObjPtr<IImage> image(peloCreateImage(ColorMode32, 2, 2, pixels, nullptr, 0, 0));
  const int id = static_cast<Image*>(static_cast<IImage*>(image))->GetFrame(0)->surfaceId;
  GetOzmo().calls.clear();
  g_ge_features_inOzmo = 0x10000;
  // Position and size turn into inclusive corners: x 1 with width 3 ends at 3, and y 2 with height
  // 4 ends at 5. The colour's own top byte 0x11 does not reach the engine; it becomes 0xFE with
  // the feature bit set and 0x0F without it.
  image->ImageClear(ColorMode32, 1, 2, 3, 4, 0x11223344, 0xFF);
  g_ge_features_inOzmo = 0;
  image->ImageClear(ColorMode32, 1, 2, 3, 4, 0x11223344, 0xFF);
  // In 8-bit mode the value goes through unchanged, 0x17 being 23, and a 1 x 1 area has both
  // corners at (0, 0).
  image->ImageClear(ColorMode8, 0, 0, 1, 1, 0x17, 0xFF);
  const std::string s = std::to_string(id);
  const std::vector<std::string> expected = {"DrawRect(" + s + ",1,2,3,5," + std::to_string(0xFE223344u) + ")",
                                             "DrawRect(" + s + ",1,2,3,5," + std::to_string(0x0F223344u) + ")",
                                             "DrawRect(" + s + ",0,0,0,0,23)"};
  EXPECT_EQ(GetOzmo().calls, expected);
}

TEST_F(ImageTest, SetImageDataStaysInsideTheImageAndTheData) {
  const uint32_t black[4 * 3] = {};
  PELOObjPtr<IImage> image(peloCreateImage(ColorMode32, 4, 3, black, nullptr, 0, 0));
  auto* img = static_cast<Image*>(static_cast<IImage*>(image));
  fakes::Surface* s = GetOzmo().Find(img->GetFrame(0)->surface);
  // A 3 x 2 patch placed at (2, 2): only its top-left 2 x 1 lies on the image.
  unsigned int patch[6] = {1, 2, 3, 4, 5, 6};
  // The second argument is the length of a source row in bytes. Clipping leaves min(3, 4 - 2) = 2
  // columns and min(2, 3 - 2) = 1 row, and the copy uses rows of 2 * 4 = 8 bytes, not the 12 of
  // the source.
  img->SetImageData(patch, 3 * 4, 2, 2, 3, 2);
  EXPECT_EQ(s->Pixel32(2, 2), 1u);
  EXPECT_EQ(s->Pixel32(3, 2), 2u);
  EXPECT_EQ(s->Pixel32(1, 2), 0u);
  EXPECT_EQ(GetOzmo().calls.back(), "ShmToDevCopy(2,1,32,8," + std::to_string(img->GetFrame(0)->surfaceId) + ",2,2)");
  // Entirely outside, or no data: nothing happens.
  GetOzmo().calls.clear();
  img->SetImageData(patch, 12, 10, 10, 3, 2);
  img->SetImageData(nullptr, 12, 0, 0, 3, 2);
  // Covers columns -3 to -1, so it ends exactly at the left edge without touching it.
  img->SetImageData(patch, 12, -3, 0, 3, 2);
  EXPECT_TRUE(GetOzmo().calls.empty());
  // A patch hanging off the left edge: its right part is copied.
  img->SetImageData(patch, 12, -1, 0, 3, 2);
  EXPECT_EQ(s->Pixel32(0, 0), 2u);
  EXPECT_EQ(s->Pixel32(1, 0), 3u);
  EXPECT_EQ(s->Pixel32(0, 1), 5u);
}

TEST_F(ImageTest, SetImageDataOnAnEightBitFrame) {
  const pelotest::ImageFile f = Filled(5, 2, 8, 1, 0);
  Image image(WriteImage(pelotest::BuildImageFile(f)).c_str());
  fakes::Surface* s = GetOzmo().Find(image.GetFrame(0)->surface);
  // Each pixel takes a whole unsigned int here, although the frame holds one byte per pixel. Only
  // the low byte is stored, so 0x1FF ends up as 0xFF.
  unsigned int data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x1FF};
  image.SetImageData(data, 5, 0, 0, 5, 2);
  // The copy uses rows of 8 bytes for 5 pixels. The checks on the second row below would fail if
  // the padding were not skipped.
  EXPECT_EQ(GetOzmo().calls.back(), "ShmToDevCopySwitched(5,2,8,8," + std::to_string(image.GetFrame(0)->surfaceId) + ",0,0)");
  EXPECT_EQ(s->Pixel8(4, 0), 5);
  EXPECT_EQ(s->Pixel8(0, 1), 6);
  EXPECT_EQ(s->Pixel8(4, 1), 0xFF);
}

}  // namespace
