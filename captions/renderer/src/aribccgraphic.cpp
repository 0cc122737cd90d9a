// The caption graphics layer: for each caption type a screen (the OSD plane) and a window (an
// off-screen 8-bit surface), the caption palette, the one drawing context and the scaling between
// logical caption coordinates (960 x 540 or 720 x 480) and plane pixels. Draws only through the
// graphics engine; the text layer above never touches the engine itself.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aribcc_internal.h"

using aribcc::PrintError;

extern "C" {
const char* const kCaptionFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
}

namespace {

constexpr int kTransparentIndex = 8;
constexpr int kPaletteSize = 193;

// Plane register of the simulated board's plane driver (simgfx/gfx.h): bit 0 makes the fourth
// palette byte an attribute (opacity in 128ths, bit 7 flashing), the form of the caption palette.
constexpr uint32_t kAttributePaletteReg = 0x27;

struct Screen {
  int plane = 0, start_x = 0, start_y = 0, plane_width = 0, plane_height = 0;
  CaptionScreenScale scale = {};
  CaptionScreenDevice device = {};
  __dev_info* record = nullptr;  // the plane record the engine filled (calloc'd, kept)
  bool created = false;
  __dev_info* window = nullptr;
  int window_id = -1;
  uint32_t font_attr = 0;
  int font_pixels = 0;
};

struct Layer {
  bool initialised = false;
  int plane_width = 0, plane_height = 0;
  int context = -1;
  int format = 0;
  int32_t rollup_accumulator = 0;
  Screen screens[2];
};
Layer g_layer;

// ACGSetAribPaletteOnce: the caption palette is written to the board once, later loads are taken as
// done.
std::atomic<bool> g_palette_once{false};
std::atomic<bool> g_palette_written{false};

// The 64 caption colours as level indexes (0-3 for 0, 85, 170, 255) of red, green and blue.
struct Levels {
  uint8_t r, g, b;
};
struct ColourTable {
  Levels colours[64];
  uint8_t number_of[4][4][4];  // colour number of each level triple
  ColourTable() {
    static const Levels kFirst[15] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {3, 3, 0}, {0, 0, 3}, {3, 0, 3}, {0, 3, 3},
                                      {3, 3, 3}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {0, 0, 2}, {2, 0, 2}, {0, 2, 2},
                                      {2, 2, 2}};
    bool used[4][4][4] = {};
    int n = 0;
    for (const Levels& l : kFirst) {
      colours[n++] = l;
      used[l.r][l.g][l.b] = true;
    }
    for (uint8_t r = 0; r < 4; r++)
      for (uint8_t g = 0; g < 4; g++)
        for (uint8_t b = 0; b < 4; b++)
          if (!used[r][g][b]) colours[n++] = {r, g, b};
    for (int k = 0; k < 64; k++) number_of[colours[k].r][colours[k].g][colours[k].b] = uint8_t(k);
  }
};
const ColourTable& Colours() {
  static const ColourTable table;
  return table;
}

uint8_t Red(CaptionColour c) { return uint8_t(c); }
uint8_t Green(CaptionColour c) { return uint8_t(c >> 8); }
uint8_t Blue(CaptionColour c) { return uint8_t(c >> 16); }
uint8_t Alpha(CaptionColour c) { return uint8_t(c >> 24); }

int ColourNumber(int red, int green, int blue) {
  auto level = [](int v) { return v < 0 ? 0 : v > 255 ? 3 : v / 85; };
  return Colours().number_of[level(red)][level(green)][level(blue)];
}

OzmoPaletteEntry ColourEntry(int number, uint8_t attribute) {
  const Levels l = Colours().colours[number];
  return {uint8_t(l.r * 85), uint8_t(l.g * 85), uint8_t(l.b * 85), attribute};
}

void BuildPalette(OzmoPaletteEntry out[kPaletteSize]) {
  for (int i = 0; i < 8; i++) out[i] = ColourEntry(i, 0x7F);
  out[8] = {0, 0, 0, 0x00};
  for (int i = 9; i <= 64; i++) out[i] = ColourEntry(i - 1, 0x7F);
  for (int i = 65; i <= 128; i++) out[i] = ColourEntry(i - 65, 0x40);
  for (int k = 0; k < 64; k++) {
    const OzmoPaletteEntry& a = out[64 - k];
    const OzmoPaletteEntry& b = out[k];
    out[129 + k] = {uint8_t((a.red & 0xF0) | (b.red >> 4)), uint8_t((a.green & 0xF0) | (b.green >> 4)),
                    uint8_t((a.blue & 0xF0) | (b.blue >> 4)), 0xFF};
  }
}

Screen* ScreenOf(int screen) { return screen == 0 || screen == 1 ? &g_layer.screens[screen] : nullptr; }

