// libtablefeed's own behaviour: bring-up, chip families, filter objects, register programming, the
// public interface's results, and the "DmxSec" debug command.
#include <dirent.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "MessageCapture.h"
#include "board.h"
#include "kshim/control.h"
#include "sim/physmem.h"
#include "sim/irq.h"
#include "sim/regbus.h"
#include "platform/crc.h"
#include "tvtest/tvtest.h"

namespace tftest {
namespace {

// Offsets are relative to the register block at physical 0x15020000, so Reg(0x81C0) reads
// 0x150281C0. The access goes through the simulated bus, and the width is in bytes: several
// registers below are read as 1 or 2 bytes instead of the default 4.
uint32_t Reg(uint32_t offset, unsigned width = 4) { return sim::ReadPhys(0x15020000 + offset, width); }
void SetReg(uint32_t offset, uint32_t value, unsigned width = 4) { sim::WritePhys(0x15020000 + offset, width, value); }

// ------------------------------------------------------------------ bring-up

TEST(Bringup, InitOnceReportsTheVersionAndRegistersTheDebugCommand) {
  Board board;
  // Init prints its banner to stdout, so the capture has to be open before the call.
  testing::internal::CaptureStdout();
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\ntablefeed lib version=0.2.2"), std::string::npos);
  EXPECT_NE(out.find("DmxSec Utility register SUCCESS\n"), std::string::npos);
  EXPECT_NE(out.find("DmxDeviceInit after DmxSecIO_Open\n"), std::string::npos);
  EXPECT_EQ(chipID_dmxsec, 0x500);
  // A second bring-up (the toolkit's) returns at once without touching the hardware.
  SetReg(0xB0C0, 0x1234);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Tablefeed_Init(0), TABLEFEED_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // 0xB0C0 is the control word of filter 0 (0xB0C0 + 8 * id). Had the second call programmed the
  // filters again, the marker 0x1234 would be gone.
  EXPECT_EQ(Reg(0xB0C0), 0x1234u);
}

// Chip detection comes first in the bring-up. The missing allocation message in the kernel log
// shows that the driver's open was never reached, and a later filter request finds no device
// handle.
TEST(Bringup, NoChipStopsBeforeTheDeviceIsOpened) {
  utiltest::MessageCapture log;
  kshim::KernelLogCapture klog;
  Board board(Pools(), 0x0000);  // chip id 0: older than any supported chip
  EXPECT_EQ(board.Init(), TABLEFEED_ERR_DEVICE);
  EXPECT_TRUE(log.Contains("-------->Chip detect failed!!!!!!<------------"));
  EXPECT_FALSE(klog.Contains("Allocate Memory For Demux Section"));
  int id = 0;
  EXPECT_EQ(Corv_Tablefeed_ReqSecFilter(0, &id, SEC_FILTER_KIND_LARGE), TABLEFEED_ERR_NO_HANDLE);
}

TEST(Bringup, WithoutTheDriverTheDeviceCannotBeOpened) {
  utiltest::MessageCapture log;
  Board board;
  // The module is removed after the board is built and before Init, so the open of /dev/demux is
  // the step that fails. The failure then climbs through three layers, each adding its own log
  // line, and comes out as one device error.
  kshim::Rmmod("tsfilter");
  EXPECT_EQ(board.Init(), TABLEFEED_ERR_DEVICE);
  EXPECT_TRUE(log.Contains("DmxIO_Open Error opening /dev/demux: "));
  EXPECT_TRUE(log.Contains("DmxDeviceInit() DmxSecIO_Open return ERROR"));
  EXPECT_TRUE(log.Contains("DmxSecInit Error"));
}

TEST(Bringup, ExitAndInitAgainKeepDelivering) {
  Board board;
  EXPECT_EQ(Corv_Tablefeed_IsInit(0), 0);
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  EXPECT_EQ(Corv_Tablefeed_IsInit(0), 1);
  EXPECT_EQ(Corv_Tablefeed_IsInit(1), 0);
  // Only device 0 exists: another index is an argument error and leaves the running device alone,
  // so the real shut-down on the next line still succeeds.
  EXPECT_EQ(Corv_Tablefeed_Exit(1), TABLEFEED_ERR_ARGUMENT);
  ASSERT_EQ(Corv_Tablefeed_Exit(0), TABLEFEED_OK);
  EXPECT_EQ(Corv_Tablefeed_IsInit(0), 0);
  EXPECT_EQ(Corv_Tablefeed_Exit(0), TABLEFEED_ERR_DEVICE);  // nothing to shut down
  EXPECT_TRUE(sim::Irqs().Masked(DEMUX_SI_IRQ));
  ASSERT_EQ(Corv_Tablefeed_Init(0), TABLEFEED_OK);
  int id = StartFilter(MatchAll(0x0600));
  Bytes s = MakeSection(0x42, 1, 0, 0, 30, 1);
  board.model().InjectSection(0x0600, s.data(), s.size());
  // Delivery runs on the library's interrupt thread, so the test must wait for it to settle before
  // it looks at what the callback took.
  ASSERT_TRUE(board.Settle());
  Taken t = TakenBy(id);
  ASSERT_EQ(t.sections.size(), 1u);
  EXPECT_EQ(SectionOf(t.sections[0]), s);
}

// The shut-down joins the interrupt thread before the objects and the driver go, even when it
// comes while the thread serves an interrupt; the next bring-up starts a fresh thread.
std::atomic<bool> g_in_callback{false}, g_release_callback{false}, g_callback_done{false};
// Holds the interrupt thread inside a callback until the test releases it. The flags are never
// reset, so only the first use blocks; a later call would find the release already given and
// return at once.
int BlockingCallback(int, int, int) {
  g_in_callback = true;
  while (!g_release_callback) std::this_thread::yield();
  g_callback_done = true;
  return 0;
}

TEST(Bringup, ExitJoinsTheInterruptThreadAndANewBringUpStartsAnother) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  EXPECT_EQ(tvtest::ThreadsNamed("SIIntrThrd"), 1);
  FilterSpec desc = MatchAll(0x0610);
  desc.callback = BlockingCallback;
  StartFilter(desc);
  Bytes s = MakeSection(0x42, 1, 0, 0, 30, 1);
  board.model().InjectSection(0x0610, s.data(), s.size());
  // Exit must not start before the thread is known to be in the callback, otherwise the shut-down
  // could meet an idle thread and the case would not be exercised.
  ASSERT_TRUE(tvtest::WaitFor([] { return g_in_callback.load(); }));
  // Exit waits for the interrupt thread, which waits for the release given below. Called directly
  // on this thread it would never return, hence the separate one.
  auto exit = std::async(std::launch::async, [] { return Corv_Tablefeed_Exit(0); });
  g_release_callback = true;
  ASSERT_EQ(exit.get(), TABLEFEED_OK);
  EXPECT_TRUE(g_callback_done) << "the thread finished its work before the shut-down returned";
  EXPECT_EQ(tvtest::ThreadsNamed("SIIntrThrd"), 0);
  EXPECT_TRUE(sim::Irqs().Masked(DEMUX_SI_IRQ));

