// Where the pictures sit: the window manager's entries against the Window stand-in's journal (one
// call each, under the display lock, arguments narrowed as the caller's codes are), the custom
// window's check, the two style entries in their order among the messages and device calls, what
// a missing module leaves, and the register entries against the simulated chip.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "display/component_common.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

// Compared letter for letter with the captured record, so a test that expects it also fails when
// an entry logs anything more, such as a second lookup failure.
const char kMissing[] = "Client DisplayAPI FATAL: GetModule hyx.window.windowmanger failed";

// The fixture is its own message handler, so three sources end up in one ordered list: messages
// arrive through ProcessEvent and device calls through onCall, both as they happen, while the
// window manager's calls must be fetched from its journal. Fetching them before each pushed line
// keeps the order true.
class Windows : public Client, public TIEventHandler {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(1, Start());
    void* out = nullptr;
    ASSERT_EQ(ZU_OK, GetModuleService()->GetModule("hyx.window.windowmanager", IID_TIWindowManagerTest, &out));
    manager = static_cast<TIWindowManagerTest*>(out);
    out = nullptr;
    ASSERT_EQ(ZU_OK, GetModuleService()->GetModule("hyx.messagemanager", IID_TIMessageManager, &out));
    messages = static_cast<TIMessageManager*>(out);
    for (uint32_t type : {MSG_BLUE_SCREEN, MSG_VIDEO_STYLE_CHANGED}) messages->RegisterHandler(type, this);
    // Draining first puts manager calls made before this device call ahead of it in the timeline.
    // Activations are dropped because the tests compare whole timelines and do not list them.
    onCall = [this](const std::string& text) {
      Drain();
      if (text.find(" Activate") == std::string::npos) timeline.push_back(text);
    };
    manager->ClearCalls();
    fake->ClearJournal();
  }
  void TearDown() override {
    // The hook goes first: it reads the manager's journal, which must not happen for device calls
    // made while the base class shuts the client down.
    onCall = nullptr;
    // Null when SetUp stopped at an earlier assertion, in which case nothing was registered.
    if (messages)
      for (uint32_t type : {MSG_BLUE_SCREEN, MSG_VIDEO_STYLE_CHANGED}) messages->UnregisterHandler(type, this);
    // Tests that block the window manager leave it blocked and rely on this line to lift the
    // block, also when they end early at an assertion.
    if (ServiceTest()) ServiceTest()->BlockModule("hyx.window.windowmanager", 0);
    Client::TearDown();
  }

  // The window manager's calls since the last ClearCalls, each marked " (unlocked)" when the
  // caller did not hold the display lock.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    const uint32_t count = manager->GetCallCount();
    for (uint32_t i = 0; i < count; i++) {
      char text[512] = {};
      uint8_t locked = 0;
      EXPECT_EQ(ZU_OK, manager->GetCall(i, text, sizeof text, &locked));
      out.push_back(std::string(text) + (locked ? "" : " (unlocked)"));
    }
    return out;
  }
  void Clear() {
    manager->ClearCalls();
    fake->ClearJournal();
    timeline.clear();
    // Must go back to 0 together with the journal. Left at 3, say, with two new calls in the fresh
    // journal, Drain would start past both of them and the timeline would miss them.
    drained = 0;
  }
  // Moves the window manager's new calls into the timeline.
  void Drain() {
    // Calls returns everything since the last clear, so drained marks where the new part begins:
    // with drained at 2 and four calls in the journal, only entries 2 and 3 are appended.
    std::vector<std::string> calls = Calls();
    for (size_t i = drained; i < calls.size(); i++) timeline.push_back("window " + calls[i]);
    drained = calls.size();
  }
  std::vector<std::string> Timeline() {
    // Picks up manager calls made after the last message or device call, which no push has drained
    // yet.
    Drain();
    return timeline;
  }

  // TIEventHandler: the style entries' messages go into the timeline.
  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  // The count is ignored because the test framework owns the fixture; TearDown unregisters it
  // before it goes away.
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* m) override {
    // The manager's calls so far happened before this message, so they have to enter the timeline
    // first.
    Drain();
    char text[96];
    if (m->GetMessageType() == MSG_BLUE_SCREEN) {
      // One word carries two things: the colour in the low 24 bits and the switch in the bits
      // above. 0x01000000 therefore reads as colour 000000, on.
      const uint32_t word3 = uint32_t(m->Word(3));
      snprintf(text, sizeof text, "blue screen output %u source %u colour %06X %s", unsigned(m->Word(1)),
               unsigned(m->Word(2)), unsigned(word3 & 0xFFFFFF), (word3 >> 24) ? "on" : "off");
    } else {
      // The message carries the device as a pointer in an integer word. Its name is turned into
      // text here, during delivery, so the timeline keeps no pointer to it.
      TIDevice* device = reinterpret_cast<TIDevice*>(m->Word(2));
      snprintf(text, sizeof text, "style changed output %u device %s style %u", unsigned(m->Word(1)),
               device ? device->GetDeviceName() : "none", unsigned(m->Word(3)));
    }
    timeline.push_back(text);
    return ZU_OK;
  }

  TIWindowManagerTest* manager = nullptr;
  TIMessageManager* messages = nullptr;
  std::vector<std::string> timeline;
  // How many entries of the manager's journal are already in the timeline.
  size_t drained = 0;
};