int X(const Screen* s, int v) { return int((int64_t(v) * s->scale.x_factor) >> 16); }
int Y(const Screen* s, int v) { return int((int64_t(v) * s->scale.y_factor) >> 16); }
int XUp(const Screen* s, int v) { return int((int64_t(v) * s->scale.x_factor + 0xFFFF) >> 16); }
int YUp(const Screen* s, int v) { return int((int64_t(v) * s->scale.y_factor + 0xFFFF) >> 16); }

void SetScale(Screen* s, int logical_width, int logical_height, int physical_width, int physical_height) {
  CaptionScreenScale& c = s->scale;
  c.logical_width = logical_width;
  c.logical_height = logical_height;
  c.physical_width = physical_width;
  c.physical_height = physical_height;
  c.x_factor = int32_t(int64_t(physical_width) * 65536 / logical_width);
  c.y_factor = int32_t(int64_t(physical_height) * 65536 / logical_height);
  c.x_inverse = physical_width ? int32_t(int64_t(logical_width) * 65536 / physical_width) : 0;
  c.y_inverse = physical_height ? int32_t(int64_t(logical_height) * 65536 / physical_height) : 0;
}

// Clips a rectangle to a surface; false when nothing is left.
bool Clip(const __dev_info* d, int* x, int* y, int* w, int* h) {
  if (*x < 0) *w += *x, *x = 0;
  if (*y < 0) *h += *y, *y = 0;
  if (*x + *w > d->width) *w = d->width - *x;
  if (*y + *h > d->height) *h = d->height - *y;
  return *w > 0 && *h > 0;
}

int FillIndex(__dev_info* d, int x, int y, int w, int h, int index) {
  if (!Clip(d, &x, &y, &w, &h)) return 0;
  Corv_Ozmo_SetCtx_Rop(g_layer.context, 0xF0);
  if (Corv_Ozmo_SetCtx_PatternForeColor(g_layer.context, uint32_t(index)) != 1) return -1;
  return Corv_Ozmo_FillRect_Ext(g_layer.context, d, x, y, x + w - 1, y + h - 1) == 1 ? 0 : -1;
}

int SetFontInfo(Screen* s, uint32_t attr, int pixels, const char* function, const char* failure) {
  if (Corv_Ozmo_SetCtx_FontInfo(g_layer.context, kCaptionFontFile, pixels, attr) != 1) {
    PrintError(function, "%s", failure);
    return -1;
  }
  s->font_attr = attr;
  s->font_pixels = pixels;
  return 0;
}

}  // namespace

