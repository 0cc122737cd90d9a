// The picture viewer on the simulated board: the frame mapped through /dev/veltrareg and read back
// through the physical address space, the real picture decoder, recording fakes of the display
// layer and application control. cjpeg and djpeg (libjpeg-turbo's programs) make and read the
// reference pictures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "APP_jpegview.h"
#include "APP_simplemedia.h"
#include "APP_thread_start.h"
#include "jpegview_internal.h"
#include "media_fakes.h"
#include "sim/physmem.h"
#include "tvtest/tvtest.h"

namespace {

constexpr uint32_t kWidth = 160, kHeight = 120, kPitch = 400;  // the line longer than the pixels
constexpr uint32_t kBuffer = 0x02346230;                        // not 64 KiB aligned

const char kMeminfo[] =
    "MemTotal:         262144 kB\n"
    "MemFree:          100000 kB\n"
    "MemAvailable:     150000 kB\n"
    "Buffers:            2000 kB\n"
    "Cached:            30000 kB\n"
    "SwapCached:        99999 kB\n"
    "Active:            50000 kB\n"
    "Inactive:          40000 kB\n"
    "Cached:           777777 kB\n";  // a ninth line is not read

int g_meminfo_reads = 0;
int FakeMeminfo(char* buffer, size_t size) {
  g_meminfo_reads++;
  const size_t n = std::min(size, sizeof kMeminfo - 1);
  std::memcpy(buffer, kMeminfo, n);
  return int(n);
}

uint32_t* FrameLine(uint32_t line) {
  return static_cast<uint32_t*>(sim::PhysToVirt(uint64_t(kBuffer) + uint64_t(line) * kPitch, kPitch));
}

// Every word of the frame's lines, the pitch's tail included.
std::vector<uint32_t> FrameWords() {
  const uint32_t* p = FrameLine(0);
  return std::vector<uint32_t>(p, p + size_t(kPitch) * kHeight / 4);
}

void FillFrame(uint32_t word) {
  uint32_t* p = FrameLine(0);
  std::fill(p, p + size_t(kPitch) * kHeight / 4, word);
}

bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0; }

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A smooth mid-range picture (no colour near the gamut's edge, so RGB and YCbCr convert back and
// forth within a count or two) with some edges.
std::string MakeJpeg(const std::string& name, int width, int height) {
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const bool block = ((x / 8) + (y / 8)) % 3 == 0;
      ppm += char(40 + x * 170 / width);
      ppm += char(block ? 200 : 40 + y * 170 / height);
      ppm += char(block ? 60 : 40 + (x * y) % 170);
    }
  }
  const std::string base = tvtest::Root() + "/pictures/" + name;
  tvtest::WriteFile(base + ".ppm", ppm);
  const std::string jpg = base + ".jpg";
  EXPECT_EQ(std::system(("cjpeg -sample 1x1 -quality 90 -outfile '" + jpg + "' '" + base + ".ppm'").c_str()), 0);
  return jpg;
}

class JpegView : public testing::Test {
 protected:
  void SetUp() override {
    mediafake::Settings s;
    s.buffer_phys = kBuffer;
    mediafake::Reset(s);
    g_meminfo_reads = 0;
    APP_JPEG_SetMeminfoReader(FakeMeminfo);
  }
  void TearDown() override {
    APP_JPEG_ExitMode();
    APP_JPEG_StopWorker();
    APP_JPEG_SetMeminfoReader(nullptr);
  }
  void Enter() {
    ASSERT_EQ(APP_JPEG_EnterMode(kWidth, kHeight, kPitch), 0);
    mediafake::ClearCalls();
  }
  // Queues through `queue`, waits for the answer and returns the notifications it brought.
  template <typename Queue>
  std::vector<uint32_t> Carry(Queue queue) {
    mediafake::ClearCalls();
    EXPECT_EQ(queue(), 0);
    EXPECT_EQ(APP_JPEG_Finish(0), 0);
    EXPECT_EQ(APP_JPEG_GetState(), 0u);
    return mediafake::Notifications();
  }
};

const std::vector<uint32_t> kDone = {APP_JPEG_DONE_NOTIFY};

// ------------------------------------------------------------------ the free-memory figure

