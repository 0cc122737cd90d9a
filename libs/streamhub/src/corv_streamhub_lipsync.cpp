// The A/V timer of the second CPU, the lip-sync objects (an audio path whose buffers the second
// CPU provides) and the buffered PCM input of path 3.
#include <cstdio>
#include <new>

#include "streamhub_internal.h"

using namespace streamhub;

namespace {

// Passes timer and lip-sync requests to the second CPU by named calls, and feeds pushed audio data
// into a stream on the lip-sync path. Lip-sync objects live in a linked list: an open adds one
// with its four buffer words, start and stop switch its audio path, and a close unlinks and
// deletes it. The buffered input is separate from those objects. It starts at the first push,
// restarts when the format changes, and borrows the stream field and stream mutex of clip slot 0.
// Its state is guarded by g_input, which a push holds even while it waits for room.
const char* kTimerSrc = "corv_streamhub_timer";
const char* kSrc = "corv_streamhub_lipsync";
const int kTimerModule = 0;
// Indexed by audio path; the lip-sync path, 3, gives decoder 1.
const int kPathDecoder[9] = {0, 1, 2, 1, 1, 0, 0, 1, 0};

#define TIMER_TRACE(level, ...) MSG_TRACE_NAMED(kTimerModule, level, kTimerSrc, __func__, __VA_ARGS__)

// The last mode set through this file, 1 at load. The mode query answers from here without a call
// to the second CPU.
std::atomic<int> g_timer_mode{1};

// Four bytes of result words 2-5, most significant first.
uint32_t TimeOf(const uint32_t* r) {
  // Only the low byte of each word counts: 0x12, 0x34, 0x56, 0x78 give 0x12345678.
  return (r[2] & 0xFF) << 24 | (r[3] & 0xFF) << 16 | (r[4] & 0xFF) << 8 | (r[5] & 0xFF);
}

// --- lip-sync objects ---

struct LipSyncObject {
  int id = 0;
  uint32_t path_flag = 0;
  int decoder = 0;
  bool started = false;
  uint32_t buffers[4] = {};
  int audio_path = STREAMHUB_PATH_LIPSYNC;
  int stream_type = 255;
  std::mutex lock;  // start and stop
  LipSyncObject* next = nullptr;
};

std::mutex g_list_mutex;
LipSyncObject* g_objects = nullptr;  // newest first

// The list lock is released on return, so the pointer holds only as long as nobody closes the
// object. Callers must not use it alongside a close of the same id.
LipSyncObject* FindObject(int id) {
  std::lock_guard<std::mutex> lock(g_list_mutex);
  for (LipSyncObject* o = g_objects; o; o = o->next) {
    if (o->id == id) return o;
    std::printf("dead loop ");
  }
  return nullptr;
}

void DeleteObject(LipSyncObject* object) {
  std::lock_guard<std::mutex> lock(g_list_mutex);
  if (!object) {
    SH_TRACE(kSrc, -1, "The node to be deleted is NULL\n");
    return;
  }
  // Walks the links and not the nodes, so the head needs no special case. The object is only
  // unlinked here; the caller still has to destroy it.
  for (LipSyncObject** at = &g_objects; *at; at = &(*at)->next) {
    if (*at == object) {
      *at = object->next;
      return;
    }
  }
  SH_TRACE(kSrc, -1, "Cannot find the deleted node\n");
}

void DestroyObject(LipSyncObject* object) { delete object; }

// --- buffered PCM input ---

std::mutex g_input;                               // the pushing thread and the stop
std::atomic<Corv_Streamhub_Stream*> g_input_stream{nullptr};  // for the stop's cancel
int g_input_state = -1;                           // -1 idle, 0 PCM, 1 coded

// With g_input held.
void StopInputLocked() {
  if (g_input_state == -1) return;
  ClipSlot& c = Slot(0);
  std::unique_lock<std::mutex> stream_lock(c.stream_mutex);
  if (c.stream) {
    // The waits are cancelled before the stream is freed, and both pointers to it are cleared so
    // that no later call picks it up.
    c.stop_request = 1;
    Corv_Streamhub_Stream_CancelWaitStatus(c.stream, 1);
    Corv_Streamhub_Stream_Free(c.stream);
    c.stream = nullptr;
    g_input_stream = nullptr;
  }
  stream_lock.unlock();
  Corv_Streamhub_StopAudio(0, STREAMHUB_PATH_LIPSYNC);
  // g_input stays held during this pause, so a push cannot start the path again before it is over.
  SleepMs(200);
  g_input_state = -1;
}

// Starts path 3 for `format` and makes its stream (with g_input held). False when the stream
// cannot be made (the path is stopped again).
bool StartInputLocked(int format) {
  ClipSlot& c = Slot(0);
  const int type = format == 1 ? STREAMHUB_TYPE_LIPSYNC_CODED : STREAMHUB_TYPE_PCM;
  Corv_Streamhub_StartAudio(0, type, 0, STREAMHUB_PATH_LIPSYNC);
  // Decoder 1 gets 2 channels of 16 bits at 48000; coded data skips this step.
  if (format == 0) Corv_Streamhub_SetPCM(1, 2, 16, 48000, 1);
  c.stream_type = type;
  Corv_Streamhub_Stream* stream = Corv_Streamhub_Stream_AudioNew(3);
  {
    std::lock_guard<std::mutex> stream_lock(c.stream_mutex);
    c.stream = stream;
  }
  g_input_stream = stream;
  if (!stream) {
    Corv_Streamhub_StopAudio(0, STREAMHUB_PATH_LIPSYNC);
    return false;
  }
  // Set only on success. After a failure the state stays -1, so the next push with a valid format
  // tries the start again.
  g_input_state = format;
  return true;
}

}  // namespace

