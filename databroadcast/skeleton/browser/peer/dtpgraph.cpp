// The browser's graphic plane: set-up from the plane settings file, the mapping of the view (960 x
// 540 or 720 x 480) to the panel, the colour table, update batches that copy the drawing surface
// to the visible plane, fills and bitmap copies; and the status entries the toolkit calls.
//
// Everything the browser draws lands on panel-size surfaces and is clipped to them: a rectangle
// that leaves its plane is cut at the plane's edge, one wholly outside draws nothing.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "corv_ttk.h"
#include "dtpgraph_internal.h"

namespace dtpgraph {

const char* const kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

namespace {

constexpr int kDisplayMax = 4096;  // a plane's size on the screen, whatever its scale says

// Held by reference to a heap object that is not destroyed at exit, so a thread still running then
// can lock it. CurrentPanel takes this non-recursive lock itself, so code holding it must let go
// before calling CurrentPanel or anything that maps coordinates.
std::mutex& g_config_mutex = *new std::mutex;  // the configuration and the settings read
bool g_full_hd = true;
bool g_expand = false;
PlaneSettings g_settings = DefaultPlaneSettings();

// The planes, the colour table and the batch state that the entries below share. Like the mutexes
// it outlives static destruction; ReleasePlanes is what gives its surfaces back.
Context& g_ctx = *new Context;
std::atomic<uint32_t> g_update_count{0};
std::atomic<bool> g_video_setting_valid{false};
std::atomic<int32_t> g_video_status{1};
std::atomic<uint32_t> g_visible{0};
std::atomic<bool> g_logo_shown{false};
std::atomic<dbhost::DtpgraphVideoApply> g_video_apply{nullptr};
std::mutex& g_video_mutex = *new std::mutex;  // the last window set, read by other threads
Rect g_last_window;


}  // namespace

// With full HD and no expansion neither branch runs, and the panel keeps the default size of
// Panel. Without full HD the size is 1366 x 768 whatever expand says.
Panel PanelOf(bool full_hd, bool expand, bool higher) {
  Panel p;
  p.full_hd = full_hd;
  p.expand = expand;
  p.higher_resolution = higher;
  if (full_hd && expand) {
    p.width = 1920, p.height = 1080;
  } else if (!full_hd) {
    p.width = 1366, p.height = 768;
  }
  return p;
}

// Maps the magnitude and puts the sign back, so rounding goes toward zero on both sides of the
// origin. On the 1366 panel a 960 view takes 3 to 3 * 1366 / 960 = 4; on the expanded full HD
// panel a 720 view scales by 9/4, so 4 becomes 9 and 720 becomes 1620. The 64-bit product cannot
// overflow, and the result is held at INT32_MAX.
int32_t ExpandFor(const Panel& panel, int view_width, int32_t v) {
  if (!panel.higher_resolution) return v;
  const bool negative = v < 0;
  const int64_t m = negative ? -int64_t(v) : int64_t(v);
  int64_t e = m;
  if (!panel.full_hd) {
    e = view_width == 720 ? m * 1152 / 720 : m * 1366 / 960;
  } else if (panel.expand) {
    e = view_width == 720 ? (m * 0x24000) >> 16 : m * 2;
  }
  e = std::min<int64_t>(e, INT32_MAX);
  return negative ? -int32_t(e) : int32_t(e);
}

// Gives the last view coordinate whose expansion does not pass p, so inverting an expanded value
// returns the original. On the 1366 panel view 2 expands to 2 and view 3 to 4; panel 3 gives (4 *
// 960 - 1) / 1366 = 2, and panel 4 gives 3.
int32_t InvertFor(const Panel& panel, int view_width, int32_t p) {
  if (!panel.higher_resolution) return p;
  const bool negative = p < 0;
  const int64_t m = negative ? -int64_t(p) : int64_t(p);
  int64_t v = m;
  if (!panel.full_hd) {
    v = view_width == 720 ? ((m + 1) * 720 - 1) / 1152 : ((m + 1) * 960 - 1) / 1366;
  } else if (panel.expand) {
    // The largest v with floor(9 v / 4) <= m (a 29127 / 65536 factor falls one short at 4, 8, ...).
    v = view_width == 720 ? (4 * m + 3) / 9 : m >> 1;
  }
  return negative ? -int32_t(v) : int32_t(v);
}

namespace {

// A plane's scale factor (1024 = 1:1) as the size it is shown at.
int DisplaySize(int size, uint32_t factor) {
  const int64_t f = std::max<uint32_t>(factor, 1);
  return int(std::min<int64_t>(int64_t(size) * 1024 / f, kDisplayMax));
}

// The plane record: width and height shown, the panel-size part (planeScale) of the surface.
int SetUpPlane(__dev_info* r, int plane, int width, int height, int bpp, int x, int y, uint32_t h_sc, uint32_t v_sc) {
  // The whole record is cleared first, because SetViewModePeer runs this again on a record already
  // in use.
  std::memset(r, 0, sizeof *r);
  // The shown size never drops below the surface size, even when the factor would shrink the
  // plane.
  r->width = std::max(DisplaySize(width, h_sc), width);
  r->height = std::max(DisplaySize(height, v_sc), height);
  r->planeId = plane;
  r->bpp = bpp;
  r->planeX = x;
  r->planeY = y;
  // Height goes in the upper 16 bits and width in the lower: 1920 x 1080 gives 0x04380780.
  // SetViewModePeer builds the same value to tell whether the plane already has the wanted size.
  r->planeScale = (uint32_t(height) << 16) | uint32_t(width);
  return Corv_Ozmo_ReInitHW(r);
}

// The draw call takes inclusive corners, hence the - 1: a width of 1920 from x = 0 fills columns 0
// to 1919. Clipping first guarantees at least one pixel, so the far corner cannot fall before the
// near one.
void FillIndex(__dev_info* surface, Rect r, int index) {
  if (!surface || !ClipRect(&r, surface->width, surface->height)) return;
  Corv_Ozmo_DrawRect(surface, r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, uint32_t(index));
}

void LoadCommonPalette(int plane) {
  // Attributes are opacity in 128ths on this board's attribute palette (the set's chip takes 15).
  static const uint8_t kLevels[16][3] = {{0, 0, 0},       {255, 0, 0},     {0, 255, 0},   {255, 255, 0},
                                         {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
                                         {255, 255, 255}, {170, 0, 0},     {0, 170, 0},   {170, 170, 0},
                                         {0, 0, 170},     {170, 0, 170},   {0, 170, 170}, {170, 170, 170}};
  OzmoPaletteEntry entries[16];
  for (int i = 0; i < 16; i++) {
    entries[i] = {kLevels[i][0], kLevels[i][1], kLevels[i][2], uint8_t(i == kTransparent ? 0 : 0x7F)};
    // The context keeps a copy because EndUpdatePeer may reload the full table from it; without
    // the copy, such a reload would lose these sixteen colours.
    g_ctx.clut[i] = entries[i];
  }
  Corv_Ozmo_SetPallette(nullptr, plane, entries, 0, 16);
  PlaneRegister attribute = {0, 0x27, 1};
  xovo_tgd.SetPlaneRegValue(plane, &attribute);
}

void ApplyVideo(const int32_t* rect, int32_t tag) {
  // The pointer is loaded once into a local, so another thread that resets it between the test and
  // the call cannot cause a call through null.
  if (dbhost::DtpgraphVideoApply apply = g_video_apply.load()) apply(rect, tag);
}

// Each handle is tested before it is released, so this also cleans up after a set-up that stopped
// half way. The final assignment drops every released pointer, which makes a second call harmless,
// and also returns the view mode and colour table to their defaults.
void ReleasePlanes() {
  Context& c = g_ctx;
  if (c.graphic_back) Corv_Ozmo_FreeSurf(c.graphic_back->surfId);
  if (c.switch_back) Corv_Ozmo_FreeSurf(c.switch_back->surfId);
  if (c.still_front) Corv_Ozmo_FreeSurf(c.still_front->surfId);
  if (c.still_back) Corv_Ozmo_FreeSurf(c.still_back->surfId);
  if (c.graphic_front) Corv_Ozmo_DestroyHW(c.graphic_front);
  if (c.switch_front) Corv_Ozmo_DestroyHW(c.switch_front);
  if (c.ctx_id >= 0) Corv_Ozmo_FreeContext(c.ctx_id);
  c = Context{};
}

// A fill of the broadcaster's that counts on the far corner being inclusive.
bool FillReachesFarCorner(const Rect& view_rect) { return view_rect.x == 645 && view_rect.y == 358; }

}  // namespace

// Takes g_config_mutex, so the caller must not hold it. The result is a copy: use one Panel for a
// whole calculation, so that a configuration change in between cannot mix two scales.
Panel CurrentPanel() {
  std::lock_guard<std::mutex> lock(g_config_mutex);
  return PanelOf(g_full_hd, g_expand, g_settings.value[kHigherResolution] != 0);
}

int32_t Expand(int32_t v) { return ExpandFor(CurrentPanel(), g_ctx.view_width, v); }
int32_t InvertExpand(int32_t p) { return InvertFor(CurrentPanel(), g_ctx.view_width, p); }

Rect ExpandRect(const Rect& r) {
  const Panel panel = CurrentPanel();
  const int vw = g_ctx.view_width;
  Rect e;
  e.x = ExpandFor(panel, vw, r.x);
  e.y = ExpandFor(panel, vw, r.y);
  e.w = ExpandFor(panel, vw, int32_t(std::min<int64_t>(int64_t(r.x) + r.w, INT32_MAX))) - e.x;
  e.h = ExpandFor(panel, vw, int32_t(std::min<int64_t>(int64_t(r.y) + r.h, INT32_MAX))) - e.y;
  return e;
}

// Returns false for an empty rectangle or one wholly outside, and then leaves *r unchanged, so
// callers must test the result before using it. For example x = -10, w = 30 becomes x = 0, w = 20.
// The edges are 64-bit so that x + w cannot overflow.
bool ClipRect(Rect* r, int width, int height) {
  int64_t x0 = r->x, y0 = r->y, x1 = int64_t(r->x) + r->w, y1 = int64_t(r->y) + r->h;
  x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, width), y1 = std::min<int64_t>(y1, height);
  if (r->w <= 0 || r->h <= 0 || x1 <= x0 || y1 <= y0) return false;
  r->x = int32_t(x0), r->y = int32_t(y0), r->w = int32_t(x1 - x0), r->h = int32_t(y1 - y0);
  return true;
}

Context& Ctx() { return g_ctx; }

}  // namespace dtpgraph

