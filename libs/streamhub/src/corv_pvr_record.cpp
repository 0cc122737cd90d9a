// libpvr's start-up and recording: the second CPU's dump commands, the ring and file helpers, the
// notice routine and the writer thread that appends the dump ring's pieces to the circle of files.
// Playback is corv_pvr_play.cpp.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "pvr_internal.h"

// Records a stream into a circle of fixed-size files. The second CPU fills a dump ring in shared
// memory and sends notices; NoticeRoutine queues them, and the writer thread takes them through
// TakeNotice, Save2File and WriteHere to the current file, with NextFile moving on when it is
// full. The same notices serve the bit-rate test, whose result sets the file size. Corv_PVR_Init
// must succeed before Corv_PVR_StartRecording, and Corv_PVR_Exit undoes it. Where file_mutex and
// FileLock are both held, file_mutex is taken first.
PvrSavedFile g_PvrSavedFiles[PVR_MAX_FILES];
uint32_t g_PVRInfo[14];
uint32_t jump_compensate_time;

namespace pvr {
namespace {

// 720 units of 4096 bytes, so a full buffer leaves no part block behind.
constexpr uint32_t kWriteBufferSize = 2949120;
// Direct writes keep their lengths, file offsets and memory on this boundary (a multiple of every
// disk's logical block).
constexpr uint32_t kDirectUnit = 4096;
static_assert(kWriteBufferSize % kDirectUnit == 0, "the buffer holds whole blocks");
// Three 32-bit words in the order TakeNotice reads them: skip, size, offset.
constexpr uint32_t kNoticeBytes = 12;
// Pieces above this length are traced but still written.
constexpr uint32_t kLargePiece = 0xF0000;

// The recorder's state, one instance behind W(). queue_mutex guards the queue; file_mutex keeps
// the file and its position from being swapped or closed while the writer is inside a piece.
struct Writer {
  bool initialised = false;
  int chip = 0;
  std::mutex queue_mutex;  // the notice queue (the call thread inserts, the writer removes)
  UtilQueue queue{};
  Semaphore sem{0};  // pvr_dump_sem: counts notices
  pthread_t thread{};
  bool thread_started = false;
  // Set before an extra post on sem, since the writer looks at it only after a wake.
  std::atomic<bool> quit{false};
  // Aligned to kDirectUnit and kWriteBufferSize long. Corv_PVR_Init allocates it; it is freed only
  // after the writer thread has been joined.
  uint8_t* write_buff = nullptr;
  std::mutex file_mutex;  // the file being written: the writer and the stop take turns
  // -1 while no file is open; Save2File and WriteHere then write nothing.
  int fd = -1;
  uint32_t position = 0;  // in the file being written
  // The file's last part block (position - carry on a block boundary), at write_buff's front: the
  // next direct write begins with it. It is on the disk already, written through the page cache.
  uint32_t carry = 0;
  // 1 while a backlog event may be sent. The first backlog turns it to 0, which holds back repeats
  // until the queue is down to two notices or fewer.
  std::atomic<int> first_notify{1};
  uint64_t time_base_ms = 0;  // monotonic ms at the time base
  uint32_t time_zero_in_msec = 0;
  // When the file being written was begun, in ms since the time base; NextFile takes the file's
  // duration from it.
  uint32_t time_last_in_msec = 0;
  // The clock at Corv_PVR_StartRecording, earlier than the time base, which waits for the first
  // notice.
  std::atomic<uint64_t> tv_record_base{0};
  // The bit-rate test: the first notice's time, and where the check waits for the rate.
  bool test_first_seen = false;
  uint64_t test_first_us = 0;
  plat::WaitPoint rate_point;
  Corv_PVR_CommandRunner runner = nullptr;
  bool playback_possible = false;  // event 308 to send (writer thread)
};

Writer& W() {
  static Writer w;
  return w;
}

// Held while the runner works as well as while it is replaced, so a runner must not call
// Corv_PVR_SetCommandRunner itself.
std::mutex& RunnerLock() {
  static std::mutex m;
  return m;
}

void SendRecordEvent(int code) {
  // Loaded once into a local, so the pointer that is tested is the one that is called even if
  // another thread changes it.
  Corv_PVR_Callback cb = Dump().callback.load();
  if (cb) cb(code, 0);
}

uint64_t NowUs() { return plat::GetClock().MonotonicNs() / 1000u; }

// The default runner: the PC's /sys is the host's, so each step only checks its path.
int CheckPathRunner(int step, const char* path, const char*) {
  // /sys can exist as an empty mount point; /sys/block shows that sysfs is really mounted there.
  const char* checked = step == PVR_STEP_MOUNT_SYSFS ? "/sys/block" : path;
  return access(checked, F_OK) == 0 ? 0 : -1;
}

// A plain file name: nothing that leaves the recording folder or hides in it.
bool NameIsPlain(const char* name) {
  size_t n = strnlen(name, PVR_NAME_LENGTH);
  // A length of PVR_NAME_LENGTH means the field has no terminator. The leading dot rules out ".."
  // as well as hidden files.
  if (n == 0 || n == PVR_NAME_LENGTH || name[0] == '.') return false;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// ------------------------------------------------------------------ the notice routine

void NoticeRoutine(const uint32_t* args, uint32_t* results) {
  results[0] = 1;
  results[1] = 0;
  Writer& w = W();
  DumpInfo& d = Dump();
  // args[0] counts the words that follow it, and a word that was not sent reads as 0: with args[0]
  // = 2, skip and size are taken and offset is 0.
  const uint32_t skip = args[0] >= 1 ? args[1] : 0;
  const uint32_t size = args[0] >= 2 ? args[2] : 0;
  const uint32_t offset = args[0] >= 3 ? args[3] : 0;
  // While recording, this thread only queues the notice; the slow disk work is left to the writer
  // thread.
  if (d.recording.load()) {
    uint32_t notice[3] = {skip, size, offset};
    int waiting;
    bool queued;
    {
      std::lock_guard<std::mutex> lock(w.queue_mutex);
      queued = QueueInsert(&w.queue, notice) != 0;
      // Counted under the same lock as the insert, so the number includes this notice and no
      // half-done change.
      waiting = QueueItems(&w.queue);
    }
    // A notice the queue did not take gets no post, and its piece is not written.
    if (queued) w.sem.Post();
    // Three or more waiting notices count as a backlog: the disk is falling behind the ring.
    if (waiting > 2) {
      PVR_TRACE("#####Alarm:pvr_dump_queue size =%d\n", waiting);
      if (w.first_notify.exchange(0) == 1) SendRecordEvent(PVR_EVENT_BACKLOG);
    } else {
      w.first_notify.store(1);
    }
    return;
  }
  if (!d.rate_test.load()) return;
  PVR_TRACE("test mode\n");
  const uint64_t now = NowUs();
  // The test needs two notices: the first only starts the clock, the second ends the measurement.
  if (!w.test_first_seen) {
    w.test_first_seen = true;
    w.test_first_us = now;
    return;
  }
  const uint64_t interval_us = now - w.test_first_us;
  const uint64_t interval_ms = interval_us / 1000u;
  // The second notice's ring offset counts as the bytes that came in during the interval, giving
  // bytes per second: offset 49152 after 50 ms gives 983040. An interval under 1 ms gives 0, which
  // Corv_PVR_CheckBitRate takes as no rate yet.
  const uint32_t rate = interval_ms == 0 ? 0 : static_cast<uint32_t>(uint64_t{offset} * 1000u / interval_ms);
  d.bit_rate.store(rate);
  PVR_TRACE("interrupt interval %d, size = 0x%x, bit rate %d\n", static_cast<int>(interval_us), offset,
            static_cast<int>(rate));
  d.rate_test.store(false);
  w.test_first_seen = false;
  // Signalled after the rate is stored, so the waiting check finds the new value when it wakes.
  w.rate_point.Signal();
}

// ------------------------------------------------------------------ writing the files

// Turns a file's direct I/O off: true when it was on (and is off now).
bool DirectOff(int fd) {
  // False also covers a file whose direct I/O was off already or could not be changed, so a caller
  // turns it back on only where it was really turned off.
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_DIRECT) != 0 && fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0;
}

bool DirectOn(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
}

// Writes all `n` bytes at `offset` (or at the file's position when it is negative). A file system
// that refuses a direct write (it wants another alignment, or none) takes the bytes through the page
// cache instead.
bool PutAll(int fd, const uint8_t* p, size_t n, off_t offset) {
  // Remembers that this call turned direct I/O off: the fallback is tried once, and direct I/O is
  // turned on again before returning.
  bool buffered = false;
  bool ok = true;
  while (n > 0) {
    // Either call may write less than asked. The loop goes on from the first unwritten byte, and a
    // short direct write that leaves an unaligned rest ends up in the EINVAL fallback.
    const ssize_t k = offset < 0 ? write(fd, p, n) : pwrite(fd, p, n, offset);
    if (k < 0 && errno == EINTR) {
      PVR_TRACE("write file EINTR\n");
      continue;
    }
    // Nothing was written when EINVAL comes back, so the same bytes are tried again through the
    // page cache.
    if (k < 0 && errno == EINVAL && !buffered && DirectOff(fd)) {
      buffered = true;
      continue;
    }
    // A return of 0 is treated as a failure too, otherwise the loop could spin without progress.
    if (k <= 0) {
      PVR_TRACE("write file ret %d %d %s\n", static_cast<int>(k), errno, strerror(errno));
      ok = false;
      break;
    }
    p += k;
    n -= static_cast<size_t>(k);
    if (offset >= 0) offset += k;
  }
  // Failing to restore direct I/O makes the call fail even though the bytes were written.
  return (!buffered || DirectOn(fd)) && ok;
}

// A part block: through the page cache, the file's direct I/O as it was afterwards.
bool PutPart(int fd, const uint8_t* p, size_t n, off_t offset) {
  // A part block has neither the length nor, at times, the offset that a direct write needs.
  const bool was_direct = DirectOff(fd);
  const bool ok = PutAll(fd, p, n, offset);
  return (!was_direct || DirectOn(fd)) && ok;
}

// Appends a piece of any length at the file's position through the aligned buffer: whole blocks go
// to the disk directly, a last part block through the page cache and stays at the buffer's front for
// the next piece's direct write, which writes it again in place. When the piece ends, every byte of
// it is in the file. A failure puts the file back as it was (its length, the position and the part
// block), so the next piece starts on the packet boundary the file had.
uint32_t WriteHere(const uint8_t* data, uint32_t size) {
  Writer& w = W();
  if (w.fd < 0 || !w.write_buff) return 0;
  const uint32_t position = w.position, carry = w.carry;
  // carry stays below kDirectUnit, so one block is enough to save the buffer's front for the way
  // back after a failure.
  uint8_t carried[kDirectUnit];
  std::memcpy(carried, w.write_buff, carry);
  std::lock_guard<std::mutex> lock(FileLock());
  uint32_t done = 0;
  while (done < size) {
    // A chunk that does not end the piece fills the buffer, which holds whole blocks.
    const uint32_t chunk = size - done < kWriteBufferSize - w.carry ? size - done : kWriteBufferSize - w.carry;
    std::memcpy(w.write_buff + w.carry, data + done, chunk);
    const uint32_t held = w.carry + chunk;
    // With a carry of 1000 and a chunk of 10000, held is 11000: 8192 bytes go out directly, the
    // last 2808 through the page cache, and 2808 becomes the new carry.
    const uint32_t whole = held - held % kDirectUnit;
    // The block boundary where the carried bytes start in the file; a direct write from here
    // covers them again with the same contents.
    const off_t base = static_cast<off_t>(w.position) - w.carry;
    bool ok = whole == 0 || PutAll(w.fd, w.write_buff, whole, base);
    // The part block's bytes not yet on the disk: all of it after a direct write, else the new ones.
    const uint32_t part = whole > w.carry ? whole : w.carry;
    // When no block fills up, only the new bytes are written: a carry of 1000 and a chunk of 500
    // write 500 bytes at base + 1000. When held ends on a block boundary there is no part block to
    // write.
    ok = ok && (held == part || PutPart(w.fd, w.write_buff + part, held - part, base + part));
    if (!ok) {
      w.position = position;
      w.carry = carry;
      std::memcpy(w.write_buff, carried, carry);
      // Bytes of the failed piece may already lie beyond the old position; cutting the file there
      // removes them.
      if (ftruncate(w.fd, position) != 0) PVR_TRACE("truncate file %s\n", strerror(errno));
      return 0;
    }
    // The ranges can overlap when one whole block or less has gone out, hence memmove.
    std::memmove(w.write_buff, w.write_buff + whole, held - whole);
    w.carry = held - whole;
    w.position += chunk;
    done += chunk;
  }
  return size;
}

// Closes the full file, opens the next one of the circle. False when it cannot be opened.
bool NextFile(uint32_t now) {
  Writer& w = W();
  const uint32_t files = Info(kFiles);
  const uint32_t current = Info(kWriteFile);
  PvrSavedFile& done = g_PvrSavedFiles[current];
  // These entries are filled in while kWriteFile still names the full file; the index moves on
  // further down.
  Store(done.duration, now - w.time_last_in_msec);
  Store(done.length, w.position);
  // Runs before FileLock is taken, so reads through Corv_PVR_Critical_FileRead are held up only by
  // the fsync and the close.
  sync();
  {
    // The scope must end before Corv_PVR_Critical_FileOpen below, which takes the same
    // non-recursive lock.
    std::lock_guard<std::mutex> lock(FileLock());
    fsync(w.fd);
    close(w.fd);
  }
  w.fd = -1;
  Store(done.completions, Load(done.completions) + 1);

  const uint32_t next = (current + 1) % files;
  SetInfo(kWriteFile, next);
  // Files 0 and 1 are complete at this moment. The completions test keeps the event to the first
  // round of the circle.
  if (next == 2 && Load(g_PvrSavedFiles[2].completions) == 0) {
    PVR_TRACE("Cong!!you can playback now\n");
    w.playback_possible = true;  // sent once the file is left, so the callback may call in
  }
  // The writer is about to overwrite the file that kReadFile names; the flag records this.
  if (next == Info(kReadFile)) SetInfo(kWriterReachedReader, 1);

  // There is no O_TRUNC: in later rounds the old contents are overwritten from the front.
  w.fd = Corv_PVR_Critical_FileOpen(FilePath(Dump().name, next).c_str(), O_RDWR | O_CREAT | O_DIRECT, 0644);
  w.position = 0;
  w.carry = 0;
  // w.fd stays negative here, so later pieces come back short from Save2File and are reported as
  // write failures too.
  if (w.fd < 0) {
    PVR_TRACE("LINE: %d,Write file failed! Check USB! Exit\n", 716);
    return false;
  }
  PvrSavedFile& started = g_PvrSavedFiles[next];
  Store(started.start, now - w.time_zero_in_msec);
  Store(started.duration, 0);
  PVR_TRACE(">>>>>>>>>>>>>>writing to file %d\n", static_cast<int>(next));
  w.time_last_in_msec = now;
  SetInfo(kWritingStart, Load(started.start));
  const PvrSavedFile& following = g_PvrSavedFiles[(next + 1) % files];
  // The file after this one is the next to be overwritten, so once it has a duration it holds the
  // oldest data. In the first round its duration is still 0, and the oldest data starts in file 0.
  SetInfo(kOldestStart, Load(following.duration) ? Load(following.start) : Load(g_PvrSavedFiles[0].start));
  return true;
}

// Appends a piece to the circle: the bytes written (short on a failure).
uint32_t Save2File(const uint8_t* data, uint32_t size) {
  Writer& w = W();
  if (size > kLargePiece) PVR_TRACE("#### Corv_PVR_Save2File large size  %lx\n", static_cast<unsigned long>(size));
  const uint32_t file_size = Info(kFileSize);
  uint32_t total = 0;
  // A piece may span files: with 10000 bytes of room and a piece of 30000, 10000 end this file,
  // NextFile runs, and the next pass writes 20000 at the start of the new one.
  while (size > 0) {
    if (w.fd < 0) return total;
    const uint32_t room = file_size - w.position;
    // A piece that exactly fills the file leaves it open; the switch comes with the next piece,
    // when room is 0.
    if (size <= room) {
      uint32_t n = WriteHere(data, size);
      // The place in the whole circle: complete files before this one plus the position in it.
      // WriteHere restores the position on failure, so this is right then too.
      SetInfo(kRecordPosition, Info(kWriteFile) * file_size + w.position);
      return total + n;
    }
    // The file fills up. Monotonic time never goes back; a file filled within one millisecond
    // is no error.
    const uint32_t now = static_cast<uint32_t>(NowMs() - w.time_base_ms);
    if (w.time_last_in_msec > now) {
      PVR_TRACE("FATAL error!!!, time is become smaller!!!!\n");
      return total;
    }
    // A short write here returns before NextFile, so a file that is not full is not marked
    // complete.
    if (room > 0 && WriteHere(data, room) != room) return total;
    SetInfo(kRecordPosition, Info(kWriteFile) * file_size + w.position);
    total += room;
    data += room;
    size -= room;
    if (!NextFile(now)) return total;
    SetInfo(kRecordPosition, Info(kWriteFile) * file_size);
  }
  return total;
}

// Sets the time base at the first notice of a recording.
void SetTimeBase() {
  Writer& w = W();
  DumpInfo& d = Dump();
  // Called on each wake of the writer, but acts once per recording because of time_base_set.
  if (!d.recording.load() || d.time_base_set.load()) return;
  w.time_base_ms = NowMs();
  w.time_zero_in_msec = 0;
  w.time_last_in_msec = 0;
  d.time_base_set.store(true);
}

// One notice: false when writing failed.
bool TakeNotice(const uint32_t notice[3]) {
  DumpInfo& d = Dump();
  Writer& w = W();
  const uint32_t skip = notice[0], size = notice[1], offset = notice[2];
  if (!d.recording.load()) {
    PVR_TRACE("dump has stopped\n");
    return true;
  }
  // A piece marked to be skipped is a success: nothing is written and no error event follows.
  if (skip != 0) return true;
  // A size of up to the whole ring is allowed, and a piece may run past the ring's end. A notice
  // that fails these tests is dropped without counting as a write failure.
  if (offset >= d.ring_size || size == 0 || size > d.ring_size) {
    PVR_TRACE("size error, size = %x, offset = %x\n", size, offset);
    return true;
  }
  std::lock_guard<std::mutex> lock(w.file_mutex);
  // Checked again under the lock: Corv_PVR_StopRecording may have closed the file while this
  // thread waited for file_mutex.
  if (!d.recording.load()) return true;
  // A piece that passes the ring's end is written in two parts. In a ring of 1000, offset 900 and
  // size 300 give 100 bytes from the end, then 200 from the start.
  const uint32_t first = offset + size > d.ring_size ? d.ring_size - offset : size;
  uint32_t written = Save2File(d.ring_base + offset, first);
  bool whole = written == first;
  if (whole && first < size) whole = Save2File(d.ring_base, size - first) == size - first;
  return whole;
}

void* PVRDumpDataThread(void*) {
  plat::NameThread("PVRDump");
  Writer& w = W();
  PVR_TRACE("PVRDump thread PID: %d\n", static_cast<int>(getpid()));
  PVR_TRACE(">>>>>>>>>>>>>>writing to file %d\n", static_cast<int>(Info(kWriteFile)));
  for (;;) {
    // One wake empties the queue, so a later post may find nothing there; the inner loop then ends
    // at once.
    w.sem.Wait();
    if (w.quit.load()) break;
    SetTimeBase();
    for (;;) {
      uint32_t notice[3];
      bool got;
      {
        std::lock_guard<std::mutex> lock(w.queue_mutex);
        got = QueueRemove(&w.queue, notice) != 0;
      }
      if (!got) break;
      // file_mutex is free again once this returns, so the events below can lead to a stop without
      // a deadlock. Callbacks run on this thread, so they must not call Corv_PVR_Exit, which joins
      // it.
      bool whole = TakeNotice(notice);
      if (w.playback_possible) {
        w.playback_possible = false;
        SendRecordEvent(PVR_EVENT_PLAYBACK_POSSIBLE);
      }
      if (whole) continue;
      PVR_TRACE("ERROR: write data failed\n");
      Corv_Util_EventQueue_PushHead(PVR_INPUT_EVENT_WRITE_FAILED);
      SendRecordEvent(PVR_EVENT_WRITE_FAILED);
      break;  // on to the next notice
    }
  }
  return nullptr;
}

// Sizes a file by time, with the rate in bytes per second: about five seconds below 1000000, about
// four above. 800000 gives 4000000 before rounding; slow streams get a fixed 2500000.
uint32_t FileSizeForRate(uint32_t rate) {
  if (rate == 0) return PVR_DUMP_FILE_SIZE;
  uint64_t size;
  if (rate <= 399999)
    size = 2500000;
  else if (rate > 400000 && rate < 1000000)
    size = uint64_t{rate} * 5;
  else
    size = uint64_t{rate} * 4;
  // Rounds down to a multiple of PVR_FILE_UNIT.
  size -= size % PVR_FILE_UNIT;
  // A rate so high that a file would leave 32 bits keeps the largest size that fits.
  const uint64_t largest = 0xFFFFFFFFull - 0xFFFFFFFFull % PVR_FILE_UNIT;
  return static_cast<uint32_t>(size > largest ? largest : size);
}

// Drops the notices but not the semaphore's count, which only leads to wakes that find no notice.
void FlushNotices() {
  Writer& w = W();
  std::lock_guard<std::mutex> lock(w.queue_mutex);
  QueueFlush(&w.queue);
}

}  // namespace

// ------------------------------------------------------------------ shared pieces

DumpInfo& Dump() {
  static DumpInfo d;
  return d;
}

// Shared by the writer and the Critical_File helpers, so their disk calls take turns. It is not
// recursive: a holder must not call those helpers.
std::mutex& FileLock() {
  static std::mutex m;
  return m;
}

int ChipId() { return W().chip; }
bool Initialised() { return W().initialised; }

std::string FilePath(const char* name, uint32_t number) {
  // Room for the longest result: PVR_NAME_LENGTH - 1 characters, an underscore, up to ten digits,
  // ".ts" and the terminator. The name "news" with number 7 gives news_0007.ts.
  char file[PVR_NAME_LENGTH + 16];
  std::snprintf(file, sizeof file, "%.*s_%04u.ts", PVR_NAME_LENGTH - 1, name, number);
  return RecordFolder() + "/" + file;
}

std::string RecordFolder() {
  // Read anew on each call; an unset or empty variable falls back to the default folder.
  const char* dir = std::getenv("TV_PVR_DIR");
  return dir && *dir ? std::string(dir) : plat::Path("/mnt/usb");
}

uint64_t NowMs() { return plat::GetClock().MonotonicMs(); }
void SleepMs(unsigned ms) { plat::GetClock().SleepMs(ms); }

}  // namespace pvr

