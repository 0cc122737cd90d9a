// The simulated microcontroller.
#include "mcusim/McuSim.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "mcusim/SerialLine.h"
#include "serialbridge/Protocol.h"

namespace mcusim {

namespace {

constexpr uint8_t kReplyBit = 0x80;  // the microcontroller sets bit 7 of its answers

// Two-frame commands: the first frame's code and the code that must follow it.
uint8_t SecondOf(uint8_t first) {
  // Zero stands for "no second frame due", which works because none of the second codes is 0.
  switch (first) {
    case 0x0e: return 0x0f;  // clock set: date, time
    case 0x2d: return 0x2e;  // service time: date, time
    case 0x37: return 0x38;  // clock read: date, time
    case 0x39: return 0x40;  // MAC read: low, high
    case 0x41: return 0x42;  // MAC write: low, high
    case 0x54: return 0x55;  // image address read
    default: return 0;
  }
}

// Must list the same codes that SecondOf returns; CheckPairing uses it to notice a second frame
// that arrives without its first.
bool IsSecond(uint8_t code) {
  return code == 0x0f || code == 0x2e || code == 0x38 || code == 0x40 || code == 0x42 || code == 0x55;
}

// An answer is five bytes: the type with bit 7 set, then four data bytes, zero where unused.
std::vector<uint8_t> Answer(uint8_t type, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) {
  return {static_cast<uint8_t>(type | kReplyBit), a, b, c, d};
}

std::vector<uint8_t> Ack() { return Answer(PUART_TYPE_ACK); }

// The reverse of the timegm conversions, in UTC, with the year kept as an offset from 2000 (2024
// gives 24). The set flag of *out is left alone.
void SplitTime(int64_t seconds, ServiceTime* out) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  gmtime_r(&t, &tm);
  out->year = static_cast<uint8_t>(tm.tm_year + 1900 - 2000);
  out->month = static_cast<uint8_t>(tm.tm_mon + 1);
  out->day = static_cast<uint8_t>(tm.tm_mday);
  out->hour = static_cast<uint8_t>(tm.tm_hour);
  out->minute = static_cast<uint8_t>(tm.tm_min);
  out->second = static_cast<uint8_t>(tm.tm_sec);
}

// Monotonic time, so a change of the host's wall clock does not move the simulated clock.
uint64_t NowMs() { return plat::GetClock().MonotonicMs(); }

}  // namespace

// Names win over numbers: "1" is the digit key, number 17, while "13" or "0x01" match no name and
// are taken as key numbers 13 and 1. The table is set to 0 here, and *out is untouched on failure.
bool LookupKey(const std::string& name, KeySpec* out) {
  static const struct {
    const char* name;
    uint8_t number;
  } kNames[] = {
      {"UP", 1},       {"DOWN", 2},     {"LEFT", 3},    {"RIGHT", 4},  {"OK", 5},        {"BACK", 6},
      {"POWER", 29},   {"1", 17},       {"2", 18},      {"3", 19},     {"4", 20},        {"5", 21},
      {"6", 22},       {"7", 23},       {"8", 24},      {"9", 25},     {"10", 45},       {"11", 16},
      {"12", 46},      {"CH_UP", 41},   {"CH_DOWN", 42}, {"VOL_UP", 43}, {"VOL_DOWN", 44}, {"MUTE", 38},
      // The keys that open the set's screens: the picture and sound menu, the programme guide, the
      // channel list and the channel banner.
      {"MENU", 30},    {"GUIDE", 65},   {"LIST", 60},   {"INFO", 7},
  };
  for (const auto& k : kNames) {
    if (name == k.name) {
      *out = {k.number, 0};
      return true;
    }
  }
  // A key number of table 1.
  if (name.empty()) return false;
  char* end = nullptr;
  long n = std::strtol(name.c_str(), &end, 0);
  // 127 is the limit because SendKey has seven bits for the number and uses bit 7 for repeat.
  if (!end || *end != '\0' || n < 0 || n > 127) return false;
  *out = {static_cast<uint8_t>(n), 0};
  return true;
}

// The simulated time is clock_seconds plus the whole seconds passed since clock_base_ms_, so the
// two fields must change together. The descriptor stays the caller's to close.
McuSim::McuSim(int fd) : fd_(fd) {
  state_.clock_seconds = plat::GetClock().WallSeconds();
  clock_base_ms_ = NowMs();
}

McuSim::~McuSim() { Stop(); }

// A second call while running does nothing. If the pipe cannot be made, no thread starts, and Stop
// then returns at once.
void McuSim::Start() {
  if (reader_.joinable()) return;
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  stopping_ = false;
  reader_ = std::thread([this] { ReaderLoop(); });
  sender_ = std::thread([this] { SenderLoop(); });
}

