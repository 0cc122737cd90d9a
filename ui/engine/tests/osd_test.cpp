// The root object: scenes, commands under the engine lock, events, start-up and the script host.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "osd_fixture.h"
#include "pelo/thread.h"
#include "tvtest/tvtest.h"

namespace {

using namespace peloxx;
using pelotest::OsdFile;
using pelotest::Text;

// Drives the root object against fakes and checks what reaches them. Scenes log each call as text
// and are listed in the world in the order they were created, the script engine records the chunks
// it ran, and listeners write to a shared log. Sizes builds a description with given layout and
// canvas sizes for the scaling tests. The lock tests need a second thread, since the engine lock
// is recursive and its owner could always enter again.
OsdFile Sizes(unsigned short lw, unsigned short lh, unsigned short cw, unsigned short ch) {
  OsdFile f;
  f.layoutWidth = lw;
  f.layoutHeight = lh;
  f.canvasWidth = cw;
  f.canvasHeight = ch;
  return f;
}

TEST_F(OsdTest, OpenOnTheDefaultSceneWithEqualSpaces) {
  OSD* osd = Create(pelotest::BuildOsdFile(Sizes(960, 540, 960, 540)), 4, 0, 0, 960, 540, 8);
  EXPECT_EQ(osd->GetDefaultScene(), 1);  // plane 8 - 7
  // Scene number 0 stands for the default scene, here 1. The height of 550 is passed on as it is,
  // although layout and canvas are only 540 high.
  osd->Open(0, 0, 0, 960, 550);
  ASSERT_EQ(fakes::GetWorld().scenes.size(), 1u);
  fakes::FakeScene* s = fakes::GetWorld().scenes[0];
  // Scene numbers count from 1, the index given to the scene from 0.
  EXPECT_EQ(s->index, 0);
  EXPECT_EQ(s->width, 960);
  EXPECT_EQ(s->height, 550);
  EXPECT_EQ(s->option, 2u);
  EXPECT_EQ(osd->GetScene(0), s);
  EXPECT_EQ(osd->GetScene(1), s);
}

// Two scalings follow each other. Open maps layout to canvas, here by 1920 / 960 = 2, so
// 10,20,100,50 becomes 20,40,200,100. Show maps canvas to screen, here by 1, which leaves those
// numbers unchanged.
TEST_F(OsdTest, OpenAndShowMapLayoutToCanvasToScreen) {
  OSD* osd = Create(pelotest::BuildOsdFile(Sizes(960, 540, 1920, 1080)), 4, 0, 0, 1920, 1080, 8);
  osd->Open(1, 10, 20, 100, 50);
  const OSD::SceneEntry* e = osd->GetSceneEntry(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->x, 20);
  EXPECT_EQ(e->y, 40);
  EXPECT_EQ(e->width, 200);
  EXPECT_EQ(e->height, 100);
  osd->Show(1);
  EXPECT_EQ(fakes::GetWorld().scenes[0]->calls.back(), "Show(20,40,200,100)");
  EXPECT_EQ(fakes::GetWorld().scenes[0]->mode, ColorMode32);
}

// Here the layout and canvas are equal, so the factor of 2 comes from the screen alone, and the
// offset is added after scaling: 480 * 2 + 100 = 1060 and 270 * 2 + 50 = 590. The size is scaled
// without the offset, to 960 x 540.
TEST_F(OsdTest, ShowScalesOntoAScreenRectangleWithOffset) {
  OSD* osd = Create(pelotest::BuildOsdFile(Sizes(960, 540, 960, 540)), 4, 100, 50, 1920, 1080, 8);
  osd->Open(2, 480, 270, 480, 270);
  osd->Show(2);
  EXPECT_EQ(fakes::GetWorld().scenes[0]->calls.back(), "Show(1060,590,960,540)");
}

TEST_F(OsdTest, SceneNumbersOutOfRangeDoNothing) {
  OSD* osd = Create(pelotest::BuildOsdFile(OsdFile()), 4, 0, 0, 960, 540, 8);
  // With 4 scenes the valid numbers are 1 to 4. Both neighbours of that range leave the default as
  // it was.
  osd->SetDefaultScene(0);
  EXPECT_EQ(osd->GetDefaultScene(), 1);
  osd->SetDefaultScene(5);
  EXPECT_EQ(osd->GetDefaultScene(), 1);
  osd->SetDefaultScene(4);
  EXPECT_EQ(osd->GetDefaultScene(), 4);
  osd->Open(5, 0, 0, 10, 10);
  osd->Show(5);
  osd->Close(5);
  EXPECT_TRUE(fakes::GetWorld().scenes.empty());
  EXPECT_EQ(osd->GetScene(5), nullptr);
  // A plane whose default scene is not a scene number: calls with 0 do nothing.
  osd_->Release();
  osd_ = nullptr;
  // The default scene is the plane less 7, so plane 7 gives 0, which names no scene. Open(0) then
  // has nothing to fall back on and creates none.
  osd = Create(pelotest::BuildOsdFile(OsdFile()), 4, 0, 0, 960, 540, 7);
  EXPECT_EQ(osd->GetDefaultScene(), 0);
  osd->Open(0, 0, 0, 10, 10);
  EXPECT_TRUE(fakes::GetWorld().scenes.empty());
}

TEST_F(OsdTest, SceneLifecycleAndForwarding) {
  OSD* osd = Create(OsdFile());
  osd->Close(3);  // never opened: Hide finds nothing, nothing changes
  osd->Open(3, 0, 0, 100, 100);
  fakes::FakeScene* first = fakes::GetWorld().scenes[0];
  first->Hold();  // keep it to read its calls after the root object let go
  osd->Enable(3);
  osd->Disable(3);
  osd->Hide(3);
  osd->SetSceneBackground(3, 0xFF0000FF, 7);
  osd->SetPalette(3, 2, 10, 20, 30);
  osd->SetPalette(3, 0, 1, 1, 1);  // no such palette: nothing reaches the scene
  osd->Open(3, 0, 0, 50, 50);      // replaces the scene
  // Release returns the remaining count. Zero means that the test's own reference was the last
  // one, so replacing the scene did not leak the old one.
  EXPECT_EQ(first->Release(), 0);  // the root object released the first one
  fakes::FakeScene* second = fakes::GetWorld().scenes[1];
  EXPECT_EQ(osd->GetScene(3), second);
  osd->Close(3);
  EXPECT_EQ(osd->GetScene(3), nullptr);
  osd->SetStringTable(4);
  osd->CloseResource(9);
  // String table and resource calls go on to the resource object, not to a scene.
  EXPECT_EQ(resource_->stringTable, 4);
  EXPECT_EQ(resource_->closed, std::vector<unsigned short>{9});
}

TEST_F(OsdTest, SceneCallsReachTheScene) {
  OSD* osd = Create(OsdFile());
  osd->Open(2, 0, 0, 100, 100);
  fakes::FakeScene* s = fakes::GetWorld().scenes[0];
  osd->Enable(2);
  osd->Disable(2);
  osd->SetSceneBackground(2, 0xFF0000FF, 7);
  // Palette numbers count from 1 for the caller and from 0 at the scene, so 2 arrives as 1. The
  // call with 0 has no counterpart and must be missing from the log.
  osd->SetPalette(2, 2, 10, 20, 30);
  osd->SetPalette(2, 0, 1, 1, 1);
  osd->Update(true, false);
  const std::vector<std::string> expected = {"Enable", "Disable", "Background(4278190335,7)", "Palette(1,10,20,30)",
                                             "Update(1,0)"};
  // Comparing the whole list also shows that no further call slipped in. 4278190335 is 0xFF0000FF
  // in decimal.
  EXPECT_EQ(s->calls, expected);
  // One Update moves the timelines and the scrolling on by one step each.
  EXPECT_EQ(fakes::GetWorld().timelineSteps, 1);
  EXPECT_EQ(fakes::GetWorld().scrollSteps, 1);
}

TEST_F(OsdTest, ZeroSizesInTheDescriptionAreRefusedNotDivided) {
  fakes::DebugCapture capture;
  // Both widths are 0 while the heights are usable, so a zero in one direction is enough to refuse
  // the scene.
  OSD* osd = Create(pelotest::BuildOsdFile(Sizes(0, 540, 0, 540)));
  osd->Open(1, 0, 0, 10, 10);
  EXPECT_TRUE(fakes::GetWorld().scenes.empty());
  EXPECT_NE(capture.Text().find("scene sizes of 0 cannot be scaled"), std::string::npos);
}

TEST_F(OsdTest, CommandRunsOnlyTheFirstMatchUnderTheLock) {
  OsdFile f;
  f.commands = {{10, Text("first")}, {11, Text("other")}, {10, Text("second")}};
  OSD* osd = Create(f);
  // Written by the probe thread and read by the test, hence atomic.
  std::atomic<bool> lockedInside{false};
  fakes::GetWorld().onExecute = [&](const std::string& text, int* result) {
    // Another thread cannot take the engine lock while the script runs.
    std::thread probe([&] { lockedInside = pthread_mutex_trylock(&PeloxxThread::cs) != 0; });
    // Joining inside the callback makes the probe finish while the command is still running. If it
    // ran on, it might find the lock already released.
    probe.join();
    *result = text == "first" ? 42 : -1;
    // True tells the engine that the script succeeded, so the 42 set above becomes the answer of
    // Command.
    return true;
  };
  EXPECT_EQ(osd->Command(10), 42);
  EXPECT_TRUE(lockedInside.load());
  // The entry "second" has the same id but does not run; it would have set -1.
  EXPECT_EQ(Script()->executed, std::vector<std::string>{"first"});
  // Afterwards the lock is free again.
  std::thread after([] {
    EXPECT_EQ(pthread_mutex_trylock(&PeloxxThread::cs), 0);
    // Given back by the thread that took it, as a recursive mutex requires.
    pthread_mutex_unlock(&PeloxxThread::cs);
  });
  after.join();
  // Unknown ids answer 0 and run nothing; a failing script leaves the result 0.
  EXPECT_EQ(osd->Command(99), 0);
  // Command 11 exists, so this 0 comes from the failed run and not from a failed lookup.
  fakes::GetWorld().onExecute = [](const std::string&, int*) { return false; };
  EXPECT_EQ(osd->Command(11), 0);
}

TEST_F(OsdTest, UpdateFromASecondThreadWaitsForTheLock) {
  OSD* osd = Create(OsdFile());
  osd->Open(1, 0, 0, 100, 100);
  PeloxxThread::EnterPeloxxCriticalSection();
  // The second entry lets the test check that one Leave is not enough: the other thread may only
  // go on once both are undone.
  PeloxxThread::EnterPeloxxCriticalSection();  // recursive: taken twice by this thread
  std::atomic<bool> done{false};
  std::thread other([&] {
    osd->Update(false, false);
    done = true;
  });
  // The other thread is blocked: give it real time to get there, then check it has not run.
  ASSERT_FALSE(tvtest::WaitFor([&] { return done.load(); }, 100));
  // Update waits before its first step, so neither a timeline nor a scene has moved yet.
  EXPECT_EQ(fakes::GetWorld().timelineSteps, 0);
  PeloxxThread::LeavePeloxxCriticalSection();
  ASSERT_FALSE(tvtest::WaitFor([&] { return done.load(); }, 50));  // still held once
  PeloxxThread::LeavePeloxxCriticalSection();
  // Joined before the world is read, so the checks below don't race with the update.
  other.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(fakes::GetWorld().timelineSteps, 1);
  EXPECT_EQ(fakes::GetWorld().scenes[0]->calls.back(), "Update(0,0)");
}

// A listener that logs its name and the event id. What it writes to handled and what it returns
// are set separately, because only a non-zero return stops the round while a written value merely
// stays behind. The log is borrowed and has to outlive the listener.
class Listener : public PELOObject<IEventListener, Listener> {
 public:
  Listener(std::string name, int setHandled, int answer, std::vector<std::string>* log)
      : name_(std::move(name)), setHandled_(setHandled), answer_(answer), log_(log) {}
  int OnEvent(unsigned int id, int* handled) override {
    log_->push_back(name_ + ":" + std::to_string(id));
    // With 0 the value of an earlier listener is left alone.
    if (setHandled_) *handled = setHandled_;
    return answer_;
  }

