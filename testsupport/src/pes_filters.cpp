/*
 * Answers the Demux PES filter calls in a test, with one ring for each filter. Install resets the
 * state, allocates the rings and registers the four routines; these record starts and stops, which
 * FilterOf and Stopped read back. Announce copies a packet into a ring and then calls
 * PES_Int_Dispatch about it. Release frees the rings.
 */
#include "tvtest/pes_filters.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Demux.h"
#include "Utility.h"

namespace tvtest {
namespace pes {
namespace {

// The routines run on the channel's threads while the test reads and changes the state.
std::mutex g_mutex;
uint8_t* g_ring[DEMUX_PES_FILTERS];
uint32_t g_ring_phys[DEMUX_PES_FILTERS];
// 64 bits wide, so that -1 differs from every uint32_t PID, 0xFFFFFFFF included. Before Reset the
// entries are 0, which would read as PID 0.
int64_t g_pid[DEMUX_PES_FILTERS];  // the PID a filter runs on, -1 when stopped
uint32_t g_next_id = 0;
bool g_refuse = false;
std::vector<uint32_t> g_stopped;

// Fills in the success answer; a routine that refuses sets results[1] back to 0 afterwards, so
// this has to come first.
void Done(uint32_t* results) {
  results[0] = 3;
  results[1] = 1;
}

bool Valid(uint32_t id) { return id < DEMUX_PES_FILTERS; }

// {0} -> the next filter
void GetFreeId(const uint32_t*, uint32_t* results) {
  std::lock_guard<std::mutex> hold(g_mutex);
  Done(results);
  // Ids are handed out in turn, starting again at 0 after DEMUX_PES_FILTERS calls.
  results[2] = g_next_id++ % DEMUX_PES_FILTERS;
}

// {3, id} -> the ring's first and last physical address
void GetAddress(const uint32_t* args, uint32_t* results) {
  std::lock_guard<std::mutex> hold(g_mutex);
  Done(results);
  if (!Valid(args[1])) {
    results[1] = 0;
    return;
  }
  results[2] = g_ring_phys[args[1]];
  results[3] = g_ring_phys[args[1]] + kRingSize - 1;
}

// {2, id, pid}
void Start(const uint32_t* args, uint32_t* results) {
  std::lock_guard<std::mutex> hold(g_mutex);
  Done(results);
  if (g_refuse || !Valid(args[1])) results[1] = 0;
  else g_pid[args[1]] = args[2];
}

// {1, id}
void Stop(const uint32_t* args, uint32_t* results) {
  std::lock_guard<std::mutex> hold(g_mutex);
  Done(results);
  if (!Valid(args[1])) return;
  g_pid[args[1]] = -1;
  g_stopped.push_back(args[1]);
}

}  // namespace

bool Install() {
  Reset();
  for (int i = 0; i < DEMUX_PES_FILTERS; i++) {
    g_ring[i] = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(kRingSize));
    // Rings allocated before the failure stay in g_ring until Release.
    if (!g_ring[i]) return false;
    g_ring_phys[i] = Corv_Util_CPUComm_Convert2PhyAddr(g_ring[i]);
  }
  // Registered last, so that GetAddress has every ring's address from its first call on.
  return Corv_Util_CPUComm_InstallRoutine("Demux_GetFreePESFilterId", GetFreeId) == 0 &&
         Corv_Util_CPUComm_InstallRoutine("Demux_GetPESFltAddr", GetAddress) == 0 &&
         Corv_Util_CPUComm_InstallRoutine("Demux_StartPESFilter", Start) == 0 &&
         Corv_Util_CPUComm_InstallRoutine("Demux_StopPESFilter", Stop) == 0;
}

void Release() {
  std::lock_guard<std::mutex> hold(g_mutex);
  // By reference, so that each entry becomes null: Announce then returns false, and a second
  // Release frees nothing.
  for (uint8_t*& ring : g_ring) {
    if (ring) Corv_Util_CPUComm_Free(ring);
    ring = nullptr;
  }
}

void Reset() {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_next_id = 0;
  g_refuse = false;
  g_stopped.clear();
  std::fill(std::begin(g_pid), std::end(g_pid), -1);
}

void RefuseStarts(bool refuse) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_refuse = refuse;
}

int FilterOf(uint32_t pid) {
  std::lock_guard<std::mutex> hold(g_mutex);
  for (int i = 0; i < DEMUX_PES_FILTERS; i++)
    if (g_pid[i] == pid) return i;
  return -1;
}

std::vector<uint32_t> Stopped() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_stopped;
}

bool Announce(uint32_t id, uint32_t pid, const uint8_t* packet, size_t size, uint32_t offset) {
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (!Valid(id) || !g_ring[id] || offset >= kRingSize || size > kRingSize) return false;
    // A packet that passes the ring's end continues at its start: with 100 bytes left and a size
    // of 188, 100 go to the offset and 88 to the start.
    const size_t first = std::min<size_t>(size, kRingSize - offset);
    std::memcpy(g_ring[id] + offset, packet, first);
    std::memcpy(g_ring[id], packet + first, size - first);
  }
  // The mutex is released by now, because a receiver that stops a filter in response would enter
  // Stop, which takes it too.
  uint32_t args[CPUCOMM_RESULT_WORDS] = {4, id, offset, static_cast<uint32_t>(size), pid};
  uint32_t results[CPUCOMM_RESULT_WORDS] = {};
  return Corv_Util_CPUComm_CallSlave("PES_Int_Dispatch", args, results) == CPUCOMM_DELIVERED;
}

}  // namespace pes
}  // namespace tvtest
