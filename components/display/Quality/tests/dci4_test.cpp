// DCI4 dynamic contrast on the simulated video processor: the shipped records, the layout, the
// levels and attributes, the cycle's gates, and whole measurement sequences against the reference
// cycles of dci4_oracle.py (made at build time).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pq_algorithms.h"
#include "pq_backlight.h"
#include "pq_dci4.h"
#include "pq_dispatch.h"
#include "pq_model_fixture.h"

namespace pqtest {
namespace {

using DCI4 = PQModel;

// Six bins of 24 levels reach 144, then ten of 88 reach 1024. Each entry is a bin's upper edge, so
// bin 0 covers 0 to 24.
const std::vector<uint16_t> kEdges = {24, 48, 72, 96, 120, 144, 232, 320, 408, 496, 584, 672, 760, 848, 936, 1024};

// The setter gets the address of the parameter as an integer, so the value is only valid for the
// duration of the call.
void Set(uint32_t id, uint32_t value) { kdPQDCI4SetFacMode(id, reinterpret_cast<uintptr_t>(&value), sizeof value); }
std::vector<uint16_t> Target() { return std::vector<uint16_t>(gDCIGblData.wTargetCurve, gDCIGblData.wTargetCurve + 16); }
std::vector<uint16_t> Applied() {
  std::vector<uint16_t> out;
  // The applied curve is kept in 1/32 of a point, and the division drops the fraction: 4624 / 32
  // gives 144 and a remainder of 16 is lost.
  for (uint16_t v : gDCIGblData.wAppliedCurve) out.push_back(uint16_t(v / 32));
  return out;
}
// The ten-bit points of page 19 registers 16..35.
std::vector<uint16_t> ChipCurve(const VideoProcessorModel& vp) {
  std::vector<uint16_t> out;
  for (int i = 0; i < 16; i++) {
    uint32_t v = 0;
    for (int bit = 0; bit < 10; bit++) {
      // Sixteen points of ten bits fill 20 registers without gaps, low bit first. Point 1 starts
      // at bit 10, which is register 17, bit 2, so most points straddle two registers.
      const int n = 10 * i + bit;
      v |= uint32_t(vp.Get(19, uint8_t(16 + n / 8)) >> (n % 8) & 1) << bit;
    }
    out.push_back(uint16_t(v));
  }
  return out;
}

TEST_F(DCI4, TheShippedRecordsDecodeFieldByField) {
  DCI4Option o;
  DCI4OptionDecode(s_TDCI4_Param, &o);
  EXPECT_EQ(10, o.ucStrength);
  EXPECT_EQ(50, o.ucShapeMix);
  EXPECT_EQ(6, o.ucDarkBins);
  EXPECT_EQ(6, o.ucMidBins);
  EXPECT_EQ(4, o.ucBrightBins);
  EXPECT_EQ(1126, o.wDarkMax);
  EXPECT_EQ(204, o.wDarkMin);
  EXPECT_EQ(307, o.wBrightMin);
  EXPECT_EQ(820, o.wMidKernel[2]);
  EXPECT_EQ(52, o.wBrightKernel[4]);
  PWMOption p;
  PWMOptionDecode(o.ucPWM, &p);
  EXPECT_EQ(119904u, p.dwPeriod);
  EXPECT_EQ(65, p.wMinPercent);
  EXPECT_EQ(1, p.ucInvert);
  EXPECT_EQ(1, p.ucChannel);
  EXPECT_EQ(0, p.wAplX[5]);
  DCI4OptionDecode(gUserDCIOptionDefault, &o);
  EXPECT_EQ(4, o.ucMidBins);
  EXPECT_EQ(716, o.wBrightMin);
  PWMOptionDecode(o.ucPWM, &p);
  // The backlight block inside the default contrast record must be byte for byte the backlight's
  // own default, so that loading either one gives the same panel settings.
  EXPECT_EQ(0, memcmp(o.ucPWM, gUserPWMOptionDefault, kPWMOptionSize));
}

TEST_F(DCI4, InitLaysOutTheBinsAndWritesTheIdentity) {
  kdPQDCI4Init();
  EXPECT_EQ(kEdges, std::vector<uint16_t>(gDCIGblData.wEdge, gDCIGblData.wEdge + 16));
  // The edge registers take a quarter of the ten-bit edge. The last one, 1024 / 4 = 256, does not
  // fit a byte and is written as 255; for the same reason the last curve point reads 1023.
  for (int i = 0; i < 16; i++) EXPECT_EQ(kEdges[i] >= 1023 ? 255 : kEdges[i] / 4, vp->Get(19, uint8_t(i))) << i;
  EXPECT_EQ(std::vector<uint16_t>({24, 48, 72, 96, 120, 144, 232, 320, 408, 496, 584, 672, 760, 848, 936, 1023}),
            ChipCurve(*vp));
  EXPECT_EQ(1, kdPQGetPWMSatus());
  EXPECT_EQ(80000u, gUserPWMOption.dwPeriod);  // the backlight's defaults
  // The curve registers are written between the gate's clearing and setting.
  const std::vector<Access> writes = vp->Writes();
  size_t first = 0;
  while (first < writes.size() && !(writes[first].page == 19 && writes[first].reg == 16)) first++;
  // Keeps the indexes below in range: first - 1 would wrap at 0, and first + 20 must still be a
  // logged write.
  ASSERT_TRUE(first > 0 && first + 20 < writes.size());
  EXPECT_EQ(VideoProcessorModel::Write(16, 23, 0x00), writes[first - 1]);
  EXPECT_EQ(VideoProcessorModel::WriteIndexed(19, 35, vp->Get(19, 35)), writes[first + 19]);
  // Twenty curve writes occupy first to first + 19, so the gate has to be set by the very next
  // write, with nothing in between.
  EXPECT_EQ(VideoProcessorModel::Write(16, 23, 0x40), writes[first + 20]);
}

TEST_F(DCI4, AFlatHistogramGivesTheIdentity) {
  kdPQDCI4Init();
  std::vector<uint16_t> bins;
  // Forty pixels per level: 960 in a bin 24 wide, 3520 in one 88 wide. The cumulative share then
  // equals the bin's edge, and the tolerance of 2 leaves room for integer rounding.
  for (int i = 0; i < 16; i++) bins.push_back(uint16_t((kEdges[i] - (i ? kEdges[i - 1] : 0)) * 40));
  Measure(bins, 100, 1);
  kdPQDCI4Check();
  for (int i = 0; i < 16; i++) EXPECT_NEAR(kEdges[i], Target()[i], 2) << i;
}

TEST_F(DCI4, WithoutANewMeasurementACycleWritesNothing) {
  kdPQDCI4Init();
  Measure({500, 900, 1200, 800, 400, 300, 2000, 2500, 3000, 1000, 800, 500, 400, 300, 200, 100}, 90, 7);
  kdPQDCI4Check();
  const std::vector<uint16_t> applied = Applied();
  const uint16_t duty = gPWMGblData.wDuty;
  vp->ClearLog();
  kdPQDCI4Check();  // the same counter
  EXPECT_TRUE(vp->Writes().empty());
  EXPECT_EQ(applied, Applied());
  // The backlight's filter must not advance on a repeated measurement either, or the duty would
  // drift with the polling rate.
  EXPECT_EQ(duty, gPWMGblData.wDuty);

  struct Gate {
    uint16_t width, height, total;
  } gates[] = {{16, 31, 1000}, {720, 480, 15}};  // window product / 32 below 16; fewer than 16 counted
  // Continues after the 7 used above and grows with each case, so that a cycle is stopped by the
  // gate under test and not by an unchanged counter.
  uint8_t counter = 8;
  for (const Gate& g : gates) {
    Measure({g.total, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 90, counter++);
    // The high bits of each size sit in the upper nibble: 720 is 0x20 and 0xD0, 480 is 0x10 and
    // 0xE0. In the first case 16 * 31 / 32 is 15, just below the limit.
    vp->Set(14, 43, uint8_t((g.width >> 8) << 4));
    vp->Set(14, 44, uint8_t(g.width));
    vp->Set(14, 26, uint8_t((g.height >> 8) << 4));
    vp->Set(14, 41, uint8_t(g.height));
    vp->ClearLog();
    kdPQDCI4Check();
    EXPECT_TRUE(vp->Writes().empty()) << g.width << "x" << g.height;
  }
}

TEST_F(DCI4, LevelsSwitchTheCurveAndSetTheStrength) {
  kdPQDCI4Init();
  kdPQDCI4SetLevel(20);
  EXPECT_EQ(10, gUserDCIOption.ucStrength);
  kdPQDCI4SetLevel(4);
  EXPECT_EQ(4, gUserDCIOption.ucStrength);
  // 255 leaves the stored strength alone, whereas 20 was held to the maximum of 10.
  kdPQDCI4SetLevel(255);
  EXPECT_EQ(4, gUserDCIOption.ucStrength);
  EXPECT_EQ(0x01, vp->Get(19, 36) & 3);

  // A dark picture bends the curve; level 0 puts the identity back at once.
  Measure({9000, 8000, 6000, 3000, 100, 100, 100, 100, 100, 100, 100, 100, 100, 50, 50, 50}, 30, 1);
  kdPQDCI4SetLevel(10);
  // Only the measurement counter moves; the bins stay as measured. Each new value lets one more
  // cycle through, giving the applied curve time to move away from the identity.
  for (uint8_t counter = 1; counter < 20; counter++) {
    vp->Set(23, 144, counter);
    kdPQDCI4Check();
  }
  std::vector<uint16_t> identity = kEdges;
  identity[15] = 1023;
  EXPECT_NE(identity, ChipCurve(*vp));
  kdPQDCI4SetLevel(0);
  EXPECT_EQ(0, vp->Get(19, 36) & 3);
  // No check runs between the level change and this line, so SetLevel itself must have written the
  // identity.
  EXPECT_EQ(identity, ChipCurve(*vp));
  vp->ClearLog();
  kdPQDCI4SetLevel(0);  // already off
  EXPECT_TRUE(vp->Writes().empty());
  // Off with the backlight control on: the measurement still feeds the backlight.
  Measure({9000, 8000, 6000, 3000, 100, 100, 100, 100, 100, 100, 100, 100, 100, 50, 50, 50}, 30, 2);
  kdPQDCI4Check();
  EXPECT_EQ(identity, ChipCurve(*vp));
  EXPECT_EQ(30, gPWMParam);
  EXPECT_NE(1024, gPWMGblData.wDuty);
}

TEST_F(DCI4, AttributesOfTheLayoutAndTheLimits) {
  kdPQDCI4Init();
  Set(1100, 150);
  EXPECT_EQ(100, gUserDCIOption.ucShapeMix);
  vp->ClearLog();
  // 16 - 12 - 4 leaves 0 middle bins.
  Set(1101, 12);  // with 4 bright bins nothing is left for the middle: kept, the layout re-run
  EXPECT_EQ(6, gUserDCIOption.ucDarkBins);
  EXPECT_EQ(6, gUserDCIOption.ucMidBins);
  EXPECT_EQ(16u, WritesTo(19, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}).size());
  // The middle takes what the other two groups leave: 16 - 4 - 4 = 8.
  Set(1101, 4);
  EXPECT_EQ(4, gUserDCIOption.ucDarkBins);
  EXPECT_EQ(8, gUserDCIOption.ucMidBins);
  Set(1104, 40);  // 1024 - 4 * 40 - 4 * 88 = 512 over 8 middle bins
  EXPECT_EQ(40, gUserDCIOption.ucDarkWidth);
  EXPECT_EQ(64, gUserDCIOption.ucMidWidth);
  EXPECT_EQ(1024, gDCIGblData.wEdge[15]);
  EXPECT_EQ(160 + 8 * 64, gDCIGblData.wEdge[11]);
  // The field is 16 bits wide, so only the low half of the value is kept.
  Set(1106, 0x12345);
  EXPECT_EQ(0x2345, gUserDCIOption.wDarkMax);
  Set(1111, 99);
  EXPECT_EQ(99, gUserDCIOption.wBrightMin);
  // Backlight attributes pass through.
  Set(1207, 70);
  EXPECT_EQ(70, gUserPWMOption.wMaxPercent);
  uint32_t period = 0;
  kdPQDCI4Get(1200, &period, sizeof period);
  EXPECT_EQ(80000u, period);
}

TEST_F(DCI4, AnInvalidRecordLoadsTheDefaultsAndAShortOneIsRefused) {
  kdPQDCI4Init();
  uint8_t record[kDCI4OptionSize];
  memcpy(record, s_TDCI4_Param, sizeof record);
  // The counts must add up to 16, and these make 17.
  record[6] = 5;  // counts 6, 6, 5
  testing::internal::CaptureStdout();
  kdPQDCI4SetFacMode(1000, reinterpret_cast<uintptr_t>(record), sizeof record);
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("kdPQDCI4SetFacMode failed, load default setting"));
  EXPECT_EQ(4, gUserDCIOption.ucMidBins);  // the defaults: 6, 4, 6
  EXPECT_EQ(100, gUserDCIOption.ucShapeMix);
  // The fallback covers the embedded backlight settings too: the period is the default 80000, not
  // the record's 119904.
  EXPECT_EQ(80000u, gUserPWMOption.dwPeriod);

