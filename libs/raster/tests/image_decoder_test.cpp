// The image decoder interface: format choice, ids, scale choice, the decode buffer, the display
// rectangle, the registry, the reader record and the routing to the JPEG image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "MessageCapture.h"
#include "raster/format_decoders.h"
#include "raster/image_decoder.h"
#include "raster/image_scale.h"
#include "raster_testing.h"
#include "tvtest/tvtest.h"

namespace {

// A folder that does not exist: names in it choose a format and then fail to open.
std::string MissingDir() { return tvtest::Root() + "/missing/"; }

// A 24-bit BMP that states its size; the pixel data is left out (the open only reads headers).
// A black 24-bit picture: the header, then rows of zeros left to a sparse file.
std::string BlankBmp(const std::string& name, int width, int height) {
  rt::BmpDescription desc;
  desc.width = width;
  desc.height = height;
  desc.bits = 24;
  const std::vector<uint8_t> header = rt::BmpFile(desc);
  const std::string path = rt::WriteTestFile(name, header);
  // BMP rows are padded to whole 32-bit words: a width of 159 gives (3816 + 31) / 32 * 4 = 480
  // bytes for 477 bytes of samples. The 64-bit product keeps large sizes from overflowing an int.
  const off_t rows = off_t((24 * int64_t(width) + 31) / 32 * 4) * height;
  // Growing the file with truncate leaves a hole that reads as zeros, so a 4000 x 3000 picture
  // does not have 36 MB written out. EXPECT is used because an ASSERT cannot return from a
  // function with a result.
  EXPECT_EQ(truncate(path.c_str(), off_t(header.size()) + rows), 0);
  return path;
}

// The picture is 3 x 2, so 18 samples, and deliberately not square: the rotated-size test needs
// width and height to differ to see them swapped.
std::string SmallPng(const std::string& name) {
  rt::PngSpec desc;
  desc.width = 3;
  desc.height = 2;
  desc.colorType = 2;
  desc.samples.assign(3 * 2 * 3, 0x40);
  return rt::WriteTestFile(name, rt::PngFile(desc));
}

int Open(const std::string& path, int reqWidth = 0, int reqHeight = 0, int* format = nullptr) {
  return rt::OpenPicture(path, reqWidth, reqHeight, 0, 0, format);
}

// Open images, the meminfo path and the decode buffer are all process-wide and outlive a test.
// They are reset after each one, since the tests count on ids starting at 0 and on no buffer left
// from before.
class ImageDecoder : public testing::Test {
 protected:
  void TearDown() override {
    Corv_ImageDec_CloseAll();
    rt::UseHostMeminfo();
    Corv_ImageReleaseBuf();
  }
};

// How free memory is read from a meminfo file: the MemFree, Buffers and Cached lines (SwapCached
// too) among the first 8 lines, every digit of such a line run together; a line of more than 199
// characters is read as pieces of 199, each counting as a line; nothing after a NUL in a piece.
TEST_F(ImageDecoder, FreeMemoryReadFromMeminfo) {
  const std::string long_line = "Padding: " + std::string(400, 'x') + "\n";  // three pieces
  struct Case {
    const char* name;
    std::string text;
    unsigned long kb;
  } cases[] = {
      {"the usual lines", "MemTotal: 9 kB\nMemFree: 100 kB\nMemAvailable: 7 kB\nBuffers: 20 kB\nCached: 3 kB\n", 123},
      {"digits run together", "MemFree: 1 2 kB (3)\nSwapCached: 4 kB\n", 123 + 4},
      {"only the first 8 lines", "a\nb\nc\nd\ne\nf\ng\nMemFree: 5 kB\nCached: 6 kB\n", 5},
      {"no newline at the end", "MemFree: 42", 42},
      {"a long line is read in pieces", long_line + "x\nx\nx\nx\nMemFree: 8 kB\nCached: 9 kB\n", 8},
      {"a piece ends at 199 characters", "MemFree: " + std::string(186, ' ') + "1234567\nCached: 5\n", 1234 + 5},
      {"a NUL ends a piece", std::string("MemFree: 7\0 99 kB\nBuffers: 1\n", 29), 7 + 1},
      {"empty", "", 0},
  };
  const std::string path = tvtest::Root() + "/meminfo-case";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tvtest::WriteFile(path, c.text);
    set_meminfo_file(path.c_str());
    EXPECT_EQ(get_free_memory(), c.kb);
  }
  // A file that cannot be opened gives 0, the same answer as an empty one, so a caller sees no
  // free memory rather than an error.
  set_meminfo_file((tvtest::Root() + "/no-such-meminfo").c_str());
  EXPECT_EQ(get_free_memory(), 0ul);
}

