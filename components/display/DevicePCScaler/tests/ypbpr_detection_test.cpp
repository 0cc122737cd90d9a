// The component (YPbPr) timing detector on the simulated sync front end, with a mode list built
// from the CEA-861 timings edid-decode gives: settling ticks and the PLL reset, column 0 for the
// standard-definition interlaced rows only, the wider tolerances, the best partial match, a
// result reported at once and confirmed three passes later, and the column toggle after three
// errors.
#include <gtest/gtest.h>

#include "display_fakes.h"
#include "hd_scaler.h"
#include "hyx_test.h"
#include "hyxrt/hyx_os.h"
#include "pc_fixture.h"
#include "ypbpr_mode_detection.h"

namespace pctest {
namespace {

using VP = sim::VideoProcessorModel;

struct Standard {
  const char* args;
  uint32_t signal, frameRate;
  uint8_t level;  // the separator's sync level reading for the format
};
const Standard kStandards[] = {
    {"--vic 6", 0x20009, 0x3000B, 0x30},  {"--vic 21", 0x2000D, 0x30007, 0x30}, {"--vic 2", 0x2000B, 0x3000B, 0x50},
    {"--vic 17", 0x2000F, 0x30007, 0x50}, {"--vic 4", 0x20013, 0x3000B, 0x50},  {"--vic 19", 0x20013, 0x30007, 0x50},
    {"--vic 5", 0x20014, 0x3000B, 0x60},  {"--vic 20", 0x20014, 0x30007, 0x60}, {"--vic 16", 0x20015, 0x3000B, 0x90},
};

class YPbPrDetection : public Board {
 protected:
  void SetUp() override {
    Board::SetUp();
    TYPbPrModeDetection::ResetClockCache();
  }
  void TearDown() override {
    detector.reset();
    TYPbPrModeDetection::ResetClockCache();
    Board::TearDown();
  }
  Timing Decode(const char* args) {
    Timing t;
    EXPECT_TRUE(EdidDecode(args, &t)) << "edid-decode " << args;
    return t;
  }
  sim::SyncFrontEndModel::Signal Drive(const Standard& s) {
    sim::SyncFrontEndModel::Signal signal = SignalOf(Decode(s.args));
    signal.level = s.level;
    signal.onLuma = true;
    front->Drive(signal);
    return signal;
  }
  void Make(const std::string& rows) {
    UseRows("", rows);
    if (!database) return;
    uint32_t length = 0;
    const uint8_t* record = static_cast<const uint8_t*>(database->GetModuleData(kYPbPrRecordModule, 0, &length));
    detector.reset(new TYPbPrModeDetection(database, &hdDevice, record, length));
  }
  std::string StandardRows() {
    std::string text;
    for (const Standard& s : kStandards) text += YPbPrRowText(YPbPrRowOf(Decode(s.args), s.signal, s.frameRate));
    return text;
  }
  ZuResult TickOnce() { return Tick(detector.get()); }
  void Ticks(int n) {
    for (int i = 0; i < n; i++) TickOnce();
  }
  std::vector<std::string> TakeHd() {
    std::vector<std::string> out;
    out.swap(hdDevice.journal);
    return out;
  }
  static std::vector<std::string> Report(uint32_t rate, uint32_t signal) {
    return {JournalLine("rate", rate), JournalLine("signal", signal)};
  }
  // Moves the detector into column 1 and through its settling.
  void IntoColumn1() {
    hyx_vexo_sem_request();
    detector->SetTScalerSyncMode();
    hyx_vexo_sem_release();
    ASSERT_EQ(1, detector->DSSColumn());
    Ticks(5);
    TakeHd();
  }

