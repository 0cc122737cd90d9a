/*
 * Plays the modem and the centre behind it on one background thread. The thread sleeps in poll on
 * the line and an eventfd, appends what the set wrote to in_, and cuts that into command lines, a
 * host number or data units according to mode_. Replies are queued in out_ and written by the same
 * thread. Buffers, mode and records are shared with the test's threads under mutex_; answers_ and
 * host_ are set without it, hence before Start.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

#include "sim/pty_modem.h"

namespace sim {

namespace {
std::string Result(int code) { return std::to_string(code) + "\r"; }
}  // namespace

Modem::~Modem() { Stop(); }

// Only the state of the conversation is reset here: records and counters go on adding up when the
// modem is started again.
bool Modem::Start(const std::string& device) {
  Stop();
  if (!line_.Open(device)) return false;
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    line_.Close();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    mode_ = Mode::kCommand;
    in_.clear();
    out_.clear();
    text_.clear();
    next_block_ = -1;
  }
  thread_ = std::thread(&Modem::Run, this);
  return true;
}

// The thread polls wake_ and the line, so both are closed only after the join. stop_ is set before
// the wake, because the poll has no timeout and the woken thread must find it true.
void Modem::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    Wake();
    thread_.join();
  }
  if (wake_ >= 0) close(wake_);
  wake_ = -1;
  line_.Close();
}

void Modem::Run() {
  for (;;) {
    short out_events = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // POLLOUT is asked for only while a reply waits; a writable line would otherwise end every
      // poll at once.
      if (!out_.empty()) out_events = POLLOUT;
    }
    pollfd pfd[2] = {{line_.fd(), static_cast<short>(POLLIN | out_events), 0}, {wake_, POLLIN, 0}};
    if (poll(pfd, 2, -1) < 0 && errno != EINTR) break;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) break;
    if (pfd[1].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] const ssize_t n = read(wake_, &count, sizeof count);
    }
    if (pfd[0].revents & POLLIN) {
      const std::string bytes = line_.ReadAvailable();
      Take(bytes.data(), bytes.size());
    }
    if (!out_.empty()) {
      // Never blocks: what the set does not take now waits for the next POLLOUT.
      const ssize_t n = write(line_.fd(), out_.data(), out_.size());
      if (n > 0) out_.erase(0, static_cast<size_t>(n));
    }
  }
}

void Modem::Answer(const std::string& bytes) { out_ += bytes; }

void Modem::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);  // a fresh counter takes it
}

void Modem::Take(const char* data, size_t size) {
  in_.append(data, size);
  while (!in_.empty()) {
    if (mode_ != Mode::kCommand && in_.compare(0, 3, "+++") == 0) {
      in_.erase(0, 3);
      mode_ = Mode::kCommand;
      Answer(Result(kOk));
      continue;
    }
    if (mode_ == Mode::kData) {
      // Zero means an incomplete unit: its bytes stay in in_ and are examined again from the start
      // when more arrive.
      const size_t used = DataUnit();
      if (used == 0) break;
      in_.erase(0, used);
      continue;
    }
    const size_t cr = in_.find('\r');
    if (cr == std::string::npos) break;
    std::string line = in_.substr(0, cr);
    in_.erase(0, cr + 1);
    CommandLine(std::move(line));
  }
  changed_.notify_all();
}

void Modem::CommandLine(std::string line) {
  if (mode_ == Mode::kLink) {
    // The host number: echoed once (a number sent again after ERR INV hears the service signal
    // alone), then the service signal.
    const bool known = host_.empty() || line == host_;
    // With host number "56", a first "12" is answered "12\r\n\r\nERR INV\r\n" and stays in this
    // mode; "56" sent next gets just "\r\nCOM\r\n" and opens the data phase.
    Answer((echoed_ ? std::string() : line + "\r\n") + (known ? "\r\nCOM\r\n" : "\r\nERR INV\r\n"));
    echoed_ = true;
    if (known) {
      mode_ = Mode::kData;
      next_block_ = -1;
      text_.clear();
    }
    return;
  }
  // Text ahead of "at" is dropped, so "+++ath" received in command mode counts as "ath". Only
  // lower case matches.
  const size_t at = line.find("at");
  if (at == std::string::npos) return;
  line.erase(0, at);
  commands_.push_back(line);
  const std::string body = line.substr(2);
  if (!body.empty() && body[0] == 'd') {
    size_t i = 1;
    if (i < body.size() && (body[i] == 't' || body[i] == 'p')) i++;
    std::string number;
    for (; i < body.size(); i++) {
      if (std::isdigit(static_cast<unsigned char>(body[i]))) number += body[i];
    }
    dialled_.push_back(number);
    const auto found = answers_.find(number);
    const int code = found == answers_.end() ? kConnect : found->second;
    Answer(Result(code));
    if (code == kConnect || code == 5 || code == 10) {
      mode_ = Mode::kLink;
      echoed_ = false;
    }
  } else if (!body.empty() && body[0] == 'h') {
    hang_ups_++;
    Answer(Result(kOk));
  }
}

size_t Modem::DataUnit() {
  const uint8_t first = static_cast<uint8_t>(in_[0]);
  if (first == basic::kEnq) {
    next_block_ = -1;
    text_.clear();
    Answer(std::string(1, static_cast<char>(basic::kAck)));
    return 1;
  }
  // An EOT without frames before it still adds an empty text. next_block_ is kept, so the
  // numbering runs on into the next text unless ENQ comes first.
  if (first == basic::kEot) {
    texts_.push_back(text_);
    text_.clear();
    Answer(std::string(1, static_cast<char>(basic::kAck)));
    return 1;
  }
  if (first != basic::kDle) {
    Answer(std::string(1, static_cast<char>(basic::kNak)));
    return 1;  // a stray byte: the set hears NAK
  }
  if (in_.size() < 2) return 0;
  if (static_cast<uint8_t>(in_[1]) != basic::kStx) {
    Answer(std::string(1, static_cast<char>(basic::kNak)));
    return 1;
  }
  // The frame's end: DLE ETX (a doubled DLE is data), then the two check bytes.
  size_t i = 4;
  // The scan begins behind the four header bytes, so a block number equal to DLE is not mistaken
  // for one. With one plain data byte the closing DLE is at 5 and the frame has 9 bytes. If no end
  // is found, i is at least size - 1 and the check below waits for more.
  for (; i + 1 < in_.size(); i++) {
    if (static_cast<uint8_t>(in_[i]) != basic::kDle) continue;
    if (static_cast<uint8_t>(in_[i + 1]) == basic::kEtx) break;
    i++;
  }
  if (i + 4 > in_.size()) return 0;
  const size_t end = i + 4;
  uint8_t bn = 0;
  std::string data;
  const bool good = basic::DecodeFrame(in_.substr(0, end), &bn, &data);
  if (good && (next_block_ < 0 || bn == next_block_)) {
    text_ += data;
    blocks_++;
    // Numbers wrap at 256: after block 0xFF the next is 0, and a repeated 0xFF is still recognised
    // as the block before, (0 + 255) & 0xFF.
    next_block_ = (bn + 1) & 0xFF;
    Answer(std::string(1, static_cast<char>(basic::kAck)));
  } else if (good && bn == ((next_block_ + 255) & 0xFF)) {
    Answer(std::string(1, static_cast<char>(basic::kAck)));  // heard again: kept once
  } else {
    Answer(std::string(1, static_cast<char>(basic::kNak)));
  }
  return end;
}

// Replies already queued still go out ahead of the "3", and an unfinished text never reaches
// Texts(). The wake is needed because the thread may be in a poll that does not watch for POLLOUT.
void Modem::HangUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = Mode::kCommand;
  in_.clear();
  Answer(Result(kNoCarrier));
  Wake();
}

std::vector<std::string> Modem::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::vector<std::string> Modem::Dialled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dialled_;
}

std::vector<std::string> Modem::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_;
}

int Modem::Blocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_;
}

int Modem::HangUps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hang_ups_;
}

// Counts the texts since construction, not since the call, so it returns at once when enough are
// there already.
bool Modem::WaitTexts(size_t n, int guard_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(guard_ms), [&] { return texts_.size() >= n; });
}

bool Modem::WaitHangUps(int n, int guard_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(guard_ms), [&] { return hang_ups_ >= n; });
}

}  // namespace sim
