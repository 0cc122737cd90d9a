// The PC input device on the libSystem and Window stand-ins: activation from the detector's module
// id, the Enable and Disable paths with their module writes, messages and detection timer, signal
// changes (module writes per output, the no-signal clock toggle), the windows with stored and
// adjusted timing, and the timing query.
#include <string.h>

#include <algorithm>
#include <thread>
#include <unistd.h>

#include "hyxrt/hyx_conn.h"
#include "scaler_fixture.h"
#include "pc_scaler.h"
#include "pc_scaler_parts.h"
#include "hyxrt/hyx_display.h"
#include "sim/sync_front_end.h"
#include "sim/video_processor.h"
#include "tvtest/tvtest.h"

namespace pcdevtest {
namespace {

using scalertest::Items;
const uint32_t kPC = 0x10003;
const uint32_t kVGA = 0x20040;  // 640x480 at 60 Hz: totals 800 x 525, sync to active 144 and 35
const uint32_t kRate60 = 0x3000B;
const uint32_t kRecordModule = 0x300;

// The database handler: the detector's construction record under its module, a capture format
// 0x000C00nn for every mode 0x200nn, and 0x2000D in the interlaced group.
class PcHXD : public mpegtest::RecordingHXD {
 public:
  const void* GetModuleData(uint32_t module, uint32_t state, uint32_t* length) override {
    static const uint8_t kRecord[11] = {0, 0, 3, 0x10, 0, 0, 3, 1, 0, 1, 2};
    if (module != kRecordModule || state != 0) return RecordingHXD::GetModuleData(module, state, length);
    if (length) *length = sizeof kRecord;
    return kRecord;
  }
  uint8_t GetCaptureFormat(uint32_t, uint32_t signal, uint32_t* format) override {
    if (signal <= 0x20001 || signal > 0x200FF) return 0;
    *format = 0x000C0000 + (signal & 0xFF);
    return 1;
  }
  uint8_t CheckAttrGroupContains(uint16_t, uint32_t, uint32_t signal) override { return signal == 0x2000D ? 1 : 0; }
};

class PcDevice : public scalertest::ScalerDevice<PcHXD> {
 protected:
  void SetUp() override {
    RemoveStore();
    ScalerDevice::SetUp();
  }
  void TearDown() override {
    if (device) Locked([&] { return static_cast<TIDevicePCScaler*>(device)->Release(); });
    device = nullptr;
    ScalerDevice::TearDown();
    RemoveStore();
  }
  static void RemoveStore() { unlink((tvtest::Root() + "/etc/arib/PCInfo").c_str()); }

  TPCScaler* MakeDevice(bool activate = true) {
    TIDevicePCScaler* p = nullptr;
    EXPECT_EQ(ZU_OK, (ZunoCreator<ZunoObj<TPCScaler>>::CreateInstance(nullptr, IID_TIDevicePCScaler,
                                                                       reinterpret_cast<void**>(&p))));
    device = static_cast<TPCScaler*>(p);
    if (activate) {
      service->SetDwordValue("PCModeDetectionModuleID", kRecordModule);
      EXPECT_EQ(ZU_OK, Locked([&] { return device->Activate(service); }));
    }
    return device;
  }
  // The main picture shows the PC input, then the detector reports `signal` at 60 Hz, separate sync.
  void ShowMode(uint32_t signal, uint8_t standardFlag = 1) {
    ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kPC); }));
    Locked([&] {
      device->SetFramerate(kRate60);
      device->SetSOG(0x130001);
      device->SetStdSignalFlag(standardFlag);
      return device->SetSignal(signal);
    });
    TakeMessages();
    TakeWrites();
    TakeRequests();
  }

  TPCScaler* device = nullptr;
};

