// The section-filter block model: section assembly, matching, output buffers, status and IRQ 17.
#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/crc.h"
#include "sim/board.h"
#include "sim/demux.h"
#include "sim/irq.h"
#include "sim/physmem.h"
#include "sim/regbus.h"

namespace sim {

DemuxFamily DemuxFamilyOfChip(int code) {
  if (code >= 0x400 && code <= 0x403) return DemuxFamily::kBexa;
  if (code >= 0x500 && code <= 0x502) return DemuxFamily::kTarq;
  if (code == 0x550 || code == 0x552) return DemuxFamily::kUlbo;
  if (code == 0x610 || code == 0x612) return DemuxFamily::kUlbe;
  if (code >= 0x710 && code <= 0x712) return DemuxFamily::kUlba;
  if (code >= 0x320 && code <= 0x323) return DemuxFamily::kNexo;
  if (code == 0x50) return DemuxFamily::kMure;
  return DemuxFamily::kOther;
}

namespace {

// Registers, as offsets from the REG1502 window.
const uint32_t kWritePtr0 = 0x8140;
const uint32_t kCompleteEn0 = 0x81C0;
const uint32_t kCompleteSt0 = 0x81C4;
const uint32_t kWritePtr1 = 0x8200;
const uint32_t kBufStart = 0x846C;
const uint32_t kBufStartCmd = 0x846E;
const uint32_t kBufMid = 0x8470;
const uint32_t kBufSizeCmd = 0x8472;
const uint32_t kBufEnd = 0x8474;
const uint32_t kBufFullEn0 = 0x8504;
const uint32_t kBufFullEn1 = 0x850C;
const uint32_t kHalf1St0 = 0x8510;
const uint32_t kHalf2St0 = 0x8514;
const uint32_t kBlockCfg0 = 0x8540;
const uint32_t kBlockCfg1 = 0x85C0;
const uint32_t kBlockOcc1 = 0x85E0;
const uint32_t kHalf1St1 = 0x8668;
const uint32_t kHalf2St1 = 0x866C;
const uint32_t kPattern = 0x9000;
const uint32_t kControlByte = 0xB008;
const uint32_t kControlWord = 0xB0C0;

const uint32_t kCwEnable = 1u << 15;
const uint32_t kCwInput = 1u << 13;
const uint32_t kCwBufferMode = 1u << 21;
const uint32_t kCwSingle = 1u << 22;

struct Layout {
  int filters;
  uint32_t complete_en1;  // second bank; 0 when none
  uint32_t complete_st1;
  char block;  // 0, 'A' or 'B'
  bool double_buffer;
};

Layout LayoutOf(DemuxFamily f) {
  switch (f) {
    case DemuxFamily::kMure: return {64, 0x81E0, 0x81E4, 0, false};
    case DemuxFamily::kNexo: return {48, 0x81C8, 0x81CC, 'A', false};
    case DemuxFamily::kRusk2:
    case DemuxFamily::kTarq:
    case DemuxFamily::kUlbo:
    case DemuxFamily::kUlbe:
    case DemuxFamily::kUlba: return {48, 0x81C8, 0x81CC, 'B', true};
    case DemuxFamily::kBexa: return {32, 0, 0, 'B', true};
    case DemuxFamily::kOther: break;
  }
  return {32, 0, 0, 0, false};
}

struct BlockLayout {
  uint32_t inc, num_mask, mode_mask, occ0, occ_inc, occ_size, occ_mask, rd_num, cntl, cntl_size;
};
const BlockLayout kBlockA = {4, 0x00FF, 0x0800, 0x86A0, 4, 1, 0x00FF, 0x8558, 0x855C, 1};
const BlockLayout kBlockB = {2, 0x1FFF, 0x4000, 0x8580, 2, 2, 0x1FFF, 0x8678, 0x8678, 4};

struct Filter {
  uint32_t start = 0;  // first 16-byte unit of the buffer (absolute)
  uint32_t mid = 0;    // last unit of the first half
  uint32_t end = 0;    // last unit
  bool has_start = false;
  bool has_end = false;
  uint32_t pos = 0;  // next unit to write, from the start
  bool enabled = false;
  uint64_t enabled_at = 0;  // sections that started before this packet number are not for it
  uint32_t unread = 0;      // ring units written since the software last caught up
  uint32_t block_next = 0;  // next block to fill
  bool stopped = false;     // single-section mode: stopped itself after a section, not re-armed yet
  // What its control word last put in the model's lookups (Impl::Watch): enabled, with this
  // input << 13 | pid, as a ring filter.
  bool watching = false;
  uint32_t watch_key = 0;
  bool ring = false;

  bool Programmed() const { return has_start && has_end && end >= start; }
  uint32_t Units() const { return end - start + 1; }
};

struct Assembly {
  bool has_cc = false;
  uint8_t cc = 0;
  uint8_t last[188];  // the last payload packet: tells a duplicate from a continuity break
  bool active = false;
  size_t need = 0;  // whole section length, once the header is in
  uint64_t started = 0;
  std::vector<uint8_t> buf;
};

enum class Step { kMore, kDone, kError };

// The assemblies by input << 13 | pid, made as a PID is first watched. The slots are a mapping of
// their own: it reads as zero and only the pages of PIDs ever watched are touched (a zero-filled
// vector faulted in all its 128 KiB whenever a model was made, some 30 page faults). The slots only
// point: the assemblies are owned by the list of those made (in the heap, where a leak checker
// looks for what is still referenced).
class Assemblies {
 public:
  static constexpr size_t kKeys = 2 << 13;
  Assemblies() {
    void* p = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    slots_ = static_cast<Assembly**>(p);
  }
  ~Assemblies() { munmap(slots_, kBytes); }
  Assemblies(const Assemblies&) = delete;
  Assemblies& operator=(const Assemblies&) = delete;

  Assembly* Find(uint32_t key) const { return slots_[key]; }
  Assembly& Get(uint32_t key) {
    if (!slots_[key]) {
      made_.push_back({key, std::make_unique<Assembly>()});
      slots_[key] = made_.back().second.get();
      slots_[key]->buf.reserve(4096);
      made_bits_[key / 8] |= 1u << (key % 8);
    }
    return *slots_[key];
  }
  // A PID no longer watched: its assembly goes (asked at every packet of a PID nobody watches, so
  // its slot is not looked at unless one was made).
  void Forget(uint32_t key) {
    if (!(made_bits_[key / 8] & (1u << (key % 8)))) return;
    made_bits_[key / 8] &= ~(1u << (key % 8));
    slots_[key] = nullptr;
    made_.erase(std::find_if(made_.begin(), made_.end(), [key](const auto& m) { return m.first == key; }));
  }
  template <typename F>
  void ForEach(F f) const {
    for (const auto& m : made_) f(*m.second);
  }

