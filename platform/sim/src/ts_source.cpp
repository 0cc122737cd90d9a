// The transport-stream source: packets from a file or a buffer, stepped, as fast as consumed, at
// the pace of the stream's PCR, or settled behind the software's readers.
#include "sim/ts_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/env.h"
#include "platform/files.h"

namespace sim {

namespace {
const size_t kPacket = 188;
const uint64_t kPcrHz = 27000000;

// Whether a stop condition is asked about a piece: every one, or the whole packets of `until_pid`.
bool Asks(const uint8_t* piece, size_t length, int until_pid) {
  return until_pid < 0 || (length == kPacket && (((piece[1] & 0x1F) << 8) | piece[2]) == until_pid);
}
}  // namespace

TsSource::TsSource(DemuxModel& demux, int input) : demux_(demux), input_(input) {}

TsSource::~TsSource() { Stop(); }

bool TsSource::Open(const std::string& path, size_t window) {
  std::lock_guard<std::mutex> lock(mutex_);
  data_.clear();
  data_.shrink_to_fit();
  window = std::max(window, 4 * kPacket);
  if (!reader_.Open(path)) {
    bytes_ = nullptr;
    size_ = 0;
    more_ = false;
    return false;
  }
  path_ = path;
  if (window_size_ != window || !window_) {
    window_.reset(new uint8_t[window]);  // not zero-filled: only what was read is looked at
    window_size_ = window;
  }
  read_failed_ = false;
  finished_ = false;
  have_base_ = false;
  pcr_pid_ = -1;
  RestartFile();
  return !read_failed_;
}

bool TsSource::ReadFailed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return read_failed_;
}

void TsSource::RestartFile() {
  bytes_ = window_.get();
  size_ = 0;
  pos_ = 0;
  more_ = true;
  if (!reader_.Rewind() && (reader_.AtEnd() || reader_.Failed())) {
    more_ = false;  // a pipe read to its end does not start again
    return;
  }
  Fill();
}

bool TsSource::Fill() {
  if (!more_) return false;
  if (pos_ > 0) {
    std::memmove(window_.get(), window_.get() + pos_, size_ - pos_);
    size_ -= pos_;
    pos_ = 0;
  }
  if (size_ == window_size_) {
    // A damaged stretch longer than the window: it grows, within bounds.
    if (window_size_ >= kMaxWindow) return false;
    const size_t bigger = std::min(window_size_ * 2, kMaxWindow);
    std::unique_ptr<uint8_t[]> grown(new uint8_t[bigger]);
    std::memcpy(grown.get(), window_.get(), size_);
    window_ = std::move(grown);
    window_size_ = bigger;
  }
  bytes_ = window_.get();
  const size_t got = reader_.Read(window_.get() + size_, window_size_ - size_);
  size_ += got;
  if (reader_.Failed()) read_failed_ = true;
  if (reader_.AtEnd() || reader_.Failed()) more_ = false;
  return got > 0;
}

void TsSource::Ahead(size_t ahead) {
  // A full window is not grown for it: only a damaged stretch grows the window (Next). Nor is it
  // filled for more than a quarter of it: a fill first moves what is left to the front, and asking
  // for a batch of 192 KiB ahead moved three bytes for every byte read in a window of 256 KiB, and
  // the whole rest at every batch in one of 64 KiB. A batch that reaches the window's end is cut
  // there; the next one follows a fill.
  ahead = std::min(ahead, std::max<size_t>(window_size_ / 4, kPacket + 1));
  if (more_ && size_ - pos_ < ahead && size_ - pos_ < window_size_) Fill();
}

void TsSource::SetData(std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  reader_.Close();
  more_ = false;
  data_ = std::move(bytes);
  bytes_ = data_.data();
  size_ = data_.size();
  pos_ = 0;
  finished_ = false;
  have_base_ = false;
  pcr_pid_ = -1;
}

void TsSource::SetView(const uint8_t* bytes, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  reader_.Close();
  more_ = false;
  data_.clear();
  data_.shrink_to_fit();
  bytes_ = bytes;
  size_ = bytes ? size : 0;
  pos_ = 0;
  finished_ = false;
  have_base_ = false;
  pcr_pid_ = -1;
}

void TsSource::Rewind() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (reader_.IsOpen()) RestartFile();
  pos_ = 0;
  finished_ = false;
  have_base_ = false;
}

bool TsSource::IsStart(size_t at) const {
  const uint8_t* d = bytes_;
  return d[at] == 0x47 && ((at + kPacket == size_ && !more_) || (at + kPacket < size_ && d[at + kPacket] == 0x47));
}

