// osdshot: writes what the simulated board's screen shows (the visible OSD planes over a video
// layer) to a PNG file.
//
//   osdshot [-w width] [-h height] [--video RRGGBB | --bars] [--info] out.png
//
// The board is the one of TV_ROOT (its physical-memory file), so run it beside the programs that
// draw, with the same TV_ROOT. The video layer is one colour (default black) or colour bars.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "simgfx/gfx.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: osdshot [-w width] [-h height] [--video RRGGBB | --bars] [--info] out.png\n");
  return 2;
}

bool ParseInt(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end || v < low || v > high) return false;
  *out = int(v);
  return true;
}

simgfx::Image Bars(int width, int height) {
  static const uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  simgfx::Image img;
  img.width = width;
  img.height = height;
  img.rgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint32_t c = kBars[x * 8 / width];
      uint8_t* p = &img.rgb[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
    }
  return img;
}

void PrintPlanes() {
  for (int n = 0; n < 4; n++) {
    const simgfx::PlaneState s = simgfx::ReadPlane(n);
    std::printf("plane %d: %s%s, %d bpp, %dx%d at 0x%08x pitch %u, shown %dx%d at (%d,%d), slot source %d\n", n,
                s.enabled ? "enabled" : "disabled", s.on ? "" : " (off)", s.bpp, s.width, s.height, s.start, s.pitch,
                s.display_width, s.display_height, s.x, s.y, s.source);
  }
}

}  // namespace

int main(int argc, char** argv) {
  simgfx::Scene scene;
  scene.width = 1920;
  scene.height = 1080;
  bool bars = false, info = false;
  const char* out = nullptr;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if ((a == "-w" || a == "-h") && i + 1 < argc) {
      if (!ParseInt(argv[++i], 1, 8192, a == "-w" ? &scene.width : &scene.height)) return Usage();
    } else if (a == "--video" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(argv[++i], &end, 16);
      if (!end || *end || v > 0xFFFFFF) return Usage();
      scene.video_rgb = uint32_t(v);
    } else if (a == "--bars") {
      bars = true;
    } else if (a == "--info") {
      info = true;
    } else if (!a.empty() && a[0] != '-' && !out) {
      out = argv[i];
    } else {
      return Usage();
    }
  }
  if (!out) return Usage();
  if (info) PrintPlanes();
  simgfx::Image video;
  if (bars) {
    video = Bars(scene.width, scene.height);
    scene.video = &video;
  }
  const simgfx::Image screen = simgfx::Compose(scene);
  if (!simgfx::WritePng(out, screen)) {
    std::fprintf(stderr, "osdshot: cannot write %s\n", out);
    return 1;
  }
  std::printf("osdshot: wrote %s (%dx%d)\n", out, screen.width, screen.height);
  return 0;
}
