// The HDMI mode detection on the chain: timings of CEA-861 and VESA DMT as edid-decode describes
// them classify to their rows of the mode list; the stability count, the row memory, the remaps and
// the window of the measured timing.
#include <gtest/gtest.h>
#include <stdio.h>

#include "hdmi_fixture.h"
#include "hyxrt/hyx_os.h"
#include "hyxrt/hyx_conn.h"
#include "mode_detection.h"
#include "sim/i2c.h"

namespace displaytest {
namespace {

struct Standard {
  const char* args;
  uint32_t signal;
  uint32_t frameRate;
};
// The formats of the mode list in the order of its rows.
const Standard kStandards[] = {
    {"--vic 2", 0x2000B, 0x3000B},  {"--vic 4", 0x20013, 0x3000B},  {"--vic 5", 0x20014, 0x3000B},
    {"--vic 16", 0x20015, 0x3000B}, {"--vic 17", 0x2000F, 0x30007}, {"--vic 19", 0x20013, 0x30007},
    {"--vic 20", 0x20014, 0x30007}, {"--vic 31", 0x20015, 0x30007}, {"--dmt 0x04", 0x20040, 0x3000B},
    {"--dmt 0x09", 0x20045, 0x3000B}, {"--dmt 0x10", 0x20049, 0x3000B}, {"--dmt 0x23", 0x2004D, 0x3000B},
};


class HdmiDetection : public Hdmi {
 protected:
  std::vector<ModeRow> Rows() override {
    std::vector<ModeRow> rows;
    for (const Standard& s : kStandards) {
      Timing t;
      if (!EdidDecode(s.args, &t)) {
        ADD_FAILURE() << "edid-decode " << s.args;
        continue;
      }
      timings.push_back(t);
      rows.push_back(RowOf(t, s.signal, s.frameRate));
    }
    return rows;
  }

  void SetUp() override {
    Hdmi::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(kStandards[0].signal == 0 ? 0u : sizeof kStandards / sizeof kStandards[0], timings.size());
    hyx_vexo_sem_request();
    const ZuResult enabled = Device()->Enable(OUTPUT_MP, 0x10014);
    hyx_vexo_sem_release();
    ASSERT_EQ(ZU_OK, enabled);
    Record({5, 7});
    detection = static_cast<THDMIModeDetectionOthers*>(Device()->ModeDetection());
    detectionTimer = timers->IdOf(detection, 10);
    MakeVideoStable();
  }

  // Walks the receiver to shown HDMI video (the detection works only then); the machine is not
  // ticked afterwards, so it stays there while the timings change.
  void MakeVideoStable() {
    Show(timings[3]);
    vp->Set(0x2B, 0x14, 0x03);  // clock and sync
    vp->Set(0x2B, 0x15, 0x01);  // HDMI
    vp->Set(0x2C, 0xA0, 0x82);  // an AVI infoframe came
    const uint32_t id = timers->IdOf(Device()->StateMachine(), 30);
    for (int pass = 0; pass < 20 && !Device()->IsVideoStable(); pass++) {
      clock->AdvanceMs(30);
      timers->Tick(id);
    }
    ASSERT_EQ(1, Device()->IsVideoStable());
  }

  // The receiver measures the timing: totals, sync, clock, polarity, and the active area with its
  // porches (the window of a reported signal comes from them).
  void Show(const Timing& t) {
    Receive(t.HTotal(), t.VTotal(), uint16_t(t.hSync), t.ClockCount());
    const unsigned lines = t.interlaced ? t.vActive / 2 : t.vActive;
    vp->Set(0x2B, 0x75, uint8_t(t.hActive));
    vp->Set(0x2B, 0x76, uint8_t(t.hActive >> 8));
    vp->Set(0x2B, 0x77, uint8_t(lines));
    vp->Set(0x2B, 0x78, uint8_t(lines >> 8));
    vp->Set(0x2B, 0x79, uint8_t(t.vSync + t.vBack));
    vp->Set(0x2B, 0x7A, uint8_t(t.vFront));
    vp->Set(0x2B, 0x7B, uint8_t(t.hFront));
    vp->Set(0x2B, 0x70, uint8_t((t.hPositive ? 0x01 : 0) | (t.vPositive ? 0x02 : 0) | (t.interlaced ? 0x04 : 0)));
  }

  void Pass() { timers->Tick(detectionTimer); }