// The flag is set first, then every waiter is woken in its own way: the change point for WaitFor
// and Pause, the pipe for the reader's poll, the delay point for the sender. Answers still queued
// are dropped.
void McuSim::Stop() {
  if (!reader_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_point_.Signal();  // ends the waits of WaitFor and Pause
  const char byte = 1;
  ssize_t ignored = write(stop_pipe_[1], &byte, 1);
  (void)ignored;
  delayed_point_.Signal();
  reader_.join();
  sender_.join();
  // The pipe is closed only after both joins, because the reader polls it until it ends.
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
  stop_pipe_[0] = stop_pipe_[1] = -1;
}

// The reader, the sender and the command threads all write here, so write_mutex_ covers the whole
// frame and keeps two frames from mixing. It is separate from mutex_, which callers have released
// by now, so a slow line does not block access to the state. The payload may have at most
// PUART_MAX_PAYLOAD + 1 bytes.
bool McuSim::WritePayload(const uint8_t* payload, int n) {
  uint8_t copy[PUART_MAX_PAYLOAD + 1];
  uint8_t frame[PUART_MAX_FRAME];
  std::memcpy(copy, payload, static_cast<size_t>(n));
  int length = Protocol_wrap_puart(frame, copy, n);
  if (length < 0) return false;
  std::lock_guard<std::mutex> lock(write_mutex_);
  int done = 0;
  while (done < length) {
    ssize_t w = write(fd_, frame + done, static_cast<size_t>(length - done));
    if (w < 0 && errno == EINTR) continue;
    // The line has no room at the moment: wait for space instead of spinning, then go on from the
    // byte reached.
    if (w < 0 && errno == EAGAIN) {
      struct pollfd p = {fd_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (w <= 0) return false;
    done += static_cast<int>(w);
  }
  return true;
}

// The number goes in the low seven bits and repeat in bit 7, so POWER (29) repeated is sent as
// 0x9D. An event counts as sent only if the whole frame was written; the log shows the table
// counted from 1.
bool McuSim::SendKey(const KeySpec& key, bool repeat) {
  const uint8_t payload[5] = {'a', static_cast<uint8_t>((key.number & 0x7F) | (repeat ? 0x80 : 0)), key.table, 0, 0};
  bool ok = WritePayload(payload, 5);
  if (ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.events_sent++;
  }
  Changed();
  std::printf("mcusim: key %d table %d%s %s\n", key.number, key.table + 1, repeat ? " repeat" : "", ok ? "sent" : "NOT sent");
  std::fflush(stdout);
  return ok;
}

// The value goes out with its highest byte first: 0x12345678 becomes 12 34 56 78 after the 'x'.
bool McuSim::SendRaw(uint32_t value) {
  const uint8_t payload[5] = {'x', static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  bool ok = WritePayload(payload, 5);
  if (ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.events_sent++;
  }
  return ok;
}

bool McuSim::SendBridgeQuit() {
  const uint8_t payload[5] = {PUART_TYPE_CONTROL, PUART_CONTROL_QUIT, 0, 0, 0};
  return WritePayload(payload, 5);
}

// The quit frame goes first; the wait then gives up the simulator's own hold on the other end.
// False means either that the frame could not be written or that the other end was still open at
// the timeout.
bool QuitBridge(McuSim& sim, SerialLine& line, int timeout_ms) {
  if (!sim.SendBridgeQuit()) return false;
  return line.WaitPeerClosed(timeout_ms);
}

// Commands are still carried out and counted while this is on; HandleFrame only withholds their
// answers.
void McuSim::SetNoReply(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  no_reply_ = on;
}

// Applies to answers made from now on; those already queued keep their due time. A negative delay
// counts as none.
void McuSim::SetReplyDelayMs(int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  reply_delay_ms_ = ms > 0 ? ms : 0;
}

// Returns a copy with the clock advanced to now and the queue length filled in; the stored clock
// and its base stay as they are.
McuState McuSim::State() {
  std::lock_guard<std::mutex> lock(mutex_);
  McuState s = state_;
  s.clock_seconds += static_cast<int64_t>((NowMs() - clock_base_ms_) / 1000);
  s.replies_pending = static_cast<int>(delayed_.size());
  return s;
}

// The elapsed time is added and the base restarted first, so the change sees the present clock and
// may replace it. It runs with mutex_ held and must not call State, Describe or anything else that
// locks it. Waiters are signalled after the unlock.
void McuSim::Update(const std::function<void(McuState&)>& change) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t now = NowMs();
    state_.clock_seconds += static_cast<int64_t>((now - clock_base_ms_) / 1000);
    clock_base_ms_ = now;
    change(state_);
  }
  Changed();
}

void McuSim::Changed() { changed_point_.Signal(); }

bool McuSim::WaitFor(const std::function<bool(const McuState&)>& done, int timeout_ms) {
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(static_cast<uint64_t>(timeout_ms < 0 ? 0 : timeout_ms));
  for (;;) {
    // The sequence number is taken before the state is tested, so a change that lands between the
    // test and the wait already has a newer number than the one waited on.
    uint64_t seen = changed_point_.Sequence();
    if (done(State())) return true;
    if (clock.MonotonicNs() >= deadline || Stopping()) return false;
    clock.Wait(changed_point_, seen, deadline);
  }
}

// True after the full time, false on a stop. State changes signal the same point and wake this
// loop early, so it checks the deadline and waits again.
bool McuSim::Pause(int ms) {
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(static_cast<uint64_t>(ms < 0 ? 0 : ms));
  for (;;) {
    uint64_t seen = changed_point_.Sequence();
    if (Stopping()) return false;
    if (clock.MonotonicNs() >= deadline) return true;
    clock.Wait(changed_point_, seen, deadline);
  }
}

bool McuSim::Stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

std::vector<std::vector<uint8_t>> McuSim::Commands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

// State takes the lock itself, so this must be called without it. The wakeup field reports service
// kind 0 alone.
std::string McuSim::Describe() {
  McuState s = State();
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "clock=%lld sw_state=%d power_state=%d power_offs=%d resets=%d watchdog=%d kicks=%d backlight=%d "
                "mute=%d source=%d wakeup=%s commands=%d pairing_errors=%d bad_frames=%d events_sent=%d events_acked=%d "
                "power_cuts=%d",
                static_cast<long long>(s.clock_seconds), s.sw_state, s.power_state, s.power_offs, s.resets,
                s.watchdog_value, s.watchdog_kicks, s.backlight_on, s.mute_on, s.source_code,
                s.service[0].set ? "set" : "off", s.commands, s.pairing_errors, s.bad_frames, s.events_sent,
                s.events_acked, s.power_cuts);
  return buf;
}

// One read may bring part of a frame or several frames; the assembler lives across reads to join
// the pieces. The loop ends on a stop, on a read error or when the line is gone.
void McuSim::ReaderLoop() {
  serialbridge::FrameAssembler assembler;
  uint8_t chunk[256];
  uint8_t frame[PUART_MAX_FRAME + 1];
  for (;;) {
    struct pollfd p[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    int rc = poll(p, 2, -1);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 || (p[1].revents & POLLIN)) return;
    // A hang-up counts only when there is nothing to read, so bytes that arrived before it are
    // still handled.
    if (!(p[0].revents & POLLIN)) {
      if (p[0].revents & (POLLERR | POLLNVAL | POLLHUP)) return;  // the line is gone
      continue;
    }
    ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; i++) {
      if (!assembler.Push(chunk[i])) continue;
      const int result = assembler.Take(frame, nullptr);
      if (result < 0) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          state_.bad_frames++;
        }
        std::printf("mcusim: frame with a bad checksum, answered with a negative acknowledgement\n");
        // This answer does not pass through HandleFrame, so the no-reply and delay faults do not
        // affect it.
        const std::vector<uint8_t> nak = Answer(PUART_TYPE_NAK);
        WritePayload(nak.data(), 5);
        Changed();
        continue;
      }
      HandleFrame(frame, result - 1);  // the payload, without the length byte
    }
  }
}

