// The second HDMI receiver family on the chain: a device set to HDMI version 2 before activation,
// its state machine walking the receiver (linear pages 0x1550E800 to 0x1550EB00 on the simulated
// video processor) from 5 V to running and back, the clock measurement, and its mode detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "hdmi_fixture.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_os.h"
#include "mode_detection.h"
#include "sim/i2c.h"
#include "state_machines.h"

namespace displaytest {
namespace {

using VP = sim::VideoProcessorModel;
using SLI = THDMIStateMachineSLI;

// The receiver's register blocks as logical pages of the video processor.
const uint8_t kE8 = 43, kE9 = 44, kEA = 61, kEB = 62;

std::vector<std::pair<uint8_t, uint32_t>> g_hotPlugs;  // value, tick
void OnHotPlug(uint8_t on) { g_hotPlugs.emplace_back(on, hyxGetTickCount()); }

class HdmiSecond : public Hdmi {
 protected:
  void SetUp() override {
    Hdmi::SetUp();
    if (HasFatalFailure()) return;
    g_hotPlugs.clear();
    SLI::ForgetReceiver();
    // E801: 5 V, signal valid, clock recovery locked and bit 7 are the receiver's; the change bits
    // clear when written 1. E807: the lock status (bit 5, and bits 1 and 3 for the packet path) is
    // the receiver's, the rest are interrupts cleared by write-back. E84B bit 4: audio running.
    vp->KeepOnWrite(kE8, 0x01, 0xF0);
    vp->AcknowledgeOnWrite(kE8, 0x01, 0x07);
    vp->KeepOnWrite(kE8, 0x07, 0x2A);
    vp->AcknowledgeOnWrite(kE8, 0x07, 0xD5);
    vp->AcknowledgeOnWrite(kE8, 0x0E, 0xFF);
    vp->AcknowledgeOnWrite(kE8, 0x0F, 0xFF);
    vp->KeepOnWrite(kE8, 0x4B, 0x10);
    vp->Set(kE8, 0x4B, 0x10);
    vp->KeepOnWrite(kE8, 0x61, 0xFF);
    owner = new ZunoObjNoLock<THDMI>();
    owner->AddRef();
    device = owner;
    device->SetHDMIVersion(HDMI_VERSION_SECOND_FAMILY);
    ASSERT_EQ(ZU_OK, device->Activate(service));
    device->kdSetHDMIHotPlugHandler(OnHotPlug);
  }
  void TearDown() override {
    if (device) {
      Locked([&] { return device->Disable(OUTPUT_MP); });
      owner->Release();
      device = nullptr;
    }
    SLI::ForgetReceiver();
    Hdmi::TearDown();
  }

