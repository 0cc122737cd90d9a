// The HDMI 1.3 receiver state machine, driven by the device's timer on the simulated receiver.
#include <gtest/gtest.h>

#include <algorithm>

#include "hdmi_fixture.h"
#include "hyxrt/hyx_os.h"
#include "state_machines.h"

namespace displaytest {
namespace {

int g_hotPlugs = 0;
void OnHotPlug(uint8_t on) { g_hotPlugs += on; }

class Hdmi13 : public Hdmi {
 protected:
  void SetUp() override {
    THDMIStateMachine13::ForgetReceiver();  // each test starts from a powered-on receiver
    Hdmi::SetUp();
    if (HasFatalFailure()) return;
    g_hotPlugs = 0;
    Activate("sourcechangehandler", {9});
    hyx_vexo_sem_request();
    const ZuResult enabled = Device()->Enable(OUTPUT_MP, 0x10014);
    hyx_vexo_sem_release();
    ASSERT_EQ(ZU_OK, enabled);
    machine = Device()->StateMachine();
    machineTimer = timers->IdOf(machine, 30);
    ASSERT_NE(0u, machineTimer);
    Take();
  }
  int32_t State() { return THDMIStateMachine13::GetSysState(); }
  // One timer tick `ms` after the last.
  void Pass(uint32_t ms = 30) {
    clock->AdvanceMs(ms);
    timers->Tick(machineTimer);
  }
  // An HDMI (or DVI) 1080p source with clock, sync and an AVI infoframe.
  void Source(bool hdmi = true) {
    Receive(2200, 1125, 44, 10);
    vp->Set(0x2B, 0x14, 0x03);
    vp->Set(0x2B, 0x15, hdmi ? 0x01 : 0x00);
    vp->Set(0x2C, 0xA0, 0x82);
    vp->Set(0x2B, 0xB0, 0x01);  // audio clock regeneration running
  }
  // Passes until the state is reached (at most 40); the passes it took.
  int PassUntil(int32_t state, uint32_t ms = 30) {
    for (int pass = 1; pass <= 40; pass++) {
      Pass(ms);
      if (State() == state) return pass;
    }
    return -1;
  }
  void ToPlayback() {
    Source();
    vp->Set(0x2B, 0x36, 0x80);  // new CTS
    vp->Set(0x2B, 0x35, 0x01);  // audio
    ASSERT_GT(PassUntil(Playback), 0);
    Pass(5000);  // past the frozen-audio watch of the first seconds
    ASSERT_EQ(Playback, State());
    Take();
  }
  bool Wrote(uint8_t page, uint8_t reg) {
    const auto writes = vp->Writes(page);
    return std::any_of(writes.begin(), writes.end(), [reg](const sim::VideoProcessorModel::Access& a) {
      return a.reg == reg;
    });
  }
  int Reads(uint8_t page, uint8_t reg) {
    const auto log = vp->Log();
    return int(std::count_if(log.begin(), log.end(), [&](const sim::VideoProcessorModel::Access& a) {
      return a.kind == sim::VideoProcessorModel::Kind::kRead && a.page == page && a.reg == reg && a.indexed;
    }));
  }