 private:
  static constexpr size_t kBytes = kKeys * sizeof(Assembly*);
  Assembly** slots_ = nullptr;
  std::vector<std::pair<uint32_t, std::unique_ptr<Assembly>>> made_;
  uint8_t made_bits_[kKeys / 8] = {};
};

}  // namespace

class DemuxModel::Impl : public RegisterBlock {
 public:
  explicit Impl(DemuxFamily family)
      : RegisterBlock("demux", kWindowPhys + kBlockOffset, kBlockSize),
        family_(family),
        layout_(LayoutOf(family)),
        block_(layout_.block == 'A' ? &kBlockA : layout_.block == 'B' ? &kBlockB : nullptr),
        filters_(static_cast<size_t>(layout_.filters)) {
    SetPlainReads();  // the software's reads take no lock: status bits and write pointers are stored whole
    listener_ = Irqs().AddUnmaskListener([this](int line) {
      if (line == kIrq) SoftwareCaughtUp();
    });
  }
  ~Impl() override {
    Irqs().RemoveUnmaskListener(listener_);
    Detach();
    if (level_) Irqs().Lower(kIrq);
  }

  DemuxFamily family_;
  Layout layout_;
  const BlockLayout* block_;
  std::mutex mutex_;
  std::condition_variable idle_;
  bool wake_idle_ = false;  // NoteIdle found the model idle: the waiters are woken once the lock is released
  std::vector<Filter> filters_;
  Assemblies assembly_;
  uint8_t watched_[2 << 13] = {};  // enabled filters per input << 13 | pid, from the control words
  std::vector<uint32_t> watched_keys_;  // the non-zero entries of watched_, to clear only those
  std::vector<int> enabled_;            // ids of the enabled filters, ascending
  std::vector<std::pair<uint32_t, int>> rings_;  // (input << 13 | pid, id) of the enabled ring filters
  std::map<uint32_t, uint8_t> inject_cc_;
  uint64_t packet_no_ = 0;
  bool level_ = false;
  bool outstanding_ = false;
  bool room_ = true;  // the filters can take another packet's sections (see sim/demux.h)
  // Runs in the stream's order (SetStreamOrder): the highest filter id written since the software
  // last caught up, or -1.
  bool stream_order_ = false;
  int order_max_ = -1;
  // Inside a batch (FeedPackets) the line is raised once, at the batch's end: the status bits
  // gather meanwhile, as the block's interrupt coalescing gathers them.
  bool hold_irq_ = false;
  bool held_ = false;  // a source became pending while the line was held
  // (input << 13 | pid, id) of the single-section filters that stopped after a section and wait
  // for the software to re-arm them: a packet of such a PID waits (in the input queue when it is on).
  std::vector<std::pair<uint32_t, int>> stopped_;
  // The input queue (SetInputQueue), round: the packets of batches (FeedPackets) from the first
  // that had to wait for the software on, taken up in the stream's order as soon as what it waits
  // for is done (a re-arm, a read ring) on the thread that did it. A source may add to it while it
  // has room for a batch of kRefill, and is woken when that much room came back. Packets handed
  // over one at a time (FeedPacket) while it holds some go behind them. The source is woken while
  // half the queue still waits: the software's thread, feeding from it, does not run dry while the
  // source wakes (with 1024 packets, woken at 256 free, it did: half as many hand-overs again and a
  // tenth more time on a stream of few sections with single-section filters).
  static constexpr size_t kQueuePackets = 2048;
  static constexpr size_t kRefill = 1024;
  static constexpr uint8_t kDamagedPiece = 2;  // beside the input: a piece that is not a packet
  bool queue_on_ = false;
  // kQueuePackets packets, made when the queue is first turned on and left unwritten until packets
  // wait: most plays never queue one, and its pages are then never touched.
  std::unique_ptr<uint8_t[]> queue_;
  uint8_t queue_input_[kQueuePackets] = {};  // the input of each packet, kDamagedPiece added
  size_t queue_head_ = 0;   // the next packet to take
  size_t queued_ = 0;       // packets in the queue
  // Packets a source is copying in behind the queue, outside mutex_ (FeedPackets): their slots are
  // the source's until it adds them to queued_. Sources take feed_mutex_, one at a time, around a
  // whole hand-over; the software's thread never does, so its register writes do not wait for the
  // copy of a batch.
  size_t filling_ = 0;
  std::mutex feed_mutex_;
  // The pieces of a batch that go into the queue, as (first packet, count): a hand-over's own,
  // under feed_mutex_.
  std::vector<std::pair<size_t, size_t>> pieces_;
  bool taking_queue_ = false;  // TakeQueue is running (a write of its own must not re-enter it)
  std::function<void(int id)> delivered_hook_;
  int listener_ = 0;
  DemuxStats stats_;

  // The model's lock for an entry point: the waiters NoteIdle woke are notified after it is
  // released, so that they do not wake only to block on it.
  class Locked {
   public:
    explicit Locked(Impl& m) : m_(m), lock_(m.mutex_) {}
    ~Locked() {
      m_.TakeQueue();
      const bool wake = m_.wake_idle_;
      m_.wake_idle_ = false;
      lock_.unlock();
      if (wake) m_.idle_.notify_all();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    Impl& m_;
    std::unique_lock<std::mutex> lock_;
  };

  // --- registers ---
  uint32_t Reg(uint32_t reg, unsigned width) const { return Load(reg - kBlockOffset, width); }
  // Every change of the registers is made under mutex_ (BusWrite takes it too): the owned stores.
  void SetReg(uint32_t reg, unsigned width, uint32_t v) { StoreOwned(reg - kBlockOffset, width, v); }
  void SetBit(uint32_t reg, int bit) { SetBits32Owned(reg - kBlockOffset, 1u << bit); }
  uint32_t WritePtrReg(int id) const { return id < 32 ? kWritePtr0 + 4u * id : kWritePtr1 + 4u * (id - 32); }
  uint32_t CompleteSt(int id) const { return id < 32 ? kCompleteSt0 : layout_.complete_st1; }
  uint32_t BlockCfgReg(int id) const {
    return id < 32 ? kBlockCfg0 + block_->inc * id : kBlockCfg1 + block_->inc * (id - 32);
  }
  uint32_t BlockOccReg(int id) const {
    return id < 32 ? block_->occ0 + block_->occ_inc * id : kBlockOcc1 + block_->occ_inc * (id - 32);
  }
  bool HasBlocks(int id) const {
    // Layout A has no room for second-bank occupancy registers beside its configuration registers.
    return block_ && (id < 32 || layout_.block == 'B');
  }
  bool Bank1() const { return layout_.complete_st1 != 0; }