namespace streamhub {

void StopBufferedInput() {
  // The cancel must come before the lock: a push waiting for room holds g_input, and taking the
  // lock first would wait along with it.
  if (Corv_Streamhub_Stream* s = g_input_stream.load()) Corv_Streamhub_Stream_CancelWaitStatus(s, 1);
  std::lock_guard<std::mutex> lock(g_input);
  StopInputLocked();
}

void ExitLipSync() {
  for (;;) {
    int id;
    {
      // Only the id is read under the lock. The close takes the same mutex itself, so calling it
      // from inside this block would lock up.
      std::lock_guard<std::mutex> lock(g_list_mutex);
      if (!g_objects) return;
      id = g_objects->id;
    }
    Corv_Streamhub_LipSync_Close(id);
  }
}

}  // namespace streamhub

extern "C" {

// ------------------------------------------------------------------ timer

int Corv_Streamhub_TimerSetSpeed(int speed) {
  TIMER_TRACE(2, "set time speed as %d\n", speed);
  return DoneOrOne("Timer_SetSpeed", {static_cast<uint32_t>(speed)});
}

int Corv_Streamhub_TimerPause(void) { return DoneOrOne("Timer_Pause", {}); }
int Corv_Streamhub_TimerUnPause(void) { return DoneOrOne("Timer_Unpause", {}); }
int Corv_Streamhub_TimerToUnPause(void) { return DoneOrOne("Timer_ToUnpause", {}); }

int Corv_Streamhub_TimerGetTime(uint32_t* time) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  if (!CallDone("Timer_GetTime", {}, r)) return 1;
  if (time) *time = TimeOf(r);
  return 0;
}

int Corv_Streamhub_TimerGetSysTime(uint32_t* time) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  if (!CallDone("Timer_GetSysTime", {}, r)) return 1;
  if (time) *time = TimeOf(r);
  return 0;
}

int Corv_Streamhub_TimerSetTime(uint32_t time) {
  // The reverse of TimeOf, one byte to a word and the highest first: 0x12345678 goes out as 0x12,
  // 0x34, 0x56, 0x78.
  return DoneOrOne("Timer_SetTime", {time >> 24, (time >> 16) & 0xFF, (time >> 8) & 0xFF, time & 0xFF});
}

