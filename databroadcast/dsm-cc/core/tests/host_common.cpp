// The parts of the engine's test hosts that do not touch the board: the message-body pool, the
// engine's area, traces, status notices, browser events and the recorders.
#include "host_common.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <atomic>
#include <mutex>

#include "dsmcc_peer.h"
#include "standin.h"
#include <ctime>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature, GCC through the macro tested below.
// Defining the name twice with the same value is legal, so both tests may hold.
#define DSMTEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DSMTEST_ASAN 1
#endif
#ifdef DSMTEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace dsmtest {
namespace {

// MemPoolForDsmccMessage: 150 blocks of 32 bytes, 25 of 512, 3 of 2048.
constexpr int kClassCount[3] = {150, 25, 3};
// The sizes must stay in ascending order, because DsmccPeer_MemAlloc takes the first free block
// that fits.
constexpr int kClassSize[3] = {32, 512, 2048};
constexpr int kBlocks = 150 + 25 + 3;
// One index runs through all three classes: 0 to 149 are small, 150 to 174 medium, 175 to 177
// large. The mutex guards the used flags.
struct Pool {
  std::mutex mutex;
  alignas(16) uint8_t small[150][32];
  alignas(16) uint8_t medium[25][512];
  alignas(16) uint8_t large[3][2048];
  bool used[kBlocks] = {};
};
Pool& g_pool = *new Pool;  // outlives the threads at exit

// Index 176 gives large[1], for example. The index is not checked, so callers keep it within 0 to
// kBlocks - 1.
uint8_t* BlockAt(int index) {
  if (index < 150) return g_pool.small[index];
  if (index < 175) return g_pool.medium[index - 150];
  return g_pool.large[index - 175];
}
int ClassOf(int index) { return index < 150 ? 0 : index < 175 ? 1 : 2; }

int32_t g_area_size = 0xA00000;
void* g_area = nullptr;
// Kept apart from g_area_size, which SetAreaSize may change while the area is in use.
int32_t g_area_bytes = 0;  // g_area's size
// The area kept between engine starts (KeepArea), and its size.
bool g_keep_area = false;
void* g_kept = nullptr;
int32_t g_kept_size = 0;
constexpr int kAreaFill = 0xBE;

// Does nothing without AddressSanitizer. With it, a poisoned area stays allocated but an
// instrumented access to it is reported.
void Poison(void* area, int32_t size, bool poison) {
#ifdef DSMTEST_ASAN
  if (poison) ASAN_POISON_MEMORY_REGION(area, static_cast<size_t>(size));
  else ASAN_UNPOISON_MEMORY_REGION(area, static_cast<size_t>(size));
#else
  (void)area, (void)size, (void)poison;
#endif
}

void FreeKept() {
  if (!g_kept) return;
  Poison(g_kept, g_kept_size, false);
  std::free(g_kept);
  g_kept = nullptr;
  g_kept_size = 0;
}

// Guards the records, the traces and g_keep_traces. It is not recursive, so code holding it must
// not call Note or DsmccPeer_DebugPrint.
std::mutex& g_records_mutex = *new std::mutex;  // outlives the threads at exit
std::vector<Record>& g_records = *new std::vector<Record>;
std::vector<std::string>& g_traces = *new std::vector<std::string>;
bool g_keep_traces = true;
std::atomic<int> g_add_event_result{0};
constexpr size_t kTraceCap = 400000;

}  // namespace

// Takes effect at the next DsmccPeer_Memory_Initialize. A size of 0 or less makes that call fail
// with -1.
void SetAreaSize(int32_t size) { g_area_size = size; }

// Turning it off frees an area already set aside; one still in use is freed by
// DsmccPeer_Memory_Finalize.
void KeepArea(bool keep) {
  g_keep_area = keep;
  if (!keep) FreeKept();
}
void KeepTraces(bool keep) {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  g_keep_traces = keep;
}

// Blocks still held by someone become available again, and their bytes are left as they are.
void ResetPool() {
  std::lock_guard<std::mutex> lock(g_pool.mutex);
  for (bool& u : g_pool.used) u = false;
}