  bool IsWriteOneToClear(uint32_t reg) const {
    if (reg == kCompleteSt0 || reg == kHalf1St0 || reg == kHalf2St0) return true;
    return Bank1() && (reg == layout_.complete_st1 || reg == kHalf1St1 || reg == kHalf2St1);
  }
  bool IsEnable(uint32_t reg) const {
    if (reg == kCompleteEn0 || reg == kBufFullEn0) return true;
    return Bank1() && (reg == layout_.complete_en1 || reg == kBufFullEn1);
  }
  bool IsReadOnly(uint32_t reg) const {
    if (reg >= kWritePtr0 && reg < kWritePtr0 + 0x80) return true;
    if (Bank1() && reg >= kWritePtr1 && reg < kWritePtr1 + 0x80) return true;
    if (layout_.block == 'B') {
      if (reg >= kBlockB.occ0 && reg < kBlockB.occ0 + 2 * 32) return true;
      if (Bank1() && reg >= kBlockOcc1 && reg < kBlockOcc1 + 2u * (layout_.filters - 32)) return true;
    } else if (layout_.block == 'A') {
      if (reg >= kBlockA.occ0 && reg < kBlockA.occ0 + 4 * 32 && (reg - kBlockA.occ0) % 4 == 0) return true;
    }
    return false;
  }

  void BusWrite(uint32_t offset, unsigned width, uint32_t value) override {
    const uint32_t reg = offset + kBlockOffset;
    Locked lock(*this);
    if (IsWriteOneToClear(reg & ~3u)) {
      uint32_t shift = (reg & 3u) * 8;
      uint32_t mask = width == 4 ? value : (value & ((1u << (8 * width)) - 1)) << shift;
      ClearBits32Owned((reg & ~3u) - kBlockOffset, mask);
      UpdateIrq();
      return;
    }
    if (IsEnable(reg & ~3u)) {
      StoreOwned(offset, width, value);
      UpdateIrq();
      return;
    }
    if (IsReadOnly(reg)) return;
    if (layout_.double_buffer && width == 4 && (reg == kBufStart || reg == kBufMid || reg == kBufEnd)) {
      ProgramDouble(reg, value);
      return;
    }
    if (!layout_.double_buffer && width == 1 && (reg == kBufStartCmd || reg == kBufSizeCmd)) {
      ProgramSingle(reg, value);
      return;
    }
    if (block_ && reg == block_->cntl && width == block_->cntl_size) {
      ReleaseBlocks(value);
      return;
    }
    if (width == 4 && reg >= kControlWord && reg < kControlWord + 8u * 64 && (reg - kControlWord) % 8 == 0) {
      StoreOwned(offset, width, value);
      int id = static_cast<int>((reg - kControlWord) / 8);
      if (id < layout_.filters) ControlWritten(id, value);
      return;
    }
    StoreOwned(offset, width, value);
    if (reg >= kControlWord && reg < kControlWord + 8u * 64) RebuildWatched();  // a part of a control word
  }

  void ProgramDouble(uint32_t reg, uint32_t value) {
    SetReg(reg, 4, value & 0x7FFFFFFFu);  // the command is taken at once: never busy
    if (!(value & 0x80000000u)) return;
    int id = static_cast<int>((value >> 24) & 0x3F);
    if (id >= layout_.filters) return;
    Filter& f = filters_[static_cast<size_t>(id)];
    uint32_t unit = value & 0xFFFFFF;
    if (reg == kBufStart) {
      f.start = unit;
      f.has_start = true;
    } else if (reg == kBufMid) {
      f.mid = unit;
    } else {
      f.end = unit;
      f.has_end = true;
    }
    ResetWriting(id, f);
  }

  void ProgramSingle(uint32_t reg, uint32_t value) {
    SetReg(reg, 1, value & ~0x40u);
    if (!(value & 0x40)) return;
    int id = static_cast<int>(value & 0x3F);
    if (id >= layout_.filters) return;
    Filter& f = filters_[static_cast<size_t>(id)];
    if (reg == kBufStartCmd) {
      f.start = Reg(kBufStart, 2);
      f.has_start = true;
    } else {
      uint32_t last = Reg(kBufMid, 2);
      f.end = f.start + last;
      f.mid = f.start + (last + 1) / 2 - 1;
      f.has_end = true;
    }
    ResetWriting(id, f);
  }

  void ResetWriting(int id, Filter& f) {
    f.pos = 0;
    f.unread = 0;
    f.block_next = 0;
    if (f.Programmed()) SetReg(WritePtrReg(id), 4, f.end & 0xFFFFFF);  // next write: the start
  }

  void ControlWritten(int id, uint32_t cw) {
    Filter& f = filters_[static_cast<size_t>(id)];
    bool enabled = (cw & kCwEnable) != 0;
    if (enabled && !f.enabled) {
      f.enabled_at = packet_no_ + 1;
      ResetWriting(id, f);
      if (f.stopped) {
        f.stopped = false;  // re-armed: its PID's packets go on once no other filter of it waits
        stopped_.erase(std::remove_if(stopped_.begin(), stopped_.end(), [id](const auto& s) { return s.second == id; }),
                       stopped_.end());
      }
    }
    f.enabled = enabled;
    Rewatch(id);
  }

  // The lookups made from the control words (watched_, enabled_, rings_), under the model's lock;
  // Deliver relies on them too. A whole control word written changes one filter's entries
  // (Rewatch); a part of one, or the power-on clear, makes them all again (RebuildWatched).
  void RebuildWatched() {
    for (uint32_t key : watched_keys_) watched_[key] = 0;
    watched_keys_.clear();
    enabled_.clear();
    rings_.clear();
    for (Filter& f : filters_) f.watching = false;
    for (int id = 0; id < layout_.filters; id++) Watch(id);
  }

  void Rewatch(int id) {
    const Filter& f = filters_[static_cast<size_t>(id)];
    const uint32_t cw = Reg(kControlWord + 8u * id, 4);
    if (!(cw & kCwEnable) ? !f.watching : f.watching && f.watch_key == WatchKey(cw) && f.ring == IsRing(cw)) return;
    Unwatch(id);
    Watch(id);
  }

  static uint32_t WatchKey(uint32_t cw) { return ((cw & kCwInput) ? 1u << 13 : 0u) | (cw & 0x1FFF); }
  static bool IsRing(uint32_t cw) { return (cw & kCwBufferMode) && !(cw & kCwSingle); }

  // Adds filter `id` to the lookups when its control word enables it (it is in none of them).
  void Watch(int id) {
    Filter& f = filters_[static_cast<size_t>(id)];
    const uint32_t cw = Reg(kControlWord + 8u * id, 4);
    if (!(cw & kCwEnable)) return;
    const uint32_t key = WatchKey(cw);
    if (watched_[key]++ == 0) watched_keys_.push_back(key);
    enabled_.insert(std::upper_bound(enabled_.begin(), enabled_.end(), id), id);
    f.ring = IsRing(cw);
    if (f.ring) {
      const auto at = std::find_if(rings_.begin(), rings_.end(), [id](const auto& r) { return r.second > id; });
      rings_.insert(at, {key, id});
    }
    f.watching = true;
    f.watch_key = key;
  }

  void Unwatch(int id) {
    Filter& f = filters_[static_cast<size_t>(id)];
    if (!f.watching) return;
    if (--watched_[f.watch_key] == 0) {
      auto at = std::find(watched_keys_.begin(), watched_keys_.end(), f.watch_key);
      *at = watched_keys_.back();
      watched_keys_.pop_back();
    }
    enabled_.erase(std::lower_bound(enabled_.begin(), enabled_.end(), id));
    if (f.ring)
      rings_.erase(std::find_if(rings_.begin(), rings_.end(), [id](const auto& r) { return r.second == id; }));
    f.watching = false;
  }

