// The two-slot audio clip player: each slot's play thread pulls its clip through the caller's
// reader into an audio input stream of the second CPU's decoder and calls the end callbacks.
#include <cstdio>
#include <system_error>

#include "streamhub_internal.h"

using namespace streamhub;

namespace {

// Plays audio clips on two slots, each with its own thread, state and stream. A play fills in the
// slot's fields, starts the audio path and posts the slot's wake. The thread then makes a stream,
// fills it from the reader, waits for it to run low, calls the end callbacks and frees the stream.
// A stop sets the stop request, cancels the stream's waits and waits for the idle flag. A clip
// that ended by itself still counts as playing until it is stopped, so each play needs a stop
// before the next one.
const char* kSrc = "corv_streamhub_clip";
const int kPath[STREAMHUB_CLIP_SLOTS] = {STREAMHUB_PATH_CLIP0, STREAMHUB_PATH_CLIP1};
const int kInputBuffer[STREAMHUB_CLIP_SLOTS] = {4, 3};
const int kDefaultPiece = 1024;
const int kDrainWaiting = 1024;

ClipSlot g_slots[STREAMHUB_CLIP_SLOTS];
std::mutex g_clip_lock;  // play and stop of both slots ("AudioClipMutex")
std::atomic<Corv_Streamhub_PlayerCallback> g_player{nullptr};

// The stream type of a decoder type, or -1 for a refused type.
int StreamTypeOf(int type) {
  // Types 3, 4 and 5 change their number (3 becomes 5, 4 becomes 12, 5 becomes 3), the other
  // accepted ones keep it. Types 6 and 9 to 13 are refused.
  switch (type) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 5;
    case 4: return 12;
    case 5: return 3;
    case 7: return 7;
    case 8: return 8;
    case 14: return 14;
    default: return -1;
  }
}

#define CLIP_TRACE(func, level, ...) MSG_TRACE_NAMED(STREAMHUB_TRACE_MODULE, level, kSrc, func, __VA_ARGS__)

// Pulls the clip through the reader until it ends, the stop request comes, or no room comes.
void Fill(ClipSlot& c, Corv_Streamhub_AudioClipReader reader) {
  while (!c.stop_request) {
    int want = Corv_Streamhub_Stream_Available(c.stream);
    // With no room free, a piece of 1024 is still asked for, so that the call below does the
    // waiting instead of this loop spinning.
    if (want <= 0) want = kDefaultPiece;
    void* second = nullptr;
    uint32_t second_length = 0;
    auto* room = static_cast<uint8_t*>(
        Corv_Streamhub_Stream_Getbuffer_Timeout(c.stream, static_cast<uint32_t>(want), &second, &second_length, -1));
    if (!room) return;
    int got;
    if (second_length) {
      // The room may wrap round the ring's end: for 1000 wanted with a second part of 300, the
      // first part is 700. A reader that gives only 500 leaves the second part alone, since the
      // data must stay without a gap.
      const int first = want - static_cast<int>(second_length);
      got = reader(room, first);
      // A reader that filled the first part goes on at the ring's start.
      if (got == first) {
        const int more = reader(static_cast<uint8_t*>(second), static_cast<int>(second_length));
        if (more > 0) got += std::min(more, static_cast<int>(second_length));
      }
    } else {
      got = reader(room, want);
    }
    if (got <= 0) return;
    // A reader may report more than it was asked for; the append must not go past the room
    // obtained.
    got = std::min(got, want);
    if (!Corv_Streamhub_Stream_Append(c.stream, room, static_cast<uint32_t>(got), 0, -1, -1)) return;
  }
}

// Lets the decoder play out what waits, then the end callbacks. Nothing once a stop came.
void Drain(ClipSlot& c) {
  while (!c.stop_request && Corv_Streamhub_Stream_Remained(c.stream) >= kDrainWaiting) SleepMs(200);
  // The little that still waits gets up to 400 ms more, in steps of 100 ms so that a stop is
  // noticed soon.
  for (int round = 0; round < 4 && !c.stop_request; round++) SleepMs(100);
  if (c.stop_request) return;
  CLIP_TRACE("AudioClipThread_Entry", 1, "to the end of audio file\n");
  // The callbacks run on the slot's own thread while idle is still 0. They must not stop this
  // slot, because the stop would wait for an idle flag that is set only after they return.
  if (Corv_Streamhub_AudioClipCallback end = c.end_callback.load()) end(1);
  if (c.slot == 0) {
    if (Corv_Streamhub_PlayerCallback player = g_player.load()) player(STREAMHUB_PLAYER_CLIP_END, 0);
  }
}

