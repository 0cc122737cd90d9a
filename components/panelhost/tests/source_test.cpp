// What the pictures and the composite output show: sources through the source manager, the
// sub-picture register patches before and after the switch, the swap, tuner channel changes, the
// cover colour, sync polarity and the MPEG mode detection; the composite output's source, signal,
// mute, inserters and SCART status. Messages are seen by a handler registered with the message
// manager of the libSystem stand-in.
#include <gtest/gtest.h>

#include <cstdio>

#include "client_fixture.h"
#include "display/component_common.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

// A value copy of one delivered message. The array counts from 0 while the message's own accessor
// counts from 1, so Word(1) is words[0].
struct Message {
  uint32_t type;
  uintptr_t words[4];
  // The word number counts from 1, as in Word(), and must be 1 to 4; the index is the byte's
  // position in memory. On a little-endian machine index 0 is the low byte, so Byte(3, 3) of
  // 0x01000000 is 1.
  uint8_t Byte(unsigned word, unsigned index) const { return reinterpret_cast<const uint8_t*>(&words[word - 1])[index]; }
};

// The reference count is a constant 0 because the fixture owns the recorder as a plain member.
// Releasing it never deletes it, so it has to be unregistered before the fixture goes away.
class MessageRecorder : public TIEventHandler {
 public:
  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* m) override {
    // Type and words are copied out, so a test can examine them after the call without needing the
    // message object again.
    Message copy{m->GetMessageType(), {m->Word(1), m->Word(2), m->Word(3), m->Word(4)}};
    messages.push_back(copy);
    return ZU_OK;
  }
  std::vector<Message> messages;  // delivered under the display lock
};

class Sources : public Client {
 protected:
  // The base fixture comes first, since the message manager is looked up in the running module
  // service. A failed assertion leaves SetUp early with the manager pointer still null, which
  // TearDown allows for.
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(1, Start());
    void* manager = nullptr;
    ASSERT_EQ(ZU_OK, GetModuleService()->GetModule("hyx.messagemanager", IID_TIMessageManager, &manager));
    messages = static_cast<TIMessageManager*>(manager);
    for (uint32_t type : kTypes) messages->RegisterHandler(type, &recorder);
    // Start-up and registration leave their own calls and register writes; dropping them here lets
    // a test compare the whole journal or trace with what its own calls cause.
    fake->ClearJournal();
    ClearTrace();
  }
  void TearDown() override {
    // Null when SetUp stopped before the lookup succeeded. Otherwise the handlers are taken out
    // while the base fixture is still up.
    if (messages)
      for (uint32_t type : kTypes) messages->UnregisterHandler(type, &recorder);
    Client::TearDown();
  }
  // Empties all three records at once. Table-driven tests call it after preparing the fake and the
  // chip bytes, so a row sees neither the preparation nor the row before it.
  void Clear() {
    fake->ClearJournal();
    ClearTrace();
    recorder.messages.clear();
  }
  // The lookup's result is not checked: the pointer starts as null and stays so if the lookup does
  // not set it.
  TIDevice* Device(const char* name) {
    void* device = nullptr;
    GetModuleService()->GetModule((std::string("hyx.device.") + name).c_str(), IID_TIDevice, &device);
    return static_cast<TIDevice*>(device);
  }
  // The journal with the lock state of each call ("text" held, "text (unlocked)" not); the
  // activations the module service makes are left out.
  std::vector<std::string> Locked() {
    std::vector<std::string> out;
    for (const FakeCall& c : fake->Calls())
      if (c.text.find(" Activate") == std::string::npos) out.push_back(c.text + (c.locked ? "" : " (unlocked)"));
    return out;
  }

  static constexpr uint32_t kTypes[] = {MSG_BLUE_SCREEN, MSG_FREE_RUN, MSG_TV_CHANNEL_CHANGED};
  TIMessageManager* messages = nullptr;
  MessageRecorder recorder;
};
// The range loops bind a reference to the array, which before C++17 needs this definition outside
// the class besides the declaration inside it.
constexpr uint32_t Sources::kTypes[];