int Corv_Streamhub_TimerSetMode(int mode) {
  g_timer_mode = mode;
  return DoneOrOne("Timer_SetMode", {static_cast<uint32_t>(mode)});
}

int Corv_Streamhub_TimerGetMode(int* mode) {
  // A null pointer prints the assert text, but nothing aborts; the caller gets 2.
  if (!mode) {
    std::printf("\n\33[0;34;41m ASSERT corv_failed, File:%s Line:%d Routine:%s, %s failed !!!!ABORT!!!! \33[0m \n",
                kTimerSrc, 13, "Corv_Streamhub_TimerGetMode", "pMode != ((void *)0)");
    return 2;
  }
  *mode = g_timer_mode;
  return 0;
}

// ------------------------------------------------------------------ lip sync

int Corv_Streamhub_LipSyncIOBufferNew(int pathFlag, uint32_t* w0, uint32_t* w1, uint32_t* w2, uint32_t* w3) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  // The buffers count as given only if the call went through and the first result word is 5.
  // Otherwise the outputs stay untouched.
  if (!CallDone("Streamhub_LipSyncIOBufferGet", {static_cast<uint32_t>(pathFlag)}, r) || r[0] != 5) return 1;
  uint32_t* out[4] = {w0, w1, w2, w3};
  // Result words 2 to 5 go to w0 to w3, and a null output is skipped.
  for (int i = 0; i < 4; i++)
    if (out[i]) *out[i] = r[2 + i];
  return 0;
}

int Corv_Streamhub_LipSync_Open(int id, Corv_Streamhub_LipSyncBuffers* buffers) {
  if (FindObject(id)) {
    SH_TRACE(kSrc, -1, "LipSync object id(%d) already exists\n", id);
    return 1;
  }
  auto* o = new (std::nothrow) LipSyncObject;
  if (!o) {
    SH_TRACE(kSrc, -1, "Not enough space allocated for lipsync object(%d)\n", id);
    return 1;
  }
  o->id = id;
  o->path_flag = id != 0;
  // Only id 0 gets past this point. The refused object is not in the list yet, so destroying it is
  // enough.
  if (id != 0) {
    SH_TRACE(kSrc, -1, "LIPSYNC_PATH_1 is not supported now\n");
    DestroyObject(o);
    return 1;
  }
  o->stream_type = 255;
  o->audio_path = STREAMHUB_PATH_LIPSYNC;
  o->decoder = kPathDecoder[o->audio_path];
  if (Corv_Streamhub_LipSyncIOBufferNew(static_cast<int>(o->path_flag), &o->buffers[0], &o->buffers[1], &o->buffers[2],
                                        &o->buffers[3]) != 0) {
    SH_TRACE(kSrc, -1, "Not enough space allocated for lipsync object(%d)\n", id);
    DestroyObject(o);
    return 1;
  }
  {
    // The object enters the list only now, with its buffers filled in, so a lookup cannot return a
    // half-built one.
    std::lock_guard<std::mutex> lock(g_list_mutex);
    o->next = g_objects;
    g_objects = o;
  }
  if (buffers) std::memcpy(buffers->words, o->buffers, sizeof o->buffers);
  return 0;
}

int Corv_Streamhub_LipSync_Start(int handle, int id, int format, int rate, int channels, int bits) {
  LipSyncObject* o = FindObject(id);
  if (!o) {
    SH_TRACE(kSrc, -1, "LipSync object id(%d) doesn't exist\n", id);
    return 1;
  }
  // Starting a started object succeeds without a look at the new format; a change of format needs
  // a stop first.
  if (o->started) return 0;
  if (format < 0 || format > 1) {
    SH_TRACE(kSrc, -1, "LipSync object id(%d), invalid dataFormat(%d)\n", id, format);
    return 1;
  }
  std::lock_guard<std::mutex> lock(o->lock);
  if (format == 1) {
    o->stream_type = STREAMHUB_TYPE_LIPSYNC_CODED;
  } else {
    o->stream_type = STREAMHUB_TYPE_PCM;
    // Rate, channels and bits matter only for PCM; coded data ignores them.
    Corv_Streamhub_SetPCM(o->decoder, channels, bits, rate, 1);
  }
  o->started = true;
  Corv_Streamhub_StartAudio(handle, o->stream_type, 0, o->audio_path);
  return 0;
}

