// The transport library against a second CPU played by the test: routine calls by name, PES notices
// through the installed routine, delivery in place and round the ring's end.
#include "Demux.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "sim/physmem.h"
#include "tvtest/tvtest.h"

// ------------------------------------------------------------------ the second CPU (test side)

namespace second_cpu {

// The second CPU's side of the routine table: each of its routines records the call and answers
// from the values a test set.

struct CallRecord {
  std::string name;
  std::vector<uint32_t> args;
};

std::mutex g_mutex;
std::vector<CallRecord> g_calls;
std::map<std::string, uint32_t> g_status;  // status word per routine (default 1, done)
uint32_t g_free_id = 0;
uint32_t g_ring_start = 0x03000000, g_ring_size = 0x20000;
uint32_t g_words[2] = {0, 0};  // words 2 and 3 of the PCR/STC answers

size_t Calls(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  size_t n = 0;
  for (const CallRecord& c : g_calls) n += c.name == name;
  return n;
}

CallRecord Last(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_calls.rbegin(); it != g_calls.rend(); ++it)
    if (it->name == name) return *it;
  return {};
}

void Answer(const char* name, const uint32_t* args, uint32_t* results) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back({name, std::vector<uint32_t>(args, args + 1 + std::min<uint32_t>(args[0], 10))});
  std::string n = name;
  results[0] = 3;
  results[1] = g_status.count(n) ? g_status[n] : 1;
  if (n == "Demux_GetFreePESFilterId") results[2] = g_free_id;
  if (n == "Demux_GetPESFltAddr") {
    results[2] = g_ring_start + args[1] * g_ring_size;
    results[3] = results[2] + g_ring_size - 1;
  }
  if (n == "Demux_GetHWPCR" || n == "Demux_GetHWSTC") {
    results[2] = g_words[0];
    results[3] = g_words[1];
  }
}

const char* const kRoutines[] = {"Demux_GetFreePESFilterId", "Demux_GetPESFltAddr", "Demux_StartPESFilter",
                                 "Demux_StopPESFilter",      "Demux_GetHWPCR",      "Demux_GetHWSTC",
                                 "Streamhub_SetTSInput"};

template <size_t I>
void Routine(const uint32_t* args, uint32_t* results) {
  Answer(kRoutines[I], args, results);
}

template <size_t... I>
void InstallAll(std::index_sequence<I...>) {
  (Corv_Util_CPUComm_InstallRoutine(kRoutines[I], Routine<I>), ...);
}

class Environment : public testing::Environment {
 public:
  void SetUp() override {
    Corv_Util_CPUComm_Init(1);
    InstallAll(std::make_index_sequence<sizeof(kRoutines) / sizeof(kRoutines[0])>());
  }
};
const testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new Environment);

// Calls held while the second CPU is being reloaded are not delivered.
void Unreachable(bool held) { Corv_Util_CPUComm_Reset(held ? 1 : 0); }

uint8_t* Ring(uint32_t id) {
  return static_cast<uint8_t*>(sim::PhysToVirt(g_ring_start + id * g_ring_size, g_ring_size));
}

// The second CPU announces a PES packet the way it does: by calling the routine installed by name.
void Announce(uint32_t id, uint32_t offset, uint32_t length, uint32_t pid) {
  uint32_t args[11] = {4, id, offset, length, pid};
  uint32_t results[11] = {};
  ASSERT_EQ(Corv_Util_CPUComm_CallSlave("PES_Int_Dispatch", args, results), 0);
  EXPECT_EQ(results[0], 1u);
  EXPECT_EQ(results[1], 0u);
}

}  // namespace second_cpu

// ------------------------------------------------------------------ the client's callback

namespace {

struct Received {
  int id;
  const uint8_t* data;
  std::vector<uint8_t> bytes;
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Received> g_received;
bool g_hold = false;  // the callback waits while set (keeps the data thread busy)

int Callback(int dev, const uint8_t* data, uint32_t length, int id) {
  EXPECT_EQ(dev, 0);
  std::unique_lock<std::mutex> lock(g_mutex);
  g_received.push_back({id, data, std::vector<uint8_t>(data, data + length)});
  g_changed.notify_all();
  g_changed.wait(lock, [] { return !g_hold; });
  return 0;
}

size_t ReceivedCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_received.size();
}

void Hold(bool hold) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hold = hold;
  g_changed.notify_all();
}

