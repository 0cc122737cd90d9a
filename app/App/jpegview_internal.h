// What the picture viewer computes apart from its state, for its tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jpegview {

// The decoders' memory allowance from /proc/meminfo's text (its first 8 lines): the kB of the
// MemFree, Buffers and Cached lines (those names exactly) × 1024, less 3 MiB; never below 0 nor
// above INT_MAX. A null text counts as no memory.
int FreeMemAllowance(const char* text, size_t length);

// Writes a word into the worker's command pipe: the start word (1) has it take the command record,
// the stop word (0) ends it quietly, any other word ends it as a fault. False without a worker.
bool PostWord(uint32_t word);

}  // namespace jpegview
