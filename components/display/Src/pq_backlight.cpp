// The backlight PWM control (pq_backlight.h).
#include "pq_backlight.h"

#include <string.h>

#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_log.h"
#include "platform/bytes.h"
#include "pq_algorithms.h"
#include "pq_dci4.h"

// A big-endian image in the order PWMOptionDecode reads it: 00 01 38 80 is 80000. 0xFFFF marks an
// unused curve point.
const uint8_t gUserPWMOptionDefault[kPWMOptionSize] = {
    0x00, 0x01, 0x38, 0x80,  // period 80000
    0x00, 0x48, 0x00, 0x14,  // APL high 72, low 20
    0x03, 0x34, 0x01, 0x9A,  // histogram clamps 820, 410
    0x00, 0x3C, 0x00, 0x64,  // 60 .. 100 per cent
    0x05, 0x00, 0x00, 0x28,  // gain 1280, APL weight 40
    0x00, 0x00, 0x00, 0x01,  // C7 bits, not inverted, output 1
    0x01, 0x00,              // contrast 256
    0x00, 0x14, 0x00, 0x48, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // APL x 20, 72
    0x00, 0x00, 0x00, 0x64, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // APL y 0, 100
    0x00, 0x00,
};

PWMOption gUserPWMOption;
PWMGblData gPWMGblData;
uint8_t gPWMParam;

namespace {

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TBackLight");
  return s_log;
}

uint8_t s_staging[4];  // duty count bytes 0-7, 8-15, 16-23, bits 24-25; zero after each write

// Fills the globals during static initialisation, touching no register. It must stay below them,
// since static objects of one file are built in order of definition.
struct LoadDefaults {
  LoadDefaults() { kdPQPWMReset(); }
} s_load;

const uint16_t kUnused = 0xFFFF;

// The register places of one output.
struct OutputMap {
  uint8_t page;         // 16 direct, 50 indirect
  uint8_t period;       // bits 0-7; the next two registers bits 8-15 and 16 and up
  uint8_t duty;         // b0; the next two b1, b2
  uint8_t topReg;       // the register of the top bits (page 50 only), 0 for none
  uint8_t periodShift;  // where bits 24-25 of the period go in topReg
  uint8_t dutyShift;    // where b3 goes
};

const OutputMap& Output() {
  // Output 2 keeps both top-bit fields in bits 4-5 of register 0x96: periods stay below 2^24, so
  // both writes are zero and which of the two owns the field does not show.
  static const OutputMap kOutputs[5] = {
      {16, 0xD0, 0xD3, 0, 0, 0},       {16, 0xC0, 0xC3, 0, 0, 0},       {50, 0x90, 0x93, 0x96, 4, 4},
      {50, 0x60, 0x63, 0x6C, 0, 2},    {50, 0x66, 0x69, 0x6C, 4, 6},
  };
  // Read again at each call, so a new ucChannel counts from the next write. Values of 4 and above
  // share the last row. Outputs 3 and 4 both use register 0x6C, bits 0-3 and 4-7, which is why the
  // top bits are written through a mask.
  const uint8_t channel = gUserPWMOption.ucChannel;
  return kOutputs[channel < 4 ? channel : 4];
}

// Brings the chip in line with gUserPWMOption and ends at full duty, 1024 being the whole period.
// wLastDuty is left alone, so a running control loop continues from its earlier value.
void InitPWMHardware() {
  const uint8_t chip = kdGetChipID();
  if (chip == 0xE0 || chip == 0xB0) {
    kdWriteVeltraRegisterMask(1, 0x14013080, 0x03, 0x01);
    kdWriteVeltraRegisterMask(1, 0x1502176E, 0x81, 0x81);
    kdWriteVeltraRegisterMask(1, 0x15021701, 0x80, 0x80);
    kdWriteVeltraRegisterMask(1, 0x1B000086, 0x30, 0x30);
  }
  kdSetPage(16);
  kdWriteBit(0x81, 0x40, 1);
  kdWriteMask(0x81, 0x87, 0x80);
  kdWriteMask(0xC7, 0xC0, uint8_t((gUserPWMOption.ucRegC7Bit7 ? 0x80 : 0) | (gUserPWMOption.ucRegC7Bit6 ? 0x40 : 0)));
  kdWriteReg(0xCF, 0xFF);
  SetPWMFreq(gUserPWMOption.dwPeriod);
  gPWMGblData.wDuty = 1024;
  SetPWMDuty(1024);
}

