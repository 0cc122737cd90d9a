// The graphics engine on the simulated board: the plane and engine models attached, the blitter
// driver loaded, the engine started.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../src/internal.h"
#include "tvtest/graphics_board.h"

namespace ozmotest {

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

using tvtest::Chip;
using tvtest::kBexa;
using tvtest::kNexoC;
using tvtest::kTarq;

class Engine : public testing::Test {
 protected:
  void SetUp() override { Start(chip_, init_); }
  void TearDown() override {
    simgfx::RecordEngineWrites(false);
    if (started_) Corv_Ozmo_Destroy();
    ozmo::ForgetShutdown();  // the next test starts the engine as a new process would
    if (kshim::ModuleLoaded("blitter")) kshim::Rmmod("blitter");
  }

  void Start(const Chip& chip, bool init = true) {
    ASSERT_TRUE(tvtest::BringUpGraphics(chip));
    if (init) {
      ASSERT_EQ(Corv_Ozmo_Init(), 1);
      started_ = true;
    }
  }

  // A new surface; fails the test when none can be had.
  __dev_info* Surface(int width, int height, int bpp, int* id = nullptr) {
    __dev_info* d = nullptr;
    const int sid = Corv_Ozmo_NewSurf(width, height, bpp, &d);
    EXPECT_GE(sid, 0);
    if (id) *id = sid;
    return d;
  }

  // OSD plane 8 as a shown 32-bit plane of width x height (1:1); its record, from malloc.
  static __dev_info* ShownPlane(int width, int height) {
    auto* plane = static_cast<__dev_info*>(calloc(1, sizeof(__dev_info)));
    plane->planeId = 8;
    plane->width = width;
    plane->height = height;
    plane->bpp = 32;
    plane->planeScale = (uint32_t(height) << 16) | uint32_t(width);
    EXPECT_EQ(Corv_Ozmo_InitHW(plane), 1);
    EXPECT_EQ(Corv_Ozmo_ShowPlane(8), 0);
    return plane;
  }

  // Pixel (x, y) of a record, little-endian at its depth.
  static uint32_t Px(const __dev_info* d, int x, int y) { return tvtest::Px(d, x, y); }
  static void SetPx(__dev_info* d, int x, int y, uint32_t v) { tvtest::SetPx(d, x, y, v); }
  static void Fill(__dev_info* d, uint32_t v) { tvtest::Fill(d, v); }

  // Register writes of one call, as the engine model saw them.
  template <typename F>
  static Writes Record(F call) {
    simgfx::RecordEngineWrites(true);
    call();
    Writes out;
    for (const simgfx::EngineWrite& w : simgfx::TakeEngineWrites()) out.emplace_back(w.offset, w.value);
    simgfx::RecordEngineWrites(false);
    return out;
  }

  static uint32_t BaseWord(const __dev_info* d) {
    const __dev_info* root = get_root_plane();
    const uint32_t phys = uint32_t(d->buffer - root->baseFB) + root->basePhyFB;
    return ((phys >> 4) & 0x3FFFFF) + (uint32_t(d->lineLen) << 18);
  }

  Chip chip_ = kTarq;
  bool init_ = true;
  bool started_ = false;
};

class BexaEngine : public Engine {
 public:
  BexaEngine() { chip_ = kBexa; }
};
class NexoEngine : public Engine {
 public:
  NexoEngine() { chip_ = kNexoC; }
};

// Composes the screen (width x height from the top-left) and compares its pixels with a golden
// picture of the tests' golden folder; TV_UPDATE_GOLDEN=1 writes the picture instead.
inline void ExpectScreenMatchesGolden(const char* name, int width, int height) {
  tvtest::ExpectScreenMatchesGolden(std::string(OZMO_GOLDEN_DIR) + "/" + name, width, height, tvtest::kExact);
}

// "offset=value" lines, for readable failures.
inline std::string Show(const Writes& w) {
  std::string s;
  char buf[48];
  for (const auto& e : w) {
    snprintf(buf, sizeof buf, "%u=0x%x\n", e.first, e.second);
    s += buf;
  }
  return s;
}

}  // namespace ozmotest
