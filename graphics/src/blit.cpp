// Block transfers and primitives: copies between surfaces, solid fills, lines and points, with and
// without a drawing context, and the single-pixel CPU reads and writes.
//
// Coordinate checks print the assertion line and the operation goes on, but never beyond the
// surfaces: rectangles are clipped to the destination (copies to their source as well), lines and
// points that leave the destination are refused with -1.
#include <algorithm>
#include <cstdlib>

#include "internal.h"

namespace ozmo {
namespace {

const char kSource[] = "corv_ozmo_bitblt";

// This changes only the control shadow: the rop takes the top byte and the lower 24 bits keep
// their blend, scale and mask settings. It reaches the engine when Go writes the register, so the
// rop has to be set before Go.
void SetRop(uint8_t rop) { Ctrl() = (Ctrl() & 0x00FFFFFFu) | (uint32_t(rop) << 24); }
// The operation code replaces the low three bits in the value written, not in the shadow, so it
// does not carry over into the next drawing. Each drawing sequence calls this after its position,
// size, colour and command registers are loaded.
void Go(__dev_info* d, uint32_t op) { SetGERegD(d, kRegControl, (Ctrl() & ~7u) | op); }
// The column goes in the upper half and the row, cut to 13 bits, in the lower: (3, 5) gives
// 0x00030005.
uint32_t Pos(int x, int y) { return (uint32_t(x) << 16) + (uint32_t(y) & 0x1FFF); }
// The height is not masked, so it must be between 0 and 65535 or it would spill into the width.
// For 640 by 480 the result is 0x028001E0.
uint32_t Size(int w, int h) { return (uint32_t(w) << 16) + uint32_t(h); }

bool Inside(const __dev_info* d, int x, int y) { return x >= 0 && y >= 0 && x < d->width && y < d->height; }

// Octant bits, and registers 60 and 64 of a line from (x1, y1) to (x2, y2).
void LineParameters(int x1, int y1, int x2, int y2, uint32_t* r60, uint32_t* r64) {
  // The command shadow outlives each operation, so the direction bits of an earlier line have to
  // go before new ones are merged in.
  Cmd() &= ~kCmdOctant;
  int dy = y2 - y1, dx = x2 - x1;
  bool up = false;
  if (dy < 0) {
    Cmd() |= 1u << 8;
    dy = -dy;
    up = true;
  }
  if (dx < 0) {
    Cmd() |= 1u << 9;
    dx = -dx;
  }
  // Bit 10 marks a line that is steeper than it is wide. An exact diagonal leaves it clear and
  // counts as x-major.
  if (dx < dy) Cmd() |= 1u << 10;
  const int major = std::max(dx, dy), minor = std::min(dx, dy);
  int e = 2 * minor - major;
  // The term is even exactly when major is even, and the nudge makes it odd, so it can never be
  // zero. From (0, 0) to (10, 4), major is 10 and minor is 4, so e goes from -2 to -3, r60 is
  // 0xFFFA0004 and r64 is 0xFFFD000A. The same line drawn upwards would get -1.
  if (e % 2 == 0) e += up ? 1 : -1;
  *r60 = (uint32_t(minor - major) << 16) + uint32_t(minor);
  *r64 = (uint32_t(e) << 16) + uint32_t(major);
}

bool Depth32(const __dev_info* d) { return d->bpp == 32; }
// The operation and the two scale modes decide this; the on flags stored beside them are not
// consulted.
bool NewModeWanted(const DrawContext* c) {
  return c->newModeBlendOp != 0 || c->srcAlphaScaleMode != 0 || c->dstAlphaScaleMode != 0;
}

// The context-driven copy (both records already accepted).
int BlitExt(DrawContext* c, __dev_info* dst, int x, int y, int width, int height, __dev_info* src, int sx, int sy) {
  OZMO_CHECK(dst->buffer != nullptr);
  OZMO_CHECK(x >= 0 && x < dst->width);
  OZMO_CHECK(y >= 0 && y < dst->height);
  OZMO_CHECK(width >= 1 && height >= 1);
  OZMO_CHECK(src->buffer != nullptr);
  OZMO_CHECK(sx >= 0 && sx < src->width);
  OZMO_CHECK(sy >= 0 && sy < src->height);
  OZMO_CHECK(int64_t(x) + width <= dst->width && int64_t(y) + height <= dst->height);
  if (!dst->buffer || !src->buffer) return -1;
  const uint32_t f = g_ge_features_inOzmo;
  const bool d32 = Depth32(dst);
  // Scaling needs a 32-bit destination, the context's switch and the engine feature. If one of
  // them is missing, the copy runs unscaled through the ClipCopy branch, and the context's scale
  // source size is ignored.
  const bool scaling = d32 && c->scalingOn && (f & kFeatScale);
  if (scaling) {
    // A scaled copy reads scaleSrcWidth x scaleSrcHeight: both rectangles must lie inside.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(x) + width > dst->width ||
        int64_t(y) + height > dst->height || sx < 0 || sy < 0 || int64_t(sx) + c->scaleSrcWidth > src->width ||
        int64_t(sy) + c->scaleSrcHeight > src->height) {
      OZMO_TRACE(0, "scaled copy outside its surfaces\n");
      // A scaled copy is refused rather than trimmed, because the scale ratio is computed from
      // width and height, and cutting either would change the ratio. The sums use 64 bits so that
      // large arguments cannot wrap past the comparison.
      return -1;
    }
  } else if (!ClipCopy(dst->width, dst->height, src->width, src->height, &x, &y, &width, &height, &sx, &sy)) {
    // Nothing left after clipping counts as success, not as an error.
    return 1;
  }
  const bool new_mode = d32 && NewModeWanted(c) && (f & kFeatNewMode);
  // The refusals all come before this point, so no path returns with the lock held. It covers the
  // shadows as well as the registers, since both are built up over many calls.
  GetMutexLock4GE(dst);
  if (d32) {
    // Scaling is set up first because enlarging may call GEReset, and at this point none of this
    // copy's other registers have been written.
    if (scaling) Set_Scaling_Dev2Dev(c, dst, width, height);
    if (c->alphaBlendOn && (f & kFeatBlend32)) Set_AlphaBlendingAll(c, dst);
    // This has to follow Set_AlphaBlendingAll: both write kRegSrcAlpha, and the new mode's value
    // must be the one that stays.
    if (new_mode) Set_NewModeAlphaBlendWithAlphaScale(c, dst);
    if (c->byteMaskOn) Set_ByteMaskFor32bBitblt(c, dst);
  }
  Set_ClipWindow(c, dst);
  Set_DestColorKey(c, dst);
  Set_SrcColorKey(c, dst);
  Set_CurPattern(c, dst);
  ProgramDestination(dst);
  ProgramSource(dst, src);
  SetRop(c->rop);
  Cmd() |= kCmdDevSource;
  SetGERegD(dst, kRegSrcPos, (uint32_t(sx) << 16) + uint32_t(sy));
  SetGERegD(dst, kRegDstPos, Pos(x, y));
  SetGERegD(dst, kRegSize, Size(width, height));
  SetGERegD(dst, kRegCommand, Cmd());
  Go(dst, kCtrlOpRect);
  // The engine must finish before the resets below rewrite registers that the copy depends on. The
  // test looks at what the context asks for, not at what the features allowed, so it can also wait
  // when nothing needs resetting.
  if (d32 && (c->scalingOn || c->byteMaskOn || NewModeWanted(c))) {
    WaitGeIdle(dst);
    if (scaling) Reset_Scaling_Dev2Dev(c, dst);
    if (new_mode) Reset_NewModeAlphaBlendWithAlphaScale(c, dst);
    // The mask bits are dropped from the shadow so that the next operation does not inherit this
    // context's mask.
    if (c->byteMaskOn) Ctrl() &= ~kCtrlByteMask;
  }
  ReleaseMutexLock4GE(dst);
  return 1;
}

// Without a context the rop is fixed at 0xCC, a plain source copy in the usual ROP3 numbering, and
// no clip window, colour key, pattern or blend setup is applied here. A null buffer returns -1,
// while a rectangle that is clipped away returns 1 with no register touched.
int PlainBlit(__dev_info* dst, int x, int y, int width, int height, __dev_info* src, int sx, int sy) {
  OZMO_CHECK(x >= 0 && x < dst->width);
  OZMO_CHECK(y >= 0 && y < dst->height);
  OZMO_CHECK(width >= 1 && height >= 1);
  OZMO_CHECK(src->buffer != nullptr);
  OZMO_CHECK(sx >= 0 && sx < src->width);
  OZMO_CHECK(sy >= 0 && sy < src->height);
  OZMO_CHECK(int64_t(x) + width <= dst->width && int64_t(y) + height <= dst->height);
  OZMO_CHECK(int64_t(width) + sx <= src->width && int64_t(height) + sy <= src->height);
  if (!dst->buffer || !src->buffer) return -1;
  if (!ClipCopy(dst->width, dst->height, src->width, src->height, &x, &y, &width, &height, &sx, &sy)) return 1;
  GetMutexLock4GE(dst);
  ProgramDestination(dst);
  ProgramSource(dst, src);
  Cmd() |= kCmdDevSource;
  SetRop(0xCC);
  SetGERegD(dst, kRegSrcPos, (uint32_t(sx) << 16) + uint32_t(sy));
  SetGERegD(dst, kRegDstPos, Pos(x, y));
  SetGERegD(dst, kRegSize, Size(width, height));
  SetGERegD(dst, kRegCommand, Cmd());
  Go(dst, kCtrlOpRect);
  ReleaseMutexLock4GE(dst);
  return 1;
}

// A surface of the list by a record's id (the plain line and point functions), or null.
__dev_info* ListedSurface(__dev_info* d) {
  // KnownDev has to accept the record before its surfId is read. The record found may differ from
  // the one passed in: the point functions work on the found one, while Corv_Ozmo_DrawLine uses it
  // only as proof that the surface is listed.
  if (!d || !KnownDev(d)) return nullptr;
  return find_surf(d->surfId);
}

}  // namespace

