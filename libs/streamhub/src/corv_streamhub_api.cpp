// The A/V core's decode control: start-up, the shared information area, the decoder wrappers,
// status from the shared entries, the routines the second CPU calls, information callbacks, the
// second CPU's restart and the orderly stop.
#include <sys/times.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <system_error>

#include "Demux.h"
#include "sim/regbus.h"
#include "loaderspawn/loaderspawn.h"
#include "streamhub_internal.h"
#include "tablefeed.h"

namespace streamhub {

namespace {

const char* kSrc = "corv_streamhub_api";
const char* kLoader = "slaveload2";
const char* kFirmwareImage = "./Misc/slavefw.bin";
const uint32_t kFirmwareAddress = 0x3800000;

// The shared information area and the entries found in it.
struct Area {
  std::mutex mutex;  // the area's place and every cached entry
  uint8_t* base = nullptr;
  uint32_t length = 0;
  uint8_t* audio_shared = nullptr;  // "AudioSharedInfo", found by Init
  // This pointer and the ones below stay null until a call first finds its entry by name. From
  // then on they are used without another search, until the area moves or Exit clears them.
  uint8_t* video_format = nullptr;
  uint8_t* audio_locked = nullptr;
  uint8_t* video_locked = nullptr;
  uint8_t* video_count = nullptr;
  uint8_t* audio_count = nullptr;
  uint8_t* task_state = nullptr;
  uint8_t* osd_run_time = nullptr;
  // Status kept between calls.
  uint32_t last_video = 0, last_audio = 0;
  // Seven tasks of four words each, as last copied by CheckSlaveTaskState: word 0 is compared to
  // detect movement and word 1 is tested for the waiting state.
  uint32_t tasks[7][4] = {};
};
Area g_area;
std::mutex g_settings;

// A slot is free while its type is 0. Both fields are atomic so that SlaveInfoUpdate can walk the
// table without a lock.
struct InfoEntry {
  std::atomic<int> type{0};
  std::atomic<Corv_Streamhub_InfoCallback> fn{nullptr};
};
InfoEntry g_info[STREAMHUB_INFO_CALLBACKS];
// Serialises installing and removing. The dispatcher does not take it, so a callback may install
// or remove entries itself without a deadlock.
std::mutex g_info_writers;

// Held for the whole of a start, stop or restart, so these never interleave. It is taken before
// the area's mutex, and none of its holders may call another, because the mutex is not recursive.
std::mutex g_start_mutex;  // Init, Init4Media, Exit, ResetSlaveCPU
bool g_transport = false;   // Init brought libtablefeed up
// Set once the tick is registered, so a repeated Init does not add it twice. Exit leaves it set: a
// tick after the stop finds no area and stores nothing.
bool g_timer_added = false;

// Needs the area's mutex. The pointers lead into the area, so they must go whenever its base
// changes. The kept counts and task words go too, since they describe the old entries.
void ForgetEntries() {
  g_area.audio_shared = g_area.video_format = g_area.audio_locked = g_area.video_locked = nullptr;
  g_area.video_count = g_area.audio_count = g_area.task_state = g_area.osd_run_time = nullptr;
  g_area.last_video = g_area.last_audio = 0;
  std::memset(g_area.tasks, 0, sizeof g_area.tasks);
}

// GetShareInfoItem with the area's mutex held.
uint8_t* FindItem(const char* name, uint32_t size, int create) {
  // An entry starts with two words, its id and its size. An area below 8 bytes cannot hold one,
  // and the test also keeps length - 8 further down from wrapping.
  if (!g_area.base || g_area.length < 8) return nullptr;
  // Entries are keyed by number, not by text. An id of 0 cannot be searched for, because a zero
  // word ends the chain.
  const uint32_t id = Corv_Util_Name2ID(name, size, create);
  if (id == 0 || id == CPUCOMM_NO_ID) return nullptr;
  const uint64_t length = g_area.length;
  // Kept in 64 bits: the sizes added to it come from the second CPU, and a huge one must not wrap
  // round to a small offset that passes the bounds test.
  uint64_t offset = 0;
  for (;;) {
    const uint32_t entry = LoadWord(g_area.base + offset);
    // The end of the chain; offset now marks the free place where a new entry can go.
    if (entry == 0) break;
    const uint32_t entry_size = LoadWord(g_area.base + offset + 4);
    if (entry == id) {
      // The size is the second CPU's: the entry must hold what its reader takes and lie inside.
      if (offset + 8 + entry_size > length || entry_size < size) {
        SH_TRACE(kSrc, -1, "ShareBuffer entry %s (%u bytes at %u) does not hold %u bytes\n", name, entry_size,
                 static_cast<unsigned>(offset), size);
        return nullptr;
      }
      return g_area.base + offset + 8;
    }
    // Steps over the header and the contents: an entry of 432 bytes at offset 0 puts the next
    // header at 440.
    const uint64_t next = offset + 8 + entry_size;
    offset = next;
    // Stops before a header could be read past the end: with a length of 1024, as soon as next
    // reaches 1016.
    if (next >= length - 8) break;
  }
  if (!create) return nullptr;
  // The last entry's size may have carried offset beyond the area. It is cut back before the
  // narrowing to 32 bits below, which could otherwise turn it into a place inside.
  if (offset >= length) offset = length;
  return static_cast<uint8_t*>(
      Corv_Util_CPUComm_CreatSingleInfo(id, size, g_area.base, static_cast<unsigned int>(offset)));
}

// The cached entry `slot`, looked up when still null.
uint8_t* Entry(uint8_t*& slot, const char* name, uint32_t size, bool create = false) {
  // A failed search leaves the slot null, so an entry that appears later is found by a later call.
  // The area's mutex must be held.
  if (!slot) slot = FindItem(name, size, create ? 1 : 0);
  return slot;
}

// Gets the area, records it under the lock, then tells the second CPU its physical address and
// length. That call is made after the lock is released, so status readers do not wait for the
// other CPU's answer.
void CreateShareInfo() {
  unsigned int length = 0;
  uint8_t* area = static_cast<uint8_t*>(Corv_Util_CPUComm_CreatShareInfo(&length));
  const uint32_t phys = area ? Corv_Util_CPUComm_Convert2PhyAddr(area) : 0;
  {
    std::lock_guard<std::mutex> lock(g_area.mutex);
    // The same address coming back, as on a repeated start, keeps the cached entries; a different
    // one or null drops them.
    if (area != g_area.base) ForgetEntries();
    g_area.base = area;
    g_area.length = area ? length : 0;
  }
  if (!area) {
    SH_TRACE(kSrc, -1, "Create Share Info failed! No shared memory!!??\n");
    return;
  }
  SH_TRACE(kSrc, 3, "Created Share Buffer from PhyMem:%#08x\n", phys);
  SH_TRACE(kSrc, 1, "ShareBufLen=%d, ShareBufStart = %#08x\n", static_cast<int>(length), phys);
  // A refusal is only traced: the area stays recorded on this side.
  if (Call("Streamhub_SetShareBuf", {phys, length}) != 0)
    SH_TRACE(kSrc, -1, "Create Share Info failed! Slave isn't ready!!??\n");
}

// 0, or 1 when the entry cannot be had (it is looked up again next time).
int CreateAudioSharedInfo() {
  std::lock_guard<std::mutex> lock(g_area.mutex);
  if (g_area.audio_shared) return 0;
  // Create is 0, so the entry must already be in the area, and it must hold at least 432 bytes.
  // CreateShareInfo has to run first, as the search needs the base it records.
  g_area.audio_shared = FindItem("AudioSharedInfo", 432, 0);
  if (!g_area.audio_shared) {
    SH_TRACE(kSrc, -1, "ERROR: can't create audio shared info\n");
    return 1;
  }
  return 0;
}

// --- the routines the second CPU calls ---

void SetSampleRate(const uint32_t* args, uint32_t* results) {
  // args[0] is the number of words that follow. A missing output becomes 0xFFFFFFFF, which fails
  // the range test below, so no register is written.
  const uint32_t output = args[0] >= 1 ? args[1] : 0xFFFFFFFFu;
  const uint32_t rate = args[0] >= 2 ? args[2] : 0;
  const uint32_t sample_rate = args[0] >= 3 ? args[3] : 0;
  MSG_TRACE_NAMED(STREAMHUB_TRACE_MODULE, 4, kSrc, "Corv_Streamhub_SetSampleRate", "type=%x,value=%x,samplerate=%x\n",
                  output, rate, sample_rate);
  // Indexed by output: 0 selects offset 156, 1 selects 152 and 2 selects 160.
  static const uint32_t kOffset[3] = {156, 152, 160};
  if (output < 3 && REG1b00BASE) {
    auto* reg = reinterpret_cast<volatile uint8_t*>(REG1b00BASE + kOffset[output]);
    // The 32-bit value goes out as two 16-bit writes, low half first: 0x00012345 puts 0x2345 at
    // the offset and 0x0001 two bytes further on.
    sim::Write16(reg, static_cast<uint16_t>(rate));
    sim::Write16(reg + 2, static_cast<uint16_t>(rate >> 16));
  }
  results[0] = 1;
  results[1] = 0;
}

// Hands the two values to the first callback installed for the type and stops there. A missing
// type becomes 0, which matches nothing because 0 marks a free slot.
void SlaveInfoUpdate(const uint32_t* args, uint32_t*) {
  const uint32_t values[2] = {args[0] >= 2 ? args[2] : 0, args[0] >= 3 ? args[3] : 0};
  const int type = args[0] >= 1 ? static_cast<int>(args[1]) : 0;
  for (InfoEntry& e : g_info) {
    // Kept in a local, so a removal running at the same time cannot turn it null between the test
    // and the call.
    Corv_Streamhub_InfoCallback fn = e.fn.load();
    if (e.type.load() == type && type != 0 && fn) {
      fn(type, values, values[1]);
      return;
    }
  }
}

// Both start routines run this after the channel is up and before the second CPU is told of the
// shared area, so a call it makes from then on finds its handler.
void InstallRoutines() {
  Corv_Util_CPUComm_InstallRoutine("Corv_Streamhub_SetSampleRate", SetSampleRate);
  Corv_Util_CPUComm_InstallRoutine("SlaveInfoUpdate", SlaveInfoUpdate);
}

void OsdRunTimeTick(uintptr_t) { Corv_Streamhub_SaveOsdRunTime(); }

// --- the print ring ---

const uint32_t kPrintRingSize = 16404;
// The ring is a header of 20 bytes and 64 lines of 256 bytes: 20 + 16384 = 16404, the size above.
const uint32_t kPrintLines = 64;
const uint32_t kPrintLine = 256;

// Header words of the ring by byte offset: 0 enabled flag, 4 trace level, 8 number of lines, 12
// read count, 16 write count; the lines start at 20. StartSlavePrint and ExitPrint manage the ring
// and the thread, while PrintThread only consumes lines.
struct PrintRing {
  std::mutex mutex;  // the enabling and disabling calls
  uint8_t* ring = nullptr;
  std::thread thread;
  std::atomic<bool> stop{false};
  plat::WaitPoint wake;
};
PrintRing g_print;

// Empties the ring about every 200 ms until told to stop. It uses the ring without the mutex,
// which holds because ExitPrint joins the thread before giving the memory back.
void PrintThread() {
  MSG_TRACE_NAMED(STREAMHUB_TRACE_MODULE, 2, kSrc, "SlavePrintThread", "\nSlave Print thread pid = %d\n\n",
                  static_cast<int>(gettid()));
  uint8_t* ring = g_print.ring;
  if (!ring) return;
  plat::NameThread("SlavePrintThread");
  plat::Clock& clock = plat::GetClock();
  for (;;) {
    // Taken before stop is tested and handed to Wait below, so a Signal that falls between the
    // test and the wait is not missed.
    const uint64_t seen = g_print.wake.Sequence();
    if (g_print.stop) break;
    uint32_t read = LoadWord(ring + 12);
    // With write at 100 and read at 10, 90 lines are outstanding but only 64 fit, so printing
    // resumes at 100 - 64 = 36.
    const uint32_t write = LoadWord(ring + 16);
    // Lines the second CPU wrote over before they were printed are lost.
    if (write - read > kPrintLines && static_cast<int32_t>(write - read) > 0) read = write - kPrintLines;
    // Both counts run on and wrap at 32 bits, hence the signed difference: write 2 and read
    // 0xFFFFFFFF leave 3 lines to print.
    while (static_cast<int32_t>(write - read) > 0) {
      const char* line = reinterpret_cast<const char*>(ring + 20 + (read % kPrintLines) * kPrintLine);
      // A line that fills its slot has no terminating zero, so the length is limited to the slot.
      std::printf("%.*s", static_cast<int>(strnlen(line, kPrintLine)), line);
      read++;
      // Stored after each printed line; a thread started later on the same ring continues from
      // here.
      StoreWord(ring + 12, read);
    }
    std::fflush(stdout);
    clock.Wait(g_print.wake, seen, clock.DeadlineAfterMs(200));
  }
  MSG_TRACE_NAMED(STREAMHUB_TRACE_MODULE, 2, kSrc, "SlavePrintThread", "\nExit %s()\n\n", "SlavePrintThread");
}

}  // namespace

// --- shared helpers ---

uint8_t* GetShareInfoItem(const char* name, uint32_t size, int create) {
  std::lock_guard<std::mutex> lock(g_area.mutex);
  return FindItem(name, size, create);
}

// Returns the cached pointer without searching: null before a start, after Exit, or when the start
// did not find the entry. The lock covers the fetch of the pointer, not the caller's later access
// through it.
uint8_t* AudioSharedInfo() {
  std::lock_guard<std::mutex> lock(g_area.mutex);
  return g_area.audio_shared;
}

// Guards the audio settings blocks. Its holders take the area's mutex through AudioSharedInfo, so
// it must not be requested while that mutex is held.
std::mutex& SettingsLock() { return g_settings; }

void SleepMs(unsigned ms) { plat::GetClock().SleepMs(ms); }

// The ring is the channel's memory: it is given back with the library's stop, and the next enabling
// call after a start makes a new one and tells the second CPU where it is (the channel may be
// closed and its blocks handed out again in between).
void ExitPrint() {
  std::lock_guard<std::mutex> lock(g_print.mutex);
  if (g_print.thread.joinable()) {
    // Stop is set before the signal so that the woken thread sees it, and the join comes before
    // the free because the thread still reads the ring.
    g_print.stop = true;
    g_print.wake.Signal();
    g_print.thread.join();
  }
  if (!g_print.ring) return;
  StoreWord(g_print.ring, 0);
  Corv_Util_CPUComm_Free(g_print.ring);
  g_print.ring = nullptr;
}

}  // namespace streamhub

