// The first look of carouseldump at its capture, read front to back in blocks before it plays: the
// service (the first PMT of the stream's PAT that carries a data carousel), the continuity counter
// of the first packet on the carousel's PID (for a DII played in front of the capture), and the
// capture's length. Only the bytes of the block and a packet or two before it are held, and at
// most kGatherLimit bytes of sections per PID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace carouseldump {

// The component tags a PMT section names (stream identifier descriptors of any of its streams):
// the only components the carousel engine can be given a carousel of. Flags by tag.
std::vector<bool> ComponentTags(const std::vector<uint8_t>& pmt);

class FirstLook {
 public:
  using Bytes = std::vector<uint8_t>;
  FirstLook();

  // Room for `size` more bytes (not cleared); Take() hands them over once read.
  uint8_t* Space(size_t size);
  void Take(size_t size);
  // The input ended.
  void End();

  // The service found, after End(): the PMT section, its entry component's tag and PID.
  bool Service(Bytes* pmt, int* entry, int* entry_pid) const;
  // The continuity counter of the first packet with payload on `pid` within the capture's first
  // run of packets (from the first sync byte with another 188 bytes on), or -1; after End().
  int FirstCounter(int pid) const;
  uint64_t size() const { return base_ + end_; }

  // Bytes of a PID's unfinished sections kept: a unit of valid sections (those that start in one
  // packet and the section that runs on from it) never holds more.
  static constexpr size_t kGatherLimit = 4096 + 188;

 private:
  const uint8_t* At(uint64_t offset) const { return window_.get() + (offset - base_); }
  void Run();
  void Packet(const uint8_t* k);
  void Unit(uint16_t pid, const Bytes& unit);
  void Section(uint16_t pid, const uint8_t* s, size_t size);
  void Counters();

  static constexpr size_t kSlack = 4096;  // more than the bytes a block leaves unread
  std::unique_ptr<uint8_t[]> window_;
  size_t capacity_ = 0, end_ = 0;
  uint64_t base_ = 0;  // the input's offset of window_[0]
  bool ended_ = false;
  uint64_t packet_at_ = 0;  // the next packet of the section walk (188 bytes apart from the start)

  // Per PID: the unit being gathered, in gathered_ at gather_slot_[pid] - 1 (0: none yet). Slots are
  // made as PIDs come, so that a first look does not touch a table of every PID's buffers.
  std::vector<uint16_t> gather_slot_;
  std::vector<Bytes> gathered_;
  std::vector<Bytes> pats_;  // distinct PAT sections, in order
  struct Pmt {
    Bytes section;
    int entry = -1, entry_pid = -1;
  };
  std::map<uint16_t, Pmt> pmts_;  // by PID: its first PMT section with a data carousel

  // The first counters: searching for the first packet start, then walking its run.
  enum class Seek { kStart, kRun, kDone } seek_ = Seek::kStart;
  uint64_t counter_at_ = 0;
  std::vector<int8_t> first_counters_;  // per PID, -1 for none
};

}  // namespace carouseldump
