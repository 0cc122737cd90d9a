// The sync measurement shared by the PC and component detectors, on the simulated sync front end:
// the no-sync and separator checks, the counters' bit assembly and stability, the clock divider and
// chip clock, the zero-count rule of each detector and the stop during a sleep.
#include <gtest/gtest.h>

#include "hyxrt/hyx_os.h"
#include "pc_fixture.h"
#include "sync_measurement.h"

namespace pctest {
namespace {

// The shared measurement with a current signal the test chooses, as either detector.
class Probe : public TSyncMeasurement {
 public:
  explicit Probe(Kind kind) : TSyncMeasurement(kind, &cache, [] { return static_cast<HYX_Logger*>(nullptr); }) {}
  uint32_t signal = 0;
  uint32_t rowRate = 0x3000B;
  TSyncClockCache cache;
  int resets = 0;
  uint8_t PolarityFixed() const { return m_bPolarityFixed; }
  uint32_t ModeFrameRate() const { return m_dwModeFrameRate; }

 protected:
  uint32_t CurrentSignal() const override { return signal; }
  uint32_t CurrentRowFrameRate() const override { return rowRate; }
  void AfterLLPLLReset() override { resets++; }
};

class SyncMeasurement : public Board {
 protected:
  // Runs `f` under the display lock, as a detection pass runs.
  template <class F>
  void Locked(F f) {
    hyx_vexo_sem_request();
    f();
    hyx_vexo_sem_release();
  }
  // The separator's sync level readings from now on (the first value goes to the early test).
  void Levels(std::vector<uint8_t> values) { vp->Script(34, 34, std::move(values)); }
};

sim::SyncFrontEndModel::Signal Vga640() {
  Timing t;
  EXPECT_TRUE(EdidDecode("--dmt 0x04", &t));
  return SignalOf(t);
}

TEST_F(SyncMeasurement, NoSignalNeedsLevelBelow32WhileTheSeparatorCheckGivesUpOnlyBelow16) {
  struct Case {
    uint8_t level, noSyncFlag;
    uint8_t noSignal, dssSync;
  };
  const Case cases[] = {
      {20, 1, 1, 1},  // no signal, yet the separator check goes on
      {10, 1, 1, 0},
      {31, 1, 1, 1},
      {32, 1, 0, 1},
      {10, 0, 0, 1},
  };
  for (const Case& c : cases) {
    Probe probe(TSyncMeasurement::Kind::kPC);
    vp->Script(34, 34, {c.level, c.level});
    vp->Script(34, 36, {c.noSyncFlag, c.noSyncFlag});
    Locked([&] {
      EXPECT_EQ(c.noSignal, probe.CheckNoSignal()) << int(c.level) << " " << int(c.noSyncFlag);
      EXPECT_EQ(c.dssSync, probe.CheckDSSSync()) << int(c.level) << " " << int(c.noSyncFlag);
    });
  }
}

TEST_F(SyncMeasurement, SeparatorCheckCountsReadingsAgainstEachDetectorsPassMark) {
  struct Case {
    TSyncMeasurement::Kind kind;
    uint32_t signal, rate;
    uint8_t inside, outside;  // a reading that counts and one that does not
    int counted, total;
    uint8_t result;
  };
  const auto pc = TSyncMeasurement::Kind::kPC;
  const auto ypbpr = TSyncMeasurement::Kind::kYPbPr;
  const Case cases[] = {
      {pc, 0x20009, 0x3000B, 0x30, 0x40, 30, 100, 1},    // (0x20, 0x40): 0x40 is outside
      {pc, 0x20009, 0x3000B, 0x30, 0x20, 29, 100, 0},
      {pc, 0x20014, 0x3000B, 0x7F, 0x80, 30, 100, 1},    // (0x40, 0x80): the high bound is exclusive
      {pc, 0x20014, 0x3000B, 0x80, 0x80, 0, 100, 0},
      {pc, 0x20015, 0x3000B, 0x80, 0x7F, 30, 100, 1},    // at or above 0x80 at 60 Hz
      {pc, 0x20015, 0x3000B, 0x70, 0x70, 0, 100, 0},
      {pc, 0x20015, 0x30002, 0x70, 0x3F, 30, 100, 1},    // 0x40 at 25 Hz
      {pc, 0x2000B, 0x3000B, 0x40, 0x3F, 29, 100, 0},
      {pc, 0x2002F, 0x3000B, 0x00, 0x00, 0, 100, 1},     // not checked by the PC detector
      {ypbpr, 0x2002F, 0x3000B, 0x30, 0x10, 3, 6, 1},
      {ypbpr, 0x2002F, 0x3000B, 0x30, 0x10, 2, 6, 0},
      {ypbpr, 0x2000F, 0x3000B, 0x40, 0x10, 3, 6, 1},
      {ypbpr, 0x2000F, 0x3000B, 0x40, 0x10, 2, 6, 0},
  };
  for (const Case& c : cases) {
    Probe probe(c.kind);
    probe.signal = c.signal;
    probe.rowRate = c.rate;
    std::vector<uint8_t> readings = {0x30};  // the early no-sync test
    for (int i = 0; i < c.total; i++) readings.push_back(i < c.counted ? c.inside : c.outside);
    readings.push_back(0xEE);  // a reading too many would show up
    Levels(readings);
    vp->Set(5, 75, 0);
    Locked([&] { EXPECT_EQ(c.result, probe.CheckDSSSync()) << std::hex << c.signal << " " << std::dec << c.counted; });
    const bool firstGroup = c.signal == 0x20009 || c.signal == 0x20014 || c.signal == 0x2002F;
    EXPECT_EQ(!c.result && firstGroup ? 0x40 : 0, vp->Get(5, 75) & 0x40) << std::hex << c.signal;
    EXPECT_EQ(c.rate, probe.ModeFrameRate());
    EXPECT_EQ(0xEE, vp->Get(34, 34) == 0xEE ? 0 : 0xEE) << "read past the group's readings";
  }
}

TEST_F(SyncMeasurement, CountersWidthsAndPolarityAreAssembledFromTheirBitFields) {
  // Counters and widths that use every bit field: 14-bit line and frame counts, a 13-bit positive
  // H sync width and a negative V sync width whose bit 13 lands in register 118 bit 2.
  sim::SyncFrontEndModel::Signal s;
  s.present = true;
  const uint16_t lines = 0x3ABC, frames = 0x2DEF;
  s.hHz = 200e6 / lines;
  s.vHz = s.hHz / frames;
  s.hSyncUs = 0x1234 / 200.0;
  s.hPositive = true;
  s.vPositive = false;
  s.vSyncLines = 0x2005;
  front->Drive(s);
  Probe probe(TSyncMeasurement::Kind::kPC);
  Locked([&] { EXPECT_EQ(1, probe.GetRGBResolution()); });
  EXPECT_DOUBLE_EQ(200e6 / lines, probe.GetSignalHFreq());
  EXPECT_DOUBLE_EQ(200e6 / lines / frames, probe.GetSignalVFreq());
  EXPECT_EQ(0x1234 / 5, probe.GetSignalHSyncWidth());
  EXPECT_EQ(0x2005, probe.GetSignalVSyncWidth());
  EXPECT_EQ(0x02, probe.GetSignalPolarity());  // H positive, read before the counters were sampled

  // Register 119 bit 0 clear raises the polarity's status bit; the latch bit is cleared after.
  vp->Script(5, 119, {0x00});
  uint8_t polarity = 0;
  Locked([&] { polarity = probe.GetRGBSyncPolarity(); });
  EXPECT_EQ(0x04, polarity & 0x04);
  EXPECT_EQ(0, vp->Get(5, 75) & 0x20);
}

TEST_F(SyncMeasurement, UnsettledSamplesLeaveTheLastSecondSampleAfterThreeAttempts) {
  const sim::SyncFrontEndModel::Signal a = Vga640();
  sim::SyncFrontEndModel::Signal b = a;
  b.hHz = a.hHz * 1.5;
  sim::SyncFrontEndModel::Signal last = a;
  last.hHz = a.hHz * 2;
  // Attempts (a, b), (a, b), (b, last): none settles; a steady signal after would.
  front->Queue({a, b, a, b, b, last});
  front->Drive(a);
  Probe probe(TSyncMeasurement::Kind::kPC);
  Locked([&] { probe.GetRGBResolution(); });
  const double clock = front->ChipClockMHz() * 1e6;
  EXPECT_NEAR(last.hHz, probe.GetSignalHFreq(), last.hHz * last.hHz / clock);

  // A second attempt that settles ends the loop there.
  front->Queue({a, b, b, b, last, last});
  Locked([&] { probe.GetRGBResolution(); });
  EXPECT_NEAR(b.hHz, probe.GetSignalHFreq(), b.hHz * b.hHz / clock);
}

TEST_F(SyncMeasurement, ZeroCountsGiveNoFrequencyOnThePcAndKeepTheComponentValues) {
  Probe pc(TSyncMeasurement::Kind::kPC), ypbpr(TSyncMeasurement::Kind::kYPbPr);
  front->Drive(Vga640());
  Locked([&] {
    pc.GetRGBResolution();
    ypbpr.GetRGBResolution();
  });
  const double h = ypbpr.GetSignalHFreq(), v = ypbpr.GetSignalVFreq();
  EXPECT_NEAR(31469, h, 5);
  EXPECT_NEAR(59.94, v, 0.02);
  front->Drive(sim::SyncFrontEndModel::Signal());  // sync gone: every counter reads 0
  Locked([&] {
    pc.GetRGBResolution();
    ypbpr.GetRGBResolution();
  });
  EXPECT_EQ(0, pc.GetSignalHFreq());
  EXPECT_EQ(0, pc.GetSignalVFreq());
  EXPECT_EQ(h, ypbpr.GetSignalHFreq());
  EXPECT_EQ(v, ypbpr.GetSignalVFreq());
}

TEST_F(SyncMeasurement, DividerSettingGivesTheClockDivider) {
  const struct {
    uint8_t setting, divider;
  } cases[] = {{0x00, 1}, {0x03, 4}, {0x04, 5}, {0x05, 1}, {0x07, 1}, {0x0B, 8}, {0x13, 8}, {0x1D, 4}, {0x1C, 20}};
  for (const auto& c : cases) {
    vp->Set(16, 22, c.setting);
    Probe probe(TSyncMeasurement::Kind::kPC);
    Locked([&] {
      EXPECT_EQ(c.divider, probe.CalculateDivider()) << std::hex << int(c.setting);
      EXPECT_EQ(c.divider, probe.GetCpuClk());
    });
    vp->Set(16, 22, 0);
    Locked([&] { EXPECT_EQ(c.divider, probe.GetCpuClk()) << "the divider is read once"; });
  }
}

TEST_F(SyncMeasurement, ChipClockOfEachFamily) {
  struct Case {
    uint16_t word;        // 0x1B000094, and 0x1B0001A4 for the Tarp family
    uint16_t tarpExtra;   // 0x1B0001A6
    uint8_t dividerSetting;
    double tarq, tarq2, tarp;  // MHz, worked out by hand from the families' PLL formulas
  };
  const Case cases[] = {
      // M 42, N 0, P 4: Tarq 50 * 24 / 6 / 2 * 2 = 200; Tarq2 with N' 4: 44 * 24 / (5 * 2 * 5) = 21.12;
      // Tarp with K 0 -> 2: 44 * 24 / (4 * 2) = 132.
      {(4 << 10) | 42, 0, 0, 200.0, 21.12, 132.0},
      // M 17, N 1, P 32 (halved), divider 3: Tarq 25 * 24 / 2 / 2 * 2 / 3 = 100; Tarq2 19 * 24 / (2 * 2 * 33) / 3;
      // Tarp K = 4 + 3 * 8 = 28 -> 30: 19 * 24 / (6 * 30) / 3.
      {(32 << 10) | (1 << 8) | 17, 3, 2, 100.0, 19 * 24.0 / (2 * 2 * 33) / 3, 19 * 24.0 / (6 * 30) / 3},
      // Bit 10 doubles the Tarp clock: M 22, N 0, P 1; K 0 -> 2: 24 * 24 / 8 * 2 = 144.
      {(1 << 10) | 22, 0, 0, 30 * 24.0 / 3 / 2 * 2, 24 * 24.0 / (5 * 2 * 2), 144.0},
  };
  for (const Case& c : cases) {
    vp->SetAbsolute(0x1B000094, c.word);
    vp->SetAbsolute(0x1B0001A4, uint32_t(c.tarpExtra) << 16 | c.word);
    vp->Set(16, 22, c.dividerSetting);
    Probe probe(TSyncMeasurement::Kind::kPC);
    Locked([&] {
      EXPECT_DOUBLE_EQ(c.tarq, probe.GetCPUCLK_Tarq()) << std::hex << c.word;
      EXPECT_DOUBLE_EQ(c.tarq2, probe.GetCPUCLK_Tarq2()) << std::hex << c.word;
      EXPECT_DOUBLE_EQ(c.tarp, probe.GetCPUCLK_Tarp()) << std::hex << c.word;
      EXPECT_DOUBLE_EQ(c.tarq, probe.GetCPUCLK());
    });
    vp->SetAbsolute(0x1B000094, 0);
    Locked([&] { EXPECT_DOUBLE_EQ(c.tarq, probe.GetCPUCLK()) << "the clock is read once"; });
  }
}

TEST_F(SyncMeasurement, ResetPulsesAndTheStopAtASleep) {
  Probe probe(TSyncMeasurement::Kind::kYPbPr);
  vp->Set(5, 75, 0x05);
  vp->ClearLog();
  Locked([&] {
    probe.ClearSyncCount();
    probe.ResetLLPLL();
  });
  using VP = sim::VideoProcessorModel;
  const std::vector<VP::Access> expected = {VP::Write(5, 75, 0x05), VP::Write(5, 75, 0x85), VP::Write(5, 75, 0x05),
                                            VP::Write(5, 75, 0x05), VP::Write(32, 181, 0x00), VP::Write(32, 181, 0x20),
                                            VP::Write(32, 181, 0x00)};
  EXPECT_EQ(VP::Describe(expected), VP::Describe(vp->Writes()));
  EXPECT_EQ(1, probe.resets);

  // A stop seen after a sleep ends the operation there.
  probe.SetDetectionStop(1);
  vp->ClearLog();
  bool stopped = false;
  Locked([&] {
    try {
      probe.ResetLLPLL();
    } catch (const TSyncDetectionStopped&) {
      stopped = true;
    }
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(VP::Describe(std::vector<VP::Access>{VP::Write(32, 181, 0x00)}), VP::Describe(vp->Writes()));
  EXPECT_EQ(1, probe.resets);
}

}  // namespace
}  // namespace pctest