  ASSERT_EQ(Corv_Tablefeed_Init(0), TABLEFEED_OK);
  EXPECT_EQ(tvtest::ThreadsNamed("SIIntrThrd"), 1);
  // The first filter went with the first bring-up, so the second one needs a filter of its own; it
  // uses the default callback, which does not block.
  int id = StartFilter(MatchAll(0x0611));
  board.model().InjectSection(0x0611, s.data(), s.size());
  ASSERT_TRUE(board.Settle());
  EXPECT_EQ(TakenBy(id).sections.size(), 1u);
  ASSERT_EQ(Corv_Tablefeed_Exit(0), TABLEFEED_OK);
  EXPECT_EQ(tvtest::ThreadsNamed("SIIntrThrd"), 0);
}

// ------------------------------------------------------------------ families and objects

TEST(Families, TarqHasFortyEightFiltersAndASecondBank) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  EXPECT_EQ(DEMUX_MAX_SECFILTER, 48);
  // Each enable and status register holds one bit per filter, 32 in all, so filters 32 to 47 need
  // the second pair at 0x81C8 and 0x81CC.
  EXPECT_EQ(DmxSection1ChIntEn, 0x81C8u);
  EXPECT_EQ(DmxSection1ChIntSt, 0x81CCu);
  EXPECT_EQ(DmxSIStAddr_Size, 4u);
  EXPECT_EQ(DmxSecBlockInc, 2u);
  EXPECT_EQ(BLOCK_NUM_MASK, 0x1FFFu);
  EXPECT_EQ(DmxSecBlockCntl, 0x8678u);
  EXPECT_EQ(Reg(0xB008, 1), 0x05u);  // CRC check and the family's bit
}

