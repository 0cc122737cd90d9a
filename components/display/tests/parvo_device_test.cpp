// The analog video decoder on the outputs: region defaults, the Enable paths with their module
// writes and messages, signal changes from the detector and from outside, the registers the device
// writes itself, and its windows.
#include <string.h>

#include "parvo_fixture.h"

namespace parvotest {
namespace {

// Drives the decoder through Enable, Disable and signal calls, then compares what it left behind:
// module writes, messages, window requests and register writes. Device calls that touch shared
// state run inside Locked. The Take helpers empty their log as they return it, so a bare Take call
// discards the effects of the setup and the next one holds only what came later. The WSS journal
// is not emptied that way and grows until it is cleared. The last test uses no device of its own
// and asks the device manager for one instead.
const uint32_t kRF = 0x10004;
const uint32_t kComposite = 0x10005;
// Passed together with OUTPUT_CVBSOUT, whose input is kept separately and read back through
// GetCVBSOutInputChannel.
const uint32_t kCVBSInput = 0xB0003;

TEST_F(ParvoDevice, ANewDeviceReportsRegionZeroDefaultsAndTheRegionChoosesTheDefaultSystem) {
  MakeDevice(false);
  EXPECT_EQ(0x20002u, device->GetSignal());
  EXPECT_EQ(0x3000Bu, device->GetFramerate());
  EXPECT_EQ(0u, device->GetChannel());
  EXPECT_EQ(0x90001u, device->GetStyle(OUTPUT_MP));
  EXPECT_EQ(0x9001Bu, device->GetStyle(OUTPUT_PIP));
  EXPECT_EQ(0x90001u, device->GetStyle(OUTPUT_CVBSOUT));
  EXPECT_STREQ("DeviceParvo", device->GetDeviceName());
  EXPECT_EQ(1u, device->GetDeviceID());
  struct Case {
    // One device goes through all the rows, so each row also shows that SetRegion takes effect at
    // once and before Activate. The value 0xFF gets the same pair as regions 1, 2 and 5, while
    // region 3 changes the system but keeps the rate of region zero.
    uint32_t region, signal, rate;
  } cases[] = {{0, 0x20002, 0x3000B}, {4, 0x20002, 0x3000B}, {3, 0x20005, 0x3000B}, {1, 0x20003, 0x30007},
               {2, 0x20003, 0x30007}, {5, 0x20003, 0x30007}, {0xFF, 0x20003, 0x30007}};
  for (const Case& c : cases) {
    device->SetRegion(Region_e(c.region));
    EXPECT_EQ(c.signal, device->GetDefaultSignal()) << c.region;
    EXPECT_EQ(c.rate, device->GetDefaultFrameRate()) << c.region;
  }
}

TEST_F(ParvoDevice, BeforeActivateAndAboveOutputTwoOperationsFail) {
  MakeDevice(false);
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Enable(OUTPUT_MP, kRF); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Disable(OUTPUT_MP); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->SetSignal(0x20003); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->SetWindow(); }));
  EXPECT_EQ(ZU_E_FAIL, device->SetRFInput(1));
  EXPECT_EQ(ZU_E_FAIL, device->EnableMode(0xFF));
  // A non-null buffer, so that the failure comes from the missing activation and not from the null
  // check that an active device makes as well.
  uint8_t timing[16];
  EXPECT_EQ(ZU_E_FAIL, device->GetSignalTiming(timing, 0));
  // A channel change before activation records nothing.
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetRFChannelChanged(1, 0x20003); }));
  EXPECT_EQ(0, device->RFChannelChangedPending());
  EXPECT_EQ(0, device->GetSignalSyncStatus());

  EXPECT_EQ(ZU_OK, Locked([&] { return device->Activate(service); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Enable(EOutputType(3), kRF); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Disable(EOutputType(3)); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->SetStyle(EOutputType(3), 0x90001); }));
  // The getter has no separate status, so the failure code comes back in place of the style. A
  // caller has to compare before using the value as a 0x9xxxx code.
  EXPECT_EQ(uint32_t(ZU_E_FAIL), device->GetStyle(EOutputType(3)));
  // This setter reports no error for an output out of range. Reading back 0 is the only sign that
  // the 1 was dropped.
  device->SetImageModeStatus(EOutputType(3), 1);
  EXPECT_EQ(0, device->GetImageModeStatus(EOutputType(3)));
  EXPECT_EQ(0, device->IsOutputEnable(3));
  // Nothing was drained earlier in this test, so the two empty lists cover the calls before
  // activation, Activate itself and the refused outputs after it.
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ParvoDevice, TheFirstRFEnableWithoutAPendingChangeStartsFromTheRegionDefault) {
  MakeDevice();
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kRF); }));
  // The items are output code, channel, signal, rate and capture format. Region zero supplies
  // 0x20002 and 0x3000B, and the fake handler derives the format from the low byte of the signal:
  // 0xA0000 + 0x02 = 0xA0002.
  EXPECT_EQ((std::vector<Items>{{0x50000, kRF, 0x20002, 0x3000B, 0xA0002}}), TakeWrites());
  EXPECT_EQ((std::vector<std::string>{"5 0"}), TakeMessages());
  EXPECT_NE(0u, device->DetectTimer());
  EXPECT_NE(0u, device->MotionTimer());
  EXPECT_EQ((std::vector<std::string>{"stop", "start"}), wss->journal);
  // What is programmed and what is reported differ here: the module write carries 0x20002 as a
  // starting point, while the device reports 0x20000 until a system has been found.
  EXPECT_EQ(0x20000u, device->GetSignal());
  EXPECT_EQ(0x3000Bu, device->GetFramerate());
  EXPECT_EQ(0x20000u, device->ModeDetection()->ProgrammedMode());
  EXPECT_EQ(0, device->ModeDetection()->StableCount());
  EXPECT_EQ(0, device->ModeDetection()->DetectionStop());
  EXPECT_EQ(0, device->GetSignalSyncStatus());
  // The window while the system is unknown: NTSC at the region's 60 Hz.
  const auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(0x20002u, requests[0].request.dwSignal);
  EXPECT_EQ(0x3000Bu, requests[0].request.dwFrameRate);

  // The last Disable stops detection and both timers and forgets the channel.
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Disable(OUTPUT_MP); }));
  EXPECT_EQ(0u, device->DetectTimer());
  EXPECT_EQ(0u, device->MotionTimer());
  EXPECT_EQ(1, device->ModeDetection()->DetectionStop());
  // Disable leaves the no-signal code 0x20001, not the 0x20002 of a new device, so code that reads
  // the signal can't treat the two states as equal.
  EXPECT_EQ(0x20001u, device->GetSignal());
  EXPECT_EQ(0u, device->GetChannel());
  // Moving the clock 100 ms and finding nothing due shows that the timers are gone from the timer
  // service and that their ids were not merely zeroed.
  EXPECT_EQ(0u, Advance(100));
}

