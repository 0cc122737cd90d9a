// The demultiplexer's section-filter block, as a hardware model on the register bus.
//
// Transport-stream packets come in (from a TsSource, or injected by a test); the model assembles
// the sections of every PID that an enabled filter watches, checks them, matches each complete
// section against the enabled filters of its PID and input, and writes it into each matching
// filter's output buffer in the board's physical memory, as the section-filter library programs:
//
//   filter control word  0xB0C0 + 8*id: PID (bits 0-12), input select (13), enable (15), the number
//                        of trailing pattern bytes not compared (16-20), buffer mode (21), single-
//                        section mode (22)
//   patterns             0x9000 + (id/6)*0x400 + (id%6)*0x80, 20 words (pattern << 16 | equal mask
//                        << 8 | not-equal mask), ids 0-47; the section matches when every bit under
//                        an equal mask equals the pattern and, if any not-equal mask bit is set, at
//                        least one bit under a not-equal mask differs
//   output buffers       0x846C/0x8470/0x8474 (start, end of first half, end; families with double
//                        buffer registers) or 0x846C/0x846E/0x8470/0x8472 (start and size latched by
//                        command bytes; older families)
//   single-section mode  one section at the buffer start, then the filter disables itself
//   ring mode            sections 16-byte aligned round the buffer; half-full bits when the writes
//                        cross the end of the first half and the end of the buffer (buffer mode
//                        uses the same writing and enables the half-full source instead)
//   block mode           (bit 21 and the block configuration's mode field) one section per 4 KB or
//                        1 KB block, an occupancy count, and a release command
//   write pointers       0x8140 + 4*id / 0x8200 + 4*(id-32): the last 16-byte unit written
//   status               section complete 0x81C4 (and the second bank's), half full 0x8510/0x8514
//                        (0x8668/0x866C): write one to clear; IRQ 17 is asserted while a status bit
//                        is set under its enable (0x81C0, 0x8504, ...)
//   CRC check            bit 0 of the control byte 0xB008: sections with the syntax indicator set and
//                        a wrong CRC-32 are dropped
//
// Offsets are relative to the REG1502 window (physical 0x15020000); the model hooks 0x8000-0xBFFF.
// Register layouts follow the chip family (number of filters, second bank, block layout, buffer
// programming).
//
// Bad input is counted and dropped, and the next good section goes through: damaged or truncated
// packets, packets with the transport error bit, continuity breaks (the section being assembled
// is dropped), sections whose length runs past the data before the next section start or past 4096
// bytes, CRC errors, and sections that do not fit a filter's buffer (or would overwrite data the
// software has not read: ring space, a half still pending, no free block).
//
// Every packet that is taken but not used is counted too: packets of PIDs no enabled filter watches
// (a single-section filter waiting to be re-armed watches nothing), duplicates (a packet repeating
// its continuity counter with the very same bytes; one repeating the counter with other bytes is a
// continuity break, and its payload is used), continuation packets of a section whose start was
// not seen, and sections a filter missed because they began before it was armed.
//
// Interrupts are coalesced as on the real block: sections keep being written while there is room,
// status bits accumulate, and IRQ 17 is asserted once for everything pending (a line already
// asserted is not raised again); the software serves every pending source per interrupt. A batch
// of packets (FeedPackets) raises the line once, at its end, for all the sections it wrote.
//
// Software consumption: the model learns that the software has finished with an interrupt when the
// driver unmasks IRQ 17 again; Busy() is true from the moment the line is asserted until then.
// Room: a write that leaves a filter unable to take more (a pending half, every block taken), or a
// packet whose sections might not fit a ring of its PID, or a packet of a PID whose single-section
// filter stopped after a section, ends the room until the software has caught up (idle); packets
// of other PIDs go on meanwhile. A source playing "as fast as consumed" feeds packets while there
// is room (FeedPackets) and waits (WaitRoom) only without it, so no section is lost to a slow reader
// and no thread wakes per packet or per section. What FeedPackets took is fed: its sections are
// written and counted when it returns (settled play counts them to know when to wait for the
// readers).
// Input queue (SetInputQueue; off unless turned on): a packet of a PID whose single-section filter
// stopped waits for the software in the block's input queue instead, with every packet of the
// batch after it, so the stream's order stays. Only a packet of a PID that no filter watches and
// none waits on passes the queue: it writes nothing, so it is counted as it is handed over (the
// pictures and sound that make most of a broadcast are not copied in and taken up later). A filter
// the software enables while packets wait sees its PID from the packets handed over after that.
// The queue is taken up, on the thread that made the change and before the register write or
// unmask returns, as soon as its first packet may go: when the software re-arms every stopped
// single-section filter of that PID (as the block filters the next packet after the re-arm,
// without waiting for the interrupt's end), or when it has caught up. The software can therefore
// serve the next section of a re-armed filter within the same interrupt; the sections written,
// their order and every count are those of a packet fed at a time after the software's re-arm.
// The queue holds 2048 packets; a source adds its batches while it has room for one, copying them
// in with the model's lock released, so the software's register writes do not wait for the copy
// (sources hand over one at a time). FeedPackets then counts a queued packet as taken before its
// sections are written, so only a caller that does not count the sections of what it fed turns
// the queue on, and it learns that everything it handed over was fed from WaitIdle, not from the
// source's end.
// Stream order (SetStreamOrder; off unless turned on): one interrupt serves the filters in id order,
// so sections written for several filters before the software catches up reach it in id order, not
// the stream's. With it on, a packet that may complete a section for a filter below one already
// written since the software last caught up (judged from its PID's enabled filters and their
// patterns, and from the section's bytes at hand) ends the room until the software has caught up:
// what one interrupt serves is in the stream's order, as if each packet had been fed once the
// software was idle, and a source playing as fast as consumed still hands over a run of sections
// per interrupt wherever the filters' ids rise with the stream. So that runs do not outpace the
// readers behind the interrupt, a packet that may complete a section for a block filter with an
// eighth of its blocks or more not yet released also ends the room while the software has an
// interrupt to serve: a reader that falls behind is handed a section per interrupt, as a play that
// waits for the software at every section hands them, with nearly all its blocks free for a slow
// spell. (The play never waits for a reader itself: one that stopped reading costs sections, not
// the stream.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace sim {