  TIHDMIStateMachine* machine = nullptr;
  uint32_t machineTimer = 0;
};

TEST_F(Hdmi13, AnotherMessageReadsNothingAndThePollComesAtMostEvery100Ms) {
  vp->LogReads(true);
  vp->ClearLog();
  TTMessage other(MSG_AFTER_SIGNAL_CHANGE);
  EXPECT_EQ(ZU_E_FAIL, machine->ProcessEvent(&other));
  EXPECT_TRUE(vp->Log().empty());

  vp->Set(0x2B, 0x14, 0x02);  // clock: Wait_SCDT
  Pass(200);
  ASSERT_EQ(Wait_SCDT, State());
  vp->ClearLog();
  Pass(200);
  EXPECT_EQ(1, Reads(0x2B, 0x31));
  vp->ClearLog();
  Pass(30);
  EXPECT_EQ(0, Reads(0x2B, 0x31));  // both slots run, the poll does not
  EXPECT_GT(Reads(0x2B, 0x14), 0);
  vp->ClearLog();
  Pass(70);
  EXPECT_EQ(1, Reads(0x2B, 0x31));
}

TEST_F(Hdmi13, HdmiVideoIsShownOnTheSixthStablePassAndLockedOnTheFifteenth) {
  Source();
  vp->Set(0x2B, 0x16, 0x03);  // muted as after the initialisation
  Pass();
  ASSERT_EQ(Wait_VIDEO, State());  // sync at once; the first timing counts as changed
  EXPECT_EQ(0x01, vp->Get(0x2B, 0x16) & 0x01);
  for (int pass = 1; pass <= 5; pass++) {
    Pass();
    EXPECT_EQ(Wait_VIDEO, State()) << pass;
  }
  EXPECT_TRUE(Driver().totals.empty());
  Pass();
  EXPECT_EQ(Wait_AUDIO, State());
  EXPECT_EQ(0x00, vp->Get(0x2B, 0x16) & 0x01);
  ASSERT_EQ(1u, Driver().totals.size());
  EXPECT_EQ(std::make_pair(2200u, 1125u), Driver().totals[0]);
  EXPECT_EQ(1, machine->IsVideoStable());
  Take();
  for (int pass = 2; pass <= 14; pass++) {
    Pass();
    EXPECT_TRUE(Take().empty()) << pass;
  }
  Pass();
  EXPECT_EQ(std::vector<std::string>{"9 0 DeviceHDMI 1 1"}, Take());
}

TEST_F(Hdmi13, ATotalThatDriftsByFourFromTheLastPassMakesTheVideoWaitAgain) {
  Source();
  ASSERT_GT(PassUntil(Wait_AUDIO), 0);
  const struct {
    uint16_t hTotal;
    uint8_t count;
    int32_t state;
  } cases[] = {
      {2203, 10, Wait_AUDIO}, {2200, 10, Wait_AUDIO}, {2200, 13, Wait_AUDIO},  // 3 off the last pass
      {2204, 13, Wait_VIDEO},  // 4 off
  };
  for (const auto& c : cases) {
    Receive(c.hTotal, 1125, 44, c.count);
    Pass();
    EXPECT_EQ(c.state, State()) << c.hTotal << " " << int(c.count);
  }
  EXPECT_EQ(0x01, vp->Get(0x2B, 0x16) & 0x01);
}

TEST_F(Hdmi13, ADviSourceGoesStraightToPlayback) {
  Source(false);
  EXPECT_EQ(7, PassUntil(Playback));
  EXPECT_EQ(3, machine->GetVideoFormat());  // DVI
}

TEST_F(Hdmi13, NoDataIslandResetsTheConnectionOnce) {
  Source();
  vp->Set(0x2C, 0xA0, 0x00);  // neither AVI
  vp->Set(0x2C, 0xC0, 0x00);  // nor audio infoframe
  for (int pass = 0; pass < 6; pass++) Pass();
  vp->ClearLog();
  Pass();
  EXPECT_EQ(Monitor_CKDT, State());
  EXPECT_TRUE(Wrote(0x2B, 0x1A));
  // Once: the next time round the video is shown.
  EXPECT_GT(PassUntil(Wait_AUDIO), 0);
}

TEST_F(Hdmi13, SixtyEccPollsCallTheHotPlugHandlerUntilAPollLacksTheBit) {
  Device()->kdSetHDMIHotPlugHandler(OnHotPlug);
  vp->Set(0x2B, 0x14, 0x03);  // clock and sync (a link without sync would be hot-plugged for that)
  Pass(100);
  ASSERT_EQ(Wait_VIDEO, State());
  Pass(100);  // a poll without the bit
  vp->Set(0x2B, 0x32, 0x10);
  for (int poll = 1; poll <= 59; poll++) Pass(100);
  EXPECT_EQ(0, g_hotPlugs);
  vp->ClearLog();
  Pass(100);
  EXPECT_EQ(1, g_hotPlugs);
  EXPECT_TRUE(Wrote(0x2B, 0x12));  // the ECC pulse
  Pass(100);
  EXPECT_EQ(2, g_hotPlugs);
  vp->Set(0x2B, 0x32, 0x00);
  Pass(100);
  vp->Set(0x2B, 0x32, 0x10);
  Pass(100);
  EXPECT_EQ(2, g_hotPlugs);
  vp->Set(0x2B, 0x32, 0x00);
  Pass(100);
}

TEST_F(Hdmi13, WithoutSyncTheHotPlugComesAtMostEveryThreeSeconds) {
  Device()->kdSetHDMIHotPlugHandler(OnHotPlug);
  vp->Set(0x2B, 0x14, 0x02);  // clock, never sync
  int pass = 0;
  while (g_hotPlugs == 0 && pass < 40) {
    Pass();
    pass++;
  }
  EXPECT_EQ(31, pass);
  EXPECT_EQ(Monitor_CKDT, State());
  // The next 31 passes take less than 3 s: no call; then one once 3 s have gone.
  for (int i = 0; i < 31; i++) Pass();
  EXPECT_EQ(1, g_hotPlugs);
  for (int i = 0; i < 100 && g_hotPlugs == 1; i++) Pass();
  EXPECT_EQ(2, g_hotPlugs);
}

TEST_F(Hdmi13, WithoutSyncAndHandlerTheConnectionIsReset) {
  vp->Set(0x2B, 0x14, 0x02);
  for (int i = 0; i < 30; i++) Pass();
  vp->ClearLog();
  Pass();
  EXPECT_EQ(Monitor_CKDT, State());
  const auto writes = vp->Writes(0x2B);
  std::vector<uint32_t> reset;
  for (const auto& w : writes)
    if (w.reg == 0x1A) reset.push_back(w.value);
  EXPECT_EQ(std::vector<uint32_t>({0x01, 0x00}), reset);
}

TEST_F(Hdmi13, TheAudioClockRestartsOnCtsJumpsAboveThirtyTwo) {
  vp->Set(0x2B, 0x14, 0x02);
  vp->Set(0x2B, 0x15, 0x01);
  auto cts = [&](uint32_t value) {
    vp->Set(0x2B, 0xAC, uint8_t(value));
    vp->Set(0x2B, 0xAD, uint8_t(value >> 8));
    vp->Set(0x2B, 0xAE, uint8_t(value >> 16));
  };
  cts(200000);
  Pass();
  ASSERT_EQ(Wait_SCDT, State());
  const struct {
    uint32_t cts;
    bool restart;
  } cases[] = {{200032, false}, {199968, false}, {200033, true}, {200033 - 33 + 33, false}, {200000, true}};
  for (const auto& c : cases) {
    cts(c.cts);
    vp->ClearLog();
    Pass();
    EXPECT_EQ(c.restart, Wrote(0x2B, 0xB5)) << c.cts;
  }
  const struct {
    uint8_t b9;
    uint8_t after;
  } windows[] = {{48, 48}, {49, 0}, {50, 0}, {52, 0}, {53, 53}};
  for (const auto& w : windows) {
    vp->Set(0x2B, 0xB9, w.b9);
    Pass();
    EXPECT_EQ(w.after, vp->Get(0x2B, 0xB9)) << int(w.b9);
  }
}

TEST_F(Hdmi13, AnAacUnlockIsToleratedOnlyInTheCtsWindowsOfStatus35) {
  ToPlayback();
  const struct {
    uint8_t s32, s35;
    uint32_t cts;
    int32_t state;
  } cases[] = {
      {0x00, 0x21, 82500, Playback},   {0x00, 0x21, 82497, Playback},  {0x00, 0x21, 234388, Playback},
      {0x00, 0x21, 82511, Wait_AUDIO}, {0x01, 0x01, 82500, Wait_AUDIO}, {0x00, 0x21, 234389, Wait_AUDIO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cts);
    if (State() != Playback) {
      ASSERT_GT(PassUntil(Playback), 0);
    }
    vp->Set(0x2B, 0xAC, uint8_t(c.cts));
    vp->Set(0x2B, 0xAD, uint8_t(c.cts >> 8));
    vp->Set(0x2B, 0xAE, uint8_t(c.cts >> 16));
    Pass(100);  // the poll, then the new clock settles
    vp->Set(0x2B, 0x32, c.s32);
    vp->Set(0x2B, 0x35, c.s35);
    vp->Set(0x2B, 0x33, 0x00);
    Pass(10);  // within the poll interval: the audio slot sees the status
    EXPECT_EQ(c.state, State());
    vp->Set(0x2B, 0x32, 0x00);
    vp->Set(0x2B, 0x35, 0x01);
    vp->Set(0x2B, 0x33, 0x00);
  }
}

TEST_F(Hdmi13, ADriverMuteCoversTheActiveOutputsFor450Ms) {
  Device()->SetImageModeStatus(OUTPUT_PIP, 1);
  hyx_vexo_sem_request();
  const ZuResult enabled = Device()->Enable(OUTPUT_PIP, 0x10014);
  hyx_vexo_sem_release();
  ASSERT_EQ(ZU_OK, enabled);
  vp->Set(0x0E, 0x09, 0x00);
  vp->Set(0x0F, 0x09, 0x00);
  Take();
  Driver().mute = 1;
  Pass(10);
  EXPECT_EQ(0x40, vp->Get(0x0E, 0x09) & 0x40);
  EXPECT_EQ(0x00, vp->Get(0x0F, 0x09) & 0x40);  // the sub picture is in image mode
  EXPECT_EQ(std::vector<std::string>{"9 0 DeviceHDMI 1 0"}, Take());
  Pass(449);
  EXPECT_EQ(0x40, vp->Get(0x0E, 0x09) & 0x40);
  Pass(1);
  EXPECT_EQ(0x00, vp->Get(0x0E, 0x09) & 0x40);
}

TEST_F(Hdmi13, TheRealRateIsTheMeasuredRateOfTheCodesFamily) {
  const struct {
    uint8_t count;
    uint16_t h, v;
    uint8_t repetition;
    uint32_t code, rate;
  } cases[] = {
      {10, 2200, 1125, 0x00, 0x30004, 0x3000B},  // 62 Hz
      {10, 2200, 1125, 0x00, 0x30002, 0x30007},
      {10, 2200, 1125, 0x10, 0x3000B, 0x30004},  // halved: 31 Hz
      {20, 2200, 1125, 0x00, 0x30007, 0x30002},
      {5, 2200, 1125, 0x00, 0x3000B, 0x30014},   // 124 Hz
      {5, 2200, 1125, 0x00, 0x30007, 0x30013},
      {10, 2200, 1125, 0x00, 0x30001, 0x30001},  // no family: unchanged
      {10, 0, 1125, 0x00, 0x3000B, 0x30007},     // no totals: the default
  };
  for (const auto& c : cases) {
    Receive(c.h, c.v, 44, c.count);
    vp->Set(0x2B, 0x17, c.repetition);
    EXPECT_EQ(c.rate, Locked([&] { return machine->GetHDMIRealVRate(c.code); })) << int(c.count) << " " << std::hex << c.code;
  }
}

TEST_F(Hdmi13, ZeroClockReadingsGiveTheDefaultRate) {
  Source();
  ASSERT_GT(PassUntil(Wait_AUDIO), 0);
  vp->Set(0x2B, 0x8B, 0);
  vp->LogReads(true);
  vp->ClearLog();
  EXPECT_EQ(0x30007u, Locked([&] { return machine->GetHDMIRealVRate(0x3000B); }));
  EXPECT_EQ(11, Reads(0x2B, 0x8B));
  // Without the clock the machine goes back to waiting for it.
  vp->Set(0x2B, 0x14, 0x00);
  EXPECT_EQ(0x30007u, Locked([&] { return machine->GetHDMIRealVRate(0x3000B); }));
  EXPECT_EQ(Monitor_CKDT, State());
}

TEST_F(Hdmi13, TheAviInfoframeDecides) {
  Source();
  auto send = [&](const std::vector<uint8_t>& frame) {
    for (size_t i = 0; i < frame.size(); i++) vp->Set(0x2C, uint8_t(0xA0 + i), frame[i]);
  };
  send(AviFrame(0x40, 0x28));  // YCbCr 4:4:4, 16:9, active format 8
  vp->Set(0x2B, 0x36, 0x02);   // a new AVI infoframe
  ASSERT_GT(PassUntil(Wait_AUDIO), 0);
  Pass(100);
  EXPECT_EQ(1, machine->GetVideoFormat());
  EXPECT_EQ(3, Device()->GetAspectCode());
  const struct {
    uint8_t byte2;
    uint8_t aspect, afd;
  } cases[] = {
      {0x02, 2, 8},   // no picture aspect: 4:3; active format 2 counts as 8
      {0x2A, 3, 10},  // 16:9
      {0x19, 2, 9},   // 4:3
      {0x3B, 2, 9},   // picture aspect 3: nothing changes
  };
  for (const auto& c : cases) {
    send(AviFrame(0x00, c.byte2));
    Pass();
    EXPECT_EQ(c.aspect, Device()->GetAspectCode()) << int(c.byte2);
    EXPECT_EQ(c.afd, Device()->GetAFDStyle()) << int(c.byte2);
  }
  // A frame with a bad checksum or length changes nothing.
  std::vector<uint8_t> bad = AviFrame(0x20, 0x28);
  bad[3] ^= 1;
  send(bad);
  Pass();
  EXPECT_EQ(0, machine->GetVideoFormat());
  send(AviFrame(0x20, 0x28, 26));
  Pass();
  EXPECT_EQ(0, machine->GetVideoFormat());
  send(AviFrame(0x20, 0x28));
  Pass();
  EXPECT_EQ(2, machine->GetVideoFormat());
}

TEST_F(Hdmi13, ADeviceUnmuteHoldsThroughAvMuteUntilTheStateIsEnteredAgain) {
  ToPlayback();
  vp->Set(0x2B, 0x15, 0x05);  // AV mute
  Locked([&] {
    machine->SetMute(0, 0);
    return 0;
  });
  EXPECT_EQ(0, vp->Get(0x2B, 0x16) & 0x03);
  Pass();
  EXPECT_EQ(Wait_VIDEO, State());
  EXPECT_EQ(0, vp->Get(0x2B, 0x16) & 0x03);
  EXPECT_EQ(0, vp->Get(0x2B, 0x15) & 0x04);  // the request is taken back
  // Entering Wait_VIDEO ended the video's exception; Wait_AUDIO was not entered again.
  vp->Set(0x2B, 0x15, 0x05);
  Pass();
  EXPECT_EQ(0x01, vp->Get(0x2B, 0x16) & 0x03);
}

}  // namespace
}  // namespace displaytest