  std::unique_ptr<TYPbPrModeDetection> detector;
};

TEST_F(YPbPrDetection, FirstFiveTicksOnlySettleAndTheSecondResetsThePll) {
  Make(StandardRows());
  ASSERT_NE(nullptr, detector);
  Drive(kStandards[0]);
  vp->ClearLog();
  EXPECT_EQ(1, TickOnce());
  EXPECT_TRUE(vp->Writes().empty());
  EXPECT_EQ(1, TickOnce());
  EXPECT_EQ(VP::Describe(std::vector<VP::Access>{VP::Write(32, 181, 0x00), VP::Write(32, 181, 0x20),
                                                 VP::Write(32, 181, 0x00)}),
            VP::Describe(vp->Writes()));
  EXPECT_EQ(2, detector->SettleCount());
  EXPECT_EQ(1, TickOnce());
  EXPECT_EQ(1, TickOnce());
  EXPECT_EQ(1, TickOnce());
  EXPECT_TRUE(TakeHd().empty());
  // The sixth tick detects and tells the device at once.
  EXPECT_EQ(ZU_OK, TickOnce());
  EXPECT_EQ(Report(0x3000B, 0x20009), TakeHd());
  EXPECT_EQ(6, detector->SettleCount());
  // A device-requested PLL reset skips three ticks.
  hyx_vexo_sem_request();
  detector->ResetLLPLL();
  hyx_vexo_sem_release();
  EXPECT_EQ(1, TickOnce());
  EXPECT_EQ(1, TickOnce());
  EXPECT_EQ(1, TickOnce());
  EXPECT_EQ(ZU_OK, TickOnce());
  TTMessage other(7);
  EXPECT_EQ(ZU_E_FAIL, detector->ProcessEvent(&other));
}

TEST_F(YPbPrDetection, StandardFormatsAreReportedAtOnceAndConfirmedThreePassesLater) {
  Make(StandardRows());
  ASSERT_NE(nullptr, detector);
  for (const Standard& s : kStandards) {
    detector.reset(new TYPbPrModeDetection(
        database, &hdDevice, static_cast<const uint8_t*>(database->GetModuleData(kYPbPrRecordModule, 0)), 10));
    const bool columnZero = s.signal == 0x20009 || s.signal == 0x2000D;
    if (!columnZero) IntoColumn1();
    else Ticks(5);
    Drive(s);
    TickOnce();
    EXPECT_EQ(Report(s.frameRate, s.signal), TakeHd()) << s.args;
    EXPECT_EQ(0, detector->GetSignalSyncStatus());
    Ticks(2);
    EXPECT_TRUE(TakeHd().empty()) << s.args;
    EXPECT_EQ(0, detector->GetSignalSyncStatus()) << "stable count 1 is not synchronised";
    TickOnce();
    EXPECT_EQ(Report(s.frameRate, s.signal), TakeHd()) << "confirmed: " << s.args;
    EXPECT_EQ(1, detector->GetSignalSyncStatus());
    Ticks(5);
    EXPECT_TRUE(TakeHd().empty()) << s.args;
  }
}

TEST_F(YPbPrDetection, ColumnZeroTakesOnlyInterlacedStandardDefinitionRows) {
  Make(StandardRows());
  ASSERT_NE(nullptr, detector);
  Ticks(5);
  const sim::SyncFrontEndModel::Signal hd = Drive(kStandards[4]);  // 720p60
  Ticks(2);
  EXPECT_EQ(0, detector->DSSColumn());
  EXPECT_TRUE(TakeHd().empty() || detector->DetectedSignal() != 0x20013);
  vp->ClearLog();
  TickOnce();  // the third error toggles the column
  EXPECT_EQ(1, detector->DSSColumn());
  EXPECT_EQ(0xFF, detector->ModeIndex());
  EXPECT_EQ(0x20000u, detector->DetectedSignal()) << "sync is present";
  EXPECT_EQ(0xC0, vp->Get(5, 75) & 0xC0);
  bool wroteColumn1 = false;
  for (const VP::Access& a : vp->Writes()) wroteColumn1 |= a.page == VP::kAbsolute && a.value == 0xA1;
  EXPECT_TRUE(wroteColumn1);
  TakeHd();
  Ticks(5);
  EXPECT_TRUE(TakeHd().empty()) << "settling";
  TickOnce();
  EXPECT_EQ(Report(0x3000B, 0x20013), TakeHd());
  (void)hd;
  // Three failures in column 1 go back to column 0, whose bit 6 is cleared.
  front->Drive(sim::SyncFrontEndModel::Signal());
  Ticks(3);
  EXPECT_EQ(0, detector->DSSColumn());
  EXPECT_EQ(0x20001u, detector->DetectedSignal());
  EXPECT_EQ(0x00, vp->Get(5, 75) & 0x40);
}

TEST_F(YPbPrDetection, FrequencyTolerancesAndTheBestPartialMatch) {
  YPbPrRow row;
  row.signal = 0x20013;
  row.hz = 45000;
  row.mHz = 60000;
  row.hSync = 20;
  row.vSync = 5;
  row.hPositive = 1;
  row.vPositive = 1;
  YPbPrRow sd = row;
  sd.signal = 0x2000D;
  Make(YPbPrRowText(row) + YPbPrRowText(sd));
  ASSERT_NE(nullptr, detector);
  struct Case {
    double h, v;
    uint8_t column, level;
  };
  // Nothing measured yet: polarity 0 and widths 0 miss the row's positive syncs and widths 20 and 5,
  // so a row within the frequency tolerances has the frequency bits only (0xC0, level 15).
  const Case cases[] = {
      {45700, 60, 1, 15},  {44300, 60, 1, 15}, {45701, 60, 1, 16}, {45000, 63.8, 1, 15},
      {45000, 56.2, 1, 15}, {45000, 63.81, 1, 16}, {45000, 60, 0, 16},
  };
  for (const Case& c : cases) {
    if (detector->DSSColumn() != c.column) {
      hyx_vexo_sem_request();
      detector->SetTScalerSyncMode();
      hyx_vexo_sem_release();
    }
    const uint8_t level = detector->GetRGBSignalMatchLevel_Frequency(0, c.h, c.v);
    EXPECT_EQ(c.level, level) << c.h << " " << c.v << " column " << int(c.column);
  }
  // Column 0 takes the 576i row on the same frequencies.
  ASSERT_EQ(0, detector->DSSColumn());
  EXPECT_EQ(15, detector->GetRGBSignalMatchLevel_Frequency(1, 45000, 60));

  // Through the front end: both polarities wrong, widths right: 0xF0, level 12, and chosen.
  hyx_vexo_sem_request();
  detector->SetTScalerSyncMode();
  hyx_vexo_sem_release();
  sim::SyncFrontEndModel::Signal s;
  s.present = true;
  s.hHz = 45000;
  s.vHz = 60;
  s.hSyncUs = 20 / 40.0;
  s.vSyncLines = 5;
  s.level = 0x50;
  s.onLuma = true;
  front->Drive(s);
  hyx_vexo_sem_request();
  detector->GetRGBResolution();
  const uint8_t level = detector->GetRGBSignalMatchLevel_Frequency(0, detector->GetSignalHFreq(),
                                                                   detector->GetSignalVFreq());
  const uint8_t found = detector->FindRGBModeIndex();
  hyx_vexo_sem_release();
  EXPECT_EQ(12, level);
  EXPECT_EQ(1, found);
  EXPECT_EQ(0, detector->BestIndex());
}

TEST_F(YPbPrDetection, AChangeOfTimingIsReportedAtOnceAndAgainWhenConfirmed) {
  Make(StandardRows());
  ASSERT_NE(nullptr, detector);
  IntoColumn1();
  Drive(kStandards[4]);  // 720p60
  Ticks(4);
  EXPECT_EQ(2u * 2, TakeHd().size());  // at once, then confirmed
  Drive(kStandards[5]);  // 720p50: the same code on another row
  TickOnce();
  EXPECT_EQ(Report(0x30007, 0x20001), TakeHd()) << "one pass without a signal";
  TickOnce();
  EXPECT_EQ(Report(0x30007, 0x20013), TakeHd());
  Ticks(2);
  EXPECT_TRUE(TakeHd().empty());
  TickOnce();
  EXPECT_EQ(Report(0x30007, 0x20013), TakeHd());
  // ClearFlag and a stop leave the settle counter: detection goes on at the next tick.
  hyx_vexo_sem_request();
  detector->ClearFlag();
  hyx_vexo_sem_release();
  detector->SetDetectionStop(1);
  EXPECT_EQ(ZU_OK, TickOnce());
  EXPECT_TRUE(TakeHd().empty()) << "the stop ends the pass at its first sleep";
  detector->SetDetectionStop(0);
  TickOnce();
  EXPECT_EQ(Report(0x30007, 0x20013), TakeHd());
}

}  // namespace
}  // namespace pctest