// Free memory is the host's: with the run root set (as the main job always runs) and nothing under
// it, BMP, GIF and interlaced PNG pictures, whose decoders check free memory, open and draw.
TEST_F(ImageDecoder, FreeMemoryIsTheHostsWithTheRunRootSet) {
  ASSERT_NE(std::getenv("TV_ROOT"), nullptr);
  // The figure is in kB, so this asks for more than 4 MB. A lookup under the run root would find
  // no file, give 0 and fail here.
  EXPECT_GT(get_free_memory(), 4ul * 1024);
  // 64 KB is ample: a 4 x 2 picture at three bytes a pixel needs 24 bytes.
  std::vector<uint8_t> cache(1 << 16);
  Corv_ImageAlocBuf(cache.data(), unsigned(cache.size()));

  rt::BmpDescription bmp;
  bmp.width = 4;
  bmp.height = 2;
  bmp.pixels = rt::PackBmpRows(24, 4, {{0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}, {1, 2, 3, 4}});
  rt::PngSpec png;
  png.width = 4;
  png.height = 2;
  png.interlace = true;
  png.samples.assign(4 * 2 * 3, 0x80);
  rt::GifSpec gif;
  gif.width = 4;
  gif.height = 2;
  gif.palette = {0, 0, 0, 255, 255, 255};
  gif.frames.push_back({0, 0, 4, 2, false, {}, {0, 1, 0, 1, 1, 0, 1, 0}, -1, 0, -1});
  const std::pair<const char*, std::vector<uint8_t>> pictures[] = {
      {"host.bmp", rt::BmpFile(bmp)}, {"host.png", rt::PngFile(png)}, {"host.gif", rt::GifFile(gif)}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.first);
    utiltest::MessageCapture log;
    const int id = Open(rt::WriteTestFile(p.first, p.second), 4, 2);
    // The id is 0 in every round because the image is closed at the end of the previous one.
    ASSERT_EQ(id, 0);
    rt::DrawRecorder rec;
    ASSERT_EQ(Corv_ImageDec_SetDispAttr(id, 0, 0, 0, 4, 2), 0);
    // The draw function has to be registered after the open, because an open clears the one
    // registered for its format.
    ASSERT_EQ(Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw), 0);
    // The result is not looked at; what counts is that both rows reach the recorder and that no
    // allocation failure is logged.
    Corv_ImageDec_ShowImage(id);
    EXPECT_EQ(rec.Rows().size(), 2u);
    EXPECT_FALSE(log.Contains("MemoryAllocationFailed"));
    EXPECT_EQ(Corv_ImageDec_DeInit(id), 0);
  }
}

// The format is chosen from the name before the file is opened, so it is reported even though each
// of these opens fails. Case does not matter, an unknown or absent extension falls back to 0
// (JPEG), and a dot in a folder name does not count.
TEST_F(ImageDecoder, FormatFollowsTheExtension) {
  struct Case {
    const char* name;
    int format;
  } cases[] = {{"a.JPG", 0}, {"b.jpeg", 0}, {"c.tga", 0}, {"noext", 0}, {"d.PNG", 2},
               {"e.gif", 3}, {"f.TIFF", 4}, {"g.tif", 4}, {"h.Bmp", 1}, {"dir.png/x", 0}};
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    // No format has the number -1, so a value left unwritten by the open would show up in the
    // comparison.
    int format = -1;
    Open(MissingDir() + c.name, 1, 1, &format);
    EXPECT_EQ(format, c.format) << c.name;
    EXPECT_EQ(Corv_ImageDec_GetCurFmt(), c.format) << c.name;
  }
  // A URL keeps the format set beforehand.
  Corv_ImageDec_SetCurFmt(3);
  // The name ends in .png, which would give 2 for a local file; 3 shows that the extension of a
  // URL is ignored. The upper-case scheme is recognised too.
  int format = -1;
  Open("HTTP://example.invalid/picture.png", 1, 1, &format);
  EXPECT_EQ(format, 3);
  testing::internal::GetCapturedStdout();
}