void TsSource::PassOverUnfed() {
  if (pids_.empty()) return;
  for (;;) {
    Ahead(kPacket + 1);
    if (pos_ + kPacket > size_ || !(!more_ || pos_ + kPacket < size_) || !IsStart(pos_) || Fed(bytes_ + pos_)) return;
    pos_ += kPacket;
  }
}

bool TsSource::Next(const uint8_t** data, size_t* length) {
  PassOverUnfed();
  Ahead(kPacket + 1);
  if (pos_ >= size_) return false;
  if ((!more_ || pos_ + kPacket < size_) && IsStart(pos_)) {
    *data = bytes_ + pos_;
    *length = kPacket;
    pos_ += kPacket;
    return true;
  }
  // Damaged or truncated: hand the piece up to the next packet start over as it is. Where the
  // answer lies beyond the window, more of the file is read first (the window moves, the piece
  // stays whole).
  size_t next = pos_ + 1;
  for (;;) {
    while (next < size_ && (!more_ || next + kPacket < size_) && !IsStart(next)) next++;
    if (next >= size_ ? !more_ : (!more_ || next + kPacket < size_)) break;
    const size_t from = pos_;
    const bool grew = Fill();
    next -= from - pos_;  // the window moved
    if (!grew && more_) {
      next = size_;  // longer than the largest window: handed over in pieces
      break;
    }
  }
  *data = bytes_ + pos_;
  *length = next - pos_;
  pos_ = next;
  return true;
}

