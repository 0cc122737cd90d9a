// The channel service's tests: a manual clock, the scripted toolkit and the recording fake of
// application control's services, all fresh for each test; the service's own state (switch window,
// fast-switch target) is closed again afterwards.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "APP_channel.h"
#include "app_services_fake.h"
#include "channel_internal.h"
#include "platform/clock.h"
#include "toolkit_double.h"

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appsvc::Reset();
    ttkdouble::Reset();
    appchan::ResetFastSwitch();
    appchan::ResetSwitchWindow();
  }
  void TearDown() override {
    ttkdouble::S().source = 113;
    appchan::ResetFastSwitch();
    appchan::ResetSwitchWindow();
  }

  // Calls of the toolkit double and the services fake, forgotten.
  void Forget() {
    ttkdouble::Take();
    appsvc::Take();
  }

  plat::ScopedManualClock clock_;
};