TEST(Families, ThirtyTwoFilterFamilyNumbersItsFiltersAndLeavesTheSecondBankAlone) {
  Pools pools;
  // Ids are handed out pool by pool: 4K blocks, 1K blocks, large, medium, small. With 2 + 0 + 4 +
  // 8 + 16 = 30 buffers, ids 0 to 29 are usable, and 30 and 31 exist without a buffer.
  pools.block4k_num = 2;
  pools.block1k_num = 0;
  pools.large_num = 4;
  pools.medium_num = 8;
  pools.small_num = 16;
  Board board(pools, 0x8800);  // Bexa
  // (0x850C is cleared by the register start-up on every family, with 0x8504, 0x81C0 and 0x81E0.)
  const uint32_t second_bank[] = {0x81C8, 0x81CC, 0x8668, 0x866C, 0x8200, 0x85C0, 0x85E0};
  // The marker is written before Init so that even a write of zero by the start-up code would show
  // at the end of the test.
  for (uint32_t r : second_bank) SetReg(r, 0xA5A5A5A5);
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  EXPECT_EQ(DEMUX_MAX_SECFILTER, 32);
  // A register offset of 0 stands for "this family has no such register".
  EXPECT_EQ(DmxSection1ChIntEn, 0u);
  // Bit 0, the CRC check, is common to both families; the other bit differs, 0x02 here against
  // 0x04 on the 48-filter family.
  EXPECT_EQ(Reg(0xB008, 1), 0x03u);
  struct {
    int first, last;
    uint32_t kind, size;
  } ranges[] = {{0, 1, SEC_FILTER_KIND_BLOCK4K, 0x4000},
                {2, 5, SEC_FILTER_KIND_LARGE, 0x4000},
                {6, 13, SEC_FILTER_KIND_MEDIUM, 0x1000},
                {14, 29, SEC_FILTER_KIND_SMALL, 0x400}};
  for (const auto& r : ranges) {
    for (int id = r.first; id <= r.last; id++) {
      SecFilterObject info;
      Corv_Tablefeed_ObjGetInfo(&info, id);
      EXPECT_EQ(info.kind, r.kind) << id;
      EXPECT_EQ(info.state, uint32_t(SEC_FILTER_STATE_READY)) << id;
      EXPECT_EQ(info.bufferSize, r.size) << id;
      uint32_t phys = 0, size = 0;
      board.model().FilterBuffer(id, &phys, &size);  // programmed into the hardware
      EXPECT_EQ(phys, info.bufferAddress) << id;
      EXPECT_EQ(size, info.bufferSize) << id;
    }
  }
  SecFilterObject first_small, second_small;
  Corv_Tablefeed_ObjGetInfo(&first_small, 14);
  Corv_Tablefeed_ObjGetInfo(&second_small, 15);
  // Buffers of one pool lie back to back, and the physical and the mapped address advance together
  // by the small size, 0x400. The two views of a buffer must keep the same offset, as the hardware
  // writes through one and the library reads through the other.
  EXPECT_EQ(second_small.bufferAddress, first_small.bufferAddress + 0x400);
  EXPECT_EQ(second_small.bufferMapping, first_small.bufferMapping + 0x400);
  for (int id : {30, 31}) {
    SecFilterObject info;
    Corv_Tablefeed_ObjGetInfo(&info, id);
    EXPECT_EQ(info.state, uint32_t(SEC_FILTER_STATE_NONE));
    // Both start at 1 so that the size of 0 expected below must come from the model and not from
    // the initial value.
    uint32_t phys = 1, size = 1;
    board.model().FilterBuffer(id, &phys, &size);
    EXPECT_EQ(size, 0u);  // a filter without a buffer is not programmed
  }
  // Filters run and stop without a second-bank register being touched.
  int id = StartFilter(MatchAll(0x0610, SEC_FILTER_KIND_SMALL));
  Bytes s = MakeSection(0x42, 1, 0, 0, 30, 1);
  board.model().InjectSection(0x0610, s.data(), s.size());
  ASSERT_TRUE(board.Settle());
  EXPECT_EQ(SectionsTaken(id), 1u);
  Corv_Tablefeed_StopSecFilter(0, id);
  ASSERT_EQ(Corv_Tablefeed_Exit(0), TABLEFEED_OK);
  // Checked after Exit, so bring-up, start, delivery, stop and shut-down are all covered by the
  // one comparison.
  for (uint32_t r : second_bank) EXPECT_EQ(Reg(r), 0xA5A5A5A5u) << std::hex << r;
}

TEST(Objects, HeapExhaustionLeavesAFilterThatQueuesNothing) {
  utiltest::MessageCapture log;
  trace_levels[TABLEFEED_TRACE_MODULE] = 4;
  // The failure has to be armed before Init, because the copy buffers are allocated there. Init
  // still succeeds: losing the memory of one filter must not take down the others.
  Corv_Util_MallocInjectFailure("tablefeed", 0, 1);  // the first section filter's copy buffers
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  int first = StartFilter(MatchAll(0x0620, SEC_FILTER_KIND_LARGE));  // filter 4: the first section filter
  ASSERT_EQ(first, 4);
  // A second filter on the same PID is the control. It receives the section, so the first filter's
  // empty result comes from its missing copy buffers and not from the injection or the hardware
  // side.
  int second = StartFilter(MatchAll(0x0620, SEC_FILTER_KIND_LARGE));
  Bytes s = MakeSection(0x42, 1, 0, 0, 30, 1);
  board.model().InjectSection(0x0620, s.data(), s.size());
  ASSERT_TRUE(board.Settle());
  EXPECT_EQ(SectionsTaken(first), 0u);
  EXPECT_EQ(SectionsTaken(second), 1u);
  EXPECT_TRUE(log.Contains("error happens  filter id 4"));
}

// Elements are put straight into the queue, without the hardware, because the oversized length is
// the point. 5000 bytes exceed the 4096 of a section; only mode 2, where an element is half of the
// ring buffer, may be that long.
TEST(Objects, AnElementLongerThanASectionIsRefusedUnlessItIsAHalfBuffer) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  SecDeviceObject* device = Corv_Tablefeed_ObjGetHandle(0);
  ASSERT_NE(device, nullptr);
  static uint8_t data[5000];
  std::vector<uint8_t> out(8192);
  for (uint32_t isCycle : {0u, 1u, 2u}) {
    // The default pools give ids 0 to 3 to the block filters, 4 to 7 to large and 8 to 15 to
    // medium ones.
    SecFilterObject* f = &device->filters[8];  // a Medium filter
    f->settings.isCycle = isCycle;
    SecQueueElement e = {data, 5000, 5000, 0};
    ASSERT_TRUE(QueueInsert(&f->queue, &e));
    SecQueueElement got = {};
    EXPECT_EQ(Corv_Tablefeed_ObjGetSecData(0, 8, &got, out.data()), isCycle == 2 ? 1 : 0) << isCycle;
    // A refused element has to leave the queue as well. If it stayed at the head, each later read
    // would meet it again and the sections behind it would never come out.
    EXPECT_EQ(QueueItems(&f->queue), 0) << isCycle;  // taken or dropped, never left behind
    ASSERT_TRUE(QueueInsert(&f->queue, &e));
    // The read with a limit refuses the element in all three modes, even though the 100 bytes
    // asked for would fit: the element's own length decides, not the limit.
    EXPECT_EQ(Corv_Tablefeed_ObjGetSecDataLen(0, 8, &got, out.data(), 100), 0) << isCycle;
    EXPECT_EQ(QueueItems(&f->queue), 0) << isCycle;
  }
}