using namespace pvr;

// ------------------------------------------------------------------ start-up

int Corv_PVR_Init(void) {
  Writer& w = W();
  // A second call fails and leaves the running state alone.
  if (w.initialised) {
    PVR_TRACE("\nPVR has been initialized");
    return 1;
  }
  int chip = Corv_Util_ChipID_Detect();
  if (chip == -1) {
    MSG_TRACE(STREAMHUB_TRACE_MODULE, 0, "\n-------->Chip detect failed!!!!!!<------------\n");
    return 1;
  }
  w.chip = chip;
  DumpInfo& d = Dump();
  // A ring size of 0 means the ring is not mapped yet; Corv_PVR_StartRecording maps it on first
  // use.
  d.ring_start = d.ring_size = 0;
  d.ring_base = nullptr;
  std::memset(d.name, 0, sizeof d.name);
  d.packet192 = d.has_parameter = false;
  d.recording = d.time_base_set = d.rate_test = false;
  d.max_size = 0;
  d.callback = nullptr;
  d.bit_rate = 0;
  ResetPlayState();
  std::memset(g_PVRInfo, 0, sizeof g_PVRInfo);
  jump_compensate_time = 0;
  if (!QueueInit(&w.queue, PVR_NOTICE_QUEUE, kNoticeBytes)) return 1;
  // Notices may come from here on. recording and rate_test are already false, so NoticeRoutine
  // ignores them until a recording or test starts.
  Corv_PVR_DevInstallMasterCallBacks();
  void* buffer = nullptr;
  // Direct I/O needs aligned memory, which malloc does not promise.
  if (posix_memalign(&buffer, kDirectUnit, kWriteBufferSize) != 0) {
    QueueDestroy(&w.queue);
    return 1;
  }
  w.write_buff = static_cast<uint8_t*>(buffer);
  w.quit = false;
  w.first_notify = 1;
  w.test_first_seen = false;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Without explicit scheduling the thread would inherit its creator's policy, and the SCHED_FIFO
  // settings below would be ignored.
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
  sched_param param{};
  param.sched_priority = 90;
  pthread_attr_setschedparam(&attr, &param);
  int rc = plat::CreateThread(&w.thread, &attr, PVRDumpDataThread, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    PVR_TRACE("\nFail to create demux demaen thread");
    std::free(w.write_buff);
    w.write_buff = nullptr;
    QueueDestroy(&w.queue);
    return 1;
  }
  w.thread_started = true;
  pthread_setname_np(w.thread, "PVRDump");
  if (StartReader() != 0) {
    PVR_TRACE("\nFail to create demux demaen thread");
    // The writer is already running and uses the buffer and queue, so it is stopped and joined
    // before they are released.
    w.quit = true;
    w.sem.Post();
    pthread_join(w.thread, nullptr);
    w.thread_started = false;
    std::free(w.write_buff);
    w.write_buff = nullptr;
    QueueDestroy(&w.queue);
    return 1;
  }
  // Set last: a failed start leaves it false, and Init can be called again.
  w.initialised = true;
  return 0;
}

