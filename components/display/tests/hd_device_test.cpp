// The component input device on the libSystem and Window stand-ins: activation from the detector's
// module id, the Enable and Disable paths with their module writes, messages, detection timer and
// WSS decoder, signal changes (module writes per output, double sampling, no usable signal), the
// capture sizes and windows, the timing query and the front end's polarity, clock and phase on the
// simulated video processor.
#include <string.h>

#include <thread>

#include "hd_scaler.h"
#include "scaler_fixture.h"
#include "tvtest/tvtest.h"

namespace hddevtest {
namespace {

using scalertest::Items;
using VP = sim::VideoProcessorModel;
const uint32_t kInput1 = 0x10001, kInput2 = 0x10002;
// Codes for frame rates, not hertz: they are compared and passed on as they stand, here for 60 Hz
// and 50 Hz.
const uint32_t kRate60 = 0x3000B, kRate50 = 0x30007;
const uint32_t kRecordModule = 0x310;

// The database handler: the detector's construction record under its module (no mode rows), a
// capture format 0x000C00nn for every mode 0x200nn, and 480i, 576i and 1080i (with their
// double-sampled codes) in the interlaced group.
class HdHXD : public mpegtest::RecordingHXD {
 public:
  // Only the detector's module in state 0 is answered here; other requests go on to the recording
  // base class. The record is static, so the returned pointer stays valid after the call, and
  // `length` may be null.
  const void* GetModuleData(uint32_t module, uint32_t state, uint32_t* length) override {
    static const uint8_t kRecord[10] = {0, 0, 3, 0x20, 0, 0, 3, 0x21, 0, 1};
    if (module != kRecordModule || state != 0) return RecordingHXD::GetModuleData(module, state, length);
    if (length) *length = sizeof kRecord;
    return kRecord;
  }
  // The codes 0x20000 (no mode matched) and 0x20001 (no signal) are refused and leave `*format`
  // untouched. Otherwise the low byte is carried over: 0x20014 gives 0x000C0014, which is the last
  // item the module writes below are checked for.
  uint8_t GetCaptureFormat(uint32_t, uint32_t signal, uint32_t* format) override {
    if (signal <= 0x20001 || signal > 0x200FF) return 0;
    *format = 0x000C0000 + (signal & 0xFF);
    return 1;
  }
  // The group argument is ignored, so the answer depends on the signal code alone.
  uint8_t CheckAttrGroupContains(uint16_t, uint32_t, uint32_t signal) override {
    switch (signal) {
      case 0x20009: case 0x2000A: case 0x2000D: case 0x2000E: case 0x20014: return 1;
      default: return 0;
    }
  }
};

// A WSS decoder that journals its starts and stops.
class FakeWSS : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeWSS>, public TIWSS {
 public:
  ZUNO_BEGIN_MAP(FakeWSS)
  ZUNO_INTERFACE_ENTRY(TIWSS)
  ZUNO_END_MAP()
  static FakeWSS* Make() {
    // The object is asked for as TIWSS, so the pointer that comes back is that base part of it.
    // The static_cast adjusts it to the whole object, which a reinterpret_cast would not do. The
    // caller owns the reference and TearDown gives it back.
    TIWSS* p = nullptr;
    ZunoCreator<ZunoObjNoLock<FakeWSS>>::CreateInstance(nullptr, IID_TIWSS, reinterpret_cast<void**>(&p));
    return static_cast<FakeWSS*>(p);
  }
  // A null device is journaled under another text, so a test that expects "start" also proves that
  // the device handed itself over.
  ZuResult Start(TITimerService*, TIDevice* device) override {
    journal.push_back(device ? "start" : "start without device");
    return ZU_OK;
  }
  ZuResult Stop(TITimerService*) override {
    journal.push_back("stop");
    return ZU_OK;
  }
  ZuResult GetStyle(uint32_t*) override { return ZU_E_FAIL; }
  uint8_t GetWSSRawData(uint8_t*, uint8_t) override { return 0; }
  std::vector<std::string> journal;
};

// Fixture for the component device: MakeDevice builds it around the journaling decoder, and the
// Take calls then tell what a step caused. `device` and `wss` are plain pointers that each stand
// for one reference, so a test that releases the device itself has to null the pointer.
class HdDevice : public scalertest::ScalerDevice<HdHXD> {
 protected:
  void SetUp() override {
    ScalerDevice::SetUp();
    wss = FakeWSS::Make();
  }
  void TearDown() override {
    // The device goes before the decoder because destroying a device that still shows the main
    // picture calls Stop on it. The cast names the interface through which MakeDevice obtained its
    // reference.
    if (device) Locked([&] { return static_cast<TIDeviceHDScaler*>(device)->Release(); });
    device = nullptr;
    if (wss) static_cast<TIWSS*>(wss)->Release();
    wss = nullptr;
    ScalerDevice::TearDown();
  }

