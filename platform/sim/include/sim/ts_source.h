// The transport-stream source of the simulated board: a .ts file (or bytes a test gives) played
// into the demultiplexer model.
//
// Four ways to play:
//   - stepped: nothing runs on its own; Step(n) feeds the next n packets on the caller's thread;
//   - as fast as consumed: a thread feeds packets in batches while the demultiplexer's filters have
//     room (DemuxModel::FeedPackets) and waits only when they have none, until the software has
//     served its section interrupts (DemuxModel::WaitRoom), so no section is lost to a slow reader;
//   - PCR-paced: a thread feeds packets at the pace of the stream's program clock reference (the
//     first PID that carries one), on the platform clock: with a test's manual clock, time moves
//     only when the test moves it. Packets between two PCRs go out when the earlier PCR is due.
//     Packets before the first PCR, and every packet of a stream with fewer than two PCRs (no
//     clock to pace by), go out as fast as consumed instead, so that none is lost to a burst;
//   - settled: as a broadcast reaches a set whose software keeps up with it, without waiting for
//     a clock: one packet at a time (or a short run, SetSettle) while the filters have room, and
//     after a packet that delivered a section (or the caller's number of them), the software serves
//     the interrupt and then the readers behind it (a library's own queues) take what came before
//     the next packet goes (SetSettle). Played as fast as consumed, a
//     reader behind the interrupt thread may fall behind by more than its queues hold, which a
//     broadcast's rate never lets happen.
//
// The byte stream is cut into 188-byte packets at sync bytes. A damaged or truncated packet (the
// next sync byte is not 188 bytes on) is handed over as it is (the demultiplexer counts and drops
// it) and reading resynchronises on the next packet.
//
// A file (Open) is played in blocks through a window of kWindow bytes, read as the packets are fed
// (plat::BlockReader): a capture of any length, or a pipe, in bounded memory, cut into packets
// exactly as the whole file would be. Only a damaged stretch without a packet start grows the
// window, up to kMaxWindow; a longer one is handed over in pieces of that size.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "sim/demux.h"

namespace sim {

class TsSource {
 public:
  enum class Pace { kStepped, kConsumed, kPcr, kSettled };

  explicit TsSource(DemuxModel& demux, int input = 0);
  ~TsSource();  // stops the thread
  TsSource(const TsSource&) = delete;
  TsSource& operator=(const TsSource&) = delete;

  // The stream: a file (read in blocks while it plays; `window` bytes at a time), or bytes. Rewinds
  // to the start. False when the file cannot be opened or its first block read. A window of a few
  // batches stays in the processor's cache between the read that fills it and the packets' sync
  // bytes being looked at; sectiondump took up to 1.8 times as long through a window of 4 MiB.
  static constexpr size_t kWindow = size_t(256) << 10;
  static constexpr size_t kMaxWindow = size_t(32) << 20;
  bool Open(const std::string& path, size_t window = kWindow);
  // True when reading the file failed before its end (what was read before was played).
  bool ReadFailed();
  void SetData(std::vector<uint8_t> bytes);
  // Plays bytes the caller keeps, unchanged, until the stream is replaced or the source goes (no
  // copy of a large stream).
  void SetView(const uint8_t* bytes, size_t size);
  void Rewind();

  // Stepped play: feeds up to `packets` packets now; returns how many (0 at the end).
  size_t Step(size_t packets = 1);
  // Feeds up to `packets` packets as fast as consumed (batches while the filters have room, waiting
  // in real time without it); stops early after a packet for which `until` (when given) returns
  // true. `until` is asked once for each packet fed, in order, and may count; with `until_pid` only
  // for the whole packets of that PID (a stream's other packets are not called about). Returns how
  // many.
  using Until = std::function<bool(const uint8_t* packet, size_t length)>;
  size_t StepConsumed(size_t packets, const Until& until = nullptr, int until_pid = -1);

  // Threaded play (kConsumed, kPcr or kSettled); `loop` starts again at the end. False when already playing.
  // The stream must not be replaced (Open, SetData) while it plays.
  bool Start(Pace pace, bool loop = false);
  void Stop();
  // True when the end was reached (and not looping).
  bool Finished();
  // Waits in real time until finished; false on time-out.
  bool WaitFinished(int timeout_ms);

  size_t PacketsFed();
  // True when the stream carries at least two PCRs on its first PCR PID: PCR pacing has a clock.
  bool HasPcrClock();

  // Only the packets of these PIDs are fed (and given to the tap, and looked at for a PCR): the rest
  // are passed over where they are read, as a tool that watches a few PIDs puts a PID filter in
  // front of the demultiplexer and spares it a packet it would count and drop. Damaged pieces are
  // still handed over. Empty: every PID. Set it while nothing plays. Played as fast as consumed or
  // settled, the packets of a batch go to the demultiplexer together (copied into one run where
  // others lie between them), so that one interrupt serves what a batch delivered however the
  // stream interleaves its PIDs.
  void SetPids(const std::vector<uint16_t>& pids);

  // Every packet fed also goes to `tap` (the second CPU's view of the same input, for its PCR and
  // decoders: SlaveAv::TakePacket), on the feeding thread; null removes it. Set it while nothing
  // plays.
  using PacketTap = std::function<void(const uint8_t* packet, size_t length, int input)>;
  void SetPacketTap(PacketTap tap);