using namespace dtpgraph;

namespace dbhost {

void dtpgraph_SetVideoWindow(const int32_t rect[4], int32_t tag) {
  if (!rect) return;
  // The window is stored at any time, but only a call inside a batch marks it for EndUpdatePeer to
  // hand on.
  g_ctx.video_rect = Rect{rect[0], rect[1], rect[2], rect[3]};
  g_ctx.video_tag = tag;
  if (g_ctx.in_batch) g_ctx.dirty |= kDirtyVideo;
}

void dtpgraph_SetVideoApply(DtpgraphVideoApply apply) { g_video_apply = apply; }

}  // namespace dbhost

extern "C" {

SlimDtvResult dtvGraphic_InitializePeer(void) {
  EQ_InitOSDEventQueue();
  BMLAudioInit();
  // Releasing what an earlier set-up left makes a repeated initialisation possible. The error
  // returns below leave finished surfaces in the context, for the next initialisation or
  // FinalizePeer to release.
  ReleasePlanes();
  Context& c = g_ctx;
  std::string path = Peer_PlaneSettingsFile();
  {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
      // A settings file is a page of lines: at most 64 KiB of it is read.
      text.resize(64 * 1024);
      in.read(&text[0], std::streamsize(text.size()));
      text.resize(size_t(in.gcount()));
    } else {
      DB_TRACE(1, "cannot read %s: plane defaults\n", path.c_str());
    }
    const PlaneSettings s = ParsePlaneSettings(text.data(), text.size());
    std::lock_guard<std::mutex> lock(g_config_mutex);
    g_settings = s;
    // The expanded panel overrides the scales from the file. The 960 view is shown 1:1; the 720
    // view is drawn 1620 x 1080 and widened to 1620 * 1024 / 864 = 1920, with its height left
    // alone.
    if (g_full_hd && g_expand) {
      g_settings.value[kOsdHScale960] = g_settings.value[kOsdVScale960] = 1024;
      g_settings.value[kOsdHScale720] = 864;
      g_settings.value[kOsdVScale720] = 1024;
    }
  }
  // Read after the settings are stored, since the higher-resolution setting decides how
  // coordinates map, and outside the block above because CurrentPanel takes the same lock.
  const Panel panel = CurrentPanel();
  PlaneSettings s;
  {
    std::lock_guard<std::mutex> lock(g_config_mutex);
    s = g_settings;
  }
  c.sysmem.assign(kSysmemBytes, 0);
  if (Corv_Ozmo_Init() == -1) {
    DB_TRACE(1, "graphics engine not available\n");
    return SLIM_E_DTV_GENERIC;
  }
  c.ctx_id = Corv_Ozmo_NewContext(nullptr);
  if (c.ctx_id < 0) return SLIM_E_DTV_GENERIC;
  Corv_Ozmo_SetCtx_SrcColorKey(c.ctx_id, 0, 0, 0);
  if (Corv_Ozmo_CreateFont(kFontFile, 24, 0) != 1) DB_TRACE(1, "create font %s failed!\n", kFontFile);
  Corv_Ozmo_SetCtx_FontInfo(c.ctx_id, kFontFile, 24, 0);

  const int gplane = int(s.value[kGraphicPlaneId]);
  c.graphic_front = static_cast<__dev_info*>(std::calloc(1, sizeof(__dev_info)));
  if (!c.graphic_front) return SLIM_E_DTV_GENERIC;
  // Starts with the 960 view's position and scale; SetViewModePeer sets the plane up again when
  // the 720 view is chosen.
  if (SetUpPlane(c.graphic_front, gplane, panel.width, panel.height, 8, int(s.value[kOsdStartX960]),
                 int(s.value[kOsdStartY960]), s.value[kOsdHScale960], s.value[kOsdVScale960]) == -1) {
    DB_TRACE(1, "graphic plane %d cannot be set up\n", gplane);
    // The record is freed and its pointer cleared here, so that ReleasePlanes does not pass a
    // plane that was never set up to Corv_Ozmo_DestroyHW.
    std::free(c.graphic_front);
    c.graphic_front = nullptr;
    return SLIM_E_DTV_GENERIC;
  }
  if (gplane < 10) Corv_Ozmo_BLDFVInterPolationEnable(gplane, 1, 0);
  __dev_info* back = nullptr;
  if (Corv_Ozmo_NewSurf(panel.width, panel.height, 8, &back) < 0 || !back) return SLIM_E_DTV_GENERIC;
  c.graphic_back = back;
  LoadCommonPalette(gplane);
  // Both surfaces are filled before the plane is shown, so old frame-buffer contents do not appear
  // on the screen.
  FillIndex(c.graphic_back, Rect{0, 0, panel.width, panel.height}, kTransparent);
  FillIndex(c.graphic_front, Rect{0, 0, c.graphic_front->width, c.graphic_front->height}, kTransparent);
  Corv_Ozmo_ShowPlane(gplane);

  const int splane = int(s.value[kSwitchPlaneId]);
  c.switch_front = static_cast<__dev_info*>(std::calloc(1, sizeof(__dev_info)));
  if (!c.switch_front) return SLIM_E_DTV_GENERIC;
  if (SetUpPlane(c.switch_front, splane, kSwitchWidth, kSwitchHeight, 4, int(s.value[kSwitchStartX960]),
                 int(s.value[kSwitchStartY960]), s.value[kSwitchHScale960], s.value[kSwitchVScale960]) == -1) {
    DB_TRACE(1, "switching plane %d cannot be set up\n", splane);
    std::free(c.switch_front);
    c.switch_front = nullptr;
    return SLIM_E_DTV_GENERIC;
  }
  OzmoPaletteEntry mask[256];
  mask[0] = {0, 0, 0, 0};
  // Indexes 1 to 255 share one entry, so the palette tells apart only zero and nonzero pixels.
  for (int i = 1; i < 256; i++) mask[i] = {1, 0, 0, 0};
  Corv_Ozmo_SetPallette(nullptr, splane, mask, 0, 256);
  back = nullptr;
  if (Corv_Ozmo_NewSurf(kSwitchWidth, kSwitchHeight, 4, &back) < 0 || !back) return SLIM_E_DTV_GENERIC;
  c.switch_back = back;
  ResetSwitchingPlane();
  Corv_Ozmo_ShowPlane(splane);

  StillPlaneViewMode(960, 540);
  back = nullptr;
  if (Corv_Ozmo_NewSurf(kStillBytesWide, kStillRows, 8, &back) < 0 || !back) {
    std::printf("allocate still plane memory from frame buffer failed!\n");
    return SLIM_E_DTV_GENERIC;
  }
  c.still_front = back;
  back = nullptr;
  // The same size as still_front, because EndUpdatePeer copies the whole surface from one to the
  // other.
  if (Corv_Ozmo_NewSurf(kStillBytesWide, kStillRows, 8, &back) < 0 || !back) {
    std::printf("allocate still plane backup buffer form FB failed!\n");
    return SLIM_E_DTV_GENERIC;
  }
  c.still_back = back;
  // Turns the mapped address into a physical one: the offset of the buffer from baseFB, added to
  // basePhyFB. An offset of 0x1000 over a base of 0x8000 gives 0x9000.
  c.still_image = uint32_t(c.still_front->buffer - c.still_front->baseFB) + c.still_front->basePhyFB;
  // Set only once every surface exists; SetViewModePeer and clearGraphicPlaneAndShowVideoOnly test
  // it before they touch a plane.
  c.initialised = true;
  ClearStillPlane();
  still_plane_show_image();
  return SLIM_E_DTV_OK;
}