int Corv_PVR_Exit(void) {
  Writer& w = W();
  if (!w.initialised) return 0;
  // Shuts down from the outside in: playback and recording first, then the two threads, and only
  // then the buffer and queue they used.
  if (!PlaybackStopped()) Corv_PVR_StopPlayback();
  if (Dump().recording.load()) Corv_PVR_StopRecording();
  StopReader();
  w.quit = true;
  w.sem.Post();
  pthread_join(w.thread, nullptr);
  w.thread_started = false;
  {
    std::lock_guard<std::mutex> lock(w.file_mutex);
    if (w.fd >= 0) close(w.fd);
    w.fd = -1;
  }
  std::free(w.write_buff);
  w.write_buff = nullptr;
  QueueDestroy(&w.queue);
  // Makes the next recording ask the second CPU for the ring's address again.
  Dump().ring_size = 0;
  Dump().ring_base = nullptr;
  w.initialised = false;
  return 0;
}

// ------------------------------------------------------------------ second-CPU commands

int Corv_PVR_DevStartDump(const Corv_PVR_DumpRequest* request) {
  if (!request) return 1;
  // The second CPU is given a physical address, so the request has to lie in memory both sides can
  // reach.
  uint8_t* copy = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(PVR_DUMP_REQUEST_SIZE));
  if (!copy) {
    PVR_TRACE("Malloc from SMM failed!\n");
    return 1;
  }
  // Field by field, words in the host's order as the second CPU reads them.
  copy[0] = request->packet192;
  copy[1] = request->hasParameter;
  copy[2] = 0;
  copy[3] = request->wholeStream;
  std::memcpy(copy + 4, &request->parameter, 4);
  std::memcpy(copy + 8, &request->noticeSize, 4);
  // After 12 header bytes each entry takes 8: the pid word, the used byte and three zero bytes.
  // Entry 2 has its pid at 28 and its used byte at 32.
  for (int i = 0; i < PVR_MAX_PIDS; i++) {
    std::memcpy(copy + 12 + 8 * i, &request->pids[i].pid, 4);
    copy[16 + 8 * i] = request->pids[i].used;
    std::memset(copy + 17 + 8 * i, 0, 3);
  }
  PVR_TRACE("start PVR dump\n");
  bool done = streamhub::CallDone("Demux_StartPVRDump", {Corv_Util_CPUComm_Convert2PhyAddr(copy)});
  // Freed whether or not the call succeeded.
  Corv_Util_CPUComm_Free(copy);
  return done ? 0 : 1;
}

