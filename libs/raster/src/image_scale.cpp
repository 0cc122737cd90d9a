// Row output: caching at the decoding scale, dot-sampling scalers, colour conversion, row output
// to the draw-row function, quarter-turn rotation of cached rows and the redraw from the cache.
#include "raster/image_scale.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raster_internal.h"

namespace {

const char kSrc[] = "Src/image_scale";

// ------------------------------------------------------------------ conversion tables

constexpr int64_t Floor(double x) {
  int64_t t = static_cast<int64_t>(x);
  return static_cast<double>(t) > x ? t - 1 : t;
}
constexpr uint16_t Clamp16To240(int64_t v) { return static_cast<uint16_t>(v < 16 ? 16 : (v > 240 ? 240 : v)); }
constexpr uint16_t YEntry(int e) { return static_cast<uint16_t>(Floor(16.0 + 219.0 * e / 255.0)); }
constexpr uint16_t CbEntry(int i) { return Clamp16To240(Floor(128.0 + (224.0 / 255.0) * 0.564 * (i - 255))); }
constexpr uint16_t CrEntry(int i) { return Clamp16To240(Floor(128.0 + (224.0 / 255.0) * 0.713 * (i - 255))); }

}  // namespace

#define TV_R4(f, b) f((b)), f((b) + 1), f((b) + 2), f((b) + 3)
#define TV_R16(f, b) TV_R4(f, b), TV_R4(f, (b) + 4), TV_R4(f, (b) + 8), TV_R4(f, (b) + 12)
#define TV_R64(f, b) TV_R16(f, b), TV_R16(f, (b) + 16), TV_R16(f, (b) + 32), TV_R16(f, (b) + 48)
#define TV_R256(f, b) TV_R64(f, b), TV_R64(f, (b) + 64), TV_R64(f, (b) + 128), TV_R64(f, (b) + 192)

extern "C" {
const uint16_t y_from_ey[256] = {TV_R256(YEntry, 0)};
const uint16_t cb_from_bey[512] = {TV_R256(CbEntry, 0), TV_R256(CbEntry, 256)};
const uint16_t cr_from_rey[512] = {TV_R256(CrEntry, 0), TV_R256(CrEntry, 256)};
}

#undef TV_R4
#undef TV_R16
#undef TV_R64
#undef TV_R256