void dtvGraphic_FinalizePeer(void) {
  ClearDrcs();
  ReleasePlanes();
}

SlimDtvResult dtvGraphic_GetCapsPeer(int32_t caps[3]) {
  if (!caps) return SLIM_E_DTV_ILLEGALPARAMETER;
  caps[0] = 16, caps[1] = 32, caps[2] = 16;
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvGraphic_SetViewModePeer(int32_t plane, int32_t width, int32_t height, int32_t aspect) {
  Context& c = g_ctx;
  if (plane != 0 || !((width == 960 && height == 540) || (width == 720 && height == 480)) ||
      (aspect != 2 && aspect != 3))
    return SLIM_E_DTV_ILLEGALPARAMETER;
  // Repeating the current mode does nothing, except for aspect 3, which runs through the steps
  // below each time.
  if (width == c.view_width && height == c.view_height && aspect == c.view_ratio && aspect != 3) return SLIM_E_DTV_OK;
  // Must come before the view width changes: the logo's size variant is chosen from the current
  // width, and the clear has to name the variant that was drawn.
  bml_graphic_clear_datareceive_logo();
  c.view_ratio = aspect, c.view_width = width, c.view_height = height;
  if (aspect == 3) std::printf("caution : We don't support 4v3 aspect!\n");
  if (!c.initialised) return SLIM_E_DTV_OK;
  const Panel panel = CurrentPanel();
  PlaneSettings s;
  {
    std::lock_guard<std::mutex> lock(g_config_mutex);
    s = g_settings;
  }
  int pw = panel.width, ph = panel.height;
  uint32_t h_sc = s.value[kOsdHScale960], v_sc = s.value[kOsdVScale960];
  // These sizes are what ExpandFor makes of 720 x 480: times 1.6 gives 1152 x 768, times 9/4 gives
  // 1620 x 1080, and the last case is unscaled.
  if (width == 720) {
    h_sc = s.value[kOsdHScale720], v_sc = s.value[kOsdVScale720];
    if (!panel.full_hd) {
      pw = 1152, ph = 768;
    } else if (panel.expand) {
      pw = 1620, ph = 1080;
    } else {
      pw = 720, ph = 480;
    }
  }
  const uint32_t scale = (uint32_t(ph) << 16) | uint32_t(pw);
  __dev_info* f = c.graphic_front;
  // Setting the plane up again also blanks it, so this is skipped when the record already matches.
  // The back surface is not made again: it keeps its panel size, which holds the smaller 720
  // picture.
  if (f && (f->planeX != int(s.value[kOsdStartX960]) || f->planeScale != scale ||
            f->width != std::max(DisplaySize(pw, h_sc), pw))) {
    SetUpPlane(f, int(s.value[kGraphicPlaneId]), pw, ph, 8, int(s.value[kOsdStartX960]), int(s.value[kOsdStartY960]),
               h_sc, v_sc);
    FillIndex(f, Rect{0, 0, f->width, f->height}, kTransparent);
  }
  const int splane = int(s.value[kSwitchPlaneId]);
  const bool wide = width == 960;
  Corv_Ozmo_SetPlaneFIFOLevel(splane, int(s.value[wide ? kSwitchFifo960 : kSwitchFifo720]));
  Corv_Ozmo_SetPlaneScaleFactor(splane, int(s.value[wide ? kSwitchHScale960 : kSwitchHScale720]),
                                int(s.value[wide ? kSwitchVScale960 : kSwitchVScale720]));
  StillPlaneViewMode(width, height);
  return SLIM_E_DTV_OK;
}

// Converts entries first to last, both included, of four bytes each: opacity, Y, Cb, Cr. Only the
// copy in the context changes here; the hardware palette follows at the end of a batch in which
// ExposeCLUTPeer was called.
SlimDtvResult dtvGraphic_SetCLUTPeer(const uint8_t* entries, int32_t first, int32_t last) {
  Context& c = g_ctx;
  if (!entries || first < 0 || last < first || last > 255) return SLIM_E_DTV_ILLEGALPARAMETER;
  // Each call notes its range so that only changed entries are loaded. When the list is full, the
  // flag asks for the whole table instead, so no change is lost.
  if (c.clut_pending < kClutRangesMax) {
    c.clut_ranges[c.clut_pending++] = {first, last - first + 1};
  } else {
    c.clut_reload_all = true;
  }
  for (int32_t i = first; i <= last; i++) {
    const uint8_t* e = entries + size_t(i - first) * 4;
    // Luma runs from 16 to 235: a grey of 235 gives 1.164 * 219 + 0.4 = 255.3, cut to 255, and 16
    // gives 0. Values outside 0 to 255 are clamped before the narrowing to a byte, which would
    // otherwise wrap.
    const double y = 1.164 * (e[1] - 16), cb = e[2] - 128.0, cr = e[3] - 128.0;
    auto channel = [](double v) { return uint8_t(std::min(255, std::max(0, int(v)))); };
    // Halving the opacity brings 0..255 to the palette's 0..127, so 255 becomes 0x7F, the opaque
    // level of the common palette.
    OzmoPaletteEntry p = {channel(y + 1.793 * cr + 0.4), channel(y - 0.534 * cr - 0.213 * cb + 0.4),
                          channel(y + 2.115 * cb + 0.4), uint8_t(e[0] >> 1)};
    if (i == kTransparent && p.transparency == 0) p = {255, 255, 255, 0};
    c.clut[i] = p;
  }
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvGraphic_ExposeCLUTPeer(void) {
  if (g_ctx.in_batch) g_ctx.dirty |= kDirtyClut;
  return SLIM_E_DTV_OK;
}

void dtvGraphic_BeginUpdatePeer(void) {
  // Batches do not nest: a second begin discards the marks gathered so far.
  g_ctx.in_batch = true;
  g_ctx.dirty = 0;
}

void dtvGraphic_EndUpdatePeer(void) {
  Context& c = g_ctx;
  if (!c.in_batch) return;
  c.in_batch = false;
  // The marks are applied in a fixed order, with the palette before the graphic copy, so that
  // newly copied pixels appear in their new colours.
  const uint32_t dirty = c.dirty;
  if (dirty & kDirtyVideo) {
    g_video_setting_valid = true;
    {
      // The lock covers only the copy that Corv_BML_IsMPFullScreen reads. It is released before
      // ApplyVideo, so the callback may call that function without deadlock.
      std::lock_guard<std::mutex> lock(g_video_mutex);
      g_last_window = c.video_rect;
    }
    const int32_t rect[4] = {c.video_rect.x, c.video_rect.y, c.video_rect.w, c.video_rect.h};
    ApplyVideo(rect, c.video_tag);
  }
  if ((dirty & kDirtyStill) && c.still_front && c.still_back) {
    Corv_Ozmo_Bitblt(c.still_front, 0, 0, kStillBytesWide, kStillRows, c.still_back, 0, 0);
    DB_TRACE(2, "update still plane \n");
    g_update_count++;
  }
  if ((dirty & kDirtySwitch) && c.switch_front && c.switch_back) {
    CommitSwitchingPlane();
    DB_TRACE(2, "update switch plane \n");
    g_update_count++;
  }
  if ((dirty & kDirtyClut) && c.graphic_front) {
    const int plane = c.graphic_front->planeId;
    if (c.clut_reload_all) {
      Corv_Ozmo_SetPallette(nullptr, plane, c.clut, 0, SLIM_DTV_CLUT_ENTRIES);
    } else {
      for (int i = 0; i < c.clut_pending; i++)
        Corv_Ozmo_SetPallette(nullptr, plane, c.clut + c.clut_ranges[i].first, c.clut_ranges[i].first,
                              c.clut_ranges[i].count);
    }
    // Cleared only after a load; ranges set without an expose stay pending for a later batch.
    c.clut_pending = 0;
    c.clut_reload_all = false;
  }
  if ((dirty & kDirtyGraphic) && c.graphic_front && c.graphic_back) {
    Rect a = c.update_area;
    if (ClipRect(&a, c.graphic_back->width, c.graphic_back->height)) {
      Corv_Ozmo_Bitblt(c.graphic_front, a.x, a.y, a.w, a.h, c.graphic_back, a.x, a.y);
      DB_TRACE(2, "update graphic plane ,erea : top_left - (%d ,%d ) , (w ,h)- (%d , %d)\n", a.x, a.y, a.w, a.h);
      g_update_count++;
    }
  }
  // Taken after the copies, so a still plane that is about to be shown already has its new
  // picture.
  const int request = TakeStillRequest();
  if (request == 1) still_plane_hide_image();
  if (request == 2) still_plane_show_image();
}

void dtvGraphic_ExposeRectPeer(const int32_t rect[4]) {
  if (!rect) return;
  // Replaces the area rather than merging it: the last rectangle exposed before EndUpdatePeer is
  // the part copied, and it stays in force until the next expose.
  g_ctx.update_area = ExpandRect(Rect{rect[0], rect[1], rect[2], rect[3]});
}

void dtvGraphic_FillRectPeer(const int32_t rect[4], int32_t index) {
  Context& c = g_ctx;
  if (!rect || !c.graphic_back) return;
  const Rect view{rect[0], rect[1], rect[2], rect[3]};
  Rect r = ExpandRect(view);
  if (c.in_batch) c.dirty |= kDirtyGraphic;
  // Added after the expansion, so the fill grows by one panel pixel each way, not by one view
  // pixel.
  if (FillReachesFarCorner(view)) r.w++, r.h++;
  FillIndex(c.graphic_back, r, index & 0xFF);
}

void dtvGraphic_FillTransparentRectPeer(const int32_t rect[4]) { dtvGraphic_FillRectPeer(rect, kTransparent); }

SlimDtvResult dtvGraphic_BitBltPeer(int32_t x, int32_t y, const int32_t source[4], const uint8_t* bitmap, int32_t pitch) {
  Context& c = g_ctx;
  if (!source || !bitmap || pitch <= 0 || source[0] < 0 || source[1] < 0 || source[2] <= 0 || source[3] <= 0)
    return SLIM_E_DTV_ILLEGALPARAMETER;
  if (!c.graphic_back) return SLIM_E_DTV_GENERIC;
  // Bitmap rows are taken to start every 16 bytes: a pitch of 100 is read as 112. The source
  // columns are checked against this rounded pitch.
  const int32_t rounded = (pitch + 15) & ~15;
  if (int64_t(source[0]) + source[2] > rounded) return SLIM_E_DTV_ILLEGALPARAMETER;
  // The target size depends on the position as well as the source size, because ExpandRect rounds
  // each edge separately.
  const Rect d = ExpandRect(Rect{x, y, source[2], source[3]});
  if (d.w <= 0 || d.h <= 0) return SLIM_E_DTV_OK;
  if (!ScaleDotSample(bitmap, rounded, source[0], source[1], source[2], source[3], c.sysmem.data(), d.w, d.h))
    return SLIM_E_DTV_OK;
  // Inside a batch the bitmap waits on the back surface for EndUpdatePeer; outside one it goes
  // straight to the visible plane.
  __dev_info* target = c.in_batch ? c.graphic_back : c.graphic_front;
  if (c.in_batch) c.dirty |= kDirtyGraphic;
  // Only the part inside the plane goes: rows and columns cut off at the edges are skipped.
  Rect clipped = d;
  const int limit_w = c.graphic_back->width, limit_h = c.graphic_back->height;
  if (!ClipRect(&clipped, limit_w, limit_h)) return SLIM_E_DTV_OK;
  // Skips the scaled rows and columns cut off at the top and left. With d.x = -10 the first pixel
  // used is the eleventh of its row.
  const uint8_t* first = c.sysmem.data() + size_t(clipped.y - d.y) * size_t(d.w) + size_t(clipped.x - d.x);
  // Direct copying needs full rows whose length is a multiple of 4. Otherwise rows are repacked: a
  // clipped width of 30 gets a pitch of 32.
  if (clipped.w == d.w && ((d.w & 3) == 0)) {
    Corv_Ozmo_ShmToDevCopyWithByteSwitchingWithColorKey(reinterpret_cast<unsigned int*>(const_cast<uint8_t*>(first)),
                                                        clipped.w, clipped.h, 8, d.w, target, clipped.x, clipped.y,
                                                        kTransparent);
  } else {
    // Rows of the copy start on a word: the clipped rows are packed to a pitch of 4 first.
    const int packed = (clipped.w + 3) & ~3;
    std::vector<uint8_t> rows(size_t(packed) * size_t(clipped.h));
    for (int r = 0; r < clipped.h; r++) std::memcpy(&rows[size_t(r) * packed], first + size_t(r) * d.w, size_t(clipped.w));
    Corv_Ozmo_ShmToDevCopyWithByteSwitchingWithColorKey(reinterpret_cast<unsigned int*>(rows.data()), clipped.w,
                                                        clipped.h, 8, packed, target, clipped.x, clipped.y, kTransparent);
  }
  return SLIM_E_DTV_OK;
}

void dtvGraphic_NotifyVideoStatusPeer(int32_t status) {
  DB_TRACE(2, "Start, in_status= %d\n", status);
  g_video_status = status;
  if (status != 1 && status != 4) still_plane_show_image();
}

// ---------------------------------------------------------------- host entries

const char* Peer_PlaneSettingsFile(void) {
  std::lock_guard<std::mutex> lock(g_config_mutex);
  return g_full_hd ? "./Misc/plane_fulHD.cfg" : "./Misc/plane.cfg";
}

void Corv_BML_ConfigGraphicForHD(uint32_t fullHd, uint32_t expand) {
  std::lock_guard<std::mutex> lock(g_config_mutex);
  g_full_hd = fullHd != 0;
  // Without full HD, expand is forced on. CurrentPanel sees the change at once, but the planes and
  // their scales follow only at the next InitializePeer, so configure first.
  g_expand = fullHd != 0 ? expand != 0 : true;
}

int Corv_BML_CheckBMLStatus(uint8_t* status) {
  const int32_t s = g_video_status;
  if (status) *status = uint8_t(s);
  DB_TRACE(1, "BML video status: %d\n", s);
  return s != 1 && s != 4;
}

uint32_t Corv_BML_IsMPFullScreen(void) {
  // Until a batch has set a window there is nothing to compare, so the answer is yes for fewer
  // than two plane updates and no from the second on.
  if (!g_video_setting_valid) return g_update_count < 2 ? 1u : 0u;
  Rect w;
  {
    std::lock_guard<std::mutex> lock(g_video_mutex);
    w = g_last_window;
  }
  // Compares the size only, not the position, in view coordinates.
  return w.w != 0 && w.h != 0 && w.w == g_ctx.view_width && w.h == g_ctx.view_height ? 1u : 0u;
}

uint32_t PeerSetBMLVisible(uint32_t visible) {
  // The exchange lets only one of several callers with the same new value switch the window; the
  // others get 1, meaning no change. Values other than 0 and 1 are stored but switch nothing.
  const uint32_t before = g_visible.exchange(visible);
  DB_TRACE(2, "gBMLVisible= %d\n", int(visible));
  if (before == visible) return 1;
  if (visible == 1) Corv_Ttk_Win_SetOnOff(1, 1);
  if (visible == 0) Corv_Ttk_Win_SetOnOff(1, 0);
  return 0;
}

void clearGraphicPlaneAndShowVideoOnly(void) {
  Context& c = g_ctx;
  if (!c.initialised) return;
  DB_TRACE(2, "Enter clearGraphicPlaneAndShowVideoOnly \n");
  g_video_status = 1;
  // Only the visible plane is cleared. The back surface keeps its drawing, which a later update
  // batch can copy forward again.
  FillIndex(c.graphic_front, ExpandRect(Rect{0, 0, c.view_width, c.view_height}), kTransparent);
  ResetSwitchingPlane();
  ApplyVideo(nullptr, 0);
  DB_TRACE(2, "Leave clearGraphicPlaneAndShowVideoOnly\n");
}

void ClearVideoAndGraphicUpdate(void) {
  g_video_setting_valid = false;
  g_update_count = 0;
}

uint32_t Peer_GraphicUpdateCount(void) { return g_update_count; }

static void SetVisibleHook(int visible) { PeerSetBMLVisible(uint32_t(visible)); }

void Peer_GraphicModuleHooks(DbHostModuleHooks* hooks) {
  if (!hooks) return;
  hooks->dtvGraphic_InitializePeer = dtvGraphic_InitializePeer;
  hooks->dtvGraphic_FinalizePeer = dtvGraphic_FinalizePeer;
  hooks->dtvGraphic_BeginUpdatePeer = dtvGraphic_BeginUpdatePeer;
  hooks->dtvGraphic_FillTransparentRectPeer = dtvGraphic_FillTransparentRectPeer;
  hooks->dtvGraphic_ExposeRectPeer = dtvGraphic_ExposeRectPeer;
  hooks->dtvGraphic_EndUpdatePeer = dtvGraphic_EndUpdatePeer;
  hooks->still_plane_hide_image = still_plane_hide_image;
}

void Peer_GraphicHandOverHooks(PeerHandOverHooks* hooks) {
  if (!hooks) return;
  hooks->clearGraphicPlaneAndShowVideoOnly = clearGraphicPlaneAndShowVideoOnly;
  hooks->PeerSetBMLVisible = SetVisibleHook;
  hooks->still_plane_hide_image = still_plane_hide_image;
  hooks->ClearVideoAndGraphicUpdate = ClearVideoAndGraphicUpdate;
}

void bml_graphic_draw_datareceive_logo(void) {
  // The exchange makes draw and clear alternate: repeated draws, or a clear with no logo shown, do
  // nothing.
  if (g_logo_shown.exchange(true)) return;
  const bool small = CurrentPanel().full_hd && g_ctx.view_width == 720;
  Corv_Ttk_Data_ProcessBMLDataReceveLogo(small ? 1 : 0, 1);
}

void bml_graphic_clear_datareceive_logo(void) {
  if (!g_logo_shown.exchange(false)) return;
  const bool small = CurrentPanel().full_hd && g_ctx.view_width == 720;
  Corv_Ttk_Data_ProcessBMLDataReceveLogo(small ? 1 : 0, 0);
  DB_TRACE(2, "CLEAN data receive logo\n");
}

}  // extern "C"
