/*
 * Plays the second CPU's recording and playback routines so that the PVR library runs against
 * rings, answers and a clock the test controls. Bring allocates the rings from the channel's
 * memory and installs the routines before it starts the library. Feed then acts as the demux,
 * copying data into the dump ring and sending a notice, while DrainPlayRing acts as the decoder.
 * The routines log what they were asked in the one Firmware object, and callbacks append to one
 * event list; both are shared by the whole process, so only one board can be up at a time.
 */
#include "pvr_board.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Utility.h"
#include "sim/board.h"

namespace pvrtest {

// ------------------------------------------------------------------ the clock

void StepClock::MoveTo(uint64_t ns) {
  // A failed exchange reloads now, so the loop ends as soon as another thread has moved the clock
  // to ns or past it. Time never goes back here: with the clock at 5 s, a move to 3 s does
  // nothing.
  uint64_t now = now_.load();
  while (now < ns && !now_.compare_exchange_weak(now, ns)) {
  }
}

plat::WaitResult StepClock::Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) {
  // A signal that came after the caller read `seen` wins over the deadline, and the clock stays
  // where it is.
  if (point.Sequence() != seen) return plat::WaitResult::kSignalled;
  // Without a deadline there is no time to jump to, so this really blocks, even in instant mode.
  if (deadline_ns == kForever) return real_.Wait(point, seen, kForever);
  if (!instant.load()) {
    const uint64_t now = now_.load();
    // The distance to the deadline is measured on the stepped clock but waited out on the real
    // one; a deadline already passed gives 0 rather than wrapping round.
    const uint64_t span = deadline_ns > now ? deadline_ns - now : 0;
    if (real_.Wait(point, seen, real_.MonotonicNs() + span) == plat::WaitResult::kSignalled)
      return plat::WaitResult::kSignalled;
  }
  // The caller must find its deadline reached when it next reads the clock, or it would wait for
  // the same moment again.
  MoveTo(deadline_ns);
  return plat::WaitResult::kTimedOut;
}

// ------------------------------------------------------------------ the second CPU's routines

namespace {

std::mutex g_event_mutex;
std::condition_variable g_event_cv;
std::vector<int> g_events;
StepClock* g_clock = nullptr;

// Word 0 holds the number of values that follow: {1, a, b} is stored as 3, 1, a, b, and the
// refusal {0} as 1, 0.
void Put(uint32_t* results, std::initializer_list<uint32_t> values) {
  results[0] = static_cast<uint32_t>(values.size());
  int i = 1;
  for (uint32_t v : values) results[i++] = v;
}

void GetPVRAddr(const uint32_t* args, uint32_t* results) {
  Firmware& f = Fw();
  // args[0] counts the argument words, so args[1] is read only once it is known to be there.
  if (args[0] < 1 || args[1] != 0) return Put(results, {0});
  // The end address is inclusive, the ring's last byte.
  Put(results, {1, f.dump_start, f.dump_start + f.dump_size - 1});
}

void GetRingBufferInfo(const uint32_t* args, uint32_t* results) {
  Firmware& f = Fw();
  if (args[0] < 1 || args[1] != 2) return Put(results, {0});
  Put(results, {1, f.play_start, f.play_start + f.play_size - 1,
                Corv_Util_CPUComm_Convert2PhyAddr(f.play_control)});
}

void SendNotice(uint32_t skip, uint32_t size, uint32_t offset) {
  const uint32_t args[4] = {3, skip, size, offset};
  uint32_t results[CPUCOMM_RESULT_WORDS] = {};
  Corv_Util_CPUComm_CallSlave("Corv_Demux_PVRDumpIntDispatch", args, results);
}

void StartDump(const uint32_t* args, uint32_t* results) {
  Firmware& f = Fw();
  const uint8_t* request = static_cast<const uint8_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(args[1], 268));
  if (!request) return Put(results, {0});
  // The answer is copied out under the lock and used after it, so the notices below are sent
  // without holding f.mutex.
  uint32_t answer;
  {
    std::lock_guard<std::mutex> lock(f.mutex);
    f.dump_requests.emplace_back(request, request + 268);
    answer = f.rate_answer;
  }
  // The rate check (192-byte packets of one PID, nothing else asked): two notices one second
  // apart, the second carrying a second's bytes.
  const bool rate_check = request[0] == 1 && request[1] == 0 && request[3] == 0 && request[16] == 1 && request[24] == 0;
  // With the default answer the library sees an empty notice, one second of stepped time, then
  // 400000 bytes: 400000 bytes a second. An answer of 0 sends neither notice.
  if (answer && g_clock && rate_check) {
    SendNotice(0, 0, 0);
    g_clock->AdvanceMs(1000);
    SendNotice(0, 0, answer);
  }
  Put(results, {1});
}

void StopDump(const uint32_t*, uint32_t* results) {
  std::lock_guard<std::mutex> lock(Fw().mutex);
  Fw().stop_dumps++;
  Put(results, {1});
}