TEST(JpegViewMemory, FreeMemoryCountsMemFreeBuffersAndCachedOnly) {
  const int64_t reserve = 3 << 20;
  struct Case {
    const char* what;
    const char* text;
    int64_t bytes;
  } cases[] = {
      {"the three lines, not SwapCached nor a ninth line", kMeminfo, (100000 + 2000 + 30000) * 1024LL - reserve},
      {"less free than the reserve", "MemFree: 1000 kB\nBuffers: 10 kB\nCached: 20 kB\n", 0},
      {"nothing read", "", 0},
      {"more than an int holds", "MemFree: 999999999999 kB\nCached: 999999999999 kB\n", INT_MAX},
      {"names must match whole", "XMemFree: 5000 kB\nMemFreeish: 5000 kB\nCached: 4096 kB\n", 4096 * 1024LL - reserve},
      {"no colon", "MemFree 90000 kB\nCached: 4096 kB", 4096 * 1024LL - reserve},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jpegview::FreeMemAllowance(c.text, std::strlen(c.text)), c.bytes) << c.what;
  }
  EXPECT_EQ(jpegview::FreeMemAllowance(nullptr, 0), 0);
}

// ------------------------------------------------------------------ enter and exit

TEST_F(JpegView, EnterMapsBlanksAndShowsTheFrameAndStartsOneWorker) {
  FillFrame(0x11111111);
  mediafake::ClearCalls();
  ASSERT_EQ(APP_JPEG_EnterMode(kWidth, kHeight, kPitch), 0);
  EXPECT_EQ(mediafake::Calls(),
            (std::vector<std::string>{"SetDisplayMode 0 1", "GetBufferAddr 0 " + std::to_string(kPitch * kHeight),
                                      "SetImageMode 0 160 120 400", "ShowImage 0 " + std::to_string(kBuffer),
                                      "ColorCover 0 0"}));
  for (uint32_t w : FrameWords()) ASSERT_EQ(w, APP_JPEG_BLANK_WORD);
  EXPECT_EQ(g_meminfo_reads, 1);
  EXPECT_EQ(tvtest::ThreadsNamed("APP_ImageThr"), 1);
  // Entering again keeps the one worker and its pipes.
  ASSERT_EQ(APP_JPEG_EnterMode(kWidth, kHeight, kPitch), 0);
  EXPECT_EQ(tvtest::ThreadsNamed("APP_ImageThr"), 1);

  mediafake::ClearCalls();
  FillFrame(0x11111111);
  ASSERT_EQ(APP_JPEG_ExitMode(), 0);
  EXPECT_EQ(mediafake::Calls(), (std::vector<std::string>{"ColorCover 0 4278190080", "ClearImageMode 0"}));
  for (uint32_t w : FrameWords()) ASSERT_EQ(w, APP_JPEG_BLANK_WORD);
  // Unmapped: blanking and rows write nothing.
  FillFrame(0x11111111);
  EXPECT_EQ(APP_JPEG_ClearMP(), 0);
  uint32_t row[8] = {};
  EXPECT_EQ(APP_JPEG_DrawRow(row, 1, 0, 0, 1, 16, 2), 0);
  for (uint32_t w : FrameWords()) ASSERT_EQ(w, 0x11111111u);
  EXPECT_EQ(tvtest::ThreadsNamed("APP_ImageThr"), 1);  // kept for the next enter
  APP_JPEG_StopWorker();
  EXPECT_EQ(tvtest::ThreadsNamed("APP_ImageThr"), 0);
}

TEST_F(JpegView, EnterFailuresAnswerMinusOne) {
  EXPECT_EQ(APP_JPEG_EnterMode(0, kHeight, kPitch), -1);
  EXPECT_EQ(APP_JPEG_EnterMode(kWidth, 0, kPitch), -1);
  EXPECT_EQ(APP_JPEG_EnterMode(kWidth, kHeight, 0), -1);
  struct Case {
    const char* what;
    uint32_t buffer;
  } cases[] = {{"no capture buffer", 0}, {"outside the board's declared regions", 0x12000000}};
  for (const Case& c : cases) {
    mediafake::Settings s;
    s.buffer_phys = c.buffer;
    mediafake::Reset(s);
    EXPECT_EQ(APP_JPEG_EnterMode(kWidth, kHeight, kPitch), -1) << c.what;
    EXPECT_TRUE(mediafake::CallsTo("ShowImage").empty()) << c.what;
  }
}

TEST_F(JpegView, TheWorkersPipesMayTakeDescriptorZero) {
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  close(0);
  const int entered = APP_JPEG_EnterMode(kWidth, kHeight, kPitch);
  const bool zero_taken = fcntl(0, F_GETFD) != -1;
  EXPECT_EQ(entered, 0);
  EXPECT_TRUE(zero_taken);
  // The worker answers through them.
  if (entered == 0) {
    EXPECT_EQ(Carry([] { return APP_JPEG_ZoomImage(0); }), kDone);
  }
  APP_JPEG_StopWorker();
  dup2(saved, 0);
  close(saved);
}