  void EnableMain() {
    ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, 0x10014); }));
    machine = static_cast<SLI*>(device->StateMachine());
    detection = static_cast<THDMIModeDetectionSLI*>(device->ModeDetection());
    machineTimer = timers->IdOf(machine, 30);
    detectionTimer = timers->IdOf(detection, 10);
    ASSERT_NE(0u, machineTimer);
  }
  // A 1080p source: 5 V, signal, lock, a settled clock count of 2930 (148 MHz), HDMI, totals
  // 2200 by 1125, the timing's porches, sync positive, an AVI infoframe captured.
  void Source() {
    vp->Set(kE8, 0x01, 0xF0);
    vp->Set(kE8, 0x05, 0x00);
    vp->Set(kE8, 0x07, 0x20);
    vp->Set(kE8, 0x17, 0x01);
    Count(2930);
    vp->Set(kE8, 0x61, 0x06);
    Totals(2200, 1125);
    const uint8_t window[][2] = {{0xE4, 0x07}, {0xE5, 0x80}, {0xE6, 0x04}, {0xE7, 0x38}, {0xE8, 0x00},
                                 {0xE9, 44},   {0xEB, 0x01}, {0xEC, 0x18}, {0xEE, 0x00}, {0xEF, 88},
                                 {0xF0, 41},   {0x1C, 0x00}};
    for (const auto& r : window) vp->Set(kE8, r[0], r[1]);
    vp->Set(kE9, 0x13, 0x82);
  }
  void Count(uint32_t count) {
    for (uint8_t i = 0; i < 4; i++) vp->Set(kE8, uint8_t(0xCA + i), uint8_t(count >> (8 * i)));
  }
  void Totals(uint16_t h, uint16_t v) {
    vp->Set(kE8, 0xE0, uint8_t(h >> 8));
    vp->Set(kE8, 0xE1, uint8_t(h));
    vp->Set(kE8, 0xE2, uint8_t(v >> 8));
    vp->Set(kE8, 0xE3, uint8_t(v));
  }
  // One timer message to the machine `ms` after the last.
  ZuResult Pass(uint32_t ms = 200) {
    clock->AdvanceMs(ms);
    TTMessage tick(MSG_TIMER);
    return Locked([&] { return machine->ProcessEvent(&tick); });
  }
  // Passes until the state is reached (at most 40); the passes it took, -1 when it was not.
  int PassUntil(uint8_t state) {
    for (int pass = 1; pass <= 40; pass++) {
      Pass();
      if (machine->GetState() == state) return pass;
    }
    return -1;
  }
  void ToRunning() {
    Source();
    ASSERT_GT(PassUntil(SLI::kRunning), 0);
    Pass();  // the timing is taken
    Pass();  // and holds: video shown
    ASSERT_EQ(0x01, vp->Get(kE8, 0x1D) & 0x01);
  }
  int Pulses(uint8_t page, uint8_t reg, uint8_t bit) {
    const auto writes = vp->Writes(page);
    return int(std::count_if(writes.begin(), writes.end(),
                             [&](const VP::Access& a) { return a.reg == reg && (a.value & bit); }));
  }
  int Reads(uint8_t page, uint8_t reg) {
    const auto log = vp->Log();
    return int(std::count_if(log.begin(), log.end(), [&](const VP::Access& a) {
      return a.kind == VP::Kind::kRead && a.page == page && a.reg == reg && a.indexed;
    }));
  }
  uint32_t RealRate(uint32_t code) { return Locked([&] { return machine->GetHDMIRealVRate(code); }); }

  ZunoObjNoLock<THDMI>* owner = nullptr;  // a device of its own, made with version 2
  THDMI* device = nullptr;
  SLI* machine = nullptr;
  THDMIModeDetectionSLI* detection = nullptr;
  uint32_t machineTimer = 0;
  uint32_t detectionTimer = 0;
};

TEST_F(HdmiSecond, VersionTwoMakesTheSecondFamilyAndTheFirstInitialisationPlugs) {
  ASSERT_NE(nullptr, dynamic_cast<THDMIModeDetectionSLI*>(device->ModeDetection()));
  EnableMain();
  ASSERT_NE(nullptr, dynamic_cast<SLI*>(device->StateMachine()));
  EXPECT_EQ(SLI::kInit, machine->GetState());
  ASSERT_EQ(2u, g_hotPlugs.size());
  EXPECT_EQ(1, g_hotPlugs[0].first);
  EXPECT_EQ(0, g_hotPlugs[1].first);
  EXPECT_EQ(50u, g_hotPlugs[1].second - g_hotPlugs[0].second);
  // Without 5 V the receiver waits in Init.
  Pass();
  EXPECT_EQ(SLI::kInit, machine->GetState());
  // A second initialisation only goes back to Idle, without a hot plug.
  Locked([&] {
    machine->InitializeHDMI();
    return 0;
  });
  EXPECT_EQ(SLI::kIdle, machine->GetState());
  EXPECT_EQ(2u, g_hotPlugs.size());
}

TEST_F(HdmiSecond, FiveVoltWalksTheReceiverToRunning) {
  EnableMain();
  Source();
  const SLI::State walk[] = {SLI::kIdle, SLI::kFreqCalc, SLI::kActive, SLI::kSetting, SLI::kSetup, SLI::kRunning};
  for (SLI::State s : walk) {
    Pass();
    ASSERT_EQ(s, machine->GetState());
  }
  EXPECT_EQ(1, device->IsStatePlayBack());
  EXPECT_EQ(2, vp->Get(kE8, 0xCE));  // the PLL range of 148 MHz
  Pass();
  EXPECT_EQ(0x00, vp->Get(kE8, 0x1D) & 0x01);  // a new timing mutes video
  Pass();
  EXPECT_EQ(0x01, vp->Get(kE8, 0x1D) & 0x01);  // shown once it held
  EXPECT_EQ(1, device->CheckHDMIOrDVI());
}