using namespace streamhub;

extern "C" {

// ------------------------------------------------------------------ start-up

int Corv_Streamhub_Init(int tsInput, int tsFormat) {
  std::lock_guard<std::mutex> start(g_start_mutex);
  // The channel comes up first: installing routines, creating the area and every Call below go
  // through it.
  Corv_Util_CPUComm_Init(1);
  InstallRoutines();
  if (!REG1b00BASE) CorVeltraRegMap();
  Corv_Demux_Init(0);
  Corv_Demux_MainInputEnable(0, tsInput, tsFormat);
  Corv_Tablefeed_StartTS(0, 0);
  // The call stands on the left so that it runs each time. An earlier success is kept even if this
  // one does not return OK, because Exit decides by this flag whether to stop the library.
  g_transport = Corv_Tablefeed_Init(0) == TABLEFEED_OK || g_transport;
  CreateShareInfo();
  // What has been started so far stays up when this fails, until Exit.
  if (CreateAudioSharedInfo() != 0) return 1;
  Corv_Streamhub_SlaveTraceLevelInit();
  // The flag is set only when the registration succeeds, so a later Init tries again.
  if (!g_timer_added) g_timer_added = Corv_Util_EventTimer_AddCallback(OsdRunTimeTick, 0, 100, 1) == 0;
  return 0;
}

// A start without demux input, transport feed or run-time tick: just the channel, the routines and
// the shared area.
int Corv_Streamhub_Init4Media(int flag) {
  std::lock_guard<std::mutex> start(g_start_mutex);
  Corv_Util_CPUComm_Init(flag);
  InstallRoutines();
  CreateShareInfo();
  if (CreateAudioSharedInfo() != 0) {
    SH_TRACE(kSrc, -1, "Create audio share info failed!\n");
    return 1;
  }
  return 0;
}

// Stops the threads and the users of the area first and clears the area's pointers last. The
// channel itself is not closed here.
int Corv_Streamhub_Exit(void) {
  std::lock_guard<std::mutex> start(g_start_mutex);
  ExitClips();
  ExitExtAudio();
  StopBufferedInput();
  ExitLipSync();
  ExitPicture();
  ExitPrint();
  if (g_transport) Corv_Tablefeed_Exit(0);
  g_transport = false;
  Corv_Demux_Exit(0);  // the PES data thread the start began
  // Taken only now: joining a thread with this mutex held could deadlock with one that is looking
  // up an entry.
  std::lock_guard<std::mutex> lock(g_area.mutex);
  g_area.base = nullptr;
  g_area.length = 0;
  ForgetEntries();
  return 0;
}

int Corv_Streamhub_StartTS(void) { return 0; }

// Takes the input and its format as two consecutive ints, the same pair that Init gets as
// arguments.
int Corv_Streamhub_SetTSInput(const int* input) {
  if (!input) return 1;
  return Corv_Demux_MainInputEnable(0, input[0], input[1]);
}

// Passes the level configured on this side to the second CPU. It is sent again after a restart,
// since new firmware does not know it.
int Corv_Streamhub_SlaveTraceLevelInit(void) {
  const uint32_t level = static_cast<uint32_t>(Corv_Util_Dbg_GetSlaveLevel(1));
  if (Call("Streamhub_SetSlaveTraceLevel", {level}) != 0) {
    SH_TRACE(kSrc, -1, "Set Slave trace level failed! Slave isn't ready!!??\n");
    return 1;
  }
  return 0;
}

int Corv_Streamhub_SaveOsdRunTime(void) {
  // The unit is the clock tick of times(), not milliseconds. That count starts at an arbitrary
  // point, so only the difference from the recorded start has a meaning.
  const uint32_t ticks = static_cast<uint32_t>(times(nullptr) - static_cast<clock_t>(Corv_Util_Dbg_GetStartTime()));
  std::lock_guard<std::mutex> lock(g_area.mutex);
  // This side writes the entry, so it asks for it to be created when missing; the status calls
  // only look theirs up.
  uint8_t* entry = Entry(g_area.osd_run_time, "OsdRunTime", 4, true);
  if (!entry) {
    SH_TRACE(kSrc, 3, "ShareBuffer for OSD start time is not ready.\n");
    return 1;
  }
  StoreWord(entry, ticks);
  return 1;
}

// ------------------------------------------------------------------ decoder control

int Corv_Streamhub_StartVideo(int, int streamType, int pid) {
  if (!CallDone("Streamhub_StartVideo", {uint32_t(streamType), uint32_t(pid)})) return 1;
  // Reached only when the second CPU has reported the start as done.
  streamhub::OpenFormatWindow();
  return 0;
}

int Corv_Streamhub_StopVideo(int) { return DoneOrOne("Streamhub_StopVideo", {}); }
int Corv_Streamhub_PauseVideo(void) { return DoneOrOne("Streamhub_PauseVideo", {}); }
int Corv_Streamhub_ResumeVideo(void) { return DoneOrOne("Streamhub_ResumeVideo", {}); }
int Corv_Streamhub_FlushVideo(void) { return DoneOrOne("Streamhub_FlushVideo", {}); }

// The handle itself is not sent. The last word only says whether it is 0: handle 0 sends 1, any
// other sends 0.
int Corv_Streamhub_StartAudio(int handle, int streamType, int pid, int path) {
  return DoneOrOne("Streamhub_StartAudio", {uint32_t(streamType), uint32_t(pid), uint32_t(path), handle == 0 ? 1u : 0u});
}

int Corv_Streamhub_StopAudio(int handle, int path) {
  return DoneOrOne("Streamhub_StopAudio", {uint32_t(path), handle == 0 ? 1u : 0u});
}

int Corv_Streamhub_PauseAudio(int, int path) { return DoneOrOne("Streamhub_PauseAudio", {uint32_t(path)}); }
int Corv_Streamhub_ResumeAudio(int, int path) { return DoneOrOne("Streamhub_ResumeAudio", {uint32_t(path)}); }
int Corv_Streamhub_FlushAudio(int, int path) { return DoneOrOne("Streamhub_FlushAudio", {uint32_t(path)}); }
int Corv_Streamhub_StartPCR(int, int pid) { return DoneOrOne("Streamhub_StartPCR", {uint32_t(pid)}); }
int Corv_Streamhub_StopPCR(void) { return DoneOrOne("Streamhub_StopPCR", {}); }

// Only the low byte of on counts, so 0x100 means off. The outcome of the call is not reported.
int Corv_Streamhub_SetFastPlay(int on) {
  Call("Streamhub_SetFastPlay", {(on & 0xFF) ? 1u : 0u});
  return 0;
}

int Corv_Streamhub_SetMPEGDisplay(void) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  Call("Streamhub_SetMPEGDisplay", {}, r);
  // Any nonzero word becomes 1, whereas CallDone takes a 1 in the same place as done. Call clears
  // r beforehand, so no stale stack contents are read here.
  return r[1] != 0 ? 1 : 0;
}