  // Settled play: after each packet that delivered a section, once the software has served its
  // interrupt, the feeding thread posts a mark behind what the readers behind the interrupt thread
  // have to take (`post`; false when it cannot, and then it does not wait) and waits until they have
  // passed it (`passed`), looking again each time `point` is signalled. The wait gives way: Stop
  // (and so a retune, which stops the stream first) signals `point` and ends it, and it lasts at
  // most kSettleLimitMs on the platform clock, so a stuck reader slows the stream down but never
  // holds the player. The hooks run on the feeding thread with none of the source's locks held and
  // must not wait themselves. Without them settled play waits for the interrupt only. Set it while
  // nothing plays.
  //
  // `sections`: how many delivered sections may be waiting before play stops for them (at least
  // one). Packets then go in runs up to the packet that starts as many sections as still may wait
  // (a packet with its payload unit start flag), one interrupt for what a run delivered, so a
  // reader that takes several sections per wake-up, with queues and filter buffers that hold a few
  // times that many, is handed them together: a hand-over between the threads for several sections
  // in place of one each, however many packets a section takes. A packet ends at most a few
  // sections, so no more than a few wait beyond the number. The filters' room is kept as in any
  // play (a run stops where they have none), and a play's end does not wait: the caller drains
  // what is left.
  struct Settle {
    std::function<bool(uint32_t* mark)> post;
    std::function<bool(uint32_t mark)> passed;
    plat::WaitPoint* point = nullptr;
    size_t sections = 1;
  };
  static constexpr uint64_t kSettleLimitMs = 5000;
  void SetSettle(Settle settle);
  // Settle waits that ran out of time (a reader that did not keep up).
  size_t SettleLapses();

 private:
  // The next packet (or damaged piece) at the read position; false at the end.
  bool Next(const uint8_t** data, size_t* length);
  // Whether a packet starts at `at`: a sync byte, and the next one 188 bytes on (or the stream's
  // end there). Only asked where the answer is known (at + 188 < size_, or nothing more to read).
  bool IsStart(size_t at) const;
  // A file played in blocks: makes at least `ahead` bytes from the read position available (or all
  // that is left), moving the unread rest to the window's start first.
  void Ahead(size_t ahead);
  // Reads more into the window after its unread rest; false when nothing more came in.
  bool Fill();
  void RestartFile();
  // Whole packets from the read position on, at most `max` (up to one of a PID not fed).
  size_t WholePacketsAt(size_t max) const;
  // Moves the read position past whole packets of PIDs not fed (SetPids).
  void PassOverUnfed();
  bool Fed(const uint8_t* packet) const { return pids_.empty() || pids_[((packet[1] & 0x1F) << 8) | packet[2]]; }
  // Feeds a batch of at most `max` packets while there is room (a damaged piece alone); sets *hit
  // when `until` chose the last one. Returns how many.
  size_t FeedSomeLocked(size_t max, const Until& until, bool* hit, int until_pid = -1);
  // A run of `run` fed packets at the read position followed by one of a PID not fed: copies them
  // and the fed packets after them into gather_ (passing over the others), up to `max` (at most
  // kBatch), the one `until` chooses (*chosen), a damaged piece or the window's end; notes where
  // each ends in the stream in gather_ends_. Returns how many.
  size_t GatherFedLocked(size_t run, size_t max, const Until& until, int until_pid, bool* chosen);
  // Packets handed over in one batch at most, one interrupt for what it delivered: on a stream with
  // few sections among much else a batch of 256 raised one for nearly every section, and one of
  // 1024 still woke the software's thread for every dozen. A batch the filters cannot take whole
  // waits as before (the input queue, or the room). A file's batch ends at a quarter of the window
  // (Ahead).
  static constexpr size_t kBatch = 2048;
  void Run(Pace pace, bool loop);
  // Waits for the readers to pass a mark posted now; see Settle.
  void SettleStep(const Settle& settle);
  bool PcrOf(const uint8_t* p, uint64_t* pcr) const;
  bool HasPcrClockLocked() const;

  DemuxModel& demux_;
  int input_;
  std::mutex mutex_;  // the stream and the read position
  std::vector<uint8_t> data_;  // owned bytes (SetData)
  // A file played in blocks (Open): the window holds the bytes [file offset of pos 0, + size_).
  plat::BlockReader reader_;
  std::string path_;
  std::unique_ptr<uint8_t[]> window_;
  size_t window_size_ = 0;
  bool more_ = false;        // the file goes on beyond the window
  bool read_failed_ = false;
  const uint8_t* bytes_ = nullptr;  // what is played: data_ or a view
  size_t size_ = 0;
  size_t pos_ = 0;
  size_t fed_ = 0;
  std::atomic<bool> stop_{false};
  bool finished_ = false;
  std::condition_variable finished_cv_;
  plat::WaitPoint wake_;
  std::thread thread_;
  std::vector<bool> pids_;  // by PID: fed (SetPids); empty: all
  std::unique_ptr<uint8_t[]> gather_;  // a run of fed packets with others between them, copied
  std::vector<size_t> gather_ends_;    // the stream position after each of them
  // PCR pacing
  PacketTap tap_;
  Settle settle_;
  size_t settle_lapses_ = 0;
  int pcr_pid_ = -1;
  bool have_base_ = false;
  uint64_t base_pcr_ = 0;
  uint64_t base_ns_ = 0;
  uint64_t last_pcr_ = 0;
};

}  // namespace sim