TEST_F(HdmiSecond, PassesComeEvery200MsAndTheRunningPollEvery50) {
  EnableMain();
  ToRunning();
  EXPECT_EQ(ZU_OK, Pass(200));
  EXPECT_EQ(ZU_E_FAIL, Pass(100));
  // The poll of that refused pass ran: the 5 V loss it found is handled at once.
  vp->Set(kE8, 0x05, 0x40);
  vp->Set(kE8, 0x01, 0xE0);
  EXPECT_EQ(ZU_E_FAIL, Pass(50));
  EXPECT_EQ(SLI::kIdle, machine->GetState());
  TTMessage other(MSG_AFTER_SIGNAL_CHANGE);
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return machine->ProcessEvent(&other); }));
}

TEST_F(HdmiSecond, EveryLossInRunningGoesBackToIdleWithVideoAndAudioOff) {
  EnableMain();
  const struct {
    const char* what;
    uint8_t e805, e801, e807;
  } cases[] = {
      {"5 V lost", 0x40, 0xE0, 0x20},
      {"signal invalid", 0x40, 0xD0, 0x20},
      {"clock recovery lost", 0x40, 0xB0, 0x20},
      {"PHY unlocked", 0x01, 0xF0, 0x60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ToRunning();
    vp->Set(kE8, 0x05, c.e805);
    vp->Set(kE8, 0x01, c.e801);
    vp->Set(kE8, 0x07, c.e807);
    Pass(50);  // the poll only
    EXPECT_EQ(SLI::kIdle, machine->GetState());
    EXPECT_EQ(0x00, vp->Get(kE8, 0x1D) & 0x01);
    EXPECT_EQ(0x00, vp->Get(kE8, 0x40) & 0x01);
    EXPECT_EQ(0xBA, vp->Get(kE8, 0xD0));
  }
  // Totals the receiver cannot have reset the PLL on entering Running.
  Source();
  Totals(200, 1125);
  ASSERT_GT(PassUntil(SLI::kSetup), 0);
  Pass();
  EXPECT_EQ(SLI::kIdle, machine->GetState());
}

TEST_F(HdmiSecond, ALossOnTheWayGoesBackToIdle) {
  EnableMain();
  const struct {
    const char* what;
    uint8_t waitE801, waitE807;  // what keeps the walk in the state
    uint8_t state;
    uint8_t e805, e801, e807;
  } cases[] = {
      {"Active, 5 V lost", 0xB0, 0x20, SLI::kActive, 0x00, 0xA1, 0x20},
      {"Active, signal lost", 0xB0, 0x20, SLI::kActive, 0x00, 0x92, 0x20},
      {"Setting, 5 V lost", 0xF0, 0x00, SLI::kSetting, 0x40, 0xE1, 0x00},
      {"Setting, clock recovery lost", 0xF0, 0x00, SLI::kSetting, 0x40, 0xB4, 0x00},
      {"Setting, PHY unlocked", 0xF0, 0x00, SLI::kSetting, 0x00, 0xF0, 0x40},
      {"GetAvi, signal lost", 0xF0, 0x02, SLI::kGetAvi, 0x40, 0xD2, 0x02},
      {"GetAvi, PHY unlocked", 0xF0, 0x02, SLI::kGetAvi, 0x01, 0xF0, 0x42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Source();
    vp->Set(kE8, 0x01, c.waitE801);
    vp->Set(kE8, 0x07, c.waitE807);
    ASSERT_GT(PassUntil(c.state), 0);
    Pass();
    ASSERT_EQ(c.state, machine->GetState());
    vp->Set(kE8, 0x05, c.e805);
    vp->Set(kE8, 0x01, c.e801);
    vp->Set(kE8, 0x07, c.e807);
    Pass();
    EXPECT_EQ(SLI::kIdle, machine->GetState());
    EXPECT_EQ(0xBA, vp->Get(kE8, 0xD0));
  }
}

TEST_F(HdmiSecond, TheLoopsOfTheWalkAreBounded) {
  EnableMain();
  Source();
  // FreqCalc without a finished measurement: once the guard has fired, an entry lasts 16 passes.
  vp->Set(kE8, 0x17, 0x00);
  ASSERT_GT(PassUntil(SLI::kFreqCalc), 0);
  while (machine->GetState() == SLI::kFreqCalc) Pass();
  ASSERT_EQ(SLI::kFreqCalc, (Pass(), machine->GetState()));
  int passes = 0;
  while (machine->GetState() == SLI::kFreqCalc && passes < 200) {
    Pass();
    passes++;
  }
  EXPECT_EQ(16, passes);

  // Setting without a decision: back to Idle on the 21st pass.
  vp->Set(kE8, 0x17, 0x01);
  vp->Set(kE8, 0x07, 0x00);
  ASSERT_GT(PassUntil(SLI::kSetting), 0);
  for (int pass = 1; pass <= 20; pass++) {
    Pass();
    ASSERT_EQ(SLI::kSetting, machine->GetState()) << pass;
  }
  Pass();
  EXPECT_EQ(SLI::kIdle, machine->GetState());

  // GetAvi without an infoframe: the packet firmware restarts once, on the 21st pass.
  vp->Set(kE8, 0x07, 0x02);
  ASSERT_GT(PassUntil(SLI::kGetAvi), 0);
  vp->ClearLog();
  for (int pass = 1; pass <= 20; pass++) Pass();
  EXPECT_EQ(0, Pulses(kE8, 0x1B, 0x10));
  Pass();
  EXPECT_EQ(1, Pulses(kE8, 0x1B, 0x10));
  EXPECT_EQ(0x00, vp->Get(kE8, 0x1B) & 0x10);
  for (int pass = 0; pass < 5; pass++) Pass();
  EXPECT_EQ(1, Pulses(kE8, 0x1B, 0x10));
  EXPECT_EQ(SLI::kGetAvi, machine->GetState());
}

TEST_F(HdmiSecond, SetupGivesUpAfter51UnsettledRoundsOr11MissedCaptures) {
  EnableMain();
  const struct {
    const char* what;
    int unstableRounds, missedCaptures;
    uint8_t reached;
  } cases[] = {
      {"50 unsettled rounds", 50, 0, SLI::kRunning}, {"51 unsettled rounds", 51, 0, SLI::kIdle},
      {"10 missed captures", 0, 10, SLI::kRunning},  {"11 missed captures", 0, 11, SLI::kIdle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Source();
    vp->Set(kE8, 0x07, 0x20);
    if (machine->GetState() == SLI::kRunning) {
      vp->Set(kE8, 0x05, 0x40);
      vp->Set(kE8, 0x01, 0xE0);
      Pass(50);
      Source();
    }
    ASSERT_GT(PassUntil(SLI::kSetup), 0);
    std::vector<uint8_t> h;  // two readings a round, 128 apart while unsettled
    for (int round = 0; round < c.unstableRounds; round++) h.insert(h.end(), {0x18, 0x98});
    h.insert(h.end(), {0x98, 0x98});
    vp->Script(kE8, 0xE1, h);
    std::vector<uint8_t> captured(size_t(c.missedCaptures), 0x00);
    captured.push_back(0x82);
    vp->Script(kE9, 0x13, captured);
    Pass();
    EXPECT_EQ(c.reached, machine->GetState());
  }
}

TEST_F(HdmiSecond, TheGeneralControlPacketMutesUntilItClears) {
  EnableMain();
  ToRunning();
  auto send = [&](uint8_t gcp) {
    vp->Set(kE8, 0x0E, 0x02);
    vp->Set(kE9, 0x10, gcp);
    Pass();
  };
  send(0x03);  // set and clear together: ignored
  EXPECT_EQ(0x01, vp->Get(kE8, 0x1D) & 0x01);
  send(0x02);
  EXPECT_EQ(0x00, vp->Get(kE8, 0x1D) & 0x01);
  EXPECT_EQ(0x00, vp->Get(kE8, 0x40) & 0x01);
  send(0x00);
  EXPECT_EQ(0x00, vp->Get(kE8, 0x1D) & 0x01);
  send(0x01);
  EXPECT_EQ(0x01, vp->Get(kE8, 0x1D) & 0x01);
  EXPECT_EQ(0x01, vp->Get(kE8, 0x40) & 0x01);
  // The forced packet check has ended: a packet the receiver does not flag is not read.
  vp->Set(kE8, 0x0E, 0x00);
  vp->Set(kE9, 0x10, 0x02);
  Pass();
  EXPECT_EQ(0x01, vp->Get(kE8, 0x1D) & 0x01);
}

TEST_F(HdmiSecond, TheManualColourConversionFollowsLinkCodeAndFormat) {
  EnableMain();
  ToRunning();
  const struct {
    const char* what;
    uint8_t e861, vic, colour, e81a;
  } cases[] = {
      {"DVI", 0x02, 16, 0x00, 0x0A},
      {"HDMI without a code, RGB", 0x06, 0, 0x00, 0x0A},
      {"HDMI 1080p", 0x06, 16, 0x00, 0x01},
      {"HDMI without a code, YCbCr", 0x06, 0, 0x40, 0x01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vp->Set(kE8, 0x61, c.e861);
    vp->Set(kE9, 0x1A, c.vic);
    vp->Set(kE9, 0x17, c.colour);
    Pass();
    EXPECT_EQ(c.e81a, vp->Get(kE8, 0x1A));
  }
  // A code that never reads the same five times leaves the conversion as it is.
  std::vector<uint8_t> flicker;
  for (int i = 0; i < 30; i++) flicker.push_back(uint8_t(i & 1 ? 0 : 4));
  vp->Script(kE9, 0x1A, flicker);
  vp->Set(kE9, 0x17, 0x00);
  Pass();
  EXPECT_EQ(0x01, vp->Get(kE8, 0x1A));
}

TEST_F(HdmiSecond, PllRangesFollowTheReferenceDivider) {
  const struct {
    uint8_t divider;
    uint32_t count;
    uint8_t range;
  } cases[] = {
      {0, 2000, 3}, {0, 2930, 2}, {0, 5000, 1}, {0, 9000, 0}, {0, 2176, 2}, {0, 2175, 3}, {1, 2930, 1},
  };
  for (const auto& c : cases) {
    vp->Set(16, 0x16, c.divider);
    EXPECT_EQ(c.range, Locked([&] { return SLI::SelectPllRange(c.count); })) << c.count << " d " << int(c.divider);
    EXPECT_EQ(c.range, vp->Get(kE8, 0xCE));
  }
}

TEST_F(HdmiSecond, TheRealRateIsMeasuredUntilTwoAttemptsAgree) {
  EnableMain();
  EXPECT_EQ(0x30007u, RealRate(0x30004));  // not running yet
  ToRunning();
  vp->LogReads(true);
  vp->ClearLog();
  EXPECT_EQ(0x3000Bu, RealRate(0x30004));  // 148 MHz over 2200 by 1125: 59 Hz
  EXPECT_EQ(3, Reads(kE8, 0xCA));  // the first repeats to settle, the second for the rate
  vp->LogReads(false);
  EXPECT_EQ(0x30001u, RealRate(0x30001));
  EXPECT_EQ(0x30007u, RealRate(0x30002));

  // 10 bits per component: a raw count of 2344 stands for 2930.
  Count(2344);
  vp->Set(kE9, 0x11, 0x50);
  vp->Set(kE8, 0xCE, 0);
  EXPECT_EQ(0x3000Bu, RealRate(0x30004));
  EXPECT_EQ(2, vp->Get(kE8, 0xCE));
  vp->Set(kE9, 0x11, 0x00);

  // An interlaced input that holds its field length counts fields twice.
  Count(5881);  // 74 MHz
  Totals(2200, 562);
  vp->Set(kE8, 0xF0, 0x80 | 20);
  EXPECT_EQ(0x30014u, RealRate(0x30004));
  // One that does not: the field lines read again 10 ms later differ.
  const uint8_t f562 = 562 & 0xFF, f600 = 600 & 0xFF;
  vp->Script(kE8, 0xE3, {f562, f562, f600, f562, f600});
  EXPECT_EQ(0x3000Bu, RealRate(0x30004));

  // Totals the receiver cannot have: the PLL is reset and the receiver goes back to Idle.
  vp->Set(kE8, 0xF0, 0);
  Count(2930);
  Totals(200, 1125);
  EXPECT_EQ(0x30007u, RealRate(0x30004));
  EXPECT_EQ(SLI::kIdle, machine->GetState());
}

TEST_F(HdmiSecond, WithoutLockTheRateQueryGivesUpAfter21Tests) {
  EnableMain();
  ToRunning();
  vp->Set(kE8, 0x61, 0x00);  // no lock
  vp->LogReads(true);
  vp->ClearLog();
  EXPECT_EQ(0x30007u, RealRate(0x30004));
  EXPECT_EQ(21, Reads(kE8, 0x61));
  EXPECT_EQ(SLI::kIdle, machine->GetState());
}

TEST_F(HdmiSecond, TheDeviceTakesTheMeasuredRate) {
  EnableMain();
  ToRunning();
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetFramerate(0x30004); }));
  EXPECT_EQ(0x3000Bu, device->GetFramerate());
}

TEST_F(HdmiSecond, TheInternalEdidTakesWholeImagesOnly) {
  EnableMain();
  std::vector<uint8_t> edid(256);
  for (size_t i = 0; i < edid.size(); i++) edid[i] = uint8_t(0xFF - i);
  EXPECT_EQ(0, Locked([&] { return machine->LoadInternalEDID(edid.data(), 255); }));
  EXPECT_EQ(0, vp->Get(kEB, 0x00));
  EXPECT_EQ(1, Locked([&] { return machine->LoadInternalEDID(edid.data(), 256); }));
  for (unsigned i = 0; i < 256; i++) ASSERT_EQ(edid[i], vp->Get(kEB, uint8_t(i))) << i;
  for (uint8_t on : {1, 0, 1}) {
    Locked([&] {
      machine->SetInternalEDIDEnable(on);
      return 0;
    });
    EXPECT_EQ(on, vp->Get(kEA, 0x06) & 0x01);
    EXPECT_EQ(on, Locked([&] { return machine->IsInternalEDIDEnabled(); }));
  }
}

TEST_F(HdmiSecond, AStopDuringASleepEndsTheCallCleanly) {
  // In the initialisation's hot plug: the Enable fails.
  ZuResult result = ZU_OK;
  StopWhileAsleep(
      50, [&] { result = device->Enable(OUTPUT_MP, 0x10014); },
      [&] { device->StateMachine()->SetDetectionStop(1); });
  EXPECT_EQ(ZU_E_FAIL, result);
  machine = static_cast<SLI*>(device->StateMachine());
  Locked([&] { return device->Disable(OUTPUT_MP); });
  EnableMain();
  ToRunning();
  // In the rate measurement: the rate stays.
  StopWhileAsleep(
      50, [&] { result = device->SetFramerate(0x30007); }, [&] { machine->SetDetectionStop(1); });
  EXPECT_EQ(ZU_E_FAIL, result);
  EXPECT_EQ(0x3000Bu, device->GetFramerate());
  // In a pass (Setting waits 150 ms on its way to GetAvi): the pass answers 0 and stops there.
  machine->SetDetectionStop(0);
  vp->Set(kE8, 0x05, 0x40);
  vp->Set(kE8, 0x01, 0xE0);
  Pass(50);
  Source();
  vp->Set(kE8, 0x07, 0x02);
  ASSERT_GT(PassUntil(SLI::kSetting), 0);
  StopWhileAsleep(
      150,
      [&] {
        clock->AdvanceMs(200);
        TTMessage tick(MSG_TIMER);
        result = machine->ProcessEvent(&tick);
      },
      [&] { EXPECT_EQ(ZU_OK, device->Disable(OUTPUT_MP)); });
  EXPECT_EQ(ZU_OK, result);
  EXPECT_EQ(SLI::kSetting, machine->GetState());
  EXPECT_EQ(0x00, vp->Get(kE8, 0x0D));  // the rest of the pass did not run
}

// ------------------------------------------------------------------ mode detection

class HdmiSecondDetection : public HdmiSecond {
 protected:
  void SetUp() override {
    HdmiSecond::SetUp();
    if (HasFatalFailure()) return;
    EnableMain();
    ToRunning();
    Record({7});
  }
  void Detect(int passes = 1) {
    for (int pass = 0; pass < passes; pass++) timers->Tick(detectionTimer);
  }
  int Reports() {
    const std::vector<std::string> journal = Take();
    return int(std::count(journal.begin(), journal.end(), std::string("7 0 DeviceHDMI")));
  }
};

TEST_F(HdmiSecondDetection, ANewResultIsReportedOnTheThirdRepeatAndE91BAloneReportsAgain) {
  Take();
  for (int pass = 1; pass <= 3; pass++) {
    Detect();
    EXPECT_EQ(0, Reports()) << pass;
  }
  Detect();
  EXPECT_EQ(1, Reports());
  EXPECT_EQ(0x20015u, device->GetSignal());
  EXPECT_EQ(0x3000Bu, device->GetFramerate());
  Detect(4);
  EXPECT_EQ(0, Reports());
  vp->Set(kE9, 0x1B, 0x01);
  Detect();
  EXPECT_EQ(1, Reports());
  EXPECT_EQ(0x20015u, device->GetSignal());
  Detect(4);
  EXPECT_EQ(0, Reports());
}

TEST_F(HdmiSecondDetection, MissesKeepTheSignalUntilTheFourth) {
  Detect(4);
  ASSERT_EQ(0x20015u, detection->DetectedSignal());
  Totals(1000, 700);  // no row has it
  for (int pass = 1; pass <= 3; pass++) {
    Detect();
    EXPECT_EQ(0x20015u, detection->DetectedSignal()) << pass;
    EXPECT_EQ(1, detection->PreviousIndex());
  }
  Detect();
  EXPECT_EQ(0x20000u, detection->DetectedSignal());
  EXPECT_EQ(0xFF, detection->PreviousIndex());
}

TEST_F(HdmiSecondDetection, TheWindowComesFromTheReceiver) {
  TCustomTiming timing = {};
  EXPECT_EQ(1, detection->GetWindowPara(&timing));
  EXPECT_EQ(36, timing.wVSToVDE);
  EXPECT_EQ(858, timing.wHTotal);
  Detect(4);
  ASSERT_EQ(0, detection->GetWindowPara(&timing));
  EXPECT_EQ(2200, timing.wHTotal);
  EXPECT_EQ(1125, timing.wVTotal);
  EXPECT_EQ(1920, timing.wHActive);
  EXPECT_EQ(1080, timing.wVActive);
  EXPECT_EQ(148, timing.wHSToHDE);  // blanking 280 - front porch 88 - sync 44
  EXPECT_EQ(41, timing.wVSToVDE);
  EXPECT_EQ(100, timing.ucHResPercentage);
}

// The mode list of CEA-861 and VESA timings as edid-decode gives them; the receiver shows each with
// its frame's lines and a clock count of its pixel clock.
class HdmiSecondStandards : public HdmiSecondDetection {
 protected:
  struct Standard {
    const char* args;
    uint32_t signal, frameRate;
  };
  static constexpr Standard kStandards[] = {
      {"--vic 4", 0x20013, 0x3000B},  {"--vic 5", 0x20014, 0x3000B},  {"--vic 16", 0x20015, 0x3000B},
      {"--vic 19", 0x20013, 0x30007}, {"--vic 31", 0x20015, 0x30007}, {"--dmt 0x10", 0x20049, 0x3000B},
  };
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
  void Show(const Timing& t) {
    Totals(t.HTotal(), uint16_t(t.interlaced ? 2 * t.VTotal() + 1 : t.VTotal()));
    vp->Set(kE8, 0xE8, uint8_t(t.hSync >> 8));
    vp->Set(kE8, 0xE9, uint8_t(t.hSync));
    vp->Set(kE8, 0xF0, t.interlaced ? 0x80 : 0x00);
    vp->Set(kE8, 0x1C, uint8_t((t.hPositive ? 0 : 0x02) | (t.vPositive ? 0 : 0x04)));
    Count(uint32_t(std::lround(435200.0 / t.mHz)));  // the reference over the clock in MHz
  }
  std::vector<Timing> timings;
};
constexpr HdmiSecondStandards::Standard HdmiSecondStandards::kStandards[];

TEST_F(HdmiSecondStandards, EdidDecodeTimingsClassifyToTheirRowsAndRates) {
  ASSERT_EQ(sizeof kStandards / sizeof kStandards[0], timings.size());
  detection->SetPolaritySource(19);
  for (size_t i = 0; i < timings.size(); i++) {
    SCOPED_TRACE(kStandards[i].args);
    Show(timings[i]);
    int passes = 0;
    while (passes < 8 && (device->GetSignal() != kStandards[i].signal || detection->PreviousIndex() != i)) {
      Detect();
      passes++;
    }
    EXPECT_EQ(kStandards[i].signal, device->GetSignal());
    EXPECT_EQ(i, detection->PreviousIndex());
    EXPECT_EQ(kStandards[i].frameRate, device->GetFramerate());
    EXPECT_LE(passes, 5);
  }
}

// Four rows of the same totals, one for each polarity pair: row h * 2 + v fits H polarity h and V
// polarity v exactly.
class HdmiSecondPolarity : public HdmiSecondDetection {
 protected:
  std::vector<ModeRow> Rows() override {
    std::vector<ModeRow> rows;
    for (uint8_t h = 0; h < 2; h++)
      for (uint8_t v = 0; v < 2; v++) rows.push_back({uint32_t(0x20040 + h * 2 + v), 0x3000B, 2200, 1125, 44, 5, 0, 0, h, v, 0, 0});
    return rows;
  }
};

TEST_F(HdmiSecondPolarity, TheSourceSelectorNamesWhereThePolarityIsRead) {
  sim::I2cRegisterDevice source;
  sim::I2cBus* bus = sim::I2cBusAt(0);
  ASSERT_TRUE(bus->Attach(0x98 >> 1, &source));
  const struct {
    uint8_t selector;
    uint8_t i2c14, i2c16, e81c, vp76, vp77;
    uint8_t polarity;  // bit 1 H positive, bit 0 V positive: the row that fits
  } cases[] = {
      {3, 0x20, 0x00, 0x00, 0x00, 0x01, 2},  {3, 0x04, 0x00, 0x00, 0x00, 0x01, 1}, {18, 0x00, 0x44, 0x00, 0x00, 0x01, 3},
      {18, 0x20, 0x00, 0x00, 0x00, 0x01, 0}, {19, 0x00, 0x00, 0x04, 0x00, 0x01, 2}, {19, 0x00, 0x00, 0x06, 0x00, 0x01, 0},
      {19, 0x00, 0x00, 0x00, 0x00, 0x01, 3}, {0, 0x00, 0x00, 0x00, 0x03, 0x01, 3},  {0, 0x00, 0x00, 0x00, 0x01, 0x00, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.selector) * 256 + c.polarity);
    source.SetReg(0x14, c.i2c14);
    source.SetReg(0x16, c.i2c16);
    vp->Set(kE8, 0x1C, c.e81c);
    vp->Set(5, 0x76, c.vp76);
    vp->Set(5, 0x77, c.vp77);
    detection->SetPolaritySource(c.selector);
    Detect();
    EXPECT_EQ(c.polarity, detection->PreviousIndex());
    EXPECT_EQ(0x00, vp->Get(5, 0x4B) & 0x20);  // the measurement's latch is let go
  }
  bus->Detach(0x98 >> 1);
}

