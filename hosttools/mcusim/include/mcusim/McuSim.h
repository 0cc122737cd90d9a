// The simulated microcontroller: the far end of serialbridge's serial line.
//
// It speaks the serial frame (0xFF payload L checksum 0xFE): commands from the main processor are
// acknowledged ('q', with bit 7 set as the microcontroller sends it) or answered with a reply ('s'
// and four data bytes); key and raw frames go the other way. It keeps a clock, the wake-up and
// service times, the power-on mode, version, MAC address and image address, and records power
// off, resets, watchdog and the other switches, so tests and the run script can look at them. Faults
// can be injected: no answer at all, or answers that come late.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace mcusim {

struct ServiceTime {
  bool set = false;
  uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // year - 2000
};

struct McuState {
  // Answered to requests.
  int64_t clock_seconds = 0;  // UTC seconds since 1970
  uint32_t version = 0x010000;
  uint8_t power_on_mode = 0;          // 'S' (set with '"')
  uint8_t power_on_drive_status = 0;  // '1'
  uint8_t mac[6] = {0x00, 0x1c, 0x7e, 0x00, 0x00, 0x01};
  bool mac_writes_lost = false;      // fault: MAC writes acknowledged but not kept (a worn EEPROM)
  uint32_t image_address[2] = {0x80000000u, 0x00400000u};
  // Recorded commands.
  ServiceTime service[6];  // wake-up, EPG, ES download, frequency lists, BS logo, CS logo
  int source_code = -1, key_lock = -1, power_state = -1, sw_state = -1, backlight_on = -1, mute_on = -1;
  int watchdog_value = -1, gpio14 = -1, gpio36 = -1, gpio41 = -1;
  int power_offs = 0, resets = 0, auto_resets = 0, watchdog_kicks = 0, pro_actives = 0;
  // The power off and the microcontroller reset cut the main processor's power ("mcusim: power cut"
  // in the log): the main program ends there. The clock and the service times stay.
  int power_cuts = 0;
  // Link health.
  int commands = 0;          // command frames received (resends included)
  int duplicates = 0;        // frames identical to the one before (the bridge sending again)
  int pairing_errors = 0;    // a two-frame command broken up by another command
  int unknown_commands = 0;
  int bad_frames = 0;        // failed checksum (answered with a negative acknowledgement)
  int events_sent = 0;
  int events_acked = 0;
  int replies_pending = 0;   // late replies not yet sent
};

// A key as the simulator names it: its key number and table (0: table 1, 1: table 2).
struct KeySpec {
  uint8_t number = 0;
  uint8_t table = 0;
};
// Key names: POWER, UP, DOWN, LEFT, RIGHT, OK, BACK, 1 .. 12, CH_UP, CH_DOWN, VOL_UP, VOL_DOWN, MUTE,
// MENU, GUIDE, LIST, INFO, or a key number (decimal or 0x..). False for an unknown name.
bool LookupKey(const std::string& name, KeySpec* out);

class McuSim {
 public:
  // `fd`: the microcontroller's side of the serial line (read and written; not closed here).
  explicit McuSim(int fd);
  ~McuSim();
  McuSim(const McuSim&) = delete;
  McuSim& operator=(const McuSim&) = delete;

  void Start();
  void Stop();

  // Frames to the main processor.
  bool SendKey(const KeySpec& key, bool repeat);
  bool SendRaw(uint32_t value);
  bool SendBridgeQuit();  // {0x7D, 2}: the bridge ends

  // Faults: no answer to any command while on; answers (acknowledgements and replies) delayed.
  void SetNoReply(bool on);
  void SetReplyDelayMs(int ms);

  // State, and changes to what the microcontroller answers.
  McuState State();
  void Update(const std::function<void(McuState&)>& change);
  // Waits (up to timeout_ms of real time) until `done` holds for the state; false after the time,
  // or at once when the simulator is stopped.
  bool WaitFor(const std::function<bool(const McuState&)>& done, int timeout_ms);
  // Waits `ms` of real time: true, or false as soon as the simulator is stopped (a script's sleep).
  bool Pause(int ms);
  // Command payloads received, in order.
  std::vector<std::vector<uint8_t>> Commands();
  // One line summing up the state ("sw_state=1 power_offs=0 ...").
  std::string Describe();

 private:
  struct Delayed {
    uint64_t due_ns;
    std::vector<uint8_t> payload;
  };

  void ReaderLoop();
  void SenderLoop();
  void HandleFrame(const uint8_t* payload, int length);
  // Handles one command under the lock; returns the answer payload (5 bytes), or empty for none.
  std::vector<uint8_t> Execute(const uint8_t* p, int length);
  void CheckPairing(const uint8_t* p);
  bool WritePayload(const uint8_t* payload, int n);
  void Changed();
  bool Stopping();

  int fd_;
  int stop_pipe_[2] = {-1, -1};
  std::mutex mutex_;        // state_, faults, commands_
  std::mutex write_mutex_;  // the serial line
  McuState state_;
  uint64_t clock_base_ms_ = 0;  // monotonic time at which state_.clock_seconds held
  bool no_reply_ = false;
  int reply_delay_ms_ = 0;
  std::vector<std::vector<uint8_t>> commands_;
  std::vector<uint8_t> last_command_;
  uint8_t expect_second_ = 0;
  uint8_t expect_kind_ = 0;
  uint8_t pending_date_[3] = {0, 0, 0};
  std::vector<Delayed> delayed_;
  plat::WaitPoint delayed_point_;
  plat::WaitPoint changed_point_;
  bool stopping_ = false;
  std::thread reader_;
  std::thread sender_;
};

class SerialLine;
// Tells the bridge at the other end of `line` to end ({0x7D, 2}) and waits, up to timeout_ms, until
// it has closed its end: the line may only be closed after that, since closing it first hangs the
// bridge's side up and the kernel drops the frame unread (the bridge would then end as if the line
// were lost). True when the bridge closed its end in time.
bool QuitBridge(McuSim& sim, SerialLine& line, int timeout_ms);

// Runs one command line of the control socket or a script and returns the answer line ("ok ...",
// "error: ..." or the state). Commands:
//   key NAME [repeat] [table2]     a key frame          power        the POWER key
//   raw VALUE                      a raw frame          state        the state line
//   fault noreply on|off           fault late MS        fault none
//   set power_on_mode N            set power_on_drive_status N      set version A.B.C
//   wait sw_state N [MS]           waits until the main program told its state
//   wake                           the next wake-up: the clock moves on to the earliest service time
//                                  set (never back), that time is cleared, and the power-on mode the
//                                  main program reads at its start (power_on_drive_status) becomes
//                                  the wake-up's: 3 the automatic power-on, 2 the programme guide,
//                                  5 receiver software, 6 frequency lists, 7 BS logos, 8 CS logos.
//                                  "ok mode N at YYYY-MM-DD hh:mm:ss", or an error when none is set
//   sleep MS                       (scripts)            quit         sets *quit
std::string RunCommand(McuSim& sim, const std::string& line, bool* quit);

}  // namespace mcusim
