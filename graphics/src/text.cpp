// Text output and measurement: texts are converted to 16-bit Unicode, the context's font is made
// current, the engine is programmed once for glyph drawing, and each character's glyph is loaded
// from the font driver's cache, its cell optionally filled, drawn in the style the attribute word
// asks for (plain, shadowed, hollow or bordered) and the pen advanced; the underline comes last.
// The measuring operations walk the same glyphs without drawing.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text_internal.h"

namespace ozmo {
namespace {

const char kSource[] = "corv_ozmo_extend";
const char kGfxSource[] = "corv_ozmo_gfxapi";

// The union of the hollow bit (12), the six shadow bits (6, 7, 10, 11, 22, 23) and the bordered
// bit (26). A style bit tested in DrawStyled has to be here too, or its glyphs get no edge step in
// their advances.
constexpr uint32_t kEdged = 0x04C01CC0;
// Both glyph commands below contain these bits: the keyed form adds 0x40001000 and the opaque form
// 0x40000000. Clearing this mask after setting either form therefore leaves the rest of that form
// in place.
constexpr uint32_t kCmdExpandGlyph = 0x00400040;
constexpr uint32_t kCmdKeyedGlyph = 0x40401040;
constexpr uint32_t kCmdOpaqueGlyph = 0x40400040;
constexpr uint32_t kNone = 0xFFFFFFFFu;  // no background colour

bool Edged(uint32_t attr) { return (attr & kEdged) != 0; }
bool Vertical(uint32_t attr) { return (attr & OZMO_ATTR_VERTICAL) != 0; }

// A converted text as characters (code points). Encoding 1 is the caller's 16-bit units in the
// CPU's order, read in place (the UI engine's strings in memory), surrogate pairs joined; the other
// encodings go through the conversion.
class Units {
 public:
  // False when a text of another encoding converts to nothing.
  bool Convert(const void* text, int encoding, int bytelen, size_t room) {
    // This path ignores room, so a long text is taken whole. An odd last byte is dropped by the
    // halving, and one single byte gives an empty text that still counts as converted.
    if (encoding == 1) {
      const auto* p = static_cast<const uint8_t*>(text);
      const size_t n = size_t(bytelen) / 2;
      codes_.clear();
      codes_.reserve(n);
      for (size_t i = 0; i < n; i++) {
        uint32_t u = NativeUnit(p + 2 * i);
        // A pair becomes one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // A surrogate without its partner, or one in the last unit, is kept as its own code.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
          const uint32_t low = NativeUnit(p + 2 * (i + 1));
          if (low >= 0xDC00 && low <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i++;
          }
        }
        codes_.push_back(u);
      }
      return true;
    }
    // The vector is first made large enough for the conversion to write into, then cut to the
    // number of codes written. A text longer than room is truncated, not refused.
    codes_.resize(room);
    codes_.resize(ConvertCodes(text, encoding, codes_.data(), size_t(bytelen), room));
    return !codes_.empty();
  }
  size_t size() const { return codes_.size(); }
  uint32_t operator[](size_t i) const { return codes_[i]; }

  // Copying the two bytes lets a text start at an odd address, where reading through a 16-bit
  // pointer would be undefined.
  static uint16_t NativeUnit(const uint8_t* p) {
    uint16_t u;
    std::memcpy(&u, p, 2);
    return u;
  }