  // A packet's entry in the per-input, per-PID tables (watched_, assembly_, stopped_, rings_).
  static uint32_t PacketKey(const uint8_t* p, int input) {
    return (static_cast<uint32_t>(input) << 13) | (((p[1] & 0x1Fu) << 8) | p[2]);
  }

  // Whether the ring filters of a packet's PID have room for every section it can complete: the
  // one being assembled and the small ones that start and end in it (at most 183 bytes, one unit
  // each at least). A ring too small for that has room only when empty.
  bool RingRoomFor(const uint8_t* p, int input) const {
    const uint32_t key = PacketKey(p, input);
    if (!watched_[key] || rings_.empty()) return true;
    const Assembly* a = assembly_.Find(key);
    uint32_t need = 183 / 16 + 61;
    if (a && a->active) need += a->need ? static_cast<uint32_t>((a->need + 15) / 16) : 256;
    for (const auto& [k, id] : rings_) {
      if (k != key) continue;
      const Filter& f = filters_[static_cast<size_t>(id)];
      if (!f.Programmed()) continue;
      const uint32_t size = f.Units();
      if (need <= size - 1 ? f.unread + need > size - 1 : f.unread > 0) return false;
    }
    return true;
  }

  // Nothing pending and nothing owed: the software has read what it will read.
  void NoteIdle() {
    if (!level_ && !outstanding_ && !held_) {
      room_ = true;
      order_max_ = -1;
      for (const auto& [key, id] : stopped_) filters_[static_cast<size_t>(id)].stopped = false;
      stopped_.clear();  // what the software did not re-arm stays off
      wake_idle_ = true;
    }
  }

  // The software still has an interrupt to serve: raised, in flight, or held in a batch.
  bool Owed() const { return level_ || outstanding_ || held_; }

  bool WaitsForSoftware(const uint8_t* p, int input) const { return Stopped(PacketKey(p, input)); }
  bool Stopped(uint32_t key) const {
    for (const auto& s : stopped_)
      if (s.first == key) return true;
    return false;
  }

  // A whole packet of a PID no filter watches and none waits on: it writes nothing, so it is counted
  // (as Feed counts it) when handed over, even while packets wait in the input queue; its place
  // among them changes no section and no count.
  bool PassesQueue(const uint8_t* p, int input) const {
    const uint32_t key = PacketKey(p, input);
    return p[0] == 0x47 && !watched_[key] && !Stopped(key);
  }

  // While the software has an interrupt to serve (else nothing is left for it to do), a packet of
  // a PID whose single-section filter stopped waits for the re-arm (in the input queue when it is
  // on, else it ends the room), and a packet whose sections might not fit a ring of its PID ends the
  // room until the software has read it.
  bool WaitsForRearm(const uint8_t* p, int input) const { return p[0] == 0x47 && Owed() && WaitsForSoftware(p, input); }
  bool RingShort(const uint8_t* p, int input) const { return p[0] == 0x47 && Owed() && !RingRoomFor(p, input); }

  // In the stream's order (SetStreamOrder), a packet that may complete a section for a filter below
  // one written since the software last caught up ends the room until it has: one interrupt serves
  // the filters in id order, which would hand that section over first.
  bool OutOfOrder(const uint8_t* p, int input) const {
    return stream_order_ && order_max_ > 0 && MayWrite(p, input, [this](int id) { return id < order_max_; }) >= 0;
  }

  // In the stream's order, while the software has an interrupt to serve, a packet that may complete
  // a section for a block filter with an eighth of its blocks or more not yet released ends the
  // room too: a reader behind the interrupt that falls behind is handed a section per interrupt, as
  // a play that waits for the software at every section hands them, with nearly all its blocks
  // still free to take up a slow spell.
  bool ReaderBehind(const uint8_t* p, int input) const {
    return stream_order_ && Owed() && MayWrite(p, input, [this](int id) { return BlocksBehind(id); }) >= 0;
  }

  bool IsBlockFilter(int id, uint32_t cw) const {
    return HasBlocks(id) && (cw & kCwBufferMode) &&
           (Reg(BlockCfgReg(id), 2) & block_->mode_mask) == block_->mode_mask;
  }

  // A block filter with an eighth of its blocks or more holding sections not released.
  bool BlocksBehind(int id) const {
    if (!IsBlockFilter(id, Reg(kControlWord + 8u * id, 4))) return false;
    const uint32_t n = Reg(BlockCfgReg(id), 2) & block_->num_mask;
    const uint32_t occ = Reg(BlockOccReg(id), block_->occ_size) & block_->occ_mask;
    return occ > 0 && 8 * occ >= n;
  }

  // The id of an enabled filter for which `of(id)` holds that may take a section the packet
  // completes (the one being assembled, and those that start and end in the packet, against the
  // filters of its PID and their patterns), or -1. Where the bytes at hand do not tell (a header
  // not all in yet), the first such filter of its PID may.
  template <typename Of>
  int MayWrite(const uint8_t* p, int input, const Of& of) const {
    const uint32_t key = PacketKey(p, input);
    if (p[0] != 0x47 || (p[1] & 0x80) || !watched_[key]) return -1;  // dropped, or nobody's
    size_t off;
    // No payload, scrambled, or a damaged adaptation field: nothing completes.
    if (!(p[3] & 0x10) || (p[3] >> 6) || !PayloadAt(p, &off)) return -1;
    const uint8_t* d = p + off;
    size_t n = 188 - off;
    const bool pusi = p[1] & 0x40;
    size_t ending = n;  // the bytes that go to the section being assembled
    if (pusi) {
      ending = d[0];
      d++;
      n--;
      if (ending > n) return -1;  // a bad pointer: dropped
    }
    const Assembly* a = assembly_.Find(key);
    if (a && a->active && ending > 0) {
      const size_t have = a->buf.size();
      if (have < 3) return TakenBy(nullptr, 0, key, of);  // its length is not in yet
      if (have + ending >= a->need) {
        const int id = have < std::min<size_t>(a->need, kPatternWords) ? TakenBy(nullptr, 0, key, of)
                                                                          : TakenBy(a->buf.data(), a->need, key, of);
        if (id >= 0) return id;
      }
    }
    if (!pusi) return -1;
    d += ending;
    n -= ending;
    while (n >= 3 && d[0] != 0xFF) {
      const size_t length = 3 + (((d[1] & 0x0Fu) << 8) | d[2]);
      if (length > n) break;  // it goes on in the next packets
      const int id = TakenBy(d, length, key, of);
      if (id >= 0) return id;
      d += length;
      n -= length;
    }
    return -1;
  }