  // The device with the fake WSS decoder, activated (unless `activate` is false) with double
  // sampling as given.
  THDScaler* MakeDevice(bool activate = true, uint32_t doubleSampling = 0) {
    TIDeviceHDScaler* p = nullptr;
    EXPECT_EQ(ZU_OK, (ZunoCreator<ZunoObj<THDScaler>>::CreateInstance(nullptr, IID_TIDeviceHDScaler,
                                                                       reinterpret_cast<void**>(&p))));
    device = static_cast<THDScaler*>(p);
    // Handed over before activation, so that the decoder is in place by the time the first Enable
    // wants to start it.
    device->UseWSS(wss);
    if (activate) {
      // The module id has to be in the service before Activate, which fails without it.
      service->SetDwordValue("YPbPrModeDetectionModuleID", kRecordModule);
      service->SetDwordValue("dwUseDoubleSampling", doubleSampling);
      EXPECT_EQ(ZU_OK, Locked([&] { return device->Activate(service); }));
    }
    return device;
  }
  std::vector<std::string> TakeWSS() {
    std::vector<std::string> out;
    // Swapping empties the journal, so each call returns only what was added since the one before.
    out.swap(wss->journal);
    return out;
  }
  // Drops what the set-up steps left behind, so that the next checks see one action alone. The
  // video processor's register log is separate; tests that look at register writes clear it with
  // vp->ClearLog().
  void Forget() {
    TakeMessages();
    TakeWrites();
    TakeRequests();
    TakeWSS();
  }

