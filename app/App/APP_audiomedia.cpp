// The music player (APP_audiomedia.h): one file, the player state and the timing figures, over the
// toolkit's clip player. The clip player's thread pulls the bytes through APP_AudioMedia_ReadData.
//
// Threads: the caller's operations run on one thread at a time (the UI's); the clip player's thread
// reads the file and delivers the end-of-data callback. The state word is atomic; the stream, its
// size and the read function are kept under one mutex, so a read, a skip and the close never meet
// half way. The end-of-data callback runs on the clip player's own thread, where a clip stop would
// wait for that very thread to go idle: it only marks the clip as ended, and the next operation of
// the caller's thread that plays or closes stops the clip first.
#include "APP_audiomedia.h"

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "APP_audio.h"
#include "app_assert.h"
#include "app_trace.h"
#include "audiomedia_internal.h"
#include "corv_ttk.h"
#include "soundtags/mp3_tag.h"
#include "streamhub_audio.h"

namespace {

constexpr off_t kSkipBytes = 81920;
constexpr uint64_t kSmallFile = 16384;
constexpr int kMaxPadding = 4096;
constexpr int kEndOfData = 101;
constexpr int kPlayerTimerMode = 2;
constexpr uint32_t kPlayerTimerStart = 1;
constexpr int kMainWindow = 0;

std::atomic<uint32_t> g_state{APP_AUDIOMEDIA_CLOSED};
std::atomic<uint32_t> g_type{APP_AUDIOMEDIA_TYPE_MP3};
std::atomic<int32_t> g_duration{-1};
// Set by the end-of-data callback: the clip player still counts the clip as playing until a stop.
std::atomic<bool> g_clip_ended{false};
uint8_t g_timer_flag = 0;
int g_saved_timer_mode = 3;

std::mutex g_file_mutex;  // the stream, its size and the read function
FILE* g_file = nullptr;
uint64_t g_file_size = 0;
TTK_AudioClipReader g_reader = nullptr;

TTK_AudioClipReader Reader() {
  std::lock_guard<std::mutex> lock(g_file_mutex);
  return g_reader;
}

bool FileOpen() {
  std::lock_guard<std::mutex> lock(g_file_mutex);
  return g_file != nullptr;
}

uint64_t FileSize() {
  std::lock_guard<std::mutex> lock(g_file_mutex);
  return g_file_size;
}

// Moves the stream; false when the standard seek refuses (the stream stays where it was).
bool StreamTo(off_t offset, int whence) {
  std::lock_guard<std::mutex> lock(g_file_mutex);
  return g_file && fseeko(g_file, offset, whence) == 0;
}

uint64_t StreamPosition() {
  std::lock_guard<std::mutex> lock(g_file_mutex);
  if (!g_file) return 0;
  const off_t at = ftello(g_file);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

void Mute(int on) { APP_Audio_SetInternalMute(kMainWindow, on); }

// A clip that ran to its end is stopped here, on the caller's thread.
void StopEndedClip() {
  if (g_clip_ended.exchange(false)) Corv_TTK_AV_AudioClipStop();
}

void ClipStop() {
  g_clip_ended = false;
  Corv_TTK_AV_AudioClipStop();
}

void ClipPlay() {
  StopEndedClip();
  Corv_TTK_AV_AudioClipPlay(Reader(), static_cast<int>(g_type.load()));
}

bool Is(uint32_t state) { return g_state.load() == state; }

// State 1 from the start or the stream position, the internal mute released, the clip played.
int PlayFrom(bool start) {
  if (!FileOpen()) return -1;
  g_state = APP_AUDIOMEDIA_PLAYING;
  if (start) StreamTo(0, SEEK_SET);
  Mute(0);
  ClipPlay();
  return 0;
}

// Pause by command, stop by command and the stop: state, the internal mute on, the clip stopped.
void Halt(uint32_t state) {
  g_state = state;
  Mute(1);
  ClipStop();
}

// The duration of an MPEG audio file through the tag library; sets type 1 for layers I and II.
int32_t Mp3Duration(const char* path) {
  int32_t seconds = -1;
  if (Corv_Soundtags_MP3_Open(path) == 0) {
    MP3FileInfo* info = nullptr;
    if (Corv_Soundtags_MP3_GetFileInfo(&info) == 0 && info) {
      if (info->Layer == 2 || info->Layer == 3) g_type = APP_AUDIOMEDIA_TYPE_MPEG;
      seconds = audiomedia::DurationSeconds(*info);
    }
  }
  Corv_Soundtags_MP3_Close();
  return seconds;
}

}  // namespace

namespace audiomedia {

int32_t DurationSeconds(const MP3FileInfo& info) {
  uint64_t ms;
  if (info.frameType == MP3_FRAME_XING || info.frameType == MP3_FRAME_VBRI) {
    if (info.frameDuration <= 0) return -1;
    ms = uint64_t(info.frameCount) * uint64_t(info.frameDuration) / 1000;
  } else {
    const MP3CbrInfo* cbr = info.pCbrInfo;
    if (!cbr || cbr->bitRate <= 0 || cbr->frameSize < 0) return -1;
    ms = uint64_t(info.frameCount) * uint64_t(cbr->frameSize) * 8 / uint64_t(cbr->bitRate);
  }
  if (ms < 1001) return 1;
  const uint64_t seconds = ms / 1000;
  return seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds);
}

uint32_t DecoderTypeOfName(const char* path) {
  if (!path) return APP_AUDIOMEDIA_TYPE_MP3;
  const char* name = std::strrchr(path, '/');
  name = name ? name + 1 : path;
  const char* dot = std::strrchr(name, '.');
  const char* ext = dot ? dot + 1 : name;
  if (strnlen(ext, 3) < 3) return APP_AUDIOMEDIA_TYPE_MP3;
  if (strncasecmp(ext, "wma", 3) == 0) return APP_AUDIOMEDIA_TYPE_WMA;
  if (strncasecmp(ext, "wav", 3) == 0) return APP_AUDIOMEDIA_TYPE_WAV;
  return APP_AUDIOMEDIA_TYPE_MP3;
}

}  // namespace audiomedia