bool TsSource::PcrOf(const uint8_t* p, uint64_t* pcr) const {
  if (!(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) return false;
  uint64_t base = (uint64_t(p[6]) << 25) | (uint64_t(p[7]) << 17) | (uint64_t(p[8]) << 9) | (uint64_t(p[9]) << 1) |
                  (p[10] >> 7);
  uint64_t ext = (uint64_t(p[10] & 1) << 8) | p[11];
  *pcr = base * 300 + ext;
  return true;
}

size_t TsSource::WholePacketsAt(size_t max) const {
  // A file played in blocks: a packet counts once the byte after it is in the window.
  const size_t size = size_;
  const uint8_t* d = bytes_;
  constexpr size_t kPrefetch = 16 * kPacket;
  size_t n = 0;
  for (size_t at = pos_; n < max && at + kPacket <= size && d[at] == 0x47 && Fed(d + at); at += kPacket, n++) {
    // The first look at a packet waits for memory: the header 16 packets on is asked for now.
    if (at + kPrefetch < size) __builtin_prefetch(d + at + kPrefetch);
    if (at + kPacket < size) {
      if (d[at + kPacket] != 0x47) break;  // a damaged one: Next() hands it over alone
    } else if (more_) {
      break;  // the byte after it is not read yet
    }
  }
  return n;
}

size_t TsSource::GatherFedLocked(size_t run, size_t max, const Until& until, int until_pid, bool* chosen) {
  if (!gather_) {
    gather_.reset(new uint8_t[kPacket * kBatch]);
    gather_ends_.resize(kBatch);
  }
  max = std::min(max, kBatch);
  const uint8_t* d = bytes_;
  std::memcpy(gather_.get(), d + pos_, kPacket * run);
  for (size_t n = 0; n < run; n++) gather_ends_[n] = pos_ + kPacket * (n + 1);
  for (size_t at = pos_ + kPacket * run; run < max && at + kPacket <= size_ && IsStart(at); at += kPacket) {
    if (!Fed(d + at)) continue;
    std::memcpy(gather_.get() + kPacket * run, d + at, kPacket);
    gather_ends_[run++] = at + kPacket;
    if (until && Asks(d + at, kPacket, until_pid) && until(d + at, kPacket)) {
      *chosen = true;
      break;
    }
  }
  return run;
}

size_t TsSource::FeedSomeLocked(size_t max, const Until& until, bool* hit, int until_pid) {
  PassOverUnfed();
  Ahead(max * kPacket + 1);
  const uint8_t* first = bytes_ + pos_;
  size_t run = WholePacketsAt(max);
  if (run == 0) {
    const uint8_t* p;
    size_t n;
    if (!Next(&p, &n)) return 0;
    demux_.FeedPacket(p, n, input_);
    if (tap_) tap_(p, n, input_);
    fed_++;
    if (until && Asks(p, n, until_pid) && until(p, n)) *hit = true;
    return 1;
  }
  bool chosen = false;  // `until` chose the run's last packet (asked once a packet)
  if (until) {
    for (size_t i = 0; i < run; i++) {
      const uint8_t* p = first + kPacket * i;
      if (Asks(p, kPacket, until_pid) && until(p, kPacket)) {
        run = i + 1;
        chosen = true;
        break;
      }
    }
  }
  // Packets of PIDs not fed after the run: the PID filter in front of the demultiplexer lets the
  // fed ones through together, so they are copied into one run (one interrupt for it).
  const size_t after = pos_ + kPacket * run;
  const bool gathered =
      !chosen && run < std::min(max, kBatch) && !pids_.empty() && after + kPacket <= size_ && IsStart(after) &&
      !Fed(bytes_ + after);
  if (gathered) {
    run = GatherFedLocked(run, max, until, until_pid, &chosen);
    first = gather_.get();
  }
  const size_t fed = demux_.FeedPackets(first, run, input_);
  if (tap_) {
    for (size_t i = 0; i < fed; i++) tap_(first + kPacket * i, kPacket, input_);
  }
  if (chosen && fed == run) *hit = true;
  if (!gathered) pos_ += kPacket * fed;
  else if (fed) pos_ = gather_ends_[fed - 1];
  fed_ += fed;
  return fed;
}

size_t TsSource::Step(size_t packets) {
  size_t done = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint8_t* p;
  size_t n;
  while (done < packets && Next(&p, &n)) {
    fed_++;
    demux_.FeedPacket(p, n, input_);
    if (tap_) tap_(p, n, input_);
    done++;
  }
  return done;
}

size_t TsSource::StepConsumed(size_t packets, const Until& until, int until_pid) {
  size_t done = 0;
  bool hit = false;
  while (done < packets && !hit) {
    if (!demux_.WaitRoom([this] { return stop_.load(); })) break;
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t fed = FeedSomeLocked(std::min(packets - done, kBatch), until, &hit, until_pid);
    if (fed == 0 && pos_ >= size_) break;
    done += fed;
  }
  return done;
}

bool TsSource::HasPcrClockLocked() const {
  int pid = -1;
  int count = 0;
  auto scan = [&](const uint8_t* d, size_t size) {
    for (size_t at = 0; at + kPacket <= size && count < 2; at += kPacket) {
      uint64_t pcr;
      if (d[at] != 0x47 || !PcrOf(d + at, &pcr)) continue;
      const int p = ((d[at + 1] & 0x1F) << 8) | d[at + 2];
      if (pid < 0) pid = p;
      if (p == pid) count++;
    }
  };
  if (!reader_.IsOpen()) {
    scan(bytes_, size_);
    return count >= 2;
  }
  // A file played in blocks: looked through from its start in blocks of whole packets (a pipe
  // cannot be read twice: only what the window holds).
  plat::BlockReader again;
  if (!again.Open(path_)) {
    scan(bytes_, size_);
    return count >= 2;
  }
  std::unique_ptr<uint8_t[]> block(new uint8_t[kPacket * 4096]);
  while (count < 2) {
    const size_t got = again.Read(block.get(), kPacket * 4096);
    scan(block.get(), got);
    if (got < kPacket * 4096) break;
  }
  return count >= 2;
}

bool TsSource::HasPcrClock() {
  std::lock_guard<std::mutex> lock(mutex_);
  return HasPcrClockLocked();
}

void TsSource::Run(Pace pace, bool loop) {
  plat::Clock& clock = plat::GetClock();
  Settle settle;  // set while nothing plays: the same for the whole play
  size_t waiting = 0;  // sections delivered since settled play last waited for them
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pace == Pace::kPcr && !HasPcrClockLocked()) pace = Pace::kConsumed;  // nothing to pace by
    if (pace == Pace::kSettled) settle = settle_;
  }
  for (;;) {
    if (stop_) return;
    // Until the PCR clock has its base, packets go out as they are consumed.
    bool consumed = pace == Pace::kConsumed || pace == Pace::kSettled;
    if (pace == Pace::kPcr) {
      std::lock_guard<std::mutex> lock(mutex_);
      consumed = !have_base_;
    }
    if (consumed && !demux_.WaitRoom([this] { return stop_.load(); })) return;
    std::unique_lock<std::mutex> lock(mutex_);
    PassOverUnfed();
    Ahead(kPacket + 1);
    if (pos_ >= size_) {
      if (!loop || size_ == 0) {
        finished_ = true;
        finished_cv_.notify_all();
        return;
      }
      if (reader_.IsOpen()) RestartFile();
      pos_ = 0;
      have_base_ = false;
      continue;
    }
    if (pace == Pace::kConsumed) {
      // A batch, while the filters have room; the wait above covers the rest.
      FeedSomeLocked(kBatch, nullptr, nullptr);
      continue;
    }
    if (pace == Pace::kSettled) {
      // A packet ends at most a few sections, far fewer than a reader's queue holds: a run of
      // packets goes up to the one that starts as many sections as the caller still lets wait (its
      // payload unit starts one or more), one interrupt for what the run delivered, and once that
      // many wait they are taken before the next packet comes.
      const uint64_t delivered = demux_.Stats().delivered;
      const size_t allowed = std::max<size_t>(settle.sections, 1) - waiting;
      size_t starts = 0;
      bool enough = false;
      const Until last_start = [&](const uint8_t* p, size_t n) {
        return n == kPacket && (p[1] & 0x40) && ++starts == allowed;
      };
      if (FeedSomeLocked(kBatch, last_start, &enough) == 0) continue;
      lock.unlock();
      waiting += demux_.Stats().delivered - delivered;
      if (waiting < std::max<size_t>(settle.sections, 1)) continue;
      waiting = 0;
      if (!demux_.WaitIdle([this] { return stop_.load(); })) return;
      SettleStep(settle);
      continue;
    }
    const size_t before = pos_;
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!Next(&p, &n)) continue;
    uint64_t pcr;
    if (n == kPacket && PcrOf(p, &pcr)) {
      int pid = ((p[1] & 0x1F) << 8) | p[2];
      if (pcr_pid_ < 0) pcr_pid_ = pid;
      if (pid == pcr_pid_) {
        // A jump backwards or of more than a second is a discontinuity: the clock starts again.
        if (!have_base_ || pcr < last_pcr_ || pcr - last_pcr_ > kPcrHz) {
          have_base_ = true;
          base_pcr_ = pcr;
          base_ns_ = clock.MonotonicNs();
        }
        last_pcr_ = pcr;
        const uint64_t due = base_ns_ + (pcr - base_pcr_) * 1000 / 27;
        if (clock.MonotonicNs() < due) {
          pos_ = before;  // fed when it is due
          lock.unlock();
          uint64_t seen = wake_.Sequence();
          if (stop_) return;
          clock.Wait(wake_, seen, due);
          continue;
        }
      }
    }
    if (consumed && n == kPacket) {
      // Before the clock has its base: only while a ring of its PID has room, as above.
      if (demux_.FeedPackets(p, 1, input_) == 0) {
        pos_ = before;
        continue;
      }
    } else {
      demux_.FeedPacket(p, n, input_);
    }
    if (tap_) tap_(p, n, input_);
    fed_++;
  }
}