TEST(Objects, AWritePointerOutsideTheBufferQueuesNothing) {
  utiltest::MessageCapture log;
  trace_levels[TABLEFEED_TRACE_MODULE] = 1;
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  FilterSpec desc = MatchAll(0x0630, SEC_FILTER_KIND_SMALL, 0);
  desc.callback = CountCallback;
  int id = StartFilter(desc);
  SecFilterObject* f = &Corv_Tablefeed_ObjGetHandle(0)->filters[id];
  // The write pointer counts in units of 16 bytes, so a 0x400-byte buffer spans 64 units and valid
  // values run from start to start + 63. The loop tries the unit just below, the first one past
  // the end and one far away.
  const uint32_t start = f->bufferAddress / 16, units = f->bufferSize / 16;
  for (uint32_t write : {start - 1, start + units, start + 0x100000}) {
    // What a faulty write pointer register would show (the model never leaves one).
    std::memcpy(sim::PhysToVirt(0x15020000 + 0x8140 + 4 * id, 4), &write, 4);
    // Stands in for the interrupt path: the filter's lock is held around the read, and pending is
    // set as if an interrupt had announced data. The mask selects the filter by its bit, so id 16
    // is 0x10000.
    Corv_Tablefeed_FilterLock(0, id, 1);
    f->pending = 1;
    EXPECT_EQ(Corv_Tablefeed_ReadSecData(0, 1u << id, 0), 0) << write;
    Corv_Tablefeed_FilterLock(0, id, 0);
    EXPECT_EQ(QueueItems(&f->queue), 0) << write;
  }
  EXPECT_TRUE(log.Contains("Section Get Write Pointer for filter " + std::to_string(id) + " ERROR"));
}

// ------------------------------------------------------------------ registers

TEST(Registers, PatternWordsAndTheControlWord) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  SecFilterPattern p = {};
  SetByte(p, 0, 0x73, 0xFF, 0x00);
  SetByte(p, 19, 0x01, 0x02, 0x03);
  p.dontcare = 19;
  ASSERT_EQ(Corv_Tablefeed_SetPattern(0, 0, &p), 1);
  // One 32-bit word per pattern byte, with the three values of SetByte from high to low: 0x73,
  // 0xFF, 0x00 give 0x73FF00. Byte 19 of filter 0 lies at 0x9000 + 76 = 0x904C.
  EXPECT_EQ(Reg(0x9000), 0x73FF00u);
  EXPECT_EQ(Reg(0x9000 + 4 * 19), 0x010203u);
  // dontcare sits in bits 16 to 20 of the control word, five bits wide.
  EXPECT_EQ((Reg(0xB0C0) >> 16) & 0x1F, 19u);
  ASSERT_EQ(Corv_Tablefeed_SetPattern(0, 6, &p), 1);
  // The filters' pattern blocks are not evenly spaced: filter 6 begins 0x400 after filter 0, which
  // does not divide by 6. The address therefore cannot be had from the id times a fixed stride,
  // and filters 6 and 47 check this.
  EXPECT_EQ(Reg(0x9400), 0x73FF00u);
  ASSERT_EQ(Corv_Tablefeed_SetPattern(0, 47, &p), 1);
  EXPECT_EQ(Reg(0xAE80), 0x73FF00u);
  // A dontcare too large for its field does not reach the mode bits.
  p.dontcare = 0xFF;
  ASSERT_EQ(Corv_Tablefeed_SetPattern(0, 47, &p), 1);
  // Unmasked, 0xFF shifted by 16 would fill bits 16 to 23 and so set the mode bits 21, 22 and 23.
  // The mask 0xFFE00000 covers bit 21 and everything above it; the word of filter 47 is at 0xB0C0
  // + 0x178 = 0xB238.
  EXPECT_EQ(Reg(0xB0C0 + 8 * 47) & 0xFFE00000u, 0u);
  // Filter 47's block starts at 0xAE80, and the general control registers at 0xB000 and 0xB008
  // follow the pattern area. They are what a write for the nonexistent filter 48 could damage, so
  // the byte is saved for comparison.
  const uint32_t control_byte = Reg(0xB008, 1);
  EXPECT_EQ(Corv_Tablefeed_SetPattern(0, 48, &p), 0);  // no pattern registers: nothing written
  EXPECT_EQ(Reg(0xB008, 1), control_byte);
  EXPECT_EQ(Reg(0xB000), 0u);
}

