// Built-in sounds (PRA): the AIFF-C file of the sound read whole and fed to the A/V core's clip
// player (clip 1, the AIFF-C decoder); a stop thread of our own stops the clip and frees the file
// after the player's end callback. One sound plays at a time; a request waits up to 3 s for the
// one before it.
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "aribcc_internal.h"
#include "clip_player.h"

using namespace aribcc;

namespace {

constexpr int kNone = 0x7FFFFFFF;
constexpr int kClip = 1;
constexpr int kAiffcDecoder = 4;
constexpr uint64_t kWaitUs = 3000000;  // 30 tries of 100 ms

struct RomSound {
  std::mutex mutex;
  bool started = false;      // the stop thread runs
  bool stopping = false;
  int current = kNone;
  uint8_t* buffer = nullptr;
  size_t size = 0, position = 0;
  int posts = 0;             // the stop semaphore
  std::condition_variable posted;
  std::thread stop_thread;
  plat::WaitPoint cleared;   // told when the current sound is cleared
};
RomSound g_sound;

void Post() {
  {
    std::lock_guard<std::mutex> lock(g_sound.mutex);
    g_sound.posts++;
  }
  g_sound.posted.notify_one();
}

// The stop thread: after each end of a sound, stops the clip and clears the sound.
void AribCC_RomSoundStopThread() {
  pthread_setname_np(pthread_self(), "AribCC_RomSound");
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(g_sound.mutex);
      g_sound.posted.wait(lock, [] { return g_sound.posts > 0 || g_sound.stopping; });
      if (g_sound.posts == 0) return;  // stopping, nothing left to stop
      g_sound.posts--;
    }
    if (Corv_Streamhub_AudioClipStopExt) Corv_Streamhub_AudioClipStopExt(kClip);
    {
      std::lock_guard<std::mutex> lock(g_sound.mutex);
      g_sound.current = kNone;
      std::free(g_sound.buffer);
      g_sound.buffer = nullptr;
      g_sound.size = g_sound.position = 0;
    }
    g_sound.cleared.Signal();
  }
}

// Reads a sound file whole. Null (with errno kept) when it cannot.
uint8_t* ReadSoundFile(const char* path, size_t* size) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  uint8_t* data = nullptr;
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  if (length >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
    data = static_cast<uint8_t*>(std::malloc(length > 0 ? size_t(length) : 1));
    if (data && std::fread(data, 1, size_t(length), f) != size_t(length)) {
      std::free(data);
      data = nullptr;
    }
  }
  std::fclose(f);
  *size = data ? size_t(length) : 0;
  return data;
}

}  // namespace

namespace aribcc {

void StopRomSound() {
  bool playing;
  {
    std::lock_guard<std::mutex> lock(g_sound.mutex);
    if (!g_sound.started) return;
    playing = g_sound.current != kNone;
  }
  // A sound still playing is stopped; the stop thread then ends.
  if (playing && Corv_Streamhub_AudioClipStopExt) Corv_Streamhub_AudioClipStopExt(kClip);
  {
    std::lock_guard<std::mutex> lock(g_sound.mutex);
    g_sound.stopping = true;
  }
  g_sound.posted.notify_one();
  g_sound.stop_thread.join();
  std::lock_guard<std::mutex> lock(g_sound.mutex);
  std::free(g_sound.buffer);
  g_sound.buffer = nullptr;
  g_sound.size = g_sound.position = 0;
  g_sound.current = kNone;
  g_sound.posts = 0;
  g_sound.started = g_sound.stopping = false;
}

}  // namespace aribcc

extern "C" {

int AribCC_RomSoundReadCallback(uint8_t* buffer, int length) {
  std::lock_guard<std::mutex> lock(g_sound.mutex);
  if (!buffer || length <= 0 || !g_sound.buffer || g_sound.position >= g_sound.size) return 0;
  const size_t n = std::min(size_t(length), g_sound.size - g_sound.position);
  std::memcpy(buffer, g_sound.buffer + g_sound.position, n);
  g_sound.position += n;
  return int(n);
}

void AirbCC_RomSoundStopCallback(int) {
  Print("%s called\n", "AirbCC_RomSoundStopCallback");
  Post();
}

int AribCC_PlayRomSound(int number, int) {
  {
    std::lock_guard<std::mutex> lock(g_sound.mutex);
    if (!g_sound.started) {
      g_sound.current = kNone;
      g_sound.buffer = nullptr;
      g_sound.size = g_sound.position = 0;
      g_sound.posts = 0;
      g_sound.stopping = false;
      try {
        g_sound.stop_thread = std::thread(AribCC_RomSoundStopThread);
      } catch (const std::system_error&) {
        Print("AribCC_PlayRomSound: Can't create ARIB CC Romsound thread");
        return -1;
      }
      g_sound.started = true;
    }
  }
  if (number < 0 || number >= 14) return -1;
  // Wait for the sound before this one to be cleared, up to 3 s.
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.MonotonicNs() + kWaitUs * 1000u;
  for (;;) {
    const uint64_t seen = g_sound.cleared.Sequence();
    {
      std::lock_guard<std::mutex> lock(g_sound.mutex);
      if (g_sound.current == kNone) {
        g_sound.current = number;
        break;
      }
    }
    if (clock.MonotonicNs() >= deadline) {
      AirbCC_RomSoundStopCallback(0);  // the stop thread stops the sound that overstayed
      return -1;
    }
    clock.Wait(g_sound.cleared, seen, deadline);
  }
  char path[32];
  std::snprintf(path, sizeof path, "./roms/%d-12.aifc", number + 1);
  size_t size = 0;
  uint8_t* data = ReadSoundFile(path, &size);
  if (!data) {
    // The sound is not current: the next request must not wait for one that never plays.
    Print("AribCC_PlayRomSound: cannot read %s: %s\n", path, std::strerror(errno ? errno : EIO));
    std::lock_guard<std::mutex> lock(g_sound.mutex);
    g_sound.current = kNone;
    return -1;
  }
  Print("DSMCCPool.CurROMid: %d\n", number);
  uint8_t head[10] = {};
  std::memcpy(head, data, std::min(size, sizeof head));
  Print("%x %x %x %x %x %x %x %x %x %x \n", head[0], head[1], head[2], head[3], head[4], head[5], head[6], head[7],
        head[8], head[9]);
  {
    std::lock_guard<std::mutex> lock(g_sound.mutex);
    g_sound.buffer = data;
    g_sound.size = size;
    g_sound.position = 0;
  }
  if (!Corv_Streamhub_AudioClipPlayExt || !Corv_Streamhub_InstallAudioClipCallback) {
    Print("AribCC_PlayRomSound: no clip player in this program\n");
    AirbCC_RomSoundStopCallback(0);
    return -1;
  }
  Corv_Streamhub_InstallAudioClipCallback(kClip, AirbCC_RomSoundStopCallback);
  if (Corv_Streamhub_AudioClipPlayExt(AribCC_RomSoundReadCallback, kAiffcDecoder, kClip) == 1)
    AirbCC_RomSoundStopCallback(0);
  return 0;
}

void CC_Arib_text_pra(int number) {
  AribCC_PlayRomSound(number, 0);
  Print("\n\n\n***************************CC_Arib_text_pra Sound number:%d**************\n\n\n", number);
}

}  // extern "C"
