// The renderer's interface: the two text states (one per caption type), the attribute and window
// operations that set them, the DRCS store, showing and hiding, start-up and the orderly end. Text
// layout, presentation and scrolling are in aribcctext.cpp; bitmaps and sounds in their own files.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aribcc_internal.h"

extern "C" {
volatile uint8_t gIs_CCShow_Enable = 1;
volatile uint8_t gis_hscroll_cancel = 0;
}

namespace aribcc {

namespace {

std::recursive_mutex g_mutex;
thread_local int t_holds = 0;

CaptionTextState g_states[2];

// Releases every hold of the calling thread; returns how many to take back.
int ReleaseAll() {
  const int holds = t_holds;
  if (holds > 0) Corv_Ozmo_EndBatch();
  for (int i = 0; i < holds; i++) g_mutex.unlock();
  t_holds = 0;
  return holds;
}
void TakeBack(int holds) {
  for (int i = 0; i < holds; i++) g_mutex.lock();
  t_holds = holds;
  if (holds > 0) Corv_Ozmo_BeginLazyBatch();
}

CaptionColour Colour(int red, int green, int blue, int alpha) {
  return (uint32_t(alpha & 0xFF) << 24) | (uint32_t(blue & 0xFF) << 16) | (uint32_t(green & 0xFF) << 8) |
         uint32_t(red & 0xFF);
}

}  // namespace

// The outermost hold is also a lazy batch of the graphics engine: its semaphore is taken at the
// first engine operation under the lock and kept to the end of the hold, once for everything drawn
// instead of once an operation (a system call each way); a hold that draws nothing takes nothing.
Guard::Guard() { CC_Arib_text_hold(); }
Guard::~Guard() { CC_Arib_text_release(); }

void SleepUnlocked(uint64_t us) {
  const int holds = ReleaseAll();
  plat::GetClock().SleepNs(us * 1000u);
  TakeBack(holds);
}

void WaitUnlocked(plat::WaitPoint& point, uint64_t seen, uint64_t us) {
  const int holds = ReleaseAll();
  plat::Clock& clock = plat::GetClock();
  clock.Wait(point, seen, clock.MonotonicNs() + us * 1000u);
  TakeBack(holds);
}

void Print(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vprintf(format, ap);
  va_end(ap);
  std::fflush(stdout);
}

void PrintError(const char* function, const char* format, ...) {
  std::printf("ERROR Func:%s   ", function);
  va_list ap;
  va_start(ap, format);
  std::vprintf(format, ap);
  va_end(ap);
  std::fflush(stdout);
}

bool g_presentation = false;
int g_last_swf_type = -1;

CaptionTextState* GetAribText(int type) {
  if (type < 0 || type > 1) {
    PrintError("GetAribText", "\nInvalid CCType:%d\n", type);
    return nullptr;
  }
  return &g_states[type];
}

void ResetTextState(CaptionTextState* s) {
  s->flash = s->underline = s->ornament = s->char_spacing = s->line_spacing = 0;
  s->dot_height = s->dot_width = 24;
  s->size = s->polarity = 0;
  s->repeat = 255;
  s->scroll_mode = s->scroll_speed = s->rollup_count = s->rollup = s->code_set = 0;
  s->fg_colour = 0xFFFFFFFF;
  s->half_fg_colour = 0;
  s->bg_colour = 0xFF000000;
  s->half_bg_colour = s->edge_colour = 0;
  std::memset(s->enclosure, 0, sizeof s->enclosure);
  s->pos_x = s->pos_y = s->rows_per_window = 0;
  s->text_len = 0;
  s->gr_set = 2;
  s->gl_set = 0;
  s->g_sets[0] = 1, s->g_sets[1] = 2, s->g_sets[2] = 29, s->g_sets[3] = 0;
  s->scroll_count = 0;
  s->bitmap_x = s->bitmap_y = 0;
  s->screen_colour = 0;
  s->raster_colour = 0x00080808;
  s->win_x = s->win_y = s->win_width = s->win_height = s->screen_width = s->screen_height = 0;
  s->direction = 0;
  s->window_moved = 1;
  s->has_content = 0;
  s->scroll_done = 1;
}

void FreeDrcs(CaptionTextState* s, int group) {
  for (int set = 0; set < kDrcsSets; set++) {
    DrcsPattern* p = s->drcs[group][set];
    while (p) {
      DrcsPattern* next = p->next;
      std::free(p->pattern);
      std::free(p);
      p = next;
    }
    s->drcs[group][set] = nullptr;
  }
  s->drcs_count[group] = 0;
}

}  // namespace aribcc