// Rounds down: 60 gives 614, 100 gives 1024.
uint16_t PercentToDuty(uint32_t percent) { return uint16_t(percent * 1024 / 100); }

// True means the caller must refuse the block; a longer block than needed is accepted.
bool Short(uint32_t id, uint32_t length, uint32_t need) {
  if (length >= need) return false;
  HYX_LOG(Log(), HYX_LOG_WARNING, "backlight attribute %u: %u bytes, %u needed: refused", id, length, need);
  return true;
}

}  // namespace

// The reader moves on with each call, so the order of these lines is the layout. Change it only
// together with PWMOptionEncode and the default table.
void PWMOptionDecode(const uint8_t* image, PWMOption* o) {
  plat::ByteReader r(image, kPWMOptionSize);
  o->dwPeriod = r.U32();
  o->wAplHigh = r.U16();
  o->wAplLow = r.U16();
  o->wHistHigh = r.U16();
  o->wHistLow = r.U16();
  o->wMinPercent = r.U16();
  o->wMaxPercent = r.U16();
  o->wGainMax = r.U16();
  o->wAplWeight = r.U16();
  o->ucRegC7Bit7 = r.U8();
  o->ucRegC7Bit6 = r.U8();
  o->ucInvert = r.U8();
  o->ucChannel = r.U8();
  o->wContrast = r.U16();
  for (uint16_t& x : o->wAplX) x = r.U16();
  for (uint16_t& y : o->wAplY) y = r.U16();
}

void PWMOptionEncode(const PWMOption& o, uint8_t* image) {
  plat::ByteWriter w(image, kPWMOptionSize);
  w.U32(o.dwPeriod);
  for (uint16_t v : {o.wAplHigh, o.wAplLow, o.wHistHigh, o.wHistLow, o.wMinPercent, o.wMaxPercent, o.wGainMax,
                     o.wAplWeight})
    w.U16(v);
  for (uint8_t v : {o.ucRegC7Bit7, o.ucRegC7Bit6, o.ucInvert, o.ucChannel}) w.U8(v);
  w.U16(o.wContrast);
  for (uint16_t x : o.wAplX) w.U16(x);
  for (uint16_t y : o.wAplY) w.U16(y);
  // The two closing bytes, which PWMOptionDecode leaves unread.
  w.U16(0);
}

// Resets memory only; the chip keeps its settings until attribute 1000 or 1001 programs it.
void kdPQPWMReset() {
  PWMOptionDecode(gUserPWMOptionDefault, &gUserPWMOption);
  gPWMGblData = PWMGblData{};
  gPWMParam = 0;
  memset(s_staging, 0, sizeof s_staging);
}

// Turns a duty of 0 to 1024 into a count of clocks within the period. With period 80000, duty 614
// gives 47968 (0xBB60), sent as 0x60, 0xBB, 0x00; inverted it is 32032. The count never exceeds
// the period, so the inversion cannot go below zero.
void SetPWMDuty(uint16_t duty) {
  const uint32_t period = gUserPWMOption.dwPeriod;
  // The product in 64 bits: periods above 2^22 counter clocks would wrap a 32-bit one.
  uint32_t count = duty < 1024 ? uint32_t((uint64_t(period) * duty) >> 10) : period;
  if (gUserPWMOption.ucInvert) count = period - count;
  s_staging[0] = uint8_t(count);
  s_staging[1] = uint8_t(count >> 8);
  s_staging[2] = uint8_t(count >> 16);
  s_staging[3] = uint8_t(count >> 24) & 3;
  const OutputMap& out = Output();
  kdSetVyroLogicalPage(16);
  // This bit is 0 while the duty goes out byte by byte and 1 again after the last byte. Any
  // further duty write belongs between the two.
  kdWriteBit(0x17, 0x40, 0);
  if (out.page == 16) {
    for (int i = 0; i < 3; i++) kdWriteReg(uint8_t(out.duty + i), s_staging[i]);
  } else {
    kdSetVyroLogicalPage(50);
    for (int i = 0; i < 3; i++) kdWriteIndexPort(uint8_t(out.duty + i), s_staging[i]);
    kdWriteMaskIndexPort(out.topReg, uint8_t(3 << out.dutyShift), uint8_t(s_staging[3] << out.dutyShift));
  }
  // Page 50 may still be selected, and register 0x17 is reached through page 16.
  kdSetVyroLogicalPage(16);
  kdWriteBit(0x17, 0x40, 1);
  memset(s_staging, 0, sizeof s_staging);
}