namespace {

struct YCbCr {
  uint32_t y, cb, cr;
};

// Blue, green, red to studio-range Y, Cb, Cr.
inline YCbCr Convert(const uint8_t* p) {
  const uint32_t b = p[0], g = p[1], r = p[2];
  const uint32_t y = (7471u * b + 38469u * g + 19595u * r) >> 16;
  return {y_from_ey[y], cb_from_bey[b + 255u - y], cr_from_rey[r + 255u - y]};
}

// The one-to-one 4:2:2 path remembers its last conversion (initially black).
struct LastConversion {
  uint8_t b = 0, g = 0, r = 0;
  YCbCr value{16, 128, 128};
};
thread_local LastConversion t_last;

inline YCbCr ConvertRemembered(const uint8_t* p) {
  if (p[0] != t_last.b || p[1] != t_last.g || p[2] != t_last.r) {
    t_last.b = p[0];
    t_last.g = p[1];
    t_last.r = p[2];
    t_last.value = Convert(p);
  }
  return t_last.value;
}

inline uint32_t PackBgr(const uint8_t* p, uint32_t alpha) {
  return uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8 | alpha;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Whole rows into format-0 words (the loops the unscaled rows take): blue, green, red rows with
// alpha 0xFE; blue, green, red, alpha rows with the alpha masked. A vector loop, where the
// processor has one, takes the row as far as it can; the plain loop finishes it. Each vector loop
// returns how many pixels it packed.

// The plain loop from pixel k on. On a little-endian machine a word loaded from blue, green, red
// bytes has them in bits 7-0, 15-8, 23-16, so four pixels are three loads and a few shifts instead
// of twelve byte loads.
void PackBgrRowPlain(const uint8_t* __restrict p, int k, int n, uint32_t* __restrict out) {
  p += 3 * size_t(k);
  if (kLittleEndian) {
    for (; k + 4 <= n; k += 4, p += 12) {
      const uint32_t w0 = LoadWord(p), w1 = LoadWord(p + 4), w2 = LoadWord(p + 8);
      out[k] = w0 << 8 | 0xFEu;
      out[k + 1] = (w0 >> 24) << 8 | w1 << 16 | 0xFEu;
      out[k + 2] = ((w1 >> 8) & 0x00FFFF00u) | w2 << 24 | 0xFEu;
      out[k + 3] = (w2 & 0xFFFFFF00u) | 0xFEu;
    }
  }
  for (; k < n; k++, p += 3) out[k] = PackBgr(p, 0xFEu);
}
void PackBgraRowPlain(const uint8_t* __restrict p, int k, int n, uint32_t alphaMask, uint32_t* __restrict out) {
  p += 4 * size_t(k);
  if (kLittleEndian) {
    for (; k < n; k++, p += 4) {
      const uint32_t w = LoadWord(p);
      out[k] = w << 8 | ((w >> 24) & alphaMask);
    }
  }
  for (; k < n; k++, p += 4) out[k] = PackBgr(p, p[3] & alphaMask);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The byte order of four pixels in a 16-byte lane (a word's bytes, lowest first: alpha, blue,
// green, red); -128 leaves a zero byte for the alpha.
#define TV_BGR_LANE -128, 0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11
#define TV_BGRA_LANE 3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14

// Four pixels a step with one byte shuffle where the processor has SSSE3. Reads 16 bytes for 12,
// so it stops 6 pixels before the end.
__attribute__((target("ssse3"))) int PackBgrRowSsse3(const uint8_t* p, int n, uint32_t* out) {
  const __m128i order = _mm_setr_epi8(TV_BGR_LANE);
  const __m128i alpha = _mm_set1_epi32(0xFE);
  int k = 0;
  for (; k + 6 <= n; k += 4, p += 12) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
  }
  return k;
}
__attribute__((target("ssse3"))) int PackBgraRowSsse3(const uint8_t* p, int n, uint32_t alphaMask, uint32_t* out) {
  const __m128i order = _mm_setr_epi8(TV_BGRA_LANE);
  const __m128i keep = _mm_set1_epi32(int(0xFFFFFF00u | alphaMask));
  int k = 0;
  for (; k + 4 <= n; k += 4, p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_and_si128(_mm_shuffle_epi8(v, order), keep));
  }
  return k;
}

// Eight pixels a step where the processor has AVX2, from one 32-byte load: its words 0-3 and 3-6
// go to the two halves of the register (bytes 0-15 and 12-27), each half then shuffled alone as
// four pixels. Reads 32 bytes for 24, so it stops 11 pixels before the end.
__attribute__((target("avx2"))) int PackBgrRowAvx2(const uint8_t* p, int n, uint32_t* out) {
  const __m256i spread = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
  const __m256i order = _mm256_setr_epi8(TV_BGR_LANE, TV_BGR_LANE);
  const __m256i alpha = _mm256_set1_epi32(0xFE);
  int k = 0;
  for (; k + 11 <= n; k += 8, p += 24) {
    const __m256i v = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), spread);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_or_si256(_mm256_shuffle_epi8(v, order), alpha));
  }
  return k;
}
__attribute__((target("avx2"))) int PackBgraRowAvx2(const uint8_t* p, int n, uint32_t alphaMask, uint32_t* out) {
  const __m256i order = _mm256_setr_epi8(TV_BGRA_LANE, TV_BGRA_LANE);
  const __m256i keep = _mm256_set1_epi32(int(0xFFFFFF00u | alphaMask));
  int k = 0;
  for (; k + 8 <= n; k += 8, p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_and_si256(_mm256_shuffle_epi8(v, order), keep));
  }
  return k;
}