using namespace aribcc;

#define GET_STATE_OR_RETURN(type, ...)                          \
  CaptionTextState* s = GetAribText(type);                     \
  if (!s) {                                                     \
    PrintError(__func__, "\nGet Arib text return NULL!");       \
    return __VA_ARGS__;                                         \
  }

extern "C" {

void CC_Arib_text_hold(void) {
  g_mutex.lock();
  if (t_holds++ == 0) Corv_Ozmo_BeginLazyBatch();
}

void CC_Arib_text_release(void) {
  if (--t_holds == 0) Corv_Ozmo_EndBatch();
  g_mutex.unlock();
}

void CC_Arib_text_init(int plane, int start_x, int start_y, int plane_width, int plane_height) {
  Guard guard;
  for (int t = 0; t < 2; t++) ResetTextState(&g_states[t]);
  g_presentation = false;
  g_last_swf_type = -1;
  ACGInit(plane, start_x, start_y, plane_width, plane_height, plane, start_x, start_y, plane_width, plane_height);
  gis_hscroll_cancel = 0;
  Print("              ***************Arib CC Display Library**************\n");
  Print("              *              Version  2009.03.26                  *\n");
  Print("              ****************************************************\n");
}

void CC_Arib_text_stop(void) {
  {
    Guard guard;
    for (int t = 0; t < 2; t++) CancelScroll(t, "wait for the hscroll finish!\n");
  }
  JoinScrollThreads();
  StopRomSound();
  Guard guard;
  for (int t = 0; t < 2; t++) {
    FreeDrcs(&g_states[t], 0);
    FreeDrcs(&g_states[t], 1);
    g_states[t].win_width = g_states[t].win_height = 0;
  }
  ACGExit();
  gIs_CCShow_Enable = 1;
  gis_hscroll_cancel = 0;
}

int CC_Arib_Show_Enable(int enable) {
  if (enable == 0) {
    gIs_CCShow_Enable = 0;  // seen at once by a screen being created on another thread
    Guard guard;
    ACGDestroyScreen(0);
    ACGDestroyScreen(1);
    return 0;
  }
  if (enable != 1) return 0;
  Guard guard;
  gIs_CCShow_Enable = 1;
  const CaptionTextState& a = g_states[0];
  const CaptionTextState& b = g_states[1];
  int result = 0;
  if (a.screen_width == b.screen_width && a.screen_height == b.screen_height) {
    if (a.screen_width == 0) return 0;
    result = ACGCreateScreen(0, a.screen_width, a.screen_height);
    result = ACGCreateScreen(1, b.screen_width, b.screen_height);
  } else if (g_last_swf_type >= 0) {
    const CaptionTextState& s = g_states[g_last_swf_type];
    result = ACGCreateScreen(g_last_swf_type, s.screen_width, s.screen_height);
  }
  return result;
}

void CC_Arib_text_swf(int type, int format) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  static const uint16_t kSize[4][2] = {{960, 540}, {960, 540}, {720, 480}, {720, 480}};
  if (format < 0 || format > 3) return;
  s->direction = (format == 1 || format == 3) ? 1 : 0;
  g_last_swf_type = type;
  if (s->screen_width == kSize[format][0] && s->screen_height == kSize[format][1]) return;
  s->screen_width = kSize[format][0];
  s->screen_height = kSize[format][1];
  reset_active_position(s);
  ACGSetResolution(format);
  ACGCreateScreen(type, s->screen_width, s->screen_height);
}

