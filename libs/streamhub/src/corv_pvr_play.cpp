// libpvr's time-shift playback: the reader thread's state table, the commands callers give it, the
// jump checks, and the source that reads the recorded files into the play ring.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/env.h"
#include "pvr_internal.h"

namespace pvr {
namespace {

constexpr uint32_t kPlayRing = 2;
constexpr uint32_t kFillThreshold = 0x1FFFF;
// Pause and resume return 1 at once on this chip id; start, jump and stop do not look at it.
constexpr int kBlockedChip = 1280;

// The state shared by the callers and the one reader thread. Callers leave a command and wait for
// `done`. The thread takes the command in Round, moves `state` on and fills the ring. `request`
// runs the other way: the data source raises it during a fill, and the next round acts on it.
struct Reader {
  Corv_PVR_Ring ring{};
  uint8_t* base = nullptr;
  char name[PVR_NAME_LENGTH] = {};
  std::atomic<int> state{PVR_STATE_STOPPED};
  int jump_direction = 0;
  int jump_seconds = 0;
  // Null after every stop, so the next start has to pass Corv_PVR_Check4Playback again before it
  // sets the source.
  std::atomic<Corv_PVR_RingData> source{nullptr};
  std::atomic<int> command{PVR_COMMAND_NONE};
  std::atomic<int> request{PVR_REQUEST_NONE};
  bool leave = false;
  Corv_PVR_PlayStart start{};
  Semaphore done{0};
  std::mutex play_mutex;  // one command at a time
  std::mutex idle_mutex;  // `idle` and the hand-over of a command
  bool idle = true;       // the thread waits for a start
  Semaphore read_sem{0};  // pvr_read_sem
  pthread_t thread{};
  bool thread_started = false;
  std::atomic<bool> quit{false};
  plat::WaitPoint wake;  // the round's sleep; the stop wakes it
  // The file being read (reader thread, and StartPlayback while the thread is idle).
  int fd = -1;
  // Byte offset in the read file, counted by hand beside the descriptor's own offset. Every seek
  // and read must update both, since played time, jump arithmetic and the end-of-file test all use
  // this value.
  uint32_t position = 0;
};

Reader& R() {
  static Reader r;
  return r;
}

// Runs the callback of the latest start on the calling thread, which for hold, release and read
// failure is the reader thread. Such a callback must not give a command: Give would wait for an
// answer that its own thread has to post.
void SendPlayEvent(int code) {
  Corv_PVR_Callback cb = R().start.callback;
  if (cb) cb(code, 0);
}

// The packet size of the playback lies in bits 8-15 of the shared word, put there by
// Corv_PVR_StartPlayback; 192 stands in while that byte is 0.
uint32_t PlayedPacket() {
  uint32_t size = (Info(kPacketSizes) >> 8) & 0xFFu;
  return size ? size : 192;
}

// The last file completes for the first time when the writer has gone once through all files.
// `files` must not be 0, as it gives the index.
bool CircleTurned(uint32_t files) { return Load(g_PvrSavedFiles[files - 1].completions) > 0; }

// The file before which nothing may be read: once the circle has turned, the file after the one
// written (the writer takes it next); before, the last file (never completed).
uint32_t OldestMark(uint32_t files) {
  // With 5 files and the writer in file 2, the mark is 3 and file 4 is the earliest readable.
  // Before the circle has turned the mark is 4, so a walk back from file 0 stops there.
  return CircleTurned(files) ? (Info(kWriteFile) + 1) % files : files - 1;
}

void CloseReadFile() {
  Reader& r = R();
  if (r.fd >= 0) {
    std::lock_guard<std::mutex> lock(FileLock());
    close(r.fd);
  }
  r.fd = -1;
  r.position = 0;
}

// Opens file `number` for reading at `offset`; false on a failure (the file then is closed).
bool OpenReadFile(uint32_t number, uint32_t offset) {
  Reader& r = R();
  CloseReadFile();
  r.fd = Corv_PVR_Critical_FileOpen(FilePath(r.name, number).c_str(), O_RDONLY, 0);
  if (r.fd < 0) {
    PVR_TRACE("Read file failed! Check USB! Exit\n");
    return false;
  }
  // Set after the open succeeded, so a failed open leaves the shared read-file number as it was.
  SetInfo(kReadFile, number);
  PVR_TRACE("<<<<<<<<<<<<<read from  file %d\n", static_cast<int>(number));
  if (offset) Corv_PVR_Critical_FileSeek(r.fd, offset, SEEK_SET);
  r.position = offset;
  return true;
}

// Byte offset of `ms` into a file, on the packet boundary at or before it.
uint32_t OffsetOf(uint64_t ms, const PvrSavedFile& f) {
  const uint32_t duration = Load(f.duration), length = Load(f.length);
  if (duration == 0) return 0;
  // Example: 2500 ms into a file of 10000 ms and 1000000 bytes gives 250000, cut down to 249984 =
  // 1302 * 192. The product is formed in 64 bits because it can outgrow 32.
  uint64_t off = ms * length / duration;
  if (off > length) off = length;
  return static_cast<uint32_t>(off - off % PlayedPacket());
}

// Time in the read file (ms) at the current position.
uint64_t TimeInFile(const PvrSavedFile& f) {
  const uint32_t length = Load(f.length);
  return length ? uint64_t{R().position} * Load(f.duration) / length : 0;
}

// A pending backward jump of `s` ms: the file and offset to read from.
bool JumpBackward(uint32_t s, uint32_t files) {
  // A target inside the current file is a plain seek. Otherwise the target becomes a time on the
  // recording's scale and the files are walked backwards until one starts at or before it. With
  // this file starting at 60000, position 5000 ms and a jump of 20000, the target is 45000; a file
  // starting at 30000 and lasting 30000 ms is then entered halfway.
  Reader& r = R();
  const uint32_t current = Info(kReadFile);
  const PvrSavedFile& cur = g_PvrSavedFiles[current];
  // Taken before CloseReadFile, which puts the position back to 0.
  const uint64_t t = TimeInFile(cur);
  if (t >= s) {
    uint32_t off = OffsetOf(t - s, cur);
    Corv_PVR_Critical_FileSeek(r.fd, off, SEEK_SET);
    r.position = off;
    return true;
  }
  CloseReadFile();
  int64_t target = int64_t{Load(cur.start)} + static_cast<int64_t>(t) - s;
  if (target < 0) target = 0;
  const uint32_t mark = OldestMark(files);
  uint32_t f = current, offset = 0;
  for (uint32_t step = 0; step < files; step++) {
    const PvrSavedFile& file = g_PvrSavedFiles[f];
    const int64_t begins = Load(file.start);
    if (begins == target) break;
    if (begins < target) {
      offset = OffsetOf(static_cast<uint64_t>(target - begins), file);
      break;
    }
    const uint32_t before = (f + files - 1) % files;
    // The walk ends before the mark with offset 0, so a jump too far back lands at the start of
    // the earliest readable file.
    if (before == mark) break;
    SleepMs(50);
    f = before;
  }
  return OpenReadFile(f, offset);
}

// A pending forward jump of `s` ms.
bool JumpForward(uint32_t s, uint32_t files) {
  // Mirrors JumpBackward with a limit two files before the writer: with 5 files and the writer in
  // file 4, the walk goes no further than file 2. A file holds the target when it starts before it
  // and the next file starts after it.
  Reader& r = R();
  const uint32_t current = Info(kReadFile);
  const PvrSavedFile& cur = g_PvrSavedFiles[current];
  const uint64_t t = TimeInFile(cur);
  if (t + s <= Load(cur.duration)) {
    uint32_t off = OffsetOf(t + s, cur);
    Corv_PVR_Critical_FileSeek(r.fd, off, SEEK_SET);
    r.position = off;
    return true;
  }
  const uint32_t written = Info(kWriteFile);
  const uint32_t limit = (written + files - 2) % files;
  if ((current + 1) % files == written || current == limit) {
    // Nothing complete lies ahead: go to the end of this file (the live edge).
    uint32_t end = Load(cur.length);
    // The position now equals the file's length, so the read that follows gets nothing here and
    // goes on to the next-file or hold decision in Corv_PVR_ReadSourceData.
    Corv_PVR_Critical_FileSeek(r.fd, end, SEEK_SET);
    r.position = end;
    return true;
  }
  CloseReadFile();
  const uint64_t target = Load(cur.start) + t + s;
  uint32_t f = (current + 1) % files, offset = 0;
  for (uint32_t step = 0; step < files; step++) {
    // Tested before the file's times are compared, so a target in or beyond the limit file lands
    // at that file's start.
    if (f == limit) break;
    const PvrSavedFile& file = g_PvrSavedFiles[f];
    const uint32_t next = (f + 1) % files;
    const uint64_t begins = Load(file.start);
    if (begins == target) break;
    if (begins < target && Load(g_PvrSavedFiles[next].start) > target) {
      offset = OffsetOf(target - begins, file);
      break;
    }
    SleepMs(50);
    f = next;
  }
  return OpenReadFile(f, offset);
}

void NotePosition(uint32_t number) {
  const PvrSavedFile& f = g_PvrSavedFiles[number];
  const uint32_t length = Load(f.length);
  // The duration is cut to whole seconds first, so the published time moves in steps of 1000 ms:
  // 250000 of 1000000 bytes in a 10000 ms file gives 2 s, hence start + 2000.
  const uint64_t seconds = length ? uint64_t{Load(f.duration) / 1000} * R().position / length : 0;
  SetInfo(kPlayTime, static_cast<uint32_t>(Load(f.start) + seconds * 1000));
  SetInfo(kPlayPosition, number * Info(kFileSize) + R().position);
}

// ------------------------------------------------------------------ the reader thread

void Restart() {
  // Stops and restarts the device's reading with the parameters of the original start, leaving the
  // file and the pending jump alone. Used where the data that follows does not continue what was
  // read before.
  Reader& r = R();
  Corv_PVR_DevStopRead();
  SleepMs(100);
  Corv_PVR_DevStartRead(&r.start);
  r.request = PVR_REQUEST_NONE;
}

// Ends the playback from the reader thread. Setting `leave` ends the thread's inner loop, after
// which it waits for the next start.
void StopHere() {
  Reader& r = R();
  PVR_TRACE("hahahaha, PVR playback stop\n");
  CloseReadFile();
  Corv_PVR_DevStopRead();
  r.state = PVR_STATE_STOPPED;
  r.request = PVR_REQUEST_NONE;
  r.source = nullptr;
  r.leave = true;
}

void BackwardStep(uint32_t seconds) {
  PVR_TRACE("Backward\n");
  // Adds to a pending jump instead of seeking; the source carries it out at the next fill, before
  // it reads.
  SetInfo(kPendingBackward, Info(kPendingBackward) + seconds * 1000 + jump_compensate_time);
}

void JumpStep() {
  Reader& r = R();
  const uint32_t seconds = static_cast<uint32_t>(r.jump_seconds);
  if (r.jump_direction == 1) {
    BackwardStep(seconds);
  } else {
    PVR_TRACE("Forward\n");
    const uint32_t c = seconds * 1000, comp = Load(jump_compensate_time);
    // The compensation lengthens a backward jump and shortens a forward one. With 3000 ms, 10 s
    // back becomes 13000 back and 10 s forward becomes 7000 forward, while 2 s forward falls short
    // of it and becomes 1000 back.
    if (c < comp)
      SetInfo(kPendingBackward, Info(kPendingBackward) + comp - c);
    else
      SetInfo(kPendingForward, Info(kPendingForward) + c - comp);
  }
}

void Acknowledge() {
  Reader& r = R();
  // The exchange takes the command and clears it in one step, so each command gives one post and
  // the single wait in Give stays paired with it.
  if (r.command.exchange(PVR_COMMAND_NONE) != PVR_COMMAND_NONE) r.done.Post();
}

// Tops up the play ring in whole packets through the source. A short count is accepted when the
// source raised a request or the state is held; otherwise it counts as a read failure and ends the
// playback with an event.
void Fill() {
  Reader& r = R();
  const uint32_t packet = PlayedPacket();
  uint32_t room = Corv_PVR_GetRingBufFreeSize(&r.ring);
  room -= room % packet;
  // At 192 bytes a packet, filling begins at 683 packets (131136 bytes), since 682 give 130944.
  // The held state skips this test because the release request comes from the source.
  if (room <= kFillThreshold && r.state != PVR_STATE_HELD) return;
  // Cleared before the source runs, so that a request found afterwards was raised by this fill.
  r.request = PVR_REQUEST_NONE;
  Corv_PVR_RingData source = r.source.load();
  uint32_t got = source ? Corv_PVR_WriteRingBuf(&r.ring, r.base, room, source) : 0;
  if (got >= room) return;
  if (r.request != PVR_REQUEST_NONE || r.state == PVR_STATE_HELD) return;
  StopHere();
  Acknowledge();
  SendPlayEvent(PVR_EVENT_READ_FAILED);
}

// One step of the state table, about every 50 ms: the source's request is looked at before the
// callers' command, then the ring is filled. A command for which the state has no branch is still
// answered, so its caller does not wait for ever.
void Round() {
  Reader& r = R();
  const int state = r.state, request = r.request, command = r.command;
  bool fill = true;
  switch (state) {
    case PVR_STATE_PLAYING:
      if (request == PVR_REQUEST_RESTART) {
        Restart();
      } else if (request == PVR_REQUEST_HOLD) {
        Corv_PVR_DevSendCommand(PVR_DEV_HOLD);
        r.state = PVR_STATE_HELD;
        Fill();
        // Returns without answering, so a command waiting here is left for the next round, which
        // sees the held state.
        return;
      } else if (command == PVR_COMMAND_STOP) {
        StopHere();
      } else if (command == PVR_COMMAND_PAUSE) {
        Corv_PVR_DevSendCommand(PVR_DEV_PAUSE);
        r.state = PVR_STATE_PAUSED;
      } else if (command == PVR_COMMAND_JUMP) {
        JumpStep();
        Restart();
      }
      break;
    case PVR_STATE_HELD:
      if (request == PVR_REQUEST_RESTART) {
        Restart();
      } else if (request == PVR_REQUEST_RELEASE) {
        Corv_PVR_DevSendCommand(PVR_DEV_PLAY);
        r.state = PVR_STATE_PLAYING;
      } else if (command == PVR_COMMAND_STOP) {
        StopHere();
      } else if (command == PVR_COMMAND_JUMP && r.jump_direction == 1) {
        // A jump back leads away from the writer, so it also ends the hold.
        BackwardStep(static_cast<uint32_t>(r.jump_seconds));
        Restart();
        Corv_PVR_DevSendCommand(PVR_DEV_PLAY);
        r.state = PVR_STATE_PLAYING;
      }
      break;
    case PVR_STATE_PAUSED:
      if (request == PVR_REQUEST_HOLD) {
        Corv_PVR_DevSendCommand(PVR_DEV_HOLD);
        Fill();
        return;
      } else if (command == PVR_COMMAND_RESUME) {
        Corv_PVR_DevSendCommand(PVR_DEV_PLAY);
        r.state = PVR_STATE_PLAYING;
      } else if (command == PVR_COMMAND_STOP) {
        StopHere();
      }
      break;
    case PVR_STATE_STOPPED:
      if (command == PVR_COMMAND_START) {
        Corv_PVR_DevStartRead(&r.start);
        r.state = PVR_STATE_PLAYING;
      }
      break;
    default:
      PVR_TRACE("STATE ERROR\n");
      r.leave = true;
      fill = false;
      break;
  }
  // Answered before the fill, so callers do not wait for file reads. A read that fails afterwards
  // reaches them as PVR_EVENT_READ_FAILED.
  Acknowledge();
  if (fill && !r.leave) Fill();
}

void* PVRReadDataThread(void*) {
  plat::NameThread("PVRRead");
  Reader& r = R();
  PVR_TRACE("PVRRead thread PID: %d\n", static_cast<int>(getpid()));
  plat::Clock& clock = plat::GetClock();
  for (;;) {
    r.read_sem.Wait();
    if (r.quit) break;
    {
      std::lock_guard<std::mutex> lock(r.idle_mutex);
      r.idle = false;
    }
    r.request = PVR_REQUEST_NONE;
    r.leave = false;
    while (!r.leave && !r.quit) {
      Round();
      if (r.leave) break;
      // The sequence is taken before `quit` is tested: a stop signalled between the test and the
      // wait has then changed it, and the wait does not sleep through it.
      uint64_t seen = r.wake.Sequence();
      if (r.quit) break;
      clock.Wait(r.wake, seen, clock.DeadlineAfterMs(50));
    }
    std::lock_guard<std::mutex> lock(r.idle_mutex);
    r.idle = true;
    // A command that came as the loop ended is answered; a start waits for the next loop (its
    // post of pvr_read_sem is there already).
    if (r.command != PVR_COMMAND_START) Acknowledge();
  }
  return nullptr;
}

// Hands `command` to the reader thread and waits until it took it. False when the thread is idle
// (nothing plays), so nothing would take a command other than a start.
bool Give(int command, int direction = 0, int seconds = 0) {
  Reader& r = R();
  // Held until the answer arrives, so a second caller cannot take the post meant for the first.
  std::lock_guard<std::mutex> order(r.play_mutex);
  {
    std::lock_guard<std::mutex> lock(r.idle_mutex);
    // Tested under the same lock in which the thread sets `idle` and answers leftovers. A command
    // is therefore either refused here or seen by the thread, and no caller is left waiting.
    if (r.idle && command != PVR_COMMAND_START) return false;
    r.jump_direction = direction;
    r.jump_seconds = seconds;
    r.command = command;
  }
  if (command == PVR_COMMAND_START) r.read_sem.Post();
  r.done.Wait();
  return true;
}

}  // namespace

int StartReader() {
  Reader& r = R();
  r.quit = false;
  r.idle = true;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Without this the new thread would inherit the creator's scheduling and the policy and priority
  // below would be ignored.
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
  sched_param param{};
  param.sched_priority = 89;
  pthread_attr_setschedparam(&attr, &param);
  int rc = plat::CreateThread(&r.thread, &attr, PVRReadDataThread, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) return 1;
  pthread_setname_np(r.thread, "PVRRead");
  r.thread_started = true;
  return 0;
}

void StopReader() {
  Reader& r = R();
  if (!r.thread_started) return;
  r.quit = true;
  // The post frees a thread waiting for a start, the signal below one asleep between rounds. Both
  // follow `quit`, so the woken thread finds it set.
  r.read_sem.Post();
  r.wake.Signal();
  pthread_join(r.thread, nullptr);
  r.thread_started = false;
  CloseReadFile();
  ResetPlayState();
  // The play ring is asked for again by the next playback after a new start.
  r.ring = Corv_PVR_Ring{};
  r.base = nullptr;
}

void ResetPlayState() {
  Reader& r = R();
  r.state = PVR_STATE_STOPPED;
  r.command = PVR_COMMAND_NONE;
  r.request = PVR_REQUEST_NONE;
  r.source = nullptr;
}

bool PlaybackStopped() { return R().state == PVR_STATE_STOPPED; }

}  // namespace pvr