int Corv_Streamhub_EnableMPEGDisplay(int enable) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  Call("Streamhub_EnableMPEGDisplay", {uint32_t(enable)}, r);
  return r[1] != 0 ? 1 : 0;
}

int Corv_Streamhub_SetDisplayMode(int, const MpegFormat* f, int check) {
  if (!f) return 1;
  // Only the low byte of check asks for this test; with 0 there a zero scale is passed on.
  if ((check & 0xFF) && f->wFrameRateScale == 0) {
    SH_TRACE(kSrc, -1, "pVideoFormat->wFrameRateScale should not be 0\n");
    return 1;
  }
  // Nine words in the order the routine takes them. Call drops whatever exceeds CPUCOMM_MAX_ARGS,
  // so a longer list has to fit that limit.
  return DoneOrOne("Streamhub_SetVideoMode", {f->wWidth, f->wHeight, f->wAspectRatio, f->wFrameRate, f->wFrameRateScale,
                                              f->wProgressive, f->wMode[0], f->wMode[1], uint32_t(check & 0xFF)});
}

// ------------------------------------------------------------------ status

int Corv_Streamhub_GetDisplayMode(int, MpegFormat* out) {
  if (!out) {
    SH_TRACE(kSrc, -1, "pMpegFormat is NULL\n");
    return 1;
  }
  std::lock_guard<std::mutex> lock(g_area.mutex);
  // The search refuses an entry smaller than MpegFormat, so the copy below stays inside the area.
  const uint8_t* entry = Entry(g_area.video_format, "VideoFormat", sizeof(MpegFormat));
  if (!entry) return 1;
  std::memcpy(out, entry, sizeof(MpegFormat));
  return 0;
}

