// The browser's text and DRCS drawing: a run of EUC-JP text is split into normal characters, drawn
// with the caption font, and downloaded characters (DRCS, 0xF7 / 0xF8 pairs), drawn from the DRCS
// database that dtvDRCS_LoadPeer fills. Everything goes to the graphic plane's drawing surface and
// appears with the next batch that exposes it.
//
// Every walk is bounded by its input's length: a character cut short by the end of its run is not
// drawn, bytes outside every character class are taken one at a time and drawn as they stand, and
// DRCS data is checked against its length before a byte of it is kept. Each fault logs one line.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dtpgraph_internal.h"

namespace dtpgraph {
namespace {

struct DrcsEntry {
  uint8_t code1 = 0, code2 = 0, font = 0, width = 0, height = 0;
  std::vector<uint8_t> pattern;  // 2 bits a dot, most significant first, rows back to back
};
// The browser task's alone.
std::vector<DrcsEntry>& g_drcs = *new std::vector<DrcsEntry>;

uint32_t FontAttribute(int32_t style) {
  uint32_t scale = 0;
  switch (style & 0x78) {
    case 0x08: scale = 0x30000000; break;
    case 0x10: scale = 0x10000000; break;
    case 0x18: scale = 0x20000000; break;
    case 0x20: scale = 0x18000000; break;
    case 0x40: scale = 0x28000000; break;
    case 0x60: scale = 0x08000000; break;
    default: break;
  }
  return 0x40004000u | scale | ((style & 0x100) ? 0x40000u : 0u);
}

struct TextRun {
  int32_t y = 0;
  const int32_t* colours = nullptr;
  int32_t view_size = 24, size = 24;
  int32_t view_spacing = 0, spacing = 0;
  int32_t style = 0;
  Rect clip;
  int bad_bytes = 0;
};

// Draws the normal characters text[0 .. count) from x: the width drawn (panel pixels).
int32_t DrawNormalText(int32_t x, const uint8_t* text, int32_t count, TextRun* run) {
  Context& c = Ctx();
  if (count <= 0) return 0;
  const int ctx = c.ctx_id;
  Corv_Ozmo_SetCtx_ForeColor(ctx, uint32_t(run->colours[0]));
  Corv_Ozmo_SetCtx_BackColor(ctx, 0xFFFFFFFFu);
  Corv_Ozmo_SetCtx_MidColor(ctx, uint32_t(run->colours[1]), uint32_t(run->colours[2]));
  Rect clip = run->clip;
  const bool clipped = ClipRect(&clip, c.graphic_back->width, c.graphic_back->height);
  if (clipped) {
    Corv_Ozmo_SetCtx_ClipWindow(ctx, clip.x, clip.y, clip.x + clip.w, clip.y + clip.h);
    Corv_Ozmo_SetCtx_ClipSwitch(ctx, 1, 0);
  }
  Corv_Ozmo_SetCtx_FontInfo(ctx, kFontFile, std::max(1, run->size), FontAttribute(run->style));
  // Advances sum in view units; each character starts at the expansion of the sum.
  int32_t advance = 0, drawn_x = x;
  for (int32_t at = 0; at < count;) {
    const CharClass k = CharacterAt(text + at, count - at);
    if (k.bytes == 0) break;
    if (k.kind < 0) run->bad_bytes++;
    if (clipped)
      Corv_Ozmo_TextOut_Ext_2(ctx, c.graphic_back, drawn_x, run->y, 5, text + at, k.bytes, run->spacing);
    advance += (k.kind == 1 ? run->view_size : run->view_size / 2) + run->view_spacing;
    drawn_x = x + Expand(advance);
    at += k.bytes;
  }
  if (clipped) Corv_Ozmo_SetCtx_ClipSwitch(ctx, 0, 0);
  return drawn_x - x;
}

void DrawDrcsChar(int32_t x, int32_t y, const int32_t colours[3], const DrcsEntry& e, int32_t width, int32_t height) {
  Context& c = Ctx();
  __dev_info* target = c.graphic_back;
  if (!target || e.width == 0 || e.height == 0) return;
  const uint8_t map[4] = {uint8_t(kTransparent), uint8_t(colours[2]), uint8_t(colours[1]), uint8_t(colours[0])};
  // Dots of the entry's size, then (expanded) each target pixel from the dot under it.
  std::vector<uint8_t> dots(size_t(e.width) * e.height);
  for (size_t i = 0; i < dots.size(); i++) dots[i] = map[(e.pattern[i / 4] >> (6 - 2 * (i % 4))) & 3];
  const bool scaled = CurrentPanel().higher_resolution;
  const int w = scaled ? std::max(1, width) : e.width, h = scaled ? std::max(1, height) : e.height;
  const int pitch = (w + 3) & ~3;
  std::vector<uint8_t> pixels(size_t(pitch) * size_t(h), uint8_t(kTransparent));
  for (int r = 0; r < h; r++)
    for (int col = 0; col < w; col++) {
      const int sr = scaled ? std::min<int>(InvertExpand(r), e.height - 1) : r;
      const int sc = scaled ? std::min<int>(InvertExpand(col), e.width - 1) : col;
      pixels[size_t(r) * pitch + col] = dots[size_t(sr) * e.width + sc];
    }
  Rect d{x, y, w, h};
  Rect clipped = d;
  if (!ClipRect(&clipped, target->width, target->height)) return;
  const int cut_pitch = (clipped.w + 3) & ~3;
  std::vector<uint8_t> cut(size_t(cut_pitch) * clipped.h);
  for (int r = 0; r < clipped.h; r++)
    std::memcpy(&cut[size_t(r) * cut_pitch], &pixels[size_t(clipped.y - y + r) * pitch + (clipped.x - x)],
                size_t(clipped.w));
  Corv_Ozmo_ShmToDevCopyWithByteSwitchingWithColorKey(reinterpret_cast<unsigned int*>(cut.data()), clipped.w,
                                                      clipped.h, 8, cut_pitch, target, clipped.x, clipped.y,
                                                      kTransparent);
}

const DrcsEntry* FindDrcs(uint8_t code1, uint8_t code2, uint8_t font, int32_t width, int32_t height) {
  for (const DrcsEntry& e : g_drcs)
    if (e.code1 == code1 && e.code2 == code2 && e.font == font && e.width == width && e.height == height) return &e;
  return nullptr;
}

void AddDrcs(uint8_t code1, uint8_t code2, uint8_t font, uint8_t width, uint8_t height, const uint8_t* pattern) {
  const size_t bytes = PatternBytes(width, height);
  for (DrcsEntry& e : g_drcs)
    if (e.code1 == code1 && e.code2 == code2 && e.font == font && e.width == width && e.height == height) {
      e.pattern.assign(pattern, pattern + bytes);
      return;
    }
  DrcsEntry e;
  e.code1 = code1, e.code2 = code2, e.font = font, e.width = width, e.height = height;
  e.pattern.assign(pattern, pattern + bytes);
  g_drcs.push_back(std::move(e));
}

}  // namespace

void ClearDrcs() { g_drcs.clear(); }

}  // namespace dtpgraph