int Corv_PVR_DevStopDump(void) { return streamhub::DoneOrOne("Demux_StopPVRDump", {}); }

int Corv_PVR_DevStartRead(const Corv_PVR_PlayStart* start) {
  if (!start) return 1;
  uint8_t* copy = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(12));
  if (!copy) {
    PVR_TRACE("Malloc from SMM failed!\n");
    return 1;
  }
  const uint32_t words[3] = {start->word0, start->flags, 0};
  std::memcpy(copy, words, sizeof words);
  PVR_TRACE("start PVR read\n");
  PVR_TRACE("Corv_Demux_StartPVRRead\n");
  bool done = streamhub::CallDone("Demux_StartPVRRead", {Corv_Util_CPUComm_Convert2PhyAddr(copy)});
  Corv_Util_CPUComm_Free(copy);
  return done ? 0 : 1;
}

int Corv_PVR_DevStopRead(void) { return streamhub::DoneOrOne("Demux_StopPVRRead", {}); }

int Corv_PVR_DevSendCommand(int command) {
  // Only the low byte is sent: 0x102 goes out as 0x02.
  return streamhub::DoneOrOne("Demux_SendPVRCommand", {static_cast<uint32_t>(command) & 0xFFu});
}

int Corv_PVR_DevGetAddr(int ring, uint32_t* start, uint32_t* end) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  PVR_TRACE("call start\n");
  int rc = streamhub::Call("Demux_GetPVRAddr", {static_cast<uint32_t>(ring)}, r);
  PVR_TRACE("call end\n");
  PVR_TRACE("ret %d\n", rc);
  // Delivery alone is not enough: the second CPU must also answer 1 before the words after it are
  // taken as addresses. On failure the caller's variables stay untouched.
  if (rc != CPUCOMM_DELIVERED || r[1] != 1) return 1;
  if (start) *start = r[2];
  if (end) *end = r[3];
  return 0;
}

