// DCI4 dynamic contrast (pq_dci4.h).
//
// Two choices of this implementation:
//  - the curve change raises the slower filter candidate b by 3 above 1152 codes, by 2 above 1024
//    and by 1 above 768: the larger the change, the larger the raise;
//  - an APL rise of 48 or more from below 128 is a scene change on its own, as a fall is when the
//    APL two cycles back confirms it; a rise needs no confirmation (a picture cut to bright).
#include "pq_dci4.h"

#include <stdio.h>
#include <string.h>

#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_log.h"
#include "platform/bytes.h"
#include "pq_algorithms.h"
#include "pq_curve.h"
#include "pq_backlight.h"

// Spreads a 16-bit value over two table bytes, high byte first, as the option image stores it.
#define BE16(v) uint8_t((v) >> 8), uint8_t(v)
// Five weights each for the dark, mid and bright regions, in the order DCI4OptionDecode reads
// them. Each set adds up to 1024 (52 + 102 + 512 + 256 + 102), so smoothing scales a density by
// 1024 without changing its level.
#define DCI4_KERNELS                                                                       \
  BE16(52), BE16(102), BE16(512), BE16(256), BE16(102), BE16(0), BE16(102), BE16(820),     \
      BE16(102), BE16(0), BE16(102), BE16(154), BE16(614), BE16(102), BE16(52)

const uint8_t gUserDCIOptionDefault[kDCI4OptionSize] = {
    90, 85, 10, 100, 6, 4, 6, 24, 88, 88,
    BE16(1229), BE16(461), BE16(1331), BE16(614), BE16(1126), BE16(716), DCI4_KERNELS,
    // the backlight's default options
    0x00, 0x01, 0x38, 0x80, 0x00, 0x48, 0x00, 0x14, 0x03, 0x34, 0x01, 0x9a, 0x00, 0x3c, 0x00, 0x64, 0x05, 0x00,
    0x00, 0x28, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x14, 0x00, 0x48, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0x00, 0x00, 0x00, 0x64, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00,
};

const uint8_t s_TDCI4_Param[kDCI4OptionSize] = {
    90, 85, 10, 50, 6, 6, 4, 24, 88, 88,
    BE16(1126), BE16(204), BE16(1383), BE16(614), BE16(1126), BE16(307), DCI4_KERNELS,
    // the panel's backlight: period 119904, output 1 inverted, 65 .. 100 per cent
    0x00, 0x01, 0xd4, 0x60, 0x00, 0x48, 0x00, 0x14, 0x03, 0x34, 0x01, 0x9a, 0x00, 0x41, 0x00, 0x64, 0x05, 0x00,
    0x00, 0x28, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x14, 0x00, 0x48, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00,
};

DCI4Option gUserDCIOption;
DCI4GblData gDCIGblData;

namespace {

const char kVersion[] = "1.04";

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TDCI");
  return s_log;
}

// The registers read at the start of every cycle.
struct Snapshot {
  uint8_t p14[5];      // 26, 41, 43, 44, 49
  uint8_t counter;     // page 23 register 144
  uint8_t hist[32];    // page 19 registers 40..71
  uint8_t gate;        // page 16 register 23
} s_snap;


// Loads the default record during static initialisation, so the options are usable before
// kdPQDCI4Init.
struct LoadDefaults {
  LoadDefaults() { kdPQDCI4Reset(); }
} s_load;

enum Region { kDark, kMid, kBright };

// Takes a signed 64-bit difference, so that subtracting two unsigned values at the call does not
// wrap.
uint32_t Abs(int64_t v) { return uint32_t(v < 0 ? -v : v); }

// Bins run dark, mid, bright, and bright takes whatever remains: counts 6, 4, 6 make 0..5 dark,
// 6..9 mid and 10..15 bright.
Region RegionOf(int i) {
  const DCI4Option& o = gUserDCIOption;
  if (i < o.ucDarkBins) return kDark;
  if (i < o.ucDarkBins + o.ucMidBins) return kMid;
  return kBright;
}
uint32_t MaxOf(Region r) {
  const DCI4Option& o = gUserDCIOption;
  return r == kDark ? o.wDarkMax : r == kMid ? o.wMidMax : o.wBrightMax;
}
uint32_t MinOf(Region r) {
  const DCI4Option& o = gUserDCIOption;
  return r == kDark ? o.wDarkMin : r == kMid ? o.wMidMin : o.wBrightMin;
}
uint32_t WidthOf(Region r) {
  const DCI4Option& o = gUserDCIOption;
  return r == kDark ? o.ucDarkWidth : r == kMid ? o.ucMidWidth : o.ucBrightWidth;
}
const uint16_t* KernelOf(Region r) {
  const DCI4Option& o = gUserDCIOption;
  return r == kDark ? o.wDarkKernel : r == kMid ? o.wMidKernel : o.wBrightKernel;
}
uint32_t BinWidth(int i) {
  const uint16_t* e = gDCIGblData.wEdge;
  return i == 0 ? e[0] : uint32_t(uint16_t(e[i] - e[i - 1]));
}