int Corv_Streamhub_CheckData(int, int* videoMoved, int* audioMoved) {
  int video = 0, audio = 0;
  {
    std::lock_guard<std::mutex> lock(g_area.mutex);
    // Both counters must be found before either is compared, so the call that finds them reports
    // no movement.
    if (!g_area.video_count || !g_area.audio_count) {
      Entry(g_area.video_count, "VideoCount", 4);
      Entry(g_area.audio_count, "Audio0Count", 4);
      const bool ready = g_area.video_count && g_area.audio_count;
      SH_TRACE(kSrc, 3, "ShareBuffer for video/audio count is %s\n", ready ? "Ready" : "Not Ready");
      // The counters as found: the next call reports whether they moved since this one.
      if (ready) {
        g_area.last_video = LoadWord(g_area.video_count);
        g_area.last_audio = LoadWord(g_area.audio_count);
      }
    } else {
      const uint32_t v = LoadWord(g_area.video_count), a = LoadWord(g_area.audio_count);
      // A count that was 50 and is now 53 reports 1 and keeps 53; if it still reads 53 at the next
      // call, that call reports 0.
      video = v != g_area.last_video;
      audio = a != g_area.last_audio;
      g_area.last_video = v;
      g_area.last_audio = a;
    }
  }
  if (videoMoved) *videoMoved = video;
  if (audioMoved) *audioMoved = audio;
  return 0;
}