  // The first enabled filter of `key` for which `of(id)` holds that takes the section (any such
  // filter when `sec` is null: not known yet), or -1.
  template <typename Of>
  int TakenBy(const uint8_t* sec, size_t length, uint32_t key, const Of& of) const {
    for (int id : enabled_) {
      const Filter& f = filters_[static_cast<size_t>(id)];
      if (f.watch_key == key && f.Programmed() && of(id) &&
          (!sec || Match(id, Reg(kControlWord + 8u * id, 4), sec, length)))
        return id;
    }
    return -1;
  }

  // Feeds packets while there is room and none waits for a re-arm (`*waits` then tells so); the
  // line is raised once, at the end, for every section written. With `tags` (the queue's, one per
  // packet) the run also ends before a packet of another input or a damaged piece. Returns how
  // many were fed.
  size_t FeedRun(const uint8_t* packets, size_t count, int input, bool* waits, const uint8_t* tags = nullptr) {
    constexpr size_t kPrefetch = 8;
    size_t fed = 0;
    *waits = false;
    hold_irq_ = true;
    for (; room_; fed++) {
      fed += PassUnwatched(packets + 188 * fed, count - fed, input, tags ? tags + fed : nullptr);
      if (fed == count || (tags && tags[fed] != input)) break;
      const uint8_t* p = packets + 188 * fed;
      // In the queue, the first look at a packet waits for the processor that copied it in: the
      // header 8 packets on is asked for now (a batch from a source was looked at just before).
      if (tags && fed + kPrefetch < count) __builtin_prefetch(p + 188 * kPrefetch);
      if (WaitsForRearm(p, input)) {
        *waits = true;
        break;
      }
      if (RingShort(p, input) || OutOfOrder(p, input) || ReaderBehind(p, input)) {
        room_ = false;
        break;
      }
      Feed(p, 188, input);
    }
    hold_irq_ = false;
    if (held_) UpdateIrq();  // one interrupt for the run
    return fed;
  }

  // Counts the packets at the head of a run that pass the queue (PassesQueue: nothing watches them
  // or waits on them, so none can end the room or write a section) as Feed counts them one by one,
  // and returns how many. Most of a broadcast's packets are such, its pictures and sound: a stretch
  // of them costs a look at each header and no more. With `tags` (the queue's) the stretch ends
  // before a packet of another input.
  size_t PassUnwatched(const uint8_t* packets, size_t count, int input, const uint8_t* tags) {
    size_t n = 0;
    for (; n < count; n++) {
      const uint8_t* p = packets + 188 * n;
      if ((tags && tags[n] != input) || !PassesQueue(p, input)) break;
      assembly_.Forget(PacketKey(p, input));
    }
    stats_.packets += n;
    stats_.unwatched += n;
    packet_no_ += n;
    return n;
  }

  // Takes up the input queue as far as it can; wakes the source when room for a batch came back
  // and when the queue is empty. Runs at the end of every entry point, under the lock, on the
  // thread that made the change.
  void TakeQueue() {
    if (queued_ == 0 || taking_queue_) return;
    taking_queue_ = true;
    const size_t free_before = kQueuePackets - Waiting();
    while (queued_ > 0) {
      if (queue_input_[queue_head_] & kDamagedPiece) {
        TakeHead();  // counted and dropped, as it was when handed over
        continue;
      }
      // The packets in one piece from the head, of the head's input: FeedRun looks at each tag as
      // it goes, since every register write comes here and a re-arm mostly lets only a few packets
      // go before the next one waits (a look ahead before the run cost a sixth of the software
      // thread's time on a dump).
      const size_t run = std::min(queued_, kQueuePackets - queue_head_);
      const uint8_t input = queue_input_[queue_head_];
      bool waits;
      const size_t fed = FeedRun(queue_.get() + 188 * queue_head_, run, input, &waits, queue_input_ + queue_head_);
      queue_head_ = (queue_head_ + fed) % kQueuePackets;
      queued_ -= fed;
      // A write that ended the room comes back at once when nothing is owed (the run's end saw
      // to it): go on then.
      if (waits || !room_) break;
    }
    if (queued_ == 0 && filling_ == 0) queue_head_ = 0;
    if (queued_ == 0 || (free_before < kRefill && kQueuePackets - Waiting() >= kRefill)) wake_idle_ = true;
    taking_queue_ = false;
  }

  // Feeds the packet at the queue's head whatever waits (a damaged piece is counted and dropped).
  void TakeHead() {
    const uint8_t tag = queue_input_[queue_head_];
    Feed(queue_.get() + 188 * queue_head_, (tag & kDamagedPiece) ? 0 : 188, tag & 1);
    queue_head_ = (queue_head_ + 1) % kQueuePackets;
    queued_--;
  }

  // One packet or damaged piece handed over alone, behind the packets that wait (they are not
  // empty): a full queue first feeds its oldest packet, as paced play feeds a packet whatever the
  // filters' state.
  void EnqueueBehind(const uint8_t* packet, size_t length, int input) {
    if (queued_ == kQueuePackets) {
      hold_irq_ = true;
      TakeHead();
      hold_irq_ = false;
      if (held_) UpdateIrq();
    }
    const size_t at = (queue_head_ + queued_) % kQueuePackets;
    const bool packet_whole = length == 188 && packet[0] == 0x47;
    if (packet_whole) std::memcpy(queue_.get() + 188 * at, packet, 188);
    queue_input_[at] = static_cast<uint8_t>(input | (packet_whole ? 0 : kDamagedPiece));
    queued_++;
  }

  // Copies the pieces_ of `packets` (of `input`) into the slots from `at` (slots a source holds,
  // see filling_): no lock is needed.
  void CopyIn(size_t at, const uint8_t* packets, int input) {
    for (const auto& [first, count] : pieces_) {
      for (size_t i = 0; i < count;) {
        const size_t piece = std::min(count - i, kQueuePackets - at);
        std::memcpy(queue_.get() + 188 * at, packets + 188 * (first + i), 188 * piece);
        std::memset(queue_input_ + at, input, piece);
        at = (at + piece) % kQueuePackets;
        i += piece;
      }
    }
  }

  size_t Waiting() const { return queued_ + filling_; }
  bool QueueEmpty() const { return Waiting() == 0; }
  // Room for the source: the filters' (room_), and the queue empty or (when on) with room for a
  // batch.
  bool SourceRoom() const { return room_ && (QueueEmpty() || (queue_on_ && kQueuePackets - Waiting() >= kRefill)); }

  void ReleaseBlocks(uint32_t value) {
    SetReg(block_->cntl, block_->cntl_size, value & ~1u);
    if (!(value & 1)) return;
    int id = static_cast<int>((value >> 1) & 0x7F);
    if (id >= layout_.filters || !HasBlocks(id)) return;
    uint32_t count = layout_.block == 'B' ? (value >> 8) & 0x1FFF : Reg(block_->rd_num, 1);
    uint32_t occ = Reg(BlockOccReg(id), block_->occ_size) & block_->occ_mask;
    SetReg(BlockOccReg(id), block_->occ_size, occ - std::min(count, occ));
  }