void SetPWMFreq(uint32_t period) {
  const OutputMap& out = Output();
  if (out.page == 16) {
    kdSetPage(16);
    kdWriteReg(out.period, uint8_t(period));
    kdWriteReg(uint8_t(out.period + 1), uint8_t(period >> 8));
    // The direct outputs take 18 bits of period: 80000 goes out as 0x80, 0x38, 0x01.
    kdWriteReg(uint8_t(out.period + 2), uint8_t(period >> 16) & 3);
    return;
  }
  kdSetVyroLogicalPage(50);
  kdWriteIndexPort(out.period, uint8_t(period));
  kdWriteIndexPort(uint8_t(out.period + 1), uint8_t(period >> 8));
  kdWriteIndexPort(uint8_t(out.period + 2), uint8_t(period >> 16));
  kdWriteMaskIndexPort(out.topReg, uint8_t(3 << out.periodShift), uint8_t(((period >> 24) & 3) << out.periodShift));
}

// Writes no register: it enables the control loop and lets its smoothing start from full duty.
void kdPQPWMInit() {
  gPWMGblData.wLastDuty = 1024;
  gPWMGblData.ucStatus = 1;
  gPWMGblData.ucContrastLink = 0;
}

// Level 0 must write full duty itself, because kdPQPWMControl does nothing once ucStatus is 0. Any
// other level only restarts the loop, which continues from wLastDuty.
void kdPQPWM4SetLevel(uint8_t level) {
  if (level == 0) {
    gPWMGblData.wDuty = 1024;
    SetPWMDuty(1024);
    gPWMGblData.ucStatus = 0;
  } else {
    gPWMGblData.ucStatus = 1;
  }
}

void kdPWMUpdateParma(const uint8_t* apl) {
  // A null pointer keeps the last level, which kdPQPWMControl uses until a new one arrives.
  if (apl) gPWMParam = *apl;
}

void kdPQPWMSet(uint32_t id, uintptr_t value, uint32_t length) {
  const uint8_t* block = reinterpret_cast<const uint8_t*>(value);
  PWMOption& o = gUserPWMOption;
  if (id == 1000 || id == 1001) {
    // 1000 loads the caller's image, or the defaults when the block is null; 1001 loads the
    // defaults regardless. A short image is refused before any option changes.
    if (id == 1000 && block) {
      if (Short(id, length, kPWMOptionSize)) return;
      PWMOptionDecode(block, &o);
    } else {
      PWMOptionDecode(gUserPWMOptionDefault, &o);
    }
    InitPWMHardware();
    return;
  }
  if (id < 1200 || id > 1215 || !block) return;
  if (id == 1215) {
    if (!Short(id, length, 1)) kdPWMUpdateParma(block);
    return;
  }
  if (id == 1214) {
    if (Short(id, length, 6)) return;
    // The block is a point index, x and y. An x above 256 or a y above 100 removes the point: {2,
    // 300, 50} stores x as unused, and the curve then ignores y too. The order of points is not
    // checked here but in kdPWMCurveFromAPL.
    uint16_t point[3];
    memcpy(point, block, sizeof point);
    if (point[0] >= 6) return;
    o.wAplX[point[0]] = point[1] <= 256 ? point[1] : kUnused;
    o.wAplY[point[0]] = point[2] <= 100 ? point[2] : kUnused;
    return;
  }
  if (Short(id, length, 4)) return;
  uint32_t v;
  // Taken in the processor's own byte order, unlike the big-endian image of attribute 1000.
  memcpy(&v, block, sizeof v);
  switch (id) {
    // Attributes that shape the output signal reprogram the chip at once, which also returns it to
    // full duty. The others are picked up by the next kdPQPWMControl or kdPQSetContrast.
    case 1200: o.dwPeriod = v; InitPWMHardware(); break;
    // The curve reads only wAplX, so moving its point here is what makes the limit act. 256 is
    // allowed and lies above every 8-bit level.
    case 1201: if (v < 257) o.wAplHigh = o.wAplX[1] = uint16_t(v); break;
    case 1202: if (v < 257) o.wAplLow = o.wAplX[0] = uint16_t(v); break;
    case 1203: o.wHistHigh = uint16_t(v); break;
    case 1204: o.wHistLow = uint16_t(v); break;
    case 1205: o.wMinPercent = uint16_t(v); break;
    case 1206: o.wGainMax = uint16_t(v); break;
    case 1207: o.wMaxPercent = uint16_t(v) < 100 ? uint16_t(v) : 100; break;
    case 1208: o.wAplWeight = uint16_t(v); break;
    case 1209: o.ucRegC7Bit7 = uint8_t(v); InitPWMHardware(); break;
    case 1210: o.ucRegC7Bit6 = uint8_t(v); InitPWMHardware(); break;
    case 1211: o.ucInvert = uint8_t(v); InitPWMHardware(); break;
    case 1212: o.ucChannel = uint8_t(v); InitPWMHardware(); break;
    case 1213: {
      // Above 100 per cent is the whole period (a 16-bit product would wrap from 6400 on).
      const uint16_t d = v >= 100 ? 1024 : PercentToDuty(v);
      // wLastDuty is set too, so a running loop moves on from the forced duty instead of jumping
      // back to its old one.
      gPWMGblData.wDuty = gPWMGblData.wLastDuty = d;
      SetPWMDuty(d);
      break;
    }
    default: break;
  }
}