// Acknowledgements of the simulator's own events are counted and get no answer. Other commands run
// under the lock, and the answer is written after it is released, or queued for SenderLoop when a
// delay is set.
void McuSim::HandleFrame(const uint8_t* payload, int length) {
  if (length < 1) return;
  const uint8_t type = payload[0] & 0x7F;
  if (type == PUART_TYPE_ACK || type == PUART_TYPE_NAK) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (type == PUART_TYPE_ACK) state_.events_acked++;
    }
    Changed();
    return;
  }
  if (type == PUART_TYPE_CONTROL) return;
  std::vector<uint8_t> answer;
  int delay_ms = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answer = Execute(payload, length);
    // By now the command has taken effect; only the answer is lost, as on a bad line.
    if (no_reply_) answer.clear();
    delay_ms = reply_delay_ms_;
    if (!answer.empty() && delay_ms > 0) {
      // The due time is in nanoseconds: a delay of 250 ms adds 250,000,000.
      delayed_.push_back({plat::GetClock().MonotonicNs() + static_cast<uint64_t>(delay_ms) * 1000000u, answer});
      answer.clear();
    }
  }
  if (delay_ms > 0) delayed_point_.Signal();
  if (!answer.empty()) WritePayload(answer.data(), static_cast<int>(answer.size()));
  std::fflush(stdout);
  Changed();
}

