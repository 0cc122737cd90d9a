// The host of the DSM-CC engine for its tests and tools, until the data-broadcast host layer lands:
// queues 257 and 258 in this process, the message-body pool (150 x 32, 25 x 512, 3 x 2048) with
// counts, the engine's area (which a test can make fail or shrink), section filters over the SI
// library's browser filters with a 64-slot section ring filled by a filter-data thread, timers counted by the base library's
// 20 ms timer thread, the STC from Corv_Si_Arib_GetPCR, and recorders of what the engine tells its
// host (status notices, and every engine event with its whole body).
//
// Start() expects the SI library to be running (Corv_Si_Arib_Init over a started section-filter
// library); it starts the base library's timer threads and the DSM-CC task. Stop() ends the task,
// joins it, stops the timer threads and removes the queues, so a later Start() begins afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dsmcc_api.h"

namespace sim {
class DemuxModel;
class TsSource;
}  // namespace sim

namespace dsmtest {

struct Options {
  int32_t area_size = 0xA00000;  // the engine's area; 0 makes its allocation fail
  bool timers = true;            // start the base library's timer threads
  // Move the sections the SI library's browser filters hold into the ring on a filter-data thread
  // as they are announced; without it nothing moves until MoveWaitingSections() is called.
  bool filter_thread = true;
};

void Start(const Options& options = Options());
void Stop();
bool Running();

// A synchronous round trip: every message queued before it has been handled when it returns.
void Sync();
// Runs `work` on the task's thread once the task has handled every message queued before, and
// returns when it has run (the task must be running and nothing else calling this at once).
void RunOnTask(const std::function<void()>& work);
// On the task's thread, after every message queued before: ends the engine's modules and starts
// them afresh as the task's start does (a new area, filters, cache, requests, masks, locks), clears
// the stand-in's timer table and drops the ring's unread sections, so that one task serves runs
// that must not depend on each other (fuzz targets). `before` runs first, on the task, with the
// engine as the run left it.
void RestartEngine(const std::function<void()>& before = nullptr);
// Without the filter-data thread: moves every section waiting on the stand-in's filters into the
// ring on the caller's thread, as that thread would (the task must be running to free slots).
void MoveWaitingSections();
// Sections the engine has read from the ring so far, and a wait until it has read `n`.
uint64_t SectionsRead();
bool WaitSectionsRead(uint64_t n, int timeout_ms = 20000);

// Message pool: blocks in use (per size class and in all).
int PoolInUse();
int PoolInUse(int size_class);  // 0: 32-byte, 1: 512-byte, 2: 2048-byte blocks

// Recorded traces of the engine (DsmccPeer_DebugPrint), one entry per call.
std::vector<std::string> Traces();
bool Traced(const std::string& text);
size_t TraceCount(const std::string& text);
void ClearTraces();
// The status log codes and details the engine traced, in order, and the last of them.
std::vector<std::vector<int64_t>> Logs();
std::vector<int64_t> LastLog();
// Sets the STC that Corv_Si_Arib_GetPCR reports (33-bit value).
void SetStc(uint64_t stc);
uint64_t Stc();

// What the engine told its host, in order: "status" (status, detail), "event" (request id, type,
// with the DSMCC_EVENT_BODY bytes of the body), "eventrefused" (an event the host refused, see
// SetAddEventResult), and the filter calls "filterstart", "filterstop" (PID, table id), "timeropen",
// "timerclose".
struct Record {
  std::string what;
  std::vector<int64_t> args;
  std::vector<uint8_t> body;
};
std::vector<Record> Records(const std::string& what = "");
size_t RecordCount(const std::string& what);
bool WaitRecord(const std::string& what, size_t n = 1, int timeout_ms = 20000);
void ClearRecords();

// The events of one type the host was handed, in order.
std::vector<Record> Events(int32_t type);
size_t EventCount(int32_t type);
bool WaitEvent(int32_t type, size_t n = 1, int timeout_ms = 20000);
// What DsmccPeer_AddEvent answers from now on (0 queued, -1 the queue refused it); 0 at Start() and
// for every Engine.
void SetAddEventResult(int result);

// Plays the source's stream packet by packet, each once the demultiplexer is idle or, when the
// software has not acknowledged a section for two seconds, regardless: a section interrupt lost in
// the simulated demux path then costs that section (the carousel repeats) instead of the stream.
void Play(sim::DemuxModel& model, sim::TsSource& source);

// Running timers (ids), as the stand-in's timer table holds them.
std::vector<int32_t> RunningTimers();

}  // namespace dsmtest
