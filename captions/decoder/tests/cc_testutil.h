// The caption decoder under test: its neighbours played by the test (the A/V core's clock, the
// data-broadcast host, a recording renderer, a display thread that answers like the real one), the
// SI library's caption filters over libDemux with the second CPU played here, caption PES built
// from readable tables, and the data groups of the shared caption captures.
#pragma once

#include <gtest/gtest.h>
#include <sys/time.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "cc_internal.h"
#include "corv_base_cc.h"
#include "platform/clock.h"

namespace cctest {

using Bytes = std::vector<uint8_t>;

// ------------------------------------------------------------------ neighbours

// The A/V core's system time clock as a 90 kHz PCR base (the 27 MHz clock is base x 300), and the
// result its read gives.
void SetPcr(uint64_t base);
void SetPcrResult(int result);
// Tags the data-broadcast host was told, in order.
std::vector<uint32_t> PeerLanguages();
// Renderer calls, as "name(arg, arg, ...)", in order.
std::vector<std::string> RendererCalls();
void ClearRendererCalls();
// Caption buffers given back to the SI library by the decoder: buffer -> times given back.
std::map<const void*, int> Releases();
void ClearReleases();
// Free buffers of the SI library (all six are counted by taking and giving them back).
int FreeSiBuffers();

// ------------------------------------------------------------------ builders

struct Language {
  uint8_t tag = 0;
  uint8_t dmf = 0;
  std::string code = "jpn";
  uint8_t format = 10;
  uint8_t tcs = 0;
  uint8_t rollup = 0;
};
Bytes Unit(uint8_t parameter, const Bytes& data);
Bytes Concat(const std::vector<Bytes>& parts);
// Management data: TMD, languages, data unit loop.
Bytes ManagementData(const std::vector<Language>& languages, const Bytes& units = {}, uint8_t tmd = 0);
// Statement data: TMD (and the 5 STM bytes with TMD 1 or 2), data unit loop.
Bytes StatementData(const Bytes& units, uint8_t tmd = 0, const Bytes& stm = {});
// A data group: id (6 bits), version, link numbers, size, data and CRC-16.
Bytes DataGroup(uint8_t id, const Bytes& data, uint8_t link = 0, uint8_t last = 0);
// A caption PES (stream id 0xBD, data identifier 0x80) with a PTS when pts < 2^33.
Bytes CaptionPes(const Bytes& group, uint64_t pts = CC_TIME_ON_RECEPTION);
// A superimpose PES (0xBF, 0x81).
Bytes SuperimposePes(const Bytes& group);
// The data groups (with their CRC) of a caption elementary stream: PES data laid end to end.
std::vector<Bytes> EsGroups(const Bytes& es);

// ------------------------------------------------------------------ the decoder's outputs

// One parsed code block of a statement body record.
struct Block {
  std::vector<std::vector<uint32_t>> controls;  // control id and parameter words
  Bytes text;
};
// Parses a code block list; false when it is malformed.
bool ParseBlocks(const uint8_t* data, uint32_t length, std::vector<Block>* blocks);
struct Record {
  uint32_t parameter;
  Bytes bytes;
};
// Parses a unit group (first word, records); false when it is malformed.
bool ParseUnitGroup(const uint8_t* group, uint32_t length, std::vector<Record>* records);

// ------------------------------------------------------------------ the display thread

// One message the display thread received.
struct DisplayMsg {
  int type;       // caption type
  int32_t msg;    // message type
  uint32_t management = 0;
  std::vector<Record> records;  // of a PARSE, read through the pool
  bool valid = true;            // the PARSE named a block in use holding a well-formed unit group
};
class DisplayLog {
 public:
  void Add(DisplayMsg m);
  std::vector<DisplayMsg> Of(int type, int32_t msg = 0);
  // Waits (real time) until `n` messages of the kind arrived.
  bool Wait(int type, int32_t msg, size_t n, int timeout_ms = 10000);
  void Clear();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DisplayMsg> msgs_;
};
extern DisplayLog g_display;
// While set, the display thread keeps PARSE messages (no PARSE_ACK) until released.
void HoldParseAcks(bool hold);
// The display thread: answers START, STOP and PARSE as the real one does and records every
// message; leaves on END or when its queue is gone. Argument: the task row's AribTaskArgs.
void* FakeDisplay(void* args);

// ------------------------------------------------------------------ fixtures

// The program's manual clock, which also knows the deadline each sleeper waits for: a test finds
// its own thread's wait by its deadline, whatever the library's threads are doing on the clock.
class DeadlineClock : public plat::ManualClock {
 public:
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override;
  // Threads now waiting until exactly `deadline_ns`.
  size_t WaitingUntil(uint64_t deadline_ns);
  // Blocks (in real time, up to timeout_ms) until `count` threads wait until `deadline_ns`.
  bool WaitForWaitingUntil(uint64_t deadline_ns, size_t count, int timeout_ms = 5000);

 private:
  std::mutex deadlines_mutex_;
  std::condition_variable deadlines_changed_;
  std::multiset<uint64_t> deadlines_;
};

// The decoder on a manual clock with its queues, both types initialised, the SI library's caption
// filters over libDemux with the second CPU played here. Restores everything it changed.
class DecoderTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The program's one manual clock (never taken away: the SI library's threads wait on it).
  DeadlineClock& clock();
  // A pool and an empty timer for each type, as the decode thread sets them up.
  void Pools();
  // Accepts management data for the type as the decode thread would (the record in force).
  void Accept(uint32_t type, const std::vector<Language>& languages, uint8_t id = 0);
  // The packet in one of the SI library's buffers, as the PES filter hands it over.
  uint8_t* Held(const Bytes& packet);
  // Every message waiting on a queue, oldest first.
  struct Msg {
    int32_t type;
    Bytes data;
  };
  std::vector<Msg> Drain(int32_t qid);
  // The PARSE messages waiting on the display queue of the type, parsed.
  std::vector<DisplayMsg> Presented(uint32_t type);

  int saved_trace_ = 0;
};

// The decode and display threads started by the base library's task table; stopped with the base
// library's stop.
class ThreadTest : public DecoderTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the rows of the task table with the decoder's hooks and the fake display thread.
  void StartThreads();
  // The base library's stop: queues removed, threads ended.
  void StopThreads();
  // Waits until the decode thread of the type is in the state.
  bool WaitState(uint32_t type, uint32_t state);
  // Waits until the decode thread of the type has handled `n` messages since `since`.
  bool WaitHandled(uint32_t type, uint64_t since, uint64_t n);
  // Delivers the packet to the decoder as the SI library does and returns its buffer.
  uint8_t* Deliver(uint16_t pid, const Bytes& packet);
  bool started_ = false;
};

}  // namespace cctest
