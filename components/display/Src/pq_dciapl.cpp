// DCI/APL dynamic adjustment (pq_dciapl.h).
//
// A key-point segment of zero width (a base point that falls on a segment whose two ends share
// their x) takes the segment's start value instead of a division by zero.
#include "pq_dciapl.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_log.h"
#include "platform/bytes.h"
#include "pq_algorithms.h"
#include "pq_curve.h"

// Holds 2 while the adjustment is on and 0 while it is off. The register bit follows bits 0-1, but
// the curve code tests bit 1 alone.
uint16_t s_ucOption;
// Picks the filter's target in DCIAPLUpdateCurve: non-zero takes the smoothed curve, zero the
// piecewise linear one.
uint8_t ucCurveEnable = 1;
// Five key points as x, y pairs in 10-bit codes: origin, dark point, pivot, bright point and the
// end at 960. DCIAPLUpdateCurve fills them and DCIAPLShapeCurve reads them.
uint16_t Point[10];
DCIAPLAdjust s_Adjust;

namespace {

// Positional initialiser, so its values must keep the order of the fields in DCIAPLAdjust; a field
// inserted there shifts the later values here.
const DCIAPLAdjust Default_TAdust = {
    0,   40,  40,  54, 50, 55, 48, 90, 50, 10, 64,  230, 40, 40, 157, 0, 125, 204, 10, 240, 0,
    0,   0,   500, 10, 50, 5,  0,  0,  0,  0,  {}, 0,   0,  0,  0,   0, 0,   0,   0,  0,   0,   nullptr,
};

// Per mille of the old curve kept per cycle after an APL change. The row is ucSpeedRow, the
// columns stand for changes of 8 and more, 5 to 7, 3 to 4, and below 3; a smaller number follows
// the target faster.
const uint16_t wSWIIRSpeedTable[3][4] = {{50, 100, 150, 200}, {100, 150, 250, 300}, {150, 300, 250, 300}};
// Weights in 1/1024 of the four segments' mean slopes (columns) in the slope at the start of a
// segment (row); gwMagicR does the same for its end. Rows need not sum to 1024, since each segment
// is rescaled to its own rise afterwards.
const uint16_t gwMagicL[4][4] = {{204, 204, 204, 204}, {553, 409, 51, 0}, {102, 102, 512, 307}, {0, 102, 512, 409}};
const uint16_t gwMagicR[4][4] = {{512, 409, 102, 0}, {51, 512, 461, 0}, {102, 102, 307, 307}, {153, 153, 204, 204}};
// Joint weights in 1/1024: here column 0 is the previous segment's last slope and column 1 the
// segment's own first. In gwSmoothFactorR column 0 is the own last slope and column 1 the next
// segment's first.
const uint16_t gwSmoothFactorL[4][2] = {{409, 615}, {409, 615}, {409, 615}, {307, 717}};
const uint16_t gwSmoothFactorR[4][2] = {{615, 409}, {615, 409}, {615, 409}, {615, 409}};

// wBaseCurve is the identity and also gives the x position of each point. wCurCurve is the
// filter's memory, carried from cycle to cycle.
uint16_t wBaseCurve[16], wLinearCurve[16], wSmoothCurve[16], wCurCurve[16];

struct Snapshot {
  uint8_t apl, c60, c61, c62, gate;
} s_snap;

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TDCIAPL");
  return s_log;
}

// Runs the reset during static initialisation. It has to stay below Default_TAdust, because
// objects of one source file are initialised in order of definition.
struct LoadDefaults {
  LoadDefaults() { kdDCIAPLReset(); }
} s_load;

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// Rounds half up, for values that are not negative: a length of 40 at 40 degrees gives 33.56,
// stored as 34.
uint8_t Nearest(double x) { return uint8_t(unsigned(x + 0.5)); }
double Tan(uint32_t degrees) { return tan(degrees * 3.14159265 / 180.0); }

// Passes on the gate register as last read by DCIAPLReadRegisters, or zero if no cycle has run
// since the reset.
void DCIAPLWriteCurve(const uint16_t* values) { PQWriteLumaCurve(values, s_snap.gate); }

// The register holds the position divided by 4. The last edge is fixed at 255, since 1024 / 4 =
// 256 would wrap to 0 in a byte.
void DCIAPLWriteBinEdge(uint32_t i, uint16_t position) {
  kdSetVyroLogicalPage(19);
  kdWriteIndexPort(uint8_t(i), i == 15 ? 255 : uint8_t(position / 4));
}