TEST_F(PcDevice, ActivateNeedsTheDetectorModuleIdAndOperationsNeedActivate) {
  MakeDevice(false);
  EXPECT_STREQ("DevicePCScaler", device->GetDeviceName());
  EXPECT_EQ(4u, device->GetDeviceID());
  EXPECT_EQ(0x20001u, device->GetSignal());
  EXPECT_EQ(kRate60, device->GetFramerate());
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Enable(OUTPUT_MP, kPC); }));
  // Without the configuration value there is no detector.
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Activate(service); }));
  EXPECT_EQ(nullptr, device->ModeDetection());
  service->SetDwordValue("PCModeDetectionModuleID", kRecordModule);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Activate(service); }));
  ASSERT_NE(nullptr, device->ModeDetection());
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Enable(EOutputType(3), kPC); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Disable(EOutputType(3)); }));
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(PcDevice, FirstEnableStartsDetectionWithTheDefaultsAndASecondOutputOnlyWrites) {
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kPC); }));
  EXPECT_EQ((std::vector<std::string>{"5 0"}), TakeMessages());
  EXPECT_EQ((std::vector<Items>{{0x50000, kPC, 0x20049, kRate60, 0x130001, 0x000C0049}}), TakeWrites());
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(1u, requests[0].which);
  EXPECT_EQ(0x20049u, requests[0].request.dwSignal);  // no signal yet: the default mode's window
  EXPECT_EQ(kRate60, requests[0].request.dwFrameRate);
  EXPECT_EQ(nullptr, requests[0].request.pCustomTiming);
  EXPECT_EQ(1u, pump->GetTimerCount());
  EXPECT_NE(0u, device->TimerID());

  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_PIP, kPC); }));
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ((std::vector<Items>{{0x50001, kPC, 0x20001, kRate60}}), TakeWrites());
  EXPECT_EQ(1u, pump->GetTimerCount());

  EXPECT_EQ(ZU_OK, Locked([&] { return device->Disable(OUTPUT_MP); }));
  EXPECT_EQ(1u, pump->GetTimerCount());
  EXPECT_EQ(kPC, device->GetChannel());
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Disable(OUTPUT_PIP); }));
  EXPECT_EQ(0u, pump->GetTimerCount());
  EXPECT_EQ(0u, device->TimerID());
  EXPECT_EQ(0u, device->GetChannel());
  EXPECT_EQ(0x20001u, device->GetSignal());
}

TEST_F(PcDevice, AnOutputInImageModeIsOnlyMarked) {
  MakeDevice();
  device->SetImageModeStatus(OUTPUT_MP, 1);
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kPC); }));
  EXPECT_EQ(1, device->IsEnabled(OUTPUT_MP));
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(0u, pump->GetTimerCount());
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Disable(OUTPUT_MP); }));
  EXPECT_EQ(0, device->IsEnabled(OUTPUT_MP));
}

TEST_F(PcDevice, NoUsableSignalTogglesTheSamplingClockAndWritesNothing) {
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kPC); }));
  TakeMessages();
  TakeWrites();
  TakeRequests();
  struct Case {
    uint32_t signal, before, after;
  } cases[] = {{0x20001, 2150, 2576}, {0x20001, 2600, 2200}, {0x20001, 2400, 2400}, {0x20000, 2300, 2576}};
  for (const Case& c : cases) {
    Locked([&] { return device->SetPLL(c.before); });
    ASSERT_EQ(c.before, device->GetPLL());
    EXPECT_EQ(ZU_OK, Locked([&] { return device->SetSignal(c.signal); }));
    EXPECT_EQ(c.after, device->GetPLL()) << c.before;
    EXPECT_EQ((std::vector<std::string>{"5 0", "18 0", "10 0", "7 0"}), TakeMessages());
    EXPECT_TRUE(TakeWrites().empty());
    EXPECT_TRUE(TakeRequests().empty());
  }
}