// Sixteen pixels a step where the processor has AVX-512 with VBMI: one byte permute across the
// whole register places the 48 bytes of sixteen pixels, the alpha bytes kept from a register of
// 0xFE. Loads and stores are masked to the row, so the last step packs the tail as well.
constexpr uint64_t kColourBytes = 0xEEEEEEEEEEEEEEEEull;  // bytes 1-3 of every word
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int PackBgrRowVbmi(const uint8_t* p, int n, uint32_t* out) {
  const __m512i order = _mm512_set_epi32(  // word j takes bytes 3j, 3j + 1, 3j + 2 into its bytes 1-3
      0x2F2E2D00, 0x2C2B2A00, 0x29282700, 0x26252400, 0x23222100, 0x201F1E00, 0x1D1C1B00, 0x1A191800,
      0x17161500, 0x14131200, 0x11100F00, 0x0E0D0C00, 0x0B0A0900, 0x08070600, 0x05040300, 0x02010000);
  const __m512i alpha = _mm512_set1_epi32(0xFE);
  int k = 0;
  for (; k + 16 <= n; k += 16, p += 48) {
    const __m512i v = _mm512_maskz_loadu_epi8(0xFFFFFFFFFFFFull, p);
    _mm512_storeu_si512(out + k, _mm512_mask_permutexvar_epi8(alpha, kColourBytes, order, v));
  }
  if (k < n) {
    const int left = n - k;
    const __m512i v = _mm512_maskz_loadu_epi8((uint64_t(1) << (3 * left)) - 1, p);
    const __m512i words = _mm512_mask_permutexvar_epi8(alpha, kColourBytes, order, v);
    _mm512_mask_storeu_epi32(out + k, __mmask16((1u << left) - 1), words);
    k = n;
  }
  return k;
}
__attribute__((target("avx512f,avx512bw"))) int PackBgraRowAvx512(const uint8_t* p, int n, uint32_t alphaMask,
                                                                   uint32_t* out) {
  const __m512i order = _mm512_set4_epi32(0x0E0D0C0F, 0x0A09080B, 0x06050407, 0x02010003);  // TV_BGRA_LANE
  const __m512i keep = _mm512_set1_epi32(int(0xFFFFFF00u | alphaMask));
  int k = 0;
  for (; k < n; k += 16, p += 64) {
    const __mmask16 lanes = n - k >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - k)) - 1);
    const __m512i v = _mm512_maskz_loadu_epi32(lanes, p);
    _mm512_mask_storeu_epi32(out + k, lanes, _mm512_and_si512(_mm512_shuffle_epi8(v, order), keep));
  }
  return n;
}
#undef TV_BGR_LANE
#undef TV_BGRA_LANE

// Colour indices to blue, green, red bytes, 64 pixels a step where the processor has AVX-512 with
// VBMI: each of the three colour planes (256 bytes, four registers) is looked up with two
// two-register byte permutes, the index's top bit choosing between them; three permutes per output
// register then weave the planes into pixels. The last step's loads and stores are masked to the
// row.
struct WeaveOrder {
  uint8_t blueGreen[3][64];  // output register v, byte j: pixel j / 3 of blue, or of green (+ 64)
  uint8_t red[3][64];        // the pixel of the byte, for the red bytes
  uint64_t redBytes[3];      // the red bytes of each output register
};
constexpr WeaveOrder MakeWeaveOrder() {
  WeaveOrder o{};
  for (int v = 0; v < 3; v++) {
    for (int j = 0; j < 64; j++) {
      const int at = 64 * v + j, pixel = at / 3, plane = at % 3;
      o.blueGreen[v][j] = static_cast<uint8_t>(plane == 1 ? 64 + pixel : pixel);
      o.red[v][j] = static_cast<uint8_t>(pixel);
      if (plane == 2) o.redBytes[v] |= uint64_t(1) << j;
    }
  }
  return o;
}
constexpr WeaveOrder kWeave = MakeWeaveOrder();

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LookUpColoursVbmi(const uint8_t* indices, int n,
                                                                              const raster::ColourTable& table,
                                                                              uint8_t* out) {
  __m512i planes[3][4], blue_green[3], red[3];
  for (int c = 0; c < 3; c++) {
    for (int q = 0; q < 4; q++) planes[c][q] = _mm512_loadu_si512(table.planes[c] + 64 * q);
    blue_green[c] = _mm512_loadu_si512(kWeave.blueGreen[c]);
    red[c] = _mm512_loadu_si512(kWeave.red[c]);
  }
  for (int k = 0; k < n; k += 64, indices += 64, out += 192) {
    const int left = n - k;
    const __m512i index = left >= 64 ? _mm512_loadu_si512(indices)
                                     : _mm512_maskz_loadu_epi8((uint64_t(1) << left) - 1, indices);
    const __mmask64 high = _mm512_movepi8_mask(index);
    __m512i plane[3];
    for (int c = 0; c < 3; c++) {
      plane[c] = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(planes[c][0], index, planes[c][1]),
                                        _mm512_permutex2var_epi8(planes[c][2], index, planes[c][3]));
    }
    const int bytes = left >= 64 ? 192 : 3 * left;
    for (int v = 0; v < 3 && 64 * v < bytes; v++) {
      __m512i woven = _mm512_permutex2var_epi8(plane[0], blue_green[v], plane[1]);
      woven = _mm512_mask_permutexvar_epi8(woven, kWeave.redBytes[v], red[v], plane[2]);
      const int here = bytes - 64 * v;
      if (here >= 64) {
        _mm512_storeu_si512(out + 64 * v, woven);
      } else {
        _mm512_mask_storeu_epi8(out + 64 * v, (uint64_t(1) << here) - 1, woven);
      }
    }
  }
}