  FakeWSS* wss = nullptr;
  THDScaler* device = nullptr;
};

TEST_F(HdDevice, ActivateNeedsTheDetectorModuleIdAndEnableNeedsActivate) {
  MakeDevice(false);
  EXPECT_STREQ("DeviceHDScaler", device->GetDeviceName());
  EXPECT_EQ(3u, device->GetDeviceID());
  EXPECT_EQ(0x20001u, device->GetSignal());
  EXPECT_EQ(kRate60, device->GetFramerate());
  EXPECT_EQ(0x20009u, device->GetDefaultSignal());
  EXPECT_EQ(0x9001Bu, device->GetStyle(OUTPUT_PIP));
  EXPECT_EQ(0u, device->GetVTotal());
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  // A failed Activate leaves the object usable: the same device succeeds below once the module id
  // is in the service.
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Activate(service); }));
  EXPECT_EQ(nullptr, device->ModeDetection());
  service->SetDwordValue("YPbPrModeDetectionModuleID", kRecordModule);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Activate(service); }));
  ASSERT_NE(nullptr, device->ModeDetection());
  // The outputs in use are numbered 0 to 2, so 3 is the first value out of range. Enable and
  // Disable refuse it, and GetStyle answers 0.
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Enable(EOutputType(3), kInput1); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Disable(EOutputType(3)); }));
  EXPECT_EQ(0u, device->GetStyle(EOutputType(3)));
  // Starts out non-null, so the check below proves that the failing call cleared the pointer and
  // did not just leave it alone.
  void* sub = &sub;
  EXPECT_EQ(ZU_E_FAIL, device->GetSubModule("x", IID_TIModule, &sub));
  EXPECT_EQ(nullptr, sub);
  // Covers the whole test: neither the refused calls nor the successful Activate wrote to the
  // module or sent a message.
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(HdDevice, FirstEnableStartsDetectionAndTheWSSDecoderAndASecondOutputOnlyWrites) {
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  EXPECT_EQ((std::vector<std::string>{"5 0"}), TakeMessages());
  // The first Enable writes the default mode 0x20009 although the device's own signal is still
  // 0x20001. The second output below gets that stored 0x20001 instead.
  EXPECT_EQ((std::vector<Items>{{0x50000, kInput1, 0x20009, kRate60}}), TakeWrites());
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  // `which` runs opposite to the output number: 1 is the main picture (output 0) and 0 is the sub
  // picture (output 1).
  EXPECT_EQ(1u, requests[0].which);
  EXPECT_EQ(0x20009u, requests[0].request.dwSignal);  // no signal yet: the default mode's window
  EXPECT_EQ(kRate60, requests[0].request.dwFrameRate);
  EXPECT_EQ(0x90001u, requests[0].request.dwStyle);
  EXPECT_EQ(1u, pump->GetTimerCount());
  EXPECT_NE(0u, device->TimerID());
  EXPECT_EQ((std::vector<std::string>{"start"}), TakeWSS());

  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_PIP, kInput1); }));
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ((std::vector<Items>{{0x50001, kInput1, 0x20001, kRate60}}), TakeWrites());
  EXPECT_EQ(2u, TakeRequests().size());  // both pictures' windows
  // The outputs share one detection timer: the first Enable creates it and only the last Disable
  // removes it.
  EXPECT_EQ(1u, pump->GetTimerCount());
  EXPECT_TRUE(TakeWSS().empty());

  // The main picture goes: the WSS decoder stops, detection goes on for the sub picture.
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Disable(OUTPUT_MP); }));
  EXPECT_EQ((std::vector<std::string>{"stop"}), TakeWSS());
  EXPECT_EQ(1u, pump->GetTimerCount());
  // The channel survives as long as one output is enabled. The last Disable below resets it to 0
  // and the signal to 0x20001.
  EXPECT_EQ(kInput1, device->GetChannel());
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Disable(OUTPUT_PIP); }));
  EXPECT_TRUE(TakeWSS().empty());
  EXPECT_EQ(0u, pump->GetTimerCount());
  EXPECT_EQ(0u, device->TimerID());
  EXPECT_EQ(0u, device->GetChannel());
  EXPECT_EQ(0x20001u, device->GetSignal());
}

// The decoder is started only when the main picture is the first output enabled, while disabling
// the main picture stops it regardless. Stop can therefore reach a decoder that was not started,
// and a decoder has to accept that.
TEST_F(HdDevice, TheSubPictureFirstNeverStartsTheWSSDecoderButDisablingTheMainStopsIt) {
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_PIP, kInput2); }));
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput2); }));
  EXPECT_TRUE(TakeWSS().empty());
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Disable(OUTPUT_MP); }));
  EXPECT_EQ((std::vector<std::string>{"stop"}), TakeWSS());
}

TEST_F(HdDevice, TheCompositeOutputWritesItsInputAndOutputItems) {
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_CVBSOUT, 0xB0001); }));
  EXPECT_EQ(0xB0001u, device->GetCVBSOutInputChannel());
  // The composite output's input is kept apart from the pictures' channel, which stays 0 here.
  EXPECT_EQ(0u, device->GetChannel());
  EXPECT_EQ((std::vector<std::string>{"5 2"}), TakeMessages());
  // The composite's own input 0xB0001 stands in these items, and the list ends with the default
  // mode and rate since no signal has been detected yet.
  EXPECT_EQ((std::vector<Items>{{0x50002, 0x50002, 0x10000, 0xB0001, 0, sources->cvbsOutSignal, 0x20009, kRate60}}),
            TakeWrites());
  EXPECT_TRUE(TakeRequests().empty());  // the composite output takes no window from the device
  EXPECT_TRUE(TakeWSS().empty());
  EXPECT_EQ(1u, pump->GetTimerCount());
}

