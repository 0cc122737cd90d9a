// The PC timing detector on the simulated sync front end, with mode lists built from the VESA
// timings edid-decode gives: standard modes detected as their rows and reported in the seventh
// pass, the match levels and tolerances, the separator's configurations after six failures, the
// row rules (SOG ties, keeping the current row, a move between rows of one code) and the refused
// lists.
#include <gtest/gtest.h>

#include <thread>

#include "hyxrt/hyx_os.h"
#include "pc_fixture.h"
#include "pc_mode_detection.h"

namespace pctest {
namespace {

using VP = sim::VideoProcessorModel;

struct Standard {
  const char* args;
  uint32_t signal, frameRate;
};
// The mode list's rows, in order: 640x480 at 72 Hz and 800x600 at 60 Hz lie 18 Hz apart in line
// frequency, three rows share 0x20040.
const Standard kStandards[] = {
    {"--dmt 0x04", 0x20040, 0x3000B}, {"--dmt 0x05", 0x20040, 0x3000E}, {"--dmt 0x06", 0x20040, 0x3000F},
    {"--dmt 0x09", 0x20045, 0x3000B}, {"--dmt 0x0B", 0x20045, 0x3000F}, {"--dmt 0x10", 0x20049, 0x3000B},
    {"--dmt 0x12", 0x20049, 0x3000F}, {"--dmt 0x23", 0x2004D, 0x3000B},
};

class PcDetection : public Board {
 protected:
  void SetUp() override {
    Board::SetUp();
    TPCModeDetection::ResetClockCache();
  }
  void TearDown() override {
    detector.reset();
    TPCModeDetection::ResetClockCache();
    Board::TearDown();
  }
  Timing Decode(const char* args) {
    Timing t;
    EXPECT_TRUE(EdidDecode(args, &t)) << "edid-decode " << args;
    return t;
  }
  std::string StandardRows() {
    std::string text;
    for (const Standard& s : kStandards) text += PcRowText(PcRowOf(Decode(s.args), s.signal, s.frameRate));
    return text;
  }
  void Make(const std::string& rows) {
    UseRows(rows);
    if (!database) return;
    uint32_t length = 0;
    const uint8_t* record = Record(&length);
    detector.reset(new TPCModeDetection(database, &device, record, length));
  }
  template <class F>
  auto Locked(F f) {
    hyx_vexo_sem_request();
    auto r = f();
    hyx_vexo_sem_release();
    return r;
  }
  // Measures the driven signal and gives the match level of a row.
  uint8_t LevelOf(uint8_t row) {
    return Locked([&] {
      detector->GetRGBResolution();
      return detector->GetRGBSignalMatchLevel(row);
    });
  }
  void Ticks(int n) {
    for (int i = 0; i < n; i++) ASSERT_EQ(ZU_OK, Tick(detector.get()));
  }
  // The separator table states the detector wrote (0 SOG, 1 VGA, 2 MAC), in order.
  std::vector<int> SeparatorStates() {
    std::vector<int> states;
    for (const VP::Access& a : vp->Writes())
      if (a.page == VP::kAbsolute && a.reg == kSeparatorMark) states.push_back(int(a.value & 0xFF) - 0xA0);
    return states;
  }
  static std::vector<std::string> Report(uint32_t rate, uint32_t sog, uint8_t cur, uint8_t std, uint8_t flag,
                                         uint32_t signal) {
    char text[6][32];
    snprintf(text[0], 32, "rate %X", unsigned(rate));
    snprintf(text[1], 32, "sog %X", unsigned(sog));
    snprintf(text[2], 32, "cur %X", unsigned(cur));
    snprintf(text[3], 32, "std %X", unsigned(std));
    snprintf(text[4], 32, "flag %X", unsigned(flag));
    snprintf(text[5], 32, "signal %X", unsigned(signal));
    return {text[0], text[1], text[2], text[3], text[4], text[5]};
  }