TEST_F(Sources, TheMainPictureShowsTheMappedInputUnderTheLock) {
  // The mapping records have level FINE, so the logger must let that level through or the expected
  // lists would not match.
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_FINE;
  // The source's low byte picks the mapping: 0x120 is logged as channel 32 (0x20) and goes to
  // 0x10014. Source 8 has no mapping, so it leaves a SEVERE record and the source manager is not
  // called.
  const struct {
    uint32_t source;
    std::vector<std::string> journal;
    std::vector<std::string> records;  // of level SEVERE and FINE, traces left out
  } cases[] = {
      {1, {"sourcemanager SetOutputDevice 0 0x10005"}, {"Client DisplayAPI FINE: MAP MP Chanel 1 to 0x10005"}},
      {0x120, {"sourcemanager SetOutputDevice 0 0x10014"}, {"Client DisplayAPI FINE: MAP MP Chanel 32 to 0x10014"}},
      // no device serves it: the source manager decides
      {0, {"sourcemanager SetOutputDevice 0 0x10000"}, {"Client DisplayAPI FINE: MAP MP Chanel 0 to 0x10000"}},
      {8, {}, {"Client DisplayAPI SEVERE: MAP Chanel 8 FAILED"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Clear();
    LogCapture logs;
    VexoSetMPSource(0, c.source, 0, 0);
    std::vector<std::string> records;
    // The prefix is nine characters long, counting its trailing space; records that start with it
    // are the traces the table leaves out.
    for (const std::string& r : logs.Stop())
      if (r.compare(0, 9, "client.h ") != 0) records.push_back(r);
    EXPECT_EQ(c.records, records);
    EXPECT_EQ(c.journal, Locked());
  }
}

// The sub picture's register patches, as the chip sees them: page 0 register 0x2F ("0:2F"), the
// index registers of pages 0x17 ("17:ii") and 0x1A ("1A:ii"), and the switch itself.
class SubPicture : public Sources {
 protected:
  // Turns the trace into readable patches by remembering the last index written to either port. A
  // write of 0x39 to offset 0x90 followed by 0xF3 to 0x91 becomes "1A:39=F3"; the index write
  // itself adds no entry.
  std::vector<std::string> Patches() {
    std::vector<std::string> out;
    uint8_t index17 = 0, index1A = 0;
    char text[32];
    for (const RegWrite& w : Trace()) {
      // Entries with a marker stand for calls between the register writes. Keeping the switch
      // among them is what lets a test tell patches made before it from those made after it.
      if (!w.marker.empty()) {
        if (w.marker.find("SetOutputDevice 1 ") != std::string::npos) out.push_back("switch");
        continue;
      }
      if (w.address == kPage0 + 0x6E) index17 = uint8_t(w.value);
      else if (w.address == kPage0 + 0x90) index1A = uint8_t(w.value);
      else if (w.address == kPage0 + 0x6F) snprintf(text, sizeof text, "17:%02X=%02X", index17, w.value), out.push_back(text);
      else if (w.address == kPage0 + 0x91) snprintf(text, sizeof text, "1A:%02X=%02X", index1A, w.value), out.push_back(text);
      else if (w.address == kPage0 + 0x2F) snprintf(text, sizeof text, "0:2F=%02X", w.value), out.push_back(text);
    }
    return out;
  }
};

TEST_F(SubPicture, PatchesOfTheMainPicturesSignalBeforeAndAfterTheSwitch) {
  // Puts indexed registers behind the two index and data pairs, so that a read through the data
  // port returns the byte preset for the selected index and a read-modify-write can be checked.
  hyxtest::IndexPortModel ports(kPage0, {{0x6E, 0x6F}, {0x90, 0x91}});
  uint8_t* page17 = ports.Port(0);
  uint8_t* page1A = ports.Port(1);
  // The signals fall into three groups. For 0x20014, 0x20017 and 0x20019, register 1A:39 loses
  // bits 2 and 3 before the switch (0xFF to 0xF3); for 0x20015, 0x20016 and 0x20018 it loses bit 2
  // (0xFF to 0xFB); 0x20009 needs no patch. When the sub picture goes off, the same bits are set
  // after the switch, so 0x01 becomes 0x0D and 0x08 becomes 0x0C.
  const struct {
    uint32_t signal;  // of the main picture
    uint32_t source;  // 0: the sub picture goes off
    uint8_t before39;
    std::vector<std::string> patches;
  } cases[] = {
      {0x20014, 2, 0xFF, {"0:2F=10", "17:00=EF", "1A:25=3F", "1A:24=3F", "1A:39=F3", "0:2F=00", "switch"}},
      {0x20017, 32, 0xFF, {"0:2F=10", "17:00=EF", "1A:25=3F", "1A:24=3F", "1A:39=F3", "0:2F=00", "switch"}},
      {0x20019, 1, 0xFF, {"0:2F=10", "17:00=EF", "1A:25=3F", "1A:24=3F", "1A:39=F3", "0:2F=00", "switch"}},
      {0x20015, 2, 0xFF, {"1A:25=3F", "1A:24=3F", "1A:39=FB", "switch"}},
      {0x20016, 2, 0xFF, {"1A:25=3F", "1A:24=3F", "1A:39=FB", "switch"}},
      {0x20018, 2, 0xFF, {"1A:25=3F", "1A:24=3F", "1A:39=FB", "switch"}},
      {0x20009, 2, 0xFF, {"switch"}},
      {0x20014, 0, 0x00, {"switch", "1A:39=0C"}},
      {0x20019, 0, 0x01, {"switch", "1A:39=0D"}},
      {0x20015, 0, 0x00, {"switch", "1A:39=04"}},
      {0x20018, 0, 0x08, {"switch", "1A:39=0C"}},
      {0x20009, 0, 0x00, {"switch"}},
  };
  // Output 0 is the main picture, so the signal given to this device below is the one that selects
  // the patches.
  fake->SetOutput(0, "hdmi");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " over 0x" + std::to_string(c.signal));
    fake->SetSignal("hdmi", c.signal);
    // The presets make changed bits visible: 17:00 starts with all bits set and ends as 0xEF, so
    // bit 4 was cleared, while 1A:24 and 1A:25 start at 0 and show the bits that are set. They are
    // renewed for each row because the previous one has altered them.
    page17[0x00] = 0xFF;
    page1A[0x39] = c.before39;
    page1A[0x24] = page1A[0x25] = 0;
    SetChipByte(kPage0 + 0x2F, 0x00);
    Clear();
    VexoSetPIPSource(0, c.source, 0, 0);
    EXPECT_EQ(c.patches, Patches());
    EXPECT_EQ(0, hyx_vexo_sem_held());
  }
}