namespace pctest {
namespace {

// The whole component input: the device on component input 1 runs its detector on the timer
// service; 1080i at 50 Hz on the front end moves the detector to column 1, and once it settled the
// device shows the format: signal, rate and the main picture's window with input 1's capture.
TEST_F(YPbPrDetection, TheComponentDeviceShowsTheFormatItsDetectorFinds) {
  UseRows("", StandardRows());
  ASSERT_NE(nullptr, database);
  displaytest::FakeSourceManager* sources = displaytest::FakeSourceManager::Make();
  placer->PlaceModule("hyx.sourcemanager", static_cast<TISourceManager*>(sources));
  static_cast<TISourceManager*>(sources)->Release();
  TIWindow* wce = Get<TIWindow>("hyx.window.wce");
  ASSERT_NE(nullptr, wce);
  TIWindowTest* windows = nullptr;
  ASSERT_EQ(ZU_OK, wce->QueryInterface(IID_TIWindowTest, reinterpret_cast<void**>(&windows)));
  windows->Release();
  TITimerServiceTest* pump = nullptr;
  ASSERT_EQ(ZU_OK, Get<TITimerService>("hyx.timeservice")->QueryInterface(IID_TITimerServiceTest,
                                                                         reinterpret_cast<void**>(&pump)));
  pump->Release();
  service->SetDwordValue("YPbPrModeDetectionModuleID", kYPbPrRecordModule);

  TIDeviceHDScaler* p = nullptr;
  ASSERT_EQ(ZU_OK, (ZunoCreator<ZunoObj<THDScaler>>::CreateInstance(nullptr, IID_TIDeviceHDScaler,
                                                                     reinterpret_cast<void**>(&p))));
  THDScaler* hd = static_cast<THDScaler*>(p);
  hd->UseWSS(nullptr);
  hyx_vexo_sem_request();
  const ZuResult activated = hd->Activate(service);
  const ZuResult enabled = hd->Enable(OUTPUT_MP, 0x10001);
  hyx_vexo_sem_release();
  EXPECT_EQ(ZU_OK, activated);
  EXPECT_EQ(ZU_OK, enabled);
  Drive(kStandards[7]);  // 1080i50
  windows->ClearRequests();
  for (int tick = 0; tick < 40 && hd->GetSignal() != 0x20014; tick++) {
    clock->AdvanceMs(10);
    pump->RunDueTimers();
  }
  EXPECT_EQ(0x20014u, hd->GetSignal());
  EXPECT_EQ(0x30007u, hd->GetFramerate());
  EXPECT_EQ(1, hd->ModeDetection()->DSSColumn());
  const uint32_t count = windows->GetRequestCount();
  ASSERT_LT(0u, count);
  TWindowRequestRecord last;
  ASSERT_EQ(ZU_OK, windows->GetRequest(count - 1, &last));
  EXPECT_EQ(0x10001u, last.request.dwChannel);
  EXPECT_EQ(0x20014u, last.request.dwSignal);
  EXPECT_EQ(0x30007u, last.request.dwFrameRate);
  EXPECT_EQ(970u, last.captureSize.wHRatio);
  EXPECT_EQ(974u, last.captureSize.wVRatio);
  hyx_vexo_sem_request();
  p->Release();
  hyx_vexo_sem_release();
  EXPECT_EQ(0u, pump->GetTimerCount());
}

}  // namespace
}  // namespace pctest