// Gathers the registers of a cycle in one go, so the later steps work on a single set of readings,
// including the gate value that goes back with the curve.
void DCI4ReadRegisters() {
  memset(&s_snap, 0, sizeof s_snap);
  kdSetVyroLogicalPage(14);
  const uint8_t p14[5] = {26, 41, 43, 44, 49};
  for (int i = 0; i < 5; i++) s_snap.p14[i] = kdReadLogicalReg(p14[i]);
  kdSetVyroLogicalPage(23);
  s_snap.counter = kdReadLogicalReg(144);
  kdSetVyroLogicalPage(19);
  for (int i = 0; i < 32; i++) s_snap.hist[i] = kdReadLogicalReg(uint8_t(40 + i));
  kdSetVyroLogicalPage(16);
  s_snap.gate = kdReadLogicalReg(23);
}

// Returns 1 for a new, usable histogram. It also runs with the contrast control off as long as the
// backlight control is on, which needs the APL. The frame counter is stored before the size
// checks, so a rejected measurement is not tried again.
int DCI4ReadHistogram() {
  DCI4GblData& g = gDCIGblData;
  if (!g.ucEnable && !kdPQGetPWMSatus()) return 0;
  if (s_snap.counter == g.ucFrameCount) return 0;
  g.ucFrameCount = s_snap.counter;
  // The size of measuring window 2 as SetMeasureWindow wrote it, the high nibble taken from the
  // packed register: width 1920 = 0x780 is 7 in register 26 and 0x80 in register 41. Windows under
  // 512 pixels are ignored.
  const uint32_t b = uint32_t(s_snap.p14[0] & 0xF0) << 4 | s_snap.p14[1];
  const uint32_t a = uint32_t(s_snap.p14[2] & 0xF0) << 4 | s_snap.p14[3];
  if (a * b / 32 < 16) return 0;
  uint32_t total = 0;
  for (int i = 0; i < 16; i++) {
    g.wBin[i] = uint16_t(s_snap.hist[2 * i] | s_snap.hist[2 * i + 1] << 8);
    total += g.wBin[i];
  }
  g.dwTotal = total;
  if (total < 16) return 0;
  g.ucCurAPL = s_snap.p14[4];
  const uint8_t apl = g.ucCurAPL;
  // Must come before kdPQPWMControl in the same cycle, which then works with this APL.
  kdPQPWMSet(1215, reinterpret_cast<uintptr_t>(&apl), 1);
  return 1;
}

void DCI4WriteCurve(const uint16_t* values) { PQWriteLumaCurve(values, s_snap.gate); }

// The chip takes edges in quarters of a code, capped at one byte: 144 becomes 36 and 1024 becomes
// 255.
void DCI4WriteBinEdges(const uint16_t* values) {
  kdSetVyroLogicalPage(19);
  for (int i = 0; i < 16; i++) kdWriteLogicalReg(uint8_t(i), values[i] >= 1023 ? 255 : uint8_t(values[i] / 4));
}

// Derives the bin edges from counts and widths, and restarts target and applied curve as the
// straight line through those edges. It must run after each change of a count or width, or the
// chip would go on counting with the old edges.
void DCI4SetupBins() {
  DCI4Option& o = gUserDCIOption;
  DCI4GblData& g = gDCIGblData;
  if (o.ucDarkBins + o.ucMidBins + o.ucBrightBins > 16) {
    o.ucDarkBins = 6;
    o.ucMidBins = 6;
    o.ucBrightBins = 4;
  }
  int i = 0;
  for (; i < o.ucDarkBins; i++) g.wEdge[i] = uint16_t(o.ucDarkWidth * (i + 1));
  // With no dark bins the first edge comes from the mid width, since the next loop builds on the
  // edge before it.
  if (o.ucDarkBins == 0) g.wEdge[i++] = o.ucMidWidth;
  for (; i < o.ucDarkBins + o.ucMidBins && i < 16; i++) g.wEdge[i] = uint16_t(g.wEdge[i - 1] + o.ucMidWidth);
  // Bright edges are counted down from 1024, so the last edge is exact whatever the other widths
  // add up to. Counts 6, 6, 4 with widths 24, 88, 88 give 24..144, 232..672 and 760..1024.
  for (int j = 0; j < o.ucBrightBins && j < 16; j++) g.wEdge[15 - j] = uint16_t(1024 - o.ucBrightWidth * j);
  for (int k = 0; k < 16; k++) {
    g.wDefaultCurve[k] = g.wTargetCurve[k] = g.wEdge[k];
    // The applied curve is kept in 1/32 of a code so the filter can move by less than one code a
    // cycle; 1024 * 32 = 32768 still fits 16 bits.
    g.wAppliedCurve[k] = uint16_t(g.wTargetCurve[k] * 32);
  }
  DCI4WriteBinEdges(g.wEdge);
  DCI4WriteCurve(g.wTargetCurve);
}

