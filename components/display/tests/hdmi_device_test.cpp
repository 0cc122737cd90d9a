// The HDMI input device on the chain: its values, the receiver registers it reads, enabling,
// signal changes and windows.
#include <gtest/gtest.h>

#include <algorithm>

#include "hdmi_fixture.h"
#include "hyxrt/hyx_os.h"
#include "state_machines.h"

namespace displaytest {
namespace {

// The handlers get no context argument, so what they receive is kept in file-level variables that
// SetUp resets. The state starts at -1, which tells a delivered 0 from no call at all.
int g_dviCalls = 0;
int g_dviState = -1;
void OnHdmiOrDvi(int state) {
  g_dviCalls++;
  g_dviState = state;
}

int g_hotPlugs = 0;
void OnHotPlug(uint8_t) { g_hotPlugs++; }

// Adds to the Hdmi fixture a journal of posted messages, read with Take(), and an optional journal
// of module writes, which stays empty until a test calls WatchWrites().
class HdmiDevice : public Hdmi {
 protected:
  void SetUp() override {
    Hdmi::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so without this check the code
    // below would run on a chain that is half built.
    if (HasFatalFailure()) return;
    g_dviCalls = 0;
    g_dviState = -1;
    g_hotPlugs = 0;
    // The lines the tests compare begin with one of these numbers, as in "5 0 DeviceHDMI". Take()
    // then drops what the activation itself posted, so each test starts with an empty journal.
    Activate("sourcechangehandler", {5, 6, 7, 9, 10, 16, 18});
    Take();
  }
  // Runs the call under Locked, like the other calls here that change the device. The default
  // channel is the HDMI item of the fixture's database.
  ZuResult Enable(EOutputType output, uint32_t channel = 0x10014) {
    return Locked([&] { return Device()->Enable(output, channel); });
  }
  // The module writes the settings database made since the last call.
  std::vector<std::string> ModuleWrites() {
    std::vector<std::string> out;
    // The swap also empties the member, so a second call returns just the writes made in between.
    out.swap(writes);
    return out;
  }
  // Call this after the steps whose writes should not count. The reference from QueryInterface is
  // needed for Advise alone and is given back at once, while the cookie is kept for TearDown.
  void WatchWrites() {
    TIHXDHandler* hxd = Get<TIHXDHandler>("hyx.hxdhandler");
    TIEvent* events = nullptr;
    ASSERT_EQ(ZU_OK, hxd->QueryInterface(IID_TIEvent, reinterpret_cast<void**>(&events)));
    journalSink = systest::WriteJournal::Make(&writes, "w");
    ASSERT_EQ(ZU_OK, events->Advise(static_cast<TIHXDManagerEvent*>(journalSink), &cookie));
    events->Release();
  }
  void TearDown() override {
    // The sink is null in tests that never watched. Otherwise it must be unadvised before its
    // reference is released, and both must happen before the base TearDown takes the chain down.
    if (journalSink) {
      TIHXDHandler* hxd = Get<TIHXDHandler>("hyx.hxdhandler");
      TIEvent* events = nullptr;
      if (ZU_SUCCEEDED(hxd->QueryInterface(IID_TIEvent, reinterpret_cast<void**>(&events)))) {
        events->Unadvise(cookie);
        events->Release();
      }
      static_cast<TIHXDManagerEvent*>(journalSink)->Release();
    }
    Hdmi::TearDown();
  }
  // The timers of the device's two objects.
  size_t DeviceTimers() {
    return timers->Of(Device()->StateMachine()).size() + timers->Of(Device()->ModeDetection()).size();
  }

