// Covers and still pictures on the simulated board: the real display layer over the display
// client library and its fake image controller (the buffer address and image mode come from
// there), the frame mapped through /dev/veltrareg and read back through the physical address
// space; a recording fake of the toolkit's window colour.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "APP_screen.h"
#include "VDL.h"
#include "VDLVideo.h"
#include "client_fixture.h"
#include "corv_ttk.h"
#include "platform/clock.h"
#include "screen_internal.h"
#include "sim/physmem.h"
#include "tvtest/tvtest.h"
#include "vdl_internal.h"

namespace {

std::vector<std::string> g_colour_calls;
uint32_t g_colour_result = 0;

}  // namespace

// The toolkit's window colour, recorded; its answer is g_colour_result.
extern "C" uint32_t Corv_Ttk_Disp_SetWindowColor(uint32_t window, uint32_t color) {
  char line[48];
  std::snprintf(line, sizeof line, "%u 0x%x", window, color);
  g_colour_calls.push_back(line);
  return g_colour_result;
}

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kSecond = 0x7F800;

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
  return b;
}

// The frame as the file describes it: each 32-bit word of the file reversed.
Bytes Swapped(const Bytes& file) {
  Bytes out(file);
  for (size_t i = 0; i + 4 <= out.size(); i += 4) std::swap(out[i], out[i + 3]), std::swap(out[i + 1], out[i + 2]);
  return out;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f) << path;
  if (!bytes.empty()) {
    ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
  }
  std::fclose(f);
}

uint8_t* Phys(uint32_t address, size_t length) { return static_cast<uint8_t*>(sim::PhysToVirt(address, length)); }

class Screen : public paneltest::Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(1, Start());
    saved_video_ = VDLRoutine.Video;
    VDLRoutine.Video = &VDLVideo;  // as VDL_Init publishes it
    plat::SetClock(&clock_);
    ASSERT_NE(nullptr, getcwd(cwd_, sizeof cwd_));
    dir_ = tvtest::Root() + "/screen-run";
    mkdir(dir_.c_str(), 0755);
    mkdir((dir_ + "/still_images").c_str(), 0755);
    ASSERT_EQ(0, chdir(dir_.c_str()));
    screen::Reset();
    g_colour_calls.clear();
    g_colour_result = 0;
    ASSERT_EQ(VDL_OK, VDL_Ext_Disp_GetBufferAddr(0, 0xFF000, &buffer_, nullptr));
    ASSERT_NE(0u, buffer_);
    std::memset(Phys(buffer_, 0x100000), 0xEE, 0x100000);
    fake->ClearJournal();
  }
  void TearDown() override {
    screen::Reset();
    EXPECT_EQ(0, chdir(cwd_));
    plat::SetClock(nullptr);
    VDLRoutine.Video = saved_video_;
    Client::TearDown();
  }
  Lines Image() {
    Lines out;
    for (const std::string& c : fake->Journal())
      if (c.rfind("image ", 0) == 0 && c != "image Activate") out.push_back(c);
    return out;
  }
  void WriteStills(const char* first, const char* second, const Bytes& a, const Bytes& b) {
    WriteFile(std::string("still_images/") + first, a);
    WriteFile(std::string("still_images/") + second, b);
  }

  plat::JumpingClock clock_;  // the clear's settle wait passes at once
  VDLVideo_t* saved_video_ = nullptr;
  char cwd_[PATH_MAX] = {};
  std::string dir_;
  uint32_t buffer_ = 0;
};

TEST_F(Screen, ACoverTouchesTheDisplayOnlyWhenItChanges) {
  EXPECT_EQ(0, APP_Screen_ShowBlackCover(0));  // black from the start: skipped
  EXPECT_EQ(0, APP_Screen_RemoveBlackCover(0));
  EXPECT_EQ(1, APP_Screen_IsCoverClear(0));
  EXPECT_EQ(0, APP_Screen_ShowBlackCover(0));
  EXPECT_EQ(0, APP_Screen_ShowBlackCover(0));
  EXPECT_EQ((Lines{"0 0x0", "0 0xff000000"}), g_colour_calls);
  EXPECT_EQ(1, APP_Screen_IsBlackCoverOn(0));
  EXPECT_EQ(0, APP_Screen_IsBlueCoverOn(0));

  // A failed change remembers nothing, so the same request is made again.
  g_colour_calls.clear();
  g_colour_result = 1;
  EXPECT_EQ(-1, APP_Screen_ShowBlueCover(0));
  EXPECT_EQ(1, APP_Screen_IsBlackCoverOn(0));
  g_colour_result = 0;
  EXPECT_EQ(0, APP_Screen_ShowBlueCover(0));
  EXPECT_EQ((Lines{"0 0xff0000ff", "0 0xff0000ff"}), g_colour_calls);
  EXPECT_EQ(1, APP_Screen_IsBlueCoverOn(0));
  EXPECT_EQ(0, APP_Screen_IsBlackCoverOn(0));
  // The windows are apart.
  EXPECT_EQ(1, APP_Screen_IsCoverClear(1));
  EXPECT_EQ(-1, APP_Screen_ShowBlackCover(2));
}