void StartRead(const uint32_t* args, uint32_t* results) {
  Firmware& f = Fw();
  const uint8_t* record = static_cast<const uint8_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(args[1], 12));
  if (!record) return Put(results, {0});
  std::vector<uint32_t> words(3);
  std::memcpy(words.data(), record, 12);
  std::lock_guard<std::mutex> lock(f.mutex);
  f.read_starts.push_back(words);
  Put(results, {1});
}

void StopRead(const uint32_t*, uint32_t* results) {
  Firmware& f = Fw();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.stop_reads++;
  // The two words are sampled at the moment of the stop, before a restart can change them.
  f.pending_at_stop.emplace_back(__atomic_load_n(&g_PVRInfo[3], __ATOMIC_ACQUIRE),
                                 __atomic_load_n(&g_PVRInfo[4], __ATOMIC_ACQUIRE));
  Put(results, {1});
}

void SendCommand(const uint32_t* args, uint32_t* results) {
  std::lock_guard<std::mutex> lock(Fw().mutex);
  // A call without an argument is still logged, as 0xFFFFFFFF, so the number of commands stays
  // right.
  Fw().commands.push_back(args[0] >= 1 ? args[1] : 0xFFFFFFFFu);
  Put(results, {1});
}

void RemoveFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string path = folder + "/" + n;
    // What unlink refuses is tried as an empty directory; a subfolder with something in it stays,
    // and so does the folder itself.
    if (unlink(path.c_str()) != 0) rmdir(path.c_str());
  }
  closedir(dir);
}

}  // namespace

Firmware& Fw() {
  // Lives across tests, which is why Bring resets the logs and counters one by one.
  static Firmware f;
  return f;
}

// ------------------------------------------------------------------ the board

void PvrBoard::Bring(uint16_t chip_register) {
  // Read before the register is overwritten, since Down puts this value back.
  old_chip_ = sim::ReadChipIdRegister();
  if (chip_register) sim::SetChipIdRegister(chip_register);
  plat::SetClock(&clock_);
  g_clock = &clock_;
  {
    std::lock_guard<std::mutex> lock(g_event_mutex);
    g_events.clear();
  }
  ASSERT_EQ(Corv_Util_CPUComm_Init(1), 0);
  Firmware& f = Fw();
  f.dump_size = kDumpRingSize;
  f.dump = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(kDumpRingSize));
  f.play_size = kPlayRingSize;
  f.play = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(kPlayRingSize));
  f.play_control = static_cast<uint32_t*>(Corv_Util_CPUComm_Malloc(16));
  ASSERT_TRUE(f.dump && f.play && f.play_control);
  f.dump_start = Corv_Util_CPUComm_Convert2PhyAddr(f.dump);
  f.play_start = Corv_Util_CPUComm_Convert2PhyAddr(f.play);
  f.play_control[0] = f.play_start;
  f.play_control[1] = f.play_start + kPlayRingSize - 1;
  // Equal read and write addresses mean an empty ring.
  f.play_control[2] = f.play_control[3] = f.play_start;
  f.dump_offset = 0;
  f.rate_answer = 400000;
  f.dump_requests.clear();
  f.read_starts.clear();
  f.commands.clear();
  f.pending_at_stop.clear();
  f.stop_dumps = f.stop_reads = 0;
  const struct {
    const char* name;
    Corv_Util_CPUCommRoutine routine;
  } routines[] = {
      {"Demux_GetPVRAddr", GetPVRAddr},         {"Demux_GetPVRRingBufferInfo", GetRingBufferInfo},
      {"Demux_StartPVRDump", StartDump},        {"Demux_StopPVRDump", StopDump},
      {"Demux_StartPVRRead", StartRead},        {"Demux_StopPVRRead", StopRead},
      {"Demux_SendPVRCommand", SendCommand},
  };
  // Installed ahead of Corv_PVR_Init, so a call made during start-up already finds its routine.
  for (const auto& r : routines) ASSERT_EQ(Corv_Util_CPUComm_InstallRoutine(r.name, r.routine), 0);
  ASSERT_EQ(Corv_PVR_Init(), 0);
  up_ = true;
  fed_ = 0;
}

void PvrBoard::Down() {
  // The library goes first: the rings, the channel and clock_ must outlive its last use of them.
  if (up_) Corv_PVR_Exit();
  up_ = false;
  Corv_PVR_SetCommandRunner(nullptr);
  Firmware& f = Fw();
  // The blocks came from the channel's allocator, so they go back before the channel closes. The
  // null test covers a Bring that stopped early.
  for (void* p : {static_cast<void*>(f.dump), static_cast<void*>(f.play), static_cast<void*>(f.play_control)})
    if (p) Corv_Util_CPUComm_Free(p);
  f.dump = f.play = nullptr;
  f.play_control = nullptr;
  Corv_Util_CPUComm_Exit();
  g_clock = nullptr;
  plat::SetClock(nullptr);
  sim::SetChipIdRegister(old_chip_);
  RemoveFolder(Corv_PVR_RecordFolder());
  // These globals outlive the board; cleared, they don't carry one test's positions and
  // completions into the next.
  std::memset(g_PVRInfo, 0, sizeof g_PVRInfo);
  std::memset(g_PvrSavedFiles, 0, sizeof g_PvrSavedFiles);
  jump_compensate_time = 0;
}