// Rectangle 0 is the outer one and rectangle 1 the one checked against it. Rectangle 5 gets signed
// values of its own so that a journal line shows the whole structure arriving, not just the two
// rectangles the check looks at.
TCustomWindow Custom(TWindow outer, TWindow inner) {
  TCustomWindow window = {};
  window.window[0] = outer;
  window.window[1] = inner;
  window.window[5] = {-1, 2, -3, 4};
  return window;
}

// The negative members show the narrowing to unsigned 16 bits in the journal: -20 becomes 65516
// and -10 becomes 65526.
const VexoBMLArea kArea = {9, -20, 960, -10, 540, 960, 540};

struct ManagerCase {
  const char* name;
  std::function<void()> call;
  const char* journal;
};

TEST_F(Windows, EachEntryMakesOneWindowManagerCallUnderTheLockWithItsArgumentsNarrowed) {
  // Most codes carry bits above the low byte to show they are cut off: 0x102 arrives as 2, 0x168
  // as 104. Plain values such as the screen value or the demo mask keep all 32 bits. The POP
  // switch is also reduced to 0 or 1, so 5 arrives as 1 and 0x100 as 0, while its other two
  // arguments keep their byte, 0x1FF giving 255.
  const ManagerCase cases[] = {
      {"VexoSetScreen", [] { VexoSetScreen(0, 0x102, 0x12345678); }, "SetScreen 2 0x12345678"},
      {"VexoGetScreen", [] { VexoGetScreen(0, 0x168); }, "GetScreen 104"},
      {"VexoSetPIPLocation", [] { VexoSetPIPLocation(0, 0x103); }, "SetPIPLocation 3"},
      {"VexoSetPOP on", [] { VexoSetPOP(0, 5, 0, 1); }, "SetPOP 1 0 1"},
      {"VexoSetPOP off", [] { VexoSetPOP(0, 0x100, 0x102, 0x1FF); }, "SetPOP 0 2 255"},
      {"VexoSetAFDStyle", [] { VexoSetAFDStyle(0, 0x10A); }, "SetAFDStyle 10"},
      {"VexoAutoPhase", [] { VexoAutoPhase(0); }, "AutoPhase"},
      {"VexoSetDemoMode", [] { VexoSetDemoMode(0, 0x80000004, 0x101); }, "SetDemoMode 0x80000004 1"},
      {"VexoSetMHEGSceneAspectRatio", [] { VexoSetMHEGSceneAspectRatio(0, 0x203); }, "SetMHEGSceneAspectRatio 3"},
      {"VexoSetMHEGVideoMode", [] { VexoSetMHEGVideoMode(0, 2); }, "SetMHEGVideoMode 2"},
      {"VexoSetWidescreenAlignment", [] { VexoSetWidescreenAlignment(0, 0x301); }, "SetWidescreenAlignment 1"},
      {"VexoSetCustomerWindow",
       [] { VexoSetCustomerWindow(0, 0x101, Custom({-100, 1000, -50, 700}, {-100, 1000, -50, 700})); },
       "SetMPPPSpecifiedWindow 1 [-100,1000,-50,700] [-100,1000,-50,700] [0,0,0,0] [0,0,0,0] [0,0,0,0] [-1,2,-3,4]"},
      {"VexoSetCustomerOSDWindow",
       [] { VexoSetCustomerOSDWindow(0, 1, 2, 3, 0xFFFFFFFF, 0x12345, 0xFFFF, 7, 8, 9, 10, 11, 12, 13, 0x80000000); },
       "SetOSDSpecifiedWindow 0x1 0x2 0x3 0xFFFFFFFF 0x2345 0xFFFF 0x7 0x8 0x9 0xA 0xB 0xC 0xD 0x80000000"},
      {"VexoSetDisplayLogicalWindow", [] { VexoSetDisplayLogicalWindow(0, 0x101, 0x203, &kArea); },
       "SetDisplayLogicalWindow 1 3 [9,65516,960,65526,540,960,540]"},
      {"VexoGetOSDWindowLocation",
       [] {
         // Left unset on purpose: this case looks at the journal only, and the values handed back
         // have a test of their own.
         TWindow location;
         VexoGetOSDWindowLocation(0, 0x102, &location);
       },
       "GetOSDWindowLocation 2"},
      {"VexoGetCurrentDisplayRatioInfo main",
       [] {
         uint32_t a, b, c, d;
         VexoGetCurrentDisplayRatioInfo(0, 0x100, &a, &b, &c, &d);
       },
       "GetCurrentDisplayRatioInfo 0"},
      {"VexoGetCurrentDisplayRatioInfo sub",
       [] {
         // The picture code is reduced to 0 or 1 after narrowing: 7 means the sub picture, while
         // 0x100 in the case before has a zero low byte and means the main one.
         uint32_t a, b, c, d;
         VexoGetCurrentDisplayRatioInfo(0, 7, &a, &b, &c, &d);
       },
       "GetCurrentDisplayRatioInfo 1"},
      {"VexoSetDisplayMirrorType", [] { VexoSetDisplayMirrorType(0x10003); }, "SetDisplayMirrorType 0x10003"},
      {"VexoSetScreenMoveWindow", [] { VexoSetScreenMoveWindow(0x1FF, 1, 0xFFFFFFFE, 3); },
       "SetScreenMoveWindow 255 0x1 0xFFFFFFFE 0x3"},
  };
  for (const ManagerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    LogCapture logs;
    c.call();
    EXPECT_EQ(std::vector<std::string>{c.journal}, Calls());
    EXPECT_TRUE(logs.Stop().empty());
    EXPECT_EQ(0, hyx_vexo_sem_held());
  }
  EXPECT_TRUE(fake->Journal().empty());
}

