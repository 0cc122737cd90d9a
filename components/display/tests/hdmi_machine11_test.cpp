// The HDMI 1.1 receiver state machine (HDMI version 0), driven directly on the simulated receiver.
#include <gtest/gtest.h>

#include "hdmi_fixture.h"
#include "hyxrt/hyx_os.h"
#include "state_machines.h"

namespace displaytest {
namespace {

class Hdmi11 : public Hdmi {
 protected:
  void SetUp() override {
    THDMIStateMachine11::ForgetReceiver();  // each test starts from a powered-on receiver
    Hdmi::SetUp();
    if (HasFatalFailure()) return;
    Device()->SetHDMIVersion(HDMI_VERSION_11);
    hyx_vexo_sem_request();
    const ZuResult enabled = Device()->Enable(OUTPUT_MP, 0x10014);
    hyx_vexo_sem_release();
    ASSERT_EQ(ZU_OK, enabled);
    machine = Device()->StateMachine();
    ASSERT_EQ(Monitor_CKDT, State());
  }
  int32_t State() { return THDMIStateMachine11::GetSysState(); }
  ZuResult Pass(uint32_t ms = 150) {
    clock->AdvanceMs(ms);
    TTMessage tick(MSG_TIMER);
    hyx_vexo_sem_request();
    const ZuResult r = machine->ProcessEvent(&tick);
    hyx_vexo_sem_release();
    return r;
  }
  void Source(bool hdmi) {
    vp->Set(0x2B, 0x06, 0x03);  // sync and clock
    vp->Set(0x2B, 0x30, hdmi ? 0x10 : 0x00);
    vp->Set(0x2B, 0x3A, uint8_t(2200));
    vp->Set(0x2B, 0x3B, uint8_t(2200 >> 8));
    vp->Set(0x2B, 0x3C, uint8_t(1125));
    vp->Set(0x2B, 0x3D, uint8_t(1125 >> 8));
    vp->Set(0x2B, 0x6F, 0x06);
  }
  // The clock goes: the clock-detect interrupt takes the machine back to waiting for it.
  void Unplug() {
    vp->Set(0x2B, 0x06, 0x00);
    vp->Set(0x2B, 0x72, 0x10);
    Pass();
    vp->Set(0x2B, 0x72, 0x00);
  }
  void Send(const std::vector<uint8_t>& packet) {
    for (size_t i = 0; i < packet.size(); i++) vp->Set(0x2C, uint8_t(0x40 + i), packet[i]);
  }

