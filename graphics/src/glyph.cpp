// Glyph drawing: single glyph bitmaps put onto surfaces by CPU-fed transfers through the engine's
// pixel data port. Monochrome glyphs by colour expansion; anti-aliased glyphs by the engine's alpha
// writing (32-bit surfaces on chips that have it) or blended in software; four-colour glyphs split
// into three one-bit planes; caller-supplied one-bit bitmaps enlarged or as they are.
//
// A glyph that leaves its surface is cut at the surface's edges before its data go to the engine,
// so nothing is written outside the surface whatever the pen position.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "text_internal.h"

namespace ozmo {
namespace {

const char kSource[] = "corv_ozmo_gfxapi";

constexpr uint32_t kCmdExpandGlyph = 0x00400040;  // bits 22 and 6: one-bit glyph expansion
constexpr uint32_t kCmdKeyedGlyph = 0x40401040;   // clipping, expansion, 0 bits not drawn
constexpr uint32_t kCmdOpaqueGlyph = 0x40400040;  // clipping, expansion, 0 bits in register 48
constexpr size_t kPlaneBytes = 1300;

uint32_t Pos(int x, int y) { return (uint32_t(x) << 16) + (uint32_t(y) & 0x1FFF); }
uint32_t Size(int w, int h) { return (uint32_t(w) << 16) + (uint32_t(h) & 0xFFFF); }

// Programs the rectangle of a glyph whose top-left pixel is (x, y) and starts the operation.
void Place(__dev_info* s, int x, int y, int w, int h) {
  SetGERegD(s, kRegDstPos, Pos(x, y));
  SetGERegD(s, kRegSize, Size(w, h));
  Ctrl() = (Ctrl() & ~7u) | kCtrlOpRect;
  SetGERegD(s, kRegControl, Ctrl());
}

// Cuts a glyph drawn at pen x, baseline y to the surface: false when nothing of it is left;
// otherwise *g describes the part left (with its stream in *storage when it had to be cut).
bool ClipGlyph(const __dev_info* s, FT2GlyphInfo* g, int x, int y, bool grey, std::vector<uint32_t>* storage) {
  const int64_t x0 = int64_t(x) + g->left, y0 = int64_t(y) - g->top;
  const int64_t vx0 = std::max<int64_t>(x0, 0), vy0 = std::max<int64_t>(y0, 0);
  const int64_t vx1 = std::min<int64_t>(x0 + g->width, s->width), vy1 = std::min<int64_t>(y0 + g->height, s->height);
  if (vx1 <= vx0 || vy1 <= vy0) return false;
  if (vx0 == x0 && vy0 == y0 && vx1 == x0 + g->width && vy1 == y0 + g->height) return true;
  const int dx = int(vx0 - x0), dy = int(vy0 - y0), w = int(vx1 - vx0), h = int(vy1 - vy0);
  const size_t in_row = grey ? size_t(g->width) : (size_t(g->width) + 7) / 8;
  const size_t out_row = grey ? size_t(w) : (size_t(w) + 7) / 8;
  storage->assign(StreamWords(out_row * size_t(h)), 0);
  for (int r = 0; r < h; r++) {
    const size_t src = size_t(r + dy) * in_row, dst = size_t(r) * out_row;
    for (int c = 0; c < w; c++) {
      if (grey) {
        SetStreamByte(storage->data(), dst + size_t(c), StreamByte(g->buffer, src + size_t(c + dx)));
      } else if (StreamByte(g->buffer, src + size_t(c + dx) / 8) & (0x80 >> ((c + dx) & 7))) {
        const size_t k = dst + size_t(c) / 8;
        SetStreamByte(storage->data(), k, uint8_t(StreamByte(storage->data(), k) | (0x80 >> (c & 7))));
      }
    }
  }
  g->left += dx;
  g->top -= dy;
  g->width = w;
  g->height = h;
  g->buffer = storage->data();
  return true;
}

// False for a glyph with nothing to draw: width 0 (a space), or a size that is no bitmap (logged
// at `level`).
bool Drawable(const FT2GlyphInfo* g, int level, const char* fn) {
  if (g->width == 0) return false;
  if (g->width < 0 || g->height <= 0) {
    OZMO_TRACE_AT(level, kSource, fn, "font glyph is zero width=%d, height=%d\n", g->width, g->height);
    return false;
  }
  return true;
}

// The part of a glyph at pen x, baseline y that lies on the surface.
class OnSurface {
 public:
  OnSurface(const __dev_info* s, const FT2GlyphInfo* glyph, int x, int y, bool grey) : g(*glyph) {
    visible = ClipGlyph(s, &g, x, y, grey, &cut_);
  }
  FT2GlyphInfo g;
  bool visible;