  std::unique_ptr<TPCModeDetection> detector;
};

TEST_F(PcDetection, StandardModesAreDetectedAsTheirRowsAndReportedInTheSeventhPass) {
  Make(StandardRows());
  ASSERT_NE(nullptr, detector);
  ASSERT_EQ(sizeof kStandards / sizeof kStandards[0], detector->GetModeListCount());
  for (const Standard& s : kStandards) {
    const Timing t = Decode(s.args);
    detector.reset(new TPCModeDetection(database, &device, Record(nullptr), 11));
    front->Drive(SignalOf(t));
    Ticks(6);
    EXPECT_TRUE(Take().empty()) << s.args;
    EXPECT_EQ(0, detector->GetSignalSyncStatus());
    Ticks(1);
    const uint8_t polarity = uint8_t((t.hPositive ? 2 : 0) | (t.vPositive ? 1 : 0));
    EXPECT_EQ(Report(s.frameRate, 0x130001, polarity, polarity, 1, s.signal), Take()) << s.args;
    EXPECT_EQ(1, detector->GetSignalSyncStatus());
    EXPECT_NEAR(t.kHz * 1000.0, detector->GetSignalHFreq(), 20.0) << s.args;
    EXPECT_NEAR(t.hz, detector->GetVTotal(), 1.0) << s.args;  // the frame rate, truncated
    Ticks(10);
    EXPECT_TRUE(Take().empty()) << "reported once: " << s.args;
    // Confirmed in the VGA column: the polarity is taken as fixed from now on.
    EXPECT_EQ(0x08, vp->Get(34, 2) & 0x18);
  }
}

TEST_F(PcDetection, MatchLevelsByFrequencyPolarityAndWidth) {
  const Timing vga = Decode("--dmt 0x04");  // H and V sync negative
  PcRow careless = PcRowOf(vga, 0x20040, 0x3000B);
  careless.polarityNotCared = 1;
  careless.syncNotCared = 1;
  Make(PcRowText(PcRowOf(vga, 0x20040, 0x3000B)) + PcRowText(careless));
  ASSERT_NE(nullptr, detector);
  const double clock = front->ChipClockMHz();
  struct Case {
    const char* what;
    double dH, dV, dHSyncUs;
    int dVSync;
    bool flipH, flipV;
    uint8_t level, carelessLevel;
  };
  const Case cases[] = {
      {"exact", 0, 0, 0, 0, false, false, 0, 0},
      {"H 490 Hz off", 490, 0, 0, 0, false, false, 0, 0},
      {"H 530 Hz off", 530, 0, 0, 0, false, false, 16, 16},
      {"V 0.8 Hz off", 0, 0.8, 0, 0, false, false, 0, 0},
      {"V 1.3 Hz off", 0, 1.3, 0, 0, false, false, 16, 16},
      {"V sync 2 lines off", 0, 0, 0, 2, false, false, 0, 0},
      {"V sync 3 lines off", 0, 0, 0, 3, false, false, 2, 0},       // 0xDC
      {"H sync 12 units off", 0, 0, 0.3, 0, false, false, 1, 0},    // 0xEC
      {"H sync wrong way", 0, 0, 0, 0, true, false, 4, 0},          // 0xF8
      {"V sync wrong way", 0, 0, 0, 0, false, true, 5, 0},          // 0xF4
      {"both wrong way", 0, 0, 0, 0, true, true, 12, 0},            // 0xF0
      {"both wrong, V width off", 0, 0, 0, 3, true, true, 14, 0},   // 0xD0
  };
  for (const Case& c : cases) {
    sim::SyncFrontEndModel::Signal s = SignalOf(vga);
    s.hHz += c.dH;
    s.vHz = (vga.kHz * 1000.0 + c.dH) / (vga.kHz * 1000.0 / vga.hz) + c.dV;
    s.hSyncUs += c.dHSyncUs;
    s.vSyncLines = uint16_t(s.vSyncLines + c.dVSync);
    s.hPositive ^= c.flipH;
    s.vPositive ^= c.flipV;
    front->Drive(s);
    EXPECT_EQ(c.level, LevelOf(0)) << c.what;
    EXPECT_EQ(c.carelessLevel, LevelOf(1)) << c.what;
  }
  (void)clock;
}

TEST_F(PcDetection, SomeSixtyHertzRowsHaveANarrowerLineTolerance) {
  // Hand-made rows at 48 kHz: codes with their own tolerance at exactly 60.0 Hz, and 59.94 Hz.
  PcRow row;
  row.kHz = 48.0;
  row.hSync = 0;
  row.syncNotCared = 1;
  row.polarityNotCared = 1;
  struct Case {
    uint32_t signal;
    double hz, dH;
    uint8_t level;
  };
  const Case cases[] = {
      {0x20052, 60.0, 280, 0},  {0x20052, 60.0, 400, 16}, {0x20052, 59.94, 400, 0},
      {0x20053, 60.0, 180, 0},  {0x20053, 60.0, 300, 16}, {0x20047, 60.0, 300, 16},
      {0x20047, 59.94, 300, 0}, {0x20040, 60.0, 400, 0},
  };
  std::string rows;
  for (const Case& c : cases) {
    row.signal = c.signal;
    row.hz = c.hz;
    rows += PcRowText(row);
  }
  Make(rows);
  ASSERT_NE(nullptr, detector);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const Case& c = cases[i];
    sim::SyncFrontEndModel::Signal s;
    s.present = true;
    s.hHz = 48000.0 + c.dH;
    s.vHz = s.hHz / 800;  // 800 lines: the rate follows the line frequency
    s.vHz = c.hz;
    front->Drive(s);
    // The frame count is rounded: put the frame rate on the row's.
    EXPECT_EQ(c.level, LevelOf(uint8_t(i))) << std::hex << c.signal << " " << c.hz << " +" << c.dH;
  }
}

TEST_F(PcDetection, SyncOnGreenRowWinsTiesInTheSogColumn) {
  const Timing vga = Decode("--dmt 0x04");
  PcRow plain = PcRowOf(vga, 0x20040, 0x3000B);
  PcRow green = plain;
  green.signal = 0x20041;
  green.sog = 1;
  green.polarityNotCared = 1;
  plain.polarityNotCared = 1;
  Make(PcRowText(plain) + PcRowText(green));
  ASSERT_NE(nullptr, detector);
  // Separate sync in the VGA column: the first row.
  front->Drive(SignalOf(vga));
  EXPECT_EQ(1, Locked([&] { return detector->DetectMode(); }));
  EXPECT_EQ(0, detector->ModeIndex());
  EXPECT_EQ(0x20040u, detector->DetectedSignal());
  // Sync on green once the separator is in its SOG column (VGA, MAC, SOG).
  Locked([&] {
    detector->SetTScalerSyncMode();
    detector->SetTScalerSyncMode();
    return 0;
  });
  ASSERT_EQ(1, detector->IsSOGDSSColumn());
  front->Drive(SignalOf(vga, true));
  EXPECT_EQ(1, Locked([&] { return detector->DetectMode(); }));
  EXPECT_EQ(1, detector->ModeIndex());
  EXPECT_EQ(0x20041u, detector->DetectedSignal());
  // Sync on green is not seen in the VGA column.
  Locked([&] {
    detector->SetTScalerSyncMode();
    return 0;
  });
  EXPECT_EQ(0, Locked([&] { return detector->DetectMode(); }));
}

TEST_F(PcDetection, TwoPerfectRowsKeepTheCurrentOneOnlyWhileThePolarityIsFixed) {
  const Timing vga = Decode("--dmt 0x04");
  const PcRow base = PcRowOf(vga, 0x20040, 0x3000B);
  PcRow first = base, second = base;
  first.hSync = uint16_t(base.hSync - 8);
  first.signal = 0x20041;
  second.hSync = uint16_t(base.hSync + 8);
  Make(PcRowText(first) + PcRowText(second));
  ASSERT_NE(nullptr, detector);
  // A width only the second row takes makes it the current mode.
  sim::SyncFrontEndModel::Signal s = SignalOf(vga);
  s.hSyncUs += 12 / 40.0;
  front->Drive(s);
  EXPECT_EQ(1, Locked([&] { return detector->DetectMode(); }));
  ASSERT_EQ(1, detector->ModeIndex());
  // Both rows take the nominal width.
  front->Drive(SignalOf(vga));
  vp->Set(34, 2, 0x08);  // polarity fixed
  Locked([&] { return detector->DetectMode(); });
  EXPECT_EQ(1, detector->PolarityFixed());
  EXPECT_EQ(1, detector->ModeIndex()) << "kept";
  vp->Set(34, 2, 0x18);
  Locked([&] { return detector->DetectMode(); });
  EXPECT_EQ(0, detector->PolarityFixed());
  EXPECT_EQ(0, detector->ModeIndex()) << "the first match";
}

TEST_F(PcDetection, SixFailuresMoveTheSeparatorThroughMacSogAndVga) {
  Make(StandardRows());
  ASSERT_NE(nullptr, detector);
  vp->ClearLog();
  Ticks(5);
  EXPECT_TRUE(SeparatorStates().empty());
  EXPECT_EQ(1, detector->DSSColumn());
  Ticks(1);
  EXPECT_EQ(std::vector<int>{2}, SeparatorStates());
  EXPECT_EQ(2, detector->DSSColumn());
  EXPECT_EQ(0xFF, detector->ModeIndex());
  EXPECT_EQ(0x20001u, detector->DetectedSignal());
  EXPECT_EQ(0xC0, vp->Get(5, 65) & 0xC0);
  // No sync from the start: reported in the seventh pass, before any mode.
  Ticks(1);
  EXPECT_EQ(Report(0x3000B, 0, 0, 0, 0, 0x20001), Take());
  EXPECT_EQ(0, detector->GetSignalSyncStatus());
  Ticks(5);
  EXPECT_EQ((std::vector<int>{2, 0}), SeparatorStates());
  EXPECT_EQ(0xC0, vp->Get(5, 75) & 0xC0);
  EXPECT_EQ(0x01, vp->Get(34, 1) & 0x0F);
  Ticks(6);
  EXPECT_EQ((std::vector<int>{2, 0, 1}), SeparatorStates());
  EXPECT_EQ(0x00, vp->Get(5, 75) & 0xC0);

  // A signal present without a mode gives 0x20000 at the switch.
  sim::SyncFrontEndModel::Signal odd;
  odd.present = true;
  odd.hHz = 20000;
  odd.vHz = 40;
  front->Drive(odd);
  Ticks(6);
  EXPECT_EQ(0x20000u, detector->DetectedSignal());
  Ticks(5);
  EXPECT_TRUE(Take().empty());
  Ticks(1);
  EXPECT_EQ(Report(0x3000B, 0, 0, 0, 0, 0x20000), Take());
  EXPECT_EQ(1, detector->GetSignalSyncStatus()) << "a signal without a mode is synchronised";
}

TEST_F(PcDetection, ClearFlagReportsTheSameResultAgain) {
  Make(StandardRows());
  ASSERT_NE(nullptr, detector);
  front->Drive(SignalOf(Decode("--dmt 0x10")));
  Ticks(7);
  const std::vector<std::string> first = Take();
  ASSERT_EQ(6u, first.size());
  Locked([&] {
    detector->ClearFlag();
    return 0;
  });
  Ticks(6);
  EXPECT_TRUE(Take().empty());
  Ticks(1);
  EXPECT_EQ(first, Take());
}

TEST_F(PcDetection, AMoveToAnotherRowOfTheSameCodeShowsNoModeForOnePass) {
  Make(StandardRows());
  ASSERT_NE(nullptr, detector);
  front->Drive(SignalOf(Decode("--dmt 0x04")));
  Ticks(7);
  Take();
  front->Drive(SignalOf(Decode("--dmt 0x06")));  // 0x20040 at 75 Hz
  Ticks(1);
  EXPECT_EQ(0x20000u, detector->DetectedSignal());
  EXPECT_EQ(2, detector->ModeIndex());
  Ticks(1);
  EXPECT_EQ(0x20040u, detector->DetectedSignal());
  Ticks(5);
  EXPECT_TRUE(Take().empty());
  Ticks(1);
  EXPECT_EQ(Report(0x3000F, 0x130001, 0, 0, 1, 0x20040), Take());
}

TEST_F(PcDetection, RowsAreReadWithTheirLengthAndListsPast255Refused) {
  const std::string good = PcRowText(PcRowOf(Decode("--dmt 0x04"), 0x20040, 0x3000B));
  // A row one byte short stays empty; the row after it is used.
  std::string shortText = "  state {\n    data u32 0x20045 0x3000B";
  for (int i = 8; i < 73; i++) shortText += " u8 1";
  shortText += "\n  }\n";
  Make(shortText + good);
  ASSERT_NE(nullptr, detector);
  EXPECT_EQ(2, detector->GetModeListCount());
  EXPECT_EQ(0x20000u, detector->GetSignalFromData(0));
  EXPECT_EQ(0x3000Bu, detector->GetRefreshRateFromData(0));
  double low = 1, high = 1;
  EXPECT_EQ(0, detector->GetHFrequencyRangeFromData(0, &low, &high));
  EXPECT_EQ(1.0, low);
  EXPECT_EQ(0x20040u, detector->GetSignalFromData(1));
  EXPECT_EQ(1, detector->GetHFrequencyRangeFromData(1, &low, &high));
  EXPECT_EQ(0, detector->GetHFrequencyRangeFromData(1, nullptr, &high));
  front->Drive(SignalOf(Decode("--dmt 0x04")));
  EXPECT_EQ(1, Locked([&] { return detector->DetectMode(); }));
  EXPECT_EQ(1, detector->ModeIndex());
}

TEST_F(PcDetection, AListOf256RowsIsRefused) {
  // 256 rows are more than the 8-bit search sees: none is used.
  const std::string good = PcRowText(PcRowOf(Decode("--dmt 0x04"), 0x20040, 0x3000B));
  std::string many;
  for (int i = 0; i < 256; i++) many += good;
  Make(many);
  ASSERT_NE(nullptr, detector);
  EXPECT_EQ(0, detector->GetModeListCount());
  Ticks(7);
  for (const std::string& line : Take()) EXPECT_NE("signal 20040", line);
}

TEST_F(PcDetection, OnlyTimerTicksRunAPassAndAStopEndsIt) {
  Make(StandardRows());
  ASSERT_NE(nullptr, detector);
  front->Drive(SignalOf(Decode("--dmt 0x04")));
  TTMessage other(3);
  vp->ClearLog();
  EXPECT_EQ(ZU_E_FAIL, detector->ProcessEvent(&other));
  EXPECT_TRUE(vp->Log().empty());

  // Stopped: every pass ends at its first sleep and reports nothing.
  detector->SetDetectionStop(1);
  Ticks(10);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(0, detector->GetSignalHFreq());
  detector->SetDetectionStop(0);
  Ticks(7);
  EXPECT_EQ(6u, Take().size());
}

TEST_F(PcDetection, NearestCompatibleRowByFrequencyAndPolarity) {
  Make(StandardRows());
  ASSERT_NE(nullptr, detector);
  // 1024x768 at 70 Hz is not in the list: the nearest is 1024x768 at 75 Hz by frame rate (50 per
  // Hz) plus line frequency.
  front->Drive(SignalOf(Decode("--dmt 0x11")));
  EXPECT_EQ(1, Locked([&] {
              detector->GetRGBResolution();
              return detector->GetCompatibleSignal();
            }));
  EXPECT_EQ(0x20049u, detector->GetSignalFromData(detector->CompatibleIndex()));
  EXPECT_EQ(0x3000Fu, detector->GetRefreshRateFromData(detector->CompatibleIndex()));
}

}  // namespace
}  // namespace pctest

namespace pctest {
namespace {

// A pass sleeps with the display lock released: another thread takes the lock meanwhile, asks the
// detector to stop, and the pass ends at that sleep without measuring or reporting.
TEST_F(PcDetection, AStopFromAnotherThreadEndsThePassAtItsSleep) {
  Make(StandardRows());
  ASSERT_NE(nullptr, detector);
  front->Drive(SignalOf(Decode("--dmt 0x04")));
  plat::ManualClock manual;
  plat::SetClock(&manual);
  ZuResult result = ZU_E_FAIL;
  std::thread pass([&] { result = Tick(detector.get()); });
  EXPECT_TRUE(manual.WaitForWaiters(1));  // asleep in the measurement, the lock released
  hyx_vexo_sem_request();
  detector->SetDetectionStop(1);
  hyx_vexo_sem_release();
  manual.AdvanceMs(10);
  pass.join();
  plat::SetClock(clock.get());
  EXPECT_EQ(ZU_OK, result);
  EXPECT_EQ(0, detector->GetSignalHFreq()) << "the pass ended before the frequencies";
  EXPECT_TRUE(Take().empty());
}

}  // namespace
}  // namespace pctest
