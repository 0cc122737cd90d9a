// Data-broadcast audio and video: the pool of ten stored clips and the player that feeds one clip or
// one built-in sound at a time to the A/V core's clip 1, with its stop thread and the audio-status
// event; the broadcast audio's mute and component; the video component and the video window the
// graphics' update batch applies.
//
// The player's state (playing clip or sound, feed, stop requests) lives under one mutex. Every end
// of a clip or a sound sends exactly one status-0 event: whoever clears the playing mark (the stop
// thread after the player's end callback, a status-0 request, a built-in sound that pre-empts a
// clip) stops clip 1 and sends it, and a new play waits until that stop has been made.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "corv_ttk.h"
#include "dbhost_internal.h"
#include "dtpgraph_internal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "streamhub_audio.h"

namespace {

constexpr int32_t kNone = 0x7FFFFFFF;
constexpr int kClip = 1;
constexpr int kSlots = 10;
constexpr int kRomSounds = 14;
constexpr int kRomDecoder = 4;
constexpr size_t kRomMax = 1u << 20;           // a built-in sound file is read whole up to this size
constexpr uint64_t kClipWaitMs = 4000;         // 40 tries of 100 ms
constexpr uint64_t kRomWaitMs = 3000;          // 30 tries of 100 ms
constexpr int kNotifyMax = SLIM_DTV_EVENT_BODY - 6;

struct Slot {
  bool used = false;
  std::shared_ptr<const std::vector<uint8_t>> data;
  uint32_t decoder = 0;
};

struct Player {
  std::mutex mutex;
  bool initialised = false;
  Slot slots[kSlots];
  int32_t cur_ele = kNone;  // CurELEid
  int32_t cur_rom = kNone;  // CurROMid
  bool stopping = false;    // a stop of clip 1 is being made; no play starts until it is done
  // The feed of clip 1: the bytes and the read position.
  std::shared_ptr<const std::vector<uint8_t>> feed;
  size_t position = 0;
  uint64_t generation = 0;  // counts plays; an end callback belongs to the play it was made for
  std::vector<uint64_t> ends;  // the stop semaphore: ends waiting for the stop thread
  bool quit = false;
  bool thread_started = false;
  std::thread stop_thread;
  std::condition_variable posted;
  plat::WaitPoint cleared;  // told when the player becomes free
  uint8_t notify[kNotifyMax] = {};
  int notify_length = 0;
};
Player& g_player = *new Player;

struct VideoWindow {
  // The display client's record (VexoBMLArea): reserved, x, width, y, height, view width, height.
  uint16_t reserved;
  int16_t left;
  uint16_t width;
  int16_t top;
  uint16_t height;
  uint16_t view_width;
  uint16_t view_height;
};
std::mutex g_window_mutex;
VideoWindow previous_wl{};
bool g_window_set = false;

void NotifyAudioStatus(int16_t status) {
  SlimDtvEvent event{};
  event.fBody[0] = SLIM_DTV_EVENT_AUDIOCLIPSTATUS;
  dbhost::SetBodyHalf(event.fBody, 4, status);
  {
    std::lock_guard<std::mutex> lock(g_player.mutex);
    std::memcpy(reinterpret_cast<uint8_t*>(event.fBody) + 6, g_player.notify,
                static_cast<size_t>(g_player.notify_length));
  }
  Peer_EventManagerAddEvent(&event);
}

int ReadFeed(uint8_t* buffer, int length) {
  std::lock_guard<std::mutex> lock(g_player.mutex);
  if (!buffer || length <= 0 || !g_player.feed || g_player.position >= g_player.feed->size()) return 0;
  const size_t n = std::min(static_cast<size_t>(length), g_player.feed->size() - g_player.position);
  std::memcpy(buffer, g_player.feed->data() + g_player.position, n);
  g_player.position += n;
  return static_cast<int>(n);
}

void DSMCC_AudioStopCallback(int) {
  DB_TRACE(4, "%s called\n", "DSMCC_AudioStopCallback");
  {
    std::lock_guard<std::mutex> lock(g_player.mutex);
    g_player.ends.push_back(g_player.generation);
  }
  g_player.posted.notify_one();
}

// Stops clip 1 after the caller cleared the playing mark and set `stopping` (under the lock), sends
// the one status-0 event, and frees the player.
void FinishStop() {
  Corv_Streamhub_AudioClipStopExt(kClip);
  NotifyAudioStatus(0);
  {
    std::lock_guard<std::mutex> lock(g_player.mutex);
    g_player.stopping = false;
    g_player.feed.reset();
    g_player.position = 0;
  }
  g_player.cleared.Signal();
}

void DSMCCAudioThread() {
  pthread_setname_np(pthread_self(), "DSMCCAudioThread");
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(g_player.mutex);
      g_player.posted.wait(lock, [] { return !g_player.ends.empty() || g_player.quit; });
      if (g_player.ends.empty()) return;
      const uint64_t generation = g_player.ends.front();
      g_player.ends.erase(g_player.ends.begin());
      // An end of a play that was stopped already (or replaced) has nothing left to stop.
      if (generation != g_player.generation || (g_player.cur_ele == kNone && g_player.cur_rom == kNone)) continue;
      g_player.cur_ele = kNone;
      g_player.cur_rom = kNone;
      g_player.stopping = true;
    }
    FinishStop();
  }
}

