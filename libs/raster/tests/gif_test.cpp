// The GIF decoder and animation player: frames against gif2rgb (giflib's own program), the canvas
// with transparency and the four disposal methods, frame times and the slide-show modes, and bad
// files.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TV_ASAN 1
#endif
#ifdef TV_ASAN
// The address sanitizer's count of the bytes its allocator has handed out (its allocator interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

#include "MessageCapture.h"
#include "raster/image_decoder.h"
#include "raster_testing.h"
#include "tvtest/tvtest.h"

namespace {

// Palette: 0 black, 1 red, 2 green, 3 blue (and 4 more for the bigger pictures).
const std::vector<uint8_t> kPalette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                       255, 255, 0, 0, 255, 255, 255, 0, 255, 90, 90, 90};

constexpr uint32_t kRed = 0xFF0000FEu, kGreen = 0x00FF00FEu, kBlue = 0x0000FFFEu, kBlack = 0x000000FEu,
                   kWhite = 0xFFFFFFFEu;

rt::GifFrame Frame(int left, int top, int width, int height, std::vector<uint8_t> pixels, int delay = 10,
                   int disposal = 1, int transparent = -1) {
  rt::GifFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.pixels = std::move(pixels);
  f.delay = delay;
  f.disposal = disposal;
  f.transparent = transparent;
  return f;
}

class Gif : public testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock_);
    buffer_.assign(3 * 64 * 64, 0);
    Corv_ImageAlocBuf(buffer_.data(), unsigned(buffer_.size()));
  }
  void TearDown() override {
    rt::UseHostMeminfo();
    plat::SetClock(nullptr);
    Corv_ImageReleaseBuf();
    Corv_ImageDec_SlideDispMode(2);
  }
  int Open(const std::string& path, uint32_t background = 0xFFFFFF) {
    return rt::OpenPicture(path, 16, 16, 0, background);
  }
  // Plays the picture; returns every drawn frame (rows of format-0 words).
  std::vector<std::vector<std::vector<uint32_t>>> Play(int id) {
    rt::DrawRecorder rec;
    Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw);
    testing::internal::CaptureStdout();
    Corv_ImageDec_ShowImage(id);
    printed_ = testing::internal::GetCapturedStdout();
    std::vector<std::vector<std::vector<uint32_t>>> frames;
    for (const rt::DrawCall& call : rec.calls()) {
      if (call.first) frames.emplace_back();
      for (int k = int(frames.back().size()); k < call.count; k++) frames.back().push_back(call.words);
    }
    return frames;
  }

  rt::InstantClock clock_;
  std::vector<uint8_t> buffer_;
  std::string printed_;
};

TEST_F(Gif, SingleFramesAgreeWithGif2rgb) {
  if (!rt::HaveTool("gif2rgb")) GTEST_SKIP() << "giflib-tools not installed";
  std::vector<uint8_t> full(13 * 9), part(6 * 4);
  for (size_t i = 0; i < full.size(); i++) full[i] = uint8_t((i * 7 + i / 13) % 8);
  for (size_t i = 0; i < part.size(); i++) part[i] = uint8_t(i % 3);
  struct Case {
    const char* name;
    rt::GifFrame frame;
  } cases[] = {
      {"full screen", Frame(0, 0, 13, 9, full, -1)},
      {"interlaced", Frame(0, 0, 13, 9, full, -1)},
      {"part of the screen, local colours", Frame(3, 2, 6, 4, part, -1)},
  };
  cases[1].frame.interlace = true;
  cases[2].frame.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt::GifSpec desc;
    desc.width = 13;
    desc.height = 9;
    desc.background = 3;
    desc.palette = kPalette;
    desc.frames = {c.frame};
    const std::string path = rt::WriteTestFile("pic.gif", rt::GifFile(desc));
    const std::string rgb_path = tvtest::Root() + "/pic.rgb";
    int status = 0;
    rt::RunCommand("gif2rgb -1 -o '" + rgb_path + "' '" + path + "'", &status);
    ASSERT_EQ(status, 0);
    const std::vector<uint8_t> ref = tvtest::ReadFile(rgb_path);
    ASSERT_EQ(ref.size(), 13u * 9u * 3u);
    // The canvas starts in the request's colour; gif2rgb paints the screen with the background
    // entry of the frame's colours. Both are made the same here (blue << 16 | green << 8 | red).
    const std::vector<uint8_t>& colours = c.frame.palette.empty() ? kPalette : c.frame.palette;
    const uint8_t* bg = colours.data() + 3 * desc.background;
    const int id = Open(path, uint32_t(bg[2]) << 16 | uint32_t(bg[1]) << 8 | bg[0]);
    ASSERT_EQ(id, 0);
    EXPECT_EQ(getImageInfo(id)->width, 13);
    EXPECT_EQ(getImageInfo(id)->depth, 8);
    const auto frames = Play(id);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].size(), 9u);
    for (int y = 0; y < 9; y++) {
      for (int x = 0; x < 13; x++) {
        uint8_t got[3];
        rt::WordRgb(frames[0][y][x], got);
        ASSERT_EQ(0, std::memcmp(got, ref.data() + 3 * (y * 13 + x), 3)) << x << "," << y;
      }
    }
    EXPECT_TRUE(clock_.sleeps_ms.empty()) << clock_.sleeps_ms[0];  // no delay: drawn once, no wait
    Corv_ImageDec_DeInit(id);
  }
}