using namespace pvr;

// Prepares everything the reader thread will use while that thread is idle, then gives the start.
// The name, the packet size, the ring and the source have to be in place first, because the thread
// fills the ring in the same round that takes the start.
int Corv_PVR_StartPlayback(const Corv_PVR_RecordRequest* request, const Corv_PVR_PlayStart* start) {
  Reader& r = R();
  if (!Initialised() || !request || !start || r.state != PVR_STATE_STOPPED) {
    PVR_TRACE("ERROR: parameter or state error\n");
    return 1;
  }
  CloseReadFile();
  std::memset(r.name, 0, sizeof r.name);
  // Copies a fixed count, so the request's name must be a full array of that size; the last byte
  // stays 0 from the memset.
  std::memcpy(r.name, request->name, PVR_NAME_LENGTH - 1);
  r.start = *start;
  const uint32_t packet = (start->flags & 0xFFu) == 1 ? 188 : 192;
  // Replaces bits 8-15 alone and keeps the rest of the shared word.
  SetInfo(kPacketSizes, (Info(kPacketSizes) & ~0xFF00u) | (packet << 8));
  if (!r.ring.control && Corv_PVR_InitRingBuf(kPlayRing, &r.ring, &r.base) != 0) {
    PVR_TRACE("mmap failed\n");
    return 1;
  }
  if (!r.source.load()) {
    if (!Info(kFiles) || !Corv_PVR_Check4Playback()) {
      PVR_TRACE("\n\n@@@@@Can't playback now, please wait@@@@@\n");
      return 1;
    }
    r.source = Corv_PVR_ReadSourceData;
  }
  Give(PVR_COMMAND_START);
  PVR_TRACE("start pvr play\n");
  return 0;
}

