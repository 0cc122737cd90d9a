// The toolkit shared by the display components: unique modules, code maps and helpers, and the
// event messages of TMessageSender as a registered handler receives them.
#include <gtest/gtest.h>

#include <functional>

#include "display_fakes.h"
#include "services_fixture.h"

namespace displaytest {
namespace {

// The cache of unique modules and the blue-screen colours are static and outlive a test, so both
// are cleared before and after each one. Otherwise a test could get a module of an earlier service
// or a colour sent by an earlier test.
class Toolkit : public systest::Services {
 protected:
  void SetUp() override {
    TComponentCommon::ForgetUniqueModules();
    for (BlueScreenColor& c : TMessageSender::m_bsc) c = {0, 0, 0};
    Services::SetUp();
  }
  void TearDown() override {
    TComponentCommon::ForgetUniqueModules();
    for (BlueScreenColor& c : TMessageSender::m_bsc) c = {0, 0, 0};
    Services::TearDown();
  }
};

TEST_F(Toolkit, AUniqueModuleIsAskedForUntilFoundAndThenCached) {
  placer->BlockModule("hyx.sourcemanager", 1);
  // Starts as a non-null dummy, so the check below proves that a failed request writes null and
  // does not just leave the pointer alone.
  TISourceManager* sm = reinterpret_cast<TISourceManager*>(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, TComponentCommon::GetUniqueModule(service, &sm));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Can not find unique module for iid:000C0002"));
  EXPECT_EQ(nullptr, sm);

  // Not cached: the next request asks again, and finds it.
  placer->BlockModule("hyx.sourcemanager", 0);
  FakeSourceManager* fake = FakeSourceManager::Make();
  placer->PlaceModule("hyx.sourcemanager", static_cast<TISourceManager*>(fake));
  fake->Release();
  EXPECT_EQ(1, TComponentCommon::GetUniqueModule(service, &sm));
  EXPECT_EQ(static_cast<TISourceManager*>(fake), sm);
  // One lookup for the blocked request and one for the successful one. The request below must
  // leave the count at 2, which shows that it was answered from the cache.
  EXPECT_EQ(2u, placer->GetLookupCount("hyx.sourcemanager"));
  // Found once, it is not asked for again.
  TISourceManager* again = nullptr;
  EXPECT_EQ(1, TComponentCommon::GetUniqueModule(service, &again));
  EXPECT_EQ(sm, again);
  EXPECT_EQ(2u, placer->GetLookupCount("hyx.sourcemanager"));

  // Another module service: its modules, not the cached ones.
  TIModuleService* other = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&other)));
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, TComponentCommon::GetUniqueModule(other, &again));  // it has no source manager
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(nullptr, again);
  other->Release();
}

TEST_F(Toolkit, AnInterfaceWithoutARowIsNeverFound) {
  void* out = reinterpret_cast<void*>(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, TComponentCommon::GetUniqueModule2(service, IID_TIDevice, &out));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Can not find unique module for iid:000C1000"));
  EXPECT_EQ(nullptr, out);
}

// The interfaces are fetched from left to right, and the ones before the failure stay filled. A
// caller must therefore go by the result and not by a pointer: timers is valid here although the
// request as a whole returned 0.
TEST_F(Toolkit, SeveralInterfacesStopAtTheFirstMissingOne) {
  placer->BlockModule("hyx.sourcemanager", 1);
  TITimerService* timers = nullptr;
  TISourceManager* sm = nullptr;
  TIMessageManager* messages = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, TComponentCommon::GetUniqueModule(service, &timers, &sm, &messages));
  testing::internal::GetCapturedStdout();
  EXPECT_NE(nullptr, timers);
  EXPECT_EQ(nullptr, sm);
  EXPECT_EQ(nullptr, messages);
  EXPECT_EQ(0u, placer->GetLookupCount("hyx.messagemanager"));
  placer->BlockModule("hyx.sourcemanager", 0);
  FakeSourceManager* fake = FakeSourceManager::Make();
  placer->PlaceModule("hyx.sourcemanager", static_cast<TISourceManager*>(fake));
  fake->Release();
  TIWindow* window = nullptr;
  EXPECT_EQ(1, TComponentCommon::GetUniqueModule(service, &timers, &sm, &messages, &window));
  EXPECT_NE(nullptr, messages);
  EXPECT_NE(nullptr, window);
}