TEST_F(Gif, TransparencyAndDisposalMethods) {
  rt::GifSpec desc;
  desc.width = 4;
  desc.height = 2;
  desc.background = 2;  // green
  desc.palette = kPalette;
  desc.frames = {
      Frame(0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}),  // all red, kept
      Frame(1, 0, 2, 1, {3, 0}, 10, 2, 0),           // blue and a transparent pixel; then cleared
      Frame(0, 1, 1, 1, {3}, 10, 3),                 // blue; then restored to before
      Frame(3, 1, 1, 1, {0}, 10, 2),                 // black; cleared without transparency
      Frame(0, 0, 1, 1, {1}, 10, 1),
  };
  const int id = Open(rt::WriteTestFile("anim.gif", rt::GifFile(desc)), 0xFFFFFF);
  ASSERT_EQ(id, 0);
  const auto frames = Play(id);
  const std::vector<std::vector<std::vector<uint32_t>>> want = {
      {{kRed, kRed, kRed, kRed}, {kRed, kRed, kRed, kRed}},
      {{kRed, kBlue, kRed, kRed}, {kRed, kRed, kRed, kRed}},
      // the transparent frame's area was filled with the request's colour (white)
      {{kRed, kWhite, kWhite, kRed}, {kBlue, kRed, kRed, kRed}},
      // restored: the blue pixel is gone
      {{kRed, kWhite, kWhite, kRed}, {kRed, kRed, kRed, kBlack}},
      // cleared with the GIF's background colour (green)
      {{kRed, kWhite, kWhite, kRed}, {kRed, kRed, kRed, kGreen}},
  };
  ASSERT_EQ(frames.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(frames[i], want[i]) << "frame " << i;
  // The cache holds the last frame drawn (blue, green, red bytes).
  EXPECT_EQ(buffer_[3 * 7 + 1], 0xFF);
  Corv_ImageDec_DeInit(id);
}

TEST_F(Gif, FramesKeptOnSeveralRowsAreWhatARestoredFrameReturnsTo) {
  // Kept frames on rows 0 and 2 of a screen whose base starts red, then a frame over everything
  // disposed of to what was before it: the next frame must find both kept frames under it.
  rt::GifSpec desc;
  desc.width = 3;
  desc.height = 3;
  desc.palette = kPalette;
  desc.frames = {
      Frame(0, 0, 3, 3, std::vector<uint8_t>(9, 1)),  // red, kept
      Frame(0, 0, 3, 1, {3, 3, 3}),                   // blue row 0, kept
      Frame(0, 2, 3, 1, {2, 2, 2}),                   // green row 2, kept
      Frame(0, 0, 3, 3, std::vector<uint8_t>(9, 0), 10, 3),  // black everywhere, then restored
      Frame(1, 1, 1, 1, {0}),                                 // one black pixel
  };
  const int id = Open(rt::WriteTestFile("rows.gif", rt::GifFile(desc)));
  ASSERT_EQ(id, 0);
  const auto frames = Play(id);
  ASSERT_EQ(frames.size(), 5u);
  const std::vector<std::vector<uint32_t>> last = {
      {kBlue, kBlue, kBlue}, {kRed, kBlack, kRed}, {kGreen, kGreen, kGreen}};
  EXPECT_EQ(frames[4], last);
  Corv_ImageDec_DeInit(id);
}