int Corv_PVR_PausePlayback(void) {
  PVR_TRACE("Corv_PVR_PausePlayback!\n");
  if (ChipId() == kBlockedChip || R().state != PVR_STATE_PLAYING) return 1;
  return Give(PVR_COMMAND_PAUSE) ? 0 : 1;
}

int Corv_PVR_ResumePlayback(void) {
  PVR_TRACE("Corv_PVR_ResumePlayback!\n");
  if (ChipId() == kBlockedChip || R().state != PVR_STATE_PAUSED) return 1;
  return Give(PVR_COMMAND_RESUME) ? 0 : 1;
}

int Corv_PVR_Jump(int direction, int seconds) {
  PVR_TRACE("Corv_PVR_Jump!\n");
  const int state = R().state;
  if ((state != PVR_STATE_PLAYING && state != PVR_STATE_HELD) || seconds < 0) return 1;
  // Decided on the caller's thread; a refusal sends its event from here and the reader thread is
  // not involved.
  if (!(direction == 1 ? Corv_PVR_Check4Backward() : Corv_PVR_Check4Forward())) {
    PVR_TRACE("\n\n@@@@@Can't Jump now, please wait@@@@@\n");
    SendPlayEvent(PVR_EVENT_JUMP_REFUSED);
    return 1;
  }
  return Give(PVR_COMMAND_JUMP, direction == 1 ? 1 : 0, seconds) ? 0 : 1;
}