// Edges are computed in 64 bits as half-open ranges, and the arguments are rewritten only on
// success. On a 100 by 50 surface, (-10, 40) with size 30 by 20 becomes (0, 40) with size 20 by
// 10.
bool ClipRect(int dw, int dh, int* x, int* y, int* width, int* height) {
  int64_t x0 = std::max<int64_t>(*x, 0), y0 = std::max<int64_t>(*y, 0);
  int64_t x1 = std::min<int64_t>(int64_t(*x) + *width, dw), y1 = std::min<int64_t>(int64_t(*y) + *height, dh);
  if (*width <= 0 || *height <= 0 || x1 <= x0 || y1 <= y0) return false;
  *x = int(x0);
  *y = int(y0);
  *width = int(x1 - x0);
  *height = int(y1 - y0);
  return true;
}

bool ClipCopy(int dw, int dh, int sw, int sh, int* x, int* y, int* width, int* height, int* sx, int* sy) {
  if (*width <= 0 || *height <= 0) return false;
  int64_t X = *x, Y = *y, W = *width, H = *height, SX = *sx, SY = *sy;
  auto low = [](int64_t& a, int64_t& b, int64_t& len) {  // moves both starts up to 0
    // Both starts move by the larger overhang, so each source pixel still lands on the destination
    // pixel it was meant for. With x = -5, sx = -8 and width 80, the shift is 8, giving x = 3, sx
    // = 0 and width 72.
    const int64_t shift = std::max<int64_t>({0, -a, -b});
    a += shift;
    b += shift;
    len -= shift;
  };
  low(X, SX, W);
  low(Y, SY, H);
  // The length is then cut by the room left on each surface, which goes to zero or below when a
  // start lies past the far edge. Continuing the example with a destination 100 wide and a source
  // 64 wide, the smallest of 72, 97 and 64 is 64.
  W = std::min({W, dw - X, sw - SX});
  H = std::min({H, dh - Y, sh - SY});
  if (W <= 0 || H <= 0) return false;
  *x = int(X);
  *y = int(Y);
  *width = int(W);
  *height = int(H);
  *sx = int(SX);
  *sy = int(SY);
  return true;
}