  // --- interrupt line ---
  uint32_t Pending(uint32_t status, uint32_t enable) const { return Reg(status, 4) & Reg(enable, 4); }

  void UpdateIrq() {
    if (hold_irq_) {
      held_ = true;  // looked at again when the batch ends
      return;
    }
    held_ = false;
    uint32_t any = Pending(kCompleteSt0, kCompleteEn0) | ((Reg(kHalf1St0, 4) | Reg(kHalf2St0, 4)) & Reg(kBufFullEn0, 4));
    if (Bank1())
      any |= Pending(layout_.complete_st1, layout_.complete_en1) |
             ((Reg(kHalf1St1, 4) | Reg(kHalf2St1, 4)) & Reg(kBufFullEn1, 4));
    bool level = any != 0;
    if (level && !level_) outstanding_ = true;
    if (level != level_) {
      level_ = level;
      Irqs().SetLevel(kIrq, level);
      // Sources cleared while the line is unmasked (a filter stopped, its status written away by
      // another thread) leave no interrupt in flight, so no unmask will follow: nothing is owed.
      // While masked, the interrupt's software still has to serve what it took and says so by
      // unmasking.
      if (!level_ && !Irqs().Masked(kIrq)) outstanding_ = false;
    }
    NoteIdle();
  }

  // The driver unmasked the line: the software has served every source it found set.
  void SoftwareCaughtUp() {
    Locked lock(*this);
    for (int id = 0; id < layout_.filters; id++) {
      if (!(Reg(CompleteSt(id), 4) & (1u << (id % 32)))) filters_[static_cast<size_t>(id)].unread = 0;
    }
    outstanding_ = level_;
    NoteIdle();
  }

  // --- packets and sections ---

  static void Drop(Assembly& a) {
    a.active = false;
    a.buf.clear();
    a.need = 0;
  }

  // Takes section bytes; completes the section when its length is in.
  Step Append(Assembly& a, const uint8_t* d, size_t n, size_t* used, uint16_t pid, int input) {
    *used = 0;
    while (*used < n) {
      if (a.buf.size() < 3) {
        a.buf.push_back(d[(*used)++]);
        if (a.buf.size() == 3) {
          size_t length = ((a.buf[1] & 0x0Fu) << 8) | a.buf[2];
          if (length > 4093) {  // a section is at most 4096 bytes
            stats_.length_errors++;
            Drop(a);
            return Step::kError;
          }
          a.need = 3 + length;
          if (length == 0) {
            Deliver(a.buf.data(), a.buf.size(), a.started, pid, input);
            Drop(a);
            return Step::kDone;
          }
        }
        continue;
      }
      size_t take = std::min(n - *used, a.need - a.buf.size());
      a.buf.insert(a.buf.end(), d + *used, d + *used + take);
      *used += take;
      if (a.buf.size() == a.need) {
        Deliver(a.buf.data(), a.buf.size(), a.started, pid, input);
        Drop(a);
        return Step::kDone;
      }
    }
    return Step::kMore;
  }

  // Where a packet's payload starts, past its adaptation field; false when that field runs past the
  // packet (or past the payload it announces).
  static bool PayloadAt(const uint8_t* p, size_t* off) {
    const unsigned afc = (p[3] >> 4) & 3;
    *off = 4;
    if (!(afc & 2)) return true;
    const size_t af = p[4];
    if ((afc == 3 && af > 182) || af > 183) return false;
    *off = 5 + af;
    return true;
  }

  void Feed(const uint8_t* p, size_t length, int input) {
    stats_.packets++;
    if (length != 188 || p[0] != 0x47) {
      stats_.sync_errors++;
      return;
    }
    packet_no_++;
    const bool tei = p[1] & 0x80;
    const bool pusi = p[1] & 0x40;
    const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    const unsigned tsc = p[3] >> 6;
    const unsigned afc = (p[3] >> 4) & 3;
    const uint8_t cc = p[3] & 0x0F;
    const uint32_t key = PacketKey(p, input);
    if (!watched_[key]) {
      assembly_.Forget(key);  // no store for the many PIDs never watched
      stats_.unwatched++;
      return;
    }
    Assembly& a = assembly_.Get(key);
    if (tei) {
      stats_.transport_errors++;
      Drop(a);
      a.has_cc = false;
      return;
    }
    size_t off;
    if (!PayloadAt(p, &off)) {
      stats_.transport_errors++;
      Drop(a);
      return;
    }
    const bool discontinuity = off > 5 && (p[5] & 0x80);  // an adaptation field of a byte or more
    if (!(afc & 1)) return;  // no payload: the counter does not move
    if (a.has_cc && !discontinuity) {
      if (cc == a.cc && std::memcmp(p, a.last, sizeof a.last) == 0) {
        stats_.duplicates++;  // sent twice: the first one counted
        return;
      }
      // The counter repeated with other bytes, or skipped: a break; this packet's payload is used.
      if (cc != ((a.cc + 1) & 0x0F)) {
        stats_.cc_errors++;
        Drop(a);
      }
    }
    a.has_cc = true;
    a.cc = cc;
    std::memcpy(a.last, p, sizeof a.last);
    if (tsc) {
      stats_.scrambled++;
      Drop(a);
      return;
    }
    const uint8_t* d = p + off;
    size_t n = 188 - off;
    size_t used = 0;
    if (!pusi) {
      if (a.active) Append(a, d, n, &used, pid, input);
      else stats_.unstarted++;
      return;
    }
    if (n == 0) return;
    size_t pointer = d[0];
    d++;
    n--;
    if (pointer > n) {
      stats_.length_errors++;
      Drop(a);
      return;
    }
    if (a.active) {
      // The bytes before the new section must finish the one being assembled.
      if (Append(a, d, pointer, &used, pid, input) == Step::kMore) {
        stats_.length_errors++;
        Drop(a);
      }
    }
    d += pointer;
    n -= pointer;
    while (n > 0 && d[0] != 0xFF) {
      a.active = true;
      a.started = packet_no_;
      a.buf.clear();
      a.need = 0;
      Step s = Append(a, d, n, &used, pid, input);
      if (s != Step::kDone) return;  // continues in the next packets, or the rest is not to be trusted
      d += used;
      n -= used;
    }
  }

  static constexpr uint32_t kPatternWords = 20;  // section bytes a pattern can compare

  bool Match(int id, uint32_t cw, const uint8_t* sec, size_t length) const {
    if (id >= 48) return true;  // no pattern registers
    const uint32_t dontcare = (cw >> 16) & 0x1F;
    const uint32_t depth = dontcare >= kPatternWords ? 0 : kPatternWords - dontcare;
    const uint32_t base = kPattern + (static_cast<uint32_t>(id) / 6) * 0x400 + (static_cast<uint32_t>(id) % 6) * 0x80;
    bool any_not_equal = false, differs = false;
    for (uint32_t i = 0; i < depth; i++) {
      uint32_t w = Reg(base + 4 * i, 4);
      uint8_t pattern = static_cast<uint8_t>(w >> 16), equal = static_cast<uint8_t>(w >> 8),
              not_equal = static_cast<uint8_t>(w);
      if (i >= length) {
        if (equal | not_equal) return false;
        continue;
      }
      uint8_t x = sec[i] ^ pattern;
      if (x & equal) return false;
      if (not_equal) {
        any_not_equal = true;
        if (x & not_equal) differs = true;
      }
    }
    return !any_not_equal || differs;
  }