extern "C" {

int APP_AudioMedia_Init(uint8_t timer_flag) {
  g_timer_flag = timer_flag;
  if (timer_flag) {
    int mode = 3;
    if (Corv_Streamhub_TimerGetMode(&mode) == 0) g_saved_timer_mode = mode;
    Corv_Streamhub_TimerSetMode(kPlayerTimerMode);
    Corv_Streamhub_TimerSetTime(kPlayerTimerStart);
  }
  {
    std::lock_guard<std::mutex> lock(g_file_mutex);
    g_reader = APP_AudioMedia_ReadData;
  }
  g_type = APP_AUDIOMEDIA_TYPE_MP3;
  return 0;
}

int APP_AudioMedia_RegisterCallback(void) {
  Corv_TTK_AV_AudioClipRegisterCallback(APP_AudioMedia_PlayerCallback);
  return 0;
}

int APP_AudioMedia_OpenFile(const char* path) {
  if (!path) {
    APP_ASSERT_PRINT("psFileName!=((void *)0)");
    return 2;
  }
  if (FileOpen()) APP_AudioMedia_CloseFile();
  const uint32_t type = audiomedia::DecoderTypeOfName(path);
  g_type = type;
  g_duration = type == APP_AUDIOMEDIA_TYPE_MP3 ? Mp3Duration(path) : -1;

  FILE* file = std::fopen(path, "rb");
  if (!file) {
    APP_TRACE(1, "can't open mp3 file %s\n", path);
    return -1;
  }
  uint64_t size = 0;
  if (fseeko(file, 0, SEEK_END) == 0) {
    const off_t end = ftello(file);
    size = end < 0 ? 0 : static_cast<uint64_t>(end);
  }
  fseeko(file, 0, SEEK_SET);
  std::lock_guard<std::mutex> lock(g_file_mutex);
  g_file = file;
  g_file_size = size;
  g_reader = APP_AudioMedia_ReadData;
  return 0;
}

int APP_AudioMedia_Play(void) {
  if (Is(APP_AUDIOMEDIA_PLAYING) || !FileOpen()) return -1;
  APP_Audio_SetNoVideoMute(kMainWindow, 0);
  return PlayFrom(true);
}

int APP_AudioMedia_Command(uint32_t command) {
  const uint32_t state = g_state.load();
  const bool playing = state == APP_AUDIOMEDIA_PLAYING;
  switch (command) {
    case 0:
    case 1:
      return playing ? -1 : PlayFrom(true);
    case APP_AUDIOMEDIA_CMD_FORWARD:
      if (!playing) return -1;
      StreamTo(kSkipBytes, SEEK_CUR);
      return 0;
    case APP_AUDIOMEDIA_CMD_BACKWARD:
      if (!playing) return -1;
      StreamTo(-kSkipBytes, SEEK_CUR);  // refused near the start: the stream stays
      return 0;
    case APP_AUDIOMEDIA_CMD_PAUSE:
      if (!playing) return -1;
      Halt(APP_AUDIOMEDIA_PAUSED);
      return 0;
    case APP_AUDIOMEDIA_CMD_CONTINUE:
      if (state != APP_AUDIOMEDIA_PAUSED && state != APP_AUDIOMEDIA_STOPPED) return -1;
      return PlayFrom(false);
    case APP_AUDIOMEDIA_CMD_STOP:
      if (!playing) return -1;
      Halt(APP_AUDIOMEDIA_STOPPED);
      return 0;
    default:
      return 0;
  }
}

int APP_AudioMedia_Pause(void) {
  uint32_t playing = APP_AUDIOMEDIA_PLAYING;
  if (!g_state.compare_exchange_strong(playing, APP_AUDIOMEDIA_PAUSED)) return -1;
  Mute(1);
  Corv_TTK_AV_AudioClipPause();
  return 0;
}

int APP_AudioMedia_Resume(void) {
  if (!Is(APP_AUDIOMEDIA_PAUSED)) return -1;
  g_state = APP_AUDIOMEDIA_PLAYING;
  Corv_TTK_AV_AudioClipResume();
  Mute(0);
  return 0;
}

int APP_AudioMedia_Stop(void) {
  const uint32_t state = g_state.load();
  if (state != APP_AUDIOMEDIA_PLAYING && state != APP_AUDIOMEDIA_PAUSED) return -1;
  Halt(APP_AUDIOMEDIA_STOPPED);
  return 0;
}

int APP_AudioMedia_Seek(uint64_t position) {
  if (!Is(APP_AUDIOMEDIA_PLAYING)) return -1;
  const uint64_t size = FileSize();
  const int32_t duration = g_duration.load();
  uint64_t target = position;
  if (duration > 0) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(position) * size / uint32_t(duration);
    target = scaled >= size ? size : static_cast<uint64_t>(scaled);
  }
  if (target >= size) return -1;
  Mute(1);
  ClipStop();
  StreamTo(static_cast<off_t>(target & ~uint64_t(3)), SEEK_SET);
  ClipPlay();
  Mute(0);
  return 0;
}

