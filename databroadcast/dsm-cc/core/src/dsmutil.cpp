// Byte and string helpers, the descriptor-loop check, the message-body allocator and the arithmetic
// on 33-bit STC and NPT values (90 kHz ticks).
#include <cstring>

#include "dsm_internal.h"

namespace {
// Provides length-guarded memory and string helpers, a bounds check for descriptor loops, and time
// arithmetic. Times are held as a high and a low 32-bit word; the functions join them into one
// 64-bit number, compute, and split the result again. The clock restarts at 2^33, so NPT
// conversion and the STC check treat times as points on a circle and use windows around a
// reference to decide what lies before or after it.
const char kDsmSource[] = "dsm-cc/core/dsmutil";
constexpr uint64_t kWrap = uint64_t(1) << 33;

inline uint64_t V(const Data33* a) { return (uint64_t(a->high) << 32) | a->low; }
// Does not reduce the value to 33 bits; callers that need the wrap must apply it first.
inline Data33 D(uint64_t v) { return Data33{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)}; }
}  // namespace

const Data33 DS_STCzero = {0, 0};
const Data33 DS_STCmax = {1, 0xFFFFFFFFu};
const Data33 DS_STCmaxPlus1 = {2, 0};
// 3888000000 ticks at 90 kHz are 43200 seconds, so each window spans 12 hours.
const Data33 DS_Wpost = {0, 3888000000u};
const Data33 DS_Wpre = {0, 3888000000u};
Data33 gDsmccSTC = {0, 0};

int32_t DsmUtil_strlen(const char* s) { return static_cast<int32_t>(std::strlen(s)); }
char* DsmUtil_strcpy(char* dst, const char* src) { return std::strcpy(dst, src); }
void* DsmUtil_memcpy(void* dst, const void* src, int32_t n) {
  // The test keeps a negative length from turning into a huge size_t; zero or less copies nothing.
  if (n >= 1) std::memcpy(dst, src, static_cast<size_t>(n));
  return dst;
}
void* DsmUtil_memset(void* dst, int byte, int32_t n) {
  if (n >= 1) std::memset(dst, byte, static_cast<size_t>(n));
  return dst;
}
void* DsmUtil_memmove(void* dst, const void* src, int32_t n) {
  if (n >= 1) std::memmove(dst, src, static_cast<size_t>(n));
  return dst;
}
int DsmUtil_tolower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// A prefix match: a may be longer than b and still give 0. Any mismatch gives -1, so the result
// cannot be used for sorting.
int DsmUtil_StrCmpNocase0(const char* a, int32_t aLength, const char* b, int32_t bLength) {
  if (aLength < bLength) return -1;
  for (int32_t i = 0; i < bLength; i++)
    if (DsmUtil_tolower(static_cast<unsigned char>(a[i])) != DsmUtil_tolower(static_cast<unsigned char>(b[i])))
      return -1;
  return 0;
}

int DsmUtil_StrCmpNocase(const char* a, int32_t aLength, const char* b) {
  return DsmUtil_StrCmpNocase0(a, aLength, b, DsmUtil_strlen(b));
}

int DsmUtil_strncmp(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    // Bytes compare as signed on every platform, so 0x80 sorts before 0x7F.
    const signed char x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (!x) break;
  }
  return 0;
}

// Unlike the C function it adds no zero padding. With n = 4, "abc" is copied with its terminator,
// but "abcd" fills all four bytes and gets none.
char* DsmUtil_strncpy(char* dst, const char* src, int32_t n) {
  const int32_t len = DsmUtil_strlen(src);
  if (len < n) std::memcpy(dst, src, static_cast<size_t>(len) + 1);
  else if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
  return dst;
}

// The unsigned cast makes negative ids large, so one comparison rejects both ends of the range.
int DsmUtil_Check_ModuleID(int32_t id) { return static_cast<uint32_t>(id) < 0x10000u ? 1 : 0; }

// Each descriptor is a tag byte, a length byte and a body. In a 5-byte loop a first length of 3
// fits exactly and 4 is rejected; an empty loop passes.
int DsmUtil_DescCheck(const uint8_t* loop, int32_t length) {
  int32_t at = 0;
  while (at < length) {
    if (length - at < 2) {
      DSM_ERR();
      return -1;
    }
    const int32_t l = loop[at + 1];
    if (l > length - at - 2) {
      DSM_ERR();
      return -1;
    }
    at += 2 + l;
  }
  return 0;
}

void* DsmUtil_malloc(int32_t size) { return DsmccPeer_MemAlloc(size); }
void DsmUtil_free(void* p) { DsmccPeer_MemFree(p); }

int DsmUtil_Data33BigEq(const Data33* a, const Data33* b) { return V(a) >= V(b) ? 1 : 0; }
// Strictly less: equal values give 0.
int DsmUtil_Data33SmallEq(const Data33* a, const Data33* b) { return V(a) < V(b) ? 1 : 0; }

