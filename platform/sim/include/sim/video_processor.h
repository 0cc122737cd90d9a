// The video processor's paged register file, as a hardware model on the register bus, for the
// tests of the display components.
//
// The chip shows its registers through physical pages of 256 byte registers, at 0x15021000 +
// 0x100 p for the page select codes 0x01 (p 0), 0x02, 0x04, 0x08, 0x10, 0x20, 0x40 and 0x80 (p 1
// to 7), 0x81 (0x15021B00) and 0x84 (0x15021F00). The run time library selects a page in
// software and then reaches a register of it on the bus. Within a physical page the chip adds two
// kinds of paging, which together make the "logical pages" the software names:
//   - bank selects: a few bits of a register of the page (register 0x00 bit 0 of page 0x01; 0x2E
//     bits 0-1 and 0x40 bit 0 of page 0x04; 0xDF bits 0-1 of page 0x08; 0x82 bit 0 of page 0x40)
//     choose which bank a range of the page's registers shows, each bank its own registers;
//   - index ports: an index register and a data register; writing the index picks one of 256
//     hidden registers of the port's page, the data register reads and writes it.
// The logical pages (numbers as the run time library gives them):
//
//   select  banked direct registers                 index ports (index, data) and the banks they need
//   0x01    0x01-0xBF by reg 0x00 bit 0:            14 (01,02 b1), 15 (01,02 b0), 17 (03,04 b1),
//           1: 0, 0: 3; 0xC0-0xFF: 1                18 (03,04 b0), 19 (65,66 b1), 20 (67,68),
//                                                   21 (69,6A b1), 36 (21 with hidden 0x0B bit 0
//                                                   set; same registers), 22 (6C,6D), 23 (6E,6F
//                                                   b1), 24 (6E,6F b0), 25 (7E,7F), 26 (90,91 b1),
//                                                   27 (90,91 b0), 35 (8E,8F b1), 39 (99,9A b1),
//                                                   49 (70,71), 50 (72,73)
//   0x02    2                                       -
//   0x04    0x00-0x2D 0x2F by 0x2E bits 0-1:        28 (6B,6C, 0x40 b1), 29 (6B,6C b0), 30 (79,7A
//           7, 9, 10, 11; 0x41-0x7C by 0x40 bit 0:  b1), 31 (79,7A b0), 33 (7E,7F; also 37),
//           5 (1), 6 (0); the rest: 4               38 (34,35), 40 (30,31), 41 (32,33), 42 (36,37)
//   0x08    0x00-0xDE by 0xDF bits 0-1: 13 (0),     -
//           12 (1), 51 (2); the rest: 8
//   0x10    16                                      -
//   0x20    32                                      34 (00,01)
//   0x40    52                                      43 (83,80, 0x82 b0), 44 (83,80 b1), 45 (A0,A1;
//                                                   also 54), 46 (A2,A3; 55), 47 (A6,A7; 56),
//                                                   48 (A8,A9; 57), 58 (AA,AB), 59 (AC,AD),
//                                                   60 (AE,AF), 61 (B0,B1), 62 (B2,B3)
//   0x80    53;  0x81 and 0x84: named by their select code
//
// A port whose page needs a bank that is not selected reaches that bank's own registers where the
// bank has them (a missing bank selection shows in the log as the other bank's page), else page
// kNoPage (scratch registers). Select registers and index registers are the page's own plain
// registers. Pages 0x82 (0x1B000000) and 0x83 (0x14013000) are not
// modelled: they are the SoC's register blocks and stay plain memory.
//
// What a test does with it:
//   - Set/Get a register of a logical page (direct, or hidden behind the page's port) without
//     touching the log;
//   - Script the values successive reads of a register return (a status the hardware changes);
//     once the script is used up the register keeps its last scripted value;
//   - AcknowledgeOnWrite: bits of a register that the software acknowledges by writing 1 (the bit
//     clears; writing 0 leaves it);
//   - KeepOnWrite: bits of a register that only the hardware changes (writes leave them);
//   - the access log: every write (and read) with the logical page, the register (the hidden
//     register's number for a port) and the value, in order; bank selects and index writes are
//     logged as selections;
//   - WatchAbsolute: 32-bit chip registers elsewhere on the bus (plain storage) whose writes are
//     logged by address.
//
// Accesses of any width are taken byte by byte. The model's state is guarded by its own lock;
// handlers run on the accessing thread. One model at a time may be attached (its blocks cover the
// pages); it attaches in its constructor and detaches in its destructor. The graphics models hold
// page 0x04's registers and page 0x01's port 7E/7F on their own (simgfx), so a test uses one or
// the other.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