  std::vector<std::string> writes;
  systest::WriteJournal* journalSink = nullptr;
  uint16_t cookie = 0;
};

// In the fixture's database 0x20001 is NoSignal, 0x3000B is Rate60 and 0x20009 is 480i, so a new
// device has no signal but already holds a 60 Hz rate.
TEST_F(HdmiDevice, ValuesAfterConstruction) {
  THDMI* d = Device();
  EXPECT_STREQ("DeviceHDMI", d->GetDeviceName());
  EXPECT_EQ(2u, d->GetDeviceID());
  EXPECT_EQ(0x20001u, d->GetSignal());
  EXPECT_EQ(0x3000Bu, d->GetFramerate());
  EXPECT_EQ(0x90001u, d->GetStyle(OUTPUT_MP));
  EXPECT_EQ(0x9001Bu, d->GetStyle(OUTPUT_PIP));
  EXPECT_EQ(0x90001u, d->GetStyle(OUTPUT_CVBSOUT));
  EXPECT_EQ(3, d->GetAspectCode());
  EXPECT_EQ(8, d->GetAFDStyle());
  EXPECT_EQ(HDMI_VERSION_13, d->GetHDMIVersion());
  EXPECT_EQ(0x20009u, d->GetDefaultSignal());
  EXPECT_EQ(0x3000Bu, d->GetDefaultFrameRate());
  uint32_t a = 1, b = 1;
  for (auto get : {&THDMI::GetDispHStartEnd, &THDMI::GetDispVStartEnd, &THDMI::GetDispHVZoom, &THDMI::GetCapHStartEnd,
                   &THDMI::GetCapVStartEnd, &THDMI::GetCapHVZoom, &THDMI::GetWinKeyHStartEnd, &THDMI::GetWinKeyVStartEnd}) {
    // Both values are set to 1 before each getter, so one that returns success without writing its
    // outputs would be caught.
    a = b = 1;
    EXPECT_EQ(ZU_OK, (d->*get)(&a, &b));
    EXPECT_EQ(0u, a);
    EXPECT_EQ(0u, b);
  }
  EXPECT_EQ(nullptr, d->StateMachine());
  EXPECT_NE(nullptr, d->ModeDetection());  // made by the activation
  // The pointer starts out non-null to prove that the failing call clears it.
  void* sub = &a;
  EXPECT_EQ(ZU_E_FAIL, d->GetSubModule("x", IID_TIDevice, &sub));
  EXPECT_EQ(nullptr, sub);
}

TEST_F(HdmiDevice, TheSourceManagerShowsTheHdmiChannelThroughLibDisplaysClass) {
  // After this the object is reached through interfaces alone. Device() would cast it to the THDMI
  // class of this program, which is no longer the registered one.
  UseLibraryClass();
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  TIDevice* shown = sm->GetOuputDevice(OUTPUT_MP);
  ASSERT_NE(nullptr, shown);
  EXPECT_STREQ("DeviceHDMI", shown->GetDeviceName());
  EXPECT_EQ(0x20001u, shown->GetSignal());
  TIDeviceHDMI* hdmi = nullptr;
  ASSERT_EQ(ZU_OK, shown->QueryInterface(IID_TIDeviceHDMI, reinterpret_cast<void**>(&hdmi)));
  EXPECT_EQ(HDMI_VERSION_13, hdmi->GetHDMIVersion());
  hdmi->Release();
  const std::vector<std::string> journal = Take();
  // Counts a single entry instead of comparing the whole journal, so other messages posted during
  // the switch do not matter.
  EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "5 0 DeviceHDMI"));
  // The composite output's HDMI item reaches the same device.
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_CVBSOUT, 0xB0010));
  // The same pointer for both outputs shows that one device object serves them, which is why its
  // state is kept per output.
  EXPECT_EQ(shown, sm->GetOuputDevice(OUTPUT_CVBSOUT));
  EXPECT_EQ(0xB0010u, shown->GetCVBSOutInputChannel());
  // 0x10000 is the NoChannel item. Once both outputs have moved away, the device must report no
  // signal again.
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10000));
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_CVBSOUT, 0xB0014));
  EXPECT_EQ(0x20001u, shown->GetSignal());
}