uint32_t StartFilter(uint32_t free_id, uint32_t pid) {
  second_cpu::g_free_id = free_id;
  uint32_t filter[4] = {pid, 7, 2, 0};
  uint32_t id = 99;
  EXPECT_EQ(Corv_Demux_StartDataFilter_ext(0, &id, filter, Callback), 0);
  EXPECT_EQ(id, free_id);
  return id;
}

void Fill(uint8_t* at, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; i++) at[i] = static_cast<uint8_t>(seed + i * 7);
}

// Each test starts the library itself; the fixture stops it and puts back the second CPU's
// answers, the received packets and the trace level.
class Demux : public testing::Test {
 protected:
  void TearDown() override {
    Hold(false);
    EXPECT_EQ(Corv_Demux_Exit(0), 0);
    trace_levels[0] = saved_level_;
    std::lock_guard<std::mutex> lock(second_cpu::g_mutex);
    second_cpu::g_calls.clear();
    second_cpu::g_status.clear();
    second_cpu::g_free_id = 0;
    second_cpu::g_ring_start = 0x03000000;
    second_cpu::g_words[0] = second_cpu::g_words[1] = 0;
    std::lock_guard<std::mutex> received(g_mutex);
    g_received.clear();
  }

  const int saved_level_ = trace_levels[0];
};

TEST_F(Demux, InitOnceAndTheRoutinesOfTheSecondCpu) {
  utiltest::MessageCapture log;
  trace_levels[0] = 2;
  ASSERT_EQ(Corv_Demux_Init(0), 0);
  uint32_t args[11] = {0}, results[11] = {};
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("PES_Int_Dispatch", args, results), 0);  // installed
  EXPECT_EQ(Corv_Demux_Init(0), 1);
  EXPECT_TRUE(log.Contains("Demux has been initialized"));
  EXPECT_TRUE(log.Contains("file:corv_demux_api ["));

  EXPECT_EQ(Corv_Demux_MainInputEnable(0, 1, 3), 0);
  EXPECT_EQ(second_cpu::Last("Streamhub_SetTSInput").args, (std::vector<uint32_t>{2, 1, 3}));
  EXPECT_TRUE(log.Contains("TSInput:1 Format:3"));
  second_cpu::g_status["Streamhub_SetTSInput"] = 0;  // not done
  EXPECT_EQ(Corv_Demux_MainInputEnable(0, 0, 0), 1);

  second_cpu::g_words[0] = 0x00000001;
  second_cpu::g_words[1] = 0x89ABCDEF;
  uint64_t pcr = 0, stc = 0;
  ASSERT_EQ(Corv_Demux_GetHWPCR(&pcr), 0);
  EXPECT_EQ(pcr, 0x189ABCDEFull);
  ASSERT_EQ(Corv_Demux_GetHWSTC(&stc), 0);
  EXPECT_EQ(stc, 0x189ABCDEFull);
  second_cpu::Unreachable(true);  // the call is not delivered
  EXPECT_EQ(Corv_Demux_GetHWPCR(&pcr), 1);
  EXPECT_EQ(Corv_Demux_StopPESFilter(3), 1);
  second_cpu::Unreachable(false);
}

TEST_F(Demux, AStopEndsTheDataThreadAndTheFiltersAndALaterStartWorksAfresh) {
  const int before = tvtest::Threads();
  ASSERT_EQ(Corv_Demux_Init(0), 0);
  EXPECT_EQ(tvtest::Threads(), before + 1);
  StartFilter(2, 0x0145);
  ASSERT_EQ(Corv_Demux_Exit(0), 0);
  EXPECT_EQ(tvtest::Threads(), before);
  EXPECT_EQ(second_cpu::Last("Demux_StopPESFilter").args, (std::vector<uint32_t>{1, 2}));
  second_cpu::Announce(2, 0, 10, 0x0145);  // the second CPU may still call: the notice is refused
  EXPECT_EQ(Corv_Demux_Exit(0), 0);        // a second stop does nothing

  ASSERT_EQ(Corv_Demux_Init(0), 0);
  EXPECT_EQ(tvtest::Threads(), before + 1);
  uint32_t id = StartFilter(2, 0x0146);
  EXPECT_EQ(second_cpu::Calls("Demux_GetPESFltAddr"), 2u);  // the ring is asked for again
  Fill(second_cpu::Ring(id), 10, 5);
  second_cpu::Announce(id, 0, 10, 0x0146);
  ASSERT_TRUE(tvtest::WaitFor([] { return ReceivedCount() == 1; }));
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    EXPECT_EQ(g_received[0].bytes, std::vector<uint8_t>(second_cpu::Ring(id), second_cpu::Ring(id) + 10));
  }
  ASSERT_EQ(Corv_Demux_Exit(0), 0);
  EXPECT_EQ(tvtest::Threads(), before);
}