class VideoProcessorModel {
 public:
  static constexpr uint32_t kPagesPhys = 0x15021000;
  static constexpr uint8_t kNoPage = 0xFE;    // a port reached without its bank
  static constexpr uint8_t kAbsolute = 0xFF;  // an absolute register (WatchAbsolute)

  enum class Kind : uint8_t { kWrite, kRead, kSelect };
  struct Access {
    Kind kind;
    uint8_t page;    // logical page, kNoPage, or kAbsolute
    uint32_t reg;    // register, the hidden register of a port, or the physical address
    uint32_t value;
    bool indexed;    // through the page's index port
    uint8_t width = 0;  // bytes of an absolute write (1, 2 or 4); 0 for the pages' accesses
    // An expectation without a width (0) matches an absolute write of any width.
    bool operator==(const Access& o) const {
      return kind == o.kind && page == o.page && reg == o.reg && value == o.value && indexed == o.indexed &&
             (width == 0 || o.width == 0 || width == o.width);
    }
  };
  // Shorthands for expected logs.
  static Access Write(uint8_t page, uint32_t reg, uint32_t value) { return {Kind::kWrite, page, reg, value, false}; }
  static Access WriteIndexed(uint8_t page, uint32_t reg, uint32_t value) {
    return {Kind::kWrite, page, reg, value, true};
  }
  static Access WriteAbsolute(uint32_t address, uint32_t value, uint8_t width = 0) {
    return {Kind::kWrite, kAbsolute, address, value, false, width};
  }

  // Attaches to the register bus (aborts when another model holds these registers: the test
  // could not see what it checks).
  VideoProcessorModel();
  ~VideoProcessorModel();
  VideoProcessorModel(const VideoProcessorModel&) = delete;
  VideoProcessorModel& operator=(const VideoProcessorModel&) = delete;

  // A register of a logical page: direct, or for a page reached through a port its hidden
  // register. An unknown page reads 0 and keeps nothing.
  uint8_t Get(uint8_t page, uint8_t reg) const;
  void Set(uint8_t page, uint8_t reg, uint8_t value);
  // The next reads of the register return these values in turn.
  void Script(uint8_t page, uint8_t reg, std::vector<uint8_t> values);
  void AcknowledgeOnWrite(uint8_t page, uint8_t reg, uint8_t bits);
  // Bits of a register that the hardware drives (a status): writes leave them, Set changes them.
  void KeepOnWrite(uint8_t page, uint8_t reg, uint8_t bits);
  // A register whose reads a hardware model answers (a measurement, a probe): the hook gets a
  // reader of the other registers (no lock to take: it runs under the model's own) and returns the
  // value the read gives. Scripts of the same register come first. Null removes the hook.
  using Peek = std::function<uint8_t(uint8_t page, uint8_t reg)>;
  using ReadHook = std::function<uint8_t(const Peek& peek)>;
  void OnRead(uint8_t page, uint8_t reg, ReadHook hook);
  // Registers at [phys, phys + size) outside the pages, whose writes are logged (width and value
  // as written).
  void WatchAbsolute(uint32_t phys, uint32_t size);
  uint32_t GetAbsolute(uint32_t phys) const;  // 32 bits
  void SetAbsolute(uint32_t phys, uint32_t value);

  std::vector<Access> Log() const;
  // The writes only (no reads, no selections); of one page when given.
  std::vector<Access> Writes() const;
  std::vector<Access> Writes(uint8_t page) const;
  void ClearLog();
  // Logs reads too (off at first: reads are many).
  void LogReads(bool on);

  // "w p13 0x11=0xB9", "w p26 [0x39]=0x00", "s p1 0x00=0x01" (test messages).
  static std::string Describe(const Access& access);
  static std::string Describe(const std::vector<Access>& accesses);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Test failure messages print an access as Describe does.
inline void PrintTo(const VideoProcessorModel::Access& access, std::ostream* os) {
  *os << VideoProcessorModel::Describe(access);
}

}  // namespace sim