int APP_AudioMedia_GetDuration(uint64_t* value, uint32_t* unit) {
  if (!value || !unit) {
    APP_TRACE(1, "NULL pointer!\n");
    return -1;
  }
  const uint32_t state = g_state.load();
  if (state != APP_AUDIOMEDIA_PLAYING && state != APP_AUDIOMEDIA_PAUSED) {
    *value = 0;
    *unit = APP_AUDIOMEDIA_UNIT_BYTES;
    return -1;
  }
  const int32_t duration = g_duration.load();
  if (duration > 0) {
    *value = static_cast<uint64_t>(duration);
    *unit = APP_AUDIOMEDIA_UNIT_SECONDS;
  } else {
    *value = FileSize();
    *unit = APP_AUDIOMEDIA_UNIT_BYTES;
  }
  return 0;
}

int APP_AudioMedia_GetPosition(uint64_t* value, uint32_t* unit) {
  if (!value || !unit) return -1;
  const uint32_t state = g_state.load();
  *unit = APP_AUDIOMEDIA_UNIT_BYTES;
  if (state != APP_AUDIOMEDIA_PLAYING && state != APP_AUDIOMEDIA_PAUSED) {
    *value = 0;
    return -1;
  }
  *value = StreamPosition();
  return 0;
}

uint32_t APP_AudioMedia_GetPositionPercent(void) {
  std::lock_guard<std::mutex> lock(g_file_mutex);
  if (!g_file || g_file_size == 0) return 0;
  const off_t at = ftello(g_file);
  if (at <= 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(at) * 100 / g_file_size);
}

int APP_AudioMedia_CloseFile(void) {
  const uint32_t state = g_state.load();
  if (state != APP_AUDIOMEDIA_CLOSED && state != APP_AUDIOMEDIA_STOPPED) Halt(APP_AUDIOMEDIA_STOPPED);
  StopEndedClip();
  {
    std::lock_guard<std::mutex> lock(g_file_mutex);
    g_reader = nullptr;
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    g_file_size = 0;
  }
  g_state = APP_AUDIOMEDIA_CLOSED;
  return 0;
}

int APP_AudioMedia_Close(void) {
  APP_AudioMedia_CloseFile();
  Mute(1);
  APP_Audio_SetNoVideoMute(kMainWindow, 1);
  return 0;
}

int APP_AudioMedia_Exit(void) {
  APP_AudioMedia_CloseFile();
  if (g_timer_flag) Corv_Streamhub_TimerSetMode(g_saved_timer_mode);
  Mute(0);
  return 0;
}

int APP_AudioMedia_ReadData(uint8_t* buffer, int length) {
  if (!buffer) {
    std::printf(" Audio_Input: NULL pointer!!!");
    return -1;
  }
  if (length <= 0) return 0;
  std::lock_guard<std::mutex> lock(g_file_mutex);
  if (!g_file) return 0;
  size_t got = std::fread(buffer, 1, static_cast<size_t>(length), g_file);
  if (g_file_size < kSmallFile && got > 0 && got < static_cast<size_t>(length)) {
    const size_t pad = std::min(static_cast<size_t>(length) - got, static_cast<size_t>(kMaxPadding));
    std::memset(buffer + got, 0, pad);
    got += pad;
  }
  return static_cast<int>(got);
}

void APP_AudioMedia_PlayerCallback(int event, int) {
  if (event != kEndOfData) return;
  // Marked before the state changes: an operation that sees state 2 also sees the clip to stop.
  g_clip_ended = true;
  uint32_t playing = APP_AUDIOMEDIA_PLAYING;
  if (!g_state.compare_exchange_strong(playing, APP_AUDIOMEDIA_STOPPED)) return;
  Mute(1);
}

uint32_t APP_AudioMedia_GetState(void) { return g_state.load(); }
uint32_t APP_AudioMedia_GetDecoderType(void) { return g_type.load(); }
int32_t APP_AudioMedia_GetDurationSeconds(void) { return g_duration.load(); }

}  // extern "C"