// The second family ranks the rows: one that differs only in sync width beats one that differs in
// polarity wherever it stands, and an interlaced input is matched with half its lines.
class HdmiSecondRanking : public HdmiSecondDetection {
 protected:
  std::vector<ModeRow> Rows() override {
    return {
        {0x20049, 0x3000B, 2200, 1125, 44, 5, 0, 0, 0, 1, 0, 0},    // H polarity differs: level 4
        {0x20045, 0x3000B, 2200, 1125, 60, 5, 0, 0, 1, 1, 0, 0},    // sync width differs: level 1
        {0x20014, 0x3000B, 2200, 562, 44, 5, 0, 0, 1, 1, 0, 0},     // 1080i, lines of a field
        {0x20040, 0x3000B, 2200, 1125, 44, 5, 0, 0, 0, 0, 0, 0},    // both polarities differ
    };
  }
};

TEST_F(HdmiSecondRanking, SyncWidthBeatsPolarityAndInterlaceHalvesTheLines) {
  detection->SetPolaritySource(19);  // the receiver's own bits: both positive
  Detect(4);
  EXPECT_EQ(1, detection->PreviousIndex());
  EXPECT_EQ(0x20045u, device->GetSignal());
  vp->Set(kE8, 0xF0, 0x80 | 20);
  Detect(5);
  EXPECT_EQ(2, detection->PreviousIndex());
  EXPECT_EQ(0x20014u, device->GetSignal());
  EXPECT_EQ(562u, device->GetVTotal());
  TCustomTiming timing = {};
  ASSERT_EQ(0, detection->GetWindowPara(&timing));
  EXPECT_EQ(562, timing.wVTotal);
  EXPECT_EQ(20, timing.wVSToVDE);
}

}  // namespace
}  // namespace displaytest