TEST_F(Screen, StillWordsArriveByteSwapped) {
  const Bytes a = Pattern(APP_STILL_IMAGE_BYTES, 1), b = Pattern(APP_STILL_IMAGE_BYTES, 99);
  WriteStills("unchan1.yuv", "unchan2.yuv", a, b);
  ASSERT_EQ(0, APP_Screen_ShowNoChannelStillImage(0));
  EXPECT_EQ(Swapped(a), Bytes(Phys(buffer_, a.size()), Phys(buffer_, a.size()) + a.size()));
  EXPECT_EQ(Swapped(b), Bytes(Phys(buffer_ + kSecond, b.size()), Phys(buffer_ + kSecond, b.size()) + b.size()));
  EXPECT_EQ(0xEE, *Phys(buffer_ + kSecond + APP_STILL_IMAGE_BYTES, 1));  // nothing past the picture
  const Lines image = Image();
  ASSERT_EQ(3u, image.size());
  EXPECT_NE(std::string::npos, image[0].find("EnterImageMode")) << image[0];
  EXPECT_NE(std::string::npos, image[0].find(" 680 384 1360")) << image[0];
  EXPECT_NE(std::string::npos, image[1].find("GetImageBufAddr")) << image[1];
  char shown[32];
  std::snprintf(shown, sizeof shown, " 0x%X", buffer_);
  EXPECT_NE(std::string::npos, image[2].find("ShowImage")) << image[2];
  EXPECT_NE(std::string::npos, image[2].find(shown)) << image[2];
  EXPECT_EQ(_STILL_IMAGE_NOCHANNEL_, APP_Screen_GetCurStillImageType(0));
  EXPECT_EQ(1, APP_Screen_IsNoChannelStillImage(0));
}

TEST_F(Screen, APartialLastWordIsSwappedWithTheFramesOwnBytes) {
  for (const size_t size : {size_t(1), size_t(6), size_t(4099), size_t(APP_STILL_IMAGE_BYTES - 1)}) {
    SCOPED_TRACE(size);
    std::memset(Phys(buffer_, 0xFF000), 0xEE, 0xFF000);
    const uint32_t at = buffer_ + 0x10000 - 0x100;  // across a 64 KiB step
    const Bytes file = Pattern(size, 5);
    WriteFile("part.yuv", file);
    ASSERT_EQ(0, APP_LoadStillImageFromFile(at, "part.yuv"));
    const size_t words = (size + 3) / 4 * 4;
    Bytes expected(file);
    expected.resize(words, 0xEE);  // the frame's bytes behind the file's end join the last word
    expected = Swapped(expected);
    expected.resize(words + 4, 0xEE);  // and nothing after it changes
    EXPECT_EQ(expected, Bytes(Phys(at, words + 4), Phys(at, words + 4) + words + 4));
  }
}

TEST_F(Screen, FilesLargerThanAFrameAreRefused) {
  WriteFile("big.yuv", Pattern(APP_STILL_IMAGE_BYTES + 1, 3));
  EXPECT_EQ(-1, APP_LoadStillImageFromFile(buffer_, "big.yuv"));
  EXPECT_EQ(0xEE, *Phys(buffer_, 1));
  WriteFile("frame.yuv", Pattern(APP_STILL_IMAGE_BYTES, 3));
  EXPECT_EQ(0, APP_LoadStillImageFromFile(buffer_, "frame.yuv"));
  EXPECT_EQ(-1, APP_LoadStillImageFromFile(buffer_, "missing.yuv"));
  EXPECT_EQ(-1, APP_LoadStillImageFromFile(buffer_, nullptr));
  WriteFile("empty.yuv", Bytes());
  EXPECT_EQ(-1, APP_LoadStillImageFromFile(buffer_, "empty.yuv"));
  // Names that are no picture file: a folder, and a pipe (refused at once, not waited on).
  EXPECT_EQ(-1, APP_LoadStillImageFromFile(buffer_, "still_images"));
  ASSERT_EQ(0, mkfifo("pipe.yuv", 0600));
  EXPECT_EQ(-1, APP_LoadStillImageFromFile(buffer_, "pipe.yuv"));
  const uint8_t* frame = Phys(buffer_, APP_STILL_IMAGE_BYTES);
  EXPECT_EQ(Swapped(Pattern(APP_STILL_IMAGE_BYTES, 3)), Bytes(frame, frame + APP_STILL_IMAGE_BYTES));
}