TEST_F(PcDevice, ARealModeWritesEachShownOutputOnOneFilterAndSetsTheWindow) {
  MakeDevice();
  sources->cvbsOutSignal = 0xD0001;
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kPC); }));
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_CVBSOUT, 0xB0002); }));
  TakeMessages();
  TakeWrites();
  TakeRequests();
  Locked([&] {
    device->SetFramerate(kRate60);
    device->SetSOG(0x130000);
    return device->SetSignal(kVGA);
  });
  EXPECT_EQ((std::vector<std::string>{"5 0", "18 0", "5 2", "18 2", "6 0 20040 3000B", "6 2 20040 3000B", "10 0",
                                      "7 0", "10 2", "7 2"}),
            TakeMessages());
  const Items first = {kPC, kVGA, kRate60, 0x130000, 0x50000, 0x000C0040};
  Items second = first;
  for (uint32_t item : {kPC, kVGA, kRate60, 0x130000u, 0x50002u, 0x10000u, 0xB0002u, 0u, 0xD0001u, 0x000C0040u})
    second.push_back(item);
  EXPECT_EQ((std::vector<Items>{first, second}), TakeWrites());
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(kVGA, requests[0].request.dwSignal);
  EXPECT_EQ(1000u, requests[0].captureSize.wHRatio);
  EXPECT_EQ(1u, requests[0].result);
}

TEST_F(PcDevice, SeparateSyncShowsVideoTimingsInTheirPCForms) {
  MakeDevice();
  device->SetSignalName(0x20009);
  device->SetSOG(0x130000);
  EXPECT_EQ(0x20009u, device->GetCurSignal());
  device->SetSOG(0x130001);
  EXPECT_EQ(0x2007Cu, device->GetCurSignal());
}

TEST_F(PcDevice, TheAdjustShapesTheStandardTimingOnlyForItsSignalAndRate) {
  MakeDevice();
  ShowMode(kVGA, 0);
  TPCWinAdjust adjust = {2, 3, -10, 6, 800};
  EXPECT_EQ(0, device->SetPCWinAdjust(kVGA, kRate60, nullptr));
  EXPECT_EQ(1, device->SetPCWinAdjust(kVGA, kRate60, &adjust));
  ASSERT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  ASSERT_EQ(1, requests[0].hasTiming);
  // The stand-in keeps no offsets: only the sizes move (by the negated adjust), and without the
  // standard flag the vertical total goes.
  EXPECT_EQ(640 + 10, requests[0].timing.wHActive);
  EXPECT_EQ(480 - 6, requests[0].timing.wVActive);
  EXPECT_EQ(144, requests[0].timing.wHSToHDE);
  EXPECT_EQ(0, requests[0].timing.wVTotal);
  EXPECT_EQ(800, requests[0].timing.wHTotal);

  // Another rate drops the adjust: the window service's own standard timing.
  device->SetFramerate(0x30007);
  ASSERT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(nullptr, requests[0].request.pCustomTiming);
  EXPECT_EQ(nullptr, device->CurrentAdjust());
}

TEST_F(PcDevice, AStoredWindowBecomesTheCustomTimingWithTheStandardTotals) {
  MakeDevice();
  ShowMode(kVGA);
  TWindow stored = {150, 789, 40, 519};
  ASSERT_EQ(1, device->SaveAutoPosWin(&stored));
  ASSERT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  ASSERT_EQ(1, requests[0].hasTiming);
  EXPECT_NE(nullptr, requests[0].request.pCustomTiming);
  EXPECT_EQ(150, requests[0].timing.wHSToHDE);
  EXPECT_EQ(640, requests[0].timing.wHActive);
  EXPECT_EQ(40, requests[0].timing.wVSToVDE);
  EXPECT_EQ(480, requests[0].timing.wVActive);
  EXPECT_EQ(800, requests[0].timing.wHTotal);
  EXPECT_EQ(525, requests[0].timing.wVTotal);

  // A new device reads the window back from the file.
  Locked([&] { return static_cast<TIDevicePCScaler*>(device)->Release(); });
  device = nullptr;
  MakeDevice();
  TCustomTiming timing = {};
  ASSERT_EQ(1, device->Store().GetAutoPosCustomTiming(&timing, kVGA, kRate60));
  EXPECT_EQ(150, timing.wHSToHDE);
}