TEST_F(Windows, AMissingWindowManagerEndsEveryEntryWithTheSameLineAndItsFailureValue) {
  ASSERT_EQ(ZU_OK, ServiceTest()->BlockModule("hyx.window.windowmanager", 1));
  // Both outputs need a device here. The style entries return silently when the output has none,
  // and would then never reach the lookup that logs the expected record.
  fake->SetOutput(0, "parvo");
  fake->SetOutput(1, "hdscaler");
  fake->ClearJournal();
  // Entries without a result use the comma operator to yield -1, so they fit the same column as
  // the two that return a value: 0 from VexoSetScreen and 1 from VexoGetScreen.
  const struct {
    const char* name;
    std::function<int64_t()> call;
    int64_t result;
  } cases[] = {
      {"VexoSetScreen", [] { return int64_t(VexoSetScreen(0, 1, 5)); }, 0},
      {"VexoGetScreen", [] { return int64_t(VexoGetScreen(0, 104)); }, 1},
      {"VexoSetPIPLocation", [] { return VexoSetPIPLocation(0, 1), -1; }, -1},
      {"VexoSetPOP", [] { return VexoSetPOP(0, 1, 0, 1), -1; }, -1},
      {"VexoSetAFDStyle", [] { return VexoSetAFDStyle(0, 1), -1; }, -1},
      {"VexoAutoPhase", [] { return VexoAutoPhase(0), -1; }, -1},
      {"VexoSetDemoMode", [] { return VexoSetDemoMode(0, 1, 1), -1; }, -1},
      {"VexoSetMHEGSceneAspectRatio", [] { return VexoSetMHEGSceneAspectRatio(0, 1), -1; }, -1},
      {"VexoSetMHEGVideoMode", [] { return VexoSetMHEGVideoMode(0, 1), -1; }, -1},
      {"VexoSetWidescreenAlignment", [] { return VexoSetWidescreenAlignment(0, 1), -1; }, -1},
      {"VexoSetCustomerWindow",
       [] { return VexoSetCustomerWindow(0, 0, Custom({0, 9, 0, 9}, {0, 9, 0, 9})), -1; }, -1},
      {"VexoSetCustomerOSDWindow",
       [] { return VexoSetCustomerOSDWindow(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14), -1; }, -1},
      {"VexoSetDisplayLogicalWindow", [] { return VexoSetDisplayLogicalWindow(0, 1, 1, &kArea), -1; }, -1},
      {"VexoGetOSDWindowLocation",
       [] {
         TWindow location = {1, 2, 3, 4};
         VexoGetOSDWindowLocation(0, 1, &location);
         // The sum is 1 + 2 + 3 + 4 = 10 as long as the caller's record is left as it was.
         return int64_t(location.wHStart + location.wHEnd + location.wVStart + location.wVEnd);
       },
       10},
      {"VexoSetDisplayMirrorType", [] { return VexoSetDisplayMirrorType(1), -1; }, -1},
      {"VexoSetScreenMoveWindow", [] { return VexoSetScreenMoveWindow(1, 2, 3, 4), -1; }, -1},
      {"VexoSetMPStyle", [] { return VexoSetMPStyle(0, 1), -1; }, -1},
      {"VexoSetPIPStyle", [] { return VexoSetPIPStyle(0, 1), -1; }, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    LogCapture logs;
    EXPECT_EQ(c.result, c.call());
    EXPECT_EQ(std::vector<std::string>{kMissing}, logs.Stop());
    EXPECT_EQ(0, hyx_vexo_sem_held());
    // For the style entries this fixes the order: the manager is looked up before the picture is
    // covered, so a failure cannot leave it covered.
    EXPECT_TRUE(Timeline().empty());  // no message, no device call
  }
}

TEST_F(Windows, ScreenResultsAreTheManagersLowByteAndValuesReadBack) {
  // Only the low byte of the answer comes back, so a nonzero answer can still read as 0: 0x100
  // gives 0 and 0x1A5 gives 0xA5.
  const struct {
    uint32_t answer;
    uint32_t result;
  } cases[] = {{1, 1}, {0, 0}, {0x100, 0}, {0x1A5, 0xA5}, {0xFFFFFFFF, 0xFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Holds for one call only; the unscripted calls further down get 1 again.
    manager->SetNextScreenAnswer(c.answer);
    EXPECT_EQ(c.result, VexoSetScreen(0, 8, 0));
  }
  // The value reaches the manager as the caller's copy: it keeps what it was given.
  EXPECT_EQ(1u, VexoSetScreen(0, 0x55, 0xCAFEF00D));
  // Code 0x155 narrows to 0x55, the code just written, and the value returns with all 32 bits.
  EXPECT_EQ(0xCAFEF00Du, VexoGetScreen(0, 0x155));
  EXPECT_EQ(1u, VexoSetScreen(0, 1, 0x12345));  // H position, 16 bits
  // The position is set with code 1 but read with 0x65, which is 101, and only 16 bits are kept:
  // 0x12345 comes back as 0x2345.
  EXPECT_EQ(0x2345u, VexoGetScreen(0, 0x65));
}

TEST_F(Windows, SetScreenLogsItsCommandAndValueFirst) {
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_INFO;
  LogCapture logs;
  VexoSetScreen(0, 0x104, 0xABC);
  VexoSetDemoMode(0, 0x20, 1);  // FINE: not shown at INFO
  // The command is logged after narrowing, 0x104 as 0x4, and the value in full. Being the only
  // record, it also shows that the demo mode line stays below INFO.
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI INFO: Enter VexoSetScreen:Command=0x4, Value=0xabc"},
            logs.Stop());
}

TEST_F(Windows, DemoModeLogsItsMaskAndSwitchBeforeTheLookup) {
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_FINE;
  // With the lookup failing, its FATAL record marks the moment of the lookup, and the demo mode
  // line has to stand before it.
  ASSERT_EQ(ZU_OK, ServiceTest()->BlockModule("hyx.window.windowmanager", 1));
  LogCapture logs;
  // The switch is judged by its low byte, so 0x100 is logged as FALSE.
  VexoSetDemoMode(0, 0x1F, 0x100);
  std::vector<std::string> records = logs.Stop();
  // At FINE the entries also trace their way in and out; those records are removed so that the
  // comparison sees only the two of interest.
  std::vector<std::string> untraced;
  for (const std::string& r : records)
    if (r.find(" IN") == std::string::npos && r.find(" OUT") == std::string::npos) untraced.push_back(r);
  EXPECT_EQ((std::vector<std::string>{"Client DisplayAPI FINE: Demo mode:1f,FALSE", kMissing}), untraced);
}

TEST_F(Windows, ReadBackEntriesFillTheCallersRecordsFromTheManager) {
  // A negative start checks that the sign survives the copy into the caller's record.
  const TWindow scripted = {-8, 1366, 4, 768};
  manager->SetOSDWindowLocation(&scripted);
  TWindow location = {};
  VexoGetOSDWindowLocation(0, 1, &location);
  EXPECT_EQ(-8, location.wHStart);
  EXPECT_EQ(1366, location.wHEnd);
  EXPECT_EQ(4, location.wVStart);
  EXPECT_EQ(768, location.wVEnd);

  const uint32_t words[4] = {16, 9, 0xFFFFFFFF, 1000};
  manager->SetDisplayRatioInfo(words);
  uint32_t a = 0, b = 0, c = 0, d = 0;
  VexoGetCurrentDisplayRatioInfo(0, 1, &a, &b, &c, &d);
  EXPECT_EQ((std::vector<uint32_t>{16, 9, 0xFFFFFFFF, 1000}), (std::vector<uint32_t>{a, b, c, d}));
}

TEST_F(Windows, ACustomWindowReachesTheManagerOnlyWhenItsSecondRectangleLiesInsideTheFirst) {
  // The edges are inclusive and compared as signed numbers on both axes. An inner rectangle equal
  // to this one passes, as does a start of -99 or an end of 499, while a start of -101 or an end
  // of 501 is refused.
  const TWindow outer = {-100, 500, -40, 300};
  const struct {
    const char* name;
    TWindow inner;
    bool passed;
  } cases[] = {
      {"same", outer, true},
      {"inside", {-99, 499, -39, 299}, true},
      {"negative starts inside", {-1, 0, -1, 0}, true},
      {"zero starts right of negative ones", {0, 400, 0, 200}, true},  // unsigned, -100 would lie above 0
      {"left of it", {-101, 400, 0, 200}, false},
      {"right of it", {0, 501, 0, 200}, false},
      {"above it", {0, 400, -41, 200}, false},
      {"below it", {0, 400, 0, 301}, false},
      {"wider", {-200, 600, -40, 300}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    LogCapture logs;
    VexoSetCustomerWindow(0, 0, Custom(outer, c.inner));
    EXPECT_EQ(c.passed ? 1u : 0u, Calls().size());
    EXPECT_TRUE(logs.Stop().empty());  // ignored without a word
  }
}

TEST_F(Windows, ANullLogicalWindowDoesNothing) {
  VexoSetDisplayLogicalWindow(0, 1, 1, nullptr);
  EXPECT_TRUE(Calls().empty());
  // The null return must not leave the display lock held.
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(Windows, MainPictureStylesAreMappedCoveredSetAnnouncedAndUncovered) {
  fake->SetOutput(0, "parvo");
  // Styles 0 to 8 map to 0x90000 plus the style; the later ones follow no such rule. Style 10
  // alone switches the automatic style on. Styles without a code (9, 11, 16, 255) pass 0x0 and
  // still run the whole sequence. 0x10A narrows to 10.
  const struct {
    uint32_t style;
    const char* code;
    unsigned automatic;
  } cases[] = {
      {0, "0x90000", 0},  {1, "0x90001", 0},  {2, "0x90002", 0},    {3, "0x90003", 0},   {4, "0x90004", 0},
      {5, "0x90005", 0},  {6, "0x90006", 0},  {7, "0x90007", 0},    {8, "0x90008", 0},   {9, "0x0", 0},
      {10, "0x90009", 1}, {11, "0x0", 0},     {12, "0x9001A", 0},   {13, "0x9000B", 0},  {14, "0x90017", 0},
      {15, "0x90016", 0}, {16, "0x0", 0},     {0x10A, "0x90009", 1}, {255, "0x0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    Clear();
    VexoSetMPStyle(0, c.style);
    // The message announces the caller's style byte, not the mapped code: for style 10 the manager
    // gets 0x90009 but listeners are told 10.
    const std::string announced = std::to_string(uint8_t(c.style));
    // The order is the point: the picture is covered first, the style and the automatic switch
    // change behind the cover, listeners are told, and only then is it uncovered.
    EXPECT_EQ((std::vector<std::string>{"blue screen output 0 source 2 colour 000000 on",
                                        std::string("window SetMPStyle 0x0 ") + c.code,
                                        "device.parvo EnableAutoStyle " + std::to_string(c.automatic),
                                        "style changed output 0 device parvo style " + announced,
                                        "blue screen output 0 source 2 colour 000000 off"}),
              Timeline());
    EXPECT_EQ(0, hyx_vexo_sem_held());
  }
  // Every step ran under the display lock.
  for (const FakeCall& call : fake->Calls()) EXPECT_TRUE(call.locked) << call.text;
  for (const std::string& call : Calls()) EXPECT_EQ(std::string::npos, call.find("unlocked")) << call;
}

TEST_F(Windows, SubPictureStylesGoUnmappedAndLeaveTheAutomaticStyleAlone) {
  fake->SetOutput(0, "parvo");
  fake->SetOutput(1, "hdscaler");
  // 9 and 10 are styles the main picture would translate, to 0x0 and 0x90009; here they arrive as
  // plain 9 and 10. 0x10B narrows to 11.
  for (uint32_t style : {0u, 9u, 10u, 0x10Bu}) {
    SCOPED_TRACE(style);
    Clear();
    VexoSetPIPStyle(0, style);
    const std::string byte = std::to_string(uint8_t(style));
    // No EnableAutoStyle line appears between the manager's call and the announcement, which is
    // how the list shows that the automatic style is left alone.
    EXPECT_EQ((std::vector<std::string>{"blue screen output 1 source 2 colour 000000 on", "window SetPIPStyle " + byte,
                                        "style changed output 1 device hdscaler style " + byte,
                                        "blue screen output 1 source 2 colour 000000 off"}),
              Timeline());
  }
}

TEST_F(Windows, StyleEntriesStopBeforeAnyMessageWhenAPartIsMissing) {
  // No device on the output: nothing at all.
  fake->SetOutput(0, "");
  fake->SetOutput(1, "");
  VexoSetMPStyle(0, 1);
  VexoSetPIPStyle(0, 1);
  EXPECT_TRUE(Timeline().empty());

  // With a device present the entry gets past its first silent return, so each blocked module is
  // what stops it.
  fake->SetOutput(0, "parvo");
  const struct {
    const char* module;
    const char* record;
  } cases[] = {
      {"hyx.messagemanager", "Client DisplayAPI FATAL: GetModule hyx.messagemanager failed"},
      {"hyx.sourcemanager", "Client DisplayAPI FATAL: GetModule hyx.sourcemanager failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    Clear();
    ASSERT_EQ(ZU_OK, ServiceTest()->BlockModule(c.module, 1));
    LogCapture logs;
    VexoSetMPStyle(0, 1);
    EXPECT_EQ(std::vector<std::string>{c.record}, logs.Stop());
    // TearDown lifts only the window manager's block, so each case has to lift its own before the
    // next one runs.
    ASSERT_EQ(ZU_OK, ServiceTest()->BlockModule(c.module, 0));
    EXPECT_TRUE(Timeline().empty());
  }
}

TEST_F(Windows, TheMainPictureGoesOverOrUnderTheSubPictureByOneBit) {
  hyxtest::IndexPortModel ports(kPage0, {{0x7E, 0x7F}});  // the index port of page 25
  const struct {
    // Bit 1 of hidden register 0x50 is the switch, and the other bits must survive: 0xF0 becomes
    // 0xF2 and 0xFF becomes 0xFD. The low byte of the argument decides, so 7 means on and 0x100
    // means off.
    uint32_t onTop;
    uint8_t before, after;
  } cases[] = {{1, 0xF0, 0xF2}, {0x100, 0xFF, 0xFD}, {0, 0x02, 0x00}, {7, 0x02, 0x02}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onTop);
    ports.hidden[0x50] = c.before;
    // A marker in the neighbouring register, to catch a write that lands on the wrong index.
    ports.hidden[0x51] = 0x5A;
    VexoSetMPOnPIP(c.onTop);
    EXPECT_EQ(c.after, ports.hidden[0x50]);
    EXPECT_EQ(0x5A, ports.hidden[0x51]);
    // The entry leaves page 25 selected; code that runs after it must select its own page.
    EXPECT_EQ(25, kdGetVyroLogicalPage());
    EXPECT_EQ(0, hyx_vexo_sem_held());
  }
}

TEST_F(Windows, OSDPlaneSwitchesAreOneBitOfRegisterFourOnPageSixteen) {
  // Planes do not follow the bit order: plane 0 is bit 0, plane 1 is bit 2 and plane 2 is bit 1.
  // Other planes, here 3 and 9, fall back to bit 0. Both arguments are narrowed to a byte first,
  // so 0x101 is plane 1 and a switch of 0x100 is off.
  const struct {
    uint32_t plane, on;
    uint8_t before, after;
  } cases[] = {
      {0, 1, 0x00, 0x01}, {1, 0, 0xFF, 0xFB}, {1, 1, 0x00, 0x04}, {2, 1, 0x00, 0x02},
      {2, 0, 0xFF, 0xFD}, {3, 0, 0xFF, 0xFE}, {0x101, 1, 0x10, 0x14}, {9, 0x100, 0x01, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.plane) + "/" + std::to_string(c.on));
    kdSetPage(16);
    kdWriteReg(4, c.before);
    // Moves away from page 16 so that the entry has to select it itself; otherwise a missing page
    // switch would go unnoticed.
    kdSetPage(0);
    VexoSetOSDPlaneOnOff(c.plane, c.on);
    kdSetPage(16);
    EXPECT_EQ(c.after, kdReadReg(4));
    EXPECT_EQ(0, hyx_vexo_sem_held());
  }
}

TEST_F(Windows, WindowPositionsRoundTripThroughTheChipAndKeepTheSelector) {
  for (uint8_t selector : {uint8_t(2), uint8_t(8)}) {
    SCOPED_TRACE(int(selector));
    ASSERT_EQ(1, kdSetWindow(selector, 120, 34, 1280, 720));
    // The record's order is selector, X, width, Y, height, unlike the chip functions, which take
    // x, y, width, height. The starting values differ from the expected ones, so each member must
    // really be written.
    VexoWindowPosition position = {selector, -1, 0xFFFF, -1, 0xFFFF};
    VexoGetWindowPosition(0, &position);
    EXPECT_EQ(selector, position.Selector);
    EXPECT_EQ(120, position.X);
    EXPECT_EQ(34, position.Y);
    EXPECT_EQ(1280, position.Width);
    EXPECT_EQ(720, position.Height);

    const VexoWindowPosition moved = {selector, 64, 1024, 48, 576};
    VexoSetWindowPosition(0, &moved);
    uint16_t x = 0, y = 0, width = 0, height = 0;
    // Read straight from the chip rather than through the client, so that a swap of members made
    // alike in both client entries cannot cancel itself out.
    ASSERT_EQ(1, kdGetWindow(selector, &x, &y, &width, &height));
    EXPECT_EQ((std::vector<uint16_t>{64, 48, 1024, 576}), (std::vector<uint16_t>{x, y, width, height}));
  }
  // A selector the chip has no window for leaves the record as it was.
  VexoWindowPosition none = {11, 5, 6, 7, 8};
  VexoGetWindowPosition(0, &none);
  EXPECT_EQ(5, none.X);
  EXPECT_EQ(6, none.Width);
  EXPECT_EQ(7, none.Y);
  EXPECT_EQ(8, none.Height);
  // Null records are accepted by both entries and must not leave the lock held.
  VexoGetWindowPosition(0, nullptr);
  VexoSetWindowPosition(0, nullptr);
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

}  // namespace
}  // namespace paneltest
