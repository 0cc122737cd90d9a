// Helpers shared by the tests.
#pragma once

#include <time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tvtest {

// The private root folder of this test process (TV_ROOT).
std::string Root();

// Absolute path of a file under the shared fixtures folder, or "" when the folder is absent.
std::string FixturePath(const std::string& relative);

// Whole file as bytes; fails the test when it cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path);

// Writes bytes to a file, creating parent folders.
void WriteFile(const std::string& path, const void* data, size_t size);
inline void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, text.data(), text.size());
}

// Runs `command` through the shell and waits for it: its largest resident size (of the shell and
// every process it waited for) in KB, and its exit status in *status (-1 when it did not exit).
long PeakResidentKb(const std::string& command, int* status);

// How many threads of this process carry `name` (their name as /proc shows it), as Threads()
// counts them: a library's threads are gone once its stop returned.
int ThreadsNamed(const std::string& name);

// How many threads this process has (the entries of /proc/self/task): a thread counts from its
// creation until its exit begins (so no longer once it was joined), named or not.
int Threads();

// Polls `done` every 2 ms for up to `timeout_ms` of real time (for waiting on other threads in
// tests). The bound is read on the steady clock, so a slow `done` does not stretch it.
template <typename F>
bool WaitFor(F done, int timeout_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    struct timespec ts = {0, 2 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
}

}  // namespace tvtest

// Skips the test when a fixture file is not available (a checkout without ../shared).
#define TV_REQUIRE_FIXTURE(var, relative)                                   \
  std::string var = ::tvtest::FixturePath(relative);                        \
  if (var.empty()) GTEST_SKIP() << "fixture not available: " << (relative)