// The stop thread, made at the player's first use: false when it cannot be.
bool EnsureStopThread() {
  std::lock_guard<std::mutex> lock(g_player.mutex);
  if (g_player.thread_started) return true;
  try {
    g_player.stop_thread = std::thread(DSMCCAudioThread);
  } catch (const std::system_error&) {
    DB_TRACE(1, "Can't create DSMCC auido thread\n");
    return false;
  }
  g_player.thread_started = true;
  return true;
}

bool PlayerFree() { return g_player.cur_ele == kNone && g_player.cur_rom == kNone && !g_player.stopping; }

// Starts clip 1 on the feed just set (the caller marked what plays).
void StartClip(uint32_t decoder) {
  Corv_Streamhub_InstallAudioClipCallback(kClip, DSMCC_AudioStopCallback);
  Corv_Streamhub_AudioClipPlayExt(ReadFeed, static_cast<int>(decoder), kClip);  // its result is not checked
}

int32_t DSMCC_ELEDecode(int32_t id) {
  if (!EnsureStopThread()) return -1;
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.MonotonicNs() + kClipWaitMs * 1000000u;
  uint32_t decoder;
  {
    std::unique_lock<std::mutex> lock(g_player.mutex);
    for (;;) {
      if (id < 0 || id >= kSlots || !g_player.slots[id].used) {
        DB_TRACE(1, "[audio]==>BML  invalid play id: %d IN %s\n", static_cast<int>(id), "DSMCC_ELEDecode");
        return -1;
      }
      if (PlayerFree()) break;
      DB_TRACE(1, "AIFC is playing, nTries: %d\n", 0);
      const uint64_t seen = g_player.cleared.Sequence();
      if (clock.MonotonicNs() >= deadline) {
        lock.unlock();
        DB_TRACE(1, "[audio]==> AIFC Lost, id: %d\n", static_cast<int>(id));
        NotifyAudioStatus(0);
        return -1;
      }
      lock.unlock();
      clock.Wait(g_player.cleared, seen, deadline);
      lock.lock();
    }
    g_player.cur_ele = id;
    g_player.feed = g_player.slots[id].data;
    g_player.position = 0;
    g_player.generation++;
    decoder = g_player.slots[id].decoder;
  }
  StartClip(decoder);
  return 0;
}

