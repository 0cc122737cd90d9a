// The source manager as the module service makes it: the road of a source change seen by the
// devices and by a handler of the messages, the outputs' edge cases, swaps, and the registration
// of the four handlers at activation.
#include <gtest/gtest.h>

#include "chain_fixture.h"

namespace displaytest {
namespace {

using Lines = std::vector<std::string>;

// Adds a recorder for three message types to the chain, so that a test reads device calls and
// messages as one ordered list. A message line holds the type, the output and the device; type 3
// adds the new channel in hex, type 9 the requester and the lock flag.
class SourceManager : public Chain {
 protected:
  void SetUp() override {
    Chain::SetUp();
    Activate("sourcechangehandler", {MSG_BEFORE_SOURCE_CHANGE, MSG_AFTER_SOURCE_CHANGE, MSG_FREE_RUN});
    // Taking the journal empties it; without this the lines of the activation would be part of the
    // first road a test reads.
    Take();
  }
  // Journal lines of the devices and of the three recorded types only.
  Lines Road() {
    Lines out;
    // The type is told by the first character alone. Device lines lose their 11-character prefix,
    // so "hyx.device.hdmi enable 0 10014" becomes "hdmi enable 0 10014".
    for (const std::string& line : Take())
      if (line.rfind("hyx.device.", 0) == 0 || line[0] == '3' || line[0] == '4' || line[0] == '9')
        out.push_back(line.rfind("hyx.device.", 0) == 0 ? line.substr(11) : line);
    return out;
  }
};

// Every change of the main picture also carries the weak-signal detector's lock wish (type 9,
// requester 2), posted while the after-source-change message is delivered.
TEST_F(SourceManager, TheRoadOfEachChangeOfAnOutput) {
  // The rows run in order on one source manager, and each starts from the outputs the rows before
  // it left. Moving or dropping a row changes what later rows must expect: the second row
  // reconnects only because the first put HDMI on the main picture.
  struct Step {
    const char* what;
    uint32_t output, channel;
    ZuResult result;
    // Empty where the request changes nothing, and also where it fails: a refused channel or
    // output must be noticed before the old device is disabled. A change to another input disables
    // the old device before the type 3 message, a change to no input after it.
    Lines road;
    const char* shown;  // the output's device afterwards
  } steps[] = {
      {"HDMI to the main picture", 0, 0x10014, ZU_OK, {"3 0 hdmi 10014", "hdmi enable 0 10014", "9 0 hdmi 2 1", "4 0 hdmi"}, "hdmi"},
      {"the HDMI input again is connected again", 0, 0x10014, ZU_OK,
       {"hdmi disable 0", "3 0 hdmi 10014", "hdmi enable 0 10014", "9 0 hdmi 2 1", "4 0 hdmi"}, "hdmi"},
      {"another device: the old one goes first", 0, 0x10001, ZU_OK,
       {"hdmi disable 0", "3 0 hdscaler 10001", "hdscaler enable 0 10001", "9 0 hdscaler 2 1", "4 0 hdscaler"},
       "hdscaler"},
      {"the same device and channel: nothing", 0, 0x10001, ZU_OK, {}, "hdscaler"},
      {"the same device, another channel", 0, 0x10002, ZU_OK,
       {"hdscaler disable 0", "3 0 hdscaler 10002", "hdscaler enable 0 10002", "9 0 hdscaler 2 1", "4 0 hdscaler"},
       "hdscaler"},
      {"a channel without a device", 0, 0x10010, ZU_E_FAIL, {}, "hdscaler"},
      {"the main picture to no input", 0, 0x10000, ZU_OK,
       {"9 0 hdscaler 1 0", "3 0 hdscaler 10000", "hdscaler disable 0"}, nullptr},
      {"an empty output to no input", 0, 0x10000, ZU_OK, {}, nullptr},
      {"the sub picture", 1, 0x10001, ZU_OK, {"3 1 hdscaler 10001", "hdscaler enable 1 10001", "4 1 hdscaler"}, "hdscaler"},
      {"the sub picture again: nothing", 1, 0x10001, ZU_OK, {}, "hdscaler"},
      {"the sub picture to no input: no free run", 1, 0xB0014, ZU_OK, {"3 1 hdscaler B0014", "hdscaler disable 1"}, nullptr},
      {"HDMI to the composite output", 2, 0xB0010, ZU_OK, {"3 2 hdmi B0010", "hdmi enable 2 B0010", "4 2 hdmi"}, "hdmi"},
      {"its HDMI channel again: nothing", 2, 0xB0010, ZU_OK, {}, "hdmi"},
      {"output 3", 3, 0x10014, ZU_E_FAIL, {}, nullptr},
      {"output -1", 0xFFFFFFFF, 0x10014, ZU_E_FAIL, {}, nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The cast lets a row pass numbers outside the three outputs, 3 and 0xFFFFFFFF, which must be
    // refused.
    EXPECT_EQ(s.result, sm->SetOutputDevice(EOutputType(s.output), s.channel));
    EXPECT_EQ(s.road, Road());
    TIDevice* shown = sm->GetOuputDevice(EOutputType(s.output));
    EXPECT_EQ(s.shown ? "hyx.device." + std::string(s.shown) : "(none)", shown ? shown->GetDeviceName() : "(none)");
  }
}

// Two failures with opposite effects. An unknown channel leaves the connected device alone, while
// a device that fails to enable has already replaced the old one, so an error result alone does
// not tell the caller which device is on the output.
TEST_F(SourceManager, AChannelWithoutADeviceIsLoggedAndAFailedEnableStillConnects) {
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10004));
  Take();
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZU_E_FAIL, sm->SetOutputDevice(OUTPUT_MP, 0xABCDE));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, log.find("Can not find device for channel:000abcde")) << log;
  EXPECT_NE(std::string::npos, log.find("FATAL")) << log;
  EXPECT_EQ(Lines{}, Road());
  EXPECT_EQ(Device("parvo"), static_cast<FakeDevice*>(sm->GetOuputDevice(OUTPUT_MP)));

  // The enable result is passed back unchanged, yet the type 4 message still goes out and the
  // output keeps the new device.
  Device("hdmi")->enableResult = ZU_E_OUTOFMEMORY;
  EXPECT_EQ(ZU_E_OUTOFMEMORY, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  EXPECT_EQ((Lines{"parvo disable 0", "3 0 hdmi 10014", "hdmi enable 0 10014", "9 0 hdmi 2 1", "4 0 hdmi"}), Road());
  EXPECT_EQ(Device("hdmi"), static_cast<FakeDevice*>(sm->GetOuputDevice(OUTPUT_MP)));
}

