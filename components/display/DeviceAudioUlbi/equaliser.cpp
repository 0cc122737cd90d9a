// The two equalisers of the audio processor: the 3-band equaliser (low shelf, peaking, high shelf
// biquads) and the 5-band graphic equaliser (one 512-tap linear-phase FIR filter), designed from
// user levels 0..100 (-12 dB .. +12 dB) and written into the coefficient memory behind logical
// page 64.
//
// Page 64 registers: 0xAA/0xAB address and data of the indirect registers (0x00 graphic control,
// 0xC0-0xFB the three biquad sections of 20 bytes, 0xFC 3-band control), 0xAC the tap index and
// 0xAD-0xAF the tap's bits 16-19, 8-15 and 0-7.
#include <math.h>

#include "audio_ulbi.h"
#include "hyxrt/hyxrt.h"

namespace {

constexpr uint8_t kEQPage = 64;
constexpr uint8_t k3BandControl = 0xFC;
constexpr uint8_t kGraphicControl = 0x00;
constexpr double kTwoPi = 6.2831853;  // as the coefficient tables were made
constexpr int kTaps = 512;
constexpr int kBins = kTaps / 2;

double s_adGraphicEQGain[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
uint32_t s_dwGraphicEQFS = 48000;

double Log2(double x) { return log(x) / log(2.0); }

enum class Section { kLowShelf, kPeaking, kHighShelf };

// One biquad section by the audio-EQ cookbook; 1 when q or the shelf slope is out of range.
long DesignSection(Section kind, float gainDb, long f0, float q, long fs, uint8_t base) {
  const double A = pow(10.0, double(gainDb / 40.0f));
  const double w0 = kTwoPi * double(f0) / double(fs);
  if (fabs(double(q)) < 1e-8) return 1;
  double alpha;
  if (kind == Section::kPeaking) {
    alpha = sin(w0) / double(2.0f * q);
  } else {
    const double t = (A + 1.0 / A) * double(1.0f / q - 1.0f) + 2.0;
    if (t < 0.0) return 1;
    alpha = sin(w0) / 2.0 * sqrt(t);
  }
  const double c = cos(w0);
  const double r = 2.0 * sqrt(A) * alpha;
  double b0, b1, b2, a0, a1, a2;
  switch (kind) {
    case Section::kLowShelf:
      b0 = A * ((A + 1) - (A - 1) * c + r);
      b1 = 2 * A * ((A - 1) - (A + 1) * c);
      b2 = A * ((A + 1) - (A - 1) * c - r);
      a0 = (A + 1) + (A - 1) * c + r;
      a1 = -2 * ((A - 1) + (A + 1) * c);
      a2 = (A + 1) + (A - 1) * c - r;
      break;
    case Section::kPeaking:
      b0 = 1 + alpha * A;
      b1 = -2 * c;
      b2 = 1 - alpha * A;
      a0 = 1 + alpha / A;
      a1 = -2 * c;
      a2 = 1 - alpha / A;
      break;
    default:
      b0 = A * ((A + 1) + (A - 1) * c + r);
      b1 = -2 * A * ((A - 1) + (A + 1) * c);
      b2 = A * ((A + 1) + (A - 1) * c - r);
      a0 = (A + 1) - (A - 1) * c + r;
      a1 = 2 * ((A - 1) - (A + 1) * c);
      a2 = (A + 1) - (A - 1) * c - r;
      break;
  }
  double coefficient[5] = {a1 / a0, a2 / a0, b0 / a0, b1 / a0, b2 / a0};
  if (fabs(double(gainDb)) < 1e-6) coefficient[0] = coefficient[1] = coefficient[3] = coefficient[4] = 0.0;

  kdSetPage(kEQPage);
  kdEQWriteIndirect(k3BandControl, uint8_t(kdEQReadIndirect(k3BandControl) & ~0x10));
  for (int i = 0; i < 5; i++) {
    const uint32_t word = kdEQCoefficientWord(coefficient[i]);
    for (int b = 0; b < 4; b++) kdEQWriteIndirect(uint8_t(base + 4 * i + b), uint8_t(word >> (24 - 8 * b)));
  }
  kdEQWriteIndirect(k3BandControl, uint8_t(kdEQReadIndirect(k3BandControl) | 0x10));
  return 0;
}

// Target level in dB of bin k - 1 (k = 1..256) from the five band gains.
double TargetLevel(int k, const double g[5]) {
  auto curve = [k](double ga, double gb, int k1, int k2) {
    const double x = Log2(k) - Log2(k1);
    const double m = (Log2(k2) - Log2(k1)) / 2;
    const double u = x / m;
    return x < m ? ga + (gb - ga) * u * u / 2 : ga + (gb - ga) * (1 - (2 - u) * (2 - u) / 2);
  };
  static const double kRise12[] = {0.32, 0.52, 0.7, 0.85, 0.95};
  if (k <= 2) return g[0];
  if (k == 3) return g[0] + 0.95 * (g[1] - g[0]);
  if (k <= 5) return g[1];
  if (k <= 10) return g[1] + kRise12[k - 6] * (g[2] - g[1]);
  if (k <= 12) return g[2];
  if (k <= 30) return curve(g[2], g[3], 12, 31);
  if (k <= 34) return g[3];
  if (k <= 119) return curve(g[3], g[4], 34, 120);
  return g[4];
}

}  // namespace

void kdAudioResetEQRecords() {
  for (double& g : s_adGraphicEQGain) g = 0.0;
  s_dwGraphicEQFS = 48000;
}

uint32_t kdEQCoefficientWord(double c) {
  // Bits 0-30 hold the magnitude with 24 fraction bits; a larger one saturates.
  const double magnitude = fabs(c) * 16777216.0;
  const uint32_t m = magnitude >= 2147483647.0 ? 0x7FFFFFFFu : uint32_t(magnitude);
  return c < 0 ? 0x80000000u + m : m;
}

uint32_t kdGEQTapWord(double h) { return uint32_t(int32_t(h * 131072.0)) & 0xFFFFF; }

void kdEQWriteIndirect(uint8_t address, uint8_t value) {
  kdWriteReg(0xAA, address);
  kdDelay50ns();
  kdWriteReg(0xAB, value);
}

uint8_t kdEQReadIndirect(uint8_t address) {
  kdWriteReg(0xAA, address);
  kdDelay50ns();
  return kdReadReg(0xAB);
}

void kdAud3BandEQEnable(uint8_t enable) {
  kdSetPage(kEQPage);
  kdEQWriteIndirect(k3BandControl, uint8_t((kdEQReadIndirect(k3BandControl) & 0xF0) | (enable ? 0x7 : 0x0)));
}

long kdEQDesignLowShelf(float gainDb, long f0, float q, long fs, uint8_t base) {
  return DesignSection(Section::kLowShelf, gainDb, f0, q, fs, base);
}
long kdEQDesignPeaking(float gainDb, long f0, float q, long fs, uint8_t base) {
  return DesignSection(Section::kPeaking, gainDb, f0, q, fs, base);
}
long kdEQDesignHighShelf(float gainDb, long f0, float q, long fs, uint8_t base) {
  return DesignSection(Section::kHighShelf, gainDb, f0, q, fs, base);
}

long kdSet3BandEQPara(unsigned long band, unsigned long level, long f0, float q, long fs) {
  // The level as a number before the subtraction: below 50 it must not wrap.
  const float gain = (float(level) - 50.0f) * 12.0f / 50.0f;
  switch (band) {
    case 0: kdEQDesignLowShelf(gain, f0, q, fs, 0xC0); break;
    case 1: kdEQDesignPeaking(gain, f0, q, fs, 0xD4); break;
    case 2: kdEQDesignHighShelf(gain, f0, q, fs, 0xE8); break;
    default: break;
  }
  return 0;
}

void kdGEQWriteIndirect(uint8_t address, uint8_t value) {
  kdSetPage(kEQPage);
  kdWriteLogicalReg(0xAA, address);
  kdWriteLogicalReg(0xAB, value);
}

uint8_t kdGEQReadIndirect(uint8_t address) {
  kdSetPage(kEQPage);
  kdWriteLogicalReg(0xAA, address);
  return kdReadLogicalReg(0xAB);
}

void kdAudGraphicEQGain(unsigned long band, double level) {
  if (band < 5) s_adGraphicEQGain[band] = (level - 50.0) * 12.0 / 50.0;
}

void kdAudGraphicEQFS(unsigned long fs) { s_dwGraphicEQFS = uint32_t(fs); }

void kdAudGraphicEQEnable(uint8_t enable) {
  const uint8_t v = kdGEQReadIndirect(kGraphicControl);
  kdGEQWriteIndirect(kGraphicControl, enable ? uint8_t(v | 0x08) : uint8_t(v & ~0x08));
}

void kdGraphicEQTaps(double taps[kTaps]) {
  double H[kBins];
  // Bin k - 1 stands for (k - 1) fs / 512: the bins below fs / 2 are k = 1..256 at every rate, so
  // the band edges move with the rate.
  for (int k = 1; k <= kBins; k++)
    H[k - 1] = pow(-1.0, k - 1) * pow(10.0, TargetLevel(k, s_adGraphicEQGain) / 20.0);
  int32_t C[1024];
  for (int n = 0; n < 1024; n++) C[n] = int32_t(1024.0 * cos(kTwoPi * n / 1024.0));
  int32_t Hq[kBins];
  for (int b = 0; b < kBins; b++) Hq[b] = int32_t(1024.0 * H[b]);
  for (int n = 0; n < kTaps; n++) {
    int32_t S = 0;
    for (int j = 1; j < kBins; j++) S += Hq[j] * C[(j * (2 * n + 1)) % 1024];
    const double h = (H[0] + 2.0 * S / 1048576.0) / kTaps;
    taps[n] = h * (0.54 - 0.46 * cos(kTwoPi * n / (kTaps - 1)));
  }
}

long kdSetGraphicEQPara(void) {
  double taps[kTaps];
  kdGraphicEQTaps(taps);
  kdSetPage(kEQPage);
  kdGEQWriteIndirect(kGraphicControl, uint8_t(kdGEQReadIndirect(kGraphicControl) | 0x01));
  for (int n = 0; n < kBins; n++) {
    const uint32_t word = kdGEQTapWord(taps[n]);
    kdWriteLogicalReg(0xAC, uint8_t(n));
    kdWriteLogicalReg(0xAD, uint8_t(word >> 16));
    kdWriteLogicalReg(0xAE, uint8_t(word >> 8));
    kdWriteLogicalReg(0xAF, uint8_t(word));
  }
  kdGEQWriteIndirect(kGraphicControl, uint8_t(kdGEQReadIndirect(kGraphicControl) & ~0x02));
  kdGEQWriteIndirect(kGraphicControl, uint8_t(kdGEQReadIndirect(kGraphicControl) | 0x02));
  return 0;
}