// ------------------------------------------------------------------ rows

TEST_F(JpegView, RowsFillTheirLinesOnceAndStayInsideTheFrame) {
  Enter();
  std::vector<uint32_t> a(64, 0xA1A2A3A4), b(64, 0xB1B2B3B4);
  EXPECT_EQ(APP_JPEG_DrawRow(nullptr, 1, 0, 0, 1, 8, 2), 0x600001);
  EXPECT_EQ(APP_JPEG_DrawRow(a.data(), 1, 0, 0, 1, 8, 0), 0x600000);

  // Output lines 0..3 from the first row, 4..9 from the second, at y 20 and x 10 (drawn at 8).
  ASSERT_EQ(APP_JPEG_DrawRow(a.data(), 1, 10, 20, 4, 16, 2), 0);
  ASSERT_EQ(APP_JPEG_DrawRow(b.data(), 0, 10, 20, 10, 16, 2), 0);
  std::vector<uint32_t> frame = FrameWords();
  for (uint32_t line = 0; line < kHeight; line++) {
    for (uint32_t word = 0; word < kPitch / 4; word++) {
      const bool inside = word >= 4 && word < 12;
      uint32_t want = APP_JPEG_BLANK_WORD;
      if (inside && line >= 20 && line <= 23) want = 0xA1A2A3A4;
      if (inside && line >= 24 && line <= 29) want = 0xB1B2B3B4;
      ASSERT_EQ(frame[line * kPitch / 4 + word], want) << line << "," << word;
    }
  }

  // Rows past the last line and the line's end are cut to the frame.
  APP_JPEG_ClearMP();
  std::vector<uint32_t> wide(400, 0xC1C2C3C4);
  ASSERT_EQ(APP_JPEG_DrawRow(wide.data(), 1, 150, 110, 30, 400, 2), 0);
  ASSERT_EQ(APP_JPEG_DrawRow(wide.data(), 0, 150, 110, 60, 400, 2), 0);
  ASSERT_EQ(APP_JPEG_DrawRow(wide.data(), 1, 60000, 0, 1, 400, 2), 0);  // starts past the line
  frame = FrameWords();
  for (uint32_t line = 0; line < kHeight; line++) {
    for (uint32_t word = 0; word < kPitch / 4; word++) {
      const bool drawn = line >= 110 && word >= 148 * 2 / 4;
      ASSERT_EQ(frame[line * kPitch / 4 + word], drawn ? 0xC1C2C3C4 : APP_JPEG_BLANK_WORD) << line << "," << word;
    }
  }
}

// ------------------------------------------------------------------ views

TEST_F(JpegView, AOneToOneViewReadBackFromTheFrameMatchesDjpeg) {
  if (!HaveTool("cjpeg") || !HaveTool("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
  const int w = 96, h = 64, x0 = 24, y0 = 16;
  const std::string jpg = MakeJpeg("view", w, h);
  // djpeg's pixels (the decoder's transform and plain upsampling), as RGB.
  const std::string ppm = Output("djpeg -dct fast -nosmooth -rgb -pnm '" + jpg + "'");
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  ASSERT_EQ(ppm.compare(0, header.size(), header), 0);
  const auto* rgb = reinterpret_cast<const uint8_t*>(ppm.data() + header.size());
  ASSERT_EQ(ppm.size(), header.size() + size_t(w) * h * 3);

  Enter();
  int pw = 0, ph = 0;
  ASSERT_EQ(APP_JPEG_GetImageSize(jpg.c_str(), &pw, &ph), 0);
  EXPECT_EQ(pw, w);
  EXPECT_EQ(ph, h);
  EXPECT_EQ(Carry([&] { return APP_JPEG_View(jpg.c_str(), x0, y0, w, h); }), kDone);

  // JFIF's full-range YCbCr of djpeg's RGB, the two pixels of a word sharing the mean chroma. The
  // picture keeps away from the gamut's edges, so RGB and back loses at most a count or two of
  // rounding on each side: tolerance 3 on every sample.
  constexpr int kTolerance = 3;
  int worst = 0;
  for (int y = 0; y < int(kHeight); y++) {
    const uint32_t* line = FrameLine(uint32_t(y));
    for (int x = 0; x < int(kWidth); x += 2) {
      const uint32_t word = line[x / 2];
      if (y < y0 || y >= y0 + h || x < x0 || x >= x0 + w) {
        ASSERT_EQ(word, APP_JPEG_BLANK_WORD) << x << "," << y;
        continue;
      }
      double yy[2], cb = 0, cr = 0;
      for (int i = 0; i < 2; i++) {
        const uint8_t* p = rgb + (size_t(y - y0) * w + size_t(x - x0 + i)) * 3;
        yy[i] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        cb += (-0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2] + 128) / 2;
        cr += (0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2] + 128) / 2;
      }
      const int got[4] = {int(word >> 24), int((word >> 16) & 0xFF), int((word >> 8) & 0xFF), int(word & 0xFF)};
      const double want[4] = {yy[0], cb, yy[1], cr};
      for (int k = 0; k < 4; k++) {
        const int diff = int(std::lround(std::fabs(got[k] - want[k])));
        worst = std::max(worst, diff);
        ASSERT_LE(diff, kTolerance) << "sample " << k << " at " << x << "," << y;
      }
    }
  }
  RecordProperty("worst_difference", worst);
  // The picture stays open for the commands that follow; a second view closes it first.
  EXPECT_EQ(Carry([&] { return APP_JPEG_View(jpg.c_str(), 0, 0, w, h); }), kDone);
}

