#include "fuzz_common.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
      // Free memory for pictures of up to 128 KB past the decoders' 3 MB reserve: every path of the
      // decoders (and the refusal of what does not fit) is reached with small canvases (the display
      // rectangle is 40 x 30), and a tiny file that declares a huge one is refused before any pixel
      // work instead of filling and copying megabytes on every run.
      if (FILE* f = std::fopen((g_root + "/meminfo").c_str(), "w")) {
        std::fputs("MemTotal: 65536 kB\nMemFree: 3200 kB\nBuffers: 0 kB\nCached: 0 kB\n", f);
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

// The picture's bytes read in place, as a file of the set would be read (a seek past the end is
// allowed, reads there give nothing): no stream buffer is allocated and filled for each open, which
// cost a run more than the decoding of a small picture.
struct Cursor {
  size_t at = 0;
  bool eof = false;
};
const uint8_t* g_data = nullptr;
size_t g_size = 0;

void* CursorOpen(const char*, const char*) { return new Cursor; }
int CursorClose(void* handle) {
  delete static_cast<Cursor*>(handle);
  return 0;
}
void CursorRewind(void* handle) {
  Cursor* c = static_cast<Cursor*>(handle);
  c->at = 0;
  c->eof = false;
}
int CursorSeek(void* handle, long offset, int whence) {
  Cursor* c = static_cast<Cursor*>(handle);
  const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? long(c->at) : whence == SEEK_END ? long(g_size) : -1;
  if (base < 0 || (offset < 0 && -offset > base) || (offset > 0 && offset > LONG_MAX - base)) return -1;
  c->at = size_t(base + offset);
  c->eof = false;
  return 0;
}
int CursorGetc(void* handle) {
  Cursor* c = static_cast<Cursor*>(handle);
  if (c->at >= g_size) {
    c->eof = true;
    return EOF;
  }
  return g_data[c->at++];
}
int CursorEof(void* handle) { return static_cast<Cursor*>(handle)->eof ? 1 : 0; }
size_t CursorRead(void* buffer, size_t size, size_t count, void* handle) {
  Cursor* c = static_cast<Cursor*>(handle);
  if (size == 0 || count == 0) return 0;
  const size_t left = c->at < g_size ? g_size - c->at : 0;
  // As fread: a short read takes the bytes there are, the partial item too.
  const size_t bytes = count > left / size ? left : size * count;
  if (bytes) std::memcpy(buffer, g_data + c->at, bytes);
  c->at += bytes;
  if (count > left / size) c->eof = true;
  return bytes / size;
}
long CursorTell(void* handle) { return long(static_cast<Cursor*>(handle)->at); }
void NotCalled() {}

int Draw(uint32_t*, int, uint16_t, uint16_t, uint16_t, uint16_t, int) { return 0; }

}  // namespace

void DecodePicture(const uint8_t* data, size_t size, const char* name) {
  Once();
  g_data = data;
  g_size = size;
  // Tell is taken with the record's unused entry only.
  const ImageReader reader = {CursorOpen, CursorClose, CursorRewind, CursorSeek, CursorGetc,
                              CursorEof,  CursorRead,  NotCalled,    CursorTell};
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
    // Once more at the decoded size: rows converted one to one, without sampling.
    int width = 0, height = 0;
    if (Corv_ImageDec_GetImageSize(id, &width, &height, 0) == 0 && width > 0 && height > 0) {
      Corv_ImageDec_SetDispAttr(id, attr, 0, 0, width, height);
      Corv_ImageDec_ShowImage(id);
    }
    if (attr == 2) Corv_ImageDec_ShowThumbnail(id);
    Corv_ImageDec_ZoomRotateImage(id, 1 + attr, 1, 2, 30, 20);
    Corv_ImageDec_DeInit(id);
  }
}

}  // namespace rasterfuzz
