// Inside libstreamhub: the call helpers, the shared information area and the pieces the modules
// of the library share.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "Utility.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "streamhub.h"

// The system's trace pattern with a fixed source name and the function name given.
#define SH_TRACE(src, level, ...) MSG_TRACE_NAMED(STREAMHUB_TRACE_MODULE, level, src, __func__, __VA_ARGS__)

namespace streamhub {

// Calls routine `name` with the argument words `args`. The 11 result words go to `results` (when
// given, zeroed first). CallSlave's result: 0 when delivered.
int Call(const char* name, std::initializer_list<uint32_t> args, uint32_t* results = nullptr);
// Delivered and status 1.
bool CallDone(const char* name, std::initializer_list<uint32_t> args, uint32_t* results = nullptr);
// 0 when done, 1 otherwise: the decoder wrappers' result.
inline int DoneOrOne(const char* name, std::initializer_list<uint32_t> args) { return CallDone(name, args) ? 0 : 1; }

// Words in memory both CPUs see, read and written whole.
inline uint32_t LoadWord(const volatile void* p) { return __atomic_load_n(static_cast<const volatile uint32_t*>(p), __ATOMIC_ACQUIRE); }
inline void StoreWord(volatile void* p, uint32_t v) { __atomic_store_n(static_cast<volatile uint32_t*>(p), v, __ATOMIC_RELEASE); }

// The shared information area: the data of entry `name` (at least `size` bytes), created when
// `create`; null when the area was never made, the entry is not there, or it cannot be made.
uint8_t* GetShareInfoItem(const char* name, uint32_t size, int create);
// The settings entry and the lock over its blocks; null until Init found it.
uint8_t* AudioSharedInfo();
std::mutex& SettingsLock();

// Opens the format-check window (at load and by every started video).
void OpenFormatWindow();

// Sleeps on the platform clock.
void SleepMs(unsigned ms);

// A counting semaphore (the set's semaphores of count 0 or 1).
class Semaphore {
 public:
  explicit Semaphore(int count) : count_(count) {}
  void Post() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      count_++;
    }
    cv_.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return count_ > 0; });
    count_--;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_;
};

// A clip slot's record (corv_streamhub_clip.cpp). The buffered PCM input borrows slot 0's stream
// and stream type (corv_streamhub_lipsync.cpp).
struct ClipSlot {
  std::atomic<int> state{0};         // 1 playing, 2 stopped, 0 before the first play
  std::atomic<int> stop_request{0};  // set by stop, read by the play thread
  std::atomic<int> idle{1};          // 1 while the play thread has no stream
  int stream_type = 0;
  std::thread thread;
  bool thread_started = false;
  bool quit = false;  // the orderly stop: the play thread ends at its next wake
  std::mutex stream_mutex;  // the stream's place, so a stop can cancel the waits on it
  Corv_Streamhub_Stream* stream = nullptr;
  std::atomic<Corv_Streamhub_AudioClipReader> reader{nullptr};
  std::atomic<Corv_Streamhub_AudioClipCallback> end_callback{nullptr};
  int slot = 0;
  Semaphore wake{0};
};
ClipSlot& Slot(int slot);

// Stops the buffered PCM input when it runs (also done by external audio).
void StopBufferedInput();

// The orderly stops of the modules, for Corv_Streamhub_Exit.
void ExitClips();
void ExitExtAudio();
void ExitLipSync();
void ExitPicture();
void ExitPrint();

}  // namespace streamhub