TEST(Registers, StartStopAndStarted) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  int single = StartFilter(MatchAll(0x0123, SEC_FILTER_KIND_SMALL, 0));
  // The low 13 bits carry the PID. Bits 21 and 22 depend on the delivery mode: a single-section
  // filter (isCycle 0) has 22 set and 21 clear.
  uint32_t cw = Reg(0xB0C0 + 8 * single);
  EXPECT_EQ(cw & 0x1FFF, 0x0123u);
  EXPECT_TRUE(cw & (1u << 15));
  EXPECT_TRUE(cw & (1u << 22));
  EXPECT_FALSE(cw & (1u << 21));
  EXPECT_TRUE(cw & (1u << 23));  // settings word 5 is 0
  EXPECT_TRUE(Reg(0x81C0) & (1u << single));
  // A single-section filter counts as started even with its enable bit clear.
  ASSERT_EQ(Corv_Tablefeed_DevStopFilter(0, single), 1);
  EXPECT_EQ(Corv_Tablefeed_IsStart(0, single), 1);
  EXPECT_EQ(Corv_Tablefeed_IsStart(1, single), 0);
  ASSERT_EQ(Corv_Tablefeed_DisableFilter(0, single), 1);
  // Disabling also replaces the PID: 0x0123 gives way to 0x000F, so the filter no longer listens
  // to its old stream.
  EXPECT_EQ(Reg(0xB0C0 + 8 * single) & 0x1FFF, 0x000Fu);

  FilterSpec buffer = MatchAll(0x0124, SEC_FILTER_KIND_MEDIUM, 2);
  int half = StartFilter(buffer);
  // A half-buffer filter (isCycle 2) must raise no interrupt per section, so its bit is set in
  // 0x8504 and stays clear in 0x81C0. Both the started check and the stop have to look at the
  // register that belongs to the mode.
  EXPECT_TRUE(Reg(0x8504) & (1u << half));  // buffer-full source only
  EXPECT_FALSE(Reg(0x81C0) & (1u << half));
  EXPECT_EQ(Corv_Tablefeed_IsStart(0, half), 1);
  ASSERT_EQ(Corv_Tablefeed_StopSecFilter(0, half), TABLEFEED_OK);
  EXPECT_EQ(Corv_Tablefeed_IsStart(0, half), 0);
  EXPECT_FALSE(Reg(0x8504) & (1u << half));

  int block = StartFilter(MatchAll(0x0125, SEC_FILTER_KIND_BLOCK4K, 1));
  // The block control registers are 16 bits wide and two bytes apart, and the three parts add up
  // to 0x6004. Stopping has to clear the mode bit 0x4000; the test asks nothing of the size and
  // count.
  EXPECT_EQ(Reg(0x8540 + 2 * block, 2), 0x4000u | 0x2000u | 4u);  // mode, 4 KB, four blocks
  ASSERT_EQ(Corv_Tablefeed_StopSecFilter(0, block), TABLEFEED_OK);
  EXPECT_EQ(Reg(0x8540 + 2 * block, 2) & 0x4000u, 0u);
}

// The register calls have three results: 1 for success, 255 for an address not aligned to the
// width, 0 for an unsupported width or a device other than 0. A failed read leaves the caller's
// variable as it was, here 77.
TEST(Registers, ReadWriteWidths) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  uint32_t v = 77;
  EXPECT_EQ(Corv_Tablefeed_IOReadReg(0, MMAP_TABLEFEED + 0x8471, &v, 2), 255);
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(Corv_Tablefeed_IOReadReg(0, MMAP_TABLEFEED + 0x8470, &v, 3), 0);
  EXPECT_EQ(Corv_Tablefeed_IOWriteReg(0, MMAP_TABLEFEED + 0xA001, 1, 2), 255);
  EXPECT_EQ(Corv_Tablefeed_IOWriteReg(0, MMAP_TABLEFEED + 0xA000, 0xBEEF, 2), 1);
  EXPECT_EQ(Corv_Tablefeed_IOReadReg(0, MMAP_TABLEFEED + 0xA001, &v, 1), 1);
  // Registers are little-endian: 0xBEEF written at 0xA000 puts 0xEF there and 0xBE at 0xA001. A
  // single byte may be read from an odd address.
  EXPECT_EQ(v, 0xBEu);
  EXPECT_EQ(Corv_Tablefeed_IOReadReg(1, MMAP_TABLEFEED + 0xA000, &v, 4), 0);
}

// ------------------------------------------------------------------ the public interface