#define TV_SUPPORTS(feature) (__builtin_cpu_init(), __builtin_cpu_supports(feature) != 0)
#endif

raster::RowPacking WidestPacking() {
  using raster::RowPacking;
  const RowPacking widest_first[] = {RowPacking::kAvx512Vbmi, RowPacking::kAvx2, RowPacking::kSsse3};
  for (RowPacking way : widest_first) {
    if (raster::RowPackingAvailable(way)) return way;
  }
  return RowPacking::kPlain;
}

void PackRow(raster::RowPacking way, const uint8_t* p, int n, bool alpha, uint32_t alphaMask, uint32_t* out) {
  using raster::RowPacking;
  int k = 0;
#if defined(__GNUC__) && defined(__x86_64__)
  const size_t bpp = alpha ? 4 : 3;
  switch (way) {
    case RowPacking::kAvx512Vbmi:
      k = alpha ? PackBgraRowAvx512(p, n, alphaMask, out) : PackBgrRowVbmi(p, n, out);
      break;
    case RowPacking::kAvx2:
      k = alpha ? PackBgraRowAvx2(p, n, alphaMask, out) : PackBgrRowAvx2(p, n, out);
      if (alpha) break;
      [[fallthrough]];  // the SSSE3 loop takes the last few pixels where it can
    case RowPacking::kSsse3:
      k += alpha ? PackBgraRowSsse3(p + bpp * size_t(k), n - k, alphaMask, out + k)
                 : PackBgrRowSsse3(p + bpp * size_t(k), n - k, out + k);
      break;
    case RowPacking::kPlain:
      break;
  }
#else
  (void)way;
#endif
  if (alpha) {
    PackBgraRowPlain(p, k, n, alphaMask, out);
  } else {
    PackBgrRowPlain(p, k, n, out);
  }
}

// Colour indices to blue, green, red bytes a word a pixel: its fourth byte lands on the next
// pixel, written over in the next step, so the last pixel takes three bytes alone.
void LookUpColoursPlain(const uint8_t* indices, int n, const raster::ColourTable& table, uint8_t* out) {
  int k = 0;
  for (; k + 1 < n; k++, out += 3) std::memcpy(out, table.words[indices[k]], 4);
  if (k < n) std::memcpy(out, table.words[indices[k]], 3);
}

// The unscaled rows take the widest packing the processor has.
void PackBgrRow(const uint8_t* p, int n, uint32_t* out) {
  static const raster::RowPacking way = WidestPacking();
  PackRow(way, p, n, false, 0, out);
}
void PackBgraRow(const uint8_t* p, int n, uint32_t alphaMask, uint32_t* out) {
  static const raster::RowPacking way = WidestPacking();
  PackRow(way, p, n, true, alphaMask, out);
}