int Corv_PVR_StopPlayback(void) {
  PVR_TRACE("Corv_PVR_StopPlayback\n");
  if (R().state == PVR_STATE_STOPPED) return 0;
  // A jump of 0 s acts in the playing and held states and is refused in the paused one. Its result
  // is ignored, as the stop follows either way.
  Corv_PVR_Jump(1, 0);
  return Give(PVR_COMMAND_STOP) ? 0 : 1;
}

int Corv_PVR_Check4Playback(void) {
  const uint32_t files = Info(kFiles);
  if (files == 0) return 0;
  // The reader must be at least two files behind the writer, counted round the circle: with 5
  // files and the writer in 2, file 0 gives 2 and passes, file 1 gives 1 and does not.
  return (files + Info(kWriteFile) - Info(kReadFile)) % files > 1 ? 1 : 0;
}

int Corv_PVR_Check4Forward(void) {
  const uint32_t files = Info(kFiles);
  if (Info(kPendingBackward) || Info(kPendingForward)) {
    PVR_TRACE("can't do backward since step>0\n");
    return 0;
  }
  // Refused two files before the writer, the same limit at which JumpForward stops walking.
  if (files == 0 || Info(kReadFile) == (Info(kWriteFile) + files - 2) % files) return 0;
  return 1;
}

