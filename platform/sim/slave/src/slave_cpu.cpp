// The second CPU's mailbox registers and the firmware model's thread: start and stop, the main
// CPU's calls and returns, the firmware's own calls and returns, and the hardware lock.
#include "sim/slave_cpu.h"

#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/env.h"
#include "sim/board.h"
#include "sim/irq.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "sim/slave_av.h"
#include "sim/slave_image.h"
#include "sim/slave_names.h"
#include "slave_internal.h"

namespace sim {

namespace {

// Models the second CPU's side of a mailbox. Writes to the main CPU's command and response
// registers run handlers that check, acknowledge and queue calls, or match returns and
// acknowledgements to whoever waits for them. One thread takes queued calls in order, runs the
// routine registered for the id and posts its return; CallMaster sends calls the other way and
// blocks for the answer. Registers, sessions, queues and run state are tied together by one mutex
// and one condition variable. Each halt moves an epoch number, by which blocked work and finished
// routines notice that their run is over.
const uint32_t kControl0 = 0x000;
const uint32_t kSlaveCmdStatus = 0x040;
const uint32_t kMasterCmd = 0x044;
const uint32_t kSlaveRespStatus = 0x048;
const uint32_t kMasterResp = 0x04C;
const uint32_t kValid = 0x80000000u;
const uint32_t kResetCommand = 0x40000000u;
const uint32_t kInMemory = 0x80000000u;
// Control words share one layout in both directions: session in the low 16 bits, parameter count
// in bits 24 to 27, then this flag and the in-memory flag. For example, 0x43000007 is session 7
// with three register parameters and a return wanted.
const uint32_t kWantsReturn = 0x40000000u;
const size_t kMaxParams = 10;
// How long the drain thread waits for the main CPU to take a recording notice.
const int kNoticeTimeoutMs = 10000;
// Five parameters fill words 2 to 6 of a call or 10 to 14 of a return; a longer list has to go
// through memory.
const size_t kRegisterParams = 5;
const size_t kMaxWaitingCalls = 32;
const size_t kCallLogSize = 1024;
const uint32_t kDescriptorMark = 0x80;
const uint32_t kOldHeader = 0x180;

// Offsets that differ between chips. In each block, words 0 to 6 carry a call (control, routine
// id, parameters) and 8 to 14 a return (control, session, parameters); word 15 of the slave block
// is the ready flag.
struct Layout {
  uint32_t lock;
  uint32_t master_block;
  uint32_t slave_block;
};

Layout LayoutOfChip(uint16_t chip_register) {
  const unsigned family = chip_register >> 8;
  if (family == 0x89 || family == 0x90) return {0x060, 0x080, 0x0C0};  // Tarq, Ulbe
  return {0x080, 0x100, 0x140};
}

// Chips whose slave starts by an interrupt and whose images carry a 0x180-byte boot header.
bool OldStartChip(int code) {
  switch (code) {
    case 0x302: case 0x303: case 0x312: case 0x313: case 0x322: case 0x323: case 0x400: case 0x401: return true;
    default: return false;
  }
}

// Turns a start word into a load address, trying the page form first. Bit 31 is ignored except
// when need_run_bit asks for it. On false, *address is left untouched.
bool DecodeStartWord(uint32_t w, bool need_run_bit, uint32_t* address) {
  if (need_run_bit && !(w & 0x80000000u)) return false;
  const uint32_t body = w & 0x7FFFFFFFu;
  // Bit 17 marks this form and bits 18 to 30 must be clear; the low 17 bits are a 4 KiB page
  // number. 0x80021B00 gives page 0x1B00, so address 0x01B00000.
  if ((body & 0x7FFC0000u) == 0 && (body & 0x20000u)) {  // page form
    *address = (body & 0x1FFFFu) << 12;
    return true;
  }
  if ((body & 0x00A00800u) == 0x00A00800u) {  // older form, 1 MiB multiples
    // The three marker bits are masked out of the address half, and the low byte must repeat
    // address bits 20 to 27. 0x00A1B81B gives 0xA1B8, then 0x01B0, so address 0x01B00000, whose
    // check byte is 0x1B.
    const uint32_t a = (((body >> 8) & 0xFFFFu) & ~0xA008u) << 16;
    if ((body & 0xFFu) != ((a >> 20) & 0xFFu)) return false;
    *address = a;
    return true;
  }
  return false;
}

// The format must contain exactly one %s, because a single string is passed for it.
void Log(const char* format, const std::string& text) {
  std::fprintf(stderr, "slavecpu: ");
  std::fprintf(stderr, format, text.c_str());
}

}  // namespace

class SlaveCpu::Impl : public RegisterBlock {
 public:
  Impl()
      : RegisterBlock("slavecpu", kBlockPhys, kBlockSize),
        layout_(LayoutOfChip(ReadChipIdRegister())),
        av_([this] { TakeFirmwareLock(); }, [this] { ReleaseFirmwareLock(); },
            [this](const char* name, const uint32_t* a, uint32_t* r) {
              // A refusal, a timeout or a stopped firmware all reach the recording code as false.
              return CallMaster(name, a, r, true, kNoticeTimeoutMs) == SlaveCpu::kDone;
            }),
        idct_([this](const uint32_t* a, uint32_t* r) { CallMaster("Corv_JpegDecoder_HWIdctNotify", a, r, true, 1000); }) {
    // The table is filled without mu_: the thread that looks routines up does not exist until
    // Start.
    for (SlaveRoutineEntry& e : builtin_.Table()) AddRoutineLocked(e.name, std::move(e.routine));
    AddRoutineLocked("Streamhub_StartJPEGIdct", [this](const uint32_t* a, uint32_t* r) { idct_.Run(a, r); });
    // The decoders' routines run after the built-in routine of the same name.
    for (SlaveRoutineEntry& e : av_.Routines()) {
      SlaveRoutine own = std::move(e.routine);
      auto it = routines_.find(SlaveNameId(e.name));
      if (it != routines_.end()) {
        SlaveRoutine first = it->second.routine;
        // Both routines are captured by value, since the map entry that held the first is about to
        // be replaced by this wrapper. They share one results array, so the second sees and may
        // overwrite what the first left there.
        own = [first, own](const uint32_t* a, uint32_t* r) {
          first(a, r);
          own(a, r);
        };
      }
      AddRoutineLocked(e.name, std::move(own));
    }
    SetWriteHandler(kControl0, 4, [this](uint32_t off, unsigned width, uint32_t v) {
      // The store has to come first: SampleLocked reads the register again instead of taking v.
      Store(off, width, v);
      std::lock_guard<std::mutex> lock(mu_);
      SampleLocked();
    });
    SetWriteHandler(kMasterCmd, 4, [this](uint32_t off, unsigned width, uint32_t v) {
      Store(off, width, v);
      OnMasterCommand(v);
    });
    SetWriteHandler(kMasterResp, 4, [this](uint32_t off, unsigned width, uint32_t v) {
      Store(off, width, v);
      OnMasterResponse(v);
    });
    // Reading this register is itself the attempt to take the lock, so a read changes state.
    SetReadHandler(layout_.lock, 4, [this](uint32_t, unsigned) { return ReadLock(); });
    SetWriteHandler(layout_.lock, 4, [this](uint32_t, unsigned, uint32_t v) {
      std::lock_guard<std::mutex> lock(mu_);
      // Bit 0 releases the lock, but only when the main CPU holds it; a write while the firmware
      // holds it or while it is free changes nothing.
      if ((v & 1) && lock_holder_ == kMainCpu) {
        lock_holder_ = kFree;
        cv_.notify_all();
      }
    });
  }