// A swap runs as two whole source changes, first on the first output, then on the second. In
// between hdscaler is enabled on both outputs, because its disable on output 1 comes only with the
// second change.
TEST_F(SourceManager, SwapsExchangeSourcesWithinOneChannelFamily) {
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  EXPECT_EQ(ZU_E_FAIL, sm->SwapSource(OUTPUT_MP, OUTPUT_PIP));  // the sub picture is empty
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_PIP, 0x10001));
  Take();
  EXPECT_EQ(ZU_OK, sm->SwapSource(OUTPUT_MP, OUTPUT_PIP));
  EXPECT_EQ((Lines{"hdmi disable 0", "3 0 hdscaler 10001", "hdscaler enable 0 10001", "9 0 hdscaler 2 1", "4 0 hdscaler",
                   "hdscaler disable 1", "3 1 hdmi 10014", "hdmi enable 1 10014", "4 1 hdmi"}),
            Road());
  EXPECT_STREQ("hyx.device.hdscaler", sm->GetOuputDevice(OUTPUT_MP)->GetDeviceName());
  EXPECT_STREQ("hyx.device.hdmi", sm->GetOuputDevice(OUTPUT_PIP)->GetDeviceName());

  // The composite output's source is its input channel: the component input on 0xB0000 there and
  // 0x10001 on the sub picture is no swap of one family.
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_CVBSOUT, 0xB0000));
  Take();
  HYX_LogManager::GetLogger("TSourceManager");
  // The refusal is expected in the log once the level is SEVERE. The level is set by logger name
  // through static functions and would outlast this test, so it goes back to FATAL afterwards.
  HYX_LogManager::ChangeLoggerLevel("TSourceManager", HYX_LOG_SEVERE);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZU_E_FAIL, sm->SwapSource(OUTPUT_PIP, OUTPUT_CVBSOUT));
  // The logged channel is the sub picture's current one, 0x10014, which it took over in the swap
  // above.
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Can not swap channel:00010014"));
  HYX_LogManager::ChangeLoggerLevel("TSourceManager", HYX_LOG_FATAL);
  EXPECT_EQ(Lines{}, Road());
  EXPECT_EQ(ZU_E_FAIL, sm->SwapSource(OUTPUT_MP, EOutputType(3)));
  EXPECT_EQ(Lines{}, Road());
}