// Sends one due answer per round, with the lock released during the write, and starts over until
// none is due. Then it sleeps until the earliest due time, or until a signal if the queue is
// empty.
void McuSim::SenderLoop() {
  plat::Clock& clock = plat::GetClock();
  for (;;) {
    uint64_t seen = delayed_point_.Sequence();
    std::vector<uint8_t> due;
    uint64_t next = plat::Clock::kForever;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      const uint64_t now = clock.MonotonicNs();
      for (size_t i = 0; i < delayed_.size(); i++) {
        // Due time decides, not arrival: an answer queued at 0 ms with a delay of 500 goes after
        // one queued at 50 ms with a delay of 100, which is due at 150.
        if (delayed_[i].due_ns <= now) {
          due = delayed_[i].payload;
          delayed_.erase(delayed_.begin() + static_cast<long>(i));
          break;
        }
        if (delayed_[i].due_ns < next) next = delayed_[i].due_ns;
      }
    }
    if (!due.empty()) {
      WritePayload(due.data(), static_cast<int>(due.size()));
      Changed();
      continue;
    }
    clock.Wait(delayed_point_, seen, next);
  }
}

// Needs mutex_ held and five bytes at p. A pair is broken by a wrong code after a first frame, by
// a second frame on its own, or by a 0x2e whose kind in byte 4 differs from that of its 0x2d.
void McuSim::CheckPairing(const uint8_t* p) {
  const uint8_t code = p[0];
  const bool broken = (expect_second_ != 0 && (code != expect_second_ || (code == 0x2e && p[4] != expect_kind_))) ||
                      (expect_second_ == 0 && IsSecond(code));
  if (broken) {
    state_.pairing_errors++;
    std::printf("mcusim: pairing error: expected %02x, got %02x\n", expect_second_, code);
  }
  // The expectation always restarts from the current frame, so one slip counts once: in 0x0e,
  // 0x37, 0x38 the 0x37 is an error, but it opens its own pair and 0x38 fits.
  expect_second_ = SecondOf(code);
  expect_kind_ = p[4];
}