int Corv_PVR_DevGetRingBufferInfo(int ring, uint32_t* start, uint32_t* end, uint32_t* control) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  if (!streamhub::CallDone("Demux_GetPVRRingBufferInfo", {static_cast<uint32_t>(ring)}, r)) return 1;
  if (start) *start = r[2];
  if (end) *end = r[3];
  if (control) *control = r[4];
  return 0;
}

int Corv_PVR_DevInstallMasterCallBacks(void) {
  Corv_Util_CPUComm_InstallRoutine("Corv_Demux_PVRDumpIntDispatch", NoticeRoutine);
  return 0;
}

// ------------------------------------------------------------------ rings

namespace {
enum { kStart = 0, kEnd = 1, kWrite = 2, kRead = 3 };
// Pairs with the release in SetWord: whoever sees a moved pointer also sees the data bytes written
// before it moved.
uint32_t Word(const Corv_PVR_Ring* ring, int i) { return __atomic_load_n(&ring->control[i], __ATOMIC_ACQUIRE); }
void SetWord(Corv_PVR_Ring* ring, int i, uint32_t v) { __atomic_store_n(&ring->control[i], v, __ATOMIC_RELEASE); }

// A control block that makes sense: its pointers inside [start, end].
bool RingSane(const Corv_PVR_Ring* ring, uint32_t* start, uint32_t* end, uint32_t* write, uint32_t* read) {
  if (!ring || !ring->control) return false;
  *start = Word(ring, kStart);
  *end = Word(ring, kEnd);
  *write = Word(ring, kWrite);
  *read = Word(ring, kRead);
  // The caller gets the same copies that were checked here, so its arithmetic stays in range even
  // if the other side moves a pointer meanwhile.
  return *end >= *start && *write >= *start && *write <= *end && *read >= *start && *read <= *end;
}
}  // namespace