void AudioClipThread_Entry(ClipSlot* c) {
  plat::NameThread("AudioClipThread");
  if (!c) {
    CLIP_TRACE("AudioClipThread_Entry", -1, "ERROR: the argument should be not empty\n");
    return;
  }
  for (;;) {
    CLIP_TRACE("AudioClipThread_Entry", 1, "audio clip thread[%d] is locked\n", c->slot);
    c->wake.Wait();
    CLIP_TRACE("AudioClipThread_Entry", 1, "audio clip thread[%d] is un-locked\n", c->slot);
    if (c->quit) return;
    Corv_Streamhub_AudioClipReader reader = c->reader.load();
    if (c->stop_request || !reader) {
      // Nothing to play: the slot is idle again, so a stop never waits for it.
      c->end_callback = nullptr;
      c->idle = 1;
      continue;
    }
    c->idle = 0;
    Corv_Streamhub_Stream* stream = Corv_Streamhub_Stream_AudioNew(kInputBuffer[c->slot]);
    if (!stream) {
      CLIP_TRACE("AudioClipThread_Entry", -1, "fail to create audio stream\n");
      c->idle = 1;
      continue;
    }
    {
      // The stop sets its request before it takes this mutex. So either the stop finds the stream
      // and cancels it, or the check below sees the request; without the shared mutex a stop could
      // miss both.
      std::lock_guard<std::mutex> lock(c->stream_mutex);
      c->stream = stream;
      // A stop that came meanwhile found no stream to cancel.
      if (c->stop_request) Corv_Streamhub_Stream_CancelWaitStatus(stream, 1);
    }
    Fill(*c, reader);
    Drain(*c);
    // An end callback serves one clip only and has to be installed again for the next.
    c->end_callback = nullptr;
    {
      // Freeing and clearing under the mutex keeps a stop from cancelling a stream that is already
      // freed.
      std::lock_guard<std::mutex> lock(c->stream_mutex);
      Corv_Streamhub_Stream_CancelWaitStatus(stream, 1);
      Corv_Streamhub_Stream_Free(stream);
      c->stream = nullptr;
    }
    c->idle = 1;
  }
}

}  // namespace

namespace streamhub {

// Does no range check. The buffered PCM input keeps its stream in slot 0 through this, so that
// input and a clip on slot 0 must not run at the same time.
ClipSlot& Slot(int slot) { return g_slots[slot]; }

void ExitClips() {
  // The stops come before the lock because each takes g_clip_lock itself, and that mutex is not
  // recursive.
  for (int s = 0; s < STREAMHUB_CLIP_SLOTS; s++) Corv_Streamhub_AudioClipStopExt(s);
  std::lock_guard<std::mutex> lock(g_clip_lock);
  for (ClipSlot& c : g_slots) {
    if (!c.thread_started) continue;
    // Set before the post, so the woken thread sees it and returns, and the join can end. The
    // fields are reset afterwards so that a later play can start a new thread.
    c.quit = true;
    c.wake.Post();
    c.thread.join();
    c.thread_started = false;
    c.quit = false;
    c.state = 0;
    c.stop_request = 0;
    c.idle = 1;
    c.reader = nullptr;
  }
}

}  // namespace streamhub

