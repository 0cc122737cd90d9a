#include "platform/crc.h"

#include <array>
#include <cstring>

namespace plat {

namespace {

// Eight tables for eight bytes a step: table k holds the CRC of a byte followed by k zero bytes.
using Mpeg2Tables = std::array<std::array<uint32_t, 256>, 8>;

Mpeg2Tables MakeMpeg2Tables() {
  Mpeg2Tables t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i << 24;
    for (int k = 0; k < 8; k++) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
    t[0][i] = c;
  }
  for (size_t k = 1; k < 8; k++) {
    for (uint32_t i = 0; i < 256; i++) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  }
  return t;
}

std::array<uint32_t, 256> MakeReflectedTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    t[i] = c;
  }
  return t;
}

std::array<uint16_t, 256> MakeCcittTable() {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int k = 0; k < 8; k++) c = static_cast<uint16_t>((c & 0x8000u) ? (c << 1) ^ 0x1021u : (c << 1));
    t[i] = c;
  }
  return t;
}

const Mpeg2Tables kMpeg2 = MakeMpeg2Tables();
const std::array<uint32_t, 256> kReflected = MakeReflectedTable();
const std::array<uint16_t, 256> kCcitt = MakeCcittTable();

std::array<uint16_t, 256> MakeArcTable() {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint16_t c = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; k++) c = static_cast<uint16_t>((c & 1u) ? (c >> 1) ^ 0xA001u : (c >> 1));
    t[i] = c;
  }
  return t;
}

const std::array<uint16_t, 256> kArc = MakeArcTable();

// The table walk: eight bytes a step, then the tail byte by byte.
uint32_t Mpeg2Tables8(const uint8_t* p, size_t size, uint32_t crc) {
  const auto& t = kMpeg2;
  for (; size >= 8; size -= 8, p += 8) {
    const uint32_t a = crc ^ ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
    crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFFu] ^ t[5][(a >> 8) & 0xFFu] ^ t[4][a & 0xFFu] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (size_t i = 0; i < size; i++) crc = (crc << 8) ^ t[0][((crc >> 24) ^ p[i]) & 0xFFu];
  return crc;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TV_CRC_FOLDING 1

// Folding with carry-less multiplication (PCLMULQDQ). The CRC without its initial value is the
// message polynomial M(x) times x^32 modulo P. Four 128-bit accumulators take 64 bytes a step: an
// accumulator A moved on by D bits is A_hi * (x^(D+64) mod P) + A_lo * (x^D mod P), a polynomial of
// fewer than 128 bits congruent to A * x^D, to which the next block is added. At the end the four
// fold into one, R; R times x^32 mod P is the CRC of R's 16 bytes from 0 (a Barrett reduction
// below), which the table walk takes on with the bytes left. The initial value is added to the first
// four bytes.

// x^n mod P, the 32-bit remainder.
uint64_t XPowModP(unsigned n) {
  uint32_t r = 1;
  for (unsigned i = 0; i < n; i++) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
  return r;
}

// floor(x^64 / P), 33 bits: the Barrett reduction's quotient estimate.
uint64_t BarrettMu() {
  unsigned __int128 r = static_cast<unsigned __int128>(1) << 64;
  uint64_t q = 0;
  for (int i = 64; i >= 32; i--) {
    if (!((r >> i) & 1)) continue;
    q |= uint64_t{1} << (i - 32);
    r ^= static_cast<unsigned __int128>(0x104C11DB7u) << (i - 32);
  }
  return q;
}

struct FoldConstants {
  uint64_t by4_hi = XPowModP(512 + 64), by4_lo = XPowModP(512);
  uint64_t by1_hi = XPowModP(128 + 64), by1_lo = XPowModP(128);
  uint64_t x96 = XPowModP(96), x64 = XPowModP(64);
  uint64_t mu = BarrettMu();
};
const FoldConstants kFold;

bool HasClmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}
const bool kHasClmul = HasClmul();

// The wide fold: four 512-bit accumulators (each four 128-bit lanes side by side) take 256 bytes a
// step with the 512-bit carry-less multiply. The lanes are moved on by 2048 bits a step, then the
// four accumulators fold into one, moved on by 1536, 1024 and 512 bits side by side (the end waits
// for one multiply, not three in a row), further 64-byte blocks by 512 bits, and its four lanes into
// one 128-bit value: lane i (bytes 16i to 16i+15) moved on by 384 - 128i bits, the last lane added
// as it is. The 128-bit path above takes it on from there.
//
// The constants of a 512-bit multiply lie in memory as it loads them, made once: built in registers
// (or stored by quarters and loaded whole) they cost a section more than some of its multiplies.
struct alignas(64) LaneConstants {
  uint64_t v[8];
};

