// The caption renderer on the simulated board: the plane and engine models attached, the blitter
// driver loaded, the library started on OSD plane 9; a clock that tests drive; a log of the
// engine calls the layout makes; the screen composed and compared with golden pictures.
#pragma once

#include <png.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aribcc.h"
#include "aribcc_internal.h"
#include "kshim/control.h"
#include "ozmo.h"
#include "platform/clock.h"
#include "simgfx/gfx.h"
#include "tvtest/tvtest.h"

namespace captest {

constexpr int kPlane = 9;  // driver index 1

// A manual clock that counts the waits that start on it. In auto mode time jumps to each wait's
// deadline as soon as the wait starts, so sleeps pass at once; in stepped mode time moves only
// when the test moves it, and the test waits for the n-th wait to start.
class SteppedClock : public plat::ManualClock {
 public:
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waits_++;
      if (deadline_ns != kForever) deadlines_.push_back(deadline_ns - MonotonicNs());
    }
    changed_.notify_all();
    if (auto_ && deadline_ns != kForever && deadline_ns > MonotonicNs()) AdvanceNs(deadline_ns - MonotonicNs());
    return plat::ManualClock::Wait(point, seen, deadline_ns);
  }
  void SetAuto(bool on) { auto_ = on; }
  uint64_t Waits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }
  // Blocks (real time, bounded) until `count` waits have started.
  bool WaitForWaits(uint64_t count, int timeout_ms = 10000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return waits_ >= count; });
  }
  // The durations (ns from the start of the wait) of the waits that had a deadline.
  std::vector<uint64_t> TakeDeadlines() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint64_t> out;
    out.swap(deadlines_);
    return out;
  }

 private:
  std::atomic<bool> auto_{true};
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t waits_ = 0;
  std::vector<uint64_t> deadlines_;
};

// One engine call the caption layer made (recorded by the interposed engine functions).
struct EngineCall {
  std::string what;  // "text", "hline", "vline", "copy"
  int x = 0, y = 0, a = 0, b = 0;   // text: position; lines: x1/x or x, y, end; copy: position and size
  std::u16string text;
  uint32_t colour = 0;
};
void RecordCalls(bool on);
std::vector<EngineCall> TakeCalls();

// The captured standard output of a call.
// TV_TEST_VERBOSE=1 also shows it on standard error.
template <typename F>
std::string Output(F call) {
  testing::internal::CaptureStdout();
  call();
  std::string out = testing::internal::GetCapturedStdout();
  if (std::getenv("TV_TEST_VERBOSE")) fputs(out.c_str(), stderr);
  return out;
}

// Composes the screen and compares it with a golden picture of the tests' golden folder.
// Tolerance: a pixel differs when a channel is more than 8 apart; at most 0.2 % of the pixels may
// differ (glyph edges of another FreeType build). TV_UPDATE_GOLDEN=1 writes the picture instead.
void ExpectScreenMatchesGolden(const std::string& name, int width, int height, int flash_phase = 0,
                               uint32_t video = 0x406080);

// The caption palette's colours of entries 0 .. count - 1 as a PNG palette (a broadcaster's
// palette pictures use them).
inline std::vector<png_color> CaptionPalette(int count) {
  OzmoPaletteEntry entries[193];
  ACGAribPaletteEntries(entries);
  std::vector<png_color> out;
  for (int i = 0; i < count; i++) out.push_back({entries[i].red, entries[i].green, entries[i].blue});
  return out;
}

class Captions : public testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock_);
    // The graphics engine starts once per process and lives as long as it (it cannot start
    // again after it ended); each test's library start and stop take and give back their planes,
    // surfaces and context.
    ASSERT_TRUE(simgfx::AttachGraphics());
    if (!kshim::ModuleLoaded("blitter")) {
      ASSERT_EQ(kshim::Insmod(kshim_module_blitter()), 0);
    }
    Output([&] { CC_Arib_text_init(kPlane, 0, 0, plane_width_, plane_height_); });
    ASSERT_NE(chdir(tvtest::Root().c_str()), -1);
  }
  void TearDown() override {
    clock_.SetAuto(true);
    Output([] { CC_Arib_text_stop(); });
    plat::SetClock(nullptr);
    RecordCalls(false);
  }

  // A screen of a format and a window (x, y, width, height) for a caption type, in the usual order.
  static void Window(int type, int format, int x, int y, int width, int height) {
    Output([&] {
      CC_Arib_text_swf(type, format);
      CC_Arib_window_set_uposition(type, x, y);
      CC_Arib_window_set_usize(type, width, height);
    });
  }
  // Text bytes with the default designations (G0 Kanji in GL, G2 hiragana... as the decoder sets
  // them: `sets` the four code sets, GL and GR the invoked G-sets).
  static void Designate(int type, uint8_t g0, uint8_t g1, uint8_t g2, uint8_t g3, uint8_t gl, uint8_t gr = 4) {
    const uint8_t sets[4] = {g0, g1, g2, g3};
    const uint8_t invoke[2] = {gr, gl};
    CC_Arib_text_switch_control(type, sets, invoke);
  }
  static int Text(int type, const std::vector<uint8_t>& bytes) {
    int r = 0;
    Output([&] { r = CC_Arib_text_draw_text(type, bytes.data(), int(bytes.size())); });
    return r;
  }
  static void Show(int type) {
    Output([&] { CC_Arib_text_show(type); });
  }
  static void Colour(int type, int which, uint32_t rgba) {
    CC_Arib_text_set_txtcolor(type, which, int(rgba >> 24), int((rgba >> 16) & 0xFF), int((rgba >> 8) & 0xFF),
                              int(rgba & 0xFF));
  }

  // A pixel (palette index) of a surface.
  static int Px(const __dev_info* d, int x, int y) { return d->buffer[size_t(y) * d->lineLen + size_t(x)]; }
  static int Count(const __dev_info* d, int x0, int y0, int x1, int y1, int index) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += Px(d, x, y) == index;
    return n;
  }

  SteppedClock clock_;
  int plane_width_ = 960;
  int plane_height_ = 540;
};

// The same library on a full-HD plane.
class FullHdCaptions : public Captions {
 public:
  FullHdCaptions() {
    plane_width_ = 1920;
    plane_height_ = 1080;
  }
};

}  // namespace captest