// The three settings are read back after all of them were written, each with a different value, so
// a setter that wrote into another's field would show.
TEST_F(SourceManager, SettingsOfTheCompositeOutputAndTheCallbacksAreKept) {
  EXPECT_EQ(0xD0006u, sm->GetCVBSOutOutputSignal());
  EXPECT_EQ(nullptr, sm->GetBeforeSignalChangeCallBack());
  EXPECT_EQ(nullptr, sm->GetAfterSignalChangeCallback());
  EXPECT_EQ(nullptr, sm->GetOuputDevice(EOutputType(5)));
  sm->SetCVBSOutOutputSignal(0xD0000);
  sm->SetCVBSOutOutputChannel(0xC0001);
  sm->SetCVBSOutInputChannel(0xB0003);
  EXPECT_EQ(0xD0000u, sm->GetCVBSOutOutputSignal());
  EXPECT_EQ(0xC0001u, sm->GetCVBSOutOutputChannel());
  EXPECT_EQ(0xB0003u, sm->GetCVBSOutInputChannel());
  void (*before)(int) = [](int) {};
  void (*after)(int, int) = [](int, int) {};
  sm->SetBeforeSignalChangeCallBack(before);
  sm->SetAfterSignalChangeCallback(after);
  EXPECT_EQ(before, sm->GetBeforeSignalChangeCallBack());
  EXPECT_EQ(after, sm->GetAfterSignalChangeCallback());
  // The display information comes from the publisher until the module service lets it go.
  EXPECT_NE(nullptr, sm->GetShareMemData());
  EXPECT_EQ(0u, sm->GetShareMemUpdate(0));
  EXPECT_EQ(ZU_OK, Get<TIModule>("hyx.sourcemanager")->DeActivate());
  EXPECT_EQ(nullptr, sm->GetShareMemData());
  EXPECT_EQ(60, sm->GetCRTCFrameRate());  // asked of the free-run handler, which wrote nothing yet
}

// A handler standing in for one of the four under its module name, journaling "NAME TYPE".
class NamedHandler : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<NamedHandler>, public TIEventHandler {
 public:
  ZUNO_BEGIN_MAP(NamedHandler)
  ZUNO_INTERFACE_ENTRY(TIEventHandler)
  ZUNO_END_MAP()
  static NamedHandler* Make(const std::string& name, std::vector<std::string>* journal) {
    // CreateInstance hands out the interface with one reference, which passes to the caller of
    // Make and must be released there.
    TIEventHandler* h = nullptr;
    ZunoCreator<ZunoObjNoLock<NamedHandler>>::CreateInstance(nullptr, IID_TIEventHandler, reinterpret_cast<void**>(&h));
    auto* made = static_cast<NamedHandler*>(h);
    made->name = name;
    made->journal = journal;
    return made;
  }
  ZuResult ProcessEvent(TTMessage* message) override {
    journal->push_back(name + " " + std::to_string(message->GetMessageType()));
    return ZU_OK;
  }
  std::string name;
  // Borrowed, not owned: the journal must outlive the handler. Make sets it, and ProcessEvent
  // writes through it without a check for null.
  std::vector<std::string>* journal = nullptr;
};