 private:
  // One entry per character, so size() can be smaller than the number of 16-bit units given.
  std::vector<uint32_t> codes_;
};

// The drawer the plain path takes for a font's attribute word.
enum class Drawer { kMono, kHardwareAlpha, kSoftwareAlpha, kFourColour };

// The order of the tests matters: the four-colour bit counts only together with the anti-alias
// bit, and the engine's features are looked at only for fonts that have the second and not the
// first.
Drawer DrawerFor(uint32_t attr) {
  if (!(attr & OZMO_ATTR_ANTIALIAS)) return Drawer::kMono;
  if (attr & OZMO_ATTR_FOUR_COLOUR) return Drawer::kFourColour;
  return (g_ge_features_inOzmo & (kFeatBlend32 | kFeatNewMode)) ? Drawer::kHardwareAlpha : Drawer::kSoftwareAlpha;
}

// The names end in a space because the messages print them directly before "char"; the monochrome
// drawer has an empty name and gives just "can't draw char".
const char* DrawerName(Drawer d) {
  switch (d) {
    case Drawer::kHardwareAlpha: return "hw antialias ";
    case Drawer::kSoftwareAlpha: return "antialias ";
    case Drawer::kFourColour: return "four color ";
    default: return "";
  }
}

// The monochrome and hardware alpha drawers are not handed the colours given here. For them the
// colour has to be in the registers already, through Setup or StyleColour.
int Draw(Drawer d, DrawContext* c, __dev_info* s, const FT2GlyphInfo* g, int x, int y, uint32_t fg, uint32_t bg) {
  switch (d) {
    case Drawer::kFourColour: return Ozmo_DrawFourColorChar(c, s, g, x, y, fg, bg);
    case Drawer::kHardwareAlpha: return Ozmo_DrawHWAntiAliasChar(s, g, x, y);
    case Drawer::kSoftwareAlpha: return Ozmo_DrawAntiAliasChar(s, g, x, y, fg, bg);
    default: return Ozmo_DrawChar(s, g, x, y);
  }
}

// The engine's own alpha writing draws an anti-aliased, not four-colour font on 32-bit surfaces.
bool AlphaPath(const __dev_info* s, uint32_t attr) {
  return s->bpp == 32 && (attr & OZMO_ATTR_ANTIALIAS) && !(attr & OZMO_ATTR_FOUR_COLOUR);
}
// True in exactly the cases where AlphaSetup turns on one of the engine's blend modes. The glyph
// colour then belongs in kRegSrcAlpha instead of the two source key registers.
bool HardwareAlpha(const __dev_info* s, uint32_t attr) {
  return AlphaPath(s, attr) && (g_ge_features_inOzmo & (kFeatBlend32 | kFeatNewMode));
}

// Anti-aliasing set-up on 32-bit surfaces: the engine blends the glyph's alpha words in the
// foreground colour. The pixels go whole (no one-bit expansion).
void AlphaSetup(DrawContext* c, __dev_info* s, uint32_t attr) {
  if (!AlphaPath(s, attr)) {
    SetRop3(0xCC);
    return;
  }
  const uint32_t f = g_ge_features_inOzmo;
  // When both features are present the new mode wins. AlphaUndo tests them in the same order; if
  // the two differed, one mode would be set up and another one reset.
  if (f & kFeatNewMode) {
    SetRop3(0x88);
    // The constant colour is switched on in a copy, so the caller's context keeps its own
    // constRgbOn and constRgb.
    DrawContext blend = *c;
    blend.constRgbOn = 1;
    blend.constRgb = c->foreColor;
    Set_NewModeAlphaBlendWithAlphaScale(&blend, s);
    Cmd() &= ~kCmdExpandGlyph;
  } else if (f & kFeatBlend32) {
    SetRop3(0x88);
    Ctrl() = (Ctrl() | 0xC0u) & ~0x10u;
    // These bits are cleared before kCmdBlend is OR-ed in, so one left by an earlier command
    // survives only if kCmdBlend sets it itself.
    Cmd() &= ~(kCmdExpandGlyph | (1u << 11) | (1u << 3) | (1u << 4));
    Cmd() |= kCmdBlend;
  } else {
    SetRop3(0xCC);
  }
}

// Takes back the blend mode only. The ROP and the expansion bits stay as AlphaSetup left them, so
// drawing further glyphs needs AlphaSetup again and a new write of the command register.
void AlphaUndo(__dev_info* s, uint32_t attr) {
  if (!AlphaPath(s, attr)) return;
  const uint32_t f = g_ge_features_inOzmo;
  if (f & kFeatNewMode) {
    Reset_NewModeAlphaBlendWithAlphaScale(nullptr, s);
  } else if (f & kFeatBlend32) {
    Ctrl() &= ~kCtrlAlphaSel;
    Cmd() &= ~kCmdBlend;
  }
}

// Programs the engine for glyph drawing in foreground `fg` over background `bg` (kNone: 0 bits not
// drawn). `keyed` chooses the transparent form; `constant_colour` whether registers 100 and 112
// get the colour and result alpha on the alpha path.
void Setup(DrawContext* c, __dev_info* s, uint32_t attr, uint32_t fg, uint32_t bg, bool keyed, bool constant_colour) {
  ProgramDestination(s);
  Set_ClipWindow(c, s);
  SetGERegD(s, kRegSrcKey1, GEColorVal(fg, s->bpp));
  if (keyed) {
    // The 0 bits need a colour that differs from that of the 1 bits so that they can be keyed out,
    // and foreground plus one is enough for that. A foreground of 0xFFFFFFFF wraps to 0, which
    // still differs.
    SetGERegD(s, kRegSrcKey0, GEColorVal(fg + 1, s->bpp));
    Cmd() |= kCmdKeyedGlyph;
  } else {
    SetGERegD(s, kRegSrcKey0, GEColorVal(bg, s->bpp));
    // Cmd() is a shadow that keeps its bits between operations. Without this clearing, the key
    // bits of an earlier transparent text would stay in force and the background would not be
    // drawn.
    Cmd() &= ~kCmdSrcKey;
    Cmd() |= kCmdOpaqueGlyph;
  }
  AlphaSetup(c, s, attr);
  if (AlphaPath(s, attr)) {
    Set_SrcColorKey(c, s);
    if (constant_colour) {
      SetGERegD(s, kRegSrcAlpha, fg);
      SetGERegD(s, kRegResultAlpha, c->resultAlpha);
    }
  }
  // The command goes out last because the key choice and AlphaSetup both change the shadow above.
  SetGERegD(s, kRegCommand, Cmd());
}

// Colours of one drawing of a styled glyph: the 0 bits are not drawn.
void StyleColour(__dev_info* s, uint32_t attr, uint32_t colour) {
  // The keyed form is set even when Setup chose the opaque one: a second drawing with opaque 0
  // bits would wipe out the first around its own strokes.
  Cmd() |= kCmdKeyedGlyph;
  if (HardwareAlpha(s, attr)) {
    Cmd() &= ~kCmdExpandGlyph;
    SetGERegD(s, kRegSrcAlpha, colour);
  } else {
    SetGERegD(s, kRegSrcKey1, GEColorVal(colour, s->bpp));
    SetGERegD(s, kRegSrcKey0, GEColorVal(colour + 1, s->bpp));
  }
  SetGERegD(s, kRegCommand, Cmd());
}

// Shadowed styles: a copy in the edge colour, then the glyph.
int Draw_TextWithFlag(DrawContext* c, __dev_info* s, uint32_t attr, const FT2GlyphInfo* g, int px, int b,
                      const char* fn) {
  // Pen offsets of the two drawings, cx and cy for the copy, gx and gy for the glyph; y grows
  // downwards. With glyph_in_back set, the glyph on top takes the background colour, so the
  // edge-coloured copy is what stays visible around it.
  struct Style {
    uint32_t bit;
    int cx, cy, gx, gy;
    bool glyph_in_back;
  };
  static const Style kStyles[] = {
      {0x00800000, 3, 0, 0, 0, false}, {0x00400000, 0, -2, 2, 0, false}, {0x00000080, 2, 2, 0, 0, false},
      {0x00000040, -2, 2, 0, 0, false}, {0x00000800, 0, 0, 3, 3, true},  {0x00000400, 3, 3, 0, 0, true},
  };
  const Style* st = nullptr;
  // The table's order is the priority when several bits are set. An attribute of 0x00400040 takes
  // the 0x00400000 row: the copy two pixels up, the glyph two pixels to the right.
  for (const Style& candidate : kStyles)
    if (attr & candidate.bit) {
      st = &candidate;
      break;
    }
  if (!st) return 1;
  const Drawer d = DrawerFor(attr);
  StyleColour(s, attr, c->edgeColor);
  // The copy goes first so that the glyph covers it where the two overlap.
  int r = Draw(d, c, s, g, px + st->cx, b + st->cy, c->edgeColor, c->backColor);
  if (r > 0) {
    const uint32_t colour = st->glyph_in_back ? c->backColor : c->foreColor;
    StyleColour(s, attr, colour);
    r = Draw(d, c, s, g, px + st->gx, b + st->gy, colour, st->glyph_in_back ? c->foreColor : c->backColor);
  }
  if (r <= 0) {
    OZMO_TRACE_AT(0, kSource, fn, "***Ozmo_TextOutWithFlag:can't draw %schar\n***", DrawerName(d));
    return 0;
  }
  // StyleColour left the keyed form and the last style colour in place. The opaque form and the
  // context's own colours are put back here; a failed drawing returns before this, and the caller
  // then ends the whole text.
  Cmd() &= ~kCmdSrcKey;
  Cmd() |= kCmdOpaqueGlyph;
  if (HardwareAlpha(s, attr)) {
    Cmd() &= ~kCmdExpandGlyph;
    SetGERegD(s, kRegSrcAlpha, c->foreColor);
  } else {
    SetGERegD(s, kRegSrcKey1, GEColorVal(c->foreColor, s->bpp));
    SetGERegD(s, kRegSrcKey0, GEColorVal(c->backColor, s->bpp));
  }
  SetGERegD(s, kRegCommand, Cmd());
  return 1;
}

// Where the contour styles draw the outline: the glyph at its four neighbours (pen offsets).
constexpr int kAround[4][2] = {{0, 1}, {2, 1}, {1, 0}, {1, 2}};

// The monochrome outline of a glyph at once: the four copies of its bits OR-ed into one glyph two
// pixels wider and taller, to be drawn at the pen. Drawn keyed (0 bits leave the surface as it is)
// in one colour, the four copies and their union put the same pixels; the engine takes the glyph's
// bits once instead of four times. The union's stream is kept in *storage.
FT2GlyphInfo MonoOutline(const FT2GlyphInfo& g, std::vector<uint32_t>* storage) {
  FT2GlyphInfo u = g;
  // The offsets in kAround run from 0 to 2, so the union needs two more columns and rows. The
  // bearings are copied unchanged, because no copy lies to the left of or above the pen position.
  u.width = g.width + 2;
  u.height = g.height + 2;
  // Rows are whole bytes, so the union's rows may be longer than the glyph's: a width of 6 gives 1
  // byte for both, a width of 7 gives 1 byte in and 2 bytes out.
  const size_t in_row = (size_t(g.width) + 7) / 8, out_row = (size_t(u.width) + 7) / 8;
  // The words must start at zero because the copies are OR-ed into them.
  storage->assign(StreamWords(out_row * size_t(u.height)), 0);
  uint32_t* out = storage->data();
  for (const auto& at : kAround) {
    const unsigned dx = unsigned(at[0]);
    for (int r = 0; r < g.height; r++) {
      const size_t src = size_t(r) * in_row, dst = size_t(r + at[1]) * out_row;
      uint8_t carry = 0;  // bits shifted out of the byte before
      // Running over the output row's length, with zeros read past the input row, writes out the
      // carry of the last input byte.
      for (size_t k = 0; k < out_row; k++) {
        const uint8_t in = k < in_row ? StreamByte(g.buffer, src + k) : 0;
        // Shifts the row right by dx pixels, the leftmost pixel being bit 7. With dx 1, the byte
        // 0x81 gives 0x40 and carries 0x80 into the next byte, so pixels 0 and 7 land on pixels 1
        // and 8.
        const uint8_t bits = uint8_t((in >> dx) | carry);
        carry = dx ? uint8_t(in << (8 - dx)) : 0;
        if (bits) SetStreamByte(out, dst + k, uint8_t(StreamByte(out, dst + k) | bits));
      }
    }
  }
  // The glyph points into the caller's vector, which must be neither resized nor destroyed while
  // the glyph is in use.
  u.buffer = out;
  return u;
}

// Hollow (bit 12) and bordered (bit 26) styles: the glyph at its four neighbours in the outline
// colour, then in the centre.
int Draw_TextWithContour(DrawContext* c, __dev_info* s, uint32_t attr, const FT2GlyphInfo* g, int px, int b,
                         const char* fn) {
  OZMO_TRACE_AT(6, kSource, fn, "flag = 0x%x\n", attr);
  const bool hollow = (attr & OZMO_ATTR_HOLLOW) != 0;
  // Hollow text has its outline in the foreground colour and its inside in the background colour;
  // bordered text has an edge-coloured outline around a foreground glyph. Hollow wins when both
  // bits are set.
  const uint32_t outline = hollow ? c->foreColor : c->edgeColor;
  const uint32_t centre = hollow ? c->backColor : c->foreColor;
  const Drawer d = DrawerFor(attr);
  int r = 1;
  // Only one-bit glyphs can be united by OR-ing their bytes; the other drawers' glyphs are drawn
  // four times. An empty glyph, such as a space, is kept out because the union would turn it into
  // a blank bitmap two pixels wide and high.
  if (d == Drawer::kMono && g->width > 0 && g->height > 0) {
    std::vector<uint32_t> storage;
    const FT2GlyphInfo u = MonoOutline(*g, &storage);
    StyleColour(s, attr, outline);
    r = Draw(d, c, s, &u, px, b, outline, c->backColor);
  } else {
    for (const auto& at : kAround) {
      StyleColour(s, attr, outline);
      r = Draw(d, c, s, g, px + at[0], b + at[1], outline, c->backColor);
      if (r <= 0) break;
    }
  }
  if (r > 0) {
    StyleColour(s, attr, centre);
    // Offset (1, 1) is the middle of the four neighbours. This drawing has to come last, since the
    // outline copies cover the glyph's inside as well.
    r = Draw(d, c, s, g, px + 1, b + 1, centre, centre + 1);
  }
  if (r <= 0) {
    OZMO_TRACE_AT(0, kSource, fn, "***Ozmo_TextOutWithcontour:can't draw %schar\n***", DrawerName(d));
    return 0;
  }
  return 1;
}

// One glyph in its style at pen x, baseline b. 0 when a drawer failed.
int DrawStyled(DrawContext* c, __dev_info* s, uint32_t attr, const FT2GlyphInfo* g, int px, int b, const char* fn,
               const char* what) {
  // The first style set wins: hollow, the shadows (23, 22, 7, 6, 11, 10), bordered.
  if (attr & OZMO_ATTR_HOLLOW) return Draw_TextWithContour(c, s, attr, g, px, b, fn);
  // This mask holds exactly the bits of the table in Draw_TextWithFlag. A bit added here without a
  // row there would report success with no glyph drawn.
  if (attr & 0x00C00CC0) return Draw_TextWithFlag(c, s, attr, g, px, b, fn);
  if (attr & OZMO_ATTR_BORDERED) return Draw_TextWithContour(c, s, attr, g, px, b, fn);
  const Drawer d = DrawerFor(attr);
  if (Draw(d, c, s, g, px, b, c->foreColor, c->backColor) <= 0) {
    OZMO_TRACE_AT(0, kSource, fn, "***%s:can't draw %schar\n***", what, DrawerName(d));
    return 0;
  }
  return 1;
}

// Fills a rectangle with a colour, cut to the surface; the command shadow is kept.
void Fill(__dev_info* s, int x, int y, int w, int h, uint32_t colour) {
  // Nothing is left to fill when the rectangle lies wholly outside the surface.
  if (!ClipRect(s->width, s->height, &x, &y, &w, &h)) return;
  const uint32_t cmd = Cmd();
  // This ROP is not put back afterwards. A caller has to set its own before the next glyph, as
  // TextOut does through AlphaSetup.
  SetRop3(0xF0);
  Corv_Ozmo_BitBltFG2Dev(s, x, y, w, h, GEColorVal(colour, s->bpp));
  Cmd() = cmd;
}

// Output operations share this body: TextOut_Ext_2 and TextOut_Ext_Align.
struct Output {
  const char* fn;  // the operation's name in its messages
  // Makes x and y an anchor that the attribute's low four bits place the text around. It also
  // turns off the two ink rules and changes where a vertical underline goes.
  bool align;
};

// Returns 1 when the whole text was drawn and -1 otherwise. Glyphs drawn before a failure stay on
// the surface, but the underline is then missing.
int TextOut(const Output& o, int context, __dev_info* s, int x, int y, int encoding, const void* text, int bytelen,
            int space) {
  OZMO_TRACE_AT(6, kSource, o.fn, "\n(x = %x, y = %x, encoding = %x, bytelen = %x, space width = %x)\n", x, y,
                encoding, bytelen, space);
  if (!text || bytelen <= 0) {
    OZMO_TRACE_AT(0, kSource, o.fn, "Null String to print\n");
    return -1;
  }
  if (!s || !KnownDev(s)) {
    if (!o.align) OZMO_TRACE_AT(0, kSource, o.fn, "err: bitmap is NULL!\n");
    return -1;
  }
  DrawContext* c = find_ctx(context);
  if (!c) {
    OZMO_TRACE_AT(0, kSource, o.fn, "Ozmo_TextOut_Ext:can't find context by ID");
    return -1;
  }
  OZMO_TRACE_AT(6, kSource, o.fn, "\n(%x,%x,%x)\n", c->fontFace, c->fontHeight, c->fontAttr);
  Units units;
  if (!units.Convert(text, encoding, bytelen, kOutputUnits)) {
    OZMO_TRACE_AT(0, kSource, o.fn, "Fail to convert encoding_flag %d\n", encoding);
    return -1;
  }
  // From here on the lock is held, so each failing exit has to go through fail. The lock also
  // covers pFontDriverData, the shared current font, which is selected and used below.
  GetMutexLock4GE(s);
  uint32_t attr = 0;
  bool programmed = false;
  // attr and programmed are captured by reference: before Setup this only releases the lock,
  // afterwards it takes back the blend mode first.
  auto fail = [&]() {
    if (programmed) AlphaUndo(s, attr);
    ReleaseMutexLock4GE(s);
    return -1;
  };
  if (Ozmo_SetFontByFaceID_NoWait(c) < 0) return fail();
  FT2DriverRec* font = pFontDriverData;
  if (!font) {
    OZMO_TRACE_AT(0, kSource, o.fn, "Ozmo_TextOut_Ext:haven't created font successfully\n");
    return fail();
  }
  attr = font->attributes;
  const bool vertical = Vertical(attr), edged = Edged(attr);
  const int step = edged ? font->edgeAdvanceStep : 0;
  if (o.align) {
    int height = 0, ascender = 0, descender = 0;
    Corv_Ozmo_GetFontHeight_Slight(&height, &ascender, &descender);
    // The result is the top of the line. Bits 2 and 3 of the attribute add half the font height
    // (1) or all of it (2): with y 100, descender -6, height 30 and value 1, the top is 100 - 6 +
    // 15 = 109.
    int top = y - std::abs(descender);
    if (((attr >> 2) & 3) == 1) top += c->fontHeight / 2;
    else if (((attr >> 2) & 3) == 2) top += c->fontHeight;
    const int mode = int(attr & 3);
    // This variant neither takes the lock nor selects a font; both have been done above. With x
    // 200 and a width of 90, mode 1 centres the text by starting at 155, and mode 2 ends it at x
    // by starting at 110.
    const int width = mode ? Corv_Ozmo_GetTextWidth_Ext_NoWait(context, encoding, text, bytelen) : 0;
    if (mode == 1) x -= width / 2;
    else if (mode == 2) x -= width;
    // A text that would begin beyond the left or top edge is moved to 0, so a very wide centred
    // text is no longer centred.
    x = std::max(x, 0);
    y = std::max(top, 0);
  }
  const uint32_t f = g_ge_features_inOzmo;
  const bool constant_colour = o.align ? (!(f & kFeatNewMode) && (f & kFeatBlend32)) : (f & kFeatBlend32) != 0;
  Setup(c, s, attr, c->foreColor, c->backColor, c->backColor == kNone, constant_colour);
  programmed = true;

  const int line_height = font->ascend + std::abs(font->descend);
  int px = x, py = y, underline = 0;
  FT2GlyphInfo g = {};
  for (size_t i = 0; i < units.size(); i++) {
    // The next lookup ends the validity of the previous glyph's stream, so the engine is left to
    // finish first.
    WaitGeIdle(s);
    int advance = 0;
    if (FT2Driver.GlyphBitmapLoadFromCache(font, units[i], &g, &advance) != 0) {
      if (i == 0)
        OZMO_TRACE_AT(0, kSource, o.fn, "***Ozmo_GetTextWidth:can't load glyph bitmap for char %d***, encoding is %d\n",
                      units[i], encoding);
      else
        OZMO_TRACE_AT(2, kSource, o.fn, "***Ozmo_TextOut_Ext:can't load glyph bitmap %d, encoding is %d***\n",
                      units[i], encoding);
      return fail();
    }
    // Ink that would begin left of x is moved to start exactly at x. For a first glyph with a
    // bearing of -3, the bearing becomes 0 and the advance grows by 3, which keeps the distance to
    // the next glyph. Sum follows the same rule.
    if (!o.align && !vertical && (attr & OZMO_ATTR_INK_START) && px + g.left < x) {
      const int shift = x - px - g.left;
      g.left = x - px;
      advance += shift;
    }
    if (c->backColor != kNone) {
      // The cell must be filled as a plain colour, so blending is taken back before it and set up
      // again after it. The command register is then rewritten because Fill restores only the
      // shadow.
      AlphaUndo(s, attr);
      if (vertical) Fill(s, px, py, g.xadvance + step, advance, c->backColor);
      else Fill(s, px, py, advance + step, line_height, c->backColor);
      WaitGeIdle(s);
      AlphaSetup(c, s, attr);
      SetGERegD(s, kRegCommand, Cmd());
    }
    // py is the top of the line, so the baseline handed to the drawers lies the font's ascent
    // below it.
    if (!DrawStyled(c, s, attr, &g, px, py + font->ascend, o.fn, "Ozmo_TextOut_Ext")) return fail();
    if (vertical) {
      py += space + advance;
    } else {
      int counted = advance + step;
      // Affects the underline only, not the pen. A last glyph with advance 10, bearing 2 and width
      // 11 counts as 13, so the line reaches the end of its ink.
      if (!o.align && i + 1 == units.size() && (attr & OZMO_ATTR_LAST_INK)) counted = std::max(counted, g.left + g.width);
      px += space + advance + step;
      underline += space + counted;
    }
  }
  // Blending ends before the underline, which is drawn as a plain rectangle.
  AlphaUndo(s, attr);
  if ((attr & OZMO_ATTR_UNDERLINE) && units.size()) {
    int left, top, width, height;
    if (!vertical) {
      left = x;
      // The position is measured upwards from the baseline, so a negative one puts the line below
      // it: ascent 24 and position -3 give y + 27.
      top = y + font->ascend - font->underlinePosition;
      width = o.align ? px - x : underline;
      height = font->underlineThickness;
    } else if (!o.align) {
      // In vertical text the line runs down the right side of the column, whose width comes from
      // the last glyph loaded. The aligned form puts it at the left side instead.
      const int right = x + g.xadvance + step;
      left = right - font->strokeThickness;
      top = y;
      width = font->strokeThickness;
      height = py - y;
    } else {
      left = x;
      top = y;
      width = font->strokeThickness;
      height = py - y;
    }
    // The rectangle call is given the last column and row, not a size: left 10 and width 5 end at
    // 14.
    if (ClipRect(s->width, s->height, &left, &top, &width, &height))
      Ozmo_DrawRect_internal(s, left, top, left + width - 1, top + height - 1, c->foreColor);
  }
  ReleaseMutexLock4GE(s);
  return 1;
}

// ------------------------------------------------------------------ measuring

// The context and font steps of the measuring operations; the caller holds the semaphore.
// Null on failure (logged under `fn`).
FT2DriverRec* MeasureFont(int context, DrawContext** ctx, const char* fn) {
  *ctx = nullptr;
  // A context of -1 measures with whatever font is current and leaves *ctx null, so the callers
  // fall back to an edge step of 2.
  if (context != -1) {
    *ctx = find_ctx(context);
    if (!*ctx) {
      OZMO_TRACE_AT(0, kSource, fn, "Ozmo_GetTextWidth_Ext:can't find context by ID\n");
      return nullptr;
    }
    if (Ozmo_SetFontByFaceID_NoWait(*ctx) < 0) return nullptr;
  }
  if (!pFontDriverData) OZMO_TRACE_AT(0, kSource, fn, "Ozmo_GetTextWidth_Ext:haven't created font successfully\n");
  return pFontDriverData;
}

struct Measure {
  int width = 0;
  // How far ink reaches left of the start and right of the end of the text, 0 when it stays
  // inside. Sum fills them only when the ink rules are off.
  int left_overhang = 0, right_overhang = 0;
};

// Sums the advances of a converted text (bit rules of the attribute word when `ink_rules`).
bool Sum(FT2DriverRec* font, const DrawContext* c, const Units& units, int encoding, bool ink_rules, Measure* m,
         const char* fn) {
  const uint32_t attr = font->attributes;
  const int step = Edged(attr) ? (c ? c->edgeAdvanceStep : 2) : 0;
  for (size_t i = 0; i < units.size(); i++) {
    FT2GlyphInfo g;
    int advance = 0;
    if (FT2Driver.GlyphBitmapLoadFromCache(font, units[i], &g, &advance) != 0) {
      if (i == 0)
        OZMO_TRACE_AT(0, kSource, fn, "***Ozmo_GetTextWidth:can't load glyph bitmap for char %d,encoding is  %d***\n",
                      units[i], encoding);
      else
        OZMO_TRACE_AT(0, kSource, fn, "***Ozmo_GetTextWidth:can't load glyph bitmap for char %d***,encoding is %d\n",
                      units[i], encoding);
      return false;
    }
    // Vertical text adds nothing to the width here, but its glyphs are still loaded, so one that
    // cannot be loaded fails the measurement.
    if (Vertical(attr)) continue;
    if (ink_rules && (attr & OZMO_ATTR_INK_START) && m->width + g.left < 0) advance += -(m->width + g.left);
    advance += step;
    if (ink_rules && i + 1 == units.size() && (attr & OZMO_ATTR_LAST_INK)) advance = std::max(advance, g.left + g.width);
    if (!ink_rules) {
      // Every glyph is checked on the left, as a later one with a large negative bearing may reach
      // further back than the first. On the right only the last one counts: advance 12, bearing 1
      // and width 14 give an overhang of 3.
      m->left_overhang = std::max(m->left_overhang, -(m->width + g.left));
      if (i + 1 == units.size()) m->right_overhang = std::max(0, g.left + g.width - advance);
    }
    m->width += advance;
  }
  return true;
}

int MeasureText(int context, int encoding, const void* text, int bytelen, bool ink_rules, Measure* m,
                const char* fn) {
  if (!text || bytelen <= 0) {
    OZMO_TRACE_AT(0, kSource, fn, "***No string!***\n");
    return -1;
  }
  GetMutexLock4GE_NoWait(&root_plane);
  // MeasureFont may make another font current. The earlier one is put back before the lock is
  // released, whether or not the measuring succeeded.
  FT2DriverRec* remembered = pFontDriverData;
  DrawContext* c = nullptr;
  FT2DriverRec* font = MeasureFont(context, &c, fn);
  int result = -1;
  Units units;
  if (font) {
    if (!units.Convert(text, encoding, bytelen, kMeasureUnits)) {
      OZMO_TRACE_AT(0, kSource, fn, "Fail to convert encoding_flag %d\n", encoding);
    } else if (Sum(font, c, units, encoding, ink_rules, m, fn)) {
      result = m->width;
    }
  }
  pFontDriverData = remembered;
  ReleaseMutexLock4GE_NoWait(&root_plane);
  return result;
}

}  // namespace
}  // namespace ozmo

