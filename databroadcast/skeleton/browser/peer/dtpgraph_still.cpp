// The browser's still plane (a YCbCr 4:2:2 picture the video processor shows in place of the
// video, kept on two 1920 x 540 byte surfaces) and its switching plane (a 4-bit mask choosing
// still picture or video per pixel). The still picture is shown through the toolkit's display
// calls; this board's compositor does not show it (the toolkit's window colour stands for it).
//
// The 2D engine draws 8, 16 and 32-bit pixels only: the switching plane's 4-bit mask is written
// into its surfaces by the processor.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "dtpgraph_internal.h"

namespace dtpgraph {
namespace {

constexpr int kStillWidth = 960;
std::mutex& g_still_mutex = *new std::mutex;  // the shown flag and the toolkit calls
bool g_still_shown = false;
int g_still_request = 1;

// A broadcaster's picture of its services 1032-1034 on the terrestrial network sits two pixels
// left of where its document places it: the picture at (74, 322), 170 x 134, moves to x 72.
void MoveBroadcasterStillPicture(int32_t* x, int32_t* source_x, const int32_t source[4], int32_t y, int32_t width,
                                 int32_t height) {
  if (*x != 74 || y != 322 || source[0] != 74 || source[1] != 322 || source[2] != 170 || source[3] != 134 ||
      width != 170 || height != 134)
    return;
  uint32_t network = 1;
  if (Corv_Ttk_SYS_Get_Arib_Network(&network) != 0 || network != 0) return;
  TTK_ChanStruct chan{};
  uint16_t service = 0;
  if (Corv_Ttk_Chan_GetCurrentChan(0, &chan) != 0 || Corv_Ttk_Get_ServiceID(&chan, &service) != 0) return;
  if (service < 1032 || service > 1034) return;
  *x = 72;
  *source_x = 72;
}

// Rows of width x 2 bytes from `sysmem` (pitch rounded to 4) to the still surface at pixel (x, y).
void CopyStillRows(int x, int y, int width, int height, int pitch) {
  Context& c = Ctx();
  __dev_info* target = c.in_batch ? c.still_back : c.still_front;
  if (!target) return;
  if (c.in_batch) c.dirty |= kDirtyStill;
  Corv_Ozmo_ShmToDevCopyWithByteSwitching(reinterpret_cast<unsigned int*>(c.sysmem.data()), width * 2, height, 8,
                                          pitch, target, x * 2, y);
}

void WriteMask(__dev_info* surface, const uint8_t* mask, int width, int height) {
  if (!surface || !surface->buffer) return;
  const int w = std::min(width, surface->width), h = std::min(height, surface->height);
  for (int r = 0; r < h; r++) {
    uint8_t* row = surface->buffer + size_t(r) * size_t(surface->lineLen);
    const uint8_t* m = mask + size_t(r) * size_t(width);
    for (int px = 0; px + 1 < w; px += 2) row[px / 2] = uint8_t((m[px] ? 0xF0 : 0) | (m[px + 1] ? 0x0F : 0));
    if (w & 1) row[w / 2] = uint8_t((row[w / 2] & 0x0F) | (m[w - 1] ? 0xF0 : 0));
  }
}

void CopyMaskSurface(__dev_info* to, const __dev_info* from) {
  if (!to || !from || !to->buffer || !from->buffer) return;
  const int rows = std::min(to->height, from->height);
  const size_t bytes = size_t(std::min(to->lineLen, from->lineLen));
  for (int r = 0; r < rows; r++)
    std::memcpy(to->buffer + size_t(r) * to->lineLen, from->buffer + size_t(r) * from->lineLen, bytes);
}

}  // namespace

void ResetSwitchingPlane() {
  Context& c = Ctx();
  if (!c.switch_back) return;
  std::vector<uint8_t> all(size_t(c.view_width) * size_t(c.view_height), 0xFF);
  WriteMask(c.switch_back, all.data(), c.view_width, c.view_height);
  CopyMaskSurface(c.switch_front, c.switch_back);
}

void CommitSwitchingPlane() { CopyMaskSurface(Ctx().switch_front, Ctx().switch_back); }

void ClearStillPlane() {
  const int32_t all[4] = {0, 0, kStillWidth, kStillRows};
  const bool batch = Ctx().in_batch;
  Ctx().in_batch = false;
  dtvStillPlane_FillRectPeer(all, 0xEF108080u & 0xFFFFFFu);
  Ctx().in_batch = batch;
}

void StillPlaneViewMode(int width, int height) { Corv_Ttk_Disp_SetBMLStillPlaneMode(uint32_t(width), uint32_t(height), 1920, 127); }

void SetStillRequest(int request) { g_still_request = request; }

int TakeStillRequest() {
  const int r = g_still_request;
  g_still_request = 0;
  return r;
}

}  // namespace dtpgraph

using namespace dtpgraph;

