// Drawing contexts: records, ids, setters, the current-context copy with the register shadows, the
// appliers that program a context into the engine, and the drawing-mode tables.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "internal.h"

namespace ozmo {
namespace {

const char kSource[] = "corv_ozmo_context";

// The list is circular and the head points at itself when empty, so searches are valid even before
// InitContextList has run.
OzmoListHead root_ctx_list = {&root_ctx_list, &root_ctx_list};
// This is the next id to hand out. Freeing a context does not lower it, so ids are not reused
// until ForgetContexts sets it back to 0.
int nr_max_ctx = 0;
int nr_ctx = 0;
std::mutex g_id_lock;    // the context-id counter
std::mutex g_list_lock;  // the context list
// A private heap copy owned by this code, not an entry in the list. It stays null until
// Corv_Ozmo_SetContext first succeeds.
DrawContext* cur_ctx = nullptr;
const DrawContext default_ctx = {};
uint32_t g_no_copy_shadows[2];  // shadows while no current-context copy exists

DrawContext* FromLink(OzmoListHead* link) { return Container<DrawContext>(link, offsetof(DrawContext, link)); }

// Matrix presets: {offset vector, Y factor, row 2 input 1, row 1 input 1, row 1 input 0, row 0 input 0}.
const int32_t kPresets[4][6] = {
    {0x8080, 0x10000, 113508, -22020, -45744, 89849},
    {0x8080, 0x10000, 119013, -11993, -30081, 100925},
    {0xF08080, 76284, 132252, -25625, -53281, 104595},
    {0xF08080, 76284, 138609, -13959, -34996, 117506},
};

// The preset must be 0 to 3, as it indexes the table unchecked. Coefficients are scaled by
// 0x10000, so 76284 is about 1.164 and -22020 about -0.336. The matrix is cleared first because
// only some of its entries are assigned.
void LoadPreset(DrawContext* c, int preset) {
  const int32_t* p = kPresets[preset];
  // The value 12 is binary 1100, the same as setting s3 and s2 and clearing s1 and s0 in the
  // byte-sign setter.
  c->byteSignFlags = 12;
  c->offsetVector = uint32_t(p[0]);
  std::memset(c->matrix, 0, sizeof c->matrix);
  // Row k (result byte 3 - k) column j (input byte 3 - j) at matrix[4 k + j].
  c->matrix[0] = 0x10000;  // alpha passes through
  // The rows and inputs named in the table's comment are byte numbers, counted down from 3. "Row 2
  // input 1" is therefore k = 1 and j = 2, which is matrix[4 + 2].
  c->matrix[4 + 1] = p[1];
  c->matrix[4 + 2] = p[2];
  c->matrix[8 + 1] = p[1];
  c->matrix[8 + 2] = p[3];
  c->matrix[8 + 3] = p[4];
  c->matrix[12 + 1] = p[1];
  c->matrix[12 + 3] = p[5];
}

// Only the values assigned here differ from zero by design; the rest relies on the record arriving
// zeroed, as calloc leaves it.
void SetDefaults(DrawContext* c) {
  c->rop = 0xCC;
  c->hatch = 7;
  c->srcKeyMode = 1;
  c->clipMode = 1;
  c->clipOn = 1;
  c->fontHeight = 18;
  c->edgeAdvanceStep = 2;
  c->scaleFontWidth = 0x10000;
  c->resetBeforeScaleUp = 1;
  LoadPreset(c, 0);
}

// Only the low byte counts, so 0x100 gives 0. The result has to be exactly 0 or 1, because the
// appliers shift these flags into single register bits, where a 2 would spill into the
// neighbouring bit.
uint8_t Flag(int v) { return (v & 0xFF) ? 1 : 0; }

// Runs `set` on a context: 1, or -1 for an unknown id.
template <typename F>
int With(int id, F set) {
  // The list lock is released again once the lookup returns, so the setter runs outside it.
  // Callers must not free the same context in the meantime.
  DrawContext* c = find_ctx(id);
  if (!c) return -1;
  set(c);
  return 1;
}

// Row 0 holds result byte 3, and the coefficients run from input byte 3 down to input byte 0.
void SetRow(DrawContext* c, int row, int32_t c3, int32_t c2, int32_t c1, int32_t c0) {
  c->matrix[4 * row] = c3;
  c->matrix[4 * row + 1] = c2;
  c->matrix[4 * row + 2] = c1;
  c->matrix[4 * row + 3] = c0;
}

}  // namespace

// Callers change the shadow through the returned reference, and which shadow that is depends on
// the current copy. Do not keep the reference across Corv_Ozmo_SetContext or ForgetContexts, as
// both free that copy.
uint32_t& Cmd() { return cur_ctx ? cur_ctx->cmdShadow : g_no_copy_shadows[0]; }
uint32_t& Ctrl() { return cur_ctx ? cur_ctx->ctrlShadow : g_no_copy_shadows[1]; }

// This relinks the head without freeing any records, so a list that still has entries should be
// emptied with ForgetContexts.
void InitContextList() {
  std::lock_guard<std::mutex> lock(g_list_lock);
  ListInit(&root_ctx_list);
  nr_ctx = 0;
}

void ForgetContexts() {
  {
    std::lock_guard<std::mutex> lock(g_list_lock);
    // The loop takes the first entry each time instead of stepping along, because each record is
    // freed as soon as it is unlinked.
    while (root_ctx_list.next != &root_ctx_list) {
      DrawContext* c = FromLink(root_ctx_list.next);
      ListDel(&c->link);
      std::free(c);
    }
    nr_ctx = 0;
  }
  {
    // The id counter has its own lock, taken after the list lock is released. The two are never
    // held together here, so there is no locking order to respect.
    std::lock_guard<std::mutex> lock(g_id_lock);
    nr_max_ctx = 0;
  }
  // With the copy gone, Cmd and Ctrl fall back to the static pair, which keeps whatever values it
  // last held.
  std::free(cur_ctx);
  cur_ctx = nullptr;
}

}  // namespace ozmo

