// Waiting in real time for a model's state, as the models' WaitFor offer it to tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace sim {

// A count of changes under the model's mutex; Changed() is called with the mutex held.
struct ChangeCount {
  std::condition_variable changed;
  uint64_t changes = 0;
  void Changed() {
    changes++;
    changed.notify_all();
  }
  // Blocks (up to timeout_ms) until `done` holds; `done` is tested without the mutex held, after
  // every change.
  bool WaitFor(std::mutex& mutex, const std::function<bool()>& done, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      uint64_t seen;
      {
        std::lock_guard<std::mutex> lock(mutex);
        seen = changes;
      }
      if (done()) return true;
      std::unique_lock<std::mutex> lock(mutex);
      if (!changed.wait_until(lock, until, [&] { return changes != seen; })) {
        lock.unlock();
        return done();
      }
    }
  }
};

}  // namespace sim