TEST_F(PcDevice, TheTimingQueryGivesStoredStandardOrPlaceholderTimings) {
  MakeDevice();
  EXPECT_EQ(1, device->GetSignalTiming(nullptr, 0));
  TCustomTiming t;
  memset(&t, 0xAA, sizeof t);
  EXPECT_EQ(ZU_OK, device->GetSignalTiming(&t, 0));  // no signal
  EXPECT_EQ(0, t.wHTotal);
  EXPECT_EQ(0, t.wHActive);
  device->SetSignalName(0x20000);
  memset(&t, 0xAA, sizeof t);
  EXPECT_EQ(ZU_OK, device->GetSignalTiming(&t, 0));
  EXPECT_EQ(0xFFF, t.wHTotal);
  EXPECT_EQ(0xFFF, t.wVTotal);
  EXPECT_EQ(0, t.wHActive);
  EXPECT_EQ(0, t.wVSToVDE);
  EXPECT_EQ(0, t.ucHResPercentage);

  device->SetSignalName(kVGA);
  device->SetFramerate(kRate60);
  TWindow stored = {150, 789, 40, 519};
  ASSERT_EQ(1, device->SaveAutoPosWin(&stored));
  EXPECT_EQ(ZU_OK, device->GetSignalTiming(&t, 1));  // the standard never reads the store
  EXPECT_EQ(144, t.wHSToHDE);
  EXPECT_EQ(800, t.wHTotal);
  EXPECT_EQ(ZU_OK, device->GetSignalTiming(&t, 0));
  EXPECT_EQ(150, t.wHSToHDE);
  EXPECT_EQ(800, t.wHTotal);
  EXPECT_EQ(525, t.wVTotal);
  // No stored window and no measurement yet: the standard timing stays unscaled.
  device->SetFramerate(kRate60);
  device->SetSignalName(0x20049);
  EXPECT_EQ(ZU_OK, device->GetSignalTiming(&t, 0));
  EXPECT_EQ(1344, t.wHTotal);
  EXPECT_EQ(806, t.wVTotal);
}

TEST_F(PcDevice, CustomWindowAndWindowWithoutAChannel) {
  MakeDevice();
  ShowMode(kVGA);
  TCustomWindow custom = {};
  custom.window[0] = {1, 2, 3, 4};
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetCustomWindowParameter(0, &custom); }));
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(1, requests[0].hasCustomWindow);
  EXPECT_EQ(3, requests[0].customWindow.window[0].wVStart);
  EXPECT_EQ(1, Locked([&] { return device->SetCustomWindowParameter(0, nullptr); }));
  EXPECT_TRUE(TakeRequests().empty());
  ASSERT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(0, requests[0].hasCustomWindow);

  device->SetChannel(0x10000);
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->SetWindow(); }));
  EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(PcDevice, ARefusedWindowIsReportedByMessage) {
  MakeDevice();
  ShowMode(kVGA);
  windows->SetNextResult(1, 0);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  EXPECT_EQ((std::vector<std::string>{"16 0"}), TakeMessages());
}

// The frame buffers' start addresses as the writes of page 0 set them (buffer 0 in registers 0xA1
// to 0xA3, buffer 1 in 0xA4 to 0xA6, high byte first, in 16-byte units).
std::vector<uint32_t> BufferMoves(const std::vector<sim::VideoProcessorModel::Access>& writes, uint8_t first) {
  std::vector<uint32_t> out;
  uint32_t value = 0;
  for (const auto& a : writes) {
    if (a.indexed || a.reg < first || a.reg > first + 2u) continue;
    value = (value << 8 | a.value) & 0xFFFFFF;
    if (a.reg == first + 2u) out.push_back(value << 4);
  }
  return out;
}