TEST_F(HdmiDevice, CheckHDMIOrDVIIsUnknownUntilTheFirstEnableThenCallsTheHandlerOnChanges) {
  THDMI* d = Device();
  d->SetHDMIToFromDVIHandler(OnHdmiOrDvi);
  // Before an Enable the answer is 0xFF and the handler stays silent, even though it is already
  // installed.
  EXPECT_EQ(0xFF, d->CheckHDMIOrDVI());
  EXPECT_EQ(0, g_dviCalls);
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  vp->Set(0x2B, 0x15, 0x00);  // DVI
  EXPECT_EQ(0, d->CheckHDMIOrDVI());
  EXPECT_EQ(1, g_dviCalls);
  EXPECT_EQ(0, g_dviState);
  // Reading the same state again must not call the handler, so the count stays at 1 until the
  // register changes.
  EXPECT_EQ(0, d->CheckHDMIOrDVI());
  EXPECT_EQ(1, g_dviCalls);
  vp->Set(0x2B, 0x15, 0x01);  // HDMI
  EXPECT_EQ(1, d->CheckHDMIOrDVI());
  EXPECT_EQ(2, g_dviCalls);
  EXPECT_EQ(1, g_dviState);
}

TEST_F(HdmiDevice, ReceiverRegisters) {
  THDMI* d = Device();
  // Polarity: not enabled reads nothing; enabled, the two bits swap.
  vp->Set(0x2B, 0x70, 0x01);
  EXPECT_EQ(0, d->GetSignalSyncPolarity(OUTPUT_MP));
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  // The low two bits trade places: 0x01 gives 2 and 0x02 gives 1, while 0x03 looks the same either
  // way. 0xFC sets the six upper bits and still gives 0, so they are ignored.
  const struct {
    uint8_t reg, polarity;
  } polarities[] = {{0x00, 0}, {0x01, 2}, {0x02, 1}, {0x03, 3}, {0xFC, 0}};
  for (const auto& p : polarities) {
    vp->Set(0x2B, 0x70, p.reg);
    EXPECT_EQ(p.polarity, d->GetSignalSyncPolarity(OUTPUT_MP)) << int(p.reg);
  }
  // AV mute of the 1.3 receiver: the bit itself, 4.
  vp->Set(0x2B, 0x15, 0x05);
  EXPECT_EQ(4, d->GetAVMuteStatus());
  vp->Set(0x2B, 0x15, 0x01);
  EXPECT_EQ(0, d->GetAVMuteStatus());
  vp->Set(0x2B, 0x15, 0x04);
  // The mute bit is still set here, so the 0 that follows comes from the version alone. The
  // version is put back afterwards because the later checks use the same device.
  d->SetHDMIVersion(HDMI_VERSION_11);
  EXPECT_EQ(0, d->GetAVMuteStatus());
  d->SetHDMIVersion(HDMI_VERSION_13);

  // Phase: bits 1 to 6 of page 0x20's register 0xC0, the others kept.
  vp->Set(0x20, 0xC0, 0x81);
  EXPECT_EQ(ZU_OK, d->SetPhase(0xFF));
  EXPECT_EQ(0xFF, vp->Get(0x20, 0xC0));
  EXPECT_EQ(63, d->GetPhase());
  EXPECT_EQ(ZU_OK, d->SetPhase(0x05));
  EXPECT_EQ(0x8B, vp->Get(0x20, 0xC0));
  EXPECT_EQ(5, d->GetPhase());
  // PLL: the writes, then success.
  vp->Set(0x20, 0xBC, 0x01);
  EXPECT_EQ(ZU_OK, Locked([&] { return d->SetPLL(0x1234); }));
  EXPECT_EQ(uint8_t(((0x1234 & 0x7F) << 1) | 1), vp->Get(0x20, 0xBC));
  EXPECT_EQ(uint8_t(0x1234 >> 7), vp->Get(0x20, 0xBB));
  EXPECT_EQ(0, vp->Get(0x20, 0xB5) & 0x20);
  // Polarity of page 5.
  vp->Set(5, 0x76, 0xFE);
  EXPECT_EQ(2, d->GetPolarity());
}