TEST_F(HdDevice, AnOutputInImageModeIsOnlyMarked) {
  MakeDevice();
  device->SetImageModeStatus(OUTPUT_MP, 1);
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  // The enabled flag is set even though nothing was written and no detection timer runs, so the
  // flag alone does not mean that the device is showing.
  EXPECT_EQ(1, device->IsEnabled(OUTPUT_MP));
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(0u, pump->GetTimerCount());
  // Nor does it take part in a signal change.
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetSignal(0x20013); }));
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(HdDevice, ARealModeWritesEachShownOutputOnOneFilterAndSetsTheWindow) {
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_CVBSOUT, 0xB0000); }));
  Forget();
  vp->ClearLog();
  // The rate is set first because SetSignal sends and writes both: the messages and items below
  // carry 0x30007 next to the new signal. Both calls share one Locked section, so they take effect
  // as one change.
  Locked([&] {
    device->SetFramerate(kRate50);
    return device->SetSignal(0x20014);
  });
  // Messages 5 and 18 go to both outputs before either gets message 6 with the new signal and
  // rate; 10 and 7 then close the change for each output.
  EXPECT_EQ((std::vector<std::string>{"5 0", "18 0", "5 2", "18 2", "6 0 20014 30007", "6 2 20014 30007", "10 0",
                                      "7 0", "10 2", "7 2"}),
            TakeMessages());
  // Unlike the write of Enable, the input, signal and rate come first here and the output item
  // follows them.
  const Items first = {kInput1, 0x20014, kRate50, 0x50000, 0x000C0014};
  // The filter is not emptied between outputs, so the second write repeats the 5 items of the
  // first and appends 9 for the composite output, 14 in all. A change that used a fresh filter per
  // output would fail here.
  Items second = first;
  for (uint32_t item : {kInput1, 0x20014u, kRate50, 0x50002u, 0x10000u, 0xB0000u, 0u, sources->cvbsOutSignal,
                        0x000C0014u})
    second.push_back(item);
  EXPECT_EQ((std::vector<Items>{first, second}), TakeWrites());
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(0x20014u, requests[0].request.dwSignal);
  EXPECT_EQ(kRate50, requests[0].request.dwFrameRate);
  EXPECT_EQ(970u, requests[0].captureSize.wHRatio);  // 1080i50 on input 1
  EXPECT_EQ(974u, requests[0].captureSize.wVRatio);
  // The line-locked PLL was reset after the module writes: page 32 register 181 bit 5 pulsed.
  std::vector<uint32_t> pulse;
  // Only bit 5 is kept from each write, so the other bits of the register do not matter to the
  // check.
  for (const VP::Access& a : vp->Writes(32))
    if (a.reg == 181) pulse.push_back(a.value & 0x20);
  EXPECT_EQ((std::vector<uint32_t>{0, 0x20, 0}), pulse);
  // The read-back windows answer the getters.
  uint32_t a = 0, b = 0;
  EXPECT_EQ(ZU_OK, device->GetDispHStartEnd(&a, &b));
  EXPECT_LT(a, b);
}

TEST_F(HdDevice, NoUsableSignalOnlyTellsTheOutputs) {
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  // A device starts with signal 0x20001, so a real mode goes first to make the 0x20001 in the loop
  // a real change.
  ASSERT_EQ(ZU_OK, Locked([&] { return device->SetSignal(0x20013); }));
  for (uint32_t signal : {0x20001u, 0x20000u}) {
    Forget();
    EXPECT_EQ(ZU_OK, Locked([&] { return device->SetSignal(signal); }));
    EXPECT_EQ(signal, device->GetSignal());
    // Compared with a real mode, message 6 is missing: the outputs hear that a change begins and
    // ends but get no new signal and rate.
    EXPECT_EQ((std::vector<std::string>{"5 0", "18 0", "10 0", "7 0"}), TakeMessages());
    EXPECT_TRUE(TakeWrites().empty());
    EXPECT_TRUE(TakeRequests().empty());
  }
}