// The loads keep the files they opened; each load still reads what the name holds at that moment:
// a file rewritten in place (the same inode), replaced by another under its name, grown past a
// frame, removed.
TEST_F(Screen, EachLoadReadsWhatTheNameHoldsThen) {
  enum Change { kWrite, kRename, kRemove };
  struct Step {
    Change change;
    size_t size;  // of the new content
    bool same_inode;
    int result;
  };
  const Step steps[] = {
      {kWrite, APP_STILL_IMAGE_BYTES, false, 0},      // new
      {kWrite, 1000, true, 0},                        // shorter, in place
      {kWrite, APP_STILL_IMAGE_BYTES - 2, true, 0},   // longer again, in place
      {kRename, APP_STILL_IMAGE_BYTES, false, 0},     // another file under the name
      {kWrite, APP_STILL_IMAGE_BYTES + 1, true, -1},  // grown past a frame in place: refused
      {kWrite, 4099, true, 0},
      {kRemove, 0, false, -1},
      {kWrite, APP_STILL_IMAGE_BYTES, false, 0},  // the name again, a new file
  };
  Bytes frame(Phys(buffer_, APP_STILL_IMAGE_BYTES), Phys(buffer_, APP_STILL_IMAGE_BYTES) + APP_STILL_IMAGE_BYTES);
  ino_t last_inode = 0;
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
    const Step& step = steps[i];
    SCOPED_TRACE(i);
    const Bytes content = Pattern(step.size, static_cast<uint8_t>(10 + i));
    if (step.change == kWrite) WriteFile("s.yuv", content);
    if (step.change == kRename) {
      WriteFile("next.yuv", content);
      ASSERT_EQ(0, std::rename("next.yuv", "s.yuv"));
    }
    if (step.change == kRemove) {
      ASSERT_EQ(0, unlink("s.yuv"));
    }
    struct stat st {};
    if (step.change != kRemove) {
      ASSERT_EQ(0, stat("s.yuv", &st));
      EXPECT_EQ(step.same_inode, st.st_ino == last_inode);  // the case the step means to show
      last_inode = st.st_ino;
    }
    EXPECT_EQ(step.result, APP_LoadStillImageFromFile(buffer_, "s.yuv"));
    if (step.result == 0) {
      // The frame's own bytes behind the file's end join its last word.
      Bytes words(frame.begin(), frame.begin() + static_cast<long>((content.size() + 3) / 4 * 4));
      std::copy(content.begin(), content.end(), words.begin());
      words = Swapped(words);
      std::copy(words.begin(), words.end(), frame.begin());
    }
    EXPECT_EQ(frame, Bytes(Phys(buffer_, frame.size()), Phys(buffer_, frame.size()) + frame.size()));
  }
}

// However many picture files the loads open, two stay open; the module's reset closes them.
TEST_F(Screen, TwoPictureFilesStayOpen) {
  auto open_descriptors = [] {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
    return n;
  };
  const size_t before = open_descriptors();
  size_t after_two = 0;
  for (int i = 0; i < 8; i++) {
    const std::string name = "f" + std::to_string(i) + ".yuv";
    WriteFile(name, Pattern(4096, static_cast<uint8_t>(i)));
    ASSERT_EQ(0, APP_LoadStillImageFromFile(buffer_, name.c_str()));
    if (i == 1) after_two = open_descriptors();
  }
  EXPECT_EQ(after_two, open_descriptors());
  EXPECT_LE(after_two, before + 3);  // the two files and the register device
  screen::Reset();
  EXPECT_EQ(before, open_descriptors());
}