void DCI4Enable(uint8_t on) {
  DCI4GblData& g = gDCIGblData;
  if (on) {
    g.ucEnable = 1;
    kdSetVyroLogicalPage(19);
    kdWriteMaskIndexPort(36, 0x03, 0x01);
    return;
  }
  // Switching off does its work once: the curve goes back to the straight line, both on the chip
  // and in the filter's memory, so a later switch-on starts from there.
  if (g.ucEnable != 1) return;
  g.ucEnable = 0;
  kdSetVyroLogicalPage(19);
  kdWriteMaskIndexPort(36, 0x03, 0x00);
  for (int i = 0; i < 16; i++) {
    g.wTargetCurve[i] = g.wDefaultCurve[i];
    g.wAppliedCurve[i] = uint16_t(32 * g.wTargetCurve[i]);
  }
  DCI4WriteCurve(g.wTargetCurve);
}

// Turns the histogram into a tone curve: density per code, smoothing within each region, sharing
// out what exceeds the region's limit, clamping the slopes, then a running sum scaled to the full
// range. A flat histogram has density u, so after smoothing a limit of 1229 allows 1.2 times the
// flat slope.
void DCI4ComputeCurve() {
  DCI4GblData& g = gDCIGblData;
  const DCI4Option& o = gUserDCIOption;
  const uint32_t t = g.dwTotal, u = t / 1024;
  if (t == 0) return;  // never with a taken histogram (at least 16); a divisor below
  for (int i = 0; i < 16; i++) {
    const uint32_t w = BinWidth(i);
    g.wDensity[i] = uint16_t(w ? g.wBin[i] / w : 0);
  }
  for (int i = 0; i < 16; i++) {
    const Region r = RegionOf(i);
    int lo = r == kDark ? 0 : r == kMid ? o.ucDarkBins : o.ucDarkBins + o.ucMidBins;
    int hi = r == kDark ? o.ucDarkBins - 1 : r == kMid ? o.ucDarkBins + o.ucMidBins - 1 : 15;
    if (lo > 15) lo = 15;
    if (hi > 15) hi = 15;
    const uint16_t* k = KernelOf(r);
    uint32_t sum = 0;
    // Neighbours outside the region are replaced by the region's end bin, so regions do not bleed
    // into each other: bin 0 is built from bins 0, 0, 0, 1 and 2.
    for (int j = -2; j <= 2; j++) {
      int n = i + j;
      if (n < lo) n = lo;
      if (n > hi) n = hi;
      sum += k[j + 2] * uint32_t(g.wDensity[n]);
    }
    g.dwSmooth[i] = sum;
  }
  memset(g.wTargetCurve, 0, sizeof g.wTargetCurve);
  uint32_t excess = 0;
  for (int i = 0; i < 16; i++) {
    const Region r = RegionOf(i);
    const uint32_t limit = MaxOf(r) * u;
    if (g.dwSmooth[i] > limit) {
      g.dwStretch[i] = g.dwSmooth[i] - limit;
      excess += g.dwStretch[i] * WidthOf(r);
    } else {
      g.dwStretch[i] = 0;
    }
  }
  // Dark bins get up to four times the share of the excess when the first two hold more than about
  // 12 per cent of the flat density.
  uint32_t boost = 1;
  if (g.ucDarkBoost) {
    if (g.dwSmooth[0] > 122 * u) boost += 2;
    if (g.dwSmooth[1] > 122 * u) boost += 1;
  }
  excess /= 1024;
  for (int i = 0; i < 16; i++) {
    const uint32_t gain = RegionOf(i) == kDark ? boost : 1;
    // Raises each bin in proportion to its own density. With an excess of a quarter of the total,
    // gain 1 gives 1.25 times the value and gain 4 doubles it.
    g.dwStretch[i] = g.dwSmooth[i] * gain * excess / t + g.dwSmooth[i];
    g.dwSlope[i] = g.dwStretch[i];
  }
  // Clamping changes the total and rescaling can break the limits, so the two alternate until the
  // sum is within 1/64 of the pixel count, seven passes at most. The loop leaves right after a
  // clamp, which keeps the final slopes inside their limits.
  for (int pass = 1; pass <= 7; pass++) {
    uint32_t s = 0;
    for (int i = 0; i < 16; i++) {
      const Region r = RegionOf(i);
      if (g.dwSlope[i] < MinOf(r) * u) g.dwSlope[i] = MinOf(r) * u;
      if (g.dwSlope[i] > MaxOf(r) * u) g.dwSlope[i] = MaxOf(r) * u;
      s += g.dwSlope[i] / 1024 * BinWidth(i);
    }
    if (Abs(int64_t(s) - int64_t(t)) < t / 64 || pass == 7) break;
    for (int i = 0; i < 16; i++) g.dwSlope[i] = s / 1024 ? g.dwSlope[i] * u / (s / 1024) : 0;
  }
  uint32_t c[16], run = 0;
  for (int i = 0; i < 16; i++) c[i] = run += g.dwSlope[i] * BinWidth(i);
  // Dividing by the last sum makes the curve end exactly at the last edge. Below 1024 counted
  // pixels u is 0 and so are all slopes; the default curve is then taken instead.
  const uint32_t top = c[15] / 1024;
  for (int i = 0; i < 16; i++)
    g.wTargetCurve[i] = top ? uint16_t(c[i] / 1024 * g.wEdge[15] / top) : g.wDefaultCurve[i];
}