TEST_F(ParvoDevice, TheFirstRFEnableWithAPendingChangeProgramsTheExpectedSystem) {
  MakeDevice();
  // The expected system has to be recorded before Enable reads it. With 0x20003 pending, the write
  // below carries 0x20003, 0x30007 and format 0xA0003 in place of the region's 0x20002, 0x3000B
  // and 0xA0002.
  Locked([&] { return device->SetRFChannelChanged(1, 0x20003); });
  TakeMessages();
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kRF); }));
  EXPECT_EQ((std::vector<Items>{{0x50000, kRF, 0x20003, 0x30007, 0xA0003}}), TakeWrites());
  EXPECT_EQ(0x20000u, device->GetSignal());
  EXPECT_EQ(0x30007u, device->GetFramerate());
  // Enable leaves the pending change; Disable clears it.
  EXPECT_EQ(1, device->RFChannelChangedPending());
  Locked([&] { return device->Disable(OUTPUT_MP); });
  EXPECT_EQ(0, device->RFChannelChangedPending());
}

TEST_F(ParvoDevice, ASecondOutputWritesItsModulesWithoutABeforeSignalChangeOrAWSSStart) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kComposite); });
  TakeWrites();
  TakeMessages();
  // Without this the stop and start logged by the first Enable would still be in the journal and
  // fail the check for an empty one.
  wss->journal.clear();
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_PIP, kComposite); }));
  // Four items and no capture format, with the current 0x20000 as the signal. The second output
  // joins the detection already under way and does not restart it from the region default.
  EXPECT_EQ((std::vector<Items>{{0x50001, kComposite, 0x20000, 0x3000B}}), TakeWrites());
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_TRUE(wss->journal.empty());
  EXPECT_EQ(0x20000u, device->GetSignal());
  // Disable of one output keeps the timers and the channel.
  Locked([&] { return device->Disable(OUTPUT_PIP); });
  EXPECT_NE(0u, device->DetectTimer());
  EXPECT_EQ(kComposite, device->GetChannel());
}