TEST_F(HdDevice, DoubleSamplingStoresTheDoubleSampledFormat) {
  // Where a double-sampled format exists, its code is the reported one plus 1, such as 0x20009 to
  // 0x2000A. The last two rows have none and are stored as reported.
  struct Case {
    uint32_t reported, stored;
  } cases[] = {{0x20009, 0x2000A}, {0x2000B, 0x2000C}, {0x2000D, 0x2000E}, {0x2000F, 0x20010},
               {0x20013, 0x20013}, {0x20001, 0x20001}};
  MakeDevice(true, 1);
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  for (const Case& c : cases) {
    Forget();
    ASSERT_EQ(ZU_OK, Locked([&] { return device->SetSignal(c.reported); }));
    EXPECT_EQ(c.stored, device->GetSignal()) << std::hex << c.reported;
  }
  // 480i at 60 Hz on input 1: the double-sampled code is not in the input's table, so the general
  // video crop.
  device->SetFramerate(kRate60);
  Forget();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->SetSignal(0x20009); }));
  // Both the signal item and the capture format follow the stored code 0x2000A, not the reported
  // 0x20009.
  EXPECT_EQ((std::vector<Items>{{kInput1, 0x2000A, kRate60, 0x50000, 0x000C000A}}), TakeWrites());
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  // Without double sampling, the same input and rate give 962 by 968 for 0x20009, as the table of
  // the next test shows.
  EXPECT_EQ(970u, requests[0].captureSize.wHRatio);
  EXPECT_EQ(970u, requests[0].captureSize.wVRatio);
}

TEST_F(HdDevice, TheMainCaptureSizeBySignalChannelAndRate) {
  // Channel, signal and rate decide together: 0x20014 at 50 Hz gives 970 by 974 on input 1 but 970
  // by 970 on input 2, and input 1 at 60 Hz also falls back to 970 by 970. The last two rows get
  // 1000 by 1000 instead of that fallback.
  struct Case {
    uint32_t channel, signal, rate;
    uint16_t h, v;
  } cases[] = {
      {kInput1, 0x20009, kRate60, 962, 968}, {kInput2, 0x20009, kRate60, 970, 970},
      {kInput1, 0x2000B, kRate60, 966, 970}, {kInput1, 0x20013, kRate60, 970, 964},
      {kInput1, 0x20013, kRate50, 962, 962}, {kInput1, 0x2000D, kRate50, 970, 962},
      {kInput1, 0x2000F, kRate50, 970, 964}, {kInput1, 0x20014, kRate50, 970, 974},
      {kInput1, 0x20014, kRate60, 970, 970}, {kInput1, 0x20015, kRate60, 970, 970},
      {kInput1, 0x2000D, kRate60, 970, 970}, {kInput2, 0x20014, kRate50, 970, 970},
      {kInput1, 0x20011, kRate60, 1000, 1000}, {kInput1, 0x20001, kRate60, 1000, 1000},
  };
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  for (const Case& c : cases) {
    TakeRequests();
    // These setters only store the values. The window is asked for by SetWindow alone, which is
    // why exactly one request is expected per row.
    device->SetChannel(c.channel);
    device->SetSignalName(c.signal);
    device->SetFramerate(c.rate);
    ASSERT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
    auto requests = TakeRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(c.h, requests[0].captureSize.wHRatio) << std::hex << c.channel << " " << c.signal << " " << c.rate;
    EXPECT_EQ(c.v, requests[0].captureSize.wVRatio) << std::hex << c.channel << " " << c.signal << " " << c.rate;
  }
}

