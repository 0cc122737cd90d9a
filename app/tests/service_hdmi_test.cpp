// The HDMI +5V check over the real display layer and the board's HDMI switch model on simulated
// I2C bus 0: the cable supply is the model's setting, and a re-selection of the port shows as its
// hot plug raised again. The service checks' other
// neighbours are the scripted fakes (service_check_fakes.h).
#include <gtest/gtest.h>

#include <memory>

#include "APP_background.h"
#include "VDLHdmiSwitch.h"
#include "background_internal.h"
#include "busctl_testing.h"
#include "service_check_fakes.h"
#include "sim/hdmi_switch.h"
#include "sim/i2c.h"
#include "vdl_fixture.h"

namespace {

constexpr int kPortOf501 = 3;  // the board's switch port of HDMI 1

class ServiceHdmi : public vdltest::VdlTest {
 protected:
  void SetUp() override {
    VdlTest::SetUp();
    board_ = std::make_unique<busctltest::I2cBoard>();
    ASSERT_TRUE(board_->ok());
    sim::BoardHdmiSwitch().Reset();
    ASSERT_TRUE(sim::I2cBusAt(0)->Attach(0x94 >> 1, &sim::BoardHdmiSwitch()));
    ASSERT_TRUE(sim::I2cBusAt(0)->Attach(0x96 >> 1, &sim::BoardHdmiEdid()));
    ASSERT_EQ(HDMISwtich_Init(), VDL_OK);
    svcfake::Reset();
    bg::ResetServiceChecks();
  }
  void TearDown() override {
    bg::ResetServiceChecks();
    vdl::ResetAll();
    sim::I2cBusAt(0)->Detach(0x94 >> 1);
    sim::I2cBusAt(0)->Detach(0x96 >> 1);
    sim::BoardHdmiSwitch().Reset();
    board_.reset();
    VdlTest::TearDown();
  }
  // One check; true when it selected the port again: the hot plug, lowered in the model before the
  // check, is raised by a selection of a port with its cable supply.
  bool CheckSelected() {
    const uint8_t hot_plug_register = 0x07, lowered = 0;
    sim::BoardHdmiSwitch().Write(&hot_plug_register, 1, &lowered, 1);
    EXPECT_EQ(APP_BG_DetectHDMIPWR5V(), 1);
    return sim::BoardHdmiSwitch().HotPlug(kPortOf501);
  }
  std::unique_ptr<busctltest::I2cBoard> board_;
};

TEST_F(ServiceHdmi, ThePortIsSelectedAgainWhenTheCableSupplyReturns) {
  svcfake::Get().source = 501;
  sim::BoardHdmiSwitch().SetPower5V(kPortOf501, true);
  ASSERT_EQ(HDMISwtich_SetPort(kPortOf501), VDL_OK);  // the source switch
  ASSERT_TRUE(sim::BoardHdmiSwitch().HotPlug(kPortOf501));
  EXPECT_FALSE(CheckSelected());  // present from the start
  EXPECT_FALSE(CheckSelected());

  sim::BoardHdmiSwitch().SetPower5V(kPortOf501, false);  // the cable's source is switched off
  EXPECT_FALSE(CheckSelected());
  EXPECT_FALSE(CheckSelected());
  sim::BoardHdmiSwitch().SetPower5V(kPortOf501, true);
  EXPECT_TRUE(CheckSelected());
  EXPECT_EQ(sim::BoardHdmiSwitch().SelectedPort(), kPortOf501);
  EXPECT_FALSE(CheckSelected());
}

}  // namespace