TEST_F(ParvoDevice, AMainChannelChangeFreesTheDisplayAndRestartsTheWSSDecoderOnce) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kRF); });
  TakeWrites();
  TakeMessages();
  const uint32_t detect = device->DetectTimer();
  // The channel is the same as before. Enable on a main picture that is already running takes the
  // channel-change path even when the channel number does not differ.
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kRF); }));
  EXPECT_EQ((std::vector<std::string>{"9 0 1 0"}), TakeMessages());
  EXPECT_NE(0u, device->RFChangeHandler()->TimerID());
  EXPECT_EQ(detect, device->DetectTimer());
  EXPECT_EQ((std::vector<Items>{{0x50000, kRF, 0x20002, 0x3000B, 0xA0002}}), TakeWrites());
  // One decoder timer: every start follows a stop.
  EXPECT_EQ(1, wss->running);
  // The journal spans both Enable calls, hence two pairs.
  EXPECT_EQ((std::vector<std::string>{"stop", "start", "stop", "start"}), wss->journal);
  EXPECT_EQ(0x20000u, device->GetSignal());
}

TEST_F(ParvoDevice, EnablingTheMainPictureWhileOnlyTheCompositeOutputRunsRestartsFromTheDefault) {
  MakeDevice();
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_CVBSOUT, kCVBSInput); }));
  TakeWrites();
  TakeMessages();
  // Another output is running but the main picture is not, so this doesn't count as a main channel
  // change. Compare the "9 0 1 0" message that follows when the main picture itself was already
  // enabled.
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kComposite); }));
  // No channel-change handling; the module write, then detection restarted from the default.
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(0u, device->RFChangeHandler()->TimerID());
  EXPECT_EQ((std::vector<Items>{{0x50000, kComposite, 0x20002, 0x3000B, 0xA0002}}), TakeWrites());
  EXPECT_EQ(0x20000u, device->GetSignal());
}

TEST_F(ParvoDevice, TheCompositeOutputOnAnRFInputWithoutSignalWritesNothing) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kRF); });
  // This must follow Enable, which puts the signal back to 0x20000 and would wipe out a no-signal
  // state set earlier.
  Locked([&] { return device->SetStateMachineSignal(0x20001); });
  TakeWrites();
  TakeRequests();
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_CVBSOUT, kCVBSInput); }));
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeRequests().empty());
  EXPECT_EQ(0x20000u, device->GetSignal());
  // The input is remembered although no module was written.
  EXPECT_EQ(kCVBSInput, device->GetCVBSOutInputChannel());
}

TEST_F(ParvoDevice, AnOutputInImageModeIsOnlyMarked) {
  MakeDevice();
  // Image mode has to be set before Enable, because Enable consults it when deciding whether to
  // write modules and start the timers.
  device->SetImageModeStatus(OUTPUT_MP, 1);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kComposite); }));
  EXPECT_EQ(1, device->IsOutputEnable(OUTPUT_MP));
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(0u, device->DetectTimer());
  // A forced free run skips it too.
  Locked([&] {
    device->RFChangeForceFreeRun();
    return 0;
  });
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ParvoDevice, ATrialSystemPostsBeforeFreezeAndInChangingAndTheStableOneAfterChange) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kComposite); });
  TakeMessages();
  TakeWrites();
  TakeRequests();
  Locked([&] {
    // The rate goes in first because SetStateMachineSignal takes only the system. The message and
    // the module write below both pick up 0x30007 from the device.
    device->SetFramerate(0x30007);
    return device->SetStateMachineSignal(0x20003);
  });
  EXPECT_EQ((std::vector<std::string>{"5 0", "18 0", "6 0 20003 30007"}), TakeMessages());
  // The item order differs from the write made by Enable: the channel leads and the output code
  // 0x50000 comes after the rate. A comparison that expects one fixed layout would fail on one of
  // the two paths.
  EXPECT_EQ((std::vector<Items>{{kComposite, 0x20003, 0x30007, 0x50000, 0xA0003}}), TakeWrites());
  EXPECT_EQ(0x30007u, device->WinFrameRate());
  const auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(0x20003u, requests[0].request.dwSignal);
  EXPECT_EQ(0x20003u, device->GetSignal());
  // A trial changes GetSignal at once, but StateMachineSignal stays at 0x20000 until
  // SetStableSignal accepts the system. The difference between the two values marks a system still
  // on trial.
  EXPECT_EQ(0x20000u, device->StateMachineSignal());

  Locked([&] { return device->SetStableSignal(0x20003); });
  EXPECT_EQ((std::vector<std::string>{"10 0", "7 0"}), TakeMessages());
  EXPECT_EQ(0x20003u, device->StateMachineSignal());
}