class Registration : public Chain {
 protected:
  void PlaceHandlers() {
    for (const char* name : {"sourcechangehandler", "freerunlockhandler", "sharememhandler", "weaksignalhandler"}) {
      NamedHandler* h = NamedHandler::Make(name, &journal);
      placer->PlaceModule((std::string("hyx.custom.") + name).c_str(), static_cast<TIEventHandler*>(h));
      static_cast<TIEventHandler*>(h)->Release();
    }
  }
  // Posts one message of each type and returns who heard it, in order.
  Lines Hearers() {
    TIMessageManager* m = Messages();
    for (uint32_t type : {3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u, 18u, 19u, 21u}) {
      TTMessage message(type);
      // A marker goes in before each post, so a type without a handler still shows and the lines
      // under it belong to that type.
      journal.push_back("-- " + std::to_string(type));
      m->PostMessage(&message);
    }
    return Take();
  }
};

// Within one type the handlers are heard in a fixed order: freerunlockhandler,
// sourcechangehandler, sharememhandler, weaksignalhandler. A handler not registered for a type is
// simply missing, so type 8 has one line and type 3 has four.
TEST_F(Registration, ActivationRegistersTheFourHandlersInOrder) {
  PlaceHandlers();
  ASSERT_NE(nullptr, Chain::SourceManager());
  EXPECT_EQ((Lines{"-- 3",  "freerunlockhandler 3", "sourcechangehandler 3", "sharememhandler 3", "weaksignalhandler 3",
                   "-- 4",  "freerunlockhandler 4", "sourcechangehandler 4", "weaksignalhandler 4",
                   "-- 5",  "freerunlockhandler 5", "sourcechangehandler 5", "weaksignalhandler 5",
                   "-- 7",  "freerunlockhandler 7", "sourcechangehandler 7", "sharememhandler 7", "weaksignalhandler 7",
                   "-- 8",  "sourcechangehandler 8",
                   "-- 9",  "freerunlockhandler 9",
                   "-- 16", "sourcechangehandler 16",
                   "-- 17", "sourcechangehandler 17",
                   "-- 18", "sourcechangehandler 18",
                   "-- 19", "sharememhandler 19",
                   "-- 21", "freerunlockhandler 21", "weaksignalhandler 21"}),
            Hearers());
  // A stand-in publisher without the display-information interface: no block, no announcements.
  EXPECT_EQ(nullptr, Chain::SourceManager()->GetShareMemData());
  EXPECT_EQ(0u, Chain::SourceManager()->GetShareMemUpdate(0));
}

// Registration is all or nothing. Even with weaksignalhandler blocked, the last in the order
// above, the three before it must not stay registered for a manager that was never handed out.
TEST_F(Registration, AMissingModuleLeavesEverythingUnregistered) {
  for (const char* missing : {"hyx.hxdhandler", "hyx.messagemanager", "hyx.timeservice", "hyx.window.wce", "hyx.device",
                              "hyx.custom.sourcechangehandler", "hyx.custom.freerunlockhandler",
                              "hyx.custom.sharememhandler", "hyx.custom.weaksignalhandler"}) {
    SCOPED_TRACE(missing);
    // Each round needs its own module service, since the block of the round before would carry
    // over.
    Rebuild();
    PlaceHandlers();
    placer->BlockModule(missing, 1);
    void* p = nullptr;
    EXPECT_EQ(ZU_E_FAIL, service->GetModule("hyx.sourcemanager", IID_TISourceManager, &p));
    if (std::string(missing) == "hyx.messagemanager") continue;  // nobody to post to
    Lines heard;
    for (const std::string& line : Hearers())
      if (line.rfind("--", 0) != 0) heard.push_back(line);
    EXPECT_EQ(Lines{}, heard);
  }
}

}  // namespace
}  // namespace displaytest
