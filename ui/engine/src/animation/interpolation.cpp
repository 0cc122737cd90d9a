// Interpolations: linear, easing, interval and colour values between two key frames.
#include <new>

#include "pelo/timeline.h"

namespace peloxx {
namespace {
constexpr char kPeloSource[] = "src/animation/interpolation";

// 32-bit two's-complement arithmetic, as the set computes: sums and products wrap.
int Wrap(long long v) { return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(v))); }
int Add(int a, int b) { return Wrap(static_cast<long long>(a) + b); }
int Sub(int a, int b) { return Wrap(static_cast<long long>(a) - b); }
int Mul(int a, int b) { return Wrap(static_cast<long long>(a) * b); }
// Truncating division; the one quotient that does not fit wraps as well.
int Div(int a, int b) { return b == -1 ? Wrap(-static_cast<long long>(a)) : a / b; }

// Where a time stands between two keys. True with *result when the time is at or outside a key
// (or the keys coincide); otherwise *elapsed and *span (> 0) measure it from the starting key.
bool Ends(int ta, int va, int tb, int vb, int t, int* result, int* elapsed, int* span) {
  if (ta < tb) {
    if (t <= ta) return *result = va, true;
    if (t >= tb) return *result = vb, true;
    *elapsed = Sub(t, ta);
    *span = Sub(tb, ta);
    return false;
  }
  if (tb < ta) {
    if (t >= ta) return *result = va, true;
    if (t <= tb) return *result = vb, true;
    *elapsed = Sub(ta, t);
    *span = Sub(ta, tb);
    return false;
  }
  *result = va;
  return true;
}

int LinearValue(int ta, int va, int tb, int vb, int t) {
  int result, e, s;
  if (Ends(ta, va, tb, vb, t, &result, &e, &s)) return result;
  // The whole sum is divided: va x span + (vb - va) x elapsed, over span.
  return Div(Add(Mul(va, s), Mul(Sub(vb, va), e)), s);
}

}  // namespace

int LinearInterpolation::Interpolate(int ta, int va, int tb, int vb, int t) { return LinearValue(ta, va, tb, vb, t); }

int InternalIntervalInterpolation::Interpolate(int ta, int va, int tb, int vb, int t) {
  return LinearValue(ta, va, tb, vb, t);
}

EasingInterpolation::EasingInterpolation(unsigned char p1, unsigned char p2, unsigned char p3, unsigned char p4)
    : p1_(p1), p2_(p2), p3_(p3), p4_(p4) {
  const int n = kSegments;
  for (int i = 0; i <= n; i++) {
    const int a = 3 * i * (n - i) * (n - i), b = 3 * i * i * (n - i), c = 128 * i * i * i;
    x_[i] = (a * p1_ + b * p3_ + c) / (n * n * n);
    y_[i] = (a * p2_ + b * p4_ + c) / (n * n * n);
  }
}

int EasingInterpolation::Interpolate(int ta, int va, int tb, int vb, int t) {
  int p;
  if (ta < tb) {
    if (t <= ta) return va;
    if (t >= tb) return vb;
    p = Div(Mul(Sub(t, ta), 128), Sub(tb, ta));
  } else if (tb < ta) {
    if (t >= ta) return va;
    if (t <= tb) return vb;
    p = Div(Mul(Sub(ta, t), 128), Sub(ta, tb));
  } else {
    p = 0;
  }
  int f = 0;
  for (int i = 1; i <= kSegments; i++) {
    if (p < x_[i]) {
      // x[i - 1] <= p < x[i]: the divisor is at least 1.
      f = y_[i - 1] + Div(Mul(y_[i] - y_[i - 1], p - x_[i - 1]), x_[i] - x_[i - 1]);
      break;
    }
  }
  if (p == 128) return vb;
  return Add(va, Mul(Sub(vb, va), f) >> 7);
}

int ColorInterpolation::Interpolate(int ta, int va, int tb, int vb, int t) {
  int result, e, s;
  if (Ends(ta, va, tb, vb, t, &result, &e, &s)) return result;
  int out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int ca = (va >> shift) & 0xFF, cb = (vb >> shift) & 0xFF;
    out += (ca + Div(Mul(cb - ca, e), s)) << shift;
  }
  return out;
}

IInterpolation* peloCreateLinearInterpolation() {
  IInterpolation* i = new (std::nothrow) LinearInterpolation();
  if (!i) PELO_REPORT(EOutOfMemory());
  return i;
}

IInterpolation* peloCreateEasingInterpolation(unsigned char p1, unsigned char p2, unsigned char p3, unsigned char p4) {
  IInterpolation* i = new (std::nothrow) EasingInterpolation(p1, p2, p3, p4);
  if (!i) PELO_REPORT(EOutOfMemory());
  return i;
}

IInterpolation* peloCreateInternalIntervalInterpolation() {
  IInterpolation* i = new (std::nothrow) InternalIntervalInterpolation();
  if (!i) PELO_REPORT(EOutOfMemory());
  return i;
}

IInterpolation* peloCreateColorInterpolation() {
  IInterpolation* i = new (std::nothrow) ColorInterpolation();
  if (!i) PELO_REPORT(EOutOfMemory());
  return i;
}

}  // namespace peloxx