 private:
  std::vector<uint32_t> cut_;
};

// Background of a pixel: the given colour, or the surface's own pixel for -1.
uint32_t Background(__dev_info* s, uint32_t background, int x, int y) {
  return background == 0xFFFFFFFFu ? uint32_t(Corv_Ozmo_GetPoint(s, x, y)) : background;
}

}  // namespace

int Ozmo_DrawChar(__dev_info* s, const FT2GlyphInfo* glyph, int x, int y) {
  if (!Drawable(glyph, 0, __func__)) return 1;
  const OnSurface on(s, glyph, x, y, false);
  if (!on.visible) return 1;
  const FT2GlyphInfo& g = on.g;
  Place(s, x + g.left, y - g.top, g.width, g.height);
  const size_t words = (size_t(g.height) * ((size_t(g.width) + 7) / 8) + 3) / 4;
  DataPortWriteRun(s, g.buffer, words);
  return 1;
}

int Ozmo_DrawHWAntiAliasChar(__dev_info* s, const FT2GlyphInfo* glyph, int x, int y) {
  if (s->bpp != 32 || !Drawable(glyph, 2, __func__)) return 1;
  const OnSurface on(s, glyph, x, y, true);
  if (!on.visible) return 1;
  const FT2GlyphInfo& g = on.g;
  Place(s, x + g.left, y - g.top, g.width, g.height);
  const bool full = (g_ge_features_inOzmo & kFeatNewMode) != 0;
  const size_t pixels = size_t(g.width) * size_t(g.height);
  DataPortStream port(s);
  for (size_t k = 0; k < pixels; k++) {
    const uint32_t grey = StreamByte(g.buffer, k);
    port.Put((full ? grey : (grey + 1) / 2) << 24);
  }
  return 1;
}

// Software blending, one word a pixel (4-bit alpha in bits 24-27, bit 28 kept from the background).
void Ozmo_Draw32bitAntiAliasChar(__dev_info* s, const FT2GlyphInfo* g, uint32_t F, uint32_t background, int x0,
                                 int y0) {
  DataPortStream port(s);
  size_t k = 0;
  for (int r = 0; r < g->height; r++) {
    for (int c = 0; c < g->width; c++, k++) {
      const uint32_t grey = StreamByte(g->buffer, k), f = grey + 1, b = 256 - grey;
      const uint32_t B = Background(s, background, x0 + c, y0 + r);
      uint32_t colour;
      if (((B >> 24) & 0xF) == 0) {
        colour = F & 0xFFFFFF;
      } else {
        colour = (((B & 0xFF0000) * b + (F & 0xFF0000) * f) >> 8) & 0xFF0000;
        colour |= (((B & 0xFF00) * b + (F & 0xFF00) * f) >> 8) & 0xFF00;
        colour |= (((B & 0xFF) * b + (F & 0xFF) * f) >> 8) & 0xFF;
      }
      const uint32_t fa = (F >> 24) & 0xF, ba = (B >> 24) & 0xF;
      const uint32_t alpha = fa == ba ? fa : ((ba * b + fa * f) >> 8) & 0xF;
      port.Put((alpha << 24) | colour | (B & 0x10000000));
    }
  }
}

// Software blending at 15 and 16 bits a pixel, two pixels a word, each row starting a new word.
void Ozmo_Draw16bitAntiAliasChar(__dev_info* s, const FT2GlyphInfo* g, uint32_t F, uint32_t background, int x0,
                                 int y0) {
  const bool sixteen = s->bpp == 16;
  DataPortStream port(s);
  size_t k = 0;
  for (int r = 0; r < g->height; r++) {
    uint32_t word = 0;
    for (int c = 0; c < g->width; c++, k++) {
      const uint32_t grey = StreamByte(g->buffer, k), f = grey + 1, b = 256 - grey;
      const uint32_t B = Background(s, background, x0 + c, y0 + r) & 0xFFFF;
      uint32_t p = (((B & 0x7C00) * b + (F & 0x7C00) * f) >> 8) & 0x7C00;
      p |= (((B & 0x3E0) * b + (F & 0x3E0) * f) >> 8) & 0x3E0;
      p |= (((B & 0x1F) * b + (F & 0x1F) * f) >> 8) & 0x1F;
      if (sixteen) p |= ((F & 0x8000) == (B & 0x8000)) ? (F & 0x8000) : 0x8000;
      else p |= B & 0x8000;
      if (c % 2 == 0) {
        word = p;
      } else {
        port.Put(word | (p << 16));
      }
    }
    if (g->width % 2) port.Put(word | ((sixteen ? (F & 0x8000) : 0) << 16));
  }
}

int Ozmo_DrawAntiAliasChar(__dev_info* s, const FT2GlyphInfo* glyph, int x, int y, uint32_t foreground,
                           uint32_t background) {
  if (!Drawable(glyph, 0, __func__)) return 1;
  // The pixels are sent whole: no one-bit expansion.
  Cmd() &= ~kCmdExpandGlyph;
  SetGERegD(s, kRegCommand, Cmd());
  if (s->bpp == 8) return 0;
  if (s->bpp != 15 && s->bpp != 16 && s->bpp != 32) {
    std::printf("Assert FAILED, File:%s Line:%d Routine:%s \n", kSource, __LINE__, __func__);
    std::fflush(stdout);
    return 1;
  }
  const OnSurface on(s, glyph, x, y, true);
  if (!on.visible) return 1;
  const FT2GlyphInfo& g = on.g;
  const int x0 = x + g.left, y0 = y - g.top;
  Place(s, x0, y0, g.width, g.height);
  if (s->bpp == 32) Ozmo_Draw32bitAntiAliasChar(s, &g, foreground, background, x0, y0);
  else Ozmo_Draw16bitAntiAliasChar(s, &g, foreground, background, x0, y0);
  return 1;
}

// ------------------------------------------------------------------ four-colour characters

namespace {

bool g_c4c_ready = false;
// The full-ink plane and the two middle planes, as glyph records with streams of their own.
FT2GlyphInfo g_c4c_fontcache, g_c4c_mid_fg_cache, g_c4c_mid_bg_cache;
std::vector<uint32_t> g_c4c_words[3];

void Ozmo_C4C_CacheInit() {
  if (g_c4c_ready) return;
  for (auto& w : g_c4c_words) w.assign(StreamWords(kPlaneBytes), 0);
  g_c4c_ready = true;
}

// Splits a grey glyph: 192-255 full ink, 128-191 the first middle level, 64-127 the second. The
// planes grow for a glyph larger than they hold.
void Ozmo_C4C_RenderGrey2fontcache(const FT2GlyphInfo* g) {
  FT2GlyphInfo* planes[3] = {&g_c4c_fontcache, &g_c4c_mid_fg_cache, &g_c4c_mid_bg_cache};
  const size_t row = (size_t(g->width) + 7) / 8;
  for (int i = 0; i < 3; i++) {
    std::vector<uint32_t>& w = g_c4c_words[i];
    const size_t need = std::max(StreamWords(row * size_t(g->height)), StreamWords(kPlaneBytes));
    if (w.size() < need) w.resize(need);
    std::fill(w.begin(), w.end(), 0);
    *planes[i] = *g;
    planes[i]->buffer = w.data();
  }
  size_t k = 0;
  for (int r = 0; r < g->height; r++) {
    for (int c = 0; c < g->width; c++, k++) {
      const unsigned grey = StreamByte(g->buffer, k);
      const int plane = grey >= 192 ? 0 : grey >= 128 ? 1 : grey >= 64 ? 2 : -1;
      if (plane < 0) continue;
      uint32_t* w = g_c4c_words[plane].data();
      const size_t at = size_t(r) * row + size_t(c) / 8;
      SetStreamByte(w, at, uint8_t(StreamByte(w, at) | (0x80 >> (c & 7))));
    }
  }
}

}  // namespace

void Ozmo_C4C_CacheDestory() {
  for (auto& w : g_c4c_words) std::vector<uint32_t>().swap(w);
  g_c4c_ready = false;
}

int Ozmo_DrawFourColorChar(DrawContext* ctx, __dev_info* s, const FT2GlyphInfo* glyph, int x, int y,
                           uint32_t foreground, uint32_t background) {
  if (glyph->width == 0) return 1;
  if (!ctx) {
    OZMO_TRACE(0, "Ozmo_DrawFourColorChar:context ERROR");
    return -1;
  }
  if (!Drawable(glyph, 0, __func__)) return 1;
  Ozmo_C4C_CacheInit();
  Ozmo_C4C_RenderGrey2fontcache(glyph);
  Ozmo_DrawChar(s, &g_c4c_fontcache, x, y);
  SetGERegD(s, kRegSrcKey1, GEColorVal(ctx->midColor1, s->bpp));
  Cmd() |= kCmdKeyedGlyph;
  SetGERegD(s, kRegCommand, Cmd());
  Ozmo_DrawChar(s, &g_c4c_mid_fg_cache, x, y);
  SetGERegD(s, kRegSrcKey1, GEColorVal(ctx->midColor2, s->bpp));
  SetGERegD(s, kRegCommand, Cmd());
  Ozmo_DrawChar(s, &g_c4c_mid_bg_cache, x, y);
  SetGERegD(s, kRegSrcKey1, GEColorVal(foreground, s->bpp));
  SetGERegD(s, kRegSrcKey0, GEColorVal(background, s->bpp));
  if (background != 0xFFFFFFFFu) {
    Cmd() &= ~kCmdSrcKey;
    Cmd() |= kCmdOpaqueGlyph;
  } else {
    Cmd() |= kCmdKeyedGlyph;
  }
  SetGERegD(s, kRegCommand, Cmd());
  return 1;
}

// ------------------------------------------------------------------ caller's one-bit bitmaps

namespace {

// A caller's one-bit bitmap: rows `pitch` bytes apart, each starting at bit `offset` of its first
// byte.
struct Bits {
  const uint8_t* data;
  int offset, width, height, pitch;
};

// Cuts an enlarged bitmap at (x, y) to the surface (in bytes of its rows, each expanded pixel
// `hf` bytes wide, each row `vf` rows high). False when nothing is left.
bool ClipBits(const __dev_info* s, Bits* b, int* x, int* y, int hf, int vf) {
  const int bytes_per_pixel = s->bpp == 15 ? 2 : s->bpp / 8;
  const int64_t row_bytes = int64_t(s->width) * bytes_per_pixel;
  int64_t c0 = 0, c1 = b->width, r0 = 0, r1 = b->height;
  if (*x < 0) c0 = (-int64_t(*x) + hf - 1) / hf;
  if (*y < 0) r0 = (-int64_t(*y) + vf - 1) / vf;
  c1 = std::min<int64_t>(c1, (row_bytes - *x) / hf);
  r1 = std::min<int64_t>(r1, (int64_t(s->height) - *y) / vf);
  if (c1 <= c0 || r1 <= r0) return false;
  const int64_t first_bit = b->offset + c0;
  b->data += r0 * b->pitch + first_bit / 8;
  b->offset = int(first_bit % 8);
  b->width = int(c1 - c0);
  b->height = int(r1 - r0);
  *x += int(c0 * hf);
  *y += int(r0 * vf);
  return true;
}

// Sends rows of a caller's bitmap as a byte stream, four bytes a word, the first in the least
// significant byte; a last partial word as well.
void SendBits(__dev_info* s, const Bits& b) {
  const size_t row = (size_t(b.offset) + size_t(b.width) + 7) / 8;
  DataPortStream port(s);
  uint32_t word = 0;
  size_t n = 0;
  for (int r = 0; r < b.height; r++) {
    const uint8_t* p = b.data + int64_t(r) * b.pitch;
    for (size_t i = 0; i < row; i++, n++) {
      word |= uint32_t(p[i]) << (8 * (n % 4));
      if (n % 4 == 3) {
        port.Put(word);
        word = 0;
      }
    }
  }
  if (n % 4) port.Put(word);
}

void CheckExpand(__dev_info* s, const void* bits, int offset, int width, int height, int x, int hf, int vf,
                 int pass, bool outer) {
  OZMO_CHECK(x % 2 == 0);
  if (outer) OZMO_CHECK(hf == 1 || hf == 2);
  OZMO_CHECK(s != nullptr && bits != nullptr);
  OZMO_CHECK(offset >= 0 && offset <= 7);
  OZMO_CHECK(width >= 1 && width <= 199 && height >= 1 && height <= 199);
  OZMO_CHECK(hf >= 1 && hf <= 4 && vf >= 1 && vf <= 4);
  OZMO_CHECK(pass >= 1 && pass <= vf && pass <= 5);
}

// One pass of an enlarged bitmap: every source row at every vf-th destination row, starting
// pass - 1 rows below the surface origin. `ctx` programs its clip window (the _Ext form).
int ExpandPass(DrawContext* ctx, __dev_info* s, Bits b, uint32_t background, uint32_t foreground, int x, int y,
               int hf, int vf, int pass) {
  CheckExpand(s, b.data, b.offset, b.width, b.height, x, hf, vf, pass, false);
  if (!s || !b.data || b.offset < 0 || b.offset > 7 || b.width < 1 || b.height < 1 || hf < 1 || hf > 4 ||
      vf < 1 || vf > 4 || pass < 1 || pass > vf)
    return 1;
  if (!ClipBits(s, &b, &x, &y, hf, vf)) return 1;
  const int row = (y + vf - pass) >= 0 ? (y + vf - pass) / vf : (y - pass + 1) / vf;
  const int column = hf == 2 ? x / 2 : x;
  GetMutexLock4GE(s);
  const uint32_t phys = PhysOf(s) + uint32_t(pass - 1) * uint32_t(s->lineLen);
  const uint32_t depth_bytes = uint32_t(s->bpp == 15 ? 2 : s->bpp / 8);
  SetGERegD(s, kRegDstBase, ((phys >> 4) & 0x3FFFFF) + ((uint32_t(s->lineLen) * depth_bytes * uint32_t(vf)) << 18));
  if (phys & (1u << 26)) Cmd() |= kCmdDstHigh;
  if (ctx) Set_ClipWindow(ctx, s);
  SetGERegD(s, kRegSrcKey1, foreground);
  SetGERegD(s, kRegSrcKey0, background);
  Cmd() |= kCmdExpandGlyph | (uint32_t(b.offset) << 24);
  SetGERegD(s, kRegCommand, Cmd());
  SetRop3(0xCC);
  Ctrl() = (Ctrl() & ~(3u << 8)) | ((uint32_t(8 * hf / 16) & 3) << 8);
  Place(s, column, row, b.width, b.height);
  SendBits(s, b);
  ReleaseMutexLock4GE(s);
  return 1;
}

int Expand(DrawContext* ctx, __dev_info* s, const unsigned char* bits, int offset, int width, int height, int pitch,
           uint32_t background, uint32_t foreground, int x, int y, int hf, int vf) {
  CheckExpand(s, bits, offset, width, height, x, hf, vf, 1, true);
  if (!s || !KnownDev(s) || !bits) return 1;
  if (ctx && vf >= 1 && hf >= 1) {
    ctx->clipLeft = uint16_t(ctx->clipLeft / hf);
    ctx->clipRight = uint16_t(ctx->clipRight / hf);
    ctx->clipTop = uint16_t(ctx->clipTop / vf);
    ctx->clipBottom = uint16_t(ctx->clipBottom / vf);
  }
  const Bits b = {bits, offset, width, height, pitch};
  for (int pass = 1; pass <= vf && pass <= 5; pass++) {
    if (ctx && (int64_t(x) + width < 1 || int64_t(y) + height < 1)) return 1;
    ExpandPass(ctx, s, b, background, foreground, x, y, hf, vf, pass);
  }
  return 1;
}

// Draws rows of (width + 7) / 8 bytes as they are, in the context's colours, at (x, y).
int DrawGlyphWords(DrawContext* c, __dev_info* s, int x, int y, int width, int height, const uint32_t* words) {
  GetMutexLock4GE(s);
  ProgramDestination(s);
  Set_ClipWindow(c, s);
  SetGERegD(s, kRegSrcKey1, GEColorVal(c->foreColor, s->bpp));
  if (c->backColor == 0xFFFFFFFFu) {
    SetGERegD(s, kRegSrcKey0, GEColorVal(c->foreColor + 1, s->bpp));
    Cmd() |= kCmdKeyedGlyph;
  } else {
    SetGERegD(s, kRegSrcKey0, GEColorVal(c->backColor, s->bpp));
    Cmd() |= kCmdOpaqueGlyph;
  }
  SetRop3(0xCC);
  SetGERegD(s, kRegCommand, Cmd());
  SetGERegD(s, kRegDstPos, Pos(x, y));
  if (width < 1 || height < 1) {
    OZMO_TRACE(0, "font glyph is zero width=%d, height=%d\n", width, height);
    ReleaseMutexLock4GE(s);
    return 1;
  }
  FT2GlyphInfo g = {0, 0, 0, width, width, height, words};
  Ozmo_DrawChar(s, &g, x, y);
  ReleaseMutexLock4GE(s);
  return 1;
}

}  // namespace

}  // namespace ozmo

