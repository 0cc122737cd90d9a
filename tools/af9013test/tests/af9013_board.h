// The AF9013 tests' board: the I2C controllers with busctl, the simulated front end on bus 0, a
// clock that runs while the driver sleeps, and the driver's state back at its start both ways.
#pragma once

#include <string>

#include "af9013.h"
#include "busctl_testing.h"
#include "sim/frontend.h"
#include "sim/i2c.h"
#include "sim/i2c_controller.h"
#include "tvtest/tvtest.h"

namespace af9013test {

class Board : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.ok());
    ASSERT_TRUE(frontend_.Attach(sim::I2cBusAt(0)));
    Af9013RestoreDefaults();
    testing::internal::CaptureStdout();
    const uint32_t r = I2C_Initial(0x38, 0xC2, 0x86);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(r, AF901X_OK);
  }
  void TearDown() override {
    Af9013RestoreDefaults();
    frontend_.Detach();
  }

  // Firmware and initialisation for `bandwidth` MHz, as the front end does it.
  void Init(uint8_t bandwidth) {
    testing::internal::CaptureStdout();
    const uint32_t r = Af9013Init(1, bandwidth, 0xC2, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(r, AF901X_OK);
  }

  void OnAir(const std::string& map) {
    sim::ChannelMap channels;
    std::string error;
    ASSERT_TRUE(channels.Parse(map, tvtest::Root(), &error)) << error;
    frontend_.SetChannels(channels);
  }

  // The channels on air, initialised at 8 MHz and tuned to `khz`, locked.
  void TuneTo(uint32_t khz, const std::string& map) {
    OnAir(map);
    Init(8);
    testing::internal::CaptureStdout();
    ASSERT_EQ(Af9013DigitalSetByFreq(khz, nullptr), AF901X_OK);
    int locked = 0;
    ASSERT_EQ(Af9013DigitalIsLocked(&locked), AF901X_OK);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(locked, 1);
  }

  busctltest::RunningClock clock_;
  busctltest::I2cBoard board_;
  sim::FrontEnd frontend_;
};

}  // namespace af9013test