// After a real signal change the stale picture is pushed out: both buffers move by half the capture
// height and back, with the capture page's line offset set meanwhile and restored. It acts only
// while the measured lines are at most the mode's standard total and needs a measurement and a pitch.
TEST_F(PcDevice, ClearingTheFrameBuffersMovesThemAndRestoresTheRegisters) {
  using VP = sim::VideoProcessorModel;
  TPCModeDetection::ResetClockCache();
  sim::SyncFrontEndModel front(*vp);
  MakeDevice();
  ShowMode(kVGA);
  uint32_t vStart = 0, vEnd = 0;
  device->GetCapVStartEnd(&vStart, &vEnd);
  ASSERT_LT(vStart, vEnd);
  const uint32_t half = (vEnd - vStart) / 2;
  const uint32_t pitch = 1280, fb0 = 0x100000, fb1 = fb0 + 600 * pitch;
  // A measured signal of `hHz` lines a second at 60 Hz.
  auto measure = [&](double hHz) {
    sim::SyncFrontEndModel::Signal s;
    s.present = true;
    s.hHz = hHz;
    s.vHz = 60;
    s.hSyncUs = 3.8;
    s.vSyncLines = 2;
    front.Drive(s);
    Locked([&] { return device->ModeDetection()->GetRGBResolution(); });
  };
  auto clear = [&](uint32_t rowBytes, uint8_t a9 = 0x10) {
    Locked([&] {
      kdSetFBAddr(0, fb0);
      kdSetFBAddr(1, fb1);
      kdSetRowByte(2, rowBytes);
      kdSetVyroLogicalPage(0);
      kdWriteReg(0xA9, a9);  // bit 4: one line per buffer line (divisor 1, half kept), else two
      return 0;
    });
    vp->Set(5, 0x57, 0x5A);
    vp->Set(5, 0x58, 0xA5);
    vp->ClearLog();
    Locked([&] {
      device->ClearVGAFB();
      return 0;
    });
    return vp->Writes();
  };

  // Without a measurement, above the standard 525 lines, or without a pitch: nothing is touched.
  EXPECT_TRUE(clear(pitch).empty());
  measure(526 * 60);
  EXPECT_TRUE(clear(pitch).empty());
  measure(525 * 60);
  EXPECT_TRUE(clear(0).empty());

  const auto writes = clear(pitch);
  EXPECT_EQ((std::vector<uint32_t>{fb0 + half * pitch, fb0}), BufferMoves(writes, 0xA1));
  EXPECT_EQ((std::vector<uint32_t>{fb1 + half * pitch, fb1}), BufferMoves(writes, 0xA4));
  const uint16_t delta = uint16_t(600 - half);
  std::vector<uint32_t> r57, r58, r67;
  std::vector<VP::Access> cleared;
  for (const auto& a : writes) {
    if (a.page != 5 || a.indexed) continue;
    if (a.reg == 0x57) r57.push_back(a.value);
    if (a.reg == 0x58) r58.push_back(a.value);
    if (a.reg == 0x67) r67.push_back(a.value & 1);
    if (a.reg >= 0x68 && a.reg <= 0x6A) cleared.push_back(a);
  }
  EXPECT_EQ((std::vector<uint32_t>{uint32_t(delta & 0xFF), 0x5A}), r57);
  EXPECT_EQ((std::vector<uint32_t>{uint32_t(0xA0 | ((delta >> 8) & 0x0F)), 0xA5}), r58);
  EXPECT_EQ((std::vector<uint32_t>{1, 0}), r67);
  EXPECT_EQ((std::vector<VP::Access>{VP::Write(5, 0x68, 0), VP::Write(5, 0x69, 0), VP::Write(5, 0x6A, 0)}), cleared);
  EXPECT_NE(writes.end(), std::find(writes.begin(), writes.end(), VP::WriteIndexed(0x1C, 0x26, 7)));
  EXPECT_EQ(0x5A, vp->Get(5, 0x57));
  EXPECT_EQ(0xA5, vp->Get(5, 0x58));
  uint32_t now0 = 0, now1 = 0;
  Locked([&] { return kdGetFBAddr(0, &now0) + kdGetFBAddr(1, &now1); });
  EXPECT_EQ(fb0, now0);
  EXPECT_EQ(fb1, now1);

  // Two buffer lines a line: half the lines between the buffers, the move doubled.
  const auto paired = clear(pitch, 0);
  EXPECT_EQ((std::vector<uint32_t>{fb0 + 2 * half * pitch, fb0}), BufferMoves(paired, 0xA1));
  std::vector<uint32_t> low;
  for (const auto& a : paired)
    if (a.page == 5 && !a.indexed && a.reg == 0x57) low.push_back(a.value);
  EXPECT_EQ((std::vector<uint32_t>{uint32_t((300 - half) & 0xFF), 0x5A}), low);
  TPCModeDetection::ResetClockCache();
}

