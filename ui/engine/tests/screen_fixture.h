// The engine's screens on the simulated board: the graphics engine started on this program's chip
// (once per process: the engine cannot be started again after it stopped), the engine's FreeType
// library, UI description files written under the test's root, and a root object over them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "pelo/display.h"
#include "pelo/layer.h"
#include "pelo/osd.h"
#include "pelo/painter.h"
#include "pelo/resource.h"
#include "pelo/scene.h"
#include "pelo_testing/ui_files.h"
#include "tvtest/graphics_board.h"

namespace screentest {

using pelotest::Bytes;

// The chip this program runs on, and what its graphics engine offers.
const tvtest::Chip& BoardChip();
inline bool SevenBitAlpha() { return (g_ge_features_inOzmo & 0x10000) != 0; }
inline bool NewModeBlend() { return (g_ge_features_inOzmo & 0x2) != 0; }
inline bool ScaledImages() { return (g_ge_features_inOzmo & 0x8) != 0; }

// The fonts the tests measure and draw with (Debian's fonts-ipafont-gothic, fonts-dejavu-core).
inline const char* IpaGothic() { return "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"; }
inline const char* DejaVuSans() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
bool HaveFile(const char* path);
#define REQUIRE_FONT(path) \
  if (!screentest::HaveFile(path)) GTEST_SKIP() << "font not installed: " << (path)

class Screen : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file of the UI description under the test's root; its path.
  std::string WriteFile(const std::string& name, const Bytes& bytes);
  // resource.rs listing `entries` in the folder of the UI description; its path.
  std::string WriteIndex(const std::vector<pelotest::ResourceEntry>& entries, const std::string& lineEnd = "\n");
  // A picture file of the UI description: w x h 32-bit pixels (0xAARRGGBB) from a function of x, y.
  template <class F>
  Bytes ImageFile(uint16_t width, uint16_t height, F pixel) {
    pelotest::ImageFile f;
    f.width = width;
    f.height = height;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        const uint32_t v = pixel(x, y);
        for (int k = 0; k < 4; k++) f.frames.push_back(static_cast<uint8_t>(v >> (8 * k)));
      }
    return pelotest::BuildImageFile(f);
  }

  // A root object over a UI description whose entry 1 is an OSD description of the given canvas
  // size and colour mode (5: 32 bits, 1: 8 bits) and whose other entries follow; the screen is
  // the canvas, at (0, 0).
  peloxx::OSD* OpenOsd(short width, short height, unsigned int colourMode, peloxx::SceneOption option,
                       const std::vector<pelotest::ResourceEntry>& more = {});
  // Scene 1 of the root object, opened over the whole canvas.
  peloxx::IScene* OpenScene(short width, short height);
  // A widget of the root object's factory (0 layer, 1 rectangle, 3 pattern).
  peloxx::IWidget* Make(unsigned int classId);
  peloxx::ILayer* MakeLayer() { return dynamic_cast<peloxx::ILayer*>(Make(0)); }

  std::string Golden(const std::string& name) const { return std::string(PELO_GOLDEN_DIR) + "/" + name; }

  std::string folder_;
  peloxx::OSD* osd_ = nullptr;
  fakes::DebugCapture debug_;
};

// Sets attributes of a widget from a table.
void Set(peloxx::IDynamic* target, std::initializer_list<std::pair<peloxx::AttrIndex, int>> values);

}  // namespace screentest