  record[6] = 4;
  kdPQDCI4SetFacMode(1000, reinterpret_cast<uintptr_t>(record), sizeof record);
  EXPECT_EQ(6, gUserDCIOption.ucMidBins);
  EXPECT_EQ(119904u, gUserPWMOption.dwPeriod);
  EXPECT_EQ(0, gUserDCIOption.ucPWM[0]);

  vp->ClearLog();
  kdPQDCI4SetFacMode(1000, reinterpret_cast<uintptr_t>(gUserDCIOptionDefault), kDCI4OptionSize - 1);
  EXPECT_TRUE(vp->Writes().empty());
  // A short record is dropped outright, without the fallback used for an invalid one: the defaults
  // would have put 4 here.
  EXPECT_EQ(6, gUserDCIOption.ucMidBins);
  const uint16_t half = 3;
  Set(1100, 7);
  kdPQDCI4SetFacMode(1100, reinterpret_cast<uintptr_t>(&half), sizeof half);
  EXPECT_EQ(7, gUserDCIOption.ucShapeMix);
}

// Steady dark pictures at one APL select the fixed step 4; a point one below its target then
// overshoots by three and lands on it the cycle after.
TEST_F(DCI4, TheFixedStepOvershootsAndThenLands) {
  kdPQDCI4Init();
  const std::vector<uint16_t> bins = {3000, 2500, 2000, 1500, 1000, 800, 600, 500, 400, 300, 200, 100, 100, 50, 50, 50};
  uint8_t counter = 1;
  for (int i = 0; i < 30; i++) {
    Measure(bins, 40, counter++);
    kdPQDCI4Check();
  }
  // The arithmetic below holds only for a step of 4, so the test stops here if the steady pictures
  // did not select it.
  ASSERT_EQ(4, gDCIGblData.ucFixedStep);
  // The target in 1/32 of a point, plus half a point: a target of 144 gives 4624.
  const uint32_t t = uint32_t(gDCIGblData.wTargetCurve[5]) * 32 + 16;
  gDCIGblData.wAppliedCurve[5] = uint16_t(t - 1);
  Measure(bins, 40, counter++);
  kdPQDCI4Check();
  // From t - 1 a whole step of 4 is added although only 1 was missing; from t + 3 the next cycle
  // goes to t exactly and not past it to t - 1.
  EXPECT_EQ(t + 3, gDCIGblData.wAppliedCurve[5]);
  Measure(bins, 40, counter++);
  kdPQDCI4Check();
  EXPECT_EQ(t, gDCIGblData.wAppliedCurve[5]);
}

// Whole sequences of measurements against the reference cycles: the mixed target, the applied
// curve and the packed registers, cycle by cycle.
TEST_F(DCI4, CyclesMatchTheReference) {
  std::ifstream in(DCI4_CASES);
  ASSERT_TRUE(in.good()) << DCI4_CASES;
  std::string line;
  int lines = 0, last = -1;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    // APL and counter are read as int because extracting into a uint8_t would take a single
    // character instead of a number.
    int seq, cycle, apl, counter;
    f >> seq >> cycle >> apl >> counter;
    std::vector<uint16_t> bins(16), target(16), shown(16);
    std::vector<int> regs(20);
    for (auto& v : bins) f >> v;
    for (auto& v : target) f >> v;
    for (auto& v : shown) f >> v;
    for (auto& v : regs) f >> v;
    // State carries over from cycle to cycle within a sequence, so both modules are reset only
    // when the sequence number changes. The backlight keeps its own state and needs its own reset.
    if (seq != last) {
      kdPQDCI4Reset();
      kdPQPWMReset();
      kdPQDCI4Init();
      last = seq;
    }
    Measure(bins, uint8_t(apl), uint8_t(counter));
    kdPQDCI4Check();
    const std::string where = "sequence " + std::to_string(seq) + " cycle " + std::to_string(cycle);
    // Asserted in the order of computation, target, applied curve, registers, so the first failure
    // names the stage. Later cycles build on this one and would only repeat the error.
    ASSERT_EQ(target, Target()) << where;
    ASSERT_EQ(shown, Applied()) << where;
    for (int r = 0; r < 20; r++) ASSERT_EQ(regs[r], vp->Get(19, uint8_t(16 + r))) << where << " register " << 16 + r;
    lines++;
  }
  // An empty or truncated case file would otherwise pass with few or no comparisons made.
  EXPECT_EQ(360, lines);
}