// A window manager that journals the screen items read and written ("get 65", "set 1 -3").
class ScreenJournal : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<ScreenJournal>, public TIWindowManager {
 public:
  ZUNO_BEGIN_MAP(ScreenJournal)
  ZUNO_INTERFACE_ENTRY(TIWindowManager)
  ZUNO_END_MAP()
  static ScreenJournal* Make() {
    TIWindowManager* p = nullptr;
    ZunoCreator<ZunoObjNoLock<ScreenJournal>>::CreateInstance(nullptr, IID_TIWindowManager, reinterpret_cast<void**>(&p));
    return static_cast<ScreenJournal*>(p);
  }
  ZuResult Reserved5() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved6() override { return ZU_E_NOTIMPL; }
  ZuResult SetPOP(uint8_t, uint8_t, uint8_t) override { return ZU_OK; }
  ZuResult SetPIPLocation(uint8_t) override { return ZU_OK; }
  ZuResult SetPIPStyle(uint8_t) override { return ZU_OK; }
  uint32_t GetScreen(uint8_t item) override {
    journal.push_back("get " + std::to_string(item - 0x64));
    return item >= 0x64 && item < 0x68 ? screen[item - 0x64] : 0;
  }
  ZuResult Reserved11() override { return ZU_E_NOTIMPL; }
  uint32_t SetScreen(uint8_t index, uint32_t* value) override {
    journal.push_back("set " + std::to_string(index) + " " + std::to_string(int32_t(*value)));
    return 1;
  }
  ZuResult Reserved13() override { return ZU_E_NOTIMPL; }
  ZuResult AutoPhase() override { return ZU_OK; }
  ZuResult SetMPStyle(uint32_t, uint32_t) override { return ZU_OK; }
  uint32_t GetWindowStyle(uint32_t) override { return 0x9001B; }
  ZuResult SetAFDStyle(uint8_t) override { return ZU_E_NOTIMPL; }
  ZuResult SetDemoMode(uint32_t, uint8_t) override { return ZU_E_NOTIMPL; }
  ZuResult SetMHEGSceneAspectRatio(uint8_t) override { return ZU_E_NOTIMPL; }
  ZuResult SetMHEGVideoMode(uint8_t) override { return ZU_E_NOTIMPL; }
  ZuResult SetWidescreenAlignment(uint8_t) override { return ZU_E_NOTIMPL; }
  ZuResult SetMPPPSpecifiedWindow(uint8_t, TCustomWindow) override { return ZU_E_NOTIMPL; }
  ZuResult SetOSDSpecifiedWindow(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                 uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
    return ZU_E_NOTIMPL;
  }
  ZuResult SetDisplayLogicalWindow(uint8_t, uint8_t, TLogicalWindow) override { return ZU_E_NOTIMPL; }
  ZuResult GetOSDWindowLocation(uint8_t, TWindow*) override { return ZU_E_NOTIMPL; }
  ZuResult GetCurrentDisplayRatioInfo(uint8_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override {
    return ZU_E_NOTIMPL;
  }
  ZuResult SetDisplayMirrorType(uint32_t) override { return ZU_E_NOTIMPL; }
  ZuResult SetScreenMoveWindow(uint8_t, uint32_t, uint32_t, uint32_t) override { return ZU_E_NOTIMPL; }
  uint32_t screen[4] = {};  // H size, H position, V size, V position
  std::vector<std::string> journal;
};

// The screen items are read and written back in the order H position, V position, H size, V size;
// the user's adjust moves them (its stored form is negated), a value wrapping as 16 bits.
TEST_F(PcDevice, TheScreenItemsFollowTheAdjustInTheirOrder) {
  ScreenJournal* screens = ScreenJournal::Make();
  placer->PlaceModule("hyx.window.windowmanager", static_cast<TIWindowManager*>(screens));
  static_cast<TIWindowManager*>(screens)->Release();
  TComponentCommon::ForgetUniqueModules();
  MakeDevice();
  ShowMode(kVGA);
  screens->screen[0] = 50;
  screens->screen[1] = 0xFFFE;  // -2
  screens->screen[2] = 30;
  screens->screen[3] = 7;
  screens->journal.clear();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  EXPECT_EQ((std::vector<std::string>{"get 1", "get 3", "get 0", "get 2", "set 1 -2", "set 3 7", "set 0 50",
                                      "set 2 30"}),
            screens->journal);

  TPCWinAdjust adjust = {4, -5, 6, -7, 800};
  ASSERT_EQ(1, device->SetPCWinAdjust(kVGA, kRate60, &adjust));
  screens->journal.clear();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  EXPECT_EQ((std::vector<std::string>{"get 1", "get 3", "get 0", "get 2", "set 1 2", "set 3 2", "set 0 56",
                                      "set 2 23"}),
            screens->journal);
}

// A detection pass sleeps with the display lock released (measuring a VGA signal): another thread
// destroys the device meanwhile. The pass ends at that sleep and takes the detector with it;
// nothing is touched after it was freed (the sanitizers watch).
TEST_F(PcDevice, DestroyingTheDeviceWhileItsDetectorSleepsLeavesTheDetectorToThePass) {
  TPCModeDetection::ResetClockCache();
  sim::SyncFrontEndModel front(*vp);
  sim::SyncFrontEndModel::Signal vga;
  vga.present = true;
  vga.hHz = 31469;
  vga.vHz = 59.94;
  vga.hSyncUs = 3.8;
  vga.vSyncLines = 2;
  front.Drive(vga);
  plat::ManualClock manual;
  plat::SetClock(&manual);
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kPC); }));
  manual.AdvanceMs(10);
  uint32_t delivered = 0;
  std::thread pass([&] { delivered = pump->RunDueTimers(); });
  EXPECT_TRUE(manual.WaitForWaiters(1));  // asleep in the pass, the lock released
  Locked([&] { return static_cast<TIDevicePCScaler*>(device)->Release(); });
  device = nullptr;
  EXPECT_EQ(0u, pump->GetTimerCount());
  manual.AdvanceMs(50);
  pass.join();
  EXPECT_EQ(1u, delivered);
  plat::SetClock(&clock);
  TPCModeDetection::ResetClockCache();
}

TEST_F(PcDevice, DestroyingAShowingDeviceStopsItsDetection) {
  MakeDevice();
  ShowMode(kVGA);
  ASSERT_EQ(1u, pump->GetTimerCount());
  Locked([&] { return static_cast<TIDevicePCScaler*>(device)->Release(); });
  device = nullptr;
  EXPECT_EQ(0u, pump->GetTimerCount());
}

}  // namespace
}  // namespace pcdevtest