void kdPQPWMGet(uint32_t id, void* out, uint32_t length) {
  if (!out || length < 4) return;
  uint32_t v;
  if (id == 1200) v = gUserPWMOption.dwPeriod;
  else if (id == 1213) v = kdPQGetPWMDuty();
  else return;
  memcpy(out, &v, sizeof v);
}

// Measures how much of the histogram lies in the first six bins, weighted towards bin 0, and
// stretches it between the clamps to 0 to 1024. With everything in bin 0 and a total of 1000, s is
// 800 and r 819; the default clamps 410 and 820 make that 1021.
uint16_t kdPWMCurveFromHistoram() {
  static const uint32_t kWeights[6] = {16, 14, 12, 10, 8, 6};
  DCI4GblData& g = gDCIGblData;
  uint32_t s = 0, t = 0;
  for (int i = 0; i < 16; i++) {
    // Nine parts old, one part new: a bin jumping from 0 to 100 reads 10, 19, 27. Each call
    // advances this filter, so an extra call would speed it up.
    g.wPwmHist[i] = uint16_t((uint32_t(g.wBin[i]) + 9u * g.wPwmHist[i]) / 10);
    t += g.wPwmHist[i];
  }
  for (int i = 0; i < 6; i++) s += g.wPwmHist[i] * kWeights[i] / 20;
  uint32_t r = t ? s * 1024 / t : 0;
  const uint32_t low = gUserPWMOption.wHistLow, high = gUserPWMOption.wHistHigh;
  if (r < low) r = low;
  if (r > high) r = high;
  // Without a range there is nothing to stretch, and the division below would be by zero.
  if (low >= high) return 1024;
  return uint16_t((r - low) * 1024 / (high - low));
}

// Interpolates between the curve points and answers a duty of 0 to 1024. By default level 46 lies
// halfway between 20 and 72, so 50 per cent gives 512; levels above 72 meet an unused point and
// get full duty.
uint16_t kdPWMCurveFromAPL(uint8_t apl) {
  const PWMOption& o = gUserPWMOption;
  auto unused = [&](int j) { return o.wAplX[j] == kUnused || o.wAplY[j] == kUnused; };
  const uint32_t cap = o.wMaxPercent;
  if (apl < o.wAplX[0]) return unused(0) ? 1024 : uint16_t(uint32_t(o.wAplY[0]) * 1024 / 100);
  for (int i = 1; i < 6; i++) {
    if (o.wAplX[i] < apl) continue;
    // Points must rise in x; otherwise the unsigned span would be zero or wrap.
    if (unused(i) || unused(i - 1) || o.wAplX[i - 1] >= o.wAplX[i]) return 1024;
    const uint32_t y0 = o.wAplY[i - 1], y1 = o.wAplY[i];
    const uint32_t dx = uint32_t(apl) - o.wAplX[i - 1], span = uint32_t(o.wAplX[i]) - o.wAplX[i - 1];
    uint32_t p;
    if (y0 == y1) {
      p = y0 < cap ? y0 : cap;
    } else if (y0 < y1) {
      // The cap lowers the end of the slope instead of cutting it off: with a cap of 80, level 46
      // gives 40 per cent, not 50. Holding lo to hi keeps the unsigned difference from wrapping.
      const uint32_t hi = y1 < cap ? y1 : cap, lo = y0 < hi ? y0 : hi;
      p = lo + (hi - lo) * dx / span;
    } else {
      const uint32_t hi = y0 < cap ? y0 : cap, lo = y1 < hi ? y1 : hi;
      p = hi - (hi - lo) * dx / span;
    }
    return uint16_t(p * 1024 / 100);
  }
  return 1024;
}

