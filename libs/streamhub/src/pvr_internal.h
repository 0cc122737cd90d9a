// Inside libpvr: the state the recording and playback modules share.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "Utility.h"
#include "pvr.h"
#include "streamhub_internal.h"  // Semaphore, the routine calls

namespace pvr {
using streamhub::Semaphore;
}

#define PVR_TRACE(...) MSG_TRACE(STREAMHUB_TRACE_MODULE, 0, __VA_ARGS__)

namespace pvr {

// g_PVRInfo words by name.
enum InfoWord {
  kPlayTime = 0,
  kOldestStart = 1,
  kWritingStart = 2,
  kPendingBackward = 3,
  kPendingForward = 4,
  kReadFile = 5,
  kWriteFile = 6,
  kWriterReachedReader = 7,
  kPacketSizes = 8,
  kFileSize = 9,
  kFiles = 10,
  kMaxRecordSize = 11,
  kRecordPosition = 12,
  kPlayPosition = 13,
};

inline uint32_t Info(int word) { return __atomic_load_n(&g_PVRInfo[word], __ATOMIC_ACQUIRE); }
inline void SetInfo(int word, uint32_t v) { __atomic_store_n(&g_PVRInfo[word], v, __ATOMIC_RELEASE); }
inline uint32_t Load(const uint32_t& w) { return __atomic_load_n(&w, __ATOMIC_ACQUIRE); }
inline void Store(uint32_t& w, uint32_t v) { __atomic_store_n(&w, v, __ATOMIC_RELEASE); }

// The dump information.
struct DumpInfo {
  uint32_t ring_start = 0;  // second-CPU address
  uint32_t ring_size = 0;
  uint8_t* ring_base = nullptr;
  char name[PVR_NAME_LENGTH] = {};
  bool packet192 = false;
  bool has_parameter = false;
  std::atomic<bool> recording{false};
  std::atomic<bool> time_base_set{false};
  uint32_t max_size = 0;
  std::atomic<Corv_PVR_Callback> callback{nullptr};
  std::atomic<bool> rate_test{false};
  std::atomic<uint32_t> bit_rate{0};
};
DumpInfo& Dump();

// The lock around every file call of both threads.
std::mutex& FileLock();
// The chip detected at Init.
int ChipId();
bool Initialised();

// The recording folder: $TV_PVR_DIR, else /mnt/usb under the set's root.
std::string RecordFolder();
// Path of file `number` of recording `name` in the recording folder.
std::string FilePath(const char* name, uint32_t number);
// The monotonic clock in ms.
uint64_t NowMs();
void SleepMs(unsigned ms);

// Playback's part of Init and Exit (corv_pvr_play.cpp).
int StartReader();
void StopReader();
void ResetPlayState();
bool PlaybackStopped();

}  // namespace pvr