// A move on by `bits` in each of the four lanes.
LaneConstants EachLane(unsigned bits) {
  LaneConstants c{};
  for (int e = 0; e < 8; e += 2) {
    c.v[e] = XPowModP(bits);
    c.v[e + 1] = XPowModP(bits + 64);
  }
  return c;
}

struct WideFoldConstants {
  LaneConstants by16 = EachLane(2048), by12 = EachLane(1536), by8 = EachLane(1024), by4 = EachLane(512);
  // Lanes 0 to 2 moved on to the place of lane 3 (lane 3's constants are not used).
  LaneConstants lanes = {{XPowModP(384), XPowModP(384 + 64), XPowModP(256), XPowModP(256 + 64), XPowModP(128),
                          XPowModP(128 + 64), 0, 0}};
};
const WideFoldConstants kWideFold;

bool HasWideClmul() {
  __builtin_cpu_init();
  return kHasClmul && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("vpclmulqdq");
}
const bool kHasWideClmul = HasWideClmul();

}  // namespace
}  // namespace plat

#include <immintrin.h>

namespace plat {
namespace {

__attribute__((target("pclmul,ssse3"))) inline __m128i Reversed(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

__attribute__((target("pclmul,ssse3"))) inline __m128i Load(const uint8_t* p) {
  return Reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The bytes at p + at, stored unchanged to d + at as well when copying (then d is not null), each
// 16-byte lane reversed for the fold.
template <bool kCopy>
__attribute__((target("pclmul,ssse3"))) inline __m128i Take(const uint8_t* p, uint8_t* d, size_t at) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
  if (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), v);
  return Reversed(v);
}

__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i a, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00)), next);
}

// R times x^32 mod P, in vector registers (a move to the general registers and back costs more
// than a multiply here). R = H x^64 + L: T = H (x^96 mod P) + L x^32 is congruent and has fewer than
// 96 bits; T = T2 x^64 + T1 with T2 of 32 bits gives W = T2 (x^64 mod P) + T1 of 64 bits. Barrett:
// the quotient W / P is floor(floor(W / x^32) * mu / x^32), exact over GF(2) for W of degree below
// 64, and the remainder the low 32 bits of W minus the quotient times P.
__attribute__((target("pclmul,ssse3"))) inline uint32_t Mpeg2Reduce(__m128i r) {
  const __m128i fold = _mm_set_epi64x(static_cast<long long>(kFold.x64), static_cast<long long>(kFold.x96));
  const __m128i barrett = _mm_set_epi64x(0x104C11DB7LL, static_cast<long long>(kFold.mu));
  const __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(r, fold, 0x01), _mm_slli_si128(_mm_move_epi64(r), 4));
  const __m128i w = _mm_xor_si128(_mm_clmulepi64_si128(t, fold, 0x11), _mm_move_epi64(t));
  const __m128i q = _mm_srli_epi64(_mm_clmulepi64_si128(_mm_srli_epi64(w, 32), barrett, 0x00), 32);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_xor_si128(w, _mm_clmulepi64_si128(q, barrett, 0x10))));
}

// Byte moves for _mm_shuffle_epi8: 16 bytes from `kByteMoves + 16 - n` move a register's bytes up
// by n places, from `kByteMoves + 32 - n` its top n bytes down to the bottom; the others become 0.
alignas(16) const uint8_t kByteMoves[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// The 16-byte blocks left and the tail, after the blocks before them (at least 16 bytes, which
// end at p) folded into `r`. A tail of n bytes T makes the message R x^(8n) + T = A x^128 + B,
// with A the top n bytes of R moved to the bottom and B the rest of R moved up n bytes, T in the
// bytes that frees: a block of 16 folded like the others, in place of n steps of the table walk.
// T is read as the last 16 bytes of the message, the bytes before it masked off.
__attribute__((target("pclmul,ssse3"))) uint32_t Mpeg2FoldingEnd(__m128i r, const uint8_t* p, size_t size) {
  const __m128i by1 = _mm_set_epi64x(static_cast<long long>(kFold.by1_hi), static_cast<long long>(kFold.by1_lo));
  for (; size >= 16; size -= 16, p += 16) r = Fold(r, by1, Load(p));
  if (size == 0) return Mpeg2Reduce(r);
  const int n = static_cast<int>(size);
  const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kByteMoves + 16 - n));
  const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kByteMoves + 32 - n));
  const __m128i tail_bytes = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)),
                                            _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  const __m128i tail = _mm_and_si128(Load(p + size - 16), tail_bytes);
  return Mpeg2Reduce(Fold(_mm_shuffle_epi8(r, down), by1, _mm_xor_si128(_mm_shuffle_epi8(r, up), tail)));
}

