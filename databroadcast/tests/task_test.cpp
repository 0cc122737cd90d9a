// The browser task: module order and readiness words, the engine's runs by exit code, the thread
// table's start and failure, and power-on with an orderly stop, twice in one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "dbhost_internal.h"
#include "host_fakes.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

SlimDtvEvent Event(int32_t type, int16_t code = 0) {
  SlimDtvEvent e{};
  e.fBody[0] = type;
  dbhost::SetBodyHalf(e.fBody, 4, code);
  return e;
}
// The browser task on a thread of its own (it names its thread), until it returns.
void RunTask() { std::thread([] { application_main(nullptr); }).join(); }

void Add(SlimDtvEvent e) { ASSERT_EQ(1, Peer_EventManagerAddEvent(&e)); }

// The calls of one kind (those starting with a prefix), in order.
Calls Only(const Calls& calls, const std::vector<std::string>& prefixes) {
  Calls out;
  for (const std::string& c : calls)
    for (const std::string& p : prefixes)
      if (c.compare(0, p.size(), p) == 0) {
        out.push_back(c);
        break;
      }
  return out;
}

class BrowserTask : public testing::Test {
 protected:
  void SetUp() override {
    hostfake::Reset();
    BMLEM_Initialize();
    const DbHostModuleHooks hooks = hostfake::RecordingHooks();
    Peer_SetModuleHooks(&hooks);
  }
  void TearDown() override {
    Peer_SetModuleHooks(nullptr);
    BMLEM_Initialize();
    dtvGreg_FinalizePeer();
  }
};

TEST_F(BrowserTask, ModulesStartInOrderAndEndInReverseWithTheirWords) {
  hostfake::SetInitResult("Basic", -1);
  hostfake::ScriptEngine({{1, -1, false}});
  RunTask();
  const Calls calls = hostfake::Calls();
  EXPECT_EQ((Calls{"System.init", "Net.init", "Graphic.init", "Control.init", "PPP.init", "Basic.init",
                   "Vote.init", "NVRAM.init", "NVRAM.fin", "Vote.fin", "PPP.fin", "Control.fin", "Graphic.fin",
                   "Net.fin", "System.fin"}),
            Only(calls, {"System", "Net", "Graphic", "Control", "PPP", "Basic", "Vote", "NVRAM"}));
  // Basic failed: it is not finalised.
  ASSERT_EQ(1u, hostfake::ReadinessBlocks().size());
  // Words: 0 basic procedure (failed), 1 reserved, 2 captions, 3 guide, 4 series, 5 voting, 6 PPP,
  // 7 DSM-CC access, 8 non-volatile memory, 9 registers, 10-12 reserved.
  EXPECT_EQ((std::vector<int32_t>{-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1}), hostfake::ReadinessBlocks()[0]);
  // The engine got the heap before its runtime, and gave both back in reverse.
  EXPECT_EQ((Calls{"slim_memory_initialize heap 12582912", "slim_clib_initialize", "BrowseWin_Initialize",
                   "BrowseWin_Progress -1", "BrowseWin_Finalize", "slim_clib_finalize", "slim_memory_finalize"}),
            Only(calls, {"slim_", "BrowseWin_"}));
}

TEST_F(BrowserTask, EmptyRowsLeaveTheirWordsNonzero) {
  Peer_SetModuleHooks(nullptr);
  hostfake::ScriptEngine({{1, -1, false}});
  RunTask();
  ASSERT_EQ(1u, hostfake::ReadinessBlocks().size());
  EXPECT_EQ((std::vector<int32_t>{-1, -1, 0, 0, 0, -1, -1, 0, -1, 0, -1, -1, -1}), hostfake::ReadinessBlocks()[0]);
}

TEST_F(BrowserTask, AFailedEngineStartEndsTheTaskAfterOneBmlMode) {
  hostfake::SetInitResult("Vote", 5);
  hostfake::ScriptEngine({{0, 0, false}});
  RunTask();
  const Calls calls = hostfake::Calls();
  EXPECT_EQ((Calls{"Enter 10001", "Leave 10001"}), Only(calls, {"Enter", "Leave"}));
  // Finalised once each, in reverse; Vote failed.
  EXPECT_EQ((Calls{"NVRAM.fin", "Basic.fin", "PPP.fin"}), Only(calls, {"PPP.fin", "Basic.fin", "Vote.fin", "NVRAM.fin"}));
  EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "BrowseWin_Progress -1"));
}

TEST_F(BrowserTask, ExitZeroRestartsWithTheSameBlockAfterClearingTheScreen) {
  hostfake::ScriptEngine({{1, 0, false}, {1, 0, false}, {1, -1, false}});
  RunTask();
  const auto blocks = hostfake::ReadinessBlocks();
  ASSERT_EQ(3u, blocks.size());
  EXPECT_EQ(blocks[0], blocks[1]);
  EXPECT_EQ(blocks[0], blocks[2]);
  const Calls pass = {"BeginUpdate", "Video 0 960x540", "FillTransparent", "Expose", "EndUpdate", "Enter 10001",
                      "BrowseWin_Initialize"};
  Calls expected;
  for (int i = 0; i < 3; i++) expected.insert(expected.end(), pass.begin(), pass.end());
  EXPECT_EQ(expected, Only(hostfake::Calls(), {"BeginUpdate", "Video", "Fill", "Expose", "EndUpdate", "Enter",
                                                "BrowseWin_Initialize"}));
}