TEST_F(SubPicture, TheSignalIsReadAgainAfterTheSwitch) {
  hyxtest::IndexPortModel ports(kPage0, {{0x6E, 0x6F}, {0x90, 0x91}});
  ports.Port(1)[0x39] = 0x00;
  fake->SetOutput(0, "hdmi");
  fake->SetSignal("hdmi", 0x20009);
  // The signal changes in the middle of the switch call. With the earlier reading, 0x20009, the
  // result would be "switch" alone; the 0x0C in 1A:39 comes from 0x20014, which is there only
  // after the switch.
  onCall = [&](const std::string& call) {
    if (call.find("SetOutputDevice 1") != std::string::npos) fake->SetSignal("hdmi", 0x20014);
  };
  VexoSetPIPSource(0, 0, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"switch", "1A:39=0C"}), Patches());
  onCall = nullptr;

  Clear();
  LogCapture logs;
  // An unmapped source ends the call before anything happens: one FATAL record, and no call in the
  // journal.
  VexoSetPIPSource(0, 8, 0, 0);
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI FATAL: **********MAP Chanel 8 FAILED"}, logs.Stop());
  EXPECT_TRUE(fake->Journal().empty());
}

// The two 9s leave no trace in the call, which names outputs 0 and 1.
TEST_F(Sources, TheSwapExchangesMainAndSubUnderTheLock) {
  VexoSetDisplaySwap(0, 9, 9);
  EXPECT_EQ(std::vector<std::string>{"sourcemanager SwapSource 0 1"}, Locked());
}

