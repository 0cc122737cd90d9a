// The section filter device layer: the driver, the register window, the chip families, buffer
// programming and the interrupt sources.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "kshim/devcall.h"
#include "sim/regbus.h"
#include "tablefeed_internal.h"

// Base address of the register window. It stays 0 until Corv_Tablefeed_IOOpen copies REG1502BASE
// into it. RegRead and RegWrite add their offset to it without testing it, so no register helper
// may run before a successful open.
uintptr_t MMAP_TABLEFEED = 0;
int chipID_dmxsec = -1;
// Filter count of the chip: 32, 48 or 64, set by SetFamily. ObjInit, RegInit and ObjDestroy all
// loop up to it, so it must not change between init and destroy.
int DEMUX_MAX_SECFILTER = 32;
// Completion enable and status offsets for filters 32 and up. Both are 0 on families with 32
// filters, and g_second_bank is derived from that.
uint32_t DmxSection1ChIntEn = 0, DmxSection1ChIntSt = 0;
uint32_t DmxSIStAddr_Size = 2;
// Layout of the 16-bit block configuration register: spacing between filters, then the fields for
// block count, block length and mode. All are 0 on a family without block filters.
uint32_t DmxSecBlockInc = 0, BLOCK_NUM_MASK = 0, BLOCK_LENGTH_MASK = 0, BLOCK_MODE_MASK = 0, BLOCK_MODE_ENABLE = 0,
         BLOCK_MODE_DISABLE = 0;
uint32_t DmxSecBlockOcc0 = 0, DmxSecBlockOcc0_Size = 0, DmxSecBlockOccInc = 0, BLOCK_OCC_MASK = 0;
uint32_t DmxSecBlockRdNum = 0, DmxSecBlockRdNum_Size = 0, DmxSecBlockCntl = 0, DmxSecBlockCntl_Size = 0;