using namespace ozmo;

extern "C" {

int Corv_Ozmo_Draw32bitAntiAliasCharGivenAlpha(int context, __dev_info* s, const unsigned char* alpha, int width,
                                               int height, int x, int y) {
  if (!s || !KnownDev(s) || s->bpp != 32 || width == 0) return 1;
  DrawContext* c = find_ctx(context);
  if (!c) return -1;
  if (!alpha || width < 0 || height <= 0) return 1;
  SetRop3(0x88);
  const bool new_mode = c->newModeBlendOp != 0 || c->srcAlphaScaleMode != 0 || c->dstAlphaScaleMode != 0;
  if (new_mode && (g_ge_features_inOzmo & kFeatNewMode)) Set_NewModeAlphaBlendWithAlphaScale(c, s);
  ProgramDestination(s);
  SetGERegD(s, kRegCommand, Cmd());
  // The part of the bitmap on the surface.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = int(std::min<int64_t>(int64_t(x) + width, s->width));
  const int y1 = int(std::min<int64_t>(int64_t(y) + height, s->height));
  if (x1 > x0 && y1 > y0) {
    Place(s, x0, y0, x1 - x0, y1 - y0);
    const bool full = (g_ge_features_inOzmo & kFeatNewMode) != 0;
    DataPortStream port(s);
    for (int r = y0; r < y1; r++) {
      const unsigned char* row = alpha + int64_t(r - y) * width;
      for (int col = x0; col < x1; col++) {
        const uint32_t a = row[col - x];
        port.Put(((full ? a : (a + 1) / 2) << 24) | (c->foreColor & 0xFFFFFF));
      }
    }
  }
  SetGERegD(s, kRegExt, GetGERegD(s, kRegExt) | (1u << 30));
  SetGERegD(s, kRegNewModeOp, 0);
  return 1;
}

int Corv_Ozmo_DrawCharExpand(__dev_info* s, const unsigned char* bits, int offset, int width, int height, int pitch,
                             uint32_t background, uint32_t foreground, int x, int y, int hf, int vf) {
  Expand(nullptr, s, bits, offset, width, height, pitch, background, foreground, x, y, hf, vf);
  return 1;
}

int Corv_Ozmo_DrawCharExpand_Ext(int context, __dev_info* s, const unsigned char* bits, int offset, int width,
                                 int height, int pitch, uint32_t background, uint32_t foreground, int x, int y, int hf,
                                 int vf) {
  DrawContext* c = find_ctx(context);
  if (!c) {
    OZMO_TRACE(0, "Ozmo_DrawCharExpand_Ext:can't find context by ID\n");
    return -1;
  }
  Expand(c, s, bits, offset, width, height, pitch, background, foreground, x, y, hf, vf);
  return 1;
}

int Corv_Ozmo_DrawCharWithNormalOrderGlyph_Ext(int context, __dev_info* s, int x, int y, int width, int height,
                                               const uint32_t* words) {
  DrawContext* c = find_ctx(context);
  if (!c) {
    OZMO_TRACE(0, "can't find context by ID\n");
    return -1;
  }
  if (!s || !KnownDev(s) || !words) return -1;
  return DrawGlyphWords(c, s, x, y, width, height, words);
}

int Corv_Ozmo_DrawCharWithGlyph_Ext(int context, __dev_info* s, int x, int y, int width, int height,
                                    const unsigned char* bytes) {
  DrawContext* c = find_ctx(context);
  if (!c) {
    OZMO_TRACE(0, "Ozmo_DrawCharWithGlyph:can't find context by ID\n");
    return -1;
  }
  if (!s || !KnownDev(s) || !bytes) return -1;
  if (width < 1 || height < 1) return DrawGlyphWords(c, s, x, y, width, height, nullptr);
  // Rows come bottom-up; the engine takes them top-down.
  const size_t row = (size_t(width) + 7) / 8;
  std::vector<uint32_t> words;
  try {
    words.assign(StreamWords(row * size_t(height)), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (int r = 0; r < height; r++) {
    const unsigned char* src = bytes + size_t(height - 1 - r) * row;
    for (size_t i = 0; i < row; i++) SetStreamByte(words.data(), size_t(r) * row + i, src[i]);
  }
  return DrawGlyphWords(c, s, x, y, width, height, words.data());
}

}  // extern "C"