TEST_F(Sources, TunerChannelChangesReachTheInputDeviceAndTheOutputThatShowsIt) {
  // Kind 1 goes to the analog device, kinds 0 and 2 to the MPEG device. The analog signal is
  // chosen by its low byte: 208 gives 0x20002 and 0x1BC, whose low byte is 188, gives 0x20003.
  // With RF off the analog device gets the RF input but no channel change. The device is told even
  // if no output shows it; the message is sent only when one does.
  const struct {
    const char* name;
    uint32_t rf, change, kind, signal;
    const char* main;
    const char* sub;
    std::vector<std::string> journal;
    int output;  // of the TV-channel-changed message; -1 none
  } cases[] = {
      {"analog on the main picture", 1, 5, 1, 208, "parvo", "", {"device.parvo SetRFInput 1", "device.parvo SetRFChannelChanged 5 0x20002"}, 0},
      {"analog on the sub picture", 1, 5, 1, 0x1BC, "mpeg", "parvo", {"device.parvo SetRFInput 1", "device.parvo SetRFChannelChanged 5 0x20003"}, 1},
      {"analog shown nowhere", 1, 3, 1, 0, "", "", {"device.parvo SetRFInput 1", "device.parvo SetRFChannelChanged 3 0x20000"}, -1},
      {"analog, RF off", 0, 3, 1, 208, "parvo", "", {"device.parvo SetRFInput 0"}, 0},
      {"digital on the main picture", 1, 1, 2, 0, "mpeg", "", {"device.mpeg SetRFChannelChanged"}, 0},
      {"digital on the sub picture", 1, 1, 0, 0, "parvo", "mpeg", {"device.mpeg SetRFChannelChanged"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->SetOutput(0, c.main);
    fake->SetOutput(1, c.sub);
    Clear();
    VexoSetRFInputer(0, 0xEE, c.rf, c.change, c.kind, c.signal);
    std::vector<std::string> journal;
    for (const FakeCall& call : fake->Calls()) {
      if (call.text.find("Activate") != std::string::npos) continue;
      journal.push_back(call.text);
      // The lock state is checked here call by call, so the expected journal can hold the bare
      // texts.
      EXPECT_TRUE(call.locked) << call.text;
    }
    EXPECT_EQ(c.journal, journal);
    if (c.output < 0) {
      EXPECT_TRUE(recorder.messages.empty());
      continue;
    }
    ASSERT_EQ(1u, recorder.messages.size());
    const Message& m = recorder.messages[0];
    EXPECT_EQ(uint32_t(MSG_TV_CHANNEL_CHANGED), m.type);
    EXPECT_EQ(uintptr_t(c.output), m.words[0]);
    // Word 2 packs the four arguments into a byte each, in the order RF, change, kind, signal. For
    // the second row they are 1, 5, 1 and 0xBC, the signal being cut to its low byte.
    const uint8_t bytes[4] = {m.Byte(2, 0), m.Byte(2, 1), m.Byte(2, 2), m.Byte(2, 3)};
    EXPECT_EQ(uint8_t(c.rf), bytes[0]);
    EXPECT_EQ(uint8_t(c.change), bytes[1]);
    EXPECT_EQ(uint8_t(c.kind), bytes[2]);
    EXPECT_EQ(uint8_t(c.signal), bytes[3]);
  }
}

TEST_F(Sources, AnAnalogTunerThatStaysOnItsChannelResetsTheDecoder) {
  // Bits other than bit 0 are preset in the two reset registers, so the sequences below also show
  // that the pulses leave them alone: 0x10 goes to 0x11 and back.
  SetChipByte(kPage0C + 0x3F, 0x10);
  SetChipByte(kPage0C + 0x8E, 0x80);
  SetChipByte(kPage0C + 0x42, 0xFF);
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_INFO;
  LogCapture logs;
  // The channel-change argument is 0 here, which is what leads to the reset.
  VexoSetRFInputer(0, 0, 1, 0, 1, 208);
  const std::vector<std::string> records = logs.Stop();
  EXPECT_NE(records.end(), std::find(records.begin(), records.end(), "Client DisplayAPI INFO: Reset Parvo"));
  // The decoder's reset bits (pages 0x0D and 0x0C share this physical page): 0x0D 0x3F off, on;
  // 0x0C 0x8E off, on, off; 0x0D 0x3F off. Then page 0x0C registers 0x40 and 0x42.
  EXPECT_EQ((std::vector<uint32_t>{0x10, 0x11, 0x10}), ValuesAt(kPage0C + 0x3F));
  // Each list holds the writes to one address, so the order within a register is checked here, but
  // not how the writes to different registers interleave.
  EXPECT_EQ((std::vector<uint32_t>{0x80, 0x81, 0x80}), ValuesAt(kPage0C + 0x8E));
  EXPECT_EQ(std::vector<uint32_t>{0x11}, ValuesAt(kPage0C + 0x40));
  EXPECT_EQ(std::vector<uint32_t>{0x90}, ValuesAt(kPage0C + 0x42));
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(Sources, AMissingTunerDeviceIsLogged) {
  const struct {
    const char* missing;
    uint32_t kind;
    const char* record;
  } cases[] = {{"hyx.device.parvo", 1, "Client DisplayAPI FATAL: GetModule pParvoDevice failed"},
               {"hyx.device.mpeg", 2, "Client DisplayAPI FATAL: GetModule pDeviceMPEG failed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    // A device stays missing for the rows after it. That does not disturb the second row, since
    // kind 2 looks up the MPEG device and not the analog one.
    fake->SetMissing(c.missing, true);
    Clear();
    LogCapture logs;
    VexoSetRFInputer(0, 0, 1, 1, c.kind, 208);
    const std::vector<std::string> records = logs.Stop();
    ASSERT_FALSE(records.empty());
    // Other records, such as the call's trace, may come first, so the failure is expected as the
    // last one.
    EXPECT_EQ(c.record, records.back());
    EXPECT_TRUE(recorder.messages.empty());
    // The early exit on a failed lookup must give the display lock back too, or later calls would
    // find it still held.
    EXPECT_EQ(0, hyx_vexo_sem_held());
  }
}

TEST_F(Sources, ADigitalChannelChangeMakesTheMPEGPathForgetItsTiming) {
  fake->SetOutput(0, "mpeg");
  VexoSetDTVChannelChange(0, 1);  // done: nothing
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_TRUE(fake->Journal().empty());

  VexoSetDTVChannelChange(0, 0x100);  // only the low byte counts
  // Two messages in a fixed order: free run first, then the cover. The references taken below stay
  // valid because no further message is recorded until Clear, after their last use.
  ASSERT_EQ(2u, recorder.messages.size());
  const Message& freeRun = recorder.messages[0];
  EXPECT_EQ(uint32_t(MSG_FREE_RUN), freeRun.type);
  EXPECT_EQ(0u, freeRun.words[0]);
  // The free-run message carries the device's address in word 2, so it is compared with the
  // pointer the module service hands out.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Device("mpeg")), freeRun.words[1]);
  EXPECT_EQ(uintptr_t(FREERUN_SIGNALSTATUS), freeRun.words[2]);
  EXPECT_EQ(0u, freeRun.words[3]);
  const Message& cover = recorder.messages[1];
  EXPECT_EQ(uint32_t(MSG_BLUE_SCREEN), cover.type);
  EXPECT_EQ(2u, cover.words[0]);
  EXPECT_EQ(uintptr_t(BLUESCREEN_SIGNALSTATUS), cover.words[1]);
  EXPECT_EQ(0x01000000u, uint32_t(cover.words[2]));  // the output's last colour (none yet: black), on
  EXPECT_EQ((std::vector<std::string>{"device.mpeg SetHTotal 0xFFFFFFFF", "device.mpeg SetVTotal 0xFFFFFFFF",
                                      "device.mpeg SetRefSize 0xFFFFFFFF 0xFFFFFFFF"}),
            Locked());

  // With the MPEG device absent from the main picture, the same argument must neither send a
  // message nor touch that device. Other calls are tolerated, so the journal is searched rather
  // than expected to be empty.
  for (const char* main : {"parvo", ""}) {
    SCOPED_TRACE(main);
    fake->SetOutput(0, main);
    Clear();
    VexoSetDTVChannelChange(0, 0);
    EXPECT_TRUE(recorder.messages.empty());
    for (const std::string& call : fake->Journal()) EXPECT_EQ(std::string::npos, call.find("mpeg")) << call;
  }
}

TEST_F(Sources, TheCoverColourCoversOrUncoversAPicture) {
  // The argument holds on/off, red, green and blue from the top byte down, while the message
  // stores red first and the flag last. 0x01123456 gives 0x12, 0x34, 0x56 and 1. Any nonzero top
  // byte means on: 0x80 becomes 1. Output 7 goes to path 1, and 0x100 to path 0 because its low
  // byte is 0.
  const struct {
    uint32_t output, color;
    uintptr_t path;
    uint8_t red, green, blue, on;
  } cases[] = {
      {1, 0x00FF0000, 1, 0xFF, 0x00, 0x00, 0},
      {0, 0x01123456, 0, 0x12, 0x34, 0x56, 1},
      {0x100, 0x80000080, 0, 0x00, 0x00, 0x80, 1},  // the low byte of the output counts
      {7, 0x00000000, 1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    Clear();
    VexoSetScreenCoverColor(0, c.output, c.color);
    ASSERT_EQ(1u, recorder.messages.size());
    const Message& m = recorder.messages[0];
    EXPECT_EQ(uint32_t(MSG_BLUE_SCREEN), m.type);
    EXPECT_EQ(c.path, m.words[0]);
    EXPECT_EQ(uintptr_t(BLUESCREEN_APPLICATION), m.words[1]);
    EXPECT_EQ(c.red, m.Byte(3, 0));
    EXPECT_EQ(c.green, m.Byte(3, 1));
    EXPECT_EQ(c.blue, m.Byte(3, 2));
    EXPECT_EQ(c.on, m.Byte(3, 3));
  }
}

TEST_F(Sources, SyncPolarityAndModeDetectionFollowTheDeviceOfTheOutput) {
  // An output without a device answers 0 and asks nobody: the journal checked further down holds
  // just the two later queries.
  EXPECT_EQ(0, VexoGetSyncPolarity(0, 0));  // nothing on the main picture
  fake->SetOutput(0, "hdmi");
  fake->SetOutput(1, "pcscaler");
  fake->SetSyncPolarity("hdmi", 2);
  fake->SetSyncPolarity("pcscaler", 3);
  EXPECT_EQ(2, VexoGetSyncPolarity(0, 0x100));
  // A nonzero low byte of the output selects the sub picture, so 5 reads output 1, while 0x100
  // above reads output 0.
  EXPECT_EQ(3, VexoGetSyncPolarity(0, 5));
  // Without the display lock.
  EXPECT_EQ((std::vector<std::string>{"device.hdmi GetSignalSyncPolarity 0 (unlocked)",
                                      "device.pcscaler GetSignalSyncPolarity 1 (unlocked)"}),
            Locked());

  // A lambda without captures converts to the plain function pointer the call takes.
  const TFetchMpegFormat fetch = [] { return static_cast<const tagMpegFormat*>(nullptr); };
  // The function is installed when it is not null and the MPEG device is on the very output named.
  // In the third row that device is on output 1 but output 0 is asked for, so nothing is
  // installed.
  const struct {
    const char* main;
    const char* sub;
    uint32_t output;
    TFetchMpegFormat function;
    bool installed;
  } cases[] = {
      {"mpeg", "", 0, fetch, true}, {"", "mpeg", 1, fetch, true},     {"parvo", "mpeg", 0, fetch, false},
      {"mpeg", "", 1, fetch, false}, {"mpeg", "", 0, nullptr, false},
  };
  for (const auto& c : cases) {
    fake->SetOutput(0, c.main);
    fake->SetOutput(1, c.sub);
    Clear();
    VexoSetVeltraModeDetectFun(c.function, c.output);
    std::vector<std::string> calls;
    // Lock state is marked the other way round from Locked(): a held lock adds text, so the bare
    // expected string also demands that the lock is not held.
    for (const FakeCall& call : fake->Calls())
      if (call.text.find("SetMPEGModeDetectFun") != std::string::npos) calls.push_back(call.text + (call.locked ? " (locked)" : ""));
    EXPECT_EQ(c.installed ? std::vector<std::string>{"device.mpeg SetMPEGModeDetectFun function"} : std::vector<std::string>{},
              calls)
        << c.main << "/" << c.sub << " output " << c.output;
  }
}

// ------------------------------------------------------------------ the composite output

TEST_F(Sources, TheCompositeOutputsSourceAndSignalGoToTheSourceManager) {
  // Outputs 0 and 2 both lead to 0xC0000 and output 1 to 0xC0001; output 3 has no channel and
  // passes 0xFFFFFFFF, yet the input is still set. The input number appears twice, once for the
  // composite input and once as the source of output 2.
  const struct {
    uint32_t output, source;
    std::vector<std::string> journal;
  } cases[] = {
      {0, 1, {"sourcemanager SetCVBSOutOutputChannel 0xC0000", "sourcemanager SetCVBSOutInputChannel 0xB0004", "sourcemanager SetOutputDevice 2 0xB0004"}},
      {2, 9, {"sourcemanager SetCVBSOutOutputChannel 0xC0000", "sourcemanager SetCVBSOutInputChannel 0xB000C", "sourcemanager SetOutputDevice 2 0xB000C"}},
      {1, 254, {"sourcemanager SetCVBSOutOutputChannel 0xC0001", "sourcemanager SetCVBSOutInputChannel 0xB0011", "sourcemanager SetOutputDevice 2 0xB0011"}},
      {3, 3, {"sourcemanager SetCVBSOutOutputChannel 0xFFFFFFFF", "sourcemanager SetCVBSOutInputChannel 0xB0014", "sourcemanager SetOutputDevice 2 0xB0014"}},
  };
  VexoSetCVBSOutSignal(0, 0);  // activates the source manager first
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Clear();
    VexoSetCVBSOutSource(0, c.output, c.source);
    EXPECT_EQ(c.journal, Locked());
  }
  Clear();
  // The signal's low byte is looked up: 188 gives 0xD0000, and 0x1D0, which is 208, gives 0xD0006.
  VexoSetCVBSOutSignal(0, 188);
  VexoSetCVBSOutSignal(0, 205);  // the output has no SECAM
  VexoSetCVBSOutSignal(0, 0x1D0);
  EXPECT_EQ((std::vector<std::string>{"sourcemanager SetCVBSOutOutputSignal 0xD0000", "sourcemanager SetCVBSOutOutputSignal 0xFFFFFFFF",
                                      "sourcemanager SetCVBSOutOutputSignal 0xD0006"}),
            Locked());
}

TEST_F(Sources, MuteAndUnmuteOfTheCompositeOutputsByRegisters) {
  // Page 0x20: output 0 mode 0xA3 and level 0xA2; output 1 mode 0xA1 and level 0xA0.
  const uint32_t modeMP = kPage20 + 0xA3, levelMP = kPage20 + 0xA2, modePIP = kPage20 + 0xA1, levelPIP = kPage20 + 0xA0;
  // Muting clears the low two bits of the mode register, 0xFF to 0xFC. Unmuting writes the level
  // before the mode, so the level is in place when the mode changes. MPEG changes the mode alone,
  // and items 3 and 25 write nothing. Output 0x101 counts as 1 by its low byte.
  const struct {
    const char* name;
    std::function<void()> call;
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // in order
  } cases[] = {
      {"mute output 0", [] { VexoSetCVBSOutMuteOn(0); }, {{modeMP, 0xFC}}},
      {"mute output 1", [] { VexoSetCVBSOutMuteOn(0x101); }, {{modePIP, 0xFC}}},
      {"unmute 0 with RF", [] { VexoSetCVBSOutMuteOff(0, 0); }, {{levelMP, 0x91}, {modeMP, 0xFD}}},
      {"unmute 0 with AV", [] { VexoSetCVBSOutMuteOff(0, 12); }, {{levelMP, 0x9D}, {modeMP, 0xFD}}},
      {"unmute 1 with S-video", [] { VexoSetCVBSOutMuteOff(1, 4); }, {{levelPIP, 0x97}, {modePIP, 0xFF}}},
      {"unmute 0 with MPEG", [] { VexoSetCVBSOutMuteOff(0, 46); }, {{modeMP, 0xFE}}},
      {"unmute 0 with no item", [] { VexoSetCVBSOutMuteOff(0, 3); }, {}},
      {"unmute 0 with HDMI", [] { VexoSetCVBSOutMuteOff(0, 25); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t a : {modeMP, levelMP, modePIP, levelPIP}) SetChipByte(a, 0xFF);
    // The level registers start with just bit 0 set, which the expected values keep: 0x01 becomes
    // 0x91, 0x9D or 0x97 depending on the item.
    SetChipByte(levelMP, 0x01);
    SetChipByte(levelPIP, 0x01);
    Clear();
    c.call();
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    // The address window runs from the lowest to the highest of the four registers, so a write to
    // the wrong output's register would show up as well.
    for (const RegWrite& w : Trace())
      if (w.marker.empty() && w.address >= levelPIP && w.address <= modeMP) writes.emplace_back(w.address, w.value);
    EXPECT_EQ(c.writes, writes);
    EXPECT_EQ(0, hyx_vexo_sem_held());
  }
}

TEST_F(Sources, TheWSSAndTeletextInsertersOfTheCompositeOutput) {
  VexoInitWSS625Out();
  // The inserter is switched on by one write and then filled through ten consecutive byte
  // addresses, in rising order.
  std::vector<RegWrite> expected = {{0x15028C13, 1, 0x01, ""}};
  const uint8_t inserter[10] = {0x04, 0x16, 0x92, 0x00, 0xA2, 0x00, 0x00, 0x1A, 0x80, 0x61};
  for (uint32_t i = 0; i < 10; i++) expected.push_back({0x15028E00 + i, 1, inserter[i], ""});
  EXPECT_EQ(expected, Trace());
  Clear();
  VexoSetWSS625Out(1);
  VexoSetWSS625Out(0x100);
  VexoInitTTOut();
  VexoSetTTOut(0);
  VexoSetTTOut(7);
  // The argument's low byte drives bit 0 of the first WSS register: 1 gives 0x05, and 0x100 gives
  // 0x04 again. The teletext set-up makes the next four writes. After it, 0 repeats the control
  // word and 7 sets its bit 31, turning 0x08601405 into 0x88601405.
  EXPECT_EQ((std::vector<RegWrite>{{0x15028E00, 1, 0x05, ""},
                                   {0x15028E00, 1, 0x04, ""},
                                   {0x15028C13, 1, 0x01, ""},
                                   {0x15028F00, 4, 0x08601405, ""},
                                   {0x15028F10, 4, 0x94, ""},
                                   {0x15028F14, 4, 0, ""},
                                   {0x15028F00, 4, 0x08601405, ""},
                                   {0x15028F00, 4, 0x88601405, ""}}),
            Trace());
}

TEST_F(Sources, TheSCARTStatusInputsAreSampledAfterAPulse) {
  // In these rows bit 4 of d2 gives 0x01, bit 0 of d1 gives 0x10 and bit 4 of d1 gives 0x40. So
  // 0xF0 with 0x0F gives 0x11, while 0x44 in both gives 0.
  const struct {
    uint8_t d2, d1, status;
  } cases[] = {{0x50, 0x55, 0x51}, {0x44, 0x44, 0x00}, {0x40, 0x50, 0x40}, {0x00, 0x05, 0x10}, {0xF0, 0x0F, 0x11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    SetChipByte(kPage20 + 0xD2, c.d2);
    SetChipByte(kPage20 + 0xD1, c.d1);
    SetChipByte(kPage20 + 0x65, 0x81);
    Clear();
    EXPECT_EQ(c.status, VexoGetScartChannelStatus());
    // The pulse raises bit 3 and takes it back, leaving the other bits of the preset 0x81 as they
    // were.
    EXPECT_EQ((std::vector<uint32_t>{0x89, 0x81}), ValuesAt(kPage20 + 0x65));
  }
}

}  // namespace
}  // namespace paneltest
