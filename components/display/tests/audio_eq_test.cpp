// The equaliser design against an independent numpy reference (audio_eq_reference.py, written from
// the cookbook and textbook formulas), read back from the coefficient memory of the simulated chip.
#include <math.h>
#include <stdio.h>

#include <sstream>

#include "audio_fixture.h"

namespace audiotest {
namespace {

using VP = sim::VideoProcessorModel;

// Runs the reference script and parses the numbers it prints. A failed start or output that is not
// numeric gives an empty or short vector rather than an error, so callers assert the size before
// they index it.
std::vector<double> Reference(const std::string& args) {
  const std::string command = std::string("/usr/bin/python3 ") + AUDIO_EQ_REFERENCE + " " + args;
  FILE* p = popen(command.c_str(), "r");
  std::vector<double> values;
  if (!p) return values;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  pclose(p);
  std::istringstream in(text);
  double v;
  while (in >> v) values.push_back(v);
  return values;
}

// Bit 31 is the sign and the other 31 bits are the magnitude with 24 fraction bits: 0x01000000 is
// 1.0 and 0x80800000 is -0.5.
double FromWord(uint32_t w) {
  const double magnitude = double(w & 0x7FFFFFFF) / 16777216.0;
  return (w & 0x80000000u) ? -magnitude : magnitude;
}

// Shifting left by 12 moves bit 19 into the sign position, and the shift back extends it. With 17
// fraction bits 0x80000 becomes -4.0 and 0x0FFFFF becomes -1/131072.
double TapFromWord(uint32_t w) { return double(int32_t(w << 12) >> 12) / 131072.0; }

// |H| in dB of the section a1 a2 b0 b1 b2 (a0 = 1) at angular frequency w.
double MagnitudeDb(const double c[5], double w) {
  // Numerator and denominator are evaluated on the unit circle as real and imaginary parts. The
  // ratio below is one of powers, hence 10 and not 20 before the logarithm.
  const double re_n = c[2] + c[3] * cos(w) + c[4] * cos(2 * w), im_n = -(c[3] * sin(w) + c[4] * sin(2 * w));
  const double re_d = 1 + c[0] * cos(w) + c[1] * cos(2 * w), im_d = -(c[0] * sin(w) + c[1] * sin(2 * w));
  return 10 * log10((re_n * re_n + im_n * im_n) / (re_d * re_d + im_d * im_d));
}

class Equaliser : public AudioLayer {
 protected:
  // The five coefficients of the section at base, as the coefficient memory holds them.
  void Section(uint8_t base, uint32_t words[5]) const {
    // A section is five words of four bytes, most significant byte first, so the one at 0xC0 ends
    // at 0xD3 and the next begins at 0xD4.
    for (int i = 0; i < 5; i++) {
      words[i] = 0;
      for (int b = 0; b < 4; b++) words[i] = words[i] << 8 | vp->Get(58, uint8_t(base + 4 * i + b));
    }
  }
  // The taps loaded, in order: tap index and bits 16-19 through 0xAC/0xAD, bits 8-15 and 0-7
  // through 0xAE/0xAF.
  std::vector<uint32_t> LoadedTaps() const {
    std::vector<uint32_t> taps;
    const std::vector<VP::Access> writes = vp->Writes();
    // A tap is a write on page 59 followed directly by one on page 60. Tap word 0x14CCC arrives as
    // value 1 on page 59, then register 0x4C with value 0xCC on page 60.
    for (size_t i = 0; i + 1 < writes.size(); i++) {
      if (writes[i].page != 59 || writes[i + 1].page != 60) continue;
      // The register of the first write is the tap index, so this fails when a tap is skipped,
      // repeated or out of order.
      EXPECT_EQ(taps.size(), writes[i].reg);
      taps.push_back(writes[i].value << 16 | writes[i + 1].reg << 8 | writes[i + 1].value);
    }
    return taps;
  }
  // Values written to one indirect control register, in order.
  std::vector<uint32_t> ControlWrites(uint8_t reg) const {
    std::vector<uint32_t> values;
    for (const VP::Access& a : vp->Writes())
      if (a.page == 58 && a.reg == reg) values.push_back(a.value);
    return values;
  }
};

TEST_F(Equaliser, BiquadSectionsMatchTheCookbook) {
  struct Case {
    unsigned long band;
    unsigned long level;
    long f0;
    float q;
    long fs;
    const char* kind;
    uint8_t base;
  };
  const Case cases[] = {
      {0, 75, 300, 2.0f, 48000, "low", 0xC0},     {1, 25, 1000, 2.0f, 48000, "peak", 0xD4},
      {2, 100, 4500, 2.0f, 48000, "high", 0xE8},  {0, 0, 1000, 1.0f, 48000, "low", 0xC0},
      {1, 100, 3000, 1.0f, 48000, "peak", 0xD4},  {2, 10, 10000, 1.0f, 48000, "high", 0xE8},
      {1, 60, 12000, 0.7f, 44100, "peak", 0xD4},
  };
  for (const Case& c : cases) {
    // Level 50 is 0 dB and the ends are 12 dB away: 75 gives 6 dB, 25 gives -6 dB and 10 gives
    // -9.6 dB.
    const double gain = (double(c.level) - 50) * 12 / 50;
    SCOPED_TRACE(testing::Message() << c.kind << " " << gain << " dB " << c.f0 << " Hz q " << c.q);
    // Each case starts with an empty log, since the control writes are counted at its end.
    vp->ClearLog();
    EXPECT_EQ(0, kdSet3BandEQPara(c.band, c.level, c.f0, c.q, c.fs));
    std::ostringstream args;
    args << "biquad " << c.kind << " " << gain << " " << c.f0 << " " << double(c.q) << " " << c.fs;
    const std::vector<double> ref = Reference(args.str());
    // Eight numbers: the five coefficients, then the magnitude in dB at zero frequency, at f0 and
    // at half the sampling rate.
    ASSERT_EQ(8u, ref.size()) << "python3-numpy missing? (scripts/setup)";
    uint32_t words[5];
    Section(c.base, words);
    double coefficient[5];
    for (int i = 0; i < 5; i++) {
      coefficient[i] = FromWord(words[i]);
      // The tolerance is two steps of the 24-bit fraction.
      EXPECT_NEAR(ref[i], coefficient[i], 1.0 / (1 << 23)) << "coefficient " << i;
    }
    const double w0 = 2 * M_PI * c.f0 / c.fs;
    // The response is computed from the words read back, so it includes their rounding and shows
    // what the stored section really does.
    EXPECT_NEAR(ref[5], MagnitudeDb(coefficient, 0), 0.01);
    EXPECT_NEAR(ref[6], MagnitudeDb(coefficient, w0), 0.01);
    EXPECT_NEAR(ref[7], MagnitudeDb(coefficient, M_PI), 0.01);
    // What the gain asks for: a shelf reaches it on its side and half of it at f0, a peak at f0.
    const std::string kind = c.kind;
    EXPECT_NEAR(kind == "low" ? gain : 0, MagnitudeDb(coefficient, 0), 0.01);
    EXPECT_NEAR(kind == "peak" ? gain : gain / 2, MagnitudeDb(coefficient, w0), 0.01);
    EXPECT_NEAR(kind == "high" ? gain : 0, MagnitudeDb(coefficient, M_PI), 0.01);
    // Bit 4 of the control is cleared around the coefficient writes.
    const std::vector<uint32_t> control = ControlWrites(0xFC);
    ASSERT_EQ(2u, control.size());
    EXPECT_EQ(0u, control[0] & 0x10);
    EXPECT_EQ(0x10u, control[1] & 0x10);
  }
}

TEST_F(Equaliser, FlatSectionIsExactlyUnity) {
  // The bytes of all three sections are filled first, so that the zeros expected below must have
  // been written and not merely left there.
  for (uint8_t r = 0xC0; r < 0xFC; r++) vp->Set(58, r, 0x5A);
  for (unsigned long band = 0; band < 3; band++) kdSet3BandEQPara(band, 50, 1000, 2.0f, 48000);
  for (uint8_t base : {0xC0, 0xD4, 0xE8}) {
    uint32_t words[5];
    Section(base, words);
    // Only b0 is set, at 1.0, so the output equals the input.
    const uint32_t expected[5] = {0, 0, 0x01000000, 0, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(expected[i], words[i]) << std::hex << int(base) << " " << i;
  }
}

TEST_F(Equaliser, CoefficientFormatIsSignAndMagnitudeMostSignificantByteFirst) {
  // 0.5 times 2^24 is 0x00800000, and the sign bit makes it 0x80800000.
  EXPECT_EQ(0x80800000u, kdEQCoefficientWord(-0.5));
  EXPECT_EQ(0x01800000u, kdEQCoefficientWord(1.5));
  EXPECT_EQ(0x00000000u, kdEQCoefficientWord(0.0));
  EXPECT_EQ(0x7FFFFFFFu, kdEQCoefficientWord(1000.0));  // beyond the format: the largest magnitude
  // A cut's low shelf has a negative a1 (near -2): its first byte carries the sign.
  kdSet3BandEQPara(0, 0, 300, 2.0f, 48000);
  // 0x81 is the sign bit together with an integer part of 1, as the magnitude lies between 1 and
  // 2.
  EXPECT_EQ(0x81, vp->Get(58, 0xC0));
}

TEST_F(Equaliser, ZeroQWritesNothing) {
  vp->Set(58, 0xFC, 0x07);
  EXPECT_EQ(0, kdSet3BandEQPara(1, 75, 1000, 0.0f, 48000));
  // The design function reports the refusal with 1, while kdSet3BandEQPara returns 0 for the same
  // zero q and for a band it does not have. Its result therefore does not tell whether anything
  // was written.
  EXPECT_EQ(1, kdEQDesignLowShelf(3.0f, 1000, 0.0f, 48000, 0xC0));
  EXPECT_TRUE(vp->Log().empty()) << VP::Describe(vp->Log());
  EXPECT_EQ(0, kdSet3BandEQPara(3, 75, 1000, 1.0f, 48000));  // no band 3
  EXPECT_TRUE(vp->Log().empty()) << VP::Describe(vp->Log());
}

// At 12 dB, A is about 1.995 and A + 1/A about 2.496. With S = 20 the sum is 2.496 * -0.95 + 2,
// about -0.37, which has no real square root.
TEST_F(Equaliser, SteepShelfWhoseSlopeCannotBeMetWritesNothing) {
  // (A + 1/A)(1/S - 1) + 2 < 0 for a slope far above 1.
  EXPECT_EQ(1, kdEQDesignHighShelf(12.0f, 1000, 20.0f, 48000, 0xE8));
  EXPECT_TRUE(vp->Log().empty());
}

TEST_F(Equaliser, FlatGraphicEqualiserIsACentredLowPassOfUnitGain) {
  kdAudGraphicEQFS(48000);
  for (unsigned long b = 0; b < 5; b++) kdAudGraphicEQGain(b, 50.0);
  double taps[512];
  kdGraphicEQTaps(taps);
  const std::vector<double> ref = Reference("fir 48000 0 0 0 0 0");
  ASSERT_EQ(512u, ref.size()) << "python3-numpy missing? (scripts/setup)";
  double sum = 0;
  for (int n = 0; n < 512; n++) {
    EXPECT_NEAR(ref[n], taps[n], 2e-3) << n;
    // With 512 taps the centre falls between 255 and 256, so tap n mirrors tap 511 - n and the
    // peak is a pair of equal taps.
    EXPECT_NEAR(taps[n], taps[511 - n], 1e-9) << n;
    sum += taps[n];
  }
  EXPECT_NEAR(0.636, taps[255], 2e-3);
  EXPECT_NEAR(0.636, taps[256], 2e-3);
  for (int n = 0; n < 512; n++) {
    if (n == 255 || n == 256) continue;
    EXPECT_LT(fabs(taps[n]), taps[255]) << n;
  }
  // The sum of the taps is the gain at zero frequency, here 1 or 0 dB.
  EXPECT_NEAR(1.0, sum, 0.01);
}

TEST_F(Equaliser, GraphicBandsMatchTheReference) {
  struct Case {
    unsigned long fs;
    double levels[5];
    const char* args;
  };
  // The levels map to dB as for the three-band sections: 60 is 2.4 dB and 20 is -7.2 dB, in the
  // order of the script's arguments.
  const Case cases[] = {
      {48000, {0, 25, 50, 75, 100}, "fir 48000 -12 -6 0 6 12"},
      {44100, {100, 60, 20, 90, 40}, "fir 44100 12 2.4 -7.2 9.6 -2.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    kdAudGraphicEQFS(c.fs);
    for (unsigned long b = 0; b < 5; b++) kdAudGraphicEQGain(b, c.levels[b]);
    double taps[512];
    kdGraphicEQTaps(taps);
    const std::vector<double> ref = Reference(c.args);
    ASSERT_EQ(512u, ref.size());
    for (int n = 0; n < 512; n++) EXPECT_NEAR(ref[n], taps[n], 2e-3) << n;
  }
}

TEST_F(Equaliser, LoadWritesTheFirstHalfOfTheTapsBetweenTheControlSteps) {
  // Bit 3 is the enable bit. It is on before the load, so the control values expected at the end
  // show that the load carries it along.
  vp->Set(58, 0x00, 0x08);
  kdAudGraphicEQGain(4, 80.0);
  EXPECT_EQ(0, kdSetGraphicEQPara());
  double taps[512];
  kdGraphicEQTaps(taps);
  const std::vector<uint32_t> loaded = LoadedTaps();
  // Half of the 512 taps is enough to describe the filter, because the second half mirrors the
  // first.
  ASSERT_EQ(256u, loaded.size());
  for (int n = 0; n < 256; n++) {
    EXPECT_EQ(kdGEQTapWord(taps[n]), loaded[n]) << n;
    EXPECT_NEAR(taps[n], TapFromWord(loaded[n]), 1.0 / 131072) << n;
  }
  // Bit 0 set before the taps, bit 1 pulsed after them; the enable bit stays.
  EXPECT_EQ((std::vector<uint32_t>{0x09, 0x09, 0x0B}), ControlWrites(0x00));
}

TEST_F(Equaliser, TapFormatIsTwentyBitTwosComplement) {
  EXPECT_EQ(0x0FFFFFu, kdGEQTapWord(-1.0 / 131072));
  EXPECT_EQ(0x00001u, kdGEQTapWord(1.0 / 131072));
  // 0.65 * 131072 is 85196.8, and the fraction is dropped: 85196 is 0x14CCC.
  EXPECT_EQ(0x14CCCu, kdGEQTapWord(0.65));
  EXPECT_EQ(0x80000u, kdGEQTapWord(-4.0));
}

TEST_F(Equaliser, GainOfAnUnknownBandChangesNothing) {
  double before[512], after[512];
  kdGraphicEQTaps(before);
  kdAudGraphicEQGain(5, 100.0);
  kdGraphicEQTaps(after);
  EXPECT_EQ(0, memcmp(before, after, sizeof before));
  // A valid band does change the taps, which shows that the comparison above would have noticed a
  // change.
  kdAudGraphicEQGain(0, 100.0);
  kdGraphicEQTaps(after);
  EXPECT_NE(0, memcmp(before, after, sizeof before));
  EXPECT_TRUE(vp->Log().empty());  // gains reach the chip only with the next design
}

TEST_F(Equaliser, EnablesKeepTheOtherControlBits) {
  vp->Set(58, 0x00, 0x03);
  kdAudGraphicEQEnable(1);
  EXPECT_EQ(0x0B, vp->Get(58, 0x00));
  kdAudGraphicEQEnable(0);
  EXPECT_EQ(0x03, vp->Get(58, 0x00));
  // This enable covers bits 0 to 2, unlike the single bit 3 of the graphic equaliser. Bit 4, which
  // the coefficient load toggles, has to survive both calls: 0x10 becomes 0x17 and then 0x10
  // again.
  vp->Set(58, 0xFC, 0x10);
  kdAud3BandEQEnable(1);
  EXPECT_EQ(0x17, vp->Get(58, 0xFC));
  kdAud3BandEQEnable(0);
  EXPECT_EQ(0x10, vp->Get(58, 0xFC));
}

}  // namespace
}  // namespace audiotest