TEST_F(Gif, FrameTimes) {
  rt::GifSpec desc;
  desc.width = 2;
  desc.height = 1;
  desc.palette = kPalette;
  desc.frames = {Frame(0, 0, 2, 1, {1, 2}, 20), Frame(0, 0, 2, 1, {2, 3}, 0), Frame(0, 0, 2, 1, {3, 1}, 3),
                 Frame(0, 0, 2, 1, {0, 0}, 20)};
  const int id = Open(rt::WriteTestFile("times.gif", rt::GifFile(desc)));
  EXPECT_EQ(Play(id).size(), 4u);
  // 200 ms, 100 ms for a frame without a delay, at least 50 ms for 30 ms.
  EXPECT_EQ(clock_.sleeps_ms, (std::vector<uint64_t>{200, 100, 50, 200}));
  Corv_ImageDec_DeInit(id);
}

TEST_F(Gif, SlideShowModes) {
  struct Case {
    int mode, loops;
    size_t draws;
    const char* line;
  } cases[] = {
      {1, 0, 1, " MODE 1: decode 1 frame, then return!"},
      {2, -1, 3, " MODE 2: decode all frames, loop only definite times!"},  // no loop count: once
      {2, 1, 3, " MODE 2"},
      {2, 2, 6, " MODE 2"},
      {2, 5, 9, " MODE 2"},
      {2, 0, 9, " MODE 2"},  // endless: three passes
      {0, 0, 7, " MODE 0: decode all frames, gif loop infinitely until canceled by app!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " loops " + std::to_string(c.loops));
    rt::GifSpec desc;
    desc.width = 2;
    desc.height = 1;
    desc.palette = kPalette;
    desc.loops = c.loops;
    desc.frames = {Frame(0, 0, 2, 1, {1, 1}), Frame(0, 0, 2, 1, {2, 2}), Frame(0, 0, 2, 1, {3, 3})};
    const int id = Open(rt::WriteTestFile("loop.gif", rt::GifFile(desc)));
    ASSERT_EQ(id, 0);
    Corv_ImageDec_SlideDispMode(c.mode);
    rt::DrawRecorder rec;
    if (c.mode == 0) {
      // The UI thread's cancel, here after the seventh frame.
      rec.on_draw = [](const rt::DrawCall&) {
        static int n = 0;
        if (++n == 7) Corv_ImageDec_Cancel();
      };
    }
    Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw);
    testing::internal::CaptureStdout();
    Corv_ImageDec_ShowImage(id);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(size_t(rec.Pictures()), c.draws);
    EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
    EXPECT_EQ(Corv_ImageDec_CancelStatus(), 0);
    Corv_ImageDec_DeInit(id);
  }
}

