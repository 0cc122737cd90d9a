// Shared by the engine's test hosts (the stand-in over the simulated board and the fuzz host).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dsmtest {

// Area size the next DsmccPeer_Memory_Initialize hands out (0: the allocation fails).
void SetAreaSize(int32_t size);
// Keeps the engine's area between engine starts instead of allocating it at each (fuzz targets: a
// fresh megabyte per input costs more than the input). Each start finds the kept area filled with
// the same byte, so no start depends on what an earlier one left; between a stop and the next start
// the area is poisoned for AddressSanitizer, as a freed one would be. Off frees the kept area.
void KeepArea(bool keep);
// Appends a record (thread-safe).
void Note(const std::string& what, std::vector<int64_t> args = {});
// Drops every pool block (after the queues are gone).
void ResetPool();
// Polls `done` every millisecond for up to timeout_ms of real time.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms);
// Traces are also kept in memory while set (default on); off for long runs and the fuzz host.
void KeepTraces(bool keep);

}  // namespace dsmtest
