// The chip connection and register access over the simulated register space: absolute accessors,
// physical and logical pages, index ports, linear pages, chip identity, I2C, memory mapping and the
// lock-releasing sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <cstring>
#include <vector>

#include "tvtest/board.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_os.h"
#include "platform/clock.h"
#include "sim/board.h"
#include "sim/i2c.h"
#include "sim/regbus.h"
#include "tvtest/tvtest.h"

namespace {

using hyxtest::Board;
using hyxtest::IndexPortModel;

// Reads the simulated register space directly, so what an accessor wrote is checked without
// relying on the matching read accessor.
uint8_t Phys8(uint32_t a) { return uint8_t(sim::ReadPhys(a, 1)); }

TEST_F(Board, AbsoluteAccessorsAndMaskedWrites) {
  ASSERT_EQ(1, hyxWriteVelxRegByte(0x15021234, 0xA0));
  EXPECT_EQ(0xA0, Phys8(0x15021234));
  // Only the masked bits change: (0xA0 & 0xF0) | (0x35 & 0x0F) = 0xA5.
  EXPECT_EQ(1, hyxWriteVelxRegMaskByte(0x15021234, 0x0F, 0x35));
  EXPECT_EQ(0xA5, hyxReadVelxRegByte(0x15021234));
  // 0xA5 has bit 2 set, and the answer is 1, not the mask value 0x04.
  EXPECT_EQ(1, hyxReadVelxRegBitByte(0x15021234, 0x04));
  // The value 1 sets all the bits of the mask, here bits 15 and 0, and is not itself written to
  // the register.
  EXPECT_EQ(1, hyxWriteVelxRegBitWord(0x15021300, 0x8001, 1));
  EXPECT_EQ(0x8001, hyxReadVelxRegWord(0x15021300));
  // A dword across the end of a window is not taken from the window: mapped on its own, it works
  // where the register device gives both blocks, and fails cleanly where it does not.
  EXPECT_EQ(1, hyxWriteVelxRegDword(0x1600FFFE, 0x11223344));
  EXPECT_EQ(0x11223344u, hyxReadVelxRegDword(0x1600FFFE));
  // The low byte comes first: 0x44 lies at 0x1600FFFE and 0x11 three bytes on, at 0x16010001, in
  // the next block.
  EXPECT_EQ(0x44, Phys8(0x1600FFFE));
  EXPECT_EQ(0x11, Phys8(0x16010001));
  EXPECT_EQ(0, hyxWriteVelxRegDword(0x1502FFFE, 0x55667788));
  EXPECT_EQ(0u, hyxReadVelxRegDword(0x1502FFFE));
  // Listed forms and bulk transfers.
  const uint32_t offsets[] = {0x10, 0x20, 0x30};
  const uint16_t values[] = {0x1111, 0x2222, 0x3333};
  uint16_t back[3] = {};
  // Each value goes to the base plus the offset of the same index, so back[1] comes from
  // 0x15021020.
  EXPECT_EQ(1, hyxWriteVelxRegsWord(0x15021000, 3, offsets, values));
  EXPECT_EQ(1, hyxReadVelxRegsWord(0x15021000, 3, offsets, back));
  EXPECT_EQ(0x2222, back[1]);
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  uint8_t got[5] = {};
  EXPECT_EQ(1, hyxWriteVelxRegBulkByte(0x1B000100, 5, bytes));
  EXPECT_EQ(1, hyxReadVelxRegBulk(0x21, 0x1B000100, 5, got));  // memory space, block copy
  EXPECT_EQ(0, memcmp(bytes, got, 5));
  // Spaces the platform does not serve, widths it does not know, memory outside any region.
  EXPECT_EQ(0u, hyxReadCPU2Reg(4, 0x15021000));
  EXPECT_EQ(0, hyxWriteDRXReg(1, 0x15021000, 1));
  EXPECT_EQ(0u, hyxReadVelxReg(3, 0x15021000));
  EXPECT_EQ(1, hyxWriteVelxRegBit(3, 0x15021000, 1, 1));
  EXPECT_EQ(0, hyxWriteVelxRegByte(0x17000000, 1));
  // A failed read gives 0, which by itself looks the same as a register holding 0; only the write
  // reports the failure.
  EXPECT_EQ(0, hyxReadVelxRegByte(0x17000000));
}

TEST_F(Board, RegisterCallbacksSeeSingleAccesses) {
  // The callback is a lambda without captures and can reach only static storage. The list is
  // cleared because it would keep entries if the test were repeated in one process.
  static std::vector<std::pair<uint32_t, uint32_t>> writes;
  writes.clear();
  ASSERT_EQ(1, hyxInstallRegWriteCallback([](uint8_t code, uint32_t address, void* value) {
    // Code 1 stands for a byte access, so the value may be read through a byte pointer. Other
    // codes store 0xFFFFFFFF, which the comparison with 0x5A would catch.
    writes.push_back({address, code == 1 ? *static_cast<uint8_t*>(value) : 0xFFFFFFFFu});
  }));
  hyxWriteVelxRegByte(0x15021010, 0x5A);
  // Null removes the callback, so the write of 0x5B must leave the list at one entry.
  hyxInstallRegWriteCallback(nullptr);
  hyxWriteVelxRegByte(0x15021010, 0x5B);
  ASSERT_EQ(1u, writes.size());
  EXPECT_EQ(0x15021010u, writes[0].first);
  EXPECT_EQ(0x5Au, writes[0].second);
}

TEST_F(Board, PhysicalPageSelection) {
  struct Case {
    uint8_t code;
    // What register 0xFF returns can differ from what was written: 0x03 reads back as 0x01, and
    // both reach the block at 0x15021000.
    uint8_t reads_back;
    uint32_t base;  // 0: a page without registers
  } cases[] = {
      {0x00, 0x00, 0x15021000}, {0x01, 0x01, 0x15021000}, {0x03, 0x01, 0x15021000}, {0x04, 0x04, 0x15021200},
      {0x40, 0x40, 0x15021600}, {0x80, 0x80, 0x15021700}, {0x81, 0x81, 0x15021B00}, {0x82, 0x82, 0x1B000000},
      {0x83, 0x83, 0x14013000}, {0x84, 0x84, 0x15021F00}, {0x85, 0x85, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    kdWriteReg(0xFF, c.code);
    EXPECT_EQ(c.reads_back, kdReadReg(0xFF));
    // The value depends on the page code, so a byte left by another page is not mistaken for this
    // one: code 0x81 writes 0xDB, 0x01 writes 0x5B and 0x03 writes 0x59.
    kdWriteReg(0x42, uint8_t(c.code ^ 0x5A));
    if (c.base) {
      EXPECT_EQ(uint8_t(c.code ^ 0x5A), Phys8(c.base + 0x42));
      EXPECT_EQ(uint8_t(c.code ^ 0x5A), kdReadReg(0x42));
    } else {
      // 0xDF was written to page 0x85, but without registers behind the page nothing is kept.
      EXPECT_EQ(0, kdReadReg(0x42));
    }
  }
  kdWriteReg(0xFF, 0x01);
  EXPECT_EQ(1, kdWriteWord(0x50, 0x1234));
  EXPECT_EQ(0x1234, kdReadWord(0x50));
  EXPECT_EQ(0x34, Phys8(0x15021050));
}

TEST_F(Board, LogicalPagesAndTheirSpecialNumbers) {
  kdSetVyroLogicalPage(64);  // stands for 52
  EXPECT_EQ(52, kdGetVyroLogicalPage());
  EXPECT_EQ(0x40, kdReadReg(0xFF));
  kdSetVyroLogicalPage(5);  // page 3 and bit 0 of register 0x40 set
  EXPECT_EQ(0x04, kdReadReg(0xFF));
  EXPECT_EQ(0x01, Phys8(0x15021240) & 1);
  // Page 6 clears the bit that page 5 has just set. Without page 5 before it, a bit that was never
  // set would pass too.
  kdSetVyroLogicalPage(6);
  EXPECT_EQ(0x00, Phys8(0x15021240) & 1);
  kdSetVyroLogicalPage(100);  // written raw: physical page 3, the logical page stays
  EXPECT_EQ(6, kdGetVyroLogicalPage());
  EXPECT_EQ(0x04, kdReadReg(0xFF));
  // kdSetPage takes a different numbering: 128 selects logical page 53, which lies on the physical
  // page with code 0x80.
  kdSetPage(128);
  EXPECT_EQ(53, kdGetVyroLogicalPage());
  EXPECT_EQ(0x80, kdReadReg(0xFF));
}

TEST_F(Board, IndexPortsOfLogicalAndLinearPages) {
  // The model holds registers that are reachable only through a pair: the index is written to
  // 0x99, then the data passes through 0x9A. Tests look at them in hidden.
  IndexPortModel port(0x15021000, 0x99, 0x9A);  // logical page 39's port
  port.hidden[0x05] = 0x5A;
  // One read does three things: it converts the linear page, selects logical page 39 and puts 5
  // into the index register before fetching the data. The selected page stays changed afterwards.
  EXPECT_EQ(0x5A, hyxReadReg(0x1550A000, 0x05));  // converts to logical page 39
  EXPECT_EQ(39, kdGetVyroLogicalPage());
  EXPECT_EQ(0x05, port.index);
  hyxWriteReg(0x1550A000, 0x07, 0x77);
  EXPECT_EQ(0x77, port.hidden[0x07]);
  // A masked write through the port keeps the low half: (0x5A & 0x0F) | 0x30 = 0x3A.
  EXPECT_EQ(1, hyxWriteMask(0x1550A000, 0x05, 0xF0, 0x30));
  EXPECT_EQ(0x3A, port.hidden[0x05]);
  // A register of the same linear page outside that row is direct (logical page 0).
  EXPECT_EQ(0, hyxWriteReg(0x1550A000, 0xA1, 0x12));
  EXPECT_EQ(0, kdGetVyroLogicalPage());
  EXPECT_EQ(0x12, Phys8(0x150210A1));
  // Logical page 33 is reached as 38, with its own port.
  IndexPortModel port38(0x15021200, 0x34, 0x35);
  kdSetVyroLogicalPage(33);
  EXPECT_EQ(38, kdGetVyroLogicalPage());
  // The port used is that of the page selected at the time, so the same call would go to other
  // registers after a page change.
  kdWriteLogicalReg(0x21, 0x99);
  EXPECT_EQ(0x99, port38.hidden[0x21]);
  EXPECT_EQ(0x99, kdReadIndexPort(0x21));
}

TEST_F(Board, LinearPageConversion) {
  // The register number takes part in the choice: within linear page 0x1550A000, 0x05 leads to
  // logical page 39, 0x89 to page 0, and 0x90 to none.
  struct Case {
    uint32_t linear;
    uint8_t reg;
    int ok;
    uint8_t logical;
  } cases[] = {
      {0x15508100, 0x40, 0, 0}, {0x1550A000, 0x05, 1, 39}, {0x1550A000, 0x89, 1, 0},
      {0x1550A000, 0x90, 0, 0}, {0x1550EC00, 0x93, 1, 64}, {0x1550B300, 0x03, 1, 40},
      {0x1550EA00, 0x06, 1, 61}, {0x1550EB00, 0xFF, 1, 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg);
    // 0xEE is not among the expected pages, so a conversion that reports success without storing a
    // page fails the check.
    uint8_t logical = 0xEE;
    EXPECT_EQ(c.ok, hyxLinearPageToLogicalPage(c.reg, c.linear, &logical));
    if (c.ok) {
      EXPECT_EQ(c.logical, logical);
    }
  }
  EXPECT_EQ(0, hyxReadReg(0x15508100, 0x40));
  uint32_t linear = 0;
  // The two directions are not mirror images: the linear page found here is one that the first row
  // cannot convert back for register 0x40.
  EXPECT_EQ(1, hyxLogicalPageToLinearPage(0x20, 16, &linear));
  EXPECT_EQ(0x15508100u, linear);
}

TEST_F(Board, TheSimulatedBoardPowersOnAsAKnownChip) {
  EXPECT_EQ(1, hyxInitChipID());
  EXPECT_EQ(0xE0, hyxGetChipID());
  EXPECT_EQ(0x200, hyxGetVeltraChipID());  // the chip-id register's Tarq
}

TEST_F(Board, ChipIdentity) {
  // The revision is the low half of r32, so 0x95 gives 5. For model 0x75 the high half decides the
  // family: 1 gives 0xD0, 4 gives 0xB0, 9 and 0xB give 0xE0. The chip register counts for family
  // 0xE0 only, where 0x8903 becomes 0x200 with revision 3 and 0x9121 becomes 0x500 with revision
  // 1.
  struct Case {
    uint8_t model, r32;
    uint16_t chip_register;
    int recognised;
    uint8_t family, revision;
    uint16_t veltra, veltra_rev;
  } cases[] = {
      {0x71, 0x03, 0x8900, 1, 0x60, 3, 0, 0},     {0x72, 0x00, 0x8900, 1, 0xB0, 0, 0, 0},
      {0x73, 0x01, 0x8900, 1, 0xA0, 1, 0, 0},     {0x76, 0x00, 0x8900, 1, 0xC0, 0, 0, 0},
      {0x75, 0x12, 0x8900, 1, 0xD0, 2, 0, 0},     {0x75, 0x95, 0x8903, 1, 0xE0, 5, 0x200, 3},
      {0x75, 0xB0, 0x9121, 1, 0xE0, 0, 0x500, 1}, {0x75, 0xB0, 0x7700, 1, 0xE0, 0, 0, 0},
      {0x75, 0x40, 0x8900, 1, 0xB0, 0, 0, 0},     {0x42, 0x00, 0x8900, 0, 0x00, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Joins the two bytes into one number for the failure text: 0x75 and 0x95 give 0x7595, printed
    // as 30101.
    SCOPED_TRACE(c.model * 256 + c.r32);
    sim::WritePhys(0x15021430, 1, c.model);
    sim::WritePhys(0x15021432, 1, c.r32);
    sim::SetChipIdRegister(c.chip_register);
    // Detection has to run after the three registers are set and before the getters are compared.
    // The last row also shows that an unrecognised model gives zeros and not the previous row's
    // identity.
    EXPECT_EQ(c.recognised, hyxInitChipID());
    EXPECT_EQ(c.family, hyxGetChipID());
    EXPECT_EQ(c.revision, hyxGetRevID());
    EXPECT_EQ(1, hyxIsChipVeltra());
    EXPECT_EQ(c.veltra & 0xFF00, hyxGetVeltraChipID());
    EXPECT_EQ(c.veltra_rev, hyxGetVeltraRevID());
  }
  // Only the low byte of 0x1E5 is kept, which splits into family 0xE0 and revision 5. The same
  // digits without "0x" are refused below.
  EXPECT_EQ(1, hyxConnSetAttr("hyxConnn.ChipID", "0x1E5"));
  EXPECT_EQ(0xE0, hyxGetChipID());
  EXPECT_EQ(5, hyxGetRevID());
  EXPECT_EQ(0, hyxConnSetAttr("hyxConnn.ChipID", "E5"));
  EXPECT_EQ(0xE5, hyxGetChipIDDirect());
}

TEST_F(Board, I2cTransfers) {
  sim::I2cRegisterDevice chip;
  sim::I2cBus* bus = sim::I2cBusAt(0);
  ASSERT_TRUE(bus->Attach(0x50, &chip));  // 8-bit address 0xA0
  EXPECT_EQ(1, hyxI2CWriteByte(0xA0, 0x10, 0x42));
  EXPECT_EQ(0x42, chip.Reg(0x10));
  chip.SetReg(0x11, 0x43);
  EXPECT_EQ(0x43, hyxI2CReadByte(0xA0, 0x11));
  const uint8_t sub = 0x20;
  const uint8_t data[3] = {7, 8, 9};
  // A single sub-address serves all three bytes: the device counts up, so 7, 8 and 9 land in 0x20,
  // 0x21 and 0x22.
  EXPECT_EQ(1, hyxI2CWrite(0xA0, &sub, 1, data, 3));
  EXPECT_EQ(9, chip.Reg(0x22));
  EXPECT_EQ(1, kdI2CFindDevice(0xA0));

  // A device that never answers: five attempts, then 0.
  const uint64_t before = bus->TransfersTo(0x58);
  EXPECT_EQ(0, hyxI2CReadByte(0xB0, 0x00));
  EXPECT_EQ(5u, bus->TransfersTo(0x58) - before);
  EXPECT_EQ(0, kdI2CFindDevice(0xB0));

  // Register lists to an I2C device: direct sub-addresses, or an index/data register pair.
  const uint8_t regs[2] = {0x30, 0x31};
  const uint8_t vals[2] = {0xAA, 0xBB};
  // 0xFF in place of an index register selects direct sub-addresses. With 0x01 and 0x02 below, the
  // register number is written to 0x01 and its value to 0x02.
  EXPECT_EQ(1, kdWriteRegs(0xA0, 0xFF, 0, regs, vals, 2));
  EXPECT_EQ(0xBB, chip.Reg(0x31));
  uint8_t out[2] = {};
  EXPECT_EQ(1, kdReadRegs(0xA0, 0xFF, 0, regs, out, 2));
  EXPECT_EQ(0xAA, out[0]);
  EXPECT_EQ(1, kdWriteRegs(0xA0, 0x01, 0x02, regs, vals, 1));
  EXPECT_EQ(0x30, chip.Reg(0x01));
  EXPECT_EQ(0xAA, chip.Reg(0x02));
  // The record only points to the sub-address and the buffer, so both must outlive the call. The
  // read starts at 0x20 and finds the 7 written earlier, replacing the 0xAA in out[0].
  KdI2CDevice record = {0xA0, const_cast<uint8_t*>(&sub), 1, out, 2};
  EXPECT_EQ(1, kdI2CReadDevice(&record));
  EXPECT_EQ(7, out[0]);
  // The device is a local variable and must leave the bus before it goes out of scope.
  bus->Detach(0x50);
}

TEST_F(Board, MemoryMapping) {
  // The address need not lie on a block boundary: the pointer returned stands for 0x15021234
  // itself.
  uint8_t* p = static_cast<uint8_t*>(hyxMemMap(0x15021234, 0x100));
  ASSERT_NE(nullptr, p);
  sim::Write8(p, 0x77);
  EXPECT_EQ(0x77, Phys8(0x15021234));
  // Success is 0 here, unlike the register accessors, which answer 1.
  EXPECT_EQ(0, hyxMemUnMap(0x15021234, 0x100, p));
  // Crosses into the next 64 KB block: two blocks are mapped.
  p = static_cast<uint8_t*>(hyxMemMap(0x1600FFF0, 0x20));
  ASSERT_NE(nullptr, p);
  // 0x1600FFF0 + 0x1F = 0x1601000F, the last byte of the mapping, which lies in the second block.
  sim::Write8(p + 0x1F, 0x66);
  EXPECT_EQ(0x66, Phys8(0x1601000F));
  EXPECT_EQ(0, hyxMemUnMap(0x1600FFF0, 0x20, p));
  EXPECT_EQ(nullptr, hyxMemMap(0x17000000, 0x10));  // no register block there
}

TEST_F(Board, SleepReleaseLetsAnotherThreadInAndRestoresThePage) {
  plat::ScopedManualClock clock;
  std::atomic<bool> woke{false};
  std::thread holder([&] {
    hyx_vexo_sem_request();
    kdSetVyroLogicalPage(39);
    // With the lock held once, the sleep gives it up and takes it again before returning. The
    // checks after it show that logical page 39 is selected again, although the other thread moved
    // to page 5 meanwhile.
    hyxSleepRelease(100);
    EXPECT_EQ(39, kdGetVyroLogicalPage());
    EXPECT_EQ(0x01, kdReadReg(0xFF));
    hyx_vexo_sem_release();
    woke = true;
  });
  // Waiting until the holder sleeps makes sure that it has selected its page and let go of the
  // lock before the other thread starts.
  ASSERT_TRUE(clock->WaitForWaiters(1));
  // The lock is free during the sleep: this thread gets it and moves the pages.
  std::atomic<bool> got{false};
  std::thread other([&] {
    hyx_vexo_sem_request();
    got = true;
    kdSetVyroLogicalPage(5);
    hyx_vexo_sem_release();
  });
  EXPECT_TRUE(tvtest::WaitFor([&] { return got.load(); }));
  other.join();
  // The clock has not moved yet, so the holder must still be asleep although the lock was free.
  EXPECT_FALSE(woke.load());
  clock->AdvanceMs(100);
  EXPECT_TRUE(tvtest::WaitFor([&] { return woke.load(); }));
  holder.join();
}

TEST_F(Board, SleepReleaseKeepsALockHeldTwice) {
  plat::ScopedManualClock clock;
  std::atomic<bool> got{false};
  std::thread holder([&] {
    hyx_vexo_sem_request();
    hyx_vexo_sem_request();
    // With two requests open the sleep does not let another thread in, so code that calls it with
    // the lock already held further up keeps others out for the whole time.
    hyxSleepRelease(10);
    hyx_vexo_sem_release();
    hyx_vexo_sem_release();
  });
  ASSERT_TRUE(clock->WaitForWaiters(1));
  std::thread other([&] {
    hyx_vexo_sem_request();
    got = true;
    hyx_vexo_sem_release();
  });
  // The lock becomes free only after the clock has moved and the holder has made both releases,
  // which the second wait confirms.
  EXPECT_FALSE(tvtest::WaitFor([&] { return got.load(); }, 100));
  clock->AdvanceMs(10);
  EXPECT_TRUE(tvtest::WaitFor([&] { return got.load(); }));
  holder.join();
  other.join();
}

// Plain TEST is used, not the Board fixture, because this case needs a process without a register
// connection.
TEST(Connection, WithoutRegisterDeviceEveryAccessFails) {
  // Nothing connected in this process: no table, so the accessors report failure.
  EXPECT_EQ(0, hyxWriteVelxRegByte(0x15021000, 1));
  EXPECT_EQ(0, hyxReadVelxRegByte(0x15021000));
  EXPECT_EQ(0, hyxI2CReadByte(0xA0, 0));
  EXPECT_EQ(nullptr, hyxMemMap(0x15021000, 4));
}

}  // namespace