  // The thread uses the members below, so it must be joined before they are destroyed.
  ~Impl() override { Shutdown(); }

  // Needs mu_ held once the thread runs. A name that is already registered gets the new routine in
  // place of the old one.
  bool AddRoutineLocked(const std::string& name, SlaveRoutine routine) {
    const uint32_t id = AddSlaveName(name.c_str());
    if (id == kNoSlaveId) return false;
    routines_[id] = {name, std::move(routine)};
    return true;
  }

  bool Start() {
    if (!Attach()) return false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // stop_ starts out true, so it must be cleared before the thread is created or Loop would
      // return at once. The sample that follows picks up a start word written before the block was
      // attached.
      stop_ = false;
      SampleLocked();
    }
    thread_ = std::thread([this] { Loop(); });
    av_.Start();
    return true;
  }

  void Shutdown() {
    av_.Stop();
    Detach();
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
      HaltLocked();
      cv_.notify_all();
    }
    // The join happens with mu_ released, because Loop needs it to see stop_. A routine that is
    // already running is waited for. A second Shutdown finds nothing to join.
    if (thread_.joinable()) thread_.join();
  }

  // --- registers ---

  uint32_t MasterWord(int w) { return Load(layout_.master_block + 4u * w, 4); }
  void SetSlaveWord(int w, uint32_t v) { Store(layout_.slave_block + 4u * w, 4, v); }

  // Rings the main CPU: publishes the low two bits of both session counters and pulses the call
  // interrupt. Call session 5 with return session 2 gives 0x80020001. The message words must
  // already be in place.
  void UpdateCommandStatus(bool reset_command) {
    uint32_t v = kValid | (call_session_ & 3u) | ((ret_session_ & 3u) << 16);
    if (reset_command) v |= kResetCommand;
    Store(kSlaveCmdStatus, 4, v);
    Irqs().Pulse(kCallIrq);
  }

  // Answers one half of the main CPU's command word and leaves the other half as it was. The
  // answer is the low two session bits plus 8 for a refusal: refusing a return with field 6 puts
  // 0xA in bits 16 to 19.
  void Acknowledge(bool is_return, uint32_t session_field, bool refused) {
    const unsigned shift = is_return ? 16 : 0;
    resp_status_ &= ~(0xFu << shift);
    resp_status_ |= ((session_field & 3u) | (refused ? 8u : 0u)) << shift;
    resp_status_ |= kValid;
    Store(kSlaveRespStatus, 4, resp_status_);
    Irqs().Pulse(kResponseIrq);
  }

  void SetReadyLocked() { SetSlaveWord(15, running_ && behaviour_ != SlaveCpu::Behaviour::kNotReady ? 1u : 0u); }

  // Reads `count` parameter words of the main CPU's message: from the master-to-slave registers at
  // `first`, or from the memory address in that register when `in_memory`. False for a count or
  // address the firmware does not take.
  bool ReadParams(int first, uint32_t count, bool in_memory, std::vector<uint32_t>* out) {
    out->clear();
    if (count > kMaxParams) return false;
    if (!in_memory) {
      if (count > kRegisterParams) return false;
      for (uint32_t i = 0; i < count; i++) out->push_back(MasterWord(first + static_cast<int>(i)));
      return true;
    }
    const uint32_t phys = MasterWord(first);
    // With no parameters one byte is still checked, so the address must lie in memory even when
    // nothing will be read from it.
    if (!RegionCovers(phys, uint64_t(count) * 4 + (count == 0), RegionKind::kMemory)) return false;
    for (uint32_t i = 0; i < count; i++) out->push_back(ReadPhys(phys + 4 * i, 4));
    return true;
  }

  // Writes a message's parameters: registers from `first`, or the parameter area at `area` with
  // its address in `first`. False when the area is unknown.
  bool WriteParams(int first, uint32_t area, const uint32_t* words, uint32_t count, uint32_t* control) {
    if (count > kRegisterParams) {
      // Fails before anything is written, so a caller can simply take its session number back.
      if (area == 0) return false;
      for (uint32_t i = 0; i < count; i++) WritePhys(area + 4 * i, 4, words[i]);
      SetSlaveWord(first, area);
      *control |= kInMemory;
      return true;
    }
    for (uint32_t i = 0; i < count; i++) SetSlaveWord(first + static_cast<int>(i), words[i]);
    return true;
  }

  // --- start and stop ---

  void SampleLocked() {
    const uint32_t w = Load(kControl0, 4);
    if (running_) {
      // While running, only a zero top byte matters: it halts the firmware. A different start
      // address is not acted on until after a halt.
      if ((w >> 24) == 0) HaltLocked();
      return;
    }
    // A word that already failed is not tried again, so repeated sampling does not repeat the
    // check and the log line. Writing a different word allows a new attempt.
    if (!(w & 0x80000000u) || w == failed_word_) return;
    uint32_t address = 0;
    if (!DecodeStartWord(w, true, &address)) {
      failed_word_ = w;
      boot_error_ = "unknown start word";
      Log("%s\n", boot_error_);
      return;
    }
    BootLocked(address, true);
    if (!running_) failed_word_ = w;
  }

  // Starts a run at `address`, ending any earlier one first. With check_image the memory there
  // must hold a valid image; without it the model starts whatever is loaded. On failure running_
  // is unchanged and boot_error_ holds the reason.
  void BootLocked(uint32_t address, bool check_image) {
    if (check_image) {
      // The boot header is skipped for the check only; load_address_ keeps the address from the
      // start word.
      const uint32_t image = address + (OldStartChip(BoardChipCode()) ? kOldHeader : 0);
      const char* error = "image outside the load window";
      if (InLoadWindow(0, image, kSlaveImageHeader)) {
        // The true length of an image in memory is not known, so the check gets the space up to
        // the window's end and is told not to treat it as a whole file.
        const uint32_t room = kSlaveLoadWindows[0].start + kSlaveLoadWindows[0].size - image;
        error = CheckSlaveImage(static_cast<const uint8_t*>(PhysToVirt(image, room)), room, false, nullptr);
      }
      if (error) {
        boot_error_ = error;
        Log("not started: %s\n", boot_error_);
        return;
      }
    }
    HaltLocked();
    boot_error_.clear();
    failed_word_ = 0;
    load_address_ = address;
    // The start-up descriptor the driver left for the firmware.
    param_area_ = 0;
    // Word 10 holds the mark and word 11 the address of a 128-byte area. Calls use its first half
    // and returns its second, from offset 64; ten words take 40 bytes, so each list fits its half.
    // Without the area, messages are limited to five words.
    if (MasterWord(10) == kDescriptorMark && RegionCovers(MasterWord(11), 128, RegionKind::kMemory))
      param_area_ = MasterWord(11);
    resp_status_ = 0;
    Store(kSlaveRespStatus, 4, 0);
    // The session fields already in the command register become the baseline. Without this, a
    // command written before the boot, including the one that started an old chip, would look like
    // a new call.
    const uint32_t command = Load(kMasterCmd, 4);
    seen_master_call_ = command & 0xFu;
    seen_master_ret_ = (command >> 16) & 0xFu;
    call_session_ = ret_session_ = 0;
    running_ = true;
    boots_++;
    SetReadyLocked();
    UpdateCommandStatus(true);
    cv_.notify_all();
  }

  // Drops queued calls, unacknowledged messages and unread replies. The epoch moves even when
  // nothing was running, and waiters that compare it give up. The call log and the counters
  // survive.
  void HaltLocked() {
    if (running_) {
      running_ = false;
      SetReadyLocked();
    }
    waiting_.clear();
    call_in_flight_ = ret_in_flight_ = false;
    awaiting_.clear();
    replies_.clear();
    epoch_++;
    cv_.notify_all();
  }

  // --- the main CPU's doorbells ---

  void OnMasterCommand(uint32_t v) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!(v & kValid)) {  // the main CPU clears the mailbox
      // Cleared fields become the new baseline, so the next differing session value counts as a
      // message.
      seen_master_call_ = v & 0xFu;
      seen_master_ret_ = (v >> 16) & 0xFu;
      resp_status_ = 0;
      Store(kSlaveRespStatus, 4, 0);
      SampleLocked();
      return;
    }
    SampleLocked();
    // On these chips a doorbell while halted is the start signal, so no call is looked for in it
    // and the run bit is not required.
    if (!running_ && OldStartChip(BoardChipCode())) {
      uint32_t address = 0;
      if (DecodeStartWord(Load(kControl0, 4), false, &address)) BootLocked(address, true);
      return;
    }
    const uint32_t call = v & 0xFu, ret = (v >> 16) & 0xFu;
    // A message is recognised by a change in its 4-bit field, so writing the same value twice
    // delivers it once. One write may carry both a call and a return.
    if (call != seen_master_call_) {
      seen_master_call_ = call;
      TakeMasterCall(call);
    }
    if (ret != seen_master_ret_) {
      seen_master_ret_ = ret;
      TakeMasterReturn(ret);
    }
  }

  // Parameters are copied out before the acknowledgement, which tells the main CPU only that the
  // call was accepted; the routine runs later on the firmware's thread. With kNoAck the main CPU
  // gets no answer at all.
  void TakeMasterCall(uint32_t field) {
    if (behaviour_ == SlaveCpu::Behaviour::kNoAck) return;
    SlaveCall c;
    c.control = MasterWord(0);
    c.id = MasterWord(1);
    c.name = SlaveNameOf(c.id);
    const uint32_t count = (c.control >> 24) & 0xFu;
    bool refuse = !running_ || behaviour_ == SlaveCpu::Behaviour::kRefuse || behaviour_ == SlaveCpu::Behaviour::kNotReady;
    if (!refuse && !ReadParams(2, count, (c.control & kInMemory) != 0, &c.args)) refuse = true;
    if (!refuse && !routines_.count(c.id)) refuse = true;
    if (!refuse && waiting_.size() >= kMaxWaitingCalls) refuse = true;
    Acknowledge(false, field, refuse);
    if (refuse) return;
    // Only accepted calls are logged. The log keeps the newest 1024, while received_ goes on
    // counting.
    log_.push_back(c);
    if (log_.size() > kCallLogSize) log_.pop_front();
    received_++;
    waiting_.push_back(std::move(c));
    cv_.notify_all();
  }

  // Matches the return to a CallMaster waiting on the 16-bit session in word 9. Unknown sessions,
  // such as one whose wait for a reply ran out, are refused.
  void TakeMasterReturn(uint32_t field) {
    if (behaviour_ == SlaveCpu::Behaviour::kNoAck) return;
    const uint32_t control = MasterWord(8);
    const uint16_t session = static_cast<uint16_t>(MasterWord(9));
    const uint32_t count = (control >> 24) & 0xFu;
    std::vector<uint32_t> words;
    bool refuse = !running_ || !awaiting_.count(session);
    // A count of 15 is accepted as a return without any words, although it exceeds the parameter
    // limit.
    if (!refuse && count != 15 && !ReadParams(10, count, (control & kInMemory) != 0, &words)) refuse = true;
    Acknowledge(true, field, refuse);
    if (refuse) return;
    // Moving the session from awaiting_ to replies_ makes a second return for it a refusal.
    awaiting_.erase(session);
    replies_[session] = std::move(words);
    cv_.notify_all();
  }

  void OnMasterResponse(uint32_t v) {
    std::lock_guard<std::mutex> lock(mu_);
    SampleLocked();
    if (!(v & kValid)) {  // cleared: the firmware's sessions start again
      call_session_ = ret_session_ = 0;
      // The call can no longer be acknowledged, so its waiter is released as refused instead of
      // sitting out the timeout.
      if (call_in_flight_) call_refused_ = true;
      call_in_flight_ = ret_in_flight_ = false;
      Store(kSlaveCmdStatus, 4, Load(kSlaveCmdStatus, 4) & (kValid | kResetCommand));
      cv_.notify_all();
      return;
    }
    // Only an acknowledgement with the current session's low two bits ends the wait; one left from
    // an earlier message is ignored.
    if (call_in_flight_ && (v & 3u) == (call_session_ & 3u)) {
      call_in_flight_ = false;
      call_refused_ = (v & 8u) != 0;
      cv_.notify_all();
    }
    if (ret_in_flight_ && ((v >> 16) & 3u) == (ret_session_ & 3u)) {
      ret_in_flight_ = false;
      if (v & (8u << 16)) dropped_returns_++;
      cv_.notify_all();
    }
  }

  // --- the firmware's thread ---

  void Loop() {
    plat::NameThread("SlaveCpu");
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || (running_ && !waiting_.empty()); });
      if (stop_) return;
      SlaveCall c = std::move(waiting_.front());
      waiting_.pop_front();
      // The call was acknowledged and logged, but its routine is skipped and no return follows.
      if (behaviour_ == SlaveCpu::Behaviour::kNoReturn) continue;
      auto entry = routines_.find(c.id);
      // A copy is taken because the routine runs unlocked, while RemoveRoutine or AddRoutine may
      // change the map entry.
      SlaveRoutine routine = entry != routines_.end() ? entry->second.routine : nullptr;
      const uint64_t epoch = epoch_;
      // Routines run without mu_, so that register writes are still handled and a routine can
      // itself use CallMaster, which takes mu_.
      lock.unlock();
      // Element 0 is the count and the parameters follow; results use the same shape. A routine
      // that writes nothing therefore returns zero words.
      uint32_t args[kMaxParams + 1] = {static_cast<uint32_t>(c.args.size())};
      std::copy(c.args.begin(), c.args.end(), args + 1);
      uint32_t results[kMaxParams + 1] = {};
      if (routine) routine(args, results);
      lock.lock();
      // If the firmware halted or restarted while the routine ran, the return belongs to an
      // earlier run and is dropped.
      if ((c.control & kWantsReturn) && epoch == epoch_) SendReturnLocked(lock, static_cast<uint16_t>(c.control), results);
    }
  }

  void SendReturnLocked(std::unique_lock<std::mutex>& lock, uint16_t session, const uint32_t* results) {
    const uint64_t epoch = epoch_;
    // The return words are a single slot, so the previous return must be acknowledged before they
    // are overwritten. This return's own acknowledgement is not waited for here.
    cv_.wait(lock, [&] { return stop_ || epoch != epoch_ || !ret_in_flight_; });
    if (stop_ || epoch != epoch_) return;
    const uint32_t count = std::min<uint32_t>(results[0], kMaxParams);
    ret_session_++;
    uint32_t control = (ret_session_ & 0xFFFFu) | (count << 24);
    if (!WriteParams(10, param_area_ ? param_area_ + 64 : 0, results + 1, count, &control)) {
      ret_session_--;
      dropped_returns_++;
      Log("%s\n", std::string("a return of more than 5 words and no parameter area: dropped"));
      return;
    }
    // Session, control and parameters are all written before UpdateCommandStatus rings the main
    // CPU.
    SetSlaveWord(9, session);
    SetSlaveWord(8, control);
    ret_in_flight_ = true;
    UpdateCommandStatus(false);
  }

  // Sends one call and blocks until it is acknowledged and, with wait_return, answered. args[0] is
  // the count, at most 10, and results needs room for 11 words. The caller must not hold mu_.
  int CallMaster(const char* name, const uint32_t* args, uint32_t* results, bool wait_return, int timeout_ms) {
    const uint32_t id = SlaveNameId(name);
    if (id == kNoSlaveId) return kNoName;
    if (!args || args[0] > kMaxParams || (wait_return && !results)) return kBadCall;
    // Taken before mu_, so callers queue here without blocking the register handlers. Time spent
    // in this queue is not part of the timeout.
    std::lock_guard<std::mutex> one_at_a_time(call_mutex_);
    std::unique_lock<std::mutex> lock(mu_);
    if (!running_) return kNotRunning;
    const uint64_t epoch = epoch_;
    const uint16_t session = static_cast<uint16_t>(++call_session_);
    uint32_t control = session | (args[0] << 24) | (wait_return ? kWantsReturn : 0u);
    if (!WriteParams(2, param_area_, args + 1, args[0], &control)) {
      call_session_--;
      return kBadCall;
    }
    SetSlaveWord(1, id);
    SetSlaveWord(0, control);
    call_in_flight_ = true;
    call_refused_ = false;
    // Registered before the doorbell, because a return for an unregistered session is refused.
    if (wait_return) awaiting_.insert(session);
    UpdateCommandStatus(false);
    // One deadline covers both waits: with 1000 ms, an acknowledgement after 300 ms leaves 700 ms
    // for the reply.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto gone = [&] { return stop_ || epoch != epoch_; };
    if (!cv_.wait_until(lock, deadline, [&] { return gone() || !call_in_flight_; })) return kTimedOut;
    if (gone()) return kNotRunning;
    if (call_refused_) {
      awaiting_.erase(session);
      return kRefused;
    }
    if (!wait_return) return kDone;
    if (!cv_.wait_until(lock, deadline, [&] { return gone() || replies_.count(session); })) {
      awaiting_.erase(session);
      return kTimedOut;
    }
    if (gone()) return kNotRunning;
    std::vector<uint32_t> words = std::move(replies_[session]);
    replies_.erase(session);
    std::fill(results, results + kMaxParams + 1, 0u);
    results[0] = static_cast<uint32_t>(words.size());
    std::copy(words.begin(), words.end(), results + 1);
    return kDone;
  }

  // --- the hardware lock ---

  uint32_t ReadLock() {
    // Returns 1 when the read took the lock and 0 when it was already held, even by the main CPU
    // itself. Each 0 counts as contention.
    std::lock_guard<std::mutex> lock(mu_);
    if (lock_holder_ == kFree) {
      lock_holder_ = kMainCpu;
      return 1;
    }
    lock_contention_++;
    return 0;
  }

  enum Holder { kFree, kMainCpu, kFirmware };

  void TakeFirmwareLock() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return lock_holder_ == kFree; });
    lock_holder_ = kFirmware;
  }

  void ReleaseFirmwareLock() {
    std::lock_guard<std::mutex> lock(mu_);
    // Does nothing to a lock the main CPU holds, so a stray release cannot take it away.
    if (lock_holder_ == kFirmware) lock_holder_ = kFree;
    cv_.notify_all();
  }

  // --- state ---

  struct Entry {
    std::string name;
    SlaveRoutine routine;
  };

  Layout layout_;
  std::mutex mu_;
  // Shared by waits for queued calls, acknowledgements, replies and the hardware lock, hence
  // notify_all: waking a single thread could pick one whose condition is still false.
  std::condition_variable cv_;
  std::mutex call_mutex_;  // the firmware's calls, one at a time
  std::thread thread_;
  bool stop_ = true;

  bool running_ = false;
  uint32_t load_address_ = 0;
  // Zero means no failed word; a real one always has bit 31 set.
  uint32_t failed_word_ = 0;
  std::string boot_error_;
  uint64_t boots_ = 0;
  uint64_t epoch_ = 0;  // moves at every stop: work of an earlier run is dropped
  SlaveCpu::Behaviour behaviour_ = SlaveCpu::Behaviour::kServe;
  uint32_t param_area_ = 0;

  uint32_t seen_master_call_ = 0;
  uint32_t seen_master_ret_ = 0;
  // Kept across acknowledgements, as the call half and the return half share one register.
  uint32_t resp_status_ = 0;
  std::deque<SlaveCall> waiting_;
  std::deque<SlaveCall> log_;
  uint64_t received_ = 0;

  uint32_t call_session_ = 0;
  uint32_t ret_session_ = 0;
  bool call_in_flight_ = false;
  bool call_refused_ = false;
  bool ret_in_flight_ = false;
  std::set<uint16_t> awaiting_;
  std::map<uint16_t, std::vector<uint32_t>> replies_;
  uint64_t dropped_returns_ = 0;

  Holder lock_holder_ = kFree;
  uint64_t lock_contention_ = 0;

  std::map<uint32_t, Entry> routines_;
  BuiltinRoutines builtin_;
  SlaveAv av_;
  IdctFirmware idct_;
};