// The end after `at` bytes were folded into `r`: when copying, the rest is copied first; its CRC is
// taken from the source, in the cache as well, which a load across the copy's last stores would
// have to wait for.
template <bool kCopy>
__attribute__((target("pclmul,ssse3"))) uint32_t Mpeg2FoldingRest(__m128i r, const uint8_t* p, uint8_t* d, size_t at,
                                                                   size_t size) {
  if (kCopy && size > at) std::memcpy(d + at, p + at, size - at);
  return Mpeg2FoldingEnd(r, p + at, size - at);
}

// At least 64 bytes.
template <bool kCopy>
__attribute__((target("pclmul,ssse3"))) uint32_t Mpeg2Folding(const uint8_t* p, uint8_t* d, size_t size,
                                                              uint32_t crc) {
  const __m128i by4 = _mm_set_epi64x(static_cast<long long>(kFold.by4_hi), static_cast<long long>(kFold.by4_lo));
  const __m128i by1 = _mm_set_epi64x(static_cast<long long>(kFold.by1_hi), static_cast<long long>(kFold.by1_lo));
  __m128i a0 = _mm_xor_si128(Take<kCopy>(p, d, 0), _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
  __m128i a1 = Take<kCopy>(p, d, 16), a2 = Take<kCopy>(p, d, 32), a3 = Take<kCopy>(p, d, 48);
  size_t at = 64;
  for (; size - at >= 64; at += 64) {
    a0 = Fold(a0, by4, Take<kCopy>(p, d, at));
    a1 = Fold(a1, by4, Take<kCopy>(p, d, at + 16));
    a2 = Fold(a2, by4, Take<kCopy>(p, d, at + 32));
    a3 = Fold(a3, by4, Take<kCopy>(p, d, at + 48));
  }
  return Mpeg2FoldingRest<kCopy>(Fold(Fold(Fold(a0, by1, a1), by1, a2), by1, a3), p, d, at, size);
}

#define TV_CRC_WIDE_TARGET "pclmul,ssse3,avx512f,avx512bw,vpclmulqdq"

// The wide form of Take: 64 bytes, four lanes each reversed.
template <bool kCopy>
__attribute__((target(TV_CRC_WIDE_TARGET))) inline __m512i WideTake(const uint8_t* p, uint8_t* d, size_t at) {
  // Each lane's bytes 15 to 0.
  const __m512i reverse = _mm512_set4_epi32(0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F);
  const __m512i v = _mm512_loadu_si512(p + at);
  if (kCopy) _mm512_storeu_si512(d + at, v);
  return _mm512_shuffle_epi8(v, reverse);
}

__attribute__((target(TV_CRC_WIDE_TARGET))) inline __m512i WideFold(__m512i a, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(a, k, 0x11), _mm512_clmulepi64_epi128(a, k, 0x00), next,
                                   0x96);
}

// The end of a wide fold after `at` bytes were folded into `r`: further 64-byte blocks moved on by
// 512 bits, then r's four lanes into one 128-bit value (lane i, bytes 16i to 16i+15, moved on by
// 384 - 128i bits, the last lane added as it is), which the 128-bit path takes on.
template <bool kCopy>
__attribute__((target(TV_CRC_WIDE_TARGET))) uint32_t Mpeg2WideFoldingRest(__m512i r, const uint8_t* p, uint8_t* d,
                                                                          size_t at, size_t size) {
  const __m512i by4 = _mm512_load_si512(kWideFold.by4.v);
  for (; size - at >= 64; at += 64) r = WideFold(r, by4, WideTake<kCopy>(p, d, at));
  const __m512i lanes = _mm512_load_si512(kWideFold.lanes.v);
  const __m512i moved = _mm512_xor_si512(_mm512_clmulepi64_epi128(r, lanes, 0x11), _mm512_clmulepi64_epi128(r, lanes, 0x00));
  // (The zero-masked extract: the plain one reads an undefined source that the compiler warns of.)
  const __m128i one = _mm_xor_si128(
      _mm_xor_si128(_mm512_maskz_extracti32x4_epi32(0xF, moved, 0), _mm512_maskz_extracti32x4_epi32(0xF, moved, 1)),
      _mm_xor_si128(_mm512_maskz_extracti32x4_epi32(0xF, moved, 2), _mm512_maskz_extracti32x4_epi32(0xF, r, 3)));
  return Mpeg2FoldingRest<kCopy>(one, p, d, at, size);
}