// A refused call has no side effect: the style getter gives 0 and no message is posted.
TEST_F(HdmiDevice, OutputsOutsideTheThreeAreRefused) {
  THDMI* d = Device();
  EXPECT_EQ(ZU_E_FAIL, Enable(EOutputType(3)));
  EXPECT_EQ(ZU_E_FAIL, d->Disable(EOutputType(7)));
  EXPECT_EQ(ZU_E_FAIL, d->SetStyle(EOutputType(3), 0x90002));
  EXPECT_EQ(0u, d->GetStyle(EOutputType(3)));
  EXPECT_TRUE(Take().empty());
}

TEST_F(HdmiDevice, TheFirstEnablePostsTheBeforeChangeMessageAndStartsBothTimers) {
  WatchWrites();
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  // The first Enable posts message 5 alone. The closing message 7 appears only in the tests that
  // go on to call SetSignal.
  EXPECT_EQ(std::vector<std::string>{"5 0 DeviceHDMI"}, Take());
  EXPECT_EQ(0x20001u, Device()->GetSignal());
  EXPECT_EQ(0x10014u, Device()->GetChannel());
  // The defaults are written (the held CRTC module is not).
  EXPECT_EQ(std::vector<std::string>({"w before 1024", "w after 1024 1"}), ModuleWrites());
  TIHDMIStateMachine* machine = Device()->StateMachine();
  ASSERT_NE(nullptr, machine);
  ASSERT_EQ(1u, timers->Of(machine).size());
  // The state machine runs every 30 ms and the mode detection every 10 ms. Other tests find the
  // machine's timer by this period.
  EXPECT_EQ(30u, timers->Of(machine)[0].period);
  ASSERT_EQ(1u, timers->Of(Device()->ModeDetection()).size());
  EXPECT_EQ(10u, timers->Of(Device()->ModeDetection())[0].period);
  EXPECT_EQ(Monitor_CKDT, THDMIStateMachine13::GetSysState());
}

TEST_F(HdmiDevice, EnableInImageModeOnlyMarksTheOutput) {
  WatchWrites();
  // Image mode has to be set before Enable, which then skips the message, the module writes, the
  // window request, the state machine and the timers.
  Device()->SetImageModeStatus(OUTPUT_MP, 1);
  Windows()->ClearRequests();
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(ModuleWrites().empty());
  EXPECT_EQ(0u, Windows()->GetRequestCount());
  EXPECT_EQ(nullptr, Device()->StateMachine());
  EXPECT_TRUE(timers->running.empty() || timers->Of(Device()->ModeDetection()).empty());
  EXPECT_EQ(0, Device()->IsAutoStyle(OUTPUT_MP));  // enabled: the flag, still clear
  Device()->EnableAutoStyle(1);
  EXPECT_EQ(1, Device()->IsAutoStyle(OUTPUT_MP));
  EXPECT_EQ(0, Device()->IsAutoStyle(OUTPUT_PIP));
  // A later Enable of another output finds an output enabled: no machine, no timers.
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_PIP));
  EXPECT_EQ(nullptr, Device()->StateMachine());
  EXPECT_TRUE(Take().empty());
}

TEST_F(HdmiDevice, ASecondOutputWritesModulesAndWindowsWithoutMessagesOrTimers) {
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_PIP));
  // Drops the messages of the first Enable. The write journal and the cleared requests also start
  // after it, so everything counted below belongs to the second output.
  Take();
  WatchWrites();
  const size_t running = timers->running.size();
  Windows()->ClearRequests();
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(running, timers->running.size());
  EXPECT_FALSE(ModuleWrites().empty());
  EXPECT_EQ(1u, Windows()->GetRequestCount());  // the main picture; the sub picture has no measured timing
}