// Ten-bit points start at an even bit offset, so each one spans exactly two registers. Point 1
// starts at bit 10: shift 2, mask 0xFC in register 17 and 0x03 in register 18. The masks leave the
// neighbouring points' bits alone, and the clamp keeps 1024 from spilling into the next point.
void DCIAPLWriteCurvePoint(uint32_t i, uint16_t value) {
  const uint32_t v = value > 1023 ? 1023 : value;
  const uint32_t bit = 10 * i, shift = bit % 8;
  const uint8_t reg = uint8_t(16 + bit / 8);
  kdSetVyroLogicalPage(19);
  kdWriteMaskIndexPort(reg, uint8_t(0x3FFu << shift), uint8_t(v << shift));
  kdWriteMaskIndexPort(uint8_t(reg + 1), uint8_t(0x3FFu << shift >> 8), uint8_t(v << shift >> 8));
}

void DCIAPLWritePoint(uint32_t i, uint16_t position, uint16_t value) {
  if (i >= 16) return;
  DCIAPLWriteBinEdge(i, position);
  DCIAPLWriteCurvePoint(i, value);
}

void DCIAPLEnable(uint16_t on) {
  s_ucOption = on ? 2 : 0;
  kdSetVyroLogicalPage(19);
  kdWriteMaskIndexPort(36, 0x01, (s_ucOption & 3) ? 1 : 0);
}

// Drops the filter's memory as well as the output, so the next cycle starts moving from the
// identity again.
void DCIAPLResetCurve(uint8_t flag) {
  if (!flag) return;
  memcpy(wCurCurve, wBaseCurve, sizeof wCurCurve);
  DCIAPLWriteCurve(wCurCurve);
}

// Takes all measurements of a cycle in one go, so that the later steps work on the same values.
void DCIAPLReadRegisters() {
  kdSetVyroLogicalPage(14);
  kdWriteMaskIndexPort(9, 0x80, 0x80);
  memset(&s_snap, 0, sizeof s_snap);
  s_snap.apl = kdReadLogicalReg(49);
  kdSetVyroLogicalPage(23);
  s_snap.c60 = kdReadLogicalReg(60);
  s_snap.c61 = kdReadLogicalReg(61);
  s_snap.c62 = kdReadLogicalReg(62);
  kdSetVyroLogicalPage(16);
  s_snap.gate = kdReadLogicalReg(23);
}

// An 18-bit count: only the low two bits of the third register belong to it. Bytes 3, 2, 1 from
// low to high give 3 + 512 + 65536 = 66051.
uint32_t DCIAPLReadCount() { return (s_snap.c62 & 3u) * 65536 + s_snap.c61 * 256u + s_snap.c60; }

void DCIAPLTrackAPL() {
  DCIAPLAdjust& s = s_Adjust;
  s.ucLowCount = DCIAPLReadCount() < 100;
  s.ucAPL = s_snap.apl;
  // With mode bit 2 set, an APL inside the key window is replaced by the target before anything
  // else looks at it, so movement within the window counts as no change.
  if ((s.ucDCIMode & 4) && s.ucAPLKeyLow <= s.ucAPL && s.ucAPL <= s.ucAPLKeyHigh) s.ucAPL = s.ucAPLKeyTarget;
  // The 2 is added even to a still picture. With a divider of 5, a move from 50 to 61 gives 13 and
  // a change of 2. At or below the divider the former change is halved instead, so 8 fades through
  // 4, 2 and 1 to 0.
  const uint16_t d = uint16_t(Abs(int32_t(s.ucAPL) - s.ucPrevAPL) + 2);
  if (s.ucChangeDiv && d > s.ucChangeDiv) s.ucAPLChanged = uint8_t(d / s.ucChangeDiv);
  else s.ucAPLChanged = uint8_t(s.ucAPLChanged / 2);
  // Offset from the reference APL, shifted so that -2..+2 becomes 0..4. Larger offsets land above
  // 4, negative ones by wrapping: reference 50 and APL 53 give 255.
  const uint8_t i = uint8_t(s.ucAPLStable - s.ucAPL + 2);
  if (i < 5 && s.ucAPLChanged == 0) {
    if (s.ucStableCnt[i] < 50) s.ucStableCnt[i]++;
  } else {
    // The APL moved or left the five-value window: counting starts again around the new value.
    memset(s.ucStableCnt, 0, sizeof s.ucStableCnt);
    s.ucAPLStable = s.ucAPL;
  }
  // Mode bit 0 holds the identity at any APL, bit 1 only inside the hold window.
  s.ucHold = (s.ucDCIMode & 1) || ((s.ucDCIMode & 2) && s.ucHoldLow <= s.ucAPL && s.ucAPL <= s.ucHoldHigh);
  s.ucPrevAPL = s.ucAPL;
}

