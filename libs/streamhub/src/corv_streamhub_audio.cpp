// Audio output settings and effects: the settings blocks of "AudioSharedInfo", the routines that
// hand them to the second CPU, output mode, attributes, and the external-audio output thread.
#include <cstdio>
#include <system_error>

#include "streamhub_internal.h"

using namespace streamhub;

namespace {

const char* kSrc = "corv_streamhub_audio";

// A settings block's place in "AudioSharedInfo": offset in bytes, length in 32-bit words.
struct Block {
  uint32_t offset;
  uint32_t words;
};
// Word i of a block lies at offset + 4 * i, so word 6 here is at byte 24 and word 1 of kEQ at byte
// 132. The second CPU reads the same places, so these must not move on one side alone.
const Block kBBE = {0, STREAMHUB_BBE_WORDS};
const Block kSRS = {28, STREAMHUB_SRS_WORDS};
const Block kEQ = {128, STREAMHUB_EQ_WORDS};
const Block kTruVol = {188, STREAMHUB_TRUVOL_WORDS};

// Defaults for the block from word 1 on; entry i goes to word i + 1, because word 0 is the on
// switch.
const uint32_t kDefaultEQ[STREAMHUB_EQ_WORDS - 1] = {100, 100, 350, 100, 10, 1000, 100, 10, 3000, 100, 10, 8000, 100, 4};

// Writes a block and has the second CPU take it over, under the settings lock. 0 when done.
int SetBlock(const Block& b, const uint32_t* settings, const char* routine, uint32_t argument) {
  if (!settings) return 1;
  // Held across the writes and the call, so another caller cannot replace the block before the
  // second CPU has been told of it.
  std::lock_guard<std::mutex> lock(SettingsLock());
  uint8_t* info = AudioSharedInfo();
  if (!info) return 1;
  for (uint32_t i = 0; i < b.words; i++) StoreWord(info + b.offset + 4 * i, settings[i]);
  return DoneOrOne(routine, {argument});
}

// Takes the same lock as SetBlock, so it does not see a block half written by this side. On
// failure out is untouched, which is why the effect setters start from zeroed blocks.
int GetBlock(const Block& b, uint32_t* out) {
  if (!out) return 1;
  std::lock_guard<std::mutex> lock(SettingsLock());
  uint8_t* info = AudioSharedInfo();
  if (!info) return 1;
  for (uint32_t i = 0; i < b.words; i++) out[i] = LoadWord(info + b.offset + 4 * i);
  return 0;
}

// Turns any nonzero status word into 1. CallDone reads the same word the other way round, with 1
// as done, so the two are not interchangeable.
int StatusNonZero(const char* routine, std::initializer_list<uint32_t> args) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  Call(routine, args, r);
  return r[1] != 0 ? 1 : 0;
}

// --- external audio ---

const uint32_t kTransfer = 6144;

// The thread makes its stream and publishes it here; StopExtAudioLocked frees it after the join. A
// thread that ended on its own is still joinable with running false, which is how EnableExtAudio
// recognises it.
struct ExtAudio {
  std::mutex mutex;  // the enabling and disabling calls
  std::thread thread;
  std::atomic<bool> stop{true};
  std::atomic<bool> running{false};
  std::atomic<Corv_Streamhub_Stream*> stream{nullptr};
  plat::WaitPoint wake;
  uint8_t buffer[kTransfer];
};
ExtAudio g_ext;