  uint8_t* Memory(uint32_t unit, size_t bytes) const {
    return static_cast<uint8_t*>(PhysToVirt(static_cast<uint64_t>(unit) * 16, bytes));
  }

  void Complete(int id) { SetBit(CompleteSt(id), id % 32); }

  void Delivered(int id) {
    stats_.delivered++;
    order_max_ = std::max(order_max_, id);
    if (delivered_hook_) delivered_hook_(id);
  }

  void WriteSingle(int id, Filter& f, uint32_t cw, const uint8_t* sec, size_t length) {
    uint32_t units = static_cast<uint32_t>((length + 15) / 16);
    uint8_t* dst = Memory(f.start, length);
    if (units > f.Units() || !dst) {
      stats_.overflows++;
      room_ = false;
      return;
    }
    std::memcpy(dst, sec, length);
    SetReg(WritePtrReg(id), 4, (f.start + units - 1) & 0xFFFFFF);
    SetReg(kControlWord + 8u * id, 4, cw & ~kCwEnable);  // one section, then the filter stops
    f.enabled = false;
    Rewatch(id);
    // Until the software re-arms it, the next packet of its PID waits; other PIDs go on.
    const uint32_t key = ((cw & kCwInput) ? 1u << 13 : 0u) | (cw & 0x1FFF);
    if (!f.stopped) stopped_.push_back({key, id});
    f.stopped = true;
    Complete(id);
    Delivered(id);
  }

  void WriteRing(int id, Filter& f, const uint8_t* sec, size_t length) {
    const uint32_t size = f.Units();
    const uint32_t units = static_cast<uint32_t>((length + 15) / 16);
    const uint32_t half = std::min(f.mid >= f.start ? f.mid - f.start + 1 : size / 2, size);
    const bool buffer_mode = (Reg(id < 32 ? kBufFullEn0 : kBufFullEn1, 4) >> (id % 32)) & 1;
    uint8_t* base = Memory(f.start, static_cast<size_t>(size) * 16);
    if (!base || units + 1 > size) {
      stats_.overflows++;
      room_ = false;
      return;
    }
    if (buffer_mode) {
      // Never write into a half the software has not taken yet.
      bool first = false, second = false;
      for (uint32_t u = 0; u < units; u++) ((f.pos + u) % size < half ? first : second) = true;
      uint32_t h1 = Reg(id < 32 ? kHalf1St0 : kHalf1St1, 4) >> (id % 32) & 1;
      uint32_t h2 = Reg(id < 32 ? kHalf2St0 : kHalf2St1, 4) >> (id % 32) & 1;
      if ((first && h1) || (second && h2)) {
        stats_.overflows++;
        room_ = false;
        return;
      }
    } else if (f.unread + units > size - 1) {
      // The ring keeps one unit free, so that a full ring never looks empty to the reader.
      stats_.overflows++;
      room_ = false;
      return;
    }
    const size_t at = static_cast<size_t>(f.pos) * 16;
    const size_t to_end = static_cast<size_t>(size) * 16 - at;
    if (length <= to_end) {
      std::memcpy(base + at, sec, length);
    } else {
      std::memcpy(base + at, sec, to_end);
      std::memcpy(base, sec + to_end, length - to_end);
    }
    uint32_t next = f.pos + units;
    if (f.pos < half && next >= half) SetBit(id < 32 ? kHalf1St0 : kHalf1St1, id % 32);
    if (next >= size) {
      SetBit(id < 32 ? kHalf2St0 : kHalf2St1, id % 32);
      next -= size;
      if (next >= half) SetBit(id < 32 ? kHalf1St0 : kHalf1St1, id % 32);
    }
    f.pos = next;
    SetReg(WritePtrReg(id), 4, (f.start + (f.pos + size - 1) % size) & 0xFFFFFF);
    f.unread += units;
    if (buffer_mode) {
      const uint32_t h1 = Reg(id < 32 ? kHalf1St0 : kHalf1St1, 4) >> (id % 32) & 1;
      const uint32_t h2 = Reg(id < 32 ? kHalf2St0 : kHalf2St1, 4) >> (id % 32) & 1;
      if (h1 || h2) room_ = false;  // the half waits for the software
    }
    Complete(id);
    Delivered(id);
  }

  void WriteBlock(int id, Filter& f, const uint8_t* sec, size_t length) {
    uint32_t cfg = Reg(BlockCfgReg(id), 2);
    uint32_t n = cfg & block_->num_mask;
    bool big = layout_.block == 'A' ? ((cfg >> 8) & 7) == 4 : (cfg & 0x2000) != 0;
    size_t block = big ? 4096 : 1024;
    uint32_t occ = Reg(BlockOccReg(id), block_->occ_size) & block_->occ_mask;
    uint8_t* dst = Memory(f.start, n * block);
    if (n == 0 || !dst || n * block > static_cast<size_t>(f.Units()) * 16 || length > block || occ >= n) {
      stats_.overflows++;
      room_ = false;
      return;
    }
    std::memcpy(dst + f.block_next * block, sec, length);
    f.block_next = (f.block_next + 1) % n;
    SetReg(BlockOccReg(id), block_->occ_size, occ + 1);
    if (occ + 1 >= n) room_ = false;
    Complete(id);
    Delivered(id);
  }