// Returns the pivot in 8-bit APL units. The APL is limited to the allowed range and, strictly
// between low and high, lowered by a shift that is largest at mid and shrinks towards both ends.
uint32_t DCIAPLPivot() {
  DCIAPLAdjust& s = s_Adjust;
  // Corrects the stored setting itself, so a later read of the attribute returns the raised
  // maximum.
  if (s.ucPivotMax < s.ucPivotMin) s.ucPivotMax = s.ucPivotMin;
  int32_t k = s.ucAPL;
  if (k < s.ucPivotMin) k = s.ucPivotMin;
  if (k > s.ucPivotMax) k = s.ucPivotMax;
  // 255 stands for no shift.
  const int32_t shift = s.ucPivotShift == 255 ? 0 : s.ucPivotShift;
  const int32_t high = s.ucPivotHigh, low = s.ucPivotLow > 16 ? s.ucPivotLow : 16;
  const int32_t lim = s.ucPivotShiftLimit < shift ? s.ucPivotShiftLimit : shift;
  int32_t mid = high;
  if (s.ucPivotMid < high) mid = s.ucPivotMid < low ? low : s.ucPivotMid;
  int32_t shiftNow = 0;
  if (low < high) {
    // t grows from 0 at mid to lim at either end and is taken off the shift. With low 40, mid 120,
    // high 200, shift and limit 10, an APL of 160 gives t = 5 and a pivot of 155.
    int32_t t = 0;
    if (mid < k) t = high == mid ? 0 : (k - mid) * lim / (high - mid);
    else if (k < mid) t = mid == low ? 0 : (mid - k) * lim / (mid - low);
    shiftNow = t ? (t < shift ? shift - t : 0) : shift;
  }
  // The shifted pivot does not go below low; outside the range, or when low is not under high, the
  // limited APL is returned as it is.
  if (low < k && k < high && shiftNow) return uint32_t(low < k - shiftNow ? k - shiftNow : low);
  return uint32_t(k);
}

// Takes the pivot in 10-bit codes, not APL units. The low gain is full up to 120 and fades out at
// 240; the high gain sets in at 360 and lowers the height until 900. For a height of 50, gain 204
// and pivot 180, w is 102 and the result 54.
uint8_t DCIAPLBrightHeight(uint32_t pivot) {
  const DCIAPLAdjust& s = s_Adjust;
  const uint32_t b = s.ucBrightHeight;
  uint8_t h;
  if (pivot < 240) {
    const uint32_t w = pivot <= 120 ? s.wBrightGainLow : uint16_t((240 - pivot) * 1024 / 120) * uint32_t(s.wBrightGainLow) / 1024;
    h = uint8_t(b + b * w / 1024);
  } else if (pivot < 900) {
    const uint32_t w = pivot <= 360 ? 0 : uint16_t((pivot - 360) * 1024 / 540) * uint32_t(s.wBrightGainHigh) / 1024;
    h = uint8_t(b - b * w / 1024);
  } else {
    h = uint8_t(b);
  }
  const uint32_t len = s.ucBrightLength;
  // Height equal to length puts the bright point on the identity. A gain may bring it there but
  // not across, so a brightening segment does not turn into a darkening one or the reverse;
  // settings one apart count as equal.
  if (b == len || b + 1 == len || b == len + 1 || (b >= len && h < len) || (b <= len && h > len)) h = uint8_t(len);
  return h;
}