// Disable stops both timers and resets the signal and channel, but it keeps the state machine
// object. The next Enable restarts the timers on that same object.
TEST_F(HdmiDevice, ReEnablingKeepsTheStateMachine) {
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  TIHDMIStateMachine* machine = Device()->StateMachine();
  ASSERT_EQ(ZU_OK, Locked([&] { return Device()->Disable(OUTPUT_MP); }));
  EXPECT_EQ(0u, DeviceTimers());
  EXPECT_EQ(0x20001u, Device()->GetSignal());
  EXPECT_EQ(0u, Device()->GetChannel());
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  EXPECT_EQ(machine, Device()->StateMachine());
  EXPECT_EQ(2u, DeviceTimers());
}

TEST_F(HdmiDevice, TheNoSignalCodeBracketsTheChangeWithoutModulesOrWindowsAndClearsTheInputPath) {
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  Take();
  WatchWrites();
  Windows()->ClearRequests();
  // The three bits are set by hand first, since a cleared bit proves nothing if it was clear
  // before.
  vp->Set(1, 0xED, 0x10);
  vp->Set(0x0E, 0x09, 0x40);
  vp->Set(0x0F, 0x09, 0x40);
  ASSERT_EQ(ZU_OK, Locked([&] { return Device()->SetSignal(0x20001); }));
  // Message 6 is absent from this sequence. It is posted between 18 and 10 only when the new
  // signal is usable, as the next test shows.
  EXPECT_EQ(std::vector<std::string>({"5 0 DeviceHDMI", "18 0 2 0", "10 0 -", "7 0 DeviceHDMI"}), Take());
  EXPECT_TRUE(ModuleWrites().empty());
  EXPECT_EQ(0u, Windows()->GetRequestCount());
  EXPECT_EQ(0, vp->Get(1, 0xED) & 0x10);
  EXPECT_EQ(0, vp->Get(0x0E, 0x09) & 0x40);
  EXPECT_EQ(0, vp->Get(0x0F, 0x09) & 0x40);
}

TEST_F(HdmiDevice, AUsableSignalIsAnnouncedWrittenWindowedAndOpensTheInputPath) {
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  Take();
  WatchWrites();
  Windows()->ClearRequests();
  ASSERT_EQ(ZU_OK, Locked([&] { return Device()->SetSignal(0x20015); }));
  EXPECT_EQ(std::vector<std::string>({"5 0 DeviceHDMI", "18 0 2 0", "6 0 DeviceHDMI", "10 0 -", "7 0 DeviceHDMI"}),
            Take());
  EXPECT_FALSE(ModuleWrites().empty());
  ASSERT_EQ(1u, Windows()->GetRequestCount());
  TWindowRequestRecord request;
  ASSERT_EQ(ZU_OK, Windows()->GetRequest(0, &request));
  EXPECT_EQ(1u, request.which);
  EXPECT_EQ(0x20015u, request.request.dwSignal);
  EXPECT_EQ(0, request.request.bCustomTimingInterlace);  // 1080p is not in the interlaced group
  EXPECT_EQ(0x10, vp->Get(1, 0xED) & 0x10);
  EXPECT_EQ(0x80, vp->Get(0x0E, 0x0A));
  // The interlaced group marks the request.
  Windows()->ClearRequests();
  // 0x20014 is 1080i, which the fixture's database lists in the group Signal.Interlaced. That
  // membership sets the flag in the request.
  ASSERT_EQ(ZU_OK, Locked([&] { return Device()->SetSignal(0x20014); }));
  ASSERT_EQ(ZU_OK, Windows()->GetRequest(0, &request));
  EXPECT_EQ(1, request.request.bCustomTimingInterlace);
  EXPECT_EQ(0, Device()->IsProgressiveSignal());
}