namespace tablefeed {

// An fd of 0 means closed. IOClose and the ioctl wrappers test for it.
TablefeedIOHandle g_io;
uint32_t g_control_extra = 0;
// Selects which of the two buffer programming sequences RegInit runs.
bool g_double_buffer = false;
bool g_second_bank = false;
// Guards the read-modify-write of the interrupt enable registers together with their shadows in
// g_device. Without it, two threads switching different filters could lose each other's bits.
std::mutex g_enable_mutex;

namespace {

const char* kDemuxNode = "/dev/demux";

// One row of chip properties. SetFamily fills it by position, so reordering the fields silently
// changes each row there.
struct Family {
  int filters;
  uint32_t en1, st1;
  char block;  // 0, 'A', 'B'
  uint32_t start_width;
  uint32_t extra;
  bool double_buffer;
};

// Fills in the block register map. Layout A packs an 8-bit count, a 3-bit length code and a mode
// bit; layout B has a 13-bit count, one length bit and a mode bit. BlockLayoutA later tells them
// apart by the length mask, so that mask has to stay different between layouts.
void SetBlockLayout(char layout) {
  if (layout == 'A') {
    DmxSecBlockInc = 4;
    BLOCK_NUM_MASK = 0x00FF;
    BLOCK_LENGTH_MASK = 0x0700;
    BLOCK_MODE_MASK = 0x0800;
    BLOCK_MODE_ENABLE = 0x0800;
    DmxSecBlockOcc0 = 0x86A0;
    DmxSecBlockOccInc = 4;
    DmxSecBlockOcc0_Size = 1;
    BLOCK_OCC_MASK = 0x00FF;
    DmxSecBlockRdNum = 0x8558;
    DmxSecBlockRdNum_Size = 1;
    DmxSecBlockCntl = 0x855C;
    DmxSecBlockCntl_Size = 1;
  } else if (layout == 'B') {
    DmxSecBlockInc = 2;
    BLOCK_NUM_MASK = 0x1FFF;
    BLOCK_LENGTH_MASK = 0x2000;
    BLOCK_MODE_MASK = 0x4000;
    BLOCK_MODE_ENABLE = 0x4000;
    DmxSecBlockOcc0 = 0x8580;
    DmxSecBlockOccInc = 2;
    DmxSecBlockOcc0_Size = 2;
    BLOCK_OCC_MASK = 0x1FFF;
    DmxSecBlockRdNum = 0x8678;
    DmxSecBlockRdNum_Size = 4;
    // Same register as the read count above: in layout B one 32-bit word carries both the count
    // and the command, and ReleaseBlocks builds it that way.
    DmxSecBlockCntl = 0x8678;
    DmxSecBlockCntl_Size = 4;
  } else {
    // With widths of 0 the register helpers do no access at all. On such a chip BlockOccupancy
    // therefore gives 0 and ReleaseBlocks writes nothing.
    DmxSecBlockInc = BLOCK_NUM_MASK = BLOCK_LENGTH_MASK = BLOCK_MODE_MASK = BLOCK_MODE_ENABLE = 0;
    DmxSecBlockOcc0 = DmxSecBlockOcc0_Size = DmxSecBlockOccInc = BLOCK_OCC_MASK = 0;
    DmxSecBlockRdNum = DmxSecBlockRdNum_Size = DmxSecBlockCntl = DmxSecBlockCntl_Size = 0;
  }
  BLOCK_MODE_DISABLE = 0;
}

bool ValidDevice(int dev) { return dev == 0; }

// Waits until the busy bit of a buffer programming register is clear (start-up only).
void WaitNotBusy(uint32_t reg, int width, uint32_t busy) {
  while (RegRead(reg, width) & busy) usleep(0);
}

}  // namespace

// Maps a chip to its register layout; the first matching test wins, and an unknown chip gets 32
// filters without block support. Object and register init read the globals set here, so this has
// to run before Corv_Tablefeed_DeviceInit.
void SetFamily(int chip) {
  Family f;
  if (Corv_Util_ChipID_IsMureSerial(chip)) f = {64, 0x81E0, 0x81E4, 0, 2, 0, false};
  else if (Corv_Util_ChipID_IsNexoSerial(chip)) f = {48, 0x81C8, 0x81CC, 'A', 2, 0x24, false};
  else if (Corv_Util_ChipID_IsRusk2Serial(chip) || Corv_Util_ChipID_IsTarqSerial(chip) ||
           Corv_Util_ChipID_IsUlbeSerial(chip) || Corv_Util_ChipID_IsUlbaSerial(chip))
    f = {48, 0x81C8, 0x81CC, 'B', 4, 0x04, true};
  else if (Corv_Util_ChipID_IsUlboSerial(chip)) f = {48, 0x81C8, 0x81CC, 'B', 4, 0x82, true};
  else if (Corv_Util_ChipID_IsBexaSerial(chip)) f = {32, 0, 0, 'B', 4, 0x02, true};
  else f = {32, 0, 0, 0, 2, 0, false};
  DEMUX_MAX_SECFILTER = f.filters;
  DmxSection1ChIntEn = f.en1;
  DmxSection1ChIntSt = f.st1;
  DmxSIStAddr_Size = f.start_width;
  SetBlockLayout(f.block);
  g_control_extra = f.extra;
  g_double_buffer = f.double_buffer;
  // A status offset of 0 stands for no second bank. The SI64 and clear functions check this flag,
  // because otherwise their completion writes would land on offset 0 of the window.
  g_second_bank = f.st1 != 0;
}

// Drops the status of the read. A width other than 1, 2 or 4, or an odd address with width 2,
// leaves v at 0, so a refused read looks the same as a register holding 0.
uint32_t RegRead(uint32_t offset, int width) {
  uint32_t v = 0;
  Corv_Tablefeed_IOReadReg(0, MMAP_TABLEFEED + offset, &v, width);
  return v;
}

// Also drops the status; code that must notice a refused write calls Corv_Tablefeed_IOWriteReg
// itself, as RegInit does.
void RegWrite(uint32_t offset, int width, uint32_t value) {
  Corv_Tablefeed_IOWriteReg(0, MMAP_TABLEFEED + offset, value, width);
}

bool BlockLayoutA() { return BLOCK_LENGTH_MASK == 0x0700; }

// Filters 0 to 31 and those from 32 up sit in two separate register runs, each counted from its
// own base. In layout B, filter 33 is at kBlockCfg1 + 2.
uint32_t BlockCfgReg(int id) {
  return id < 32 ? kBlockCfg0 + static_cast<uint32_t>(id) * DmxSecBlockInc
                 : kBlockCfg1 + static_cast<uint32_t>(id - 32) * DmxSecBlockInc;
}

// Same split as BlockCfgReg, with the occupancy spacing. Filter 5 is at 0x86A0 + 20 = 0x86B4 in
// layout A and at 0x8580 + 10 = 0x858A in layout B.
uint32_t BlockOccReg(int id) {
  return id < 32 ? DmxSecBlockOcc0 + static_cast<uint32_t>(id) * DmxSecBlockOccInc
                 : kBlockOcc1 + static_cast<uint32_t>(id - 32) * DmxSecBlockOccInc;
}

// Number of filled blocks waiting to be read. It is a snapshot, as the hardware may add blocks
// right after the read.
uint32_t BlockOccupancy(int id) {
  return RegRead(BlockOccReg(id), static_cast<int>(DmxSecBlockOcc0_Size)) & BLOCK_OCC_MASK;
}

namespace {
// One running total for all filters, atomic so that readers of different filters can add to it
// without a common lock. DeviceInit does not reset it.
std::atomic<uint64_t> g_blocks_discarded{0};
}  // namespace

// Reads the occupancy once and gives back exactly that many blocks; one that arrives in between
// stays queued and is not counted.
void DiscardBlocks(int id) {
  const uint32_t count = BlockOccupancy(id);
  ReleaseBlocks(id, count);
  g_blocks_discarded += count;
}

void NoteBlockDiscarded() { g_blocks_discarded++; }

// Hands count blocks of a filter back to the hardware. The command holds the filter number from
// bit 1 up with bit 0 set, so filter 5 gives 0x0B; in layout B a count of 3 makes it 0x30B.
void ReleaseBlocks(int id, uint32_t count) {
  const uint32_t cmd = (static_cast<uint32_t>(id) * 2) | 1;
  if (BlockLayoutA()) {
    // The count goes in first: in this layout the command names only the filter, so the count must
    // already be in its own register.
    RegWrite(DmxSecBlockRdNum, static_cast<int>(DmxSecBlockRdNum_Size), count);
    RegWrite(DmxSecBlockCntl, static_cast<int>(DmxSecBlockCntl_Size), cmd);
  } else {
    // The count can start at bit 8 because the command for the highest filter number, 63, is 127
    // and stays below it.
    RegWrite(DmxSecBlockCntl, static_cast<int>(DmxSecBlockCntl_Size), cmd | (count << 8));
  }
}

}  // namespace tablefeed

