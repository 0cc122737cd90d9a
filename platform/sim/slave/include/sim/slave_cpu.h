// The second CPU of the simulated board: the two-CPU mailbox registers and the decoder firmware
// model that runs behind them.
//
// The main CPU reaches the second CPU only through the mailbox (the driver slavebridge, /dev/cpu_comm)
// and the memory both see. This model is the other end: a thread that takes the main CPU's calls
// out of the mailbox, runs the routine of that name from its routine table, and sends the return;
// and a way for tests (and later models) to make the firmware call the main CPU's routines. It
// decodes nothing: each routine is a small function over a state record.
//
// Registers (physical 0x15024000 + offset; 32 bits, the host's byte order; the model hooks
// 0x15024000-0x150241FF):
//
//   0x000  slave 0 control: bit 31 runs the CPU; a write that clears bits 24-31 stops it. Written
//          with bit 31 it starts the firmware at the address the word gives: the page form
//          ((address & 0x3FFFFFFF) >> 12) | 0x20000, or the older form (address >> 8) |
//          (address >> 20) | 0x00A00800 (addresses that are multiples of 1 MiB).
//   0x028  slave 1 control (the audio CPU; stored only: it has no firmware model)
//   0x040  slave command status (written by the second CPU; IRQ 46): bit 31 valid, bit 30 the
//          reset command ("the firmware has started"), bits 0-1 session of its newest call, bits
//          16-17 of its newest return
//   0x044  master command (main CPU): a write with bit 31 rings the doorbell: bits 0-3 changed is
//          a new call in words 0-6 of the master-to-slave block, bits 16-19 changed a new return
//          in words 8-14. A write without bit 31 clears the mailbox: the model forgets the
//          main CPU's sessions and clears its response status. On the chips that start their
//          slave by interrupt (codes 0x302, 0x303, 0x312, 0x313, 0x322, 0x323, 0x400, 0x401) a
//          write of bit 31 while the CPU is stopped starts it at the older-form word in 0x000.
//   0x048  slave response status (second CPU; IRQ 47): bit 31 valid, bits 0-1 the acknowledged
//          call's session with bit 3 set for a refusal, bits 16-17 and bit 19 the same for a return
//   0x04C  master response (main CPU): acknowledgements of the firmware's call (bits 0-3) and
//          return (bits 16-19), bit 3 or 19 a refusal; a write without bit 31 clears the mailbox
//          from the other side: the firmware's sessions start again at 0, a message in flight is
//          taken as refused
//   lock   0x060 (Tarq and Ulbe chips) or 0x080 (others): a read of 1 takes the hardware lock, a
//          read of 0 means the second CPU holds it; writing 1 releases it
//   blocks master-to-slave at 0x080 (Tarq, Ulbe) or 0x100, slave-to-master at 0x0C0 or 0x140,
//          sixteen words each: word 0 call control, 1 routine id, 2-6 parameters (or, with control
//          bit 31, word 2 the physical address of up to ten); word 8 return control, 9 the session
//          answered, 10-14 parameters (or the address); word 15 bit 0 ready (the slave's block:
//          the firmware runs; the master's block: the device is open), bits 16-31 of the master's
//          word 15 the chip id for the slave
//   control word: bits 0-15 session, 24-27 number of parameters, 30 the caller waits for a return,
//          31 the parameters are in memory
//
// Choices the model makes:
//   - Acknowledgements are immediate: the doorbell write that brings a call or a return is answered
//     (0x048 and IRQ 47) before it returns. Interrupts are edges (one per message).
//   - One call and one return of the firmware are in flight at a time; the next waits for the main
//     CPU's acknowledgement. A refused return is dropped and counted.
//   - At its start the firmware reads the start-up descriptor the driver left in words 8-11 of the
//     master-to-slave block (shared memory size and address, 0x80, the physical address of its 128
//     parameter bytes: 64 for its calls, 64 for its returns), clears 0x048, sets its ready bit and
//     sends the reset command.
//   - Started by a start word, it first checks the image at the start address (sim/slave_image.h),
//     or 0x180 bytes further on the older chips whose images carry a boot header, and stays
//     stopped on a damaged one. Run() starts it without an image.
//   - Refused calls: the firmware is stopped, told to refuse, or not ready; more than 10
//     parameters, or more than 5 without the memory flag; a parameter address outside the board's
//     memory; an id with no routine; more than 32 calls waiting.
//   - A start or stop written by another program of the board (slaveload2 is a process of its own)
//     has no hook here: the model looks at the control word whenever the main CPU touches the
//     mailbox (the driver does when it ends a reset), or when SampleRunControl() is called.
//
// Routines. A routine gets the argument record (word 0 the count, up to 10 words) and fills the
// 11-word result record (word 0 the number of words filled, word 1 the status, 1 = done, then
// values), exactly as the Utility library's routines do, so a test's routine runs unchanged over
// the driver or over Utility's direct table. The return carries result words 1 to word 0 (at most
// 10). The model starts with a routine for every firmware routine of sim/slave_names.h: the ones
// below keep state (State()); every other answers {1, 1} (done). Add or replace routines with
// AddRoutine or a table:
//
//   slave.AddRoutines({
//       {"Streamhub_ConfigureVideoInput", [&](const uint32_t* args, uint32_t* results) { ... }},
//       {"Streamhub_StartJPEGIdct", StartIdct},
//   });
//
// A name new to the firmware's table is made known (sim/slave_names.h), so the main CPU can call it.
// Routines run one at a time on the model's thread ("SlaveCpu"); they may call CallMaster.
//
// Routines that keep state: Streamhub_SetShareBuf (address, length), Streamhub_SetSlaveTraceLevel,
// Streamhub_SetTSInput (input, format), Streamhub_StartVideo/StopVideo (type, PID),
// Streamhub_StartAudio/StopAudio (type, PID, path 0-7), Streamhub_StartPCR/StopPCR (PID),
// Streamhub_SetVideoMode (8 words and the check flag), Demux_GetFreePESFilterId (the lowest free of 8 filters;
// status 0 when none), Demux_GetPESFltAddr (filter id: its ring's first and last byte, rings of
// kPesRingSize bytes from kPesRingBase), Demux_StartPESFilter (id, PID word) and
// Demux_StopPESFilter (id; frees the filter). Status 0 for a filter, path or id out of range.
// "Streamhub_StartJPEGIdct" transforms the JPEG decoder's blocks (command 4 takes the block area
// and answers with event 17, commands 1 and 2 transform a batch of entries and answer with event
// 16, 6 stops; the events through the main CPU's "Corv_JpegDecoder_HWIdctNotify"); the layout of
// the block area is the decoder's (libs/raster hw_idct.cpp).
//
// The decoders behind these routines and the stream rings, status entries, clocks, timer and the
// recording's dump and play rings (Streamhub_Configure*, Demux_GetHWPCR/GetHWSTC, Timer_*,
// Demux_*PVR*, ...) are the A/V part of the model, Av() (sim/slave_av.h); its drain thread tells
// the main CPU of recorded pieces through CallMaster.
//
// Lifetime: Attach() hooks the registers and starts the threads (the firmware's and the decoders'
// drain); Stop() (or the destructor) ends them, joins them and unhooks the registers. One model
// per process.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class SlaveAv;