// --- the public face ---

SlaveCpu::SlaveCpu() : impl_(new Impl) {}
SlaveCpu::~SlaveCpu() { Stop(); }

bool SlaveCpu::Attach() { return impl_->Start(); }
void SlaveCpu::Stop() { impl_->Shutdown(); }

// Boots at the model's fixed address without an image check, restarting a firmware that is already
// running.
void SlaveCpu::Run() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  // The start word of the firmware's load address, so that a later look at the register agrees.
  impl_->Store(kControl0, 4, 0x80000000u | 0x20000u | (kSlaveFirmwareAddress >> 12));
  impl_->BootLocked(kSlaveFirmwareAddress, false);
}

// Starts a new run at the current load address, or at the default one when halted. Calls waiting
// in the old run are lost.
void SlaveCpu::Restart() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  impl_->BootLocked(impl_->running_ ? impl_->load_address_ : kSlaveFirmwareAddress, false);
}

bool SlaveCpu::Running() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  return impl_->running_;
}

void SlaveCpu::SampleRunControl() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  impl_->SampleLocked();
}

std::string SlaveCpu::BootError() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  return impl_->boot_error_;
}

uint64_t SlaveCpu::Boots() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  return impl_->boots_;
}

void SlaveCpu::SetBehaviour(Behaviour behaviour) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  impl_->behaviour_ = behaviour;
  // The ready word depends on the behaviour, so it is rewritten at once rather than at the next
  // boot.
  impl_->SetReadyLocked();
}