// end is the last byte of the ring, not one past it, and one byte always stays unused so that
// equal pointers mean empty. With start 0 and end 99, write 10 and read 50 leave 39 free; write 50
// and read 10 leave 59.
uint32_t Corv_PVR_GetRingBufFreeSize(const Corv_PVR_Ring* ring) {
  uint32_t start, end, write, read;
  if (!RingSane(ring, &start, &end, &write, &read)) return 0;
  if (write + 1 == read || (read == start && write == end)) return 0;
  if (write < read) return read - write - 1;
  return end - write + read - start;
}

uint32_t Corv_PVR_GetRingBufDataSize(const Corv_PVR_Ring* ring) {
  uint32_t start, end, write, read;
  if (!RingSane(ring, &start, &end, &write, &read)) {
    PVR_TRACE("ERROR: parameter error\n");
    return 0;
  }
  if (write >= read) return write - read;
  // The writer has wrapped: with start 0, end 99, write 10 and read 50, this gives 60. The
  // unsigned difference underflows and the ring's size brings it back.
  return write - read + (end - start + 1);
}

int Corv_PVR_RingBufEmpty(const Corv_PVR_Ring* ring) {
  return ring && ring->control && Word(ring, kWrite) == Word(ring, kRead) ? 1 : 0;
}

namespace {
// Moves pointer `which` over `count` bytes with `transfer`: the part up to the end, then the rest.
uint32_t MoveRing(Corv_PVR_Ring* ring, uint8_t* base, uint32_t count, Corv_PVR_RingData transfer, int which,
                  const char* error) {
  uint32_t start, end, write, read;
  if (!RingSane(ring, &start, &end, &write, &read) || !base || !transfer) return 0;
  const uint32_t size = end - start + 1;
  const uint32_t room = which == kWrite ? Corv_PVR_GetRingBufFreeSize(ring) : Corv_PVR_GetRingBufDataSize(ring);
  // A request for more than is free or waiting is cut down, not refused. With nothing to move,
  // transfer is still called with length 0.
  if (count > room) count = room;
  uint32_t at = which == kWrite ? write : read;
  // In a ring of 100, 30 bytes from position 90 move as 10 and then 20, and the pointer ends at
  // 20.
  const uint32_t first = count < end + 1 - at ? count : end + 1 - at;
  int got = transfer(base + (at - start), first);
  if (got < 0) {
    PVR_TRACE(error, got);
    // The pointer has not moved, so the same bytes can be tried again.
    return 0;
  }
  uint32_t moved = static_cast<uint32_t>(got) > first ? first : static_cast<uint32_t>(got);
  // The second part follows only when the first moved in full; otherwise the pointer would pass
  // over a gap.
  if (moved == first && count > first) {
    int more = transfer(base, count - first);
    if (more < 0) {
      PVR_TRACE(error, more);
      // A failure in the second part still keeps what the first part moved.
      more = 0;
    }
    moved += static_cast<uint32_t>(more) > count - first ? count - first : static_cast<uint32_t>(more);
  }
  at = start + (at - start + moved) % size;
  // Stored after the transfers, so the other side does not use the space or data before it is
  // ready.
  SetWord(ring, which, at);
  return moved;
}
}  // namespace

uint32_t Corv_PVR_WriteRingBuf(Corv_PVR_Ring* ring, uint8_t* base, uint32_t count, Corv_PVR_RingData source) {
  return MoveRing(ring, base, count, source, kWrite, "Corv_PVR_WriteRingBuf: read data error:%d\n");
}

uint32_t Corv_PVR_ReadRingBuf(Corv_PVR_Ring* ring, uint8_t* base, uint32_t count, Corv_PVR_RingData sink) {
  return MoveRing(ring, base, count, sink, kRead, "Corv_PVR_ReadRingBuf: write data error:%d\n");
}

int Corv_PVR_ResetRingBuf(void) { return 0; }

int Corv_PVR_InitRingBuf(int ring, Corv_PVR_Ring* out, uint8_t** base) {
  if (!out || !base) {
    PVR_TRACE("parameter error\n");
    return 1;
  }
  uint32_t start = 0, end = 0, control = 0;
  if (Corv_PVR_DevGetRingBufferInfo(ring, &start, &end, &control) != 0 || end < start || control == 0) {
    PVR_TRACE("get PVR addr failed\n");
    return 1;
  }
  // 16 bytes cover the four control words: start, end, write and read.
  auto* block = static_cast<volatile uint32_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(control, 16));
  auto* data = static_cast<uint8_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(start, end - start + 1));
  if (!block || !data) {
    PVR_TRACE("mmap failed \n");
    return 1;
  }
  // The outputs are set only after both mappings succeeded.
  out->control = block;
  out->base = data;
  *base = data;
  PVR_TRACE("start: %x, end %x, in info: stat %x end %x\n", start, end, block[0], block[1]);
  PVR_TRACE("Corv_PVR_InitRingBuf: ring_buf->bufStart %x,ring_buf_va %x\n", block[0],
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)));
  return 0;
}

// ------------------------------------------------------------------ files

int Corv_PVR_Critical_FileOpen(const char* path, int flags, int mode) {
  int fd;
  {
    std::lock_guard<std::mutex> lock(FileLock());
    // O_CLOEXEC keeps the descriptor out of programs the process starts.
    fd = open(path, flags | O_CLOEXEC, mode);
  }
  if (fd < 0) PVR_TRACE("open file filed\n");
  return fd;
}

uint32_t Corv_PVR_Critical_FileWrite(const void* data, uint32_t size, uint32_t count, int fd) {
  Writer& w = W();
  // Multiplied in 64 bits, because 0x10000 times 0x10000 would be 0 in 32 and pass the length
  // test.
  const uint64_t length64 = uint64_t{size} * count;
  if (length64 > 0xFFFFFFFFu || fd < 0 || !w.write_buff) return 0;
  const auto* from = static_cast<const uint8_t*>(data);
  uint32_t length = static_cast<uint32_t>(length64), done = 0;
  std::lock_guard<std::mutex> lock(FileLock());
  // From the aligned buffer, a buffer's worth at a time; lengths or a position off the direct
  // boundary go through the page cache.
  while (done < length) {
    const uint32_t chunk = length - done < kWriteBufferSize ? length - done : kWriteBufferSize;
    std::memcpy(w.write_buff, from + done, chunk);
    // Any failure returns 0, even when earlier chunks are already in the file. The result counts
    // bytes, not items as fwrite does.
    if (!PutAll(fd, w.write_buff, chunk, -1)) return 0;
    done += chunk;
  }
  return done;
}