int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// The dot-sampling scaler of both paths; `jpeg` packs the codec's samples unconverted.
int DotSample(const uint8_t* row, int srcX, int srcY, int rowIndex, int srcWidth, int srcHeight, int hasAlpha,
              int* dstX, int* dstY, int* dstWidth, int* dstHeight, uint32_t* output, int format, bool jpeg) {
  if (jpeg) {
    if (format == 3) {
      std::printf("Can't support format:%d\n", 3);
      return -1;
    }
    if (format < 0 || format >= 5) {
      std::printf("Invalid image format:%d\n", format);
      return -1;
    }
  } else if (format != DISP_ATTR_RGBA && format != DISP_ATTR_YCBCR422 && format != DISP_ATTR_YCBCR444) {
    RASTER_LOG(kSrc, 0, "Unsupported output format:%d\n", format);
    return -1;
  }
  if (!row || !output || !dstX || !dstY || !dstWidth || !dstHeight) return 0;
  // The row holds the region from srcX as given; rounding srcX up (4:2:2) never reads past it.
  const int64_t last = int64_t(srcX) + srcWidth - 1;
  if (format == DISP_ATTR_YCBCR422) {
    srcX = (srcX + 1) & ~1;
    *dstX = (*dstX + 1) & ~1;
  }
  const int dw = *dstWidth, dh = *dstHeight;
  if (dh <= 0 || dw <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;

  // Destination rows whose source row (the integer part of srcY + i * yStep) is rowIndex.
  const int64_t y_step = (int64_t(srcHeight) << 16) / dh;
  const int64_t start = int64_t(srcY) << 16, want = int64_t(rowIndex) << 16;
  int64_t count;
  if (y_step == 0) {
    count = srcY == rowIndex ? dh : 0;
  } else {
    int64_t lo = CeilDiv(want - start, y_step), hi = CeilDiv(want + 65536 - start, y_step) - 1;
    if (lo < 0) lo = 0;
    if (hi > dh - 1) hi = dh - 1;
    count = hi >= lo ? hi - lo + 1 : 0;
  }
  if (count == 0) return 0;

  // One destination row; every counted row has this content.
  const int64_t x_step = (int64_t(srcWidth) << 16) / dw;
  const size_t bpp = hasAlpha ? 4 : 3;
  // Columns one to one (the source row is as wide as the destination): pixel k is source pixel
  // srcX + k, never past the last, so the row is converted in one pass without sampling. Format 2
  // is left to the loop below (its start is rounded to even, which may reach the last pixel).
  if (x_step == 65536 && srcX >= 0 && format != DISP_ATTR_YCBCR422) {
    const uint8_t* p = row + static_cast<size_t>(srcX) * bpp;
    if (format == 0) {
      if (hasAlpha) {
        PackBgraRow(p, dw, 0xFFu, output);
      } else {
        PackBgrRow(p, dw, output);
      }
    } else if (format == 1) {
      for (int k = 0; k < dw; k++, p += bpp)
        output[k] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | 0xFEu;
    } else if (jpeg) {  // 4
      for (int k = 0; k < dw; k++, p += bpp) {
        output[3 * k] = p[0];
        output[3 * k + 1] = p[1];
        output[3 * k + 2] = p[2];
      }
    } else {
      for (int k = 0; k < dw; k++, p += bpp) {
        const YCbCr c = Convert(p);
        output[3 * k] = c.y;
        output[3 * k + 1] = c.cb;
        output[3 * k + 2] = c.cr;
      }
    }
    return static_cast<int>(count);
  }
  auto pixel = [&](int64_t k) {
    int64_t index = ((int64_t(srcX) << 16) + k * x_step) >> 16;
    if (index > last) index = last;
    return row + static_cast<size_t>(index) * bpp;
  };
  for (int k = 0; k < dw; k++) {
    const uint8_t* p = pixel(k);
    switch (format) {
      case 0:
        output[k] = PackBgr(p, hasAlpha ? p[3] : 0xFEu);
        break;
      case 1:
        output[k] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | 0xFEu;
        break;
      case 2:
        if ((k & 1) == 0) {
          const uint8_t* q = pixel(k + 1);
          if (jpeg) {
            output[k >> 1] = uint32_t(p[0]) << 24 | ((uint32_t(p[1]) + q[1]) >> 1) << 16 | uint32_t(q[0]) << 8 |
                             ((uint32_t(p[2]) + q[2]) >> 1);
          } else {
            const YCbCr a = Convert(p), b = Convert(q);
            output[k >> 1] = a.y << 24 | ((a.cb + b.cb) >> 1) << 16 | b.y << 8 | ((a.cr + b.cr) >> 1);
          }
        }
        break;
      default: {  // 4
        if (jpeg) {
          output[3 * k] = p[0];
          output[3 * k + 1] = p[1];
          output[3 * k + 2] = p[2];
        } else {
          const YCbCr c = Convert(p);
          output[3 * k] = c.y;
          output[3 * k + 1] = c.cb;
          output[3 * k + 2] = c.cr;
        }
        break;
      }
    }
  }
  return static_cast<int>(count);
}

// One source row at the display size, converted pixel for pixel from srcX.
bool OneToOne(const Image* image, const uint8_t* row, int srcX, int width, uint32_t* output) {
  const size_t bpp = image->hasAlpha ? 4 : 3;
  const uint8_t* p = row + static_cast<size_t>(srcX < 0 ? 0 : srcX) * bpp;
  if (image->dispAttr == DISP_ATTR_RGBA) {
    if (image->hasAlpha) {
      PackBgraRow(p, width, 0xFEu, output);
    } else {
      PackBgrRow(p, width, output);
    }
    return true;
  }
  if (image->dispAttr != DISP_ATTR_YCBCR422) return false;

  // 16-bit halves at their destination positions: a pair's first half is (Y, mean Cb), its second
  // (Y, mean Cr). An odd srcX starts on a second half; a pixel left at the end fills a first half.
  auto convert = [&](const uint8_t* q) { return image->hasAlpha ? Convert(q) : ConvertRemembered(q); };
  size_t half = static_cast<size_t>(srcX & 1);
  int k = 0;
  if (half == 1 && width > 0) {
    const YCbCr c = convert(p);
    output[0] = c.y << 8 | c.cr;
    p += bpp;
    k = 1;
    half = 2;
  }
  for (; k + 1 < width; k += 2, p += 2 * bpp, half += 2) {
    const YCbCr a = convert(p), b = convert(p + bpp);
    output[half >> 1] = a.y << 24 | ((a.cb + b.cb) >> 1) << 16 | b.y << 8 | ((a.cr + b.cr) >> 1);
  }
  if (k < width) {
    const YCbCr c = convert(p);
    output[half >> 1] = c.y << 24 | c.cb << 16;
  }
  return true;
}

}  // namespace