std::vector<int> PvrBoard::Events() {
  std::lock_guard<std::mutex> lock(g_event_mutex);
  return g_events;
}

int PvrBoard::EventCount(int code) {
  int n = 0;
  for (int e : Events()) n += e == code;
  return n;
}

bool PvrBoard::WaitEvent(int code, int count) {
  std::unique_lock<std::mutex> lock(g_event_mutex);
  // The limit is 20 s of real time, whatever the stepped clock says. The whole list is counted, so
  // events that came before the call count too.
  return g_event_cv.wait_for(lock, std::chrono::seconds(20), [&] {
    int n = 0;
    for (int e : g_events) n += e == code;
    return n >= count;
  });
}

void PvrBoard::RecordCallback(int code, int) {
  {
    std::lock_guard<std::mutex> lock(g_event_mutex);
    g_events.push_back(code);
  }
  g_event_cv.notify_all();
}

Corv_PVR_RecordRequest PvrBoard::Request(const char* name, uint32_t max_size) {
  Corv_PVR_RecordRequest r{};
  r.pidCount = 1;
  r.pids[0] = 0x100;
  // The request starts zeroed and the last byte is never written, so a name that is too long is
  // cut but still terminated.
  std::strncpy(r.name, name, sizeof r.name - 1);
  r.maxSize = max_size;
  return r;
}

Corv_PVR_RecordOptions PvrBoard::Options() {
  Corv_PVR_RecordOptions o{};
  o.packet188 = 1;
  // Eight pieces of this size fill the dump ring exactly: 8 x 0xC000 = 0x60000.
  o.noticeSize = kPiece;
  o.callback = RecordCallback;
  return o;
}

Corv_PVR_PlayStart PvrBoard::PlayStart() {
  Corv_PVR_PlayStart s{};
  s.flags = 1;
  s.callback = RecordCallback;
  return s;
}

uint64_t PvrBoard::Recorded() {
  const uint32_t file_size = __atomic_load_n(&g_PVRInfo[9], __ATOMIC_ACQUIRE);
  // Also keeps the remainder below from dividing by zero.
  if (file_size == 0) return 0;
  uint64_t done = 0;
  for (const PvrSavedFile& f : g_PvrSavedFiles) done += __atomic_load_n(&f.completions, __ATOMIC_ACQUIRE);
  const uint32_t position = __atomic_load_n(&g_PVRInfo[12], __ATOMIC_ACQUIRE);
  // The remainder keeps a full file from counting twice: size 1000, one completion and position
  // 1000 give 1000, not 2000.
  return done * file_size + position % file_size;
}

void PvrBoard::Notice(uint32_t skip, uint32_t size, uint32_t offset) { SendNotice(skip, size, offset); }

void PvrBoard::Feed(const uint8_t* data, uint32_t size, bool wait) {
  Firmware& f = Fw();
  const uint32_t offset = f.dump_offset;
  // A piece that passes the ring's end is split: at offset 0x5A000, 0xC000 bytes go as 0x6000 at
  // the end and 0x6000 at the start, and the next offset is 0x6000. The size must not exceed the
  // ring.
  const uint32_t first = size < f.dump_size - offset ? size : f.dump_size - offset;
  std::memcpy(f.dump + offset, data, first);
  std::memcpy(f.dump, data + first, size - first);
  f.dump_offset = (offset + size) % f.dump_size;
  // The notice carries the offset where the piece began, and goes out only once the bytes are in
  // place.
  SendNotice(0, size, offset);
  fed_ += size;
  if (wait) {
    // fed_ is a running total, so a waiting call also waits for earlier pieces fed without
    // waiting.
    ASSERT_TRUE(tvtest::WaitFor([&] { return Recorded() >= fed_; }, 20000)) << "recorded " << Recorded();
  }
}

std::vector<uint8_t> PvrBoard::DrainPlayRing() {
  Firmware& f = Fw();
  const uint32_t start = f.play_control[0], end = f.play_control[1];
  const uint32_t write = __atomic_load_n(&f.play_control[2], __ATOMIC_ACQUIRE);
  uint32_t read = f.play_control[3];
  std::vector<uint8_t> out;
  while (read != write) {
    // When the data wraps, the first pass runs to the ring's end and the second from its start.
    // With the ring at 0x1000 to 0x1FFF, read 0x1F00 and write 0x1100, each pass takes 0x100
    // bytes.
    uint32_t stop = write > read ? write : end + 1;
    out.insert(out.end(), f.play + (read - start), f.play + (stop - start));
    read = stop > end ? start : stop;
  }
  // Published after the copy, so the space isn't given back while its bytes are still being read.
  __atomic_store_n(&f.play_control[3], read, __ATOMIC_RELEASE);
  return out;
}

std::string PvrBoard::FilePath(const char* name, int number) {
  char file[64];
  // The number is padded to four digits: name "a" and number 7 give a_0007.ts.
  std::snprintf(file, sizeof file, "%s_%04d.ts", name, number);
  return std::string(Corv_PVR_RecordFolder()) + "/" + file;
}

}  // namespace pvrtest
