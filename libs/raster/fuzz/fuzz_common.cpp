#include "fuzz_common.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture_builders.h"
#include "Utility.h"
#include "platform/clock.h"
#include "raster/format_decoders.h"
#include "raster/image_decoder.h"

namespace rasterfuzz {

namespace {

std::string g_root;

void RemoveRoot() {
  if (g_root.empty()) return;
  std::remove((g_root + "/meminfo").c_str());
  rmdir(g_root.c_str());
}

struct Setup {
  rt::InstantClock clock;
  std::vector<uint8_t> cache = std::vector<uint8_t>(1 << 20);
  Setup() {
    char dir[] = "/tmp/rasterfuzz-XXXXXX";
    if (mkdtemp(dir)) {
      g_root = dir;
      // Free memory for pictures of up to 2 MB past the decoders' 3 MB reserve: every path of the
      // decoders (and the refusal of what does not fit) is reached with small canvases, and a tiny
      // file that declares a huge one costs a run no more than a few milliseconds.
      if (FILE* f = std::fopen((g_root + "/meminfo").c_str(), "w")) {
        std::fputs("MemTotal: 65536 kB\nMemFree: 5120 kB\nBuffers: 0 kB\nCached: 0 kB\n", f);
        std::fclose(f);
        set_meminfo_file((g_root + "/meminfo").c_str());
      }
      setenv("TV_ROOT", dir, 1);
      std::atexit(RemoveRoot);
    }
    plat::SetClock(&clock);
    // The decoders' reports (standard output and the log) are not what is under test.
    std::freopen("/dev/null", "w", stdout);
    MessageSetSink([](int, int, const char*, void*) {}, nullptr);
    Corv_ImageAlocBuf(cache.data(), unsigned(cache.size()));
    Corv_ImageDec_SlideDispMode(1);
  }
};

Setup& Once() {
  static Setup setup;
  return setup;
}

int Draw(uint32_t*, int, uint16_t, uint16_t, uint16_t, uint16_t, int) { return 0; }

}  // namespace

void DecodePicture(const uint8_t* data, size_t size, const char* name) {
  Once();
  const std::vector<uint8_t> bytes(data, data + size);
  const ImageReader reader = rt::MemoryReader(&bytes);
  Corv_ImageDec_SetReader(&reader);
  for (int attr : {0, 2}) {
    ImageDecOpenParam param{};
    param.fileName = name;
    param.reqWidth = 40;
    param.reqHeight = 30;
    param.dispAttr = attr;
    const int id = Corv_ImageDec_Init(&param);
    if (id < 0) return;
    Corv_ImageDec_SetDispAttr(id, attr, 3, 5, 37, 23);
    Corv_ImageDec_RegGfxDrawLineFunc(id, Draw);
    Corv_ImageDec_ShowImage(id);
    if (attr == 2) Corv_ImageDec_ShowThumbnail(id);
    Corv_ImageDec_ZoomRotateImage(id, 1 + attr, 1, 2, 30, 20);
    Corv_ImageDec_DeInit(id);
  }
}

}  // namespace rasterfuzz