 private:
  std::string name_;
  int setHandled_, answer_;
  std::vector<std::string>* log_;
};

TEST_F(OsdTest, EventsGoToListenersInOrderUntilOneStops) {
  OSD* osd = Create(OsdFile());
  std::vector<std::string> log;
  EXPECT_EQ(osd->Event(5), 0);  // no listeners
  PELOObjPtr<IEventListener> a(new Listener("a", 0, 0, &log));
  PELOObjPtr<IEventListener> b(new Listener("b", 7, 0, &log));  // sets handled, does not stop
  PELOObjPtr<IEventListener> c(new Listener("c", 9, 1, &log));  // stops
  PELOObjPtr<IEventListener> d(new Listener("d", 3, 1, &log));
  osd->AddEventListener(a);
  osd->AddEventListener(b);
  osd->AddEventListener(c);
  osd->AddEventListener(d);
  // Listener b writes 7 and lets the event pass, c overwrites it with 9 and stops. So 9 is the
  // answer and d is not asked.
  EXPECT_EQ(osd->Event(5), 9);
  EXPECT_EQ(log, (std::vector<std::string>{"a:5", "b:5", "c:5"}));
  log.clear();
  osd->RemoveEventListener(c);
  // Without c the event gets as far as d, which replaces the 7 from b with 3 and stops.
  EXPECT_EQ(osd->Event(6), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"a:6", "b:6", "d:6"}));
  log.clear();
  osd->RemoveEventListener(d);
  EXPECT_EQ(osd->Event(8), 7);  // no one stopped: the value the listeners left
  EXPECT_EQ(a->Hold(), 3);      // the pointer and the root object's list
  a->Release();
}