TEST_F(Demux, PacketsAreHandedOverInPlace) {
  ASSERT_EQ(Corv_Demux_Init(0), 0);
  uint32_t id = StartFilter(2, 0x0145);
  EXPECT_EQ(second_cpu::Last("Demux_GetPESFltAddr").args, (std::vector<uint32_t>{3, 2, 0, 0}));
  EXPECT_EQ(second_cpu::Last("Demux_StartPESFilter").args, (std::vector<uint32_t>{2, 2, 0x0145}));
  uint8_t* ring = second_cpu::Ring(id);
  Fill(ring + 1000, 300, 3);
  second_cpu::Announce(id, 1000, 300, 0x0145);
  ASSERT_TRUE(tvtest::WaitFor([] { return ReceivedCount() == 1; }));
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_EQ(g_received[0].id, 2);
  EXPECT_EQ(g_received[0].data, ring + 1000);  // not copied
  EXPECT_EQ(g_received[0].bytes, std::vector<uint8_t>(ring + 1000, ring + 1300));
}

TEST_F(Demux, APacketRoundTheRingEndIsJoined) {
  ASSERT_EQ(Corv_Demux_Init(0), 0);
  uint32_t id = StartFilter(0, 0x0146);
  uint8_t* ring = second_cpu::Ring(id);
  const uint32_t size = second_cpu::g_ring_size;
  Fill(ring + size - 40, 40, 11);
  Fill(ring, 60, 99);
  second_cpu::Announce(id, size - 40, 100, 0x0146);
  ASSERT_TRUE(tvtest::WaitFor([] { return ReceivedCount() == 1; }));
  std::vector<uint8_t> want(ring + size - 40, ring + size);
  want.insert(want.end(), ring, ring + 60);
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_EQ(g_received[0].bytes, want);
}

TEST_F(Demux, ImpossibleNoticesAreDropped) {
  ASSERT_EQ(Corv_Demux_Init(0), 0);
  uint32_t id = StartFilter(1, 0x0147);
  const uint32_t size = second_cpu::g_ring_size;
  second_cpu::Announce(id, 0, 65542, 0x0147);     // longer than a PES packet
  second_cpu::Announce(id, 0, 0, 0x0147);         // empty
  second_cpu::Announce(id, size, 10, 0x0147);     // outside the ring
  second_cpu::Announce(id, 0, 10, 0x0148);        // another PID
  second_cpu::Announce(9, 0, 10, 0x0147);         // no such filter
  second_cpu::Announce(5, 0, 10, 0x0147);         // a filter never started
  second_cpu::Announce(id, 10, 65541, 0x0147);    // the largest PES packet
  ASSERT_TRUE(tvtest::WaitFor([] { return ReceivedCount() == 1; }));
  second_cpu::Announce(id, 0, 1, 0x0147);
  ASSERT_TRUE(tvtest::WaitFor([] { return ReceivedCount() == 2; }));
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_EQ(g_received[0].bytes.size(), 65541u);
  EXPECT_EQ(g_received[1].bytes.size(), 1u);
}

TEST_F(Demux, ANoticeQueuedForAStoppedFilterIsDropped) {
  ASSERT_EQ(Corv_Demux_Init(0), 0);
  uint32_t a = StartFilter(3, 0x0150);
  uint32_t b = StartFilter(4, 0x0151);
  Hold(true);
  second_cpu::Announce(a, 0, 10, 0x0150);  // the data thread now waits in the callback
  ASSERT_TRUE(tvtest::WaitFor([] { return ReceivedCount() == 1; }));
  second_cpu::Announce(b, 0, 20, 0x0151);  // queued behind it
  second_cpu::Announce(a, 0, 30, 0x0150);
  EXPECT_EQ(Corv_Demux_StopDataFilter(0, b), 0);
  EXPECT_EQ(second_cpu::Last("Demux_StopPESFilter").args, (std::vector<uint32_t>{1, 4}));
  Hold(false);
  ASSERT_TRUE(tvtest::WaitFor([] { return ReceivedCount() == 2; }));
  second_cpu::Announce(a, 0, 40, 0x0150);
  ASSERT_TRUE(tvtest::WaitFor([] { return ReceivedCount() == 3; }));
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_EQ(g_received[1].bytes.size(), 30u);  // b's notice was dropped
  EXPECT_EQ(g_received[2].bytes.size(), 40u);
}

