// tvshell's start-up order and main loop dispatch.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "APP_system.h"
#include "Cor_MCU.h"
#include "InOut_internal.h"
#include "MessageCapture.h"
#include "Utility.h"
#include "fakes.h"
#include "platform/clock.h"
#include "tvshell_main.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

// Each code must leave exactly two recorded calls, HandleEvent and then KeyFlow. Take() hands over
// the calls recorded so far and starts a new list, so every pass compares only its own calls. Code
// 0 is dispatched like the others.
TEST(MainLoop, CodesReachTheUiOnceFollowedByOneKeyFlowCheck) {
  fakes::TheCalls().Take();
  fakes::g_ui_flags = 0x104;
  utiltest::MessageCapture log;
  // The event line is logged at level 3. The array is global, so the level goes back to 0 below.
  // The line prints both numbers in hex without a prefix: code 0x10000b and flags 0x104 appear as
  // 10000b and 104.
  trace_levels[3] = 1;
  for (uint32_t code : {0x10000bu, 0x110000bu, 0x200004u, 0x8010023cu, 0u}) {
    tvshell::Dispatch({INOUT_TYPE_CODE, code});
    char handle[40];
    std::snprintf(handle, sizeof handle, "HandleEvent 0x%x", code);
    EXPECT_EQ(fakes::TheCalls().Take(), (Calls{handle, "KeyFlow"})) << std::hex << code;
  }
  EXPECT_TRUE(log.Contains("----- event = 10000b         UI = 104  ------"));
  trace_levels[3] = 0;
  fakes::g_ui_flags = 0;
}

int g_handed = 0;
// Returns a different nonzero value on each call (1, then 2), while the test expects the UI to be
// skipped both times.
int Handed() { return ++g_handed; }

// A code a module took over goes to it alone: neither the UI nor the key-flow check sees it, and the
// codes around it still reach the UI.
TEST(MainLoop, ACodeHandedToAModuleNeverReachesTheUi) {
  fakes::TheCalls().Take();
  g_handed = 0;
  // The registration outlives this Dispatch and also covers the second one. It is keyed by the
  // exact code, so 0x200004 below still takes the normal path.
  tvshell::HandBeforeUI(0x3fff7e, Handed);
  tvshell::Dispatch({INOUT_TYPE_CODE, 0x3fff7e});
  tvshell::Dispatch({INOUT_TYPE_CODE, 0x3fff7e});
  EXPECT_EQ(g_handed, 2);
  EXPECT_TRUE(fakes::TheCalls().Take().empty());
  tvshell::Dispatch({INOUT_TYPE_CODE, 0x200004});
  EXPECT_EQ(fakes::TheCalls().Take(), (Calls{"HandleEvent 0x200004", "KeyFlow"}));
  // Given back: the UI has it again.
  tvshell::HandBeforeUI(0x3fff7e, nullptr);
  tvshell::Dispatch({INOUT_TYPE_CODE, 0x3fff7e});
  EXPECT_EQ(g_handed, 2);
  EXPECT_EQ(fakes::TheCalls().Take(), (Calls{"HandleEvent 0x3fff7e", "KeyFlow"}));
}

// Atomic, so the test may read the values whichever thread runs Tick.
std::atomic<int> g_ticks{0};
std::atomic<uintptr_t> g_tick_arg{0};
void Tick(uintptr_t arg) {
  g_ticks++;
  g_tick_arg = arg;
}