// Moves data from the output stream to the callback in blocks of at most 6144 bytes. The stream is
// not freed here, because a stopping caller may be using the pointer to cancel a wait.
void AudioHDMIThread(Corv_Streamhub_ExtAudioOutput output) {
  plat::NameThread("AudioHDMIThread");
  Corv_Streamhub_Stream* stream = Corv_Streamhub_Stream_AudioOutputNew(4);
  if (!stream) {
    MSG_TRACE_NAMED(STREAMHUB_TRACE_MODULE, -1, kSrc, "AudioHDMIThread", "fail to create audio output stream\n");
    // With running false, the next enabling call joins this ended thread and starts a new one.
    g_ext.stop = true;
    g_ext.running = false;
    return;
  }
  g_ext.stream = stream;
  // MonotonicNs counts nanoseconds, so the wait after a block below is 10000 ns, or 10
  // microseconds.
  plat::Clock& clock = plat::GetClock();
  while (!g_ext.stop) {
    // Taken before the stream is looked at, so that a Signal during the read or the output call
    // still ends the wait below.
    const uint64_t seen = g_ext.wake.Sequence();
    const int waiting = Corv_Streamhub_Stream_Remained(stream);
    // Asks for no more than is reported as waiting: 10000 bytes give a read of 6144 and then one
    // of 3856. Zero or a negative count gives no read.
    const uint32_t n = waiting > 0 ? std::min<uint32_t>(static_cast<uint32_t>(waiting), kTransfer) : 0;
    int got = 0;
    if (n) got = Corv_Streamhub_Stream_Read(stream, g_ext.buffer, n);
    if (got > 0 && output) output(g_ext.buffer, got);
    // The output call may have taken a while, so a stop is noticed here without another wait.
    if (g_ext.stop) break;
    // Right after a block the next may already wait; an empty ring is looked at again in 10 ms.
    clock.Wait(g_ext.wake, seen, got > 0 ? clock.MonotonicNs() + 10000 : clock.DeadlineAfterMs(10));
  }
  g_ext.stop = true;
  g_ext.running = false;
  MSG_TRACE_NAMED(STREAMHUB_TRACE_MODULE, 1, kSrc, "AudioHDMIThread", "AudioHDMIThread End Exit\n");
}

// Stops and joins the thread, then frees its stream (with the mutex held).
void StopExtAudioLocked() {
  // The stream is made by the thread, so without a joinable thread there is none to free.
  if (!g_ext.thread.joinable()) return;
  g_ext.stop = true;
  // The pointer is null when the thread has not made its stream yet or could not; the stop flag
  // and the signal then have to do.
  if (Corv_Streamhub_Stream* s = g_ext.stream.load()) Corv_Streamhub_Stream_CancelWaitStatus(s, 1);
  g_ext.wake.Signal();
  g_ext.thread.join();
  // Freed only after the join, as the thread uses it to its end. The exchange leaves null, so the
  // next stop cannot free it again.
  Corv_Streamhub_Stream_Free(g_ext.stream.exchange(nullptr));
}

}  // namespace

namespace streamhub {

void ExitExtAudio() {
  std::lock_guard<std::mutex> lock(g_ext.mutex);
  StopExtAudioLocked();
}

}  // namespace streamhub