void kdPQPWMControl() {
  PWMGblData& g = gPWMGblData;
  const PWMOption& o = gUserPWMOption;
  if (!g.ucStatus) return;
  uint32_t t;
  if (o.wMinPercent < o.wMaxPercent) {
    const uint32_t h = kdPWMCurveFromHistoram();
    const uint32_t a = kdPWMCurveFromAPL(gPWMParam);
    // The histogram share enters reversed, so a high value pulls the duty down. With defaults, a =
    // 512 and h = 0 give (512 * 40 + 1024 * 60) / 100 = 819, inside the limits 614 and 1024.
    t = uint16_t((a * o.wAplWeight + (1024 - h) * (100 - o.wAplWeight)) / 100);
    const uint32_t low = PercentToDuty(o.wMinPercent), high = PercentToDuty(o.wMaxPercent);
    if (t < low) t = low;
    if (t > high) t = high;
  } else {
    // Equal or crossed limits fix the target at the maximum, and the histogram filter stands
    // still.
    t = PercentToDuty(o.wMaxPercent);
  }
  // Moves a tenth of the way per call: target 819 after duty 1024 gives 81 + 921 = 1002. Both
  // divisions round down, so a constant target of 1024 settles at 1020.
  const uint16_t d = uint16_t(t / 10 + 90u * g.wLastDuty / 100);
  g.wDuty = g.wLastDuty = d;
  SetPWMDuty(d);
}

void kdPQSetContrast(uint16_t contrast) {
  PWMGblData& g = gPWMGblData;
  // The requested value is stored before any gain, so kdPQGetContrast returns what the caller set.
  gUserPWMOption.wContrast = contrast;
  int32_t d = g.ucStatus ? g.wDuty : 1024;
  uint32_t v = contrast;
  if (g.ucContrastLink) {
    if (d < 512) d = 512;
    if (d > 1024) d = 1024;
    // Makes up for a dimmed backlight: gain 1024 (one) at full duty, rising to wGainMax at half
    // duty or less. With wGainMax 1280, duty 768 gives 1152, and contrast 256 becomes 288. The
    // arithmetic is signed because wGainMax may be below 1024.
    g.wContrastGain = uint16_t(1024 + (int32_t(gUserPWMOption.wGainMax) - 1024) * (1024 - d) / 512);
    v = (uint32_t(g.wContrastGain) * contrast) >> 10;
    // The registers carry nine bits: eight here and bit 8 through 0x34. 288 goes out as 0x20 with
    // 0x34 set to 7.
    if (v > 511) v = 511;
  }
  kdSetPage(16);
  kdWriteReg(0x17, kdReadReg(0x17) & 0xBF);
  kdSetVyroLogicalPage(25);
  for (uint8_t reg : {0x35, 0x36, 0x37}) kdWriteLogicalReg(reg, uint8_t(v));
  kdWriteLogicalReg(0x34, (v & 0x100) ? 7 : 0);
  kdSetPage(16);
  kdWriteReg(0x17, kdReadReg(0x17) | 0x40);
}

uint16_t kdPQGetContrast() { return gUserPWMOption.wContrast; }
// Rounds down again: 60 per cent is stored as 614 and reads back as 59.
uint16_t kdPQGetPWMDuty() { return uint16_t((uint32_t(gPWMGblData.wDuty) * 100) >> 10); }
void kdPQSetPWMSatus(uint8_t status) { gPWMGblData.ucStatus = status; }
uint8_t kdPQGetPWMSatus() { return gPWMGblData.ucStatus; }