TEST(Interface, ResultsOfFilterManagement) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  int id = -1;
  EXPECT_EQ(Corv_Tablefeed_ReqSecFilter(1, &id, 0), TABLEFEED_ERR_ARGUMENT);
  // A missing place for the id is reported with the no-callback code, and an unknown kind such as
  // 7 as no free filter; neither gives the argument error.
  EXPECT_EQ(Corv_Tablefeed_ReqSecFilter(0, nullptr, 0), TABLEFEED_ERR_NO_CALLBACK);
  EXPECT_EQ(Corv_Tablefeed_ReqSecFilter(0, &id, 7), TABLEFEED_ERR_NO_FREE_FILTER);
  for (int i = 0; i < 2; i++) ASSERT_EQ(Corv_Tablefeed_ReqSecFilter(0, &id, SEC_FILTER_KIND_BLOCK1K), TABLEFEED_OK);
  // The board has two 1K block filters, both booked by the loop above, so the third request fails.
  EXPECT_EQ(Corv_Tablefeed_ReqSecFilter(0, &id, SEC_FILTER_KIND_BLOCK1K), TABLEFEED_ERR_NO_FREE_FILTER);

  ASSERT_EQ(Corv_Tablefeed_ReqSecFilter(0, &id, SEC_FILTER_KIND_SMALL), TABLEFEED_OK);
  SecFilterSettings settings = {0x0700, 15, 1, 0, 0, 3};
  SecFilterPattern pattern = {};
  pattern.dontcare = 20;
  EXPECT_EQ(Corv_Tablefeed_CombineSecFilter(0, id, &settings, nullptr), TABLEFEED_ERR_BAD_FILTER);
  EXPECT_EQ(Corv_Tablefeed_CombineSecFilter(0, 48, &settings, &pattern), TABLEFEED_ERR_BAD_FILTER);
  ASSERT_EQ(Corv_Tablefeed_CombineSecFilter(0, id, &settings, &pattern), TABLEFEED_OK);
  SecFilterSettings back;
  ASSERT_EQ(Corv_Tablefeed_GetSecFilterInfo(0, id, &back, nullptr), TABLEFEED_OK);
  EXPECT_EQ(back.word5, 0u);  // 2 and above are stored as 0
  EXPECT_EQ(back.tabletype, 15u);

  // Starting without a callback leaves the filter booked.
  EXPECT_EQ(Corv_Tablefeed_StartSecFilter(0, id), TABLEFEED_ERR_NO_CALLBACK);
  EXPECT_EQ(Corv_Tablefeed_CheckSecFilter(0, id, SEC_FILTER_STATE_ALLOCATE), TABLEFEED_OK);
  EXPECT_EQ(Corv_Tablefeed_InstallCallback(0, id, nullptr), TABLEFEED_ERR_BAD_FILTER);
  ASSERT_EQ(Corv_Tablefeed_InstallCallback(0, id, CollectCallback), TABLEFEED_OK);
  uint8_t buffer[4096];
  uint32_t length = 5, flag = 0;
  // The length is written on failure too: it goes from 5 to 0, so a caller that reads only the
  // length still sees that nothing came.
  EXPECT_EQ(Corv_Tablefeed_GetSecData(0, id, buffer, &length, &flag), TABLEFEED_ERR_NO_SECTION);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(Corv_Tablefeed_GetSecData(0, id, nullptr, &length, &flag), TABLEFEED_ERR_ARGUMENT);
  ASSERT_EQ(Corv_Tablefeed_StartSecFilter(0, id), TABLEFEED_OK);
  // While the filter runs, starting, reconfiguring and freeing are all refused. A caller has to
  // stop it first, which brings it back to the allocated state with its settings kept.
  EXPECT_EQ(Corv_Tablefeed_StartSecFilter(0, id), TABLEFEED_ERR_CANNOT_START);
  EXPECT_EQ(Corv_Tablefeed_CombineSecFilter(0, id, &settings, &pattern), TABLEFEED_ERR_RUNNING);
  EXPECT_EQ(Corv_Tablefeed_FreeSecFilter(0, id), TABLEFEED_ERR_RUNNING);
  EXPECT_EQ(Corv_Tablefeed_CheckSecFilter(0, id, SEC_FILTER_STATE_ALLOCATE), TABLEFEED_ERR_STATE);
  ASSERT_EQ(Corv_Tablefeed_StopSecFilter(0, id), TABLEFEED_OK);
  EXPECT_EQ(Corv_Tablefeed_CheckSecFilter(0, id, SEC_FILTER_STATE_ALLOCATE), TABLEFEED_OK);
  ASSERT_EQ(Corv_Tablefeed_FreeSecFilter(0, id), TABLEFEED_OK);
  EXPECT_EQ(Corv_Tablefeed_CheckSecFilter(0, id, SEC_FILTER_STATE_READY), TABLEFEED_OK);
  ASSERT_EQ(Corv_Tablefeed_GetSecFilterInfo(0, id, &back, nullptr), TABLEFEED_OK);
  // Freeing wipes the settings, so the next owner of this id does not inherit the PID 0x0700.
  EXPECT_EQ(back.pid, 0u);
  // The state setter stores the number as given; 5 is accepted and read back.
  EXPECT_EQ(Corv_Tablefeed_SetSecFilterState(0, id, 5), TABLEFEED_OK);
  EXPECT_EQ(Corv_Tablefeed_CheckSecFilter(0, id, 5), TABLEFEED_OK);
  EXPECT_EQ(Corv_Tablefeed_StartTS(2, 0), TABLEFEED_ERR_ARGUMENT);
}

TEST(Interface, PeekTakeAndTakeWithALimit) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  FilterSpec desc = MatchAll(0x0710, SEC_FILTER_KIND_LARGE, 1);
  // CountCallback leaves the sections in the queue, so the test itself can peek at them and take
  // them. The collecting callback would have emptied the queue first.
  desc.callback = CountCallback;
  int id = StartFilter(desc);
  Bytes a = MakeSection(0x42, 0x0102, 3, 0, 100, 1);  // 112 bytes
  Bytes b = MakeSection(0x42, 0x0102, 3, 1, 10, 2);
  board.model().InjectSection(0x0710, a.data(), a.size());
  board.model().InjectSection(0x0710, b.data(), b.size());
  ASSERT_TRUE(board.Settle());
  // A peek copies the first 20 bytes and removes nothing, which is why the second one sees the
  // same data.
  uint8_t first[20], again[20];
  ASSERT_EQ(Corv_Tablefeed_PeerSecData(0, id, first), TABLEFEED_OK);
  ASSERT_EQ(Corv_Tablefeed_PeerSecData(0, id, again), TABLEFEED_OK);
  EXPECT_EQ(std::memcmp(first, again, 20), 0);
  EXPECT_EQ(Bytes(first, first + 20), Bytes(a.begin(), a.begin() + 20));
  uint8_t buffer[4096];
  uint32_t length = 0, flag = 0;
  // The limit shortens the copy, not the removal: 8 bytes are copied, the other 104 are gone with
  // the element, and the next read gives section b. The reported length lets the caller notice the
  // cut.
  ASSERT_EQ(Corv_Tablefeed_GetSecDataLen(0, id, buffer, &length, &flag, 8), TABLEFEED_OK);
  EXPECT_EQ(length, 112u);  // the whole length is reported
  EXPECT_EQ(Bytes(buffer, buffer + 8), Bytes(a.begin(), a.begin() + 8));
  ASSERT_EQ(Corv_Tablefeed_GetSecData(0, id, buffer, &length, &flag), TABLEFEED_OK);
  // A large filter delivers whole 16-byte units, so b's 10 + 12 = 22 bytes arrive as 32 and
  // SectionOf trims the tail.
  EXPECT_EQ(SectionOf(Bytes(buffer, buffer + length)), b);
  EXPECT_EQ(Corv_Tablefeed_PeerSecData(0, id, first), TABLEFEED_ERR_NO_SECTION);
}

