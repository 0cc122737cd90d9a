// The graphics engine in memory: surfaces are plain buffers, drawing calls are recorded.
#include "fakes.h"

#include <cstring>

unsigned int g_ge_features_inOzmo = 0;

namespace fakes {
void ResetGraphicsFeatures() { g_ge_features_inOzmo = 0; }
}  // namespace fakes

using fakes::GetOzmo;

extern "C" {

int Corv_Ozmo_Init(void) {
  GetOzmo().calls.push_back("Init");
  return 1;
}
int Corv_Ozmo_Destroy(void) {
  GetOzmo().calls.push_back("Destroy");
  return 1;
}

int Corv_Ozmo_NewSurf(int width, int height, int bitsPerPixel, struct __dev_info** description) {
  auto& o = GetOzmo();
  // The counter gives the number of surfaces still allowed. With 2, two calls succeed and every
  // later one fails, as it stays at 0; a negative value never fails.
  if (o.failNewSurfAfter == 0) return -1;
  if (o.failNewSurfAfter > 0) o.failNewSurfAfter--;
  auto s = std::make_unique<fakes::Surface>();
  s->info.width = static_cast<unsigned int>(width);
  s->info.height = static_cast<unsigned int>(height);
  s->info.bpp = static_cast<unsigned int>(bitsPerPixel);
  // The line length is rounded up to a multiple of 16 bytes: 10 pixels of 32 bits take 40 bytes
  // and get 48. Code that assumes width times pixel size lands in the wrong row.
  s->info.lineLen = ((static_cast<unsigned int>(width) * bitsPerPixel) / 8 + 15) & ~15u;
  s->info.size = s->info.lineLen * static_cast<unsigned int>(height);
  // The fill value makes pixels that nobody wrote stand out from ones cleared to 0.
  s->memory.assign(s->info.size, 0xEE);
  // The pointer goes into the vector, so the memory must not be resized afterwards.
  s->info.buffer = s->memory.data();
  const int id = o.nextId++;
  s->info.surfId = id;
  *description = &s->info;
  // Moving the unique_ptr leaves the Surface where it is, so the description handed to the caller
  // stays valid until the surface is freed.
  o.surfaces[id] = std::move(s);
  return id;
}

int Corv_Ozmo_FreeSurf(int id) {
  auto& o = GetOzmo();
  o.calls.push_back(fakes::Fmt("FreeSurf", {id}));
  // Erasing the entry also destroys the description and the pixels. An unknown id is logged and
  // returns -1.
  return o.surfaces.erase(id) ? 1 : -1;
}

int Corv_Ozmo_DrawRect(struct __dev_info* surface, int left, int top, int right, int bottom, unsigned int colour) {
  // Drawing is logged without touching the pixels, and a null surface appears as -1.
  GetOzmo().calls.push_back(fakes::Fmt("DrawRect", {surface ? surface->surfId : -1, left, top, right, bottom, colour}));
  return surface ? 1 : -1;
}

int Corv_Ozmo_Bitblt_Ext(int context, struct __dev_info* target, int x, int y, int width, int height,
                         struct __dev_info* source, int sourceX, int sourceY) {
  GetOzmo().calls.push_back(fakes::Fmt("Bitblt", {context, target ? target->surfId : -1, x, y, width, height,
                                                  source ? source->surfId : -1, sourceX, sourceY}));
  return (target && source) ? 1 : -1;
}

int Corv_Ozmo_SetCtx_SrcColorKey(int context, int enable, int mode, unsigned int key) {
  GetOzmo().calls.push_back(fakes::Fmt("ColorKey", {context, enable, mode, key}));
  return 1;
}
int Corv_Ozmo_SetCtx_ScalingSwitch(int context, unsigned char on, int mode) {
  GetOzmo().calls.push_back(fakes::Fmt("Scaling", {context, on, mode}));
  return 1;
}
int Corv_Ozmo_SetCtx_ScalingSrcDimension(int context, int width, int height) {
  GetOzmo().calls.push_back(fakes::Fmt("ScalingSource", {context, width, height}));
  return 1;
}

// Copies height rows of `pitch` bytes, `width` pixels of each, into the surface at (x, y).
static int CopyIn(const char* name, unsigned int* pixels, int width, int height, int bpp, int pitch,
                  struct __dev_info* target, int x, int y) {
  auto& o = GetOzmo();
  o.calls.push_back(fakes::Fmt(name, {width, height, bpp, pitch, target ? target->surfId : -1, x, y}));
  fakes::Surface* s = o.Find(target);
  // A null target, or one that is not a live surface, is logged but receives nothing.
  if (!s) return -1;
  const int bytesPerPixel = bpp / 8;
  const auto* src = reinterpret_cast<const uint8_t*>(pixels);
  for (int r = 0; r < height; r++) {
    // Rows and columns outside the target are skipped, not moved: with x = -2 the first two source
    // pixels of a row are dropped and the third lands in column 0.
    if (y + r < 0 || y + r >= static_cast<int>(target->height)) continue;
    for (int c = 0; c < width; c++) {
      if (x + c < 0 || x + c >= static_cast<int>(target->width)) continue;
      std::memcpy(s->memory.data() + size_t(y + r) * target->lineLen + size_t(x + c) * bytesPerPixel,
                  src + size_t(r) * pitch + size_t(c) * bytesPerPixel, bytesPerPixel);
    }
  }
  return 1;
}

int Corv_Ozmo_ShmToDevCopy(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                           struct __dev_info* target, int x, int y) {
  return CopyIn("ShmToDevCopy", pixels, width, height, bitsPerPixel, pitch, target, x, y);
}

int Corv_Ozmo_ShmToDevCopyWithByteSwitching(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                                            struct __dev_info* target, int x, int y) {
  // The bytes are copied in their given order here as well; the log name alone tells which call
  // was made.
  return CopyIn("ShmToDevCopySwitched", pixels, width, height, bitsPerPixel, pitch, target, x, y);
}

void MHEG_draw_bitmap(struct __dev_info* target, int x, int y, int pitch, int width, int height, unsigned char*,
                      int sourceX, int sourceY) {
  GetOzmo().calls.push_back(
      fakes::Fmt("MHEG_draw_bitmap", {target ? target->surfId : -1, x, y, pitch, width, height, sourceX, sourceY}));
}

}  // extern "C"