TEST_F(Screen, TheSameStillTypeTwiceLoadsNothing) {
  WriteStills("radio1.yuv", "radio2.yuv", Pattern(APP_STILL_IMAGE_BYTES, 1), Pattern(APP_STILL_IMAGE_BYTES, 2));
  ASSERT_EQ(0, APP_Screen_RemoveBlackCover(0));  // the window shows video
  ASSERT_EQ(0, APP_Screen_ShowRadioStillImage(0));
  EXPECT_EQ(0, APP_Screen_IsCoverClear(0));  // the still bit
  std::memset(Phys(buffer_, 16), 0x11, 16);
  fake->ClearJournal();
  g_colour_calls.clear();
  ASSERT_EQ(0, APP_Screen_ShowRadioStillImage(0));
  EXPECT_TRUE(Image().empty());
  EXPECT_EQ(Bytes(16, 0x11), Bytes(Phys(buffer_, 16), Phys(buffer_, 16) + 16));
  // The covers as they were: the black cover for the change, then none again.
  EXPECT_EQ((Lines{"0 0xff000000", "0 0x0"}), g_colour_calls);
  EXPECT_EQ(1, APP_Screen_IsRadioStillImage(0));

  // A blue cover stays on over a new picture.
  ASSERT_EQ(0, APP_Screen_ShowBlueCover(0));
  g_colour_calls.clear();
  WriteStills("blocked1.yuv", "blocked2.yuv", Pattern(APP_STILL_IMAGE_BYTES, 3), Pattern(APP_STILL_IMAGE_BYTES, 4));
  ASSERT_EQ(0, APP_Screen_ShowBlockedStillImage(0));
  EXPECT_EQ((Lines{"0 0xff000000", "0 0xff0000ff"}), g_colour_calls);
  EXPECT_EQ(1, APP_Screen_IsBlockedStillImage(0));
}

TEST_F(Screen, PicturesSwapOnTheMonotonicClock) {
  WriteStills("unchan1.yuv", "unchan2.yuv", Pattern(64, 1), Pattern(64, 2));
  ASSERT_EQ(0, APP_Screen_ShowStillImage(0, _STILL_IMAGE_NOCHANNEL_));
  fake->ClearJournal();
  clock_.SetWallNs(clock_.WallNs() + 3600LL * 1000000000LL);  // a wall-clock step changes nothing
  clock_.AdvanceMs(10000);
  APP_Screen_SwapStillImage(0);
  EXPECT_TRUE(Image().empty());
  clock_.AdvanceMs(1);
  APP_Screen_SwapStillImage(0);
  APP_Screen_SwapStillImage(0);  // the next one is 10 s later
  const Lines image = Image();
  ASSERT_EQ(1u, image.size());
  char shown[32];
  std::snprintf(shown, sizeof shown, " 0x%X", buffer_ + kSecond);
  EXPECT_NE(std::string::npos, image[0].find(shown)) << image[0];
}

TEST_F(Screen, ClearingGivesTheLivePictureBack) {
  WriteStills("unchan1.yuv", "unchan2.yuv", Pattern(64, 1), Pattern(64, 2));
  ASSERT_EQ(0, APP_Screen_RemoveBlackCover(0));
  ASSERT_EQ(0, APP_Screen_ShowStillImage(0, _STILL_IMAGE_NOCHANNEL_));
  fake->ClearJournal();
  g_colour_calls.clear();
  ASSERT_EQ(0, APP_Screen_ShowStillImage(0, _STILL_IMAGE_NONE_));  // type 0: no picture
  const Lines image = Image();
  ASSERT_EQ(1u, image.size());
  EXPECT_NE(std::string::npos, image[0].find("ExitImageMode")) << image[0];
  // Covered black for the change, uncovered after it.
  EXPECT_EQ((Lines{"0 0xff000000", "0 0x0"}), g_colour_calls);
  EXPECT_EQ(0, APP_Screen_IsStillImageActive(0));
  EXPECT_EQ(1, APP_Screen_IsCoverClear(0));
  fake->ClearJournal();
  EXPECT_EQ(0, APP_Screen_ClearStillImage(0));  // nothing to clear
  EXPECT_TRUE(Image().empty());
}

// Loads from two threads at three addresses, so the kept mappings are replaced while the other
// thread loads: each picture arrives whole at its own place.
TEST_F(Screen, LoadsFromTwoThreadsKeepTheirMappings) {
  const uint32_t at[3] = {buffer_, buffer_ + kSecond, buffer_ + 0x200000};
  const Bytes a = Pattern(APP_STILL_IMAGE_BYTES, 21), b = Pattern(APP_STILL_IMAGE_BYTES, 42);
  WriteFile("a.yuv", a);
  WriteFile("b.yuv", b);
  int failures[2] = {0, 0};
  auto run = [&](int who, const char* file) {
    for (int i = 0; i < 30; i++)
      if (APP_LoadStillImageFromFile(at[(i + who) % 3], file) != 0) failures[who]++;
  };
  std::thread first(run, 0, "a.yuv");
  std::thread second(run, 1, "b.yuv");
  first.join();
  second.join();
  EXPECT_EQ(0, failures[0]);
  EXPECT_EQ(0, failures[1]);
  // Each place holds one of the two pictures whole (whichever thread loaded there last).
  for (const uint32_t place : at) {
    const Bytes got(Phys(place, a.size()), Phys(place, a.size()) + a.size());
    EXPECT_TRUE(got == Swapped(a) || got == Swapped(b)) << std::hex << place;
  }
}

}  // namespace