// Only the destination is looked up with KnownDev; the source merely has to be non-null, so the
// caller answers for its fields being valid. A null context selects the plain copy.
int BlitTrusted(DrawContext* ctx, __dev_info* dst, int x, int y, int width, int height, __dev_info* src, int sx,
                int sy) {
  if (!dst || !src || !KnownDev(dst)) return -1;
  return ctx ? BlitExt(ctx, dst, x, y, width, height, src, sx, sy)
             : PlainBlit(dst, x, y, width, height, src, sx, sy);
}

}  // namespace ozmo

using namespace ozmo;

extern "C" {

int Corv_Ozmo_Bitblt(__dev_info* destination, int x, int y, int width, int height, __dev_info* source, int sourceX,
                     int sourceY) {
  OZMO_TRACE(6, "\nOzmo_Bitblt:%x, %x, %x, %x, %x, %x, %x, %x\n", destination ? destination->surfId : -1, x, y, width,
             height, source ? source->surfId : -1, sourceX, sourceY);
  if (!destination || !source || !KnownDev(destination) || !KnownDev(source)) return -1;
  return PlainBlit(destination, x, y, width, height, source, sourceX, sourceY);
}

// This is the inner step of the fills: it takes no lock and sets neither destination nor rop, so
// callers must do all three first. The colour must already be in the surface's format. It returns
// 0 whether it drew or skipped, and -1 only for a refused record.
int Corv_Ozmo_BitBltFG2Dev(__dev_info* d, int x, int y, int width, int height, uint32_t colour) {
  if (!d || !KnownDev(d)) return -1;
  OZMO_CHECK(d->buffer != nullptr);
  // Narrowing to 16 bits turns a start of -1 into 65535, which the range test rejects on surfaces
  // no larger than that. A rectangle that crosses an edge is skipped whole, not trimmed.
  const uint32_t X = uint16_t(x), Y = uint16_t(y), W = uint16_t(width), H = uint16_t(height);
  if (!d->buffer || X >= uint32_t(d->width) || Y >= uint32_t(d->height) || W == 0 || H == 0 ||
      X + W > uint32_t(d->width) || Y + H > uint32_t(d->height))
    return 0;
  Cmd() |= kCmdSolid;
  SetGERegD(d, kRegFore, colour);
  SetGERegD(d, kRegDstPos, (X << 16) + (Y & 0x1FFF));
  SetGERegD(d, kRegSize, (W << 16) + H);
  SetGERegD(d, kRegCommand, Cmd());
  Go(d, kCtrlOpRect);
  return 0;
}

// The caller must hold the engine lock. The corners are inclusive, so left 10 and right 19 fill
// ten columns. The result is 1 even when the fill skipped the rectangle.
int Ozmo_DrawRect_internal(__dev_info* d, int left, int top, int right, int bottom, unsigned int colour) {
  if (!d || !KnownDev(d)) return -1;
  OZMO_CHECK(left >= 0 && left < d->width && right >= 0 && right < d->width && right >= left);
  OZMO_CHECK(top >= 0 && top < d->height && bottom >= 0 && bottom < d->height && bottom >= top);
  ProgramDestination(d);
  SetRop(0xF0);
  Corv_Ozmo_BitBltFG2Dev(d, left, top, right - left + 1, bottom - top + 1, GEColorVal(colour, d->bpp));
  return 1;
}

int Corv_Ozmo_DrawRect(__dev_info* d, int left, int top, int right, int bottom, unsigned int colour) {
  OZMO_TRACE(5, "Entering...\n");
  if (!d || !KnownDev(d)) return -1;
  GetMutexLock4GE(d);
  Ozmo_DrawRect_internal(d, left, top, right, bottom, colour);
  ReleaseMutexLock4GE(d);
  OZMO_TRACE(5, "Exiting...\n");
  return 1;
}

// The line is a fill one row high, and x1 must not be greater than x2, since the ends are not
// swapped here. Corv_Ozmo_DrawLine sorts them before calling.
int Corv_Ozmo_DrawHLine(__dev_info* d, int x1, int x2, int y, unsigned int colour) {
  if (!KnownDev(d)) return -1;
  OZMO_CHECK(x1 >= 0 && x2 < d->width && x2 >= x1 && y >= 0 && y < d->height);
  GetMutexLock4GE(d);
  ProgramDestination(d);
  SetRop(0xF0);
  Corv_Ozmo_BitBltFG2Dev(d, x1, y, x2 - x1 + 1, 1, GEColorVal(colour, d->bpp));
  ReleaseMutexLock4GE(d);
  return 1;
}

int Corv_Ozmo_DrawVLine(__dev_info* d, int x, int y1, int y2, unsigned int colour) {
  if (!KnownDev(d)) return -1;
  OZMO_CHECK(x >= 0 && x < d->width && y1 >= 0 && y2 < d->height && y2 >= y1);
  GetMutexLock4GE(d);
  ProgramDestination(d);
  SetRop(0xF0);
  Corv_Ozmo_BitBltFG2Dev(d, x, y1, 1, y2 - y1 + 1, GEColorVal(colour, d->bpp));
  ReleaseMutexLock4GE(d);
  return 1;
}

int Corv_Ozmo_DrawLine(__dev_info* d, int x1, int y1, int x2, int y2, unsigned int colour) {
  OZMO_TRACE(5, "Entering...\n");
  OZMO_CHECK(x1 >= 0 && y1 >= 0 && x2 >= 0 && y2 >= 0);
  __dev_info* s = ListedSurface(d);
  if (!s) return -1;
  const bool inside = Inside(d, x1, y1) && Inside(d, x2, y2);
  OZMO_CHECK(inside);
  if (!inside) return -1;
  // Straight lines branch off before the lock is taken, because the two helpers take it
  // themselves.
  if (y1 == y2) return Corv_Ozmo_DrawHLine(d, std::min(x1, x2), std::max(x1, x2), y1, colour);
  if (x1 == x2) return Corv_Ozmo_DrawVLine(d, x1, std::min(y1, y2), std::max(y1, y2), colour);
  GetMutexLock4GE(d);
  ProgramDestination(d);
  Cmd() |= 0x1C4040;
  SetGERegD(d, kRegFore, GEColorVal(colour, d->bpp));
  SetRop(0xF0);
  uint32_t r60, r64;
  // This must come before the command register is written, because it leaves the octant bits in
  // the command shadow.
  LineParameters(x1, y1, x2, y2, &r60, &r64);
  SetGERegD(d, kRegDstPos, Pos(x1, y1));
  // For a line, the source position and size registers carry the step terms from LineParameters
  // instead of a position and a size.
  SetGERegD(d, kRegSrcPos, r60);
  SetGERegD(d, kRegSize, r64);
  SetGERegD(d, kRegCommand, Cmd());
  Go(d, kCtrlOpLine);
  ReleaseMutexLock4GE(d);
  OZMO_TRACE(5, "Exiting...\n");
  return 1;
}

// The CPU writes the pixel directly, without the engine lock or a wait for the engine. The colour
// is stored as given, without GEColorVal, low byte first: 0x1234 at 16 bits writes 0x34 and then
// 0x12.
int Corv_Ozmo_DrawPoint(__dev_info* d, int x, int y, unsigned int colour) {
  __dev_info* s = ListedSurface(d);
  if (!s) return -1;
  OZMO_CHECK(s->buffer != nullptr);
  OZMO_CHECK(Inside(s, x, y));
  if (!s->buffer || !Inside(s, x, y)) return -1;
  const int bytes = s->bpp == 8 ? 1 : (s->bpp == 15 || s->bpp == 16) ? 2 : s->bpp == 32 ? 4 : 0;
  // Pixels are little-endian in the frame buffer whatever the CPU's order.
  uint8_t* p = s->buffer + int64_t(y) * s->lineLen + int64_t(x) * bytes;
  for (int i = 0; i < bytes; i++) p[i] = uint8_t(colour >> (8 * i));
  return 1;
}

// This is the counterpart of Corv_Ozmo_DrawPoint, reassembling the bytes in the same order. An
// unsupported depth returns -1 here, and a 32-bit pixel with its top bit set comes back as a
// negative number.
int Corv_Ozmo_GetPoint(__dev_info* d, int x, int y) {
  __dev_info* s = ListedSurface(d);
  if (!s) return -1;
  OZMO_CHECK(s->buffer != nullptr);
  OZMO_CHECK(Inside(s, x, y));
  const int bytes = s->bpp == 8 ? 1 : (s->bpp == 15 || s->bpp == 16) ? 2 : s->bpp == 32 ? 4 : 0;
  if (!s->buffer || !Inside(s, x, y) || bytes == 0) return -1;
  const uint8_t* p = s->buffer + int64_t(y) * s->lineLen + int64_t(x) * bytes;
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint32_t(p[i]) << (8 * i);
  return int(v);
}

int Corv_Ozmo_Bitblt_Ext(int context, __dev_info* target, int x, int y, int width, int height, __dev_info* source,
                         int sourceX, int sourceY) {
  OZMO_TRACE(5, "Entering...\n");
  // Drawing reads its settings from the listed record itself, so setter calls apply to the next
  // copy without another Corv_Ozmo_SetContext. The current copy supplies only the register
  // shadows.
  DrawContext* c = find_ctx(context);
  if (!c || !target || !source || !KnownDev(target) || !KnownDev(source)) return -1;
  const int r = BlitExt(c, target, x, y, width, height, source, sourceX, sourceY);
  OZMO_TRACE(5, "Exiting...\n");
  return r;
}

int Corv_Ozmo_BitBltDev2Dev_Ext(int context, __dev_info* surface, int sourceX, int sourceY, int width, int height,
                                int x, int y) {
  DrawContext* c = find_ctx(context);
  if (!c || !surface || !KnownDev(surface)) {
    OZMO_CHECK(false);
    return -1;
  }
  // The public argument order puts the source first and the destination last, the reverse of what
  // BlitExt takes. Passing one surface twice makes this a copy within it.
  return BlitExt(c, surface, x, y, width, height, surface, sourceX, sourceY);
}

int Corv_Ozmo_BitBltFG2Dev_Ext(int context, __dev_info* d, int x, int y, int width, int height) {
  OZMO_TRACE(6, "Ozmo_BitBltFG2Dev_Ext(0x%x,0x%x,0x%x,0x%x, 0x%x, 0x%x)\n", context, d ? d->surfId : -1, x, y, width,
             height);
  DrawContext* c = find_ctx(context);
  if (!c || !d || !KnownDev(d)) {
    OZMO_CHECK(false);
    return -1;
  }
  OZMO_CHECK(d->buffer != nullptr);
  OZMO_CHECK(x >= 0 && x < d->width && y >= 0 && y < d->height);
  OZMO_CHECK(width >= 1 && int64_t(x) + width <= d->width && height >= 1 && int64_t(y) + height <= d->height);
  // A fill programs no source, so a rop that reads one would have nothing valid to combine.
  if (RopUsesSource(c->rop)) {
    OZMO_TRACE(0, "Bitblt Foreground to Screen need rop without src!\n");
    return -1;
  }
  if (!d->buffer || !ClipRect(d->width, d->height, &x, &y, &width, &height)) return 1;
  GetMutexLock4GE(d);
  Set_ClipWindow(c, d);
  Set_DestColorKey(c, d);
  Set_SrcColorKey(c, d);
  const bool mask = Depth32(d) && c->byteMaskOn;
  if (mask) Set_ByteMaskFor32bBitblt(c, d);
  ProgramDestination(d);
  Cmd() |= kCmdSolid;
  SetGERegD(d, kRegFore, GEColorVal(c->patternForeColor, d->bpp));
  SetGERegD(d, kRegDstPos, Pos(x, y));
  SetGERegD(d, kRegSize, Size(width, height));
  SetRop(c->rop);
  SetGERegD(d, kRegCommand, Cmd());
  Go(d, kCtrlOpRect);
  // Only the shadow changes; the register still holds the mask that Go wrote for this fill.
  if (mask) Ctrl() &= ~kCtrlByteMask;
  ReleaseMutexLock4GE(d);
  return 1;
}

int Corv_Ozmo_FillRect_Ext(int context, __dev_info* d, int left, int top, int right, int bottom) {
  DrawContext* c = find_ctx(context);
  if (!c) return -1;
  OZMO_TRACE(6, "\nIn Server %s, %x, %x, %x, %x,%x\n", __func__, context, left, top, right, bottom);
  OZMO_CHECK(right >= left && bottom >= top);
  const int w = right - left + 1, h = bottom - top + 1;
  // Pattern 0 with hatch 7, the state of a new context, means a solid fill, which needs no pattern
  // setup.
  if (c->patternId == 0 && c->hatch == 7) return Corv_Ozmo_BitBltFG2Dev_Ext(context, d, left, top, w, h);
  if (RopUsesSource(c->rop)) {
    OZMO_TRACE(0, "Bitblt Foreground to Screen need rop without src!\n");
    return -1;
  }
  // A patterned fill reuses the copy path because BlitExt loads the pattern. The surface serves as
  // its own source at the same position, and the rop check above ensures that this source does not
  // affect the result.
  return Corv_Ozmo_BitBltDev2Dev_Ext(context, d, left, top, w, h, left, top);
}

int Ozmo_DrawHLine_Ext(int context, __dev_info* d, int x1, int x2, int y) {
  if (!find_ctx(context)) return -1;
  // The ends may come in either order: x1 = 9 and x2 = 4 start at 4 with a width of 6.
  return Corv_Ozmo_BitBltFG2Dev_Ext(context, d, std::min(x1, x2), y, std::abs(x2 - x1) + 1, 1);
}

int Ozmo_DrawVLine_Ext(int context, __dev_info* d, int x, int y1, int y2) {
  if (!find_ctx(context)) return -1;
  return Corv_Ozmo_BitBltFG2Dev_Ext(context, d, x, std::min(y1, y2), 1, std::abs(y2 - y1) + 1);
}

int Corv_Ozmo_DrawLine_Ext(int context, __dev_info* d, int x1, int y1, int x2, int y2) {
  DrawContext* c = find_ctx(context);
  if (!c) return -1;
  if (!d || !KnownDev(d)) {
    OZMO_CHECK(false);
    OZMO_TRACE(0, "NULL pointer\n");
    return -1;
  }
  OZMO_CHECK(d->buffer != nullptr);
  OZMO_CHECK(Inside(d, x1, y1) && Inside(d, x2, y2));
  if (RopUsesSource(c->rop)) {
    OZMO_TRACE(0, "Draw Line need rop without src!\n");
    return -1;
  }
  // The fill shortcut does not program a line style, so styled lines must take the full path even
  // when straight. Unstyled straight lines are trimmed to the surface by the fill, whereas the
  // others are refused below if an end lies outside.
  if (!c->lineStyleOn) {
    if (y1 == y2) return Ozmo_DrawHLine_Ext(context, d, x1, x2, y1);
    if (x1 == x2) return Ozmo_DrawVLine_Ext(context, d, x1, y1, y2);
  }
  if (!d->buffer || !Inside(d, x1, y1) || !Inside(d, x2, y2)) return -1;
  GetMutexLock4GE(d);
  Set_ClipWindow(c, d);
  Set_DestColorKey(c, d);
  Set_SrcColorKey(c, d);
  Cmd() |= kCmdLine | kCmdPatternIndex;
  if (c->lineStyleOn) {
    Cmd() |= kCmdLineStyle;
    SetGERegD(d, kRegLineStyle, c->lineStyle);
  } else {
    Cmd() |= kCmdSolid;
  }
  uint32_t r60, r64;
  LineParameters(x1, y1, x2, y2, &r60, &r64);
  ProgramDestination(d);
  SetGERegD(d, kRegFore, GEColorVal(c->patternForeColor, d->bpp));
  SetGERegD(d, kRegBack, GEColorVal(c->patternBackColor, d->bpp));
  SetRop(c->rop);
  SetGERegD(d, kRegDstPos, Pos(x1, y1));
  SetGERegD(d, kRegSrcPos, r60);
  SetGERegD(d, kRegSize, r64);
  SetGERegD(d, kRegCommand, Cmd());
  Go(d, kCtrlOpLine);
  ReleaseMutexLock4GE(d);
  return 1;
}

// Unlike Corv_Ozmo_DrawPoint, this goes through the engine, so the context's rop, clip window and
// colour keys take part. The size written is one by one, the same value as Size(1, 1).
int Corv_Ozmo_DrawPoint_Ext(int context, __dev_info* d, int x, int y) {
  DrawContext* c = find_ctx(context);
  if (!c || !d || !KnownDev(d)) {
    OZMO_CHECK(false);
    return -1;
  }
  OZMO_CHECK(d->buffer != nullptr);
  OZMO_CHECK(Inside(d, x, y));
  if (!d->buffer || !Inside(d, x, y)) return -1;
  GetMutexLock4GE(d);
  Set_ClipWindow(c, d);
  Set_DestColorKey(c, d);
  Set_SrcColorKey(c, d);
  SetGERegD(d, kRegDstPos, Pos(x, y));
  SetGERegD(d, kRegSize, 0x00010001);
  ProgramDestination(d);
  SetRop(c->rop);
  SetGERegD(d, kRegCommand, Cmd());
  SetGERegD(d, kRegFore, GEColorVal(c->patternForeColor, d->bpp));
  SetGERegD(d, kRegBack, GEColorVal(c->patternBackColor, d->bpp));
  Go(d, kCtrlOpPoint);
  ReleaseMutexLock4GE(d);
  return 1;
}

}  // extern "C"