// Per cent of the strength that suits the histogram's shape: high for a spread-out one, lower for
// a peaked one and 0 when a single peak dominates.
uint8_t DCI4ShapeGain() {
  const uint16_t* d = gDCIGblData.wDensity;
  const uint32_t mix = gUserDCIOption.ucShapeMix;
  uint32_t sum = 0;
  int p = 0, q = 0;
  for (int i = 0; i < 16; i++) {
    sum += d[i];
    if (d[i] > d[q]) {
      if (d[i] > d[p]) {
        q = p;
        p = i;
      } else {
        q = i;
      }
    }
  }
  // A tallest bin in the low range weighs less, from 1/12 for bin 0 up to full weight from bin 11
  // on.
  const uint32_t w = p < 11 ? uint32_t(p + 1) : 12;
  const uint32_t half = d[p] / 2;
  uint32_t spread = 0;
  for (int i = 0; i < 16; i++) spread += Abs(int64_t(d[i]) - int64_t(half));
  // Distance of the bins from half the peak, relative to their sum: equal bins give about 6, a
  // single filled bin gives 100.
  const uint8_t flat = sum ? uint8_t(spread * 100 / (8 * sum)) : 0;
  uint32_t g = uint8_t(flat * w / 12);
  if (g < 25) g = 25;
  if (g > 50) g = 50;
  // The 25..50 range maps to 100..0, and ucShapeMix sets how much of it counts: at g 50 a mix of
  // 100 gives 0, 50 gives 50 and 20 gives 80.
  const uint8_t result = uint8_t(((50 - g) * 4 * mix + (100 - mix) * 100) / 100);
  int n = 0;
  // Counts the bins holding more than about 3 per cent of the sum. Few such bins, with the second
  // highest under half the tallest, switch the enhancement off below.
  for (int i = 0; i < 16; i++) n += d[i] > sum * 30 / 1024;
  const bool dominant = 2u * d[q] < d[p];
  if ((flat > 80 && n < 4 && dominant) || (flat > 65 && flat < 80 && n < 3 && dominant && d[p] > sum * 665 / 1024))
    return 0;
  return result;
}

// Pulls the target back towards the straight line. Strength 10 with shape gain 50 gives k = 5, so
// a target of 600 over a default of 500 becomes 550.
void DCI4MixStrength(uint8_t strength) {
  DCI4GblData& g = gDCIGblData;
  g.ucShapeGain = DCI4ShapeGain();
  uint8_t k = uint8_t(uint32_t(strength) * g.ucShapeGain / 100);
  // The option record may hold a strength above 10; it then counts as 0, which also keeps 10 - k
  // from going negative.
  if (k > 10) k = 0;
  for (int i = 0; i < 16; i++) {
    const uint32_t t = g.wTargetCurve[i], d = g.wDefaultCurve[i];
    const uint32_t move = Abs(int64_t(t) - int64_t(d)) * (10 - k) / 10;
    g.wTargetCurve[i] = uint16_t(t > d ? t - move : t + move);
  }
}