// Sets wSWIIR, the per mille of the old curve that the filter keeps. A change drops it to a table
// value; stable cycles raise it again.
void DCIAPLUpdateSpeed() {
  DCIAPLAdjust& s = s_Adjust;
  if (s.ucSpeedRow > 2) s.ucSpeedRow = 2;
  const uint16_t limit = s.ucLowCount == 1 ? s.wStableLimitLow : s.wStableLimit;
  // Cycles spent within 1 of the reference APL; the outer two counters are left out. Each counter
  // stops at 50, so the sum can reach 150.
  const uint32_t c = uint32_t(s.ucStableCnt[1]) + s.ucStableCnt[2] + s.ucStableCnt[3];
  s.wStableBonus = c >= 46 ? 400 : c >= 36 ? 300 : c >= 26 ? 200 : c >= 16 ? 100 : 0;
  uint32_t cap = s.wIIRMax;
  // The bonus can raise the ceiling to 900 at most; a configured maximum of 900 or more is used
  // unchanged.
  if (s.wIIRMax < 900) cap = s.wIIRMax + s.wStableBonus < 900 ? s.wIIRMax + s.wStableBonus : 900;
  if (s.ucAPLChanged == 0) {
    s.wStableCount++;
    s.wSWIIR = uint16_t(s.wSWIIR + 2);
    if (s.wStableCount > limit) {
      // Pinning the count at the limit makes each further stable cycle exceed it again, so the
      // steps of 100 go on up to the cap.
      s.wStableCount = limit;
      s.wSWIIR = uint16_t(s.wSWIIR + 100);
      if (s.wSWIIR > cap) s.wSWIIR = uint16_t(cap);
    }
    return;
  }
  const uint16_t* row = wSWIIRSpeedTable[s.ucSpeedRow];
  const uint8_t change = s.ucAPLChanged;
  s.wSWIIR = change >= 8 ? row[0] : change >= 5 ? row[1] : change >= 3 ? row[2] : row[3];
  s.wStableCount = 0;
}