// The read that takes the CRC as it copies gives the same bytes as the plain read and the CRC of
// exactly the bytes it delivered, for every kind of filter.
TEST(Interface, TheReadWithItsCrcGivesTheCrcOfTheBytesItDelivered) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  const struct {
    uint32_t kind;
    uint16_t pid;
  } kinds[] = {{SEC_FILTER_KIND_SMALL, 0x0730}, {SEC_FILTER_KIND_LARGE, 0x0731}, {SEC_FILTER_KIND_BLOCK4K, 0x0732}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    FilterSpec desc = MatchAll(k.pid, k.kind, 1);
    desc.callback = CountCallback;
    const int id = StartFilter(desc);
    // MakeSection adds 12 bytes, so the sections are 32 and 912 bytes long, both multiples of 16.
    // No padding is delivered then, and the CRC over a.data() with the delivered length below
    // stays inside a; another payload size would have to keep this.
    const Bytes a = MakeSection(0x42, 1, 0, 0, k.kind == SEC_FILTER_KIND_SMALL ? 20 : 900, 3);
    board.model().InjectSection(k.pid, a.data(), a.size());
    ASSERT_TRUE(board.Settle());
    uint8_t buffer[4096];
    // crc starts at 1 because the CRC over a whole section, its own CRC included, is 0. A variable
    // left untouched at 0 would look like the right answer.
    uint32_t length = 0, flag = 0, crc = 1;
    // The missing CRC pointer is refused before anything is taken, so the next call still finds
    // the section.
    EXPECT_EQ(Corv_Tablefeed_GetSecDataCrc(0, id, buffer, &length, &flag, nullptr), TABLEFEED_ERR_ARGUMENT);
    ASSERT_EQ(Corv_Tablefeed_GetSecDataCrc(0, id, buffer, &length, &flag, &crc), TABLEFEED_OK);
    EXPECT_EQ(SectionOf(Bytes(buffer, buffer + length)), a);
    EXPECT_EQ(crc, plat::Crc32Mpeg2(a.data(), length)) << "over the bytes delivered";
    EXPECT_EQ(Corv_Tablefeed_GetSecDataCrc(0, id, buffer, &length, &flag, &crc), TABLEFEED_ERR_NO_SECTION);
    Corv_Tablefeed_StopSecFilter(0, id);
    Corv_Tablefeed_FreeSecFilter(0, id);
  }
}

TEST(Interface, PauseKeepsTheQueueAndStopEmptiesIt) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  FilterSpec desc = MatchAll(0x0720, SEC_FILTER_KIND_LARGE, 1);
  desc.callback = CountCallback;
  int id = StartFilter(desc);
  Bytes a = MakeSection(0x42, 1, 0, 0, 20, 1);
  board.model().InjectSection(0x0720, a.data(), a.size());
  ASSERT_TRUE(board.Settle());
  ASSERT_EQ(Corv_Tablefeed_PauseSecFilter(0, id), TABLEFEED_OK);
  SecFilterObject info;
  Corv_Tablefeed_ObjGetInfo(&info, id);
  EXPECT_EQ(QueueItems(&info.queue), 1);
  // A paused filter starts again without being configured anew, and the section queued before the
  // pause is still there to be read.
  ASSERT_EQ(Corv_Tablefeed_StartSecFilter(0, id), TABLEFEED_OK);
  uint8_t buffer[4096];
  uint32_t length = 0, flag = 0;
  ASSERT_EQ(Corv_Tablefeed_GetSecData(0, id, buffer, &length, &flag), TABLEFEED_OK);
  EXPECT_EQ(SectionOf(Bytes(buffer, buffer + length)), a);
  board.model().InjectSection(0x0720, a.data(), a.size());
  ASSERT_TRUE(board.Settle());
  ASSERT_EQ(Corv_Tablefeed_StopSecFilter(0, id), TABLEFEED_OK);
  Corv_Tablefeed_ObjGetInfo(&info, id);
  // Unlike the pause, a stop discards what was not read yet, so a caller who wants those sections
  // must take them first.
  EXPECT_EQ(QueueItems(&info.queue), 0);
}

// ------------------------------------------------------------------ the debug command