TEST_F(ImageDecoder, RequestChecksAndWriteBack) {
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_ImageDec_Init(nullptr), -1);
  EXPECT_TRUE(log.Contains("parameters error (NULL)."));
  ImageDecOpenParam param{};
  EXPECT_EQ(Corv_ImageDec_Init(&param), -1);
  EXPECT_TRUE(log.Contains("parameters error (invalid filename)."));
  const std::string png = SmallPng("small.png");
  param.fileName = png.c_str();
  EXPECT_EQ(Corv_ImageDec_Init(&param), 0);
  // A request of 0 x 0 is raised to 1 x 1, and the size and the chosen format are written back
  // into the caller's own record.
  EXPECT_EQ(param.reqWidth, 1);
  EXPECT_EQ(param.reqHeight, 1);
  EXPECT_EQ(param.format, 2);
  EXPECT_EQ(Corv_ImageDec_DeInit(0), 0);
  // A file the decoder cannot open leaves no image behind.
  const std::string missing = MissingDir() + "none.png";
  param.fileName = missing.c_str();
  EXPECT_EQ(Corv_ImageDec_Init(&param), -1);
  EXPECT_TRUE(log.Contains("Unable to init image"));
  // Id 0 was closed above, so a record found here could only come from the failed open.
  EXPECT_EQ(getImageInfo(0), nullptr);
}

// A closed id is handed out again before a higher one: after 0 is closed the next open takes 0,
// and just then do 2 and 3 follow.
TEST_F(ImageDecoder, IdsAreTheLowestFree) {
  const std::string png = SmallPng("small.png");
  EXPECT_EQ(Open(png), 0);
  EXPECT_EQ(Open(png), 1);
  EXPECT_EQ(Corv_ImageDec_DeInit(0), 0);
  EXPECT_EQ(Open(png), 0);
  EXPECT_EQ(Open(png), 2);
  EXPECT_EQ(Open(png), 3);
  EXPECT_EQ(Corv_ImageDec_DeInit(2), 0);
  EXPECT_EQ(Open(png), 2);  // with 0, 1 and 3 open
  for (int id = 0; id < 4; id++) EXPECT_EQ(Corv_ImageDec_DeInit(id), 0);
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_ImageDec_DeInit(0), -1);
  EXPECT_TRUE(log.Contains("DeInit failure : imgdecID (0)"));
  EXPECT_EQ(Corv_ImageDec_ShowImage(7), -1);
  EXPECT_TRUE(log.Contains("Cannot decode 7 "));
}

TEST_F(ImageDecoder, CloseAllEndsEveryOpenImage) {
  const std::string png = SmallPng("small.png");
  const std::string bmp = rt::WriteTestFile("small.bmp", rt::BmpFile([] {
    rt::BmpDescription picture;
    picture.width = 2;
    picture.height = 1;
    picture.pixels = rt::PackBmpRows(24, 2, {{0xFF0000, 0x00FF00}});
    return picture;
  }()));
  EXPECT_EQ(Open(png), 0);
  EXPECT_EQ(Open(bmp), 1);
  EXPECT_EQ(Open(png), 2);
  Corv_ImageDec_CloseAll();
  for (int id = 0; id < 3; id++) EXPECT_EQ(getImageInfo(id), nullptr) << id;
  // Getting 0 again shows that the ids were given back as well as the records emptied.
  EXPECT_EQ(Open(png), 0);
  Corv_ImageDec_CloseAll();
  Corv_ImageDec_CloseAll();  // nothing open: nothing to do
  EXPECT_EQ(getImageInfo(0), nullptr);
}