// Turns the key points into wLinearCurve and wSmoothCurve. Points are sorted into the four
// segments, each segment gets a ramp of slopes with the right total, the joints are evened out,
// and the slopes are summed to a curve.
void DCIAPLShapeCurve() {
  if (!(s_ucOption & 2)) return;
  int32_t x[5], y[5];
  for (int j = 0; j < 5; j++) {
    x[j] = Point[2 * j];
    y[j] = Point[2 * j + 1];
  }
  // An inner point on the identity makes both segments beside it straight, because the pivot also
  // lies on the identity. They keep one constant slope.
  const bool flat[4] = {x[1] == y[1], x[1] == y[1], x[3] == y[3], x[3] == y[3]};
  int first = 15;
  int count[4] = {};
  int32_t d[16] = {};
  for (int i = 0; i < 14; i++) {
    const int32_t p = wBaseCurve[i];
    int j = p < x[1] ? 0 : p <= x[2] ? 1 : p <= x[3] ? 2 : 3;
    const int32_t span = x[j + 1] - x[j];
    const int32_t lin = span ? y[j] + (y[j + 1] - y[j]) * (p - x[j]) / span : y[j];
    wLinearCurve[i] = uint16_t(lin);
    d[i] = lin - p;
    // Only while a segment has no point yet: a point just past the segment's start may be counted
    // to the segment before, depending on how its distance from the identity compares with that of
    // the previous point.
    if (count[j] == 0) {
      bool lower;
      if (i == 0) {
        lower = (d[0] < 20 && j == 2) || (-15 < d[0] && d[0] < 10 && j == 1);
      } else {
        const int32_t nearLimit = j == 2 ? (i < 4 ? 64 : 35) : 35;
        const bool nearStart = p - x[j] < nearLimit;
        lower = nearStart && ((d[i - 1] > 0 && d[i - 1] < d[i]) || (d[i - 1] < 0 && d[i] < d[i - 1]) ||
                              (d[i] > -6 && d[i - 1] < 1 && d[i] < 30 && i < 4) ||
                              (d[i] > -6 && d[i - 1] < 1 && d[i] < 22 && i >= 4) || d[i] == 0);
      }
      if (lower) j--;
    }
    // Remembers the last point before segment 2 gets its first one; the end of the function uses
    // it to tell how few points lie below the pivot.
    if ((j == 2 || j == 3) && count[2] == 0 && i >= 2) first = i - 1;
    if (j < 0) j = 0;
    count[j]++;
  }
  wBaseCurve[14] = wLinearCurve[14] = wSmoothCurve[14] = 960;
  // The loop stops at point 13; point 14 is counted here so that the last segment's slope runs up
  // to 960.
  count[3]++;
  wBaseCurve[15] = wLinearCurve[15] = wSmoothCurve[15] = 1023;
  // Turns the counts into half-open ranges start..end; an empty segment has start equal to end.
  int start[4], end[4], run = 0;
  for (int j = 0; j < 4; j++) {
    start[j] = run;
    run += count[j];
    end[j] = run;
  }
  int32_t g[4];
  for (int j = 0; j < 4; j++) {
    if (end[j] == start[j]) {
      g[j] = 0;
      continue;
    }
    const int32_t before = start[j] > 0 ? wLinearCurve[start[j] - 1] : 0;
    // Mean rise per point times 16, to keep a fraction in integers. The identity rises 64 per
    // point, which gives 1024.
    g[j] = 16 * (int32_t(wLinearCurve[end[j] - 1]) - before) / (end[j] - start[j]);
  }
  int32_t e[16] = {};
  for (int j = 0; j < 4; j++) {
    const int s = start[j], t = end[j];
    if (s == t) continue;
    int32_t a = 0, b = 0;
    for (int m = 0; m < 4; m++) {
      a += g[m] * gwMagicL[j][m];
      b += g[m] * gwMagicR[j][m];
    }
    // When segment 2 has no slope, its weight goes to the segment beyond it, here and for the
    // start of segment 3.
    if (j == 1 && g[2] == 0) b += g[3] * gwMagicR[1][2];
    if (j == 3 && g[2] == 0) a += g[1] * gwMagicL[3][2];
    if (flat[j]) a = b = 1024 * g[j];
    e[s] = a / 1024;
    e[t - 1] = b / 1024;
    const int n = t - s - 1;
    // A dark segment of six or more points starts flatter the longer it is: with n = 6 and a
    // divider of 10 the first slope falls to a quarter.
    if (j == 0 && !flat[0] && n > 4) e[s] = 4 * e[s] / (n + s_Adjust.ucDarkSlopeDiv);
    const int32_t step = n > 0 ? Abs(e[t - 1] - e[s]) / n : 0;
    for (int k = s + 1; k <= t - 2; k++) e[k] = e[t - 1] < e[s] ? e[k - 1] - step : e[k - 1] + step;
    int32_t sum = 0;
    for (int k = s; k < t; k++) sum += e[k];
    // Scales the ramp so that its sum is the segment's rise again, apart from rounding; 64 bits
    // hold the product. A zero sum is left alone, as it cannot be divided by.
    if (sum)
      for (int k = s; k < t; k++) e[k] = int32_t(int64_t(e[k]) * g[j] * (t - s) / sum);
  }
  for (int j = 0; j < 4; j++) {
    const int s = start[j], t = end[j], n = t - s - 1;
    if (s == t || flat[j] || s + 2 >= t) continue;
    // A non-zero g[j + 1] also shows that the next segment has points, so e[t] is a valid slope of
    // it.
    if ((j == 0 || j == 2) && g[j + 1]) {
      const int32_t v = (e[t - 1] * gwSmoothFactorR[j][0] + e[t] * gwSmoothFactorR[j][1]) / 1024;
      // What the last slope gains is taken in equal parts from the n others, and the reverse, so
      // the segment's end hardly moves. Stopping at zero keeps the curve from falling.
      if (e[t - 1] < v) {
        for (int k = s; k <= t - 2; k++) {
          e[k] -= (v - e[t - 1]) / n;
          if (e[k] < 0) e[k] = 0;
        }
      } else {
        for (int k = s; k <= t - 2; k++) e[k] += (e[t - 1] - v) / n;
      }
      e[t - 1] = v;
    } else if ((j == 1 || j == 3) && g[j - 1] && s > 2) {
      // The joint with the segment before. Segments are handled in order, so e[s - 1] already
      // holds that segment's blended slope.
      const int32_t v = (e[s] * gwSmoothFactorL[j][1] + e[s - 1] * gwSmoothFactorL[j][0]) / 1024;
      const int32_t old = e[s];
      e[s] = v;
      if (old < v) {
        for (int k = s + 1; k <= t - 2; k++) {
          e[k] -= (v - old) / n;
          if (e[k] < 0) e[k] = 0;
        }
      } else {
        for (int k = s; k <= t - 2; k++) e[k] += (old - v) / n;
      }
    }
  }
  // Back from sixteenths to codes by a running sum.
  int32_t acc = e[0] / 16;
  wSmoothCurve[0] = uint16_t(acc);
  for (int i = 1; i < 14; i++) {
    acc += e[i] / 16;
    wSmoothCurve[i] = uint16_t(acc);
  }
  // With few points below the pivot the ramp is coarse, so the first 3 or 5 points are averaged
  // with the linear curve.
  const int blend = first < 3 ? 3 : first < 5 ? 5 : 0;
  for (int i = 0; i < blend; i++) wSmoothCurve[i] = uint16_t((wSmoothCurve[i] + wLinearCurve[i]) / 2);
  // Same value as kdInitDynamicAdjust writes. It must come after the slopes, which need 960 here.
  wLinearCurve[14] = wSmoothCurve[14] = 940;
}