int32_t DSMCC_ROMDecode(int32_t number) {
  if (!EnsureStopThread()) return -1;
  if (number < 0 || number >= kRomSounds) {
    DB_TRACE(1, "ERROR: illegal rom sound id:\t%d \n", static_cast<int>(number));
    return -1;
  }
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.MonotonicNs() + kRomWaitMs * 1000000u;
  {
    std::unique_lock<std::mutex> lock(g_player.mutex);
    for (;;) {
      if (g_player.cur_ele != kNone && !g_player.stopping) {
        DB_TRACE(1, "ELE Sound is playing, stop it first!!\n");
        g_player.cur_ele = kNone;
        g_player.stopping = true;
        lock.unlock();
        FinishStop();
        lock.lock();
        continue;
      }
      if (PlayerFree()) break;
      DB_TRACE(1, "ROM Sound is playing, nTries: %d\n", 0);
      const uint64_t seen = g_player.cleared.Sequence();
      if (clock.MonotonicNs() >= deadline) {
        lock.unlock();
        DB_TRACE(1, "[audio]==> ROM Sound  Lost, id: %d\n", static_cast<int>(number));
        NotifyAudioStatus(0);
        return -1;
      }
      lock.unlock();
      clock.Wait(g_player.cleared, seen, deadline);
      lock.lock();
    }
    g_player.cur_rom = number;  // the player is taken while the file is read
  }
  char path[32];
  std::snprintf(path, sizeof path, "./roms/%d-12.aifc", static_cast<int>(number) + 1);
  auto data = std::make_shared<std::vector<uint8_t>>();
  if (!plat::ReadWholeFile(plat::Path(path), *data, kRomMax)) {
    DB_TRACE(1, "ERROR: can't open file %s\n", path);
    {
      std::lock_guard<std::mutex> lock(g_player.mutex);
      g_player.cur_rom = kNone;
    }
    g_player.cleared.Signal();
    return -1;
  }
  DB_TRACE(1, "DSMCCPool.CurROMid: %d\n", static_cast<int>(number));
  {
    std::lock_guard<std::mutex> lock(g_player.mutex);
    g_player.feed = std::move(data);
    g_player.position = 0;
    g_player.generation++;
  }
  StartClip(kRomDecoder);
  return 0;
}

int32_t DSMCC_ELEPut(const void* data, int32_t size, int32_t type) {
  uint32_t decoder;
  if (type == 11) {
    decoder = 2;
  } else if (type == 12) {
    decoder = 4;
  } else {
    DB_TRACE(1, "[audio-BML]==>ERROR: illegal ELE type:\t%d\n", static_cast<int>(type));
    return -1;
  }
  auto bytes = std::make_shared<const std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                             static_cast<const uint8_t*>(data) + size);
  std::lock_guard<std::mutex> lock(g_player.mutex);
  for (int i = 0; i < kSlots; i++) {
    Slot& s = g_player.slots[i];
    if (s.used) continue;
    s.used = true;
    s.data = std::move(bytes);
    s.decoder = decoder;
    return i;
  }
  DB_TRACE(1, "[audio-BML]==>ERROR: DSMCCPool is full\n");
  return -1;
}

// What the graphics' update batch runs for a video window (null: full screen, as when the graphics
// are cleared to video): the display area, then the window's video component.
void ApplyVideoWindow(const int32_t rect[4], int32_t tag) {
  const dtpgraph::Context& c = dtpgraph::Ctx();
  if (!rect) {
    BMLVideoSetFullScreen(c.view_width, c.view_height);
    return;
  }
  BMLVideoSetVideoDisplayArea(0, rect, c.view_width, c.view_height);
  BMLVideoStartMediaByComponentTag(0, tag);
}

}  // namespace

extern "C" {

int BMLAudioInit(void) {
  dbhost::dtpgraph_SetVideoApply(ApplyVideoWindow);
  {
    std::lock_guard<std::mutex> lock(g_player.mutex);
    if (!g_player.initialised) {
      g_player.initialised = true;
      for (Slot& s : g_player.slots) s = Slot{};
      g_player.cur_ele = g_player.cur_rom = kNone;
    }
  }
  Corv_Streamhub_InstallAudioClipCallback(kClip, DSMCC_AudioStopCallback);
  return 0;
}

void BMLAudioStop(void) {
  bool playing;
  {
    std::lock_guard<std::mutex> lock(g_player.mutex);
    playing = g_player.cur_ele != kNone || g_player.cur_rom != kNone;
    g_player.cur_ele = g_player.cur_rom = kNone;
  }
  if (playing) Corv_Streamhub_AudioClipStopExt(kClip);
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(g_player.mutex);
    g_player.quit = true;
    thread = std::move(g_player.stop_thread);
  }
  g_player.posted.notify_one();
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> lock(g_player.mutex);
  for (Slot& s : g_player.slots) s = Slot{};
  g_player.feed.reset();
  g_player.position = 0;
  g_player.ends.clear();
  g_player.stopping = g_player.quit = g_player.thread_started = false;
  g_player.initialised = false;
  g_player.notify_length = 0;
}