TEST_F(ImageDecoder, ScaleChoiceByAreaAndBuffer) {
  const std::string big = BlankBmp("big.bmp", 4000, 3000);
  const std::string odd = BlankBmp("odd.bmp", 159, 159);
  const std::string wide = BlankBmp("wide.bmp", 1000, 600);
  // The choice rests on the picture's area over the requested area: 4000 x 3000 over 1000 x 750 is
  // 16, hence 1/4, as it is for 1000 x 600 over 250 x 150. The cache takes three bytes a pixel, so
  // 1/4 of the big picture needs 2250000 bytes and 1/8 needs 562500; one byte less rules the size
  // out. The 159 x 159 picture is halved and rounded down to 79.
  struct Case {
    const std::string* path;
    int reqWidth, reqHeight;
    unsigned buffer;
    int width, height;  // cached size, 0 x 0 when the open fails
  } cases[] = {
      {&big, 1000, 750, 3 * 1000 * 750, 1000, 750},  // r = 16: 1/4 fits
      {&big, 1000, 750, 3 * 1000 * 750 - 1, 500, 375},  // else 1/8
      {&big, 1000, 750, 3 * 500 * 375 - 1, 0, 0},        // 1/8 does not fit either
      {&odd, 100, 100, 3 * 79 * 79, 79, 79},  // 1.59 x 1.59 in single precision lies above 2.5281
      {&odd, 159, 159, 3 * 159 * 159, 159, 159},
      {&wide, 250, 150, 3 * 250 * 150, 250, 150},
  };
  for (const Case& c : cases) {
    // The image keeps a pointer to this memory and does not copy it, so the buffer must outlive
    // the image: each round closes its image before the vector is freed.
    std::vector<uint8_t> buffer(c.buffer);
    Corv_ImageAlocBuf(buffer.data(), c.buffer);
    utiltest::MessageCapture log;
    testing::internal::CaptureStdout();
    const int id = Open(*c.path, c.reqWidth, c.reqHeight);
    testing::internal::GetCapturedStdout();
    if (c.width == 0) {
      EXPECT_EQ(id, -1);
      // The message names the need of the smallest size tried, 3 * 500 * 375 bytes.
      EXPECT_TRUE(log.Contains("The image need (562500) bytes buffer"));
      EXPECT_TRUE(log.Contains("You have to enlarge your cache buffer size."));
      continue;
    }
    ASSERT_EQ(id, 0) << *c.path << " " << c.buffer;
    int w = 0, h = 0, x = -1, y = -1;
    EXPECT_EQ(Corv_ImageDec_GetImageSize(id, &w, &h, 0), 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(Corv_ImageDec_GetImageDisSize(id, &x, &y, &w, &h), 0);  // display size defaults to it
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(getImageInfo(id)->pImageCache, buffer.data());
    // With a last argument of 1 the size comes from the picture's own record, whereas 0 above gave
    // the scaled, cached size.
    EXPECT_EQ(Corv_ImageDec_GetImageSize(id, &w, &h, 1), 0);
    EXPECT_EQ(getImageInfo(id)->width, w);
    Corv_ImageDec_DeInit(id);
  }
  // Without a decode buffer every picture is decoded at 1/8 and has no cache.
  Corv_ImageReleaseBuf();
  testing::internal::CaptureStdout();
  // The request is for full size, which would normally mean no reduction, so the scale of -7,
  // which stands for 1/8, can only come from the missing buffer.
  const int id = Open(big, 4000, 3000);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(id, 0);
  EXPECT_EQ(getImageInfo(id)->scale, -7);
  EXPECT_EQ(getImageInfo(id)->pImageCache, nullptr);
}

// The file holds just four bytes, too few for a picture, yet the open succeeds: a TIFF is accepted
// by its extension, and the failure comes when something has to be decoded.
TEST_F(ImageDecoder, TiffOpensButHasNoDecoder) {
  const std::string tiff = rt::WriteTestFile("scan.TIFF", {'I', 'I', 42, 0});
  int format = -1;
  const int id = Open(tiff, 10, 10, &format);
  EXPECT_EQ(format, 4);
  ASSERT_EQ(id, 0);
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_ImageDec_ShowImage(id), -1);
  EXPECT_TRUE(log.Contains("Cannot decode 4 - " + tiff + " (no decoder func)"));
  int w, h;
  EXPECT_EQ(Corv_ImageDec_GetThumbnailSize(id, &w, &h), -1);
  EXPECT_TRUE(log.Contains("NOT IMPLEMENTED FOR IMAGE FORMAT 4!"));
}

