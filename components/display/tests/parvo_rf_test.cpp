// The analog decoder's RF channel change: the pending change, the free run and relock around a
// channel change of the main picture, and the timer's end with the device.
#include "parvo_fixture.h"

namespace parvotest {
namespace {

const uint32_t kRF = 0x10004;
const uint32_t kCVBSInput = 0xB0003;

TEST_F(ParvoDevice, TheExpectedSystemBecomesAPendingChangeWithItsRate) {
  MakeDevice();
  struct Case {
    uint8_t changed;
    uint32_t signal;
    uint8_t pending;
    uint32_t rate;
  } cases[] = {{1, 0x20002, 1, 0x3000B}, {1, 0x20003, 1, 0x30007}, {1, 0x20004, 1, 0x30007},
               {1, 0x20005, 1, 0x3000B}, {1, 0x20006, 1, 0x30007}, {1, 0x20007, 1, 0x3000B},
               {1, 0x20008, 1, 0x3000B}, {0, 0x20002, 1, 0x3000B}, {1, 0x20001, 0, 0},
               {1, 0x20000, 0, 0},       {1, 0x20009, 0, 0}};
  for (const Case& c : cases) {
    Locked([&] { return device->SetRFChannelChanged(c.changed, c.signal); });
    EXPECT_EQ(c.pending, device->RFChannelChangedPending()) << std::hex << c.signal;
    EXPECT_EQ(c.signal, device->RFSignal());
    if (c.pending) {
      EXPECT_EQ(c.rate, device->RFFrameRate()) << std::hex << c.signal;
    }
  }
  // A code that is no system leaves the RF input's first enable on the region's default.
  Locked([&] { return device->Enable(OUTPUT_MP, kRF); });
  EXPECT_EQ((std::vector<Items>{{0x50000, kRF, 0x20002, 0x3000B, 0xA0002}}), TakeWrites());
}

// RF with only PAL enabled (every window with sync gives PAL): the detector runs a second, then the
// main picture changes channel.
class ParvoRelock : public ParvoDevice {
 protected:
  // Free-run messages while the timers run `ms` more in ticks of 20.
  std::vector<std::string> RunTimers(uint32_t ms) {
    std::vector<std::string> nines;
    for (uint32_t t = 0; t < ms; t += 20) {
      Advance(20);
      for (const auto& line : TakeMessages())
        if (line[0] == '9') nines.push_back(line);
    }
    return nines;
  }
  void ChangeChannel(bool sync) {
    MakeDevice();
    Locked([&] {
      device->DisableMode(0xFF);
      return device->EnableMode(0x20003);
    });
    Sample s;
    s.r3A = sync ? 0x00 : 0x01;
    Show(s);
    Locked([&] { return device->Enable(OUTPUT_MP, kRF); });
    RunTimers(1000);
    EXPECT_EQ(sync ? 1 : 0, device->GetSignalSyncStatus());
    TakeMessages();
    Locked([&] { return device->Enable(OUTPUT_MP, kRF); });
    EXPECT_EQ((std::vector<std::string>{"9 0 1 0"}), TakeMessages());
    EXPECT_EQ(0, device->GetSignalSyncStatus());  // detection starts again
  }
};

TEST_F(ParvoRelock, ASynchronisedInputIsLockedAgain1200AfterTheChange) {
  ChangeChannel(true);
  EXPECT_TRUE(RunTimers(1180).empty());
  EXPECT_NE(0u, device->RFChangeHandler()->TimerID());
  EXPECT_EQ((std::vector<std::string>{"9 0 1 1"}), RunTimers(20));
  EXPECT_EQ(0u, device->RFChangeHandler()->TimerID());
  EXPECT_TRUE(RunTimers(2000).empty());
}

TEST_F(ParvoRelock, AnInputWithoutSyncStaysFreeRunning) {
  ChangeChannel(false);
  EXPECT_TRUE(RunTimers(1200).empty());
  EXPECT_EQ(0u, device->RFChangeHandler()->TimerID());
  EXPECT_EQ(0x20001u, device->StateMachineSignal());
}

TEST_F(ParvoDevice, TwoQuickChangesLeaveOneTimerAndAChangeWithoutTheMainPictureDoesNothing) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_PIP, kRF); });
  Locked([&] {
    device->RFChangeHandler()->AfterChannelChanged();
    return 0;
  });
  EXPECT_EQ(0u, device->RFChangeHandler()->TimerID());
  Locked([&] { return device->Enable(OUTPUT_MP, kRF); });
  TakeMessages();
  Locked([&] {
    device->RFChangeHandler()->AfterChannelChanged();
    return 0;
  });
  const uint32_t first = device->RFChangeHandler()->TimerID();
  clock.AdvanceMs(600);
  Locked([&] {
    device->RFChangeHandler()->AfterChannelChanged();
    return 0;
  });
  const uint32_t second = device->RFChangeHandler()->TimerID();
  EXPECT_NE(0u, second);
  EXPECT_EQ((std::vector<std::string>{"9 0 1 0", "9 0 1 0"}), TakeMessages());
  // The first timer is gone: at its due time nothing comes; the second ends 1200 after its start.
  pump->RunDueTimers();
  Advance(600);
  EXPECT_EQ(second, device->RFChangeHandler()->TimerID());
  Advance(600);
  EXPECT_EQ(0u, device->RFChangeHandler()->TimerID());
  // A tick of another timer is not the handler's.
  Locked([&] {
    device->RFChangeHandler()->AfterChannelChanged();
    return 0;
  });
  TTMessage other(MSG_TIMER);
  other.SetWord(1, first + second + 100);
  device->RFChangeHandler()->ProcessEvent(&other);
  EXPECT_NE(0u, device->RFChangeHandler()->TimerID());
}

TEST_F(ParvoDevice, DestroyingTheDeviceWhileTheRelockWaitsDeliversNothingLater) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kRF); });
  Locked([&] { return device->Enable(OUTPUT_MP, kRF); });
  ASSERT_NE(0u, device->RFChangeHandler()->TimerID());
  Locked([&] { return static_cast<TIDeviceParvo*>(device)->Release(); });
  device = nullptr;
  TakeMessages();
  // A tick reaching the freed handler would be a use after free (the sanitizer reports it).
  EXPECT_EQ(0u, Advance(5000));
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ParvoDevice, AForcedFreeRunPostsForEveryShownOutput) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_CVBSOUT, kCVBSInput); });
  TakeMessages();
  Locked([&] {
    device->RFChangeForceFreeRun();
    return 0;
  });
  EXPECT_EQ((std::vector<std::string>{"5 2"}), TakeMessages());
  device->SetImageModeStatus(OUTPUT_PIP, 1);
  Locked([&] { return device->Enable(OUTPUT_PIP, kRF); });
  Locked([&] { return device->Enable(OUTPUT_MP, kRF); });
  TakeMessages();
  Locked([&] {
    device->RFChangeForceFreeRun();
    return 0;
  });
  EXPECT_EQ((std::vector<std::string>{"5 0", "5 2"}), TakeMessages());
  // A channel change to a code that is no system free-runs the display the same way.
  Locked([&] { return device->SetRFChannelChanged(1, 0x20001); });
  EXPECT_EQ((std::vector<std::string>{"5 0", "5 2"}), TakeMessages());
}

}  // namespace
}  // namespace parvotest