extern "C" {

int AribColor2Index(CaptionColour colour, int flash) {
  const int k = ColourNumber(Red(colour), Green(colour), Blue(colour));
  if (flash == 1) return 129 + k;
  switch (Alpha(colour) / 127) {
    case 0: return kTransparentIndex;
    case 1: return 65 + k;
    default: return k < 8 ? k : k + 1;
  }
}

int RGB2Index(int red, int green, int blue, int alpha) {
  const CaptionColour c = (uint32_t(alpha & 0xFF) << 24) | (uint32_t(blue & 0xFF) << 16) |
                          (uint32_t(green & 0xFF) << 8) | uint32_t(red & 0xFF);
  return AribColor2Index(c, 0);
}

int ACGGetAribPalette(int index, CaptionColour* out) {
  if (index < 0 || index > 192 || !out) return -1;
  int number;
  uint32_t alpha;
  if (index <= 64) {
    number = index > 8 ? index - 1 : index;
    alpha = index == kTransparentIndex ? 0 : 255;
  } else if (index <= 128) {
    number = index - 65;
    alpha = 128;
  } else {
    number = index - 129;
    alpha = 255;
  }
  const Levels l = Colours().colours[number];
  *out = (alpha << 24) | (uint32_t(l.b * 85) << 16) | (uint32_t(l.g * 85) << 8) | uint32_t(l.r * 85);
  return 0;
}

void ACGAribPaletteEntries(OzmoPaletteEntry out[193]) { BuildPalette(out); }

int ACGInit(int plane0, int x0, int y0, int width0, int height0, int plane1, int x1, int y1, int width1,
            int height1) {
  if (width0 == 0 || height0 == 0 || width1 == 0 || height1 == 0) {
    PrintError(__func__, "invalid parameters for cc and sd plane, some of the arguments are zero!");
    return -1;
  }
  g_layer.plane_width = width1;
  g_layer.plane_height = height1;
  for (Screen& s : g_layer.screens) SetScale(&s, 960, 540, width1, height1);
  if (g_layer.initialised) return -1;
  const int config[2][5] = {{plane0, x0, y0, width0, height0}, {plane1, x1, y1, width1, height1}};
  for (int i = 0; i < 2; i++) {
    Screen& s = g_layer.screens[i];
    s.plane = config[i][0];
    s.start_x = config[i][1];
    s.start_y = config[i][2];
    s.plane_width = config[i][3];
    s.plane_height = config[i][4];
    s.created = false;
    s.window = nullptr;
    s.window_id = -1;
    s.font_attr = 0;
  }
  const int pixels = int((24 * int64_t(g_layer.screens[1].scale.x_factor)) >> 16);
  for (Screen& s : g_layer.screens) s.font_pixels = pixels;
  if (Corv_Ozmo_Init() == -1) {
    PrintError(__func__, "Initialize ozmo failed!");
    return -1;
  }
  g_layer.context = Corv_Ozmo_NewContext(nullptr);
  if (g_layer.context == -1) {
    PrintError(__func__, "Fail to get context id");
    return -1;
  }
  const int ctx = g_layer.context;
  struct Step {
    bool ok;
    const char* failure;
  };
  const Step steps[] = {
      {Corv_Ozmo_SetCtx_Rop(ctx, 0xF0) == 1, "Fail to set context ROP to source copy."},
      {Corv_Ozmo_SetCtx_SrcColorKey(ctx, 0, 0, kTransparentIndex) == 1, "Fail to disable context source color key."},
  };
  for (const Step& s : steps)
    if (!s.ok) {
      PrintError(__func__, "%s", s.failure);
      return -1;
    }
  if (Corv_Ozmo_CreateFont(kCaptionFontFile, pixels, 0) != 1) {
    PrintError(__func__, "create font %s failed!\n", kCaptionFontFile);
    return -1;
  }
  if (Corv_Ozmo_SetCtx_FontInfo(ctx, kCaptionFontFile, pixels, 0) != 1) {
    PrintError(__func__, "Fail to set context font name.");
    return -1;
  }
  if (Corv_Ozmo_SetCtx_ForeColor(ctx, kTransparentIndex) != 1) {
    PrintError(__func__, "Fail to set context foreground color in CCDispCreateScreen.");
    return -1;
  }
  if (Corv_Ozmo_SetCtx_PatternForeColor(ctx, kTransparentIndex) != 1) {
    PrintError(__func__, "Fail to set context foreground color in CCDispShowScreen.");
    return -1;
  }
  g_layer.initialised = true;
  return 0;
}

void ACGExit(void) {
  for (int i = 0; i < 2; i++) {
    Screen& s = g_layer.screens[i];
    if (s.window) ACGDelWindow(i);
    s.created = false;
    // The first record releases the plane and its surface (and is freed by the engine); a second
    // record of the same plane is no longer the engine's and is freed here.
    if (s.record && Corv_Ozmo_DestroyHW(s.record) != 1) std::free(s.record);
    s.record = nullptr;
  }
  if (g_layer.context != -1) Corv_Ozmo_FreeContext(g_layer.context);
  g_layer.context = -1;
  g_layer.initialised = false;
}

const CaptionScreenScale* ACGScreenScale(int screen) {
  const Screen* s = ScreenOf(screen);
  return s ? &s->scale : nullptr;
}
const CaptionScreenDevice* ACGScreenDevice(int screen) {
  const Screen* s = ScreenOf(screen);
  return s ? &s->device : nullptr;
}
__dev_info* ACGScreenSurface(int screen) {
  const Screen* s = ScreenOf(screen);
  return s && s->created ? s->record : nullptr;
}
__dev_info* ACGWindowSurface(int screen) {
  const Screen* s = ScreenOf(screen);
  return s ? s->window : nullptr;
}

int ACGSetScaleFactor(int screen, int vertical, int horizontal, int fifo_level) {
  Screen* s = ScreenOf(screen);
  if (!s) return -1;
  Corv_Ozmo_HidePlane(s->plane);
  Corv_Ozmo_SetPlaneFIFOLevel(s->plane, fifo_level);
  Corv_Ozmo_SetPlaneScaleFactor(s->plane, horizontal, vertical);
  Corv_Ozmo_ShowPlane(s->plane);
  return 0;
}

int ACGCreateScreen(int screen, int width, int height) {
  Screen* s = ScreenOf(screen);
  if (!g_layer.initialised || !s) {
    PrintError(__func__, "ACGObj not initialized!");
    return -1;
  }
  int factor, fifo, physical_width;
  if (width == 960 && height == 540) {
    factor = 1024, fifo = 86, physical_width = g_layer.plane_width;
  } else if (width == 720 && height == 480) {
    factor = 863, fifo = 72, physical_width = g_layer.plane_height * 3 / 2;
  } else {
    return -1;
  }
  SetScale(s, width, height, physical_width, g_layer.plane_height);
  if (!gIs_CCShow_Enable) return -1;
  ACGSetScaleFactor(screen, 1024, factor, fifo);
  const int pw = X(s, width), ph = g_layer.plane_height;
  if (pw <= 0 || ph <= 0) {
    PrintError(__func__, "width or height is ZERO!!! width:%d, height:%d\n", pw, ph);
    return -1;
  }
  CaptionScreenDevice& d = s->device;
  d.xres = (pw + 15) & ~15;
  d.yres = ph;
  d.plane = s->plane;
  d.bpp = 8;
  d.flags = 0x4000;
  d.start_x = s->start_x;
  d.start_y = s->start_y;
  d.scale_factor = uint32_t(factor) | 0x4000000u;
  // The engine's plane record names the size shown (the width stretched by 1024 / factor, so a
  // 720 x 480 screen keeps its wide pixels) and the part of the surface shown (xres x yres).
  if (!s->record) s->record = static_cast<__dev_info*>(std::calloc(1, sizeof(__dev_info)));
  if (!s->record) return -1;
  __dev_info* r = s->record;
  std::memset(r, 0, sizeof *r);
  r->width = int32_t(int64_t(d.xres) * 1024 / factor);
  r->height = d.yres;
  r->planeId = d.plane;
  r->bpp = d.bpp;
  r->planeX = d.start_x;
  r->planeY = d.start_y;
  r->planeScale = (uint32_t(d.yres) << 16) | uint32_t(d.xres);
  Corv_Ozmo_HidePlane(s->plane);
  s->created = false;
  aribcc::SleepUnlocked(100000);
  if (!gIs_CCShow_Enable) return -1;
  int result = -1;
  if (Corv_Ozmo_ReInitHW(r) == -1) {
    PrintError(__func__, "Failed to reinit the Ozmo device HW!");
  } else if (ACGSetAribPalette(screen) == 0) {
    PlaneRegister attribute = {0, kAttributePaletteReg, 1};
    xovo_tgd.SetPlaneRegValue(s->plane, &attribute);
    const int ctx = g_layer.context;
    Corv_Ozmo_SetCtx_Rop(ctx, 0xF0);
    Corv_Ozmo_SetCtx_ClipWindow(ctx, 0, 0, d.xres - 1, d.yres - 1);
    Corv_Ozmo_SetCtx_ClipSwitch(ctx, 0, 0);
    if (Corv_Ozmo_SetCtx_PatternForeColor(ctx, kTransparentIndex) != 1) {
      PrintError(__func__, "Fail to set context foreground color in CCDispShowScreen.");
    } else if (FillIndex(r, 0, 0, r->width, r->height, kTransparentIndex) != 0) {
      PrintError(__func__, "Fail to draw a rectangle.");
    } else {
      s->created = true;
      result = 0;
    }
  }
  Corv_Ozmo_ShowPlane(s->plane);
  return result;
}

int ACGDestroyScreen(int screen) {
  Screen* s = ScreenOf(screen);
  if (s) s->created = false;
  return 0;
}

int ACGSetResolution(int format) {
  g_layer.format = format;
  return 0;
}

int ACGNewWindow(int screen, int width, int height) {
  Screen* s = ScreenOf(screen);
  if (!s) return -1;
  const int pw = XUp(s, width), ph = YUp(s, height);
  if (pw <= 0 || ph <= 0) {
    PrintError(__func__, "window width or height is zero w=%d,h=%d\n", pw, ph);
    return -1;
  }
  if (s->window) ACGDelWindow(screen);
  __dev_info* window = nullptr;
  const int id = Corv_Ozmo_NewSurf(pw, ph, 8, &window);
  if (id < 0 || !window) {
    PrintError(__func__, "Fail to create the off-screen surface.");
    return -1;
  }
  s->window = window;
  s->window_id = id;
  return 0;
}

int ACGDelWindow(int screen) {
  Screen* s = ScreenOf(screen);
  if (!s || !s->window) return -1;
  const int r = Corv_Ozmo_FreeSurf(s->window_id);
  s->window = nullptr;
  s->window_id = -1;
  if (r != 1) {
    PrintError(__func__, "fail to free the window surface");
    return -1;
  }
  return 0;
}

int ACGSetPalette(int screen, const OzmoPaletteEntry* entries, int first, int count) {
  Screen* s = ScreenOf(screen);
  if (!s) return -1;
  return Corv_Ozmo_SetPallette(nullptr, s->plane, entries, first, count) == 1 ? 0 : -1;
}

int ACGSetAribPalette(int screen) {
  OzmoPaletteEntry palette[kPaletteSize];
  BuildPalette(palette);
  if (g_palette_once && g_palette_written) return ScreenOf(screen) ? 0 : -1;
  if (ACGSetPalette(screen, palette, 0, kPaletteSize) != 0) {
    PrintError(__func__, "Fail to set context palette.");
    return -1;
  }
  g_palette_written = true;
  return 0;
}

void ACGSetAribPaletteOnce(int once) {
  g_palette_once = once != 0;
  g_palette_written = false;
}

int ACGFillRect(int screen, int x, int y, int width, int height, CaptionColour colour) {
  Screen* s = ScreenOf(screen);
  if (!s || !s->created) return -1;
  const int pw = X(s, width), ph = Y(s, height);
  if (pw < 1 || ph < 1) {
    PrintError(__func__, "width or height is ZERO!!! width:%d, height:%d\n", pw, ph);
    return -1;
  }
  return FillIndex(s->record, X(s, x), Y(s, y), pw, ph, AribColor2Index(colour, 0));
}

int ACGFillWindow(int screen, int x, int y, int width, int height, CaptionColour colour) {
  Screen* s = ScreenOf(screen);
  if (!s || !s->window) return -1;
  const int pw = XUp(s, width), ph = YUp(s, height);
  if (pw < 1 || ph < 1) {
    PrintError(__func__, "width or height is ZERO!!! width:%d, height:%d\n", pw, ph);
    return -1;
  }
  return FillIndex(s->window, X(s, x), Y(s, y), pw, ph, AribColor2Index(colour, 0));
}

int ACGShowWindow(int screen, int x, int y, int width, int height, int source_x, int source_y, int keyed) {
  Screen* s = ScreenOf(screen);
  if (!s || !s->window || !s->created) return -1;
  int px = X(s, x), py = Y(s, y), sx = X(s, source_x), sy = Y(s, source_y);
  int pw = XUp(s, width), ph = YUp(s, height);
  if (pw < 1 || ph < 1) return -1;
  // The copy keeps inside both surfaces.
  pw = std::min(pw, s->window->width - sx);
  ph = std::min(ph, s->window->height - sy);
  if (px < 0 || py < 0 || sx < 0 || sy < 0 || !Clip(s->record, &px, &py, &pw, &ph)) return 0;
  const int ctx = g_layer.context;
  Corv_Ozmo_SetCtx_Rop(ctx, 0xCC);
  if (keyed == 1) Corv_Ozmo_SetCtx_SrcColorKey(ctx, 1, 0, kTransparentIndex);
  if (Corv_Ozmo_Bitblt_Ext(ctx, s->record, px, py, pw, ph, s->window, sx, sy) != 1)
    PrintError(__func__, "fail to bitblt window to osd!");
  if (keyed == 1) Corv_Ozmo_SetCtx_SrcColorKey(ctx, 0, 0, kTransparentIndex);
  Corv_Ozmo_SetCtx_Rop(ctx, 0xF0);
  return 0;
}

int ACGBlockMove(int screen, int source_x, int source_y, int width, int height, int x, int y) {
  Screen* s = ScreenOf(screen);
  if (!s || !s->created || !s->window) return -1;
  int sx = X(s, source_x), sy = Y(s, source_y), px = X(s, x), py = Y(s, y);
  int pw = XUp(s, width), ph = YUp(s, height);
  pw = std::min(pw, s->window->width - sx);
  ph = std::min(ph, s->window->height - sy);
  if (sx < 0 || sy < 0 || !Clip(s->window, &px, &py, &pw, &ph)) return 0;
  return Corv_Ozmo_Bitblt(s->window, px, py, pw, ph, s->window, sx, sy) == 1 ? 0 : -1;
}

int ACGRollupStart(int) {
  g_layer.rollup_accumulator = 0;
  return 0;
}

int ACGRollup(int screen, int x, int width, int destination_y, int source_y, int height, CaptionColour, int) {
  Screen* s = ScreenOf(screen);
  if (!s || !s->created) return -1;
  const int32_t yf = s->scale.y_factor;
  int src_row = Y(s, source_y), dst_row = Y(s, destination_y);
  int32_t& acc = g_layer.rollup_accumulator;
  acc += int32_t(int64_t(yf) * (source_y - destination_y) - (int64_t(src_row - dst_row) << 16));
  if ((acc >> 16) > 0) {
    acc -= 0x10000;
    src_row++;
  } else if ((acc >> 16) < 0 && int64_t(yf) * source_y > 0x1FFFF) {
    acc += 0x10000;
    src_row--;
  }
  int px = X(s, x), pw = X(s, width);
  int ph = int((int64_t(height) * s->scale.physical_height + s->scale.logical_height - 1) / s->scale.logical_height);
  ph = std::min(ph, s->record->height - src_row);
  if (src_row < 0 || px < 0 || !Clip(s->record, &px, &dst_row, &pw, &ph)) return 0;
  if (Corv_Ozmo_Bitblt(s->record, px, dst_row, pw, ph, s->record, px, src_row) != 1) {
    PrintError(__func__, "Fail to BitBlit in ACGRollup.");
    return -1;
  }
  return 0;
}

int ACGRollLeft(int screen, int x, int y, int width, int height, int distance, CaptionColour fill, int speed) {
  Screen* s = ScreenOf(screen);
  if (!s || !s->created) return -1;
  uint64_t delay_us;
  if (speed <= 0) delay_us = 15000;
  else if (speed < 10) delay_us = 40000;
  else if (speed < 20) delay_us = 35000;
  else delay_us = uint64_t(250 / speed) * 2000 + 10000;
  const int fill_index = AribColor2Index(fill, 0);
  if (Corv_Ozmo_SetCtx_PatternForeColor(g_layer.context, uint32_t(fill_index)) != 1) {
    PrintError(__func__, "Fail to set context foreground color in CCDispRollLeft.");
    return -1;
  }
  const int step_width = s->scale.x_factor >> 14;
  int remaining = int((int64_t(distance) * s->scale.x_factor) >> 16);
  if (remaining < 1 || step_width < 1) return 0;
  int px = X(s, x), py = Y(s, y), pw = X(s, width), ph = YUp(s, height);
  if (!Clip(s->record, &px, &py, &pw, &ph)) return 0;
  for (;;) {
    const int step = std::min(std::min(step_width, remaining), 255);
    if (pw > step && Corv_Ozmo_Bitblt(s->record, px, py, pw - step, ph, s->record, px + step, py) != 1)
      PrintError(__func__, "Fail to BitBlit in ACGRollLeft.");
    const int strip_x = px + std::max(pw - step, 0);
    if (FillIndex(s->record, strip_x, py, std::min(step, pw), ph, fill_index) != 0) {
      aribcc::Print("%s:start_x: %d, start_y: %d, end_x: %d, end_y: %d", __func__, strip_x, py, px + pw - 1,
                    py + ph - 1);
      PrintError(__func__, "Fail to draw a rectangle in ACGRollLeft.");
    }
    if (gis_hscroll_cancel || aribcc::g_scroll_cancel[screen]) return -1;
    aribcc::SleepUnlocked(delay_us);
    if (step >= remaining) return 0;
    remaining -= step;
  }
}

int ACGDrawLine(int screen, int x1, int y1, int x2, int y2, CaptionColour colour) {
  Screen* s = ScreenOf(screen);
  if (!s || !s->window) return -1;
  int px1 = X(s, x1), py1 = Y(s, y1), px2 = X(s, x2), py2 = Y(s, y2);
  const __dev_info* w = s->window;
  const int index = AribColor2Index(colour, 0);
  auto inside_x = [&](int v) { return std::min(std::max(v, 0), w->width - 1); };
  auto inside_y = [&](int v) { return std::min(std::max(v, 0), w->height - 1); };
  if (px1 == px2) {
    if (px1 < 0 || px1 >= w->width) return 0;
    Corv_Ozmo_DrawVLine(s->window, px1, inside_y(std::min(py1, py2)), inside_y(std::max(py1, py2)), uint32_t(index));
  } else if (py1 == py2) {
    if (py1 < 0 || py1 >= w->height) return 0;
    Corv_Ozmo_DrawHLine(s->window, inside_x(std::min(px1, px2)), inside_x(std::max(px1, px2)), py1, uint32_t(index));
  }
  return 0;
}

int ACGSetFGColor(int, CaptionColour colour, int flash, int) {
  if (Corv_Ozmo_SetCtx_ForeColor(g_layer.context, uint32_t(AribColor2Index(colour, flash))) != 1) {
    PrintError(__func__, "Fail to set context foreground color in CCDispCreateScreen.");
    return -1;
  }
  return 0;
}

int ACGSetBGColor(int, CaptionColour) {
  // Text is drawn without a background; backgrounds are filled separately.
  if (Corv_Ozmo_SetCtx_BackColor(g_layer.context, 0xFFFFFFFFu) != 1) {
    PrintError(__func__, "Fail to set context background color.");
    return -1;
  }
  return 0;
}

int ACGSetMidColor(int, CaptionColour half_fg, CaptionColour half_bg) {
  if (Corv_Ozmo_SetCtx_MidColor(g_layer.context, uint32_t(AribColor2Index(half_fg, 0)),
                                uint32_t(AribColor2Index(half_bg, 0))) != 1) {
    PrintError(__func__, "Fail to set context fg & bg middle color!");
    return -1;
  }
  return 0;
}

int ACGSetEdgeColor(int, CaptionColour colour) {
  return Corv_Ozmo_SetCtx_EdgeColor(g_layer.context, uint32_t(AribColor2Index(colour, 0))) == 1 ? 0 : -1;
}

int ACGSetFlashOpaqu(int screen, int same_opacity, int alpha) {
  Screen* s = ScreenOf(screen);
  if (!s) return -1;
  return Corv_Ozmo_SetPlaneFlashOpaque(s->plane, same_opacity, alpha & 0x7F) == 0 ? 0 : -1;
}

int ACGSetFlashBGColor(int screen, CaptionColour fg, CaptionColour bg) {
  const int index = AribColor2Index(fg, 1);
  const OzmoPaletteEntry entry = {uint8_t((Red(bg) & 0xF0) | (Red(fg) >> 4)),
                                  uint8_t((Green(bg) & 0xF0) | (Green(fg) >> 4)),
                                  uint8_t((Blue(bg) & 0xF0) | (Blue(fg) >> 4)), uint8_t(0x80 | (Alpha(fg) >> 1))};
  if (ACGSetPalette(screen, &entry, index, 1) != 0) {
    PrintError(__func__, "Fail to set context palette.");
    return -1;
  }
  const bool same = Alpha(fg) == Alpha(bg);
  return ACGSetFlashOpaqu(screen, same ? 1 : 0, same ? Alpha(fg) >> 1 : Alpha(bg) >> 1);
}

int ACGSetUnderline(int screen, int on) {
  Screen* s = ScreenOf(screen);
  if (!s) return -1;
  uint32_t attr = s->font_attr;
  if (on == 0) attr &= ~OZMO_ATTR_UNDERLINE;
  else if (on == 1) attr |= OZMO_ATTR_UNDERLINE;
  return SetFontInfo(s, attr, s->font_pixels, __func__, "fail to set the font information");
}

int ACGSetOrnament(int screen, int kind) {
  Screen* s = ScreenOf(screen);
  if (!s) return -1;
  const uint32_t attr = kind == 1 ? (s->font_attr | OZMO_ATTR_BORDERED) : (s->font_attr & ~OZMO_ATTR_BORDERED);
  return SetFontInfo(s, attr, s->font_pixels, __func__, "fail to set the font information");
}

int ACGSetPrintDirection(int screen, int vertical) {
  Screen* s = ScreenOf(screen);
  if (!s) return -1;
  const uint32_t attr = vertical ? (s->font_attr | OZMO_ATTR_VERTICAL) : (s->font_attr & ~OZMO_ATTR_VERTICAL);
  return SetFontInfo(s, attr, s->font_pixels, __func__, "fail to set the font information");
}

int ACGSetFontScale(int screen, int size) {
  Screen* s = ScreenOf(screen);
  if (!s || size < 0 || size > 5) return -1;
  static const uint32_t kScale[6] = {0, 0x08000000, 0x18000000, 0x10000000, 0x30000000, 0x20000000};
  uint32_t code = kScale[size];
  if (size == 2 && (s->font_attr & OZMO_ATTR_VERTICAL)) code = 0x28000000;
  const uint32_t attr = (s->font_attr & ~OZMO_ATTR_SIZE_MASK) | code;
  return SetFontInfo(s, attr, s->font_pixels, __func__, "fail to set the font information");
}

int ACGSetFontSize(int screen, int dots) {
  Screen* s = ScreenOf(screen);
  if (!s) return -1;
  const int32_t factor =
      (s->font_attr & OZMO_ATTR_VERTICAL) || g_layer.format > 1 ? s->scale.y_factor : s->scale.x_factor;
  return SetFontInfo(s, s->font_attr, int((int64_t(dots) * factor) >> 16), __func__, "Fail to set context font name.");
}

int ACGTextOut(int screen, int x, int y, const uint16_t* characters, int count, int target, int spacing) {
  Screen* s = ScreenOf(screen);
  if (!s || count <= 0) return -1;
  __dev_info* d = target == 0 ? s->window : (s->created ? s->record : nullptr);
  if (!d) return -1;
  const int space =
      (s->font_attr & OZMO_ATTR_VERTICAL) ? int((int64_t(spacing) * s->scale.y_factor) >> 16) : X(s, spacing);
  Corv_Ozmo_TextOut_Ext_2(g_layer.context, d, X(s, x), Y(s, y), 1, characters, 2 * count, space);
  return 0;
}

int ACGTextOutEUC(int screen, int x, int y, const char* text, int length) {
  Screen* s = ScreenOf(screen);
  if (!s || !s->window) return -1;
  Corv_Ozmo_TextOut_Ext(g_layer.context, s->window, X(s, x), Y(s, y), 5, text, length);
  return 0;
}

int ACGGetTextSize(int screen, int* width, int* height) {
  Screen* s = ScreenOf(screen);
  if (!s || !width || !height) return -1;
  static const uint16_t kSample[5] = {0x4E9C, 0x5516, 0x5A03, 0x963F, 0x54C0};
  const int measured = Corv_Ozmo_GetTextWidth_Ext(g_layer.context, 1, kSample, 10);
  if (measured <= 0) {
    PrintError(__func__, "Get Text Width failed!");
    *width = *height = 0;
    return 0;
  }
  const int font_height = Corv_Ozmo_GetFontHeight_Ext(g_layer.context);
  *width = int((int64_t(measured / 5) * s->scale.x_inverse) >> 16);
  *height = int((int64_t(font_height) * s->scale.y_inverse) >> 16);
  return 0;
}

int ACGSysMem2FBCopy(int screen, const uint8_t* pixels, int width, int height, int bpp, int pitch, int x, int y) {
  Screen* s = ScreenOf(screen);
  if (!s || !s->window || !pixels || width <= 0 || height <= 0) return -1;
  const int pw = X(s, width), ph = Y(s, height);
  if (pw <= 0 || ph <= 0) return 0;
  const int dpitch = (pw + 3) & ~3;
  auto* scaled = static_cast<uint8_t*>(std::malloc(size_t(dpitch) * size_t(ph)));
  if (!scaled) {
    Corv_Ozmo_ShmToDevCopy(reinterpret_cast<unsigned int*>(const_cast<uint8_t*>(pixels)), width, height, bpp, pitch,
                           s->window, x, y);
    return 0;
  }
  // Nearest neighbour in 16.16 steps; rows that repeat a source row copy the row above. Pixels
  // stay in memory order: the engine's word order is this processor's.
  const uint32_t row_step = uint32_t((int64_t(height) << 16) / ph);
  const uint32_t col_step = uint32_t((int64_t(width) << 16) / pw);
  int previous = -1;
  for (int i = 0; i < ph; i++) {
    uint8_t* out = scaled + size_t(i) * dpitch;
    const int src_row = int((uint64_t(i) * row_step) >> 16);
    if (src_row == previous) {
      std::memcpy(out, out - dpitch, size_t(dpitch));
      continue;
    }
    previous = src_row;
    const uint8_t* in = pixels + size_t(src_row) * size_t(pitch);
    uint32_t acc = 0;
    for (int j = 0; j < pw; j++, acc += col_step) out[j] = in[acc >> 16];
    for (int j = pw; j < dpitch; j++) out[j] = 0;
  }
  Corv_Ozmo_ShmToDevCopy(reinterpret_cast<unsigned int*>(scaled), pw, ph, 8, dpitch, s->window, X(s, x), Y(s, y));
  std::free(scaled);
  return 0;
}

int ACGDrawFontBitmap(void) { return 0; }

int print_ozmo_dev(const __dev_info* d) {
  if (!d) return 0;
  std::printf("       pdev->addr=%p\n", static_cast<const void*>(d->buffer));
  std::printf("       pdev->baseFB=%ld\n", static_cast<long>(reinterpret_cast<uintptr_t>(d->baseFB)));
  std::printf("       pdev->baseIO=%ld\n", static_cast<long>(reinterpret_cast<uintptr_t>(d->regBase)));
  std::printf("       pdev->basePhyFB=%ld\n", static_cast<long>(d->basePhyFB));
  std::printf("       pdev->bpp=%d\n", d->bpp);
  std::printf("       pdev->flags=%ld\n", static_cast<long>(d->mapFlags));
  std::printf("       pdev->foreground=%d\n", 0);
  std::printf("       pdev->linelen=%d\n", d->lineLen);
  std::printf("       pdev->mode=%d\n", 0);
  std::printf("       pdev->ncolors=%ld\n", d->bpp > 0 && d->bpp < 31 ? (1L << d->bpp) : 0L);
  std::printf("       pdev->pixtype=%d\n", 0);
  std::printf("       pdev->plane=%d\n", d->planeId);
  std::printf("       pdev->scale_factor=%d\n", static_cast<int>(d->planeScale));
  std::printf("       pdev->size=%d\n", d->size);
  std::printf("       pdev->sizeFB=%ld\n", static_cast<long>(d->fbLen));
  std::printf("       pdev->start_x=%d\n", d->planeX);
  std::printf("       pdev->start_y=%d\n", d->planeY);
  std::printf("       pdev->xres=%d\n", d->width);
  std::printf("       pdev->yres=%d\n", d->height);
  std::fflush(stdout);
  return 0;
}

}  // extern "C"