int Corv_Streamhub_CheckAudioLocked(int, uint32_t* locked) {
  uint32_t value = 0;
  {
    std::lock_guard<std::mutex> lock(g_area.mutex);
    // The call that finds the entry still reports 0 and the value follows from the next call on;
    // CheckVideoLocked reads it in the same call.
    if (!g_area.audio_locked) {
      Entry(g_area.audio_locked, "AudioLocked", 4);
    } else {
      value = LoadWord(g_area.audio_locked);
    }
  }
  if (locked) *locked = value;
  return 0;
}

int Corv_Streamhub_CheckVideoLocked(int, uint32_t* locked) {
  uint32_t value = 0;
  {
    std::lock_guard<std::mutex> lock(g_area.mutex);
    if (Entry(g_area.video_locked, "VideoLocked", 4)) value = LoadWord(g_area.video_locked);
  }
  if (locked) *locked = value;
  return 0;
}

int Corv_Streamhub_CheckSlaveTaskState(uint32_t* bits) {
  std::lock_guard<std::mutex> lock(g_area.mutex);
  // While the entry is not cached this call only looks it up, and *bits keeps what the caller had
  // there.
  if (!g_area.task_state) {
    Entry(g_area.task_state, "SlaveTaskState", 112);
    SH_TRACE(kSrc, -1, "ShareBuffer for Slave Tasks State is %s\n", g_area.task_state ? "Ready" : "Not Ready");
    return 0;
  }
  bool moved[7] = {};
  bool any = false;
  for (int i = 0; i < 7; i++) {
    // Each task has 16 bytes, so seven take the 112 bytes asked for above.
    const uint8_t* task = g_area.task_state + 16 * i;
    // Word 0 alone decides: while it is unchanged, the other three words are not copied again.
    if (LoadWord(task) != g_area.tasks[i][0]) {
      moved[i] = any = true;
      for (int w = 0; w < 4; w++) g_area.tasks[i][w] = LoadWord(task + 4 * w);
    }
  }
  uint32_t result = any ? 1 : 0;
  for (int i = 0; i < 7; i++) {
    const bool waiting = g_area.tasks[i][1] == 2;
    // Bit 0 means that some task moved and bit i + 1 stands for task i. A waiting task (word 1 is
    // 2) cannot show progress itself, so it counts as soon as any task moves. If only task 0 moved
    // and only task 3 waits, the result is 1 + 2 + 16 = 19.
    if ((waiting && any) || (!waiting && moved[i])) result |= 1u << (i + 1);
  }
  if (bits) *bits = result;
  return 0;
}