TEST_F(JpegView, AQuarterTurnIsDrawnCentredFromTheDecodersCache) {
  if (!HaveTool("cjpeg") || !HaveTool("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
  const int w = 96, h = 64;
  const std::string jpg = MakeJpeg("turn", w, h);
  const std::string pgm = Output("djpeg -dct fast -nosmooth -grayscale -pnm '" + jpg + "'");
  const std::string header = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  ASSERT_EQ(pgm.compare(0, header.size(), header), 0);
  const auto* luma = reinterpret_cast<const uint8_t*>(pgm.data() + header.size());
  Enter();
  ASSERT_EQ(Carry([&] { return APP_JPEG_View(jpg.c_str(), 32, 28, w, h); }), kDone);
  FillFrame(0x11111111);
  ASSERT_EQ(Carry([] { return APP_JPEG_Rotate(1); }), kDone);
  // 64 x 96 now, centred on the 160 x 120 panel: at (48, 12). Output pixel (j, r) of the turned
  // picture is source pixel (r, 63 - j); luma within the view's tolerance of 3.
  for (int y = 0; y < int(kHeight); y++) {
    const uint32_t* line = FrameLine(uint32_t(y));
    for (int x = 0; x < int(kWidth); x += 2) {
      const uint32_t word = line[x / 2];
      if (y < 12 || y >= 12 + 96 || x < 48 || x >= 48 + 64) {
        ASSERT_EQ(word, APP_JPEG_BLANK_WORD) << x << "," << y;
        continue;
      }
      const int r = y - 12, j = x - 48;
      ASSERT_LE(std::abs(int(word >> 24) - luma[size_t(h - 1 - j) * w + r]), 3) << x << "," << y;
      ASSERT_LE(std::abs(int((word >> 8) & 0xFF) - luma[size_t(h - 2 - j) * w + r]), 3) << x << "," << y;
    }
  }
}

TEST_F(JpegView, MovesOnlyWhileThePictureStillCoversThePanel) {
  if (!HaveTool("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
  // 101 x 100 zoomed 3 steps to 131 x 130 on the 160 x 120 panel: narrower, but higher. The move
  // step is 2 % of the width (2).
  const std::string jpg = MakeJpeg("move", 101, 100);
  Enter();
  ASSERT_EQ(Carry([&] { return APP_JPEG_View(jpg.c_str(), 0, 0, 101, 100); }), kDone);
  ASSERT_EQ(Carry([] { return APP_JPEG_ZoomImage(3); }), kDone);
  struct Case {
    int32_t dx, dy;
    bool drawn;
  } cases[] = {
      {1, 0, false},   // no horizontal move on a narrower picture
      {-4, 0, false},
      {0, 1, true},    // top edge -3, bottom 127
      {0, 10, false},  // the top edge would come inside the panel
      {0, -2, true},   // up by 4: top edge -7, bottom 123
      {3, -1, true},   // only the vertical part: top edge -9, bottom 121
      {0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    FillFrame(0x11111111);
    EXPECT_EQ(Carry([&] { return APP_JPEG_Move(c.dx, c.dy); }), kDone);
    const std::vector<uint32_t> frame = FrameWords();
    const bool changed = std::any_of(frame.begin(), frame.end(), [](uint32_t w) { return w != 0x11111111u; });
    EXPECT_EQ(changed, c.drawn);
  }
}

TEST_F(JpegView, ZoomOutsideFiftyToFiveThousandChangesNothingButNotifies) {
  if (!HaveTool("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
  // 101 x 100: zoom steps of 10 (10 % rounded down to even), sizes 101 + 10 n and 100 + 10 n.
  const std::string jpg = MakeJpeg("zoom", 101, 100);
  Enter();
  ASSERT_EQ(Carry([&] { return APP_JPEG_View(jpg.c_str(), 0, 0, 101, 100); }), kDone);
  struct Case {
    int32_t steps;
    bool drawn;
  } cases[] = {
      {490, false},  // 5001 wide
      {-6, false},   // 41 wide, 40 high
      {0, false},    // nothing to do
      {-5, true},    // 51 x 50
      {489, true},   // from 51 x 50: 4941 x 4940
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    FillFrame(0x11111111);
    EXPECT_EQ(Carry([&] { return APP_JPEG_ZoomImage(c.steps); }), kDone);
    const std::vector<uint32_t> frame = FrameWords();
    const bool changed = std::any_of(frame.begin(), frame.end(), [](uint32_t w) { return w != 0x11111111u; });
    EXPECT_EQ(changed, c.drawn);
  }
}

TEST_F(JpegView, ACancelEndsAtStateZeroWithoutTheNotification) {
  Enter();
  // The worker opens the picture and waits in the open of a FIFO until the test writes the file,
  // which it does only once the cancel is in: the cancel always meets a running command.
  const std::string fifo = tvtest::Root() + "/pictures/cancel.jpg";
  tvtest::WriteFile(tvtest::Root() + "/pictures/keep", "");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    ASSERT_TRUE(tvtest::WaitFor([] { return APP_JPEG_GetState() == APP_JPEG_STATE_CANCELLED; }, 60000));
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    close(fd);  // an empty picture
  });
  ASSERT_EQ(APP_JPEG_ShowThumbnail(fifo.c_str(), 0, 0, 64, 48), 0);
  EXPECT_EQ(APP_JPEG_Is_Running(), 1);
  EXPECT_EQ(APP_JPEG_Finish(1), 0);
  writer.join();
  EXPECT_EQ(APP_JPEG_GetState(), 0u);
  EXPECT_TRUE(mediafake::Notifications().empty());
  // Idle again: the next command is carried out and notified.
  EXPECT_EQ(Carry([] { return APP_JPEG_Move(0, 0); }), kDone);
}

TEST_F(JpegView, BusyCommandsAreDroppedAndViewRefused) {
  Enter();
  const std::string fifo = tvtest::Root() + "/pictures/busy.jpg";
  tvtest::WriteFile(tvtest::Root() + "/pictures/keep", "");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(APP_JPEG_ShowThumbnail(fifo.c_str(), 0, 0, 64, 48), 0);
  mediafake::ClearCalls();
  EXPECT_EQ(APP_JPEG_ZoomImage(3), 0);
  EXPECT_EQ(APP_JPEG_Rotate(1), 0);
  EXPECT_EQ(APP_JPEG_View("/nowhere.jpg", 0, 0, 10, 10), -1);
  int w = 0, h = 0;
  EXPECT_EQ(APP_JPEG_GetImageSize("/nowhere.jpg", &w, &h), -1);
  EXPECT_EQ(APP_JPEG_GetImageSize(nullptr, &w, &h), 2);
  EXPECT_EQ(APP_JPEG_GetThumbnailSize("x.jpg", nullptr, &h), 2);
  EXPECT_EQ(APP_JPEG_View(nullptr, 0, 0, 10, 10), -1);
  const int fd = open(fifo.c_str(), O_WRONLY);  // lets the worker's open through
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(APP_JPEG_Finish(0), 0);
  EXPECT_EQ(mediafake::Notifications(), kDone);  // the thumbnail's only
  EXPECT_EQ(APP_JPEG_GetState(), 0u);
}

TEST_F(JpegView, FinishReturnsWhenTheWorkerHasEnded) {
  Enter();
  // A start word other than its own ends the worker; the command queued after it is never
  // answered, and the wait for its answer sees the end of the reply pipe.
  ASSERT_TRUE(jpegview::PostWord(7));
  ASSERT_EQ(APP_JPEG_ZoomImage(0), 0);
  EXPECT_EQ(APP_JPEG_Finish(0), 0);
  EXPECT_EQ(APP_JPEG_GetState(), 0u);
  EXPECT_TRUE(mediafake::Notifications().empty());
  ASSERT_TRUE(tvtest::WaitFor([] { return tvtest::ThreadsNamed("APP_ImageThr") == 0; }));
  // The next enter joins it and starts a new one, which answers.
  ASSERT_EQ(APP_JPEG_EnterMode(kWidth, kHeight, kPitch), 0);
  EXPECT_EQ(tvtest::ThreadsNamed("APP_ImageThr"), 1);
  EXPECT_EQ(Carry([] { return APP_JPEG_Move(0, 0); }), kDone);
  // Stopped with a command queued and not yet answered: the stop collects it first.
  ASSERT_EQ(APP_JPEG_Move(0, 0), 0);
  APP_JPEG_StopWorker();
  EXPECT_EQ(APP_JPEG_GetState(), 0u);
  for (uint8_t mode : {0, 1, 7}) EXPECT_EQ(APP_JPEG_Finish(mode), 0);
}

TEST_F(JpegView, AnAnswerLeftInThePipeIsCollectedByExitAndByACancel) {
  Enter();
  // Answered and not collected: the exit collects it, so the state is idle and the next command's
  // wait reads its own answer.
  ASSERT_EQ(APP_JPEG_Move(0, 0), 0);
  ASSERT_TRUE(tvtest::WaitFor([] { return APP_JPEG_GetState() == APP_JPEG_STATE_FINISHED; }));
  ASSERT_EQ(APP_JPEG_ExitMode(), 0);
  EXPECT_EQ(APP_JPEG_GetState(), 0u);
  Enter();
  // The same for a cancel that finds the command answered.
  ASSERT_EQ(APP_JPEG_Move(0, 0), 0);
  ASSERT_TRUE(tvtest::WaitFor([] { return APP_JPEG_GetState() == APP_JPEG_STATE_FINISHED; }));
  EXPECT_EQ(APP_JPEG_Finish(1), 0);
  EXPECT_EQ(APP_JPEG_GetState(), 0u);
  // The next wait returns only once its own command is done: the worker notifies before it answers.
  const std::string fifo = tvtest::Root() + "/pictures/next.jpg";
  tvtest::WriteFile(tvtest::Root() + "/pictures/keep", "");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  mediafake::ClearCalls();
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);  // meets the worker's open of the picture
    if (fd >= 0) close(fd);
  });
  ASSERT_EQ(APP_JPEG_ShowThumbnail(fifo.c_str(), 0, 0, 64, 48), 0);
  EXPECT_EQ(APP_JPEG_Finish(0), 0);
  EXPECT_EQ(mediafake::Notifications(), kDone);
  writer.join();
}

int FailingStart(pthread_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST_F(JpegView, AWorkerThatCannotStartFailsTheEnter) {
  appthread::SetStarter(FailingStart);
  EXPECT_EQ(APP_JPEG_EnterMode(kWidth, kHeight, kPitch), -1);
  appthread::SetStarter(nullptr);
  EXPECT_EQ(tvtest::ThreadsNamed("APP_ImageThr"), 0);
  EXPECT_EQ(APP_JPEG_ZoomImage(1), 0);  // no worker: nothing queued
  EXPECT_EQ(APP_JPEG_GetState(), 0u);
  Enter();
  EXPECT_EQ(Carry([] { return APP_JPEG_ZoomImage(0); }), kDone);
}

// ------------------------------------------------------------------ the media mode's input

TEST(SimpleMedia, EnterSwitchesTo601AndExitBack) {
  mediafake::Reset();
  // Before any enter the remembered source is 900, which the switch refuses.
  EXPECT_EQ(APP_SimpleMedia_Exit(), 0);
  EXPECT_EQ(mediafake::CallsTo("SetSource"), (std::vector<std::string>{"SetSource 0 900"}));
  mediafake::Settings s;
  s.input_source = 154;
  mediafake::Reset(s);
  EXPECT_EQ(APP_SimpleMedia_Enter(), 0);
  EXPECT_EQ(APP_SimpleMedia_Exit(), 0);
  EXPECT_EQ(mediafake::Calls(),
            (std::vector<std::string>{"GetInputSrcID 0", "SetSource 0 601", "BGPauseAll", "StillImage 0 0",
                                      "StillImageType 0 0", "BGResumeAll", "SetSource 0 154"}));
}

}  // namespace