TEST_F(ParvoDevice, AnOutsideSignalWithoutASystemPostsTheWholeSequenceButWritesNothing) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kComposite); });
  Locked([&] { return device->Enable(OUTPUT_CVBSOUT, kCVBSInput); });
  TakeMessages();
  TakeWrites();
  TakeRequests();
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetSignal(0x20001); }));
  // The second number is the output: 0 is the main picture and 2 the composite output. The
  // sequence makes two passes over the enabled outputs, first 5 and 18 for each, then 10 and 7 for
  // each, so both are told of the change before either is told that it is over. Type 6, seen with
  // a real system, does not occur.
  EXPECT_EQ((std::vector<std::string>{"5 0", "18 0", "5 2", "18 2", "10 0", "7 0", "10 2", "7 2"}), TakeMessages());
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(ParvoDevice, TheDeviceWritesDecoderRegistersForPALOnRFAndForNoSignalOnRF) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kRF); });
  TakeRegisters();
  Locked([&] { return device->SetSignal(0x20003); });
  // The arguments are page, register and value. TakeRegisters keeps only pages 12, 13, 23 and 51,
  // so a write to another page would not show up here.
  EXPECT_EQ((std::vector<VP::Access>{VP::Write(12, 0x30, 0x14)}), TakeRegisters());
  Locked([&] { return device->SetStateMachineSignal(0x20001); });
  EXPECT_EQ((std::vector<VP::Access>{VP::Write(13, 0x11, 0x89)}), TakeRegisters());
  // Not on another input.
  Locked([&] { return device->Enable(OUTPUT_MP, kComposite); });
  // Drops whatever the move to the other channel wrote, so that the empty list below speaks only
  // for the two signal calls.
  TakeRegisters();
  Locked([&] { return device->SetSignal(0x20003); });
  Locked([&] { return device->SetStateMachineSignal(0x20001); });
  EXPECT_TRUE(TakeRegisters().empty());
}

TEST_F(ParvoDevice, FastSyncReadsTheDecoderAtOnce) {
  MakeDevice(false);
  // The rows fit a test on the low three bits being 6, with the upper bits ignored: 0x0E, 0x06 and
  // 0xF6 all give 6 under a mask of 7, while 0x07 and 0x0F give 7, 0x02 gives 2 and 0x00 gives 0.
  struct Case {
    uint8_t reg, sync;
  } cases[] = {{0x0E, 1}, {0x06, 1}, {0xF6, 1}, {0x07, 0}, {0x0F, 0}, {0x02, 0}, {0x00, 0}};
  for (const Case& c : cases) {
    // No timer runs between setting the register and asking, so a status remembered from an
    // earlier sample would fail on the rows that change the answer.
    vp->Set(13, 0x3A, c.reg);
    EXPECT_EQ(c.sync, Locked([&] { return device->GetFastSyncStatus(); })) << int(c.reg);
  }
}

// ------------------------------------------------------------------ windows