// The outcome goes to the trace only; the return value is 0 in both cases.
int Corv_Streamhub_CheckSlaveAlive(int verbose) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  const bool delivered = Call("Streamhub_SlaveAlive", {}, r) == 0;
  if (!delivered || r[1] != 1) {
    SH_TRACE(kSrc, -1, "Slave is dead,555...\n");
  } else if ((verbose & 0xFF) && trace_levels[STREAMHUB_TRACE_MODULE] > 2) {
    SH_TRACE(kSrc, 3, "^_^ Slave is still alive...\n");
  }
  return 0;
}

int Corv_Streamhub_GetAudioInfo(int decoder, Corv_Streamhub_AudioInfo* out) {
  if (decoder < 0 || decoder > 2 || !out) return 1;
  uint8_t* info = AudioSharedInfo();
  if (!info) return 1;
  // The decoders' records lie 48 bytes apart: decoder 2 starts at 248 + 96 = 344 and its seven
  // words end at 372, inside the 432 bytes the start checked.
  for (int w = 0; w < 7; w++) out->words[w] = LoadWord(info + 248 + 48 * decoder + 4 * w);
  return 0;
}

static int TwoWords(uint32_t offset, uint32_t* out) {
  uint8_t* info = AudioSharedInfo();
  if (!info || !out) return 1;
  out[0] = LoadWord(info + offset);
  out[1] = LoadWord(info + offset + 4);
  return 0;
}