using namespace ozmo;

extern "C" {

int Corv_Ozmo_TextOut_Ext_2(int context, __dev_info* surface, int x, int y, int encoding, const void* text,
                            int bytelen, int spaceWidth) {
  return TextOut({"Corv_Ozmo_TextOut_Ext_2", false}, context, surface, x, y, encoding, text, bytelen, spaceWidth);
}

int Corv_Ozmo_TextOut_Ext(int context, __dev_info* surface, int x, int y, int encoding, const void* text,
                          int bytelen) {
  return TextOut({"Corv_Ozmo_TextOut_Ext", false}, context, surface, x, y, encoding, text, bytelen, 0);
}

int Corv_Ozmo_TextOut_Ext_Align(int context, __dev_info* surface, int x, int y, int encoding, const void* text,
                                int bytelen, int spaceWidth) {
  return TextOut({"Corv_Ozmo_TextOut_Ext_Align", true}, context, surface, x, y, encoding, text, bytelen, spaceWidth);
}

// Draws one character without styles, cell fill or underline and returns its advance, or -1. The
// baseline is y plus the context's font height, not the font's ascent as in TextOut, and
// transparency follows srcKeyOn, not the background colour.
int Corv_Ozmo_TextOutSingleChar_Ext(int context, __dev_info* s, int x, int y, int encoding, const void* character) {
  OZMO_TRACE(6, "(%x,%x)\n", x, y);
  DrawContext* c = find_ctx(context);
  if (!c) {
    OZMO_TRACE(0, "Ozmo_TextOut_Ext:can't find context by ID\n");
    return -1;
  }
  uint32_t code = 0;
  if (character && encoding == 1) {
    // One 16-bit unit is read, so surrogate pairs are not joined here.
    code = Units::NativeUnit(static_cast<const uint8_t*>(character));  // in place, as the text operations
  } else if (!character || ConvertCodes(character, encoding, &code, CharacterBytes(character, encoding), 1) == 0) {
    OZMO_TRACE(0, "Fail to convert encoding_flag %d\n", encoding);
    return -1;
  }
  GetMutexLock4GE(s && KnownDev(s) ? s : &root_plane);
  // With an unknown surface the font is still made current, under the root plane's lock, before
  // the call fails. The release has to name the surface that was locked.
  __dev_info* locked = s && KnownDev(s) ? s : &root_plane;
  auto fail = [&]() {
    ReleaseMutexLock4GE(locked);
    return -1;
  };
  if (Ozmo_SetFontByFaceID_NoWait(c) < 0 || !pFontDriverData) {
    OZMO_TRACE(0, "Ozmo_TextOutSingleChar_Ext:haven't created font successfully\n");
    return fail();
  }
  OZMO_TRACE(6, "set current font according to context success\n");
  if (locked != s) {
    OZMO_TRACE(0, "err: bitmap is NULL!\n");
    return fail();
  }
  FT2DriverRec* font = pFontDriverData;
  const uint32_t attr = font->attributes;
  Setup(c, s, attr, c->foreColor, c->backColor, c->srcKeyOn != 0, false);
  FT2GlyphInfo g;
  int advance = 0;
  if (FT2Driver.GlyphBitmapLoadFromCache(font, code, &g, &advance) != 0) {
    OZMO_TRACE(0, "***Ozmo_TextOut_Ext:can't load glyph bitmap %x***\n", code);
    return fail();
  }
  const Drawer d = DrawerFor(attr);
  if (Draw(d, c, s, &g, x, y + c->fontHeight, c->foreColor, c->backColor) <= 0) {
    OZMO_TRACE(0, "***Ozmo_TextOutSingleChar_Ext:can't draw %schar\n***", DrawerName(d));
    AlphaUndo(s, attr);
    return fail();
  }
  AlphaUndo(s, attr);
  ReleaseMutexLock4GE(s);
  OZMO_TRACE(5, "Exiting...\n");
  return advance;
}

// Draws a zero-terminated text of one-byte characters with the default context's font, without
// styles or underline. Here y is the baseline itself. A null or empty text draws nothing and
// returns 1.
int Corv_Ozmo_TextOut(__dev_info* surface, int x, int y, uint32_t foreground, uint32_t background, int height,
                      const char* text) {
  __dev_info* s = (surface && KnownDev(surface)) ? find_surf(surface->surfId) : nullptr;
  if (!s) {
    OZMO_TRACE_AT(0, kGfxSource, __func__, "\nFail to find surface %x\n", surface ? unsigned(surface->surfId) : 0u);
    return -1;
  }
  GetMutexLock4GE(s);
  auto fail = [&](const char* why) {
    if (why) OZMO_TRACE_AT(0, kGfxSource, "Corv_Ozmo_TextOut", "%s", why);
    ReleaseMutexLock4GE(s);
    return -1;
  };
  DrawContext* c = find_ctx(default_ctxid);
  if (!c) return fail("Ozmo_TextOut:can't find context by ID");
  // The height is stored in the default context and stays there after the call.
  c->fontHeight = height;
  if (Ozmo_SetFontByFaceID_NoWait(c) < 0) return fail("Ozmo_TextOut:can't set face id");
  FT2DriverRec* font = pFontDriverData;
  if (!font) return fail("Ozmo_TextOut:haven't created font successfully");
  const uint32_t attr = font->attributes;
  Setup(c, s, attr, foreground, background, background == kNone, (g_ge_features_inOzmo & kFeatBlend32) &&
                                                                     !(g_ge_features_inOzmo & kFeatNewMode));
  const Drawer d = DrawerFor(attr);
  int px = x, py = y;
  for (const char* p = text; p && *p; p++) {
    FT2GlyphInfo g;
    int advance = 0;
    // The cast keeps bytes from 0x80 up positive where char is signed: 0xE9 is looked up as 233
    // and not as a huge code.
    const uint32_t code = uint8_t(*p);
    if (FT2Driver.GlyphBitmapLoadFromCache(font, code, &g, &advance) != 0) {
      OZMO_TRACE_AT(0, kGfxSource, __func__, "***Ozmo_TextOut:can't load glyph bitmap %x***\n", code);
      AlphaUndo(s, attr);
      return fail(nullptr);
    }
    if (Draw(d, c, s, &g, px, py, foreground, background) <= 0) {
      OZMO_TRACE_AT(0, kGfxSource, __func__, "***Ozmo_TextOut:can't draw %schar\n***", DrawerName(d));
      AlphaUndo(s, attr);
      return fail(nullptr);
    }
    if (Vertical(attr)) py += advance;
    else px += advance;
  }
  AlphaUndo(s, attr);
  ReleaseMutexLock4GE(s);
  return 1;
}

int Corv_Ozmo_GetTextWidth_Ext(int context, int encoding, const void* text, int bytelen) {
  Measure m;
  return MeasureText(context, encoding, text, bytelen, true, &m, __func__);
}

int Corv_Ozmo_GetTextWidth_Ext_2(int context, int encoding, const void* text, int bytelen, int* leftOverhang,
                                 int* rightOverhang) {
  // Both results are cleared first, so they hold 0 when the measuring fails.
  if (leftOverhang) *leftOverhang = 0;
  if (rightOverhang) *rightOverhang = 0;
  Measure m;
  const int width = MeasureText(context, encoding, text, bytelen, false, &m, __func__);
  if (width >= 0) {
    if (leftOverhang) *leftOverhang = m.left_overhang;
    if (rightOverhang) *rightOverhang = m.right_overhang;
  }
  return width;
}

// For callers that hold the lock and have already selected the font, as TextOut has. The context
// supplies just the edge step; its font is not made current. Advances are summed without the ink
// rules, and vertical ones are counted too.
int Corv_Ozmo_GetTextWidth_Ext_NoWait(int context, int encoding, const void* text, int bytelen) {
  if (!text || bytelen <= 0) {
    OZMO_TRACE(0, "***No string!***\n");
    return -1;
  }
  const DrawContext* c = nullptr;
  if (context != -1 && !(c = find_ctx(context))) {
    OZMO_TRACE(0, "Ozmo_GetTextWidth_Ext:can't find context by ID");
    return -1;
  }
  Units units;
  if (!units.Convert(text, encoding, bytelen, kMeasureUnits)) {
    OZMO_TRACE(0, "Fail to convert encoding_flag %d\n", encoding);
    return -1;
  }
  FT2DriverRec* font = pFontDriverData;
  if (!font) return -1;
  const int step = Edged(font->attributes) ? (c ? c->edgeAdvanceStep : 2) : 0;
  int width = 0;
  for (size_t i = 0; i < units.size(); i++) {
    int advance = 0;
    if (FT2Driver.GlyphBitmapLoadFromCache(font, units[i], nullptr, &advance) != 0) {
      OZMO_TRACE(0, "***Ozmo_GetTextWidth:can't load glyph bitmap for char %d***,encoding is %d\n", units[i], encoding);
      return -1;
    }
    width += advance + step;
  }
  return width;
}

// Finds how many units of a text fit into limit. The returned sum includes the character that went
// over the limit; -1 means failure. Units are looked up one by one, without joining surrogate
// pairs.
int Corv_Ozmo_GetUniCodeText_By_TextWidth(int context, const unsigned short* text, int count, int limit,
                                          int* fitting) {
  const char* fn = __func__;
  if (!text || count <= 0 || !fitting) return -1;
  GetMutexLock4GE_NoWait(&root_plane);
  FT2DriverRec* remembered = pFontDriverData;
  DrawContext* c = nullptr;
  FT2DriverRec* font = MeasureFont(context, &c, fn);
  int sum = -1;
  if (font) {
    const int step = Edged(font->attributes) ? (c ? c->edgeAdvanceStep : 2) : 0;
    sum = 0;
    for (int i = 0; i < count; i++) {
      int advance = 0;
      if (FT2Driver.GlyphBitmapLoadFromCache(font, text[i], nullptr, &advance) != 0) {
        OZMO_TRACE_AT(0, kSource, fn, "***Ozmo_GetTextWidth:can't load glyph bitmap for char %d***\n", text[i]);
        sum = -1;
        break;
      }
      sum += advance + step;
      *fitting = i + 1;
      // With advances of 10 and a limit of 25, the third character makes the sum 30, so 2 fit and
      // 30 is returned. At least 1 is reported even when the first character is too wide, which
      // lets a caller that breaks lines move forward.
      if (sum > limit) {
        *fitting = std::max(i, 1);
        break;
      }
      if (sum == limit) break;
    }
  }
  pFontDriverData = remembered;
  ReleaseMutexLock4GE_NoWait(&root_plane);
  return sum;
}

// Splits a text into character bytes and control codes and hands each to the record's callbacks in
// text order. Both callbacks must be set. Returns 1 at the end of the text, or -1 on bad arguments
// or an unidentified code.
int Corv_Ozmo_HandleCharacterCode(OzmoCharHandlerRec* record, const void* text, int bytelen) {
  if (!text || bytelen <= 0 || !record) {
    OZMO_TRACE(0, "Null String to print\n");
    return -1;
  }
  if (!record->character || !record->control) {
    OZMO_TRACE(0, "Haven't initialize character handler!\n");
    return -1;
  }
  const uint8_t* p = static_cast<const uint8_t*>(text);
  int left = bytelen;
  while (left > 0) {
    int length = 0;
    const int kind = IsNextCharControlCode(p, left, record->encoding, &length);
    // A length below 1 would leave the position unchanged and the loop would not end.
    if (length < 1) {
      OZMO_TRACE(0, "Fail to identify control code!");
      return -1;
    }
    const int whole = std::min(length, left);  // never past the given bytes
    if (kind == -1) {
      p += 1;
      left -= length;
      continue;
    }
    if (kind == 0) {
      // The callback gets one byte per call, so it has to put characters of several bytes together
      // itself.
      for (int i = 0; i < whole; i++) record->character(record, p[i]);
    } else {
      uint32_t code = 0;
      if (length >= 1 && length <= 4) {
        // The bytes are packed with the first one highest: 0x9B 0x31 becomes 0x9B31. A code cut
        // off by the end of the text is packed from the bytes that are there.
        for (int i = 0; i < whole; i++) code = (code << 8) | p[i];
      } else {
        OZMO_TRACE(0, "Can't support this control code!");
      }
      record->control(record, code);
    }
    p += whole;
    left -= whole;
  }
  // A closing call with code 0 follows the last piece of text; the early returns with -1 do not
  // make it.
  record->control(record, 0);
  return 1;
}

}  // extern "C"