bool SlaveCpu::AddRoutine(const std::string& name, SlaveRoutine routine) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  return impl_->AddRoutineLocked(name, std::move(routine));
}

bool SlaveCpu::AddRoutines(std::initializer_list<SlaveRoutineEntry> table) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  bool all = true;
  // The add stands before `&& all`, so the remaining entries are still registered after one fails.
  for (const SlaveRoutineEntry& e : table) all = impl_->AddRoutineLocked(e.name, e.routine) && all;
  return all;
}

void SlaveCpu::RemoveRoutine(const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  impl_->routines_.erase(SlaveNameHash(name.c_str()));
}

int SlaveCpu::CallMaster(const char* name, const uint32_t* args, uint32_t* results, bool wait_return,
                         int timeout_ms) {
  return impl_->CallMaster(name, args, results, wait_return, timeout_ms);
}

std::vector<SlaveCall> SlaveCpu::Calls() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  return std::vector<SlaveCall>(impl_->log_.begin(), impl_->log_.end());
}

// Counts only calls still in the log, so the result can fall short once more than 1024 have been
// accepted.
size_t SlaveCpu::CallCount(const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  return static_cast<size_t>(
      std::count_if(impl_->log_.begin(), impl_->log_.end(), [&](const SlaveCall& c) { return c.name == name; }));
}

// `count` is a total since construction, not since this call, and boots do not reset it. A call
// counts when accepted, which may be before its routine has run.
bool SlaveCpu::WaitCalls(size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(impl_->mu_);
  return impl_->cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return impl_->received_ >= count; });
}

uint64_t SlaveCpu::DroppedReturns() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  return impl_->dropped_returns_;
}

SlaveState SlaveCpu::State() { return impl_->builtin_.State(); }

void SlaveCpu::TakeLock() { impl_->TakeFirmwareLock(); }
void SlaveCpu::ReleaseLock() { impl_->ReleaseFirmwareLock(); }

SlaveAv& SlaveCpu::Av() { return impl_->av_; }

uint64_t SlaveCpu::LockContention() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  return impl_->lock_contention_;
}

}  // namespace sim