int Corv_PVR_Check4Backward(void) {
  const uint32_t files = Info(kFiles);
  if (Info(kPendingBackward) || Info(kPendingForward)) {
    PVR_TRACE("can't do backward since step>0\n");
    return 0;
  }
  if (files == 0 || (Info(kReadFile) + files - 1) % files == OldestMark(files)) return 0;
  return 1;
}

int Corv_PVR_GetPlaybackTime(uint32_t* ms) {
  if (ms) *ms = Info(kPlayTime);
  return 0;
}

int Corv_PVR_GetPlaybackSize(uint32_t* position) {
  if (position) *position = Info(kPlayPosition);
  return 0;
}

int Corv_PVR_GetPlayState(void) { return R().state; }

// The source Fill hands to the ring writer, run on the reader thread. It settles which file may be
// read, carries out a pending jump, then reads across file ends until `size` bytes are there or
// the writer's file comes next. Returns the bytes read; 0 without a request ends a playback that
// is not held.
int Corv_PVR_ReadSourceData(uint8_t* buffer, uint32_t size) {
  Reader& r = R();
  DumpInfo& d = Dump();
  if (std::strncmp(r.name, d.name, PVR_NAME_LENGTH) != 0) return 0;
  const uint32_t files = Info(kFiles);
  if (files == 0 || !buffer) return 0;

  // May the read file be read: complete, not the oldest, not reached by the writer.
  const uint32_t current = Info(kReadFile) % files;
  const bool turned = CircleTurned(files);
  const uint32_t oldest = (Info(kWriteFile) + 1) % files;
  const bool readable = !Info(kWriterReachedReader) && Load(g_PvrSavedFiles[current].completions) > 0 &&
                        !(turned && current == oldest);
  if (readable) {
    if (r.fd < 0 && !OpenReadFile(current, 0)) return 0;
  } else {
    // With 5 files and the writer in 1, file 2 is taken next, so reading moves to file 3; before
    // the circle has turned it starts at file 0.
    const uint32_t next = turned ? (oldest + 1) % files : 0;
    const bool was_open = r.fd >= 0;
    // Pending jumps were measured from a position that is being given up, so they are dropped.
    SetInfo(kPendingBackward, 0);
    SetInfo(kPendingForward, 0);
    SetInfo(kWriterReachedReader, 0);
    if (!OpenReadFile(next, 0)) return 0;
    // Reading was under way and now continues elsewhere, so nothing is delivered until the device
    // has been restarted. At a first read there is nothing to break off and the code goes on to
    // read.
    if (was_open) {
      if (r.state != PVR_STATE_PAUSED) r.request = PVR_REQUEST_RESTART;
      return 0;
    }
  }

  if (uint32_t s = Info(kPendingBackward)) {
    if (!JumpBackward(s, files)) return 0;
    // Cleared after success, so a jump whose file could not be opened stays pending, and the jump
    // checks refuse another while it does.
    SetInfo(kPendingBackward, 0);
  }
  if (uint32_t s = Info(kPendingForward)) {
    if (!JumpForward(s, files)) return 0;
    SetInfo(kPendingForward, 0);
  }

  // Read, going on into the next files while they are complete.
  uint32_t have = 0;
  for (uint32_t step = 0; step <= files; step++) {
    const uint32_t number = Info(kReadFile);
    const uint32_t n = Corv_PVR_Critical_FileRead(buffer + have, 1, size - have, r.fd);
    r.position += n;
    have += n;
    NotePosition(number);
    if (have == size) return static_cast<int>(size);
    if (r.position < Load(g_PvrSavedFiles[number].length)) {
      // A short read inside a complete file: drop it and start the file again next time.
      CloseReadFile();
      return 0;
    }
    const uint32_t next = (number + 1) % files;
    if (next == Info(kWriteFile)) {
      if (r.state != PVR_STATE_HELD && r.state != PVR_STATE_PAUSED) {
        PVR_TRACE("warning: read pointer is catching up with the write pointer!!!!!\n");
        // The bytes read so far still go into the ring; the next round tells the device to hold.
        r.request = PVR_REQUEST_HOLD;
        SendPlayEvent(PVR_EVENT_HOLD);
        PVR_TRACE("\n@@@@auto pause@@@@\n");
      }
      return static_cast<int>(have);
    }
    if (r.state == PVR_STATE_HELD) {
      if (!Corv_PVR_Check4Playback()) return static_cast<int>(have);
      // One fill can cross several files; this keeps it to one release event.
      if (r.request != PVR_REQUEST_RELEASE) {
        r.request = PVR_REQUEST_RELEASE;
        SendPlayEvent(PVR_EVENT_RELEASE);
        PVR_TRACE("\n@@@@auto resume@@@@\n");
      }
    }
    if (!OpenReadFile(next, 0)) return 0;
  }
  return static_cast<int>(have);
}