// At least 256 bytes.
template <bool kCopy>
__attribute__((target(TV_CRC_WIDE_TARGET))) uint32_t Mpeg2WideFolding(const uint8_t* p, uint8_t* d, size_t size,
                                                                      uint32_t crc) {
  const __m512i by16 = _mm512_load_si512(kWideFold.by16.v);
  // The initial value goes on the first four bytes: the top of lane 0.
  __m512i a0 = _mm512_xor_si512(WideTake<kCopy>(p, d, 0), _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                           static_cast<int>(crc), 0, 0, 0));
  __m512i a1 = WideTake<kCopy>(p, d, 64), a2 = WideTake<kCopy>(p, d, 128), a3 = WideTake<kCopy>(p, d, 192);
  size_t at = 256;
  for (; size - at >= 256; at += 256) {
    a0 = WideFold(a0, by16, WideTake<kCopy>(p, d, at));
    a1 = WideFold(a1, by16, WideTake<kCopy>(p, d, at + 64));
    a2 = WideFold(a2, by16, WideTake<kCopy>(p, d, at + 128));
    a3 = WideFold(a3, by16, WideTake<kCopy>(p, d, at + 192));
  }
  const __m512i r = WideFold(a0, _mm512_load_si512(kWideFold.by12.v),
                             WideFold(a1, _mm512_load_si512(kWideFold.by8.v),
                                      WideFold(a2, _mm512_load_si512(kWideFold.by4.v), a3)));
  return Mpeg2WideFoldingRest<kCopy>(r, p, d, at, size);
}

#endif

}  // namespace

bool Crc32Mpeg2PathAvailable(Crc32Mpeg2Path path) {
#ifdef TV_CRC_FOLDING
  if (path == Crc32Mpeg2Path::kFold512) return kHasWideClmul;
  if (path == Crc32Mpeg2Path::kFold128) return kHasClmul;
#endif
  return path == Crc32Mpeg2Path::kTable;
}

namespace {

// The CRC by `path`, copying when `d` is not null. (The exported functions below call this, not
// each other: in the shared library a call between exported functions stays a call.)
inline uint32_t Mpeg2By(Crc32Mpeg2Path path, const uint8_t* p, uint8_t* d, size_t size, uint32_t crc) {
#ifdef TV_CRC_FOLDING
  if (path == Crc32Mpeg2Path::kFold512 && size >= 256 && kHasWideClmul)
    return d ? Mpeg2WideFolding<true>(p, d, size, crc) : Mpeg2WideFolding<false>(p, nullptr, size, crc);
  if (path != Crc32Mpeg2Path::kTable && size >= 64 && kHasClmul)
    return d ? Mpeg2Folding<true>(p, d, size, crc) : Mpeg2Folding<false>(p, nullptr, size, crc);
#endif
  (void)path;
  if (!d) return Mpeg2Tables8(p, size, crc);
  if (size == 0) return crc;
  std::memcpy(d, p, size);
  return Mpeg2Tables8(d, size, crc);
}

}  // namespace

uint32_t Crc32Mpeg2By(Crc32Mpeg2Path path, const void* data, size_t size, uint32_t crc) {
  return Mpeg2By(path, static_cast<const uint8_t*>(data), nullptr, size, crc);
}

uint32_t Crc32Mpeg2CopyBy(Crc32Mpeg2Path path, void* destination, const void* source, size_t size, uint32_t crc) {
  return Mpeg2By(path, static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), size, crc);
}

// Every section of every stream passes here.
uint32_t Crc32Mpeg2(const void* data, size_t size, uint32_t crc) {
  return Mpeg2By(Crc32Mpeg2Path::kFold512, static_cast<const uint8_t*>(data), nullptr, size, crc);
}

uint32_t Crc32Mpeg2Copy(void* destination, const void* source, size_t size, uint32_t crc) {
  return Mpeg2By(Crc32Mpeg2Path::kFold512, static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination),
                 size, crc);
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  if (!data) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
  for (size_t i = 0; i < size; i++) crc = (crc >> 8) ^ kReflected[(crc ^ p[i]) & 0xFFu];
  return ~crc;
}

uint16_t Crc16Ccitt(const void* data, size_t size, uint16_t crc) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) crc = static_cast<uint16_t>((crc << 8) ^ kCcitt[((crc >> 8) ^ p[i]) & 0xFFu]);
  return crc;
}

uint16_t Crc16Arc(const void* data, size_t size, uint16_t crc) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) crc = static_cast<uint16_t>((crc >> 8) ^ kArc[(crc ^ p[i]) & 0xFFu]);
  return crc;
}

}  // namespace plat