uint8_t DCI4SceneChange() {
  const DCI4GblData& g = gDCIGblData;
  const uint32_t a = g.ucCurAPL, b = g.ucAPL1, c = g.ucAPL2;
  // A fall needs two steps in a row: APLs 200, 150, 100 qualify, while a single drop from a steady
  // 150 to 100 does not.
  if (a < b) return a < 128 && b >= a + 48 && c > b + 32;
  // Falls have returned above, so this catches any rise that still ends below 17, such as 3 to 10.
  if (a < 17 && a != b) return 1;
  if (b >= 128 || a < b + 48) return 0;
  return 1;
}

uint8_t DCI4DarkScene() {
  DCI4GblData& g = gDCIGblData;
  DCI4Option& o = gUserDCIOption;
  uint32_t sum = 0;
  for (uint16_t d : g.wDensity) sum += d;
  // The loop below reads the bin after the current one, so more than 15 dark bins would run past
  // the array.
  if (o.ucDarkBins > 15) o.ucDarkBins = 0;
  if (g.ucCurAPL >= 64) return 0;
  // One dark bin above 5 per cent of the density sum, or two neighbours above 25 together, makes
  // the scene dark. With a sum under 100 both limits are 0 and any filled dark bin is enough.
  for (int i = 0; i < o.ucDarkBins; i++)
    if (g.wDensity[i] > sum / 100 * 5 || uint32_t(g.wDensity[i]) + g.wDensity[i + 1] > sum / 100 * 25) return 1;
  return 0;
}

// Moves the shown curve towards the target by distance >> shift, so a smaller shift is faster and
// 0 jumps at once. Candidate a follows the APL, b the amount of change in the histogram; the
// smaller wins. The history must be updated last, as every decision compares with it.
void DCI4FilterCurve() {
  DCI4GblData& g = gDCIGblData;
  g.ucSceneChange = DCI4SceneChange();
  g.ucDarkScene = DCI4DarkScene();
  uint32_t densitySum = 0;
  uint16_t histDiff = 0, curveChange = 0;
  for (int i = 0; i < 16; i++) {
    densitySum += g.wDensity[i];
    histDiff = uint16_t(histDiff + Abs(int64_t(g.wDensity[i]) - int64_t(g.dwPrevDensity[i])));
    // Bins whose density has not changed leave the curve change alone, so a still picture counts
    // as no change even while the filter is on its way.
    if (g.wDensity[i] != g.dwPrevDensity[i])
      curveChange = uint16_t(curveChange + Abs(int64_t(g.wTargetCurve[i]) - int64_t(g.wAppliedCurve[i] / 32)));
  }
  // In per cent of the density sum; a histogram that moved entirely to other bins reaches about
  // 200.
  g.wHistChange = densitySum ? uint16_t(uint32_t(histDiff) * 100 / densitySum) : 0;
  g.wCurveChange = curveChange;
  const uint32_t apl = g.ucCurAPL, apl1 = g.ucAPL1, apl2 = g.ucAPL2, apl3 = g.ucAPL3;
  const uint32_t h = g.wHistChange;
  uint32_t a = 4, b = 4;
  if (g.ucSceneChange) {
    a = b = 0;
  } else {
    if (g.ucDarkScene == g.ucPrevDarkScene) {
      // Four readings rising in a row mean a fade to a brighter picture: the larger the rise over
      // them, the faster the filter follows.
      if (apl3 > 64 && apl3 < apl2 && apl2 < apl1 && apl1 < apl) {
        const uint32_t d = apl - apl3;
        if (d >= 32) a = apl3 < 73 ? 1 : 2;
        else if (d >= 24) a = 3;
      }
    } else if (apl > apl1) {
      a = apl >= 96 ? 0 : apl >= 80 ? 1 : 2;
    } else {
      a = apl1 >= 96 ? 2 : 3;
    }
    if (h >= 121) b = 0;
    else if (h >= 101) b = 1;
    else if (h >= 81) b = 2;
    else if (h >= 61) b = 3;
    if (curveChange > 1152) b += 3;
    else if (curveChange > 1024) b += 2;
    else if (curveChange > 768) b += 1;
    const uint32_t d = Abs(int64_t(apl) - int64_t(apl1));
    if (d >= 24) b += 3;
    else if (d >= 16) b += 2;
    else if (d >= 8) b += 1;
    // A nearly constant APL in a mid or bright picture slows the filter, so small histogram
    // changes do not show as pumping.
    if (d < 5) {
      if (apl >= 57 && apl < 128) b += 3;
      else if (apl >= 128) b += 2;
    }
  }
  uint32_t shift = a < b ? a : b;
  if (shift > 4) shift = 4;
  // With almost nothing changing, the curve creeps by a fixed 4 or 2 units of 1/32 code a cycle
  // instead of a share of the distance.
  if (apl <= 64 && Abs(int64_t(apl) - int64_t(apl1)) < 3 && h < 5 && curveChange < 33) g.ucFixedStep = 4;
  else if (h < 5 && curveChange < 17) g.ucFixedStep = 2;
  else g.ucFixedStep = 0;
  uint16_t shown[16];
  for (int i = 0; i < 16; i++) {
    // Aims at the middle of the code. At shift 4 the step becomes 0 once the distance is under 16;
    // for a target of 500 (16016) that leaves 16001..16031, all of which divide back to 500.
    const uint32_t target = uint32_t(g.wTargetCurve[i]) * 32 + 16;
    const uint32_t applied = g.wAppliedCurve[i];
    const uint32_t step = g.ucFixedStep ? g.ucFixedStep : Abs(int64_t(applied) - int64_t(target)) >> shift;
    if (applied < target) g.wAppliedCurve[i] = uint16_t(applied + step);
    else if (applied > target) g.wAppliedCurve[i] = uint16_t(target + step < applied ? applied - step : target);
    shown[i] = uint16_t(g.wAppliedCurve[i] / 32);
  }
  DCI4WriteCurve(shown);
  // Oldest first; in any other order a reading would be overwritten before it is passed on.
  g.ucAPL3 = g.ucAPL2;
  g.ucAPL2 = g.ucAPL1;
  g.ucAPL1 = g.ucCurAPL;
  g.ucPrevDarkScene = g.ucDarkScene;
  for (int i = 0; i < 16; i++) g.dwPrevDensity[i] = g.wDensity[i];
}