int PoolInUse() {
  std::lock_guard<std::mutex> lock(g_pool.mutex);
  int n = 0;
  for (bool u : g_pool.used) n += u;
  return n;
}

int PoolInUse(int size_class) {
  std::lock_guard<std::mutex> lock(g_pool.mutex);
  int n = 0;
  for (int i = 0; i < kBlocks; i++) n += g_pool.used[i] && ClassOf(i) == size_class;
  return n;
}

void Note(const std::string& what, std::vector<int64_t> args) {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  g_records.push_back({what, std::move(args), {}});
}

// An empty name returns all records. The result is a copy, so it stays valid while other threads
// add more.
std::vector<Record> Records(const std::string& what) {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  if (what.empty()) return g_records;
  std::vector<Record> out;
  for (const Record& r : g_records)
    if (r.what == what) out.push_back(r);
  return out;
}

size_t RecordCount(const std::string& what) { return Records(what).size(); }

// Refused events are stored as "eventrefused" and so are not found here. The type is args[1],
// after the request id.
std::vector<Record> Events(int32_t type) {
  std::vector<Record> out;
  for (Record& r : Records("event"))
    if (r.args[1] == type) out.push_back(std::move(r));
  return out;
}

size_t EventCount(int32_t type) { return Events(type).size(); }

bool WaitEvent(int32_t type, size_t n, int timeout_ms) {
  return WaitUntil([&] { return EventCount(type) >= n; }, timeout_ms);
}

void SetAddEventResult(int result) { g_add_event_result = result; }

// Time is counted in sleeps of 1 ms, so the real wait can be longer than timeout_ms. The condition
// is tested once more at the end, and so at least once even with a time-out of 0. No lock is held
// while it runs, which lets it call RecordCount and the like.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 1) {
    if (done()) return true;
    struct timespec ts = {0, 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return done();
}

bool WaitRecord(const std::string& what, size_t n, int timeout_ms) {
  return WaitUntil([&] { return RecordCount(what) >= n; }, timeout_ms);
}

void ClearRecords() {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  g_records.clear();
}

std::vector<std::string> Traces() {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  return g_traces;
}

bool Traced(const std::string& text) { return TraceCount(text) > 0; }

// Counts lines containing the text, not occurrences within a line.
size_t TraceCount(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  size_t n = 0;
  for (const std::string& t : g_traces) n += t.find(text) != std::string::npos;
  return n;
}

// Log entries are read back out of the trace lines, so none are found for a time when KeepTraces
// was off.
std::vector<std::vector<int64_t>> Logs() {
  std::vector<std::vector<int64_t>> out;
  for (const std::string& t : Traces()) {
    long code = 0, detail = 0;
    if (std::sscanf(t.c_str(), "<DS:SS> LogSave (%ld)(%ld)", &code, &detail) == 2) out.push_back({code, detail});
  }
  return out;
}

std::vector<int64_t> LastLog() {
  const std::vector<std::vector<int64_t>> all = Logs();
  return all.empty() ? std::vector<int64_t>{} : all.back();
}

void ClearTraces() {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  g_traces.clear();
}

}  // namespace dsmtest

using namespace dsmtest;