extern "C" {

size_t ImageOutputRowBytes(int dispAttr, int width) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 1;
  return dispAttr == DISP_ATTR_YCBCR444 ? 12 * w : 4 * w;
}

int CacheImage(Image* image, const uint8_t* row, int pixelCount, int rowIndex) {
  if (!image || !image->pImageCache) {
    RASTER_LOG(kSrc, 0, "Unable to cache image: Cache Memory NULL\n");
    return -1;
  }
  if (image->scale > 0 || image->scale < -7) {
    RASTER_LOG(kSrc, 0, "Unable to cache image: Invalid Scale Facor (%d)\n", image->scale);
    return -1;
  }
  if (!row || pixelCount <= 0) return 0;
  // Row 0 starts the picture again (a new frame, or the picture shown once more).
  if (rowIndex == 0) image->cacheFill = 0;
  const uint64_t buffer_size = ImageDecodeBufferSize();
  const size_t bpp = image->hasAlpha ? 4 : 3;
  const int d = 1 - image->scale;
  if (d == 1) {
    const uint64_t bytes = 3u * uint64_t(pixelCount);
    if (buffer_size < image->cacheFill + bytes) {
      RASTER_LOG(kSrc, 0, "Unable to cache image: Inficient Cache Memory\n");
      return -1;
    }
    uint8_t* at = image->pImageCache + image->cacheFill;
    if (bpp == 3) {
      // A row decoded in place (ImageCacheRow) is already there.
      if (at != row) std::memcpy(at, row, static_cast<size_t>(bytes));
    } else {
      for (int i = 0; i < pixelCount; i++, at += 3, row += 4) std::memcpy(at, row, 3);
    }
    image->cacheFill += static_cast<size_t>(bytes);
    return 0;
  }
  const int64_t cached_width = image->width / d, cached_height = image->height / d;
  if (cached_width <= 0 || cached_height <= 0) return 0;
  for (;;) {
    const int64_t q = static_cast<int64_t>(image->cacheFill / 3);
    const int64_t cache_row = q / cached_width, column = q % cached_width;
    if (cache_row >= cached_height || cache_row * d != rowIndex) break;
    const int64_t source_column = column * d;
    if (source_column >= pixelCount) break;
    if (buffer_size < image->cacheFill + 3) {
      RASTER_LOG(kSrc, 0, "Unable to cache image: Inficient Cache Memory\n");
      return -1;
    }
    std::memcpy(image->pImageCache + image->cacheFill, row + static_cast<size_t>(source_column) * bpp, 3);
    image->cacheFill += 3;
  }
  return 0;
}