// The order matters: the mix needs the densities and target of this cycle, and the filter the
// mixed target. When the contrast control is off, kdPQDCI4Check still goes on to the backlight.
void DCI4Process() {
  if (gDCIGblData.ucEnable != 1) return;
  DCI4ComputeCurve();
  DCI4MixStrength(gUserDCIOption.ucStrength);
  DCI4FilterCurve();
}

// Copies the backlight's state and its encoded options into the DCI4 structures, so these reflect
// what the backlight control last did.
void DCI4MirrorBacklight() {
  static_assert(sizeof(PWMGblData) == 8, "the backlight state is mirrored as 8 bytes");
  memcpy(gDCIGblData.ucPwmState, &gPWMGblData, sizeof gPWMGblData);
  PWMOptionEncode(gUserPWMOption, gUserDCIOption.ucPWM);
}

// Checks the raw image before decoding: three non-zero counts adding up to 16, and widths of
// 16..128. Limits, kernels, strength and the backlight part are not examined.
bool Valid(const uint8_t* r) {
  if (!r[4] || !r[5] || !r[6] || r[4] + r[5] + r[6] != 16) return false;
  for (int i = 7; i <= 9; i++)
    if (r[i] < 16 || r[i] > 128) return false;
  return true;
}

// Replaces the whole record, so presets must set their own values after it and then call
// DCI4SetupBins.
void LoadDefaultOptions() {
  DCI4OptionDecode(gUserDCIOptionDefault, &gUserDCIOption);
  kdPQPWMSet(1001, 0, 0);
}

void SetLimits(uint16_t darkMax, uint16_t darkMin, uint16_t midMax, uint16_t midMin, uint16_t brightMax,
               uint16_t brightMin) {
  DCI4Option& o = gUserDCIOption;
  o.wDarkMax = darkMax;
  o.wDarkMin = darkMin;
  o.wMidMax = midMax;
  o.wMidMin = midMin;
  o.wBrightMax = brightMax;
  o.wBrightMin = brightMin;
}

void SetCounts(uint8_t dark, uint8_t mid, uint8_t bright) {
  gUserDCIOption.ucDarkBins = dark;
  gUserDCIOption.ucMidBins = mid;
  gUserDCIOption.ucBrightBins = bright;
}

