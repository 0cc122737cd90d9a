// The ADC calibration: the gain step and convergence rules, and whole runs on the simulated
// capture's pixel probe (sim/adc_probe.h), whose converters start off their targets.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "quality_fixture.h"
#include "sim/adc_probe.h"

namespace qualitytest {
namespace {

using sim::AdcProbeModel;
using CalibrationTest = Quality;

TEST_F(CalibrationTest, GetStepBySixteenSamples) {
  TADCCalibration* c = dynamic_cast<TADCCalibration*>(Item<TIQuality>("calibration"));
  ASSERT_NE(nullptr, c);
  c->SetSampleCount(16);
  const std::pair<int32_t, int32_t> cases[] = {{113, 4}, {112, 3},  {81, 3},   {80, 2},   {49, 2},   {48, 1},
                                               {1, 1},   {0, 0},    {-48, -1}, {-49, -2}, {-81, -3}, {-113, -4}};
  for (const auto& c2 : cases) EXPECT_EQ(c2.second, c->GetStep(c2.first)) << c2.first;
}

TEST(CalibrationCheck, ConvergenceKeepsThePassNearerTheTarget) {
  struct Case {
    int32_t previous, current;
    bool done;
    int32_t kept;  // the error that stands
    uint8_t gain;
  };
  const Case cases[] = {
      {10, -20, true, 10, 100},    // sign changed within 2n; the previous pass was nearer
      {20, -10, true, -10, 101},   // the current one is nearer
      {40, -10, true, -10, 101},   // only the current error must lie within 2n
      {10, 5, false, 5, 101},      // no change of sign: go on
      {-10, 40, false, 40, 101},   // out of 2n
      {7, 0, true, 0, 101},        // no error: done at once
      {-16, 16, true, 16, 101},    // a tie keeps the current pass
  };
  for (const Case& c : cases) {
    _tagError e = {c.current, 101, 0, c.previous, 100, 0};
    TADCCalibration::CalibartionGainCheck(&e, 16);
    EXPECT_EQ(c.done, e.done != 0) << c.previous << " -> " << c.current;
    EXPECT_EQ(c.kept, e.error) << c.previous << " -> " << c.current;
    EXPECT_EQ(c.gain, e.gain) << c.previous << " -> " << c.current;
  }
}

TEST(CalibrationCheck, StabilityNeverLeavesTheRow) {
  _tagPixel row[4] = {{10, 10, 10}, {10, 10, 10}, {10, 10, 10}, {10, 10, 10}};
  EXPECT_EQ(1, TADCCalibration::IsSamePixelByAverage(row, 4, 0, 3));
  EXPECT_EQ(1, TADCCalibration::IsSamePixelByAverage(row, 4, 3, 2));
  EXPECT_EQ(0, TADCCalibration::IsSamePixelByAverage(row, 4, 2, 3));  // forwards past the end
  EXPECT_EQ(0, TADCCalibration::IsSamePixelByAverage(row, 4, 4, 3));
  uint16_t start = 0, stop = 0;
  EXPECT_EQ(0, TADCCalibration::DetectColorBlock(row, 4, 4, &start, &stop, 3));
  EXPECT_EQ(4, start);
}

class Run : public Quality {
 protected:
  TICalibration* Calibration() {
    TIQuality* q = Item<TIQuality>("calibration");
    return static_cast<TICalibration*>(q);  // TICalibration and TIQuality share the object's start
  }
  uint8_t Gain(uint8_t reg) { return vp->Get(32, reg); }
  void Gains(uint8_t r, uint8_t g, uint8_t b) {
    vp->Set(32, 152, r);
    vp->Set(32, 156, g);
    vp->Set(32, 154, b);
  }
};

struct RunCase {
  ADCChannel_e channel;
  uint8_t rgb;
  AdcProbeModel::Pattern pattern;
  AdcProbeModel::Offsets offsets;
  _tagPixel target;
  uint8_t setupValue;  // page 32 registers 120-122 during a PC run
};

TEST_F(Run, GainsConvergeOnTheirTargets) {
  const RunCase cases[] = {
      {ADC_CHANNEL_PC, 1, AdcProbeModel::Pattern::kWhite, {12, -9, 4}, {250, 250, 250}, 1},
      {ADC_CHANNEL_PC, 0, AdcProbeModel::Pattern::kWhite, {-6, 10, 0}, {235, 235, 235}, 16},
      {ADC_CHANNEL_SCART, 0, AdcProbeModel::Pattern::kWhite, {5, 5, -15}, {220, 220, 220}, 0},
      {ADC_CHANNEL_YPBPR, 0, AdcProbeModel::Pattern::kColorBars, {-8, 3, 9}, {240, 235, 240}, 0},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(int(c.channel) * 10 + c.rgb);
    Gains(128, 128, 128);
    vp->Set(32, 120, 0x5A);
    vp->Set(32, 121, 0x5B);
    vp->Set(32, 122, 0x5C);
    AdcProbeModel probe(*vp, c.pattern, 720, 480, 200, c.offsets);
    vp->ClearLog();
    _tagADCCalibrationResult result = {};
    EXPECT_EQ(ZU_OK, Calibration()->Tune(c.channel, c.rgb, &result));
    // The captured colours land within one gain step of their targets.
    const uint16_t x = c.channel == ADC_CHANNEL_YPBPR ? 0 : 360;
    EXPECT_NEAR(c.target.green, probe.Captured(1, x, 240), 2);
    if (c.channel != ADC_CHANNEL_YPBPR) {
      EXPECT_NEAR(c.target.red, probe.Captured(0, x, 240), 2);
      EXPECT_NEAR(c.target.blue, probe.Captured(2, x, 240), 2);
    } else {
      EXPECT_NEAR(c.target.red, probe.Captured(0, 5 * 90 + 45, 240), 2);
      EXPECT_NEAR(c.target.blue, probe.Captured(2, 6 * 90 + 45, 240), 2);
    }
    // The set-up registers of a PC run during it, and all of them put back.
    if (c.channel == ADC_CHANNEL_PC) {
      for (uint8_t reg : {120, 121, 122})
        EXPECT_NE(vp->Writes(32).end(), std::find(vp->Writes(32).begin(), vp->Writes(32).end(),
                                                   sim::VideoProcessorModel::Write(32, reg, c.setupValue)));
    }
    EXPECT_EQ(0x5A, vp->Get(32, 120));
    EXPECT_EQ(0x5C, vp->Get(32, 122));
    // The result: the flag, the targets and the gains now in the registers.
    EXPECT_EQ(c.channel == ADC_CHANNEL_PC ? c.rgb : 0, result.bytes[0]);
    EXPECT_EQ(c.channel == ADC_CHANNEL_PC && !c.rgb ? 235 : 250, result.bytes[1]);
    EXPECT_EQ(240, result.bytes[4]);
    EXPECT_EQ(220, result.bytes[7]);
    const int at = 10 + 3 * int(c.channel);
    EXPECT_EQ(Gain(152), result.bytes[at]);
    EXPECT_EQ(Gain(156), result.bytes[at + 1]);
    EXPECT_EQ(Gain(154), result.bytes[at + 2]);
  }
}

TEST_F(Run, SetUpRegistersComeBack) {
  for (ADCChannel_e channel : {ADC_CHANNEL_PC, ADC_CHANNEL_SCART}) {
    AdcProbeModel probe(*vp, AdcProbeModel::Pattern::kWhite, 720, 480, 200, {0, 0, 0});
    Gains(128, 128, 128);
    vp->Set(32, 120, 0x33);
    // Every register the run writes, except gains and probe position, holds its old value after.
    // (Only plain pages: page 1 register 169 and page 4 register 100 lie in banked ranges of the
    // chip, and the bank the probe selects meanwhile decides where their restore lands.)
    std::map<std::pair<uint8_t, uint32_t>, uint8_t> old;
    for (int page = 0; page < 256; page++)
      for (int reg = 0; reg < 256; reg++) old[{uint8_t(page), uint32_t(reg)}] = vp->Get(uint8_t(page), uint8_t(reg));
    vp->ClearLog();
    _tagADCCalibrationResult result = {};
    EXPECT_EQ(ZU_OK, Calibration()->Tune(channel, 1, &result));
    int changed = 0;
    for (const auto& a : vp->Writes()) {
      if (a.page == 32 && (a.reg == 152 || a.reg == 154 || a.reg == 156)) continue;
      if (a.page == 0 && a.reg >= 147 && a.reg <= 149) continue;
      if (a.page != 2 && a.page != 32) continue;
      changed++;
      EXPECT_EQ(old[std::make_pair(a.page, a.reg)], vp->Get(a.page, uint8_t(a.reg)))
          << "channel " << int(channel) << " " << sim::VideoProcessorModel::Describe(a);
    }
    EXPECT_EQ(channel == ADC_CHANNEL_PC ? 6 : 4, changed);
  }
}

TEST_F(Run, ComponentNeedsEightBars) {
  AdcProbeModel probe(*vp, AdcProbeModel::Pattern::kFourBars, 720, 480, 200, {0, 0, 0});
  Gains(128, 128, 128);
  _tagADCCalibrationResult result;
  memset(&result, 0xEE, sizeof result);
  EXPECT_EQ(1, Calibration()->Tune(ADC_CHANNEL_YPBPR, 0, &result));
  for (uint8_t b : result.bytes) EXPECT_EQ(0xEE, b);
  EXPECT_EQ(128, Gain(152));
}

TEST_F(Run, AnUnknownChannelTouchesNothing) {
  vp->ClearLog();
  vp->LogReads(true);
  _tagADCCalibrationResult result;
  memset(&result, 0xEE, sizeof result);
  EXPECT_EQ(1, Calibration()->Tune(ADCChannel_e(3), 1, &result));
  EXPECT_TRUE(vp->Log().empty());
  for (uint8_t b : result.bytes) EXPECT_EQ(0xEE, b);
}

// A converter so far off that 100 passes of at most 4 steps cannot reach the target: the result is
// filled with the gains as they stand and the run answers 2.
TEST_F(Run, ARunThatDoesNotConvergeSaysSo) {
  AdcProbeModel probe(*vp, AdcProbeModel::Pattern::kWhite, 720, 480, 100, {-120, -120, -120});
  Gains(128, 128, 128);
  _tagADCCalibrationResult result = {};
  EXPECT_EQ(2, Calibration()->Tune(ADC_CHANNEL_PC, 1, &result));
  EXPECT_EQ(255, Gain(152));  // at the end of its range, not wrapped round
  EXPECT_EQ(255, result.bytes[10]);
}

TEST_F(Run, TargetsAreKeptAndAComponentRunClearsTheFlag) {
  TICalibration* c = Calibration();
  _tagPixel t = {};
  EXPECT_EQ(ZU_OK, c->GetPCTarget(nullptr));
  EXPECT_EQ(ZU_OK, c->GetYpbprTarget(&t));
  EXPECT_EQ(240, t.red);
  EXPECT_EQ(235, t.green);
  EXPECT_EQ(ZU_OK, c->SetSCARTTarget({200, 201, 202}));
  EXPECT_EQ(ZU_OK, c->GetSCARTTarget(&t));
  EXPECT_EQ(201, t.green);
  Gains(128, 128, 128);
  {
    AdcProbeModel probe(*vp, AdcProbeModel::Pattern::kColorBars, 720, 480, 200, {0, 0, 0});
    _tagADCCalibrationResult result = {};
    EXPECT_EQ(ZU_OK, c->Tune(ADC_CHANNEL_YPBPR, 1, &result));
    EXPECT_EQ(0, result.bytes[0]);
  }
  AdcProbeModel probe(*vp, AdcProbeModel::Pattern::kWhite, 720, 480, 200, {0, 0, 0});
  _tagADCCalibrationResult result = {};
  EXPECT_EQ(ZU_OK, c->Tune(ADC_CHANNEL_SCART, 1, &result));
  EXPECT_EQ(0, result.bytes[0]);
  EXPECT_EQ(202, result.bytes[9]);
}

}  // namespace
}  // namespace qualitytest
