// The analog decoder's colour-system detector on scripted decoder windows: the indicators, the
// early verdicts, the enable check, stability and reporting, the channel change, the retry
// override and the noise filters, the gates and the stop during the PAL-M check.
#include <thread>

#include "parvo_fixture.h"

namespace parvotest {
namespace {

const uint32_t kRF = 0x10004;
const uint32_t kComposite = 0x10005;

class ParvoDetection : public ParvoDevice {
 protected:
  TParvoModeDetection* detector() { return device->ModeDetection(); }
  // The device on the composite input, all systems enabled, the detector restarted from `mode`
  // and settled.
  void Start(uint32_t mode) {
    MakeDevice();
    Locked([&] { return device->Enable(OUTPUT_MP, kComposite); });
    Locked([&] {
      detector()->ClearFlag(mode);
      return 0;
    });
    Settle();
    TakeMessages();
    TakeRegisters();
  }
  // A window whose register `reg` of `page` reads the five values in turn, the rest as `base`.
  void ScriptedWindow(const Sample& base, uint8_t page, uint8_t reg, std::vector<uint8_t> values) {
    Show(base);
    vp->Script(page, reg, std::move(values));
    for (int i = 0; i < 5; i++) Tick();
  }
};

TEST_F(ParvoDetection, SmallHelpers) {
  uint8_t v[5] = {0, 10, 20, 30, 255};
  EXPECT_EQ(20, TParvoModeDetection::GetAverageData(v, 5));
  uint8_t s[5] = {9, 3, 7, 3, 1};
  TParvoModeDetection::SortData(s, 5);
  EXPECT_EQ((std::vector<uint8_t>{1, 3, 3, 7, 9}), std::vector<uint8_t>(s, s + 5));
  struct Case {
    uint8_t raw, phaseClass;
  } cases[] = {{0, 2},   {25, 2},  {26, 1},  {100, 1}, {127, 1},
               {128, 0}, {200, 0}, {224, 0}, {225, 2}, {255, 2}};
  for (const Case& c : cases) {
    uint8_t w[5] = {c.raw, c.raw, c.raw, c.raw, c.raw};
    EXPECT_EQ(c.phaseClass, TParvoModeDetection::GetPhaseClass(w)) << int(c.raw);
  }
  // The class is the median's: two outliers do not move it.
  uint8_t mixed[5] = {0, 255, 60, 70, 80};
  EXPECT_EQ(1, TParvoModeDetection::GetPhaseClass(mixed));
}

TEST_F(ParvoDetection, NoSyncInFourOfFiveSamplesIsNoSignalAndThreeIsNot) {
  struct Case {
    std::vector<uint8_t> sync;
    uint32_t verdict;
  } cases[] = {{{1, 1, 1, 1, 1}, 0x20001}, {{1, 0, 1, 1, 1}, 0x20001}, {{1, 1, 0, 1, 0}, 0x20002}};
  for (const Case& c : cases) {
    Start(0x20003);
    // PAL programmed, 525-line window: the rules give NTSC unless there is no signal.
    ScriptedWindow(Sample(), 13, 0x3A, c.sync);
    EXPECT_EQ(c.verdict, detector()->GetMode());
    Locked([&] { return static_cast<TIDeviceParvo*>(device)->Release(); });
    device = nullptr;
  }
}

TEST_F(ParvoDetection, FromNoSystemTheLineFamilyChoosesSECAMOrNTSCThenTheEnableCheck) {
  struct Case {
    std::vector<uint8_t> r3C;
    uint32_t disable;  // 0: all enabled
    uint32_t verdict;
  } cases[] = {{{4, 4, 0, 0, 0}, 0, 0x20004},
               {{4, 0, 0, 0, 0}, 0, 0x20002},
               {{4, 4, 4, 4, 4}, 0x20004, 0x20003},
               {{0, 0, 0, 0, 0}, 0x20002, 0x20007}};
  for (const Case& c : cases) {
    Start(0x20000);
    if (c.disable) Locked([&] { return device->DisableMode(c.disable); });
    ScriptedWindow(Sample(), 13, 0x3C, c.r3C);
    EXPECT_EQ(c.verdict, detector()->GetMode()) << std::hex << c.verdict;
    Locked([&] { return static_cast<TIDeviceParvo*>(device)->Release(); });
    device = nullptr;
  }
}

// The measurement rules, one window each from the programmed system, all systems enabled, on the
// composite input. Phases: raw 0 is class 2, 60 class 1, 150 class 0.
TEST_F(ParvoDetection, TheMeasurementRulesOfBothLineFamilies) {
  struct Case {
    const char* name;
    uint32_t mode;
    Sample s;
    uint8_t component, r5D;
    uint32_t verdict;
  };
  auto S = [](uint8_t r3A, uint8_t r3C, uint8_t r7B, uint8_t r7D, uint8_t r71, uint8_t r6E, uint8_t r6D, uint8_t r76) {
    Sample s;
    s.r3A = r3A;
    s.r3C = r3C;
    s.r7B = r7B;
    s.r7D = r7D;
    s.r71 = r71;
    s.r6E = r6E;
    s.r6D = r6D;
    s.r76 = r76;
    return s;
  };
  const Case cases[] = {
      {"625 component", 0x20004, S(0, 0x06, 0, 60, 0, 0, 0, 0), 1, 0, 0x20003},
      {"PAL quiet", 0x20003, S(0, 0x04, 0, 0, 0, 0, 0, 0), 0, 0, 0x20003},
      {"PAL no flags with F", 0x20003, S(0, 0x04, 0, 0, 0x08, 0, 0, 0), 0, 0, 0x20004},
      {"PAL E and F", 0x20003, S(0x08, 0x04, 0, 0, 0x08, 0, 0, 0), 0, 0, 0x20004},
      {"PAL phase 1", 0x20003, S(0, 0x04, 0, 60, 0, 0, 60, 0), 0, 0, 0x20006},
      {"PALCN C", 0x20006, S(0, 0x06, 0, 60, 0, 0, 0, 0), 0, 0, 0x20004},
      {"PALCN phase 0", 0x20006, S(0x08, 0x05, 0, 150, 0, 0, 0, 0), 0, 0, 0x20003},
      {"PALCN kept", 0x20006, S(0x08, 0x05, 0, 60, 0, 0, 0, 0), 0, 0, 0x20006},
      {"SECAM to PAL by F and B", 0x20004, S(0, 0x04, 0, 0, 0x08, 0x40, 0, 0), 0, 0, 0x20003},
      {"SECAM level off", 0x20004, S(0, 0x04, 0, 0, 0x08, 0, 60, 0), 0, 10, 0x20004},
      {"SECAM F", 0x20004, S(0, 0x04, 0, 0, 0x08, 0, 60, 0), 0, 0, 0x20003},
      {"SECAM kept", 0x20004, S(0, 0x04, 0, 0, 0, 0, 0, 0), 0, 0, 0x20004},
      {"525 burst phase", 0x20002, S(0, 0, 62, 150, 0, 0, 0, 0), 0, 0, 0x20005},
      {"525 component", 0x20002, S(0, 0, 62, 150, 0, 0, 0, 0), 1, 0, 0x20002},
      {"NTSC to 4.43", 0x20002, S(0, 0, 0, 150, 0x08, 0, 0, 0), 0, 0, 0x20007},
      {"NTSC level off", 0x20002, S(0, 0, 0, 150, 0x08, 0, 0, 0), 0, 10, 0x20002},
      {"PAL60 phase 1", 0x20008, S(0, 0, 0, 60, 0, 0, 0, 0), 0, 0, 0x20002},
      {"PAL60 phase 2", 0x20008, S(0, 0, 0, 0, 0, 0, 0, 0), 0, 0, 0x20007},
      {"PAL60 kept", 0x20008, S(0, 0, 0, 150, 0, 0, 0, 0), 0, 0, 0x20008},
      {"4.43 phase 1 F", 0x20007, S(0, 0, 0, 60, 0x08, 0, 0, 0), 0, 0, 0x20002},
      {"4.43 phase 1", 0x20007, S(0, 0, 0, 60, 0, 0, 0, 0), 0, 0, 0x20005},
      {"4.43 phase 2 A", 0x20007, S(0, 0x01, 0, 0, 0, 0, 0, 0), 0, 0, 0x20008},
      {"4.43 kept", 0x20007, S(0, 0, 0, 150, 0, 0, 0, 0), 0, 0, 0x20007},
      {"PALM to 4.43", 0x20005, S(0x08, 0, 0, 150, 0, 0, 150, 0), 0, 0, 0x20007},
      {"PALM to NTSC", 0x20005, S(0, 0, 0, 0, 0x08, 0, 60, 0), 0, 0, 0x20002},
      {"PALM kept", 0x20005, S(0x08, 0, 0, 60, 0, 0, 0, 0), 0, 0, 0x20005},
  };
  for (const Case& c : cases) {
    Start(c.mode);
    Locked([&] { return device->SetParvoComponentInput(c.component); });
    vp->Set(12, 0x5D, c.r5D);
    Window(c.s);
    EXPECT_EQ(c.verdict, detector()->GetMode()) << c.name;
    Locked([&] { return static_cast<TIDeviceParvo*>(device)->Release(); });
    device = nullptr;
  }
}

TEST_F(ParvoDetection, ASingleEnabledSystemWinsWheneverThereIsASignal) {
  Start(0x20002);
  Locked([&] {
    device->DisableMode(0xFF);
    return device->EnableMode(0x20006);
  });
  EXPECT_EQ(1, detector()->EnableCount());
  Sample s;
  s.r3C = 0x04;  // 625 lines, nothing else
  Window(s);
  EXPECT_EQ(0x20006u, detector()->GetMode());
  Settle();
  s.r3A = 0x01;
  Window(s);
  EXPECT_EQ(0x20001u, detector()->GetMode());
}

TEST_F(ParvoDetection, ColourAndLineFlagsTogetherGiveNoVerdictAndKeepTheCount) {
  Start(0x20003);
  Locked([&] {
    detector()->SetMode(0x20003);
    return 0;
  });
  ASSERT_EQ(2, detector()->StableCount());
  Sample s;
  s.r3C = 0x10 | 0x40;  // G and H
  Window(s);
  EXPECT_EQ(0x20003u, detector()->GetMode());
  EXPECT_EQ(2, detector()->StableCount());
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_TRUE(TakeRegisters().empty());  // ended before the noise filters
}

TEST_F(ParvoDetection, EnableMaskCountsAndThePreferenceTable) {
  MakeDevice();
  TParvoModeDetection* d = detector();
  EXPECT_EQ(0xFF, d->EnableMask());
  EXPECT_EQ(7, d->EnableCount());
  Locked([&] { return device->DisableMode(0xFF); });
  EXPECT_EQ(0, d->EnableMask());
  EXPECT_EQ(0, d->EnableCount());
  Locked([&] { return device->EnableMode(0x20003); });
  Locked([&] { return device->EnableMode(0x20003); });
  Locked([&] { return device->DisableMode(0x20002); });
  EXPECT_EQ(0x20, d->EnableMask());
  EXPECT_EQ(1, d->EnableCount());
  Locked([&] { return device->EnableMode(0x12345); });
  EXPECT_EQ(0xFF, d->EnableMask());
  EXPECT_EQ(7, d->EnableCount());

  struct Case {
    std::vector<uint32_t> enabled;
    uint32_t detected, result;
  } cases[] = {
      {{0x20002, 0x20007, 0x20005, 0x20008}, 0x20002, 0x20002},
      {{0x20007, 0x20005, 0x20008}, 0x20002, 0x20007},
      {{0x20005, 0x20008}, 0x20002, 0x20005},
      {{0x20008}, 0x20002, 0x20008},
      {{0x20002, 0x20007}, 0x20005, 0x20002},
      {{0x20007, 0x20008}, 0x20005, 0x20007},
      {{0x20002, 0x20007}, 0x20008, 0x20002},
      {{0x20007, 0x20005}, 0x20008, 0x20007},
      {{0x20005, 0x20002}, 0x20007, 0x20002},
      {{0x20005, 0x20008}, 0x20007, 0x20005},
      {{0x20006, 0x20004}, 0x20003, 0x20006},
      {{0x20004}, 0x20003, 0x20004},
      {{0x20003, 0x20004}, 0x20006, 0x20003},
      {{0x20004}, 0x20006, 0x20004},
      {{0x20003, 0x20006}, 0x20004, 0x20003},
      {{0x20006}, 0x20004, 0x20006},
      {{0x20002, 0x20005}, 0x20003, 0x20000},  // no 625-line system: undetermined
      {{}, 0x20002, 0x20000},
      {{}, 0x20001, 0x20001},  // no signal is no system: unchanged
  };
  for (const Case& c : cases) {
    Locked([&] { return device->DisableMode(0xFF); });
    for (uint32_t e : c.enabled) Locked([&] { return device->EnableMode(e); });
    d->SetNewSignal(c.detected, 0);
    d->EnableCheck();
    EXPECT_EQ(c.result, d->GetMode()) << std::hex << c.detected << " -> " << c.result;
  }
}

TEST_F(ParvoDetection, ATrialSystemIsReportedOnceStableAfterThreeAgreeingWindows) {
  MakeDevice();
  Locked([&] {
    device->DisableMode(0xFF);
    device->EnableMode(0x20003);
    return device->Enable(OUTPUT_MP, kComposite);
  });
  TakeMessages();
  Settle();
  Window(Sample());
  EXPECT_EQ((std::vector<std::string>{"5 0", "18 0", "6 0 20003 30007"}), TakeMessages());
  EXPECT_EQ(0x20003u, device->GetSignal());
  EXPECT_EQ(0x30007u, device->GetFramerate());
  EXPECT_EQ(0, device->GetSignalSyncStatus());
  for (int i = 0; i < 2; i++) {
    Settle();
    Window(Sample());
    EXPECT_TRUE(TakeMessages().empty());
  }
  Settle();
  Window(Sample());
  EXPECT_EQ((std::vector<std::string>{"10 0", "7 0"}), TakeMessages());
  EXPECT_EQ(1, device->GetSignalSyncStatus());
  for (int i = 0; i < 3; i++) Window(Sample());
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ParvoDetection, AChannelChangeToAnotherSystemProgramsItAndOneWindowConfirmsIt) {
  LockOn(kRF, 0x20003);
  Locked([&] { return device->EnableMode(0x20002); });
  Locked([&] { return device->DisableMode(0x20003); });
  TakeMessages();
  Locked([&] { return device->SetRFChannelChanged(1, 0x20002); });
  EXPECT_EQ((std::vector<std::string>{"5 0", "18 0", "6 0 20002 3000B"}), TakeMessages());
  EXPECT_EQ(2, detector()->StableCount());
  EXPECT_EQ(1, device->RFChannelChangedPending());
  Settle();
  Window(Sample());
  EXPECT_EQ((std::vector<std::string>{"10 0", "7 0"}), TakeMessages());
  EXPECT_EQ(1, device->GetSignalSyncStatus());
}

TEST_F(ParvoDetection, AChannelChangeToTheStableSystemResetsTheDecoderBlock) {
  LockOn(kRF, 0x20003);
  TakeMessages();
  TakeRegisters();
  Locked([&] { return device->SetRFChannelChanged(1, 0x20003); });
  EXPECT_EQ((std::vector<std::string>{"5 0"}), TakeMessages());
  EXPECT_EQ((std::vector<VP::Access>{VP::Write(13, 0x3F, 0x00), VP::Write(13, 0x3F, 0x01), VP::Write(12, 0x8E, 0x00),
                                     VP::Write(12, 0x8E, 0x01), VP::Write(12, 0x8E, 0x00), VP::Write(13, 0x3F, 0x00)}),
            TakeRegisters());
  // Still reported again once confirmed.
  Settle();
  Window(Sample());
  EXPECT_EQ((std::vector<std::string>{"10 0", "7 0"}), TakeMessages());
}

TEST_F(ParvoDetection, AChannelChangeWithoutASystemOnlyFreesTheDisplay) {
  LockOn(kRF, 0x20003);
  TakeMessages();
  TakeRegisters();
  Locked([&] { return device->SetRFChannelChanged(1, 0x20001); });
  EXPECT_EQ((std::vector<std::string>{"5 0"}), TakeMessages());
  EXPECT_TRUE(TakeRegisters().empty());
  EXPECT_EQ(1, device->GetSignalSyncStatus());
  EXPECT_EQ(0, detector()->Settling());
}

TEST_F(ParvoDetection, TheSettleWaitIs300OrAfterAChannelChangeOutsideRegionZero500) {
  struct Case {
    Region_e region;
    bool rf;
    uint32_t wait;
  } cases[] = {{REGION_0, true, 300}, {REGION_1, true, 500}, {REGION_1, false, 300}, {REGION_3, true, 500}};
  for (const Case& c : cases) {
    MakeDevice();
    device->SetRegion(c.region);
    Locked([&] {
      device->DisableMode(0xFF);
      device->EnableMode(0x20003);
      device->EnableMode(0x20004);
      return device->Enable(OUTPUT_MP, c.rf ? kRF : kComposite);
    });
    Locked([&] { return device->SetRFChannelChanged(1, 0x20003); });
    Sample s;
    s.r3C = 0x04;  // a quiet 625-line picture: PAL confirms PAL
    Show(s);
    // The wait has passed only once the gate sees more than it.
    Tick(c.wait);
    EXPECT_EQ(1, detector()->Settling()) << c.wait;
    for (int i = 0; i < 4; i++) Tick();
    EXPECT_EQ(0, detector()->Settling()) << c.wait;
    // Four samples so far: the window is not complete.
    EXPECT_EQ(2, detector()->StableCount()) << c.region << " " << c.rf;
    Tick();
    EXPECT_EQ(3, detector()->StableCount()) << c.region << " " << c.rf;
    Locked([&] { return static_cast<TIDeviceParvo*>(device)->Release(); });
    device = nullptr;
  }
}

TEST_F(ParvoDetection, SamplesAreTakenAtMostEvery20Ms) {
  Start(0x20003);
  Locked([&] {
    detector()->SetMode(0x20003);
    device->DisableMode(0xFF);
    return device->EnableMode(0x20003);
  });
  Tick(1);
  for (int i = 0; i < 7; i++) Tick(10);  // samples at 0, 20, 40 and 60 ms
  EXPECT_EQ(2, detector()->StableCount());
  Tick(10);  // the fifth, at 80 ms
  EXPECT_EQ(3, detector()->StableCount());
}

TEST_F(ParvoDetection, TheNoiseFiltersFollowTheAverageNoise) {
  struct Case {
    Region_e region;
    bool rf;
    uint8_t noise;
    uint8_t r83, r6A;
  } cases[] = {{REGION_0, false, 15, 0x83, 0x98}, {REGION_0, false, 16, 0xC5, 0xAC}, {REGION_0, false, 31, 0xC5, 0xAC},
               {REGION_0, false, 32, 0xE5, 0xAD}, {REGION_0, true, 10, 0x83, 0x98},  {REGION_3, true, 10, 0x8B, 0xD2},
               {REGION_4, true, 20, 0xCB, 0xD4},  {REGION_3, true, 40, 0xEB, 0xD6},  {REGION_3, false, 40, 0xE5, 0xAD}};
  for (const Case& c : cases) {
    MakeDevice();
    device->SetRegion(c.region);
    Locked([&] { return device->Enable(OUTPUT_MP, c.rf ? kRF : kComposite); });
    Locked([&] {
      detector()->ClearFlag(0x20003);
      return 0;
    });
    Settle();
    TakeRegisters();
    Sample s;
    s.r3C = 0x04;
    Show(s);
    // Outliers at both ends do not count: the mean of the middle three.
    vp->Script(13, 0x7F, {0, c.noise, c.noise, c.noise, 255});
    for (int i = 0; i < 5; i++) Tick();
    std::vector<VP::Access> filters;
    for (const auto& a : TakeRegisters())
      if ((a.page == 13 && a.reg == 0x83) || (a.page == 12 && a.reg == 0x6A)) filters.push_back(a);
    EXPECT_EQ((std::vector<VP::Access>{VP::Write(13, 0x83, c.r83), VP::Write(12, 0x6A, c.r6A)}), filters)
        << c.region << " " << c.rf << " " << int(c.noise);
    Locked([&] { return static_cast<TIDeviceParvo*>(device)->Release(); });
    device = nullptr;
  }
}

// PAL programmed, burst and colour flags (E, A) set, and a burst level (0x75) off the reference
// (0x19): the first window only notes it, the second starts a retry window with the decoder's
// 0x2C and 0x2D overridden; the retry window restores them.
TEST_F(ParvoDetection, ARetryWindowOverridesTwoRegistersAndRestoresThem) {
  Start(0x20003);
  vp->Set(13, 0x19, 0x40);
  vp->Set(13, 0x2C, 0x11);
  vp->Set(13, 0x2D, 0x22);
  Sample s;
  s.r3A = 0x08;         // E
  s.r3C = 0x01 | 0x04;  // A, 625 lines
  s.r75 = 0x50;
  Window(s);
  EXPECT_EQ(0x20003u, detector()->GetMode());
  Window(s);  // second look: retry
  EXPECT_EQ(0x11, vp->Get(13, 0x2C));
  TakeRegisters();
  // The retry window: no sync in every sample does not count here; C, M7B and F give SECAM.
  s.r3A = 0x01;
  s.r3C = 0x02 | 0x04;
  s.r71 = 0x08;
  s.r7B = 5;
  Show(s);
  Tick();
  EXPECT_EQ((std::vector<VP::Access>{VP::Write(13, 0x2C, 0x4D), VP::Write(13, 0x2D, 0x66)}), TakeRegisters());
  for (int i = 0; i < 4; i++) Tick();
  EXPECT_EQ(0x11, vp->Get(13, 0x2C));
  EXPECT_EQ(0x22, vp->Get(13, 0x2D));
  EXPECT_EQ(0x20004u, detector()->GetMode());
}

// NTSC programmed with PAL-M enabled and no colour flags: the PAL-M check turns the comb filter
// off for 5 ms. A stop during that sleep abandons the pass and puts the filter back.
TEST_F(ParvoDetection, AStopDuringThePALMCheckAbandonsThePassAndRestoresTheFilter) {
  Start(0x20002);
  Show(Sample());
  for (int i = 0; i < 4; i++) Tick();
  TakeMessages();
  clock.hold = true;
  std::thread pass([&] { Tick(); });
  ASSERT_TRUE(clock.WaitForWaiters(1));
  // Sleeping with the filter off.
  EXPECT_EQ(0, vp->Get(13, 0x83));
  Locked([&] {
    detector()->SetDetectionStop(1);
    return 0;
  });
  clock.hold = false;
  clock.AdvanceMs(5);
  pass.join();
  EXPECT_EQ(0x83, vp->Get(13, 0x83));
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(0x20002u, detector()->GetMode());
  EXPECT_EQ(0, detector()->StableCount());
}

TEST_F(ParvoDetection, ThePALMCheckReadsTheBurstFlagAfresh) {
  Start(0x20002);
  Sample s;
  s.r7D = 0;  // phase class 2: with the burst flag clear NTSC turns to PAL-M
  Show(s);
  for (int i = 0; i < 4; i++) Tick();
  // During the check the flag reads set: NTSC stays.
  vp->Script(13, 0x3A, {0x00, 0x08});
  Tick();
  EXPECT_EQ(0x20002u, detector()->GetMode());
  Settle();
  Locked([&] {
    detector()->ClearFlag(0x20002);
    return 0;
  });
  Settle();
  Window(s);
  EXPECT_EQ(0x20005u, detector()->GetMode());
}

}  // namespace
}  // namespace parvotest