void kdPQDCI4PrintVerInfo() {}

}  // namespace

// The lists follow the image order. Ten bytes, six limits and fifteen weights take 52 bytes, which
// is why the backlight part is found at offset 52.
void DCI4OptionDecode(const uint8_t* image, DCI4Option* o) {
  plat::ByteReader r(image, kDCI4OptionSize);
  for (uint8_t* b : {&o->ucReserved[0], &o->ucReserved[1], &o->ucStrength, &o->ucShapeMix, &o->ucDarkBins,
                     &o->ucMidBins, &o->ucBrightBins, &o->ucDarkWidth, &o->ucMidWidth, &o->ucBrightWidth})
    *b = r.U8();
  for (uint16_t* w : {&o->wDarkMax, &o->wDarkMin, &o->wMidMax, &o->wMidMin, &o->wBrightMax, &o->wBrightMin}) *w = r.U16();
  for (uint16_t& k : o->wDarkKernel) k = r.U16();
  for (uint16_t& k : o->wMidKernel) k = r.U16();
  for (uint16_t& k : o->wBrightKernel) k = r.U16();
  r.Copy(o->ucPWM, sizeof o->ucPWM);
}

// Resets memory and leaves the chip and the backlight module as they are.
void kdPQDCI4Reset() {
  DCI4OptionDecode(gUserDCIOptionDefault, &gUserDCIOption);
  gDCIGblData = DCI4GblData{};
  memset(&s_snap, 0, sizeof s_snap);
}

void kdPQDCI4Init() {
  DCI4GblData& g = gDCIGblData;
  g.ucFrameCount = 0;
  // With the history at 0, a first picture of APL 48 or more counts as a scene change, so its
  // curve is applied without fading in.
  g.ucCurAPL = g.ucAPL1 = g.ucAPL2 = g.ucAPL3 = 0;
  g.ucPrevDarkScene = 0;
  memset(g.wPwmHist, 0, sizeof g.wPwmHist);
  memset(g.dwPrevDensity, 0, sizeof g.dwPrevDensity);
  g.ucEnable = 1;
  g.ucDarkBoost = 1;
  kdPQPWMInit();
  // Comes after kdPQPWMInit because the preset passes on to the backlight too; it ends by writing
  // the edges and the straight curve.
  kdPQDCI4SetFacMode(1001, 0, 0);
}

// 0 switches off, 255 switches on with the strength left as it is, and other levels set the
// strength, capped at 10. The next cycle's mix picks it up.
void kdPQDCI4SetLevel(uint8_t level) {
  if (level == 0) {
    DCI4Enable(0);
    return;
  }
  DCI4Enable(1);
  if (level != 255) gUserDCIOption.ucStrength = level < 10 ? level : 10;
}

void kdPQDCI4Modechange(uint32_t, uint32_t) { kdPQDCI4PrintVerInfo(); }

