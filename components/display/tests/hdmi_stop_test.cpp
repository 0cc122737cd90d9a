// Stopping the HDMI detection while one of its passes sleeps with the display lock released: the
// pass, the receiver's initialisation or the rate measurement ends at that sleep, and nothing
// escapes to the caller.
#include <gtest/gtest.h>

#include "hdmi_fixture.h"
#include "hyxrt/hyx_os.h"
#include "mode_detection.h"
#include "state_machines.h"

namespace displaytest {
namespace {

class HdmiStop : public Hdmi {
 protected:
  void EnableMain() {
    hyx_vexo_sem_request();
    const ZuResult enabled = Device()->Enable(OUTPUT_MP, 0x10014);
    hyx_vexo_sem_release();
    ASSERT_EQ(ZU_OK, enabled);
  }
  // An HDMI 1080p60 source that the 1.3 machine shows.
  void ShowVideo() {
    Receive(2200, 1125, 44, 10);
    vp->Set(0x2B, 0x70, 0x03);
    vp->Set(0x2B, 0x14, 0x03);
    vp->Set(0x2B, 0x15, 0x01);
    vp->Set(0x2C, 0xA0, 0x82);
    const uint32_t id = timers->IdOf(Device()->StateMachine(), 30);
    for (int pass = 0; pass < 20 && !Device()->IsVideoStable(); pass++) {
      clock->AdvanceMs(30);
      timers->Tick(id);
    }
    ASSERT_EQ(1, Device()->IsVideoStable());
  }
};

TEST_F(HdmiStop, ADisableDuringAMeasurementEndsThePassWithoutAReport) {
  EnableMain();
  ShowVideo();
  TIHDMIModeDetection* detection = Device()->ModeDetection();
  // Three passes repeat the 1080p result; the fourth would report it.
  const uint32_t id = timers->IdOf(detection, 10);
  for (int pass = 0; pass < 3; pass++) timers->Tick(id);
  Activate("sourcechangehandler", {5, 6, 7});
  Take();
  ZuResult result = ZU_E_FAIL;
  StopWhileAsleep(
      20,
      [&] {
        TTMessage tick(MSG_TIMER);
        result = detection->ProcessEvent(&tick);
      },
      [&] { EXPECT_EQ(ZU_OK, Device()->Disable(OUTPUT_MP)); });
  EXPECT_EQ(ZU_OK, result);
  EXPECT_TRUE(Take().empty());  // no signal change was announced
  EXPECT_TRUE(timers->Of(detection).empty());
}

TEST_F(HdmiStop, ADisableDuringTheAudioClockRestartEndsTheMachinesPass) {
  EnableMain();
  ShowVideo();
  TIHDMIStateMachine* machine = Device()->StateMachine();
  // A CTS far from the last one: the audio clock stops, the pass sleeps 50 ms, and would start it.
  vp->Set(0x2B, 0xAE, 0x0F);
  vp->Set(0x2B, 0xB5, 0x10);
  ZuResult result = ZU_E_FAIL;
  StopWhileAsleep(
      50,
      [&] {
        TTMessage tick(MSG_TIMER);
        result = machine->ProcessEvent(&tick);
      },
      [&] { EXPECT_EQ(ZU_OK, Device()->Disable(OUTPUT_MP)); });
  EXPECT_EQ(ZU_OK, result);
  EXPECT_EQ(0x00, vp->Get(0x2B, 0xB5) & 0x10);  // the rest of the pass did not run
}

TEST_F(HdmiStop, AStopDuringTheReceiversInitialisationFailsTheEnable) {
  Device()->SetHDMIVersion(HDMI_VERSION_11);  // its initialisation ends with a 300 ms wait
  ZuResult result = ZU_OK;
  StopWhileAsleep(
      300, [&] { result = Device()->Enable(OUTPUT_MP, 0x10014); },
      [&] { Device()->StateMachine()->SetDetectionStop(1); });
  EXPECT_EQ(ZU_E_FAIL, result);
  EXPECT_TRUE(timers->Of(Device()->StateMachine()).empty());
}

TEST_F(HdmiStop, AStopDuringTheRateMeasurementKeepsTheLastRate) {
  EnableMain();
  ASSERT_EQ(0x3000Bu, Device()->GetFramerate());
  // No clock count and no clock: the measurement powers the receiver down and waits 20 ms.
  vp->Set(0x2B, 0x8B, 0x00);
  vp->Set(0x2B, 0x14, 0x00);
  vp->Set(0x2B, 0x18, 0x00);
  ZuResult result = ZU_OK;
  StopWhileAsleep(
      20, [&] { result = Device()->SetFramerate(0x30007); },
      [&] { Device()->StateMachine()->SetDetectionStop(1); });
  EXPECT_EQ(ZU_E_FAIL, result);
  EXPECT_EQ(0x3000Bu, Device()->GetFramerate());
}

}  // namespace
}  // namespace displaytest