using namespace dtpgraph;

extern "C" {

SlimDtvResult dtvGraphic_DrawTextPeer(int32_t x, int32_t y, const uint8_t* text, int32_t length,
                                      const int32_t colours[3], int32_t fontId, int32_t fontSize, int32_t style,
                                      const int32_t clip[4], int32_t letterSpacing) {
  Context& c = Ctx();
  if (!c.graphic_back || c.ctx_id < 0) return SLIM_E_DTV_OK;
  if (c.in_batch) c.dirty |= kDirtyGraphic;
  if (length < 1 || !text || !colours) return SLIM_E_DTV_OK;
  TextRun run;
  run.y = Expand(y);
  run.colours = colours;
  run.view_size = fontSize;
  run.size = Expand(fontSize);
  run.view_spacing = letterSpacing;
  run.spacing = Expand(letterSpacing);
  run.style = style;
  run.clip = clip ? ExpandRect(Rect{clip[0], clip[1], clip[2], clip[3]})
                  : Rect{0, 0, c.graphic_back->width, c.graphic_back->height};
  int32_t cx = Expand(x);
  int32_t start = 0, at = 0;
  bool cut_short = false;
  while (at < length) {
    const CharClass k = CharacterAt(text + at, length - at);
    if (k.bytes == 0) {
      cut_short = true;
      break;
    }
    if (k.kind != 2) {
      at += k.bytes;
      continue;
    }
    cx += DrawNormalText(cx, text + start, at - start, &run);
    const uint8_t code1 = uint8_t((text[at] & 0x7F) - 0x20), code2 = uint8_t((text[at + 1] & 0x7F) - 0x20);
    if (const DrcsEntry* e = FindDrcs(code1, code2, uint8_t(fontId & 0x0F), fontSize, fontSize))
      DrawDrcsChar(cx, run.y, colours, *e, run.size, run.size);
    cx += run.size + run.spacing;
    at += 2;
    start = at;
  }
  DrawNormalText(cx, text + start, at - start, &run);
  if (run.bad_bytes > 0) DB_TRACE(1, "text: %d bytes outside every character class\n", run.bad_bytes);
  if (cut_short) DB_TRACE(1, "text: last character cut short by the run's end (%d bytes)\n", int(length));
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvDRCS_LoadPeer(const uint8_t* data, int32_t length) {
  if (length == 0) return SLIM_E_DTV_OK;
  const DrcsParse r = ParseDrcs(
      data, length,
      [](const DrcsFont& f, void*) { AddDrcs(f.code1, f.code2, f.font, f.width, f.height, f.pattern); }, nullptr);
  if (!r.fault) return SLIM_E_DTV_OK;
  DB_TRACE(1, "DRCS: %s at byte %d of %d (%d fonts kept)\n", r.fault, int(r.fault_at), int(length), r.fonts);
  return SLIM_E_DTV_ILLEGALPARAMETER;
}

SlimDtvResult dtvDRCS_UnloadPeer(void) {
  ClearDrcs();
  return SLIM_E_DTV_OK;
}

int32_t dtv8Text_CreatePeer(void) { return SLIM_E_DTV_GENERIC; }
SlimDtvResult dtv8Text_DisposePeer(void) { return SLIM_E_DTV_OK; }
SlimDtvResult dtv8Text_DrawPeer(void) { return SLIM_E_DTV_OK; }

}  // extern "C"