  void Deliver(const uint8_t* sec, size_t length, uint64_t started, uint16_t pid, int input) {
    stats_.sections++;
    if ((Reg(kControlByte, 1) & 1) && (sec[1] & 0x80) && plat::Crc32Mpeg2(sec, length) != 0) {
      stats_.crc_errors++;
      return;
    }
    // Only the enabled filters can take it, in id order. A single-mode filter disables itself
    // below, which rebuilds the list: the next id is looked up afresh each time.
    for (int last = -1;;) {
      const auto next = std::upper_bound(enabled_.begin(), enabled_.end(), last);
      if (next == enabled_.end()) break;
      const int id = last = *next;
      const uint32_t cw = Reg(kControlWord + 8u * id, 4);
      if (!(cw & kCwEnable) || (cw & 0x1FFF) != pid || ((cw & kCwInput) != 0) != (input != 0)) continue;
      Filter& f = filters_[static_cast<size_t>(id)];
      if (!f.Programmed() || !Match(id, cw, sec, length)) continue;
      if (started < f.enabled_at) {
        stats_.missed++;  // its start went by before the filter was armed
        continue;
      }
      if (IsBlockFilter(id, cw)) {
        WriteBlock(id, f, sec, length);
      } else if ((cw & kCwBufferMode) && !(cw & kCwSingle)) {
        WriteRing(id, f, sec, length);
      } else {
        WriteSingle(id, f, cw, sec, length);
      }
    }
    UpdateIrq();
  }
};

DemuxModel::DemuxModel() : DemuxModel(DemuxFamilyOfChip(BoardChipCode())) {}
DemuxModel::DemuxModel(DemuxFamily family) : impl_(new Impl(family)) {}
DemuxModel::~DemuxModel() = default;

bool DemuxModel::Attach() {
  if (!impl_->Attach()) return false;
  // Power-on: every register of the block reads 0, whatever an earlier model left in the board's
  // memory.
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  for (uint32_t offset = 0; offset < kBlockSize; offset += 4) impl_->StoreOwned(offset, 4, 0);
  impl_->RebuildWatched();
  impl_->queued_ = impl_->queue_head_ = 0;
  return true;
}
DemuxFamily DemuxModel::family() const { return impl_->family_; }
int DemuxModel::FilterCount() const { return impl_->layout_.filters; }

void DemuxModel::FeedPacket(const uint8_t* packet, size_t length, int input) {
  InterruptController::DeliverHere here;  // the section interrupt, once the lock is released
  std::lock_guard<std::mutex> feeding(impl_->feed_mutex_);
  Impl::Locked lock(*impl_);
  input = input ? 1 : 0;
  if (impl_->QueueEmpty() || (length == 188 && impl_->PassesQueue(packet, input))) impl_->Feed(packet, length, input);
  else impl_->EnqueueBehind(packet, length, input);
}

size_t DemuxModel::FeedPackets(const uint8_t* packets, size_t count, int input) {
  InterruptController::DeliverHere here;  // the section interrupts, once the locks are released
  Impl& m = *impl_;
  std::lock_guard<std::mutex> feeding(m.feed_mutex_);
  input = input ? 1 : 0;
  size_t fed = 0;
  size_t at, n;
  {
    Impl::Locked lock(m);
    if (m.QueueEmpty()) {
      bool waits;
      fed = m.FeedRun(packets, count, input, &waits);
      if (!waits) return fed;
      // The packet that must wait and the rest of the batch go into the input queue; without it
      // the packet ends the room and is not taken.
      if (!m.queue_on_) {
        m.room_ = false;
        return fed;
      }
    } else if (!m.queue_on_) {
      return 0;
    }
    // Behind the packets that wait, as far as the queue has room: the slots are taken here and
    // filled with the lock released. A packet nothing watches is counted now instead (most of a
    // broadcast's packets, its pictures and sound, when sections are filtered).
    const size_t room = Impl::kQueuePackets - m.Waiting();
    m.pieces_.clear();
    n = 0;
    for (; fed < count; fed++) {
      fed += m.PassUnwatched(packets + 188 * fed, count - fed, input, nullptr);
      if (fed == count || n == room) break;
      if (!m.pieces_.empty() && m.pieces_.back().first + m.pieces_.back().second == fed) m.pieces_.back().second++;
      else m.pieces_.push_back({fed, 1});
      n++;
    }
    if (n == 0) return fed;
    at = (m.queue_head_ + m.queued_) % Impl::kQueuePackets;
    m.filling_ = n;
  }
  m.CopyIn(at, packets, input);
  Impl::Locked lock(m);
  m.filling_ = 0;
  m.queued_ += n;
  return fed;
}

void DemuxModel::SetInputQueue(bool on) {
  Impl::Locked lock(*impl_);
  // Made on first use: a model that never queues (most callers) never touches its 188 KiB.
  if (on && !impl_->queue_) impl_->queue_.reset(new uint8_t[Impl::kQueuePackets * 188]);
  impl_->queue_on_ = on;
}

void DemuxModel::SetStreamOrder(bool on) {
  Impl::Locked lock(*impl_);
  impl_->stream_order_ = on;
}

bool DemuxModel::HasRoom() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->SourceRoom();
}

bool DemuxModel::WaitRoom(const std::function<bool()>& stop) {
  std::unique_lock<std::mutex> lock(impl_->mutex_);
  impl_->idle_.wait(lock, [&] { return stop() || impl_->SourceRoom(); });
  return !stop();
}

void DemuxModel::InjectSection(uint16_t pid, const uint8_t* section, size_t length, int input) {
  pid &= 0x1FFF;
  input = input ? 1 : 0;
  const uint32_t key = (static_cast<uint32_t>(input) << 13) | pid;
  size_t done = 0;
  bool first = true;
  while (first || done < length) {
    uint8_t p[188];
    std::memset(p, 0xFF, sizeof p);
    uint8_t cc;
    {
      std::lock_guard<std::mutex> lock(impl_->mutex_);
      const Assembly* a = impl_->assembly_.Find(key);
      if (a && a->has_cc) impl_->inject_cc_[key] = (a->cc + 1) & 0x0F;
      cc = impl_->inject_cc_[key];
      impl_->inject_cc_[key] = (cc + 1) & 0x0F;
    }
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>((first ? 0x40 : 0) | (pid >> 8));
    p[2] = static_cast<uint8_t>(pid);
    p[3] = static_cast<uint8_t>(0x10 | cc);
    size_t at = 4;
    if (first) p[at++] = 0;  // pointer field
    size_t take = std::min(length - done, sizeof p - at);
    std::memcpy(p + at, section + done, take);
    done += take;
    first = false;
    FeedPacket(p, sizeof p, input);
  }
}

void DemuxModel::NoteSyncLoss() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->stats_.sync_errors++;
}

bool DemuxModel::Busy() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->level_ || impl_->outstanding_;
}

bool DemuxModel::WaitIdle(const std::function<bool()>& stop) {
  std::unique_lock<std::mutex> lock(impl_->mutex_);
  impl_->idle_.wait(lock, [&] { return stop() || (!(impl_->level_ || impl_->outstanding_) && impl_->QueueEmpty()); });
  return !stop();
}

void DemuxModel::WakeWaiters() {
  // Through the lock: a waiter that tested its stop condition before it was set is in its wait now.
  { std::lock_guard<std::mutex> lock(impl_->mutex_); }
  impl_->idle_.notify_all();
}

void DemuxModel::SetDeliveredHook(std::function<void(int id)> hook) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->delivered_hook_ = std::move(hook);
}

DemuxStats DemuxModel::Stats() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->stats_;
}

uint64_t DemuxModel::SectionsUnfinished() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  uint64_t n = 0;
  impl_->assembly_.ForEach([&n](const Assembly& a) {
    if (a.active && !a.buf.empty()) n++;
  });
  return n;
}

void DemuxModel::FilterBuffer(int id, uint32_t* phys, uint32_t* size) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  uint32_t p = 0, s = 0;
  if (id >= 0 && id < impl_->layout_.filters) {
    const Filter& f = impl_->filters_[static_cast<size_t>(id)];
    if (f.Programmed()) {
      p = f.start * 16;
      s = f.Units() * 16;
    }
  }
  if (phys) *phys = p;
  if (size) *size = s;
}

}  // namespace sim