uint8_t* ImageCacheRow(const Image* image, int pixelCount, int rowIndex) {
  if (!image || !image->pImageCache || image->scale != 0 || image->hasAlpha || pixelCount <= 0) return nullptr;
  const uint64_t at = rowIndex == 0 ? 0 : image->cacheFill;
  if (ImageDecodeBufferSize() < at + 3u * uint64_t(pixelCount)) return nullptr;
  return image->pImageCache + at;
}

int ScaleImageToPixmapByDotSample(const uint8_t* row, int srcX, int srcY, int rowIndex, int srcWidth, int srcHeight,
                                  int hasAlpha, int* dstX, int* dstY, int* dstWidth, int* dstHeight,
                                  uint32_t* output, int format) {
  return DotSample(row, srcX, srcY, rowIndex, srcWidth, srcHeight, hasAlpha, dstX, dstY, dstWidth, dstHeight, output,
                   format, false);
}

int ScaleImageToPixmapByDotSample4JPEG(const uint8_t* row, int srcX, int srcY, int rowIndex, int srcWidth,
                                       int srcHeight, int hasAlpha, int* dstX, int* dstY, int* dstWidth,
                                       int* dstHeight, uint32_t* output, int format) {
  return DotSample(row, srcX, srcY, rowIndex, srcWidth, srcHeight, hasAlpha, dstX, dstY, dstWidth, dstHeight, output,
                   format, true);
}

int corv_show_scanline(int rowIndex, int srcX, int srcY, int srcWidth, int srcHeight, Image* image, int* rowCount,
                       uint32_t* output, const uint8_t* row, gfxShowRowFunc drawRow) {
  if (!image || !rowCount || !output || !row) return 0;
  int x = image->dispX, y = image->dispY, width = image->dispWidth, height = image->dispHeight;
  int produced;
  if (srcWidth != width || srcHeight != height) {
    produced = ScaleImageToPixmapByDotSample(row, srcX, srcY, rowIndex, srcWidth, srcHeight, image->hasAlpha, &x, &y,
                                             &width, &height, output, image->dispAttr);
    if (produced < 0) return 2;
  } else {
    if (!OneToOne(image, row, srcX, srcWidth, output)) return 2;
    produced = 1;
  }
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (drawRow && produced > 0) {
    *rowCount += produced;
    drawRow(output, *rowCount == produced, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
            static_cast<uint16_t>(*rowCount & 0xFFFF), static_cast<uint16_t>(width), image->dispAttr);
  }
  if (*rowCount >= image->dispHeight) {
    *rowCount = 0;
    return 0;
  }
  return 1;
}

int get_rotated_dimension(int width, int height, int* outWidth, int* outHeight, int rotation) {
  if (!outWidth || !outHeight) {
    RASTER_LOG(kSrc, 0, "invalide parameters, pointer NULL!\n");
    return -1;
  }
  const bool turned = rotation == 1 || rotation == 3;
  *outWidth = turned ? height : width;
  *outHeight = turned ? width : height;
  return 0;
}

int get_rotated_row_buffer(const uint8_t* cache, int width, int height, int rowIndex, int rotation, uint8_t* output) {
  if (!cache || !output) {
    RASTER_LOG(kSrc, 0, "invalide parameters pointer is NULL!\n");
    return -1;
  }
  if (rotation < 0 || rotation > 3) return 0;
  const bool turned = rotation == 1 || rotation == 3;
  if (width <= 0 || height <= 0 || rowIndex < 0 || rowIndex >= (turned ? width : height)) return -1;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height), r = static_cast<size_t>(rowIndex);
  auto at = [&](size_t column, size_t line) { return cache + 3 * (line * w + column); };
  switch (rotation) {
    case 0:
      std::memcpy(output, at(0, r), 3 * w);
      break;
    case 1:
      for (size_t j = 0; j < h; j++) std::memcpy(output + 3 * j, at(r, h - 1 - j), 3);
      break;
    case 2:
      for (size_t j = 0; j < w; j++) std::memcpy(output + 3 * j, at(w - 1 - j, h - 1 - r), 3);
      break;
    default:
      for (size_t j = 0; j < h; j++) std::memcpy(output + 3 * j, at(w - 1 - r, j), 3);
      break;
  }
  return 0;
}

}  // extern "C"