// The code depends on the channel as well as on the signal: 0x20009 gives 0xF9 on 0x10003 but 0x81
// on 0x10014. Signals without a code give 0, among them 0x20044, 0x2005D and 0xFFFFFFFF.
TEST(ToolkitMaps, SignalMapToOrig) {
  struct Case {
    uint32_t signal, channel;
    uint8_t code;
  } cases[] = {
      {0x20009, 0x10003, 0xF9}, {0x20009, 0x10014, 0x81}, {0x2000A, 0x10003, 0xF9}, {0x20013, 0x10003, 0xF7},
      {0x20013, 0x10001, 0x87}, {0x20015, 0x10003, 0xFD}, {0x20015, 0x10014, 0x9F}, {0x20016, 0x10003, 0}, {0x20001, 0x10003, 0x7F}, {0x20002, 0x10004, 0xD0},
      {0x20040, 0x10003, 0xC1}, {0x20044, 0x10003, 0},  {0x2005C, 0x10014, 0xF7}, {0x2005D, 0x10014, 0},
      {0x20000, 0x10003, 0},    {0x10000, 0x10003, 0},  {0xFFFFFFFF, 0, 0},      {0x2005A, 0, 0xF9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.code, SignalMapToOrig(c.signal, c.channel)) << std::hex << c.signal << " " << c.channel;
}

// Signals 0x20002 to 0x20008 have a standard, and 0x20003 and 0x20004 share 0xD0000. The
// neighbours on both sides, 0x20001 and 0x20009, give 0xFFFFFFFF, so a caller has to test for that
// value and not for 0.
TEST(ToolkitMaps, CompositeOutputStandards) {
  struct Case {
    uint32_t signal, standard;
  } cases[] = {{0x20002, 0xD0006}, {0x20003, 0xD0000}, {0x20004, 0xD0000}, {0x20005, 0xD0001},
               {0x20006, 0xD0002}, {0x20007, 0xD0004}, {0x20008, 0xD0003}, {0x20001, 0xFFFFFFFF},
               {0x20009, 0xFFFFFFFF}};
  for (const Case& c : cases) EXPECT_EQ(c.standard, CVBSOutDeviceSignalMapToOutputSignal(c.signal)) << std::hex << c.signal;
}

TEST(ToolkitMaps, HelpersAndFrameRates) {
  // Between asks whether two values lie at most the tolerance apart, in either order, with the
  // limit included: 10 and 5 pass with 5, 10 and 4 do not. The pair 0 and 65535 guards against a
  // 16-bit difference, which would wrap to 1 and pass.
  struct Between16 {
    uint16_t a, b;
    uint8_t tolerance, result;
  } b16[] = {{5, 10, 5, 1}, {10, 4, 5, 0}, {10, 5, 5, 1}, {0, 65535, 255, 0}, {65535, 65280, 255, 1}};
  for (const Between16& c : b16) EXPECT_EQ(c.result, TComponentCommon::Between(c.a, c.b, c.tolerance)) << c.a << " " << c.b;
  EXPECT_EQ(1, TComponentCommon::Between(3.0, 3.25, 0.25));
  EXPECT_EQ(0, TComponentCommon::Between(3.25, 3.0, 0.2));

  // Only a flag of exactly 1 counts. In {2, 1, 255} the 2 and the 255 are not counted although
  // they are not zero, so the result is 1.
  struct Enabled {
    uint8_t flags[3];
    uint8_t count;
  } enabled[] = {{{1, 0, 1}, 2}, {{2, 1, 255}, 1}, {{0, 0, 0}, 0}, {{1, 1, 1}, 3}};
  for (const Enabled& c : enabled) EXPECT_EQ(c.count, TComponentCommon::GetEnableCount(c.flags));

  // Neither direction reports an error. Output 7 becomes item 0x50000, and items 0x50003 and 0
  // become output 0, so an unknown value cannot be told from the main picture.
  struct Output {
    uint32_t output, item;
  } outputs[] = {{0, 0x50000}, {1, 0x50001}, {2, 0x50002}, {7, 0x50000}};
  for (const Output& c : outputs) EXPECT_EQ(c.item, TComponentCommon::DeviceOutputToMPPIP(EOutputType(c.output)));
  struct Item {
    uint32_t item, output;
  } items[] = {{0x50000, 0}, {0x50001, 1}, {0x50002, 2}, {0x50003, 0}, {0, 0}};
  for (const Item& c : items) EXPECT_EQ(c.output, uint32_t(TComponentCommon::DeviceMPPIPToOutput(c.item)));

  struct Rate {
    uint32_t code;
    uint8_t hz;
  } rates[] = {{0x30002, 50}, {0x30007, 50}, {0x30000, 60}, {0x3000B, 60}, {0x30005, 60}, {0x30013, 60}};
  for (const Rate& c : rates) EXPECT_EQ(c.hz, TComponentCommon::GetMapFramerate(c.code)) << std::hex << c.code;
}

// For DEVICE_PARVO the standard comes from the signal, for the other devices here from the frame
// rate. With 0x30007 parvo on 0x20002 gets 0xD0006, while HDMI gets 0xD0000 because 0x30007 is a
// 50 Hz code; the HD scaler with the 60 Hz code 0x3000B gets 0xD0006.
TEST_F(Toolkit, TheCompositeOutputStandardFollowsItsDevice) {
  FakeSourceManager* sm = FakeSourceManager::Make();
  EXPECT_EQ(0, TComponentCommon::SetCVBSOutOutputSignal(sm));  // no device on output 2
  EXPECT_EQ(0u, sm->cvbsOutSignal);
  struct Case {
    uint32_t id, signal, frameRate, standard;
  } cases[] = {
      {DEVICE_PARVO, 0x20003, 0x3000B, 0xD0000},  {DEVICE_PARVO, 0x20002, 0x30007, 0xD0006},
      {DEVICE_PARVO, 0x20009, 0x3000B, 0xFFFFFFFF}, {DEVICE_HDMI, 0x20014, 0x30007, 0xD0000},
      {DEVICE_MPEG, 0x20014, 0x30002, 0xD0000},   {DEVICE_HDSCALER, 0x2000D, 0x3000B, 0xD0006},
  };
  for (const Case& c : cases) {
    FakeDevice* device = FakeDevice::Make("device", c.id);
    device->signal = c.signal;
    device->frameRate = c.frameRate;
    sm->devices[OUTPUT_CVBSOUT] = device;
    // The result says only that output 2 has a device. It is 1 even for parvo on 0x20009, where
    // the standard stored is 0xFFFFFFFF.
    EXPECT_EQ(1, TComponentCommon::SetCVBSOutOutputSignal(sm));
    EXPECT_EQ(c.standard, sm->cvbsOutSignal) << c.id << " " << std::hex << c.signal;
    device->Drop();
  }
  sm->Release();
}

// Records every message of the types it is registered for, words as they came.
class Recorder : public systest::PlainHandler {
 public:
  ZuResult ProcessEvent(TTMessage* m) override {
    // A copy, so that the test can read the words after the send has returned.
    seen.push_back(*m);
    return ZU_OK;
  }
  std::vector<TTMessage> seen;
};

TEST_F(Toolkit, EveryMessageCarriesItsLayoutAndZerosElsewhere) {
  TIMessageManager* manager = Get<TIMessageManager>("hyx.messagemanager");
  Recorder recorder;
  // The recorder is a local object registered by its address, so it is taken out again for the
  // same types before it goes out of scope.
  for (uint32_t type : {3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 20, 21}) manager->RegisterHandler(type, &recorder);
  TMessageSender sender(service);
  TIDevice* device = FakeDevice::Make("device");
  const uintptr_t d = reinterpret_cast<uintptr_t>(device);
  // Bytes of a word, in memory order.
  auto bytes = [](uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    // The word starts at zero and is filled through its bytes, so the upper bytes are zero where
    // words have 64 bits, and the expected value does not depend on the byte order. On a
    // little-endian machine bytes(0, 0, 0, 1) is 0x01000000.
    uintptr_t w = 0;
    uint8_t* p = reinterpret_cast<uint8_t*>(&w);
    p[0] = b0, p[1] = b1, p[2] = b2, p[3] = b3;
    return w;
  };
  // The blue-screen rows depend on their order. The row with a colour stores it for output 1, and
  // the next row on output 1, sent without a colour, must carry 0x10, 0x20, 0xF0 again. Output 0
  // and the unknown output 5 get zeros. The flag is the fourth byte there, but the first byte of
  // its own word in the free-run and freeze messages.
  struct Case {
    std::function<ZuResult()> send;
    uint32_t type;
    uintptr_t words[4];
  } cases[] = {
      {[&] { return sender.SendBeforeSourceChange(OUTPUT_PIP, device, 0x10014); }, 3, {1, d, 0x10014, 0}},
      {[&] { return sender.SendAfterSourceChange(OUTPUT_CVBSOUT, device); }, 4, {2, d, 0, 0}},
      {[&] { return sender.SendBeforeSignalChange(OUTPUT_MP, device); }, 5, {0, d, 0, 0}},
      {[&] { return sender.SendInSignalChanging(OUTPUT_MP, device, 0x20014, 0x3000B); }, 6, {0, d, 0x20014, 0x3000B}},
      {[&] { return sender.SendAfterSignalChange(OUTPUT_PIP, device); }, 7, {1, d, 0, 0}},
      {[&] { return sender.SendBlueScreen(OUTPUT_PIP, BLUESCREEN_WINDOWSTYLE, 1); }, 8, {1, 2, bytes(0, 0, 0, 1), 0}},
      {[&] { return sender.SendBlueScreen(OUTPUT_PIP, BLUESCREEN_IMAGEMODE, {0x10, 0x20, 0xF0}, 1); }, 8,
       {1, 3, bytes(0x10, 0x20, 0xF0, 1), 0}},
      {[&] { return sender.SendBlueScreen(OUTPUT_PIP, BLUESCREEN_APPLICATION, 0); }, 8, {1, 0, bytes(0x10, 0x20, 0xF0, 0), 0}},
      {[&] { return sender.SendBlueScreen(OUTPUT_MP, BLUESCREEN_APPLICATION, 1); }, 8, {0, 0, bytes(0, 0, 0, 1), 0}},
      {[&] { return sender.SendBlueScreen(EOutputType(5), BLUESCREEN_APPLICATION, 1); }, 8, {5, 0, bytes(0, 0, 0, 1), 0}},
      {[&] { return sender.SendFreeRun(OUTPUT_MP, device, FREERUN_SIGNALWEAK_VCR, 1); }, 9, {0, d, 2, bytes(1, 0, 0, 0)}},
      {[&] { return sender.SendVideoUpdateToAudio(OUTPUT_CVBSOUT); }, 10, {2, 0, 0, 0}},
      {[&] { return sender.SendSetWindowFailed(OUTPUT_PIP, device); }, 16, {1, d, 0, 0}},
      {[&] { return sender.SetCVBSOUTAGENT(1); }, 17, {bytes(1, 0, 0, 0), 0, 0, 0}},
      {[&] { return sender.SetVideoFreeze(OUTPUT_MP, FREEZE_SIGNALSTATUS, 1); }, 18, {0, 2, bytes(1, 0, 0, 0), 0}},
      {[&] { return sender.SendSRESChange(0x1234); }, 19, {0x1234, 0, 0, 0}},
      {[&] { return sender.SendVideoStyleChanged(OUTPUT_MP, device, 0x90004); }, 20, {0, d, 0x90004, 0}},
      {[&] { return sender.SendTVChannelChanged(OUTPUT_PIP, 1, 2, 3, 4); }, 21, {1, bytes(1, 2, 3, 4), 0, 0}},
  };
  for (const Case& c : cases) {
    recorder.seen.clear();
    EXPECT_EQ(ZU_OK, c.send());
    ASSERT_EQ(1u, recorder.seen.size()) << c.type;
    const TTMessage& m = recorder.seen[0];
    EXPECT_EQ(c.type, m.GetMessageType());
    // Words count from 1 in the message and from 0 in the table. All four are compared, so an
    // unused word that is not zero fails as well.
    for (unsigned w = 1; w <= 4; w++) EXPECT_EQ(c.words[w - 1], m.Word(w)) << "type " << c.type << " word " << w;
  }
  // The last colour stays per output.
  EXPECT_EQ(0x10, TMessageSender::m_bsc[1].red);
  EXPECT_EQ(0, TMessageSender::m_bsc[0].blue);
  for (uint32_t type : {3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 20, 21}) manager->UnregisterHandler(type, &recorder);
  device->Release();
}

TEST_F(Toolkit, ASenderWithoutAMessageManagerFails) {
  // The cast picks the constructor that takes a message manager, as a bare null would fit the one
  // for a module service too.
  TMessageSender none(static_cast<TIMessageManager*>(nullptr));
  EXPECT_EQ(ZU_E_FAIL, none.SendSRESChange(1));
  EXPECT_EQ(ZU_E_FAIL, none.SendBlueScreen(OUTPUT_MP, BLUESCREEN_APPLICATION, {1, 2, 3}, 1));
  placer->BlockModule("hyx.messagemanager", 1);
  testing::internal::CaptureStdout();
  // Construction reports no failure to the caller; the missing manager shows in the result of the
  // send.
  TMessageSender blocked(service);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ZU_E_FAIL, blocked.SendVideoUpdateToAudio(OUTPUT_MP));
}

}  // namespace
}  // namespace displaytest