extern "C" {

int Corv_Streamhub_SetAudioEQArgs(int decoder, const uint32_t* settings) {
  return SetBlock(kEQ, settings, "Streamhub_SetAudioEQArgs", static_cast<uint32_t>(decoder));
}
int Corv_Streamhub_GetAudioEQArgs(int, uint32_t* out) { return GetBlock(kEQ, out); }

// The first parameter is not used; value is what the routine gets. The TruVol and BBE setters work
// the same way.
int Corv_Streamhub_SetAudioSRSArgs(int, int value, const uint32_t* settings) {
  return SetBlock(kSRS, settings, "Streamhub_SetAudioSRSArgs", static_cast<uint32_t>(value));
}
int Corv_Streamhub_GetAudioSRSArgs(int, int, uint32_t* out) { return GetBlock(kSRS, out); }

int Corv_Streamhub_SetAudioSRSTruVolArgs(int, int value, const uint32_t* settings) {
  return SetBlock(kTruVol, settings, "Streamhub_SetAudioSRSTruVolArgs", static_cast<uint32_t>(value));
}
int Corv_Streamhub_GetAudioSRSTruVolArgs(int, int, uint32_t* out) { return GetBlock(kTruVol, out); }

int Corv_Streamhub_SetAudioBBEArgs(int, int value, const uint32_t* settings) {
  return SetBlock(kBBE, settings, "Streamhub_SetAudioBBEArgs", static_cast<uint32_t>(value));
}
int Corv_Streamhub_GetAudioBBEArgs(int, int, uint32_t* out) { return GetBlock(kBBE, out); }

int Corv_Streamhub_SetAudioEQEffect(int decoder, int on, const uint32_t* settings) {
  uint32_t block[STREAMHUB_EQ_WORDS] = {};
  GetBlock(kEQ, block);
  // Word 0 of the caller's settings is ignored, since on decides it below. Null settings select
  // the defaults: kDefaultEQ[0], which is 100, goes to word 1.
  for (uint32_t i = 1; i < STREAMHUB_EQ_WORDS; i++) block[i] = settings ? settings[i] : kDefaultEQ[i - 1];
  block[0] = (on & 0xFF) ? 1 : 0;
  Corv_Streamhub_SetAudioEQArgs(decoder, block);
  return 0;
}

int Corv_Streamhub_SetAudioBBEEffect(int handle, int value, int on) {
  uint32_t block[STREAMHUB_BBE_WORDS] = {};
  // Reads the current block so that only word 6, the switch, changes and the other settings are
  // written back as they were.
  GetBlock(kBBE, block);
  block[6] = (on & 0xFF) ? 1 : 0;
  Corv_Streamhub_SetAudioBBEArgs(handle, value, block);
  return 0;
}

// The switch travels as an argument of the routine here; the shared SRS block is not touched.
int Corv_Streamhub_SetAudioSRSEffect(int, int value, int on) {
  return DoneOrOne("Streamhub_SetSRS", {static_cast<uint32_t>(value), static_cast<uint32_t>(on & 0xFF)});
}

int Corv_Streamhub_SetAudioSRSTruVolEffect(int, int value, int on) {
  const int result = DoneOrOne("Streamhub_SetSRSTruVol", {static_cast<uint32_t>(value), static_cast<uint32_t>(on & 0xFF)});
  std::printf("Set SRSTruVol status : %s\n", (on & 0xFF) ? "start" : "stop");
  return result;
}

int Corv_Streamhub_SetAudioTruDialogTest(const uint32_t* settings, int value) {
  static std::mutex mutex;
  static uint8_t* block = nullptr;  // made at the first use, kept
  // Covers the one allocation as well as filling the block and the call that passes it on, so two
  // callers cannot mix their settings.
  std::lock_guard<std::mutex> lock(mutex);
  // Taken from the channel's memory because the second CPU gets it by physical address. A failed
  // allocation leaves the pointer null, and the next call tries again.
  if (!block) block = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(4 * STREAMHUB_TRUDIALOG_WORDS));
  if (!block) return 4;
  for (uint32_t i = 0; i < STREAMHUB_TRUDIALOG_WORDS; i++) StoreWord(block + 4 * i, settings ? settings[i] : 0);
  const uint32_t phys = Corv_Util_CPUComm_Convert2PhyAddr(block);
  std::printf("VirtualAddr = %x, pSRSArgsPhyAddr = %x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(block)), phys);
  Call("Streamhub_SRSTruDialogTest", {phys, static_cast<uint32_t>(value)});
  return 0;
}

int Corv_Streamhub_CloseAudioSRSTruVolTestFile(void) {
  Call("Streamhub_CloseSRSTruVolTestFile", {});
  return 0;
}

int Corv_Streamhub_SetDDPLUS(int decoder, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
  // The arguments are unsigned, so a negative value passed in arrives as a huge one and is refused
  // too. 0x3ffffff is 67108863, the largest 26-bit value. The decoder number is not checked.
  if (a > 3 || b > 7 || c > 2 || d > 2 || e > 0x3ffffff || f > 0x3ffffff) return 1;
  return DoneOrOne("Streamhub_SetDDPLUS", {static_cast<uint32_t>(decoder), a, b, c, d, e, f});
}

int Corv_Streamhub_SetPCM(int decoder, int channels, int bits, int rate, int mode) {
  return DoneOrOne("Streamhub_SetPCM", {static_cast<uint32_t>(decoder), static_cast<uint32_t>(channels),
                                        static_cast<uint32_t>(bits), static_cast<uint32_t>(rate),
                                        static_cast<uint32_t>(mode)});
}

int Corv_Streamhub_SetAudioOutMode(int mode) {
  // Indexed by mode: 0 sends code 2, 1 sends 4, 2 sends 0 and 3 sends 6.
  static const int kCode[4] = {2, 4, 0, 6};
  static const char* const kText[4] = {"orignal = PCM, new=%d\n", "orignal = Dolby, new=%d\n",
                                       "orignal = off, new=%d\n", "orignal = auto detect, new=%d\n"};
  // Must come before the trace below, which picks its format string by mode.
  if (mode < 0 || mode > 3) {
    SH_TRACE(kSrc, -1, "invalid audio output mode(%d)\n", mode);
    return 5;
  }
  SH_TRACE(kSrc, 3, kText[mode], kCode[mode]);
  Corv_Streamhub_SetAudioOutput(0, kCode[mode]);
  return 0;
}

int Corv_Streamhub_GetAudioOutMode(int* out) {
  if (out) *out = 3;
  return 6;
}

int Corv_Streamhub_SetAudioOutput(int, int code) {
  return DoneOrOne("Streamhub_SetAudioOutput", {static_cast<uint32_t>(code)});
}

int Corv_Streamhub_SetAudioStereoMode(int decoder, int mode) {
  Call("Streamhub_SetAudioStereoOutput", {static_cast<uint32_t>(decoder), static_cast<uint32_t>(mode)});
  return 0;
}

int Corv_Streamhub_SetAudioDualMonoMode(int decoder, int mode) {
  Call("Streamhub_SetAudioDualOutput", {static_cast<uint32_t>(decoder), static_cast<uint32_t>(mode)});
  return 0;
}

int Corv_Streamhub_SetADVolume(int decoder, int volume) {
  return StatusNonZero("Streamhub_SetADVolume", {static_cast<uint32_t>(decoder), static_cast<uint32_t>(volume)});
}

int Corv_Streamhub_AudioMute(int on) { return StatusNonZero("Streamhub_AudioMute", {static_cast<uint32_t>(on)}); }

int Corv_Streamhub_GetAudioAttr(int decoder, int attribute, uint32_t* value) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  Call("Streamhub_GetAudioAttr", {static_cast<uint32_t>(decoder), static_cast<uint32_t>(attribute)}, r);
  // Written whatever the status word says; Call clears the results first, so it is 0 when no
  // answer was written.
  if (value) *value = r[2];
  return r[1] != 0 ? 1 : 0;
}