TEST_F(Demux, AFullNoticeQueueDropsTheNewest) {
  ASSERT_EQ(Corv_Demux_Init(0), 0);
  uint32_t id = StartFilter(6, 0x0160);
  Hold(true);
  second_cpu::Announce(id, 0, 1, 0x0160);
  ASSERT_TRUE(tvtest::WaitFor([] { return ReceivedCount() == 1; }));
  for (uint32_t i = 0; i < 60; i++) second_cpu::Announce(id, i, 2 + i, 0x0160);
  Hold(false);
  ASSERT_TRUE(tvtest::WaitFor([] { return ReceivedCount() == 51; }));
  second_cpu::Announce(id, 0, 500, 0x0160);
  ASSERT_TRUE(tvtest::WaitFor([] { return ReceivedCount() == 52; }));
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_EQ(g_received[50].bytes.size(), 51u);  // the 50th queued notice; the last ten were dropped
  EXPECT_EQ(g_received[51].bytes.size(), 500u);
}

TEST_F(Demux, StartAndStopOfDataFilters) {
  utiltest::MessageCapture log;
  trace_levels[0] = 2;
  ASSERT_EQ(Corv_Demux_Init(0), 0);
  uint32_t filter[4] = {0x0170, 7, 2, 0};
  uint32_t id = 0;
  EXPECT_EQ(Corv_Demux_StartDataFilter_ext(0, &id, nullptr, Callback), 1);
  EXPECT_EQ(Corv_Demux_StartDataFilter_ext(0, &id, filter, nullptr), 1);
  EXPECT_TRUE(log.Contains("parameter error"));
  second_cpu::g_free_id = 8;
  EXPECT_EQ(Corv_Demux_StartDataFilter_ext(0, &id, filter, Callback), 1);
  EXPECT_TRUE(log.Contains("can't get available filter id now"));

  // The second start of an id does not fetch its ring again; an active id is refused.
  StartFilter(5, 0x0170);
  EXPECT_EQ(second_cpu::Calls("Demux_GetPESFltAddr"), 1u);
  EXPECT_EQ(Corv_Demux_StartDataFilter_ext(0, &id, filter, Callback), 1);
  EXPECT_EQ(Corv_Demux_StopDataFilter(0, 5), 0);
  StartFilter(5, 0x0171);
  EXPECT_EQ(second_cpu::Calls("Demux_GetPESFltAddr"), 1u);

  // A ring the second CPU places outside memory both CPUs see, or ends before it starts.
  uint32_t saved = second_cpu::g_ring_start;
  second_cpu::g_ring_start = 0x7FF00000;
  second_cpu::g_free_id = 7;
  EXPECT_EQ(Corv_Demux_StartDataFilter_ext(0, &id, filter, Callback), 1);
  EXPECT_TRUE(log.Contains("MMAP failed"));
  second_cpu::g_ring_start = saved;
  second_cpu::g_status["Demux_GetPESFltAddr"] = 0;
  EXPECT_EQ(Corv_Demux_StartDataFilter_ext(0, &id, filter, Callback), 1);
  EXPECT_TRUE(log.Contains("get pes filter address failed"));
  second_cpu::g_status.erase("Demux_GetPESFltAddr");

  // A refused start leaves the record active.
  second_cpu::g_status["Demux_StartPESFilter"] = 0;
  EXPECT_EQ(Corv_Demux_StartDataFilter_ext(0, &id, filter, Callback), 1);
  EXPECT_TRUE(log.Contains("start pes filter failed"));
  second_cpu::g_status.erase("Demux_StartPESFilter");
  EXPECT_EQ(Corv_Demux_StartDataFilter_ext(0, &id, filter, Callback), 1);  // id 7 is active
  EXPECT_EQ(Corv_Demux_StopDataFilter(0, 8), 1);
}

}  // namespace