namespace raster {

bool RowPackingAvailable(RowPacking way) {
#if defined(__GNUC__) && defined(__x86_64__)
  static const bool ssse3 = TV_SUPPORTS("ssse3"), avx2 = TV_SUPPORTS("avx2");
  static const bool vbmi = TV_SUPPORTS("avx512f") && TV_SUPPORTS("avx512bw") && TV_SUPPORTS("avx512vbmi");
  switch (way) {
    case RowPacking::kSsse3:
      return ssse3;
    case RowPacking::kAvx2:
      return avx2 && ssse3;
    case RowPacking::kAvx512Vbmi:
      return vbmi;
    case RowPacking::kPlain:
      return true;
  }
  return false;
#else
  return way == RowPacking::kPlain;
#endif
}

void PackFormat0Row(RowPacking way, const uint8_t* row, int pixels, bool alpha, uint32_t alphaMask, uint32_t* out) {
  if (!RowPackingAvailable(way)) way = RowPacking::kPlain;
  PackRow(way, row, pixels, alpha, alphaMask, out);
}

void ColourTable::Set(int index, uint8_t blue, uint8_t green, uint8_t red) {
  words[index][0] = planes[0][index] = blue;
  words[index][1] = planes[1][index] = green;
  words[index][2] = planes[2][index] = red;
}

void LookUpColourRow(RowPacking way, const uint8_t* indices, int pixels, const ColourTable& table, uint8_t* out) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (way == RowPacking::kAvx512Vbmi && RowPackingAvailable(way)) {
    LookUpColoursVbmi(indices, pixels, table, out);
    return;
  }
#endif
  (void)way;
  LookUpColoursPlain(indices, pixels, table, out);
}

void LookUpColourRow(const uint8_t* indices, int pixels, const ColourTable& table, uint8_t* out) {
  static const RowPacking way = WidestPacking();
  LookUpColourRow(way, indices, pixels, table, out);
}

int ZoomRotateCached(int id, int rotation, int xOffset, int yOffset, int width, int height) {
  Image* image = getImageInfo(id);
  if (!image) {
    RASTER_LOG(kSrc, 0, "ZoomRotateImage failure\n");
    return -1;
  }
  ImageDecoderInfo* info = getDecoderInfo(image->format);
  if (!info) return -1;
  if (!info->gfxShowRow) {
    RASTER_LOG(kSrc, 0, "Invalid parameter (NULL gfxShowRowFunc)!\n");
    return -1;
  }
  if (!image->pImageCache) {
    RASTER_LOG(kSrc, 0, "Invalid parameter (NULL image->pImageCache)!\n");
    return -1;
  }
  const int d = 1 - image->scale;
  const int w = image->width / d, h = image->height / d;
  // A picture without rows or columns (a top-down BMP's height is negative) shows nothing; its
  // size must not reach the region arithmetic below (a height of -2^31 would overflow it).
  if (w <= 0 || h <= 0) return 0;
  int turned_width, turned_height;
  get_rotated_dimension(w, h, &turned_width, &turned_height, rotation);
  // The region shown, kept inside the turned picture.
  if (xOffset < 0) xOffset = 0;
  if (yOffset < 0) yOffset = 0;
  int region_width = width < turned_width ? width : turned_width;
  int region_height = height < turned_height ? height : turned_height;
  if (region_width > turned_width - xOffset) region_width = turned_width - xOffset;
  if (region_height > turned_height - yOffset) region_height = turned_height - yOffset;
  if (region_width <= 0 || region_height <= 0) return 0;

  uint8_t* turned = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(turned_width), 3));
  uint32_t* output = static_cast<uint32_t*>(std::malloc(ImageOutputRowBytes(image->dispAttr, image->dispWidth)));
  if (!turned || !output) {
    RASTER_LOG(kSrc, 0, "Error! failed to allocate the memory!\n");
    std::free(turned);
    std::free(output);
    return -1;
  }
  const int saved_alpha = image->hasAlpha;
  image->hasAlpha = 0;  // cached rows carry no alpha
  int row_count = 0;
  for (int r = yOffset; r < yOffset + region_height; r++) {
    get_rotated_row_buffer(image->pImageCache, w, h, r, rotation, turned);
    corv_show_scanline(r, xOffset, yOffset, region_width, region_height, image, &row_count, output, turned,
                       info->gfxShowRow);
  }
  image->hasAlpha = saved_alpha;
  std::free(turned);
  std::free(output);
  return 0;
}

}  // namespace raster