int Corv_Streamhub_LipSync_Stop(int handle, int id) {
  LipSyncObject* o = FindObject(id);
  if (!o) {
    SH_TRACE(kSrc, -1, "LipSync object id(%d) doesn't exist\n", id);
    return 1;
  }
  if (!o->started) return 0;
  std::lock_guard<std::mutex> lock(o->lock);
  o->started = false;
  Corv_Streamhub_StopAudio(handle, o->audio_path);
  return 0;
}

int Corv_Streamhub_LipSync_Close(int id) {
  LipSyncObject* o = FindObject(id);
  if (!o) {
    SH_TRACE(kSrc, -1, "LipSync object id(%d) doesn't exist\n", id);
    return 1;
  }
  if (o->started) Corv_Streamhub_LipSync_Stop(0, id);
  {
    // The block ends before the object is destroyed because the mutex is a member of it and must
    // be unlocked by then.
    std::lock_guard<std::mutex> lock(o->lock);
    DeleteObject(o);
  }
  DestroyObject(o);
  return 0;
}

// ------------------------------------------------------------------ buffered PCM input

int Corv_LipSyncBuf_InputFB(const uint8_t* data, uint32_t length, int format) {
  std::lock_guard<std::mutex> lock(g_input);
  ClipSlot& c = Slot(0);
  // Any other format value leaves the input as it is, and the data goes to the stream already
  // there, if there is one. Unlike most calls here, this function returns 1 for success and 0 for
  // failure.
  if ((format == 0 || format == 1) && format != g_input_state) {
    StopInputLocked();
    StartInputLocked(format);
  }
  if (!c.stream) {
    std::printf("*****FAIL TO CREATE a AUDIO STREAM*************");
    return 0;
  }
  if (!data && length) return 0;
  void* second = nullptr;
  uint32_t second_length = 0;
  auto* room = static_cast<uint8_t*>(Corv_Streamhub_Stream_Getbuffer_Timeout(c.stream, length, &second, &second_length, -1));
  if (!room) {
    std::printf("***********FAIL to Corv_Streamhub_Stream_Getbuffer*************");
    return 0;
  }
  if (second_length)
    std::printf("*************Corv_Streamhub_Stream_GetBuffer size2:%d != request size*********\n",
                static_cast<int>(second_length));
  // Each 32-bit word goes in with its bytes reversed; a byte past the room's first part goes on
  // at the ring's start.
  const uint32_t first = length - second_length;
  auto put = [&](uint32_t at, uint8_t v) {
    if (at < first) {
      room[at] = v;
    } else {
      static_cast<uint8_t*>(second)[at - first] = v;
    }
  };
  const uint32_t whole = length & ~3u;
  for (uint32_t i = 0; i < whole; i += 4)
    for (uint32_t b = 0; b < 4; b++) put(i + b, data[i + 3 - b]);
  // The one to three bytes after the last whole word keep their order; for length 10 these are
  // bytes 8 and 9.
  for (uint32_t i = whole; i < length; i++) put(i, data[i]);
  if (!Corv_Streamhub_Stream_Append(c.stream, room, length, 0, 0, 0)) {
    std::printf("***************FAIL to Corv_Streamhub_Stream_Append*****************");
    return 0;
  }
  return 1;
}

int Corv_Streamhub_GetAudioPos(void) {
  std::lock_guard<std::mutex> lock(g_input);
  Corv_Streamhub_Stream* s = Slot(0).stream;
  // -1 means that there is no stream, which differs from an empty one.
  return s ? Corv_Streamhub_Stream_Remained(s) : -1;
}

}  // extern "C"