extern "C" {

// First fit from the smallest class: 33 bytes take a medium block, and 10 bytes do too once all
// 150 small ones are in use. More than 2048 bytes never fit, which gives null and a trace with the
// free counts.
void* DsmccPeer_MemAlloc(int32_t size) {
  std::lock_guard<std::mutex> lock(g_pool.mutex);
  if (size < 1) size = 1;
  for (int i = 0; i < kBlocks; i++) {
    if (g_pool.used[i] || kClassSize[ClassOf(i)] < size) continue;
    g_pool.used[i] = true;
    return BlockAt(i);
  }
  int free[3] = {};
  for (int i = 0; i < kBlocks; i++) free[ClassOf(i)] += !g_pool.used[i];
  // Printing takes the records mutex while the pool mutex is held. Nothing here locks them the
  // other way round, and that order must stay to avoid a deadlock.
  DsmccPeer_DebugPrint("MemPoolForDsmccMessage: no block of %d bytes (free %d/%d/%d of %d/%d/%d)\n",
                       static_cast<int>(size), free[0], free[1], free[2], kClassCount[0], kClassCount[1],
                       kClassCount[2]);
  return nullptr;
}

// Matches only the start of a block; null or a pointer into the middle gives -1. MemFree then
// ignores the pointer.
static int IndexOf(const void* block) {
  for (int i = 0; i < kBlocks; i++)
    if (BlockAt(i) == block) return i;
  return -1;
}

void DsmccPeer_MemFree(void* block) {
  std::lock_guard<std::mutex> lock(g_pool.mutex);
  const int i = IndexOf(block);
  if (i >= 0) g_pool.used[i] = false;
}

int32_t DsmccPeer_MemIndex(const void* block) {
  std::lock_guard<std::mutex> lock(g_pool.mutex);
  const int i = IndexOf(block);
  return i >= 0 && g_pool.used[i] ? i : -1;
}

// The size is checked against the class of the block, not the size once asked for: index 149 with
// 33 bytes gives null, index 150 with 512 is accepted.
void* DsmccPeer_MemAddress(int32_t index, int32_t size) {
  std::lock_guard<std::mutex> lock(g_pool.mutex);
  if (index < 0 || index >= kBlocks || !g_pool.used[index] || size < 0 || size > kClassSize[ClassOf(index)])
    return nullptr;
  return BlockAt(index);
}

int DsmccPeer_Memory_Initialize(void** area, int32_t* size) {
  // A kept area is reused only if keeping is still on and the size is unchanged.
  if (g_kept && (!g_keep_area || g_kept_size != g_area_size)) FreeKept();
  if (g_kept) {
    g_area = g_kept;
    g_kept = nullptr;
    // The poison must go before the fill below, which would otherwise be reported itself.
    Poison(g_area, g_area_size, false);
    std::memset(g_area, kAreaFill, static_cast<size_t>(g_area_size));
  } else {
    g_area = g_area_size > 0 ? std::malloc(static_cast<size_t>(g_area_size)) : nullptr;
    // A fresh area gets the same fill as a reused one, so kept areas start each run with equal
    // contents. Without KeepArea the bytes are whatever malloc returns.
    if (g_area && g_keep_area) std::memset(g_area, kAreaFill, static_cast<size_t>(g_area_size));
  }
  if (!g_area) {
    *size = 0;
    DsmccPeer_DebugPrint("Fail to alloc memory for BML DSmcc\n");
    return -1;
  }
  g_area_bytes = g_area_size;
  *area = g_area;
  *size = g_area_size;
  return 0;
}

void DsmccPeer_Memory_Finalize(void) {
  if (g_keep_area && g_area) {
    g_kept = g_area;
    g_kept_size = g_area_bytes;
    // Until the next start, a late access to the stopped engine's area is reported under
    // AddressSanitizer.
    Poison(g_kept, g_kept_size, true);
  } else {
    std::free(g_area);
  }
  g_area = nullptr;
}

// Lines are cut at 511 characters. Once kTraceCap lines are stored, later ones are dropped but
// still echoed.
void DsmccPeer_DebugPrint(const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  // The environment is read at the first call only.
  static const bool echo = std::getenv("DSMCC_TRACE") != nullptr;
  if (echo) std::fputs(line, stderr);
  std::lock_guard<std::mutex> lock(g_records_mutex);
  if (g_keep_traces && g_traces.size() < kTraceCap) g_traces.emplace_back(line);
}

int DsmccPeer_NotifyStatus(int32_t status, int32_t detail) {
  Note("status", {status, detail});
  return 0;
}

// The first four bytes of the body are the event type. DSMCC_EVENT_BODY bytes are copied, so the
// body must be at least that long. A result set by SetAddEventResult is returned, and any value
// but 0 files the event as refused.
int DsmccPeer_AddEvent(int32_t requestId, const uint8_t* body) {
  if (!body) return -3;
  int32_t type = 0;
  std::memcpy(&type, body, 4);
  const int result = g_add_event_result;
  std::lock_guard<std::mutex> lock(g_records_mutex);
  g_records.push_back({result == 0 ? "event" : "eventrefused", {requestId, type},
                       std::vector<uint8_t>(body, body + DSMCC_EVENT_BODY)});
  return result;
}

}  // extern "C"