uint32_t Corv_PVR_Critical_FileRead(void* buffer, uint32_t size, uint32_t count, int fd) {
  const uint64_t length64 = uint64_t{size} * count;
  if (length64 > 0xFFFFFFFFu || fd < 0) return 0;
  std::lock_guard<std::mutex> lock(FileLock());
  for (;;) {
    // May return fewer bytes than asked. End of file and a read error both come back to the caller
    // as 0.
    ssize_t n = read(fd, buffer, static_cast<size_t>(length64));
    if (n < 0 && errno == EINTR) {
      PVR_TRACE("read file EINTR\n");
      continue;
    }
    if (n < 0) {
      PVR_TRACE("read file ret %d %s\n", static_cast<int>(n), strerror(errno));
      return 0;
    }
    return static_cast<uint32_t>(n);
  }
}

long Corv_PVR_Critical_FileSeek(int fd, long offset, int whence) {
  std::lock_guard<std::mutex> lock(FileLock());
  return static_cast<long>(lseek(fd, offset, whence));
}

// ------------------------------------------------------------------ the disk's settings

void Corv_PVR_SetCommandRunner(Corv_PVR_CommandRunner runner) {
  std::lock_guard<std::mutex> lock(RunnerLock());
  W().runner = runner;
}

const char* Corv_PVR_RecordFolder(void) {
  // One string per thread: the returned pointer holds until the same thread calls this again.
  thread_local std::string folder;
  folder = RecordFolder();
  return folder.c_str();
}

// ------------------------------------------------------------------ recording

int Corv_PVR_CheckBitRate(uint32_t pid, uint32_t* rate, int mode) {
  Writer& w = W();
  DumpInfo& d = Dump();
  // The test uses the same dump and the same notices as a recording, so the two cannot run
  // together.
  if (d.recording.load() || pid == 0) {
    PVR_TRACE("need stop recording first, or PID is invalid\n");
    return 1;
  }
  Corv_PVR_DumpRequest request{};
  request.packet192 = 1;
  request.noticeSize = mode == 1 ? 0x30000 : 0xC000;
  request.pids[0].pid = pid;
  request.pids[0].used = 1;
  w.test_first_seen = false;
  d.bit_rate = 0;
  // Set before the dump starts, since NoticeRoutine drops notices while neither mode is on.
  d.rate_test = true;
  PVR_TRACE("start check bit rate, pid 0x%x\n", pid);
  Corv_PVR_DevStartDump(&request);
  plat::Clock& clock = plat::GetClock();
  // At most 200 waits of 50 ms, so about ten seconds before the test gives up.
  for (int look = 0; look < 200 && d.bit_rate.load() == 0; look++) {
    // Taken before the rate is looked at again, so a signal that falls between that look and the
    // wait shows up as a changed sequence.
    uint64_t seen = w.rate_point.Sequence();
    if (d.bit_rate.load() != 0) break;
    clock.Wait(w.rate_point, seen, clock.DeadlineAfterMs(50));
  }
  const uint32_t found = d.bit_rate.load();
  PVR_TRACE("check bit rate end, bit rate %ld\n", static_cast<long>(found));
  Corv_PVR_DevStopDump();
  d.rate_test = false;
  if (found == 0) {
    // The value the formula below would give for a rate of 1000.
    jump_compensate_time = 0x210000;
    return 1;
  }
  if (rate) *rate = found;
  // The milliseconds that 0x210000 bytes take at the measured rate: 1000000 bytes per second gives
  // 2162.
  jump_compensate_time = static_cast<uint32_t>(2162688000u / found);
  return 0;
}