TEST_F(ParvoDevice, WithoutASystemTheWindowFollowsTheLastTrialRate) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kComposite); });
  Locked([&] {
    device->SetFramerate(0x30007);
    return device->SetStateMachineSignal(0x20003);
  });
  TakeRequests();
  // The trial system is lost again. The window stays at 0x20003 and 0x30007, the last trial rate
  // and its system, and does not fall back to the region's 0x20002 and 0x3000B.
  Locked([&] { return device->SetStateMachineSignal(0x20001); });
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(0x20003u, requests[0].request.dwSignal);
  EXPECT_EQ(0x30007u, requests[0].request.dwFrameRate);
  // After the last Disable the rate is forgotten: the region's default (NTSC at 60 Hz).
  Locked([&] { return device->Disable(OUTPUT_MP); });
  Locked([&] { return device->Enable(OUTPUT_MP, kComposite); });
  requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(0x20002u, requests[0].request.dwSignal);
  EXPECT_EQ(0x3000Bu, requests[0].request.dwFrameRate);
  // No window at all on the no-channel code.
  device->SetChannel(0x10000);
  // The main picture is still enabled at this point, so the failure comes from the channel code
  // and not from a lack of outputs.
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->SetWindow(); }));
}

TEST_F(ParvoDevice, TheWSSStyleReplacesTheAutomaticStyleOnTheMainPictureOnly) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kComposite); });
  Locked([&] { return device->Enable(OUTPUT_PIP, kComposite); });
  TakeRequests();
  // The sub picture gets the automatic style first. Both outputs then hold 0x90009, and the count
  // of one below shows that the decoder is asked for the main picture alone.
  Locked([&] { return device->SetStyle(OUTPUT_PIP, 0x90009); });
  TakeRequests();
  wss->asked = 0;
  Locked([&] { return device->SetStyle(OUTPUT_MP, 0x90009); });
  auto requests = TakeRequests();
  ASSERT_EQ(2u, requests.size());
  // Window numbers run opposite to output numbers: window 1 is the main picture and window 0 the
  // sub picture. Setting the style of one output requests both windows again, the main one first.
  EXPECT_EQ(1u, requests[0].which);
  // The style 0x90005 and the size 970 by 980 come from the fake decoder and go into the request
  // only. The device still stores 0x90009, which is why that value returns once the decoder
  // refuses.
  EXPECT_EQ(0x90005u, requests[0].request.dwStyle);
  EXPECT_EQ(970, requests[0].captureSize.wHRatio);
  EXPECT_EQ(980, requests[0].captureSize.wVRatio);
  EXPECT_EQ(0u, requests[1].which);
  EXPECT_EQ(0x90009u, requests[1].request.dwStyle);
  EXPECT_EQ(1, wss->asked);
  // A refusing decoder keeps the stored style; another style is not asked about.
  wss->result = ZU_E_FAIL;
  Locked([&] { return device->SetWindow(); });
  EXPECT_EQ(0x90009u, TakeRequests()[0].request.dwStyle);
  Locked([&] { return device->SetStyle(OUTPUT_MP, 0x90001); });
  EXPECT_EQ(0x90001u, TakeRequests()[0].request.dwStyle);
  // One question came from the first SetStyle and one from the refused SetWindow. The change to
  // 0x90001 added none.
  EXPECT_EQ(2, wss->asked);
}

TEST_F(ParvoDevice, TheSubPictureAloneSetsNoCaptureSizeAndARefusedWindowIsPosted) {
  MakeDevice();
  // The main picture is then enabled but left out of the window requests, so the sub picture is
  // the only one asking.
  device->SetImageModeStatus(OUTPUT_MP, 1);
  Locked([&] { return device->Enable(OUTPUT_MP, kComposite); });
  Locked([&] { return device->Enable(OUTPUT_PIP, kComposite); });
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(0u, requests[0].which);
  EXPECT_NE(970, requests[0].captureSize.wHRatio);
  EXPECT_EQ(0, wss->asked);
  TakeMessages();
  // Makes window 0 refuse its next request. The message names output 1, not window 0, and
  // SetWindow still returns ZU_OK, so the message is what tells of the refusal.
  windows->SetNextResult(0, 0);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  EXPECT_EQ((std::vector<std::string>{"16 1"}), TakeMessages());
}