TEST_F(OsdTest, StartupRunsTheGlobalChunkOnce) {
  OsdFile f;
  f.globalChunk = Text("init()");
  OSD* osd = Create(f);
  // Creating the root object only stores the chunk; nothing runs before Startup.
  EXPECT_TRUE(Script()->executed.empty());
  osd->Startup();
  EXPECT_EQ(Script()->executed, std::vector<std::string>{"init()"});
}

TEST_F(OsdTest, SessionsAreFoundOnlyThroughSessionAgents) {
  OSD* osd = Create(OsdFile());
  PELOObjPtr<ISession> session(new fakes::FakeSession());
  Script()->SetGlobalObject("Main", peloCreateSessionAgent(session, false));
  // This agent wraps the very same session but gives its type as a form. GetSession therefore has
  // to go by the agent's type, not by the object inside it.
  Script()->SetGlobalObject("NotASession", new fakes::FakeAgent(ScriptObjectForm, session, nullptr));
  EXPECT_EQ(osd->GetSession("Main"), static_cast<ISession*>(session));
  EXPECT_EQ(osd->GetSession("NotASession"), nullptr);
  EXPECT_EQ(osd->GetSession("Missing"), nullptr);
}

TEST_F(OsdTest, ScriptHostMakesFormsSessionsAndTimeouts) {
  OSD* osd = Create(OsdFile());
  // Entry 12 is what the form id 0x1000C leads to: its low 16 bits are 0x000C.
  resource_->SetBinary(12, {1, 2, 3});
  IScriptHost* host = osd;
  // The root object makes neither animations nor controls, and answers null for both.
  EXPECT_EQ(host->CreateAnimation(1), nullptr);
  EXPECT_EQ(host->CreateControl(1), nullptr);
  PELOObjPtr<IScriptAgent> form(host->CreateForm(0x1000C, 3));
  ASSERT_EQ(fakes::GetWorld().forms.size(), 1u);
  EXPECT_EQ(fakes::GetWorld().forms[0]->id, 0x1000Cu);
  EXPECT_EQ(fakes::GetWorld().forms[0]->scene, 3);
  EXPECT_EQ(fakes::GetWorld().forms[0]->binary, resource_->binaries[12]);  // low 16 bits name the file
  EXPECT_EQ(form->GetObjectType(), unsigned(ScriptObjectForm));
  PELOObjPtr<IScriptAgent> session(host->CreateSession());
  EXPECT_EQ(session->GetObjectType(), unsigned(ScriptObjectSession));
  PELOObjPtr<IScriptAgent> timeout(host->CreateTimeout());
  EXPECT_EQ(timeout->GetObjectType(), unsigned(ScriptObjectTimeout));
  // GetObject's pointer is taken as ITimeout first, so that the step to OSDTimeout can adjust the
  // address. The first timeout gets the command id 0x80000000.
  EXPECT_EQ(static_cast<OSDTimeout*>(static_cast<ITimeout*>(timeout->GetObject()))->GetCommand(), 0x80000000u);
  fakes::DebugCapture capture;
  host->ShowError("attempt to call a nil value");
  // rfind with position 0 only matches at the very start, so nothing may be written ahead of the
  // report.
  EXPECT_EQ(capture.Text().rfind("Pelo++ ERROR: script error: attempt to call a nil value at src/main/osd:", 0), 0u);
  EXPECT_EQ(capture.Text().back(), '\n');
}