// The audio words lie 48 bytes after the video ones: 232 and 280 here, 240 and 288 for the
// free-run words.
int Corv_Streamhub_GetVideoPTS(uint32_t* out) { return TwoWords(232, out); }
int Corv_Streamhub_GetAudioPTS(uint32_t* out) { return TwoWords(280, out); }

// Leaves *word alone when there is no shared entry, so callers set it to 0 first.
static int FreeRunWord(uint32_t offset, uint32_t* word) {
  uint8_t* info = AudioSharedInfo();
  if (!info) return 1;
  *word = LoadWord(info + offset);
  return 0;
}

int Corv_Streamhub_VideoGetFreeRunStatus(int* out) {
  uint32_t w = 0;
  if (!out || FreeRunWord(240, &w)) return 1;
  *out = w != 0;
  return 0;
}

int Corv_Streamhub_AudioGetFreeRunStatus(int* out) {
  uint32_t w = 0;
  if (!out || FreeRunWord(288, &w)) return 1;
  *out = w != 0;
  return 0;
}

int Corv_Streamhub_VideoSetFreeRunStatus(int on) {
  uint32_t w = 0;
  FreeRunWord(240, &w);
  return (on != 0) != (w != 0) ? 1 : 0;
}

int Corv_Streamhub_AudioSetFreeRunStatus(int on) {
  uint32_t w = 0;
  FreeRunWord(288, &w);
  return (on != 0) != (w != 0) ? 1 : 0;
}

// *count is the capacity on entry and the number copied on return. A list of 2 with room for 1
// gives 3, a count of 0 and no copy. A null pointer means the list is not wanted and counts as
// success.
static int CopyList(const int* list, int n, int* out, int* count) {
  if (!out || !count) return 0;
  if (*count < n) {
    *count = 0;
    return 3;
  }
  std::memcpy(out, list, sizeof(int) * static_cast<size_t>(n));
  *count = n;
  return 0;
}

int Corv_Streamhub_GetCaps(int* videoList, int* videoCount, int* audioList, int* audioCount) {
  // Sized for the fullest case: 5 + 1 + 1 video codes and 11 audio codes.
  int video[7] = {}, audio[11] = {};
  int nv = 0, na = 0;
  if (Corv_Util_ChipCap_Check(301)) {
    for (int c : {0, 1, 2, 3, 4}) video[nv++] = c;
    for (int c : {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13}) audio[na++] = c;
  } else {
    audio[na++] = 1;
    audio[na++] = 3;
  }
  // Checked apart from 301: with 400 alone the video list is just 5.
  if (Corv_Util_ChipCap_Check(400)) video[nv++] = 5;
  if (Corv_Util_ChipCap_Check(401)) video[nv++] = 6;
  const int video_result = CopyList(video, nv, videoList, videoCount);
  const int audio_result = CopyList(audio, na, audioList, audioCount);
  // The audio result wins when both lists fail. One list may have been filled although the other
  // was too short.
  return audio_result ? audio_result : video_result;
}

int Corv_PCR_GetSWPCR(uint64_t* out) { return Corv_Demux_GetHWPCR(out); }
int Corv_PCR_GetSWSTC(uint64_t* out) { return Corv_Demux_GetHWSTC(out); }

int Corv_PCR_Delay(unsigned int a, unsigned int, unsigned int, unsigned int) {
  Corv_Util_Delay(a);
  return 0;
}

// ------------------------------------------------------------------ information callbacks