TEST_F(Gif, DamagedAndHostileFiles) {
  utiltest::MessageCapture log;
  // A screen with no image.
  rt::GifSpec empty;
  empty.width = 4;
  empty.height = 4;
  empty.palette = kPalette;
  const std::string none = rt::WriteTestFile("none.gif", rt::GifFile(empty));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Open(none), -1);
  EXPECT_TRUE(log.Contains("cannot calculate frames of gif file " + none));
  EXPECT_EQ(Open(rt::WriteTestFile("text.gif", {'h', 'e', 'l', 'l', 'o'})), -1);

  // Three frames, the last one cut: the frames counted stand and the first two play.
  rt::GifSpec three;
  three.width = 8;
  three.height = 8;
  three.palette = kPalette;
  std::vector<uint8_t> noise(64);
  for (size_t i = 0; i < noise.size(); i++) noise[i] = uint8_t((i * 5 + i / 3) % 8);
  three.frames = {Frame(0, 0, 8, 8, noise), Frame(0, 0, 8, 8, noise), Frame(0, 0, 8, 8, noise)};
  std::vector<uint8_t> bytes = rt::GifFile(three);
  bytes.resize(bytes.size() - 12);
  int id = Open(rt::WriteTestFile("cut.gif", bytes));
  ASSERT_EQ(id, 0);
  EXPECT_EQ(Play(id).size(), 2u);
  Corv_ImageDec_DeInit(id);

  // A logical screen too large for memory.
  rt::GifSpec huge;
  huge.width = 65535;
  huge.height = 65535;
  huge.palette = kPalette;
  huge.frames = {Frame(0, 0, 1, 1, {1})};
  rt::WriteMeminfo(256 * 1024);
  EXPECT_EQ(Open(rt::WriteTestFile("huge.gif", rt::GifFile(huge))), -1);
  EXPECT_TRUE(log.Contains("Fail to malloc for GIF m_pBits!"));
  rt::UseHostMeminfo();

  // A frame wider than the screen and outside it: only what lies on the screen is drawn.
  rt::GifSpec wide;
  wide.width = 4;
  wide.height = 1;
  wide.palette = kPalette;
  wide.frames = {Frame(0, 0, 20, 1, std::vector<uint8_t>(20, 3), -1), Frame(2, 0, 30, 3, std::vector<uint8_t>(90, 1), -1)};
  id = Open(rt::WriteTestFile("wide.gif", rt::GifFile(wide)));
  ASSERT_EQ(id, 0);
  auto frames = Play(id);
  ASSERT_EQ(frames.size(), 1u);  // the second frame has no delay and is the last: read, not drawn
  EXPECT_EQ(frames[0][0], (std::vector<uint32_t>{kBlue, kBlue, kBlue, kBlue}));
  Corv_ImageDec_DeInit(id);
  testing::internal::GetCapturedStderr();
}

// Packs LZW codes of `bits` bits, least significant bit first.
std::vector<uint8_t> PackCodes(const std::vector<int>& codes, int bits) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int n = 0;
  for (int code : codes) {
    acc |= uint32_t(code) << n;
    n += bits;
    while (n >= 8) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  if (n > 0) out.push_back(uint8_t(acc));
  return out;
}

TEST_F(Gif, IndicesPastTheColourMapDrawBlack) {
  // A two-colour map with 8-bit codes: pixels 1, 200 and 201 (clear 256, end 257).
  const std::vector<uint8_t> data = PackCodes({256, 1, 200, 201, 257}, 9);
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 1, 0, 0x80, 0, 0,  // screen, 2-entry map
                               10, 20, 30, 200, 100, 50,                             // map
                               ',', 0, 0, 0, 0, 3, 0, 1, 0, 0,                       // image 3 x 1
                               8, uint8_t(data.size())};
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), {0, ';'});
  const int id = Open(rt::WriteTestFile("index.gif", file));
  ASSERT_EQ(id, 0);
  const auto frames = Play(id);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][0], (std::vector<uint32_t>{0xC86432FEu, kBlack, kBlack}));
  Corv_ImageDec_DeInit(id);
}

// The frames are counted at open without being decompressed: the player decodes each frame once. A
// second frame whose compressed codes are damaged (its blocks intact) is counted, and its damage is
// met only when it is played.
TEST_F(Gif, FramesAreCountedWithoutDecoding) {
  const std::vector<uint8_t> good = PackCodes({4, 1, 0, 1, 5}, 3);   // clear, 1, 0, 1, end
  const std::vector<uint8_t> bad = PackCodes({4, 1, 5}, 3);          // ends after one of three pixels
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 1, 0, 0x80, 0, 0,  // screen, 2-entry map
                               10, 20, 30, 200, 100, 50};
  for (const std::vector<uint8_t>* data : {&good, &bad}) {
    file.insert(file.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});  // 100 ms
    file.insert(file.end(), {',', 0, 0, 0, 0, 3, 0, 1, 0, 0, 2, uint8_t(data->size())});
    file.insert(file.end(), data->begin(), data->end());
    file.push_back(0);
  }
  file.push_back(';');
  utiltest::MessageCapture log;
  const int id = Open(rt::WriteTestFile("damaged.gif", file));
  ASSERT_EQ(id, 0);
  EXPECT_FALSE(log.Contains("DGifGetLine error"));  // nothing decoded yet
  const auto frames = Play(id);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][0], (std::vector<uint32_t>{0xC86432FEu, 0x0A141EFEu, 0xC86432FEu}));
  EXPECT_TRUE(log.Contains("DGifGetLine error"));  // met in play, where the pass ends
  Corv_ImageDec_DeInit(id);
}