void DCIAPLUpdateCurve() {
  if (!(s_ucOption & 2)) return;
  DCIAPLAdjust& s = s_Adjust;
  // The pivot goes from APL units to 10-bit codes. At 100, big is 400; a dark length of 40 and
  // height of 50 put the dark point at x = 240, y = 200, below the identity.
  const uint32_t k = DCIAPLPivot(), big = 4 * k;
  Point[0] = Point[1] = 0;
  Point[2] = uint16_t(big - s.ucDarkLength * big / 100);
  const uint32_t t = s.ucDarkHeight * big / 100;
  Point[3] = uint16_t(t < big ? big - t : 0);
  Point[4] = Point[5] = uint16_t(big);
  const uint32_t h = DCIAPLBrightHeight(big);
  // Length and height are per cent of the distance from the pivot to 960. Above 960 that distance
  // would be negative in unsigned arithmetic, so the point is set to the end.
  if (big <= 960) {
    const uint32_t x3 = big + s.ucBrightLength * (960 - big) / 100, y3 = big + h * (960 - big) / 100;
    Point[6] = uint16_t(x3 < 960 ? x3 : 960);
    Point[7] = uint16_t(y3 < 960 ? y3 : 960);
  } else {
    Point[6] = Point[7] = 960;
  }
  Point[8] = Point[9] = 960;
  DCIAPLUpdateSpeed();
  DCIAPLShapeCurve();
  // A hold takes effect at once, without the filter.
  if (s.ucHold) {
    memcpy(wCurCurve, wBaseCurve, sizeof wCurCurve);
  } else {
    const uint16_t* target = ucCurveEnable ? wSmoothCurve : wLinearCurve;
    for (int i = 0; i < 15; i++) {
      const uint32_t v = target[i] < 1023 ? target[i] : 1023;
      // Weighted mean in per mille, rounded: 400 moving to 500 with a weight of 800 gives 420.
      uint32_t n = (uint32_t(wCurCurve[i]) * s.wSWIIR + v * (1000u - s.wSWIIR) + 500) / 1000;
      // Rounding or a moving target must not make a point lower than its predecessor.
      if (i > 0 && n < wCurCurve[i - 1]) n = wCurCurve[i - 1];
      wCurCurve[i] = uint16_t(n);
    }
  }
  DCIAPLWriteCurve(wCurCurve);
}

}  // namespace

// Returns the live 16-entry array, not a copy, so its contents change with the next cycle.
const uint16_t* DCIAPLCurve(int which) {
  switch (which) {
    case 0: return wBaseCurve;
    case 1: return wLinearCurve;
    case 2: return wSmoothCurve;
    default: return wCurCurve;
  }
}

// Resets memory only; no register is written.
void kdDCIAPLReset() {
  s_Adjust = Default_TAdust;
  s_ucOption = 0;
  ucCurveEnable = 1;
  memset(Point, 0, sizeof Point);
  memset(wBaseCurve, 0, sizeof wBaseCurve);
  memset(wLinearCurve, 0, sizeof wLinearCurve);
  memset(wSmoothCurve, 0, sizeof wSmoothCurve);
  memset(wCurCurve, 0, sizeof wCurCurve);
  memset(&s_snap, 0, sizeof s_snap);
}