// A difference below zero is stored as 0 and reported by returning 0.
int DsmUtil_Data33Minus(Data33* out, const Data33* a, const Data33* b) {
  if (V(a) < V(b)) {
    *out = DS_STCzero;
    return 0;
  }
  *out = D(V(a) - V(b));
  return 1;
}

// The sum is not wrapped: DS_STCmax plus 1 gives {2, 0}.
void DsmUtil_Data33Plus(Data33* out, const Data33* a, const Data33* b) { *out = D(V(a) + V(b)); }
void DsmUtil_Data33Copy(Data33* out, const Data33* a) { *out = *a; }

void DsmUtil_Data33Mod(Data33* out, const Data33* a, const Data33* m) {
  *out = V(m) == 0 ? *a : D(V(a) % V(m));
}

void DsmUtil_Data33Div90(Data33* out, const Data33* a) {
  // Halving first brings a 33-bit value into 32 bits, and dividing by 45 completes the division by
  // 90, giving milliseconds: 90000 becomes 45000, then 1000.
  const uint32_t half = static_cast<uint32_t>((V(a) >> 1) & 0xFFFFFFFFu);
  *out = Data33{0, half / 45};
}

namespace {

// NPT = STC + (NPT_ref - STC_ref), all modulo 2^33 (a value one tick past 2^33 - 1 is 0 again).
Data33 NptOffset(const Data33* stc, const Data33* stcRef, const Data33* nptRef) {
  // Adding 2^33 before subtracting keeps the unsigned difference from underflowing. With
  // references NPT 100 and STC 300, an STC of 500 gives NPT 300.
  const uint64_t delta = (V(nptRef) % kWrap + kWrap - V(stcRef) % kWrap) % kWrap;
  return D((V(stc) % kWrap + delta) % kWrap);
}

}  // namespace

// Scale 1/1 means running and 0/1 paused; any other scale yields zero. The output is cleared
// before the inputs are read, so it must not be one of them.
int DsmUtil_Data33NPT(const Data33* stc, const Data33* stcRef, Data33* out, const Data33* nptRef,
                      int32_t scaleNumerator, uint32_t scaleDenominator) {
  const bool running = scaleNumerator == 1 && scaleDenominator == 1;
  const bool paused = scaleNumerator == 0 && scaleDenominator == 1;
  *out = DS_STCzero;
  if (!running && !paused) return 0;
  const uint64_t s = V(stc), r = V(stcRef), n = V(nptRef);
  const int32_t network = gDsmccTransmissionLine.fOriginalNetworkID;
  // For these networks the STC values are compared directly, without a window or wrap. Running,
  // with reference STC 1000 and NPT 50, an STC of 1900 gives 950.
  if (network == 4 || network == 7) {
    if (s >= r) *out = running ? D((n + (s - r)) % kWrap) : *nptRef;
    else if (running) *out = *nptRef;
    else *out = D(n >= r - s ? n - (r - s) : 0);
    return 0;
  }
  const uint64_t post = V(&DS_Wpost), pre = V(&DS_Wpre);
  // The two 12-hour windows cover less than the full cycle of about 26.5 hours, so a reference
  // outside both leaves direction 0 and the output zero.
  int direction = 0;  // 1 forward: the STC has reached the reference; -1 backward
  if (s < r) {
    // Covers an STC that has wrapped since the reference: STC 10 and reference 2^33 - 90 are 100
    // ticks apart, hence forward.
    if (s + kWrap - r < post) direction = 1;
    else if (r - s < pre) direction = -1;
  } else {
    if (s - r < post) direction = 1;
    else if (r + kWrap - s < pre) direction = -1;
  }
  if (direction == 1) *out = running ? NptOffset(stc, stcRef, nptRef) : *nptRef;
  else if (direction == -1) *out = running ? *nptRef : NptOffset(stc, stcRef, nptRef);
  return 0;
}

int DsmUtil_CheckSTCValid(const Data33* stc) {
  const uint64_t x = V(stc), s = V(&gDsmccSTC), post = V(&DS_Wpost), pre = V(&DS_Wpre);
  const uint64_t max = V(&DS_STCmax), maxPlus1 = V(&DS_STCmaxPlus1);
  // The lower edge of the window does not pass below zero here; only the upper edge may run over
  // 2^33, and the part beyond it continues from 0.
  if (s >= post) {
    const uint64_t lo = s - post, hi = s + pre;
    if (hi < max) return lo <= x && x < hi ? 1 : 0;
    return (lo <= x && x < max) || (hi >= maxPlus1 && x < hi - maxPlus1) ? 1 : 0;
  }
  // The lower edge falls below zero and wraps to the top: for a current STC of 888000000 it lies
  // at 2^33 - 3000000000 = 5589934592.
  return x < s + pre || (maxPlus1 - (post - s) <= x && x < max) ? 1 : 0;
}

void DsmUtil_Data33Print(const Data33* a) {
  DSM_TRACE("     %u:%u (0x%08x:0x%08x)\n", a->high, a->low, a->high, a->low);
}