TEST_F(ImageDecoder, DisplayRectangleAndRotatedSize) {
  const std::string png = SmallPng("small.png");
  const int id = Open(png);
  ASSERT_EQ(id, 0);
  utiltest::MessageCapture log;
  // Negative values are raised to 0 here, so (-5, 7, -1, 9) is stored as (0, 7, 0, 9).
  // SetImageDisSize below is stricter and refuses a width of 0.
  EXPECT_EQ(Corv_ImageDec_SetDispAttr(id, 2, -5, 7, -1, 9), 0);
  int x, y, w, h;
  EXPECT_EQ(Corv_ImageDec_GetImageDisSize(id, &x, &y, &w, &h), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 7);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(getImageInfo(id)->dispAttr, 2);
  EXPECT_EQ(Corv_ImageDec_SetImageDisSize(id, 0, 0, 0, 5), -1);
  EXPECT_TRUE(log.Contains("Parameter is wrong !"));
  EXPECT_EQ(Corv_ImageDec_SetImageDisSize(id, 1, 2, 30, 40), 0);
  EXPECT_EQ(Corv_ImageDec_GetImageDisSize(id, &x, &y, nullptr, &h), -1);
  EXPECT_TRUE(log.Contains("pointer NULL !"));
  // Rotation 1 swaps the sides, turning 3 x 2 into 2 x 3, while rotation 2 keeps the width of 640.
  EXPECT_EQ(Corv_ImageDec_GetRotatedDimension(id, 0, 0, &w, &h, 1), 0);  // 0 x 0: the picture
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(Corv_ImageDec_GetRotatedDimension(id, 640, 480, &w, &h, 2), 0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(Corv_ImageDec_SetDispAttr(9, 0, 0, 0, 1, 1), -1);
  EXPECT_TRUE(log.Contains("Set Display Attributes failure"));
}

// The function is stored per format, not per image: it is registered through an id but found under
// format 2. A second PNG open therefore also clears it for the first image, and callers must
// register again after each open.
TEST_F(ImageDecoder, DrawRowFunctionRegistryIsClearedByAnOpen) {
  const std::string png = SmallPng("small.png");
  const int id = Open(png);
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_ImageDec_RegGfxDrawLineFunc(id, nullptr), -1);
  EXPECT_TRUE(log.Contains("graphic draw line function pointer is null!"));
  EXPECT_EQ(Corv_ImageDec_RegGfxDrawLineFunc(5, rt::DrawRecorder::Draw), -1);
  EXPECT_TRUE(log.Contains("RegRowCb failure"));
  EXPECT_EQ(Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw), 0);
  EXPECT_EQ(getDecoderInfo(2)->gfxShowRow, rt::DrawRecorder::Draw);
  Open(png);
  EXPECT_EQ(getDecoderInfo(2)->gfxShowRow, nullptr);
  EXPECT_EQ(getDecoderInfo(5), nullptr);
  EXPECT_TRUE(log.Contains("invalid imgFmt (5)"));
  EXPECT_STREQ(getDecoderInfo(3)->name, "gif");
  // Format 0 has an entry without a name, unlike GIF; JPEG images are handled by a path of their
  // own.
  EXPECT_EQ(getDecoderInfo(0)->name, nullptr);
}

TEST_F(ImageDecoder, AJpegOpenCapturesTheOperations) {
  const std::string png = SmallPng("small.png");
  ASSERT_EQ(Open(png), 0);
  std::vector<uint8_t> rgb(8 * 8 * 3, 0x80);
  const std::string jpeg = rt::WriteTestFile("photo.jpg", rt::JpegFile(8, 8, rgb, false));
  testing::internal::CaptureStdout();
  // The JPEG image has the fixed id 1, which is not a count of open images: it gets 1 even when
  // nothing else is open.
  EXPECT_EQ(Open(jpeg), 1);
  EXPECT_EQ(Corv_ImageDec_GetCurFmt(), 0);
  EXPECT_EQ(Corv_ImageDec_ShowImage(0), -1);  // the JPEG path knows only id 1
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Image Decoder is NULL or not initialized!"), std::string::npos);
  EXPECT_NE(getImageInfo(0), nullptr);  // the PNG is still open, out of reach
  Corv_ImageDec_DeInit(1);
}