TEST_F(HdDevice, WindowsWithoutASignalWithoutAChannelAndRefused) {
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_PIP, kInput1); }));
  Forget();
  // No signal: both pictures get the default mode's window.
  device->SetFramerate(kRate50);
  // Changing the style of one picture renews the windows of both.
  ASSERT_EQ(ZU_OK, Locked([&] { return device->SetStyle(OUTPUT_PIP, 0x90003); }));
  auto requests = TakeRequests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(1u, requests[0].which);
  EXPECT_EQ(0u, requests[1].which);
  for (const auto& r : requests) {
    EXPECT_EQ(0x20009u, r.request.dwSignal);
    // The default mode brings its own rate: 60 Hz is requested although the device was just set to
    // 50 Hz.
    EXPECT_EQ(kRate60, r.request.dwFrameRate);
  }
  EXPECT_EQ(0x90003u, requests[1].request.dwStyle);

  // A refused window is reported per picture and SetWindow still succeeds.
  windows->SetNextResult(0, 0);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  // The refused window is number 0, the sub picture, and the message names it by its output
  // number, 1.
  EXPECT_EQ((std::vector<std::string>{"16 1"}), TakeMessages());

  TakeRequests();
  device->SetChannel(0x10000);
  // With this channel SetWindow gives up before any request, so the pictures keep their windows
  // and no refusal is reported.
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->SetWindow(); }));
  EXPECT_TRUE(TakeRequests().empty());
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(HdDevice, CustomWindowIsPassedUntilCleared) {
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  Forget();
  TCustomWindow custom = {};
  // The negative start checks that the sign survives the way into the request.
  custom.window[2] = {10, 20, -3, 40};
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetCustomWindowParameter(7, &custom); }));
  auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(1, requests[0].hasCustomWindow);
  EXPECT_EQ(-3, requests[0].customWindow.window[2].wVStart);
  // Clearing returns 1, not ZU_OK, and asks for no window. The custom window goes out of use only
  // with the next SetWindow.
  EXPECT_EQ(1, Locked([&] { return device->SetCustomWindowParameter(0, nullptr); }));
  EXPECT_TRUE(TakeRequests().empty());
  ASSERT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(0, requests[0].hasCustomWindow);
  EXPECT_EQ(nullptr, requests[0].request.pCustomWindow);
}

TEST_F(HdDevice, TheTimingQueryGivesPlaceholderNothingOrTheFieldTiming) {
  MakeDevice();
  EXPECT_EQ(ZU_E_FAIL, device->GetSignalTiming(nullptr, 0));
  // For interlaced signals only the total is halved, rounding down: 1125 lines give 562 and 525
  // give 262. The active height stays that of the full frame, 1080 or 480.
  struct Case {
    uint32_t signal, rate;
    uint16_t hTotal, vTotal, hActive, vActive;
    uint8_t percentage;
  } cases[] = {
      {0x20000, kRate60, 3071, 1023, 2815, 767, 100},  // no mode matched
      {0x20001, kRate60, 0, 0, 0, 0, 0},              // no signal
      {0, kRate60, 0, 0, 0, 0, 0},
      {0x20013, 0, 0, 0, 0, 0, 0},                     // no rate
      {0x20013, kRate60, 1650, 750, 1280, 720, 100},   // 720p: the frame
      {0x20014, kRate50, 2640, 562, 1920, 1080, 100},  // 1080i: half the frame's lines
      {0x20009, kRate60, 858, 262, 720, 480, 100},     // 480i
  };
  for (const Case& c : cases) {
    device->SetSignalName(c.signal);
    device->SetFramerate(c.rate);
    TCustomTiming t;
    // The filler makes an unwritten field show up as 0xAAAA, so the expected zeros prove that the
    // call wrote them.
    memset(&t, 0xAA, sizeof t);
    EXPECT_EQ(ZU_OK, device->GetSignalTiming(&t, 1)) << std::hex << c.signal;
    EXPECT_EQ(c.hTotal, t.wHTotal) << std::hex << c.signal;
    EXPECT_EQ(c.vTotal, t.wVTotal) << std::hex << c.signal;
    EXPECT_EQ(c.hActive, t.wHActive) << std::hex << c.signal;
    EXPECT_EQ(c.vActive, t.wVActive) << std::hex << c.signal;
    EXPECT_EQ(c.percentage, t.ucHResPercentage) << std::hex << c.signal;
    EXPECT_EQ(c.percentage, t.ucVResPercentage) << std::hex << c.signal;
    EXPECT_EQ(0, t.wPitch);
  }
  device->SetSignalName(0x20014);
  EXPECT_EQ(0, device->IsProgressiveSignal());
  device->SetSignalName(0x20015);
  EXPECT_EQ(1, device->IsProgressiveSignal());
}