// A 3 x 4 screen with a two-entry map and one frame over all of it whose codes end after two rows
// (0 1 0, then 1 0 1): 8-bit codes of 9 bits, clear 256, end 257.
std::vector<uint8_t> FrameCutAfterTwoRows(bool interlaced) {
  const std::vector<uint8_t> data = PackCodes({256, 0, 1, 0, 1, 0, 1, 257}, 9);
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 4, 0, 0x80, 0, 0,  // screen, 2-entry map
                               10, 20, 30, 200, 100, 50,                             // map
                               ',', 0, 0, 0, 0, 3, 0, 4, 0, uint8_t(interlaced ? 0x40 : 0),
                               8, uint8_t(data.size())};
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), {0, ';'});
  return file;
}

// A frame over the whole screen hides the background, but where damage stops it the rows it did
// not reach still show the background: in the drawn rows and in the image cache, both when the
// frame is decoded into the cache (first show) and into the decoder's own memory (shown again).
TEST_F(Gif, RowsADamagedFrameOverTheScreenDidNotReachShowTheBackground) {
  constexpr uint32_t kDark = 0x0A141EFEu, kLight = 0xC86432FEu;
  const std::vector<uint32_t> dark = {kDark, kLight, kDark}, light = {kLight, kDark, kLight},
                              white = {kWhite, kWhite, kWhite};
  struct Case {
    bool interlaced;
    std::vector<std::vector<uint32_t>> rows;
  } cases[] = {
      {false, {dark, light, white, white}},
      {true, {dark, white, light, white}},  // rows 0 and 2 come first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interlaced ? "interlaced" : "in order");
    utiltest::MessageCapture log;
    const int id = Open(rt::WriteTestFile("cut.gif", FrameCutAfterTwoRows(c.interlaced)));
    ASSERT_GE(id, 0);
    for (int show = 0; show < 2; show++) {
      SCOPED_TRACE("show " + std::to_string(show));
      std::fill(buffer_.begin(), buffer_.end(), uint8_t(0x55));
      const auto frames = Play(id);
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0], c.rows);
      for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 3; x++) {
          uint8_t rgb[3];
          rt::WordRgb(c.rows[size_t(y)][size_t(x)], rgb);
          const uint8_t* bgr = &buffer_[size_t(3 * (3 * y + x))];
          EXPECT_EQ((std::vector<uint8_t>{bgr[2], bgr[1], bgr[0]}), (std::vector<uint8_t>(rgb, rgb + 3)))
              << x << "," << y;
        }
      }
    }
    EXPECT_TRUE(log.Contains("DGifGetLine error"));
    Corv_ImageDec_DeInit(id);
  }
}

// A still picture shown again after another picture went through the image cache shows itself
// again, and leaves itself in the cache; shown again after its file went, what it can.
TEST_F(Gif, StillPictureShownAgainAfterAnotherShowsItself) {
  auto still = [](uint8_t index) {
    rt::GifSpec desc;
    desc.width = 4;
    desc.height = 3;
    desc.palette = kPalette;
    desc.frames = {Frame(0, 0, 4, 3, std::vector<uint8_t>(12, index), -1)};
    return rt::GifFile(desc);
  };
  const std::string red_path = rt::WriteTestFile("red.gif", still(1));
  const int first = Open(red_path);
  ASSERT_GE(first, 0);
  const auto red = Play(first);
  ASSERT_EQ(red.size(), 1u);
  EXPECT_EQ(red[0][2][3], kRed);
  const std::string blue_path = rt::WriteTestFile("blue.gif", still(3));
  const int second = Open(blue_path);
  ASSERT_GE(second, 0);
  const auto blue = Play(second);
  ASSERT_EQ(blue.size(), 1u);
  EXPECT_EQ(blue[0][2][3], kBlue);
  EXPECT_EQ(Play(first), red);
  EXPECT_EQ((std::vector<uint8_t>(buffer_.begin() + 33, buffer_.begin() + 36)), (std::vector<uint8_t>{0, 0, 255}));
  // Files gone: each picture is kept in its decoder's own memory and shows again as it was.
  std::remove(red_path.c_str());
  std::remove(blue_path.c_str());
  EXPECT_EQ(Play(first), red);
  EXPECT_EQ(Play(second), blue);
  Corv_ImageDec_DeInit(second);
  Corv_ImageDec_DeInit(first);
}