int Corv_PVR_StartRecording(const Corv_PVR_RecordRequest* request, const Corv_PVR_RecordOptions* options) {
  Writer& w = W();
  DumpInfo& d = Dump();
  if (!w.initialised || !request || !options || request->name[0] == '\0' || options->noticeSize == 0 ||
      d.recording.load() || !NameIsPlain(request->name) || request->pidCount > PVR_MAX_PIDS) {
    PVR_TRACE("start recording failed\n");
    return 1;
  }
  // Asks for the stop again every half second and does not give up: recording does not start while
  // playback runs.
  while (!PlaybackStopped()) {
    PVR_TRACE("wait for PVR read stop\n");
    Corv_PVR_StopPlayback();
    SleepMs(500);
  }
  std::memset(g_PVRInfo, 0, sizeof g_PVRInfo);
  std::memset(g_PvrSavedFiles, 0, sizeof g_PvrSavedFiles);
  jump_compensate_time = 0;
  d.callback = options->callback;
  // A rate measured earlier is used again; Corv_PVR_StopRecording clears it. A failed test does
  // not stop the recording: the rate stays 0 and the files get the default size.
  if (d.bit_rate.load() == 0 && Corv_PVR_CheckBitRate(request->pids[0], nullptr, 0) != 0)
    PVR_TRACE("check bit rate failed\n");

  Corv_PVR_DumpRequest dump{};
  const uint32_t packet = options->packet188 ? 188 : 192;
  dump.packet192 = options->packet188 ? 0 : 1;
  if (options->hasParameter) {
    dump.hasParameter = 1;
    dump.parameter = options->parameter;
  }
  dump.noticeSize = options->noticeSize;
  for (uint32_t i = 0; i < request->pidCount; i++) {
    dump.pids[i].pid = request->pids[i];
    dump.pids[i].used = 1;
  }
  // With no PIDs named, the whole stream is recorded.
  if (request->pidCount == 0) dump.wholeStream = 1;
  d.packet192 = dump.packet192;
  d.has_parameter = dump.hasParameter;

  const uint32_t file_size = FileSizeForRate(d.bit_rate.load());
  const uint32_t max_size = request->maxSize;
  uint32_t files;
  // The product is taken in 64 bits. The count is capped at PVR_MAX_FILES, and a nonzero maximum
  // that holds fewer than eight files is refused.
  if (uint64_t{PVR_MAX_FILES} * file_size < max_size) {
    files = PVR_MAX_FILES;
  } else if (max_size != 0 && max_size < uint64_t{8} * file_size) {
    PVR_TRACE("ERROR: size is too small\n");
    SendRecordEvent(PVR_EVENT_MAX_SIZE_TOO_SMALL);
    return 1;
  } else {
    files = max_size / file_size;
  }
  PVR_TRACE("the max file No. is %d, file size %d\n", static_cast<int>(files), static_cast<int>(file_size));
  // Only the low byte is replaced; 188 and 192 both fit in it.
  SetInfo(kPacketSizes, (Info(kPacketSizes) & ~0xFFu) | packet);
  SetInfo(kFileSize, file_size);
  SetInfo(kFiles, files);
  // Cannot overflow: in each branch the product is no larger than the 32-bit max_size.
  SetInfo(kMaxRecordSize, files * file_size);
  d.max_size = max_size;

  std::memcpy(d.name, request->name, PVR_NAME_LENGTH);
  d.name[PVR_NAME_LENGTH - 1] = '\0';
  plat::MakeDirs(RecordFolder());
  for (uint32_t i = 0; i < files; i++) {
    const std::string path = FilePath(d.name, i);
    // Each file is created before the dump starts, so a missing or read-only disk shows up here
    // and not in mid-recording.
    int fd = Corv_PVR_Critical_FileOpen(path.c_str(), O_RDWR | O_CREAT | O_DIRECT, 0644);
    if (fd < 0) {
      PVR_TRACE("LINE: %d,Write file failed! Check USB! Exit\n", 713);
      SendRecordEvent(PVR_EVENT_FILE_OPEN_FAILED);
      return 1;
    }
    close(fd);
    std::memset(&g_PvrSavedFiles[i], 0, sizeof g_PvrSavedFiles[i]);
    char file[PVR_NAME_LENGTH + 16];
    std::snprintf(file, sizeof file, "%s_%04u.ts", d.name, i);
    std::snprintf(g_PvrSavedFiles[i].name, PVR_NAME_LENGTH, "%.31s", file);  // cut to the field
  }

  if (d.ring_size == 0) {
    uint32_t start = 0, end = 0;
    if (Corv_PVR_DevGetAddr(0, &start, &end) != 0 || end < start) {
      PVR_TRACE("get PVR addr failed\n");
      return 1;
    }
    uint8_t* base = static_cast<uint8_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(start, end - start + 1));
    if (!base) {
      PVR_TRACE("get PVR addr failed\n");
      return 1;
    }
    d.ring_start = start;
    d.ring_base = base;
    // Set after the mapping succeeded, because a nonzero size is what marks the ring as ready.
    d.ring_size = end - start + 1;
  }

  {
    std::lock_guard<std::mutex> lock(RunnerLock());
    // The results are not looked at: a disk setting that cannot be changed does not stop the
    // recording.
    Corv_PVR_CommandRunner run = w.runner ? w.runner : CheckPathRunner;
    run(PVR_STEP_MOUNT_SYSFS, "/sys", "sysfs");
    run(PVR_STEP_WRITE, "/sys/block/sda/queue/scheduler", "deadline");
    run(PVR_STEP_WRITE, "/sys/block/sda/queue/iosched/read_expire", "50");
    run(PVR_STEP_WRITE, "/sys/block/sda/queue/iosched/write_expire", "50");
    run(PVR_STEP_WRITE, "/sys/block/sda/queue/iosched/writes_starved", "0");
  }

  // No files at all (a maximum size of 0) leave nothing to write into.
  int fd = files == 0 ? -1 : Corv_PVR_Critical_FileOpen(FilePath(d.name, 0).c_str(), O_WRONLY | O_DIRECT, 0);
  if (fd < 0) {
    PVR_TRACE("LINE: %d,Write file failed! Check USB! Exit\n", 770);
    SendRecordEvent(PVR_EVENT_FILE_OPEN_FAILED);
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(w.file_mutex);
    if (w.fd >= 0) close(w.fd);
    w.fd = fd;
    w.position = 0;
    w.carry = 0;
  }
  PVR_TRACE("start recording \n");
  w.tv_record_base = NowMs();
  d.time_base_set = false;
  // Notices left from an earlier recording point at old ring contents and must not reach the new
  // file.
  FlushNotices();
  // Set before the dump starts, or NoticeRoutine would drop the first notices.
  d.recording = true;
  w.first_notify = 1;
  if (Corv_PVR_DevStartDump(&dump) != 0) {
    // The second CPU refused: nothing records, nothing stays open.
    d.recording = false;
    std::lock_guard<std::mutex> lock(w.file_mutex);
    close(w.fd);
    w.fd = -1;
    return 1;
  }
  return 0;
}

int Corv_PVR_StopRecording(void) {
  Writer& w = W();
  DumpInfo& d = Dump();
  // The second CPU stops first, so that no new pieces arrive. The pause gives the writer time for
  // those still queued, and what is left after it is dropped.
  int rc = Corv_PVR_DevStopDump();
  SleepMs(200);
  FlushNotices();
  d.bit_rate = 0;
  {
    // The writer finishes the piece it is on before the file closes.
    std::lock_guard<std::mutex> lock(w.file_mutex);
    // Cleared under file_mutex, which TakeNotice holds while it checks the flag, so no piece is
    // written after the close.
    d.recording = false;
    d.time_base_set = false;
    if (w.fd >= 0) {
      std::lock_guard<std::mutex> files(FileLock());
      close(w.fd);
    }
    w.fd = -1;
  }
  return rc;
}

int Corv_PVR_GetRecordTime(uint32_t* base, uint32_t* elapsed) {
  uint32_t b = 0, e = 0;
  if (Dump().recording.load()) {
    // The start of the oldest data still in the circle, in ms since the first notice, while the
    // elapsed time counts from Corv_PVR_StartRecording. Both are 0 when nothing records.
    b = Info(kOldestStart);
    e = static_cast<uint32_t>(NowMs() - W().tv_record_base.load());
  }
  if (base) *base = b;
  if (elapsed) *elapsed = e;
  return 0;
}

int Corv_PVR_GetRecordSize(uint32_t* position, uint32_t* wrapped) {
  // wrapped looks at the file after the current one: 1 means it was completed before and will be
  // overwritten next. With 8 files that first happens while file 7 is written. A count of 0 is
  // tested first to avoid dividing by it.
  const uint32_t files = Info(kFiles);
  if (position) *position = Info(kRecordPosition);
  if (wrapped)
    *wrapped = files && Load(g_PvrSavedFiles[(Info(kWriteFile) + 1) % files].completions) > 0 ? 1 : 0;
  return 1;
}

int Corv_PVR_GetMaxRecordSize(uint32_t* size) {
  // The size the files can really hold, which is the requested maximum rounded down to whole
  // files.
  if (size) *size = Info(kMaxRecordSize);
  return 0;
}