TEST(Colormap, GreyRampAndLayouts) {
  Image image{};
  image.colorLayout = 2;
  image.fileName = "x";
  // Entry i has the grey level i * 255 / (n - 1), so with four entries entry 1 is 85, or 0x55. A
  // count of 300 is cut to 256, where each level equals its index.
  ASSERT_EQ(InitImageColormap(&image, 4), 0);
  EXPECT_EQ(image.colors, 4);
  EXPECT_EQ(image.storageClass, 2);
  EXPECT_EQ(image.colormap[0], 0xFF000000u);
  EXPECT_EQ(image.colormap[1], 0xFF555555u);
  EXPECT_EQ(image.colormap[3], 0xFFFFFFFFu);
  ASSERT_EQ(InitImageColormap(&image, 1), 0);  // one entry: divisor 1
  EXPECT_EQ(image.colormap[0], 0xFF000000u);
  ASSERT_EQ(InitImageColormap(&image, 300), 0);
  EXPECT_EQ(image.colors, 256);
  EXPECT_EQ(image.colormap[128], 0xFF808080u);
  image.colorLayout = 1;
  ASSERT_EQ(InitImageColormap(&image, 2), 0);
  EXPECT_EQ(image.colormap[1], 0xFFFFFFFFu);
  // Layout 1 keeps alpha in the low byte and layout 2 in the high byte. Black tells them apart;
  // opaque white is all ones in both.
  EXPECT_EQ(image.colormap[0], 0x000000FFu);
  std::free(image.colormap);
  testing::internal::CaptureStdout();
  // A null image is reported on standard output and answered with -1; the process is not aborted.
  EXPECT_EQ(InitImageColormap(nullptr, 2), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("image != (Image *) ((void *)0) failed"), std::string::npos);
}

TEST(Reader, SetReaderCopiesEntriesInGroups) {
  // The reader record is global, so it is saved here and put back at the end. The checks between
  // are EXPECTs, which carry on after a failure, so the restore is still reached.
  const ImageReader saved = gimage_reader;
  ImageReader update{};
  update.Open = [](const char*, const char*) -> void* { return nullptr; };
  update.Rewind = [](void*) {};  // with a null seek: both replace the old pair
  Corv_ImageDec_SetReader(&update);
  EXPECT_EQ(gimage_reader.Open, update.Open);
  EXPECT_EQ(gimage_reader.Rewind, update.Rewind);
  EXPECT_EQ(gimage_reader.Seek, nullptr);
  EXPECT_EQ(gimage_reader.Read, saved.Read);   // null entries keep the old ones
  EXPECT_EQ(gimage_reader.Getc, saved.Getc);
  EXPECT_EQ(gimage_reader.Tell, saved.Tell);   // goes with the eighth entry only
  // A null record is ignored and leaves the functions set before in place.
  Corv_ImageDec_SetReader(nullptr);
  EXPECT_EQ(gimage_reader.Open, update.Open);
  gimage_reader = saved;
}

TEST(SmallHelpers, CountedArraysAndSettings) {
  EXPECT_EQ(AllocCountedArray(0, 4), nullptr);
  // 0x40000000 * 8 is 2^33, which would wrap to 0 in 32 bits and pass for a tiny request.
  EXPECT_EQ(AllocCountedArray(0x40000000u, 8), nullptr);  // past 32 bits
  void* p = AllocCountedArray(3, 5);
  EXPECT_NE(p, nullptr);
  FreeIfSet(p);
  FreeIfSet(nullptr);
  ImageReader copy{};
  CopyReaderRecord(&copy, &gimage_reader);
  EXPECT_EQ(copy.Read, gimage_reader.Read);
  EXPECT_EQ(Corv_ImageDec_CancelStatus(), 0);
  // The cancel flag stays set until it is cleared explicitly; reading it does not reset it.
  Corv_ImageDec_Cancel();
  EXPECT_EQ(Corv_ImageDec_CancelStatus(), 1);
  Corv_ImageDec_ClearCancel();
  EXPECT_EQ(Corv_ImageDec_CancelStatus(), 0);
  // The default of 2 holds only until the mode is first set, so it has to be read before the call
  // below.
  EXPECT_EQ(ImageSlideDisplayMode(), 2);
  Corv_ImageDec_SlideDispMode(1);
  EXPECT_EQ(ImageSlideDisplayMode(), 1);
}

}  // namespace