using namespace ozmo;

extern "C" {

int Corv_Ozmo_NewContext(void*) {
  auto* c = static_cast<DrawContext*>(std::calloc(1, sizeof(DrawContext)));
  if (!c) return -1;
  {
    std::lock_guard<std::mutex> lock(g_id_lock);
    c->id = nr_max_ctx++;
  }
  // The record is filled in before it is linked, so a search on another thread cannot find it half
  // built.
  SetDefaults(c);
  int count;
  {
    std::lock_guard<std::mutex> lock(g_list_lock);
    ListAddTail(&c->link, &root_ctx_list);
    count = ++nr_ctx;
  }
  OZMO_TRACE(6, "\n A new context %d is created\n", c->id);
  OZMO_TRACE(6, "\nThe new context %d has been inserted into ctx list(%d ctxes)\n", c->id, count);
  return c->id;
}

int Corv_Ozmo_FreeContext(int id) {
  DrawContext* c = nullptr;
  {
    // Search and unlinking share one locked section. Calling find_ctx inside it would deadlock,
    // since it takes the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(g_list_lock);
    for (OzmoListHead* l = root_ctx_list.next; l != &root_ctx_list; l = l->next)
      if (FromLink(l)->id == id) c = FromLink(l);
    if (!c) return -1;
    ListDel(&c->link);
    nr_ctx--;
  }
  // Freeing the context that was last made current does not disturb drawing shadows, because those
  // live in the separate copy.
  std::free(c);
  return 1;
}

DrawContext* find_ctx(int id) {
  std::lock_guard<std::mutex> lock(g_list_lock);
  for (OzmoListHead* l = root_ctx_list.next; l != &root_ctx_list; l = l->next)
    if (FromLink(l)->id == id) return FromLink(l);
  return nullptr;
}

int Corv_Ozmo_SetContext(int id) {
  // The limit is the number of ids handed out so far. Until a first context has been created,
  // every id fails here, default_ctxid included.
  if (id < 0 || id >= nr_max_ctx) return -1;
  // The old copy stays until the new one exists: drawing always has defined shadows.
  const DrawContext* from = &default_ctx;
  if (id != default_ctxid) {
    from = find_ctx(id);
    if (!from) return -1;
  }
  auto* copy = static_cast<DrawContext*>(std::malloc(sizeof(DrawContext)));
  if (!copy) return -1;
  // This is a snapshot, so later setter calls on the same id do not reach it. The copied link
  // fields still point into the list, so the copy must never be unlinked.
  std::memcpy(copy, from, sizeof *copy);
  // Zeroed shadows mean that command and control bits gathered under the previous context do not
  // carry over.
  copy->cmdShadow = 0;
  copy->ctrlShadow = 0;
  DrawContext* old = cur_ctx;
  cur_ctx = copy;
  std::free(old);
  return 1;
}

int Corv_Ozmo_SetCtx_Rop(int ctx, int rop) { return With(ctx, [&](DrawContext* c) { c->rop = uint8_t(rop); }); }
int Corv_Ozmo_SetCtx_Hatch(int ctx, int hatch) {
  // Hatches 0 to 5 are kept, and anything else becomes 7, which stands for no hatch in the
  // solid-fill test of Corv_Ozmo_FillRect_Ext.
  return With(ctx, [&](DrawContext* c) { c->hatch = (hatch >= 0 && hatch < 6) ? uint8_t(hatch) : 7; });
}
int Corv_Ozmo_SetCtx_ForeColor(int ctx, uint32_t colour) { return With(ctx, [&](DrawContext* c) { c->foreColor = colour; }); }
int Corv_Ozmo_SetCtx_BackColor(int ctx, uint32_t colour) { return With(ctx, [&](DrawContext* c) { c->backColor = colour; }); }
// The colour is stored unconverted. Drawing passes it through GEColorVal with the depth of the
// surface in use, so one context can serve surfaces of different depths.
int Corv_Ozmo_SetCtx_PatternForeColor(int ctx, uint32_t colour) {
  return With(ctx, [&](DrawContext* c) { c->patternForeColor = colour; });
}
int Corv_Ozmo_SetCtx_PatternBackColor(int ctx, uint32_t colour) {
  return With(ctx, [&](DrawContext* c) { c->patternBackColor = colour; });
}
int Corv_Ozmo_SetCtx_EdgeColor(int ctx, uint32_t colour) { return With(ctx, [&](DrawContext* c) { c->edgeColor = colour; }); }
int Corv_Ozmo_SetCtx_MidColor(int ctx, uint32_t colour1, uint32_t colour2) {
  return With(ctx, [&](DrawContext* c) {
    c->midColor1 = colour1;
    c->midColor2 = colour2;
  });
}

// The pattern must exist when it is selected, and an unknown one leaves the previous choice in
// place. Only its id is stored, cut to 16 bits.
int Corv_Ozmo_SetCtx_PatternID(int ctx, int pattern) {
  DrawContext* c = find_ctx(ctx);
  if (!c || !find_pattern(pattern)) return -1;
  c->patternId = uint16_t(pattern);
  return 1;
}

int Corv_Ozmo_SetCtx_LineStyle(int ctx, int a, int b, int pattern) {
  return With(ctx, [&](DrawContext* c) {
    // With a = 1, b = 2 and pattern 0xF0F0 the word is 0x0102F0F0. An empty pattern switches the
    // style off, and lines are then drawn solid.
    c->lineStyle = ((uint32_t(a) & 0xFF) << 24) | ((uint32_t(b) & 0xFF) << 16) | (uint32_t(pattern) & 0xFFFF);
    c->lineStyleOn = (pattern & 0xFFFF) ? 1 : 0;
  });
}

int Corv_Ozmo_SetCtx_ClipWindow(int ctx, int left, int top, int right, int bottom) {
  DrawContext* c = find_ctx(ctx);
  if (!c) return -1;
  const uint16_t l = uint16_t(left), t = uint16_t(top), r = uint16_t(right), b = uint16_t(bottom);
  // A negative edge has become a large 16-bit number by now, so -1 is refused as 65535. All four
  // edges are tested before any is stored, so a refusal leaves the old window whole.
  if (l >= 4096 || t >= 4096 || r >= 4096 || b >= 4096) return -1;
  c->clipLeft = l;
  c->clipTop = t;
  c->clipRight = r;
  c->clipBottom = b;
  return 1;
}

int Corv_Ozmo_SetCtx_ClipSwitch(int ctx, int on, int mode) {
  return With(ctx, [&](DrawContext* c) {
    c->clipOn = uint8_t(on);
    c->clipMode = uint8_t(mode);
  });
}

int Corv_Ozmo_SetCtx_SrcColorKey(int ctx, int on, int mode, unsigned int key) {
  return With(ctx, [&](DrawContext* c) {
    c->srcKeyOn = uint8_t(on);
    c->srcKeyMode = uint8_t(mode);
    c->srcColorKey = key;
  });
}

int Corv_Ozmo_SetCtx_DstColorKey(int ctx, int on, int mode, unsigned int key) {
  return With(ctx, [&](DrawContext* c) {
    c->dstKeyOn = uint8_t(on);
    c->dstKeyMode = uint8_t(mode);
    c->dstColorKey = key;
  });
}

int Corv_Ozmo_SetCtx_EnableAlphaBlend(int ctx, int on) {
  return With(ctx, [&](DrawContext* c) {
    c->alphaBlendOn = uint8_t(on);
    // Switching blending on forces rop 0x88, but switching it off does not bring the earlier rop
    // back; the caller has to set it again. A rop set afterwards replaces the 0x88.
    if (c->alphaBlendOn) c->rop = 0x88;
  });
}

int Corv_Ozmo_SetCtx_PxlSrcFmtinAlphaBlend(int ctx, int format, int value) {
  return With(ctx, [&](DrawContext* c) {
    // Any format other than 0 or 1 is treated as 1. The constant is stored only for format 0, the
    // only case in which Set_AlphaBlendingAll reads it.
    c->pixelSrcFormat = (format == 0 || format == 1) ? format : 1;
    if (format == 0) c->constAlpha = value;
  });
}

int Corv_Ozmo_SetCtx_AsSourceinAlphaBlend(int ctx, int source, int alpha) {
  return With(ctx, [&](DrawContext* c) {
    c->srcAlphaSource = (source == 0 || source == 1) ? source : 0;
    if (source == 1) c->srcAlphaConst = uint8_t(alpha);
  });
}

int Corv_Ozmo_SetCtx_AdSourceinAlphaBlend(int ctx, int source, int alpha) {
  return With(ctx, [&](DrawContext* c) {
    // Source 1 takes the constant alpha given here, and source 2 is passed on as its own control
    // bit without a constant. Values outside 0 to 2 become 0.
    c->dstAlphaSource = (source >= 0 && source <= 2) ? source : 0;
    if (source == 1) c->dstAlphaConst = uint8_t(alpha);
  });
}

int Corv_Ozmo_SetCtx_RsltAinAlphaBlend(int ctx, int alpha) {
  return With(ctx, [&](DrawContext* c) { c->resultAlpha = uint8_t(alpha); });
}

// Like every setter, the ones below answer 1 on success and -1 for an unknown context.
int Corv_Ozmo_SetCtx_NewModeAlphaBlend(int ctx, int operation, int on, int alpha) {
  return With(ctx, [&](DrawContext* c) {
    c->newModeBlendOp = operation;
    // A non-zero operation forces rop 0x88, as enabling alpha blending does. The operation alone
    // is enough for BlitExt to want the new mode, whatever the on flag says.
    if (operation) c->rop = 0x88;
    c->newModeBlendOn = Flag(on);
    c->newModeConstAlpha = uint8_t(alpha);
  });
}

int Corv_Ozmo_SetCtx_ConstRGBInNewModeAlphaBlend(int ctx, int on, uint32_t colour) {
  return With(ctx, [&](DrawContext* c) {
    c->constRgbOn = Flag(on);
    c->constRgb = colour;
  });
}

int Corv_Ozmo_SetCtx_SrcAlphaScale(int ctx, int mode, int scale, int on) {
  return With(ctx, [&](DrawContext* c) {
    c->srcAlphaScaleMode = mode;
    c->srcAlphaScale = uint8_t(scale);
    c->srcAlphaScaleOn = Flag(on);
  });
}

int Corv_Ozmo_SetCtx_DstAlphaScale(int ctx, int mode, int scale, int on) {
  return With(ctx, [&](DrawContext* c) {
    c->dstAlphaScaleMode = mode;
    c->dstAlphaScale = uint8_t(scale);
    c->dstAlphaScaleOn = Flag(on);
  });
}

int Corv_Ozmo_SetCtx_ByteMaskFor32bBitblt(int ctx, int on, int mask) {
  return With(ctx, [&](DrawContext* c) {
    c->byteMaskOn = uint8_t(on);
    c->byteMask = uint8_t(mask & 0xF);
  });
}

int Corv_Ozmo_SetCtx_ScalingSwitch(int ctx, unsigned char on, int mode) {
  return With(ctx, [&](DrawContext* c) {
    c->scalingOn = on ? 1 : 0;
    c->scalingMode = mode;
  });
}

// This is the area read by a scaled copy; the width and height passed to the copy are the area
// written. The ratio of the two sets the scale factor.
int Corv_Ozmo_SetCtx_ScalingSrcDimension(int ctx, int width, int height) {
  return With(ctx, [&](DrawContext* c) {
    c->scaleSrcWidth = uint16_t(width);
    c->scaleSrcHeight = uint16_t(height);
  });
}

int Corv_Ozmo_SetCtx_ResetGEBeforeScalingUpSwitch(int ctx, int on) {
  return With(ctx, [&](DrawContext* c) { c->resetBeforeScaleUp = uint8_t(on); });
}

int Corv_Ozmo_SetCtx_SrcConvertSwitch(int ctx, int on) {
  return With(ctx, [&](DrawContext* c) { c->srcConvertOn = Flag(on); });
}

int Corv_Ozmo_SetCtx_SrcConvertByteSignBeforeFeedingInMatrix(int ctx, int s3, int s2, int s1, int s0) {
  return With(ctx, [&](DrawContext* c) {
    c->byteSignFlags = uint8_t(((s3 != 0) << 3) + ((s2 != 0) << 2) + ((s1 != 0) << 1) + (s0 != 0));
  });
}

int Corv_Ozmo_SetCtx_SrcConvertPath1(int ctx, int on, int p, int q, int r, int s) {
  return With(ctx, [&](DrawContext* c) {
    if (on) {
      // Four 3-bit selectors are packed into 12 bits, so 1, 2, 3, 4 give 512 + 128 + 24 + 4 =
      // 0x29C. Switching the path off ignores the arguments and keeps the old selectors.
      c->path1 = uint16_t(((p & 7) << 9) + ((q & 7) << 6) + ((r & 7) << 3) + (s & 7));
      c->path1On = 1;
    } else {
      c->path1On = 0;
    }
  });
}

int Corv_Ozmo_SetCtx_SrcConvertPath2(int ctx, int on, int p, int q, int r, int s) {
  return With(ctx, [&](DrawContext* c) {
    if (on) {
      c->path2 = uint16_t(((p & 7) << 9) + ((q & 7) << 6) + ((r & 7) << 3) + (s & 7));
      c->path2On = 1;
    } else {
      c->path2On = 0;
    }
  });
}

int Corv_Ozmo_SetCtx_SrcConvertOffsetVector(int ctx, int o3, int o2, int o1, int o0) {
  return With(ctx, [&](DrawContext* c) {
    // Each component is cut to its low byte, so -128 is stored as 0x80. Arguments 0, 0, -128, -128
    // give 0x8080, the offset of the first two presets.
    c->offsetVector = ((uint32_t(o3) & 0xFF) << 24) | ((uint32_t(o2) & 0xFF) << 16) | ((uint32_t(o1) & 0xFF) << 8) |
                      (uint32_t(o0) & 0xFF);
  });
}

int Corv_Ozmo_SetCtx_SrcConvertAlternativeData(int ctx, int d3, int d2, int d1, int d0) {
  return With(ctx, [&](DrawContext* c) {
    c->alternativeData = ((uint32_t(d3) & 0xFF) << 24) | ((uint32_t(d2) & 0xFF) << 16) |
                         ((uint32_t(d1) & 0xFF) << 8) | (uint32_t(d0) & 0xFF);
  });
}

int Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte3(int ctx, int32_t c3, int32_t c2, int32_t c1, int32_t c0) {
  return With(ctx, [&](DrawContext* c) { SetRow(c, 0, c3, c2, c1, c0); });
}
int Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte2(int ctx, int32_t c3, int32_t c2, int32_t c1, int32_t c0) {
  return With(ctx, [&](DrawContext* c) { SetRow(c, 1, c3, c2, c1, c0); });
}
int Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte1(int ctx, int32_t c3, int32_t c2, int32_t c1, int32_t c0) {
  return With(ctx, [&](DrawContext* c) { SetRow(c, 2, c3, c2, c1, c0); });
}
int Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte0(int ctx, int32_t c3, int32_t c2, int32_t c1, int32_t c0) {
  return With(ctx, [&](DrawContext* c) { SetRow(c, 3, c3, c2, c1, c0); });
}

// A preset replaces the whole matrix, the offset vector and the byte signs, so custom values for
// these must be set afterwards. It does not switch the conversion on.
int Corv_Ozmo_SetCtx_LoadYUV2RGBMatrix(int ctx, int preset) {
  DrawContext* c = find_ctx(ctx);
  if (!c || preset < 0 || preset > 3) return -1;
  LoadPreset(c, preset);
  return 1;
}

// These rops combine source and destination, so mode 1 gives 0x66, their exclusive or. A mode
// outside 0 to 15 falls back to a plain copy.
uint8_t MapMWMode2ROP3(int mode) {
  static const uint8_t kRop[16] = {0xCC, 0x66, 0xEE, 0x88, 0x00, 0xFF, 0x99, 0x11,
                                   0x77, 0x55, 0x33, 0xBB, 0x22, 0xDD, 0x44, 0xAA};
  const char kSource[] = "corv_ozmo_context";
  OZMO_TRACE(6, "gr_mode = %x\n", mode);
  return (mode >= 0 && mode < 16) ? kRop[mode] : 0xCC;
}

// The same modes with the pattern in place of the source, for drawing that has no source: mode 1
// gives 0x5A. Modes that use neither operand, such as 0x55 and 0xAA, are the same in both tables.
uint8_t MapMWMode2ROP3_2(int mode) {
  static const uint8_t kRop[16] = {0xF0, 0x5A, 0xFA, 0xA0, 0x00, 0xFF, 0xA5, 0x05,
                                   0x5F, 0x55, 0x0F, 0xAF, 0x0A, 0xF5, 0x50, 0xAA};
  const char kSource[] = "corv_ozmo_context";
  OZMO_TRACE(6, "gr_mode = %x\n", mode);
  return (mode >= 0 && mode < 16) ? kRop[mode] : 0xF0;
}

// ------------------------------------------------------------------ register appliers

void Set_ClipWindow(DrawContext* c, __dev_info* d) {
  // The window registers are loaded even when clipping is off; the command bits decide whether it
  // applies. Both branches settle those bits explicitly, since the shadow still holds the previous
  // operation's choice.
  SetGERegD(d, kRegClipLT, (uint32_t(c->clipLeft) << 16) + c->clipTop);
  SetGERegD(d, kRegClipRB, (uint32_t(c->clipRight) << 16) + c->clipBottom);
  if (c->clipOn) {
    Cmd() |= kCmdClip;
    if (c->clipMode) Cmd() |= kCmdClipMode;
    else Cmd() &= ~kCmdClipMode;
  } else {
    Cmd() &= ~(kCmdClip | kCmdClipMode);
  }
}

void Set_DestColorKey(DrawContext* c, __dev_info* d) {
  SetGERegD(d, kRegDstKey, GEColorVal(c->dstColorKey, d->bpp));
  if (c->dstKeyOn) {
    Cmd() |= kCmdDstKey;
    if (c->dstKeyMode) Cmd() |= kCmdDstKeyMode;
    else Cmd() &= ~kCmdDstKeyMode;
  } else {
    Cmd() &= ~(kCmdDstKey | kCmdDstKeyMode);
  }
}

void Set_SrcColorKey(DrawContext* c, __dev_info* d) {
  if (!c->srcKeyOn) {
    Cmd() &= ~(kCmdSrcKey | kCmdSrcKeyMode);
    return;
  }
  Cmd() |= kCmdSrcKey;
  const uint32_t key = GEColorVal(c->srcColorKey, d->bpp);
  // A non-zero mode needs only the first key register, while mode 0 loads the same key into both.
  if (c->srcKeyMode) {
    Cmd() |= kCmdSrcKeyMode;
    SetGERegD(d, kRegSrcKey1, key);
  } else {
    Cmd() &= ~kCmdSrcKeyMode;
    SetGERegD(d, kRegSrcKey1, key);
    SetGERegD(d, kRegSrcKey0, key);
  }
}

void Set_ByteMaskFor32bBitblt(DrawContext* c, __dev_info* d) {
  Ctrl() &= ~kCtrlByteMask;
  // The mask lands in bits 18 to 21, and the added 0x10 sets bit 22 above it: mask 5 gives 0x15 <<
  // 18 = 0x540000.
  if (d->bpp == 32 && c->byteMaskOn) Ctrl() |= (uint32_t(c->byteMask) + 0x10) << 18;
}

void Set_AlphaBlendingAll(DrawContext* c, __dev_info* d) {
  // Clearing comes before the early return, so a call for another depth or with blending off also
  // removes what an earlier blend left in the shadows.
  Ctrl() &= ~kCtrlAlphaSel;
  Cmd() &= ~((3u << 3) | kCmdBlend | (1u << 11));
  if (d->bpp != 32 || !c->alphaBlendOn) return;
  Cmd() |= kCmdBlend;
  Ctrl() |= 1u << 7;
  SetGERegD(d, kRegResultAlpha, c->resultAlpha);
  // One register carries both constants: the low 24 bits from constAlpha and the top byte from the
  // source alpha. The 24-bit mask keeps the sum from carrying, so 0x102030 with alpha 0x80 gives
  // 0x80102030. Format 1 leaves the low part zero and puts the depth code in the command word
  // instead.
  uint32_t value = 0;
  if (c->pixelSrcFormat == 1) Cmd() |= DepthCode(d->bpp) << 3;
  else value = uint32_t(c->constAlpha) & 0xFFFFFF;
  if (c->srcAlphaSource == 1) {
    Ctrl() |= 1u << 4;
    value += uint32_t(c->srcAlphaConst) << 24;
  }
  SetGERegD(d, kRegSrcAlpha, value);
  if (c->dstAlphaSource == 1) {
    Ctrl() |= 1u << 5;
    SetGERegD(d, kRegDstAlpha, uint32_t(c->dstAlphaConst) << 24);
  } else if (c->dstAlphaSource == 2) {
    Ctrl() |= 1u << 6;
  }
}

void Set_NewModeAlphaBlendWithAlphaScale(DrawContext* c, __dev_info* d) {
  // Bit 30 is raised before the new-mode registers are written. The matching reset raises it
  // again, zeroes them and lowers it last, so keep that order in both places.
  SetGERegD(d, kRegExt, GetGERegD(d, kRegExt) | (1u << 30));
  // With blending on and the destination scale switched on at mode 1 and scale 0x40, and the rest
  // zero, the word is 0x85400000.
  SetGERegD(d, kRegNewMode,
            (uint32_t(c->newModeBlendOn) << 31) + (uint32_t(c->dstAlphaScaleOn) << 26) +
                ((uint32_t(c->dstAlphaScaleMode) & 3) << 24) + (uint32_t(c->dstAlphaScale) << 16) +
                (uint32_t(c->constRgbOn) << 15) + (uint32_t(c->srcAlphaScaleOn) << 10) +
                ((uint32_t(c->srcAlphaScaleMode) & 3) << 8) + c->srcAlphaScale);
  SetGERegD(d, kRegNewModeOp, uint32_t(c->newModeBlendOp) << 24);
  SetGERegD(d, kRegSrcAlpha, (uint32_t(c->newModeConstAlpha) << 24) + (c->constRgb & 0xFFFFFF));
}

void Reset_NewModeAlphaBlendWithAlphaScale(DrawContext*, __dev_info* d) {
  const uint32_t ext = GetGERegD(d, kRegExt);
  SetGERegD(d, kRegExt, ext | (1u << 30));
  SetGERegD(d, kRegNewMode, 0);
  SetGERegD(d, kRegNewModeOp, 0);
  SetGERegD(d, kRegExt, ext & ~(1u << 30));
}

void Set_Scaling_Dev2Dev(DrawContext* c, __dev_info* d, int width, int height) {
  if (!c->scalingOn) {
    SetGERegD(d, kRegScaleCtrl, 0);
    return;
  }
  // Zero sizes must stop here because the divisions below would fail on them.
  if (width <= 0 || height <= 0 || c->scaleSrcWidth == 0 || c->scaleSrcHeight == 0) return;
  // The factors are source pixels per destination pixel in 16.16 fixed point: 320 to 640 gives
  // 0x8000, and 640 to 320 gives 0x20000.
  const uint32_t h = (uint32_t(c->scaleSrcWidth) << 16) / uint32_t(width);
  const uint32_t v = (uint32_t(c->scaleSrcHeight) << 16) / uint32_t(height);
  uint32_t direction;
  // Equal sizes count as enlarging. The reset, if asked for, comes before any scale register is
  // written.
  if (h <= 0x10000 && v <= 0x10000) {
    const XovoDriver* ops = Driver();
    if (ops && c->resetBeforeScaleUp) ops->GEReset(8);
    direction = 1u << 30;
  } else if ((h > 0x10000 && v >= 0x10000) || (h == 0x10000 && v > 0x10000)) {
    direction = 1u << 31;
  } else {
    // One axis growing while the other shrinks, such as h = 0x8000 with v = 0x20000, matches
    // neither direction. Scaling is then turned off and the scale bit is not set.
    SetGERegD(d, kRegScaleCtrl, 0);
    return;
  }
  Ctrl() |= kCtrlScale;
  SetGERegD(d, kRegScaleCtrl,
            direction + ((uint32_t(c->scalingMode) & 1) << 28) + 0x08000000 + ((uint32_t(c->scaleSrcWidth) & 0xFFF) << 12) +
                (uint32_t(c->scaleSrcHeight) & 0xFFF));
  SetGERegD(d, kRegScaleH, h);
  SetGERegD(d, kRegScaleV, v);
}

// Both the shadow bit and the register have to be cleared, or the next copy would still be scaled.
// BlitExt waits for the engine before calling this.
void Reset_Scaling_Dev2Dev(DrawContext*, __dev_info* d) {
  Ctrl() &= ~kCtrlScale;
  SetGERegD(d, kRegScaleCtrl, 0);
}

void Set_SrcConv_Cpu2Dev(DrawContext* c, __dev_info* d) {
  if (!c->srcConvertOn) {
    SetGERegD(d, kRegExt, 0);
    SetGERegD(d, kRegPaths, 0);
    return;
  }
  SetGERegD(d, kRegAltData, c->alternativeData);
  SetGERegD(d, kRegOffsetVector, c->offsetVector);
  // Each path takes 12 selector bits with its on flag in bit 15 of its half, path 2 in the upper
  // half. Path 1 set to 0x29C and switched on gives 0x829C.
  SetGERegD(d, kRegPaths,
            (uint32_t(c->path2On) << 31) + ((uint32_t(c->path2) << 16) & 0x0FFF0000) + (uint32_t(c->path1On) << 15) +
                (uint32_t(c->path1) & 0xFFF));
  // The register is replaced as a whole, not merged. The presets' byte signs of 12 add 0x30000000,
  // making 0xF0000000.
  SetGERegD(d, kRegExt, 0xC0000000u + ((uint32_t(c->byteSignFlags) & 0xF) << 26));
  // The matrix goes out row by row into sixteen consecutive 32-bit registers, with negative
  // coefficients in two's complement.
  for (int i = 0; i < 16; i++) SetGERegD(d, kRegMatrix + 4 * uint32_t(i), uint32_t(c->matrix[i]));
}

// Zeroing these two registers switches the conversion off. The matrix and offsets can stay,
// because the next enabled setup rewrites them all.
void Reset_SrcConv_Cpu2Dev(DrawContext*, __dev_info* d) {
  SetGERegD(d, kRegExt, 0);
  SetGERegD(d, kRegPaths, 0);
}

}  // extern "C"