// The limit lies between 0x50 and 0x51: a count of up to 80 sets the bit and 81 clears it. A count
// of 0 falls on the low side and sets it too.
TEST_F(HdmiDevice, TheClockCountDecidesBitTwoOfRegisterA0) {
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  const struct {
    uint8_t count;
    uint8_t bit;
  } cases[] = {{0x50, 0x02}, {0x51, 0x00}, {0x00, 0x02}, {0xFF, 0x00}};
  for (const auto& c : cases) {
    vp->Set(0x2B, 0x8B, c.count);
    // Presets the register to the opposite of the expected bit, so the result can only come from
    // the SetSignal call.
    vp->Set(0x2B, 0xA0, c.bit ? 0x00 : 0xFF);
    ASSERT_EQ(ZU_OK, Locked([&] { return Device()->SetSignal(0x20015); }));
    EXPECT_EQ(c.bit, vp->Get(0x2B, 0xA0) & 0x02) << int(c.count);
  }
}

TEST_F(HdmiDevice, CaptureRatiosOfTheHdmiChannel) {
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  // The measured rate is that of the code's family: a clock count of 10 with 2200 x 1125 is 62 Hz.
  Receive(2200, 1125, 44, 10);
  vp->Set(0x2B, 0x14, 0x03);
  // The ratios depend on the signal and, for some signals, on the rate as well: 0x2000B gives 960
  // and 966 at Rate60 but 970 and 970 at Rate50, while 0x20013 gives the same pair at both.
  const struct {
    uint32_t signal, frameRate;
    uint16_t first, second;
  } cases[] = {
      {0x20013, 0x30007, 970, 962}, {0x20013, 0x3000B, 970, 962}, {0x20009, 0x3000B, 962, 966},
      {0x2000B, 0x3000B, 960, 966}, {0x2000B, 0x30007, 970, 970}, {0x2000D, 0x30007, 962, 962},
      {0x2000F, 0x30007, 962, 962}, {0x20015, 0x3000B, 970, 970},  {0x20040, 0x3000B, 1000, 1000},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ZU_OK, Locked([&] { return Device()->SetFramerate(c.frameRate); }));
    ASSERT_EQ(c.frameRate, Device()->GetFramerate());
    // Cleared after SetFramerate, so that request 0 is the one made by SetSignal.
    Windows()->ClearRequests();
    ASSERT_EQ(ZU_OK, Locked([&] { return Device()->SetSignal(c.signal); }));
    TWindowRequestRecord request;
    ASSERT_EQ(ZU_OK, Windows()->GetRequest(0, &request));
    EXPECT_EQ(c.first, request.captureSize.wHRatio) << std::hex << c.signal << " " << c.frameRate;
    EXPECT_EQ(c.second, request.captureSize.wVRatio) << std::hex << c.signal << " " << c.frameRate;
  }
}

TEST_F(HdmiDevice, SetWindowRefusesNoChannelAndNoSignal) {
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  Windows()->ClearRequests();
  Device()->SetChannel(0x10000);
  EXPECT_EQ(ZU_E_FAIL, Device()->SetWindow());
  Device()->SetChannel(0);
  EXPECT_EQ(ZU_E_FAIL, Device()->SetWindow());
  // The channel is made valid again first, so the missing signal is the only reason left for the
  // refusal.
  Device()->SetChannel(0x10014);
  Device()->SetSignalName(0);
  EXPECT_EQ(ZU_E_FAIL, Device()->SetWindow());
  EXPECT_EQ(0u, Windows()->GetRequestCount());
}