SlimDtvResult dtvAudio_OpenPeer(const void* data, int32_t size, int32_t type, int32_t playNow, const void* notify,
                                int32_t notifyLength) {
  if (!data || size < 0 || size > SLIM_DTV_AUDIO_CLIP_MAX) return SLIM_E_DTV_ILLEGALPARAMETER;
  const int32_t id = DSMCC_ELEPut(data, size, type);
  if (id < 0) return SLIM_E_DTV_GENERIC;
  if (playNow == 1) {
    {
      std::lock_guard<std::mutex> lock(g_player.mutex);
      const int n = notify ? std::min<int32_t>(notifyLength & 0xFF, kNotifyMax) : 0;
      if (n > 0) std::memcpy(g_player.notify, notify, static_cast<size_t>(n));
      g_player.notify_length = n;
    }
    DSMCC_ELEDecode(id);
  }
  return id;
}

void dtvAudio_ClosePeer(int32_t id) {
  std::lock_guard<std::mutex> lock(g_player.mutex);
  if (!g_player.initialised) return;
  if (id < 0 || id >= kSlots || !g_player.slots[id].used) {
    DB_TRACE(1, "[audio]==> invalid play id: %d IN %s\n", static_cast<int>(id), "DSMCC_ELEDel");
    return;
  }
  g_player.slots[id].used = false;
  g_player.slots[id].data.reset();  // a clip being fed keeps its bytes through the feed
}

SlimDtvResult dtvAudio_SetStatusPeer(int32_t id, int32_t status) {
  {
    std::lock_guard<std::mutex> lock(g_player.mutex);
    if (id < 0 || id >= kSlots || !g_player.slots[id].used) return SLIM_E_DTV_ILLEGALPARAMETER;
  }
  if (status == 1) return DSMCC_ELEDecode(id) == 0 ? SLIM_E_DTV_OK : SLIM_E_DTV_GENERIC;
  if (status != 0) return SLIM_E_DTV_GENERIC;
  {
    std::lock_guard<std::mutex> lock(g_player.mutex);
    if (g_player.cur_ele != id || g_player.stopping) return SLIM_E_DTV_GENERIC;
    g_player.cur_ele = kNone;
    g_player.stopping = true;
  }
  FinishStop();
  return SLIM_E_DTV_OK;
}

int32_t dtvAudio_GetStatusPeer(int32_t id) {
  std::lock_guard<std::mutex> lock(g_player.mutex);
  if (id >= 0 && id < kSlots && g_player.cur_ele == id) return 1;
  if (id >= 0 && id < kSlots && g_player.slots[id].used) return 0;
  return SLIM_E_DTV_ILLEGALPARAMETER;
}

SlimDtvResult dtvControl_PlayRomSoundPeer(const char* sound) {
  int number = -1;
  if (sound && std::sscanf(sound, "%d", &number) == 1) BMLAudioPlayRoomSound(number);
  return SLIM_E_DTV_OK;
}

int BMLAudioPlayRoomSound(int32_t number) { return DSMCC_ROMDecode(number); }

int BMLAudioPlay(void) {
  Corv_Streamhub_AudioMute(1);
  return 1;
}

int BMLAudioMute(void) {
  Corv_Streamhub_AudioMute(0);
  return 1;
}

int BMLAudioSetChannelInfo(uint32_t channel) {
  if (channel == 0xFFFFFFFFu) DB_TRACE(4, "Audio is non-dual mode. No need to appoint channel\n");
  return 1;
}

