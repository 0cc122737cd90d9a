// Shared by the engine's test hosts (the stand-in over the simulated board and the fuzz host).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dsmtest {

// Area size the next DsmccPeer_Memory_Initialize hands out (0: the allocation fails).
void SetAreaSize(int32_t size);
// Appends a record (thread-safe).
void Note(const std::string& what, std::vector<int64_t> args = {});
// Drops every pool block (after the queues are gone).
void ResetPool();
// Polls `done` every millisecond for up to timeout_ms of real time.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms);
// Traces are also kept in memory while set (default on); off for long runs and the fuzz host.
void KeepTraces(bool keep);

}  // namespace dsmtest