TEST_F(HdmiDevice, CustomWindowAndSignalTiming) {
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  Windows()->ClearRequests();
  EXPECT_EQ(1u, Device()->SetCustomWindowParameter(0, nullptr));
  EXPECT_EQ(0u, Windows()->GetRequestCount());
  Device()->SetSignalName(0x20015);
  TCustomWindow window = {};
  window.window[0] = {10, 20, 30, 40};
  EXPECT_EQ(ZU_OK, Device()->SetCustomWindowParameter(0, &window));
  TWindowRequestRecord request;
  ASSERT_EQ(ZU_OK, Windows()->GetRequest(0, &request));
  ASSERT_EQ(1, request.hasCustomWindow);
  EXPECT_EQ(20, request.customWindow.window[0].wHEnd);

  TCustomTiming timing = {};
  EXPECT_EQ(ZU_E_FAIL, Device()->GetSignalTiming(nullptr, 0));
  // 0x20000 is the Unknown item, which gets fixed numbers: a total of 3071 x 1023 and an active
  // area of 2815 x 767.
  Device()->SetSignalName(0x20000);
  ASSERT_EQ(ZU_OK, Device()->GetSignalTiming(&timing, 0));
  EXPECT_EQ(0xBFF, timing.wHTotal);
  EXPECT_EQ(0x3FF, timing.wVTotal);
  EXPECT_EQ(0xAFF, timing.wHActive);
  EXPECT_EQ(0x2FF, timing.wVActive);
  EXPECT_EQ(100, timing.ucHResPercentage);
  Device()->SetSignalName(0x20001);
  ASSERT_EQ(ZU_OK, Device()->GetSignalTiming(&timing, 0));
  // The structure still held 0xBFF from the call before, so the 0 shows that it is overwritten
  // when there is no signal.
  EXPECT_EQ(0, timing.wHTotal);
  // A signal with a standard timing and nothing measured: the table's.
  Device()->SetSignalName(0x20015);
  ASSERT_EQ(ZU_OK, Device()->GetSignalTiming(&timing, 1));
  EXPECT_EQ(2200, timing.wHTotal);
  EXPECT_EQ(1920, timing.wHActive);
}

TEST_F(HdmiDevice, TheFreeRunLockGoesToTheActiveOutputs) {
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
  // The sub picture is enabled but in image mode, so it does not count as active and just one
  // message is expected.
  Device()->SetImageModeStatus(OUTPUT_PIP, 1);
  ASSERT_EQ(ZU_OK, Enable(OUTPUT_PIP));
  Take();
  Locked([&] {
    Device()->SetFreeRunLock(1);
    return 0;
  });
  EXPECT_EQ(std::vector<std::string>{"9 0 DeviceHDMI 1 1"}, Take());
}

TEST_F(HdmiDevice, HandlersInstalledBeforeAndAfterTheFirstEnableReachTheMachine) {
  // In the first round the handler is set before a machine exists, so the device must keep it and
  // pass it on when Enable makes one. In the second round the machine is already there and gets
  // the handler directly.
  for (bool early : {true, false}) {
    SCOPED_TRACE(early ? "before" : "after");
    g_hotPlugs = 0;
    if (early) Device()->kdSetHDMIHotPlugHandler(OnHotPlug);
    ASSERT_EQ(ZU_OK, Enable(OUTPUT_MP));
    if (!early) Device()->kdSetHDMIHotPlugHandler(OnHotPlug);
    // A clock without sync: the 31st pass calls the hot-plug handler.
    vp->Set(0x2B, 0x14, 0x02);
    const uint32_t id = timers->IdOf(Device()->StateMachine(), 30);
    // The limit of 32 leaves one pass to spare after the 31st, so a handler that is never called
    // fails the check below instead of looping forever.
    for (int pass = 0; pass < 32 && g_hotPlugs == 0; pass++) {
      // The clock moves by one timer period before each tick, so 31 passes cover 930 ms of
      // simulated time.
      clock->AdvanceMs(30);
      timers->Tick(id);
    }
    EXPECT_EQ(1, g_hotPlugs);
    ASSERT_EQ(ZU_OK, Locked([&] { return Device()->Disable(OUTPUT_MP); }));
    // Removes the handler so that the second round cannot succeed through the one left from the
    // first.
    Device()->kdSetHDMIHotPlugHandler(nullptr);
    clock->AdvanceMs(5000);
  }
}

}  // namespace
}  // namespace displaytest