using SlaveRoutine = std::function<void(const uint32_t* args, uint32_t* results)>;

struct SlaveRoutineEntry {
  const char* name;
  SlaveRoutine routine;
};

// A call as the firmware received it.
struct SlaveCall {
  std::string name;  // "" for an id no name has
  uint32_t id = 0;
  uint32_t control = 0;  // the control word as it came (session, count, flags)
  std::vector<uint32_t> args;
};

struct SlaveStream {
  bool running = false;
  uint32_t type = 0;
  uint32_t pid = 0;
};

struct SlavePesFilter {
  bool allocated = false;
  bool running = false;
  uint32_t pid_word = 0;
};

// What the built-in routines keep.
struct SlaveState {
  uint32_t share_buf = 0;
  uint32_t share_length = 0;
  uint32_t trace_level = 0;
  uint32_t ts_input = 0;
  uint32_t ts_format = 0;
  SlaveStream video;
  SlaveStream audio[8];
  SlaveStream pcr;
  uint32_t video_mode[9] = {};
  SlavePesFilter pes[8];
};

class SlaveCpu {
 public:
  static constexpr uint32_t kBlockPhys = 0x15024000;
  static constexpr uint32_t kBlockSize = 0x200;
  static constexpr int kCallIrq = 46;      // the firmware's calls, returns and reset command
  static constexpr int kResponseIrq = 47;  // the firmware's acknowledgements
  static constexpr uint32_t kPesRingBase = 0x03C00000;
  static constexpr uint32_t kPesRingSize = 0x30000;