void kdPQDCI4SetFacMode(uint32_t id, uintptr_t value, uint32_t length) {
  DCI4Option& o = gUserDCIOption;
  const uint8_t* block = reinterpret_cast<const uint8_t*>(value);
  if (id == 1000 || id == 1003) {
    // A block that is too short is refused and changes nothing, while a null or invalid one falls
    // through to the defaults.
    if (block && length < kDCI4OptionSize) {
      HYX_LOG(Log(), HYX_LOG_WARNING, "DCI4 attribute %u: %u bytes, %u needed: refused", id, length, kDCI4OptionSize);
      return;
    }
    if (block && Valid(block)) {
      DCI4OptionDecode(block, &o);
      kdPQPWMSet(1000, reinterpret_cast<uintptr_t>(block + 52), kPWMOptionSize);
    } else {
      printf("%s: kdPQDCI4SetFacMode failed, load default setting\n", __FILE__);
      LoadDefaultOptions();
    }
    if (id == 1003) {  // the shipped kernels, whatever the record held
      DCI4Option shipped;
      DCI4OptionDecode(gUserDCIOptionDefault, &shipped);
      memcpy(o.wDarkKernel, shipped.wDarkKernel, sizeof o.wDarkKernel);
      memcpy(o.wMidKernel, shipped.wMidKernel, sizeof o.wMidKernel);
      memcpy(o.wBrightKernel, shipped.wBrightKernel, sizeof o.wBrightKernel);
    }
    DCI4SetupBins();
    return;
  }
  // The presets ignore `value`: each loads the defaults, overrides a few fields and programs the
  // bins again.
  switch (id) {
    case 1001:
      LoadDefaultOptions();
      o.ucShapeMix = 50;
      SetCounts(6, 6, 4);
      SetLimits(1126, 204, 1383, 614, 1126, 307);
      DCI4SetupBins();
      return;
    case 1002:
      LoadDefaultOptions();
      o.ucShapeMix = 20;
      SetLimits(1229, 461, 1331, 614, 1228, 716);
      DCI4SetupBins();
      return;
    case 1004:
      LoadDefaultOptions();
      SetCounts(6, 6, 4);
      SetLimits(1229, 409, 1383, 614, 1126, 667);
      DCI4SetupBins();
      return;
    case 1005:
      LoadDefaultOptions();
      DCI4SetupBins();
      return;
    default:
      break;
  }
  if (id >= 1200 && id <= 1214) {
    if (block) kdPQPWMSet(id, value, length);
    return;
  }
  if (id < 1100 || id > 1111 || !block) return;
  if (length < 4) {
    HYX_LOG(Log(), HYX_LOG_WARNING, "DCI4 attribute %u: %u bytes, 4 needed: refused", id, length);
    return;
  }
  uint32_t v;
  memcpy(&v, block, sizeof v);
  // The three count attributes keep the total at 16: one count is set, one kept, and the third
  // takes the rest, which the test keeps at 1 or more. With 6 bright bins, 5 dark ones leave 5 for
  // mid.
  switch (id) {
    case 1100: o.ucShapeMix = uint8_t(v < 100 ? v : 100); return;
    case 1101:
      if (o.ucBrightBins + v < 16) SetCounts(uint8_t(v), uint8_t(16 - o.ucBrightBins - v), o.ucBrightBins);
      break;
    case 1102:
      if (o.ucDarkBins + v < 16) SetCounts(o.ucDarkBins, uint8_t(v), uint8_t(16 - v - o.ucDarkBins));
      break;
    case 1103:
      if (o.ucMidBins + v < 16) SetCounts(uint8_t(16 - v - o.ucMidBins), o.ucMidBins, uint8_t(v));
      break;
    case 1104: {
      // The mid bins share what dark and bright leave of the 1024 codes: 6 * 24 and 6 * 88 leave
      // 352, or 88 for each of 4. A remainder of the division widens the first bright bin, as
      // bright edges count down from 1024.
      const int32_t r = 1024 - int32_t(o.ucDarkBins * v) - int32_t(o.ucBrightBins * o.ucBrightWidth);
      if (r != 0 && o.ucMidBins) {
        o.ucDarkWidth = uint8_t(v);
        o.ucMidWidth = uint8_t(r / o.ucMidBins);
      }
      break;
    }
    case 1105: {
      const int32_t r = 1024 - int32_t(o.ucDarkBins * o.ucDarkWidth) - int32_t(o.ucBrightBins * v);
      if (r != 0 && o.ucMidBins) {
        o.ucBrightWidth = uint8_t(v);
        o.ucMidWidth = uint8_t(r / o.ucMidBins);
      }
      break;
    }
    // Limits are read afresh in each cycle, so these return without DCI4SetupBins, which would
    // throw away the current curve.
    case 1106: o.wDarkMax = uint16_t(v); return;
    case 1107: o.wDarkMin = uint16_t(v); return;
    case 1108: o.wMidMax = uint16_t(v); return;
    case 1109: o.wMidMin = uint16_t(v); return;
    case 1110: o.wBrightMax = uint16_t(v); return;
    case 1111: o.wBrightMin = uint16_t(v); return;
    default: return;
  }
  DCI4SetupBins();
}

void kdPQDCI4Get(uint32_t id, void* out, uint32_t length) {
  if ((id == 1200 || id == 1213) && out) kdPQPWMGet(id, out, length);
}

// One cycle: registers first, then contrast, backlight and the mirror. Without a new histogram
// nothing past the reading runs, so calling it more often than the chip measures does not speed up
// the filters.
void kdPQDCI4Check() {
  DCI4ReadRegisters();
  if (!DCI4ReadHistogram()) return;
  DCI4Process();
  kdPQPWMControl();
  DCI4MirrorBacklight();
}

void kdPQDCI4GetVerInfo(char* buffer, uint8_t length) {
  if (!buffer) {
    printf("\nversion is null in %s: %d\n", __FILE__, __LINE__);
    return;
  }
  // Five bytes include the terminator; a shorter length copies that many characters and leaves the
  // buffer unterminated.
  memcpy(buffer, kVersion, length < sizeof kVersion ? length : sizeof kVersion);
}