int CC_Arib_window_set_uposition(int type, int x, int y) {
  Guard guard;
  GET_STATE_OR_RETURN(type, 1);
  if (x < 0 || x >= s->screen_width) {
    PrintError(__func__, "Invalid coordinate of x=%d\n", x);
    x = 0;
  }
  if (y < 0 || y >= s->screen_height) {
    PrintError(__func__, "Invalide coordinate of y=%d\n", y);
    y = 0;
  }
  if (x != s->win_x || y != s->win_y) s->window_moved = 1;
  s->win_x = uint16_t(x);
  s->win_y = uint16_t(y);
  return 1;
}

void CC_Arib_window_set_usize(int type, int width, int height) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  if (width <= 0) {
    Print("window width=%d overflow, screen width:%d\n", width, s->screen_width);
    width = 0;
  } else if (width > s->screen_width) {
    Print("window width=%d overflow, screen width:%d\n", width, s->screen_width);
    width = s->screen_width;
  }
  if (height <= 0) {
    Print("window height=%d overflow, screen height:%d\n", height, s->screen_height);
    height = 0;
  } else if (height > s->screen_height) {
    Print("window height=%d overflow, screen height:%d\n", height, s->screen_height);
    height = s->screen_height;
  }
  if (width == s->win_width && height == s->win_height) return;
  ACGNewWindow(type, width, height);
  s->win_width = uint16_t(width);
  s->win_height = uint16_t(height);
  if (width > 0 && height > 0) ACGFillWindow(type, 0, 0, width, height, s->raster_colour);
  reset_active_position(s);
}

void CC_Arib_window_rollup(int mode) {
  Guard guard;
  CaptionTextState* s = &g_states[1];
  s->rollup = uint8_t(mode);
  if (mode == 1 && s->scroll_mode == 0) s->scroll_mode = 4;
}

void CC_Arib_text_switch_control(int type, const uint8_t* designations, const uint8_t* invocations) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  if (!designations || !invocations) return;
  for (int i = 0; i < 4; i++) s->g_sets[i] = designations[i];
  s->gr_set = invocations[0];
  s->gl_set = invocations[1];
}

void CC_Arib_text_scr(int type, int mode, int speed) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  s->scroll_mode = uint8_t(mode);
  s->scroll_speed = uint8_t(speed);
  if (mode == 3) {
    s->rollup_count = 0;
    s->pos_y = s->win_height;
  }
}

void CC_Arib_text_svs(int type, int dots) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  s->line_spacing = uint8_t(dots);
}

void CC_Arib_text_shs(int type, int dots) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  s->char_spacing = uint8_t(dots);
}

void CC_Arib_text_ssm(int type, int dots) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  s->dot_height = s->dot_width = uint8_t(dots);
  ACGSetFontSize(type, dots);
}

void CC_Arib_text_set_size(int type, int size) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  if (size < 0 || size > 5) {
    PrintError(__func__, "character size %d refused\n", size);
    return;
  }
  s->size = uint8_t(size);
}

void CC_Arib_text_under_line(int type, int on) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  s->underline = uint8_t(on);
}

void CC_Arib_text_flc(int type, int on) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  s->flash = uint8_t(on);
}

void CC_Arib_text_rpc(int type, int count) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  s->repeat = uint8_t(count);
}

void CC_Arib_text_hlc(int type, int bottom, int right, int top, int left) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  s->enclosure[0] = uint8_t(bottom);
  s->enclosure[1] = uint8_t(right);
  s->enclosure[2] = uint8_t(top);
  s->enclosure[3] = uint8_t(left);
}

void CC_Arib_text_pol(int type, int polarity) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  if (polarity == 2) return;
  if (polarity != s->polarity) {
    std::swap(s->fg_colour, s->bg_colour);
    std::swap(s->half_fg_colour, s->half_bg_colour);
  }
  s->polarity = uint8_t(polarity);
}

void CC_Arib_text_set_txtcolor(int type, int which, int red, int green, int blue, int alpha) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  const CaptionColour c = Colour(red, green, blue, alpha);
  switch (which) {
    case 0: s->fg_colour = c; break;
    case 1: s->half_fg_colour = c; break;
    case 2: s->bg_colour = c; break;
    case 3: s->half_bg_colour = c; break;
    default: break;
  }
  s->polarity = 0;
}

void CC_Arib_text_orn(int type, int kind, int red, int green, int blue, int alpha) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  s->ornament = uint8_t(kind);
  s->edge_colour = Colour(red, green, blue, alpha);
  ACGSetEdgeColor(type, s->edge_colour);
}