enum class DemuxFamily { kMure, kNexo, kRusk2, kTarq, kUlbo, kUlbe, kUlba, kBexa, kOther };

// The family of a chip code (sim/board.h; 0x320-0x323 Nexo, 0x400-0x403 Bexa, 0x500-0x502 Tarq ...).
DemuxFamily DemuxFamilyOfChip(int chip_code);

struct DemuxStats {
  uint64_t packets = 0;           // TS packets taken
  uint64_t sync_errors = 0;       // damaged or truncated packets dropped
  uint64_t transport_errors = 0;  // packets with the transport error indicator
  uint64_t cc_errors = 0;         // continuity breaks on a watched PID (a repeated counter with
                                  // other bytes included)
  uint64_t scrambled = 0;         // scrambled packets on a watched PID (payload unusable)
  uint64_t length_errors = 0;     // section length past the data or past 4096 bytes
  uint64_t crc_errors = 0;        // sections dropped by the CRC check
  uint64_t sections = 0;          // sections completed on watched PIDs
  uint64_t delivered = 0;         // sections written to a filter's buffer
  uint64_t overflows = 0;         // sections a filter's buffer had no room for
  uint64_t unwatched = 0;         // packets of a PID no enabled filter watches
  uint64_t duplicates = 0;        // repeated packets (same counter, same bytes) on a watched PID
  uint64_t unstarted = 0;         // payload packets continuing a section whose start was not seen
  uint64_t missed = 0;            // sections a filter did not get: they began before it was armed
};

class DemuxModel {
 public:
  static constexpr uint32_t kWindowPhys = 0x15020000;  // REG1502
  static constexpr uint32_t kBlockOffset = 0x8000;
  static constexpr uint32_t kBlockSize = 0x4000;
  static constexpr int kIrq = 17;

  // The board's family (from its chip id).
  DemuxModel();
  explicit DemuxModel(DemuxFamily family);
  ~DemuxModel();
  DemuxModel(const DemuxModel&) = delete;
  DemuxModel& operator=(const DemuxModel&) = delete;

  // Hooks the registers on the bus, all at 0 (power-on); false when the range is taken.
  bool Attach();
  DemuxFamily family() const;
  int FilterCount() const;

  // One transport-stream packet of `length` bytes (188; anything else is counted as a damaged
  // packet and dropped) from input 0 or 1. While packets wait in the input queue it goes behind them.
  void FeedPacket(const uint8_t* packet, size_t length, int input = 0);
  // Consecutive 188-byte packets, under one lock, while there is room: stops after the packet whose
  // sections ended the room or before the one that must wait for the software; with the input
  // queue on, from a packet that must wait on, the packets go into the queue (behind those already
  // there) as far as it has room, copied in without the lock. Returns how many packets were taken,
  // fed or queued.
  size_t FeedPackets(const uint8_t* packets, size_t count, int input = 0);
  // Turns the input queue on or off (see above). Set it while nothing plays.
  void SetInputQueue(bool on);
  // Turns stream order on or off (see above). Set it while nothing plays.
  void SetStreamOrder(bool on);
  // True while the filters have room for another packet and the input queue for a batch (see above).
  bool HasRoom();
  // Waits (in real time, on a condition) until there is room or `stop` returns true; false when
  // stopped.
  bool WaitRoom(const std::function<bool()>& stop);
  // A section as a test injects it: cut into packets on `pid` (continuity kept per PID) and fed.
  void InjectSection(uint16_t pid, const uint8_t* section, size_t length, int input = 0);
  // A damaged stream was resynchronised by the source (counted as a sync error).
  void NoteSyncLoss();

  // True from the moment IRQ 17 is asserted until the driver has unmasked it with no enabled
  // source pending.
  bool Busy();
  // Waits (in real time, on a condition) until !Busy() and the input queue is empty, or `stop`
  // returns true; false when stopped.
  bool WaitIdle(const std::function<bool()>& stop);
  // Wakes WaitIdle callers so that they test their stop condition.
  void WakeWaiters();

  DemuxStats Stats();
  // Sections begun on a watched PID and not finished: once a stream has played out, the sections
  // cut by its end.
  uint64_t SectionsUnfinished();
  // Called with the filter id of every section written into a filter's buffer, in the order of
  // the stream, under the model's lock on the thread that feeds the packet or takes up the input
  // queue (it must not call the model). A tool uses it to print what the filters of several PIDs
  // delivered in the stream's order, which one interrupt for many filters no longer shows. Null
  // removes it; set it while nothing plays.
  void SetDeliveredHook(std::function<void(int id)> hook);
  // Physical address of filter id's buffer start and its size in bytes (0, 0 when not programmed).
  void FilterBuffer(int id, uint32_t* phys, uint32_t* size);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