  std::vector<Timing> timings;
  THDMIModeDetectionOthers* detection = nullptr;
  uint32_t detectionTimer = 0;
};

TEST_F(HdmiDetection, EdidDecodeTimingsClassifyToTheirRows) {
  for (size_t i = 0; i < timings.size(); i++) {
    SCOPED_TRACE(kStandards[i].args);
    Show(timings[i]);
    int passes = 0;
    while (passes < 8 && (Device()->GetSignal() != kStandards[i].signal ||
                          Device()->GetFramerate() != kStandards[i].frameRate)) {
      Pass();
      passes++;
    }
    EXPECT_EQ(kStandards[i].signal, Device()->GetSignal());
    EXPECT_EQ(kStandards[i].frameRate, Device()->GetFramerate());
    EXPECT_EQ(i, detection->PreviousIndex());
    EXPECT_LE(passes, 5);  // four stable passes, and one more where a row of the same code went before
  }
}

TEST_F(HdmiDetection, ANewSignalIsReportedOnTheFourthIdenticalStablePass) {
  Show(timings[3]);  // 1080p60
  Take();
  for (int pass = 1; pass <= 3; pass++) {
    Pass();
    EXPECT_EQ(0x20001u, Device()->GetSignal()) << pass;
  }
  Pass();
  EXPECT_EQ(0x20015u, Device()->GetSignal());
  EXPECT_EQ(1, detection->GetSignalStableStatus());
  // The same result again is not reported again; ClearFlag makes it so.
  Take();
  for (int pass = 0; pass < 4; pass++) Pass();
  EXPECT_TRUE(Take().empty());
  detection->ClearFlag();
  for (int pass = 0; pass < 3; pass++) Pass();
  EXPECT_TRUE(Take().empty());
  Pass();
  EXPECT_FALSE(Take().empty());
}

TEST_F(HdmiDetection, AnUnstableVideoPassRestartsTheCount) {
  Show(timings[3]);
  Pass();
  Pass();
  vp->Set(0x2B, 0x14, 0x00);  // no sync: no signal, reported at once
  Pass();
  EXPECT_EQ(0x20001u, Device()->GetSignal());
  vp->Set(0x2B, 0x14, 0x03);
  for (int pass = 1; pass <= 3; pass++) {
    Pass();
    EXPECT_EQ(0x20001u, Device()->GetSignal()) << pass;
  }
  Pass();
  EXPECT_EQ(0x20015u, Device()->GetSignal());
}

TEST_F(HdmiDetection, TheSameCodeThroughAnotherRowCountsAsNoModeForOnePass) {
  Show(timings[3]);  // 1080p60, row 3
  for (int pass = 0; pass < 4; pass++) Pass();
  ASSERT_EQ(0x20015u, Device()->GetSignal());
  Show(timings[7]);  // 1080p50, row 7: the same code
  Pass();
  EXPECT_EQ(0x20000u, detection->DetectedSignal());
  EXPECT_EQ(7, detection->PreviousIndex());
  Pass();
  EXPECT_EQ(0x20015u, detection->DetectedSignal());
}

TEST_F(HdmiDetection, FourMissesForgetTheRow) {
  Show(timings[3]);
  for (int pass = 0; pass < 4; pass++) Pass();
  ASSERT_EQ(3, detection->PreviousIndex());
  Receive(1000, 700, 30, 20);  // no row has it
  for (int pass = 1; pass <= 3; pass++) {
    Pass();
    EXPECT_EQ(0x20000u, detection->DetectedSignal());
    EXPECT_EQ(3, detection->PreviousIndex()) << pass;
  }
  Pass();
  EXPECT_EQ(0xFF, detection->PreviousIndex());
  Pass();
  Pass();
  EXPECT_EQ(0x20000u, Device()->GetSignal());  // the unknown mode, once stable
}

TEST_F(HdmiDetection, EveryTestOfARowMustPass) {
  const Timing t = timings[3];
  struct Case {
    const char* what;
    int hTotal, vTotal, hSync;
    int clock;
    bool flipPolarity;
    bool found;
  } cases[] = {
      {"as listed", 0, 0, 0, 0, false, true},
      {"H total 5 off", 5, 0, 0, 0, false, true},
      {"H total 6 off", 6, 0, 0, 0, false, false},
      {"V total 3 off", 0, -3, 0, 0, false, true},
      {"V total 4 off", 0, 4, 0, 0, false, false},
      {"sync width 10 off", 0, 0, 10, 0, false, true},
      {"sync width 11 off", 0, 0, 11, 0, false, false},
      {"polarity", 0, 0, 0, 0, true, false},
      {"clock far off", 0, 0, 0, 6, false, false},
  };
  for (const Case& c : cases) {
    Receive(uint16_t(t.HTotal() + c.hTotal), uint16_t(t.VTotal() + c.vTotal), uint16_t(t.hSync + c.hSync),
            uint8_t(t.ClockCount() + c.clock));
    vp->Set(0x2B, 0x70, c.flipPolarity ? 0x00 : 0x03);
    for (int pass = 0; pass < 4; pass++) Pass();  // the row memory settles
    Pass();
    EXPECT_EQ(c.found ? 0x20015u : 0x20000u, detection->DetectedSignal()) << c.what;
  }
}

TEST_F(HdmiDetection, TheWindowStartsAtTheBackPorch) {
  TCustomTiming timing = {};
  EXPECT_EQ(1, detection->GetWindowPara(&timing));  // nothing reported: the default
  EXPECT_EQ(858, timing.wHTotal);
  EXPECT_EQ(720, timing.wHActive);
  EXPECT_EQ(78, timing.wHSToHDE);
  EXPECT_EQ(0, Device()->GetWindowPara(&timing));

  const Timing t = timings[3];  // VIC 16
  Show(t);
  for (int pass = 0; pass < 4; pass++) Pass();
  ASSERT_EQ(0x20015u, Device()->GetSignal());
  ASSERT_EQ(0, detection->GetWindowPara(&timing));
  EXPECT_EQ(2200, timing.wHTotal);
  EXPECT_EQ(1125, timing.wVTotal);
  EXPECT_EQ(1920, timing.wHActive);
  EXPECT_EQ(1080, timing.wVActive);
  EXPECT_EQ(148, timing.wHSToHDE);
  EXPECT_EQ(41, timing.wVSToVDE);
  EXPECT_EQ(1, Device()->GetWindowPara(&timing));
  EXPECT_EQ(2200u, Device()->GetHTotal());
}

TEST_F(HdmiDetection, AnInterlacedWindowAddsTheOtherField) {
  const Timing t = timings[2];  // VIC 5, 1080i: fields of 562 and 563 lines
  Show(t);
  for (int pass = 0; pass < 5; pass++) Pass();
  ASSERT_EQ(0x20014u, Device()->GetSignal());
  vp->Script(0x2B, 0x73, {uint8_t(562 & 0xFF), uint8_t(562 & 0xFF), uint8_t(563 & 0xFF)});
  TCustomTiming timing = {};
  ASSERT_EQ(0, detection->GetWindowPara(&timing));
  EXPECT_EQ(1125, timing.wVTotal);
}

TEST_F(HdmiDetection, WithoutSignalTheDeviceHearsNoSignalOnEveryPass) {
  vp->Set(0x2B, 0x14, 0x02);  // clock only
  Take();
  Pass();
  Pass();
  EXPECT_EQ(0x20001u, Device()->GetSignal());
  // Each pass brackets the no-signal code on the main picture.
  std::vector<std::string> journal = Take();
  EXPECT_EQ(2, std::count(journal.begin(), journal.end(), std::string("7 0 DeviceHDMI")));
  TTMessage other(MSG_AFTER_SIGNAL_CHANGE);
  EXPECT_EQ(ZU_E_FAIL, detection->ProcessEvent(&other));
}

TEST_F(HdmiDetection, AChipWithoutItsOwnReceiverMeasuresTheExternalOneOverI2C) {
  sim::I2cRegisterDevice receiver;
  sim::I2cBus* bus = sim::I2cBusAt(0);
  ASSERT_TRUE(bus->Attach(0x60 >> 1, &receiver));
  const Timing t = timings[1];  // 720p60 on the external receiver
  const uint16_t h = t.HTotal(), v = t.VTotal();
  const uint8_t regs[][2] = {{0x71, uint8_t(h)}, {0x72, uint8_t(h >> 8)}, {0x73, uint8_t(v)}, {0x74, uint8_t(v >> 8)},
                             {0x7C, uint8_t(t.hSync)}, {0x7D, 0}, {0x8B, t.ClockCount()}, {0x70, 0x03}};
  for (const auto& r : regs) receiver.SetReg(r[0], r[1]);
  const uint8_t family = hyxGetChipIDDirect();
  hyxSetChipIDDirect(0x68);
  Show(timings[3]);  // the chip's own page shows 1080p: not read for the measurement
  for (int pass = 0; pass < 4; pass++) Pass();
  hyxSetChipIDDirect(family);
  bus->Detach(0x60 >> 1);
  EXPECT_EQ(0x20013u, Device()->GetSignal());
  EXPECT_EQ(1, detection->PreviousIndex());
}

// Rows with the codes the detection remaps.
class HdmiRemaps : public HdmiDetection {
 protected:
  std::vector<ModeRow> Rows() override {
    std::vector<ModeRow> rows = HdmiDetection::Rows();
    rows[0].signal = 0x20009;  // 480p listed under the interlaced code
    rows[1].signal = 0x20035;  // 720p60 as a PC code
    rows[3].signal = 0x2000A;  // 1080p60
    return rows;
  }
};

TEST_F(HdmiRemaps, ProgressiveAndPcCodes) {
  const struct {
    size_t timing;
    uint8_t pc;
    uint32_t reported;
  } cases[] = {
      {0, 0, 0x2002F},  // progressive input of an interlaced code
      {3, 0, 0x20000},
      {1, 0, 0x20035},
      {1, 1, 0x20042},  // a PC source
      {4, 1, 0x2000F},
  };
  for (const auto& c : cases) {
    Device()->SetHDMIPC(c.pc);
    Show(timings[c.timing]);
    for (int pass = 0; pass < 6; pass++) Pass();
    EXPECT_EQ(c.reported, Device()->GetSignal()) << c.timing << " pc " << int(c.pc);
  }
  // Interlaced input (the receiver's bit) keeps the interlaced code.
  Show(timings[0]);
  vp->Set(0x2B, 0x70, uint8_t(vp->Get(0x2B, 0x70) | 0x04));
  for (int pass = 0; pass < 6; pass++) Pass();
  EXPECT_EQ(0x20009u, Device()->GetSignal());
}

// A list with rows the detection cannot use: one cut short of a record, one without data.
class HdmiBadRows : public Hdmi {
 protected:
  std::string ExtraRows() override {
    return "  state {\n    data u32 0x00020015 0x0003000B u16 2200 1125 44 5 u8 0 0 1 1 0 f64 67.5\n  }\n"
           "  state {\n  }\n";
  }
};

TEST_F(HdmiBadRows, AreSkipped) {
  THDMIModeDetectionOthers* d = static_cast<THDMIModeDetectionOthers*>(Device()->ModeDetection());
  ASSERT_EQ(4, d->GetModeCount());
  EXPECT_EQ(0x20015u, d->GetSignalFromData(1));
  EXPECT_EQ(0u, d->GetSignalFromData(2));
  EXPECT_EQ(0u, d->GetHFreqFromData(2));
  EXPECT_EQ(0x3000Bu, d->GetRefreshRateFromData(3));
  // Without a reference there is no list.
  THDMIModeDetectionOthers none(Get<TIHXDHandler>("hyx.hxdhandler"), Device(), nullptr);
  EXPECT_EQ(0, none.GetModeCount());
  TCustomTiming timing = {};
  EXPECT_EQ(1, none.GetWindowPara(&timing));
}

class HdmiListLimits : public Hdmi {
 protected:
  std::vector<ModeRow> Rows() override { return std::vector<ModeRow>(rows, Hdmi::Rows()[0]); }
  size_t rows = 0;
};

class HdmiTooManyRows : public HdmiListLimits {
 protected:
  void SetUp() override {
    rows = 256;
    HdmiListLimits::SetUp();
  }
};

TEST_F(HdmiTooManyRows, AreRefusedWhole) {
  THDMIModeDetectionOthers* d = static_cast<THDMIModeDetectionOthers*>(Device()->ModeDetection());
  EXPECT_EQ(0, d->GetModeCount());
}

class HdmiMostRows : public HdmiListLimits {
 protected:
  void SetUp() override {
    rows = 255;
    HdmiListLimits::SetUp();
  }
};

TEST_F(HdmiMostRows, AreKept) {
  THDMIModeDetectionOthers* d = static_cast<THDMIModeDetectionOthers*>(Device()->ModeDetection());
  EXPECT_EQ(255, d->GetModeCount());
  EXPECT_EQ(0x20013u, d->GetSignalFromData(254));
  EXPECT_EQ(1650, d->GetHFreqFromData(254));
  EXPECT_DOUBLE_EQ(45.0, d->GetHFrequencyFromData(254));
  EXPECT_EQ(0u, d->GetSignalFromData(255));
}

}  // namespace
}  // namespace displaytest