extern "C" {

SlimDtvResult dtvStillPlane_FillRectPeer(const int32_t rect[4], uint32_t colour) {
  Context& c = Ctx();
  if (!rect) return SLIM_E_DTV_ILLEGALPARAMETER;
  Rect r{rect[0], rect[1], rect[2], rect[3]};
  if (!ClipRect(&r, kStillWidth, kStillRows) || c.sysmem.empty()) return SLIM_E_DTV_OK;
  const uint8_t y = uint8_t(colour >> 16), cb = uint8_t(colour >> 8), cr = uint8_t(colour);
  const int pitch = (r.w * 2 + 3) & ~3;
  for (int row = 0; row < r.h; row++) {
    uint8_t* p = c.sysmem.data() + size_t(row) * size_t(pitch);
    for (int i = 0; i < r.w; i++) {
      p[2 * i] = y;
      p[2 * i + 1] = ((r.x + i) & 1) ? cr : cb;
    }
  }
  CopyStillRows(r.x, r.y, r.w, r.h, pitch);
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvStillPlane_BitBltPeer(int32_t x, int32_t y, const int32_t source[4], const uint8_t* picture,
                                       int32_t width, int32_t height, int32_t pitch) {
  Context& c = Ctx();
  if (!source || !picture || width <= 0 || height <= 0 || source[2] <= 0 || source[3] <= 0) {
    std::printf("parameters error! some of the width or height is zero\n");
    return SLIM_E_DTV_ILLEGALPARAMETER;
  }
  // The source rectangle must lie in the picture, and the rows must hold the picture's width.
  if (source[0] < 0 || source[1] < 0 || int64_t(source[0]) + source[2] > width ||
      int64_t(source[1]) + source[3] > height || int64_t(pitch) < int64_t(width) * 2)
    return SLIM_E_DTV_ILLEGALPARAMETER;
  int32_t sx = source[0];
  MoveBroadcasterStillPicture(&x, &sx, source, y, width, height);
  if (sx + source[2] > width) sx = source[0];
  Rect d{x, y, source[2], source[3]};
  if (!ClipRect(&d, kStillWidth, kStillRows) || c.sysmem.empty()) return SLIM_E_DTV_OK;
  const int skip_x = d.x - x, skip_y = d.y - y;
  const int out_pitch = (d.w * 2 + 3) & ~3;
  for (int row = 0; row < d.h; row++) {
    const uint8_t* from = picture + size_t(source[1] + skip_y + row) * size_t(pitch) + size_t(sx + skip_x) * 2;
    std::memcpy(c.sysmem.data() + size_t(row) * size_t(out_pitch), from, size_t(d.w) * 2);
  }
  CopyStillRows(d.x, d.y, d.w, d.h, out_pitch);
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvSwitchingPlane_SetPeer(int32_t mode, const int32_t (*rects)[4], int32_t count) {
  Context& c = Ctx();
  if (count < 0 || (count > 0 && !rects)) return SLIM_E_DTV_ILLEGALPARAMETER;
  uint8_t inside = 0, elsewhere = 239;
  int request = 2;
  if (mode == 0) {
    if (count >= 2) return SLIM_E_DTV_ILLEGALPARAMETER;
    inside = 1, elsewhere = 0;
  } else if (mode == 1) {
    if (count >= 5) return SLIM_E_DTV_ILLEGALPARAMETER;
    inside = 0, elsewhere = 1;
    request = count > 0 ? 2 : 1;
  } else {
    inside = 239;
    count = 0;
  }
  SetStillRequest(request);
  if (!c.switch_back) return SLIM_E_DTV_OK;
  const int w = c.view_width, h = c.view_height;
  uint8_t* mask = c.sysmem.data();
  std::memset(mask, elsewhere, size_t(w) * size_t(h));
  for (int32_t i = 0; i < count; i++) {
    Rect r{rects[i][0], rects[i][1], rects[i][2], rects[i][3]};
    if (!ClipRect(&r, w, h)) continue;
    for (int row = r.y; row < r.y + r.h; row++) std::memset(mask + size_t(row) * w + r.x, inside, size_t(r.w));
  }
  if (c.in_batch) {
    c.dirty |= kDirtySwitch;
    WriteMask(c.switch_back, mask, w, h);
  } else {
    WriteMask(c.switch_front, mask, w, h);
  }
  return SLIM_E_DTV_OK;
}

void still_plane_show_image(void) {
  std::lock_guard<std::mutex> lock(g_still_mutex);
  if (g_still_shown) return;
  Corv_Ttk_Disp_ShowBMLStillImage(Ctx().still_image, 16, 16, 0);
  Corv_Ttk_Win_SetOnOff(1, 1);
  Corv_Ttk_Disp_SetWindowColor(1, 0);
  g_still_shown = true;
}

void still_plane_hide_image(void) {
  std::lock_guard<std::mutex> lock(g_still_mutex);
  if (!g_still_shown) return;
  Corv_Ttk_Disp_SetWindowColor(1, 0xFF000000u);
  g_still_shown = false;
}

}  // extern "C"