// A first frame over the whole screen disposed of to the background or to what was before it:
// the next frame finds the background under it.
TEST_F(Gif, FirstFrameOverTheScreenDisposedOfLeavesTheBackground) {
  struct Case {
    int disposal;
    uint32_t under;
  } cases[] = {{3, kWhite}, {2, kGreen}};  // the request's colour; the GIF's background entry
  for (const Case& c : cases) {
    SCOPED_TRACE("disposal " + std::to_string(c.disposal));
    rt::GifSpec desc;
    desc.width = 3;
    desc.height = 2;
    desc.background = 2;
    desc.palette = kPalette;
    desc.frames = {Frame(0, 0, 3, 2, std::vector<uint8_t>(6, 1), 10, c.disposal), Frame(1, 1, 1, 1, {3})};
    const int id = Open(rt::WriteTestFile("over.gif", rt::GifFile(desc)));
    ASSERT_GE(id, 0);
    const auto frames = Play(id);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (std::vector<std::vector<uint32_t>>{{kRed, kRed, kRed}, {kRed, kRed, kRed}}));
    EXPECT_EQ(frames[1], (std::vector<std::vector<uint32_t>>{{c.under, c.under, c.under}, {c.under, kBlue, c.under}}));
    Corv_ImageDec_DeInit(id);
  }
}

// Bytes the process has taken from the heap.
size_t HeapBytes() {
#ifdef TV_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// A picture of one frame over the whole screen without a transparent index is kept as its indices
// and takes no canvas of two frames (three bytes a pixel each); any other picture takes the canvas.
// Every one is drawn as before.
TEST_F(Gif, OneFrameOverTheScreenTakesOnlyItsIndices) {
  constexpr int kW = 600, kH = 400;
  const size_t canvas = 2 * size_t((3 * (kW + 1)) & ~3) * kH;
  std::vector<uint8_t> cache(3 * kW * kH);
  Corv_ImageAlocBuf(cache.data(), unsigned(cache.size()));
  struct Case {
    const char* name;
    rt::GifFrame frame;
    bool indices_only;
    uint32_t top_left;
  } cases[] = {
      {"whole", Frame(0, 0, kW, kH, std::vector<uint8_t>(kW * kH, 1), -1), true, kRed},
      {"whole, disposed of to the background", Frame(0, 0, kW, kH, std::vector<uint8_t>(kW * kH, 1), -1, 2), true,
       kRed},
      {"with a transparent index", Frame(0, 0, kW, kH, std::vector<uint8_t>(kW * kH, 1), -1, 1, 0), false, kRed},
      {"smaller than the screen", Frame(1, 0, kW - 1, kH, std::vector<uint8_t>((kW - 1) * kH, 3), -1), false, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt::GifSpec desc;
    desc.width = kW;
    desc.height = kH;
    desc.palette = kPalette;
    desc.frames = {c.frame};
    const std::string path = rt::WriteTestFile("one.gif", rt::GifFile(desc));
    const size_t before = HeapBytes();
    const int id = Open(path);
    ASSERT_GE(id, 0);
    const size_t taken = HeapBytes() - before;
    if (c.indices_only) {
      EXPECT_LT(taken, canvas / 2);
    } else {
      EXPECT_GE(taken, canvas);
    }
    const auto frames = Play(id);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].front().front(), c.top_left);
    EXPECT_EQ(frames[0].back().back(), c.frame.pixels.back() == 1 ? kRed : kBlue);
    Corv_ImageDec_DeInit(id);
  }
}

}  // namespace