// The timer only queues APP_EVENT_TIMER_TICK; the callback's work belongs to Dispatch on the
// loop's side. The manual clock comes first so that the timer runs on it, and advancing it by the
// callback's 25 ms makes exactly one tick due.
TEST(MainLoop, TimerTickRunsTheEventTimerAndNeverReachesTheUi) {
  plat::ScopedManualClock clock;
  ASSERT_GE(Corv_Util_EventQueue_Init(), 0);
  ASSERT_EQ(Corv_Util_EventTimer_Init(), 0);
  ASSERT_EQ(Corv_Util_EventTimer_AddCallback(Tick, 7, 25, 1), 0);
  fakes::TheCalls().Take();
  clock->AdvanceMs(25);
  uint32_t code = 0;
  // The tick is queued from another thread, so its arrival is polled for. Popup returns 0 once it
  // has filled in a code; without one there is nothing to dispatch, hence the ASSERT.
  ASSERT_TRUE(tvtest::WaitFor([&] { return Corv_Util_EventQueue_Popup(&code) == 0; }));
  ASSERT_EQ(code, APP_EVENT_TIMER_TICK);
  tvshell::Dispatch({INOUT_TYPE_CODE, code});
  EXPECT_EQ(g_ticks.load(), 1);
  EXPECT_EQ(g_tick_arg.load(), 7u);
  EXPECT_TRUE(fakes::TheCalls().Take().empty());
  Corv_Util_EventTimer_Deinit();
}