TEST_F(ParvoDevice, ACustomAreaIsCopiedAndSetAtOnceAndANullAreaDropsItQuietly) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kComposite); });
  TakeRequests();
  TCustomWindow area = {};
  // Each row has its own values so that a mixed-up index or field shows. Row 5 becomes 50, 150,
  // -5, 55, and the checks below read its first and third fields. The negative start also covers
  // the sign.
  for (int i = 0; i < 6; i++) area.window[i] = {int16_t(10 * i), int16_t(10 * i + 100), int16_t(-i), int16_t(50 + i)};
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetCustomWindowParameter(0, &area); }));
  memset(&area, 0x55, sizeof area);  // the device keeps its own copy
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  ASSERT_EQ(1, requests[0].hasCustomWindow);
  EXPECT_EQ(50, requests[0].customWindow.window[5].wHStart);
  EXPECT_EQ(-5, requests[0].customWindow.window[5].wVStart);
  // Dropping the area returns 1 and requests no window. The old area stays on screen until the
  // next SetWindow, which then goes out without one.
  EXPECT_EQ(1, Locked([&] { return device->SetCustomWindowParameter(0, nullptr); }));
  EXPECT_TRUE(TakeRequests().empty());
  Locked([&] { return device->SetWindow(); });
  EXPECT_EQ(0, TakeRequests()[0].hasCustomWindow);
}

TEST_F(ParvoDevice, SignalTimingIsTheWindowComponentsStandardTimingOrZeros) {
  MakeDevice();
  TCustomTiming timing;
  EXPECT_EQ(ZU_E_FAIL, device->GetSignalTiming(nullptr, 0));
  // Each row lacks something needed for a lookup: the first three have no usable system (0, no
  // signal, unknown), the last has a system but a rate of 0.
  struct Case {
    uint32_t signal, rate;
  } zeros[] = {{0, 0x30007}, {0x20001, 0x30007}, {0x20000, 0x3000B}, {0x20003, 0}};
  for (const Case& c : zeros) {
    // The fill pattern proves that the call itself writes the zeros. The result is still ZU_OK, so
    // a caller has to look at the contents to tell that there is no timing.
    memset(&timing, 0x5A, sizeof timing);
    device->SetSignalName(c.signal);
    device->SetFramerate(c.rate);
    EXPECT_EQ(ZU_OK, device->GetSignalTiming(&timing, 0));
    const TCustomTiming zero = {};
    EXPECT_EQ(0, memcmp(&zero, &timing, sizeof timing)) << std::hex << c.signal << " " << c.rate;
  }
  device->SetSignalName(0x20003);
  device->SetFramerate(0x30007);
  TCustomTiming expected = {};
  TIWindow* wce = Get<TIWindow>("hyx.window.wce");
  ASSERT_NE(0, wce->GetStandardTiming(0x20003, 0x30007, &expected));
  EXPECT_EQ(ZU_OK, device->GetSignalTiming(&timing, 0));
  EXPECT_EQ(0, memcmp(&expected, &timing, sizeof timing));
  // Fixed numbers in addition to the comparison, since the device and the expected value come from
  // the same table and would agree even if it were wrong.
  EXPECT_EQ(576, timing.wVActive);
  EXPECT_EQ(625, timing.wVTotal);
}

}  // namespace
}  // namespace parvotest

namespace parvotest {
namespace {

// The component plug-in creates the device for the analog channels, with its WSS decoder.
TEST_F(ParvoDevice, TheDeviceManagerFindsTheDecoderForTheAnalogChannels) {
  TIDeviceManager* manager = Get<TIDeviceManager>("hyx.device");
  ASSERT_NE(nullptr, manager);
  for (uint32_t channel : {0x10004u, 0x10005u, 0xB0003u}) {
    TIDevice* found = Locked([&] { return manager->FindDeviceByChannel(channel); });
    ASSERT_NE(nullptr, found) << std::hex << channel;
    EXPECT_STREQ("DeviceParvo", found->GetDeviceName());
    EXPECT_EQ(1u, found->GetDeviceID());
    TIDeviceParvo* parvo = nullptr;
    ASSERT_EQ(ZU_OK, found->QueryInterface(IID_TIDeviceParvo, reinterpret_cast<void**>(&parvo)));
    // No UseWSS call was made here, so a non-null decoder shows that the plug-in supplied one
    // itself.
    EXPECT_NE(nullptr, parvo->GetWSS());
    EXPECT_EQ(0x20002u, parvo->GetDefaultSignal());
    // Balances the reference that QueryInterface added.
    parvo->Release();
  }
}

}  // namespace
}  // namespace parvotest