void TsSource::SettleStep(const Settle& settle) {
  uint32_t mark = 0;
  if (!settle.post || !settle.passed || !settle.point || stop_ || !settle.post(&mark)) return;
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(kSettleLimitMs);
  for (;;) {
    const uint64_t seen = settle.point->Sequence();
    if (stop_ || settle.passed(mark)) return;
    if (clock.Wait(*settle.point, seen, deadline) == plat::WaitResult::kTimedOut) {
      if (stop_ || settle.passed(mark)) return;
      std::lock_guard<std::mutex> lock(mutex_);
      settle_lapses_++;
      return;
    }
  }
}

bool TsSource::Start(Pace pace, bool loop) {
  if (thread_.joinable() || pace == Pace::kStepped) return false;
  stop_ = false;
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = false;
  thread_ = std::thread([this, pace, loop] { Run(pace, loop); });
  plat::NameThread(thread_.native_handle(), "ts-source");
  return true;
}

void TsSource::Stop() {
  stop_ = true;
  wake_.Signal();
  plat::WaitPoint* settle_point = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    settle_point = settle_.point;
  }
  if (settle_point) settle_point->Signal();
  demux_.WakeWaiters();
  if (thread_.joinable()) thread_.join();
}

bool TsSource::Finished() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

bool TsSource::WaitFinished(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return finished_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return finished_; });
}

void TsSource::SetPacketTap(PacketTap tap) {
  std::lock_guard<std::mutex> lock(mutex_);
  tap_ = std::move(tap);
}

void TsSource::SetPids(const std::vector<uint16_t>& pids) {
  std::lock_guard<std::mutex> lock(mutex_);
  pids_.clear();
  if (pids.empty()) return;
  pids_.assign(0x2000, false);
  for (uint16_t pid : pids) pids_[pid & 0x1FFF] = true;
}

void TsSource::SetSettle(Settle settle) {
  std::lock_guard<std::mutex> lock(mutex_);
  settle_ = std::move(settle);
}

size_t TsSource::SettleLapses() {
  std::lock_guard<std::mutex> lock(mutex_);
  return settle_lapses_;
}

size_t TsSource::PacketsFed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fed_;
}

}  // namespace sim