extern "C" {

int Corv_Streamhub_AudioClipPlayExt(Corv_Streamhub_AudioClipReader reader, int type, int slot) {
  if (slot < 0 || slot >= STREAMHUB_CLIP_SLOTS) {
    CLIP_TRACE("clipplay_start", -1, "ERROR: invalid ClipID[%d]\n", slot);
    return 5;
  }
  std::lock_guard<std::mutex> lock(g_clip_lock);
  ClipSlot& c = g_slots[slot];
  if (c.state == 1) {
    CLIP_TRACE("clipplay_start", -1, "Previous clip play has not stopped\n");
    return 1;
  }
  const int stream_type = StreamTypeOf(type);
  if (stream_type < 0) {
    CLIP_TRACE("clipplay_start", -1, "Invalid audio decoder type:%d\n", type);
    return 1;
  }
  // A clip without a reader would never play nor end.
  if (!reader) {
    CLIP_TRACE("clipplay_start", -1, "Invalid audio clip reader\n");
    return 1;
  }
  c.slot = slot;
  c.stream_type = stream_type;
  c.stop_request = 0;
  c.reader = reader;
  // Cleared here and not left to the thread, or a stop right after the play would find the slot
  // idle before the thread had even woken.
  c.idle = 0;
  // The thread is made at the slot's first play and then waits for the later ones.
  if (!c.thread_started) {
    try {
      c.thread = std::thread(AudioClipThread_Entry, &c);
    } catch (const std::system_error&) {
      CLIP_TRACE("clipplay_start", -1, "Can't create audio clip thread\n");
      c.idle = 1;
      return 1;
    }
    c.thread_started = true;
  }
  Corv_Streamhub_StartAudio(0, stream_type, 0, kPath[slot]);
  c.state = 1;
  c.wake.Post();
  return 0;
}

int Corv_Streamhub_AudioClipPlay(Corv_Streamhub_AudioClipReader reader, int type) {
  return Corv_Streamhub_AudioClipPlayExt(reader, type, 0);
}

int Corv_Streamhub_AudioClipStopExt(int slot) {
  if (slot < 0 || slot >= STREAMHUB_CLIP_SLOTS) {
    CLIP_TRACE("clipplay_stop", -1, "ERROR: invalid ClipID[%d]\n", slot);
    return 5;
  }
  std::lock_guard<std::mutex> lock(g_clip_lock);
  ClipSlot& c = g_slots[slot];
  if (c.state != 1) {
    MessageModule(STREAMHUB_TRACE_MODULE);
    MessageLevelInfo(-1);
    Message("file:%s [%d] func:%s  ", kSrc, __LINE__, "clipplay_stop");
    Message("clipplay[%d] has been stopped\n", slot);
    MessageFlush();
    return 0;
  }
  if (!c.reader.load()) return 1;  // never played: nothing to wait for
  c.stop_request = 1;
  {
    // A thread waiting for room in its stream ends that wait now.
    std::lock_guard<std::mutex> stream_lock(c.stream_mutex);
    if (c.stream) Corv_Streamhub_Stream_CancelWaitStatus(c.stream, 1);
  }
  plat::Clock& clock = plat::GetClock();
  const uint64_t patience = clock.DeadlineAfterMs(1000);
  // Passing the 1000 ms only starts the trace messages; the loop ends when the thread reports
  // idle. g_clip_lock is held meanwhile, so plays and stops of the other slot wait too.
  while (!c.idle) {
    SleepMs(20);
    if (clock.MonotonicNs() >= patience) CLIP_TRACE("clipplay_stop", 1, "TIME-OUT......\n");
  }
  Corv_Streamhub_StopAudio(0, kPath[slot]);
  c.state = 2;
  return 0;
}

int Corv_Streamhub_AudioClipStop(void) { return Corv_Streamhub_AudioClipStopExt(0); }

int Corv_Streamhub_AudioClipPauseExt(int pause, int slot) {
  if (slot < 0 || slot >= STREAMHUB_CLIP_SLOTS) {
    CLIP_TRACE("Corv_Streamhub_AudioClipPauseExt", -1, "Invalid Clip ID(%d)\n", slot);
    return 1;
  }
  // Only the low byte counts: 1 pauses, while 0 and 0x100 both resume.
  if (pause & 0xFF) {
    Corv_Streamhub_PauseAudio(slot, kPath[slot]);
  } else {
    Corv_Streamhub_ResumeAudio(slot, kPath[slot]);
  }
  return 0;
}

int Corv_Streamhub_AudioClipPause(int pause) {
  Corv_Streamhub_AudioClipPauseExt(pause, 0);
  return 0;
}

int Corv_Streamhub_InstallAudioClipCallback(int slot, Corv_Streamhub_AudioClipCallback callback) {
  if (slot < 0 || slot >= STREAMHUB_CLIP_SLOTS) return 5;
  if (g_slots[slot].end_callback.exchange(callback))
    CLIP_TRACE("Corv_Streamhub_InstallAudioClipCallback", 1, "Audio Clip Callback has been installed\n");
  return 0;
}

int Corv_Streamhub_AudioInstallCallback(Corv_Streamhub_AudioClipCallback callback) {
  // The new callback is in place even when 1 is returned; the 1 only tells that it replaced
  // another.
  if (g_slots[0].end_callback.exchange(callback)) {
    std::printf("callback has been installed\n");
    return 1;
  }
  return 0;
}

// Unlike the end callbacks, this one stays installed from clip to clip, and only slot 0 calls it.
int Corv_Streamhub_AudioRegistPlayerCallback(Corv_Streamhub_PlayerCallback callback) {
  if (g_player.exchange(callback))
    CLIP_TRACE("Corv_Streamhub_AudioRegistPlayerCallback", 1, "Player callback has been installed\n");
  return 0;
}

}  // extern "C"