using namespace tablefeed;

extern "C" {

uint64_t Corv_Tablefeed_BlockSectionsDiscarded(void) { return tablefeed::g_blocks_discarded.load(); }

TablefeedIOHandle* Corv_Tablefeed_IOGetHandle(int dev) { return ValidDevice(dev) ? &g_io : nullptr; }

// Opens the driver, reads its pool table, takes the register base and maps each pool that has
// memory. The handle is wiped at the start, so a previous open must have been ended with IOClose.
// Each failure after the open goes through IOClose and returns 0.
int Corv_Tablefeed_IOOpen(int dev) {
  if (!ValidDevice(dev)) return 0;
  std::memset(&g_io, 0, sizeof g_io);
  int fd = DevOpen(kDemuxNode, O_RDWR);
  TF_TRACE(5, "DmxSecIO_Open get demux FD:%d\n", fd);
  // Descriptor 0 counts as a failure too, since a stored 0 would read as a closed device.
  if (fd < 1) {
    TF_TRACE(0, "DmxIO_Open Error opening %s: \n", kDemuxNode);
    return 0;
  }
  // Stored before the first ioctl so that IOClose can find the descriptor on the failure paths
  // below.
  g_io.fd = fd;
  if (DevIoctl(fd, DEMUX_GET_MEMORYINFO, &g_io.memInfo) < 0) {
    TF_TRACE(0, "DmxIO_Open ioctl DEMUX_GET_MEMORYINFO error\n");
    Corv_Tablefeed_IOClose(dev);
    return 0;
  }
  MMAP_TABLEFEED = REG1502BASE;
  if (MMAP_TABLEFEED == 0) {
    // The register map has not been set up (CorVeltraRegMap): nothing could be programmed.
    TF_TRACE(0, "DmxIO_Open register window REG1502BASE is not mapped\n");
    Corv_Tablefeed_IOClose(dev);
    return 0;
  }
  for (DemuxPoolEntry& pool : g_io.memInfo.pool) {
    // An empty pool keeps 0 here. IOClose then skips it, and ObjInit gives its filters no mapping.
    pool.mapaddr = 0;
    if (pool.total == 0) continue;
    void* p = DevMmap(nullptr, pool.total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, pool.offset);
    if (p == MAP_FAILED) {
      Corv_Tablefeed_IOClose(dev);
      return 0;
    }
    pool.mapaddr = reinterpret_cast<uintptr_t>(p);
  }
  return 1;
}

// Can be called twice: a closed device returns 1 straight away. Filter objects keep pointers into
// the pools unmapped here, so all readers must have finished first.
int Corv_Tablefeed_IOClose(int dev) {
  if (!ValidDevice(dev)) return 0;
  if (g_io.fd == 0) return 1;
  for (DemuxPoolEntry& pool : g_io.memInfo.pool) {
    if (pool.mapaddr) DevMunmap(reinterpret_cast<void*>(pool.mapaddr), pool.total);
    pool.mapaddr = 0;
  }
  DevClose(g_io.fd);
  g_io.fd = 0;
  return 1;
}

// Takes a full address, not an offset. It returns 1 on success, 0 for a bad device, width or
// pointer, and 255 for an odd 16-bit address, so callers must compare with 1 instead of testing
// for nonzero. On failure *value is left as it was.
int Corv_Tablefeed_IOReadReg(int dev, uintptr_t address, uint32_t* value, int width) {
  if (!ValidDevice(dev) || !value) return 0;
  void* at = reinterpret_cast<void*>(address);
  switch (width) {
    case 1: *value = sim::Read8(at); return 1;
    case 2:
      if (address & 1) return 255;
      *value = sim::Read16(at);
      return 1;
    case 4: *value = sim::Read32(at); return 1;
    default: return 0;
  }
}

// Same return codes as the read. The value is cut to the width: 0x1FF written with width 1 stores
// 0xFF.
int Corv_Tablefeed_IOWriteReg(int dev, uintptr_t address, uint32_t value, int width) {
  if (!ValidDevice(dev)) return 0;
  void* at = reinterpret_cast<void*>(address);
  switch (width) {
    case 1: sim::Write8(at, static_cast<uint8_t>(value)); return 1;
    case 2:
      if (address & 1) return 255;
      sim::Write16(at, static_cast<uint16_t>(value));
      return 1;
    case 4: sim::Write32(at, value); return 1;
    default: return 0;
  }
}

// The descriptor is tested before the ioctl, so a closed device gives 0 without reaching the
// driver.
int Corv_Tablefeed_IOWaitSIevent(int dev, uint32_t* value) {
  if (!ValidDevice(dev) || g_io.fd < 1 || DevIoctl(g_io.fd, DEMUX_WAIT_SI_EVENT, value) < 0) {
    TF_TRACE(0, "DmxIO_WaitSIEvent ioctl error\n");
    return 0;
  }
  return 1;
}

int Corv_Tablefeed_IOIntrEnable(int dev, int irq) {
  // The ioctl takes the address of a 32-bit value, hence the local copy.
  uint32_t line = static_cast<uint32_t>(irq);
  if (!ValidDevice(dev) || g_io.fd < 1 || DevIoctl(g_io.fd, DEMUX_ENABLE_IRQ, &line) < 0) {
    TF_TRACE(0, "DmxIO_IntrEnable ioctl DEMUX_ENABLE_IRQ error\n");
    return 0;
  }
  return 1;
}

int Corv_Tablefeed_IOInterDisable(int dev, int irq) {
  uint32_t line = static_cast<uint32_t>(irq);
  if (!ValidDevice(dev) || g_io.fd < 1 || DevIoctl(g_io.fd, DEMUX_DISABLE_IRQ, &line) < 0) {
    TF_TRACE(0, "DmxIO_IntrDisable ioctl DEMUX_DISABLE_IRQ error\n");
    return 0;
  }
  return 1;
}

// Brings the hardware to a quiet state, then programs each filter's buffer from the object table,
// so Corv_Tablefeed_ObjInit must have run. The order matters: interrupts off, control words
// cleared, and only then new buffer addresses, so that no filter delivers into a buffer that is
// being moved.
int Corv_Tablefeed_RegInit(int dev) {
  if (!ValidDevice(dev)) return 0;
  // The list ends at the first entry with offset 0. Offset 0x81E0 is the second bank's completion
  // enable on the 64-filter family; families with 48 filters have theirs at 0x81C8, which
  // Corv_Tablefeed_EnableInterrupt masks later through DmxSection1ChIntEn.
  static const struct {
    uint32_t offset;
    int width;
    uint32_t value;
  } kInit[] = {{kBufFullEn0, 4, 0}, {kBufFullEn1, 4, 0}, {kCompleteEn0, 4, 0}, {0x81E0, 4, 0}, {0, 0, 0}};
  for (int i = 0; kInit[i].offset; i++) {
    if (Corv_Tablefeed_IOWriteReg(dev, MMAP_TABLEFEED + kInit[i].offset, kInit[i].value, kInit[i].width) != 1) {
      TF_TRACE(0, "Failed to write to Demux Addr %x", kInit[i].offset);
      return 0;
    }
  }
  // Every filter's control word starts cleared, so no filter of an earlier run delivers.
  for (int id = 0; id < DEMUX_MAX_SECFILTER; id++) {
    if (Corv_Tablefeed_IOWriteReg(dev, MMAP_TABLEFEED + ControlWordReg(id), 0, 4) != 1) {
      TF_TRACE(0, "Failed to write to Demux Addr %x", ControlWordReg(id));
      return 0;
    }
  }
  // Read-modify-write keeps the other bits of the byte. Bit 0 is the one EnableCRC and DisableCRC
  // switch, and the extra bits come from the chip family.
  RegWrite(kControlByte, 1, RegRead(kControlByte, 1) | 1u | g_control_extra);

  for (int id = 0; id < DEMUX_MAX_SECFILTER; id++) {
    const SecFilterObject* f = Filter(id);
    // Filters for which the pools had no buffer have size 0 and are left unprogrammed.
    if (f->bufferSize == 0) continue;
    TF_TRACE(3, "filterid=%d, size=%d,offset:0x%x\n", id, f->bufferSize, f->bufferAddress);
    if (!g_double_buffer) {
      // Addresses are given in units of 16 bytes. The 16-bit field covers the low 20 address bits:
      // 0x54320 becomes 0x5432.
      uint32_t start = (f->bufferAddress / 16) & 0xFFFF;
      RegWrite(kBufStart, static_cast<int>(DmxSIStAddr_Size), start);
      WaitNotBusy(kBufStartCmd, 1, 0x40);
      // Adding 64 sets bit 6, the same bit polled as busy above, next to the filter number: filter
      // 5 writes 0x45.
      RegWrite(kBufStartCmd, 1, static_cast<uint32_t>(id) + 64);
      // The size goes in as the index of the last 16-byte unit, so 4096 bytes give 255. A buffer
      // under 16 bytes would wrap below zero.
      RegWrite(kBufMid, 2, f->bufferSize / 16 - 1);
      WaitNotBusy(kBufSizeCmd, 1, 0x40);
      RegWrite(kBufSizeCmd, 1, static_cast<uint32_t>(id) + 64);
    } else {
      // Here the field has 24 bits of 16-byte units, enough for a 28-bit address.
      const uint32_t start = (f->bufferAddress / 16) & 0xFFFFFF;
      const uint32_t half = f->bufferSize / 2;
      // Bit 31 starts the command and reads back as busy; bits 24 to 29 hold the filter number.
      // Filter 5 gives 0x85000000.
      const uint32_t cmd = 0x80000000u | ((static_cast<uint32_t>(id) << 24) & 0x3F000000u);
      const int w = static_cast<int>(DmxSIStAddr_Size);
      WaitNotBusy(kBufStart, w, 0x80000000u);
      RegWrite(kBufStart, w, start | cmd);
      WaitNotBusy(kBufMid, w, 0x80000000u);
      // Last unit of the first half. With start 0x1000, a 64 KB buffer and filter 5, half / 16 is
      // 0x800 and the word is 0x850017FF.
      RegWrite(kBufMid, w, ((start + half / 16) | cmd) - 1);
      WaitNotBusy(kBufEnd, w, 0x80000000u);
      // Last unit of the whole buffer, inclusive: 0x85001FFF for the same example.
      RegWrite(kBufEnd, w, ((start + 2 * half / 16) | cmd) - 1);
    }
  }
  return 1;
}

// Works on the control byte shared by the whole device, so it affects all filters. RegInit already
// sets this bit.
int Corv_Tablefeed_EnableCRC(int dev) {
  if (!ValidDevice(dev)) return 0;
  RegWrite(kControlByte, 1, RegRead(kControlByte, 1) | 1u);
  return 1;
}

int Corv_Tablefeed_DisableCRC(int dev) {
  if (!ValidDevice(dev)) return 0;
  RegWrite(kControlByte, 1, RegRead(kControlByte, 1) & ~1u);
  return 1;
}

namespace {

// The interrupt registers of one bank of 32 filters and the device object's shadows of them.
struct Bank {
  uint32_t complete_en, complete_st, buffer_en, half1, half2;
  // Pointers to members let EnableBank and DisableBank update the right shadow without knowing
  // which bank they serve.
  uint32_t SecDeviceObject::*complete_shadow;
  uint32_t SecDeviceObject::*buffer_shadow;
};

// The second bank's completion offsets are read from the family globals at each call. Ask for bank
// 1 only when g_second_bank is set, otherwise they are 0.
Bank BankOf(int bank) {
  if (bank == 0)
    return {kCompleteEn0, kCompleteSt0, kBufFullEn0, kHalf1St0, kHalf2St0, &SecDeviceObject::completeLow,
            &SecDeviceObject::bufferFullLow};
  return {DmxSection1ChIntEn, DmxSection1ChIntSt, kBufFullEn1, kHalf1St1, kHalf2St1, &SecDeviceObject::completeHigh,
          &SecDeviceObject::bufferFullHigh};
}

// A mask of 0 leaves that kind of interrupt untouched. Bits are added to what is already enabled,
// and register and shadow change under one lock so that they stay equal.
void EnableBank(const Bank& b, uint32_t complete, uint32_t buffer) {
  std::lock_guard<std::mutex> lock(g_enable_mutex);
  if (complete) {
    RegWrite(b.complete_en, 4, RegRead(b.complete_en, 4) | complete);
    g_device.*b.complete_shadow |= complete;
  }
  if (buffer) {
    // Writing a one clears a pending bit, so writing the plain mask leaves other filters' pending
    // halves alone. Clearing after the enable could fire at once for data of an earlier run.
    RegWrite(b.half1, 4, buffer);  // stale pending halves go first
    RegWrite(b.half2, 4, buffer);
    RegWrite(b.buffer_en, 4, RegRead(b.buffer_en, 4) | buffer);
    g_device.*b.buffer_shadow |= buffer;
  }
}

void DisableBank(const Bank& b, uint32_t complete, uint32_t buffer) {
  std::lock_guard<std::mutex> lock(g_enable_mutex);
  if (complete) {
    RegWrite(b.complete_en, 4, RegRead(b.complete_en, 4) & ~complete);
    // Cleared after masking, so an interrupt raised between the two steps does not stay pending
    // for the next enable.
    RegWrite(b.complete_st, 4, complete);
    g_device.*b.complete_shadow &= ~complete;
  }
  if (buffer) {
    RegWrite(b.buffer_en, 4, RegRead(b.buffer_en, 4) & ~buffer);
    RegWrite(b.half1, 4, buffer);
    RegWrite(b.half2, 4, buffer);
    g_device.*b.buffer_shadow &= ~buffer;
  }
}

}  // namespace

int Corv_Tablefeed_EnableInterrupts_SI32(int dev, uint32_t completeMask, uint32_t bufferMask) {
  if (!ValidDevice(dev)) return 0;
  EnableBank(BankOf(0), completeMask, bufferMask);
  return 1;
}

int Corv_Tablefeed_DisableInterrupts_SI32(int dev, uint32_t completeMask, uint32_t bufferMask) {
  if (!ValidDevice(dev)) return 0;
  DisableBank(BankOf(0), completeMask, bufferMask);
  return 1;
}

// Returns 1 without touching anything when the chip has no second bank, which lets callers handle
// both banks without asking first.
int Corv_Tablefeed_EnableInterrupts_SI64(int dev, uint32_t completeMask, uint32_t bufferMask) {
  if (!ValidDevice(dev)) return 0;
  if (g_second_bank) EnableBank(BankOf(1), completeMask, bufferMask);
  return 1;
}

int Corv_Tablefeed_DisableInterrupts_SI64(int dev, uint32_t completeMask, uint32_t bufferMask) {
  if (!ValidDevice(dev)) return 0;
  if (g_second_bank) DisableBank(BankOf(1), completeMask, bufferMask);
  return 1;
}

// Turns a filter number into a bank and a bit: filter 37 becomes bit 5, mask 0x20, of the second
// bank. The result is 1 in every case, also for a number outside 0 to 63 or a filter of a missing
// bank, so it says nothing about success.
static int PerFilter(int dev, int id, int complete, int buffer, bool enable) {
  if (id >= 64 || id < 0) {
    TF_TRACE(1, "wrong filterid=%d\n", id);
    return 1;
  }
  const uint32_t bit = 1u << (id % 32);
  if (id < 32) {
    auto fn = enable ? Corv_Tablefeed_EnableInterrupts_SI32 : Corv_Tablefeed_DisableInterrupts_SI32;
    if (complete) fn(dev, bit, 0);
    if (buffer) fn(dev, 0, bit);
  } else if (g_second_bank) {
    auto fn = enable ? Corv_Tablefeed_EnableInterrupts_SI64 : Corv_Tablefeed_DisableInterrupts_SI64;
    if (complete) fn(dev, bit, 0);
    if (buffer) fn(dev, 0, bit);
  }
  return 1;
}

int Corv_Tablefeed_EnableInterrupts_SI(int dev, int id, int complete, int buffer) {
  return PerFilter(dev, id, complete, buffer, true);
}

int Corv_Tablefeed_DisableInterrupts_SI(int dev, int id, int complete, int buffer) {
  return PerFilter(dev, id, complete, buffer, false);
}

// One mask goes to both banks: with a second bank, bit 5 clears the completions of filters 5 and
// 37 together.
int Corv_Tablefeed_ClearInterruptsSecCMPL(int dev, uint32_t mask) {
  if (!ValidDevice(dev)) return 0;
  RegWrite(kCompleteSt0, 4, mask);
  if (g_second_bank) RegWrite(DmxSection1ChIntSt, 4, mask);
  return 1;
}

// Buf1 and Buf2 are the first and second buffer halves of filters 0 to 31; Buf3 and Buf4 are the
// same halves for the second bank.
int Corv_Tablefeed_ClearInterruptsSecBuf1(int dev, uint32_t mask) {
  if (!ValidDevice(dev)) return 0;
  RegWrite(kHalf1St0, 4, mask);
  return 1;
}

int Corv_Tablefeed_ClearInterruptsSecBuf2(int dev, uint32_t mask) {
  if (!ValidDevice(dev)) return 0;
  RegWrite(kHalf2St0, 4, mask);
  return 1;
}

int Corv_Tablefeed_ClearInterruptsSecBuf3(int dev, uint32_t mask) {
  if (!ValidDevice(dev)) return 0;
  if (g_second_bank) RegWrite(kHalf1St1, 4, mask);
  return 1;
}

int Corv_Tablefeed_ClearInterruptsSecBuf4(int dev, uint32_t mask) {
  if (!ValidDevice(dev)) return 0;
  if (g_second_bank) RegWrite(kHalf2St1, 4, mask);
  return 1;
}

// Masks every source before clearing status, so nothing new is let through while old events are
// wiped. The enable shadows in g_device drop to 0 as well.
static void MaskAndClearAll(int dev) {
  Corv_Tablefeed_DisableInterrupts_SI32(dev, 0xFFFFFFFFu, 0xFFFFFFFFu);
  Corv_Tablefeed_DisableInterrupts_SI64(dev, 0xFFFFFFFFu, 0xFFFFFFFFu);
  Corv_Tablefeed_ClearInterruptsSecBuf1(dev, 0xFFFFFFFFu);
  Corv_Tablefeed_ClearInterruptsSecBuf2(dev, 0xFFFFFFFFu);
  Corv_Tablefeed_ClearInterruptsSecBuf3(dev, 0xFFFFFFFFu);
  Corv_Tablefeed_ClearInterruptsSecBuf4(dev, 0xFFFFFFFFu);
  Corv_Tablefeed_ClearInterruptsSecCMPL(dev, 0xFFFFFFFFu);
}

// Opens only the driver's interrupt line. Every filter source is masked first and stays so until
// Corv_Tablefeed_Start enables it for its filter, so calling this with filters running silences
// them.
int Corv_Tablefeed_EnableInterrupt(int dev) {
  if (!ValidDevice(dev)) return 0;
  MaskAndClearAll(dev);
  Corv_Tablefeed_IOIntrEnable(dev, DEMUX_SI_IRQ);
  return 1;
}

int Corv_Tablefeed_DisableInterrupt(int dev) {
  if (!ValidDevice(dev)) return 0;
  MaskAndClearAll(dev);
  Corv_Tablefeed_IOInterDisable(dev, DEMUX_SI_IRQ);
  return 1;
}

// The steps depend on each other: IOOpen supplies the pools and the register base, ObjInit cuts
// the pools into filter buffers, and RegInit programs those buffers into the hardware. The family
// must already be set.
int Corv_Tablefeed_DeviceInit(int dev) {
  TF_TRACE(5, "DmxSecDeviceInit for section filter======================\n");
  if (!Corv_Tablefeed_IOOpen(dev)) {
    TF_TRACE(0, "DmxDeviceInit() DmxSecIO_Open return ERROR\n");
    return 0;
  }
  std::printf("DmxDeviceInit after DmxSecIO_Open\n");
  if (!Corv_Tablefeed_ObjInit(dev)) {
    TF_TRACE(0, "DmxDeviceInit() DmxSecObjInit return ERROR\n");
    return 0;
  }
  std::printf("DmxDeviceInit after DmxSecObjInit\n");
  if (!Corv_Tablefeed_RegInit(dev)) {
    TF_TRACE(0, "DmxDeviceInit() Corv_Tablefeed_RegInit return ERROR\n");
    return 0;
  }
  if (!Corv_Tablefeed_SetupInterrupt(dev)) {
    TF_TRACE(0, "DmxDeviceInit() Corv_Tablefeed_SetupInterrupt return ERROR\n");
    return 0;
  }
  // Last on purpose: the interrupt line opens only once objects, registers and the interrupt setup
  // are in place.
  if (!Corv_Tablefeed_EnableInterrupt(dev)) {
    TF_TRACE(0, "return ERROR\n");
    return 0;
  }
  TF_TRACE(5, "DmxDeviceInit end for section filter===================\n");
  return 1;
}

}  // extern "C"