TEST_F(BrowserTask, ANonzeroExitWaitsForRestartOrQuitDiscardingOtherEvents) {
  // Run 1 stops with 5; the wait discards a key and restarts on 11008 with code 0; run 2 stops with
  // 5 again; the wait ends on 11000.
  hostfake::ScriptEngine({{1, 5, false}, {1, 5, false}});
  Add(Event(401));
  Add(Event(SLIM_DTV_EVENT_RESTART, 0));
  Add(Event(SLIM_DTV_EVENT_QUIT));
  RunTask();
  EXPECT_EQ(2u, hostfake::ReadinessBlocks().size());
  EXPECT_EQ((Calls{"Enter 10001", "Leave 10001", "Enter 10004", "Leave 10004", "Enter 10001", "Leave 10001",
                   "Enter 10004", "Leave 10004"}),
            Only(hostfake::Calls(), {"Enter", "Leave"}));
  SlimDtvEvent left;
  EXPECT_EQ(0, EQ_PopEventFromBMLEventQueue(&left, 0));
}

TEST_F(BrowserTask, ARestartCodeOtherThanZeroKeepsWaiting) {
  hostfake::ScriptEngine({{1, 5, false}, {1, -1, false}});
  Add(Event(SLIM_DTV_EVENT_RESTART, 7));  // another stopped pass
  Add(Event(SLIM_DTV_EVENT_RESTART, 0));
  RunTask();
  EXPECT_EQ(2u, hostfake::ReadinessBlocks().size());
  EXPECT_EQ((Calls{"Enter 10004", "Leave 10004", "Enter 10004", "Leave 10004"}), Only(hostfake::Calls(), {"Enter 10004", "Leave 10004"}));
}

TEST_F(BrowserTask, NoHeapNothingStarts) {
  hostfake::ScriptEngine({{1, -1, false}});
  Corv_Util_MallocInjectFailure("dtvMemory", 0, 1);
  RunTask();
  Corv_Util_MallocInjectFailure(nullptr, 0, 0);
  EXPECT_EQ(Calls{}, hostfake::Calls());
  EXPECT_TRUE(hostfake::ReadinessBlocks().empty());
}

// Fake rows for the thread table: each thread waits until its row is stopped.
struct FakeRows {
  static std::mutex mutex;
  static std::condition_variable cv;
  static bool stopped[PEER_THREAD_ROWS];
  static std::vector<int> stops;
  static std::atomic<int> created;
  template <int N>
  static void* Start(void*) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [] { return stopped[N]; });
    return nullptr;
  }
  template <int N>
  static void Stop() {
    std::lock_guard<std::mutex> lock(mutex);
    stopped[N] = true;
    stops.push_back(N);
    cv.notify_all();
  }
  static int FailThird(pthread_t* t, const pthread_attr_t*, void* (*start)(void*), void* arg) {
    if (++created == 3) return EAGAIN;
    return pthread_create(t, nullptr, start, arg);
  }
};
std::mutex FakeRows::mutex;
std::condition_variable FakeRows::cv;
bool FakeRows::stopped[PEER_THREAD_ROWS];
std::vector<int> FakeRows::stops;
std::atomic<int> FakeRows::created{0};

TEST(ThreadTable, AFailingThirdRowStopsTheFirstTwo) {
  const PeerThreadRow rows[PEER_THREAD_ROWS] = {{FakeRows::Start<0>, FakeRows::Stop<0>, 80, SCHED_RR},
                                                {FakeRows::Start<1>, FakeRows::Stop<1>, 10, SCHED_OTHER},
                                                {FakeRows::Start<2>, FakeRows::Stop<2>, 80, SCHED_RR}};
  const int before = tvtest::Threads();
  Peer_SetThreadTable(rows);
  Peer_SetThreadCreator(FakeRows::FailThird);
  EXPECT_EQ(401, Peer_NF_Pthread());
  Peer_SetThreadCreator(nullptr);
  Peer_SetThreadTable(nullptr);
  EXPECT_EQ((std::vector<int>{1, 0}), FakeRows::stops);
  EXPECT_EQ(before, tvtest::Threads());  // both joined
}

// Power-on starts the DSM-CC task, the browser task and the filter-data thread; the stop ends and
// joins them; a second power-on in the same process starts afresh.
TEST(PowerOn, StartsAndStopsTwiceInOneProcess) {
  hostfake::Reset();
  const int before = tvtest::Threads();
  for (int round = 1; round <= 2; round++) {
    hostfake::ScriptEngine({{1, 0, true}});
    Peer_PowerOnInit();
    ASSERT_TRUE(hostfake::WaitEngineRuns(1)) << round;
    EXPECT_EQ(1, tvtest::ThreadsNamed("application_mai")) << round;
    // The engine answers a module request through the DSM-CC task: no carousel yet.
    EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvDSMCC_RequestPeer(0x40, 0)) << round;
    Peer_Stop();
    Corv_Utility_Mont_Stop();  // the watchdog the filter-data thread registered with
    EXPECT_EQ(before, tvtest::Threads()) << round;
    hostfake::Reset();
  }
}

}  // namespace
