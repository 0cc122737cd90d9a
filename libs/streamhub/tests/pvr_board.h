// The board the recording tests run on: the two-CPU channel's direct way, with the second CPU's
// recording routines played by the test (the dump ring the demux fills, the play ring the decoder
// drains), a clock the test moves, and the recording folder under the test's root.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "pvr.h"
#include "tvtest/tvtest.h"

namespace pvrtest {

// Monotonic time that stands still until a wait passes its deadline or the test moves it. Waits
// either really wait (the reader thread's rounds then take real time) or end at once.
class StepClock : public plat::Clock {
 public:
  uint64_t MonotonicNs() override { return now_.load(); }
  int64_t WallNs() override { return static_cast<int64_t>(now_.load()); }
  void SetWallNs(int64_t) override {}
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override;
  void AdvanceMs(uint64_t ms) { now_ += ms * 1000000u; }
  std::atomic<bool> instant{true};

 private:
  void MoveTo(uint64_t ns);
  std::atomic<uint64_t> now_{1000000000ull};
  plat::SystemClock real_;
};

// What the second CPU was asked, and what it answers.
struct Firmware {
  std::mutex mutex;
  uint32_t dump_start = 0, dump_size = 0;
  uint8_t* dump = nullptr;
  uint32_t play_start = 0, play_size = 0;
  uint8_t* play = nullptr;
  uint32_t* play_control = nullptr;
  uint32_t dump_offset = 0;         // where the next piece goes
  uint32_t rate_answer = 0;         // bytes a second the rate check finds (0: no answer)
  std::vector<std::vector<uint8_t>> dump_requests;  // the 268 bytes of each start
  std::vector<std::vector<uint32_t>> read_starts;   // the three words of each read start
  std::vector<uint32_t> commands;                   // "Demux_SendPVRCommand"
  int stop_dumps = 0, stop_reads = 0;
  // g_PVRInfo words 3 and 4 when the reading was stopped (the pending jumps a restart carries).
  std::vector<std::pair<uint32_t, uint32_t>> pending_at_stop;
};
Firmware& Fw();

class PvrBoard : public testing::Test {
 protected:
  static constexpr uint32_t kDumpRingSize = 0x60000;
  static constexpr uint32_t kPlayRingSize = 0x100000;
  static constexpr uint32_t kPiece = 0xC000;

  void SetUp() override { Bring(); }
  void TearDown() override { Down(); }
  // `chip_register` becomes the board's chip-id register before the library starts (0 keeps the
  // board's: a Tarq, chip 0x500).
  void Bring(uint16_t chip_register = 0);
  void Down();

  // The events the callbacks received, in order.
  static std::vector<int> Events();
  static int EventCount(int code);
  // Waits (real time) until event `code` came `count` times.
  static bool WaitEvent(int code, int count = 1);
  static void RecordCallback(int code, int arg);

  // A request and options for `name` of PID 0x100, 188-byte packets, callback RecordCallback.
  static Corv_PVR_RecordRequest Request(const char* name, uint32_t max_size);
  static Corv_PVR_RecordOptions Options();
  static Corv_PVR_PlayStart PlayStart();

  // Puts `size` bytes into the dump ring and gives the notice; waits until the writer took it
  // (the record position moved on by `size`, counted round the circle).
  void Feed(const uint8_t* data, uint32_t size, bool wait = true);
  // Gives a notice as the demux would, without data.
  static void Notice(uint32_t skip, uint32_t size, uint32_t offset);
  // Bytes written since recording started (files completed x file size + position).
  uint64_t Recorded();

  // Takes everything the play ring holds.
  std::vector<uint8_t> DrainPlayRing();

  std::string FilePath(const char* name, int number);

  StepClock clock_;
  uint16_t old_chip_ = 0;
  bool up_ = false;
  uint64_t fed_ = 0;
};

}  // namespace pvrtest