int Corv_Streamhub_SetAudioAttr(int decoder, int attribute, uint32_t value) {
  return StatusNonZero("Streamhub_SetAudioAttr",
                       {static_cast<uint32_t>(decoder), static_cast<uint32_t>(attribute), value});
}

int Corv_Streamhub_GetAudioState(int decoder) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  Call("Streamhub_GetAudioState", {static_cast<uint32_t>(decoder)}, r);
  // The word is the state itself and is returned unchanged, not reduced to 0 or 1.
  return static_cast<int>(r[1]);
}

int Corv_Streamhub_EnableExtAudio(int enable, Corv_Streamhub_ExtAudioOutput output) {
  std::lock_guard<std::mutex> lock(g_ext.mutex);
  // Enabling while it already runs matches neither branch below, so the earlier output function
  // stays in use.
  const bool running = g_ext.thread.joinable() && g_ext.running;
  if (enable && !running) {
    StopBufferedInput();
    StopExtAudioLocked();  // a thread that ended on its own, and its stream
    g_ext.stop = false;
    // Set before the thread is created: the thread clears it when it gets no stream, and setting
    // it afterwards could overwrite that.
    g_ext.running = true;
    try {
      g_ext.thread = std::thread(AudioHDMIThread, output);
    } catch (const std::system_error&) {
      // No thread exists now, so the next enabling call starts afresh.
      g_ext.running = false;
      SH_TRACE(kSrc, -1, "Can't create audio clip thread\n");
      std::printf("[%d]func:%s==>val=%d, output=%p\n", __LINE__, __func__, enable, reinterpret_cast<void*>(output));
      return 1;
    }
  } else if (!enable && running) {
    StopBufferedInput();
    StopExtAudioLocked();
  }
  return 0;
}

}  // extern "C"