  // How the firmware answers (tests).
  enum class Behaviour {
    kServe,     // runs routines and returns their results
    kNotReady,  // its ready bit stays clear; calls are refused
    kNoReturn,  // acknowledges calls but never returns (the main CPU's wait times out)
    kNoAck,     // never acknowledges the main CPU's calls and returns
    kRefuse,    // refuses every call
  };

  // CallMaster results.
  static constexpr int kDone = 0;
  static constexpr int kNotRunning = 1;
  static constexpr int kRefused = 2;  // the main CPU refused the call (no room, reset)
  static constexpr int kNoName = 3;   // no known routine of that name
  static constexpr int kBadCall = 4;  // more than 10 argument words, or no parameter area
  static constexpr int kTimedOut = 5;

  // The register set follows the board's chip (sim/board.h) at construction.
  SlaveCpu();
  ~SlaveCpu();
  SlaveCpu(const SlaveCpu&) = delete;
  SlaveCpu& operator=(const SlaveCpu&) = delete;

  // Hooks the registers and starts the model's thread; the CPU is stopped until started (a start
  // word already in the control register starts it now). False when the registers are taken.
  bool Attach();
  // Ends the thread (a call that waits for the main CPU gives kNotRunning) and unhooks the registers.
  void Stop();

  // Starts the firmware without an image, as if started at its load address, and stores the start
  // word. A running firmware starts again (its sessions and queues are dropped).
  void Run();
  // The firmware stops and starts again: it sends the reset command once more.
  void Restart();
  bool Running();
  // Looks at the control register now (a start or stop another program wrote).
  void SampleRunControl();
  // Why the last start from a start word failed ("" when it did not).
  std::string BootError();
  // Starts of the firmware so far.
  uint64_t Boots();

  void SetBehaviour(Behaviour behaviour);

  // Adds or replaces routines (see above). False for a name that cannot be made known.
  bool AddRoutine(const std::string& name, SlaveRoutine routine);
  bool AddRoutines(std::initializer_list<SlaveRoutineEntry> table);
  void RemoveRoutine(const std::string& name);

  // The firmware calls the main CPU's routine `name` with the argument record `args` (word 0 the
  // count). With `wait_return` it waits for the return and fills `results` (11 words: word 0 the
  // number of values, then the values; a return marked as carrying none gives 0). Waits at most
  // `timeout_ms` of real time for each step.
  int CallMaster(const char* name, const uint32_t* args, uint32_t* results, bool wait_return = true,
                 int timeout_ms = 10000);

  // The calls received (newest last; the last 1024 are kept).
  std::vector<SlaveCall> Calls();
  size_t CallCount(const std::string& name);
  // Waits (real time) until `count` calls have been received in all.
  bool WaitCalls(size_t count, int timeout_ms = 10000);
  // Returns the main CPU refused, and returns dropped for want of a parameter area.
  uint64_t DroppedReturns();

  SlaveState State();

  // The firmware takes the hardware lock (waiting for the main CPU to release it) or releases it.
  void TakeLock();
  void ReleaseLock();
  // Reads of the lock register by the main CPU that found the lock held by the firmware.
  uint64_t LockContention();

  // The decoders (sim/slave_av.h).
  SlaveAv& Av();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