// A null block means the defaults; a short one is refused before anything changes.
void kdInitDynamicAdjust(uintptr_t param, uint32_t length, uint8_t on) {
  const uint8_t* block = reinterpret_cast<const uint8_t*>(param);
  if (block && length < kDCIAPLParamSize) {
    HYX_LOG(Log(), HYX_LOG_WARNING, "DCI/APL parameters: %u bytes, %u needed: refused", length, kDCIAPLParamSize);
    return;
  }
  s_Adjust = Default_TAdust;
  s_ucOption = 0;
  DCIAPLAdjust& s = s_Adjust;
  if (block) {
    // Keeps the caller's pointer itself; the fields below are decoded from the block now.
    s.pParam = block;
    plat::ByteReader r(block, kDCIAPLParamSize);
    // The order of the reads is the layout of the block: bytes 0..7 and 12 are passed over.
    r.Skip(8);
    s.ucDarkLength = r.U8();
    s.ucBrightLength = r.U8();
    s.ucDarkHeight = r.U8();
    s.ucBrightHeight = r.U8();
    r.Skip(1);
    s.wAttr4 = r.U16();
    s.ucAttr5 = r.U8();
    s.ucAttr6 = r.U8();
    for (uint8_t* f : {&s.ucPivotLow, &s.ucPivotHigh, &s.ucPivotShift, &s.ucPivotShiftLimit, &s.ucPivotMid, &s.ucDarkSlopeDiv})
      *f = r.U8();
    s.wBrightGainLow = r.U16();
    s.wBrightGainHigh = r.U16();
    s.ucPivotMin = r.U8();
    s.ucPivotMax = r.U8();
    s.wIIRMax = r.U16();
    s.ucChangeDiv = r.U8();
    s.wStableLimitLow = r.U16();
    s.wStableLimit = r.U16();
  }
  kdSetPage(16);
  // The update gate is closed while the points are rewritten and opened again after the enable
  // bit.
  kdWriteBit(23, 0x40, 0);
  for (uint32_t i = 0; i < 16; i++) {
    wBaseCurve[i] = uint16_t(64 * (i + 1));
    wCurCurve[i] = wBaseCurve[i];
    DCIAPLWritePoint(i, wBaseCurve[i], wBaseCurve[i]);
  }
  DCIAPLWritePoint(14, 940, 940);
  wCurCurve[14] = 940;
  DCIAPLEnable(on);
  kdSetPage(16);
  kdWriteBit(23, 0x40, 1);
  s.ucAPL = s.ucAPLStable = 0;
  s.wStableBonus = 0;
  memset(s.ucStableCnt, 0, sizeof s.ucStableCnt);
}

void kdPQDCISetLevel(uint8_t level) { DCIAPLEnable(level != 0); }

// The order matters: tracking needs the snapshot, and the curve needs the tracked APL and change.
// While off, no register is read and the state stays as it was.
void kdDynamicAdjust() {
  if (!s_ucOption) return;
  DCIAPLReadRegisters();
  DCIAPLTrackAPL();
  DCIAPLUpdateCurve();
}