TEST(MainLoop, OtherTypesAreDroppedAndOnlyUnknownOnesPrinted) {
  fakes::TheCalls().Take();
  // Types 1, 3 and 5 are dropped silently, while 4, 2 and 0x77 print their number in hex. The text
  // is compared whole, so the newlines and the bracketed number are part of the expectation.
  struct Case {
    uint32_t type;
    const char* printed;
  } cases[] = {{1, ""}, {3, ""}, {5, ""}, {4, "\nmain[272]Unknown Type=0x4\n"}, {2, "\nmain[272]Unknown Type=0x2\n"},
               {0x77, "\nmain[272]Unknown Type=0x77\n"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    // 0x10000b is a code the UI does receive under INOUT_TYPE_CODE, so the empty call list shows
    // that the type alone stops it.
    tvshell::Dispatch({c.type, 0x10000b});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.type;
    EXPECT_TRUE(fakes::TheCalls().Take().empty()) << c.type;
  }
}

int g_pipe[2];
// Returns the read end as the descriptor to wait on, or -1 if no pipe could be made. The test
// keeps g_pipe[1] to play the part of the device.
int PipeInit() { return pipe(g_pipe) == 0 ? g_pipe[0] : -1; }
// Turns one byte into one code: 0x17 becomes 0x100017. A failed read or a closed pipe gives -1 and
// leaves the event untouched.
int PipeReceive(InOutEvent* e, InOutDriver* d) {
  uint8_t b = 0;
  if (read(d->descriptor, &b, 1) != 1) return -1;
  e->type = INOUT_TYPE_CODE;
  e->code = 0x100000u + b;
  return 0;
}
InOutDriver g_pipe_driver = {-1, "Pipe", PipeInit, nullptr, PipeReceive, nullptr, nullptr, nullptr};

TEST(MainLoop, PassWaitsDispatchesAndSurvivesAnEmptyWait) {
  InOutDriver* table[] = {&g_pipe_driver};
  inout::InitDrivers(table, 1);
  fakes::TheCalls().Take();
  utiltest::MessageCapture log;
  // Shortens the wait so that the first pass, with nothing in the pipe, ends soon. The setting is
  // global and is put back to 0 at the end.
  InOut_SetInputWaitForTest(20);
  InOutEvent event = {};
  tvshell::LoopPass(0, event);
  EXPECT_TRUE(log.Contains("Fail to get input event"));
  EXPECT_TRUE(fakes::TheCalls().Take().empty());

  const uint8_t key = 0x17;
  // The byte is already in the pipe when the second pass starts, so that pass finds input at once.
  ASSERT_EQ(write(g_pipe[1], &key, 1), 1);
  int watchdog = Corv_Utility_Mont_RegisterThread("Test Main");
  tvshell::LoopPass(watchdog, event);
  EXPECT_EQ(fakes::TheCalls().Take(), (Calls{"HandleEvent 0x100017", "KeyFlow"}));
  InOut_SetInputWaitForTest(0);
  Corv_Utility_Mont_Stop();
}

// Records the microcontroller requests of the start-up.
class RecordingLink : public inout::McuLink {
 public:
  // Keeps just the command byte and the first data byte, enough to tell "send 2f 01" from "send 2f
  // 02". Returning the full length reports the frame as sent.
  int Send(const uint8_t* frame, int length, int) override {
    char buf[32];
    std::snprintf(buf, sizeof buf, "send %02x %02x", frame[0], frame[1]);
    log.push_back(buf);
    return length;
  }
  // No request is ever answered, so the start-up has to finish without replies.
  int ReadReply(uint8_t*, int, int) override { return -1; }
  void DiscardPending() override { log.push_back("discard"); }
  std::vector<std::string> log;
};

void StartUpWith(int service_mode, RecordingLink& link, Calls* calls) {
  const std::string board = tvtest::Root() + "/Misc/system.cfg";
  tvtest::WriteFile(board,
                    "[OSD]\nWidth = 960\nHeight = 540\nBitPerPixel = 32\nStartX = 3\nStartY = 4\nFlags = 0\n"
                    "ZoomX = 1\nZoomY = 1\n[COMMON]\nOSDPlane = 2\n");
  fakes::g_service_mode = service_mode;
  inout::SetMcuLinkForTest(&link);
  fakes::TheCalls().Take();
  std::string arg0 = "tvshell";
  std::string arg1 = board;
  char* argv[] = {&arg0[0], &arg1[0], nullptr};
  tvshell::StartUp(2, argv);
  *calls = fakes::TheCalls().Take();
  // The link belongs to the calling test and must be detached before it goes out of scope.
  inout::SetMcuLinkForTest(nullptr);
  fakes::g_service_mode = 0;
  // The services StartUp started would otherwise run on while the process exits (the event timer
  // pushes its tick into a queue that exit is tearing down).
  Corv_Util_EventTimer_Deinit();
  Corv_Utility_Mont_Stop();
}

TEST(StartUp, RunsInItsOrderAndTellsTheMicrocontrollerTheState) {
  RecordingLink link;
  Calls calls;
  StartUpWith(0, link, &calls);
  EXPECT_EQ(calls, (Calls{"Pelo_Initialize", "APP_SYS_Init", "Pelo_AppInitialize 3 4 960 540 2", "PutOSDTop 2",
                          "ClearSystemStatus 0x1"}));
  EXPECT_EQ(g_InitParam.Width, 960);
  EXPECT_GT(g_timer_event, 0);
  // Last: discard pending input, then the software state (1: normal), each request ending with a discard.
  ASSERT_GE(link.log.size(), 3u);
  EXPECT_EQ(Calls(link.log.end() - 3, link.log.end()), (Calls{"discard", "send 2f 01", "discard"}));
}

TEST(StartUp, ServiceModeStateIsTwo) {
  RecordingLink link;
  Calls calls;
  StartUpWith(1, link, &calls);
  // Guards the unsigned subtraction below. The state frame is second to last because a discard
  // follows it.
  ASSERT_GE(link.log.size(), 2u);
  EXPECT_EQ(link.log[link.log.size() - 2], "send 2f 02");
}

TEST(StartUp, UpdatePltClosesWaitsAndRestores) {
  plat::ScopedManualClock clock;
  fakes::TheCalls().Take();
  std::atomic<int> result{-1};
  // UpdatePlt blocks on the clock, so it needs its own thread. Once a waiter is registered, the
  // close has happened and the restore has not; advancing 100 ms then lets it finish.
  std::thread t([&] { result = UpdatePlt(); });
  ASSERT_TRUE(clock->WaitForWaiters(1));
  EXPECT_EQ(fakes::TheCalls().Take(), (Calls{"Pelo_CloseOSD"}));
  clock->AdvanceMs(100);
  t.join();
  EXPECT_EQ(result.load(), 7);
  EXPECT_EQ(fakes::TheCalls().Take(), (Calls{"Pelo_RestoreOSD"}));
  EXPECT_EQ(ACGLogoSysMem2FBCopy(nullptr, 1, 1, 1), 0);
}

}  // namespace