  TIHDMIStateMachine* machine = nullptr;
};

TEST_F(Hdmi11, PassesComeAtMostEvery100Ms) {
  EXPECT_EQ(ZU_OK, Pass(150));
  vp->LogReads(true);
  vp->ClearLog();
  EXPECT_EQ(ZU_E_FAIL, Pass(50));
  EXPECT_TRUE(vp->Log().empty());
  EXPECT_EQ(ZU_OK, Pass(50));
  TTMessage other(MSG_BEFORE_SIGNAL_CHANGE);
  EXPECT_EQ(ZU_E_FAIL, machine->ProcessEvent(&other));
}

TEST_F(Hdmi11, HdmiAndDviWalksShowVideoOnTheSixthStablePass) {
  const struct {
    bool hdmi;
    int32_t shown;
  } cases[] = {{true, Wait_AUDIO}, {false, Playback}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hdmi ? "HDMI" : "DVI");
    Unplug();
    ASSERT_EQ(Monitor_CKDT, State());
    Source(c.hdmi);
    vp->Set(0x2C, 0x37, 0x03);  // muted as the initialisation left it
    for (int pass = 1; pass <= 5; pass++) {
      Pass();
      EXPECT_EQ(Wait_VIDEO, State()) << pass;
      EXPECT_EQ(0x01, vp->Get(0x2C, 0x37) & 0x01);
    }
    Pass();
    EXPECT_EQ(c.shown, State());
    EXPECT_EQ(0x00, vp->Get(0x2C, 0x37) & 0x01);
    EXPECT_EQ(1, machine->IsVideoStable());
  }
  // Audio: new CTS and audio packets seen, then five passes to settle.
  Unplug();
  Source(true);
  for (int pass = 0; pass < 6; pass++) Pass();
  ASSERT_EQ(Wait_AUDIO, State());
  vp->Set(0x2B, 0x72, 0x06);
  for (int pass = 1; pass <= 5; pass++) {
    Pass();
    EXPECT_EQ(Wait_AUDIO, State()) << pass;
  }
  Pass();
  EXPECT_EQ(Playback, State());
  EXPECT_EQ(0x00, vp->Get(0x2C, 0x37) & 0x03);
}

TEST_F(Hdmi11, ThirtyOnePassesWithoutSyncPowerTheCoreDown) {
  vp->Set(0x2B, 0x06, 0x02);  // clock, no sync
  Pass();
  ASSERT_EQ(Wait_SCDT, State());
  EXPECT_EQ(0x01, vp->Get(0x2B, 0x08) & 0x01);
  for (int pass = 2; pass <= 30; pass++) Pass();
  EXPECT_EQ(Wait_SCDT, State());
  Pass();
  EXPECT_EQ(Monitor_CKDT, State());
  EXPECT_EQ(0x00, vp->Get(0x2B, 0x08) & 0x01);
  Pass();  // the clock is still there: powered up again
  EXPECT_EQ(Wait_SCDT, State());
  EXPECT_EQ(0x01, vp->Get(0x2B, 0x08) & 0x01);
}

TEST_F(Hdmi11, AviPacketsWithABadChecksumOrLengthAreRefused) {
  Source(true);
  for (int pass = 0; pass < 6; pass++) Pass();
  ASSERT_EQ(Wait_AUDIO, State());
  Send(AviFrame(0x40, 0x18));  // YCbCr 4:4:4, 4:3
  Pass();
  EXPECT_EQ(1, machine->GetVideoFormat());
  EXPECT_EQ(2, Device()->GetAspectCode());
  EXPECT_EQ(8, Device()->GetAFDStyle());
  std::vector<uint8_t> bad = AviFrame(0x20, 0x2A);
  bad[3] ^= 0x01;
  for (const auto& p : {bad, AviFrame(0x20, 0x2A, 0), AviFrame(0x20, 0x2A, 26)}) {
    Send(p);
    Pass();
    EXPECT_EQ(1, machine->GetVideoFormat());
    EXPECT_EQ(2, Device()->GetAspectCode());
  }
  Send(AviFrame(0x20, 0x2A));  // 4:2:2, 16:9, active format 10
  Pass();
  EXPECT_EQ(2, machine->GetVideoFormat());
  EXPECT_EQ(3, Device()->GetAspectCode());
  EXPECT_EQ(10, Device()->GetAFDStyle());
  // No picture aspect: the 1.1 receiver keeps the last aspect and active format.
  Send(AviFrame(0x20, 0x09));
  Pass();
  EXPECT_EQ(3, Device()->GetAspectCode());
  EXPECT_EQ(10, Device()->GetAFDStyle());
}

TEST_F(Hdmi11, ATotalThatDriftsByFourMakesTheVideoWaitAgain) {
  Source(true);
  for (int pass = 0; pass < 6; pass++) Pass();
  ASSERT_EQ(Wait_AUDIO, State());
  // The snapshot is taken at sync detect early in the pass; the check reads the total again.
  vp->Script(0x2B, 0x3A, {uint8_t(2200), uint8_t(2203)});
  Pass();
  EXPECT_EQ(Wait_AUDIO, State());
  vp->Script(0x2B, 0x3A, {uint8_t(2200), uint8_t(2204)});
  Pass();
  EXPECT_EQ(Wait_VIDEO, State());
  EXPECT_EQ(0x01, vp->Get(0x2C, 0x37) & 0x01);  // the shown video is muted again
}

TEST_F(Hdmi11, TheRealRate) {
  Source(true);
  // 128 MHz / count x 24 is the pixel rate: count 20 gives 153.6 MHz, 62 Hz at 2200 x 1125.
  vp->Set(0x2B, 0x6F, 20);
  EXPECT_EQ(0x3000Bu, Locked([&] { return machine->GetHDMIRealVRate(0x30004); }));
  EXPECT_EQ(0x30007u, Locked([&] { return machine->GetHDMIRealVRate(0x30002); }));
  vp->Set(0x2B, 0x08, 0x10);  // pixels repeated: 31 Hz
  EXPECT_EQ(0x30004u, Locked([&] { return machine->GetHDMIRealVRate(0x3000B); }));
  vp->Set(0x2B, 0x6F, 0);
  EXPECT_EQ(0x30007u, Locked([&] { return machine->GetHDMIRealVRate(0x3000B); }));
}

}  // namespace
}  // namespace displaytest