TEST_F(OsdTest, DestructionReleasesEverythingAndTheLock) {
  OsdFile f;
  f.slots = {"S0", "S1"};
  f.bindings = {{"B0", 0}};
  OSD* osd = Create(f);
  osd->Open(1, 0, 0, 10, 10);
  // A reference of the test's own, which keeps the slot alive past the root object.
  PELOObjPtr<IDataSlot> slot(osd->GetDataSlot("S0"));
  EXPECT_TRUE(PeloxxThread::initialized);
  osd_->Release();
  osd_ = nullptr;
  // The engine lock goes away together with the root object.
  EXPECT_FALSE(PeloxxThread::initialized);
  // The 2 are the smart pointer and this Hold; a higher number would mean that the root object or
  // a binding still held the slot.
  EXPECT_EQ(slot->Hold(), 2);  // only this test's references remain
  slot->Release();
  // Entering and leaving after the deletion are no-ops.
  PeloxxThread::EnterPeloxxCriticalSection();
  PeloxxThread::LeavePeloxxCriticalSection();
}

TEST_F(OsdTest, WorksWithoutAScriptEngine) {
  // Set before Create, so the root object is built without an engine from the start.
  fakes::GetWorld().noScriptEngine = true;
  OsdFile f;
  f.commands = {{1, Text("return 1")}};
  f.slots = {"S"};
  f.globalChunk = Text("x");
  OSD* osd = Create(f);
  // The command is in the table, but with nothing to run it the answer is 0, as for an unknown id.
  EXPECT_EQ(osd->Command(1), 0);
  osd->Startup();
  EXPECT_EQ(osd->GetSession("S"), nullptr);
  // Data slots don't depend on scripts and can still be found.
  EXPECT_NE(osd->GetDataSlot("S"), nullptr);
}

TEST_F(OsdTest, UpdateDataSetsRefreshesEverySlot) {
  OsdFile f;
  f.slots = {"S0", "S1"};
  f.bindings = {{"B0", 0}, {"B1", 1}};
  OSD* osd = Create(f);
  // Each control sits on a binding of a different slot. One update in both shows that the call
  // covers the whole slot table and refreshes no slot twice.
  PELOObjPtr<IControl> c0(new fakes::FakeControl("c", 6, 0, osd->GetDataBinding("B0"), nullptr));
  PELOObjPtr<IControl> c1(new fakes::FakeControl("c", 6, 1, osd->GetDataBinding("B1"), nullptr));
  osd->UpdateDataSets();
  EXPECT_EQ(static_cast<fakes::FakeControl*>(static_cast<IControl*>(c0))->updates.size(), 1u);
  EXPECT_EQ(static_cast<fakes::FakeControl*>(static_cast<IControl*>(c1))->updates.size(), 1u);
}

}  // namespace