int Corv_Streamhub_InstallInfoCallback(int type, Corv_Streamhub_InfoCallback fn) {
  std::lock_guard<std::mutex> lock(g_info_writers);
  // Duplicates are not looked for: a second entry of the same type takes another slot, and the
  // dispatcher serves whichever comes first in the table.
  for (InfoEntry& e : g_info) {
    if (e.type.load() != 0) continue;
    e.fn.store(fn);  // the function before the type: the dispatcher never sees half an entry
    e.type.store(type);
    return 0;
  }
  return 0;
}

int Corv_Streamhub_UnInstallInfoCallback(int type) {
  std::lock_guard<std::mutex> lock(g_info_writers);
  for (InfoEntry& e : g_info) {
    if (e.type.load() != type) continue;
    // The function is cleared before the type, so the slot is not offered as free while it still
    // holds the old function. Only the first match is removed.
    e.fn.store(nullptr);
    e.type.store(0);
    break;
  }
  return 0;
}

// ------------------------------------------------------------------ the second CPU

int Corv_Streamhub_ResetSlaveCPU(void) {
  std::lock_guard<std::mutex> start(g_start_mutex);
  SH_TRACE(kSrc, -1, "Reset slave!\n");
  // A failure here is remembered, but loading and release still go ahead; it is reported after
  // them.
  int failed = Corv_Util_CPUComm_Reset(1) != 0;
  SH_TRACE(kSrc, -1, "load slavefw.bin image to slave cpu!\n");
  // The loader runs as a program of its own, without a shell, and the channel waits for it.
  const int status = RunSlaveLoad2(kLoader, kFirmwareImage, kFirmwareAddress);
  if (status != 0) {
    // No firmware was started: releasing the channel would wait for one for ever. It stays held
    // (calls report "not ready") until a reload succeeds.
    SH_TRACE(kSrc, -1, "%s %s failed (%d)\n", kLoader, kFirmwareImage, status);
    return 1;
  }
  SH_TRACE(kSrc, -1, "Start slave cpu!\n");
  if (Corv_Util_CPUComm_Reset(0) != 0) failed = 1;
  if (failed) return 1;
  // The restarted firmware knows nothing of the shared area yet.
  CreateShareInfo();
  Corv_Streamhub_SlaveTraceLevelInit();
  return 0;
}

int Corv_Streamhub_StartSlavePrint(int traceLevel, int enable) {
  SH_TRACE(kSrc, 2, "trace_level=%d, bIsEnable=%d\n", traceLevel, enable);
  std::lock_guard<std::mutex> lock(g_print.mutex);
  if (!g_print.ring) {
    // Without a ring nothing is enabled, so there is nothing to switch off and no memory is taken.
    if (!enable) return 0;
    auto* ring = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(kPrintRingSize));
    if (!ring) {
      SH_TRACE(kSrc, 2, "Can't allocate memory from CPUComm\n");
      return 4;
    }
    std::memset(ring, 0, kPrintRingSize);
    // The header is complete before the second CPU is told of the ring.
    StoreWord(ring + 8, kPrintLines);
    g_print.ring = ring;
    // Done once for each new ring, not at every enabling. The second CPU needs the physical
    // address, as this process's pointer means nothing to it.
    Call("Streamhub_StartSlavePrint", {Corv_Util_CPUComm_Convert2PhyAddr(ring), kPrintRingSize});
  }
  const uint32_t want = enable ? 1 : 0;
  // The flag in the ring is the current state: a repeated enable ends here and leaves the trace
  // level as it was.
  if (want == LoadWord(g_print.ring)) return 0;
  if (enable) {
    // Cleared before the thread exists, which would otherwise leave at its first test after an
    // earlier stop.
    g_print.stop = false;
    SH_TRACE(kSrc, 2, "Enter Slave print thread\n\n");
    try {
      g_print.thread = std::thread(PrintThread);
    } catch (const std::system_error&) {
      SH_TRACE(kSrc, 2, "Can't create slave print thread\n");
      return 1;
    }
    // The level is stored before the flag that makes it count. Both follow the creation of the
    // thread, so a failed creation leaves the ring disabled and a later call can try again.
    StoreWord(g_print.ring + 4, static_cast<uint32_t>(traceLevel));
    StoreWord(g_print.ring, 1);
  } else {
    g_print.stop = true;
    g_print.wake.Signal();
    // Joining with the mutex held cannot deadlock, since PrintThread never takes it. The ring is
    // kept for the next enabling.
    if (g_print.thread.joinable()) g_print.thread.join();
    SH_TRACE(kSrc, 2, "Exit Slave print thread\n\n");
    StoreWord(g_print.ring, 0);
  }
  return 0;
}

}  // extern "C"