void kdAdjustDCIAPLParameter(uint32_t id, uintptr_t value, uint32_t length) {
  const uint8_t* block = reinterpret_cast<const uint8_t*>(value);
  if (!block || id >= 26) return;
  DCIAPLAdjust& s = s_Adjust;
  // Ids 20 and 25 take packed byte records, the others a 32-bit value.
  const uint32_t need = id == 20 ? 13 : id == 25 ? 6 : 4;
  if (length < need) {
    HYX_LOG(Log(), HYX_LOG_WARNING, "DCI/APL attribute %u: %u bytes, %u needed: refused", id, length, need);
    return;
  }
  // Sets the heights directly, without the angles; bytes 2 and 3 are not used.
  if (id == 20) {
    s.ucDarkLength = block[0];
    s.ucBrightLength = block[1];
    s.ucDarkHeight = block[4];
    s.ucBrightHeight = block[5];
    s.ucPivotLow = block[6];
    s.ucPivotHigh = block[7];
    s.ucPivotShift = block[8];
    s.ucPivotShiftLimit = block[9];
    s.ucPivotMid = block[10];
    s.ucPivotMin = block[11];
    s.ucPivotMax = block[12];
    return;
  }
  if (id == 25) {
    s.ucHoldHigh = block[0];
    s.ucHoldLow = block[1];
    s.ucAPLKeyHigh = block[2];
    s.ucAPLKeyLow = block[3];
    s.ucAPLKeyTarget = block[4];
    s.ucDCIMode = block[5];
    return;
  }
  uint32_t v;
  // Copied because the block need not be aligned for a 32-bit read.
  memcpy(&v, block, sizeof v);
  const uint8_t b = uint8_t(v);
  uint8_t* bytes[] = {&s.ucPivotLow, &s.ucPivotHigh, &s.ucPivotShift, &s.ucPivotShiftLimit, &s.ucPivotMid, &s.ucDarkSlopeDiv};
  switch (id) {
    // A new length recomputes the height from the stored angle, so a height set through id 2 has
    // to be sent after it; ids 1 and 3 behave alike.
    case 0: s.ucDarkLength = b; s.ucDarkHeight = Nearest(b * Tan(s.ucDarkAngle)); break;
    case 1: s.ucBrightLength = b; s.ucBrightHeight = Nearest(b * Tan(s.ucBrightAngle)); break;
    case 2: s.ucDarkHeight = b; break;
    case 3: s.ucBrightHeight = b; break;
    case 4: s.wAttr4 = uint8_t(v > 64 ? v : 64); break;
    case 5: s.ucAttr5 = b; break;
    case 6: s.ucAttr6 = b; break;
    case 7: s.ucAttr7 = b; break;
    case 8: s.wAttr8 = b; break;
    // The order of bytes[] must match ids 9 to 14.
    case 9: case 10: case 11: case 12: case 13: case 14: *bytes[id - 9] = b; break;
    case 15: s.wBrightGainLow = uint16_t(v); break;
    case 16: s.wBrightGainHigh = uint16_t(v); break;
    case 18: s.ucPivotMin = b; break;
    case 19: s.ucPivotMax = b; break;
    case 21: DCIAPLEnable(uint16_t(v)); break;
    case 22: s.ucDarkAngle = b; s.ucDarkHeight = Nearest(s.ucDarkLength * Tan(b)); break;
    case 23: s.ucBrightAngle = b; s.ucBrightHeight = Nearest(s.ucBrightLength * Tan(b)); break;
    case 24: DCIAPLResetCurve(b); break;
    default: break;
  }
}

// Ids without a value to return (17, 20, 24) leave the output untouched; the others write four
// bytes.
void kdGetDCIAPLParameter(uint32_t id, void* out, uint32_t length) {
  if (!out || length < 4 || id >= 26) return;
  const DCIAPLAdjust& s = s_Adjust;
  uint32_t v;
  switch (id) {
    case 0: v = s.ucDarkLength; break;
    case 1: v = s.ucBrightLength; break;
    case 2: v = s.ucDarkHeight; break;
    case 3: v = s.ucBrightHeight; break;
    case 4: v = s.wAttr4; break;
    case 5: v = s.ucAttr5; break;
    case 6: v = s.ucAttr6; break;
    case 7: v = s.ucAttr7; break;
    case 8: v = s.wAttr8; break;
    case 9: v = s.ucPivotLow; break;
    case 10: v = s.ucPivotHigh; break;
    case 11: v = s.ucPivotShift; break;
    case 12: v = s.ucPivotShiftLimit; break;
    case 13: v = s.ucPivotMid; break;
    case 14: v = s.ucDarkSlopeDiv; break;
    case 15: v = s.wBrightGainLow; break;
    case 16: v = s.wBrightGainHigh; break;
    case 18: v = s.ucPivotMin; break;
    case 19: v = s.ucPivotMax; break;
    // Reports on or off as 1 or 0, not the stored 2.
    case 21: v = s_ucOption ? 1 : 0; break;
    case 22: v = s.ucDarkAngle; break;
    case 23: v = s.ucBrightAngle; break;
    case 25: v = s.ucDCIMode; break;
    default: return;
  }
  memcpy(out, &v, sizeof v);
}

void kdPQDebugInfo() {
  const DCIAPLAdjust& s = s_Adjust;
  printf("\n DCI tick: %ld", long(kdGetTickCount()));
  printf("\n s_Adjust.ucAPL = %d", s.ucAPL);
  printf("\n s_Adjust.ucAPLChanged = %d", s.ucAPLChanged);
  printf("\n s_Adjust.ucAPLStable = %d", s.ucAPLStable);
  printf("\n s_Adjust.wSWIIR = %d", s.wSWIIR);
  printf("\n s_Adjust.ucDCIMode = %d", s.ucDCIMode);
  printf("\n s_Adjust.ucAPLKeyHigh = %d", s.ucAPLKeyHigh);
  printf("\n s_Adjust.ucAPLKeyLow = %d", s.ucAPLKeyLow);
  printf("\n s_Adjust.ucAPLKeyTarget = %d", s.ucAPLKeyTarget);
}