TEST_F(DCI4, TheVersionText) {
  char buffer[8];
  memset(buffer, 'x', sizeof buffer);
  kdPQDCI4GetVerInfo(buffer, sizeof buffer);
  EXPECT_STREQ("1.04", buffer);
  // Four characters and the terminator take five bytes; the rest of the buffer stays untouched.
  EXPECT_EQ('x', buffer[5]);
  memset(buffer, 'x', sizeof buffer);
  kdPQDCI4GetVerInfo(buffer, 2);
  // With a length of 2 the text is cut to two characters and gets no terminator, so the caller
  // cannot treat the result as a string.
  EXPECT_EQ(0, memcmp("1.xx", buffer, 4));
  testing::internal::CaptureStdout();
  kdPQDCI4GetVerInfo(nullptr, 5);
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("version is null"));
}

// The dispatcher reaches the module with either mask: a check through mask 1 runs the backlight.
TEST_F(DCI4, TheDispatcherReachesTheModule) {
  kdPQInit(PQ_MASK_DCI4, 0, 0);
  uint32_t period = 90000;
  kdPQSet(PQ_MASK_PWM, 1200, reinterpret_cast<uintptr_t>(&period), sizeof period);
  uint32_t read = 0;
  kdPQGet(PQ_MASK_DCI4, 1200, &read, sizeof read);
  EXPECT_EQ(90000u, read);
  kdPQSetLevel(PQ_MASK_PWM, 256);  // the low byte: off
  EXPECT_EQ(0, kdPQGetPWMSatus());
  // One call with both masks combined has to reach both sides: the backlight control comes back on
  // and the strength becomes 7.
  kdPQSetLevel(PQ_MASK_PWM | PQ_MASK_DCI4, 7);
  EXPECT_EQ(1, kdPQGetPWMSatus());
  EXPECT_EQ(7, gUserDCIOption.ucStrength);
  Measure({500, 900, 1200, 800, 400, 300, 2000, 2500, 3000, 1000, 800, 500, 400, 300, 200, 100}, 90, 3);
  kdPQCheck(PQ_MASK_DCI4);
  EXPECT_EQ(90, gPWMParam);
  // After a check, the contrast module's state holds a copy of the first eight bytes of the
  // backlight's state. The comparison is on raw memory, so it depends on the field order of that
  // structure.
  EXPECT_EQ(0, memcmp(gDCIGblData.ucPwmState, &gPWMGblData, 8));
}

}  // namespace
}  // namespace pqtest
