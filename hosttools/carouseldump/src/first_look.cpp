#include "first_look.h"

#include <algorithm>
#include <cstring>

#include "dsmcc_api.h"

namespace carouseldump {

FirstLook::FirstLook() : gather_slot_(0x2000, 0), first_counters_(0x2000, -1) {}

uint8_t* FirstLook::Space(size_t size) {
  // Kept: from the next packet of the section walk, and from where the counter search is.
  uint64_t keep = packet_at_;
  if (seek_ != Seek::kDone) keep = std::min(keep, counter_at_);
  const size_t drop = static_cast<size_t>(std::min<uint64_t>(keep - base_, end_));
  if (capacity_ - end_ < size && drop > 0) {
    std::memmove(window_.get(), window_.get() + drop, end_ - drop);
    base_ += drop;
    end_ -= drop;
  }
  if (capacity_ - end_ < size) {
    // With room for what a later block leaves unread, so that the next block fits.
    capacity_ = end_ + size + kSlack;
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity_]);
    if (end_) std::memcpy(bigger.get(), window_.get(), end_);
    window_ = std::move(bigger);
  }
  return window_.get() + end_;
}

void FirstLook::Take(size_t size) {
  end_ += std::min(size, capacity_ - end_);
  Run();
}

void FirstLook::End() {
  ended_ = true;
  Run();
}

void FirstLook::Run() {
  Counters();
  // The sections: packets 188 bytes apart from the input's start, as they come.
  for (; packet_at_ + 188 <= size(); packet_at_ += 188) Packet(At(packet_at_));
}

void FirstLook::Counters() {
  const uint64_t avail = size();
  while (seek_ == Seek::kStart) {
    if (counter_at_ + 188 > avail) {
      if (ended_) seek_ = Seek::kDone;
      return;
    }
    if (*At(counter_at_) == 0x47) {
      // A start: another sync byte 188 bytes on, or less than two packets left.
      if (counter_at_ + 376 <= avail) {
        if (*At(counter_at_ + 188) == 0x47) seek_ = Seek::kRun;
      } else if (!ended_) {
        return;
      } else {
        seek_ = Seek::kRun;
      }
      if (seek_ == Seek::kRun) break;
    }
    counter_at_++;
  }
  for (; seek_ == Seek::kRun; counter_at_ += 188) {
    if (counter_at_ + 188 > avail) {
      if (ended_) seek_ = Seek::kDone;
      return;
    }
    const uint8_t* k = At(counter_at_);
    if (k[0] != 0x47) {
      seek_ = Seek::kDone;
      return;
    }
    const int pid = ((k[1] & 0x1F) << 8) | k[2];
    if ((k[3] & 0x10) && first_counters_[pid] < 0) first_counters_[pid] = static_cast<int8_t>(k[3] & 0x0F);
  }
}

// A packet's payload gathered per PID; at a unit start the unit before it is complete.
void FirstLook::Packet(const uint8_t* k) {
  const uint16_t pid = static_cast<uint16_t>(((k[1] & 0x1F) << 8) | k[2]);
  if (k[0] != 0x47 || !(k[3] & 0x10)) return;
  size_t at = 4;
  if (k[3] & 0x20) at += 1 + k[4];
  if (at >= 188) return;
  uint16_t& slot = gather_slot_[pid];
  if (slot == 0) {
    gathered_.emplace_back();
    slot = static_cast<uint16_t>(gathered_.size());
  }
  Bytes& g = gathered_[slot - 1u];
  auto add = [&](const uint8_t* from, size_t n) {
    g.insert(g.end(), from, from + std::min(n, kGatherLimit - std::min(kGatherLimit, g.size())));
  };
  if (k[1] & 0x40) {
    const size_t pointer = k[at++];
    if (!g.empty() && at + pointer <= 188) add(k + at, pointer);
    if (!g.empty()) Unit(pid, g);
    g.clear();
    at += pointer;
  }
  if (at < 188) add(k + at, 188 - at);
}