TEST(DebugCommand, DmxSecShowsTheFilters) {
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  FilterSpec pat = MatchAll(0x0000, SEC_FILTER_KIND_LARGE);
  // The last column of the listing comes from the first pattern byte: 0x00 shows as PAT, 0x3C as
  // DSMCC, and a value without a name, such as 0x9A, as hex. Only the value is set here, the rest
  // of the match-all pattern stays.
  pat.pattern.pattern[0] = 0x00;
  StartFilter(pat);  // filter 4
  FilterSpec dsmcc = MatchAll(0x0800, SEC_FILTER_KIND_SMALL, 1);
  dsmcc.pattern.pattern[0] = 0x3C;
  StartFilter(dsmcc);  // filter 16
  FilterSpec other = MatchAll(0x0801, SEC_FILTER_KIND_SMALL, 1);
  other.pattern.pattern[0] = 0x9A;
  StartFilter(other);  // filter 17
  testing::internal::CaptureStdout();
  EXPECT_EQ(Debug_Online_Server_RunLine("DmxSec filter"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("argc: 2, argv[0]:DmxSec, argv[1]:filter\n"), std::string::npos);
  EXPECT_NE(out.find("\nDMXSEC filter general status:"), std::string::npos);
  EXPECT_NE(out.find("Filter  0:    READY, size:  BLOCK4K     Free\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Filter  4:      RUN, size:    LARGE      PAT\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Filter 16:      RUN, size:    SMALL    DSMCC\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Filter 17:      RUN, size:    SMALL     0x9a\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Filter 47:     INIT, size:    LARGE      PAT\n"), std::string::npos) << out;
  // Every filter that is not ready counts as used. The pools hold 2 + 2 + 4 + 8 + 16 = 32 filters,
  // which leaves 48 - 32 = 16 in INIT, and 16 + 3 running gives 19.
  EXPECT_NE(out.find("Total 48 filter, use 19 filters\n"), std::string::npos) << out;  // 3 running, 16 without pools
  EXPECT_NE(out.find("DSMCC total use 1 filters\n"), std::string::npos);

  testing::internal::CaptureStdout();
  // Without an id the command fails with -1 and stops nothing.
  EXPECT_EQ(Debug_Online_Server_RunLine("DmxSec StopFilter"), -1);
  EXPECT_EQ(Debug_Online_Server_RunLine("DmxSec StopFilter 16"), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("stop filter id: 16\n"), std::string::npos);
  // The command both stops and frees: the filter ends up ready, whereas StopSecFilter alone would
  // leave it allocated.
  EXPECT_EQ(Corv_Tablefeed_CheckSecFilter(0, 16, SEC_FILTER_STATE_READY), TABLEFEED_OK);

  // The interrupt is masked first so that the command has something to change.
  ASSERT_EQ(Corv_Tablefeed_IOInterDisable(0, DEMUX_SI_IRQ), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Debug_Online_Server_RunLine("DmxSec IrqEN"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Enable irqEnable irq return"), std::string::npos);
  EXPECT_FALSE(sim::Irqs().Masked(DEMUX_SI_IRQ));
}

// The threads of the demux path in this process, by name: the board's interrupt delivery thread,
// the transport source's feeder, and the library's interrupt thread.
size_t PathThreads() {
  size_t n = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    // A thread that ends meanwhile (the feeder at the end of its stream) is gone before its name
    // is read: not counted.
    std::ifstream file(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string comm;
    if (!std::getline(file, comm)) continue;
    if (comm == "sim-irq" || comm == "ts-source" || comm == "SIIntrThrd") n++;
  }
  closedir(dir);
  return n;
}

// Started, stopped and started again in one process: every start delivers, and no thread of the
// path is left once the board is down (the library joins its thread, the source its feeder, and
// the board's delivery thread ends with the driver's last interrupt handler).
TEST(Threads, StartStopStartLeavesNoThreadBehind) {
  // The count covers the whole process, so a thread left by an earlier test would spoil the
  // result; this is ruled out before the first round.
  ASSERT_EQ(PathThreads(), 0u);
  for (int round = 0; round < 2; round++) {
    {
      Board board;
      ASSERT_EQ(board.Init(), TABLEFEED_OK);
      const int id = StartFilter(MatchAll(0x0450, SEC_FILTER_KIND_LARGE, 1));
      // One continuity counter runs through all 20 sections. Restarting it per section would break
      // the packet sequence on the PID.
      uint8_t cc = 0;
      Bytes ts;
      for (uint8_t i = 0; i < 20; i++) {
        Bytes p = Packetize(MakeSection(0x42, 1, 0, i, 100, i), 0x0450, &cc);
        ts.insert(ts.end(), p.begin(), p.end());
      }
      board.source().SetData(ts);
      ASSERT_TRUE(board.source().Start(sim::TsSource::Pace::kConsumed));
      ASSERT_TRUE(tvtest::WaitFor([&] { return SectionsTaken(id) == 20; })) << round;
      // The two that must still be there are the delivery thread and the library's interrupt
      // thread; the feeder may or may not have gone.
      EXPECT_GE(PathThreads(), 2u) << round;  // the feeder ends by itself at the end of its stream
      // Empties the record of taken sections, so that the second round counts its own 20 and not
      // those of the first.
      ClearTaken();
    }
    // Joined: the kernel may list a thread for a moment after the join returned.
    EXPECT_TRUE(tvtest::WaitFor([] { return PathThreads() == 0; })) << round << ": " << PathThreads();
  }
}

}  // namespace
}  // namespace tftest