// Runs with mutex_ held and returns the answer without sending it. Short commands are padded with
// zeros in c, so the cases can read all five bytes; the log and the resend test use the full
// frame.
std::vector<uint8_t> McuSim::Execute(const uint8_t* p, int length) {
  uint8_t c[5] = {0, 0, 0, 0, 0};
  std::memcpy(c, p, static_cast<size_t>(length < 5 ? length : 5));
  std::vector<uint8_t> whole(p, p + length);
  commands_.push_back(whole);
  state_.commands++;
  // Any command equal to the one just before counts as a resend. Most cases simply run again, so
  // two 0x15 in a row still add two kicks.
  const bool resent = whole == last_command_;
  if (resent) {
    // The bridge sent the same frame again (our answer was late or lost): answer it again.
    state_.duplicates++;
  } else {
    // Resends skip this check, or a repeated second frame would look like one without its first.
    CheckPairing(c);
  }
  last_command_ = whole;

  const uint64_t now = NowMs();
  const int64_t clock_now = state_.clock_seconds + static_cast<int64_t>((now - clock_base_ms_) / 1000);
  ServiceTime clock_parts;
  SplitTime(clock_now, &clock_parts);
  switch (c[0]) {
    case 0x01:
      if (resent) return Ack();  // the power is already cut: the resend only wants its answer
      state_.power_offs++;
      state_.power_cuts++;
      std::printf("mcusim: power off\nmcusim: power cut\n");
      return Ack();
    case 0x02:
    case 0x03:
      state_.mute_on = c[0] == 0x02;
      return Ack();
    case 0x04:
      state_.pro_actives++;
      return Ack();
    case 0x05:
      // High byte first: 0x01 and 0x2C give 300.
      state_.watchdog_value = c[1] << 8 | c[2];
      std::printf("mcusim: watchdog %d\n", state_.watchdog_value);
      return Ack();
    case 0x0e:
      // The date is only held here; the clock moves when 0x0f brings the time.
      std::memcpy(pending_date_, c + 1, 3);
      return Ack();
    case 0x0f: {
      struct tm tm;
      std::memset(&tm, 0, sizeof tm);
      tm.tm_year = 100 + pending_date_[0];
      tm.tm_mon = pending_date_[1] - 1;
      tm.tm_mday = pending_date_[2];
      tm.tm_hour = c[1];
      tm.tm_min = c[2];
      tm.tm_sec = c[3];
      state_.clock_seconds = static_cast<int64_t>(timegm(&tm));
      // The base must restart with the new clock, or the time since the old base would be added on
      // top of it.
      clock_base_ms_ = now;
      std::printf("mcusim: clock set to %lld\n", static_cast<long long>(state_.clock_seconds));
      return Ack();
    }
    case 0x13:
      state_.power_state = c[1];
      std::printf("mcusim: power state %d\n", c[1]);
      return Ack();
    case 0x14:
      state_.source_code = c[1];
      return Ack();
    case 0x15:
      state_.watchdog_kicks++;
      return Ack();
    case 0x16:
      state_.auto_resets++;
      return Ack();
    case 0x17:
      state_.key_lock = c[1];
      return Ack();
    case 0x21:
      // Byte 1 is the pin and byte 3 its level. Other pins are acknowledged without being stored.
      if (c[1] == 14) state_.gpio14 = c[3];
      else if (c[1] == 36) state_.gpio36 = c[3];
      else if (c[1] == 41) state_.gpio41 = c[3];
      return Ack();
    case 0x22:
      state_.power_on_mode = c[1];
      return Ack();
    case 0x2b:
      // The sense is inverted: 0 means the backlight is on.
      state_.backlight_on = c[1] == 0;
      return Ack();
    case 0x2d:
      // The kind indexes the service array, so a value of 6 or more is acknowledged but not
      // stored.
      if (c[4] < 6) {
        ServiceTime& s = state_.service[c[4]];
        s.year = c[1];
        s.month = c[2];
        s.day = c[3];
      }
      return Ack();
    case 0x2e:
      if (c[4] < 6) {
        ServiceTime& s = state_.service[c[4]];
        s.hour = c[1];
        s.minute = c[2];
        s.second = c[3];
        // All six fields at zero clear the entry. Midnight on a real date stays set, since month
        // and day are not zero.
        s.set = s.year || s.month || s.day || s.hour || s.minute || s.second;
        std::printf("mcusim: service time %d %s\n", c[4], s.set ? "set" : "cleared");
      }
      return Ack();
    case 0x2f:
      state_.sw_state = c[1];
      std::printf("mcusim: sw state %d\n", c[1]);
      return Ack();
    case 0x31:
      return Answer(PUART_TYPE_REPLY, state_.power_on_drive_status);
    case 0x32:
      return Answer(PUART_TYPE_REPLY, static_cast<uint8_t>(state_.version >> 16), static_cast<uint8_t>(state_.version >> 8),
                    static_cast<uint8_t>(state_.version));
    case 0x37:
      return Answer(PUART_TYPE_REPLY, clock_parts.year, clock_parts.month, clock_parts.day);
    case 0x38:
      return Answer(PUART_TYPE_REPLY, clock_parts.hour, clock_parts.minute, clock_parts.second);
    case 0x39:
      return Answer(PUART_TYPE_REPLY, state_.mac[0], state_.mac[1], state_.mac[2]);
    case 0x40:
      return Answer(PUART_TYPE_REPLY, state_.mac[3], state_.mac[4], state_.mac[5]);
    case 0x41:
      // With mac_writes_lost the write is acknowledged but the address stays the same, so a later
      // read returns the old bytes.
      if (!state_.mac_writes_lost) std::memcpy(state_.mac, c + 1, 3);
      return Ack();
    case 0x42:
      if (!state_.mac_writes_lost) std::memcpy(state_.mac + 3, c + 1, 3);
      return Ack();
    case 0x43:
      // A resent reset only wants its answer again; counting it would show two power cuts for one.
      if (resent) return Ack();
      state_.resets++;
      state_.power_cuts++;
      std::printf("mcusim: reset\nmcusim: power cut\n");
      return Ack();
    case 0x53:
      return Answer(PUART_TYPE_REPLY, state_.power_on_mode);
    case 0x54:
    case 0x55: {
      // 0x54 reads word 0 and 0x55 word 1, each sent with its highest byte first.
      const uint32_t w = state_.image_address[c[0] - 0x54];
      return Answer(PUART_TYPE_REPLY, static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
                    static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w));
    }
    default:
      // An unknown command still gets an acknowledgement, so this counter and the log line are
      // what reveal it.
      state_.unknown_commands++;
      std::printf("mcusim: unknown command %02x\n", c[0]);
      return Ack();
  }
}

}  // namespace mcusim
