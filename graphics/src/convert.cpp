// Colour-converting copies from CPU memory: the general context-driven copy and the YUV copies.
//
// The engine converts each data-port word: two paths of four 3-bit selectors pick the matrix
// inputs (0-3 a byte of the word, 4-7 a byte of the alternative data), the offset vector's signed
// bytes are added (byte-sign flag set: plain sum; clear: the sum wrapped to a signed byte, which
// centres chroma on 0x80), and result byte k = (sum of M[k][j] x input j + 0x8000) >> 16, clipped
// to 0-255. Source words are read as the set's CPU reads memory, first byte most significant, so
// the selectors name memory bytes on every host.
#include <cstring>

#include "internal.h"
#include "platform/bytes.h"

namespace ozmo {
namespace {

const char kSource[] = "corv_ozmo_yuv";

uint32_t LoadNative(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool NewModeWanted(const DrawContext* c) {
  return c->newModeBlendOp != 0 || c->srcAlphaScaleMode != 0 || c->dstAlphaScaleMode != 0;
}

// Rows of a CPU-fed copy that stays inside its destination: the context's clip window may be off.
bool FitsDestination(const __dev_info* d, int x, int y, int width, int height) {
  return x >= 0 && y >= 0 && int64_t(x) + width <= d->width && int64_t(y) + height <= d->height;
}

// Programs and streams one CPU-fed copy; the caller validated everything.
void Stream(DrawContext* c, const uint8_t* start, int rowBytes, int height, int width, int x, int y, int words,
            __dev_info* d, bool convert_requested) {
  const uint32_t f = g_ge_features_inOzmo;
  const bool convert = c->srcConvertOn && (f & kFeatConvert);
  const bool d32 = d->bpp == 32;
  const bool new_mode = d32 && NewModeWanted(c) && (f & kFeatNewMode);
  GetMutexLock4GE(d);
  if (convert) Set_SrcConv_Cpu2Dev(c, d);
  if (d32) {
    if (c->alphaBlendOn && (f & kFeatBlend32)) Set_AlphaBlendingAll(c, d);
    if (new_mode) Set_NewModeAlphaBlendWithAlphaScale(c, d);
    if (c->byteMaskOn) Set_ByteMaskFor32bBitblt(c, d);
  }
  Set_ClipWindow(c, d);
  Set_DestColorKey(c, d);
  Set_SrcColorKey(c, d);
  Set_CurPattern(c, d);
  ProgramDestination(d);
  Ctrl() = (Ctrl() & 0x00FFFFFFu) | (uint32_t(c->rop) << 24);
  SetGERegD(d, kRegDstPos, (uint32_t(x) << 16) + (uint32_t(y) & 0x1FFF));
  SetGERegD(d, kRegSize, (uint32_t(width) << 16) + uint32_t(height));
  SetGERegD(d, kRegCommand, Cmd());
  SetGERegD(d, kRegControl, (Ctrl() & ~7u) | kCtrlOpRect);
  const bool set_order = c->srcConvertOn != 0;
  {
    DataPortStream port(d);
    for (int row = 0; row < height; row++) {
      const uint8_t* p = start + int64_t(row) * rowBytes;
      for (int i = 0; i < words; i++, p += 4) port.Put(set_order ? plat::LoadBe32(p) : LoadNative(p));
    }
  }
  if (convert_requested || (d32 && (NewModeWanted(c) || c->byteMaskOn))) {
    WaitGeIdle(d);
    if (convert) Reset_SrcConv_Cpu2Dev(c, d);
    if (new_mode) Reset_NewModeAlphaBlendWithAlphaScale(c, d);
    if (c->byteMaskOn) Ctrl() &= ~kCtrlByteMask;
  }
  ReleaseMutexLock4GE(d);
}

const char kOddWidth[] =
    "because a hw bug, in yuv422 src format, width should be even. please use clipping to implement odd width";

// 4:2:2 sources start on an even column.
void EvenStart(int* sourceX) {
  if (*sourceX & 1) {
    *sourceX -= 1;
    std::printf("*** Warning: in yuv422 format, the performance will be reduced dramatically if src_x is an odd! ***\n"
                "*** So here src_x will be automatically adjusted to %ld ***",
                static_cast<long>(*sourceX));
    std::fflush(stdout);
  }
}

}  // namespace
}  // namespace ozmo

using namespace ozmo;

extern "C" {

int Corv_Ozmo_ShmToDevCopy_Ext(int context, const void* source, int sourceX, int sourceY, int width, int height,
                               int rowBytes, int yuv422, __dev_info* d, int x, int y) {
  if (!Initialised()) {
    OZMO_TRACE(-1, "fatal error!");
    return -1;
  }
  if (!source) {
    OZMO_TRACE(-1, "invalid src sysaddr");
    return -1;
  }
  if (!d || !KnownDev(d) || !d->buffer) {
    OZMO_TRACE(-1, "invalid dst dev");
    return -1;
  }
  if (width == 0 || height == 0) {
    OZMO_TRACE(-1, "no meaning dimension input (%d * %d)", width, height);
    return -1;
  }
  if (rowBytes == 0) {
    OZMO_TRACE(-1, "invalid src row bytes: %d", 0);
    return -1;
  }
  DrawContext* c = find_ctx(context);
  if (!c) {
    OZMO_TRACE(-1, "invalid context");
    return -1;
  }
  if (width < 0 || height < 0 || rowBytes < 0 || sourceX < 0 || sourceY < 0) {
    OZMO_TRACE(-1, "no meaning dimension input (%d * %d)", width, height);
    return -1;
  }
  const bool is422 = (yuv422 & 0xFF) != 0;
  const uint8_t* start;
  if (is422) {
    if (width & 1) {
      OZMO_TRACE(-1, "%s", kOddWidth);
      return -1;
    }
    EvenStart(&sourceX);
    start = static_cast<const uint8_t*>(source) + int64_t(sourceY) * rowBytes + int64_t(sourceX) * 2;
  } else {
    start = static_cast<const uint8_t*>(source) + int64_t(sourceY) * rowBytes +
            (int64_t(sourceX) << ((d->bpp + 1) >> 4));
  }
  if (!FitsDestination(d, x, y, width, height)) {
    OZMO_TRACE(0, "copy of %d x %d at (%d, %d) leaves the destination\n", width, height, x, y);
    return -1;
  }
  int words = int((int64_t(width) * ((d->bpp + 1) >> 3) + 3) >> 2);
  if (c->srcConvertOn && (g_ge_features_inOzmo & kFeatConvert) && c->path1On && c->path2On) words = (words + 1) / 2;
  Stream(c, start, rowBytes, height, width, x, y, words, d, c->srcConvertOn != 0);
  OZMO_TRACE(5, "Exiting...\n");
  return 1;
}

int Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(int context, const void* source, int format, int sourceX, int sourceY,
                                    int width, int height, int rowBytes, __dev_info* d, int x, int y, int alpha,
                                    int alphaFlag) {
  // Selectors of path 1 (without and with the alpha flag) and path 2 per format.
  static const uint16_t kPath1[4][2] = {{0x888, 0x688}, {0x80A, 0x60A}, {0x8D1, 0x0D1}, {0x853, 0x053}};
  static const uint16_t kPaths422[8][2] = {{0x8D0, 0x850}, {0x899, 0x819}, {0x88B, 0x80B}, {0x8C2, 0x842},
                                           {0x850, 0x8D0}, {0x819, 0x899}, {0x80B, 0x88B}, {0x842, 0x8C2}};
  if (!Initialised()) {
    OZMO_TRACE(-1, "fatal error!");
    return -1;
  }
  if (!source) {
    OZMO_TRACE(-1, "invalid src sysaddr");
    return -1;
  }
  if (!d || !KnownDev(d) || !d->buffer || d->bpp != 32) {
    OZMO_TRACE(-1, "invalid dst dev");
    return -1;
  }
  if (width == 0 || height == 0) {
    OZMO_TRACE(-1, "no meaning dimension input (%d * %d)", width, height);
    return -1;
  }
  if (format < 0 || format > 11) {
    OZMO_TRACE(-1, "invalid source yuv format: %d", format);
    return -1;
  }
  if (rowBytes == 0) {
    OZMO_TRACE(-1, "invalid src row bytes: %d", 0);
    return -1;
  }
  if (width < 0 || height < 0 || rowBytes < 0 || sourceX < 0 || sourceY < 0) {
    OZMO_TRACE(-1, "no meaning dimension input (%d * %d)", width, height);
    return -1;
  }
  const uint8_t* start;
  int words;
  if (format <= 3) {
    start = static_cast<const uint8_t*>(source) + int64_t(sourceY) * rowBytes + int64_t(sourceX) * 4;
    words = width;
  } else {
    if (width & 1) {
      OZMO_TRACE(-1, "%s", kOddWidth);
      return -1;
    }
    EvenStart(&sourceX);
    start = static_cast<const uint8_t*>(source) + int64_t(sourceY) * rowBytes + int64_t(sourceX) * 2;
    words = width / 2;
  }
  DrawContext* c = find_ctx(context);
  if (!c) {
    OZMO_TRACE(-1, "invalid context");
    return -1;
  }
  if (!FitsDestination(d, x, y, width, height)) {
    OZMO_TRACE(0, "copy of %d x %d at (%d, %d) leaves the destination\n", width, height, x, y);
    return -1;
  }
  c->srcConvertOn = 1;
  c->alternativeData = uint32_t(alpha) & 0xFF;
  if (format <= 3) {
    c->path1 = kPath1[format][(alphaFlag & 0xFF) ? 1 : 0];
    c->path1On = 1;
    c->path2On = 0;
    c->path2 = 0;
  } else {
    c->path1 = kPaths422[format - 4][0];
    c->path2 = kPaths422[format - 4][1];
    c->path1On = 1;
    c->path2On = 1;
  }
  Stream(c, start, rowBytes, height, width, x, y, words, d, true);
  c->path2On = 0;
  c->srcConvertOn = 0;
  c->path1On = 0;
  OZMO_TRACE(5, "Exiting...\n");
  return 1;
}

}  // extern "C"