// The whole sections of a unit, up to stuffing.
void FirstLook::Unit(uint16_t pid, const Bytes& b) {
  size_t at = 0;
  while (at + 3 <= b.size() && b[at] != 0xFF) {
    const size_t length = (((b[at + 1] & 0x0F) << 8) | b[at + 2]) + 3;
    if (at + length > b.size()) break;
    Section(pid, b.data() + at, length);
    at += length;
  }
}

namespace {

// The streams of a PMT section of `size` bytes (at least 16): f(stream type, PID, component tag of
// its stream identifier descriptor or -1, whether it has a data component descriptor).
template <typename F>
void EachStream(const uint8_t* s, size_t size, F f) {
  const size_t info = ((s[10] & 0x0F) << 8) | s[11];
  for (size_t e = 12 + info; e + 5 <= size - 4;) {
    const size_t esInfo = ((s[e + 3] & 0x0F) << 8) | s[e + 4];
    int tag = -1;
    bool component = false;
    const size_t end = std::min(e + 5 + esInfo, size);  // a descriptor's length byte is in the section
    for (size_t d = e + 5; d + 2 <= end && d + 2 + s[d + 1] <= size; d += 2 + s[d + 1]) {
      if (s[d] == 0x52 && s[d + 1] >= 1) tag = s[d + 2];
      if (s[d] == 0xFD) component = true;
    }
    f(s[e], ((s[e + 1] & 0x1F) << 8) | s[e + 2], tag, component);
    e += 5 + esInfo;
  }
}

}  // namespace

void FirstLook::Section(uint16_t pid, const uint8_t* s, size_t size) {
  if (pid == 0 && size >= 12 && s[0] == 0x00) {
    // A PAT that repeats one before can find nothing that one did not.
    for (const Bytes& pat : pats_)
      if (pat.size() == size && std::memcmp(pat.data(), s, size) == 0) return;
    pats_.emplace_back(s, s + size);
  }
  if (size < 16 || s[0] != 0x02 || size > DSMCC_PMT_MAX || pmts_.count(pid)) return;
  // The entry component: the first data carousel (stream type 0x0D) with a data component
  // descriptor, else the first with a stream identifier.
  int first = -1, withDescriptor = -1, firstPid = -1, withDescriptorPid = -1;
  EachStream(s, size, [&](uint8_t type, int es_pid, int tag, bool component) {
    if (type != 0x0D) return;
    if (tag >= 0 && first < 0) {
      first = tag;
      firstPid = es_pid;
    }
    if (tag >= 0 && component && withDescriptor < 0) {
      withDescriptor = tag;
      withDescriptorPid = es_pid;
    }
  });
  if (first < 0) return;
  Pmt& pmt = pmts_[pid];
  pmt.section.assign(s, s + size);
  pmt.entry = withDescriptor >= 0 ? withDescriptor : first;
  pmt.entry_pid = withDescriptor >= 0 ? withDescriptorPid : firstPid;
}

std::vector<bool> ComponentTags(const std::vector<uint8_t>& pmt) {
  std::vector<bool> tags(256, false);
  if (pmt.size() < 16) return tags;
  EachStream(pmt.data(), pmt.size(), [&](uint8_t, int, int tag, bool) {
    if (tag >= 0) tags[size_t(tag)] = true;
  });
  return tags;
}

bool FirstLook::Service(Bytes* pmt, int* entry, int* entry_pid) const {
  for (const Bytes& pat : pats_) {
    for (size_t at = 8; at + 4 <= pat.size() - 4; at += 4) {
      if (((pat[at] << 8) | pat[at + 1]) == 0) continue;
      const auto found = pmts_.find(static_cast<uint16_t>(((pat[at + 2] & 0x1F) << 8) | pat[at + 3]));
      if (found == pmts_.end()) continue;
      const Pmt& p = found->second;
      *pmt = p.section;
      *entry = p.entry;
      *entry_pid = p.entry_pid;
      return true;
    }
  }
  return false;
}

int FirstLook::FirstCounter(int pid) const { return pid >= 0 && pid < 0x2000 ? first_counters_[size_t(pid)] : -1; }

}  // namespace carouseldump