SlimDtvResult dtvAudioStream_UpdatePeer(int32_t play, int32_t componentTag, int32_t channel) {
  if (play != 0)
    BMLAudioPlay();
  else
    BMLAudioMute();
  if (componentTag == -1) {
    DB_TRACE(4, "in_component is -1\n");
    return SLIM_E_DTV_OK;
  }
  BMLVideoStartMediaByComponentTag(1, componentTag);
  BMLAudioSetChannelInfo(static_cast<uint32_t>(channel));
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvAudioStream_SetMainAudioStreamPeer(int32_t, int32_t channel) {
  BMLAudioSetChannelInfo(static_cast<uint32_t>(channel));
  return SLIM_E_DTV_OK;
}

int32_t dtvAudioStream_GetMainAudioStreamPeer(void) { return 0; }

SlimDtvResult dtvVideoStream_UpdatePeer(int32_t kind, const int32_t rect[4], int32_t componentTag, int32_t) {
  if (kind == 1 && rect) dbhost::dtpgraph_SetVideoWindow(rect, componentTag);
  return SLIM_E_DTV_OK;
}

int BMLVideoStartMediaByComponentTag(int kind, int32_t tag) {
  uint32_t pid = 0;
  if (Corv_Ttk_AV_Arib_GetPidByComponetTag(static_cast<uint32_t>(kind), static_cast<uint32_t>(tag), &pid) != 0) {
    DB_TRACE(3, "can not find the pid according to the componet_tag \n");
    return 0;
  }
  uint32_t playing = 0;
  if (Corv_Ttk_AV_Arib_GetCurrentPlayingPid(static_cast<uint32_t>(kind), &playing) != 0 || playing != pid)
    Corv_Ttk_AV_BMLPlayMediaWithPid(static_cast<uint32_t>(kind), pid);
  else
    DB_TRACE(4, "No need update!mediaType=%d,same pid=0x%x!\n", kind, static_cast<unsigned>(pid));
  return 1;
}

int BMLVideoSetVideoDisplayArea(int mode, const int32_t rect[4], int32_t viewWidth, int32_t viewHeight) {
  if (!rect) return 0;
  const VideoWindow wl = {0,
                          static_cast<int16_t>(rect[0]),
                          static_cast<uint16_t>(rect[2]),
                          static_cast<int16_t>(rect[1]),
                          static_cast<uint16_t>(rect[3]),
                          static_cast<uint16_t>(viewWidth),
                          static_cast<uint16_t>(viewHeight)};
  // The record lives on after the call: the toolkit hands its address on to the display layer.
  static VideoWindow record;
  {
    std::lock_guard<std::mutex> lock(g_window_mutex);
    if (g_window_set && wl.left == previous_wl.left && wl.top == previous_wl.top && wl.width == previous_wl.width &&
        wl.height == previous_wl.height) {
      DB_TRACE(4, "video erea did not change, so just return\n");
      return 1;
    }
    previous_wl = wl;
    g_window_set = true;
    record = wl;
    // The aspect of the view: 2 for 16:9 (960 x 540), 3 for 4:3 (720 x 480).
    Corv_Ttk_Disp_SetBMLVideoWindow(static_cast<uint8_t>(mode), reinterpret_cast<uintptr_t>(&record),
                                    viewWidth == 720 ? 3 : 2);
  }
  return 1;
}

int BMLVideoSetFullScreen(int32_t viewWidth, int32_t viewHeight) {
  const int32_t rect[4] = {0, 0, viewWidth, viewHeight};
  return BMLVideoSetVideoDisplayArea(1, rect, viewWidth, viewHeight);
}

int Peer_GetPreviousVideoWindow(uint16_t out[7]) {
  std::lock_guard<std::mutex> lock(g_window_mutex);
  if (!g_window_set || !out) return 0;
  const uint16_t record[7] = {previous_wl.reserved,
                              static_cast<uint16_t>(previous_wl.left),
                              previous_wl.width,
                              static_cast<uint16_t>(previous_wl.top),
                              previous_wl.height,
                              previous_wl.view_width,
                              previous_wl.view_height};
  std::memcpy(out, record, sizeof record);
  return 1;
}

void Peer_ForgetVideoWindow(void) {
  std::lock_guard<std::mutex> lock(g_window_mutex);
  g_window_set = false;
  previous_wl = VideoWindow{};
}

}  // extern "C"