// The polarity comes from the capture bank of the asked output: register 0x40 of page 0x04 selects
// logical page 5 (main picture) or 6 for registers 0x41 to 0x7C.
TEST_F(HdDevice, TheSyncPolarityIsReadFromTheOutputsCaptureBank) {
  MakeDevice();
  // Bits 1-0 of register 0x76 pass straight into the result, and a clear bit 0 in 0x77 adds 4. So
  // 0x01 with 0xFE gives 1 + 4 = 5, while 0xFB with 1 gives 3, the upper bits being ignored.
  struct Case {
    uint8_t r76, r77, expected;
  } cases[] = {{0, 1, 0}, {0, 0, 4}, {3, 1, 3}, {3, 0, 7}, {0xFB, 1, 3}, {0x01, 0xFE, 5}};
  EXPECT_EQ(0, device->GetSignalSyncPolarity(OUTPUT_MP));  // not enabled
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_PIP, kInput1); }));
  for (const Case& c : cases) {
    vp->Set(5, 0x76, c.r76);
    vp->Set(5, 0x77, c.r77);
    // The sub picture's bank is held at values that read as 0 while the main one changes, so a
    // reading from the wrong bank would be noticed.
    vp->Set(6, 0x76, 0);
    vp->Set(6, 0x77, 1);
    vp->ClearLog();
    EXPECT_EQ(c.expected, Locked([&] { return device->GetSignalSyncPolarity(OUTPUT_MP); })) << int(c.r76);
    // The latch bit was set for the reading and is clear again.
    std::vector<uint32_t> latch;
    for (const VP::Access& a : vp->Writes(5))
      if (a.reg == 0x4B) latch.push_back(a.value & 0x20);
    EXPECT_EQ((std::vector<uint32_t>{0x20, 0}), latch);
    EXPECT_EQ(0, Locked([&] { return device->GetSignalSyncPolarity(OUTPUT_PIP); }));
  }
  vp->Set(6, 0x76, 2);
  vp->Set(6, 0x77, 0);
  EXPECT_EQ(6, Locked([&] { return device->GetSignalSyncPolarity(OUTPUT_PIP); }));
  EXPECT_EQ(0, Locked([&] { return device->GetSignalSyncPolarity(OUTPUT_CVBSOUT); }));
  EXPECT_EQ(0, Locked([&] { return device->GetSignalSyncPolarity(EOutputType(3)); }));
}

TEST_F(HdDevice, PhaseAndSamplingClockOfTheFrontEnd) {
  MakeDevice();
  vp->Set(32, 0xC0, 0x81);
  // The phase has six bits, so 70 wraps to 70 - 64 = 6. Shifted left by one that is 0x0C, and with
  // the kept 0x81 the register becomes 0x8D.
  Locked([&] { return device->SetPhase(70); });
  EXPECT_EQ(0x8D, vp->Get(32, 0xC0));  // phase 6 in bits 6-1, bits 7 and 0 kept
  EXPECT_EQ(6, Locked([&] { return device->GetPhase(); }));

  // Bit 0 is set beforehand to show that writing the clock value leaves it alone.
  vp->Set(32, 0xBC, 0x01);
  vp->Set(16, 0x0A, 0x12);
  vp->ClearLog();
  Locked([&] { return device->SetPLL(2576); });
  EXPECT_EQ(2576, Locked([&] { return device->GetPLL(); }));
  EXPECT_EQ(0x01, vp->Get(32, 0xBC) & 0x01);
  std::vector<uint32_t> pulse;
  for (const VP::Access& a : vp->Writes(32))
    if (a.reg == 0xB5) pulse.push_back(a.value & 0x20);
  // Two writes here, set and clear; the pulse after a signal change has a clearing write in front
  // as well.
  EXPECT_EQ((std::vector<uint32_t>{0x20, 0}), pulse);
  EXPECT_TRUE(vp->Writes(16).empty());  // unlike the PC input, the clock write holds nothing on page 16
  EXPECT_EQ(0x12, vp->Get(16, 0x0A));
  // All fifteen low bits set: none may be lost when the value is written and read back.
  Locked([&] { return device->SetPLL(0x7FFF); });
  EXPECT_EQ(0x7FFF, Locked([&] { return device->GetPLL(); }));
}