void CC_Arib_text_rcs(int type, int red, int green, int blue, int alpha) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  const CaptionColour c = Colour(red, green, blue, alpha);
  if (c == s->raster_colour) return;
  s->raster_colour = c;
  if (s->win_width && s->win_height) ACGFillWindow(type, 0, 0, s->win_width, s->win_height, c);
}

void CC_Arib_text_drcs_entry(int type, int group, int kind, int code1, int code2, int depth, int width, int height,
                             const uint8_t* pattern) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  const bool one_byte = kind == 1;
  if (depth <= 0 || width <= 0 || height <= 0 || (kind != 1 && kind != 2)) {
    PrintError(__func__, "depth=%d, width=%d,height=%d,type=%d\n", depth, width, height, kind);
    return;
  }
  // Refused: sizes the 36 x 36 drawing buffer cannot hold, depths other than 1 or 2 bits a dot,
  // one-byte codes outside DRCS-1 to DRCS-15, unknown groups.
  if (depth > 2 || width > kDrcsMaxDots || height > kDrcsMaxDots || (group != 1 && group != 2) || !pattern ||
      (one_byte && (code1 < 0x41 || code1 > 0x4F))) {
    PrintError(__func__, "drcs refused: group=%d code1=0x%02x depth=%d, width=%d,height=%d\n", group, code1 & 0xFF,
               depth, width, height);
    return;
  }
  const int g = group - 1;
  const int set = one_byte ? code1 - 0x40 : 0;
  const size_t bytes = (size_t(width) * size_t(height) * size_t(depth) + 7) / 8;
  DrcsPattern** link = &s->drcs[g][set];
  DrcsPattern* found = nullptr;
  for (DrcsPattern* p = *link; p; p = p->next) {
    if (p->code1 == uint8_t(code1) && p->code2 == uint8_t(code2) && p->width == width && p->height == height) {
      found = p;
      break;
    }
    link = &p->next;
  }
  if (found) {
    const size_t old = (size_t(found->width) * found->height * found->depth + 7) / 8;
    if (old < bytes) {
      auto* bigger = static_cast<uint8_t*>(std::realloc(found->pattern, bytes));
      if (!bigger) {
        PrintError(__func__, "malloc for pbitmap failed!");
        return;
      }
      found->pattern = bigger;
    }
  } else {
    if (s->drcs_count[g] >= CC_ARIB_DRCS_PER_GROUP) {
      PrintError(__func__, "drcs store full (%d patterns), code1=0x%02x code2=0x%02x dropped\n",
                 CC_ARIB_DRCS_PER_GROUP, code1 & 0xFF, code2 & 0xFF);
      return;
    }
    found = static_cast<DrcsPattern*>(std::calloc(1, sizeof(DrcsPattern)));
    if (!found) {
      PrintError(__func__, "malloc for drcs failed!");
      return;
    }
    found->pattern = static_cast<uint8_t*>(std::malloc(bytes));
    if (!found->pattern) {
      std::free(found);
      PrintError(__func__, "malloc for pbitmap failed!");
      return;
    }
    *link = found;
    s->drcs_count[g]++;
  }
  std::memcpy(found->pattern, pattern, bytes);
  found->code1 = uint8_t(code1);
  found->code2 = uint8_t(code2);
  found->depth = uint8_t(depth);
  found->width = uint8_t(width);
  found->height = uint8_t(height);
}

void CC_Arib_text_clear_drcs(int type, int which) {
  Guard guard;
  GET_STATE_OR_RETURN(type);
  if (which == 0 || which == 1) FreeDrcs(s, 0);
  if (which == 0 || which == 2) FreeDrcs(s, 1);
}

int is_ccsd_overlap(void) {
  Guard guard;
  const CaptionTextState& c = g_states[1];
  const CaptionTextState& d = g_states[0];
  const bool x = c.win_x < d.win_x + d.win_width && d.win_x < c.win_x + c.win_width;
  const bool y = c.win_y < d.win_y + d.win_height && d.win_y < c.win_y + c.win_height;
  return x && y ? 1 : 0;
}

}  // extern "C"