TEST_F(HdDevice, DestroyingAShowingDeviceStopsDetectionAndTheWSSDecoder) {
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  ASSERT_EQ(1u, pump->GetTimerCount());
  // Removes the "start" entry, so that only what the destruction causes is left to check.
  TakeWSS();
  Locked([&] { return static_cast<TIDeviceHDScaler*>(device)->Release(); });
  // The reference is gone, and a pointer left in place would make TearDown release it a second
  // time.
  device = nullptr;
  EXPECT_EQ(0u, pump->GetTimerCount());
  EXPECT_EQ((std::vector<std::string>{"stop"}), TakeWSS());
}

// A detection pass sleeps with the display lock released (here the second settling tick, in its
// PLL reset): another thread destroys the device meanwhile. The pass ends at that sleep and takes
// the detector with it; nothing is touched after it was freed (the sanitizers watch).
TEST_F(HdDevice, DestroyingTheDeviceWhileItsDetectorSleepsLeavesTheDetectorToThePass) {
  // Installed before the device exists, so that its timer and sleeps run on this clock and time
  // moves only when the test advances it.
  plat::ManualClock manual;
  plat::SetClock(&manual);
  MakeDevice();
  ASSERT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kInput1); }));
  manual.AdvanceMs(10);
  ASSERT_EQ(1u, pump->RunDueTimers());  // the first settling tick does not sleep
  manual.AdvanceMs(10);
  uint32_t delivered = 0;
  std::thread pass([&] { delivered = pump->RunDueTimers(); });
  // Releasing the device before the pass is asleep would test a different order. From the start of
  // the thread to its join the checks are EXPECT, since an ASSERT would leave the test with a
  // joinable thread, and destroying that ends the program.
  EXPECT_TRUE(manual.WaitForWaiters(1));  // asleep in the PLL reset, the lock released
  Locked([&] { return static_cast<TIDeviceHDScaler*>(device)->Release(); });
  device = nullptr;
  // The timer is gone at once, although the pass it started is still asleep.
  EXPECT_EQ(0u, pump->GetTimerCount());
  // Wakes the sleeping pass, which can then end; `delivered` is read only after the join, when the
  // other thread no longer writes it.
  manual.AdvanceMs(5);
  pass.join();
  EXPECT_EQ(1u, delivered);
  // The fixture's clock has to be back before `manual` goes out of scope, as TearDown still runs
  // afterwards.
  plat::SetClock(&clock);
}

// The component plug-in creates the device for the component channels and the composite output's
// inputs, with its WSS decoder.
TEST_F(HdDevice, TheDeviceManagerFindsTheDeviceForTheComponentChannels) {
  service->SetDwordValue("YPbPrModeDetectionModuleID", kRecordModule);
  TIDeviceManager* manager = Get<TIDeviceManager>("hyx.device");
  ASSERT_NE(nullptr, manager);
  for (uint32_t channel : {kInput1, kInput2, 0xB0000u, 0xB0001u}) {
    TIDevice* found = Locked([&] { return manager->FindDeviceByChannel(channel); });
    ASSERT_NE(nullptr, found) << std::hex << channel;
    EXPECT_STREQ("DeviceHDScaler", found->GetDeviceName());
    TIDeviceHDScaler* hd = nullptr;
    // QueryInterface adds a reference, which the Release below gives back; the pointer from
    // FindDeviceByChannel is not released here.
    ASSERT_EQ(ZU_OK, found->QueryInterface(IID_TIDeviceHDScaler, reinterpret_cast<void**>(&hd)));
    EXPECT_NE(nullptr, hd->GetWSS());
    EXPECT_EQ(0x3000Bu, hd->GetDefaultFrameRate());
    hd->Release();
  }
}

}  // namespace
}  // namespace hddevtest
